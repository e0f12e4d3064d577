// Building and editing NURBS patch records: the sphere, box, grid and
// tensor-product patches; control slices added and removed at the far end
// of a direction; reversal, degree elevation and degree balancing; exact
// iso-curves and sub-patches; crossings with curves and lines; and surface
// points and derivatives moved by the smallest control change.
//
// Row i of a net follows u, column j follows v (PATCH_NURBS).  Knots and
// parameters closer than kKnotTolerance are equal.  Operations that answer
// a record answer a new one owned by the caller and never change their
// inputs; the in-place ones say so.  A refusal answers null or 0 and leaves
// every record as it was.  Records are trusted to be valid
// (Check_PATCH_NURBS, Check_NURBS) unless a contract says otherwise.
// The joining of two patches is Concat_Patch_NURBS (nurbs.h), the point
// constraints alone Modify_Pts_Patch_NURBS (nurbs_solve.h).
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/nurbs.h"
#include "geokern/types.h"

// One crossing of a patch with a curve or a line: the point, the patch
// parameters and t, the curve parameter or, for a line, the multiple of
// line[1] - line[0] from line[0].
struct PATCH_HIT {
  double x, y, z;
  double u, v;
  double t;
};

// Kinds of a patch constraint: what moves by the displacement.
constexpr int kConstrainPoint = 1;   // the surface point
constexpr int kConstrainDerivU = 2;  // the first derivative in u
constexpr int kConstrainDerivV = 4;  // the first derivative in v
constexpr int kConstrainTwist = 8;   // the mixed derivative d2/dudv
// Added to a u- (v-) derivative kind: take the knot span on the left of u
// (below v), for parameters on a knot where the two sides differ.
constexpr int kConstrainLeftU = 0x10;
constexpr int kConstrainBelowV = 0x20;
// Most constraints one solve takes.
constexpr int kMaxPatchConstraints = 100;

// One constraint of Modify_Constraints_Patch_NURBS.
struct PATCH_CONSTRAINT {
  int kind;  // the first of kConstrainPoint, DerivU, DerivV, Twist present, plus the side bits
  double u, v;
  POINT3D displacement;
};

GEOKERN_BEGIN_C

// ---- Primitives -------------------------------------------------------------------

// The exact rational sphere: 5 rows (u from the pole at centre + radius
// along y to the opposite pole) by 9 columns (v once around y), degree 2
// both ways, u knots 0, 0, 0, 0.5, 0.5, 1, 1, 1 and v knots 0, 0, 0, 0.25,
// 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1.  The middle rows stand on the
// square ring of half-side radius; the weights are products of 1 and
// kQuarterCircleWeight (0.5 where two of them meet).
GEOKERN_API PATCH_NURBS* Sphere_NURBS(const POINT3D* centre, double radius);
// The box spanning corners a and b with sharp edges: 7 rows from the centre
// of the face at a.y up to the centre of the face at b.y, 9 columns around
// y, degree 2, weights 1, u knots 0, 0, 0, 1, 1, 2, 2, 3, 3, 3 and v knots
// 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4 (doubled inner knots: the surface
// passes through the edge rows and columns).
GEOKERN_API PATCH_NURBS* Brique_NURBS(const POINT3D* a, const POINT3D* b);
// The flat biquadratic grid of nu rows and nv columns: point (i, j) at
// origin + i stepU along the plane's first axis and j stepV along its
// second (kPlaneXY: x, y; kPlaneXZ: x, z; kPlaneYZ: z, y), weights 1,
// uniform clamped knots on [0, 1].  Null, with the last error set, for
// nu < 3, nv < 3 or another plane code.
GEOKERN_API PATCH_NURBS* Grille_NURBS(const POINT3D* origin, double stepU, double stepV, int nu, int nv,
                                      int plane);
// The tensor product of curveU (rows: its count, degree and knots in u) and
// curveV (columns, in v) over the net rows[i][j]: weight (i, j) is the
// product of the curves' weights i and j.  The curves and rows stay the
// caller's.
GEOKERN_API PATCH_NURBS* Extrude_Patch_NURBS(const NURBS* curveU, const NURBS* curveV, POINT3D* const* rows);

// ---- Control slices (in place) ------------------------------------------------------
// The changed direction's knot vector keeps the clamped integer form:
// degree + 1 zeros, its inner knots where they stood, and the end value
// count - degree repeated degree + 1 times (normalised inner knots are not
// rescaled).  The row tables are replaced: pointers into them die.

// Appends a column: point (i, numPtsV) and its weight from points[i] and
// weights[i], i < numPtsU.
GEOKERN_API void Ajouter_Ligne_Ctrl_Patch(const POINT3D* points, const double* weights, PATCH_NURBS* patch);
// Appends a row from numPtsV points and weights.
GEOKERN_API void Ajouter_Colonne_Ctrl_Patch(const POINT3D* points, const double* weights, PATCH_NURBS* patch);
// Remove the last column / row.  Refused (nothing changes) when the
// direction would keep fewer than degree + 1 control points.
GEOKERN_API void Retirer_Ligne_Ctrl_Patch(PATCH_NURBS* patch);
GEOKERN_API void Retirer_Colonne_Ctrl_Patch(PATCH_NURBS* patch);

// ---- Reversal and degree (in place) ---------------------------------------------------

// Reverses one direction: knot k becomes L - k (L the last knot), read
// backwards, and the rows (columns) run backwards.  The surface is kept
// (S'(u, v) = S(L - u, v)); twice gives the patch back when the knots start
// at 0.
GEOKERN_API void Renverser_Patch_NURBS_En_U(PATCH_NURBS* patch);
GEOKERN_API void Renverser_Patch_NURBS_En_V(PATCH_NURBS* patch);
// Raises the degree of one direction by one keeping the surface
// (Augmenter_Degre_NURBS on every curve of that direction).  1 when raised;
// 0, the patch unchanged, when a curve refuses (at kMaxNurbsDegree).
GEOKERN_API uint8_t Augmenter_Degre_Patch_En_U(PATCH_NURBS* patch);
GEOKERN_API uint8_t Augmenter_Degre_Patch_En_V(PATCH_NURBS* patch);
// Raise the lower of two degrees to the higher: u of a with u of b (_En_U),
// v with v (_En_V), u of a with v of b (_En_UV), v of a with u of b
// (_En_VU).  1 when the two degrees are equal at the end; 0 at the first
// refused raise (the raises made before it stay).
GEOKERN_API uint8_t Equilibrer_Degre_Patch_En_U(PATCH_NURBS* a, PATCH_NURBS* b);
GEOKERN_API uint8_t Equilibrer_Degre_Patch_En_V(PATCH_NURBS* a, PATCH_NURBS* b);
GEOKERN_API uint8_t Equilibrer_Degre_Patch_En_UV(PATCH_NURBS* a, PATCH_NURBS* b);
GEOKERN_API uint8_t Equilibrer_Degre_Patch_En_VU(PATCH_NURBS* a, PATCH_NURBS* b);

// ---- Iso-curves and sub-patches ------------------------------------------------------------
// Exact: the iso-line is made a row or column of the net by knot insertion.

// The curve u -> S(u, v) over [uStart, uEnd]: over the whole u range its
// knots are the patch's, otherwise those of Cut_Piece_NURBS (from 0).  Null
// unless uStart < uEnd by kKnotTolerance or more, both and v lie within the
// knot ranges (kKnotTolerance) and all are finite.
GEOKERN_API NURBS* Ligne2_Patch(const PATCH_NURBS* patch, double v, double uStart, double uEnd);
// The curve v -> S(u, v) over [vStart, vEnd], the same way.
GEOKERN_API NURBS* Colonne2_Patch(const PATCH_NURBS* patch, double u, double vStart, double vEnd);
// The patch over [uStart, uEnd] x [vStart, vEnd], same degrees, its knots in
// the patch's own units (from uStart to uEnd, vStart to vEnd).  Null unless
// each range is ascending, at least kKnotTolerance long and within the knot
// range, its ends finite.
GEOKERN_API PATCH_NURBS* Cut_Piece_Patch_NURBS(const PATCH_NURBS* patch, double uStart, double uEnd,
                                               double vStart, double vEnd);

// ---- Crossings ------------------------------------------------------------------------
// Candidates come from the grid of Calcul_Whole_Patch_NURBS (5 steps a
// span, each cell two triangles that tile it) and are refined by Newton on
// the exact surface; a failed refinement drops its candidate.  A crossing
// on an edge or corner shared by cells is reported once per cell: hits are
// not merged.  *hits receives a new array (Alloc; the caller Frees it),
// null when there is none; the answer is its length.

// Crossings with the curve (its polyline of 5 steps a span, segment by
// segment).
GEOKERN_API int Intersection_Patch_Curve(const PATCH_NURBS* patch, const NURBS* curve, PATCH_HIT** hits);
// Crossings with the line through line[0] and line[1]; only the low byte of
// bounded counts: nonzero keeps the segment between them (t in [0, 1]
// within kSolverTolerance at the candidate), zero the whole line.
GEOKERN_API int Intersection_Patch_Line(const PATCH_NURBS* patch, const POINT3D line[2], PATCH_HIT** hits,
                                        int bounded);
// The first crossing of the segment (or line, bounded zero) with the
// triangles (c0, c1, c2) and (c1, c3, c2) of a cell with corners c0 = P(r,
// c), c1 = P(r + 1, c), c2 = P(r, c + 1), c3 = P(r + 1, c + 1).
GEOKERN_API uint8_t Intersect_Segment_Quad(const POINT3D segment[2], const POINT3D corners[4], POINT3D* point,
                                           double* t, int bounded);
// The crossing of the segment with the triangle: false when parallel
// (within kEpsilon), outside the triangle, or, bounded, outside the segment
// (kEpsilon) or apart by their boxes.  *t, the multiple of segment[1] -
// segment[0], is written unless they are parallel or their boxes apart.
GEOKERN_API uint8_t Intersect_Segment_Triangle(const POINT3D segment[2], const POINT3D triangle[3], POINT3D* point,
                                               double* t, int bounded);

// ---- Surface constraints (in place) ---------------------------------------------------------

GEOKERN_API void Init_Patch_Constraint(PATCH_CONSTRAINT* c, int kind, double u, double v,
                                       const POINT3D* displacement);
// Moves control points by the minimum-norm change that makes every
// constraint hold: the surface point (or derivative) at (u, v) moves by its
// displacement.  The unknowns are the control points of the union of the
// constraints' blocks (the (du + 1) x (dv + 1) points of each one's span);
// weights and knots stay.  Nothing changes for count outside 1 ..
// kMaxPatchConstraints, a degree above kMaxNurbsDegree, a parameter not
// finite or outside the knot ranges (kSolverTolerance), no span on the
// asked side, a weight sum below kMinWeightSum, or a singular system.  A
// kind without any of the four constraint bits contributes a zero row.
GEOKERN_API void Modify_Constraints_Patch_NURBS(PATCH_NURBS* patch, const PATCH_CONSTRAINT* constraints, int count);
// Three constraints at (params[0], params[1]): the point moves by dPoint, the
// u derivative by dTangentU (left span when flags has kConstrainLeftU), the
// v derivative by dTangentV (lower span with kConstrainBelowV).  The int
// arguments other than flags are not read.
GEOKERN_API void Modify_Pt_Tan_Patch_NURBS(PATCH_NURBS* patch, const double params[2], int ignoredA,
                                           const POINT3D* dPoint, const POINT3D* dTangentU,
                                           const POINT3D* dTangentV, int ignoredB, unsigned flags);

GEOKERN_END_C
