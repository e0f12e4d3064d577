// A file's camera takes nothing out of a conversion: files whose camera
// stands before, behind and beside their shapes, parallel and under
// transformations (data/cameras), converted into every export format, hold
// the triangles, the area and the box Coin reads in the original.  Each
// output is read by its outside reader where the machine has one that
// gives faces (Coin for VRML and Inventor, Open CASCADE's points for the
// box of IGES, whose meshes are paths), else by the faces its file lists
// (facing_volume.py --figures).  The figures are compared free of each
// format's declared axes and scale: the area over the box's largest side
// squared, and the box's sides, in order of size, over its largest.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "convert_fixture.h"

namespace convertcamera {
namespace {

constexpr const char* kFormats[] = {".stl", ".obj", ".wrl", ".iv",  ".dxf", ".igs", ".pov", ".rib", ".3DGF",
                                    ".cob", ".lws", ".c4d", ".rds", ".car", ".db",  ".nmo", ".z3d"};
constexpr double kTolerance = 1e-3;

struct Shape {
  bool read = false;
  long triangles = -1;  // -1 where the reading does not count them
  double area = -1;     // -1 where it gives none
  std::vector<convertest::Point> corners;
  std::string says;
};

Shape fromCoin(const std::string& path) {
  const convertest::Figures f = convertest::coinFigures(path, true);
  Shape s{f.read, f.triangles, f.area, {}, f.says};
  for (const auto& p : f.points) s.corners.push_back({p[0], p[1], p[2]});
  return s;
}

// The faces each file lists, read in one run: per file "triangles area
// xmin ymin zmin xmax ymax zmax", then the counts of nets, warped faces
// and curves, none of which these files hold.
std::vector<Shape> fromFaceLists(const std::vector<std::string>& paths) {
  std::string command = "/usr/bin/python3 '" FACING_VOLUME_SCRIPT "' --figures";
  for (const std::string& path : paths) command += " '" + path + "'";
  const auto run = exporttest::runCommand(command);
  std::vector<Shape> shapes(paths.size());
  std::istringstream lines(run.out);
  for (Shape& s : shapes) {
    s.says = run.out;
    std::string figures, nets, warped, curves, polylines;
    if (run.status != 0 || !std::getline(lines, figures) || !std::getline(lines, nets) ||
        !std::getline(lines, warped) || !std::getline(lines, curves) || !std::getline(lines, polylines))
      continue;
    std::istringstream in(figures);
    std::array<double, 6> box{};
    s.read = bool(in >> s.triangles >> s.area);
    if (in >> box[0] >> box[1] >> box[2] >> box[3] >> box[4] >> box[5])
      s.corners = {{box[0], box[1], box[2]}, {box[3], box[4], box[5]}};
  }
  return shapes;
}

// The box's sides in order of size, over the largest; empty without one.
std::vector<double> relativeSides(const std::vector<convertest::Point>& corners) {
  if (corners.empty()) return {};
  std::array<double, 3> lo, hi;
  lo.fill(std::numeric_limits<double>::infinity());
  hi.fill(-std::numeric_limits<double>::infinity());
  for (const auto& p : corners)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  std::vector<double> sides = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  std::sort(sides.begin(), sides.end());
  for (double& side : sides) side /= sides.back();
  return sides;
}

double largestSide(const std::vector<convertest::Point>& corners) {
  double largest = 0;
  for (int k = 0; k < 3; ++k) {
    const auto [lo, hi] = std::minmax_element(corners.begin(), corners.end(),
                                              [k](const auto& a, const auto& b) { return a[k] < b[k]; });
    largest = std::max(largest, (*hi)[k] - (*lo)[k]);
  }
  return largest;
}

class Camera : public testing::TestWithParam<std::string> {};

TEST_P(Camera, EveryFormatHoldsEveryShape) {
  const std::string input = std::string(KYREL_CAMERA_DATA "/") + GetParam();
  const Shape in = fromCoin(input);
  ASSERT_TRUE(in.read) << in.says;
  ASSERT_GT(in.triangles, 0);
  const std::vector<double> sides = relativeSides(in.corners);
  const double area = in.area / std::pow(largestSide(in.corners), 2);
  exporttest::TempDir dir;
  std::vector<std::string> outputs, faceLists;
  for (const char* format : kFormats) {
    std::string out = dir.path(std::string("out") + format);
    const auto run = convertest::convert(dir, "'" + input + "' '" + out + "'");
    ASSERT_EQ(run.status, 0) << format << ": " << run.err;
    // A LightWave scene goes into a folder named after it.
    if (std::string(format) == ".lws" && !std::filesystem::exists(out)) out = dir.path("out/out.lws");
    outputs.push_back(out);
    const std::string ext = std::filesystem::path(out).extension().string();
    if (ext != ".wrl" && ext != ".iv" && ext != ".igs") faceLists.push_back(out);
  }
  const std::vector<Shape> listed = fromFaceLists(faceLists);
  for (const std::string& out : outputs) {
    SCOPED_TRACE(out);
    const std::string ext = std::filesystem::path(out).extension().string();
    Shape got;
    if (ext == ".wrl" || ext == ".iv") {
      got = fromCoin(out);
    } else if (ext == ".igs") {
      // Its meshes are paths: the box of the points Open CASCADE transfers.
      got.corners = convertest::outsidePoints(out);
      got.read = !got.corners.empty();
    } else {
      got = listed[std::find(faceLists.begin(), faceLists.end(), out) - faceLists.begin()];
    }
    ASSERT_TRUE(got.read) << got.says;
    if (got.triangles >= 0) {
      EXPECT_EQ(got.triangles, in.triangles);
    }
    if (got.area >= 0) {
      EXPECT_NEAR(got.area / std::pow(largestSide(got.corners), 2), area, kTolerance * area);
    }
    const std::vector<double> gotSides = relativeSides(got.corners);
    ASSERT_EQ(gotSides.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(gotSides[k], sides[k], kTolerance) << "side " << k;
  }
}

std::vector<std::string> cameraFiles() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(KYREL_CAMERA_DATA)) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  return files;
}

INSTANTIATE_TEST_SUITE_P(Files, Camera, testing::ValuesIn(cameraFiles()),
                         [](const testing::TestParamInfo<std::string>& i) {
                           std::string name = i.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace convertcamera
