// The triangulators beside the libraries a user would otherwise pick, on the
// same polygons in the same run: stars and combs (one reflex corner in two)
// and wavy outlines with one square hole per 250 vertices (2 to 400 holes),
// 100 to 1,000,000 vertices in half decades.
//   ours: Seidel (contours in; InitSeidel sizes and maps its tables for
//         the polygon before the timed loop, as the facet path does once
//         for a whole shape), Seidel with its set-up (InitSeidel and
//         FreeSeidel inside the timed loop, as one polygon alone costs), the
//         constrained Delaunay path (the driver over its adapter onto CGAL's
//         triangulation: it is timed, but its ratio to CGAL's would compare
//         CGAL with itself and is not printed), the GLU path (one bridged
//         ring facet of a shape, as the export mesh generator hands it over;
//         the driver gives GLU the outline and the holes as contours);
//   peers: CGAL's constrained Delaunay triangulation used directly (the
//         points and the rings' sides through its bulk insertion, which
//         sorts the points spatially; the inside marked by nesting depth) and
//         GLU's tessellator with one contour per ring.
// The summary after the table gives time per vertex, each family's growth
// exponent over its top decade and our time over the peer's.  Every family
// also reports its first run in the process as cold_ms (bench_cold.h).
#include <benchmark/benchmark.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "bench_cold.h"
#include "bench_growth.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/seidel.h"
#include "geokern/triangulate.h"
#include "polygon_gen.h"

namespace {

constexpr int kVerticesPerHole = 250;
constexpr int kMaxHoles = 400;
const std::vector<int64_t> kSizes = {100, 316, 1000, 3162, 10000, 31623, 100000, 316228, 1000000};

struct Input {
  std::vector<std::vector<POINT3D>> rings;  // outline (anticlockwise) first, holes clockwise
  std::vector<POINT3D> points;             // every ring's points, ring after ring
  std::vector<int> contours;               // count-prefixed, indexing points
  std::vector<int> ring;                   // one bridged ring facet
  int holes() const { return int(rings.size()) - 1; }
};

enum Shape { kStar, kComb, kHoled };
const char* const kShapeNames[] = {"star", "comb", "holed"};

Input makeInput(Shape shape, int n) {
  Input in;
  if (shape == kStar) {
    in.rings = {polytest::starOutline(n & ~1)};
  } else if (shape == kComb) {
    in.rings = {polytest::combOutline(n & ~3)};
  } else {
    const int holes = std::clamp(n / kVerticesPerHole, 2, kMaxHoles);
    in.rings = polytest::wavePolygon(n - 4 * holes, holes);
  }
  for (const auto& r : in.rings) {
    in.contours.push_back(int(r.size()));
    for (const POINT3D& p : r) {
      in.contours.push_back(int(in.points.size()));
      in.points.push_back(p);
    }
  }
  in.ring = polytest::bridgedRing(in.rings);
  return in;
}

void finish(benchmark::State& state, const Input& in, int64_t triangles) {
  const int64_t due = int64_t(in.points.size()) - 2 + 2 * in.holes();
  if (triangles != due) state.SkipWithError("wrong triangle count");
  state.SetItemsProcessed(state.iterations() * int64_t(in.points.size()));
}

std::string key(const char* family, Shape shape, const benchmark::State& state) {
  return std::string(family) + "/" + kShapeNames[shape] + "/" + std::to_string(state.range(0));
}

void seidel(benchmark::State& state, Shape shape) {
  const Input in = makeInput(shape, int(state.range(0)));
  const int n = int(in.points.size()), due = n - 2 + 2 * in.holes();
  std::vector<int> out(3 * size_t(due));
  auto* triangles = reinterpret_cast<int(*)[3]>(out.data());
  benchcold::firstRun(state, key("Seidel", shape, state), [&] {
    InitSeidel(n);
    SeidelTriangulateInto(in.holes() + 1, in.contours.data(), in.points.data(), triangles, due);
    FreeSeidel();
  });
  InitSeidel(n);
  int count = 0;
  for (auto _ : state)
    count = SeidelTriangulateInto(in.holes() + 1, in.contours.data(), in.points.data(), triangles, due);
  FreeSeidel();
  finish(state, in, count);
}

void seidelWithInit(benchmark::State& state, Shape shape) {
  const Input in = makeInput(shape, int(state.range(0)));
  const int n = int(in.points.size()), due = n - 2 + 2 * in.holes();
  std::vector<int> out(3 * size_t(due));
  auto* triangles = reinterpret_cast<int(*)[3]>(out.data());
  auto once = [&] {
    InitSeidel(n);
    const int count = SeidelTriangulateInto(in.holes() + 1, in.contours.data(), in.points.data(), triangles, due);
    FreeSeidel();
    return count;
  };
  benchcold::firstRun(state, key("SeidelWithInit", shape, state), once);
  int count = 0;
  for (auto _ : state) count = once();
  finish(state, in, count);
}

void constrainedDelaunay(benchmark::State& state, Shape shape) {
  const Input in = makeInput(shape, int(state.range(0)));
  int pointCapacity = int(in.points.size());
  int triangleCapacity = 2 * pointCapacity;
  auto* points = static_cast<POINT3D*>(Alloc(pointCapacity, sizeof(POINT3D)));
  auto* triangles = static_cast<int(*)[3]>(Alloc(triangleCapacity, 3 * sizeof(int)));
  auto once = [&] {
    std::copy(in.points.begin(), in.points.end(), points);
    int pointCount = 0;
    return TriangleTriangulatePolygon(in.contours.data(), in.holes(), &points, &pointCount, &pointCapacity,
                                      &triangles, &triangleCapacity);
  };
  benchcold::firstRun(state, key("ConstrainedDelaunayPath", shape, state), once);
  int count = 0;
  for (auto _ : state) count = once();
  Free(points);
  Free(triangles);
  finish(state, in, count);
}

REP3D* ringShape(const Input& in) {
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = int(in.points.size());
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  std::copy(in.points.begin(), in.points.end(), s->points);
  Cree_facette_forme(s, in.ring[0], in.ring.data() + 1);
  return s;
}

void gluPath(benchmark::State& state, Shape shape) {
  const Input in = makeInput(shape, int(state.range(0)));
  REP3D* first = ringShape(in);
  benchcold::firstRun(state, key("GluPath", shape, state),
                      [&] { GluTriangulREP3D(first, kGluLargeFacets, nullptr, nullptr); });
  Free_GEN3D(first);
  int count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    REP3D* s = ringShape(in);
    state.ResumeTiming();
    GluTriangulREP3D(s, kGluLargeFacets, nullptr, nullptr);
    state.PauseTiming();
    count = s->numFacets;
    Free_GEN3D(s);
    state.ResumeTiming();
  }
  finish(state, in, count);
}

// ---- Peers ------------------------------------------------------------------------------

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
struct FaceInfo {
  int depth = -1;  // rings crossed from outside; odd is inside
};
using Vb = CGAL::Triangulation_vertex_base_2<Kernel>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

// CGAL's own recipe: flood the faces from outside, one more ring crossed
// at every constrained edge.
int64_t insideFaces(Cdt& cdt) {
  std::list<Cdt::Edge> border;
  auto flood = [&](Cdt::Face_handle start, int depth) {
    if (start->info().depth != -1) return;
    std::list<Cdt::Face_handle> queue = {start};
    while (!queue.empty()) {
      const Cdt::Face_handle f = queue.front();
      queue.pop_front();
      if (f->info().depth != -1) continue;
      f->info().depth = depth;
      for (int i = 0; i < 3; ++i) {
        const Cdt::Face_handle n = f->neighbor(i);
        if (n->info().depth != -1) continue;
        if (cdt.is_constrained(Cdt::Edge(f, i)))
          border.push_back(Cdt::Edge(f, i));
        else
          queue.push_back(n);
      }
    }
  };
  flood(cdt.infinite_face(), 0);
  while (!border.empty()) {
    const Cdt::Edge e = border.front();
    border.pop_front();
    const Cdt::Face_handle n = e.first->neighbor(e.second);
    if (n->info().depth == -1) flood(n, e.first->info().depth + 1);
  }
  int64_t inside = 0;
  for (Cdt::Face_handle f : cdt.finite_face_handles()) inside += f->info().depth % 2 == 1;
  return inside;
}

void cgalCdt(benchmark::State& state, Shape shape) {
  const Input in = makeInput(shape, int(state.range(0)));
  auto once = [&] {
    Cdt cdt;
    std::vector<Kernel::Point_2> points;
    std::vector<std::pair<std::size_t, std::size_t>> sides;
    points.reserve(in.points.size());
    sides.reserve(in.points.size());
    for (const auto& ring : in.rings) {
      const std::size_t first = points.size();
      for (size_t k = 0; k < ring.size(); ++k) {
        points.emplace_back(ring[k].x, ring[k].y);
        sides.emplace_back(first + k, first + (k + 1) % ring.size());
      }
    }
    cdt.insert_constraints(points.begin(), points.end(), sides.begin(), sides.end());
    return insideFaces(cdt);
  };
  benchcold::firstRun(state, key("CgalCdt", shape, state), once);
  int64_t count = 0;
  for (auto _ : state) count = once();
  finish(state, in, count);
}

struct GluCollector {
  int64_t vertices = 0;
};

void gluDirect(benchmark::State& state, Shape shape) {
  const Input in = makeInput(shape, int(state.range(0)));
  std::vector<GLdouble> coords;
  for (const POINT3D& p : in.points) coords.insert(coords.end(), {p.x, p.y, 0.0});
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(+[](void*, void* user) {
                    ++static_cast<GluCollector*>(user)->vertices;
                  }));
  // An edge-flag callback makes the tessellator hand out lone triangles.
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(+[](GLboolean, void*) {}));
  gluTessNormal(tess, 0, 0, 1);
  auto once = [&] {
    GluCollector collector;
    gluTessBeginPolygon(tess, &collector);
    size_t at = 0;
    for (const auto& ring : in.rings) {
      gluTessBeginContour(tess);
      for (size_t k = 0; k < ring.size(); ++k, ++at) gluTessVertex(tess, &coords[3 * at], &coords[3 * at]);
      gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    return collector.vertices / 3;
  };
  benchcold::firstRun(state, key("GluDirect", shape, state), once);
  int64_t count = 0;
  for (auto _ : state) count = once();
  gluDeleteTess(tess);
  finish(state, in, count);
}

// GLU's sweep is quadratic on stars and combs (a star of 10,000 vertices
// takes a second, GLU alone or through our path), so its families stop
// where a run still ends in minutes.
constexpr int64_t kGluLargestOutline = 31623;
constexpr int64_t kGluLargestHoled = 100000;

void registerAll() {
  struct Entry {
    const char* name;
    void (*fn)(benchmark::State&, Shape);
    bool glu;
  };
  const Entry entries[] = {{"Seidel", seidel, false},
                           {"SeidelWithInit", seidelWithInit, false},
                           {"ConstrainedDelaunayPath", constrainedDelaunay, false},
                           {"GluPath", gluPath, true},
                           {"CgalCdt", cgalCdt, false},
                           {"GluDirect", gluDirect, true}};
  for (Shape shape : {kStar, kComb, kHoled}) {
    const std::string suffix = std::string("/") + kShapeNames[shape];
    const int64_t gluLargest = shape == kHoled ? kGluLargestHoled : kGluLargestOutline;
    for (const Entry& e : entries) {
      auto* b = benchmark::RegisterBenchmark((e.name + suffix).c_str(), e.fn, shape);
      for (int64_t n : kSizes)
        if (!e.glu || n <= gluLargest) b->Arg(n);
      b->Unit(benchmark::kMillisecond);
    }
    benchgrowth::compare("Seidel" + suffix, "CgalCdt" + suffix);
    benchgrowth::compare("SeidelWithInit" + suffix, "CgalCdt" + suffix);
    benchgrowth::compare("GluPath" + suffix, "GluDirect" + suffix);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return benchgrowth::run(argc, argv);
}
