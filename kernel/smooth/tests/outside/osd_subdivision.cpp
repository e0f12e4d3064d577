// OpenSubdiv's uniform Loop and Catmull-Clark refinements: the topology
// refiner, then the points interpolated level by level.
#include <memory>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include "outside_subdivision.h"

namespace outside {

namespace {

namespace Far = OpenSubdiv::Far;
namespace Sdc = OpenSubdiv::Sdc;

// The interface the primvar refiner expects of a point: it clears a target and then adds weighted
// sources to it. The weights arrive as floats, but the sums are kept in doubles.
struct Vertex {
  double p[3] = {0, 0, 0};
  void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0; }
  void AddWithWeight(const Vertex& s, float w) {
    for (int i = 0; i < 3; ++i) p[i] += w * s.p[i];
  }
};

// The points of every level 1 .. levels of the scheme's uniform refinement.
std::vector<std::vector<std::array<double, 3>>> osdLevels(const Mesh& mesh, int levels, Sdc::SchemeType scheme,
                                                          const Sdc::Options& options) {
  // The descriptor takes facets as one flat corner list with a count for each facet. It only
  // points into these two vectors, so they must stay alive and unchanged until the refiner has
  // been created.
  std::vector<int> counts, corners;
  for (const auto& f : mesh.facets) {
    counts.push_back(int(f.size()));
    corners.insert(corners.end(), f.begin(), f.end());
  }
  Far::TopologyDescriptor desc;
  desc.numVertices = int(mesh.points.size());
  desc.numFaces = int(mesh.facets.size());
  desc.numVertsPerFace = counts.data();
  desc.vertIndicesPerFace = corners.data();
  using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
  std::unique_ptr<Far::TopologyRefiner> refiner(Factory::Create(desc, Factory::Options(scheme, options)));
  refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));
  std::vector<Vertex> current(mesh.points.size());
  for (size_t i = 0; i < mesh.points.size(); ++i)
    current[i] = Vertex{{mesh.points[i][0], mesh.points[i][1], mesh.points[i][2]}};
  Far::PrimvarRefiner primvar(*refiner);
  std::vector<std::vector<std::array<double, 3>>> out;
  // Each level is interpolated from the one before, so none can be skipped. The swap makes the new
  // points the next source, and src and dst are taken afresh each round because the buffers change
  // places.
  for (int level = 1; level <= levels; ++level) {
    std::vector<Vertex> next(size_t(refiner->GetLevel(level).GetNumVertices()));
    Vertex* src = current.data();
    Vertex* dst = next.data();
    primvar.Interpolate(level, src, dst);
    current.swap(next);
    auto& points = out.emplace_back();
    for (const Vertex& v : current) points.push_back({v.p[0], v.p[1], v.p[2]});
  }
  return out;
}

}  // namespace

std::vector<std::array<double, 3>> osdLoop(const Mesh& mesh, int levels) {
  auto all = osdLevels(mesh, levels, Sdc::SCHEME_LOOP, Sdc::Options());
  // With levels at 0 the list is empty and the unrefined points are the answer.
  return all.empty() ? mesh.points : all.back();
}

std::vector<std::vector<std::array<double, 3>>> osdCatmullClarkLevels(const Mesh& mesh, int levels) {
  Sdc::Options options;
  // Border edges then refine as a curve of their own, and a border vertex with a single facet
  // stays in place. Closed meshes are not affected.
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
  return osdLevels(mesh, levels, Sdc::SCHEME_CATMARK, options);
}

}  // namespace outside
