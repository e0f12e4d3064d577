// Marks of the derived edges, the stretch marks of an edit and the tension
// change of quad-smoothed shapes.
#include <vector>

#include "quadsmooth_fixture.h"

namespace {

using namespace quadtest;

class QuadMarks : public QuadTest {
 protected:
  // A smoothed shape over ctrl at the rank, every edge and facet tagged.
  GEN3D* build(GEN3D* ctrl, int rank) {
    for (int f = 0; f < rep(ctrl)->numFacets; ++f) MarkOccurREP3D(rep(ctrl), kOccurFacet, f, kTagSmoothEdge);
    GEN3D* obj = quadSmoothed(ctrl, rank);
    QuarnSmoothPolesREP3D(rep(obj));
    EXPECT_EQ(QuarnSmoothComputePtsTopoREP3D(rep(obj)), 1);
    return obj;
  }
  static int tagged(Occur& s, uint8_t bits) {
    int n = 0;
    for (int i = 0; s.tags && i < s.count; ++i) n += (s.tags[i] & bits) == bits;
    return n;
  }
};

TEST_F(QuadMarks, StretchMarksOfOneInnerGridVertexAndOfNoSelection) {
  testkit::ObjectPtr obj(build(grid(4, 4), 1));
  REP3D* c = ctrlOf(obj.get());
  tagPoint(c, 12, kTagSelected);  // (2, 2), two rings from the border
  SetMarks2StretchQuarnSmoothingGEN3D(obj.get());
  EXPECT_EQ(tagged(c->ptOccur, kTagChanged), 21);
  EXPECT_EQ(tagged(c->edgeOccur, kTagChanged), 16);
  EXPECT_EQ(tagged(c->facetOccur, kTagChanged), 12);
  UnsetMarks2StretchQuarnSmoothingGEN3D(obj.get());
  EXPECT_EQ(tagged(c->ptOccur, kTagChanged) + tagged(c->edgeOccur, kTagChanged) + tagged(c->facetOccur, kTagChanged), 0);

  UnmarkOccurREP3D(c, kOccurPoint, 12, kTagSelected);
  SetMarks2StretchQuarnSmoothingGEN3D(obj.get());
  EXPECT_EQ(tagged(c->ptOccur, kTagChanged), c->numPts);
  EXPECT_EQ(tagged(c->edgeOccur, kTagChanged), c->numEdges);
  EXPECT_EQ(tagged(c->facetOccur, kTagChanged), c->numFacets);
}

TEST_F(QuadMarks, DerivedEdgesFollowHiddenCreaseAndChangedControlEdges) {
  testkit::ObjectPtr obj(build(testkit::unitCube(), 2));
  REP3D* s = rep(obj.get());
  REP3D* c = ctrlOf(obj.get());
  // Derived edges of control edge e start at 4 e (every edge smoothed, m = 4).
  tagEdge(c, 3, kTagHidden);
  QuarnSmoothSetHiddenMarksREP3D(s);
  EXPECT_EQ(tagged(s->edgeOccur, kTagHidden), 4);
  for (int i = 12; i < 16; ++i) EXPECT_TRUE(HasTagOccurREP3D(s, kOccurEdge, i, kTagHidden)) << i;
  UnmarkOccurREP3D(c, kOccurEdge, 3, kTagHidden);
  QuarnSmoothSetHiddenMarksREP3D(s);
  EXPECT_EQ(tagged(s->edgeOccur, kTagHidden), 0);

  tagEdge(c, 5, kTagChanged);
  EXPECT_EQ(QuarnMarkChangingEdges(s), 0);
  EXPECT_EQ(tagged(s->edgeOccur, kTagChanged), 4);
  EXPECT_TRUE(HasTagOccurREP3D(s, kOccurEdge, 20, kTagChanged));
  QuarnUnmarkChangingEdges(s);
  EXPECT_EQ(tagged(s->edgeOccur, kTagChanged), 0);

  // A crease edge: its derived edges become crease lines, and the rewrite
  // drops the changing and hidden marks they had.
  tagEdge(c, 7, kTagCrease);
  Put_cassures(s);
  for (int i = 28; i < 32; ++i) MarkOccurREP3D(s, kOccurEdge, i, uint8_t(kTagChanged | kTagHidden));
  QuarnSmoothSetBrokenMarksREP3D(s);
  for (int i = 28; i < 32; ++i) EXPECT_EQ(GetTagOccur(&s->edgeOccur, i), kTagCrease | kTagSubdivEdge) << i;
  // A full rebuild sets both kinds of marks.
  tagEdge(c, 3, kTagHidden);
  ASSERT_EQ(QuarnSmoothComputePtsTopoREP3D(s), 1);
  EXPECT_EQ(tagged(s->edgeOccur, kTagCrease | kTagSubdivEdge), 4);
  EXPECT_EQ(tagged(s->edgeOccur, kTagHidden), 4);
}

TEST_F(QuadMarks, PartialRecomputationKeepsPointsOutsideTheMarkedRegion) {
  testkit::ObjectPtr obj(build(grid(6, 6), 2));
  REP3D* s = rep(obj.get());
  REP3D* c = ctrlOf(obj.get());
  const int dragged = 3 * 7 + 3;  // the centre vertex
  c->points[dragged].z = 0.5f;
  FreeTopoParam(c);
  InitTopoParam(c);
  std::vector<POINT3D> before(s->points, s->points + s->numPts);
  tagPoint(c, dragged, kTagSelected);
  SetMarks2StretchQuarnSmoothingGEN3D(obj.get());
  s->status |= kStatusBeingModified;
  QuarnSmoothPolesREP3D(s);
  QuarnSmoothPtsREP3D(s);
  s->status &= ~kStatusBeingModified;
  std::vector<POINT3D> partial(s->points, s->points + s->numPts);
  // Changed derived edges are marked by the points step.
  EXPECT_GT(tagged(s->edgeOccur, kTagChanged), 0);

  UnsetMarks2StretchQuarnSmoothingGEN3D(obj.get());
  QuarnSmoothPolesREP3D(s);
  ASSERT_EQ(QuarnSmoothComputePtsTopoREP3D(s), 1);
  // Two rings from the border of a regular grid the edit gives what a full
  // recomputation gives, everywhere.
  int moved = 0;
  for (int i = 0; i < s->numPts; ++i) {
    moved += dist(partial[size_t(i)], before[size_t(i)]) > 0;
    EXPECT_TRUE(near(partial[size_t(i)], s->points[i], 1e-5)) << i;
  }
  EXPECT_GT(moved, 0);
}

TEST_F(QuadMarks, TensionSetsTheSelectedEdgeWeightsOnce) {
  testkit::ObjectPtr obj(build(testkit::unitCube(), 1));
  REP3D* c = ctrlOf(obj.get());
  // Without weights nothing changes.
  std::vector<POINT3D> before(rep(obj.get())->points, rep(obj.get())->points + rep(obj.get())->numPts);
  EXPECT_EQ(UpdateQuarnTension(obj.get(), 0.5, 1), 0);
  EXPECT_FALSE(HasAlphaBlending(c, kBlendEdges));
  NewAlphaBlending(c, kBlendEdges, 0.0);
  MarkOccurREP3D(c, kOccurEdge, 2, 0x08);
  UpdateQuarnTension(obj.get(), 0.5, 1);
  for (int e = 0; e < c->numEdges; ++e) EXPECT_EQ(GetAlphaBlending(c, kBlendEdges, e), e == 2 ? 0.5 : 0.0) << e;
  int moved = 0;
  for (int i = 0; i < rep(obj.get())->numPts; ++i) moved += dist(rep(obj.get())->points[i], before[size_t(i)]) > 1e-6;
  EXPECT_GT(moved, 0);
  // Through the tree operation the shift is applied once (and clamped).
  UpdateAlphaBlendingGEN3D(obj.get(), 0.25, 0);
  EXPECT_EQ(GetAlphaBlending(c, kBlendEdges, 2), 0.75);
  UpdateAlphaBlendingGEN3D(obj.get(), 5.0, 1);
  EXPECT_EQ(GetAlphaBlending(c, kBlendEdges, 2), 2.0);
}

}  // namespace
