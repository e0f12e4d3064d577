// The mesh skinner and the skins through section curves: layouts and counts
// of the two modes, caps, chains, refused section sets, direction and seam
// adjustments, controlled skins and their regeneration.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "construct_fixture.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/invert.h"
#include "geokern/move.h"
#include "geokern/normals.h"
#include "geokern/objnormals.h"
#include "geokern/vecmath.h"

namespace {

using construct::expectSkin;
using construct::rep;
using testkit::isConsistentlyOriented;

// ---- Geode_GEN3D ------------------------------------------------------------------

struct GeodeCase {
  // Becomes the test's name suffix through the generator passed to the suite, so it must be unique
  // in the table and hold only letters, digits or underscores.
  const char* name;
  // A builder, not an object: the table is a static constant, and the group is made only when the
  // test body calls this, once the fixture exists. The test frees the result.
  std::function<GEN3D*()> sections;  // the group handed over
  int flags;
  // In a row with points -1 the columns after it are not read.
  int points, edges, facets, gridRow;  // points -1: no skin
  // Every bit of statusSet must be on and every bit of statusClear off. Bits in neither are not
  // checked, so 0 in both tests nothing about the status.
  uint32_t statusSet, statusClear;
};

GEN3D* openRow(float z) { return construct::curve({{0, 0, z}, {1, 0, z}, {2, 0, z}}, true); }

// Closed, so it has as many edges as points: 4 and 4, where openRow has 3 points and 2 edges.
GEN3D* squareAt(float z) { return construct::curve({{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}, false); }

// The second square with one edge fewer: same points, same open bit.
GEN3D* squareMissingAnEdge(float z) {
  // Only the stored count drops, from 4 to 3, and the edge array is left alone, so the edge count
  // is all that differs from squareAt.
  GEN3D* s = squareAt(z);
  --rep(s)->numEdges;
  return s;
}

// The expected counts follow from the grid. Two open rows of 3 give 6 points, 2 * 2 edges along
// plus 3 across = 7, and 2 quads. Three closed squares closed across give 12 points, 12 + 12 edges
// and 12 quads. The capped pair has 4 quads plus 2 caps = 6 facets, and the caps add no edges.
// gridRow is the points per section when open across, but the number of sections when closed
// across, hence 3 for the squares. Closing across needs more than two sections.
const GeodeCase kGeodeCases[] = {
    {"TwoOpenSectionsOpenAcross", [] { return testkit::groupOf({openRow(0), openRow(1)}); }, kSkinOpenAcross, 6, 7, 2,
     3, kStatusOpenGridU | kStatusOpenGridV | kStatusOpen, 0},
    {"ThreeClosedSectionsClosedAcross",
     [] { return testkit::groupOf({squareAt(0), squareAt(1), squareAt(2)}); }, 0, 12, 24, 12, 3, 0,
     kStatusOpenGridU | kStatusOpenGridV | kStatusOpen},
    {"CappedBothEnds", [] { return testkit::groupOf({squareAt(0), squareAt(2)}); },
     kSkinOpenAcross | kSkinCapFirst | kSkinCapLast, 8, 12, 6, 4, kStatusOpenGridV, kStatusOpenGridU | kStatusOpen},
    {"DifferentPointCounts", [] { return testkit::groupOf({openRow(0), testkit::polyline(4)}); }, kSkinOpenAcross, -1,
     0, 0, 0, 0, 0},
    {"DifferentEdgeCounts", [] { return testkit::groupOf({squareAt(0), squareMissingAnEdge(1)}); }, kSkinOpenAcross,
     -1, 0, 0, 0, 0, 0},
    {"DifferentOpenBits", [] { return testkit::groupOf({squareAt(0), testkit::polyline(4)}); }, kSkinOpenAcross, -1, 0,
     0, 0, 0, 0},
    {"OneSection", [] { return testkit::groupOf({squareAt(0)}); }, kSkinOpenAcross, -1, 0, 0, 0, 0, 0},
    {"TwoSectionsClosedAcross", [] { return testkit::groupOf({squareAt(0), squareAt(1)}); }, 0, -1, 0, 0, 0, 0, 0},
    // A chain holding a group is not skinned: the group's own chain is.
    {"ChainWithAGroupVisitsIt",
     [] { return testkit::groupOf({testkit::groupOf({openRow(0), openRow(1)}), openRow(2), openRow(3)}); },
     kSkinOpenAcross, 6, 7, 2, 3, 0, 0},
};

class GeodeTable : public ::testing::TestWithParam<GeodeCase> {
 protected:
  // As a member it is constructed before the body builds its sections and destroyed after the body
  // has freed them.
  testkit::WindowScope window_;
};

TEST_P(GeodeTable, CountsLayoutAndStatus) {
  const GeodeCase& c = GetParam();
  GEN3D* sections = c.sections();
  // Started after the sections are built and read before they are freed, so it counts only what
  // the skinning call and the freeing of its skin leave behind.
  testkit::LeakGuard guard;
  // 7 is neither of the two accepted results, so the later check fails if the call never writes
  // the value.
  char orientation = 7;
  GEN3D* skin = Geode_GEN3D(sections, c.flags, &orientation);
  if (c.points < 0) {
    EXPECT_EQ(skin, nullptr);
  } else {
    ASSERT_NE(skin, nullptr);
    ASSERT_TRUE(skin->status & kKindShape);
    EXPECT_EQ(rep(skin)->numPts, c.points);
    EXPECT_EQ(rep(skin)->numEdges, c.edges);
    EXPECT_EQ(rep(skin)->numFacets, c.facets);
    EXPECT_EQ(rep(skin)->gridRow, c.gridRow);
    // Comparing with the whole mask demands all of its bits; a plain truth test would pass with
    // just one of them.
    EXPECT_EQ(skin->status & c.statusSet, c.statusSet);
    EXPECT_EQ(skin->status & c.statusClear, 0u);
    EXPECT_TRUE(orientation == 0 || orientation == 1);
    expectSkin(skin);
    Free_GEN3D(skin);
  }
  // Read for refused rows too: a call that returns null must have released whatever it allocated
  // on the way. Freeing the sections first would upset the balance.
  EXPECT_EQ(guard.leaked(), 0);
  Free_GEN3D(sections);
}

INSTANTIATE_TEST_SUITE_P(Skins, GeodeTable, ::testing::ValuesIn(kGeodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Geode : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

// Passes null for the orientation, so that output is optional.
TEST_F(Geode, ClosedAcrossStoresPointByPoint) {
  GEN3D* sections = testkit::groupOf({squareAt(0), squareAt(1), squareAt(2)});
  GEN3D* skin = Geode_GEN3D(sections, 0, nullptr);
  ASSERT_NE(skin, nullptr);
  const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Closed across, the section index j runs fastest: corner i of section j sits at i * 3 + j.
  // Corner 2 of section 1 is therefore point 7, at (1, 1, 1).
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i)
      meshtest::expectPoint(rep(skin)->points[i * 3 + j], POINT3D{corner[i][0], corner[i][1], float(j)});
  Free_GEN3D(skin);
  Free_GEN3D(sections);
}

TEST_F(Geode, CapsCloseTheTubeWithOppositeWindings) {
  GEN3D* sections = testkit::groupOf({squareAt(0), squareAt(2)});
  GEN3D* skin = Geode_GEN3D(sections, kSkinOpenAcross | kSkinCapFirst | kSkinCapLast, nullptr);
  ASSERT_NE(skin, nullptr);
  // The skin is open across its sections, so it is the two caps alone that fill the square ends
  // and leave no border edge.
  EXPECT_TRUE(testkit::isClosedMesh(skin));
  EXPECT_TRUE(isConsistentlyOriented(skin));
  // The caps are the two facets after the four quads: their normals oppose.
  POINT3D n4, n5;
  Normal_facet(&n4, rep(skin)->points, meshtest::facetAt(skin, 4));
  Normal_facet(&n5, rep(skin)->points, meshtest::facetAt(skin, 5));
  // Exactly opposed unit normals give -1; the bound leaves room for rounding.
  EXPECT_LT(Scalaire_POINTS3D(&n4, &n5), -0.99);
  // A 1 by 1 base and a height of 2 give a volume of 2.
  EXPECT_NEAR(VolumeForme(skin), 2.0, 1e-5);
  Free_GEN3D(skin);
  Free_GEN3D(sections);
}

// The two inner groups could not form one chain, since their sections differ in point count (3 and
// 4) and in being open or closed. Each is skinned by itself, and freeing the returned group frees
// both skins.
TEST_F(Geode, TwoChainsGiveAGroupOfSkins) {
  GEN3D* sections = testkit::groupOf({testkit::groupOf({openRow(0), openRow(1)}),
                                      testkit::groupOf({squareAt(0), squareAt(1)})});
  GEN3D* skins = Geode_GEN3D(sections, kSkinOpenAcross, nullptr);
  ASSERT_NE(skins, nullptr);
  ASSERT_EQ(GroupSize_GEN3D(skins), 2);
  Free_GEN3D(skins);
  Free_GEN3D(sections);
}

// The patch skinner's result: a NURBS patch whose first and last control
// columns are the first and last sections' control polygons.
void expectPatchThrough(GEN3D* skin, GEN3D* first, GEN3D* last) {
  // A failed ASSERT returns from this helper only; the calling test carries on with its own
  // clean-up.
  ASSERT_NE(skin, nullptr);
  ASSERT_TRUE((skin->status & kStatusNurbs) && (skin->status & kKindShape));
  const auto* net = static_cast<const PATCH_NURBS*>(rep(skin)->nurbs);
  // The net is indexed [u][v], with u running along a section and v from section to section, so a
  // fixed v picks out one section's control points.
  const int column[2] = {0, net->numPtsV - 1};
  GEN3D* ends[2] = {first, last};
  for (int e = 0; e < 2; ++e) {
    const auto* c = static_cast<const NURBS*>(rep(ends[e])->nurbs);
    // Must hold before the loop, which uses the section's count to index the net.
    ASSERT_EQ(net->numPtsU, c->numPts);
    for (int i = 0; i < c->numPts; ++i) meshtest::expectPoint(net->ctrlPts[i][column[e]], c->ctrlPts[i], 1e-5);
  }
}

// The call is the same as for plain rows; what selects the patch skinner is that the sections
// carry NURBS data. The group owns a and b, so they are compared before it is freed.
TEST_F(Geode, NurbsChainGoesToThePatchSkinner) {
  GEN3D* a = construct::nurbsBacked(openRow(0));
  GEN3D* b = construct::nurbsBacked(openRow(1));
  GEN3D* sections = testkit::groupOf({a, b});
  GEN3D* skin = Geode_GEN3D(sections, kSkinOpenAcross, nullptr);
  expectPatchThrough(skin, a, b);
  Free_GEN3D(skin);
  Free_GEN3D(sections);
}

// ---- Construit_geode -----------------------------------------------------------------

class Skin : public ::testing::Test {
 protected:
  // The degree across sections is module state that outlives a skin. Resetting it on both sides
  // gives each test a known start and keeps a changed degree from reaching later tests.
  void SetUp() override { construct::resetSkinDegree(); }
  void TearDown() override { construct::resetSkinDegree(); }
  testkit::WindowScope window_;
};

// With 8, 12 and 10 points every row gets 12, so the skin has 3 * 12 = 36 points. Without seams it
// stays open across, which leaves two bands of 12 quads = 24 facets.
TEST_F(Skin, SectionsAreResampledToTheLargestCount) {
  ARRAY sections = construct::arrayOf({construct::ringXY(8, 1, 0), construct::ringXY(12, 1, 1), construct::ringXY(10, 1, 2)});
  GEN3D* skin = Construit_geode(sections, nullptr, 0, nullptr, false);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(rep(skin)->numPts, 36);
  EXPECT_EQ(rep(skin)->gridRow, 12);
  EXPECT_EQ(rep(skin)->numFacets, 24);
  expectSkin(skin);
  // The second row is the 12-point ring itself.
  for (int i = 0; i < 12; ++i)
    meshtest::expectPoint(rep(skin)->points[12 + i], rep(static_cast<GEN3D*>(sections[1]))->points[i]);
  Free_GEN3D(skin);
  construct::freeAll(sections);
}

// The reversal is made in the caller's own section: both normals are taken from the input rings
// after the call, and back, inverted beforehand, agrees with the first ring again.
TEST_F(Skin, ARingRunningBackIsReversed) {
  GEN3D* back = construct::ringXY(8, 1, 1);
  Inverser_courbe(back);
  ARRAY sections = construct::arrayOf({construct::ringXY(8, 1, 0), back});
  GEN3D* skin = Construit_geode(sections, nullptr, 0, nullptr, false);
  ASSERT_NE(skin, nullptr);
  POINT3D n0, n1;
  Normale_liste(&n0, rep(static_cast<GEN3D*>(sections[0]))->points, 8);
  Normale_liste(&n1, rep(back)->points, 8);
  EXPECT_GT(Scalaire_POINTS3D(&n0, &n1), 0.99);
  expectSkin(skin);
  Free_GEN3D(skin);
  construct::freeAll(sections);
}

// The rings are made alike, so normals opposed after the call can only come from the flag. As with
// a ring running back, it is the input section itself that is turned.
TEST_F(Skin, ModeOneTurnsTheLastSectionAgainstTheOneBefore) {
  ARRAY sections = construct::arrayOf({construct::ringXY(8, 1, 0), construct::ringXY(8, 1, 1)});
  GEN3D* skin = Construit_geode(sections, nullptr, kSkinLastFacesBack, nullptr, false);
  ASSERT_NE(skin, nullptr);
  POINT3D n0, n1;
  Normale_liste(&n0, rep(static_cast<GEN3D*>(sections[0]))->points, 8);
  Normale_liste(&n1, rep(static_cast<GEN3D*>(sections[1]))->points, 8);
  EXPECT_LT(Scalaire_POINTS3D(&n0, &n1), -0.99);
  Free_GEN3D(skin);
  construct::freeAll(sections);
}

// Three rings about the y axis at 0, 120 and 240 degrees, and the first
// again: equal first and last seam points close the ring.
TEST_F(Skin, EqualFirstAndLastSeamsCloseTheRing) {
  std::vector<GEN3D*> rings;
  std::vector<POINT3D> seams;
  for (int k = 0; k <= 3; ++k) {
    // k % 3 gives the fourth ring the very same angle as the first. Computing it from a full turn
    // would leave a tiny rounding error in the sine, and the two seams would no longer be exactly
    // equal.
    const double a = 2 * std::numbers::pi * (k % 3) / 3;
    const POINT3D radial{float(std::cos(a)), 0, float(std::sin(a))};
    // The centres lie 3 from the axis and the rings have radius 1, so the tube stays clear of the
    // axis.
    const POINT3D centre{3 * radial.x, 0, 3 * radial.z};
    rings.push_back(construct::ring(6, 1, centre, radial, {0, 1, 0}));
    seams.push_back(rep(rings.back())->points[0]);
  }
  ARRAY sections = construct::arrayOf({rings[0], rings[1], rings[2], rings[3]});
  GEN3D* skin = Construit_geode(sections, seams.data(), 0, nullptr, false);
  ASSERT_NE(skin, nullptr);
  // The repeated fourth ring adds no points: 3 * 6 = 18, not 24. Closed across, gridRow is the
  // number of distinct sections, and each of the 6 sides gives 3 quads, 18 in all.
  EXPECT_EQ(rep(skin)->numPts, 18);
  EXPECT_EQ(rep(skin)->gridRow, 3);
  EXPECT_EQ(rep(skin)->numFacets, 18);
  EXPECT_FALSE(skin->status & kStatusOpenGridU);
  expectSkin(skin);
  EXPECT_TRUE(testkit::isClosedMesh(skin));
  Free_GEN3D(skin);
  construct::freeAll(sections);
}

TEST_F(Skin, MixedSectionsOpenTheClosedOneAtItsSeam) {
  GEN3D* circle = construct::ringXY(8, 1, 0);
  // Copied by value before the call, which rewrites the circle's points.
  const POINT3D seam = rep(circle)->points[3];
  GEN3D* arc = construct::curve({{1, 0, 1}, {0.7f, 0.7f, 1}, {0, 1, 1}, {-0.7f, 0.7f, 1}, {-1, 0, 1}}, true);
  const POINT3D seams[2] = {seam, rep(arc)->points[0]};
  ARRAY sections = construct::arrayOf({circle, arc});
  GEN3D* skin = Construit_geode(sections, seams, 0, nullptr, false);
  ASSERT_NE(skin, nullptr);
  // The circle now runs open from the seam round to it again.
  EXPECT_TRUE(circle->status & kStatusOpen);
  // The 8 points gain a ninth because the seam is stored at both ends of the opened circle.
  ASSERT_EQ(rep(circle)->numPts, 9);
  EXPECT_TRUE(testkit::isValidMesh(circle));
  meshtest::expectPoint(rep(circle)->points[0], seam);
  meshtest::expectPoint(rep(circle)->points[8], seam);
  // The 5-point arc is brought up to the circle's 9, so two rows give 18 points and 9 - 1 = 8
  // quads.
  EXPECT_EQ(rep(skin)->numPts, 18);
  EXPECT_EQ(rep(skin)->numFacets, 8);
  expectSkin(skin);
  Free_GEN3D(skin);
  construct::freeAll(sections);
}

TEST_F(Skin, RefusedWithoutWhatItNeeds) {
  // Both have 8 points, so what sets them apart is that one is closed and the other open. Without
  // seam points there is nowhere to open the ring.
  ARRAY mixed = construct::arrayOf({construct::ringXY(8, 1, 0), testkit::polyline(8)});
  ARRAY one = construct::arrayOf({construct::ringXY(8, 1, 0)});
  ARRAY rings = construct::arrayOf({construct::ringXY(8, 1, 0), construct::ringXY(8, 1, 1)});
  testkit::LeakGuard guard;
  EXPECT_EQ(Construit_geode(mixed, nullptr, 0, nullptr, false), nullptr);
  EXPECT_EQ(Construit_geode(one, nullptr, 0, nullptr, false), nullptr);
  EXPECT_EQ(Construit_geode(nullptr, nullptr, 0, nullptr, false), nullptr);
  // These rings would skin with a last argument of false. Asking for a controlled skin is what
  // makes the missing seam points a reason to refuse.
  EXPECT_EQ(Construit_geode(rings, nullptr, 0, nullptr, true), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
  for (ARRAY a : {mixed, one, rings}) construct::freeAll(a);
}

TEST_F(Skin, ANurbsSectionGivesThePatchSkin) {
  // One NURBS section is enough to switch the whole skin to a patch, even though the other is a
  // plain ring.
  ARRAY sections = construct::arrayOf({construct::ringXY(8, 1, 0), construct::nurbsBacked(construct::ringXY(8, 1, 1))});
  GEN3D* skin = Construit_geode(sections, nullptr, 0, nullptr, false);
  ASSERT_NE(skin, nullptr);
  EXPECT_TRUE((skin->status & kStatusNurbs) && (skin->status & kKindShape));
  // The box must reach z = 0 and z = 1, so the plain ring takes part in the patch as well as the
  // NURBS one.
  EXPECT_NEAR(skin->box.zmin, 0, 1e-5);
  EXPECT_NEAR(skin->box.zmax, 1, 1e-5);
  Free_GEN3D(skin);
  construct::freeAll(sections);
}

// From the reset degree the first raise gives 3. Three lowerings then go 2, 1 and 1 again, so the
// next raise gives 2; without the lower limit it would give 1.
TEST_F(Skin, DegreeAcrossSectionsStaysAtLeastOne) {
  EXPECT_EQ(AugmenterDegreInter(), 3);
  BaisserDegreInter();
  BaisserDegreInter();
  BaisserDegreInter();
  EXPECT_EQ(AugmenterDegreInter(), 2);
}

// Makes a controlled skin, edits a control section, regenerates, copies
// and frees it.
void controlledSkinRoundTrip() {
  const POINT3D seams[3] = {{1, 0, 0}, {1, 0, 1}, {1, 0, 2}};
  const int flags[3] = {0, 0, kSectionKeep};
  ARRAY sections = construct::arrayOf({construct::ringXY(8, 1, 0), construct::ringXY(8, 2, 1), construct::ringXY(6, 1, 2)});
  GEN3D* skin = Construit_geode(sections, seams, 0, flags, true);
  // Freed straight after the call, so the skin's control sections must be its own copies and not
  // these objects.
  construct::freeAll(sections);
  ASSERT_NE(skin, nullptr);
  ASSERT_TRUE(skin->status & kCtrlSkinning);
  auto* info = static_cast<GEODE_INFO*>(rep(skin)->ctrlInfo);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->sectionCount, 3);
  // Set because a flags array was passed; its entries are then kept per section.
  EXPECT_EQ(info->hasFlags, 1);
  EXPECT_EQ(info->sectionFlags[2], kSectionKeep);
  meshtest::expectPoint(info->sectionPoints[1], seams[1]);
  GEN3D* ctrl = rep(skin)->ctrl;
  ASSERT_EQ(GroupSize_GEN3D(ctrl), 3);

  // Widen the middle ring of the control object, regenerate, and compare
  // with a fresh skin of copies of the edited sections.
  GEN3D* middle = static_cast<GROUP3D*>(ctrl)->child->next;
  for (int i = 0; i < rep(middle)->numPts; ++i) rep(middle)->points[i].x *= 1.5f;
  ARRAY fresh = nullptr;
  for (GEN3D* c = static_cast<GROUP3D*>(ctrl)->child; c; c = c->next) {
    GEN3D* copy = Copy_GEN3D(c);
    // Each copy goes into the array as an object of its own, so it must not stay linked to a
    // sibling.
    copy->next = nullptr;
    fresh = arrayAddEntry(fresh, copy);
  }
  // Built before the regeneration, from copies, because skinning may change its sections in place;
  // using the control sections directly could alter what the update reads.
  GEN3D* expected = Construit_geode(fresh, seams, 0, flags, false);
  construct::freeAll(fresh);
  EXPECT_NE(UpdateGEN3DByCtrl(skin, 0) & kCtrlRegenerated, 0u);
  ASSERT_NE(expected, nullptr);
  EXPECT_TRUE(construct::samePoints(skin, expected));
  Free_GEN3D(expected);

  GEN3D* copy = Copy_GEN3D(skin);
  // A copied skin needs its own control object: both skins are freed below, and a shared one would
  // be freed twice.
  EXPECT_NE(rep(copy)->ctrl, rep(skin)->ctrl);
  Free_GEN3D(copy);
  Free_GEN3D(skin);
}

TEST_F(Skin, ControlledSkinRegeneratesLikeAFreshCall) {
  controlledSkinRoundTrip();  // module buffers made once
  testkit::LeakGuard guard;
  controlledSkinRoundTrip();
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- Ortho_Geode_REP3D ------------------------------------------------------------------

TEST_F(Skin, OrthoSkinReachesTheFeetOnly) {
  GEN3D* curve = construct::curve({{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}, true);
  GEN3D* target = construct::curve({{-1, 0, 0}, {4, 0, 0}}, true);
  // The points of the curve at y = 1 drop straight down to the target on the x axis, which spans x
  // from -1 to 4, so all four feet lie on it.
  GEN3D* skin = Ortho_Geode_REP3D(rep(curve), rep(target));
  ASSERT_NE(skin, nullptr);
  // Four curve points followed by their four feet, so the feet start at index 4.
  ASSERT_EQ(rep(skin)->numPts, 8);
  for (int i = 0; i < 4; ++i) meshtest::expectPoint(rep(skin)->points[4 + i], POINT3D{float(i), 0, 0});
  expectSkin(skin);
  Free_GEN3D(skin);
  // Feet outside the target's only edge: nothing to skin to.
  GEN3D* far = construct::curve({{10, 0, 0}, {11, 0, 0}}, true);
  EXPECT_EQ(Ortho_Geode_REP3D(rep(curve), rep(far)), nullptr);
  for (GEN3D* o : {curve, target, far}) Free_GEN3D(o);
}

}  // namespace
