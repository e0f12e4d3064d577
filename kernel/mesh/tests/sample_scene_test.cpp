/*
 * Builds the sample scene inside a window scope, walks the root group's direct children once and
 * tallies them by status bits, checking the mesh of each curve or shape on the way.
 */
#include <gtest/gtest.h>

#include "geokern/group.h"
#include "kyrelhost/host.h"
#include "mesh_fixture.h"

namespace {

TEST(SampleScene, GroupOfValidPrimitivesLightAndCamera) {
  testkit::WindowScope window;
  GEN3D* scene = kyrelhost::buildSampleScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scene->status & kKindGroup);
  int shapes = 0, closed = 0, curves = 0, lights = 0, cameras = 0;
  for (GEN3D* c = static_cast<GROUP3D*>(scene)->child; c; c = c->next) {
    if (c->status & (kKindCurve | kKindShape)) {
      EXPECT_TRUE(testkit::isValidMesh(c)) << c->name;
    }
    shapes += (c->status & kKindShape) != 0;
    closed += (c->status & kKindShape) && testkit::isClosedMesh(c);
    curves += (c->status & kKindCurve) != 0;
    lights += (c->status & kKindSpot) != 0;
    cameras += (c->status & kKindCamera) != 0;
  }
  EXPECT_EQ(shapes, 3);
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(curves, 1);
  EXPECT_EQ(lights, 1);
  EXPECT_EQ(cameras, 1);
  // The kinds tallied above add up to 3 + 1 + 1 + 1 = 6, so an extra member of some other kind
  // fails here.
  EXPECT_EQ(GroupSize_GEN3D(scene), 6);
  Free_GEN3D(scene);
}

}  // namespace
