// Tag propagation over objects.
#include <string>

#include <gtest/gtest.h>

#include "geokern/control.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/tagprop.h"
#include "geokern/topology.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;

// Counts the elements that carry at least one of the given bits. The test of s.tags in the loop
// condition makes a set without a tag array count as 0.
int countTagged(const Occur& s, uint8_t bits) {
  int n = 0;
  for (int i = 0; s.tags && i < s.count; ++i) n += (s.tags[i] & bits) != 0;
  return n;
}

// The unit cube's bottom (y = 0) face is facet 0, its points 0 to 3.
class TagProp : public ::testing::Test {
 protected:
  void SetUp() override { cube_ = testkit::unitCube(); }
  void TearDown() override { Free_GEN3D(cube_); }
  REP3D* cube() { return rep(cube_); }
  // As a member, the window exists before SetUp makes the cube and goes away only after TearDown
  // has freed it.
  testkit::WindowScope window_;
  GEN3D* cube_ = nullptr;
};

// An edge or corner is hidden only when no visible facet uses it. Hiding one face of the cube
// therefore hides none, since its neighbours still show them; hiding all six hides all 8 points
// and 12 edges.
TEST_F(TagProp, HiddenTagsFollowTheHiddenFacets) {
  MarkOccurREP3D(cube(), kOccurFacet, 0, kTagHidden);
  PropagateHiddenTagsGEN3D(cube_);
  EXPECT_EQ(countTagged(cube()->ptOccur, kTagHidden), 0);
  EXPECT_EQ(countTagged(cube()->edgeOccur, kTagHidden), 0);
  // The facet-to-edge table must not remain on the mesh after the call.
  EXPECT_EQ(cube()->topo.facetEdges, nullptr);
  MarkAllOccurREP3D(cube(), kOccurFacet, kTagHidden);
  PropagateHiddenTagsGEN3D(cube_);
  EXPECT_EQ(countTagged(cube()->ptOccur, kTagHidden), 8);
  EXPECT_EQ(countTagged(cube()->edgeOccur, kTagHidden), 12);
}

TEST_F(TagProp, ASideWithoutAnEdgeRevealsItsCornersOnly) {
  // Drop the bottom face's edge 0-1 from the edge list.
  for (int e = 0; e < cube()->numEdges; ++e) {
    const EDGE ed = cube()->edges[e];
    // Either direction counts, as the edge may be stored as 0-1 or 1-0.
    if ((ed.first == 0 && ed.second == 1) || (ed.first == 1 && ed.second == 0)) {
      // The last edge fills the gap and the count shrinks, which changes that edge's index; it
      // does no harm here because no edge tags exist yet.
      cube()->edges[e] = cube()->edges[cube()->numEdges - 1];
      --cube()->numEdges;
      break;
    }
  }
  // Only the bottom face is visible.
  MarkAllOccurREP3D(cube(), kOccurFacet, kTagHidden);
  UnmarkOccurREP3D(cube(), kOccurFacet, 0, kTagHidden);
  PropagateHiddenTagsGEN3D(cube_);
  // Corners 0 and 1 must be revealed even though the side between them has no edge entry.
  for (int p = 0; p < 4; ++p) EXPECT_FALSE(HasTagOccurREP3D(cube(), kOccurPoint, p, kTagHidden)) << p;
  // Of the 11 edges left, the visible face uses three, so 8 stay hidden.
  EXPECT_EQ(countTagged(cube()->edgeOccur, kTagHidden), cube()->numEdges - 3);
}

TEST_F(TagProp, SelectedPointsBecomeASelectedFacet) {
  for (int p = 0; p < 4; ++p) MarkOccurREP3D(cube(), kOccurPoint, p, kTagSelected);
  ConvertVtxTags2FacetTagsGEN3D(cube_, kTagSelected, kTagSelected);
  EXPECT_EQ(cube()->facetOccur.selected, 1);
  EXPECT_TRUE(HasTagOccurREP3D(cube(), kOccurFacet, 0, kTagSelected));
  // The conversion uses up the point selection once it has become a facet selection.
  EXPECT_EQ(cube()->ptOccur.selected, 0);
  // Three of the four: no facet, and the points keep their selection.
  ResetOccur(&cube()->facetOccur);
  // The points are tagged afresh because the first conversion cleared them.
  for (int p = 0; p < 3; ++p) MarkOccurREP3D(cube(), kOccurPoint, p, kTagSelected);
  ConvertVtxTags2FacetTagsGEN3D(cube_, kTagSelected, kTagSelected);
  EXPECT_EQ(cube()->facetOccur.selected, 0);
  EXPECT_EQ(cube()->ptOccur.selected, 3);
  // Propagation alone keeps the point tags.
  MarkOccurREP3D(cube(), kOccurPoint, 3, kTagSelected);
  // Here the source and target bits differ, so the facet shows the new bit while the four points
  // keep theirs.
  PropagateVtxTags2FacetTagsGEN3D(cube_, kTagSelected, kTagCrease);
  EXPECT_TRUE(HasTagOccurREP3D(cube(), kOccurFacet, 0, kTagCrease));
  EXPECT_EQ(cube()->ptOccur.selected, 4);
}

TEST_F(TagProp, CurvesTakeEdgeTagsAndNoFacetTags) {
  GEN3D* curve = testkit::polyline(4);
  // Asking for facets along with points and edges makes the call skip the curve altogether, not
  // just the facet part.
  MarkGEN3D(curve, kOccurPoint | kOccurEdge | kOccurFacet, kTagSelected, 1);
  EXPECT_EQ(rep(curve)->ptOccur.selected, 0);
  EXPECT_EQ(rep(curve)->edgeOccur.selected, 0);
  MarkGEN3D(curve, kOccurPoint | kOccurEdge, kTagSelected, 1);
  EXPECT_EQ(rep(curve)->ptOccur.selected, 4);
  EXPECT_EQ(rep(curve)->edgeOccur.selected, 3);
  MarkGEN3D(curve, kOccurEdge, kTagSelected, 0);
  // Points 0 to 2 stay selected. An edge needs both ends, so 0-1 and 1-2 get the tag and 2-3 does
  // not, giving 2 below.
  UnmarkOccurREP3D(rep(curve), kOccurPoint, 3, kTagSelected);
  PropagateVtxTags2FacetTagsGEN3D(curve, kTagSelected, kTagCrease);
  EXPECT_EQ(countTagged(rep(curve)->edgeOccur, kTagCrease), 2);
  Free_GEN3D(curve);
}

TEST_F(TagProp, ACameraGetsItsThreePointsSelected) {
  GEN3D* camera = Init_GEN3D(kKindCamera, nullptr);
  // The group takes in the curve made inline here, which is released with the tree.
  GEN3D* tree = testkit::groupOf({camera, testkit::polyline(2)});
  MarkGEN3D(tree, kOccurPoint, kTagSelected, 1);
  auto* c = static_cast<CAMERA3D*>(camera);
  // The camera keeps its own tag array and count instead of an occurrence set, and marking the
  // group has to reach them.
  EXPECT_EQ(c->tagged, 3);
  for (uint8_t t : c->tags) EXPECT_EQ(t, kTagSelected);
  MarkGEN3D(tree, kOccurPoint, kTagSelected, 0);
  EXPECT_EQ(c->tagged, 0);
  Free_GEN3D(tree);
}

TEST_F(TagProp, ControlPointModeMarksTheControlObject) {
  GEN3D* ctrl = testkit::unitCube();
  GEN3D* smoothed = testkit::grid(2, 2);
  // Both bits are needed for this test: one makes the object controlled, the other selects control
  // point mode.
  smoothed->status |= kCtrlSmoothing | kStatusCtrlPoints;
  rep(smoothed)->ctrl = ctrl;
  garbyEnterSafe();
  rep(smoothed)->ctrlInfo = Alloc(1, sizeof(SMOOTHING));
  garbyGoOutSafe();
  MarkGEN3D(smoothed, kOccurFacet, kTagSelected, 1);
  EXPECT_EQ(rep(ctrl)->facetOccur.selected, 6);
  // The smoothed mesh must not even get a tag array, as the marking went to the control object
  // instead.
  EXPECT_EQ(rep(smoothed)->facetOccur.tags, nullptr);
  // Edge tags to point tags go through the control object too.
  MarkOccurREP3D(rep(ctrl), kOccurEdge, 0, kTagCrease);
  PropagateEdgeTags2VtxTagsGEN3D(smoothed, kTagCrease, kTagWork);
  // One tagged edge passes its tag to its two end points.
  EXPECT_EQ(countTagged(rep(ctrl)->ptOccur, kTagWork), 2);
  EXPECT_TRUE(HasTagOccurREP3D(rep(ctrl), kOccurPoint, rep(ctrl)->edges[0].first, kTagWork));
  // The control object's facets are all selected at this point, yet the status bit stays off; it
  // takes a selected point, added next, to set it.
  MarkBeingModifiedGEN3D(smoothed);
  EXPECT_FALSE(smoothed->status & kStatusBeingModified);
  MarkOccurREP3D(rep(ctrl), kOccurPoint, 2, kTagSelected);
  MarkBeingModifiedGEN3D(smoothed);
  EXPECT_TRUE(smoothed->status & kStatusBeingModified);
  UnmarkBeingModifiedGEN3D(smoothed);
  EXPECT_FALSE(smoothed->status & kStatusBeingModified);
  // Frees the control object too, which hangs on this one and is not freed by itself.
  Free_GEN3D(smoothed);
}

// A conversion clears the source bit and sets the target bit on the same elements.
TEST_F(TagProp, ConvertTagsMovesBitsOnSelectedSetsOnly) {
  MarkOccurREP3D(cube(), kOccurEdge, 2, kTagSelected);
  MarkOccurREP3D(cube(), kOccurEdge, 5, kTagSelected);
  ConvertTagsGEN3D(cube_, kOccurEdge, kTagSelected, kTagCrease);
  EXPECT_EQ(cube()->edgeOccur.selected, 0);
  EXPECT_EQ(countTagged(cube()->edgeOccur, kTagCrease), 2);
  // Nothing selected: a conversion from the selection does nothing.
  ConvertTagsGEN3D(cube_, kOccurEdge, kTagSelected, kTagHidden);
  EXPECT_EQ(countTagged(cube()->edgeOccur, kTagHidden), 0);
  // The crease bit works as a source although the selection count is 0, so an empty selection
  // stops only conversions that start from the selected bit.
  ConvertTagsGEN3D(cube_, kOccurEdge, kTagCrease, kTagHidden);
  EXPECT_EQ(countTagged(cube()->edgeOccur, kTagHidden), 2);
  EXPECT_EQ(countTagged(cube()->edgeOccur, kTagCrease), 0);
}

TEST_F(TagProp, BackFacetsAreHiddenAndUnmarkClearsAll) {
  // The eye is above z = 1 and within the cube's x and y range, so it lies behind the planes of
  // the four side faces and of the face at z = 0.
  const POINT3D eye{0.5f, 0.5f, 10};
  MarkBackFacetsGEN3D(cube_, &eye);
  // Only the facet at z = 1 faces the eye; its edges and corners stay shown.
  EXPECT_EQ(countTagged(cube()->facetOccur, kTagHidden), 5);
  // The facing facet keeps its 4 edges and 4 corners visible: 12 - 4 = 8 edges and 8 - 4 = 4
  // points are hidden.
  EXPECT_EQ(countTagged(cube()->edgeOccur, kTagHidden), 8);
  EXPECT_EQ(countTagged(cube()->ptOccur, kTagHidden), 4);
  UnmarkBackFacetsGEN3D(cube_);
  EXPECT_EQ(countTagged(cube()->facetOccur, kTagHidden), 0);
  EXPECT_EQ(countTagged(cube()->edgeOccur, kTagHidden), 0);
  EXPECT_EQ(countTagged(cube()->ptOccur, kTagHidden), 0);
}

}  // namespace
