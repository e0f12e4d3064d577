// The POV-Ray exporter: the sample scene against its golden file and
// rendered by povray, the mesh items of small export meshes, the texture
// colours, the camera, the default light and objects outside the view.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/object.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "kyrelplatform/float_text.h"
#include "povx/povx_writer.h"
#include "toolhost/toolhost.h"

namespace {

// ---- Mesh items -----------------------------------------------------------------------

constexpr povx::POV_SURFACE kSurface = {{1, 0.5f, 0}, {0.4f, 0.4f, 0.4f}, 0.6f};
constexpr const char* kTexture =
    "    texture {\n      pigment { color rgb<1.0000, 0.5000, 0.0000> }\n"
    "      finish { ambient rgb<0.4000, 0.4000, 0.4000> diffuse 0.6000 phong 1 }\n    }\n  }\n\n";

struct MeshRow {
  const char* name;
  const char* shapeName;
  std::vector<POINT3D> points;
  std::vector<int32_t> facets;
  int normalMode;
  std::vector<POINT3D> splitNormals;  // with normalIndices, for mode 1
  std::vector<int32_t> normalIndices;
  const char* items;  // the mesh block up to its texture; "" for no block
};

const std::vector<POINT3D> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<POINT3D> kAxes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

const MeshRow kMeshRows[] = {
    {"FlatQuadGivesTwoTrianglesSharingCorners3And1", "Quad", kSquare, {4, 0, 1, 2, 3}, 0, {}, {},
     "  mesh { // Quad \n"
     "    triangle { <0.0000, 0.0000, 0.0000>, <1.0000, 0.0000, 0.0000>, <1.0000, 1.0000, 0.0000> }\n"
     "    triangle { <1.0000, 1.0000, 0.0000>,<0.0000, 1.0000, 0.0000>,<0.0000, 0.0000, 0.0000> }\n"},
    // Each corner takes the split normal its per-corner index names, not
    // the vertex normal of its point.
    {"SmoothCornersTakeTheNormalOfTheirIndex", "Tri", kSquare, {3, 0, 1, 2}, 1, kAxes, {3, 2, 1, 0},
     "  mesh { // Tri \n"
     "    smooth_triangle { <0.0000, 0.0000, 0.0000>, <0.0000, 0.0000, 1.0000>, "
     "<1.0000, 0.0000, 0.0000>, <0.0000, 1.0000, 0.0000>, "
     "<1.0000, 1.0000, 0.0000>, <1.0000, 0.0000, 0.0000> }\n"},
    {"SmoothQuadSecondItemFromCorners341", "Q", kSquare, {4, 0, 1, 2, 3}, 1, kAxes, {4, 0, 1, 2, 0},
     "  mesh { // Q \n"
     "    smooth_triangle { <0.0000, 0.0000, 0.0000>, <1.0000, 0.0000, 0.0000>, "
     "<1.0000, 0.0000, 0.0000>, <0.0000, 1.0000, 0.0000>, "
     "<1.0000, 1.0000, 0.0000>, <0.0000, 0.0000, 1.0000> }\n"
     "    smooth_triangle { <1.0000, 1.0000, 0.0000>, <0.0000, 0.0000, 1.0000>, "
     "<0.0000, 1.0000, 0.0000>, <1.0000, 0.0000, 0.0000>, "
     "<0.0000, 0.0000, 0.0000>, <1.0000, 0.0000, 0.0000> }\n"},
    // A zero normal (the fourth split normal) cannot be normalised: the
    // triangle is written flat.
    {"ZeroNormalGivesAFlatTriangle", "Z", kSquare, {3, 0, 1, 2}, 1, kAxes, {3, 0, 3, 1},
     "  mesh { // Z \n"
     "    triangle { <0.0000, 0.0000, 0.0000>, <1.0000, 0.0000, 0.0000>, <1.0000, 1.0000, 0.0000> }\n"},
    {"LargerFacetWritesItsFirstTriangle", "P", {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}},
     {5, 0, 1, 2, 3, 4}, 0, {}, {},
     "  mesh { // P \n"
     "    triangle { <0.0000, 0.0000, 0.0000>, <2.0000, 0.0000, 0.0000>, <3.0000, 1.0000, 0.0000> }\n"},
    {"ControlCharactersLeaveTheComment", "a\tb\x01\x7f" "c\n", kSquare, {3, 0, 1, 2}, 0, {}, {},
     "  mesh { // abc \n"
     "    triangle { <0.0000, 0.0000, 0.0000>, <1.0000, 0.0000, 0.0000>, <1.0000, 1.0000, 0.0000> }\n"},
    // POV-Ray refuses a mesh without triangles: colinear corners, facets of
    // two corners and triangles with two corners in one place give no block.
    {"DegenerateFacetsGiveNoMesh", "D", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0.00004f, 0}, {0.00004f, 0, 0}},
     {3, 0, 1, 2, 2, 0, 1, 3, 3, 4, 3}, 0, {}, {}, ""},
    {"TriangleOfOneDecimalStepIsKept", "T", {{0, 0, 0}, {0.0001f, 0, 0}, {0, 0.0001f, 0}}, {3, 0, 1, 2}, 0, {}, {},
     "  mesh { // T \n"
     "    triangle { <0.0000, 0.0000, 0.0000>, <0.0001, 0.0000, 0.0000>, <0.0000, 0.0001, 0.0000> }\n"},
    // Four decimals would snap a small part to a 0.0001 grid: a real takes
    // the decimals it needs to read back as the same float.
    {"SmallTriangleKeepsItsDecimals", "S", {{0, 0, 0}, {0.00004f, 0, 0}, {1.5e-5f, 0.00123456f, 0}}, {3, 0, 1, 2}, 0,
     {}, {},
     "  mesh { // S \n"
     "    triangle { <0.0000, 0.0000, 0.0000>, <0.00004, 0.0000, 0.0000>, <0.000015, 0.00123456, 0.0000> }\n"},
};

void PrintTo(const MeshRow& row, std::ostream* os) { *os << row.name; }

class PovMeshTest : public ::testing::TestWithParam<MeshRow> {};

TEST_P(PovMeshTest, WritesTheMeshItems) {
  const MeshRow& row = GetParam();
  std::vector<POINT3D> points = row.points, split = row.splitNormals;
  std::vector<int32_t> facets = row.facets, indices = row.normalIndices;
  EXPORT_MESH mesh{};
  mesh.points = points.data();
  mesh.pointCount = int(points.size());
  mesh.facets = facets.data();
  mesh.facetLen = int(facets.size());
  for (size_t i = 0; i < facets.size(); i += size_t(facets[i]) + 1) ++mesh.facetCount;
  mesh.normalMode = row.normalMode;
  std::vector<POINT3D> vertexNormals(points.size(), POINT3D{0, 0, 1});
  mesh.vertexNormals = vertexNormals.data();
  mesh.splitNormals = split.empty() ? nullptr : split.data();
  mesh.splitCount = int(split.size());
  mesh.normalIndices = indices.empty() ? nullptr : indices.data();
  const std::string text =
      exporttest::writtenBy([&](kyrelplugin::OutputFile& out) { povx::writeMesh(out, mesh, row.shapeName, kSurface); });
  EXPECT_EQ(text, *row.items ? std::string(row.items) + kTexture : "");
}

INSTANTIATE_TEST_SUITE_P(Meshes, PovMeshTest, ::testing::ValuesIn(kMeshRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Texture colours ------------------------------------------------------------------

struct SurfaceRow {
  const char* name;
  bool withParams;
  float ambient[3], diffuse[3], diffuseCoef;  // the render parameters, 0 to 255
  povx::POV_SURFACE expected;
};

// The shape's own colour is (255, 51, 0).
const SurfaceRow kSurfaceRows[] = {
    {"WithoutParametersTheColourAndDefaults", false, {}, {}, 0, {{1, 0.2f, 0}, {0.4f, 0.4f, 0.4f}, 0.6f}},
    {"ParameterColoursDividedBy255", true, {51, 102, 255}, {255, 0, 127.5f}, 0.8f,
     {{1, 0, 0.5f}, {0.2f, 0.4f, 1}, 0.8f}},
    {"DiffuseAboveOneClamped", true, {0, 0, 0}, {0, 0, 0}, 1.7f, {{0, 0, 0}, {0, 0, 0}, 1}},
    {"DiffuseBelowZeroClamped", true, {0, 0, 0}, {0, 0, 0}, -0.5f, {{0, 0, 0}, {0, 0, 0}, 0}},
};

void PrintTo(const SurfaceRow& row, std::ostream* os) { *os << row.name; }

class PovSurfaceTest : public ::testing::TestWithParam<SurfaceRow> {
 protected:
  void TearDown() override { kyrelhost::clearRenderParams(); }
};

TEST_P(PovSurfaceTest, TextureColoursRunFromZeroToOne) {
  const SurfaceRow& row = GetParam();
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window.get(), cube);
  cube->rgb[0] = 255;
  cube->rgb[1] = 51;
  cube->rgb[2] = 0;
  if (row.withParams) {
    RENDU_PARAMS params{};
    std::memcpy(params.ambient, row.ambient, sizeof params.ambient);
    std::memcpy(params.diffuse, row.diffuse, sizeof params.diffuse);
    params.diffuseCoef = row.diffuseCoef;
    kyrelhost::setRenderParams(cube->id, params);
  }
  const povx::POV_SURFACE s = povx::surfaceOf(cube);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(s.diffuse[c], row.expected.diffuse[c], 1e-6) << c;
    EXPECT_NEAR(s.ambient[c], row.expected.ambient[c], 1e-6) << c;
  }
  EXPECT_NEAR(s.diffuseCoef, row.expected.diffuseCoef, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, PovSurfaceTest, ::testing::ValuesIn(kSurfaceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Camera ----------------------------------------------------------------------------

// A file transform with a translation: (x + 10, z + 20, y + 30).
void shiftedSwap(POINT3D* p, int) { *p = POINT3D{p->x + 10, p->z + 20, p->y + 30}; }

struct CameraRow {
  const char* name;
  double lensAngle;  // radians, across the picture's smaller side
  bool mirrored;
  bool parallel;
  const char* frame;      // the lines between location and sky
  const char* angleLine;
};

constexpr const char* kPerspectiveFrame = "    right -x*image_width/image_height\n    up <0.0000, 1.0000, 0.0000>\n";

// POV-Ray spreads its angle across the right vector (the picture's width):
// the angle written widens the view's by the picture's aspect when it is
// wider than high.  A parallel view 100 from its target shows 200 tan(a/2)
// across the smaller side.
const CameraRow kCameraRows[] = {
    {"AngleOnTheSmallerSide", 45 * M_PI / 180, false, false, kPerspectiveFrame,
     "    angle 2*degrees(atan(0.41421357*max(1, image_width/image_height)))\n"},
    {"ZeroAngleLeftOut", 0, false, false, kPerspectiveFrame, ""},
    {"StraightAngleLeftOut", M_PI, false, false, kPerspectiveFrame, ""},
    {"MirroredLens", 0.5, true, false, "    right x*image_width/image_height\n    up <0.0000, 1.0000, 0.0000>\n",
     "    angle 2*degrees(atan(0.25534192*max(1, image_width/image_height)))\n"},
    {"ParallelViewSizedByThePicture", 45 * M_PI / 180, false, true,
     "    right -x*82.84271*max(1, image_width/image_height)\n"
     "    up y*82.84271*max(1, image_height/image_width)\n",
     ""},
};

void PrintTo(const CameraRow& row, std::ostream* os) { *os << row.name; }

class PovCameraTest : public ::testing::TestWithParam<CameraRow> {
 protected:
  void SetUp() override { _TRUN_ctxtTransformIO = shiftedSwap; }
  void TearDown() override { _TRUN_ctxtTransformIO = saved_; }
  const TRUN_ctxtTransformIO saved_ = _TRUN_ctxtTransformIO;
};

// Eye and target are points; the view's up is a direction, written as the
// sky, and takes the linear part of the transform only; the camera's own
// up stays POV-Ray's +y, keeping the camera's hand.  The view's angle and a
// parallel view's size are written in terms of the picture POV-Ray draws
// (drawn at every aspect in the render tests).
TEST_P(PovCameraTest, PointsTransformedUpByTheLinearPart) {
  VIEW3D view{};
  view.eye = POINT3D{0, 0, 100};
  view.target = POINT3D{0, 0, 0};
  view.up = POINT3D{0, 1, 0};
  view.lensAngle = GetParam().lensAngle;
  view.lensMirrored = GetParam().mirrored;
  view.perspective = GetParam().parallel ? 0 : 1;
  const std::string text = exporttest::writtenBy([&](kyrelplugin::OutputFile& out) { povx::writeCamera(out, view); });
  const std::string projection = GetParam().parallel ? "    orthographic\n" : "";
  EXPECT_EQ(text, "  camera {\n" + projection + "    location <10.0000, 120.0000, 30.0000>\n" + GetParam().frame +
                      "    sky <0.0000, 0.0000, 1.0000>\n    look_at <10.0000, 20.0000, 30.0000>\n" +
                      GetParam().angleLine + "  }\n\n");
}

INSTANTIATE_TEST_SUITE_P(Views, PovCameraTest, ::testing::ValuesIn(kCameraRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The plug-in --------------------------------------------------------------------

class PovExportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(tool_, 0) << "povx did not load from " << KYREL_PLUGIN_DIR; }
  const int tool_ = exporttest::pluginTool("povx");
  exporttest::TempDir dir_;
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What `kyrel export sample.pov` writes (in a window of its own, whose
// colour cycle starts afresh).
TEST_F(PovExportTest, SampleSceneMatchesItsGoldenFile) {
  const exporttest::KyrelRun run = exporttest::kyrelExport(dir_, "--quiet sample.pov");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = exporttest::readFile(dir_.path("sample.pov"));
  EXPECT_EQ(count(text, "light_source"), 1u) << "the scene's light";
  EXPECT_EQ(count(text, "mesh {"), 3u) << "sphere, box and grid";
  EXPECT_TRUE(exporttest::matchesGolden(text, KYREL_GOLDEN_DIR "/sample.pov"));
}

TEST_F(PovExportTest, WithoutLightsOneWhiteLightAtTheEye) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window.get(), cube);
  const auto report = exporttest::runExport(tool_, dir_.path("l.pov"), exporttest::shapesCommand({cube}));
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  const std::string text = exporttest::readFile(dir_.path("l.pov"));
  const POINT3D& eye = GET_VIEW()->eye;
  const std::string light = std::string("  light_source { <") + kyrelplatform::FixedText(eye.x, 4).c_str() + ", " +
                            kyrelplatform::FixedText(eye.y, 4).c_str() + ", " + kyrelplatform::FixedText(eye.z, 4).c_str() +
                            "> color rgb<1, 1, 1> }\n\n";
  EXPECT_EQ(count(text, "light_source"), 1u);
  EXPECT_NE(text.find(light), std::string::npos) << text;
}

// The view's classes bound what render and print draw, never what is
// written.
TEST_F(PovExportTest, ObjectOutsideTheViewIsWrittenWithItsGroup) {
  testkit::WindowScope window;
  GEN3D* inside = testkit::unitCube();
  GEN3D* outside = testkit::unitCube();
  std::strcpy(inside->name, "Inside");
  std::strcpy(outside->name, "Outside");
  GEN3D* group = testkit::groupOf({outside, inside});
  kyrelhost::addToScene(window.get(), group);
  outside->status |= kStatusViewBeyond;
  const auto report = exporttest::runExport(tool_, dir_.path("g.pov"), exporttest::shapesCommand({group}));
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  const std::string text = exporttest::readFile(dir_.path("g.pov"));
  EXPECT_NE(text.find("mesh { // Inside \n"), std::string::npos) << text;
  EXPECT_NE(text.find("mesh { // Outside \n"), std::string::npos) << text;
}

// ---- povray reads it -------------------------------------------------------------------

// The pixels of a binary PPM ("P6", maxval 255, comments allowed in the
// header) that differ from black, the background of a scene without one;
// -1 for a file that is not such a PPM.
long litPixels(const std::string& ppm) {
  size_t at = 0;
  auto next = [&]() -> std::string {
    for (;;) {
      while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
      if (at >= ppm.size() || ppm[at] != '#') break;
      at = ppm.find('\n', at);
    }
    const size_t start = at;
    while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
    return ppm.substr(start, at - start);
  };
  if (next() != "P6") return -1;
  const long width = std::atol(next().c_str()), height = std::atol(next().c_str());
  if (next() != "255" || width <= 0 || height <= 0) return -1;
  const size_t start = at + 1;
  const size_t pixels = size_t(width) * size_t(height);
  if (ppm.size() < start + 3 * pixels) return -1;
  long lit = 0;
  for (size_t i = 0; i < pixels; ++i)
    if (ppm[start + 3 * i] || ppm[start + 3 * i + 1] || ppm[start + 3 * i + 2]) ++lit;
  return lit;
}

constexpr int kRenderWidth = 160, kRenderHeight = 120;

// Renders dir's out.pov with povray; the lit pixels of the picture.
long renderedLitPixels(const exporttest::TempDir& dir) {
  const std::string command = "cd '" + dir.path("") + "' && povray -D +Iout.pov +Oout.ppm +FP +W" +
                              std::to_string(kRenderWidth) + " +H" + std::to_string(kRenderHeight) +
                              " >povray.log 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << exporttest::readFile(dir.path("povray.log"));
  return litPixels(exporttest::readFile(dir.path("out.ppm")));
}

TEST(PovRender, PovrayRendersTheSampleScene) {
  if (std::system("command -v povray >/dev/null 2>&1") != 0) GTEST_SKIP() << "povray is not installed";
  exporttest::TempDir dir;
  const exporttest::KyrelRun run = exporttest::kyrelExport(dir, "--quiet out.pov");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GT(renderedLitPixels(dir), kRenderWidth * kRenderHeight / 100)
      << "the picture shows the scene, not only background";
}

// The smoothed samples export the smoothed cube itself (96 quads, two
// triangles each), not its control cube, and povray draws it.
TEST(PovRender, PovrayRendersTheSmoothedSamples) {
  if (std::system("command -v povray >/dev/null 2>&1") != 0) GTEST_SKIP() << "povray is not installed";
  for (const char* sample : {"subdiv", "quadsmooth"}) {
    SCOPED_TRACE(sample);
    exporttest::TempDir dir;
    const exporttest::KyrelRun run =
        exporttest::kyrelExport(dir, std::string("--quiet --sample ") + sample + " out.pov");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = exporttest::readFile(dir.path("out.pov"));
    int triangles = 0;
    for (size_t at = 0; (at = text.find("triangle {", at)) != std::string::npos; ++at) ++triangles;
    EXPECT_EQ(triangles, 192);
    EXPECT_GT(renderedLitPixels(dir), kRenderWidth * kRenderHeight / 1000) << "the cube is drawn";
  }
}

}  // namespace

namespace {

// Every sample scene through `kyrel export`: povray reads and renders it
// without a warning ("Parse Warning: ...", "Warning: ..."; its banner's
// "Warning Stream to console" names no warning).  A scene naming no
// language version and no working gamma drew two.
class PovSampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PovSampleTest, PovrayRendersItWithoutAWarning) {
  if (std::system("command -v povray >/dev/null 2>&1") != 0) GTEST_SKIP() << "povray is not installed";
  exporttest::TempDir dir;
  for (const std::string& file : exporttest::exportSample(dir, GetParam(), "s.pov", {exporttest::kCurvesRefused})) {
    const std::string command = "cd '" + dir.path("") + "' && povray -D +I'" + file +
                                "' +Oout.ppm +FP +W16 +H12 >povray.log 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = exporttest::readFile(dir.path("povray.log"));
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(count(log, "Warning:"), 0u) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, PovSampleTest, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

}  // namespace
