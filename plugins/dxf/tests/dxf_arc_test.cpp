// Arc sampling, bulges and the arbitrary-axis placement at their limits.
// Where ezdxf places the sampled arcs, bulges and object coordinates is
// checked against ezdxf itself at test time (DxfEzdxfCrossCheck).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dxf/entities/dxf_arc.h"

namespace dxfio {
namespace {

constexpr double kArcPi = 3.141592653589793;
constexpr double kArcNan = std::numeric_limits<double>::quiet_NaN();

// A span of 0 asks for a count by radius alone; otherwise the span in radians decides.
struct SegmentCountRow {
  const char* name;
  double radius, span;
  int expected;
};

// The span rows fit one segment for every 5 degrees begun: 7 degrees give 2, 90 give 18 and 360
// give 72. By radius, 0.5 gives 12, 5 gives 60, and 100 hits the cap of 359. The huge and NaN rows
// need the limit applied before the conversion to int, because converting an out-of-range double
// is undefined behaviour.
const SegmentCountRow kSegmentCounts[] = {
    {"Radius5", 5.0, 0.0, 60},
    {"SmallRadius", 0.5, 0.0, 12},
    {"LargeRadiusCapped", 100.0, 0.0, 359},
    {"SevenDegrees", 1.0, 7.0 * kArcPi / 180.0, 2},
    {"QuarterCircle", 1.0, kArcPi / 2.0, 18},
    {"FullCircle", 1.0, double(kTwoPiF), 72},
    {"HugeRadiusCappedBeforeConversion", 1e30, 0.0, 359},
    {"NanRadius", kArcNan, 0.0, 359},
    {"SpanBeyondFullTurnClamped", 1.0, 1e9, 72},
    {"NanSpanIsFullTurn", 1.0, kArcNan, 72},
};

class DxfSegmentCount : public ::testing::TestWithParam<SegmentCountRow> {};

TEST_P(DxfSegmentCount, Count) {
  EXPECT_EQ(dxfArcSegmentCount(GetParam().radius, GetParam().span), GetParam().expected);
}

// The row names become test names, so they have to be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, DxfSegmentCount, ::testing::ValuesIn(kSegmentCounts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DxfArcHelpers, NormalizeAnglesRunsCounterClockwise) {
  // The end lies before the start, so it gains one turn: 90 + 360 = 450 degrees, or 2.5 pi. The
  // span is then 180 degrees, which makes 36 segments.
  float start = float(270.0 * kArcPi / 180.0), end = float(90.0 * kArcPi / 180.0);
  dxfNormalizeAngles(start, end);
  EXPECT_FLOAT_EQ(start, float(1.5 * kArcPi));
  EXPECT_FLOAT_EQ(end, float(2.5 * kArcPi));
  EXPECT_EQ(dxfArcSegmentCount(1.0, double(end) - double(start)), 36);

  // 1e9 degrees: reduced in one step into one turn, never an endless loop.
  start = 0.0f;
  end = float(1e9 * kArcPi / 180.0);
  dxfNormalizeAngles(start, end);
  EXPECT_GE(end, start);
  EXPECT_LE(double(end) - double(start), double(kTwoPiF));
  EXPECT_LE(dxfArcSegmentCount(1.0, double(end) - double(start)), 72);

  // An infinite angle becomes 0. The end loses its five whole negative turns, and the remaining -1
  // is lifted by one turn to 2 pi - 1.
  start = std::numeric_limits<float>::infinity();
  end = -5.0f * kTwoPiF - 1.0f;
  dxfNormalizeAngles(start, end);
  EXPECT_EQ(start, 0.0f);
  EXPECT_NEAR(end, kTwoPiF - 1.0f, 1e-5);
}

TEST(DxfArcHelpers, SampledCircleClosesAndEllipsePassesItsAxes) {
  std::vector<POINT3D> points;
  std::vector<std::pair<int, int>> edges;
  const DxfEdgeFn edge = [&](int a, int b) { edges.push_back({a, b}); };
  dxfSampleArc({0, 0, 0}, 2.0, 72, {1, 0, 0}, 1.0, 0.0f, kTwoPiF, points, edge);
  ASSERT_EQ(points.size(), 72u);
  ASSERT_EQ(edges.size(), 72u);
  // The samples include both ends of the sweep, so point 71 lies on point 0 and the closing edge
  // from 71 to 0 has almost no length.
  EXPECT_EQ(edges.back(), std::make_pair(71, 0));
  EXPECT_NEAR(points[71].x, points[0].x, 1e-5);
  EXPECT_NEAR(points[71].y, points[0].y, 1e-5);

  // Indices continue after the points already there; an arc does not close.
  edges.clear();
  // The axis has its full length 4 and the radius is 4 as well, yet the first point is at x = 4:
  // the two are not multiplied. The ratio 0.5 puts the quarter's end at y = 2. An open arc of 19
  // points has 18 edges.
  dxfSampleArc({0, 0, 0}, 4.0, 19, {4, 0, 0}, 0.5, 0.0f, float(kArcPi / 2), points, edge);
  ASSERT_EQ(points.size(), 91u);
  EXPECT_EQ(edges.size(), 18u);
  EXPECT_EQ(edges.front(), std::make_pair(72, 73));
  EXPECT_NEAR(points[72].x, 4.0f, 1e-6);
  EXPECT_NEAR(points[90].x, 0.0f, 1e-5);
  EXPECT_NEAR(points[90].y, 2.0f, 1e-5);
}

struct BulgeRow {
  const char* name;
  POINT3D p1, p2;
  double bulge;
  bool finite;
  double cx, cy, radius, start, end;  // the arc counter-clockwise from start to end
};

const BulgeRow kBulges[] = {
    {"HalfCircleBelow", {0, 0, 0}, {2, 0, 0}, 1.0, true, 1.0, 0.0, 1.0, kArcPi, 0.0},
    {"NegativeHalfBulge", {0, 0, 0}, {2, 0, 0}, -0.5, true, 1.0, -0.75, 1.25, 0.6435011087932844,
     2.498091544796509},
    // Past a half circle the centre crosses the chord: a positive bulge
    // still runs counter-clockwise, now the long way round.
    {"MajorArcPositive", {0, 0, 0}, {2, 0, 0}, 2.0, true, 1.0, -0.75, 1.25, 2.498091544796509,
     0.6435011087932844},
    {"MajorArcNegative", {0, 0, 0}, {2, 0, 0}, -2.0, true, 1.0, 0.75, 1.25, -0.6435011087932844,
     -2.498091544796509},
    {"EndsEqualInXY", {0, 0, 0}, {0, 0, 1}, 1.0, false, 0, 0, 0, 0, 0},
    {"ZeroBulge", {0, 0, 0}, {2, 0, 0}, 0.0, false, 0, 0, 0, 0, 0},
    {"BulgeBeyondDoubleSquare", {0, 0, 0}, {2, 0, 0}, 1e300, false, 0, 0, 0, 0, 0},
    {"NanBulge", {0, 0, 0}, {2, 0, 0}, kArcNan, false, 0, 0, 0, 0, 0},
};

class DxfBulge : public ::testing::TestWithParam<BulgeRow> {};

// Angles are compared as the sweep's two ends, whichever way it runs.
TEST_P(DxfBulge, Arc) {
  const BulgeRow& row = GetParam();
  DxfBulgeArc arc{};
  ASSERT_EQ(dxfBulgeArc(row.p1, row.p2, row.bulge, arc), row.finite);
  if (!row.finite) return;
  EXPECT_NEAR(arc.centre.x, row.cx, 1e-6);
  EXPECT_NEAR(arc.centre.y, row.cy, 1e-6);
  EXPECT_NEAR(arc.radius, row.radius, 1e-9);
  const double lo = std::min(arc.start, arc.end), hi = std::max(arc.start, arc.end);
  // The remainder ignores whole turns: a half circle may come back as pi to 2 pi where the row
  // says pi to 0.
  EXPECT_NEAR(std::remainder(lo - row.start, 2 * kArcPi), 0.0, 1e-9);
  EXPECT_NEAR(std::remainder(hi - row.end, 2 * kArcPi), 0.0, 1e-9);
  // The included angle keeps the sign of the bulge, so the direction lost by sorting the ends is
  // checked here.
  EXPECT_NEAR(arc.included, 4.0 * std::atan(row.bulge), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Rows, DxfBulge, ::testing::ValuesIn(kBulges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DxfArcHelpers, BulgeOneSamplesBelowTheChord) {
  DxfBulgeArc arc{};
  ASSERT_TRUE(dxfBulgeArc({0, 0, 0}, {2, 0, 0}, 1.0, arc));
  std::vector<POINT3D> points;
  const int n = dxfArcSegmentCount(arc.radius, arc.included);
  // Without an edge function just the points are produced.
  dxfSampleArc(arc.centre, arc.radius, n, {1, 0, 0}, 1.0, float(arc.start), float(arc.end), points, nullptr);
  ASSERT_EQ(points.size(), 36u);
  for (const POINT3D& p : points) EXPECT_LE(p.y, 1e-6f);
  EXPECT_NEAR(points.front().x, 0.0f, 1e-6);
  EXPECT_NEAR(points.back().x, 2.0f, 1e-6);
  // 36 points make 35 steps, so index 18 is slightly past the lowest point, at about 272.6 degrees
  // with y = -0.999; hence the wide tolerance.
  EXPECT_NEAR(points[18].y, -1.0f, 0.01);
}

TEST(DxfArcHelpers, OcsRefusesZeroAndNonFiniteDirections) {
  DxfOcs ocs;
  EXPECT_FALSE(ocs.set({0, 0, 0}));
  EXPECT_FALSE(ocs.set({std::numeric_limits<float>::infinity(), 0, 1}));
  // A refused direction must leave the placement as it was, which is still the identity here.
  const POINT3D w = ocs.toWorld({1, 2, 3});
  EXPECT_EQ(w.x, 1.0f);
  EXPECT_EQ(w.z, 3.0f);
}

}  // namespace
}  // namespace dxfio
