// OpenSubdiv's uniform Catmull-Clark refinement of the benchmark torus: the
// refiner (topology) and the primvar interpolation of its points.
#pragma once

#include <vector>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include "bench_torus.h"

namespace benchtorus {

struct OsdVertex {
  float p[3];
  void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0; }
  void AddWithWeight(const OsdVertex& s, float w) {
    for (int i = 0; i < 3; ++i) p[i] += w * s.p[i];
  }
};

// A new refiner of the torus refined uniformly to the level (the caller
// deletes it).
inline OpenSubdiv::Far::TopologyRefiner* osdRefiner(const Torus& t, int levels) {
  namespace Far = OpenSubdiv::Far;
  namespace Sdc = OpenSubdiv::Sdc;
  Far::TopologyDescriptor desc;
  desc.numVertices = int(t.points.size());
  desc.numFaces = int(t.counts.size());
  desc.numVertsPerFace = t.counts.data();
  desc.vertIndicesPerFace = t.corners.data();
  Sdc::Options options;
  options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_AND_CORNER);
  using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
  Far::TopologyRefiner* refiner = Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, options));
  refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(levels));
  return refiner;
}

// The points of every level into buffer (sized for all levels).
inline void osdPoints(const Torus& t, const OpenSubdiv::Far::TopologyRefiner& refiner, int levels,
                      std::vector<OsdVertex>& buffer) {
  for (size_t i = 0; i < t.points.size(); ++i) buffer[i] = OsdVertex{{t.points[i].x, t.points[i].y, t.points[i].z}};
  OpenSubdiv::Far::PrimvarRefiner primvar(refiner);
  OsdVertex* src = buffer.data();
  for (int level = 1; level <= levels; ++level) {
    OsdVertex* dst = src + refiner.GetLevel(level - 1).GetNumVertices();
    primvar.Interpolate(level, src, dst);
    src = dst;
  }
}

}  // namespace benchtorus
