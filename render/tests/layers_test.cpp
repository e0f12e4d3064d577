// Layer shading: the edge cases as one table (skipped layers, clamps,
// channels, bumps with and without an object, version-4 bumps, surface
// mappings and their repetition), and each blend mode on a colour and on a
// scalar target with numbers worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kyrelrender/colormap.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/shade.h"
#include "render_fixture.h"

using rendertest::Context;
using rendertest::Picture;

namespace {

// A material with layers made here, and a shading record at the origin
// facing +z unless a case turns it; the record has no object.
struct LayeredMaterial {
  Context ctx;
  rt_material* m;
  rt_shading_record r{};
  rt_material_properties before{};
  Picture strip{3, 1, RT_PIXELS_RGB, {255, 0, 0, 0, 255, 0, 0, 0, 255}};  // red, green, blue
  int transparencyOnly = 0;

  LayeredMaterial() : m(rt_new_material(ctx.get(), "layered")) {
    const float colour[3] = {0.2f, 0.6f, 0.9f};
    std::memcpy(m->properties.colour, colour, sizeof colour);
    m->properties.diffuse = 0.6f;
    r.normal[2] = 1;
  }
  ~LayeredMaterial() {
    // Surface mappings are freed as the projected mappings they were made as.
    for (rt_layer* l = m->layers; l; l = l->next)
      if (l->kind == RT_LAYER_SURFACE_MAPPING) l->kind = RT_LAYER_MAPPING;
  }
  // A solid-texture layer at the end of the list whose every sample is
  // (red, green, blue, alpha).
  rt_layer* constantLayer(int channel, int blend, float amount, float red, float green, float blue, float alpha) {
    rt_layer* l = rt_insert_layer(m, 1 << 20);
    rendertest::installConstant(rt_layer_new_texture3d(l)->colormap, red, green, blue, alpha);
    l->channel = channel;
    l->blend = blend;
    l->amount = amount;
    return l;
  }
  // A solid-texture layer whose sample at P is the ramp at sin(P.z) / 2 +
  // 1/2: (s, s / 2, s / 4, s).
  rt_layer* sineLayer(int channel) {
    rt_layer* l = rt_insert_layer(m, 1 << 20);
    rt_texture3d* t = rt_layer_new_texture3d(l);
    t->type = 99;
    for (float& s : t->scale) s = 1;
    rendertest::installChannelRamp(t->colormap);
    l->channel = channel;
    return l;
  }
  // A mapping layer over the surface's own coordinates, on the strip with
  // nearest sampling and no wrapping.
  rt_mapping* surfaceLayer(int channel) {
    rt_layer* l = rt_insert_layer(m, 1 << 20);
    rt_mapping* map = rt_layer_new_mapping(l);
    l->kind = RT_LAYER_SURFACE_MAPPING;
    l->channel = channel;
    map->projection = 0;
    map->sample_flags = 0;
    return map;
  }
  // As a render would; the strip is no image of the context, so it is
  // handed to the surface mappings afterwards.
  void prepare() {
    ASSERT_EQ(rt_prepare_material(m), 0);
    for (rt_layer* l = m->layers; l; l = l->next)
      if (l->kind == RT_LAYER_SURFACE_MAPPING) static_cast<rt_mapping*>(l->object)->image = &strip.im;
  }
  void shade() {
    rt_load_properties(&r, m);
    before = r.properties;
    const float origin[3] = {0, 0, 0};
    rt_shade_layers(&r, origin, transparencyOnly);
  }
  bool unchanged() const { return std::memcmp(&before, &r.properties, sizeof before) == 0; }
};

void expectNormal(const LayeredMaterial& lm, float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  EXPECT_NEAR(lm.r.normal[0], x / length, 1e-5f);
  EXPECT_NEAR(lm.r.normal[1], y / length, 1e-5f);
  EXPECT_NEAR(lm.r.normal[2], z / length, 1e-5f);
}

void expectColour(const LayeredMaterial& lm, float r, float g, float b) {
  EXPECT_NEAR(lm.r.properties.colour[0], r, 1e-6f);
  EXPECT_NEAR(lm.r.properties.colour[1], g, 1e-6f);
  EXPECT_NEAR(lm.r.properties.colour[2], b, 1e-6f);
}

// The normal (1, 0, 0) bumped by the sine layer over a step of the extent
// (bump step 10000): a step along T1 = (0, 1, 0) sees no change, one along
// T2 = (0, 0, 1) sees sin(extent) / 2, so s1 = -16 sin(extent), s2 = 0, and
// with w = 0.05 the normal leans by -0.8 sin(extent) along T1.
void bumpAlongX(LayeredMaterial& lm, int channel) {
  lm.r.normal[0] = 1;
  lm.r.normal[2] = 0;
  rt_layer* l = lm.sineLayer(channel);
  l->bump_step = 10000;
}

struct LayerCase {
  const char* label;
  void (*setup)(LayeredMaterial&);  // builds the layers and prepares
  void (*check)(const LayeredMaterial&);
};

const LayerCase kLayerCases[] = {
    {"no_layers_touch_nothing",
     [](LayeredMaterial& lm) {
       lm.prepare();
       lm.m->has_bump_layer = 1;
       lm.r.normal[2] = 2;
     },
     [](const LayeredMaterial& lm) {
       EXPECT_TRUE(lm.unchanged());
       EXPECT_EQ(lm.r.normal[2], 2);
     }},
    {"transparency_only_skips_colour",
     [](LayeredMaterial& lm) {
       lm.constantLayer(1, 1, 1, 0.1f, 0.2f, 0.3f, 1);
       lm.transparencyOnly = 1;
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { EXPECT_TRUE(lm.unchanged()); }},
    {"transparency_only_applies_channel_3",
     [](LayeredMaterial& lm) {
       lm.constantLayer(3, 1, 1, 0.1f, 0.2f, 0.3f, 1);
       lm.transparencyOnly = 1;
       lm.prepare();
     },
     [](const LayeredMaterial& lm) {
       EXPECT_FLOAT_EQ(lm.r.properties.transmission_term[0], 0.1f);
       EXPECT_FLOAT_EQ(lm.r.properties.transmission_term[2], 0.3f);
     }},
    {"bump_without_object_steps_by_1",
     [](LayeredMaterial& lm) {
       bumpAlongX(lm, 7);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { expectNormal(lm, 1, -0.8f * std::sin(1.0f), 0); }},
    {"bump_steps_by_the_largest_extent",
     [](LayeredMaterial& lm) {
       bumpAlongX(lm, 7);
       static rt_object object{};
       object.largest_extent = 2;
       lm.r.object = &object;
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { expectNormal(lm, 1, -0.8f * std::sin(2.0f), 0); }},
    {"amount_0_replace_still_replaces",
     [](LayeredMaterial& lm) {
       lm.constantLayer(1, 1, 0, 0.1f, 0.2f, 0.3f, 1);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { expectColour(lm, 0.1f, 0.2f, 0.3f); }},
    {"amount_0_mix_changes_nothing",
     [](LayeredMaterial& lm) {
       lm.constantLayer(1, 2, 0, 0.1f, 0.2f, 0.3f, 1);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { EXPECT_TRUE(lm.unchanged()); }},
    {"add_stops_at_1",
     [](LayeredMaterial& lm) {
       lm.constantLayer(1, 3, 1, 0.6f, 0.6f, 0.6f, 1);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { expectColour(lm, 0.8f, 1, 1); }},
    {"subtract_stops_at_0",
     [](LayeredMaterial& lm) {
       lm.constantLayer(1, 4, 1, 0.6f, 0.6f, 0.6f, 1);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { expectColour(lm, 0, 0, 0.3f); }},
    {"mix_may_pass_1",
     [](LayeredMaterial& lm) {
       lm.constantLayer(1, 2, 1, 2, 2, 2, 1);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { expectColour(lm, 2, 2, 2); }},
    {"channel_15_colour_from_rgb_opacity_from_alpha",
     [](LayeredMaterial& lm) {
       lm.constantLayer(15, 1, 1, 0.1f, 0.2f, 0.3f, 0.5f);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) {
       expectColour(lm, 0.1f, 0.2f, 0.3f);
       EXPECT_FLOAT_EQ(lm.r.properties.opacity, 0.5f);
     }},
    {"channel_4_diffuse_from_red",
     [](LayeredMaterial& lm) {
       lm.constantLayer(4, 1, 1, 0.3f, 0.9f, 0.9f, 1);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) {
       EXPECT_FLOAT_EQ(lm.r.properties.diffuse, 0.3f);
       expectColour(lm, 0.2f, 0.6f, 0.9f);
     }},
    {"channel_16_version_4_bends_the_normal_only",
     [](LayeredMaterial& lm) {
       lm.m->shader_tag = "SHADER_V4_TAG";
       lm.constantLayer(16, 3, 1, 1, 2, 3, 1);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) {
       expectNormal(lm, 0.1f, 0.2f, 1.3f);
       expectColour(lm, 0.2f, 0.6f, 0.9f);
     }},
    {"channel_16_bumps_by_alpha_then_blends_colour",
     [](LayeredMaterial& lm) {
       bumpAlongX(lm, 16);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) {
       expectNormal(lm, 1, -0.8f * std::sin(1.0f), 0);
       expectColour(lm, 0.5f, 0.25f, 0.125f);  // the ramp at the point, replaced
     }},
    {"version_4_channel_7_replace_sets_the_normal",
     [](LayeredMaterial& lm) {
       lm.m->shader_tag = "SHADER_V4_TAG";
       lm.constantLayer(7, 1, 1, 0.3f, 0.4f, 0, 1);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) {
       EXPECT_NEAR(lm.r.normal[0], 0.6f, 1e-6f);
       EXPECT_NEAR(lm.r.normal[1], 0.8f, 1e-6f);
     }},
    {"version_4_normal_not_renormalised_without_the_flag",
     [](LayeredMaterial& lm) {
       lm.m->shader_tag = "SHADER_V4_TAG";
       lm.constantLayer(7, 1, 1, 0.3f, 0.4f, 0, 1);
       lm.prepare();
       lm.m->has_bump_layer = 0;
     },
     [](const LayeredMaterial& lm) {
       EXPECT_FLOAT_EQ(lm.r.normal[0], 0.3f);
       EXPECT_FLOAT_EQ(lm.r.normal[1], 0.4f);
     }},
    {"kind_2_without_projection_is_skipped",
     [](LayeredMaterial& lm) {
       rt_layer* l = rt_insert_layer(lm.m, 0);
       rt_mapping* map = rt_layer_new_mapping(l);
       map->projection = 0;
       rendertest::installConstant(rt_mapping_new_texture2d(map)->colormap, 0.1f, 0.2f, 0.3f, 1);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) {
       EXPECT_TRUE(lm.unchanged());
       EXPECT_EQ(lm.r.mapping, nullptr);
     }},
    {"kind_61_without_projection_reads_the_record",
     [](LayeredMaterial& lm) {
       lm.surfaceLayer(1);
       lm.r.texture_u = 0.5f;  // the strip's middle pixel
       lm.r.texture_v = 0.5f;
       lm.prepare();
     },
     [](const LayeredMaterial& lm) {
       expectColour(lm, 0, 1, 0);
       EXPECT_EQ(lm.r.mapping, lm.m->layers->object);
     }},
    {"kind_61_repeat_2_takes_0.75_to_0.5",
     [](LayeredMaterial& lm) {
       lm.surfaceLayer(1)->repeat_u = 2;
       lm.r.texture_u = 0.75f;
       lm.r.texture_v = 0.5f;
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { expectColour(lm, 0, 1, 0); }},
    {"kind_61_repeat_2_takes_-0.25_to_-0.5_outside",
     [](LayeredMaterial& lm) {
       lm.surfaceLayer(1)->repeat_u = 2;
       lm.r.texture_u = -0.25f;
       lm.r.texture_v = 0.5f;
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { EXPECT_TRUE(lm.unchanged()); }},
    {"kind_0_adds_nothing",
     [](LayeredMaterial& lm) {
       rt_insert_layer(lm.m, 0);
       lm.prepare();
     },
     [](const LayeredMaterial& lm) { EXPECT_TRUE(lm.unchanged()); }},
    // A planar surface mapping over a 2D texture of sin(v) / 2 + 1/2 with
    // a bump step of 20 (d = 1): A equals C, B is a whole step up in v, and
    // the normal leans along the u tangent (-1, 0, 0).
    {"kind_61_surface_bump_along_the_tangents",
     [](LayeredMaterial& lm) {
       rt_mapping* map = lm.surfaceLayer(7);
       map->projection = RT_PROJECT_PLANAR;
       rt_texture2d* t = rt_mapping_new_texture2d(map);
       t->type = 99;
       rendertest::installChannelRamp(t->colormap);
       lm.m->layers->bump_step = 20;
       lm.prepare();
     },
     [](const LayeredMaterial& lm) {
       const float s1 = 16 * (std::sin(0.5f) - std::sin(1.5f));
       expectNormal(lm, -0.05f * s1, 0, 1);
       EXPECT_EQ(lm.r.u_tangent[0], -1);
     }},
};

class LayerShading : public testing::TestWithParam<LayerCase> {};

TEST_P(LayerShading, EdgeCase) {
  LayeredMaterial lm;
  GetParam().setup(lm);
  lm.shade();
  GetParam().check(lm);
}

INSTANTIATE_TEST_SUITE_P(Render, LayerShading, testing::ValuesIn(kLayerCases), [](const auto& info) {
  std::string name = info.param.label;
  for (char& c : name)
    if (c == '.' || c == '-') c = '_';
  return name;
});

// Colour (0.2, 0.6, 0.9) and diffuse 0.6 under a sample of 0.5 with alpha
// 0.8 at amount 0.5: m = 0.4.
TEST(RenderLayers, BlendModesOnColourAndScalar) {
  const struct {
    int mode;
    float colour[3];
    float diffuse;
  } cases[] = {
      {1, {0.5f, 0.5f, 0.5f}, 0.5f},    {2, {0.32f, 0.56f, 0.74f}, 0.56f}, {3, {0.4f, 0.8f, 1}, 0.8f},
      {4, {0, 0.4f, 0.7f}, 0.4f},       {5, {0.32f, 0.6f, 0.9f}, 0.6f},    {6, {0.2f, 0.56f, 0.74f}, 0.56f},
      {7, {0.16f, 0.48f, 0.72f}, 0.48f}, {9, {0.2f, 0.6f, 0.9f}, 0.6f},
  };
  for (const auto& c : cases) {
    LayeredMaterial lm;
    lm.constantLayer(1, c.mode, 0.5f, 0.5f, 0.5f, 0.5f, 0.8f);
    lm.constantLayer(4, c.mode, 0.5f, 0.5f, 0.5f, 0.5f, 0.8f);
    lm.prepare();
    lm.shade();
    SCOPED_TRACE(c.mode);
    expectColour(lm, c.colour[0], c.colour[1], c.colour[2]);
    EXPECT_NEAR(lm.r.properties.diffuse, c.diffuse, 1e-6f);
  }
}

// The property copies are the material's block: loading them and shading
// never writes the material.
TEST(RenderLayers, MaterialIsNeverWritten) {
  LayeredMaterial lm;
  lm.constantLayer(1, 1, 1, 0.1f, 0.2f, 0.3f, 1);
  lm.prepare();
  lm.shade();
  EXPECT_FLOAT_EQ(lm.m->properties.colour[0], 0.2f);
  EXPECT_EQ(lm.r.material, lm.m);
  EXPECT_EQ(lm.before.shading_model, lm.m->properties.shading_model);
  EXPECT_EQ(std::memcmp(lm.before.ambient_term, lm.m->properties.ambient_term, sizeof lm.m->properties.ambient_term),
            0);
  EXPECT_EQ(lm.before.refraction_index, lm.m->properties.refraction_index);
  rt_shading_record empty{};
  const float origin[3] = {0, 0, 0};
  rt_shade_layers(&empty, origin, 0);  // no material: nothing
  EXPECT_EQ(empty.normal[0], 0);
}

}  // namespace
