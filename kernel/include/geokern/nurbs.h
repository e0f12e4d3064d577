// NURBS curve and patch records.
//
// Plain data: every array is a separate zero-filled Alloc block owned by its
// record, and copies are deep.  The constructors do not validate counts:
// fewer control points than degree + 1, or a negative count, is the caller's
// error.  Check_NURBS / Check_PATCH_NURBS tell whether a record can be
// evaluated.
#pragma once

#include <cstdint>

#include "geokern/export.h"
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

// Re-evaluates in place the points of the NURBS curves and patches of the
// tree from their records; other objects are untouched.
GEOKERN_API int Update_Forme(GEN3D* tree);
// Rebuilds the display geometry of the NURBS objects of the tree when the
// counts may change.
GEOKERN_API void Update_Forme_Topo_Diff(GEN3D* tree);
// New NURBS curve objects interpolating / approximating a curve's points;
// null for other kinds.
GEOKERN_API GEN3D* Interpol_NURBS_REP3D(GEN3D* curve, int degree, int endFlags, int stepsPerSpan);
GEOKERN_API GEN3D* GlobalApproximation_NURBS_REP3D(GEN3D* curve, int degree, int controlPoints, int stepsPerSpan);

// ---- Control points of NURBS-backed objects ------------------------------------

// Address of control point k in the object's NURBS record: of a curve,
// control point k; of a patch, control point (k mod numPtsU, k div numPtsU).
// Null when the object is not a NURBS-backed curve or shape.  k is not
// range-checked.
GEOKERN_API POINT3D* GetCtrlPtREP3D(GEN3D* obj, int k);
// After a control-point tag of a NURBS object in control-point mode changed
// (add nonzero: it was set), brings the coincident control points along.
// Does nothing for objects that are not NURBS-backed and for open curves.
GEOKERN_API void Update_NURBS_Selection(GEN3D* obj, int add);

// ---- Services of curve and mesh editing ------------------------------------------

// Reverses a NURBS-backed curve (its control polygon and knots) and rebuilds
// its polyline.
GEOKERN_API void Inverser_NURBS(GEN3D* curve);
// A new array of the four frontier curves (new objects) of a NURBS patch
// shape: the first two with the u steps, the last two with the v steps.
GEOKERN_API ARRAY Frontieres_Patch_REP3D(REP3D* patch);
// A new object holding the control polygon of a NURBS curve object, or the
// control net of a NURBS patch shape (row index fastest), with its
// control-point selection; null for other objects.
GEOKERN_API GEN3D* Poly_Ctrl(GEN3D* obj);
// Moves the seam of a closed NURBS curve object to the parameter of p and
// rebuilds it; open curves and objects that are not NURBS-backed curves are
// left unchanged.
GEOKERN_API void Changer_Fermeture_NURBS_REP3D(REP3D* curve, const POINT3D* p);

GEOKERN_END_C
