// Patch surfaces: the control info records of the Coons and Gordon modes and
// the generators the object model calls to regenerate them.
#pragma once

#include <cstdint>

#include "geokern/array.h"
#include "geokern/export.h"
#include "geokern/nurbs.h"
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

// ---- Coons shapes ----------------------------------------------------------------------
//
// A boundary object is a curve (polyline or NURBS curve) or a strip: a shape
// of 2m points (a last odd point ignored) whose points 0 .. m - 1 are the
// boundary and point m + k lies beside boundary point k, giving the
// surface's starting direction there.  Curves and strips are never mixed,
// and every boundary needs at least 2 points.  Blending codes as for the
// grids (blendingU = code a, blendingV = code b).  Inputs are never changed
// or freed; every result is new and the caller's.

// A new Coons surface over count boundary objects: one closed curve
// (UniCoons_REP3D), three (TriCoons_REP3D, code b unused), four
// (QuadCoons_REP3D) or any other count (NCoons_REP3D), its box computed.
// With controlled, the result (when it is a curve or shape) is put in Coons
// mode: a COONS_INFO {a, b} and, as control object, a group of copies of the
// objects in their order (the copy itself for one object), from which
// UpdateGEN3DByCtrl rebuilds it.  Null, with the last error set, for a count
// below 1, a null or other object, strips mixed with curves, fewer than three
// strips, a boundary of fewer than 2 points, or boundaries that do not close.
GEOKERN_API GEN3D* Forme_Coons(GEN3D** objects, int count, int blendingU, int blendingV, bool controlled);
// The Coons surface inside one closed curve: a NURBS curve cut into four
// quarters of its knot range (Patch_Coons over them, its steps in both
// directions), a polyline of n >= 4 points into four pieces at every q =
// (n + 1) / 4 points (QuadCoons_REP3D).  Null for a shape, an open curve,
// fewer than 4 points, or a refused NURBS piece or patch object.
GEOKERN_API GEN3D* UniCoons_REP3D(GEN3D* curve, int blendingU, int blendingV);
// The Coons surface over four curves or four strips, chained end to end
// (ConnectedCurves; some reversed): four NURBS curves give a NURBS patch
// shape (Patch_Coons; steps of the chain's first and third curves); any
// other four a quad grid shape (RectMeshREP3D) whose first column follows
// the chain's first curve, opposite boundaries resampled to the larger
// count (tangent lists with them).  Code a weights the first and last row,
// code b the first and last column; strips with a = b = 0 give the bicubic
// Hermite surface leaving every side towards the strip's second row.  Null
// when the four do not close, are mixed, or a NURBS step is refused.
GEOKERN_API GEN3D* QuadCoons_REP3D(GEN3D** objects, int blendingU, int blendingV);
// The working open curve of a boundary object: a copy of a curve (tangents
// untouched), or for a strip its first m points with a new list of m cross
// tangents (point m + k - point k) in *tangents (Alloc, the caller's).
// Null for other objects.
GEOKERN_API GEN3D* StripToCurveREP3D(GEN3D* object, POINT3D** tangents);
// A new NURBS Coons patch over four NURBS curves: curves[0], [1] the first
// and last column (u), curves[2], [3] the first and last row (v), corners
// shared.  Each opposite pair is brought to one degree and one knot vector
// (on copies); the net is Reseau_Coons_4D of their control points and
// weights (code a by row, b by column).  Null, with the last error set, for
// a null curve or a pair that cannot be made compatible.  The curves are
// not changed.
GEOKERN_API PATCH_NURBS* Patch_Coons(NURBS* const* curves, int blendingU, int blendingV);
// A null-terminated array of new shapes, UniCoons_REP3D (cubic blending) of
// every facet of more than four corners in facet order; null when there is
// none.  The shape is not changed.
GEOKERN_API ARRAY Coonsify_REP3D(GEN3D* shape);

// ---- Triangular and N-sided Coons shapes ------------------------------------------------
//
// Triangular layout of n points per side: n (n + 1) / 2 points row after
// row, row i holding n - i points from index i n - i (i - 1) / 2; point
// (i, j) has barycentric parameters u = i / (n - 1), v = j / (n - 1),
// w = 1 - u - v.

// The triangle mesh of a triangular Coons surface over three curves or three
// strips chained end to end, all resampled to the largest count n (tangent
// lists with them): n (n + 1) / 2 points and (n - 1)^2 triangles.  Strips
// give the cubic Hermite surface through their tangents, curves the blended
// one of code a.  Null, with the last error set, when the three do not
// close, are mixed, or a boundary has fewer than 2 points.
GEOKERN_API GEN3D* TriCoons_REP3D(GEN3D** objects, int blendingU);
// A new block of the n (n + 1) / 2 points of the triangular Coons surface
// over the chained sides A, B, C (n points each) with the blending pair F0,
// F1; a barycentric ratio whose denominator is below kEpsilon counts as 1.
// Null, with the last error set, for n below 2.
GEOKERN_API POINT3D* TriCoonsPts(const POINT3D* A, const POINT3D* B, const POINT3D* C, int n, COONS_BLEND F0,
                                 COONS_BLEND F1);
// The same with the three cross-tangent lists and the Hermite functions
// H0 .. H3; the lists' end entries are overwritten with the directions
// along the neighbouring sides.  Its point (i, j) is the plain variant's
// (j, i).  Null, with the last error set and the lists unchanged, for n
// below 2.
GEOKERN_API POINT3D* TriCoonsTanPts(const POINT3D* A, const POINT3D* B, const POINT3D* C, POINT3D* TA, POINT3D* TB,
                                    POINT3D* TC, int n, COONS_BLEND H0, COONS_BLEND H1, COONS_BLEND H2,
                                    COONS_BLEND H3);
// The N-sided Coons surface over count boundaries (curves, or strips taken
// as their first rows): N quadrilateral sectors meeting at the mean of the
// sides' middles, each bounded by the second half of side k, the first half
// of side k + 1 and two straight sides to the centre, welded (Weld_REP3D)
// and grouped (one welded object is the result itself).  Polylines are
// resampled to an odd count first.  Two NURBS curves give one patch with
// two degenerate sides.  Null, with the last error set, when the sides do
// not close or a NURBS step is refused.
GEOKERN_API GEN3D* NCoons_REP3D(GEN3D** objects, int count, int blendingU, int blendingV);
// N sector grids over a closed polygon of N sides of step points each (N
// step + 1 points, the first repeated at the end): a new array of N flat
// grids (Alloc, not null-terminated), each (step / 2 + 1)^2 points, sector k
// bounded by the second half of side k, the first half of side k + 1 and
// two straight lines to the centre (mean of the sides' middles); code a
// weights the first and last column, b the first and last row
// (Reseau_Coons_Bezier).  Null, with the last error set, for N below 1 or a
// step below 2 or odd (the middle of a side must be a point).
GEOKERN_API POINT3D** NSidedCoons(const POINT3D* points, int N, int step, int blendingU, int blendingV);
// out[k] = p0 + k (p1 - p0) / n for k = 0 .. n - 1 (the step added
// repeatedly) and out[n] = p1 exactly; n below 1 writes p0 alone.
GEOKERN_API void SegmentPoints3D(POINT3D* out, const POINT3D* p0, const POINT3D* p1, int n);

// ---- Gordon surface by Boolean sum ---------------------------------------------------
//
// Inputs are never changed; results are new and the caller's
// (Free_Patch_NURBS).

// The Gordon surface of the network: P1 + P2 - P3 of the interpolating skins
// of the U curves (P1) and of the V curves (P2) and of the patch
// interpolating their crossings (P3), after BooleanSum's orientation and
// balancing.  Every U curve must meet every V curve at a knot point of both,
// and each family must start on the first curve of the other (each curve
// met once there).  The skins interpolate across with the family's degree,
// the lattice with the first curves' degrees, each lowered to the curve
// count - 1 where it is not below it.  Null, with the last error set, for
// fewer than two curves a way, a pair that does not cross, a family that
// does not start on one curve, or a failed skin, lattice or sum.
GEOKERN_API PATCH_NURBS* Gordon_Surface(NURBS** uCurves, int nU, NURBS** vCurves, int nV);
// p1 + p2 - p3 (points and weights, entry by entry) on copies: p2 and p3
// laid over p1 (Orienter_Patch_NURBS), then all three brought to common
// degrees and knots in both directions.  Null, with the last error set, for
// a null patch, a degree that cannot be raised, or nets that still differ in
// size.
GEOKERN_API PATCH_NURBS* BooleanSum(PATCH_NURBS* p1, PATCH_NURBS* p2, PATCH_NURBS* p3);
// Lays patch over reference in place: of the eight ways (u, v or both
// reversed, then u and v exchanged or not), the first that puts its four
// corner control points on the reference's (within kPlanarEpsilon) is
// applied; none matching leaves the patch as it is.
GEOKERN_API void Orienter_Patch_NURBS(PATCH_NURBS* reference, PATCH_NURBS* patch);
// Exchanges u and v in place: point (j, i) becomes (i, j), and the degrees,
// counts and knot vectors of the two directions change places.  The row
// tables are replaced.
GEOKERN_API void Transposer_Patch_NURBS(PATCH_NURBS* patch);

GEOKERN_END_C
