/*
 * Checks trees of grouped objects: the order a traversal visits them in, how groups are made,
 * flattened and cut, how nodes are found by position, and what the predicates answer. A group's
 * members hang from its child pointer and are chained through next, so the helpers walk those two
 * links to build trees from bracket strings and to print them back for comparison. Leaves carry
 * one-letter names, which stand for the nodes in the expected strings. Freeing a root frees its
 * members, so each test detaches or frees separately whatever has left the tree. A window scope is
 * opened before any object is created.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/layer.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/stamps.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;
using testkit::group;

// Lists one level only, in chain order; nested groups appear as single entries, and an empty group
// gives an empty vector.
std::vector<GEN3D*> childrenOf(GEN3D* g) {
  std::vector<GEN3D*> out;
  for (GEN3D* c = group(g)->child; c; c = c->next) out.push_back(c);
  return out;
}

// Records the names of the visited nodes; stops at the node named stopAt.
struct Visits {
  std::string order;
  // Zero stops nothing as long as every visited node has a name; an empty name would match it and
  // end the walk.
  char stopAt = 0;
};

// The letter is appended before the stop test, so the node that ends the walk is still part of the
// order, as in "GC" for a stop at C.
uint8_t record(GEN3D* node, void* user) {
  auto* v = static_cast<Visits*>(user);
  v->order += node->name[0];
  return node->name[0] == v->stopAt;
}

// Returns its argument so that it can wrap a creation call. The helpers here compare only the
// first character, so names must differ in it within a tree.
GEN3D* named(GEN3D* obj, const char* name) {
  strcpy(obj->name, name);
  return obj;
}

// G = [A, B] where A is a smoothed mesh in control-point mode over C.
class SmoothedGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    c = named(testkit::unitCube(), "C");
    a = named(testkit::unitCube(), "A");
    a->status |= kCtrlSmoothing | kStatusCtrlPoints;
    // C hangs only from A's ctrl pointer and is not in G's child chain, so a traversal meets it
    // only if it enters control trees.
    rep(a)->ctrl = c;
    b = named(testkit::polyline(3), "B");
    g = named(testkit::groupOf({a, b}), "G");
  }
  // Undoes the manual link before freeing, so that G is freed without any path to C, and C is then
  // freed exactly once on its own.
  void TearDown() override {
    rep(a)->ctrl = nullptr;
    a->status &= ~(kCtrlSmoothing | kStatusCtrlPoints);
    Free_GEN3D(g);
    Free_GEN3D(c);
  }
  testkit::WindowScope window;
  GEN3D *a, *b, *c, *g;
};

struct OrderRow {
  const char* name;
  bool leaves;  // leaf traversal, else node traversal
  int mode;
  char stopAt;
  std::string order;
  bool stopped;
};

// The fixture already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class VisitOrder : public SmoothedGroup, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(VisitOrder, ModesDecideHowControlTreesAreEntered) {
  const OrderRow& row = GetParam();
  Visits v{"", row.stopAt};
  const bool stopped = row.leaves ? Search_Group_REP3D(g, record, &v, row.mode) : Search_Group_GEN3D(g, record, &v, row.mode);
  EXPECT_EQ(v.order, row.order);
  EXPECT_EQ(stopped, row.stopped);
}

// With G = [A, B] and A over C, node mode 64 gives "GCAB", while mode 0 puts C in A's place and
// gives "GCB". The same number need not mean the same in both traversals: leaf mode 0 keeps A and
// gives "AB". Leaf orders never contain G, since groups are not reported there.
INSTANTIATE_TEST_SUITE_P(
    Rows, VisitOrder,
    ::testing::Values(OrderRow{"nodes_mode0_control_instead", false, 0, 0, "GCB", false},
                      OrderRow{"nodes_mode64_control_then_object", false, 64, 0, "GCAB", false},
                      OrderRow{"nodes_mode128_control_object_goes_on", false, 128, 0, "GCB", false},
                      OrderRow{"nodes_mode128_control_object_stops", false, 128, 'C', "GC", true},
                      OrderRow{"nodes_mode2048_never_entered", false, 2048, 0, "GAB", false},
                      OrderRow{"nodes_unnamed_mode_is_mode0", false, 5, 0, "GCB", false},
                      OrderRow{"nodes_stop_in_control_tree", false, 64, 'C', "GC", true},
                      OrderRow{"leaves_mode0", true, 0, 0, "AB", false},
                      OrderRow{"leaves_mode256", true, 256, 0, "CB", false},
                      OrderRow{"leaves_mode1024", true, 1024, 0, "CB", false},
                      OrderRow{"leaves_mode128", true, 128, 0, "CB", false}),
    [](const auto& info) { return info.param.name; });

// Returns 0 so that the callback never ends the walk; a nonzero result from the traversal then
// comes from the trees themselves.
uint8_t countPair(GEN3D*, GEN3D*, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}

TEST(Groups, PairedTraversalReportsDifferentShapes) {
  testkit::WindowScope window;
  GEN3D* three = testkit::groupOf({testkit::unitCube(), testkit::polyline(2), testkit::circle(4, 1)});
  GEN3D* two = testkit::groupOf({testkit::unitCube(), testkit::polyline(2)});
  int pairs = 0;
  EXPECT_EQ(Search_Group_GEN3D2(three, two, countPair, &pairs, false), -1);
  EXPECT_EQ(pairs, 3);  // the groups, then their first two children
  pairs = 0;
  // A tree paired with itself matches throughout: the group and its two children make the 3 pairs,
  // and the result is 0.
  EXPECT_EQ(Search_Group_GEN3D2(two, two, countPair, &pairs, false), 0);
  EXPECT_EQ(pairs, 3);
  // A group against a leaf is also a difference, even though the leaf is one of that group's own
  // members.
  EXPECT_EQ(Search_Group_GEN3D2(two, group(two)->child, countPair, &pairs, false), -1);
  Free_GEN3D(three);
  Free_GEN3D(two);
}

TEST(Groups, GroupingOneElementMakesNoGroup) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  void* one[1] = {cube};
  ARRAY single = ListToArray(1, one);
  // Without copying, the single element itself comes back; with copying, a new object of the same
  // kind does, still not wrapped in a group.
  EXPECT_EQ(Group_GEN3D(single, false), cube);
  GEN3D* copy = Group_GEN3D(single, true);
  EXPECT_NE(copy, cube);
  EXPECT_TRUE(copy->status & kKindShape);
  // Releases only the array; the cube it listed goes on to be grouped below.
  Free(single);
  GEN3D* curve = testkit::polyline(3);
  void* two[2] = {cube, curve};
  ARRAY pair = ListToArray(2, two);
  GEN3D* g = Group_GEN3D(pair, false);
  EXPECT_EQ(childrenOf(g), (std::vector<GEN3D*>{cube, curve}));
  EXPECT_EQ(curve->next, nullptr);
  EXPECT_EQ(GroupSize_GEN3D(g), 2);
  EXPECT_EQ(GroupSize_GEN3D(cube), 0);
  Free(pair);
  Free_GEN3D(g);
  Free_GEN3D(copy);
}

TEST(Groups, UngroupPassesOnEveryStampButAnim) {
  testkit::WindowScope window{kyrelhost::WindowSettings{16, 4, 8, "base"}};
  GEN3D* g = testkit::groupOf({testkit::unitCube(), testkit::polyline(2)});
  layerSetName(g, "top");
  const int frames = 3;
  stampInsert(g, fourcc("anim"), fourcc("keys"), &frames, sizeof frames);
  // The copies are independent of g, which keeps its own children and is used again below; each
  // copy is therefore freed by itself.
  ARRAY copies = Ungroup_GEN3D(g, true);
  ASSERT_EQ(arraySize(copies), 2);
  for (int i = 0; i < 2; ++i) {
    GEN3D* child = static_cast<GEN3D*>(copies[i]);
    EXPECT_STREQ(layerGetName(child), "top");
    EXPECT_EQ(stampFind(child, fourcc("anim"), fourcc("keys")), nullptr);
    EXPECT_EQ(child->next, nullptr);
    Free_GEN3D(child);
  }
  Free(copies);
  // A leaf has nothing to ungroup, so the result is null and not an array of one.
  EXPECT_EQ(Ungroup_GEN3D(group(g)->child, false), nullptr);
  GEN3D* outer = testkit::groupOf({g, testkit::circle(3, 1)});
  ARRAY leaves = Ungroup_All_GEN3D(outer, false);
  EXPECT_EQ(arraySize(leaves), 3);
  // The leaves come out in tree order, the two of g and then the circle. The pointer match shows
  // that they are the originals, so only the array is freed and outer still owns them.
  EXPECT_EQ(leaves[2], group(outer)->child->next);
  Free(leaves);
  Free_GEN3D(outer);
}

TEST(Groups, ExtractSharesLeavesAndCollapsesInnerGroups) {
  testkit::WindowScope window;
  GEN3D* a = named(testkit::unitCube(), "A");
  GEN3D* b = named(testkit::unitCube(), "B");
  GEN3D* c = named(testkit::polyline(2), "C");
  GEN3D* inner = testkit::groupOf({b, c});
  GEN3D* tree = testkit::groupOf({a, inner});
  // [A[BC]] without C becomes [AB]: the inner group would hold B alone, so B takes its place. The
  // result is a new group over the same leaf objects.
  GEN3D* cut = Extract_Group_GEN3D(tree, c);
  ASSERT_TRUE(cut->status & kKindGroup);
  EXPECT_EQ(childrenOf(cut), (std::vector<GEN3D*>{a, b}));
  // The old group records are the caller's to discard.
  group(tree)->child = nullptr;
  // The old groups still point at A and B, which cut now holds. Freeing them with their chains
  // intact would free those leaves twice.
  group(inner)->child = nullptr;
  Free_GEN3D(tree);
  Free_GEN3D(inner);
  Free_GEN3D(c);
  Free_GEN3D(cut);
  EXPECT_EQ(arraySize(window->allObjects), 0);
}

struct CollapseRow {
  const char* name;
  const char* tree;     // nesting of named leaves, [] a group
  char remove;
  const char* after;    // the tree afterwards
};

// Builds "[A[BC]]"-style trees of named leaves.
GEN3D* build(const char*& s) {
  // Recursive descent over the string: s is a reference, so each call leaves it just past what it
  // consumed. In "[A[BC]]" the outer call reads A, the nested call takes "[BC]", and the last
  // bracket closes the outer group. Brackets must be balanced.
  if (*s == '[') {
    ++s;
    std::vector<GEN3D*> members;
    while (*s != ']') members.push_back(build(s));
    ++s;
    GEN3D* g = testkit::groupOf({});
    // Points at the slot to fill next, first the group's child and then each member's next, so the
    // first member needs no special case.
    GEN3D** link = &group(g)->child;
    for (GEN3D* m : members) {
      *link = m;
      link = &m->next;
    }
    return g;
  }
  const char name[2] = {*s++, 0};
  return named(testkit::polyline(2), name);
}

// The inverse of build: a tree built from a string prints back as that string. It follows child
// and next only, so control trees do not show.
std::string shapeOf(GEN3D* node) {
  if (!(node->status & kKindGroup)) return std::string(1, node->name[0]);
  std::string s = "[";
  for (GEN3D* c = group(node)->child; c; c = c->next) s += shapeOf(c);
  return s + "]";
}

// Searches depth first and returns the first match, or null if there is none. Only groups are
// asked for a child.
GEN3D* find(GEN3D* node, char name) {
  if (node->name[0] == name) return node;
  for (GEN3D* c = (node->status & kKindGroup) ? group(node)->child : nullptr; c; c = c->next)
    if (GEN3D* f = find(c, name)) return f;
  return nullptr;
}

class ExtractInPlace : public ::testing::TestWithParam<CollapseRow> {
 protected:
  testkit::WindowScope window;
};

// The group left with one child gives way to it in its parent's chain; the
// root, held by the caller, stays a group.
TEST_P(ExtractInPlace, CollapsesIntoTheParentChain) {
  const CollapseRow& row = GetParam();
  const char* s = row.tree;
  GEN3D* tree = build(s);
  // Looked up before the extraction, since afterwards the node can no longer be reached from the
  // tree.
  GEN3D* removed = find(tree, row.remove);
  ExtractGroup_GEN3D(tree, removed);
  EXPECT_EQ(shapeOf(tree), row.after);
  // The removed node must not keep its old link to a sibling; it now belongs to the caller, who
  // frees it apart from the tree.
  EXPECT_EQ(removed->next, nullptr);
  Free_GEN3D(removed);
  Free_GEN3D(tree);
  EXPECT_EQ(arraySize(window->allObjects), 0);  // the collapsed group is gone
}

// In "[[BC]A]" without B, C replaces the inner group and must take over that group's link to A,
// giving "[CA]". In the deep row [CD] shrinks to C, but its parent then still holds B and C, so
// the collapse goes no further.
INSTANTIATE_TEST_SUITE_P(Rows, ExtractInPlace,
                         ::testing::Values(CollapseRow{"inner_last", "[A[BC]]", 'C', "[AB]"},
                                           CollapseRow{"inner_first_keeps_next", "[[BC]A]", 'B', "[CA]"},
                                           CollapseRow{"deep", "[A[B[CD]]E]", 'D', "[A[BC]E]"},
                                           CollapseRow{"root_stays_a_group", "[AB]", 'B', "[A]"},
                                           CollapseRow{"no_collapse", "[A[BCD]]", 'C', "[A[BD]]"}),
                         [](const auto& info) { return info.param.name; });

TEST(Groups, ExtractingEveryLeafLeavesNothing) {
  testkit::WindowScope window;
  const char* s = "[A[BC]D]";
  GEN3D* tree = build(s);
  // Run once before the guard starts, so that anything the call allocates once and keeps is not
  // counted as a leak.
  Free_GEN3D(Extract_Array_GEN3D(tree, nullptr));  // warm up
  testkit::LeakGuard guard;
  ARRAY all = Ungroup_All_GEN3D(tree, false);
  // When every leaf is listed the answer is null, not an empty group.
  EXPECT_EQ(Extract_Array_GEN3D(tree, all), nullptr);
  void* some[2] = {find(tree, 'A'), find(tree, 'B')};
  ARRAY two = ListToArray(2, some);
  GEN3D* rest = Extract_Array_GEN3D(tree, two);
  EXPECT_EQ(shapeOf(rest), "[CD]");
  EXPECT_NE(group(rest)->child, find(tree, 'C'));  // copies
  GEN3D* rest2 = Extract_Group_Array_GEN3D(tree, two);
  EXPECT_EQ(shapeOf(rest2), "[CD]");
  Free_GEN3D(rest);
  Free_GEN3D(rest2);
  Free(two);
  Free(all);
  // The tree was built before the guard, so it is freed only after the count; all that was
  // allocated since must be gone here.
  EXPECT_EQ(guard.leaked(), 0);
  Free_GEN3D(tree);
}

TEST(Groups, AppendAndExtractLastShape) {
  testkit::WindowScope window;
  const char* s = "[AB]";
  GEN3D* tree = build(s);
  testkit::LeakGuard guard;
  GEN3D* d = named(testkit::polyline(2), "D");
  // With copying on, neither input is taken over: the tree still prints "[AB]" and D is freed
  // separately.
  GEN3D* appended = Append_GEN3D(tree, d, true);
  EXPECT_EQ(shapeOf(appended), "[ABD]");
  EXPECT_EQ(shapeOf(tree), "[AB]");
  ARRAY split = ExtractLastShapeGEN3D(appended);
  ASSERT_EQ(arraySize(split), 2);
  EXPECT_EQ(shapeOf(static_cast<GEN3D*>(split[0])), "[AB]");
  EXPECT_EQ(shapeOf(static_cast<GEN3D*>(split[1])), "D");
  // Frees the two objects, and the next call frees the array that held them. The appended tree is
  // freed on its own, as the split gave copies.
  Free_Array_GEN3D(split);
  Free(split);
  Free_GEN3D(appended);
  Free_GEN3D(d);
  EXPECT_EQ(guard.leaked(), 0);
  Free_GEN3D(tree);
}

TEST(Groups, PositionsAndCounterparts) {
  testkit::WindowScope window;
  GEN3D* light = named(Init_GEN3D(kKindSpot, nullptr), "L");
  const char* s = "[A[BC]]";
  GEN3D* sub = build(s);
  GEN3D* tree = testkit::groupOf({light, sub});
  // Three numberings are compared on [L[A[BC]]]. ShapeAtIndex skips the light, so A is 0 and 3 is
  // past the end. findREP3DbyIndex counts every leaf, so L is 0 and C is 3. Shape_To_Location
  // counts groups as well.
  EXPECT_EQ(ShapeAtIndex(tree, 0), find(tree, 'A'));
  EXPECT_EQ(ShapeAtIndex(tree, 3), nullptr);
  EXPECT_EQ(findREP3DbyIndex(tree, 0), light);
  EXPECT_EQ(findREP3DbyIndex(tree, 3), find(tree, 'C'));
  // A lone leaf is returned whatever the index.
  EXPECT_EQ(findREP3DbyIndex(light, 7), light);
  const int at = Shape_To_Location(tree, find(tree, 'B'));
  EXPECT_EQ(at, 5);  // tree, L, [A[BC]], A, [BC], B
  EXPECT_EQ(Location_To_Shape(tree, at), find(tree, 'B'));
  EXPECT_EQ(Shape_To_Location(tree, window->currentObject), -1);
  void* roots[1] = {tree};
  ARRAY trees = ListToArray(1, roots);
  // The expected father is the inner group [BC], the member after A in sub. A root has no father
  // and gives null.
  EXPECT_EQ(findGEN3DFather(trees, find(tree, 'C')), group(sub)->child->next);
  EXPECT_EQ(findGEN3DFather(trees, tree), nullptr);
  Free(trees);
  GEN3D* sought = find(tree, 'C');
  // The second argument works both ways: it goes in as a node of the source and comes back as its
  // counterpart in the copy.
  GEN3D* copy = Copy_Group_GEN3D(tree, &sought);
  EXPECT_NE(sought, find(tree, 'C'));
  EXPECT_EQ(sought, find(copy, 'C'));
  // Index 2 follows the numbering that counts the light, L, A, B, so B is the leaf replaced. The
  // result is a separate tree.
  GEN3D* replaced = dataReplaceREP3DinGroup(tree, named(testkit::unitCube(), "X"), 2);
  EXPECT_EQ(shapeOf(replaced), "[L[A[XC]]]");
  for (GEN3D* o : {tree, copy, replaced}) Free_GEN3D(o);
}

struct PredicateRow {
  const char* name;
  bool (*predicate)(GEN3D*);
  bool onLightAndCurve;
  bool onEmptyGroup;
};

class Predicates : public ::testing::TestWithParam<PredicateRow> {
 protected:
  testkit::WindowScope window;
};

TEST_P(Predicates, OnSmallTrees) {
  GEN3D* mixed = testkit::groupOf({testkit::polyline(3), Init_GEN3D(kKindSpot, nullptr)});
  GEN3D* empty = testkit::groupOf({});
  EXPECT_EQ(GetParam().predicate(mixed), GetParam().onLightAndCurve);
  EXPECT_EQ(GetParam().predicate(empty), GetParam().onEmptyGroup);
  Free_GEN3D(mixed);
  Free_GEN3D(empty);
}

// An "is" predicate needs every member to qualify, so the empty group passes and the spot beside
// the curve makes is_curve fail. A "has" predicate needs one, so the empty group always fails.
INSTANTIATE_TEST_SUITE_P(Rows, Predicates,
                         ::testing::Values(PredicateRow{"is_curve", dataGroupIsCurve, false, true},
                                           PredicateRow{"has_curve", dataGroupHasCurve, true, false},
                                           PredicateRow{"has_spot", dataGroupHasSpot, true, false},
                                           PredicateRow{"has_camera", dataGroupHasCamera, false, false},
                                           PredicateRow{"is_mesh", dataGroupIsMesh, false, true},
                                           PredicateRow{"has_ctrl", dataGroupHasCtrl, false, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SmoothedGroup, PredicatesSeeControlTrees) {
  EXPECT_TRUE(dataGroupHasSmoothInfos(g));
  EXPECT_TRUE(dataGroupHasCtrl(g));
  EXPECT_TRUE(dataGroupHasCtrlMesh(g));
  EXPECT_FALSE(dataGroupHasCtrlPoints(g));
  EXPECT_TRUE(dataShapeIsInGroup(g, c));
  EXPECT_FALSE(dataShapeIsInGroup(g, a));  // replaced by its control tree in mode 0
  MarkOccurREP3D(rep(c), kOccurFacet, 1, kTagSelected);
  // The mark sits on C, so a true answer means this query enters the control tree, unlike the tag
  // query below. The kind must match too: a marked facet does not count as an edge.
  EXPECT_TRUE(dataGroupHasSelectedOccur(g, kOccurFacet));
  EXPECT_FALSE(dataGroupHasSelectedOccur(g, kOccurEdge));
  EXPECT_FALSE(dataGroupHasTag(g, kOccurFacet, kTagSelected));  // control trees not entered
  MarkOccurREP3D(rep(b), kOccurPoint, 0, kTagCrease);
  EXPECT_TRUE(dataGroupHasTag(g, kOccurPoint, kTagCrease));
  EXPECT_FALSE(dataGroupHasTag(g, 3, kTagCrease));
  // One node with the flag is enough here, and A is the one given it in SetUp.
  EXPECT_TRUE(dataGroupHasStatus(g, kCtrlSmoothing));
  EXPECT_TRUE(dataGroupIsStatus(g, kStatusVisible));
  EXPECT_FALSE(dataGroupIsStatus(g, kStatusOpen));
}

}  // namespace
