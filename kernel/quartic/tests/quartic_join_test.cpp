// The joins of the four patches of a quad facet: every quad facet of a
// cube becomes one patch meeting its neighbours without cracks; triangles
// are never joined.
#include <gtest/gtest.h>

#include "geokern/solids.h"
#include "quartic_fixture.h"

namespace {

using namespace quartictest;
using testkit::ObjectPtr;

class QuarticJoin : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

TEST_F(QuarticJoin, EachQuadFacetJoinsIntoOnePatch) {
  ObjectPtr cube(testkit::unitCube());
  testkit::LeakGuard guard;
  GEN3D* result = InternalSmoothByQuartic(cube.get(), 3, 0.5, 0.5);
  ASSERT_TRUE(result);
  const auto shapes = shapesOf(result);
  EXPECT_EQ(int(shapes.size()), 6);
  for (GEN3D* s : shapes) {
    const PATCH_NURBS* p = patchOf(s);
    ASSERT_TRUE(p);
    EXPECT_TRUE(Check_PATCH_NURBS(p));
    // Two quartic nets of five joined each way, sharing a row or column.
    EXPECT_EQ(p->numPtsU, 9);
    EXPECT_EQ(p->numPtsV, 9);
  }
  EXPECT_TRUE(meetWithoutCracks(shapes, 1e-5));
  Free_GEN3D(result);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(QuarticJoin, TrianglesAreNeverJoined) {
  const POINT3D centre{0, 0, 0};
  ObjectPtr octa(Octaedre_REP3D(2, 2, 2, &centre));
  ObjectPtr result(InternalSmoothByQuartic(octa.get(), 3, 0.5, 0.5));
  ASSERT_TRUE(result);
  const auto shapes = shapesOf(result.get());
  EXPECT_EQ(int(shapes.size()), 8 * 3);
  for (GEN3D* s : shapes) EXPECT_EQ(patchOf(s)->numPtsU, 5);
}

}  // namespace
