#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "geokern/earclip.h"
#include "geokern/facettri.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/stamps.h"
#include "geokern/vecmath.h"
#include "corpus.h"
#include "facet_area.h"
#include "geokern/seidel.h"
#include "polygon_fixture.h"
#include "polygon_gen.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using polygontest::Ring;
using polygontest::facetsOf;
using polygontest::rep;

bool onlyTriangles(const REP3D* r) {
  for (const Ring& f : facetsOf(r))
    if (f.size() != 3) return false;
  return true;
}

std::set<std::pair<int, int>> edgeSet(const REP3D* r, int from) {
  std::set<std::pair<int, int>> s;
  for (int e = from; e < r->numEdges; ++e)
    s.insert({std::min(r->edges[e].first, r->edges[e].second), std::max(r->edges[e].first, r->edges[e].second)});
  return s;
}

// ---- Small facets --------------------------------------------------------------------

struct SmallCase {
  const char* name;
  std::vector<POINT3D> points;
  std::vector<Ring> triangles;
  std::vector<int> edge;  // the new inner edge, empty for none
};

class SmallFacet : public testing::TestWithParam<SmallCase> {};

TEST_P(SmallFacet, SplitsAlongTheBalancedDiagonal) {
  const SmallCase& c = GetParam();
  Ring f = {int(c.points.size())};
  for (int k = 0; k < int(c.points.size()); ++k) f.push_back(k);
  int out[8] = {}, edges[2] = {-1, -1};
  int* fc = out;
  int* ec = edges;
  const int got = TriangulSmallFacet(f.data(), c.points.data(), &fc, &ec);
  ASSERT_EQ(got, int(c.triangles.size()));
  EXPECT_EQ(fc - out, 4 * got);
  for (int t = 0; t < got; ++t) EXPECT_EQ(Ring(out + 4 * t + 1, out + 4 * t + 4), c.triangles[t]) << t;
  if (c.edge.empty()) {
    EXPECT_EQ(ec, edges);
  } else {
    EXPECT_EQ(Ring(edges, edges + 2), c.edge);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Facets, SmallFacet,
    testing::Values(
        SmallCase{"Triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}},
        // Equal areas both ways: the tie takes the diagonal 2-4.
        SmallCase{"SquareTieTakesDiagonal24", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 3}, {1, 2, 3}}, {1, 3}},
        // Kite: the diagonal 1-3 halves it into equal triangles.
        SmallCase{"KiteTakesDiagonal13", {{0, 0, 0}, {3, -1, 0}, {4, 0, 0}, {3, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, {0, 2}},
        // Arrowhead: only the diagonal through the reflex corner stays inside.
        SmallCase{"ArrowheadUsesReflexDiagonal", {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}}, {{0, 1, 3}, {1, 2, 3}}, {1, 3}},
        // Triangle (1,2,3) degenerate and corners 1, 2, 4 collinear.
        SmallCase{"DegenerateGivesTriangle134", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {-1, 0, 0}}, {{0, 2, 3}}, {}},
        // Small quads are measured at their own scale: a square of side
        // 0.01 keeps both triangles, the same quad with a collapsed corner
        // gives one.
        SmallCase{"SmallSquareKeepsBothTriangles", {{0, 0, 0}, {.01f, 0, 0}, {.01f, .01f, 0}, {0, .01f, 0}},
                  {{0, 1, 3}, {1, 2, 3}}, {1, 3}},
        SmallCase{"SmallDegenerateGivesTriangle134", {{0, 0, 0}, {.01f, 0, 0}, {.02f, 0, 0}, {-.01f, 0, 0}},
                  {{0, 2, 3}}, {}}),
    [](const auto& info) { return info.param.name; });

// The zigzag of a convex pentagon: (1,2,3), (1,3,5), (5,3,4) with the edges
// (1,3) and (5,3).
TEST(ConvexSplit, PentagonZigzag) {
  const std::vector<POINT3D> p = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}};
  const int facet[] = {5, 0, 1, 2, 3, 4};
  int out[12] = {}, edges[4] = {};
  int* fc = out;
  int* ec = edges;
  ASSERT_EQ(ConvexSplitFacet(facet, p.data(), &fc, &ec), 3);
  EXPECT_EQ(Ring(out, out + 12), (Ring{3, 0, 1, 2, 3, 0, 2, 4, 3, 4, 2, 3}));
  EXPECT_EQ(ec - edges, 4);
  EXPECT_EQ(Ring(edges, edges + 4), (Ring{0, 2, 4, 2}));
}

TEST(ConvexSplit, FacetWithoutACornerGivesNothing) {
  const std::vector<POINT3D> p(5, POINT3D{1, 2, 3});
  const int facet[] = {5, 0, 1, 2, 3, 4};
  int out[12];
  int* fc = out;
  EXPECT_EQ(ConvexSplitFacet(facet, p.data(), &fc, nullptr), 0);
  EXPECT_EQ(fc, out);
}

// ---- Shapes ------------------------------------------------------------------------------

TEST(FacetTriangulation, ConvexPlanarShapeIsLeftAlone) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(testkit::unitCube());
  MarkOccurREP3D(r, kOccurFacet, 2, kTagWork);
  int* facets = r->facets;
  EDGE* edges = r->edges;
  ConvexAndTriangulREP3D(r, kTriPathTriangle | kTriAppendEdges, nullptr, nullptr, 4, nullptr);
  EXPECT_EQ(r->facets, facets);
  EXPECT_EQ(r->edges, edges);
  EXPECT_EQ(r->numFacets, 6);
  EXPECT_FALSE(HasTagOccurREP3D(r, kOccurFacet, 2, kTagWork));
  Free_GEN3D(r);
}

// The convex pentagon selected as larger than 4 points on the convexify
// path becomes its zigzag; the inner edges are appended and tagged.
TEST(FacetTriangulation, PentagonOnTheConvexPath) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}}, {5, 0, 1, 2, 3, 4}));
  ConvexAndTriangulREP3D(r, kTriPathConvex | kTriLarge | kTriAppendEdges | kTriTagEdges, nullptr, nullptr, 4, nullptr);
  EXPECT_EQ(facetsOf(r), (std::vector<Ring>{{0, 1, 2}, {0, 2, 4}, {4, 2, 3}}));
  ASSERT_EQ(r->numEdges, 7);
  EXPECT_EQ(edgeSet(r, 5), (std::set<std::pair<int, int>>{{0, 2}, {2, 4}}));
  EXPECT_TRUE(HasTagOccurREP3D(r, kOccurEdge, 5, kTagWork));
  EXPECT_TRUE(HasTagOccurREP3D(r, kOccurEdge, 6, kTagWork));
  EXPECT_FALSE(HasTagOccurREP3D(r, kOccurEdge, 0, kTagWork));
  EXPECT_TRUE(testkit::isValidMesh(r));
  Free_GEN3D(r);
}

// An L with a comb of reflex corners on every path: triangles only, the
// area kept, a valid mesh, and the corner values follow their points.
class TriangulPaths : public testing::TestWithParam<uint32_t> {};

TEST_P(TriangulPaths, ConcaveFacetBecomesTriangles) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(testkit::makeShape({{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0},
                                     {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
                                    {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  int* values = static_cast<int*>(Alloc(11, sizeof(int)));
  values[0] = 10;
  for (int k = 1; k <= 10; ++k) values[k] = 100 + (k - 1);
  ConvexAndTriangulREP3D(r, GetParam() | kTriAppendEdges | kTriLarge | kTriQuads, nullptr, nullptr, 4, &values);
  EXPECT_TRUE(onlyTriangles(r));
  EXPECT_EQ(r->numFacets, 8);
  EXPECT_NEAR(shapeArea(r), 8.0, 1e-4);
  EXPECT_TRUE(testkit::isValidMesh(r));
  for (int i = 0; i < r->facetLen; ++i) {
    if (i % 4 == 0) {
      EXPECT_EQ(values[i], 3);
    } else {
      EXPECT_EQ(values[i], 100 + r->facets[i]);
    }
  }
  Free(values);
  Free_GEN3D(r);
}

std::string pathName(const testing::TestParamInfo<uint32_t>& info) {
  switch (info.param) {
    case kTriPathConvex: return "ConvexifyThenSplit";
    case kTriPathSeidel: return "Seidel";
    default: return "Triangle";
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, TriangulPaths, testing::Values(kTriPathConvex, kTriPathSeidel, kTriPathTriangle),
                         pathName);

// A facet's triangles do not depend on the unit it was modelled in: a
// regular decagon (a cylinder's cap), a pentagon and the comb-backed L
// above, scaled down to a ten-thousandth and a millionth, keep their
// triangles and their area on the paths the exports take (Triangle by
// default, Seidel for texture coordinates); the convexify path, which no
// export takes, splits the convex ones (its cuts at reflex corners keep
// absolute tolerances).
class ScaledFacets : public testing::TestWithParam<std::tuple<uint32_t, double>> {};

TEST_P(ScaledFacets, KeepTheirTriangles) {
  testkit::ScopedGarbage garbage;
  const auto [path, scale] = GetParam();
  std::vector<POINT3D> decagon;
  for (int k = 0; k < 10; ++k)
    decagon.push_back({float(scale * std::cos(k * M_PI / 5)), 0, float(-scale * std::sin(k * M_PI / 5))});
  const std::vector<POINT3D> comb = {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}, {3, 3, 0},
                                     {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
  std::vector<POINT3D> scaledComb;
  for (const POINT3D& p : comb) scaledComb.push_back({float(scale * p.x), float(scale * p.y), 0});
  const double decagonArea = 5 * std::sin(M_PI / 5) * scale * scale;
  std::vector<POINT3D> pentagon;
  for (int k = 0; k < 5; ++k)
    pentagon.push_back({float(scale * std::cos(k * 2 * M_PI / 5)), float(scale * std::sin(k * 2 * M_PI / 5)), 0});
  const double pentagonArea = 2.5 * std::sin(2 * M_PI / 5) * scale * scale;
  struct Facet {
    std::vector<POINT3D> points;
    double area;
    bool convex;
  };
  for (const auto& [points, area, convex] : {Facet{decagon, decagonArea, true},
                                             Facet{scaledComb, 8 * scale * scale, false},
                                             Facet{pentagon, pentagonArea, true}}) {
    if (path == kTriPathConvex && !convex) continue;
    REP3D* r = rep(Init_GEN3D(kKindShape, nullptr));
    r->numPts = int(points.size());
    r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
    std::copy(points.begin(), points.end(), r->points);
    const int ring[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Cree_facette_forme(r, int(points.size()), ring);
    ConvexAndTriangulREP3D(r, path | kTriAppendEdges | kTriLarge | kTriQuads, nullptr, nullptr, 4, nullptr);
    EXPECT_TRUE(onlyTriangles(r));
    EXPECT_EQ(r->numFacets, int(points.size()) - 2) << points.size() << " corners";
    EXPECT_NEAR(shapeArea(r), area, 1e-4 * area) << points.size() << " corners";
    Free_GEN3D(r);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ScaledFacets,
                         testing::Combine(testing::Values(kTriPathConvex, kTriPathSeidel, kTriPathTriangle),
                                          testing::Values(1.0, 1e-4, 1e-6)),
                         [](const auto& info) {
                           const uint32_t path = std::get<0>(info.param);
                           const double scale = std::get<1>(info.param);
                           return pathName({path, 0}) + (scale == 1 ? "AtUnitSize" : scale == 1e-4 ? "AtATenThousandth"
                                                                                                   : "AtAMillionth");
                         });

// The paths that take facets with holes.
class HoledPaths : public testing::TestWithParam<uint32_t> {};

INSTANTIATE_TEST_SUITE_P(Paths, HoledPaths, testing::Values(kTriPathSeidel, kTriPathTriangle), pathName);

// A square with a square hole: the Seidel path rebuilds the edges from the
// facets, the Triangle path appends its inner edges; both cover the ring.
TEST_P(HoledPaths, HoledFacetCoversTheRing) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(testkit::makeShape({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0},
                                     {3, 1, 0}},
                                    {10, 0, 1, 2, 3, 0, 4, 5, 6, 7, 4}));
  ConvexAndTriangulREP3D(r, GetParam() | kTriAppendEdges, nullptr, nullptr, 4, nullptr);
  EXPECT_TRUE(onlyTriangles(r));
  EXPECT_EQ(r->numFacets, 8);
  EXPECT_NEAR(shapeArea(r), 12.0, 1e-4);
  EXPECT_TRUE(testkit::isValidMesh(r));
  Free_GEN3D(r);
}

// One bridged-ring facet per polygon, from the corpus (without its rows of
// repeated points, whose count the clean-up before Seidel changes) and
// from stars, combs and wavy outlines with 2 to 400 holes: both paths give
// n - 2 + 2h triangles (n distinct vertices) covering the facet's area.
struct FacetCase {
  std::string name;
  polytest::Polygon polygon;
};

std::vector<FacetCase> facetCases() {
  std::vector<FacetCase> rows;
  for (const std::string& name : polytest::corpusNames()) {
    polytest::Polygon p = polytest::loadPolygon(name);
    if (p.exactCount) rows.push_back({name, p});
  }
  polytest::Polygon star, comb;
  star.contours = {polytest::starOutline(1000)};
  comb.contours = {polytest::combOutline(1000)};
  rows.push_back({"Star1000", star});
  rows.push_back({"Comb1000", comb});
  rows.push_back({"WaveTwoHoles", polytest::waveWithHoles(300, 2)});
  rows.push_back({"WaveFourHoles", polytest::waveWithHoles(1000, 4)});
  rows.push_back({"Wave100000With400Holes", polytest::waveWithHoles(100000 - 1600, 400)});
  return rows;
}

GEN3D* ringShape(const polytest::Polygon& p) {
  auto* r = rep(Init_GEN3D(kKindShape, nullptr));
  const std::vector<POINT3D> points = p.points();
  const std::vector<int> ring = p.bridgedRing();
  r->numPts = int(points.size());
  r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
  std::copy(points.begin(), points.end(), r->points);
  Cree_facette_forme(r, ring[0], ring.data() + 1);
  return r;
}

class FacetPolygons : public testing::TestWithParam<std::tuple<uint32_t, FacetCase>> {};

TEST_P(FacetPolygons, TrianglesCoverTheFacet) {
  testkit::ScopedGarbage garbage;
  const auto& [path, row] = GetParam();
  const polytest::Polygon& p = row.polygon;
  REP3D* r = rep(ringShape(p));
  ConvexAndTriangulREP3D(r, path | kTriLarge | kTriAppendEdges, nullptr, nullptr, 4, nullptr);
  EXPECT_TRUE(onlyTriangles(r));
  EXPECT_EQ(r->numFacets, p.distinctVertices() - 2 + 2 * p.holes());
  EXPECT_NEAR(shapeArea(r), p.area(), 1e-4 * p.area());
  EXPECT_TRUE(testkit::isValidMesh(r));
  Free_GEN3D(r);
}

INSTANTIATE_TEST_SUITE_P(Polygons, FacetPolygons,
                         testing::Combine(testing::Values(kTriPathSeidel, kTriPathTriangle),
                                          testing::ValuesIn(facetCases())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == kTriPathSeidel ? "Seidel" : "Triangle") +
                                  std::get<1>(info.param).name;
                         });

// A self-crossing pentagram: Seidel refuses it, and the Seidel path then
// gives what the Triangle path gives: the split over its own five corners,
// since the crossings would be points of no input.
TEST(FacetTriangulation, FacetSeidelRefusesTakesTheTrianglePath) {
  testkit::ScopedGarbage garbage;
  std::vector<POINT3D> star;
  for (int k = 0; k < 5; ++k) {
    const double a = kTwoPi * (2 * k) / 5;
    star.push_back({float(std::cos(a)), float(std::sin(a)), 0});
  }
  const int contour[] = {5, 0, 1, 2, 3, 4};
  int out[8][3];
  InitSeidel(5);
  ASSERT_EQ(SeidelTriangulatePolygon(1, contour, star.data(), out), -1);
  FreeSeidel();
  auto make = [&] { return rep(testkit::makeShape({star[0], star[1], star[2], star[3], star[4]}, {5, 0, 1, 2, 3, 4})); };
  REP3D* seidel = make();
  REP3D* triangle = make();
  ConvexAndTriangulREP3D(seidel, kTriPathSeidel | kTriLarge | kTriAppendEdges, nullptr, nullptr, 4, nullptr);
  ConvexAndTriangulREP3D(triangle, kTriPathTriangle | kTriLarge | kTriAppendEdges, nullptr, nullptr, 4, nullptr);
  EXPECT_EQ(seidel->numPts, 5);
  EXPECT_EQ(seidel->numFacets, 3);
  EXPECT_EQ(facetsOf(seidel), facetsOf(triangle));
  EXPECT_EQ(seidel->numPts, triangle->numPts);
  EXPECT_TRUE(testkit::isValidMesh(seidel));
  Free_GEN3D(seidel);
  Free_GEN3D(triangle);
}

// A self-crossing facet on the Triangle path, and a warped one whose
// projection crosses itself, keep their points: three triangles over the
// five corners, every corner value one of the facet's.
TEST(FacetTriangulation, CrossingFacetsKeepTheirPointsWithCornerValues) {
  testkit::ScopedGarbage garbage;
  std::vector<POINT3D> star;
  for (int k = 0; k < 5; ++k) {
    const double a = kTwoPi * (2 * k) / 5;
    star.push_back({float(std::cos(a)), float(std::sin(a)), 0});
  }
  const std::vector<POINT3D> warped = {{-257, 8, -401}, {-269, -25, -479}, {96, 137, -499}, {290, 155, -566},
                                       {74, -201, -591}};
  for (const auto& points : {star, warped}) {
    REP3D* r = rep(testkit::makeShape({points[0], points[1], points[2], points[3], points[4]}, {5, 0, 1, 2, 3, 4}));
    int* values = static_cast<int*>(Alloc(6, sizeof(int)));
    values[0] = 5;
    for (int k = 1; k <= 5; ++k) values[k] = 7 * k;
    ConvexAndTriangulREP3D(r, kTriPathTriangle | kTriLarge | kTriNonPlanar | kTriAppendEdges, nullptr, nullptr, 4,
                           &values);
    EXPECT_EQ(r->numPts, 5);
    EXPECT_EQ(r->numFacets, 3);
    EXPECT_TRUE(onlyTriangles(r));
    EXPECT_TRUE(testkit::isValidMesh(r));
    const std::set<int> allowed = {7, 14, 21, 28, 35};
    for (int i = 1; i < r->facetLen; i += i % 4 == 3 ? 2 : 1) EXPECT_TRUE(allowed.count(values[i])) << i;
    Free(values);
    Free_GEN3D(r);
  }
}

// ---- Every corner of a warped facet ----------------------------------------------------

// A warped pentagon whose fifth corner, seen along the mean plane's normal,
// folds back onto the side before it: split in that plane it loses the
// corner.  Every order of its corners, each rotation and each reversal.
struct CornerOrder {
  const char* name;
  int corners[5];
};

const CornerOrder kFoldBackOrders[] = {
    {"f_1_2_3_4_5", {0, 1, 2, 3, 4}}, {"f_2_3_4_5_1", {1, 2, 3, 4, 0}}, {"f_3_4_5_1_2", {2, 3, 4, 0, 1}},
    {"f_4_5_1_2_3", {3, 4, 0, 1, 2}}, {"f_5_1_2_3_4", {4, 0, 1, 2, 3}}, {"f_5_4_3_2_1", {4, 3, 2, 1, 0}},
    {"f_4_3_2_1_5", {3, 2, 1, 0, 4}}, {"f_3_2_1_5_4", {2, 1, 0, 4, 3}}, {"f_2_1_5_4_3", {1, 0, 4, 3, 2}},
    {"f_1_5_4_3_2", {0, 4, 3, 2, 1}},
};

class FoldBackPentagon : public testing::TestWithParam<CornerOrder> {};

// The paths that split a facet in its plane keep every corner of a facet
// without holes: three triangles of area over the five corners.
TEST_P(FoldBackPentagon, EveryPathKeepsEveryCorner) {
  testkit::ScopedGarbage garbage;
  const int* c = GetParam().corners;
  for (const uint32_t path : {kTriPathSeidel, kTriPathTriangle}) {
    // As the OBJ import lays it down (negative zeros included).
    REP3D* r = rep(testkit::makeShape({{2, 2, -0.0f}, {2, -2, -0.0f}, {-2, -2, -0.0f}, {-2, 2, -0.0f}, {-2, -0.0f, -2}},
                                      {5, c[0], c[1], c[2], c[3], c[4]}));
    ConvexAndTriangulREP3D(r, path | kTriQuads | kTriLarge | kTriNonPlanar | kTriAppendEdges, nullptr, nullptr, 4,
                           nullptr);
    EXPECT_EQ(r->numPts, 5) << path;
    ASSERT_EQ(r->numFacets, 3) << path;
    std::set<int> used;
    for (const Ring& f : facetsOf(r)) {
      used.insert(f.begin(), f.end());
      EXPECT_GT(facetArea(r->points, std::vector<int>{3, f[0], f[1], f[2]}.data()), 0) << path;
    }
    EXPECT_EQ(used.size(), 5u) << path;
    EXPECT_TRUE(testkit::isValidMesh(r)) << path;
    Free_GEN3D(r);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, FoldBackPentagon, testing::ValuesIn(kFoldBackOrders),
                         [](const testing::TestParamInfo<CornerOrder>& i) { return std::string(i.param.name); });

// ---- Corners at one place --------------------------------------------------------------

// Faces as OBJ files give them whose corners share a place: the 2 by 2
// square closed on its first point, with an index repeated, with two
// points equal, and a concave L closed on its first point.  Every path
// gives triangles of the face's area over every distinct corner.
struct SharedPlaceCase {
  const char* name;
  std::vector<POINT3D> points;
  std::vector<int> facet;
  double area;
};

const SharedPlaceCase kSharedPlaces[] = {
    {"ClosedOnTheFirstPoint", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}, {5, 0, 1, 2, 3, 4}, 4},
    {"IndexRepeated", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {5, 0, 1, 1, 2, 3}, 4},
    {"ClosedOnItsOwnFirstIndex", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {5, 0, 1, 2, 3, 0}, 4},
    {"TwoPointsEqual", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {2, 2, 0}, {0, 2, 0}}, {5, 0, 1, 2, 3, 4}, 4},
    {"ConcaveClosedOnTheFirstPoint",
     {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}},
     {7, 0, 1, 2, 3, 4, 5, 6},
     3},
};

class SharedPlaces : public testing::TestWithParam<std::tuple<uint32_t, SharedPlaceCase>> {};

TEST_P(SharedPlaces, TrianglesKeepEveryDistinctCorner) {
  testkit::ScopedGarbage garbage;
  const auto& [path, row] = GetParam();
  REP3D* r = rep(Init_GEN3D(kKindShape, nullptr));
  r->numPts = int(row.points.size());
  r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
  std::copy(row.points.begin(), row.points.end(), r->points);
  Cree_facette_forme(r, row.facet[0], row.facet.data() + 1);
  ConvexAndTriangulREP3D(r, path | kTriQuads | kTriLarge | kTriNonPlanar | kTriAppendEdges, nullptr, nullptr, 4,
                         nullptr);
  EXPECT_TRUE(onlyTriangles(r));
  EXPECT_NEAR(shapeArea(r), row.area, 1e-5);
  std::set<std::array<float, 3>> wanted, kept;
  for (size_t k = 1; k < row.facet.size(); ++k) {
    const POINT3D& p = row.points[size_t(row.facet[k])];
    wanted.insert({p.x, p.y, p.z});
  }
  for (const Ring& f : facetsOf(r))
    for (int i : f) kept.insert({r->points[i].x, r->points[i].y, r->points[i].z});
  EXPECT_EQ(kept, wanted);
  Free_GEN3D(r);
}

INSTANTIATE_TEST_SUITE_P(Faces, SharedPlaces,
                         testing::Combine(testing::Values(kTriPathConvex, kTriPathSeidel, kTriPathTriangle),
                                          testing::ValuesIn(kSharedPlaces)),
                         [](const auto& info) {
                           const uint32_t path = std::get<0>(info.param);
                           return std::string(path == kTriPathSeidel    ? "Seidel"
                                              : path == kTriPathTriangle ? "Triangle"
                                                                         : "ConvexifyThenSplit") +
                                  std::get<1>(info.param).name;
                         });

// Companion lists: corner indices and per-facet records follow the new
// triangles; a warped quad is split under 0x100.
TEST(FacetTriangulation, CompanionListsFollowTheTriangles) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}, {3, 0, 0}, {4, 0, 0}, {4, 1, 0}},
                                    {4, 0, 1, 2, 3, 3, 4, 5, 6}));
  int* indices = static_cast<int*>(Alloc(9, sizeof(int)));
  const int source[] = {4, 50, 51, 52, 53, 3, 60, 61, 62};
  std::copy(source, source + 9, indices);
  FacetRecord* records = static_cast<FacetRecord*>(Alloc(2, sizeof(FacetRecord)));
  records[0].bytes[0] = 1;
  records[1].bytes[0] = 2;
  ConvexAndTriangulREP3D(r, kTriPathSeidel | kTriNonPlanar, &indices, &records, 4, nullptr);
  ASSERT_EQ(r->numFacets, 3);
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(records[t].bytes[0], 1);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(indices[4 * t + k], 50 + r->facets[4 * t + k]);
  }
  EXPECT_EQ(records[2].bytes[0], 2);
  EXPECT_EQ(Ring(indices + 8, indices + 12), (Ring{3, 60, 61, 62}));
  Free(indices);
  Free(records);
  Free_GEN3D(r);
}

TEST(TriangulMethod, StampSharedByTheTree) {
  testkit::ScopedGarbage garbage;
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::grid(1, 1);
  GEN3D* g = testkit::groupOf({a, b});
  EXPECT_EQ(GetTriangulMethod(a), kTriangulTriangle);
  EXPECT_EQ(SetTriangulMethod(g, kTriangulSeidel), 0);
  EXPECT_EQ(GetTriangulMethod(a), kTriangulSeidel);
  EXPECT_EQ(GetTriangulMethod(b), kTriangulSeidel);
  EXPECT_EQ(stampFind(a, FOURCC('t', 'r', 'i', 'c'), FOURCC('t', 'r', 'i', 'm')),
            stampFind(b, FOURCC('t', 'r', 'i', 'c'), FOURCC('t', 'r', 'i', 'm')));
  FreeTriangulMethod(g);
  EXPECT_EQ(GetTriangulMethod(a), 0);
  EXPECT_EQ(GetTriangulMethod(g), 0);
  Free_GEN3D(g);
}

// Triangulated with tagged inner edges, a grid of quads merges back into its
// quads; a triangle that finds no partner is kept.
TEST(Quadrangulation, MergesTaggedPairsAndKeepsTheRest) {
  testkit::ScopedGarbage garbage;
  REP3D* r = rep(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}},
                                    {4, 0, 1, 2, 3, 3, 1, 4, 2}));
  ConvexAndTriangulREP3D(r, kTriPathSeidel | kTriQuads | kTriAppendEdges | kTriTagEdges, nullptr, nullptr, 4, nullptr);
  ASSERT_EQ(r->numFacets, 3);
  QuadrangulREP3D(r);
  ASSERT_EQ(r->numFacets, 2);
  const std::vector<Ring> f = facetsOf(r);
  EXPECT_EQ(f[0].size(), 4u);
  EXPECT_NEAR(facetArea(r->points, r->facets), 1.0, 1e-6);
  EXPECT_EQ(f[1], (Ring{1, 4, 2}));
  EXPECT_TRUE(testkit::isValidMesh(r));
  // The quad keeps the winding of the facet it came from (normal +z).
  const POINT3D& a = r->points[f[0][0]];
  const POINT3D& b = r->points[f[0][1]];
  const POINT3D& c = r->points[f[0][2]];
  EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0);
  Free_GEN3D(r);
}

// ---- Facet-list ear clipping ---------------------------------------------------------------

TEST(LaTriangulation, TrianglesComeBackOneForOne) {
  testkit::ScopedGarbage garbage;
  const std::vector<POINT3D> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const int facets[] = {3, 0, 1, 2, 3, 1, 3, 2, 2, 0, 1};
  int count = -1;
  int* list = LaTriangulation(facets, 3, p.data(), &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Ring(list, list + 8), Ring(facets, facets + 8));
  Free(list);
  EXPECT_EQ(LaTriangulation(facets + 8, 1, p.data(), &count), nullptr);
  EXPECT_EQ(count, 0);
}

// The L hexagon and a comb in 3D (turned out of every coordinate plane) are
// covered by n - 2 triangles of the same total area.
TEST(LaTriangulation, ClipsEarsOfConcaveFacets) {
  testkit::ScopedGarbage garbage;
  std::vector<POINT3D> p = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0},
                            {0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0},
                            {1, 3, 0}, {0, 3, 0}};
  for (POINT3D& q : p) q = {q.x, 0.6f * q.y, 0.8f * q.y + 0.3f * q.x};
  const int facets[] = {6, 0, 1, 2, 3, 4, 5, 10, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  int count = 0;
  int* list = LaTriangulation(facets, 2, p.data(), &count);
  ASSERT_EQ(count, 12);
  double area = 0, expected = facetArea(p.data(), facets) + facetArea(p.data(), facets + 7);
  for (int t = 0; t < count; ++t) area += facetArea(p.data(), list + 4 * t);
  EXPECT_NEAR(area, expected, 1e-4);
  Free(list);
}

}  // namespace
