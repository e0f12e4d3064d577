// Welding: mesh pieces stitched along coincident border edges (a table of
// small cases, then closed meshes cut into pieces that must weld back into
// the same closed mesh, checked by invariants and against CGAL's
// stitch_borders), curves chained end to end, and the dispatch on kinds.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cgal_mesh_oracle.h"
#include "outside_mesh_of.h"
#include "construct_fixture.h"
#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/group.h"
#include "geokern/query.h"
#include "geokern/reorder.h"
#include "geokern/lights.h"
#include "geokern/objnormals.h"
#include "geokern/vecmath.h"
#include "geokern/weld.h"

namespace {

using construct::arrayOf;
using construct::freeAll;
using construct::rep;
using testkit::isConsistentlyOriented;

// A shape over its own copies of the points and the facets.
GEN3D* shapeOf(const std::vector<POINT3D>& points, const std::vector<std::vector<int>>& facets) {
  auto* s = rep(Init_GEN3D(kKindShape, nullptr));
  s->numPts = int(points.size());
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  std::copy(points.begin(), points.end(), s->points);
  std::vector<int> list;
  for (const auto& f : facets) {
    list.push_back(int(f.size()));
    list.insert(list.end(), f.begin(), f.end());
  }
  s->numFacets = int(facets.size());
  s->facetLen = int(list.size());
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  std::copy(list.begin(), list.end(), s->facets);
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  Cree_aretes_forme(s);
  Update_Box_GEN3D(s);
  return s;
}

// The facets of mesh given to piece[f] become separate shapes, each with
// its own copies of the points it uses.
ARRAY cutIntoPieces(GEN3D* mesh, const std::vector<int>& pieceOf, int pieces) {
  ARRAY out = nullptr;
  for (int p = 0; p < pieces; ++p) {
    std::vector<int> local(size_t(rep(mesh)->numPts), -1);
    std::vector<POINT3D> points;
    std::vector<std::vector<int>> facets;
    const int* f = rep(mesh)->facets;
    for (int i = 0; i < rep(mesh)->numFacets; f += f[0] + 1, ++i) {
      if (pieceOf[size_t(i)] != p) continue;
      std::vector<int> corners;
      for (int c = 1; c <= f[0]; ++c) {
        int& l = local[size_t(f[c])];
        if (l < 0) {
          l = int(points.size());
          points.push_back(rep(mesh)->points[f[c]]);
        }
        corners.push_back(l);
      }
      facets.push_back(corners);
    }
    out = arrayAddEntry(out, shapeOf(points, facets));
  }
  return out;
}

// A closed UV sphere: `around` meridians, `bands` bands (triangles at the
// poles), facing out; around * bands facets.
GEN3D* sphere(int around, int bands) {
  std::vector<POINT3D> points{{0, 0, 1}, {0, 0, -1}};
  for (int b = 1; b < bands; ++b)
    for (int a = 0; a < around; ++a) {
      const double t = std::numbers::pi * b / bands, u = 2 * std::numbers::pi * a / around;
      points.push_back(POINT3D{float(std::sin(t) * std::cos(u)), float(std::sin(t) * std::sin(u)), float(std::cos(t))});
    }
  auto ring = [&](int b, int a) { return 2 + (b - 1) * around + (a % around); };
  std::vector<std::vector<int>> facets;
  for (int a = 0; a < around; ++a) {
    facets.push_back({0, ring(1, a), ring(1, a + 1)});
    for (int b = 1; b + 1 < bands; ++b) facets.push_back({ring(b, a), ring(b + 1, a), ring(b + 1, a + 1), ring(b, a + 1)});
    facets.push_back({1, ring(bands - 1, a + 1), ring(bands - 1, a)});
  }
  return shapeOf(points, facets);
}

struct Counts {
  int points, edges, facets;
};

Counts countsOf(GEN3D* s) { return Counts{rep(s)->numPts, rep(s)->numEdges, rep(s)->numFacets}; }

// CGAL's stitch_borders over the same pieces, each piece with its own
// vertices.
Counts cgalStitched(ARRAY pieces) {
  std::vector<outside::Mesh> meshes;
  for (int i = 0; i < arraySize(pieces); ++i) meshes.push_back(testkit::outsideMesh(rep(static_cast<GEN3D*>(pieces[i]))));
  int refused = 0;
  const outside::MeshCounts c = outside::cgalStitched(meshes, &refused);
  EXPECT_EQ(refused, 0);
  return Counts{c.vertices, c.edges, c.faces};
}

// ---- Small cases of the stitcher ------------------------------------------

struct StitchCase {
  std::string name;
  std::vector<std::vector<POINT3D>> points;  // per piece
  std::vector<std::vector<std::vector<int>>> facets;
  Counts expected;
};

void PrintTo(const StitchCase& c, std::ostream* os) { *os << c.name; }

// The end of a spoke from the origin in the x-y plane.
POINT3D spoke(double degrees, double length) {
  const double a = degrees * std::numbers::pi / 180;
  return POINT3D{float(length * std::cos(a)), float(length * std::sin(a)), 0};
}

const std::vector<POINT3D> kSquare{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

const StitchCase kStitchCases[] = {
    {"TwoSquaresShareASide",
     {kSquare, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}},
     {{{0, 1, 2, 3}}, {{0, 1, 2, 3}}},
     {6, 7, 2}},
    // The outline runs into the slit and back: two border sides of one facet
    // lie on each other and must not be joined.
    {"SlitOfOneFacetStaysOpen",
     {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}},
     {{{0, 1, 2, 3, 4, 5, 6}}},
     {7, 7, 1}},
    {"FaceAndItsBackStayApart", {kSquare, kSquare}, {{{0, 1, 2, 3}}, {{0, 3, 2, 1}}}, {8, 8, 2}},
    // Pieces without a border are only put side by side.
    {"ClosedPiecesAreConcatenated",
     {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {5, 0, 1}}},
     {{{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}},
     {8, 12, 8}},
    // Four triangles round one point; the two spokes sorted first are not
    // neighbours, so the centre gets two classes, and the third spoke makes
    // one absorb the other.
    {"CentreClassesMeetAndOneIsAbsorbed",
     {{{0, 0, 0}, spoke(170, 4), spoke(200, 0.2)},
      {{0, 0, 0}, spoke(200, 0.2), spoke(260, 4)},
      {{0, 0, 0}, spoke(260, 4), spoke(360, 1)},
      {{0, 0, 0}, spoke(360, 1), spoke(170, 4)}},
     {{{0, 1, 2}}, {{0, 1, 2}}, {{0, 1, 2}}, {{0, 1, 2}}},
     {5, 8, 4}},
};

class Stitch : public ::testing::TestWithParam<StitchCase> {};

TEST_P(Stitch, CountsAfterTheWeld) {
  const StitchCase& c = GetParam();
  ARRAY pieces = nullptr;
  for (size_t i = 0; i < c.points.size(); ++i) pieces = arrayAddEntry(pieces, shapeOf(c.points[i], c.facets[i]));
  GEN3D* weld = SouderDepliage(nullptr, pieces, nullptr);
  ASSERT_NE(weld, nullptr);
  EXPECT_EQ(rep(weld)->numPts, c.expected.points);
  EXPECT_EQ(rep(weld)->numEdges, c.expected.edges);
  EXPECT_EQ(rep(weld)->numFacets, c.expected.facets);
  EXPECT_TRUE(testkit::isValidMesh(weld));
  Free_GEN3D(weld);
  freeAll(pieces);
}

INSTANTIATE_TEST_SUITE_P(Weld, Stitch, ::testing::ValuesIn(kStitchCases),
                         [](const auto& info) { return info.param.name; });

TEST(Weld, StitcherRefusesPiecesNamingMissingPoints) {
  GEN3D* bad = shapeOf(kSquare, {{0, 1, 2, 3}});
  rep(bad)->facets[2] = 9;
  ARRAY pieces = arrayOf({testkit::unitCube(), bad});
  eventerror[0] = '\0';
  EXPECT_EQ(SouderDepliage(nullptr, pieces, nullptr), nullptr);
  EXPECT_STRNE(eventerror, "");
  freeAll(pieces);
  EXPECT_EQ(SouderDepliage(nullptr, nullptr, nullptr), nullptr);
}

// ---- Closed meshes cut and welded back ---------------------------------------

struct CutCase {
  std::string name;
  GEN3D* (*make)();
  int pieces;
  int (*pieceOf)(int facet, int facets, int pieces);
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const CutCase kCutCases[] = {
    {"CubeIntoItsFaces", [] { return testkit::unitCube(); }, 6, [](int f, int, int) { return f; }},
    // The sphere's facets run meridian strip by meridian strip.
    {"SphereIntoTenStrips", [] { return sphere(40, 25); }, 10, [](int f, int n, int p) { return f * p / n; }},
};

class CutAndWeld : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutAndWeld, GivesBackTheClosedMesh) {
  const CutCase& c = GetParam();
  GEN3D* mesh = c.make();
  const int facets = rep(mesh)->numFacets;
  std::vector<int> pieceOf;
  for (int f = 0; f < facets; ++f) pieceOf.push_back(c.pieceOf(f, facets, c.pieces));
  ARRAY pieces = cutIntoPieces(mesh, pieceOf, c.pieces);
  const Counts original = countsOf(mesh);
  const Counts cgal = cgalStitched(pieces);
  EXPECT_EQ(cgal.points, original.points);
  EXPECT_EQ(cgal.edges, original.edges);
  EXPECT_EQ(cgal.facets, original.facets);

  GEN3D* stitched = SouderDepliage(nullptr, pieces, nullptr);
  ASSERT_NE(stitched, nullptr);
  EXPECT_EQ(rep(stitched)->numPts, original.points);
  EXPECT_EQ(rep(stitched)->numEdges, original.edges);
  EXPECT_EQ(rep(stitched)->numFacets, original.facets);
  EXPECT_TRUE(testkit::isClosedMesh(stitched));
  // The stitched edges run from their higher point, in (first, second)
  // order, each once.
  const EDGE* e = rep(stitched)->edges;
  for (int i = 0; i < rep(stitched)->numEdges; ++i) EXPECT_GT(e[i].first, e[i].second) << i;
  for (int i = 1; i < rep(stitched)->numEdges; ++i) EXPECT_LT(Compare_EDGE(&e[i - 1], &e[i]), 0) << i;
  Free_GEN3D(stitched);

  // Every other piece reversed: the weld must still close, and the
  // orientation pass make it consistent again.
  for (int i = 0; i < arraySize(pieces); i += 2) Invert_Faces_GEN3D(static_cast<GEN3D*>(pieces[i]));
  ARRAY welded = Souder_G_formes(pieces);
  ASSERT_EQ(arraySize(welded), 1);
  GEN3D* weld = static_cast<GEN3D*>(welded[0]);
  EXPECT_EQ(rep(weld)->numPts, original.points);
  EXPECT_EQ(rep(weld)->numEdges, original.edges);
  EXPECT_EQ(rep(weld)->numFacets, original.facets);
  EXPECT_TRUE(testkit::isClosedMesh(weld));
  EXPECT_TRUE(testkit::isValidMesh(weld));
  EXPECT_TRUE(isConsistentlyOriented(weld));
  EXPECT_NEAR(VolumeForme(weld), VolumeForme(mesh), 1e-4 * VolumeForme(mesh));
  freeAll(welded);
  freeAll(pieces);
  Free_GEN3D(mesh);
}

INSTANTIATE_TEST_SUITE_P(Weld, CutAndWeld, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return info.param.name; });

// ---- Curves ----------------------------------------------------------------------

TEST(Weld, ThreePolylinesChainIntoOneCurveReturnedItself) {
  // Given out of order, the middle one reversed.
  ARRAY curves = arrayOf({construct::curve({{2, 0, 0}, {3, 1, 0}}, true), construct::curve({{0, 0, 0}, {1, 0, 0}}, true),
                          construct::curve({{2, 0, 0}, {1.5f, 0.5f, 0}, {1, 0, 0}}, true)});
  ARRAY chains = NewSouderCourbes(curves);
  ASSERT_EQ(arraySize(chains), 1);
  GEN3D* chain = static_cast<GEN3D*>(chains[0]);
  EXPECT_EQ(rep(chain)->numPts, 5);
  EXPECT_EQ(rep(chain)->numEdges, 4);
  EXPECT_TRUE(chain->status & kStatusOpen);
  freeAll(chains);

  GEN3D* grouped = NewSouderGrouperCourbes(curves);
  ASSERT_NE(grouped, nullptr);
  EXPECT_TRUE(grouped->status & kKindCurve);
  EXPECT_EQ(rep(grouped)->numPts, 5);
  Free_GEN3D(grouped);

  // A curve apart from the others makes a group of two chains.
  curves = arrayAddEntry(curves, construct::curve({{9, 9, 9}, {10, 9, 9}}, true));
  grouped = NewSouderGrouperCourbes(curves);
  ASSERT_NE(grouped, nullptr);
  ASSERT_TRUE(grouped->status & kKindGroup);
  EXPECT_EQ(dataGetNumShapes(grouped), 2);
  Free_GEN3D(grouped);
  freeAll(curves);
}

TEST(Weld, ClosedCurvesAndLoopsChainClosed) {
  ARRAY curves = arrayOf({testkit::circle(12, 1.0)});
  ARRAY chains = NewSouderCourbes(curves);
  ASSERT_EQ(arraySize(chains), 1);
  EXPECT_EQ(rep(static_cast<GEN3D*>(chains[0]))->numPts, 12);
  EXPECT_FALSE(static_cast<GEN3D*>(chains[0])->status & kStatusOpen);
  freeAll(chains);
  freeAll(curves);
}

// A long line written as one segment per edge, in shuffled order with
// every other segment reversed, chains back into one curve through all its
// points (the end merge was quadratic in the ends: 32,000 segments took
// seconds).
TEST(Weld, ManySegmentsChainIntoOneCurve) {
  constexpr int kSegments = 20000;
  std::vector<int> order(kSegments);
  for (int i = 0; i < kSegments; ++i) order[size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<GEN3D*> segments;
  for (const int i : order) {
    const POINT3D a{float(i) * 0.5f, float(i % 3), 0}, b{float(i + 1) * 0.5f, float((i + 1) % 3), 0};
    segments.push_back(i % 2 ? construct::curve({b, a}, true) : construct::curve({a, b}, true));
  }
  ARRAY curves = ListToArray(kSegments, reinterpret_cast<void**>(segments.data()));
  ARRAY chains = NewSouderCourbes(curves);
  ASSERT_EQ(arraySize(chains), 1);
  EXPECT_EQ(rep(static_cast<GEN3D*>(chains[0]))->numPts, kSegments + 1);
  EXPECT_EQ(rep(static_cast<GEN3D*>(chains[0]))->numEdges, kSegments);
  freeAll(chains);
  freeAll(curves);
}

// Edge ends a hair apart, in runs of tolerance-equal keys: the merged point
// array must hold every point the insertion keeps (ASan watches), and no
// chain point may be left without its edges.
TEST(Weld, CurveEndsAHairApartStayInsideTheirArray) {
  ARRAY curves = nullptr;
  for (int i = 0; i < 40; ++i) {
    const float x = float(i % 7) * 0.00006f, y = float(i % 5) * 0.00007f;
    curves = arrayAddEntry(curves, construct::curve({{x, y, 0}, {x + 1, y + float(i) * 0.001f, 0}}, true));
  }
  ARRAY chains = NewSouderCourbes(curves);
  ASSERT_NE(chains, nullptr);
  int ends = 0;
  for (int i = 0; i < arraySize(chains); ++i) {
    EXPECT_TRUE(testkit::isValidMesh(static_cast<GEN3D*>(chains[i])));
    ends += rep(static_cast<GEN3D*>(chains[i]))->numEdges;
  }
  EXPECT_GE(ends, 1);
  freeAll(chains);
  freeAll(curves);
}

// ---- Dispatch on kinds ------------------------------------------------------------

TEST(Weld, MixedInputGivesCurvesFirstThenOneShape) {
  ARRAY input = arrayOf({testkit::unitCube(), construct::curve({{0, 0, 5}, {1, 0, 5}}, true),
                         construct::curve({{1, 0, 5}, {2, 0, 5}}, true)});
  ARRAY out = Souder_G_formes(input);
  ASSERT_EQ(arraySize(out), 2);
  EXPECT_TRUE(static_cast<GEN3D*>(out[0])->status & kKindCurve);
  EXPECT_EQ(rep(static_cast<GEN3D*>(out[0]))->numPts, 3);
  EXPECT_TRUE(static_cast<GEN3D*>(out[1])->status & kKindShape);
  freeAll(out);

  // Curves alone give curves alone.
  ARRAY curvesOnly = arrayOf({static_cast<GEN3D*>(input[1]), static_cast<GEN3D*>(input[2])});
  out = Souder_G_formes(curvesOnly);
  ASSERT_EQ(arraySize(out), 1);
  EXPECT_TRUE(static_cast<GEN3D*>(out[0])->status & kKindCurve);
  freeAll(out);
  Free(curvesOnly);
  freeAll(input);
}

TEST(Weld, RefusesGroupsAndInputsWithoutCurvesOrShapes) {
  GEN3D* curve = testkit::polyline(3);
  GEN3D* group = testkit::groupOf({testkit::polyline(2), testkit::circle(6, 1)});
  GEN3D* objs[] = {curve, group};
  const uint32_t curveModified = curve->modified;
  EXPECT_EQ(Weld_REP3D(objs, 2), nullptr);
  EXPECT_EQ(curve->modified, curveModified);
  EXPECT_EQ(Weld_REP3D(nullptr, 2), nullptr);
  EXPECT_EQ(Weld_REP3D(objs, 0), nullptr);
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  ARRAY lights = arrayOf({light});
  EXPECT_EQ(Souder_G_formes(lights), nullptr);
  freeAll(lights);
  Free_GEN3D(curve);
  Free_GEN3D(group);
}

TEST(Weld, LeavesItsInputsAsTheyWere) {
  GEN3D* a = shapeOf(kSquare, {{0, 1, 2, 3}});
  GEN3D* b = shapeOf({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 3}});
  GEN3D* objs[] = {a, b};
  freeAll(Weld_REP3D(objs, 2));  // module buffers of the clean-up
  testkit::LeakGuard guard;
  ARRAY out = Weld_REP3D(objs, 2);
  ASSERT_EQ(arraySize(out), 1);
  EXPECT_EQ(rep(static_cast<GEN3D*>(out[0]))->numPts, 6);
  EXPECT_EQ(rep(a)->numPts, 4);
  EXPECT_EQ(rep(b)->numPts, 4);
  freeAll(out);
  EXPECT_EQ(guard.leaked(), 0);
  Free_GEN3D(a);
  Free_GEN3D(b);
}

}  // namespace
