// Booleans on objects: the one-step operations by code, the piece sets and
// their combinations, sections, failures and the module state between calls.
#include <gtest/gtest.h>

#include "objects_fixture.h"

namespace {

using namespace booltest;
using testkit::ObjectPtr;
using solids::box;

// The Quiet member outlives the objects a test body holds, so its closing boolREP3DdoIT(-1, -1,
// nullptr) runs after they are freed and uses up any piece sets the test left pending. Without it,
// one test's pieces could reach the next.
struct BoolObjects : testing::Test {
  Quiet quiet;
};

// Each cube has volume 8 and they overlap in the unit cube from (1, 1, 1) to (2, 2, 2). The union
// is therefore 8 + 8 - 1 = 15 and B minus A is 8 - 1 = 7.
TEST_F(BoolObjects, OffsetCubesGiveTheVolumesOfEveryOperation) {
  ObjectPtr a(shapeOf(box({0, 0, 0}, {2, 2, 2})));
  ObjectPtr b(shapeOf(box({1, 1, 1}, {3, 3, 3})));
  const struct {
    int code;
    double volume;
  } rows[] = {{kBoolUnion, 15}, {kBoolIntersection, 1}, {kBoolBMinusA, 7}};
  // Module buffers live for the process: warm up before the guard.
  for (const auto& row : rows) Free_GEN3D(boolGEN3DwithGEN3D2(a.get(), b.get(), row.code));
  // The operands exist before the guard and each result is freed inside the loop, so a nonzero
  // count at the end comes from the booleans or from freeing their results.
  testkit::LeakGuard guard;
  for (const auto& row : rows) {
    GEN3D* r = boolGEN3DwithGEN3D2(a.get(), b.get(), row.code);
    ASSERT_TRUE(r) << row.code;
    testkit::expectClosedSolid(r);
    EXPECT_TRUE(noRepeatedFacet(r));
    EXPECT_NEAR(volumeOf(r), row.volume, 1e-3) << row.code;
    Free_GEN3D(r);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace

namespace {

using namespace booltest;
using testkit::ObjectPtr;
using solids::box;

using BoolCases = BoolObjects;

// Volume of the answer of each code for a pair with no crossing faces.
struct ApartRow {
  const char* name;
  solids::Mesh a, b;
  // Indexed directly by the operation code. A volume cannot be negative, so -1 is free to mean
  // that the boolean must return null, which differs from a result of volume 0. For the cube
  // inside the cube, code 0 keeps the outer 27, code 2 leaves 27 - 1 = 26, and code 4 holds both,
  // 27 + 1 = 28.
  double volumes[7];  // codes 0..6; -1: no answer
};

// A value-parameterised test needs TestWithParam as its base, so this fixture holds its own Quiet
// instead of deriving from BoolObjects.
class ApartPairs : public testing::TestWithParam<ApartRow> {
 protected:
  Quiet quiet;
};

TEST_P(ApartPairs, EveryCodeAnswersByContainment) {
  const ApartRow& row = GetParam();
  ObjectPtr a(shapeOf(row.a)), b(shapeOf(row.b));
  // The same a and b serve all seven codes in turn, so the expected volumes hold only if a boolean
  // leaves its operands as they were.
  for (int code = 0; code < 7; ++code) {
    ObjectPtr r(boolGEN3DwithGEN3D2(a.get(), b.get(), code));
    if (row.volumes[code] < 0) {
      EXPECT_FALSE(r) << "code " << code;
      continue;
    }
    ASSERT_TRUE(r) << "code " << code;
    EXPECT_NEAR(volumeOf(r.get()), row.volumes[code], 1e-3) << "code " << code;
  }
  // Section curves come from crossing faces alone. Containment gives none, so the answer is null
  // even where the other codes return a solid.
  EXPECT_EQ(boolGEN3DwithGEN3D2(a.get(), b.get(), kBoolSections), nullptr) << "nothing crosses";
}

// Unit cube A; B disjoint (volume 1), B of side 3 around A (27), and a
// two-shell A (cubes at 0 and 5) whose second cube B misses (B of side 3
// about the first).
INSTANTIATE_TEST_SUITE_P(
    Cases, ApartPairs,
    testing::Values(ApartRow{"DisjointCubes", box({0, 0, 0}, {1, 1, 1}), box({3, 0, 0}, {4, 1, 1}),
                             {2, -1, 1, -1, 2, 1, 1}},
                    ApartRow{"CubeInsideCube", box({1, 1, 1}, {2, 2, 2}), box({0, 0, 0}, {3, 3, 3}),
                             {27, 1, 26, 1, 28, -1, -1}},
                    ApartRow{"TwoShellsOneMissed",
                             solids::merged(box({1, 1, 1}, {2, 2, 2}), box({5, 1, 1}, {6, 2, 2})),
                             box({0, 0, 0}, {3, 3, 3}), {28, 1, 26, 1, 29, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// With A inside B only slots 0 and 3 are filled. A pair naming one filled slot gives that piece
// back, 1 or 27, while slots 0 and 3 together give 27 - 1 = 26, the outer box with A as a cavity.
// Slots 1 and 2 are both empty, so they give null, and an index of -1 names no slot. Swapped pairs
// must agree.
TEST_F(BoolCases, PieceSetsAreFilledByContainmentAndCombineInEitherOrder) {
  ObjectPtr a(shapeOf(box({1, 1, 1}, {2, 2, 2}))), b(shapeOf(box({0, 0, 0}, {3, 3, 3})));
  const struct {
    int i, j;
    double volume;
  } rows[] = {{0, 1, 1}, {1, 0, 1}, {2, 3, 27}, {3, 2, 27}, {0, 3, 26}, {3, 0, 26}, {1, 2, -1}, {0, -1, 1}};
  // The piece sets are built anew for each row because boolREP3DdoIT uses up the pending ones.
  for (const auto& row : rows) {
    int count = 0;
    GEN3D** pieces = boolGEN3DwithGEN3D(a.get(), b.get(), &count);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(count, 2) << "A in B: slot 0 = A, slot 3 = B";
    EXPECT_TRUE(pieces[0] && pieces[3] && !pieces[1] && !pieces[2] && !pieces[4]);
    EXPECT_NEAR(volumeOf(pieces[0]), 1, 1e-3);
    EXPECT_NEAR(volumeOf(pieces[3]), 27, 1e-3);
    // The caller owns the returned objects and the array. Freeing them here does not disturb the
    // pending pieces, which boolREP3DdoIT still combines below.
    for (int k = 0; k < kBoolPieceSlots; ++k)
      if (pieces[k]) Free_GEN3D(pieces[k]);
    Free(pieces);
    // The output starts as a known non-null pointer, so a call that wrote null to it would be
    // noticed as well as one that wrote curves.
    GEN3D* untouched = a.get();
    GEN3D* sections = untouched;
    ObjectPtr r(boolREP3DdoIT(row.i, row.j, &sections));
    EXPECT_EQ(sections, untouched) << "no section slot: left alone";
    if (row.volume < 0) EXPECT_FALSE(r) << row.i << row.j;
    else EXPECT_NEAR(volumeOf(r.get()), row.volume, 1e-3) << row.i << row.j;
  }
}

TEST_F(BoolCases, CrossingCubesGiveFivePieceSetsAndTaggedSections) {
  ObjectPtr a(shapeOf(box({0, 0, 0}, {2, 2, 2}))), b(shapeOf(box({1, 1, 1}, {3, 3, 3})));
  int count = 0;
  GEN3D** pieces = boolGEN3DwithGEN3D(a.get(), b.get(), &count);
  ASSERT_TRUE(pieces);
  EXPECT_EQ(count, 5);
  for (int k = 0; k < kBoolPieceSlots; ++k) Free_GEN3D(pieces[k]);
  Free(pieces);
  GEN3D* sections = nullptr;
  // Slot 0 holds A's faces inside B and slot 4 the sections. Naming slot 4 makes the call hand the
  // curves out through the third argument, and the caller then owns them.
  ObjectPtr inside(boolREP3DdoIT(0, 4, &sections));
  ObjectPtr curves(sections);
  ASSERT_TRUE(inside);
  ASSERT_TRUE(curves);
  // A's part inside B is three unit squares meeting at (2, 2, 2). Of their 12 sides, 6 pair up
  // into the three edges at that corner, which leaves 6 along the section loop. The tag array may
  // be absent or shorter than the edge list, so both are tested before an edge's tag is read.
  int tagged = 0;
  for (int e = 0; e < rep(inside.get())->numEdges; ++e)
    tagged += rep(inside.get())->edgeOccur.tags && e < rep(inside.get())->edgeOccur.count &&
              (rep(inside.get())->edgeOccur.tags[e] & kBoolSectionTag) == kBoolSectionTag;
  EXPECT_EQ(tagged, 6) << "A's inside pieces meet the six edges of the section loop";
  EXPECT_EQ(boolREP3DdoIT(0, 1, nullptr), nullptr) << "the pieces were released";
}

// The intersection is a unit cube with 12 edges. Three meet at A's corner (2, 2, 2) and three at
// B's corner (1, 1, 1), and the other six lie where a face of A cuts a face of B. Those six carry
// the tag.
TEST_F(BoolCases, SectionTaggingAndSectionCurves) {
  ObjectPtr a(shapeOf(box({0, 0, 0}, {2, 2, 2}))), b(shapeOf(box({1, 1, 1}, {3, 3, 3})));
  ObjectPtr apart(shapeOf(box({5, 5, 5}, {6, 6, 6})));
  ObjectPtr r(boolGEN3DwithGEN3D2(a.get(), b.get(), kBoolTagSections | kBoolIntersection));
  ASSERT_TRUE(r);
  int tagged = 0;
  const Occur& set = rep(r.get())->edgeOccur;
  // The comparison with the whole mask asks for every bit of the tag, so an edge that shares only
  // some of its bits is not counted.
  for (int e = 0; e < set.count; ++e) tagged += (set.tags[e] & kBoolSectionTag) == kBoolSectionTag;
  EXPECT_EQ(tagged, 6) << "the unit cube of the intersection meets the sections along six edges";
  EXPECT_EQ(boolGEN3DwithGEN3D2(a.get(), apart.get(), kBoolTagSections | kBoolIntersection), nullptr);
  ObjectPtr curves(boolGEN3DwithGEN3D2(a.get(), b.get(), kBoolSections));
  ASSERT_TRUE(curves);
  EXPECT_TRUE(curves->status & kKindCurve) << "one closed section curve, not grouped";
  // The loop has six corners, and its closing point is not stored a second time.
  EXPECT_EQ(rep(curves.get())->numPts, 6);
}

TEST_F(BoolCases, ContoursAndMixedOperands) {
  ObjectPtr line1(testkit::polyline(3)), line2(testkit::polyline(2));
  ObjectPtr cube(testkit::unitCube());
  ObjectPtr both(boolGEN3DwithGEN3D2(line1.get(), line2.get(), kBoolUnion));
  ASSERT_TRUE(both) << "contours are concatenated";
  // The message is cleared first, so a non-empty one afterwards must come from the call under
  // test. The group below gets the same treatment, since there the curve is hidden beside a cube.
  errSetStrError("");
  EXPECT_EQ(boolGEN3DwithGEN3D2(cube.get(), line1.get(), kBoolUnion), nullptr);
  EXPECT_STRNE(errGetLongError(), "") << "a shape with curves is refused, not silently empty";
  ObjectPtr mixed(testkit::groupOf({testkit::unitCube(), testkit::polyline(2)}));
  errSetStrError("");
  EXPECT_EQ(boolGEN3DwithGEN3D2(mixed.get(), cube.get(), kBoolUnion), nullptr);
  EXPECT_STRNE(errGetLongError(), "");
  // A curve without points is no contour.
  ObjectPtr empty(Init_GEN3D(kKindCurve, nullptr));
  // The pointless curve contributes nothing, so the union holds just the two points of line2.
  ObjectPtr one(boolGEN3DwithGEN3D2(empty.get(), line2.get(), kBoolUnion));
  ASSERT_TRUE(one);
  EXPECT_EQ(rep(one.get())->numPts, 2);
}

TEST_F(BoolCases, PendingPiecesCodesAndRepeatability) {
  ObjectPtr a(shapeOf(box({0, 0, 0}, {2, 2, 2}))), b(shapeOf(box({1, 1.5, 0.5}, {3, 3, 3})));
  errSetStrError("");
  EXPECT_EQ(boolREP3DdoIT(2, 3, nullptr), nullptr);
  EXPECT_STRNE(errGetLongError(), "") << "nothing pending";
  // 0x1008 is 8 with a higher bit set, so the extra bit does not let a rejected code through.
  for (int code : {-1, 8, 0x1008}) EXPECT_EQ(boolGEN3DwithGEN3D2(a.get(), b.get(), code), nullptr) << code;
  // Pieces left pending are released by the next boolean, which answers as
  // a boolean run first would.
  ObjectPtr first(boolGEN3DwithGEN3D2(a.get(), b.get(), kBoolUnion));
  // The guard opens after the first union, whose result stays alive to the end. The pieces left
  // pending below must be released by the next union, or they would show in the count.
  testkit::LeakGuard guard;
  int count = 0;
  GEN3D** pieces = boolGEN3DwithGEN3D(a.get(), b.get(), &count);
  ASSERT_TRUE(pieces);
  for (int k = 0; k < kBoolPieceSlots; ++k) Free_GEN3D(pieces[k]);
  Free(pieces);
  ObjectPtr again(boolGEN3DwithGEN3D2(a.get(), b.get(), kBoolUnion));
  EXPECT_EQ(boolREP3DdoIT(2, 3, nullptr), nullptr) << "the pending pieces went with the new call";
  ASSERT_TRUE(first && again);
  EXPECT_EQ(rep(first.get())->numFacets, rep(again.get())->numFacets);
  EXPECT_NEAR(volumeOf(first.get()), volumeOf(again.get()), 1e-6);
  // The second union was made under the guard, so it has to be freed before the count is read.
  again.reset();
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace

namespace {

using namespace booltest;
using testkit::ObjectPtr;
using solids::box;

TEST_F(BoolCases, AKernelFailureAnswersNullWithTheFailureMessage) {
  // Two boxes on one floor need the contour booleans for their bottoms;
  // crossings that do not settle in one pass fail them.
  ObjectPtr a(shapeOf(box({0, 0, 0}, {2, 2, 1}))), b(shapeOf(box({1, 1, 0}, {3, 3, 2})));
  // The pass limit is global. It goes back to 0 right after the call and before any check, so a
  // failed expectation cannot leave later booleans limited.
  geokernTestPolyPassLimit(1);
  errSetStrError("");
  GEN3D* r = boolGEN3DwithGEN3D2(a.get(), b.get(), kBoolUnion);
  geokernTestPolyPassLimit(0);
  EXPECT_EQ(r, nullptr) << "not A and B side by side as if united";
  EXPECT_STREQ(errGetLongError(), msgGetMessage(kBoolFailMessage));
  if (r) Free_GEN3D(r);
  // The same operands must unite once the limit is lifted, which shows that the failure left no
  // bad state behind. A holds 2 * 2 * 1 = 4, B holds 8 and the overlap 1, giving 11.
  ObjectPtr u(boolGEN3DwithGEN3D2(a.get(), b.get(), kBoolUnion));
  ASSERT_TRUE(u);
  EXPECT_NEAR(volumeOf(u.get()), 4 + 8 - 1, 1e-3);
}

using BoolDrivers = BoolTest;

TEST_F(BoolDrivers, ComplementsMergesAndTrivialAnswers) {
  BOOL_SOLID* s = solids::solidOf(solids::cube());
  // Planes are compared for exact equality, polygon by polygon, so two complements must restore
  // both the coefficients and the list order.
  BOOL_SOLID* twice = BoolComplement(BoolComplement(s));
  const auto original = solids::polygonsOf(s), back = solids::polygonsOf(twice);
  ASSERT_EQ(original.size(), back.size());
  for (size_t i = 0; i < back.size(); ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(back[i]->plane[k], original[i]->plane[k]);
  // A solid whose rings all collapse adds nothing to a merge.
  BOOL_SOLID* flat = solids::solidOf(solids::cube());
  for (BOOL_POLYGON* p = flat->polygons; p; p = p->next)
    ForBoolRing(p->ring, [](BOOL_VERTEX* v) { v->point[0] = v->point[1] = v->point[2] = 0; });
  // A duplicate goes into the merge because s is used again below. Only its polygons may come out,
  // since the flat cube has every vertex at the origin.
  BOOL_SOLID* merged = MergeBoolSolids(flat, DuplicateBoolSolid(s), nullptr);
  EXPECT_EQ(solids::polygonsOf(merged).size(), original.size());
  // Open contours: two of them unite by concatenation, one with a volume
  // gives an empty solid, and the complement of contours is empty.
  BOOL_SOLID* c1 = solids::solidOf(solids::cube());
  c1->kind = kBoolContours;
  BOOL_SOLID* c2 = DuplicateBoolSolid(c1);
  EXPECT_EQ(solids::polygonsOf(TrivialBoolResult(c1, c2, 1)).size(), 2 * original.size());
  // An empty solid is an answer here, while the null from two volumes in the last check means
  // there is no trivial answer.
  EXPECT_EQ(TrivialBoolResult(s, c2, 1)->polygons, nullptr);
  EXPECT_EQ(BoolComplement(c1)->polygons, nullptr);
  EXPECT_EQ(TrivialBoolResult(s, s, 1), nullptr);
}

// Whatever slots are asked for, the solid in slot 4 is handed back as the sections, even with a
// null combination. It is the same pointer, not a copy.
TEST_F(BoolDrivers, CombiningEmptySlotsStillReportsTheSections) {
  for (BOOL_SOLID*& slot : gBoolPieces) slot = nullptr;
  gBoolPieces[4] = BoolSolidFromPolygons(nullptr);
  BOOL_SOLID* sec = nullptr;
  EXPECT_EQ(CombineBoolPieces(-1, -1, &sec), nullptr);
  EXPECT_EQ(sec, gBoolPieces[4]);
  sec = nullptr;
  EXPECT_EQ(CombineBoolPieces(0, 4, &sec), nullptr);
  EXPECT_EQ(sec, gBoolPieces[4]);
  // The array is global and outlasts the test, so the slot must not keep pointing at this test's
  // solid.
  gBoolPieces[4] = nullptr;
}

// Hidden-line conversion: an orthographic front view keeps the one facet of
// a closed cube that faces the eye, and every facet of an open box.
TEST_F(BoolCases, HiddenModeCullsTheFacetsOfClosedShapesTurnedAway) {
  VIEW3D* view = GET_VIEW();
  ASSERT_TRUE(view);
  view->perspective = 0;
  view->viewCode = 1;
  view->scaleRatio = 1;
  // The eye stands straight above the target, so the view runs along z. Of a closed cube only the
  // top faces it, as the four sides are seen edge-on.
  view->eye = POINT3D{0.5f, 0.5f, 10};
  view->target = POINT3D{0.5f, 0.5f, 0.5f};
  for (GEN3D* (*make)() : {testkit::unitCube, testkit::openBox}) {
    ObjectPtr obj(make());
    // The points are moved into view space in place, before the conversion whose culling depends
    // on them.
    for (int i = 0; i < rep(obj.get())->numPts; ++i) HiddenViewPOINT3D(&rep(obj.get())->points[i], &rep(obj.get())->points[i]);
    // This fixture does not open the pools itself, unlike the driver tests, so the conversion is
    // bracketed by hand. The solid is read before they close.
    OpenBoolPools();
    BOOL_SOLID* s = GEN3D_2_BOOL_SOLID(obj.get(), 1);
    EXPECT_EQ(solids::polygonsOf(s).size(), make == testkit::unitCube ? 1u : 5u);
    CloseBoolPools();
  }
}

}  // namespace
