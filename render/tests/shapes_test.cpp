// Style preparation and primitive shapes: the type table, the slot colours
// of options A to E, the shapes' counts and outward faces, and the shapes
// made once per context and released with its style data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kyrelrender/material.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"
#include "row_name.h"

using rendertest::Context;
using rendertest::rowName;
using rendertest::CountingMemory;

namespace {

// Copies the three components into a vector, so that EXPECT_EQ compares values instead of pointers
// and prints them on failure.
std::vector<float> rgb(const float* c) { return {c[0], c[1], c[2]}; }

// A cube with a style of its own, neither linked to the other.
struct Prepared {
  // Must stay the first member: the initialisers of object and style call ctx.get(), and members
  // are initialised in the order they are declared. It is also destroyed last.
  Context ctx;
  rt_object* object = rendertest::buildObject(ctx.get(), 1, rendertest::cube());
  rt_style* style = rt_get_style(ctx.get(), 1);
};

// ---- derived fields ----

constexpr int kUnset = -7;

// One row of the type table. The four expected fields are either what the type derives or kUnset,
// which differs from each derived value in the table, so a field left alone cannot pass for one
// set to 0.
struct TypeCase {
  const char* label;
  int type, outlineMode, jitterMode, edgeShape, derivedWord;
};

const TypeCase kTypeCases[] = {
    {"type 1 boxes", 1, 1, 0, RT_SHAPE_BOX, 0},
    {"type 2 spindles", 2, 1, 0, RT_SHAPE_SPINDLE, 0},
    {"type 3 jittered boxes", 3, 1, 2, RT_SHAPE_BOX, 0},
    {"type 4 jitter and no edge shape", 4, 3, 2, 0, 0},
    {"type 5 cylinders", 5, 1, 0, RT_SHAPE_CYLINDER, 1},
    {"type 6 cylinders", 6, 1, 0, RT_SHAPE_CYLINDER, 1},
    {"type 0 leaves the fields", 0, kUnset, kUnset, kUnset, kUnset},
    {"type 7 leaves the fields", 7, kUnset, kUnset, kUnset, kUnset},
};

class StyleTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(StyleTypes, DeriveOutlineJitterAndEdgeShape) {
  const TypeCase& tc = GetParam();
  Prepared p;
  ASSERT_NE(p.object, nullptr);
  p.style->type = tc.type;
  // Marks all four fields before the call. For types 0 and 7 the marks must survive, so
  // preparation may not even zero the fields for a type outside 1 to 6.
  p.style->outline_mode = p.style->jitter_mode = p.style->edge_shape = p.style->derived_word = kUnset;
  ASSERT_EQ(rt_prepare_style(p.object, p.style), 0);
  EXPECT_EQ(p.style->outline_mode, tc.outlineMode);
  EXPECT_EQ(p.style->jitter_mode, tc.jitterMode);
  EXPECT_EQ(p.style->edge_shape, tc.edgeShape);
  EXPECT_EQ(p.style->derived_word, tc.derivedWord);
}

INSTANTIATE_TEST_SUITE_P(Types, StyleTypes, testing::ValuesIn(kTypeCases), rowName<TypeCase>);

// ---- slot colours ----

using Colour = std::vector<float>;
// The test writes only kA and kB (or kWhite) into the style. kC and kD are what slots 2 and 3 hold
// when no option changes them.
const Colour kA{0.1f, 0.2f, 0.3f}, kB{0.4f, 0.5f, 0.6f}, kC{0, 1, 0}, kD{0.4f, 0.4f, 0.4f};
const Colour kOwn{0.9f, 0.8f, 0.7f}, kSky{0.25f, 0.5f, 1}, kWhite{1, 1, 1}, kBlack{0, 0, 0};

// The result is compared exactly, without a tolerance. For kA and kB it gives about (0.25, 0.35,
// 0.45).
Colour mean(const Colour& a, const Colour& b) { return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2}; }

// Options, inputs and the four expected slots. With option A, colour B goes to slot 0 and the base
// to slots 1 and 3. With C as well the base is kOwn, so slots 1 and 3 both become kOwn.
struct SlotCase {
  const char* label;
  int a, b, c, d, e;
  bool environment;  // a current environment of background kSky (kWhite with option E)
  Colour colourB;
  Colour slot0, slot1, slot2, slot3;
};

// The base colour is colour A, or the object's material colour kOwn with
// option C.
const SlotCase kSlotCases[] = {
    {"no option", 0, 0, 0, 0, 0, false, kB, kA, kB, kC, kD},
    {"option A swaps base and colour B", 1, 0, 0, 0, 0, false, kB, kB, kA, kC, kA},
    {"option C takes the material colour", 0, 0, 1, 0, 0, false, kB, kOwn, kB, kC, kD},
    {"option C with option A", 1, 0, 1, 0, 0, false, kB, kB, kOwn, kC, kOwn},
    {"option D mixes slots 0 and 1", 0, 0, 0, 1, 0, false, kB, kA, kB, kC, mean(kA, kB)},
    {"option B takes the background", 0, 1, 0, 0, 0, true, kB, kSky, kB, kC, kD},
    {"option B without environment takes the base", 0, 1, 0, 0, 0, false, kB, kA, kB, kC, kD},
    {"option A wins over option B", 1, 1, 0, 0, 0, true, kB, kB, kA, kC, kA},
    {"option E inverts a line as white as the background", 0, 0, 0, 0, 1, true, kWhite, kA, kBlack, kC, kD},
    {"option E leaves a line unlike the background", 0, 0, 0, 0, 1, true, kB, kA, kB, kC, kD},
    {"option E without environment", 0, 0, 0, 0, 1, false, kWhite, kA, kWhite, kC, kD},
};

class SlotColours : public testing::TestWithParam<SlotCase> {};

TEST_P(SlotColours, FollowTheOptions) {
  const SlotCase& sc = GetParam();
  Prepared p;
  ASSERT_NE(p.object, nullptr);
  rt_style* s = p.style;
  std::copy(kA.begin(), kA.end(), s->colour_a);
  std::copy(sc.colourB.begin(), sc.colourB.end(), s->colour_b);
  s->option_a = sc.a, s->option_b = sc.b, s->option_c = sc.c, s->option_d = sc.d, s->option_e = sc.e;
  rt_material* own = rt_new_material(p.ctx.get(), "own");
  std::copy(kOwn.begin(), kOwn.end(), own->properties.colour);
  // Set in every row, so the rows without option C also show that the material colour is ignored
  // there.
  p.object->material = own;
  if (sc.environment) {
    // Option E compares the line colour with the background, so its rows need a white one: a
    // kWhite line then turns black, while kB differs and stays. The option B rows use kSky, which
    // no other input colour equals.
    const Colour& background = sc.e ? kWhite : kSky;
    p.ctx.c.environment = rendertest::buildEnv(p.ctx.get(), 1, background.data());
    ASSERT_NE(p.ctx.c.environment, nullptr);
  }
  ASSERT_EQ(rt_prepare_style(p.object, s), 0);
  EXPECT_EQ(rgb(s->slot_colours[0]), sc.slot0);
  EXPECT_EQ(rgb(s->slot_colours[1]), sc.slot1);
  EXPECT_EQ(rgb(s->slot_colours[2]), sc.slot2);
  EXPECT_EQ(rgb(s->slot_colours[3]), sc.slot3);
}

INSTANTIATE_TEST_SUITE_P(Options, SlotColours, testing::ValuesIn(kSlotCases), rowName<SlotCase>);

// One reason at a time: first the style is off, then there is no style, then the style is on again
// but the object is excluded. Each call counts as success and returns 0.
TEST(StylePreparation, NothingForNoStyleAStyleOffOrAnExcludedObject) {
  Prepared p;
  ASSERT_NE(p.object, nullptr);
  p.style->type = 1;
  p.style->on = 0;
  EXPECT_EQ(rt_prepare_style(p.object, p.style), 0);
  EXPECT_EQ(rt_prepare_style(p.object, nullptr), 0);
  p.style->on = 1;
  p.object->excluded = 1;
  EXPECT_EQ(rt_prepare_style(p.object, p.style), 0);
  // Type 1 would have set RT_SHAPE_BOX here, so 0 shows that not even the derived fields were
  // touched by the three calls.
  EXPECT_EQ(p.style->edge_shape, 0);
  for (rt_object* shape : p.ctx.c.primitive_shapes) EXPECT_EQ(shape, nullptr);
}

// ---- the shapes ----

struct ShapeCase {
  const char* label;
  // Box, sphere and cylinder take five ints per face: 6 * 5 = 30, 96 * 5 = 480, 12 * 5 = 60. The
  // spindle's 52 ints over 12 faces are not uniform.
  int number, points, faces, ints;
  float centreZ;  // the shape's middle, inside every face's plane
};

const ShapeCase kShapes[] = {
    {"box", RT_SHAPE_BOX, 8, 6, 30, 0.5f},          {"spindle", RT_SHAPE_SPINDLE, 10, 12, 52, 0.5f},
    {"second box", RT_SHAPE_BOX_AGAIN, 8, 6, 30, 0.5f}, {"sphere", RT_SHAPE_SPHERE, 108, 96, 480, 0},
    {"cylinder", RT_SHAPE_CYLINDER, 24, 12, 60, 0.5f},
};

class Shapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, HaveTheirCountsAndFacesTurnedOutwards) {
  const ShapeCase& sc = GetParam();
  Prepared p;
  ASSERT_NE(p.object, nullptr);
  ASSERT_EQ(rt_prepare_style(p.object, p.style), 0);
  // The style's type is not set here. One preparation fills the slots of all five shapes, not just
  // the one a style uses.
  rt_object* shape = p.ctx.c.primitive_shapes[sc.number];
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->next, nullptr);
  EXPECT_EQ(p.ctx.c.objects, p.object) << "shapes stay out of the object list";
  rt_geometry& g = shape->geometry[0];
  EXPECT_EQ(g.point_count, sc.points);
  EXPECT_EQ(g.face_count, sc.faces);
  EXPECT_EQ(g.face_list_length, sc.ints);
  // Fatal on failure, because the loops below index normals and centres by face.
  ASSERT_EQ(rt_check_faces(&g), sc.faces);
  ASSERT_NE(g.face_normals, nullptr);
  EXPECT_FALSE(g.flags & RT_GEOMETRY_NORMALS_STALE);
  // The centres are read in the loop below, so they have to be brought up to date first.
  rt_update_face_centres(&g);
  for (int f = 0; f < g.face_count; ++f) {
    const float* n = g.face_normals + 3 * f;
    const float* c = g.face_centres + 3 * f;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5) << "face " << f;
    // Projects the way from the shape's middle to the face's centre onto the normal. A face
    // centred at (0, 0, 1) with normal (0, 0, 1) and middle 0.5 gives 0.5; wound the other way it
    // gives -0.5 and fails.
    EXPECT_GT(n[0] * c[0] + n[1] * c[1] + n[2] * (c[2] - sc.centreZ), 0.1f) << "face " << f;
  }
  for (int i = 0; i < g.point_count; ++i) {
    const float* q = g.points + 3 * i;
    if (sc.number == RT_SHAPE_SPHERE) {
      EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]), 0.5, 1e-6) << i;
    } else {
      // The limit is the distance from the axis to a corner of the unit square, 0.5 * sqrt(2),
      // about 0.707. Only the spindle may reach 0.2 beyond the range 0 to 1 in z.
      EXPECT_LE(std::hypot(q[0], q[1]), 0.5f * std::sqrt(2.0f) + 1e-6f) << i;
      EXPECT_GE(q[2], sc.number == RT_SHAPE_SPINDLE ? -0.2f : 0.0f) << i;
      EXPECT_LE(q[2], sc.number == RT_SHAPE_SPINDLE ? 1.2f : 1.0f) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Numbers, Shapes, testing::ValuesIn(kShapes), rowName<ShapeCase>);

TEST(StyleShapes, SpherePolesAreTwelveCoincidentPoints) {
  Prepared p;
  ASSERT_NE(p.object, nullptr);
  ASSERT_EQ(rt_prepare_style(p.object, p.style), 0);
  const rt_geometry& g = p.ctx.c.primitive_shapes[RT_SHAPE_SPHERE]->geometry[0];
  // The 108 points are 9 rings of 12. Rings 0 and 8 are the poles, points 0 to 11 and 96 to 107,
  // and each point is compared with the first of its ring.
  for (int pole : {0, 8})
    for (int j = 1; j < 12; ++j)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(g.points[3 * (12 * pole + j) + k], g.points[3 * 12 * pole + k], 1e-6);
}

TEST(StyleShapes, ASecondPreparationMakesNoNewShapes) {
  // Declared outside the inner block, so that the context is gone before the last count is taken.
  CountingMemory memory;
  {
    Prepared p;
    ASSERT_NE(p.object, nullptr);
    ASSERT_EQ(rt_prepare_style(p.object, p.style), 0);
    std::vector<rt_object*> first(std::begin(p.ctx.c.primitive_shapes), std::end(p.ctx.c.primitive_shapes));
    // Shape numbers start above 0, so slot 0 stays empty.
    EXPECT_EQ(first[0], nullptr);
    const long live = memory.live();
    rt_object* other = rendertest::buildObject(p.ctx.get(), 2, rendertest::unitQuad());
    const long withOther = memory.live();
    ASSERT_EQ(rt_prepare_style(other, p.style), 0);
    ASSERT_EQ(rt_prepare_style(p.object, p.style), 0);
    EXPECT_EQ(memory.live(), withOther);
    // Shows that the counter notices allocations at all; without it the equality above could hold
    // for no reason.
    EXPECT_GT(withOther, live);
    EXPECT_EQ(std::vector<rt_object*>(std::begin(p.ctx.c.primitive_shapes), std::end(p.ctx.c.primitive_shapes)),
              first);
    // Released, they are made again by the next preparation.
    rt_release_style_data(p.ctx.get());
    for (rt_object* shape : p.ctx.c.primitive_shapes) EXPECT_EQ(shape, nullptr);
    ASSERT_EQ(rt_prepare_style(p.object, p.style), 0);
    EXPECT_NE(p.ctx.c.primitive_shapes[RT_SHAPE_CYLINDER], nullptr);
  }
  EXPECT_EQ(memory.live(), 0);
}

TEST(StyleShapes, RefusedMemoryLeavesTheSlotEmptyUntilTheNextPreparation) {
  CountingMemory memory;
  {
    Prepared p;
    ASSERT_NE(p.object, nullptr);
    // Every allocation from the first on refused, then every one from the
    // n-th: each shape fails at every step of its making.
    for (long n = 1; n < 40; ++n) {
      // Shapes finished in an earlier round are not cleared, so each round carries on from them
      // with the refusal one allocation later.
      memory.refuseFrom(n);
      const int result = rt_prepare_style(p.object, p.style);
      memory.refuseFrom(0);
      // Success means the refusal came later than the last allocation still needed.
      if (result == 0) break;
      EXPECT_EQ(result, -1);
      EXPECT_NE(std::string(p.ctx.message()).find("out of memory"), std::string::npos) << p.ctx.message();
      for (rt_object* shape : p.ctx.c.primitive_shapes)
        if (shape) {
          // A slot holds either nothing or a finished shape, since a later preparation would take
          // a half-made one as done.
          EXPECT_GT(shape->geometry[0].face_count, 0) << "a shape kept is whole";
        }
    }
    ASSERT_EQ(rt_prepare_style(p.object, p.style), 0);
    for (int number = RT_SHAPE_BOX; number <= RT_SHAPE_CYLINDER; ++number)
      EXPECT_NE(p.ctx.c.primitive_shapes[number], nullptr) << number;
  }
  EXPECT_EQ(memory.live(), 0);
}

TEST(StyleShapes, AnUnknownNumberMakesNoShape) {
  Context ctx;
  // Numbers outside those of the five shapes, 0 being the slot that stays empty.
  for (int number : {0, 6, -1}) {
    EXPECT_EQ(rt_make_shape(ctx.get(), number), nullptr) << number;
    EXPECT_NE(std::string(ctx.message()).find("no shape number"), std::string::npos);
  }
  rt_object* box = rt_make_shape(ctx.get(), RT_SHAPE_BOX);
  ASSERT_NE(box, nullptr);
  // Made again, the slot's old shape is freed (LeakSanitizer).
  rt_object* again = rt_make_shape(ctx.get(), RT_SHAPE_BOX);
  EXPECT_EQ(ctx.c.primitive_shapes[RT_SHAPE_BOX], again);
}

}  // namespace
