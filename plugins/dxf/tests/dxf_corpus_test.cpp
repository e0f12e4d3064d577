// Real DXF files through the scanner: every text file scans to its closing
// 0/EOF pair with no fatal error, the same with small reads; every binary
// file is refused; and the entities of the ENTITIES section, counted from
// the tokens, are those the outside reader reports in the manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_scan.h"

namespace dxftest {
namespace {

namespace fs = std::filesystem;

bool isDxf(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".dxf";
}

// The shared corpus when present, the outside files kept with the tests
// and the fixtures.
std::vector<std::string> dxfFiles() {
  std::vector<std::string> out;
  for (const char* folder : {DXFIO_CORPUS, DXFIO_TEST_DATA "/corpus", DXFIO_TEST_DATA}) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.is_directory() && std::string(folder) == DXFIO_CORPUS) {
        for (const auto& f : fs::directory_iterator(e.path()))
          if (isDxf(f.path())) out.push_back(f.path().string());
      } else if (isDxf(e.path())) {
        out.push_back(e.path().string());
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each file scanned whole once for all tests of this file.
const Scan& wholeScan(const std::string& path) {
  static std::map<std::string, Scan> scans;
  const auto found = scans.find(path);
  if (found != scans.end()) return found->second;
  return scans.emplace(path, scanFile(path, 8192)).first->second;
}

bool binary(const std::string& path) {
  static const std::string sentinel("AutoCAD Binary DXF\r\n\x1a", 21);
  std::string head(sentinel.size(), '\0');
  std::ifstream(path, std::ios::binary).read(head.data(), std::streamsize(head.size()));
  return head == sentinel;
}

constexpr uintmax_t kSmallFile = 64 * 1024;

TEST(DxfCorpus, TextFilesScanToTheirEndAndBinaryFilesAreRefused) {
  const std::vector<std::string> files = dxfFiles();
  ASSERT_FALSE(files.empty());
  int refused = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const Scan& whole = wholeScan(path);
    ASSERT_FALSE(whole.tokens.empty());
    if (binary(path)) {
      EXPECT_EQ(whole.tokens, std::vector<std::string>{"fatal: binary DXF is not read"});
      ++refused;
      continue;
    }
    ASSERT_GE(whole.tokens.size(), 3u);
    EXPECT_EQ(whole.tokens.back(), "end");
    EXPECT_EQ(whole.tokens[whole.tokens.size() - 3], "266(0)");
    EXPECT_EQ(whole.tokens[whole.tokens.size() - 2], "291'EOF'");
    // Small reads cross a read boundary every few lines; the small files
    // show that well enough and keep the test short.
    if (fs::file_size(path) > kSmallFile) continue;
    const Scan small = scanFile(path, 61);
    EXPECT_EQ(small.tokens, whole.tokens);
    EXPECT_EQ(small.lines, whole.lines);
  }
  EXPECT_GE(refused, 1);
}

TEST(DxfCorpus, TheBinaryFilesOfTheCorpusAreRefused) {
  if (!fs::is_directory(DXFIO_CORPUS)) GTEST_SKIP() << "no shared corpus";
  for (const char* name : {"ezdxf/bin_dxf_r12.dxf", "trimesh/uc.r12b.dxf", "trimesh/uc.r2000b.dxf"})
    EXPECT_EQ(scanFile(std::string(DXFIO_CORPUS "/") + name, 8192).tokens,
              std::vector<std::string>{"fatal: binary DXF is not read"})
        << name;
}

TEST(DxfCorpus, EntitiesAreThoseTheManifestCounts) {
  std::ifstream manifest(DXFIO_CORPUS "/MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no shared corpus";
  std::string line;
  std::getline(manifest, line);
  int checked = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() < 5 || fields[4].find("binary DXF") != std::string::npos) continue;
    SCOPED_TRACE(fields[0]);
    EXPECT_EQ(sectionEntities(wholeScan(DXFIO_CORPUS "/" + fields[0]), "ENTITIES", Space::kModel), manifestCounts(fields[4], "modelspace "));
    ++checked;
  }
  EXPECT_EQ(checked, 19);
}

// The fixtures' own content, as the script wrote it; the CR LF copy scans
// to the same tokens on the same lines.
TEST(DxfCorpus, FixturesHoldWhatTheScriptWrote) {
  const Scan r12 = scanFile(DXFIO_TEST_DATA "/r12_mixed.dxf", 8);
  EXPECT_EQ(sectionEntities(r12, "ENTITIES", Space::kModel), (std::map<std::string, int>{{"3DFACE", 2}, {"LINE", 2}, {"POLYLINE", 2}}));
  const Scan crlf = scanFile(DXFIO_TEST_DATA "/r12_mixed_crlf.dxf", 8);
  EXPECT_EQ(crlf.tokens, r12.tokens);
  EXPECT_EQ(crlf.lines, r12.lines);
  const auto has = [&](const Scan& s, const std::string& token) {
    return std::find(s.tokens.begin(), s.tokens.end(), token) != s.tokens.end();
  };
  EXPECT_TRUE(has(r12, "291'T-2DPLINE-ALL'"));
  EXPECT_TRUE(has(r12, "289=-100000"));
  const Scan modern = scanFile(DXFIO_TEST_DATA "/r2000_modern.dxf", 8);
  EXPECT_EQ(sectionEntities(modern, "ENTITIES", Space::kModel),
            (std::map<std::string, int>{{"CIRCLE", 1}, {"INSERT", 1}, {"LINE", 1}, {"LWPOLYLINE", 1}}));
  EXPECT_TRUE(has(modern, "291'*Model_Space'") || has(modern, "291'*MODEL_SPACE'"));
  EXPECT_TRUE(has(modern, "291'AcDbEntity'"));
  EXPECT_TRUE(has(modern, "289=1500"));
}

}  // namespace
}  // namespace dxftest
