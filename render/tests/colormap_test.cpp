// Colour maps: evaluation, sorted entries, key insertion, capacity and the
// limits.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <random>
#include <string>

#include "kyrelrender/mapping.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

// Bundles a context with one colour map made in it. `ctx` must stay declared before `m`, because
// members are initialised in declaration order and the map is created from `ctx.get()`.
struct Map {
  Context ctx;
  rt_colormap* m = rt_new_colormap(ctx.get(), "Ramp");
  // Writes one grey into all four channels, alpha included, so a test can judge the colour from
  // `rgba[0]` alone. The answer of the library call is passed on: the index the entry landed at,
  // or -1 when it was refused.
  int add(float position, float grey, int mode = RT_COLORMAP_LINEAR) {
    const rt_colormap_entry e{position, grey, grey, grey, grey};
    return rt_colormap_add_entry(m, &e, mode);
  }
  // Copies only the first `count` elements, not the whole capacity. The result is a snapshot, so
  // it stays valid when a later insertion moves the arrays.
  std::vector<float> positions() const { return {m->positions, m->positions + m->count}; }
};

struct EvalCase {
  const char* label;
  // The mode goes to the entry at 0 only; the one at 1 takes the linear default. An entry's mode
  // rules the segment that follows it, which is why 0.99 is still black in the constant case.
  int firstMode;  // 0: no entries at all
  float value;
  float expected[4];
};

// Entries (0, black transparent) and (1, white opaque) unless the map is
// empty.
const EvalCase kEvalCases[] = {
    {"empty_is_grey", 0, 0.5f, {0.5f, 0.5f, 0.5f, 1}},
    {"empty_negative_keeps_its_sign", 0, -0.25f, {-0.25f, -0.25f, -0.25f, 1}},
    {"linear", RT_COLORMAP_LINEAR, 0.25f, {0.25f, 0.25f, 0.25f, 0.25f}},
    {"one_is_the_last_entry", RT_COLORMAP_LINEAR, 1.0f, {1, 1, 1, 1}},
    {"one_and_a_half_wraps", RT_COLORMAP_LINEAR, 1.5f, {0.49999f, 0.49999f, 0.49999f, 0.49999f}},
    {"constant", RT_COLORMAP_CONSTANT, 0.99f, {0, 0, 0, 0}},
    {"below_the_first_entry", RT_COLORMAP_LINEAR, -0.5f, {0, 0, 0, 0}},
    {"not_a_number_is_the_first_colour", RT_COLORMAP_LINEAR, NAN, {0, 0, 0, 0}},
};

class ColormapEval : public testing::TestWithParam<EvalCase> {};

// The cases pin how values outside 0 to 1 are treated. Exactly 1 stays on the last entry, while
// 1.5 wraps to just under one half. Negative values do not wrap: -0.5 gives the first colour.
TEST_P(ColormapEval, Colour) {
  const EvalCase& k = GetParam();
  Map map;
  // Mode 0 doubles as the mark for an empty map, which works only while both mode constants are
  // nonzero.
  if (k.firstMode) {
    map.add(0, 0, k.firstMode);
    map.add(1, 1);
  }
  float rgba[4];
  rt_colormap_eval(map.m, rgba, k.value);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(rgba[c], k.expected[c], 1e-5) << c;
}

INSTANTIATE_TEST_SUITE_P(Render, ColormapEval, testing::ValuesIn(kEvalCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The segment has slope 1, so carrying it on past its ends would give -0.1 at 0.1 and 0.7 at 0.9.
// The expected 0.2 and 0.6 show that the end colours are held instead.
TEST(RenderColormap, BelowTheFirstEntryIsTheFirstColourEvenAboveZero) {
  Map map;
  map.add(0.4f, 0.2f);
  map.add(0.8f, 0.6f);
  float rgba[4];
  rt_colormap_eval(map.m, rgba, 0.1f);
  EXPECT_FLOAT_EQ(rgba[0], 0.2f);
  rt_colormap_eval(map.m, rgba, 0.9f);
  EXPECT_FLOAT_EQ(rgba[0], 0.6f);
}

TEST(RenderColormap, EntriesStaySortedAndReportTheirPlace) {
  Map map;
  // The answer is the index after sorting: 0.2 goes in front of 0.8 and reports 0, then 0.5 falls
  // between them and reports 1.
  EXPECT_EQ(map.add(0.8f, 0.8f), 0);
  EXPECT_EQ(map.add(0.2f, 0.2f), 0);
  EXPECT_EQ(map.add(0.5f, 0.5f), 1);
  EXPECT_EQ(map.positions(), (std::vector<float>{0.2f, 0.5f, 0.8f}));
  const rt_colormap_entry moved{0.9f, 1, 0, 0, 1};
  // Changing a position can change the index. The entry at 0 moves from 0.2 to 0.9, behind 0.5 and
  // 0.8, so its new place is 2, and an index held from before no longer fits.
  EXPECT_EQ(rt_colormap_set_entry(map.m, 0, &moved, RT_COLORMAP_CONSTANT), 2);
  rt_colormap_entry e{};
  int mode = 0;
  rt_colormap_get_entry(map.m, 2, &e, &mode);
  EXPECT_EQ(e.position, 0.9f);
  EXPECT_EQ(e.red, 1);
  EXPECT_EQ(mode, RT_COLORMAP_CONSTANT);
  // An index equal to `count` is already one past the end. Both refused calls must leave the order
  // alone, which the position check below confirms.
  EXPECT_EQ(rt_colormap_set_entry(map.m, map.m->count, &moved, 1), -1);
  EXPECT_EQ(rt_colormap_set_entry(map.m, -1, &moved, 1), -1);
  EXPECT_EQ(map.positions(), (std::vector<float>{0.5f, 0.8f, 0.9f}));
  // The -3 is a marker: reading index 3 of three entries must leave the caller's record untouched.
  e.position = -3;
  rt_colormap_get_entry(map.m, 3, &e, &mode);
  EXPECT_EQ(e.position, -3);
  // Index 0 drops 0.5; index 5 is beyond the two entries left and changes nothing.
  rt_colormap_remove_entry(map.m, 0);
  rt_colormap_remove_entry(map.m, 5);
  EXPECT_EQ(map.positions(), (std::vector<float>{0.8f, 0.9f}));
}

TEST(RenderColormap, TheEleventhEntryGrowsTheCapacityToTwenty) {
  Map map;
  EXPECT_EQ(map.m->capacity, 10);
  for (int i = 0; i < 10; ++i) map.add(i / 10.0f, 0);
  EXPECT_EQ(map.m->capacity, 10);
  map.add(1, 0);
  EXPECT_EQ(map.m->capacity, 20);
  EXPECT_EQ(rt_colormap_count(map.m), 11);
  // Reserving less than the present capacity does not shrink the map.
  rt_colormap_reserve(map.m, 5);
  EXPECT_EQ(map.m->capacity, 20);
  // Clearing resets the count but keeps the storage for reuse.
  rt_colormap_clear(map.m);
  EXPECT_EQ(rt_colormap_count(map.m), 0);
  EXPECT_EQ(map.m->capacity, 20);
}

TEST(RenderColormap, TheTwoHundredAndFiftySeventhEntryIsRefused) {
  Map map;
  // Dividing by 256 gives distinct positions that a float holds exactly, the last being 255/256,
  // about 0.996.
  for (int i = 0; i < RT_COLORMAP_MAX_ENTRIES; ++i) ASSERT_GE(map.add(i / 256.0f, 0), 0);
  // Position 0.5 is already taken by entry 128, yet the call is refused: adding at an existing
  // position does not replace the entry there.
  EXPECT_EQ(map.add(0.5f, 1), -1);
  // 0.9999 lies beyond the last entry, so the call cannot answer with an existing key and needs a
  // new one.
  EXPECT_EQ(rt_colormap_insert_key(map.m, 0.9999f), -1);
  EXPECT_EQ(map.m->count, RT_COLORMAP_MAX_ENTRIES);
  EXPECT_NE(std::string(map.ctx.message()).find("256"), std::string::npos);
}

TEST(RenderColormap, NearestEntryWithinTheTolerance) {
  Map map;
  map.add(0.2f, 0);
  map.add(0.3f, 0);
  map.add(0.6f, 0);
  // 0.26 is 0.06 from the first entry and 0.04 from the second, so index 1 wins. 0.45 is 0.15 from
  // both neighbours, outside the tolerance of 0.1.
  EXPECT_EQ(rt_colormap_find_nearest(map.m, 0.26f, 0.1f), 1);
  EXPECT_EQ(rt_colormap_find_nearest(map.m, 0.45f, 0.1f), -1);
  EXPECT_EQ(rt_colormap_find_nearest(map.m, 0.25f, 0.1f), 0);  // a tie keeps the earlier
}

TEST(RenderColormap, AKeyCarriesTheModeOfTheSegmentItSplits) {
  Map map;
  map.add(0, 0, RT_COLORMAP_CONSTANT);
  map.add(0.5f, 1);
  // A key on an existing position adds nothing and answers with the index of the entry already
  // there.
  EXPECT_EQ(rt_colormap_insert_key(map.m, 0.5f), 1);
  EXPECT_EQ(map.m->count, 2);
  // The new entry takes the held colour 0, not the halfway 0.5 that a linear segment would give.
  EXPECT_EQ(rt_colormap_insert_key(map.m, 0.25f), 1);
  int mode = 0;
  rt_colormap_entry e{};
  rt_colormap_get_entry(map.m, 1, &e, &mode);
  EXPECT_EQ(mode, RT_COLORMAP_CONSTANT);
  EXPECT_EQ(e.red, 0);
  float rgba[4];
  // Had the key become linear, 0.4 would lie 0.6 of the way from 0.25 to 0.5 and give 0.6. Zero
  // shows that the second half is constant too.
  rt_colormap_eval(map.m, rgba, 0.4f);
  EXPECT_EQ(rgba[0], 0);
  // Past the last entry there is no segment to split, so the key takes the colour and mode of the
  // entry at 0.5.
  EXPECT_EQ(rt_colormap_insert_key(map.m, 0.75f), 3);
  rt_colormap_get_entry(map.m, 3, &e, &mode);
  EXPECT_EQ(mode, RT_COLORMAP_LINEAR);
  EXPECT_EQ(e.red, 1);
}

// Random maps of linear and constant segments: a key inserted anywhere keeps
// the colour of every value.
TEST(RenderColormap, InsertingKeysLeavesEveryColourUnchanged) {
  // The fixed seed repeats the same maps on each run, so the round number in a failure is enough
  // to find the case again.
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int round = 0; round < 50; ++round) {
    Map map;
    // Sizes run from 1 to 8. With the five keys added below, maps of six or more entries outgrow
    // the initial capacity of 10 during insertion.
    const int n = 1 + round % 8;
    for (int i = 0; i < n; ++i) {
      const rt_colormap_entry e{unit(rng), unit(rng), unit(rng), unit(rng), unit(rng)};
      rt_colormap_add_entry(map.m, &e, unit(rng) < 0.3f ? RT_COLORMAP_CONSTANT : RT_COLORMAP_LINEAR);
    }
    std::vector<float> probes;
    // Probes run from -0.1 to 0.9 in steps of 0.005, so values before the first entry are covered
    // as well.
    for (int i = 0; i <= 200; ++i) probes.push_back(i / 200.0f - 0.1f);
    std::vector<std::array<float, 4>> before;
    for (float x : probes) {
      std::array<float, 4> c;
      rt_colormap_eval(map.m, c.data(), x);
      before.push_back(c);
    }
    for (int k = 0; k < 5; ++k) ASSERT_GE(rt_colormap_insert_key(map.m, unit(rng)), 0);
    for (size_t i = 0; i < probes.size(); ++i) {
      float c[4];
      rt_colormap_eval(map.m, c, probes[i]);
      // A tolerance is needed because splitting a linear segment blends from new end points, which
      // rounds differently.
      for (int ch = 0; ch < 4; ++ch) ASSERT_NEAR(c[ch], before[i][ch], 1e-5) << "round " << round << " x " << probes[i];
    }
  }
}

TEST(RenderColormap, DeletingTheInstalledDefaultClearsTheReference) {
  Context ctx;
  rt_colormap* m = rt_new_colormap(ctx.get(), "Default");
  ctx.c.default_colormap = m;
  rt_colormap* other = rt_new_colormap(ctx.get(), "Other");
  // Deletion takes the address of the pointer and has three effects to check: the caller's pointer
  // becomes null, the context forgets its default, and the list keeps only `other`.
  rt_delete_colormap(ctx.get(), &m);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(ctx.c.default_colormap, nullptr);
  EXPECT_EQ(ctx.c.colormaps, other);
  EXPECT_EQ(other->next, nullptr);
  // New textures then start with an empty map.
  rt_texture2d* t = rt_alloc_texture2d(ctx.get());
  EXPECT_EQ(rt_colormap_count(rt_texture2d_get_colormap(t)), 0);
  rt_free_texture2d(&t);
}

TEST(RenderColormap, CopyEntriesGrowsTheTarget) {
  Map from, to;
  // Both maps start out as "Ramp", so the target needs a name of its own to show that copying
  // entries leaves the name alone.
  ASSERT_EQ(rt_colormap_interface(to.m, RT_COLORMAP_NAME, "Target", RT_END), 0);
  // Fifteen entries exceed the target's initial capacity of 10, which forces it to grow.
  for (int i = 0; i < 15; ++i) from.add(i / 15.0f, i / 15.0f);
  rt_colormap_copy_entries(from.m, to.m);
  EXPECT_EQ(to.positions(), from.positions());
  EXPECT_STREQ(to.m->name, "Target");
  // A null source leaves the target as it was, rather than emptying it.
  rt_colormap_copy_entries(nullptr, to.m);
  EXPECT_EQ(to.m->count, 15);
}

}  // namespace
