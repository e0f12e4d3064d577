// Helpers of the topological editing tests: small meshes, facets read back
// as corner lists, and the checks every edit must pass.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/mesh_fixture.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "shapes.h"
#include "testkit.h"

namespace topotest {

using meshtest::rep;
using Facets = std::vector<std::vector<int>>;

inline POINT3D P(double x, double y, double z) { return POINT3D{float(x), float(y), float(z)}; }

inline Facets facetsOf(GEN3D* obj) { return testkit::countedLists(rep(obj)->facets, rep(obj)->numFacets); }

// The facet's corners as points.
inline std::vector<POINT3D> cornersOf(GEN3D* obj, int f) {
  std::vector<POINT3D> out;
  const Facets facets = facetsOf(obj);
  for (int i : facets[size_t(f)]) out.push_back(rep(obj)->points[i]);
  return out;
}

inline int edgeIndex(GEN3D* obj, int a, int b) {
  for (int e = 0; e < rep(obj)->numEdges; ++e) {
    const EDGE& ed = rep(obj)->edges[e];
    if ((ed.first == a && ed.second == b) || (ed.first == b && ed.second == a)) return e;
  }
  return -1;
}

inline int pointIndex(GEN3D* obj, const POINT3D& p) {
  for (int i = 0; i < rep(obj)->numPts; ++i) {
    const POINT3D& q = rep(obj)->points[i];
    if (std::fabs(q.x - p.x) < 1e-5 && std::fabs(q.y - p.y) < 1e-5 && std::fabs(q.z - p.z) < 1e-5) return i;
  }
  return -1;
}

inline uint8_t tagOf(const Occur& s, int i) { return s.tags && i < s.count ? s.tags[i] : 0; }

// Rotated so that its smallest index comes first: facets compare by cycle.
inline std::vector<int> cycle(std::vector<int> f) {
  size_t m = 0;
  for (size_t i = 1; i < f.size(); ++i)
    if (f[i] < f[m]) m = i;
  std::vector<int> out(f.begin() + long(m), f.end());
  out.insert(out.end(), f.begin(), f.begin() + long(m));
  return out;
}

// A square pyramid: base quad 0..3 facing down, apex 4.
inline GEN3D* pyramid() {
  return testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1), P(0.5, 1, 0.5)},
                            {4, 0, 1, 2, 3, 3, 0, 4, 1, 3, 1, 4, 2, 3, 2, 4, 3, 3, 3, 4, 0});
}

// An open cylinder (tube) of n quads round the y axis, `rows` rows high,
// facing out.
inline GEN3D* tube(int n, int rows, double radius = 1) {
  std::vector<POINT3D> points;
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * i / n;
      points.push_back(P(radius * std::cos(a), j, -radius * std::sin(a)));
    }
  std::vector<int> facets;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < n; ++i) {
      const int p = j * n + i, q = j * n + (i + 1) % n;
      facets.insert(facets.end(), {4, p, q, q + n, p + n});
    }
  return kyrelhost::makeMeshShape(points, facets);
}

// A closed cylinder: the tube with a cap facet at each end.
inline GEN3D* cylinder(int n) {
  std::vector<POINT3D> points;
  for (int j = 0; j <= 1; ++j)
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * i / n;
      points.push_back(P(std::cos(a), j, -std::sin(a)));
    }
  std::vector<int> facets;
  for (int i = 0; i < n; ++i) facets.insert(facets.end(), {4, i, (i + 1) % n, (i + 1) % n + n, i + n});
  facets.push_back(n);
  for (int i = n - 1; i >= 0; --i) facets.push_back(i);
  facets.push_back(n);
  for (int i = 0; i < n; ++i) facets.push_back(n + i);
  return kyrelhost::makeMeshShape(points, facets);
}

// The checks every edit must pass: valid mesh (exact tag counts included)
// and, for a closed consistently oriented input, still closed and oriented.
inline void expectSound(GEN3D* obj, bool closed) {
  EXPECT_TRUE(testkit::isValidMesh(obj));
  if (closed) {
    EXPECT_TRUE(testkit::isClosedMesh(obj));
    EXPECT_TRUE(testkit::isConsistentlyOriented(obj));
  }
}

class TopoTest : public ::testing::Test {
 protected:
  testkit::WindowScope window;
};

}  // namespace topotest
