// Every outside file of the corpus through `kyrel convert` into every
// format, read back by the outside reader of that format.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "convert_fixture.h"

namespace convertest {
namespace {

// The shared corpus when present, else the outside files kept with the
// plug-ins' tests.
std::vector<std::string> corpusFiles() {
  const std::set<std::string> readable = {".stl", ".obj", ".wrl", ".iv"};
  std::vector<std::string> files;
  const auto add = [&](const char* folder) {
    if (!std::filesystem::is_directory(folder)) return false;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
      std::string ext = e.path().extension().string();
      for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (e.is_regular_file() && readable.count(ext)) files.push_back(e.path().string());
    }
    return true;
  };
  for (const auto& [shared, kept] : {std::pair{KYREL_CORPUS "/stl", STLX_CORPUS_COPY},
                                     std::pair{KYREL_CORPUS "/obj", OBJX_CORPUS_COPY},
                                     std::pair{KYREL_CORPUS "/vrml1", VRMLIO_CORPUS_COPY "/vrml1"},
                                     std::pair{KYREL_CORPUS "/vrml2", VRMLIO_CORPUS_COPY "/vrml2"},
                                     std::pair{KYREL_CORPUS "/iv", IVX_CORPUS_COPY}})
    if (!add(shared)) add(kept);
  std::sort(files.begin(), files.end());
  return files;
}

class Corpus : public testing::TestWithParam<std::string> {};

// Every file converts into every format with the triangles the outside
// reader finds in it and unit normals, or exits 1 saying why, leaving no
// file.  A refusal is only for a file the outside reader refuses too, or
// one without triangles.  Coin's built-in spheres, cones and cylinders are
// tessellated by the importer itself, at its own resolution, and text from
// the machine's fonts: those files must keep some triangles, not Coin's
// count.
TEST_P(Corpus, ConvertsIntoEveryFormat) {
  const std::string input = GetParam();
  const Figures in = outsideFigures(input);
  for (const char* format : kFormats) {
    exporttest::TempDir dir;
    const std::string out = dir.path(std::string("out") + format);
    const auto run = convert(dir, "'" + input + "' '" + out + "'");
    if (run.status != 0) {
      EXPECT_EQ(run.status, 1) << format << ": " << run.err;
      EXPECT_NE(run.err.find("failed: "), std::string::npos) << format << ": " << run.err;
      EXPECT_FALSE(std::filesystem::exists(out)) << format;
      EXPECT_TRUE(!in.read || in.triangles == 0)
          << format << ": the outside reader finds " << in.triangles << " triangles; " << run.err;
      continue;
    }
    const Figures written = outsideFigures(out);
    ASSERT_TRUE(written.read) << format << ": " << written.says;
    if (in.primitives) {
      EXPECT_GT(written.triangles, 0) << format;
    } else if (in.read) {
      EXPECT_EQ(written.triangles, in.triangles) << format;
    }
    EXPECT_TRUE(unitNormals(out)) << format;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(corpusFiles()),
                         [](const testing::TestParamInfo<std::string>& i) {
                           std::filesystem::path p(i.param);
                           std::string name = p.parent_path().filename().string() + "_" + p.filename().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name + "_" + std::to_string(i.index);
                         });

}  // namespace
}  // namespace convertest
