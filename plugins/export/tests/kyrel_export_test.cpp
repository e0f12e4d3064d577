// `kyrel export` end to end: the tool chosen by extension or name, usage
// errors, failed exports and the files it reports.
#include <string>

#include <gtest/gtest.h>

#include "export_fixture.h"

namespace {

struct KyrelRow {
  const char* name;
  const char* args;
  int status;
  const char* out;       // stdout, "{dir}" for the directory; null: not checked
  const char* err;       // a text stderr holds; "" for an empty stderr; null: not checked
  const char* written;   // the directory's entries after the run, blank-separated
};

const KyrelRow kKyrelRows[] = {
    {"ExtensionPicksTheTool", "--quiet out.rib", 0, "{dir}out.rib\n", "", "out.rib"},
    {"ExtensionInAnyCase", "{dir}Scene.POV", 0, "{dir}Scene.POV\n", "", "Scene.POV"},
    {"ToolByLibraryName", "--tool ribx scene.txt", 0, "{dir}scene.txt\n", "", "scene.txt"},
    {"ToolByDeclaredName", "--tool 191povfilter --sample primitives scene", 0, "{dir}scene\n", "", "scene"},
    {"ThreeDgfListsOneFilePerShape", "--quiet s.3dgf", 0, "{dir}s.3dgf00.DGF\n{dir}s.3dgf01.DGF\n{dir}s.3dgf02.DGF\n",
     "", "s.3dgf00.DGF s.3dgf01.DGF s.3dgf02.DGF"},
    {"QuestionsAnsweredYesStillWrite", "--yes --quiet out.rib", 0, "{dir}out.rib\n", "", "out.rib"},
    {"UnknownExtensionListsTheKnownOnes", "out.xyz", 2, "", ".rib", ""},
    {"MissingExtension", "out", 2, "", "known extensions: ", ""},
    {"UnknownTool", "--tool nosuch out.rib", 2, "", "no export tool named 'nosuch'", ""},
    {"UnknownSample", "--sample nosuch out.rib", 2, "", "no sample scene named 'nosuch'", ""},
    {"MissingOutput", "--quiet", 2, "", "needs an OUTPUT", ""},
    {"UnknownOption", "--bogus out.rib", 2, "", "unknown option '--bogus'", ""},
    {"TwoOutputs", "a.rib b.rib", 2, "", "more than one OUTPUT", ""},
    {"MissingDirectoryFails", "--quiet missing/out.rib", 1, "", "export failed", ""},
};

void PrintTo(const KyrelRow& row, std::ostream* os) { *os << row.name; }

class KyrelExportTest : public ::testing::TestWithParam<KyrelRow> {};

TEST_P(KyrelExportTest, ExitStatusOutputAndFiles) {
  const KyrelRow& row = GetParam();
  exporttest::TempDir dir;
  const exporttest::KyrelRun r = exporttest::kyrelExport(dir, row.args);
  EXPECT_EQ(r.status, row.status) << r.err;
  if (row.out) {
    std::string expected = row.out;
    for (size_t at; (at = expected.find("{dir}")) != std::string::npos;) expected.replace(at, 5, dir.path(""));
    EXPECT_EQ(r.out, expected);
  }
  if (row.err && !*row.err) {
    EXPECT_EQ(r.err, "") << "nothing on stderr off a terminal";
  } else if (row.err) {
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
  }
  std::string names;
  for (const std::string& n : dir.names()) names += (names.empty() ? "" : " ") + n;
  EXPECT_EQ(names, row.written);
}

INSTANTIATE_TEST_SUITE_P(Runs, KyrelExportTest, ::testing::ValuesIn(kKyrelRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
