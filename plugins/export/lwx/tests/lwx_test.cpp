// The LightWave exporter: object files walked chunk by chunk and checked
// against the scene, the scene file's lines, golden files of the sample
// scene, the export directory and its question, object names (unique,
// hostile), refused counts, relative paths, the host's question road and
// `kyrel export` with and without --yes.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/exportmesh.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/primitives.h"
#include "geokern/vecmath.h"
#include "geokern/query.h"
#include "kyrelhost/command.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "kyrelplugin/entry.h"
#include "lwx/lwx_writer.h"
#include "shapes.h"
#include "testkit.h"
#include "toolhost/toolhost.h"

namespace {

namespace fs = std::filesystem;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;
using exporttest::BigEndianReader;
using exporttest::readFile;
using exporttest::TempDir;

// ---- A reader of the object files -------------------------------------------------

struct Polygon {
  std::vector<uint16_t> corners;  // as stored (reverse order)
  uint16_t surface = 0;
};

struct LwoFile {
  std::string chunks;          // the tags in order
  std::vector<float> coords;   // x, y, z of each point
  std::vector<std::string> surfaces;
  std::vector<Polygon> polygons;
  size_t points() const { return coords.size() / 3; }
};

AssertionResult readPolygons(std::string_view data, LwoFile* lwo) {
  BigEndianReader r(data);
  while (!r.atEnd()) {
    Polygon p;
    if (!r.has(2)) return AssertionFailure() << "POLS: a polygon count runs past the chunk";
    const uint32_t count = r.u(2);
    if (!r.has(2 * (size_t(count) + 1)))
      return AssertionFailure() << "POLS: polygon " << lwo->polygons.size() << " runs past the chunk";
    for (uint32_t i = 0; i < count; ++i) {
      p.corners.push_back(uint16_t(r.u(2)));
      if (p.corners.back() >= lwo->points())
        return AssertionFailure() << "POLS: index " << p.corners.back() << " of " << lwo->points() << " points";
    }
    p.surface = uint16_t(r.u(2));
    if (p.surface < 1 || p.surface > lwo->surfaces.size()) return AssertionFailure() << "POLS: surface " << p.surface;
    lwo->polygons.push_back(p);
  }
  return AssertionSuccess();
}

AssertionResult readSurfaces(std::string_view data, LwoFile* lwo) {
  while (!data.empty()) {
    const size_t nul = data.find('\0');
    if (nul == std::string_view::npos) return AssertionFailure() << "SRFS: a name without its NUL";
    if ((nul + 1) % 2) return AssertionFailure() << "SRFS: '" << data.substr(0, nul) << "' takes an odd length";
    lwo->surfaces.emplace_back(data.substr(0, nul));
    data.remove_prefix(nul + 1);
  }
  return AssertionSuccess();
}

// FORM LWOB of the file's size, then chunks whose sizes fit: PNTS, SRFS
// and POLS in that order (or none), points in whole triples, surface
// names NUL-ended to even lengths, polygons naming existing points and
// surfaces.
AssertionResult readLwo(const std::string& bytes, LwoFile* lwo) {
  BigEndianReader r(bytes);
  if (!r.has(12) || r.take(4) != "FORM") return AssertionFailure() << "no FORM";
  if (const uint32_t size = r.u(4); size != bytes.size() - 8)
    return AssertionFailure() << "FORM size " << size << ", file " << bytes.size();
  if (r.take(4) != "LWOB") return AssertionFailure() << "not LWOB";
  while (!r.atEnd()) {
    if (!r.has(8)) return AssertionFailure() << "a chunk header runs past the end";
    const std::string tag(r.take(4));
    const uint32_t size = r.u(4);
    if (!r.has(size)) return AssertionFailure() << tag << " size " << size << " runs past the end";
    const std::string_view data = r.take(size);
    lwo->chunks += (lwo->chunks.empty() ? "" : " ") + tag;
    if (tag == "PNTS") {
      if (size % 12) return AssertionFailure() << "PNTS size " << size;
      BigEndianReader p(data);
      while (!p.atEnd()) lwo->coords.push_back(p.f());
    } else if (tag == "SRFS") {
      if (auto ok = readSurfaces(data, lwo); !ok) return ok;
    } else if (tag == "POLS") {
      if (auto ok = readPolygons(data, lwo); !ok) return ok;
    }
  }
  if (!lwo->chunks.empty() && lwo->chunks != "PNTS SRFS POLS") return AssertionFailure() << "chunks " << lwo->chunks;
  return AssertionSuccess();
}

LwoFile lwoAt(const std::string& path) {
  LwoFile lwo;
  EXPECT_TRUE(readLwo(readFile(path), &lwo)) << path;
  return lwo;
}

// The paths of the scene file's "LoadObject" lines, after checking its
// header and that every line is one.
std::vector<std::string> loadedObjects(const std::string& scene) {
  const std::string header = "LWSC\n1\n\n";
  EXPECT_EQ(scene.compare(0, header.size(), header), 0) << scene;
  std::vector<std::string> paths;
  for (size_t at = header.size(), end; at < scene.size(); at = end + 1) {
    end = scene.find('\n', at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line without its LF";
      break;
    }
    const std::string line = scene.substr(at, end - at);
    EXPECT_EQ(line.rfind("LoadObject ", 0), 0u) << line;
    paths.push_back(line.substr(std::strlen("LoadObject ")));
  }
  return paths;
}

// ---- Expected counts from the scene ---------------------------------------------------

struct Counts {
  size_t points = 0, facets = 0, surfaces = 0;
};

Counts sceneCounts(GEN3D* entry) {
  Counts c;
  ARRAY shapes = dataGetAllShapes(entry);
  for (int i = 0, n = arraySize(shapes); i < n; ++i) {
    GEN3D* shape = static_cast<GEN3D*>(shapes[i]);
    if (!(shape->status & kKindShape)) continue;
    EXPORT_MESH* mesh = Generate_New(shape, lwx::kMeshFlags, nullptr);
    c.points += size_t(mesh->pointCount);
    c.facets += size_t(mesh->facetCount);
    ++c.surfaces;
    Generate_Close(mesh);
  }
  Free(shapes);
  return c;
}

void expectCounts(const LwoFile& lwo, const Counts& c) {
  EXPECT_EQ(lwo.points(), c.points);
  EXPECT_EQ(lwo.polygons.size(), c.facets);
  EXPECT_EQ(lwo.surfaces.size(), c.surfaces);
}

// ---- The plug-in in process -------------------------------------------------------------

void touch(const std::string& path, const std::string& text = "old") { std::ofstream(path, std::ios::binary) << text; }

class LwxTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(tool_, 0) << "lwx did not load from " << KYREL_PLUGIN_DIR; }
  GEN3D* add(GEN3D* obj, const char* name) { return exporttest::addNamed(window_.get(), obj, name); }
  kyrelhost::RunReport run(const std::string& path, std::initializer_list<const GEN3D*> objects, bool yes = false) {
    kyrelhost::CommandText cmd;
    cmd.addString("save", path);
    return kyrelhost::runPlugin(tool_, cmd.text() + " " + exporttest::shapesCommand(objects), {.answerYes = yes});
  }
  std::vector<std::string> names(const std::string& sub) const {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir_.path(sub))) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
  const int tool_ = exporttest::pluginTool("lwx");
  TempDir dir_;
  testkit::WindowScope window_;
};

TEST_F(LwxTest, NewDirectoryHoldsTheSceneAndOneObjectPerEntry) {
  GEN3D* cube = add(testkit::unitCube(), "cube");
  GEN3D* box = add(testkit::openBox(), "open");
  GEN3D* line = add(testkit::polyline(3), "line");  // no mesh: no object
  const kyrelhost::RunReport report = run(dir_.path("car.lws"), {cube, line, box});
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_TRUE(report.questions.empty());
  EXPECT_TRUE(report.returned);
  EXPECT_EQ(names("car"), (std::vector<std::string>{"car.lws", "cube.lwo", "open.lwo"}));
  EXPECT_EQ(loadedObjects(readFile(dir_.path("car/car.lws"))),
            (std::vector<std::string>{dir_.path("car/cube.lwo"), dir_.path("car/open.lwo")}));
  const LwoFile lwo = lwoAt(dir_.path("car/cube.lwo"));
  expectCounts(lwo, sceneCounts(cube));
  // Tenths of an inch to metres; z through the declared notZ.
  EXPECT_FLOAT_EQ(*std::max_element(lwo.coords.begin(), lwo.coords.end()), 0.00254f);
  EXPECT_FLOAT_EQ(*std::min_element(lwo.coords.begin(), lwo.coords.end()), -0.00254f);
  expectCounts(lwoAt(dir_.path("car/open.lwo")), sceneCounts(box));
}

TEST_F(LwxTest, GroupIsOneObjectWithASurfacePerShapeAndOffsetIndices) {
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::openBox();
  GEN3D* c = testkit::unitCube();
  std::snprintf(a->name, sizeof a->name, "cube");
  std::snprintf(b->name, sizeof b->name, "box");
  GEN3D* group = add(testkit::groupOf({a, b, c}), "trio");
  ASSERT_TRUE(run(dir_.path("g.lws"), {group}).alerts.empty());
  EXPECT_EQ(names("g"), (std::vector<std::string>{"g.lws", "trio.lwo"}));
  const LwoFile lwo = lwoAt(dir_.path("g/trio.lwo"));
  expectCounts(lwo, sceneCounts(group));
  // An even length gets a blank so that the NUL ends it evenly; an empty
  // name is "unnamed".
  EXPECT_EQ(lwo.surfaces, (std::vector<std::string>{"cube ", "box", "unnamed"}));
  ASSERT_EQ(lwo.polygons.size(), 17u);
  for (size_t i = 0; i < lwo.polygons.size(); ++i) {
    const Polygon& p = lwo.polygons[i];
    const uint16_t surface = i < 6 ? 1 : i < 11 ? 2 : 3;
    EXPECT_EQ(p.surface, surface) << i;
    for (uint16_t index : p.corners) {
      EXPECT_GE(index, 8 * (surface - 1)) << i;
      EXPECT_LT(index, 8 * surface) << i;
    }
  }
}

TEST_F(LwxTest, CornersAreStoredInReverseOrder) {
  GEN3D* quad = add(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3}), "q");
  ASSERT_TRUE(run(dir_.path("q.lws"), {quad}).alerts.empty());
  const LwoFile lwo = lwoAt(dir_.path("q/q.lwo"));
  ASSERT_EQ(lwo.polygons.size(), 1u);
  EXPECT_EQ(lwo.polygons[0].corners, (std::vector<uint16_t>{3, 2, 1, 0}));
}

TEST_F(LwxTest, EqualNamesTakeACounter) {
  GEN3D* a = add(testkit::unitCube(), "box");
  GEN3D* b = add(testkit::unitCube(), "box");
  GEN3D* c = add(testkit::unitCube(), "box");
  ASSERT_TRUE(run(dir_.path("s.lws"), {a, b, c}).alerts.empty());
  EXPECT_EQ(names("s"), (std::vector<std::string>{"box.lwo", "box0.lwo", "box1.lwo", "s.lws"}));
  EXPECT_EQ(loadedObjects(readFile(dir_.path("s/s.lws"))),
            (std::vector<std::string>{dir_.path("s/box.lwo"), dir_.path("s/box0.lwo"), dir_.path("s/box1.lwo")}));
}

// Shape names come from foreign files: none may lead a file out of the
// export directory or onto another object's file.
TEST_F(LwxTest, HostileNamesStayInsideTheDirectoryAndApart) {
  GEN3D* up = add(testkit::unitCube(), "../x");
  GEN3D* root = add(testkit::unitCube(), "/tmp/y");
  GEN3D* slash = add(testkit::unitCube(), "a/b");
  GEN3D* under = add(testkit::unitCube(), "a_b");
  GEN3D* dot = add(testkit::unitCube(), "..");
  ASSERT_TRUE(run(dir_.path("h.lws"), {up, root, slash, under, dot}).alerts.empty());
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"h"}));
  EXPECT_EQ(names("h"), (std::vector<std::string>{"_..lwo", "_._x.lwo", "_tmp_y.lwo", "a_b.lwo", "a_b0.lwo", "h.lws"}));
}

struct NameRow {
  const char* label;
  std::vector<const char*> used;
  std::string name;
  std::string expected;
};

const std::string k64(64, 'n');

const NameRow kNameRows[] = {
    {"Plain", {}, "Cube", "Cube"},
    {"Empty", {}, "", "Surf"},
    {"EmptyTwice", {"Surf"}, "", "Surf0"},
    {"TrailingDigitsReplaced", {"box7"}, "box7", "box0"},
    {"CounterGoesOnPastTaken", {"box", "box0", "box1"}, "box", "box2"},
    {"FirstCharacterNeverStripped", {"7"}, "7", "70"},
    {"ParentDirectory", {}, "../x", "_._x"},
    {"Slash", {"a_b"}, "a/b", "a_b0"},
    {"ControlAndHighBytes", {}, "a\tb\xe9", "a_b_"},
    {"LongNameCut", {}, k64 + "tail", k64},
    {"LongNameCutForItsCounter", {k64.c_str()}, k64, std::string(63, 'n') + "0"},
};

class LwxNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(LwxNameTest, SafeAndUnique) {
  lwx::LWX_STATE state{};
  for (const char* used : GetParam().used) lwx::takeObjectName(&state, used);
  EXPECT_EQ(lwx::takeObjectName(&state, GetParam().name), GetParam().expected);
  EXPECT_EQ(arraySize(state.usedNames), int(GetParam().used.size()) + 1);
  arrayFreeArray(state.usedNames);
}

INSTANTIATE_TEST_SUITE_P(Names, LwxNameTest, ::testing::ValuesIn(kNameRows),
                         [](const auto& info) { return std::string(info.param.label); });

// One export's names, taken going on from where each name's counter
// stopped, are those counting from 0 gives, names that end in digits and
// names cut to the longest among them.
TEST(LwxNames, OneExportsNamesAreThoseCountingFromZeroGives) {
  std::vector<std::string> asked;
  for (int k = 0; k < 30; ++k)
    for (const std::string& name : {std::string(), std::string("Surf"), std::string("Surf3"), std::string("box7"),
                                    std::string("box"), k64, std::string(63, 'n') + "1", std::string("7")})
      asked.push_back(name);
  lwx::LWX_STATE once{}, each{};
  lwx::ObjectNames names(&once);
  for (const std::string& name : asked) EXPECT_EQ(names.take(name), lwx::takeObjectName(&each, name)) << name;
  EXPECT_EQ(arraySize(once.usedNames), int(asked.size()));
  arrayFreeArray(once.usedNames);
  arrayFreeArray(each.usedNames);
}

// An existing directory: the question names it, "yes" deletes only the
// regular ".lwo" and ".lws" files before writing, any other answer writes
// and deletes nothing.
struct ReuseRow {
  const char* name;
  const char* save;  // relative to the temporary directory
  bool yes;
  std::vector<std::string> after;  // the directory's entries after the run
};

const std::vector<std::string> kReplaced = {".lwo", "car.lws", "cube.lwo", "keep.LWO", "keep.lwo.txt", "keep.txt",
                                           "sub.lwo"};
const std::vector<std::string> kUntouched = {".lwo", "keep.LWO", "keep.lwo.txt", "keep.txt", "old.lwo", "old.lws",
                                             "sub.lwo"};

const ReuseRow kReuseRows[] = {
    {"NamedDirectoryYes", "car.lws", true, kReplaced},
    {"NamedDirectoryNo", "car.lws", false, kUntouched},
    {"FileInsideItsDirectoryYes", "car/car.lws", true, kReplaced},
    {"FileInsideItsDirectoryNo", "car/car.lws", false, kUntouched},
};

class LwxReuseTest : public LwxTest, public ::testing::WithParamInterface<ReuseRow> {};

TEST_P(LwxReuseTest, AsksFirst) {
  const ReuseRow& row = GetParam();
  fs::create_directories(dir_.path("car/sub.lwo"));
  for (const char* name : {"old.lwo", "old.lws", "keep.txt", "keep.LWO", "keep.lwo.txt", ".lwo"})
    touch(dir_.path("car/") + name);
  GEN3D* cube = add(testkit::unitCube(), "cube");
  const kyrelhost::RunReport report = run(dir_.path(row.save), {cube}, row.yes);
  EXPECT_EQ(report.openResult, 0);
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  ASSERT_EQ(report.questions.size(), 1u);
  EXPECT_EQ(report.questions[0].text,
            "This directory exists.|Save will erase lightwave files it contains.|Do you want to continue ? " +
                dir_.path("car"));
  EXPECT_EQ(names("car"), row.after);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"car"}));
  if (row.yes) expectCounts(lwoAt(dir_.path("car/cube.lwo")), sceneCounts(cube));
}

INSTANTIATE_TEST_SUITE_P(Directories, LwxReuseTest, ::testing::ValuesIn(kReuseRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Indices are 16-bit: a group whose second grid's points lie past index
// 65535 is refused whole, not cut to the low 16 bits.
TEST_F(LwxTest, IndicesPastTheSixteenBitFieldAreRefused) {
  GEN3D* small = add(testkit::unitCube(), "small");
  const POINT3D origin{0, 0, 0};
  GEN3D* first = Creer_grille(&origin, 1, 1, 200, 200, kPlaneXZ, 1);  // 201 x 201 points
  GEN3D* second = Creer_grille(&origin, 1, 1, 200, 200, kPlaneXZ, 1);
  GEN3D* group = add(testkit::groupOf({first, second}), "big");
  const kyrelhost::RunReport report = run(dir_.path("big.lws"), {small, group});
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_NE(report.lastError.find("65536"), std::string::npos) << report.lastError;
  EXPECT_TRUE(report.returned);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{}) << "the directory the failed run made goes with it";
}

// A line break in the path would split a "LoadObject" line in two.
TEST_F(LwxTest, PathWithAControlCharacterIsRefused) {
  GEN3D* cube = add(testkit::unitCube(), "cube");
  for (const char* save : {"a\nb.lws", "a\tb.lws", "a\rb/c.lws"}) {
    const kyrelhost::RunReport report = run(dir_.path(save), {cube});
    ASSERT_EQ(report.alerts.size(), 1u) << save;
    EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
    EXPECT_NE(report.lastError.find("control character"), std::string::npos) << report.lastError;
  }
  EXPECT_EQ(dir_.names(), std::vector<std::string>{});
}

// The scene file of the directory and the objects it loads, each read
// whole; "" when a loaded object is missing or broken.
std::string wholeExport(const std::string& dir, const std::string& sceneName) {
  const std::string scenePath = dir + "/" + sceneName;
  if (!fs::exists(scenePath)) return "";
  const std::string scene = readFile(scenePath);
  for (const std::string& object : loadedObjects(scene)) {
    LwoFile lwo;
    if (!fs::exists(object) || !readLwo(readFile(object), &lwo)) return "";
  }
  return scene;
}

// A run stopped after any of its steps, as a kill stops it (no destructor
// runs, in a child process), leaves a whole export: the old scene with
// whole objects, or the new one.
TEST_F(LwxTest, RunStoppedAfterAnyStepLeavesAWholeExport) {
  GEN3D* a = add(testkit::unitCube(), "a");
  GEN3D* b = add(testkit::openBox(), "b");
  GEN3D* c = add(testkit::unitCube(), "c");
  const std::string dir = dir_.path("car");
  std::string sceneName = "car.lws";
  const auto writeOld = [&] {
    fs::remove_all(dir);
    ASSERT_TRUE(run(dir_.path("car.lws"), {a, b}).alerts.empty());
  };
  // The new export in a child stopped after step stop (0: never).
  const auto writeNew = [&](int stop) {
    const pid_t child = fork();
    if (child == 0) {
      lwx::LWX_STATE state{};
      state.directory = const_cast<char*>(dir.c_str());
      state.sceneName = sceneName.data();
      for (GEN3D* obj : {b, c}) state.shapes = arrayAddEntry(state.shapes, obj);
      const bool written = lwx::writeLightwave(&state, [&](int step) {
        if (step == stop) _exit(0);
      });
      _exit(written ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_NO_FATAL_FAILURE(writeOld());
  const std::string oldScene = wholeExport(dir, sceneName);
  ASSERT_EQ(writeNew(0), 1) << "the whole new run";
  const std::string newScene = wholeExport(dir, sceneName);
  ASSERT_NE(newScene, "");
  ASSERT_NE(newScene, oldScene);
  EXPECT_FALSE(fs::exists(dir + "/a.lwo")) << "a stale object of the old export stays";
  // Two objects and the scene written, named, then the stale files deleted.
  constexpr int kSteps = 7;
  for (int stop = 1; stop <= kSteps; ++stop) {
    ASSERT_NO_FATAL_FAILURE(writeOld());
    ASSERT_EQ(writeNew(stop), 0) << "the run stops after step " << stop;
    const std::string scene = wholeExport(dir, sceneName);
    EXPECT_TRUE(scene == oldScene || scene == newScene) << "after step " << stop << ":\n" << scene;
    if (stop == kSteps) {
      EXPECT_FALSE(fs::exists(dir + "/a.lwo"));
    }
  }
}

// Every way out of the writer releases its meshes and names: a written
// export, a missing directory and a refused object.
TEST_F(LwxTest, WriterLeavesNoBlocksBehind) {
  const POINT3D origin{0, 0, 0};
  GEN3D* cube = add(testkit::unitCube(), "cube");
  GEN3D* pair = add(testkit::groupOf({testkit::unitCube(), testkit::openBox()}), "pair");
  GEN3D* big = add(testkit::groupOf({Creer_grille(&origin, 1, 1, 200, 200, kPlaneXZ, 1),
                                     Creer_grille(&origin, 1, 1, 200, 200, kPlaneXZ, 1)}), "big");
  fs::create_directories(dir_.path("leak"));
  std::string dir = dir_.path("leak"), missing = dir_.path("none"), scene = "leak.lws";
  lwx::LWX_STATE state{};
  state.sceneName = scene.data();
  const auto write = [&](std::string& where, std::initializer_list<GEN3D*> objects) {
    for (GEN3D* obj : objects) state.shapes = arrayAddEntry(state.shapes, obj);
    state.directory = where.data();
    const bool written = lwx::writeLightwave(&state);
    arrayFreeArray(state.usedNames);
    Free(state.shapes);
    state.usedNames = state.shapes = nullptr;
    return written;
  };
  ASSERT_TRUE(write(dir, {cube, pair}));  // warms module buffers up
  testkit::LeakGuard guard;
  EXPECT_TRUE(write(dir, {cube, pair}));
  EXPECT_FALSE(write(missing, {cube, pair}));
  EXPECT_FALSE(write(dir, {cube, big}));
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(LwxTest, MissingSaveAndMissingSceneAreRefused) {
  const kyrelhost::RunReport noSave = kyrelhost::runPlugin(tool_, "");
  EXPECT_EQ(noSave.openResult, kOpenMissingArgument);
  EXPECT_FALSE(noSave.returned);
  EXPECT_TRUE(noSave.alerts.empty());
  {
    testkit::WindowScope empty;
    const kyrelhost::RunReport noScene = exporttest::runExport(tool_, dir_.path("n.lws"));
    ASSERT_EQ(noScene.alerts.size(), 1u);
    EXPECT_EQ(noScene.alerts[0].message, kMsgExportFailed);
    EXPECT_TRUE(noScene.returned);
  }
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(LwxTest, WithoutShapesTheWholeSceneIsWrittenHiddenObjectsToo) {
  add(testkit::unitCube(), "shown");
  add(testkit::unitCube(), "hidden")->status &= ~kStatusVisible;
  ASSERT_TRUE(exporttest::runExport(tool_, dir_.path("w.lws")).alerts.empty());
  EXPECT_EQ(names("w"), (std::vector<std::string>{"hidden.lwo", "shown.lwo", "w.lws"}));
}

// The process's working directory for a test's scope.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(saved_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path saved_;
};

// Relative paths mean the same before, during and after the export: the
// export never moves the working directory, and the scene's lines name
// the files written.
TEST_F(LwxTest, RelativePathsKeepTheirMeaning) {
  GEN3D* cube = add(testkit::unitCube(), "cube");
  fs::create_directories(dir_.path("out"));
  InDirectory here(dir_.path(""));
  for (const char* save : {"car.lws", "out/car.lws", "out/car.lws"}) {  // the last one asks
    const fs::path before = fs::current_path();
    const kyrelhost::RunReport report = run(save, {cube}, true);
    ASSERT_TRUE(report.alerts.empty()) << save << ": " << report.lastError;
    EXPECT_EQ(fs::current_path(), before) << save;
    const std::string dir = fs::path(save).parent_path().empty() ? "car" : "out/car";
    const std::vector<std::string> loaded = loadedObjects(readFile(dir + "/car.lws"));
    EXPECT_EQ(loaded, (std::vector<std::string>{dir + "/cube.lwo"})) << save;
    for (const std::string& path : loaded) expectCounts(lwoAt(path), sceneCounts(cube));
  }
}

// ---- The sample scene ---------------------------------------------------------------------

// What `kyrel export scene.lws` writes (in a process of its own), the
// temporary directory in the scene file's lines written as "{dir}".
TEST(LwxSampleTest, SampleSceneMatchesItsGoldenFilesAndTheScene) {
  TempDir dir;
  const exporttest::KyrelRun run = exporttest::kyrelExport(dir, "--quiet scene.lws");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir.path("scene"))) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  std::string listed;
  for (const std::string& name : files) listed += "scene/" + name + "\n";  // as the user named them
  EXPECT_EQ(run.out, listed);

  std::string scene = readFile(dir.path("scene/scene.lws"));
  const std::vector<std::string> loaded = loadedObjects(scene);
  ASSERT_EQ(loaded.size(), files.size() - 1);
  for (size_t at; (at = scene.find(dir.path(""))) != std::string::npos;)
    scene.replace(at, dir.path("").size(), "{dir}/");
  EXPECT_TRUE(exporttest::matchesGolden(scene, KYREL_GOLDEN_DIR "/scene.lws"));
  for (const std::string& path : loaded) {
    const std::string bytes = readFile(path);
    LwoFile lwo;
    EXPECT_TRUE(readLwo(bytes, &lwo)) << path;
    EXPECT_TRUE(exporttest::matchesGolden(bytes, KYREL_GOLDEN_DIR "/" + fs::path(path).filename().string()));
  }

  // The same scene in this process: one object per top-level entry with a
  // mesh, holding every shape's points and facets.
  exporttest::SampleWindow sample;
  ARRAY top = winGetScene(0);
  ASSERT_EQ(arraySize(top), int(loaded.size()));
  for (int i = 0; i < arraySize(top); ++i)
    expectCounts(lwoAt(loaded[size_t(i)]), sceneCounts(static_cast<GEN3D*>(top[i])));
}

// ---- The host's question road ----------------------------------------------------------------

// A stand-in tool in this executable that asks one question in OPEN.
struct Asked {
  bool insideAlert = false;
  int answers = 0;
  bool answeredInsideAlert = false;
  std::string answer;
} gAsked;

}  // namespace

extern "C" KYREL_PLUGIN_API int toolSHL(int message, void** state, TOOLEVENT* event) {
  if (message == kToolOpen) {
    *state = nullptr;
    gAsked.insideAlert = true;
    _TRUN_alrtMakeAlert2("Go on?", "", "Yes", "No");
    gAsked.insideAlert = false;
  } else if (message == kToolReturn) {
    ++gAsked.answers;
    gAsked.answeredInsideAlert |= gAsked.insideAlert;
    gAsked.answer = _TRUN_protoGetResult(event);
    _TRUN_protoReturn();
  }
  return 0;
}

namespace {

TEST(HostQuestionTest, AnswerComesInRtrnAfterOpenHasReturned) {
  kyrelhost::ToolDeclaration declaration;
  declaration.name = "99questiontest";
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  ASSERT_NE(dlsym(self, "toolSHL"), nullptr) << "the test's toolSHL is not exported";
  static const int tool = kyrelhost::registerTool(declaration, "", self);
  ASSERT_NE(tool, 0);
  for (const bool yes : {false, true}) {
    gAsked = {};
    const kyrelhost::RunReport report = kyrelhost::runPlugin(tool, "", {.answerYes = yes});
    EXPECT_EQ(gAsked.answers, 1);
    EXPECT_FALSE(gAsked.answeredInsideAlert);
    EXPECT_EQ(gAsked.answer, yes ? "yes" : "no");
    EXPECT_TRUE(report.returned);
    ASSERT_EQ(report.questions.size(), 1u);
    EXPECT_EQ(report.questions[0].text, "Go on?");
  }
}

// ---- kyrel export ---------------------------------------------------------------------------

TEST(LwxKyrelTest, ExistingDirectoryIsDeclinedUnlessYes) {
  TempDir dir;
  const exporttest::KyrelRun first = exporttest::kyrelExport(dir, "--quiet scene.lws");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string scene = dir.path("scene/scene.lws");
  touch(dir.path("scene/stale.lwo"));
  const std::string written = readFile(scene);
  struct stat before;
  ASSERT_EQ(stat(scene.c_str(), &before), 0);

  const exporttest::KyrelRun declined = exporttest::kyrelExport(dir, "--quiet scene.lws");
  EXPECT_EQ(declined.status, 1);
  EXPECT_EQ(declined.out, "");
  EXPECT_EQ(declined.err, "kyrel: export declined: This directory exists.\nSave will erase lightwave files it "
                          "contains.\nDo you want to continue ? scene\n")
      << "the folder is named as OUTPUT was";
  struct stat after;
  ASSERT_EQ(stat(scene.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the scene file was replaced";
  EXPECT_TRUE(fs::exists(dir.path("scene/stale.lwo")));

  const exporttest::KyrelRun accepted = exporttest::kyrelExport(dir, "--yes --quiet scene.lws");
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(accepted.out, first.out);
  EXPECT_FALSE(fs::exists(dir.path("scene/stale.lwo")));
  EXPECT_EQ(readFile(scene), written);
}

}  // namespace

namespace {

// Every sample scene through `kyrel export`: a scene whose every object is
// listed and reads whole, or a refusal past the 16-bit point indices.
class LwxEverySampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(LwxEverySampleTest, WritesAWholeExportOrRefusesPastTheLimits) {
  TempDir dir;
  const std::vector<std::string> files =
      exporttest::exportSample(dir, GetParam(), "s.lws",
                               {{"large", "more than 65536 points"}, exporttest::kCurvesRefused});
  if (files.empty()) return;
  const std::string scene = dir.path("s/s.lws");
  ASSERT_NE(std::find(files.begin(), files.end(), scene), files.end());
  const std::vector<std::string> objects = loadedObjects(readFile(scene));
  EXPECT_EQ(objects.size() + 1, files.size()) << "every listed file but the scene is loaded";
  for (const std::string& object : objects) {
    EXPECT_NE(std::find(files.begin(), files.end(), object), files.end()) << object;
    LwoFile lwo;
    EXPECT_TRUE(readLwo(readFile(object), &lwo)) << object;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, LwxEverySampleTest, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

}  // namespace
