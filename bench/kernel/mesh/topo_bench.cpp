// Splitting a shape of 1,000 separate spheres (1M facets) into its parts,
// by the kernel and by CGAL's connected components with extraction into
// meshes of their own; and a slice round a tube of 100,000 quads.  Items are
// facets.
#include <cmath>
#include <numbers>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/topoedit.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;

// A sphere of kMeridians x (kParallels - 2) quads and 2 kMeridians pole
// triangles: 1,000 facets.
constexpr int kMeridians = 40;
constexpr int kParallels = 25;
// Must stay equal to the part count both split benchmarks expect; at 1,000 facets each the spheres
// make the 1M facets.
constexpr int kSpheres = 1000;
// Gives 25 rows of 40. Centres stand 3 apart and the radius is 1, so neighbours keep a gap of 1
// and never touch.
constexpr int kSpheresPerRow = 40;
// The tube of the slice: kAround x kRows quads.
constexpr int kAround = 1000;
constexpr int kRows = 100;

struct Mesh {
  std::vector<POINT3D> points;
  // Each facet is its corner count and then that many point indices, as in 3, a, b, c. Triangles
  // and quads mix, so a facet is reached only by walking from the start, and the number of facets
  // has to be kept in count.
  std::vector<int> facets;  // count-prefixed
  int count = 0;
};

// Appends one unit sphere with points of its own: a pole, 24 rings of 40 and the other pole, 962
// in all. Nothing is shared with earlier spheres, which is what makes each a separate part.
void addSphere(Mesh& m, float cx, float cz) {
  const int base = int(m.points.size());
  m.points.push_back(POINT3D{cx, 1, cz});
  for (int j = 1; j < kParallels; ++j)
    for (int i = 0; i < kMeridians; ++i) {
      const double v = std::numbers::pi * j / kParallels, u = 2 * std::numbers::pi * i / kMeridians;
      // The minus sign on z makes the corner order below run counter-clockwise seen from outside.
      m.points.push_back(POINT3D{float(cx + std::sin(v) * std::cos(u)), float(std::cos(v)),
                                 float(cz - std::sin(v) * std::sin(u))});
    }
  m.points.push_back(POINT3D{cx, -1, cz});
  // Index of point i on ring j, for j from 1 to kParallels - 1. The modulo closes the seam:
  // ring(1, 40) is ring(1, 0), or base + 1.
  auto ring = [&](int j, int i) { return base + 1 + (j - 1) * kMeridians + i % kMeridians; };
  const int south = int(m.points.size()) - 1;
  for (int i = 0; i < kMeridians; ++i) {
    m.facets.insert(m.facets.end(), {3, base, ring(1, i), ring(1, i + 1)});
    for (int j = 1; j + 1 < kParallels; ++j)
      m.facets.insert(m.facets.end(), {4, ring(j, i), ring(j + 1, i), ring(j + 1, i + 1), ring(j, i + 1)});
    m.facets.insert(m.facets.end(), {3, ring(kParallels - 1, i), south, ring(kParallels - 1, i + 1)});
    // One meridian strip has two pole triangles and kParallels - 2 quads, 2 + 23 = 25 facets.
    m.count += kParallels;
  }
}

Mesh spheres() {
  Mesh m;
  for (int s = 0; s < kSpheres; ++s) addSphere(m, 3.0f * float(s % kSpheresPerRow), 3.0f * float(s / kSpheresPerRow));
  return m;
}

// An open tube of radius 100: 101 rings of 1,000 points, with no caps. Row j of quads joins ring j
// to ring j + 1.
Mesh tube() {
  Mesh m;
  for (int j = 0; j <= kRows; ++j)
    for (int i = 0; i < kAround; ++i) {
      const double a = 2 * std::numbers::pi * i / kAround;
      m.points.push_back(POINT3D{float(100 * std::cos(a)), float(j), float(-100 * std::sin(a))});
    }
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kAround; ++i) {
      // The last quad of a row wraps to the row's first point: for i = 999 in row 0, p is 999 and
      // q is 0. Without the wrap a slice could not come back to its start.
      const int p = j * kAround + i, q = j * kAround + (i + 1) % kAround;
      m.facets.insert(m.facets.end(), {4, p, q, q + kAround, p + kAround});
      ++m.count;
    }
  return m;
}

// Copies the flat mesh into a kernel shape that the caller must release with Free_GEN3D. The facet
// layout is the same on both sides, so the indices are copied as they are.
GEN3D* toShape(const Mesh& m) {
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = int(m.points.size());
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  std::copy(m.points.begin(), m.points.end(), s->points);
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  s->numFacets = m.count;
  s->facetLen = int(m.facets.size());
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  std::copy(m.facets.begin(), m.facets.end(), s->facets);
  // The edges are derived from the facets, so this comes after points and facets are filled in.
  Cree_aretes_forme(s);
  return s;
}

CgalMesh toCgal(const Mesh& m) {
  CgalMesh out;
  // A new Surface_mesh numbers its vertices in the order they are added, so point i becomes vertex
  // i and the facet indices below need no map.
  for (const POINT3D& p : m.points) out.add_vertex(Kernel::Point_3(p.x, p.y, p.z));
  std::vector<CgalMesh::Vertex_index> face;
  // Steps over the count and its corners: a triangle at 0 puts the next facet at 4.
  for (size_t at = 0; at < m.facets.size(); at += size_t(m.facets[at]) + 1) {
    face.clear();
    for (int j = 1; j <= m.facets[at]; ++j) face.push_back(CgalMesh::Vertex_index(uint32_t(m.facets[at + size_t(j)])));
    out.add_face(face);
  }
  return out;
}

void BM_Split_GEN3D(benchmark::State& state) {
  const Mesh m = spheres();
  GEN3D* shape = toShape(m);
  int parts = kSpheres;
  for (auto _ : state) {
    ARRAY out = Split_GEN3D(shape);
    benchmark::DoNotOptimize(out);
    state.PauseTiming();
    // Counted before the release and with the clock stopped; the parts are freed first, then the
    // array that held them.
    parts = arraySize(out);
    Free_Array_GEN3D(out);
    Free(out);
    state.ResumeTiming();
  }
  if (parts != kSpheres) state.SkipWithError("wrong part count");
  state.SetItemsProcessed(state.iterations() * int64_t(m.count));
  Free_GEN3D(shape);
}
BENCHMARK(BM_Split_GEN3D)->Unit(benchmark::kMillisecond);

void BM_CgalSplitConnectedComponents(benchmark::State& state) {
  const Mesh m = spheres();
  const CgalMesh mesh = toCgal(m);
  size_t parts = kSpheres;
  for (auto _ : state) {
    std::vector<CgalMesh> out;
    CGAL::Polygon_mesh_processing::split_connected_components(mesh, out);
    benchmark::DoNotOptimize(out.data());
    parts = out.size();
  }
  if (parts != size_t(kSpheres)) state.SkipWithError("wrong part count");
  state.SetItemsProcessed(state.iterations() * int64_t(m.count));
}
BENCHMARK(BM_CgalSplitConnectedComponents)->Unit(benchmark::kMillisecond);

void BM_AddSliceForme(benchmark::State& state) {
  const Mesh m = tube();
  int facets = 0;
  for (auto _ : state) {
    // The slice changes the shape in place, so every iteration needs a fresh tube, built off the
    // clock.
    state.PauseTiming();
    GEN3D* shape = toShape(m);
    state.ResumeTiming();
    // Edge 1 is the first facet's side from point 1 up to point 1 + kAround.
    AddSliceForme(static_cast<REP3D*>(shape), 1, 0.25);
    state.PauseTiming();
    facets = static_cast<REP3D*>(shape)->numFacets;
    Free_GEN3D(shape);
    state.ResumeTiming();
  }
  // A full turn cuts each of the 1,000 quads of one row in two, so 100,000 facets become 101,000.
  // A slice that stopped early would add fewer.
  if (facets != m.count + kAround) state.SkipWithError("the slice did not go round");
  state.SetItemsProcessed(state.iterations() * int64_t(m.count));
}
BENCHMARK(BM_AddSliceForme)->Unit(benchmark::kMillisecond);

}  // namespace
