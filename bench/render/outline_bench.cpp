// Outline edges in faces per second on a wavy grid of a million quads made
// through the token interface: the edge table and the classification
// against a camera (face normals and centres recomputed every run) beside
// OpenMesh building its mesh from the same faces and classifying its edges
// by the facing of their two faces, both timed in the same run
// (ours / OpenMesh in faces per second as a counter); and the edge table
// alone at three sizes, whose time per face stays flat when the build is
// linear (rebuilds of one object's table; the first table's page faults are
// the counter cold_ms).
#include <benchmark/benchmark.h>

#include <OpenMesh/Core/Mesh/PolyMesh_ArrayKernelT.hh>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_cold.h"
#include "bench_timing.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"

namespace {

constexpr int kGridSide = 1000;  // a million quads
constexpr float kWave = 3.0f;    // height of the grid's waves, in quads

using PolyMesh = OpenMesh::PolyMesh_ArrayKernelT<>;

// A grid of side n whose heights wave, so that the camera sees faces turned
// towards it and away and the classification has silhouettes to find.
rendertest::MeshInput wavyGrid(int n) {
  rendertest::MeshInput m = rendertest::quadGrid(n);
  for (size_t i = 0; i < m.points.size(); i += 3)
    m.points[i + 2] = kWave * std::sin(m.points[i] * 0.05f) * std::cos(m.points[i + 1] * 0.07f);
  return m;
}

const rendertest::MeshInput& grid() {
  static const rendertest::MeshInput mesh = wavyGrid(kGridSide);
  return mesh;
}

// A camera above one corner looking at the middle of the grid.
struct Scene {
  rendertest::Context ctx;
  rt_object* object;
  float eye[3];
  explicit Scene(const rendertest::MeshInput& mesh, int side)
      : object(rendertest::buildObject(ctx.get(), 1, mesh)),
        eye{-0.5f * float(side), -0.5f * float(side), 0.4f * float(side)} {
    const float target[3] = {0.5f * float(side), 0.5f * float(side), 0};
    rendertest::buildCamera(ctx.get(), 1, eye, target, 64, 64);
    ctx.c.camera = ctx.c.cameras;
  }
};

// Our side of one run: face normals and centres, the edge table and the
// classification; false when memory ran out.
bool ourOutline(rt_geometry* g) {
  g->flags |= RT_GEOMETRY_NORMALS_STALE | RT_GEOMETRY_CENTRES_STALE;
  return rt_build_edge_table(g) == 0 && rt_classify_edges(g) == 0;
}

// OpenMesh's side: the mesh from the same points and faces, its face
// normals, each face's facing value from its centroid, and each edge's flags
// from its one or two faces.  Answers the silhouettes found.
int64_t openMeshOutline(const rendertest::MeshInput& in, const float eye[3]) {
  PolyMesh mesh;
  std::vector<PolyMesh::VertexHandle> vertices;
  vertices.reserve(in.points.size() / 3);
  for (size_t i = 0; i < in.points.size(); i += 3)
    vertices.push_back(mesh.add_vertex(PolyMesh::Point(in.points[i], in.points[i + 1], in.points[i + 2])));
  for (size_t f = 0; f < in.quads.size(); f += 4)
    mesh.add_face({vertices[size_t(in.quads[f])], vertices[size_t(in.quads[f + 1])], vertices[size_t(in.quads[f + 2])],
                   vertices[size_t(in.quads[f + 3])]});
  mesh.request_face_normals();
  mesh.update_face_normals();
  const PolyMesh::Point from(eye[0], eye[1], eye[2]);
  std::vector<float> facing(mesh.n_faces());
  for (PolyMesh::FaceHandle f : mesh.faces())
    facing[size_t(f.idx())] = OpenMesh::dot(mesh.calc_face_centroid(f) - from, mesh.normal(f));
  int64_t silhouettes = 0;
  for (PolyMesh::EdgeHandle e : mesh.edges()) {
    const PolyMesh::FaceHandle f0 = mesh.face_handle(mesh.halfedge_handle(e, 0));
    const PolyMesh::FaceHandle f1 = mesh.face_handle(mesh.halfedge_handle(e, 1));
    if (!f0.is_valid() || !f1.is_valid()) {
      silhouettes += facing[size_t((f0.is_valid() ? f0 : f1).idx())] < 0;
      continue;
    }
    const float g0 = facing[size_t(f0.idx())], g1 = facing[size_t(f1.idx())];
    silhouettes += (g0 > 0 && g1 < 0) || (g0 < 0 && g1 > 0);
  }
  return silhouettes;
}

void BM_OutlineEdgesBesideOpenMesh(benchmark::State& state) {
  Scene scene(grid(), kGridSide);
  if (!scene.object) {
    state.SkipWithError("the grid was refused");
    return;
  }
  rt_geometry* g = &scene.object->geometry[0];
  bool ok = true;
  benchcold::firstRun(state, "outline", [&] { ok = ourOutline(g); });
  double ours = 0, theirs = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const double a = benchtiming::seconds([&] { ok = ourOutline(g) && ok; });
    const double b = benchtiming::seconds([&] { found = openMeshOutline(grid(), scene.eye); });
    ours += a;
    theirs += b;
    state.SetIterationTime(a + b);
  }
  if (!ok) {
    state.SkipWithError("the outline ran out of memory");
    return;
  }
  int64_t silhouettes = 0;
  for (int i = 0; i < g->edge_count; ++i) silhouettes += (g->edges[RT_EDGE_INTS * i + 4] & RT_EDGE_SILHOUETTE) != 0;
  const double faces = double(state.iterations()) * double(g->face_count);
  state.counters["ours_faces_per_s"] = faces / ours;
  state.counters["openmesh_faces_per_s"] = faces / theirs;
  state.counters["ours_over_openmesh"] = ours / theirs;
  state.counters["silhouettes"] = double(silhouettes);
  state.counters["openmesh_silhouettes"] = double(found);
}
BENCHMARK(BM_OutlineEdgesBesideOpenMesh)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EdgeTable(benchmark::State& state) {
  const int side = int(state.range(0));
  Scene scene(wavyGrid(side), side);
  if (!scene.object) {
    state.SkipWithError("the grid was refused");
    return;
  }
  rt_geometry* g = &scene.object->geometry[0];
  bool ok = true;
  const auto build = [&] { ok = rt_build_edge_table(g) == 0 && ok; };
  // The first table of an object faults its pages in (cold_ms, once per
  // process); every call meets a new object, so its first table is built
  // before the loop, which times rebuilds.
  benchcold::firstRun(state, "edges/" + std::to_string(side), build);
  build();
  for (auto _ : state) {
    build();
    benchmark::DoNotOptimize(g->edges);
  }
  if (!ok) {
    state.SkipWithError("the edge table ran out of memory");
    return;
  }
  state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
  state.counters["ns_per_face"] = benchmark::Counter(double(state.iterations()) * side * side,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 10,000, 100,000 and a million quads.
BENCHMARK(BM_EdgeTable)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
