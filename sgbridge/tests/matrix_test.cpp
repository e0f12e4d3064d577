// Matrix and vector helpers: the documented cases, and agreement of the
// exported builders with Coin's SbMatrix and SbRotation.
#include <gtest/gtest.h>

#include <Inventor/SbMatrix.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbVec3f.h>

#include <cmath>
#include <random>
#include <string>

#include "write/matrix.h"
#include "sgbridge/writer.h"

namespace sgtest {
namespace {

constexpr float kPi = 3.14159265358979f;

// Multiplies the row vector p by m, stored row by row, so a translation sits in m[12] to m[14].
void transformRow(const float m[16], const float p[4], float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
}

TEST(MatrixTest, BuildersComposeAsRowVectorTransforms) {
  float m[16];
  wrUnit(m);
  wrTranslate(m, 1, 2, 3);
  const float translated[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], translated[i]);

  // S x T: a point is scaled first, then moved by the unscaled offset.
  wrScale(m, 2);
  // Scaling first gives 1 * 2 + 1 = 3, then 4 and 5; moving first would give 4, 6 and 8.
  const float p[4] = {1, 1, 1, 1};
  float q[4];
  transformRow(m, p, q);
  EXPECT_FLOAT_EQ(q[0], 3);
  EXPECT_FLOAT_EQ(q[1], 4);
  EXPECT_FLOAT_EQ(q[2], 5);

  wrUnit(m);
  // The angle is in degrees. A quarter turn about z takes x to +y; a transposed matrix would take
  // it to -y.
  wrRotate(m, 90, 0, 0, 1);
  const float x[4] = {1, 0, 0, 1};
  transformRow(m, x, q);
  EXPECT_NEAR(q[0], 0, 1e-6);
  EXPECT_NEAR(q[1], 1, 1e-6);
  EXPECT_NEAR(q[2], 0, 1e-6);
  EXPECT_FLOAT_EQ(q[3], 1);
}

TEST(MatrixTest, RotationAboutAZeroAxisKeepsOnlyTheCosine) {
  float axis[3] = {0, 0, 0};
  float r[16];
  // The angle here is in radians, unlike that of wrRotate. With a zero axis the sine terms and the
  // axis products vanish, which leaves the cosine on the diagonal.
  RotationMatrix(r, axis, 0.5f);
  const float c = std::cos(0.5f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(r[i * 4 + j], i == j ? c : 0.0f);
  EXPECT_EQ(r[15], 1);
}

TEST(MatrixTest, MultiplyMayWriteIntoEitherOperand) {
  float a[16], b[16], expected[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = static_cast<float>(i + 1);
    b[i] = static_cast<float>(16 - i);
  }
  MatMultiply(expected, a, b);
  float a2[16], b2[16];
  std::copy(a, a + 16, a2);
  std::copy(b, b + 16, b2);
  // The destination is the first operand here and the second in the next call, so an element
  // written before the old values are read would spoil the result.
  MatMultiply(a2, a2, b);
  MatMultiply(b2, a, b2);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(a2[i], expected[i]);
    EXPECT_EQ(b2[i], expected[i]);
  }
  // dst = b x a: row 0 of b times column 0 of a.
  EXPECT_EQ(expected[0], 16 * 1 + 15 * 5 + 14 * 9 + 13 * 13);
}

// The turn at q from p - q to q - r; signed, a left turn is negative.
struct TurnRow {
  const char* name;
  float p[2], q[2], r[2];
  float angle, signedAngle;
};

class TurnAngles : public ::testing::TestWithParam<TurnRow> {};

TEST_P(TurnAngles, FromTheirPoints) {
  const TurnRow& row = GetParam();
  EXPECT_FLOAT_EQ(TurnAngle(row.p, row.q, row.r), row.angle);
  EXPECT_FLOAT_EQ(SignedTurnAngle(row.p, row.q, row.r), row.signedAngle);
}

// An edge of no length has no direction and counts as no turn. Straight back has no side, and its
// signed angle is expected as +pi.
const TurnRow kTurnRows[] = {
    {"StraightOn", {0, 0}, {1, 0}, {2, 0}, 0, 0},
    {"LeftTurn", {0, 0}, {1, 0}, {1, 1}, kPi / 2, -kPi / 2},
    {"RightTurn", {0, 0}, {1, 0}, {1, -1}, kPi / 2, kPi / 2},
    {"NullEdge", {0, 0}, {0, 0}, {2, 0}, 0, 0},
    // Rounding takes this cosine below -1.
    {"StraightBack", {0, 0}, {0.1f, 0.2f}, {0, 0}, kPi, kPi},
};
INSTANTIATE_TEST_SUITE_P(Rows, TurnAngles, ::testing::ValuesIn(kTurnRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatrixTest, BilinearPatchCorners) {
  struct Corner {
    float p[3];
    // Lies between one point and the next, so a patch read without the given stride would pick up
    // the 9s.
    float pad;
  };
  const Corner corners[4] = {{{0, 0, 0}, 9}, {{1, 0, 0}, 9}, {{0, 1, 0}, 9}, {{1, 1, 1}, 9}};
  // EvalBilinearPatch takes no patch, so it works on the one set here, which has to come first.
  BilinearPatch(corners, sizeof(Corner));
  float out[3];
  EvalBilinearPatch(out, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  // Only the corner (1, 1) is raised, and its share at the middle is 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(out[2], 0.25f);
  EvalBilinearPatch(out, 1, 1);
  EXPECT_FLOAT_EQ(out[2], 1);
}

TEST(MatrixTest, BuildersAgreeWithCoinOnRandomInputs) {
  std::mt19937 random(20261205);
  std::uniform_real_distribution<float> value(-10, 10);
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE(run);
    float m[16];
    SbMatrix coin = SbMatrix::identity();
    wrUnit(m);
    for (int step = 0; step < 4; ++step) {
      SbMatrix t;
      switch (random() % 3) {
        case 0: {
          const float angle = value(random) * 36, ax = value(random), ay = value(random), az = value(random);
          // A zero axis gives no rotation to compare. Leaving the step here skips both products,
          // so m and coin stay in step.
          if (ax == 0 && ay == 0 && az == 0) continue;
          wrRotate(m, angle, ax, ay, az);
          // Coin takes radians, so the degrees given to wrRotate are converted.
          t.setRotate(SbRotation(SbVec3f(ax, ay, az), angle * kPi / 180));
          break;
        }
        case 1: {
          const float x = value(random), y = value(random), z = value(random);
          wrTranslate(m, x, y, z);
          t.setTranslate(SbVec3f(x, y, z));
          break;
        }
        default: {
          // The factor runs from -2 to 2, so mirroring scales are covered as well.
          const float s = value(random) / 5;
          wrScale(m, s);
          t.setScale(s);
          break;
        }
      }
      coin.multLeft(t);  // t x coin, as m becomes T x m
    }
    // The tolerance is absolute near zero and grows with the element: one of 1000 may differ by
    // about 0.1.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(m[i * 4 + j], coin[i][j], 1e-4f * (1 + std::fabs(coin[i][j]))) << "element " << i << "," << j;
  }
}

}  // namespace
}  // namespace sgtest
