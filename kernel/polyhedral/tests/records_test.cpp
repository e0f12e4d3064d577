/*
 * Checks the records under the booleans: pooled vertices, polygons and solids, and the cuts that
 * are allocated as separate tracked blocks. Two builders, chainOf and cutsThrough, make small
 * inputs from point lists, and the tests then copy, reverse, link, save or release them and
 * compare field by field. A ring returns to its first vertex while an open chain ends in null, and
 * the operations must keep that difference. Linked copies must also redirect neighbour and cut
 * pointers into the copy. The pools have to be open before a vertex is made.
 */
#include <algorithm>
#include <vector>

#include "fixture.h"
#include "solids.h"

namespace {

using solids::Point;

// Gives each vertex its own values: tags run 1, 2, 3, flags are twice the tag and the normal is
// the negated point. A copy that drops or mixes up fields then shows. A closed ring needs at least
// one point, because tail is dereferenced to close it.
BOOL_VERTEX* chainOf(const std::vector<Point>& pts, bool closed) {
  BOOL_VERTEX* first = nullptr;
  BOOL_VERTEX* tail = nullptr;
  uint8_t tag = 1;
  for (const Point& p : pts) {
    BOOL_VERTEX* v = NewBoolVertex(tag, uint8_t(tag * 2), nullptr, nullptr);
    ++tag;
    for (int k = 0; k < 3; ++k) {
      v->point[k] = p[k];
      v->normal[k] = -p[k];
    }
    if (tail) tail->next = v;
    else first = v;
    tail = v;
  }
  if (closed) tail->next = first;
  return first;
}

// Turns n points into n - 1 cuts, each starting where the one before ended. Fewer than two points
// give null. The test i + 1 < size also avoids the unsigned wrap that size - 1 would suffer on an
// empty list.
BOOL_CUT* cutsThrough(const std::vector<Point>& pts) {
  BOOL_CUT* head = nullptr;
  BOOL_CUT** tail = &head;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    // Only the end points and the link are written here. The tests rely on the other fields
    // starting at zero, such as the edge pointer expected to stay null in the linked copy of cuts.
    auto* c = static_cast<BOOL_CUT*>(BoolAllocBlock(1, sizeof(BOOL_CUT)));
    for (int k = 0; k < 3; ++k) {
      c->a[k] = pts[i][k];
      c->b[k] = pts[i + 1][k];
    }
    *tail = c;
    // Pointing tail at the link to fill next means the first cut needs no special case.
    tail = &c->next;
  }
  return head;
}

const std::vector<Point> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

using BoolRecordsTest = BoolTest;

// Past a few megabytes the pools take large chunks: cells keep coming
// zero-filled and apart (the sanitizer build checks every write), both
// through the small chunks and the large ones.
TEST_F(BoolRecordsTest, LargePoolsHandOutZeroedSeparateCells) {
  constexpr int kCells = 300000;  // about 21 MB of vertices
  std::vector<BOOL_VERTEX*> cells;
  cells.reserve(kCells);
  for (int i = 0; i < kCells; ++i) {
    BOOL_VERTEX* v = NewBoolVertex(0, 0, nullptr, nullptr);
    // Cells are checked before they are written, so a value left in a reused cell or spilled over
    // from a neighbour is caught at the cell where it appears.
    ASSERT_EQ(v->point[0], 0) << i;
    ASSERT_EQ(v->normal[2], 0) << i;
    ASSERT_EQ(v->edgeTag, 0) << i;
    v->point[0] = i;
    v->edgeTag = i;
    cells.push_back(v);
  }
  // Each cell still holding its own index after all were written shows that none share storage.
  // Indices up to 300,000 are held exactly even by a float.
  for (int i = 0; i < kCells; ++i) ASSERT_EQ(cells[i]->point[0], i);
  // Chunks need not lie in ascending order in memory, so the cells are sorted by address before
  // neighbours are compared. This has to follow the index check, which needs the original order.
  std::sort(cells.begin(), cells.end());
  for (int i = 1; i < kCells; ++i)
    ASSERT_GE(reinterpret_cast<char*>(cells[i]) - reinterpret_cast<char*>(cells[i - 1]), long(sizeof(BOOL_VERTEX)));
}

// Large chunks outlive the pools: the pools opened next take them back with
// every field the last pools wrote, and must still hand out zeroed cells.
TEST_F(BoolRecordsTest, LargeChunksComeBackClearedAfterClose) {
  constexpr int kCells = 200000;  // past the small chunks: large ones are taken
  // The first round dirties the chunks and the second must find them zeroed.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kCells; ++i) {
      BOOL_VERTEX* v = NewBoolVertex(0, 0, nullptr, nullptr);
      ASSERT_EQ(v->point[0], 0) << round << " " << i;
      ASSERT_EQ(v->normal[1], 0) << round << " " << i;
      ASSERT_EQ(v->edgeTag, 0) << round << " " << i;
      // These are the same three fields that are checked above, set nonzero so that a cell handed
      // out again without clearing fails the next round.
      v->point[0] = v->normal[1] = 1;
      v->edgeTag = -1;
    }
    CloseBoolPools();
    // Closing ends the life of every vertex made in this round. Opening again serves the next
    // round and leaves the pools open at the end, as the test found them.
    OpenBoolPools();
  }
}

TEST_F(BoolRecordsTest, NullCopiesAreNull) {
  EXPECT_EQ(CopyBoolRing(nullptr), nullptr);
  EXPECT_EQ(CopyBoolRingLinked(nullptr), nullptr);
  EXPECT_EQ(ReverseBoolRing(nullptr), nullptr);
  EXPECT_EQ(CopyBoolPolygons(nullptr), nullptr);
  // This function takes a solid rather than a polygon list, so its empty case is a new solid
  // without polygons.
  EXPECT_EQ(CopyBoolPolygonsLinked(NewBoolSolid()), nullptr);
}

TEST_F(BoolRecordsTest, RingCopiesKeepShapeAndFields) {
  BOOL_POLYGON* marker = NewBoolPolygon(0, 0, nullptr, nullptr);
  for (bool closed : {false, true})
    for (bool linked : {false, true}) {
      SCOPED_TRACE(testing::Message() << "closed " << closed << " linked " << linked);
      BOOL_VERTEX* src = chainOf(kTriangle, closed);
      // The walk stops on null for a chain and on coming back to src for a ring, so one loop
      // serves both shapes.
      for (BOOL_VERTEX* v = src; v; v = v->next == src ? nullptr : v->next) v->across = marker;
      BOOL_VERTEX* c = linked ? CopyBoolRingLinked(src) : CopyBoolRing(src);
      BOOL_VERTEX* s = src;
      for (int i = 0; i < 3; ++i, c = c->next, s = s->next) {
        ASSERT_NE(c, s);
        EXPECT_EQ(c->tag, s->tag);
        EXPECT_EQ(c->flags, s->flags);
        EXPECT_EQ(c->point[1], s->point[1]);
        EXPECT_EQ(c->normal[0], s->normal[0]);
        // A plain copy drops the neighbour link, while a linked copy of a lone ring keeps it
        // unchanged.
        EXPECT_EQ(c->across, linked ? marker : nullptr);
      }
      // After three steps c has either come round to the first copied vertex or run off the end of
      // the chain.
      if (closed) EXPECT_EQ(c->point[0], src->point[0]) << "ring closes on its first copy";
      else EXPECT_EQ(c, nullptr) << "open chain stays open";
    }
}

TEST_F(BoolRecordsTest, CopyOfSolidIntoItselfIsTheSolid) {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  BOOL_POLYGON* before = s->polygons;
  // Copying a solid onto itself must return at once. Clearing the target first would lose the
  // polygons about to be read.
  EXPECT_EQ(CopyBoolSolid(s, s), s);
  EXPECT_EQ(s->polygons, before);

  BOOL_SOLID* dst = NewBoolSolid();
  // The reference count belongs to the target record and survives the copy, whereas the kind and
  // the polygons come from the source.
  dst->refCount = 4;
  s->kind = kBoolContours;
  s->polygons->flags = kBoolBoxValid | kBoolPlaneSet;
  EXPECT_EQ(CopyBoolSolid(dst, s), dst);
  EXPECT_EQ(dst->refCount, 4);
  EXPECT_EQ(dst->kind, kBoolContours);
  EXPECT_EQ(solids::polygonsOf(dst).size(), 6u);
  EXPECT_EQ(dst->polygons->flags, kBoolPlaneSet) << "the box flag is cleared";
  EXPECT_EQ(dst->polygons->plane[2], s->polygons->plane[2]);
}

TEST_F(BoolRecordsTest, LinkedCopyPointsOnlyIntoTheCopy) {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  ASSERT_EQ(LinkBoolEdges(s), 1);
  // The last face leaves the list: links to it must become null.
  BOOL_POLYGON* dropped = LastBoolPolygon(s->polygons);
  // The face is unlinked from the list only. The rings of its neighbours still point at it, which
  // is the case the copy has to handle.
  BoolPolygonBefore(s->polygons, dropped)->next = nullptr;
  // Computing the box marks it valid on the first polygon. The linked copy keeps that flag and the
  // box, unlike CopyBoolSolid, which clears the flag.
  BoolPolygonBox(s->polygons);

  BOOL_POLYGON* copy = CopyBoolPolygonsLinked(s);
  std::vector<BOOL_POLYGON*> old = solids::polygonsOf(s);
  std::vector<BOOL_POLYGON*> fresh;
  for (BOOL_POLYGON* p = copy; p; p = p->next) fresh.push_back(p);
  ASSERT_EQ(fresh.size(), 5u);
  EXPECT_TRUE(fresh[0]->flags & kBoolBoxValid) << "a valid box stays valid";
  EXPECT_EQ(fresh[0]->boxMax[0], old[0]->boxMax[0]);
  int nulls = 0;
  for (size_t i = 0; i < fresh.size(); ++i) {
    std::vector<BOOL_VERTEX*> ro = solids::ringOf(old[i]), rc = solids::ringOf(fresh[i]);
    for (size_t j = 0; j < ro.size(); ++j) {
      if (ro[j]->across == dropped) {
        EXPECT_EQ(rc[j]->across, nullptr);
        ++nulls;
        continue;
      }
      // Both lists run in the same order, so a link to the k-th old polygon must become a link to
      // the k-th new one.
      auto at = std::find(old.begin(), old.end(), ro[j]->across);
      ASSERT_NE(at, old.end());
      EXPECT_EQ(rc[j]->across, fresh[at - old.begin()]);
    }
  }
  // The dropped face has four edges, each shared with one remaining face, so four links lose their
  // target.
  EXPECT_EQ(nulls, 4);
}

// The hashed mapping gives what the linear search of the table gives.
TEST_F(BoolRecordsTest, LinkedCopyOfIcosphereMatchesLinearMapping) {
  BOOL_SOLID* s = solids::solidOf(solids::icosphere(2));
  ASSERT_EQ(LinkBoolEdges(s), 1);
  BOOL_SOLID* d = DuplicateBoolSolid(s);
  std::vector<BOOL_POLYGON*> old = solids::polygonsOf(s), fresh = solids::polygonsOf(d);
  ASSERT_EQ(old.size(), fresh.size());
  // The table holds old and new polygons in alternate entries, and the count passed to
  // MapBoolPolygon is the number of pairs, half the table's size.
  std::vector<BOOL_POLYGON*> table;
  for (size_t i = 0; i < old.size(); ++i) {
    table.push_back(old[i]);
    table.push_back(fresh[i]);
  }
  for (size_t i = 0; i < old.size(); ++i) {
    std::vector<BOOL_VERTEX*> ro = solids::ringOf(old[i]), rc = solids::ringOf(fresh[i]);
    for (size_t j = 0; j < ro.size(); ++j)
      ASSERT_EQ(rc[j]->across, MapBoolPolygon(ro[j]->across, table.data(), int(old.size())));
  }
  EXPECT_EQ(solids::linkFault(d), "");
}

TEST_F(BoolRecordsTest, LinkedCopyMovesCutEdgesToTheCopysRing) {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  BOOL_CUT* cuts = cutsThrough({{0, 0, 0}, {0.5, 0.5, 0}, {1, 1, 0}});
  BOOL_POLYGON* p = s->polygons;
  // One cut refers to the third vertex of the ring and the other to the first. The copied cuts
  // must refer to the vertices at those same positions in the copied ring, or they would still
  // reach into the original.
  cuts->edgeA = p->ring->next->next;
  cuts->next->edgeB = p->ring;
  cuts->plusCount = 3;
  p->cuts = cuts;
  BOOL_POLYGON* copy = CopyBoolPolygonsLinked(s);
  auto* cc = static_cast<BOOL_CUT*>(copy->cuts);
  ASSERT_NE(cc, cuts);
  EXPECT_EQ(cc->edgeA, copy->ring->next->next);
  EXPECT_EQ(cc->edgeB, nullptr);
  EXPECT_EQ(cc->plusCount, 3);
  EXPECT_EQ(cc->next->edgeB, copy->ring);
  EXPECT_EQ(cc->next->b[0], 1);
}

TEST_F(BoolRecordsTest, RingsFromCuts) {
  // A single cut yields only two points, too few for a ring.
  EXPECT_EQ(RingFromBoolCuts(cutsThrough({{0, 0, 0}, {1, 0, 0}})), nullptr);
  BOOL_VERTEX* chain = ChainFromBoolCuts(cutsThrough({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(solids::pointsOf(chain).size(), 3u);
  // Three cuts that end where they began give three vertices, not four, because the repeated
  // closing point is folded into the first.
  BOOL_VERTEX* ring = RingFromBoolCuts(cutsThrough({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(solids::pointsOf(ring), kTriangle);
  EXPECT_EQ(ring->next->next->next, ring);
}

// The result starts at the last source point, so the triangle's points come back in the order 3,
// 2, 1. Rings stay closed and chains stay open.
TEST_F(BoolRecordsTest, ReverseRingAndChain) {
  BOOL_VERTEX* r = ReverseBoolRing(chainOf(kTriangle, true));
  EXPECT_EQ(solids::pointsOf(r), (std::vector<Point>{{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(r->next->next->next, r);
  // The source vertex at this point had tag 3, so reversal resets tags instead of carrying them.
  EXPECT_EQ(r->tag, 0);
  // The normal at (0, 1, 0) was built as its negation and arrives as it was. Reversal does not
  // flip it.
  EXPECT_EQ(r->normal[1], -1) << "normals travel with their points";

  BOOL_VERTEX* c = ReverseBoolRing(chainOf(kTriangle, false));
  EXPECT_EQ(solids::pointsOf(c), (std::vector<Point>{{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(c->next->next->next, nullptr);
}

// Above one, a release only lowers the count. At one it empties the solid and leaves the count at
// 1, so the record does not reach zero and can still be read.
TEST_F(BoolRecordsTest, ReleaseCountsDownToOne) {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  BOOL_POLYGON* first = s->polygons;
  s->refCount = 3;
  ReleaseBoolSolid(s);
  EXPECT_EQ(s->refCount, 2);
  EXPECT_EQ(s->polygons, first);
  s->refCount = 1;
  ReleaseBoolSolid(s);
  EXPECT_EQ(s->refCount, 1);
  EXPECT_EQ(s->polygons, nullptr);
  EXPECT_EQ(solids::pointsOf(first->ring).size(), 4u) << "the cells stay in the pool";
  ReleaseBoolSolid(nullptr);
}

TEST_F(BoolRecordsTest, SavedChainsCopyCutsAndFreeEverything) {
  const long before = BoolTrackedBlocks();
  BOOL_CUT* cuts = cutsThrough({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  cuts->plusCount = 7;
  CUT_CHAIN* list = nullptr;
  SaveBoolChain(cuts, &list);
  // The second chain starts at the middle cut, whose first point has x = 1, which tells it from
  // the first chain when the order is checked.
  SaveBoolChain(cuts->next, &list);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->cuts->a[0], 1) << "the newest chain is in front";
  EXPECT_EQ(list->next->cuts->plusCount, 0) << "counts are not carried";
  EXPECT_NE(list->next->cuts, cuts);
  // The saved chains are copies, so they and the original cuts are freed separately, and the
  // tracked block count must return to its starting value.
  FreeBoolChains(list);
  FreeBoolCuts(cuts);
  EXPECT_EQ(BoolTrackedBlocks(), before);
}

TEST_F(BoolRecordsTest, AppendAndFindPolygons) {
  BOOL_POLYGON* a = NewBoolPolygon(0, 0, nullptr, nullptr);
  BOOL_POLYGON* b = NewBoolPolygon(0, 0, nullptr, nullptr);
  // Appending returns the head of the joined list, so the caller must keep the result when the
  // first list was empty.
  EXPECT_EQ(AppendBoolPolygons(nullptr, b), b);
  EXPECT_EQ(AppendBoolPolygons(a, b), a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(LastBoolPolygon(a), b);
  EXPECT_EQ(BoolPolygonBefore(a, b), a);
  // The head has no predecessor, so null stands for that as well as for a polygon that is not in
  // the list.
  EXPECT_EQ(BoolPolygonBefore(a, a), nullptr);
  EXPECT_EQ(BoolPolygonBefore(b, a), nullptr) << "stop not in the list";
  EXPECT_EQ(LastBoolPolygon(nullptr), nullptr);
}

}  // namespace
