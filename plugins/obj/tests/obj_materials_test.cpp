// The MTL reader: the values it keeps, the lines real libraries carry that
// it skips without losing later materials, and libraries it must not open.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "obj/obj_materials.h"
#include "obj/obj_reader.h"
#include "recording_sink.h"

namespace objx {
namespace {

MaterialList readLibrary(const std::string& text, bool* ok = nullptr) {
  exporttest::TempDir dir;
  std::ofstream(dir.path("a.mtl"), std::ios::binary) << text;
  MaterialList list;
  const bool read = readMaterialLibrary(dir.path("a.mtl").c_str(), &list);
  if (ok) *ok = read;
  return list;
}

TEST(MtlReader, RedMaterial) {
  const MaterialList list = readLibrary("# a comment\nnewmtl red\nKa 0.1 0.2 0.3 0.4\nKd 1 0 0\nNs 20\nd 0.5\nillum 2\n"
                                        "map_Kd my red.jpg\n");
  const MaterialRecord* red = list.find("red");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(std::vector<float>(red->Kd, red->Kd + 4), (std::vector<float>{1, 0, 0, -1}));
  EXPECT_EQ(std::vector<float>(red->Ka, red->Ka + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(red->Ns, 20.0f);
  EXPECT_EQ(red->d, 0.5f);
  EXPECT_EQ(red->illum, 2);
  EXPECT_EQ(red->texture, "my red.jpg");
  EXPECT_EQ(list.find("Red"), nullptr);
}

// Blanks around a name tell materials apart only when both spellings are
// defined.
TEST(MtlReader, BlanksAroundANameStillFindIt) {
  const MaterialList list = readLibrary("newmtl red \nKd 1 0 0\nnewmtl  blue\r\nKd 0 0 1\nnewmtl g\nKd 0 1 0\n"
                                        "newmtl g \nKd 0 0.5 0\n");
  struct Row {
    const char* name;
    float green, blue;
  };
  for (const Row& r : {Row{"red", 0, 0}, Row{" red\t", 0, 0}, Row{"blue", 0, 1}, Row{"g", 1, 0}, Row{"g ", 0.5f, 0},
                     Row{" g\t", 1, 0}}) {
    const MaterialRecord* m = list.find(r.name);
    ASSERT_NE(m, nullptr) << "'" << r.name << "'";
    EXPECT_EQ(m->Kd[1], r.green) << "'" << r.name << "'";
    EXPECT_EQ(m->Kd[2], r.blue) << "'" << r.name << "'";
  }
  EXPECT_EQ(list.find("  "), nullptr);
  EXPECT_EQ(list.find("re d"), nullptr);
}

// The texture's file is read from the library's folder unless absolute;
// the blanks and carriage return that end its line are no part of it.
TEST(MtlReader, TextureFilesAreNamedFromTheLibrarysFolder) {
  exporttest::TempDir dir;
  std::ofstream(dir.path("a.mtl"), std::ios::binary)
      << "newmtl near\nmap_Kd maps/my red.jpg \r\nnewmtl far\nmap_Kd /srv/t.jpg\nnewmtl none\nmap_Kd  \n";
  MaterialList list;
  ASSERT_TRUE(readMaterialLibrary(dir.path("a.mtl").c_str(), &list));
  EXPECT_EQ(list.find("near")->texturePath, dir.path("maps/my red.jpg"));
  EXPECT_EQ(list.find("far")->texturePath, "/srv/t.jpg");
  EXPECT_EQ(list.find("none")->texturePath, "");
}

// The options before a texture's file name are read, not taken for part of
// the name; "-clamp on" clamps, anything else repeats.  Numbers follow "-o",
// "-s" and "-t" one to three at a time.  An option takes only words of its
// kind ("on" or "off", numbers, a channel, a map kind): one missing its
// value leaves the next word, the file's name, to the name.
TEST(MtlReader, TextureOptionsComeBeforeTheFileName) {
  struct Row {
    const char* line;
    const char* file;
    bool clamp;
  };
  const Row rows[] = {
      {"map_Kd t.jpg", "t.jpg", false},
      {"map_Kd -clamp on t.jpg", "t.jpg", true},
      {"map_Kd -clamp off my t.jpg", "my t.jpg", false},
      {"map_Kd -s 2 2 1 -o 0.5 -clamp on -bm 1 t.jpg", "t.jpg", true},
      {"map_Kd -o 1 2 3.jpg", "3.jpg", false},
      {"map_Kd -mm 0 1 -imfchan l -blendu off t.jpg", "t.jpg", false},
      {"map_Kd -unknown t.jpg", "-unknown t.jpg", false},
      {"map_Kd -blendu t.jpg", "t.jpg", false},
      {"map_Kd -blendv t.jpg", "t.jpg", false},
      {"map_Kd -cc t.jpg", "t.jpg", false},
      {"map_Kd -clamp t.jpg", "t.jpg", false},
      {"map_Kd -clamp on.jpg", "on.jpg", false},
      {"map_Kd -clamp maybe t.jpg", "maybe t.jpg", false},
      {"map_Kd -blendu on -clamp on -blendv t.jpg", "t.jpg", true},
      {"map_Kd -bm t.jpg", "t.jpg", false},
      {"map_Kd -boost t.jpg", "t.jpg", false},
      {"map_Kd -texres t.jpg", "t.jpg", false},
      {"map_Kd -mm 0.2 t.jpg", "t.jpg", false},
      {"map_Kd -mm 0.2 1.5 -clamp on t.jpg", "t.jpg", true},
      {"map_Kd -o t.jpg", "t.jpg", false},
      {"map_Kd -s 1 2 3 4.jpg", "4.jpg", false},
      {"map_Kd -imfchan t.jpg", "t.jpg", false},
      {"map_Kd -imfchan m -type cube_top -clamp on t.jpg", "t.jpg", true},
      {"map_Kd -type t.jpg", "t.jpg", false},
      {"map_Kd -type cube -clamp on t.jpg", "cube -clamp on t.jpg", false},
  };
  for (const Row& row : rows) {
    exporttest::TempDir dir;
    std::ofstream(dir.path("a.mtl"), std::ios::binary) << "newmtl m\n" << row.line << "\n";
    MaterialList list;
    ASSERT_TRUE(readMaterialLibrary(dir.path("a.mtl").c_str(), &list));
    ASSERT_NE(list.find("m"), nullptr);
    EXPECT_EQ(list.find("m")->texturePath, dir.path(row.file)) << row.line;
    EXPECT_EQ(list.find("m")->textureClamp, row.clamp) << row.line;
  }
}

// Every option of a map statement with each count of values it may take,
// from one to its full count (-o u [v [w]]): the options after it and the
// file's name still read.  Values as the format gives them, not as the
// reader's table does.
TEST(MtlReader, EveryMapOptionAtEveryCountKeepsTheFileName) {
  const struct {
    const char* option;
    std::vector<const char*> values;  // its full count
  } options[] = {
      {"-blendu", {"off"}},  {"-blendv", {"on"}},     {"-boost", {"1.5"}},        {"-bm", {"0.5"}},
      {"-cc", {"on"}},       {"-clamp", {"off"}},     {"-imfchan", {"l"}},        {"-mm", {"0.1", "0.9"}},
      {"-o", {"0.1", "0.2", "0.3"}}, {"-s", {"2", "2", "1"}}, {"-t", {"0.1", "0.1", "0"}},
      {"-texres", {"512"}},  {"-type", {"sphere"}},
  };
  for (const auto& o : options)
    for (size_t count = 1; count <= o.values.size(); ++count) {
      std::string line = std::string("map_Kd ") + o.option;
      for (size_t k = 0; k < count; ++k) line += std::string(" ") + o.values[k];
      line += " -clamp on t.jpg";
      exporttest::TempDir dir;
      std::ofstream(dir.path("a.mtl"), std::ios::binary) << "newmtl m\n" << line << "\n";
      MaterialList list;
      ASSERT_TRUE(readMaterialLibrary(dir.path("a.mtl").c_str(), &list));
      ASSERT_NE(list.find("m"), nullptr);
      EXPECT_EQ(list.find("m")->texturePath, dir.path("t.jpg")) << line;
      EXPECT_TRUE(list.find("m")->textureClamp) << line;
    }
}

TEST(MtlReader, LinesOutsideTheTableDoNotEndTheLibrary) {
  bool ok = false;
  const MaterialList list = readLibrary(
      "newmtl a\nKd 1 0 0\nKe 1 1 1\nNi 1.45\nTf 1 1 1\nillum 4\ndisp d.png\ndecal e.png\nmap_Bump -bm 0.5 b.png\n"
      "Kd 1 x\nillum 11\n\tnewmtl b\n\tKd 0 1 0\n\tillum\t7\n",
      &ok);
  EXPECT_TRUE(ok);
  ASSERT_NE(list.find("a"), nullptr);
  ASSERT_NE(list.find("b"), nullptr);
  EXPECT_EQ(list.find("a")->Kd[0], 1.0f);  // "Kd 1 x" left it alone
  EXPECT_EQ(list.find("a")->illum, 4);      // 11 is no model
  EXPECT_EQ(list.find("a")->d, 1.0f);       // "disp" and "decal" are not "d"
  EXPECT_EQ(list.find("b")->Kd[1], 1.0f);
  EXPECT_EQ(list.find("b")->illum, 7);
}

TEST(MtlReader, DefaultsEarlyValuesAndRepeatedNames) {
  const MaterialList list = readLibrary("Kd 1 1 1\nnewmtl plain\nnewmtl m\nKd 0 0 1\nnewmtl m\nKd 1 0 0\n");
  EXPECT_EQ(list.size(), 2u);
  const MaterialRecord* plain = list.find("plain");
  EXPECT_EQ(std::vector<float>(plain->Kd, plain->Kd + 3), (std::vector<float>{0.8f, 0.8f, 0.8f}));
  EXPECT_EQ(list.find("m")->Kd[2], 1.0f);  // the first definition holds
}

TEST(MtlReader, OnlyRegularFilesAreRead) {
  exporttest::TempDir dir;
  ASSERT_EQ(mkfifo(dir.path("pipe.mtl").c_str(), 0600), 0);
  std::ofstream(dir.path("b.mtl")) << "newmtl blue\nKd 0 0 1\n";
  std::ofstream(dir.path("a.obj")) << "mtllib pipe.mtl missing.mtl b.mtl\nusemtl blue\n";
  MaterialList list;
  EXPECT_FALSE(readMaterialLibrary(dir.path("missing.mtl").c_str(), &list));
  RecordingSink sink;
  ObjReader reader;
  ASSERT_TRUE(reader.readObjFile(dir.path("a.obj").c_str(), &sink));  // the FIFO does not block
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"usemtl blue", "finish"}));
}

}  // namespace
}  // namespace objx
