// Bernstein polynomials, Bezier curve and surface points, grids of Bezier
// surface points, and the current window's table of cubic Bernstein weights
// with the cubic sampler that reads it.
//
// Bernstein values are doubles; poles and results are POINT3D.  Degrees run
// from 0 to kMaxBezierDegree; a degree or count outside its range is refused
// with the last error set (no result written, or null).
#pragma once

#include "geokern/export.h"
#include "geokern/types.h"

// The Bernstein tables hold degree + 1 <= 9 values.
constexpr int kMaxBezierDegree = 8;

GEOKERN_BEGIN_C

// B[0 .. n] = the Bernstein polynomials of degree n at t (B holds n + 1).
GEOKERN_API void AllBernstein(int n, double t, double* B);
// Sum of B_k(t) poles[k], k = 0 .. n (n + 1 poles).  Returns out.
GEOKERN_API POINT3D* BezierCurvePoint(POINT3D* out, const POINT3D* poles, int n, double t);
// Sum of poles[i][j] Bu_i(u) Bv_j(v), i = 0 .. n (rows, along u), j = 0 .. m.
// Returns out.
GEOKERN_API POINT3D* BezierSurfacePoint(POINT3D* out, POINT3D** poles, int n, int m, double u, double v);
// A new rows x cols grid of surface points (rows, cols >= 2): a table of
// rows + 1 pointers into one block (entry rows points past its end), both
// from Alloc; the caller frees the block (through entry 0) and the table.
// Row r lies at u = r / (rows - 1), column c at v = c / (cols - 1).
GEOKERN_API POINT3D** GenBezierPatch(POINT3D** poles, int n, int m, int rows, int cols);
// Makes the current window's table hold the cubic Bernstein values at k / n,
// k = 1 .. n - 1 (none for n <= 1), unless it already does.  The table is
// untracked memory (it outlives tool runs).  Nothing without a window.
GEOKERN_API void Init_lissage(int n);
// out[0 .. n - 2] = the inner points of the cubic Bezier curve over the 4
// poles at the window table's n - 1 parameters; nothing when the window has
// no table (or there is no window).
GEOKERN_API void Points_Bezier_courbe(const POINT3D* poles, int numPoles, POINT3D* out);

GEOKERN_END_C
