// The triangular index grid shared by the triangular patch topology and the
// triangular Bezier fill: row i of n steps starts at rowStart(i, n) and
// holds n + 1 - i positions.
//
// Internal to the kernel; the exported routines are in geokern/patch.h.
#pragma once

namespace geokern::trigrid {

inline int rowStart(int i, int n) { return i * (n + 1) - i * (i - 1) / 2; }

// Turns the square (n + 1) x (n + 1) table the caller filled with the three
// sides into the compact triangular layout, in place; the interior
// positions are left as they were.
void compact(int* grid, int n);

}  // namespace geokern::trigrid
