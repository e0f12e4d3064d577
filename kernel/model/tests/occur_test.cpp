/*
 * Checks the tag sets that mesh objects keep for their points, edges and facets: a byte of tag
 * bits per element plus two running counts, tagged for nonzero bytes and selected for bytes
 * holding kTagSelected. Some tests drive a bare set from makeSet and release it with FreeOccur;
 * others go through a shape, whose sets come into being when something is first marked. The common
 * rule is that both counts match the bytes after an operation, which IsValidOccur confirms by
 * recounting. Sets grow by doubling, and the last test grows one inside a host tool.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/occur.h"
#include "shapes.h"
#include "testkit.h"

namespace {

// A set of n elements made the way objects make them.
Occur makeSet(int n) {
  Occur s;
  InitOccur(&s);
  AllocOccur(&s, n);
  return s;
}

// One marking step on a ten-element set through a shape's point set.
struct MarkRow {
  const char* name;
  std::vector<int> presetIndices;  // marked kTagSelected | kTagHidden first
  bool mark;                       // mark, else unmark
  int index;
  uint8_t bits;
  int count, tagged, selected;     // expected afterwards
};

class MarkOne : public ::testing::TestWithParam<MarkRow> {};

TEST_P(MarkOne, CountsAndGrowth) {
  const MarkRow& row = GetParam();
  GEN3D* shape = testkit::grid(3, 2);  // 12 points
  auto* rep = static_cast<REP3D*>(shape);
  // The set is made by the first mark and sized from numPts, so shrinking that here gives a set of
  // 10. The real 12 is put back before the shape is freed.
  rep->numPts = 10;  // the set covers the first ten
  for (int i : row.presetIndices) MarkOccurREP3D(rep, kOccurPoint, i, kTagSelected | kTagHidden);
  if (row.mark) MarkOccurREP3D(rep, kOccurPoint, row.index, row.bits);
  else UnmarkOccurREP3D(rep, kOccurPoint, row.index, row.bits);
  const Occur& s = rep->ptOccur;
  EXPECT_EQ(s.count, row.count);
  EXPECT_EQ(s.tagged, row.tagged);
  EXPECT_EQ(s.selected, row.selected);
  EXPECT_TRUE(IsValidOccur(&s));
  rep->numPts = 12;
  Free_GEN3D(shape);
}

// Growth doubles until the index fits: 10 becomes 20 for index 10, and 20, 40, 80 for index 45.
// Unmarking past the end must not grow. The negative index is ignored, yet the set of 10 is still
// made. 0x05 covers both preset bits.
INSTANTIATE_TEST_SUITE_P(
    Rows, MarkOne,
    ::testing::Values(MarkRow{"one_past_end_grows_to_twice", {}, true, 10, kTagHidden, 20, 1, 0},
                      MarkRow{"far_index_grows_until_it_fits", {}, true, 45, kTagHidden, 80, 1, 0},
                      MarkRow{"unmark_beyond_count_changes_nothing", {2}, false, 15, 0xff, 10, 1, 1},
                      MarkRow{"mark_three_raises_both", {}, true, 4, 0x03, 10, 1, 1},
                      MarkRow{"unmark_all_bits_lowers_both", {4}, false, 4, 0x05, 10, 0, 0},
                      MarkRow{"equal_bits_change_nothing", {4}, true, 4, 0x05, 10, 1, 1},
                      MarkRow{"other_bits_keep_selection", {4}, false, 4, kTagHidden, 10, 1, 1},
                      MarkRow{"negative_index_ignored", {}, true, -1, 0x01, 10, 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(Occur, ReadingPastTheEndGrowsAndAnswersZero) {
  Occur s = makeSet(10);
  // Index 10 is one past the end; unlike unmarking, reading there doubles the set to 20. A
  // negative index, or a set without bytes, answers 0 and does not grow.
  EXPECT_EQ(GetTagOccur(&s, 10), 0);
  EXPECT_EQ(s.count, 20);
  EXPECT_EQ(GetTagOccur(&s, -3), 0);
  EXPECT_EQ(s.count, 20);
  FreeOccur(&s);
  Occur empty;
  InitOccur(&empty);
  EXPECT_EQ(GetTagOccur(&empty, 5), 0);
  EXPECT_EQ(empty.count, 0);
}

// The counts follow every change exactly, checked against a plain model.
TEST(Occur, CountsStayExactThroughMarkAndUnmark) {
  GEN3D* shape = testkit::grid(8, 8);
  auto* rep = static_cast<REP3D*>(shape);
  std::vector<uint8_t> model(size_t(rep->numPts), 0);
  std::mt19937 rng(7);
  for (int step = 0; step < 2000; ++step) {
    const int i = int(rng() % model.size());
    const uint8_t bits = uint8_t(1u << (rng() % 8)) | uint8_t(rng() % 2);
    switch (rng() % 4) {
      case 0:
        MarkOccurREP3D(rep, kOccurPoint, i, bits);
        model[size_t(i)] |= bits;
        break;
      case 1:
        UnmarkOccurREP3D(rep, kOccurPoint, i, bits);
        model[size_t(i)] &= uint8_t(~bits);
        break;
      case 2:
        ToggleOccurREP3D(rep, kOccurPoint, i, bits);
        // Toggling is not a bitwise flip: if one of the given bits is set, all of them are
        // cleared, else all are set. Byte 0x04 with bits 0x05 becomes 0, not 0x01.
        if (model[size_t(i)] & bits) model[size_t(i)] &= uint8_t(~bits);
        else model[size_t(i)] |= bits;
        break;
      default:
        if (step % 50 == 0) {
          UnmarkAllOccurREP3D(rep, kOccurPoint, kTagSelected);
          for (auto& b : model) b &= uint8_t(~kTagSelected);
        }
    }
    int tagged = 0, selected = 0;
    for (uint8_t b : model) {
      tagged += b != 0;
      selected += (b & kTagSelected) != 0;
    }
    ASSERT_EQ(rep->ptOccur.tagged, tagged) << "step " << step;
    ASSERT_EQ(rep->ptOccur.selected, selected) << "step " << step;
    ASSERT_EQ(rep->ptOccur.tags[i], model[size_t(i)]);
  }
  EXPECT_TRUE(IsValidOccurREP3D(shape));
  Free_GEN3D(shape);
}

TEST(Occur, MarkAllAndUnmarkAllKeepCounts) {
  Occur s = makeSet(6);
  MarkAllOccur(&s, kTagHidden);
  EXPECT_EQ(s.tagged, 6);
  EXPECT_EQ(s.selected, 0);
  MarkAllOccur(&s, kTagSelected);
  EXPECT_EQ(s.selected, 6);
  UnmarkAllOccur(&s, kTagHidden);
  EXPECT_EQ(s.tagged, 6);
  UnmarkAllOccur(&s, kTagSelected);
  EXPECT_EQ(s.tagged, 0);
  EXPECT_EQ(s.selected, 0);
  EXPECT_TRUE(IsValidOccur(&s));
  FreeOccur(&s);
}

TEST(Occur, ValidityRecountsTheBytes) {
  Occur s = makeSet(5);
  EXPECT_TRUE(IsValidOccur(&s));
  // Written without the marking functions, so tagged and selected stay 0 while the byte is
  // nonzero; the recount has to notice.
  s.tags[2] = kTagSelected;
  EXPECT_FALSE(IsValidOccur(&s));
  s.tagged = s.selected = 1;
  EXPECT_TRUE(IsValidOccur(&s));
  s.selected = 6;
  EXPECT_FALSE(IsValidOccur(&s));
  FreeOccur(&s);
  EXPECT_TRUE(IsValidOccur(&s));
}

TEST(Occur, AffectFromUntaggedLeavesDestinationEmpty) {
  testkit::LeakGuard guard;
  Occur src = makeSet(8), dst = makeSet(3);
  MarkAllOccur(&dst, kTagHidden);
  // An untagged source releases the destination's bytes instead of copying zeros, so no block
  // remains. The tagged source further down gives dst the source's size, 8.
  AffectOccur(&dst, &src);
  EXPECT_EQ(dst.count, 0);
  EXPECT_EQ(dst.tags, nullptr);
  src.tags[1] = kTagSelected;
  src.tagged = src.selected = 1;
  AffectOccur(&dst, &src);
  EXPECT_EQ(dst.count, 8);
  EXPECT_EQ(dst.tags[1], kTagSelected);
  EXPECT_EQ(dst.selected, 1);
  FreeOccur(&src);
  FreeOccur(&dst);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Occur, MemsetCopiesOverLargerAndReplacesSmaller) {
  testkit::LeakGuard guard;
  Occur src = makeSet(4), big = makeSet(6), small = makeSet(2);
  src.tags[0] = kTagSelected;
  src.tagged = src.selected = 1;
  big.tags[5] = kTagHidden;
  big.tagged = 1;
  // The larger set keeps its size and the bytes beyond the source: its own tag at 5 and the copied
  // one at 0 make tagged 2.
  MemsetOccur(&big, &src);
  EXPECT_EQ(big.count, 6);
  EXPECT_EQ(big.tagged, 2);
  EXPECT_EQ(big.selected, 1);
  MemsetOccur(&small, &src);  // the smaller set's own bytes are released
  EXPECT_EQ(small.count, 4);
  EXPECT_EQ(small.selected, 1);
  FreeOccur(&src);
  FreeOccur(&big);
  FreeOccur(&small);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Occur, RunTimeTagsAreHandedOutAndGivenBack) {
  // The expected values are absolute, so the test needs a process in which no other run-time tag
  // is held at this point.
  EXPECT_EQ(NewOccurTag(), 0x80u);
  EXPECT_EQ(DeleteLastOccurTag(), 0x40u);
}

TEST(Occur, ObjectSetsAreMadeOnFirstUseOnly) {
  GEN3D* cube = testkit::unitCube();
  auto* rep = static_cast<REP3D*>(cube);
  EXPECT_FALSE(HasTagOccurREP3D(rep, kOccurFacet, 2, kTagSelected));
  EXPECT_FALSE(HasOccur(&rep->facetOccur));
  EXPECT_FALSE(HasTagOccurREP3D(rep, kOccurPoint | kOccurFacet, 2, kTagSelected));
  MarkOccurREP3D(rep, kOccurEdge | kOccurFacet, 3, kTagSelected);  // edges: first type present
  EXPECT_EQ(rep->edgeOccur.count, 12);
  EXPECT_EQ(rep->edgeOccur.selected, 1);
  EXPECT_FALSE(HasOccur(&rep->facetOccur));
  // Marking all serves both kinds given, whereas the single mark above stopped at the first one.
  MarkAllOccurREP3D(rep, kOccurPoint | kOccurFacet, kTagHidden);
  EXPECT_EQ(rep->ptOccur.tagged, 8);
  EXPECT_EQ(rep->facetOccur.tagged, 6);
  EXPECT_TRUE(HasTagOccurREP3D(rep, kOccurFacet, 5, kTagHidden));
  MarkOccurREP3D(rep, 0, 1, kTagSelected);
  EXPECT_TRUE(IsValidOccurREP3D(cube));
  rep->facetOccur.selected = 3;
  EXPECT_FALSE(IsValidOccurREP3D(cube));
  rep->facetOccur.selected = 0;
  Free_GEN3D(cube);
}

// Tag bytes made outside a tool and grown inside it survive the tool: the
// host moves the window's objects out of the tool's set.
TEST(Occur, SetGrownInsideAToolSurvivesIt) {
  testkit::WindowScope window;
  GEN3D* shape = testkit::grid(2, 2);
  kyrelhost::addToScene(window.get(), shape);
  auto* rep = static_cast<REP3D*>(shape);
  MarkOccurREP3D(rep, kOccurPoint, 0, kTagHidden);
  const int tool = kyrelhost::registerTool("grow", "", nullptr);
  const auto outcome = kyrelhost::runTool(tool, [&] {
    // These indices run from 576 to 639, far past the 9 points. Doubling from 9 reaches 576, which
    // is still too small for index 576, so the set ends at 1152.
    for (int i = 0; i < 64; ++i) MarkOccurREP3D(rep, kOccurPoint, 9 * 64 + i, kTagSelected);
    POINT3D far{100, 100, 100};
    for (int i = 0; i < 64; ++i) {
      far.x += 1;
      Cree_point_forme(shape, &far);
    }
  });
  ASSERT_EQ(outcome, kyrelhost::ToolOutcome::Completed);
  EXPECT_EQ(rep->numPts, 9 + 64);
  // x is raised before each point is made, so the 64th has 100 + 64 = 164.
  EXPECT_EQ(rep->points[9 + 63].x, 164);
  EXPECT_EQ(rep->proj[9 + 63].x, 0);
  EXPECT_EQ(rep->ptOccur.selected, 64);
  EXPECT_EQ(rep->ptOccur.tags[9 * 64 + 63], kTagSelected);
  EXPECT_TRUE(IsValidOccur(&rep->ptOccur));
}

}  // namespace
