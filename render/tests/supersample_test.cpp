#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "kyrelrender/driver.h"
#include "kyrelrender/image.h"
#include "pass_scene.h"

namespace {

using rendertest::PassScene;
using rendertest::Rgb;

std::vector<unsigned char> px(const PassScene& s, int x, int y) {
  const unsigned char* p = s.picture.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// A background image laid over the sample raster of a pixels x pixels
// picture at oversampling n, one image pixel per sample (nearest lookup);
// the image has one spare column and row so that the last sample's lookup
// stays inside it.
struct SampleImage {
  int side;
  rendertest::Picture picture;
  SampleImage(int pixels, int n)
      : side(pixels * n), picture(side + 1, side + 1, RT_PIXELS_RGBA, std::vector<unsigned char>((side + 1) * (side + 1) * 4)) {}
  unsigned char* at(int column, int row) { return picture.bytes.data() + (size_t(row) * (side + 1) + column) * 4; }
  void install(rt_env* env) {
    env->image = &picture.im;
    env->lookup_flags = 0;
    env->x_scale = env->y_scale = 1.0f / float(side);
    env->x_offset = env->y_offset = 0.5f / float(side);
  }
};

struct FilterRow {
  const char* name;
  int n;
  bool fragments;
  std::vector<unsigned char> reds;  // the samples of pixel (0, 0)
  unsigned char expected;
};

// Pixel (0, 0)'s samples carry the reds, every sample green 77: the colour
// filters take exact integer means (n of 1 to 3) or the integer part of
// sum / n^2, the fragment filter rounds the mean.
TEST(RenderSupersampled, FiltersTheSamplesOfEachPixel) {
  std::vector<unsigned char> sixteen(16);
  std::iota(sixteen.begin(), sixteen.end(), 0);  // sum 120: mean 7.5
  const FilterRow rows[] = {
      {"n1", 1, false, {200}, 200},
      {"n2_shifts_the_sum", 2, false, {1, 2, 2, 2}, 1},
      {"n3_divides_by_nine", 3, false, {9, 18, 27, 36, 45, 54, 63, 72, 81}, 45},
      {"n4_cuts_the_mean", 4, false, sixteen, 7},
      {"n2_fragments_round", 2, true, {1, 2, 2, 2}, 2},
      {"n3_fragments", 3, true, {9, 18, 27, 36, 45, 54, 63, 72, 81}, 45},
      {"n4_fragments_round", 4, true, sixteen, 8},
  };
  for (const FilterRow& row : rows) {
    SCOPED_TRACE(row.name);
    PassScene scene(2, row.n);
    ASSERT_TRUE(scene.ok);
    scene.camera->fragment_transparency_flag = row.fragments;
    SampleImage image(2, row.n);
    for (int y = 0; y <= image.side; ++y)
      for (int x = 0; x <= image.side; ++x) std::memcpy(image.at(x, y), std::array<unsigned char, 4>{0, 77, 0, 255}.data(), 4);
    for (size_t k = 0; k < row.reds.size(); ++k) image.at(int(k) % row.n, int(k) / row.n)[0] = row.reds[k];
    image.install(scene.env);
    ASSERT_EQ(rt_render(scene.get()), 0) << scene.ctx.message();
    ASSERT_TRUE(scene.picture.finish()) << scene.picture.problem();
    EXPECT_EQ(px(scene, 0, 0), (std::vector<unsigned char>{row.expected, 77, 0, 255}));
    EXPECT_EQ(px(scene, 1, 1), (std::vector<unsigned char>{0, 77, 0, 255}));
  }
}

// A sample whose image lookup fails (here: left of the image) keeps the
// background colour and alpha, in both modes.
TEST(RenderSupersampled, AFailedBackgroundSampleShowsTheColour) {
  for (bool fragments : {false, true}) {
    SCOPED_TRACE(fragments);
    PassScene scene(2, 1, {0.2f, 0.4f, 0.6f});
    ASSERT_TRUE(scene.ok);
    scene.camera->fragment_transparency_flag = fragments;
    scene.env->background_alpha = 0.5f;
    SampleImage image(2, 1);
    for (int y = 0; y <= 2; ++y)
      for (int x = 0; x <= 2; ++x) std::memcpy(image.at(x, y), std::array<unsigned char, 4>{9, 8, 7, 6}.data(), 4);
    image.install(scene.env);
    scene.env->x_offset = -0.25f;  // column 0 at u = -0.25, column 1 at 0.25
    ASSERT_EQ(rt_render(scene.get()), 0) << scene.ctx.message();
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(px(scene, 0, y), (std::vector<unsigned char>{51, 102, 153, 128}));
      EXPECT_EQ(px(scene, 1, y), (std::vector<unsigned char>{9, 8, 7, 6}));
    }
  }
}

// Visibility by a strict depth test: of two faces at exactly the same depth
// the one drawn first (the smaller depth key: the triangle, whose three
// corners sum less depth than the quad's four) keeps the shared samples,
// whatever the object order; a nearer face covers both.
TEST(RenderSupersampled, EqualDepthsKeepTheFirstFaceDrawn) {
  for (bool triangleFirst : {true, false}) {
    SCOPED_TRACE(triangleFirst);
    PassScene scene(8, 1);
    ASSERT_TRUE(scene.ok);
    rt_material* red = scene.constant("Red", {1, 0, 0});
    rt_material* green = scene.constant("Green", {0, 1, 0});
    rt_material* blue = scene.constant("Blue", {0, 0, 1});
    const int tri = triangleFirst ? 1 : 2, quad = triangleFirst ? 2 : 1;
    ASSERT_NE(scene.polygon(tri, red, {{1, 1, 5}, {7, 1, 5}, {1, 7, 5}}), nullptr);
    ASSERT_NE(scene.rectangle(quad, green, 1, 1, 7, 7, 5), nullptr);
    ASSERT_NE(scene.rectangle(3, blue, 5, 5, 7, 7, 3), nullptr);
    ASSERT_EQ(rt_render(scene.get()), 0) << scene.ctx.message();
    EXPECT_EQ(px(scene, 2, 2), (std::vector<unsigned char>{255, 0, 0, 255}));  // both: the triangle
    EXPECT_EQ(px(scene, 6, 2), (std::vector<unsigned char>{0, 255, 0, 255}));  // the quad alone
    EXPECT_EQ(px(scene, 6, 6), (std::vector<unsigned char>{0, 0, 255, 255}));  // the nearer face
    EXPECT_EQ(px(scene, 0, 0), (std::vector<unsigned char>{0, 0, 0, 0}));      // background
  }
}

// Kept images at n = 2, pixel by pixel: three of four samples covered at
// depth 5 keep 5 (the last covered sample's) and that face's id; a pixel
// nothing covers keeps 1e30 and -1; a fully covered tilted face keeps the
// mean of its samples' depths; two faces sharing a pixel leave the id of
// the last covered sample, taking the samples column by column.
TEST(RenderSupersampled, KeepsDepthAndObjectIdPerPixel) {
  PassScene scene(6, 2);
  ASSERT_TRUE(scene.ok);
  ASSERT_EQ(rt_camera_interface(scene.camera, RT_CAMERA_KEPT_IMAGES, RT_KEPT_DEPTH | RT_KEPT_OBJECT_IDS, RT_END), 0);
  rt_material* grey = scene.constant("Grey", {0.5f, 0.5f, 0.5f});
  // Pixel (1, 1): samples (2..3, 2..3); the edge x + y = 6.5 leaves (3, 3) out.
  ASSERT_NE(scene.polygon(1, grey, {{1, 1, 5}, {5.5f, 1, 5}, {1, 5.5f, 5}}, 7), nullptr);
  // Pixel (4, 1): depth 1 deeper per sample column, 5.5 and 6.5 at its columns.
  ASSERT_NE(scene.polygon(2, grey, {{7, 1, 4}, {10, 1, 7}, {10, 4, 7}, {7, 4, 4}}, 20), nullptr);
  // Pixel (1, 4): its left sample column at depth 3, its right one at 4.
  ASSERT_NE(scene.rectangle(3, grey, 2, 8, 3, 10, 3, 30), nullptr);
  ASSERT_NE(scene.rectangle(4, grey, 3, 8, 4, 10, 4, 40), nullptr);
  ASSERT_EQ(rt_render(scene.get()), 0) << scene.ctx.message();
  const float* depth = scene.kept<float>(RT_KEPT_DEPTH);
  const int32_t* ids = scene.kept<int32_t>(RT_KEPT_OBJECT_IDS);
  ASSERT_NE(depth, nullptr);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(scene.camera->kept_width, 6);
  EXPECT_EQ(scene.camera->kept_height, 6);
  EXPECT_EQ(scene.kept<unsigned char>(RT_KEPT_COLOUR), nullptr);
  auto at = [](int x, int y) { return y * 6 + x; };
  EXPECT_FLOAT_EQ(depth[at(1, 1)], 5);
  EXPECT_EQ(ids[at(1, 1)], 7);
  EXPECT_FLOAT_EQ(depth[at(2, 2)], 1e30f);
  EXPECT_EQ(ids[at(2, 2)], -1);
  EXPECT_NEAR(depth[at(4, 1)], 6, 1e-5);
  EXPECT_EQ(ids[at(4, 1)], 20);
  EXPECT_FLOAT_EQ(depth[at(1, 4)], 3.5f);
  EXPECT_EQ(ids[at(1, 4)], 40);
}

// Fragment mode, one sample per pixel, over a background of (0.1, 0.3,
// 0.5): a filter of transparency 0.5 and alpha 0.6 before an opaque black
// face composites to 0.5 grey with alpha 0.6, and before the background to
// 0.5 + background / 2; an opaque face before the filter hides it; a face
// behind two filters that together pass nothing is never shaded (the kept
// id stays the second filter's).
TEST(RenderSupersampled, FragmentModeCompositesFrontToBack) {
  PassScene scene(8, 1, {0.1f, 0.3f, 0.5f});
  ASSERT_TRUE(scene.ok);
  scene.camera->fragment_transparency_flag = 1;
  ASSERT_EQ(rt_camera_interface(scene.camera, RT_CAMERA_KEPT_IMAGES, int(RT_KEPT_OBJECT_IDS), RT_END), 0);
  rt_material* filter = scene.constant("Filter", {1, 1, 1}, 0.6f, {0.5f, 0.5f, 0.5f});
  rt_material* black = scene.constant("Black", {0, 0, 0});
  rt_material* red = scene.constant("Red", {1, 0, 0});
  rt_material* redPass = scene.constant("RedPass", {1, 1, 1}, 1, {0.5f, 0, 0});
  rt_material* greenPass = scene.constant("GreenPass", {1, 1, 1}, 1, {0, 0.5f, 0});
  rt_material* green = scene.constant("Green", {0, 1, 0});
  // Row 1: the filter over columns 1 to 6, black behind columns 1 to 2,
  // red before columns 5 to 6.
  ASSERT_NE(scene.rectangle(1, filter, 1, 1, 7, 2, 3), nullptr);
  ASSERT_NE(scene.rectangle(2, black, 1, 1, 3, 2, 5), nullptr);
  ASSERT_NE(scene.rectangle(3, red, 5, 1, 7, 2, 2), nullptr);
  // Row 4: the two filters and a green face behind them.
  ASSERT_NE(scene.rectangle(4, redPass, 1, 4, 4, 5, 2, 40), nullptr);
  ASSERT_NE(scene.rectangle(5, greenPass, 1, 4, 4, 5, 3, 50), nullptr);
  ASSERT_NE(scene.rectangle(6, green, 1, 4, 4, 5, 4, 60), nullptr);
  ASSERT_EQ(rt_render(scene.get()), 0) << scene.ctx.message();
  EXPECT_EQ(px(scene, 1, 1), (std::vector<unsigned char>{128, 128, 128, 153}));
  EXPECT_EQ(px(scene, 3, 1), (std::vector<unsigned char>{140, 166, 191, 153}));
  EXPECT_EQ(px(scene, 5, 1), (std::vector<unsigned char>{255, 0, 0, 255}));
  EXPECT_EQ(px(scene, 2, 4), (std::vector<unsigned char>{255, 255, 255, 255}));
  const int32_t* ids = scene.kept<int32_t>(RT_KEPT_OBJECT_IDS);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids[4 * 8 + 2], 50);
}

// The quick preview shading of a lit material: 0.2 of its colour without a
// head light or facing away from it, else 0.8 N.L + 0.2 of it plus the
// highlight s / (s + 120 (1 - s)) of the half vector.
TEST(RenderSupersampled, QuickPreviewShading) {
  struct Row {
    const char* name;
    float light[3], half[3];
    std::vector<unsigned char> expected;
  } rows[] = {
      {"no_head_light", {0, 0, 0}, {0, 0, 0}, {26, 13, 0, 255}},
      {"facing_away", {0, 0, -1}, {0, 0, 1}, {26, 13, 0, 255}},
      {"lit_with_highlight", {0, 0, 1}, {0, 0.8660254f, 0.5f}, {130, 66, 2, 255}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PassScene scene(4, 1);
    ASSERT_TRUE(scene.ok);
    rt_material* m = scene.constant("Lit", {0.5f, 0.25f, 0});
    m->properties.shading_model = RT_SHADING_FILTER;
    std::memcpy(scene.camera->preview_light_direction, row.light, sizeof row.light);
    std::memcpy(scene.camera->preview_half_vector, row.half, sizeof row.half);
    ASSERT_NE(scene.rectangle(1, m, 0, 0, 4, 4, 5), nullptr);
    ASSERT_EQ(rt_render(scene.get()), 0) << scene.ctx.message();
    EXPECT_EQ(px(scene, 1, 1), row.expected);
  }
}

// A row callback asking to stop ends the render after that row, with 0.
TEST(RenderSupersampled, StopsWhenTheRowCallbackAsks) {
  PassScene scene(8, 2);
  ASSERT_TRUE(scene.ok);
  ASSERT_NE(scene.rectangle(1, scene.constant("Red", {1, 0, 0}), 2, 2, 14, 14, 5), nullptr);
  scene.picture.stopAfter(2);
  EXPECT_EQ(rt_render(scene.get()), 0);
  EXPECT_EQ(scene.picture.rowsDelivered(), 2);
  EXPECT_EQ(scene.ctx.c.abort, 1);
}

// Leak guard with fault injection: every allocation of a render refused in
// turn, in both modes with both kept images; each refusal ends the render
// with -1 and an out-of-memory message, and nothing outlives the scene.
TEST(RenderSupersampled, FailedAllocationsEndTheRenderAndFreeEverything) {
  for (bool fragments : {false, true}) {
    SCOPED_TRACE(fragments);
    bool rendered = false;
    for (long refuse = 1; refuse < 40 && !rendered; ++refuse) {
      SCOPED_TRACE(refuse);
      rendertest::CountingMemory memory;
      {
        PassScene scene(6, 2);
        ASSERT_TRUE(scene.ok);
        scene.camera->fragment_transparency_flag = fragments;
        ASSERT_EQ(rt_camera_interface(scene.camera, RT_CAMERA_KEPT_IMAGES, RT_KEPT_DEPTH | RT_KEPT_OBJECT_IDS, RT_END),
                  0);
        rt_material* filter = scene.constant("Filter", {1, 1, 1}, 1, {0.5f, 0.5f, 0.5f});
        ASSERT_NE(scene.rectangle(1, filter, 1, 1, 9, 9, 3), nullptr);
        ASSERT_NE(scene.rectangle(2, scene.constant("Red", {1, 0, 0}), 3, 3, 11, 11, 5), nullptr);
        memory.refuseFrom(refuse);
        const int result = rt_render(scene.get());
        memory.refuseFrom(0);
        rendered = result == 0;
        if (!rendered) {
          EXPECT_EQ(result, -1);
          EXPECT_NE(std::string(scene.ctx.message()).find("out of memory"), std::string::npos) << scene.ctx.message();
        } else {
          EXPECT_TRUE(scene.picture.finish()) << scene.picture.problem();
        }
        EXPECT_EQ(scene.camera->row_buckets.count, 0);
      }
      EXPECT_EQ(memory.live(), 0);
    }
    EXPECT_TRUE(rendered);
  }
}

}  // namespace
