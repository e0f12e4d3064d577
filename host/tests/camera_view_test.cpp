// A file's camera as its format places and frames it, beside Coin's own
// camera of the file: perspective and parallel cameras, rolled and turned,
// under the transformations above them, at landscape, portrait and square
// picture sizes and at the scales README promises, each drawn by
// `kyrel render`, with a render style, and by `kyrel print` (the BMP
// driver, whose page is the window's 800 x 600 view, and the 2D DXF driver
// on the host's page, read back by ezdxf); a parallel camera printed at
// every such scale by the BMP, HP-GL and printer (PostScript) drivers.
// Every marker the picture shows lies where Coin's camera puts it.  What
// lies behind the eye is drawn by none of them.  And every print's stroke
// lies on the render's pixels of its shape, the eye inside rooms, beside
// shapes across its plane and a few millionths of the scene before it.
#include <Inventor/SbLinear.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "coin_camera.h"
#include "coin_gl.h"
#include "export_fixture.h"
#include "kyrelhost/plugins.h"
#include "render_pictures.h"

namespace cameraview {

using coincamera::kMarkers;
using coincamera::Marker;
using coincamera::markerScene;
using coincamera::Vec;
using renderpictures::Picture;

// ---- The table ---------------------------------------------------------------------

struct Size {
  int width, height;
};
constexpr Size kLandscape{160, 120}, kPortrait{120, 160}, kSquare{128, 128};
// The print road's page: the BMP driver draws the window's view.
constexpr Size kPage{800, 600};

struct CameraRow {
  const char* name;
  bool vrml;           // VRML 97, else Inventor
  const char* camera;  // the camera, and what stands above it, already at the row's scale
  double scale;        // of the markers
  Size size;           // of the render and the styled render
};

const CameraRow kRows[] = {
    {"vrml_front", true, "Viewpoint { position 0 0 20 }", 1, kLandscape},
    {"vrml_rolled_narrow", true, "Viewpoint { position 0 0 24 orientation 0 0 1 0.7 fieldOfView 0.6 }", 1,
     kPortrait},
    {"vrml_oblique", true,
     "Viewpoint { position 12 10 14 orientation -0.553611159 0.807201377 0.204794097 0.859436058 }", 1, kSquare},
    {"vrml_turned_in_transform", true,
     "Transform { translation 1 2 0 rotation 1 1 0 0.5 children Viewpoint { position 0 0 20 } }", 1, kLandscape},
    {"vrml_in_nested_transforms", true,
     "Transform { rotation 1 0 0 -0.3 children Transform { rotation 0 1 0 0.5 children Viewpoint { position 0 0 18 "
     "} } }",
     1, kPortrait},
    {"vrml_rolled_by_transform", true,
     "Transform { translation 0 0 5 rotation 0 0 1 0.4 children Viewpoint { position 0 0 15 } }", 1, kSquare},
    {"inventor_after_transform", false,
     "Transform { translation -1 2 0 rotation 1 1 0 -0.5 } PerspectiveCamera { position 0 0 20 } ResetTransform { }",
     1, kPortrait},
    {"inventor_after_matrix", false,
     "TransformSeparator { MatrixTransform { matrix 0 0 -1 0  0 1 0 0  1 0 0 0  2 1 0 1 } "
     "PerspectiveCamera { position 0 0 18 heightAngle 0.9 } }",
     1, kLandscape},
    {"inventor_parallel_front", false, "OrthographicCamera { position 0 0 20 height 14 }", 1, kSquare},
    {"inventor_parallel_oblique", false,
     "OrthographicCamera { position 12 10 14 orientation -0.553611159 0.807201377 0.204794097 0.859436058 "
     "height 14 }",
     1, kLandscape},
    {"inventor_parallel_scaled", false,
     "TransformSeparator { Transform { scaleFactor 2 2 2 rotation 0 0 1 0.3 } "
     "OrthographicCamera { position 0 0 10 height 7 } }",
     1, kPortrait},
    // A mirroring transformation above the camera turns the picture over.
    {"vrml_mirrored_x", true,
     "Transform { scale -1 1 1 children Viewpoint { position 3 1 20 orientation 0 1 0 0.2 } }", 1, kLandscape},
    {"inventor_mirrored_y", false,
     "TransformSeparator { Transform { scaleFactor 1 -1 1 rotation 0 0 1 0.3 } "
     "PerspectiveCamera { position 2 -1 18 } }",
     1, kPortrait},
    {"inventor_parallel_mirrored_z", false,
     "TransformSeparator { Transform { scaleFactor 1 1 -1 rotation 0 1 0 0.4 } "
     "OrthographicCamera { position 0 2 -20 orientation 0 1 0 3.14159265 height 14 } }",
     1, kSquare},
    {"vrml_oblique_1e5", true,
     "Viewpoint { position 1200000 1000000 1400000 orientation -0.553611159 0.807201377 0.204794097 0.859436058 }",
     1e5, kLandscape},
    {"vrml_rolled_1e5", true, "Viewpoint { position 0 0 2000000 orientation 0 0 1 1.57079633 }", 1e5, kSquare},
    {"vrml_oblique_1e_minus7", true,
     "Viewpoint { position 1.2e-06 1e-06 1.4e-06 orientation -0.553611159 0.807201377 0.204794097 0.859436058 }",
     1e-7, kPortrait},
};

// ---- Judging a picture -------------------------------------------------------------

// Which marker colour a pixel shows: the channels standing well above the
// darkest one (shading and highlights keep that pattern); -1 for grey,
// white, black or a colour no marker has.
int markerOfPixel(const Picture& p, int x, int y) {
  constexpr int kChroma = 40;  // below this spread a pixel is grey
  const int c[3] = {p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)};
  const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
  if (hi - lo < kChroma) return -1;
  std::array<int, 3> pattern;
  for (int k = 0; k < 3; ++k) pattern[size_t(k)] = 2 * (c[k] - lo) > hi - lo ? 1 : 0;
  for (size_t m = 0; m < std::size(kMarkers); ++m)
    if (kMarkers[m].rgb == pattern) return int(m);
  return -1;
}

struct Middle {
  int count = 0;
  double x = 0, y = 0;
};

std::vector<Middle> markerMiddles(const Picture& p) {
  std::vector<Middle> middles(std::size(kMarkers));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int m = markerOfPixel(p, x, y);
      if (m < 0) continue;
      Middle& at = middles[size_t(m)];
      ++at.count, at.x += x, at.y += y;
    }
  for (Middle& m : middles)
    if (m.count) m.x /= m.count, m.y /= m.count;
  return middles;
}

// Every marker whose centre Coin's camera puts well inside a width x
// height picture, apart from the others, is drawn there; a marker the
// picture does not show at all (hidden behind the box) is passed over, but
// at least three are judged.  drawnAt gives where the picture shows the
// marker (the middle of what it drew of it; a count of 0 when nothing).
void expectMarkersWhereCoinPutsThem(const CameraRow& row, int width, int height,
                                    const std::function<Middle(size_t, const coincamera::Spot&)>& drawnAt,
                                    const std::string& road) {
  SCOPED_TRACE(road);
  // The markers' centres, then the box's.
  std::vector<Vec> centres;
  for (const Marker& m : kMarkers) centres.push_back({m.at[0] * row.scale, m.at[1] * row.scale, m.at[2] * row.scale});
  centres.push_back({0, 0, 0});
  const coincamera::CoinView coin =
      coincamera::coinView(markerScene(row.vrml, row.camera, row.scale), width, height, centres);
  ASSERT_TRUE(coin.found);
  // A marker's middle lies within a share of the picture's larger side of
  // where its centre lands (its faces' shading moves the middle of its
  // pixels a little).  Nearer the edge than the margin a marker is cut, and
  // nearer another marker or the box than apart it may be partly hidden
  // (or, printed, drawn over): neither is judged.
  const double side = std::max(width, height);
  const double bound = std::max(2.5, 0.008 * side), margin = 0.08 * side;
  const double apart = 0.15 * std::min(width, height);
  const auto crowded = [&](size_t m) {
    for (size_t k = 0; k < coin.spots.size(); ++k)
      if (k != m && std::hypot(coin.spots[k].x - coin.spots[m].x, coin.spots[k].y - coin.spots[m].y) < apart)
        return true;
    return false;
  };
  int judged = 0;
  for (size_t m = 0; m < std::size(kMarkers); ++m) {
    const coincamera::Spot& spot = coin.spots[m];
    if (!spot.shown || spot.x < margin || spot.x > width - margin || spot.y < margin || spot.y > height - margin ||
        crowded(m))
      continue;
    const Middle drawn = drawnAt(m, spot);
    if (drawn.count == 0) continue;
    ++judged;
    EXPECT_NEAR(drawn.x, spot.x, bound) << kMarkers[m].name;
    EXPECT_NEAR(drawn.y, spot.y, bound) << kMarkers[m].name;
  }
  EXPECT_GE(judged, 3) << "too few markers shown where Coin's camera shows them";
}

void expectMarkersWhereCoinPutsThem(const CameraRow& row, const Picture& picture, const std::string& road) {
  const std::vector<Middle> middles = markerMiddles(picture);
  expectMarkersWhereCoinPutsThem(
      row, picture.width, picture.height, [&](size_t m, const coincamera::Spot&) { return middles[m]; }, road);
}

// The rectangles of a 2D DXF print's layers as ezdxf reads them: the
// bounds of each layer's LINE ends (the driver gives every shape its own
// layer), left, top, right, bottom, y down the page.
std::vector<std::array<double, 4>> layerRectangles(const std::string& path) {
  constexpr const char* kBounds = R"(import sys, ezdxf
bounds = {}
for e in ezdxf.readfile(sys.argv[1]).modelspace().query("LINE"):
    for p in (e.dxf.start, e.dxf.end):
        b = bounds.setdefault(e.dxf.layer, [p.x, -p.y, p.x, -p.y])
        b[:] = [min(b[0], p.x), min(b[1], -p.y), max(b[2], p.x), max(b[3], -p.y)]
for b in bounds.values(): print(*b))";
  const exporttest::CommandRun run =
      exporttest::runCommand("/usr/bin/python3 -c '" + std::string(kBounds) + "' " + path);
  EXPECT_EQ(run.status, 0) << run.out;
  std::vector<std::array<double, 4>> out;
  std::istringstream lines(run.out);
  for (std::array<double, 4> r; lines >> r[0] >> r[1] >> r[2] >> r[3];) out.push_back(r);
  return out;
}

// The middles of the boxes a 2D DXF print holds.
std::vector<Middle> printedBoxes(const std::string& path) {
  std::vector<Middle> boxes;
  for (const auto& r : layerRectangles(path)) boxes.push_back(Middle{1, (r[0] + r[2]) / 2, (r[1] + r[3]) / 2});
  return boxes;
}

// Where a print of whole drawings shows each marker: the drawing whose
// middle lies nearest the marker's spot.
std::function<Middle(size_t, const coincamera::Spot&)> nearestOf(const std::vector<Middle>& drawings) {
  return [drawings](size_t, const coincamera::Spot& spot) {
    Middle best;
    for (const Middle& d : drawings)
      if (best.count == 0 || std::hypot(d.x - spot.x, d.y - spot.y) < std::hypot(best.x - spot.x, best.y - spot.y))
        best = d;
    return best;
  };
}

// The picture `kyrel` wrote, empty (after a failure) when the command failed.
Picture drawn(const exporttest::TempDir& dir, const std::string& command, const std::string& file, Size size,
              const std::string& keepAs) {
  const exporttest::KyrelRun run = exporttest::kyrelCommand(dir, command);
  EXPECT_EQ(run.status, 0) << command << ": " << run.err;
  Picture picture;
  if (run.status != 0) return picture;
  EXPECT_TRUE(picture.read(dir.path(file), size.width, size.height)) << file;
  renderpictures::keepPicture(dir.path(file), keepAs);
  return picture;
}

class CameraView : public ::testing::TestWithParam<CameraRow> {};

TEST_P(CameraView, ShowsEachMarkerWhereCoinsCameraPutsIt) {
  const CameraRow& row = GetParam();
  exporttest::TempDir dir;
  const std::string file = row.vrml ? "scene.wrl" : "scene.iv";
  std::ofstream(dir.path(file)) << markerScene(row.vrml, row.camera, row.scale);
  const std::string size = std::to_string(row.size.width) + "x" + std::to_string(row.size.height);
  const std::string keep = std::string("kyrel_view_") + row.name;
  const Picture rendered = drawn(dir, "render --quiet --size " + size + " {dir}" + file + " {dir}render.bmp",
                                 "render.bmp", row.size, keep + ".bmp");
  if (!rendered.rgb.empty()) expectMarkersWhereCoinPutsThem(row, rendered, "render " + size);
  const Picture styled = drawn(dir, "render --quiet --style outline --size " + size + " {dir}" + file + " {dir}style.bmp",
                               "style.bmp", row.size, keep + "_outline.bmp");
  if (!styled.rgb.empty()) expectMarkersWhereCoinPutsThem(row, styled, "render --style outline " + size);
  const Picture printed =
      drawn(dir, "print --quiet {dir}" + file + " {dir}print.BMP", "print.BMP", kPage, keep + "_print.bmp");
  if (!printed.rgb.empty()) expectMarkersWhereCoinPutsThem(row, printed, "print");
  // The 2D DXF print: lines on the host's page, the marker boxes and the
  // box each drawn whole (no hidden lines), so every box is there.
  const exporttest::KyrelRun dxf = exporttest::kyrelCommand(dir, "print --quiet {dir}" + file + " {dir}print.dxf");
  ASSERT_EQ(dxf.status, 0) << dxf.err;
  const std::vector<Middle> boxes = printedBoxes(dir.path("print.dxf"));
  EXPECT_EQ(boxes.size(), std::size(kMarkers) + 1);
  expectMarkersWhereCoinPutsThem(row, kyrelhost::kHostPageMetrics[2], kyrelhost::kHostPageMetrics[3],
                                 nearestOf(boxes), "print .dxf");
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraView, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A parallel view printed at every scale -----------------------------------------

// A rectangle on a picture or page: x and y, pixels from its top left.
struct Bounds {
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  bool any() const { return left <= right; }
  void widen(double x, double y) {
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  // The largest distance between the rectangles' sides.
  double offset(const Bounds& o) const {
    return std::max({std::fabs(left - o.left), std::fabs(right - o.right), std::fabs(top - o.top),
                     std::fabs(bottom - o.bottom)});
  }
  Vec middle() const { return {(left + right) / 2, (top + bottom) / 2, 0}; }
};

// The drawings a line print holds: the lines joined end to end make one
// drawing (each box's edges meet at its corners, boxes apart share none),
// with the rectangle round it.  Each line is x, y of both ends on the page,
// y down it.
std::vector<Bounds> drawingBounds(const std::vector<std::array<double, 4>>& lines) {
  using End = std::pair<double, double>;
  std::map<End, End> parent;
  const std::function<End(End)> root = [&](End e) {
    const auto [at, fresh] = parent.try_emplace(e, e);
    if (fresh || at->second == e) return e;
    return at->second = root(at->second);
  };
  for (const auto& l : lines) parent[root({l[0], l[1]})] = root({l[2], l[3]});
  std::map<End, Bounds> bounds;
  for (const auto& l : lines) {
    Bounds& b = bounds[root({l[0], l[1]})];
    b.widen(l[0], l[1]);
    b.widen(l[2], l[3]);
  }
  std::vector<Bounds> out;
  for (const auto& [root, b] : bounds) out.push_back(b);
  return out;
}

// The middles of the drawings a line print holds.
std::vector<Middle> drawingMiddles(const std::vector<std::array<double, 4>>& lines) {
  std::vector<Middle> middles;
  for (const Bounds& b : drawingBounds(lines)) middles.push_back(Middle{1, b.middle()[0], b.middle()[1]});
  return middles;
}

// The lines of an HP-GL print (PU x,y;PD x,y; in the host's page pixels,
// y up from the page's top edge) and of a PostScript one (x y moveto x y
// lineto in device pixels, y down), y down the page.
std::vector<std::array<double, 4>> printedLines(const std::string& text, bool hpgl) {
  static const std::regex kHpgl(R"(PU(-?\d+),(-?\d+);PD(-?\d+),(-?\d+);)");
  static const std::regex kPostScript(R"((-?[\d.]+) (-?[\d.]+) moveto (-?[\d.]+) (-?[\d.]+) lineto)");
  const double flip = hpgl ? -1 : 1;
  std::vector<std::array<double, 4>> lines;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), hpgl ? kHpgl : kPostScript);
       it != std::sregex_iterator(); ++it)
    lines.push_back({std::stod((*it)[1]), flip * std::stod((*it)[2]), std::stod((*it)[3]), flip * std::stod((*it)[4])});
  return lines;
}

// The PostScript page in device pixels: its size in points over the
// points a pixel spans.
Size postScriptPage(const std::string& text) {
  std::smatch size, scale;
  const bool found = std::regex_search(text, size, std::regex(R"(/PageSize \[([\d.]+) ([\d.]+)\])")) &&
                     std::regex_search(text, scale, std::regex(R"(translate ([\d.]+) -[\d.]+ scale)"));
  EXPECT_TRUE(found) << text.substr(0, 400);
  if (!found) return {0, 0};
  const double unit = std::stod(scale[1]);
  return {int(std::lround(std::stod(size[1]) / unit)), int(std::lround(std::stod(size[2]) / unit))};
}

// An oblique parallel camera, the scene and camera scaled to each scale
// README promises.  The host's parallel projection once held a view
// nearer than a ten-thousandth of a unit that far: a smaller scene printed
// shrunk towards the page's middle, a dot there at a millionth.
struct Scale {
  const char* name;
  double scale;
};
const Scale kParallelScales[] = {{"1e_minus7", 1e-7}, {"1e_minus6", 1e-6}, {"3e_minus5", 3e-5},
                                 {"1e_minus4", 1e-4}, {"1", 1},           {"1e6", 1e6}};

class ParallelPrint : public ::testing::TestWithParam<Scale> {};

// The BMP driver's page, the HP-GL driver's (the host's page) and the
// printer driver's (PostScript at its own resolution) each show every
// marker where Coin's camera puts it on that page.
TEST_P(ParallelPrint, ShowsEachMarkerWhereCoinsCameraPutsIt) {
  const double s = GetParam().scale;
  char camera[200];
  std::snprintf(camera, sizeof camera,
                "OrthographicCamera { position %.9g %.9g %.9g orientation -0.553611159 0.807201377 0.204794097 "
                "0.859436058 height %.9g }",
                12 * s, 10 * s, 14 * s, 14 * s);
  const CameraRow row{"parallel", false, camera, s, kPage};
  exporttest::TempDir dir;
  std::ofstream(dir.path("scene.iv")) << markerScene(row.vrml, row.camera, row.scale);
  const Picture printed = drawn(dir, "print --quiet {dir}scene.iv {dir}print.bmp", "print.bmp", kPage,
                                std::string("kyrel_parallel_print_") + GetParam().name + ".bmp");
  if (!printed.rgb.empty()) expectMarkersWhereCoinPutsThem(row, printed, "print .bmp");
  const exporttest::KyrelRun hpgl = exporttest::kyrelCommand(dir, "print --quiet {dir}scene.iv {dir}print.hpl");
  ASSERT_EQ(hpgl.status, 0) << hpgl.err;
  const std::vector<Middle> plotted = drawingMiddles(printedLines(exporttest::readFile(dir.path("print.hpl")), true));
  EXPECT_EQ(plotted.size(), std::size(kMarkers) + 1);
  expectMarkersWhereCoinPutsThem(row, kyrelhost::kHostPageMetrics[2], kyrelhost::kHostPageMetrics[3],
                                 nearestOf(plotted), "print .hpl");
  const exporttest::KyrelRun ps =
      exporttest::kyrelCommand(dir, "print --quiet --driver prdrv {dir}scene.iv {dir}print.ps");
  ASSERT_EQ(ps.status, 0) << ps.err;
  const std::string text = exporttest::readFile(dir.path("print.ps"));
  const Size page = postScriptPage(text);
  const std::vector<Middle> inked = drawingMiddles(printedLines(text, false));
  EXPECT_EQ(inked.size(), std::size(kMarkers) + 1);
  expectMarkersWhereCoinPutsThem(row, page.width, page.height, nearestOf(inked), "print --driver prdrv .ps");
}

INSTANTIATE_TEST_SUITE_P(Scales, ParallelPrint, ::testing::ValuesIn(kParallelScales),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Behind the eye and far ahead ----------------------------------------------------

// A camera at the origin looking down -z among three cubes of the markers'
// colours: one just ahead, one behind the eye and one far ahead, past the
// far distance a row's camera gives (Coin's viewers set their clipping
// planes round the whole scene, as the render does, never reaching behind
// the eye).  Perspective and parallel, and an eye on its focal point.
struct DepthRow {
  const char* name;
  const char* camera;
};

const DepthRow kDepthRows[] = {
    {"perspective", "PerspectiveCamera { nearDistance 1 farDistance 10 }"},
    {"parallel", "OrthographicCamera { height 12 nearDistance 1 farDistance 10 }"},
    {"parallel_near_distance_negative", "OrthographicCamera { height 12 nearDistance -10 farDistance 10 }"},
    {"perspective_eye_on_focal_point", "PerspectiveCamera { focalDistance 0 }"},
    {"parallel_eye_on_focal_point", "OrthographicCamera { height 12 focalDistance 0 }"},
};

struct DepthCube {
  size_t marker;  // of kMarkers, for its colour
  Vec at;
  double side;
  bool shown;
};
// Apart across every picture and page, each whole in view.
const DepthCube kDepthCubes[] = {{0, {-0.6, 0, -5}, 1, true}, {3, {0, 0, 4.5}, 1, false}, {4, {3, 0, -60}, 3, true}};

std::string depthScene(const DepthRow& row) {
  std::ostringstream text;
  text << "#Inventor V2.1 ascii\nSeparator {\n" << row.camera << "\n";
  for (const DepthCube& c : kDepthCubes) {
    const std::array<int, 3>& rgb = kMarkers[c.marker].rgb;
    text << "Separator { Translation { translation " << c.at[0] << " " << c.at[1] << " " << c.at[2]
         << " } Material { diffuseColor " << rgb[0] << " " << rgb[1] << " " << rgb[2] << " } Cube { width " << c.side
         << " height " << c.side << " depth " << c.side << " } }\n";
  }
  return text.str() + "}\n";
}

// The markers a picture shows (any pixel of their colour).
std::set<size_t> markersShown(const Picture& p) {
  std::set<size_t> shown;
  const std::vector<Middle> middles = markerMiddles(p);
  for (size_t m = 0; m < middles.size(); ++m)
    if (middles[m].count) shown.insert(m);
  return shown;
}

// The markers a PostScript print inks: the colours its lines are stroked
// in (the document's name is set in black, which no marker has).
std::set<size_t> markersInked(const std::string& text) {
  static const std::regex kColour(R"(([\d.]+) ([\d.]+) ([\d.]+) setrgbcolor)");
  std::set<size_t> inked;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kColour); it != std::sregex_iterator(); ++it) {
    const std::array<int, 3> rgb{int(std::stod((*it)[1])), int(std::stod((*it)[2])), int(std::stod((*it)[3]))};
    for (size_t m = 0; m < std::size(kMarkers); ++m)
      if (kMarkers[m].rgb == rgb) inked.insert(m);
  }
  return inked;
}

class BehindTheEye : public ::testing::TestWithParam<DepthRow> {};

// `kyrel render` and every print road (BMP, printer PostScript, HP-GL, 2D
// DXF) draw the cubes before the eye, the far one too, and not the one
// behind it.
TEST_P(BehindTheEye, RenderAndPrintDrawOnlyWhatLiesBeforeTheEye) {
  const DepthRow& row = GetParam();
  std::set<size_t> expected;
  for (const DepthCube& c : kDepthCubes)
    if (c.shown) expected.insert(c.marker);
  exporttest::TempDir dir;
  std::ofstream(dir.path("scene.iv")) << depthScene(row);
  const std::string keep = std::string("kyrel_depth_") + row.name;
  const Picture rendered = drawn(dir, "render --quiet --size 160x120 {dir}scene.iv {dir}render.bmp", "render.bmp",
                                 kLandscape, keep + ".bmp");
  EXPECT_EQ(markersShown(rendered), expected) << "render";
  const Picture printed = drawn(dir, "print --quiet {dir}scene.iv {dir}print.bmp", "print.bmp", kPage,
                                keep + "_print.bmp");
  EXPECT_EQ(markersShown(printed), expected) << "print .bmp";
  const exporttest::KyrelRun ps =
      exporttest::kyrelCommand(dir, "print --quiet --driver prdrv {dir}scene.iv {dir}print.ps");
  ASSERT_EQ(ps.status, 0) << ps.err;
  EXPECT_EQ(markersInked(exporttest::readFile(dir.path("print.ps"))), expected) << "print .ps";
  // The line drivers carry no colour: each cube is one drawing of its own.
  const exporttest::KyrelRun hpgl = exporttest::kyrelCommand(dir, "print --quiet {dir}scene.iv {dir}print.hpl");
  ASSERT_EQ(hpgl.status, 0) << hpgl.err;
  EXPECT_EQ(drawingMiddles(printedLines(exporttest::readFile(dir.path("print.hpl")), true)).size(), expected.size())
      << "print .hpl";
  const exporttest::KyrelRun dxf = exporttest::kyrelCommand(dir, "print --quiet {dir}scene.iv {dir}print.dxf");
  ASSERT_EQ(dxf.status, 0) << dxf.err;
  EXPECT_EQ(printedBoxes(dir.path("print.dxf")).size(), expected.size()) << "print .dxf";
}

INSTANTIATE_TEST_SUITE_P(Cameras, BehindTheEye, ::testing::ValuesIn(kDepthRows),
                         [](const auto& info) { return std::string(info.param.name); });


// ---- The eye inside the scene ----------------------------------------------------------

// A camera standing inside its scene, every length times a scale: a box
// far ahead and one midway, a small box near the eye, a box reaching from
// behind the eye to before it, and a box behind the eye, which puts the eye
// inside the scene's box.  The boxes stand in the camera's own frame (it
// looks down -z), turned and placed with it.  Each road (`kyrel render`,
// the BMP, printer PostScript, HP-GL and 2D DXF prints) draws every box
// ahead of the eye, each where Coin's camera puts it, the box across the
// eye's plane too, and nothing of the box behind it.
enum class Dialect { kInventor, kVrml97, kVrml1 };

struct InsideRow {
  const char* name;
  Dialect dialect;
  bool parallel;
  const char* orientation;  // axis and angle
  double scale;
  Size size;  // of the render
};

const InsideRow kInsideRows[] = {
    {"inventor_perspective", Dialect::kInventor, false, "0 0 1 0", 1, kLandscape},
    {"inventor_perspective_turned_1e_minus6", Dialect::kInventor, false,
     "-0.2663372929 0.7042832606 0.6580649931 0.5891132426", 1e-6, kPortrait},
    {"vrml97_rolled_1e6", Dialect::kVrml97, false, "0 0 1 0.35", 1e6, kLandscape},
    {"vrml97_turned_1e_minus3", Dialect::kVrml97, false, "-0.2663372929 0.7042832606 0.6580649931 0.5891132426",
     1e-3, kPortrait},
    {"vrml1_perspective_rolled", Dialect::kVrml1, false, "0 0 1 -0.5", 1, kPortrait},
    {"inventor_parallel", Dialect::kInventor, true, "0 0 1 0", 1e3, kPortrait},
    {"inventor_parallel_turned", Dialect::kInventor, true, "-0.2663372929 0.7042832606 0.6580649931 0.5891132426",
     1, kLandscape},
    {"inventor_parallel_rolled_1e6", Dialect::kInventor, true, "0 0 1 0.35", 1e6, kPortrait},
    {"vrml1_parallel_turned_1e_minus6", Dialect::kVrml1, true, "-0.2663372929 0.7042832606 0.6580649931 0.5891132426",
     1e-6, kLandscape},
};

// Where a box stands, in the camera's frame at scale 1, and its colour (a
// marker's).
struct InsideBox {
  size_t marker;
  Vec centre, size;
  enum Seen { kAhead, kAcross, kBehind } seen;
};
// A perspective camera of angle 0.8 and a parallel one 6 high see these.
const InsideBox kPerspectiveBoxes[] = {{0, {1.5, 0.8, -8}, {1.2, 1.2, 1.2}, InsideBox::kAhead},
                                       {2, {-0.1, 0.9, -4}, {0.6, 0.6, 0.6}, InsideBox::kAhead},
                                       {1, {0.05, -0.03, -0.2}, {0.04, 0.04, 0.04}, InsideBox::kAhead},
                                       {4, {-0.15, 0, 0}, {0.2, 0.2, 0.6}, InsideBox::kAcross},
                                       {3, {0.3, 0.2, 1.5}, {0.8, 0.8, 0.8}, InsideBox::kBehind}};
// A turned parallel camera's render once left out the slab just before
// the eye: its objects were classed by the axis nearest its direction.
const InsideBox kParallelBoxes[] = {{0, {1.5, 0.8, -5}, {0.7, 0.7, 0.7}, InsideBox::kAhead},
                                    {2, {-1.2, -1.6, -4}, {0.6, 0.6, 0.6}, InsideBox::kAhead},
                                    {1, {0.8, -1.6, -0.05}, {0.6, 0.6, 0.04}, InsideBox::kAhead},
                                    {4, {-1.2, 0.6, 0}, {0.8, 0.8, 0.6}, InsideBox::kAcross},
                                    {3, {0.3, 0.2, 1.5}, {0.8, 0.8, 0.8}, InsideBox::kBehind}};
const Vec kInsideEye{1.3, 0.7, -2.1};
constexpr double kInsideAngle = 0.8, kInsideHeight = 6;

std::vector<InsideBox> insideBoxes(const InsideRow& row) {
  if (row.parallel) return {std::begin(kParallelBoxes), std::end(kParallelBoxes)};
  return {std::begin(kPerspectiveBoxes), std::end(kPerspectiveBoxes)};
}

std::string numberText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::string vecText(const Vec& v) { return numberText(v[0]) + " " + numberText(v[1]) + " " + numberText(v[2]); }

// The camera's turn as a matrix, from its axis and angle.
struct Turn {
  double m[3][3];
  Vec apply(const Vec& v) const {
    Vec out{};
    for (int i = 0; i < 3; ++i) out[size_t(i)] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return out;
  }
};

Turn turnOf(const char* orientation) {
  double a[3], angle;
  std::istringstream(orientation) >> a[0] >> a[1] >> a[2] >> angle;
  const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  for (double& c : a) c /= length;
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  return Turn{{{t * a[0] * a[0] + c, t * a[0] * a[1] - s * a[2], t * a[0] * a[2] + s * a[1]},
               {t * a[0] * a[1] + s * a[2], t * a[1] * a[1] + c, t * a[1] * a[2] - s * a[0]},
               {t * a[0] * a[2] - s * a[1], t * a[1] * a[2] + s * a[0], t * a[2] * a[2] + c}}};
}

// A point of the camera's frame, at scale 1, in the scene.
Vec placedInScene(const InsideRow& row, const Vec& local) {
  const Vec turned = turnOf(row.orientation).apply(local);
  return {(kInsideEye[0] + turned[0]) * row.scale, (kInsideEye[1] + turned[1]) * row.scale,
          (kInsideEye[2] + turned[2]) * row.scale};
}

std::string insideScene(const InsideRow& row) {
  const std::string eye = vecText({kInsideEye[0] * row.scale, kInsideEye[1] * row.scale, kInsideEye[2] * row.scale});
  std::string camera;
  if (row.dialect == Dialect::kVrml97)
    camera = "Viewpoint { position " + eye + " orientation " + row.orientation + " fieldOfView " +
             numberText(kInsideAngle) + " }\n";
  else if (row.parallel)
    camera = "OrthographicCamera { position " + eye + " orientation " + row.orientation + " height " +
             numberText(kInsideHeight * row.scale) + " }\n";
  else
    camera = "PerspectiveCamera { position " + eye + " orientation " + row.orientation + " heightAngle " +
             numberText(kInsideAngle) + " }\n";
  std::string text = row.dialect == Dialect::kVrml97  ? "#VRML V2.0 utf8\n"
                     : row.dialect == Dialect::kVrml1 ? "#VRML V1.0 ascii\nSeparator {\n"
                                                      : "#Inventor V2.1 ascii\nSeparator {\n";
  text += camera;
  for (const InsideBox& b : insideBoxes(row)) {
    const std::string at = vecText(placedInScene(row, b.centre));
    const std::string size = vecText({b.size[0] * row.scale, b.size[1] * row.scale, b.size[2] * row.scale});
    const std::array<int, 3>& rgb = kMarkers[b.marker].rgb;
    const std::string colour = std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
    if (row.dialect == Dialect::kVrml97) {
      text += "Transform { translation " + at + " rotation " + row.orientation +
              " children Shape { appearance Appearance { material Material { diffuseColor " + colour +
              " } } geometry Box { size " + size + " } } }\n";
    } else {
      std::istringstream sides(size);
      std::string w, h, d;
      sides >> w >> h >> d;
      text += "Separator { Transform { translation " + at + " rotation " + row.orientation +
              " } Material { diffuseColor " + colour + " } Cube { width " + w + " height " + h + " depth " + d +
              " } }\n";
    }
  }
  if (row.dialect != Dialect::kVrml97) text += "}\n";
  return text;
}

// Where Coin's camera puts the corners of each box ahead of the eye on a
// width x height picture: the rectangle round them.
std::vector<Bounds> coinBounds(const InsideRow& row, int width, int height) {
  const std::vector<InsideBox> boxes = insideBoxes(row);
  std::vector<Vec> corners;
  for (const InsideBox& b : boxes)
    for (int k = 0; k < 8; ++k)
      corners.push_back(placedInScene(row, {b.centre[0] + (k & 1 ? 0.5 : -0.5) * b.size[0],
                                            b.centre[1] + (k & 2 ? 0.5 : -0.5) * b.size[1],
                                            b.centre[2] + (k & 4 ? 0.5 : -0.5) * b.size[2]}));
  const coincamera::CoinView coin = coincamera::coinView(insideScene(row), width, height, corners);
  EXPECT_TRUE(coin.found);
  std::vector<Bounds> bounds(boxes.size());
  for (size_t i = 0; i < boxes.size() && coin.found; ++i) {
    if (boxes[i].seen != InsideBox::kAhead) continue;
    for (size_t k = 0; k < 8; ++k) {
      const coincamera::Spot& s = coin.spots[8 * i + k];
      EXPECT_TRUE(s.shown) << row.name << " box " << i;
      bounds[i].widen(s.x, s.y);
    }
  }
  return bounds;
}

// The pixels of each marker colour a picture shows, as their rectangle;
// a pixel's middle stands half a pixel in.
std::vector<Bounds> pixelBounds(const Picture& p) {
  std::vector<Bounds> bounds(std::size(kMarkers));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (const int m = markerOfPixel(p, x, y); m >= 0) {
        bounds[size_t(m)].widen(x, y);
        bounds[size_t(m)].widen(x + 1, y + 1);
      }
  return bounds;
}

// The lines of a PostScript print by their marker colour (the channels
// standing above half the strongest).
std::vector<std::vector<std::array<double, 4>>> inkedLines(const std::string& text) {
  static const std::regex kStroke(
      R"(([\d.]+) ([\d.]+) ([\d.]+) setrgbcolor|(-?[\d.]+) (-?[\d.]+) moveto (-?[\d.]+) (-?[\d.]+) lineto)");
  std::vector<std::vector<std::array<double, 4>>> lines(std::size(kMarkers));
  int marker = -1;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kStroke); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      const double c[3] = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
      const double hi = std::max({c[0], c[1], c[2]});
      std::array<int, 3> pattern{};
      for (size_t k = 0; k < 3; ++k) pattern[k] = hi > 0 && 2 * c[k] > hi ? 1 : 0;
      marker = -1;
      for (size_t k = 0; k < std::size(kMarkers); ++k)
        if (kMarkers[k].rgb == pattern) marker = int(k);
    } else if (marker >= 0) {
      lines[size_t(marker)].push_back({std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), std::stod(m[7])});
    }
  }
  return lines;
}

Bounds linesBounds(const std::vector<std::array<double, 4>>& lines) {
  Bounds b;
  for (const auto& l : lines) b.widen(l[0], l[1]), b.widen(l[2], l[3]);
  return b;
}

// The rectangles of a 2D DXF print's layers (one a shape), y down the page.
std::vector<Bounds> layerBounds(const std::string& path) {
  std::vector<Bounds> out;
  for (const auto& r : layerRectangles(path)) {
    Bounds b;
    b.left = r[0], b.top = r[1], b.right = r[2], b.bottom = r[3];
    out.push_back(b);
  }
  return out;
}

// The largest offset from Coin's camera seen on each road, for the record.
std::map<std::string, double>& largestOffsets() {
  static std::map<std::string, double> offsets;
  return offsets;
}

class EyeInsideScene : public ::testing::TestWithParam<InsideRow> {
 protected:
  static void TearDownTestSuite() {
    for (const auto& [road, offset] : largestOffsets())
      std::printf("largest offset from Coin's camera, %s: %.2f px\n", road.c_str(), offset);
  }
};

// The boxes a road draws, by colour (a box with no rectangle is not
// drawn), against what Coin's camera shows on a width x height picture:
// each box ahead where Coin puts it, the box across the eye's plane drawn,
// the one behind it not.
void expectBoxesAsCoinShowsThem(const InsideRow& row, int width, int height, const std::vector<Bounds>& drawn,
                                const std::string& road) {
  SCOPED_TRACE(road);
  const std::vector<Bounds> coin = coinBounds(row, width, height);
  const double bound = std::max(2.5, 0.008 * std::max(width, height));
  double largest = 0;
  const std::vector<InsideBox> boxes = insideBoxes(row);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Bounds& got = drawn[boxes[i].marker];
    const char* name = kMarkers[boxes[i].marker].name;
    if (boxes[i].seen == InsideBox::kBehind) {
      EXPECT_FALSE(got.any()) << name << ": behind the eye";
      continue;
    }
    EXPECT_TRUE(got.any()) << name << ": not drawn";
    if (!got.any() || boxes[i].seen != InsideBox::kAhead) continue;
    const double offset = got.offset(coin[i]);
    largest = std::max(largest, offset);
    EXPECT_LE(offset, bound) << name << ": drawn " << got.left << " " << got.top << " .. " << got.right << " "
                             << got.bottom << ", Coin " << coin[i].left << " " << coin[i].top << " .. "
                             << coin[i].right << " " << coin[i].bottom;
  }
  double& record = largestOffsets()[road];
  record = std::max(record, largest);
}

TEST_P(EyeInsideScene, EveryRoadDrawsWhatCoinsCameraShowsWhereItShowsIt) {
  const InsideRow& row = GetParam();
  exporttest::TempDir dir;
  const std::string file = row.dialect == Dialect::kInventor ? "scene.iv" : "scene.wrl";
  std::ofstream(dir.path(file)) << insideScene(row);
  const std::string size = std::to_string(row.size.width) + "x" + std::to_string(row.size.height);
  const std::string keep = std::string("kyrel_inside_") + row.name;
  const Picture rendered = drawn(dir, "render --quiet --size " + size + " {dir}" + file + " {dir}render.bmp",
                                 "render.bmp", row.size, keep + ".bmp");
  if (!rendered.rgb.empty())
    expectBoxesAsCoinShowsThem(row, row.size.width, row.size.height, pixelBounds(rendered), "render");
  const Picture printed =
      drawn(dir, "print --quiet {dir}" + file + " {dir}print.bmp", "print.bmp", kPage, keep + "_print.bmp");
  if (!printed.rgb.empty()) expectBoxesAsCoinShowsThem(row, kPage.width, kPage.height, pixelBounds(printed), "print .bmp");
  const exporttest::KyrelRun ps = exporttest::kyrelCommand(dir, "print --quiet --driver prdrv {dir}" + file + " {dir}print.ps");
  ASSERT_EQ(ps.status, 0) << ps.err;
  const std::string postScript = exporttest::readFile(dir.path("print.ps"));
  const Size psPage = postScriptPage(postScript);
  std::vector<Bounds> inked;
  for (const auto& lines : inkedLines(postScript)) inked.push_back(linesBounds(lines));
  expectBoxesAsCoinShowsThem(row, psPage.width, psPage.height, inked, "print --driver prdrv .ps");
  // The line drivers carry no colour: each shape is matched to the drawing
  // (a DXF layer, an HP-GL run of joined lines) nearest where Coin puts it.
  const int pageWidth = kyrelhost::kHostPageMetrics[2], pageHeight = kyrelhost::kHostPageMetrics[3];
  const exporttest::KyrelRun dxf = exporttest::kyrelCommand(dir, "print --quiet {dir}" + file + " {dir}print.dxf");
  ASSERT_EQ(dxf.status, 0) << dxf.err;
  const std::vector<Bounds> layers = layerBounds(dir.path("print.dxf"));
  const exporttest::KyrelRun hpgl = exporttest::kyrelCommand(dir, "print --quiet {dir}" + file + " {dir}print.hpl");
  ASSERT_EQ(hpgl.status, 0) << hpgl.err;
  const std::vector<Bounds> plotted = drawingBounds(printedLines(exporttest::readFile(dir.path("print.hpl")), true));
  const std::vector<Bounds> coin = coinBounds(row, pageWidth, pageHeight);
  const std::vector<InsideBox> boxes = insideBoxes(row);
  const auto byShape = [&](const std::vector<Bounds>& drawings, bool oneEach) {
    // Each box ahead takes the drawing nearest where Coin puts it; the box
    // across the eye's plane takes what is left (nothing when all is
    // taken), and the box behind the eye nothing.
    std::vector<Bounds> shapes(std::size(kMarkers));
    std::vector<bool> taken(drawings.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].seen != InsideBox::kAhead) continue;
      size_t best = drawings.size();
      for (size_t d = 0; d < drawings.size(); ++d) {
        const auto apart = [&](size_t k) {
          return std::hypot(drawings[k].middle()[0] - coin[i].middle()[0], drawings[k].middle()[1] - coin[i].middle()[1]);
        };
        if (!taken[d] && (best == drawings.size() || apart(d) < apart(best))) best = d;
      }
      if (best == drawings.size()) continue;
      taken[best] = true;
      shapes[boxes[i].marker] = drawings[best];
    }
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].seen == InsideBox::kAcross)
        for (size_t d = 0; d < drawings.size(); ++d)
          if (!taken[d]) shapes[boxes[i].marker].widen(drawings[d].left, drawings[d].top),
                         shapes[boxes[i].marker].widen(drawings[d].right, drawings[d].bottom);
    if (oneEach) {
      size_t drawnBoxes = 0;
      for (const InsideBox& b : boxes) drawnBoxes += b.seen != InsideBox::kBehind;
      EXPECT_EQ(drawings.size(), drawnBoxes) << "one drawing a box before the eye";
    }
    return shapes;
  };
  expectBoxesAsCoinShowsThem(row, pageWidth, pageHeight, byShape(layers, true), "print .dxf");
  expectBoxesAsCoinShowsThem(row, pageWidth, pageHeight, byShape(plotted, false), "print .hpl");
}

INSTANTIATE_TEST_SUITE_P(Cameras, EyeInsideScene, ::testing::ValuesIn(kInsideRows),
                         [](const auto& info) { return std::string(info.param.name); });


// ---- Every print beside the render ---------------------------------------------------

// Scenes standing round the eye, in the camera's own frame at scale 1 (it
// looks down -z), turned and placed with it and then scaled: a room of six
// separate walls, the eye inside it off its middle, the room itself turned
// against the camera so that no wall is seen edge-on; or a box reaching
// from behind the eye's plane to before it off the view's axis, a box far
// ahead, and a shape a few millionths of the scene's size before the eye.
// Every stroke of each print lies on the render's pixels of its shape: the
// BMP page (the window's 800 x 600 view) pixel by pixel in the shape's
// colour, the printer's PostScript in its colour on its own page, the
// HP-GL and 2D DXF pages (no colour) on any shape, the two carrying the
// same strokes.  What lies behind the eye is cut where the near
// plane crosses it, as the render cuts it.
struct BesideRow {
  const char* name;
  bool parallel;
  bool room;                // else the box across the eye's plane and the near shape
  const char* orientation;  // axis and angle
  double scale;
  // The shapes hide one another (a parallel view wider than the room sees
  // it from outside too): each stroke is judged on a render of its shape
  // alone.
  bool overlapping = false;
};

constexpr const char* kTurned = "-0.2663372929 0.7042832606 0.6580649931 0.5891132426";
constexpr const char* kRolled = "0 0 1 0.35";

const BesideRow kBesideRows[] = {
    {"room_perspective_turned_1e_minus7", false, true, kTurned, 1e-7},
    {"room_perspective_rolled_1e_minus4", false, true, kRolled, 1e-4},
    {"room_perspective_turned_1e6", false, true, kTurned, 1e6},
    {"room_parallel_turned_1", true, true, kTurned, 1, true},
    {"room_parallel_rolled_1e_minus7", true, true, kRolled, 1e-7, true},
    {"across_perspective_turned_1e_minus4", false, false, kTurned, 1e-4},
    {"across_perspective_rolled_1e6", false, false, kRolled, 1e6},
    {"across_parallel_turned_1e_minus7", true, false, kTurned, 1e-7},
    {"across_parallel_rolled_1e3", true, false, kRolled, 1e3},
};

// The room's own turn against the camera, and the eye's place in it.
constexpr const char* kRoomTurn = "1 2 0.5 0.5";
const Vec kEyeInRoom{0.1, -0.08, 0.05};
constexpr double kRoomHalf = 1, kWallHalf = 0.88;
constexpr double kBesideAngle = 0.8, kBesideHeight = 1.8, kRoomHeight = 2.4;

// A quad of the camera's frame at scale 1, its marker's colour.
struct Quad {
  size_t marker;
  std::array<Vec, 4> corners;
};

// A box of the camera's frame as its six faces.
void addBox(std::vector<Quad>* quads, size_t marker, const Vec& centre, const Vec& size) {
  const auto corner = [&](int k) {
    return Vec{centre[0] + (k & 1 ? 0.5 : -0.5) * size[0], centre[1] + (k & 2 ? 0.5 : -0.5) * size[1],
               centre[2] + (k & 4 ? 0.5 : -0.5) * size[2]};
  };
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : kFaces) quads->push_back({marker, {corner(f[0]), corner(f[1]), corner(f[2]), corner(f[3])}});
}

std::vector<Quad> besideQuads(const BesideRow& row) {
  std::vector<Quad> quads;
  if (row.room) {
    const Turn turn = turnOf(kRoomTurn);
    for (size_t wall = 0; wall < 6; ++wall) {
      const int axis = int(wall / 2), u = (axis + 1) % 3, v = (axis + 2) % 3;
      const double side = wall % 2 ? -kRoomHalf : kRoomHalf;
      Quad q{wall, {}};
      const double spans[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (size_t k = 0; k < 4; ++k) {
        Vec p{};
        p[size_t(axis)] = side, p[size_t(u)] = spans[k][0] * kWallHalf, p[size_t(v)] = spans[k][1] * kWallHalf;
        const Vec t = turn.apply(p);
        q.corners[k] = {t[0] - kEyeInRoom[0], t[1] - kEyeInRoom[1], t[2] - kEyeInRoom[2]};
      }
      quads.push_back(q);
    }
    return quads;
  }
  // Across the eye's plane on the left, far ahead on the right; the near
  // shape 2.2e-5 before the eye (the scene is some 6 across): a small cube
  // off the axis in perspective, a thin slab across a parallel view.
  addBox(&quads, 4, {-0.3, 0.08, 0}, {0.2, 0.25, 1.2});
  addBox(&quads, 0, {0.35, 0.45, -6}, {1, 1, 1});
  if (row.parallel) addBox(&quads, 2, {0.05, -0.25, -2.5e-5}, {0.5, 0.15, 5e-6});
  else addBox(&quads, 2, {0.6e-5, -0.5e-5, -2.2e-5}, {4e-6, 4e-6, 4e-6});
  return quads;
}

// The row's scene, or only the shapes of one marker colour.
std::string besideScene(const BesideRow& row, int onlyMarker = -1) {
  InsideRow placed{row.name, Dialect::kInventor, row.parallel, row.orientation, row.scale, kPage};
  std::string text = "#Inventor V2.1 ascii\nSeparator {\n";
  const std::string eye = vecText(placedInScene(placed, {0, 0, 0}));
  text += row.parallel ? "OrthographicCamera { position " + eye + " orientation " + row.orientation + " height " +
                             numberText((row.room ? kRoomHeight : kBesideHeight) * row.scale) + " }\n"
                       : "PerspectiveCamera { position " + eye + " orientation " + row.orientation +
                             " heightAngle " + numberText(kBesideAngle) + " }\n";
  for (const Quad& q : besideQuads(row)) {
    if (onlyMarker >= 0 && q.marker != size_t(onlyMarker)) continue;
    const std::array<int, 3>& rgb = kMarkers[q.marker].rgb;
    text += "Separator { Material { diffuseColor " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
            std::to_string(rgb[2]) + " } Coordinate3 { point [ ";
    for (const Vec& c : q.corners) text += vecText(placedInScene(placed, c)) + ", ";
    text += "] } IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] } }\n";
  }
  return text + "}\n";
}

// How far each pixel of a picture lies from the nearest pixel of each
// marker colour (index 6: of any), in whole steps (8-neighbour); kFar
// where there is none.
constexpr int kFar = 1 << 20;
struct Reach {
  int width = 0, height = 0;
  std::vector<std::vector<int>> steps;  // per marker, then any
  int at(size_t marker, double x, double y) const {
    const int px = int(std::floor(x)), py = int(std::floor(y));
    if (px < 0 || py < 0 || px >= width || py >= height) return -1;  // off the picture: not judged
    return steps[marker][size_t(py) * size_t(width) + size_t(px)];
  }
};

// Only the marker's steps when one is given (the others stay empty; the
// index of "any" gives that map alone).  A picture drawn `fine` times
// finer gives the steps on the picture 1/fine its size, a pixel holding a
// shape wherever a finer pixel of it does: a shape thinner than a pixel,
// the tip of a wedge, reaches the pixels it crosses, as a line drawn to
// the tip does.
Reach reachOf(const Picture& p, int onlyMarker = -1, int fine = 1) {
  const size_t width = size_t(p.width / fine), height = size_t(p.height / fine);
  Reach r{int(width), int(height), std::vector<std::vector<int>>(std::size(kMarkers) + 1)};
  for (size_t m = 0; m < r.steps.size(); ++m)
    if (onlyMarker < 0 || m == size_t(onlyMarker)) r.steps[m].assign(width * height, kFar);
  std::vector<bool> seeded(r.steps.size(), false);
  for (size_t y = 0; y < height * size_t(fine); ++y)
    for (size_t x = 0; x < width * size_t(fine); ++x)
      if (const int m = markerOfPixel(p, int(x), int(y)); m >= 0)
        for (const size_t k : {size_t(m), std::size(kMarkers)})
          if (!r.steps[k].empty()) r.steps[k][y / size_t(fine) * width + x / size_t(fine)] = 0, seeded[k] = true;
  // Two chamfer passes give the chessboard distance; a map without a
  // pixel of its colour stays kFar throughout.  Raw rows keep the passes
  // cheap in an unoptimised build.
  for (size_t k = 0; k < r.steps.size(); ++k) {
    if (!seeded[k]) continue;
    int* s = r.steps[k].data();
    const auto lower = [](int& cell, int neighbour) { cell = std::min(cell, neighbour + 1); };
    for (size_t y = 0; y < height; ++y) {
      int* row = s + y * width;
      const int* above = y > 0 ? row - width : nullptr;
      for (size_t x = 0; x < width; ++x) {
        if (x > 0) lower(row[x], row[x - 1]);
        if (above) {
          lower(row[x], above[x]);
          if (x > 0) lower(row[x], above[x - 1]);
          if (x + 1 < width) lower(row[x], above[x + 1]);
        }
      }
    }
    for (size_t y = height; y-- > 0;) {
      int* row = s + y * width;
      const int* below = y + 1 < height ? row + width : nullptr;
      for (size_t x = width; x-- > 0;) {
        if (x + 1 < width) lower(row[x], row[x + 1]);
        if (below) {
          lower(row[x], below[x]);
          if (x + 1 < width) lower(row[x], below[x + 1]);
          if (x > 0) lower(row[x], below[x - 1]);
        }
      }
    }
  }
  return r;
}

// The farthest a line of a page (x, y of both ends on it, y down) lies
// from the render's pixels of the marker, the page's middle on the
// picture's and its smaller side spanning the picture's smaller side (as
// the view's angle or height spans both).
int farthestOnRender(const Reach& render, size_t marker, const std::array<double, 4>& line, Size page) {
  const double k = double(std::min(render.width, render.height)) / std::min(page.width, page.height);
  const auto onPicture = [&](double x, double y) {
    return std::pair{(x - page.width / 2.0) * k + render.width / 2.0, (y - page.height / 2.0) * k + render.height / 2.0};
  };
  const auto [x0, y0] = onPicture(line[0], line[1]);
  const auto [x1, y1] = onPicture(line[2], line[3]);
  const int n = std::max(1, int(std::hypot(x1 - x0, y1 - y0)));
  int farthest = 0;
  for (int i = 0; i <= n; ++i)
    farthest = std::max(farthest, render.at(marker, x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n));
  return farthest;
}

// The LINE entities of a 2D DXF file, y down the page.
std::vector<std::array<double, 4>> dxfLines(const std::string& text) {
  std::vector<std::array<double, 4>> lines;
  std::istringstream in(text);
  std::string code, value;
  bool inLine = false;
  std::array<double, 4> l{};
  const auto close = [&] {
    if (inLine) lines.push_back(l);
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    const int c = std::stoi(code);
    if (c == 0) close(), inLine = value.rfind("LINE", 0) == 0, l = {};
    else if (inLine && (c == 10 || c == 20 || c == 11 || c == 21))
      l[size_t(c == 10 ? 0 : c == 20 ? 1 : c == 11 ? 2 : 3)] = (c == 20 || c == 21 ? -1 : 1) * std::stod(value);
  }
  close();
  return lines;
}

// The largest distance of a print's stroke from the render's shape seen
// on each road, for the record.
std::map<std::string, int>& largestStrays() {
  static std::map<std::string, int> strays;
  return strays;
}

class PrintBesideRender : public ::testing::TestWithParam<BesideRow> {
 protected:
  static void TearDownTestSuite() {
    for (const auto& [road, stray] : largestStrays())
      std::printf("largest distance of a stroke from the render's shape, %s: %d px\n", road.c_str(), stray);
  }
};

TEST_P(PrintBesideRender, EveryStrokeLiesOnTheRendersShape) {
  const BesideRow& row = GetParam();
  exporttest::TempDir dir;
  std::ofstream(dir.path("scene.iv")) << besideScene(row);
  const std::string keep = std::string("kyrel_beside_") + row.name;
  // The render three times finer than the page: a pixel of the page
  // holds a shape that covers the middle of any of its nine parts.
  constexpr int kFine = 3;
  const Size finePage{kPage.width * kFine, kPage.height * kFine};
  const std::string fineSize = "--size " + std::to_string(finePage.width) + "x" + std::to_string(finePage.height);
  const Picture rendered =
      drawn(dir, "render --quiet " + fineSize + " {dir}scene.iv {dir}render.bmp", "render.bmp", finePage, keep + ".bmp");
  const Picture printed =
      drawn(dir, "print --quiet {dir}scene.iv {dir}print.bmp", "print.bmp", kPage, keep + "_print.bmp");
  ASSERT_FALSE(rendered.rgb.empty());
  ASSERT_FALSE(printed.rgb.empty());
  // Where each shape is judged on a render of its own, the whole render
  // gives only the reach of any shape.
  Reach render = reachOf(rendered, row.overlapping ? int(std::size(kMarkers)) : -1, kFine);
  if (row.overlapping)
    for (size_t m = 0; m < std::size(kMarkers); ++m) {
      // A shape that shows nothing alone is not rendered (exit 1): none
      // of its strokes lies on it.
      std::ofstream(dir.path("alone.iv")) << besideScene(row, int(m));
      Picture alone;
      const bool shows =
          exporttest::kyrelCommand(dir, "render --quiet " + fineSize + " {dir}alone.iv {dir}alone.bmp").status == 0 &&
          alone.read(dir.path("alone.bmp"), finePage.width, finePage.height);
      if (shows) render.steps[m] = reachOf(alone, int(m), kFine).steps[m];
      else render.steps[m].assign(size_t(render.width) * size_t(render.height), kFar);
    }
  // A pixel of a stroke a pixel off its shape: a driver draws between
  // whole pixels, each end rounded by up to half a pixel.
  constexpr int kBound = 1;
  const auto record = [&](const std::string& road, int stray) {
    int& largest = largestStrays()[road];
    largest = std::max(largest, stray);
    EXPECT_LE(stray, kBound) << road;
  };
  int stray = 0;
  std::set<int> inked;
  for (int y = 0; y < printed.height; ++y)
    for (int x = 0; x < printed.width; ++x)
      if (const int m = markerOfPixel(printed, x, y); m >= 0)
        inked.insert(m), stray = std::max(stray, render.at(size_t(m), x, y));
  record("print .bmp", stray);
  std::set<int> shown;
  for (size_t m = 0; m < std::size(kMarkers); ++m)
    if (std::find(render.steps[m].begin(), render.steps[m].end(), 0) != render.steps[m].end()) shown.insert(int(m));
  EXPECT_EQ(inked, shown) << "the shapes the render shows are printed";

  const exporttest::KyrelRun ps =
      exporttest::kyrelCommand(dir, "print --quiet --driver prdrv {dir}scene.iv {dir}print.ps");
  ASSERT_EQ(ps.status, 0) << ps.err;
  const std::string postScript = exporttest::readFile(dir.path("print.ps"));
  const Size psPage = postScriptPage(postScript);
  stray = 0;
  size_t strokes = 0;
  const std::vector<std::vector<std::array<double, 4>>> byColour = inkedLines(postScript);
  for (size_t m = 0; m < byColour.size(); ++m)
    for (const auto& l : byColour[m]) ++strokes, stray = std::max(stray, farthestOnRender(render, m, l, psPage));
  record("print --driver prdrv .ps", stray);

  EXPECT_GT(strokes, 0u);
  // The host's page, which the HP-GL and DXF drivers share, stands taller
  // than the picture and the printer's page: each shows what the others
  // leave off, and the two on it carry the same strokes.
  const Size hostPage{kyrelhost::kHostPageMetrics[2], kyrelhost::kHostPageMetrics[3]};
  std::vector<size_t> counts;
  for (const char* ext : {"hpl", "dxf"}) {
    const std::string file = std::string("print.") + ext;
    const exporttest::KyrelRun run = exporttest::kyrelCommand(dir, "print --quiet {dir}scene.iv {dir}" + file);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = exporttest::readFile(dir.path(file));
    const auto lines = ext[0] == 'h' ? printedLines(text, true) : dxfLines(text);
    counts.push_back(lines.size());
    EXPECT_GT(lines.size(), 0u) << file;
    stray = 0;
    for (const auto& l : lines) stray = std::max(stray, farthestOnRender(render, std::size(kMarkers), l, hostPage));
    record(std::string("print .") + ext, stray);
  }
  EXPECT_EQ(counts[0], counts[1]) << "the HP-GL and DXF pages' strokes";
}

INSTANTIATE_TEST_SUITE_P(Scenes, PrintBesideRender, ::testing::ValuesIn(kBesideRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A parallel camera's height, wherever its eye stands ------------------------------

// An orthographic camera looking at a cube from near by and from far out:
// the render shows the cube across the share of the picture its side is of
// the camera's height (as Coin's camera does), and `kyrel convert` writes
// that height back.  An eye a million units out once kept the height as a
// short distance ahead of it, which its float coordinates rounded.
struct HeightRow {
  const char* name;
  double eye, height, cube;
};
const HeightRow kHeightRows[] = {{"eye_near", 10, 1, 0.5},
                                 {"eye_far", 1e6, 1, 0.5},
                                 {"eye_far_height_thousandth", 1e6, 0.001, 0.0005}};

class ParallelHeight : public ::testing::TestWithParam<HeightRow> {};

TEST_P(ParallelHeight, RenderAndConvertKeepTheHeight) {
  const HeightRow& row = GetParam();
  exporttest::TempDir dir;
  std::ofstream(dir.path("scene.iv")) << "#Inventor V2.1 ascii\nSeparator {\nOrthographicCamera { position 0 0 "
                                      << numberText(row.eye) << " height " << numberText(row.height)
                                      << " }\nMaterial { diffuseColor 1 0 0 }\nCube { width " << numberText(row.cube)
                                      << " height " << numberText(row.cube) << " depth " << numberText(row.cube)
                                      << " }\n}\n";
  constexpr Size kSide{400, 400};
  const Picture rendered = drawn(dir, "render --quiet --size 400x400 {dir}scene.iv {dir}render.bmp", "render.bmp",
                                 kSide, std::string("kyrel_parallel_height_") + row.name + ".bmp");
  if (!rendered.rgb.empty()) {
    const Bounds cube = pixelBounds(rendered)[0];
    const double across = kSide.width * row.cube / row.height;
    EXPECT_NEAR(cube.right - cube.left, across, 2);
    EXPECT_NEAR(cube.bottom - cube.top, across, 2);
  }
  const exporttest::KyrelRun convert = exporttest::kyrelCommand(dir, "convert --quiet {dir}scene.iv {dir}back.iv");
  ASSERT_EQ(convert.status, 0) << convert.err;
  std::smatch height;
  const std::string back = exporttest::readFile(dir.path("back.iv"));
  ASSERT_TRUE(std::regex_search(back, height, std::regex(R"(OrthographicCamera[^}]*height ([-+.\deE]+))"))) << back;
  EXPECT_NEAR(std::stod(height[1]), row.height, 1e-4 * row.height) << back;
}

INSTANTIATE_TEST_SUITE_P(Eyes, ParallelHeight, ::testing::ValuesIn(kHeightRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Parallel and perspective views beside Coin's own render ---------------------------

// Generated views, each drawn by `kyrel render` and every print road beside
// Coin's GL render of the same file (coin_gl.h) at that road's picture
// size: parallel and perspective eyes 10 to 1e5 heights back, turned and
// rolled, scenes deep along the view, a slab just ahead of a parallel eye,
// a box across its plane, scales above the camera.  Each shape's box lies
// within a pixel of Coin's (the prints' strokes, ends whole page units, a
// pixel and a half), and the render lights each shape as Coin's headlight
// does.
enum class GlScene {
  kFar,     // a box 0.3 across at the origin, the view's height 1
  kDeep,    // height 4: a box, one 30 further, one 1,000 further, a slab 1e-5 ahead of a parallel eye
  kAcross,  // height 1: a box, and a tilted one across the eye's plane
  kEdgeOn,  // a thin box across the eye's plane seen nearly edge-on, running off the picture
  kEdges,   // height 1: a box whose sides stand a quarter pixel inside the render's corner pixels' middles
};

struct GlRow {
  const char* name;
  bool parallel;
  double back;       // the eye's distance from the origin, in view heights
  const char* turn;  // the camera's orientation
  const char* above; // nodes above the camera (a ResetTransform follows it)
  GlScene scene;
  // The render's box against Coin's, in pixels: both fill a pixel whose
  // middle the shape covers, so that a side a quarter pixel off every
  // middle fills the same pixels.
  double renderSlack = 1;
};

constexpr const char* kFront = "0 0 1 0";
constexpr const char* kOblique = "0.299940018 0.799840048 0.519896031 0.9";
const GlRow kGlRows[] = {
    {"parallel_10_heights", true, 10, kOblique, "", GlScene::kFar},
    {"parallel_1e3_heights", true, 1e3, kOblique, "", GlScene::kFar},
    {"parallel_1e4_heights", true, 1e4, kOblique, "", GlScene::kFar},
    {"parallel_1e5_heights", true, 1e5, kOblique, "", GlScene::kFar},
    {"parallel_rolled_1e4_heights", true, 1e4, "0 0 1 0.35", "", GlScene::kFar},
    {"parallel_under_scale_2_1_1", true, 10, kFront, "Transform { scaleFactor 2 1 1 }", GlScene::kFar},
    {"parallel_under_scale_2", true, 10, kFront, "Transform { scaleFactor 2 2 2 }", GlScene::kFar},
    {"parallel_deep", true, 10, kFront, "", GlScene::kDeep},
    {"parallel_deep_turned", true, 10, kOblique, "", GlScene::kDeep},
    {"parallel_across_the_eye", true, 10, kOblique, "", GlScene::kAcross},
    {"parallel_across_the_eye_edge_on", true, 0, "", "", GlScene::kEdgeOn},
    {"parallel_to_the_pictures_edges", true, 10, kFront, "", GlScene::kEdges, 0},
    {"perspective_10_heights", false, 10, kOblique, "", GlScene::kFar},
    {"perspective_1e3_heights", false, 1e3, kOblique, "", GlScene::kFar},
    {"perspective_deep", false, 10, kFront, "", GlScene::kDeep},
};

// A shape of a generated scene: its DEF name (the DXF print's layer), its
// marker colour and its box, a middle and three half-sides in the camera's
// frame (right, up, along the view from the origin).
struct GlShape {
  const char* name;
  size_t marker;
  Vec middle;
  std::array<Vec, 3> half;
};

constexpr size_t kRed = 0, kMagenta = 1, kCyan = 3, kBlue = 4, kYellow = 5;

std::vector<GlShape> glShapes(const GlRow& row) {
  const double h = row.scene == GlScene::kDeep ? 4 : 1;
  const double eye = -row.back * h;  // the eye's place along the view
  switch (row.scene) {
    case GlScene::kFar:
      return {{"A", kRed, {0.1, -0.05, 0}, {{{0.15, 0, 0}, {0, 0.15, 0}, {0, 0, 0.15}}}}};
    case GlScene::kDeep: {
      std::vector<GlShape> shapes = {{"A", kRed, {0, 0, 0}, {{{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}}}},
                                     {"B", kBlue, {1.2, 1.2, 30}, {{{0.25, 0, 0}, {0, 0.25, 0}, {0, 0, 0.25}}}}};
      // Only a parallel eye sees a box 1,000 further the size of the near
      // ones, and a slab that near: a perspective viewer's near plane
      // stands a ten-thousandth of the far one ahead.
      if (row.parallel) {
        shapes.push_back({"F", kYellow, {-1.2, 1.2, 1000}, {{{0.4, 0, 0}, {0, 0.4, 0}, {0, 0, 0.4}}}});
        shapes.push_back({"N", kMagenta, {-0.8, -1.2, eye + 1.25e-5}, {{{0.2, 0, 0}, {0, 0.2, 0}, {0, 0, 2.5e-6}}}});
      }
      return shapes;
    }
    case GlScene::kAcross:
      return {{"A", kRed, {-0.2, 0.1, 0}, {{{0.1, 0, 0}, {0, 0.1, 0}, {0, 0, 0.1}}}},
              {"T", kCyan, {0.2, -0.15, eye}, {{{0.1, 0, 0.1}, {0, 0.08, 0}, {-0.02, 0, 0.02}}}}};
    case GlScene::kEdgeOn:
      return {{"T", kBlue, {}, {}}};
    case GlScene::kEdges: {
      // On the 200 x 150 render a pixel is 1/150 of the height; the sides
      // stand 2.25 pixels in from the picture's edges, where a window
      // mapped a pixel short of them (half a pixel at each edge) moves
      // them past the middles of the third pixels in.
      constexpr double kPixel = 1.0 / 150;
      return {{"A", kRed, {0, 0, 0}, {{{(100 - 2.25) * kPixel, 0, 0}, {0, (75 - 2.25) * kPixel, 0}, {0, 0, 0.15}}}}};
    }
  }
  return {};
}

// The box across the eye's plane, its cut face's edge reaching the
// picture's edge where none of its own edges does: a print once drew only
// its edges, short of where the render's cut band reaches.
constexpr const char* kEdgeOnScene = R"(#Inventor V2.1 ascii
Separator {
OrthographicCamera { position -0.00150689879 -0.00255717372 0.00120674697 orientation 0.241173227 -0.0495378521 0.96921694 1.97627533 height 0.0213052129 }
DEF T Separator { ShapeHints { vertexOrdering COUNTERCLOCKWISE } Material { diffuseColor 0 0 0.6 } Coordinate3 { point [ -0.00503507536 -0.0217068605 -0.00265531917, 0.0112111131 0.0100801196 0.00527367601, -0.00778570957 -0.0210984703 0.000541610236, 0.00846047886 0.0106885089 0.00847060513, -0.00768211018 -0.0196901336 -0.0053166165, 0.00856407825 0.0120968455 0.00261237845, -0.0104327444 -0.0190817434 -0.00211968715, 0.00581344357 0.0127052357 0.00580930803 ] } IndexedFaceSet { coordIndex [ 0, 1, 3, 2, -1, 4, 6, 7, 5, -1, 0, 4, 5, 1, -1, 2, 3, 7, 6, -1, 0, 2, 6, 4, -1, 1, 5, 7, 3, -1 ] } }
}
)";

// The scene text: the camera at the row's distance back along its view
// (the view, right and up Coin's turn of -z, x and y), each shape an
// indexed face set of its eight corners in the world.
std::string glScene(const GlRow& row) {
  if (row.scene == GlScene::kEdgeOn) return kEdgeOnScene;
  float a[4];
  std::istringstream(row.turn) >> a[0] >> a[1] >> a[2] >> a[3];
  const SbRotation turn(SbVec3f(a[0], a[1], a[2]), a[3]);
  SbVec3f frame[3];
  turn.multVec(SbVec3f(1, 0, 0), frame[0]);
  turn.multVec(SbVec3f(0, 1, 0), frame[1]);
  turn.multVec(SbVec3f(0, 0, -1), frame[2]);
  const auto world = [&](const Vec& p) {
    Vec w{};
    for (size_t k = 0; k < 3; ++k)
      for (size_t j = 0; j < 3; ++j) w[k] += p[j] * double(frame[j][int(k)]);
    return w;
  };
  const double h = row.scene == GlScene::kDeep ? 4 : 1;
  const Vec eye = world({0, 0, -row.back * h});
  std::string text = "#Inventor V2.1 ascii\nSeparator {\n" + std::string(row.above) + "\n";
  text += row.parallel ? "OrthographicCamera { height " + numberText(h) : "PerspectiveCamera { heightAngle " +
                                                                              numberText(2 * std::atan(h / 2 / (row.back * h)));
  text += " position " + numberText(eye[0]) + " " + numberText(eye[1]) + " " + numberText(eye[2]) +
          " orientation " + row.turn + " }\nResetTransform { }\n";
  for (const GlShape& s : glShapes(row)) {
    const Marker& m = kMarkers[s.marker];
    text += std::string("DEF ") + s.name + " Separator { ShapeHints { vertexOrdering COUNTERCLOCKWISE } Material { "
            "diffuseColor " + numberText(0.6 * m.rgb[0]) + " " + numberText(0.6 * m.rgb[1]) + " " +
            numberText(0.6 * m.rgb[2]) + " } Coordinate3 { point [";
    for (int k = 0; k < 8; ++k) {
      Vec p = s.middle;
      for (size_t j = 0; j < 3; ++j)
        for (size_t c = 0; c < 3; ++c) p[c] += ((k >> j) & 1 ? 1 : -1) * s.half[j][c];
      const Vec w = world(p);
      text += (k ? ", " : " ") + numberText(w[0]) + " " + numberText(w[1]) + " " + numberText(w[2]);
    }
    text += " ] } IndexedFaceSet { coordIndex [ 0, 2, 3, 1, -1, 4, 5, 7, 6, -1, 0, 1, 5, 4, -1, 2, 6, 7, 3, -1, "
            "0, 4, 6, 2, -1, 1, 3, 7, 5, -1 ] } }\n";
  }
  return text + "}\n";
}

Picture glPicture(const std::string& text, int width, int height) {
  const coingl::Render coin = coingl::coinRender(text, width, height);
  EXPECT_TRUE(coin.drawn) << "Coin drew no picture of\n" << text;
  Picture p;
  p.width = coin.width, p.height = coin.height, p.rgb = coin.rgb;
  return p;
}

// The rectangles of the shapes Coin's picture shows: each patch of pixels
// off the background, the shapes apart, is the shape of the marker colour
// most of its pixels show (Coin draws a face the headlight grazes nearly
// black, a colour no pixel test tells).
std::vector<Bounds> patchBounds(const Picture& p) {
  // Coin's mid-grey background: a shape may cover the picture's corner.
  const auto isBackground = [&](int x, int y) { return p.at(x, y, 0) == 128 && p.at(x, y, 1) == 128 && p.at(x, y, 2) == 128; };
  std::vector<Bounds> bounds(std::size(kMarkers));
  std::vector<char> seen(size_t(p.width) * size_t(p.height), 0);
  for (int y0 = 0; y0 < p.height; ++y0)
    for (int x0 = 0; x0 < p.width; ++x0) {
      if (seen[size_t(y0) * size_t(p.width) + size_t(x0)] || isBackground(x0, y0)) continue;
      std::vector<std::pair<int, int>> patch{{x0, y0}};
      seen[size_t(y0) * size_t(p.width) + size_t(x0)] = 1;
      std::vector<int> votes(std::size(kMarkers), 0);
      Bounds b;
      for (size_t i = 0; i < patch.size(); ++i) {
        const auto [x, y] = patch[i];
        if (const int m = markerOfPixel(p, x, y); m >= 0) ++votes[size_t(m)];
        b.widen(x, y), b.widen(x + 1, y + 1);
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) continue;
          char& mark = seen[size_t(ny) * size_t(p.width) + size_t(nx)];
          if (mark || isBackground(nx, ny)) continue;
          mark = 1;
          patch.push_back({nx, ny});
        }
      }
      const size_t m = size_t(std::max_element(votes.begin(), votes.end()) - votes.begin());
      if (votes[m] == 0) continue;
      bounds[m].widen(b.left, b.top), bounds[m].widen(b.right, b.bottom);
    }
  return bounds;
}

// The brightest channel of each marker colour's pixels.
std::vector<int> markerBrightest(const Picture& p) {
  std::vector<int> brightest(std::size(kMarkers), 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (const int m = markerOfPixel(p, x, y); m >= 0)
        brightest[size_t(m)] = std::max({brightest[size_t(m)], p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)});
  return brightest;
}

// The rectangles of a 2D DXF print's LINE entities by layer, y down the page.
std::map<std::string, Bounds> dxfLayers(const std::string& text) {
  std::map<std::string, Bounds> layers;
  std::istringstream in(text);
  std::string code, value, layer;
  bool inLine = false;
  double x = 0;
  while (std::getline(in, code) && std::getline(in, value)) {
    const int c = std::stoi(code);
    if (c == 0) inLine = value.rfind("LINE", 0) == 0;
    else if (inLine && c == 8) layer = value;
    else if (inLine && (c == 10 || c == 11)) x = std::stod(value);
    else if (inLine && (c == 20 || c == 21)) layers[layer].widen(x, -std::stod(value));
  }
  return layers;
}

// Stroke prints end their lines on whole pixels or page units, and Coin's
// picture is whole pixels: the strokes lie within this of Coin's shape.
constexpr double kStrokeSlack = 1.5;
// A shape lit by the headlight shows at least this share of the
// brightness Coin's shows it (the host's finish adds a highlight); lit by
// nothing, it shows the host's ambient share, 0.4 of its colour, well
// below.
constexpr double kLitShare = 0.75;

class CoinRender : public ::testing::TestWithParam<GlRow> {};

TEST_P(CoinRender, EveryRoadDrawsEachShapeWhereCoinDrawsItLitWhereCoinLightsIt) {
  const GlRow& row = GetParam();
  const std::string text = glScene(row);
  const std::vector<GlShape> shapes = glShapes(row);
  exporttest::TempDir dir;
  std::ofstream(dir.path("scene.iv")) << text;
  const auto expectShapes = [&](const std::vector<Bounds>& drawn, const Picture& coin, double slack,
                                const std::string& road) {
    const std::vector<Bounds> want = patchBounds(coin);
    for (const GlShape& s : shapes) {
      ASSERT_TRUE(want[s.marker].any()) << road << ": Coin does not draw " << s.name << "\n" << text;
      EXPECT_TRUE(drawn[s.marker].any()) << road << " leaves out " << s.name;
      if (drawn[s.marker].any()) {
        EXPECT_LE(drawn[s.marker].offset(want[s.marker]), slack) << road << ", shape " << s.name;
      }
    }
  };
  constexpr Size kSize{200, 150};
  const Picture rendered = drawn(dir, "render --quiet --size 200x150 {dir}scene.iv {dir}render.bmp", "render.bmp",
                                 kSize, std::string("kyrel_coin_") + row.name + ".bmp");
  if (!rendered.rgb.empty()) {
    const Picture coin = glPicture(text, kSize.width, kSize.height);
    expectShapes(pixelBounds(rendered), coin, row.renderSlack, "render");
    const std::vector<int> ours = markerBrightest(rendered), coins = markerBrightest(coin);
    for (const GlShape& s : shapes)
      EXPECT_GE(ours[s.marker], kLitShare * coins[s.marker]) << "render, shape " << s.name << " unlit";
  }
  const Picture printed = drawn(dir, "print --quiet {dir}scene.iv {dir}print.BMP", "print.BMP", kPage,
                                std::string("kyrel_coin_") + row.name + "_print.bmp");
  if (!printed.rgb.empty()) expectShapes(pixelBounds(printed), glPicture(text, kPage.width, kPage.height), kStrokeSlack, "print .BMP");
  const int pageWidth = kyrelhost::kHostPageMetrics[2], pageHeight = kyrelhost::kHostPageMetrics[3];
  const Picture onPage = glPicture(text, pageWidth, pageHeight);
  ASSERT_EQ(exporttest::kyrelCommand(dir, "print --quiet {dir}scene.iv {dir}print.dxf").status, 0);
  const std::map<std::string, Bounds> layers = dxfLayers(exporttest::readFile(dir.path("print.dxf")));
  std::vector<Bounds> byLayer(std::size(kMarkers));
  for (const GlShape& s : shapes)
    if (const auto at = layers.find(s.name); at != layers.end()) byLayer[s.marker] = at->second;
  expectShapes(byLayer, onPage, kStrokeSlack, "print .dxf");
  // The HP-GL plot has no colours: its lines together against Coin's shapes.
  ASSERT_EQ(exporttest::kyrelCommand(dir, "print --quiet {dir}scene.iv {dir}print.hpl").status, 0);
  Bounds all;
  for (const Bounds& b : patchBounds(onPage))
    if (b.any()) all.widen(b.left, b.top), all.widen(b.right, b.bottom);
  EXPECT_LE(linesBounds(printedLines(exporttest::readFile(dir.path("print.hpl")), true)).offset(all), kStrokeSlack)
      << "print .hpl";
  // The printer's PostScript at its own resolution, against Coin's picture
  // of its page a whole number of times smaller.
  ASSERT_EQ(exporttest::kyrelCommand(dir, "print --quiet --driver prdrv {dir}scene.iv {dir}print.ps").status, 0);
  const std::string ps = exporttest::readFile(dir.path("print.ps"));
  const Size page = postScriptPage(ps);
  const int shrink = std::max(1, page.width / kPage.width);
  const std::vector<std::vector<std::array<double, 4>>> inked = inkedLines(ps);
  std::vector<Bounds> byColour(std::size(kMarkers));
  for (size_t m = 0; m < inked.size(); ++m)
    for (const auto& l : inked[m]) byColour[m].widen(l[0] / shrink, l[1] / shrink), byColour[m].widen(l[2] / shrink, l[3] / shrink);
  expectShapes(byColour, glPicture(text, page.width / shrink, page.height / shrink), kStrokeSlack,
               "print --driver prdrv .ps");
}

INSTANTIATE_TEST_SUITE_P(Views, CoinRender, ::testing::ValuesIn(kGlRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace cameraview
