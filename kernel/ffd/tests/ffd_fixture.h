// Helpers of the deformation tests: point clouds as curves, a record that
// releases itself in the right order, lattice access and an evaluation of
// the lattice written out as the plain tensor-product sum.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/ffd.h"
#include "geokern/nurbs_eval.h"
#include "geokern/occur.h"
#include "shapes.h"
#include "testkit.h"

namespace ffdtest {

// Lattice degrees and point counts along u, v and w.
inline constexpr int kCubic[3] = {3, 3, 3};
inline constexpr int kFour[3] = {4, 4, 4};

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
inline POINT3D P(double x, double y, double z) { return POINT3D{float(x), float(y), float(z)}; }

inline double dist(const POINT3D& a, const POINT3D& b) {
  return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) + double(a.z - b.z) * (a.z - b.z));
}

// The largest coordinate difference: the inversion's tolerance is per
// coordinate.
inline double maxDiff(const POINT3D& a, const POINT3D& b) {
  return std::max({std::fabs(double(a.x) - b.x), std::fabs(double(a.y) - b.y), std::fabs(double(a.z) - b.z)});
}

inline std::vector<POINT3D> pointsOf(GEN3D* obj) {
  return std::vector<POINT3D>(rep(obj)->points, rep(obj)->points + rep(obj)->numPts);
}

// An open curve through the points (box set).
inline GEN3D* cloud(const std::vector<POINT3D>& points) {
  return Cree_forme_courbe(points.data(), int(points.size()), 1);
}

// The eight corners of [0, 1]^3 scaled by size, then count points drawn
// inside.
inline std::vector<POINT3D> boxPoints(int count, double size = 1, unsigned seed = 3) {
  std::vector<POINT3D> pts;
  for (int c = 0; c < 8; ++c) pts.push_back(P(size * (c >> 2 & 1), size * (c >> 1 & 1), size * (c & 1)));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(0.02 * size, 0.98 * size);
  for (int k = 0; k < count; ++k) pts.push_back(P(d(rng), d(rng), d(rng)));
  return pts;
}

inline PATCH3* volume(const NFFD_INFO& info) { return static_cast<PATCH3*>(info.lattice); }
inline PATCH_NURBS* patch(const NFFD_INFO& info) { return static_cast<PATCH_NURBS*>(info.lattice); }

// A deformation of a tree the test owns; released in the order the cycle
// requires (records, then tags, then the tree).
struct Deformation {
  NFFD_INFO info{};
  GEN3D* tree;
  int result = 0;
  explicit Deformation(GEN3D* t, const int degrees[3], const int counts[3], const POINT3D* latticePts = nullptr,
                       int numLatticePts = 0)
      : tree(t) {
    result = NFFDInit(&info, latticePts, numLatticePts, tree, degrees, counts);
  }
  ~Deformation() {
    NFFDFree(&info);
    NFFDFreeTags(tree);
    Free_GEN3D(tree);
  }
  Deformation(const Deformation&) = delete;
  Deformation& operator=(const Deformation&) = delete;
};

// The span of t found by walking the knots (clamped to the last span).
inline int walkSpan(const double* knots, double t, int p, int n) {
  int s = p;
  while (s < n - 1 && knots[s + 1] <= t) ++s;
  return s;
}

// The volume point at (u, v, w) as the full rational tensor-product sum.
inline POINT3D tensorSum(const PATCH3* vol, double u, double v, double w) {
  double Nu[kBasisSize], Nv[kBasisSize], Nw[kBasisSize];
  const int su = walkSpan(vol->knotsU, u, vol->degreeU, vol->numPtsU);
  const int sv = walkSpan(vol->knotsV, v, vol->degreeV, vol->numPtsV);
  const int sw = walkSpan(vol->knotsW, w, vol->degreeW, vol->numPtsW);
  BasisFuns(su, u, vol->degreeU, vol->knotsU, Nu);
  BasisFuns(sv, v, vol->degreeV, vol->knotsV, Nv);
  BasisFuns(sw, w, vol->degreeW, vol->knotsW, Nw);
  double x = 0, y = 0, z = 0, W = 0;
  for (int i = 0; i < vol->numPtsU; ++i)
    for (int j = 0; j < vol->numPtsV; ++j)
      for (int k = 0; k < vol->numPtsW; ++k) {
        const int a = i - (su - vol->degreeU), b = j - (sv - vol->degreeV), c = k - (sw - vol->degreeW);
        if (a < 0 || a > vol->degreeU || b < 0 || b > vol->degreeV || c < 0 || c > vol->degreeW) continue;
        const POINT4D& Q = vol->ctrlPts[i][j][k];
        const double f = Q.w * Nu[a] * Nv[b] * Nw[c];
        x += f * Q.x;
        y += f * Q.y;
        z += f * Q.z;
        W += f;
      }
  return P(x / W, y / W, z / W);
}

}  // namespace ffdtest
