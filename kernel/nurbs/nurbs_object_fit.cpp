// NURBS fitted to the points of objects, and points of objects moved onto
// NURBS: interpolation of a curve object (with derivative data) or a point
// list, lattice interpolation of a grid mesh, projection of selected points
// onto a NURBS curve or patch, and the curve fitted to a polyline that then
// pulls the polyline's inner points onto itself.  A refused fit changes
// nothing and leaves nothing behind.
#include <vector>

#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_fit.h"
#include "geokern/nurbs_solve.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/reorder.h"
#include "nurbs_display.h"
#include "nurbs_internal.h"

namespace {

REP3D* plainCurve(GEN3D* obj) {
  return obj && (obj->status & kKindBits) == kKindCurve ? static_cast<REP3D*>(obj) : nullptr;
}

// The interpolated curve of degree p through points (derivatives, when
// given, one per point), wrapped; null when the fit is refused.
GEN3D* interpolate(const std::vector<POINT3D>& points, int degree, int flags, const POINT3D* derivs, int steps) {
  NURBS* fitted = New_NURBS(degree);
  if (!Interpoler_NURBS(fitted, points.data(), degree, int(points.size()), derivs, flags)) {
    Free_NURBS(fitted);
    return nullptr;
  }
  return geokern::nurbs::wrapCurve(fitted, steps);
}

// Samples per span of the grid that gives a patch projection its start.
constexpr int kProjectionStartSteps = 4;

// The foot of p on a patch: Newton from the nearest sample of grid, else
// from the first knots; false, p unchanged, when neither converges.
bool footOnPatch(const PATCH_NURBS* s, const MAT& grid, POINT3D* p) {
  double best = -1, u = s->knotsU[0], v = s->knotsV[0];
  for (int j = 0; j < grid.rowCount; ++j)
    for (int l = 0; l < grid.rowLength; ++l) {
      const POINT5D& e = grid.rows[j][l];
      const double dx = e.x - p->x, dy = e.y - p->y, dz = e.z - p->z;
      const double d = dx * dx + dy * dy + dz * dz;
      if (best < 0 || d < best) {
        best = d;
        u = e.u;
        v = e.v;
      }
    }
  POINT3D foot{};
  if (!ProjPtOnPatchNURBSFromParam(s, p, &u, &v, &foot) && !ProjPtOnPatchNURBS(s, p, &foot)) return false;
  *p = foot;
  return true;
}

// The nearest foot of p on a curve; false, p unchanged, when none.
bool footOnCurve(const NURBS* c, POINT3D* p) {
  double t = 0;
  POINT3D foot{};
  if (!ProjPtOnCurveNURBS_2(&foot, c, p, &t)) return false;
  *p = foot;
  return true;
}

}  // namespace

GEN3D* Interpol_NURBS_REP3D_Tan(GEN3D* obj, int degree, int flags, const POINT3D* derivs, int steps) {
  REP3D* curve = plainCurve(obj);
  if (!curve || degree < 1) return nullptr;
  std::vector<POINT3D> points;
  if (curve->numPts > degree) {
    points.assign(curve->points, curve->points + curve->numPts);
  } else {
    // Derivative data belongs to the curve's own points, not to a
    // resampling of them.
    if (derivs) return nullptr;
    GEN3D* spread = Fixer_nb_points_courbe(curve, degree + 1, 0);
    if (!spread) return nullptr;
    const auto* r = static_cast<REP3D*>(spread);
    points.assign(r->points, r->points + r->numPts);
    Free_GEN3D(spread);
  }
  std::vector<POINT3D> tangents;
  if (derivs) tangents.assign(derivs, derivs + points.size());
  if (!(curve->status & kStatusOpen)) {
    points.push_back(points.front());
    if (derivs) tangents.push_back(tangents.front());
  }
  return interpolate(points, degree, flags, derivs ? tangents.data() : nullptr, steps);
}

GEN3D* Interpol_NURBS_REP3D(GEN3D* obj, int degree, int flags, int steps) {
  return Interpol_NURBS_REP3D_Tan(obj, degree, flags, nullptr, steps);
}

GEN3D* Interpol_NURBS_Liste(const POINT3D* points, int count, int degree, int flags, int open, int steps) {
  if (!points || count < 1) return nullptr;
  std::vector<POINT3D> list(points, points + count);
  if (!open) list.push_back(list.front());
  return interpolate(list, degree, flags, nullptr, steps);
}

GEN3D* Interpol_Lattice_Patch_REP3D(GEN3D* obj, int udegree, int vdegree) {
  if (!obj || (obj->status & kKindBits) != kKindShape) return nullptr;
  auto* grid = static_cast<REP3D*>(obj);
  const int rowLength = grid->gridRow;
  // The grid must be whole: row length times rows, every point placed.
  if (rowLength < 1 || grid->numPts % rowLength != 0) return nullptr;
  const int rows = grid->numPts / rowLength;
  POINT3D** table = REP3D_to_POINT3D(rowLength, rows, obj);
  if (!table) return nullptr;
  PATCH_NURBS* patch = Interpolate_Lattice(table, rowLength, rows, udegree, vdegree, nullptr);
  Free(table[0]);
  Free(table);
  return geokern::nurbs::wrapPatch(patch, geokern::nurbs::kDefaultSteps, geokern::nurbs::kDefaultSteps);
}

void OrthoProjREP3DOnNURBSCurve(GEN3D* src, GEN3D* target) {
  if (!src || !(src->status & (kKindCurve | kKindShape)) || (!geokern::nurbs::curveRecord(target) && !geokern::nurbs::patchRecord(target))) return;
  auto* r = static_cast<REP3D*>(src);
  const NURBS* c = geokern::nurbs::curveRecord(target);
  const PATCH_NURBS* s = geokern::nurbs::patchRecord(target);
  MAT grid;
  Init_MAT(&grid);
  if (s) grid = Calcul_Whole_Patch_NURBS(s, kProjectionStartSteps, kProjectionStartSteps);
  bool moved = false;
  for (int i = 0; i < r->numPts; ++i)
    if (occurIsPtOccur(src, i)) moved = (c ? footOnCurve(c, &r->points[i]) : footOnPatch(s, grid, &r->points[i])) || moved;
  Free_Matrice_MAT(&grid);
  if (moved) Update_Box_GEN3D(src);
}

GEN3D* ProjOnNURBSCurve(GEN3D* obj, int degree, int mode) {
  REP3D* curve = plainCurve(obj);
  if (!curve || curve->numPts < 2) return nullptr;
  const int n = curve->numPts;
  const bool selection = HasSelectedOccur(&curve->ptOccur);
  // The fitted points: with a selection the two ends and the selected inner
  // points, else every point (a closed curve's first again at the end).
  std::vector<POINT3D> points;
  std::vector<int> inner;
  points.push_back(curve->points[0]);
  for (int i = 1; i < n - 1; ++i) {
    if (selection && !occurIsPtOccur(obj, i)) continue;
    points.push_back(curve->points[i]);
    inner.push_back(i);
  }
  points.push_back(curve->points[n - 1]);
  if (!selection && !(curve->status & kStatusOpen)) points.push_back(curve->points[0]);
  const int count = int(points.size());
  NURBS* fitted = nullptr;
  if (mode == 1) {
    fitted = New_NURBS(degree);
    if (!Interpoler_NURBS(fitted, points.data(), degree, count, nullptr, kInterpolClosedTangent)) {
      Free_NURBS(fitted);
      fitted = nullptr;
    }
  } else {
    fitted = GlobalApproximation(points.data(), count, degree, 2 * count / 3);
  }
  if (!fitted) return nullptr;
  GEN3D* out = geokern::nurbs::wrapCurve(fitted, geokern::nurbs::kDefaultSteps);
  if (!out) return nullptr;
  // The ends stay where they are; the inner points fitted move onto the
  // curve, and a selection takes in both ends.
  for (int i : inner) footOnCurve(fitted, &curve->points[i]);
  if (selection) {
    Ajoute_point_occur(obj, &curve->points[0]);
    Ajoute_point_occur(obj, &curve->points[n - 1]);
  }
  Update_Box_GEN3D(obj);
  return out;
}
