// Whether the scene-graph library can generate the primitives of a shape
// without reading past its arrays: it uses the counts and indices of the
// shape as they stand.
#pragma once

class SoCallbackAction;
class SoNode;

// False when a vertex shape's coordinate, normal, colour or texture
// coordinate indices, or its vertex counts, reach past what the shape or
// the traversal state holds, or a triangle strip holds fewer than three
// vertices (strip_sets.h reads such a set without the library), or a -1
// count stands beside others.  Shapes without vertices pass.
bool SafeToGenerate(SoCallbackAction* action, SoNode* node);
