// Mappings and textures: defaults, private colour maps, previews, the
// prepared matrices.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "kyrelrender/mapping.h"
#include "render_fixture.h"

using rendertest::Context;
using rendertest::CountingMemory;

namespace {

// Freeing takes the address of the pointer and nulls it, so the second free at the end is handed a
// null mapping and has to accept it.
TEST(RenderMapping, NewMappingHasTheDefaults) {
  Context ctx;
  rt_mapping* m = rt_alloc_mapping(ctx.get());
  EXPECT_EQ(m->projection, 1);
  const float zero[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, w[3] = {0, 0, 1};
  EXPECT_EQ(std::memcmp(m->origin, zero, sizeof zero), 0);
  EXPECT_EQ(std::memcmp(m->axis_u, u, sizeof u), 0);
  EXPECT_EQ(std::memcmp(m->axis_v, v, sizeof v), 0);
  EXPECT_EQ(std::memcmp(m->axis_w, w, sizeof w), 0);
  EXPECT_EQ(m->sample_flags, RT_SAMPLE_BILINEAR);
  EXPECT_EQ(m->repeat_u, 1);
  EXPECT_EQ(m->repeat_v, 1);
  EXPECT_EQ(m->uv_scale[0], 1);
  EXPECT_EQ(m->uv_scale[1], 1);
  EXPECT_STREQ(m->image_name, "");
  EXPECT_EQ(rt_mapping_get_texture2d(m), nullptr);
  rt_free_mapping(&m);
  EXPECT_EQ(m, nullptr);
  rt_free_mapping(&m);
}

// Sets five fields in one call and reads them back in another, covering a string, float arrays of
// three and two, a single float and an int. The values differ from the defaults, so a set that was
// ignored would show.
TEST(RenderMapping, FieldTokensReadBack) {
  Context ctx;
  rt_mapping* m = rt_alloc_mapping(ctx.get());
  const float origin[3] = {1, 2, 3}, scale[2] = {2, 4};
  ASSERT_EQ(rt_mapping_interface(m, RT_MAPPING_IMAGE_NAME, "wood.bmp", RT_MAPPING_ORIGIN, origin,
                                 RT_MAPPING_UV_SCALE, scale, RT_MAPPING_REPEAT_V, 3.0, RT_MAPPING_PROJECTION, 4,
                                 RT_END),
            0);
  char name[RT_NAME_SIZE];
  float o[3], s[2], repeat = 0;
  int projection = 0;
  // Adding RT_GET to a field token turns it into a read, and its argument is then the address the
  // value is written to. The argument list carries no types, so each address must point to storage
  // of the field's own type and size: RT_NAME_SIZE characters for the name, a float for the
  // repeat.
  ASSERT_EQ(rt_mapping_interface(m, RT_GET + RT_MAPPING_IMAGE_NAME, name, RT_GET + RT_MAPPING_ORIGIN, o,
                                 RT_GET + RT_MAPPING_UV_SCALE, s, RT_GET + RT_MAPPING_REPEAT_V, &repeat,
                                 RT_GET + RT_MAPPING_PROJECTION, &projection, RT_END),
            0);
  EXPECT_STREQ(name, "wood.bmp");
  EXPECT_EQ(o[2], 3);
  EXPECT_EQ(s[1], 4);
  EXPECT_EQ(repeat, 3);
  EXPECT_EQ(projection, 4);
  rt_free_mapping(&m);
}

TEST(RenderMapping, TexturesGetAPrivateCopyOfTheDefaultColourMap) {
  Context ctx;
  rt_colormap* shared = rt_new_colormap(ctx.get(), "Default");
  ctx.c.default_colormap = shared;
  const rt_colormap_entry black{0, 0, 0, 0, 1}, white{1, 1, 1, 1, 1};
  rt_colormap_add_entry(shared, &black, RT_COLORMAP_LINEAR);
  rt_colormap_add_entry(shared, &white, RT_COLORMAP_LINEAR);

  rt_texture2d* t2 = rt_alloc_texture2d(ctx.get());
  rt_texture3d* t3 = rt_alloc_texture3d(ctx.get());
  // The same checks run for the 2D and the 3D texture: each has a map of its own holding both
  // entries of the shared one.
  for (rt_colormap* own : {rt_texture2d_get_colormap(t2), rt_texture3d_get_colormap(t3)}) {
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    ASSERT_EQ(rt_colormap_count(own), 2);
    rt_colormap_entry e{};
    rt_colormap_get_entry(own, 1, &e, nullptr);
    EXPECT_EQ(e.red, 1);
    // The private copy has a name but is not in the context's list, so a look-up by that name
    // finds nothing.
    EXPECT_EQ(rt_find_colormap(ctx.get(), own->name), nullptr);
  }
  const rt_colormap_entry grey{0.5f, 0.5f, 0.5f, 0.5f, 1};
  // Growing one copy must leave the shared map at its two entries, which proves the entries were
  // copied and not aliased.
  rt_colormap_add_entry(t2->colormap, &grey, RT_COLORMAP_LINEAR);
  EXPECT_EQ(rt_colormap_count(shared), 2);
  // The count of listed maps is 1, the shared one alone, though three colour maps exist by now.
  EXPECT_EQ(rt_for_each_colormap(ctx.get(), nullptr, nullptr), 1);

  // Defaults of the pattern fields.
  EXPECT_EQ(t2->type, 1);
  EXPECT_FLOAT_EQ(t2->frequency, 10);
  EXPECT_FLOAT_EQ(t2->turbulence, 0.3f);
  EXPECT_FLOAT_EQ(t2->octaves, 4);
  EXPECT_FLOAT_EQ(t2->bias, 0.5f);
  EXPECT_FLOAT_EQ(t2->gain, 0.5f);
  EXPECT_EQ(t2->scale[0], 1);
  for (float s : t3->scale) EXPECT_EQ(s, 4);
  rt_free_texture2d(&t2);
  rt_free_texture3d(&t3);
  EXPECT_EQ(t2, nullptr);
}

// The context has no default colour map here, yet the texture still gets a map object, with no
// entries in it.
TEST(RenderMapping, WithoutADefaultColourMapTheCopyStartsEmpty) {
  Context ctx;
  rt_texture2d* t = rt_alloc_texture2d(ctx.get());
  EXPECT_EQ(rt_colormap_count(t->colormap), 0);
  rt_free_texture2d(&t);
}

TEST(RenderMapping, ASecondTextureReplacesTheFirst) {
  CountingMemory memory;
  {
    Context ctx;
    rt_mapping* m = rt_alloc_mapping(ctx.get());
    rt_texture2d* first = rt_mapping_new_texture2d(m);
    // This figure is the baseline with one texture in place. If the second call failed to free the
    // first texture or its colour map, the later figure would be higher. After that call the first
    // pointer dangles and must not be followed.
    const long withOne = memory.live();
    rt_texture2d* second = rt_mapping_new_texture2d(m);
    EXPECT_EQ(rt_mapping_get_texture2d(m), second);
    EXPECT_NE(second, nullptr);
    (void)first;
    EXPECT_EQ(memory.live(), withOne);
    rt_free_mapping(&m);
  }
  EXPECT_EQ(memory.live(), 0);
}

TEST(RenderMapping, PreviewsBelowTwoPixelsOrOfAnotherModeAllocateNothing) {
  CountingMemory memory;
  Context ctx;
  rt_texture2d* t = rt_alloc_texture2d(ctx.get());
  const long before = memory.live();
  // The pointer starts at a local byte, not at null, so the test notices a preview that writes any
  // new value to it, null included.
  unsigned char marker = 0;
  unsigned char* pixels = &marker;
  // The arguments are width, height, mode and the address of the pixel pointer. A width of 1 and a
  // mode of 3 are each passed over with result 0, not reported as errors.
  EXPECT_EQ(rt_texture2d_interface(t, RT_TEXTURE2D_PREVIEW, 1, 64, 1, &pixels, RT_END), 0);
  EXPECT_EQ(rt_texture2d_interface(t, RT_TEXTURE2D_PREVIEW, 64, 64, 3, &pixels, RT_END), 0);
  EXPECT_EQ(pixels, &marker);
  EXPECT_EQ(memory.live(), before);
  rt_free_texture2d(&t);
}

// Sides whose byte count passes an int: the block asked for is the full
// 64-bit size (or nothing at all), never a wrapped one.
TEST(RenderMapping, AHugePreviewIsNeverAllocatedShort) {
  // The cap of 2^30 bytes makes the test memory refuse the big request, so no real block of that
  // size is needed.
  const size_t limit = size_t(1) << 30;
  CountingMemory memory(0, limit);
  Context ctx;
  rt_texture2d* t = rt_alloc_texture2d(ctx.get());
  unsigned char* pixels = nullptr;
  EXPECT_EQ(rt_texture2d_interface(t, RT_TEXTURE2D_PREVIEW, 65536, 65536, 1, &pixels, RT_END), -1);
  // 65536 x 65536 x 4 is 2^34 bytes, which would wrap to 0 in 32 bits. The largest size is
  // recorded even for a refused request, so it shows what was asked for.
  EXPECT_EQ(memory.largest(), size_t(65536) * 65536 * 4);
  EXPECT_EQ(pixels, nullptr);
  EXPECT_NE(std::strstr(ctx.message(), "65536 x 65536"), nullptr);
  // Past what any block can hold: the allocator is not even asked.
  EXPECT_EQ(rt_texture2d_interface(t, RT_TEXTURE2D_PREVIEW, INT_MAX, INT_MAX, 2, &pixels, RT_END), -1);
  EXPECT_EQ(pixels, nullptr);
  // An unchanged largest request shows that the second preview never reached the allocator.
  EXPECT_EQ(memory.largest(), size_t(65536) * 65536 * 4);
  rt_free_texture2d(&t);
  EXPECT_EQ(memory.live(), 0);
}

TEST(RenderMapping, FreeingAPreviewNullsThePointer) {
  CountingMemory memory;
  Context ctx;
  rt_texture2d* t = rt_alloc_texture2d(ctx.get());
  // The block comes from rt_calloc so that the counting memory sees both its allocation and its
  // release.
  auto* pixels = static_cast<unsigned char*>(rt_calloc(16, 1));
  // The token is given twice in one call: the first frees the block and nulls the pointer, the
  // second meets the null and must do nothing.
  EXPECT_EQ(rt_texture2d_interface(t, RT_TEXTURE2D_FREE_PREVIEW, &pixels, RT_TEXTURE2D_FREE_PREVIEW, &pixels,
                                   RT_END),
            0);
  EXPECT_EQ(pixels, nullptr);
  rt_free_texture2d(&t);
  EXPECT_EQ(memory.live(), 0);
}

struct AxesCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  float axes[9];     // rows u, v, w
  float inverse[9];  // expected local matrix
};

// Axes that cannot be inverted fall back to the diagonal alone, with 1 wherever an entry is zero.
// In the dependent row the diagonal 2, 0, 4 gives 0.5, 1, 0.25, and all zeros give the identity.
const AxesCase kAxesCases[] = {
    {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"scaled", {2, 0, 0, 0, 4, 0, 0, 0, 0.5f}, {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 2}},
    {"swapped", {0, 1, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 0, 1, 0, 0, 0, 0, 1}},
    // u and v the same: the usable diagonal entries' reciprocals.
    {"dependent", {2, 0, 0, 2, 0, 0, 0, 0, 4}, {0.5f, 0, 0, 0, 1, 0, 0, 0, 0.25f}},
    {"all_zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
};

class MappingAxes : public testing::TestWithParam<AxesCase> {};

TEST_P(MappingAxes, LocalMatrixInvertsTheAxes) {
  Context ctx;
  rt_mapping* m = rt_alloc_mapping(ctx.get());
  std::memcpy(m->axis_u, GetParam().axes, 3 * sizeof(float));
  std::memcpy(m->axis_v, GetParam().axes + 3, 3 * sizeof(float));
  std::memcpy(m->axis_w, GetParam().axes + 6, 3 * sizeof(float));
  // The axes were written straight into the fields, so the local matrix follows them only after
  // this call.
  rt_mapping_prepare_matrices(m);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(m->local_matrix[i], GetParam().inverse[i]) << i;
  rt_free_mapping(&m);
}

INSTANTIATE_TEST_SUITE_P(Render, MappingAxes, testing::ValuesIn(kAxesCases),
                         [](const auto& info) { return std::string(info.param.label); });

// With a quarter turn the sine is 1 and the cosine 0. Taken as a row vector, (1, 0) turns to (0,
// 1) and then scales to (0, 3), and (0, 1) ends at (-2, 0). Scaling first would give 2 and -3
// instead.
TEST(RenderMapping, UvMatrixTurnsThenScales) {
  Context ctx;
  rt_mapping* m = rt_alloc_mapping(ctx.get());
  m->uv_angle = float(std::acos(-1.0) / 2);
  m->uv_scale[0] = 2;
  m->uv_scale[1] = 3;
  rt_mapping_prepare_matrices(m);
  // The cosine of the rounded angle is tiny but not zero, so the entries expected to be 0 need an
  // absolute tolerance.
  EXPECT_NEAR(m->uv_matrix[0], 0, 1e-6);
  EXPECT_FLOAT_EQ(m->uv_matrix[1], 3);
  EXPECT_FLOAT_EQ(m->uv_matrix[2], -2);
  EXPECT_NEAR(m->uv_matrix[3], 0, 1e-6);
  rt_free_mapping(&m);
}

}  // namespace
