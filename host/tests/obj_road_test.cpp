// What the OBJ road says and keeps: a texture that does not repeat in a
// VRML, Inventor or OBJ file leaves for OBJ clamped ("-clamp on", MTL's
// nearest meaning), and a material library or texture the file names but
// that cannot be read is named in a note while the rest converts.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "export_fixture.h"

namespace objroadtest {
namespace {

// A 1x1 24-bit BMP.
std::string onePixelBmp() {
  // The 58 bytes are a 14-byte file header, a 40-byte info header and one row of pixels: 3 bytes
  // for the pixel, padded to 4 because BMP rows end on a 4-byte boundary.
  std::string b(58, '\0');
  // BMP numbers are little-endian, so the low byte goes first whatever the host's own order: 58 is
  // stored as 3A 00 00 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 1);
  put32(22, 1);
  // Planes and bits per pixel are 16-bit fields; both values fit the low byte, and the high byte
  // is already zero.
  b[26] = 1;
  b[28] = 24;
  put32(34, 4);
  b[54] = char(0xff);
  return b;
}

constexpr const char* kSquareCoordinates = "[ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ]";

// The fields are spliced into the ImageTexture node; with none given, VRML's defaults apply and
// the texture repeats both ways. The texture coordinates run to 2, past the picture's edge, so
// repeating and clamping really differ on this square.
std::string vrmlSquare(const std::string& textureFields) {
  return std::string("#VRML V2.0 utf8\nShape {\n  appearance Appearance { texture ImageTexture { url \"t.bmp\" ") +
         textureFields + " } }\n  geometry IndexedFaceSet {\n    coord Coordinate { point " + kSquareCoordinates +
         " }\n    texCoord TextureCoordinate { point [ 0 0, 2 0, 2 2, 0 2 ] }\n    coordIndex [ 0, 1, 2, 3, -1 ]\n  }\n}\n";
}

std::string inventorSquare(const std::string& textureFields) {
  return std::string("#Inventor V2.1 ascii\nSeparator {\n  Texture2 { filename \"t.bmp\" ") + textureFields +
         " }\n  Coordinate3 { point " + kSquareCoordinates +
         " }\n  TextureCoordinate2 { point [ 0 0, 2 0, 2 2, 0 2 ] }\n"
         "  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] textureCoordIndex [ 0, 1, 2, 3, -1 ] }\n}\n";
}

// The geometry alone: an OBJ file has no say in clamping, so the two OBJ rows share this text and
// differ in their library. Indices count from 1, vertex before texture coordinate.
std::string objSquare() {
  return "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 2 0\nvt 2 2\nvt 0 2\nusemtl m\n"
         "f 1/1 2/2 3/3 4/4\n";
}

struct ClampRow {
  const char* name;
  const char* input;
  std::string text;
  const char* library;  // a.mtl beside an OBJ input
  bool clamped;         // the written map_Kd line says "-clamp on"
};

// googletest finds this by argument-dependent lookup, so it must stay in the row type's namespace;
// without it a failing case would print the struct's raw bytes.
void PrintTo(const ClampRow& row, std::ostream* out) { *out << row.name; }

// MTL has one clamp switch for both directions. A texture clamped along S only, as in
// vrmlRepeatsAlongT, is therefore expected to leave without it, since clamping would also stop the
// repeat along T.
const ClampRow kClampRows[] = {
    {"vrmlRepeats", "a.wrl", vrmlSquare(""), "", false},
    {"vrmlClamps", "a.wrl", vrmlSquare("repeatS FALSE repeatT FALSE"), "", true},
    {"vrmlRepeatsAlongT", "a.wrl", vrmlSquare("repeatS FALSE"), "", false},
    {"inventorRepeats", "a.iv", inventorSquare("wrapS REPEAT wrapT REPEAT"), "", false},
    {"inventorClamps", "a.iv", inventorSquare("wrapS CLAMP wrapT CLAMP"), "", true},
    {"objRepeats", "a.obj", objSquare(), "newmtl m\nmap_Kd t.bmp\n", false},
    {"objClamps", "a.obj", objSquare(), "newmtl m\nmap_Kd -clamp on t.bmp\n", true},
};

class ObjClamp : public ::testing::TestWithParam<ClampRow> {};

TEST_P(ObjClamp, ATextureThatDoesNotRepeatLeavesClamped) {
  const ClampRow& row = GetParam();
  exporttest::TempDir dir;
  std::ofstream(dir.path("t.bmp"), std::ios::binary) << onePixelBmp();
  std::ofstream(dir.path(row.input), std::ios::binary) << row.text;
  // An empty library means that the input is not an OBJ file and has no a.mtl to go with it.
  if (*row.library) std::ofstream(dir.path("a.mtl"), std::ios::binary) << row.library;
  const auto run = exporttest::kyrelCommand(
      dir, std::string("convert --quiet --plugins '" KYREL_PLUGIN_DIR "' ") + row.input + " out.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string mtl = exporttest::readFile(dir.path("out.mtl"));
  const size_t map = mtl.find("map_Kd ");
  // This has to stop the test: compare below throws when its start is npos.
  ASSERT_NE(map, std::string::npos) << mtl;
  // The 17 characters are the whole of the expected start, its last space included. Comparing the
  // answer with row.clamped checks both ways, so a clamp that turns up on a repeating texture
  // fails too.
  EXPECT_EQ(mtl.compare(map, 17, "map_Kd -clamp on ") == 0, row.clamped) << mtl;
}

INSTANTIATE_TEST_SUITE_P(Formats, ObjClamp, ::testing::ValuesIn(kClampRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct MissingRow {
  const char* name;
  const char* obj;
  const char* library;  // a.mtl, when written
  const char* named;    // the file the note names
};

void PrintTo(const MissingRow& row, std::ostream* out) { *out << row.name; }

// Put into the rows that have a library, whose own text is only the mtllib line and the face.
constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\n";

// The last row's face has no texture coordinates, so the texture could not be mapped anyway; the
// note is still expected.
const MissingRow kMissingRows[] = {
    {"library", "mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n", "", "gone.mtl"},
    {"textureMapped", "mtllib a.mtl\nf 1/1 2/2 3/3\n", "newmtl m\nmap_Kd gone.jpg\n", "gone.jpg"},
    {"textureWithoutCoordinates", "mtllib a.mtl\nf 1 2 3\n", "newmtl m\nmap_Kd -clamp on gone.jpg\n", "gone.jpg"},
};

class ObjMissing : public ::testing::TestWithParam<MissingRow> {};

TEST_P(ObjMissing, AFileTheObjNamesButCannotBeReadIsNamedInANote) {
  const MissingRow& row = GetParam();
  exporttest::TempDir dir;
  // For "mtllib a.mtl" the first newline is at 12, so the triangle goes in at 13, between the
  // library line and the face that uses it.
  std::string obj = row.obj;
  // The triangle's vertices and material before its face.
  if (*row.library) obj.insert(obj.find('\n') + 1, kTriangle);
  std::ofstream(dir.path("a.obj"), std::ios::binary) << obj;
  if (*row.library) std::ofstream(dir.path("a.mtl"), std::ios::binary) << row.library;
  const auto run =
      exporttest::kyrelCommand(dir, std::string("convert --quiet --plugins '" KYREL_PLUGIN_DIR "' a.obj out.stl"));
  EXPECT_EQ(run.status, 0) << run.err;
  // Standard output holds the written file's name and nothing more; the note belongs on standard
  // error.
  EXPECT_EQ(run.out, "out.stl\n");
  const size_t note = run.err.find("kyrel: note: ");
  ASSERT_NE(note, std::string::npos) << run.err;
  // Named as INPUT names its folder: here, by none.
  EXPECT_NE(run.err.find(std::string(" ") + row.named, note), std::string::npos) << run.err;
  // The scratch folder's path may not show up anywhere in what was said, since the command line
  // named the input without a folder.
  EXPECT_EQ(run.err.find(dir.path("")), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Files, ObjMissing, ::testing::ValuesIn(kMissingRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace objroadtest
