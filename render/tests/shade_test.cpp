// Surface shading of hand-made hits: the three shading kinds, every light
// kind with its fall-off, highlights, shadow tests, the weighing against
// reflection and transparency, and fog, each expected value worked out here
// from the lighting equations rather than read from the shading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "kyrelrender/camera.h"
#include "kyrelrender/env.h"
#include "kyrelrender/light.h"
#include "kyrelrender/ray.h"
#include "kyrelrender/shade.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

// The three channels differ, so a swapped or dropped channel changes an expected value.
constexpr float kColour[3] = {0.8f, 0.6f, 0.4f};
constexpr float kBackground[3] = {0.2f, 0.4f, 0.6f};

// One lit, opaque, dull material on a quad; the hit at the origin seen from
// straight above, normal +z.
struct Hit {
  Context ctx;
  // Members are initialised in the order they are declared, so ctx must stand before c, and c
  // before m and o, which are built from it.
  rt_context* c = ctx.get();
  rt_material* m = rt_new_material(c, "surface");
  rt_object* o = rendertest::buildObject(c, 1, rendertest::unitQuad());
  // Zeroing the record also puts the hit point at the origin. The constructor then sets just the
  // fields that must not be zero.
  rt_shading_record r{};

  Hit() {
    m->properties.shading_model = RT_SHADING_FILTER;
    std::copy(kColour, kColour + 3, m->properties.colour);
    m->properties.diffuse = 1;
    m->properties.specular = 0;
    m->properties.specular_mix = 0;
    o->material = m;
    o->shadow_cast_factor = o->shadow_receive_factor = 1;
    // The record names its own material as well as the object, whose material is the same m. A
    // case that changes the material has to change the record's pointer.
    r.context = c;
    r.material = m;
    r.object = o;
    r.normal[2] = r.geometric_normal[2] = 1;
    r.direction[2] = -1;
    // The eye ray starts at (0, 0, 5) and runs down -z, so it meets the origin at depth 5.
    r.origin[2] = 5;
    r.depth = 5;
    r.weight[0] = r.weight[1] = r.weight[2] = 1;
    r.current_index = r.exit_index = 1;
  }

  // A light of the shading list at position, aimed at the origin.
  rt_light* light(int kind, float x, float y, float z) {
    // The id is one more than what the walk over the lights returns, so that each call makes
    // another light. The cases with two lights depend on this.
    rt_light* l = rt_get_light(c, rt_for_each_light(c, nullptr, nullptr) + 1);
    l->kind = kind;
    l->position[0] = x, l->position[1] = y, l->position[2] = z;
    // This must follow the position, from which the aim is worked out. Cases that need another
    // axis overwrite l->direction after light() has returned.
    rt_light_direction(l);
    c->shading_lights = c->lights;
    return l;
  }

  rt_env* env() {
    rt_env* e = rendertest::buildEnv(c, 1, kBackground);
    // Both the context and the record point to the same environment, so the hit itself and rays
    // started from it see one background.
    c->environment = r.environment = e;
    return e;
  }

  // Rays traced, every weight worth a ray, up to the given depths.
  void traceRays(int depth) {
    c->render_settings_1_2[RT_SETTING_RAY_TRACING] = 1;
    // One limit serves reflection and refraction alike. The environment made next gives the rays
    // that hit nothing a known colour.
    c->max_reflection_depth = c->max_refraction_depth = depth;
    env();
  }
};

// Wrapping the array in a struct lets the helpers below return four channels by value and lets the
// table initialise them with braces.
struct Rgba {
  float v[4];
};

struct ShadeCase {
  // The name also becomes part of the test's name, so it must be unique and hold just letters,
  // digits and underscores. caseNamed() finds a case by it.
  const char* name;
  std::function<void(Hit&)> setup;
  Rgba expected;  // the result colour
};

// The factor s applies to the colour channels but not to the alpha, which is passed separately.
Rgba scaled(float s, float a = 1) { return {{s * kColour[0], s * kColour[1], s * kColour[2], a}}; }
Rgba grey(float s, float a = 1) { return {{s, s, s, a}}; }

// A spot light over the hit whose axis makes cos a with the way to the light.
void spotAt(Hit& h, float a) {
  rt_light* l = h.light(RT_LIGHT_SPOT, 0, 0, 4);
  // The light stands straight above, so the way to it is +z and its dot product with this axis is
  // a. The x component keeps the axis at unit length.
  l->direction[0] = std::sqrt(1 - a * a), l->direction[1] = 0, l->direction[2] = a;
  // Between the two cosines the light is expected to fall off linearly: a = 0.7 gives (0.7 - 0.5)
  // / (0.9 - 0.5) = 0.5.
  l->outer_cosine = 0.5f;
  l->inner_cosine = 0.9f;
}

// A shiny material without diffuse light: only the highlight shows.
void shiny(Hit& h, float exponent, int flags, float threshold = 0) {
  h.m->properties.diffuse = 0;
  h.m->properties.specular = 1;
  h.m->properties.shininess = exponent;
  h.m->properties.specular_flags = flags;
  h.m->properties.highlight_threshold = threshold;
  // The cutoff is prepared from the material's highlight settings, so this call has to come after
  // they are all set.
  rt_prepare_highlight_cutoff(h.m);
}

// Blinn's half-vector cosine for a light at (3, 0, 4) seen from above.
const float kHalfCosine = float(1.8 / std::sqrt(0.36 + 1.8 * 1.8));

// The expected exponential share is exp(-density x (depth - near) / (far - near)): for 1, 11,
// density 2 and depth 6 that is exp(-1). The linear share is (end - depth) / (end - start): for 2,
// 10 and depth 6 it is 0.5. Where near equals far these quotients have no value, and the cases
// expect a step between 1 and 0 instead.
void fog(Hit& h, int kind, float nearD, float farD, float density, float depth) {
  rt_env* e = h.env();
  e->fog_kind = kind;
  e->fog_density = density;
  e->fog_start = nearD, e->fog_end = farD;
  // Pure blue fog: whatever the surface loses shows up in the third channel alone.
  e->fog_colour[0] = 0, e->fog_colour[1] = 0, e->fog_colour[2] = 1;
  static const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0};
  h.r.camera = rendertest::buildCamera(h.c, 1, eye, target, 8, 8);
  // The same two distances go to the camera and to the fog's start and end, so a case gives one
  // range whichever fog kind it tests.
  h.r.camera->near_distance = nearD, h.r.camera->far_distance = farD;
  h.r.depth = depth;
  // The flat kind shows the material's colour without any light, which leaves the fog as the one
  // thing that changes it.
  h.m->properties.shading_model = RT_SHADING_FLAT;
}

// f is the share of the surface colour that is left. With f = 0.5 the result is (0.4, 0.3, 0.5 x
// 0.4 + 0.5 = 0.7).
Rgba fogged(float f) { return {{f * kColour[0], f * kColour[1], f * kColour[2] + (1 - f), 1}}; }

// A ramp of four entries, each a different grey with its own alpha.
void fourEntryRamp(Hit& h) {
  h.m->properties.shading_model = RT_SHADING_RAMP;
  h.m->ramp_count = 4;
  h.m->ramp = static_cast<uint32_t*>(rt_calloc(4, sizeof(uint32_t)));
  // The entries are written byte by byte, colour first and alpha last, so their layout does not
  // depend on the machine's byte order.
  auto* bytes = reinterpret_cast<unsigned char*>(h.m->ramp);
  // Grey and alpha of entries 0 to 3 are 0/255, 60/205, 120/155 and 180/105, so the result tells
  // which entry was picked.
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<unsigned char>(k == 3 ? 255 - 50 * i : 60 * i);
}

int shadowCalls = 0;
// Returning 1 makes the shading use the amounts, which are the light let through per channel. A
// test that returns 0 leaves the light whole.
int quarterShadow(rt_light*, rt_shading_record*, float amount[3]) {
  ++shadowCalls;
  amount[0] = 0.25f, amount[1] = 0.5f, amount[2] = 1;
  return 1;
}

// Each setup changes a fresh Hit and expected is the colour after rt_shade. kHalfCosine has to
// stay defined above this table, since objects initialised at run time in one source file are
// initialised in order of definition.
const ShadeCase kCases[] = {
    {"ConstantOpacityFromTransparency",
     [](Hit& h) {
       h.m->properties.shading_model = RT_SHADING_FLAT;
       h.m->properties.opacity_from_transmission = 1;
       h.m->properties.transmission_term[0] = 1;
     },
     scaled(1, 0.62f)},
    {"ColourScaleAndAddedColourWithoutLights",
     [](Hit& h) {
       // The first channel comes to 0.5 x 0.8 + 0.7 = 1.1 and is expected to be cut to 1. The
       // others are simply half the colour.
       h.m->properties.ambient_term[0] = h.m->properties.ambient_term[1] = h.m->properties.ambient_term[2] = 0.5f;
       h.m->properties.emission_term[0] = 0.7f;
     },
     {{1, 0.3f, 0.2f, 1}}},
    {"PointLightCosine", [](Hit& h) { h.light(RT_LIGHT_POINT, 3, 0, 4); }, scaled(0.8f)},
    {"LightBelowTheSurfaceAddsNothing", [](Hit& h) { h.light(RT_LIGHT_POINT, 3, 0, -4); }, scaled(0)},
    {"TwoSidedLightBelowTheSurface",
     [](Hit& h) { h.light(RT_LIGHT_POINT, 3, 0, -4)->two_sided = 1; },
     scaled(0.8f)},
    {"LightsOffOrTooDimAddNothing",
     [](Hit& h) {
       h.light(RT_LIGHT_POINT, 0, 0, 4)->on = 0;
       // If this dim light were shaded, a white light would add about 0.00009 x 0.8 = 0.000072 to
       // the first channel. That is above the 1e-5 tolerance, so the case does notice it.
       h.light(RT_LIGHT_POINT, 0, 0, 4)->intensity = 0.00009f;
     },
     scaled(0)},
    {"DistantLightUsesItsDirection",
     [](Hit& h) {
       // Seen from its position this light would graze the surface and give cosine 0. The expected
       // 0.8 can come only from the direction set next.
       rt_light* l = h.light(RT_LIGHT_DISTANT, 100, 0, 0);
       l->direction[0] = 0.6f, l->direction[1] = 0, l->direction[2] = 0.8f;
     },
     scaled(0.8f)},
    {"SpotInsideItsInnerCone", [](Hit& h) { spotAt(h, 0.95f); }, scaled(1)},
    {"SpotBetweenItsCosines", [](Hit& h) { spotAt(h, 0.7f); }, scaled(0.5f)},
    {"SpotOutsideItsOuterCone", [](Hit& h) { spotAt(h, 0.4f); }, scaled(0)},
    {"RangeLightWithinItsRange", [](Hit& h) { h.light(RT_LIGHT_POINT_RANGE, 0, 0, 2)->range = 4; }, scaled(0.5f)},
    {"RangeLightAtItsRange", [](Hit& h) { h.light(RT_LIGHT_POINT_RANGE, 0, 0, 2)->range = 2; }, scaled(0)},
    {"RangeLightBeyondItsRange", [](Hit& h) { h.light(RT_LIGHT_POINT_RANGE, 0, 0, 2)->range = 1; }, scaled(0)},
    {"RangeLightOfRangeZeroAtTheHit",
     [](Hit& h) { h.light(RT_LIGHT_POINT_RANGE, 0, 0, 0)->two_sided = 1; },
     scaled(0)},
    {"ShadowTestScaledByStrength",
     [](Hit& h) {
       rt_light* l = h.light(RT_LIGHT_POINT, 0, 0, 4);
       l->shadow_test = quarterShadow;
       // Strength 0.5 takes away half of what the test blocks: 1 - 0.5 x (1 - 0.25) = 0.625, then
       // 0.75, and 1 for the unblocked third channel.
       l->shadow_strength = 0.5f;
     },
     {{0.625f * kColour[0], 0.75f * kColour[1], kColour[2], 1}}},
    {"ShadowTestSkippedOutsideTheMapCone",
     [](Hit& h) {
       rt_light* l = h.light(RT_LIGHT_POINT, 0, 0, 4);
       l->shadow_test = quarterShadow;
       // The axis makes cosine 0.8 with the way to the light, below the map cosine of 0.9, so the
       // hit lies outside the cone and stays fully lit.
       l->direction[0] = 0.6f, l->direction[1] = 0, l->direction[2] = 0.8f;
       l->map_cosine = 0.9f;
     },
     scaled(1)},
    {"ShadowTestSkippedWhenNotReceiving",
     [](Hit& h) {
       h.light(RT_LIGHT_POINT, 0, 0, 4)->shadow_test = quarterShadow;
       h.o->shadow_receive_factor = 0;
     },
     scaled(1)},
    {"BlinnHighlight",
     [](Hit& h) {
       // The squared half-vector cosine is 3.24 / 3.6 = 0.9, so the tenth power comes to 0.9^5,
       // about 0.59.
       shiny(h, 10, 0);
       h.light(RT_LIGHT_POINT, 3, 0, 4);
     },
     grey(std::pow(kHalfCosine, 10.0f))},
    {"SchlickHighlightAboveAThreshold",
     [](Hit& h) {
       shiny(h, 10, RT_SPECULAR_SCHLICK, 0.5f);
       h.light(RT_LIGHT_POINT, 3, 0, 4);
     },
     grey([] {
       // The part of the cosine above the threshold is stretched to 0..1, here to about 0.897.
       // With exponent 10 the quotient below then gives about 0.47.
       const float t = (kHalfCosine - 0.5f) / 0.5f;
       return t / (10 - 10 * t + t);
     }())},
    {"ThresholdAt0999RemovesEveryHighlight",
     [](Hit& h) {
       shiny(h, 10, 0, 0.999f);
       // Straight overhead the half-vector cosine is 1, the strongest highlight there is, and even
       // that must vanish.
       h.light(RT_LIGHT_POINT, 0, 0, 4);
     },
     grey(0)},
    {"TwoMirrorLightsUseAQuarterOfTheExponent",
     [](Hit& h) {
       // Exponent 40 acts as 10 here. The mirrored view direction is +z, so the lights give
       // cosines 0.8 and 0.6 and their highlights add up.
       shiny(h, 40, RT_SPECULAR_MIRROR);
       h.light(RT_LIGHT_POINT, 3, 0, 4);
       h.light(RT_LIGHT_POINT, 0, 4, 3);
     },
     grey(std::pow(0.8f, 10.0f) + std::pow(0.6f, 10.0f))},
    {"HighlightColourMix",
     [](Hit& h) {
       shiny(h, 10, RT_SPECULAR_MIRROR);
       float* specular = h.m->properties.specular_colour;
       specular[0] = 1, specular[1] = 0, specular[2] = 0;
       // A mix of 0.5 lies halfway between white and the red highlight colour, hence (1, 0.5,
       // 0.5). The light overhead makes the highlight itself 1.
       h.m->properties.specular_mix = 0.5f;
       h.light(RT_LIGHT_POINT, 0, 0, 4);
     },
     {{1, 0.5f, 0.5f, 1}}},
    {"TwoSidedLightStraightBehindOnTheViewRay",
     [](Hit& h) {
       h.m->properties.specular = 1;
       rt_prepare_highlight_cutoff(h.m);
       // The directions to the light and to the eye are opposite and sum to zero, so no half
       // vector exists. The result must still be the plain diffuse colour, with |cosine| = 1.
       h.light(RT_LIGHT_POINT, 0, 0, -4)->two_sided = 1;
     },
     scaled(1)},
    {"RampWithoutEntriesShowsTheColour",
     [](Hit& h) {
       h.m->properties.shading_model = RT_SHADING_RAMP;
       h.m->properties.opacity = 0.3f;
       // A current light is set here, so the missing entries are the sole reason for falling back
       // to the colour. The alpha is then the material's opacity.
       h.c->light = h.light(RT_LIGHT_POINT, 0, 0, 4);
     },
     scaled(1, 0.3f)},
    {"RampWithoutCurrentLightShowsTheColour", [](Hit& h) { fourEntryRamp(h); }, scaled(1)},
    {"RampEntryByCurrentLightCosine",
     [](Hit& h) {
       fourEntryRamp(h);
       h.c->light = h.light(RT_LIGHT_POINT, 3, 0, 4);  // 4 x 0.8 + 0.5: entry 3
     },
     grey(180.0f / 255, 105.0f / 255)},
    {"RampTwoSidedLightBelow",
     [](Hit& h) {
       fourEntryRamp(h);
       // With two_sided set, the index is 4 x 0.6 + 0.5 = 2.9, cut to 2.
       h.c->light = h.light(RT_LIGHT_POINT, 4, 0, -3);  // |-0.6|: entry 2
       h.c->light->two_sided = 1;
     },
     grey(120.0f / 255, 155.0f / 255)},
    {"ReflectionAndTransparencyLeaveNoLocalColour",
     [](Hit& h) {
       h.traceRays(1);  // no secondary ray is deep enough
       rt_material_properties& p = h.m->properties;
       p.shading_model = RT_SHADING_FLAT;
       // The two terms add up to 1.2, more than the whole, so the share left for the local colour
       // is held at 0 and does not turn negative.
       for (int k = 0; k < 3; ++k) p.reflection_term[k] = 0.5f, p.transmission_term[k] = 0.7f;
       p.refraction_index = 1.5f;
     },
     grey(0)},
    {"ReflectionAndTransparencyTracedIntoTheBackground",
     [](Hit& h) {
       h.traceRays(5);
       rt_material_properties& p = h.m->properties;
       p.shading_model = RT_SHADING_FLAT;
       // Both rays reach the background and add 0.5 + 0.7 = 1.2 times its colour, while the local
       // colour has no share left.
       for (int k = 0; k < 3; ++k) p.reflection_term[k] = 0.5f, p.transmission_term[k] = 0.7f;
       p.refraction_index = 1.5f;
     },
     {{1.2f * kBackground[0], 1.2f * kBackground[1], 1.2f * kBackground[2], 1}}},
    {"TransparentIndexOneIsNotTraced",
     [](Hit& h) {
       h.traceRays(5);
       h.m->properties.shading_model = RT_SHADING_FLAT;
       // The refraction index is left alone here, unlike in the two cases above. The transparency
       // therefore takes nothing from the local colour.
       for (int k = 0; k < 3; ++k) h.m->properties.transmission_term[k] = 0.5f;
     },
     scaled(1)},
    {"ExponentialFogAtNear", [](Hit& h) { fog(h, RT_FOG_EXPONENTIAL, 1, 11, 2, 1); }, fogged(1)},
    {"ExponentialFogHalfway", [](Hit& h) { fog(h, RT_FOG_EXPONENTIAL, 1, 11, 2, 6); }, fogged(std::exp(-1.0f))},
    {"ExponentialFogOfDensityZeroAtFar", [](Hit& h) { fog(h, RT_FOG_EXPONENTIAL, 1, 11, 0, 11); }, fogged(1)},
    {"SquaredFogHalfway",
     [](Hit& h) { fog(h, RT_FOG_EXPONENTIAL_SQUARED, 1, 11, 2, 6); },
     fogged(std::exp(-0.5f))},
    {"LinearFogHalfway", [](Hit& h) { fog(h, RT_FOG_LINEAR, 2, 10, 1, 6); }, fogged(0.5f)},
    {"LinearFogBeforeItsStart", [](Hit& h) { fog(h, RT_FOG_LINEAR, 2, 10, 1, 1); }, fogged(1)},
    {"LinearFogOfNoSpanBefore", [](Hit& h) { fog(h, RT_FOG_LINEAR, 5, 5, 1, 4); }, fogged(1)},
    {"LinearFogOfNoSpanAt", [](Hit& h) { fog(h, RT_FOG_LINEAR, 5, 5, 1, 5); }, fogged(0)},
    {"ExponentialFogOfNoSpanAtNear", [](Hit& h) { fog(h, RT_FOG_EXPONENTIAL, 0, 0, 1, 0); }, fogged(1)},
    {"ExponentialFogOfNoSpanBeyond", [](Hit& h) { fog(h, RT_FOG_EXPONENTIAL, 0, 0, 1, 3); }, fogged(0)},
    {"SquaredFogOfNoSpanBeyond", [](Hit& h) { fog(h, RT_FOG_EXPONENTIAL_SQUARED, 2, 2, 1, 3); }, fogged(0)},
    {"ExponentialFogOfNoSpanNearer", [](Hit& h) { fog(h, RT_FOG_EXPONENTIAL, 2, 2, 1, 1); }, fogged(1)},
};

class Shading : public testing::TestWithParam<ShadeCase> {};

TEST_P(Shading, ResultColour) {
  Hit h;
  GetParam().setup(h);
  // A failed call would leave no meaningful colour to compare, so the test stops here.
  ASSERT_EQ(rt_shade(&h.r), 0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(h.r.result_colour[k], GetParam().expected.v[k], 1e-5f) << "channel " << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, Shading, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ShadeCase>& info) { return info.param.name; });

const ShadeCase& caseNamed(const char* name) {
  for (const ShadeCase& c : kCases)
    if (std::strcmp(c.name, name) == 0) return c;
  // An unknown name is a mistake in the test itself, and there is no case to return a reference
  // to.
  std::abort();
}

TEST(SurfaceShading, TransparencySurvivesForCompositingWhenNotTraced) {
  Hit h;
  caseNamed("TransparentIndexOneIsNotTraced").setup(h);
  rt_shade(&h.r);
  // The term stays in the record's own properties, and the local colour keeps its full alpha, so a
  // later step can still blend with what lies behind.
  EXPECT_EQ(h.r.properties.transmission_term[0], 0.5f);
  EXPECT_EQ(h.r.surface_colour[3], 1.0f);
}

TEST(SurfaceShading, ShadowTestSeesTheLightDirectionAndDistance) {
  Hit h;
  // Static, because the lambda must convert to a plain function pointer and so cannot capture
  // anything.
  static float seen[4];
  rt_light* l = h.light(RT_LIGHT_POINT, 3, 0, 4);
  l->shadow_test = [](rt_light*, rt_shading_record* r, float*) {
    std::copy(r->light_direction, r->light_direction + 3, seen);
    seen[3] = r->light_distance;
    return 0;
  };
  rt_shade(&h.r);
  EXPECT_NEAR(seen[0], 0.6f, 1e-6f);
  EXPECT_NEAR(seen[2], 0.8f, 1e-6f);
  EXPECT_NEAR(seen[3], 5.0f, 1e-6f);
  // The shadow test returned 0, so the light counts in full, with cosine 4 / 5.
  EXPECT_NEAR(h.r.result_colour[0], 0.8f * kColour[0], 1e-6f);
}

TEST(SurfaceShading, DefaultMaterialStandsInAndNoMaterialFails) {
  Hit h;
  // The object still has its material, yet the call must fail: shading goes by the record's
  // material and then the context's default.
  h.r.material = nullptr;
  h.light(RT_LIGHT_POINT, 0, 0, 4);
  ASSERT_EQ(rt_shade(&h.r), -1);
  EXPECT_STREQ(h.ctx.message(), "rt_shade: no material");
  EXPECT_EQ(h.r.result_colour[0], 0.0f);
  h.c->default_material = h.m;
  // Cleared again so that the second call starts from the same state and can succeed through the
  // default material alone.
  h.r.material = nullptr;
  ASSERT_EQ(rt_shade(&h.r), 0);
  EXPECT_NEAR(h.r.result_colour[0], kColour[0], 1e-6f);
}

// Two facing mirrors a unit apart, an endless depth allowed and every weight
// worth a ray: the recursion stops at the fixed depth limit.  Each shaded
// hit asks the light's shadow test once, which counts the hits.
TEST(SurfaceShading, FacingMirrorsStopAtTheDepthLimit) {
  Hit h;
  h.m->properties.shading_model = RT_SHADING_FILTER;
  // Black surfaces add nothing at any bounce, so the final colour stays 0 however many hits there
  // are.
  h.m->properties.colour[0] = h.m->properties.colour[1] = h.m->properties.colour[2] = 0;
  for (float& t : h.m->properties.reflection_term) t = 1;
  rendertest::MeshInput far = rendertest::unitQuad();
  // Points are stored as x, y, z in a row. Starting at 2 in steps of 3 moves just the z values, to
  // the plane z = 1.
  for (size_t i = 2; i < far.points.size(); i += 3) far.points[i] = 1;
  rt_object* facing = rendertest::buildObject(h.c, 2, far);
  ASSERT_NE(facing, nullptr);
  for (rt_object* o : {h.o, facing}) {
    ASSERT_EQ(rt_object_interface(o, RT_OBJECT_FLAGS, 3, RT_END), 0);
    o->material = h.m;
    // Without this the shadow test would be skipped and the hits on that mirror would go
    // uncounted.
    o->shadow_receive_factor = 1;
  }
  // With the largest int as the allowed depth, the context's own setting cannot be what ends the
  // recursion.
  h.traceRays(std::numeric_limits<int>::max());
  h.c->traced_rays = 1;
  // The triangles are made once both objects and the traced_rays flag are in place, and before the
  // ray is traced.
  rt_prepare_triangles(h.c);
  shadowCalls = 0;
  rt_light* l = h.light(RT_LIGHT_POINT, 0.5f, 0.5f, 0.5f);
  // Both quads have the same corner order, so the light between them is behind one of them. It
  // must count from both sides for every hit to call the test.
  l->two_sided = 1;
  l->shadow_test = [](rt_light*, rt_shading_record*, float*) {
    ++shadowCalls;
    return 0;
  };
  rt_shading_record ray{};
  ray.context = h.c;
  ray.environment = h.c->environment;
  ray.scene_objects = h.c->objects;
  ray.origin[0] = ray.origin[1] = 0.25f, ray.origin[2] = 0.5f;
  ray.direction[2] = -1;
  ray.weight[0] = ray.weight[1] = ray.weight[2] = 1;
  ray.current_index = ray.exit_index = ray.properties.refraction_index = 1;
  ray.max_distance = 1e30f;
  // The ray starts in open space. The zero left by initialisation would be a valid face index, so
  // -1 is set to say no face.
  ray.origin_face = -1;
  ASSERT_EQ(rt_trace_ray(&ray), 0);
  // The primary hit, then reflections of depth 1 to the limit less one.
  EXPECT_EQ(shadowCalls, RT_MAX_TRACE_DEPTH);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ray.result_colour[k], 0.0f);
}

// A diffuse unit sphere under one point light: every point shows its
// N . L times the colour, computed here in double precision.
TEST(SurfaceShading, DiffuseSphereFollowsLambert) {
  Hit h;
  // The same position as the light made below, kept in double for the expected values. The two
  // must be changed together.
  const double light[3] = {3, 4, 5};
  h.light(RT_LIGHT_POINT, 3, 4, 5);
  for (int i = 0; i < 12; ++i)
    for (int j = 1; j < 12; ++j) {
      const double phi = 2 * M_PI * i / 12, theta = M_PI * j / 12;
      const double n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
      double l[3], len = 0;
      for (int k = 0; k < 3; ++k) {
        // On a unit sphere about the origin a point and its normal are the same vector.
        h.r.hit_point[k] = h.r.normal[k] = h.r.geometric_normal[k] = float(n[k]);
        // Each point is viewed straight along its normal, so it always faces the eye, even on the
        // dark side.
        h.r.direction[k] = float(-n[k]);
        l[k] = light[k] - n[k];
        len += l[k] * l[k];
      }
      // Points turned away from the light are cut to 0. For i = 0, j = 6 the normal is (1, 0, 0),
      // the way to the light (2, 4, 5), and the cosine 2 / sqrt(45), about 0.298.
      const double cosine = std::max(0.0, (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / std::sqrt(len));
      // One record is shaded again for each point, so a result left over from the point before
      // would show up as an error.
      rt_shade(&h.r);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(h.r.result_colour[k], cosine * kColour[k], 1e-5) << i << " " << j;
    }
}

}  // namespace
