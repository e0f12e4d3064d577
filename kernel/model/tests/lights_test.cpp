// Lights and cameras: creation framed on the scene, display geometry from
// the window's symbol shapes, and display boxes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "geokern/binding.h"
#include "geokern/box.h"
#include "geokern/lights.h"
#include "geokern/memory.h"
#include "geokern/views.h"
#include "geometry_fixture.h"
#include "kyrelhost/host.h"

using namespace geomtest;

namespace {

// The stand-in host numbers light types from 0: type number n is light
// type n - 1.
constexpr int kTypeNumberOfType1 = 2;
constexpr int kTypeNumberOfType2 = 3;
constexpr int kTypeNumberOfType3 = 4;
constexpr int kTypeNumberOfType4 = 5;

SPOT3D* spot(GEN3D* obj) { return static_cast<SPOT3D*>(obj); }
CAMERA3D* camera(GEN3D* obj) { return static_cast<CAMERA3D*>(obj); }

int counterOf(const char* name, const char* prefix) {
  const size_t n = std::strlen(prefix);
  EXPECT_EQ(std::string(name).substr(0, n), prefix);
  return std::atoi(name + n);
}

bool contains(const BOX& outer, const BOX& inner) {
  constexpr float kTol = 1e-3f;
  return outer.xmin <= inner.xmin + kTol && outer.xmax >= inner.xmax - kTol && outer.ymin <= inner.ymin + kTol &&
         outer.ymax >= inner.ymax - kTol && outer.zmin <= inner.zmin + kTol && outer.zmax >= inner.zmax - kTol;
}

TEST(NewLight, EmptySceneFramesTheDefaultBox) {
  testkit::WindowScope window;
  GEN3D* a = New_SPOT3D(kTypeNumberOfType1);
  GEN3D* b = New_SPOT3D(kTypeNumberOfType1);
  EXPECT_EQ(spot(a)->lightType, 1);
  EXPECT_TRUE(near3(spot(a)->ctrlPts[0], {0, 300, 0}));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(near3(spot(a)->ctrlPts[i], {0, 0, 0}));
  EXPECT_EQ(counterOf(b->name, "Spot"), counterOf(a->name, "Spot") + 1);
  Free_GEN3D(a);
  Free_GEN3D(b);
}

// The light and camera name counters belong to the kernel, not to a
// window: a second document made in the same process counts on.
TEST(NewLight, NamesCountOnInASecondWindow) {
  int light = 0, cam = 0;
  {
    testkit::WindowScope first;
    GEN3D* a = New_SPOT3D(kTypeNumberOfType1);
    GEN3D* c = New_CAMERA3D();
    light = counterOf(a->name, "Spot");
    cam = counterOf(c->name, "Camera");
    Free_GEN3D(a);
    Free_GEN3D(c);
  }
  testkit::WindowScope second;
  GEN3D* b = New_SPOT3D(kTypeNumberOfType1);
  GEN3D* d = New_CAMERA3D();
  EXPECT_EQ(counterOf(b->name, "Spot"), light + 1);
  EXPECT_EQ(counterOf(d->name, "Camera"), cam + 1);
  Free_GEN3D(b);
  Free_GEN3D(d);
}

struct LightRow {
  const char* name;
  int typeNumber;
  POINT3D p[4];
};

// Empty scene: box x -100..100, y 0..100, z -100..100, m = 200.
const LightRow kLights[] = {
    {"TwoPoints", kTypeNumberOfType2, {{0, 300, 0}, {300, 300, 0}, {300, 300, 0}, {0, 0, 0}}},
    {"ThreePoints", kTypeNumberOfType3, {{0, 300, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {"FourPoints", kTypeNumberOfType4, {{0, 300, 0}, {0, 0, 0}, {200, 0, 0}, {200, 0, 0}}},
};

class NewLightTypes : public ::testing::TestWithParam<LightRow> {};

TEST_P(NewLightTypes, ControlPointsFollowTheType) {
  testkit::WindowScope window;
  GEN3D* light = New_SPOT3D(GetParam().typeNumber);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(near3(spot(light)->ctrlPts[i], GetParam().p[i])) << i;
  Free_GEN3D(light);
}

INSTANTIATE_TEST_SUITE_P(Types, NewLightTypes, ::testing::ValuesIn(kLights),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NewCamera, EmptyScene) {
  testkit::WindowScope window;
  GEN3D* a = New_CAMERA3D();
  GEN3D* b = New_CAMERA3D();
  EXPECT_TRUE(near3(camera(a)->eye, {0, 50, 300}));
  EXPECT_TRUE(near3(camera(a)->target, {0, 50, -100}));
  EXPECT_TRUE(near3(camera(a)->third, {200, 50, -100}));
  EXPECT_EQ(counterOf(b->name, "Camera"), counterOf(a->name, "Camera") + 1);
  Free_GEN3D(a);
  Free_GEN3D(b);
}

TEST(NewCamera, FramesTheVisibleScene) {
  testkit::WindowScope window;
  kyrelhost::addToScene(window.get(), shapeFrom({{-10, 0, -5}, {10, 0, -5}, {10, 40, 5}}, {3, 0, 1, 2}));
  GEN3D* cam = New_CAMERA3D();
  EXPECT_TRUE(near3(camera(cam)->eye, {0, 20, 45}));
  EXPECT_TRUE(near3(camera(cam)->target, {0, 20, -5}));
  EXPECT_TRUE(near3(camera(cam)->third, {40, 20, -5}));
  Free_GEN3D(cam);
}

// The display shape is the symbol followed by the generated part; the
// generated part's counts follow the light type.
struct DisplayRow {
  const char* name;
  int typeNumber;
  int addedPoints, addedFacets, addedEdges;
};

const DisplayRow kDisplays[] = {
    {"OnePoint", kTypeNumberOfType1, 24, 2, 24},
    {"TwoPoints", kTypeNumberOfType2, 24, 2, 24},
    {"ThreePoints", kTypeNumberOfType3, 24, 2, 26},
    {"FourPoints", kTypeNumberOfType4, 24, 2, 26},
    {"OtherType", 1, 0, 0, 0},
};

class LightDisplay : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(LightDisplay, SymbolThenGeneratedPart) {
  const DisplayRow& row = GetParam();
  testkit::WindowScope window;
  GEN3D* light = New_SPOT3D(row.typeNumber);
  const REP3D* symbol = rep(window->symbolShapes[_KRUN_getNumTypeFromLightType(spot(light)->lightType)]);
  GEN3D* shape = Get_spot_REP3D(light);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(rep(shape)->numPts, symbol->numPts + row.addedPoints);
  EXPECT_EQ(rep(shape)->numFacets, symbol->numFacets + row.addedFacets);
  EXPECT_EQ(rep(shape)->numEdges, symbol->numEdges + row.addedEdges);
  // The symbol's points are moved to the light's first control point.
  const POINT3D& P0 = spot(light)->ctrlPts[0];
  if (row.typeNumber != kTypeNumberOfType4) {
    EXPECT_TRUE(near3(rep(shape)->points[0], {symbol->points[0].x + P0.x, symbol->points[0].y + P0.y,
                                              symbol->points[0].z + P0.z}));
  }
  Update_Box_GEN3D(light);
  EXPECT_TRUE(contains(light->box, shape->box));
  EXPECT_TRUE(contains(shape->box, light->box));
  Free_GEN3D(shape);
  Free_GEN3D(light);
}

INSTANTIATE_TEST_SUITE_P(Types, LightDisplay, ::testing::ValuesIn(kDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

// The lens frame of a camera lies about the target, across the view line.
TEST(CameraDisplay, LensFrameAtTheTarget) {
  testkit::WindowScope window;
  GEN3D* cam = New_CAMERA3D();  // eye (0, 50, 300), target (0, 50, -100), half-width 200
  const REP3D* symbol = rep(window->symbolShapes[0]);
  GEN3D* shape = Get_camera_REP3D(cam);
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(rep(shape)->numPts, symbol->numPts + 6);
  EXPECT_EQ(rep(shape)->numEdges, symbol->numEdges + 8);
  const VIEW3D* v = GET_VIEW();
  const float h = float(200 * v->viewportHeight / v->viewportWidth);
  const POINT3D* lens = rep(shape)->points + symbol->numPts;
  EXPECT_TRUE(near3(lens[0], {-200, 50 + h, -100}, 1e-2));
  EXPECT_TRUE(near3(lens[2], {200, 50, -100}, 1e-2));
  EXPECT_TRUE(near3(lens[3], {200, 50 - h, -100}, 1e-2));
  Free_GEN3D(shape);
  Free_GEN3D(cam);
}

// A group of a curve and a camera covers the camera's symbol and lens.
TEST(DisplayBox, GroupCoversTheCameraDisplay) {
  testkit::WindowScope window;
  GEN3D* cam = New_CAMERA3D();
  GEN3D* shape = Get_camera_REP3D(cam);
  GEN3D* group = testkit::groupOf({testkit::polyline(3), cam});
  EXPECT_TRUE(contains(group->box, shape->box));
  EXPECT_TRUE(contains(group->classBox, shape->box));
  Free_GEN3D(shape);
  Free_GEN3D(group);
}

TEST(DisplayBox, ShapeCentreIsTheBoxMidpoint) {
  GEN3D* shape = shapeFrom({{0, 0, 0}, {4, 2, 0}, {0, 2, 6}}, {3, 0, 1, 2});
  Update_Box_GEN3D(shape);
  EXPECT_TRUE(near3(shape->centre, {2, 1, 3}));
  EXPECT_EQ(std::memcmp(&shape->box, &shape->classBox, sizeof(BOX)), 0);
  Free_GEN3D(shape);
}

// Without a window there is no symbol: the boxes are the control points'.
TEST(DisplayBox, WithoutWindowTheControlPointsBound) {
  GEN3D* cam = Init_GEN3D(kKindCamera, nullptr);
  camera(cam)->eye = {0, 0, 10};
  camera(cam)->target = {0, 0, 0};
  camera(cam)->third = {3, 0, 0};
  Update_Box_GEN3D(cam);
  EXPECT_EQ(cam->box.xmin, 0);
  EXPECT_EQ(cam->box.xmax, 3);
  EXPECT_EQ(cam->box.zmax, 10);
  EXPECT_TRUE(near3(cam->centre, {1.5f, 0, 5}));
  EXPECT_EQ(Get_camera_REP3D(cam), nullptr);
  EXPECT_NE(std::string(eventerror), "");
  Free_GEN3D(cam);
}

// With the host's symbols swapped for one two-point shape, symbol numbers
// at or beyond the array's end are not read, and joining edges to symbol
// points the shape lacks are left out.
TEST(DisplayBox, SmallSymbolsAreReadWithinBounds) {
  testkit::WindowScope window;
  GEN3D** saved = window->symbolShapes;
  GEN3D* tiny = shapeFrom({{0, 0, 0}, {1, 0, 0}}, {});
  GEN3D* symbols[2] = {tiny, nullptr};
  window->symbolShapes = symbols;
  GEN3D* cam = New_CAMERA3D();
  GEN3D* camShape = Get_camera_REP3D(cam);
  EXPECT_EQ(rep(camShape)->numPts, 2 + 6);
  EXPECT_EQ(rep(camShape)->numEdges, 6);
  EXPECT_TRUE(testkit::isValidMesh(camShape));
  GEN3D* light = New_SPOT3D(kTypeNumberOfType4);
  GEN3D* lightShape = Get_spot_REP3D(light);
  EXPECT_EQ(rep(lightShape)->numPts, 24);
  EXPECT_EQ(rep(lightShape)->numEdges, 24);
  window->symbolShapes = saved;
  for (GEN3D* obj : {camShape, cam, lightShape, light, tiny}) Free_GEN3D(obj);
}

}  // namespace
