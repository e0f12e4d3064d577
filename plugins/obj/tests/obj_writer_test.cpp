// The OBJ and MTL writer: indices across objects, facets with a repeated
// first point, polylines, NURBS statements, line folding, materials, file
// names, unique names, failed writes, and what tinyobjloader and assimp
// read back from the files.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/binding.h"
#include "geokern/exportmesh.h"
#include "geokern/window.h"
#include "kyrelhost/render.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "kyrelplugin/jpeg_errors.h"
#include "obj/obj_chunks.h"
#include "obj/obj_writer.h"
#include "obj/objx.h"
#include "image_tools.h"
#include "obj_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace objtest {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that start with the prefix.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : linesOf(text))
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

// What the statements put into a fresh OBJ file.
std::string objText(const std::function<void(objx::ObjWriter&)>& write) {
  return exporttest::writtenBy([&](kyrelplugin::OutputFile& file) {
    objx::ObjWriter writer(&file, nullptr);
    write(writer);
    writer.finish();
  });
}

class ObjWriterTest : public ::testing::Test {
 protected:
  // The scene's objects written to dir/name; the export's answer.
  bool exportScene(const std::string& name, bool nurbs = false) {
    ARRAY shapes = nullptr;
    for (GEN3D* obj : objects_) shapes = arrayAddEntry(shapes, obj);
    const bool ok = exportObjFile(nullptr, shapes, dir_.path(name).c_str(), nurbs);
    Free(shapes);
    return ok;
  }
  GEN3D* add(GEN3D* obj, const char* name) {
    exporttest::addNamed(window_.get(), obj, name);
    objects_.push_back(obj);
    return obj;
  }

  testkit::WindowScope window_;
  exporttest::TempDir dir_;
  std::vector<GEN3D*> objects_;
};

// The material library lands before the mesh that names it, and a failed
// rename gives both old files back.
TEST_F(ObjWriterTest, FailedRenameKeepsTheWholeOldSet) {
  add(testkit::unitCube(), "cube");
  exporttest::checkSetReplacedWhole(dir_, [&] { return exportScene("set.obj"); });
}

TEST_F(ObjWriterTest, SecondObjectRefersToItsOwnVerticesAndReadsBack) {
  add(testkit::unitCube(), "cube");
  add(testkit::makeShape({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}}, {4, 0, 1, 2, 3}), "quad");
  ASSERT_TRUE(exportScene("two.obj"));
  const std::string obj = exporttest::readFile(dir_.path("two.obj"));
  EXPECT_EQ(linesStarting(obj, "mtllib"), std::vector<std::string>{"mtllib two.mtl"});
  const auto faces = linesStarting(obj, "f ");
  ASSERT_FALSE(faces.empty());
  // The quad is last: its corners are vertices 9 to 12.
  std::istringstream last(faces.back());
  std::string word;
  last >> word;
  std::vector<int> corners;
  while (last >> word) corners.push_back(std::atoi(word.c_str()));
  EXPECT_EQ(corners, (std::vector<int>{9, 10, 11, 12}));

  tinyobj::ObjReader reader;
  tinyobj::ObjReaderConfig config;
  config.triangulate = false;
  ASSERT_TRUE(reader.ParseFromFile(dir_.path("two.obj"), config)) << reader.Error();
  EXPECT_EQ(reader.Warning(), "");
  EXPECT_EQ(reader.GetAttrib().vertices.size(), 12u * 3);
  ASSERT_EQ(reader.GetShapes().size(), 2u);
  ASSERT_EQ(reader.GetMaterials().size(), 2u);
  EXPECT_EQ(reader.GetMaterials()[0].name, "cube");
  EXPECT_EQ(reader.GetMaterials()[1].name, "quad");
  EXPECT_EQ(reader.GetShapes()[1].mesh.num_face_vertices.size(), 1u);
  // Colours 10, 20, 30 of addNamed.
  EXPECT_NEAR(reader.GetMaterials()[0].diffuse[2], 30 / 255.0, 1e-6);

  const auto run = exporttest::runCommand("ulimit -v 4000000; timeout 60 assimp info '" + dir_.path("two.obj") + "' -r");
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string& info = run.out;
  // assimp's figures: our two materials and its default, 6 + 1 faces.
  const auto figure = [&](const char* label) {
    const size_t at = info.find(std::string("\n") + label);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label) + 2);
  };
  EXPECT_EQ(figure("Materials:"), 3) << info;
  EXPECT_EQ(figure("Meshes:"), 2) << info;
  EXPECT_EQ(figure("Faces:"), 7) << info;
  EXPECT_EQ(info.find("Unable to locate material file"), std::string::npos) << info;
}

TEST_F(ObjWriterTest, FacetsWithTheirFirstPointRepeatedAndPolylines) {
  int facets[] = {5, 0, 1, 2, 3, 0, 3, 0, 2, 1};
  POINT3D points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPORT_MESH mesh{};
  mesh.facets = facets;
  mesh.facetCount = 2;
  mesh.facetLen = 10;
  mesh.points = points;
  mesh.pointCount = 4;
  const std::string text = objText([&](objx::ObjWriter& w) {
    w.beginObject("a");
    w.writeMeshObject(mesh);
    w.beginObject("b");
    mesh.edgeCount = 4;  // closed
    w.writePolylineObject(mesh);
    w.beginObject("c");
    mesh.edgeCount = 3;  // open
    w.writePolylineObject(mesh);
  });
  EXPECT_EQ(linesStarting(text, "f "), (std::vector<std::string>{"f 2 3 4 1", "f 1 3 2"}));
  EXPECT_EQ(linesStarting(text, "l "), (std::vector<std::string>{"l 5 6 7 8 5", "l 9 10 11 12"}));
}

// A polyline whose points coincide has no segment: no group, material or
// bare "l" of its own, as the writers that write segments leave it.  (Alone
// in the scene it never reaches the writer: the entry refuses it, as every
// exporter does.)
TEST_F(ObjWriterTest, APolylineWithoutASegmentIsLeftOut) {
  GEN3D* point = testkit::polyline(2);
  testkit::rep(point)->points[1] = testkit::rep(point)->points[0];
  Update_Box_GEN3D(point);
  add(point, "seg");
  add(testkit::unitCube(), "cube");
  add(testkit::polyline(3), "line");
  ASSERT_TRUE(exportScene("mixed.obj"));
  const std::string obj = exporttest::readFile(dir_.path("mixed.obj"));
  EXPECT_EQ(linesStarting(obj, "g "), (std::vector<std::string>{"g cube", "g line"}));
  EXPECT_EQ(linesStarting(obj, "l"), (std::vector<std::string>{"l 9 10 11"}));
  EXPECT_EQ(linesStarting(exporttest::readFile(dir_.path("mixed.mtl")), "newmtl"),
            (std::vector<std::string>{"newmtl cube", "newmtl line"}));
}

TEST_F(ObjWriterTest, FoldsLongStatementsAtSpacesAndKeepsLongWordsWhole) {
  const std::string text = objText([&](objx::ObjWriter& w) {
    w.emitText("f");
    for (int i = 0; i < 60; ++i) w.emitText(" %d", 100000 + i);
    w.emitText("\n");
    w.emitText("parm u %f %f %f\n", 0.0, 1e300, 1.0);
  });
  const auto lines = linesOf(text);
  std::string joined;
  bool huge = false;
  for (const std::string& line : lines) {
    if (line.size() > 300) {
      huge = true;  // the knot of 1e300, on a line of its own
      EXPECT_EQ(line.find(' '), line.size() - 2) << line;
    } else {
      EXPECT_LE(line.size(), 128u) << line;
    }
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, " \\") == 0)
      joined += line.substr(0, line.size() - 2) + " ";
    else
      joined += line + "\n";
  }
  EXPECT_TRUE(huge);
  EXPECT_GT(lines.size(), 4u);
  // Unfolded, the text is the statements as they were formatted.
  std::string face = "f";
  for (int i = 0; i < 60; ++i) face += ' ' + std::to_string(100000 + i);
  EXPECT_EQ(joined.substr(0, face.size() + 1), face + "\n");
  char big[400];
  std::snprintf(big, sizeof big, "parm u 0.000000 %f 1.000000\n", 1e300);
  EXPECT_EQ(joined.substr(face.size() + 1), big);
}

TEST_F(ObjWriterTest, NurbsPatchAsFacesOrAsSurface) {
  add(testkit::bicubicPatch(4), "patch");
  ASSERT_TRUE(exportScene("off.obj", false));
  const std::string off = exporttest::readFile(dir_.path("off.obj"));
  EXPECT_FALSE(linesStarting(off, "f ").empty());
  EXPECT_TRUE(linesStarting(off, "surf").empty());
  ASSERT_TRUE(exportScene("on.obj", true));
  const std::string on = exporttest::readFile(dir_.path("on.obj"));
  EXPECT_TRUE(linesStarting(on, "f ").empty());
  ASSERT_EQ(linesStarting(on, "surf ").size(), 1u);
  EXPECT_EQ(linesStarting(on, "deg "), std::vector<std::string>{"deg 3 3"});
  EXPECT_EQ(linesStarting(on, "cstype "), std::vector<std::string>{"cstype rat bspline"});
  const auto v = linesStarting(on, "v ");
  ASSERT_EQ(v.size(), 16u);
  std::istringstream first(v[0]);
  std::string word;
  int fields = 0;
  while (first >> word) ++fields;
  EXPECT_EQ(fields, 5);  // "v" and x y z w
  EXPECT_EQ(linesStarting(on, "parm u").size(), 1u);
  EXPECT_EQ(linesStarting(on, "parm v").size(), 1u);
}

TEST_F(ObjWriterTest, PathsNamesAndMaterials) {
  GEN3D* black = add(testkit::unitCube(), "cube");
  black->rgb[0] = black->rgb[1] = black->rgb[2] = 0;
  add(testkit::unitCube(), "cube");
  add(testkit::unitCube(), "a\nb");
  // No extension; a dot in the directory name is not one.
  ASSERT_EQ(mkdir(dir_.path("my.dir").c_str(), 0755), 0);
  ASSERT_TRUE(exportScene("my.dir/model"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path("my.dir/model.obj")));
  EXPECT_TRUE(std::filesystem::exists(dir_.path("my.dir/model.mtl")));
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"my.dir"});
  const std::string obj = exporttest::readFile(dir_.path("my.dir/model.obj"));
  const std::string mtl = exporttest::readFile(dir_.path("my.dir/model.mtl"));
  EXPECT_EQ(linesStarting(obj, "usemtl"), (std::vector<std::string>{"usemtl cube", "usemtl cube_1", "usemtl a_b"}));
  EXPECT_EQ(linesStarting(obj, "g "), (std::vector<std::string>{"g cube", "g cube_1", "g a_b"}));
  EXPECT_EQ(linesStarting(mtl, "newmtl"), (std::vector<std::string>{"newmtl cube", "newmtl cube_1", "newmtl a_b"}));
  const auto kd = linesStarting(mtl, "Kd ");
  ASSERT_EQ(kd.size(), 3u);
  EXPECT_EQ(kd[0], "Kd 0.800000 0.800000 0.800000");
  EXPECT_EQ(linesStarting(mtl, "Ka ")[0], "Ka 0.200000 0.200000 0.200000");
  EXPECT_EQ(linesStarting(mtl, "d "), std::vector<std::string>(3, "d 1.000000"));
}

TEST_F(ObjWriterTest, UnwritablePathLeavesNoFile) {
  add(testkit::unitCube(), "cube");
  EXPECT_FALSE(exportScene("missing/out.obj"));
  EXPECT_NE(std::string(errGetLongError()).find("missing"), std::string::npos);
  // The MTL file cannot be made where a directory holds its name: the OBJ
  // file already begun is removed too.
  ASSERT_EQ(mkdir(dir_.path("clash.mtl").c_str(), 0755), 0);
  EXPECT_FALSE(exportScene("clash.obj"));
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"clash.mtl"});
}

// An object as the export and the import should both see it: name,
// colour, counts and bounds.
struct ObjectFigures {
  std::string name;
  std::array<int, 3> rgb;
  int points, facets;
  Bounds bounds;
};

ObjectFigures figuresOf(const GEN3D* obj) {
  const auto* r = static_cast<const REP3D*>(obj);
  ObjectFigures f{obj->name, {obj->rgb[0], obj->rgb[1], obj->rgb[2]}, r->numPts, r->numFacets, emptyBounds()};
  growBounds(&f.bounds, r);
  return f;
}

// The numbers of a text, separated by blanks or commas.
std::vector<double> numbersIn(std::string text) {
  std::replace(text.begin(), text.end(), ',', ' ');
  std::istringstream in(text);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// The "vt" values of each group ("g") of an OBJ text.
std::map<std::string, std::vector<double>> uvsByGroup(const std::string& obj) {
  std::map<std::string, std::vector<double>> out;
  std::string group;
  for (const std::string& line : linesOf(obj)) {
    if (line.compare(0, 2, "g ") == 0) group = line.substr(2);
    if (line.compare(0, 3, "vt ") != 0) continue;
    const std::vector<double> uv = numbersIn(line.substr(3));
    out[group].insert(out[group].end(), uv.begin(), uv.end());
  }
  return out;
}

// Exported, then read by this plug-in's importer into a new window: the
// same objects by name, colour (within the rounding of Kd), point and facet
// counts and bounds; and the reader's scene text carries each object's
// texture coordinates as the file holds them (the scene-graph bridge makes
// no UVs of them).
TEST_F(ObjWriterTest, ReadsBackThroughTheImporter) {
  add(testkit::unitCube(), "cube");
  add(testkit::bicubicPatch(4), "patch");
  add(testkit::makeShape({{0, 0, 5}, {2, 0, 5}, {2, 3, 5}, {0, 3, 5}}, {4, 0, 1, 2, 3}), "quad");
  add(testkit::circle(6, 2), "ring");
  ASSERT_TRUE(exportScene("rt.obj"));
  testkit::WindowScope imported;
  ASSERT_TRUE(importObjFile(dir_.path("rt.obj").c_str()));
  std::vector<REP3D*> read = sceneShapes(imported.get());
  const std::vector<REP3D*> curves = sceneCurves(imported.get());
  read.insert(read.end(), curves.begin(), curves.end());
  ASSERT_EQ(read.size(), objects_.size());
  for (size_t i = 0; i < read.size(); ++i) {
    const ObjectFigures want = figuresOf(objects_[i]), got = figuresOf(read[i]);
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.rgb[k], want.rgb[k], 1);
    EXPECT_EQ(got.points, want.points);
    EXPECT_EQ(got.facets, want.facets);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got.bounds[k], want.bounds[k], 1e-5);
  }

  const auto uvs = uvsByGroup(exporttest::readFile(dir_.path("rt.obj")));
  ASSERT_EQ(uvs.count("cube"), 1u);
  EXPECT_EQ(uvs.at("cube").size(), 2u * 8);
  const std::string text = sceneText(dir_.path("rt.obj"));
  for (const auto& [group, values] : uvs) {
    const size_t at = text.find("DEF " + group + " "), end = text.find("DEF ", at + 1);
    const size_t coordinates = text.find("TextureCoordinate2", at);
    ASSERT_LT(coordinates, end) << group;
    const std::vector<double> got = numbersIn(listAfter(text, "point", coordinates));
    ASSERT_EQ(got.size(), values.size()) << group;
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], values[k], 1e-6) << group;
  }
}

TEST(ObjBasePath, CutsTheExtensionOfTheLastComponentOnly) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"out/my.dir/model", "out/my.dir/model"},
      {"out/my.dir/model.obj", "out/my.dir/model"},
      {"model", "model"},
      {"a.b.obj", "a.b"},
      {"/x/.hidden", "/x/.hidden"},
  };
  for (const auto& c : cases) EXPECT_EQ(objx::objBasePath(c.path), c.base) << c.path;
}

TEST(ObjSafeName, KeepsEveryNameOnItsStatementLine) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {{"", "default"}, {"a\nb", "a_b"}, {"tab\there", "tab_here"}, {"end\\", "end_"}, {"a\\b", "a\\b"}};
  for (const auto& c : cases) EXPECT_EQ(objx::objSafeName(c.name), c.safe) << c.name;
}

// Objects named, unnamed and named as another's made-up name: each takes
// its safe name, or, when that is taken, the first of name_1, name_2, ...
// not taken yet; a made-up name taken by a later object is passed over.
TEST(ObjUniqueNames, TakeTheFirstFreeSuffixOfTheirName) {
  const struct {
    const char* given;
    const char* written;
  } rows[] = {
      {"", "default"},           {"", "default_1"},         {"default_1", "default_1_1"}, {"", "default_2"},
      {"cube", "cube"},          {"cube", "cube_1"},        {"cube_1", "cube_1_1"},       {"cube", "cube_2"},
      {"default", "default_3"},  {"a\nb", "a_b"},          {"a_b", "a_b_1"},             {"x", "x"},
      {"x_2", "x_2"},            {"x", "x_1"},              {"x", "x_3"},                 {"x_4", "x_4"},
      {"x", "x_5"},              {"cube_1", "cube_1_2"},
  };
  std::vector<std::string> expected;
  const std::string obj = objText([&](objx::ObjWriter& writer) {
    for (const auto& row : rows) {
      writer.beginObject(row.given);
      expected.push_back(std::string("g ") + row.written);
    }
  });
  EXPECT_EQ(linesStarting(obj, "g "), expected);
}

// The rule as the writer once followed it, each suffix tried from 1: the
// names it gives over long random mixes of stems are those of UniqueNames,
// with and without an ending after the suffix.
std::string nameByTheRule(std::set<std::string>* taken, const std::string& stem, const std::string& ending) {
  std::string name = stem + ending;
  for (int i = 1; !taken->insert(name).second; ++i) name = stem + "_" + std::to_string(i) + ending;
  return name;
}

TEST(ObjUniqueNames, EqualTheRuleOverRandomMixes) {
  const std::string stems[] = {"default", "default_1", "default_2", "default_1_1", "a", "a_1", "a_3", "a_1_1", "b"};
  std::mt19937 rng(127);
  for (const std::string ending : {"", ".jpg"}) {
    objx::UniqueNames names(ending);
    std::set<std::string> taken;
    for (int i = 0; i < 3000; ++i) {
      const std::string& stem = stems[rng() % std::size(stems)];
      ASSERT_EQ(names.claim(stem), nameByTheRule(&taken, stem, ending)) << "name " << i;
    }
    EXPECT_EQ(names.size(), taken.size());
  }
}

// Each stem resumes its search where the last one ended: 16,000 objects
// of one name, of names that take each other's made-up names, and files
// named after them, look at fewer than three candidates a name, where a
// search from "_1" each time looks at n^2 / 2 of them.
TEST(ObjUniqueNames, ResumeEachStemWhereItsLastSearchEnded) {
  constexpr size_t kNames = 16000;
  constexpr size_t kMostPerName = 3;
  for (const std::string ending : {"", ".jpg"}) {
    objx::UniqueNames names(ending);
    for (size_t i = 0; i < kNames; ++i) names.claim("cube");
    EXPECT_LE(names.tried(), kMostPerName * kNames) << ending;
    EXPECT_EQ(names.claim("cube"), "cube_" + std::to_string(kNames) + ending);
  }
  objx::UniqueNames mixed;
  for (size_t i = 0; i < kNames / 2; ++i) {
    mixed.claim("a");
    mixed.claim("a_" + std::to_string(2 * i + 1));
  }
  EXPECT_LE(mixed.tried(), kMostPerName * kNames);
}

// The picture as djpeg decodes it: 8-bit red, green, blue, top row first;
// empty when djpeg fails or warns (it then exits 2) or writes no colour
// picture.
std::string djpegRgb(const std::string& file, int* width = nullptr, int* height = nullptr) {
  const imagetest::ToolRun run = imagetest::runTool("djpeg -pnm '" + file + "'");
  EXPECT_EQ(run.status, 0) << file << ": " << run.err;
  int w = 0, h = 0, max = 0, used = 0;
  if (run.status != 0 || std::sscanf(run.out.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255)
    return {};
  if (width) *width = w;
  if (height) *height = h;
  return run.out.substr(size_t(used) + 1);  // one white space after the maximum
}

// The mean of the byte differences, or a huge value when the sizes differ.
double meanDifference(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
  return sum / double(a.size());
}

TEST(KyrelExportObj, WritesTheSampleScenesAndListsTheFiles) {
  for (const char* sample : {"primitives", "names"}) {
    exporttest::TempDir dir;
    const auto run = exporttest::kyrelExport(dir, std::string("--yes --sample ") + sample + " x.obj");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("x.obj"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("x.mtl"), std::string::npos) << run.out;
    tinyobj::ObjReader reader;
    ASSERT_TRUE(reader.ParseFromFile(dir.path("x.obj"))) << reader.Error();
    EXPECT_FALSE(reader.GetShapes().empty());
    EXPECT_EQ(reader.GetShapes().size(), reader.GetMaterials().size()) << sample;
  }
}

// The sample scene's box maps the picture of samples/: kyrel, run in an
// other directory, loads it, writes it as a JPEG beside the OBJ file, names
// it in the material and lists it among the files written.
TEST(KyrelExportObj, WritesTheSampleBoxTextureAndListsIt) {
  exporttest::TempDir dir;
  const auto run = exporttest::kyrelExport(dir, "--yes x.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto maps = linesStarting(exporttest::readFile(dir.path("x.mtl")), "map_Kd ");
  ASSERT_EQ(maps.size(), 1u);
  const std::string texture = maps[0].substr(maps[0].rfind(' ') + 1);
  EXPECT_EQ(linesOf(run.out), (std::vector<std::string>{texture, "x.mtl", "x.obj"}));
  tinyobj::ObjReader reader;
  ASSERT_TRUE(reader.ParseFromFile(dir.path("x.obj"))) << reader.Error();
  int textured = 0;
  for (const auto& m : reader.GetMaterials()) textured += m.diffuse_texname == texture;
  EXPECT_EQ(textured, 1);
  int width = 0, height = 0;
  const std::string got = djpegRgb(dir.path(texture), &width, &height);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  EXPECT_LT(meanDifference(got, imagetest::magickRgb(OBJX_SAMPLES "/gradient.bmp")), 2.0);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

int bytesPerPixel(int type) { return type == RT_PIXELS_RGBA ? 4 : type == RT_PIXELS_RGB ? 3 : 1; }

// Gives the image a made-up picture of the type (std::malloc'ed pixels).
void fillPicture(rt_image* image, int type, int width, int height) {
  const int bytes = bytesPerPixel(type);
  image->pixels = static_cast<unsigned char*>(std::malloc(size_t(width) * height * bytes));
  // Smooth ramps that JPEG keeps; the alpha bytes a constant of their own.
  for (int p = 0; p < width * height; ++p)
    for (int c = 0; c < bytes; ++c)
      image->pixels[p * bytes + c] = uint8_t(c == 3 ? 77 : (p % width) * 8 + (p / width) * 6 + c * 40);
  for (int i = 0; i < 256; ++i) {  // a palette unlike the grey indices
    image->palette[i * 4] = uint8_t(255 - i);
    image->palette[i * 4 + 1] = uint8_t(i / 2);
    image->palette[i * 4 + 2] = 200;
  }
  image->width = width;
  image->height = height;
  image->pixel_type = type;
}

// The picture's colours as an RGB JPEG should hold them: RGB as it is, RGBA
// without its alpha, a palette picture through its palette.
std::string rgbOf(const rt_image& image) {
  std::string rgb;
  const int bytes = bytesPerPixel(image.pixel_type);
  for (int p = 0; p < image.width * image.height; ++p)
    for (int c = 0; c < 3; ++c)
      rgb.push_back(char(image.pixel_type == RT_PIXELS_INDEXED ? image.palette[image.pixels[p] * 4 + c]
                                                               : image.pixels[p * bytes + c]));
  return rgb;
}

// A picture loaded into the window's render context under the name.
rt_image* loadedImage(const char* name, int type, int width, int height) {
  rt_image* image = rt_get_image(gWindow->renderContext, name);
  fillPicture(image, type, width, height);
  return image;
}

// A material whose layer 1 is a procedural 2D texture and layer 2 maps the
// image, sampled as the flags say.
void texturedMaterial(const char* material, const char* image, int sampling) {
  rt_material* m = rt_new_material(gWindow->renderContext, material);
  rt_mapping* procedural = rt_layer_new_mapping(rt_insert_layer(m, 0));
  rt_mapping_new_texture2d(procedural);
  rt_mapping* mapped = rt_layer_new_mapping(rt_insert_layer(m, 1));
  rt_mapping_interface(mapped, RT_MAPPING_IMAGE_NAME, image, RT_MAPPING_SAMPLE_FLAGS, sampling, -1);
}

// Pictures of three types, the first showing once (the material's colour
// beside it: "-clamp on"), the second repeating, the third continuing its
// edge, which MTL cannot say: "-clamp on" is the nearest (no copy the file
// never showed); the fourth repeats along one axis, which MTL's one switch
// for both keeps.
TEST_F(ObjWriterTest, TexturesAsJpegFilesBesideTheObjFile) {
  const struct {
    int type;
    const char* image;
    int sampling;
  } images[] = {{RT_PIXELS_RGB, "rgb", RT_SAMPLE_FILTER},
                {RT_PIXELS_RGBA, "rgba", RT_SAMPLE_FILTER | RT_SAMPLE_WRAP_U | RT_SAMPLE_WRAP_V},
                {RT_PIXELS_INDEXED, "palette", RT_SAMPLE_CLAMP_U | RT_SAMPLE_CLAMP_V},
                {RT_PIXELS_RGB, "mixed", RT_SAMPLE_CLAMP_U | RT_SAMPLE_WRAP_V}};
  for (const auto& i : images) {
    loadedImage(i.image, i.type, 16, 8);
    texturedMaterial(i.image, i.image, i.sampling);
    GEN3D* a = add(testkit::unitCube(), "../a/b");  // three objects of one name
    kyrelhost::setRenderMaterial(a, i.image);
  }
  ASSERT_TRUE(exportScene("tex.obj"));
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"___a_b.jpg", "___a_b_1.jpg", "___a_b_2.jpg", "___a_b_3.jpg",
                                                    "tex.mtl", "tex.obj"}));
  const std::string mtl = exporttest::readFile(dir_.path("tex.mtl"));
  EXPECT_EQ(linesStarting(mtl, "map_Kd"),
            (std::vector<std::string>{"map_Kd -clamp on ___a_b.jpg", "map_Kd ___a_b_1.jpg", "map_Kd -clamp on ___a_b_2.jpg",
                                      "map_Kd ___a_b_3.jpg"}));
  const char* files[] = {"___a_b.jpg", "___a_b_1.jpg", "___a_b_2.jpg", "___a_b_3.jpg"};
  // Each picture as ImageMagick sees it (no CMYK) and as djpeg decodes it,
  // against the source's colours: RGB as it is, RGBA without its alpha,
  // the palette's colours.
  for (size_t k = 0; k < std::size(images); ++k) {
    const imagetest::ToolRun identify =
        imagetest::runTool("identify -regard-warnings -format '%[colorspace] %w %h' '" + dir_.path(files[k]) + "'");
    EXPECT_EQ(identify.status, 0) << identify.err;
    EXPECT_EQ(identify.out, "sRGB 16 8") << files[k];
    const rt_image* image = rt_find_image(gWindow->renderContext, images[k].image);
    EXPECT_LT(meanDifference(djpegRgb(dir_.path(files[k])), rgbOf(*image)), 2.0) << files[k];
  }
  // assimp finds the library and the pictures it names.
  const imagetest::ToolRun assimp = imagetest::runTool(
      "ulimit -v 4000000; cd '" + dir_.path("") + "' && timeout 60 assimp export tex.obj out.ply -l 2>&1");
  EXPECT_EQ(assimp.status, 0) << assimp.out;
  EXPECT_EQ(assimp.out.find("Unable to locate material file"), std::string::npos) << assimp.out;
  // tinyobjloader reads the pictures' names and which one shows once.
  tinyobj::ObjReader reader;
  ASSERT_TRUE(reader.ParseFromFile(dir_.path("tex.obj"))) << reader.Error();
  std::vector<std::pair<std::string, bool>> maps;
  for (const auto& m : reader.GetMaterials()) maps.emplace_back(m.diffuse_texname, m.diffuse_texopt.clamp);
  EXPECT_EQ(maps, (std::vector<std::pair<std::string, bool>>{
                      {"___a_b.jpg", true}, {"___a_b_1.jpg", false}, {"___a_b_2.jpg", true}, {"___a_b_3.jpg", false}}));
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

TEST(ObjChunks, TrianglesAndColourBytes) {
  const int triangles[] = {0, 1, 258};
  EXPECT_EQ(exporttest::writtenBy([&](kyrelplugin::OutputFile& f) { writeTriangleList(f.stream(), triangles, 1); }),
            std::string("\0\0\0\0\0\0\0\1\0\0\1\2", 12));
  testkit::ObjectPtr black(testkit::unitCube());
  black->rgb[0] = black->rgb[1] = black->rgb[2] = 0;
  testkit::ObjectPtr red(testkit::unitCube());
  red->rgb[0] = 255;
  red->rgb[1] = 128;
  red->rgb[2] = 0;
  EXPECT_EQ(exporttest::writtenBy([&](kyrelplugin::OutputFile& f) { writeColourChunk(f.stream(), black.get()); }),
            "COLR\xcc\xcc\xcc\xff");
  EXPECT_EQ(exporttest::writtenBy([&](kyrelplugin::OutputFile& f) { writeColourChunk(f.stream(), red.get()); }),
            std::string("COLR\xff\x80\0\xff", 8));
}

// The image callback of the texture-block tests: the file name "type width
// height" gives fillPicture's picture; any other name fails.
int madeUpPictures(rt_context*, rt_image* image, const char* file, float, int operation, void*) {
  if (operation == RT_IMAGE_OP_FREE) {
    std::free(image->pixels);
    return 0;
  }
  int type = 0, width = 0, height = 0;
  if (!file || std::sscanf(file, "%d %d %d", &type, &width, &height) != 3 || type <= 0) return 1;
  fillPicture(image, type, width, height);
  return 0;
}

// The JPEG's samples without colour conversion (RGB for three components),
// and its component count; empty when libjpeg refuses it.
std::string jpegSamples(std::string_view jpeg, int* components) {
  jpeg_decompress_struct info;
  kyrelplugin::JpegErrors errors;
  info.err = kyrelplugin::jpegErrorsWithJump(&errors, true);
  static std::string samples;  // outside the jump's frame
  samples.clear();
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  *components = info.num_components;
  info.out_color_space = info.num_components == 3 ? JCS_RGB : info.jpeg_color_space;
  jpeg_start_decompress(&info);
  samples.resize(size_t(info.output_width) * info.output_height * info.output_components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(samples.data()) +
                   size_t(info.output_scanline) * info.output_width * info.output_components;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return samples;
}

class TextureChunksTest : public ::testing::Test {
 protected:
  TextureChunksTest() { context_->image_callback = madeUpPictures; }
  ~TextureChunksTest() override { context_->image_callback = kyrelhost::imageCallback; }

  // A layer appended to the material, mapping the image of the file.
  rt_layer* imageLayer(rt_material* material, const char* image, const char* file) {
    rt_layer* layer = rt_insert_layer(material, rt_count_layers(material));
    rt_mapping_interface(rt_layer_new_mapping(layer), RT_MAPPING_IMAGE_NAME, image, RT_END);
    if (file) rt_image_interface(rt_get_image(context_, image), RT_IMAGE_FILE_NAME, file, RT_END);
    return layer;
  }
  // The blocks written for a cube with the material, and the answer.
  std::string blocks(const char* material, int* answer) {
    testkit::ObjectPtr cube(testkit::unitCube());
    kyrelhost::setRenderMaterial(cube.get(), material);
    return exporttest::writtenBy(
        [&](kyrelplugin::OutputFile& f) { *answer = writeTextureChunks(f.stream(), cube.get()); });
  }

  testkit::WindowScope window_;
  rt_context* context_ = gWindow->renderContext;
};

TEST_F(TextureChunksTest, ImageBlocksInLayerOrderUpToTheProceduralOne) {
  rt_material* material = rt_new_material(context_, "m");
  rt_layer* rgba = imageLayer(material, "rgba", "1 16 8");
  float u[3] = {1, 2, 3}, v[3] = {4, 5, 6}, w[3] = {7, 8, 9}, scale[2] = {2, 0.5f};
  rt_mapping_interface(rt_layer_get_mapping(rgba), RT_MAPPING_PROJECTION, 3, RT_MAPPING_AXIS_U, u, RT_MAPPING_AXIS_V,
                       v, RT_MAPPING_AXIS_W, w, RT_MAPPING_UV_SCALE, scale, RT_MAPPING_UV_ANGLE, 0.25,
                       RT_MAPPING_REPEAT_U, 2.7, RT_MAPPING_REPEAT_V, -1.5, RT_END);
  rt_texture_interface(rgba, RT_LAYER_CHANNEL, 5, RT_LAYER_BLEND, 2, RT_END);
  imageLayer(material, "palette", "4 16 8");
  rt_layer* procedural = rt_insert_layer(material, rt_count_layers(material));
  rt_texture2d* texture = rt_mapping_new_texture2d(rt_layer_new_mapping(procedural));
  rt_texture2d_interface(texture, RT_TEXTURE2D_TYPE, 3, RT_TEXTURE2D_FREQUENCY, 1.5, RT_TEXTURE2D_TURBULENCE, 0.25,
                         RT_TEXTURE2D_OCTAVES, 4.0, RT_TEXTURE2D_BIAS, 0.5, RT_TEXTURE2D_GAIN, 0.75, RT_END);
  rt_colormap* map = rt_texture2d_get_colormap(texture);
  rt_colormap_clear(map);
  const rt_colormap_entry red{0, 1, 0, 0, 1}, green{0.5f, 0, 1, 0, 0.5f};
  rt_colormap_add_entry(map, &green, RT_COLORMAP_CONSTANT);
  rt_colormap_add_entry(map, &red, RT_COLORMAP_LINEAR);
  imageLayer(material, "after", "2 4 4");  // behind the procedural layer: not written

  int answer = -2;
  const std::string bytes = blocks("m", &answer);
  EXPECT_EQ(answer, 1);
  exporttest::BigEndianReader in(bytes);
  const auto words = [&](int n) {
    std::vector<int32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(int32_t(in.u(4)));
    return out;
  };
  const auto reals = [&](int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.push_back(in.f());
    return out;
  };
  const std::vector<float> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The RGBA picture keeps its four components; the palette picture goes
  // through its palette as RGB.
  const struct {
    const char* image;
    std::vector<int32_t> head;  // width, height, components, projection
    std::vector<float> frame;   // axes, uv scale, uv angle
    std::vector<int32_t> tail;  // channel, blend, repeats
  } images[] = {
      {"rgba", {16, 8, 4, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 0.5f, 0.25f}, {5, 2, 2, -1}},
      {"palette", {16, 8, 3, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0}, {1, 1, 1, 1}},
  };
  for (const auto& i : images) {
    SCOPED_TRACE(i.image);
    EXPECT_EQ(in.take(4), "MAPP");
    EXPECT_EQ(words(4), i.head);
    EXPECT_EQ(reals(12), i.frame);
    EXPECT_EQ(words(4), i.tail);
    const std::string_view jpeg = in.take(in.u(4));
    int components = 0;
    const std::string samples = jpegSamples(jpeg, &components);
    EXPECT_EQ(components, i.head[2]);
    const rt_image* image = rt_find_image(context_, i.image);
    const std::string expected = i.head[2] == 4 ? std::string(reinterpret_cast<const char*>(image->pixels), 16 * 8 * 4)
                                                : rgbOf(*image);
    EXPECT_LT(meanDifference(samples, expected), 2.0);
  }
  EXPECT_EQ(in.take(4), "TX2D");
  EXPECT_EQ(words(1), std::vector<int32_t>{1});
  EXPECT_EQ(reals(9), identity);
  EXPECT_EQ(words(1), std::vector<int32_t>{3});
  EXPECT_EQ(reals(8), (std::vector<float>{15, 0.25f, 4, 0.5f, 0.75f, 1, 1, 0}));  // frequency x 10 ... uv angle
  EXPECT_EQ(words(1), std::vector<int32_t>{2});
  for (const auto& [entry, mode] : {std::pair{red, RT_COLORMAP_LINEAR}, std::pair{green, RT_COLORMAP_CONSTANT}}) {
    EXPECT_EQ(reals(5), (std::vector<float>{entry.red, entry.green, entry.blue, entry.position, entry.alpha}));
    EXPECT_EQ(words(1), std::vector<int32_t>{mode});
  }
  EXPECT_TRUE(in.ok());
  EXPECT_TRUE(in.atEnd()) << bytes.size();
}

TEST_F(TextureChunksTest, WalkEndsAtAPictureWithoutPixels) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> layers;  // image, file
    std::vector<int32_t> widths;                                // of the "MAPP" blocks written
  } cases[] = {
      {"no stamp", {}, {}},
      {"picture that does not load", {{"bad", "no picture"}, {"rgb", "2 4 4"}}, {}},
      {"image nobody made", {{"nowhere", nullptr}, {"rgb", "2 4 4"}}, {}},
      {"grey, then one that does not load", {{"grey", "3 6 2"}, {"bad", "no picture"}, {"rgb", "2 4 4"}}, {6}},
      // Wider than a JPEG can be: no block, and the walk goes on.
      {"too wide to compress", {{"wide", "3 70000 1"}, {"rgb", "2 4 4"}}, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("m ") + c.name;
    if (!c.layers.empty()) {
      rt_material* material = rt_new_material(context_, name.c_str());
      for (const auto& [image, file] : c.layers) imageLayer(material, image, file);
    }
    int answer = -2;
    const std::string bytes = blocks(name.c_str(), &answer);
    EXPECT_EQ(answer, 0);
    exporttest::BigEndianReader in(bytes);
    std::vector<int32_t> widths;
    while (in.has(16) && in.take(4) == "MAPP") {
      widths.push_back(int32_t(in.u(4)));
      in.take(4 * 19);  // height, components, projection, 12 reals, channel, blend, repeats
      in.take(in.u(4));
    }
    EXPECT_EQ(widths, c.widths);
    EXPECT_TRUE(in.atEnd());
  }
}

}  // namespace
}  // namespace objtest
