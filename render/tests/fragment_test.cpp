// The fragment pool: growth by its step, reuse of released chains, reset
// keeping the items, and the pools that cannot grow.
#include <climits>

#include <gtest/gtest.h>

#include "kyrelrender/fragment.h"
#include "render_fixture.h"

namespace {

using rendertest::CountingMemory;

TEST(FragmentPool, GrowsByItsStepAtTheFirstFragmentPastTheCapacity) {
  rt_fragment_pool pool;
  ASSERT_EQ(rt_fragment_pool_init(&pool, 100000), 0);
  EXPECT_EQ(pool.growth, 50000);
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(rt_fragment_alloc(&pool), i);
  EXPECT_EQ(pool.capacity, 100000);
  EXPECT_EQ(rt_fragment_alloc(&pool), 100000);
  EXPECT_EQ(pool.capacity, 150000);
  EXPECT_EQ(pool.items[100000].next, -1);
  rt_fragment_pool_free(&pool);
  EXPECT_EQ(pool.items, nullptr);
  EXPECT_EQ(pool.capacity, 0);
}

TEST(FragmentPool, ReleasedChainsAreReusedAndResetKeepsTheItems) {
  CountingMemory memory;
  rt_fragment_pool pool;
  ASSERT_EQ(rt_fragment_pool_init(&pool, 3), 0);
  EXPECT_EQ(pool.growth, 3);
  // The chain 0 -> 2 -> 4; 1 and 3 stay out.
  int ids[5];
  for (int& id : ids) id = rt_fragment_alloc(&pool);
  EXPECT_EQ(pool.capacity, 6);
  pool.items[0].next = 2;
  pool.items[2].next = 4;
  ASSERT_EQ(rt_fragment_release_chain(&pool, 0), 0);
  EXPECT_EQ(pool.free_count, 3);
  // The last released first, its link cut.
  EXPECT_EQ(rt_fragment_alloc(&pool), 4);
  EXPECT_EQ(pool.items[4].next, -1);
  EXPECT_EQ(rt_fragment_alloc(&pool), 2);
  EXPECT_EQ(rt_fragment_alloc(&pool), 0);
  EXPECT_EQ(rt_fragment_alloc(&pool), 5);
  // A chain that loops back on itself ends after count steps.
  pool.items[1].next = 3;
  pool.items[3].next = 1;
  ASSERT_EQ(rt_fragment_release_chain(&pool, 1), 0);
  EXPECT_LE(pool.free_count, pool.count);

  rt_fragment* items = pool.items;
  rt_fragment_pool_reset(&pool);
  EXPECT_EQ(pool.items, items);
  EXPECT_EQ(pool.capacity, 6);
  EXPECT_EQ(pool.count, 0);
  EXPECT_EQ(pool.free_count, 0);
  EXPECT_EQ(pool.free_list, nullptr);
  EXPECT_EQ(rt_fragment_alloc(&pool), 0);
  rt_fragment_pool_free(&pool);
  EXPECT_EQ(memory.live(), 0);
}

TEST(FragmentPool, APoolThatCannotGrowAnswersMinusOne) {
  rt_fragment_pool pool;
  ASSERT_EQ(rt_fragment_pool_init(&pool, 0), 0);
  EXPECT_EQ(pool.growth, 0);
  EXPECT_EQ(rt_fragment_alloc(&pool), -1);
  EXPECT_EQ(pool.count, 0);
  EXPECT_EQ(rt_fragment_release_chain(&pool, -1), 0);
  rt_fragment_pool_free(&pool);

  {
    // The growth is refused: the items and the count stay.
    rt_fragment_pool refused;
    ASSERT_EQ(rt_fragment_pool_init(&refused, 2), 0);
    rt_fragment_alloc(&refused);
    rt_fragment_alloc(&refused);
    rt_fragment* items = refused.items;
    {
      CountingMemory refusing(1);
      EXPECT_EQ(rt_fragment_alloc(&refused), -1);
    }
    EXPECT_EQ(refused.items, items);
    EXPECT_EQ(refused.count, 2);
    EXPECT_EQ(refused.capacity, 2);
    // So is the free list's: what could not be listed waits for a reset.
    {
      CountingMemory refusing(1);
      EXPECT_EQ(rt_fragment_release_chain(&refused, 0), -1);
    }
    EXPECT_EQ(refused.free_count, 0);
    rt_fragment_pool_free(&refused);
  }

  // A capacity past the int range is refused before anything is asked for.
  rt_fragment_pool full{};
  full.count = full.capacity = INT_MAX - 10;
  full.growth = 50000;
  EXPECT_EQ(rt_fragment_alloc(&full), -1);
  EXPECT_EQ(full.capacity, INT_MAX - 10);

  CountingMemory refusing(1);
  rt_fragment_pool none;
  EXPECT_EQ(rt_fragment_pool_init(&none, 10), -1);
  EXPECT_EQ(none.growth, 0);
  EXPECT_EQ(rt_fragment_alloc(&none), -1);
}

}  // namespace
