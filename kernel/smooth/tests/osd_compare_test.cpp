// Catmull-Clark levels against OpenSubdiv's uniform refinement of the same
// meshes: closed meshes of triangles, quads and pentagons, a torus, and an
// open grid with OpenSubdiv's edge-and-corner boundary rule.
#include <string>
#include <vector>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include "smooth_fixture.h"

namespace {

using namespace smoothtest;
namespace Far = OpenSubdiv::Far;
namespace Sdc = OpenSubdiv::Sdc;

struct Vertex {
  float p[3] = {0, 0, 0};
  void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0; }
  void AddWithWeight(const Vertex& s, float w) {
    for (int i = 0; i < 3; ++i) p[i] += w * s.p[i];
  }
};

// The points of each level 1 .. levels of OpenSubdiv's refinement.
std::vector<std::vector<POINT3D>> referenceLevels(const REP3D* mesh, int levels) {
  std::vector<int> counts, indices;
  for (int f = 0, at = 0; f < mesh->numFacets; ++f) {
    const int k = mesh->facets[at];
    counts.push_back(k);
    indices.insert(indices.end(), mesh->facets + at + 1, mesh->facets + at + 1 + k);
    at += k + 1;
  }
  Far::TopologyDescriptor desc;
  desc.numVertices = mesh->numPts;
  desc.numFaces = mesh->numFacets;
  desc.numVertsPerFace = counts.data();
  desc.vertIndicesPerFace = indices.data();
  Sdc::Options options;
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
  using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
  Far::TopologyRefiner* refiner =
      Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, options));
  refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));
  std::vector<Vertex> current(size_t(mesh->numPts));
  for (int i = 0; i < mesh->numPts; ++i) current[i] = Vertex{{mesh->points[i].x, mesh->points[i].y, mesh->points[i].z}};
  Far::PrimvarRefiner primvar(*refiner);
  std::vector<std::vector<POINT3D>> out;
  for (int level = 1; level <= levels; ++level) {
    std::vector<Vertex> next(size_t(refiner->GetLevel(level).GetNumVertices()));
    Vertex* src = current.data();
    Vertex* dst = next.data();
    primvar.Interpolate(level, src, dst);
    std::vector<POINT3D> points;
    for (const Vertex& v : next) points.push_back(P(v.p[0], v.p[1], v.p[2]));
    out.push_back(points);
    current.swap(next);
  }
  delete refiner;
  return out;
}

struct MeshRow {
  const char* name;
  GEN3D* (*make)();
};

GEN3D* cube() { return testkit::unitCube(); }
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
