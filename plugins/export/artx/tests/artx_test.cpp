// The Artlantis exporter: the ".db" records walked back from the file and
// checked against the scene, the materials, the ".opt" camera file, the
// sample scene against its golden files, relative paths, the refused paths
// and names, and the failures that leave files alone.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "artx/artx_writer.h"
#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/query.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "kyrelhost/plugins.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using exporttest::TempDir;

// ---- The structural checker -------------------------------------------------------------

constexpr char kRule[] = "######################################################";
// Spelled out again instead of shared with the writer, so a change to the writer's text, its
// trailing blanks included, fails the walk.
constexpr char kBanner[] = "# Fichier Artlantis ecrit depuis KYREL                       ";

// One record of the material table. values is the number line without its leading blank, which
// lets tests compare it as plain text.
struct DbMaterial {
  std::string name;
  std::string values;  // the record's line
  std::vector<long> ints;      // 15: twelve colours, then the three ambient values
  std::vector<double> floats;  // 3: specular, last, ambient coefficient
};

// corners hold indices into the file's single point list, not into the points of the facet's own
// shape.
struct DbFacet {
  char shading = 0;
  int material = -1;
  std::vector<int> corners;
};

// A name line in the facet section opens one of these; the facet lines up to the next name line
// belong to it.
struct DbShape {
  std::string name;
  std::vector<DbFacet> facets;
};

// What the walkers read back. facetTotal is the count the file declares, which walkFacets compares
// with the facet lines it meets.
struct DbFile {
  std::vector<DbMaterial> materials;
  std::vector<std::array<double, 3>> points;
  int facetTotal = 0;
  std::vector<DbShape> shapes;
  std::array<double, 3> light{};
};

// Requires a decimal point and at least six decimals, so "nan", "inf" and exponent forms do not
// match. Its one capture group makes the coordinates of a line m[1] to m[3].
const std::string kNumber = R"((-?\d+\.\d{6,}))";
const std::regex kPointLine("^" + kNumber + " " + kNumber + " " + kNumber + "$");
const std::regex kMaterialLine(R"(^( -?\d+){12}( -?\d+\.\d{6,}){2}( -?\d+){3} -?\d+\.\d{6,}$)");
// Groups 1 to 4 are the shading letter, the material, the corner count and the index list. Each
// index is followed by a blank, the last one too, and a minus sign does not match.
const std::regex kFacetLine(R"(^([po]) (\d+) (\d+) ((\d+ )*)$)");
const std::regex kLightLine("^ " + kNumber + " " + kNumber + " " + kNumber + " 0.800000 0.800000 0.800000$");

// Text after the last line feed is dropped, so walkDb first checks that the file ends with one.
// "a\nb\n" gives "a" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Reads "<count> <label>" into count.
bool countLine(const std::string& line, const std::string& label, int* count) {
  // label goes into the pattern unescaped, so it must hold no regex special characters. count is
  // left alone when the line does not match.
  std::smatch m;
  if (!std::regex_match(line, m, std::regex(R"(^(\d+) )" + label + "$"))) return false;
  *count = std::stoi(m[1]);
  return true;
}

// Keeps a reference to the lines, which must outlive the cursor. peek and next do not check for
// the end; callers test more() first, mostly through EXPECT_LINE.
class LineCursor {
 public:
  explicit LineCursor(const std::vector<std::string>& lines) : lines_(lines) {}
  bool more() const { return at_ < lines_.size(); }
  const std::string& peek() const { return lines_[at_]; }
  // The reference stays good after the cursor moves on, since the vector does not change;
  // walkFacets uses its line that way.
  const std::string& next() { return lines_[at_++]; }
  size_t number() const { return at_; }

 private:
  const std::vector<std::string>& lines_;
  size_t at_ = 0;
};

// Needs a LineCursor named cur in scope and returns from the enclosing function on failure. more()
// is tested first, so a condition that calls next() or peek() does not run past the last line.
#define EXPECT_LINE(cond, what) \
  if (!(cur.more() && (cond))) return ::testing::AssertionFailure() << "line " << cur.number() + 1 << ": " << what

::testing::AssertionResult walkMaterials(LineCursor& cur, DbFile& db) {
  int count = 0;
  EXPECT_LINE(countLine(cur.next(), "# Proprietes", &count), "no material count");
  for (int i = 0; i < count; ++i) {
    DbMaterial m;
    EXPECT_LINE(cur.peek().rfind("# ", 0) == 0, "material " << i << " has no name line");
    m.name = cur.next().substr(2);
    // Peeks instead of consuming, so the failure message can still quote the line.
    EXPECT_LINE(std::regex_match(cur.peek(), kMaterialLine), "material " << i << " values: " << cur.peek());
    m.values = cur.next().substr(1);
    std::istringstream in(m.values);
    // Each step appends a zero and reads over it. The reads follow the line's order, 12 ints, 2
    // floats, 3 ints, 1 float, which leaves the ambient values at ints[12] to ints[14].
    for (int k = 0; k < 12; ++k) m.ints.push_back(0), in >> m.ints.back();
    for (int k = 0; k < 2; ++k) m.floats.push_back(0), in >> m.floats.back();
    for (int k = 0; k < 3; ++k) m.ints.push_back(0), in >> m.ints.back();
    m.floats.push_back(0), in >> m.floats.back();
    db.materials.push_back(m);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult walkPoints(LineCursor& cur, DbFile& db) {
  int count = 0;
  EXPECT_LINE(countLine(cur.next(), "#Nombre de points", &count), "no point count");
  // A wrong count shows either way: with too few points the edge line fails as a point, with too
  // many a point is found where the edge line should be.
  for (int i = 0; i < count; ++i) {
    std::smatch m;
    EXPECT_LINE(std::regex_match(cur.peek(), m, kPointLine), "point " << i << ": " << cur.peek());
    db.points.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3])});
    cur.next();
  }
  EXPECT_LINE(cur.next() == "0 #Nombre edges", "no edge line");
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult walkFacets(LineCursor& cur, DbFile& db) {
  EXPECT_LINE(countLine(cur.next(), "#Nombre total de facettes", &db.facetTotal), "no facet count");
  int facets = 0;
  // The light marker ends the section. It starts with a digit and so cannot be taken for a "# "
  // name line.
  while (cur.more() && cur.peek() != "1 # lights:") {
    const std::string& line = cur.next();
    if (line.rfind("# ", 0) == 0) {
      db.shapes.push_back({line.substr(2), {}});
      continue;
    }
    std::smatch m;
    // A facet line before the first name line fails here, because it would have no shape to join.
    EXPECT_LINE(!db.shapes.empty() && std::regex_match(line, m, kFacetLine), "bad facet line: " << line);
    DbFacet f{m.str(1)[0], std::stoi(m[2]), {}};
    std::istringstream in(m.str(4));
    for (int index; in >> index;) f.corners.push_back(index);
    EXPECT_LINE(int(f.corners.size()) == std::stoi(m[3]), "corner count differs from its indices");
    // The upper bound is enough, as kFacetLine admits no negative index. walkPoints must have run
    // already to fill db.points.
    for (int index : f.corners) EXPECT_LINE(index < int(db.points.size()), "index " << index << " out of range");
    // Blocks and materials are numbered alike from 0, so each facet must name the block it stands
    // in: those in the second block carry material 1.
    EXPECT_LINE(f.material == int(db.shapes.size()) - 1, "facet of material " << f.material << " in shape "
                                                                                 << db.shapes.size() - 1);
    db.shapes.back().facets.push_back(f);
    ++facets;
  }
  if (facets != db.facetTotal)
    return ::testing::AssertionFailure() << facets << " facet lines, count says " << db.facetTotal;
  return ::testing::AssertionSuccess();
}

// Walks the whole ".db" text and checks every count against what follows.
::testing::AssertionResult walkDb(const std::string& text, DbFile& db) {
  // The cursor works on lines split at LF, so a missing final line feed or a stray CR has to be
  // caught on the raw text.
  if (text.empty() || text.back() != '\n' || text.find('\r') != std::string::npos)
    return ::testing::AssertionFailure() << "not LF-ended text lines";
  const std::vector<std::string> lines = linesOf(text);
  LineCursor cur(lines);
  int shapes = 0;
  EXPECT_LINE(cur.next() == kRule, "no opening rule");
  EXPECT_LINE(cur.next() == kBanner, "no banner");
  std::smatch m;
  EXPECT_LINE(std::regex_match(cur.peek(), m, std::regex(R"(^# -->   (\d+) Formes $)")), "no shape count");
  shapes = std::stoi(m[1]);
  cur.next();
  EXPECT_LINE(cur.next() == kRule, "no closing rule");
  if (auto r = walkMaterials(cur, db); !r) return r;
  if (int(db.materials.size()) != shapes)
    return ::testing::AssertionFailure() << shapes << " shapes but " << db.materials.size() << " materials";
  if (auto r = walkPoints(cur, db); !r) return r;
  if (auto r = walkFacets(cur, db); !r) return r;
  if (db.shapes.size() != db.materials.size())
    return ::testing::AssertionFailure() << db.shapes.size() << " shape blocks for " << db.materials.size()
                                         << " materials";
  // The sizes were compared just above, so indexing both lists with i stays in range.
  for (size_t i = 0; i < db.shapes.size(); ++i)
    if (db.shapes[i].name != db.materials[i].name)
      return ::testing::AssertionFailure() << "shape " << i << " is named " << db.shapes[i].name
                                           << " but its material " << db.materials[i].name;
  EXPECT_LINE(cur.next() == "1 # lights:", "no light block");
  EXPECT_LINE(std::regex_match(cur.peek(), m, kLightLine), "bad light line: " << cur.peek());
  db.light = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
  cur.next();
  EXPECT_LINE(cur.next() == " P 0.8 R", "bad light end");
  if (cur.more()) return ::testing::AssertionFailure() << "lines after the light";
  return ::testing::AssertionSuccess();
}

#undef EXPECT_LINE

// Formats with six decimals. Comparing such texts puts values read from a file and values from the
// scene at the same precision.
std::string pointText(const char* label, const POINT3D& p) {
  char text[128];
  std::snprintf(text, sizeof text, "%s%f %f %f", label, double(p.x), double(p.y), double(p.z));
  return text;
}

// The point in the file's axes: the exporter's declaration mirrors x.
POINT3D fileAxes(POINT3D p) { return POINT3D{-p.x, p.y, p.z}; }

// ---- Runs of the plug-in ------------------------------------------------------------------

class ArtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = exporttest::pluginTool("artx");
    ASSERT_NE(tool_, 0);
  }
  // Render parameters are set through the host and not through the fixture, so they are cleared
  // here to keep them from reaching the next test.
  void TearDown() override { kyrelhost::clearRenderParams(); }
  // The default colour is not black, so tests that do not care about colours stay clear of the
  // green replacement.
  GEN3D* add(GEN3D* obj, const char* name, uint8_t r = 10, uint8_t g = 20, uint8_t b = 30) {
    return exporttest::addNamed(window_.get(), obj, name, r, g, b);
  }
  // Goes through the host and the loaded plug-in, so the entry's handlers are exercised along with
  // the writer.
  kyrelhost::RunReport run(std::initializer_list<const GEN3D*> objects, const std::string& path) {
    return exporttest::runExport(tool_, path, exporttest::shapesCommand(objects));
  }
  // Exports the objects to out.db and walks it.
  DbFile exportDb(std::initializer_list<const GEN3D*> objects) {
    // The checks below are EXPECTs, since ASSERT cannot be used in a function that returns a
    // value. After a failure db may be partly filled, which is why callers assert sizes before
    // they index.
    const std::string path = dir_.path("out.db");
    const kyrelhost::RunReport report = run(objects, path);
    EXPECT_TRUE(report.alerts.empty()) << report.lastError;
    DbFile db;
    EXPECT_TRUE(walkDb(exporttest::readFile(path), db));
    return db;
  }
  int tool_ = 0;
  TempDir dir_;
  testkit::WindowScope window_;
};

// Two cubes of 8 points and 6 quads each give 16 points and 12 facets. Without the offset, the
// second cube's facets would point at the first one's corners.
TEST_F(ArtTest, SecondShapeIndexesThePointsAfterTheFirstShapes) {
  GEN3D* a = add(testkit::unitCube(), "A");
  GEN3D* b = add(testkit::unitCube(), "B");
  const DbFile db = exportDb({a, b});
  ASSERT_EQ(db.points.size(), 16u);
  ASSERT_EQ(db.shapes.size(), 2u);
  EXPECT_EQ(db.shapes[0].name, "A");
  EXPECT_EQ(db.shapes[1].name, "B");
  EXPECT_EQ(db.facetTotal, 12);
  for (int s = 0; s < 2; ++s) {
    ASSERT_EQ(db.shapes[s].facets.size(), 6u);
    for (const DbFacet& f : db.shapes[s].facets) {
      EXPECT_EQ(f.shading, 'p');
      EXPECT_EQ(f.corners.size(), 4u);
      for (int index : f.corners) {
        // Shape 0 may use indices 0 to 7, shape 1 indices 8 to 15.
        EXPECT_GE(index, 8 * s);
        EXPECT_LT(index, 8 * s + 8);
      }
    }
  }
  // The cube [0, 1]^3 with x mirrored by the declaration.
  for (const auto& p : db.points) {
    // Mirroring may turn 0 into -0, written "-0.000000"; it still compares equal to 0.
    EXPECT_TRUE(p[0] == 0 || p[0] == -1) << p[0];
    EXPECT_TRUE(p[1] == 0 || p[1] == 1) << p[1];
  }
}

// The ring and the polyline inside the group are both dropped. What remains is the open box, with
// 8 points and 5 facets under one material.
TEST_F(ArtTest, CurvesAreLeftOutAndGroupsGiveTheirMembers) {
  GEN3D* ring = add(testkit::circle(6, 5), "Ring");
  GEN3D* group = add(testkit::groupOf({testkit::openBox(), testkit::polyline(3)}), "Pair");
  const DbFile db = exportDb({ring, group});
  ASSERT_EQ(db.materials.size(), 1u);
  EXPECT_EQ(db.points.size(), 8u);
  EXPECT_EQ(db.facetTotal, 5);
}

// Covers two ways to have no shape: an object that is a curve, and a group without members. Each
// must raise one alert, set the last error and leave the directory empty.
TEST_F(ArtTest, OnlyCurvesOrNothingIsAlertedWithoutAFile) {
  GEN3D* ring = add(testkit::circle(6, 5), "Ring");
  GEN3D* empty = add(testkit::groupOf({}), "Empty");
  for (const GEN3D* obj : {ring, empty}) {
    const kyrelhost::RunReport report = run({obj}, dir_.path("out.db"));
    ASSERT_EQ(report.alerts.size(), 1u);
    EXPECT_EQ(report.alerts[0].message, 5635);
    EXPECT_TRUE(report.returned);
    EXPECT_FALSE(report.lastError.empty());
    EXPECT_TRUE(dir_.names().empty());
  }
}

// A duplicated name is made unique once per shape: its facets carry the
// same name as its material.
TEST_F(ArtTest, DuplicateNamesAreUniqueAndTheSameInBothSections) {
  GEN3D* a = add(testkit::unitCube(), "Cube");
  GEN3D* b = add(testkit::unitCube(), "Cube");
  const DbFile db = exportDb({a, b});  // the walk compares both sections' names
  ASSERT_EQ(db.materials.size(), 2u);
  EXPECT_NE(db.materials[0].name, db.materials[1].name);
  // The first bearer of a shared name gets a suffix as well, so "Cube" alone does not appear.
  EXPECT_EQ(db.materials[0].name.rfind("Cube_", 0), 0u);
}

// The characters vanish without a substitute. A line feed left in would split the name line, and a
// CR would fail walkDb's raw text check.
TEST_F(ArtTest, LineBreaksAndQuotesAreStrippedFromNameLines) {
  GEN3D* cube = add(testkit::unitCube(), "a\"b\nc\rd");
  const DbFile db = exportDb({cube});
  ASSERT_EQ(db.materials.size(), 1u);
  EXPECT_EQ(db.materials[0].name, "abcd");
}

// ---- Materials ---------------------------------------------------------------------------

TEST_F(ArtTest, ShapesWithoutRenderParametersTakeTheirColourAndTheDefaults) {
  GEN3D* black = add(testkit::unitCube(), "Black", 0, 0, 0);
  GEN3D* red = add(testkit::unitCube(), "Red", 200, 0, 0);
  const DbFile db = exportDb({black, red});
  ASSERT_EQ(db.materials.size(), 2u);
  EXPECT_EQ(db.materials[0].values,
            "0 255 0 50 50 50 0 0 0 0 0 0 6.000000 1.000000 0 0 0 6.000000");
  EXPECT_EQ(db.materials[1].values,
            "200 0 0 50 50 50 0 0 0 0 0 0 6.000000 1.000000 0 0 0 6.000000");
}

struct ParamsRow {
  // Also used as the test's name, so it must be unique among the rows and made of letters, digits
  // or underscores.
  const char* name;
  RENDU_PARAMS params;
  const char* values;  // the record's line
};

RENDU_PARAMS params(float diffuse, float specular, float colour4, float colour5, float transparency, float ambient) {
  RENDU_PARAMS p{};
  for (int c = 0; c < 3; ++c) {
    // Each diffuse component differs by one, so a swapped order would show: 10 gives "10 11 12".
    p.diffuse[c] = diffuse + float(c);
    p.specular[c] = specular;
    p.colour4[c] = colour4;
    p.colour5[c] = colour5;
    p.ambient[c] = ambient;
  }
  p.transparencyCoef = transparency;
  // These are the same in each row: 0.25 and 0.5 are written ten times larger, as 2.5 and 5, while
  // last stays 3.5. creaseAngle has no place in the record.
  p.specularCoef = 0.25f;
  p.ambientCoef = 0.5f;
  p.last = 3.5f;
  p.creaseAngle = 45;
  return p;
}

// In the first row colour 5 is 200 x 0.5 = 100. In the transparency row 300 is cut to 44 first and
// then doubled to 88; scaling before the cut would have given 600, whose low byte is also 88, but
// a written value of 600 would not match.
const ParamsRow kParamsRows[] = {
    {"PlainValues", params(10, 20, 30, 200, 0.5f, 40),
     "10 11 12 20 20 20 30 30 30 100 100 100 2.500000 3.500000 40 40 40 5.000000"},
    // Truncated, then only the low 8 bits kept: 300.7 is 44, -1.5 is 255.
    {"LowEightBitsOfTheTruncatedValue", params(300.7f, -1.5f, 255.9f, 511, 1, 256),
     "44 45 46 255 255 255 255 255 255 255 255 255 2.500000 3.500000 0 0 0 5.000000"},
    // Colour 5 is cut to its low 8 bits before the transparency scales it.
    {"TransparencyScalesColour5AfterItsLowByte", params(0, 0, 0, 300, 2, 0),
     "0 1 2 0 0 0 0 0 0 88 88 88 2.500000 3.500000 0 0 0 5.000000"},
    // Values with no integer value give 0 rather than undefined behaviour.
    {"NanAndHugeValuesGiveZero", params(NAN, 1e20f, -1e20f, 100, INFINITY, NAN),
     "0 0 0 0 0 0 0 0 0 0 0 0 2.500000 3.500000 0 0 0 5.000000"},
};

class ArtParamsTest : public ::testing::TestWithParam<ParamsRow> {
 protected:
  void TearDown() override { kyrelhost::clearRenderParams(); }
  testkit::WindowScope window_;
};

TEST_P(ArtParamsTest, MaterialFromTheRenderParameters) {
  TempDir dir;
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window_.get(), cube);
  // Parameters are attached by the shape's id, so the export must find this cube by that id to
  // take the first branch of materialOf.
  kyrelhost::setRenderParams(cube->id, GetParam().params);
  const std::string path = dir.path("p.db");
  const kyrelhost::RunReport report =
      exporttest::runExport(exporttest::pluginTool("artx"), path, exporttest::shapesCommand({cube}));
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  DbFile db;
  ASSERT_TRUE(walkDb(exporttest::readFile(path), db));
  ASSERT_EQ(db.materials.size(), 1u);
  EXPECT_EQ(db.materials[0].values, GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(Params, ArtParamsTest, ::testing::ValuesIn(kParamsRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls materialOf directly with 300 letters; 99 of them fit beside the terminator.
TEST(ArtMaterialTest, LongNamesAreCutWithinTheRecord) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window.get(), cube);
  const std::string longName(300, 'n');
  const artx::ART_MATERIAL m = artx::materialOf(cube, longName.c_str());
  EXPECT_EQ(std::string(m.name), longName.substr(0, artx::kMaterialNameSize - 1));
  EXPECT_EQ(m.shape, cube);
}

// ---- The camera file and paths ------------------------------------------------------------

struct PathRow {
  const char* name;
  const char* db;
  const char* opt;
};

// The rows separate an extension from other dots: one in a directory name does not count, and of
// "a.b.db" just the last part is replaced.
const PathRow kPathRows[] = {
    {"ExtensionReplaced", "/p/house.db", "/p/house.opt"},
    {"NoExtension", "/p/house", "/p/house.opt"},
    {"DotInADirectory", "/p.d/house", "/p.d/house.opt"},
    {"LastExtensionOnly", "rel/a.b.db", "rel/a.b.opt"},
};

class ArtPathTest : public ::testing::TestWithParam<PathRow> {};

TEST_P(ArtPathTest, CameraFileBesideTheScene) { EXPECT_EQ(artx::cameraPath(GetParam().db), GetParam().opt); }

INSTANTIATE_TEST_SUITE_P(Paths, ArtPathTest, ::testing::ValuesIn(kPathRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArtTest, CameraFileQuotesTheSceneAndHoldsTheViewInFileAxes) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  const std::string path = dir_.path("house.db");
  ASSERT_TRUE(run({cube}, path).alerts.empty());
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"house.db", "house.opt"}));
  // The expected points are mirrored by the test itself and not by the host's transform, which
  // makes this an independent check of the axes.
  const POINT3D eye = fileAxes(*winGetEye()), target = fileAxes(*winGetTarget());
  EXPECT_EQ(exporttest::readFile(dir_.path("house.opt")),
            "-dbfile \"" + path + "\"\n" + pointText("-eye ", eye) + "\n" + pointText("-target ", target) +
                "\n-focal 60\n-pitch 0\n");
  DbFile db;
  ASSERT_TRUE(walkDb(exporttest::readFile(path), db));
  // The light read back from the scene must match the camera's eye to six decimals, as both come
  // from one transformed point.
  EXPECT_EQ(pointText("", POINT3D{float(db.light[0]), float(db.light[1]), float(db.light[2])}),
            pointText("", eye));
}

// Relative paths keep their meaning: the export directory never becomes the
// working directory, and the camera file quotes the path as given.
TEST_F(ArtTest, RelativePathsAreTakenFromTheWorkingDirectory) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  fs::create_directory(dir_.path("out"));
  const fs::path before = fs::current_path();
  // Built from the current directory so that the same file can be found both through the relative
  // path and through dir_.
  const std::string relative = fs::relative(dir_.path("out"), before).string() + "/s.db";
  ASSERT_TRUE(fs::path(relative).is_relative());
  const kyrelhost::RunReport report = run({cube}, relative);
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  EXPECT_EQ(fs::current_path(), before);
  // A single entry shows that nothing was written beside the "out" directory.
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"out"});
  DbFile db;
  EXPECT_TRUE(walkDb(exporttest::readFile(dir_.path("out/s.db")), db));
  EXPECT_EQ(linesOf(exporttest::readFile(dir_.path("out/s.opt"))).at(0), "-dbfile \"" + relative + "\"");
}

struct RefusedRow {
  const char* name;
  const char* file;
  const char* reason;
};

// The first four rows look for the same words because one message covers quotes and control
// characters. "\x7f" is a separate literal because the b after it is a hex digit and would join
// the escape. ".hidden" leaves nothing before the extension.
const RefusedRow kRefusedRows[] = {
    {"DoubleQuote", "a\"b.db", "control character"},
    {"LineFeed", "a\nb.db", "control character"},
    {"Tab", "a\tb.db", "control character"},
    {"Delete", "a\x7f" "b.db", "control character"},
    {"SceneIsItsCameraFile", "x.opt", "the camera file would be the scene itself"},
    {"NoNameBeforeTheExtension", ".hidden", "no file name"},
};

class ArtRefusedPathTest : public ::testing::TestWithParam<RefusedRow> {
 protected:
  testkit::WindowScope window_;
};

TEST_P(ArtRefusedPathTest, RefusedBeforeAnythingIsWritten) {
  TempDir dir;
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window_.get(), cube);
  const kyrelhost::RunReport report = exporttest::runExport(exporttest::pluginTool("artx"),
                                                            dir.path(GetParam().file),
                                                            exporttest::shapesCommand({cube}));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, 5635);
  EXPECT_NE(report.lastError.find(GetParam().reason), std::string::npos) << report.lastError;
  // Checked after the run to show that neither a scene, a camera nor a leftover temporary file
  // remains.
  EXPECT_TRUE(dir.names().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ArtRefusedPathTest, ::testing::ValuesIn(kRefusedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Both files or neither: a camera file that cannot be written fails the
// export and leaves the old scene.
TEST_F(ArtTest, CameraFileThatCannotBeWrittenFailsTheExport) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  // The old content is a marker: if the new scene had been put in place before the camera failed,
  // the text would be gone.
  std::ofstream(dir_.path("house.db")) << "old scene";
  fs::create_directory(dir_.path("house.opt"));  // a directory where the camera file goes
  const kyrelhost::RunReport report = run({cube}, dir_.path("house.db"));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, 5635);
  EXPECT_NE(report.lastError.find(dir_.path("house.opt") + ": cannot replace: Is a directory"), std::string::npos)
      << report.lastError;
  EXPECT_EQ(exporttest::readFile(dir_.path("house.db")), "old scene");
  EXPECT_TRUE(fs::is_directory(dir_.path("house.opt")));
  // The same two names as before the run, so no temporary file was left behind either.
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"house.db", "house.opt"}));
}

TEST_F(ArtTest, SceneThatCannotBeWrittenIsAlertedAndLeavesNoCameraFile) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  // The parent directory "none" does not exist, so the scene file itself cannot be made.
  const kyrelhost::RunReport missing = run({cube}, dir_.path("none/house.db"));
  ASSERT_EQ(missing.alerts.size(), 1u);
  EXPECT_EQ(missing.alerts[0].message, 5635);
  EXPECT_TRUE(dir_.names().empty());
  // A good scene and camera stay as they were.
  ASSERT_TRUE(run({cube}, dir_.path("house.db")).alerts.empty());
  const std::string db = exporttest::readFile(dir_.path("house.db"));
  const std::string opt = exporttest::readFile(dir_.path("house.opt"));
  GEN3D* ring = add(testkit::circle(6, 5), "Ring");
  // A curve on its own is refused, here over an existing pair; both files must keep their bytes.
  ASSERT_EQ(run({ring}, dir_.path("house.db")).alerts.size(), 1u);
  EXPECT_EQ(exporttest::readFile(dir_.path("house.db")), db);
  EXPECT_EQ(exporttest::readFile(dir_.path("house.opt")), opt);
}

TEST_F(ArtTest, WriterLeavesNoBlocksBehind) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  ARRAY shapes = arrayAddEntry(nullptr, cube);
  const std::string path = dir_.path("leak.db");
  // Run once before the guard starts, so that buffers kept between calls are not counted as leaks.
  ASSERT_TRUE(artx::writeArtlantis(shapes, path.c_str()));  // warms module buffers up
  testkit::LeakGuard guard;
  EXPECT_TRUE(artx::writeArtlantis(shapes, path.c_str()));
  // This failure comes once meshes and materials exist, so it tests the clean-up on an early
  // return; the quoted path below fails before anything is made.
  EXPECT_FALSE(artx::writeArtlantis(shapes, dir_.path("none/leak.db").c_str()));
  EXPECT_FALSE(artx::writeArtlantis(shapes, dir_.path("a\"b.db").c_str()));
  EXPECT_EQ(guard.leaked(), 0);
  Free(shapes);
}

// The camera file lands before the scene that goes with it, and a failed
// rename gives both old files back.
TEST_F(ArtTest, FailedRenameKeepsTheWholeOldSet) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  ARRAY shapes = arrayAddEntry(nullptr, cube);
  // The writer is handed over as a callback because the shared check runs the export itself.
  exporttest::checkSetReplacedWhole(dir_, [&] { return artx::writeArtlantis(shapes, dir_.path("set.db").c_str()); });
  Free(shapes);
}

TEST(ArtViewTest, WithoutAViewNothingIsWritten) {
  TempDir dir;
  GEN3D* cube = testkit::unitCube();
  ARRAY shapes = arrayAddEntry(nullptr, cube);
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  // An EXPECT and not an ASSERT: an early return would skip the line that restores gWindow and
  // leave later tests without a window.
  EXPECT_FALSE(artx::writeArtlantis(shapes, dir.path("v.db").c_str()));
  gWindow = saved;
  EXPECT_TRUE(dir.names().empty());
  Free(shapes);
  // This cube was not added to a window, so the test has to free it.
  Free_GEN3D(cube);
}

// ---- The sample scene ---------------------------------------------------------------------

// Counts of the sample scene's curve-free shapes, taken from the shapes.
TEST_F(ArtTest, SampleSceneCountsMatchTheScene) {
  exporttest::SampleWindow sample;
  int shapes = 0, points = 0, facets = 0;
  ARRAY all = dataGetShapesArray(winGetScene(0));
  for (int i = 0, n = arraySize(all); i < n; ++i) {
    const auto* rep = static_cast<const REP3D*>(all[i]);
    // The same filter as keepShapes. The point and facet counts are read after it, so they are
    // taken from shapes that are not curves.
    if (rep->status & kKindCurve) continue;
    ++shapes;
    points += rep->numPts;
    facets += rep->numFacets;
  }
  Free(all);
  const std::string path = dir_.path("scene.db");
  // No shapes command is passed, so the run takes the whole scene, the same one counted above.
  const kyrelhost::RunReport report = exporttest::runExport(tool_, path);
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  DbFile db;
  ASSERT_TRUE(walkDb(exporttest::readFile(path), db));
  EXPECT_EQ(shapes, 3) << "sphere, box and grid";
  EXPECT_EQ(int(db.materials.size()), shapes);
  EXPECT_EQ(int(db.points.size()), points);
  // The totals can be equal because kMeshFlags asks for neither triangulation nor split normals,
  // which would add facets or points.
  EXPECT_EQ(db.facetTotal, facets);
}

// What `kyrel export sample.db` writes from a relative path (in a process
// of its own, so that the kernel's name and colour counters start afresh);
// kyrel hands the plug-in the absolute path, which the camera file quotes.
TEST(ArtKyrelTest, SampleSceneMatchesItsGoldenFiles) {
  TempDir dir;
  const exporttest::KyrelRun run = exporttest::kyrelExport(dir, "--quiet sample.db");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string db = exporttest::readFile(dir.path("sample.db"));
  DbFile walked;
  EXPECT_TRUE(walkDb(db, walked));
  EXPECT_EQ(walked.materials.size(), 3u);
  EXPECT_TRUE(exporttest::matchesGolden(db, KYREL_GOLDEN_DIR "/sample.db"));
  std::string opt = exporttest::readFile(dir.path("sample.opt"));
  const std::string quoted = '"' + dir.path("sample.db") + '"';
  const size_t at = opt.find(quoted);
  // Must stop the test here: replace with a position of npos would throw.
  ASSERT_NE(at, std::string::npos) << opt;
  // The temporary directory changes from run to run, so it is replaced by the placeholder that the
  // golden file holds.
  opt.replace(at, quoted.size(), "\"{dir}/sample.db\"");
  EXPECT_TRUE(exporttest::matchesGolden(opt, KYREL_GOLDEN_DIR "/sample.opt"));
}

}  // namespace

namespace {

// Every sample scene through `kyrel export`: a scene the walker reads whole
// and a camera file quoting it, or a refusal of a scene without a shape.
class ArtSampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ArtSampleTest, WritesBothFilesOrRefusesNoShape) {
  TempDir dir;
  const std::vector<std::string> files =
      exporttest::exportSample(dir, GetParam(), "s.db", {exporttest::kCurvesRefused, {"empty", "no shape"}});
  // An empty list means the sample was refused for one of the reasons passed above, so there are
  // no files to walk.
  if (files.empty()) return;
  EXPECT_EQ(files, (std::vector<std::string>{dir.path("s.db"), dir.path("s.opt")}));
  DbFile db;
  EXPECT_TRUE(walkDb(exporttest::readFile(dir.path("s.db")), db));
  // The first line of the camera file must quote the absolute path of the scene written beside it.
  EXPECT_EQ(linesOf(exporttest::readFile(dir.path("s.opt"))).at(0), "-dbfile \"" + dir.path("s.db") + "\"");
}

INSTANTIATE_TEST_SUITE_P(Samples, ArtSampleTest, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

}  // namespace
