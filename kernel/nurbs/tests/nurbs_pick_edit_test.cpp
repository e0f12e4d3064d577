// Knots inserted around picked display points of NURBS objects, one knot
// moved, and control slices added to and removed from a patch.  The shape
// stays (insertion) and the display keeps showing the record.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs.h"
#include "geokern/nurbs_tools.h"
#include "geokern/object.h"
#include "geokern/vecmath.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"
#include "shapes.h"
#include "testkit.h"

namespace pickedit {
namespace {

using nurbstest::expectShowsRecord;
using nurbstest::knotsOf;
using nurbstest::curveOf;
using nurbstest::patchOf;
using nurbstest::repOf;
using testkit::ObjectPtr;
using Knots = std::vector<double>;


// A cubic on the given knots over points along a wave, shown with steps.
GEN3D* cubicOn(const Knots& knots, int steps) {
  // A clamped cubic over n points has n + 3 + 1 knots, so the point count follows from the vector:
  // 8 knots give 4 points, 9 give 5.
  const int n = int(knots.size()) - 4;
  std::vector<POINT3D> pts;
  for (int i = 0; i < n; ++i) pts.push_back(POINT3D{float(i), float(i % 2), float(i * i % 3)});
  NURBS* c = Creer_NURBS(3, pts.data(), n);
  // Creer_NURBS fills in its own knots. They are overwritten before the display is built, so the
  // samples already follow the given vector.
  std::copy(knots.begin(), knots.end(), c->knots);
  return NURBS_2_REP3D(c, steps, nullptr);
}

// The display point sampled at parameter t.
POINT3D pointAt(GEN3D* obj, double t) {
  // The first sample within 1e-5 of t wins. That is wide enough for float rounding and far below
  // the sample spacing of 0.1 or more used here.
  for (int k = 0; k < repOf(obj)->numPts; ++k)
    if (std::fabs(ParamNURBSFromIndex(obj, k) - t) < 1e-5) return repOf(obj)->points[k];
  // ADD_FAILURE does not stop the test, so the caller goes on with a zero point and the test still
  // ends as failed.
  ADD_FAILURE() << "no display point at " << t;
  return {};
}

class PickEdits : public ::testing::Test {
 protected:
  // gtest builds a fresh fixture per test, so the scope opens before the body and closes after the
  // objects made inside it are gone.
  testkit::WindowScope window_;
};

TEST_F(PickEdits, CurvePicksInsertKnotsAroundThemAndKeepTheShape) {
  // The curves stay in the hull of their control points, where no coordinate passes 4, so no
  // display point can match this one.
  const POINT3D stray{40, 40, 40};
  struct Case {
    const char* name;
    Knots knots;
    std::vector<double> picks;  // parameters of display points; -1 a stray pick
    Knots after;
  };
  // Two picks in one span also fill the gap between them evenly: 0.3 and 0.6 bring 0.4 and 0.5.
  // With the knot 1 between picks 0.5 and 1.2, only the midpoint 0.75 joins them. The order of the
  // picks does not matter, and an existing knot is not doubled.
  const Case cases[] = {
      {"OnePick", {0, 0, 0, 0, 1, 1, 1, 1}, {0.5}, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}},
      {"TwoPicksInOneSpan", {0, 0, 0, 0, 1, 1, 1, 1}, {0.6, 0.3}, {0, 0, 0, 0, 0.3, 0.4, 0.5, 0.6, 1, 1, 1, 1}},
      {"NeighbouringSpans", {0, 0, 0, 0, 1, 2, 2, 2, 2}, {0.5, 1.2}, {0, 0, 0, 0, 0.5, 0.75, 1, 1.2, 2, 2, 2, 2}},
      {"StrayPickTakesNoPart", {0, 0, 0, 0, 1, 1, 1, 1}, {-1, 0.3}, {0, 0, 0, 0, 0.3, 1, 1, 1, 1}},
      {"OnlyStrayPicks", {0, 0, 0, 0, 1, 1, 1, 1}, {-1, -1}, {0, 0, 0, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    ObjectPtr obj(cubicOn(c.knots, 10));
    ASSERT_TRUE(obj) << c.name;
    // The edit changes the object's own curve, so the shape needs a copy taken beforehand as its
    // reference.
    nurbsref::CurvePtr before(Copy_NURBS(curveOf(obj.get())));
    std::vector<POINT3D> picks;
    for (double t : c.picks) picks.push_back(t < 0 ? stray : pointAt(obj.get(), t));
    Raffiner_Local_NURBS(obj.get(), picks.data(), int(picks.size()));
    // Read again after the edit, so that the checks see the record the object holds now.
    const NURBS* rec = curveOf(obj.get());
    // The loop below indexes rec->knots by the expected size, so a shorter vector has to stop the
    // test here.
    ASSERT_EQ(knotsOf(rec).size(), c.after.size()) << c.name;
    // Picked parameters come from the display samples, which keep them as floats.
    for (size_t k = 0; k < c.after.size(); ++k) EXPECT_NEAR(rec->knots[k], c.after[k], 1e-6) << c.name << " " << k;
    // These parameters lie inside the range of each case, as the shortest range is 0 to 1.
    for (double t : {0.1, 0.45, 0.9}) {
      const auto a = nurbsref::curvePoint(rec, t), b = nurbsref::curvePoint(before.get(), t);
      EXPECT_NEAR(a[0], b[0], 1e-4) << c.name;
      EXPECT_NEAR(a[1], b[1], 1e-4) << c.name;
      EXPECT_NEAR(a[2], b[2], 1e-4) << c.name;
    }
    expectShowsRecord(obj.get());
  }
}

TEST_F(PickEdits, OnePickOnAOneSpanCubicDoublesItsPolyline) {
  ObjectPtr obj(cubicOn({0, 0, 0, 0, 1, 1, 1, 1}, 10));
  // One span of 10 steps shows 10 + 1 points, both ends included.
  ASSERT_EQ(repOf(obj.get())->numPts, 11);
  const POINT3D pick = pointAt(obj.get(), 0.5);
  Raffiner_Local_NURBS(obj.get(), &pick, 1);
  EXPECT_EQ(curveOf(obj.get())->numPts, 5);
  // The steps count per span: the knot at 0.5 makes two spans, so 2 * 10 + 1 = 21 points.
  EXPECT_EQ(repOf(obj.get())->numPts, 21);
}

TEST_F(PickEdits, PicksAlongAWholeIsoLineInsertOneLineOfKnots) {
  ObjectPtr source(testkit::bicubicPatch(4));
  // Built on a copy, so the source keeps its knots for the second half of the test.
  ObjectPtr obj(PATCH_NURBS_2_REP3D(Affecter_Patch_NURBS(patchOf(source.get())), 4, 4));
  // Display point (column c, row k) sits at u = c / 4, v = k / 4.
  std::vector<POINT3D> picks;
  // Rows hold 5 points, so k * 5 + 1 is column 1, u = 0.25, with v running from 0 to 1.
  for (int k = 0; k <= 4; ++k) picks.push_back(repOf(obj.get())->points[k * 5 + 1]);
  Raffiner_Patch_REP3D(obj.get(), picks.data(), int(picks.size()));
  const PATCH_NURBS* s = patchOf(obj.get());
  // The picks share u = 0.25 while their v range ends on the clamped end knots, so only U gains a
  // value.
  EXPECT_EQ(std::vector<double>(s->knotsU, s->knotsU + s->numKnotsU), (Knots{0, 0, 0, 0, 0.25, 1, 1, 1, 1}));
  EXPECT_EQ(std::vector<double>(s->knotsV, s->knotsV + s->numKnotsV), (Knots{0, 0, 0, 0, 1, 1, 1, 1}));
  expectShowsRecord(obj.get());

  // Two picks inside the patch insert both corners of their box.
  ObjectPtr other(PATCH_NURBS_2_REP3D(Affecter_Patch_NURBS(patchOf(source.get())), 4, 4));
  // Index 6 is (u, v) = (0.25, 0.25) and index 17 is (0.5, 0.75). Nothing is filled in between
  // them, unlike two picks in one span of a curve.
  const POINT3D box[2] = {repOf(other.get())->points[1 * 5 + 1], repOf(other.get())->points[3 * 5 + 2]};
  Raffiner_Patch_REP3D(other.get(), box, 2);
  const PATCH_NURBS* t = patchOf(other.get());
  EXPECT_EQ(std::vector<double>(t->knotsU, t->knotsU + t->numKnotsU), (Knots{0, 0, 0, 0, 0.25, 0.5, 1, 1, 1, 1}));
  EXPECT_EQ(std::vector<double>(t->knotsV, t->knotsV + t->numKnotsV), (Knots{0, 0, 0, 0, 0.25, 0.75, 1, 1, 1, 1}));
}

TEST_F(PickEdits, AKnotMovesHalfwayOnlyWhereTheVectorStaysSortedAndClamped) {
  struct Case {
    const char* name;
    Knots knots;
    double t;
    // Counted from the knot that starts the span of t; it names the knot to move towards.
    int offset;
    Knots after;  // empty: refused
  };
  // The knot at the start of t's span moves half the way to its target. For t = 1.5 that is index
  // 4, value 1, and offset 1 targets 2, giving 1.5. Offsets 6 and -5 point at indices 10 and -1,
  // outside the ten knots. In the last row, halfway from 1 to 3 is 2, which would pass the
  // neighbour 1.2.
  const Case cases[] = {
      {"OneTowardsTwo", {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 1.5, 1, {0, 0, 0, 0, 1.5, 2, 3, 3, 3, 3}},
      {"TwoBackTowardsOne", {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 2.5, -1, {0, 0, 0, 0, 1, 1.5, 3, 3, 3, 3}},
      {"PastTheVector", {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 1.5, 6, {}},
      {"BeforeTheVector", {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 1.5, -5, {}},
      {"ClampedStart", {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 0.5, 1, {}},
      {"PastItsNeighbour", {0, 0, 0, 0, 1, 1.2, 3, 3, 3, 3}, 1.1, 2, {}},
  };
  for (const Case& c : cases) {
    ObjectPtr obj(cubicOn(c.knots, 5));
    ASSERT_TRUE(obj) << c.name;
    const int points = repOf(obj.get())->numPts;
    EXPECT_EQ(ChangeKnot_REP3D(obj.get(), c.t, c.offset), c.after.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(knotsOf(curveOf(obj.get())), c.after.empty() ? c.knots : c.after) << c.name;
    // Moving a knot between its neighbours leaves the number of spans alone, and so the number of
    // display points.
    EXPECT_EQ(repOf(obj.get())->numPts, points) << c.name;
    expectShowsRecord(obj.get());
  }
}

TEST_F(PickEdits, ControlSlicesComeAndGoWithThePointTags) {
  PATCH_NURBS* s = Creer_Patch_NURBS(2, 2, nullptr, 4, 3);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      s->ctrlPts[i][j] = POINT3D{float(i), float(j), float(i * j % 2)};
      s->weights[i][j] = 1;
    }
  ObjectPtr obj(PATCH_NURBS_2_REP3D(s, 3, 3));
  ASSERT_TRUE(obj);
  // One point per v index, so the slice length must equal numPtsV. It becomes the new last row, u
  // index 4.
  const POINT3D slice[3] = {{4, 0, 0}, {4, 1, 1}, {4, 2, 0}};
  // The middle weight differs from 1 so that a weight filled in by default would be noticed.
  const double weights[3] = {1, 0.5, 1};
  AddCtrlSliceREP3D(obj.get(), slice, weights);
  s = patchOf(obj.get());
  EXPECT_EQ(s->numPtsU, 5);
  EXPECT_EQ(s->numPtsV, 3);
  EXPECT_TRUE(Egal_POINT3D(&s->ctrlPts[4][1], &slice[1]));
  EXPECT_EQ(s->weights[4][1], 0.5);
  // The tags follow the net: 5 * 3 = 15 here, then 4 * 3 = 12 and 3 * 3 = 9 as slices go.
  EXPECT_EQ(repOf(obj.get())->ptOccur.count, 15);
  SubCtrlSliceREP3D(obj.get());
  EXPECT_EQ(patchOf(obj.get())->numPtsU, 4);
  EXPECT_EQ(repOf(obj.get())->ptOccur.count, 12);
  SubCtrlSliceREP3D(obj.get());
  SubCtrlSliceREP3D(obj.get());  // a degree-2 direction keeps 3
  EXPECT_EQ(patchOf(obj.get())->numPtsU, 3);
  EXPECT_EQ(repOf(obj.get())->ptOccur.count, 9);
}

}  // namespace
}  // namespace pickedit
