// The DXF plug-in as the host runs it: "open" (with the import flag, the
// alert showing the path of a file that does not read), "save" (with the
// failures the writer reports), and the dialog handlers without a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dxf/dxfio.h"
#include "dxf_scan.h"
#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "shapes.h"
#include "testkit.h"

namespace dxftest {
namespace {

// This executable runs kyrel many times: in its own process where it can.
[[maybe_unused]] const bool kKyrelInThisProcess = exporttest::runKyrelInThisProcess();

constexpr const char* kTwoLayers =
    "0\nSECTION\n2\nENTITIES\n"
    "0\n3DFACE\n8\nFaces\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n12\n1\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n"
    "0\nLINE\n8\nEdges\n10\n0\n20\n0\n30\n0\n11\n0\n21\n0\n31\n5\n"
    "0\nENDSEC\n0\nEOF\n";

class DxfPluginTest : public testing::Test {
 protected:
  DxfPluginTest() : tool_(exporttest::pluginTool("dxfio")) {}

  kyrelhost::RunReport runOpen(const std::string& path) {
    kyrelhost::CommandText cmd;
    cmd.addString("open", path);
    return kyrelhost::runPlugin(tool_, cmd.text());
  }

  int tool_;
  testkit::WindowScope window_;
  exporttest::TempDir dir_;
};

TEST_F(DxfPluginTest, OpenReadsTheLayers) {
  ASSERT_NE(tool_, 0);
  writeWhole(dir_.path("two.dxf"), kTwoLayers);
  const auto report = runOpen(dir_.path("two.dxf"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_TRUE(report.returned);
  EXPECT_GT(arraySize(window_->scene), 0);
}

// Every file that does not read alerts with its path, says why in the last
// error, leaves the scene as it was and leaks nothing.
TEST_F(DxfPluginTest, FilesThatDoNotReadAlertWithTheirPath) {
  struct BadFile {
    const char* name;
    std::string bytes;  // empty: no file at all
    const char* reason;
  };
  const std::vector<BadFile> files = {
      {"missing.dxf", "", "No such file"},
      {"cut.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\n10\n", "without its value"},
      {"long.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n" + std::string(20000, 'x') + "\n0\nENDSEC\n", "longer"},
      {"binary.dxf", readWhole(DXFIO_TEST_DATA "/corpus/bin_dxf_r12.dxf"), "binary"},
  };
  // The alert's text and the kernel's run-time texts, made once.
  runOpen(dir_.path("warm.dxf"));
  for (const BadFile& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = dir_.path(f.name);
    if (!f.bytes.empty()) writeWhole(path, f.bytes);
    testkit::LeakGuard leaks;
    const auto report = runOpen(path);
    ASSERT_EQ(report.alerts.size(), 1u);
    EXPECT_NE(report.alerts[0].text.find(f.name), std::string::npos) << report.alerts[0].text;
    EXPECT_NE(report.lastError.find(f.reason), std::string::npos) << report.lastError;
    EXPECT_TRUE(report.returned);
    EXPECT_EQ(arraySize(window_->scene), 0);
    // The alert's path stays among the kernel's run-time texts.
    EXPECT_LE(leaks.leaked(), 1);
  }
}

TEST_F(DxfPluginTest, OpenSetsTheImportFlagEvenWhenTheImportFails) {
  bool flagged = false;
  kyrelhost::runTool(tool_, [&] {
    dxfio::openFile(dir_.path("missing.dxf").c_str());
    flagged = gTargetContext && (gTargetContext->flags & kToolDxfImport);
  });
  EXPECT_TRUE(flagged);
}

TEST_F(DxfPluginTest, CommandsAndRefusals) {
  const auto neither = kyrelhost::runPlugin(tool_, "");
  EXPECT_EQ(neither.openResult, kOpenMissingArgument);
  EXPECT_FALSE(neither.returned);
  // Nothing visible to write: the alert, no file.
  auto report = exporttest::runExport(tool_, dir_.path("none.dxf"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{});
  // A writer that fails raises the alert as well.
  exporttest::addNamed(window_.get(), testkit::unitCube(), "cube");
  report = exporttest::runExport(tool_, dir_.path("no/such/folder/x.dxf"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  report = exporttest::runExport(tool_, dir_.path("cube.dxf"));
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"cube.dxf"});
}

// Files `kyrel` writes through the plug-in are read by the outside readers:
// ezdxf strictly and, in recover mode, with an audit that finds nothing,
// and dime's dxf2vrml.  Answers what ezdxf printed.
std::string expectOutsideReadersTakeIt(const std::string& file) {
  const auto ezdxf = exporttest::runCommand("/usr/bin/python3 " DXFIO_TOOLS "/dxf_readers.py '" + file + "'");
  EXPECT_EQ(ezdxf.status, 0) << ezdxf.out;
  EXPECT_NE(ezdxf.out.find("errors=0"), std::string::npos) << ezdxf.out;
  const auto dime = exporttest::runCommand("dxf2vrml '" + file + "' -o '" + file + ".wrl'");
  EXPECT_EQ(dime.status, 0) << dime.out;
  return ezdxf.out;
}

std::vector<std::string> linePoints(const std::string& file) {
  const auto run = exporttest::runCommand("/usr/bin/python3 " DXFIO_TOOLS "/dxf_line_points.py '" + file + "'");
  EXPECT_EQ(run.status, 0) << run.out;
  std::vector<std::string> out;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Drawings ezdxf wrote, R12 and R2000, converted DXF to DXF: every line
// keeps its end points.
TEST(DxfKyrel, ConvertWritesWhatOutsideReadersTake) {
  exporttest::TempDir dir;
  for (const char* fixture : {"r12_mixed.dxf", "r2000_modern.dxf"}) {
    SCOPED_TRACE(fixture);
    const std::string input = std::string(DXFIO_TEST_DATA "/") + fixture;
    const auto run = exporttest::kyrelCommand(dir, "convert --quiet '" + input + "' {dir}out.dxf");
    ASSERT_EQ(run.status, 0) << run.err;
    expectOutsideReadersTakeIt(dir.path("out.dxf"));
    const std::vector<std::string> before = linePoints(input), after = linePoints(dir.path("out.dxf"));
    for (const std::string& p : before)
      EXPECT_NE(std::find(after.begin(), after.end(), p), after.end()) << p;
  }
}

// "large" is left to the writer's own tests: its export alone takes over
// three seconds under the sanitizers.
TEST(DxfKyrel, ExportWritesWhatOutsideReadersTake) {
  exporttest::TempDir dir;
  for (const char* sample : {"primitives", "names"}) {
    SCOPED_TRACE(sample);
    const bool names = std::string(sample) == "names";
    const auto run = exporttest::kyrelExport(dir, std::string("--quiet --sample ") + sample + " {dir}" + sample + ".dxf");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string ezdxf = expectOutsideReadersTakeIt(dir.path(std::string(sample) + ".dxf"));
    // The strict reader finds the object's letters (its name field ends
    // inside the last one).
    if (names) {
      EXPECT_NE(ezdxf.find("|\xC3\xA9t\xC3\xA9 na\xC3\xAFve \xCE\xB1\xCE\xB2\xCE\xB3 \xD1\x8F_|"), std::string::npos)
          << ezdxf;
    }
  }
}

// Files written before names were kept in UTF-8 hold \U+XXXX escapes in
// their layer names: they still read, and what they convert to reads
// strictly.
TEST(DxfKyrel, EscapedNamesOfOlderFilesStillRead) {
  exporttest::TempDir dir;
  std::ofstream(dir.path("old.dxf")) << "999\nold\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\ncaf\\U+00E9\n10\n0\n20\n0\n30\n0\n"
                                        "11\n1\n21\n0\n31\n0\n0\nENDSEC\n0\nEOF\n";
  const auto run = exporttest::kyrelCommand(dir, "convert --quiet {dir}old.dxf {dir}new.dxf");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(expectOutsideReadersTakeIt(dir.path("new.dxf")).find("LINE=1"), std::string::npos);
}

// A polyline of five vertices, light (LWPOLYLINE) or classic (POLYLINE),
// is one curve object of five points; with a thickness, one band of four
// quads.
TEST(DxfKyrel, EachPolylineIsOneCurve) {
  const std::string lw = "0\nLWPOLYLINE\n8\n0\n90\n5\n70\n0\n10\n0\n20\n0\n10\n1\n20\n0\n10\n2\n20\n1\n"
                         "10\n3\n20\n1\n10\n4\n20\n0\n";
  std::string classic = "0\nPOLYLINE\n8\n0\n66\n1\n70\n0\n";
  for (int i = 0; i < 5; ++i)
    classic += "0\nVERTEX\n8\n0\n10\n" + std::to_string(i) + "\n20\n" + std::to_string(5 + i % 2) + "\n";
  classic += "0\nSEQEND\n8\n0\n";
  exporttest::TempDir dir;
  writeWhole(dir.path("lines.dxf"), "0\nSECTION\n2\nENTITIES\n" + lw + classic + "0\nENDSEC\n0\nEOF\n");
  const auto run = exporttest::kyrelCommand(dir, "convert --quiet {dir}lines.dxf {dir}lines.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> curves;
  std::istringstream obj(exporttest::readFile(dir.path("lines.obj")));
  for (std::string line; std::getline(obj, line);)
    if (line.starts_with("l ")) curves.push_back(line);
  EXPECT_EQ(curves, (std::vector<std::string>{"l 1 2 3 4 5", "l 6 7 8 9 10"}));
  const std::string thick = "0\nLWPOLYLINE\n8\n0\n90\n5\n70\n0\n39\n2\n10\n0\n20\n0\n10\n1\n20\n0\n10\n2\n20\n1\n"
                            "10\n3\n20\n1\n10\n4\n20\n0\n";
  writeWhole(dir.path("band.dxf"), "0\nSECTION\n2\nENTITIES\n" + thick + "0\nENDSEC\n0\nEOF\n");
  const auto band = exporttest::kyrelCommand(dir, "convert --quiet {dir}band.dxf {dir}band.stl");
  ASSERT_EQ(band.status, 0) << band.err;
  const std::string stl = exporttest::readFile(dir.path("band.stl"));
  size_t facets = 0;
  for (size_t at = stl.find("endfacet"); at != std::string::npos; at = stl.find("endfacet", at + 1)) ++facets;
  EXPECT_EQ(facets, 8u);
}

// An array insertion of 40 x 40 copies of a block's line, past a lowered
// instanced-geometry budget: exit 1 with the budget named, nothing written.
TEST(DxfKyrel, ArrayInsertionPastTheGeometryBudgetIsRefused) {
  exporttest::TempDir dir;
  writeWhole(dir.path("grid.dxf"),
             "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n"
             "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n0\nENDBLK\n8\n0\n0\nENDSEC\n"
             "0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nB\n10\n0\n20\n0\n30\n0\n70\n40\n71\n40\n44\n2\n45\n2\n"
             "0\nENDSEC\n0\nEOF\n");
  setenv("KYREL_GEOMETRY_BUDGET", "1000", 1);
  const auto run = exporttest::kyrelCommand(dir, "convert --quiet {dir}grid.dxf {dir}out.stl");
  unsetenv("KYREL_GEOMETRY_BUDGET");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("copies make more than 1000 points and facets"), std::string::npos) << run.err;
  EXPECT_EQ(dir.names(), std::vector<std::string>{"grid.dxf"});
}

// Array insertions past the scene's node budget, a 32767 x 32767 grid of a
// line and a 100 x 100 grid of 100 x 100 grids: refused at once with the
// budget named instead of cut short or read for minutes.
TEST(DxfKyrel, ArrayInsertionsPastTheNodeBudgetAreRefused) {
  for (const char* file : {"minsert_32767x32767_line.dxf", "minsert_nested_100x100_of_100x100.dxf"}) {
    SCOPED_TRACE(file);
    exporttest::TempDir dir;
    const auto run = exporttest::kyrelCommand(
        dir, std::string("convert --quiet '" DXFIO_TEST_DATA "/copies/") + file + "' {dir}out.obj");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("insertions make more than 1000000 scene nodes"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.names().empty());
  }
}

// A binary file and files holding nothing to convert, a text or an ELLIPSE
// without its major axis (refused, and named as such): exit 1, nothing
// written.
TEST(DxfKyrel, ConvertFailuresWriteNothing) {
  exporttest::TempDir dir;
  writeWhole(dir.path("text.dxf"),
             "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\nHello\n0\nENDSEC\n0\nEOF\n");
  const auto text = exporttest::kyrelCommand(dir, "convert --quiet {dir}text.dxf {dir}out.stl");
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.err.find("holds nothing to convert"), std::string::npos) << text.err;
  EXPECT_EQ(text.err.find("not imported"), std::string::npos) << text.err;
  writeWhole(dir.path("ellipse.dxf"),
             "0\nSECTION\n2\nENTITIES\n0\nELLIPSE\n8\nL\n10\n0\n20\n0\n40\n0.5\n0\nENDSEC\n0\nEOF\n");
  const auto ellipse = exporttest::kyrelCommand(dir, "convert --quiet {dir}ellipse.dxf {dir}out.obj");
  EXPECT_EQ(ellipse.status, 1);
  EXPECT_NE(ellipse.err.find("give no geometry: 1 ELLIPSE; incomplete or out of range, which are not imported: 1 ELLIPSE"),
            std::string::npos)
      << ellipse.err;
  const auto binary =
      exporttest::kyrelCommand(dir, "convert --quiet '" DXFIO_TEST_DATA "/corpus/bin_dxf_r12.dxf' {dir}out.stl");
  EXPECT_EQ(binary.status, 1);
  EXPECT_NE(binary.err.find("binary DXF"), std::string::npos) << binary.err;
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"ellipse.dxf", "text.dxf"}));
}

// Memory running out anywhere on the convert road (loading the plug-ins,
// the reading, the scene text, Coin's read, the export) ends the command as
// every other: exit 1, "Out of memory." on the last line, nothing at
// OUTPUT.  Address-space limits spread from half the least one the convert
// passes under up to it.
TEST(DxfKyrel, MemoryRunningOutSaysSoAndWritesNothing) {
#ifdef KYREL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve their shadow memory at start: no address-space limit leaves them room";
#endif
  constexpr int kVertices = 100000;
  constexpr long kFirstKiB = 16 * 1024, kMostKiB = 4L * 1024 * 1024, kPrecisionKiB = 2048;
  constexpr int kLimitsTried = 6;
  exporttest::TempDir dir;
  std::string drawing = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n70\n0\n";
  for (int i = 0; i < kVertices; ++i)
    drawing += "10\n" + std::to_string(i % 1000) + ".5\n20\n" + std::to_string(i / 1000) + ".25\n";
  writeWhole(dir.path("big.dxf"), drawing + "0\nENDSEC\n0\nEOF\n");
  const auto within = [&](long kib) {
    const auto run = exporttest::kyrelCommand(dir, "convert --quiet {dir}big.dxf {dir}out.obj",
                                              "ulimit -v " + std::to_string(kib) + " && ");
    if (run.status == 0) {
      std::filesystem::remove(dir.path("out.obj"));
      std::filesystem::remove(dir.path("out.mtl"));
    }
    return run;
  };
  long fails = 0, passes = kFirstKiB;
  for (; passes <= kMostKiB && within(passes).status != 0; passes *= 2) fails = passes;
  ASSERT_LE(passes, kMostKiB) << "the convert passes under no limit tried";
  while (passes - fails > kPrecisionKiB) {
    const long mid = (fails + passes) / 2;
    (within(mid).status == 0 ? passes : fails) = mid;
  }
  int failed = 0;
  for (int k = 1; k <= kLimitsTried; ++k) {
    const long limit = passes - passes / 2 * k / kLimitsTried;
    const auto run = within(limit);
    if (run.status == 0) continue;
    ++failed;
    const std::string where = "under " + std::to_string(limit) + " KiB: ";
    EXPECT_EQ(run.status, 1) << where << run.err;
    const size_t lastLine = run.err.rfind('\n', run.err.size() - 2);
    EXPECT_NE(run.err.find("Out of memory.", lastLine == std::string::npos ? 0 : lastLine), std::string::npos)
        << where << run.err;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"big.dxf"}) << where;
  }
  EXPECT_GT(failed, 0) << "no limit tried made memory run out";
}

// Dialog messages without a save before them do nothing.
TEST(DxfDialog, ItemsWithoutASavePathDoNothing) {
  TOOLEVENT event{0, 0, 8192};
  EXPECT_EQ(dxfio::toolMDLG(nullptr, &event), 0);
  EXPECT_EQ(dxfio::toolEDLG(nullptr, &event), 0);
  DxfToolState empty{};
  EXPECT_EQ(dxfio::toolMDLG(&empty, &event), 0);
  EXPECT_EQ(dxfio::toolEDLG(&empty, &event), 0);
}

}  // namespace
}  // namespace dxftest
