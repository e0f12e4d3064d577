// Internals of the foundation's own sources.
#pragma once

namespace geokern {

// Empties the temporary cache to make room after a failed allocation.
void flushTemporaryCache();

// Axis indices of a working plane: first, second, normal.  False for codes
// other than kPlaneXY, kPlaneXZ and kPlaneYZ.
bool workingAxes(int plane, unsigned char flag, int axes[3]);

}  // namespace geokern
