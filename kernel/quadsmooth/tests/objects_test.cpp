// Quad-smoothed objects: creation over trees, smoothed tags, updates after
// moves and topology changes, rank changes and the refused ranks.
#include <cmath>
#include <vector>

#include "geokern/group.h"
#include "geokern/scale.h"
#include "geokern/smooth.h"
#include "quadsmooth_fixture.h"

namespace {

using namespace quadtest;

// Takes quad-smoothed objects through creation, updates, rank changes and mirroring, and checks
// the derived counts, tags and mesh validity. The base class keeps a window open during each test,
// since the Bezier table lives there. An object takes over the control mesh it is built on, so a
// test frees that mesh itself only when creation was refused.
class QuadObjects : public QuadTest {};

TEST_F(QuadObjects, CubeAtRankTwoIsClosedWithItsVisibleEdges) {
  testkit::ObjectPtr obj(NewMeshSmoothREP3D(testkit::unitCube(), kSchemeQuad, 2, 7, 9));
  ASSERT_TRUE(obj);
  REP3D* s = rep(obj.get());
  // A quad at rank r is cut into 2 r by 2 r pieces, so rank 2 gives 6 * 16 = 96 facets. Each of
  // the 12 cube edges is cut into four, which makes the 48 visible edges.
  EXPECT_EQ(s->numFacets, 96);
  EXPECT_TRUE(testkit::isClosedMesh(obj.get()));
  EXPECT_EQ(QuarnNumVisibleEdgesREP3D(s), 48);
  EXPECT_EQ(record(obj.get())->param1, 7);
  EXPECT_EQ(record(obj.get())->param2, 9);
  // A smoothed source is copied, not wrapped.
  testkit::ObjectPtr copy(NewQuarnSmoothREP3D(obj.get(), 1, 0, 0));
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), obj.get());
  // The rank of 1 passed for the copy has no effect: it keeps the source's rank 2 and with it the
  // 96 facets.
  EXPECT_EQ(rep(copy.get())->numFacets, 96);
  EXPECT_EQ(record(copy.get())->levels, 2);
  // Rank 0 shows the control mesh.
  ASSERT_EQ(QuarnChangeRangREP3D(s, 0), 1);
  EXPECT_EQ(s->numFacets, 6);
  EXPECT_EQ(QuarnNumVisibleEdgesREP3D(s), 12);
}

TEST_F(QuadObjects, OneTaggedFacetSmoothsOnlyItAndItsSides) {
  GEN3D* ctrl = grid(2, 1);
  // With no facet tagged the whole mesh is smoothed, as the cube tests show. A single tag
  // restricts smoothing to that facet.
  MarkOccurREP3D(rep(ctrl), kOccurFacet, 1, kTagSmoothEdge);
  testkit::ObjectPtr obj(NewQuarnSmoothREP3D(ctrl, 1, 0, 0));
  ASSERT_TRUE(obj);
  int smoothEdges = 0;
  for (int e = 0; e < rep(ctrl)->numEdges; ++e) smoothEdges += HasTagOccurREP3D(rep(ctrl), kOccurEdge, e, kTagSmoothEdge);
  EXPECT_EQ(smoothEdges, 4);
  // The untagged quad stays one facet, though a side it shares is now cut, and the tagged one
  // becomes 2 by 2 pieces.
  EXPECT_EQ(rep(obj.get())->numFacets, 1 + 4);
  EXPECT_TRUE(testkit::isValidMesh(obj.get()));
}

TEST_F(QuadObjects, UpdatesFollowMovesAndTopologyChanges) {
  testkit::ObjectPtr obj(NewQuarnSmoothREP3D(testkit::unitCube(), 1, 0, 0));
  REP3D* s = rep(obj.get());
  REP3D* c = ctrlOf(obj.get());
  std::vector<POINT3D> before(s->points, s->points + s->numPts);
  UpdateQuarnSmoothREP3D(obj.get(), 0);
  for (int i = 0; i < c->numPts; ++i) EXPECT_FALSE(HasTagOccurREP3D(c, kOccurPoint, i, kTagChanged)) << i;
  // Nothing moved, so the points must be bit for bit the same and not merely close.
  for (int i = 0; i < s->numPts; ++i) EXPECT_EQ(dist(s->points[i], before[size_t(i)]), 0.0) << i;

  c->points[0].z -= 0.5f;
  UpdateQuarnSmoothREP3D(obj.get(), 0);
  EXPECT_TRUE(HasTagOccurREP3D(c, kOccurPoint, 0, kTagChanged));
  // The derived points begin with the control points under the same indices, so the moved corner
  // can be compared directly.
  EXPECT_TRUE(near(s->points[0], c->points[0], 0));
  EXPECT_TRUE(testkit::isClosedMesh(obj.get()));

  // A topology change drops the crease tags and smooths everything again.
  tagEdge(c, 0, kTagCrease);
  // The second argument tells the update what changed: 0 above for moved points at most, 2 here
  // for a new topology.
  UpdateQuarnSmoothREP3D(obj.get(), 2);
  for (int e = 0; e < c->numEdges; ++e) {
    EXPECT_FALSE(HasTagOccurREP3D(c, kOccurEdge, e, kTagCrease)) << e;
    EXPECT_TRUE(HasTagOccurREP3D(c, kOccurEdge, e, kTagSmoothEdge)) << e;
  }
  EXPECT_EQ(s->numFacets, 24);
  EXPECT_TRUE(testkit::isClosedMesh(obj.get()));
}

// Points and a facet added to the control mesh behind the update's back:
// the record was made for other counts, so the update rebuilds rather than
// reading its arrays by the new indices.
TEST_F(QuadObjects, ControlCountChangeCountsAsTopologyChange) {
  GEN3D* ctrl = grid(1, 1);
  testkit::ObjectPtr obj(NewQuarnSmoothREP3D(ctrl, 1, 0, 0));
  // One quad at rank 1 has 4 corners, 4 edge points and a centre.
  ASSERT_EQ(rep(obj.get())->numPts, 9);
  REP3D* c = rep(ctrl);
  // The projected points run parallel to the points, so both arrays grow to six entries before
  // numPts is raised.
  c->points = static_cast<POINT3D*>(Realloc(c->points, 6 * int(sizeof(POINT3D))));
  c->proj = static_cast<PROJ_POINT*>(Realloc(c->proj, 6 * int(sizeof(PROJ_POINT))));
  c->points[4] = P(2, 0, 0);
  c->points[5] = P(2, 1, 0);
  c->numPts = 6;
  // The new quad joins the old one along the side 1 - 3 and turns the same way round. Only three
  // of its sides are new, hence 4 + 3 = 7 edges below.
  const int added[4] = {1, 4, 5, 3};
  Cree_facette_forme(c, 4, added);
  Cree_aretes_forme(c);
  ReallocOccur(&c->ptOccur, 6);
  ReallocOccur(&c->facetOccur, 2);
  ASSERT_EQ(c->numEdges, 7);

  // The argument says that the topology is unchanged; the rebuild has to come from comparing the
  // counts kept in the record with those of the control mesh.
  UpdateQuarnSmoothREP3D(obj.get(), 0);

  // Two quads at rank 1: 6 + 7 edge points + 2 centres, 8 quads.
  EXPECT_EQ(rep(obj.get())->numPts, 15);
  EXPECT_EQ(rep(obj.get())->numFacets, 8);
  EXPECT_EQ(record(obj.get())->ctrlPoints, 6);
  EXPECT_EQ(record(obj.get())->ctrlEdges, 7);
  EXPECT_TRUE(testkit::isValidMesh(obj.get()));
}

TEST_F(QuadObjects, RefusedRanksChangeNothing) {
  // One rank is negative and two are far too large: 1 << 20 would cut each cube side into 2 to the
  // 42nd facets.
  for (int r : {-1, 1 << 20, 1 << 29}) {
    SCOPED_TRACE(r);
    GEN3D* source = testkit::unitCube();
    errSetStrError("");
    EXPECT_EQ(NewQuarnSmoothREP3D(source, r, 0, 0), nullptr);
    EXPECT_STRNE(errGetLongError(), "");
    // After a refusal the source is unmarked and still belongs to the caller, who frees it.
    EXPECT_FALSE(source->status & kCtrlSmoothing);
    Free_GEN3D(source);
  }
  testkit::ObjectPtr obj(NewQuarnSmoothREP3D(testkit::unitCube(), 1, 0, 0));
  EXPECT_EQ(QuarnChangeRangREP3D(rep(obj.get()), -3), 0);
  EXPECT_EQ(record(obj.get())->levels, 1);
  EXPECT_EQ(rep(obj.get())->numFacets, 24);
}

TEST_F(QuadObjects, GroupWithALightKeepsTheLight) {
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  GEN3D* group = testkit::groupOf({testkit::unitCube(), light});
  testkit::ObjectPtr out(NewMeshSmoothREP3D(group, kSchemeQuad, 1, 0, 0));
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->status & kKindGroup);
  GEN3D* first = static_cast<GROUP3D*>(out.get())->child;
  ASSERT_TRUE(first && first->next);
  EXPECT_EQ(rep(first)->numFacets, 24);
  EXPECT_TRUE(first->next->status & kKindSpot);
  // The group's order is kept, with the smoothed cube first and the light second, and nothing is
  // added behind them.
  EXPECT_EQ(first->next->next, nullptr);
  // The source group's shell is left; its children now belong to the result.
  static_cast<GROUP3D*>(group)->child = nullptr;
  Free_GEN3D(group);
  Free_GEN3D(light);
}

TEST_F(QuadObjects, FiveSidedFacetIsFilled) {
  GEN3D* ctrl = shape({P(0, 0, 0), P(1, 0, 0), P(1.5, 1, 0), P(0.5, 1.6, 0), P(-0.5, 1, 0)}, {5, 0, 1, 2, 3, 4});
  testkit::ObjectPtr obj(NewQuarnSmoothREP3D(ctrl, 1, 0, 0));
  ASSERT_TRUE(obj) << errGetLongError();
  // Five corners, an inner point per side and the centre, in five quads.
  EXPECT_EQ(rep(obj.get())->numPts, 11);
  EXPECT_EQ(rep(obj.get())->numFacets, 5);
  EXPECT_TRUE(testkit::isValidMesh(obj.get()));
}

TEST_F(QuadObjects, MirroredCubeStaysSmoothAndFacesOutwards) {
  testkit::ObjectPtr obj(NewQuarnSmoothREP3D(testkit::unitCube(), 2, 0, 0));
  const double before = testkit::signedVolume(obj.get());
  // The tolerance at the end is a fraction of this volume, so a zero here would make that
  // comparison meaningless.
  ASSERT_NE(before, 0);
  const POINT3D centre{0, 0, 0}, factors{-1, 1, 1};
  Expand_GEN3D(obj.get(), &centre, &factors, 0);
  EXPECT_EQ(rep(obj.get())->numFacets, 96);
  EXPECT_TRUE(testkit::isClosedMesh(obj.get()));
  // Scaling x by -1 alone would negate the signed volume. The same sign afterwards shows that the
  // facets were turned round again.
  EXPECT_NEAR(testkit::signedVolume(obj.get()), before, 1e-3 * std::abs(before));
}

}  // namespace
