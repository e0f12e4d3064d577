// Catmull-Clark levels against OpenSubdiv's uniform refinement of the same
// meshes: closed meshes of triangles, quads and pentagons, a torus, and an
// open grid with OpenSubdiv's edge-and-corner boundary rule.
#include <string>
#include <vector>

#include "reference_fixture.h"

namespace {

using namespace smoothtest;

// The points of each level 1 .. levels of OpenSubdiv's refinement.
std::vector<std::vector<POINT3D>> referenceLevels(const REP3D* mesh, int levels) {
  std::vector<std::vector<POINT3D>> out;
  for (const auto& level : outside::osdCatmullClarkLevels(outsideMesh(mesh), levels)) out.push_back(asPoints(level));
  return out;
}

struct MeshRow {
  const char* name;
  GEN3D* (*make)();
};

GEN3D* ring() { return torus(6, 4); }
GEN3D* openGrid() { return testkit::grid(4, 3); }

class AgainstOpenSubdiv : public SmoothTest, public ::testing::WithParamInterface<MeshRow> {};

TEST_P(AgainstOpenSubdiv, LevelsOneToThreeHaveTheSamePoints) {
  constexpr int kLevels = 3;
  constexpr double kTolerance = 1e-5;
  GEN3D* source = GetParam().make();
  const std::vector<std::vector<POINT3D>> reference = referenceLevels(rep(source), kLevels);
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(source, kLevels);
  for (int level = 1; level <= kLevels; ++level) {
    REP3D* ours = level < kLevels ? slot(obj, level) : rep(obj);
    EXPECT_TRUE(samePointSets(pointsOf(ours), reference[level - 1], kTolerance)) << "level " << level;
  }
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, AgainstOpenSubdiv,
                         ::testing::Values(MeshRow{"Cube", cube}, MeshRow{"TrianglesQuadsPentagon", mixedSolid},
                                           MeshRow{"Torus", ring}, MeshRow{"OpenGrid", openGrid}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
