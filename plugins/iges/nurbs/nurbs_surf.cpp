// NURBS Surf: the record, its class, filling, finishing, the order limit
// and writing, with or without trim regions.
#include "iges/nurbs/nurbs_surf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "iges/iges_color.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/iges_settings.h"
#include "iges/nurbs/nurbs_boundary.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_profile.h"
#include "iges/nurbs/nurbs_trim.h"
#include "sgbridge/writer.h"

namespace iges {

// Holds a surface as one net of homogeneous points and two knot vectors, and carries it from
// allocation to output. surfAllocate sizes the arrays, the set, push and append functions fill
// them and raise the filled counts, and surfFinish demands that those counts are complete before
// it settles closedness. surfWrite then lowers the order, has the trim regions prepared and emits
// the net once, or once per region. Bounds, closedness and the sample grid are cached in the
// record, so code that changes the net has to drop the caches that depended on it.
// registerNURBSSurfClass must run before newNURBSSurf, which clones the prototype set up there.
NURBSSurfClass gNURBSSurfClass;
NURBSSurf gNURBSSurfPrototype;

namespace {

// Closedness: the squared distance of a line's end points may reach this
// fraction of the squared extent.
constexpr float kClosedFraction = 1e-8f;
// A lowered net stays within this fraction of its extent of the net it
// replaces: a tenth of what a surface may lose against its file.
constexpr float kLoweringFraction = 1e-5f;

// The first factor is widened to size_t, so the product is not formed in 32 bits.
size_t netFloats(const NURBSSurf* s) { return size_t(s->countU) * size_t(s->countV) * kHomogeneous; }

// A null source stays null, so an empty prototype clones to an empty surface. A count of 0 still
// allocates one float.
float* copyOf(const float* from, size_t count) {
  if (!from) return nullptr;
  auto* out = static_cast<float*>(igesMalloc(sizeof(float) * (count ? count : 1)));
  std::memcpy(out, from, sizeof(float) * count);
  return out;
}

IgesObject* surfClone(const IgesObject* prototype) {
  const auto* from = static_cast<const NURBSSurf*>(prototype);
  auto* s = static_cast<NURBSSurf*>(baseClone(prototype));
  // The clone needs arrays of its own because each record frees its arrays when destroyed. The
  // knots are copied by capacity, not count, so that the copied capacity fields still describe the
  // real allocation when more knots are pushed.
  s->knotsU = copyOf(from->knotsU, size_t(from->knotCapacityU));
  s->knotsV = copyOf(from->knotsV, size_t(from->knotCapacityV));
  s->net = copyOf(from->net, netFloats(from));
  // The sample grid and cells are rebuilt on demand.
  s->cells = nullptr, s->sampleGrid = nullptr, s->gridIndex = nullptr;
  surfCloneRegions(from, s);
  return s;
}

// Leaves the trim regions and the flags alone: surfDestroy and surfSetAll release the regions
// themselves, and surfAllocate resets the flags through changed.
void clearContent(NURBSSurf* s) {
  igesFree(s->knotsU);
  igesFree(s->knotsV);
  igesFree(s->net);
  surfDropSamples(s);
  s->knotsU = s->knotsV = s->net = nullptr;
  s->knotCountU = s->knotCountV = s->knotsFilledU = s->knotsFilledV = 0;
  s->knotCapacityU = s->knotCapacityV = 0;
  s->countU = s->countV = s->pointsFilled = 0;
  s->orderU = s->orderV = 0;
  s->closed = kClosedUnknown;
}

// baseDestroy comes last because both earlier steps still work on the record's fields.
void surfDestroy(IgesObject* self) {
  surfReleaseRegions(static_cast<NURBSSurf*>(self));
  clearContent(static_cast<NURBSSurf*>(self));
  baseDestroy(self);
}

void setKnot(float* knots, int knotCount, int& filled, int index, float value) {
  igesAssert(index >= 0 && index < knotCount && knots);
  knots[index] = value;
  // The filled count is a high-water mark, not a tally: setting index 5 first makes it 6, with the
  // skipped knots still at the zeros from surfAllocate.
  filled = std::max(filled, index + 1);
}

// The array and its counts are passed by reference because growing may move the array. knotCount
// rises only once the pushes pass it: with 8 knots allocated, pushing 4 and then 4 more leaves it
// at 8, and a ninth makes it 9.
void pushKnot(float*& knots, int& knotCount, int& filled, int& capacity, int count, float value) {
  // Written as a subtraction so that the test itself cannot overflow; it guarantees that filled +
  // count fits below.
  igesAssert(count >= 0 && count <= INT32_MAX - filled);
  growFloats(knots, capacity, filled + count, 1);
  knotCount = std::max(knotCount, filled + count);
  for (int k = 0; k < count; ++k) knots[filled++] = value;
}

// Replaces the whole vector: a partial count is refused, and knots set or pushed earlier are
// overwritten.
void setKnots(float* knots, int knotCount, int& filled, int count, const float* values) {
  igesAssert(count == knotCount && knots);
  std::memcpy(knots, values, sizeof(float) * size_t(count));
  filled = count;
}

// Clearing every flag also forgets the cached box, the segment form and the prepared state of the
// regions, none of which can be assumed for an edited net.
void changed(NURBSSurf* s) {
  s->flags = 0;
  s->closed = kClosedUnknown;
}

// Compares positions, not homogeneous values: (2, 0, 0, 2) and (1, 0, 0, 1) are the same point, at
// distance 0.
float squaredDistance(const float* a, const float* b) {
  float p[3], q[3];
  cartesianPoint(a, p);
  cartesianPoint(b, q);
  return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
}

// The tolerance is squared like the distances: an extent of 100 gives 1e-8 x 10000 = 1e-4, so end
// points may lie 0.01 apart. One open line settles its direction and ends that loop. A direction
// with a single point counts as closed, its first and last point being the same.
int closedness(NURBSSurf* s) {
  const float e = surfExtent(s), tol = kClosedFraction * e * e;
  auto at = [s](int i, int j) { return s->net + (size_t(j) * s->countU + i) * kHomogeneous; };
  int closed = kClosedU | kClosedV;
  for (int j = 0; j < s->countV && (closed & kClosedU); ++j)
    if (squaredDistance(at(0, j), at(s->countU - 1, j)) > tol) closed = kClosedV;
  // The first loop drops only the u bit, so v is still tested when u has turned out open.
  for (int i = 0; i < s->countU && (closed & kClosedV); ++i)
    if (squaredDistance(at(i, 0), at(i, s->countV - 1)) > tol) closed &= ~kClosedV;
  return closed;
}

}  // namespace

NURBSSurf* newNURBSSurf() { return igesCloneAs(gNURBSSurfPrototype); }

// The view shares the surface's arrays and copies nothing, so it is valid only until they are
// freed or replaced.
BsplineSurface surfView(const NURBSSurf* s) {
  return BsplineSurface{s->knotCountU, s->knotsU, s->knotCountV, s->knotsV, s->countU, s->countV, s->net};
}

void surfAllocate(NURBSSurf* self, int knotCountU, int knotCountV, int countU, int countV) {
  igesAssert(knotCountU > 0 && knotCountV > 0 && countU > 0 && countV > 0);
  // Point indices and pointsFilled are 32-bit, so the whole net has to be countable in an int.
  igesAssert(int64_t(countU) * countV <= INT32_MAX);
  clearContent(self);
  self->knotsU = static_cast<float*>(igesCalloc(size_t(knotCountU), sizeof(float)));
  self->knotsV = static_cast<float*>(igesCalloc(size_t(knotCountV), sizeof(float)));
  self->net = static_cast<float*>(igesCalloc(size_t(countU) * size_t(countV), sizeof(float) * kHomogeneous));
  self->knotCountU = self->knotCapacityU = knotCountU;
  self->knotCountV = self->knotCapacityV = knotCountV;
  self->countU = countU, self->countV = countV;
  // The order is not passed in but follows from the counts: 8 knots over 4 points give order 4.
  self->orderU = knotCountU - countU, self->orderV = knotCountV - countV;
  changed(self);
}

void surfSetPoint(NURBSSurf* self, int i, int j, float x, float y, float z, float w) {
  igesAssert(i >= 0 && i < self->countU && j >= 0 && j < self->countV && self->net);
  // With countU 4, point (1, 2) lands at index 2 x 4 + 1 = 9 and raises pointsFilled to at least
  // 10.
  const int index = j * self->countU + i;
  float* p = self->net + size_t(index) * kHomogeneous;
  p[0] = x, p[1] = y, p[2] = z, p[3] = w;
  self->pointsFilled = std::max(self->pointsFilled, index + 1);
  changed(self);
}

void surfSetKnotU(NURBSSurf* self, int index, float value) {
  setKnot(self->knotsU, self->knotCountU, self->knotsFilledU, index, value);
}
void surfSetKnotV(NURBSSurf* self, int index, float value) {
  setKnot(self->knotsV, self->knotCountV, self->knotsFilledV, index, value);
}

void surfPushPoint(NURBSSurf* self, float x, float y, float z, float w) {
  const float p[kHomogeneous] = {x, y, z, w};
  surfAppendPoints(self, 1, p);
}

// Points go in after the highest one set so far, row by row. Unlike the knots, the net never
// grows: going past countU x countV fails the check.
void surfAppendPoints(NURBSSurf* self, int count, const float* points) {
  igesAssert(count >= 0 && self->net && int64_t(self->pointsFilled) + count <= int64_t(self->countU) * self->countV);
  std::memcpy(self->net + size_t(self->pointsFilled) * kHomogeneous, points, sizeof(float) * size_t(count) * kHomogeneous);
  self->pointsFilled += count;
  changed(self);
}

void surfPushKnotU(NURBSSurf* self, int count, float value) {
  pushKnot(self->knotsU, self->knotCountU, self->knotsFilledU, self->knotCapacityU, count, value);
}
void surfPushKnotV(NURBSSurf* self, int count, float value) {
  pushKnot(self->knotsV, self->knotCountV, self->knotsFilledV, self->knotCapacityV, count, value);
}
void surfSetKnotsU(NURBSSurf* self, int count, const float* knots) {
  setKnots(self->knotsU, self->knotCountU, self->knotsFilledU, count, knots);
}
void surfSetKnotsV(NURBSSurf* self, int count, const float* knots) {
  setKnots(self->knotsV, self->knotCountV, self->knotsFilledV, count, knots);
}

// The regions go first because surfAllocate keeps them. The input arrays must not be the surface's
// own, which surfAllocate frees before they would be read.
void surfSetAll(NURBSSurf* self, int knotCountU, const float* knotsU, int knotCountV, const float* knotsV, int countU,
                int countV, const float* points, const float* weights) {
  surfReleaseRegions(self);
  surfAllocate(self, knotCountU, knotCountV, countU, countV);
  surfSetKnotsU(self, knotCountU, knotsU);
  surfSetKnotsV(self, knotCountV, knotsV);
  const size_t n = size_t(countU) * size_t(countV);
  for (size_t k = 0; k < n; ++k) {
    float* p = self->net + k * kHomogeneous;
    std::memcpy(p, points + k * 3, sizeof(float) * 3);
    p[3] = weights[k];
  }
  self->pointsFilled = int(n);
  surfFinish(self, nullptr);
}

// Multiplies each position by its weight and keeps the weight: (2, 3, 4, 0.5) becomes (1, 1.5, 2,
// 0.5). A second call would scale again, so it must run once per filled net.
void surfHomogenize(NURBSSurf* self) {
  for (size_t k = size_t(self->countU) * size_t(self->countV); k-- > 0;) {
    float* p = self->net + k * kHomogeneous;
    if (p[3] == 1.0f) continue;
    p[0] *= p[3], p[1] *= p[3], p[2] *= p[3];
  }
}

void surfTransform(NURBSSurf* self, const float* matrix) {
  mat4TransformPoints4(matrix, self->countU * self->countV, self->net);
  // Only the box goes stale among the flags; the segment form is a matter of the knots, which a
  // matrix leaves alone.
  self->flags &= ~kNurbsBoundsValid;
  surfDropSamples(self);
}

void surfFinish(NURBSSurf* self, const float* matrix) {
  igesAssert(self->net && self->knotsU && self->knotsV);
  igesAssert(int64_t(self->pointsFilled) == int64_t(self->countU) * self->countV);
  igesAssert(self->knotsFilledU == self->knotCountU && self->knotsFilledV == self->knotCountV);
  // The matrix is applied before the finite test, so coordinates that overflow in the transform
  // are caught too.
  if (matrix) surfTransform(self, matrix);
  // Non-finite values would pass the knot order test and vanish in the
  // writer (see the curve's finish).
  auto finite = [](const float* v, size_t n) { return std::all_of(v, v + n, [](float x) { return std::isfinite(x); }); };
  igesAssert(finite(self->knotsU, size_t(self->knotCountU)) && finite(self->knotsV, size_t(self->knotCountV)));
  igesAssert(finite(self->net, netFloats(self)));
  if (self->closed == kClosedUnknown) self->closed = closedness(self);
}

int surfClosed(NURBSSurf* self) {
  if (self->closed == kClosedUnknown) self->closed = closedness(self);
  return self->closed;
}

void surfBounds(NURBSSurf* self, float* min, float* max) {
  cachedBounds(self->net, self->countU * self->countV, self->flags, self->boundsMin, self->boundsMax, min, max);
}

float surfExtent(NURBSSurf* self) {
  // Called only to bring boundsMin and boundsMax up to date; there is no outside box to merge
  // into.
  surfBounds(self, nullptr, nullptr);
  return boxDiagonal(self->boundsMin, self->boundsMax);
}

// Overwrites the array pointers without freeing the old ones, and takes the new arrays as full and
// owned. closed is left as it was, so a caller whose net has moved must reset it, as
// surfLimitOrder does.
void surfAdopt(NURBSSurf* self, const BsplineSurface& s) {
  self->knotsU = s.knotsU, self->knotsV = s.knotsV, self->net = s.net;
  self->knotCountU = self->knotsFilledU = self->knotCapacityU = s.knotCountU;
  self->knotCountV = self->knotsFilledV = self->knotCapacityV = s.knotCountV;
  self->countU = s.countU, self->countV = s.countV;
  self->pointsFilled = s.countU * s.countV;
  self->orderU = s.knotCountU - s.countU, self->orderV = s.knotCountV - s.countV;
  self->flags &= ~kNurbsBoundsValid;
  surfDropSamples(self);
}

void surfLimitOrder(NURBSSurf* self, int maxOrder) {
  igesAssert(self->orderU > 0 && self->orderV > 0);
  if (maxOrder < self->orderU || maxOrder < self->orderV) {
    // Only a lowered direction is brought into Bezier form: the segment
    // form holds for the net when both were, or when it held before.
    const bool both = maxOrder < self->orderU && maxOrder < self->orderV;
    BsplineSurface s = surfView(self);
    // The allowed deviation scales with the surface: an extent of 200 permits 0.002.
    bsplineSurfaceLowerOrderWithin(maxOrder, kLoweringFraction * surfExtent(self), s);
    surfAdopt(self, s);
    // The lowered net may deviate slightly from the old one, so closedness is measured again when
    // surfClosed next asks.
    self->closed = kClosedUnknown;
    if (both) self->flags |= kNurbsSegmentForm;
  }
  forEachProfile(self, [maxOrder](NURBSProfile* p) {
    if (p->order > maxOrder) profileSetOrder(p, maxOrder);
  });
}

namespace {

// Leaves the sub-part open, so that surfWrite can put trim profiles inside it before its wrEnd.
void writeSurfaceBlock(const NURBSSurf* self, int colour) {
  wrBegin(WR_NURBSSURFACE);
  igesSetColor(1, colour);
  wrVertices4(self->countU * self->countV, self->net);
  wrSurface(self->countU, self->countV, self->knotCountU, self->knotsU, self->knotCountV, self->knotsV);
}

}  // namespace

int surfWrite(NURBSSurf* self, const char* typeKey, const char* partName, int colour) {
  // Lowering replaces the knots and the net, so it has to precede the knot check, the region
  // preparation and the output.
  surfLimitOrder(self, igesMaxOrder(typeKey, partName));
  igesAssert(self->net && knotsNonDecreasing(self->knotCountU, self->knotsU) &&
             knotsNonDecreasing(self->knotCountV, self->knotsV));
  // Runs before the part is opened, so a failure leaves no half-written part behind.
  if (!surfPrepareRegions(self)) return 0;
  wrBeginPart(partName);
  if (self->regionCount == 0) {
    writeSurfaceBlock(self, colour);
    wrEnd(WR_NURBSSURFACE);
  }
  // Each region repeats the full surface block. Within it, the first profile of a loop starts a
  // new contour and the rest continue it.
  for (int r = 0; r < self->regionCount; ++r) {
    writeSurfaceBlock(self, colour);
    for (int l = 0; l < self->loopCounts[r]; ++l) {
      const TrimLoop& loop = self->loops[r][l];
      for (int k = 0; k < loop.profileCount; ++k)
        profileWrite(loop.profiles[k], k == 0 ? WR_START_NEW : WR_ADD_TO_CURRENT);
    }
    wrEnd(WR_NURBSSURFACE);
  }
  wrEndPart();
  return 1;
}

void registerNURBSSurfClass() {
  // Copies only the base part of the descriptor, and comes first so that the name, size, clone and
  // destroy set below are not overwritten.
  static_cast<ClassDescriptor&>(gNURBSSurfClass) = gBaseClassDescriptor;
  gNURBSSurfClass.instanceSize = sizeof(NURBSSurf);
  gNURBSSurfClass.name = "NURBS Surf";
  gNURBSSurfClass.clone = surfClone;
  gNURBSSurfClass.destroy = surfDestroy;
  NURBSSurfClass& m = gNURBSSurfClass;
  m.write = surfWrite, m.limitOrder = surfLimitOrder, m.setAll = surfSetAll, m.allocate = surfAllocate;
  m.setPoint = surfSetPoint, m.setKnotU = surfSetKnotU, m.setKnotV = surfSetKnotV, m.pushPoint = surfPushPoint;
  m.appendPoints = surfAppendPoints, m.pushKnotU = surfPushKnotU, m.pushKnotV = surfPushKnotV;
  m.setKnotsU = surfSetKnotsU, m.setKnotsV = surfSetKnotsV, m.reparametrizeU = surfReparametrizeU;
  m.reparametrizeV = surfReparametrizeV, m.reparametrizeUV = surfReparametrizeUV, m.finish = surfFinish;
  m.transform = surfTransform, m.bounds = surfBounds, m.extent = surfExtent, m.reverseU = surfReverseU;
  m.decompose = surfDecompose, m.sampleParametersU = surfSampleParametersU;
  m.sampleParametersV = surfSampleParametersV, m.evaluate = surfEvaluate, m.addTrimProfile = surfAddTrimProfile;
  m.addProfileToRegion = surfAddProfileToRegion, m.markLoop = surfMarkLoop;
  m.addDomainBoundary = surfAddDomainBoundary, m.addBoundaryPath = surfAddBoundaryPath;
  m.addBoundaryCurve = surfAddBoundaryCurve, m.computeSampleGrid = surfComputeSampleGrid;
  m.isoCurveAtV = surfIsoCurveAtV, m.isoCurveAtU = surfIsoCurveAtU, m.homogenize = surfHomogenize;
  m.lastProfileBounds = surfLastProfileBounds;
  gNURBSSurfPrototype = NURBSSurf{};
  gNURBSSurfPrototype.descriptor = &gNURBSSurfClass;
  // Zero would mean known to be open in both directions, and surfFinish would then skip the
  // measurement.
  gNURBSSurfPrototype.closed = kClosedUnknown;
}

}  // namespace iges
