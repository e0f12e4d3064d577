// Quadric-error decimation of procedural meshes of about 1M triangles (a
// noisy sphere and a terrain) down to 100k through MeshDecimator, beside meshoptimizer's meshopt_simplify, OpenMesh's
// DecimaterT with ModQuadricT and CGAL's edge_collapse with the
// Garland-Heckbert plane policies on the same input.  Each run reports its
// time and, as counters, the triangles it kept and the Hausdorff distance to
// the input measured by one sampler (decimate_meshes.h).  The figures to
// read are the ratios: our time to meshoptimizer's at a comparable error,
// and to OpenMesh's.  The times are warm; each side's first run in the
// process is cold_ms (bench_cold.h).  decimate_object_bench times
// DecimateREP3D on the same meshes (it needs the stand-in host, so it links
// the shared kernel).
#include <benchmark/benchmark.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <meshoptimizer.h>

#include <string>
#include <vector>

#include "bench_cold.h"
#include "decimate_cgal.h"
#include "decimate_meshes.h"
#include "mesh_decimator.h"

namespace {

using namespace decimbench;

// meshopt_simplify stops at the count or at this relative error; loose
// enough that the count decides.
constexpr float kMeshoptLooseError = 1.0f;


Mesh viaMeshDecimator(const Mesh& in, int target) {
  decim::MeshDecimator d;
  d.addPoints(in.vertexCount(), reinterpret_cast<const POINT3D*>(in.xyz.data()));
  for (int t = 0; t < in.triangleCount(); ++t) {
    const unsigned* f = &in.triangles[3 * size_t(t)];
    d.addTriangle(int(f[0]), int(f[1]), int(f[2]));
  }
  d.prepare();
  d.decimateTo(target);
  Mesh out;
  for (int i = 0; i < d.numVertices(); ++i) {
    const POINT3D* p = d.getVertex(i);
    out.xyz.insert(out.xyz.end(), {p->x, p->y, p->z});
  }
  for (int t = 0; t < d.numTriangles(); ++t) {
    int a, b, c;
    d.getTriangle(t, &a, &b, &c);
    out.triangles.insert(out.triangles.end(), {unsigned(a), unsigned(b), unsigned(c)});
  }
  return out;
}

void BM_MeshDecimator(benchmark::State& state) {
  const Mesh& in = input(int(state.range(0)));
  Mesh out;
  benchcold::firstRun(state, "MeshDecimator/" + std::to_string(state.range(0)),
                      [&] { out = viaMeshDecimator(in, kTargetTriangles); });
  for (auto _ : state) out = viaMeshDecimator(in, kTargetTriangles);
  report(state, in, out);
}

void BM_Meshoptimizer(benchmark::State& state) {
  const Mesh& in = input(int(state.range(0)));
  Mesh out;
  auto once = [&] {
    std::vector<unsigned> indices(in.triangles.size());
    const size_t n = meshopt_simplify(indices.data(), in.triangles.data(), in.triangles.size(), in.xyz.data(),
                                      size_t(in.vertexCount()), 3 * sizeof(float), size_t(kTargetTriangles) * 3,
                                      kMeshoptLooseError);
    indices.resize(n);
    out.xyz = in.xyz;
    out.triangles = std::move(indices);
  };
  benchcold::firstRun(state, "Meshoptimizer/" + std::to_string(state.range(0)), once);
  for (auto _ : state) once();
  report(state, in, out);
}

using OmMesh = OpenMesh::TriMesh_ArrayKernelT<>;

void BM_OpenMesh(benchmark::State& state) {
  const Mesh& in = input(int(state.range(0)));
  Mesh out;
  auto once = [&] {
    OmMesh m;
    std::vector<OmMesh::VertexHandle> v(size_t(in.vertexCount()));
    for (int i = 0; i < in.vertexCount(); ++i)
      v[size_t(i)] = m.add_vertex(OmMesh::Point(in.xyz[3 * i], in.xyz[3 * i + 1], in.xyz[3 * i + 2]));
    for (int t = 0; t < in.triangleCount(); ++t) {
      const unsigned* f = &in.triangles[3 * size_t(t)];
      m.add_face(v[f[0]], v[f[1]], v[f[2]]);
    }
    OpenMesh::Decimater::DecimaterT<OmMesh> decimater(m);
    OpenMesh::Decimater::ModQuadricT<OmMesh>::Handle quadric;
    decimater.add(quadric);
    decimater.module(quadric).unset_max_err();
    decimater.initialize();
    decimater.decimate_to_faces(0, kTargetTriangles);
    m.garbage_collection();
    out = Mesh{};
    for (auto vh : m.vertices()) {
      const OmMesh::Point& p = m.point(vh);
      out.xyz.insert(out.xyz.end(), {p[0], p[1], p[2]});
    }
    for (auto fh : m.faces())
      for (auto vh : m.fv_range(fh)) out.triangles.push_back(unsigned(vh.idx()));
  };
  benchcold::firstRun(state, "OpenMesh/" + std::to_string(state.range(0)), once);
  for (auto _ : state) once();
  report(state, in, out);
}

void BM_CGAL(benchmark::State& state) {
  const Mesh& in = input(int(state.range(0)));
  Mesh out;
  benchcold::firstRun(state, "CGAL/" + std::to_string(state.range(0)),
                      [&] { out = decimbench::cgalDecimate(in, kTargetTriangles); });
  for (auto _ : state) out = decimbench::cgalDecimate(in, kTargetTriangles);
  report(state, in, out);
}

BENCHMARK(BM_MeshDecimator)->Apply(meshes);
BENCHMARK(BM_Meshoptimizer)->Apply(meshes);
BENCHMARK(BM_OpenMesh)->Apply(meshes);
BENCHMARK(BM_CGAL)->Apply(meshes);

}  // namespace
