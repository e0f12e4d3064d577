// Polylines from NURBS geometry by rules other than even parameter steps:
// equal arc length along a curve, spacing along a path by a law curve, and
// a curve traced on a patch through points of its parameter plane.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_fit.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_solve.h"
#include "geokern/nurbs_tools.h"
#include "geokern/vecmath.h"
#include "nurbs_display.h"

namespace {

// Length tolerance of the law-spaced paths.
constexpr double kPathLengthTolerance = 0.01;
// A plane point beyond a knot end by more than this folds over a seam.
constexpr double kFoldTolerance = 0.0001;
constexpr int kTraceDegree = 2;
// Steps per span of the arc-length polylines: from the first, doubled up to
// the last.
constexpr int kFirstArcSteps = 8;
constexpr int kMaxArcSteps = 1024;
constexpr int kTraceSteps = 5;

POINT3D curvePointAt(const NURBS* c, double t) {
  const int span = std::clamp(Indice_Segment(c->knots, t, c->degree, c->numPts), c->degree, c->numPts - 1);
  POINT3D p{};
  Calcul_Point_Segment_NURBS(&p, c, span, t);
  return p;
}

// A dense polyline of a curve with the arc length reached at each sample:
// steps per span doubled until two successive lengths agree within
// tolerance.  One sampling serves every target, so the lengths of the
// pieces add up to the whole exactly and the last piece is as long as the
// others (measuring each piece afresh leaves the rounding of all of them in
// the last one).
struct ArcTable {
  TAB samples;
  std::vector<double> reached;
  ArcTable(NURBS* c, double tolerance) {
    Init_TAB(&samples);
    double previous = -1;
    for (int steps = kFirstArcSteps; steps <= kMaxArcSteps; steps *= 2) {
      if (!Calcul2_NURBS_Par_Segments(c, steps, &samples) || samples.length < 2) break;
      measure();
      if (previous >= 0 && std::fabs(total() - previous) < tolerance) break;
      previous = total();
    }
  }
  ~ArcTable() { Free_Tab_TAB(&samples); }
  ArcTable(const ArcTable&) = delete;
  ArcTable& operator=(const ArcTable&) = delete;

  void measure() {
    reached.assign(1, 0.0);
    for (int k = 1; k < samples.length; ++k) {
      const POINT4D& a = samples.points[k - 1];
      const POINT4D& b = samples.points[k];
      const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
      reached.push_back(reached.back() + std::sqrt(dx * dx + dy * dy + dz * dz));
    }
  }
  double total() const { return reached.empty() ? 0.0 : reached.back(); }
  // The parameter where the arc from the start reaches s, read off the
  // polyline between its two samples.
  double parameterAt(double s) const {
    const size_t k = size_t(std::upper_bound(reached.begin(), reached.end(), s) - reached.begin());
    if (k == 0) return samples.points[0].w;
    if (k >= reached.size()) return samples.points[samples.length - 1].w;
    const double a = reached[k - 1], b = reached[k];
    const double ta = samples.points[k - 1].w, tb = samples.points[k].w;
    return b > a ? ta + (tb - ta) * (s - a) / (b - a) : ta;
  }
};

// The points of c after each of the arcs in turn from its start: the
// start, then one point per arc, the last at the curve's end.  Empty when
// the arcs do not fit on the curve (beyond a rounding of tolerance) or one
// is negative.
std::vector<POINT3D> pointsAlong(NURBS* c, const ArcTable& table, const std::vector<double>& arcs,
                                 double tolerance) {
  std::vector<POINT3D> points{curvePointAt(c, c->knots[c->degree])};
  double s = 0;
  for (size_t i = 0; i < arcs.size(); ++i) {
    if (!(arcs[i] >= 0)) return {};
    s += arcs[i];
    if (i + 1 == arcs.size()) break;
    points.push_back(curvePointAt(c, table.parameterAt(s)));
  }
  if (std::fabs(s - table.total()) > tolerance + kEpsilon * table.total()) return {};
  points.push_back(curvePointAt(c, c->knots[c->numPts]));
  return points;
}

// The law curve's parameter where it crosses the vertical at x, between
// the heights y0 and 2 yEnd; false when it does not.
bool lawCrossing(const NURBS* law, double x, double y0, double yEnd, double* s) {
  const POINT3D from{float(x), float(y0), 0}, to{float(x), float(2 * yEnd), 0};
  POINT5D* hits = nullptr;
  const int n = Intersection_NURBS_Line(law, &from, &to, &hits);
  if (n > 0) *s = hits[0].u;
  Free(hits);
  return n > 0;
}

// The parameter t over [first, last]: past an end by more than
// kFoldTolerance it comes back from the other end on a closed direction,
// and stops at the end on an open one.
double fold(double t, const double* knots, int numKnots, bool closed) {
  const double first = knots[0], last = knots[numKnots - 1];
  if (t - last > kFoldTolerance) return closed ? t - last : last;
  if (first - t > kFoldTolerance) return closed ? t + last : first;
  return t;
}

POINT3D patchPointAt(const PATCH_NURBS* s, double u, double v) {
  const int i = std::clamp(Indice_Segment(s->knotsU, u, s->degreeU, s->numPtsU), s->degreeU, s->numPtsU - 1);
  const int j = std::clamp(Indice_Segment(s->knotsV, v, s->degreeV, s->numPtsV), s->degreeV, s->numPtsV - 1);
  POINT3D p{};
  Calcul_Point_Patch_NURBS(&p, s, i, j, u, v);
  return p;
}

}  // namespace

GEN3D* ConstantArcLengthCurveREP3D(GEN3D* obj, int count, double tolerance) {
  NURBS* c = geokern::nurbs::curveRecord(obj);
  if (!c || count < 2 || !std::isfinite(tolerance)) return nullptr;
  const ArcTable table(c, tolerance);
  if (!(table.total() > 0)) return nullptr;
  const std::vector<double> arcs(size_t(count - 1), table.total() / (count - 1));
  const std::vector<POINT3D> points = pointsAlong(c, table, arcs, tolerance);
  if (points.empty()) return nullptr;
  return Cree_forme_courbe(points.data(), count, Est_Ferme(c) ? 2 : 1);
}

GEN3D* Path_NURBS_to_REP3D(NURBS* path, NURBS* law, int count) {
  if (!Check_NURBS(path) || !Check_NURBS(law) || count < 2) return nullptr;
  const bool closed = Est_Ferme(path);
  if (geokern::nurbs::curveDisplayCount(count, closed) < 0) return nullptr;
  const POINT3D& a = law->ctrlPts[0];
  const POINT3D& b = law->ctrlPts[law->numPts - 1];
  const double dx = (double(b.x) - a.x) / (count - 1);
  std::vector<double> heights;
  for (int i = 0; i < count; ++i) {
    double s = 0;
    if (!lawCrossing(law, a.x + i * dx, a.y, b.y, &s)) return nullptr;
    heights.push_back(curvePointAt(law, s).y);
  }
  // The law's rises, scaled so that they add up to the path's length.
  const double rise = heights.back() - heights.front();
  if (std::fabs(rise) < kEpsilon) return nullptr;
  const ArcTable table(path, kPathLengthTolerance);
  const double scale = table.total() / rise;
  std::vector<double> steps;
  for (int i = 0; i + 1 < count; ++i) steps.push_back(scale * (heights[size_t(i) + 1] - heights[size_t(i)]));
  const std::vector<POINT3D> points = pointsAlong(path, table, steps, kPathLengthTolerance);
  if (points.empty()) return nullptr;
  GEN3D* obj = NURBS_2_REP3D(path, count, nullptr);
  if (!obj) return nullptr;
  // The object owns the path from here on; its display holds the law's
  // points until the next rebuild samples the record evenly.
  TAB shown;
  Init_TAB(&shown);
  for (const POINT3D& p : points) Ajouter_POINT3D_TAB(&p, 0.0, &shown);
  auto* r = static_cast<REP3D*>(obj);
  geokern::nurbs::buildCurveDisplay(r, &shown, closed);
  geokern::nurbs::fitDisplayTags(r);
  Free_Tab_TAB(&shown);
  Update_Box_GEN3D(obj);
  return obj;
}

GEN3D* DrawCurveOnPatch_REP3D(GEN3D* obj, int, const double* uv, int count) {
  const PATCH_NURBS* s = geokern::nurbs::patchRecord(obj);
  if (!s || !uv || count <= 0) return nullptr;
  std::vector<POINT3D> plane;
  for (int i = 0; i < count; ++i) plane.push_back(POINT3D{float(uv[2 * i]), float(uv[2 * i + 1]), 0});
  NURBS* planCurve = New_NURBS(kTraceDegree);
  if (!Interpoler_NURBS(planCurve, plane.data(), kTraceDegree, count, nullptr, kInterpolClosedTangent)) {
    Free_NURBS(planCurve);
    return nullptr;
  }
  TAB samples;
  Init_TAB(&samples);
  GEN3D* out = nullptr;
  if (Calcul2_NURBS_Par_Segments(planCurve, kTraceSteps, &samples) && samples.length >= 2) {
    const bool closedU = Egalite_V0_V1(s), closedV = Egalite_U0_U1(s);
    std::vector<POINT3D> points;
    for (int k = 0; k < samples.length; ++k) {
      const double u = fold(samples.points[k].x, s->knotsU, s->numKnotsU, closedU);
      const double v = fold(samples.points[k].y, s->knotsV, s->numKnotsV, closedV);
      points.push_back(patchPointAt(s, u, v));
    }
    out = Cree_forme_courbe(points.data(), int(points.size()), Est_Ferme(planCurve) ? 2 : 1);
  }
  Free_Tab_TAB(&samples);
  Free_NURBS(planCurve);
  return out;
}
