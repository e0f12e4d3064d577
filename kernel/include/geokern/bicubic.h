// Bicubic Bezier patch nets: the 4 x 4 control net of a patch, its inner
// points and its sampling on the current window's grid.
//
// A net is 16 points row-major, P(i, j) at index 4 i + j (i the row, first
// parameter u; j the column, second parameter v).  The boundary is rows 0
// and 3 and columns 0 and 3; the inner points are P(1, 1), P(1, 2),
// P(2, 1), P(2, 2).
//
// Sampling reads the current window's Bezier table: a count n and n - 1 rows
// of the four cubic Bernstein values at k / n (k = 1 .. n - 1).  The grid of
// (n + 1)^2 points lives in a module buffer that grows to the largest grid
// seen and lives for the process: not re-entrant.
#pragma once

#include "geokern/export.h"
#include "geokern/types.h"

GEOKERN_BEGIN_C

// Replaces the four inner points by the least-squares solution that removes
// the mixed terms u^r v^s (r, s in 1..3) of the patch as far as the boundary
// allows; the boundary is unchanged.  When the solve fails the net is left
// as it was.
GEOKERN_API void Moindre_degre(POINT3D net[16]);
// Fills the inner points of the net from its boundary (the column
// differences of rows 1 and 2 become blends of those of rows 0 and 3),
// samples the patch and writes the (n + 1)^2 grid points to out: grid row 0,
// grid row n, grid column 0 and then grid column n for rows 1 .. n - 1, then
// the inner points row by row.  n must be the window's sample count: with no
// window, another n or n < 1 nothing is written and the net is unchanged.
GEOKERN_API void Creer_nuage_4(POINT3D* out, POINT3D net[16], int n);
// Samples the patch on the window's grid: grid point (i, j), at index
// i (n + 1) + j, is S(i / n, j / n).  Returns the module buffer, valid until
// the next call; null without a window or with a sample count below 1.
GEOKERN_API POINT3D* Carr_B3D(const POINT3D net[16]);

GEOKERN_END_C
