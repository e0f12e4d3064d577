// Patch surfaces: the control info records of the Coons and Gordon modes and
// the generators the object model calls to regenerate them.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

// Control info of the Coons mode (kCtrlCoons).
struct COONS_INFO {
  int blendingU;  // 1 linear, 2 quadratic, else cubic Hermite
  int blendingV;
};

// Where one U curve of a Gordon network meets one V curve.  The object model
// copies these records whole and never reads their fields.
struct GORDON_INTER {
  POINT3D point;
  double paramU;  // parameter along the U curve
  double paramV;  // parameter along the V curve
  int met;        // the curves meet within kEpsilon
};

// Control info of the Gordon mode (kCtrlGordon).
struct GORDON_INFO {
  int countU;
  int countV;
  int modeA;
  int modeB;
  uint8_t wrapV;  // the V curves wrap
  uint8_t wrapU;  // the U curves wrap
  // countU + 1 row pointers into one block of countU x countV records; the
  // last points just past the block.  Null when there is none.
  GORDON_INTER** intersections;
};

GEOKERN_BEGIN_C

// A new Coons shape from 1, 3, 4 or more boundary curves; null when curves
// are mixed with meshes.
// Not built yet: answers null with the last error set.
GEOKERN_API GEN3D* Forme_Coons(GEN3D** curves, int n, int blendingU, int blendingV, bool controlled);
// A new Gordon shape through the network (worked on copies).
// Not built yet: answers null with the last error set.
GEOKERN_API GEN3D* Forme_Gordon(ARRAY curvesU, ARRAY curvesV, int modeA, int modeB, bool controlled,
                                GORDON_INTER*** table, void* scratch);
// Builds the table of intersection records of the network into *report; true
// when every U/V pair meets within kEpsilon.  The caller frees the report (its
// first row block, then the table).
// Not built yet: answers false with the last error set.
GEOKERN_API bool AnalyseGordonNetwork(GEN3D** curvesU, int countU, GEN3D** curvesV, int countV,
                                      GORDON_INTER*** report, int option);
// Moves the curves together at each pair the report records as not meeting.
GEOKERN_API void AutoSnapGordonNetwork(GEN3D** curvesU, int countU, GEN3D** curvesV, int countV,
                                       GORDON_INTER** report, int option);
// Recomputes a Gordon shape's points in place from its control curves; true
// on success.
// Not built yet: answers false with the last error set.
GEOKERN_API bool UpdateGordonPtsREP3D(GEN3D* gordonShape);

// A new NURBS patch shape whose control points come from the grid object
// (the control polygon of the profile carried along the path's), with the
// profile's and the path's steps; a group profile gives a group.
// Not built yet: answers null with the last error set.
GEOKERN_API GEN3D* Creer_Extrusion_Patch(GEN3D* profile, GEN3D* path, GEN3D* grid);
// A new NURBS patch shape through the n sections (polylines as degree-1
// curves; closed sections get their seam at seams[i] when seams is given),
// of the given degree across them; null for n < 2 or on failure.  The
// sections are not changed.
// Not built yet: answers null with the last error set.
GEOKERN_API GEN3D* Geode2_Patch_REP3D(REP3D** sections, int n, const POINT3D* seams, int degreeAcross);

// ---- Coons point grids ---------------------------------------------------------------
//
// A point grid of rows x columns is a table of rows + 1 pointers (Alloc) into
// one block of rows x columns points (Alloc), the last pointer just past the
// block; the caller releases it with Free(grid[0]), then Free(grid).  A
// weighted net has the same layout with POINT4D entries (x, y, z unweighted,
// w the weight).  Point (r, c) lies in row r and column c.
//
// Blending codes: 1 linear (1 - t, t), 2 quadratic ((1 - t)^2, 2t - t^2),
// any other value the cubic Hermite pair (2t^3 - 3t^2 + 1, 3t^2 - 2t^3).
// Row r of n has the parameter r / (n - 1), column c of m c / (m - 1); only
// rows and columns 1 .. n - 2 are interior, so a grid of fewer than three
// rows or columns holds its boundaries alone.  Sums are taken in doubles.

// A blending function of t in [0, 1].
typedef double (*COONS_BLEND)(double t);

// out = sum of weights[k] points[k], k < n.  Returns out.
GEOKERN_API POINT3D* VectVectProd(POINT3D* out, const double* weights, const POINT3D* points, int n);
// out[r] = VectVectProd of row r of the n x n matrix (row after row) with
// the weights, r < n.
GEOKERN_API void MatVectProd(const POINT3D* matrix, const double* weights, int n, POINT3D* out);
// Fills the rowCount x columnCount block of grid that starts at (firstRow,
// firstColumn): its first and last columns from firstCol and lastCol
// (rowCount points), then its first and last rows from firstRowPts and
// lastRowPts (columnCount points, overwriting the corners), then the
// interior by the Coons sum: F0, F1 weight the first and last row by the row
// parameter, G0, G1 the first and last column by the column parameter.  The
// correction reads the first row's corners from the column lists and the
// last row's from lastRowPts.
GEOKERN_API void GeneralCoonsPts(POINT3D** grid, int firstRow, int firstColumn, const POINT3D* firstCol,
                                 const POINT3D* lastCol, const POINT3D* firstRowPts, const POINT3D* lastRowPts,
                                 int rowCount, int columnCount, COONS_BLEND F0, COONS_BLEND F1, COONS_BLEND G0,
                                 COONS_BLEND G1);
// A new rowCount x columnCount point grid filled by GeneralCoonsPts with the
// pair of rowBlend weighting the first and last row and the pair of
// columnBlend the first and last column.  Null, with the last error set, for
// a count below 1 or a missing list.
GEOKERN_API POINT3D** Reseau_Coons_3D(const POINT3D* firstCol, const POINT3D* lastCol, const POINT3D* firstRowPts,
                                      const POINT3D* lastRowPts, int rowCount, int columnCount, int rowBlend,
                                      int columnBlend);
// Fills the caller's flat grid of rowCount rows of rowLength points (point
// (r, c) at r * rowLength + c): the boundary rows and columns, then the
// interior with columnBlend weighting the first and last column and rowBlend
// the first and last row, every corner read from the grid.  With fromPoles
// zero the lists are points (rows of rowLength, columns of rowCount); with
// fromPoles nonzero each is the four poles of a cubic Bezier curve sampled
// with the current window's table (Init_lissage), which must hold exactly
// rowLength - 2 and rowCount - 2 inner points: otherwise, or without a
// window, nothing is written and the last error is set.
GEOKERN_API void Reseau_Coons_Bezier(POINT3D* grid, const POINT3D* firstRowPts, const POINT3D* lastRowPts,
                                     const POINT3D* firstCol, const POINT3D* lastCol, int rowLength, int rowCount,
                                     int columnBlend, int rowBlend, int fromPoles);
// A new rowCount x columnCount weighted net: A, B (with weights wA, wB) the
// first and last column (rowCount entries), C, D the first and last row
// (columnCount entries, overwriting the corners); every interior component,
// the weight included, is the Coons sum with rowBlend weighting C and D and
// columnBlend weighting A and B.  Null, with the last error set, for a count
// below 1 or a missing list.
GEOKERN_API POINT4D** Reseau_Coons_4D(const POINT3D* A, const double* wA, const POINT3D* B, const double* wB,
                                      const POINT3D* C, const double* wC, const POINT3D* D, const double* wD,
                                      int rowCount, int columnCount, int rowBlend, int columnBlend);
// A new rowCount x columnCount point grid, the bicubic Hermite Coons surface
// over the first and last column A, B (rowCount points), the first and last
// row C, D (columnCount points) and their cross derivatives: TA[i], TB[i]
// across the columns at row i (towards increasing column), TC[j], TD[j]
// across the rows at column j (towards increasing row).  The end entries of
// the four tangent lists are overwritten with the boundary differences at the
// corners; the twists come from CoonsTwistVectors.  Null, with the last error
// set and the lists unchanged, for a count below 2 or a missing list.
GEOKERN_API POINT3D** Reseau_Coons_Hermite(const POINT3D* A, const POINT3D* B, const POINT3D* C, const POINT3D* D,
                                           POINT3D* TA, POINT3D* TB, POINT3D* TC, POINT3D* TD, int rowCount,
                                           int columnCount);
// The four corner twists of Reseau_Coons_Hermite over the grid's corners
// (last row p, last column q) and the tangent lists' end entries: with K the
// grid's corner sum P(0, 0) + P(p, q) - P(p, 0) - P(0, q), t1 = dC + dA - K,
// t2 = dD + dA - K, t3 = dC + dB - K, t4 = dD + dB - K, where dA = TA[p] -
// TA[0], dB = TB[p] - TB[0], dC = TC[q] - TC[0], dD = TD[q] - TD[0].
// Nothing when skip is nonzero.
GEOKERN_API void CoonsTwistVectors(POINT3D* const* grid, int p, int q, const POINT3D* TA, const POINT3D* TB,
                                   const POINT3D* TC, const POINT3D* TD, POINT3D* t1, POINT3D* t2, POINT3D* t3,
                                   POINT3D* t4, int skip);


// A new shape over the grid rows[0 .. rowCount - 1], each of rowLength
// points (copied; the rows stay the caller's): grid row length rowLength,
// (rowCount - 1)(rowLength - 1) quads [4, a, a + 1, b + 1, b] with b = a +
// rowLength, row by row; edges per row r < rowCount - 1 first along the row
// (a, a + 1), then across (b, a) for every column; last the edges along the
// last row.  Screen records allocated, box updated.
GEOKERN_API GEN3D* RectMeshREP3D(POINT3D* const* rows, int rowCount, int rowLength);

// ---- Triangular patch grids ----------------------------------------------------------
//
// An index grid of n steps per side is filled by the caller as a square
// (n + 1) x (n + 1) table: row 0 side 1 (corner 1 to corner 2), the last
// column side 2 (corner 2 to corner 3, row i at column n), column 0 side 3
// (corner 1 to corner 3).  Compacted, row i holds the n + 1 - i positions
// (i, 0 .. n - i) back to back.

// Compacts the grid in place, numbers its (n - 1)(n - 2) / 2 interior
// positions first, first + 1, ... row by row (row i = 1 .. n - 2 holding
// positions 1 .. n - 1 - i), and writes the n^2 triangles [3, a, b, c] at
// facets and the 3 n (n - 1) / 2 interior edges (pairs) at edges; either may
// be null.  n < 1 does nothing.
GEOKERN_API void GenTriBezierSurfTopo(int* grid, int first, int n, int* facets, int* edges);
// The n^2 triangles over a compact grid, row by row, turning as corner 1,
// corner 2, corner 3 do.
GEOKERN_API void TriGridFacets(int* out, const int* grid, int n);
// The 3 n (n - 1) / 2 interior edges of a compact grid, each once.
GEOKERN_API void TriGridEdges(int* out, const int* grid, int n);

GEOKERN_END_C
