// Refinement of selections: the three facet patterns on one quad against
// their counts, area and normals; neighbours gaining corners; a shared
// centre; curves with slice scales; tags and blending weights following
// split edges; control meshes; and what is left alone.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/meshtools.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "geokern/sweep.h"
#include "meshtools_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::ObjectPtr;
using meshtoolstest::P;
using meshtoolstest::rep;


// Puts facet f in the source object's selection, which TesselateGEN3D reads, so it has to be
// called before the refinement and not on the result.
void selectFacet(GEN3D* obj, int f) { MarkOccurREP3D(rep(obj), kOccurFacet, f, kTagSelected); }

// Corner counts come out in facet order, so comparing them with a list pins down the order of the
// result's facets as well as their shapes.
std::vector<int> cornerCounts(GEN3D* obj) {
  std::vector<int> out;
  for (const auto& f : testkit::countedLists(rep(obj)->facets, rep(obj)->numFacets)) out.push_back(int(f.size()));
  return out;
}

class Tessellation : public ::testing::Test {
 protected:
  // As a fixture member it is built before a test body runs and destroyed after it, so it outlives
  // the objects the body holds in ObjectPtr.
  testkit::WindowScope window_;
};

TEST_F(Tessellation, EachPatternOnOneQuadKeepsAreaValidityAndNormals) {
  struct Case {
    int flags;
    int points, edges;
    std::vector<int> corners;
  };
  // One quad starts with 4 points and 4 edges. The fan adds a centre and four spokes: 5 points, 8
  // edges. Quads add four mid points and a centre, with eight half sides and four spokes: 9 and
  // 12. Corners add only the mid points, with eight half sides and four inner edges: 8 and 12, the
  // inner quad listed before its triangles. The third row shows that quads win when both flags are
  // set.
  const Case cases[] = {
      {kTessFan, 5, 8, {3, 3, 3, 3}},
      {kTessQuads, 9, 12, {4, 4, 4, 4}},
      {kTessFan | kTessQuads, 9, 12, {4, 4, 4, 4}},
      {kTessCorners, 8, 12, {4, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    ObjectPtr quad(testkit::grid(1, 1));
    selectFacet(quad.get(), 0);
    const double area = AireDeveloppeeForme(quad.get());
    POINT3D* before = dataComputeFacetNormals(quad.get(), false);
    ObjectPtr out(TesselateGEN3D(quad.get(), c.flags, 1, nullptr));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(rep(out.get())->numPts, c.points) << c.flags;
    EXPECT_EQ(rep(out.get())->numEdges, c.edges) << c.flags;
    EXPECT_EQ(cornerCounts(out.get()), c.corners) << c.flags;
    EXPECT_TRUE(testkit::isValidMesh(out.get())) << c.flags;
    EXPECT_NEAR(AireDeveloppeeForme(out.get()), area, 1e-5) << c.flags;
    POINT3D* after = dataComputeFacetNormals(out.get(), false);
    // The source has a single facet, so all pieces must share its normal. A piece wound the other
    // way would keep the area but flip the sign here.
    for (int f = 0; f < rep(out.get())->numFacets; ++f) {
      EXPECT_NEAR(after[f].x, before[0].x, 1e-5);
      EXPECT_NEAR(after[f].y, before[0].y, 1e-5);
      EXPECT_NEAR(after[f].z, before[0].z, 1e-5);
    }
    EXPECT_EQ(rep(out.get())->facetOccur.selected, 0);
    EXPECT_EQ(rep(quad.get())->numFacets, 1);  // the source is untouched
    // The normal arrays belong to the caller and are released on each pass.
    Free(before);
    Free(after);
  }
}

TEST_F(Tessellation, AnUnselectedNeighbourGainsTheMidPointOfTheSharedEdge) {
  ObjectPtr strip(testkit::grid(2, 1));
  selectFacet(strip.get(), 0);
  ObjectPtr out(TesselateGEN3D(strip.get(), kTessQuads | kTessSelectCentres, 1, nullptr));
  // The four pieces of facet 0 come first and the neighbour last. Its fifth corner is the mid
  // point of the shared edge; without it the neighbour would keep one long side against two short
  // ones and the mesh would no longer join there.
  EXPECT_EQ(cornerCounts(out.get()), (std::vector<int>{4, 4, 4, 4, 5}));
  EXPECT_TRUE(testkit::isValidMesh(out.get()));
  EXPECT_EQ(rep(out.get())->ptOccur.selected, 1);  // the quad centre
  EXPECT_NEAR(AireDeveloppeeForme(out.get()), 2.0, 1e-5);
}

TEST_F(Tessellation, AGivenCentreServesEveryRefinedFacet) {
  ObjectPtr strip(testkit::grid(2, 1));
  selectFacet(strip.get(), 0);
  selectFacet(strip.get(), 1);
  // The point lies far off the strip, so a centre computed from the facets could not pass for it.
  POINT3D centre = P(7, 7, 7);
  ObjectPtr out(TesselateGEN3D(strip.get(), kTessFan | kTessSelectCentres, 1, &centre));
  // The strip has 6 points and each of the two facets adds its own centre. The new points follow
  // the old ones, at 6 and 7, and stay separate although they coincide.
  ASSERT_EQ(rep(out.get())->numPts, 8);
  for (int i = 6; i < 8; ++i) {
    EXPECT_FLOAT_EQ(rep(out.get())->points[i].x, 7);
    EXPECT_FLOAT_EQ(rep(out.get())->points[i].y, 7);
  }
  EXPECT_EQ(rep(out.get())->ptOccur.selected, 2);
}

TEST_F(Tessellation, ACurveEdgeGetsEvenlySpacedPointsAndSliceScalesFollow) {
  ObjectPtr line(testkit::polyline(3));
  // Edge 1 joins the points at x = 1 and x = 2. With a count of 2 it receives two points, at 1 +
  // 1/3 and 1 + 2/3, while edge 0 stays whole.
  MarkOccurREP3D(rep(line.get()), kOccurEdge, 1, kTagSelected);
  // The scale rises by 3 along the split edge, so interpolation gives 2 and 3 at the thirds, which
  // copying either end's value would not.
  const double scales[3] = {0, 1, 4};
  stampInsert(line.get(), kSlicesScalingClass, kSlicesScalingName, scales, sizeof scales);
  ObjectPtr out(TesselateGEN3D(line.get(), kTessFan, 2, nullptr));
  ASSERT_EQ(rep(out.get())->numPts, 5);
  // On a curve the new points are inserted between the ends of their edge, not appended, so x must
  // rise along the array.
  const float xs[5] = {0, 1, 4 / 3.0f, 5 / 3.0f, 2};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(rep(out.get())->points[i].x, xs[i], 1e-6);
  EXPECT_EQ(rep(out.get())->numEdges, 4);
  EXPECT_TRUE(testkit::isValidMesh(out.get()));
  const auto* s = static_cast<const double*>(stampGetData(out.get(), kSlicesScalingClass, kSlicesScalingName));
  ASSERT_NE(s, nullptr);
  const double expected[5] = {0, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(s[i], expected[i]);
}

TEST_F(Tessellation, EdgeTagsAndWeightsFollowBothHalvesOfTheirEdge) {
  for (int flags : {kTessQuads, kTessCorners}) {
    ObjectPtr quad(testkit::grid(1, 1));
    selectFacet(quad.get(), 0);
    NewAlphaBlending(quad.get(), kBlendVertices | kBlendEdges, 0.0);
    // Edge 2 alone gets weight 1 and the crease tag; the other three sides stay at 0, so anything
    // that leaks onto another edge shows up.
    GetAllAlphaBlending(quad.get(), kBlendEdges)[2] = 1.0;
    MarkOccurREP3D(rep(quad.get()), kOccurEdge, 2, kTagCrease);
    const EDGE sharp = rep(quad.get())->edges[2];
    const POINT3D a = rep(quad.get())->points[sharp.first], b = rep(quad.get())->points[sharp.second];
    ObjectPtr out(TesselateGEN3D(quad.get(), flags, 1, nullptr));
    // The split point is found by position, because its index depends on the pattern. Comparing x
    // and z is enough for a grid that lies flat in y.
    auto atMid = [&](int i) {
      const POINT3D& p = rep(out.get())->points[i];
      return std::fabs(p.x - (a.x + b.x) / 2) < 1e-6 && std::fabs(p.z - (a.z + b.z) / 2) < 1e-6;
    };
    ASSERT_TRUE(HasAlphaBlending(out.get(), kBlendEdges));
    const double* w = GetAllAlphaBlending(out.get(), kBlendEdges);
    int heavy = 0;
    for (int e = 0; e < rep(out.get())->numEdges; ++e) {
      const EDGE& ed = rep(out.get())->edges[e];
      // A half of the sharp side joins its mid point to one of its old ends, which keep their
      // indices. The mid point also has edges into the facet's interior, and those must carry
      // neither weight nor tag.
      const bool onSharp = (atMid(ed.first) && (ed.second == sharp.first || ed.second == sharp.second)) ||
                           (atMid(ed.second) && (ed.first == sharp.first || ed.first == sharp.second));
      EXPECT_EQ(w[e], onSharp ? 1.0 : 0.0) << flags << " edge " << e;
      EXPECT_EQ(HasTagOccurREP3D(rep(out.get()), kOccurEdge, e, kTagCrease), onSharp) << flags << " edge " << e;
      heavy += onSharp;
    }
    // Without this count the loop would also pass if no edge of the result were recognised as a
    // half.
    EXPECT_EQ(heavy, 2) << flags;
  }
}

TEST_F(Tessellation, ASmoothedMeshIsRefinedThroughItsControlMesh) {
  ObjectPtr smooth(NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1));
  // The selection goes on the control mesh, since that is what gets refined, not on the smoothed
  // facets.
  selectFacet(rep(smooth.get())->ctrl, 0);
  const int shown = rep(smooth.get())->numFacets;
  ObjectPtr out(TesselateGEN3D(smooth.get(), kTessQuads, 1, nullptr));
  // One of the cube's six facets becomes four and the other five remain: 4 + 5 = 9.
  EXPECT_EQ(rep(rep(out.get())->ctrl)->numFacets, 9);
  EXPECT_TRUE(testkit::isClosedMesh(rep(out.get())->ctrl));
  EXPECT_GT(rep(out.get())->numFacets, shown);  // regenerated
  const auto* info = static_cast<SMOOTHING*>(rep(out.get())->ctrlInfo);
  ASSERT_NE(info, nullptr);
  // Cached levels built from the old control mesh would not fit the refined one, so each slot has
  // to be empty. The cache array itself may be absent.
  for (int k = 0; info->levelCache && k < kSmoothCacheLevels; ++k) EXPECT_EQ(info->levelCache[k], nullptr) << k;
}

TEST_F(Tessellation, WithoutSelectionOrWithAnEdgelessSideTheCopyIsUnchanged) {
  ObjectPtr grid(testkit::grid(2, 2));
  ObjectPtr out(TesselateGEN3D(grid.get(), kTessQuads, 1, nullptr));
  // Even with nothing to refine the result is a separate object, so source and result can each be
  // freed by their own owner.
  ASSERT_NE(out.get(), grid.get());
  EXPECT_EQ(rep(out.get())->numPts, 9);
  EXPECT_EQ(rep(out.get())->numFacets, 4);

  ObjectPtr quad(testkit::grid(1, 1));
  // Lowering the count hides the last edge while the facet still has four sides. Both patterns
  // need a mid point on every side, so the facet stays whole, and the count of 4 points shows that
  // no stray mid point or centre is left behind.
  rep(quad.get())->numEdges = 3;  // one side without its edge
  selectFacet(quad.get(), 0);
  for (int flags : {kTessQuads, kTessCorners}) {
    ObjectPtr kept(TesselateGEN3D(quad.get(), flags, 1, nullptr));
    EXPECT_EQ(rep(kept.get())->numFacets, 1) << flags;
    EXPECT_EQ(rep(kept.get())->numPts, 4) << flags;
  }
}

}  // namespace
