// A writer's side files never replace or remove a file the import read, and
// one moved aside never replaces anything:
// for every exporter that writes files beside OUTPUT (a material library,
// textures, a camera file, a scene file and page, numbered shape files,
// LightWave objects), an OBJ file whose material library or texture is
// named like one of them is converted beside it.  The input stays as it
// was; the side file takes the next free name, which the file naming it
// carries, or, where a reader finds the side file by its name alone, the
// export is refused and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "export_fixture.h"

namespace sidefiletest {
namespace {

namespace fs = std::filesystem;

// This executable runs kyrel many times: in its own process where it can.
[[maybe_unused]] const bool kKyrelInThisProcess = exporttest::runKyrelInThisProcess();

constexpr const char* kUserText = "the user's own file\n";

// A 2x2 24-bit BMP: the image loader reads it by its content whatever the
// file's extension.
std::string tinyBmp() {
  constexpr int kRowBytes = 8;  // two pixels of 3 bytes, padded to 4
  constexpr int kPixelBytes = 2 * kRowBytes;
  constexpr int kHeaderBytes = 54;
  std::string b(kHeaderBytes + kPixelBytes, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, kHeaderBytes);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  b[26] = 1;
  b[28] = 24;
  put32(34, kPixelBytes);
  for (int i = 0; i < kPixelBytes; ++i) b[size_t(kHeaderBytes + i)] = char(0x40 + i);
  return b;
}

struct SideRow {
  const char* name;
  const char* args;     // after "convert --quiet --yes --plugins DIR"
  const char* input;    // the file the import reads beside a.obj (its library, or its texture)
  bool texture;         // read as a.mtl's map_Kd image, else as a.obj's material library
  const char* group;    // the triangle's group, which names the exported object
  int status;
  const char* written;  // a file the export wrote, holding text (empty: none checked)
  const char* holds;
};

const SideRow kSideRows[] = {
    {"objLibrary", "a.obj b.obj", "b.mtl", false, "wood", 0, "b.obj", "mtllib b_1.mtl\n"},
    {"objTexture", "a.obj b.obj", "wood.jpg", true, "wood", 0, "b.mtl", "map_Kd wood_1.jpg\n"},
    {"objDefaultTexture", "a.obj b.obj", "default.jpg", true, "default", 0, "b.mtl", "map_Kd default_1.jpg\n"},
    {"objFileByTool", "--tool objx a.obj b.txt", "b.obj", false, "wood", 0, "b_1.obj", "mtllib b.mtl\n"},
    {"webScene", "a.obj b.z3d", "b.xml", false, "wood", 0, "b.htm", "SRC=\"b_1.xml\""},
    {"webPage", "a.obj b.z3d", "b.htm", false, "wood", 0, "b_1.htm", "SRC=\"b.xml\""},
    {"webStream", "--tool webx a.obj b", "b.z3d", false, "wood", 0, "b.xml", "b_1.z3d"},
    {"artCamera", "a.obj b.db", "b.opt", false, "wood", 1, "", ""},
    {"gfioMember", "a.obj b.3DGF", "b.3DGF00.DGF", false, "wood", 1, "", ""},
    {"gfioOlderMember", "a.obj b.3DGF", "b.3DGF01.DGF", false, "wood", 0, "", ""},
    {"lwObject", "a.obj b.lws", "b/wood.lwo", false, "wood", 0, "b/b.lws", "wood0.lwo\n"},
    {"lwOlderObject", "a.obj b.lws", "b/old.lwo", false, "wood", 0, "b/b.lws", "wood.lwo\n"},
    {"lwScene", "a.obj b.lws", "b/b.lws", false, "wood", 1, "", ""},
};

void PrintTo(const SideRow& row, std::ostream* out) { *out << row.name; }

class SideFiles : public ::testing::TestWithParam<SideRow> {};

TEST_P(SideFiles, NeverReplaceAFileTheImportRead) {
  const SideRow& row = GetParam();
  exporttest::TempDir dir;
  fs::create_directories(fs::path(dir.path(row.input)).parent_path());
  const std::string inputBytes = row.texture ? tinyBmp() : kUserText;
  std::ofstream(dir.path(row.input), std::ios::binary) << inputBytes;
  // One textured triangle.
  const std::string library = row.texture ? "a.mtl" : row.input;
  std::ofstream(dir.path("a.obj"), std::ios::binary)
      << "mtllib " << library << "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\ng " << row.group
      << "\nusemtl wood\nf 1/1 2/2 3/3\n";
  if (row.texture) std::ofstream(dir.path("a.mtl"), std::ios::binary) << "newmtl wood\nKd 1 1 1\nmap_Kd " << row.input << "\n";

  const auto run =
      exporttest::kyrelCommand(dir, std::string("convert --quiet --yes --plugins '" KYREL_PLUGIN_DIR "' ") + row.args);
  EXPECT_EQ(run.status, row.status) << run.err;
  EXPECT_EQ(exporttest::readFile(dir.path(row.input)), inputBytes) << "the input was replaced or removed";
  if (row.status != 0) {
    EXPECT_NE(run.err.find("a file the import read"), std::string::npos) << run.err;
    for (const std::string& name : dir.names())
      EXPECT_TRUE(name == "a.obj" || name == "a.mtl" || fs::path(row.input).begin()->string() == name)
          << name << " written by a refused export";
    return;
  }
  EXPECT_EQ(run.out.find(std::string(row.input) + "\n"), std::string::npos) << "listed as written: " << run.out;
  if (*row.written) {
    EXPECT_NE(exporttest::readFile(dir.path(row.written)).find(row.holds), std::string::npos)
        << row.written << " lacks " << row.holds << ":\n"
        << exporttest::readFile(dir.path(row.written));
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, SideFiles, ::testing::ValuesIn(kSideRows),
                         [](const auto& info) { return std::string(info.param.name); });

// OUTPUT itself is refused when the import read it beside INPUT (a picture
// over the texture it shows, an export over the library), as when it is
// INPUT: nothing is written.
TEST(SideFiles, AnOutputTheImportReadIsRefused) {
  const struct {
    const char* command;
    const char* output;
  } rows[] = {{"render --size 8x8", "wood.bmp"}, {"convert", "a.stl"}, {"print", "wood.bmp"}};
  for (const auto& row : rows) {
    exporttest::TempDir dir;
    std::ofstream(dir.path("wood.bmp"), std::ios::binary) << tinyBmp();
    std::ofstream(dir.path("a.stl"), std::ios::binary) << kUserText;
    std::ofstream(dir.path("a.obj"), std::ios::binary)
        << "mtllib a.mtl a.stl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl wood\nf 1/1 2/2 3/3\n";
    std::ofstream(dir.path("a.mtl"), std::ios::binary) << "newmtl wood\nmap_Kd wood.bmp\n";
    const std::string before = exporttest::readFile(dir.path(row.output));
    const auto run = exporttest::kyrelCommand(
        dir, std::string(row.command) + " --quiet --plugins '" KYREL_PLUGIN_DIR "' a.obj " + row.output);
    EXPECT_EQ(run.status, 2) << row.command << ": " << run.err;
    EXPECT_NE(run.err.find("is a file the import read"), std::string::npos) << run.err;
    EXPECT_EQ(exporttest::readFile(dir.path(row.output)), before) << row.command;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.mtl", "a.obj", "a.stl", "wood.bmp"})) << row.command;
  }
}

}  // namespace
}  // namespace sidefiletest

namespace sidefiletest {
namespace {

// A side file moved aside takes a name where nothing at all stands: for
// every writer that moves one, whatever stands at its next name (a file of
// the user's, a dangling link out of the folder, a link to a file, a
// directory, another file the import read) is left as it was, and the side
// file takes the name after, which the file naming it carries.
struct MovedRow {
  const char* name;
  const char* args;     // after "convert --quiet --yes --plugins DIR"
  const char* input;    // the file the import reads at the side file's own name
  bool texture;         // read as a.mtl's map_Kd image, else as a.obj's material library
  const char* next;     // the side file's next name
  const char* after;    // the name after it
  const char* written;  // the file naming the side file ("*": the side file itself)
  const char* holds;    // what it holds, "*" standing for after
  // The writer owns its folder and, as asked (--yes), removes the regular
  // files of its kind there that it did not write or read.
  bool clearsItsFolder = false;
};

const MovedRow kMovedRows[] = {
    {"objLibrary", "a.obj b.obj", "b.mtl", false, "b_1.mtl", "b_2.mtl", "b.obj", "mtllib *\n"},
    {"objTexture", "a.obj b.obj", "wood.jpg", true, "wood_1.jpg", "wood_2.jpg", "b.mtl", "map_Kd *\n"},
    {"objFileByTool", "--tool objx a.obj b.txt", "b.obj", false, "b_1.obj", "b_2.obj", "*", "mtllib b.mtl\n"},
    {"webScene", "a.obj b.z3d", "b.xml", false, "b_1.xml", "b_2.xml", "b.htm", "SRC=\"*\""},
    {"webPage", "a.obj b.z3d", "b.htm", false, "b_1.htm", "b_2.htm", "*", "SRC=\"b.xml\""},
    {"webStream", "--tool webx a.obj b", "b.z3d", false, "b_1.z3d", "b_2.z3d", "b.xml", "*"},
    {"lwObject", "a.obj b.lws", "b/wood.lwo", false, "b/wood0.lwo", "b/wood1.lwo", "b/b.lws", "*\n", true},
};

// What stands at the next name, and how to tell it was left alone.
struct Standing {
  const char* name;
  bool readByImport;
  void (*make)(const exporttest::TempDir& dir, const std::string& at);
};

const Standing kStandings[] = {
    {"usersFile", false,
     [](const exporttest::TempDir& dir, const std::string& at) { std::ofstream(dir.path(at)) << kUserText; }},
    {"danglingLink", false,
     [](const exporttest::TempDir& dir, const std::string& at) {
       fs::create_symlink(fs::path(dir.path("victim")) / "made.txt", dir.path(at));
     }},
    {"linkToAFile", false,
     [](const exporttest::TempDir& dir, const std::string& at) {
       std::ofstream(dir.path("linked.txt")) << kUserText;
       fs::create_symlink(dir.path("linked.txt"), dir.path(at));
     }},
    {"directory", false,
     [](const exporttest::TempDir& dir, const std::string& at) { fs::create_directory(dir.path(at)); }},
    {"fileTheImportRead", true,
     [](const exporttest::TempDir& dir, const std::string& at) { std::ofstream(dir.path(at)) << kUserText; }},
};

// Every entry under root (links not followed) with its kind and contents,
// one a line.
std::string tree(const fs::path& root) {
  std::ostringstream out;
  std::vector<fs::path> all;
  for (const auto& e : fs::recursive_directory_iterator(root)) all.push_back(e.path());
  std::sort(all.begin(), all.end());
  for (const fs::path& p : all) {
    out << p.lexically_relative(root).string();
    if (fs::is_symlink(p)) out << " -> " << fs::read_symlink(p).string();
    else if (fs::is_regular_file(p))
      for (const char c : " \"" + exporttest::readFile(p.string()) + '"') {
        if (c == '\n') out << "\\n";
        else out << c;
      }
    out << '\n';
  }
  return out.str();
}

std::string starred(std::string text, const std::string& name) {
  if (const size_t at = text.find('*'); at != std::string::npos) text.replace(at, 1, name);
  return text;
}

using MovedCase = std::tuple<MovedRow, Standing>;

class MovedSideFiles : public ::testing::TestWithParam<MovedCase> {};

TEST_P(MovedSideFiles, TakeANameWhereNothingStands) {
  const auto& [row, standing] = GetParam();
  exporttest::TempDir dir;
  fs::create_directories(fs::path(dir.path(row.input)).parent_path());
  fs::create_directory(dir.path("victim"));
  const std::string inputBytes = row.texture ? tinyBmp() : kUserText;
  std::ofstream(dir.path(row.input), std::ios::binary) << inputBytes;
  standing.make(dir, row.next);
  std::string libraries = row.texture ? "a.mtl" : row.input;
  if (standing.readByImport) libraries += std::string(" ") + row.next;
  std::ofstream(dir.path("a.obj"), std::ios::binary)
      << "mtllib " << libraries << "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\ng wood"
      << "\nusemtl wood\nf 1/1 2/2 3/3\n";
  if (row.texture) std::ofstream(dir.path("a.mtl"), std::ios::binary) << "newmtl wood\nKd 1 1 1\nmap_Kd " << row.input << "\n";
  const std::string before = tree(dir.path(""));

  const auto run =
      exporttest::kyrelCommand(dir, std::string("convert --quiet --yes --plugins '" KYREL_PLUGIN_DIR "' ") + row.args);
  ASSERT_EQ(run.status, 0) << run.err;
  // Only new names beside what stood: nothing that stood changed, or was
  // removed unless its writer clears its folder.
  const std::string now = tree(dir.path(""));
  std::istringstream was(before);
  for (std::string entry; std::getline(was, entry);) {
    const bool gone = !fs::exists(fs::symlink_status(dir.path(entry.substr(0, entry.find(' ')))));
    if (gone && row.clearsItsFolder && !standing.readByImport) continue;
    EXPECT_NE(now.find(entry + "\n"), std::string::npos) << entry << " changed:\n" << now;
  }
  EXPECT_TRUE(fs::is_empty(dir.path("victim"))) << "written through the link";
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path(row.after)))) << now;
  const std::string written = starred(row.written, row.after);
  EXPECT_NE(exporttest::readFile(dir.path(written)).find(starred(row.holds, row.after)), std::string::npos)
      << written << ":\n" << exporttest::readFile(dir.path(written));
}

INSTANTIATE_TEST_SUITE_P(Writers, MovedSideFiles,
                         ::testing::Combine(::testing::ValuesIn(kMovedRows), ::testing::ValuesIn(kStandings)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace sidefiletest
