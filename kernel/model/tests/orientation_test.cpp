// Turning point lists and object trees, frame changes and face placement;
// framing objects in the view.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/normals.h"
#include "geokern/nurbs.h"
#include "geokern/objgeom.h"
#include "geokern/occur.h"
#include "geokern/orient.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "geometry_fixture.h"

using namespace geomtest;

namespace {

const POINT3D kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// Returns a copy, so it stays as the before picture when the object is turned in place.
std::vector<POINT3D> pointsOf(GEN3D* obj) { return {rep(obj)->points, rep(obj)->points + rep(obj)->numPts}; }

::testing::AssertionResult samePoints(GEN3D* obj, const std::vector<POINT3D>& before, double tol = 1e-4) {
  // The length of before sets the range, so the object must still have at least that many points.
  for (size_t i = 0; i < before.size(); ++i) {
    auto r = near3(rep(obj)->points[i], before[i], tol);
    if (!r) return r << " at point " << i;
  }
  return ::testing::AssertionSuccess();
}

// Turning a point list so that direction from becomes to: Orienter_liste,
// or, with an axis, Orienter_liste_vector (which turns opposed directions
// half about the axis first).
struct TurnRow {
  const char* name;
  std::vector<POINT3D> points;
  POINT3D centre, from, to;
  std::optional<POINT3D> axis;
  // The expected return value: 1 when the list was turned, 0 when it was left alone.
  int turned;
  std::vector<POINT3D> expected;
};

class TurnList : public ::testing::TestWithParam<TurnRow> {};

TEST_P(TurnList, TakesFromOntoTo) {
  const TurnRow& r = GetParam();
  std::vector<POINT3D> p = r.points;
  const int n = int(p.size());
  const int turned = r.axis ? Orienter_liste_vector(p.data(), n, &r.centre, &r.from, &r.to, &*r.axis)
                            : Orienter_liste(p.data(), n, &r.centre, &r.from, &r.to);
  EXPECT_EQ(turned, r.turned);
  for (size_t i = 0; i < p.size(); ++i) EXPECT_TRUE(near3(p[i], r.expected[i])) << i;
}

// In the first opposite row the point's offset from the centre is (1, 1, 3); a half turn about x
// makes it (1, -1, -3), and adding the centre (0, 1, 0) gives (1, 0, -3). In the x to -x row with
// an axis, (0, 0, 1) ends at (0, 0, -1), so that turn is about the vertical y, not the z passed
// in.
const TurnRow kTurnRows[] = {
    {"EqualDirectionsLeavePointsAlone", {{1, 2, 3}, {-4, 5, 6}}, {0, 0, 0}, {0, 2, 0}, {0, 1, 0}, {}, 0,
     {{1, 2, 3}, {-4, 5, 6}}},
    // A half turn about (-1, 0, 0) through the centre.
    {"OppositeDirectionsTurnHalfAboutAPerpendicular", {{1, 2, 3}}, {0, 1, 0}, {0, 1, 0}, {0, -1, 0}, {}, 1,
     {{1, 0, -3}}},
    {"QuarterTurnTakesFromOntoTo", {{0, 0, 5}}, {0, 0, 0}, kZ, kX, {}, 1, {{5, 0, 0}}},
    {"OpposedDirectionsTakeAHalfTurnAboutTheAxisFirst", {{1, 0, 0}, {0, 0, 1}}, {0, 0, 0}, kX, {-1, 0, 0}, kZ, 1,
     {{-1, 0, 0}, {0, 0, -1}}},
    // Vertical opposites survive the half turn about the vertical: the
    // given axis turns them.
    {"ExactOppositesTurnAboutTheGivenAxis", {{0, 1, 0}}, {0, 0, 0}, kY, {0, -1, 0}, kZ, 1, {{0, -1, 0}}},
    {"SameDirectionWithAnAxisTurnsNothing", {{3, 4, 5}}, {1, 1, 1}, kX, {2, 0, 0}, kZ, 0, {{3, 4, 5}}},
};
INSTANTIATE_TEST_SUITE_P(Rows, TurnList, ::testing::ValuesIn(kTurnRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TurnSpherical, TakesFromOntoTo) {
  const POINT3D from{1, 1, 0}, to{0, -1, 1}, centre{0, 0, 0};
  POINT3D p = from;
  Orienter_liste_sph(&p, 1, &centre, &from, &to);
  // Just the direction is compared, so the turned point is brought to unit length first.
  Normalize_POINT3D(&p);
  POINT3D unitTo = to;
  EXPECT_TRUE(near3(p, *Normalize_POINT3D(&unitTo)));
}

TEST(Frames, PointFormsRoundTrip) {
  // X1, Y1 and X2, Y2 are pairs of perpendicular unit axes; the second call swaps the pairs to
  // undo the first.
  const POINT3D O{1, 2, 3}, X1{0, 0, 1}, Y1{0, 1, 0}, X2{1, 0, 0}, Y2{0, 0.6f, 0.8f};
  POINT3D p[2] = {{4, 5, 6}, {-1, 0, 2}};
  const POINT3D start[2] = {p[0], p[1]};
  Orienter_liste_triedres(p, 2, &O, &X1, &Y1, &X2, &Y2);
  EXPECT_FALSE(near3(p[0], start[0]));
  Orienter_liste_triedres(p, 2, &O, &X2, &Y2, &X1, &Y1);
  EXPECT_TRUE(near3(p[0], start[0]));
  EXPECT_TRUE(near3(p[1], start[1]));
  POINT3D q = {2, 2, 3};  // O + x
  // Seen from O, q is (1, 0, 0), so it goes to O + X1 = (1, 2, 3) + (0, 0, 1).
  OrientAbs2TriedrePOINT3D(&q, 1, &O, &X1, &Y1);
  EXPECT_TRUE(near3(q, {1, 2, 4}));
}

TEST(Frames, TreeFormsRoundTrip) {
  GEN3D* cube = testkit::unitCube();
  const std::vector<POINT3D> before = pointsOf(cube);
  const POINT3D O{3, -2, 1}, X{0.6f, 0.8f, 0}, Y{-0.8f, 0.6f, 0};
  OrientAbs2TriedreGEN3D(cube, &O, &X, &Y);
  EXPECT_FALSE(samePoints(cube, before));
  OrientTriedre2AbsGEN3D(cube, &O, &X, &Y);
  EXPECT_TRUE(samePoints(cube, before));
  // frame[0] is the local origin and frame[1] to frame[3] are the axes; they turn with the points
  // and must come back too.
  EXPECT_TRUE(near3(rep(cube)->frame[1], {1, 0, 0}));
  EXPECT_TRUE(near3(rep(cube)->frame[0], {0, 0, 0}));
  Free_GEN3D(cube);
}

TEST(Frames, TrihedronTurnNeedsPerpendicularAxes) {
  GEN3D* cube = testkit::unitCube();
  const std::vector<POINT3D> before = pointsOf(cube);
  const POINT3D O{0, 0, 0}, skew{1, 1, 0};
  // (1, 1, 0) is not perpendicular to x, so the call must leave the points exactly as they were,
  // hence the tolerance 0.
  Orient_GEN3D_Trihedron(cube, &O, &kX, &skew, &kY, &kZ);
  EXPECT_TRUE(samePoints(cube, before, 0));
  // Frame (x, y) to frame (y, z): x goes to y, y to z, z to x.
  Orient_GEN3D_Trihedron(cube, &O, &kX, &kY, &kY, &kZ);
  EXPECT_TRUE(near3(rep(cube)->points[1], {0, 1, 0}));   // was (1, 0, 0)
  EXPECT_TRUE(near3(rep(cube)->points[4], {0, 0, 1}));   // was (0, 1, 0)
  EXPECT_TRUE(near3(rep(cube)->points[3], {1, 0, 0}));   // was (0, 0, 1)
  Free_GEN3D(cube);
}

TEST(OrientTree, NullDirectionDoesNothingAtAll) {
  GEN3D* cube = testkit::unitCube();
  const std::vector<POINT3D> before = pointsOf(cube);
  cube->box.xmax = 42;  // a stale box shows that no update ran
  // A length of 0.00001 already counts as no direction. The second call, with equal directions,
  // must likewise end before the box is updated.
  const POINT3D centre{0, 0, 0}, none{0, 0.00001f, 0};
  Orient_GEN3D(cube, &centre, &none, &kX);
  Orient_GEN3D(cube, &centre, &kX, &kX);
  EXPECT_TRUE(samePoints(cube, before, 0));
  EXPECT_EQ(cube->box.xmax, 42);
  Free_GEN3D(cube);
}

// A NURBS curve and patch turn through their control points and show the
// turned curve and surface: their displays are the old ones turned.
TEST(OrientTree, NurbsDisplaysTurnWithTheirRecords) {
  const POINT3D pts[5] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 2, 0}, {4, 0, 1}};
  PATCH_NURBS* s = Creer_Patch_NURBS(2, 2, nullptr, 3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      s->ctrlPts[i][j] = {float(i), float((i * j) % 2), float(j)};
      // Weights of 1, 1.5 and 2 make the surface rational, so a turn that handled weighted
      // coordinates wrongly would change its shape.
      s->weights[i][j] = 1 + 0.5 * j;
    }
  GEN3D* curve = NURBS_2_REP3D(Creer_NURBS(3, pts, 5), 4, nullptr);
  GEN3D* patch = PATCH_NURBS_2_REP3D(s, 3, 3);
  GEN3D* tree = testkit::groupOf({curve, patch});
  const POINT3D centre{1, 1, 1}, from{1, 0, 0}, to{0, 1, 1};
  // Must be taken before the tree is turned: the old display points, turned as plain lists, are
  // what the new displays have to match.
  std::vector<POINT3D> curveWant = pointsOf(curve), patchWant = pointsOf(patch);
  Orienter_liste(curveWant.data(), int(curveWant.size()), &centre, &from, &to);
  Orienter_liste(patchWant.data(), int(patchWant.size()), &centre, &from, &to);
  Orient_GEN3D(tree, &centre, &from, &to);
  EXPECT_TRUE(samePoints(curve, curveWant));
  EXPECT_TRUE(samePoints(patch, patchWant));
  // Out to a trihedron and back.
  const POINT3D O{2, 0, 1}, X{0, 1, 0}, Y{0, 0, 1};
  // Taken after the first turn, since the round trip returns to this state and not to the start.
  const std::vector<POINT3D> turned = pointsOf(patch);
  OrientAbs2TriedreGEN3D(tree, &O, &X, &Y);
  OrientTriedre2AbsGEN3D(tree, &O, &X, &Y);
  EXPECT_TRUE(samePoints(patch, turned));
  Free_GEN3D(tree);
}

// About a centre away from the origin the local frame's axes turn as
// directions: they stay unit and perpendicular.
TEST(OrientTree, FrameAxesStayOrthonormal) {
  GEN3D* cube = testkit::unitCube();
  const POINT3D centre{10, -4, 7}, from{1, 2, 3}, to{-2, 0.5f, 1};
  Orient_GEN3D(cube, &centre, &from, &to);
  const POINT3D* f = rep(cube)->frame;
  // Starts at 1 because frame[0] is the origin, a point, which need not have unit length.
  for (int k = 1; k < 4; ++k) EXPECT_NEAR(length(f[k]), 1, 1e-5);
  EXPECT_NEAR(Scalaire_POINTS3D(&f[1], &f[2]), 0, 1e-5);
  EXPECT_NEAR(Scalaire_POINTS3D(&f[2], &f[3]), 0, 1e-5);
  POINT3D unitFrom = from, unitTo = to;
  Normalize_POINT3D(&unitFrom);
  Normalize_POINT3D(&unitTo);
  // The point at centre + from lands at centre + |from| unit(to).
  POINT3D probe[1] = {{centre.x + unitFrom.x, centre.y + unitFrom.y, centre.z + unitFrom.z}};
  // from and to go in without unit length; the probe sits one unit from the centre and has to stay
  // at that distance.
  Orienter_liste(probe, 1, &centre, &from, &to);
  EXPECT_TRUE(near3(probe[0], {centre.x + unitTo.x, centre.y + unitTo.y, centre.z + unitTo.z}));
  Free_GEN3D(cube);
}

struct AxisTurnRow {
  const char* name;
  POINT3D from, to;
};

// Directions with a vanishing component turn lights by coordinate-axis
// rotations; the result must still take from onto to.
const AxisTurnRow kAxisTurns[] = {
    {"XToY", {1, 0, 0}, {0, 1, 0}},
    {"XToMinusX", {1, 0, 0}, {-1, 0, 0}},
    {"ZToDiagonalXY", {0, 0, 1}, {1, 1, 0}},
    {"YToZ", {0, 1, 0}, {0, 0, 1}},
    {"DiagonalYZToX", {0, 1, 1}, {1, 0, 0}},
};

class LightTurn : public ::testing::TestWithParam<AxisTurnRow> {};

TEST_P(LightTurn, ControlPointsFollowTheDirections) {
  const AxisTurnRow& r = GetParam();
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  auto* s = static_cast<SPOT3D*>(light);
  s->lightType = 1;
  const POINT3D centre{2, 3, 4};
  POINT3D unitFrom = r.from, unitTo = r.to;
  Normalize_POINT3D(&unitFrom);
  Normalize_POINT3D(&unitTo);
  // Placed one unit from the centre along from, so after the turn it must sit one unit along to,
  // whatever the lengths in the row.
  s->ctrlPts[0] = POINT3D{centre.x + unitFrom.x, centre.y + unitFrom.y, centre.z + unitFrom.z};
  Orient_GEN3D(light, &centre, &r.from, &r.to);
  EXPECT_TRUE(near3(s->ctrlPts[0], {centre.x + unitTo.x, centre.y + unitTo.y, centre.z + unitTo.z}));
  Free_GEN3D(light);
}

INSTANTIATE_TEST_SUITE_P(Rows, LightTurn, ::testing::ValuesIn(kAxisTurns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrientOccur, OnlySelectedPointsTurn) {
  GEN3D* cube = testkit::unitCube();
  MarkOccurREP3D(rep(cube), kOccurPoint, 1, kTagSelected);
  const POINT3D centre{0, 0, 0};
  // A quarter turn about z takes (1, 0, 0) to (0, 1, 0); point 2 at (1, 0, 1) carries no tag and
  // stays.
  Orient_Occur(cube, &centre, &kX, &kY);
  EXPECT_TRUE(near3(rep(cube)->points[1], {0, 1, 0}));
  EXPECT_TRUE(near3(rep(cube)->points[2], {1, 0, 1}));
  EXPECT_EQ(cube->box.xmin, 0);
  Free_GEN3D(cube);
}

TEST(Layon, FacesAndRoundTrip) {
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::unitCube();
  const POINT3D shift{5, 0, 0};
  for (int i = 0; i < 8; ++i) AddSelf3D(&rep(b)->points[i], &shift);
  // faceB refers to the corners of b's box rather than to its points, so a stale box would leave
  // the face at the old position.
  Update_Box_GEN3D(b);
  const int* faceA = rep(a)->facets;                        // y = 0, normal -y
  // The layout is that of facets, 5 ints for a quad, so 20 skips four faces.
  const int* faceB = BOXtoFACES() + 20;                     // y = ymax of b's box
  POINT3D move, origin, from, to;
  // The face centres are (0.5, 0, 0.5) on a and (5.5, 1, 0.5) on b: their difference is move, and
  // b's centre is origin. from is a's normal reversed, (0, 1, 0), so that after the turn the faces
  // lie against each other.
  ASSERT_TRUE(Compute_Layon(a, faceA, b, faceB, &move, &origin, &from, &to));
  EXPECT_TRUE(near3(move, {5, 1, 0}));
  EXPECT_TRUE(near3(origin, {5.5f, 1, 0.5f}));
  EXPECT_TRUE(near3(from, {0, 1, 0}));
  EXPECT_TRUE(near3(to, {0, 1, 0}));
  const std::vector<POINT3D> before = pointsOf(a);
  // from and to are equal here and would turn nothing, so another unit direction takes the place
  // of to. The last argument 1 carries out the move and 0 takes it back.
  const POINT3D tilted{0, 0.6f, 0.8f};
  Layon_GEN3D(a, &move, &origin, &from, &tilted, 1);
  EXPECT_FALSE(samePoints(a, before));
  Layon_GEN3D(a, &move, &origin, &from, &tilted, 0);
  EXPECT_TRUE(samePoints(a, before));
  Free_GEN3D(a);
  Free_GEN3D(b);
}

TEST(Layon, NullNormalRefused) {
  // Three points on a line span no area, so the facet has no normal.
  GEN3D* a = shapeFrom({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {3, 0, 1, 2});
  GEN3D* b = testkit::unitCube();
  // move is preset to 9 to show that a refusal leaves it unwritten.
  POINT3D move{9, 9, 9}, origin, from, to;
  EXPECT_FALSE(Compute_Layon(a, rep(a)->facets, b, rep(b)->facets, &move, &origin, &from, &to));
  EXPECT_TRUE(near3(move, {9, 9, 9}));
  Free_GEN3D(a);
  Free_GEN3D(b);
}

TEST(PlaceFlat, TurnsThePlaneOntoXY) {
  POINT3D p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};  // normal -y
  // 1 tells that the points were turned, 0 that they already lie as wanted or, as with the line
  // below, have no normal to turn.
  EXPECT_EQ(Placer_liste_planXY(p, 4), 1);
  POINT3D n;
  EXPECT_TRUE(near3(*Normale_liste(&n, p, 4), {0, 0, 1}));
  EXPECT_EQ(Placer_liste_planXY(p, 4), 0);
  POINT3D line[3] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
  EXPECT_EQ(Placer_liste_planXY(line, 3), 0);
  EXPECT_TRUE(near3(line[2], {0, 2, 0}));
}

// ---- Framing objects in the view --------------------------------------------------------

TEST(Framing, TargetsTheCentreAtTheFramingDistance) {
  testkit::WindowScope window;
  VIEW3D* v = GET_VIEW();
  v->eye = POINT3D{0, 0, 100};
  v->target = POINT3D{0, 0, 0};
  GEN3D* cube = testkit::unitCube();
  ARRAY objects = arrayAddEntry(nullptr, cube);
  Make_recul(objects, 0);
  EXPECT_TRUE(near3(v->target, {0.5f, 0.5f, 0.5f}));
  // 2.828 / 0.8 is about 3.536, so the eye ends at z = 0.5 + 3.536, about 4.036, on the same +z
  // side of the centre as before.
  const double d = 1 * 2.8284271247461903 / 0.8;
  EXPECT_TRUE(near3(v->eye, {0.5f, 0.5f, float(0.5 + d)}));
  // Freeing the array does not free its entries, so the cube is released separately.
  Free(objects);
  Free_GEN3D(cube);
}

// An eye on its target gives no direction to back away along: the view is
// left without a division by its zero length.
TEST(Framing, EyeOnTheTargetStops) {
  testkit::WindowScope window;
  VIEW3D* v = GET_VIEW();
  v->eye = v->target = POINT3D{0, 0, 0};
  // Kept because an unchanged time shows that the view was not marked as altered.
  const uint32_t changed = v->changeTime;
  GEN3D* cube = testkit::unitCube();
  ARRAY objects = arrayAddEntry(nullptr, cube);
  Make_recul(objects, 1);
  EXPECT_TRUE(near3(v->eye, v->target));
  EXPECT_EQ(v->changeTime, changed);
  Free(objects);
  Free_GEN3D(cube);
}

}  // namespace
