// Orientation of point lists and object trees: turning so that one direction
// becomes another, frame changes, and laying a face of one object onto a
// face of another.
#pragma once

#include "geokern/object.h"

GEOKERN_BEGIN_C

// Turns n points in place about `centre` so that direction `from` becomes
// `to`: about from x to, or, for opposite directions, about a perpendicular
// axis by a half turn.  Returns 0 (nothing turned) when the directions
// agree or either is a zero vector, 1 otherwise.
GEOKERN_API int Orienter_liste(POINT3D* points, int n, const POINT3D* centre, const POINT3D* from,
                               const POINT3D* to);

// Turns a planar list of n points in place about the centre of its box so
// that its normal (Normale_liste) becomes +Z.  Returns 0 when nothing was
// turned (the normal already points to +Z, or the points lie on one line).
GEOKERN_API int Placer_liste_planXY(POINT3D* points, int n);

// Orienter_liste for directions that may be opposed: when from . to is
// below -kEpsilon the points first take a half turn about the vertical
// through centre (and from about the world origin); exactly opposite
// directions left after that turn about `axis` by the angle from the given
// from to the given to.  Returns 0 when nothing was turned.
GEOKERN_API int Orienter_liste_vector(POINT3D* points, int n, const POINT3D* centre, const POINT3D* from,
                                      const POINT3D* to, const POINT3D* axis);
// Turns about the vertical through centre by the azimuth (about +y, from
// +z) of to less that of from, when at least kEpsilon, then
// Orienter_liste_vector with the turned from and the axis +z.
GEOKERN_API int Orienter_liste_sph(POINT3D* points, int n, const POINT3D* centre, const POINT3D* from,
                                   const POINT3D* to);
// p' = O + R (p - O), R taking the world axes to unit(X), unit(Y) and their
// cross product (Y is not made perpendicular to X).
GEOKERN_API void OrientAbs2TriedrePOINT3D(POINT3D* points, int n, const POINT3D* O, const POINT3D* X,
                                          const POINT3D* Y);
// p' = O + R2 R1^T (p - O): from frame (O, X1, Y1) to frame (O, X2, Y2).
GEOKERN_API void Orienter_liste_triedres(POINT3D* points, int n, const POINT3D* O, const POINT3D* X1,
                                         const POINT3D* Y1, const POINT3D* X2, const POINT3D* Y2);

// ---- Object trees -------------------------------------------------------------------
// The tree forms move everything that moves with an object (ApplyMatrix2GEN3D
// for the frame changes): points, NURBS control points, control objects and
// the geometry of control records, local frames (origins as points, axes as
// directions), light and camera control points; then NURBS objects are
// re-evaluated (Update_Forme) and boxes updated.

// The tree form of OrientAbs2TriedrePOINT3D, and its inverse
// p' = O + R^T (p - O).
GEOKERN_API void OrientAbs2TriedreGEN3D(GEN3D* obj, const POINT3D* O, const POINT3D* X, const POINT3D* Y);
GEOKERN_API void OrientTriedre2AbsGEN3D(GEN3D* obj, const POINT3D* O, const POINT3D* X, const POINT3D* Y);
// The tree form of Orienter_liste_triedres; nothing is done unless
// |X1 . Y1| and |X2 . Y2| are below kEpsilon.
GEOKERN_API void Orient_GEN3D_Trihedron(GEN3D* obj, const POINT3D* O, const POINT3D* X1, const POINT3D* Y1,
                                        const POINT3D* X2, const POINT3D* Y2);
// Turns the whole tree about centre so that from becomes to (lights' and
// cameras' control points by turns about the coordinate axes when neither
// direction has all three components of kEpsilon or more).  Nothing at all
// when from equals to or either is a zero vector.
GEOKERN_API void Orient_GEN3D(GEN3D* obj, const POINT3D* centre, const POINT3D* from, const POINT3D* to);
// Turns only the selected points of the tree's curves and shapes
// (Orienter_liste on each), then re-evaluates and updates boxes.
GEOKERN_API void Orient_Occur(GEN3D* obj, const POINT3D* centre, const POINT3D* from, const POINT3D* to);
// The placement that lays face A of objA onto face B of objB.  A face is a
// pointer to a facet's count word in the object's facet list, or into the
// table of BOXtoFACES for a face of the object's box.  move = centre B -
// centre A, origin = centre B, from = -(unit normal of A), to = unit normal
// of B.  False, nothing written, when a normal is null or degenerate.
GEOKERN_API bool Compute_Layon(GEN3D* objA, const int* faceA, GEN3D* objB, const int* faceB, POINT3D* move,
                               POINT3D* origin, POINT3D* from, POINT3D* to);
// forward: translate by move, then turn about centre from from to to;
// otherwise the undoing: turn from to to from, then translate by -move.
// Only the selected points move when the tree has some.
GEOKERN_API void Layon_GEN3D(GEN3D* obj, POINT3D* move, const POINT3D* centre, const POINT3D* from,
                             const POINT3D* to, int forward);

GEOKERN_END_C
