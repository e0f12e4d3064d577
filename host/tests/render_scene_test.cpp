// The window's scene in its render context, and `kyrel render` refusing
// what it cannot render without touching the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "export_fixture.h"
#include "image_tools.h"
#include "render_pictures.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/lights.h"
#include "geokern/object.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelhost/render.h"
#include "kyrelhost/samples.h"
#include "kyrelrender/camera.h"
#include "kyrelrender/env.h"
#include "kyrelrender/light.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"

namespace {

// This executable runs kyrel many times: in its own process where it can.
// What a refused render says and its exit status come from the program.
[[maybe_unused]] const bool kKyrelInThisProcess = exporttest::runKyrelInThisProcess();

// A parameterised test's name: its row's.
template <class Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

template <class T>
int countOf(const T* head) {
  int n = 0;
  for (; head; head = head->next) ++n;
  return n;
}

class RenderScene : public ::testing::Test {
 protected:
  void SetUp() override {
    kyrelhost::bind();
    window_ = kyrelhost::openWindow();
  }
  void TearDown() override { kyrelhost::closeWindow(window_); }
  WINDOW3D* window_ = nullptr;
};

TEST_F(RenderScene, TheSampleSceneFillsTheContextOnceHoweverOftenItIsFilled) {
  kyrelhost::showSampleScene(*kyrelhost::findSampleScene("primitives"));
  rt_context* c = window_->renderContext;
  const kyrelhost::PictureSettings settings{160, 120, 3};
  std::string why;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(kyrelhost::fillRenderScene(window_, settings, &why)) << why;
    // The sphere, the box and the grid; the circle is a curve, the camera
    // and light are no shapes.
    EXPECT_EQ(countOf(c->objects), 3);
    EXPECT_EQ(countOf(c->lights), 1);
    EXPECT_EQ(countOf(c->cameras), 1);
    EXPECT_EQ(countOf(c->environments), 1);
  }
  ASSERT_NE(c->camera, nullptr);
  EXPECT_EQ(c->camera->width, 160);
  EXPECT_EQ(c->camera->height, 120);
  EXPECT_EQ(c->camera->oversampling, 3);
  EXPECT_GT(c->camera->near_distance, 0);
  EXPECT_GT(c->camera->far_distance, c->camera->near_distance);
  EXPECT_EQ(c->shading_lights, c->lights);
  // The box keeps its textured material; the others get one of their colour.
  int textured = 0;
  for (rt_object* o = c->objects; o; o = o->next) {
    ASSERT_NE(o->material, nullptr);
    EXPECT_GT(o->geometry[0].face_count, 0);
    textured += std::strcmp(o->material->name, "sample box") == 0;
  }
  EXPECT_EQ(textured, 1);
}

TEST_F(RenderScene, ASceneWithoutLightsIsLitFromTheEye) {
  kyrelhost::showSampleScene(*kyrelhost::findSampleScene("polygons"));
  std::string why;
  ASSERT_TRUE(kyrelhost::fillRenderScene(window_, {}, &why)) << why;
  rt_context* c = window_->renderContext;
  ASSERT_EQ(countOf(c->lights), 1);
  const POINT3D eye = window_->views[window_->viewDepth - 1].eye;
  EXPECT_FLOAT_EQ(c->lights->position[0], eye.x);
  EXPECT_FLOAT_EQ(c->lights->position[1], eye.y);
  EXPECT_FLOAT_EQ(c->lights->position[2], eye.z);
}

// A shape nearer the eye than a ten-millionth of the far distance, beside
// shapes far off, brings the near plane no nearer than that share: the
// depths of the render (and of every print, which takes the same depths)
// stay apart in its floats.
TEST_F(RenderScene, TheNearPlaneStaysATenMillionthOfFarBeforeTheEye) {
  VIEW3D* view = &window_->views[window_->viewDepth - 1];
  view->eye = POINT3D{0, 0, 0};
  view->target = POINT3D{0, 0, -10};
  Init_view(view);
  exporttest::addNamed(window_, kyrelhost::makeMeshShape({{-1, -1, -10}, {1, -1, -10}, {0, 1, -10}}, {3, 0, 1, 2}),
                       "far");
  constexpr float kAhead = -1e-9f;  // a billionth before the eye
  exporttest::addNamed(
      window_, kyrelhost::makeMeshShape({{-1e-9f, 0, kAhead}, {1e-9f, 0, kAhead}, {0, 1e-9f, kAhead}}, {3, 0, 1, 2}),
      "near");
  kyrelhost::ViewDepths depths;
  ASSERT_TRUE(kyrelhost::sceneDepths(window_, &depths));
  EXPECT_NEAR(depths.near / depths.far, 1e-7, 1e-10) << depths.near << " .. " << depths.far;
  std::string why;
  ASSERT_TRUE(kyrelhost::fillRenderScene(window_, {160, 120, 1}, &why)) << why;
  EXPECT_FLOAT_EQ(window_->renderContext->camera->near_distance, depths.near);
}

// Each host light type becomes the render light of its kind: a light at
// (0, 100, 0) aimed at the origin, the spot's circles about the target of
// radius 50 (full strength) and 100 (edge).
struct LightRow {
  const char* name;
  int hostType;
  POINT3D second;  // the light's second control point
  int kind;
  float range;
  float cone;       // full angle, degrees
  float innerCone;  // full angle, degrees
};

constexpr double kPi = 3.14159265358979323846;
const float kEdgeCone = float(2 * std::atan(1.0) * 180 / kPi);
const float kInnerCone = float(2 * std::atan(0.5) * 180 / kPi);
const float kDefaultCone = float(kyrelhost::kDefaultSpotConeDegrees);

const LightRow kLightRows[] = {
    {"point", kyrelhost::kLightPoint, {0, 0, 0}, RT_LIGHT_POINT, 0, kDefaultCone, 0},
    {"point_with_reach", kyrelhost::kLightPointWithReach, {0, 40, 0}, RT_LIGHT_POINT_RANGE, 60, kDefaultCone, 0},
    {"reach_of_nothing", kyrelhost::kLightPointWithReach, {0, 100, 0}, RT_LIGHT_POINT, 0, kDefaultCone, 0},
    {"distant", kyrelhost::kLightDistant, {0, 0, 0}, RT_LIGHT_DISTANT, 0, kDefaultCone, 0},
    {"spot", kyrelhost::kLightSpot, {0, 0, 0}, RT_LIGHT_SPOT, 0, kEdgeCone, kInnerCone},
    {"spot_without_circles", kyrelhost::kLightSpot, {0, 100, 0}, RT_LIGHT_SPOT, 0, kDefaultCone, 0},
    {"unknown_type", 0, {0, 0, 0}, RT_LIGHT_POINT, 0, kDefaultCone, 0},
};

class RenderLights : public RenderScene, public ::testing::WithParamInterface<LightRow> {};

TEST_P(RenderLights, EachHostLightTypeLightsAsItsKind) {
  const LightRow& row = GetParam();
  kyrelhost::showSampleScene(*kyrelhost::findSampleScene("polygons"));
  auto* light = static_cast<SPOT3D*>(New_SPOT3D(_KRUN_getNumTypeFromLightType(row.hostType)));
  ASSERT_EQ(light->lightType, row.hostType);
  const POINT3D target = row.second;
  light->ctrlPts[0] = {0, 100, 0};
  light->ctrlPts[1] = target;
  // The spot's circles, about the target across the beam.
  light->ctrlPts[2] = {target.x + 50, target.y, target.z};
  light->ctrlPts[3] = {target.x, target.y, target.z + 100};
  light->params[0] = 1;
  light->params[1] = 0.5f;
  light->params[2] = 0.25f;
  kyrelhost::addToScene(window_, light);
  std::string why;
  ASSERT_TRUE(kyrelhost::fillRenderScene(window_, {}, &why)) << why;
  const rt_light* l = window_->renderContext->lights;
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->next, nullptr);
  EXPECT_EQ(l->kind, row.kind);
  EXPECT_NEAR(l->range, row.range, 1e-3);
  if (row.kind == RT_LIGHT_SPOT) {
    EXPECT_NEAR(l->cone_angle, row.cone, 1e-3);
    EXPECT_NEAR(l->inner_cone_angle, row.innerCone, 1e-3);
  }
  EXPECT_FLOAT_EQ(l->position[1], 100);
  EXPECT_FLOAT_EQ(l->target[1], target.y);
  EXPECT_FLOAT_EQ(l->colour[1], 0.5f);
  EXPECT_FLOAT_EQ(l->colour[2], 0.25f);
}

INSTANTIATE_TEST_SUITE_P(HostTypes, RenderLights, ::testing::ValuesIn(kLightRows), rowName<LightRow>);

// `kyrel render` with what it must refuse: the exit status, a message, and
// the output (an older file of that name) left as it was.
struct Refusal {
  const char* name;
  const char* args;
  int status;
  const char* says;
};

const Refusal kRefusals[] = {
    {"unknown_sample", "render --sample nope {dir}out.bmp", 2, "no sample scene named 'nope'"},
    {"unreadable_input", "render {dir}missing.obj {dir}out.bmp", 1, "cannot read"},
    {"unknown_extension", "render {dir}out.png", 2, "names no picture format"},
    {"zero_size", "render --size 0x120 {dir}out.bmp", 2, "--size wants WxH"},
    {"size_above_the_limit", "render --size 160x16385 {dir}out.bmp", 2, "--size wants WxH"},
    {"size_without_height", "render --size 160x {dir}out.bmp", 2, "--size wants WxH"},
    {"width_below_the_camera", "render --size 1x120 {dir}out.bmp", 2, "--size wants WxH, each from 2 to"},
    {"height_below_the_camera", "render --size 120x1 {dir}out.bmp", 2, "--size wants WxH, each from 2 to"},
    {"oversampled_beyond_the_camera", "render --size 8000x8000 --oversample 8 {dir}out.bmp", 2,
     "more samples than the camera counts"},
    {"larger_than_a_picture_file", "render --size 16384x16384 {dir}out.bmp", 2, "larger than a picture file"},
    {"oversample_0", "render --oversample 0 {dir}out.bmp", 2, "--oversample wants 1 to 8"},
    {"oversample_9", "render --oversample 9 {dir}out.bmp", 2, "--oversample wants 1 to 8"},
    {"two_operands_and_a_sample", "render --sample primitives {dir}a.obj {dir}out.bmp", 2, "render takes OUTPUT"},
    {"no_output", "render --sample primitives", 2, "render needs an OUTPUT file"},
    {"unknown_style", "render --style nope {dir}out.bmp", 2, "no render style named 'nope'"},
    {"nothing_that_renders", "render --sample curves {dir}out.bmp", 1,
     "the scene holds nothing that renders: no surface in view (curves are not drawn)"},
    // The line's end: the curves the empty scene does not hold go unnamed.
    {"nothing_at_all", "render --sample empty {dir}out.bmp", 1, "the scene holds nothing that renders: no surface in view\n"},
};

class RenderCommand : public ::testing::TestWithParam<Refusal> {};

TEST_P(RenderCommand, RefusesAndLeavesTheOutputAlone) {
  const Refusal& r = GetParam();
  exporttest::TempDir dir;
  std::ofstream(dir.path("out.bmp")) << "older";
  const exporttest::KyrelRun run = exporttest::kyrelProgram(dir, r.args);
  EXPECT_EQ(run.status, r.status) << run.err;
  EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  EXPECT_EQ(exporttest::readFile(dir.path("out.bmp")), "older");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.bmp"});
}

INSTANTIATE_TEST_SUITE_P(BadInput, RenderCommand, ::testing::ValuesIn(kRefusals), rowName<Refusal>);

// A scene file a test writes: its row name, file name and text.
struct SceneFile {
  const char* name;
  const char* file;
  const char* text;
};

// A scene file and what the render says of it.
struct SceneAnswer {
  const char* name;
  const char* file;
  const char* text;
  const char* says;
};

constexpr char kNothingShows[] = "nothing shows in the picture: no pixel is covered";
constexpr char kBeyondPrecision[] = "beyond the sizes the renderer's single precision places";

// Scenes that hold a surface of which no pixel shows: a facet whose corners
// lie on one line, a box that the file's own viewpoint leaves far smaller
// than a pixel, facets whose sizes leave the renderer's floats when
// squared, and a facet whose corners the import meets at one point.
const SceneAnswer kInvisibleScenes[] = {
    {"collinear_facet", "line.obj", "v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n", kNothingShows},
    {"far_viewpoint", "far.wrl",
     "#VRML V2.0 utf8\nViewpoint { position 0 0 100000 }\nShape { geometry Box { size 1 1 1 } }\n", kNothingShows},
    // The near and far planes are set in double round the scene: a facet
    // 1e-30 across draws as a unit one does; one in the floats' subnormal
    // range does not.
    {"facet_1e_40_across", "tiny.obj", "v 0 0 0\nv 1e-40 0 0\nv 0 1e-40 0\nf 1 2 3\n", kBeyondPrecision},
    {"facet_1e30_across", "huge.obj", "v 0 0 0\nv 1e30 0 0\nv 0 1e30 0\nf 1 2 3\n", kBeyondPrecision},
    // Closer than a float's step at 1: the corners meet as they are read.
    {"corners_met_at_import", "met.obj", "v 1 1 1\nv 1.00000001 1 1\nv 1 1.00000001 1\nf 1 2 3\n",
     "its shapes have no extent (all their points coincide)"},
    // A camera looking away leaves nothing in view; curves are named only
    // where the scene holds one.
    {"camera_looking_away", "away.iv",
     "#Inventor V2.1 ascii\nPerspectiveCamera { position 0 0 5 orientation 0 1 0 3.14159 }\nCube { }\n",
     "the scene holds nothing that renders: no surface in view\n"},
    {"camera_looking_away_from_a_curve", "away_curve.iv",
     "#Inventor V2.1 ascii\nPerspectiveCamera { position 0 0 5 orientation 0 1 0 3.14159 }\nCube { }\n"
     "Coordinate3 { point [ 0 0 0, 1 1 0 ] }\nLineSet { numVertices 2 }\n",
     "the scene holds nothing that renders: no surface in view (curves are not drawn)"},
};

class NothingShows : public ::testing::TestWithParam<SceneAnswer> {};

TEST_P(NothingShows, ExitsOneWithTheReasonAndWritesNothing) {
  const SceneAnswer& scene = GetParam();
  exporttest::TempDir dir;
  std::ofstream(dir.path(scene.file)) << scene.text;
  const exporttest::KyrelRun run =
      exporttest::kyrelProgram(dir, std::string("render --quiet --size 64x48 {dir}") + scene.file + " {dir}out.bmp");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(scene.says), std::string::npos) << run.err;
  EXPECT_EQ(dir.names(), std::vector<std::string>{scene.file});
}

// What one render's scene set (its camera's lens, the colours its shapes
// took) stays with it: a scene rendered again in the same process, after
// others, gives the picture it gave first.
TEST(RenderAgain, DrawsTheFirstRendersPicture) {
  exporttest::TempDir dir;
  std::ofstream(dir.path("plain.obj")) << "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n";
  std::ofstream(dir.path("wide.wrl"))
      << "#VRML V2.0 utf8\nViewpoint { position 0 0 10 fieldOfView 1.4 }\nShape { geometry Box { } }\n";
  const auto render = [&dir](const std::string& scene, const std::string& picture) {
    const exporttest::KyrelRun run =
        exporttest::kyrelCommand(dir, "render --quiet --size 80x60 " + scene + " {dir}" + picture);
    EXPECT_EQ(run.status, 0) << run.err;
    return exporttest::readFile(dir.path(picture));
  };
  // The sample's shapes show the colours the window's cycle gives them.
  const std::vector<std::string> scenes = {"--sample subdiv", "{dir}plain.obj"};
  std::vector<std::string> first;
  for (const std::string& scene : scenes) first.push_back(render(scene, "first.bmp"));
  ASSERT_FALSE(first[1].empty());
  render("{dir}wide.wrl", "wide.bmp");
  for (size_t i = 0; i < scenes.size(); ++i)
    EXPECT_TRUE(render(scenes[i], "again.bmp") == first[i]) << scenes[i] << ": the second picture differs from the first";
}

// Parts far smaller than a unit are framed and drawn as a unit part is.
TEST(RenderSmallParts, FillThePicture) {
  const SceneFile kSmall[] = {
      {"facet_1e_5_across", "t.obj", "v 0 0 0\nv 1e-5 0 0\nv 0 1e-5 0\nf 1 2 3\n"},
      {"cube_of_edge_1e_7", "c.wrl", "#VRML V1.0 ascii\nSeparator { Cube { width 1e-7 height 1e-7 depth 1e-7 } }\n"},
  };
  for (const SceneFile& scene : kSmall) {
    exporttest::TempDir dir;
    std::ofstream(dir.path(scene.file)) << scene.text;
    const exporttest::KyrelRun run =
        exporttest::kyrelCommand(dir, std::string("render --quiet --size 64x48 {dir}") + scene.file + " {dir}out.bmp");
    EXPECT_EQ(run.status, 0) << scene.name << ": " << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NothingShows, ::testing::ValuesIn(kInvisibleScenes), rowName<SceneAnswer>);

using renderpictures::keepPicture;
using renderpictures::Picture;
using renderpictures::rmsOverScene;

// The picture of a sample as `kyrel render` draws it.
Picture renderedSample(const exporttest::TempDir& dir, const std::string& sample, int width, int height,
                       int oversample) {
  const std::string file = sample + ".bmp";
  const exporttest::KyrelRun run =
      exporttest::kyrelCommand(dir, "render --quiet --sample " + sample + " --size " + std::to_string(width) + "x" +
                                        std::to_string(height) + " --oversample " + std::to_string(oversample) +
                                        " {dir}" + file);
  EXPECT_EQ(run.status, 0) << run.err;
  Picture picture;
  EXPECT_TRUE(picture.read(dir.path(file), width, height)) << sample;
  keepPicture(dir.path(file), "kyrel_" + sample + ".bmp");
  return picture;
}

// ---- Sample pictures: framed, no surface below its unlit level ------------------

// The tree's curves and shapes (groups opened), lights and cameras apart.
void leavesOf(GEN3D* obj, std::vector<GEN3D*>* shapes, std::vector<GEN3D*>* lights) {
  if (obj->status & kKindGroup) {
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next) leavesOf(child, shapes, lights);
  } else if (obj->status & kKindShape) {
    shapes->push_back(obj);
  } else if (obj->status & kKindSpot) {
    lights->push_back(obj);
  }
}

struct SampleRow {
  const char* name;
  bool ownColours;  // every shape shows its own colour (no textured material)
};

const SampleRow kSampleRows[] = {
    {"primitives", false}, {"subdiv", true}, {"quadsmooth", true},
    {"nurbs", true},       {"polygons", true}, {"names", true},
};

class SamplePicture : public RenderScene, public ::testing::WithParamInterface<SampleRow> {};

// The picture of a newly shown sample is fitted to it: the part that is
// not background spans at least half the picture's width or height.  And
// a surface lit by nothing shows kHostAmbient of its colour, so no pixel of
// a surface, facing a light or not, is darker than that share of the
// dimmest shape's colour (a black facet would be).
TEST_P(SamplePicture, FillsHalfThePictureAndNoSurfaceIsDarkerThanUnlit) {
  const SampleRow& row = GetParam();
  constexpr int kWidth = 160, kHeight = 120;
  exporttest::TempDir dir;
  const Picture picture = renderedSample(dir, row.name, kWidth, kHeight, 1);
  ASSERT_FALSE(picture.rgb.empty());

  kyrelhost::showSampleScene(*kyrelhost::findSampleScene(row.name));
  std::vector<GEN3D*> shapes, lights;
  for (int i = 0, n = arraySize(window_->scene); i < n; ++i) leavesOf(static_cast<GEN3D*>(window_->scene[i]), &shapes, &lights);
  ASSERT_FALSE(shapes.empty());
  int dimmest = 255;
  for (const GEN3D* shape : shapes) dimmest = std::min(dimmest, int(std::max({shape->rgb[0], shape->rgb[1], shape->rgb[2]})));
  // Rounding of the colour's bytes and of the pixels' share.
  const int unlit = int(kyrelhost::kHostAmbient * float(dimmest)) - 2;

  int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1, darker = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (picture.isBackground(x, y)) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      darker += std::max({picture.at(x, y, 0), picture.at(x, y, 1), picture.at(x, y, 2)}) < unlit;
    }
  EXPECT_TRUE(2 * (x1 - x0 + 1) >= kWidth || 2 * (y1 - y0 + 1) >= kHeight)
      << "footprint " << x1 - x0 + 1 << " x " << y1 - y0 + 1;
  if (row.ownColours) {
    EXPECT_EQ(darker, 0) << "pixels darker than " << unlit;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SamplePicture, ::testing::ValuesIn(kSampleRows), rowName<SampleRow>);

// A square of the given side about the origin, fitted in the view: a
// tiny one stays in view (the near distance comes before it), one too
// large for float coordinates leaves the view as it was.
struct FitRow {
  const char* name;
  float side;
  bool fits;
};

const FitRow kFitRows[] = {{"micrometre", 1e-3f, true}, {"metre", 1e3f, true}, {"beyond_floats", 3e38f, false}};

class FitView : public RenderScene, public ::testing::WithParamInterface<FitRow> {};

TEST_P(FitView, FramesWhatFloatsCanFrameAndLeavesTheRest) {
  const FitRow& row = GetParam();
  const float h = row.side / 2;
  kyrelhost::addToScene(window_, kyrelhost::makeMeshShape({{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}}, {4, 0, 1, 2, 3}));
  const VIEW3D before = window_->views[window_->viewDepth - 1];
  ASSERT_EQ(kyrelhost::fitViewToScene(window_), row.fits);
  const VIEW3D& after = window_->views[window_->viewDepth - 1];
  if (!row.fits) {
    EXPECT_EQ(std::memcmp(&before.eye, &after.eye, sizeof before.eye), 0);
    EXPECT_EQ(before.focal, after.focal);
    return;
  }
  const GEN3D* square = static_cast<GEN3D*>(window_->scene[0]);
  EXPECT_FALSE(square->status & kStatusViewBeyond);
  EXPECT_TRUE(square->status & kStatusViewInside);
  EXPECT_NEAR(after.target.x, 0, 1e-6 * row.side);
  const double way[2][3] = {{before.target.x - before.eye.x, before.target.y - before.eye.y, before.target.z - before.eye.z},
                            {after.target.x - after.eye.x, after.target.y - after.eye.y, after.target.z - after.eye.z}};
  const double lengths[2] = {std::hypot(way[0][0], way[0][1], way[0][2]), std::hypot(way[1][0], way[1][1], way[1][2])};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(way[0][k] / lengths[0], way[1][k] / lengths[1], 1e-5) << "the direction is kept";
}

INSTANTIATE_TEST_SUITE_P(Sizes, FitView, ::testing::ValuesIn(kFitRows), rowName<FitRow>);

// ---- The primitives sample's sphere, its light and its shadow ------------------

// Where the picture of the window's view shows a world point: the view's
// perspective through the host's lens (its angle on the picture's smaller
// side), the picture's y running down.
struct Spot {
  int x, y;
};

class ViewOfScene {
 public:
  explicit ViewOfScene(const VIEW3D& v) : eye_{v.eye.x, v.eye.y, v.eye.z} {
    const double target[3] = {v.target.x, v.target.y, v.target.z};
    for (int k = 0; k < 3; ++k) forward_[k] = target[k] - eye_[k];
    unit(forward_);
    const double up[3] = {v.up.x, v.up.y, v.up.z};
    cross(forward_, up, right_);
    unit(right_);
    cross(right_, forward_, up_);
  }
  Spot at(const double p[3], int width, int height) const {
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = p[k] - eye_[k];
    const double scale = width / (dot(d, forward_) * kyrelhost::focalFactorFor(width, height));
    return {int(std::floor(width / 2.0 + dot(d, right_) * scale)), int(std::floor(height / 2.0 - dot(d, up_) * scale))};
  }
  const double* eye() const { return eye_; }
  const double* forward() const { return forward_; }
  const double* right() const { return right_; }
  const double* up() const { return up_; }

  static double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

 private:
  static void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  }
  static void unit(double a[3]) {
    const double n = std::sqrt(dot(a, a));
    for (int k = 0; k < 3; ++k) a[k] /= n;
  }
  double eye_[3], forward_[3], right_[3], up_[3];
};

// The primitives sample as its window shows it: the sphere (the first
// shape: centre and radius from its box), the light above it and the view.
struct PrimitivesScene {
  double centre[3], radius, light[3], ground;
  double towardEye[3];  // unit, horizontal: from the sphere towards the eye
};

PrimitivesScene primitivesScene(WINDOW3D* window) {
  kyrelhost::showSampleScene(*kyrelhost::findSampleScene("primitives"));
  std::vector<GEN3D*> shapes, lights;
  for (int i = 0, n = arraySize(window->scene); i < n; ++i) leavesOf(static_cast<GEN3D*>(window->scene[i]), &shapes, &lights);
  PrimitivesScene s{};
  if (shapes.size() < 3 || lights.size() != 1) return s;
  BOX sphere, floor;
  Limit_GEN3D(&sphere, shapes[0]);
  Limit_GEN3D(&floor, shapes[2]);
  s.centre[0] = (sphere.xmin + sphere.xmax) / 2.0;
  s.centre[1] = (sphere.ymin + sphere.ymax) / 2.0;
  s.centre[2] = (sphere.zmin + sphere.zmax) / 2.0;
  s.radius = (sphere.xmax - sphere.xmin) / 2.0;
  s.ground = floor.ymax;
  const POINT3D l = static_cast<SPOT3D*>(lights[0])->ctrlPts[0];
  s.light[0] = l.x, s.light[1] = l.y, s.light[2] = l.z;
  const POINT3D eye = window->views[window->viewDepth - 1].eye;
  const double h[2] = {eye.x - s.centre[0], eye.z - s.centre[2]};
  const double n = std::hypot(h[0], h[1]);
  s.towardEye[0] = h[0] / n, s.towardEye[1] = 0, s.towardEye[2] = h[1] / n;
  return s;
}

// The primitives sample drawn by `kyrel render` (once for the suite) and
// shown in the fixture's window.
class PrimitivesPicture : public RenderScene {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;
  static void SetUpTestSuite() {
    exporttest::TempDir dir;
    picture_ = renderedSample(dir, "primitives", kWidth, kHeight, 1);
  }
  void SetUp() override {
    RenderScene::SetUp();
    ASSERT_FALSE(picture_.rgb.empty());
    scene_ = primitivesScene(window_);
    ASSERT_GT(scene_.radius, 0);
  }
  static Picture picture_;
  PrimitivesScene scene_{};
};

Picture PrimitivesPicture::picture_;

// A shading that lights both sides of a surface lights the sphere's lower
// half from a light above it; one without an unlit level draws it black.
// Down the sphere's meridian that faces the eye, the brightness falls from
// the highlight to the terminator and stays at the unlit level below it.
TEST_F(PrimitivesPicture, TheLitSphereDarkensFromItsHighlightToItsTerminator) {
  const Picture& picture = picture_;
  const PrimitivesScene& s = scene_;
  ASSERT_GT(s.light[1], s.centre[1] + s.radius) << "the light is above the sphere";
  const ViewOfScene view(window_->views[window_->viewDepth - 1]);

  // Points of the meridian from the top down, those clearly facing the eye.
  constexpr int kSteps = 90;
  constexpr double kFacing = 0.3;  // cosine to the eye: away from the silhouette
  std::vector<int> brightness;
  for (int i = 0; i <= kSteps; ++i) {
    const double a = M_PI / 2 - M_PI * i / kSteps;
    double n[3], p[3], toEye[3];
    for (int k = 0; k < 3; ++k) n[k] = std::cos(a) * s.towardEye[k] + (k == 1 ? std::sin(a) : 0);
    for (int k = 0; k < 3; ++k) p[k] = s.centre[k] + s.radius * n[k];
    for (int k = 0; k < 3; ++k) toEye[k] = view.eye()[k] - p[k];
    if (ViewOfScene::dot(n, toEye) < kFacing * std::sqrt(ViewOfScene::dot(toEye, toEye))) continue;
    const Spot spot = view.at(p, kWidth, kHeight);
    ASSERT_TRUE(spot.x >= 0 && spot.x < kWidth && spot.y >= 0 && spot.y < kHeight);
    ASSERT_FALSE(picture.isBackground(spot.x, spot.y));
    brightness.push_back(picture.brightness(spot.x, spot.y));
  }
  ASSERT_GT(brightness.size(), size_t(kSteps / 3));
  const auto highlight = std::max_element(brightness.begin(), brightness.end());
  // Neighbouring samples on one facet differ by the rounding only.
  constexpr int kLevels = 3;
  for (auto b = highlight; b + 1 != brightness.end(); ++b) EXPECT_LE(b[1], b[0] + kLevels) << "sample " << b - brightness.begin();
  EXPECT_LT(2 * brightness.back(), *highlight) << "the lowest samples lie past the terminator";
  EXPECT_GT(brightness.back(), 0) << "unlit is not black";
}

// The sphere's shadow on the grid below it, through `kyrel render`: a
// point of the grid whose way to the light passes through the sphere shows
// little more than the grid's unlit level, a point beside the shadow the
// grid lit.
TEST_F(PrimitivesPicture, TheSphereCastsItsShadowOnTheGrid) {
  const Picture& picture = picture_;
  const PrimitivesScene& s = scene_;
  const ViewOfScene view(window_->views[window_->viewDepth - 1]);
  // Below the sphere as the light sees it, then towards the eye: inside
  // the shadow, and beyond it.
  double below[3];
  const double t = (s.light[1] - s.ground) / (s.light[1] - s.centre[1]);
  for (int k = 0; k < 3; ++k) below[k] = s.light[k] + (s.centre[k] - s.light[k]) * t;
  const auto grid = [&](double along) {
    std::array<double, 3> p;
    for (int k = 0; k < 3; ++k) p[k] = below[k] + along * s.radius * s.towardEye[k];
    return p;
  };
  // The distance from the sphere's centre to the way from p to the light.
  const auto missesBy = [&](const std::array<double, 3>& p) {
    double d[3], c[3];
    for (int k = 0; k < 3; ++k) d[k] = s.light[k] - p[k], c[k] = s.centre[k] - p[k];
    const double along = ViewOfScene::dot(c, d) / ViewOfScene::dot(d, d);
    double off = 0;
    for (int k = 0; k < 3; ++k) off += (c[k] - along * d[k]) * (c[k] - along * d[k]);
    return std::sqrt(off);
  };
  const std::array<double, 3> shaded = grid(0.8), open = grid(2.5);
  ASSERT_LT(missesBy(shaded), 0.8 * s.radius);
  ASSERT_GT(missesBy(open), 1.2 * s.radius);
  const Spot a = view.at(shaded.data(), kWidth, kHeight), b = view.at(open.data(), kWidth, kHeight);
  ASSERT_TRUE(a.x >= 0 && a.x < kWidth && a.y >= 0 && a.y < kHeight);
  ASSERT_TRUE(b.x >= 0 && b.x < kWidth && b.y >= 0 && b.y < kHeight);
  const int inShadow = picture.at(a.x, a.y, 1), lit = picture.at(b.x, b.y, 1);
  // Unlit the grid shows kHostAmbient of its colour, lit nearly all of it.
  EXPECT_LT(inShadow, 0.6 * lit) << "green in the shadow " << inShadow << ", beside it " << lit;
  EXPECT_GT(inShadow, 0.3 * lit);
}

// ---- Beside POV-Ray --------------------------------------------------------------

struct PovRow {
  const char* name;
  double bound;
};

// Measured at 320 x 240: 0.082, 0.078, 0.073 and 0.049 (the box of
// primitives carries a picture that the POV-Ray export leaves out).
const PovRow kPovRows[] = {{"primitives", 0.10}, {"subdiv", 0.09}, {"quadsmooth", 0.085}, {"nurbs", 0.06}};

class BesidePovRay : public ::testing::TestWithParam<PovRow> {};

// A sample rendered by `kyrel render` and by POV-Ray from our own POV-Ray
// export of it: the same scene, camera, light, shading and shadow.
TEST_P(BesidePovRay, TheSampleLooksAsPovRayDrawsItsExport) {
  imagetest::requireTool("povray");
  const PovRow& row = GetParam();
  constexpr int kWidth = 320, kHeight = 240;
  exporttest::TempDir dir;
  const Picture ours = renderedSample(dir, row.name, kWidth, kHeight, 2);
  ASSERT_FALSE(ours.rgb.empty());
  const exporttest::KyrelRun exported = exporttest::kyrelExport(dir, std::string("--quiet --sample ") + row.name + " {dir}scene.pov");
  ASSERT_EQ(exported.status, 0) << exported.err;
  const Picture theirs =
      renderpictures::povRayPicture(dir.path(""), kWidth, kHeight, std::string("kyrel_") + row.name + ".pov.png");
  ASSERT_FALSE(theirs.rgb.empty());
  const double rms = rmsOverScene(ours, theirs);
  ASSERT_GE(rms, 0);
  EXPECT_LT(rms, row.bound);
}

INSTANTIATE_TEST_SUITE_P(Samples, BesidePovRay, ::testing::ValuesIn(kPovRows), rowName<PovRow>);

// ---- One mesh at every scale ---------------------------------------------------------

// A sphere of radius 1 about (0.8, 0, 0), times scale, as an OBJ mesh of 24
// x 12 quads with its normals given; every other facet is numbered the other
// way round, as files that mix both windings have them.
std::string sphereObj(double scale) {
  constexpr int kRings = 12, kSegments = 24;
  constexpr double kOffset = 0.8;
  std::string text;
  char line[128];
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i <= kRings; ++i)
      for (int j = 0; j < kSegments; ++j) {
        const double t = kPi * i / kRings, f = 2 * kPi * j / kSegments;
        const double n[3] = {std::sin(t) * std::cos(f), std::cos(t), std::sin(t) * std::sin(f)};
        if (pass == 0)
          std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", scale * (n[0] + kOffset), scale * n[1], scale * n[2]);
        else
          std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", n[0], n[1], n[2]);
        text += line;
      }
  for (int i = 0; i < kRings; ++i)
    for (int j = 0; j < kSegments; ++j) {
      int q[4] = {i * kSegments + j, i * kSegments + (j + 1) % kSegments, (i + 1) * kSegments + (j + 1) % kSegments,
                  (i + 1) * kSegments + j};
      if ((i + j) % 2) std::swap(q[1], q[3]);
      text += "f";
      for (int k : q) text += " " + std::to_string(k + 1) + "//" + std::to_string(k + 1);
      text += "\n";
    }
  return text;
}

// The sphere at scales 10^-7 to 10^6, framed in the view and lit from the
// eye, gives one picture: the shading and the rays measure no length in
// absolute units.  Parts a few thousandths, and later a few millionths, of
// a unit across once showed only their unlit colour.
TEST(RenderPicture, AMeshLooksTheSameAtEveryScale) {
  constexpr int kWidth = 80, kHeight = 60;
  constexpr double kBound = 0.02;
  exporttest::TempDir dir;
  Picture unit;
  for (const double scale : {1.0, 1e-7, 1e-5, 1e-3, 1e-1, 1e1, 1e3, 1e6}) {
    std::ofstream(dir.path("sphere.obj")) << sphereObj(scale);
    const exporttest::KyrelRun run = exporttest::kyrelCommand(
        dir, "render --quiet --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                 " {dir}sphere.obj {dir}sphere.bmp");
    ASSERT_EQ(run.status, 0) << scale << ": " << run.err;
    Picture picture;
    ASSERT_TRUE(picture.read(dir.path("sphere.bmp"), kWidth, kHeight));
    if (scale != 1) {
      EXPECT_LE(rmsOverScene(unit, picture), kBound) << "at scale " << scale;
      continue;
    }
    unit = picture;
    // Lit: the highlight of the light at the eye is near white.
    int brightest = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) brightest = std::max(brightest, picture.brightness(x, y));
    EXPECT_GT(brightest, 3 * 230);
  }
}

// The sphere drawn in a style at scales 10^-6 and 10^5 gives the picture
// of scale 1: the strokes and the light factors of the two-tone shading
// measure no length in absolute units either.  Below a
// thousandth of a unit the strokes once vanished.
TEST(RenderPicture, AStyledMeshLooksTheSameAtEveryScale) {
  constexpr int kWidth = 80, kHeight = 60;
  constexpr double kBound = 0.02;
  exporttest::TempDir dir;
  for (const char* style : {"outline", "toon"}) {
    Picture unit;
    for (const double scale : {1.0, 1e-6, 1e5}) {
      std::ofstream(dir.path("sphere.obj")) << sphereObj(scale);
      const exporttest::KyrelRun run = exporttest::kyrelCommand(
          dir, std::string("render --quiet --style ") + style + " --size " + std::to_string(kWidth) + "x" +
                   std::to_string(kHeight) + " {dir}sphere.obj {dir}sphere.bmp");
      ASSERT_EQ(run.status, 0) << style << " at " << scale << ": " << run.err;
      Picture picture;
      ASSERT_TRUE(picture.read(dir.path("sphere.bmp"), kWidth, kHeight));
      if (scale == 1)
        unit = picture;
      else
        EXPECT_LE(rmsOverScene(unit, picture), kBound) << style << " at scale " << scale;
    }
  }
}

// A face set under a parallel camera ten million and a million million of
// its sizes away looks as it does from a million: lit.  Its faces' depths
// from so far an eye once fell together in the renderer's floats, its back
// face won and lay in the front face's shadow.
TEST(RenderPicture, AParallelViewFromFarOffLooksAsFromNear) {
  constexpr int kSide = 60;
  constexpr double kBound = 0.02;
  exporttest::TempDir dir;
  const auto picture = [&](const char* eye) {
    std::ofstream(dir.path("box.iv"))
        << "#Inventor V2.1 ascii\nSeparator { OrthographicCamera { position 0 0 " << eye
        << " height 0.7 } Material { diffuseColor 0.6 0 0 } Coordinate3 { point [ -0.0875 -0.0875 -0.0875, "
           "-0.0875 -0.0875 0.0875, -0.0875 0.0875 -0.0875, -0.0875 0.0875 0.0875, 0.0875 -0.0875 -0.0875, 0.0875 "
           "-0.0875 0.0875, 0.0875 0.0875 -0.0875, 0.0875 0.0875 0.0875 ] } IndexedFaceSet { coordIndex [ 0, 1, 3, "
           "2, -1, 4, 6, 7, 5, -1, 0, 4, 5, 1, -1, 2, 3, 7, 6, -1, 0, 2, 6, 4, -1, 1, 5, 7, 3, -1 ] } }\n";
    const exporttest::KyrelRun run =
        exporttest::kyrelCommand(dir, "render --quiet --size 60x60 {dir}box.iv {dir}box.bmp");
    EXPECT_EQ(run.status, 0) << eye << ": " << run.err;
    Picture p;
    EXPECT_TRUE(p.read(dir.path("box.bmp"), kSide, kSide)) << eye;
    return p;
  };
  const Picture near = picture("1e6");
  ASSERT_FALSE(near.rgb.empty());
  EXPECT_GT(near.brightness(kSide / 2, kSide / 2), 3 * 200) << "lit from near";
  for (const char* eye : {"1e7", "1e12"}) {
    const Picture far = picture(eye);
    ASSERT_FALSE(far.rgb.empty());
    EXPECT_LE(rmsOverScene(near, far), kBound) << "from " << eye;
  }
}

// ---- Imported textures ------------------------------------------------------------

// A square of side 100 in the file's plane z = 0, facing the eye that
// frames it (the view stands as the file does), textured left half
// red, right half blue, in the three formats that name an image file; the
// Inventor one reaches its coordinates through an index list.
const char* const kSquareObj =
    "mtllib square.mtl\nv -50 -50 0\nv 50 -50 0\nv 50 50 0\nv -50 50 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl painted\nf 1/1 2/2 3/3 4/4\n";
const char* const kSquareMtl = "newmtl painted\nKd 0.5 0.5 0.5\nmap_Kd halves.jpg\n";
const char* const kSquareIv =
    "#Inventor V2.1 ascii\nSeparator {\n  Texture2 { filename \"halves.jpg\" }\n"
    "  Coordinate3 { point [ -50 -50 0, 50 -50 0, 50 50 0, -50 50 0 ] }\n"
    "  TextureCoordinate2 { point [ 1 1, 0 1, 0 0, 1 0 ] }\n"
    "  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] textureCoordIndex [ 2, 3, 0, 1, -1 ] }\n}\n";
const char* const kSquareWrl =
    "#VRML V2.0 utf8\nShape {\n  appearance Appearance { texture ImageTexture { url \"halves.jpg\" } }\n"
    "  geometry IndexedFaceSet {\n    coord Coordinate { point [ -50 -50 0, 50 -50 0, 50 50 0, -50 50 0 ] }\n"
    "    texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n    coordIndex [ 0, 1, 2, 3, -1 ]\n  }\n}\n";

const SceneFile kTexturedFiles[] = {
    {"obj", "square.obj", kSquareObj},
    {"inventor", "square.iv", kSquareIv},
    {"vrml", "square.wrl", kSquareWrl},
};

// Colours compared by their share of red, green and blue: the light, which
// falls on the square at a slant, scales the three alike.
struct Chroma {
  double r = 0, g = 0, b = 0;
};

Chroma chromaOf(double r, double g, double b) {
  const double sum = r + g + b;
  return sum > 0 ? Chroma{r / sum, g / sum, b / sum} : Chroma{};
}

double distance(const Chroma& a, const Chroma& b) { return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b); }

// The box's picture (a gradient whose corners differ in hue) maps by the
// box's own texture coordinates: its top face shows the whole picture, so
// the face's four quarters show four clearly different colours.
TEST_F(PrimitivesPicture, TheBoxShowsItsWholePictureOnAFace) {
  std::vector<GEN3D*> shapes, lights;
  for (int i = 0, n = arraySize(window_->scene); i < n; ++i) leavesOf(static_cast<GEN3D*>(window_->scene[i]), &shapes, &lights);
  ASSERT_GE(shapes.size(), 2u);
  BOX box;
  Limit_GEN3D(&box, shapes[1]);
  const ViewOfScene view(window_->views[window_->viewDepth - 1]);
  std::vector<Chroma> quarters;
  for (const double a : {0.25, 0.75})
    for (const double b : {0.25, 0.75}) {
      const double p[3] = {box.xmin + a * (box.xmax - box.xmin), box.ymax, box.zmin + b * (box.zmax - box.zmin)};
      const Spot s = view.at(p, kWidth, kHeight);
      ASSERT_TRUE(s.x >= 1 && s.x + 1 < kWidth && s.y >= 1 && s.y + 1 < kHeight);
      ASSERT_FALSE(picture_.isBackground(s.x, s.y));
      quarters.push_back(chromaOf(picture_.at(s.x, s.y, 0), picture_.at(s.x, s.y, 1), picture_.at(s.x, s.y, 2)));
    }
  for (size_t i = 0; i < quarters.size(); ++i)
    for (size_t j = i + 1; j < quarters.size(); ++j) EXPECT_GT(distance(quarters[i], quarters[j]), 0.08) << i << ", " << j;
}

// The mean of columns [x0, x1) of rows [y0, y1) of the picture (all its
// rows by default), its background left out when asked, as a chroma; count
// receives how many pixels there were.
Chroma meanOf(const Picture& picture, int x0, int x1, bool withoutBackground, int* count, int y0 = 0, int y1 = -1) {
  double sum[3] = {0, 0, 0};
  *count = 0;
  for (int y = y0; y < (y1 < 0 ? picture.height : y1); ++y)
    for (int x = x0; x < x1; ++x) {
      if (withoutBackground && picture.isBackground(x, y)) continue;
      for (int k = 0; k < 3; ++k) sum[k] += picture.at(x, y, k);
      ++*count;
    }
  return chromaOf(sum[0], sum[1], sum[2]);
}

// The box of the picture's pixels that are not background: first column
// and row, and one past the last of each.
struct SceneBox {
  int x0, x1, y0, y1;
};

SceneBox sceneBox(const Picture& picture) {
  SceneBox b{picture.width, 0, picture.height, 0};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (!picture.isBackground(x, y))
        b = {std::min(b.x0, x), std::max(b.x1, x + 1), std::min(b.y0, y), std::max(b.y1, y + 1)};
  return b;
}

// The test texture: 64 x 32, its left half one colour, its right half the
// other, as a JPEG; its pixels as ImageMagick decodes them.
Picture makeHalves(const exporttest::TempDir& dir) {
  const imagetest::ToolRun made = imagetest::runTool(
      "convert -size 32x32 xc:'rgb(220,40,30)' -size 32x32 xc:'rgb(30,60,210)' +append -quality 95 '" +
      dir.path("halves.jpg") + "'");
  EXPECT_EQ(made.status, 0) << made.err;
  Picture texture;
  EXPECT_TRUE(texture.read(dir.path("halves.jpg"), 64, 32));
  return texture;
}

// The halves texture made in dir beside the file (and square.mtl, unless
// library is empty), the file (or, when named, what `kyrel convert` made of
// it) rendered at 160x120 with no word on stderr, the picture kept under
// keep and read.
void renderTextured(const exporttest::TempDir& dir, const char* file, const std::string& text,
                    const std::string& library, const std::string& keep, Picture* texture, Picture* picture,
                    const std::string& convertedTo = "") {
  imagetest::requireTool("convert");
  *texture = makeHalves(dir);
  ASSERT_FALSE(texture->rgb.empty());
  std::ofstream(dir.path(file)) << text;
  if (!library.empty()) std::ofstream(dir.path("square.mtl")) << library;
  std::string rendered = file;
  if (!convertedTo.empty()) {
    const exporttest::KyrelRun converted =
        exporttest::kyrelCommand(dir, std::string("convert --quiet {dir}") + file + " {dir}" + convertedTo);
    ASSERT_EQ(converted.status, 0) << converted.err;
    rendered = convertedTo;
  }
  const exporttest::KyrelRun run =
      exporttest::kyrelCommand(dir, "render --quiet --size 160x120 {dir}" + rendered + " {dir}out.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  keepPicture(dir.path("out.bmp"), keep);
  ASSERT_TRUE(picture->read(dir.path("out.bmp"), 160, 120));
}

// How far the picture's colours may stray from the texture's, as chromas.
// The square's mean against the texture's: 0.023 when last measured, the
// slanted view giving its two halves unequal numbers of pixels.  Its outer
// thirds against their halves of the texture (which shows that u runs left
// to right): 0.006 and 0.0001 when last measured.
constexpr double kMeanBound = 0.05;
constexpr double kHalfBound = 0.02;

class ImportedTexture : public ::testing::TestWithParam<SceneFile> {};

TEST_P(ImportedTexture, ShowsTheImageItsFileNames) {
  const SceneFile& f = GetParam();
  exporttest::TempDir dir;
  Picture texture, picture;
  ASSERT_NO_FATAL_FAILURE(renderTextured(dir, f.file, f.text, kSquareMtl,
                                         std::string("kyrel_textured_") + f.name + ".bmp", &texture, &picture));

  int n = 0;
  const Chroma textureMean = meanOf(texture, 0, 64, false, &n);
  const Chroma left = meanOf(texture, 0, 32, false, &n), right = meanOf(texture, 32, 64, false, &n);
  const auto [x0, x1, y0, y1] = sceneBox(picture);
  ASSERT_GT(x1 - x0, 40) << "the square covers a good part of the picture";
  int lit = 0;
  const Chroma shown = meanOf(picture, x0, x1, true, &lit);
  EXPECT_GT(lit, 1000);
  EXPECT_LT(distance(shown, textureMean), kMeanBound);
  // The outer thirds: away from the seam between the halves, and in the
  // square's lower half, away from the white highlight of the light at the
  // eye (the point of the square's plane nearest the eye lies above it).
  const int third = (x1 - x0) / 3, middle = (y0 + y1) / 2;
  EXPECT_LT(distance(meanOf(picture, x0, x0 + third, true, &lit, middle, y1), left), kHalfBound);
  EXPECT_LT(distance(meanOf(picture, x1 - third, x1, true, &lit, middle, y1), right), kHalfBound);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportedTexture, ::testing::ValuesIn(kTexturedFiles), rowName<SceneFile>);

// A texture that cannot be read is left out, the import says so, and the
// square shows its material's colour.
TEST(ImportedTexture, ThatCannotBeReadIsLeftOutWithANote) {
  exporttest::TempDir dir;
  std::ofstream(dir.path("square.obj")) << kSquareObj;
  std::ofstream(dir.path("square.mtl")) << kSquareMtl;
  std::ofstream(dir.path("halves.jpg")) << "not a picture";
  const exporttest::KyrelRun run = exporttest::kyrelCommand(dir, "render --quiet --size 160x120 {dir}square.obj {dir}out.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("note: the texture " + dir.path("halves.jpg") + " is left out: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("neither a BMP nor a JPEG file"), std::string::npos) << run.err;
  Picture picture;
  ASSERT_TRUE(picture.read(dir.path("out.bmp"), 160, 120));
  int lit = 0;
  const Chroma shown = meanOf(picture, 0, 160, true, &lit);
  EXPECT_GT(lit, 1000);
  EXPECT_LT(distance(shown, chromaOf(1, 1, 1)), kHalfBound) << "the grey of Kd";
}

// A face set that gives no texture coordinates shows its image as VRML 97
// and Inventor map it: s along the longest side of the face set's box
// (x before y between equals), t along the next, at the same scale, t = 1
// the image's top row.  The images: the two colours side by side
// (`+append`) or the first above the second (`-append`).
struct UnmappedRow {
  const char* name;
  const char* file;
  const char* text;
  const char* join;  // how the image's two colours are joined
  bool alongRows;    // the picture's two colours are its upper and lower parts
  bool firstFirst;   // the first colour shows left or above
};

const UnmappedRow kUnmappedRows[] = {
    {"vrml_square_s_along_x", "u.wrl",
     "#VRML V2.0 utf8\nShape { appearance Appearance { texture ImageTexture { url \"two.jpg\" } }\n"
     "  geometry IndexedFaceSet { coord Coordinate { point [ -50 -50 0, 50 -50 0, 50 50 0, -50 50 0 ] }\n"
     "    coordIndex [ 0, 1, 2, 3, -1 ] } }\n",
     "+append", false, true},
    {"vrml_square_t_top_row_at_the_top", "u.wrl",
     "#VRML V2.0 utf8\nShape { appearance Appearance { texture ImageTexture { url \"two.jpg\" } }\n"
     "  geometry IndexedFaceSet { coord Coordinate { point [ -50 -50 0, 50 -50 0, 50 50 0, -50 50 0 ] }\n"
     "    coordIndex [ 0, 1, 2, 3, -1 ] } }\n",
     "-append", true, true},
    {"vrml_tall_s_along_y", "u.wrl",
     "#VRML V2.0 utf8\nShape { appearance Appearance { texture ImageTexture { url \"two.jpg\" } }\n"
     "  geometry IndexedFaceSet { coord Coordinate { point [ -25 -50 0, 25 -50 0, 25 50 0, -25 50 0 ] }\n"
     "    coordIndex [ 0, 1, 2, 3, -1 ] } }\n",
     "+append", true, false},
    {"inventor_square_t_top_row_at_the_top", "u.iv",
     "#Inventor V2.1 ascii\nSeparator {\n  Texture2 { filename \"two.jpg\" }\n"
     "  Coordinate3 { point [ -50 -50 0, 50 -50 0, 50 50 0, -50 50 0 ] }\n"
     "  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }\n}\n",
     "-append", true, true},
};

class UnmappedTexture : public ::testing::TestWithParam<UnmappedRow> {};

TEST_P(UnmappedTexture, MapsByTheFormatsDefault) {
  const UnmappedRow& row = GetParam();
  imagetest::requireTool("convert");
  exporttest::TempDir dir;
  const imagetest::ToolRun made = imagetest::runTool("convert -size 32x32 xc:'rgb(220,40,30)' xc:'rgb(30,60,210)' " +
                                                     std::string(row.join) + " -quality 95 '" + dir.path("two.jpg") +
                                                     "'");
  ASSERT_EQ(made.status, 0) << made.err;
  std::ofstream(dir.path(row.file)) << row.text;
  const exporttest::KyrelRun run =
      exporttest::kyrelCommand(dir, std::string("render --quiet --size 160x120 {dir}") + row.file + " {dir}out.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  keepPicture(dir.path("out.bmp"), std::string("kyrel_unmapped_") + row.name + ".bmp");
  Picture picture;
  ASSERT_TRUE(picture.read(dir.path("out.bmp"), 160, 120));
  const Chroma first = chromaOf(220, 40, 30), second = chromaOf(30, 60, 210);
  const auto [x0, x1, y0, y1] = sceneBox(picture);
  ASSERT_GT(x1 - x0, 20);
  // The face's outer thirds across the colours' seam, in the middle third
  // the other way.
  int lit = 0;
  Chroma low, high;  // left or upper, right or lower
  if (row.alongRows) {
    const int third = (y1 - y0) / 3, side = (x1 - x0) / 3;
    low = meanOf(picture, x0 + side, x1 - side, true, &lit, y0, y0 + third);
    high = meanOf(picture, x0 + side, x1 - side, true, &lit, y1 - third, y1);
  } else {
    const int third = (x1 - x0) / 3, middle = (y0 + y1) / 2;
    low = meanOf(picture, x0, x0 + third, true, &lit, middle, y1);
    high = meanOf(picture, x1 - third, x1, true, &lit, middle, y1);
  }
  // Each part shows its colour, not the other: the light at the eye leaves
  // a highlight on the face's upper part, so the parts are judged by the
  // nearer colour, within a quarter of the colours' distance.
  const double apart = distance(first, second) / 4;
  EXPECT_LT(distance(low, row.firstFirst ? first : second), apart);
  EXPECT_LT(distance(high, row.firstFirst ? second : first), apart);
}

INSTANTIATE_TEST_SUITE_P(Formats, UnmappedTexture, ::testing::ValuesIn(kUnmappedRows), rowName<UnmappedRow>);

// A surface that cannot carry texture coordinates here (a primitive) shows
// plain, and the import says so.
TEST(UnmappedTexture, APrimitiveShowsPlainWithANote) {
  exporttest::TempDir dir;
  std::ofstream(dir.path("cube.iv")) << "#Inventor V2.1 ascii\nSeparator { Texture2 { filename \"two.jpg\" } Cube { } }\n";
  const exporttest::KyrelRun run = exporttest::kyrelCommand(dir, "render --quiet --size 80x60 {dir}cube.iv {dir}out.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("note: the texture " + dir.path("two.jpg") + " is left out: a shape under it has no texture "
                         "coordinates"),
            std::string::npos)
      << run.err;
}

// The square's texture coordinates run from 0 to 2 across it: its left
// half shows the whole texture, its right half the texture again, or, when
// the file clamps them, the texture's right edge (the right half's colour;
// Inventor's and VRML's clamp) or the material's own colour (MTL's
// "-clamp on"), never another.  The picture's quarters are read in their
// middle thirds and lower halves (away from the seams and the highlight).
// OBJ's option reaches the render through the Inventor scene the OBJ reader
// writes (Texture2's wrapS and wrapT, read with MTL's meaning), and comes
// back in the OBJ file `kyrel convert` writes; Inventor's and VRML's fields
// directly.  An option missing its value leaves the file's name alone.
enum class Shown { kLeft, kRight, kOwnColour };

struct WrapRow {
  const char* name;
  const char* file;
  std::string text;
  std::string library;      // square.mtl; empty: none
  Shown quarters[4];
  const char* convertedTo;  // rendered instead of file when not empty
};

const char* const kWrappedObj =
    "mtllib square.mtl\nv -50 -50 0\nv 50 -50 0\nv 50 50 0\nv -50 50 0\n"
    "vt 0 0\nvt 2 0\nvt 2 1\nvt 0 1\nusemtl painted\nf 1/1 2/2 3/3 4/4\n";

// The material's own colour, unlike both halves of the texture.
constexpr double kOwnColour[3] = {0.2, 0.8, 0.2};

std::string wrappedMtl(const char* option) {
  return "newmtl painted\nKd " + std::to_string(kOwnColour[0]) + " " + std::to_string(kOwnColour[1]) + " " +
         std::to_string(kOwnColour[2]) + "\nmap_Kd " + option + "halves.jpg\n";
}

std::string wrappedWrl(const char* repeat) {
  return std::string("#VRML V2.0 utf8\nShape {\n  appearance Appearance { texture ImageTexture { url \"halves.jpg\" ") +
         repeat +
         "} }\n  geometry IndexedFaceSet {\n    coord Coordinate { point [ -50 -50 0, 50 -50 0, 50 50 0, -50 50 0 ] }\n"
         "    texCoord TextureCoordinate { point [ 0 0, 2 0, 2 1, 0 1 ] }\n    coordIndex [ 0, 1, 2, 3, -1 ]\n  }\n}\n";
}

const char* const kClampedIv =
    "#Inventor V2.1 ascii\nSeparator {\n  Texture2 { filename \"halves.jpg\" wrapS CLAMP wrapT CLAMP }\n"
    "  Coordinate3 { point [ -50 -50 0, 50 -50 0, 50 50 0, -50 50 0 ] }\n"
    "  TextureCoordinate2 { point [ 2 1, 0 1, 0 0, 2 0 ] }\n"
    "  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] textureCoordIndex [ 2, 3, 0, 1, -1 ] }\n}\n";

constexpr Shown L = Shown::kLeft, R = Shown::kRight, O = Shown::kOwnColour;

const WrapRow kWrapRows[] = {
    {"obj_repeats", "square.obj", kWrappedObj, wrappedMtl(""), {L, R, L, R}, ""},
    {"obj_option_without_value", "square.obj", kWrappedObj, wrappedMtl("-blendu "), {L, R, L, R}, ""},
    {"obj_clamps", "square.obj", kWrappedObj, wrappedMtl("-clamp on "), {L, R, O, O}, ""},
    {"obj_clamps_converted_to_obj", "square.obj", kWrappedObj, wrappedMtl("-clamp on "), {L, R, O, O}, "back.obj"},
    {"inventor_clamps", "square.iv", kClampedIv, "", {L, R, R, R}, ""},
    {"vrml_clamps", "square.wrl", wrappedWrl("repeatS FALSE repeatT FALSE "), "", {L, R, R, R}, ""},
};

class TextureCoordinatesBeyondOne : public ::testing::TestWithParam<WrapRow> {};

TEST_P(TextureCoordinatesBeyondOne, RepeatOrClampAsTheFileSays) {
  const WrapRow& row = GetParam();
  exporttest::TempDir dir;
  Picture texture, picture;
  ASSERT_NO_FATAL_FAILURE(renderTextured(dir, row.file, row.text, row.library,
                                         std::string("kyrel_texture_") + row.name + ".bmp", &texture, &picture,
                                         row.convertedTo));
  int n = 0;
  const Chroma left = meanOf(texture, 0, 32, false, &n), right = meanOf(texture, 32, 64, false, &n);
  const Chroma own = chromaOf(kOwnColour[0], kOwnColour[1], kOwnColour[2]);
  const auto [x0, x1, y0, y1] = sceneBox(picture);
  ASSERT_GT(x1 - x0, 40);
  const int quarter = (x1 - x0) / 4, middle = (y0 + y1) / 2;
  for (int q = 0; q < 4; ++q) {
    const int from = x0 + q * quarter + quarter / 3;
    int lit = 0;
    const Chroma shown = meanOf(picture, from, from + quarter / 3, true, &lit, middle, y1);
    EXPECT_GT(lit, 20) << "quarter " << q;
    const Chroma expected = row.quarters[q] == Shown::kLeft ? left : row.quarters[q] == Shown::kRight ? right : own;
    EXPECT_LT(distance(shown, expected), kHalfBound) << "quarter " << q;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TextureCoordinatesBeyondOne, ::testing::ValuesIn(kWrapRows), rowName<WrapRow>);

// ---- Which way up a texture shows ---------------------------------------------------

// A square of side 100 in the file's own x-y plane, its texture coordinate
// t running up the file's y (t = 1 is the image's top row in all these
// formats), textured by an image whose top half is red and bottom half
// blue; and its twin made of two faces, the upper one red, the lower one
// blue, with no texture.  Both take the same place in the picture
// whichever way the file is framed, so the textured square shows red
// where its twin does.
enum class SquareFormat { kObj, kVrml97, kVrml1, kInventor };

constexpr double kUpperRgb[3] = {220, 40, 30}, kLowerRgb[3] = {30, 60, 210};

std::string rgbText(const double rgb[3]) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f %.4f %.4f", rgb[0] / 255, rgb[1] / 255, rgb[2] / 255);
  return text;
}

// The square's corners (and its middle's ends: the lower face is 0 1 4 5,
// the upper one 5 4 2 3; corners 2 and 3 have t = 1) in the plane z = 0,
// facing the eye, and for Inventor in the plane x + z = 0, which faces the
// eye at a slant whether the view looks along the file's -x (its axes
// turned to the scene's) or along its -z.
const char* const kUpCorners = "-50 -50 0, 50 -50 0, 50 50 0, -50 50 0, 50 0 0, -50 0 0";
const char* const kUpInventorCorners =
    "-35.355 -50 35.355, 35.355 -50 -35.355, 35.355 50 -35.355, -35.355 50 35.355, 35.355 0 -35.355, "
    "-35.355 0 35.355";

// The textured square in the format, naming image; with an empty image, its
// two-coloured twin.  OBJ's library is returned in mtl.
std::string upSquare(SquareFormat format, const std::string& image, std::string* mtl) {
  const bool twin = image.empty();
  const std::string upper = rgbText(kUpperRgb), lower = rgbText(kLowerRgb);
  switch (format) {
    case SquareFormat::kObj: {
      *mtl = twin ? "newmtl upper\nKd " + upper + "\nnewmtl lower\nKd " + lower + "\n"
                  : "newmtl painted\nKd 0.5 0.5 0.5\nmap_Kd " + image + "\n";
      std::string text = "mtllib square.mtl\nv ";
      for (const char* c = kUpCorners; *c; ++c) text += *c == ',' ? std::string("\nv") : std::string(1, *c);
      return text + (twin ? "\nusemtl lower\nf 1 2 5 6\nusemtl upper\nf 6 5 3 4\n"
                          : "\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl painted\nf 1/1 2/2 3/3 4/4\n");
    }
    case SquareFormat::kVrml97: {
      const auto shape = [](const std::string& appearance, const char* faces, const char* extra) {
        return "Shape {\n  appearance Appearance { " + appearance + " }\n  geometry IndexedFaceSet {\n" +
               "    coord Coordinate { point [ " + kUpCorners + " ] }\n    coordIndex [ " + faces + " ]\n" + extra +
               "  }\n}\n";
      };
      if (!twin)
        return "#VRML V2.0 utf8\n" + shape("texture ImageTexture { url \"" + image + "\" }", "0, 1, 2, 3, -1",
                                           "    texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n");
      return "#VRML V2.0 utf8\n" + shape("material Material { diffuseColor " + lower + " }", "0, 1, 4, 5, -1", "") +
             shape("material Material { diffuseColor " + upper + " }", "5, 4, 2, 3, -1", "");
    }
    case SquareFormat::kVrml1:
    case SquareFormat::kInventor: {
      const bool vrml = format == SquareFormat::kVrml1;
      const std::string head = vrml ? "#VRML V1.0 ascii\n" : "#Inventor V2.1 ascii\n";
      const std::string coordinates =
          std::string("  Coordinate3 { point [ ") + (vrml ? kUpCorners : kUpInventorCorners) + " ] }\n";
      if (!twin)
        return head + "Separator {\n  Texture2 { filename \"" + image + "\" }\n" + coordinates +
               "  TextureCoordinate2 { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
               "  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] textureCoordIndex [ 0, 1, 2, 3, -1 ] }\n}\n";
      return head + "Separator {\n" + coordinates + "  Material { diffuseColor " + lower +
             " }\n  IndexedFaceSet { coordIndex [ 0, 1, 4, 5, -1 ] }\n  Material { diffuseColor " + upper +
             " }\n  IndexedFaceSet { coordIndex [ 5, 4, 2, 3, -1 ] }\n}\n";
    }
  }
  return {};
}

struct UpFormat {
  const char* name;
  SquareFormat format;
  const char* file;
};

struct UpImage {
  const char* name;
  const char* file;
  const char* magick;  // ImageMagick's options and format of the image
};

// Every format that names an image file, and every kind of file the image
// loader reads: BMP (rows stored bottom-up) in true colour and with a
// palette, and JPEG (rows stored top-down); each format with each image.
const UpFormat kUpFormats[] = {{"obj", SquareFormat::kObj, "square.obj"},
                               {"vrml97", SquareFormat::kVrml97, "square.wrl"},
                               {"vrml1", SquareFormat::kVrml1, "square.wrl"},
                               {"inventor", SquareFormat::kInventor, "square.iv"}};
const UpImage kUpImages[] = {{"bmp", "updown.bmp", "-type TrueColor BMP3"},
                             {"palette_bmp", "updown.bmp", "-type Palette BMP3"},
                             {"jpeg", "updown.jpg", "-quality 95 JPEG"}};

using UpRow = std::tuple<UpFormat, UpImage>;

// The file (and its library) written in dir and rendered at 160x120 with
// no word on stderr, the picture kept under keep and read.
void renderUpSquare(const exporttest::TempDir& dir, const UpFormat& format, const std::string& image,
                    const std::string& keep, Picture* picture) {
  std::string mtl;
  std::ofstream(dir.path(format.file)) << upSquare(format.format, image, &mtl);
  if (!mtl.empty()) std::ofstream(dir.path("square.mtl")) << mtl;
  const exporttest::KyrelRun run =
      exporttest::kyrelCommand(dir, std::string("render --quiet --size 160x120 {dir}") + format.file + " {dir}out.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  keepPicture(dir.path("out.bmp"), keep);
  ASSERT_TRUE(picture->read(dir.path("out.bmp"), 160, 120));
}

class TextureUp : public ::testing::TestWithParam<UpRow> {};

// The middle of each quarter of the square's box in the picture (away
// from the seam and the edges): a texture turned over, or by a quarter
// turn, shows the other colour in two of them.
TEST_P(TextureUp, ShowsTheImagesTopWhereTheFileSaysItsTopIs) {
  imagetest::requireTool("convert");
  const auto& [format, image] = GetParam();
  const std::string name = std::string(format.name) + "_" + image.name;
  exporttest::TempDir dir;
  const imagetest::ToolRun made = imagetest::runTool(
      "convert -size 32x16 xc:'rgb(220,40,30)' -size 32x16 xc:'rgb(30,60,210)' -append " + std::string(image.magick) +
      ":'" + dir.path(image.file) + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  Picture textured, twin;
  ASSERT_NO_FATAL_FAILURE(renderUpSquare(dir, format, image.file, "kyrel_up_" + name + ".bmp", &textured));
  ASSERT_NO_FATAL_FAILURE(renderUpSquare(dir, format, "", "kyrel_up_" + name + "_twin.bmp", &twin));
  const SceneBox box = sceneBox(twin);
  ASSERT_GT(box.x1 - box.x0, 30);
  ASSERT_GT(box.y1 - box.y0, 30);
  const Chroma upper = chromaOf(kUpperRgb[0], kUpperRgb[1], kUpperRgb[2]);
  const Chroma lower = chromaOf(kLowerRgb[0], kLowerRgb[1], kLowerRgb[2]);
  int uppers = 0;
  for (const int qy : {1, 3})
    for (const int qx : {1, 3}) {
      const int x = box.x0 + qx * (box.x1 - box.x0) / 4, y = box.y0 + qy * (box.y1 - box.y0) / 4;
      const int rx = (box.x1 - box.x0) / 12, ry = (box.y1 - box.y0) / 12;
      int n = 0, m = 0;
      const Chroma expected = meanOf(twin, x - rx, x + rx, true, &n, y - ry, y + ry);
      const Chroma shown = meanOf(textured, x - rx, x + rx, true, &m, y - ry, y + ry);
      ASSERT_GT(n, 4) << "quarter " << qx << ", " << qy;
      EXPECT_EQ(m, n) << "quarter " << qx << ", " << qy;
      uppers += distance(expected, upper) < distance(expected, lower);
      EXPECT_LT(distance(shown, expected), kHalfBound) << "quarter " << qx << ", " << qy;
    }
  // The twin shows each colour in two quarters (the highlight whitens one).
  EXPECT_EQ(uppers, 2);
}

INSTANTIATE_TEST_SUITE_P(FormatsAndImages, TextureUp,
                         ::testing::Combine(::testing::ValuesIn(kUpFormats), ::testing::ValuesIn(kUpImages)),
                         [](const ::testing::TestParamInfo<UpRow>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---- Textured faces lit as plain ones --------------------------------------------

// A square of side 100 about the origin, tilted from facing the eye by the
// angle towards the view's up, its texture coordinates running from 0 to 1,
// as an OBJ file of the material it names (in square.mtl).
std::string tiltedSquareObj(const ViewOfScene& view, double degrees, const char* material) {
  constexpr double kHalfSide = 50;
  const double t = degrees * kPi / 180;
  double normal[3], side[3];
  for (int k = 0; k < 3; ++k) normal[k] = -std::cos(t) * view.forward()[k] + std::sin(t) * view.up()[k];
  const double* across = view.right();
  // The second side, normal x across: the corners below run counterclockwise
  // seen from where the normal points.
  side[0] = normal[1] * across[2] - normal[2] * across[1];
  side[1] = normal[2] * across[0] - normal[0] * across[2];
  side[2] = normal[0] * across[1] - normal[1] * across[0];
  std::string text = "mtllib square.mtl\n";
  char line[128];
  for (const auto& [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = kHalfSide * (a * across[k] + b * side[k]);
    std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p[0], p[1], p[2]);
    text += line;
  }
  return text + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl " + material + "\nf 1/1 2/2 3/3 4/4\n";
}

// A face's tilt from facing the light at the eye, and the grey of its
// texture's one colour.
struct LitTextureRow {
  const char* name;
  double degrees;
  int grey;
};

constexpr int kWhite = 255, kMidGrey = 110;  // the mid grey apart from the background's
const LitTextureRow kLitTextureRows[] = {
    {"white_facing", 0, kWhite}, {"white_at_30", 30, kWhite}, {"white_at_60", 60, kWhite},
    {"white_at_75", 75, kWhite}, {"grey_facing", 0, kMidGrey}, {"grey_at_30", 30, kMidGrey},
    {"grey_at_60", 60, kMidGrey}, {"grey_at_75", 75, kMidGrey},
};

class TexturedFace : public RenderScene, public ::testing::WithParamInterface<LitTextureRow> {};

// README's lighting rule holds for a textured face as for a plain one: a
// face whose texture is of one colour shows as a face of that colour (Kd),
// lit or not.  The texture once lost the unlit share: a white face at 75
// degrees showed 113 where the plain one showed 186.
TEST_P(TexturedFace, ShowsAsAPlainFaceOfTheTexturesColour) {
  imagetest::requireTool("convert");
  const LitTextureRow& row = GetParam();
  constexpr int kWidth = 160, kHeight = 120;
  constexpr double kBound = 0.02;
  exporttest::TempDir dir;
  const std::string grey = std::to_string(row.grey);
  const imagetest::ToolRun made = imagetest::runTool("convert -size 16x16 xc:'rgb(" + grey + "," + grey + "," + grey +
                                                     ")' -quality 95 '" + dir.path("face.jpg") + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  char library[160];
  const double kd = row.grey / 255.0;
  std::snprintf(library, sizeof library, "newmtl plain\nKd %.6f %.6f %.6f\nnewmtl textured\nKd 1 1 1\nmap_Kd face.jpg\n",
                kd, kd, kd);
  std::ofstream(dir.path("square.mtl")) << library;
  const ViewOfScene view(window_->views[window_->viewDepth - 1]);
  Picture pictures[2];
  const char* const materials[2] = {"plain", "textured"};
  for (int i = 0; i < 2; ++i) {
    const std::string name = materials[i];
    std::ofstream(dir.path(name + ".obj")) << tiltedSquareObj(view, row.degrees, materials[i]);
    const exporttest::KyrelRun run = exporttest::kyrelCommand(
        dir, "render --quiet --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " {dir}" + name +
                 ".obj {dir}" + name + ".bmp");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    keepPicture(dir.path(name + ".bmp"), std::string("kyrel_face_") + row.name + "_" + name + ".bmp");
    ASSERT_TRUE(pictures[i].read(dir.path(name + ".bmp"), kWidth, kHeight));
  }
  const auto [x0, x1, y0, y1] = sceneBox(pictures[0]);
  EXPECT_GT(x1 - x0, kWidth / 4) << "the face shows";
  const double rms = rmsOverScene(pictures[0], pictures[1]);
  ASSERT_GE(rms, 0);
  EXPECT_LE(rms, kBound);
}

INSTANTIATE_TEST_SUITE_P(Tilts, TexturedFace, ::testing::ValuesIn(kLitTextureRows), rowName<LitTextureRow>);

// Each style draws the textured square flat in its own colour, its
// material's Kd, and never in the white its texture's render material
// carries: every pixel is the background, a black stroke or that colour.
TEST(RenderPicture, EachStyleDrawsATexturedShapeInItsOwnColour) {
  constexpr int kWidth = 160, kHeight = 120;
  constexpr unsigned char kOwn[3] = {204, 102, 51};  // the Kd below
  imagetest::requireTool("convert");
  exporttest::TempDir dir;
  ASSERT_FALSE(makeHalves(dir).rgb.empty());
  std::ofstream(dir.path("square.obj")) << kSquareObj;
  std::ofstream(dir.path("square.mtl")) << "newmtl painted\nKd 0.8 0.4 0.2\nmap_Kd halves.jpg\n";
  for (const std::string& style : kyrelhost::renderStyleNames()) {
    const exporttest::KyrelRun run =
        exporttest::kyrelCommand(dir, "render --quiet --size 160x120 --style " + style + " {dir}square.obj {dir}s.bmp");
    ASSERT_EQ(run.status, 0) << style << ": " << run.err;
    keepPicture(dir.path("s.bmp"), "kyrel_textured_" + style + ".bmp");
    Picture picture;
    ASSERT_TRUE(picture.read(dir.path("s.bmp"), kWidth, kHeight));
    int own = 0, other = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (picture.isBackground(x, y) || picture.brightness(x, y) == 0) continue;
        const bool isOwn = picture.at(x, y, 0) == kOwn[0] && picture.at(x, y, 1) == kOwn[1] && picture.at(x, y, 2) == kOwn[2];
        ++(isOwn ? own : other);
      }
    EXPECT_GT(own, 1000) << style;
    EXPECT_EQ(other, 0) << style << ": pixels of neither the background, a stroke nor the square's own colour";
  }
}

// Each style draws black strokes along the silhouettes, on the shapes and
// on the background beside them, which shows them: pixels of the plain
// picture turn black there, and only there, within a few pixels of the
// surfaces (half a stroke, a sketch's jitter, a spindle's tip).  Every two
// styles draw differently: boxes, jittered boxes, spindles, cylinders with
// spheres at their joints, two-tone shading.
TEST(RenderPicture, EachStyleDrawsItsOwnStrokesAlongTheSilhouettes) {
  constexpr int kWidth = 160, kHeight = 120;
  constexpr int kReach = 6;         // pixels from the plain picture's surfaces
  constexpr int kDifferent = 20;    // pixels in which two styles' pictures differ at least
  exporttest::TempDir dir;
  const std::string size = " --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight);
  const exporttest::KyrelRun plainRun = exporttest::kyrelCommand(dir, "render --quiet" + size + " {dir}plain.bmp");
  ASSERT_EQ(plainRun.status, 0) << plainRun.err;
  Picture plain;
  ASSERT_TRUE(plain.read(dir.path("plain.bmp"), kWidth, kHeight));
  const auto dark = [](const Picture& p, int x, int y) {
    return p.at(x, y, 0) < 16 && p.at(x, y, 1) < 16 && p.at(x, y, 2) < 16;
  };
  const auto nearSurface = [&](int x, int y) {
    for (int v = std::max(0, y - kReach); v <= std::min(kHeight - 1, y + kReach); ++v)
      for (int u = std::max(0, x - kReach); u <= std::min(kWidth - 1, x + kReach); ++u)
        if (!plain.isBackground(u, v)) return true;
    return false;
  };
  std::vector<std::pair<std::string, Picture>> styled;
  for (const std::string& style : kyrelhost::renderStyleNames()) {
    const exporttest::KyrelRun run =
        exporttest::kyrelCommand(dir, "render --quiet" + size + " --style " + style + " {dir}" + style + ".bmp");
    ASSERT_EQ(run.status, 0) << style << ": " << run.err;
    keepPicture(dir.path(style + ".bmp"), "kyrel_primitives_" + style + ".bmp");
    Picture picture;
    ASSERT_TRUE(picture.read(dir.path(style + ".bmp"), kWidth, kHeight));
    int stroked = 0, onBackground = 0, astray = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        ASSERT_FALSE(dark(plain, x, y)) << "neither the background nor an unlit surface is black";
        if (!dark(picture, x, y)) continue;
        ++stroked;
        onBackground += plain.isBackground(x, y);
        astray += !nearSurface(x, y);
      }
    EXPECT_GT(stroked, 40) << style;
    EXPECT_GT(onBackground, 0) << style;
    EXPECT_LT(stroked, kWidth * kHeight / 4) << style;
    EXPECT_EQ(astray, 0) << style << ": stroke pixels farther than " << kReach << " from every surface";
    styled.emplace_back(style, picture);
  }
  for (size_t a = 0; a < styled.size(); ++a)
    for (size_t b = a + 1; b < styled.size(); ++b) {
      int differing = 0;
      for (size_t i = 0; i < styled[a].second.rgb.size(); i += 3)
        differing += styled[a].second.rgb.compare(i, 3, styled[b].second.rgb, i, 3) != 0;
      EXPECT_GE(differing, kDifferent) << styled[a].first << " and " << styled[b].first;
    }
}

}  // namespace
