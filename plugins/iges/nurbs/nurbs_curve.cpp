// NURBS Curve: the record, its class, filling, finishing and writing.
#include "iges/nurbs/nurbs_curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "iges/iges_color.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/iges_settings.h"
#include "iges/nurbs/nurbs_profile.h"
#include "iges/nurbs/nurbs_surf.h"
#include "sgbridge/writer.h"

namespace iges {

// Both globals are filled by registerNURBSCurveClass. newNURBSCurve clones the prototype and
// methods are reached through its descriptor, so registration has to run before the first curve is
// made.
NURBSCurveClass gNURBSCurveClass;
NURBSCurve gNURBSCurvePrototype;

namespace {

float* copyFloats(const float* from, size_t count) {
  auto* out = static_cast<float*>(igesMalloc(sizeof(float) * count));
  std::memcpy(out, from, sizeof(float) * count);
  return out;
}

IgesObject* curveClone(const IgesObject* prototype) {
  const auto* from = static_cast<const NURBSCurve*>(prototype);
  auto* c = static_cast<NURBSCurve*>(baseClone(prototype));
  // The array pointers are dropped before anything is copied, so that the clone never shares an
  // array with its source; curveDestroy would otherwise free it twice.
  c->knots = nullptr, c->points = nullptr, c->samplePoints = nullptr;
  c->knotCapacity = 0, c->pointCapacity = 0;
  // Room is set to the count copied, not to the source's capacity: 3 points held in room for 8
  // give a clone with room for 3. A source lacking either array gives an empty clone with all
  // counts 0.
  if (from->knots && from->points) {
    c->knots = copyFloats(from->knots, size_t(from->knotCount));
    c->points = copyFloats(from->points, size_t(from->pointCount) * kHomogeneous);
    c->knotCapacity = from->knotCount, c->pointCapacity = from->pointCount;
  } else {
    c->knotCount = c->knotsFilled = c->pointCount = c->pointsFilled = 0;
  }
  if (from->samplePoints && c->points) c->samplePoints = copyFloats(from->samplePoints, size_t(from->pointCount) * 3);
  return c;
}

void curveDestroy(IgesObject* self) {
  auto* c = static_cast<NURBSCurve*>(self);
  igesFree(c->knots);
  igesFree(c->points);
  igesFree(c->samplePoints);
  baseDestroy(self);
}

// True for a count of 0, so an empty curve passes the check in curveFinish.
bool allFinite(const float* v, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

NURBSCurve* newNURBSCurve() { return igesCloneAs(gNURBSCurvePrototype); }

// The view borrows the curve's arrays without copying them, so it goes stale as soon as a call
// reallocates or frees them.
BsplineCurve curveView(const NURBSCurve* self) {
  return BsplineCurve{self->knotCount, self->knots, self->pointCount, self->points};
}

// Takes over result's arrays, which curveDestroy later releases with igesFree. The previous knots
// and points are overwritten without being freed here, so the caller must have dealt with them
// already; flags are left to the caller too. The order follows from the counts: 9 knots and 5
// points give order 4.
void curveAdopt(NURBSCurve* self, const BsplineCurve& result) {
  self->knots = result.knots, self->points = result.points;
  self->knotCount = self->knotsFilled = self->knotCapacity = result.knotCount;
  self->pointCount = self->pointsFilled = self->pointCapacity = result.pointCount;
  self->order = result.knotCount - result.pointCount;
  igesFree(self->samplePoints);
  self->samplePoints = nullptr;
}

void curveAllocate(NURBSCurve* self, int knotCount, int pointCount) {
  igesAssert(knotCount > 0 && pointCount > 0);
  // An array is reused only when its room matches exactly; a larger one is replaced as well, so
  // capacity equals count afterwards.
  if (knotCount != self->knotCapacity) {
    igesFree(self->knots);
    self->knots = static_cast<float*>(igesCalloc(size_t(knotCount), sizeof(float)));
    self->knotCapacity = knotCount;
  }
  if (pointCount != self->pointCapacity) {
    igesFree(self->points);
    self->points = static_cast<float*>(igesCalloc(size_t(pointCount), sizeof(float) * kHomogeneous));
    self->pointCapacity = pointCount;
  }
  // A reused array still holds the old curve's values, hence the clearing even though fresh arrays
  // come zeroed.
  std::memset(self->knots, 0, sizeof(float) * size_t(knotCount));
  std::memset(self->points, 0, sizeof(float) * size_t(pointCount) * kHomogeneous);
  self->knotCount = knotCount, self->pointCount = pointCount;
  self->knotsFilled = self->pointsFilled = 0;
  self->order = knotCount - pointCount;
  self->flags = 0;
}

int curveSetPoint(NURBSCurve* self, int i, float x, float y, float z, float w) {
  igesAssert(i >= 0 && i < self->pointCount && self->points);
  float* p = self->points + size_t(i) * kHomogeneous;
  p[0] = x, p[1] = y, p[2] = z, p[3] = w;
  // The filled count is the highest index set plus one, not the number of calls: setting only
  // point 4 gives 5, and points 0 to 3 count as filled with their zeros.
  self->pointsFilled = std::max(self->pointsFilled, i + 1);
  // A moved point can invalidate the cached box, the closed state and the segment form, so all
  // flags go.
  self->flags = 0;
  return i + 1;
}

int curveSetKnot(NURBSCurve* self, int i, float value) {
  igesAssert(i >= 0 && i < self->knotCount && self->knots);
  self->knots[i] = value;
  self->knotsFilled = std::max(self->knotsFilled, i + 1);
  return i + 1;
}

int curvePushPoint(NURBSCurve* self, float x, float y, float z, float w) {
  igesAssert(self->pointsFilled < INT32_MAX);
  const int at = self->pointsFilled;
  growFloats(self->points, self->pointCapacity, at + 1, kHomogeneous);
  // After curveAllocate the pushes first use up the allocated slots; the point count grows only
  // once those are full.
  if (at >= self->pointCount) self->pointCount = at + 1;
  float* p = self->points + size_t(at) * kHomogeneous;
  p[0] = x, p[1] = y, p[2] = z, p[3] = w;
  self->flags = 0;
  return ++self->pointsFilled;
}

void curvePushKnot(NURBSCurve* self, int count, float value) {
  // Written as a subtraction so that the test itself cannot overflow; the sum below is then known
  // to fit.
  igesAssert(count >= 0 && count <= INT32_MAX - self->knotsFilled);
  const int need = self->knotsFilled + count;
  growFloats(self->knots, self->knotCapacity, need, 1);
  if (need > self->knotCount) self->knotCount = need;
  for (int k = 0; k < count; ++k) self->knots[self->knotsFilled++] = value;
}

void curveSetAll(NURBSCurve* self, int knotCount, const float* knots, int pointCount, const float* points) {
  // The sources must not be this curve's own arrays, because allocation frees or zeroes those
  // before the copy.
  curveAllocate(self, knotCount, pointCount);
  std::memcpy(self->knots, knots, sizeof(float) * size_t(knotCount));
  std::memcpy(self->points, points, sizeof(float) * size_t(pointCount) * kHomogeneous);
  self->knotsFilled = knotCount, self->pointsFilled = pointCount;
}

int curveSetAllWeighted(NURBSCurve* self, int knotCount, const float* knots, int pointCount, const float* xyz,
                        const float* weights) {
  curveAllocate(self, knotCount, pointCount);
  std::memcpy(self->knots, knots, sizeof(float) * size_t(knotCount));
  for (int i = 0; i < pointCount; ++i) {
    float* p = self->points + size_t(i) * kHomogeneous;
    std::memcpy(p, xyz + size_t(i) * 3, sizeof(float) * 3);
    // The coordinates are stored unmultiplied, so the points are not yet homogeneous: (2, 4, 6)
    // with weight 0.5 is kept as (2, 4, 6, 0.5) until curveHomogenize makes it (1, 2, 3, 0.5).
    p[3] = weights[i];
  }
  self->knotsFilled = knotCount, self->pointsFilled = pointCount;
  return self->order;
}

// Run this once per filling: nothing records that it was done, and a second call would multiply by
// the weights again.
void curveHomogenize(NURBSCurve* self) {
  for (int i = self->pointCount - 1; i >= 0; --i) {
    float* p = self->points + size_t(i) * kHomogeneous;
    if (p[3] == 1.0f) continue;
    p[0] *= p[3], p[1] *= p[3], p[2] *= p[3];
  }
}

void growFloats(float*& array, int32_t& capacity, int need, int width) {
  if (need <= capacity) return;
  // Doubles the room, or takes the need when that is larger: room 4 and need 5 give 8, need 20
  // gives 20. Above 2^29 entries it grows only to the need, which keeps the doubled value within
  // int32.
  const int grown = std::max(need, capacity > 0 && capacity <= (1 << 29) ? capacity * 2 : need);
  array = static_cast<float*>(igesRealloc(array, sizeof(float) * size_t(grown) * size_t(width)));
  std::memset(array + size_t(capacity) * width, 0, sizeof(float) * size_t(grown - capacity) * size_t(width));
  capacity = grown;
}

void pointBounds(const float* points, int count, float min[3], float max[3]) {
  for (int k = 0; k < 3; ++k) min[k] = max[k] = 0.0f;
  for (int i = 0; i < count; ++i) {
    float p[3];
    cartesianPoint(points + size_t(i) * kHomogeneous, p);
    for (int k = 0; k < 3; ++k) {
      // The first point seeds the box, so the origin is not drawn into it; only an empty set
      // yields the zero box at the origin.
      min[k] = i == 0 ? p[k] : std::min(min[k], p[k]);
      max[k] = i == 0 ? p[k] : std::max(max[k], p[k]);
    }
  }
}

void cachedBounds(const float* points, int count, uint32_t& flags, float boundsMin[3], float boundsMax[3], float* min,
                  float* max) {
  if (!(flags & kNurbsBoundsValid)) {
    pointBounds(points, count, boundsMin, boundsMax);
    flags |= kNurbsBoundsValid;
  }
  // The box is merged, not assigned, so the caller must initialise min and max. Code that moves
  // points has to clear kNurbsBoundsValid, or the old box is merged again.
  for (int k = 0; k < 3; ++k) {
    if (min) min[k] = std::min(min[k], boundsMin[k]);
    if (max) max[k] = std::max(max[k], boundsMax[k]);
  }
}

float boxDiagonal(const float min[3], const float max[3]) {
  return std::hypot(max[0] - min[0], max[1] - min[1], max[2] - min[2]);
}

void cartesianPoint(const float* p, float out[3]) {
  const float w = p[3] != 0.0f ? p[3] : 1.0f;
  out[0] = p[0] / w, out[1] = p[1] / w, out[2] = p[2] / w;
}

void curveFinish(NURBSCurve* self, int firstIndex, const float* matrix) {
  igesAssert(self->pointCount >= self->pointsFilled && self->knotCount >= self->knotsFilled);
  // Slots allocated but never filled are cut off before the order is derived: room for 10 points
  // with 7 filled and 11 knots gives order 4.
  self->pointCount = self->pointsFilled, self->knotCount = self->knotsFilled;
  self->order = self->knotCount - self->pointCount;
  if (matrix && self->pointCount > 0) {
    igesAssert(firstIndex >= 0 && firstIndex <= self->pointCount);
    curveTransform(self, firstIndex, matrix);
  }
  // A real beyond float range in a file, or a matrix that overflows, would
  // pass the knot order test (NaN compares false) and vanish in the writer.
  igesAssert(allFinite(self->knots, size_t(self->knotCount)));
  igesAssert(allFinite(self->points, size_t(self->pointCount) * kHomogeneous));
  if (self->pointCount > 0) {
    float first[3], last[3];
    // Compared as Cartesian points, so differing weights do not matter: (1, 0, 0, 1) and (2, 0, 0,
    // 2) coincide.
    cartesianPoint(self->points, first);
    cartesianPoint(self->points + size_t(self->pointCount - 1) * kHomogeneous, last);
    const float d = std::hypot(first[0] - last[0], first[1] - last[1], first[2] - last[2]);
    if (d <= kNurbsClosedDistance) self->flags |= kNurbsClosed;
  }
}

int curveWrite(NURBSCurve* self, const char* typeKey, const char* partName, int colour) {
  const int maxOrder = igesMaxOrder(typeKey, partName);
  // Lowering the order rewrites the curve itself as Bezier segments, so the caller's curve is
  // changed by writing it. It comes before the checks so that they test the arrays actually
  // written.
  if (self->order > maxOrder) curveSetOrder(self, maxOrder);
  igesAssert(self->order >= 1 && self->pointCount >= self->order && self->knots && self->points);
  igesAssert(knotsNonDecreasing(self->knotCount, self->knots));
  wrBeginPart(partName);
  wrBegin(WR_NURBSCURVE);
  igesSetColor(1, colour);
  wrVertices4(self->pointCount, self->points);
  wrKnotVector(self->knotCount, self->knots);
  wrEnd(WR_NURBSCURVE);
  wrEndPart();
  return 1;
}

static void registerNURBSCurveClass() {
  // The base entries are copied first, so those not replaced below stay inherited; copying later
  // would wipe the curve's own name, clone and destroy.
  static_cast<ClassDescriptor&>(gNURBSCurveClass) = gBaseClassDescriptor;
  gNURBSCurveClass.instanceSize = sizeof(NURBSCurve);
  gNURBSCurveClass.name = "NURBS Curve";
  gNURBSCurveClass.clone = curveClone;
  gNURBSCurveClass.destroy = curveDestroy;
  NURBSCurveClass& m = gNURBSCurveClass;
  m.write = curveWrite, m.setOrder = curveSetOrder, m.setAll = curveSetAll, m.setAllWeighted = curveSetAllWeighted;
  m.allocate = curveAllocate, m.setPoint = curveSetPoint, m.setKnot = curveSetKnot, m.pushPoint = curvePushPoint;
  m.pushKnot = curvePushKnot, m.finish = curveFinish, m.transform = curveTransform, m.translate = curveTranslate;
  m.append = curveAppend, m.reparametrize = curveReparametrize, m.scalePoint = curveScalePoint;
  m.toProfile = curveToProfile, m.bounds = curveBounds, m.extent = curveExtent, m.reverse = curveReverse;
  m.decompose = curveDecompose, m.sampleParameters = curveSampleParameters, m.toPolyline = curveToPolyline;
  m.refine = curveRefine, m.evaluate = curveEvaluate, m.clampEnds = curveClampEnds;
  m.computeSamplePoints = curveComputeSamplePoints, m.split = curveSplit;
  m.closestParameter = curveClosestParameter, m.solveCoordinate = curveSolveCoordinate;
  m.homogenize = curveHomogenize, m.thinPolyline = curveThinPolyline, m.untangle = curveUntangle;
  // The reset leaves null arrays, so curveClone takes its empty branch for new curves. The
  // descriptor is set afterwards because the reset overwrites it.
  gNURBSCurvePrototype = NURBSCurve{};
  gNURBSCurvePrototype.descriptor = &gNURBSCurveClass;
}

void registerNurbsClasses() {
  registerNURBSCurveClass();
  registerNURBSProfileClass();
  registerNURBSSurfClass();
}

}  // namespace iges
