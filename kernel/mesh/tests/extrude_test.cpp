// Extrusion along a path: placement of the path (common point, anchor,
// foot on an edge line), the scaling of the sections by their distance from
// the profile's axis, caps, groups of paths, the refused cases, the straight
// extrusion and the controlled extrusion with its regeneration.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "construct_fixture.h"
#include "geokern/control.h"
#include "geokern/extrude.h"
#include "geokern/group.h"
#include "geokern/messages.h"
#include "geokern/move.h"
#include "geokern/objnormals.h"
#include "geokern/vecmath.h"
#include "geokern/binding.h"
#include "geokern/views.h"
#include "kyrelhost/host.h"

namespace {

using construct::expectSkin;
using construct::rep;

constexpr int kRing = 8;
// Eight triangles of area sin(45°) / 2 give 4 x 0.7071 = 2.8284. The volume checks multiply this
// by the height.
constexpr double kPolygonArea = 2.8284271247461903;  // regular octagon of radius 1: 2 sqrt 2

// A two-point open path parallel to the y axis; a negative height runs downwards.
GEN3D* upPath(POINT3D from, float height) {
  return construct::curve({from, {from.x, from.y + height, from.z}}, true);
}

// The window scope lasts for one test, since a fixture object is made anew for each.
class Extrude : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

TEST_F(Extrude, RingUpAVerticalPathIsATube) {
  GEN3D* profile = construct::ringXZ(kRing, 1, 0);
  // The path starts on point 0 of the ring, so the two share a point and no anchor is needed.
  GEN3D* path = upPath({1, 0, 0}, 5);
  for (int mode : {0, kExtrudeCapped}) {
    SCOPED_TRACE(mode);
    GEN3D* tube = Extrude_GEN3D(profile, path, nullptr, mode, false);
    ASSERT_NE(tube, nullptr);
    // Two sections of 8 points give 16, with point i of section k at k * kRing + i. Caps add two
    // facets but no points, since they reuse the end sections.
    EXPECT_EQ(rep(tube)->numPts, 2 * kRing);
    EXPECT_EQ(rep(tube)->numFacets, kRing + (mode ? 2 : 0));
    expectSkin(tube);
    for (int i = 0; i < kRing; ++i) {
      meshtest::expectPoint(rep(tube)->points[i], rep(profile)->points[i]);
      const POINT3D& p = rep(profile)->points[i];
      meshtest::expectPoint(rep(tube)->points[kRing + i], POINT3D{p.x, p.y + 5, p.z});
    }
    // Only the capped tube encloses a volume: 2.8284 x 5 = 14.142.
    if (mode) {
      EXPECT_TRUE(testkit::isClosedMesh(tube));
      EXPECT_NEAR(VolumeForme(tube), kPolygonArea * 5, 1e-4);
    }
    Free_GEN3D(tube);
  }
  EXPECT_EQ(rep(path)->points[0].x, 1.0f);  // the inputs stay as they were
  Free_GEN3D(profile);
  Free_GEN3D(path);
}

TEST_F(Extrude, APathPointTwiceAsFarFromTheAxisDoublesItsSection) {
  GEN3D* profile = construct::ringXZ(kRing, 1, 0);
  GEN3D* path = construct::curve({{1, 0, 0}, {2, 3, 0}}, true);
  GEN3D* shape = Extrude_GEN3D(profile, path, nullptr, 0, false);
  ASSERT_NE(shape, nullptr);
  const POINT3D axisPoint{0, 3, 0};
  // The path moves from distance 1 to distance 2 from the y axis, so the second section has radius
  // 2 about (0, 3, 0). Its point 0 falls on the path's own end.
  for (int i = 0; i < kRing; ++i) EXPECT_NEAR(Distance3D(&rep(shape)->points[kRing + i], &axisPoint), 2.0, 1e-5);
  meshtest::expectPoint(rep(shape)->points[kRing], POINT3D{2, 3, 0});
  Free_GEN3D(shape);
  Free_GEN3D(profile);
  Free_GEN3D(path);
}

TEST_F(Extrude, AnAnchorOnAPathVertexBringsItOntoTheNearestProfileVertex) {
  GEN3D* profile = construct::ringXZ(kRing, 1, 0);
  GEN3D* away = upPath({5, 0, 0}, 5);
  GEN3D* touching = upPath({1, 0, 0}, 5);
  const POINT3D anchor{5, 0, 0};
  // The profile vertex nearest to the anchor is (1, 0, 0), so the path moves by -4 in x and
  // coincides with the touching one. samePoints compares floats exactly, so the move may leave no
  // rounding behind.
  GEN3D* anchored = Extrude_GEN3D(profile, away, &anchor, 0, false);
  GEN3D* plain = Extrude_GEN3D(profile, touching, nullptr, 0, false);
  ASSERT_NE(anchored, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(construct::samePoints(anchored, plain));
  for (GEN3D* o : {anchored, plain, profile, away, touching}) Free_GEN3D(o);
}

TEST_F(Extrude, AnAnchorOffThePathCarriesThePathToIt) {
  GEN3D* profile = construct::ringXZ(kRing, 1, 0);
  GEN3D* away = upPath({5, 2, 0}, 5);
  // Point 2 of the ring stands a quarter turn round, at about (0, 0, 1), while the path starts at
  // y = 2 well outside the ring.
  const POINT3D anchor = rep(profile)->points[2];
  GEN3D* shape = Extrude_GEN3D(profile, away, &anchor, 0, false);
  ASSERT_NE(shape, nullptr);
  // The sections start at the profile: the path's foot level is the anchor's.
  for (int i = 0; i < kRing; ++i) meshtest::expectPoint(rep(shape)->points[i], rep(profile)->points[i]);
  for (GEN3D* o : {shape, profile, away}) Free_GEN3D(o);
}

TEST_F(Extrude, WithoutACommonPointThePathMeetsAnEdgeLineBeyondTheEdge) {
  GEN3D* segment = construct::curve({{0, 0, 0}, {1, 0, 0}}, true);
  GEN3D* path = upPath({3, 1, 0}, 3);
  // The path's line meets the segment's line at (3, 0, 0), two units past its end. The path drops
  // by 1 to start there, so the sections lie at y = 0 and y = 3; as it is vertical, their width
  // stays 1.
  GEN3D* strip = Extrude_GEN3D(segment, path, nullptr, 0, false);
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(rep(strip)->numPts, 4);
  meshtest::expectPoint(rep(strip)->points[0], POINT3D{0, 0, 0});
  meshtest::expectPoint(rep(strip)->points[2], POINT3D{0, 3, 0});
  meshtest::expectPoint(rep(strip)->points[3], POINT3D{1, 3, 0});
  expectSkin(strip);
  for (GEN3D* o : {strip, segment, path}) Free_GEN3D(o);
}

TEST_F(Extrude, AGroupOfPathsGivesAPlainGroupOfExtrusions) {
  GEN3D* profile = construct::ringXZ(kRing, 1, 0);
  // The second path starts at the opposite vertex of the ring and runs downwards, so each path
  // finds its own common point.
  GEN3D* paths = testkit::groupOf({upPath({1, 0, 0}, 2), upPath({-1, 0, 0}, -3)});
  for (bool controlled : {false, true}) {
    GEN3D* shapes = Extrude_GEN3D(profile, paths, nullptr, 0, controlled);
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(GroupSize_GEN3D(shapes), 2);
    for (GEN3D* c = static_cast<GROUP3D*>(shapes)->child; c; c = c->next) {
      // Asking for control has no effect on a group of paths: neither run leaves a control mode on
      // a member.
      EXPECT_EQ(c->status & kCtrlModes, 0u);
      expectSkin(c);
    }
    Free_GEN3D(shapes);
  }
  Free_GEN3D(profile);
  Free_GEN3D(paths);
}

TEST_F(Extrude, APathTouchingTheBoxCentreIsRefused) {
  GEN3D* profile = construct::ringXZ(kRing, 1, 0);
  GEN3D* centre = upPath({0, 0, 0}, 2);
  GEN3D* farCube = testkit::unitCube();
  POINT3D away{10, 10, 10};
  Move_GEN3D(farCube, &away);
  GEN3D* mixed = testkit::groupOf({farCube, upPath({1, 0, 0}, 2)});
  // Runs the refusal once before the guard starts, so that storage kept from a first call is not
  // counted as a leak.
  Free_GEN3D(Extrude_GEN3D(profile, centre, nullptr, 0, false));
  testkit::LeakGuard guard;
  EXPECT_EQ(Extrude_GEN3D(profile, centre, nullptr, 0, false), nullptr);
  EXPECT_EQ(kyrelhost::lastError(), std::string(msgGetMessage(kExtrudeAtCentreMessage)));
  EXPECT_EQ(guard.leaked(), 0);
  // A member of a group of paths that is not a curve contributes nothing.
  GEN3D* one = Extrude_GEN3D(profile, mixed, nullptr, 0, false);
  ASSERT_NE(one, nullptr);
  // With a single usable path the result is the shape itself, not a group of one.
  EXPECT_TRUE(one->status & kKindShape);
  for (GEN3D* o : {one, profile, centre, mixed}) Free_GEN3D(o);
}

// A NURBS profile on a NURBS path is extruded over the two control polygons
// into the patch over that grid; a plain path is followed by plain profiles
// and skins the copies of a NURBS one.
TEST_F(Extrude, NurbsProfileOnANurbsPathIsAPatchWhileANurbsPathIsFollowed) {
  GEN3D* nurbsRing = construct::nurbsBacked(construct::ringXZ(kRing, 1, 0));
  GEN3D* ringProfile = construct::ringXZ(kRing, 1, 0);
  GEN3D* path = upPath({1, 0, 0}, 5);
  GEN3D* nurbsPath = construct::nurbsBacked(upPath({1, 0, 0}, 5));
  ASSERT_TRUE(nurbsRing && nurbsPath);
  // nurbsBacked repeats the first point to close the control polygon, but the displayed polyline
  // does not, so the count stays at 8.
  ASSERT_EQ(rep(nurbsRing)->numPts, kRing);
  ASSERT_EQ(rep(nurbsPath)->numPts, 2);
  ASSERT_TRUE((nurbsRing->status & kStatusNurbs) && !(nurbsRing->status & kStatusOpen));
  // On a plain path the copies of the NURBS ring are skinned into a patch.
  GEN3D* skinned = Extrude_GEN3D(nurbsRing, path, nullptr, kExtrudeCapped, false);
  ASSERT_NE(skinned, nullptr);
  EXPECT_TRUE(skinned->status & kStatusNurbs);
  Free_GEN3D(skinned);
  GEN3D* patch = Extrude_GEN3D(nurbsRing, nurbsPath, nullptr, 0, false);
  ASSERT_NE(patch, nullptr);
  ASSERT_TRUE((patch->status & kStatusNurbs) && (patch->status & kKindShape));
  // The first index of the net runs round the ring and the second along the path, so ctrlPts[i][0]
  // is the section at the path's start.
  const auto* net = static_cast<const PATCH_NURBS*>(rep(patch)->nurbs);
  const auto* ring = static_cast<const NURBS*>(rep(nurbsRing)->nurbs);
  EXPECT_EQ(net->numPtsU, ring->numPts);
  EXPECT_EQ(net->numPtsV, 2);
  // The patch's first column is the ring's control polygon where the path starts.
  for (int i = 0; i < ring->numPts; ++i) EXPECT_NEAR(net->ctrlPts[i][0].y, 0, 1e-5);
  EXPECT_NEAR(patch->box.ymax - patch->box.ymin, 5, 1e-4);
  Free_GEN3D(patch);
  GEN3D* along = Extrude_GEN3D(ringProfile, nurbsPath, nullptr, 0, false);
  GEN3D* plain = Extrude_GEN3D(ringProfile, path, nullptr, 0, false);
  ASSERT_NE(along, nullptr);
  ASSERT_NE(plain, nullptr);
  // The degree-1 path is sampled once per span and so has the same two vertices as the plain one;
  // the results must match exactly.
  EXPECT_TRUE(construct::samePoints(along, plain));
  for (GEN3D* o : {along, plain, nurbsRing, ringProfile, path, nurbsPath}) Free_GEN3D(o);
}

// ---- The straight extrusion ---------------------------------------------------------

TEST_F(Extrude, StraightCappedExtrusionIsAClosedPrism) {
  GEN3D* square = construct::curve({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, false);
  // The second case extrudes towards -z, so its extent is read from zmin. The volume is 2 x 1 x 3
  // = 6 either way.
  for (int axisCase = 0; axisCase < 2; ++axisCase) {
    const double length = axisCase ? -3.0 : 3.0;
    GEN3D* prism = AutoExtrude_GEN3D(square, length, 3, 1);
    ASSERT_NE(prism, nullptr);
    expectSkin(prism);
    EXPECT_TRUE(testkit::isClosedMesh(prism));
    EXPECT_NEAR(VolumeForme(prism), 2.0 * 3.0, 1e-5);
    EXPECT_NEAR(length > 0 ? prism->box.zmax : -prism->box.zmin, 3.0, 1e-6);
    Free_GEN3D(prism);
  }
  GEN3D* open = AutoExtrude_GEN3D(square, 1.0, 2, 0);
  ASSERT_NE(open, nullptr);
  // With the last argument 0 there are no caps, which leaves one facet for each side of the
  // square.
  EXPECT_EQ(rep(open)->numFacets, 4);
  Free_GEN3D(open);
  Free_GEN3D(square);
}

TEST_F(Extrude, PixelRatioNeedsAView) {
  EXPECT_GT(Rapport_2D_3D(), 0.0f);
  EXPECT_TRUE(std::isfinite(Rapport_2D_3D()));
  // The window is put back before the fixture's scope ends. EXPECT does not leave the function, so
  // the restoring line is reached even after a failure.
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  EXPECT_EQ(Rapport_2D_3D(), 0.0f);
  gWindow = saved;
}

// ---- Controlled extrusions ------------------------------------------------------------

// Makes a controlled extrusion, edits its path, regenerates, copies and
// frees it.
void controlledExtrusionRoundTrip() {
  GEN3D* profile = construct::ringXZ(kRing, 1, 0);
  GEN3D* path = construct::curve({{1, 0, 0}, {1, 2, 0}, {1.5f, 4, 0}}, true);
  GEN3D* obj = Extrude_GEN3D(profile, path, nullptr, kExtrudeCapped, true);
  // The inputs can go at once: the object is regenerated from the curves in its own control group.
  Free_GEN3D(profile);
  Free_GEN3D(path);
  ASSERT_NE(obj, nullptr);
  ASSERT_TRUE(obj->status & kCtrlExtrusion);
  auto* info = static_cast<EXTRUDE_INFO*>(rep(obj)->ctrlInfo);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->hasAnchor, 0);
  EXPECT_EQ(info->mode, kExtrudeCapped);
  GEN3D* ctrl = rep(obj)->ctrl;
  // The control group holds the profile first and the path second; the child and next steps below
  // depend on that order.
  ASSERT_EQ(GroupSize_GEN3D(ctrl), 2);

  // Move the control path's last point out and regenerate.
  GEN3D* ctrlPath = static_cast<GROUP3D*>(ctrl)->child->next;
  rep(ctrlPath)->points[2].x = 3;
  // The reference is a plain extrusion of the edited control curves. The last path point now lies
  // at distance 3 from the axis instead of 1.5, so the last section is three times the profile's
  // size.
  GEN3D* expected = Extrude_GEN3D(static_cast<GROUP3D*>(ctrl)->child, ctrlPath, nullptr, kExtrudeCapped, false);
  ASSERT_NE(expected, nullptr);
  EXPECT_NE(UpdateGEN3DByCtrl(obj, 0) & kCtrlRegenerated, 0u);
  EXPECT_TRUE(construct::samePoints(obj, expected));
  EXPECT_TRUE(testkit::isClosedMesh(obj));
  Free_GEN3D(expected);

  GEN3D* copy = Copy_GEN3D(obj);
  // The copy needs a control group and a record of its own: both objects are freed below, and
  // shared ones would be freed twice.
  EXPECT_NE(rep(copy)->ctrl, rep(obj)->ctrl);
  EXPECT_NE(rep(copy)->ctrlInfo, rep(obj)->ctrlInfo);
  Free_GEN3D(copy);
  Free_GEN3D(obj);
}

TEST_F(Extrude, ControlledExtrusionRegeneratesLikeAFreshCall) {
  controlledExtrusionRoundTrip();  // module buffers made once
  testkit::LeakGuard guard;
  controlledExtrusionRoundTrip();
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(Extrude, MadeInOneToolRegeneratesInAnother) {
  const int tool = kyrelhost::registerTool("extrude", "", nullptr);
  // Declared outside the lambdas because the object must outlive the tool run that makes it.
  GEN3D* obj = nullptr;
  ASSERT_EQ(kyrelhost::runTool(tool, [&] {
              GEN3D* profile = construct::ringXZ(kRing, 1, 0);
              GEN3D* path = upPath({1, 0, 0}, 3);
              // This anchor is gone when the first run ends, so the later regeneration cannot
              // depend on its address.
              const POINT3D anchor{1, 0, 0};
              obj = Extrude_GEN3D(profile, path, &anchor, 0, true);
              Free_GEN3D(profile);
              Free_GEN3D(path);
            }),
            kyrelhost::ToolOutcome::Completed);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(kyrelhost::runTool(tool, [&] {
              GEN3D* ctrlPath = static_cast<GROUP3D*>(rep(obj)->ctrl)->child->next;
              rep(ctrlPath)->points[1].y = 6;
              EXPECT_NE(UpdateGEN3DByCtrl(obj, 0) & kCtrlRegenerated, 0u);
            }),
            kyrelhost::ToolOutcome::Completed);
  // The last point belongs to the section at the path's end, which the edit raised from y = 3 to y
  // = 6.
  EXPECT_NEAR(rep(obj)->points[rep(obj)->numPts - 1].y, 6.0, 1e-5);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  Free_GEN3D(obj);
}

}  // namespace
