// Every format keeps a shape's hand: a tetrahedron whose edges from one
// corner are 1, 2 and 3 long along x, y and z has a volume of one sign as
// each outside reader reads the file it was converted into (its axes turned,
// never mirrored), also after a second conversion, and a tetrahedron an
// outside IGES file holds keeps the hand Open CASCADE finds in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "convert_fixture.h"

namespace convertest {
namespace {

const char* const kTetrahedron =
    "v 10 20 30\nv 11 20 30\nv 10 22 30\nv 10 20 33\n"
    "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

double gap(const Point& a, const Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// The signed volume of the tetrahedron OABC whose edges OA, OB and OC
// are its shortest, second shortest and any third from O (the corner
// the two shortest share): the edges 1, 2 and 3 long in any turned or
// scaled copy, so the sign says the hand.  NaN unless the points are four
// corners, each given once or more.
double handedVolume(const std::vector<Point>& points) {
  if (points.empty()) return NAN;
  double size = 0;
  for (const Point& p : points) size = std::max(size, gap(p, points[0]));
  std::vector<Point> corners;
  for (const Point& p : points)
    if (std::none_of(corners.begin(), corners.end(), [&](const Point& c) { return gap(c, p) <= 1e-6 * size; }))
      corners.push_back(p);
  if (corners.size() != 4) return NAN;
  struct Edge {
    int a, b;
    double length;
  };
  std::vector<Edge> edges;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) edges.push_back({a, b, gap(corners[size_t(a)], corners[size_t(b)])});
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.length < y.length; });
  const Edge &first = edges[0], &second = edges[1];
  const int o = (first.a == second.a || first.a == second.b) ? first.a : first.b;
  const int a = first.a == o ? first.b : first.a, b = second.a == o ? second.b : second.a, c = 6 - o - a - b;
  const Point& origin = corners[size_t(o)];
  auto from = [&](int i) {
    const Point& p = corners[size_t(i)];
    return Point{p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
  };
  const Point u = from(a), v = from(b), w = from(c);
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0])) /
         6;
}

struct Road {
  const char* name;
  std::vector<std::string> formats;  // converted into each in turn
};

const Road kRoads[] = {
    {"STL", {".stl"}},
    {"OBJ", {".obj"}},
    {"VRML", {".wrl"}},
    {"Inventor", {".iv"}},
    {"DXF", {".dxf"}},
    {"IGES", {".igs"}},
    {"IGES_then_STL", {".igs", ".stl"}},
    {"DXF_then_IGES", {".dxf", ".igs"}},
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

class Handedness : public testing::TestWithParam<Road> {};

TEST_P(Handedness, OutsideReadersFindTheInputsHand) {
  exporttest::TempDir dir;
  writeBytes(dir.path("in.obj"), kTetrahedron);
  const double input = handedVolume(outsidePoints(dir.path("in.obj")));
  ASSERT_NEAR(input, 1.0, 1e-9);
  std::string from = "in.obj";
  for (size_t k = 0; k < GetParam().formats.size(); ++k) {
    const std::string to = "out" + std::to_string(k) + GetParam().formats[k];
    const auto run = convert(dir, from + " " + to);
    ASSERT_EQ(run.status, 0) << to << ": " << run.err;
    const double read = handedVolume(outsidePoints(dir.path(to)));
    EXPECT_GT(read, 0) << to << " holds the input's mirror image";
    from = to;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Handedness, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& i) { return std::string(i.param.name); });

// An IGES part made elsewhere comes in as Open CASCADE reads it, not as its
// mirror twin.
TEST(Handedness, AnOutsideIgesPartKeepsItsHand) {
  const std::string part = IGES_TEST_DATA "/handed_tetrahedron.igs";
  const double outside = handedVolume(outsidePoints(part));
  ASSERT_GT(outside, 0);
  exporttest::TempDir dir;
  writeBytes(dir.path("in.igs"), exporttest::readFile(part));
  const auto run = convert(dir, "in.igs out.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GT(handedVolume(outsidePoints(dir.path("out.obj"))), 0);
}

}  // namespace
}  // namespace convertest
