// Copies of a shape turned to follow a path (the sections of sweeps), or
// stood on the facets of a mesh, turned to the facet normals and optionally
// sized by the facet areas; and the copies on facets skinned to their
// facets and welded into one object.  Translation, the progressive scale and
// the column grouping are those of repeat.h.
#pragma once

#include "geokern/export.h"
#include "geokern/geom3d.h"
#include "geokern/object.h"
#include "geokern/repeat.h"

// Orientation flags.
constexpr int kOrientNoScale = 0x2;         // curve shapes: no progressive scale (implies kOrientOsculating)
constexpr int kOrientOsculating = 0x4;      // curve shapes: frames from the path's osculating planes
constexpr int kOrientProject = 0x10;        // each copy the previous one projected onto the next section plane
constexpr int kOrientFirstUnturned = 0x20;  // the first copy is only translated
constexpr int kOrientUpFromType = 0x40;     // the up vector is the type's axis, curve shapes too (not type 5)

// Axis types: the shape's x, y or z axis (kAxisX, kAxisY, kAxisZ of
// geom3d.h) is its up axis; or the frames follow the osculating planes.
// Other values: no axis.
constexpr int kAxisOsculating = 5;

// Facet size modes: the copies take the facet's area relative to the
// shape's own area, to the smallest facet, to the largest facet, or to one
// given facet.  0: no sizing.
constexpr int kSizeShapeArea = 1;
constexpr int kSizeSmallestFacet = 2;
constexpr int kSizeLargestFacet = 3;
constexpr int kSizeGivenFacet = 4;

GEOKERN_BEGIN_C

// One copy of shape per path point, turned so that the shape's up vector
// (its normal for a curve shape, else the axis of the type) follows the
// path's tangent, in frames made with the path's plane normal or its
// osculating planes as the flags and type choose; the shape is assumed to be
// in the frame of path point index (-1: 0, or with type 5 the path point the
// shape touches).  A curve shape whose normal opposes the tangent there is
// reversed at index 0; at other indices the path is taken reversed.
// Consecutive copies of closed curves are restarted at the point that best
// lines them up.  Copies are progressively scaled to scale at the path's end
// (not curve shapes with kOrientNoScale).  A new group of the copies, or
// with kPlaceColumns in flags2 LineArrayToColumnGroup of them.  out, when
// given, receives the last scale, the last copy's normal and the up vector.
// Null, with the last error set, for a path of fewer than two points or an
// index outside -1 .. n - 1.  shape and path are not changed.
GEOKERN_API GEN3D* Orient_On_Curve_REP3D(GEN3D* shape, REP3D* path, const POINT3D* origin, int flags, int type,
                                         int index, double scale, int flags2, PLACEMENT_REPORT* out);
// Copies of shape on target: a group target gives a new group of the results
// for its children (null when none gives one); a curve target
// Orient_On_Curve_REP3D; a mesh target one copy per facet (Repeat_On_GEN3D),
// turned about the facet's centre so that the type's direction (direction
// for type 5) becomes the facet's normal (a facet without a normal leaves
// its copy unturned), then with a size mode divided in area by
// reference / facet area (the reference being the shape's area, the
// smallest, the largest or the given facet's area; a facet or reference
// below kEpsilon leaves the copy unscaled).  facet points to the count word of
// one of the target's facets (size mode 4).  Null, with the last error set,
// for a size mode above 4 or a size-mode-4 facet that is not one of the
// target's.  shape and target are not changed.
GEOKERN_API GEN3D* Orient_On_GEN3D(GEN3D* shape, GEN3D* target, const POINT3D* origin, int flags, int index,
                                   int type, double scale, int sizeMode, const int* facet, const POINT3D* direction,
                                   int flags2);
// The copies of Orient_On_GEN3D on a mesh target, each that is a single
// curve skinned to its facet (Ortho_Geode_REP3D), the skins welded
// (Weld_REP3D): the first welded object, any others released.  Null for a
// target that is not a mesh and when no skin was made.
GEOKERN_API GEN3D* OrientAndWeldOnGEN3D(GEN3D* shape, GEN3D* target, const POINT3D* origin, int flags, int index,
                                        int type, double scale, int sizeMode, const int* facet,
                                        const POINT3D* direction, int flags2);

GEOKERN_END_C
