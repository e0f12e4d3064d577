// Record blocks of the scene side: exact bytes of a camera, an object's
// little-endian points and the settings' reserved words; byte-exact round
// trips into a second context; references that do not resolve; and object
// blocks whose counts lie, refused without touching the object.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kyrelrender/camera.h"
#include "kyrelrender/env.h"
#include "kyrelrender/light.h"
#include "kyrelrender/stream.h"
#include "render_fixture.h"

using rendertest::BlockBuilder;
using rendertest::Bytes;
using rendertest::Context;
using rendertest::written;

namespace {

// A block stores the number of each referenced style, camera, environment and light, and a
// material by its name. The camera, environment and light numbers differ, so a number looked up
// among the wrong kind of record does not resolve to one of these by chance.
constexpr int kStyleId = 7;
constexpr int kCameraNumber = 1;
constexpr int kEnvNumber = 2;
constexpr int kLightNumber = 3;
// The sum of what comes before the point count: 2 bytes of version, 2 reals (8), 4 words (16) and
// 12 reals (48), so 2 + 8 + 16 + 48 = 74. ObjectBlock::bytes below lays out the same fields. With
// a material or a style set, this offset need not hold.
constexpr size_t kPointCountAt = 74;  // in an object block without material or style

// The records blocks refer to, the same in every context that reads them.
void addReferenced(rt_context* c) {
  // The returned pointers are dropped because only the registration counts: the tests later look
  // the records up with the rt_find_ calls. A context that skips this function is how a test gets
  // references that do not resolve.
  rt_new_material(c, "Gobo");
  rt_get_style(c, kStyleId);
  rt_get_camera(c, kCameraNumber);
  rt_get_env(c, kEnvNumber);
  rt_get_light(c, kLightNumber);
}

// A camera with a different value in every field the block carries.
void numberCameraFields(rt_camera* c) {
  // The values rise in the order in which the block carries the fields, so the expected bytes in
  // GoldenBlocks read as a plain count up to 24, and two swapped fields show up as two numbers out
  // of order. The subregion goes right, top, left, bottom for the same reason.
  c->projection = 1;
  const float eye[3] = {1, 2, 3}, target[3] = {4, 5, 6}, up[3] = {7, 8, 9};
  std::memcpy(c->eye, eye, sizeof eye);
  std::memcpy(c->target, target, sizeof target);
  std::memcpy(c->up, up, sizeof up);
  c->field_of_view = 10, c->aspect = 11, c->near_distance = 12, c->far_distance = 13;
  c->oversampling = 14;
  c->window_left = 15, c->window_bottom = 16, c->window_right = 17, c->window_top = 18;
  c->width = 19, c->height = 20;
  c->subregion_right = 21, c->subregion_top = 22, c->subregion_left = 23, c->subregion_bottom = 24;
}

// An object with every array of geometry record 0: counted faces, normal
// and uv index lists, point vectors and light factors, a material and a style.
rt_object* fullObject(rt_context* c, int id) {
  // The quad's two faces are counted lists: each face is its corner count followed by that many
  // indices, so {3, 0, 1, 2, 3, 0, 2, 3} has a length of 8 for 2 faces. The normal and uv index
  // lists have the same shape. The result is null when the token call fails, so callers check it
  // before use.
  rt_object* o = rt_get_object(c, id);
  const float points[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const int faces[] = {3, 0, 1, 2, 3, 0, 2, 3};
  const float vertexNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, -1};
  const float pointUvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
  const float faceNormals[] = {0, 0, 1, 0, 0, -1};
  const float normals[] = {0, 0, 1, 0.5f, 0.5f, 0.70710677f};
  const int normalIndices[] = {3, 0, 0, 0, 3, 1, 1, 0};
  const float uvs[] = {0, 0, 1, 0, 0.5f, 1};
  const int uvIndices[] = {3, 0, 1, 2, 3, 2, 1, 0};
  const float matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, origin[3] = {-1, -2, -3};
  if (rt_object_interface(o, RT_OBJECT_N_POINTS, 4, RT_OBJECT_N_FACES, 2, RT_OBJECT_N_NORMALS, 2, RT_OBJECT_N_UVS, 3,
                          RT_OBJECT_FACE_TYPE, int(RT_FACES_COUNTED), RT_OBJECT_NORMAL_TYPE, int(RT_FACES_COUNTED),
                          RT_OBJECT_UV_TYPE, int(RT_FACES_COUNTED), RT_OBJET_POINTS, points, RT_OBJECT_FACES, faces,
                          RT_OBJET_NORM_POINTS, vertexNormals, RT_OBJET_UV_POINTS, pointUvs, RT_OBJECT_NORM_FACES,
                          faceNormals, RT_OBJET_NORMALS, normals, RT_OBJECT_NORMAL_INDICES, normalIndices,
                          RT_OBJET_UVS, uvs, RT_OBJECT_UV_INDICES, uvIndices, RT_OBJECT_MATERIAL, "Gobo",
                          RT_OBJECT_STYLE, kStyleId, RT_OBJECT_MATRIX, matrix, RT_OBJECT_TRANSLATION, origin,
                          RT_OBJECT_SMOOTH, 1, RT_OBJECT_CAST_SHADOWS, 0.5, RT_OBJECT_RECEIVE_SHADOWS, 0.25,
                          RT_OBJECT_FLAGS, 3, RT_END) != 0)
    return nullptr;
  // These two arrays are filled directly in the geometry instead of through tokens. They come from
  // rt_calloc because the object holds them from here on. Their sizes follow the 4 points: 3
  // floats per point for the vectors, 1 per point for the light factors, which become 1, 1/2, 1/3
  // and 1/4.
  rt_geometry& g = o->geometry[0];
  g.point_vectors = static_cast<float*>(rt_calloc(12, sizeof(float)));
  g.light_factors = static_cast<float*>(rt_calloc(4, sizeof(float)));
  for (int i = 0; i < 12; ++i) g.point_vectors[i] = float(i) * 0.25f;
  for (int i = 0; i < 4; ++i) g.light_factors[i] = 1.0f / float(i + 1);
  return o;
}

// Gives nearly every option its own value, so an exchanged pair shows in the block. The return
// type has to be void because ASSERT_EQ returns from the function it stands in; a failure here is
// recorded, but the calling test carries on.
void fullStyle(rt_style* s) {
  ASSERT_EQ(rt_style_interface(s, RT_STYLE_TYPE, 3, RT_STYLE_SEED, 11, RT_STYLE_OPTION_A, 12, RT_STYLE_OPTION_B, 13,
                               RT_STYLE_SILHOUETTE_LINES, 1, RT_STYLE_HIDDEN_LINES, 1, RT_STYLE_NAME, "Ink",
                               RT_STYLE_OPTION_G, 14, RT_STYLE_OPTION_H, 15, RT_STYLE_OPTION_I, 16,
                               RT_STYLE_LINE_WIDTH, 2.5, RT_STYLE_JITTER, 0.5, RT_STYLE_CREASE_ANGLE, 0.75,
                               RT_STYLE_OPTION_C, 17, RT_STYLE_RAMP, 4, RT_STYLE_OPTION_D, 18, RT_STYLE_OPTION_E, 19,
                               RT_END),
            0);
  s->word_25 = 25;
}

// Both parameters must agree on R, so a read function cannot be paired with a record of another
// kind. The whole block is handed over, pad bytes included. The readers answer 0 for a block taken
// and -1 for one refused.
template <class R>
int readInto(int (*read)(R*, const uint8_t*, int), R* record, const Bytes& b) {
  return read(record, b.data(), int(b.size()));
}

// Fixed bytes are needed beside the round trips below: if the writer and the reader changed their
// layout together, a round trip would still pass, while blocks stored earlier could no longer be
// read.
TEST(RenderSceneStream, GoldenBlocks) {
  Context ctx;
  rt_camera* camera = rt_get_camera(ctx.get(), 5);
  numberCameraFields(camera);
  const Bytes cameraBlock = written(rt_camera_write, camera);
  // Built by hand rather than by the writer. The closing word 0 is a field that numberCameraFields
  // does not set. The sizes add up to 2 for the version, 4 for the projection, 13 * 4 = 52, 4, 4 *
  // 4 = 16 and 7 * 4 = 28, which is 106.
  const Bytes expected = BlockBuilder{}
                             .version(2)
                             .word(1)
                             .reals({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})
                             .word(14)
                             .reals({15, 16, 17, 18})
                             .word(19).word(20).word(21).word(22).word(23).word(24).word(0)
                             .b;
  ASSERT_EQ(expected.size(), 106u);
  // The writer rounds a block up to a multiple of 4 with zero bytes, here from 106 to 108. The pad
  // is checked apart from the content so that a failure tells which of the two is wrong.
  ASSERT_EQ(cameraBlock.size(), 108u);
  EXPECT_EQ(Bytes(cameraBlock.begin(), cameraBlock.begin() + 106), expected);
  EXPECT_EQ(cameraBlock[106] | cameraBlock[107], 0);

  // The only little-endian data: the point (1, 2, 3) after its count word 1.
  rt_object* one = rt_get_object(ctx.get(), 1);
  const float point[3] = {1, 2, 3};
  ASSERT_EQ(rt_object_interface(one, RT_OBJECT_N_POINTS, 1, RT_OBJET_POINTS, point, RT_END), 0);
  const Bytes oneBlock = written(rt_object_write, one);
  // Three big-endian words of 1 come first: the point count, the capacity and the array's own
  // count word. The coordinates follow with the low byte first, so 1.0f, which is 0x3F800000,
  // travels as 00 00 80 3F. That makes 12 + 12 = 24 bytes.
  const uint8_t travels[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40};
  ASSERT_GE(oneBlock.size(), kPointCountAt + sizeof travels);
  EXPECT_EQ(Bytes(oneBlock.begin() + kPointCountAt, oneBlock.begin() + kPointCountAt + sizeof travels),
            Bytes(travels, travels + sizeof travels));

  // No points: the five per-point count words are 0, and reading gives null arrays.
  rt_object* empty = rt_get_object(ctx.get(), 2);
  const Bytes emptyBlock = written(rt_object_write, empty);
  // 28 bytes are 7 words: the point count, the capacity and the five count words of the per-point
  // arrays.
  ASSERT_GE(emptyBlock.size(), kPointCountAt + 28);
  EXPECT_EQ(Bytes(emptyBlock.begin() + kPointCountAt, emptyBlock.begin() + kPointCountAt + 28), Bytes(28, 0));
  // Reading into an object that already has every array makes the null checks below mean
  // something: the read has to drop the old arrays, whereas a fresh object might have had none to
  // begin with.
  rt_object* full = fullObject(ctx.get(), 3);
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(readInto(rt_object_read, full, emptyBlock), 0);
  const rt_geometry& g = full->geometry[0];
  for (const void* array : {static_cast<const void*>(g.points), static_cast<const void*>(g.vertex_normals),
                            static_cast<const void*>(g.point_vectors), static_cast<const void*>(g.point_uvs),
                            static_cast<const void*>(g.light_factors), static_cast<const void*>(g.face_list)})
    EXPECT_EQ(array, nullptr);
  EXPECT_EQ(written(rt_object_write, full), emptyBlock);

  // The settings' reserved words are 0, and whatever they hold is ignored.
  ctx.c.time = 2.5f;
  // Values with the high bit set and uneven bytes show whether a setting strays into a reserved
  // word or loses its byte order.
  ctx.c.render_settings_1_2[0] = 0xdeadbeef;
  ctx.c.render_settings_3_8[5] = 0x80000001;
  const Bytes settings = written(rt_context_write_settings, ctx.get());
  ASSERT_EQ(settings.size(), 112u);  // 110 without current records
  for (size_t at : {6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 26u, 27u, 28u, 29u}) EXPECT_EQ(settings[at], 0) << at;
  // The eight reserved bytes 6 to 13 end just before this one, and 0xdeadbeef starts here with its
  // high byte, so the word is big-endian and in its place.
  EXPECT_EQ(settings[14], 0xde);
  // Every byte overwritten here lies in a reserved word. Since writing the second context gives
  // the clean block again, the reader neither refuses such values nor keeps them.
  Bytes noisy = settings;
  for (size_t at : {6u, 9u, 13u, 26u, 29u}) noisy[at] = 0xff;
  Context other;
  ASSERT_EQ(readInto(rt_context_read_settings, other.get(), noisy), 0);
  EXPECT_EQ(written(rt_context_write_settings, other.get()), settings);
  // Reading settings sets every change bit, so -1 here means that everything counts as changed.
  EXPECT_EQ(other.c.change_flags, -1);
}

TEST(RenderSceneStream, RecordsComeBackByteForByteInAnotherContext) {
  Context from, to;
  addReferenced(from.get());
  addReferenced(to.get());
  rt_material* gobo = rt_find_material(to.get(), "Gobo");
  const float somewhere[3] = {1, 2, 3}, ahead[3] = {0, 0, -1};

  // Each case writes a record of `from`, reads it into a fresh record of
  // `to`, writes that again and checks what the references came back as.
  struct Case {
    // std::function hides the record type, which lets cameras, lights, styles and whole contexts
    // share one table and one loop.
    const char* label;
    std::function<Bytes()> write;
    std::function<int(const Bytes&)> read;
    std::function<Bytes()> rewrite;
    std::function<void()> check;
  };
  rt_camera* camera = rt_get_camera(from.get(), 10);
  numberCameraFields(camera);
  rt_camera* cameraBack = rt_get_camera(to.get(), 10);

  // One light has no material and the other has one, so both forms of the optional reference are
  // covered.
  rt_light* bare = rendertest::buildLight(from.get(), 11, RT_LIGHT_SPOT, somewhere, ahead);
  rt_light* slide = rendertest::buildLight(from.get(), 12, RT_LIGHT_POINT, ahead, somewhere);
  const float matrix[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  // The extra float is -0.0 on purpose: it compares equal to 0.0, so only the sign bit, checked
  // further down, tells whether the value came through unchanged.
  ASSERT_EQ(rt_light_interface(slide, RT_LIGHT_MATERIAL, "Gobo", RT_LIGHT_FRAME_MATRIX, matrix, RT_LIGHT_FRAME_ORIGIN,
                               somewhere, RT_LIGHT_SOFTNESS, 3, RT_LIGHT_EXTRA_INT, 9, RT_LIGHT_EXTRA_FLOAT, -0.0,
                               RT_LIGHT_TWO_SIDED, 1, RT_END),
            0);
  rt_light* bareBack = rt_get_light(to.get(), 11);
  rt_light* slideBack = rt_get_light(to.get(), 12);

  rt_env* env = rendertest::buildEnv(from.get(), 13, somewhere, "sky.png", 3);
  ASSERT_EQ(rt_env_interface(env, RT_ENV_MATERIAL, "Gobo", RT_ENV_FOG_KIND, 2, RT_ENV_FOG_START, 1.5,
                             RT_ENV_FRAME_MATRIX, matrix, RT_END),
            0);
  rt_env* envBack = rt_get_env(to.get(), 13);

  rt_style* style = rt_get_style(from.get(), 14);
  fullStyle(style);
  rt_style* styleBack = rt_get_style(to.get(), 14);

  rt_object* object = fullObject(from.get(), 15);
  ASSERT_NE(object, nullptr);
  rt_object* objectBack = rt_get_object(to.get(), 15);

  // The settings block refers to its current records by number, so these must be records that
  // addReferenced also made in `to`. Nothing is written yet: the blocks are produced in the loop
  // at the end, after all these fields are set.
  from.c.camera = rt_find_camera(from.get(), kCameraNumber);
  from.c.environment = rt_find_env(from.get(), kEnvNumber);
  from.c.light = rt_find_light(from.get(), kLightNumber);
  from.c.time = 4;
  from.c.context_flags = RT_KEEP_LIGHT_MAPS;
  from.c.style_smoothing = 1;
  from.c.max_refraction_depth = 5;
  from.c.max_reflection_depth = 6;
  for (int i = 0; i < 6; ++i) from.c.render_settings_3_8[i] = uint32_t(i + 3);
  from.c.refraction_thresholds[1] = 0.5f;
  from.c.reflection_thresholds[2] = 0.25f;

  // The lambdas copy the function and record pointers, so a case stays valid after roundTrip
  // returns. The label and the check are placeholders that most callers below replace through
  // cases.back().
  const auto roundTrip = [](auto write, auto read, auto* record, auto* back) {
    return Case{"", [=] { return written(write, record); },
                [=](const Bytes& b) { return readInto(read, back, b); }, [=] { return written(write, back); },
                [] {}};
  };
  std::vector<Case> cases;
  cases.push_back(roundTrip(rt_camera_write, rt_camera_read, camera, cameraBack));
  cases.back().label = "camera";
  cases.push_back(roundTrip(rt_light_write, rt_light_read, bare, bareBack));
  cases.back().label = "light without material";
  cases.back().check = [&] { EXPECT_EQ(bareBack->material, nullptr); };
  cases.push_back(roundTrip(rt_light_write, rt_light_read, slide, slideBack));
  cases.back().label = "light with material and frame";
  cases.back().check = [&] {
    // The pointer must be the material of `to`, not that of `from`: a reference is resolved by
    // name in the context that does the reading. Comparing bytes alone would miss this, since both
    // materials have the same name.
    EXPECT_EQ(slideBack->material, gobo);
    EXPECT_EQ(std::memcmp(slideBack->frame->matrix, matrix, sizeof matrix), 0);
    EXPECT_TRUE(std::signbit(slideBack->extra_float));
  };
  cases.push_back(roundTrip(rt_env_write, rt_env_read, env, envBack));
  cases.back().label = "environment with material and image name";
  cases.back().check = [&] {
    EXPECT_EQ(envBack->material, gobo);
    EXPECT_STREQ(envBack->image_name, "sky.png");
  };
  cases.push_back(roundTrip(rt_style_write, rt_style_read, style, styleBack));
  cases.back().label = "style with its three groups";
  cases.back().check = [&] {
    EXPECT_EQ(styleBack->option_e, 19);
    EXPECT_STREQ(styleBack->name, "Ink");
  };
  cases.push_back(roundTrip(rt_object_write, rt_object_read, object, objectBack));
  cases.back().label = "object with every array";
  cases.back().check = [&] {
    EXPECT_EQ(objectBack->material, gobo);
    EXPECT_EQ(objectBack->style, rt_find_style(to.get(), kStyleId));
    EXPECT_EQ(objectBack->geometry[0].light_factors[3], 0.25f);
    // rt_check_faces gives the number of faces when the lists hold together, here the 2 faces of
    // the quad.
    EXPECT_EQ(rt_check_faces(&objectBack->geometry[0]), 2);
  };
  cases.push_back(roundTrip(rt_context_write_settings, rt_context_read_settings, from.get(), to.get()));
  cases.back().label = "render settings with current records";
  cases.back().check = [&] {
    EXPECT_EQ(to.c.camera, rt_find_camera(to.get(), kCameraNumber));
    EXPECT_EQ(to.c.environment, rt_find_env(to.get(), kEnvNumber));
    EXPECT_EQ(to.c.light, rt_find_light(to.get(), kLightNumber));
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The assertions stop the test at the first record that cannot be written or read, because the
    // comparison and the check after them would then look at a record that was never filled.
    const Bytes first = c.write();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(c.read(first), 0) << to.message();
    EXPECT_EQ(c.rewrite(), first);
    c.check();
  }
  // A read marks the whole record as changed, whatever the sender's marks were, so that nothing
  // computed from the old contents is taken as current.
  EXPECT_EQ(cameraBack->change_mask, 0xffffffffu);
  EXPECT_EQ(objectBack->flags, 0xffffffffu);
}

TEST(RenderSceneStream, AStyleBlockMayEndAfterItsFirstGroup) {
  Context ctx;
  rt_style* from = rt_get_style(ctx.get(), 1);
  fullStyle(from);
  Bytes block = written(rt_style_write, from);
  // Group 2 starts after the base fields, the name (4 + 4 for "Ink") and group 1.
  const size_t group2 = 74 + 8 + 3 * 4 + 12 + 3 * 4 + 8;
  // Cutting at group 2 and adding one zero word leaves a block that says no further group follows.
  block.resize(group2);
  block.insert(block.end(), 4, 0);
  rt_style* to = rt_get_style(ctx.get(), 2);
  // These differ from the 4, 18 and 19 that fullStyle wrote, so the checks below tell fields left
  // alone from fields read. Fields of an absent group keep their old values; option_c comes from
  // the part that is present and is replaced by 17.
  to->ramp_kind = 1, to->option_d = 2, to->option_e = 3;
  ASSERT_EQ(readInto(rt_style_read, to, block), 0) << ctx.message();
  EXPECT_EQ(to->option_c, 17);
  EXPECT_EQ(to->ramp_kind, 1);
  EXPECT_EQ(to->option_d, 2);
  EXPECT_EQ(to->option_e, 3);
}

TEST(RenderSceneStream, UnknownReferencesComeBackNullWithoutAMessage) {
  Context from, to;
  addReferenced(from.get());
  rt_light* light = rt_get_light(from.get(), 4);
  rt_env* env = rt_get_env(from.get(), 4);
  light->material = env->material = rt_find_material(from.get(), "Gobo");
  rt_object* object = fullObject(from.get(), 4);
  ASSERT_NE(object, nullptr);
  from.c.camera = rt_find_camera(from.get(), kCameraNumber);
  from.c.environment = rt_find_env(from.get(), kEnvNumber);
  from.c.light = rt_find_light(from.get(), kLightNumber);

  // `to` has a material, but not the one the blocks name. Setting it beforehand on the light and
  // the environment shows that a failed lookup clears the old pointer instead of leaving it.
  rt_material* stale = rt_new_material(to.get(), "Other");
  rt_light* lightBack = rt_get_light(to.get(), 4);
  rt_env* envBack = rt_get_env(to.get(), 4);
  rt_object* objectBack = rt_get_object(to.get(), 4);
  lightBack->material = envBack->material = stale;
  ASSERT_EQ(readInto(rt_light_read, lightBack, written(rt_light_write, light)), 0);
  ASSERT_EQ(readInto(rt_env_read, envBack, written(rt_env_write, env)), 0);
  ASSERT_EQ(readInto(rt_object_read, objectBack, written(rt_object_write, object)), 0);
  // A current camera is set first for the same reason: camera 99 must give way to null, because
  // the block asks for camera 1, which `to` does not have.
  to.c.camera = rt_get_camera(to.get(), 99);
  ASSERT_EQ(readInto(rt_context_read_settings, to.get(), written(rt_context_write_settings, from.get())), 0);
  EXPECT_EQ(lightBack->material, nullptr);
  EXPECT_EQ(envBack->material, nullptr);
  EXPECT_EQ(objectBack->material, nullptr);
  EXPECT_EQ(objectBack->style, nullptr);
  EXPECT_EQ(to.c.camera, nullptr);
  EXPECT_EQ(to.c.environment, nullptr);
  EXPECT_EQ(to.c.light, nullptr);
  // An unresolved reference is not an error: each read above answers 0, and the message must stay
  // empty too.
  EXPECT_STREQ(to.message(), "");
}

TEST(RenderSceneStream, AWrongVersionNamesItsRecordAndLeavesTheRecord) {
  Context ctx;
  addReferenced(ctx.get());
  rt_camera* camera = rt_find_camera(ctx.get(), kCameraNumber);
  numberCameraFields(camera);
  rt_light* light = rt_find_light(ctx.get(), kLightNumber);
  rt_env* env = rt_find_env(ctx.get(), kEnvNumber);
  rt_style* style = rt_find_style(ctx.get(), kStyleId);
  fullStyle(style);
  rt_object* object = fullObject(ctx.get(), 1);
  ASSERT_NE(object, nullptr);
  ctx.c.time = 3;
  // The record's block before and after the read, and the read itself.
  struct Case {
    int version;
    const char* message;
    std::function<Bytes()> write;
    std::function<int(const Bytes&)> read;
  };
  // Unlike in the round trip, the same record is written and read, so that its block can be
  // compared before and after the refused read.
  const auto of = [](auto write, auto read, auto* record) {
    return std::make_pair(std::function<Bytes()>([=] { return written(write, record); }),
                          std::function<int(const Bytes&)>([=](const Bytes& b) { return readInto(read, record, b); }));
  };
  const std::pair<std::function<Bytes()>, std::function<int(const Bytes&)>> ops[] = {
      of(rt_camera_write, rt_camera_read, camera),   of(rt_light_write, rt_light_read, light),
      of(rt_env_write, rt_env_read, env),            of(rt_style_write, rt_style_read, style),
      of(rt_object_write, rt_object_read, object),   of(rt_context_write_settings, rt_context_read_settings, ctx.get()),
  };
  // Entry i belongs to entry i of ops, so the two tables must keep the same order. Each version is
  // one that the reader of that entry does not know; the same number can be right for another
  // record, as 2 is for the camera and the object.
  const std::pair<int, const char*> wrong[] = {
      {1, "unknown camera version 1\n"}, {2, "unknown light version 2\n"},  {0, "unknown env version 0\n"},
      {2, "unknown style version 2\n"},  {1, "unknown object version 1\n"}, {2, "unknown camera version 2\n"},
  };
  for (size_t i = 0; i < std::size(ops); ++i) {
    SCOPED_TRACE(wrong[i].second);
    const Bytes before = ops[i].first();
    Bytes block = before;
    // The version is the first two bytes, high byte first, so version 1 becomes 00 01. The rest of
    // the block stays sound, which leaves the version as the only reason to refuse it.
    block[0] = uint8_t(wrong[i].first >> 8);
    block[1] = uint8_t(wrong[i].first);
    EXPECT_EQ(ops[i].second(block), -1);
    EXPECT_STREQ(ctx.message(), wrong[i].second);
    EXPECT_EQ(ops[i].first(), before);
  }
}

// An object block without material or style, built field by field so that
// each count can be made to lie.
struct ObjectBlock {
  // The defaults describe one valid triangle: 3 points, 1 face stored as {3, 0, 1, 2} and 1 normal
  // used by all three corners. Each count stands apart from the array it describes, so a case can
  // change one without the other following.
  int32_t points = 3, pointCapacity = 3, pointsWord = 3;
  std::vector<float> pointFloats = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  int32_t faces = 1, faceCapacity = 4, faceLength = 4, faceWord = 4;
  std::vector<int32_t> faceList = {3, 0, 1, 2};
  int32_t normals = 1, normalIndexCapacity = 4, normalIndexLength = 4, normalIndexWord = 4;
  std::vector<int32_t> normalIndices = {3, 0, 0, 0};

  Bytes bytes() const {
    BlockBuilder b;
    // Counts go through word, while array elements go through rawWord, which puts the low byte
    // first like the points in GoldenBlocks. The order here must match rt_object_write exactly;
    // the test below checks that by writing the object back.
    b.version(2).reals({1, 1}).word(0).word(2).word(0).word(0);
    b.reals({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    b.word(points).word(pointCapacity).word(pointsWord);
    for (float f : pointFloats) b.rawWord(std::bit_cast<int32_t>(f));
    b.word(0).word(0).word(0).word(0);
    b.word(faces).word(faceCapacity).word(faceLength).word(RT_FACES_COUNTED).word(0).word(faceWord);
    for (int32_t v : faceList) b.rawWord(v);
    b.word(0);
    b.word(normals).word(RT_FACES_COUNTED).word(normalIndexCapacity).word(normalIndexLength).word(normals);
    b.rawWord(0).rawWord(0).rawWord(std::bit_cast<int32_t>(1.0f));
    b.word(normalIndexWord);
    for (int32_t v : normalIndices) b.rawWord(v);
    b.word(0).word(0).word(0).word(0).word(0).word(0);
    return b.word(0).b;
  }
};

TEST(RenderSceneStream, HostileObjectBlocksAreRefusedWithTheObjectKept) {
  Context ctx;
  // The target starts as a quad, not as the triangle that ObjectBlock describes, so even a partly
  // applied block would change its bytes.
  rt_object* target = rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad());
  ASSERT_NE(target, nullptr);
  const Bytes kept = written(rt_object_write, target);
  {
    // The undamaged block has to be accepted first; otherwise the refusals below could come from a
    // mistake in ObjectBlock rather than from the damage. The hand-built block is 262 bytes long
    // and unpadded, while the writer rounds it up to 264.
    rt_object* probe = rt_get_object(ctx.get(), 2);
    ASSERT_EQ(readInto(rt_object_read, probe, ObjectBlock{}.bytes()), 0) << ctx.message();
    Bytes again = written(rt_object_write, probe);
    ASSERT_EQ(again.size(), ObjectBlock{}.bytes().size() + 2);  // 2 pad bytes
    again.resize(again.size() - 2);
    EXPECT_EQ(again, ObjectBlock{}.bytes());
  }
  const struct {
    const char* label;
    // Each case damages one thing and leaves the rest consistent. With 3 points only the indices 0
    // to 2 are valid, and with 1 normal only 0. A leading count of 4 needs 5 entries in a list of
    // 4. INT32_MAX points of 12 bytes wrap to -12 in 32 bits, which a plain comparison with the
    // block size would let through, so the size check has to be made in a wider type or by
    // division.
    std::function<void(ObjectBlock&)> damage;
  } cases[] = {
      {"points word disagrees with the point count", [](ObjectBlock& o) { o.pointsWord = 2; }},
      {"face list word disagrees with its capacity", [](ObjectBlock& o) { o.faceWord = 5; }},
      {"normal index word disagrees with its capacity", [](ObjectBlock& o) { o.normalIndexWord = 3; }},
      {"point count beyond the block", [](ObjectBlock& o) { o.points = o.pointCapacity = o.pointsWord = 1 << 28; }},
      {"point count that overflows 32 bits in bytes",
       [](ObjectBlock& o) { o.points = o.pointCapacity = o.pointsWord = INT32_MAX; }},
      {"face index equal to the point count", [](ObjectBlock& o) { o.faceList[3] = 3; }},
      {"negative face index", [](ObjectBlock& o) { o.faceList[1] = -1; }},
      {"normal index equal to the normal count", [](ObjectBlock& o) { o.normalIndices[2] = 1; }},
      {"face past the list length", [](ObjectBlock& o) { o.faceList[0] = 4; }},
      {"two faces in a list of one", [](ObjectBlock& o) { o.faces = 2; }},
      {"length past the capacity", [](ObjectBlock& o) { o.faceLength = 5; }},
      {"negative point count", [](ObjectBlock& o) { o.points = -1; }},
      {"negative face count", [](ObjectBlock& o) { o.faces = -3; }},
      {"negative list capacity", [](ObjectBlock& o) { o.faceCapacity = -4; }},
      {"point capacity above the count", [](ObjectBlock& o) { o.pointCapacity = 4; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectBlock damaged;
    c.damage(damaged);
    // The message is cleared so that the text left by the previous case cannot satisfy the check
    // below.
    ctx.c.message[0] = '\0';
    EXPECT_EQ(readInto(rt_object_read, target, damaged.bytes()), -1);
    EXPECT_NE(std::string(ctx.message()).find("rt_object_read: "), std::string::npos) << ctx.message();
    EXPECT_EQ(written(rt_object_write, target), kept);
  }
  const Bytes valid = ObjectBlock{}.bytes();
  // Every shorter prefix is tried, the empty one included, so the data ends once inside or before
  // each field. The object must stay as it was even when the cut comes after most arrays have been
  // read.
  for (size_t n = 0; n < valid.size(); ++n) {
    ASSERT_EQ(rt_object_read(target, valid.data(), int(n)), -1) << n;
    ASSERT_EQ(written(rt_object_write, target), kept) << n;
  }
  // Memory refused at each array: nothing kept of the block, nothing leaked.
  const Bytes full = written(rt_object_write, fullObject(ctx.get(), 3));
  // The refusal point moves up by one allocation per turn until the read gets all the memory it
  // needs, so a failure is tried at each allocation without knowing how many there are. The inner
  // scope ends the CountingMemory before the target is written out for comparison. The limit of 20
  // keeps a reader that never succeeds from looping for ever.
  for (long refuseFrom = 1;; ++refuseFrom) {
    {
      rendertest::CountingMemory memory(refuseFrom);
      if (readInto(rt_object_read, target, full) == 0) break;
      ASSERT_EQ(memory.live(), 0) << refuseFrom;
    }
    ASSERT_EQ(written(rt_object_write, target), kept) << refuseFrom;
    ASSERT_LT(refuseFrom, 20);
  }
  // The last turn of the loop succeeded, so the target now holds the full object.
  EXPECT_EQ(written(rt_object_write, target), full);
  // Still usable: its own tokens work and a sound block replaces it.
  int points = 0;
  ASSERT_EQ(rt_object_interface(target, RT_GET | RT_OBJECT_N_POINTS, &points, RT_END), 0);
  EXPECT_EQ(points, 4);
  EXPECT_EQ(rt_check_faces(&target->geometry[0]), 2);
  ASSERT_EQ(readInto(rt_object_read, target, valid), 0);
  EXPECT_EQ(rt_check_faces(&target->geometry[0]), 1);
}

TEST(RenderSceneStream, DataTokensCarryTheBlocks) {
  Context ctx;
  addReferenced(ctx.get());
  rt_camera* camera = rt_find_camera(ctx.get(), kCameraNumber);
  numberCameraFields(camera);
  rt_object* object = rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad());
  ASSERT_NE(object, nullptr);
  uint8_t* bytes = nullptr;
  int size = 0;
  ASSERT_EQ(rt_camera_interface(camera, RT_GET | RT_CAMERA_DATA, &bytes, &size, RT_END), 0);
  ASSERT_EQ(size, 108);
  rt_camera* back = rt_get_camera(ctx.get(), 2);
  // The flags are cleared so that the bit checked below can only come from setting the camera's
  // data.
  object->flags = 0;
  ASSERT_EQ(rt_camera_interface(back, RT_CAMERA_DATA, bytes, size, RT_END), 0);
  EXPECT_EQ(back->width, 19);
  EXPECT_NE(object->flags & RT_OBJECT_CAMERA_CHANGED, 0u);  // the camera changed
  // The cut must be larger than the padding to reach real data: 108 - 8 = 100 is short of the 106
  // bytes the camera needs, while cutting just 2 would remove nothing but pad.
  EXPECT_EQ(rt_camera_interface(back, RT_CAMERA_DATA, bytes, size - 8, RT_END), -1);
  EXPECT_NE(std::string(ctx.message()).find("rt_camera_read"), std::string::npos);
  // Without a place for the size the bytes would be useless to the caller, so the pointer is set
  // to null while the call still answers 0.
  ASSERT_EQ(rt_camera_interface(camera, RT_GET | RT_CAMERA_DATA, &bytes, nullptr, RT_END), 0);
  EXPECT_EQ(bytes, nullptr);

  // The other records through their tokens: get, set into a second record,
  // and the set form fails on a short block.
  const struct {
    const char* label;
    std::function<int(int, uint8_t**, int*)> get;
    std::function<int(const uint8_t*, int)> set;
  } tokens[] = {
      {"light", [&](int t, uint8_t** b, int* s) { return rt_light_interface(rt_find_light(ctx.get(), kLightNumber), t | RT_LIGHT_DATA, b, s, RT_END); },
       [&](const uint8_t* b, int s) { return rt_light_interface(rt_get_light(ctx.get(), 20), RT_LIGHT_DATA, b, s, RT_END); }},
      {"environment", [&](int t, uint8_t** b, int* s) { return rt_env_interface(rt_find_env(ctx.get(), kEnvNumber), t | RT_ENV_DATA, b, s, RT_END); },
       [&](const uint8_t* b, int s) { return rt_env_interface(rt_get_env(ctx.get(), 20), RT_ENV_DATA, b, s, RT_END); }},
      {"style", [&](int t, uint8_t** b, int* s) { return rt_style_interface(rt_find_style(ctx.get(), kStyleId), t | RT_STYLE_DATA, b, s, RT_END); },
       [&](const uint8_t* b, int s) { return rt_style_interface(rt_get_style(ctx.get(), 20), RT_STYLE_DATA, b, s, RT_END); }},
      {"object", [&](int t, uint8_t** b, int* s) { return rt_object_interface(object, t | RT_OBJECT_DATA, b, s, RT_END); },
       [&](const uint8_t* b, int s) { return rt_object_interface(rt_get_object(ctx.get(), 20), RT_OBJECT_DATA, b, s, RT_END); }},
  };
  // Setting goes into record 20 and not into the source, so success does not depend on the record
  // already holding the same data. The pointer and size from the first get serve both set calls,
  // so that get has to come before them and the null-size get after.
  for (const auto& t : tokens) {
    SCOPED_TRACE(t.label);
    ASSERT_EQ(t.get(RT_GET, &bytes, &size), 0);
    EXPECT_EQ(t.set(bytes, size), 0) << ctx.message();
    EXPECT_EQ(t.set(bytes, size - 8), -1);
    ASSERT_EQ(t.get(RT_GET, &bytes, nullptr), 0);
    EXPECT_EQ(bytes, nullptr);
  }
}

}  // namespace
