// Copies along paths and over meshes.  Along a path each copy is made from
// the previous one and carried from the previous path point to the next, so
// a progressive scale is applied incrementally (placement_internal.h).
#include <cmath>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/control.h"
#include "geokern/geom3d.h"
#include "geokern/group.h"
#include "geokern/measures.h"
#include "geokern/move.h"
#include "geokern/normals.h"
#include "geokern/nurbs.h"
#include "geokern/orient.h"
#include "geokern/query.h"
#include "geokern/repeat.h"
#include "geokern/scale.h"
#include "geokern/vecmath.h"
#include "geokern/window.h"
#include "layer_model.h"
#include "mesh_internal.h"
#include "placement_internal.h"

namespace {

// Builds copies of a shape at the points of a curve or at the facet centres of a mesh, and
// projects or orients objects in place. Repeat_On_GEN3D descends through group targets and hands
// private copies of shape and target to the curve or mesh routine. Both collect detached copies in
// an array that groupOrSingle turns into the result and frees, unless the column option regroups
// the curve's copies by leaf.
GEN3D* groupOrSingle(ARRAY objects) {
  GEN3D* g = objects ? Group_GEN3D(objects, false) : nullptr;
  Free(objects);
  return g;
}

// Requires k of at least 1 and valid indices, which the caller checks. A corner listed twice
// weighs twice. Corners (0,0,0), (2,0,0), (2,2,0), (0,2,0) give (1,1,0).
POINT3D facetMean(const REP3D* mesh, const int* corners, int k) {
  double x = 0, y = 0, z = 0;
  for (int c = 0; c < k; ++c) {
    const POINT3D& p = mesh->points[corners[c]];
    x += p.x;
    y += p.y;
    z += p.z;
  }
  return POINT3D{float(x / k), float(y / k), float(z / k)};
}

}  // namespace

GEN3D* Repeat_On_Curve_REP3D(GEN3D* shape, REP3D* path, const POINT3D* origin, double scale, int flags,
                             PLACEMENT_REPORT* out) {
  if (!shape || !geokern::isRep(path) || path->numPts < 1 || !path->points) return nullptr;
  geokern::ProgressiveScale progressive(path, scale, true);
  // Starting from the first path point makes the first move zero. Otherwise path x values 0, 10,
  // 25 with an origin at x = 4 give moves of -4, 10 and 15.
  POINT3D reference = (flags & kPlaceFirstStays) || !origin ? path->points[0] : *origin;
  ARRAY copies = nullptr;
  GEN3D* previous = shape;
  for (int i = 0; i < path->numPts; ++i) {
    GEN3D* copy = geokern::detachedCopy(previous);
    POINT3D delta;
    Sub3D(&delta, &path->points[i], &reference);
    Move_GEN3D(copy, &delta);
    progressive.apply(copy, i);
    copies = arrayAddEntry(copies, copy);
    // The reference must advance together with previous, because the next copy starts from one
    // already carried to this point.
    reference = path->points[i];
    previous = copy;
  }
  // The report reads the last copy, so it must be filled before the column branch releases the
  // copies.
  if (out) {
    out->lastScale = std::fabs(progressive.current()) < kEpsilon ? 1.0f : progressive.current();
    Normale_GEN3D(&out->lastNormal, previous);
  }
  if ((flags & kPlaceColumns) && geokern::isGroup(shape)) {
    GEN3D* columns = LineArrayToColumnGroup(copies, arraySize(copies));
    Free_Array_GEN3D(copies);
    Free(copies);
    return columns;
  }
  return groupOrSingle(copies);
}

GEN3D* Repeat_On_Mesh_REP3D(GEN3D* shape, REP3D* mesh, const POINT3D* origin, double scale, int) {
  if (!shape || !geokern::isRep(mesh) || !mesh->points) return nullptr;
  // A null origin means zero3D here, while the curve routine falls back to its first path point.
  const POINT3D base = origin ? *origin : zero3D;
  const POINT3D factors{float(scale), float(scale), float(scale)};
  ARRAY copies = nullptr;
  geokern::forEachFacetOf(mesh, [&](int, int, const int* corners, int k) {
    // One bad index skips the whole facet; if no facet qualifies, the result is null.
    if (k < 1) return;
    for (int c = 0; c < k; ++c)
      if (!geokern::isPointIndex(mesh, corners[c])) return;
    const POINT3D centre = facetMean(mesh, corners, k);
    GEN3D* copy = geokern::detachedCopy(shape);
    POINT3D delta;
    Sub3D(&delta, &centre, &base);
    Move_GEN3D(copy, &delta);
    // Scaling follows the move, so the point brought from base to the centre stays there. The
    // final 1 restricts scaling to selected points if the copy has any; otherwise all of it is
    // scaled. Each copy starts from shape, so factors do not accumulate.
    Expand_GEN3D(copy, &centre, &factors, 1);
    copies = arrayAddEntry(copies, copy);
  });
  return groupOrSingle(copies);
}

GEN3D* Repeat_On_GEN3D(GEN3D* shape, GEN3D* target, const POINT3D* origin, double scale, int flags) {
  if (!shape || !target) return nullptr;
  if (geokern::isGroup(target))
    return geokern::groupOfChildResults(target, [&](GEN3D* c) { return Repeat_On_GEN3D(shape, c, origin, scale, flags); });
  if (!geokern::isRep(target)) return nullptr;
  GEN3D* placed = geokern::detachedCopy(shape);
  if (flags & kPlaceDropCtrl) FreeCtrlGEN3D(placed);
  GEN3D* on = geokern::detachedCopy(target);
  // Only the private copy loses its control object; the caller's target keeps its own.
  FreeCtrlGEN3D(on);
  GEN3D* result = geokern::isCurve(on) ? Repeat_On_Curve_REP3D(placed, geokern::asRep(on), origin, scale, flags, nullptr)
                              : Repeat_On_Mesh_REP3D(placed, geokern::asRep(on), origin, scale, flags);
  Free_GEN3D(placed);
  Free_GEN3D(on);
  return result;
}

// Transposes copies into columns: three copies of a two-leaf group give two columns of three
// leaves. The first copy sets the number of columns, and a copy lacking a leaf is skipped in that
// column.
GEN3D* LineArrayToColumnGroup(ARRAY copies, int count) {
  if (count < 1 || arraySize(copies) < count) return nullptr;
  const int leaves = dataGetNumShapes(static_cast<GEN3D*>(copies[0]));
  ARRAY columns = nullptr;
  for (int k = 0; k < leaves; ++k) {
    ARRAY column = nullptr;
    for (int i = 0; i < count; ++i)
      if (GEN3D* leaf = ShapeAtIndex(static_cast<GEN3D*>(copies[i]), k)) column = arrayAddEntry(column, leaf);
    if (!column) continue;
    GEN3D* g = Group_GEN3D(column, true);
    Free(column);
    if (g) g->next = nullptr;
    columns = arrayAddEntry(columns, g);
  }
  return groupOrSingle(columns);
}

void ParallelProjGEN3DOnPlane(GEN3D* obj, const POINT3D* planePoint, const POINT3D* planeNormal, const POINT3D*,
                              const POINT3D* direction) {
  if (!obj || !planePoint || !planeNormal || !direction) return;
  if (geokern::isGroup(obj)) {
    for (GEN3D* c = geokern::asGroup(obj)->child; c; c = c->next)
      ParallelProjGEN3DOnPlane(c, planePoint, planeNormal, nullptr, direction);
    Update_Box_GEN3D(obj);
    return;
  }
  geokern::forEachAddressablePoint(obj, false, [&](POINT3D* p) {
    POINT3D x;
    // A point for which no intersection is found keeps its place.
    if (p && Intersect_droite_plan(direction, planeNormal, p, planePoint, &x)) *p = x;
  });
  Update_Forme(obj);
  UpdateGEN3DByCtrl(obj, 0);
  Update_Box_GEN3D(obj);
}

void Orienter_forme_PlanW(GEN3D* obj) {
  if (!gWindow || !obj) return;
  Orient_GEN3D(obj, &gWindow->workPlaneCentre, &gWindow->workPlaneFirst, &gWindow->workPlaneSecond);
}

void DesOrienter_forme_PlanW(GEN3D* obj) {
  if (!gWindow || !obj) return;
  // Passes the same centre as Orienter_forme_PlanW with the other two points swapped, so the two
  // calls must stay matched.
  Orient_GEN3D(obj, &gWindow->workPlaneCentre, &gWindow->workPlaneSecond, &gWindow->workPlaneFirst);
}
