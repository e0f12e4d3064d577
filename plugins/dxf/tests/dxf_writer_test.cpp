// The DXF writer: the group pairs it writes for curves, polyface meshes and
// 3DFACEs, its layer names, its failures, and every file read back by
// ezdxf (strict, and recover mode with an audit) and by dime's dxf2vrml.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dxf/writer/dxf_writer.h"
#include "geokern/array.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "kyrelhost/host.h"
#include "shapes.h"
#include "testkit.h"

namespace dxfio {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Pairs pairsOf(const std::string& text) {
  Pairs out;
  std::istringstream in(text);
  std::string code, value;
  while (std::getline(in, code) && std::getline(in, value)) out.emplace_back(code, value);
  return out;
}

// The values of every pair of code, in order.
std::vector<std::string> valuesOf(const Pairs& pairs, const std::string& code) {
  std::vector<std::string> out;
  for (const auto& [c, v] : pairs)
    if (c == code) out.push_back(v);
  return out;
}

int entitiesOf(const Pairs& pairs, const std::string& keyword) {
  int n = 0;
  for (const std::string& v : valuesOf(pairs, "0")) n += v == keyword;
  return n;
}

// What a shell command printed, and its exit status.
std::pair<int, std::string> runShell(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, out};
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class DxfWriter : public testing::Test {
 protected:
  DxfWriter() {
    char pattern[] = "/tmp/dxfwriterXXXXXX";
    dir_ = mkdtemp(pattern) ? pattern : "/tmp";
  }
  ~DxfWriter() override {
    Free(shapes_);
    std::filesystem::remove_all(dir_);
  }

  GEN3D* add(GEN3D* obj, const char* name = nullptr) {
    if (name) std::snprintf(obj->name, sizeof obj->name, "%s", name);
    kyrelhost::addToScene(window_.get(), obj);
    shapes_ = arrayAddEntry(shapes_, obj);
    return obj;
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }

  // Writes the shapes; the text written, checked by the outside readers.
  Pairs write(int polymesh, const char* name = "out.dxf") {
    const std::string file = path(name);
    EXPECT_TRUE(dxfWriteFile(shapes_, file.c_str(), polymesh));
    const Pairs pairs = pairsOf(fileText(file));
    const auto [status, out] = runShell("/usr/bin/python3 " DXFIO_TOOLS "/dxf_readers.py " + file);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("errors=0"), std::string::npos) << out;
    ezdxf_ = out;
    const auto [dimeStatus, dimeOut] = runShell("dxf2vrml " + file + " -o " + file + ".wrl");
    EXPECT_EQ(dimeStatus, 0) << dimeOut;
    return pairs;
  }

  testkit::WindowScope window_;
  ARRAY shapes_ = nullptr;
  std::string dir_;
  std::string ezdxf_;  // what the ezdxf reader printed of the last file
};

TEST_F(DxfWriter, NoShapesGiveTheBareFile) {
  const std::string file = path("empty.dxf");
  ASSERT_TRUE(dxfWriteFile(nullptr, file.c_str(), 1));
  const std::string comment = msgGetMessage(kMsgFileComment);
  EXPECT_EQ(fileText(file), "999\n" + comment + "\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
}

TEST_F(DxfWriter, CurveEdgesAreLines) {
  add(testkit::polyline(3), "path");
  const Pairs pairs = write(1);
  EXPECT_EQ(entitiesOf(pairs, "LINE"), 2);
  EXPECT_EQ(valuesOf(pairs, "8"), (std::vector<std::string>{"path", "path"}));
  EXPECT_EQ(valuesOf(pairs, "11"), (std::vector<std::string>{"1.000000", "2.000000"}));
  EXPECT_NE(ezdxf_.find("LINE=2"), std::string::npos) << ezdxf_;
}

// A part a few hundredths of a unit across (a millimetre file in inches)
// keeps every float of its points: six decimals would have left them four
// or five digits.
TEST_F(DxfWriter, SmallNumbersKeepTheirFloats) {
  const POINT3D a = {-0.0123456789f, 0.00123456789f, 0.0314159265f},
                b = {0.0523456789f, 0.00223456789f, 0.0314159265f},
                c = {-0.0123456789f, 0.0412345678f, 0.0294159265f};
  add(testkit::makeShape({a, b, c}, {3, 0, 1, 2}), "small");
  const Pairs pairs = write(0);
  // Whatever axes the writer runs under, each coordinate keeps its digits.
  std::set<float> written, wanted;
  for (const char* code : {"10", "11", "12", "20", "21", "22", "30", "31", "32"})
    for (const std::string& v : valuesOf(pairs, code)) written.insert(std::fabs(std::strtof(v.c_str(), nullptr)));
  for (const POINT3D& p : {a, b, c})
    for (float v : {p.x, p.y, p.z}) wanted.insert(std::fabs(v));
  EXPECT_EQ(written, wanted);
}

// A quad and a triangle sharing an edge.
GEN3D* quadAndTriangle() {
  return testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}}, {4, 0, 1, 2, 3, 3, 1, 4, 2});
}

TEST_F(DxfWriter, PolymeshIsOnePolyface) {
  GEN3D* shape = add(quadAndTriangle(), "m");
  EXPORT_MESH* mesh = Generate_New(shape, kDxfPolyfaceFlags, nullptr);
  const int points = mesh->pointCount, facets = mesh->facetCount;
  std::vector<int> fourth;  // the expected 74 of each face record, counted from 1
  for (const int32_t *f = mesh->facets, *end = f + mesh->facetLen; f < end; f += f[0] + 1)
    fourth.push_back(f[f[0]] + 1);
  Generate_Close(mesh);
  const Pairs pairs = write(1);
  EXPECT_EQ(entitiesOf(pairs, "POLYLINE"), 1);
  EXPECT_EQ(entitiesOf(pairs, "VERTEX"), points + facets);
  EXPECT_EQ(entitiesOf(pairs, "SEQEND"), 1);
  const std::vector<std::string> flags = valuesOf(pairs, "70");
  EXPECT_EQ(flags.front(), "64");
  EXPECT_EQ(std::count(flags.begin(), flags.end(), "192"), points);
  EXPECT_EQ(std::count(flags.begin(), flags.end(), "128"), facets);
  EXPECT_EQ(valuesOf(pairs, "71").front(), std::to_string(points));
  EXPECT_EQ(valuesOf(pairs, "72").front(), std::to_string(facets));
  // A triangle's fourth number repeats its third.
  const std::vector<std::string> v74 = valuesOf(pairs, "74");
  ASSERT_EQ(v74.size(), fourth.size());
  for (size_t i = 0; i < v74.size(); ++i) EXPECT_EQ(v74[i], std::to_string(fourth[i])) << i;
  EXPECT_NE(ezdxf_.find("POLYLINE=1"), std::string::npos) << ezdxf_;
}

TEST_F(DxfWriter, FacesWithoutPolymesh) {
  add(quadAndTriangle(), "first");
  add(testkit::makeShape({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}}, {5, 0, 1, 2, 3, 4}), "pentagon");
  const Pairs pairs = write(0);
  // The quad, the triangle, the pentagon's three triangles.
  EXPECT_EQ(entitiesOf(pairs, "3DFACE"), 5);
  EXPECT_EQ(valuesOf(pairs, "62"), (std::vector<std::string>{"1", "1", "2", "2", "2"}));
  const std::vector<std::string> x12 = valuesOf(pairs, "12"), x13 = valuesOf(pairs, "13");
  const std::vector<std::string> y12 = valuesOf(pairs, "22"), y13 = valuesOf(pairs, "23");
  EXPECT_EQ(x13[0], "0.000000");  // the quad's own fourth corner
  EXPECT_EQ(y13[0], "1.000000");
  for (size_t i = 1; i < 5; ++i) EXPECT_TRUE(x12[i] == x13[i] && y12[i] == y13[i]) << i;
  EXPECT_NE(ezdxf_.find("3DFACE=5"), std::string::npos) << ezdxf_;
}

TEST_F(DxfWriter, LayerNamesAreCleanAndApart) {
  add(testkit::unitCube(), "twin");
  add(testkit::unitCube(), "twin");
  add(testkit::unitCube(), "a/b:c");
  add(testkit::unitCube(), "a_b_c");
  add(testkit::unitCube(), "line\nbreak");
  add(testkit::unitCube(), "caf\xc3\xa9");
  add(testkit::unitCube(), "bad\xff");
  // The strict reader takes the letters beyond ASCII on a polyface mesh's
  // every record once the header says the text is UTF-8.
  const Pairs pairs = write(1);
  std::vector<std::string> layers;
  for (const std::string& layer : valuesOf(pairs, "8"))
    if (layers.empty() || layers.back() != layer) layers.push_back(layer);
  ASSERT_EQ(layers.size(), 7u);
  EXPECT_NE(layers[0], layers[1]);
  EXPECT_EQ(layers[2], "a_b_c");
  EXPECT_NE(layers[3], "a_b_c");
  EXPECT_EQ(layers[4], "linebreak");
  EXPECT_EQ(layers[5], "caf\xc3\xa9");
  EXPECT_EQ(layers[6], "bad_");
  EXPECT_EQ(entitiesOf(pairs, "POLYLINE"), 7);
  EXPECT_NE(ezdxf_.find("|caf\xc3\xa9|"), std::string::npos) << ezdxf_;
  const Pairs head(pairs.begin(), pairs.begin() + 8);
  EXPECT_EQ(head, (Pairs{{"999", msgGetMessage(kMsgFileComment)}, {"0", "SECTION"}, {"2", "HEADER"}, {"9", "$ACADVER"},
                         {"1", "AC1021"}, {"9", "$DWGCODEPAGE"}, {"3", "ANSI_1252"}, {"0", "ENDSEC"}}));
}

// Names within ASCII keep the bare layout: no header.
TEST_F(DxfWriter, AsciiNamesWriteNoHeader) {
  add(testkit::unitCube(), "plain");
  const Pairs pairs = write(1);
  EXPECT_EQ(valuesOf(pairs, "2"), (std::vector<std::string>{"ENTITIES"}));
  EXPECT_TRUE(valuesOf(pairs, "9").empty());
}

// The writer's unique names against the kernel's scan of all shapes, on
// names shared, borne once, empty (the default shape and curve names) and
// equal only in the field's first characters.  The kernel's counter runs on
// between the two passes: the suffixes differ by the shared names' count.
TEST(DxfUniqueNames, MatchTheKernelsScan) {
  const std::string longA(kGen3dNameSize, 'n'), longB = longA + "tail";
  const std::pair<uint32_t, std::string> rows[] = {
      {kKindShape, "twin"}, {kKindShape, "one"},  {kKindShape, "twin"}, {kKindShape, ""}, {kKindCurve, ""},
      {kKindCurve, "arc"},  {kKindShape, longA}, {kKindShape, longB},  {kKindShape, ""}, {kKindShape, "twin"}};
  std::vector<GEN3D*> objects;
  for (const auto& [kind, name] : rows) {
    GEN3D* obj = Init_GEN3D(kind, nullptr);
    std::memcpy(obj->name, name.data(), std::min(name.size(), sizeof obj->name));
    if (name.size() < sizeof obj->name) obj->name[name.size()] = '\0';
    objects.push_back(obj);
  }
  ARRAY all = ListToArray(int(objects.size()), reinterpret_cast<void**>(objects.data()));
  const UniqueNames unique(all);
  std::vector<std::string> fast, scanned;
  for (GEN3D* obj : objects) fast.emplace_back(unique.of(obj));
  for (GEN3D* obj : objects) scanned.emplace_back(ioGetUniqueName(all, obj));
  // Split "base_N" into base and N; -1 without a suffix.
  auto split = [](const std::string& s, const std::string& own) -> std::pair<std::string, long> {
    const size_t bar = s.rfind('_');
    if (s == own.substr(0, std::min(own.size(), size_t(kGen3dNameSize))) || bar == std::string::npos) return {s, -1};
    return {s.substr(0, bar), std::stol(s.substr(bar + 1))};
  };
  long offset = -1;
  for (size_t i = 0; i < objects.size(); ++i) {
    const auto [fastBase, fastN] = split(fast[i], rows[i].second);
    const auto [scanBase, scanN] = split(scanned[i], rows[i].second);
    EXPECT_EQ(fastBase, scanBase) << i;
    ASSERT_EQ(fastN < 0, scanN < 0) << fast[i] << " " << scanned[i];
    if (fastN < 0) continue;
    if (offset < 0) offset = scanN - fastN;
    EXPECT_EQ(scanN - fastN, offset) << i;
  }
  EXPECT_EQ(offset, 8);  // the twins and the three empty names three times each, longA and longB twice
  Free(all);
  for (GEN3D* obj : objects) Free_GEN3D(obj);
}

TEST(DxfLayerName, Rules) {
  const std::pair<const char*, const char*> rows[] = {
      {"plain-1", "plain-1"},      {"<>/\\\":;?*|=`", "____________"}, {"tab\there", "tabhere"},
      {"\xe2\x82\xac", "\xe2\x82\xac"}, {"\xc3", "_"},                      {"\xc0\xaf", "__"},
      {"", "_"},                    {"\x7f", "_"},
  };
  for (const auto& [name, expected] : rows) EXPECT_EQ(dxfLayerName(name), expected) << name;
}

// More points or faces than a polyface's 16-bit counts hold (the limit
// lowered to a cube's size): 3DFACEs instead.
TEST_F(DxfWriter, LargeShapesBecomeFaces) {
  GEN3D* cube = add(testkit::unitCube(), "big");
  EXPORT_MESH* mesh = Generate_New(cube, kDxfPolyfaceFlags, nullptr);
  const int facets = mesh->facetCount;
  Generate_Close(mesh);
  dxfSetPolyfaceLimit(7);  // below the cube's 8 points
  const Pairs pairs = write(1);
  dxfSetPolyfaceLimit(0);
  EXPECT_EQ(entitiesOf(pairs, "POLYLINE"), 0);
  EXPECT_EQ(entitiesOf(pairs, "3DFACE"), facets);
}

// The old file stays whole whenever the writer fails: a target that cannot
// be made, a write cut short, an allocation that fails anywhere.
TEST_F(DxfWriter, FailuresKeepTheOldFile) {
  add(testkit::unitCube(), "cube");
  EXPECT_FALSE(dxfWriteFile(shapes_, path("missing/out.dxf").c_str(), 1));

  const std::string file = path("kept.dxf");
  std::ofstream(file) << "old";
  {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = dxfWriteFile(shapes_, file.c_str(), 1);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
  }
  EXPECT_EQ(fileText(file), "old");

  // Allocation failures take the kernel's fatal-error path out of the
  // writer, which the tool boundary catches.
  const int tool = kyrelhost::registerTool("dxf-writer-oom", "", nullptr);
  bool whole = false;
  for (long failAt = 1; failAt < 2000 && !whole; ++failAt) {
    bool written = false;
    const kyrelhost::ToolOutcome outcome = kyrelhost::runTool(tool, [&] {
      testkit::ScopedAllocFailure failing(failAt);
      written = dxfWriteFile(shapes_, file.c_str(), 1);
    });
    // A failed tool leaves the kernel's working copies in the window.
    for (int i = arraySize(window_->allObjects) - 1; i >= 0; --i) {
      auto* obj = static_cast<GEN3D*>(window_->allObjects[i]);
      if (!arrayIsInArray(shapes_, obj)) Free_GEN3D(obj);
    }
    const std::string text = fileText(file);
    whole = outcome == kyrelhost::ToolOutcome::Completed && written;
    if (whole) EXPECT_TRUE(text.ends_with("0\nENDSEC\n0\nEOF\n")) << failAt;
    else EXPECT_EQ(text, "old") << failAt;
  }
  EXPECT_TRUE(whole);
}

}  // namespace
}  // namespace dxfio
