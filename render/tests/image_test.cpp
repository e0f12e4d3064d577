// Images: the list, loading and freeing through the callback, the image
// token interface, sampling and the gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reference_sampler.h"
#include "render_fixture.h"

using rendertest::Context;
using rendertest::Picture;

namespace {

// A host callback over a pixel block of its own: load answers `loadAnswer`
// and, on success, hands out a copy of `source`.
struct FakeHost {
  // The bytes each successful load copies out. Nothing ties their number to width, height and
  // type: the default 2 x 2 RGB needs 12, which is why most tests assign 12, while a test that
  // never samples can give fewer.
  std::vector<unsigned char> source;
  int width = 2, height = 2, type = RT_PIXELS_RGB;
  int loadAnswer = 0, freeAnswer = 0;
  // When false, a load answers 0 without handing out pixels, so that a test can see how a success
  // with nothing behind it is taken.
  bool setPixels = true;
  const char* text = nullptr;  // written into the message by a failing load
  int loads = 0, frees = 0;
  // Blocks handed out and not yet freed. A test reads its size to find leaks, and the destructor
  // deletes what is left.
  std::vector<unsigned char*> live;

  // Static, so that it can serve as a plain function pointer; the host comes back through the user
  // pointer that install sets.
  static int callback(rt_context* c, rt_image* image, const char*, float, int op, void* user) {
    auto* h = static_cast<FakeHost*>(user);
    if (op == RT_IMAGE_OP_LOAD) {
      ++h->loads;
      if (h->loadAnswer) {
        if (h->text) rt_set_message(c, "%s", h->text);
        return h->loadAnswer;
      }
      if (!h->setPixels) return 0;
      auto* p = new unsigned char[h->source.size()];
      std::memcpy(p, h->source.data(), h->source.size());
      h->live.push_back(p);
      // The interface call's own result becomes the answer, so a refused token fails the load as
      // well.
      return rt_image_interface(image, RT_IMAGE_PIXELS, p, RT_IMAGE_WIDTH, h->width, RT_IMAGE_HEIGHT, h->height,
                                RT_IMAGE_PIXEL_TYPE, h->type, RT_END);
    }
    // Counted before the refusal below, so a free that is refused still adds one to frees.
    ++h->frees;
    // A refusal leaves the block both in live and in the image, as if the free had never been
    // asked for.
    if (h->freeAnswer) return h->freeAnswer;
    // The entry goes before the block is deleted, or the destructor would delete it a second time.
    // The image's pointer is not cleared here; the tests expect it to be null once the free token
    // has succeeded.
    std::erase(h->live, image->pixels);
    delete[] image->pixels;
    return 0;
  }
  // The context keeps a bare pointer to this host, so the host must not move or end while the
  // context can still call it.
  void install(rt_context* c) {
    c->image_callback = callback;
    c->image_user_data = this;
  }
  ~FakeHost() {
    for (unsigned char* p : live) delete[] p;
  }
};

TEST(RenderImage, GetFindsBeforeItAdds) {
  Context ctx;
  rt_image* a = rt_get_image(ctx.get(), "wood");
  EXPECT_EQ(rt_get_image(ctx.get(), "wood"), a);
  rt_image* unnamed = rt_get_image(ctx.get(), nullptr);
  EXPECT_STREQ(unnamed->name, "");
  // With no callback the walk serves as a count: "wood" and the unnamed image make 2, so the
  // second request for "wood" added nothing.
  EXPECT_EQ(rt_for_each_image(ctx.get(), nullptr, nullptr), 2);
  EXPECT_EQ(a->width, 0);
  EXPECT_EQ(a->pixels, nullptr);
  // A null name finds nothing, even though an image with an empty name is now in the list.
  EXPECT_EQ(rt_find_image(ctx.get(), nullptr), nullptr);
}

TEST(RenderImage, LoadTokenWithAFailingCallbackNamesTheFile) {
  FakeHost host;  // outlives the context, whose images it frees
  Context ctx;
  host.loadAnswer = 5;
  host.install(ctx.get());
  rt_image* im = rt_get_image(ctx.get(), "wood");
  // A value the load token would not write, so the 0 checked below must have come from the call.
  int loaded = -7;
  // Tokens take effect from left to right and the failed load ends the call, so the width of 9
  // behind it is not set.
  EXPECT_EQ(rt_image_interface(im, RT_IMAGE_FILE_NAME, "/textures/wood.bmp", RT_IMAGE_LOAD, &loaded,
                               RT_IMAGE_WIDTH, 9, RT_END),
            -1);
  EXPECT_EQ(loaded, 0);
  EXPECT_STREQ(ctx.message(), "Error loading image file '/textures/wood.bmp'\n");
  EXPECT_EQ(im->width, 0);
  // A callback that says why keeps its own text.
  host.text = "wood.bmp: truncated";
  EXPECT_EQ(rt_image_interface(im, RT_IMAGE_LOAD, &loaded, RT_END), -1);
  EXPECT_STREQ(ctx.message(), "wood.bmp: truncated");
}

TEST(RenderImage, LoadTokenTwiceFreesTheFirstPixelsAndCountsOnce) {
  FakeHost host;  // outlives the context, whose images it frees
  Context ctx;
  host.source.assign(12, 7);
  host.install(ctx.get());
  rt_image* im = rt_get_image(ctx.get(), "wood");
  int loaded = 0;
  ASSERT_EQ(rt_image_interface(im, RT_IMAGE_LOAD, &loaded, RT_END), 0);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(ctx.c.image_memory, 12);
  // The second load has to give the first block back: one free, one live block, and a count of 12
  // bytes, not 24.
  ASSERT_EQ(rt_image_interface(im, RT_IMAGE_LOAD, &loaded, RT_END), 0);
  EXPECT_EQ(host.loads, 2);
  EXPECT_EQ(host.frees, 1);
  EXPECT_EQ(host.live.size(), 1u);
  EXPECT_EQ(ctx.c.image_memory, 12);
  ASSERT_EQ(rt_image_interface(im, RT_IMAGE_FREE, RT_END), 0);
  EXPECT_EQ(im->pixels, nullptr);
  EXPECT_EQ(ctx.c.image_memory, 0);
  EXPECT_TRUE(host.live.empty());
}

TEST(RenderImage, FailuresOfLoadFreeAndUpdate) {
  FakeHost host;
  Context ctx;
  rt_image* im = rt_get_image(ctx.get(), "wood");
  EXPECT_EQ(rt_load_image(im), -1);
  EXPECT_STREQ(ctx.message(), "No rt_image_callback");
  EXPECT_EQ(rt_update_image(im), -1);
  EXPECT_STREQ(ctx.message(), "No image callback in the RT");
  EXPECT_EQ(rt_unload_image(im), 0);  // nothing loaded, nothing to do

  host.source.assign(12, 1);
  host.install(ctx.get());
  // An answer of 0 is not enough: without pixels the load must fail and add nothing to the memory
  // count.
  host.setPixels = false;
  EXPECT_EQ(rt_load_image(im), -1);  // success without pixels
  EXPECT_EQ(ctx.c.image_memory, 0);
  host.setPixels = true;
  ASSERT_EQ(rt_load_image(im), 0);
  host.freeAnswer = 1;
  EXPECT_EQ(rt_image_interface(im, RT_IMAGE_FREE, RT_END), -1);
  EXPECT_NE(im->pixels, nullptr);
  host.freeAnswer = 0;
  // Loads stays at 2, the one without pixels and the one that worked, so this update did not load
  // again.
  EXPECT_EQ(rt_update_image(im), 0);  // loaded, not animated
  EXPECT_EQ(host.loads, 2);
  // An animated image at a new time is freed and loaded again. Loads goes from 2 to 3, and frees
  // reaches 2 because the refused free was counted too.
  im->animated = 1;
  ctx.c.time = 2;
  EXPECT_EQ(rt_update_image(im), 0);
  EXPECT_EQ(host.loads, 3);
  EXPECT_EQ(host.frees, 2);
  ctx.c.image_callback = nullptr;
  EXPECT_EQ(rt_image_interface(im, RT_IMAGE_FREE, RT_END), -1);
  EXPECT_STREQ(ctx.message(), "No rt_image_callback");
  // The image still holds pixels, so the callback is put back before the context ends and frees
  // its images.
  host.install(ctx.get());
}

TEST(RenderImage, MemoryIsCountedPastTwoGigabytes) {
  FakeHost host;  // outlives the context, whose images it frees
  Context ctx;
  // Four bytes stand behind a claimed 50000 x 50000 RGBA image, so it must not be sampled. The
  // expected size is 10,000,000,000 bytes, and the cast on the first factor keeps the product out
  // of int range.
  host.source.assign(4, 0);
  host.width = 50000;
  host.height = 50000;
  host.type = RT_PIXELS_RGBA;
  host.install(ctx.get());
  rt_image* im = rt_get_image(ctx.get(), "huge");
  ASSERT_EQ(rt_load_image(im), 0);
  EXPECT_EQ(im->memory, int64_t(50000) * 50000 * 4);
  EXPECT_EQ(ctx.c.image_memory, int64_t(50000) * 50000 * 4);
  ASSERT_EQ(rt_unload_image(im), 0);
  EXPECT_EQ(ctx.c.image_memory, 0);
}

TEST(RenderImage, PaletteAndTimeTokens) {
  Context ctx;
  rt_image* im = rt_get_image(ctx.get(), "p");
  unsigned char palette[RT_PALETTE_BYTES], back[RT_PALETTE_BYTES];
  for (int i = 0; i < RT_PALETTE_BYTES; ++i) palette[i] = uint8_t(i * 7);
  float time = 0;
  // The time is passed as a double, as a variadic call would make of a float anyway, and is read
  // back through a float pointer.
  ASSERT_EQ(rt_image_interface(im, RT_IMAGE_PALETTE, palette, RT_IMAGE_TIME, 2.5, RT_GET + RT_IMAGE_PALETTE, back,
                               RT_GET + RT_IMAGE_TIME, &time, RT_END),
            0);
  EXPECT_EQ(std::memcmp(back, palette, sizeof palette), 0);
  EXPECT_EQ(time, 2.5f);
}

// ---- sampling ----------------------------------------------------------------

// 2 x 2 RGB, top row first: red, green / blue, white.
Picture quad() { return Picture(2, 2, RT_PIXELS_RGB, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}); }

// One lookup into the quad picture. The label becomes part of the test name, so it must be unique
// and hold only letters, digits and underscores; rgb is not read when result is not 0.
struct SampleCase {
  const char* label;
  float u, v;
  unsigned flags;
  int result;
  float rgb[3];
};

// Flag bits as the rows use them: 0x4 and 0x8 mirror u and v, 0x10 and 0x20 wrap, 0x40 filters,
// 0x80 flips u, 0x100 keeps v, 0x200 and 0x400 clamp. For example u 1.25 wraps to 0.25, and on the
// top row 0.75 red plus 0.25 green gives {0.75, 0.25, 0}. Mirroring takes both 0.25 and 0.75 to
// 0.5.
const SampleCase kSampleCases[] = {
    {"bilinear_centre_is_the_mean", 0.5f, 0.5f, 0x40, 0, {0.5f, 0.5f, 0.5f}},
    {"nearest_centre_is_column0_row0", 0.5f, 0.5f, 0, 0, {1, 0, 0}},
    {"v0_is_the_bottom_row", 0, 0, 0, 0, {0, 0, 1}},
    {"keep_v_makes_v0_the_top_row", 0, 0, 0x100, 0, {1, 0, 0}},
    {"u1_reads_the_last_column", 1, 1, 0x40, 0, {0, 1, 0}},
    {"flip_u", 1, 1, 0x80 | 0x40, 0, {1, 0, 0}},
    {"u_past_1_without_wrap", 1.25f, 1, 0x40, -1, {}},
    {"u_below_0", -0.25f, 1, 0, -1, {}},
    {"wrap_u_1_25_is_0_25", 1.25f, 1, 0x10 | 0x40, 0, {0.75f, 0.25f, 0}},
    {"wrap_v", 0.5f, 2, 0x20 | 0x40, 0, {0.5f, 0.5f, 1}},
    {"mirror_u_0_75_is_0_5", 0.75f, 1, 0x4 | 0x40, 0, {0.5f, 0.5f, 0}},
    {"mirror_u_0_25_is_0_5", 0.25f, 1, 0x4 | 0x40, 0, {0.5f, 0.5f, 0}},
    {"mirror_v", 0, 0.75f, 0x8 | 0x40, 0, {0.5f, 0, 0.5f}},
    {"clamp_u_1_25_reads_the_last_column", 1.25f, 1, 0x200 | 0x40, 0, {0, 1, 0}},
    {"clamp_u_below_0_reads_the_first_column", -3, 1, 0x200 | 0x40, 0, {1, 0, 0}},
    {"clamp_v_below_0_reads_the_bottom_row", 0, -0.5f, 0x400 | 0x40, 0, {0, 0, 1}},
    {"wrap_before_clamp", 1.25f, 1, 0x10 | 0x200 | 0x40, 0, {0.75f, 0.25f, 0}},
    {"not_a_number", NAN, 0.5f, 0x10 | 0x40, -1, {}},
};

class ImageSample : public testing::TestWithParam<SampleCase> {};

TEST_P(ImageSample, FlagsThenFilter) {
  const SampleCase& k = GetParam();
  Picture p = quad();
  // No channel can sample to -1, so this shows whether the call wrote anything.
  float rgba[4] = {-1, -1, -1, -1};
  ASSERT_EQ(rt_image_sample(&p.im, k.u, k.v, k.flags, rgba), k.result);
  if (k.result) {
    EXPECT_EQ(rgba[0], -1);  // untouched
    return;
  }
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgba[c], k.rgb[c], 1e-5) << c;
  // RGB pixels carry no alpha, so the sampler has to supply 1.
  EXPECT_EQ(rgba[3], 1);
}

INSTANTIATE_TEST_SUITE_P(Render, ImageSample, testing::ValuesIn(kSampleCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RenderImage, GreyPaletteAndAlphaChannels) {
  Picture grey(1, 1, RT_PIXELS_GREY, {51});
  float rgba[4];
  ASSERT_EQ(rt_image_sample(&grey.im, 0.5f, 0.5f, 0x40, rgba), 0);
  EXPECT_FLOAT_EQ(rgba[0], 0.2f);
  EXPECT_EQ(rgba[1], rgba[0]);
  EXPECT_EQ(rgba[2], rgba[0]);
  EXPECT_EQ(rgba[3], 1);

  // Index 3 starts at palette byte 12, as an entry takes four bytes: red at 12, blue at 14. Alpha
  // is expected to be 1 although the test sets no fourth byte.
  Picture indexed(1, 1, RT_PIXELS_INDEXED, {3});
  indexed.im.palette[12] = 255;
  indexed.im.palette[14] = 51;
  ASSERT_EQ(rt_image_sample(&indexed.im, 0, 0, 0, rgba), 0);
  EXPECT_FLOAT_EQ(rgba[0], 1);
  EXPECT_FLOAT_EQ(rgba[1], 0);
  EXPECT_FLOAT_EQ(rgba[2], 0.2f);
  EXPECT_EQ(rgba[3], 1);

  Picture rgba1(1, 1, RT_PIXELS_RGBA, {0, 0, 0, 51});
  ASSERT_EQ(rt_image_sample(&rgba1.im, 0, 0, 0, rgba), 0);
  EXPECT_FLOAT_EQ(rgba[3], 0.2f);

  // A pixel type outside the known ones answers 0, yet leaves the colour as it was.
  Picture unknown(1, 1, 9, {1});
  rgba[0] = -1;
  EXPECT_EQ(rt_image_sample(&unknown.im, 0, 0, 0, rgba), 0);
  EXPECT_EQ(rgba[0], -1);
}

TEST(RenderImage, AnImageWithoutPixelsIsNeverRead) {
  float rgba[4] = {-1, -1, -1, -1}, g[4];
  rt_image empty{};
  empty.pixel_type = RT_PIXELS_RGB;
  EXPECT_EQ(rt_image_sample(&empty, 0.5f, 0.5f, 0x40, rgba), -1);
  EXPECT_EQ(rt_image_gradient(&empty, 0.5f, 0.5f, 0, g), -1);
  unsigned char byte = 0;
  // A pointer that is not null gets past a check on pixels alone, so the zero width has to be
  // caught by itself.
  empty.pixels = &byte;  // pixels, but no width
  empty.height = 1;
  EXPECT_EQ(rt_image_sample(&empty, 0.5f, 0.5f, 0, rgba), -1);
  EXPECT_EQ(rt_image_gradient(&empty, 0.5f, 0.5f, 0, g), -1);
  EXPECT_EQ(rgba[0], -1);
}

TEST(RenderImage, GradientComparesRedOneStepAlongEachAxis) {
  // 4 x 1 grey ramp 0, 85, 170, 255 left to right.
  Picture ramp(4, 1, RT_PIXELS_GREY, {0, 85, 170, 255});
  float g[4];
  // Red at u = 0.5 lies midway between 85 and 170, 127.5 / 255 = 0.5, so the reads are blended
  // although the flags are 0. The first component is then 32 * (0 - 0.5) = -16.
  ASSERT_EQ(rt_image_gradient(&ramp.im, 0, 0.5f, 0, g), 0);
  // A at u = 0.5 (red 0.5), C at u = 0 (red 0); B on the same row.
  EXPECT_NEAR(g[0], 32 * -0.5f, 1e-4);
  EXPECT_NEAR(g[1], 0, 1e-4);
  EXPECT_EQ(g[2], 0);
  EXPECT_EQ(g[3], 0);
  // A lookup that misses answers -2, apart from the -1 for an image without pixels.
  EXPECT_EQ(rt_image_gradient(&ramp.im, 1.5f, 0.5f, 0, g), -2);  // B and C outside
}

// Random images of every type from 1 x 1, sampled at random points and on
// the edges; each image's block is exactly its size, so that a read past it
// is caught by the address sanitizer.
TEST(RenderImage, BilinearAgreesWithThePlainFilterAndStaysInside) {
  // The fixed seed repeats the same images and points on each run, so a failure can be reproduced.
  std::mt19937 rng(29);
  std::uniform_int_distribution<int> side(1, 9), byte(0, 255);
  std::uniform_real_distribution<float> coord(0, 1);
  // Values a hair inside 0 and 1 put nearly all the weight on one neighbour, where a dropped or
  // misplaced one would show. Paired up they give 25 points, and 40 random ones follow.
  const float edges[] = {0, 1, 0.5f, 1e-7f, 1 - 1e-7f};
  // Relies on the pixel type constants being consecutive from RGBA to INDEXED.
  for (int type = RT_PIXELS_RGBA; type <= RT_PIXELS_INDEXED; ++type)
    for (int n = 0; n < 40; ++n) {
      // The first image of each type is forced to 1 x 1, where there is no second column or row to
      // blend with.
      const int w = n == 0 ? 1 : side(rng), h = n == 0 ? 1 : side(rng);
      const int bpp = type == RT_PIXELS_RGBA ? 4 : type == RT_PIXELS_RGB ? 3 : 1;
      std::vector<unsigned char> data(size_t(w) * h * bpp);
      for (auto& b : data) b = uint8_t(byte(rng));
      Picture p(w, h, type, data);
      for (auto& b : p.im.palette) b = uint8_t(byte(rng));
      std::vector<std::pair<float, float>> points;
      for (float a : edges)
        for (float b : edges) points.emplace_back(a, b);
      for (int k = 0; k < 40; ++k) points.emplace_back(coord(rng), coord(rng));
      for (auto [u, v] : points) {
        float got[4], want[4];
        ASSERT_EQ(rt_image_sample(&p.im, u, v, 0x40, got), 0);
        rendertest::referenceSample(p.im, u, v, want);
        // A neighbour whose weight is under the type's threshold is left
        // out, which moves the value by at most that weight.
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(got[c], want[c], 2e-3) << "type " << type << " " << w << "x" << h << " at " << u << "," << v;
      }
    }
}

}  // namespace
