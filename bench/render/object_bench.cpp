// Derived data of a render object in faces per second, on a 1000 x 1000
// quad grid made through the token interface: the face normals beside
// OpenMesh's update_face_normals on the same grid as a PolyMesh (both timed
// in the same run, ours / OpenMesh as a counter), and the object bounds.
#include <benchmark/benchmark.h>

#include <OpenMesh/Core/Mesh/PolyMesh_ArrayKernelT.hh>

#include <vector>

#include "bench_timing.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"

namespace {

constexpr int kGridSide = 1000;  // a million quads
constexpr int64_t kFaces = int64_t(kGridSide) * kGridSide;

using PolyMesh = OpenMesh::PolyMesh_ArrayKernelT<>;

const rendertest::MeshInput& grid() {
  static const rendertest::MeshInput mesh = rendertest::quadGrid(kGridSide);
  return mesh;
}

void buildOpenMesh(PolyMesh& mesh) {
  const rendertest::MeshInput& in = grid();
  std::vector<PolyMesh::VertexHandle> vertices;
  vertices.reserve(in.points.size() / 3);
  for (size_t i = 0; i < in.points.size(); i += 3)
    vertices.push_back(mesh.add_vertex(PolyMesh::Point(in.points[i], in.points[i + 1], in.points[i + 2])));
  for (size_t f = 0; f < in.quads.size(); f += 4)
    mesh.add_face({vertices[size_t(in.quads[f])], vertices[size_t(in.quads[f + 1])],
                   vertices[size_t(in.quads[f + 2])], vertices[size_t(in.quads[f + 3])]});
  mesh.request_face_normals();
}

void BM_FaceNormalsBesideOpenMesh(benchmark::State& state) {
  rendertest::Context ctx;
  rt_object* object = rendertest::buildObject(ctx.get(), 1, grid());
  if (!object) {
    state.SkipWithError("the grid was refused");
    return;
  }
  rt_geometry* g = &object->geometry[0];
  rt_check_faces(g);  // once per list, not per update
  PolyMesh mesh;
  buildOpenMesh(mesh);
  benchtiming::timePair(
      state, double(kFaces), "faces", "openmesh",
      [&] {
        g->flags |= RT_GEOMETRY_NORMALS_STALE;
        rt_update_face_normals(g);
        benchmark::DoNotOptimize(g->face_normals);
      },
      [&] {
        mesh.update_face_normals();
        benchmark::DoNotOptimize(mesh.normal(PolyMesh::FaceHandle(0)));
      });
}
BENCHMARK(BM_FaceNormalsBesideOpenMesh)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ObjectBounds(benchmark::State& state) {
  rendertest::Context ctx;
  rt_object* object = rendertest::buildObject(ctx.get(), 1, grid());
  if (!object) {
    state.SkipWithError("the grid was refused");
    return;
  }
  for (auto _ : state) {
    object->flags |= RT_OBJECT_BOUNDS_STALE;
    rt_update_object_bounds(object);
    benchmark::DoNotOptimize(object->bounds);
  }
  state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_ObjectBounds)->Unit(benchmark::kMillisecond);

}  // namespace
