// Render objects: the token interface, the index checks that keep derived
// data inside the arrays, the derived data against computations made here,
// change marking, and the release of everything an object owns.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kyrelrender/mapping.h"
#include "kyrelrender/ray.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"

using rendertest::Context;
using rendertest::CountingMemory;
using rendertest::MeshInput;

namespace {

// Every bit set: the state in which a new object and its geometry records start, with all derived
// data still to be computed.
constexpr uint32_t kAll = 0xffffffffu;

// Brings the normals up to date before reading, so a caller sees the effect of its last change.
// Face f occupies the floats 3f to 3f + 2; the index is not checked and must be below the face
// count.
std::vector<float> faceNormal(rt_geometry& g, int face) {
  rt_update_face_normals(&g);
  return {g.face_normals[3 * face], g.face_normals[3 * face + 1], g.face_normals[3 * face + 2]};
}

TEST(RenderObject, NewObjectDefaultsAndLookUp) {
  Context ctx;
  EXPECT_EQ(rt_find_object(ctx.get(), 7), nullptr);
  rt_object* o = rt_get_object(ctx.get(), 7);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(rt_get_object(ctx.get(), 7), o);
  EXPECT_EQ(ctx.c.objects, o);
  EXPECT_EQ(o->render_flags, 2);
  EXPECT_EQ(o->flags, kAll);
  for (const rt_geometry& g : o->geometry) {
    EXPECT_EQ(g.flags, kAll);
    EXPECT_EQ(g.context, ctx.get());
  }
  for (rt_material* m : o->private_materials) ASSERT_NE(m, nullptr);
  EXPECT_EQ(ctx.c.materials, nullptr);  // private materials enter no list
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Compares bytes, so the matrix must match exactly, down to the sign of its zeros.
  EXPECT_EQ(std::memcmp(o->texture_transform->matrix, identity, sizeof identity), 0);
  // Deletion takes the object out of the context's list and also clears the caller's pointer,
  // hence the two checks that follow.
  rt_delete_object(ctx.get(), &o);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(ctx.c.objects, nullptr);
}

TEST(RenderObjectTokens, PointsBeforeTheirCountFail) {
  Context ctx;
  rt_object* o = rt_get_object(ctx.get(), 1);
  const float p[3] = {1, 2, 3};
  // A list is worked through from left to right, so the point count has to come before the points
  // whose length it gives.
  EXPECT_EQ(rt_object_interface(o, RT_OBJET_POINTS, p, RT_END), -1);
  EXPECT_STREQ(ctx.message(), "rt_object_interface: # pts is 0, cant get RT_OBJET_POINTS\n");
  EXPECT_EQ(o->geometry[0].points, nullptr);
}

// The quad has four points and one face. Setting 4 points or 1 face again keeps the array, while 5
// points or 2 faces release it, because its size would no longer match the count.
TEST(RenderObjectTokens, TheSameCountKeepsTheArraysAnotherReleasesThem) {
  struct Row {
    int token;
    int count;  // set after the arrays of count 4
    bool kept;
  };
  for (const Row& row : {Row{RT_OBJECT_N_POINTS, 4, true}, Row{RT_OBJECT_N_POINTS, 5, false},
                         Row{RT_OBJECT_N_FACES, 1, true}, Row{RT_OBJECT_N_FACES, 2, false}}) {
    Context ctx;
    rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad());
    ASSERT_NE(o, nullptr);
    const bool points = row.token == RT_OBJECT_N_POINTS;
    ASSERT_EQ(rt_object_interface(o, row.token, row.count, RT_END), 0);
    // Only whether the pointer is null is looked at; the array itself is not read. The cast gives
    // both branches one common type.
    const void* array = points ? static_cast<void*>(o->geometry[0].points) : o->geometry[0].face_list;
    EXPECT_EQ(array != nullptr, row.kept) << row.token << " " << row.count;
  }
}

TEST(RenderObjectTokens, TrianglesAndQuadsAreStoredCountPrefixed) {
  Context ctx;
  rt_object* o = rt_get_object(ctx.get(), 1);
  // Six plain indices become eight stored ints, since each face gets its count in front: 2 * (3 +
  // 1) = 8.
  const int triangles[] = {0, 1, 2, 2, 3, 0};
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_FACES, 2, RT_OBJECT_FACE_TYPE, int(RT_FACES_TRIANGLES),
                                RT_OBJECT_FACES, triangles, RT_END),
            0);
  int length = 0;
  int back[8] = {};
  ASSERT_EQ(rt_object_interface(o, RT_GET + RT_OBJECT_FACES_LENGTH, &length, RT_GET + RT_OBJECT_FACES, back, RT_END),
            0);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(std::vector<int>(back, back + 8), (std::vector<int>{3, 0, 1, 2, 3, 2, 3, 0}));

  const int quads[] = {0, 1, 2, 3, 3, 2, 1, 0};
  // The face count of 2 set earlier still holds, so the new list takes 2 * (4 + 1) = 10 ints.
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_FACE_TYPE, int(RT_FACES_QUADS), RT_OBJECT_FACES, quads, RT_END), 0);
  // Refers to the geometry record and not to its list, so it stays good when the next call
  // replaces the list.
  const rt_geometry& g = o->geometry[0];
  EXPECT_EQ(g.face_list_capacity, 10);
  EXPECT_EQ(std::vector<int>(g.face_list, g.face_list + 10), (std::vector<int>{4, 0, 1, 2, 3, 4, 3, 2, 1, 0}));

  // A triangle and a quad with their counts already in place: 4 + 5 = 9 ints, stored just as
  // given.
  const int counted[] = {3, 0, 1, 2, 4, 0, 1, 2, 3};
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_FACE_TYPE, int(RT_FACES_COUNTED), RT_OBJECT_FACES, counted, RT_END), 0);
  EXPECT_EQ(g.face_list_length, 9);
  EXPECT_EQ(std::vector<int>(g.face_list, g.face_list + 9), std::vector<int>(counted, counted + 9));
}

// The single type value is used for faces, normals and uvs alike, and nullArray passes a null
// pointer in place of the data.
struct MessageCase {
  const char* label;
  int token;
  bool nullArray;
  int points, faces, normals, uvs, type;
  const char* message;
};

// Each row spoils one condition and leaves the others met, so that the message can come from that
// one check only. An unknown type is 0, 4 or 7 here.
const MessageCase kMessageCases[] = {
    {"points_without_count", RT_OBJET_POINTS, false, 0, 1, 1, 1, 1,
     "rt_object_interface: # pts is 0, cant get RT_OBJET_POINTS\n"},
    {"faces_without_count", RT_OBJECT_FACES, false, 4, 0, 1, 1, 1,
     "rt_object_interface: # faces is 0, cant get RT_OBJECT_FACES\n"},
    {"faces_of_unknown_type", RT_OBJECT_FACES, false, 4, 1, 1, 1, 7,
     "rt_object_interface: # face type is unknown, cant get RT_OBJECT_FACES\n"},
    {"vertex_normals_without_count", RT_OBJET_NORM_POINTS, false, 0, 1, 1, 1, 1,
     "rt_object_interface: # pts is 0, cant get RT_OBJET_NORM_POINTS\n"},
    {"vertex_normals_null", RT_OBJET_NORM_POINTS, true, 4, 1, 1, 1, 1,
     "rt_object_interface: NULL ptr for vertex normals\n"},
    {"face_normals_without_count", RT_OBJECT_NORM_FACES, false, 4, 0, 1, 1, 1,
     "rt_object_interface: # faces is 0, cant get RT_OBJECT_NORM_FACES\n"},
    {"face_normals_null", RT_OBJECT_NORM_FACES, true, 4, 1, 1, 1, 1, "rt_object_interface: NULL ptr for face normals\n"},
    {"normals_without_count", RT_OBJET_NORMALS, false, 4, 1, 0, 1, 1,
     "rt_object_interface: # n_normals is 0, cant get RT_OBJET_NORMALS\n"},
    {"normal_indices_without_faces", RT_OBJECT_NORMAL_INDICES, false, 4, 0, 1, 1, 1,
     "rt_object_interface: # faces is 0, cant get RT_OBJECT_NORMAL_INDICES\n"},
    {"normal_indices_of_unknown_type", RT_OBJECT_NORMAL_INDICES, false, 4, 1, 1, 1, 0,
     "rt_object_interface: # normal type is unknown, cant get RT_OBJECT_NORMAL_INDICES\n"},
    {"point_uvs_without_count", RT_OBJET_UV_POINTS, false, 0, 1, 1, 1, 1,
     "rt_object_interface: # pts is 0, cant get RT_OBJET_UV_POINTS\n"},
    {"uvs_without_count", RT_OBJET_UVS, false, 4, 1, 1, 0, 1, "rt_object_interface: # n_uvs is 0, cant get RT_OBJET_UVS\n"},
    {"uv_indices_without_faces", RT_OBJECT_UV_INDICES, false, 4, 0, 1, 1, 1,
     "rt_object_interface: # faces is 0, cant get RT_OBJECT_UV_INDICES\n"},
    {"uv_indices_of_unknown_type", RT_OBJECT_UV_INDICES, false, 4, 1, 1, 1, 4,
     "rt_object_interface: # uv type is unknown, cant get RT_OBJECT_UV_INDICES\n"},
    {"negative_face_count_in_a_list", RT_OBJECT_FACES, false, 4, 1, 1, 1, 1,
     "rt_object_interface: a face count is negative or the list too long, cant get RT_OBJECT_FACES\n"},
};

class ObjectMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(ObjectMessage, FailsWithItsMessageAndEndsTheList) {
  const MessageCase& c = GetParam();
  Context ctx;
  rt_object* o = rt_get_object(ctx.get(), 1);
  // This call must succeed even with an unknown type: types are stored unchecked and refused only
  // when an array that depends on them arrives.
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_POINTS, c.points, RT_OBJECT_N_FACES, c.faces, RT_OBJECT_N_NORMALS,
                                c.normals, RT_OBJECT_N_UVS, c.uvs, RT_OBJECT_FACE_TYPE, c.type, RT_OBJECT_NORMAL_TYPE,
                                c.type, RT_OBJECT_UV_TYPE, c.type, RT_END),
            0);
  // A list that starts with a negative count for the list case.
  const int data[16] = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const int* array = c.nullArray ? nullptr : data;
  // The user word behind the failing token is a probe. It stays 0 if the list ends at the failure,
  // and would be 9 if the call went on.
  EXPECT_EQ(rt_object_interface(o, c.token, array, RT_OBJECT_USER, 9, RT_END), -1);
  EXPECT_STREQ(ctx.message(), c.message);
  EXPECT_EQ(o->user_word, 0u) << "the list goes on after a failure";
  EXPECT_EQ(o->geometry[0].face_list, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Render, ObjectMessage, testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RenderObjectTokens, UnknownTokensKeepTheirFlagBitsInTheMessage) {
  Context ctx;
  rt_object* o = rt_get_object(ctx.get(), 1);
  int value = 0;
  // The message must show the whole sum, not the bare 209 left after the flag bits are taken off.
  EXPECT_EQ(rt_object_interface(o, RT_GET + RT_COLOUR_SCALE + 209, &value, RT_END), -1);
  EXPECT_EQ(std::string(ctx.message()), "rt_object_interface: unknown token " +
                                            std::to_string(RT_GET + RT_COLOUR_SCALE + 209) + "\n");
  EXPECT_EQ(rt_object_interface(o, 174, 0, RT_END), -1);
  EXPECT_STREQ(ctx.message(), "rt_object_interface: unknown token 174\n");
}

TEST(RenderObjectTokens, ASetOfAReadOnlyTokenTakesNoValue) {
  for (int token : {RT_OBJECT_FACES_LENGTH, RT_OBJECT_NORMAL_INDICES_LENGTH, RT_OBJECT_UV_INDICES_LENGTH,
                    RT_OBJECT_CONTENTS, RT_OBJECT_BOUNDS, RT_OBJECT_FIRST_FACE, RT_OBJECT_LAST_FACE}) {
    Context ctx;
    rt_object* o = rt_get_object(ctx.get(), 1);
    // A shallow copy used for comparison alone. It shares the object's pointers, so it must not be
    // released.
    rt_object before = *o;
    // The token is followed directly by the next token. Were a value taken for it, RT_OBJECT_USER
    // would be swallowed and the user word would not become 5.
    ASSERT_EQ(rt_object_interface(o, token, RT_OBJECT_USER, 5, RT_END), 0) << token;
    EXPECT_EQ(o->user_word, 5u) << token;
    // Put back to its starting value so that the byte comparison shows only changes made by the
    // read-only token.
    o->user_word = 0;
    EXPECT_EQ(std::memcmp(&before, o, sizeof before), 0) << token;
  }
}

TEST(RenderObjectTokens, ASetOfTheIdReadsIntoThePointer) {
  Context ctx;
  rt_object* o = rt_get_object(ctx.get(), 42);
  int set = 0, got = 0;
  // Both forms write through the pointer, so the id cannot be changed this way. A plain int passed
  // here would be taken for an address.
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_ID, &set, RT_GET + RT_OBJECT_ID, &got, RT_END), 0);
  EXPECT_EQ(set, 42);
  EXPECT_EQ(got, 42);
}

TEST(RenderObjectTokens, ContentsFollowEachArray) {
  Context ctx;
  rt_object* o = rt_get_object(ctx.get(), 1);
  // One array serves all float tokens: twelve values are enough for four points or normals, and
  // more than four uv pairs or one face normal need.
  const float f[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const int quad[4] = {0, 1, 2, 3};
  struct Step {
    int token;
    const void* array;
    int bits;  // added by the step
  };
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_POINTS, 4, RT_OBJECT_N_FACES, 1, RT_OBJECT_N_NORMALS, 4,
                                RT_OBJECT_N_UVS, 4, RT_OBJECT_FACE_TYPE, 3, RT_OBJECT_NORMAL_TYPE, 3,
                                RT_OBJECT_UV_TYPE, 3, RT_END),
            0);
  // Grows with each step, so a step that loses an earlier bit fails just like one that does not
  // set its own. The face normals step brings two bits, as the centres are reported along with
  // them.
  int expected = 0;
  for (const Step& s : {Step{RT_OBJET_POINTS, f, RT_HAS_POINTS}, Step{RT_OBJET_NORM_POINTS, f, RT_HAS_VERTEX_NORMALS},
                        Step{RT_OBJET_UV_POINTS, f, RT_HAS_POINT_UVS}, Step{RT_OBJECT_FACES, quad, RT_HAS_FACES},
                        Step{RT_OBJECT_NORM_FACES, f, RT_HAS_FACE_NORMALS | RT_HAS_FACE_CENTRES},
                        Step{RT_OBJET_NORMALS, f, RT_HAS_NORMALS},
                        Step{RT_OBJECT_NORMAL_INDICES, quad, RT_HAS_NORMAL_INDICES}, Step{RT_OBJET_UVS, f, RT_HAS_UVS},
                        Step{RT_OBJECT_UV_INDICES, quad, RT_HAS_UV_INDICES}}) {
    ASSERT_EQ(rt_object_interface(o, s.token, s.array, RT_END), 0) << s.token << ctx.message();
    expected |= s.bits;
    // Starts at a value that no union of the bits gives, so a get that writes nothing is noticed.
    int contents = -1;
    ASSERT_EQ(rt_object_interface(o, RT_GET + RT_OBJECT_CONTENTS, &contents, RT_END), 0);
    EXPECT_EQ(contents, expected) << "after token " << s.token;
  }
}

TEST(RenderObjectTokens, StyleByIdAndMinusOneWhenThereIsNone) {
  Context ctx;
  rt_object* o = rt_get_object(ctx.get(), 1);
  rt_get_style(ctx.get(), 5);
  int id = 0;
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_STYLE, 5, RT_GET + RT_OBJECT_STYLE, &id, RT_END), 0);
  EXPECT_EQ(id, 5);
  // No style has the id 6. The call still succeeds, but it drops style 5 instead of keeping it,
  // and reading back gives -1.
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_STYLE, 6, RT_GET + RT_OBJECT_STYLE, &id, RT_END), 0);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(o->style, nullptr);
}

TEST(RenderObjectTokens, MaterialFoundEqualAndNotFound) {
  Context ctx;
  rt_material* wood = rt_new_material(ctx.get(), "Wood");
  rt_object* o = rt_get_object(ctx.get(), 1);
  // A new object has all its flags set, which would hide what the material token marks.
  o->flags = 0;
  char name[RT_NAME_SIZE] = "x";
  // Without a material the name reads as an empty string; the "x" put there beforehand proves that
  // the buffer was written.
  ASSERT_EQ(rt_object_interface(o, RT_GET + RT_OBJECT_MATERIAL, name, RT_END), 0);
  EXPECT_STREQ(name, "");

  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_MATERIAL, "Wood", RT_END), 0);
  EXPECT_EQ(o->material, wood);
  EXPECT_EQ(o->range_materials[0], wood);
  EXPECT_EQ(o->flags, uint32_t(RT_OBJECT_SHADING_CHANGED));
  ASSERT_EQ(rt_object_interface(o, RT_GET + RT_OBJECT_MATERIAL, name, RT_END), 0);
  EXPECT_STREQ(name, "Wood");

  // Setting the material the object already has must mark nothing, so that no shading work is
  // repeated.
  o->flags = 0;
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_MATERIAL, "Wood", RT_END), 0);
  EXPECT_EQ(o->flags, 0u);

  // An unknown name is no error: it clears the object's material. The entry for range 0 is left
  // alone, so after this the two no longer agree.
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_MATERIAL, "Stone", RT_END), 0);
  EXPECT_EQ(o->material, nullptr);
  EXPECT_EQ(o->range_materials[0], wood);
}

TEST(RenderObjectTokens, ArraysAndTheTextureTransformReadBack) {
  Context ctx;
  MeshInput sphere = rendertest::sphere(4, 6);
  rt_object* o = rendertest::buildObject(ctx.get(), 1, sphere);
  ASSERT_NE(o, nullptr);
  // A get is given no buffer size and writes the whole array, so each buffer is sized from the
  // input mesh.
  std::vector<float> points(sphere.points.size()), normals(points.size()), uvs(sphere.uvs.size());
  const float matrix[9] = {2, 0, 0, 0, 3, 0, 0, 0, 4}, origin[3] = {1, 2, 3};
  float matrixBack[9], originBack[3];
  // Sets and gets share one list: the matrix and the translation are set first and read back
  // further along in the same call.
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_MATRIX, matrix, RT_OBJECT_TRANSLATION, origin,   //
                                RT_GET + RT_OBJET_POINTS, points.data(),                      //
                                RT_GET + RT_OBJET_NORM_POINTS, normals.data(),                //
                                RT_GET + RT_OBJET_UV_POINTS, uvs.data(),                      //
                                RT_GET + RT_OBJECT_MATRIX, matrixBack,                        //
                                RT_GET + RT_OBJECT_TRANSLATION, originBack, RT_END),
            0);
  EXPECT_EQ(points, sphere.points);
  EXPECT_EQ(normals, sphere.vertexNormals);
  EXPECT_EQ(uvs, sphere.uvs);
  EXPECT_EQ(std::memcmp(matrixBack, matrix, sizeof matrix), 0);
  EXPECT_EQ(std::memcmp(originBack, origin, sizeof origin), 0);
}

// Mends: sizes in 64 bits, refused memory, lists that would walk backwards.

TEST(RenderObjectMends, ArraySizesAreComputedIn64Bits) {
  Context ctx;
  rt_object* o = rt_get_object(ctx.get(), 1);
  const float p[3] = {0, 0, 0};
  // The second argument limits how much memory is granted, so the huge request is refused without
  // being tried. largest() still reports the size that was asked for.
  CountingMemory memory(0, 1 << 20);
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_POINTS, INT_MAX, RT_OBJET_POINTS, p, RT_END), -1);
  EXPECT_STREQ(ctx.message(), "rt_object_interface: out of memory, cant get RT_OBJET_POINTS\n");
  // 2147483647 points of 12 bytes are 25769803764 bytes. In 32 unsigned bits that would wrap to
  // 4294967284, so the size seen here shows which arithmetic was used.
  EXPECT_EQ(memory.largest(), size_t(INT_MAX) * 3 * sizeof(float));
  EXPECT_EQ(o->geometry[0].points, nullptr);
  // The capacity must stay in step with the null array; a stale capacity would make a later set
  // believe there is room.
  EXPECT_EQ(o->geometry[0].point_capacity, 0);

  // Five ints per quad pass the int range: refused before any read.
  const int quad[4] = {0, 1, 2, 3};
  // INT_MAX / 4 is 536870911. Four indices a face still fit an int, but with the count in front it
  // is 2684354555, which does not. The source holds only one quad, so it must not be read for
  // more.
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_FACES, INT_MAX / 4, RT_OBJECT_FACE_TYPE, 3, RT_OBJECT_FACES, quad,
                                RT_END),
            -1);
  EXPECT_STREQ(ctx.message(), "rt_object_interface: the list is too long, cant get RT_OBJECT_FACES\n");
  // One count that takes the walk past the int range.
  const int huge[1] = {INT_MAX};
  // The source has a single int. Its count alone carries the position past INT_MAX, so the walk
  // has to stop before it looks for the second face.
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_FACES, 2, RT_OBJECT_FACE_TYPE, 1, RT_OBJECT_FACES, huge, RT_END), -1);
  EXPECT_EQ(o->geometry[0].face_list, nullptr);
}

TEST(RenderObjectMends, RefusedMemoryLeavesTheOldList) {
  Context ctx;
  rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::quadGrid(20));
  ASSERT_NE(o, nullptr);
  const rt_geometry& g = o->geometry[0];
  // A copy of the values, since comparing against the live list could not show that it was
  // changed.
  const std::vector<int> old(g.face_list, g.face_list + g.face_list_length);
  std::vector<int> triangles(3 * 400, 0);
  // Created after the object, so it counts only what the next call allocates. The 400 triangles
  // need 1600 ints, 6400 bytes, which is over the limit of 1000.
  CountingMemory memory(0, 1000);
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_FACE_TYPE, 2, RT_OBJECT_FACES, triangles.data(), RT_END), -1);
  EXPECT_STREQ(ctx.message(), "rt_object_interface: out of memory, cant get RT_OBJECT_FACES\n");
  EXPECT_EQ(std::vector<int>(g.face_list, g.face_list + g.face_list_length), old);
  // Zero means that the failed call left no half-built list behind.
  EXPECT_EQ(memory.live(), 0);
}

TEST(RenderObjectMends, IndicesOutsideTheirTablesGiveUnusableFaces) {
  Context ctx;
  // Two quads over six points; then only four points remain.
  const float six[18] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0};
  const int quads[8] = {0, 1, 2, 3, 1, 4, 5, 2};
  rt_object* o = rt_get_object(ctx.get(), 1);
  // The second point count releases the points but not the face list. Face 1 therefore keeps the
  // indices 4 and 5 while only the points 0 to 3 exist.
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_POINTS, 6, RT_OBJECT_N_FACES, 2, RT_OBJECT_FACE_TYPE, 3,
                                RT_OBJET_POINTS, six, RT_OBJECT_FACES, quads, RT_OBJECT_N_POINTS, 4, RT_OBJET_POINTS,
                                six, RT_END),
            0);
  rt_geometry& g = o->geometry[0];
  // The result is the number of usable faces. Face 0 uses the points 0 to 3 and still counts; face
  // 1 does not.
  EXPECT_EQ(rt_check_faces(&g), 1);
  EXPECT_EQ(faceNormal(g, 0), (std::vector<float>{0, 0, 1}));
  // An unusable face keeps its slot and gets a zero normal, so the numbers of the faces after it
  // do not shift.
  EXPECT_EQ(faceNormal(g, 1), (std::vector<float>{0, 0, 0}));
  rt_update_face_centres(&g);
  EXPECT_EQ(std::vector<float>(g.face_centres + 3, g.face_centres + 6), (std::vector<float>{0, 0, 0}));
  float bounds[6];
  ASSERT_EQ(rt_object_interface(o, RT_GET + RT_OBJECT_BOUNDS, bounds, RT_END), 0);
  // The largest x: 1 from the first quad. It would be 2 if the points of the second one were
  // counted.
  EXPECT_EQ(bounds[3], 1);  // the far face adds nothing

  // A normal index past the normal table makes its face unusable too.
  const float normals[6] = {0, 0, 1, 0, 0, 1};
  // The second face's third index is 2, but a table of two normals ends at 1.
  const int normalIndices[8] = {0, 1, 0, 1, 0, 1, 2, 0};
  // All six points come back first, so the point indices are valid again and only the normal index
  // can rule out the second face.
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_POINTS, 6, RT_OBJET_POINTS, six, RT_OBJECT_N_NORMALS, 2,
                                RT_OBJET_NORMALS, normals, RT_OBJECT_NORMAL_TYPE, 3, RT_OBJECT_NORMAL_INDICES,
                                normalIndices, RT_END),
            0);
  EXPECT_EQ(rt_check_faces(&g), 1);
  EXPECT_EQ(faceNormal(g, 0), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(faceNormal(g, 1), (std::vector<float>{0, 0, 0}));
}

TEST(RenderObjectMends, CountedListsThatDoNotFitTheirCounts) {
  struct Row {
    const char* label;
    std::vector<int> list;  // stored by hand: blocks read later bypass the token
    int faces;
    int usable;
  };
  // The empty face is passed over and the triangle after it counts. A quad with two indices left
  // is not usable. After -2 the walk cannot know where the next face starts, so the triangle
  // behind it is not reached. Faces missing from the list add nothing to the one found.
  const Row rows[] = {{"zero_count", {0, 3, 0, 1, 2}, 2, 1},
                      {"past_the_list", {3, 0, 1, 2, 4, 0, 1}, 2, 1},
                      {"negative_count_stops_the_walk", {-2, 0, 3, 0, 1, 2}, 2, 0},
                      {"more_faces_than_listed", {3, 0, 1, 2}, 3, 1}};
  for (const Row& row : rows) {
    Context ctx;
    rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad());
    rt_geometry& g = o->geometry[0];
    // The object later releases this list itself, so the replacement must come from the library's
    // own allocator, as the old one did.
    rt_free(g.face_list);
    g.face_list = static_cast<int*>(rt_calloc(row.list.size(), sizeof(int)));
    std::memcpy(g.face_list, row.list.data(), row.list.size() * sizeof(int));
    // Length and capacity both describe the new block; the walk relies on them to stay inside it.
    g.face_list_length = g.face_list_capacity = int(row.list.size());
    g.face_count = row.faces;
    // Without the flags the faces would still pass as checked, and the new list would not be
    // looked at.
    g.flags = kAll;
    EXPECT_EQ(rt_check_faces(&g), row.usable) << row.label;
    // Nothing is compared after these three: they only have to get through each broken list.
    rt_update_face_normals(&g);
    rt_update_face_centres(&g);
    rt_update_object_bounds(o);
  }
}

// Derived data, against computations made here.

struct PlanarCase {
  const char* label;
  std::vector<float> points;
};

// The last two rows enclose no area, so no direction can be derived and the expected normal is
// zero.
const PlanarCase kPlanarCases[] = {
    {"triangle_xy", {0, 0, 0, 2, 0, 0, 0, 1, 0}},
    {"triangle_tilted", {1, 2, 3, 4, -1, 0.5f, -2, 0, 7}},
    {"quad_tilted", {0, 0, 0, 1, 0, 1, 1, 2, 1, 0, 2, 0}},
    {"pentagon_yz", {0, 0, 0, 0, 2, 0, 0, 3, 1, 0, 1, 3, 0, -1, 1}},
    {"degenerate_line", {0, 0, 0, 1, 1, 1, 2, 2, 2}},
    {"degenerate_point", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
};

class PlanarFace : public testing::TestWithParam<PlanarCase> {};

// For triangle_xy the edges (2, 0, 0) and (0, 1, 0) give the product (0, 0, 2), hence the normal
// (0, 0, 1). The centre is the mean of the corners, (2/3, 1/3, 0).
TEST_P(PlanarFace, NewellNormalIsTheUnitCrossProductAndTheCentreTheMean) {
  const std::vector<float>& p = GetParam().points;
  const int n = int(p.size() / 3);
  Context ctx;
  rt_object* o = rt_get_object(ctx.get(), 1);
  // The list starts with its count, as the counted face type demands: three points give {3, 0, 1,
  // 2}.
  std::vector<int> list = {n};
  for (int i = 0; i < n; ++i) list.push_back(i);
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_POINTS, n, RT_OBJECT_N_FACES, 1, RT_OBJECT_FACE_TYPE, 1,
                                RT_OBJET_POINTS, p.data(), RT_OBJECT_FACES, list.data(), RT_END),
            0);
  // The cross product of the first two edges whose product is not zero.
  double c[3] = {0, 0, 0};
  // Takes edge pairs that fan out from point 0 and goes on only while the product is zero. The
  // bound i + 1 < n keeps the second edge inside the points.
  for (int i = 1; i + 1 < n && c[0] == 0 && c[1] == 0 && c[2] == 0; ++i) {
    const double u[3] = {p[3 * i] - p[0], p[3 * i + 1] - p[1], p[3 * i + 2] - p[2]};
    const double v[3] = {p[3 * i + 3] - p[0], p[3 * i + 4] - p[1], p[3 * i + 5] - p[2]};
    c[0] = u[1] * v[2] - u[2] * v[1];
    c[1] = u[2] * v[0] - u[0] * v[2];
    c[2] = u[0] * v[1] - u[1] * v[0];
  }
  const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  const std::vector<float> normal = faceNormal(o->geometry[0], 0);
  rt_update_face_centres(&o->geometry[0]);
  for (int a = 0; a < 3; ++a) {
    // A zero length means that no pair gave a direction; testing for it also avoids dividing by
    // zero.
    EXPECT_NEAR(normal[a], length > 0 ? c[a] / length : 0.0, 1e-6) << a;
    double mean = 0;
    for (int i = 0; i < n; ++i) mean += p[3 * i + a];
    EXPECT_NEAR(o->geometry[0].face_centres[a], mean / n, 1e-6) << a;
  }
  // Each update clears its own stale bit, so the same work is not done again until something
  // changes.
  EXPECT_EQ(o->geometry[0].flags & (RT_GEOMETRY_NORMALS_STALE | RT_GEOMETRY_CENTRES_STALE), 0u);
}

INSTANTIATE_TEST_SUITE_P(Render, PlanarFace, testing::ValuesIn(kPlanarCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RenderObjectDerived, BoundsCoverOnlyThePointsFacesUse) {
  Context ctx;
  rt_object* o = rt_get_object(ctx.get(), 1);
  float bounds[6] = {9, 9, 9, 9, 9, 9};
  // Filled with nines beforehand, so the zeros must have been written by the call.
  ASSERT_EQ(rt_object_interface(o, RT_GET + RT_OBJECT_BOUNDS, bounds, RT_END), 0);
  for (float b : bounds) EXPECT_EQ(b, 0) << "a new object's bounds are zeros";

  MeshInput cube = rendertest::cube();
  // Lies far outside the cube in every axis, so taking it into the bounds would change the box on
  // three sides.
  cube.points.insert(cube.points.end(), {100, -100, 50});  // used by no face
  o = rendertest::buildObject(ctx.get(), 1, cube);
  ASSERT_EQ(rt_object_interface(o, RT_GET + RT_OBJECT_BOUNDS, bounds, RT_END), 0);
  EXPECT_EQ(std::vector<float>(bounds, bounds + 6), (std::vector<float>{-1, -1, -1, 1, 1, 1}));
  // Reading the bounds brought them up to date, which clears the stale bit on the object and on
  // its geometry record.
  EXPECT_EQ(o->flags & RT_OBJECT_BOUNDS_STALE, 0u);
  EXPECT_EQ(o->geometry[0].flags & RT_GEOMETRY_BOUNDS_STALE, 0u);
}

TEST(RenderObjectDerived, LargestExtentAndRayEpsilon) {
  struct Row {
    float size[3];
    float largest;
  };
  // The first two rows have a tie for the largest side, and across the rows each axis is the
  // longest at least once.
  for (const Row& row : {Row{{2, 2, 1}, 2}, Row{{1, 3, 3}, 3}, Row{{4, 1, 2}, 4}}) {
    Context ctx;
    MeshInput box = rendertest::cube();
    // The cube runs from -1 to 1, a side of 2, so half the wanted size is the factor: size 1 gives
    // -0.5 to 0.5.
    for (size_t i = 0; i < box.points.size(); ++i) box.points[i] *= row.size[i % 3] / 2;
    rt_object* o = rendertest::buildObject(ctx.get(), 1, box);
    rt_update_object_bounds(o);
    EXPECT_EQ(o->largest_extent, row.largest);
    const float* s = row.size;
    // The epsilon is the box's diagonal divided by 100000. For 2, 2, 1 the diagonal is 3, which
    // gives 0.00003.
    EXPECT_FLOAT_EQ(o->ray_epsilon, std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / 100000);
  }
}

TEST(RenderObjectDerived, SceneBoundsSkipExcludedObjects) {
  Context ctx;
  rt_update_scene_bounds(ctx.get());
  EXPECT_EQ(ctx.c.scene_box[0], 0) << "nothing without the stale bit";
  rendertest::buildObject(ctx.get(), 1, rendertest::cube());
  rt_object* far = rendertest::buildObject(ctx.get(), 2, rendertest::groundPlane(50, -3));
  rt_object* empty = rt_get_object(ctx.get(), 3);
  // Sets excluded from the content: 0 for the plane, which has faces, and 1 for the object that
  // was just created.
  rt_check_object_empty(far);
  rt_check_object_empty(empty);
  EXPECT_EQ(far->excluded, 0);
  EXPECT_EQ(empty->excluded, 1);
  // Set by hand to leave the plane out, so only the cube counts for the box that follows.
  far->excluded = 1;
  ASSERT_NE(ctx.c.change_flags & RT_SCENE_BOUNDS_STALE, 0);
  rt_update_scene_bounds(ctx.get());
  EXPECT_EQ(std::vector<float>(ctx.c.scene_box, ctx.c.scene_box + 6), (std::vector<float>{-1, -1, -1, 1, 1, 1}));
  EXPECT_EQ(std::vector<float>(ctx.c.scene_centre, ctx.c.scene_centre + 3), (std::vector<float>{0, 0, 0}));
  // The remaining box has sides of 2, so the diagonal is the root of 4 + 4 + 4.
  EXPECT_FLOAT_EQ(ctx.c.scene_diagonal, std::sqrt(12.0f));
  EXPECT_EQ(ctx.c.change_flags & RT_SCENE_BOUNDS_STALE, 0);

  far->excluded = 0;
  // Changing excluded directly marks nothing, so the bit has to be raised by hand or the update
  // would keep the old box.
  ctx.c.change_flags |= RT_SCENE_BOUNDS_STALE;
  rt_update_scene_bounds(ctx.get());
  // The union of both objects: x and z come from the plane, the lower y is the plane's -3 and the
  // upper y the cube's 1.
  EXPECT_EQ(std::vector<float>(ctx.c.scene_box, ctx.c.scene_box + 6), (std::vector<float>{-50, -3, -50, 50, 1, 50}));
}

TEST(RenderObjectDerived, FaceMaterialBeforeAndAfterNumbering) {
  Context ctx;
  rt_material* wood = rt_new_material(ctx.get(), "Wood");
  rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::quadGrid(2));
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_MATERIAL, "Wood", RT_END), 0);
  // Before numbering every record starts at 0: no face finds a range.
  o->range_materials[0] = nullptr;
  for (int face : {0, 3, 100}) EXPECT_EQ(rt_face_material(o, face), nullptr) << face;
  // Numbered with record 0 holding the four faces.
  o->range_materials[0] = wood;
  // All later records start at face 4, which leaves the faces 0 to 3 to record 0.
  for (int i = 1; i < RT_GEOMETRY_COUNT; ++i) o->geometry[i].first_face_number = 4;
  for (int face : {0, 3}) EXPECT_EQ(rt_face_material(o, face), wood) << face;
  EXPECT_EQ(rt_face_material(o, 4), o->range_materials[3]);
  // Moving the start of record 3 to 6 opens a gap: faces 4 and 5 now belong to no range, and face
  // 5 falls back to the object's material.
  o->geometry[3].first_face_number = 6;
  o->range_materials[3] = o->private_materials[3];
  EXPECT_EQ(rt_face_material(o, 5), wood) << "past the ranges and below record 3: the object's material";
  EXPECT_EQ(rt_face_material(o, 6), o->private_materials[3]);
}

// Change marking, token by token, from clean flags.

struct MarkCase {
  const char* label;
  int (*apply)(rt_object*);
  uint32_t objectFlags, geometryFlags;
  int changeFlags;
};

constexpr uint32_t kRefresh = RT_OBJECT_GEOMETRY_CHANGED;
constexpr int kStaleScene = RT_SCENE_BOUNDS_STALE;

// The object is the unit quad, with four points, one face and default settings. The same value
// often marks nothing, as with the render flags at 2, but a count does mark: setting one face
// again still makes the object and its geometry stale.
const MarkCase kMarkCases[] = {
    {"render_flags_same", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_FLAGS, 2, RT_END); }, 0, 0, 0},
    {"render_flags_new", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_FLAGS, 3, RT_END); }, kAll, 0,
     RT_SCENE_CHANGED},
    {"face_count_same", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_N_FACES, 1, RT_END); }, kAll, kAll,
     kStaleScene},
    {"point_count_new", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_N_POINTS, 5, RT_END); }, kAll,
     kAll, kStaleScene},
    {"face_type", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_FACE_TYPE, 2, RT_END); }, 0, 0, 0},
    {"normal_count_same", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_N_NORMALS, 0, RT_END); }, 0,
     RT_GEOMETRY_UNCHECKED, 0},
    {"uv_count_new", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_N_UVS, 3, RT_END); }, 0, kAll, 0},
    {"vertex_normals",
     [](rt_object* o) {
       const float n[12] = {};
       return rt_object_interface(o, RT_OBJET_NORM_POINTS, n, RT_END);
     },
     kRefresh, RT_GEOMETRY_UNCHECKED, 0},
    {"face_normals",
     [](rt_object* o) {
       // Raised on purpose: normals given by the caller must clear the stale bit, or the next
       // update would overwrite them. Only the unchecked bit may remain.
       o->geometry[0].flags = RT_GEOMETRY_NORMALS_STALE;
       const float n[3] = {0, 0, 1};
       return rt_object_interface(o, RT_OBJECT_NORM_FACES, n, RT_END);
     },
     kRefresh, RT_GEOMETRY_UNCHECKED, 0},
    {"smooth_new", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_SMOOTH, 1, RT_END); }, kRefresh,
     RT_GEOMETRY_UNCHECKED, RT_SCENE_CHANGED},
    {"smooth_same", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_SMOOTH, 0, RT_END); }, 0, 0, 0},
    {"cast_shadows", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_CAST_SHADOWS, 0.5, RT_END); }, 0, 0,
     0},
    {"style_new",
     [](rt_object* o) {
       // The style has to exist for the set to change anything. In the next row it does not, the
       // object stays without a style, and nothing is marked.
       rt_get_style(o->context, 3);
       return rt_object_interface(o, RT_OBJECT_STYLE, 3, RT_END);
     },
     kAll, kAll, kStaleScene | RT_SCENE_CHANGED},
    {"style_same_none", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_STYLE, 3, RT_END); }, 0, 0, 0},
    {"material_new",
     [](rt_object* o) {
       // Made after the flags were cleared, so the row also shows that creating a material marks
       // no change in the context.
       rt_new_material(o->context, "Wood");
       return rt_object_interface(o, RT_OBJECT_MATERIAL, "Wood", RT_END);
     },
     RT_OBJECT_SHADING_CHANGED, 0, 0},
    {"texture_matrix",
     [](rt_object* o) {
       const float m[9] = {};
       return rt_object_interface(o, RT_OBJECT_MATRIX, m, RT_END);
     },
     0, 0, 0},
    {"user_word", [](rt_object* o) { return rt_object_interface(o, RT_OBJECT_USER, 4, RT_END); }, 0, 0, 0},
};

class ObjectMarking : public testing::TestWithParam<MarkCase> {};

TEST_P(ObjectMarking, SetsTheBitsOfItsToken) {
  const MarkCase& c = GetParam();
  Context ctx;
  rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad());
  ASSERT_NE(o, nullptr);
  // Building the quad marks all three words, so they are cleared just before the call under test.
  o->flags = 0;
  o->geometry[0].flags = 0;
  ctx.c.change_flags = 0;
  ASSERT_EQ(c.apply(o), 0) << ctx.message();
  EXPECT_EQ(o->flags, c.objectFlags);
  EXPECT_EQ(o->geometry[0].flags, c.geometryFlags);
  EXPECT_EQ(ctx.c.change_flags, c.changeFlags);
}

INSTANTIATE_TEST_SUITE_P(Render, ObjectMarking, testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Nothing an object owns outlives it.

TEST(RenderObjectMemory, FreeingReleasesEveryArrayMaterialAndGrid) {
  // Outlives the context in the inner block, so the final count is taken after everything was
  // released.
  CountingMemory memory;
  {
    Context ctx;
    MeshInput sphere = rendertest::sphere(6, 8);
    rt_object* o = rendertest::buildObject(ctx.get(), 1, sphere);
    ASSERT_NE(o, nullptr);
    const int faces = o->geometry[0].face_count;
    // Four indices a face for the normals and the uvs. Zero is a valid index in both tables.
    std::vector<int> indices(4 * size_t(faces), 0);
    // Read in two ways: as two normals of three floats and as three uv pairs.
    const float table[6] = {0, 0, 1, 0, 1, 0};
    ASSERT_EQ(rt_object_interface(o, RT_OBJECT_N_NORMALS, 2, RT_OBJET_NORMALS, table, RT_OBJECT_NORMAL_TYPE, 3,
                                  RT_OBJECT_NORMAL_INDICES, indices.data(), RT_OBJECT_N_UVS, 3, RT_OBJET_UVS, table,
                                  RT_OBJECT_UV_TYPE, 3, RT_OBJECT_UV_INDICES, indices.data(), RT_END),
              0);
    rt_update_face_normals(&o->geometry[0]);
    rt_update_face_centres(&o->geometry[0]);
    rt_update_object_bounds(o);
    // Gives a private material a layer with a solid texture, so the release has to follow object,
    // material, layer and texture.
    rt_layer_new_texture3d(rt_insert_layer(o->private_materials[0], 0));
    // Triangles and a grid with entries, as the ray preparation leaves them.
    ctx.c.traced_rays = 1;
    rt_prepare_triangles(ctx.get());
    // Without a filled grid the final count would say nothing about releasing one, so the test
    // stops here if there is none.
    ASSERT_NE(o->grid, nullptr);
    ASSERT_GT(o->grid->entry_count, 0);
    rt_get_object(ctx.get(), 2);  // an empty one beside it
    EXPECT_GT(memory.live(), 0);
  }
  EXPECT_EQ(memory.live(), 0);
}

TEST(RenderObjectMemory, RefusedMemoryWhileCreatingLeavesNothing) {
  // Refuses a different request on each turn, from the first to the sixth, so creation is cut off
  // at successive stages.
  for (long failAt = 1; failAt <= 6; ++failAt) {
    CountingMemory memory(failAt);
    Context ctx;
    // The live count is checked while the context still exists, so the failed creation must have
    // cleaned up by itself and not left it to the context.
    EXPECT_EQ(rt_get_object(ctx.get(), 1), nullptr) << failAt;
    EXPECT_EQ(ctx.c.objects, nullptr);
    EXPECT_EQ(memory.live(), 0) << failAt;
  }
}

}  // namespace
