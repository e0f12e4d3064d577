// The shadow tests' random tables: ranges, cursors and pair reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "../src/rays/random_tables.h"

namespace {

TEST(RandomTables, RefillResetsTheCursorsAndKeepsEachTableInItsRange) {
  rt::randomTableA().cursor = 17;
  rt::randomTableB().cursor = 4001;
  rt::refillRandomTables();
  const rt::RandomTable& a = rt::randomTableA();
  const rt::RandomTable& b = rt::randomTableB();
  EXPECT_EQ(a.cursor, 0);
  EXPECT_EQ(b.cursor, 0);
  const auto [aMin, aMax] = std::minmax_element(a.values, a.values + rt::kRandomTableSize);
  const auto [bMin, bMax] = std::minmax_element(b.values, b.values + rt::kRandomTableSize);
  EXPECT_GE(*aMin, 0.0f);
  EXPECT_LE(*aMax, 0.1875f);
  EXPECT_GE(*bMin, -1.0f);
  EXPECT_LE(*bMax, 1.0f);
  // 65,536 draws cover the range nearly to its ends.
  EXPECT_LT(*aMin, 0.001f);
  EXPECT_GT(*bMax, 0.99f);

  // The generator runs on: a second refill draws other values.
  const float first = a.values[0];
  const float second = a.values[1];
  rt::refillRandomTables();
  EXPECT_FALSE(a.values[0] == first && a.values[1] == second);
}

TEST(RandomTables, PairsAreReadAtAnEvenCursorAndTheCursorWraps) {
  rt::refillRandomTables();
  rt::RandomTable& a = rt::randomTableA();
  a.cursor = 65533;  // an odd cursor still reads its own entry and the odd one after
  float x, y;
  a.nextPair(&x, &y);
  EXPECT_EQ(x, a.values[65533]);
  EXPECT_EQ(y, a.values[65533]);
  EXPECT_EQ(a.cursor, 65535);
  a.nextPair(&x, &y);
  EXPECT_EQ(x, a.values[65535]);
  EXPECT_EQ(a.cursor, 1);
  a.cursor = 65534;
  a.nextPair(&x, &y);
  EXPECT_EQ(x, a.values[65534]);
  EXPECT_EQ(y, a.values[65535]);
  EXPECT_EQ(a.cursor, 0);
}

}  // namespace
