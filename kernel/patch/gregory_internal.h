// What the Gregory patch, the triangular and quadrilateral Gregory surfaces
// and the N-sided Gregory surfaces share: the module's list of control
// polygons, the cubic split in doubles, and the index grids of sub-patches.
//
// Internal to the kernel; the exported routines are in geokern/patch.h.
#pragma once

#include <vector>

#include "geokern/patch.h"
#include "layer_foundation.h"

namespace geokern::gregory {

constexpr int kCubicPoles = 4;

// Appends a curve to the module's list of control polygons (GetGregoryCtrl).
void recordCtrlPoly(GEN3D* curve);

// The de Casteljau split of the cubic in[0 .. 3] at t into out[0 .. 3] and
// out[4 .. 7], out[3] = out[4] the point at t.
void split(const D3* in, double t, D3* out);

// The vector scaled to length 1, or zero when it is shorter than kEpsilon:
// a direction that cannot be told contributes nothing.
inline D3 unitOrZero(D3 a) {
  const double len = norm(a);
  return len < kEpsilon ? D3{} : (1.0 / len) * a;
}

// N index grids of (n + 1) x (n + 1) ints, released with the object.
class IndexGrids {
 public:
  IndexGrids(int N, int n);
  ~IndexGrids();
  IndexGrids(const IndexGrids&) = delete;
  IndexGrids& operator=(const IndexGrids&) = delete;
  int** operator[](int k) const { return grids_[size_t(k)]; }
  int** const* data() const { return grids_.data(); }

 private:
  std::vector<int**> grids_;
};

// N point grids, released with the object.
class SampleGrids {
 public:
  SampleGrids() = default;
  ~SampleGrids();
  SampleGrids(const SampleGrids&) = delete;
  SampleGrids& operator=(const SampleGrids&) = delete;
  void add(POINT3D** grid) { grids_.push_back(grid); }
  POINT3D** operator[](int k) const { return grids_[size_t(k)]; }
  bool complete(int N) const;

 private:
  std::vector<POINT3D**> grids_;
};

}  // namespace geokern::gregory
