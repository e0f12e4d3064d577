#include <string>

#include "geokern/seglist.h"
#include "testkit.h"

namespace {

const POINT3D kSquare[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

struct QueryCase {
  const char* name;
  double x, y;
  int inside;
  friend void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }
};

class SquareQuery : public testing::TestWithParam<QueryCase> {
 protected:
  void SetUp() override { Make_seg_list_POINT3D(kSquare, 4); }
  void TearDown() override { Release_seg_list(); }
};

TEST_P(SquareQuery, AnswersInsideWithTheTolerance) {
  const QueryCase& c = GetParam();
  EXPECT_EQ(Inside_seg_list_FLOAT(c.x, c.y), c.inside);
}

const QueryCase kSquareCases[] = {
    {"centre", 5, 5, 1},
    {"within_tolerance_of_right_edge", 10.00005, 5, 1},
    {"past_the_box", 10.001, 5, 0},
    // The bottom edge yields crossings 0 and 10.
    {"on_bottom_edge", 5, 0, 1},
    // The top edge and the upper ends of the sides give 0, 0, 10, 10.
    {"on_top_edge", 5, 10, 0},
    {"bottom_left_corner", 0, 0, 1},
    {"on_left_edge", 0, 5, 1},
    {"left_of_square", -3, 5, 0},
};
INSTANTIATE_TEST_SUITE_P(Square, SquareQuery, testing::ValuesIn(kSquareCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A vertex where one edge rises and the other falls gives one crossing, so
// the pairs stay in step across the polygon.
TEST(SegList, VertexOnScanLineCountsOnce) {
  const POINT3D diamond[] = {{5, 0, 0}, {10, 5, 0}, {5, 10, 0}, {0, 5, 0}};
  Make_seg_list_POINT3D(diamond, 4);
  EXPECT_EQ(Inside_seg_list_FLOAT(0, 5), 1);
  EXPECT_EQ(Inside_seg_list_FLOAT(3, 5), 1);
  EXPECT_EQ(Inside_seg_list_FLOAT(9.9, 5), 1);
  EXPECT_EQ(Inside_seg_list_FLOAT(1, 1), 0);
  Release_seg_list();
}

TEST(SegList, ConcaveNotchIsOutside) {
  // A U open at the top: the notch x in (3, 7), y > 2 is outside.
  const int u[][2] = {{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 2}, {3, 2}, {3, 10}, {0, 10}};
  Make_seg_list(u, 8);
  const int notch[2] = {5, 6}, arm[2] = {1, 6}, base[2] = {5, 1};
  EXPECT_EQ(Inside_seg_list(notch), 0);
  EXPECT_EQ(Inside_seg_list(arm), 1);
  EXPECT_EQ(Inside_seg_list(base), 1);
  Release_seg_list();
}

TEST(SegList, NoListAnswersZero) {
  Release_seg_list();
  EXPECT_EQ(Inside_seg_list_FLOAT(0, 0), 0);
  Make_seg_list_POINT3D(kSquare, 4);
  EXPECT_EQ(Inside_seg_list_FLOAT(5, 5), 1);
  Release_seg_list();
  EXPECT_EQ(Inside_seg_list_FLOAT(5, 5), 0);
}

// A Make call releases the list it replaces; the list survives the end of
// the tool that built it (no tool's release can pull it away).
TEST(SegList, MakeReplacesAndReleasesTheOldList) {
  testkit::LeakGuard guard;
  {
    testkit::ScopedGarbage garbage;
    Make_seg_list_POINT3D(kSquare, 4);
  }
  Make_seg_list_POINT3D(kSquare, 4);
  EXPECT_EQ(Inside_seg_list_FLOAT(5, 5), 1);
  Release_seg_list();
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
