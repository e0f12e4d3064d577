// NURBS Surf operations: reparametrisation, reversal of u, Bezier
// decomposition, sample parameters, point evaluation, the sample grid and
// iso-parametric curves.
//
// Points are evaluated by de Boor's algorithm at exactly the parameter
// asked for (iges_bspline.h: bsplineDeBoor): first along every row (or
// column), then along the resulting curve.  The toolkit's insertion would
// snap a parameter within 0.005 of a knot interval onto the knot, which is
// more than the boundary mapping may lose (1e-4 of the surface's extent).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "iges/iges_bspline.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_profile.h"
#include "iges/nurbs/nurbs_surf.h"
#include "iges/nurbs/nurbs_trim.h"

namespace iges {

namespace {

// A parameter may lie this fraction of the knot length (per knot interval)
// outside the knots and is then taken at the end knot.
constexpr float kParameterSlack = 0.0001f;

void requireKnots(const NURBSSurf* s) {
  igesAssert(s->orderU > 0 && s->orderV > 0 && s->net && s->countU >= 1 && s->countV >= 1);
  igesAssert(s->knotCountU == s->countU + s->orderU && s->knotCountV == s->countV + s->orderV);
  bsplineCheckKnots(s->knotCountU, s->knotsU);
  bsplineCheckKnots(s->knotCountV, s->knotsV);
}

// The range test of evaluate and the iso-curves, then the clamp onto the
// knots: a parameter within the slack has no knot index "not below" it
// past the last knot, so it is taken at the end.  A closed direction first
// moves a parameter outside the knots once by the knot length.
bool inRange(float& t, int knotCount, const float* knots, bool closed) {
  const float first = knots[0], last = knots[knotCount - 1], length = last - first;
  if (closed && t < first) t += length;
  else if (closed && t > last) t -= length;
  const float slack = knotCount > 2 ? kParameterSlack * length / float(knotCount - 1) : kParameterSlack * length;
  if (!(t >= first - slack && t <= last + slack)) return false;
  t = std::clamp(t, first, last);
  return true;
}

bool closedIn(const NURBSSurf* s, int bit) { return s->closed != kClosedUnknown && (s->closed & bit); }

const float* netPoint(const NURBSSurf* s, int i, int j) {
  return s->net + (size_t(j) * size_t(s->countU) + size_t(i)) * kHomogeneous;
}

constexpr size_t kStride = kHomogeneous;

// The homogeneous points of every row at u (a curve in v, countV points).
void rowsAt(const NURBSSurf* s, float u, float* out) {
  for (int j = 0; j < s->countV; ++j)
    bsplineDeBoor(s->knotCountU, s->knotsU, s->countU, netPoint(s, 0, j), kStride, u, out + size_t(j) * kHomogeneous);
}

// The homogeneous points of every column at v (a curve in u, countU points).
void columnsAt(const NURBSSurf* s, float v, float* out) {
  const size_t stride = size_t(s->countU) * kHomogeneous;
  for (int i = 0; i < s->countU; ++i)
    bsplineDeBoor(s->knotCountV, s->knotsV, s->countV, netPoint(s, i, 0), stride, v, out + size_t(i) * kHomogeneous);
}

void mapKnots(float* knots, int knotCount, int order, float a, float b, float& f, float& shift) {
  igesAssert(b > a && order >= 1 && knotCount >= 2 * order - 1 && knots);
  const float c = knots[order - 1], d = knots[knotCount - order];
  f = d != c ? (b - a) / (d - c) : 1.0f;
  shift = a - c * f;
  for (int i = 0; i < knotCount; ++i) knots[i] = a + (knots[i] - c) * f;
}

NURBSCurve* isoCurve(NURBSSurf* s, float t, bool alongU) {
  requireKnots(s);
  std::vector<float> points(size_t(alongU ? s->countU : s->countV) * kHomogeneous);
  BsplineCurve line;
  bool closed;
  if (!surfIsoLine(s, t, alongU, points.data(), line, closed)) return nullptr;
  NURBSCurve* c = newNURBSCurve();
  curveSetAll(c, line.knotCount, line.knots, line.pointCount, line.points);
  if (closed) c->flags |= kNurbsClosed;
  return c;
}

}  // namespace

void surfDropSamples(NURBSSurf* self) {
  igesFree(self->sampleGrid);
  igesFree(self->cells);
  igesFree(self->gridIndex);
  self->sampleGrid = nullptr, self->cells = nullptr, self->gridIndex = nullptr;
}

void surfReparametrizeU(NURBSSurf* self, float a, float b) {
  float f, shift;
  mapKnots(self->knotsU, self->knotCountU, self->orderU, a, b, f, shift);
  forEachProfile(self, [&](NURBSProfile* p) { profileMapAffine(p, f, 1.0f, shift, 0.0f); });
}

void surfReparametrizeV(NURBSSurf* self, float a, float b) {
  float f, shift;
  mapKnots(self->knotsV, self->knotCountV, self->orderV, a, b, f, shift);
  forEachProfile(self, [&](NURBSProfile* p) { profileMapAffine(p, 1.0f, f, 0.0f, shift); });
}

void surfReparametrizeUV(NURBSSurf* self, float ua, float ub, float va, float vb) {
  float fu, su, fv, sv;
  mapKnots(self->knotsU, self->knotCountU, self->orderU, ua, ub, fu, su);
  mapKnots(self->knotsV, self->knotCountV, self->orderV, va, vb, fv, sv);
  forEachProfile(self, [&](NURBSProfile* p) { profileMapAffine(p, fu, fv, su, sv); });
}

void surfReverseU(NURBSSurf* self) {
  igesAssert(self->knotsU && self->knotsV && self->net && self->countU >= 2 && self->countV >= 2);
  reverseSurfaceDirection(self->knotCountU, self->knotsU, self->net, self->countU, self->countV);
  surfDropSamples(self);
}

void surfDecompose(NURBSSurf* self) {
  if (self->flags & kNurbsSegmentForm) return;
  requireKnots(self);
  BsplineSurface s = surfView(self);
  bsplineSurfaceToBezier(s);
  surfAdopt(self, s);
  self->flags |= kNurbsSegmentForm;
}

float* surfSampleParametersU(NURBSSurf* self) {
  igesAssert(self->flags & kNurbsSegmentForm);
  return bsplineSampleParameters(self->countU, self->knotCountU, self->knotsU);
}

float* surfSampleParametersV(NURBSSurf* self) {
  igesAssert(self->flags & kNurbsSegmentForm);
  return bsplineSampleParameters(self->countV, self->knotCountV, self->knotsV);
}

int surfEvaluate(NURBSSurf* self, float u, float v, float out[3]) {
  igesAssert(self->closed != kClosedUnknown);
  requireKnots(self);
  if (!inRange(u, self->knotCountU, self->knotsU, false) || !inRange(v, self->knotCountV, self->knotsV, false))
    return 0;
  std::vector<float> column(size_t(self->countV) * kHomogeneous);
  rowsAt(self, u, column.data());
  float h[kHomogeneous];
  bsplineDeBoor(self->knotCountV, self->knotsV, self->countV, column.data(), kStride, v, h);
  if (h[3] == 0.0f) return 0;
  for (int c = 0; c < 3; ++c) out[c] = h[c] / h[3];
  return 1;
}

void surfComputeSampleGrid(NURBSSurf* self) {
  surfDecompose(self);
  surfDropSamples(self);
  float* su = surfSampleParametersU(self);
  float* sv = surfSampleParametersV(self);
  const size_t nu = size_t(self->countU), nv = size_t(self->countV);
  // Every row at every sample u, then every such column at every sample v.
  std::vector<float> rows(nu * nv * kHomogeneous);
  for (size_t j = 0; j < nv; ++j)
    for (size_t k = 0; k < nu; ++k)
      bsplineDeBoor(self->knotCountU, self->knotsU, self->countU, netPoint(self, 0, int(j)), kStride, su[k],
                    &rows[(j * nu + k) * kHomogeneous]);
  self->sampleGrid = static_cast<float*>(igesMalloc(sizeof(float) * 3 * nu * nv));
  for (size_t k = 0; k < nu; ++k)
    for (size_t j = 0; j < nv; ++j) {
      float h[kHomogeneous];
      bsplineDeBoor(self->knotCountV, self->knotsV, self->countV, &rows[k * kHomogeneous], nu * kHomogeneous, sv[j], h);
      cartesianPoint(h, self->sampleGrid + (j * nu + k) * 3);
    }
  igesFree(su);
  igesFree(sv);
}

void surfCheckKnots(const NURBSSurf* self) { requireKnots(self); }

int surfIsoLine(const NURBSSurf* self, float t, bool alongU, float* points, BsplineCurve& line, bool& closed) {
  if (alongU) {
    if (!inRange(t, self->knotCountV, self->knotsV, closedIn(self, kClosedV))) return 0;
    columnsAt(self, t, points);
    line = {self->knotCountU, self->knotsU, self->countU, points};
    closed = closedIn(self, kClosedU);
  } else {
    if (!inRange(t, self->knotCountU, self->knotsU, closedIn(self, kClosedU))) return 0;
    rowsAt(self, t, points);
    line = {self->knotCountV, self->knotsV, self->countV, points};
    closed = closedIn(self, kClosedV);
  }
  return 1;
}

NURBSCurve* surfIsoCurveAtV(NURBSSurf* self, float v) { return isoCurve(self, v, true); }
NURBSCurve* surfIsoCurveAtU(NURBSSurf* self, float u) { return isoCurve(self, u, false); }

}  // namespace iges
