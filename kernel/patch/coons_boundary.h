// The working boundaries of the Coons shapes: copies of the boundary objects
// as open curves (strips give their first row and a cross-tangent list),
// chained end to end, resampled to a common count with their tangent lists
// following, and released together.
//
// Internal to the patch family.
#pragma once

#include <cstddef>
#include <vector>

#include "geokern/nurbs.h"
#include "geokern/object.h"

namespace geokern::coons {

// A boundary needs two points: a step along it is a difference of two of
// them, and a parameter step divides by its count less one.
constexpr int kMinBoundaryPoints = 2;

// How many boundary objects are strips (shapes); -1 for a null entry or an
// entry that is neither a curve nor a shape.
int countStrips(GEN3D* const* objects, int count);

// Owns the working curves and tangent lists of one construction; every one
// is released with it.
class Boundaries {
 public:
  explicit Boundaries(int count) : curves_(size_t(count), nullptr), tangents_(size_t(count), nullptr) {}
  ~Boundaries();
  Boundaries(const Boundaries&) = delete;
  Boundaries& operator=(const Boundaries&) = delete;

  // Working curves of the objects (StripToCurveREP3D).  False, with the last
  // error set and nothing kept, for a null object, one that is neither curve
  // nor shape, strips mixed with curves, or a boundary of fewer than
  // kMinBoundaryPoints points.
  bool take(GEN3D* const* objects, const char* function);
  // Reorders and reverses the curves (and tangent lists) into a closed
  // chain, the last error set when they do not close.
  bool chain(const char* function);
  // Replaces curve k by a resampling to n points (no fewer than it has),
  // its tangent list resampled along it.
  void resample(int k, int n);
  // Drops every NURBS definition: the polygons stay.
  void dropNurbs();

  bool strips() const { return tangents_[0] != nullptr; }
  int size() const { return int(curves_.size()); }
  REP3D* curve(int k) const { return static_cast<REP3D*>(curves_[size_t(k)]); }
  POINT3D* tangents(int k) const { return tangents_[size_t(k)]; }
  int points(int k) const { return curve(k)->numPts; }
  GEN3D** curves() { return curves_.data(); }

 private:
  void clear();
  std::vector<GEN3D*> curves_;
  std::vector<POINT3D*> tangents_;
};

// The NURBS record of a NURBS curve object; null for anything else.
NURBS* curveRecord(GEN3D* obj);

// An object of the construction made into a Coons result: a patch object
// over patch with the steps, or null (last error set) with the patch
// released when the object is refused.
GEN3D* patchObject(PATCH_NURBS* patch, int usteps, int vsteps);

}  // namespace geokern::coons
