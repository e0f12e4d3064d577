#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corpus.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/triangulate.h"
#include "kyrelhost/host.h"
#include "polygon_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using polygontest::facetsOf;
using polygontest::rep;
using polytest::Polygon;
using polytest::Triangle;

// A shape of the points with one facet, the ring.
REP3D* shapeOfRing(const std::vector<POINT3D>& points, const std::vector<int>& ring) {
  REP3D* r = rep(Init_GEN3D(kKindShape, nullptr));
  r->numPts = int(points.size());
  r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
  std::copy(points.begin(), points.end(), r->points);
  Cree_facette_forme(r, ring[0], ring.data() + 1);
  Cree_aretes_forme(r);
  return r;
}

std::vector<Triangle> trianglesOf(const REP3D* r) {
  std::vector<Triangle> out;
  for (const auto& f : facetsOf(r)) {
    EXPECT_EQ(f.size(), 3u);
    if (f.size() == 3) out.push_back({r->points[f[0]], r->points[f[1]], r->points[f[2]]});
  }
  return out;
}

class GluCorpus : public testing::TestWithParam<std::string> {};

// The bridged ring of each corpus polygon, as one facet.
TEST_P(GluCorpus, KeepsTheTriangulationInvariants) {
  testkit::ScopedGarbage garbage;
  const Polygon p = polytest::loadPolygon(GetParam());
  REP3D* shape = shapeOfRing(p.points(), p.bridgedRing());
  GluTriangulREP3D(shape, kGluLargeFacets, nullptr, nullptr);
  polytest::expectTriangulation(p, trianglesOf(shape));
  Free_GEN3D(shape);
}

INSTANTIATE_TEST_SUITE_P(Corpus, GluCorpus, testing::ValuesIn(polytest::corpusNames()),
                         [](const auto& info) { return info.param; });

TEST(GluDriver, QuadGivesTwoTrianglesAndOneDiagonal) {
  testkit::ScopedGarbage garbage;
  for (int flags : {kGluQuads, kGluQuads | kGluEdgeMode}) {
    REP3D* quad = rep(testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3}));
    GluTriangulREP3D(quad, flags, nullptr, nullptr);
    EXPECT_EQ(quad->numFacets, 2);
    EXPECT_EQ(quad->facetLen, 8);
    EXPECT_EQ(quad->numEdges, flags & kGluEdgeMode ? 5 : 4);
    // Only edge mode keeps the edges equal to the facet sides.
    if (flags & kGluEdgeMode) {
      EXPECT_TRUE(testkit::isValidMesh(quad));
    }
    EXPECT_FALSE(HasTagOccur(&quad->facetOccur, 0, kTagWork));
    Free_GEN3D(quad);
  }
}

// Nothing selected: lists and topology stay, the work tag is cleared.
TEST(GluDriver, UnselectedShapeIsUnchanged) {
  testkit::ScopedGarbage garbage;
  REP3D* quad = rep(testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3}));
  MarkOccurREP3D(quad, kOccurFacet, 0, kTagWork);
  quad->topo.flags = kTopoEdgeFacets;
  int* facets = quad->facets;
  GluTriangulREP3D(quad, kGluLargeFacets | kGluNonPlanar | kGluEdgeMode, nullptr, nullptr);
  EXPECT_EQ(quad->facets, facets);
  EXPECT_EQ(quad->numFacets, 1);
  EXPECT_EQ(quad->topo.flags, kTopoEdgeFacets);
  EXPECT_FALSE(HasTagOccur(&quad->facetOccur, 0, kTagWork));
  GluTriangulREP3D(quad, kGluQuads, nullptr, nullptr);
  EXPECT_EQ(quad->numFacets, 2);
  EXPECT_EQ(quad->topo.flags, 0u);
  Free_GEN3D(quad);
}

// In edge mode a triangle whose first corner lies within 0.001 of the line
// through the other two is dropped: here (0, 2) lies 0.0006 from the line
// through (0, 0) and (0.0003, 1).
TEST(GluDriver, EdgeModeDropsSlivers) {
  testkit::ScopedGarbage garbage;
  for (int flags : {kGluQuads, kGluQuads | kGluEdgeMode}) {
    REP3D* shape =
        rep(testkit::makeShape({{0, 0, 0}, {0.0003f, 1, 0}, {0, 2, 0}, {-0.5f, 1, 0}}, {4, 0, 1, 2, 3}));
    GluTriangulREP3D(shape, flags, nullptr, nullptr);
    const bool edgeMode = flags & kGluEdgeMode;
    EXPECT_EQ(shape->numFacets, edgeMode ? 1 : 2);
    if (edgeMode) {
      EXPECT_EQ(facetsOf(shape)[0], (std::vector<int>{0, 2, 3}));
      EXPECT_EQ(shape->numEdges, 5);
    }
    Free_GEN3D(shape);
  }
}

struct KeptCase {
  const char* name;
  std::vector<POINT3D> points;
  friend void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }
};

class GluKeepsFacet : public testing::TestWithParam<KeptCase> {};

// A facet the tessellator rejects or yields nothing for stays as it was.
TEST_P(GluKeepsFacet, WhenNothingUsableComesBack) {
  testkit::ScopedGarbage garbage;
  const KeptCase& c = GetParam();
  REP3D* shape = rep(Init_GEN3D(kKindShape, nullptr));
  shape->numPts = 4;
  shape->points = static_cast<POINT3D*>(Alloc(4, sizeof(POINT3D)));
  std::copy(c.points.begin(), c.points.end(), shape->points);
  const int quad[] = {0, 1, 2, 3};
  Cree_facette_forme(shape, 4, quad);
  Cree_aretes_forme(shape);
  GluTriangulREP3D(shape, kGluQuads, nullptr, nullptr);
  ASSERT_EQ(shape->numFacets, 1);
  EXPECT_EQ(facetsOf(shape)[0], (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FALSE(HasTagOccur(&shape->facetOccur, 0, kTagWork));
  Free_GEN3D(shape);
}

const KeptCase kKeptCases[] = {
    {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
    // Self-crossing: a new vertex would be needed and no combine is offered.
    {"bowtie", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}},
};
INSTANTIATE_TEST_SUITE_P(Facets, GluKeepsFacet, testing::ValuesIn(kKeptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Corner values follow their points into the new facets; facet vectors are
// repeated for each triangle of their facet.
TEST(GluDriver, CompanionListsFollowTheNewFacets) {
  testkit::ScopedGarbage garbage;
  REP3D* shape = rep(testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {3, 0, 0}},
                                        {3, 1, 4, 2, 4, 0, 1, 2, 3}));
  int* corners = static_cast<int*>(Alloc(9, sizeof(int)));
  const int cornerValues[] = {3, 21, 24, 22, 4, 10, 11, 12, 13};
  std::copy(std::begin(cornerValues), std::end(cornerValues), corners);
  POINT3D* vectors = static_cast<POINT3D*>(Alloc(2, sizeof(POINT3D)));
  vectors[0] = {1, 0, 0};
  vectors[1] = {0, 0, 1};
  GluTriangulREP3D(shape, kGluQuads, &corners, &vectors);
  ASSERT_EQ(shape->numFacets, 3);
  const auto facets = facetsOf(shape);
  EXPECT_EQ(facets[0], (std::vector<int>{1, 4, 2}));
  EXPECT_EQ(std::vector<int>(corners, corners + 4), (std::vector<int>{3, 21, 24, 22}));
  for (int t = 1; t <= 2; ++t) {
    ASSERT_EQ(corners[4 * t], 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(corners[4 * t + 1 + k], 10 + facets[t][k]);
    EXPECT_EQ(vectors[t].z, 1);
  }
  EXPECT_EQ(vectors[0].x, 1);
  Free(corners);
  Free(vectors);
  Free_GEN3D(shape);
}

TEST(GluDriver, TreeWalkTessellatesEveryShape) {
  testkit::ScopedGarbage garbage;
  GEN3D* a = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3});
  GEN3D* b = testkit::unitCube();
  GEN3D* curve = testkit::circle(6, 1);
  GEN3D* tree = testkit::groupOf({a, testkit::groupOf({b, curve})});
  GluTriangulGEN3D(tree, kGluQuads | kGluEdgeMode);
  EXPECT_EQ(rep(a)->numFacets, 2);
  EXPECT_EQ(rep(b)->numFacets, 12);
  EXPECT_EQ(rep(b)->numEdges, 18);
  EXPECT_TRUE(testkit::isValidMesh(b));
  EXPECT_TRUE(testkit::isClosedMesh(b));
  EXPECT_EQ(rep(curve)->numFacets, 0);
  Free_GEN3D(tree);
}

// An allocation that fails inside a tessellator callback unwinds to the
// host only once the tessellator has returned; whichever allocation fails,
// the shape keeps lists it owns, and the tessellator still works after.
TEST(GluDriver, FatalErrorInsideCallbackReachesTheHost) {
  testkit::ScopedGarbage garbage;
  const Polygon p = polytest::loadPolygon("spiral");
  int failed = 0;
  for (long from = 1; from < 40; ++from) {
    REP3D* shape = shapeOfRing(p.points(), p.bridgedRing());
    // The host's jump target restores the garbage set it had armed with:
    // the fatal path may leave a tracking suspension's null set current.
    GARBY* set = gGarbage;
    const bool raised = kyrelhost::runWithJumpTarget([&] {
      testkit::ScopedAllocFailure failure(from);
      GluTriangulREP3D(shape, kGluLargeFacets | kGluEdgeMode, nullptr, nullptr);
    });
    gGarbage = set;
    failed += raised;
    int length = 0;
    for (int i = 0; i < shape->numFacets; ++i) length += shape->facets[length] + 1;
    EXPECT_EQ(length, shape->facetLen) << from;
    Free_GEN3D(shape);
  }
  EXPECT_GT(failed, 0);
  REP3D* shape = shapeOfRing(p.points(), p.bridgedRing());
  GluTriangulREP3D(shape, kGluLargeFacets, nullptr, nullptr);
  polytest::expectTriangulation(p, trianglesOf(shape));
  Free_GEN3D(shape);
}

}  // namespace
