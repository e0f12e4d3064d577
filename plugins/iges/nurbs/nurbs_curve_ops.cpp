// NURBS Curve operations: degree change, transforms, joining, reversal,
// reparametrisation, end clamping, refinement, evaluation, sample points
// and polylines, two one-dimensional searches, and the clean-up of
// parameter-plane polylines.  The B-spline arithmetic is the toolkit's
// (iges_bspline.h); every operation keeps filled counts equal to counts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_profile.h"

namespace iges {

namespace {

// evaluate accepts parameters this fraction of the knot span (per knot
// interval) outside the knots and answers the end point there.
constexpr float kEvaluateSlack = 0.0001f;
// closestParameter stops when its step falls to this fraction of the span.
constexpr float kSearchStepFloor = 1e-8f;
// Stands in for the squared distance where the evaluator fails, so a failed probe loses against a
// real one.
constexpr float kFailedDistance = 1e30f;
// solveCoordinate's tolerances, fractions of the extent and the interval.
constexpr float kSolveFraction = 1e-8f;
// A float bisection reaches adjacent floats well within this many steps.
constexpr int kMaxBisections = 200;
// thinPolyline keeps at most about this many vertices.
constexpr int kThinLimit = 256;
// A pass that swaps nothing ends the work sooner.
constexpr int kUntanglePasses = 5;

// Points are stored as (x*w, y*w, z*w, w), so the weight is at [3]. The index is not checked here.
float* pointAt(NURBSCurve* c, int i) { return c->points + size_t(i) * kHomogeneous; }

// To be called after an edit that can move a Cartesian point; curveBounds would otherwise go on
// using the old box.
void resetBounds(NURBSCurve* c) { c->flags &= ~kNurbsBoundsValid; }

// The knot span tolerance of evaluate.
float evaluateSlack(int knotCount, const float* knots) {
  // Eight knots from 0 to 1 give 0.0001 / 7, about 0.000014. With only two knots the whole
  // fraction of the span applies.
  const float span = knots[knotCount - 1] - knots[0];
  return knotCount > 2 ? kEvaluateSlack * span / float(knotCount - 1) : kEvaluateSlack * span;
}
float evaluateSlack(const NURBSCurve* c) { return evaluateSlack(c->knotCount, c->knots); }

// The counts must agree: a cubic (order 4) with 4 points has 8 knots.
void requireCurve(const NURBSCurve* c) {
  igesAssert(c->order >= 1 && c->knots && c->points && c->pointCount >= c->order &&
             c->knotCount == c->pointCount + c->order);
}

float squaredDistance3(const float a[3], const float b[3]) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

}  // namespace

// Does nothing when the order already matches, so the curve then keeps its present form and flags.
void curveSetOrder(NURBSCurve* self, int order) {
  igesAssert(self->order > 0);
  if (order == self->order) return;
  // The view shares the arrays of self. The toolkit works on the view, and curveAdopt puts the
  // resulting arrays and counts back; leaving it out would strand self with outdated ones.
  BsplineCurve c = curveView(self);
  // The toolkit's Bezier form shares each joint point between its two
  // segments, so no coincident pair is left to merge.
  bsplineSetOrder(order, c);
  curveAdopt(self, c);
  self->flags |= kNurbsSegmentForm;
}

// Transforms the points from firstIndex to the end. A firstIndex equal to pointCount is allowed
// and leaves the points as they are.
void curveTransform(NURBSCurve* self, int firstIndex, const float* matrix) {
  igesAssert(firstIndex >= 0 && firstIndex <= self->pointCount);
  mat4TransformPoints4(matrix, self->pointCount - firstIndex, self->points + size_t(firstIndex) * kHomogeneous);
  resetBounds(self);
}

void curveTranslate(NURBSCurve* self, int firstIndex, float dx, float dy, float dz) {
  igesAssert(firstIndex >= 0 && firstIndex <= self->pointCount);
  for (int i = firstIndex; i < self->pointCount; ++i) {
    float* p = pointAt(self, i);
    // The stored coordinates carry the weight, so the offset must too: x = 3 with w = 2 is stored
    // as 6, dx = 1 makes it 8, and 8 / 2 = 4.
    p[0] += dx * p[3], p[1] += dy * p[3], p[2] += dz * p[3];
  }
  resetBounds(self);
}

// Appends other in either case; the result only tells whether the ends met within tolerance (1) or
// not (0). The curve of lower order is raised first, so other may be changed as well.
int curveAppend(NURBSCurve* self, NURBSCurve* other) {
  requireCurve(self);
  requireCurve(other);
  if (self->order < other->order) curveSetOrder(self, other->order);
  if (other->order < self->order) curveSetOrder(other, self->order);
  // The orders are equal by now, so k is also the point count of other. Its first order knots are
  // dropped, which keeps knotCount = pointCount + order.
  const int k = other->knotCount - other->order;
  float end[3], start[3];
  cartesianPoint(pointAt(self, self->pointCount - 1), end);
  cartesianPoint(other->points, start);
  const float gap = std::sqrt(squaredDistance3(end, start));
  int joined = 1;
  // The tolerance is relative to the size of self. The negated test also reports a NaN gap as not
  // joined.
  if (gap != 0.0f && !(gap < kNurbsClosedDistance * curveExtent(self))) joined = 0;
  const bool hadBounds = self->flags & kNurbsBoundsValid;
  // Makes the knots of other continue from the last knot of self: 0,0,1,1 followed by 0,0,1,1
  // becomes 0,0,1,1,2,2.
  const float shift = self->knots[self->knotCount - 1] - other->knots[0];
  const int oldPoints = self->pointCount, oldKnots = self->knotCount;
  // Growing may move the arrays, so pointers into them are taken only afterwards.
  growFloats(self->knots, self->knotCapacity, oldKnots + k, 1);
  growFloats(self->points, self->pointCapacity, oldPoints + other->pointCount, kHomogeneous);
  for (int i = 0; i < k; ++i) self->knots[oldKnots + i] = other->knots[other->order + i] + shift;
  std::memcpy(pointAt(self, oldPoints), other->points, sizeof(float) * size_t(other->pointCount) * kHomogeneous);
  // The first appended point becomes an exact copy of the last old one, weight included, so the
  // joint has no gap. This happens for every nonzero gap, even when the result is 0.
  if (gap != 0.0f) std::memcpy(pointAt(self, oldPoints), pointAt(self, oldPoints - 1), sizeof(float) * kHomogeneous);
  self->knotCount = self->knotsFilled = oldKnots + k;
  self->pointCount = self->pointsFilled = oldPoints + other->pointCount;
  // The samples belong to the old point count and are dropped.
  igesFree(self->samplePoints);
  self->samplePoints = nullptr;
  // A box that was valid is widened by that of other instead of being rebuilt. The point replaced
  // at the joint lies in the old box already.
  if (hadBounds) {
    curveBounds(other, nullptr, nullptr);
    for (int a = 0; a < 3; ++a) {
      self->boundsMin[a] = std::min(self->boundsMin[a], other->boundsMin[a]);
      self->boundsMax[a] = std::max(self->boundsMax[a], other->boundsMax[a]);
    }
  }
  // A flag survives only if both curves have it.
  self->flags &= other->flags;
  return joined;
}

// Maps the domain, from knot order-1 to knot knotCount-order, onto a..b; knots outside it follow
// the same linear map. Control points are untouched, so the cached box stays usable.
void curveReparametrize(NURBSCurve* self, float a, float b) {
  igesAssert(b > a && self->order >= 1 && self->knotCount >= 2 * self->order - 1 && self->knots);
  const float c = self->knots[self->order - 1], d = self->knots[self->knotCount - self->order];
  // With order 2, knots 0,0,2,2 mapped to 10..11 give f = 0.5 and 10,10,11,11. An empty domain has
  // no scale, so its knots are only shifted to a.
  const float f = d != c ? (b - a) / (d - c) : 1.0f;
  for (int i = 0; i < self->knotCount; ++i) self->knots[i] = a + (self->knots[i] - c) * f;
}

// Scales all four components, so a nonzero factor leaves the Cartesian position alone and changes
// only how strongly the point pulls the curve. The first point is excluded.
void curveScalePoint(NURBSCurve* self, int index, float factor) {
  igesAssert(index > 0 && index < self->pointCount);
  float* p = pointAt(self, index);
  for (int k = 0; k < kHomogeneous; ++k) p[k] *= factor;
  resetBounds(self);
}

// Drops z and keeps the weighted x and y with their weight. The result is a new object with its
// own arrays, and self is not changed.
NURBSProfile* curveToProfile(NURBSCurve* self) {
  NURBSProfile* profile = newNURBSProfile();
  profileAllocate(profile, self->knotCount, self->pointCount);
  for (int i = 0; i < self->knotCount; ++i) profilePushKnot(profile, 1, self->knots[i]);
  for (int i = 0; i < self->pointCount; ++i) {
    const float* p = pointAt(self, i);
    profilePushPoint(profile, p[0], p[1], p[3]);
  }
  profileCheckComplete(profile);
  return profile;
}

// Null for min and max just brings the cached box up to date, as curveExtent and curveAppend use
// it.
void curveBounds(NURBSCurve* self, float* min, float* max) {
  cachedBounds(self->points, self->pointCount, self->flags, self->boundsMin, self->boundsMax, min, max);
}

float curveExtent(NURBSCurve* self) {
  curveBounds(self, nullptr, nullptr);
  return boxDiagonal(self->boundsMin, self->boundsMax);
}

int curveReverse(NURBSCurve* self) {
  const int n = self->pointCount, m = self->knotCount;
  // With an odd count the middle point stays where it is.
  for (int i = 0; i < n / 2; ++i) std::swap_ranges(pointAt(self, i), pointAt(self, i) + kHomogeneous, pointAt(self, n - 1 - i));
  if (m > 0) {
    const float last = self->knots[m - 1];
    // The knots are read from the mirrored end while they are overwritten, so a copy is needed.
    std::vector<float> old(self->knots, self->knots + m);
    // Mirroring turns the knot gaps round and starts the result at 0: 5,5,6,8,8 becomes 0,0,2,3,3.
    for (int i = 0; i < m; ++i) self->knots[i] = last - old[size_t(m - 1 - i)];
  }
  igesFree(self->samplePoints);
  self->samplePoints = nullptr;
  return m;
}

// The flag makes repeated calls cheap, so callers need not test for the segment form first.
void curveDecompose(NURBSCurve* self) {
  if (self->flags & kNurbsSegmentForm) return;
  BsplineCurve c = curveView(self);
  bsplineToBezier(c);
  curveAdopt(self, c);
  self->flags |= kNurbsSegmentForm;
}

// Gives one parameter per control point in an array that the caller releases with igesFree. Call
// curveDecompose first, since the segment form is asserted.
float* curveSampleParameters(NURBSCurve* self) {
  igesAssert(self->flags & kNurbsSegmentForm);
  return bsplineSampleParameters(self->pointCount, self->knotCount, self->knots);
}

void curveComputeSamplePoints(NURBSCurve* self) {
  // Must come first: decomposing can change pointCount, which sizes both the parameters and the
  // samples.
  curveDecompose(self);
  float* params = curveSampleParameters(self);
  igesFree(self->samplePoints);
  self->samplePoints = static_cast<float*>(igesMalloc(sizeof(float) * 3 * size_t(self->pointCount)));
  const BsplineCurve c = curveView(self);
  bsplineCheckCurve(c);
  for (int k = 0; k < self->pointCount; ++k) {
    float* out = self->samplePoints + size_t(k) * 3;
    // A point of weight 0 has no Cartesian position: keep its control point.
    if (!bsplineEvaluateChecked(c, params[k], out)) cartesianPoint(pointAt(self, k), out);
  }
  igesFree(params);
}

// Builds a new order 2 curve through points on self, each of weight 1. Self is not left as it was:
// it is decomposed and may gain sample points.
NURBSCurve* curveToPolyline(NURBSCurve* self, int minPoints) {
  requireCurve(self);
  NURBSCurve* line = newNURBSCurve();
  // An empty domain (all knots equal) has one sample: the curve's own point.
  if (self->knots[self->order - 1] == self->knots[self->knotCount - self->order]) {
    float p[3];
    cartesianPoint(self->points, p);
    const float t = self->knots[self->order - 1];
    curveAllocate(line, 3, 1);
    // One point at order 2 needs three knots, here all at the same parameter.
    curvePushKnot(line, 3, t);
    curvePushPoint(line, p[0], p[1], p[2], 1.0f);
    curveFinish(line, 0, nullptr);
    line->samplePoints = static_cast<float*>(igesMalloc(sizeof(float) * 3));
    std::memcpy(line->samplePoints, p, sizeof p);
    line->flags |= kNurbsSegmentForm;
    return line;
  }
  curveDecompose(self);
  const int n = self->pointCount;
  // s is the number of pieces per sample interval. With n = 4 and minPoints = 10, s = 10 / 3 + 1 =
  // 4 and total = 4 + 3 * 3 = 13, so the minimum is normally exceeded.
  const int s = n < minPoints ? minPoints / (n - 1) + 1 : 0;
  const int total = s > 0 ? n + (s - 1) * (n - 1) : n;
  if (!self->samplePoints) curveComputeSamplePoints(self);
  float* params = curveSampleParameters(self);
  curveAllocate(line, total + 2, total);
  // The end knots are doubled and each inner point adds one knot, which gives the two extra knots
  // of order 2.
  curvePushKnot(line, 2, params[0]);
  curvePushPoint(line, self->samplePoints[0], self->samplePoints[1], self->samplePoints[2], 1.0f);
  const BsplineCurve c = curveView(self);
  bsplineCheckCurve(c);
  for (int i = 1; i < n; ++i) {
    const float step = (params[i] - params[i - 1]) / float(s > 0 ? s : 1);
    // Two equal neighbouring parameters have nothing between them, so no points are added there.
    if (s > 1 && step > 0.0f) {
      for (int k = 1; k < s; ++k) {
        const float t = params[i - 1] + float(k) * step;
        float p[3];
        // Skipping before both pushes keeps points and knots in step; total is therefore an upper
        // bound.
        if (!bsplineEvaluateChecked(c, t, p)) continue;
        curvePushPoint(line, p[0], p[1], p[2], 1.0f);
        curvePushKnot(line, 1, t);
      }
    }
    const float* q = self->samplePoints + size_t(i) * 3;
    curvePushPoint(line, q[0], q[1], q[2], 1.0f);
    curvePushKnot(line, i == n - 1 ? 2 : 1, params[i]);
  }
  igesFree(params);
  curveFinish(line, 0, nullptr);
  curveDecompose(line);
  curveComputeSamplePoints(line);
  igesAssert(line->pointCount <= total && line->knotCount == line->pointCount + 2);
  return line;
}

void curveRefine(NURBSCurve* self, int count) {
  BsplineCurve c = curveView(self);
  bsplineRefineWidest(count, c);
  curveAdopt(self, c);
}

// Inserts t as a knot into a copy and reads the control point that then lies on the curve. Returns
// 1 when out was written and 0 when t is outside the slack or cannot be located.
int curveEvaluate(NURBSCurve* self, float t, float out[3]) {
  requireCurve(self);
  const float first = self->knots[0], last = self->knots[self->knotCount - 1], tol = evaluateSlack(self);
  // Written in the negative so that a NaN parameter is refused too.
  if (!(t >= first - tol && t <= last + tol)) return 0;
  // Close to either end the end control point is the answer, which presumes a curve that starts
  // and ends on its control points.
  if (t < first + tol) return cartesianPoint(self->points, out), 1;
  if (t > last - tol) return cartesianPoint(pointAt(self, self->pointCount - 1), out), 1;
  // Insertion snaps t to a knot within the toolkit's tolerance: look for
  // the parameter it actually inserted.
  int span = 0, multiplicity = 0;
  float u = t;
  if (bsplineLocateKnot(span, multiplicity, u, self->order - 1, self->knotCount, self->knots) < 0) return 0;
  // Insertion changes the arrays, so it works on a copy and self keeps its knots and points.
  BsplineCurve copy{self->knotCount, nullptr, self->pointCount, nullptr};
  copy.knots = static_cast<float*>(igesMalloc(sizeof(float) * size_t(self->knotCount)));
  copy.points = static_cast<float*>(igesMalloc(sizeof(float) * size_t(self->pointCount) * kHomogeneous));
  std::memcpy(copy.knots, self->knots, sizeof(float) * size_t(self->knotCount));
  std::memcpy(copy.points, self->points, sizeof(float) * size_t(self->pointCount) * kHomogeneous);
  bsplineInsertKnot(u, copy);
  int found = 0;
  // The point before the first knot equal to u lies on the curve: in cubic knots
  // 0,0,0,0,u,u,u,1,1,1,1 that is i = 4 and point 3 of 0..6.
  for (int i = 1; i < copy.knotCount; ++i) {
    if (copy.knots[i] != u) continue;
    if (i - 1 < copy.pointCount) cartesianPoint(copy.points + size_t(i - 1) * kHomogeneous, out), found = 1;
    break;
  }
  bsplineFree(copy);
  return found;
}

// Makes the curve start and end on its control points by cutting it at the ends of its domain.
// Returns 0 when a cut leaves no usable half.
int curveClampEnds(NURBSCurve* self) {
  requireCurve(self);
  const int p = self->order - 1;
  int run = 1;
  // Counts the copies of the domain's first knot, itself included. Degree p needs p copies for the
  // curve to pass through a control point; a cubic starting 0,1,2,3 has only one and is cut.
  for (int i = 0; i < p; ++i) run += self->knots[i] == self->knots[p];
  if (run < p) {
    BsplineCurve left, right;
    bsplineSplit(self->knots[p], curveView(self), left, right);
    bsplineFree(left);
    // Tested before the old arrays are released, so on failure self still owns valid ones.
    if (right.pointCount == 0) return bsplineFree(right), 0;
    BsplineCurve old = curveView(self);
    bsplineFree(old);
    curveAdopt(self, right);
  }
  // Computed only now because the first cut may have changed the knot count.
  const int end = self->knotCount - self->order;
  run = 1;
  for (int i = end + 1; i < self->knotCount; ++i) run += self->knots[i] == self->knots[end];
  if (run < p) {
    BsplineCurve left, right;
    bsplineSplit(self->knots[end], curveView(self), left, right);
    bsplineFree(right);
    if (left.pointCount == 0) return bsplineFree(left), 0;
    BsplineCurve old = curveView(self);
    bsplineFree(old);
    curveAdopt(self, left);
  }
  resetBounds(self);
  return 1;
}

// Leaves self as it is and hands the caller two new curves. A half without points is returned as
// null, so both results must be tested.
void curveSplit(NURBSCurve* self, float t, NURBSCurve** left, NURBSCurve** right) {
  BsplineCurve l, r;
  bsplineSplit(t, curveView(self), l, r);
  auto part = [](BsplineCurve& c) -> NURBSCurve* {
    if (c.pointCount == 0) return bsplineFree(c), nullptr;
    NURBSCurve* out = newNURBSCurve();
    curveAdopt(out, c);
    curveFinish(out, 0, nullptr);
    return out;
  };
  *left = part(l);
  *right = part(r);
}

namespace {

// The pattern search of closestParameter over a point evaluator, on a
// curve whose knots run from first to last.
template <class Evaluate>
int closestBy(float first, float last, bool closed, float* t, float tolerance, const float target[3], float fraction,
              Evaluate at) {
  float p[3];
  if (!at(*t, p)) return 0;
  float best = *t, d = squaredDistance3(p, target);
  // The tolerance is compared with a squared distance: to accept 0.01 the caller passes 0.0001. A
  // result of 0 means *t was not changed, be it already close enough, not evaluable or not
  // improvable.
  if (d < tolerance) return 0;
  const float range = last - first;
  auto probe = [&](float u) {
    // On a closed curve a probe past one end re-enters at the other. On an open one it fails in
    // the evaluator and loses.
    if (closed && u < first) u += range;
    if (closed && u > last) u -= range;
    float q[3];
    return std::make_pair(u, at(u, q) ? squaredDistance3(q, target) : kFailedDistance);
  };
  // The search is local and tries both sides before halving the step. Starting at half the range,
  // about 26 halvings reach the floor, which makes 52 probes.
  for (float step = range * fraction; step > range * kSearchStepFloor && d >= tolerance; step *= 0.5f) {
    const auto [lu, ld] = probe(best - step);
    const auto [ru, rd] = probe(best + step);
    if (rd <= ld) {
      // Only a strict improvement moves best, so equal distances cannot make it wander.
      if (rd < d) best = ru, d = rd;
    } else if (ld < d) {
      best = lu, d = ld;
    }
  }
  if (best == *t) return 0;
  *t = best;
  return 1;
}

}  // namespace

int curveClosestParameter(NURBSCurve* self, float* t, float tolerance, const float target[3], float fraction) {
  return closestBy(self->knots[0], self->knots[self->knotCount - 1], self->flags & kNurbsClosed, t, tolerance, target,
                   fraction, [self](float u, float out[3]) { return curveEvaluate(self, u, out); });
}

// Checks the knots once and then evaluates directly, without the array copy that curveEvaluate
// makes for each probe.
int curveClosestParameterExact(NURBSCurve* self, float* t, float tolerance, const float target[3], float fraction) {
  requireCurve(self);
  bsplineCheckKnots(self->knotCount, self->knots);
  return viewClosestParameterExact(curveView(self), self->flags & kNurbsClosed, t, tolerance, target, fraction);
}

int viewClosestParameterExact(const BsplineCurve& curve, bool closed, float* t, float tolerance, const float target[3],
                              float fraction) {
  const int order = bsplineOrder(curve);
  igesAssert(order >= 1 && curve.knots && curve.points && curve.pointCount >= order);
  const float first = curve.knots[0], last = curve.knots[curve.knotCount - 1];
  const float slack = evaluateSlack(curve.knotCount, curve.knots);
  // The evaluator inlined at the curve's degree: the search probes one
  // curve some fifty times.
  return bsplineWithFixedDegree(order - 1, [&](auto degree) {
    return closestBy(first, last, closed, t, tolerance, target, fraction, [&](float u, float out[3]) {
      // The same slack as curveEvaluate, but the end points are not substituted here.
      if (!(u >= first - slack && u <= last + slack)) return 0;
      float h[kHomogeneous];
      if constexpr (degree() > 0)
        bsplineDeBoorFixed<degree()>(curve.knots, curve.pointCount, curve.points, kHomogeneous, u, h);
      else
        bsplineDeBoor(curve.knotCount, curve.knots, curve.pointCount, curve.points, kHomogeneous, u, h);
      // Weight 0 has no Cartesian position, so the probe counts as failed.
      if (h[3] == 0.0f) return 0;
      for (int c = 0; c < 3; ++c) out[c] = h[c] / h[3];
      return 1;
    });
  });
}

// Bisects ta..tb, with ta below tb, for the parameter where the chosen coordinate equals value.
// Returns 0 when an end cannot be evaluated or both ends lie on the same side of value.
int curveSolveCoordinate(NURBSCurve* self, float* t, float ta, float tb, int axis, float value) {
  igesAssert(axis >= 0 && axis < 3);
  float p[3];
  *t = 0.5f * (ta + tb);
  // This call also fills p, which the first bisection step reads.
  igesAssert(curveEvaluate(self, *t, p));
  const float valueTol = kSolveFraction * curveExtent(self), paramTol = kSolveFraction * (tb - ta);
  float a[3], b[3];
  if (!curveEvaluate(self, ta, a) || !curveEvaluate(self, tb, b)) return 0;
  auto sign = [](float v) { return (v > 0.0f) - (v < 0.0f); };
  int sa = sign(a[axis] - value);
  const int sb = sign(b[axis] - value);
  // If both ends hit the value exactly, the midpoint already in *t is accepted.
  if (sa == sb) return sa == 0 ? 1 : 0;
  float lo = ta, hi = tb;
  for (int step = 0; step < kMaxBisections; ++step) {
    const float f = p[axis] - value;
    if (std::fabs(f) <= valueTol || hi - lo <= paramTol) break;
    // The half whose ends still differ in sign is kept. For a coordinate running from 2 to 6 over
    // 0..1 and value 3, t = 0.5 gives 4, so hi moves to 0.5, and t = 0.25 hits 3.
    if (sign(f) == sa) lo = *t;
    else hi = *t;
    const float mid = 0.5f * (lo + hi);
    // No float is left between lo and hi.
    if (mid == lo || mid == hi) break;
    *t = mid;
    if (!curveEvaluate(self, *t, p)) break;
  }
  return 1;
}

// Drops inner vertices whose removal leaves only a short step. Works on order 2 curves with
// weights of 1, and self is written only at the very end, so an early return changes nothing.
void curveThinPolyline(NURBSCurve* self, float ax, float bx, float ay, float by, float az, float bz) {
  const int n = self->pointCount;
  if (self->order != 2 || n < 2 || pointAt(self, 0)[3] != 1.0f || pointAt(self, n - 1)[3] != 1.0f) return;
  std::vector<float> points(pointAt(self, 0), pointAt(self, 0) + kHomogeneous);
  std::vector<float> knots(self->knots, self->knots + 2);
  const float* kept = pointAt(self, 0);
  for (int i = 1; i < n - 1; ++i) {
    const float* v = pointAt(self, i);
    if (v[3] != 1.0f) return;
    const float* next = pointAt(self, i + 1);
    const float dx = std::fabs(next[0] - kept[0]), dy = std::fabs(next[1] - kept[1]), dz = std::fabs(next[2] - kept[2]);
    // Measures the step that would remain without v, from the last kept vertex to the next. With a
    // = 1 and b = 5 in x and y and az = 0, (2, 2) keeps v, (6, 0) keeps it, (2, 0.5) drops it. An
    // az of 0 leaves z out altogether.
    const bool stays = (dx > ax && dy > ay && (az == 0.0f || dz > az)) || dx > bx || dy > by || (az != 0.0f && dz > bz);
    if (!stays) continue;
    points.insert(points.end(), v, v + kHomogeneous);
    // At order 2, vertex i belongs to knot i + 1.
    knots.push_back(self->knots[i + 1]);
    kept = v;
  }
  points.insert(points.end(), pointAt(self, n - 1), pointAt(self, n - 1) + kHomogeneous);
  knots.insert(knots.end(), self->knots + self->knotCount - 2, self->knots + self->knotCount);
  int count = int(points.size() / kHomogeneous);
  if (count == n || count <= 3) return;
  if (count > kThinLimit) {
    // For 600 vertices step is 3 and m is 199, so 0, 3, ..., 594 are kept and the last vertex is
    // added, 200 in all. m stops short of the last vertex so that it is not stored twice.
    const int step = count / kThinLimit + 1, m = std::max(1, (count - 1) / step);
    std::vector<float> p2, k2;
    const float end = knots.back();
    for (int i = 0; i < m; ++i) {
      p2.insert(p2.end(), points.begin() + size_t(i) * step * kHomogeneous,
                points.begin() + (size_t(i) * step + 1) * kHomogeneous);
      k2.push_back(knots[size_t(i) * step + 1]);
    }
    p2.insert(p2.end(), points.end() - kHomogeneous, points.end());
    k2.push_back(end);
    // Doubles the first knot; with end pushed twice this gives count + 2 knots again.
    k2.insert(k2.begin(), k2.front());
    k2.push_back(end);
    points = std::move(p2), knots = std::move(k2);
    count = int(points.size() / kHomogeneous);
  }
  curveSetAll(self, int(knots.size()), knots.data(), count, points.data());
}

namespace {

// The polyline as untangle sees it: indexes that run once (open) or twice
// (closed) around the vertices, runs of equal (x, y) counting as one.
struct Tangle {
  NURBSCurve* c;
  int n;
  int limit;  // indexes below this are valid
  // Wraps round, so in a closed polyline index n is vertex 0 again.
  float* at(int i) const { return c->points + size_t(i % n) * kHomogeneous; }
  // Exact comparison in the parameter plane; z and weight play no part.
  bool same(int i, int j) const { return at(i)[0] == at(j)[0] && at(i)[1] == at(j)[1]; }
  // The last index of the run after the run ending at i, or -1 past the end.
  int nextRun(int i) const {
    // For vertices A A B B C, nextRun(1) is 3, nextRun(3) is 4 and nextRun(4) is -1.
    int j = i + 1;
    if (j >= limit) return -1;
    while (j + 1 < limit && same(j + 1, j)) ++j;
    return j;
  }
  int runStart(int last) const {
    int s = last;
    while (s > 0 && same(s - 1, last)) --s;
    return s;
  }
};

}  // namespace

// Slides a window of four runs l, k, i, j along the polyline and swaps k and i where the edge l-k
// meets k-i or i-j. Only points move; the knots keep their places.
void curveUntangle(NURBSCurve* self) {
  const int n = self->pointCount;
  if (self->order != 2 || n < 3 || pointAt(self, 0)[3] != 1.0f || pointAt(self, n - 1)[3] != 1.0f) return;
  const bool closed = pointAt(self, 0)[0] == pointAt(self, n - 1)[0] && pointAt(self, 0)[1] == pointAt(self, n - 1)[1];
  // A closed polyline is walked twice so that edges across the seam are tested too.
  Tangle g{self, n, closed ? 2 * n : n};
  for (int pass = 0; pass < kUntanglePasses; ++pass) {
    int l = 0;
    while (l + 1 < g.limit && g.same(l + 1, 0)) ++l;
    // All vertices coincide in x and y, so there are no edges to test.
    if (l + 1 >= n) return;
    int k = g.nextRun(l);
    int i = k < 0 ? -1 : g.nextRun(k);
    if (k < 0 || i < 0) return;
    bool changed = false;
    // A swap does not advance l, so the same place could swap back and forth; the guard bounds the
    // steps.
    for (int guard = 0; guard < 4 * g.limit; ++guard) {
      const int j = g.nextRun(i);
      const float* L = g.at(l);
      const float* K = g.at(k);
      const float* I = g.at(i);
      const float lk[2] = {K[0] - L[0], K[1] - L[1]}, ki[2] = {I[0] - K[0], I[1] - K[1]};
      bool bad = segmentsIntersect2D(L, lk, K, ki, 1) != 0;
      // If j is back at l, the two edges share that end by construction and are not tested against
      // each other.
      if (!bad && j >= 0 && !g.same(j, l)) {
        const float* J = g.at(j);
        const float ij[2] = {J[0] - I[0], J[1] - I[1]};
        bad = segmentsIntersect2D(L, lk, I, ij, 0) != 0;
      }
      // A swap spanning the whole of a closed polyline would write some
      // vertices twice.
      if (bad && i - l >= n) break;
      if (bad) {
        // The run of i moves in front of the run of k.
        const int kFirst = l + 1, kLen = k - l, iLen = i - k;
        // Source and destination overlap, so the new order is gathered first. With l = 0, k = 2
        // and i = 3, vertices 1, 2, 3 become 3, 1, 2 and k becomes 1.
        std::vector<float> moved;
        for (int m = 0; m < iLen; ++m) moved.insert(moved.end(), g.at(k + 1 + m), g.at(k + 1 + m) + kHomogeneous);
        for (int m = 0; m < kLen; ++m) moved.insert(moved.end(), g.at(kFirst + m), g.at(kFirst + m) + kHomogeneous);
        for (int m = 0; m < iLen + kLen; ++m)
          std::memcpy(g.at(kFirst + m), &moved[size_t(m) * kHomogeneous], sizeof(float) * kHomogeneous);
        changed = true;
        k = l + iLen;
        // Looked up afresh, since the moved run may now border on vertices with equal x and y.
        i = g.nextRun(k);
        if (i < 0) break;
        continue;
      }
      if (k >= g.limit - 2 || j < 0) break;
      l = k, k = i, i = j;
    }
    if (!changed) break;
  }
  resetBounds(self);
  igesFree(self->samplePoints);
  self->samplePoints = nullptr;
}

}  // namespace iges
