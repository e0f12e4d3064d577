// How `kyrel render` frames a file: a camera looking straight down (or
// up) the scene's up axis keeps its eye and its top, and a file that sets
// no viewpoint stands with its own up on top, in every import format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// `kyrel render` of a file copied into dir (the environment assignments in
// env before the command); the picture, empty when the render failed.
Picture rendered(const exporttest::TempDir& dir, const std::string& file, int width, int height,
                 const std::string& env = "") {
  std::filesystem::copy_file(dataFile(file), dir.path(file), std::filesystem::copy_options::overwrite_existing);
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
// picture and comes to a point at its top.  The Z-up formats once showed it
// on its apex, and Inventor's on its side.
TEST_P(FileUpOnTop, APyramidStandsOnItsBase) {
  const UpRow& row = GetParam();
  constexpr int kWidth = 160, kHeight = 120;
  exporttest::TempDir dir, home;
  storeExtrusionOptions(home);
  const Picture picture = rendered(dir, row.file, kWidth, kHeight, "KYREL_HOME='" + home.path("") + "' ");
  ASSERT_FALSE(picture.rgb.empty());
  const Footprint f = footprintOf(picture);
  ASSERT_FALSE(f.empty());
  const int widest = f.widestRow();
  EXPECT_GT(2 * widest, f.y0 + f.y1) << "widest at row " << widest << " of " << f.y0 << " to " << f.y1;
  const int tip = f.y0 + (f.y1 - f.y0) / 8;
  for (int y = f.y0; y <= tip; ++y)
    EXPECT_LT(3 * f.rowWidth[size_t(y)], f.rowWidth[size_t(widest)]) << "row " << y;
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
