// Rotation of object trees, coordinate exchanges of a shape for a working
// plane, vectors turned in a working plane, and runs of moved and rotated
// copies.
//
// Angles are radians.  Where a rotation is given by its sine and cosine the
// sine comes first, and the sense and axis codes (kAxisX 1, kAxisY 2,
// kAxisZ 3) are those of Rotation_liste.  Not re-entrant: the host's
// single thread only.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Turns the tree about the axis parallel to x, y or z through centre.
// When any curve or shape of the tree (control objects included) has
// selected points, only selected points turn: members without a selection
// do not move at all (not even their local frames or the extra geometry of
// their control records), and a member with one keeps its frame.  Without
// a selection every point turns: NURBS-backed objects through their control
// points (then re-evaluated, status word unchanged), controlled objects
// through their control objects and the extra geometry of their control
// records (extrusion anchor, skin section points, quad-smoothing poles),
// lights and cameras through their control points; each curve's and
// shape's local frame turns with it (axes about the origin, origin about
// centre).  Then the controlled objects are regenerated, the tree
// re-projected and its boxes updated.  centre is read during the call
// only.  Failures of the services called (re-evaluation of NURBS objects)
// are left in the last error.
GEOKERN_API void Rotate_GEN3D(GEN3D* tree, const POINT3D* centre, double sine, double cosine, int axis);
// Turns the points of every curve and shape of the tree and the control
// points of every light and camera by angle about the axis through centre
// along the unit vector axis (AxisRotationPts).  Nothing else changes: no
// selection rule, control trees, frames, boxes or screen records.
GEOKERN_API void AxisRotationGEN3D(GEN3D* tree, double angle, const POINT3D* centre, const POINT3D* axis);
// Plane kPlaneXZ exchanges y and z of every point of the shape, kPlaneYZ
// x and z; any other code changes nothing.
GEOKERN_API void Faire_tourner_forme(REP3D* shape, int plane);
// v turned by angle about the origin around the normal axis of the working
// plane (kPlaneXY: z, kPlaneXZ: y, kPlaneYZ: x), as Rotation_liste turns;
// v itself for any other code.  out may be v.  Returns out.
GEOKERN_API POINT3D* Vect_angle_2D(POINT3D* out, const POINT3D* v, double angle, int plane);
// A new array of count + 1 new objects (the caller owns the array and the
// objects; each is free-standing, its next link null): element 0 a copy of
// obj, element k a copy of element k - 1 moved by delta (Move_GEN3D) and
// then turned about centre by angles.x about x, angles.y about y and
// angles.z about z, in that order (Rotate_GEN3D, so a copy that carries a
// point selection turns only its selected points).  obj is unchanged.  A
// negative count is taken as 0.  Shows the host's counted progress.
GEOKERN_API ARRAY Move_Rotate(GEN3D* obj, int count, POINT3D* delta, POINT3D* angles, POINT3D* centre);

GEOKERN_END_C
