// The STL plug-in as the host runs it: the writer, the entry's commands,
// round trips through the reading transform, outside readers of what it
// writes and files they write, and allocation failures inside an import.
#include <set>

#include "geokern/array.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"
#include "shapes.h"
#include "stlx_fixture.h"
#include "testkit.h"

namespace stltest {
namespace {

// Runs the plug-in through the host with a window of its own for the scene. A tool number of 0
// means that the plug-in was not found, which the first test checks.
class StlPluginTest : public StlTest {
 protected:
  StlPluginTest() : tool_(exporttest::pluginTool("stlx")) {}

  kyrelhost::RunReport runOpen(const std::string& path, const kyrelhost::RunOptions& options = {}) {
    kyrelhost::CommandText cmd;
    cmd.addString("open", path);
    return kyrelhost::runPlugin(tool_, cmd.text(), options);
  }

  int tool_;
  testkit::WindowScope window_;
};

TEST_F(StlPluginTest, ShapesBecomeNumberedSolidsAndCurvesAreSkipped) {
  ASSERT_NE(tool_, 0);
  exporttest::addNamed(window_.get(), testkit::unitCube(), "a");
  exporttest::addNamed(window_.get(), testkit::polyline(3), "line");
  exporttest::addNamed(window_.get(), testkit::unitCube(), "b");
  const auto report = exporttest::runExport(tool_, dir_.path("out.stl"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  const std::string text = exporttest::readFile(dir_.path("out.stl"));
  // "solid Objet1" also occurs inside "endsolid Objet1", but find gives the first match, which is
  // the opening line as long as it comes first; the check for position 0 settles that.
  const size_t s1 = text.find("solid Objet1\n"), e1 = text.find("endsolid Objet1\n");
  const size_t s2 = text.find("solid Objet2\n"), e2 = text.find("endsolid Objet2\n");
  EXPECT_EQ(s1, 0u);
  EXPECT_LT(s1, e1);
  EXPECT_LT(e1, s2);
  EXPECT_LT(s2, e2);
  // Nothing may follow the second solid's end line.
  EXPECT_EQ(e2 + std::string("endsolid Objet2\n").size(), text.size());
  EXPECT_EQ(count(text, "Objet3"), 0);
  // Two cubes of six faces, each face split into two triangles, give 24 facets and 72 vertices.
  // The polyline between them takes no number, so the second cube is Objet2.
  EXPECT_EQ(count(text, "facet normal"), 24);
  EXPECT_EQ(count(text, "       outer loop\n"), 24);
  EXPECT_EQ(count(text, "          vertex "), 72);
}

// A file of empty solids would pass for a written model: shapes without a
// facet, like curves, are refused and leave no file.
TEST_F(StlPluginTest, NothingButEmptySolidsIsRefused) {
  // Three points and no facet list: the writer gets a mesh but finds no facet in it, so it opens
  // no solid and its facet total stays 0.
  exporttest::addNamed(window_.get(), testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}), "bare");
  const auto report = exporttest::runExport(tool_, dir_.path("bare.stl"));
  EXPECT_EQ(report.alerts.size(), 1u);
  EXPECT_NE(report.lastError.find("facets only"), std::string::npos) << report.lastError;
  // The writer returns before it commits the output, so the directory must still be empty.
  EXPECT_EQ(dir_.names(), std::vector<std::string>{});
}

TEST_F(StlPluginTest, CommandsAndRefusals) {
  // Neither "save" nor "open": OPEN refuses.
  auto report = kyrelhost::runPlugin(tool_, "");
  EXPECT_EQ(report.openResult, 2);
  // Nothing to write.
  report = exporttest::runExport(tool_, dir_.path("none.stl"));
  EXPECT_EQ(report.alerts.size(), 1u);
  // A file that cannot be written.
  exporttest::addNamed(window_.get(), testkit::unitCube(), "a");
  // The directory "missing" does not exist, and the writer must not create it.
  report = exporttest::runExport(tool_, dir_.path("missing/x.stl"));
  EXPECT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{});
  // Both: written, not read.
  kyrelhost::CommandText cmd;
  cmd.addString("open", STLX_TEST_DATA "/corpus/unit_cube.STL");
  report = exporttest::runExport(tool_, dir_.path("both.stl"), cmd.text());
  EXPECT_TRUE(report.alerts.empty());
  EXPECT_EQ(count(exporttest::readFile(dir_.path("both.stl")), "endfacet"), 12);
  // Still only the cube added above: had the "open" part been carried out too, the scene would
  // have grown.
  EXPECT_EQ(arraySize(window_->scene), 1);
  // A file that does not read.
  writeBytes(dir_.path("bad.stl"), "solid x\nfacet normal 0 0 x\n");
  report = runOpen(dir_.path("bad.stl"));
  EXPECT_EQ(report.alerts.size(), 1u);
  EXPECT_NE(report.lastError.find("syntax error at line 2"), std::string::npos) << report.lastError;
  // The failed import must leave the scene as it was, with the one cube.
  EXPECT_EQ(arraySize(window_->scene), 1);
}

// Written through the declared axes and read back through their inverse.
TEST_F(StlPluginTest, RoundTripKeepsTheCoordinates) {
  GEN3D* cube = exporttest::addNamed(window_.get(), testkit::unitCube(), "a");
  // Each axis gets a different shift and only x is stretched, so a swapped or mirrored axis would
  // show in the points read back.
  POINT3D shift = {2, -3, 0.5f};
  for (int i = 0; i < static_cast<REP3D*>(cube)->numPts; ++i) {
    POINT3D& p = static_cast<REP3D*>(cube)->points[i];
    p = {p.x * 2 + shift.x, p.y + shift.y, p.z + shift.z};
  }
  ASSERT_TRUE(exporttest::runExport(tool_, dir_.path("cube.stl")).alerts.empty());
  // Taken before the second window exists; the import then fills that one and leaves the first
  // scene alone.
  const auto original = scenePoints(window_.get());
  ASSERT_EQ(original.size(), 8u);
  testkit::WindowScope second;
  const auto report = runOpen(dir_.path("cube.stl"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  // Compared without a tolerance, so the decimal text in the file must give back exactly the same
  // floats.
  EXPECT_EQ(scenePoints(second.get()), original);
  EXPECT_EQ(sceneFacets(second.get()), 12u);
}

// ---- Outside readers --------------------------------------------------------------

using exporttest::runCommand;

TEST_F(StlPluginTest, OutsideReadersReadWhatItWrites) {
  exporttest::addNamed(window_.get(), testkit::unitCube(), "a");
  ASSERT_TRUE(exporttest::runExport(tool_, dir_.path("cube.stl")).alerts.empty());
  const auto admesh = runCommand("admesh '" + dir_.path("cube.stl") + "'");
  ASSERT_EQ(admesh.status, 0) << admesh.out;
  // The spaces in these strings are part of admesh's output layout and have to match exactly.
  EXPECT_NE(admesh.out.find("Number of facets                 :    12"), std::string::npos) << admesh.out;
  EXPECT_NE(admesh.out.find("Total disconnected facets        :     0"), std::string::npos) << admesh.out;
  // A volume of +1 needs facets that wind outwards, and no disconnected facets means that
  // neighbours name their shared corners with equal coordinates.
  EXPECT_NE(admesh.out.find("Volume   :  1.000000"), std::string::npos) << admesh.out;
  // The shell limits assimp's address space to about 4 GB and its run to 60 seconds, so a file it
  // cannot cope with fails the test and does not stall it.
  const auto assimp = runCommand("ulimit -v 4000000; timeout 60 assimp info '" + dir_.path("cube.stl") + "' -r");
  ASSERT_EQ(assimp.status, 0) << assimp.out;
  EXPECT_NE(assimp.out.find("Faces:              12"), std::string::npos) << assimp.out;
}

TEST_F(StlPluginTest, FilesWrittenByAssimpImport) {
  writeBytes(dir_.path("in.stl"), asciiSolid("solid cube", cubeTriangles(), "endsolid cube"));
  // These are assimp's names for its ASCII and its binary STL exporter. Each pass has its own
  // window, so the facet counts do not add up.
  for (const char* format : {"stl", "stlb"}) {
    testkit::WindowScope window;
    const std::string out = dir_.path(std::string("by-assimp-") + format + ".stl");
    const auto assimp = runCommand("ulimit -v 4000000; timeout 60 assimp export '" + dir_.path("in.stl") + "' '" + out +
                               "' -f" + format);
    ASSERT_EQ(assimp.status, 0) << assimp.out;
    const auto report = runOpen(out);
    EXPECT_TRUE(report.alerts.empty()) << format << ": " << report.lastError;
    EXPECT_EQ(sceneFacets(window.get()), 12u) << format;
  }
}

// ---- Allocation failures ------------------------------------------------------------

TEST_F(StlPluginTest, AllocationFailureAnywhereInAnImportChecksNothingIn) {
  writeBytes(dir_.path("two.stl"), binaryStl("a", cubeTriangles()) + binaryStl("b", triangles(3)));
  // One import without failures comes first, so that whatever is set up once and kept is already
  // there when the kept objects are counted and the leak guard starts.
  ASSERT_TRUE(runOpen(dir_.path("two.stl")).alerts.empty());
  Libere_scene();
  std::set<void*> kept;
  // Objects that outlive an emptied scene; a failed import must bring the window back to just this
  // many.
  for (int i = 0; i < arraySize(window_->allObjects); ++i) kept.insert(window_->allObjects[i]);
  testkit::LeakGuard guard;
  int failures = 0;
  bool completed = false;
  // Each pass moves the failure one allocation further on, until an import needs fewer than n
  // allocations and completes. The upper bound only keeps the loop from running on for ever.
  for (long n = 1; n < 20000 && !completed; ++n) {
    kyrelhost::RunOptions options;
    options.failAllocFrom = n;
    const auto report = runOpen(dir_.path("two.stl"), options);
    if (report.outcome == kyrelhost::ToolOutcome::FatalError) {
      ++failures;
      EXPECT_EQ(arraySize(window_->scene), 0) << "failing from allocation " << n;
      EXPECT_EQ(arraySize(window_->allObjects), int(kept.size())) << "failing from allocation " << n;
    } else {
      // A run that does not end in a fatal error must be a clean success: an alert here means that
      // a failed allocation was taken for something else.
      completed = report.alerts.empty();
      EXPECT_TRUE(completed) << "failing from allocation " << n << ": " << report.lastError;
    }
    // Stops at the first bad n, as the passes after it would probably repeat the same message many
    // times.
    if (HasFailure()) break;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(failures, 0);
  // The 12 facets of the cube and the 3 of the second solid, from the one import that completed.
  EXPECT_EQ(sceneFacets(window_.get()), 15u);
  Libere_scene();
  // Covers all the broken-off imports together with the completed one, whose scene was freed just
  // before.
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
}  // namespace stltest
