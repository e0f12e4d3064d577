// `kyrel convert` end to end with the STL plug-in on both sides.
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "stlx_fixture.h"

namespace stltest {
namespace {

// The argument text goes into the command unquoted, so one string can hold both file names; only
// the plug-in directory is quoted.
exporttest::KyrelRun convert(const exporttest::TempDir& dir, const std::string& args) {
  return exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' " + args);
}

// The triangles of an ASCII STL, each as its three vertex lines sorted.
std::vector<std::string> vertexTriples(const std::string& text) {
  // Lines are taken by the word "vertex " alone, and each three in a row make a triangle; normals
  // and loop lines play no part. Sorting the corners drops where a triangle starts and also which
  // way it winds.
  std::vector<std::string> triples, corners;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("vertex ");
    if (at == std::string::npos) continue;
    std::istringstream words(line.substr(at + 7));
    double x, y, z;
    words >> x >> y >> z;
    char buffer[96];
    // Adding 0.0 turns a negative zero into plain zero, which would otherwise print as "-0.0000"
    // and differ from "0.0000". Four decimals make different spellings of one number compare
    // equal.
    std::snprintf(buffer, sizeof buffer, "%.4f %.4f %.4f", x + 0.0, y + 0.0, z + 0.0);
    corners.push_back(buffer);
    if (corners.size() == 3) {
      std::sort(corners.begin(), corners.end());
      triples.push_back(corners[0] + " | " + corners[1] + " | " + corners[2]);
      corners.clear();
    }
  }
  // Sorted as a whole, so the order of the facets does not count, while a doubled or lost facet
  // still does.
  std::sort(triples.begin(), triples.end());
  return triples;
}

TEST(KyrelConvert, ClosedCubeKeepsItsFacetsAndCoordinates) {
  exporttest::TempDir dir;
  const std::string cube = asciiSolid("solid cube", cubeTriangles(), "endsolid cube");
  writeBytes(dir.path("cube.stl"), cube);
  const auto run = convert(dir, "cube.stl out.stl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out.stl\n");
  const std::string written = exporttest::readFile(dir.path("out.stl"));
  EXPECT_EQ(count(written, "endfacet"), 12);
  EXPECT_EQ(vertexTriples(written), vertexTriples(cube));
}

TEST(KyrelConvert, IntoAnotherFormat) {
  exporttest::TempDir dir;
  // The extension in capitals and the binary form are both part of the test: the import tool must
  // be found for "STL" as well as "stl".
  writeBytes(dir.path("part.STL"), binaryStl("part", cubeTriangles()));
  const auto run = convert(dir, "part.STL part.pov");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(exporttest::readFile(dir.path("part.pov")).find("mesh"), std::string::npos);
}

TEST(KyrelConvert, FailuresLeaveNoOutput) {
  // Status 2 goes with an extension that no tool takes, status 1 with a conversion that was
  // started and failed.
  const struct {
    const char* name;
    std::string input;  // content of in.stl; none when empty
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"missing input", "", "none.stl out.stl", 1, "cannot read none.stl"},
      {"unknown input extension", "x", "in.xyz out.stl", 2, "names no import tool"},
      {"unknown output extension", "x", "in.stl out.xyz", 2, "names no export tool"},
      {"input does not parse", "solid x\nfacet normal 0 0 x\n", "in.stl out.stl", 1, "syntax error at line 2"},
      {"nothing read", "solid x\nendsolid x\n", "in.stl out.stl", 1, "nothing to convert"},
      {"output not writable", asciiSolid("solid c", cubeTriangles(), "endsolid"), "in.stl missing/out.stl", 1,
       "export failed"},
  };
  for (const auto& c : cases) {
    exporttest::TempDir dir;
    // The input is stored under the first word of the arguments: "in.xyz out.stl" is cut at its
    // space and gives "in.xyz".
    if (!c.input.empty()) writeBytes(dir.path(std::string(c.args).substr(0, std::string(c.args).find(' '))), c.input);
    // Listed after the input is written, so the comparison below catches a partial output as well
    // as a stray temporary file.
    const auto names = dir.names();
    const auto run = convert(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(dir.names(), names) << c.name;
  }
}

// A colour side file that is a FIFO is not waited on: the STL converts with
// its own colours and the FIFO stays.
TEST(KyrelConvert, ColourSideFileThatIsAFifo) {
  exporttest::TempDir dir;
  writeBytes(dir.path("part.stl"), asciiSolid("solid part", cubeTriangles(), "endsolid part"));
  // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang the
  // conversion here.
  ASSERT_EQ(mkfifo(dir.path("part.atr").c_str(), 0600), 0);
  const auto run = convert(dir, "part.stl out.stl");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(exporttest::readFile(dir.path("out.stl")), "endfacet"), 12);
}

}  // namespace
}  // namespace stltest
