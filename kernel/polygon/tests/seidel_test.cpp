#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "corpus.h"
#include "geokern/seidel.h"
#include "polygon_gen.h"
#include "testkit.h"

namespace {

using polytest::Polygon;
using polytest::Triangle;

// Runs Seidel on p with the tables sized for `size` vertices.
struct SeidelRun {
  int result = -1;
  std::vector<Triangle> triangles;
  std::vector<std::array<int, 3>> corners;
};

SeidelRun runSeidel(const Polygon& p, int size) {
  const std::vector<POINT3D> points = p.points();
  const std::vector<int> lists = p.contourLists();
  std::vector<int> out(3 * size_t(size + 1), 0);
  auto* triangles = reinterpret_cast<int(*)[3]>(out.data());
  InitSeidel(size);
  SeidelRun run;
  run.result = SeidelTriangulatePolygon(int(p.contours.size()), lists.data(), points.data(), triangles);
  for (int k = 0; k < run.result; ++k) {
    run.corners.push_back({triangles[k][0], triangles[k][1], triangles[k][2]});
    run.triangles.push_back({points[triangles[k][0] - 1], points[triangles[k][1] - 1], points[triangles[k][2] - 1]});
  }
  return run;
}

// Tables sized as the facet triangulator sizes them: the ring length, each
// bridge counted twice.
int ringLength(const Polygon& p) { return p.vertexCount() + 2 * p.holes(); }

// The corpus without its polygons of repeated points: the facet path
// removes those points before Seidel sees them.
std::vector<std::string> distinctPointRows() {
  std::vector<std::string> rows;
  for (const std::string& name : polytest::corpusNames())
    if (polytest::loadPolygon(name).exactCount) rows.push_back(name);
  return rows;
}

class SeidelCorpus : public testing::TestWithParam<std::string> {};

TEST_P(SeidelCorpus, KeepsTheTriangulationInvariants) {
  const Polygon p = polytest::loadPolygon(GetParam());
  const SeidelRun run = runSeidel(p, ringLength(p));
  FreeSeidel();
  ASSERT_GE(run.result, 0);
  polytest::expectTriangulation(p, run.triangles);
}

INSTANTIATE_TEST_SUITE_P(Corpus, SeidelCorpus, testing::ValuesIn(distinctPointRows()),
                         [](const auto& info) { return info.param; });

// Polygons whose trapezoidation outgrows the classic table sizes (8 query
// nodes and 4 trapezoids per vertex) are triangulated, into an output of
// exactly its n - 2 + 2h triangles.
struct GrowthCase {
  const char* name;
  Polygon polygon;
};

Polygon outlineOnly(std::vector<POINT3D> ring) {
  Polygon p;
  p.contours = {std::move(ring)};
  return p;
}

class SeidelGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(SeidelGrowth, TriangulatesIntoTheExactOutput) {
  const Polygon& p = GetParam().polygon;
  const std::vector<POINT3D> points = p.points();
  const std::vector<int> lists = p.contourLists();
  const int due = p.vertexCount() - 2 + 2 * p.holes();
  std::vector<int> out(3 * size_t(due));
  InitSeidel(p.vertexCount());
  const int result = SeidelTriangulateInto(int(p.contours.size()), lists.data(), points.data(),
                                           reinterpret_cast<int(*)[3]>(out.data()), due);
  FreeSeidel();
  ASSERT_EQ(result, due);
  std::vector<Triangle> triangles;
  for (int k = 0; k < result; ++k)
    triangles.push_back({points[out[3 * k] - 1], points[out[3 * k + 1] - 1], points[out[3 * k + 2] - 1]});
  polytest::expectTriangulation(p, triangles);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SeidelGrowth,
                         testing::Values(GrowthCase{"Star1000", outlineOnly(polytest::starOutline(1000))},
                                         GrowthCase{"Comb1000", outlineOnly(polytest::combOutline(1000))},
                                         GrowthCase{"WaveFourHoles", polytest::waveWithHoles(1000, 4)}),
                         [](const auto& info) { return std::string(info.param.name); });

// An output one triangle short is refused, never overrun.
TEST(Seidel, OutputOneShortFails) {
  const Polygon p = polytest::loadPolygon("holes3");
  const std::vector<POINT3D> points = p.points();
  const std::vector<int> lists = p.contourLists();
  const int due = p.vertexCount() - 2 + 2 * p.holes();
  std::vector<int> out(3 * size_t(due - 1));
  InitSeidel(p.vertexCount());
  EXPECT_EQ(SeidelTriangulateInto(int(p.contours.size()), lists.data(), points.data(),
                                  reinterpret_cast<int(*)[3]>(out.data()), due - 1),
            -1);
  FreeSeidel();
}

TEST(Seidel, TriangleGivesOneTriangle) {
  Polygon p;
  p.contours = {{{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}};
  const SeidelRun run = runSeidel(p, 3);
  EXPECT_EQ(run.result, 1);
  FreeSeidel();
}

TEST(Seidel, SquareWithHoleGivesEightTrianglesAroundTheHole) {
  const Polygon p = polytest::loadPolygon("hole1");
  const SeidelRun run = runSeidel(p, ringLength(p));
  ASSERT_EQ(run.result, 8);
  polytest::expectTriangulation(p, run.triangles);
  const double hole[2] = {5, 5}, ring[2] = {1, 5};
  EXPECT_EQ(is_point_inside_polygon(hole), 0);
  EXPECT_EQ(is_point_inside_polygon(ring), 1);
  FreeSeidel();
}

TEST(Seidel, SameInputGivesSameTrianglesInSameOrder) {
  const Polygon p = polytest::loadPolygon("spiral");
  const SeidelRun first = runSeidel(p, p.vertexCount());
  const SeidelRun second = runSeidel(p, p.vertexCount() + 5);
  FreeSeidel();
  ASSERT_GT(first.result, 0);
  EXPECT_EQ(first.corners, second.corners);
}

TEST(Seidel, NearlyHorizontalEdgesAreOrderedByX) {
  Polygon p;
  p.contours = {{{0, 0, 0}, {10, 0.00000005f, 0}, {10.00000002f, 10, 0}, {0, 10, 0}}};
  const SeidelRun run = runSeidel(p, 4);
  FreeSeidel();
  ASSERT_EQ(run.result, 2);
  polytest::expectTriangulation(p, run.triangles);
}

// Two or more holes need more than v + 1 triangles: tables sized by the
// vertex count alone cannot hold them, sized by the ring length they can.
TEST(Seidel, OutputFullFailsAndRingSizingSucceeds) {
  const Polygon p = polytest::loadPolygon("holes3");
  EXPECT_EQ(runSeidel(p, p.vertexCount()).result, -1);
  EXPECT_EQ(runSeidel(p, ringLength(p)).result, p.vertexCount() - 2 + 2 * p.holes());
  FreeSeidel();
}

TEST(Seidel, RefusesWhatItWasNotSizedFor) {
  const Polygon p = polytest::loadPolygon("comb");
  const std::vector<POINT3D> points = p.points();
  const std::vector<int> lists = p.contourLists();
  int out[64][3];
  FreeSeidel();
  EXPECT_EQ(SeidelTriangulatePolygon(1, lists.data(), points.data(), out), -1);  // unsized
  const double centre[2] = {0.5, 0.5};
  EXPECT_EQ(is_point_inside_polygon(centre), 0);
  InitSeidel(p.vertexCount() - 1);
  EXPECT_EQ(SeidelTriangulatePolygon(1, lists.data(), points.data(), out), -1);  // too many vertices
  InitSeidel(p.vertexCount());
  const int two[] = {2, 0, 1};
  EXPECT_EQ(SeidelTriangulatePolygon(1, two, points.data(), out), -1);  // a contour of two vertices
  EXPECT_EQ(SeidelTriangulatePolygon(0, lists.data(), points.data(), out), -1);
  EXPECT_GT(SeidelTriangulatePolygon(1, lists.data(), points.data(), out), 0);
  FreeSeidel();
}

TEST(Seidel, ClockwiseOutlineIsNotTriangulated) {
  Polygon p = polytest::loadPolygon("comb");
  std::reverse(p.contours[0].begin(), p.contours[0].end());
  EXPECT_EQ(runSeidel(p, p.vertexCount()).result, -1);
  FreeSeidel();
}

// Large polygons walk many thousands of trapezoids: the walk must not
// depend on the thread stack.
TEST(Seidel, LargePolygonWithHoles) {
  const Polygon p = polytest::waveWithHoles(60000, 40);
  const SeidelRun run = runSeidel(p, ringLength(p));
  FreeSeidel();
  ASSERT_GE(run.result, 0);
  polytest::expectTriangulation(p, run.triangles);
}

// Self-crossing and random point lists either triangulate or answer -1;
// every corner stays a vertex number (and, under the sanitizers, no table
// is read or written out of bounds).
TEST(Seidel, GarbageInputNeverCrashes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-5, 5);
  std::uniform_int_distribution<int> count(3, 30);
  int failures = 0;
  InitSeidel(40);
  std::vector<int> out(3 * 41);
  for (int round = 0; round < 400; ++round) {
    const int n = count(random);
    std::vector<POINT3D> points(n);
    for (POINT3D& q : points) q = {coordinate(random), round % 3 ? coordinate(random) : float(int(coordinate(random))), 0};
    std::vector<int> lists = {n};
    for (int k = 0; k < n; ++k) lists.push_back(k);
    const int result = SeidelTriangulatePolygon(1, lists.data(), points.data(), reinterpret_cast<int(*)[3]>(out.data()));
    ASSERT_LE(result, 41);
    if (result < 0) ++failures;
    for (int k = 0; k < 3 * result; ++k) ASSERT_TRUE(out[k] >= 1 && out[k] <= n);
  }
  FreeSeidel();
  EXPECT_GT(failures, 0);
}

}  // namespace
