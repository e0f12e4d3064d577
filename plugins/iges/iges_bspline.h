// The IGES reader's B-spline toolkit: rational curves and surfaces in
// homogeneous float32 form, brought into the shape and order the scene
// writer receives.  Knots are located with a tolerance relative to the knot
// range, knots inserted (Boehm, one copy at a time), curves split, cut into
// Bezier segments, raised and lowered in degree, evaluated (de Boor), and
// parameter lists built for sampling.
//
// Precision: every stored value stays float32, as the entities hand them
// over; the counts that come out are what the NURBS output relies on.
//
// Records: a curve is its knot count and knots (non-decreasing), its
// control-point count and points, each point 4 floats (w x, w y, w z, w);
// order = knot count - point count, degree p = order - 1.  The curve's
// parameter range is [knots[p], knots[pointCount]].  The arrays come from
// the reader's guarded allocation (iges_class.h) and belong to the record's
// holder; an operation that changes a curve allocates new arrays, frees the
// old ones and stores the new pointers and counts in the record.
//
// Bad data: the records come from files, so every entry point checks the
// record before it reads an array: an order below 1, fewer points than the
// order, a missing array, a non-finite knot or a knot below its predecessor
// takes the error exit with the internal code (igesAssert).  During an
// import that ends the import; nothing is read outside the arrays and no
// array of the record is lost.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace iges {

// Floats of one homogeneous point.
constexpr int kHomogeneous = 4;

struct BsplineCurve {
  int knotCount = 0;
  float* knots = nullptr;
  int pointCount = 0;
  float* points = nullptr;  // pointCount x kHomogeneous
};

// A control net stored row after row: a row (countU consecutive points) is
// a curve of the first direction over knotsU, a column (stride countU) a
// curve of the second direction over knotsV.
struct BsplineSurface {
  int knotCountU = 0;
  float* knotsU = nullptr;
  int knotCountV = 0;
  float* knotsV = nullptr;
  int countU = 0;  // row length
  int countV = 0;  // row count
  float* net = nullptr;  // countU x countV x kHomogeneous
};

inline int bsplineOrder(const BsplineCurve& c) { return c.knotCount - c.pointCount; }

// Frees the arrays (igesFree) and empties the record.
void bsplineFree(BsplineCurve& curve);
void bsplineFree(BsplineSurface& surface);

// The tolerance within which a parameter equals a knot: (last knot - first
// knot) x 0.005, divided by (knotCount - 1) when there are more than two
// knots.  0 when all knots are equal.
float knotTolerance(int knotCount, const float* knots);

// Checks knots as the entry points do: at least one, all finite and none
// below its predecessor; else the error exit.
void bsplineCheckKnots(int knotCount, const float* knots);

// Counts the knots closer to u than knotTolerance; u becomes the last of
// them.  Returns the count (0: u unchanged).
int bsplineSnapKnot(float& u, int knotCount, const float* knots);

// The span of u for a curve of the degree (knotCount - degree - 1 control
// points): u is first snapped to a knot of the range within knotTolerance;
// then span is the index k in [degree, pointCount - 1] with
// knots[k] <= u < knots[k + 1], or pointCount when u is the range's last
// knot, and multiplicity the number of knots equal to u.  u outside the
// range, or a knot vector whose knots are all equal (no range to divide),
// gives span -1 and multiplicity 0.  Returns span.
int bsplineLocateKnot(int& span, int& multiplicity, float& u, int degree, int knotCount, const float* knots);

// The span of u, searched from start: the first index i in [start, last]
// with knots[i] <= u < knots[i + 1], last = knotCount - start - 1; u equal
// to knots[last + 1] gives last.  Otherwise (u outside, or not a number)
// -last, the negative of the last index tried.  The knots must not
// decrease.
int bsplineFindSpan(float u, int start, int knotCount, const float* knots);

// Inserts u (snapped as above) until it has multiplicity p; the curve is
// unchanged when u lies outside the range or already has multiplicity p or
// more.  The curve's shape is kept.
void bsplineInsertKnot(float u, BsplineCurve& curve);

// Splits the curve at u into left (the range up to u) and right (from u)
// without changing it; both get new arrays and any arrays they held are
// freed first.  The two share the point at u.  u outside the range gives
// two empty curves (counts 0, arrays null); a side with fewer points than
// the order (the split at a range end) is empty.  A knot of u of
// multiplicity above p (a jump) ends the left side at the left limit and
// starts the right side at the right limit.
void bsplineSplit(float u, const BsplineCurve& curve, BsplineCurve& left, BsplineCurve& right);

// Piecewise Bezier form: every knot of the range with multiplicity p
// exactly (one run of p + 1 at each end), segments sharing their end
// points, points = segments x p + 1.  An unclamped curve is cut to its
// range; an interior knot above multiplicity p (a jump) keeps the left
// side's end point there and drops the points after it up to the right
// side's start.
void bsplineToBezier(BsplineCurve& curve);

// On a curve in Bezier form of order k >= 2: the degree raised by one
// (exactly, the shape kept), or lowered by one (k >= 3) by the standard
// reduction formulas, first half forward, second half backward and the
// middle point of an odd segment averaged; a reduced point of negative
// weight is negated whole.  Every knot gains, or loses, one in
// multiplicity.  A curve not in Bezier form is the error exit.
void bezierElevate(BsplineCurve& curve);
void bezierReduce(BsplineCurve& curve);

// Bezier form (bsplineToBezier) of the order (>= 2), reached by reduction
// or elevation.
void bsplineSetOrder(int order, BsplineCurve& curve);

// While count > 0: the widest knot interval of the range (the first of
// equal ones) gets its midpoint inserted, and count loses the curve's order
// at entry.
void bsplineRefineWidest(int count, BsplineCurve& curve);

// Bezier form in both directions: every row, then every column.
void bsplineSurfaceToBezier(BsplineSurface& surface);
// Bezier form of at most the order (>= 2) in each direction whose order
// exceeds it, by bsplineSetOrder on every row or column; a direction at or
// below the order is left alone.
void bsplineSurfaceSetOrder(int order, BsplineSurface& surface);

// Bezier form (bsplineSurfaceToBezier) of at most the order in each
// direction whose order exceeds it, every reduced line within tolerance
// (model units, Cartesian) of the line it replaces: the Bezier segments of
// a direction are halved at their midpoints, in every line alike, until
// each reduces within it, or until the direction has kMaxReducedSegments
// segments (then the last reduction stands).  A degree reduction of a
// whole long segment can miss by far more than the surface's size allows;
// the error of the net's lines bounds the surface's (its basis functions
// are positive and sum to one).
constexpr int kMaxReducedSegments = 256;
void bsplineSurfaceLowerOrderWithin(int order, float tolerance, BsplineSurface& surface);

// A closed direction (its lines clamped, each line's first and last point
// the same Cartesian point) started at s, strictly inside its range
// [a, b], instead of at a: every line becomes its part over [s, b]
// followed by its part over [a, s] moved up by b - a, the two joined at b
// (a knot of multiplicity p there), so the range becomes [s, s + b - a]
// and the surface keeps its shape.  The moved part is scaled to the joint
// point's weight.  Returns 0, with the surface unchanged, when a line is
// not clamped at both ends or s does not lie inside the range.
int bsplineSurfaceRotateClosed(bool alongV, float s, BsplineSurface& surface);

// The Cartesian point of the curve at u into out[3]: 1, or 0 when u lies
// outside the range by more than knotTolerance (a u within it is taken at
// the range's end) or the point's weight is 0.  Not thread-safe: it keeps
// one scratch array across calls.
int bsplineEvaluate(const BsplineCurve& curve, float u, float out[3]);
// The checks bsplineEvaluate makes (counts, arrays, knots), the error exit
// on a fault; they take the curve's whole length, so a caller evaluating
// one curve at many parameters checks it once and then calls
// bsplineEvaluateChecked, which is bsplineEvaluate without them.
void bsplineCheckCurve(const BsplineCurve& curve);
int bsplineEvaluateChecked(const BsplineCurve& curve, float u, float out[3]);
// The homogeneous point at exactly u (no snapping to a knot; u clamped to
// the range [knots[p], knots[count]]) of count points spaced stride floats
// apart, a row or a column of a net, by de Boor's algorithm.  The knots
// are not checked here: the caller checks them once for many calls.
void bsplineDeBoor(int knotCount, const float* knots, int count, const float* points, size_t stride, float u,
                   float out[kHomogeneous]);

// bsplineDeBoor at a degree known at compile time (knotCount = count +
// kDegree + 1), inline, for a caller that evaluates one curve at many
// parameters: the same operations in the same order, so the same point,
// bit for bit.
template <int kDegree>
void bsplineDeBoorFixed(const float* knots, int count, const float* points, size_t stride, float u,
                        float out[kHomogeneous]);

// f(std::integral_constant<int, p>{}) for a degree p that
// bsplineDeBoorFixed is instantiated for (the low degrees of nearly every
// file), else f(std::integral_constant<int, -1>{}), whose caller takes
// bsplineDeBoor.
template <class F>
decltype(auto) bsplineWithFixedDegree(int p, F&& f) {
  switch (p) {
    case 1: return f(std::integral_constant<int, 1>{});
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    case 4: return f(std::integral_constant<int, 4>{});
    case 5: return f(std::integral_constant<int, 5>{});
    default: return f(std::integral_constant<int, -1>{});
  }
}

namespace bsplinedetail {

// The non-empty span k of the degree-p knots holding u, u clamped onto
// the range first (the last span at the range's end).
inline int deBoorSpan(int p, const float* knots, int count, float& u) {
  const float first = knots[p], last = knots[count];
  u = std::clamp(u, first, last);
  const int k = u < last ? int(std::upper_bound(knots + p, knots + count, u) - knots) - 1
                         : int(std::lower_bound(knots + p, knots + count, u) - knots) - 1;
  return std::clamp(k, p, count - 1);
}

// Step (r, j) of de Boor's triangle on the points k - p .. k, round r
// running j from p down to r: point j becomes (1 - a) point j - 1 +
// a point j, a = (u - t(i)) / (t(i + p + 1 - r) - t(i)) at i = k - p + j,
// or 0 over an empty knot span.
inline void deBoorStep(const float* knots, int p, int k, int r, int j, float u, float (*d)[kHomogeneous]) {
  const int i = k - p + j;
  const float span = knots[i + p + 1 - r] - knots[i];
  const float a = span > 0.0f ? (u - knots[i]) / span : 0.0f;
  for (int c = 0; c < kHomogeneous; ++c) d[j][c] = (1 - a) * d[j - 1][c] + a * d[j][c];
}

}  // namespace bsplinedetail

template <int kDegree>
void bsplineDeBoorFixed(const float* knots, int count, const float* points, size_t stride, float u,
                        float out[kHomogeneous]) {
  static_assert(kDegree >= 1);
  const int k = bsplinedetail::deBoorSpan(kDegree, knots, count, u);
  float d[kDegree + 1][kHomogeneous];
  for (int j = 0; j <= kDegree; ++j)
    std::memcpy(d[j], points + size_t(k - kDegree + j) * stride, sizeof(float) * kHomogeneous);
  // Unrolled whole (the compiler leaves a nest this deep rolled by
  // itself), the points stay in registers: half the instructions.
#pragma GCC unroll 8
  for (int r = 1; r <= kDegree; ++r)
#pragma GCC unroll 8
    for (int j = kDegree; j >= r; --j) bsplinedetail::deBoorStep(knots, kDegree, k, r, j, u, d);
  std::memcpy(out, d[kDegree], sizeof(float) * kHomogeneous);
}

// pointCount parameters (a new guarded array), one per control point, of a
// knot vector in Bezier form whose interior breakpoints have multiplicity
// m = knotCount - pointCount - 1: the first knot of the range, then for
// each following breakpoint m - 1 evenly spaced values inside the interval
// and the breakpoint; a breakpoint of multiplicity m + 1 comes twice.
// Another knot vector is the error exit.
float* bsplineSampleParameters(int pointCount, int knotCount, const float* knots);

}  // namespace iges
