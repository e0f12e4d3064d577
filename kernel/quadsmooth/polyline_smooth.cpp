// Bezier smoothing of polylines and of quad-smoothed curves.
//
// Every segment becomes the cubic Bezier curve through its end points that
// leaves them along the polyline's tangents; each handle has the length of
// the circular arc's handle for that end tangent (Tangente_arc), so that a
// polyline on a circle comes out close to the circle.  The inner points are
// sampled with the current window's Bezier table, built for m segments.
#include <cstring>

#include "geokern/bezier.h"
#include "geokern/binding.h"
#include "geokern/geom3d.h"
#include "geokern/objnormals.h"
#include "geokern/window.h"
#include "quadsmooth_internal.h"

namespace {

// Handle end: a + t * (handle length toward b) * weight.
POINT3D handle(const POINT3D& a, const POINT3D& b, const POINT3D& t, double weight) {
  const double length = Tangente_arc(&a, &b, &t) * weight;
  return geokern::f3(geokern::d3(a) + geokern::d3(t) * length);
}

POINT3D negated(const POINT3D& p) { return POINT3D{-p.x, -p.y, -p.z}; }

// The smoothed polyline of a curve body (only its points, count and open
// bit are read); m >= 1 and the table built.
POINT3D* smoothPolyline(REP3D& curve, int m) {
  const int n = curve.numPts;
  const bool open = curve.status & kStatusOpen;
  const int segments = n < 2 ? 0 : (open ? n - 1 : n);
  const POINT3D* P = curve.points;
  auto* out = static_cast<POINT3D*>(Alloc(n + (m - 1) * segments, sizeof(POINT3D)));
  POINT3D* T = segments ? Tangentes(&curve, 1) : nullptr;
  int at = 0;
  for (int i = 0; i < segments; ++i) {
    const int j = (i + 1) % n;
    out[at++] = P[i];
    const POINT3D back = negated(T[j]);
    const POINT3D poles[geokern::kEdgePoles] = {P[i], handle(P[i], P[j], T[i], 1.0), handle(P[j], P[i], back, 1.0), P[j]};
    if (m > 1) Points_Bezier_courbe(poles, geokern::kEdgePoles, out + at);
    at += m - 1;
  }
  if (open || segments == 0) out[at++] = P[n - 1];
  Free(T);
  return out;
}

bool smoothable(int m, const char* function) {
  if (m < 1) {
    errSetStrError(function);
    return false;
  }
  return geokern::prepareSampling(m, function);
}

// ---- Quad-smoothed curves ---------------------------------------------------------------

struct CurveEdge {
  POINT3D P, Q;
  int a, b;
};

// Poles of control edge e of a control curve with tangents T: crease points
// give straight tangents, both crease ends a straight curve, and the ends of
// an open control curve keep the curve's own end tangents.
void curvePoles(REP3D* ctrl, const CurveEdge& c, const POINT3D* T, bool firstOfOpen, bool lastOfOpen,
                POINT3D poles[geokern::kEdgePoles]) {
  const bool creaseA = geokern::tagOf(ctrl->ptOccur, c.a) & kTagCrease;
  const bool creaseB = geokern::tagOf(ctrl->ptOccur, c.b) & kTagCrease;
  const double wa = 1.0 + GetAlphaBlending(ctrl, kBlendVertices, c.a);
  const double wb = 1.0 + GetAlphaBlending(ctrl, kBlendVertices, c.b);
  const geokern::D3 d = geokern::d3(c.Q) - geokern::d3(c.P);
  poles[0] = c.P;
  poles[3] = c.Q;
  if (creaseA && creaseB) {
    poles[1] = geokern::f3(geokern::d3(c.P) + d * (wa / 3));
    poles[2] = geokern::f3(geokern::d3(c.P) + d * (2 * wb / 3));
    return;
  }
  const geokern::D3 u = unitOrSelf(d);
  POINT3D g = (creaseA && !firstOfOpen) ? geokern::f3(u) : T[c.a];
  POINT3D h = (creaseB && !lastOfOpen) ? geokern::f3(-u) : negated(T[c.b]);
  poles[1] = handle(c.P, c.Q, g, wa);
  poles[2] = handle(c.Q, c.P, h, wb);
}

int flexibleCount(const REP3D* ctrl, int m, bool curved) {
  const int E = ctrl->numEdges;
  if (E == 0) return ctrl->numPts;
  int count = E + ((ctrl->status & kStatusOpen) ? 1 : 0);
  if (curved)
    for (int e = 0; e < E; ++e)
      if (geokern::tagOf(ctrl->edgeOccur, e) & kTagSmoothEdge) count += m - 1;
  return count;
}

}  // namespace

bool geokern::prepareSampling(int m, const char* function) {
  if (m > 1 && !gWindow) {
    errSetStrError(function);
    return false;
  }
  Init_lissage(m);
  return true;
}

POINT3D* Lissage3D(GEN3D* curve, int m) {
  if (!geokern::isCurve(curve) || geokern::asRep(curve)->numPts <= 0 || !geokern::asRep(curve)->points) {
    errSetStrError("Lissage3D: not a curve with points");
    return nullptr;
  }
  if (!smoothable(m, "Lissage3D: at least one segment per edge, and a window for more")) return nullptr;
  return smoothPolyline(*geokern::asRep(curve), m);
}

POINT3D* RLissage(const POINT3D* points, int n, int mode, int m) {
  if (!points || n <= 0) {
    errSetStrError("RLissage: no points");
    return nullptr;
  }
  if (!smoothable(m, "RLissage: at least one segment per edge, and a window for more")) return nullptr;
  // A curve body over the caller's points, never registered anywhere.
  REP3D temp{};
  temp.status = kKindCurve | (mode == 1 ? kStatusOpen : 0);
  temp.numPts = n;
  temp.points = const_cast<POINT3D*>(points);
  return smoothPolyline(temp, m);
}

int Lissage3D_flexible(REP3D* smoothed, unsigned flags) {
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (!geokern::isCurve(smoothed) || !s || !geokern::isCurve(smoothed->ctrl) || !geokern::edgesInRange(geokern::asRep(smoothed->ctrl))) {
    errSetStrError("Lissage3D_flexible: not a quad-smoothed curve over a control curve");
    return 0;
  }
  REP3D* ctrl = geokern::asRep(smoothed->ctrl);
  const bool curved = flags & kFlexibleCurved;
  const int rank = s->levels > 0 ? s->levels : 0;
  const int m = rank ? 2 * rank : 1;
  if (curved && !geokern::prepareSampling(m, "Lissage3D_flexible: sampling needs a window")) return 0;
  const int E = ctrl->numEdges;
  if (curved && !s->poles && E > 0) {
    s->poles = AllocPOLES_N_INDEX(E, nullptr);
    geokern::quarnRecordSizedFor(s, ctrl);
  }
  if (curved && E > 0 && !geokern::quarnRecordFits(s, ctrl)) {
    errSetStrError("Lissage3D_flexible: the pole array was made for another control curve");
    return 0;
  }
  const bool open = ctrl->status & kStatusOpen;
  const int count = flexibleCount(ctrl, m, curved);
  geokern::Scratch<POINT3D> out(count);
  POINT3D* T = curved && ctrl->numPts > 0 ? Tangentes(ctrl, 1) : nullptr;
  int at = 0;
  for (int e = 0; e < E; ++e) {
    const CurveEdge c{ctrl->points[ctrl->edges[e].first], ctrl->points[ctrl->edges[e].second],
                      ctrl->edges[e].first, ctrl->edges[e].second};
    out[at++] = c.P;
    if (!curved) continue;
    POLES_N_INDEX& entry = s->poles[e];
    curvePoles(ctrl, c, T, open && e == 0, open && e == E - 1, entry.poles);
    // An edge without a curve has no inner points to point at.
    const bool smooth = geokern::tagOf(ctrl->edgeOccur, e) & kTagSmoothEdge;
    entry.index = smooth ? at : kNoPoleIndex;
    if (!smooth) continue;
    if (m > 1) Points_Bezier_courbe(entry.poles, geokern::kEdgePoles, out.get() + at);
    at += m - 1;
  }
  Free(T);
  if (E == 0)
    for (int i = 0; i < ctrl->numPts; ++i) out[at++] = ctrl->points[i];
  else if (open)
    out[at++] = ctrl->points[ctrl->edges[E - 1].second];
  const int old = smoothed->numPts;
  smoothed->points = static_cast<POINT3D*>(Realloc(smoothed->points, count * int(sizeof(POINT3D))));
  if (count > 0) std::memcpy(smoothed->points, out.get(), size_t(count) * sizeof(POINT3D));
  smoothed->numPts = count;
  geokern::sizeScreenRecords(smoothed, old, count);
  geokern::fitOccur(&smoothed->ptOccur, count);
  Cree_aretes_forme(smoothed);
  return 1;
}
