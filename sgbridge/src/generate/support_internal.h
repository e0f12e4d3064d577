// What the bridge itself reads of the support layer.
#pragma once

// 1 once a face set was returned by xavEndFaceSet, until cleared.
int xavGetFaceSetFlag();
// A scene traversal consumes the flag: the next import starts without it.
void xavClearFaceSetFlag();
