#include <algorithm>
#include <cmath>
#include <vector>

#include "fixture.h"
#include "solids.h"

namespace {

using solids::Point;

const std::vector<Point> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// A vertical wall through the square along x = 0.5: the polygon a
// cut's `other` names.
BOOL_POLYGON* wall() { return polygonOf({{0.5, -1, -1}, {0.5, 2, -1}, {0.5, 2, 1}, {0.5, -1, 1}}); }

struct CutSpec {
  Point a, b;
  int edgeA, edgeB;  // ring index, or -1 inside
};

BOOL_VERTEX* vertexAt(BOOL_POLYGON* p, int i) {
  if (i < 0) return nullptr;
  BOOL_VERTEX* v = p->ring;
  while (i-- > 0) v = v->next;
  return v;
}

void putCuts(BOOL_POLYGON* p, const std::vector<CutSpec>& specs, BOOL_POLYGON* other) {
  BOOL_CUT* list = nullptr;
  for (auto it = specs.rbegin(); it != specs.rend(); ++it) {
    auto* c = static_cast<BOOL_CUT*>(BoolAllocBlock(1, sizeof(BOOL_CUT)));
    for (int k = 0; k < 3; ++k) {
      c->a[k] = it->a[k];
      c->b[k] = it->b[k];
    }
    c->edgeA = vertexAt(p, it->edgeA);
    c->edgeB = vertexAt(p, it->edgeB);
    c->other = other;
    c->plusCount = c->minusCount = 1;
    c->next = list;
    list = c;
  }
  p->cuts = list;
}

std::vector<CUT_CHAIN*> chainsOf(CUT_CHAIN* list) {
  std::vector<CUT_CHAIN*> out;
  for (; list; list = list->next) out.push_back(list);
  return out;
}

std::vector<BOOL_CUT*> cutsOf(const CUT_CHAIN* c) {
  std::vector<BOOL_CUT*> out;
  for (BOOL_CUT* x = c->cuts; x; x = x->next) out.push_back(x);
  return out;
}

bool near(const double* p, const Point& q) {
  return std::fabs(p[0] - q[0]) < 1e-9 && std::fabs(p[1] - q[1]) < 1e-9 && std::fabs(p[2] - q[2]) < 1e-9;
}

using ChainTest = BoolTest;

TEST_F(ChainTest, OneCrossingRunsFromTheLowerEdge) {
  BOOL_POLYGON* p = polygonOf(kSquare);
  putCuts(p, {{{0.5, 1, 0}, {0.5, 0, 0}, 2, 0}}, wall());
  CUT_CHAIN *closed, *open;
  ChainBoolCuts(p, &closed, &open);
  EXPECT_EQ(p->cuts, nullptr);
  EXPECT_EQ(closed, nullptr);
  ASSERT_EQ(chainsOf(open).size(), 1u);
  OrderBoolChains(p, &open);
  ASSERT_EQ(chainsOf(open).size(), 1u);
  const std::vector<BOOL_CUT*> cuts = cutsOf(open);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_TRUE(near(cuts[0]->a, {0.5, 0, 0}));
  EXPECT_EQ(cuts[0]->edgeA, p->ring);
  EXPECT_TRUE(near(cuts[0]->b, {0.5, 1, 0}));
  EXPECT_EQ(cuts[0]->edgeB, vertexAt(p, 2));
}

TEST_F(ChainTest, BoxStandingOnASquareGivesOneClosedChainOfFour) {
  BOOL_SOLID* s = solids::solidOf({{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {{0, 1, 2, 3}}});
  BOOL_SOLID* box = solids::solidOf(solids::moved(solids::cube(), 1, {1, 1, 0}));
  ASSERT_EQ(IntersectBoolSolids(s, box), 1);
  BOOL_POLYGON* p = s->polygons;
  EXPECT_TRUE(p->flags & kBoolCoplanar);  // the box's bottom lies on it
  CUT_CHAIN *closed, *open;
  ChainBoolCuts(p, &closed, &open);
  EXPECT_EQ(open, nullptr);
  ASSERT_EQ(chainsOf(closed).size(), 1u);
  const std::vector<BOOL_CUT*> cuts = cutsOf(closed);
  ASSERT_EQ(cuts.size(), 4u);
  for (size_t i = 0; i < cuts.size(); ++i) {
    const BOOL_CUT* next = cuts[(i + 1) % cuts.size()];
    EXPECT_LT(BoolDistance(cuts[i]->b, next->a), EPS) << i;
  }
}

TEST_F(ChainTest, ParallelCutsComeInNestingOrder) {
  BOOL_POLYGON* p = polygonOf(kSquare);
  putCuts(p, {{{0.3, 0, 0}, {0.3, 1, 0}, 0, 2}, {{0.7, 1, 0}, {0.7, 0, 0}, 2, 0}}, wall());
  CUT_CHAIN *closed, *open;
  ChainBoolCuts(p, &closed, &open);
  OrderBoolChains(p, &open);
  const std::vector<CUT_CHAIN*> chains = chainsOf(open);
  ASSERT_EQ(chains.size(), 2u);
  // Keys down the boundary: 2.7 (x = 0.3), 2.3 and 0.7 (x = 0.7), 0.3: the
  // chain at 0.7 has adjacent ends and cuts off its piece first.
  const double xs[] = {0.7, 0.3};
  for (size_t i = 0; i < 2; ++i) {
    const BOOL_CUT* c = chains[i]->cuts;
    EXPECT_NEAR(c->a[0], xs[i], 1e-12);
    EXPECT_NEAR(c->a[1], 0, 1e-12);  // from edge 0 up to edge 2
    EXPECT_NEAR(c->b[1], 1, 1e-12);
  }
}

TEST_F(ChainTest, CutAlongOneEdgeIsRemovedAndTheSeamUnlinked) {
  BOOL_POLYGON* p = polygonOf(kSquare);
  BOOL_POLYGON* neighbour = polygonOf(kSquare);
  for (BOOL_VERTEX* v : solids::ringOf(p)) v->across = neighbour;
  putCuts(p, {{{0.5, 0, 0}, {0.5, 1, 0}, 0, 2}, {{1, 0, 0}, {1, 1, 0}, 1, 1}}, wall());
  CUT_CHAIN *closed, *open;
  ChainBoolCuts(p, &closed, &open);
  ASSERT_EQ(chainsOf(open).size(), 1u);
  EXPECT_EQ(cutsOf(open).size(), 1u);
  EXPECT_TRUE(near(open->cuts->a, {0.5, 1, 0}) || near(open->cuts->a, {0.5, 0, 0}));
  const std::vector<BOOL_VERTEX*> ring = solids::ringOf(p);
  EXPECT_EQ(ring[1]->across, nullptr);
  EXPECT_EQ(ring[0]->across, neighbour);
  EXPECT_EQ(ring[2]->across, neighbour);
  EXPECT_EQ(ring[3]->across, neighbour);
}

TEST_F(ChainTest, CutsAllOnEdgesAreChainedAlongTheBoundary) {
  BOOL_POLYGON* p = polygonOf(kSquare);
  // Two edges meeting at (1, 0), given out of order and one reversed.
  putCuts(p, {{{1, 1, 0}, {1, 0, 0}, 1, 1}, {{0, 0, 0}, {1, 0, 0}, 0, 0}}, wall());
  CUT_CHAIN *closed, *open;
  ChainBoolCuts(p, &closed, &open);
  EXPECT_EQ(closed, nullptr);
  ASSERT_EQ(chainsOf(open).size(), 1u);
  const std::vector<BOOL_CUT*> cuts = cutsOf(open);
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_LT(BoolDistance(cuts[0]->b, cuts[1]->a), EPS);
  EXPECT_TRUE(near(cuts[0]->b, {1, 0, 0}));
}

TEST_F(ChainTest, CutNearAnEdgeThatLeavesItStaysInTheChain) {
  // The curve meets edge 0 at (0.5, 0) and its next point lies 0.0005 off
  // that edge, within the on-segment tolerance: the short cut between them
  // crosses the square, and the polygon across edge 0 has (0.5, 0) only.
  BOOL_POLYGON* p = polygonOf(kSquare);
  putCuts(p, {{{0.5, 0, 0}, {0.4993, 0.0005, 0}, 0, -1}, {{0.4993, 0.0005, 0}, {0.3, 1, 0}, -1, 2}}, wall());
  CUT_CHAIN *closed, *open;
  ChainBoolCuts(p, &closed, &open);
  EXPECT_EQ(closed, nullptr);
  ASSERT_EQ(chainsOf(open).size(), 1u);
  ASSERT_EQ(cutsOf(open).size(), 2u);
  const BOOL_CUT* last = cutsOf(open).back();
  EXPECT_TRUE((near(open->cuts->a, {0.5, 0, 0}) && near(last->b, {0.3, 1, 0})) ||
              (near(open->cuts->a, {0.3, 1, 0}) && near(last->b, {0.5, 0, 0})));
}

TEST_F(ChainTest, LooseEndsCloserThanTheEdgeToleranceAreJoined) {
  // The curve breaks 0.00036 short where it passes a vertex of the other
  // solid lying on the square's plane: the two halves become one chain.
  BOOL_POLYGON* p = polygonOf(kSquare);
  putCuts(p, {{{0.5, 0, 0}, {0.5, 0.5, 0}, 0, -1}, {{0.5003, 0.5002, 0}, {0.5, 1, 0}, -1, 2}}, wall());
  CUT_CHAIN *closed, *open;
  ChainBoolCuts(p, &closed, &open);
  EXPECT_EQ(closed, nullptr);
  ASSERT_EQ(chainsOf(open).size(), 1u);
  const std::vector<BOOL_CUT*> cuts = cutsOf(open);
  ASSERT_EQ(cuts.size(), 3u);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) EXPECT_TRUE(near(cuts[i]->b, {cuts[i + 1]->a[0], cuts[i + 1]->a[1], 0}));
  OrderBoolChains(p, &open);
  ASSERT_EQ(chainsOf(open).size(), 1u) << "the joined chain divides the square";
}

TEST_F(ChainTest, OpenChainEndingInsideIsDropped) {
  BOOL_POLYGON* p = polygonOf(kSquare);
  const long before = BoolTrackedBlocks();
  putCuts(p, {{{0.5, 0, 0}, {0.5, 0.5, 0}, 0, -1}}, wall());
  CUT_CHAIN *closed, *open;
  ChainBoolCuts(p, &closed, &open);
  ASSERT_NE(open, nullptr);
  OrderBoolChains(p, &open);
  EXPECT_EQ(open, nullptr);
  EXPECT_EQ(BoolTrackedBlocks(), before);  // the chain and its cut are freed
}

TEST_F(ChainTest, RepeatedVertexUnderAChainEndKeysAtItsStart) {
  // (1, 0) twice: the edge from the first copy to the second has no length.
  BOOL_POLYGON* p = polygonOf({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  putCuts(p, {{{1, 0, 0}, {0.5, 1, 0}, 1, 3}}, wall());
  CUT_CHAIN *closed, *open;
  ChainBoolCuts(p, &closed, &open);
  OrderBoolChains(p, &open);
  ASSERT_EQ(chainsOf(open).size(), 1u);
  EXPECT_TRUE(near(open->cuts->a, {1, 0, 0}));  // key 1 before key 3.5: not reversed
  CHAIN_END end{};
  CHAIN_END* ends = nullptr;
  const double at[3] = {1, 0, 0};
  EXPECT_EQ(BoolBoundaryKey(&ends, &end, at, vertexAt(p, 1), p), 1.0);
}

TEST_F(ChainTest, FoldedCollinearCutsRunForward) {
  // a -> j then j -> m with a between j and m: the path folds back.
  CUT_CHAIN chain{};
  BOOL_POLYGON* p = polygonOf(kSquare);
  putCuts(p, {{{0.5, 0, 0}, {0.2, 0, 0}, -1, -1}, {{0.2, 0, 0}, {0.9, 0, 0}, -1, -1}}, wall());
  chain.cuts = static_cast<BOOL_CUT*>(p->cuts);
  MergeCollinearCuts(&chain);
  // The split reads the first a, then every b.
  std::vector<double> xs = {chain.cuts->a[0]};
  for (BOOL_CUT* c = chain.cuts; c; c = c->next) xs.push_back(c->b[0]);
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()) || std::is_sorted(xs.rbegin(), xs.rend()));
}

TEST_F(ChainTest, BrokenListsEndTheOperation) {
  BOOL_POLYGON* p = polygonOf(kSquare);
  BOOL_POLYGON* elsewhere = polygonOf(kSquare);
  CHAIN_END end{};
  CHAIN_END* ends = nullptr;
  const double at[3] = {0, 0, 0};
  EXPECT_EQ(BoolGuarded([&] { return BoolBoundaryKey(&ends, &end, at, elsewhere->ring, p); }, [] { return -1.0; }),
            -1.0);
  BOOL_CUT loose{};
  BOOL_CUT* list = nullptr;
  EXPECT_EQ(BoolGuarded(
                [&] {
                  UnlinkCut(&loose, &list);
                  return 0;
                },
                [] { return 1; }),
            1);
}

}  // namespace
