// Doo-Sabin, Loop and Butterfly levels against outside implementations of
// the same schemes on closed meshes: CGAL's Doo-Sabin, OpenSubdiv's Loop and
// OpenMesh's modified Butterfly.  Loop and Butterfly get triangle control
// meshes, so that level 0 is the control mesh itself.
#include <string>
#include <vector>

#include "reference_fixture.h"

namespace {

using namespace smoothtest;

constexpr int kLevels = 3;
constexpr double kTolerance = 1e-5;

// The unit cube with each side split into two triangles: valences 4 and 5.
GEN3D* triangleCube() {
  GEN3D* cube = testkit::unitCube();
  std::vector<int> facets;
  const REP3D* c = rep(cube);
  for (int f = 0, at = 0; f < c->numFacets; ++f, at += 5) {
    const int* q = c->facets + at + 1;
    facets.insert(facets.end(), {3, q[0], q[1], q[2], 3, q[0], q[2], q[3]});
  }
  GEN3D* out = shape(pointsOf(cube), facets);
  Free_GEN3D(cube);
  return out;
}

// An octahedron stretched out of shape: every vertex of valence 4.
GEN3D* octahedron() {
  return shape({P(1.5, 0, 0), P(-1, 0.2, 0), P(0, 1, 0), P(0.1, -2, 0), P(0, 0, 1), P(0, 0.3, -1.2)},
               {3, 0, 2, 4, 3, 2, 1, 4, 3, 1, 3, 4, 3, 3, 0, 4, 3, 2, 0, 5, 3, 1, 2, 5, 3, 3, 1, 5, 3, 0, 3, 5});
}

GEN3D* quadTorus() { return torus(6, 4); }
GEN3D* regularTorus() { return triangleTorus(6, 5); }

struct Row {
  const char* name;
  uint32_t scheme;
  GEN3D* (*make)();
  std::vector<std::array<double, 3>> (*reference)(const outside::Mesh&, int);
};

const Row kRows[] = {
    {"DooSabinCube", kSchemeDooSabin, cube, outside::cgalDooSabin},
    {"DooSabinTrianglesQuadsPentagon", kSchemeDooSabin, mixedSolid, outside::cgalDooSabin},
    {"DooSabinTorus", kSchemeDooSabin, quadTorus, outside::cgalDooSabin},
    {"LoopTriangleCube", kSchemeLoop, triangleCube, outside::osdLoop},
    {"LoopOctahedron", kSchemeLoop, octahedron, outside::osdLoop},
    {"LoopTorus", kSchemeLoop, regularTorus, outside::osdLoop},
    {"ButterflyTriangleCube", kSchemeButterfly, triangleCube, outside::openMeshButterfly},
    {"ButterflyOctahedron", kSchemeButterfly, octahedron, outside::openMeshButterfly},
    {"ButterflyTorus", kSchemeButterfly, regularTorus, outside::openMeshButterfly},
};

class AgainstOutside : public SmoothTest, public ::testing::WithParamInterface<Row> {};

TEST_P(AgainstOutside, LevelsOneToThreeHaveTheSamePoints) {
  const Row& row = GetParam();
  GEN3D* source = row.make();
  const outside::Mesh mesh = outsideMesh(rep(source));
  GEN3D* obj = NewMeshSmoothREP3D(source, row.scheme, kLevels, 0, 0);
  for (int level = 1; level <= kLevels; ++level) {
    REP3D* ours = level < kLevels ? slot(obj, level) : rep(obj);
    EXPECT_TRUE(samePointSets(pointsOf(ours), asPoints(row.reference(mesh, level)), kTolerance)) << "level " << level;
  }
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, AgainstOutside, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
