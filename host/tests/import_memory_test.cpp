// Memory running out on any import road ends `kyrel convert` as it ends
// every command: exit 1, one line on standard error, which says "Out of
// memory.", and nothing at OUTPUT.  Once the STL and OBJ roads printed a
// line for every call the scene writer refused (a million of them) and then
// called the lost scene empty or an argument missing.
//
// Each road reads a file of its own format under address-space limits
// spread from half the least one its convert passes under up to it, so that
// memory runs out at many places along the road (loading the plug-ins, the
// reading, the scene writer, Coin's parse, the traversal, the export).  The
// limits are found by bisection, so the rows hold on any build.
#include <gtest/gtest.h>
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "export_fixture.h"

namespace importmemorytest {
namespace {

// The grid every road's file holds: kSide x kSide points, (kSide - 1)^2
// quads, enough that the convert needs some tens of megabytes more than
// loading the plug-ins does.
constexpr int kSide = 120;

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string point(int i, int j) { return std::to_string(i) + " " + std::to_string(j) + " 0"; }

// The corners of quad (i, j), counter-clockwise, as 0-based point numbers.
std::vector<int> quad(int i, int j) {
  return {j * kSide + i, j * kSide + i + 1, (j + 1) * kSide + i + 1, (j + 1) * kSide + i};
}

template <class Each>
void eachQuad(Each each) {
  for (int j = 0; j + 1 < kSide; ++j)
    for (int i = 0; i + 1 < kSide; ++i) each(i, j);
}

std::string stlAscii() {
  std::string text = "solid grid\n";
  eachQuad([&](int i, int j) {
    for (const auto& t : {std::vector<std::pair<int, int>>{{i, j}, {i + 1, j}, {i + 1, j + 1}},
                          std::vector<std::pair<int, int>>{{i, j}, {i + 1, j + 1}, {i, j + 1}}}) {
      text += "facet normal 0 0 1\nouter loop\n";
      for (const auto& [x, y] : t) text += "vertex " + point(x, y) + "\n";
      text += "endloop\nendfacet\n";
    }
  });
  return text + "endsolid grid\n";
}

std::string stlBinary() {
  const auto put = [](std::string& out, uint32_t word) {
    for (int k = 0; k < 4; ++k) out += char(word >> (8 * k) & 0xff);
  };
  std::string facets;
  uint32_t count = 0;
  eachQuad([&](int i, int j) {
    for (const auto& t : {std::vector<std::pair<int, int>>{{i, j}, {i + 1, j}, {i + 1, j + 1}},
                          std::vector<std::pair<int, int>>{{i, j}, {i + 1, j + 1}, {i, j + 1}}}) {
      for (const float n : {0.0f, 0.0f, 1.0f}) put(facets, std::bit_cast<uint32_t>(n));
      for (const auto& [x, y] : t)
        for (const float c : {float(x), float(y), 0.0f}) put(facets, std::bit_cast<uint32_t>(c));
      facets += std::string(2, '\0');
      ++count;
    }
  });
  std::string out(80, '\0');
  put(out, count);
  return out + facets;
}

std::string obj() {
  std::string text;
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) text += "v " + point(i, j) + "\n";
  eachQuad([&](int i, int j) {
    text += "f";
    for (const int k : quad(i, j)) text += " " + std::to_string(k + 1);
    text += "\n";
  });
  return text;
}

std::string dxf() {
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  eachQuad([&](int i, int j) {
    text += "0\n3DFACE\n8\n0\n";
    int corner = 0;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}}) {
      text += std::to_string(10 + corner) + "\n" + std::to_string(x) + "\n" + std::to_string(20 + corner) + "\n" +
              std::to_string(y) + "\n" + std::to_string(30 + corner) + "\n0\n";
      ++corner;
    }
  });
  return text + "0\nENDSEC\n0\nEOF\n";
}

// The grid as one indexed face set in Open Inventor or VRML text: the
// head, the points, what stands between them and the face indices, the
// indices, the tail.
std::string faceSetText(const std::string& head, const std::string& between, const std::string& tail) {
  std::string text = head;
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) text += point(i, j) + ",\n";
  text += between;
  eachQuad([&](int i, int j) {
    for (const int k : quad(i, j)) text += std::to_string(k) + ", ";
    text += "-1,\n";
  });
  return text + tail;
}

std::string inventorText() {
  return faceSetText("#Inventor V2.1 ascii\nSeparator {\nCoordinate3 { point [\n",
                     "] }\nIndexedFaceSet { coordIndex [\n", "] }\n}\n");
}

std::string vrmlText() {
  return faceSetText("#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\ncoord Coordinate { point [\n",
                     "] }\ncoordIndex [\n", "] } }\n");
}

// Binary Inventor as Coin writes it: names as a length word and their bytes
// padded to four, big-endian words.
std::string inventorBinary() {
  const auto words = [](std::initializer_list<uint32_t> ws) {
    std::string out;
    for (const uint32_t w : ws)
      for (int k = 3; k >= 0; --k) out += char(w >> (8 * k) & 0xff);
    return out;
  };
  const auto name = [&](const std::string& n) {
    return words({uint32_t(n.size())}) + n + std::string((4 - n.size() % 4) % 4, '\0');
  };
  std::string points = name("Coordinate3") + words({0, 1}) + name("point") + words({uint32_t(kSide * kSide)});
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i)
      points += words({std::bit_cast<uint32_t>(float(i)), std::bit_cast<uint32_t>(float(j)), 0});
  std::vector<uint32_t> index;
  eachQuad([&](int i, int j) {
    for (const int k : quad(i, j)) index.push_back(uint32_t(k));
    index.push_back(uint32_t(-1));
  });
  std::string faces = name("IndexedFaceSet") + words({0, 1}) + name("coordIndex") + words({uint32_t(index.size())});
  for (const uint32_t k : index) faces += words({k});
  return "#Inventor V2.1 binary  \n" + name("Separator") + words({2, 0, 2}) + points + words({0}) + faces + words({0});
}

// The text as one gzip member, written through zlib's file interface.
std::string gzipped(const std::string& text) {
  exporttest::TempDir work;
  const std::string path = work.path("text.gz");
  gzFile gz = gzopen(path.c_str(), "wb1");
  EXPECT_NE(gz, nullptr);
  if (!gz) return {};
  EXPECT_EQ(gzwrite(gz, text.data(), unsigned(text.size())), int(text.size()));
  EXPECT_EQ(gzclose(gz), Z_OK);
  return exporttest::readFile(path);
}

std::string bzipped(const std::string& text) {
  std::string out(text.size() + text.size() / 100 + 600, '\0');
  unsigned size = unsigned(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()), unsigned(text.size()), 1, 0, 0),
            BZ_OK);
  out.resize(size);
  return out;
}

// Illustrator 3 as the reader takes it: the note line, then paths.
std::string illustrator() {
  std::string text = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1000 1000\n%AI3_Note:\n";
  eachQuad([&](int i, int j) {
    text += std::to_string(i) + " " + std::to_string(j) + " m\n" + std::to_string(i + 1) + " " + std::to_string(j) +
            " l\n" + std::to_string(i + 1) + " " + std::to_string(j + 1) + " l\nS\n";
  });
  return text + "%%PageTrailer\n%%Trailer\n%%EOF\n";
}

// Many names side by side, each a Group holding one empty Group by USE,
// then a box: Coin's table of names and the list of the empty Group's
// auditors grow with every line.  Coin once ran out of memory there in its
// C code, which writes through the failed allocation, or inside the
// table's lock, which it then never gave back.
std::string manyNames() {
  constexpr int kNames = 10000;
  std::string text = "#VRML V2.0 utf8\nDEF E Group { }\n";
  for (int i = 0; i < kNames; ++i) text += "DEF N" + std::to_string(i) + " Group { children USE E }\n";
  return text + "Shape { geometry Box { } }\n";
}

// A block of numbers Coin takes in one allocation between two of the read
// keeper's looks at the address space, among nodes whose records Coin's C
// code allocates after it (children of groups, connections of ROUTEs).
std::string arrayAmongNodes() {
  constexpr int kNodes = 300, kPoints = 60000;
  std::string nodes, routes, points;
  for (int i = 0; i < kNodes; ++i)
    nodes += "DEF T" + std::to_string(i) + " Transform { children Shape { geometry Box { } } }\n";
  for (int i = 0; i + 1 < kNodes; ++i)
    routes += "ROUTE U" + std::to_string(i) + ".translation_changed TO U" + std::to_string(i + 1) + ".set_translation\n";
  for (int i = 0; i < kPoints; ++i) points += point(i % 250, i / 250) + ",";
  std::string after = nodes;
  for (size_t at = after.find("DEF T"); at != std::string::npos; at = after.find("DEF T", at)) after[at + 4] = 'U';
  return "#VRML V2.0 utf8\n" + nodes + "Shape { geometry PointSet { coord Coordinate { point [ " + points +
         " ] } } }\n" + after + routes;
}

// Strings near the longest the text check lets through.
std::string longStrings() {
  constexpr int kStrings = 200, kBytes = 30000;
  std::string text = "#VRML V2.0 utf8\n";
  for (int i = 0; i < kStrings; ++i)
    text += "WorldInfo { title \"" + std::string(kBytes, char('a' + i % 26)) + "\" }\n";
  return text + "Shape { geometry Box { } }\n";
}

// An image, whose pixels Coin allocates at once from its dimensions.
std::string image() {
  constexpr int kImageSide = 400;
  std::string text = "#VRML V2.0 utf8\nShape { appearance Appearance { texture PixelTexture { image " +
                     std::to_string(kImageSide) + " " + std::to_string(kImageSide) + " 3";
  for (int i = 0; i < kImageSide * kImageSide; ++i) text += " " + std::to_string(i % 0xffffff);
  return text + " } } geometry Box { } }\n";
}

// One import road: the file it reads (made in dir) and the OUTPUT written.
struct Road {
  const char* name;
  const char* input;
  std::function<void(const exporttest::TempDir&)> make;
  const char* output;
};

std::function<void(const exporttest::TempDir&)> file(const char* name, std::string (*bytes)()) {
  return [=](const exporttest::TempDir& dir) { writeBytes(dir.path(name), bytes()); };
}

// Every import plug-in `kyrel tools` lists, each form its reader takes apart.
const Road kRoads[] = {
    {"StlBinary", "grid.stl", file("grid.stl", stlBinary), "out.obj"},
    {"StlAscii", "grid.stl", file("grid.stl", stlAscii), "out.obj"},
    {"Obj", "grid.obj", file("grid.obj", obj), "out.stl"},
    {"Dxf", "grid.dxf", file("grid.dxf", dxf), "out.stl"},
    // The IGES file is the grid as our IGES writer writes it.
    {"Iges", "grid.igs",
     [](const exporttest::TempDir& dir) {
       exporttest::TempDir work;
       writeBytes(work.path("grid.obj"), obj());
       const auto run = exporttest::kyrelCommand(work, "convert --quiet grid.obj grid.igs");
       ASSERT_EQ(run.status, 0) << run.err;
       std::filesystem::copy_file(work.path("grid.igs"), dir.path("grid.igs"));
     },
     "out.stl"},
    {"InventorText", "grid.iv", file("grid.iv", inventorText), "out.stl"},
    {"InventorBinary", "grid.iv", file("grid.iv", inventorBinary), "out.stl"},
    {"InventorGzip", "grid.iv", file("grid.iv", [] { return gzipped(inventorText()); }), "out.stl"},
    {"Vrml", "grid.wrl", file("grid.wrl", vrmlText), "out.stl"},
    {"VrmlBzip2", "grid.wrl", file("grid.wrl", [] { return bzipped(vrmlText()); }), "out.stl"},
    {"VrmlManyNames", "names.wrl", file("names.wrl", manyNames), "out.stl"},
    {"VrmlArrayAmongNodes", "array.wrl", file("array.wrl", arrayAmongNodes), "out.stl"},
    {"VrmlLongStrings", "strings.wrl", file("strings.wrl", longStrings), "out.stl"},
    {"VrmlImage", "image.wrl", file("image.wrl", image), "out.stl"},
    {"Illustrator", "grid.ai", file("grid.ai", illustrator), "out.obj"},
};

// Address-space limits in KiB: where the search for the least passing one
// starts (below what loading the plug-ins takes), the most tried, how close
// the search comes, and how many limits below it are tried.
constexpr long kFirstKiB = 16 * 1024, kMostKiB = 4L * 1024 * 1024, kPrecisionKiB = 1024;
constexpr int kLimitsTried = 8;

// The least limit, within kPrecisionKiB, under which passes(limit) holds,
// searched up from kFirstKiB; 0 when none up to kMostKiB.
long leastPassingLimit(const std::function<bool(long)>& passes) {
  long below = 0, limit = kFirstKiB;
  while (!passes(limit)) {
    below = limit;
    limit *= 2;
    if (limit > kMostKiB) return 0;
  }
  for (long middle; limit - below > kPrecisionKiB;) {
    middle = below + (limit - below) / 2;
    if (passes(middle)) limit = middle;
    else below = middle;
  }
  return limit;
}

class ImportMemory : public ::testing::TestWithParam<Road> {};

TEST_P(ImportMemory, RunningOutIsSaidOnceAndWritesNothing) {
#ifdef KYREL_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve their shadow memory at start: no address-space limit leaves them room";
#endif
  const Road& road = GetParam();
  exporttest::TempDir dir;
  road.make(dir);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::string> before = dir.names();
  const std::string args =
      std::string("convert --quiet --plugins '" KYREL_PLUGIN_DIR "' ") + road.input + " " + road.output;
  const auto within = [&](long kib) {
    const auto run = exporttest::kyrelCommand(dir, args, "ulimit -v " + std::to_string(kib) + " && ");
    if (run.status == 0)
      for (const std::string& name : dir.names())
        if (std::find(before.begin(), before.end(), name) == before.end()) std::filesystem::remove(dir.path(name));
    return run;
  };
  const long passing = leastPassingLimit([&](long kib) { return within(kib).status == 0; });
  ASSERT_GT(passing, 0) << "the convert passes under no limit tried: " << within(kMostKiB).err;
  int failed = 0;
  for (int k = 1; k <= kLimitsTried; ++k) {
    const long limit = passing - passing / 2 * k / kLimitsTried;
    const auto run = within(limit);
    if (run.status == 0) continue;
    ++failed;
    const std::string where = "under " + std::to_string(limit) + " KiB: ";
    EXPECT_EQ(run.status, 1) << where << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << where << run.err;
    EXPECT_NE(run.err.find("Out of memory."), std::string::npos) << where << run.err;
    EXPECT_EQ(dir.names(), before) << where;
  }
  EXPECT_GT(failed, 0) << "no limit tried made memory run out";
}

INSTANTIATE_TEST_SUITE_P(Roads, ImportMemory, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace importmemorytest
