// The B-spline toolkit.  Every operation that changes a curve works on a
// vector copy (so an error exit mid-way frees its temporaries) and stores
// the result into new guarded arrays at the end.
//
// Knot insertion goes one copy at a time: a copy inserted into span k with
// knots[k] <= u <= knots[k + 1] and knots[k] < knots[k + 1] keeps the curve
// whichever end of the span u sits on, so the range's last knot (where no
// span to its right exists) is inserted into the span on its left.  Every
// divisor is then a knot difference across that non-empty span, never 0.
#include "iges/iges_bspline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "iges/iges_class.h"
#include "iges/iges_messages.h"

namespace iges {

namespace {

constexpr float kRelativeKnotTolerance = 0.005f;

// A curve being changed.
struct Work {
  std::vector<float> t;
  std::vector<float> P;
  int count() const { return int(P.size() / kHomogeneous); }
  int order() const { return int(t.size()) - count(); }
};

void checkCurve(const BsplineCurve& c) {
  igesAssert(c.pointCount >= 1 && c.knotCount > c.pointCount && c.pointCount >= c.knotCount - c.pointCount &&
             c.knots != nullptr && c.points != nullptr);
  bsplineCheckKnots(c.knotCount, c.knots);
}

Work load(const BsplineCurve& c) {
  Work w;
  w.t.assign(c.knots, c.knots + c.knotCount);
  w.P.assign(c.points, c.points + size_t(c.pointCount) * kHomogeneous);
  return w;
}

float* guardedCopy(const std::vector<float>& v) {
  if (v.empty()) return nullptr;
  auto* out = static_cast<float*>(igesMalloc(v.size() * sizeof(float)));
  std::memcpy(out, v.data(), v.size() * sizeof(float));
  return out;
}

void store(const Work& w, BsplineCurve& c) {
  float* knots = guardedCopy(w.t);
  float* points = guardedCopy(w.P);
  bsplineFree(c);
  c.knotCount = int(w.t.size());
  c.knots = knots;
  c.pointCount = w.count();
  c.points = points;
}

// The index of the knot of [first, last] nearest to u and closer than tol,
// or -1; the knots there are sorted.
int nearestKnot(float u, float tol, int first, int last, const float* t) {
  const int k = int(std::upper_bound(t + first, t + last + 1, u) - t);
  int best = -1;
  float bestDistance = tol;
  for (int i : {k - 1, k}) {
    if (i < first || i > last) continue;
    const float d = std::fabs(t[i] - u);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// One copy of u into span k (knots[k] <= u <= knots[k + 1], a non-empty
// span of the range): Q(i) = a P(i) + (1 - a) P(i - 1) for the p points
// k - p + 1 .. k, a = (u - t(i)) / (t(i + p) - t(i)).
void insertOnce(Work& w, float u, int k) {
  const int p = w.order() - 1;
  const std::vector<float>& t = w.t;
  std::vector<float> Q;
  Q.reserve(w.P.size() + kHomogeneous);
  Q.insert(Q.end(), w.P.begin(), w.P.begin() + (k - p + 1) * kHomogeneous);
  for (int i = k - p + 1; i <= k; ++i) {
    const float a = (u - t[i]) / (t[i + p] - t[i]);
    for (int c = 0; c < kHomogeneous; ++c)
      Q.push_back(a * w.P[i * kHomogeneous + c] + (1 - a) * w.P[(i - 1) * kHomogeneous + c]);
  }
  Q.insert(Q.end(), w.P.begin() + k * kHomogeneous, w.P.end());
  w.P.swap(Q);
  w.t.insert(w.t.begin() + k + 1, u);
}

// Inserts u (a value inside the range) copies times.
void insertCopies(Work& w, float u, int copies) {
  for (int r = 0; r < copies; ++r) {
    const int p = w.order() - 1, count = w.count();
    const float* t = w.t.data();
    // The span left of u, or at the range's end the non-empty span
    // ending there.
    const int k = u < t[count] ? int(std::upper_bound(t + p, t + count, u) - t) - 1
                               : int(std::lower_bound(t + p, t + count, u) - t) - 1;
    insertOnce(w, u, k);
  }
}

int multiplicity(const std::vector<float>& t, float u) {
  const auto run = std::equal_range(t.begin(), t.end(), u);
  return int(run.second - run.first);
}

// Raises every distinct knot of the range to multiplicity p at least.
void insertRangeKnots(Work& w) {
  const int p = w.order() - 1;
  std::vector<float> values(w.t.begin() + p, w.t.begin() + w.count() + 1);
  values.erase(std::unique(values.begin(), values.end()), values.end());
  for (float v : values) insertCopies(w, v, std::max(0, p - multiplicity(w.t, v)));
}

// Piecewise Bezier form of a curve whose range knots all have
// multiplicity p or more: the segment over [v(j), v(j + 1)] has the p + 1
// points of the span ending the run of v(j); consecutive segments share
// the earlier one's last point.
Work bezierSegments(const Work& w) {
  const int p = w.order() - 1, count = w.count();
  std::vector<float> values(w.t.begin() + p, w.t.begin() + count + 1);
  values.erase(std::unique(values.begin(), values.end()), values.end());
  Work out;
  out.t.assign(size_t(p + 1), values.front());
  for (size_t j = 0; j + 1 < values.size(); ++j) {
    const int b = int(std::upper_bound(w.t.begin(), w.t.end(), values[j]) - w.t.begin()) - 1;
    const int first = j == 0 ? b - p : b - p + 1;
    out.P.insert(out.P.end(), w.P.begin() + first * kHomogeneous, w.P.begin() + (b + 1) * kHomogeneous);
    out.t.insert(out.t.end(), size_t(j + 2 == values.size() ? p + 1 : p), values[j + 1]);
  }
  return out;
}

// The number of segments of a curve in Bezier form of order k >= 2 (runs
// of k at the ends, k - 1 inside, increasing); any other curve is the
// error exit.
int bezierSegmentCount(const BsplineCurve& c) {
  checkCurve(c);
  const int k = bsplineOrder(c);
  igesAssert(k >= 2 && (c.pointCount - 1) % (k - 1) == 0);
  const int segments = (c.pointCount - 1) / (k - 1);
  igesAssert(segments >= 1);
  const float* t = c.knots;
  int index = 0;
  for (int run = 0; run <= segments; ++run) {
    const int length = run == 0 || run == segments ? k : k - 1;
    igesAssert(run == 0 || t[index] > t[index - 1]);
    for (int i = 1; i < length; ++i) igesAssert(t[index + i] == t[index]);
    index += length;
  }
  return segments;
}

// The knots of a Bezier form of order k with the distinct values of t.
std::vector<float> bezierKnots(const float* t, int n, int k) {
  std::vector<float> values(t, t + n);
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::vector<float> out;
  for (size_t j = 0; j < values.size(); ++j)
    out.insert(out.end(), size_t(j == 0 || j + 1 == values.size() ? k : k - 1), values[j]);
  return out;
}

// out = (x - a y) / b on homogeneous points.
void combine(float* out, const float* x, float a, const float* y, float b) {
  for (int c = 0; c < kHomogeneous; ++c) out[c] = (x[c] - a * y[c]) / b;
}

// One Bezier segment of degree d (d + 1 points) reduced to degree d - 1.
void reduceSegment(const float* P, int d, float* Q) {
  const int r = (d - 1) / 2;
  auto alpha = [d](int i) { return float(i) / float(d); };
  std::memcpy(Q, P, sizeof(float) * kHomogeneous);
  std::memcpy(Q + (d - 1) * kHomogeneous, P + d * kHomogeneous, sizeof(float) * kHomogeneous);
  const int forwardEnd = d % 2 == 0 ? r : r - 1;
  for (int i = 1; i <= forwardEnd; ++i)
    combine(Q + i * kHomogeneous, P + i * kHomogeneous, alpha(i), Q + (i - 1) * kHomogeneous, 1 - alpha(i));
  for (int i = d - 2; i > r; --i)
    combine(Q + i * kHomogeneous, P + (i + 1) * kHomogeneous, 1 - alpha(i + 1), Q + (i + 1) * kHomogeneous,
            alpha(i + 1));
  if (d % 2 == 1 && r >= 1) {
    float left[kHomogeneous], right[kHomogeneous];
    combine(left, P + r * kHomogeneous, alpha(r), Q + (r - 1) * kHomogeneous, 1 - alpha(r));
    combine(right, P + (r + 1) * kHomogeneous, 1 - alpha(r + 1), Q + (r + 1) * kHomogeneous, alpha(r + 1));
    for (int c = 0; c < kHomogeneous; ++c) Q[r * kHomogeneous + c] = 0.5f * (left[c] + right[c]);
  }
}

// A surface's rows (first direction) or columns as curves, changed by op
// and put back; every line comes out with the same knots.
template <class Op>
void forEachLine(BsplineSurface& s, bool columns, Op op) {
  const int lines = columns ? s.countU : s.countV, length = columns ? s.countV : s.countU;
  const int stride = columns ? s.countU : 1, step = columns ? 1 : s.countU;
  int& knotCount = columns ? s.knotCountV : s.knotCountU;
  float*& knots = columns ? s.knotsV : s.knotsU;
  std::vector<Work> done;
  for (int line = 0; line < lines; ++line) {
    Work w;
    w.t.assign(knots, knots + knotCount);
    for (int i = 0; i < length; ++i) {
      const float* p = s.net + (size_t(line) * step + size_t(i) * stride) * kHomogeneous;
      w.P.insert(w.P.end(), p, p + kHomogeneous);
    }
    BsplineCurve c;
    store(w, c);
    struct Holder {
      BsplineCurve& c;
      ~Holder() { bsplineFree(c); }
    } holder{c};
    op(c);
    done.push_back(load(c));
    igesAssert(done.back().t == done.front().t);
  }
  const int newLength = done.front().count();
  std::vector<float> net(size_t(newLength) * lines * kHomogeneous);
  for (int line = 0; line < lines; ++line)
    for (int i = 0; i < newLength; ++i) {
      const size_t at = columns ? size_t(i) * lines + line : size_t(line) * newLength + i;
      std::memcpy(&net[at * kHomogeneous], &done[line].P[size_t(i) * kHomogeneous], sizeof(float) * kHomogeneous);
    }
  float* newKnots = guardedCopy(done.front().t);
  float* newNet = guardedCopy(net);
  igesFree(knots);
  igesFree(s.net);
  knots = newKnots;
  knotCount = int(done.front().t.size());
  s.net = newNet;
  (columns ? s.countV : s.countU) = newLength;
}

void checkSurface(const BsplineSurface& s) {
  igesAssert(s.countU >= 1 && s.countV >= 1 && s.net != nullptr);
  igesAssert(static_cast<long long>(s.countU) * s.countV <= 0x7fffffff / kHomogeneous);
  for (bool columns : {false, true}) {
    const int n = columns ? s.knotCountV : s.knotCountU, count = columns ? s.countV : s.countU;
    igesAssert(n > count && count >= n - count);
    bsplineCheckKnots(n, columns ? s.knotsV : s.knotsU);
  }
}

// The evaluator's homogeneous points, grown as needed, never freed.
std::vector<float> gScratch;

// Samples per Bezier segment at which a reduction's error is measured:
// the error is a polynomial of the segment's degree, so samples several
// times denser than its roots find its largest value closely enough.
constexpr int kReductionSamples = 24;

// A surface record owning guarded copies of another's arrays.
struct SurfaceCopy {
  BsplineSurface s;
  explicit SurfaceCopy(const BsplineSurface& from) : s(from) {
    s.knotsU = guardedCopy(std::vector<float>(from.knotsU, from.knotsU + from.knotCountU));
    s.knotsV = guardedCopy(std::vector<float>(from.knotsV, from.knotsV + from.knotCountV));
    s.net = guardedCopy(std::vector<float>(from.net, from.net + size_t(from.countU) * from.countV * kHomogeneous));
  }
  ~SurfaceCopy() { bsplineFree(s); }
  // Hands the arrays to `to`, whose own are freed.
  void moveTo(BsplineSurface& to) {
    bsplineFree(to);
    to = s;
    s = BsplineSurface{};
  }
};

// The Cartesian point of the Bezier segment of degree d (points stride
// floats apart) at t in [0, 1], by de Casteljau in double.
void bezierPoint(const float* P, size_t stride, int d, double t, double out[3]) {
  std::vector<double> w(size_t(d + 1) * kHomogeneous);
  for (int i = 0; i <= d; ++i)
    for (int c = 0; c < kHomogeneous; ++c) w[size_t(i) * kHomogeneous + c] = P[size_t(i) * stride + size_t(c)];
  for (int r = 1; r <= d; ++r)
    for (size_t i = 0; i < size_t(d - r + 1) * kHomogeneous; ++i) w[i] = (1 - t) * w[i] + t * w[i + kHomogeneous];
  const double h = w[3] != 0 ? w[3] : 1;
  for (int c = 0; c < 3; ++c) out[c] = w[size_t(c)] / h;
}

// The largest Cartesian distance, per segment, between the lines of a
// direction in Bezier form (`from`) and the same lines reduced (`to`),
// both with the same segments.
std::vector<double> segmentErrors(const BsplineSurface& from, const BsplineSurface& to, bool columns) {
  const int lines = columns ? from.countU : from.countV;
  const int fromLength = columns ? from.countV : from.countU, toLength = columns ? to.countV : to.countU;
  const int fromOrder = columns ? from.knotCountV - from.countV : from.knotCountU - from.countU;
  const int toOrder = columns ? to.knotCountV - to.countV : to.knotCountU - to.countU;
  const int d = fromOrder - 1, e = toOrder - 1, segments = (fromLength - 1) / d;
  igesAssert(d >= 1 && e >= 1 && (toLength - 1) / e == segments);
  const size_t fromStride = size_t(columns ? from.countU : 1) * kHomogeneous;
  const size_t toStride = size_t(columns ? to.countU : 1) * kHomogeneous;
  std::vector<double> worst(size_t(segments), 0.0);
  for (int line = 0; line < lines; ++line) {
    const float* a = from.net + size_t(line) * (columns ? 1 : size_t(from.countU)) * kHomogeneous;
    const float* b = to.net + size_t(line) * (columns ? 1 : size_t(to.countU)) * kHomogeneous;
    for (int g = 0; g < segments; ++g)
      for (int k = 1; k < kReductionSamples; ++k) {
        const double t = double(k) / kReductionSamples;
        double p[3], q[3];
        bezierPoint(a + size_t(g) * d * fromStride, fromStride, d, t, p);
        bezierPoint(b + size_t(g) * e * toStride, toStride, e, t, q);
        const double dist = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                      (p[2] - q[2]) * (p[2] - q[2]));
        worst[size_t(g)] = std::max(worst[size_t(g)], dist);
      }
  }
  return worst;
}

void lowerDirectionWithin(BsplineSurface& s, bool columns, int order, float tolerance) {
  forEachLine(s, columns, [](BsplineCurve& c) { bsplineToBezier(c); });
  for (;;) {
    SurfaceCopy reduced(s);
    forEachLine(reduced.s, columns, [order](BsplineCurve& c) { bsplineSetOrder(order, c); });
    const std::vector<double> errors = segmentErrors(s, reduced.s, columns);
    const int knotCount = columns ? s.knotCountV : s.knotCountU;
    const float* knots = columns ? s.knotsV : s.knotsU;
    std::vector<float> breaks(knots, knots + knotCount);
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    std::vector<float> midpoints;
    for (size_t g = 0; g < errors.size(); ++g) {
      const float m = 0.5f * (breaks[g] + breaks[g + 1]);
      // A segment too short to halve in float stays as it is.
      if (errors[g] > double(tolerance) && m > breaks[g] && m < breaks[g + 1]) midpoints.push_back(m);
    }
    if (midpoints.empty() || errors.size() + midpoints.size() > size_t(kMaxReducedSegments)) {
      reduced.moveTo(s);
      return;
    }
    forEachLine(s, columns, [&midpoints](BsplineCurve& c) {
      for (float m : midpoints) bsplineInsertKnot(m, c);
    });
  }
}

bool clampedAtBothEnds(int knotCount, const float* t, int count) {
  const int p = knotCount - count - 1;
  for (int i = 0; i < p; ++i)
    if (t[i] != t[p] || t[knotCount - 1 - i] != t[count]) return false;
  return true;
}

// One line of rotateClosed: right part, then the left part moved by the
// range length and scaled to the joint's weight.
void rotateLine(float s, BsplineCurve& c) {
  const int p = bsplineOrder(c) - 1;
  const float length = c.knots[c.pointCount] - c.knots[p];
  BsplineCurve left, right;
  struct Holder {
    BsplineCurve &l, &r;
    ~Holder() { bsplineFree(l), bsplineFree(r); }
  } holder{left, right};
  bsplineSplit(s, c, left, right);
  igesAssert(left.pointCount > 0 && right.pointCount > 0);
  Work w;
  w.t.assign(right.knots, right.knots + right.knotCount - 1);
  for (int i = p + 1; i < left.knotCount; ++i) w.t.push_back(left.knots[i] + length);
  w.P.assign(right.points, right.points + size_t(right.pointCount) * kHomogeneous);
  const float joint = right.points[size_t(right.pointCount - 1) * kHomogeneous + 3];
  const float f = left.points[3] != 0.0f ? joint / left.points[3] : 1.0f;
  for (size_t i = kHomogeneous; i < size_t(left.pointCount) * kHomogeneous; ++i) w.P.push_back(left.points[i] * f);
  store(w, c);
}

}  // namespace

void bsplineFree(BsplineCurve& curve) {
  igesFree(curve.knots);
  igesFree(curve.points);
  curve = BsplineCurve{};
}

void bsplineFree(BsplineSurface& surface) {
  igesFree(surface.knotsU);
  igesFree(surface.knotsV);
  igesFree(surface.net);
  surface = BsplineSurface{};
}

float knotTolerance(int knotCount, const float* knots) {
  const float range = (knots[knotCount - 1] - knots[0]) * kRelativeKnotTolerance;
  return knotCount > 2 ? range / float(knotCount - 1) : range;
}

void bsplineCheckKnots(int knotCount, const float* knots) {
  igesAssert(knotCount >= 1 && knots != nullptr);
  // Quiet comparisons: a NaN fails them without raising the invalid flag;
  // one verdict for the whole vector keeps the loop branch-free (the
  // evaluator checks on every call).
  bool ok = std::isfinite(knots[0]);
  for (int i = 1; i < knotCount; ++i) ok &= std::isfinite(knots[i]) & std::isgreaterequal(knots[i], knots[i - 1]);
  igesAssert(ok);
}

int bsplineSnapKnot(float& u, int knotCount, const float* knots) {
  bsplineCheckKnots(knotCount, knots);
  const float tol = knotTolerance(knotCount, knots);
  int found = 0;
  if (!std::isfinite(u)) return 0;
  for (int i = 0; i < knotCount; ++i)
    if (std::fabs(knots[i] - u) < tol) {
      ++found;
      u = knots[i];
    }
  return found;
}

int bsplineLocateKnot(int& span, int& multiplicity, float& u, int degree, int knotCount, const float* knots) {
  igesAssert(degree >= 0 && knotCount >= 2LL * degree + 2);
  bsplineCheckKnots(knotCount, knots);
  span = -1;
  multiplicity = 0;
  const int count = knotCount - degree - 1;
  // All knots equal, or an empty range: nothing to locate in.
  if (!(knots[count] > knots[degree]) || !std::isfinite(u)) return -1;
  const int snap = nearestKnot(u, knotTolerance(knotCount, knots), degree, count, knots);
  if (snap >= 0) u = knots[snap];
  if (u < knots[degree] || u > knots[count]) return -1;
  span = bsplineFindSpan(u, degree, knotCount, knots);
  const auto run = std::equal_range(knots, knots + knotCount, u);
  multiplicity = int(run.second - run.first);
  return span;
}

int bsplineFindSpan(float u, int start, int knotCount, const float* knots) {
  const int last = knotCount - start - 1;
  // Ordered comparisons with a NaN would raise the invalid flag.
  if (std::isnan(u)) return -last;
  if (u == knots[last + 1]) return last;
  // The knots do not decrease: the first such i is the last knot at or
  // below u, when the next one lies above it.
  const int i = int(std::upper_bound(knots + start, knots + last + 1, u) - knots) - 1;
  return i >= start && u < knots[i + 1] ? i : -last;
}

void bsplineInsertKnot(float u, BsplineCurve& curve) {
  checkCurve(curve);
  const int p = bsplineOrder(curve) - 1;
  int span, s;
  if (bsplineLocateKnot(span, s, u, p, curve.knotCount, curve.knots) < 0 || s >= p) return;
  Work w = load(curve);
  insertCopies(w, u, p - s);
  store(w, curve);
}

void bsplineSplit(float u, const BsplineCurve& curve, BsplineCurve& left, BsplineCurve& right) {
  checkCurve(curve);
  bsplineFree(left);
  bsplineFree(right);
  const int p = bsplineOrder(curve) - 1;
  int span, m;
  if (bsplineLocateKnot(span, m, u, p, curve.knotCount, curve.knots) < 0) return;
  Work w = load(curve);
  insertCopies(w, u, std::max(0, p - m));
  const int a = int(std::lower_bound(w.t.begin(), w.t.end(), u) - w.t.begin());
  const int b = int(std::upper_bound(w.t.begin(), w.t.end(), u) - w.t.begin()) - 1;
  // Left: the knots before u's run and u p + 1 times, the points up to the
  // left limit at u.  Right: u p + 1 times and the knots after the run,
  // the points from the right limit on.
  if (a >= p + 1) {
    Work l;
    l.t.assign(w.t.begin(), w.t.begin() + a);
    l.t.insert(l.t.end(), size_t(p + 1), u);
    l.P.assign(w.P.begin(), w.P.begin() + a * kHomogeneous);
    store(l, left);
  }
  if (w.count() - (b - p) >= p + 1) {
    Work r;
    r.t.assign(size_t(p + 1), u);
    r.t.insert(r.t.end(), w.t.begin() + b + 1, w.t.end());
    r.P.assign(w.P.begin() + (b - p) * kHomogeneous, w.P.end());
    store(r, right);
  }
}

void bsplineToBezier(BsplineCurve& curve) {
  checkCurve(curve);
  if (bsplineOrder(curve) < 2) return;
  Work w = load(curve);
  if (!(w.t[w.count()] > w.t[w.order() - 1])) return;
  insertRangeKnots(w);
  store(bezierSegments(w), curve);
}

void bezierElevate(BsplineCurve& curve) {
  const int segments = bezierSegmentCount(curve), k = bsplineOrder(curve);
  Work w;
  w.t = bezierKnots(curve.knots, curve.knotCount, k + 1);
  w.P.resize(size_t(segments * k + 1) * kHomogeneous);
  for (int s = 0; s < segments; ++s) {
    const float* P = curve.points + size_t(s) * (k - 1) * kHomogeneous;
    float* Q = &w.P[size_t(s) * k * kHomogeneous];
    for (int j = 0; j <= k; ++j) {
      const float a = float(j) / float(k);
      for (int c = 0; c < kHomogeneous; ++c) {
        const float before = j > 0 ? P[(j - 1) * kHomogeneous + c] : 0.0f;
        const float at = j < k ? P[j * kHomogeneous + c] : 0.0f;
        Q[j * kHomogeneous + c] = j == 0 ? at : j == k ? before : a * before + (1 - a) * at;
      }
    }
  }
  store(w, curve);
}

void bezierReduce(BsplineCurve& curve) {
  const int segments = bezierSegmentCount(curve), k = bsplineOrder(curve);
  igesAssert(k >= 3);
  const int d = k - 1;
  Work w;
  w.t = bezierKnots(curve.knots, curve.knotCount, k - 1);
  w.P.resize(size_t(segments * (d - 1) + 1) * kHomogeneous);
  std::vector<float> Q(size_t(d) * kHomogeneous);
  for (int s = 0; s < segments; ++s) {
    reduceSegment(curve.points + size_t(s) * d * kHomogeneous, d, Q.data());
    std::copy(Q.begin(), Q.end(), w.P.begin() + size_t(s) * (d - 1) * kHomogeneous);
  }
  // A negative weight is the same point as its negation; the writer wants
  // positive weights.
  for (size_t i = 0; i < w.P.size(); i += kHomogeneous)
    if (w.P[i + 3] < 0)
      for (int c = 0; c < kHomogeneous; ++c) w.P[i + c] = -w.P[i + c];
  store(w, curve);
}

void bsplineSetOrder(int order, BsplineCurve& curve) {
  igesAssert(order >= 2);
  bsplineToBezier(curve);
  while (bsplineOrder(curve) > order) bezierReduce(curve);
  while (bsplineOrder(curve) < order) bezierElevate(curve);
}

void bsplineRefineWidest(int count, BsplineCurve& curve) {
  checkCurve(curve);
  const int order = bsplineOrder(curve);
  while (count > 0) {
    const int p = bsplineOrder(curve) - 1;
    int widest = p;
    for (int i = p; i < curve.pointCount; ++i)
      if (curve.knots[i + 1] - curve.knots[i] > curve.knots[widest + 1] - curve.knots[widest]) widest = i;
    bsplineInsertKnot(0.5f * (curve.knots[widest] + curve.knots[widest + 1]), curve);
    count -= order;
  }
}

void bsplineSurfaceToBezier(BsplineSurface& surface) {
  checkSurface(surface);
  forEachLine(surface, false, [](BsplineCurve& c) { bsplineToBezier(c); });
  forEachLine(surface, true, [](BsplineCurve& c) { bsplineToBezier(c); });
}

void bsplineSurfaceSetOrder(int order, BsplineSurface& surface) {
  checkSurface(surface);
  igesAssert(order >= 2);
  if (surface.knotCountU - surface.countU > order)
    forEachLine(surface, false, [order](BsplineCurve& c) { bsplineSetOrder(order, c); });
  if (surface.knotCountV - surface.countV > order)
    forEachLine(surface, true, [order](BsplineCurve& c) { bsplineSetOrder(order, c); });
}

void bsplineSurfaceLowerOrderWithin(int order, float tolerance, BsplineSurface& surface) {
  checkSurface(surface);
  igesAssert(order >= 2);
  if (surface.knotCountU - surface.countU > order) lowerDirectionWithin(surface, false, order, tolerance);
  if (surface.knotCountV - surface.countV > order) lowerDirectionWithin(surface, true, order, tolerance);
}

int bsplineSurfaceRotateClosed(bool alongV, float s, BsplineSurface& surface) {
  checkSurface(surface);
  const int knotCount = alongV ? surface.knotCountV : surface.knotCountU;
  const int count = alongV ? surface.countV : surface.countU;
  const float* t = alongV ? surface.knotsV : surface.knotsU;
  const int p = knotCount - count - 1;
  // The split snaps s onto a knot close to it; the rotation starts there.
  bsplineSnapKnot(s, knotCount, t);
  if (p < 1 || !clampedAtBothEnds(knotCount, t, count) || !(s > t[p] && s < t[count])) return 0;
  forEachLine(surface, alongV, [s](BsplineCurve& c) { rotateLine(s, c); });
  return 1;
}

void bsplineCheckCurve(const BsplineCurve& curve) { checkCurve(curve); }

int bsplineEvaluate(const BsplineCurve& curve, float u, float out[3]) {
  checkCurve(curve);
  return bsplineEvaluateChecked(curve, u, out);
}

int bsplineEvaluateChecked(const BsplineCurve& curve, float u, float out[3]) {
  const int p = bsplineOrder(curve) - 1, count = curve.pointCount;
  const float* t = curve.knots;
  const float tol = knotTolerance(curve.knotCount, t);
  const float first = t[p], last = t[count];
  if (!std::isfinite(u)) return 0;
  if (!(u >= first - tol && u <= last + tol) || !(last > first)) return 0;
  u = std::clamp(u, first, last);
  const int snap = nearestKnot(u, tol, p, count, t);
  if (snap >= 0) u = t[snap];
  // Span k with t[k] <= u < t[k + 1] and u's multiplicity s there; at the
  // range's end the non-empty span ending there, s = 0.
  int k, s = 0;
  if (u < last) {
    k = int(std::upper_bound(t + p, t + count, u) - t) - 1;
    if (t[k] == u) s = k + 1 - int(std::lower_bound(t, t + k, u) - t);
  } else {
    k = int(std::lower_bound(t + p, t + count, u) - t) - 1;
  }
  const float* P = curve.points;
  const float* h;
  if (s >= p) {
    h = P + size_t(k - p) * kHomogeneous;
  } else {
    if (gScratch.size() < size_t(p + 1) * kHomogeneous) gScratch.resize(size_t(p + 1) * kHomogeneous);
    float* d = gScratch.data();
    std::memcpy(d, P + size_t(k - p) * kHomogeneous, sizeof(float) * kHomogeneous * (p - s + 1));
    for (int r = 1; r <= p - s; ++r)
      for (int i = k - s; i >= k - p + r; --i) {
        const float a = (u - t[i]) / (t[i + p + 1 - r] - t[i]);
        float* di = d + (i - (k - p)) * kHomogeneous;
        for (int c = 0; c < kHomogeneous; ++c) di[c] = (1 - a) * di[c - kHomogeneous] + a * di[c];
      }
    h = d + (p - s) * kHomogeneous;
  }
  if (h[3] == 0) return 0;
  for (int c = 0; c < 3; ++c) out[c] = h[c] / h[3];
  return 1;
}

void bsplineDeBoor(int knotCount, const float* knots, int count, const float* points, size_t stride, float u,
                   float out[kHomogeneous]) {
  const int p = knotCount - count - 1;
  igesAssert(p >= 0 && count >= 1 && knots && points);
  bsplineWithFixedDegree(p, [&](auto degree) {
    if constexpr (degree() > 0) {
      bsplineDeBoorFixed<degree()>(knots, count, points, stride, u, out);
    } else {
      const int k = bsplinedetail::deBoorSpan(p, knots, count, u);
      // Degree 0, or one above the fixed ones; the heap only for a degree
      // above any a file is likely to hold.
      constexpr int kLocalPoints = 8;
      float local[kLocalPoints][kHomogeneous] = {};
      std::vector<float> wide(p + 1 > kLocalPoints ? size_t(p + 1) * kHomogeneous : 0);
      auto* rows = p + 1 > kLocalPoints ? reinterpret_cast<float(*)[kHomogeneous]>(wide.data()) : local;
      for (int j = 0; j <= p; ++j)
        std::memcpy(rows[j], points + size_t(k - p + j) * stride, sizeof(float) * kHomogeneous);
      for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) bsplinedetail::deBoorStep(knots, p, k, r, j, u, rows);
      std::memcpy(out, rows[p], sizeof(float) * kHomogeneous);
    }
  });
}

float* bsplineSampleParameters(int pointCount, int knotCount, const float* knots) {
  bsplineCheckKnots(knotCount, knots);
  const int m = knotCount - pointCount - 1;
  igesAssert(pointCount >= 1 && m >= 1);
  // The runs of equal knots: m + 1 at the ends, m or m + 1 inside.
  std::vector<int> runs;
  for (int i = 0; i < knotCount; ++i) {
    if (i == 0 || knots[i] != knots[i - 1]) runs.push_back(0);
    ++runs.back();
  }
  igesAssert(runs.size() >= 2 && runs.front() == m + 1 && runs.back() == m + 1);
  long long values = 1;
  for (size_t r = 1; r < runs.size(); ++r) {
    igesAssert(runs[r] == m || runs[r] == m + 1);
    values += m + (r + 1 < runs.size() && runs[r] == m + 1 ? 1 : 0);
  }
  igesAssert(values == pointCount);
  auto* out = static_cast<float*>(igesMalloc(sizeof(float) * size_t(pointCount)));
  int at = 0, index = runs.front();
  float previous = knots[0];
  out[at++] = previous;
  for (size_t r = 1; r < runs.size(); ++r) {
    const float next = knots[index];
    for (int j = 1; j < m; ++j) out[at++] = previous + (next - previous) * float(j) / float(m);
    out[at++] = next;
    if (r + 1 < runs.size() && runs[r] == m + 1) out[at++] = next;
    previous = next;
    index += runs[r];
  }
  return out;
}

}  // namespace iges
