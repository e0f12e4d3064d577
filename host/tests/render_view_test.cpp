// How `kyrel render` frames a file: a camera looking straight down (or
// up) the scene's up axis keeps its eye and its top, and a file that sets
// no viewpoint stands with its own up on top, in every import format.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "coin_camera.h"
#include "export_fixture.h"
#include "image_tools.h"
#include "render_pictures.h"

namespace framingtest {

using renderpictures::Picture;

std::string dataFile(const std::string& name) { return std::string(KYREL_VIEW_DATA) + "/" + name; }

// The part of a picture that is not background: its box and the width of
// each of its rows.
struct Footprint {
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  std::vector<int> rowWidth;  // by picture row, 0 outside the box

  bool empty() const { return x1 < x0; }
  // The row at which the footprint is widest, the lowest of equals.
  int widestRow() const {
    int best = y0;
    for (int y = y0; y <= y1; ++y)
      if (rowWidth[size_t(y)] >= rowWidth[size_t(best)]) best = y;
    return best;
  }
};

Footprint footprintOf(const Picture& p) {
  Footprint f;
  f.x0 = p.width, f.y0 = p.height;
  f.rowWidth.assign(size_t(p.height), 0);
  for (int y = 0; y < p.height; ++y) {
    int left = p.width, right = -1;
    for (int x = 0; x < p.width; ++x)
      if (!p.isBackground(x, y)) left = std::min(left, x), right = std::max(right, x);
    if (right < left) continue;
    f.rowWidth[size_t(y)] = right - left + 1;
    f.x0 = std::min(f.x0, left), f.x1 = std::max(f.x1, right);
    f.y0 = std::min(f.y0, y), f.y1 = std::max(f.y1, y);
  }
  return f;
}

// `kyrel render` of a file in dir (the environment assignments in env
// before the command); the picture, empty when the render failed.
Picture renderedIn(const exporttest::TempDir& dir, const std::string& file, int width, int height,
                   const std::string& env = "") {
  const exporttest::KyrelRun run = exporttest::kyrelCommand(
      dir,
      "render --quiet --size " + std::to_string(width) + "x" + std::to_string(height) + " {dir}" + file + " {dir}" +
          file + ".bmp",
      env);
  Picture picture;
  EXPECT_EQ(run.status, 0) << file << ": " << run.err;
  if (run.status != 0) return picture;
  EXPECT_TRUE(picture.read(dir.path(file + ".bmp"), width, height)) << file;
  renderpictures::keepPicture(dir.path(file + ".bmp"), "kyrel_" + file + ".bmp");
  return picture;
}

// The same of a test data file copied into dir.
Picture rendered(const exporttest::TempDir& dir, const std::string& file, int width, int height,
                 const std::string& env = "") {
  std::filesystem::copy_file(dataFile(file), dir.path(file), std::filesystem::copy_options::overwrite_existing);
  return renderedIn(dir, file, width, height, env);
}

// ---- A view straight down the up axis -----------------------------------------

struct DownRow {
  const char* name;
  const char* file;
  double bound;  // of the masked RMSE beside POV-Ray's picture
};

// A VRML viewpoint 100 above a box looking straight down at it, and an
// Inventor camera in its default orientation (looking down its -z, which
// the reader's axes turn to the scene's -y).  Both once rendered nothing:
// the eye moved sideways turned the view off its target.  Without
// oversampling (POV-Ray's pictures have none) both pictures measure 0: a
// box's face seen square on, lit from the eye.
const DownRow kDownRows[] = {
    {"vrml_viewpoint_straight_down", "viewpoint_straight_down.wrl", 0.01},
    {"inventor_camera_default_orientation", "camera_default_orientation.iv", 0.01},
};

class ViewDownTheUpAxis : public ::testing::TestWithParam<DownRow> {};

// The file's camera looks at the middle of its scene: the picture shows it
// there, as POV-Ray draws our POV-Ray export of the file.
TEST_P(ViewDownTheUpAxis, ShowsTheSceneInTheMiddleAsPovRayDrawsIt) {
  imagetest::requireTool("povray");
  const DownRow& row = GetParam();
  constexpr int kWidth = 320, kHeight = 240;
  exporttest::TempDir dir;
  const Picture ours = rendered(dir, row.file, kWidth, kHeight);
  ASSERT_FALSE(ours.rgb.empty());
  const Footprint f = footprintOf(ours);
  ASSERT_FALSE(f.empty());
  EXPECT_NEAR(f.x0 + f.x1, kWidth - 1, 2) << "the scene's box is centred across the picture";
  EXPECT_NEAR(f.y0 + f.y1, kHeight - 1, 2) << "and down it";

  const exporttest::KyrelRun exported =
      exporttest::kyrelCommand(dir, std::string("convert --quiet {dir}") + row.file + " {dir}scene.pov");
  ASSERT_EQ(exported.status, 0) << exported.err;
  const Picture theirs =
      renderpictures::povRayPicture(dir.path(""), kWidth, kHeight, std::string("kyrel_") + row.file + ".pov.png");
  ASSERT_FALSE(theirs.rgb.empty());
  const double rms = renderpictures::rmsOverScene(ours, theirs);
  ASSERT_GE(rms, 0);
  EXPECT_LT(rms, row.bound);
}

INSTANTIATE_TEST_SUITE_P(Files, ViewDownTheUpAxis, ::testing::ValuesIn(kDownRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The viewpoint straight down over its box, the whole scene scaled from
// 10^-4 to 100, draws the picture it draws at scale 1: the view down the
// up axis measures no length in absolute units.
TEST(ViewDownTheUpAxisScaled, DrawsThePictureOfScaleOne) {
  constexpr int kWidth = 80, kHeight = 60;
  exporttest::TempDir dir;
  Picture unit;
  for (const double scale : {1.0, 1e-4, 1e2}) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "#VRML V2.0 utf8\nViewpoint { position 0 %.9g 0 orientation 1 0 0 -1.5707963 }\n"
                  "Shape { geometry Box { size %.9g %.9g %.9g } }\n",
                  100 * scale, 10 * scale, 10 * scale, 10 * scale);
    std::ofstream(dir.path("down.wrl")) << text;
    const exporttest::KyrelRun run = exporttest::kyrelCommand(
        dir, "render --quiet --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                 " {dir}down.wrl {dir}down.bmp");
    ASSERT_EQ(run.status, 0) << scale << ": " << run.err;
    Picture picture;
    ASSERT_TRUE(picture.read(dir.path("down.bmp"), kWidth, kHeight));
    if (scale == 1) {
      unit = picture;
      ASSERT_FALSE(footprintOf(unit).empty());
      continue;
    }
    EXPECT_LT(renderpictures::rmsOverScene(unit, picture), 0.02) << "at scale " << scale;
  }
}

// A camera straight down or up its file's up axis keeps the top the
// file's own camera has: a small box placed where that top is shows
// above the large box the camera looks at.  VRML's cameras (and
// Inventor's) look down their -z with +y on top, turned by their
// orientation: a quarter turn about x down gives -z on top, up gives +z.
struct TopRow {
  const char* name;
  const char* file;
  const char* text;
};

const TopRow kTopRows[] = {
    {"vrml_looking_down", "down.wrl",
     "#VRML V2.0 utf8\nViewpoint { position 0 100 0 orientation 1 0 0 -1.5707963 }\n"
     "Shape { geometry Box { size 10 10 10 } }\n"
     "Transform { translation 0 0 -15 children Shape { geometry Box { size 2 2 2 } } }\n"},
    {"vrml_looking_up", "up.wrl",
     "#VRML V2.0 utf8\nViewpoint { position 0 -100 0 orientation 1 0 0 1.5707963 }\n"
     "Shape { geometry Box { size 10 10 10 } }\n"
     "Transform { translation 0 0 15 children Shape { geometry Box { size 2 2 2 } } }\n"},
    {"inventor_default_camera", "front.iv",
     "#Inventor V2.1 ascii\nSeparator { PerspectiveCamera { position 0 0 100 } Cube { width 10 height 10 depth 10 }\n"
     "Translation { translation 0 15 0 } Cube { width 2 height 2 depth 2 } }\n"},
    {"inventor_looking_down", "down.iv",
     "#Inventor V2.1 ascii\nSeparator { PerspectiveCamera { position 0 100 0 orientation 1 0 0 -1.5707963 }\n"
     "Cube { width 10 height 10 depth 10 } Translation { translation 0 0 -15 } Cube { width 2 height 2 depth 2 } }\n"},
};

class CameraTop : public ::testing::TestWithParam<TopRow> {};

TEST_P(CameraTop, StaysOnTop) {
  const TopRow& row = GetParam();
  constexpr int kWidth = 160, kHeight = 120;
  exporttest::TempDir dir;
  std::ofstream(dir.path(row.file)) << row.text;
  const exporttest::KyrelRun run = exporttest::kyrelCommand(
      dir, "render --quiet --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " {dir}" + row.file +
               " {dir}out.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  Picture picture;
  ASSERT_TRUE(picture.read(dir.path("out.bmp"), kWidth, kHeight));
  const Footprint f = footprintOf(picture);
  ASSERT_FALSE(f.empty());
  // The large box is about the middle; the small one reaches far above it.
  EXPECT_NEAR(f.x0 + f.x1, kWidth - 1, 2);
  EXPECT_GT(kHeight / 2 - f.y0, 2 * (f.y1 - kHeight / 2)) << "rows " << f.y0 << " to " << f.y1;
}

INSTANTIATE_TEST_SUITE_P(Files, CameraTop, ::testing::ValuesIn(kTopRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A file's camera whole -------------------------------------------------------

// The exports that carry the view, each drawn back: by `kyrel render` for
// the formats it reads, by POV-Ray for its own.
const char* const kViewExports[] = {".wrl", ".iv", ".pov"};

// The export of file (in dir) to ext drawn back at width x height; POV-Ray's
// picture is kept as povKeep.  Empty, after a failure naming why, when the
// export or the drawing fails.
Picture drawnBack(const exporttest::TempDir& dir, const std::string& file, const std::string& ext, int width,
                  int height, const std::string& env, const std::string& povKeep) {
  const std::string exported = ext == ".pov" ? "scene.pov" : "back" + ext;
  const exporttest::KyrelRun run =
      exporttest::kyrelCommand(dir, "convert --quiet --yes {dir}" + file + " {dir}" + exported, env);
  EXPECT_EQ(run.status, 0) << run.err;
  if (run.status != 0) return Picture();
  if (ext != ".pov") return renderedIn(dir, exported, width, height, env);
  imagetest::requireTool("povray");
  return renderpictures::povRayPicture(dir.path(""), width, height, povKeep);
}

// A camera node and the camera it stands for in the file's frame: the
// orientation (axis, angle in radians) that turns the format's view along
// -z with +y on top, and whether it is a perspective camera.  Where the
// camera puts each marker comes from Coin's own camera of the file.
struct CameraPictureRow {
  const char* name;
  const char* file;
  const char* node;
  std::array<double, 4> orientation;
  double lens;   // the camera's angle (radians); 0 for a parallel camera
  double reach;  // of the markers from the origin
};

constexpr double kQuarter = std::numbers::pi / 2, kHalf = std::numbers::pi;
// VRML's and Inventor's default lens.
constexpr double kDefaultLens = std::numbers::pi / 4;

const CameraPictureRow kCameraPictureRows[] = {
    {"vrml_level", "c.wrl", "Viewpoint { position 0 0 12 }", {0, 0, 1, 0}, kDefaultLens, 3},
    {"vrml_rolled_quarter", "c.wrl", "Viewpoint { position 0 0 12 orientation 0 0 1 1.5707963 }", {0, 0, 1, kQuarter}, kDefaultLens, 3},
    {"vrml_rolled_half", "c.wrl", "Viewpoint { position 0 0 12 orientation 0 0 1 3.1415927 }", {0, 0, 1, kHalf}, kDefaultLens, 3},
    {"vrml_straight_down", "c.wrl", "Viewpoint { position 0 12 0 orientation 1 0 0 -1.5707963 }", {1, 0, 0, -kQuarter}, kDefaultLens, 3},
    {"vrml_straight_up", "c.wrl", "Viewpoint { position 0 -12 0 orientation 1 0 0 1.5707963 }", {1, 0, 0, kQuarter}, kDefaultLens, 3},
    {"vrml_along_minus_x", "c.wrl", "Viewpoint { position 12 0 0 orientation 0 1 0 1.5707963 }", {0, 1, 0, kQuarter}, kDefaultLens, 3},
    {"vrml_along_plus_z_narrow", "c.wrl", "Viewpoint { position 0 0 -12 orientation 0 1 0 3.1415927 fieldOfView 0.6 }",
     {0, 1, 0, kHalf}, 0.6, 3},
    {"vrml_defaults", "c.wrl", "Viewpoint { description \"start\" }", {0, 0, 1, 0}, kDefaultLens, 3},
    {"inventor_rolled_quarter", "c.iv", "PerspectiveCamera { position 0 0 12 orientation 0 0 1 1.5707963 }",
     {0, 0, 1, kQuarter}, kDefaultLens, 3},
    {"inventor_straight_down", "c.iv", "PerspectiveCamera { position 0 12 0 orientation 1 0 0 -1.5707963 }",
     {1, 0, 0, -kQuarter}, kDefaultLens, 3},
    {"inventor_along_minus_x_rolled", "c.iv", "PerspectiveCamera { position 12 0 0 orientation 1 1 1 2.0943951 }",
     {1, 1, 1, 2 * std::numbers::pi / 3}, kDefaultLens, 3},
    {"inventor_defaults", "c.iv", "PerspectiveCamera { }", {0, 0, 1, 0}, kDefaultLens, 0.3},
    {"inventor_parallel_down", "c.iv", "OrthographicCamera { position 0 12 0 orientation 1 0 0 -1.5707963 height 10 }",
     {1, 0, 0, -kQuarter}, 0, 3},
    {"inventor_parallel_rolled_half", "c.iv",
     "OrthographicCamera { position 0 0 12 orientation 0 0 1 3.1415927 height 10 }",
     {0, 0, 1, kHalf}, 0, 3},
    {"inventor_parallel_defaults", "c.iv", "OrthographicCamera { }", {0, 0, 1, 0}, 0, 0.6},
};

using Vec = std::array<double, 3>;

double dotOf(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec crossOf(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// v turned about the orientation's axis by its angle (Rodrigues' formula).
Vec turnedBy(const std::array<double, 4>& o, const Vec& v) {
  const double n = std::hypot(o[0], o[1], o[2]);
  const Vec k{o[0] / n, o[1] / n, o[2] / n};
  const Vec kv = crossOf(k, v);
  const double c = std::cos(o[3]), s = std::sin(o[3]), kdv = dotOf(k, v);
  Vec out;
  for (size_t i = 0; i < 3; ++i) out[i] = v[i] * c + kv[i] * s + k[i] * kdv * (1 - c);
  return out;
}


struct Marker {
  const char* name;
  Vec along;  // the axis it stands on
  int channel;  // the colour it shows
};

const Marker kMarkers[] = {{"red +x", {1, 0, 0}, 0}, {"green +y", {0, 1, 0}, 1}, {"blue +z", {0, 0, 1}, 2}};

// The three markers (cubes a quarter of their reach wide) seen by the row's
// camera node, in the row's format.
std::string cameraScene(const CameraPictureRow& row, const char* node = nullptr) {
  const bool vrml = std::string(row.file).ends_with(".wrl");
  std::ostringstream text;
  text << (vrml ? "#VRML V2.0 utf8\n" : "#Inventor V2.1 ascii\nSeparator {\n") << (node ? node : row.node) << "\n";
  const double side = row.reach / 4;
  for (const Marker& m : kMarkers) {
    const Vec colour{double(m.channel == 0), double(m.channel == 1), double(m.channel == 2)};
    const Vec at{m.along[0] * row.reach, m.along[1] * row.reach, m.along[2] * row.reach};
    if (vrml)
      text << "Transform { translation " << at[0] << " " << at[1] << " " << at[2]
           << " children Shape { appearance Appearance { material Material { diffuseColor " << colour[0] << " "
           << colour[1] << " " << colour[2] << " } } geometry Box { size " << side << " " << side << " " << side
           << " } } }\n";
    else
      text << "Separator { Translation { translation " << at[0] << " " << at[1] << " " << at[2]
           << " } Material { diffuseColor " << colour[0] << " " << colour[1] << " " << colour[2]
           << " } Cube { width " << side << " height " << side << " depth " << side << " } }\n";
  }
  if (!vrml) text << "}\n";
  return text.str();
}

// The middle of the pixels whose colour leans to the channel (a face seen
// square on, lit from the eye, shows it pale, nearly white); count
// receives their number.
void colourMiddle(const Picture& p, int channel, int* count, double* x, double* y) {
  // How far the channel stands above the others: grey and black stand
  // nowhere, POV-Ray's highlight on a face seen square on barely.
  constexpr int kLean = 6;
  *count = 0;
  double sx = 0, sy = 0;
  for (int py = 0; py < p.height; ++py)
    for (int px = 0; px < p.width; ++px) {
      const int c = p.at(px, py, channel), a = p.at(px, py, (channel + 1) % 3), b = p.at(px, py, (channel + 2) % 3);
      if (c > std::max(a, b) + kLean) ++*count, sx += px, sy += py;
    }
  if (*count) *x = sx / *count, *y = sy / *count;
}

class CameraPicture : public ::testing::TestWithParam<CameraPictureRow> {};

constexpr int kCameraWidth = 160, kCameraHeight = 120;

// Every marker Coin's camera of the file shows well inside the picture
// shows where that camera puts it.
void expectMarkersWhereTheCameraPutsThem(const CameraPictureRow& row, const Picture& picture) {
  // Markers nearer the picture's edge than this are not judged; a marker's
  // middle lies within kSpotBound pixels of its centre's spot.
  constexpr double kMargin = 10, kSpotBound = 2.5;
  std::vector<coincamera::Vec> centres;
  for (const Marker& m : kMarkers) centres.push_back({m.along[0] * row.reach, m.along[1] * row.reach, m.along[2] * row.reach});
  // VRML 97 puts a Viewpoint that gives no position at 0 0 10, where Coin's
  // node holds the origin: Coin's camera of the file is asked with the
  // format's default written out.
  const bool vrmlDefaultEye = std::string(row.node).starts_with("Viewpoint") &&
                              std::string(row.node).find("position") == std::string::npos;
  const std::string yardstick =
      vrmlDefaultEye ? cameraScene(row, "Viewpoint { position 0 0 10 }") : cameraScene(row);
  const coincamera::CoinView coin = coincamera::coinView(yardstick, kCameraWidth, kCameraHeight, centres);
  ASSERT_TRUE(coin.found);
  int judged = 0;
  for (size_t k = 0; k < std::size(kMarkers); ++k) {
    const Marker& m = kMarkers[k];
    const double x = coin.spots[k].x, y = coin.spots[k].y;
    if (!coin.spots[k].shown || x < kMargin || x > kCameraWidth - kMargin || y < kMargin ||
        y > kCameraHeight - kMargin)
      continue;
    ++judged;
    int count = 0;
    double mx = 0, my = 0;
    colourMiddle(picture, m.channel, &count, &mx, &my);
    ASSERT_GT(count, 0) << m.name << " expected at " << x << ", " << y;
    EXPECT_NEAR(mx, x, kSpotBound) << m.name;
    EXPECT_NEAR(my, y, kSpotBound) << m.name;
  }
  EXPECT_GT(judged, 1) << "the row shows too few markers to judge";
}

// The eye, the direction, the roll, the lens or the parallel width, and
// the defaults of the fields a node leaves out, in the direct render and
// in each export of the view drawn back (VRML 97, which has no parallel
// camera, by the perspective stand-in it writes for one).
TEST_P(CameraPicture, ShowsEachMarkerWhereTheCameraPutsIt) {
  const CameraPictureRow& row = GetParam();
  exporttest::TempDir dir;
  std::ofstream(dir.path(row.file)) << cameraScene(row);
  const Picture picture = renderedIn(dir, row.file, kCameraWidth, kCameraHeight);
  ASSERT_FALSE(picture.rgb.empty());
  renderpictures::keepPicture(dir.path(std::string(row.file) + ".bmp"),
                              std::string("kyrel_camera_") + row.name + ".bmp");
  expectMarkersWhereTheCameraPutsThem(row, picture);
  for (const std::string ext : kViewExports) {
    SCOPED_TRACE(ext);
    const Picture back = drawnBack(dir, row.file, ext, kCameraWidth, kCameraHeight, "",
                                   std::string("kyrel_camera_") + row.name + ".pov.png");
    ASSERT_FALSE(back.rgb.empty());
    expectMarkersWhereTheCameraPutsThem(row, back);
  }
}

// The web player, which this system does not draw back, takes the same
// camera into its (gzip-compressed) stream's view record: eye, target and
// up, big-endian floats in the scene's frame, which is the VRML files' own.
TEST(WebPlayerStream, CarriesTheCameraWhole) {
  for (const CameraPictureRow& row : kCameraPictureRows) {
    if (!std::string(row.file).ends_with(".wrl")) continue;
    SCOPED_TRACE(row.name);
    exporttest::TempDir dir;
    std::ofstream(dir.path(row.file)) << cameraScene(row);
    const exporttest::KyrelRun run =
        exporttest::kyrelCommand(dir, "convert --quiet {dir}" + std::string(row.file) + " {dir}scene.z3d");
    ASSERT_EQ(run.status, 0) << run.err;
    const imagetest::ToolRun unpacked =
        imagetest::runTool("gzip -dc '" + dir.path("scene.z3d") + "' > '" + dir.path("scene.raw") + "'");
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    std::ifstream in(dir.path("scene.raw"), std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = stream.find("VIEW");
    constexpr size_t kViewFloats = 9;
    ASSERT_LE(at + 4 + 4 * kViewFloats, stream.size());
    double v[kViewFloats];
    for (size_t k = 0; k < kViewFloats; ++k) {
      uint32_t bits = 0;
      for (size_t b = 0; b < 4; ++b) bits = bits << 8 | uint8_t(stream[at + 4 + 4 * k + b]);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      v[k] = f;
    }
    const Vec way{v[3] - v[0], v[4] - v[1], v[5] - v[2]}, up{v[6], v[7], v[8]};
    const Vec wayFile = turnedBy(row.orientation, {0, 0, -1}), upFile = turnedBy(row.orientation, {0, 1, 0});
    const double wayLength = std::sqrt(dotOf(way, way)), upLength = std::sqrt(dotOf(up, up));
    ASSERT_GT(wayLength, 0);
    ASSERT_GT(upLength, 0);
    EXPECT_NEAR(dotOf(way, wayFile) / wayLength, 1, 1e-4);
    EXPECT_NEAR(dotOf(up, upFile) / upLength, 1, 1e-4);
  }
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraPicture, ::testing::ValuesIn(kCameraPictureRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A file's own up on top -----------------------------------------------------

// A pyramid 4 high on a base 2 wide, in each import format as the format's
// files stand: on the x-y plane, +z up, in STL, DXF and IGES, on the x-z
// plane, +y up, in OBJ, VRML and Inventor.  An Illustrator drawing lies on
// the scene's floor, its y going away from the eye: a triangle, its apex
// up the drawing, extruded a unit high.
struct UpRow {
  const char* library;  // the import tool
  const char* file;
};

const UpRow kUpRows[] = {
    {"stlx", "pyramid.stl"},   {"dxfio", "pyramid.dxf"}, {"igesin", "pyramid.igs"}, {"objx", "pyramid.obj"},
    {"vrmlio", "pyramid.wrl"}, {"ivx", "pyramid.iv"},    {"aiio", "triangle.ai"},
};

// The Illustrator tool's stored options (its io_epsf.prf, host order):
// cubic pieces in 5 segments, outlines extruded and capped, 1 unit high.
void storeExtrusionOptions(const exporttest::TempDir& home) {
  const int32_t segments = 5;
  const uint8_t flags[4] = {1, 1, 0, 0};
  const float height = 1;
  std::string bytes(reinterpret_cast<const char*>(&segments), sizeof segments);
  bytes.append(reinterpret_cast<const char*>(flags), sizeof flags);
  bytes.append(reinterpret_cast<const char*>(&height), sizeof height);
  std::ofstream(home.path("io_epsf.prf"), std::ios::binary) << bytes;
}

class FileUpOnTop : public ::testing::TestWithParam<UpRow> {};

// Standing on its base, the pyramid is widest in the lower half of its
// picture and comes to a point at its top.
void expectStandingOnItsBase(const Footprint& f) {
  ASSERT_FALSE(f.empty());
  const int widest = f.widestRow();
  EXPECT_GT(2 * widest, f.y0 + f.y1) << "widest at row " << widest << " of " << f.y0 << " to " << f.y1;
  const int tip = f.y0 + (f.y1 - f.y0) / 8;
  for (int y = f.y0; y <= tip; ++y)
    EXPECT_LT(3 * f.rowWidth[size_t(y)], f.rowWidth[size_t(widest)]) << "row " << y;
}

// The Z-up formats once showed the pyramid on its apex, and Inventor's on
// its side.
TEST_P(FileUpOnTop, APyramidStandsOnItsBase) {
  const UpRow& row = GetParam();
  constexpr int kWidth = 160, kHeight = 120;
  exporttest::TempDir dir, home;
  storeExtrusionOptions(home);
  const Picture picture = rendered(dir, row.file, kWidth, kHeight, "KYREL_HOME='" + home.path("") + "' ");
  ASSERT_FALSE(picture.rgb.empty());
  expectStandingOnItsBase(footprintOf(picture));
}

// Each export of the file, drawn back, shows the pyramid where the direct
// render does, on its base: the exported camera keeps the view's up.  Once
// the VRML and Inventor exports of the Z-up formats drew it on its apex.
TEST_P(FileUpOnTop, EachExportOfTheViewDrawsThePyramidAsTheDirectRender) {
  const UpRow& row = GetParam();
  constexpr int kWidth = 160, kHeight = 120;
  // The exports' pictures place the pyramid within this many pixels of
  // the direct render's.
  constexpr int kPlaceBound = 2;
  exporttest::TempDir dir, home;
  storeExtrusionOptions(home);
  const std::string env = "KYREL_HOME='" + home.path("") + "' ";
  const Picture direct = rendered(dir, row.file, kWidth, kHeight, env);
  ASSERT_FALSE(direct.rgb.empty());
  const Footprint expected = footprintOf(direct);
  for (const std::string ext : kViewExports) {
    SCOPED_TRACE(ext);
    const Picture back =
        drawnBack(dir, row.file, ext, kWidth, kHeight, env, std::string("kyrel_") + row.library + "_back.pov.png");
    ASSERT_FALSE(back.rgb.empty());
    const Footprint f = footprintOf(back);
    expectStandingOnItsBase(f);
    EXPECT_NEAR(f.x0, expected.x0, kPlaceBound);
    EXPECT_NEAR(f.x1, expected.x1, kPlaceBound);
    EXPECT_NEAR(f.y0, expected.y0, kPlaceBound);
    EXPECT_NEAR(f.y1, expected.y1, kPlaceBound);
  }
}

INSTANTIATE_TEST_SUITE_P(ImportTools, FileUpOnTop, ::testing::ValuesIn(kUpRows),
                         [](const auto& info) { return std::string(info.param.library); });

// The table holds every import tool `kyrel tools` lists.
TEST(FileUpOnTopTable, HoldsEveryImportTool) {
  exporttest::TempDir dir;
  const exporttest::KyrelRun run = exporttest::kyrelCommand(dir, "tools --quiet");
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<std::string> listed, rows;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string library, does;
    if (words >> library >> does && does.find("import") != std::string::npos) listed.insert(library);
  }
  for (const UpRow& row : kUpRows) rows.insert(row.library);
  EXPECT_FALSE(listed.empty());
  EXPECT_EQ(listed, rows);
}

}  // namespace framingtest
