// The view stack, view set-up and classification, and the window queries.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/layer.h"
#include "geokern/object.h"
#include "geokern/stamps.h"
#include "shapes.h"
#include "testkit.h"
#include "views_fixture.h"

using namespace viewtest;

namespace {

// ---- Defaults ----------------------------------------------------------------------

class NewViewDefaults : public ::testing::TestWithParam<Mode> {};

TEST_P(NewViewDefaults, GiveTheDefaultCameraInBothModes) {
  ViewWindow w(GetParam());
  const VIEW3D* v = w.view();
  EXPECT_EQ(v->viewCode, 1);
  EXPECT_EQ(v->plane, 4);
  EXPECT_EQ(v->horizontalAxis, 1);
  EXPECT_EQ(v->verticalAxis, 2);
  EXPECT_EQ(v->vertical, 0);
  EXPECT_EQ(v->front, 1);
  EXPECT_EQ(v->perspective, 1);
  EXPECT_EQ(v->scaleRatio, 1.0);
  EXPECT_EQ(v->focal, 20.1);
  EXPECT_EQ(v->nearDistance, 0.1);
  EXPECT_EQ(v->centreX, 400.0);
  EXPECT_EQ(v->centreY, 300.0);
  EXPECT_EQ(v->viewportRight, 800.0);
  EXPECT_EQ(v->viewportBottom, 600.0);
  // The direction is (1, -2, -5) divided by its length, the square root of 30 or about 5.477,
  // which gives 0.1826, -0.3651 and -0.9129. The default camera therefore looks down and towards
  // negative z.
  EXPECT_NEAR(v->rowForward[0], 0.1826, 1e-4);
  EXPECT_NEAR(v->rowForward[1], -0.3651, 1e-4);
  EXPECT_NEAR(v->rowForward[2], -0.9129, 1e-4);
  // The right row is horizontal and the three rows are orthonormal.
  EXPECT_EQ(v->rowRight[1], 0.0);
  const double* rows[3] = {v->rowRight, v->rowUp, v->rowForward};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double d = rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2];
      EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
    }
  // Screen y grows downward: the up row points down the screen.
  EXPECT_LT(v->rowUp[1], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, NewViewDefaults, ::testing::Values(Mode::Host, Mode::Own),
                         [](const auto& info) { return modeName(info.param); });

TEST(NewView, FromASourceCopiesItWholeAndTakesTheNewViewport) {
  ViewWindow w;
  VIEW3D source = *w.look({10, 20, 300}, {0, 0, 0});
  source.focal = 7.5;
  ASSERT_NE(PUSH_VIEW(), nullptr);
  // New_view fills the view on top of the stack, here the one just pushed. Eye and focal come from
  // the source, while the viewport follows the new size, so centreY is 768 / 2 = 384.
  New_view(1024, 768, &source);
  const VIEW3D* v = GET_VIEW();
  EXPECT_EQ(v->focal, 7.5);
  EXPECT_EQ(v->eye.x, 10.0f);
  EXPECT_EQ(v->viewportRight, 1024.0);
  EXPECT_EQ(v->centreY, 384.0);
}

// ---- Classification --------------------------------------------------------------

struct ClassRow {
  const char* name;
  POINT3D offset;  // eye - target
  int viewCode, plane, horizontalAxis, verticalAxis;
  uint8_t vertical, front;
};

// The larger of the x and z offsets, signs aside, picks the side, and its sign picks the code: 1
// and 3 along z, 4 and 2 along x. A steep view adds 10 to that code, sets vertical and moves to
// plane 5. The last two rows sit either side of the limit 0.7071: offset (0, 99, 100) gives 100 /
// 140.7 = 0.711 and stays level, (0, 101, 100) gives 100 / 142.1 = 0.704 and counts as vertical.
const ClassRow kClassRows[] = {
    {"FromPlusZ", {10, 5, 100}, 1, 4, 1, 2, 0, 1},
    {"FromMinusZ", {10, 5, -100}, 3, 4, 1, 2, 0, 1},
    {"FromPlusX", {100, 5, 10}, 4, 6, 3, 2, 0, 0},
    {"FromMinusX", {-100, 5, 10}, 2, 6, 3, 2, 0, 0},
    {"AboveFrontPlusZ", {10, 100, 30}, 11, 5, 1, 3, 1, 1},
    {"AboveFrontMinusZ", {10, 100, -30}, 13, 5, 1, 3, 1, 1},
    {"AboveSidePlusX", {30, 100, 10}, 14, 5, 3, 1, 1, 0},
    {"AboveSideMinusX", {-30, 100, 10}, 12, 5, 3, 1, 1, 0},
    {"BelowCountsAsAbove", {10, -100, 30}, 11, 5, 1, 3, 1, 1},
    // Around 45 degrees of elevation: only a ratio h / t below cos 45 is vertical.
    {"JustBelowDiagonal", {0, 99, 100}, 1, 4, 1, 2, 0, 1},
    {"JustAboveDiagonal", {0, 101, 100}, 11, 5, 1, 3, 1, 1},
};

class Classification : public ::testing::TestWithParam<ClassRow> {};

TEST_P(Classification, FollowsEyeAndTarget) {
  const ClassRow& r = GetParam();
  ViewWindow w;
  // A target away from the origin makes sure the classification uses the difference eye - target;
  // code that looked at the eye's position alone could still pass with a target at zero.
  const POINT3D t{3, 4, 5};
  const VIEW3D* v = w.look({t.x + r.offset.x, t.y + r.offset.y, t.z + r.offset.z}, t);
  EXPECT_EQ(v->viewCode, r.viewCode);
  EXPECT_EQ(v->plane, r.plane);
  EXPECT_EQ(v->horizontalAxis, r.horizontalAxis);
  EXPECT_EQ(v->verticalAxis, r.verticalAxis);
  EXPECT_EQ(v->vertical, r.vertical);
  EXPECT_EQ(v->front, r.front);
}

INSTANTIATE_TEST_SUITE_P(Views, Classification, ::testing::ValuesIn(kClassRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct PoleRow {
  const char* name;
  float eyeY;       // target at y = 0
  float expectEyeX; // target at x = 5, in the kernel's own mode
  double forwardZ;
};

class StraightUpOrDown : public ::testing::TestWithParam<std::tuple<PoleRow, Mode>> {};

// An eye straight above or below its target: the kernel's own set-up moves
// it one unit along x; the host's keeps it where it is and looks straight
// down or up, its top taken from another axis.  Either way the frame is
// whole.
TEST_P(StraightUpOrDown, GiveAWholeFrame) {
  const auto& [r, mode] = GetParam();
  ViewWindow w(mode);
  const VIEW3D* v = w.look({5, r.eyeY, 7}, {5, 0, 7});
  const double len = std::hypot(v->rowForward[0], v->rowForward[1], v->rowForward[2]);
  EXPECT_NEAR(len, 1.0, 1e-12);
  if (mode == Mode::Own) {
    EXPECT_EQ(v->eye.x, r.expectEyeX);
    EXPECT_GT(v->rowForward[2] * r.forwardZ, 0.0);
  } else {
    EXPECT_EQ(v->eye.x, 5);
    EXPECT_EQ(v->eye.y, r.eyeY);
    // The product removes the sign of the height: an eye at 50 looks along -1 and gives -50, an
    // eye at -50 looks along +1 and gives -50 too.
    EXPECT_NEAR(v->rowForward[1] * r.eyeY, -std::abs(r.eyeY), 1e-9);
  }
  // With eye and target on one vertical line, a cross product with the y axis is zero, and
  // dividing it by its own length would put NaN in the right row.
  EXPECT_TRUE(std::isfinite(v->rowRight[0]) && std::isfinite(v->rowRight[1]) && std::isfinite(v->rowRight[2]));
}

const PoleRow kPoleRows[] = {
    {"EyeBelowTarget", -50, 4, -1.0},
    {"EyeAboveTarget", 50, 6, 1.0},
};

INSTANTIATE_TEST_SUITE_P(Views, StraightUpOrDown,
                         ::testing::Combine(::testing::ValuesIn(kPoleRows), ::testing::Values(Mode::Host, Mode::Own)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + modeName(std::get<1>(info.param));
                         });

// A parallel view is as wide as the perspective view at the target's depth.
TEST(ParallelView, MatchesThePerspectiveWidthAtTheTarget) {
  for (Mode mode : {Mode::Host, Mode::Own}) {
    ViewWindow w(mode);
    VIEW3D* v = w.view();
    POINT3D a, b;
    // Screen x 0 and 800 are the left and right viewport edges and y 300 is mid-height, so the two
    // points brought back to the target's depth span the full visible width.
    Inverse_ptZ(&a, 0, 300, v->target.z);
    Inverse_ptZ(&b, 800, 300, v->target.z);
    const double perspectiveWidth = std::fabs(double(b.x) - a.x);
    w.look(v->eye, v->target, false);
    EXPECT_NE(v->scaleRatio, 1.0);
    Inverse_ptZ(&a, 0, 300, v->target.z);
    Inverse_ptZ(&b, 800, 300, v->target.z);
    EXPECT_NEAR(std::fabs(double(b.x) - a.x), perspectiveWidth, perspectiveWidth * 1e-5) << modeName(mode);
  }
}

// ---- The view stack ----------------------------------------------------------------

TEST(ViewStack, PushCopiesTheCurrentViewAndPullGoesBack) {
  ViewWindow w;
  WINDOW3D* win = w.window();
  const int depth = win->viewDepth;
  VIEW3D* below = GET_VIEW();
  VIEW3D* top = PUSH_VIEW();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(win->viewDepth, depth + 1);
  EXPECT_EQ(std::memcmp(static_cast<const void*>(top), below, sizeof(VIEW3D)), 0);
  top->eye.x = 123;
  EXPECT_EQ(PULL_VIEW(), below);
  EXPECT_EQ(win->viewDepth, depth);
  EXPECT_NE(below->eye.x, 123);
}

TEST(ViewStack, RefusesANinthViewAndAPullOfAnEmptyStack) {
  // A bare window scope, not ViewWindow, since the test drives the depth itself and puts no object
  // in the scene; a visible object would keep the last view from being pulled.
  testkit::WindowScope scope;
  WINDOW3D* win = scope.get();
  while (win->viewDepth < kViewStackSize) ASSERT_NE(PUSH_VIEW(), nullptr);
  VIEW3D* block = win->views;
  EXPECT_EQ(PUSH_VIEW(), nullptr);
  EXPECT_EQ(win->viewDepth, kViewStackSize);
  EXPECT_EQ(win->views, block);
  while (win->viewDepth > 1) ASSERT_NE(PULL_VIEW(), nullptr);
  // No visible scene: the last view goes and the block with it.
  EXPECT_EQ(PULL_VIEW(), nullptr);
  EXPECT_EQ(win->viewDepth, 0);
  EXPECT_EQ(win->views, nullptr);
  EXPECT_EQ(PULL_VIEW(), nullptr);
  EXPECT_EQ(win->viewDepth, 0);
  EXPECT_EQ(GET_VIEW(), nullptr);
  // A first push yields a zero-filled view.
  VIEW3D* fresh = PUSH_VIEW();
  ASSERT_NE(fresh, nullptr);
  // With no view to copy, the push leaves focal and viewport at zero, so a view pushed on an empty
  // stack needs New_view before it is used, the order ViewWindow follows.
  EXPECT_EQ(fresh->focal, 0.0);
  EXPECT_EQ(fresh->viewportRight, 0.0);
}

TEST(ViewStack, KeepsTheLastViewOfAVisibleSceneAndReprojectsOnPull) {
  ViewWindow w;
  WINDOW3D* win = w.window();
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(win, cube);
  Project_GEN3D(cube);
  while (win->viewDepth > 1) PULL_VIEW();
  VIEW3D* last = GET_VIEW();
  EXPECT_EQ(PULL_VIEW(), last);
  EXPECT_EQ(win->viewDepth, 1);

  VIEW3D* top = PUSH_VIEW();
  top->eye = POINT3D{300, 40, 20};
  Init_view(top);
  Project_GEN3D(cube);
  // Taken by value because the pull overwrites the projected points in the object.
  const PROJ_POINT seenFromTop = static_cast<REP3D*>(cube)->proj[0];
  ASSERT_EQ(PULL_VIEW(), last);
  PROJ_POINT expected;
  // Projects the same point through the view that is current again. Nothing in the test reprojects
  // the cube after the pull, so a match means PULL_VIEW did it.
  Project_POINT3D(&expected, &static_cast<REP3D*>(cube)->points[0]);
  const PROJ_POINT& now = static_cast<REP3D*>(cube)->proj[0];
  EXPECT_EQ(now.x, expected.x);
  EXPECT_EQ(now.y, expected.y);
  // Rules out an empty success: if both views put the point at the same place, the two checks
  // above would pass without any reprojection.
  EXPECT_FALSE(now.x == seenFromTop.x && now.y == seenFromTop.y);
}

TEST(ViewStack, NoWindowHasNoView) {
  // The global is put back by hand at the end, so the checks between must be EXPECT: a failing
  // ASSERT would return early and leave later code without its window.
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  EXPECT_EQ(GET_VIEW(), nullptr);
  EXPECT_EQ(GET_VIEW_WIN(nullptr), nullptr);
  EXPECT_EQ(PUSH_VIEW(), nullptr);
  EXPECT_EQ(PULL_VIEW(), nullptr);
  EXPECT_EQ(winGetCurrent(), nullptr);
  EXPECT_EQ(winGetHidedScene(), nullptr);
  EXPECT_EQ(winGetHidedSceneOfActiveLayer(), nullptr);
  EXPECT_EQ(winGetEye(), nullptr);
  gWindow = saved;
}

// ---- Window queries ----------------------------------------------------------------

TEST(WindowQueries, HiddenScenesAndTheCurrentObject) {
  ViewWindow w;
  WINDOW3D* win = w.window();
  GEN3D* shown = testkit::unitCube();
  GEN3D* hidden = testkit::polyline(3);
  GEN3D* hiddenElsewhere = testkit::polyline(2);
  GEN3D* noLayer = testkit::polyline(4);
  for (GEN3D* o : {shown, hidden, hiddenElsewhere, noLayer}) kyrelhost::addToScene(win, o);
  for (GEN3D* o : {hidden, hiddenElsewhere, noLayer}) dataSetGEN3DStatus(o, kStatusVisible, false);
  layerSetName(hiddenElsewhere, "Other");
  stampFree(noLayer, fourcc("layr"), fourcc("name"));

  ARRAY all = winGetHidedScene();
  ASSERT_EQ(arraySize(all), 3);
  EXPECT_EQ(all[0], hidden);
  EXPECT_EQ(all[2], noLayer);

  ARRAY active = winGetHidedSceneOfActiveLayer();
  // Two of the three hidden objects: the one on layer Other drops out, while the one without a
  // layer name is counted with the active layer and afterwards reports that layer's name.
  ASSERT_EQ(arraySize(active), 2);
  EXPECT_EQ(active[0], hidden);
  EXPECT_EQ(active[1], noLayer);
  ASSERT_NE(layerGetName(noLayer), nullptr);
  EXPECT_STREQ(layerGetName(noLayer), win->activeLayerName);

  win->currentObject = hidden;
  EXPECT_EQ(winGetCurrent(), nullptr);
  win->currentObject = shown;
  EXPECT_EQ(winGetCurrent(), shown);
  EXPECT_EQ(winGetMouse(), static_cast<void*>(win->mouse));
  EXPECT_EQ(winGetEye(), &w.view()->eye);
  EXPECT_EQ(winGetPlane(), 4);
  EXPECT_EQ(winGetFront(), 1);
}

TEST(WindowQueries, ResultArraysAreReleasedByTheNextCall) {
  ViewWindow w;
  GEN3D* hidden = testkit::polyline(3);
  kyrelhost::addToScene(w.window(), hidden);
  dataSetGEN3DStatus(hidden, kStatusVisible, false);
  // Called before the guard starts, so that this first result belongs to its baseline. The last
  // call below finds nothing hidden and still releases the array before it, which is why the check
  // is for at most 0.
  winGetHidedScene();
  testkit::LeakGuard guard;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(winGetHidedScene(), nullptr);
    EXPECT_NE(winGetHidedSceneOfActiveLayer(), nullptr);
  }
  dataSetGEN3DStatus(hidden, kStatusVisible, true);
  EXPECT_EQ(winGetHidedScene(), nullptr);
  EXPECT_LE(guard.leaked(), 0);
}

TEST(WindowQueries, WindowIndexAndWorkingAxes) {
  ViewWindow w;
  int32_t record[] = {3, 17, 4, 17};
  void* saved = gKyrel;
  gKyrel = record;
  // Positions count from record[1]: 17 there gives 0 and 4 in record[2] gives 1. The second 17
  // does not matter because the first match wins.
  EXPECT_EQ(windGetWindIndex(4), 1);
  EXPECT_EQ(windGetWindIndex(17), 0);
  EXPECT_EQ(windGetWindIndex(5), -1);
  gKyrel = nullptr;
  EXPECT_EQ(windGetWindIndex(17), -1);
  gKyrel = saved;

  int first = -1, second = -1, normal = -1;
  getCurWorkingAxes(&first, &second, &normal);
  // Axes count from 0 here, so 2 is z; the axis fields of VIEW3D count from 1.
  EXPECT_EQ(normal, 2);  // the xy plane of a front view
  POINT3D p{1, 2, 3};
  float *u = nullptr, *v = nullptr, *n = nullptr;
  getCurWorkingCoords(&p, &u, &v, &n);
  // The outputs point into p itself and are not copies, so a write through n changes p.z.
  EXPECT_EQ(n, &p.z);
}

}  // namespace
