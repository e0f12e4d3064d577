// Vector and matrix helpers: the singular and degenerate cases by name, the
// 4 x 4 inverse against the identity, and the in-place operations against
// the products they stand for.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "float_traps.h"
#include "kyrelrender/rmath.h"
#include "render_fixture.h"

namespace {

// Checks the vector and matrix helpers in two ways. A table of named cases runs small lambdas
// whose results are flattened to float lists, so that one parameterised test can compare vectors,
// matrices and converted integers alike. The remaining tests take fixed or seeded matrices and
// hold the inverse against the identity, and the in-place operations against explicit products.
// Matrices are flat arrays, with a translation in elements 12 to 14 of a 4 x 4.
std::vector<float> components(POINT3D p) { return {p.x, p.y, p.z}; }
std::vector<float> floats(const float* m, int n) { return std::vector<float>(m, m + n); }

// `compute` is a plain function pointer, so a case's lambda can capture nothing and has to build
// its own inputs.
struct HelperCase {
  const char* label;
  std::vector<float> (*compute)();
  std::vector<float> expected;  // NaN: not a number expected there
};

const HelperCase kHelperCases[] = {
    {"normalise_zero",
     [] {
       // The output starts at 9 so that a helper returning without writing it would fail the case.
       const POINT3D a{0, 0, 0};
       POINT3D out{9, 9, 9};
       rt_normalize(&a, &out);
       return components(out);
     },
     {0, 0, 0}},
    {"normalise_below_the_guard",
     [] {
       // A length of 0.00001 is not zero, yet the expected result is the zero vector: very short
       // input is not scaled up to unit length.
       POINT3D a{0.00001f, 0, 0};
       rt_normalize(&a, &a);
       return components(a);
     },
     {0, 0, 0}},
    {"normalise_in_place",
     [] {
       POINT3D a{0, 3, 4};
       rt_normalize(&a, &a);
       return components(a);
     },
     {0, 0.6f, 0.8f}},
    {"unguarded_unit_of_zero",
     [] {
       // Declared before the call so that it is in force while a zero length is divided into zero
       // components, which is an invalid floating-point operation.
       testkit::FloatTrapsOff traps;
       return components(rt_unit({0, 0, 0}));
     },
     {NAN, NAN, NAN}},
    {"singular_4x4",
     [] {
       // The second row is twice the first, so no inverse exists; the whole result is then
       // expected to be the identity.
       const float m[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 6, 7, 8};
       float out[16];
       rt_m4_invert(m, out);
       return floats(out, 16);
     },
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {"4x4_needing_row_swaps",
     [] {
       // Every diagonal element is zero, so elimination that never exchanged rows would divide by
       // zero at the first pivot.
       const float m[16] = {0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4, 0, 0, 1, 0};
       float out[16];
       rt_m4_invert(m, out);
       return floats(out, 16);
     },
     {0, 1, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0}},
    {"singular_3x3_diagonal",
     [] {
       // Only the zero diagonal element is replaced by 1, while 2 and 4 still invert to 0.5 and
       // 0.25; the singular 4 x 4 case gives up the whole matrix instead.
       const float m[9] = {2, 0, 0, 0, 0, 0, 0, 0, 4};
       float out[9];
       rt_m3_invert(m, out);
       return floats(out, 9);
     },
     {0.5f, 0, 0, 0, 1, 0, 0, 0, 0.25f}},
    {"rotation_about_no_axis",
     [] {
       float m[16];
       rt_m4_rotation(37, {0, 0, 0}, m);
       return floats(m, 16);
     },
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {"quarter_turn_about_z_takes_x_to_y",
     [] {
       float m[16];
       // The axis has length 5, so the helper has to normalise it; the angle is in degrees. The
       // transform below also reads and writes the same point.
       rt_m4_rotation(90, {0, 0, 5}, m);
       POINT3D p{1, 0, 0};
       rt_transform_points(1, m, &p, &p);
       return components(p);
     },
     {0, 1, 0}},
    {"translation_only_transform",
     [] {
       const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, -20, 30, 1};
       const POINT3D in[2] = {{1, 2, 3}, {-1, 0, 0.5f}};
       POINT3D out[2];
       rt_transform_points(2, m, in, out);
       return std::vector<float>{out[0].x, out[0].y, out[0].z, out[1].x, out[1].y, out[1].z};
     },
     {11, -18, 33, 9, -20, 30.5f}},
    {"perpendicular_up_of_a_parallel_vector",
     [] {
       // The direction p1 - p0 is (2, 0, 0) and v lies along it, so nothing perpendicular remains
       // and zero is expected in place of the preset 9s.
       const POINT3D p0{1, 1, 1}, p1{3, 1, 1}, v{-4, 0, 0};
       POINT3D out{9, 9, 9};
       rt_perpendicular_up(&out, &p0, &p1, &v);
       return components(out);
     },
     {0, 0, 0}},
    {"perpendicular_up_drops_the_parallel_part",
     [] {
       // The direction is +z, so (0, 3, 5) loses its z part, and the remaining (0, 3, 0) is
       // normalised to (0, 1, 0).
       const POINT3D p0{0, 0, 0}, p1{0, 0, 2}, v{0, 3, 5};
       POINT3D out;
       rt_perpendicular_up(&out, &p0, &p1, &v);
       return components(out);
     },
     {0, 1, 0}},
    {"basis_rows",
     [] {
       float m[9];
       rt_m3_basis({0, 0, 3}, {0, 2, 0}, m);
       return floats(m, 9);
     },
     {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"float_to_int_saturates",
     [] {
       // Out-of-range values clamp, NaN gives 0 and -7.9 truncates towards zero. The last two
       // entries compare as integers inside the lambda, because the test's relative tolerance is
       // over 2000 at this size and would hide an error next to the limit. 2147483520 is the
       // largest float below 2^31.
       return std::vector<float>{float(rt_float_to_int(3e9f)), float(rt_float_to_int(-3e9f)),
                                 float(rt_float_to_int(NAN)), float(rt_float_to_int(-7.9f)),
                                 float(rt_float_to_int(2147483520.0f) == 2147483520),
                                 float(rt_float_to_int(2147483648.0f) == INT_MAX)};
     },
     {float(INT_MAX), float(INT_MIN), 0, -7, 1, 1}},
};

class RenderHelpers : public testing::TestWithParam<HelperCase> {};

TEST_P(RenderHelpers, GiveTheirResult) {
  const std::vector<float> got = GetParam().compute();
  const std::vector<float>& want = GetParam().expected;
  // Has to stop the test on a mismatch, since the loop indexes `got` by the size of `want`.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // NaN compares unequal to everything, so it needs its own check. Otherwise the tolerance is
    // 1e-6 up to magnitude 1 and relative above it: an expected 33 allows 3.3e-5.
    if (std::isnan(want[i]))
      EXPECT_TRUE(std::isnan(got[i])) << i;
    else
      EXPECT_NEAR(got[i], want[i], 1e-6f * std::fmax(1.0f, std::fabs(want[i]))) << i;
  }
}

// The label becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Render, RenderHelpers, testing::ValuesIn(kHelperCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A matrix of entries in -1..1 with 3 added on the diagonal: diagonally
// dominant, so its condition number stays small.
void wellConditioned(std::mt19937& rng, float m[16]) {
  std::uniform_real_distribution<float> entry(-1, 1);
  // Indices 0, 5, 10 and 15 are the diagonal, whose entries end up between 2 and 4.
  for (int i = 0; i < 16; ++i) m[i] = entry(rng) + (i % 5 == 0 ? 3.0f : 0.0f);
}

TEST(RenderMatrices, InverseTimesMatrixIsTheIdentity) {
  std::mt19937 rng(122);
  std::uniform_int_distribution<int> row(0, 3);
  for (int trial = 0; trial < 500; ++trial) {
    float m[16], inverse[16], left[16], right[16];
    wellConditioned(rng, m);
    // Rows swapped at random, so that pivoting is exercised.
    const int a = row(rng), b = row(rng);
    // When a equals b the swap changes nothing, so some trials keep the large entries on the
    // diagonal.
    for (int j = 0; j < 4; ++j) std::swap(m[4 * a + j], m[4 * b + j]);
    rt_m4_invert(m, inverse);
    // Both orders are checked, each against the identity.
    rt_m4_multiply(inverse, m, left);
    rt_m4_multiply(m, inverse, right);
    for (int i = 0; i < 16; ++i) {
      const float identity = i % 5 == 0 ? 1.0f : 0.0f;
      ASSERT_NEAR(left[i], identity, 1e-5f) << trial << " " << i;
      ASSERT_NEAR(right[i], identity, 1e-5f) << trial << " " << i;
    }
  }
}

TEST(RenderMatrices, InPlaceOperationsEqualTheirLeftProducts) {
  std::mt19937 rng(4);
  float m[16];
  wellConditioned(rng, m);
  const POINT3D axis{1, -2, 0.5f};
  // Each row pairs an in-place operation with a function building the matrix it should multiply
  // by; both get the same axis, which scale and translate ignore.
  const struct {
    const char* what;
    void (*apply)(float m[16], const POINT3D& axis);
    void (*factor)(float r[16], const POINT3D& axis);
  } operations[] = {
      {"rotate", [](float x[16], const POINT3D& a) { rt_m4_rotate(x, 40, a); },
       [](float r[16], const POINT3D& a) { rt_m4_rotation(40, a, r); }},
      {"scale", [](float x[16], const POINT3D&) { rt_m4_scale(x, 2, -3, 0.5f); },
       [](float r[16], const POINT3D&) {
         rt_m4_identity(r);
         r[0] = 2, r[5] = -3, r[10] = 0.5f;
       }},
      {"translate", [](float x[16], const POINT3D&) { rt_m4_translate(x, 7, -1, 4); },
       [](float r[16], const POINT3D&) {
         rt_m4_identity(r);
         r[12] = 7, r[13] = -1, r[14] = 4;
       }},
  };
  for (const auto& op : operations) {
    float inPlace[16], r[16], product[16];
    // Every operation starts from a fresh copy, so `m` stays intact for the expected product.
    rt_m4_copy(m, inPlace);
    op.apply(inPlace, axis);
    op.factor(r, axis);
    // The factor goes on the left; with the order reversed the translate case, for one, would give
    // a different matrix.
    rt_m4_multiply(r, m, product);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(inPlace[i], product[i], 1e-5f) << op.what << " " << i;
  }
}

TEST(RenderMatrices, RowRotationsAreProductsWithTheAxisRotation) {
  const float m[9] = {1, 2, 3, -4, 5, 0.5f, 7, -8, 9};
  const float t = 0.7f;
  // The order x, y, z has to match `axes` below, as one index picks from both.
  void (*const rotateRows[3])(float[9], float) = {rt_m3_rotate_rows_x, rt_m3_rotate_rows_y, rt_m3_rotate_rows_z};
  const POINT3D axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a) {
    float turned[9], r[9], product[9];
    std::copy(m, m + 9, turned);
    rotateRows[a](turned, t);
    rt_m3_axis_rotation(axes[a], t, r);
    // Here the rotation goes on the right, unlike in the 4 x 4 test: each row of `m` is turned as
    // a row vector.
    rt_m3_multiply(m, r, product);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(turned[i], product[i], 1e-5f) << a << " " << i;
  }
  // An axis rotation is orthonormal and leaves its axis where it was.
  const POINT3D u = rt_unit({2, -1, 3});
  float r[9], rt[9], product[9];
  rt_m3_axis_rotation(u, 1.1f, r);
  // Builds the transpose; r times its transpose is the identity exactly when the rows are
  // orthonormal.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rt[3 * i + j] = r[3 * j + i];
  rt_m3_multiply(r, rt, product);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], i % 4 == 0 ? 1 : 0, 1e-6f) << i;
  // Orthonormality alone would also hold for a turn about the wrong axis, so the axis itself is
  // sent through the matrix and must come back unchanged.
  const POINT3D fixed = rt_vector_times_m3(u, r);
  EXPECT_NEAR(fixed.x, u.x, 1e-6f);
  EXPECT_NEAR(fixed.y, u.y, 1e-6f);
  EXPECT_NEAR(fixed.z, u.z, 1e-6f);
}

}  // namespace
