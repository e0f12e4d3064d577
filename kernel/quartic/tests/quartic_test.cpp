// Quartic patch smoothing: one patch per split quad (a quad facet's four
// joined into one), meeting without cracks; corners kept with c = 0, symmetric corners on a
// cube; and the refusals.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "geokern/solids.h"
#include "geokern/vecmath.h"
#include "quartic_fixture.h"

namespace {

using namespace quartictest;
using testkit::ObjectPtr;

class Quartic : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

struct MeshCase {
  const char* name;
  GEN3D* (*make)();
  int shapes;  // one per corner of every facet, one per quad facet
  int net;     // control points per row: 5, or 9 where four were joined
};


const MeshCase kMeshes[] = {
    {"cube", testkit::unitCube, 6, 9},
    {"octahedron", octahedron, 24, 5},
    {"dodecahedron", dodecahedron, 60, 5},
};

TEST_F(Quartic, OnePatchPerSplitQuadMeetingWithoutCracks) {
  for (const auto& m : kMeshes) {
    SCOPED_TRACE(m.name);
    ObjectPtr mesh(m.make());
    const std::vector<POINT3D> before(rep(mesh.get())->points, rep(mesh.get())->points + rep(mesh.get())->numPts);
    ObjectPtr result(InternalSmoothByQuartic(mesh.get(), 4, 0.5, 0.6));
    ASSERT_TRUE(result);
    const auto shapes = shapesOf(result.get());
    EXPECT_EQ(int(shapes.size()), m.shapes);
    for (GEN3D* s : shapes) {
      ASSERT_TRUE(patchOf(s));
      EXPECT_EQ(patchOf(s)->degreeU, 4);
      EXPECT_EQ(patchOf(s)->numPtsU, m.net);
      // Four steps a span, a span per four control points past the first.
      const int side = 4 * ((m.net - 1) / 4) + 1;
      EXPECT_EQ(rep(s)->numPts, side * side);
    }
    EXPECT_TRUE(meetWithoutCracks(shapes, 1e-5));
    for (size_t i = 0; i < before.size(); ++i) meshtest::expectPoint(rep(mesh.get())->points[i], before[i], 0);
  }
}

TEST_F(Quartic, ZeroWeightKeepsVerticesAndCentres) {
  ObjectPtr cube(testkit::unitCube());
  ObjectPtr result(InternalSmoothByQuartic(cube.get(), 2, 0.3, 0));
  ASSERT_TRUE(result);
  for (GEN3D* s : shapesOf(result.get())) {
    const PATCH_NURBS* p = patchOf(s);
    const POINT3D& v = p->ctrlPts[0][0];
    for (float c : {v.x, v.y, v.z}) EXPECT_TRUE(c == 0 || c == 1) << c;
    // The face centre: 0.5 on two axes, 0 or 1 on the third.
    const POINT3D& centre = p->ctrlPts[4][4];
    int halves = 0;
    for (float c : {centre.x, centre.y, centre.z}) halves += std::fabs(c - 0.5f) < 1e-6f;
    EXPECT_EQ(halves, 2);
    // The side midpoints, halfway between the corner's neighbours.
    for (const POINT3D& m : {p->ctrlPts[0][4], p->ctrlPts[4][0]}) {
      int mids = 0;
      for (float c : {m.x, m.y, m.z}) mids += std::fabs(c - 0.5f) < 1e-6f;
      EXPECT_EQ(mids, 1);
    }
  }
}

TEST_F(Quartic, CubeCornersShrinkSymmetrically) {
  ObjectPtr cube(testkit::unitCube());
  ObjectPtr result(InternalSmoothByQuartic(cube.get(), 2, 0.5, 0.5));
  ASSERT_TRUE(result);
  const POINT3D mid{0.5f, 0.5f, 0.5f};
  const auto shapes = shapesOf(result.get());
  const double vertex = Distance3D(&patchOf(shapes[0])->ctrlPts[0][0], &mid);
  const double centre = Distance3D(&patchOf(shapes[0])->ctrlPts[4][4], &mid);
  EXPECT_LT(vertex, std::sqrt(0.75));
  // A flat face's centre stays on it: the inner points round it lie on it.
  EXPECT_NEAR(centre, 0.5, 1e-6);
  for (GEN3D* s : shapes) {
    EXPECT_NEAR(Distance3D(&patchOf(s)->ctrlPts[0][0], &mid), vertex, 1e-5);
    EXPECT_NEAR(Distance3D(&patchOf(s)->ctrlPts[4][4], &mid), centre, 1e-5);
  }
}

TEST_F(Quartic, RefusesOpenOrBrokenMeshesAndBadSteps) {
  ObjectPtr cube(testkit::unitCube());
  ObjectPtr open(testkit::openBox());
  ObjectPtr curve(testkit::circle(6, 1));
  // A cube whose top faces inwards: its sides run the same way twice.
  ObjectPtr flipped(testkit::unitCube());
  int* top = meshtest::facetAt(flipped.get(), 5);
  std::reverse(top + 1, top + 1 + top[0]);
  struct {
    const char* why;
    GEN3D* mesh;
    int steps;
  } const cases[] = {
      {"border edges", open.get(), 2}, {"steps 0", cube.get(), 0},       {"a curve", curve.get(), 2},
      {"no mesh", nullptr, 2},         {"inconsistent", flipped.get(), 2},
  };
  for (const auto& c : cases) {
    testkit::LeakGuard guard;
    errSetStrError("");
    EXPECT_EQ(InternalSmoothByQuartic(c.mesh, c.steps, 0.5, 0.5), nullptr) << c.why;
    EXPECT_STRNE(errGetLongError(), "") << c.why;
    EXPECT_EQ(guard.leaked(), 0) << c.why;
  }
}

}  // namespace
