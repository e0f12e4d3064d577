// Offset surfaces (140): the base surface's net moved along its normals.
//
// Moving the control points of a net along the net's own normals is only
// close to the offset where the net hugs its surface: a quarter of a
// circle's rational net lies far outside the circle, and its middle point
// would move by the distance where the offset needs the distance over the
// cosine of the half angle.  So the net is moved, the result compared with
// the base's points moved along the surface normal at the middle of every
// knot span, and while they differ by more than kOffsetTolerance of the
// base's extent the base is refined (every span halved in u and v) and
// moved again.  The error falls with the square of the span, so a few
// rounds suffice; kMaxOffsetRounds and kMaxOffsetNet bound the work.
#include <algorithm>
#include <cmath>
#include <vector>

#include "iges/entities/entity_layout.h"
#include "iges/entities/surfaces.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_surf.h"

namespace iges {

namespace {

EntityClass gOffsetSurfaceClass;
OffsetSurface gOffsetSurfacePrototype;

using SurfPtr = OwnedObject<NURBSSurf>;

constexpr double kOffsetTolerance = 5e-5;
constexpr int kMaxOffsetRounds = 6;
constexpr long long kMaxOffsetNet = 1 << 18;
// Differences of the normal step this fraction of the domain: one-sided at
// the domain's ends, so small enough that their slope error stays far below
// the tolerance (the evaluation is in double).
constexpr double kNormalStep = 1e-7;

// ---- The net and its normals --------------------------------------------

void netCartesian(const NURBSSurf* b, int i, int j, double p[3]) {
  const float* h = b->net + (size_t(j) * size_t(b->countU) + size_t(i)) * kHomogeneous;
  for (int c = 0; c < 3; ++c) p[c] = h[3] != 0 ? double(h[c]) / h[3] : h[c];
}

void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1], out[1] = a[2] * b[0] - a[0] * b[2], out[2] = a[0] * b[1] - a[1] * b[0];
}

// The unit normal of the net at point (i, j): the sum of the unit cross
// products of its edges to the neighbours in u with those in v; zero where
// every edge pair is degenerate.
void netNormal(const NURBSSurf* b, int i, int j, double out[3]) {
  double centre[3];
  netCartesian(b, i, j, centre);
  double sum[3] = {0, 0, 0};
  for (int du : {-1, 1}) {
    if (i + du < 0 || i + du >= b->countU) continue;
    for (int dv : {-1, 1}) {
      if (j + dv < 0 || j + dv >= b->countV) continue;
      double pu[3], pv[3], eu[3], ev[3], n[3];
      netCartesian(b, i + du, j, pu);
      netCartesian(b, i, j + dv, pv);
      // Edges oriented along increasing u and v.
      for (int c = 0; c < 3; ++c) eu[c] = du * (pu[c] - centre[c]), ev[c] = dv * (pv[c] - centre[c]);
      cross(eu, ev, n);
      const double length = std::hypot(n[0], n[1], n[2]);
      if (length > 0)
        for (int c = 0; c < 3; ++c) sum[c] += n[c] / length;
    }
  }
  const double length = std::hypot(sum[0], sum[1], sum[2]);
  for (int c = 0; c < 3; ++c) out[c] = length > 0 ? sum[c] / length : 0;
}

// A copy of b whose every net point moved by distance along the net normal
// (times its weight, the points being homogeneous).
NURBSSurf* movedNet(const NURBSSurf* b, double distance) {
  auto* moved = static_cast<NURBSSurf*>(igesClone(b));
  for (int j = 0; j < b->countV; ++j)
    for (int i = 0; i < b->countU; ++i) {
      double n[3];
      netNormal(b, i, j, n);
      float* p = moved->net + (size_t(j) * size_t(b->countU) + size_t(i)) * kHomogeneous;
      for (int c = 0; c < 3; ++c) p[c] += float(distance * n[c] * p[3]);
    }
  moved->flags &= ~kNurbsBoundsValid;
  surfDropSamples(moved);
  return moved;
}

// ---- Evaluation in double -------------------------------------------------

// A surface's points and normals, its net held in double.
class Evaluator {
 public:
  explicit Evaluator(const NURBSSurf* s)
      : s_(s), net_(s->net, s->net + size_t(s->countU) * size_t(s->countV) * kHomogeneous),
        column_(size_t(s->countV) * kHomogeneous),
        u0_(s->knotsU[s->orderU - 1]), u1_(s->knotsU[s->countU]), v0_(s->knotsV[s->orderV - 1]),
        v1_(s->knotsV[s->countV]) {}

  // The Cartesian point at (u, v), each clamped to its domain; false at
  // weight 0.
  bool point(double u, double v, double out[3]) {
    for (int j = 0; j < s_->countV; ++j)
      deBoor(s_->knotCountU, s_->knotsU, s_->countU, &net_[size_t(j) * size_t(s_->countU) * kHomogeneous],
             kHomogeneous, u, &column_[size_t(j) * kHomogeneous]);
    double h[kHomogeneous];
    deBoor(s_->knotCountV, s_->knotsV, s_->countV, column_.data(), kHomogeneous, v, h);
    if (h[3] == 0) return false;
    for (int c = 0; c < 3; ++c) out[c] = h[c] / h[3];
    return true;
  }

  // The unit normal (u then v) by central differences inside the domain;
  // false where the surface degenerates.
  bool normal(double u, double v, double out[3]) {
    const double hu = (u1_ - u0_) * kNormalStep, hv = (v1_ - v0_) * kNormalStep;
    double pa[3], pb[3], qa[3], qb[3], su[3], sv[3];
    if (!point(std::max(u0_, u - hu), v, pa) || !point(std::min(u1_, u + hu), v, pb) ||
        !point(u, std::max(v0_, v - hv), qa) || !point(u, std::min(v1_, v + hv), qb))
      return false;
    for (int c = 0; c < 3; ++c) su[c] = pb[c] - pa[c], sv[c] = qb[c] - qa[c];
    cross(su, sv, out);
    const double length = std::hypot(out[0], out[1], out[2]);
    if (!(length > 0)) return false;
    for (int c = 0; c < 3; ++c) out[c] /= length;
    return true;
  }

 private:
  // De Boor's homogeneous point at u (clamped to the domain) of count
  // points spaced stride doubles apart.
  void deBoor(int knotCount, const float* knots, int count, const double* points, size_t stride, double u,
              double out[kHomogeneous]) {
    const int p = knotCount - count - 1;
    u = std::clamp(u, double(knots[p]), double(knots[count]));
    // The span k in [p, count - 1] with knots[k] <= u < knots[k + 1].
    const int k = std::clamp(int(std::upper_bound(knots, knots + knotCount, float(u)) - knots) - 1, p, count - 1);
    scratch_.resize(size_t(p + 1) * kHomogeneous);
    double* d = scratch_.data();
    for (int r = 0; r <= p; ++r)
      for (int c = 0; c < kHomogeneous; ++c) d[size_t(r) * kHomogeneous + c] = points[size_t(k - p + r) * stride + c];
    for (int level = 1; level <= p; ++level)
      for (int r = p; r >= level; --r) {
        const int i = k - p + r;
        const double span = double(knots[i + p - level + 1]) - knots[i];
        const double a = span > 0 ? (u - knots[i]) / span : 0;
        for (int c = 0; c < kHomogeneous; ++c)
          d[size_t(r) * kHomogeneous + c] = (1 - a) * d[size_t(r - 1) * kHomogeneous + c] + a * d[size_t(r) * kHomogeneous + c];
      }
    for (int c = 0; c < kHomogeneous; ++c) out[c] = d[size_t(p) * kHomogeneous + c];
  }

  const NURBSSurf* s_;
  std::vector<double> net_, column_, scratch_;
  double u0_, u1_, v0_, v1_;
};

// The midpoints of the domain's non-empty knot spans.
std::vector<double> spanMiddles(int order, int count, const float* knots) {
  std::vector<double> out;
  for (int i = order - 1; i < count; ++i)
    if (knots[i + 1] > knots[i]) out.push_back((double(knots[i]) + knots[i + 1]) / 2);
  return out;
}

// The distinct knots of the domain.
std::vector<double> breakpoints(int order, int count, const float* knots) {
  std::vector<double> out;
  for (int i = order - 1; i <= count; ++i)
    if (out.empty() || knots[i] != out.back()) out.push_back(knots[i]);
  return out;
}

// The largest distance, at the given parameters, between the moved net's
// surface and the base's points moved by distance along the base's
// normal.  Points where the base degenerates are not compared.
double offsetError(Evaluator& base, Evaluator& moved, double distance, const std::vector<double>& us,
                   const std::vector<double>& vs) {
  double worst = 0;
  for (double v : vs)
    for (double u : us) {
      double p[3], n[3], q[3];
      if (!base.normal(u, v, n) || !base.point(u, v, p) || !moved.point(u, v, q)) continue;
      worst = std::max(worst, std::hypot(p[0] + distance * n[0] - q[0], p[1] + distance * n[1] - q[1],
                                         p[2] + distance * n[2] - q[2]));
    }
  return worst;
}

// Which directions the moved net misses the offset in by more than the
// tolerance: along u at the middles of the u spans on the v knots, along v
// the other way round.
struct OffsetMiss {
  bool u, v;
};

OffsetMiss offsetMiss(const NURBSSurf* base, const NURBSSurf* moved, double distance, double tolerance) {
  Evaluator b(base), m(moved);
  const std::vector<double> middlesU = spanMiddles(base->orderU, base->countU, base->knotsU);
  const std::vector<double> middlesV = spanMiddles(base->orderV, base->countV, base->knotsV);
  const std::vector<double> knotsU = breakpoints(base->orderU, base->countU, base->knotsU);
  const std::vector<double> knotsV = breakpoints(base->orderV, base->countV, base->knotsV);
  return {offsetError(b, m, distance, middlesU, knotsV) > tolerance,
          offsetError(b, m, distance, knotsU, middlesV) > tolerance};
}

// ---- Refinement -----------------------------------------------------------

// The rows (along u) or columns (along v) of the net as curves of their own.
struct NetLines {
  std::vector<BsplineCurve> lines;
  ~NetLines() {
    for (BsplineCurve& c : lines) bsplineFree(c);
  }
};

// Every span of the direction halved: its middle inserted into every line.
void halveSpans(NURBSSurf* s, bool alongU) {
  const int count = alongU ? s->countU : s->countV, lineCount = alongU ? s->countV : s->countU;
  const int knotCount = alongU ? s->knotCountU : s->knotCountV, order = alongU ? s->orderU : s->orderV;
  const float* knots = alongU ? s->knotsU : s->knotsV;
  const std::vector<double> middles = spanMiddles(order, count, knots);
  const auto at = [s, alongU](int line, int k) {
    return s->net + (alongU ? size_t(line) * size_t(s->countU) + size_t(k) : size_t(k) * size_t(s->countU) + size_t(line)) *
                        kHomogeneous;
  };
  NetLines n;
  n.lines.resize(size_t(lineCount));
  for (int l = 0; l < lineCount; ++l) {
    BsplineCurve& c = n.lines[size_t(l)];
    c.knotCount = knotCount, c.pointCount = count;
    c.knots = static_cast<float*>(igesMalloc(sizeof(float) * size_t(knotCount)));
    c.points = static_cast<float*>(igesMalloc(sizeof(float) * size_t(count) * kHomogeneous));
    std::copy(knots, knots + knotCount, c.knots);
    for (int k = 0; k < count; ++k) std::copy(at(l, k), at(l, k) + kHomogeneous, c.points + size_t(k) * kHomogeneous);
    for (double m : middles) bsplineInsertKnot(float(m), c);
    igesAssert(c.pointCount == n.lines[0].pointCount);
  }
  const int newCount = n.lines[0].pointCount;
  BsplineSurface r = surfView(s);
  auto* net = static_cast<float*>(igesMalloc(sizeof(float) * size_t(newCount) * size_t(lineCount) * kHomogeneous));
  for (int l = 0; l < lineCount; ++l)
    for (int k = 0; k < newCount; ++k) {
      const size_t to = alongU ? size_t(l) * size_t(newCount) + size_t(k) : size_t(k) * size_t(lineCount) + size_t(l);
      std::copy_n(n.lines[size_t(l)].points + size_t(k) * kHomogeneous, kHomogeneous, net + to * kHomogeneous);
    }
  igesFree(r.net);
  r.net = net;
  float*& oldKnots = alongU ? r.knotsU : r.knotsV;
  igesFree(oldKnots);
  oldKnots = n.lines[0].knots;
  n.lines[0].knots = nullptr;
  (alongU ? r.knotCountU : r.knotCountV) = n.lines[0].knotCount;
  (alongU ? r.countU : r.countV) = newCount;
  surfAdopt(s, r);
}

// ---- The entity -----------------------------------------------------------

IgesObject* offsetSurfaceMakeSurface(Entity* self, const float parentMatrix[16], int flip) {
  const auto* o = static_cast<OffsetSurface*>(self);
  if (o->surf == 0) return nullptr;
  Entity* base = referencedEntity(o->surf);
  if (!base) missingReference(self, "Original Surface");
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  SurfPtr b;
  {
    const ReferenceStep step(self, "Original Surface");
    b.reset(static_cast<NURBSSurf*>(makeSurface(base, m, turnedFlip(self, flip))));
  }
  if (!b) return nullptr;
  // The side: the indicator (in the entity's coordinates) against the net
  // normal of a point in the middle of the net.
  float side[3];
  mat4RotateVector(side, m, o->norm);
  const int total = b->countU * b->countV, middle = std::min(total / 2 + b->countU / 2, total - 1);
  double n[3];
  netNormal(b.get(), middle % b->countU, middle / b->countU, n);
  const double distance = side[0] * n[0] + side[1] * n[1] + side[2] * n[2] < 0 ? -double(o->dist) : o->dist;
  const double tolerance = kOffsetTolerance * surfExtent(b.get());
  for (int round = 0;; ++round) {
    SurfPtr moved(movedNet(b.get(), distance));
    const OffsetMiss miss = round == kMaxOffsetRounds || 4LL * b->countU * b->countV > kMaxOffsetNet
                                ? OffsetMiss{false, false}
                                : offsetMiss(b.get(), moved.get(), distance, tolerance);
    if (!miss.u && !miss.v) {
      surfFinish(moved.get(), nullptr);
      return moved.release();
    }
    if (miss.u) halveSpans(b.get(), true);
    if (miss.v) halveSpans(b.get(), false);
  }
}

}  // namespace

void registerOffsetSurface() {
  deriveEntityClass(&gOffsetSurfaceClass, &gOffsetSurfacePrototype, sizeof(OffsetSurface), "OffsetSurface",
                    kOffsetSurfaceType);
  Record* r = newEntityLayout(6);
  static const char* const kNorm[] = {"Norm.x", "Norm.y", "Norm.z"};
  for (int i = 0; i < 3; ++i) addReal(r, memberOffset(&OffsetSurface::norm) + int(sizeof(float)) * i, kNorm[i]);
  addReal(r, memberOffset(&OffsetSurface::dist), "Dist");
  addInteger(r, memberOffset(&OffsetSurface::surf), "Surf");
  gOffsetSurfaceClass.parameterLayout = r;
  gOffsetSurfaceClass.convert = convertsAsSurface;
  gOffsetSurfaceClass.makeSurface = offsetSurfaceMakeSurface;
}

}  // namespace iges
