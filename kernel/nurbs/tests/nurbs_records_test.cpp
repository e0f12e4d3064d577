/*
 * Builds, copies, compares, walks and checks bare curve and patch records, with no display object
 * around them. Two parameterised tests run one body over rows of expected knots and over records
 * broken in one way each, while the plain tests follow records from creation to release. The
 * records are raw pointers, so a test frees what it made, and where a leak guard is used the frees
 * must come before the count is read. Callbacks given to the validators capture nothing, so what
 * they note down goes through static variables.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "nurbs_fixture.h"
#include "testkit.h"

namespace {

// The points zigzag between y = 0 and y = 1, one unit apart in x, so they are not collinear from
// three points on.
std::vector<POINT3D> line(int n) {
  std::vector<POINT3D> p;
  for (int i = 0; i < n; ++i) p.push_back(POINT3D{float(i), float(i % 2), 0});
  return p;
}

using nurbstest::knotsOf;

struct KnotRow {
  // Used as the test's suffix, so gtest needs it unique within the rows and free of spaces or
  // punctuation.
  const char* name;
  int degree;
  int points;
  std::vector<double> knots;
};

class CurveKnots : public ::testing::TestWithParam<KnotRow> {};

TEST_P(CurveKnots, ClampedIntegerKnots) {
  const KnotRow& row = GetParam();
  const auto pts = line(row.points);
  NURBS* c = Creer_NURBS(row.degree, pts.data(), row.points);
  EXPECT_EQ(c->numKnots, row.points + row.degree + 1);
  // The end value is points minus degree, repeated degree + 1 times: seven points of degree 3 end
  // in four 4s with 1, 2, 3 inside. Four points leave no inner knot.
  EXPECT_EQ(knotsOf(c), row.knots);
  // No weights were passed in, so the curve has to start as a plain polynomial one.
  for (int i = 0; i < row.points; ++i) EXPECT_EQ(c->weights[i], 1.0);
  Free_NURBS(c);
}

INSTANTIATE_TEST_SUITE_P(Rows, CurveKnots,
                         ::testing::Values(KnotRow{"bezier", 3, 4, {0, 0, 0, 0, 1, 1, 1, 1}},
                                           KnotRow{"seven", 3, 7, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}},
                                           KnotRow{"linear", 1, 3, {0, 0, 1, 2, 2}}),
                         [](const auto& info) { return info.param.name; });

TEST(NurbsRecords, PatchKnotsAreUniformAndClamped) {
  PATCH_NURBS* s = Creer_Patch_NURBS(2, 1, nullptr, 5, 2);
  const std::vector<double> u(s->knotsU, s->knotsU + s->numKnotsU);
  // Unlike curves, patches run from 0 to 1. Five points of degree 2 need 8 knots; three at either
  // end leave two inside, at 1/3 and 2/3.
  EXPECT_EQ(u, (std::vector<double>{0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1}));
  const std::vector<double> v(s->knotsV, s->knotsV + s->numKnotsV);
  EXPECT_EQ(v, (std::vector<double>{0, 0, 1, 1}));
  Free_Patch_NURBS(s);
}

TEST(NurbsRecords, PatchTakesPointsAndWeightsFromRows) {
  std::vector<POINT4D> r0 = {{1, 2, 3, 0.5f}, {4, 5, 6, 2}}, r1 = {{7, 8, 9, 1}, {0, 0, 1, 3}};
  POINT4D* rows[2] = {r0.data(), r1.data()};
  PATCH_NURBS* s = Creer_Patch_NURBS(1, 1, rows, 2, 2);
  // The first index picks the row pointer and the second the point in it, so [1][0] is the start
  // of r1.
  EXPECT_EQ(s->ctrlPts[1][0].y, 8);
  EXPECT_EQ(s->weights[0][0], 0.5);
  EXPECT_EQ(s->weights[1][1], 3);
  // Row tables point into one block, the last entry just past it.
  EXPECT_EQ(s->ctrlPts[1], s->ctrlPts[0] + 2);
  // Two rows of two points: the entry after the last row sits 4 points from the start of the
  // block.
  EXPECT_EQ(s->ctrlPts[2], s->ctrlPts[0] + 4);
  Free_Patch_NURBS(s);
}

TEST(NurbsRecords, EmptyCurveOwnsOnlyItsRecord) {
  // Made before the first allocation, so that everything the test creates falls inside its count.
  testkit::LeakGuard guard;
  NURBS* c = New_NURBS(3);
  EXPECT_EQ(c->numPts, 0);
  // The count still obeys points + degree + 1 = 0 + 3 + 1, although no knot array exists.
  EXPECT_EQ(c->numKnots, 4);
  EXPECT_EQ(c->knots, nullptr);
  int calls = 0;
  // The callback captures nothing, so it reaches the local count through this static pointer, set
  // anew on each run.
  static int* counter;
  counter = &calls;
  Validate_NURBS(c, [](const void*) { ++*counter; });
  EXPECT_EQ(calls, 1);
  Free_NURBS(c);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(NurbsRecords, EqualityIsByteForByte) {
  const auto pts = line(5);
  NURBS* a = Creer_NURBS(2, pts.data(), 5);
  NURBS* b = Copy_NURBS(a);
  EXPECT_EQ(Equal_NURBS(a, b), 1);
  b->knotPts[2] = POINT3D{1, 1, 1};  // only b discretised
  EXPECT_EQ(Equal_NURBS(a, b), 0);
  // Put back to a's value, so that the next inequality can come only from the weights.
  b->knotPts[2] = a->knotPts[2];
  // 0.0 and -0.0 compare equal as numbers but differ in the sign bit, which a byte comparison
  // sees.
  a->weights[1] = 0.0;
  b->weights[1] = -0.0;
  EXPECT_EQ(Equal_NURBS(a, b), 0);
  EXPECT_EQ(Equal_NURBS(a, nullptr), 0);
  // Two nulls are not equal records: null on either side gives 0.
  EXPECT_EQ(Equal_NURBS(nullptr, nullptr), 0);
  EXPECT_EQ(Equal_PATCH_NURBS(nullptr, nullptr), 0);
  Free_NURBS(a);
  Free_NURBS(b);
}

TEST(NurbsRecords, NullIsIgnored) {
  Free_NURBS(nullptr);
  Free_Patch_NURBS(nullptr);
  // A single call of the callback fails the test, so this shows that nothing is visited.
  Validate_NURBS(nullptr, [](const void*) { FAIL(); });
  Validate_PATCH_NURBS(nullptr, [](const void*) { FAIL(); });
}

TEST(NurbsRecords, PatchCopyOwnsItsBlocks) {
  testkit::LeakGuard guard;
  PATCH_NURBS* src = Creer_Patch_NURBS(2, 3, nullptr, 3, 4);
  src->ctrlPts[2][3] = POINT3D{1, 2, 3};
  src->weights[1][2] = 7;
  PATCH_NURBS* copy = Affecter_Patch_NURBS(src);
  EXPECT_EQ(Equal_PATCH_NURBS(src, copy), 1);
  EXPECT_NE(copy->ctrlPts[0], src->ctrlPts[0]);
  // Three rows of four points: the copy's table ends 12 points into its own block, not into the
  // source's.
  EXPECT_EQ(copy->ctrlPts[3], copy->ctrlPts[0] + 12);
  // Freed before the copy is read again, so a block shared by the two would not go unnoticed.
  Free_Patch_NURBS(src);
  EXPECT_EQ(copy->ctrlPts[2][3].z, 3);
  EXPECT_EQ(copy->weights[1][2], 7);
  Free_Patch_NURBS(copy);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(NurbsRecords, ValidateVisitsEveryBlockOnce) {
  static std::vector<const void*> seen;
  // The vector is static and would otherwise keep entries from an earlier run in the same process.
  seen.clear();
  PATCH_NURBS* s = Creer_Patch_NURBS(2, 3, nullptr, 3, 4);
  Validate_PATCH_NURBS(s, [](const void* b) { seen.push_back(b); });
  ASSERT_EQ(seen.size(), 7u);
  // The record comes after the blocks it points to.
  EXPECT_EQ(seen.back(), s);
  EXPECT_EQ(seen[0], s->weights[0]);
  EXPECT_EQ(seen[1], s->ctrlPts[0]);
  Free_Patch_NURBS(s);

  seen.clear();
  const auto pts = line(4);
  NURBS* c = Creer_NURBS(3, pts.data(), 4);
  Validate_NURBS(c, [](const void* b) { seen.push_back(b); });
  // The order is checked as well as the set: the four arrays first, then the record.
  EXPECT_EQ(seen, (std::vector<const void*>{c->knots, c->weights, c->ctrlPts, c->knotPts, c}));
  Free_NURBS(c);
}

// Records that cannot be evaluated, each broken in one way.
struct BrokenCurve {
  const char* name;
  void (*breakIt)(NURBS*);
};

class CurveCheck : public ::testing::TestWithParam<BrokenCurve> {};

TEST_P(CurveCheck, RefusesTheBrokenRecord) {
  const auto pts = line(5);
  NURBS* c = Creer_NURBS(3, pts.data(), 5);
  // The record must pass while whole, or the refusal below would not prove that the break caused
  // it.
  ASSERT_EQ(Check_NURBS(c), 1);
  GetParam().breakIt(c);
  // Cleared so that text found afterwards was written by this very call.
  eventerror[0] = 0;
  EXPECT_EQ(Check_NURBS(c), 0);
  EXPECT_STRNE(eventerror, "");
  // The record goes to Free_NURBS still broken, for example with a count of -5 or no weights.
  Free_NURBS(c);
}

// Five cubic points need 9 knots. The tooFewPoints row sets the knot count to 5 + 5 + 1 = 11 to
// match its new degree, so only the point count is wrong: degree 5 needs six. In decreasingKnots,
// 0.5 follows the inner knot 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, CurveCheck,
    ::testing::Values(BrokenCurve{"degreeZero", [](NURBS* c) { c->degree = 0; }},
                      BrokenCurve{"degreeTen", [](NURBS* c) { c->degree = 10; }},
                      BrokenCurve{"tooFewPoints", [](NURBS* c) { c->degree = 5, c->numKnots = 11; }},
                      BrokenCurve{"knotCount", [](NURBS* c) { c->numKnots = 8; }},
                      BrokenCurve{"negativeCount", [](NURBS* c) { c->numPts = -5; }},
                      BrokenCurve{"decreasingKnots", [](NURBS* c) { c->knots[5] = 0.5; }},
                      BrokenCurve{"nanKnot", [](NURBS* c) { c->knots[0] = NAN; }},
                      BrokenCurve{"infiniteWeight", [](NURBS* c) { c->weights[2] = INFINITY; }},
                      BrokenCurve{"nanPoint", [](NURBS* c) { c->ctrlPts[4].z = NAN; }},
                      BrokenCurve{"noWeights",
                                  [](NURBS* c) {
                                    // Released before the pointer is cleared, as nothing else
                                    // would free the block afterwards.
                                    Free(c->weights);
                                    c->weights = nullptr;
                                  }}),
    [](const auto& info) { return info.param.name; });

TEST(NurbsRecords, CheckRefusesEmptyAndBrokenPatches) {
  EXPECT_EQ(Check_NURBS(nullptr), 0);
  EXPECT_EQ(Check_PATCH_NURBS(nullptr), 0);
  NURBS* empty = New_NURBS(3);
  EXPECT_EQ(Check_NURBS(empty), 0);
  Free_NURBS(empty);
  PATCH_NURBS* bare = New_Patch_NURBS(2, 2);
  EXPECT_EQ(Check_PATCH_NURBS(bare), 0);
  Free_Patch_NURBS(bare);

  PATCH_NURBS* s = Creer_Patch_NURBS(2, 3, nullptr, 3, 4);
  EXPECT_EQ(Check_PATCH_NURBS(s), 1);
  // The V knots are 0 0 0 0 1 1 1 1, so -1 at index 3 makes the vector step down.
  s->knotsV[3] = -1;
  EXPECT_EQ(Check_PATCH_NURBS(s), 0);
  s->knotsV[3] = 0;
  s->degreeU = 10;
  EXPECT_EQ(Check_PATCH_NURBS(s), 0);
  s->degreeU = 2;
  // The last point of the 3 by 4 net, so the check has to reach the end of the block.
  s->ctrlPts[2][3].x = NAN;
  EXPECT_EQ(Check_PATCH_NURBS(s), 0);
  s->ctrlPts[2][3].x = 0;
  // With the breaks undone the patch passes again, so each refusal came from its own change alone.
  EXPECT_EQ(Check_PATCH_NURBS(s), 1);
  Free_Patch_NURBS(s);
}

}  // namespace
