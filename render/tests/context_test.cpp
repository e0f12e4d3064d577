// Unique names, list walkers, change marking, frames, row delivery and the
// memory functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kyrelrender/mapping.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"

using rendertest::Context;
using rendertest::CountingMemory;

namespace {

// One request for a name. The names in `existing` are created first, in order, and must not clash
// among themselves, or they would be renamed before the request is made.
struct NameCase {
  const char* label;
  std::vector<std::string> existing;  // names of materials made first
  std::string requested;
  std::string expected;
};

// On a clash the text from the first dot on is dropped and counters are tried from 1. "Wood.1"
// becomes "Wood", finds .1 taken and ends as "Wood.2"; "a.b.c" falls back to "a" and gives "a.1".
// Requests are cut to 59 characters before the clash is looked for, so 70 times y meets the
// existing 59.
const NameCase kNameCases[] = {
    {"free", {"Stone"}, "Wood", "Wood"},
    {"first_clash", {"Wood"}, "Wood", "Wood.1"},
    {"third", {"Wood", "Wood.1"}, "Wood", "Wood.2"},
    {"numbered_clash", {"Wood.1"}, "Wood.1", "Wood.2"},
    {"two_dots", {"a.b.c"}, "a.b.c", "a.1"},
    {"cut_to_59", {}, std::string(70, 'x'), std::string(59, 'x')},
    {"cut_then_clash", {std::string(59, 'y')}, std::string(70, 'y'), std::string(59, 'y') + ".1"},
    {"long_request", {}, std::string(300, 'z'), std::string(59, 'z')},
    {"case_sensitive", {"wood"}, "Wood", "Wood"},
};

class UniqueName : public testing::TestWithParam<NameCase> {};

// Each name is given to a material and to a colour map in the same context. Both kinds must reach
// the same result, so names have to be unique within a kind but not across kinds.
TEST_P(UniqueName, MaterialsAndColourMapsAlike) {
  const NameCase& k = GetParam();
  Context ctx;
  for (const std::string& n : k.existing) {
    ASSERT_NE(rt_new_material(ctx.get(), n.c_str()), nullptr);
    ASSERT_NE(rt_new_colormap(ctx.get(), n.c_str()), nullptr);
  }
  EXPECT_EQ(rt_new_material(ctx.get(), k.requested.c_str())->name, k.expected);
  EXPECT_EQ(rt_new_colormap(ctx.get(), k.requested.c_str())->name, k.expected);
}

INSTANTIATE_TEST_SUITE_P(Render, UniqueName, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RenderNames, RenamingToItsOwnNameKeepsIt) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "Wood");
  rt_new_material(ctx.get(), "Stone");
  // The search for a clash has to skip the record being renamed; otherwise "Wood" would meet
  // itself and become "Wood.1".
  rt_set_material_name(ctx.get(), m, "Wood");
  EXPECT_STREQ(m->name, "Wood");
  // Setting the name through the interface goes through the same uniqueness rule.
  ASSERT_EQ(rt_material_interface(m, RT_MATERIAL_NAME, "Stone", RT_END), 0);
  EXPECT_STREQ(m->name, "Stone.1");
}

TEST(RenderNames, LongBaseWithLongCounterStillFitsTheField) {
  Context ctx;
  const std::string base(59, 'q');
  rt_new_material(ctx.get(), base.c_str());
  // Fills the counters 1 to 999 by hand, so that the next free one has four digits. The records
  // are linked directly into the list because `rt_alloc_material` does not do that, and making
  // them by request would run the name search each time.
  for (int i = 1; i < 1000; ++i) {
    rt_material* m = rt_alloc_material(ctx.get());
    m->next = ctx.c.materials;
    ctx.c.materials = m;
    std::snprintf(m->name, sizeof m->name, "%s.%d", base.c_str(), i);
  }
  rt_material* added = rt_new_material(ctx.get(), base.c_str());
  // The base gives up its last character: 58 characters plus the five of ".1000" just fill the
  // field. Cutting the counter instead would produce a name already in use.
  EXPECT_EQ(std::strlen(added->name), size_t(RT_NAME_SIZE - 1));
  EXPECT_STREQ(added->name + std::strlen(added->name) - 5, ".1000");
  EXPECT_EQ(std::string(added->name, 58), base.substr(0, 58));
  // The stored name has to be the complete one, so that looking it up leads back to this record.
  EXPECT_EQ(rt_find_material(ctx.get(), added->name), added);
}

TEST(RenderNames, DefaultNamesCountMaterialsAndColourMapsApart) {
  Context ctx;
  rt_material* a = rt_alloc_material(ctx.get());
  rt_material* b = rt_alloc_material(ctx.get());
  rt_colormap* m = rt_alloc_colormap(ctx.get());
  int na = 0, nb = 0;
  // Only the step between two numbers is checked, so the test does not depend on where the counter
  // starts.
  ASSERT_EQ(std::sscanf(a->name, "Untitled%d", &na), 1);
  ASSERT_EQ(std::sscanf(b->name, "Untitled%d", &nb), 1);
  EXPECT_EQ(nb, na + 1);
  EXPECT_EQ(std::strncmp(m->name, "Untitled", 8), 0);
  // Allocated records are not in the context's lists, so the test has to free them itself.
  rt_free_material(&a);
  rt_free_material(&b);
  rt_free_colormap(&m);
  EXPECT_EQ(a, nullptr);
}

// Visitor that removes the record it is given. It handles only the head of the list, which
// suffices because the walk starts at the head and each visit removes it. `user` points to an int
// that counts the visits.
void unlinkAndFree(rt_context* c, void* record, void* user) {
  auto* m = static_cast<rt_material*>(record);
  ++*static_cast<int*>(user);
  if (c->materials == m) c->materials = m->next;
  rt_free_material(&m);
}

TEST(RenderWalkers, CountWithoutVisitAndLetTheVisitFreeTheRecord) {
  Context ctx;
  for (const char* n : {"a", "b", "c"}) rt_new_material(ctx.get(), n);
  // Without a visitor the walker only counts.
  EXPECT_EQ(rt_for_each_material(ctx.get(), nullptr, nullptr), 3);
  EXPECT_EQ(rt_for_each_image(ctx.get(), nullptr, nullptr), 0);
  int visited = 0;
  // The walker must fetch the next record before calling the visitor, since the current one is
  // gone afterwards. It still reports all three.
  EXPECT_EQ(rt_for_each_material(ctx.get(), unlinkAndFree, &visited), 3);
  EXPECT_EQ(visited, 3);
  EXPECT_EQ(ctx.c.materials, nullptr);
}

TEST(RenderChanges, MarkOnlyTheSelectedObjectsThatAreNotExcluded) {
  Context ctx;
  rt_material* wood = rt_new_material(ctx.get(), "Wood");
  rt_style* style = rt_get_style(ctx.get(), 1);
  rt_object* objects[3];
  for (int i = 2; i >= 0; --i) {
    objects[i] = rt_get_object(ctx.get(), i);
    // Clears whatever marks creation left, so that the flags seen below come from the calls under
    // test.
    objects[i]->flags = 0;
  }
  objects[0]->material = wood;
  objects[0]->style = style;
  // Object 1 shares the material but is excluded, and object 2 has no such material. They separate
  // the two conditions for being marked.
  objects[1]->material = wood;
  objects[1]->excluded = 1;
  const float red[3] = {0, 1, 0};
  ASSERT_EQ(rt_material_interface(wood, RT_MATERIAL_COLOUR, red, RT_END), 0);
  EXPECT_EQ(objects[0]->flags, uint32_t(RT_OBJECT_SHADING_CHANGED));
  EXPECT_EQ(objects[1]->flags, 0u);
  EXPECT_EQ(objects[2]->flags, 0u);

  rt_invalidate_style_full(ctx.get(), style);
  // Flags are not cleared between the steps, so each expected value also holds the marks set
  // before it.
  EXPECT_EQ(objects[0]->flags, 0xB9u);
  EXPECT_EQ(objects[2]->flags, 0u);
  EXPECT_EQ(ctx.c.change_flags, RT_SCENE_BOUNDS_STALE);

  // Lighting and camera changes are not tied to a material or style, so they reach object 2, which
  // had stayed at 0.
  rt_invalidate_lighting(ctx.get());
  EXPECT_EQ(objects[2]->flags, 0x12u);
  rt_invalidate_camera(ctx.get());
  // 0x12 from the lighting step is still contained in 0x3A; the camera step contributes the
  // remaining 0x28.
  EXPECT_EQ(objects[2]->flags, 0x3Au);
  EXPECT_EQ(objects[1]->flags, 0u);
}

// The scene bounds go stale only when an object was marked. This context has no objects, so the
// change flags stay 0, unlike in the test above.
TEST(RenderChanges, StyleFullWithoutObjectsLeavesTheSceneBounds) {
  Context ctx;
  rt_invalidate_style_full(ctx.get(), nullptr);
  EXPECT_EQ(ctx.c.change_flags, 0);
}

TEST(RenderChanges, LightsInvalidateFreesTheirMaps) {
  // The counter has to be installed before the context and outlive it, so that the blocks freed by
  // the context's destructor are counted before the final check.
  CountingMemory memory;
  {
    Context ctx;
    rt_light* lights[2] = {rt_get_light(ctx.get(), 2), rt_get_light(ctx.get(), 1)};
    // The map must come from the library's own allocator, because the library releases it and the
    // counter has to see both sides.
    lights[0]->light_map = static_cast<float*>(rt_calloc(16, sizeof(float)));
    // With both masks cleared, the stale bit can only come from the call. The second light has no
    // map and must be marked as well.
    lights[0]->change_mask = lights[1]->change_mask = 0;
    rt_lights_invalidate(ctx.get());
    EXPECT_EQ(lights[0]->light_map, nullptr);
    EXPECT_EQ(lights[0]->change_mask & RT_LIGHT_MAP_STALE, RT_LIGHT_MAP_STALE);
    EXPECT_EQ(lights[1]->change_mask & RT_LIGHT_MAP_STALE, RT_LIGHT_MAP_STALE);
  }
  EXPECT_EQ(memory.live(), 0);
}

TEST(RenderFrame, PointIsARowVectorTimesTheMatrixLessAHalf) {
  rt_frame* f = rt_new_frame();
  ASSERT_NE(f, nullptr);
  const float p[3] = {1, 2, 3};
  float out[3];
  // A new frame has a zero origin and the identity matrix, so only the half is taken off.
  rt_frame_point(f, p, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 1.5f);
  EXPECT_FLOAT_EQ(out[2], 2.5f);
  // origin (1, 0, 0); matrix rows (0,1,0), (1,0,0), (0,0,2).
  f->origin[0] = 1;
  const float m[9] = {0, 1, 0, 1, 0, 0, 0, 0, 2};
  // The origin is added first: (1, 2, 3) becomes (2, 2, 3). The matrix then swaps the first two
  // coordinates and doubles the third, giving (2, 2, 6) before the half is subtracted.
  std::memcpy(f->matrix, m, sizeof m);
  rt_frame_point(f, p, out);
  EXPECT_FLOAT_EQ(out[0], 2 - 0.5f);
  EXPECT_FLOAT_EQ(out[1], 2 - 0.5f);
  EXPECT_FLOAT_EQ(out[2], 6 - 0.5f);
  rt_free(f);
}

// Records the last row delivered. -1 in `count` and `row` means that no call has come; `answer` is
// what the callback will return.
struct RowLog {
  std::vector<unsigned char> pixels;
  int count = -1, row = -1, answer = 0;
};

// Copies the pixels, four bytes each, so the log does not depend on the buffer after the call.
int logRow(rt_context*, unsigned char* pixels, int count, int row, void* data) {
  auto* log = static_cast<RowLog*>(data);
  log->pixels.assign(pixels, pixels + 4 * count);
  log->count = count;
  log->row = row;
  return log->answer;
}

TEST(RenderRows, UnpremultiplyOnlyPartlyCoveredPixels) {
  Context ctx;
  RowLog log;
  rt_camera camera{};
  camera.row_callback = logRow;
  camera.callback_data = &log;
  ctx.c.camera = &camera;
  ctx.c.unpremultiply = 1;
  // alpha 128, red 100 -> 199; alpha 0 and 255 unchanged; 200 at alpha 100 clamps.
  unsigned char row[] = {100, 50, 1, 128, 7, 8, 9, 0, 7, 8, 9, 255, 200, 20, 0, 100};
  // Each colour is multiplied by 255 and divided by alpha, rounded to nearest: 50 at alpha 128 is
  // 99.6 and becomes 100, 20 at alpha 100 becomes 51. 200 at alpha 100 would be 510 and is held at
  // 255.
  rt_deliver_row(ctx.get(), row, 4, 12);
  const std::vector<unsigned char> expected = {199, 100, 2, 128, 7, 8, 9, 0, 7, 8, 9, 255, 255, 51, 0, 100};
  EXPECT_EQ(log.pixels, expected);
  EXPECT_EQ(log.count, 4);
  EXPECT_EQ(log.row, 12);
  EXPECT_EQ(ctx.c.abort, 0);

  // A nonzero answer from the callback raises the context's abort flag.
  log.answer = 1;
  rt_deliver_row(ctx.get(), row, 1, 13);
  EXPECT_EQ(ctx.c.abort, 1);

  camera.light_map_flag = 1;
  // Resetting the row to -1 lets an unexpected delivery show up as 14.
  log.row = -1;
  rt_deliver_row(ctx.get(), row, 1, 14);
  EXPECT_EQ(log.row, -1);
}

TEST(RenderMemory, EveryBlockGoesThroughTheInstalledFunctions) {
  CountingMemory memory;
  {
    Context ctx;
    rt_material* m = rt_new_material(ctx.get(), "Wood");
    rt_layer* l = rt_insert_layer(m, 0);
    rt_mapping* map = rt_layer_new_mapping(l);
    ASSERT_NE(rt_mapping_new_texture2d(map), nullptr);
    rt_new_colormap(ctx.get(), "Ramp");
    rt_get_image(ctx.get(), "wood.bmp");
    // Six records are requested above, so a count beyond six means that further blocks behind them
    // are counted too.
    EXPECT_GT(memory.live(), 6);
  }
  EXPECT_EQ(memory.live(), 0);
}

// Every allocation in turn refused: the operation answers null or -1 with a
// message, and nothing is left allocated.
TEST(RenderMemory, ARefusedAllocationFailsCleanly) {
  // The refused allocation moves one further in each round, with a new counter and a new context,
  // so no round inherits the state of another.
  for (long n = 1; n < 20; ++n) {
    CountingMemory memory(n);
    {
      Context ctx;
      rt_material* m = rt_new_material(ctx.get(), "Wood");
      // Each step needs its parent, so the chain stops at the first null. The colour map and the
      // image do not depend on it and are tried in any case.
      rt_layer* l = m ? rt_insert_layer(m, 0) : nullptr;
      rt_mapping* map = l ? rt_layer_new_mapping(l) : nullptr;
      rt_texture2d* t = map ? rt_mapping_new_texture2d(map) : nullptr;
      rt_colormap* cm = rt_new_colormap(ctx.get(), "Ramp");
      int added = 0;
      // Twelve entries go past the initial capacity of 10, which brings the growth of the arrays
      // into the allocations that can fail.
      for (int i = 0; cm && i < 12; ++i) {
        const rt_colormap_entry e{i / 12.0f, 0, 0, 0, 1};
        added += rt_colormap_add_entry(cm, &e, 1) >= 0;
      }
      rt_image* im = rt_get_image(ctx.get(), "wood.bmp");
      // Once n is beyond the last allocation everything succeeds, and no message is expected.
      const bool complete = m && l && map && t && cm && added == 12 && im;
      if (!complete) {
        EXPECT_NE(std::strstr(ctx.message(), "out of memory"), nullptr) << n;
      }
      if (cm) {
        // The count must equal the number of successful additions: a failed growth may neither
        // lose entries nor count one that was not stored.
        EXPECT_EQ(cm->count, added);
      }
    }
    EXPECT_EQ(memory.live(), 0) << n;
  }
}

}  // namespace
