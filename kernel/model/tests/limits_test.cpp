// Object bounds: boxes of objects, of selected points and facets, of the
// scene, of the visible working plane, base points and screen rectangles.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/projection.h"
#include "geokern/views.h"
#include "query_fixture.h"
#include "testkit.h"

using querytest::Keeper;
using querytest::rep;

namespace {

::testing::AssertionResult boxIs(const BOX& b, const BOX& expected) {
  // Bounds are compared exactly, without tolerance, and the first mismatch is reported by its
  // index: 0 and 1 for x, 2 and 3 for y, 4 and 5 for z.
  const float got[6] = {b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax};
  const float want[6] = {expected.xmin, expected.xmax, expected.ymin, expected.ymax, expected.zmin, expected.zmax};
  for (int k = 0; k < 6; ++k)
    if (got[k] != want[k])
      return ::testing::AssertionFailure() << "bound " << k << " is " << got[k] << ", expected " << want[k];
  return ::testing::AssertionSuccess();
}

// Minimums start at the largest float and maximums at its negative, so joining any box to this one
// gives that box unchanged.
const BOX kEmpty{FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
const BOX kUnitCube{0, 1, 0, 1, 0, 1};

// A screen rectangle widened to int, so that the packed 16-bit values compare directly with plain
// numbers.
struct Rect16 {
  int xmin, ymin, xmax, ymax;
};

// Splits the packed value into four 16-bit fields from the low end: xmin, ymin, xmax, ymax. The
// cast through int16_t restores the sign, so a field of 0xffec reads as -20 and 0x8000 as -32768.
Rect16 unpack(uint64_t v) {
  auto at = [v](int k) { return int(int16_t(uint16_t(v >> (16 * k)))); };
  return {at(0), at(1), at(2), at(3)};
}

// ---------------------------------------------------------------------------
// Boxes of objects

TEST(ObjectBox, EmptyInputsGiveTheEmptyBox) {
  testkit::WindowScope window;
  // Declared after the window, so it is destroyed before it.
  Keeper k;
  // Starts as all zeros, which is not the empty box: a function that left it unwritten would fail
  // the first check.
  BOX b{};
  GEN3D* emptyGroup = k.keep(Init_GEN3D(kKindGroup, nullptr));
  EXPECT_TRUE(boxIs(*Limit_GEN3D(&b, emptyGroup), kEmpty));
  EXPECT_TRUE(boxIs(*Limit_Array_GEN3D(&b, nullptr, 0), kEmpty));
  // The cube has points and facets but none selected, so both selection boxes stay empty.
  EXPECT_TRUE(boxIs(*Limites_3D_occur(&b, k.keep(testkit::unitCube())), kEmpty));
  EXPECT_TRUE(boxIs(*Limit_Facet_Occur_GEN3D(&b, k.keep(testkit::unitCube())), kEmpty));
  // A light whose classification box was never computed adds nothing.
  SPOT3D* spot = k.keep(querytest::light());
  InitBOX(&spot->classBox);
  EXPECT_TRUE(boxIs(*Limit_GEN3D(&b, spot), kEmpty));
}

TEST(ObjectBox, EachKindByWhatItShows) {
  testkit::WindowScope window;
  Keeper k;
  BOX b;
  // A light counts by its classification box, never its control points.
  SPOT3D* spot = k.keep(querytest::light());
  // Set by hand to values unrelated to the control points, so the result shows which of the two
  // was read.
  spot->classBox = BOX{-1, 1, -2, 2, -3, 3};
  EXPECT_TRUE(boxIs(*Limit_GEN3D(&b, spot), spot->classBox));
  // A NURBS patch in control-point mode by its control net.
  GEN3D* patch = k.keep(querytest::nurbsPatch(3, 4));
  // The 3 by 4 net spans x 0 to 2 and y 0 to 3 at z = 7. Once the control-point status is cleared,
  // the box comes from other geometry, and z = 7 no longer appears.
  EXPECT_TRUE(boxIs(*Limit_GEN3D(&b, patch), BOX{0, 2, 0, 3, 7, 7}));
  patch->status &= ~kStatusCtrlPoints;
  EXPECT_TRUE(boxIs(*Limit_GEN3D(&b, patch), BOX{0, 1, 0, 0, 0, 1}));
  // A controlled object by its control tree, or by the tree's selected
  // points when it has some.
  GEN3D* smooth = k.keep(testkit::grid(2, 2));
  GEN3D* ctrl = querytest::cubeAt(5);
  // After linking, the box of smooth is that of the cube at x = 5 and its own grid no longer
  // counts. Selecting one point of the cube then shrinks the box to that single point.
  k.link(smooth, ctrl);
  EXPECT_TRUE(boxIs(*Limit_GEN3D(&b, smooth), BOX{5, 6, 0, 1, 0, 1}));
  Flag_point_by_index(ctrl, 0, kTagSelected);
  const POINT3D& p0 = rep(ctrl)->points[0];
  EXPECT_TRUE(boxIs(*Limit_GEN3D(&b, smooth), BOX{p0.x, p0.x, p0.y, p0.y, p0.z, p0.z}));

  GEN3D* objects[] = {testkit::polyline(3), spot};
  GEN3D* group = k.keep(testkit::groupOf({objects[0]}));
  // The curve covers x 0 to 2 on the axis and the light -1 to 1, -2 to 2 and -3 to 3. Their union
  // takes only xmax = 2 from the curve.
  EXPECT_TRUE(boxIs(*Limit_Array_GEN3D(&b, objects, 2), BOX{-1, 2, -2, 2, -3, 3}));
  EXPECT_TRUE(boxIs(*Limit_GEN3D(&b, group), BOX{0, 2, 0, 0, 0, 0}));
}

TEST(ObjectBox, UpdateBoxTakesTheBoxOfWhatIsShown) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* patch = k.keep(querytest::nurbsPatch(3, 4));
  Update_Box_GEN3D(patch);
  // Update_Box_GEN3D stores the control net's box in both box fields and its midpoint as centre:
  // (0 + 2) / 2 = 1, (0 + 3) / 2 = 1.5, and 7.
  EXPECT_TRUE(boxIs(patch->box, BOX{0, 2, 0, 3, 7, 7}));
  EXPECT_TRUE(boxIs(patch->classBox, patch->box));
  EXPECT_EQ(patch->centre.x, 1);
  EXPECT_EQ(patch->centre.y, 1.5f);
  EXPECT_EQ(patch->centre.z, 7);
  GEN3D* cube = k.keep(querytest::cubeAt(2));
  Update_Box_GEN3D(cube);
  EXPECT_TRUE(boxIs(cube->box, BOX{2, 3, 0, 1, 0, 1}));
  EXPECT_EQ(cube->centre.x, 2.5f);
}

TEST(ObjectBox, BasePointIsTheMiddleOfTheBottomFace) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* obj = k.keep(testkit::unitCube());
  // The box is overwritten without touching the cube's points, so the expected (1, 0, 3) can only
  // come from the stored box: middle of x, lowest y, middle of z.
  obj->box = BOX{0, 2, 0, 4, 0, 6};
  POINT3D base;
  EXPECT_EQ(Base_GEN3D(&base, obj), &base);
  EXPECT_EQ(base.x, 1);
  EXPECT_EQ(base.y, 0);
  EXPECT_EQ(base.z, 3);
}

// ---------------------------------------------------------------------------
// Selected points and facets

TEST(SelectionBox, SelectedPointsByKind) {
  testkit::WindowScope window;
  Keeper k;
  BOX b;
  GEN3D* cube = testkit::unitCube();
  GEN3D* curve = testkit::polyline(4);
  GEN3D* patch = querytest::nurbsPatch(3, 4);
  SPOT3D* spot = querytest::light();
  spot->classBox = BOX{-9, 9, -9, 9, -9, 9};
  GEN3D* tree = k.keep(testkit::groupOf({cube, curve, spot}));
  k.keep(patch);
  // The light has a selected control point and a large classification box, yet the tree's box
  // stays empty: lights take no part in the selected-point box.
  Ajoute_point_occur(spot, &spot->ctrlPts[0]);
  EXPECT_TRUE(boxIs(*Limites_3D_occur(&b, tree), kEmpty));
  Ajoute_point_occur(curve, &rep(curve)->points[3]);
  Ajoute_point_occur(cube, &rep(cube)->points[0]);
  const POINT3D& c0 = rep(cube)->points[0];
  // Curve point 3 is (3, 0, 0) and the cube's coordinates are 0 or 1. The union therefore has xmax
  // = 3, and its y and z run from 0 to those of the cube's point.
  EXPECT_TRUE(boxIs(*Limites_3D_occur(&b, tree), BOX{std::min(c0.x, 3.0f), 3, 0, c0.y, 0, c0.z}));

  // A NURBS surface: whole outside control-point mode, its selected control
  // points inside it.
  Flag_point_by_index(patch, 5, kTagSelected);
  // Index 5 in rows of three is column 2, row 1, hence the point (2, 1, 7).
  EXPECT_TRUE(boxIs(*Limites_3D_occur(&b, patch), BOX{2, 2, 1, 1, 7, 7}));
  patch->status &= ~kStatusCtrlPoints;
  EXPECT_TRUE(boxIs(*Limites_3D_occur(&b, patch), BOX{0, 1, 0, 0, 0, 1}));
}

TEST(SelectionBox, SelectedFacets) {
  testkit::WindowScope window;
  Keeper k;
  BOX b;
  GEN3D* cube = k.keep(querytest::cubeAt(3));
  int* facet = static_cast<int*>(occurGetObj(cube, 1, kOccurFacet));
  BOX expected;
  Limit_Facet_REP3D(&expected, cube, facet);
  // Makes sure the reference box is a real one, since the comparisons below would prove little if
  // both sides were empty.
  ASSERT_FALSE(boxIs(expected, kEmpty));
  FlagObjByIndex(cube, kOccurFacet, 1, kTagSelected);
  // A group holding just a curve has no facets to offer, so it gives the empty box.
  GEN3D* curves = k.keep(testkit::groupOf({testkit::polyline(2)}));
  EXPECT_TRUE(boxIs(*Limit_Facet_Occur_GEN3D(&b, cube), expected));
  EXPECT_TRUE(boxIs(*Limit_Facet_Box(&b, rep(cube)->points, facet), expected));
  // Only one axis is flat on a face of a cube.
  int flat = 0;
  for (float extent : {expected.xmax - expected.xmin, expected.ymax - expected.ymin, expected.zmax - expected.zmin})
    flat += extent == 0;
  EXPECT_EQ(flat, 1);
  EXPECT_TRUE(boxIs(*Limit_Facet_Occur_GEN3D(&b, curves), kEmpty));
  // NURBS-backed shapes give their whole box.
  GEN3D* patch = k.keep(querytest::nurbsPatch(2, 2));
  // No facet was selected here, unlike on the cube: the patch is covered whole anyway.
  EXPECT_TRUE(boxIs(*Limit_Facet_Occur_GEN3D(&b, patch), BOX{0, 1, 0, 1, 7, 7}));
}

TEST(SelectionBox, FacetOverTheBoxCorners) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* obj = k.keep(testkit::unitCube());
  obj->box = BOX{0, 2, 0, 4, 0, 6};
  // Corners 0 to 3 are the ymax square.
  const int top[] = {4, 0, 1, 2, 3};
  const int side[] = {3, 4, 5, 1};
  BOX b;
  EXPECT_TRUE(boxIs(*Limit_Facet_Box_GEN3D(&b, obj, top), BOX{0, 2, 4, 4, 0, 6}));
  // Three corners are enough to span the face: 4 and 5 lie at the bottom and 1 at the top, all at
  // z = 6, so y still runs from 0 to 4.
  EXPECT_TRUE(boxIs(*Limit_Facet_Box_GEN3D(&b, obj, side), BOX{0, 2, 0, 4, 6, 6}));
}

// ---------------------------------------------------------------------------
// Scene

TEST(SceneBox, UnionOfTheVisibleClassificationBoxes) {
  testkit::WindowScope window;
  const BOX boxes[3] = {{0, 1, 0, 1, 0, 1}, {-5, -4, 2, 3, 0, 0}, {100, 200, 100, 200, 100, 200}};
  for (const BOX& box : boxes) {
    GEN3D* obj = testkit::polyline(2);
    // Written directly, so the expected union does not depend on the polyline's points.
    obj->classBox = box;
    kyrelhost::addToScene(window.get(), obj);
    // Hides the third object, recognised by its xmin of 100. Were it counted, every maximum would
    // rise to 200.
    if (box.xmin == 100) obj->status &= ~kStatusVisible;
  }
  BOX b;
  EXPECT_TRUE(boxIs(*Limit_scene(&b), BOX{-5, 1, 0, 3, 0, 1}));
}

// ---------------------------------------------------------------------------
// Screen rectangles and view-dependent boxes

TEST(ScreenRect, CurveWithoutPointsGivesTheEmptyRectangle) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* curve = k.keep(Init_GEN3D(kKindCurve, nullptr));
  const uint64_t empty = Limit_2D_GEN3D(curve);
  const Rect16 r = unpack(empty);
  // The empty rectangle is the int16 version of the empty box: minimums at 32767 and maximums at
  // -32768.
  EXPECT_EQ(r.xmin, 0x7fff);
  EXPECT_EQ(r.ymin, 0x7fff);
  EXPECT_EQ(r.xmax, -32768);
  EXPECT_EQ(r.ymax, -32768);
  EXPECT_EQ(Limit_2D_Array(&curve, 1), empty);
}

TEST(ScreenRect, ScreenRecordsOfCurvesAndShapes) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* a = testkit::polyline(2);
  GEN3D* b = testkit::polyline(2);
  const int xs[4] = {10, -20, 40000, 5}, ys[4] = {7, 8, 9, -40000};
  for (int i = 0; i < 4; ++i) {
    // Fills the screen records by hand: a gets (10, 7) and (-20, 8), b gets (40000, 9) and (5,
    // -40000). No projection may run before they are read, or these values would be lost.
    PROJ_POINT& p = rep(i < 2 ? a : b)->proj[i % 2];
    p.x = xs[i];
    p.y = ys[i];
  }
  GEN3D* tree = k.keep(testkit::groupOf({a, b}));
  // Positions beyond the int16 range are held at its ends.
  const Rect16 r = unpack(Limit_2D_GEN3D(tree));
  EXPECT_EQ(r.xmin, -20);
  EXPECT_EQ(r.ymin, -32768);
  EXPECT_EQ(r.xmax, 32767);
  EXPECT_EQ(r.ymax, 9);
  GEN3D* list[] = {a, tree};
  // The tree alone reaches 32767 in x, but the expected rectangle is that of a, the first entry of
  // the list.
  const Rect16 first = unpack(Limit_2D_Array(list, 2));
  EXPECT_EQ(first.xmin, -20);
  EXPECT_EQ(first.xmax, 10);
  EXPECT_EQ(first.ymin, 7);
  EXPECT_EQ(first.ymax, 8);
}

// A stand-in window with an 800 x 600 parallel view.
class ViewBox : public ::testing::Test {
 protected:
  // A view is pushed only if none is current, then set to the test's size, so each test starts
  // with a view to aim.
  void SetUp() override {
    if (!GET_VIEW()) PUSH_VIEW();
    New_view(kWidth, kHeight, nullptr);
  }
  // Aims the current view and turns perspective off. Init_view must come after the assignments,
  // because the tests read the front and vertical flags that go with this eye and target.
  VIEW3D* look(POINT3D eye, POINT3D target) {
    VIEW3D* v = GET_VIEW();
    v->eye = eye;
    v->target = target;
    v->perspective = 0;
    Init_view(v);
    return v;
  }
  static constexpr int kWidth = 800, kHeight = 600;
  testkit::WindowScope window;
  Keeper keeper;
};

TEST_F(ViewBox, VisiblePlaneOfAFrontView) {
  // Eye and target differ only in z, so the view is a front one and the working plane is z = 0,
  // through the target.
  VIEW3D* v = look(POINT3D{3, 4, 500}, POINT3D{3, 4, 0});
  ASSERT_TRUE(v->front);
  ASSERT_FALSE(v->vertical);
  BOX b;
  // A divisor of 4 leaves a margin of a quarter of the window on each side: x from 200 to 600 of
  // 800 pixels, y from 150 to 450 of 600.
  Limites_ecran(&b, 4);
  EXPECT_EQ(b.zmin, 0);
  EXPECT_EQ(b.zmax, 0);
  // Screen y grows downward: the top margin comes first and lies higher.
  EXPECT_GT(b.ymin, b.ymax);
  EXPECT_LT(b.xmin, b.xmax);
  EXPECT_NEAR((b.xmin + b.xmax) / 2, 3, 0.01);
  EXPECT_NEAR((b.ymin + b.ymax) / 2, 4, 0.01);
  // Each bound lies on the plane where its screen point shows.
  const struct {
    POINT3D p;
    double sx, sy;
  } expected[] = {{{b.xmin, 4, 0}, kWidth / 4.0, kHeight / 2.0},
                  {{b.xmax, 4, 0}, kWidth * 3 / 4.0, kHeight / 2.0},
                  {{3, b.ymin, 0}, kWidth / 2.0, kHeight / 4.0},
                  {{3, b.ymax, 0}, kWidth / 2.0, kHeight * 3 / 4.0}};
  // Projects each bound back to the screen and allows one pixel of difference.
  for (const auto& e : expected) {
    POINT3D screen;
    Project_world(&e.p, &screen);
    EXPECT_NEAR(screen.x, e.sx, 1.0);
    EXPECT_NEAR(screen.y, e.sy, 1.0);
  }
  // A divisor of 0 gives the empty box.
  EXPECT_TRUE(boxIs(*Limites_ecran(&b, 0), kEmpty));
}

TEST_F(ViewBox, VisiblePlaneOfAViewFromAbove) {
  // The eye is 502 above the target and 1 off in z, so the line of sight is almost, but not
  // exactly, vertical. The plane is then y = -2, the target's height.
  VIEW3D* v = look(POINT3D{0, 500, 1}, POINT3D{0, -2, 0});
  ASSERT_TRUE(v->vertical);
  BOX b;
  Limites_ecran(&b, 4);
  EXPECT_EQ(b.ymin, -2);
  EXPECT_EQ(b.ymax, -2);
  EXPECT_NE(b.zmin, b.zmax);
}

TEST_F(ViewBox, ViewBoxOfVisibleObjectsMatchesTheirScreenRectangle) {
  look(POINT3D{0, 0, 500}, POINT3D{0, 0, 0});
  SPOT3D* spot = keeper.keep(querytest::light());
  spot->classBox = BOX{-10, 10, -20, 20, -5, 5};
  GEN3D* hidden = keeper.keep(querytest::light());
  // Larger than the visible light's box in every direction, so counting the hidden object would
  // widen the result.
  hidden->classBox = BOX{-100, 100, -100, 100, -100, 100};
  hidden->status &= ~kStatusVisible;
  GEN3D* list[] = {spot, hidden};
  BOX b;
  Limites_Obs_scene(&b, list, 2);
  // A parallel view leaves the truncated screen position in the view.
  const Rect16 r = unpack(Limit_2D_GEN3D(spot));
  EXPECT_EQ(b.xmin, r.xmin);
  EXPECT_EQ(b.xmax, r.xmax);
  EXPECT_EQ(b.ymin, r.ymin);
  EXPECT_EQ(b.ymax, r.ymax);
  // Guards against a match between two inverted, empty rectangles.
  EXPECT_LT(r.xmin, r.xmax);
}

TEST_F(ViewBox, PartlyOutsideObjectsAreClippedTowardTheirCentre) {
  look(POINT3D{0, 0, 500}, POINT3D{0, 0, 0});
  GEN3D* curve = keeper.keep(testkit::polyline(3));
  // Computes the box and centre from the points before the status bit below marks the curve as
  // partly in view.
  Update_Box_GEN3D(curve);
  curve->status |= kStatusViewPartly;
  // Starts from the empty rectangle, so the first projected point sets all four bounds. The
  // reference is built point by point, without calling the function under test.
  Rect16 expected{0x7fff, 0x7fff, -32768, -32768};
  for (int i = 0; i < 3; ++i) {
    PROJ_POINT p;
    Project_POINT3D(&p, &rep(curve)->points[i]);
    expected = {std::min(expected.xmin, p.x), std::min(expected.ymin, p.y), std::max(expected.xmax, p.x),
                std::max(expected.ymax, p.y)};
  }
  const Rect16 r = unpack(Limit_2D_GEN3D(curve));
  EXPECT_EQ(r.xmin, expected.xmin);
  EXPECT_EQ(r.xmax, expected.xmax);
  EXPECT_EQ(r.ymin, expected.ymin);
  EXPECT_EQ(r.ymax, expected.ymax);
}

}  // namespace
