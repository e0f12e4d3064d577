// Working boundaries of the Coons shapes: strips split into their boundary
// row and cross tangents, chains, and resampling that keeps each tangent
// list beside its boundary.
#include "coons_boundary.h"

#include <algorithm>
#include <cmath>

#include "geokern/curvecut.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/patch.h"
#include "geokern/reorder.h"
#include "layer_foundation.h"
#include "layer_model.h"

// Turns boundary objects into the working curves that a Coons construction reads, and owns them
// until it ends. A strip holds two rows of equal length: the first becomes the curve, and the
// second minus the first becomes its tangent list. Curve k and tangent list k share one index, so
// chaining and resampling must treat both together. take has to succeed before the other steps,
// which read the curves without testing for null.
GEN3D* StripToCurveREP3D(GEN3D* object, POINT3D** tangents) {
  if (geokern::isCurve(object)) return geokern::detachedCopy(object);
  if (!geokern::isShape(object) || !tangents) return nullptr;
  REP3D* strip = geokern::asRep(object);
  const int m = strip->numPts / 2;
  REP3D* curve = geokern::asRep(Init_GEN3D(kKindCurve | kStatusOpen, nullptr));
  curve->numPts = m;
  curve->gridRow = m;
  if (m > 0) {
    curve->points = static_cast<POINT3D*>(Alloc(m, int(sizeof(POINT3D))));
    curve->proj = static_cast<PROJ_POINT*>(Alloc(m, int(sizeof(PROJ_POINT))));
    std::copy(strip->points, strip->points + m, curve->points);
  }
  if (m > 1) {
    curve->numEdges = m - 1;
    curve->edges = static_cast<EDGE*>(Alloc(m - 1, int(sizeof(EDGE))));
    for (int k = 0; k + 1 < m; ++k) curve->edges[k] = {k, k + 1};
  }
  *tangents = static_cast<POINT3D*>(Alloc(std::max(m, 1), int(sizeof(POINT3D))));
  // The second row starts at m, so with m = 4 tangent 1 is point 5 minus point 1.
  for (int k = 0; k < m; ++k) (*tangents)[k] = geokern::f3(geokern::d3(strip->points[m + k]) - geokern::d3(strip->points[k]));
  return curve;
}

namespace geokern::coons {

namespace {

// Cumulative lengths along the polyline of n points, from 0.
std::vector<double> runningLengths(const POINT3D* p, int n) {
  // At least one entry, so the total length reads 0 even for an empty list.
  std::vector<double> s(size_t(std::max(n, 1)), 0.0);
  for (int k = 1; k < n; ++k) s[size_t(k)] = s[size_t(k - 1)] + norm(d3(p[k]) - d3(p[k - 1]));
  return s;
}

// The tangent list of a boundary resampled along it: the resampled curve
// runs along the same polyline, so each new point's arc length places it on
// an old segment, and its tangent is interpolated there.
POINT3D* resampledTangents(const REP3D* before, const REP3D* after, const POINT3D* tangents) {
  const std::vector<double> oldLen = runningLengths(before->points, before->numPts);
  const std::vector<double> newLen = runningLengths(after->points, after->numPts);
  auto* out = static_cast<POINT3D*>(Alloc(after->numPts, int(sizeof(POINT3D))));
  // Lengths never decrease along the new curve, so the segment only moves forward and one pass
  // serves all points.
  int seg = 0;
  const int last = before->numPts - 1;
  for (int i = 0; i < after->numPts; ++i) {
    const double s = newLen[size_t(i)];
    while (seg + 1 < last && oldLen[size_t(seg + 1)] <= s) ++seg;
    const double length = oldLen[size_t(seg + 1)] - oldLen[size_t(seg)];
    // Old lengths 0, 2, 5 and s = 3 give segment 1 and t = 1/3. Coincident points make a segment
    // of length 0, where t stays 0 instead of dividing; the clamp absorbs rounding past the ends.
    const double t = length > 0 ? std::clamp((s - oldLen[size_t(seg)]) / length, 0.0, 1.0) : 0.0;
    out[i] = f3((1 - t) * d3(tangents[seg]) + t * d3(tangents[seg + 1]));
  }
  return out;
}

}  // namespace

int countStrips(GEN3D* const* objects, int count) {
  int strips = 0;
  for (int k = 0; k < count; ++k) {
    if (!isRep(objects[k])) return -1;
    if (isShape(objects[k])) ++strips;
  }
  return strips;
}

Boundaries::~Boundaries() { clear(); }

void Boundaries::clear() {
  // Slots return to null because the destructor runs this again after a failed take.
  for (GEN3D*& c : curves_) {
    Free_GEN3D(c);
    c = nullptr;
  }
  for (POINT3D*& t : tangents_) {
    Free(t);
    t = nullptr;
  }
}

bool Boundaries::take(GEN3D* const* objects, const char* function) {
  const int strips = countStrips(objects, size());
  if (strips < 0 || (strips > 0 && strips < size())) {
    setLastError(function, "boundaries are all curves or all strips");
    return false;
  }
  for (int k = 0; k < size(); ++k) {
    // Plain curves pass no tangent slot, so their entries stay null and strips() answers false.
    curves_[size_t(k)] = StripToCurveREP3D(objects[k], strips ? &tangents_[size_t(k)] : nullptr);
    // The null test comes first, since points(k) reads the curve.
    if (!curves_[size_t(k)] || points(k) < kMinBoundaryPoints) {
      clear();
      setLastError(function, "every boundary needs at least two points");
      return false;
    }
  }
  return true;
}

bool Boundaries::chain(const char* function) {
  if (ConnectedCurves(curves_.data(), size(), strips() ? tangents_.data() : nullptr)) return true;
  setLastError(function, "the boundaries do not close into a chain");
  return false;
}

void Boundaries::resample(int k, int n) {
  REP3D* before = curve(k);
  if (before->numPts == n) return;
  GEN3D* after = Fixer_nb_points_courbe(before, n, 1);
  if (!after) return;
  after->next = nullptr;
  if (POINT3D* old = tangents_[size_t(k)]) {
    tangents_[size_t(k)] = resampledTangents(before, asRep(after), old);
    Free(old);
  }
  // Released only now: resampling the tangents still measures the old polyline.
  Free_GEN3D(before);
  curves_[size_t(k)] = after;
}

void Boundaries::dropNurbs() {
  for (GEN3D* c : curves_) Libere_nurbs(c);
}

NURBS* curveRecord(GEN3D* obj) {
  const uint32_t nurbsCurve = kKindCurve | kStatusNurbs;
  // Both bits must be set; a nonzero test would also accept a curve without a NURBS definition.
  return obj && (obj->status & nurbsCurve) == nurbsCurve ? static_cast<NURBS*>(asRep(obj)->nurbs) : nullptr;
}

GEN3D* patchObject(PATCH_NURBS* patch, int usteps, int vsteps) {
  GEN3D* obj = patch ? PATCH_NURBS_2_REP3D(patch, usteps, vsteps) : nullptr;
  // The caller gives up the patch either way: it goes into the object or is released here.
  if (!obj) Free_Patch_NURBS(patch);
  return obj;
}

}  // namespace geokern::coons
