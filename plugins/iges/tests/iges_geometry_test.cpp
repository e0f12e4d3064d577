// Matrices, frames, power-basis conversion, reversal and orientation,
// join removal, the 2D segment test and the colour resolution.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "iges/iges_class.h"
#include "iges/iges_color.h"
#include "iges/iges_file.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/iges_settings.h"
#include "iges_fixture.h"

namespace igestest {
namespace {

// Copies n floats out of a raw buffer, so that a vector comparison checks every element and prints
// both sides on failure. The buffer must hold at least n floats.
std::vector<float> floats(const float* v, int n) { return std::vector<float>(v, v + n); }

// The size check leaves only this helper, not the calling test, and keeps the loop from reading
// past the end of the shorter vector.
void expectNear(const std::vector<float>& got, const std::vector<float>& expected, float tol, const char* what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tol) << what << " [" << i << "]";
}

const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(Matrices, InverseTimesMatrixIsIdentityAndSingularIsRefused) {
  // The fixed seed gives the same twenty matrices on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> v(-3, 3);
  for (int trial = 0; trial < 20; ++trial) {
    float m[16], inv[16], product[16];
    for (float& x : m) x = v(rng);
    iges::mat4Invert(m, inv);
    iges::mat4Multiply(product, m, inv);
    // Inverting and multiplying back in single precision leaves rounding errors, hence a wider
    // tolerance here than for the frames below.
    expectNear(floats(product, 16), kIdentity, 1e-3f, "m x inverse");
  }
  // The second row is twice the first, so the determinant is zero and no inverse exists.
  const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
  float out[16];
  EXPECT_EQ(outcome([&] { iges::mat4Invert(singular, out); }).code, iges::kExitInternal);
  // The bottom row is all zero, so the point's w becomes 0*1 + 0*2 + 0*3 + 0 = 0 and there is
  // nothing to divide by.
  const float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  const float p[3] = {1, 2, 3};
  EXPECT_EQ(outcome([&] { iges::mat4TransformPoint(out, flat, p); }).code, iges::kExitInternal);
}

TEST(Matrices, TransformsOfPointsAndVectors) {
  // Rotation by 90 degrees about z, then a move by (10, 20, 30).
  const float m[16] = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
  // Matrices are stored row by row with the move in the fourth column. The point (1, 2, 3) turns
  // to (-2, 1, 3) and moves to (8, 21, 33).
  const float p[3] = {1, 2, 3};
  float out[4];
  iges::mat4TransformPoint(out, m, p);
  EXPECT_EQ(floats(out, 3), (std::vector<float>{8, 21, 33}));
  // A vector has no position, so only the 3 x 3 part acts and the move is left out.
  iges::mat4RotateVector(out, m, p);
  EXPECT_EQ(floats(out, 3), (std::vector<float>{-2, 1, 3}));
  // The point is taken as already multiplied by its weight 2, so the move counts twice: x = -2 +
  // 2*10 = 18, y = 1 + 2*20 = 41, z = 3 + 2*30 = 63.
  iges::mat4TransformHomogeneous(out, m, p, 2);
  EXPECT_EQ(floats(out, 4), (std::vector<float>{18, 41, 63, 2}));
  std::vector<float> points = {1, 2, 3, 0, 0, 0};
  iges::mat4TransformPoints(m, 2, points.data());
  EXPECT_EQ(points, (std::vector<float>{8, 21, 33, 10, 20, 30}));
  // The same point (1, 2, 3) with weight 2 multiplied in. The result (16, 42, 66, 2) divides back
  // to (8, 21, 33), as above.
  std::vector<float> homogeneous = {2, 4, 6, 2};
  iges::mat4TransformPoints4(m, 1, homogeneous.data());
  EXPECT_EQ(homogeneous, (std::vector<float>{16, 42, 66, 2}));
}

TEST(Frames, FromANormal) {
  const float normal[3] = {0, 2, 0};
  float toLocal[16], toWorld[16], product[16];
  ASSERT_EQ(iges::frameFromNormal(normal, 5, toLocal, toWorld), 1);
  // The normal of length 2 is normalized into the third row while the distance 5 is kept as given,
  // so local z is y + 5. The first two rows are axes in the plane, and their cross product (1, 0,
  // 0) x (0, 0, -1) is the normal (0, 1, 0).
  EXPECT_EQ(floats(toLocal, 12), (std::vector<float>{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 5}));
  iges::mat4Multiply(product, toWorld, toLocal);
  expectNear(floats(product, 16), kIdentity, 1e-6f, "toWorld x toLocal");
  const float slanted[3] = {1, 2, 3};
  ASSERT_EQ(iges::frameFromNormal(slanted, -2, toLocal, toWorld), 1);
  // Multiplied in the other order than above, with a normal along no axis and a negative distance.
  iges::mat4Multiply(product, toLocal, toWorld);
  expectNear(floats(product, 16), kIdentity, 1e-6f, "toLocal x toWorld");
  const float zero[3] = {0, 0, 0};
  // A zero normal has no direction. The call returns 0 and still fills both matrices with the
  // identity, overwriting the slanted frame left in them.
  EXPECT_EQ(iges::frameFromNormal(zero, 1, toLocal, toWorld), 0);
  EXPECT_EQ(floats(toLocal, 16), kIdentity);
  EXPECT_EQ(floats(toWorld, 16), kIdentity);
}

TEST(PowerBasis, CurveSegmentsBecomeBezierPolygons) {
  // (3t, 3t^2, 0): a quadratic written as a cubic.
  const float cubic[12] = {0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0};
  float* points = nullptr;
  ASSERT_EQ(iges::powerToBezierCurve(4, cubic, nullptr, 4, &points), 4);
  // With coefficients c0 = 0, c1 = (3, 0, 0) and c2 = (0, 3, 0), the inner points are c1/3 = (1,
  // 0, 0) and 2/3 c1 + 1/3 c2 = (2, 1, 0). The last point is the sum of all coefficients, (3, 3,
  // 0).
  expectNear(floats(points, 12), {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 3, 0}, 1e-6f, "cubic");
  // The conversion allocates the points and the caller frees them, here before the pointer is
  // reused for the next result.
  iges::igesFree(points);
  // Lowered to order 3 it stays exact; a move is applied first.
  const float move[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(iges::powerToBezierCurve(4, cubic, move, 3, &points), 3);
  // As a quadratic the middle point is c1/2 = (1.5, 0, 0). The move by 1 in x makes the polygon
  // (1, 0, 0), (2.5, 0, 0), (4, 3, 0).
  expectNear(floats(points, 9), {1, 0, 0, 2.5f, 0, 0, 4, 3, 0}, 1e-5f, "quadratic");
  iges::igesFree(points);
  // A true cubic lowered to a line keeps its ends.
  const float s[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0};
  ASSERT_EQ(iges::powerToBezierCurve(4, s, nullptr, 2, &points), 2);
  // The curve is (t, t^3, 0), which no line can match, so only its values at t = 0 and t = 1 are
  // expected.
  expectNear(floats(points, 6), {0, 0, 0, 1, 1, 0}, 1e-5f, "line");
  iges::igesFree(points);
}

TEST(PowerBasis, PatchesBecomeBezierNets) {
  // (u, v, u v) written as a 3 x 3 polynomial: its net of order 2 is the
  // four corners.
  std::vector<float> a(27, 0.0f);
  // Coefficient (i, j) belongs to u^i v^j and takes three floats, with i running fastest.
  auto coefficient = [&](int i, int j) { return &a[size_t(j * 3 + i) * 3]; };
  coefficient(1, 0)[0] = 1;
  coefficient(0, 1)[1] = 1;
  coefficient(1, 1)[2] = 1;
  int countU = 0, countV = 0;
  float* net = nullptr;
  iges::powerToBezierSurface(3, 3, a.data(), nullptr, 2, &countU, &countV, &net);
  ASSERT_EQ(countU, 2);
  ASSERT_EQ(countV, 2);
  // The net runs along u first: the corners at (u, v) = (0,0), (1,0), (0,1), (1,1). Only the last
  // has z = 1.
  expectNear(floats(net, 12), {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1}, 1e-5f, "bilinear");
  iges::igesFree(net);
  iges::powerToBezierSurface(3, 3, a.data(), nullptr, 3, &countU, &countV, &net);
  ASSERT_EQ(countU * countV, 9);
  // The middle of the 3 x 3 net of u v is (1/2, 1/2, 1/4).
  expectNear(floats(net + 12, 3), {0.5f, 0.5f, 0.25f}, 1e-6f, "middle");
  iges::igesFree(net);
}

TEST(Orientation, ReversalAndSignedArea) {
  // A clockwise unit square as a 2D homogeneous polygon of weight 2.
  std::vector<float> square = {0, 0, 2, 0, 2, 2, 2, 2, 2, 2, 0, 2};
  std::vector<float> knots = {0, 0, 1, 3, 3, 3};
  // Each point is (x w, y w, w), so the polygon runs (0,0), (0,1), (1,1), (1,0). The result is
  // twice the signed area -1 of the unit square, with the weight divided out.
  EXPECT_FLOAT_EQ(iges::polygonOrientation(4, square.data()), -2);
  // The requested sign -1 is the one the polygon already has, so knots and points must stay as
  // they are.
  iges::orientCurve(6, knots.data(), 4, square.data(), -1);
  EXPECT_EQ(knots, (std::vector<float>{0, 0, 1, 3, 3, 3}));
  iges::orientCurve(6, knots.data(), 4, square.data(), 1);
  EXPECT_FLOAT_EQ(iges::polygonOrientation(4, square.data()), 2);
  EXPECT_EQ(square, (std::vector<float>{2, 0, 2, 2, 2, 2, 0, 2, 2, 0, 0, 2}));
  // Reversal mirrors each knot k to 0 + 3 - k and turns the order round, so the knot 1 becomes 2
  // and the range stays 0 to 3.
  EXPECT_EQ(knots, (std::vector<float>{0, 0, 0, 2, 3, 3}));

  // Every row of a 3 x 2 net reversed, and the knots of its rows.
  std::vector<float> net;
  for (int i = 0; i < 6; ++i) net.insert(net.end(), {float(i), 0, 0, 1});
  std::vector<float> rowKnots = {0, 0, 0.5f, 2, 2};
  iges::reverseSurfaceDirection(5, rowKnots.data(), net.data(), 3, 2);
  EXPECT_EQ(rowKnots, (std::vector<float>{0, 0, 1.5f, 2, 2}));
  std::vector<float> firstX;
  for (int i = 0; i < 6; ++i) firstX.push_back(net[size_t(i) * 4]);
  // Points swap places within their own row of three. The rows themselves stay in order.
  EXPECT_EQ(firstX, (std::vector<float>{2, 1, 0, 5, 4, 3}));
  // A net of a single row is refused.
  EXPECT_EQ(outcome([&] { iges::reverseSurfaceDirection(5, rowKnots.data(), net.data(), 3, 1); }).code,
            iges::kExitInternal);
}

TEST(Joins, RepeatedPointsAtJoinsAreRemoved) {
  // Two linear pieces joined end to start: (0,0) (1,0) | (1,0) (2,1).
  std::vector<float> points = {0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 1};
  std::vector<float> knots = {0, 0, 1, 1, 2, 2};
  int knotCount = 6, count = 4;
  // One of the two points (1,0) goes together with one of the two knots at 1. Knots minus points
  // stays 2, so the order of the curve does not change.
  EXPECT_EQ(iges::removeCoincidentPoints(&knotCount, knots.data(), &count, points.data()), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(floats(knots.data(), knotCount), (std::vector<float>{0, 0, 1, 2, 2}));
  EXPECT_EQ(floats(points.data(), 12), (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 1}));
  // Apart by more than the coincidence distance: kept.
  std::vector<float> apart = {0, 0, 0, 1, 1, 0, 0, 1, 1, 0.001f, 0, 1, 2, 1, 0, 1};
  std::vector<float> knots2 = {0, 0, 1, 1, 2, 2};
  // The call above wrote the reduced counts through these pointers, so they are set again for the
  // second curve.
  knotCount = 6;
  count = 4;
  iges::removeCoincidentPoints(&knotCount, knots2.data(), &count, apart.data());
  EXPECT_EQ(count, 4);
  EXPECT_EQ(iges::removeCoincidentPoints(nullptr, knots2.data(), &count, apart.data()), 0);

  // A net of 4 x 2 whose columns 1 and 2 coincide in both rows, then one
  // whose second row differs there.
  for (float offset : {0.0f, 0.5f}) {
    std::vector<float> net;
    for (int j = 0; j < 2; ++j)
      for (float x : {0.0f, 1.0f, 1.0f + (j == 1 ? offset : 0), 2.0f}) net.insert(net.end(), {x, float(j), 0, 1});
    std::vector<float> ku = {0, 0, 1, 1, 2, 2}, kv = {0, 0, 1, 1};
    int nku = 6, nkv = 4, cu = 4, cv = 2;
    // The result is 1 for both offsets, also when no column goes, so it does not tell how many
    // were removed.
    EXPECT_EQ(iges::removeCoincidentSurfaceJoins(&nku, ku.data(), &nkv, kv.data(), &cu, &cv, net.data()), 1);
    // A column can go only if its points coincide in every row, or the net would no longer be
    // rectangular. With offset 0.5 the second row has x = 1 and 1.5 there, so all four columns
    // stay.
    EXPECT_EQ(cu, offset == 0 ? 3 : 4) << offset;
    EXPECT_EQ(cv, 2);
    EXPECT_EQ(nku, cu + 2);
    // Row 1 starts right after the 3 points of row 0.
    if (offset == 0) {
      // Before the removal this place held x = 2 of the last point in row 0. Reading 0 shows that
      // row 1 was moved up.
      EXPECT_EQ(net[12], 0.0f);
    }
  }
}

TEST(Distances, WeightsFirstThenPoints) {
  const float a[4] = {2, 2, 2, 2}, b[4] = {2, 2, 2, 2.00001f}, c[4] = {2, 2, 2, 1.5f};
  EXPECT_NEAR(iges::homogeneousDistance(a, b), 0, 1e-4);
  // The weights differ by 0.5, and that difference is the result, without comparing the points.
  EXPECT_FLOAT_EQ(iges::homogeneousDistance(a, c), 0.5f);
  const float d[4] = {4, 2, 2, 2};
  // Equal weights, so the divided points (1, 1, 1) and (2, 1, 1) are compared.
  EXPECT_FLOAT_EQ(iges::homogeneousDistance(a, d), 1);
  // Equal neighbours are allowed and a drop from 1 to 0.5 is not. Comparisons with NaN are false,
  // so a check that only looked for a drop would let it pass.
  const std::vector<float> good = {0, 0, 1, 1}, back = {0, 1, 0.5f, 1}, nan = {0, NAN, 1};
  EXPECT_EQ(iges::knotsNonDecreasing(4, good.data()), 1);
  EXPECT_EQ(iges::knotsNonDecreasing(4, back.data()), 0);
  EXPECT_EQ(iges::knotsNonDecreasing(3, nan.data()), 0);
  EXPECT_EQ(iges::binomial(9, 4), 126);
  EXPECT_EQ(iges::binomial(3, 4), 0);
}

TEST(Segments, CrossingAndCollinearOverlap) {
  struct Row {
    const char* name;
    // Each segment is a start point and a vector to its end: p to p + d, and q to q + e.
    float p[2], d[2], q[2], e[2];
    int normal, parallel;
  };
  const Row rows[] = {
      {"crossing diagonals", {0, 0}, {1, 1}, {1, 0}, {-1, 1}, 1, 0},
      {"parallel apart", {0, 0}, {1, 0}, {0, 1}, {1, 0}, 0, 0},
      {"parallel apart along the line", {0, 0}, {1, 0}, {2, 0}, {1, 0}, 0, 0},
      {"collinear overlap", {0, 0}, {2, 0}, {-1, 0}, {2, 0}, 0, 1},
      {"folding back", {0, 0}, {2, 2}, {2, 2}, {-1, -1}, 0, 1},
      {"touching at an end", {0, 0}, {1, 0}, {1, -1}, {0, 2}, 1, 0},
      {"missing", {0, 0}, {1, 0}, {2, -1}, {0, 2}, 0, 0},
  };
  for (const Row& r : rows) {
    // The last argument picks the question. With 0 a meeting of non-parallel segments counts, ends
    // included: the diagonals meet at (0.5, 0.5), and collinear pieces give 0.
    EXPECT_EQ(iges::segmentsIntersect2D(r.p, r.d, r.q, r.e, 0), r.normal) << r.name;
    // With 1 only collinear overlap counts. Folding back runs from (2, 2) to (1, 1) over the first
    // segment, while pieces from 0 to 1 and from 2 to 3 on one line give 0.
    EXPECT_EQ(iges::segmentsIntersect2D(r.p, r.d, r.q, r.e, 1), r.parallel) << r.name;
  }
}

// --- Colours -------------------------------------------------------------------

class ColourTest : public ::testing::Test {
 protected:
  ColourTest() {
    registerColourClass();
    iges::igesResetSettings();
    // A colour definition (100, 50, 0), then a test entity.
    read_ = readText(igesText({TestEntity(iges::kColorDefinitionType, "100.,50.,0.,3HRED;"),
                               TestEntity(kTestType, "1,1Ha,0;")}));
    // Negative colour codes are looked up in the current file, so it must be set before a test
    // asks for a colour.
    iges::igesSetCurrentFile(read_.file.get());
  }
  // This body runs before read_ is destroyed, so the current file is cleared while the file still
  // exists. The settings are shared by all tests, and one test changes them.
  ~ColourTest() override {
    iges::igesSetCurrentFile(nullptr);
    iges::igesResetSettings();
  }
  std::vector<float> colour(int entries, int code) {
    iges::igesSetColor(entries, code);
    // Reads the last entry of the run, which shows that the whole run was filled. The buffer is
    // fetched after the call, because the call may grow it.
    return floats(iges::igesColorBuffer() + 3 * (entries - 1), 3);
  }
  ReadResult read_;
};

TEST_F(ColourTest, NumbersPointersAndSettingsCodes) {
  ASSERT_EQ(read_.code, 0);
  struct Row {
    int code;
    std::vector<float> rgb;
  };
  // Colour 0 gives none: the buffer keeps what was written before.
  colour(3, 5);
  // Code 5 has just left yellow in the third entry.
  EXPECT_EQ(colour(3, 0), (std::vector<float>{1, 1, 0}));
  for (const Row& row : {Row{1, {0, 0, 0}}, Row{2, {1, 0, 0}}, Row{8, {1, 1, 1}},
                         Row{9, {0, 0, 0}}, Row{13, {1, 1, 0}}, Row{-1, {1, 0.5f, 0}}})
    EXPECT_EQ(colour(3, row.code), row.rgb) << row.code;

  MessageLog log;
  // A rule code for which no colour is found falls back to red and reports one message.
  EXPECT_EQ(colour(1, iges::kColourRuleBase + 4), (std::vector<float>{1, 0, 0}));
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].number, iges::kMsgNoRuleColour);
  // Only the green value changes, so the result shows that the default is read from the settings
  // at the time of the call.
  iges::igesSettings().defaultColour[1] = 0.25f;
  EXPECT_EQ(colour(1, iges::kColourDefault), (std::vector<float>{1, 0.25f, 1}));
}

TEST_F(ColourTest, APointerToAnotherEntityOrToNothingEndsTheImport) {
  ASSERT_EQ(read_.code, 0);
  for (int pointer : {-3, -99}) {
    const Outcome o = outcome([&] { iges::igesSetColor(1, pointer); });
    EXPECT_EQ(o.code, iges::kExitMalformed) << pointer;
    ASSERT_EQ(o.numbers, std::vector<int>{iges::kMsgWrongEntity}) << pointer;
    // Pointer 3 reaches the test entity, which exists but is no colour definition, so the message
    // names its directory line. Pointer 99 reaches nothing and the message gives 0.
    const int line = pointer == -3 ? read_.file->entities[1]->directoryPointer : 0;
    EXPECT_EQ(o.messages[0].arguments.at(2), std::to_string(line)) << pointer;
  }
}

TEST_F(ColourTest, TheBufferDoublesUntilItHoldsTheRun) {
  iges::igesSetColor(1, 2);
  EXPECT_GE(iges::igesColorBufferCapacity(), 256);
  iges::igesSetColor(1000, 2);
  // Capacity counts colours, not floats: doubling 256 passes 512 and stops at 1024, the first size
  // that holds 1000.
  EXPECT_EQ(iges::igesColorBufferCapacity(), 1024);
  EXPECT_EQ(floats(iges::igesColorBuffer() + 3 * 999, 3), (std::vector<float>{1, 0, 0}));
  iges::igesSetColor(10, 3);
  // A shorter run does not shrink the buffer.
  EXPECT_EQ(iges::igesColorBufferCapacity(), 1024);
}

}  // namespace
}  // namespace igestest
