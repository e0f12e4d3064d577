// NURBS curve and patch records, and the scene objects that show them.
//
// Plain data: every array is a separate zero-filled Alloc block owned by its
// record, and copies are deep.  The constructors do not validate counts:
// fewer control points than degree + 1, or a negative count, is the caller's
// error.  Check_NURBS / Check_PATCH_NURBS tell whether a record can be
// evaluated.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/pointtab.h"
#include "geokern/types.h"

// A curve of degree p with n control points.  Its parameter range is
// [knots[p], knots[n]]; knot values closer than 0.001 count as equal.
struct NURBS {
  int degree;        // at most 9
  int numPts;        // n
  int numKnots;      // n + p + 1
  double* knots;     // numKnots, non-decreasing
  double* weights;   // numPts; 1.0 for a non-rational curve
  POINT3D* ctrlPts;  // numPts, not premultiplied by their weights
  // numKnots; cache of the curve points at the knots (entries p .. n),
  // written by discretisation; other entries stay zero.
  POINT3D* knotPts;
};

// A surface over a numPtsU x numPtsV control grid.  Point (i, j) is
// ctrlPts[i][j] with weight weights[i][j]: row i follows u, column j follows
// v.  Each row table has numPtsU + 1 entries pointing into one block holding
// all rows back to back; the last entry points just past the block.
struct PATCH_NURBS {
  int degreeU;  // at most 9
  int degreeV;
  int numPtsU;  // control rows
  int numPtsV;  // control columns
  int numKnotsU;  // numPtsU + degreeU + 1
  int numKnotsV;  // numPtsV + degreeV + 1
  double* knotsU;
  double* knotsV;
  double** weights;
  POINT3D** ctrlPts;
};

// The evaluation's basis tables hold degrees up to this.
constexpr int kMaxNurbsDegree = 9;

// Callback of the Validate functions: called once per block.
typedef void (*NURBS_BLOCK_FN)(const void* block);

GEOKERN_BEGIN_C

// ---- Curves ------------------------------------------------------------------

// A curve through the control polygon: weights 1.0, clamped integer knots
// 0 .. n - p (knots[j] = j - p inside).  Requires n >= p + 1.
GEOKERN_API NURBS* Creer_NURBS(int degree, const POINT3D* points, int numPts);
// Counts set and all four arrays allocated zero-filled.  The count comes
// first here and second in Creer_NURBS.
GEOKERN_API NURBS* Allouer_NURBS(int numPts, int degree);
// Degree set, no points, degree + 1 knots, no arrays.
GEOKERN_API NURBS* New_NURBS(int degree);
// Deep copy; src must have its arrays.
GEOKERN_API NURBS* Copy_NURBS(const NURBS* src);
// Releases the arrays and the record; null ignored.
GEOKERN_API void Free_NURBS(NURBS* curve);
// fn on the knots, weights, control points, knot points, then the record;
// null ignored.
GEOKERN_API void Validate_NURBS(NURBS* curve, NURBS_BLOCK_FN fn);
// 1 when the counts agree and every array is equal byte for byte; 0 when
// either is null.
GEOKERN_API uint8_t Equal_NURBS(const NURBS* a, const NURBS* b);

// ---- Patches -------------------------------------------------------------------

// Counts set; control and weight blocks with their row tables and both knot
// vectors, all zero-filled.
GEOKERN_API PATCH_NURBS* Allouer_Patch_NURBS(int numPtsU, int numPtsV, int degreeU, int degreeV);
// Degrees set, no rows or columns, degree + 1 knots each way, no arrays.
GEOKERN_API PATCH_NURBS* New_Patch_NURBS(int degreeU, int degreeV);
// A patch over rows[i][j] (x, y, z, weight), or zero points and weights when
// rows is null; uniform clamped knots on [0, 1] in each direction.  Requires
// at least degree + 1 rows and columns.
GEOKERN_API PATCH_NURBS* Creer_Patch_NURBS(int degreeU, int degreeV, POINT4D** rows, int numPtsU, int numPtsV);
// Deep copy with its own blocks and row tables.
GEOKERN_API PATCH_NURBS* Affecter_Patch_NURBS(const PATCH_NURBS* src);
// Releases the blocks, row tables, knot vectors and record; null ignored.
GEOKERN_API void Free_Patch_NURBS(PATCH_NURBS* patch);
// fn on the weight block and control block (when there is a row), the two
// row tables, the u and v knots, then the record; each block once; null
// ignored.
GEOKERN_API void Validate_PATCH_NURBS(PATCH_NURBS* patch, NURBS_BLOCK_FN fn);
// 1 when the counts, knots, control points and weights agree byte for byte;
// 0 when either is null.
GEOKERN_API uint8_t Equal_PATCH_NURBS(const PATCH_NURBS* a, const PATCH_NURBS* b);

// ---- Rows and columns of patches -----------------------------------------------

// A new patch over grid[i][j] = (x, y, z, weight) (the point is stored as it
// stands, not divided by the weight) with copies of numPtsU + degreeU + 1
// u knots and numPtsV + degreeV + 1 v knots.  The arrays stay the caller's
// and must hold those counts; nothing is checked.
GEOKERN_API PATCH_NURBS* Editer_Patch_NURBS(int degreeU, int degreeV, POINT4D** grid, int numPtsU, int numPtsV,
                                            const double* knotsU, const double* knotsV);
// A new curve (its own copies) along u through column j: control point i is
// (i, j), with the u degree and knots.  Knot points zero.  j is trusted.
GEOKERN_API NURBS* Ligne_Patch(const PATCH_NURBS* patch, int j);
// A new curve along v through row i, with the v degree and knots.
GEOKERN_API NURBS* Colonne_Patch(const PATCH_NURBS* patch, int i);
// The four boundary curves, new: out[0] the first column, out[1] the last
// column, out[2] the first row, out[3] the last row.  The caller frees them.
GEOKERN_API void Frontieres_Patch(const PATCH_NURBS* patch, NURBS* out[4]);

// ---- Validity ------------------------------------------------------------------

// 1 when the record can be evaluated: degree 1 .. kMaxNurbsDegree, at least
// degree + 1 control points, knots = points + degree + 1, every array
// present, knots non-decreasing, and knots, weights and points finite.
// Otherwise 0 with the last error set.  Records that come from outside the
// kernel (importers, the host) go through these before use.
GEOKERN_API uint8_t Check_NURBS(const NURBS* curve);
// The same in each direction for a patch, its row tables included.
GEOKERN_API uint8_t Check_PATCH_NURBS(const PATCH_NURBS* patch);

// ---- Objects -------------------------------------------------------------------

// A NURBS object is a curve (kKindCurve) or shape (kKindShape) with
// kStatusNurbs that owns its record (freed with the object) and shows a
// display sampled from it with uDisc (and for patches vDisc) steps per knot
// span.  A curve shows the polyline of its samples; a closed one
// (Est_Ferme) drops the last sample, which repeats the first, and closes
// with an edge back to point 0.  A patch shows the quad mesh of its sample
// grid, one row of u samples per v sample, gridRow points per row; a
// direction closed by equal end rows (Egalite_V0_V1, in u) or columns
// (Egalite_U0_U1, in v) drops its last samples and wraps its quads instead.
// The open bit follows Est_Ferme / Est_Ferme_Patch.  After a rebuild
// outside control-point mode the tag sets in use are resized to the new
// counts; in control-point mode they cover the control net and stay.

// A new curve object owning curve, sampled with steps (or shown by the
// caller's samples of it with those steps, which stay the caller's); box
// updated.  Null, with the last error set and the curve left to the caller,
// for steps below 1, a curve failing Check_NURBS, or samples too few for a
// polyline (2 points, 3 when closed).
GEOKERN_API GEN3D* NURBS_2_REP3D(NURBS* curve, int steps, TAB* samples);
// The record of a NURBS curve (NURBS *) or patch (PATCH_NURBS *); null for
// any other object and for null.
GEOKERN_API void* GetNURBSObjREP3D(GEN3D* obj);
// The record's own fields, not copies.
GEOKERN_API int GetDegreeNURBS(NURBS* curve);
GEOKERN_API int GetNumPtsNURBS(NURBS* curve);
GEOKERN_API POINT3D* GetCtrlPtsNURBS(NURBS* curve);
GEOKERN_API double* GetWeightsNURBS(NURBS* curve);
GEOKERN_API int GetNumKnotsNURBS(NURBS* curve);
GEOKERN_API double* GetKnotsNURBS(NURBS* curve);
GEOKERN_API POINT3D* GetKnotPtsNURBS(NURBS* curve);
// New steps for a NURBS curve object, then Update_Forme_Topo_REP3D.  Steps
// below 1 and other objects are refused (nothing changes).
GEOKERN_API void Discretise_NURBS_REP3D(GEN3D* obj, int steps);
// Discretise_Patch_REP3D on every NURBS patch, Discretise_NURBS_REP3D on
// every NURBS curve of the tree.
GEOKERN_API void Discretise_NURBS_GEN3D(GEN3D* tree, int usteps, int vsteps);
// Rebuilds the display of one NURBS object from its record when its counts
// may have changed: points, edges, screen records (zeroed), facets of a
// patch, open bit and grid row length; the box is the caller's.  A sampling
// that is refused or too small leaves the display as it was.  Other objects
// are left alone.
GEOKERN_API void Update_Forme_Topo_REP3D(GEN3D* obj);
// The curve parameter of display point k of a NURBS curve object: the
// parameter at which its sampler took that sample.  -1.0 for k outside the
// polyline and for other objects.
GEOKERN_API double ParamNURBSFromIndex(GEN3D* obj, int k);
// The parameter of sample k of the patch grid's walk along one knot vector
// (steps per span, empty spans skipped, the end knot last); -1.0 past the
// end and for a knot vector that is not sorted and finite with at least
// 2 (degree + 1) knots, degree 1 .. kMaxNurbsDegree.
GEOKERN_API double ParamKnotsFromIndex(const double* knots, int knotCount, int degree, int k, int steps);

// (Re)builds the display mesh of a NURBS patch object from its record and
// steps, reallocating the arrays it has; the box is the caller's.  A
// sampling refused (last error set) or without a point leaves the object.
GEOKERN_API void CreatePatchTopo(GEN3D* obj);
// A new patch object owning patch, its mesh built; the box is not computed.
// Null, with the last error set and the patch left to the caller, for steps
// below 1, a patch failing Check_PATCH_NURBS, or a grid without a point.
GEOKERN_API GEN3D* PATCH_NURBS_2_REP3D(PATCH_NURBS* patch, int usteps, int vsteps);
// New steps for a NURBS patch object, then its rebuild; steps below 1 and
// other objects are refused.
GEOKERN_API void Discretise_Patch_REP3D(GEN3D* obj, int usteps, int vsteps);
// The (u, v) of display point k of a patch object: the grid walk's
// parameters of its column (k mod gridRow) and row (k div gridRow).  Both
// -1.0 for k outside the display and for other objects.
GEOKERN_API void ParamsPatchFromIndex(GEN3D* obj, int k, double* u, double* v);
// The record's table of control rows (indexed by u); *nu, *nv its counts.
GEOKERN_API POINT3D** GetPtsPATCH_NURBS(PATCH_NURBS* patch, int* nu, int* nv);
// The record's own numPtsV control points of u index i; null outside the
// net.
GEOKERN_API POINT3D* GetCtrlColumnPatchNURBS(PATCH_NURBS* patch, int i);
// Control point (i, j) := pts[i] and its weight := weights[i] for every u
// index i (numPtsU entries read).  An index outside the net is ignored.
GEOKERN_API void SetCtrlLinePatchNURBS(PATCH_NURBS* patch, int j, const POINT3D* pts, const double* weights);
// The numPtsV points and weights of u index i; an index outside is ignored.
GEOKERN_API void SetCtrlColumnPatchNURBS(PATCH_NURBS* patch, int i, const POINT3D* pts, const double* weights);

// Re-evaluates the display of every NURBS object of the tree (control trees
// of objects in control-point mode in their place) from its record: in
// place when the sampling keeps the object's counts and closure, else by
// Update_Forme_Topo_REP3D.  Boxes are the caller's.  Answers 0.
GEOKERN_API int Update_Forme(GEN3D* tree);
// Update_Forme_Topo_REP3D on every NURBS object of the tree; other objects
// are skipped.
GEOKERN_API void Update_Forme_Topo_Diff(GEN3D* tree);
// Writes an edited control polygon (curve) or net (patch; net point k is
// control point (k mod numPtsU, k div numPtsU)) into obj's record, then
// Update_Forme_Topo_Diff(obj).  Weights and knots stay.  0, with the last
// error set and nothing changed, unless ctrl is a curve or shape holding
// exactly the record's number of control points.
GEOKERN_API uint8_t Update_NURBS_REP3D(GEN3D* obj, GEN3D* ctrl);
// Knot points degree .. numPts of the curve from the curve itself.
GEOKERN_API void Update_Points_Noeuds(NURBS* curve);
// Copies a sampling made by the caller into the display points: of a curve,
// samples holding one entry per point (one more when the curve is closed);
// of a patch, the cells of Calcul_Les_Patch_NURBS unfolded row after row
// (v blocks, their rows, u blocks), which must hold exactly the point count.
// Then the open bit from the record.  0, with the last error set and
// nothing changed, for other input.
GEOKERN_API uint8_t Update_Points_Forme(GEN3D* obj, TAB* samples, MAT_MAT* cells);
// New NURBS curve objects interpolating / approximating a curve's points
// (a closed curve's first point repeated at the end; a curve of no more
// points than the degree is first spread to degree + 1 points for the
// interpolation).  endFlags go to Interpoler_NURBS, the control-point count
// to GlobalApproximationNURBS.  Null for other kinds and when the fit or the
// wrap is refused (the fitter's last error stands).
GEOKERN_API GEN3D* Interpol_NURBS_REP3D(GEN3D* curve, int degree, int endFlags, int stepsPerSpan);
GEOKERN_API GEN3D* GlobalApproximation_NURBS_REP3D(GEN3D* curve, int degree, int controlPoints, int stepsPerSpan);

// ---- Control points of NURBS-backed objects ------------------------------------
// Control-point numbering: curve point k is control point k; patch point k
// is control point (k mod numPtsU, k div numPtsU), the u index fastest.  An
// object's point tags are read as a control-point selection only while it
// shows its control net (control-point mode, no control tree shown
// instead); otherwise they cover its display points and none of its control
// points counts as selected here.

// Address of control point k in the object's NURBS record.  Null when the
// object is not a NURBS-backed curve or shape, and for k outside
// 0 .. count - 1.
GEOKERN_API POINT3D* GetCtrlPtREP3D(GEN3D* obj, int k);
// The control objects of a tree, new and the caller's, unlinked from the
// source (edits reach the record only through Update_NURBS_REP3D):
// - a NURBS curve: its control polygon, an open curve of its n control
//   points in order with n - 1 edges, grid row length n (a closed curve
//   shows its closure by equal first and last points);
// - a NURBS patch: its control net, a shape of numPtsU x numPtsV points
//   (point j numPtsU + i is control point (i, j)) with the
//   (numPtsU - 1)(numPtsV - 1) quads (i, j), (i + 1, j), (i + 1, j + 1),
//   (i, j + 1) and the edges of their sides;
// - a group: the control objects of its members (depth first, in child
//   order) in a new group, a single one standing alone; null when none.
// Null for other objects.  Both kinds carry kStatusClassifyPoints, screen
// records and their box, and point k selected where the source's control
// point k is selected.
GEOKERN_API GEN3D* Poly_Ctrl(GEN3D* tree);
// A new control grid from the points of a grid object: a table of nu + 1
// row pointers (entry i at block + i nv, entry nu just past the block) into
// one zero-filled block of nu x nv points, grid point m at [m mod nu]
// [m div nu] (a grid of fewer points leaves the rest zero).  The caller
// frees the block (entry 0), then the table.  Null for nu or nv below 1,
// a grid that is no curve or shape, or one of more than nu nv points.
GEOKERN_API POINT3D** REP3D_to_POINT3D(int nu, int nv, GEN3D* grid);
// The spans the selected control points of a NURBS object act on (see
// Intervalles_de_Modif_2 / Intervalles_de_Modif_Patch for the lists, which
// the caller owns: null or its own blocks, grown with Realloc).  Both counts
// become 0, then for each selected control point in increasing order: of a
// curve, its number joins *moved and its span range the (first, last) pairs
// of *spans (an overlapping pair widened); of a patch, its (i, j) joins
// *moved and its span cells (u span, v span) join *spans, each cell once.
// Counts in pairs, curve points one by one.  Nothing for other objects and
// for objects not showing their control net.
GEOKERN_API void Update_Occur_Limit(GEN3D* obj, int** spans, int* spanCount, int** moved, int* movedCount);
// After a control-point tag of a NURBS object showing its net changed
// (add nonzero: a point was selected; zero: deselected), brings the
// coincident control points to the same state: add selects the partners of
// selected points, zero deselects the partners of unselected points.
// Partners: the end control points of a closed curve (open bit clear),
// paired as Est_Ferme closes it (0 with n - 1 when they are equal, else i
// with n - p + i for i < p); on a patch closed in u (Egalite_V0_V1) or in v
// (Egalite_U0_U1), every control point and the equal points of the
// boundaries scanned for it: both u ends when closed in u, else a u end
// that collapses to one point (Frontieres_Degenerees); the same in v.  A
// patch closed in neither direction couples nothing.  The tag changes made
// here call back through the selection primitives; those calls return at
// once, and the pairs are passed over until nothing changes.  Nothing for
// other objects.
GEOKERN_API void Update_NURBS_Selection(GEN3D* obj, int add);

// ---- Services of curve and mesh editing ------------------------------------------

// Reverses a NURBS curve object in place (Renverser_NURBS on its record)
// and rebuilds its polyline, which runs backwards through the same points.
// The point and edge tags travel with their elements: outside control-point
// mode with the display (a closed curve keeps point 0), in control-point
// mode with the control polygon.  Other objects are left alone.
GEOKERN_API void Inverser_NURBS(GEN3D* curve);
// Moves the seam of a closed NURBS curve object to the parameter of the
// display point p (the first sample within kPlanarEpsilon of it on every
// axis; Changer_Fermeture_NURBS) and rebuilds its display with the same
// shape.  Open curves, other objects and a p that is no display point are
// left as they are.  Tags are kept as they stand (resized to the new
// display).
GEOKERN_API void Changer_Fermeture_NURBS_REP3D(REP3D* curve, const POINT3D* p);
// A new array of the four frontier curves (new objects) of a NURBS patch
// shape: the first two with the u steps, the last two with the v steps.
// Null for other objects.
GEOKERN_API ARRAY Frontieres_Patch_REP3D(REP3D* patch);
// A new NURBS patch object from a copy of the patch shape's patch closed
// over the frontiers whose side flags are set (frontier order as above);
// null when nothing can be closed.  The object is unchanged.
GEOKERN_API GEN3D* Fermer_Patch_REP3D(GEN3D* patch, int side0, int side1, int side2, int side3);
// A new patch joining a and b along a boundary they share (the same or the
// opposite way, after rescaling the knots; the first match found, or the
// second when the first is a boundary collapsed to a point): a's net, then
// b's beyond the seam, the seam a C0 knot of multiplicity degree.  Both are
// first brought to common degrees and to common knots along the seam (then
// rescaled to [0, kBalancedKnotEnd]); across it b's parameters continue
// a's.  A copy of the other when one is null.  Null, with the last error
// set, when neither is given, they share no boundary, or the seam's point
// counts cannot be made equal.  a and b are not changed.
GEOKERN_API PATCH_NURBS* Concat_Patch_NURBS(PATCH_NURBS* a, PATCH_NURBS* b);
// A new NURBS curve object joining the curves of two NURBS curve objects
// where the end of a meets the start of b (steps per span: the larger of
// the two), or null when they do not join.  a and b are not changed.
GEOKERN_API GEN3D* Souder_NURBS(REP3D* a, REP3D* b);
// A new NURBS patch object joining two NURBS patch objects along a common
// boundary (steps per span: the larger in u and in v), or null when they
// do not join.  a and b are not changed.
GEOKERN_API GEN3D* Souder_Patch_NURBS(REP3D* a, REP3D* b);

GEOKERN_END_C
