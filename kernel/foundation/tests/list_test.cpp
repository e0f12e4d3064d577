/*
 * Checks a list that stores fixed-size cells in linked chunks: adding cells must zero them and
 * leave earlier ones where they are, and visiting follows the order of insertion.
 */
#include <cstring>

#include "geokern/containers.h"
#include "geokern/memory.h"
#include "testkit.h"

namespace {

TEST(List, GrowsByChunksWithoutMovingCells) {
  testkit::LeakGuard guard;
  LIST* list = listNew(12, 4);
  EXPECT_EQ(listGetNumOfCells(list), 0);
  void* first = listAddCell(list);
  std::memset(first, 0xab, 12);
  for (int i = 0; i < 4; ++i) {
    const unsigned char* cell = static_cast<unsigned char*>(listAddCell(list));
    for (int b = 0; b < 12; ++b) ASSERT_EQ(cell[b], 0);
  }
  // The first chunk holds four cells, so the fifth lands in one extra chunk.
  EXPECT_EQ(listGetNumOfCells(list), 5);
  EXPECT_NE(list->next, nullptr);
  EXPECT_EQ(list->extraChunks, 1);
  EXPECT_EQ(static_cast<unsigned char*>(first)[0], 0xab);
  listFree(list);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(List, TraversalAndExistVisitCellsInOrder) {
  LIST* list = listNew(sizeof(int), 3);
  // Seven cells in chunks of three fill two chunks and start a third, so the visits below have to
  // follow the links between chunks.
  for (int i = 1; i <= 7; ++i) *static_cast<int*>(listAddCell(list)) = i;
  std::vector<int> seen;
  listTraversal(list, [](void* c, void* u) { static_cast<std::vector<int>*>(u)->push_back(*static_cast<int*>(c)); },
                &seen);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  int key = 6;
  EXPECT_TRUE(listExist(list, [](void* c, void* u) { return *static_cast<int*>(c) == *static_cast<int*>(u); }, &key));
  key = 8;
  EXPECT_FALSE(listExist(list, [](void* c, void* u) { return *static_cast<int*>(c) == *static_cast<int*>(u); }, &key));
  listSetFirst(list, 42);
  EXPECT_EQ(listGetFirst(list), 42);
  listFree(list);
}

}  // namespace
