// Booleans on objects: boolGEN3DwithGEN3D2's union and difference of a
// sphere and a turned, offset sphere of 1k to 100k triangles each, and of a
// cube and a 64-sided cylinder, beside CGAL's corefine_and_compute_union /
// _difference on the same triangles in the same run.  Ours starts from and
// ends in kernel objects (conversion to polygon solids, convexification,
// welding, clean-up and orientation included); CGAL's from Surface_meshes
// copied outside the timing.  The counters give each answer's triangle
// (facet) count.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <benchmark/benchmark.h>

#include "bench_growth.h"
#include "bench_host.h"
#include "bench_spheres.h"
#include "geokern/meshbool.h"
#include "kyrelhost/host.h"

namespace {

using benchspheres::CgalMesh;

constexpr double kPi = 3.14159265358979323846;
constexpr int kCylinderSides = 64;
constexpr double kTilt = 0.05;

GEN3D* shapeOf(const solids::Mesh& m) {
  std::vector<POINT3D> points;
  for (const auto& p : m.points) points.push_back(POINT3D{float(p[0]), float(p[1]), float(p[2])});
  std::vector<int> facets;
  for (const auto& f : m.faces) {
    facets.push_back(int(f.size()));
    facets.insert(facets.end(), f.begin(), f.end());
  }
  return kyrelhost::makeMeshShape(points, facets);
}

// The cube [-50, 50]^3 and a 64-sided cylinder of radius 30 through it
// along z, tilted a little so that no face is coplanar.
solids::Mesh cube() {
  solids::Mesh m;
  for (int i = 0; i < 8; ++i) m.points.push_back({i & 1 ? 50.0 : -50.0, i & 2 ? 50.0 : -50.0, i & 4 ? 50.0 : -50.0});
  m.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return m;
}
solids::Mesh cylinder() {
  solids::Mesh m;
  for (int i = 0; i < kCylinderSides; ++i) {
    const double t = 2 * kPi * i / kCylinderSides;
    m.points.push_back({30 * std::cos(t), 30 * std::sin(t), -80});
    m.points.push_back({30 * std::cos(t), 30 * std::sin(t), 80});
  }
  const int n = kCylinderSides;
  std::vector<int> bottom, top;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    m.faces.push_back({2 * i, 2 * j, 2 * j + 1});
    m.faces.push_back({2 * i, 2 * j + 1, 2 * i + 1});
    bottom.push_back(2 * (n - 1 - i));
    top.push_back(2 * i + 1);
  }
  m.faces.push_back(bottom);
  m.faces.push_back(top);
  // Tilted about x so that no face is parallel to the cube's.
  for (solids::Point& p : m.points) {
    const double y = p[1], z = p[2];
    p[1] = y * std::cos(kTilt) - z * std::sin(kTilt);
    p[2] = y * std::sin(kTilt) + z * std::cos(kTilt);
  }
  return m;
}

struct Inputs {
  solids::Mesh a, b;
};
Inputs inputs(int n) {
  if (n == 0) return {cube(), cylinder()};
  return {benchspheres::sphere(n), benchspheres::turned(benchspheres::sphere(n))};
}

void ours(benchmark::State& state, int code) {
  benchhost::quietWindow();
  const Inputs in = inputs(int(state.range(0)));
  GEN3D* a = shapeOf(in.a);
  GEN3D* b = shapeOf(in.b);
  int facets = 0;
  for (auto _ : state) {
    GEN3D* r = boolGEN3DwithGEN3D2(a, b, code);
    if (!r) {
      state.SkipWithError("the boolean failed");
      break;
    }
    facets = static_cast<REP3D*>(r)->numFacets;
    state.PauseTiming();
    Free_GEN3D(r);
    state.ResumeTiming();
  }
  state.counters["facets"] = facets;
  Free_GEN3D(a);
  Free_GEN3D(b);
}

template <class Op>
void peer(benchmark::State& state, Op&& op) {
  const Inputs in = inputs(int(state.range(0)));
  const CgalMesh a = benchspheres::toCgal(in.a), b = benchspheres::toCgal(in.b);
  size_t faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CgalMesh x = a, y = b, out;
    state.ResumeTiming();
    if (!op(x, y, out)) {
      state.SkipWithError("the corefinement failed");
      break;
    }
    faces = out.number_of_faces();
  }
  state.counters["facets"] = double(faces);
}

// B minus A for ours (code 2) is CGAL's difference of the second minus the first.
void BM_OursUnion(benchmark::State& state) { ours(state, kBoolUnion); }
void BM_OursDifference(benchmark::State& state) { ours(state, kBoolBMinusA); }
void BM_CgalUnion(benchmark::State& state) {
  peer(state, [](CgalMesh& x, CgalMesh& y, CgalMesh& out) {
    return CGAL::Polygon_mesh_processing::corefine_and_compute_union(x, y, out);
  });
}
void BM_CgalDifference(benchmark::State& state) {
  peer(state, [](CgalMesh& x, CgalMesh& y, CgalMesh& out) {
    return CGAL::Polygon_mesh_processing::corefine_and_compute_difference(y, x, out);
  });
}

// Size 0 is the cube and the cylinder; the others are sphere triangles.
void sizes(benchmark::internal::Benchmark* bench) {
  for (int n : {1000, 10000, 100000}) bench->Arg(n);
  bench->Unit(benchmark::kMillisecond);
}
void cubeCylinder(benchmark::internal::Benchmark* bench) { bench->Arg(0)->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_OursUnion)->Apply(sizes);
BENCHMARK(BM_CgalUnion)->Apply(sizes);
BENCHMARK(BM_OursDifference)->Apply(sizes);
BENCHMARK(BM_CgalDifference)->Apply(sizes);
BENCHMARK(BM_OursUnion)->Name("BM_OursUnionCubeCylinder")->Apply(cubeCylinder);
BENCHMARK(BM_CgalUnion)->Name("BM_CgalUnionCubeCylinder")->Apply(cubeCylinder);
BENCHMARK(BM_OursDifference)->Name("BM_OursDifferenceCubeCylinder")->Apply(cubeCylinder);
BENCHMARK(BM_CgalDifference)->Name("BM_CgalDifferenceCubeCylinder")->Apply(cubeCylinder);

}  // namespace

int main(int argc, char** argv) {
  benchgrowth::compare("BM_OursUnion", "BM_CgalUnion");
  benchgrowth::compare("BM_OursDifference", "BM_CgalDifference");
  const int status = benchgrowth::run(argc, argv);
  std::printf(
      "\nOurs: objects in, object out (conversion, convexification, weld, clean-up and orientation included).\n"
      "CGAL: corefine_and_compute_union / _difference on Surface_mesh copies made outside the timing.\n"
      "Size 0: the cube and the tilted 64-sided cylinder.\n");
  return status;
}
