// The print road through the stand-in host: the dialogs' answers, the
// hook cells between runs, the checks before the file, whole shapes
// against the view, and the painter's order and shades.
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/move.h"
#include "geokern/object.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "epsdrv/eps_writer.h"
#include "kyrelhost/host.h"
#include "kyrelhost/render.h"
#include "kyrelrender/camera.h"
#include "kyrelrender/context.h"
#include "print/common/print_driver.h"
#include "print_fixture.h"
#include "shapes.h"
#include "toolhost/toolhost.h"

namespace {

using exporttest::TempDir;
using printtest::printThroughHost;

// Every hook cell and the print record are clear.
bool printCellsClear() {
  return !printInfos && !devprintcolor && !devprintline && !devprintdotdotline && !devprintdotlongdotline &&
         !devprinttext && !devprintfrect && !devprintshape && !devprintbmap;
}

struct CancelRow {
  const char* name;
  bool printOk;
  bool browserFile;
  size_t sends;  // commands the driver sent
};

class PrintCancelled : public ::testing::TestWithParam<CancelRow> {};

TEST_P(PrintCancelled, AnswersWithoutAFile) {
  const CancelRow& row = GetParam();
  testkit::WindowScope window;
  exporttest::addNamed(window.get(), testkit::unitCube(), "cube");
  TempDir dir;
  kyrelhost::RunOptions options;
  options.printOk = row.printOk;
  const kyrelhost::RunReport report =
      printThroughHost("hpgldrv", row.browserFile ? dir.path("out.hpl") : "", options);
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(report.alerts.empty());
  EXPECT_EQ(report.sent.size(), row.sends);
  EXPECT_EQ(report.sent.front().rfind("print: ", 0), 0u) << report.sent.front();
  EXPECT_TRUE(dir.names().empty());
  EXPECT_TRUE(printCellsClear());
}

const CancelRow kCancelRows[] = {
    {"PrintWithoutPrintok", false, true, 1},
    {"BrowserWithoutFile", true, false, 2},
};
INSTANTIATE_TEST_SUITE_P(Road, PrintCancelled, ::testing::ValuesIn(kCancelRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrintRoad, AsksTheBrowserForAFileOfTheDriversKind) {
  testkit::WindowScope window;
  TempDir dir;
  const kyrelhost::RunReport report = printThroughHost("epsdrv", dir.path("out.ai"));
  ASSERT_EQ(report.sent.size(), 2u);
  EXPECT_NE(report.sent[0].find("20epsfdriver"), std::string::npos) << report.sent[0];
  EXPECT_EQ(report.sent[1].rfind("browser: ", 0), 0u);
  EXPECT_NE(report.sent[1].find(".ai"), std::string::npos) << report.sent[1];
  EXPECT_NE(report.sent[1].find("Illustrator"), std::string::npos) << report.sent[1];
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.ai"});
}

// An EPS run, then an HP-GL run: the HP-GL driver writes no shape hook, so
// the host draws the cube's edges through its line hook; had the EPS hooks
// stayed, the shape hook would have gone to the EPS driver's closed file.
TEST(PrintRoad, HooksOfOneRunDoNotReachTheNext) {
  testkit::WindowScope window;
  exporttest::addNamed(window.get(), testkit::unitCube(), "cube");
  Make_recul(window->scene, 0);
  TempDir dir;
  ASSERT_TRUE(printThroughHost("epsdrv", dir.path("a.ai")).alerts.empty());
  EXPECT_TRUE(printCellsClear());
  const std::string eps = exporttest::readFile(dir.path("a.ai"));
  ASSERT_TRUE(printThroughHost("hpgldrv", dir.path("b.hpl")).alerts.empty());
  EXPECT_EQ(exporttest::readFile(dir.path("a.ai")), eps);
  const std::string hpgl = exporttest::readFile(dir.path("b.hpl"));
  size_t lines = 0;
  for (size_t at = 0; (at = hpgl.find(";PD", at)) != std::string::npos; ++at) ++lines;
  EXPECT_GE(lines, 12u) << hpgl;  // the cube's edges that are seen
  EXPECT_TRUE(printCellsClear());
}

struct ScaleRow {
  const char* name;
  float dpi, zoom;
};

class PrintScale : public ::testing::TestWithParam<ScaleRow> {};

TEST_P(PrintScale, UnusableRefusedBeforeTheFile) {
  EXT_TOOL tool = printtest::pageTool(false);
  tool.dpi = GetParam().dpi;
  tool.zoom = GetParam().zoom;
  const printtest::DirectRun run =
      printtest::drawDirect({epsdrv::epsPRST, epsdrv::epsPREN}, tool, [](PRINTINFO*) {});
  EXPECT_FALSE(run.written);
  EXPECT_EQ(run.alerts, std::vector<int>{printdrv::kMsgOutputNotOpened});
}

const ScaleRow kScaleRows[] = {
    {"DpiZero", 0, 100},
    {"DpiNegative", -72, 100},
    {"DpiNaN", NAN, 100},
    {"ZoomZero", 72, 0},
    {"ZoomInfinite", 72, INFINITY},
};
INSTANTIATE_TEST_SUITE_P(Road, PrintScale, ::testing::ValuesIn(kScaleRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrintRoad, OutputInAMissingFolderAlertsAndEnds) {
  testkit::WindowScope window;
  TempDir dir;
  const kyrelhost::RunReport report = printThroughHost("pictdrv", dir.path("missing/out.PCT"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, printdrv::kMsgOutputNotOpened);
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(dir.names().empty());
  EXPECT_TRUE(printCellsClear());
}

// The LINE entities of a 2D DXF file by layer: their end points (x, y).
std::map<std::string, std::vector<std::pair<long, long>>> dxfLines(const std::string& text) {
  std::map<std::string, std::vector<std::pair<long, long>>> layers;
  std::istringstream in(text);
  std::string code, value, layer;
  long x = 0;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (code == "8") layer = value;
    if (code == "10" || code == "11") x = std::stol(value);
    if (code == "20" || code == "21") layers[layer].push_back({x, std::stol(value)});
  }
  return layers;
}

// The current window's scene printed through the host by the 2D DXF
// driver: its lines by layer.
std::map<std::string, std::vector<std::pair<long, long>>> dxfPrint() {
  TempDir dir;
  EXPECT_TRUE(printThroughHost("dxf2x", dir.path("out.dxf")).alerts.empty());
  return dxfLines(exporttest::readFile(dir.path("out.dxf")));
}

// A cube framed in the view, a cube behind the eye and a line from the
// view's target far to the side: the second draws nothing, the third only
// what the page shows of it.
TEST(PrintRoad, ShapesAreClippedToTheView) {
  testkit::WindowScope window;
  exporttest::addNamed(window.get(), testkit::unitCube(), "seen");
  Make_recul(window->scene, 0);
  const VIEW3D* view = GET_VIEW();
  const POINT3D behind{2 * view->eye.x - view->target.x, 2 * view->eye.y - view->target.y,
                       2 * view->eye.z - view->target.z};
  GEN3D* hidden = testkit::unitCube();
  POINT3D delta = behind;
  Move_GEN3D(hidden, &delta);
  exporttest::addNamed(window.get(), hidden, "behind");
  constexpr float far = 1e5f;
  const POINT3D ends[2] = {view->target, {view->target.x + far * float(view->rowRight[0]),
                                          view->target.y + far * float(view->rowRight[1]),
                                          view->target.z + far * float(view->rowRight[2])}};
  exporttest::addNamed(window.get(), Cree_forme_courbe(ends, 2, 1), "ray");
  const auto layers = dxfPrint();
  EXPECT_EQ(layers.count("seen"), 1u);
  EXPECT_EQ(layers.count("behind"), 0u);
  ASSERT_EQ(layers.count("ray"), 1u);
  const int16_t* page = kyrelhost::kHostPageMetrics;
  for (const auto& [x, y] : layers.at("ray")) {
    EXPECT_GE(x, 0);
    EXPECT_LE(x, page[2] + 1);
    EXPECT_LE(-y, page[3] + 1);
    EXPECT_GE(-y, 0);
  }
}

// A parallel view shows a point where it shows any other point of its
// sight line, so a line reaching from behind the eye to before it is
// printed from where it passes the eye (the near plane, a ten-thousandth
// of the scene's depth before it) to its far end: from the middle of the
// same line drawn wholly before the eye.
TEST(PrintRoad, AParallelViewCutsALineWhereItPassesTheEye) {
  testkit::WindowScope window;
  VIEW3D* view = GET_VIEW();
  view->perspective = 0;
  Init_view(view);
  const double reach = std::hypot(view->target.x - view->eye.x, view->target.y - view->eye.y,
                                  view->target.z - view->eye.z);
  // The eye offset across and along the view, in shares of its distance.
  const auto at = [&](double right, double up, double ahead) {
    double p[3];
    const double eye[3] = {view->eye.x, view->eye.y, view->eye.z};
    for (int k = 0; k < 3; ++k)
      p[k] = eye[k] + reach * (right * view->rowRight[k] - up * view->rowUp[k] + ahead * view->rowForward[k]);
    return POINT3D{float(p[0]), float(p[1]), float(p[2])};
  };
  const POINT3D through[2] = {at(-0.2, -0.1, -0.5), at(0.2, 0.1, 0.5)};
  const POINT3D ahead[2] = {at(-0.2, -0.1, 0.1), at(0.2, 0.1, 0.5)};
  exporttest::addNamed(window.get(), Cree_forme_courbe(through, 2, 1), "through");
  exporttest::addNamed(window.get(), Cree_forme_courbe(ahead, 2, 1), "ahead");
  const auto layers = dxfPrint();
  ASSERT_EQ(layers.count("through"), 1u);
  ASSERT_EQ(layers.count("ahead"), 1u);
  const auto& cut = layers.at("through");
  const auto& whole = layers.at("ahead");
  ASSERT_EQ(cut.size(), 2u);
  ASSERT_EQ(whole.size(), 2u);
  // Whole device points: a pixel apart at most.
  EXPECT_NEAR(cut[0].first, (whole[0].first + whole[1].first) / 2.0, 1);
  EXPECT_NEAR(cut[0].second, (whole[0].second + whole[1].second) / 2.0, 1);
  EXPECT_NEAR(cut[1].first, whole[1].first, 1);
  EXPECT_NEAR(cut[1].second, whole[1].second, 1);
}

// A view whose eye lies on its target (its focal point at no distance)
// looks a unit along -z, as the host's projection takes it, on the print
// road and in the render alike, perspective or parallel: the cube down -z
// from the eye is printed, the cubes beside and behind the eye are not, and
// the render's camera looks down -z from the eye through finite depths
// before it.
class EyeOnItsTarget : public ::testing::TestWithParam<bool> {};

TEST_P(EyeOnItsTarget, RenderAndPrintLookAUnitDownMinusZ) {
  const bool parallel = GetParam();
  testkit::WindowScope window;
  VIEW3D* view = GET_VIEW();
  view->target = view->eye;
  view->perspective = parallel ? 0 : 1;
  Init_view(view);
  const POINT3D eye = view->eye;
  const struct {
    const char* name;
    POINT3D corner;  // of the unit cube, from the eye
  } cubes[] = {{"ahead", {-0.2f, -0.2f, -6}}, {"beside", {4, -0.5f, -0.5f}}, {"behind", {-0.5f, -0.5f, 5}}};
  for (const auto& c : cubes) {
    GEN3D* cube = testkit::unitCube();
    POINT3D at{eye.x + c.corner.x, eye.y + c.corner.y, eye.z + c.corner.z};
    Move_GEN3D(cube, &at);
    exporttest::addNamed(window.get(), cube, c.name);
  }
  const auto layers = dxfPrint();
  EXPECT_EQ(layers.count("ahead"), 1u);
  EXPECT_EQ(layers.count("beside"), 0u);
  EXPECT_EQ(layers.count("behind"), 0u);

  std::string why;
  ASSERT_TRUE(kyrelhost::fillRenderScene(window.get(), {160, 120, 1}, &why)) << why;
  const rt_camera* camera = window->renderContext->camera;
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->projection == RT_PARALLEL, parallel);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(camera->target[k] - camera->eye[k], k == 2 ? -1 : 0) << k;
  // A parallel view's near plane stands on the eye's plane where the scene
  // reaches behind it, as here; a perspective one's ahead of it.
  if (parallel) {
    EXPECT_EQ(camera->near_distance, 0);
  } else {
    EXPECT_GT(camera->near_distance, 0);
  }
  EXPECT_LT(camera->near_distance, 5) << "before the cube ahead";
  EXPECT_GT(camera->far_distance, 7) << "past it";
  EXPECT_TRUE(std::isfinite(camera->far_distance));
  if (parallel) {
    const double across = camera->window_right - camera->window_left;
    EXPECT_GT(across, 0);
    EXPECT_TRUE(std::isfinite(across));
  }
}

INSTANTIATE_TEST_SUITE_P(Views, EyeOnItsTarget, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "parallel" : "perspective"; });

// ---- Painter's order and shades --------------------------------------------------

// Five triangles apart; the depths of their points give the facets' means.
GEN3D* trianglesAtDepths(const std::vector<float>& depths) {
  std::vector<POINT3D> points;
  std::vector<int> facets;
  for (size_t f = 0; f < depths.size(); ++f) {
    const float x = float(3 * f);
    const int first = int(points.size());
    points.insert(points.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
    facets.insert(facets.end(), {3, first, first + 1, first + 2});
  }
  GEN3D* obj = kyrelhost::makeMeshShape(points, facets);
  auto* rep = static_cast<REP3D*>(obj);
  for (size_t f = 0; f < depths.size(); ++f)
    for (int i = 0; i < 3; ++i) rep->proj[3 * f + size_t(i)].depth = depths[f];
  return obj;
}

TEST(WholeShapes, PaintersOrderIsFarthestFirstWithNaNLast) {
  testkit::WindowScope window;
  GEN3D* obj = trianglesAtDepths({1, 3, NAN, 3, 2});
  const auto order = printdrv::paintersOrder(static_cast<REP3D*>(obj));
  ASSERT_EQ(order.size(), 5u);
  const double expected[] = {3, 3, 2, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(order[size_t(i)].depth, expected[i]);
  EXPECT_TRUE(std::isnan(order[4].depth));
  std::set<const int*> facets;
  for (const auto& f : order) facets.insert(f.facet);
  EXPECT_EQ(facets.size(), 5u);
  Free_GEN3D(obj);
}

// Many facets at one depth, some NaN among them: every facet comes out
// once (a comparator that is no strict weak ordering reads out of bounds).
TEST(WholeShapes, PaintersOrderOfEqualDepthsKeepsEveryFacet) {
  testkit::WindowScope window;
  std::vector<float> depths(200, 5.0f);
  for (size_t i = 0; i < depths.size(); i += 7) depths[i] = NAN;
  for (size_t i = 3; i < depths.size(); i += 11) depths[i] = 5.00001f;
  GEN3D* obj = trianglesAtDepths(depths);
  const auto order = printdrv::paintersOrder(static_cast<REP3D*>(obj));
  std::set<const int*> facets;
  for (const auto& f : order) facets.insert(f.facet);
  EXPECT_EQ(facets.size(), depths.size());
  for (size_t i = 1; i < order.size() && !std::isnan(order[i].depth); ++i)
    EXPECT_GE(order[i - 1].depth, order[i].depth) << i;
  Free_GEN3D(obj);
}

struct ShadeRow {
  const char* name;
  int shades;
  float step;
  double past;  // mean depth past the shape's nearest
  bool perspective, depthCue;
  printdrv::ShadeRounding rounding;
  unsigned char expected[3];  // of RGB (200, 7, 255)
};

class FacetShade : public ::testing::TestWithParam<ShadeRow> {};

TEST_P(FacetShade, DarkensByDepth) {
  const ShadeRow& row = GetParam();
  kyrelhost::WindowSettings settings;
  settings.shadesPerColour = row.shades;
  testkit::WindowScope window(settings);
  GET_VIEW()->perspective = row.perspective;
  EXT_TOOL tool = printtest::pageTool(true);
  tool.depthCue = row.depthCue;
  REP3D obj{};
  obj.rgb[0] = 200, obj.rgb[1] = 7, obj.rgb[2] = 255;
  obj.minDepth = 10;
  obj.depthCueStep = row.step;
  unsigned char out[3];
  printdrv::facetShade(&tool, &obj, 10 + row.past, row.rounding, out);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(int(out[c]), int(row.expected[c])) << c;
}

using printdrv::ShadeRounding;
// Three shades of eight: 200 - 75, 7 - 2.625, 255 - 95.625.
const ShadeRow kShadeRows[] = {
    {"ThreeShadesWhole", 8, 1, 3.5, true, true, ShadeRounding::kWhole, {125, 4, 159}},
    {"ThreeShadesProduct", 8, 1, 3.5, true, true, ShadeRounding::kProduct, {125, 5, 160}},
    {"LastShadeAtMost", 8, 1, 1e9, true, true, ShadeRounding::kProduct, {25, 1, 32}},
    {"NoDepthCue", 8, 1, 3.5, true, false, ShadeRounding::kWhole, {200, 7, 255}},
    {"ParallelView", 8, 1, 3.5, false, true, ShadeRounding::kWhole, {200, 7, 255}},
    {"ZeroShades", 0, 1, 3.5, true, true, ShadeRounding::kWhole, {200, 7, 255}},
    {"StepZero", 8, 0, 3.5, true, true, ShadeRounding::kWhole, {200, 7, 255}},
    {"StepNegative", 8, -1, 3.5, true, true, ShadeRounding::kWhole, {200, 7, 255}},
    {"NearerThanNearest", 8, 1, -4, true, true, ShadeRounding::kWhole, {200, 7, 255}},
};
INSTANTIATE_TEST_SUITE_P(Shades, FacetShade, ::testing::ValuesIn(kShadeRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
