// Copies along paths and over meshes: translation, the progressive scale,
// the first copy staying put, column regrouping, targets of every kind, the
// parallel projection onto a plane and the working-plane turn.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "construct_fixture.h"
#include "geokern/binding.h"
#include "geokern/group.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/repeat.h"
#include "geokern/vecmath.h"
#include "geokern/window.h"

namespace {

using construct::rep;

// Collects the direct children in list order. The argument must be a group, and the pointers still
// belong to it, so they are not valid after the group is freed.
std::vector<GEN3D*> children(GEN3D* group) {
  std::vector<GEN3D*> out;
  for (GEN3D* c = static_cast<GROUP3D*>(group)->child; c; c = c->next) out.push_back(c);
  return out;
}

double width(GEN3D* obj) { return double(obj->box.xmax) - obj->box.xmin; }

class Repeat : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

struct ScaleCase {
  const char* name;
  std::vector<POINT3D> path;
  double scale;
  // One entry for each path point.
  std::vector<double> widths;  // of the copies, the shape's being 2
};

// The factor runs from 1 to the given scale by the share of the path length covered. On the uneven
// path the second point is 3 of 4 along, so its factor is 1 - 0.5 * 0.75 = 0.625 and the width 2
// becomes 1.25.
const ScaleCase kScaleCases[] = {
    {"PureTranslation", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1.0, {2, 2, 2}},
    {"GrowsToTwice", {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, 2.0, {2, 3, 4}},
    {"ShrinksToHalfUnevenly", {{0, 0, 0}, {0, 3, 0}, {0, 4, 0}}, 0.5, {2, 1.25, 1}},
    // A path with no length: every copy keeps its size.
    {"PathWithoutLength", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 2.0, {2, 2, 2}},
    // A copy shrunk to nothing is followed by one the factor cannot grow.
    {"AfterACollapsedCopy", {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}}, 0.0, {2, 0, 0}},
};

class RepeatScale : public ::testing::TestWithParam<ScaleCase> {
 protected:
  testkit::WindowScope window_;
};

// The shape is a ring of radius 1, so the widths in the table are twice the expected factor.
TEST_P(RepeatScale, CopiesGrowWithTheLengthRun) {
  const ScaleCase& c = GetParam();
  GEN3D* shape = construct::ringXY(8, 1, 0);
  GEN3D* path = construct::curve(c.path, true);
  PLACEMENT_REPORT report{};
  GEN3D* copies = Repeat_On_Curve_REP3D(shape, rep(path), &zero3D, c.scale, 0, &report);
  ASSERT_NE(copies, nullptr);
  const std::vector<GEN3D*> list = children(copies);
  ASSERT_EQ(list.size(), c.path.size());
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(width(list[i]), c.widths[i], 1e-5);
    // Without any path length, or after a copy of size zero, a careless ratio would divide by
    // zero. This check catches the infinities and NaNs that would follow.
    for (const POINT3D& p : construct::pointsOf(list[i])) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // Each copy is scaled about its own path point, which stays its centre.
    meshtest::expectPoint(list[i]->centre, c.path[i]);
  }
  // After a collapse to zero the last step scales nothing, so the reported factor is 1 and not 0.
  EXPECT_NEAR(report.lastScale, c.scale == 0.0 ? 1.0 : c.widths.back() / 2, 1e-6);
  // A copy shrunk to a point has no normal to report.
  if (c.widths.back() > 0) {
    // Only the direction of the normal matters here, not its sign.
    EXPECT_NEAR(std::fabs(report.lastNormal.z), 1.0, 1e-6);
  }
  Free_GEN3D(copies);
  Free_GEN3D(path);
  Free_GEN3D(shape);
}

INSTANTIATE_TEST_SUITE_P(Scales, RepeatScale, ::testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Copies move by path point minus reference point. With origin {1, 0, 0} the first moves by 5 - 1
// = 4. With the first copy staying put, the path start is the reference, so the copies move by 0
// and then by 2 along y.
TEST_F(Repeat, ReferencePointIsTheOriginOrThePathStart) {
  GEN3D* shape = construct::ringXY(6, 1, 0);
  GEN3D* path = construct::curve({{5, 0, 0}, {5, 2, 0}}, true);
  const POINT3D origin{1, 0, 0};
  GEN3D* fromOrigin = Repeat_On_Curve_REP3D(shape, rep(path), &origin, 1.0, 0, nullptr);
  GEN3D* staying = Repeat_On_Curve_REP3D(shape, rep(path), &origin, 1.0, kPlaceFirstStays, nullptr);
  meshtest::expectPoint(children(fromOrigin)[0]->centre, POINT3D{4, 0, 0});
  meshtest::expectPoint(children(fromOrigin)[1]->centre, POINT3D{4, 2, 0});
  EXPECT_TRUE(construct::samePoints(children(staying)[0], shape));
  meshtest::expectPoint(children(staying)[1]->centre, POINT3D{0, 2, 0});
  for (GEN3D* o : {fromOrigin, staying, path, shape}) Free_GEN3D(o);
}

// Three path points and a group of two would normally give three pairs. Regrouped, they give two
// groups of three: all copies of the ring, then all copies of the polyline, in path order.
TEST_F(Repeat, GroupCopiesRegroupedByColumns) {
  GEN3D* pair = testkit::groupOf({construct::ringXY(6, 1, 0), testkit::polyline(3)});
  GEN3D* path = construct::curve({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, true);
  GEN3D* columns = Repeat_On_Curve_REP3D(pair, rep(path), &zero3D, 1.0, kPlaceColumns, nullptr);
  ASSERT_NE(columns, nullptr);
  const std::vector<GEN3D*> cols = children(columns);
  ASSERT_EQ(cols.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const std::vector<GEN3D*> column = children(cols[size_t(k)]);
    ASSERT_EQ(column.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rep(column[size_t(i)])->numPts, k == 0 ? 6 : 3);
      EXPECT_NEAR(column[size_t(i)]->box.zmin, i, 1e-6);
    }
  }
  Free_GEN3D(columns);
  Free_GEN3D(path);
  Free_GEN3D(pair);
}

// Over a mesh the factor is the same for every copy instead of growing along the way, so the
// second ring already has width 2 * 0.5 = 1.
TEST_F(Repeat, OverAMeshOneCopyPerFacetCentre) {
  GEN3D* shape = construct::ringXY(6, 1, 0);
  GEN3D* grid = testkit::grid(2, 1);
  GEN3D* copies = Repeat_On_Mesh_REP3D(shape, rep(grid), &zero3D, 0.5, 0);
  ASSERT_NE(copies, nullptr);
  const std::vector<GEN3D*> list = children(copies);
  ASSERT_EQ(list.size(), 2u);
  meshtest::expectPoint(list[0]->centre, POINT3D{0.5f, 0, 0.5f});
  meshtest::expectPoint(list[1]->centre, POINT3D{1.5f, 0, 0.5f});
  EXPECT_NEAR(width(list[1]), 1.0, 1e-5);
  Free_GEN3D(copies);
  // With a point selected, only that point follows the scaling.
  Flag_point_by_index(shape, 0, kTagSelected);
  copies = Repeat_On_Mesh_REP3D(shape, rep(grid), &zero3D, 0.5, 0);
  const GEN3D* first = children(copies)[0];
  // Point 0 is scaled and then moved: 1 * 0.5 + 0.5 = 1. Point 3 is not selected and is only
  // moved: -1 + 0.5 = -0.5.
  meshtest::expectPoint(rep(const_cast<GEN3D*>(first))->points[0], POINT3D{1.0f, 0, 0.5f});
  meshtest::expectPoint(rep(const_cast<GEN3D*>(first))->points[3], POINT3D{-0.5f, 0, 0.5f});
  for (GEN3D* o : {copies, grid, shape}) Free_GEN3D(o);
}

// The two-point curve gives a group of two copies, and the single facet gives one copy that is not
// wrapped in a group. The spot adds nothing to the result, and as a target on its own it gives
// null.
TEST_F(Repeat, TargetsOfEveryKind) {
  GEN3D* shape = construct::ringXY(6, 1, 0);
  GEN3D* target = testkit::groupOf({testkit::polyline(2), testkit::grid(1, 1), Init_GEN3D(kKindSpot, nullptr)});
  GEN3D* result = Repeat_On_GEN3D(shape, target, &zero3D, 1.0, 0);
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(result->status & kKindGroup);
  const std::vector<GEN3D*> parts = children(result);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(GroupSize_GEN3D(parts[0]), 2);
  EXPECT_TRUE(parts[1]->status & kKindCurve);  // one facet: one copy
  GEN3D* light = static_cast<GROUP3D*>(target)->child->next->next;
  EXPECT_EQ(Repeat_On_GEN3D(shape, light, &zero3D, 1.0, 0), nullptr);
  for (GEN3D* o : {result, target, shape}) Free_GEN3D(o);
}

TEST_F(Repeat, ParallelProjectionOntoAPlane) {
  GEN3D* curve = construct::curve({{0, 1, 0}, {1, 2, 0}, {2, 3, 1}}, true);
  const std::vector<POINT3D> before = construct::pointsOf(curve);
  const POINT3D planePoint{0, 0, 0}, normal{0, 1, 0};
  const POINT3D along{1, 0, 0}, down{0, -1, 1};
  // This direction runs parallel to the plane and never meets it, so the points must stay where
  // they are.
  ParallelProjGEN3DOnPlane(curve, &planePoint, &normal, nullptr, &along);
  for (int i = 0; i < 3; ++i) meshtest::expectPoint(rep(curve)->points[i], before[size_t(i)]);
  GEN3D* tree = testkit::groupOf({curve});
  // Going down by one also moves z by one, so a point at height y lands at z + y: {2, 3, 1}
  // becomes {2, 0, 4}. Projecting through the group must also refresh the group's box.
  ParallelProjGEN3DOnPlane(tree, &planePoint, &normal, nullptr, &down);
  for (int i = 0; i < 3; ++i)
    meshtest::expectPoint(rep(curve)->points[i], POINT3D{before[size_t(i)].x, 0, before[size_t(i)].z + before[size_t(i)].y});
  EXPECT_EQ(curve->status & kStatusCtrlPoints, 0u);
  EXPECT_NEAR(tree->box.ymax, 0, 1e-6);
  Free_GEN3D(tree);
}

TEST_F(Repeat, WorkingPlaneTurnAndBack) {
  GEN3D* ring = construct::ringXY(6, 1, 0);
  const std::vector<POINT3D> before = construct::pointsOf(ring);
  Orienter_forme_PlanW(ring);  // a zero frame turns nothing
  for (int i = 0; i < 6; ++i) meshtest::expectPoint(rep(ring)->points[i], before[size_t(i)]);
  window_->workPlaneFirst = POINT3D{0, 0, 1};
  window_->workPlaneSecond = POINT3D{0, 1, 0};
  Orienter_forme_PlanW(ring);
  // The ring's normal, +z, now lies along +y: the ring is flat in y.
  EXPECT_NEAR(ring->box.ymax - ring->box.ymin, 0, 1e-5);
  // A six-point ring of radius 1 is at least 1.73 wide in any direction of its plane, so 1.5 holds
  // however the ring is turned within it.
  EXPECT_GT(ring->box.zmax - ring->box.zmin, 1.5);
  DesOrienter_forme_PlanW(ring);
  for (int i = 0; i < 6; ++i) meshtest::expectPoint(rep(ring)->points[i], before[size_t(i)]);
  WINDOW3D* saved = gWindow;
  // Without a current window the turn must do nothing. The pointer is put back right after the
  // call, before the fixture's own window scope ends.
  gWindow = nullptr;
  Orienter_forme_PlanW(ring);
  gWindow = saved;
  for (int i = 0; i < 6; ++i) meshtest::expectPoint(rep(ring)->points[i], before[size_t(i)]);
  Free_GEN3D(ring);
}

}  // namespace
