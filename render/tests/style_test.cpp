// Render styles: defaults, the token interface, what each token marks, and
// deletion with the objects that use the style.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyrelrender/scene.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

// Drives styles through rt_style_interface and checks both the stored fields and the marks a
// change leaves on objects and on the context. The marking tests build a scene of three objects,
// clear their flags and apply one call, so a flag seen afterwards comes from that call. A table
// pairs each call with its expected marks, and a parameterised test runs each row on a scene of
// its own. The last test deletes the styles and follows their objects and the context's style
// list.
std::vector<float> styleColour(const float* c) { return {c[0], c[1], c[2]}; }

TEST(RenderStyle, FreshStyleHasTheDefaults) {
  Context ctx;
  rt_style* s = rt_get_style(ctx.get(), 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rt_get_style(ctx.get(), 4), s);
  // Finding does not create: an absent id gives null, whereas rt_get_style made style 4 and then
  // returned the same one again.
  EXPECT_EQ(rt_find_style(ctx.get(), 5), nullptr);
  EXPECT_EQ(s->id, 4);
  EXPECT_EQ(s->type, 0);
  EXPECT_EQ(s->on, 1);
  EXPECT_EQ(s->option_d, 1);
  EXPECT_FLOAT_EQ(s->line_width, 1);
  EXPECT_FLOAT_EQ(s->jitter, 1);
  EXPECT_FLOAT_EQ(s->crease_angle, 0.55f);
  EXPECT_EQ(styleColour(s->colour_a), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(styleColour(s->colour_c), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(styleColour(s->colour_d), (std::vector<float>{0.4f, 0.4f, 0.4f}));
  EXPECT_EQ(s->flags, 0xffffffffu);
  EXPECT_STREQ(s->name, "");
}

TEST(RenderStyle, TokensStoreAndReadBack) {
  Context ctx;
  rt_style* s = rt_get_style(ctx.get(), 4);
  // With RT_COLOUR_SCALE added to the token, components run from 0 to 255: this 255 is stored as
  // 1, and reads back as 255 with the scale or 1 without it.
  const float red[3] = {255, 0, 0};
  const std::string longName(100, 'n');
  int id = 0;
  ASSERT_EQ(rt_style_interface(s, RT_COLOUR_SCALE + RT_STYLE_COLOR_A, red, RT_STYLE_NAME, longName.c_str(),
                               RT_STYLE_LINE_WIDTH, 2.5, RT_STYLE_ID, &id, RT_STYLE_TYPE, 3, RT_END),
            0);
  EXPECT_EQ(id, 4) << "a set of the id reads it";
  EXPECT_EQ(styleColour(s->colour_a), (std::vector<float>{1, 0, 0}));
  float plain[3], scaled[3], width = 0;
  // Reading a name fills the caller's buffer; the stored name is cut to RT_NAME_SIZE - 1
  // characters, which leaves room for the closing null.
  char name[RT_NAME_SIZE];
  int type = 0;
  ASSERT_EQ(rt_style_interface(s, RT_GET + RT_STYLE_COLOR_A, plain, RT_GET + RT_COLOUR_SCALE + RT_STYLE_COLOR_A,
                               scaled, RT_GET + RT_STYLE_NAME, name, RT_GET + RT_STYLE_LINE_WIDTH, &width,
                               RT_GET + RT_STYLE_TYPE, &type, RT_END),
            0);
  EXPECT_EQ(styleColour(plain), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(styleColour(scaled), (std::vector<float>{255, 0, 0}));
  EXPECT_EQ(std::string(name), longName.substr(0, RT_NAME_SIZE - 1));
  EXPECT_EQ(width, 2.5f);
  EXPECT_EQ(type, 3);

  // RT_GET is 4096, so the message carries the token as passed, 4096 + 159 = 4255, and not the
  // bare 159.
  EXPECT_EQ(rt_style_interface(s, RT_GET + 159, &type, RT_END), -1);
  EXPECT_STREQ(ctx.message(), "rt_style_interface: unknown token 4255\n");
}

// Two objects of the style, one of another style, one excluded.
struct StyleScene {
  Context ctx;
  rt_style* style;
  rt_object* mine;
  rt_object* other;
  rt_object* excluded;
  StyleScene() {
    style = rt_get_style(ctx.get(), 1);
    // The pointer is not kept, because the tests reach this style by its id or through the object
    // other.
    rt_get_style(ctx.get(), 2);
    mine = rendertest::buildObject(ctx.get(), 1, rendertest::cube());
    other = rendertest::buildObject(ctx.get(), 2, rendertest::cube());
    excluded = rendertest::buildObject(ctx.get(), 3, rendertest::cube());
    rt_object_interface(mine, RT_OBJECT_STYLE, 1, RT_END);
    rt_object_interface(other, RT_OBJECT_STYLE, 2, RT_END);
    rt_object_interface(excluded, RT_OBJECT_STYLE, 1, RT_END);
    excluded->excluded = 1;
    // Building the objects and giving them styles may leave marks, and the tests compare whole
    // flag words, so everything starts from zero here.
    for (rt_object* o : {mine, other, excluded}) o->flags = 0;
    ctx.c.change_flags = 0;
  }
};

// One call and the exact flag words it must leave; what the excluded object should carry is worked
// out from mine in the test body.
struct StyleMarkCase {
  const char* label;
  int (*apply)(rt_style*);
  uint32_t mine, other;
  int changeFlags;
};

constexpr uint32_t kFull = RT_OBJECT_BOUNDS_STALE | RT_OBJECT_CAMERA_CHANGED | RT_OBJECT_SHADING_CHANGED |
                           RT_OBJECT_EDGES_STALE | RT_OBJECT_GEOMETRY_CHANGED;
constexpr int kRebuilt = RT_SCENE_BOUNDS_STALE | RT_SCENE_CHANGED;
// Also serves as a key: the marking test expects RT_STYLE_RAMP_CHANGED on the style for a row
// whose mine equals this value.
constexpr uint32_t kLighting = RT_OBJECT_LIGHT_FACTORS_STALE | RT_OBJECT_SHADING_CHANGED;

// The rows named "same" pass a fresh style's own value, such as line width 1, so they depend on
// the defaults. The crease angle goes in as double(0.55f) because floats travel as doubles through
// variable arguments, and this one converts back to exactly the stored float.
const StyleMarkCase kStyleMarkCases[] = {
    {"type_new", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_TYPE, 2, RT_END); }, kFull, 0, kRebuilt},
    {"type_same", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_TYPE, 0, RT_END); }, 0, 0, 0},
    {"on_same", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_ON, 1, RT_END); }, 0, 0, 0},
    {"seed_new", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_SEED, 7, RT_END); }, kFull, 0, kRebuilt},
    {"line_width_new", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_LINE_WIDTH, 2.0, RT_END); }, kFull, 0,
     kRebuilt | RT_SCENE_LINE_WIDTH_CHANGED},
    {"line_width_same", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_LINE_WIDTH, 1.0, RT_END); }, 0, 0, 0},
    {"crease_angle_new", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_CREASE_ANGLE, 0.3, RT_END); },
     kFull | RT_OBJECT_CREASES_STALE, 0, kRebuilt},
    {"crease_angle_same", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_CREASE_ANGLE, double(0.55f), RT_END); },
     0, 0, 0},
    {"option_c_new", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_OPTION_C, 1, RT_END); },
     RT_OBJECT_SHADING_CHANGED, 0, 0},
    {"option_d_same", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_OPTION_D, 1, RT_END); }, 0, 0, 0},
    {"option_i_same_still_recolours", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_OPTION_I, 0, RT_END); },
     RT_OBJECT_SHADING_CHANGED, 0, 0},
    {"colour_b_same_still_recolours",
     [](rt_style* s) {
       const float black[3] = {0, 0, 0};
       return rt_style_interface(s, RT_STYLE_COLOR_B, black, RT_END);
     },
     RT_OBJECT_SHADING_CHANGED, 0, 0},
    {"ramp_new_marks_every_object", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_RAMP, 3, RT_END); },
     kLighting, kLighting, 0},
    {"ramp_same", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_RAMP, 0, RT_END); }, 0, 0, 0},
    {"name_and_user", [](rt_style* s) { return rt_style_interface(s, RT_STYLE_NAME, "Ink", RT_STYLE_USER, 3, RT_END); },
     0, 0, 0},
};

class StyleMarking : public testing::TestWithParam<StyleMarkCase> {};

TEST_P(StyleMarking, MarksTheObjectsOfItsToken) {
  const StyleMarkCase& c = GetParam();
  StyleScene scene;
  // StyleScene clears the objects and the context but not the style, so its marks are cleared
  // here.
  scene.style->flags = 0;
  ASSERT_EQ(c.apply(scene.style), 0) << scene.ctx.message();
  EXPECT_EQ(scene.mine->flags, c.mine);
  EXPECT_EQ(scene.other->flags, c.other);
  // An excluded object still gets the crease mark, and nothing else: for crease_angle_new, mine
  // expects kFull with the crease bit while excluded expects the crease bit alone.
  const bool crease = c.mine & RT_OBJECT_CREASES_STALE;
  EXPECT_EQ(scene.excluded->flags, crease ? uint32_t(RT_OBJECT_CREASES_STALE) : 0u);
  EXPECT_EQ(scene.ctx.c.change_flags, c.changeFlags);
  EXPECT_EQ(scene.style->flags, c.mine == kLighting ? RT_STYLE_RAMP_CHANGED : 0u);
}

// The labels become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Render, StyleMarking, testing::ValuesIn(kStyleMarkCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RenderStyle, DeletingAStyleTakesItFromItsObjects) {
  StyleScene scene;
  rt_delete_style(scene.ctx.get(), &scene.style);
  EXPECT_EQ(scene.style, nullptr);
  EXPECT_EQ(rt_find_style(scene.ctx.get(), 1), nullptr);
  // The objects outlive their style, and the excluded one is detached and fully marked like the
  // other.
  for (rt_object* o : {scene.mine, scene.excluded}) {
    EXPECT_EQ(o->style, nullptr);
    EXPECT_EQ(o->flags, 0xffffffffu);
    // Starts at 0 so that the -1 for "no style" must have been written by the call.
    int id = 0;
    ASSERT_EQ(rt_object_interface(o, RT_GET + RT_OBJECT_STYLE, &id, RT_END), 0);
    EXPECT_EQ(id, -1);
  }
  EXPECT_EQ(scene.other->flags, 0u);
  EXPECT_EQ(scene.ctx.c.change_flags, kRebuilt);

  // Style 2 is the last one left, so deleting it must also leave the context's list empty.
  rt_delete_style_id(scene.ctx.get(), 2);
  EXPECT_EQ(scene.other->style, nullptr);
  EXPECT_EQ(scene.ctx.c.styles, nullptr);
  rt_delete_style_id(scene.ctx.get(), 2);  // gone: nothing
}

}  // namespace
