// The NURBS curve sampler.  The parameter walk keeps the arithmetic of 32-bit
// floats (the step and the running parameter are stored as float after each
// addition), so that samples fall where the importers' curves expect them;
// comparisons with the running sum are made before it is rounded.
#include "sgbridge/nurbs_sampler.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sgbridge/support.h"

using std::size_t;

namespace {

struct Sampler {
  const PX_NURBSCURVE& c;
  int p;           // degree
  int dim;         // 3 or 4 floats per control point
  POINT3D* out;
  int64_t capacity;
  int count = 0;
  std::vector<float> d;  // de Boor work points, (p + 1) x dim

  // de Boor with the control points of span s taken in descending order.
  void append(int s, float t) {
    if (count >= capacity) return;
    const float* u = c.knots;
    for (int j = 0; j <= p; ++j)
      for (int k = 0; k < dim; ++k) d[size_t(j * dim + k)] = c.points[int64_t(s - j) * dim + k];
    for (int r = 1; r <= p; ++r)
      for (int j = 0; j <= p - r; ++j) {
        const float lo = u[s - j], hi = u[s - j + p + 1 - r];
        float* dj = &d[size_t(j * dim)];
        const float* dn = &d[size_t((j + 1) * dim)];
        if (hi != lo) {
          const float alpha = (t - lo) / (hi - lo);
          for (int k = 0; k < dim; ++k) dj[k] = (1 - alpha) * dn[k] + alpha * dj[k];
        } else {
          for (int k = 0; k < dim; ++k) dj[k] = dn[k];
        }
      }
    POINT3D q{d[0], d[1], d[2]};
    if (dim == 4 && d[3] != 0) q = POINT3D{d[0] / d[3], d[1] / d[3], d[2] / d[3]};
    out[count++] = q;
  }
};

bool acceptable(const PX_NURBSCURVE* c, int samplesPerSpan) {
  if (!c || samplesPerSpan < 0 || !c->knots || !c->points) return false;
  if (c->order < 1 || c->order > c->numPoints) return false;
  return int64_t(c->numKnots) >= int64_t(c->numPoints) + c->order;
}

}  // namespace

void pxComputeNURBSCurve(PX_NURBSCURVE* curve, int samplesPerSpan, PX_POINTS* out) {
  if (!out) return;
  out->count = 0;
  out->points = nullptr;
  if (!acceptable(curve, samplesPerSpan)) return;
  const int64_t capacity = (int64_t(samplesPerSpan) + 3) * (int64_t(curve->numPoints) + 1);
  if (capacity * int64_t(sizeof(POINT3D)) > INT_MAX) return;
  auto* points = static_cast<POINT3D*>(xavmalloc(int(capacity * int64_t(sizeof(POINT3D)))));
  if (!points) return;

  const PX_NURBSCURVE& c = *curve;
  Sampler s{c, c.order - 1, c.nonRational == 1 ? 3 : 4, points, capacity, 0, {}};
  s.d.assign(size_t(c.order) * size_t(s.dim), 0.0f);
  const int p = s.p, n = c.numPoints, steps = samplesPerSpan + 1;
  const float ts = c.start, te = c.end;
  const float* u = c.knots;
  int run = 1, span = -1;
  for (int k = p; k < n; ++k) {
    const float a = u[k], b = u[k + 1];
    if (a == b) {
      ++run;
      if (run == p && ts <= a && a <= te) s.append(span < 0 ? k : span, a);
      continue;
    }
    const float dt = (b - a) / float(steps);
    run = 1;
    float t = a;
    for (int l = 0; l < steps; ++l) {
      span = (l == 0 && s.count > 0) ? k - 1 : k;
      const double next = double(t) + double(dt);
      if (ts <= t && t <= te) s.append(span, t);
      if (t < ts && double(ts) < next && ts <= te) s.append(span, ts);
      if (t < te && double(te) < next && te >= ts) s.append(span, te);
      t = float(next);
    }
  }
  if (ts <= u[n] && u[n] <= te) s.append(n - 1, u[n]);
  out->count = s.count;
  out->points = points;
}
