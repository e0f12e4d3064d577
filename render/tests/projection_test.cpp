// Mapping projections: each kind at the points whose coordinates and
// tangents are known by hand, the reflected kinds against the mirrored view
// direction computed here, the coordinates through a placed and turned
// mapping, the repetition of the lookup, and which objects have uvs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/object.h"
#include "kyrelrender/rmath.h"
#include "kyrelrender/shade.h"
#include "render_fixture.h"

using rendertest::Context;
using rendertest::Picture;

namespace {

// An absolute bound. It allows for float rounding in values near 1, yet is far smaller than the
// 0.00005 by which the planar corner falls short of 1, so a projection without the 0.9999 factor
// would fail.
constexpr float kProjectionTolerance = 2e-6f;

// A normal that is no axis, so that B = N x T checks every component.
const float kSlantedNormal[3] = {0.48f, 0.6f, 0.64f};

// One row: a point and the coordinates and u tangent expected there. The tangent is not
// normalised: chrome_front expects (0, -0.2, -0.6). It is zero at the sphere's poles and the
// disc's centre. The v tangent is not stored, because the test derives it from the normal.
struct ProjectionCase {
  const char* label;
  int kind;
  float p[3];
  float u, v;
  float tangent[3];
};

// 0.99995 = 0.9999 x 0.5 + 0.5.
const ProjectionCase kProjectionCases[] = {
    {"planar_corner", RT_PROJECT_PLANAR, {0.5f, 0.5f, 3}, 0.99995f, 0.99995f, {-1, 0, 0}},
    {"planar_origin", RT_PROJECT_PLANAR, {0, 0, 0}, 0.5f, 0.5f, {-1, 0, 0}},
    {"spherical_south_pole", RT_PROJECT_SPHERICAL, {0, -1, 0}, 0, 0, {0, 0, 0}},
    {"spherical_north_pole", RT_PROJECT_SPHERICAL, {0, 1, 0}, 0, 1, {0, 0, 0}},
    {"spherical_x_axis", RT_PROJECT_SPHERICAL, {1, 0, 0}, 1, 0.5f, {0, 0, 1}},
    {"spherical_far_z", RT_PROJECT_SPHERICAL, {0, 0, -4}, 0.25f, 0.5f, {1, 0, 0}},
    {"cylindrical_limited", RT_PROJECT_CYLINDRICAL, {0, 0.7f, 1}, 0.75f, 1, {-1, 0, 0}},
    {"disc_rim", RT_PROJECT_DISC, {0.5f, 0, 0}, 0, 1, {0, 0, 1}},
    {"disc_half_way", RT_PROJECT_DISC, {0.25f, 0, 0}, 0, 0.5f, {0, 0, 1}},
    {"disc_centre", RT_PROJECT_DISC, {0, 0, 0}, 0.25f, 1, {0, 0, 0}},
    {"disc_below", RT_PROJECT_DISC, {0, 0, -0.25f}, 0.75f, 0.5f, {1, 0, 0}},
    {"cubic_x_wins_the_tie", RT_PROJECT_CUBIC, {1, 1, 0.5f}, 0.25f, 1, {0, 0, 1}},
    {"cubic_negative_y", RT_PROJECT_CUBIC, {0.2f, -1, 0.4f}, 0.6f, 0.7f, {-1, 0, 0}},
    {"cubic_positive_z", RT_PROJECT_CUBIC, {0.2f, 0.4f, 1}, 0.6f, 0.7f, {-1, 0, 0}},
    {"cubic_origin_takes_the_x_back_face", RT_PROJECT_CUBIC, {0, 0, 0}, 0.5f, 0.5f, {0, 0, -1}},
    {"chrome_pole", RT_PROJECT_CHROME, {0, 0, -1}, 0.5f, 0.5f, {0, -1, 0}},
    {"chrome_front", RT_PROJECT_CHROME, {0.6f, 0, -0.2f}, 0.8f, 0.5f, {0, -0.2f, -0.6f}},
};

class Projection : public testing::TestWithParam<ProjectionCase> {};

// Runs one row through the function that the mapping selects for its kind, first with tangents
// asked for and then without.
TEST_P(Projection, GivesCoordinatesAndTangents) {
  const ProjectionCase& row = GetParam();
  rt_mapping m{};
  m.projection = row.kind;
  // Selection turns the kind number into the function pointer, so projection has to be set before
  // this call, and the call repeated after the kind changes.
  rt_mapping_select_projection(&m);
  ASSERT_NE(m.project, nullptr);
  rt_shading_record r{};
  // The normal must be in the record before projecting, since the v tangent is built from it.
  std::memcpy(r.normal, kSlantedNormal, sizeof r.normal);
  EXPECT_EQ(m.project(&r, row.p, 1), 0);
  EXPECT_NEAR(r.texture_u, row.u, kProjectionTolerance);
  EXPECT_NEAR(r.texture_v, row.v, kProjectionTolerance);
  const POINT3D t{row.tangent[0], row.tangent[1], row.tangent[2]};
  const POINT3D n{kSlantedNormal[0], kSlantedNormal[1], kSlantedNormal[2]};
  // For T = (-1, 0, 0) this gives B = (0, -0.64, 0.6). A zero T gives a zero B, so the pole rows
  // expect both tangents to vanish.
  const float b[3] = {n.y * t.z - n.z * t.y, n.z * t.x - n.x * t.z, n.x * t.y - n.y * t.x};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(r.u_tangent[i], row.tangent[i], kProjectionTolerance) << i;
    EXPECT_NEAR(r.v_tangent[i], b[i], kProjectionTolerance) << i;
  }
  // Without tangents asked for, the tangents are left as they were.
  rt_shading_record untouched{};
  m.project(&untouched, row.p, 0);
  EXPECT_EQ(untouched.u_tangent[0], 0);
  EXPECT_EQ(untouched.v_tangent[2], 0);
}

// The label becomes part of the test's name, so labels must be unique and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Render, Projection, testing::ValuesIn(kProjectionCases),
                         [](const auto& info) { return std::string(info.param.label); });

// One record is carried through the whole test: the surface kind writes (0.3, 1 - 0.2) = (0.3,
// 0.8), and the two none kinds must then leave exactly those values behind.
TEST(RenderProjection, SurfaceKindFlipsVAndNoneKeepsThePreviousCoordinates) {
  rt_mapping m{};
  rt_shading_record r{};
  r.surface_u = 0.3f;
  r.surface_v = 0.2f;
  const float p[3] = {5, 6, 7};
  m.projection = RT_PROJECT_SURFACE;
  rt_mapping_select_projection(&m);
  m.project(&r, p, 1);
  EXPECT_FLOAT_EQ(r.texture_u, 0.3f);
  EXPECT_FLOAT_EQ(r.texture_v, 0.8f);
  EXPECT_EQ(r.u_tangent[0], 1);
  for (int kind : {RT_PROJECT_NONE, RT_PROJECT_NONE_TOO}) {
    m.projection = kind;
    rt_mapping_select_projection(&m);
    ASSERT_NE(m.project, nullptr);
    // The surface kind left 1 here, so a 9 that survives shows that the tangent was not written at
    // all, rather than written again with the same value.
    r.u_tangent[0] = 9;
    EXPECT_EQ(m.project(&r, p, 1), 0);
    EXPECT_FLOAT_EQ(r.texture_u, 0.3f);
    EXPECT_FLOAT_EQ(r.texture_v, 0.8f);
    EXPECT_EQ(r.u_tangent[0], 9);
  }
  // Numbers without a projection still return 0 from the selection. The pointer was set by the
  // loop above, so finding null shows that it is cleared and not left at the previous kind.
  for (int kind : {0, 12, -1}) {
    m.projection = kind;
    EXPECT_EQ(rt_mapping_select_projection(&m), 0);
    EXPECT_EQ(m.project, nullptr) << kind;
  }
}

// The reflected kinds project R = 2 (N . D) N - D, taken into the mapping's
// frame through the columns of local_matrix with its second component
// negated, and cache R in the record.
TEST(RenderProjection, ReflectedKindsProjectTheMirroredViewDirection) {
  const float c = std::cos(0.6f), s = std::sin(0.6f);
  rt_mapping m{};
  const float turn[9] = {c, 0, -s, 0, 1, 0, s, 0, c};  // about y
  std::memcpy(m.local_matrix, turn, sizeof turn);
  const float n[3] = {0.48f, 0.6f, 0.64f}, d[3] = {0, -0.6f, -0.8f};
  // N and D are unit vectors, so R is too: N . D = -0.36 - 0.512 = -0.872, and R = -1.744 N - D =
  // (-0.83712, -0.4464, -0.31616).
  const float nd = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
  float mirrored[3], w[3];
  for (int i = 0; i < 3; ++i) mirrored[i] = 2 * nd * n[i] - d[i];
  // Component j is the dot product of R with column j of the matrix, whose entries lie three
  // apart. Using rows instead would turn the vector the other way about y.
  for (int j = 0; j < 3; ++j) w[j] = mirrored[0] * turn[j] + mirrored[1] * turn[3 + j] + mirrored[2] * turn[6 + j];
  w[1] = -w[1];
  const struct {
    int reflected, plain;
  } pairs[] = {{RT_PROJECT_REFLECTED_SPHERICAL, RT_PROJECT_SPHERICAL}, {RT_PROJECT_REFLECTED_CHROME, RT_PROJECT_CHROME}};
  // The plain kind, given the vector worked out above, supplies the expected values. Both kinds
  // share m, so the plain call has to finish before the kind is switched.
  for (const auto& pair : pairs) {
    rt_shading_record r{}, expected{};
    std::memcpy(r.normal, n, sizeof n);
    std::memcpy(r.direction, d, sizeof d);
    std::memcpy(expected.normal, n, sizeof n);
    // The projection call takes no mapping argument; the record's pointer is what leads it to
    // local_matrix.
    r.mapping = &m;
    m.projection = pair.plain;
    rt_mapping_select_projection(&m);
    m.project(&expected, w, 1);
    m.projection = pair.reflected;
    rt_mapping_select_projection(&m);
    // A point far from w, so that reading it instead of the mirrored direction would show in the
    // coordinates.
    const float ignored[3] = {9, 9, 9};
    m.project(&r, ignored, 1);
    EXPECT_EQ(r.mirror_valid, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.mirror[i], mirrored[i], 1e-6f);
    EXPECT_NEAR(r.texture_u, expected.texture_u, 1e-6f) << pair.reflected;
    EXPECT_NEAR(r.texture_v, expected.texture_v, 1e-6f) << pair.reflected;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.u_tangent[i], expected.u_tangent[i], 1e-6f);
    // A cached mirror vector is used as it stands.
    r.mirror[0] = 0;
    // mirror_valid is still 1 from the first call, while normal and direction are unchanged.
    // Working R out again would bring back the old vector and miss the new expectation.
    r.mirror[1] = 0;
    r.mirror[2] = -1;
    m.project(&r, ignored, 0);
    // (0, 0, -1) through the columns is the negated third row, and negating the second component
    // again makes that one positive: about (-0.565, 0, -0.825).
    const float cached[3] = {-turn[6], turn[7], -turn[8]};
    m.projection = pair.plain;
    rt_mapping_select_projection(&m);
    m.project(&expected, cached, 0);
    EXPECT_NEAR(r.texture_u, expected.texture_u, 1e-6f);
    EXPECT_NEAR(r.texture_v, expected.texture_v, 1e-6f);
  }
}

// The point is moved to the mapping's origin and through its axes before
// the projection; the coordinates are then turned by a quarter and offset
// about (0.5, 0.5).
TEST(RenderProjection, CoordinatesGoThroughTheFrameAndTheUvMatrix) {
  Context ctx;
  rt_mapping* m = rt_alloc_mapping(ctx.get());
  m->projection = RT_PROJECT_PLANAR;
  // An axis's length scales the local coordinate down: p - origin = (1, 0.4, 0), and the u axis of
  // length 2 halves the first component to 0.5. The other axes keep the values from allocation.
  const float origin[3] = {1, 2, 3}, axisU[3] = {2, 0, 0};
  std::memcpy(m->origin, origin, sizeof origin);
  std::memcpy(m->axis_u, axisU, sizeof axisU);
  m->uv_angle = 3.14159265f / 2;
  m->uv_offset[0] = 0.1f;
  m->uv_offset[1] = 0.2f;
  // The matrices are derived from origin, axes, angle and offset, so this call comes after all of
  // them are set.
  rt_mapping_prepare_matrices(m);
  rt_mapping_select_projection(m);
  rt_shading_record r{};
  const float p[3] = {2, 2.4f, 3};  // local (0.5, 0.4, 0)
  float uv[2] = {7, 7};
  ASSERT_EQ(rt_mapping_coords(&r, p, m, uv), 0);
  // du = 0.49995 and dv = 0.39996. The quarter turn takes (du, dv) to (dv, -du), which gives uv =
  // (0.99996, 0.20005) after the offset and the centre are added.
  const float du = 0.9999f * 0.5f, dv = 0.9999f * 0.4f;  // planar u - 0.5, v - 0.5
  EXPECT_NEAR(uv[0], dv + 0.1f + 0.5f, 1e-6f);
  EXPECT_NEAR(uv[1], -du + 0.2f + 0.5f, 1e-6f);
  // Without a projection the call reports 1 and leaves the caller's uv alone, which the 7 reveals.
  m->project = nullptr;
  uv[0] = uv[1] = 7;
  EXPECT_EQ(rt_mapping_coords(&r, p, m, uv), 1);
  EXPECT_EQ(uv[0], 7);
  rt_free_mapping(&m);
}

// u goes in, and repeatedU is what the caller's uv holds afterwards. With repeat 2, 0.7 becomes
// 1.4 and wraps to 0.4, while -0.2 becomes -0.4 and wraps to 0.6. Without the wrap flag a u
// outside 0 to 1 is kept and the result is -1.
struct RepeatCase {
  const char* label;
  float repeat;
  int flags;
  float u, repeatedU;
  int result;
};

// Three pixels across (nearest sampling): the repeated u is written back.
const RepeatCase kRepeatCases[] = {
    {"wraps_inside", 2, RT_SAMPLE_WRAP_U, 0.7f, 0.4f, 0},
    {"wraps_a_negative", 2, RT_SAMPLE_WRAP_U, -0.2f, 0.6f, 0},
    {"unwrapped_inside", 2, 0, 0.7f, 0.4f, 0},
    {"unwrapped_negative_stays_and_fails", 2, 0, -0.2f, -0.2f, -1},
    {"repeat_1_keeps_and_fails_outside", 1, 0, 1.5f, 1.5f, -1},
};

class MappingRepeat : public testing::TestWithParam<RepeatCase> {};

TEST_P(MappingRepeat, RewritesU) {
  const RepeatCase& row = GetParam();
  Picture strip(3, 1, RT_PIXELS_RGB, {255, 0, 0, 0, 255, 0, 0, 0, 255});
  rt_mapping m{};
  m.image = &strip.im;
  m.repeat_u = row.repeat;
  // A repeat of 1 keeps v at exactly 0.5, so the rows test u alone.
  m.repeat_v = 1;
  m.sample_flags = row.flags;
  float uv[2] = {row.u, 0.5f}, rgba[4] = {0, 0, 0, 0};
  EXPECT_EQ(rt_mapping_lookup(&m, uv, rgba), row.result);
  EXPECT_NEAR(uv[0], row.repeatedU, 1e-6f);
  EXPECT_EQ(uv[1], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Render, MappingRepeat, testing::ValuesIn(kRepeatCases),
                         [](const auto& info) { return std::string(info.param.label); });

// With neither texture nor image the lookup fails with -1. Once a texture exists it succeeds,
// although no image was ever set.
TEST(RenderProjection, LookupPrefersTheTextureAndNeedsAnImageOtherwise) {
  Context ctx;
  rt_mapping* m = rt_alloc_mapping(ctx.get());
  float uv[2] = {0.5f, 0.5f}, rgba[4] = {0, 0, 0, 0};
  EXPECT_EQ(rt_mapping_lookup(m, uv, rgba), -1);
  rt_texture2d* t = rt_mapping_new_texture2d(m);
  rendertest::installConstant(t->colormap, 0.1f, 0.2f, 0.3f, 0.4f);
  // Repeating would turn u = 0.5 into 1, so the unchanged uv below shows that the texture path
  // skips that step.
  m->repeat_u = 2;
  EXPECT_EQ(rt_mapping_lookup(m, uv, rgba), 0);
  EXPECT_FLOAT_EQ(rgba[2], 0.3f);
  EXPECT_EQ(uv[0], 0.5f);  // the texture is not repeated
  rt_free_mapping(&m);
}

// Per-point uvs suffice alone, whereas a uv table counts only together with its indices. Passing 0
// for wanted gives 0 even when uvs are present.
TEST(RenderProjection, ObjectsHaveUvsPerPointOrIndexed) {
  float table[2] = {0, 0};
  int indices[1] = {0};
  const struct {
    const char* label;
    bool pointUvs, uvs, uvIndices;
    int wanted, expected;
  } cases[] = {
      {"not_wanted", true, false, false, 0, 0},      {"none", false, false, false, 1, 0},
      {"per_point", true, false, false, 1, 1},       {"table_without_indices", false, true, false, 1, 0},
      {"indices_without_table", false, false, true, 1, 0}, {"table_and_indices", false, true, true, 1, 1},
  };
  for (const auto& c : cases) {
    rt_object o{};
    o.geometry[0].point_uvs = c.pointUvs ? table : nullptr;
    o.geometry[0].uvs = c.uvs ? table : nullptr;
    o.geometry[0].uv_indices = c.uvIndices ? indices : nullptr;
    EXPECT_EQ(rt_object_has_uvs(&o, c.wanted), c.expected) << c.label;
  }
  // A null object is accepted and counts as having no uvs.
  EXPECT_EQ(rt_object_has_uvs(nullptr, 1), 0);
}

}  // namespace
