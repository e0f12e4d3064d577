/*
 * Exercises three containers through their C interfaces: a sorted set that numbers its distinct
 * values, an integer ring, and a tree with a cursor. The set is compared with a standard map, the
 * ring is driven past its last slot, and trees are compared as text that also checks their links
 * on the way. File-level pointers let the plain callbacks record comparisons and releases; a test
 * sets one for the calls it watches and clears it before its local vector goes away. Several tests
 * wrap the work in a LeakGuard, and the out-of-memory ones run inside a tool so that the fatal
 * error comes back as an outcome.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "geokern/containers.h"
#include "geokern/memory.h"
#include "kyrelhost/host.h"
#include "testkit.h"

namespace {

// ---------------------------------------------------------------------------
// Sorted sets

std::vector<int>* gCompared = nullptr;

// The stored value comes first and the probe second. The stored one is logged, so the log shows
// which cells a search visited.
int compareInts(const void* stored, const void* probe) {
  const int a = *static_cast<const int*>(stored);
  const int b = *static_cast<const int*>(probe);
  if (gCompared) gCompared->push_back(a);
  return a < b ? -1 : a > b ? 1 : 0;
}

// Closing ends the set and hands over one block of elements in insertion order, which the caller
// must release with Free.
std::vector<int> closeInts(DICHO* set) {
  int count = -1;
  int* block = static_cast<int*>(dichoClose(set, &count));
  std::vector<int> out(block, block + count);
  Free(block);
  return out;
}

TEST(Dicho, InsertReturnsOrdinalsAndCloseGivesInsertionOrder) {
  testkit::LeakGuard guard;
  DICHO* set = dichoNew(sizeof(int), 2, compareInts);
  std::vector<int> ordinals;
  // A repeated value returns the ordinal of its first insertion: the second 3 gives 1 again and
  // adds no element, so the count stays at 4.
  for (int v : {5, 3, 9, 1, 3}) ordinals.push_back(dichoInsert(set, &v));
  EXPECT_EQ(ordinals, (std::vector<int>{0, 1, 2, 3, 1}));
  EXPECT_EQ(set->count, 4);
  EXPECT_EQ(closeInts(set), (std::vector<int>{5, 3, 9, 1}));
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Dicho, CloseOfAnEmptySetGivesNothing) {
  testkit::LeakGuard guard;
  int count = -1;
  // With nothing inserted there is no block to free, and the count is still written, replacing the
  // -1.
  EXPECT_EQ(dichoClose(dichoNew(sizeof(int), 4, compareInts), &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(guard.leaked(), 0);
}

// The search compares both bounds once, then only the bound that moved, and
// stops when the bounds are adjacent.
TEST(Dicho, SearchComparesTheBoundsThatMoved) {
  DICHO* set = dichoNew(sizeof(int), 4, compareInts);
  for (int v : {1, 3, 5, 7, 9, 11, 13}) dichoInsert(set, &v);
  std::vector<int> compared;
  gCompared = &compared;
  int probe = 6;
  EXPECT_EQ(dichoInsert(set, &probe), 7);
  gCompared = nullptr;
  // Bounds 1 and 13 are compared first. The middle 7 is compared to choose a half and again as the
  // new upper bound, then 3 and 5 do the same as lower bounds. The bounds 5 and 7 are now
  // adjacent, so 6 goes between them at sorted position 3, while its ordinal is 7.
  EXPECT_EQ(compared, (std::vector<int>{1, 13, 7, 7, 3, 3, 5, 5}));
  EXPECT_EQ(*static_cast<int*>(set->pairs[3].cell), 6);
  int count = 0;
  Free(dichoClose(set, &count));
}

struct DichoRun {
  const char* name;
  std::vector<int> values;
};

class DichoSequence : public testing::TestWithParam<DichoRun> {};

// Against a reference: ordinals of first occurrences, pairs kept sorted, and
// the growth of pairs and cells crossed several times (step 3).
TEST_P(DichoSequence, MatchesAReferenceSet) {
  testkit::LeakGuard guard;
  DICHO* set = dichoNew(sizeof(int), 3, compareInts);
  std::map<int, int> firstOrdinal;
  std::vector<int> distinct;
  for (int v : GetParam().values) {
    // The candidate ordinal is the number of distinct values so far. The map ignores it for a
    // value it already holds, so a repeat is expected to return the first ordinal.
    auto [it, isNew] = firstOrdinal.emplace(v, int(distinct.size()));
    if (isNew) distinct.push_back(v);
    ASSERT_EQ(dichoInsert(set, &v), it->second) << "value " << v;
  }
  // A wrong count stops the test here, before the loop indexes pairs by it.
  ASSERT_EQ(set->count, int(distinct.size()));
  for (int i = 1; i < set->count; ++i)
    EXPECT_LT(*static_cast<int*>(set->pairs[i - 1].cell), *static_cast<int*>(set->pairs[i].cell));
  EXPECT_EQ(closeInts(set), distinct);
  EXPECT_EQ(guard.leaked(), 0);
}

std::vector<int> interleaved() {
  std::vector<int> v;
  // 17 and 23 have no common factor, so the first 23 values cover -11 to 11 once each in scattered
  // order (-11, 6, 0, ...), and the remaining 17 are repeats.
  for (int i = 0; i < 40; ++i) v.push_back((i * 17) % 23 - 11);
  return v;
}

const DichoRun kDichoRuns[] = {
    {"ascending", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 10, 5}},
    {"descending", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 10, 1, 6}},
    {"new_minimum_then_found", {4, 6, 8, 2, 2, 0, 0, 4}},
    {"all_equal", {7, 7, 7, 7}},
    {"interleaved_with_repeats", interleaved()},
};
INSTANTIATE_TEST_SUITE_P(Containers, DichoSequence, testing::ValuesIn(kDichoRuns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dicho, OutOfMemoryInsideAToolLeaksNothing) {
  const int tool = kyrelhost::registerTool("dicho-oom", "", nullptr);
  testkit::LeakGuard guard;
  const auto outcome = kyrelhost::runTool(tool, [&] {
    DICHO* set = dichoNew(sizeof(int), 2, compareInts);
    for (int v = 0; v < 6; ++v) dichoInsert(set, &v);
    // The first allocation from here on fails. Six values are already in, so the failure strikes
    // while a filled set is growing. The set is never closed, and the zero leak count relies on
    // the tool's exit releasing it.
    testkit::ScopedAllocFailure fail(1);
    for (int v = 6; v < 12; ++v) dichoInsert(set, &v);
    ADD_FAILURE() << "grew without memory";
  });
  EXPECT_EQ(outcome, kyrelhost::ToolOutcome::FatalError);
  EXPECT_EQ(guard.leaked(), 0);
}

// ---------------------------------------------------------------------------
// Integer rings

TEST(Fifo, ReadsInWriteOrderAndWrapsAround) {
  testkit::LeakGuard guard;
  // A ring for 3 values has 4 slots, 0 to 3. The spare slot keeps a full ring distinct from an
  // empty one, and both mark arrays have an entry for each slot.
  FIFO* fifo = openFIFO(3);
  for (int i = 0; i <= 3; ++i) {
    EXPECT_EQ(fifo->marksA[i], 0);
    EXPECT_EQ(fifo->marksB[i], 0);
  }
  EXPECT_TRUE(isEmptyFIFO(fifo));
  for (int v : {1, 2, 3}) writeFIFO(fifo, v);
  EXPECT_FALSE(isEmptyFIFO(fifo));
  for (int v : {1, 2, 3}) EXPECT_EQ(readFIFO(fifo), v);
  EXPECT_TRUE(isEmptyFIFO(fifo));
  // Index 3 is the last slot; the next write and read wrap to 0.
  for (int v : {4, 5}) writeFIFO(fifo, v);
  // After three writes the next slot is 3: the 4 goes there, the 5 goes to slot 0, and the write
  // index ends at 1.
  EXPECT_EQ(fifo->write, 1);
  for (int v : {4, 5}) EXPECT_EQ(readFIFO(fifo), v);
  EXPECT_EQ(fifo->read, 1);
  EXPECT_TRUE(isEmptyFIFO(fifo));
  closeFIFO(fifo);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(FifoDeathTest, OverrunAssertsInDebugBuilds) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  FIFO* fifo = openFIFO(2);
  writeFIFO(fifo, 1);
  writeFIFO(fifo, 2);
  // In a debug build the overrun happens in a child process, so this ring keeps its two values. In
  // a release build it runs here: the third write brings the write index round to the read index,
  // and the ring then looks empty.
  EXPECT_DEBUG_DEATH(writeFIFO(fifo, 3), "FIFO overrun");
#ifdef NDEBUG
  EXPECT_TRUE(isEmptyFIFO(fifo));  // the documented release behaviour
#endif
  closeFIFO(fifo);
}

// ---------------------------------------------------------------------------
// Trees of int elements

int* asInt(void* element) { return static_cast<int*>(element); }

// Shape of the subtree: "v(son son ...)".
std::string shapeOf(const TREE_NODE* node) {
  // The text alone would miss a broken back link, so the walk also checks each son's father, depth
  // and previous brother.
  std::string s = std::to_string(*static_cast<const int*>(node->element));
  if (!node->firstSon) return s;
  s += "(";
  for (const TREE_NODE* son = node->firstSon; son; son = son->nextBrother) {
    EXPECT_EQ(son->father, node);
    EXPECT_EQ(son->depth, node->depth + 1);
    if (son->nextBrother) {
      EXPECT_EQ(son->nextBrother->previousBrother, son);
    }
    s += shapeOf(son) + (son->nextBrother ? " " : "");
  }
  return s + ")";
}

// A tree whose root was deleted has a null root and reads as "empty".
std::string shapeOf(const TREE* tree) { return tree->root ? shapeOf(tree->root) : "empty"; }

// While this is null the release callback records nothing, so cleanup after a check does not
// disturb the recorded list.
std::vector<int>* gReleased = nullptr;
void recordRelease(void* element) {
  if (gReleased) gReleased->push_back(*asInt(element));
}

// Makes a son of the cursor holding value; the cursor stays.
void* son(TREE* tree, int value) {
  void* e = treeCreateSon(tree);
  *asInt(e) = value;
  return e;
}

// 0(1(3 4) 2(5)), built by making sons in reverse order; cursor on the root.
struct SampleTree {
  // e[v] is the element holding v. A new son goes in front of its brothers, so 2 is made before 1
  // and 4 before 3; 3 is therefore the last element made. There is no destructor: each test frees
  // the tree itself, since sorting replaces it.
  TREE* tree;
  void* e[6];
  explicit SampleTree(TREE_FREE callback = recordRelease) : tree(treeNew(sizeof(int), callback)) {
    e[0] = treeGetRoot(tree);
    e[2] = son(tree, 2);
    e[1] = son(tree, 1);
    treeGoOnElement(tree, e[2]);
    e[5] = son(tree, 5);
    treeGoOnElement(tree, e[1]);
    e[4] = son(tree, 4);
    e[3] = son(tree, 3);
    treeGoOnRoot(tree);
  }
};

// The order callback answers whether the candidate goes before the stored brother. Ascending puts
// 3 before 4 because 3 < 4; on false the candidate moves further along.
bool ascending(void* stored, void* candidate) { return *asInt(candidate) < *asInt(stored); }
bool descendingOrder(void* stored, void* candidate) { return *asInt(candidate) > *asInt(stored); }

TEST(Tree, LaterSonsComeFirstAndUnfoldWalksInPreorder) {
  testkit::LeakGuard guard;
  TREE* tree = treeNew(sizeof(int), nullptr);
  son(tree, 1);
  son(tree, 2);
  EXPECT_EQ(treeGetElementDepth(tree), 0);
  EXPECT_EQ(treeMaxDepth(tree), 1);
  // The root counts as a created node, though the walk below it does not report it.
  EXPECT_EQ(tree->nodesCreated, 3);
  std::vector<int> seen;
  while (void* e = treeUnfold(tree, treeDepthMethod, -1)) seen.push_back(*asInt(e));
  EXPECT_EQ(seen, (std::vector<int>{2, 1}));
  EXPECT_EQ(tree->current, tree->root);
  treeFree(tree);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Tree, CursorMovesAnswerNullWhenImpossible) {
  SampleTree t;
  TREE* tree = t.tree;
  EXPECT_EQ(treeGoOnFather(tree), nullptr);
  EXPECT_EQ(treeGoOnNextBrother(tree), nullptr);
  // The root can have no brother, so none is made. The refused calls up to here leave the cursor
  // where it was.
  EXPECT_EQ(treeCreateBrother(tree), nullptr);
  EXPECT_EQ(treeGetFather(tree), nullptr);
  EXPECT_EQ(tree->current, tree->root);
  EXPECT_EQ(treeGoOnFirstSon(tree), t.e[1]);
  EXPECT_EQ(treeHavePreviousBrother(tree), 0);
  EXPECT_EQ(treeHaveNextBrother(tree), 1);
  EXPECT_EQ(treeHaveSon(tree), 1);
  EXPECT_EQ(treeGoOnPreviousBrother(tree), nullptr);
  EXPECT_EQ(treeGoOnNextBrother(tree), t.e[2]);
  EXPECT_EQ(treeGetFather(tree), t.e[0]);
  EXPECT_EQ(*treeGetCurrentElementPtr(tree), t.e[2]);
  EXPECT_EQ(treeGoOnLastMakedElement(tree), t.e[3]);
  EXPECT_EQ(treeGetElementDepth(tree), 2);

  void* made = treeCreateBrother(tree);  // a new first son of 1
  *asInt(made) = 6;
  // Unlike making a son, making a brother moves the cursor to the new element.
  EXPECT_EQ(treeGetCurrentElement(tree), made);
  EXPECT_EQ(shapeOf(tree), "0(1(6 3 4) 2(5))");

  int stranger = 0;
  // A failed search for an element does move the cursor: it ends on the root, not on the element
  // just made.
  EXPECT_EQ(treeGoOnElement(tree, &stranger), nullptr);
  EXPECT_EQ(tree->current, tree->root);
  treeFree(tree);
}

TEST(Tree, UnfoldWithADepthLimitSkipsDeeperNodes) {
  SampleTree t;
  std::vector<int> seen;
  while (void* e = treeUnfold(t.tree, treeDepthMethod, 1)) seen.push_back(*asInt(e));
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  treeGoOnRoot(t.tree);
  seen.clear();
  while (void* e = treeUnfold(t.tree, treeDepthMethod, -1)) seen.push_back(*asInt(e));
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 4, 2, 5}));
  treeFree(t.tree);
}

// The deleted and cursorAfter fields index SampleTree's elements, and released lists the values in
// the order the callback sees them.
struct DeleteCase {
  const char* name;
  int deleted;
  int cursorAfter;  // -1: the tree is empty
  const char* shapeAfter;
  std::vector<int> released;
};

class TreeDelete : public testing::TestWithParam<DeleteCase> {};

// The cursor goes to the previous brother if there is one, otherwise to the father, and to null
// when the root goes. Sons are released before their father, last son first: deleting 1 gives 4,
// 3, 1.
TEST_P(TreeDelete, PlacesTheCursorAndReleasesTheSubtree) {
  const DeleteCase& c = GetParam();
  testkit::LeakGuard guard;
  SampleTree t;
  std::vector<int> released;
  gReleased = &released;
  treeGoOnElement(t.tree, t.e[c.deleted]);
  treeDeleteElement(t.tree);
  // Recording stops before treeFree, which would otherwise add the surviving elements to the list.
  gReleased = nullptr;
  EXPECT_EQ(released, c.released);
  EXPECT_EQ(shapeOf(t.tree), c.shapeAfter);
  if (c.cursorAfter < 0) {
    EXPECT_EQ(t.tree->current, nullptr);
  } else {
    EXPECT_EQ(treeGetCurrentElement(t.tree), t.e[c.cursorAfter]);
  }
  treeFree(t.tree);
  EXPECT_EQ(guard.leaked(), 0);
}

const DeleteCase kDeleteCases[] = {
    {"first_son_with_brothers", 3, 1, "0(1(4) 2(5))", {3}},
    {"last_son", 4, 3, "0(1(3) 2(5))", {4}},
    {"only_son", 5, 2, "0(1(3 4) 2)", {5}},
    {"node_with_sons", 1, 0, "0(2(5))", {4, 3, 1}},
    {"root", 0, -1, "empty", {5, 2, 4, 3, 1, 0}},
};
INSTANTIATE_TEST_SUITE_P(Containers, TreeDelete, testing::ValuesIn(kDeleteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tree, DeletingAMiddleBrotherLeavesTheCursorOnItsPreviousBrother) {
  TREE* tree = treeNew(sizeof(int), nullptr);
  *asInt(treeGetRoot(tree)) = 0;
  son(tree, 3);
  void* middle = son(tree, 2);
  void* first = son(tree, 1);
  treeGoOnElement(tree, middle);
  treeDeleteElement(tree);
  EXPECT_EQ(treeGetCurrentElement(tree), first);
  EXPECT_EQ(shapeOf(tree), "0(1 3)");
  treeFree(tree);
}

TEST(Tree, DeletingTheLastMadeNodeForgetsIt) {
  SampleTree t;
  treeGoOnElement(t.tree, t.e[1]);  // 3, made last, goes with it
  treeDeleteElement(t.tree);
  EXPECT_EQ(treeGoOnLastMakedElement(t.tree), nullptr);
  EXPECT_EQ(treeGetCurrentElement(t.tree), t.e[0]);
  // The maximum depth follows deletions: 5 under 2 still holds it at 2, and it falls to 1 once 5
  // is gone.
  EXPECT_EQ(treeMaxDepth(t.tree), 2);
  treeGoOnElement(t.tree, t.e[5]);
  treeDeleteElement(t.tree);
  EXPECT_EQ(treeMaxDepth(t.tree), 1);
  treeFree(t.tree);
}

TEST(Tree, SortElementMovesOneNodeAmongItsBrothers) {
  SampleTree t;
  treeGoOnElement(t.tree, t.e[4]);
  treeSortElement(t.tree, t.e[3], descendingOrder);  // 3 goes after 4
  EXPECT_EQ(shapeOf(t.tree), "0(1(4 3) 2(5))");
  // Moving 3 leaves the cursor on 4; the sort affects the position of the named element and not
  // the cursor.
  EXPECT_EQ(treeGetCurrentElement(t.tree), t.e[4]);
  treeSortElement(t.tree, t.e[3], ascending);  // and back in front
  EXPECT_EQ(shapeOf(t.tree), "0(1(3 4) 2(5))");
  treeSortElement(t.tree, t.e[2], descendingOrder);
  EXPECT_EQ(shapeOf(t.tree), "0(2(5) 1(3 4))");
  treeFree(t.tree);
}

TEST(Tree, SortMakesAnOrderedCopyAndReleasesTheOldTreeWithoutCallbacks) {
  testkit::LeakGuard guard;
  SampleTree t;
  treeGoOnElement(t.tree, t.e[4]);
  std::vector<int> released;
  gReleased = &released;
  // The old tree is gone after this call, so t.tree and the pointers in t.e must not be used. Its
  // callback stays silent because the elements live on in the copy, whose own release later
  // reports all six.
  TREE* sorted = treeSort(t.tree, descendingOrder);
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(shapeOf(sorted), "0(2(5) 1(4 3))");
  EXPECT_EQ(*asInt(treeGetCurrentElement(sorted)), 4);
  EXPECT_EQ(treeMaxDepth(sorted), 2);
  EXPECT_EQ(sorted->freeCallback, recordRelease);
  treeFree(sorted);
  gReleased = nullptr;
  EXPECT_EQ(released.size(), 6u);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Tree, CopyFamilyCopiesTheSubtreeOrderedUnderTheTarget) {
  SampleTree t;
  // The copy of 1(3 4) lands in front of 5 because 1 < 5, and the source stays in place. The tree
  // deepens from 2 to 3.
  EXPECT_TRUE(treeCopyFamily(t.tree, t.e[1], t.e[2], ascending));
  EXPECT_EQ(shapeOf(t.tree), "0(1(3 4) 2(1(3 4) 5))");
  EXPECT_EQ(treeMaxDepth(t.tree), 3);
  int stranger = 0;
  EXPECT_FALSE(treeCopyFamily(t.tree, &stranger, t.e[2], ascending));
  EXPECT_FALSE(treeCopyFamily(t.tree, t.e[1], &stranger, ascending));
  // Into its own subtree: the copy is of the subtree as it was.
  EXPECT_TRUE(treeCopyFamily(t.tree, t.e[1], t.e[3], ascending));
  EXPECT_EQ(shapeOf(t.tree), "0(1(3(1(3 4)) 4) 2(1(3 4) 5))");
  treeFree(t.tree);
}

TEST(Tree, MoveFamilyKeepsTheElementsAliveInTheCopies) {
  testkit::LeakGuard guard;
  SampleTree t;
  std::vector<int> released;
  gReleased = &released;
  EXPECT_TRUE(treeMoveFamily(t.tree, t.e[1], t.e[5], ascending));
  // The originals disappear without a callback, since whatever their elements own now belongs to
  // the copies. The path 0, 2, 5, 1, 3 makes the new depth 4.
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(shapeOf(t.tree), "0(2(5(1(3 4))))");
  EXPECT_EQ(treeGetCurrentElement(t.tree), t.e[0]);
  EXPECT_EQ(treeMaxDepth(t.tree), 4);
  gReleased = nullptr;
  treeFree(t.tree);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Tree, MoveFamilyRefusesATargetInsideTheMovedSubtree) {
  SampleTree t;
  int stranger = 0;
  // The targets are the moved node itself, a node below it and an element not in the tree. Each is
  // refused before anything changes.
  for (void* target : {t.e[1], t.e[3], static_cast<void*>(&stranger)}) {
    EXPECT_FALSE(treeMoveFamily(t.tree, t.e[1], target, ascending));
    EXPECT_EQ(shapeOf(t.tree), "0(1(3 4) 2(5))");
  }
  EXPECT_FALSE(treeMoveFamily(t.tree, t.e[0], t.e[5], ascending));
  treeFree(t.tree);
}

// Out of memory part way: nothing the failing operation made is left behind
// (the tree is untracked, so the tool boundary cannot release it), and the
// tree is as it was.
struct TreeFailure {
  const char* name;
  long failFrom;  // allocation attempt that fails, counted from the operation
  int operation;  // 0 copy, 1 sort, 2 new, 3 son
};

class TreeOutOfMemory : public testing::TestWithParam<TreeFailure> {};

TEST_P(TreeOutOfMemory, ReleasesWhatWasMade) {
  const TreeFailure& f = GetParam();
  const int tool = kyrelhost::registerTool("tree-oom", "", nullptr);
  testkit::LeakGuard guard;
  SampleTree t;
  const auto outcome = kyrelhost::runTool(tool, [&] {
    testkit::ScopedAllocFailure fail(f.failFrom);
    switch (f.operation) {
      case 0: treeCopyFamily(t.tree, t.e[1], t.e[5], ascending); break;
      // The assignment happens only if the sort returns, so after the failure t.tree still names
      // the old tree.
      case 1: t.tree = treeSort(t.tree, ascending); break;
      case 2: treeFree(treeNew(sizeof(int), nullptr)); break;
      default: treeCreateSon(t.tree); break;
    }
    ADD_FAILURE() << "completed without memory";
  });
  EXPECT_EQ(outcome, kyrelhost::ToolOutcome::FatalError);
  EXPECT_EQ(shapeOf(t.tree), "0(1(3 4) 2(5))");
  treeFree(t.tree);
  EXPECT_EQ(guard.leaked(), 0);
}

// Each node takes two allocations, the node and then its element. Copying 1(3 4) thus makes six
// attempts, with the fifth for the third node. Sorting and creating a tree first allocate the
// tree, so attempt 7 of a sort is the third node's element.
const TreeFailure kTreeFailures[] = {
    {"copy_first_node", 1, 0},  {"copy_first_element", 2, 0}, {"copy_third_node", 5, 0},
    {"copy_last_element", 6, 0}, {"sort_new_tree", 1, 1},      {"sort_part_way", 7, 1},
    {"new_root_node", 2, 2},     {"new_root_element", 3, 2},   {"son_element", 2, 3},
};
INSTANTIATE_TEST_SUITE_P(Containers, TreeOutOfMemory, testing::ValuesIn(kTreeFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
