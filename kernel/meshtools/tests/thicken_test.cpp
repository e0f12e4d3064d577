// Thickening: offset surfaces where the offset planes meet (flat grids by
// the line fallback, cube corners exactly), closed and consistently oriented
// shells of the right volume on either side, progress through the host's
// slots, tubes tied to their copies, and groups.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/mesh_fixture.h"
#include "geokern/meshtools.h"
#include "geokern/normals.h"
#include "geokern/objnormals.h"
#include "meshtools_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::ObjectPtr;
using meshtoolstest::rep;


class Thickening : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

TEST_F(Thickening, AFlatGridIsOffsetAlongItsNormalAndMadeAClosedShell) {
  ObjectPtr grid(testkit::grid(2, 2));
  POINT3D* normals = dataComputeVertexNormals(grid.get(), kNormalsAverage, nullptr);
  // The side the grid faces is read from its normals, not assumed, so the test holds for either
  // winding.
  const float side = normals[0].y > 0 ? 1.0f : -1.0f;
  Free(normals);
  ObjectPtr offset(Thick_GEN3D(grid.get(), 2, 8, 0));
  ASSERT_NE(offset, nullptr);
  ASSERT_EQ(rep(offset.get())->numPts, 9);
  for (int i = 0; i < 9; ++i) {
    // All facets here are parallel, so no three planes meet in a point and each vertex moves
    // straight along the normal: y changes by the thickness, x not at all.
    EXPECT_FLOAT_EQ(rep(offset.get())->points[i].y, 2 * side) << i;
    EXPECT_FLOAT_EQ(rep(offset.get())->points[i].x, rep(grid.get())->points[i].x) << i;
  }
  ObjectPtr shell(Thick_GEN3D(grid.get(), 2, 8, kThickShell));
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(rep(shell.get())->numPts, 18);
  // Four facets from the grid, four from its offset copy, and one quad for each of the eight
  // border edges. The volume is the 2 by 2 area times the thickness 2, which is 8.
  EXPECT_EQ(rep(shell.get())->numFacets, 4 + 4 + 8);
  EXPECT_TRUE(testkit::isClosedMesh(shell.get()));
  EXPECT_TRUE(testkit::isConsistentlyOriented(shell.get()));
  EXPECT_NEAR(VolumeForme(shell.get()), 8.0, 1e-4);
  EXPECT_EQ(rep(grid.get())->numPts, 9);  // source unchanged

  // Border quads follow their facet, not the way the edge is stored.
  for (int e = 0; e < rep(grid.get())->numEdges; ++e) std::swap(rep(grid.get())->edges[e].first, rep(grid.get())->edges[e].second);
  ObjectPtr turned(Thick_GEN3D(grid.get(), 2, 8, kThickShell));
  EXPECT_TRUE(testkit::isConsistentlyOriented(turned.get()));
  EXPECT_TRUE(testkit::isClosedMesh(turned.get()));
}

TEST_F(Thickening, ACubeOffsetKeepsItsCornersWhereTheOffsetPlanesMeet) {
  ObjectPtr cube(testkit::unitCube());
  ObjectPtr out(Thick_GEN3D(cube.get(), 1, 8, 0));
  ASSERT_NE(out, nullptr);
  for (int i = 0; i < rep(out.get())->numPts; ++i) {
    const POINT3D& p = rep(out.get())->points[i];
    // The cube spans 0 to 1, so with thickness 1 the offset planes lie at -1 and 2. Corner (0, 0,
    // 0) must go to (-1, -1, -1); a move of length 1 along its averaged normal would stop near
    // -0.577.
    for (float c : {p.x, p.y, p.z}) EXPECT_TRUE(std::fabs(c + 1) < 1e-5 || std::fabs(c - 2) < 1e-5) << i << " " << c;
  }
}

TEST_F(Thickening, CubeShellsAreClosedOrientedAndOfTheExpectedVolume) {
  for (double t : {0.5, 0.1, -0.25}) {
    ObjectPtr cube(testkit::unitCube());
    ObjectPtr shell(Thick_GEN3D(cube.get(), t, 8, kThickShell));
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(testkit::isClosedMesh(shell.get())) << t;
    EXPECT_TRUE(testkit::isConsistentlyOriented(shell.get())) << t;
    // The shell is the difference of two cubes. For t = 0.5 that is 2 cubed minus 1, or 7; for t =
    // -0.25 the offset cube lies inside with side 0.5, so 1 - 0.125 = 0.875.
    const double expected = t > 0 ? std::pow(1 + 2 * t, 3) - 1 : 1 - std::pow(1 + 2 * t, 3);
    EXPECT_NEAR(VolumeForme(shell.get()), expected, 1e-4) << t;
    // The outer wall faces out: a facet on the plane x = max looks along +x.
    POINT3D* normals = dataComputeFacetNormals(shell.get(), false);
    // With a negative thickness the original cube is the outer wall, so its plane x = 1 is the one
    // to look at.
    const float xmax = float(t > 0 ? 1 + t : 1);
    const int* f = rep(shell.get())->facets;
    int outward = 0;
    // Facet lists are packed as a count followed by that many point indices, so f has to advance
    // together with k to stay matched to normals[k].
    for (int k = 0; k < rep(shell.get())->numFacets; f += f[0] + 1, ++k) {
      bool onMax = true;
      for (int i = 1; i <= f[0]; ++i) onMax = onMax && std::fabs(rep(shell.get())->points[f[i]].x - xmax) < 1e-5;
      if (!onMax) continue;
      EXPECT_GT(normals[k].x, 0.99f) << t;
      ++outward;
    }
    // Exactly one facet may lie on that plane. The count also keeps the loop from passing when it
    // finds none.
    EXPECT_EQ(outward, 1) << t;
    Free(normals);
  }
}

TEST_F(Thickening, ProgressGoesThroughTheHostsSlotsAndNullSlotsAreSkipped) {
  ObjectPtr cube(testkit::unitCube());
  // The log is emptied after the cube is built, so only events from the thickening call are
  // searched.
  kyrelhost::clearEvents();
  ObjectPtr shell(Thick_GEN3D(cube.get(), 0.5, 8, kThickShell));
  const auto& events = kyrelhost::events();
  int initAt = -1, waits = 0, closes = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    // 27651 is the decimal form of kThickMessage, and 16 is twice the cube's 8 points, the total
    // announced for a shell. Events before this one are not counted.
    if (events[i] == "InitWait 27651 1 16 0") initAt = int(i);
    if (initAt >= 0 && events[i].rfind("DoWait ", 0) == 0) ++waits;
    if (initAt >= 0 && events[i] == "CloseWait") ++closes;
  }
  EXPECT_GE(initAt, 0);
  // At least one wait for each of the 8 vertices. The comparison is a lower bound, so further
  // waits in the log do no harm.
  EXPECT_GE(waits, 8);
  EXPECT_GE(closes, 1);

  // A plain pointer carries the result out of the block, so the slots are back in place before
  // anything is checked.
  GEN3D* quietShell = nullptr;
  {
    testkit::ScopedNoProgressSlots noSlots;
    quietShell = Thick_GEN3D(cube.get(), 0.5, 8, kThickShell);
  }
  ObjectPtr quiet(quietShell);
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(rep(quiet.get())->numFacets, rep(shell.get())->numFacets);
}

TEST_F(Thickening, CurvesBecomeDerivedTubesAndGroupsKeepTheirOtherMembers) {
  ObjectPtr circle(testkit::circle(16, 2));
  ObjectPtr tube(Thick_GEN3D(circle.get(), 0.5, 8, 0));
  ASSERT_NE(tube, nullptr);
  // The tube stays a sweep with its control object attached, not just a bare mesh.
  EXPECT_TRUE(tube->status & kCtrlSweep);
  EXPECT_NE(rep(tube.get())->ctrl, nullptr);
  EXPECT_GT(rep(tube.get())->numFacets, 0);
  EXPECT_EQ(Thick_GEN3D(circle.get(), 0.5, 2, 0), nullptr);  // no profile below 3 points

  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  // The polyline is turned into a tube while the light, neither curve nor shape, is copied. Both
  // must come out in their old order, with the list properly ended after the second.
  ObjectPtr group(testkit::groupOf({testkit::polyline(4), light}));
  ObjectPtr out(Thick_GEN3D(group.get(), 0.2, 6, 0));
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->status & kKindGroup);
  GEN3D* first = static_cast<GROUP3D*>(out.get())->child;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->status & kKindShape);
  ASSERT_NE(first->next, nullptr);
  EXPECT_TRUE(first->next->status & kKindSpot);
  EXPECT_EQ(first->next->next, nullptr);
}

TEST_F(Thickening, OffsetCurvesStayInTheirPlane) {
  // Two points define no plane, so this takes the sideways move instead of the swept offset.
  const POINT3D chord[2] = {{0, 0, 0}, {2, 0, 0}};
  ObjectPtr straight(Cree_forme_courbe(chord, 2, 1));
  ObjectPtr moved(Thick_GEN3D(straight.get(), 0.5, 8, kThickOffsetCurve));
  ASSERT_NE(moved, nullptr);
  ASSERT_EQ(rep(moved.get())->numPts, 2);
  for (int i = 0; i < 2; ++i) {
    const POINT3D& p = rep(moved.get())->points[i];
    EXPECT_FLOAT_EQ(p.x, chord[i].x);
    // Which way the line moves depends on the working plane, so only its distance from the chord
    // is checked.
    EXPECT_NEAR(std::hypot(p.y, p.z), 0.5, 1e-6);
  }
  // A square's sides move inward by the thickness, corners mitred.
  const POINT3D sq[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  struct Case {
    int type;
    std::vector<POINT3D> expected;
  };
  // Type 2 is a closed curve, where all four corners are mitred: (0, 0) goes to (0.5, 0.5). Type 1
  // is open, so its two ends move only across their single side: (0, 0) goes to (0, 0.5) and (0,
  // 2) to (0, 1.5).
  const Case cases[] = {{2, {{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}, {0.5, 1.5, 0}}},
                        {1, {{0, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}, {0, 1.5, 0}}}};
  for (const Case& c : cases) {
    ObjectPtr square(Cree_forme_courbe(sq, 4, c.type));
    ObjectPtr out(Thick_GEN3D(square.get(), 0.5, 8, kThickOffsetCurve));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(rep(out.get())->numPts, 4) << c.type;
    EXPECT_EQ((out->status & kStatusOpen) != 0, c.type == 1);
    for (int i = 0; i < 4; ++i) {
      const POINT3D& p = rep(out.get())->points[i];
      EXPECT_NEAR(p.x, c.expected[size_t(i)].x, 1e-5) << c.type << " " << i;
      EXPECT_NEAR(p.y, c.expected[size_t(i)].y, 1e-5) << c.type << " " << i;
      EXPECT_NEAR(p.z, 0, 1e-5) << c.type << " " << i;
    }
  }
}

}  // namespace
