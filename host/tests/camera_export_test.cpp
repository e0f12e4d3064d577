// A file's camera through every export that carries one, drawn back: VRML
// 97, VRML 1.0 and Inventor read back by `kyrel render`, POV-Ray's scene
// by povray, at landscape, portrait and square sizes.  Each picture shows
// the scene's markers where Coin's own camera of the original file puts
// them: the format's camera as Coin builds it (an Inventor camera's angle
// or height across the picture's smaller side, as Coin's viewers adjust
// it; a VRML 97 Viewpoint's field of view, the view's smallest angle),
// with the transformations above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "coin_camera.h"
#include "export_fixture.h"
#include "image_tools.h"
#include "render_pictures.h"

namespace cameraexport {

using coincamera::kMarkers;
using coincamera::Marker;
using coincamera::markerScene;
using coincamera::Spot;
using coincamera::Vec;
using renderpictures::Picture;

// ---- The table -------------------------------------------------------------------

struct CameraRow {
  const char* name;
  bool vrml;            // the original file: VRML 97, else Inventor
  const char* camera;   // its camera (and what stands above it), at the row's scale
  double scale;         // of the markers
};

// Perspective and parallel cameras, rolled, turned and mirrored, far and
// near, and at the scales README promises.
const CameraRow kRows[] = {
    {"vrml_front", true, "Viewpoint { position 0 0 20 }", 1},
    {"vrml_rolled_narrow", true, "Viewpoint { position 0 0 24 orientation 0 0 1 0.7 fieldOfView 0.6 }", 1},
    {"vrml_oblique", true,
     "Viewpoint { position 12 10 14 orientation -0.553611159 0.807201377 0.204794097 0.859436058 }", 1},
    {"vrml_turned_in_transform", true,
     "Transform { translation 1 2 0 rotation 1 1 0 0.5 children Viewpoint { position 0 0 20 } }", 1},
    {"inventor_after_matrix", false,
     "TransformSeparator { MatrixTransform { matrix 0 0 -1 0  0 1 0 0  1 0 0 0  2 1 0 1 } "
     "PerspectiveCamera { position 0 0 18 heightAngle 0.9 } }",
     1},
    {"inventor_parallel_scaled", false,
     "TransformSeparator { Transform { scaleFactor 2 2 2 rotation 0 0 1 0.3 } "
     "OrthographicCamera { position 0 0 10 height 7 } }",
     1},
    {"inventor_turned_wide", false,
     "PerspectiveCamera { position 15 0 0 orientation 0 1 0 1.5707963 heightAngle 1.1 }", 1},
    {"inventor_parallel_front", false, "OrthographicCamera { position 0 0 20 height 14 }", 1},
    {"inventor_parallel_far", false, "OrthographicCamera { position 0 0 100 height 14 }", 1},
    {"inventor_parallel_oblique", false,
     "OrthographicCamera { position 12 10 14 orientation -0.553611159 0.807201377 0.204794097 0.859436058 "
     "height 14 }", 1},
    // Under a mirroring transformation: the picture turned over.
    {"vrml_mirrored_x", true, "Transform { scale -1 1 1 children Viewpoint { position 3 1 20 orientation 0 1 0 0.2 } }",
     1},
    {"inventor_mirrored_y", false,
     "TransformSeparator { Transform { scaleFactor 1 -1 1 rotation 0 0 1 0.3 } "
     "PerspectiveCamera { position 2 -1 18 } }",
     1},
    {"inventor_parallel_mirrored_z", false,
     "TransformSeparator { Transform { scaleFactor 1 1 -1 rotation 0 1 0 0.4 } "
     "OrthographicCamera { position 0 2 -20 orientation 0 1 0 3.14159265 height 14 } }",
     1},
    {"vrml_oblique_1e5", true,
     "Viewpoint { position 1200000 1000000 1400000 orientation -0.553611159 0.807201377 0.204794097 0.859436058 }",
     1e5},
    {"vrml_rolled_1e6", true, "Viewpoint { position 0 0 20000000 orientation 0 0 1 1.57079633 }", 1e6},
    {"vrml_oblique_1e_minus7", true,
     "Viewpoint { position 1.2e-06 1e-06 1.4e-06 orientation -0.553611159 0.807201377 0.204794097 0.859436058 }",
     1e-7},
    // A parallel camera at the smallest and largest scales: VRML 97, which
    // has none, takes a perspective stand-in framed to the scene's size.
    {"inventor_parallel_oblique_1e_minus7", false,
     "OrthographicCamera { position 1.2e-06 1e-06 1.4e-06 orientation -0.553611159 0.807201377 0.204794097 "
     "0.859436058 height 1.4e-06 }",
     1e-7},
    {"inventor_parallel_oblique_1e6", false,
     "OrthographicCamera { position 12000000 10000000 14000000 orientation -0.553611159 0.807201377 0.204794097 "
     "0.859436058 height 14000000 }",
     1e6},
};

// The exports that carry the view, each drawn back: VRML 97, VRML 1.0 (the
// VRML tool's stored option), Inventor by `kyrel render`, POV-Ray's scene
// by povray.
struct Export {
  const char* name;
  const char* file;
  const char* vrmlOption;  // the VRML tool's stored option byte, or null
};
const Export kExports[] = {
    {"vrml97", "back.wrl", "\x00"}, {"vrml1", "back.wrl", "\x01"}, {"inventor", "back.iv", nullptr},
    {"povray", "scene.pov", nullptr}};

// The node types of VRML 97 (ISO/IEC 14772-1, section 6): all a VRML 97
// reader knows.  Coin reads its own nodes from VRML 2 text too (an
// OrthographicCamera among them), so a picture drawn back by Coin does
// not tell a VRML 97 export that strays from them.
const std::set<std::string> kVrml97Nodes = {
    "Anchor", "Appearance", "AudioClip", "Background", "Billboard", "Box", "Collision", "Color", "ColorInterpolator",
    "Cone", "Coordinate", "CoordinateInterpolator", "Cylinder", "CylinderSensor", "DirectionalLight", "ElevationGrid",
    "Extrusion", "Fog", "FontStyle", "Group", "ImageTexture", "IndexedFaceSet", "IndexedLineSet", "Inline", "LOD",
    "Material", "MovieTexture", "NavigationInfo", "Normal", "NormalInterpolator", "OrientationInterpolator",
    "PixelTexture", "PlaneSensor", "PointLight", "PointSet", "PositionInterpolator", "ProximitySensor",
    "ScalarInterpolator", "Script", "Shape", "Sound", "Sphere", "SphereSensor", "SpotLight", "Switch", "Text",
    "TextureCoordinate", "TextureTransform", "TimeSensor", "TouchSensor", "Transform", "Viewpoint",
    "VisibilitySensor", "WorldInfo"};

// The node types a VRML text names: each word a brace follows, outside
// comments and strings.
std::set<std::string> nodeTypesOf(const std::string& text) {
  std::set<std::string> types;
  std::string word, last;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += c;
      continue;
    }
    if (!word.empty()) last = std::exchange(word, std::string());
    if (c == '#') {
      at = std::min(text.find('\n', at), text.size());
    } else if (c == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at)
        if (text[at] == '\\') ++at;
    } else if (c == '{' && !last.empty()) {
      types.insert(last);
    }
    if (!std::isspace(static_cast<unsigned char>(c))) last.clear();
  }
  return types;
}

struct Size {
  int width, height;
};
// Landscape, portrait, square.
const Size kSizes[] = {{160, 120}, {120, 160}, {130, 130}};

// The export of file (in dir) drawn back at the size; empty, after a
// failure naming why, when the export or the drawing fails.
Picture drawnBack(const exporttest::TempDir& dir, const std::string& file, const Export& e, const Size& size,
                  const std::string& keepAs) {
  exporttest::TempDir home;
  std::string env = "KYREL_HOME='" + home.path("") + "' ";
  if (e.vrmlOption) std::ofstream(home.path("vrmlio.prf"), std::ios::binary).write(e.vrmlOption, 1);
  std::filesystem::remove(dir.path(e.file));
  const exporttest::KyrelRun run =
      exporttest::kyrelCommand(dir, "convert --quiet --yes {dir}" + file + " {dir}" + e.file, env);
  EXPECT_EQ(run.status, 0) << run.err;
  if (run.status != 0) return Picture();
  const std::string text = exporttest::readFile(dir.path(e.file));
  if (e.vrmlOption) {
    EXPECT_EQ(text.rfind(*e.vrmlOption ? "#VRML V1.0" : "#VRML V2.0", 0), 0u) << text.substr(0, 40);
  }
  if (e.vrmlOption && !*e.vrmlOption) {
    for (const std::string& type : nodeTypesOf(text))
      EXPECT_EQ(kVrml97Nodes.count(type), 1u) << type << " is no VRML 97 node";
  }
  const std::string w = std::to_string(size.width), h = std::to_string(size.height);
  if (std::string(e.name) == "povray") {
    imagetest::requireTool("povray");
    return renderpictures::povRayPicture(dir.path(""), size.width, size.height, keepAs + ".png");
  }
  const exporttest::KyrelRun render = exporttest::kyrelCommand(
      dir, "render --quiet --size " + w + "x" + h + " {dir}" + e.file + " {dir}back.bmp", env);
  Picture picture;
  EXPECT_EQ(render.status, 0) << render.err << "\n" << text.substr(0, 600);
  if (render.status != 0) return picture;
  EXPECT_TRUE(picture.read(dir.path("back.bmp"), size.width, size.height));
  renderpictures::keepPicture(dir.path("back.bmp"), keepAs + ".bmp");
  return picture;
}

// The middle of the drawn (not background) pixels within radius of a
// spot; count receives their number, coloured the number of them that
// show the colour.  POV-Ray's highlight whitens a face seen square on from
// the light at the eye, so there the colour may not tell the markers
// apart: their places do.
constexpr int kColourLean = 24;  // how far a marker's lit channels stand above its dark ones

void middleNear(const Picture& p, const Spot& spot, double radius, const std::array<int, 3>& rgb, int* count,
                int* coloured, double* x, double* y) {
  *count = *coloured = 0;
  double sx = 0, sy = 0;
  for (int py = 0; py < p.height; ++py)
    for (int px = 0; px < p.width; ++px) {
      if (std::hypot(px + 0.5 - spot.x, py + 0.5 - spot.y) >= radius || p.isBackground(px, py)) continue;
      ++*count, sx += px + 0.5, sy += py + 0.5;
      int lit = 255, dark = 0;
      for (int k = 0; k < 3; ++k)
        if (rgb[size_t(k)]) lit = std::min(lit, p.at(px, py, k));
        else dark = std::max(dark, p.at(px, py, k));
      if (lit > dark + kColourLean) ++*coloured;
    }
  if (*count) *x = sx / *count, *y = sy / *count;
}

// A marker stands in line with the white box (reach: the half diagonals
// of both) when the sight line to it passes the origin that near: behind
// the box it hides, before it the box's pixels surround it.
bool inLineWithTheBox(const Vec& marker, const coincamera::CoinView& view, double reach) {
  Vec d;
  for (size_t k = 0; k < 3; ++k) d[k] = view.parallel ? view.way[k] : marker[k] - view.eye[k];
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // The point of the sight line nearest the origin, d times t back from
  // the marker.
  const double t = (marker[0] * d[0] + marker[1] * d[1] + marker[2] * d[2]) / dd;
  Vec nearest;
  for (size_t k = 0; k < 3; ++k) nearest[k] = marker[k] - t * d[k];
  return std::hypot(nearest[0], nearest[1], nearest[2]) < reach;
}

class CameraExport : public ::testing::TestWithParam<CameraRow> {};

// Every marker in plain sight well inside the picture shows where Coin's
// camera of the original file puts it, in each export drawn back at each
// size in turn.
TEST_P(CameraExport, DrawsEachMarkerWhereCoinsCameraPutsIt) {
  const CameraRow& row = GetParam();
  const std::string scene = markerScene(row.vrml, row.camera, row.scale);
  exporttest::TempDir dir;
  const std::string file = row.vrml ? "original.wrl" : "original.iv";
  std::ofstream(dir.path(file)) << scene;
  // The markers' centres, then the origin.
  std::vector<Vec> points;
  for (const Marker& m : kMarkers) points.push_back({m.at[0] * row.scale, m.at[1] * row.scale, m.at[2] * row.scale});
  points.push_back({0, 0, 0});
  size_t index = size_t(&row - kRows);
  for (const Export& e : kExports) {
    const Size& size = kSizes[index++ % std::size(kSizes)];
    SCOPED_TRACE(std::string(e.name) + " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
    const coincamera::CoinView coin = coincamera::coinView(scene, size.width, size.height, points);
    ASSERT_TRUE(coin.found);
    ASSERT_EQ(coin.spots.size(), points.size());
    const Picture back = drawnBack(dir, file, e, size, std::string("camera_export_") + row.name + "_" + e.name);
    ASSERT_FALSE(back.rgb.empty());
    // Markers nearer the edge than kMargin are not judged; a marker's
    // middle lies within kBound pixels of its centre's spot.  It is looked
    // for within kNear of the way to the nearest other spot: its own
    // pixels lie within a quarter of it.
    constexpr double kMargin = 12, kBound = 2.5, kNear = 0.4;
    int judged = 0;
    for (size_t i = 0; i < std::size(kMarkers); ++i) {
      const Spot& s = coin.spots[i];
      if (!s.shown || s.x < kMargin || s.x > size.width - kMargin || s.y < kMargin || s.y > size.height - kMargin ||
          inLineWithTheBox(points[i], coin, 2.6 * row.scale))
        continue;
      double nearest = HUGE_VAL;
      for (size_t j = 0; j < coin.spots.size(); ++j)
        if (j != i) nearest = std::min(nearest, std::hypot(coin.spots[j].x - s.x, coin.spots[j].y - s.y));
      int count = 0, coloured = 0;
      double x = 0, y = 0;
      middleNear(back, s, kNear * nearest, kMarkers[i].rgb, &count, &coloured, &x, &y);
      ++judged;
      ASSERT_GT(count, 0) << kMarkers[i].name << " expected at " << s.x << ", " << s.y;
      if (std::string(e.name) != "povray") {
        EXPECT_GT(coloured, 0) << kMarkers[i].name << " drawn in another colour";
      }
      EXPECT_NEAR(x, s.x, kBound) << kMarkers[i].name;
      EXPECT_NEAR(y, s.y, kBound) << kMarkers[i].name;
    }
    EXPECT_GE(judged, 2) << "the row shows too few markers to judge";
  }
}

// The lister finds a node type Coin reads but VRML 97 lacks, and takes
// nothing in a comment or a string for a node.
TEST(Vrml97Nodes, TheListerFindsEveryTypeAndNothingElse) {
  const std::string text = "#VRML V2.0 utf8\nDEF Cam Group { children [ OrthographicCamera{ } ] } # Cube {\n"
                           "WorldInfo { info \"Box { \\\" Cone {\" }\n";
  EXPECT_EQ(nodeTypesOf(text), (std::set<std::string>{"Group", "OrthographicCamera", "WorldInfo"}));
  EXPECT_EQ(kVrml97Nodes.size(), 54u);
  EXPECT_EQ(kVrml97Nodes.count("OrthographicCamera"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraExport, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace cameraexport
