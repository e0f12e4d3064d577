// NURBS objects in one call: conics, rectangles and polygons as curve
// objects, the sphere, the box and the flat grid as patch objects, and the
// points of curves and grid meshes read as control points (directly, or as
// the control polygon of a piecewise cubic Bezier curve).  Each builds a
// record with its constructor and wraps it; the object owns the record.
#include <utility>
#include <vector>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_tools.h"
#include "geokern/reorder.h"
#include "geokern/vecmath.h"
#include "nurbs_display.h"
#include "nurbs_internal.h"

namespace {

// The conics and polygons of the creation tools are quadratic.
constexpr int kPolygonDegree = 2;
constexpr int kBezierDegree = 3;

// A grid mesh's points as an L x R weighted net, point m at [m mod L]
// [m div L].  Null unless the points fill the grid exactly and each
// direction has more points than its degree.
PATCH_NURBS* netFromGrid(const REP3D* grid, int udegree, int vdegree) {
  int rowLength = grid->gridRow;
  if (rowLength < 1 || grid->numPts % rowLength != 0) return nullptr;
  int rows = grid->numPts / rowLength;
  // A Gordon shape keeps its grid the other way round.
  if (grid->status & kCtrlGordon) std::swap(rowLength, rows);
  if (rowLength <= udegree || rows <= vdegree) return nullptr;
  std::vector<POINT4D> block(static_cast<size_t>(rowLength * rows));
  std::vector<POINT4D*> table(static_cast<size_t>(rowLength));
  for (int i = 0; i < rowLength; ++i) table[size_t(i)] = &block[size_t(i) * size_t(rows)];
  for (int m = 0; m < grid->numPts; ++m)
    POINT3D_To_POINT4D(&grid->points[m], &table[size_t(m % rowLength)][m / rowLength]);
  return Creer_Patch_NURBS(udegree, vdegree, table.data(), rowLength, rows);
}

GEN3D* ctrlPolyToObject(GEN3D* obj, int udegree, int vdegree) {
  if (obj->status & kKindGroup) {
    ARRAY results = nullptr;
    for (GEN3D* m = static_cast<GROUP3D*>(obj)->child; m; m = m->next)
      if (GEN3D* one = ctrlPolyToObject(m, udegree, vdegree)) results = arrayAddEntry(results, one);
    return geokern::nurbs::gatherResults(results);
  }
  const auto* r = static_cast<const REP3D*>(obj);
  if (obj->status & kKindCurve) {
    if (r->numPts <= udegree) return nullptr;
    return geokern::nurbs::wrapCurve(Creer_NURBS(udegree, r->points, r->numPts), geokern::nurbs::kDefaultSteps);
  }
  if (obj->status & kKindShape) return geokern::nurbs::wrapPatch(netFromGrid(r, udegree, vdegree), geokern::nurbs::kDefaultSteps, geokern::nurbs::kDefaultSteps);
  return nullptr;
}

}  // namespace

GEN3D* Cercle_NURBS_REP3D(const POINT3D* centre, const POINT3D* pointOnCircle, int steps, int plane) {
  if (!centre || !pointOnCircle) return nullptr;
  return geokern::nurbs::wrapCurve(Cercle_NURBS(centre, pointOnCircle, plane), steps);
}

GEN3D* Ellipse_NURBS_REP3D(const POINT3D* centre, double a, double b, int steps, int plane) {
  if (!centre) return nullptr;
  return geokern::nurbs::wrapCurve(Ellipse_NURBS(centre, a, b, plane), steps);
}

GEN3D* Arc_NURBS_REP3D(const POINT3D* centre, const POINT3D* start, const POINT3D* end, double angle, int steps,
                       int plane) {
  if (!centre || !start || !end) return nullptr;
  return geokern::nurbs::wrapCurve(Arc_NURBS(centre, 0.0, start, end, angle, plane), steps);
}

GEN3D* Rectangle_NURBS_REP3D(const POINT3D* corner, const POINT3D* oppositeCorner, int steps, int plane) {
  if (!corner || !oppositeCorner) return nullptr;
  return geokern::nurbs::wrapCurve(Rectangle_NURBS(corner, oppositeCorner, plane), steps);
}

GEN3D* Polygon_NURBS_REP3D(const POINT3D* points, int count, char closed, int steps) {
  if (!points) return nullptr;
  return geokern::nurbs::wrapCurve(Polygon_2_NURBS(points, count, kPolygonDegree, closed), steps);
}

GEN3D* Sphere_NURBS_REP3D(const POINT3D* centre, double radius, int steps) {
  if (!centre) return nullptr;
  GEN3D* obj = geokern::nurbs::wrapPatch(Sphere_NURBS(centre, radius), steps, steps);
  // The record runs its rows from pole to pole the way that turns the
  // display's quads inwards; the object shows them facing out.
  if (obj) Invert_Faces_GEN3D(obj);
  return obj;
}

GEN3D* Cube_NURBS_REP3D(const POINT3D* corner, const POINT3D* oppositeCorner) {
  if (!corner || !oppositeCorner) return nullptr;
  return geokern::nurbs::wrapPatch(Brique_NURBS(corner, oppositeCorner), geokern::nurbs::kDefaultSteps, geokern::nurbs::kDefaultSteps);
}

GEN3D* Grille_NURBS_REP3D(const POINT3D* origin, double du, double dv, int nu, int nv, int plane) {
  if (!origin) return nullptr;
  return geokern::nurbs::wrapPatch(Grille_NURBS(origin, du, dv, nu, nv, plane), geokern::nurbs::kDefaultSteps, geokern::nurbs::kDefaultSteps);
}

GEN3D* CtrlPolyToPatchGEN3D(GEN3D* tree, int udegree, int vdegree) {
  if (!tree || !geokern::nurbs::degreeValid(udegree) || !geokern::nurbs::degreeValid(vdegree)) return nullptr;
  return ctrlPolyToObject(tree, udegree, vdegree);
}

GEN3D* Bezier2NURBS(GEN3D* obj) {
  if (!obj || (obj->status & kKindBits) != kKindCurve) return nullptr;
  const auto* r = static_cast<const REP3D*>(obj);
  std::vector<POINT3D> points(r->points, r->points + r->numPts);
  if (!(obj->status & kStatusOpen) && !points.empty()) points.push_back(points.front());
  const int m = int(points.size());
  if (m <= kBezierDegree) return nullptr;
  NURBS* c = Creer_NURBS(kBezierDegree, points.data(), m);
  // Every three control points after the first close one cubic Bezier
  // segment: inner knot i (from degree + 1 on) is 1 + (i - degree - 1) div 3.
  // The end stays clamped whatever m is, so the curve reaches its last
  // point even when the last segment is short of points.
  for (int i = kBezierDegree + 1; i < m; ++i) c->knots[i] = 1.0 + double((i - kBezierDegree - 1) / kBezierDegree);
  const double end = m > kBezierDegree + 1 ? c->knots[m - 1] + 1.0 : 1.0;
  for (int i = m; i < c->numKnots; ++i) c->knots[i] = end;
  return geokern::nurbs::wrapCurve(c, geokern::nurbs::kDefaultSteps);
}
