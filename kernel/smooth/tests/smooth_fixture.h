// Helpers of the smoothing tests: record and slot access, the meshes the
// tests smooth, point comparisons and the topology checker that compares
// directly written fans with freshly built ones.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "shapes.h"
#include "testkit.h"

namespace smoothtest {

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
inline SMOOTHING* record(GEN3D* obj) { return static_cast<SMOOTHING*>(rep(obj)->ctrlInfo); }
inline REP3D* slot(GEN3D* obj, int k) {
  SMOOTHING* s = record(obj);
  return s && s->levelCache ? rep(s->levelCache[k]) : nullptr;
}
inline REP3D* ctrl(GEN3D* obj) { return rep(rep(obj)->ctrl); }

inline POINT3D P(double x, double y, double z) { return POINT3D{float(x), float(y), float(z)}; }

inline double dist(const POINT3D& a, const POINT3D& b) {
  return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) + double(a.z - b.z) * (a.z - b.z));
}

inline std::vector<POINT3D> pointsOf(GEN3D* obj) {
  return std::vector<POINT3D>(rep(obj)->points, rep(obj)->points + rep(obj)->numPts);
}

// A shape from points and count-prefixed facets, edges from the facets.
inline GEN3D* shape(const std::vector<POINT3D>& points, const std::vector<int>& facets) {
  REP3D* r = rep(Init_GEN3D(kKindShape, nullptr));
  r->numPts = int(points.size());
  r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
  std::copy(points.begin(), points.end(), r->points);
  r->proj = static_cast<PROJ_POINT*>(Alloc(r->numPts, sizeof(PROJ_POINT)));
  for (size_t at = 0; at < facets.size(); at += size_t(facets[at]) + 1)
    Cree_facette_forme(r, facets[at], facets.data() + at + 1);
  Cree_aretes_forme(r);
  return r;
}

// Fixture makers that tables of cases name as function pointers.
inline GEN3D* cube() { return testkit::unitCube(); }
inline GEN3D* singleQuad() { return testkit::grid(1, 1); }

// A closed pentagonal prism whose top is a fan of five triangles around a
// raised centre: triangles, quads and a pentagon.
inline GEN3D* mixedSolid() {
  std::vector<POINT3D> pts;
  for (int level = 0; level < 2; ++level)
    for (int i = 0; i < 5; ++i) {
      const double a = 2 * std::numbers::pi * i / 5;
      pts.push_back(P(std::cos(a), level, std::sin(a)));
    }
  pts.push_back(P(0, 1.5, 0));
  std::vector<int> facets = {5, 0, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) {
    const int j = (i + 1) % 5;
    facets.insert(facets.end(), {4, i, 5 + i, 5 + j, j});
    facets.insert(facets.end(), {3, 5 + i, 10, 5 + j});
  }
  return shape(pts, facets);
}

// The points of a torus of nu by nv, radii 2 and 0.6.
inline std::vector<POINT3D> torusPoints(int nu, int nv) {
  std::vector<POINT3D> pts;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const double u = 2 * std::numbers::pi * i / nu, v = 2 * std::numbers::pi * j / nv;
      const double r = 2 + 0.6 * std::cos(v);
      pts.push_back(P(r * std::cos(u), 0.6 * std::sin(v), r * std::sin(u)));
    }
  return pts;
}

// fn(a, b, c, d) for every quad of the torus; (a, d, c, b) faces out.
template <class Fn>
void forEachTorusQuad(int nu, int nv, Fn fn) {
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j)
      fn(i * nv + j, ((i + 1) % nu) * nv + j, ((i + 1) % nu) * nv + (j + 1) % nv, i * nv + (j + 1) % nv);
}

// A torus of nu by nv quads.
inline GEN3D* torus(int nu, int nv) {
  std::vector<int> facets;
  forEachTorusQuad(nu, nv, [&](int a, int b, int c, int d) { facets.insert(facets.end(), {4, a, d, c, b}); });
  return shape(torusPoints(nu, nv), facets);
}

// The same torus with each quad split along the same diagonal: a closed
// triangle mesh whose vertices all have valence 6.
inline GEN3D* triangleTorus(int nu, int nv) {
  std::vector<int> facets;
  forEachTorusQuad(nu, nv, [&](int a, int b, int c, int d) {
    facets.insert(facets.end(), {3, a, d, c, 3, a, c, b});
  });
  return shape(torusPoints(nu, nv), facets);
}

// The weighted sum of points.
inline POINT3D mix(std::initializer_list<std::pair<double, POINT3D>> terms) {
  double x = 0, y = 0, z = 0;
  for (const auto& [w, p] : terms) {
    x += w * p.x;
    y += w * p.y;
    z += w * p.z;
  }
  return P(x, y, z);
}

// The edge joining a and b, or -1.
inline int edgeOf(const REP3D* r, int a, int b) {
  for (int e = 0; e < r->numEdges; ++e)
    if ((r->edges[e].first == a && r->edges[e].second == b) || (r->edges[e].first == b && r->edges[e].second == a))
      return e;
  return -1;
}

// A smoothed curve over the control curve as the host makes one: a curve
// with the control as its source, the smoothing mode and a record of the
// scheme (kSchemeChaikin or kSchemeCubic), then the scheme's initialiser.
inline GEN3D* smoothedCurve(GEN3D* control, uint32_t scheme, int levels) {
  REP3D* obj = rep(Init_GEN3D(kKindCurve, control));
  garbyEnterSafe();
  auto* info = static_cast<SMOOTHING*>(Alloc(1, sizeof(SMOOTHING)));
  garbyGoOutSafe();
  info->scheme = scheme;
  info->levels = levels;
  control->next = nullptr;
  obj->ctrl = control;
  obj->ctrlInfo = info;
  obj->status |= kCtrlSmoothing;
  if (scheme == kSchemeChaikin) InitChaikinSmoothREP3D(obj);
  else InitCubicSmoothREP3D(obj);
  return obj;
}

// Every point of a matches a distinct point of b within tol (counts equal).
inline ::testing::AssertionResult samePointSets(const std::vector<POINT3D>& a, const std::vector<POINT3D>& b,
                                                double tol) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << a.size() << " points against " << b.size();
  std::vector<bool> used(b.size(), false);
  for (size_t i = 0; i < a.size(); ++i) {
    size_t best = b.size();
    double bestD = tol;
    for (size_t j = 0; j < b.size(); ++j)
      if (!used[j] && dist(a[i], b[j]) <= bestD) {
        best = j;
        bestD = dist(a[i], b[j]);
      }
    if (best == b.size())
      return ::testing::AssertionFailure() << "point " << i << " (" << a[i].x << ", " << a[i].y << ", " << a[i].z
                                           << ") has no partner";
    used[best] = true;
  }
  return ::testing::AssertionSuccess();
}

// One row of a jagged table.
inline std::vector<int> row(int** rows, int i) { return std::vector<int>(rows[i] + 1, rows[i] + 1 + rows[i][0]); }

inline bool sameUpToRotation(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  for (size_t r = 0; r < a.size(); ++r) {
    bool same = true;
    for (size_t i = 0; i < a.size() && same; ++i) same = a[(i + r) % a.size()] == b[i];
    if (same) return true;
  }
  return false;
}

// The mesh's tables, as written, against tables a fresh build of a copy
// gives: vertex fans equal up to rotation (edges and facets turned
// together), the other rows as sets.
inline ::testing::AssertionResult tablesMatchFresh(REP3D* mesh) {
  const TOPOLOGY& t = mesh->topo;
  if (!(t.flags & kTopoOrdered) || t.status != kTopoStatusConsistent)
    return ::testing::AssertionFailure() << "tables not marked ordered and consistent";
  GEN3D* copy = Copy_GEN3D(mesh);
  FreeTopoGEN3D(copy);
  const TOPOLOGY* f = GetTopologyREP3D(copy, kTopoOrdered);
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  if (f->status != kTopoStatusConsistent) result = ::testing::AssertionFailure() << "fresh build inconsistent";
  for (int v = 0; v < mesh->numPts && result; ++v) {
    const std::vector<int> e = row(t.vertexEdges, v), fe = row(f->vertexEdges, v);
    const std::vector<int> fa = row(t.vertexFacets, v), ff = row(f->vertexFacets, v);
    // Inner fans may start anywhere; the rotation of edges and facets is the same.
    bool ok = false;
    for (size_t r = 0; r < e.size() && !ok; ++r) {
      bool same = e.size() == fe.size() && fa.size() == ff.size();
      for (size_t i = 0; i < e.size() && same; ++i) same = e[(i + r) % e.size()] == fe[i];
      for (size_t i = 0; i < fa.size() && same; ++i) same = fa[(i + r) % fa.size()] == ff[i];
      ok = same;
    }
    if (!ok) result = ::testing::AssertionFailure() << "fan of point " << v << " differs";
  }
  for (int e = 0; e < mesh->numEdges && result; ++e) {
    std::vector<int> a = row(t.edgeFacets, e), b = row(f->edgeFacets, e);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) result = ::testing::AssertionFailure() << "facets of edge " << e << " differ";
  }
  for (int q = 0; q < mesh->numFacets && result; ++q)
    if (!sameUpToRotation(row(t.facetEdges, q), row(f->facetEdges, q)))
      result = ::testing::AssertionFailure() << "signed sides of facet " << q << " differ";
  Free_GEN3D(copy);
  return result;
}

// Every test runs in a window, as the constructors place their objects in it.
class SmoothTest : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

}  // namespace smoothtest
