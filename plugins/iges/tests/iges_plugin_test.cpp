// The IGES plug-in as the host runs it: 'OPEN' with "open" and "save", the
// reader's failure ending in alert 13827 with its message as the last error
// and everything freed, the next import reading, `kyrel convert`, and
// `kyrel export` of sample scenes as Open CASCADE's DRAW checks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/memory.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "iges/iges_class.h"
#include "iges_fixture.h"
#include "iges_occt_faces.h"
#include "named_scene_text.h"
#include "testkit.h"

namespace igestest {
namespace {

// This executable runs kyrel many times: in its own process where it can.
[[maybe_unused]] const bool kKyrelInThisProcess = exporttest::runKyrelInThisProcess();

const TestEntity kBlankedLine{110, "0.,0.,0.,1.,1.,1.;", "01000000"};

class IgesPluginTest : public ::testing::Test {
 protected:
  IgesPluginTest() : tool_(exporttest::pluginTool("igesin")) {}

  kyrelhost::RunReport runOpen(const std::string& path) { return exporttest::runImport(tool_, path); }

  int tool_;
  testkit::WindowScope window_;
  exporttest::TempDir dir_;
};

TEST_F(IgesPluginTest, AFailedReadAlertsAndTheNextReads) {
  ASSERT_NE(tool_, 0);
  const std::string missing = dir_.path("none.igs");
  auto report = runOpen(missing);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgImportFailed);
  EXPECT_NE(report.lastError.find("IGES message 2:"), std::string::npos) << report.lastError;
  EXPECT_NE(report.lastError.find(missing), std::string::npos) << report.lastError;
  EXPECT_TRUE(report.returned);

  // A file that reads holds nothing the reader converts yet.
  writeText(dir_.path("line.igs"), igesText({kBlankedLine, {202, "1;"}}));
  report = runOpen(dir_.path("line.igs"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_TRUE(report.returned);
  EXPECT_EQ(arraySize(window_->scene), 0);
}

TEST_F(IgesPluginTest, SaveWritesTheSceneOrAlertsAndLeavesNoFile) {
  EXPECT_EQ(kyrelhost::runPlugin(tool_, "").openResult, kOpenMissingArgument);
  exporttest::addNamed(window_.get(), testkit::unitCube(), "cube");
  auto report = exporttest::runExport(tool_, dir_.path("cube.igs"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  const OcctRead occt = occtRead(dir_.path("cube.igs"));
  EXPECT_EQ(occt.fails, 0);
  EXPECT_EQ(occt.edges, 12);
  report = exporttest::runExport(tool_, dir_.path("missing/out.igs"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_NE(report.lastError.find("missing/out.igs"), std::string::npos) << report.lastError;
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"cube.igs"});
}

// The plug-in holds a reader of its own: the test's classes are not in
// it, so its failure here is a P line cut short, after the entities and
// the Global strings were made.
TEST_F(IgesPluginTest, NothingLeaksAcrossAFailedAndAGoodImport) {
  const std::string good = igesText({kBlankedLine, {202, "1;"}});
  std::string bad = good;
  const size_t p = bad.find("P      1");
  bad.erase(p - 1, 1);
  writeText(dir_.path("bad.igs"), bad);
  writeText(dir_.path("good.igs"), good);
  // The host's first-use texts, of the alert path too (run alone, the
  // test would count them as leaked).
  runOpen(dir_.path("good.igs"));
  runOpen(dir_.path("bad.igs"));
  testkit::LeakGuard leaks;
  auto report = runOpen(dir_.path("bad.igs"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_NE(report.lastError.find("IGES message 1003:"), std::string::npos) << report.lastError;
  report = runOpen(dir_.path("good.igs"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_EQ(leaks.leaked(), 0);
}

TEST(IgesImportFrame, AFailureFreesWhatWasReadAndTheNextReads) {
  registerTestClass();
  // A string read, then a list the record ends inside.
  const std::string bad = writeTemp("bad.igs", igesText({{kTestType, "1,3Habc,5,1,2;"}, kBlankedLine}));
  const std::string good = writeTemp("good.igs", igesText({{kTestType, "1,3Habc,2,1,2;"}, kBlankedLine}));
  const long blocks = iges::igesLiveBlocks();
  {
    TextImport importer;
    EXPECT_EQ(importer.translateFile(bad.c_str()), nullptr);
  }
  EXPECT_NE(std::string(errGetLongError()).find("IGES message 1014:"), std::string::npos) << errGetLongError();
  EXPECT_EQ(iges::igesLiveBlocks(), blocks);
  EXPECT_EQ(iges::gEntityClass.instanceCount, 0);
  {
    TextImport importer;
    EXPECT_NE(importer.translateFile(good.c_str()), nullptr);
  }
  EXPECT_EQ(iges::igesLiveBlocks(), blocks);
}

// What one import met stays with it: a file of solids alone is named so
// however many files, of other types, were imported before it.
TEST(IgesImportFrame, EachImportGivesItsOwnAccount) {
  const std::string only = "it holds only solid-model entities";
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
    std::string says;
  };
  const std::vector<Row> rows = {
      {"a block", {{150, "1.,2.,3.,0.,0.,0.,1.,0.,0.,0.,0.,1.;"}}, only + " (type 150), which are not imported"},
      {"a note", {{212, "1,4,1.,1.,0,0.,0.,0,0,0.,0.,0.,4Hnote;"}},
       "it holds only 1 annotation entity (type 212), which is not imported"},
      {"a line", {{110, "0.,0.,0.,1.,1.,0.;"}}, ""},
      {"a B-rep with its matrix",
       {{186, "5,1,0;"}, {124, "1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.;"}, {514, "0;", "00010000", 1}},
       only + " (types 186, 514), which are not imported"},
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (pass ? ", imported again" : ""));
      const std::string path = writeTemp("account.igs", igesText(row.entities));
      TextImport importer;
      importer.translateFile(path.c_str());
      EXPECT_EQ(importer.nothingImported(), row.says);
    }
}

TEST(IgesScene, TagsAndAnEmptyPart) {
  MessageLog log;
  const std::string path = writeTemp("blanked.igs", igesText({kBlankedLine}));
  TextImport importer;
  const char* text = importer.translateFile(path.c_str());
  ASSERT_NE(text, nullptr);
  const std::string scene = NamedSceneText(text, wrNamesBeside());
  EXPECT_NE(scene.find("IGES_File"), std::string::npos) << scene;
  EXPECT_TRUE(log.messages().empty());
}

exporttest::KyrelRun convert(const exporttest::TempDir& dir, const std::string& args) {
  return exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' " + args);
}

TEST(KyrelConvertIges, EndsWithTheReadersMessage) {
  exporttest::TempDir dir;
  std::string text = igesText({kBlankedLine});
  text.resize(text.rfind("T      1") - 72);
  writeText(dir.path("cut.igs"), text);
  auto run = convert(dir, "cut.igs cut.pov");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("IGES message 1002"), std::string::npos) << run.err;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"cut.igs"});

  writeText(dir.path("line.iges"), igesText({kBlankedLine}));
  run = convert(dir, "line.iges line.pov");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("holds nothing to convert"), std::string::npos) << run.err;
}

// A Global section as some writers send it, which Open CASCADE reads:
// counts written as reals ("32."), a lower-case Hollerith "h", an empty
// "0H" string, a date longer than the format's 15 characters and a largest
// coordinate beyond single precision.
TEST(KyrelConvertIges, AGlobalSectionOtherReadersTakeIsRead) {
  exporttest::TempDir dir;
  const std::string global =
      "1H,,1H;,4hSEND,5Hp.igs,0H,3H1.0,32.,38.,6,308,15,4HRECV,1.0,2,2HMM,1,0.1,"
      "19H2024-01-01T12:00:00,0.001,1.0D+40,6HAuthor,3HOrg,11,0,15H20240102.120000;";
  writeText(dir.path("quirks.igs"), igesText({TestEntity(110, "0.,0.,0.,1.,1.,1.;")}, global));
  const auto run = convert(dir, "quirks.igs quirks.obj");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(occtRead(dir.path("quirks.igs")).edges, 1);
}

// The diffuse colour of each material an MTL file defines, in order.
std::vector<std::string> mtlDiffuse(const std::string& path) {
  std::vector<std::string> colours;
  std::istringstream lines(exporttest::readFile(path));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Kd ", 0) == 0) colours.push_back(line.substr(3));
  return colours;
}

// Colour number 0 says no colour was given: the line keeps the host's
// default colour, the one a mesh read without materials gets, where it
// came out black; colour 2 stays red.
TEST(KyrelConvertIges, ColourNumberZeroKeepsTheDefaultColour) {
  exporttest::TempDir dir;
  writeText(dir.path("lines.igs"), igesText({TestEntity(110, "0.,0.,0.,1.,0.,0.;"),
                                             TestEntity(110, "0.,1.,0.,1.,1.,0.;").coloured(2)}));
  writeText(dir.path("plain.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  for (const char* names : {"lines.igs lines.obj", "plain.obj back.obj"}) {
    const auto run = convert(dir, names);
    ASSERT_EQ(run.status, 0) << names << ": " << run.err;
  }
  const std::vector<std::string> plain = mtlDiffuse(dir.path("back.mtl"));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(mtlDiffuse(dir.path("lines.mtl")), (std::vector<std::string>{plain[0], "1.000000 0.000000 0.000000"}));
}

// A grid writes its definition's points again at every placement: past
// the instanced-geometry budget (lowered here to 2,000 points and facets)
// the import ends while it copies, with the reader's message, and nothing is written; the
// same grid under the budget converts.
TEST(KyrelConvertIges, AGridPastTheGeometryBudgetEndsWhileItCopies) {
  exporttest::TempDir dir;
  std::string points = "2,50";
  for (int i = 0; i < 50; ++i) points += ',' + std::to_string(i) + ".,0.,0.";
  auto grid = [&](int columns, int rows) {
    return igesText({TestEntity(106, points + ";", "00010000", 12), TestEntity(308, "0,4HCell,1,1;"),
                     TestEntity(412, "3,1.,0.,0.,0.," + std::to_string(columns) + "," + std::to_string(rows) +
                                         ",100.,100.,0.,0,1;")});
  };
  writeText(dir.path("big.igs"), grid(20, 20));
  writeText(dir.path("small.igs"), grid(3, 3));
  setenv("KYREL_GEOMETRY_BUDGET", "2000", 1);
  const auto refused = convert(dir, "big.igs big.obj");
  const auto taken = convert(dir, "small.igs small.obj");
  unsetenv("KYREL_GEOMETRY_BUDGET");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("IGES message 1018: Subfigure placements making more than 2000 points and facets"),
            std::string::npos)
      << refused.err;
  const std::vector<std::string> names = dir.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "big.obj"), 0);
  EXPECT_EQ(taken.status, 0) << taken.err;

  // The placements count a path as the traversal counts its curve, points
  // and segments, each copy once however many parts enclose it: a grid that
  // fills the budget exactly converts, and one below it is refused while it
  // copies, not by the traversal once the whole scene is read.
  constexpr int kPlacements = 4 * 5, kPathPoints = 50;
  const int exact = kPlacements * (2 * kPathPoints - 1);
  writeText(dir.path("exact.igs"), grid(4, 5));
  for (const int budget : {exact, exact - 1}) {
    setenv("KYREL_GEOMETRY_BUDGET", std::to_string(budget).c_str(), 1);
    const auto run = convert(dir, "exact.igs exact.obj");
    unsetenv("KYREL_GEOMETRY_BUDGET");
    if (budget == exact) {
      EXPECT_EQ(run.status, 0) << run.err;
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find("IGES message 1018: Subfigure placements making more than " + std::to_string(budget)),
                std::string::npos)
          << run.err;
    }
  }
}

// The summed area of an ASCII STL file's facets.
double asciiStlArea(const std::string& path) {
  std::istringstream lines(exporttest::readFile(path));
  std::vector<std::array<double, 3>> corners;
  double area = 0;
  for (std::string word; lines >> word;) {
    if (word != "vertex") continue;
    std::array<double, 3> p{};
    lines >> p[0] >> p[1] >> p[2];
    corners.push_back(p);
    if (corners.size() < 3) continue;
    const auto &a = corners[0], &b = corners[1], &c = corners[2];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    area += std::hypot(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]) / 2;
    corners.clear();
  }
  return area;
}

// Open CASCADE's box less a sphere as STL: the box's faces (2200 mm2) less
// the three quarter discs the sphere (radius 5 mm, centred on a corner)
// cuts from them, plus the sphere's octant.  The curved face meshed flat
// across its loops came out at 1281.5 mm2.
TEST(KyrelConvertIges, TheBoxLessASphereKeepsItsAreaInStl) {
  constexpr double kBoxArea = 2200, kRadius = 5;
  const double pi = std::acos(-1.0);
  const double expected = kBoxArea - 3 * pi * kRadius * kRadius / 4 + 4 * pi * kRadius * kRadius / 8;
  exporttest::TempDir dir;
  const auto run = convert(dir, "'" IGESIN_TEST_DATA "/occt/cut.igs' cut.stl");
  ASSERT_EQ(run.status, 0) << run.err;
  const double mm = millimetresPerHostUnit();
  EXPECT_NEAR(asciiStlArea(dir.path("cut.stl")) * mm * mm, expected, 0.02 * expected);
}

// Per file DRAW checked: "type form" of every entity type listtypes
// printed with its count, and the lines that report a fail; for a file
// transferred too, the distinct edges and faces of igesbrep's shape and
// its box (millimetres; empty when nothing was transferred).
struct DrawCheck {
  std::map<std::string, long> types;
  std::vector<std::string> fails;
  long roots = -1;
  long edges = -1, faces = -1;
  std::vector<double> box;

  std::set<std::string> typeNames() const {
    std::set<std::string> names;
    for (const auto& [name, count] : types) names.insert(name);
    return names;
  }
  long count(const std::string& type) const {
    const auto hit = types.find(type);
    return hit == types.end() ? 0 : hit->second;
  }
};

// One DRAW run over the files (DRAW's start-up is most of its time); the
// files of transferred are also transferred to a shape.
std::map<std::string, DrawCheck> drawCheck(const std::vector<std::string>& paths,
                                           const std::vector<std::string>& transferred = {}) {
  const auto tclList = [](const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& p : items) list += (list.empty() ? "" : " ") + p;
    return list;
  };
  const exporttest::CommandRun run =
      exporttest::runCommand("IGSFILE='" + tclList(paths) + "' IGSTRANSFER='" + tclList(transferred) +
                             "' occt-draw-7.6 -b -f '" IGESIN_TEST_DATA "/draw/check.tcl' 2>&1");
  EXPECT_EQ(run.status, 0) << run.out;
  std::map<std::string, DrawCheck> checks;
  DrawCheck* check = nullptr;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("file ", 0) == 0) check = &checks[line.substr(5)];
    if (!check) continue;
    if (line.find("F:") != std::string::npos) check->fails.push_back(line);
    if (const size_t at = line.find("of which "); at != std::string::npos && line.find("Root(s)") != std::string::npos)
      check->roots = std::stol(line.substr(at + 9));
    if (line == "transferred nothing") check->edges = check->faces = 0;
    std::istringstream words(line);
    std::string word, colon;
    long count = 0;
    if (line.rfind("box ", 0) == 0) {
      words >> word;
      for (double v; words >> v;) check->box.push_back(v);
    } else if (words >> word >> colon >> count && colon == ":" && (word == "EDGE" || word == "FACE")) {
      (word == "EDGE" ? check->edges : check->faces) = count;
    }
    words.clear();
    words.str(line);
    int type = 0, form = 0;
    std::string name;
    if (line.find('\t') != std::string::npos && words >> count >> type >> form >> name)
      check->types[std::to_string(type) + " " + std::to_string(form)] = count;
  }
  return checks;
}

// The box of an OBJ file's vertices: x, y, z least, then greatest.
std::vector<double> objBox(const std::string& path) {
  std::vector<double> box = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  std::istringstream lines(exporttest::readFile(path));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("v ", 0) != 0) continue;
    std::istringstream words(line.substr(2));
    for (int k = 0; k < 3; ++k) {
      double v = 0;
      words >> v;
      box[size_t(k)] = std::min(box[size_t(k)], v);
      box[size_t(k) + 3] = std::max(box[size_t(k) + 3], v);
    }
  }
  return box;
}

// Paths (106 form 12) and lines with their groups (402 form 7), a 128 for
// the patch; DRAW finds no fail in any, and the shape it transfers holds
// every line and surface written: one edge per line or path, one face per
// surface (a blanked entity transfers as nothing).  The patch lies where
// the mesh writers put it, through the declared axes (IGES y and z are the
// scene's z and -y): its x and IGES y span the OBJ's x and z, and its IGES
// z, a box of the control points, holds the OBJ's -y.
TEST(KyrelExportIges, DrawChecksTheSamples) {
  const std::map<std::string, std::set<std::string>> expected = {
      {"primitives", {"106 12", "110 0", "402 7"}},
      {"curves", {"110 0", "402 7"}},
      {"polygons", {"106 12", "402 7"}},
      {"nurbs", {"128 0"}},
  };
  exporttest::TempDir dir;
  std::vector<std::string> paths;
  for (const auto& [sample, types] : expected) {
    paths.push_back(dir.path(sample + ".igs"));
    const auto run = exporttest::kyrelExport(dir, "--quiet --sample " + sample + " {dir}" + sample + ".igs");
    ASSERT_EQ(run.status, 0) << sample << ": " << run.err;
  }
  const auto obj = exporttest::kyrelExport(dir, "--quiet --sample nurbs {dir}nurbs.obj");
  ASSERT_EQ(obj.status, 0) << obj.err;
  const std::map<std::string, DrawCheck> checks = drawCheck(paths, paths);
  size_t k = 0;
  for (const auto& [sample, types] : expected) {
    SCOPED_TRACE(sample);
    const auto found = checks.find(paths[k++]);
    ASSERT_NE(found, checks.end());
    const DrawCheck& check = found->second;
    EXPECT_EQ(check.fails, std::vector<std::string>{});
    EXPECT_EQ(check.typeNames(), types);
    const long surfaces = check.count("128 0");
    EXPECT_EQ(check.faces, surfaces);
    // A surface's face brings its boundary edges.
    if (surfaces == 0) {
      EXPECT_EQ(check.edges, check.count("110 0") + check.count("106 12"));
    }
  }
  const std::vector<double> box = checks.at(dir.path("nurbs.igs")).box, mesh = objBox(dir.path("nurbs.obj"));
  ASSERT_EQ(box.size(), 6u);
  const double mm = millimetresPerHostUnit();
  // DRAW widens a box by its tolerance.
  constexpr double kTolerance = 1e-3;
  for (size_t end : {0, 3}) {
    EXPECT_NEAR(box[end], mesh[end] * mm, kTolerance);
    EXPECT_NEAR(box[end + 1], mesh[end + 2] * mm, kTolerance);
  }
  EXPECT_LE(box[2], -mesh[4] * mm + kTolerance);
  EXPECT_GE(box[5], -mesh[1] * mm - kTolerance);
}

// A physically dependent entity that nothing names (its parent left out
// of the file) is converted on its own, as Open CASCADE transfers it, where
// the file held "nothing to convert"; the dependent line of a blanked
// composite stays hidden with it.
TEST(KyrelConvertIges, AnOrphanedDependentEntityIsConverted) {
  exporttest::TempDir dir;
  writeText(dir.path("orphan.igs"), igesText({{102, "1,3;", "01000000"},
                                              {110, "0.,0.,0.,2.,0.,0.;", "00010000"},
                                              {110, "0.,0.,0.,1.,1.,1.;", "00010000"}}));
  const auto run = convert(dir, "orphan.igs orphan.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(exporttest::readFile(dir.path("orphan.obj")));
  int polylines = 0;
  for (std::string line; std::getline(lines, line);) polylines += line.rfind("l ", 0) == 0;
  EXPECT_EQ(polylines, 1);
  const std::string path = dir.path("orphan.igs");
  EXPECT_EQ(drawCheck({path}, {path})[path].edges, 1);
}

// A file that gives nothing says why: solid-model entities are named as
// such, by type, only when they are all the file held besides what gives
// no geometry on its own (matrices, properties, the curves and surfaces
// of their faces), so that points beside them keep their own account; a
// file of annotations (at the top level or held by a drawing) and solids
// names each by type and count.
TEST(KyrelConvertIges, AFileOfSolidsOnlySaysSo) {
  const std::string only = "it holds only solid-model entities";
  const TestEntity block{150, "1.,2.,3.,0.,0.,0.,1.,0.,0.,0.,0.,1.;"}, point{116, "1.,2.,3.,0;"},
      note{212, "1,4,1.,1.,0,0.,0.,0,0,0.,0.,0.,4Hnote;"},
      matrix{124, "1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.;"}, shell{514, "0;", "00010000", 1},
      brep{186, "5,1,0;"}, heldNote{212, note.params, "00010100"};
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
    std::string says;
  };
  const std::string oneNote = "1 annotation entity (type 212), which is not imported";
  const std::vector<Row> rows = {
      {"a block", {block}, only + " (type 150), which are not imported"},
      {"a B-rep with its matrix", {brep, matrix, shell}, only + " (types 186, 514), which are not imported"},
      {"a B-rep beside a point", {brep, point, shell},
       "it holds only 1 point set, which is not imported, and 1 solid-model entity (type 186), which is not imported"},
      {"a B-rep beside a note", {brep, note, shell},
       "it holds only 1 solid-model entity (type 186), which is not imported, and " + oneNote},
      {"a note", {note}, "it holds only " + oneNote},
      {"a note a drawing holds", {heldNote, {404, "0,1,1;"}}, "it holds only " + oneNote},
      {"a B-rep beside a note a drawing holds", {brep, heldNote, shell, {404, "0,1,3;"}},
       "it holds only 1 solid-model entity (type 186), which is not imported, and " + oneNote},
      // A face without its solid, first in the file, so that the numbers of
      // its own edges and loops name it and it is never met on its own.
      {"a lone B-rep face",
       {{510, "17,1,1,15;", "00010000", 1},
        {502, "4,0.,0.,0.,1.,0.,0.,1.,1.,0.,0.,1.,0.;", "00010000", 1},
        {110, "0.,0.,0.,1.,0.,0.;", "00010000"},
        {110, "1.,0.,0.,1.,1.,0.;", "00010000"},
        {110, "1.,1.,0.,0.,1.,0.;", "00010000"},
        {110, "0.,1.,0.,0.,0.,0.;", "00010000"},
        {504, "4,5,3,1,3,2,7,3,2,3,3,9,3,3,3,4,11,3,4,3,1;", "00010000", 1},
        {508, "4,0,13,1,1,0,0,13,2,1,0,0,13,3,1,0,0,13,4,1,0;", "00010000", 1},
        {128, "1,1,1,1,0,0,1,0,0,0.,0.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,0.,0.,0.,1.,0.,1.,1.,0.,0.,1.,0.,1.;",
         "00010000"}},
       only + " (types 502, 504, 508, 510), which are not imported"},
  };
  exporttest::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeText(dir.path("s.igs"), igesText(row.entities));
    const auto run = convert(dir, "s.igs s.obj");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("holds nothing to convert: " + row.says + "\n"), std::string::npos) << run.err;
  }
}

// A mesh's facets of five and more corners (and the concave and holed
// ones) come back from IGES as the faces the OBJ writer makes of them, not
// as loose lines.
// Solid-model entities beside geometry that converts are named in one note,
// counted at the top level (a solid, not the shell it holds), their types
// listed; what converts is kept.  Beside geometry that gives nothing they
// follow the reason.  Annotation entities (notes, dimensions, leaders) are
// named so in a note of their own, those a drawing holds among them, each
// once however many drawings list it, a dimension without its own note and
// leaders; the curves a drawing holds are named apart.
TEST(KyrelConvertIges, SolidsBesideOtherGeometryAreNamed) {
  const TestEntity line{110, "0.,0.,0.,1.,1.,0.;"}, point{116, "1.,2.,3.,0;"},
      block{150, "1.,2.,3.,0.,0.,0.,1.,0.,0.,0.,0.,1.;"}, shell{514, "0;", "00010000", 1}, brep{186, "5,1,0;"},
      note{212, "1,1,1.,1.,1,0.,0.,0,0,0.,0.,0.,1HA;"};
  const std::string held = "00010100";
  const TestEntity heldNote{212, note.params, held}, heldLeader{214, "1,0.5,0.2,0.,5.,5.,0.,0.,0.,0.;", held, 2},
      heldLine{110, line.params, held};
  struct Row {
    const char* name;
    std::vector<TestEntity> entities;
    int status, polylines;
    std::string err;
  };
  const std::string not1 = "), which is not imported\n", not2 = "), which are not imported\n";
  const std::vector<Row> rows = {
      {"a B-rep beside a line", {brep, line, shell}, 0, 1,
       "kyrel: note: 1 solid-model entity (type 186" + not1},
      {"two blocks and a B-rep beside a line", {brep, line, shell, block, block}, 0, 1,
       "kyrel: note: 3 solid-model entities (types 150, 186" + not2},
      {"a B-rep beside a point", {brep, point, shell}, 1, 0,
       "kyrel: import failed: s.igs holds nothing to convert: it holds only 1 point set, which is not imported, and "
       "1 solid-model entity (type 186" + not1},
      {"a general note beside a line", {line, note}, 0, 1, "kyrel: note: 1 annotation entity (type 212" + not1},
      {"a B-rep and two notes beside a line", {brep, line, shell, note, note}, 0, 1,
       "kyrel: note: 1 solid-model entity (type 186" + not1 + "kyrel: note: 2 annotation entities (type 212" + not2},
      {"a note a drawing holds beside a line", {line, heldNote, {404, "0,1,3;"}}, 0, 1,
       "kyrel: note: 1 annotation entity (type 212" + not1},
      {"a note two drawings hold, twice each, beside a line", {line, heldNote, {404, "0,2,3,3;"}, {404, "0,1,3;"}}, 0, 1,
       "kyrel: note: 1 annotation entity (type 212" + not1},
      {"a dimension a drawing holds, its note and leaders its own",
       {line, heldNote, heldLeader, heldLeader, {216, "3,5,7,0,0;", held}, {404, "0,1,9;"}}, 0, 1,
       "kyrel: note: 1 annotation entity (type 216" + not1},
      {"a drawing's note beside a note of its own", {line, note, heldNote, {404, "0,1,5;"}}, 0, 1,
       "kyrel: note: 2 annotation entities (type 212" + not2},
      {"a curve a drawing holds beside a B-rep and a line", {brep, line, shell, heldLine, {404, "0,1,7;"}}, 0, 1,
       "kyrel: note: 1 solid-model entity (type 186" + not1 + "kyrel: note: 1 entity a drawing holds (type 110" +
           not1},
  };
  exporttest::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeText(dir.path("s.igs"), igesText(row.entities));
    std::filesystem::remove(dir.path("s.obj"));
    const auto run = convert(dir, "s.igs s.obj");
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.err, row.err);
    if (row.status != 0) continue;
    std::istringstream lines(exporttest::readFile(dir.path("s.obj")));
    int polylines = 0;
    for (std::string line; std::getline(lines, line);) polylines += line.rfind("l ", 0) == 0;
    EXPECT_EQ(polylines, row.polylines);
  }
}

TEST(KyrelConvertIges, PolygonsComeBackAsFaces) {
  exporttest::TempDir dir;
  for (const char* name : {"p.igs", "p.obj"}) {
    const auto run = exporttest::kyrelExport(dir, std::string("--quiet --sample polygons {dir}") + name);
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
  }
  const auto run = convert(dir, "p.igs back.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto statements = [](const std::string& path) {
    std::map<std::string, int> counts;
    std::istringstream lines(exporttest::readFile(path));
    for (std::string line; std::getline(lines, line);) ++counts[line.substr(0, line.find(' '))];
    return counts;
  };
  const auto written = statements(dir.path("p.obj")), back = statements(dir.path("back.obj"));
  EXPECT_GT(written.at("f"), 0);
  EXPECT_EQ(back.count("f") ? back.at("f") : 0, written.at("f"));
  EXPECT_EQ(back.count("l"), 0u);
}

// Curve and surface files read, converted to IGES and checked by DRAW (one
// run): the composite's lines as lines with their group, the arc and the
// B-spline as curves; surfaces the bridge keeps as NURBS each as one
// rational B-spline surface, the others (trimmed, or of a degree above
// three) as the mesh's paths in facet groups.  A surface file gives one
// root per face Open CASCADE makes of the source, and the area Open
// CASCADE reads back (faces, facet polygons) is the source's.
TEST(KyrelConvertIges, FilesComeBackThroughDrawsCheck) {
  enum Compare { kTypes, kRoots, kRootsAndArea };
  struct Row {
    std::string file;
    std::set<std::string> types;
    Compare compare = kTypes;  // what else is compared with the source's faces
    bool nurbsCopy = false;    // Open CASCADE's NURBS copy of the file
  };
  const std::set<std::string> mesh = {"106 12", "402 7"};
  // The bearing's area is the import's (compared there): reading back its
  // 200,000 entities would take most of the test's time.
  const std::vector<Row> rows = {
      {"occt/polyline.igs", {"110 0", "126 0", "402 7"}},
      {"corpus/iges5x/114-000.igs", {"128 0"}, kRootsAndArea},
      {"corpus/iges5x/118-001.igs", {"128 0"}},
      {"corpus/iges5x/122-000.igs", {"128 0"}, kRootsAndArea},
      {"corpus/iges5x/128-000.igs", mesh, kRootsAndArea},
      {"corpus/occt/bug23171_tube_surf.igs", mesh, kRootsAndArea},
      {"corpus/occt/UKI60998.igs", {"106 12", "128 0", "402 7"}, kRootsAndArea},
      {"corpus/occt/OCC26138_Torus.igs", mesh, kRootsAndArea},
      {"occt/cut.igs", mesh, kRootsAndArea, true},
      {"occt/cut.igs", mesh, kRootsAndArea},
      {"corpus/large/bearing.iges", mesh, kRoots},
  };
  exporttest::TempDir dir;
  std::vector<std::string> sources, paths;
  for (const Row& row : rows) {
    const std::string name = "out" + std::to_string(paths.size()) + ".igs";
    std::string source = kData + row.file;
    if (row.nurbsCopy) {
      const std::string copy = dir.path("nurbs" + std::to_string(paths.size()) + ".igs");
      ASSERT_TRUE(occtNurbsCopy(source, copy));
      source = copy;
    }
    sources.push_back(source);
    paths.push_back(dir.path(name));
    const auto run = convert(dir, "'" + source + "' " + name);
    ASSERT_EQ(run.status, 0) << row.file << ": " << run.err;
  }
  const std::map<std::string, DrawCheck> checks = drawCheck(paths);
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(rows[k].file + (rows[k].nurbsCopy ? " (NURBS copy)" : ""));
    const auto check = checks.find(paths[k]);
    ASSERT_NE(check, checks.end());
    EXPECT_EQ(check->second.fails, std::vector<std::string>{});
    EXPECT_EQ(check->second.typeNames(), rows[k].types);
    if (rows[k].compare == kTypes) continue;
    const OcctFaces source(sources[k]);
    EXPECT_EQ(check->second.roots, source.count());
    if (rows[k].compare == kRootsAndArea) {
      EXPECT_NEAR(occtWrittenArea(paths[k]), source.totalArea(), 0.01 * source.totalArea());
    }
  }
}

}  // namespace
}  // namespace igestest
