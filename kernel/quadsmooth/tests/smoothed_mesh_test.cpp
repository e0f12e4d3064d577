// The smoothed mesh of a quad-smoothed shape: layout counts, shared
// boundaries, the lattice orders of the patch interiors, the Gregory-filled
// pentagons, and the grid writer.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/patch.h"
#include "quadsmooth_fixture.h"

namespace {

using namespace quadtest;

void tagFacets(GEN3D* ctrl) {
  for (int f = 0; f < rep(ctrl)->numFacets; ++f) MarkOccurREP3D(rep(ctrl), kOccurFacet, f, kTagSmoothEdge);
}

bool rebuild(GEN3D* obj) {
  QuarnSmoothPolesREP3D(rep(obj));
  return QuarnSmoothComputePtsTopoREP3D(rep(obj)) == 1;
}

// A quad-smoothed shape over ctrl with every edge and facet tagged, rebuilt.
GEN3D* smoothedOf(GEN3D* ctrl, int rank) {
  tagFacets(ctrl);
  GEN3D* obj = quadSmoothed(ctrl, rank);
  EXPECT_TRUE(rebuild(obj));
  return obj;
}

// Signed area (about +z) of each facet of a mesh lying in z = 0.
std::vector<double> facetAreas(GEN3D* obj) {
  std::vector<double> out;
  const int* row = rep(obj)->facets;
  for (int f = 0; f < rep(obj)->numFacets; ++f, row += row[0] + 1) {
    double a = 0;
    for (int i = 0; i < row[0]; ++i) {
      const POINT3D& p = rep(obj)->points[row[1 + i]];
      const POINT3D& q = rep(obj)->points[row[1 + (i + 1) % row[0]]];
      a += double(p.x) * q.y - double(q.x) * p.y;
    }
    out.push_back(a / 2);
  }
  return out;
}

class SmoothedMesh : public QuadTest {};

TEST_F(SmoothedMesh, CountsOfOneFacetByRank) {
  struct Case {
    bool triangle;
    int rank, points, edges, facets;
  } cases[] = {
      {false, 1, 9, 12, 4}, {false, 2, 25, 40, 16}, {true, 1, 6, 9, 4}, {true, 2, 15, 30, 16}, {false, 0, 4, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.triangle ? "triangle" : "quad") << " at rank " << c.rank);
    GEN3D* ctrl = c.triangle ? shape({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, {3, 0, 1, 2}) : grid(1, 1);
    GEN3D* obj = smoothedOf(ctrl, c.rank);
    EXPECT_EQ(rep(obj)->numPts, c.points);
    EXPECT_EQ(rep(obj)->numEdges, c.edges);
    EXPECT_EQ(rep(obj)->numFacets, c.facets);
    EXPECT_TRUE(testkit::isValidMesh(obj));
    if (c.rank == 0) {
      for (int e = 0; e < rep(obj)->numEdges; ++e)
        EXPECT_TRUE(HasTagOccurREP3D(rep(obj), kOccurEdge, e, kTagSubdivEdge)) << e;
    }
    Free_GEN3D(obj);
  }
}

TEST_F(SmoothedMesh, PatchesTileTheSmoothedOutline) {
  // The outline of a single facet is the polygon an unsmoothed facet takes:
  // its area must equal the sum of the filled patch's facets.
  for (bool triangle : {false, true}) {
    SCOPED_TRACE(triangle ? "triangle" : "quad");
    auto make = [&] { return triangle ? shape({P(0, 0, 0), P(2, 0, 0), P(0, 2, 0)}, {3, 0, 1, 2}) : grid(1, 1); };
    GEN3D* filled = smoothedOf(make(), 2);
    GEN3D* outlineCtrl = make();
    GEN3D* outline = quadSmoothed(outlineCtrl, 2);  // facets untagged: one polygon
    ASSERT_TRUE(rebuild(outline));
    ASSERT_EQ(rep(outline)->numFacets, 1);
    EXPECT_EQ(rep(outline)->facets[0], triangle ? 12 : 16);
    double sum = 0;
    for (double a : facetAreas(filled)) {
      EXPECT_GT(a, 0);
      sum += a;
    }
    EXPECT_NEAR(sum, facetAreas(outline)[0], 1e-4);
    Free_GEN3D(filled);
    Free_GEN3D(outline);
  }
}

TEST_F(SmoothedMesh, ClosedCubeStaysClosedAndMovesWithItsControlMesh) {
  GEN3D* obj = smoothedOf(testkit::unitCube(), 2);
  EXPECT_EQ(rep(obj)->numFacets, 96);
  EXPECT_EQ(rep(obj)->numPts, 8 + 12 * 3 + 6 * 9);
  EXPECT_TRUE(testkit::isClosedMesh(obj));
  std::vector<POINT3D> before(rep(obj)->points, rep(obj)->points + rep(obj)->numPts);
  // A translation of the control mesh (its stamps follow as a rebuild
  // makes them) moves every smoothed point by the same vector.
  REP3D* ctrl = ctrlOf(obj);
  for (int i = 0; i < ctrl->numPts; ++i) ctrl->points[i].x += 3;
  FreeTopoParam(ctrl);
  ASSERT_TRUE(rebuild(obj));
  for (int i = 0; i < rep(obj)->numPts; ++i)
    EXPECT_TRUE(near(rep(obj)->points[i], P(before[size_t(i)].x + 3, before[size_t(i)].y, before[size_t(i)].z), 1e-4));
  Free_GEN3D(obj);
}

TEST_F(SmoothedMesh, PlanarGridStaysPlanarAndAnUnsmoothedNeighbourTakesTheSharedPoints) {
  GEN3D* ctrl = grid(2, 1);
  MarkOccurREP3D(rep(ctrl), kOccurFacet, 0, kTagSmoothEdge);
  GEN3D* obj = quadSmoothed(ctrl, 2);
  ASSERT_TRUE(rebuild(obj));
  EXPECT_TRUE(testkit::isValidMesh(obj));
  EXPECT_EQ(rep(obj)->numFacets, 17);
  for (int i = 0; i < rep(obj)->numPts; ++i) EXPECT_EQ(rep(obj)->points[i].z, 0.f);
  // The unsmoothed facet comes last: 4 corners and 3 inner points per side.
  const int* row = rep(obj)->facets + 16 * 5;
  ASSERT_EQ(row[0], 16);
  const int shared = edgeOf(ctrl, 1, 4);
  const int first = record(obj)->poles[shared].index;
  for (int k = 0; k < 3; ++k) EXPECT_NE(std::find(row + 1, row + 17, first + k), row + 17) << k;
  Free_GEN3D(obj);
}

TEST_F(SmoothedMesh, PentagonAtRankOneTilesItsOutline) {
  auto make = [] {
    return shape({P(0, 0, 0), P(1, 0, 0), P(1.5, 1, 0), P(0.5, 1.6, 0), P(-0.5, 1, 0)}, {5, 0, 1, 2, 3, 4});
  };
  GEN3D* obj = smoothedOf(make(), 1);
  // 5 corners, one inner point per side, one centre; 5 quads and the five
  // spokes as interior edges.
  EXPECT_EQ(rep(obj)->numPts, 11);
  EXPECT_EQ(rep(obj)->numEdges, 15);
  EXPECT_EQ(rep(obj)->numFacets, 5);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  GEN3D* outline = quadSmoothed(make(), 1);  // facet untagged: one polygon
  ASSERT_TRUE(rebuild(outline));
  double sum = 0;
  for (double a : facetAreas(obj)) {
    EXPECT_GT(a, 0);
    sum += a;
  }
  EXPECT_NEAR(sum, facetAreas(outline)[0], 1e-4);
  Free_GEN3D(obj);
  Free_GEN3D(outline);
}

// A closed pentagonal prism, its pentagons the first two facets, every
// point nudged off symmetry.
GEN3D* pentagonalPrism() {
  std::vector<POINT3D> pts;
  for (int level = 0; level < 2; ++level)
    for (int i = 0; i < 5; ++i) {
      const double a = 2 * 3.14159265358979 * i / 5;
      pts.push_back(P((1 + 0.06 * i) * std::cos(a), (1 + 0.04 * i) * std::sin(a), 1.3 * level + 0.05 * (i % 3)));
    }
  std::vector<int> facets = {5, 4, 3, 2, 1, 0, 5, 5, 6, 7, 8, 9};
  for (int i = 0; i < 5; ++i) facets.insert(facets.end(), {4, i, (i + 1) % 5, (i + 1) % 5 + 5, i + 5});
  return shape(pts, facets);
}

// The side records of control facet f as the smoothing documents them:
// poles from vertex i to vertex i + 1, cross tangents from the edge's
// tangent row for this facet scaled by |V(i + 1) - V(i)| sin(pi / 2k).
std::vector<GREGORY_SIDE> sideRecords(GEN3D* obj, int f) {
  REP3D* ctrl = ctrlOf(obj);
  const int* row = ctrl->facets;
  for (int k = 0; k < f; ++k) row += row[0] + 1;
  const int k = row[0];
  const TOPOLOGY* t = GetTopologyREP3D(ctrl, kTopoEdgeFacets);
  std::vector<GREGORY_SIDE> sides(static_cast<size_t>(k));
  for (int i = 0; i < k; ++i) {
    const int v = row[1 + i], w = row[1 + (i + 1) % k], e = edgeOf(ctrl, v, w);
    const bool forward = ctrl->edges[e].first == v;
    const POINT3D* poles = record(obj)->poles[e].poles;
    for (int j = 0; j < 4; ++j) sides[size_t(i)].poles[j] = poles[forward ? j : 3 - j];
    const double scale = dist(ctrl->points[v], ctrl->points[w]) * std::sin(3.14159265358979 / (2 * k));
    const int first = t->edgeFacets[e][1] == f ? 0 : 2;
    const POINT3D* tangents = record(obj)->tangents[e];
    const POINT3D& near0 = tangents[first + (forward ? 0 : 1)];
    const POINT3D& near1 = tangents[first + (forward ? 1 : 0)];
    sides[size_t(i)].cross[0] = P(scale * near0.x, scale * near0.y, scale * near0.z);
    sides[size_t(i)].cross[1] = P(scale * near1.x, scale * near1.y, scale * near1.z);
  }
  return sides;
}

TEST_F(SmoothedMesh, PentagonalPrismStaysClosedWithGregoryPentagons) {
  for (int r : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "rank " << r);
    GEN3D* obj = smoothedOf(pentagonalPrism(), r);
    const int m = 2 * r, gregory = 5 * r * (r - 1) + 1;
    EXPECT_EQ(rep(obj)->numPts, 10 + 15 * (m - 1) + 5 * (m - 1) * (m - 1) + 2 * gregory);
    EXPECT_EQ(rep(obj)->numFacets, 5 * m * m + 2 * 5 * r * r);
    EXPECT_TRUE(testkit::isValidMesh(obj));
    EXPECT_TRUE(testkit::isClosedMesh(obj));
    // The pentagons' interiors come first after the edges' inner points.
    int at = 10 + 15 * (m - 1);
    for (int f = 0; f < 2; ++f, at += gregory) {
      const std::vector<GREGORY_SIDE> sides = sideRecords(obj, f);
      std::vector<POINT3D> expect(static_cast<size_t>(gregory));
      GenGregorySurfPts(sides.data(), 5, expect.data(), r);
      for (int i = 0; i < gregory; ++i)
        EXPECT_TRUE(near(rep(obj)->points[at + i], expect[size_t(i)], 1e-6)) << "facet " << f << " point " << i;
    }
    Free_GEN3D(obj);
  }
}

TEST(InsertFacets, TwoByThreeCells) {
  for (int withEdges : {0, 1}) {
    REP3D* s = rep(grid(1, 1));
    std::vector<int> g(12);
    for (int i = 0; i < 12; ++i) g[size_t(i)] = i % 4;
    const int facets = s->numFacets, edges = s->numEdges, len = s->facetLen;
    InsertFacets(g.data(), 2, 3, s, withEdges);
    EXPECT_EQ(s->numFacets, facets + 6);
    EXPECT_EQ(s->facetLen, len + 30);
    EXPECT_EQ(s->numEdges, edges + (withEdges ? 7 : 0));
    const int* q = s->facets + len + 5;  // second quad: (0,1) (0,2) (1,2) (1,1)
    EXPECT_EQ(std::vector<int>(q, q + 5), (std::vector<int>{4, g[1], g[2], g[6], g[5]}));
    Free_GEN3D(s);
  }
}

}  // namespace
