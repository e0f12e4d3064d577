#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyrelrender/driver.h"
#include "kyrelrender/fragment.h"
#include "kyrelrender/shade.h"
#include "lit_scene.h"
#include "pass_scene.h"

namespace {

using rendertest::PassScene;

// A pool of fragments tagged by their face index, and the record a new
// fragment is made from.
struct Lists {
  rt_fragment_pool pool{};
  Lists() { rt_fragment_pool_init(&pool, 4); }
  ~Lists() { rt_fragment_pool_free(&pool); }
  Lists(const Lists&) = delete;
  Lists& operator=(const Lists&) = delete;

  static rt_shading_record sample(int tag, float depth, std::array<float, 3> t = {0.5f, 0.5f, 0.5f},
                                  std::array<float, 4> colour = {1, 1, 1, 1}) {
    rt_shading_record r{};
    r.face_index = tag;
    r.depth = depth;
    for (int k = 0; k < 3; ++k) r.properties.transmission_term[k] = t[k];
    for (int k = 0; k < 4; ++k) r.result_colour[k] = colour[k];
    return r;
  }
  std::vector<int> tags(int head) const {
    std::vector<int> out;
    for (int i = head; i >= 0 && out.size() < 100; i = pool.items[i].next) out.push_back(pool.items[i].face_index);
    return out;
  }
};

int insertAll(Lists& l, int head, std::initializer_list<rt_shading_record> records, bool opaqueVariant = false) {
  for (const rt_shading_record& r : records)
    head = opaqueVariant ? rt_fragment_insert_opaque(&l.pool, head, &r) : rt_fragment_insert(&l.pool, head, &r);
  return head;
}

// Lists stay sorted front to back: an equal depth goes before the
// fragment it equals unless that one is the head; the opaque variant drops
// everything behind an opaque fragment, the plain one keeps it.
TEST(RenderFragments, InsertionOrders) {
  using L = Lists;
  {
    Lists l;
    int head = insertAll(l, -1, {L::sample(5, 5), L::sample(3, 3), L::sample(4, 4)});
    EXPECT_EQ(l.tags(head), (std::vector<int>{3, 4, 5}));
    head = insertAll(l, head, {L::sample(40, 4)});
    EXPECT_EQ(l.tags(head), (std::vector<int>{3, 40, 4, 5}));
  }
  {
    Lists l;
    const int head = insertAll(l, -1, {L::sample(4, 4), L::sample(5, 5), L::sample(40, 4)});
    EXPECT_EQ(l.tags(head), (std::vector<int>{4, 40, 5}));
  }
  struct Row {
    const char* name;
    bool opaqueVariant;
    float transparentDepth;  // a transparent fragment before the list 3, 4, or none at 0
    std::vector<int> expected;
  } rows[] = {
      {"opaque_in_front", true, 0, {2}},
      {"opaque_behind_a_filter", true, 1, {1, 2}},
      {"plain_variant_keeps_all", false, 0, {2, 3, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Lists l;
    int head = insertAll(l, -1, {L::sample(3, 3), L::sample(4, 4)});
    if (row.transparentDepth > 0) head = insertAll(l, head, {L::sample(1, row.transparentDepth)});
    head = insertAll(l, head, {L::sample(2, 2, {0, 0, 0})}, row.opaqueVariant);
    EXPECT_EQ(l.tags(head), row.expected);
  }
  // A pool that cannot grow answers -1 and the list stays as it was.
  rt_fragment_pool empty{};
  rt_fragment_pool_init(&empty, 0);
  const rt_shading_record r = L::sample(1, 1);
  EXPECT_EQ(rt_fragment_insert(&empty, -1, &r), -1);
  EXPECT_EQ(rt_fragment_insert_opaque(&empty, -1, &r), -1);
  rt_fragment_pool_free(&empty);
}

// Compositing front to back, and visibility through the fragments in front.
TEST(RenderFragments, CompositeAndVisibility) {
  using L = Lists;
  Lists l;
  const int filtered = insertAll(l, -1, {L::sample(1, 1, {0.5f, 0.5f, 0.5f}, {1, 1, 1, 0.7f}),
                                         L::sample(2, 2, {0, 0, 0}, {0, 0, 0, 1})});
  float C[4] = {9, 9, 9, 9}, T[4] = {9, 9, 9, 9};
  EXPECT_EQ(rt_fragment_composite(&l.pool, filtered, C, T), 2);
  EXPECT_EQ(std::vector<float>(C, C + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.7f}));
  EXPECT_EQ(std::vector<float>(T, T + 3), (std::vector<float>{0.5f, 0.5f, 0.5f}));

  const int glass = insertAll(l, -1, {L::sample(1, 1, {0.25f, 0.5f, 1}, {1, 0.5f, 0, 0.5f})});
  EXPECT_EQ(rt_fragment_composite(&l.pool, glass, C, T), 1);
  EXPECT_EQ(std::vector<float>(C, C + 4), (std::vector<float>{0.75f, 0.25f, 0, 0.5f}));
  EXPECT_EQ(std::vector<float>(T, T + 3), (std::vector<float>{0.25f, 0.5f, 1}));

  float untouched[4] = {7, 7, 7, 7};
  EXPECT_EQ(rt_fragment_composite(&l.pool, -1, untouched, untouched), 0);
  EXPECT_EQ(untouched[0], 7);

  const int filters = insertAll(l, -1, {L::sample(1, 1, {0.5f, 0, 0}), L::sample(2, 2, {0, 0.5f, 0})});
  EXPECT_EQ(rt_fragment_visible(&l.pool, 10, filters), 0);
  EXPECT_EQ(rt_fragment_visible(&l.pool, 2, filters), 0);  // at the second filter's depth
  EXPECT_EQ(rt_fragment_visible(&l.pool, 1.5f, filters), 1);
  EXPECT_EQ(rt_fragment_visible(&l.pool, 0.5f, filters), 1);
  EXPECT_EQ(rt_fragment_visible(&l.pool, 10, -1), 1);
}

std::vector<unsigned char> rowsOf(const rendertest::RowPicture& p) { return p.rgba(); }

// A deferred render of empty lists shows the background, keeps depth 1e30
// and id -1 everywhere and leaves every row rendered, so the kept store
// shades again to the same bytes.  In render mode 2 the store covers the
// whole picture and only the subregion's rows are rendered.
TEST(RenderDeferred, EmptyListsShowTheBackgroundAndShadeAgain) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    PassScene scene(6, 1, {0.2f, 0.4f, 0.6f});
    ASSERT_TRUE(scene.ok);
    scene.env->background_alpha = 1;
    ASSERT_EQ(rt_camera_interface(scene.camera, RT_CAMERA_RENDER_MODE, mode, RT_CAMERA_KEPT_IMAGES,
                                  RT_KEPT_DEPTH | RT_KEPT_OBJECT_IDS, RT_END),
              0);
    EXPECT_EQ(rt_reshade_kept(scene.get()), -1);
    EXPECT_NE(std::string(scene.ctx.message()).find("rt_reshade_kept"), std::string::npos);
    if (mode == 2) {
      ASSERT_EQ(rt_camera_interface(scene.camera, RT_CAMERA_SUBREGION, 1, 2, 4, 5, RT_END), 0);
      rendertest::RowPicture part(4, 4);
      ASSERT_EQ(part.attach(scene.camera), 0);
      ASSERT_EQ(rt_render(scene.get()), 0) << scene.ctx.message();
      ASSERT_TRUE(part.finish()) << part.problem();
      const rt_fragment_store& store = scene.camera->kept_store;
      ASSERT_EQ(store.width, 6);
      ASSERT_EQ(store.height, 6);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
          EXPECT_EQ(store.heads[y * 6 + x], x >= 1 && x <= 4 && y >= 2 ? -1 : RT_HEAD_NOT_RENDERED) << x << "," << y;
      continue;
    }
    ASSERT_EQ(rt_render(scene.get()), 0) << scene.ctx.message();
    ASSERT_TRUE(scene.picture.finish()) << scene.picture.problem();
    const std::vector<unsigned char> first = rowsOf(scene.picture);
    for (size_t i = 0; i < first.size(); i += 4)
      ASSERT_EQ(std::vector<unsigned char>(first.begin() + ptrdiff_t(i), first.begin() + ptrdiff_t(i) + 4),
                (std::vector<unsigned char>{51, 102, 153, 255}));
    const float* depth = scene.kept<float>(RT_KEPT_DEPTH);
    const int32_t* ids = scene.kept<int32_t>(RT_KEPT_OBJECT_IDS);
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(ids, nullptr);
    for (int i = 0; i < 36; ++i) {
      EXPECT_EQ(depth[i], 1e30f);
      EXPECT_EQ(ids[i], -1);
    }
    rendertest::RowPicture again(6, 6);
    ASSERT_EQ(again.attach(scene.camera), 0);
    ASSERT_EQ(rt_reshade_kept(scene.get()), 0) << scene.ctx.message();
    ASSERT_TRUE(again.finish()) << again.problem();
    EXPECT_EQ(again.rgba(), first);
  }
}

// Leak guard with fault injection over a deferred render and its second
// shading: each refused allocation ends the call with -1 and an
// out-of-memory message; nothing outlives the scene.
TEST(RenderDeferred, FailedAllocationsEndTheRenderAndFreeEverything) {
  bool rendered = false;
  for (long refuse = 1; refuse < 20 && !rendered; ++refuse) {
    SCOPED_TRACE(refuse);
    rendertest::CountingMemory memory;
    {
      PassScene scene(4, 1);
      ASSERT_TRUE(scene.ok);
      ASSERT_EQ(rt_camera_interface(scene.camera, RT_CAMERA_RENDER_MODE, 1, RT_CAMERA_KEPT_IMAGES,
                                    RT_KEPT_DEPTH | RT_KEPT_OBJECT_IDS, RT_END),
                0);
      memory.refuseFrom(refuse);
      int result = rt_render(scene.get());
      if (result == 0) {
        rendertest::RowPicture again(4, 4);
        result = again.attach(scene.camera) == 0 ? rt_reshade_kept(scene.get()) : -1;
      }
      memory.refuseFrom(0);
      rendered = result == 0;
      if (!rendered) {
        EXPECT_EQ(result, -1);
        EXPECT_NE(std::string(scene.ctx.message()).find("out of memory"), std::string::npos) << scene.ctx.message();
      }
    }
    EXPECT_EQ(memory.live(), 0);
  }
  EXPECT_TRUE(rendered);
}

}  // namespace

namespace {

// An opaque scene at one sample per pixel gives the same bytes in both
// passes: the nearest surface of each pixel shaded the same way.
TEST(RenderPasses, AnOpaqueSceneGivesTheSamePictureInBothPasses) {
  rendertest::LitScene scanline(48, 36, 0, "passes_scanline"), deferred(48, 36, 1, "passes_deferred");
  ASSERT_TRUE(scanline.ok && deferred.ok);
  ASSERT_EQ(rt_render(scanline.ctx.get()), 0) << scanline.ctx.message();
  ASSERT_EQ(rt_render(deferred.ctx.get()), 0) << deferred.ctx.message();
  ASSERT_TRUE(scanline.picture.finish()) << scanline.picture.problem();
  ASSERT_TRUE(deferred.picture.finish()) << deferred.picture.problem();
  EXPECT_EQ(scanline.picture.rgba(), deferred.picture.rgba());
  // Not a blank picture: the sphere, the ground and the background differ.
  const unsigned char* sphere = scanline.picture.pixel(24, 14);
  const unsigned char* sky = scanline.picture.pixel(1, 1);
  EXPECT_NE(std::vector<unsigned char>(sphere, sphere + 3), std::vector<unsigned char>(sky, sky + 3));
}

// The kept fragments shade again to the deferred picture byte for byte;
// the objects' polygons are no longer there to rasterise.  A leak guard
// over the whole render.
TEST(RenderDeferred, ReshadingTheKeptStoreDeliversTheSamePicture) {
  rendertest::CountingMemory memory;
  {
    rendertest::LitScene scene(40, 30, 1, "passes_reshaded");
    ASSERT_TRUE(scene.ok);
    ASSERT_EQ(rt_render(scene.ctx.get()), 0) << scene.ctx.message();
    ASSERT_TRUE(scene.picture.finish()) << scene.picture.problem();
    EXPECT_EQ(scene.camera->row_buckets.count, 0);
    rendertest::RowPicture again(40, 30);
    ASSERT_EQ(again.attach(scene.camera), 0);
    ASSERT_EQ(rt_reshade_kept(scene.ctx.get()), 0) << scene.ctx.message();
    ASSERT_TRUE(again.finish()) << again.problem();
    EXPECT_EQ(again.rgba(), scene.picture.rgba());
  }
  EXPECT_EQ(memory.live(), 0);
}

}  // namespace
