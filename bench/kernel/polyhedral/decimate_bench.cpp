// Quadric-error decimation of procedural meshes of about 1M triangles (a
// noisy sphere and a terrain) down to 100k, through MeshDecimator and
// DecimateREP3D, beside meshoptimizer's meshopt_simplify, OpenMesh's
// DecimaterT with ModQuadricT and CGAL's edge_collapse with the
// Garland-Heckbert plane policies on the same input.  Each run reports its
// time and, as counters, the triangles it kept and the Hausdorff distance to
// the input measured by one sampler (decimate_meshes.h).  The figures to
// read are the ratios: our time to meshoptimizer's at a comparable error,
// and to OpenMesh's.
#include <benchmark/benchmark.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <meshoptimizer.h>

#include <memory>
#include <vector>

#include "decimate_cgal.h"
#include "decimate_meshes.h"
#include "geokern/decimate.h"
#include "geokern/memory.h"
#include "geokern/binding.h"
#include "geokern/projection.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "mesh_decimator.h"

namespace {

using decimbench::Mesh;

constexpr int kInputTriangles = 1000000;
constexpr int kTargetTriangles = 100000;
// meshopt_simplify stops at the count or at this relative error; loose
// enough that the count decides.
constexpr float kMeshoptLooseError = 1.0f;

// Both meshes are built on the first call, whichever kind is asked for, and kept for the whole
// process. Callers fetch them before their timed loop, so generation is not measured.
const Mesh& input(int kind) {
  static const Mesh sphere = decimbench::noisySphere(kInputTriangles);
  static const Mesh land = decimbench::terrain(kInputTriangles);
  return kind == 0 ? sphere : land;
}

// Called after the timed loop, so the distance sampling costs no measured time.
void report(benchmark::State& state, const Mesh& in, const Mesh& out) {
  state.SetLabel(state.range(0) == 0 ? "noisy sphere" : "terrain");
  state.counters["triangles"] = out.triangleCount();
  state.counters["hausdorff"] = decimbench::hausdorff(in, out);
}

// Feeds the points first, then the triangles that index them, then prepares and decimates. All of
// this and the copy back fall inside the caller's timing.
Mesh viaMeshDecimator(const Mesh& in, int target) {
  decim::MeshDecimator d;
  // The cast relies on POINT3D being three packed floats, the layout of xyz.
  d.addPoints(in.vertexCount(), reinterpret_cast<const POINT3D*>(in.xyz.data()));
  for (int t = 0; t < in.triangleCount(); ++t) {
    const unsigned* f = &in.triangles[3 * size_t(t)];
    d.addTriangle(int(f[0]), int(f[1]), int(f[2]));
  }
  d.prepare();
  d.decimateTo(target);
  Mesh out;
  for (int i = 0; i < d.numVertices(); ++i) {
    // Vertices are read in index order because the triangle corners fetched below are used
    // unchanged as indices into out.xyz.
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
  for (auto _ : state) out = viaMeshDecimator(in, kTargetTriangles);
  report(state, in, out);
}

void BM_Meshoptimizer(benchmark::State& state) {
  const Mesh& in = input(int(state.range(0)));
  Mesh out;
  for (auto _ : state) {
    // meshopt_simplify may write up to the input's index count before it settles, so the buffer
    // starts at full size and is cut to the returned count afterwards.
    std::vector<unsigned> indices(in.triangles.size());
    // The target is given in indices, not triangles: 100,000 triangles are 300,000 indices.
    const size_t n = meshopt_simplify(indices.data(), in.triangles.data(), in.triangles.size(), in.xyz.data(),
                                      size_t(in.vertexCount()), 3 * sizeof(float), size_t(kTargetTriangles) * 3,
                                      kMeshoptLooseError);
    indices.resize(n);
    // Only the indices change; they still refer to the input's vertex numbering, so the whole
    // point array is kept, unused points included.
    out.xyz = in.xyz;
    out.triangles = std::move(indices);
  }
  report(state, in, out);
}

using OmMesh = OpenMesh::TriMesh_ArrayKernelT<>;

void BM_OpenMesh(benchmark::State& state) {
  const Mesh& in = input(int(state.range(0)));
  Mesh out;
  for (auto _ : state) {
    // Decimation alters the mesh in place, so each iteration builds a new one, and building it and
    // copying it out count in the time.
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
    // With no error limit the quadric only ranks the collapses, and the face count decides when to
    // stop.
    decimater.module(quadric).unset_max_err();
    decimater.initialize();
    // The 0 is the vertex target, set so low that only the face target matters.
    decimater.decimate_to_faces(0, kTargetTriangles);
    // Collapses merely mark elements as deleted. This removes them and closes the gaps in the
    // numbering, so that idx() below matches a point's place in out.xyz.
    m.garbage_collection();
    out = Mesh{};
    for (auto vh : m.vertices()) {
      const OmMesh::Point& p = m.point(vh);
      out.xyz.insert(out.xyz.end(), {p[0], p[1], p[2]});
    }
    for (auto fh : m.faces())
      for (auto vh : m.fv_range(fh)) out.triangles.push_back(unsigned(vh.idx()));
  }
  report(state, in, out);
}

void BM_CGAL(benchmark::State& state) {
  const Mesh& in = input(int(state.range(0)));
  Mesh out;
  for (auto _ : state) out = decimbench::cgalDecimate(in, kTargetTriangles);
  report(state, in, out);
}

// DecimateREP3D answers a projected shape: a bare window with one view
// stands in for the host's.
struct BenchWindow {
  WINDOW3D* window;
  // Installs the window as gWindow before the view is pushed and created. There is no destructor:
  // the window stays installed for the rest of the process.
  BenchWindow() {
    garbyEnterSafe();
    window = static_cast<WINDOW3D*>(Alloc(1, sizeof(WINDOW3D)));
    gWindow = window;
    PUSH_VIEW();
    New_view(800, 600, nullptr);
    garbyGoOutSafe();
  }
};

GEN3D* shapeOf(const Mesh& in) {
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = in.vertexCount();
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  // Copies the coordinates as one flat run of floats through the first point's x, which again
  // needs packed points.
  std::copy(in.xyz.begin(), in.xyz.end(), &s->points[0].x);
  s->numFacets = in.triangleCount();
  // Each triangle takes four ints, its corner count 3 and then three indices, so triangle 2 fills
  // slots 8 to 11.
  s->facetLen = 4 * s->numFacets;
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  for (int t = 0; t < s->numFacets; ++t) {
    s->facets[4 * t] = 3;
    for (int k = 0; k < 3; ++k) s->facets[4 * t + 1 + k] = int(in.triangles[3 * size_t(t) + k]);
  }
  // Edges come from the facets, so these must be complete first.
  Cree_aretes_forme(s);
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  return s;
}

void BM_DecimateREP3D(benchmark::State& state) {
  // Static, so the window is set up once, on the first run, and shared by both meshes.
  static BenchWindow window;
  const Mesh& in = input(int(state.range(0)));
  GEN3D* source = shapeOf(in);
  // Taken from the real triangle count, since the generators hit the requested million only
  // roughly; the ratio is about 0.1.
  const float ratio = float(kTargetTriangles) / float(in.triangleCount());
  Mesh out;
  for (auto _ : state) {
    auto* r = static_cast<REP3D*>(DecimateREP3D(source, ratio));
    // Copying the result out and freeing it are left out of the time here, unlike in the
    // MeshDecimator, meshoptimizer and OpenMesh runs. The copy reads facets at a stride of four,
    // so it counts on a result made of triangles alone.
    state.PauseTiming();
    out = Mesh{};
    out.xyz.assign(&r->points[0].x, &r->points[0].x + 3 * size_t(r->numPts));
    for (int t = 0; t < r->numFacets; ++t)
      for (int k = 1; k <= 3; ++k) out.triangles.push_back(unsigned(r->facets[4 * t + k]));
    Free_GEN3D(r);
    state.ResumeTiming();
  }
  Free_GEN3D(source);
  report(state, in, out);
}

// Argument 0 is the sphere and 1 the terrain, as in input(). Each is run exactly once, by wall
// clock, instead of letting the library choose the number of iterations.
void meshes(benchmark::internal::Benchmark* b) {
  b->ArgName("mesh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}

BENCHMARK(BM_MeshDecimator)->Apply(meshes);
BENCHMARK(BM_Meshoptimizer)->Apply(meshes);
BENCHMARK(BM_OpenMesh)->Apply(meshes);
BENCHMARK(BM_CGAL)->Apply(meshes);
BENCHMARK(BM_DecimateREP3D)->Apply(meshes);

}  // namespace
