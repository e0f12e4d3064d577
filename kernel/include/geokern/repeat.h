// Copies of a shape laid at every point of a path or at the centre of every
// facet of a mesh, optionally growing or shrinking along the path; the
// regrouping of such copies by columns, the parallel projection of an
// object onto a plane, and the turn into and out of the working plane.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

// Placement flags.
constexpr int kPlaceFirstStays = 0x10000;  // the first copy stays where the shape is
constexpr int kPlaceColumns = 0x20000;     // a group shape's copies regrouped by columns
constexpr int kPlaceDropCtrl = 0x40000;    // the shape's copy loses its control data first

// What a placement along a path tells the sweep about its last copy.
struct PLACEMENT_REPORT {
  float lastScale;         // 1.0 when below kEpsilon in magnitude
  int32_t sweepFields[6];  // the sweep's own, left alone here
  POINT3D lastNormal;      // Normale_GEN3D of the last copy
  POINT3D up;              // written by the oriented placement
};

GEOKERN_BEGIN_C

// Copies of shape on target: a group target gives a new group of the
// results for its children (null when none gives one), a curve target
// Repeat_On_Curve_REP3D, a shape target Repeat_On_Mesh_REP3D, any other
// target null.  Works on copies (the target's without its control data, the
// shape's too with kPlaceDropCtrl); shape and target are not changed.
GEOKERN_API GEN3D* Repeat_On_GEN3D(GEN3D* shape, GEN3D* target, const POINT3D* origin, double scale, int flags);
// One copy per path point, in path order, each carried from the previous
// reference point (origin, or the path's first point with kPlaceFirstStays)
// to its path point and each made from the previous copy.  With scale other
// than 1 the copies grow progressively to scale at the path's end (a path
// shorter than kEpsilon keeps factor 1).  The copies are grouped as they are
// (one copy stands alone), or by columns with kPlaceColumns for a group
// shape.  out, when given, receives the last copy's scale and normal.  Null
// for a path without points.
GEOKERN_API GEN3D* Repeat_On_Curve_REP3D(GEN3D* shape, REP3D* path, const POINT3D* origin, double scale, int flags,
                                         PLACEMENT_REPORT* out);
// One copy per facet, in facet order, carried by (mean of the facet's
// vertices) - origin and scaled about that mean by scale (only its selected
// points when it has some).  Null for a mesh without facets.
GEOKERN_API GEN3D* Repeat_On_Mesh_REP3D(GEN3D* shape, REP3D* mesh, const POINT3D* origin, double scale, int flags);
// A new group of one group per leaf of the first copy, the k-th holding
// copies of the k-th curve or shape of each of the count copies.  The
// copies are not freed.  Null when there is nothing to regroup.
GEOKERN_API GEN3D* LineArrayToColumnGroup(ARRAY copies, int count);
// Moves the addressable points of every object of the tree along direction
// onto the plane through planePoint with normal planeNormal (a point whose
// line runs parallel to the plane stays), then regenerates the objects.
// spare is not read.
GEOKERN_API void ParallelProjGEN3DOnPlane(GEN3D* obj, const POINT3D* planePoint, const POINT3D* planeNormal,
                                          const POINT3D* spare, const POINT3D* direction);
// Turns the tree from the window's working-plane first direction to its
// second (Desorienter: back) about the plane's centre; nothing without a
// window or with a zero frame.
GEOKERN_API void Orienter_forme_PlanW(GEN3D* obj);
GEOKERN_API void DesOrienter_forme_PlanW(GEN3D* obj);

GEOKERN_END_C
