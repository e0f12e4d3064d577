// The window's scene in its render context, and `kyrel render` refusing
// what it cannot render without touching the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "export_fixture.h"
#include "image_tools.h"
#include "geokern/binding.h"
#include "geokern/lights.h"
#include "geokern/object.h"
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

INSTANTIATE_TEST_SUITE_P(HostTypes, RenderLights, ::testing::ValuesIn(kLightRows),
                         [](const ::testing::TestParamInfo<LightRow>& info) { return std::string(info.param.name); });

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
};

class RenderCommand : public ::testing::TestWithParam<Refusal> {};

TEST_P(RenderCommand, RefusesAndLeavesTheOutputAlone) {
  const Refusal& r = GetParam();
  exporttest::TempDir dir;
  std::ofstream(dir.path("out.bmp")) << "older";
  const exporttest::KyrelRun run = exporttest::kyrelCommand(dir, r.args);
  EXPECT_EQ(run.status, r.status) << run.err;
  EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  EXPECT_EQ(exporttest::readFile(dir.path("out.bmp")), "older");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.bmp"});
}

INSTANTIATE_TEST_SUITE_P(BadInput, RenderCommand, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The normalised RMSE that `compare -metric RMSE` prints in parentheses;
// -1 when it printed none.
double normalisedRmse(const imagetest::ToolRun& run) {
  const size_t open = run.err.find('(');
  return open == std::string::npos ? -1 : std::atof(run.err.c_str() + open + 1);
}

// Where a person finds the pictures after the tests.
void keepPicture(const std::string& file, const std::string& name) {
  std::filesystem::create_directories(KYREL_RENDER_PICTURES);
  std::filesystem::copy_file(file, std::string(KYREL_RENDER_PICTURES) + "/" + name,
                             std::filesystem::copy_options::overwrite_existing);
}

// The default sample rendered by `kyrel render` and by POV-Ray from our
// own POV-Ray export of it: the same scene, camera and light.
TEST(RenderPicture, TheSampleSceneLooksAsPovRayDrawsItsExport) {
  imagetest::requireTool("povray");
  imagetest::requireTool("compare");
  exporttest::TempDir dir;
  const exporttest::KyrelRun ours = exporttest::kyrelCommand(dir, "render --quiet --size 160x120 --oversample 3 {dir}ours.bmp");
  ASSERT_EQ(ours.status, 0) << ours.err;
  EXPECT_EQ(ours.out, dir.path("ours.bmp") + "\n");
  EXPECT_EQ(imagetest::magickIdentify(dir.path("ours.bmp")), "BMP3 160 120");
  const exporttest::KyrelRun exported = exporttest::kyrelExport(dir, "--quiet {dir}scene.pov");
  ASSERT_EQ(exported.status, 0) << exported.err;
  {
    std::ofstream pov(dir.path("linear.pov"));
    pov << "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n" << exporttest::readFile(dir.path("scene.pov"));
  }
  const imagetest::ToolRun pov = imagetest::runTool("cd '" + dir.path("") + "' && povray +Ilinear.pov +Opov.png +W160 +H120 -D +A File_Gamma=1.0");
  ASSERT_EQ(pov.status, 0) << pov.err;
  keepPicture(dir.path("ours.bmp"), "kyrel_primitives.bmp");
  keepPicture(dir.path("pov.png"), "kyrel_primitives.pov.png");
  const imagetest::ToolRun compare = imagetest::runTool("compare -metric RMSE '" + dir.path("ours.bmp") + "' '" + dir.path("pov.png") + "' null:");
  const double rmse = normalisedRmse(compare);
  ASSERT_GE(rmse, 0) << compare.err;
  EXPECT_LT(rmse, 0.08);  // 0.031 when last measured
}

// ---- Imported textures ------------------------------------------------------------

// A square of side 100 in the plane z = 0 (the Inventor reader's axes
// taken into account), facing the eye that frames it, textured left half
// red, right half blue, in the three formats that name an image file; the
// Inventor one reaches its coordinates through an index list.
const char* const kSquareObj =
    "mtllib square.mtl\nv -50 -50 0\nv 50 -50 0\nv 50 50 0\nv -50 50 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl painted\nf 1/1 2/2 3/3 4/4\n";
const char* const kSquareMtl = "newmtl painted\nKd 0.5 0.5 0.5\nmap_Kd halves.jpg\n";
const char* const kSquareIv =
    "#Inventor V2.1 ascii\nSeparator {\n  Texture2 { filename \"halves.jpg\" }\n"
    "  Coordinate3 { point [ 0 -50 -50, 0 50 -50, 0 50 50, 0 -50 50 ] }\n"
    "  TextureCoordinate2 { point [ 1 1, 0 1, 0 0, 1 0 ] }\n"
    "  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] textureCoordIndex [ 2, 3, 0, 1, -1 ] }\n}\n";
const char* const kSquareWrl =
    "#VRML V2.0 utf8\nShape {\n  appearance Appearance { texture ImageTexture { url \"halves.jpg\" } }\n"
    "  geometry IndexedFaceSet {\n    coord Coordinate { point [ -50 -50 0, 50 -50 0, 50 50 0, -50 50 0 ] }\n"
    "    texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n    coordIndex [ 0, 1, 2, 3, -1 ]\n  }\n}\n";

struct TexturedFile {
  const char* name;
  const char* file;
  const char* text;
};

const TexturedFile kTexturedFiles[] = {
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

// Pixels brighter than this in some channel are lit, not the black
// background.
constexpr int kBackgroundLevel = 24;

// The mean of the lit pixels of columns [x0, x1), as a chroma; count
// receives how many there were.
Chroma meanOfLit(const std::string& rgb, int width, int x0, int x1, int* count) {
  double sum[3] = {0, 0, 0};
  *count = 0;
  for (size_t p = 0; p + 2 < rgb.size(); p += 3) {
    const int x = int(p / 3 % size_t(width));
    const int r = uint8_t(rgb[p]), g = uint8_t(rgb[p + 1]), b = uint8_t(rgb[p + 2]);
    if (x < x0 || x >= x1 || std::max({r, g, b}) <= kBackgroundLevel) continue;
    sum[0] += r;
    sum[1] += g;
    sum[2] += b;
    ++*count;
  }
  return chromaOf(sum[0], sum[1], sum[2]);
}

// The lit pixels' columns: first and one past the last.
std::pair<int, int> litColumns(const std::string& rgb, int width) {
  int first = width, last = -1;
  for (size_t p = 0; p + 2 < rgb.size(); p += 3)
    if (std::max({uint8_t(rgb[p]), uint8_t(rgb[p + 1]), uint8_t(rgb[p + 2])}) > kBackgroundLevel) {
      first = std::min(first, int(p / 3 % size_t(width)));
      last = std::max(last, int(p / 3 % size_t(width)));
    }
  return {first, last + 1};
}

// The test texture: 64 x 32, its left half one colour, its right half the
// other, as a JPEG; its pixels as ImageMagick decodes them.
std::string makeHalves(const exporttest::TempDir& dir) {
  const imagetest::ToolRun made = imagetest::runTool(
      "convert -size 32x32 xc:'rgb(220,40,30)' -size 32x32 xc:'rgb(30,60,210)' +append -quality 95 '" +
      dir.path("halves.jpg") + "'");
  EXPECT_EQ(made.status, 0) << made.err;
  return imagetest::magickRgb(dir.path("halves.jpg"));
}

// How far the picture's colours may stray from the texture's, as chromas.
// The square's mean against the texture's: 0.023 when last measured, the
// slanted view giving its two halves unequal numbers of pixels.  Its outer
// thirds against their halves of the texture (which shows that u runs left
// to right): 0.006 and 0.0001 when last measured.
constexpr double kMeanBound = 0.05;
constexpr double kHalfBound = 0.02;

class ImportedTexture : public ::testing::TestWithParam<TexturedFile> {};

TEST_P(ImportedTexture, ShowsTheImageItsFileNames) {
  imagetest::requireTool("convert");
  const TexturedFile& f = GetParam();
  exporttest::TempDir dir;
  const std::string texture = makeHalves(dir);
  ASSERT_EQ(texture.size(), size_t(64 * 32 * 3));
  std::ofstream(dir.path(f.file)) << f.text;
  std::ofstream(dir.path("square.mtl")) << kSquareMtl;
  const exporttest::KyrelRun run =
      exporttest::kyrelCommand(dir, std::string("render --quiet --size 160x120 {dir}") + f.file + " {dir}out.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  keepPicture(dir.path("out.bmp"), std::string("kyrel_textured_") + f.name + ".bmp");
  const std::string picture = imagetest::magickRgb(dir.path("out.bmp"));
  ASSERT_EQ(picture.size(), size_t(160 * 120 * 3));

  int n = 0;
  const Chroma textureMean = meanOfLit(texture, 64, 0, 64, &n);
  const Chroma left = meanOfLit(texture, 64, 0, 32, &n), right = meanOfLit(texture, 64, 32, 64, &n);
  const auto [x0, x1] = litColumns(picture, 160);
  ASSERT_GT(x1 - x0, 40) << "the square covers a good part of the picture";
  int lit = 0;
  const Chroma shown = meanOfLit(picture, 160, x0, x1, &lit);
  EXPECT_GT(lit, 1000);
  EXPECT_LT(distance(shown, textureMean), kMeanBound);
  // The outer thirds: away from the seam between the halves.
  const int third = (x1 - x0) / 3;
  EXPECT_LT(distance(meanOfLit(picture, 160, x0, x0 + third, &lit), left), kHalfBound);
  EXPECT_LT(distance(meanOfLit(picture, 160, x1 - third, x1, &lit), right), kHalfBound);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportedTexture, ::testing::ValuesIn(kTexturedFiles),
                         [](const ::testing::TestParamInfo<TexturedFile>& info) { return std::string(info.param.name); });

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
  const std::string picture = imagetest::magickRgb(dir.path("out.bmp"));
  ASSERT_EQ(picture.size(), size_t(160 * 120 * 3));
  int lit = 0;
  const Chroma shown = meanOfLit(picture, 160, 0, 160, &lit);
  EXPECT_GT(lit, 1000);
  EXPECT_LT(distance(shown, chromaOf(1, 1, 1)), kHalfBound) << "the grey of Kd";
}

// A style draws black strokes over the shapes: pixels the plain picture
// shows lit turn black along the silhouettes, and only there.
TEST(RenderPicture, AStyleDrawsStrokesAlongTheSilhouettes) {
  exporttest::TempDir dir;
  for (const char* args : {"render --quiet --size 160x120 {dir}plain.bmp",
                           "render --quiet --size 160x120 --style outline {dir}outline.bmp"}) {
    const exporttest::KyrelRun run = exporttest::kyrelCommand(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  keepPicture(dir.path("outline.bmp"), "kyrel_primitives_outline.bmp");
  const std::string plain = imagetest::magickRgb(dir.path("plain.bmp"));
  const std::string outline = imagetest::magickRgb(dir.path("outline.bmp"));
  ASSERT_EQ(plain.size(), size_t(160 * 120 * 3));
  ASSERT_EQ(outline.size(), plain.size());
  const auto dark = [](const std::string& rgb, size_t p) {
    return uint8_t(rgb[p]) < 16 && uint8_t(rgb[p + 1]) < 16 && uint8_t(rgb[p + 2]) < 16;
  };
  int lit = 0, stroked = 0;
  for (size_t p = 0; p < plain.size(); p += 3) {
    if (dark(plain, p)) continue;
    ++lit;
    stroked += dark(outline, p);
  }
  EXPECT_GT(stroked, 40);
  EXPECT_LT(stroked, lit / 4);
}

}  // namespace
