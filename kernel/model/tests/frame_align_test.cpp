// Frame alignment and the horizontal segment crossing test.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/frame_align.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;

double distance(const POINT3D& a, const POINT3D& b) {
  return std::sqrt(std::pow(double(a.x) - b.x, 2) + std::pow(double(a.y) - b.y, 2) + std::pow(double(a.z) - b.z, 2));
}

void expectNear(const POINT3D& a, const POINT3D& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

// The image of one point under the current alignment.
POINT3D image(const POINT3D& p) {
  GEN3D* shape = testkit::makeShape({p, {0, 0, 0}, {0, 0, 0}}, {3, 0, 1, 2});
  Transforme(rep(shape));
  const POINT3D q = rep(shape)->points[0];
  Free_GEN3D(shape);
  return q;
}

TEST(FrameAlign, SameFramesGiveTheIdentity) {
  const POINT3D o{2, 1, -3}, towards{5, 1, -3}, up{0, 1, 0};
  Prepare_trans(&o, &towards, &o, &towards, &up);
  for (const POINT3D& p : {POINT3D{0, 0, 0}, POINT3D{1, 2, 3}, POINT3D{-4, 0.5f, 7}}) expectNear(image(p), p, "identity");
}

TEST(FrameAlign, CarriesTheSourceFrameOntoTheTarget) {
  // Source: origin p2, first axis up and sideways, roll by p4.  Target:
  // origin p0, first axis the horizontal direction to p1 (its rise unused).
  const POINT3D p0{5, 1, 0}, p1{5, 4, -3}, p2{1, 2, 3}, p3{2, 4, 5}, p4{0, 1, 1};
  Prepare_trans(&p0, &p1, &p2, &p3, &p4);
  expectNear(image(p2), p0, "origin");
  const double length = distance(p2, p3);
  expectNear(image(p3), {p0.x, p0.y, float(p0.z - length)}, "first axis");
  // Rigid: distances kept.
  const POINT3D a{0, 0, 0}, b{3, -1, 2};
  EXPECT_NEAR(distance(image(a), image(b)), distance(a, b), 1e-4);
}

// Each point moves once, whatever the facet list holds: here the first facet
// lists only three of the six points and a later facet repeats one.
TEST(FrameAlign, TransformeMovesEveryPointOnce) {
  GEN3D* shape = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {3, 0, 3}, {4, 0, 3}, {3, 0, 4}},
                                    {3, 0, 1, 2, 4, 3, 4, 5, 0});
  const POINT3D from{0, 0, 0}, to{10, 0, 0}, from2{1, 0, 0}, to2{11, 0, 0}, up{0, 1, 0};
  Prepare_trans(&to, &to2, &from, &from2, &up);
  const std::vector<POINT3D> before(rep(shape)->points, rep(shape)->points + 6);
  Transforme(rep(shape));
  for (int i = 0; i < 6; ++i)
    expectNear(rep(shape)->points[i], {before[i].x + 10, before[i].y, before[i].z}, "moved by the translation once");
  Free_GEN3D(shape);
}

struct CrossCase {
  const char* name;
  POINT3D a, b, c, d, e, f;
  uint8_t expected;  // 0 cross, 1 apart or touching
};

class SegmentsCrossing : public ::testing::TestWithParam<CrossCase> {};

TEST_P(SegmentsCrossing, Answer) {
  const CrossCase& k = GetParam();
  EXPECT_EQ(CheckSegmentsCrossing(&k.a, &k.b, &k.c, &k.d, &k.e, &k.f), k.expected);
}

// y is ignored throughout: the cases give it values that would change the
// answers if it were read.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentsCrossing,
    ::testing::Values(
        CrossCase{"InteriorX", {-2, 0, 0}, {-1, 0, 0}, {1, 5, 0}, {0, 0, -2}, {0, 0, -1}, {0, 9, 1}, 0},
        CrossCase{"InteriorXReversedSecond", {-2, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 2}, {0, 0, 1}, {0, 0, -1}, 0},
        CrossCase{"ApartInX", {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1.02f, 0, 0}, {2, 0, 0}, 1},
        CrossCase{"ApartInZ", {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 0, 0.02f}, {0, 0, 0.02f}, {1, 0, 0.02f}, 1},
        CrossCase{"SameSegmentWithinTolerance", {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 0.005f},
                  {1, 0, 0.005f}, 0},
        CrossCase{"SameSegmentSameWay", {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 0, 1}, {0, 0, 0}, {1, 0, 0}, 0},
        CrossCase{"SameSegmentReversed", {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}, 1},
        CrossCase{"SharedStartOtherEndsOnOneSide", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 1}, 1},
        CrossCase{"MeetOnlyAtTheirEnds", {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {1, 0, 1}, {1, 0, 0}, 1},
        CrossCase{"VertexOnInteriorLeavingSameSide", {-2, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {-1, 0, 1}, {0, 0, 0},
                  {1, 0, 1}, 1},
        CrossCase{"VertexOnInteriorGoingThrough", {-2, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {-1, 0, 1}, {0, 0, 0},
                  {1, 0, -1}, 0},
        CrossCase{"LinesMeetBeyondTheSegments", {-1, 0, -1}, {0, 0, 0}, {1, 0, 1}, {0.8f, 0, -0.05f},
                  {0.9f, 0, 0}, {1, 0, 0.05f}, 1},
        CrossCase{"ParallelApart", {-1, 0, -1}, {0, 0, 0}, {1, 0, 1}, {-1, 0, -0.5f}, {0, 0, 0.5f}, {1, 0, 1.5f},
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
