// Crease records of quad-smoothed objects, the smoothness of an edge
// through its ends, and the pole array allocator.
#include <array>
#include <cstring>

#include "quadsmooth_fixture.h"

namespace {

using namespace quadtest;

using Record = std::array<int, 3>;

Record recordOf(GEN3D* obj, int e) {
  const uint8_t* r = record(obj)->creases + kCreaseRecordBytes * e;
  return {r[0], r[1], r[2]};
}

// Two quads 0 1 4 3 and 1 2 5 4 side by side, sharing the edge 1 - 4.
GEN3D* twoQuads() { return grid(2, 1); }

TEST_F(QuadTest, WithoutCreaseTagsEveryRecordIsSmooth) {
  testkit::ObjectPtr obj(quadSmoothed(grid(2, 2), 1));
  Put_cassures(rep(obj.get()));
  for (int e = 0; e < ctrlOf(obj.get())->numEdges; ++e) EXPECT_EQ(recordOf(obj.get(), e), (Record{2, 1, 1})) << e;
  EXPECT_EQ(rep(obj.get())->uDisc, 2);
}

// The record of edge e of the two quads when the edge A - B between them is
// the crease: its own ends stay smooth, the other sides break where they
// meet A or B.
Record expectedAround(GEN3D* ctrl, int e, int crease, int A, int B) {
  if (e == crease) return {1, 1, 1};
  const EDGE& d = rep(ctrl)->edges[e];
  return {2, (d.first == A || d.first == B) ? 0 : 1, (d.second == A || d.second == B) ? 0 : 1};
}

TEST_F(QuadTest, CreaseEdgeBetweenQuadsBreaksTheNeighbouringSidesAtItsEnds) {
  testkit::ObjectPtr obj(quadSmoothed(twoQuads(), 1));
  GEN3D* ctrl = ctrlOf(obj.get());
  const int crease = edgeOf(ctrl, 1, 4);
  tagEdge(ctrl, crease, kTagCrease);
  Put_cassures(rep(obj.get()));
  // Every edge of the two quads other than 0 - 3 and 2 - 5 meets 1 or 4.
  for (int e = 0; e < rep(ctrl)->numEdges; ++e)
    EXPECT_EQ(recordOf(obj.get(), e), expectedAround(ctrl, e, crease, 1, 4)) << e;
}

TEST_F(QuadTest, CreasePointBreaksItsEdgesAtThatEnd) {
  testkit::ObjectPtr obj(quadSmoothed(twoQuads(), 1));
  GEN3D* ctrl = ctrlOf(obj.get());
  tagPoint(ctrl, 1, kTagCrease);
  Put_cassures(rep(obj.get()));
  for (int e = 0; e < rep(ctrl)->numEdges; ++e) {
    const EDGE& d = rep(ctrl)->edges[e];
    const Record expected = d.first == 1 ? Record{1, 0, 1} : (d.second == 1 ? Record{1, 1, 0} : Record{2, 1, 1});
    EXPECT_EQ(recordOf(obj.get(), e), expected) << e;
  }
}

TEST_F(QuadTest, CurveRecordsMarkItsCreasePoints) {
  testkit::ObjectPtr obj(quadSmoothed(curve({P(0, 0, 0), P(1, 0, 0), P(2, 1, 0), P(3, 1, 0)}, true), 1));
  tagPoint(ctrlOf(obj.get()), 1, kTagCrease);
  Put_cassures(rep(obj.get()));
  const uint8_t* R = record(obj.get())->creases;
  EXPECT_EQ(std::vector<int>(R, R + 6), (std::vector<int>{1, 0, 0, 1, 1, 1}));
}

TEST_F(QuadTest, GetCassuresUndoesTheEndBytesWithinTheBlock) {
  // The object's own mesh is the control mesh, creased; Get_cassures on it
  // gives back the end bytes and keeps byte 0.
  testkit::ObjectPtr obj(quadSmoothed(twoQuads(), 1));
  GEN3D* ctrl = ctrlOf(obj.get());
  const int crease = edgeOf(ctrl, 1, 4);
  tagEdge(ctrl, crease, kTagCrease);
  tagPoint(ctrl, 0, kTagCrease);
  Put_cassures(rep(obj.get()));
  REP3D* self = rep(obj.get());
  self->numPts = rep(ctrl)->numPts;
  self->points = static_cast<POINT3D*>(Alloc(self->numPts, sizeof(POINT3D)));
  std::memcpy(self->points, rep(ctrl)->points, size_t(self->numPts) * sizeof(POINT3D));
  self->facets = static_cast<int*>(Alloc(rep(ctrl)->facetLen, sizeof(int)));
  std::memcpy(self->facets, rep(ctrl)->facets, size_t(rep(ctrl)->facetLen) * sizeof(int));
  self->facetLen = rep(ctrl)->facetLen;
  self->numFacets = rep(ctrl)->numFacets;
  self->numEdges = rep(ctrl)->numEdges;
  self->edges = static_cast<EDGE*>(Alloc(self->numEdges, sizeof(EDGE)));
  std::memcpy(self->edges, rep(ctrl)->edges, size_t(self->numEdges) * sizeof(EDGE));
  CopyOccur(&self->ptOccur, &rep(ctrl)->ptOccur);
  CopyOccur(&self->edgeOccur, &rep(ctrl)->edgeOccur);
  TOPOLOGY* t = GetTopologyREP3D(self, kTopoEdgeFacets);
  Get_cassures(self, t->facetEdges, t->edgeFacets);
  for (int e = 0; e < self->numEdges; ++e) {
    const Record r = recordOf(obj.get(), e);
    EXPECT_EQ(r[1], 1) << e;
    EXPECT_EQ(r[2], 1) << e;
    const EDGE& d = self->edges[e];
    EXPECT_EQ(r[0], e == crease || d.first == 0 || d.second == 0 ? 1 : 2) << e;
  }
}

TEST_F(QuadTest, GetCassuresOnAnObjectWithMoreEdgesThanTheBlockStaysInside) {
  // The object's own mesh (3 x 3 quads, every edge a crease) has far more
  // edges than the one-quad control mesh the block was made for.
  GEN3D* big = grid(3, 3);
  testkit::ObjectPtr obj(quadSmoothed(grid(1, 1), 1));
  REP3D* self = rep(obj.get());
  std::swap(self->points, rep(big)->points);
  std::swap(self->numPts, rep(big)->numPts);
  std::swap(self->edges, rep(big)->edges);
  std::swap(self->numEdges, rep(big)->numEdges);
  std::swap(self->facets, rep(big)->facets);
  std::swap(self->numFacets, rep(big)->numFacets);
  std::swap(self->facetLen, rep(big)->facetLen);
  std::swap(self->proj, rep(big)->proj);
  Free_GEN3D(big);
  for (int e = 0; e < self->numEdges; ++e) tagEdge(obj.get(), e, kTagCrease);
  std::memset(record(obj.get())->creases, 0, size_t(kCreaseRecordBytes) * 4);
  TOPOLOGY* t = GetTopologyREP3D(self, kTopoEdgeFacets);
  Get_cassures(self, t->facetEdges, t->edgeFacets);  // ASan: no write past the block
  for (int e = 0; e < 4; ++e) EXPECT_EQ(recordOf(obj.get(), e)[0], 0) << e;
}

// ---- Is_lisse -----------------------------------------------------------------------------

TEST_F(QuadTest, IsLisseOfBorderWireAndCreaseEdges) {
  // One quad 0 1 2 3 with a wire edge 2 - 4 hanging off it.
  GEN3D* mesh = shape({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0), P(2, 2, 0)}, {4, 0, 1, 2, 3});
  Cree_arete_forme(mesh, 2, 4);
  testkit::ObjectPtr obj(quadSmoothed(mesh, 1));
  REP3D* s = rep(obj.get());
  const int border = edgeOf(mesh, 0, 1), wire = edgeOf(mesh, 2, 4);
  EXPECT_EQ(Is_lisse(s, border), 3);
  EXPECT_EQ(Is_lisse(s, wire), 3);
  // The side 3 - 0 broken at point 0, the first end of 0 - 1.
  const int side = edgeOf(mesh, 3, 0);
  const int end = rep(mesh)->edges[side].first == 0 ? 1 : 2;
  record(obj.get())->creases[kCreaseRecordBytes * side + end] = 0;
  EXPECT_EQ(Is_lisse(s, border), rep(mesh)->edges[border].first == 0 ? 2 : 1);
  EXPECT_EQ(Is_lisse(s, rep(mesh)->numEdges), 0);  // no such edge
}

TEST_F(QuadTest, IsLisseOfACreaseBetweenTwoQuadsIsZero) {
  testkit::ObjectPtr obj(quadSmoothed(twoQuads(), 1));
  GEN3D* ctrl = ctrlOf(obj.get());
  const int crease = edgeOf(ctrl, 1, 4);
  EXPECT_EQ(Is_lisse(rep(obj.get()), crease), 3);
  tagEdge(ctrl, crease, kTagCrease);
  Put_cassures(rep(obj.get()));
  EXPECT_EQ(Is_lisse(rep(obj.get()), crease), 0);
}

// ---- Pole arrays -----------------------------------------------------------------------------

TEST(PoleArray, FreshCopiedAndEmpty) {
  EXPECT_EQ(AllocPOLES_N_INDEX(0, nullptr), nullptr);
  EXPECT_EQ(AllocPOLES_N_INDEX(-3, nullptr), nullptr);
  FreePOLES_N_INDEX(nullptr);
  POLES_N_INDEX* fresh = AllocPOLES_N_INDEX(3, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fresh[i].index, kNoPoleIndex);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(near(fresh[i].poles[k], P(0, 0, 0), 0));
    EXPECT_EQ(fresh[i].poles, fresh[0].poles + 4 * i);  // one block
    fresh[i].index = 10 * i;
    fresh[i].poles[2] = P(i, 1, 2);
  }
  POLES_N_INDEX* copy = AllocPOLES_N_INDEX(3, fresh);
  fresh[1].poles[2] = P(7, 7, 7);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy[i].index, 10 * i);
    EXPECT_TRUE(near(copy[i].poles[2], P(i, 1, 2), 0)) << "the copy has its own poles";
  }
  // Released whatever garbage set is current.
  testkit::ScopedGarbage set;
  FreePOLES_N_INDEX(fresh);
  FreePOLES_N_INDEX(copy);
}

}  // namespace
