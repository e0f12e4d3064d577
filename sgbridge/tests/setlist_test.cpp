// Set lists: sets kept apart until joined, gaps between source items, the
// refusals of bad counts and arrays, moves between lists and allocation
// failures that leave a list as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "write/memory.h"
#include "write/setlist.h"
#include "sgbridge/writer.h"
#include "writer_fixture.h"

namespace sgtest {
namespace {

// Drives array lists through their whole life: a list is created with an item size and a gap,
// takes sets, joins them and is read back in order. A set stays pending until MakeGlobalList or
// GetGlobalList is called with 1, which brings the sets together in the list's one array. The
// tests check results by return value, by counts and by the joined items. Where a move succeeds,
// only the destination is destroyed afterwards; after a refused move both lists are.
class SetListTest : public WriterTest {};

// Joining changes the list, so a test that cares about pending sets must look at them first. The
// items are copied out, so the result outlives the list; the cast holds only for lists of int.
std::vector<int> joined(ArrayList* list) {
  MakeGlobalList(list, 1);
  const int* v = reinterpret_cast<const int*>(list->array);
  return std::vector<int>(v, v + list->items);
}

TEST_F(SetListTest, SetsAreKeptApartAndJoinedInOrder) {
  ArrayList* list = CreateArrayList(sizeof(int), 0);
  const int a[] = {1, 2, 3}, b[] = {4, 5};
  EXPECT_EQ(InsertOneSet(list, 0, a), 1);  // no set
  EXPECT_EQ(CountArraySets(list), 0);
  // A zero count within several sets does make a set, unlike the lone zero above, which succeeds
  // and adds none.
  const int counts[] = {0, 3};
  EXPECT_EQ(InsertArraySet(list, 2, counts, a), 1);  // two sets, the first empty
  EXPECT_EQ(CountArraySets(list), 2);
  int* c = nullptr;
  void** p = nullptr;
  ASSERT_EQ(GetGlobalList(list, 0, &c, &p), 2);
  // Kept because the next call overwrites p, and the join must be seen to change the address.
  const void* pending = p[1];
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 3);
  ASSERT_EQ(GetGlobalList(list, 1, &c, &p), 2);
  EXPECT_NE(p[1], pending) << "joined sets point into the joined array";
  // The first set is empty, so the second begins at offset 0 of the joined array.
  EXPECT_EQ(p[1], static_cast<void*>(list->array));
  InsertOneSet(list, 2, b);
  EXPECT_EQ(CountArrayItems(list), 5);
  EXPECT_EQ(joined(list), (std::vector<int>{1, 2, 3, 4, 5}));
  // The counts are now 0, 3 and 2, so the third set starts at offset 3, where the 4 lies.
  ASSERT_EQ(GetGlobalList(list, 1, &c, &p), 3);
  EXPECT_EQ(*static_cast<int*>(p[2]), 4);
  DestroyArrayList(list);
}

TEST_F(SetListTest, GapSkipsTheRestOfEachSourceRecord) {
  struct Record {
    float point[3];
    int tag;
  };
  const Record records[] = {{{1, 2, 3}, -1}, {{4, 5, 6}, -2}};
  // Each step through the source is 12 bytes of point plus a gap of 4, the size of a Record.
  // Without the gap the first tag would be taken for the fourth float.
  ArrayList* list = CreateArrayList(3 * sizeof(float), 4);
  InsertOneSet(list, 2, records);
  MakeGlobalList(list, 1);
  const float* f = reinterpret_cast<const float*>(list->array);
  EXPECT_EQ(std::vector<float>(f, f + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  DestroyArrayList(list);
}

TEST_F(SetListTest, RefusesBadCountsArraysAndMissingLists) {
  struct Case {
    const char* name;
    std::function<int(ArrayList*)> call;
    const char* error;
  };
  const int one = 1;
  // The first count is valid, so the later check for no sets also shows that the refusal keeps
  // nothing of the good one.
  const int negative[] = {2, -1};
  const Case cases[] = {
      {"negative count", [&](ArrayList* l) { return InsertOneSet(l, -3, &one); },
       "Error in InsertArraySet: Wrong value negative count\n"},
      {"negative set of several", [&](ArrayList* l) { return InsertArraySet(l, 2, negative, &one); },
       "Error in InsertArraySet: Wrong value negative count\n"},
      {"null array with items", [](ArrayList* l) { return InsertOneSet(l, 2, nullptr); },
       "Error in InsertArraySet: Wrong value Array\n"},
      {"null list", [&](ArrayList*) { return InsertOneSet(nullptr, 1, &one); },
       "Error in InsertArraySet: Unexpected -> Array not defined\n"},
      {"join of a null list", [](ArrayList*) { return static_cast<int>(MakeGlobalList(nullptr, 0)); },
       "Error in MakeGlobalList: Unexpected -> Array list not defined\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArrayList* list = CreateArrayList(sizeof(int), 0);
    // Starts at neither 0 nor 1, so the 0 expected below must come from the call.
    int result = -1;
    EXPECT_EQ(ErrorsOf([&] { result = c.call(list); }), c.error);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CountArraySets(list), 0);
    DestroyArrayList(list);
  }
  EXPECT_EQ(CountArrayItems(nullptr), 0);
  EXPECT_EQ(CountArraySets(nullptr), 0);
}

TEST_F(SetListTest, MoveKeepsSetOrderWhateverWasJoined) {
  const int a[] = {1, 2}, b[] = {3}, c[] = {4, 5}, d[] = {6};
  ArrayList* dst = CreateArrayList(sizeof(int), 0);
  ArrayList* src = CreateArrayList(sizeof(int), 0);
  InsertOneSet(dst, 2, a);
  // The destination is joined while the source holds both joined and pending sets, so the move has
  // to order 1 + 2 + 1 sets across both states.
  MakeGlobalList(dst, 1);
  InsertOneSet(src, 1, b);
  InsertOneSet(src, 2, c);
  MakeGlobalList(src, 1);  // joined sets come before the pending one
  InsertOneSet(src, 1, d);
  ASSERT_EQ(MoveArraySets(dst, src), 1);
  EXPECT_EQ(CountArraySets(dst), 4);
  EXPECT_EQ(joined(dst), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  DestroyArrayList(dst);
}

TEST_F(SetListTest, MoveIntoAGappedListCopiesPackedItems) {
  const int a[] = {1, 2, 3};
  // The gap describes arrays handed to an insertion, but the source's joined ints lie packed.
  // Stepping by 4 + 8 bytes would look for the second item at byte 12, past the end of the three.
  ArrayList* dst = CreateArrayList(sizeof(int), 8);
  ArrayList* src = CreateArrayList(sizeof(int), 0);
  InsertOneSet(src, 3, a);
  MakeGlobalList(src, 1);
  ASSERT_EQ(MoveArraySets(dst, src), 1);
  EXPECT_EQ(joined(dst), (std::vector<int>{1, 2, 3}));
  DestroyArrayList(dst);
}

TEST_F(SetListTest, MoveBetweenUnlikeListsIsRefused) {
  const float p[] = {1, 2, 3};
  ArrayList* dst = CreateArrayList(sizeof(int), 0);
  ArrayList* src = CreateArrayList(3 * sizeof(float), 0);
  InsertOneSet(src, 1, p);
  int result = -1;
  EXPECT_EQ(ErrorsOf([&] { result = MoveArraySets(dst, src); }), "Error in MoveArraySets: Wrong value item size\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(CountArraySets(dst), 0);
  // The refused set still belongs to the source.
  EXPECT_EQ(CountArrayItems(src), 1);
  DestroyArrayList(dst);
  DestroyArrayList(src);
}

TEST_F(SetListTest, AllocationFailureAtEachStepLeavesTheListAsItWas) {
  const int a[] = {1, 2, 3}, b[] = {4};
  // Every allocation of an insertion and a join fails in turn.
  for (long failAt = 1; failAt <= 4; ++failAt) {
    SCOPED_TRACE(failAt);
    ArrayList* list = CreateArrayList(sizeof(int), 0);
    // Inserted before the failure is armed, so these three items must survive every round.
    InsertOneSet(list, 3, a);
    SetAllocationFailure(failAt);
    const std::string errors = ErrorsOf([&] {
      InsertOneSet(list, 1, b);
      MakeGlobalList(list, 1);
    });
    // Disarmed before joined() below, which has to join whatever is still pending.
    SetAllocationFailure(0);
    // Said once by the scene's import, not by a line here.
    EXPECT_EQ(errors, "");
    EXPECT_EQ(wrOutOfMemory(), 1);
    wrReleaseScene();
    const std::vector<int> items = joined(list);
    // Both outcomes are whole: a failed insertion leaves three items, while a failed join leaves
    // the fourth pending for joined() to pick up. A lost or half-added set would match neither.
    EXPECT_TRUE(items == (std::vector<int>{1, 2, 3}) || items == (std::vector<int>{1, 2, 3, 4}));
    DestroyArrayList(list);
  }
}

}  // namespace
}  // namespace sgtest
