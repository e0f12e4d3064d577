// Sweep along a path: tubes and capped tubes, where the path starts, slice
// scaling, group paths, closed paths and the closing band, the straight
// sweep along each axis, and derived sweeps with their regeneration.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/construct_fixture.h"
#include "../sweep_internal.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/objnormals.h"
#include "geokern/skin.h"
#include "geokern/stamps.h"
#include "geokern/sweep.h"
#include "geokern/vecmath.h"
#include "kyrelhost/host.h"

namespace {

using construct::curve;
using construct::rep;
using testkit::expectClosedSolid;
using testkit::ObjectPtr;

using construct::kRing;
using construct::kOctagonArea;
using construct::kCapBoth;

// Point i of ring j of an open-across skin of kRing-point sections.
const POINT3D& ringPoint(GEN3D* skin, int j, int i) { return rep(skin)->points[j * kRing + i]; }

// Base of the parameterized suites below as well as of the plain tests, so each of them runs with
// its own window scope.
class Sweep : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

TEST_F(Sweep, TranslatedCircleAlongAStraightPathIsATube) {
  ObjectPtr profile{construct::ringXY(kRing, 1, 0)};
  ObjectPtr path{curve({{1, 0, 0}, {1, 0, 4}}, true)};
  for (int capMode : {0, kCapBoth}) {
    SCOPED_TRACE(capMode);
    ObjectPtr tube{Sweep_GEN3D(profile.get(), path.get(), kSweepTranslate, 1.0, capMode, 0)};
    ASSERT_NE(tube, nullptr);
    EXPECT_EQ(rep(tube.get())->numPts, 2 * kRing);
    // The sides give one quad per profile edge and each cap adds one facet. The point count above
    // is the same in both modes, because the caps reuse the end rings.
    EXPECT_EQ(rep(tube.get())->numFacets, kRing + (capMode ? 2 : 0));
    EXPECT_TRUE(testkit::isValidMesh(tube.get()));
    EXPECT_TRUE(testkit::isConsistentlyOriented(tube.get()));
    for (int i = 0; i < kRing; ++i) {
      // A translated section keeps its x and y, so point i of the far ring is profile point i
      // moved to z = 4. This also fixes the point order within a ring.
      const POINT3D& p = rep(profile.get())->points[i];
      meshtest::expectPoint(ringPoint(tube.get(), 1, i), POINT3D{p.x, p.y, 4});
    }
    if (capMode) {
      expectClosedSolid(tube.get());
      EXPECT_NEAR(VolumeForme(tube.get()), kOctagonArea * 4, 1e-5 * kOctagonArea * 4);
    }
  }
  // The caller's path must come through both sweeps unchanged.
  EXPECT_EQ(rep(path.get())->points[1].z, 4.0f);
}

struct StartCase {
  const char* name;
  std::vector<POINT3D> path;
  int flags;
  std::vector<float> ringZ;  // z of the rings in skin order
  bool touches = true;       // the profile's own ring is one of them
};

class PathStart : public Sweep, public ::testing::WithParamInterface<StartCase> {};

// The profile lies in z = 0 and touches the path at (1, 0, 0).
TEST_P(PathStart, TheSweepLeavesFromTheProfile) {
  ObjectPtr profile{construct::ringXY(kRing, 1, 0)};
  ObjectPtr path{curve(GetParam().path, true)};
  ObjectPtr skin{Sweep_GEN3D(profile.get(), path.get(), GetParam().flags, 1.0, 0, 0)};
  ASSERT_NE(skin, nullptr);
  // The ring lookups below index the point array directly, so a wrong count has to end the test
  // here.
  ASSERT_EQ(rep(skin.get())->numPts, kRing * int(GetParam().ringZ.size()));
  EXPECT_TRUE(testkit::isValidMesh(skin.get()));
  for (size_t j = 0; j < GetParam().ringZ.size(); ++j)
    for (int i = 0; i < kRing; ++i) EXPECT_NEAR(ringPoint(skin.get(), int(j), i).z, GetParam().ringZ[j], 1e-5);
  // The profile's own ring is among them, unmoved.
  bool found = !GetParam().touches;
  // Comparing point 0 of each ring with profile point 0 is enough to find the ring that did not
  // move, whatever its place in the skin order.
  for (size_t j = 0; j < GetParam().ringZ.size(); ++j)
    found = found || Distance3D(&ringPoint(skin.get(), int(j), 0), &rep(profile.get())->points[0]) < 1e-5;
  EXPECT_TRUE(found);
}

// A path whose last point touches is walked backwards, so z = 3, 0 gives rings at 0, 3. Contact in
// the middle does not cut the path: it is swept whole, here from its far end at 2 through 0 to -1.
// Without contact the sweep starts from the path end nearer the profile, z = 1 rather than 5, and
// no ring stays at z = 0, hence the false in that row.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathStart,
    ::testing::Values(StartCase{"LastPointTouchesTranslated", {{1, 0, 3}, {1, 0, 0}}, kSweepTranslate, {0, 3}},
                      StartCase{"LastPointTouchesTurned", {{1, 0, 3}, {1, 0, 0}}, 0, {0, 3}},
                      StartCase{"MiddleTouchesTranslated", {{1, 0, -1}, {1, 0, 0}, {1, 0, 2}}, kSweepTranslate,
                                {2, 0, -1}},
                      StartCase{"FirstPointTouches", {{1, 0, 0}, {1, 0, 2}}, kSweepTranslate, {0, 2}},
                      StartCase{"NoContactFarEndReversed", {{0, 0, 5}, {0, 0, 1}}, kSweepTranslate, {1, 5}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sweep, SliceFactorsScaleEachSectionAboutItsPathPoint) {
  ObjectPtr profile{construct::ringXY(kRing, 1, 0)};
  ObjectPtr path{curve({{1, 0, 0}, {1, 0, 1}, {1, 0, 2}}, true)};
  // One factor for each path point, in path order. The middle section is doubled and the end
  // sections keep their size.
  const double factors[3] = {1, 2, 1};
  SetSlicesScaling(path.get(), factors);
  // Must stop the test on null, since the next line indexes the result.
  ASSERT_NE(GetSlicesScaling(path.get()), nullptr);
  EXPECT_EQ(GetSlicesScaling(path.get())[1], 2.0);
  ObjectPtr skin{Sweep_GEN3D(profile.get(), path.get(), kSweepTranslate, 1.0, 0, 0)};
  ASSERT_NE(skin, nullptr);
  for (int i = 0; i < kRing; ++i) {
    const POINT3D& p = rep(profile.get())->points[i];
    // Ring 1 doubled about (1, 0, 1); rings 0 and 2 as laid.
    meshtest::expectPoint(ringPoint(skin.get(), 1, i), POINT3D{2 * p.x - 1, 2 * p.y, 1});
    // The factor of one section must not carry over into the next.
    meshtest::expectPoint(ringPoint(skin.get(), 2, i), POINT3D{p.x, p.y, 2});
  }

  // A stamp left from a shorter path scales only the points it covers.
  const double two[2] = {1, 3};
  ObjectPtr shorter{curve({{1, 0, 0}, {1, 0, 1}}, true)};
  SetSlicesScaling(shorter.get(), two);
  STAMP* stale = stampFind(shorter.get(), kSlicesScalingClass, kSlicesScalingName);
  // Puts a stamp of two factors on a path of three points, a state that SetSlicesScaling does not
  // produce, as it takes its count from the path it is given.
  stampInsert(path.get(), kSlicesScalingClass, kSlicesScalingName, stale->data, stale->size);
  ObjectPtr partly{Sweep_GEN3D(profile.get(), path.get(), kSweepTranslate, 1.0, 0, 0)};
  ASSERT_NE(partly, nullptr);
  // Ring point 2 is (0, 1). Scaled by 3 about the path point (1, 0), it goes to x = 1 + 3 x (0 -
  // 1) = -2 and y = 3.
  meshtest::expectPoint(ringPoint(partly.get(), 1, 2), POINT3D{-2, 3, 1});
  // The stamp has no third factor, so this section is laid at its own size.
  meshtest::expectPoint(ringPoint(partly.get(), 2, 2), POINT3D{0, 1, 2});

  // No points: no stamp.
  GEN3D* empty = Init_GEN3D(kKindCurve, nullptr);
  // The stamp is inserted directly first, so the null result below shows that SetSlicesScaling
  // also removes an old stamp when the curve has no points.
  stampInsert(empty, kSlicesScalingClass, kSlicesScalingName, factors, sizeof factors);
  SetSlicesScaling(empty, factors);
  EXPECT_EQ(GetSlicesScaling(empty), nullptr);
  Free_GEN3D(empty);
  FreeSlicesScaling(path.get());
  EXPECT_EQ(GetSlicesScaling(path.get()), nullptr);
}

// Of the three children, the two curves each give a sweep and the spot gives none, so the result
// has two. The request for a derived object is dropped: neither the group nor its children carry
// the sweep flag or a control object.
TEST_F(Sweep, AGroupPathGivesAPlainGroupEvenWhenDerivedIsAsked) {
  ObjectPtr profile{construct::ringXY(kRing, 1, 0)};
  ObjectPtr paths{testkit::groupOf({curve({{1, 0, 0}, {1, 0, 2}}, true), curve({{1, 0, 0}, {1, 0, -3}}, true),
                                    Init_GEN3D(kKindSpot, nullptr)})};
  ObjectPtr result{Sweep_GEN3D(profile.get(), paths.get(), kSweepTranslate, 1.0, 0, kSweepDerived)};
  ASSERT_NE(result, nullptr);
  // Checked before the cast to GROUP3D below, which is valid for a group alone.
  ASSERT_TRUE(result->status & kKindGroup);
  EXPECT_EQ(GroupSize_GEN3D(result.get()), 2);
  EXPECT_FALSE(result->status & kCtrlSweep);
  for (GEN3D* c = static_cast<GROUP3D*>(result.get())->child; c; c = c->next) {
    EXPECT_FALSE(c->status & kCtrlSweep);
    EXPECT_EQ(rep(c)->ctrl, nullptr);
  }
}

// A square tube laid by hand round a loop of four sections whose last
// section comes back turned by one point.
GEN3D* turnedSquareSkin(int turn, GEN3D** profileOut) {
  // The caller receives two objects to free: the returned skin and the copy of the first section
  // written to profileOut. That copy is made before the group and its sections are freed.
  std::vector<GEN3D*> sections;
  const float z[4] = {0, 1, 2, 3};
  for (int s = 0; s < 4; ++s) {
    std::vector<POINT3D> p = {{1, 1, z[s]}, {-1, 1, z[s]}, {-1, -1, z[s]}, {1, -1, z[s]}};
    // With a turn of 1 the last section starts at (-1, 1) instead of (1, 1), so its point i no
    // longer stands over point i of the first section. A turn of 0 leaves it aligned.
    if (s == 3) std::rotate(p.begin(), p.begin() + turn, p.end());
    sections.push_back(curve(p, false));
  }
  *profileOut = Copy_GEN3D(sections[0]);
  GEN3D* group = testkit::groupOf({sections[0], sections[1], sections[2], sections[3]});
  GEN3D* skin = Geode_GEN3D(group, 0, nullptr);
  Free_GEN3D(group);
  return skin;
}

// The longest closing edge of a skin of n-point sections closed across
// count sections.
double longestClosingEdge(GEN3D* skin, int n, int count) {
  double longest = 0;
  for (int j = 0; j < n; ++j) {
    // Each profile point has a block of 2 x count edges, and the edge at place count - 1 in the
    // block joins the last section back to the first. With four sections of four points these are
    // edges 3, 11, 19 and 27.
    const EDGE& e = rep(skin)->edges[(count - 1) + 2 * count * j];
    longest = std::max(longest, Distance3D(&rep(skin)->points[e.first], &rep(skin)->points[e.second]));
  }
  return longest;
}

TEST_F(Sweep, ATurnedClosingBandIsRelinkedSoNoQuadCrossesTheTube) {
  GEN3D* profile = nullptr;
  ObjectPtr skin{turnedSquareSkin(1, &profile)};
  ObjectPtr owner{profile};
  ASSERT_NE(skin, nullptr);
  // The last section is 3 above the first and one corner of side 2 round, so a closing edge
  // measures the square root of 9 + 4, about 3.61. Once aligned it measures 3, and 3.1 lies
  // between the two.
  EXPECT_GT(longestClosingEdge(skin.get(), 4, 4), 3.1);  // corners joined to their neighbours
  // The skin is changed in place. The return value tells whether the band was relinked, so the
  // aligned skin below has to give false.
  EXPECT_TRUE(geokern::RelinkClosingBand(rep(skin.get()), rep(profile), 4));
  EXPECT_NEAR(longestClosingEdge(skin.get(), 4, 4), 3.0, 1e-5);  // straight back down the tube
  EXPECT_TRUE(testkit::isValidMesh(skin.get()));
  EXPECT_TRUE(testkit::isClosedMesh(skin.get()));
  EXPECT_TRUE(testkit::isConsistentlyOriented(skin.get()));

  // Aligned already: nothing moves.
  GEN3D* profile2 = nullptr;
  ObjectPtr aligned{turnedSquareSkin(0, &profile2)};
  ObjectPtr owner2{profile2};
  EXPECT_FALSE(geokern::RelinkClosingBand(rep(aligned.get()), rep(profile2), 4));
}

// The skin is the same turned one that the test above relinks. The profile's edges alone differ,
// so they must be the reason the band is left as it is.
TEST_F(Sweep, AProfileOfTwoLoopsKeepsItsBandAsSkinned) {
  GEN3D* profile = nullptr;
  ObjectPtr skin{turnedSquareSkin(1, &profile)};
  ObjectPtr owner{profile};
  // The same four points read as two loops of two edges each.
  rep(profile)->edges[1] = EDGE{1, 0};
  // The edges now run 0-1-0 and 2-3-2. With two separate loops, one turn of the point order cannot
  // describe how the sections line up.
  rep(profile)->edges[3] = EDGE{3, 2};
  // Copied out first because relinking works on the skin's own facet array.
  std::vector<int> before(rep(skin.get())->facets, rep(skin.get())->facets + rep(skin.get())->facetLen);
  EXPECT_FALSE(geokern::RelinkClosingBand(rep(skin.get()), rep(profile), 4));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), rep(skin.get())->facets));
}

// The relink flag must make no visible difference to the checks, so each path type is swept with
// and without it under the same expectations.
struct LoopCase {
  const char* name;
  bool nurbsPath;
  int flags;
};

class ClosedPath : public Sweep, public ::testing::WithParamInterface<LoopCase> {};

// A small ring standing on a closed path, touching it at a path point that
// is not its first: a closed torus.
TEST_P(ClosedPath, AClosedProfileRoundAClosedPathIsATorus) {
  constexpr int kPathPoints = 12;
  GEN3D* path = construct::ringXZ(kPathPoints, 3, 0);
  // The pointer is replaced before an owner takes it, so pathOwner holds the final object. Later
  // checks read the path's point count from the object rather than use kPathPoints.
  if (GetParam().nurbsPath) path = construct::nurbsBacked(path);
  ObjectPtr pathOwner{path};
  // Path point 3 lies at (0, 0, 3); the profile stands across the path there.
  ObjectPtr profile{construct::ring(kRing, 0.5, {0, 0, 2.5f}, {0, 0, 1}, {0, 1, 0})};
  ObjectPtr torus{Sweep_GEN3D(profile.get(), path, GetParam().flags, 1.0, 0, 0)};
  ASSERT_NE(torus, nullptr);
  ASSERT_TRUE(torus->status & kKindShape);
  // One ring for each path point: the path closes by edges and facets, not by a repeated ring at
  // the end.
  EXPECT_EQ(rep(torus.get())->numPts, kRing * rep(path)->numPts);
  expectClosedSolid(torus.get());
  EXPECT_GT(VolumeForme(torus.get()), 0.0f);
  // No closing edge crosses the tube: each is no longer than a path step
  // plus the ring's diameter.
  EXPECT_LT(longestClosingEdge(torus.get(), kRing, rep(path)->numPts), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedPath,
                         ::testing::Values(LoopCase{"Polyline", false, 0},
                                           LoopCase{"PolylineRelinked", false, kSweepRelinkBand},
                                           LoopCase{"NurbsPath", true, 0},
                                           LoopCase{"NurbsPathRelinked", true, kSweepRelinkBand}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sweep, ANurbsProfileOnANurbsPathIsThePatchOverTheSweptControlPolygon) {
  ObjectPtr profile{construct::nurbsBacked(construct::ringXY(kRing, 1, 0))};
  ObjectPtr path{construct::nurbsBacked(curve({{1, 0, 0}, {1, 0, 2}}, true))};
  // A derived sweep is asked for, yet with NURBS data on both curves the result must be a NURBS
  // patch.
  ObjectPtr patch{Sweep_GEN3D(profile.get(), path.get(), 0, 1.0, 0, kSweepDerived)};
  ASSERT_TRUE(patch);
  // Both flags have to be confirmed before the cast below, which reads the nurbs pointer as a
  // patch and not as a curve.
  ASSERT_TRUE((patch->status & kStatusNurbs) && (patch->status & kKindShape));
  const auto* net = static_cast<const PATCH_NURBS*>(rep(patch.get())->nurbs);
  // The U direction of the net follows the profile's control points and the V direction follows
  // the path's, which are 2 here.
  EXPECT_EQ(net->numPtsU, static_cast<const NURBS*>(rep(profile.get())->nurbs)->numPts);
  EXPECT_EQ(net->numPtsV, 2);
  // The ring carried from z = 0 to z = 2.
  for (int i = 0; i < net->numPtsU; ++i) {
    // The first index runs round the profile and the second along the path, so [i][0] is the start
    // ring and [i][1] the end ring.
    EXPECT_NEAR(net->ctrlPts[i][0].z, 0, 1e-5);
    EXPECT_NEAR(net->ctrlPts[i][1].z, 2, 1e-5);
  }
}

TEST_F(Sweep, StraightSweepOfAClosedCurveAlongEachAxisIsAPrism) {
  struct Axis {
    int code;
    POINT3D u, v;  // the curve's plane, across the axis
  };
  // For each code, u x v points along the positive axis: y x z = x, z x x = y and x x y = z. The
  // curve therefore turns the same way about its axis in all three cases, and one volume check
  // fits them.
  const Axis axes[] = {{1, {0, 1, 0}, {0, 0, 1}}, {2, {0, 0, 1}, {1, 0, 0}}, {3, {1, 0, 0}, {0, 1, 0}}};
  for (const Axis& a : axes) {
    SCOPED_TRACE(a.code);
    ObjectPtr shape{construct::ring(kRing, 1, {2, 3, 4}, a.u, a.v)};
    // The last argument closes the ends. With 1 the prism is a solid whose volume can be measured;
    // with 0, below, just the side walls remain, one facet per profile edge.
    ObjectPtr prism{AutoSweep_GEN3D(shape.get(), 2.5, a.code, 1)};
    ASSERT_NE(prism, nullptr);
    expectClosedSolid(prism.get());
    EXPECT_NEAR(VolumeForme(prism.get()), kOctagonArea * 2.5, 1e-5 * kOctagonArea * 2.5);
    ObjectPtr open{AutoSweep_GEN3D(shape.get(), 2.5, a.code, 0)};
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(rep(open.get())->numFacets, kRing);
  }
}

// A derived sweep along a three-point path whose middle point is then
// moved: what regeneration gives against a fresh sweep of the edited path.
struct RegenCase {
  const char* name;
  int flags;
  int capMode;
};

class Derived : public Sweep, public ::testing::WithParamInterface<RegenCase> {};

TEST_P(Derived, RegeneratesToAFreshSweepOfTheEditedPath) {
  ObjectPtr profile{construct::ringXY(kRing, 1, 0)};
  ObjectPtr path{curve({{1, 0, 0}, {1, 0, 1}, {1, 0, 2}}, true)};
  ObjectPtr obj{Sweep_GEN3D(profile.get(), path.get(), GetParam().flags, 1.0, GetParam().capMode, kSweepDerived)};
  ASSERT_NE(obj, nullptr);
  ASSERT_TRUE(obj->status & kCtrlSweep);
  // The sweep's parameters are stored beside the control group, so regeneration can repeat the
  // call from these two alone.
  const auto* info = static_cast<const SWEEP_INFO*>(rep(obj.get())->ctrlInfo);
  EXPECT_EQ(info->flags, GetParam().flags);
  // Zero marks a sweep along a single path; double-profile sweeps store a value above it.
  EXPECT_EQ(info->doubleProfile, 0);
  EXPECT_EQ(info->capMode, GetParam().capMode);
  GEN3D* ctrl = rep(obj.get())->ctrl;
  ASSERT_EQ(GroupSize_GEN3D(ctrl), 2);
  // The control group holds the profile first and the path second.
  GEN3D* ctrlPath = static_cast<GROUP3D*>(ctrl)->child->next;
  EXPECT_TRUE(ctrlPath->status & kStatusVisible);
  // Regeneration reads the control path and the fresh sweep reads the caller's path, so the same
  // point is moved in both. Moving the middle point to x = 1.5 bends a path that was straight,
  // which makes the turned case differ from the translated ones.
  rep(ctrlPath)->points[1] = POINT3D{1.5f, 0, 1};
  rep(path.get())->points[1] = POINT3D{1.5f, 0, 1};
  // The flag must be in the result. Without this check a skipped update would show up merely as a
  // mismatch of points further down.
  EXPECT_NE(UpdateGEN3DByCtrl(obj.get(), 0) & kCtrlRegenerated, 0u);
  ObjectPtr fresh{Sweep_GEN3D(profile.get(), path.get(), GetParam().flags, 1.0, GetParam().capMode, 0)};
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(construct::samePoints(obj.get(), fresh.get()));
  // The capped case must still be closed after the update, so the caps have to be rebuilt on the
  // moved rings.
  if (GetParam().capMode) expectClosedSolid(obj.get());
}

INSTANTIATE_TEST_SUITE_P(Cases, Derived,
                         ::testing::Values(RegenCase{"Translated", kSweepTranslate, 0},
                                           RegenCase{"TranslatedCapped", kSweepTranslate, kCapBoth},
                                           RegenCase{"Turned", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sweep, MadeInOneToolRegeneratesInAnotherAndCopiesFreeCleanly) {
  const int tool = kyrelhost::registerTool("sweep", "", nullptr);
  // Declared outside the two tool runs, because the object made in the first is edited in the
  // second and freed after both.
  GEN3D* obj = nullptr;
  ASSERT_EQ(kyrelhost::runTool(tool, [&] {
              GEN3D* profile = construct::ringXY(kRing, 1, 0);
              GEN3D* path = curve({{1, 0, 0}, {1, 0, 3}}, true);
              obj = Sweep_GEN3D(profile, path, kSweepTranslate, 1.0, kCapBoth, kSweepDerived);
              // The inputs are freed inside the run that made them. The later update can work
              // because the derived object has its own copies in its control group.
              Free_GEN3D(profile);
              Free_GEN3D(path);
            }),
            kyrelhost::ToolOutcome::Completed);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(kyrelhost::runTool(tool, [&] {
              GEN3D* ctrlPath = static_cast<GROUP3D*>(rep(obj)->ctrl)->child->next;
              // Moves the end of the control path from z = 3 to z = 6, in a separate run from the
              // one that made the sweep.
              rep(ctrlPath)->points[1].z = 6;
              EXPECT_NE(UpdateGEN3DByCtrl(obj, 0) & kCtrlRegenerated, 0u);
            }),
            kyrelhost::ToolOutcome::Completed);
  // The caps add no points, so the last point belongs to the far ring and shows the new end of the
  // path.
  EXPECT_NEAR(rep(obj)->points[rep(obj)->numPts - 1].z, 6.0, 1e-5);
  expectClosedSolid(obj);
  testkit::LeakGuard guard;
  GEN3D* copy = Copy_GEN3D(obj);
  // The copy needs its own sweep data. If both objects shared one block, freeing the copy would
  // leave obj with a dangling pointer.
  EXPECT_NE(rep(copy)->ctrlInfo, rep(obj)->ctrlInfo);
  Free_GEN3D(copy);
  EXPECT_EQ(guard.leaked(), 0);
  // No ObjectPtr holds this object, so it is released by hand, after the guard's count has been
  // checked.
  Free_GEN3D(obj);
}

}  // namespace
