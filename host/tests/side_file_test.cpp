// A writer's side files never replace or remove a file the import read:
// for every exporter that writes files beside OUTPUT (a material library,
// textures, a camera file, a scene file and page, numbered shape files,
// LightWave objects), an OBJ file whose material library or texture is
// named like one of them is converted beside it.  The input stays as it
// was; the side file takes the next free name, which the file naming it
// carries, or, where a reader finds the side file by its name alone, the
// export is refused and writes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "export_fixture.h"

namespace sidefiletest {
namespace {

namespace fs = std::filesystem;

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
