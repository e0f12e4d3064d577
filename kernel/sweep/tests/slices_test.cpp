// Ring meshes grown and shrunk slice by slice, the slices refused, and
// closed prisms of a square with a square hole.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/construct_fixture.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/objnormals.h"
#include "geokern/sweep.h"

namespace {

using construct::curve;
using construct::rep;
using testkit::ObjectPtr;

using construct::kRing;

// A shape of one ring of kRing points in z = 0, with its ring edges and no
// facet: the start of a ring mesh.
GEN3D* oneRing() {
  GEN3D* s = construct::ringXY(kRing, 1, 0);
  dataSetGEN3DStatus(s, kKindCurve, false);
  return s;
}

// The host's part: the new ring's coordinates, a ring at height z.
void writeRing(GEN3D* mesh, float z) {
  // Call this after AddSlice: it overwrites the last kRing points, which would be an existing ring
  // if the mesh had not grown yet.
  REP3D* r = rep(mesh);
  // The radius follows the height, 1.1 at z = 1 and 0.6 at z = -4, so the rings differ in size. It
  // stays positive as long as z is above -10.
  GEN3D* ring = construct::ringXY(kRing, 1 + 0.1 * z, z);
  std::copy(rep(ring)->points, rep(ring)->points + kRing, r->points + r->numPts - kRing);
  Free_GEN3D(ring);
}

struct Counts {
  // A facet takes its corner count plus its corners in the list, so a quad adds 5 to facetLen and
  // a band of 8 quads adds 40.
  int points, edges, facets, facetLen;
  bool operator==(const Counts&) const = default;
};
Counts countsOf(GEN3D* obj) {
  return {rep(obj)->numPts, rep(obj)->numEdges, rep(obj)->numFacets, rep(obj)->facetLen};
}

// Each quad's normal against the way out from the tube's axis: +1 when
// every quad faces out, -1 when every one faces in, 0 when mixed.
int facing(GEN3D* mesh) {
  int sign = 0;
  const int* f = rep(mesh)->facets;
  // Each facet starts with its corner count, so the step to the next one is that count plus one.
  for (int i = 0; i < rep(mesh)->numFacets; ++i, f += f[0] + 1) {
    POINT3D n;
    Normal_facet(&n, rep(mesh)->points, f);
    // The first corner's x and y serve as the outward direction. This holds because the tubes
    // tested here have the z axis as their axis.
    const POINT3D& p = rep(mesh)->points[f[1]];
    const int s = n.x * p.x + n.y * p.y > 0 ? 1 : -1;
    // A sign of 0 means no quad has been seen yet. A mesh without facets therefore also returns 0,
    // like a mixed one.
    if (sign && s != sign) return 0;
    sign = s;
  }
  return sign;
}

class Slices : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

class Direction : public Slices, public ::testing::WithParamInterface<float> {};

TEST_P(Direction, ThreeSlicesOnATwoRingMeshAndBack) {
  const float step = GetParam();
  ObjectPtr mesh{oneRing()};
  ObjectPtr slice{construct::ringXY(kRing, 1, step)};
  // Starts at a value that is neither 0 nor 1, so the check below proves that AddSlice wrote it.
  char flip = 7;
  AddSlice(rep(mesh.get()), rep(slice.get()), &flip);
  EXPECT_EQ(flip, step > 0 ? 0 : 1);
  writeRing(mesh.get(), step);
  const Counts twoRings = countsOf(mesh.get());
  // A ring has 8 points and 8 edges. A slice adds 8 points, 8 ring edges, 8 edges between the
  // rings and 8 quads, which gives 16, 24, 8 and 40.
  EXPECT_EQ(twoRings, (Counts{16, 24, 8, 40}));
  for (int k = 2; k <= 4; ++k) {
    AddSlice(rep(mesh.get()), rep(slice.get()), &flip);
    writeRing(mesh.get(), step * float(k));
  }
  // Five rings make 5 x 8 = 40 points, 8 + 4 x 16 = 72 edges, 4 x 8 = 32 quads and a facet length
  // of 160.
  EXPECT_EQ(countsOf(mesh.get()), (Counts{40, 72, 32, 160}));
  EXPECT_TRUE(testkit::isValidMesh(mesh.get()));
  EXPECT_TRUE(testkit::isConsistentlyOriented(mesh.get()));
  const int side = facing(mesh.get());
  EXPECT_NE(side, 0);
  // SubSlice returns the facet length that remains, so the three calls give 120, 80 and 40.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(SubSlice(rep(mesh.get()), rep(slice.get())), rep(mesh.get())->facetLen);
  EXPECT_EQ(countsOf(mesh.get()), twoRings);
  EXPECT_TRUE(testkit::isValidMesh(mesh.get()));
  EXPECT_EQ(facing(mesh.get()), side);
}

INSTANTIATE_TEST_SUITE_P(Cases, Direction, ::testing::Values(1.0f, -1.0f),
                         [](const auto& info) { return info.param > 0 ? std::string("Up") : std::string("Down"); });

TEST_F(Slices, RefusedSlicesChangeNothing) {
  ObjectPtr mesh{oneRing()};
  ObjectPtr slice{construct::ringXY(kRing, 1, 1)};
  char flip = 0;
  AddSlice(rep(mesh.get()), rep(slice.get()), &flip);
  ObjectPtr seven{construct::ringXY(kRing - 1, 1, 1)};
  ObjectPtr outside{construct::ringXY(kRing, 1, 1)};
  // Ring points are numbered from 0 to kRing - 1, so this index is the first one past the end.
  rep(outside.get())->edges[3].second = kRing;
  ObjectPtr crowded{construct::ringXY(kRing, 1, 1)};
  struct Refusal {
    const char* name;
    // Some cases damage the shared mesh instead of the slice. Each undo must restore exactly what
    // its arrange changed, since the next case and the checks after the loop use the same mesh.
    std::function<void()> arrange, undo;
    GEN3D* slice;
  };
  REP3D* m = rep(mesh.get());
  const Refusal cases[] = {
      {"NoRowLength", [&] { m->gridRow = 0; }, [&] { m->gridRow = kRing; }, slice.get()},
      {"RowLengthNotDividing", [&] { m->gridRow = 5; }, [&] { m->gridRow = kRing; }, slice.get()},
      {"SliceOfSevenPoints", [] {}, [] {}, seven.get()},
      {"EdgeLeavesTheRing", [] {}, [] {}, outside.get()},
      {"MoreEdgesThanTheMesh", [&] { m->numEdges = kRing - 1; }, [&] { m->numEdges = 3 * kRing; }, crowded.get()},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Taken after arrange, because one case changes the edge count itself and that value must
    // survive the refused calls.
    const Counts before = countsOf(mesh.get());
    // Clears the last message so that the check below sees one set by this case and not by an
    // earlier one.
    errSetStrError("");
    AddSlice(m, rep(c.slice), &flip);
    EXPECT_EQ(countsOf(mesh.get()), before);
    EXPECT_EQ(SubSlice(m, rep(c.slice)), -1);
    EXPECT_EQ(countsOf(mesh.get()), before);
    EXPECT_STRNE(errGetLongError(), "");
    c.undo();
  }
  // One ring left: nothing to remove.
  EXPECT_EQ(SubSlice(m, rep(slice.get())), 0);
  // One ring remains after the call above, which returned 0 as its facet length. A further removal
  // is refused with -1, so 0 is a success and must not be read as a failure.
  EXPECT_EQ(SubSlice(m, rep(slice.get())), -1);
  EXPECT_EQ(countsOf(mesh.get()), (Counts{8, 8, 0, 0}));
}

TEST_F(Slices, ASmoothedMeshGrowsAndShrinksThroughItsControlObject) {
  ObjectPtr shown{testkit::unitCube()};
  GEN3D* ctrl = oneRing();
  shown->status |= kCtrlSmoothing;
  // The control object is attached by hand: with the smoothing flag set, AddSlice and SubSlice
  // must work on it instead of on the cube.
  rep(shown.get())->ctrl = ctrl;
  ObjectPtr slice{construct::ringXY(kRing, 1, 1)};
  char flip = 0;
  AddSlice(rep(shown.get()), rep(slice.get()), &flip);
  AddSlice(rep(shown.get()), rep(slice.get()), &flip);
  EXPECT_EQ(rep(ctrl)->numPts, 3 * kRing);
  // Three rings shrink to two, which leaves one band of 8 quads at 5 entries each, 40 in total.
  EXPECT_EQ(SubSlice(rep(shown.get()), rep(slice.get())), 5 * kRing);
  EXPECT_EQ(rep(ctrl)->numPts, 2 * kRing);
  EXPECT_EQ(rep(shown.get())->numPts, 8);  // the cube itself is left alone
  // The pointer and the flag are cleared before the control object is freed, so the cube does not
  // refer to freed memory when it is released.
  rep(shown.get())->ctrl = nullptr;
  shown->status &= ~kCtrlSmoothing;
  Free_GEN3D(ctrl);
}

// A 2 x 2 square with a 1 x 1 square hole in z = 0.
std::vector<GEN3D*> holedSquare(bool holeReversed) {
  // Listed counterclockwise seen from +z, the same way round as the outer square. Reversing it
  // gives the opposite turn, and the prism must come out the same for both.
  std::vector<POINT3D> hole = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  if (holeReversed) std::reverse(hole.begin(), hole.end());
  return {curve({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, false), curve(hole, false)};
}

struct PrismCase {
  const char* name;
  bool holeReversed;
  POINT3D vector;
};

class Prism : public Slices, public ::testing::WithParamInterface<PrismCase> {};

TEST_P(Prism, SquareWithASquareHole) {
  std::vector<GEN3D*> curves = holedSquare(GetParam().holeReversed);
  ARRAY list = construct::arrayOf({curves[0], curves[1]});
  ObjectPtr prism{SweepAndCloseREP3D(list, &GetParam().vector)};
  // The curves are freed before the result is checked, so a null result does not leak them and the
  // prism is shown to stand without them.
  construct::freeAll(list);
  ASSERT_NE(prism, nullptr);
  EXPECT_TRUE(testkit::isValidMesh(prism.get()));
  EXPECT_TRUE(testkit::isConsistentlyOriented(prism.get()));
  const double height = std::fabs(GetParam().vector.z);
  // A zero vector gives no solid, just the flat face: the 4 outer and 4 hole points in one bridged
  // facet. The exact comparison is fine because the case passes a literal 0.
  if (height == 0) {
    EXPECT_EQ(rep(prism.get())->numPts, 8);
    EXPECT_EQ(rep(prism.get())->numFacets, 1);
    return;
  }
  EXPECT_EQ(rep(prism.get())->numPts, 16);
  EXPECT_EQ(rep(prism.get())->numFacets, 10);  // eight sides and two bridged caps
  // Turned outward: the signed volume is the prism's, not its negative.
  testkit::expectClosedSolid(prism.get());
  // The base area is 4 - 1 = 3, so a height of 2 gives 6. The downward case must also come out
  // positive.
  EXPECT_NEAR(testkit::signedVolume(prism.get()), 3 * height, 1e-5 * 3 * height);
}

INSTANTIATE_TEST_SUITE_P(Cases, Prism,
                         ::testing::Values(PrismCase{"HoleAgainstContour", true, {0, 0, 1}},
                                           PrismCase{"HoleLikeContour", false, {0, 0, 1}},
                                           PrismCase{"Downward", true, {0, 0, -2}},
                                           PrismCase{"ZeroVector", true, {0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Slices, PrismsOfOpenOrTinyCurvesAreRefused) {
  ObjectPtr open{curve({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true)};
  ObjectPtr two{curve({{0, 0, 0}, {1, 0, 0}}, false)};
  const POINT3D up{0, 0, 1};
  for (GEN3D* c : {open.get(), two.get()}) {
    ARRAY list = construct::arrayOf({c});
    // The guard starts after the list is built, so the list itself is not counted as a leak.
    testkit::LeakGuard guard;
    EXPECT_EQ(SweepAndCloseREP3D(list, &up), nullptr);
    EXPECT_EQ(guard.leaked(), 0);
    // Frees just the array, because the two curves belong to the ObjectPtr locals above.
    Free(list);
  }
}

}  // namespace
