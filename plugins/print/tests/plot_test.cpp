// The HP-GL and 2D DXF drivers' text, what hp2xx and ezdxf make of it, and
// `kyrel print` end to end.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "dxf2x/dxf2x_writer.h"
#include "geokern/views.h"
#include "hpgldrv/hpgl_writer.h"
#include "print_fixture.h"
#include "shapes.h"

namespace {

using exporttest::TempDir;

const printtest::DriverCore kHpgl{hpgldrv::hpglPRST, hpgldrv::hpglPREN};
const printtest::DriverCore kDxf{dxf2x::dxfPRST, dxf2x::dxfPREN};
constexpr char kHpglHeader[] = "DF;IN;LT;SI0.25,0.25;PA;\nSP1;\n";

std::string written(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.path(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

TEST(Hpgl, LineIsPenUpThenPenDownWithYUp) {
  const printtest::DirectRun run = printtest::drawDirect(
      kHpgl, printtest::pageTool(false), [](PRINTINFO* info) { hpgldrv::hpglLine(info, 10, 20, 30, 40); });
  EXPECT_EQ(run.bytes, std::string(kHpglHeader) + "PU10,-20;PD30,-40;\n");
}

// A label ends with ETX: without it every later command would be text.
// Control characters of the text are dropped.
TEST(Hpgl, LabelEndsAndHp2xxReadsWhatFollows) {
  const printtest::DirectRun run = printtest::drawDirect(kHpgl, printtest::pageTool(false), [](PRINTINFO* info) {
    hpgldrv::hpglText(info, 5, 6, "two\nlines\x03");
    hpgldrv::hpglLine(info, 10, 20, 300, 400);
  });
  EXPECT_EQ(run.bytes, std::string(kHpglHeader) + "PU5,-6;LBtwolines\x03\nPU10,-20;PD300,-400;\n");
  TempDir dir;
  const std::string path = written(dir, "out.hpl", run.bytes);
  const exporttest::CommandRun hp2xx =
      exporttest::runCommand("hp2xx -m png -f '" + dir.path("out.png") + "' '" + path + "'");
  EXPECT_EQ(hp2xx.status, 0) << hp2xx.out;
  EXPECT_NE(hp2xx.out.find("HPGL command(s) ignored: 0"), std::string::npos) << hp2xx.out;
  // DF IN LT SI PA, SP, PU LB, PU PD.
  EXPECT_NE(hp2xx.out.find("HPGL commands read: 10"), std::string::npos) << hp2xx.out;
}

// The groups (code, value) of a DXF text.
std::vector<std::pair<std::string, std::string>> groups(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  for (std::string code, value; std::getline(in, code) && std::getline(in, value);) out.push_back({code, value});
  return out;
}

TEST(Dxf2x, LinesOutsideShapesGoToTheDefaultLayer) {
  const printtest::DirectRun run = printtest::drawDirect(
      kDxf, printtest::pageTool(false), [](PRINTINFO* info) { dxf2x::dxfLine(info, 10, 20, 30, 40); });
  const auto g = groups(run.bytes);
  const std::vector<std::pair<std::string, std::string>> line = {
      {"0", "LINE"}, {"8", "garbyLayer"}, {"10", "10"}, {"20", "-20"}, {"30", "0"},
      {"11", "30"},  {"21", "-40"},       {"31", "0"}};
  ASSERT_GE(g.size(), 3 + line.size());
  EXPECT_EQ(std::vector(g.begin() + 3, g.begin() + 3 + long(line.size())), line);
}

// An empty window through the host: the comment of the tool's own
// resource, an empty ENTITIES section and EOF.
TEST(Dxf2x, EmptyView) {
  testkit::WindowScope window;
  TempDir dir;
  ASSERT_TRUE(printtest::printThroughHost("dxf2x", dir.path("out.dxf")).alerts.empty());
  EXPECT_EQ(exporttest::readFile(dir.path("out.dxf")),
            "999\n***** AutoCAD DXF file created by Kyrel\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
}

struct LayerRow {
  const char* name;
  const char* in;
  const char* base;
};

class Dxf2xLayer : public ::testing::TestWithParam<LayerRow> {};

TEST_P(Dxf2xLayer, NameHoldsNoForbiddenCharacter) {
  testkit::WindowScope window;
  GEN3D* obj = exporttest::addNamed(window.get(), testkit::unitCube(), GetParam().in);
  EXPECT_EQ(dxf2x::layerBase(obj), GetParam().base);
}

const LayerRow kLayerRows[] = {
    {"Plain", "Box", "Box"},
    {"Slash", "a/b", "a_b"},
    {"LineBreak", "new\nline", "new_line"},
    {"Punctuation", "<>\\\":;?*|=`", "___________"},
    {"Empty", "", "Shape"},
};
INSTANTIATE_TEST_SUITE_P(Layers, Dxf2xLayer, ::testing::ValuesIn(kLayerRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Two boxes of one name inside a group, and a box whose name is what the
// counter would give the first: three layers, all distinct.
TEST(Dxf2x, SharedNamesInGroupsGetDistinctLayers) {
  testkit::WindowScope window;
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::unitCube();
  std::strcpy(a->name, "Box");
  std::strcpy(b->name, "Box");
  exporttest::addNamed(window.get(), testkit::groupOf({a, b}), "pair");
  exporttest::addNamed(window.get(), testkit::unitCube(), "Box_1");
  Make_recul(window->scene, 0);
  TempDir dir;
  ASSERT_TRUE(printtest::printThroughHost("dxf2x", dir.path("out.dxf")).alerts.empty());
  std::set<std::string> layers;
  for (const auto& [code, value] : groups(exporttest::readFile(dir.path("out.dxf"))))
    if (code == "8") layers.insert(value);
  EXPECT_EQ(layers, (std::set<std::string>{"Box_1", "Box_2", "Box_3"}));
}

// ---- kyrel print ------------------------------------------------------------------

// The sample with the names that no format takes as they are: strict
// ezdxf loads it, LINE entities only, and its audit finds no error.
TEST(KyrelPrint, NamesSampleGivesValidDistinctLayers) {
  TempDir dir;
  const exporttest::KyrelRun run = printtest::kyrelPrint(dir, "--sample names out.dxf");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out.dxf\n");
  const exporttest::CommandRun check = exporttest::runCommand(
      "command -p python3 -c \"import ezdxf, sys\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "kinds = {e.dxftype() for e in doc.modelspace()}\n"
      "layers = {e.dxf.layer for e in doc.modelspace()}\n"
      "bad = [n for n in layers if not ezdxf.lldxf.validator.is_valid_layer_name(n)]\n"
      "print(sorted(kinds), len(layers), bad, len(doc.audit().errors))\" '" +
      dir.path("out.dxf") + "'");
  EXPECT_EQ(check.out, "['LINE'] 9 [] 0\n");
}

TEST(KyrelPrint, GhostscriptDrawsTheSample) {
  TempDir dir;
  const exporttest::KyrelRun run = printtest::kyrelPrint(dir, "out.AI");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string log;
  const std::string box = printtest::ghostscriptBox(dir.path("out.AI"), &log);
  EXPECT_NE(box, "") << log;
  EXPECT_NE(box, "0 0 0 0") << log;
}

// hp2xx's picture of a plot: its log and the PBM's pixels.
struct Hp2xxPicture {
  std::string log;
  int width = 0, height = 0;
  std::string bits;  // rows of whole bytes, the first pixel in the high bit, 1 dark

  bool dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const size_t at = size_t(y) * size_t((width + 7) / 8) + size_t(x / 8);
    return at < bits.size() && ((static_cast<unsigned char>(bits[at]) >> (7 - x % 8)) & 1);
  }
};

Hp2xxPicture hp2xxPicture(const std::string& plot, const std::string& pbm) {
  Hp2xxPicture picture;
  const exporttest::CommandRun run = exporttest::runCommand("hp2xx -m pbm -f '" + pbm + "' '" + plot + "'");
  picture.log = run.out;
  if (run.status != 0) return picture;
  std::istringstream in(exporttest::readFile(pbm));
  std::string magic;
  in >> magic >> picture.width >> picture.height;
  in.get();
  if (magic != "P4") picture.width = picture.height = 0;
  picture.bits.assign(std::istreambuf_iterator<char>(in), {});
  return picture;
}

// Where hp2xx puts a point of the plot: the coordinate range it logs,
// stretched over the picture, y downward.
struct PlotRange {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

bool loggedRange(const std::string& log, PlotRange* range) {
  const size_t at = log.find("Coordinate range:");
  return at != std::string::npos && std::sscanf(log.c_str() + at, "Coordinate range: (%lf, %lf) ... (%lf, %lf)",
                                                &range->x0, &range->y0, &range->x1, &range->y1) == 4;
}

// The midpoint of every PD stroke of the plot, in plotter units.
std::vector<std::pair<double, double>> strokeMidpoints(const std::string& plot) {
  std::vector<std::pair<double, double>> points;
  int x1, y1, x2, y2;
  for (size_t at = 0; (at = plot.find("PU", at)) != std::string::npos; ++at)
    if (std::sscanf(plot.c_str() + at, "PU%d,%d;PD%d,%d;", &x1, &y1, &x2, &y2) == 4)
      points.push_back({(x1 + x2) / 2.0, (y1 + y2) / 2.0});
  return points;
}

// How far from where the logged range puts it hp2xx may draw a point, in
// pixels: its rasteriser rounds the range's mapping its own way.
constexpr int kHp2xxSlack = 2;

struct PlotRow {
  const char* name;
  const char* args;  // after `kyrel print`, OUTPUT being plot.hpl
};

class KyrelPlot : public ::testing::TestWithParam<PlotRow> {};

// hp2xx draws the plot with pen 1, every stroke where the file puts it
// (a dark pixel near its midpoint), not only the label.
TEST_P(KyrelPlot, Hp2xxDrawsEveryStrokeWithPenOne) {
  TempDir dir;
  ASSERT_EQ(printtest::kyrelPrint(dir, std::string(GetParam().args) + " plot.hpl").status, 0);
  const std::string plot = exporttest::readFile(dir.path("plot.hpl"));
  const Hp2xxPicture picture = hp2xxPicture(dir.path("plot.hpl"), dir.path("plot.pbm"));
  EXPECT_NE(picture.log.find("HPGL command(s) ignored: 0"), std::string::npos) << picture.log;
  EXPECT_NE(picture.log.find("Pens used: 1 \n"), std::string::npos) << picture.log;
  PlotRange range;
  ASSERT_TRUE(loggedRange(picture.log, &range)) << picture.log;
  ASSERT_TRUE(range.x1 > range.x0 && range.y1 > range.y0) << picture.log;
  ASSERT_GT(picture.width, 1);
  ASSERT_GT(picture.height, 1);
  const std::vector<std::pair<double, double>> midpoints = strokeMidpoints(plot);
  ASSERT_FALSE(midpoints.empty()) << plot;
  int missing = 0;
  for (const auto& [x, y] : midpoints) {
    const int px = int(std::lround((x - range.x0) / (range.x1 - range.x0) * (picture.width - 1)));
    const int py = int(std::lround((range.y1 - y) / (range.y1 - range.y0) * (picture.height - 1)));
    bool drawn = false;
    for (int dy = -kHp2xxSlack; dy <= kHp2xxSlack; ++dy)
      for (int dx = -kHp2xxSlack; dx <= kHp2xxSlack; ++dx) drawn = drawn || picture.dark(px + dx, py + dy);
    if (!drawn) ++missing;
  }
  EXPECT_EQ(missing, 0) << "of " << midpoints.size() << " strokes";
}

const PlotRow kPlotRows[] = {
    {"ReadmeCube", "'" KYREL_SOURCE_DIR "/samples/cube.stl'"},
    {"PrimitivesSample", "--driver hpgldrv --sample primitives"},
};
INSTANTIATE_TEST_SUITE_P(Plots, KyrelPlot, ::testing::ValuesIn(kPlotRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KyrelPrint, PictOfTheSampleWalksToItsEnd) {
  TempDir dir;
  ASSERT_EQ(printtest::kyrelPrint(dir, "--sample polygons out.pct").status, 0);
  const printtest::PictWalk walk = printtest::walkPict(exporttest::readFile(dir.path("out.pct")));
  EXPECT_EQ(walk.error, "");
  EXPECT_EQ(walk.texts, std::vector<std::string>{"polygons"});
  EXPECT_GT(walk.polygons.size(), 0u);
}

struct FailureRow {
  const char* name;
  rlim_t fileSizeLimit;  // bytes; 0 for none
  const char* args;
  int status;
  const char* says;  // in the error output
  const char* also;  // in it too, when set
};

class KyrelPrintFails : public ::testing::TestWithParam<FailureRow> {};

TEST_P(KyrelPrintFails, LeavesNothing) {
  const FailureRow& row = GetParam();
  TempDir dir;
  const exporttest::KyrelRun run = printtest::kyrelPrint(dir, row.args, row.fileSizeLimit);
  EXPECT_EQ(run.status, row.status) << run.err;
  EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
  if (row.also) {
    EXPECT_NE(run.err.find(row.also), std::string::npos) << run.err;
  }
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(dir.names().empty());
}

// The file-size limit lets the header through and stops the drawing.
constexpr rlim_t kShortWriteLimit = 4096;
const FailureRow kFailureRows[] = {
    {"UnknownDriver", 0, "--driver ribx out.ai", 2, "no driver named 'ribx'; known:", " hpgldrv (23hpgldriver)"},
    {"UnknownExtension", 0, "out.rib", 2, "the extension '.rib' names no driver; known extensions:", " .PCT"},
    {"MissingFolder", 0, "missing/out.hpl", 1, "print failed: The output file cannot be opened.", nullptr},
    {"ShortWrite", kShortWriteLimit, "--sample large out.dxf", 1, "print failed: The file could not be written.",
     nullptr},
};
INSTANTIATE_TEST_SUITE_P(Print, KyrelPrintFails, ::testing::ValuesIn(kFailureRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
