// Butterfly smoothed shapes: the coarse vertices stay, and the edge points
// follow the regular, extraordinary, crease and border stencils, each
// checked against weights worked out from the fixture's geometry.
#include <algorithm>
#include <string>
#include <vector>

#include "smooth_fixture.h"

namespace {

using namespace smoothtest;

struct Sum {
  double x = 0, y = 0, z = 0;
  void add(double w, const POINT3D& p) {
    x += w * p.x;
    y += w * p.y;
    z += w * p.z;
  }
  POINT3D point() const { return P(x, y, z); }
};

std::vector<std::vector<int>> triangles(const REP3D* r) {
  std::vector<std::vector<int>> out;
  for (int f = 0, at = 0; f < r->numFacets; ++f, at += 4) out.push_back({r->facets[at + 1], r->facets[at + 2], r->facets[at + 3]});
  return out;
}

// The third corner of the triangle on edge (a, b) other than `not3rd`; -1
// when there is none.
int across(const REP3D* r, int a, int b, int not3rd) {
  for (const auto& t : triangles(r)) {
    if (std::count(t.begin(), t.end(), a) && std::count(t.begin(), t.end(), b))
      for (int c : t)
        if (c != a && c != b && c != not3rd) return c;
  }
  return -1;
}

// The neighbours of x in turning order (the stencils are symmetric, so the
// sense does not matter), starting at `start`, by angle in the plane y = 0.
std::vector<int> ring(const REP3D* r, int x, int start) {
  std::vector<std::pair<double, int>> around;
  const POINT3D c = r->points[x];
  const double a0 = std::atan2(r->points[start].z - c.z, r->points[start].x - c.x);
  for (int e = 0; e < r->numEdges; ++e) {
    const EDGE& ed = r->edges[e];
    if (ed.first != x && ed.second != x) continue;
    const int o = ed.first == x ? ed.second : ed.first;
    double a = std::atan2(r->points[o].z - c.z, r->points[o].x - c.x) - a0;
    while (a < 0) a += 2 * std::numbers::pi;
    around.push_back({o == start ? 0.0 : a, o});
  }
  std::sort(around.begin(), around.end());
  std::vector<int> out;
  for (const auto& [a, o] : around) out.push_back(o);
  return out;
}

Sum stencil(const REP3D* r, int x, int other) {
  const std::vector<int> n = ring(r, x, other);
  const int k = int(n.size());
  Sum s;
  s.add(0.75, r->points[x]);
  for (int j = 0; j < k; ++j) {
    double w = (0.25 + std::cos(2 * std::numbers::pi * j / k) + 0.5 * std::cos(4 * std::numbers::pi * j / k)) / k;
    if (k == 3) w = j == 0 ? 5.0 / 12 : -1.0 / 12;
    if (k == 4) w = j == 0 ? 3.0 / 8 : (j == 2 ? -1.0 / 8 : 0.0);
    s.add(w, r->points[n[j]]);
  }
  return s;
}

// ---- Fixtures -------------------------------------------------------------------------------------

GEN3D* regularTorus() { return triangleTorus(6, 6); }

// Flat in y = 0, as ring() reads them: centre 0 (valence 6, inner) and a
// ring 1 .. 6 of border vertices with three edges each.
GEN3D* hexagonFan() {
  std::vector<POINT3D> pts = {P(0, 0, 0)};
  std::vector<int> facets;
  for (int i = 0; i < 6; ++i) {
    const double a = 2 * std::numbers::pi * i / 6 + 0.1 * (i % 2);
    pts.push_back(P((1 + 0.1 * i) * std::cos(a), 0, (1 + 0.1 * i) * std::sin(a)));
    facets.insert(facets.end(), {3, 0, 1 + (i + 1) % 6, 1 + i});
  }
  return shape(pts, facets);
}

// Inner vertices A (0, valence 5) and B (1, valence 7) on a common edge.
GEN3D* fiveSevenDisk() {
  const std::vector<POINT3D> pts = {P(-0.5, 0, 0), P(0.5, 0, 0), P(0, 0, 1),    P(0, 0, -1),  P(-1, 0, 0.8),
                                    P(-1, 0, -0.8), P(1, 0, -0.9), P(1.4, 0, -0.35), P(1.4, 0, 0.35), P(1, 0, 0.9)};
  // A 0, B 1, C1 2, C2 3, a1 4, a2 5, b1 .. b4 6 .. 9.
  return shape(pts, {3, 0, 1, 2, 3, 1, 0, 3, 3, 0, 2, 4, 3, 0, 4, 5, 3, 0, 5, 3, 3, 1, 3, 6, 3, 1, 6, 7,
                     3, 1, 7, 8, 3, 1, 8, 9, 3, 1, 9, 2});
}

struct StencilRow {
  const char* name;
  GEN3D* (*make)();
  int a, b;             // the refined edge
  bool crease;          // tag it as a crease first
  POINT3D (*expected)(const REP3D* r, int a, int b);
};

POINT3D regularExpected(const REP3D* r, int a, int b) {
  const int c1 = across(r, a, b, -1), c2 = across(r, a, b, c1);
  Sum s;
  s.add(0.5, r->points[a]);
  s.add(0.5, r->points[b]);
  s.add(0.125, r->points[c1]);
  s.add(0.125, r->points[c2]);
  for (int c : {c1, c2})
    for (int end : {a, b}) s.add(-1.0 / 16, r->points[across(r, end, c, end == a ? b : a)]);
  return s.point();
}

POINT3D aroundB(const REP3D* r, int a, int b) { return stencil(r, b, a).point(); }

POINT3D meanOfBoth(const REP3D* r, int a, int b) {
  const Sum sa = stencil(r, a, b), sb = stencil(r, b, a);
  return P((sa.x + sb.x) / 2, (sa.y + sb.y) / 2, (sa.z + sb.z) / 2);
}

POINT3D midpoint(const REP3D* r, int a, int b) {
  Sum s;
  s.add(0.5, r->points[a]);
  s.add(0.5, r->points[b]);
  return s.point();
}

// Ring edge (1, 2) of the fan: the border neighbours are 6 and 3.
POINT3D borderExpected(const REP3D* r, int a, int b) {
  Sum s;
  s.add(-1.0 / 16, r->points[6]);
  s.add(9.0 / 16, r->points[a]);
  s.add(9.0 / 16, r->points[b]);
  s.add(-1.0 / 16, r->points[3]);
  return s.point();
}

const StencilRow kStencils[] = {
    {"RegularTenPoint", regularTorus, 7, 8, false, regularExpected},
    {"ValenceThreeAgainstSix", hexagonFan, 0, 2, false, aroundB},
    {"ValencesFiveAndSeven", fiveSevenDisk, 0, 1, false, meanOfBoth},
    {"Crease", regularTorus, 7, 8, true, midpoint},
    {"Border", hexagonFan, 1, 2, false, borderExpected},
};

class ButterflyStencil : public SmoothTest, public ::testing::WithParamInterface<StencilRow> {};

TEST_P(ButterflyStencil, EdgePoint) {
  const StencilRow& row = GetParam();
  GEN3D* mesh = row.make();
  REP3D* m = rep(mesh);
  const int e = edgeOf(m, row.a, row.b);
  ASSERT_GE(e, 0);
  if (row.crease) MarkOccurREP3D(m, kOccurEdge, e, kTagCrease);
  GEN3D* next = Init_GEN3D(kKindShape, nullptr);
  InitButterflySmooth(rep(next), m, 0);
  EXPECT_LT(dist(rep(next)->points[m->numPts + e], row.expected(m, row.a, row.b)), 1e-6);
  Free_GEN3D(next);
  Free_GEN3D(mesh);
}

INSTANTIATE_TEST_SUITE_P(Smooth, ButterflyStencil, ::testing::ValuesIn(kStencils),
                         [](const auto& info) { return std::string(info.param.name); });

using ButterflyLevels = SmoothTest;

TEST_F(ButterflyLevels, EveryCoarseVertexKeepsItsExactPosition) {
  GEN3D* source = testkit::unitCube();
  const std::vector<POINT3D> corners = pointsOf(source);
  GEN3D* obj = NewButterflySmoothGEN3D(source, 3);
  for (int k = 1; k <= 3; ++k) {
    REP3D* level = k < 3 ? slot(obj, k) : rep(obj);
    for (int v = 0; v < 8; ++v) EXPECT_EQ(dist(level->points[v], corners[v]), 0.0) << "level " << k;
  }
  // Level 1's edge points stay too.
  for (int i = 0; i < slot(obj, 1)->numPts; ++i) EXPECT_EQ(dist(rep(obj)->points[i], slot(obj, 1)->points[i]), 0.0);
  Free_GEN3D(obj);
}

}  // namespace
