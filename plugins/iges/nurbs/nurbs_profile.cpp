// NURBS Profile: the record, its class, filling and writing.
#include "iges/nurbs/nurbs_profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_curve.h"
#include "sgbridge/writer.h"

namespace iges {

// Both are filled in by registerNURBSProfileClass, which has to run before newNURBSProfile clones
// the prototype.
NURBSProfileClass gNURBSProfileClass;
NURBSProfile gNURBSProfilePrototype;

namespace {

// Makes a deep copy: the clone gets arrays of its own, so either object can be destroyed without
// affecting the other.
IgesObject* profileClone(const IgesObject* prototype) {
  const auto* from = static_cast<const NURBSProfile*>(prototype);
  auto* p = static_cast<NURBSProfile*>(baseClone(prototype));
  // Drops the array pointers before new ones are allocated; the clone must not own arrays of the
  // prototype.
  p->knots = nullptr, p->points = nullptr, p->knotCapacity = 0, p->pointCapacity = 0;
  if (from->knots) {
    // Copies the full capacity, not just the count in use, so the copied capacity matches the new
    // array.
    p->knots = static_cast<float*>(igesMalloc(sizeof(float) * size_t(from->knotCapacity)));
    std::memcpy(p->knots, from->knots, sizeof(float) * size_t(from->knotCapacity));
    p->knotCapacity = from->knotCapacity;
  }
  if (from->points) {
    const size_t n = size_t(from->pointCapacity) * kProfilePoint;
    p->points = static_cast<float*>(igesMalloc(sizeof(float) * n));
    std::memcpy(p->points, from->points, sizeof(float) * n);
    p->pointCapacity = from->pointCapacity;
  }
  return p;
}

// The arrays go first, while the record that points to them still exists.
void profileDestroy(IgesObject* self) {
  auto* p = static_cast<NURBSProfile*>(self);
  igesFree(p->knots);
  igesFree(p->points);
  baseDestroy(self);
}

}  // namespace

NURBSProfile* newNURBSProfile() { return igesCloneAs(gNURBSProfilePrototype); }

// Discards the old contents and declares the final counts at once. The arrays start as zeros and
// the filled counts at 0, to be raised by the set and push functions.
void profileAllocate(NURBSProfile* self, int knotCount, int pointCount) {
  igesAssert(knotCount > 0 && pointCount > 0);
  igesFree(self->knots);
  igesFree(self->points);
  self->knots = static_cast<float*>(igesCalloc(size_t(knotCount), sizeof(float)));
  self->points = static_cast<float*>(igesCalloc(size_t(pointCount), sizeof(float) * kProfilePoint));
  self->knotCount = self->knotCapacity = knotCount;
  self->pointCount = self->pointCapacity = pointCount;
  self->knotsFilled = self->pointsFilled = 0;
  // Eight knots and five points give order 3.
  self->order = knotCount - pointCount;
  self->flags = 0;
}

int profileSetPoint(NURBSProfile* self, int i, float uw, float vw, float w) {
  igesAssert(i >= 0 && i < self->pointCount && self->points);
  float* p = self->points + size_t(i) * kProfilePoint;
  p[0] = uw, p[1] = vw, p[2] = w;
  // A high-water mark, not a tally: setting point 4 first makes it 5 although points 0 to 3 are
  // still zeros.
  self->pointsFilled = std::max(self->pointsFilled, i + 1);
  // The flags describe the old points, so a changed point clears them all.
  self->flags = 0;
  return i + 1;
}

int profileSetKnot(NURBSProfile* self, int i, float value) {
  igesAssert(i >= 0 && i < self->knotCount && self->knots);
  self->knots[i] = value;
  self->knotsFilled = std::max(self->knotsFilled, i + 1);
  return i + 1;
}

// Fills the next place and raises pointCount only when the declared count is exceeded. The order
// is not updated here; profileCheckComplete does that.
int profilePushPoint(NURBSProfile* self, float uw, float vw, float w) {
  igesAssert(self->pointsFilled < INT32_MAX);
  const int at = self->pointsFilled;
  // May move the array, so p is taken after it.
  growFloats(self->points, self->pointCapacity, at + 1, kProfilePoint);
  if (at >= self->pointCount) self->pointCount = at + 1;
  float* p = self->points + size_t(at) * kProfilePoint;
  p[0] = uw, p[1] = vw, p[2] = w;
  self->flags = 0;
  return ++self->pointsFilled;
}

void profilePushKnot(NURBSProfile* self, int count, float value) {
  // Keeps the sum below from overflowing. A count of 0 is allowed and adds nothing.
  igesAssert(count >= 0 && count <= INT32_MAX - self->knotsFilled);
  const int need = self->knotsFilled + count;
  growFloats(self->knots, self->knotCapacity, need, 1);
  if (need > self->knotCount) self->knotCount = need;
  for (int k = 0; k < count; ++k) self->knots[self->knotsFilled++] = value;
}

// The old arrays are released before the copy, so knots and points must not point into this
// profile.
void profileSetAll(NURBSProfile* self, int knotCount, const float* knots, int pointCount, const float* points) {
  profileAllocate(self, knotCount, pointCount);
  std::memcpy(self->knots, knots, sizeof(float) * size_t(knotCount));
  std::memcpy(self->points, points, sizeof(float) * size_t(pointCount) * kProfilePoint);
  self->knotsFilled = knotCount, self->pointsFilled = pointCount;
}

// Call after filling: it asserts that every declared place was filled, derives the order again
// because pushes may have raised the counts, and rejects infinite or NaN point values.
void profileCheckComplete(NURBSProfile* self) {
  igesAssert(self->pointsFilled == self->pointCount && self->knotsFilled == self->knotCount);
  self->order = self->knotCount - self->pointCount;
  for (int i = 0; i < self->pointCount * kProfilePoint; ++i) igesAssert(std::isfinite(self->points[i]));
}

int profileWrite(NURBSProfile* self, int linkage) {
  igesAssert(self->knots && self->points && knotsNonDecreasing(self->knotCount, self->knots));
  // Runs on the profile itself, so writing can change its points and not just the output.
  profileUntangle(self);
  wrProfile(linkage, self->pointCount, self->points, self->knotCount, self->knots);
  return 1;
}

void registerNURBSProfileClass() {
  // The base entries are copied first; done later, this would overwrite the profile's own clone
  // and destroy.
  static_cast<ClassDescriptor&>(gNURBSProfileClass) = gBaseClassDescriptor;
  gNURBSProfileClass.instanceSize = sizeof(NURBSProfile);
  gNURBSProfileClass.name = "NURBS Profile";
  gNURBSProfileClass.clone = profileClone;
  gNURBSProfileClass.destroy = profileDestroy;
  NURBSProfileClass& m = gNURBSProfileClass;
  m.write = profileWrite, m.setAll = profileSetAll, m.allocate = profileAllocate, m.setPoint = profileSetPoint;
  m.setKnot = profileSetKnot, m.pushPoint = profilePushPoint, m.pushKnot = profilePushKnot;
  m.checkComplete = profileCheckComplete, m.bounds = profileBounds, m.setOrder = profileSetOrder;
  m.orient = profileOrient, m.reverse = profileReverse, m.mapAffine = profileMapAffine;
  m.signedArea = profileSignedArea, m.untangle = profileUntangle;
  // Resets the prototype, so its descriptor has to be set afterwards.
  gNURBSProfilePrototype = NURBSProfile{};
  gNURBSProfilePrototype.descriptor = &gNURBSProfileClass;
}

}  // namespace iges
