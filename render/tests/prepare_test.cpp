// Material preparation: the highlight cut-off and table, the colour
// products, the curve coefficients and point matrix of solid textures, the
// matrices, projection and image of mappings (with strict images), and the
// classifiers as truth tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kyrelrender/env.h"
#include "kyrelrender/image.h"
#include "kyrelrender/light.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

// The cut-off stored in specular_floor is the cosine at which the highlight has fallen to a
// thousandth: c to the power of the shininess equals 0.001, so c = 0.001^(1/shininess). For 120
// that is 0.94406. The mirror flag divides the exponent by four, so 0.001^(1/30) = 0.794 and the
// highlight reaches further out. A shininess of next to nothing gives 1, which avoids the huge
// reciprocal.
TEST(RenderPrepare, HighlightCutOff) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "shiny");
  const struct {
    const char* label;
    float shininess;
    int flags;
    float expected;
  } cases[] = {
      {"plain", 120, 0, std::pow(0.001f, 1.0f / 120)},
      {"mirror_quarters_the_exponent", 120, RT_SPECULAR_MIRROR, std::pow(0.001f, 1.0f / 30)},
      {"no_exponent", 0.00005f, 0, 1},
      {"schlick_keeps_the_floor", 120, RT_SPECULAR_SCHLICK, 0.25f},
  };
  for (const auto& c : cases) {
    m->properties.shininess = c.shininess;
    m->properties.specular_flags = c.flags;
    // One material serves all the rows, so the floor is put back to 0.25 before each preparation.
    // The Schlick row expects exactly this value afterwards; the others expect it overwritten.
    m->specular_floor = 0.25f;
    ASSERT_EQ(rt_prepare_material(m), 0);
    EXPECT_NEAR(m->specular_floor, c.expected, 1e-6f) << c.label;
  }
  // Pins the formula used in the table to a number, so that the expectations do not rest on the
  // same expression alone.
  EXPECT_NEAR(std::pow(0.001f, 1.0f / 120), 0.94406f, 1e-5f);
  // A null material counts as nothing to do, which is success and not an error.
  EXPECT_EQ(rt_prepare_material(nullptr), 0);
}

// The table's samples run evenly from 0 to 90 degrees with both ends included: two samples are 0
// and 90 degrees, three add 45. The 7s are marks that show whether an entry was written.
TEST(RenderPrepare, HighlightTableSamplesTheCurve) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "table");
  float two[2] = {7, 7};
  rt_highlight_table(m, two, 2);
  EXPECT_EQ(two[0], 1);
  EXPECT_NEAR(two[1], 0, 1e-7f);  // the raw cosine of 90 degrees
  // Three samples through a threshold of 0.5: 45 degrees is lifted to
  // (cos 45 - 0.5) / 0.5 before the power; with Schlick's curve instead.
  m->properties.highlight_threshold = 0.5f;
  m->properties.shininess = 4;
  float three[3];
  rt_highlight_table(m, three, 3);
  // Worked through: cos 45 = 0.70711, lifted to 0.41421. To the power of 4 that is 0.02944;
  // Schlick's t / (t + n - n t) with n = 4 gives 0.41421 / 2.75736 = 0.1502. The two curves are
  // far enough apart for the flag's effect to show.
  const float lifted = (std::cos(3.1415927f / 4) - 0.5f) / 0.5f;
  EXPECT_NEAR(three[1], std::pow(lifted, 4.0f), 1e-6f);
  m->properties.specular_flags = RT_SPECULAR_SCHLICK;
  rt_highlight_table(m, three, 3);
  EXPECT_NEAR(three[0], 1, 1e-6f);
  EXPECT_NEAR(three[1], lifted / (lifted + (4 - 4 * lifted)), 1e-6f);
  // A count below two, a null material and a null table are all accepted quietly. The first must
  // leave its entry alone; the other two pass by returning at all.
  float untouched[1] = {7};
  rt_highlight_table(m, untouched, 1);
  rt_highlight_table(nullptr, three, 3);
  rt_highlight_table(m, nullptr, 3);
  EXPECT_EQ(untouched[0], 7);
}

TEST(RenderPrepare, ColourProductsAndBumpFlag) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "products");
  // The colours and factors differ from term to term, so a product taken from the wrong pair would
  // show up.
  const float emission[3] = {1, 0.5f, 0.25f}, transmission[3] = {0.2f, 0.4f, 0.8f};
  const float ambient[3] = {0.5f, 1, 0}, reflection[3] = {0, 0.25f, 1};
  std::memcpy(m->properties.emission_colour, emission, sizeof emission);
  std::memcpy(m->properties.transmission_colour, transmission, sizeof transmission);
  std::memcpy(m->properties.ambient_colour, ambient, sizeof ambient);
  std::memcpy(m->properties.reflection_colour, reflection, sizeof reflection);
  m->properties.emission = 2;
  m->properties.transmission = 0.5f;
  m->properties.ambient = 0.25f;
  m->properties.reflection = 4;
  rt_layer* bump = rt_insert_layer(m, 0);
  bump->channel = 7;
  bump->enabled = 0;
  // Set by hand to the wrong answer: the preparation has to work the flag out afresh from the
  // layers and clear it, not merely set it when a bump layer is found.
  m->has_bump_layer = 1;
  ASSERT_EQ(rt_prepare_material(m), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(m->properties.emission_term[i], emission[i] * 2);
    EXPECT_FLOAT_EQ(m->properties.transmission_term[i], transmission[i] * 0.5f);
    EXPECT_FLOAT_EQ(m->properties.ambient_term[i], ambient[i] * 0.25f);
    EXPECT_FLOAT_EQ(m->properties.reflection_term[i], reflection[i] * 4);
  }
  EXPECT_EQ(m->has_bump_layer, 0);  // the bump layer is disabled
  // Either channel marks the material as bumped once its layer is enabled.
  for (int channel : {7, 16}) {
    bump->enabled = 1;
    bump->channel = channel;
    rt_prepare_material(m);
    EXPECT_EQ(m->has_bump_layer, 1) << channel;
  }
}

// With k = 1/bias - 2 the bias pair is (-k, k + 1): a bias of 0.25 has k = 2 and gives (-2, 3).
// With k = 1/gain - 2 the gain pair is (-2k, k): 0.25 gives (-4, 2). A gain of 0.5 makes k zero,
// and the second coefficient is then 1. A bias close to zero has fixed values, 0 and 1e20, in
// place of the reciprocal.
TEST(RenderPrepare, CurveCoefficientsOfBothTextureKinds) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "curves");
  rt_texture3d* solid = rt_layer_new_texture3d(rt_insert_layer(m, 0));
  rt_mapping* mapping = rt_layer_new_mapping(rt_insert_layer(m, 1));
  rt_texture2d* flat = rt_mapping_new_texture2d(mapping);
  // The k of a gain of 1, which is held at 0.999999 first: about -0.999999, so the expected pair
  // is roughly (1.999998, -0.999999).
  const float g1Clamped = 1 / 0.999999f - 2;
  const struct {
    float bias, gain, b1, b2, g1, g2;
  } cases[] = {
      {0.5f, 0.5f, 0, 1, 0, 1},
      {0.25f, 0.25f, -2, 3, -4, 2},
      {0.5f, 1.0f, 0, 1, -2 * g1Clamped, g1Clamped},
      {1e-8f, 0.5f, 0, 1e20f, 0, 1},
      {1.0f, 0.5f, 1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    // Solid and flat textures get the same bias and gain and must end up with the same
    // coefficients, so one row checks both.
    solid->bias = flat->bias = c.bias;
    solid->gain = flat->gain = c.gain;
    ASSERT_EQ(rt_prepare_material(m), 0);
    for (const float* coefficients : {solid->bias_coefficients, flat->bias_coefficients}) {
      EXPECT_FLOAT_EQ(coefficients[0], c.b1) << c.bias;
      EXPECT_FLOAT_EQ(coefficients[1], c.b2) << c.bias;
    }
    for (const float* coefficients : {solid->gain_coefficients, flat->gain_coefficients}) {
      EXPECT_FLOAT_EQ(coefficients[0], c.g1) << c.gain;
      EXPECT_FLOAT_EQ(coefficients[1], c.g2) << c.gain;
    }
  }
}

// Rows of the point matrix are the unit vectors turned about x, then y,
// then z, each column then scaled: reckoned here in double with the usual
// rotation matrices.
TEST(RenderPrepare, PointMatrixRotatesThenScales) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "solid");
  rt_texture3d* t = rt_layer_new_texture3d(rt_insert_layer(m, 0));
  // Three different angles and three different scales, so that a changed order of turns, a flipped
  // sign or a scale applied to rows instead of columns alters the result.
  const double angles[3] = {0.3, -0.7, 1.1}, scale[3] = {2, 3, 0.5};
  for (int i = 0; i < 3; ++i) {
    t->rotation[i] = float(angles[i]);
    t->scale[i] = float(scale[i]);
  }
  ASSERT_EQ(rt_prepare_material(m), 0);
  // Turns v in the plane of axes a and b, from a towards b. The calls below name the axes in
  // cyclic order (y to z, z to x, x to y), which keeps all three turns right-handed; writing the
  // second as 0, 2 would reverse it.
  auto turn = [](double v[3], int a, int b, double angle) {
    const double x = v[a], y = v[b];
    v[a] = x * std::cos(angle) - y * std::sin(angle);
    v[b] = x * std::sin(angle) + y * std::cos(angle);
  };
  for (int row = 0; row < 3; ++row) {
    double v[3] = {0, 0, 0};
    v[row] = 1;
    turn(v, 1, 2, angles[0]);
    turn(v, 2, 0, angles[1]);
    turn(v, 0, 1, angles[2]);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(t->point_matrix[3 * row + j], v[j] * scale[j], 1e-6) << row << j;
  }
}

TEST(RenderPrepare, LocalMatrixInvertsTheAxes) {
  Context ctx;
  rt_material* m = rt_new_material(ctx.get(), "axes");
  rt_mapping* mapping = rt_layer_new_mapping(rt_insert_layer(m, 0));
  // The fixed seed repeats the same trials from run to run, so a failing trial number can be
  // looked up again.
  std::mt19937 random(95);
  std::uniform_real_distribution<float> offDiagonal(-0.4f, 0.4f);
  for (int trial = 0; trial < 200; ++trial) {
    float axes[9];
    // Indices 0, 4 and 8 are the diagonal. The random part is added to all nine entries, so the
    // diagonal lies between 0.6 and 1.4 and the axes are in general neither perpendicular nor of
    // unit length: a transpose would not pass for the inverse.
    for (int i = 0; i < 9; ++i) axes[i] = (i % 4 == 0 ? 1.0f : 0.0f) + offDiagonal(random);
    std::memcpy(mapping->axis_u, axes, sizeof mapping->axis_u);
    std::memcpy(mapping->axis_v, axes + 3, sizeof mapping->axis_v);
    std::memcpy(mapping->axis_w, axes + 6, sizeof mapping->axis_w);
    mapping->uv_angle = 0.25f * float(trial % 7);
    mapping->uv_scale[0] = 2;
    mapping->uv_scale[1] = 0.5f;
    ASSERT_EQ(rt_prepare_material(m), 0);
    const float* l = mapping->local_matrix;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // The axes u, v and w are the rows of the matrix being inverted, and local_matrix stands
        // on the left of the product.
        const float product = l[3 * r] * axes[c] + l[3 * r + 1] * axes[3 + c] + l[3 * r + 2] * axes[6 + c];
        EXPECT_NEAR(product, r == c ? 1 : 0, 2e-5f) << trial;
      }
    // The uv matrix is a rotation whose columns carry the two scales. At an angle of 0.25 the
    // entries checked are 0.9689 * 2 = 1.9378, 0.2474 * 0.5 = 0.1237 and -0.2474 * 2 = -0.4948.
    const float a = mapping->uv_angle;
    EXPECT_FLOAT_EQ(mapping->uv_matrix[0], std::cos(a) * 2);
    EXPECT_FLOAT_EQ(mapping->uv_matrix[1], std::sin(a) * 0.5f);
    EXPECT_FLOAT_EQ(mapping->uv_matrix[2], -std::sin(a) * 2);
    // Preparation also has to choose the mapping's projection function.
    EXPECT_NE(mapping->project, nullptr);
  }
}

// An image callback that loads a 1 x 1 grey picture, or refuses.
struct PrepareImageHost {
  bool refuse = false;
  unsigned char pixel = 128;
  static int callback(rt_context*, rt_image* image, const char*, float, int op, void* user) {
    auto* h = static_cast<PrepareImageHost*>(user);
    // For operations other than loading, the image just forgets its pixels. They are the host's
    // own member, so there is nothing to free.
    if (op != RT_IMAGE_OP_LOAD) {
      image->pixels = nullptr;
      return 0;
    }
    if (h->refuse) return -1;
    return rt_image_interface(image, RT_IMAGE_PIXELS, &h->pixel, RT_IMAGE_WIDTH, 1, RT_IMAGE_HEIGHT, 1,
                              RT_IMAGE_PIXEL_TYPE, int(RT_PIXELS_GREY), RT_END);
  }
};

// Strictness matters only when an image the context knows fails to load: the preparation then
// returns -1, while the lenient setting returns 0 and leaves the mapping without an image. A name
// the context does not know is no error even under strict.
TEST(RenderPrepare, NamedImagesAndStrictImages) {
  const struct {
    const char* label;
    const char* name;  // the mapping's image name
    bool refuse;
    int strict;
    int result;
    bool hasImage;
  } cases[] = {
      {"loads", "wood", false, 1, 0, true},
      {"fails_to_load_strict", "wood", true, 1, -1, false},
      {"fails_to_load_lenient", "wood", true, 0, 0, false},
      {"no_image_of_that_name", "stone", false, 1, 0, false},
      {"no_name", "", false, 1, 0, false},
  };
  for (const auto& c : cases) {
    // Declared before the context, and so destroyed after it: the context holds a pointer to the
    // host, and the image may point at the host's pixel.
    PrepareImageHost host{c.refuse};
    Context ctx;
    ctx.c.image_callback = PrepareImageHost::callback;
    ctx.c.image_user_data = &host;
    ctx.c.strict_images = c.strict;
    ASSERT_NE(rt_get_image(ctx.get(), "wood"), nullptr);
    rt_material* m = rt_new_material(ctx.get(), "imaged");
    rt_mapping* mapping = rt_layer_new_mapping(rt_insert_layer(m, 0));
    std::strcpy(mapping->image_name, c.name);
    // The address is no image at all, only a value that is not null. In the rows that expect no
    // image, the preparation has to overwrite it with null.
    mapping->image = reinterpret_cast<rt_image*>(&host);  // a stale pointer must go
    EXPECT_EQ(rt_prepare_material(m), c.result) << c.label;
    EXPECT_EQ(mapping->image != nullptr, c.hasImage) << c.label;
    if (mapping->image) {
      // The image refers to the host's byte itself, which shows that the callback was the one to
      // supply it.
      EXPECT_EQ(mapping->image->pixels, &host.pixel);
    }
  }
}

// Rays are needed for reflection, by factor or by a layer on channel 12, and for transparency that
// bends: an index other than 1, or a layer on channel 11. Channel 11 on an opaque material asks
// for nothing. Shading model 3 adds the texture bit to the class, yet the material does not count
// as transparent.
TEST(RenderPrepare, ClassifiersTruthTable) {
  const struct {
    const char* label;
    float transmission, reflection, index;
    int shadingModel;
    int channel;  // of one enabled layer; 0 for none
    int transparencyClass, needsRays, transparent;
  } cases[] = {
      {"opaque", 0, 0, 1, 1, 0, RT_OPAQUE, 0, 0},
      {"clear_glass", 0.5f, 0, 1.5f, 1, 0, RT_TRANSPARENT_COLOUR, 1, 1},
      {"clear_without_bending", 0.5f, 0, 1, 1, 0, RT_TRANSPARENT_COLOUR, 0, 1},
      {"textured_transparency_bending", 0, 0, 1.5f, 1, 3, RT_OPAQUE | RT_TRANSPARENT_TEXTURE, 1, 1},
      {"textured_transparency_flat", 0, 0, 1, 1, 3, RT_OPAQUE | RT_TRANSPARENT_TEXTURE, 0, 1},
      {"clear_with_refraction_layer", 0.5f, 0, 1, 1, 11, RT_TRANSPARENT_COLOUR, 1, 1},
      {"refraction_layer_alone", 0, 0, 1, 1, 11, RT_OPAQUE, 0, 0},
      {"mirror", 0, 0.5f, 1, 1, 0, RT_OPAQUE, 1, 0},
      {"reflection_layer", 0, 0, 1, 1, 12, RT_OPAQUE, 1, 0},
      {"filter_shading", 0, 0, 1, 3, 0, RT_OPAQUE | RT_TRANSPARENT_TEXTURE, 0, 0},
  };
  for (const auto& c : cases) {
    Context ctx;
    rt_material* m = rt_new_material(ctx.get(), "classified");
    // The colours are set in one component only, which must be enough. The row's factor then
    // decides, since a factor of 0 makes the product 0 whatever the colour.
    m->properties.transmission_colour[1] = 1;
    m->properties.transmission = c.transmission;
    m->properties.reflection_colour[2] = 1;
    m->properties.reflection = c.reflection;
    m->properties.refraction_index = c.index;
    m->properties.shading_model = c.shadingModel;
    if (c.channel) rt_insert_layer(m, 0)->channel = c.channel;
    // Present in every row: if disabled layers counted, channel 3 would add the texture bit to the
    // plain opaque and mirror rows and make them transparent.
    rt_layer* disabled = rt_insert_layer(m, 0);
    disabled->channel = 3;
    disabled->enabled = 0;
    ASSERT_EQ(rt_prepare_material(m), 0);
    EXPECT_EQ(rt_material_transparency_class(m), c.transparencyClass) << c.label;
    EXPECT_EQ(rt_material_needs_rays(m), c.needsRays) << c.label;
    EXPECT_EQ(rt_material_is_transparent(m), c.transparent) << c.label;
  }
}

TEST(RenderPrepare, ObjectShadowClass) {
  Context ctx;
  rt_material* glass = rt_new_material(ctx.get(), "glass");
  glass->properties.transmission_colour[0] = 1;
  glass->properties.transmission = 1;
  // Preparing once is enough. The shadow factors changed in the loop take effect without another
  // preparation.
  rt_prepare_material(glass);
  const struct {
    const char* label;
    float receive, cast, materialReceive, materialCast;
    int receives, bits;
  } cases[] = {
      {"both", 1, 1, 1, 1, 1, RT_TRANSPARENT_COLOUR},
      {"receives_only", 1, 0, 1, 1, 1, 0},
      {"material_casts_nothing", 1, 1, 1, 0, 1, 0},
      {"factors_below_the_floor", 0.001f, 0.001f, 0.001f, 0.001f, 0, 0},
      {"casts_only", 0, 1, 1, 1, 0, RT_TRANSPARENT_COLOUR},
  };
  for (const auto& c : cases) {
    // A zeroed object outside any context will do, because the classifier is handed the material
    // and needs no look-up.
    rt_object o{};
    o.shadow_receive_factor = c.receive;
    o.shadow_cast_factor = c.cast;
    glass->receive_shadows = c.materialReceive;
    glass->cast_shadows = c.materialCast;
    // Zeroed for each row, so that bits from an earlier row cannot hide a missing one.
    rt_shadow_class acc{};
    EXPECT_EQ(rt_object_shadow_class(&o, glass, &acc), c.bits) << c.label;
    EXPECT_EQ(acc.receives, c.receives) << c.label;
    EXPECT_EQ(acc.bits, c.bits) << c.label;
    // The accumulator still holds the first call's result here; without a material the call
    // returns those same bits.
    EXPECT_EQ(rt_object_shadow_class(&o, nullptr, &acc), c.bits);
  }
}

// A light casts shadows when it is on, has some strength, and uses either a light map, which a
// distant light cannot have, or traced shadows with the context's switch on. The switch does not
// affect light maps: the first row casts with it off.
TEST(RenderPrepare, LightsThatCastShadows) {
  const struct {
    const char* label;
    int on, method, kind;
    float strength;
    int traced;  // the context's switch
    int casts;
  } cases[] = {
      {"light_map", 1, RT_SHADOW_MAP, RT_LIGHT_SPOT, 1, 0, 1},
      {"light_map_of_a_distant_light", 1, RT_SHADOW_MAP, RT_LIGHT_DISTANT, 1, 1, 0},
      {"traced", 1, RT_SHADOW_RAYS, RT_LIGHT_DISTANT, 0.5f, 1, 1},
      {"traced_switched_off", 1, RT_SHADOW_RAYS, RT_LIGHT_POINT, 1, 0, 0},
      {"no_strength", 1, RT_SHADOW_MAP, RT_LIGHT_POINT, 0, 1, 0},
      {"off", 0, RT_SHADOW_MAP, RT_LIGHT_POINT, 1, 1, 0},
      {"other_method", 1, 3, RT_LIGHT_POINT, 1, 1, 0},
  };
  for (const auto& c : cases) {
    Context ctx;
    ctx.c.traced_shadows = c.traced;
    // The call under test receives only the light, so the light must come from the context whose
    // traced_shadows was just set.
    rt_light* l = rt_get_light(ctx.get(), 1);
    l->on = c.on;
    l->shadow_method = c.method;
    l->kind = c.kind;
    l->shadow_strength = c.strength;
    rt_shadow_class acc{};
    EXPECT_EQ(rt_light_casts_shadows(l, &acc), c.casts) << c.label;
    EXPECT_EQ(acc.lights, c.casts) << c.label;
  }
}

// A scene's class needs a light that casts shadows and an object that
// receives them; every casting object adds its material's class.
TEST(RenderPrepare, SceneShadowClass) {
  Context ctx;
  rt_context* c = ctx.get();
  rt_material* glass = rt_new_material(c, "glass");
  glass->properties.transmission_colour[0] = 1;
  glass->properties.transmission = 1;
  glass->cast_shadows = glass->receive_shadows = 1;
  rt_material* clay = rt_new_material(c, "clay");
  clay->cast_shadows = clay->receive_shadows = 1;
  rt_prepare_material(glass);
  rt_prepare_material(clay);
  rt_object* pane = rt_get_object(c, 1);
  rt_object* floor = rt_get_object(c, 2);
  pane->material = glass;
  floor->material = clay;
  pane->shadow_cast_factor = floor->shadow_cast_factor = 1;
  // Only the floor receives at first. The pane's receiving factor is left as created, and the
  // later check with the floor's at 0 relies on that being none.
  floor->shadow_receive_factor = 1;
  EXPECT_EQ(rt_scene_shadow_class(c), 0);  // no light
  rt_light* sun = rt_get_light(c, 1);
  sun->shadow_method = RT_SHADOW_MAP;
  sun->kind = RT_LIGHT_SPOT;
  sun->shadow_strength = 1;
  sun->on = 1;
  // Clay adds the opaque bit and glass the coloured one; the scene's class is their union.
  EXPECT_EQ(rt_scene_shadow_class(c), RT_OPAQUE | RT_TRANSPARENT_COLOUR);
  floor->shadow_receive_factor = 0;
  EXPECT_EQ(rt_scene_shadow_class(c), 0);  // nothing receives
  // The pane now both receives and casts, so one object can meet both conditions. With the floor
  // no longer casting, the opaque bit must go, which shows that the class is gathered afresh on
  // each call.
  pane->shadow_receive_factor = 1;
  floor->shadow_cast_factor = 0;
  EXPECT_EQ(rt_scene_shadow_class(c), RT_TRANSPARENT_COLOUR);
  sun->on = 0;
  EXPECT_EQ(rt_scene_shadow_class(c), 0);
}

// The light and environment set-ups prepare their materials: the layers'
// matrices and the colour products are there afterwards.
TEST(RenderPrepare, LightAndEnvironmentSetUpsPrepareTheirMaterials) {
  Context ctx;
  rt_context* c = ctx.get();
  // Hands back the texture so that its matrix can be read after the set-up. The emission product
  // to expect is 0.5 * 2 = 1.
  auto texturedMaterial = [&](const char* name) {
    rt_material* m = rt_new_material(c, name);
    m->properties.emission_colour[0] = 0.5f;
    m->properties.emission = 2;
    rt_texture3d* t = rt_layer_new_texture3d(rt_insert_layer(m, 0));
    t->rotation[2] = 3.14159265f / 2;
    return t;
  };
  rt_texture3d* slide = texturedMaterial("slide");
  rt_texture3d* sky = texturedMaterial("sky");
  rt_light* l = rt_get_light(c, 1);
  ASSERT_EQ(rt_light_interface(l, RT_LIGHT_MATERIAL, "slide", RT_END), 0);
  rt_env* e = rt_get_env(c, 1);
  ASSERT_EQ(rt_env_interface(e, RT_ENV_MATERIAL, "sky", RT_END), 0);
  // The test does not call rt_prepare_material itself, so the products and matrices checked below
  // can only come from these two set-ups.
  ASSERT_EQ(rt_light_setup(c, l), 0);
  ASSERT_EQ(rt_env_setup(e, nullptr), 0);
  for (const rt_material* m : {l->material, e->material}) EXPECT_FLOAT_EQ(m->properties.emission_term[0], 1);
  // A quarter turn about z takes the x row to (0, 4) and the y row to (-4, 0).
  for (const rt_texture3d* t : {slide, sky}) {
    // The 4 is the scale a new solid texture starts with, as none is set here. Entry 1 is the x
    // row's y column and entry 3 the y row's x column, so the opposite signs also fix the
    // direction of the turn.
    EXPECT_NEAR(t->point_matrix[1], 4, 1e-5f);
    EXPECT_NEAR(t->point_matrix[3], -4, 1e-5f);
    EXPECT_NEAR(t->point_matrix[0], 0, 1e-5f);
  }
}

}  // namespace
