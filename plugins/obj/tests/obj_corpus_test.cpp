// Every OBJ file of the outside corpus through the whole import: the
// meshes it makes have the faces, used positions and bounds that
// tinyobjloader reports for the same file, nothing leaks, and a refused
// file leaves the scene as it was.
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <set>

#include "obj/objx.h"
#include "obj_fixture.h"
#include "testkit.h"
#include "tinyobj_reference.h"

namespace objtest {
namespace {

MeshFigures importedFigures(WINDOW3D* window) {
  MeshFigures out;
  std::set<std::array<float, 3>> used;
  for (REP3D* r : sceneShapes(window)) {
    out.faces += r->numFacets;
    for (int i = 0; i < r->numPts; ++i) used.insert({r->points[i].x, r->points[i].y, r->points[i].z});
  }
  setPositions(&out, used);
  return out;
}

// The shared corpus when present, and the outside files kept with the tests.
std::vector<std::string> corpusFiles() {
  std::vector<std::string> out;
  for (const char* folder : {OBJX_CORPUS, OBJX_TEST_DATA "/corpus"}) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.path().extension() == ".obj") out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Files the outside reader refuses that this reader reads in part: the
// faces it keeps.
struct OutsideRefusal {
  const char* file;
  long faces;
};
// Face index 0: the first face loses a corner and is dropped, the second
// keeps its corners without its normals (normal index 0).
constexpr OutsideRefusal kOutsideRefusals[] = {{"issue-140-zero-face-idx.obj", 1}};

// The import's figures equal the outside reader's; nothing leaks.
void expectFiguresOfTinyobjloader(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const MeshFigures expected = referenceFigures(path);
  testkit::LeakGuard leaks;
  MeshFigures got;
  {
    testkit::WindowScope window;
    EXPECT_TRUE(importObjFile(path.c_str())) << name;
    got = importedFigures(window.get());
  }
  EXPECT_EQ(leaks.leaked(), 0) << name;
  const auto refusal = std::find_if(std::begin(kOutsideRefusals), std::end(kOutsideRefusals),
                                    [&](const OutsideRefusal& r) { return name == r.file; });
  if (refusal != std::end(kOutsideRefusals)) {
    EXPECT_FALSE(expected.loaded) << name;
    EXPECT_EQ(got.faces, refusal->faces) << name;
    return;
  }
  ASSERT_TRUE(expected.loaded) << name;
  EXPECT_EQ(got.faces, expected.faces) << name;
  EXPECT_EQ(got.usedVertices, expected.usedVertices) << name;
  for (size_t a = 0; a < 6 && got.faces; ++a)
    EXPECT_NEAR(got.bounds[a], expected.bounds[a], 1e-5 * (1 + std::abs(expected.bounds[a]))) << name << " " << a;
}

class ObjCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The first import's blocks that live on (the bridge's start-up).
    testkit::WindowScope window;
    importObjFile(OBJX_TEST_DATA "/handmade.obj");
  }
};

TEST_F(ObjCorpus, FiguresMatchTinyobjloader) {
  const std::vector<std::string> files = corpusFiles();
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) expectFiguresOfTinyobjloader(path);
}

// n-gons, groups, negative indices and materials, as written by hand and
// as assimp writes the same scene again.
TEST_F(ObjCorpus, HandMadeAndAssimpExportedFiles) {
  expectFiguresOfTinyobjloader(OBJX_TEST_DATA "/handmade.obj");
  exporttest::TempDir dir;
  const std::string command =
      "assimp export '" OBJX_TEST_DATA "/handmade.obj' '" + dir.path("again.obj") + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "assimp cannot export";
  expectFiguresOfTinyobjloader(dir.path("again.obj"));
  const std::string text = sceneText(dir.path("again.obj"));
  EXPECT_EQ(count(text, "IndexedFaceSet"), 3) << text;
}

// Inputs the reader once failed on, and inputs that would fault a careless
// one: each imports what holds together without a fault or a leak.
TEST_F(ObjCorpus, InvalidInputsImportWhatHoldsTogether) {
  const struct {
    const char* file;
    long faces;
  } cases[] = {{"continuation_changes_form.obj", 1},
               {"parm_cursor_stands_still.obj", 0},
               {"nurbs_counts_disagree.obj", 0},
               {"dangling_indices.obj", 2},
               {"long_group_name.obj", 1}};
  for (const auto& c : cases) {
    testkit::LeakGuard leaks;
    {
      testkit::WindowScope window;
      importObjFile((std::string(OBJX_TEST_DATA "/invalid/") + c.file).c_str());
      EXPECT_EQ(importedFigures(window.get()).faces, c.faces) << c.file;
      EXPECT_TRUE(sceneCurves(window.get()).empty()) << c.file;
    }
    EXPECT_EQ(leaks.leaked(), 0) << c.file;
  }
}

// The triangles the window's meshes cover (n - 2 per facet of n points,
// so that an n-gon written as triangles counts the same) and the bounds
// of their points.
struct CoveredFigures {
  long triangles = 0;
  Bounds bounds = emptyBounds();
};

CoveredFigures coveredFigures(WINDOW3D* window) {
  CoveredFigures out;
  for (REP3D* r : sceneShapes(window)) {
    for (int at = 0, k = 0; k < r->numFacets; at += r->facets[at] + 1, ++k) out.triangles += r->facets[at] - 2;
    growBounds(&out.bounds, r);
  }
  return out;
}

// Each outside file imported, exported as OBJ and imported again: the same
// covered triangles and bounds, and tinyobjloader reads the written file
// without a warning.
TEST_F(ObjCorpus, ExportedAndImportedAgainKeepsTheMeshes) {
  for (const std::string& path : corpusFiles()) {
    const std::string name = std::filesystem::path(path).filename().string();
    exporttest::TempDir dir;
    CoveredFigures first, again;
    {
      testkit::WindowScope window;
      importObjFile(path.c_str());
      first = coveredFigures(window.get());
      if (!window.get()->scene) continue;  // nothing read, nothing to write
      ASSERT_TRUE(exportObjFile(nullptr, window.get()->scene, dir.path("again.obj").c_str(), false)) << name;
    }
    {
      testkit::WindowScope window;
      EXPECT_TRUE(importObjFile(dir.path("again.obj").c_str())) << name;
      again = coveredFigures(window.get());
    }
    EXPECT_EQ(again.triangles, first.triangles) << name;
    for (size_t a = 0; a < 6 && first.triangles; ++a)
      EXPECT_NEAR(again.bounds[a], first.bounds[a], 1e-5 * (1 + std::abs(first.bounds[a]))) << name << " " << a;
    tinyobj::ObjReader reader;
    EXPECT_TRUE(reader.ParseFromFile(dir.path("again.obj"))) << name << ": " << reader.Error();
    EXPECT_EQ(reader.Warning(), "") << name;
  }
}

TEST_F(ObjCorpus, MissingFileLeavesTheSceneAsItWas) {
  testkit::LeakGuard leaks;
  {
    testkit::WindowScope window;
    EXPECT_FALSE(importObjFile(OBJX_CORPUS "/none.obj"));
    EXPECT_EQ(window.get()->scene, nullptr);
  }
  EXPECT_EQ(leaks.leaked(), 0);
}

}  // namespace
}  // namespace objtest
