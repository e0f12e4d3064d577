// Groups of tools: the members' ruled solids united into one solid, each
// one 5 % longer than the one before.
#include <gtest/gtest.h>

#include "geokern/views.h"
#include "ruled_fixture.h"

namespace {

using namespace ruledtest;
using testkit::ObjectPtr;

TEST(RuledUnion, TheMembersSolidsAreUnitedIntoOneSolid) {
  testkit::WindowScope window;
  GET_VIEW()->plane = kPlaneXY;
  // No progress display: its run-time text would count as a leak.
  const KRUN_InitWait init = _KRUN_InitWait;
  _KRUN_InitWait = nullptr;
  // The same tool alone gives the base length.
  ObjectPtr lone(square(0.5f, 0, 5, 0.5f));
  ObjectPtr alone(Boolean_ruled_prepare(lone.get(), &kTargetBox, &kTargetCentre));
  ASSERT_TRUE(alone);
  const float base = alone->box.zmax - alone->box.zmin;

  // Three overlapping unit squares side by side: the union's section is the
  // rectangle [-1, 1] x [-0.5, 0.5].
  ObjectPtr group(testkit::groupOf({square(0, 0, 5, 0.5f), square(0.5f, 0, 5, 0.5f),
                                    testkit::groupOf({square(-0.5f, 0, 5, 0.5f)})}));
  testkit::LeakGuard guard;
  GEN3D* solid = Boolean_ruled_prepare(group.get(), &kTargetBox, &kTargetCentre);
  ASSERT_TRUE(solid);
  // The members share their side planes over different lengths, and each
  // side face of one runs partly through another's solid.
  testkit::expectClosedSolid(solid);
  EXPECT_NEAR(solid->box.xmin, -1, 1e-4);
  EXPECT_NEAR(solid->box.xmax, 1, 1e-4);
  EXPECT_NEAR(solid->box.zmax - solid->box.zmin, base * 1.10, 2e-3) << "the last solid is the longest";
  // Inside the longest solid's length and the section's area, beyond any
  // one solid's volume.
  const double v = testkit::signedVolume(solid);
  EXPECT_GT(v, 1.10 * base + 1e-3);
  EXPECT_LT(v, 2 * 1.10 * base);
  Free_GEN3D(solid);
  EXPECT_EQ(guard.leaked(), 0);
  _KRUN_InitWait = init;
}

}  // namespace
