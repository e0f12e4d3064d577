#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "corpus.h"
#include "geokern/memory.h"
#include "geokern/triangulate.h"
#include "kyrelhost/host.h"
#include "testkit.h"

namespace {

using polytest::Polygon;
using polytest::Triangle;

// The caller's buffers of the Triangle path, as the facet triangulator
// keeps them: kernel blocks that the driver may replace.
struct TriangleRun {
  int count = 0, pointCount = 0;
  std::vector<POINT3D> points;          // after the call
  std::vector<std::array<int, 3>> corners;
  std::vector<Triangle> triangles;
};

TriangleRun runTriangle(const Polygon& p, int pointCapacity, int triangleCapacity) {
  const std::vector<POINT3D> input = p.points();
  const std::vector<int> lists = p.contourLists();
  int capacity = std::max(pointCapacity, int(input.size()));
  auto* points = static_cast<POINT3D*>(Alloc(capacity, sizeof(POINT3D)));
  std::copy(input.begin(), input.end(), points);
  auto* triangles = static_cast<int(*)[3]>(Alloc(triangleCapacity, 3 * sizeof(int)));
  TriangleRun run;
  run.count = TriangleTriangulatePolygon(lists.data(), p.holes(), &points, &run.pointCount, &capacity, &triangles,
                                         &triangleCapacity);
  run.points.assign(points, points + run.pointCount);
  for (int t = 0; t < run.count; ++t) {
    run.corners.push_back({triangles[t][0], triangles[t][1], triangles[t][2]});
    run.triangles.push_back(
        {run.points[triangles[t][0] - 1], run.points[triangles[t][1] - 1], run.points[triangles[t][2] - 1]});
  }
  Free(points);
  Free(triangles);
  return run;
}

class TriangleCorpus : public testing::TestWithParam<std::string> {};

TEST_P(TriangleCorpus, KeepsTheTriangulationInvariants) {
  testkit::ScopedGarbage garbage;
  testkit::LeakGuard guard;
  const Polygon p = polytest::loadPolygon(GetParam());
  const TriangleRun run = runTriangle(p, 0, 0);
  EXPECT_EQ(run.pointCount, p.vertexCount());
  polytest::expectTriangulation(p, run.triangles);
  EXPECT_EQ(guard.leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, TriangleCorpus, testing::ValuesIn(polytest::corpusNames()),
                         [](const auto& info) { return info.param; });

TEST(TriangleDriver, SquareWithHoleGivesEightOneBasedTriangles) {
  testkit::ScopedGarbage garbage;
  const Polygon p = polytest::loadPolygon("hole1");
  const TriangleRun run = runTriangle(p, 8, 100);
  ASSERT_EQ(run.count, 8);
  for (const auto& t : run.corners)
    for (int k : t) EXPECT_TRUE(k >= 1 && k <= 8);
}

// A repeated point stays in the list unused; triangles take its first copy.
TEST(TriangleDriver, RepeatedPointMapsToItsFirstCopy) {
  testkit::ScopedGarbage garbage;
  const Polygon p = polytest::loadPolygon("duplicates");
  const TriangleRun run = runTriangle(p, 0, 0);
  ASSERT_EQ(run.pointCount, 6);
  for (const auto& t : run.corners)
    for (int k : t) EXPECT_TRUE(k != 3 && k != 6) << k;
}

// Crossing segments meet at a new point: the point array grows to
// count + 1 and every point is rewritten with z = 0.
TEST(TriangleDriver, CrossingOutlineAddsItsCrossingPoint) {
  testkit::ScopedGarbage garbage;
  Polygon bowtie;
  bowtie.contours = {{{0, 0, 7}, {10, 10, 7}, {10, 0, 7}, {0, 10, 7}}};
  const TriangleRun run = runTriangle(bowtie, 4, 0);
  ASSERT_EQ(run.pointCount, 5);
  EXPECT_FLOAT_EQ(run.points[4].x, 5);
  EXPECT_FLOAT_EQ(run.points[4].y, 5);
  for (const POINT3D& q : run.points) EXPECT_EQ(q.z, 0);
  double area = 0;
  for (const Triangle& t : run.triangles) area += std::fabs(polytest::signedArea(t));
  EXPECT_NEAR(area, 50, 1e-4);
}

// A coordinate that is not a number stops the tool with the triangulator's
// text; the blocks the driver made go with the tool's garbage set.
TEST(TriangleDriver, NonFiniteCoordinateRaisesInsideATool) {
  Polygon bad;
  bad.contours = {{{0, 0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {0, 1, 0}}};
  const int tool = kyrelhost::registerTool("triangle-bad", "", nullptr);
  testkit::LeakGuard guard;
  const auto outcome = kyrelhost::runTool(tool, [&] { runTriangle(bad, 0, 0); });
  EXPECT_EQ(outcome, kyrelhost::ToolOutcome::FatalError);
  EXPECT_NE(std::string(eventerror).find("non-finite"), std::string::npos) << eventerror;
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
