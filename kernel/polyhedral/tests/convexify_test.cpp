// Convexification of polygon solids: pieces convex, the area kept, the links
// mutual, and rings turned to agree with their planes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fixture.h"
#include "solids.h"

namespace {

using solids::Mesh;
using solids::Point;

// A prism over the outline (counter-clockwise in x and y), height h.
Mesh prism(const std::vector<std::array<double, 2>>& outline, double h) {
  Mesh m;
  const int n = int(outline.size());
  for (double z : {0.0, h})
    for (const auto& p : outline) m.points.push_back({p[0], p[1], z});
  std::vector<int> bottom, top;
  for (int k = n; k-- > 0;) bottom.push_back(k);
  for (int k = 0; k < n; ++k) top.push_back(n + k);
  m.faces = {bottom, top};
  for (int k = 0; k < n; ++k) m.faces.push_back({k, (k + 1) % n, n + (k + 1) % n, n + k});
  return m;
}

struct PrismRow {
  const char* name;
  std::vector<std::array<double, 2>> outline;
  double height;
};

class Convexify : public BoolTest, public testing::WithParamInterface<PrismRow> {};

TEST_P(Convexify, PiecesAreConvexWithMutualLinksAndTheArea) {
  const PrismRow& row = GetParam();
  BOOL_SOLID* s = solids::solidOf(prism(row.outline, row.height));
  ASSERT_EQ(LinkBoolEdges(s), 1);
  const double area = solids::solidArea(s);
  ConvexifyBoolSolid(s);
  const auto polygons = solids::polygonsOf(s);
  EXPECT_GT(polygons.size(), row.outline.size() + 2) << "the caps were split";
  for (BOOL_POLYGON* p : polygons) {
    p->flags &= uint8_t(~kBoolConvex);
    EXPECT_EQ(BoolIsConvex(p), 1);
    double n[3];
    ASSERT_TRUE(BoolRingNormal(p->ring, n));
    EXPECT_GT(BoolDot(n, p->plane), 0.999) << "turning with its plane";
  }
  EXPECT_NEAR(solids::solidArea(s), area, 1e-6 * area);
  EXPECT_EQ(solids::linkFault(s), "");
  EXPECT_EQ(solids::unlinkedEdges(s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Convexify,
    testing::Values(PrismRow{"LShape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1},
                    PrismRow{"UShape", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0.5},
                    PrismRow{"Comb", {{0, 0}, {5, 0}, {5, 2}, {4, 2}, {4, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1},
                    // The edge entering the reflex corner is 0.002 long and
                    // the edge its extension meets 4000 away: a ray
                    // parameter of two million.
                    PrismRow{"FarHit", {{0, 0}, {8000, 0}, {8000, 4000}, {4000.002, 4000}, {4000, 4000}, {4000, 8000}, {0, 8000}}, 10}),
    [](const auto& info) { return info.param.name; });

// A ring turning against its plane is reversed; the plane stays, and each
// edge keeps its tag, flags and the polygon across it.
using ConvexifyRing = BoolTest;

TEST_F(ConvexifyRing, RingTurnedAgainstItsPlaneKeepsPlaneAndEdgeLinks) {
  const double pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  BOOL_POLYGON* p = BoolPolygonFromPoints(pts, 4, nullptr, 1);
  for (int k = 0; k < 4; ++k) p->plane[k] = -p->plane[k];
  std::vector<BOOL_POLYGON*> markers;
  int k = 0;
  ForBoolRing(p->ring, [&](BOOL_VERTEX* v) {
    markers.push_back(NewBoolPolygon(0, 0, nullptr, nullptr));
    v->across = markers.back();
    v->tag = uint8_t(10 + k++);
  });
  // The marker of each undirected edge, by its end points.
  auto markerOf = [&](const BOOL_POLYGON* q, const double a[3], const double b[3]) -> BOOL_POLYGON* {
    BOOL_POLYGON* found = nullptr;
    ForBoolRing(q->ring, [&](BOOL_VERTEX* v) {
      const bool same = (BoolSamePoint(v->point, a) && BoolSamePoint(v->next->point, b)) ||
                        (BoolSamePoint(v->point, b) && BoolSamePoint(v->next->point, a));
      if (same) found = v->across;
    });
    return found;
  };
  const double plane[4] = {p->plane[0], p->plane[1], p->plane[2], p->plane[3]};
  BoolOrientRing(p);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p->plane[i], plane[i]);
  double n[3];
  ASSERT_TRUE(BoolRingNormal(p->ring, n));
  EXPECT_GT(BoolDot(n, p->plane), 0.999);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(markerOf(p, pts[i], pts[(i + 1) % 4]), markers[size_t(i)]) << i;
}

}  // namespace
