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
  int blendingU;  // kLinearBlending, kQuadraticBlending, else cubic Hermite
  int blendingV;
};

// ---- Gordon networks -------------------------------------------------------------------
//
// A Gordon network is two families of polyline curves, the U curves and the
// V curves, in which every U curve crosses every V curve at a shared point
// (equal within kEpsilon per coordinate).  Once oriented and ordered, the
// network cuts the surface into cells, one per pair of consecutive U curves
// and consecutive V curves; each cell is blended from the four curve pieces
// around it.  A family of rings (closed curves) is closed by repeating the
// first curve of the other family at its end: uClosed means the U curves
// are rings (the V family gains the repeat), vClosed the V curves.
//
// Crossing tables are row tables (Alloc): rows + 1 pointers into one
// zero-filled block, released with Free(table[0]) then Free(table).

// GORDON_INTER.state
constexpr int kGordonApart = 1;     // the pair does not meet
constexpr int kGordonMeets = 2;
constexpr int kGordonSelected = 4;  // set by the host: ChangeGordonCoeffTan's choice

// One crossing of U curve uCurve and V curve vCurve.
struct GORDON_INTER {
  int state;        // kGordonApart or kGordonMeets, | kGordonSelected
  double distance;  // smallest distance between the two curves' samples
  int uCurve;
  int vCurve;
  int uPoint;       // index of the crossing on the U curve (a sample index)
  int vPoint;       // index of the crossing on the V curve
  double coefU;     // scale of tangentU in the tangent construction
  double coefV;     // scale of tangentV
  POINT3D point;
  POINT3D tangentU;  // unit tangent of the U curve at the crossing
  POINT3D tangentV;
  POINT3D twist;     // written by AdiniTwistVectors
};

// GORDON_STATUS.code
constexpr int kGordonOk = 0;
// A U curve and a V curve do not meet (first, second: their indices), or a
// curve misses the reference curve of the ordering (-1, -1).
constexpr int kGordonMissingCrossing = 1;
// The orientation found no curve of the other family through the reference
// point (first: the curve, second: 0 or -1).
constexpr int kGordonNoReference = 3;
// The point grid cannot be built: a curve piece between two crossings is
// empty, the shape's grid is another size, a family has fewer than two
// curves, or a blending mode is outside kTangentBlending .. kHermiteBlending.
constexpr int kGordonGridFailed = 4;

// Outcome of the Gordon operations: code, then two indices (-1 when unused).
struct GORDON_STATUS {
  int code;
  int first;
  int second;
};

// Control info of the Gordon mode (kCtrlGordon).
struct GORDON_INFO {
  int nU;  // U curves in the control object (the closing repeat excluded)
  int nV;
  int modeA;  // blending along the U curves, kTangentBlending .. kHermiteBlending
  int modeB;  // blending along the V curves
  uint8_t uClosed;  // the U curves are rings
  uint8_t vClosed;  // the V curves are rings
  // The construction's crossing table: nU + vClosed rows of nV + uClosed
  // records (the closing repeats included).  The tangent coefficients the
  // host changes live here.  Null when there is none.
  GORDON_INTER** table;
};

// The input of the point construction: oriented and ordered families
// (null-terminated arrays of curves) and their crossing table, nU x nV in
// the curves' order.
struct GORDON_NET {
  ARRAY uCurves;
  ARRAY vCurves;
  int modeA;
  int modeB;
  uint8_t uClosed;
  uint8_t vClosed;
  GORDON_INTER** table;
};

GEOKERN_BEGIN_C

// A new Gordon shape through the network: a quad grid mesh through every
// curve, its cells blended by modeA along the U curves and modeB along the
// V curves (kLinearBlending, kQuadraticBlending, kHermiteBlending;
// kTangentBlending both ways: the bicubic Hermite cells over the crossing
// tangents, scaled by the table's coefficients, and Adini twists).  Curves
// may come in any order and direction; rings are opened at their crossing
// with the first curve of the other family.  The work is done on copies:
// the caller's curves are never changed.  A given snapTable
// (AnalyseGordonNetwork of the same curves) first snaps the copies
// together.  With controlled, the shape gets the Gordon control mode: a
// control object "Gordon_CtrlF" of two groups "U_group" and "V_group"
// holding plain copies of the ordered, oriented curves (repeats left out),
// and a GORDON_INFO with the crossing table.  *status (when given) receives
// the outcome; every nonzero code answers null, the last error set, and
// leaves nothing allocated.
GEOKERN_API GEN3D* Forme_Gordon(ARRAY uCurves, ARRAY vCurves, int modeA, int modeB, bool controlled,
                                GORDON_INTER** snapTable, GORDON_STATUS* status);
// Closest approach of every U/V pair: *table receives a new table of nU + 1
// rows of nV + 1 records (the last row and column zero) whose record (i, k)
// holds the sample indices of the nearest samples, their distance, and the
// state kGordonApart (distance kEpsilon or more) or kGordonMeets; with
// setCoefficients coefU and coefV are 10.  Samples are the polyline points,
// or the knot points p .. n of every curve when all are NURBS curves.  A
// curve without samples leaves its records at -1, -1, the largest float
// and kGordonApart.  True when every pair meets.
GEOKERN_API bool AnalyseGordonNetwork(GEN3D** uCurves, int nU, GEN3D** vCurves, int nV, GORDON_INTER*** table,
                                      bool setCoefficients);
// Moves each pair the table marks apart onto the midpoint of its two
// nearest samples, in place: the two polyline points, or with nurbs the
// NURBS curves (Modify_Pts_NURBS at the two knots, then Update_Forme).
// Records without sample indices are skipped.
GEOKERN_API void AutoSnapGordonNetwork(GEN3D** uCurves, int nU, GEN3D** vCurves, int nV, GORDON_INTER** table,
                                       bool nurbs);
// Changes the tangent coefficients of a rows x columns table in place: only
// the records carrying kGordonSelected when some do, else all; which 0 or 1
// changes coefU, 0 or 2 coefV; replace stores the value, else adds it.
GEOKERN_API void ChangeGordonCoeffTan(int which, double coefU, double coefV, GORDON_INTER** table, int rows,
                                      int columns, bool replace);
// Recomputes the points of a controlled Gordon shape from its control curves
// and the stored table (its coefficients included); a closed network's
// crossings are found again on opened copies.  The mesh stays: a network
// whose grid no longer fits answers false and leaves the points as they
// were, as does any other failure (last error set).
GEOKERN_API bool UpdateGordonPtsREP3D(GEN3D* gordonShape);

// ---- Gordon steps ------------------------------------------------------------------------

// The exact crossings of a polyline network: a new nU x nV table whose
// record (i, k) holds the first pair of equal points (U index outer), the
// curves' indices, and with modeA = modeB = kTangentBlending the point and
// both unit tangents (across the seam on a ring that repeats its first
// point).  The second crossing of a curve at the same index as its first
// (the closing repeat) is moved to the curve's last index.  With a status,
// the first pair that does not meet sets {kGordonMissingCrossing, i, k}
// and the table comes back filled that far; without, such a pair leaves its
// row short.
GEOKERN_API GORDON_INTER** ComputeGordonInter(GEN3D** uCurves, int nU, GEN3D** vCurves, int nV, int modeA, int modeB,
                                              bool uClosed, bool vClosed, GORDON_STATUS* status);
// The smallest index of a's samples (polyline points, or knot points with
// nurbs) equal to some sample of b; -1 when they share none.
GEOKERN_API int FirstCrossingIndex(GEN3D* a, GEN3D* b, bool nurbs);
// Makes family a run one way against family b: open curves are reversed
// (Inverser_courbe) so that each starts on the curve of b through a[0]'s
// first point; rings are turned the same way about the direction in which b
// advances.  reversed (nA entries, may be null) has entry i toggled for
// every curve reversed; the curves' status is not marked.  False with
// {kGordonNoReference, ...} when a reference crossing is missing, before
// any curve is reversed.
GEOKERN_API bool OrientGordonFamily(GEN3D** a, int nA, bool aClosed, GEN3D** b, int nB, bool bClosed, bool nurbs,
                                    GORDON_STATUS* status, uint8_t* reversed);
// Opens the rings of a closed family at the crossing they share with the
// closing repeat (SplitCurveAtPointREP3D), then sorts the V curves along
// U[0] and the U curves along the new V[0], permuting the arrays in place.
// A pair of a closed family without a crossing gives {1, i, k}, a curve
// missing the reference curve {1, -1, -1}; the arrays stay as they were
// before the failing step.
GEOKERN_API void OrientAndOrderGordonCurves(GEN3D** u, int nU, GEN3D** v, int nV, bool uClosed, bool vClosed,
                                            GORDON_STATUS* status);
// Adds one point to a curve at index: an open curve doubles the point; a
// ring opens there, starting and ending at the old point index (index 0
// repeats its first point at the end).  Screen records and point tags move
// with their points; the edges become the open chain.  A NURBS curve loses
// its record (the display no longer samples it).  An index outside the
// curve changes nothing.
GEOKERN_API void SplitCurveAtPointREP3D(int index, GEN3D* curve);
// Fills the points of an ordered network's grid: P stations along the U
// curves (the most U-curve points between consecutive V curves, summed) by
// Q along the V curves, point (s, t) at s Q + t, grid row length Q.  A
// shape without points gets P Q of them; one of another size is refused.
// Every failure ({kGordonGridFailed, -1, -1}: a family of fewer than two
// curves, a mode outside kTangentBlending .. kHermiteBlending, a piece that
// cannot be cut, a grid of another size) leaves the shape as it was.  With
// both modes kTangentBlending the table's twists are written first.
GEOKERN_API GORDON_STATUS GordonPtsREP3D(GEN3D* shape, const GORDON_NET* net);
// The quads and edges of the shape's P x Q point grid (Q its grid row
// length), wrapped round in s when uClosed and in t when vClosed; screen
// records renewed, box updated.
GEOKERN_API void TopoRectMeshGordonREP3D(GEN3D* shape, bool uClosed, bool vClosed);
// Writes the Adini twist estimate into every record of an nU x nV table
// from its points and scaled tangents (neighbours wrap across a closed
// family's repeat).
GEOKERN_API void AdiniTwistVectors(GORDON_INTER** table, int nU, int nV, bool uClosed, bool vClosed);
// A new open curve of exactly count points through points first .. last of
// the curve; null when first >= last or last lies outside the curve.
GEOKERN_API GEN3D* ResampleCurvePiece(GEN3D* curve, int first, int last, int count);

// A new NURBS patch shape whose control points come from the grid object
// (the control polygon of the profile carried along the path's), with the
// profile's and the path's steps; a group profile gives a group (its
// members paired with those of a grid group of as many members; a single
// result stands alone).  Null unless the grid holds exactly profile count x
// path count points (point m at profile index m mod that count).
GEOKERN_API GEN3D* Creer_Extrusion_Patch(GEN3D* profile, GEN3D* path, GEN3D* grid);
// A new NURBS patch shape through the n sections (polylines as degree-1
// curves; closed sections get their seam at seams[i] when seams is given),
// of the given degree across them; null for n < 2 or on failure.  The
// sections are not changed.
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

constexpr int kLinearBlending = 1;
constexpr int kQuadraticBlending = 2;
// Any other code, 0 included, is the cubic Hermite pair; this one names it.
constexpr int kHermiteBlending = 3;
// Both modes of a Gordon network this code: bicubic Hermite cells over the
// crossing tangents (Forme_Gordon).
constexpr int kTangentBlending = 0;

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

// ---- Triangular Bezier patches ---------------------------------------------------------
//
// A triangular facet bounded by three cubic Bezier sides, A from corner A0
// to A3, B from A0 to B3 and C from A3 to B3 (only A0 .. A3, B1 .. B3 and
// C1, C2 are read), is filled with the cubic triangular Bezier patch whose
// inner pole is the mean of the six inner side poles.  Grid position (i, j)
// of n steps has u = i / n (towards B3) and v = j / n (towards A3).

// A triangular Bezier net of degree p: p + 2 row pointers (the last just
// past the block) into one block of (p + 1)^2 points; row i holds the poles
// (i, j), j <= p - i.  Both blocks from Alloc.
struct TRIBEZIER_NET {
  int degree;
  POINT3D** rows;
};

// p! / (i! j! (p - i - j)!).
GEOKERN_API double TriMultinomial(int i, int j, int p);
// TriMultinomial(i, j, p) u^i v^j (1 - u - v)^(p - i - j), the powers in
// single precision.
GEOKERN_API double TriBernstein(int i, int j, double u, double v, int p);
// The patch point at (u, v).  Returns out.
GEOKERN_API POINT3D* TriBezierPoint(POINT3D* out, const TRIBEZIER_NET* net, double u, double v);
// A new block (Alloc) of the (n + 1)(n + 2) / 2 patch points of n steps in
// grid order, their number in *count; null with *count 0 for n below 1 or
// a null net.
GEOKERN_API POINT3D* TriBezierSamplePts(const TRIBEZIER_NET* net, int n, int* count);
// Writes the (n - 1)(n - 2) / 2 interior points of the cubic patch over A,
// B, C in grid order (row i = 1 .. n - 2 holding positions 1 .. n - 1 - i)
// to out; nothing below n = 3.
GEOKERN_API void GenTriBezierSurfPts(const POINT3D* A, const POINT3D* B, const POINT3D* C, POINT3D* out, int n);
// Appends the n^2 triangles of a compact grid to the shape's facet list.
GEOKERN_API void AppendTriGridFacets(const int* grid, int n, REP3D* shape);
// Appends the 3 n (n - 1) / 2 interior edges of a compact grid to the
// shape's edges, the edge tags (when the shape has any) grown with them.
GEOKERN_API void AppendTriGridEdges(const int* grid, int n, REP3D* shape);
// Fills a triangular facet of the shape over the caller's square index grid
// (borders filled as for GenTriBezierSurfTopo; compacted and completed in
// place): appends the interior points, numbers them from the old point
// count, appends the triangles and, when the low byte of withEdges is
// nonzero, the interior edges.  n is twice the level count of the shape's
// smoothing record, 1 when it has none or its count is 0 or below.  Nothing
// (last error set) for a null input or a count too large for the arrays.
GEOKERN_API void Genere_surface_tribezier(const POINT3D* A, const POINT3D* B, const POINT3D* C, int* grid,
                                          REP3D* shape, int withEdges);

// ---- Gregory patches -------------------------------------------------------------------
//
// A Gregory net is 20 points: 0 .. 15 a 4 x 4 Bezier net (point 4 i + j in
// row i, column j; u runs along the columns, v along the rows) and 16 .. 19
// the second candidates of the inner points 5, 6, 9, 10, which are blended
// by the distance to the two sides meeting at their corner.  The first of
// each pair is the handle of the column side, the second of the row side.
//
// Point grids are those of the Coons grids above: grid[i][j] at u = i /
// (rows - 1), v = j / (columns - 1).

constexpr int kGregoryNetPoints = 20;

// The side record of the Gregory builders.  The caller owns the records and
// their index lists.
struct GREGORY_SIDE {
  POINT3D poles[4];   // the side's cubic Bezier, start corner to end corner
  POINT3D cross[2];   // cross-boundary vectors at poles 1 and 2 (handle = pole + vector)
  POINT3D unused;
  int* indices;       // 2 n + 1 point indices, start corner, middle at n, end corner
  double weight;      // the quad smoothing's side scale; not read by the builders
};

// The control polygons the quadrilateral builder records on request, a
// null-terminated array of curves; null when empty.
GEOKERN_API ARRAY GetGregoryCtrl(void);
// Forgets the recorded control polygons without freeing them: the caller
// that read them with GetGregoryCtrl owns the array and its curves.
GEOKERN_API void ResetGregoryCtrl(void);

// Writes the blended inner points 5, 6, 9, 10 at (u, v) into net16, a copy
// of points 0 .. 15 of gnet; at a corner (a distance sum below kEpsilon)
// they keep the copy's values.
GEOKERN_API void GregoryInnerPoints(POINT3D* net16, const POINT3D* gnet, double u, double v);
// The patch point at (u, v); terms whose Bernstein weight is below
// kEpsilon are skipped.  Returns out.
GEOKERN_API POINT3D* GregoryPoint(POINT3D* out, const POINT3D* gnet, double u, double v);
// A new rows x columns point grid of the patch; null (last error set) for a
// count below 2.
GEOKERN_API POINT3D** GregoryGrid(const POINT3D* gnet, int rows, int columns);
// Writes the rows x columns patch points of a four-sided control record to
// points (row i at u = i / (rows - 1), column j at v = j / (columns - 1),
// point columns i + j); nothing for other records or a count below 2.
GEOKERN_API void UpdateGregoryPts(const GREGORY_CTRL* ctrl, int rows, int columns, POINT3D* points);
// Recomputes the d x d points of a four-sided Gregory shape from its
// control record, d its u discretisation.  Nothing without a four-sided
// record, for d below 2 or a shape holding fewer than d^2 points.
GEOKERN_API void UpdateGregoryForme(GEN3D* shape);
// A new open curve drawing the control polygon of the record (its points
// copied, one edge per point), or null for fewer than three sides or no
// points.
GEOKERN_API GEN3D* GregoryCtrlPoly(const GREGORY_CTRL* ctrl);
// Splits the cubic of the four poles at t into out[0 .. 3] and out[4 .. 7];
// out[3] and out[4] are both the point at t.
GEOKERN_API void DeCasteljauSplit3D(const POINT3D* poles, double t, POINT3D* out);

// ---- Gregory surfaces ------------------------------------------------------------------
//
// The builders append to a shape whose boundary points exist and are named
// by the index lists; they add the interior points, the quads and, with bit
// 0 of flags, the interior edges.  Bit 1 of flags turns the winding of the
// triangular and N-sided quads.  Nothing is appended for n below 1 or fewer
// than one side.
//
// An index grid of a sub-patch is (n + 1) x (n + 1) ints, a row table of
// n + 2 pointers into one block.  In the N-sided layout position (r, c) is
// the sample at u = r / n, v = c / n: the centre at (0, 0), the corner at
// (n, n), column n the first half of side k from its start corner (row n)
// to its middle (row 0), row n the second half of side k - 1 from its middle
// (column 0), row 0 the spoke to the middle of side k and column 0 the one
// to the middle of side k - 1, shared with row 0 of sub-patch k - 1.

// Net of a quadrilateral: s0 row 0 (v = 0), s1 row 3, s2 column 0 (u = 0),
// s3 column 3, each running with increasing u or v; vectors[2k], [2k + 1]
// the cross vectors of record k, following the boundary cyclically.
GEOKERN_API void QuadGregoryNet(const GREGORY_SIDE* s0, const GREGORY_SIDE* s1, const GREGORY_SIDE* s2,
                                const GREGORY_SIDE* s3, const POINT3D* vectors, POINT3D* net);
// Fills a four-sided facet with one Gregory patch of n steps over the
// caller's flat index grid (row r at v = r / n, column c at u = c / n, its
// border filled): the (n - 1)^2 interior points are appended and numbered
// into the grid, then InsertFacets with edges on bit 0.  Bit 0 also
// records the patch's control polygon (GetGregoryCtrl).
GEOKERN_API void GenereQuadSurfaceGregory(const GREGORY_SIDE* sides, int* indexGrid, REP3D* shape, int n,
                                          int flags);
// The three sub-patch sample grids of a triangle ((n + 1) x (n + 1) each):
// sub-patch k covers the start corner of side k, its row 0 the first half
// of side k, its column 0 the second half of side k - 1, (n, n) the centre.
// A new array of three grids (Alloc; free each grid's block grid[k][0] and
// table grid[k], then the array); null for n below 1.
GEOKERN_API POINT3D*** TriGregoryNets(const GREGORY_SIDE* sides, int n);
// Fills a three-sided facet with three Gregory patches meeting at a centre:
// 1 + 3 n (n - 1) points, 3 n^2 quads and, with bit 0, 3 n (2 n - 1)
// interior edges.  In its index grids side k runs along row 0 of sub-patch
// k and the centre sits at (n, n).
GEOKERN_API void GenereTriSurfaceGregory(const GREGORY_SIDE* sides, REP3D* shape, int n, int flags);
// The N n^2 quads of N index grids: [4, g(r, c), g(r + 1, c), g(r + 1, c +
// 1), g(r, c + 1)] with a zero winding, the other turn otherwise.
GEOKERN_API void GregoryGridQuads(int* out, int** const* grids, int N, int n, int winding);
// Appends GregoryGridQuads to the shape's facet list.
GEOKERN_API void AppendGregoryQuads(int** const* grids, int N, int n, REP3D* shape, int winding);
// The N n (2 n - 1) interior edges of the N-sided layout: per sub-patch the
// columns 0 .. n - 1 across the rows, then the rows 1 .. n - 1 along the
// columns; every spoke once, no boundary edge.
GEOKERN_API void GregoryGridEdges(EDGE* out, int** const* grids, int N, int n);
// The N n (2 n - 1) interior edges of the triangular layout: per sub-patch
// the rows 1 .. n - 1 along the columns, then the columns 1 .. n across.
GEOKERN_API void GregoryGridEdges4(EDGE* out, int** const* grids, int N, int n);
// Append the writers' edges to the shape, the edge tags (when the shape has
// any) grown with them.
GEOKERN_API void AppendGregoryEdges(int** const* grids, int N, int n, REP3D* shape);
GEOKERN_API void AppendGregoryEdges4(int** const* grids, int N, int n, REP3D* shape);
// Cross-boundary vectors of the cubic side poles[0 .. 3] from its
// neighbourhood: a and b the neighbours of its start and end corner along
// the adjoining sides, c and d the points across from its inner poles.
// out[0], out[1] the vectors at the corners, out[2], out[3] at the inner
// poles.
GEOKERN_API void GregoryCrossTangents(const POINT3D* a, const POINT3D* b, const POINT3D* c, const POINT3D* d,
                                      const POINT3D* poles, POINT3D* out);

// ---- N-sided Gregory surfaces ------------------------------------------------------------
//
// N quadrilateral Gregory patches meeting at a centre, sub-patch k covering
// the corner where side k - 1 ends and side k starts.  New points come in
// this order: per sub-patch, columns c = 1 .. n - 1, rows r = n - 1 down to
// 0; last the centre.

// Writes the N n (n - 1) + 1 new points of the surface over the N side
// records to out; nothing for n or N below 1.
GEOKERN_API void GenGregorySurfPts(const GREGORY_SIDE* sides, int N, POINT3D* out, int n);
// Numbers the new points from first in the order of GenGregorySurfPts and
// writes the N n^2 quads (zero winding) to facets and the N n (2 n - 1)
// interior edges (GregoryGridEdges) to edges; either may be null.  The
// index lists of the sides name the boundary.
GEOKERN_API void GenGregorySurfTopo(const GREGORY_SIDE* sides, int N, int first, int n, int* facets, EDGE* edges);
// Appends the surface to the shape: the new points, the quads (winding on
// bit 1) and, on bit 0, the interior edges.
GEOKERN_API void GenereNSurfaceGregory(const GREGORY_SIDE* sides, int N, REP3D* shape, int n, int flags);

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
