// Booleans of two random star-shaped contours of n vertices each, beside
// GEOS (its C API, overlay of two polygons) and CGAL's exact
// Boolean_set_operations_2 on the same contours in the same run.
//
// The contours are wavy flowers about nearby centres: star-shaped, hence
// simple, with crossings at fair angles.  Their size keeps coordinates under
// 1000 (float steps stay below the snapping tolerance) and edges long enough
// for the parallel test even at 100,000 vertices.  The summary after the
// table gives time per vertex, the growth exponent over the top decade and
// our time over each peer's.
#include <benchmark/benchmark.h>

#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_with_holes_2.h>
#include <geos_c.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench_growth.h"
#include "geokern/polybool.h"

namespace {

// The flower's points, anticlockwise.
std::vector<POINT3D> flowerPoints(int n, double cx, double cy, double r, int petals, double amplitude, double phase,
                                  unsigned seed) {
  // The generator is seeded afresh on each call, so equal n and seed give the same points and
  // every library gets identical contours.
  std::mt19937 rng(seed);
  // A jitter below half a step keeps the angles in order: vertex i lies before i + 0.3 and vertex
  // i + 1 at i + 0.7 or later, so at least 0.4 of a step separates them, also across the wrap from
  // n - 1 to 0.
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::vector<POINT3D> points;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * (i + jitter(rng)) / n;
    // An amplitude below 1 keeps the radius positive, which the star shape needs. With r = 760 and
    // amplitude 0.25 it runs from 570 to 950.
    const double rad = r * (1 + amplitude * std::sin(petals * t + phase));
    points.push_back({float(cx + rad * std::cos(t)), float(cy + rad * std::sin(t)), 0});
  }
  return points;
}

std::vector<POINT3D> firstFlower(int n) { return flowerPoints(n, 0, 0, 760, 11, 0.25, 0.0, 1); }
std::vector<POINT3D> secondFlower(int n) { return flowerPoints(n, 35, -20, 700, 7, 0.2, 0.7, 2); }

// Needs at least one point, since the first one creates the contour. Each later point goes in
// after head.prev, the last node of the circular list, so the input order is kept.
PLINE* contourOf(const std::vector<POINT3D>& points) {
  PLINE* c = nullptr;
  for (const POINT3D& p : points) {
    if (!c)
      c = poly_NewContour(&p);
    else
      poly_InclVertex(c->head.prev, poly_CreateNode(&p));
  }
  poly_PreContour(c, 1);
  return c;
}

// The contour belongs to the area from here on; run() frees only the area.
POLYAREA* area(PLINE* c) {
  POLYAREA* a = poly_Create();
  poly_InclContour(a, c);
  return a;
}

// Adds up the vertices of a circular list of areas, each with a null-terminated list of contours.
// A null ring is an empty result and counts 0.
long vertices(POLYAREA* ring) {
  long n = 0;
  if (!ring) return 0;
  POLYAREA* a = ring;
  do {
    for (PLINE* c = a->contours; c; c = c->next) n += c->count;
    a = a->next;
  } while (a != ring);
  return n;
}

// The operands are built once, outside the timing, and reused by every iteration. Counting and
// freeing the result are inside it, as they are for the peers.
void run(benchmark::State& state, int op, bool exhaustive) {
  const int n = int(state.range(0));
  POLYAREA* a = area(contourOf(firstFlower(n)));
  POLYAREA* b = area(contourOf(secondFlower(n)));
  // This setting outlives the call, so it is put back to 0 after the loop; the error path breaks
  // out and passes there too.
  geokernTestPolyExhaustivePairs(exhaustive);
  long out = 0;
  for (auto _ : state) {
    POLYAREA* r = nullptr;
    const int code = poly_Boolean(a, b, &r, op);
    if (code != kPolyOk) {
      state.SkipWithError("poly_Boolean failed");
      break;
    }
    out = vertices(r);
    poly_Free(&r);
  }
  geokernTestPolyExhaustivePairs(0);
  state.counters["result_vertices"] = double(out);
  // Items are input vertices of both contours: 200 per iteration for n = 100.
  state.SetItemsProcessed(state.iterations() * 2 * int64_t(n));
  poly_Free(&a);
  poly_Free(&b);
}

// The position is the op code, and the peers' switches follow the same order, with xor as their
// default case.
const char* const kOpNames[] = {"union", "intersection", "difference", "xor"};
const std::vector<int64_t> kSizes = {100, 316, 1000, 3162, 10000, 31623, 100000};

void polyBoolean(benchmark::State& state, int op) { run(state, op, false); }

// ---- Peers ------------------------------------------------------------------------------

GEOSGeometry* geosPolygon(GEOSContextHandle_t h, const std::vector<POINT3D>& points) {
  // GEOS wants a ring closed by its first point, so 100 vertices take 101 coordinates; the modulo
  // below maps index 100 back to point 0.
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(points.size() + 1), 2);
  for (size_t i = 0; i <= points.size(); ++i) {
    const POINT3D& p = points[i % points.size()];
    GEOSCoordSeq_setXY_r(h, seq, unsigned(i), p.x, p.y);
  }
  // The ring takes over the sequence and the polygon takes over the ring, so destroying the
  // polygon releases all three.
  return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

void geos(benchmark::State& state, int op) {
  const int n = int(state.range(0));
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeometry* a = geosPolygon(h, firstFlower(n));
  GEOSGeometry* b = geosPolygon(h, secondFlower(n));
  long out = 0;
  for (auto _ : state) {
    GEOSGeometry* r = nullptr;
    switch (op) {
      case 0: r = GEOSUnion_r(h, a, b); break;
      case 1: r = GEOSIntersection_r(h, a, b); break;
      case 2: r = GEOSDifference_r(h, a, b); break;
      default: r = GEOSSymDifference_r(h, a, b); break;
    }
    if (!r) {
      state.SkipWithError("GEOS failed");
      break;
    }
    // GEOS counts each ring's closing point as well, so this counter is one higher per ring than a
    // count of distinct vertices.
    out = GEOSGetNumCoordinates_r(h, r);
    GEOSGeom_destroy_r(h, r);
  }
  state.counters["result_vertices"] = double(out);
  state.SetItemsProcessed(state.iterations() * 2 * int64_t(n));
  GEOSGeom_destroy_r(h, a);
  GEOSGeom_destroy_r(h, b);
  GEOS_finish_r(h);
}

using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
using Polygon = CGAL::Polygon_2<Exact>;
using Holed = CGAL::Polygon_with_holes_2<Exact>;

Polygon cgalPolygon(const std::vector<POINT3D>& points) {
  Polygon p;
  // Floats convert to the exact kernel without rounding, so CGAL sees the very same coordinates.
  for (const POINT3D& q : points) p.push_back(Exact::Point_2(q.x, q.y));
  return p;
}

void cgalBooleans(benchmark::State& state, int op) {
  const int n = int(state.range(0));
  const Polygon a = cgalPolygon(firstFlower(n)), b = cgalPolygon(secondFlower(n));
  long out = 0;
  for (auto _ : state) {
    std::vector<Holed> result;
    switch (op) {
      // join writes one polygon with holes instead of filling an iterator. One is enough because
      // the two flowers overlap around their nearby centres.
      case 0: {
        Holed joined;
        CGAL::join(a, b, joined);
        result.push_back(joined);
        break;
      }
      case 1: CGAL::intersection(a, b, std::back_inserter(result)); break;
      case 2: CGAL::difference(a, b, std::back_inserter(result)); break;
      default: CGAL::symmetric_difference(a, b, std::back_inserter(result)); break;
    }
    // Reset in each pass because the loop below adds to it; otherwise the counter would grow with
    // the iterations.
    out = 0;
    for (const Holed& h : result) {
      out += long(h.outer_boundary().size());
      for (auto hole = h.holes_begin(); hole != h.holes_end(); ++hole) out += long(hole->size());
    }
  }
  state.counters["result_vertices"] = double(out);
  state.SetItemsProcessed(state.iterations() * 2 * int64_t(n));
}

void registerAll() {
  for (int op = 0; op < 4; ++op) {
    const std::string suffix = std::string("/") + kOpNames[op];
    struct Entry {
      const char* name;
      void (*fn)(benchmark::State&, int);
    };
    for (const Entry& e : {Entry{"PolyBoolean", polyBoolean}, Entry{"Geos", geos}, Entry{"CgalBooleans", cgalBooleans}}) {
      auto* b = benchmark::RegisterBenchmark((e.name + suffix).c_str(), e.fn, op);
      for (int64_t n : kSizes) b->Arg(n);
      b->Unit(benchmark::kMillisecond);
    }
    // These names must match the registered ones exactly, family plus suffix.
    benchgrowth::compare("PolyBoolean" + suffix, "Geos" + suffix);
    benchgrowth::compare("PolyBoolean" + suffix, "CgalBooleans" + suffix);
  }
  // Runs the union alone through the exhaustive setting, at whole decades up to 10,000, and is not
  // paired with a peer.
  auto* exhaustive = benchmark::RegisterBenchmark(
      "PolyBooleanExhaustivePairs/union", [](benchmark::State& state) { run(state, 0, true); });
  for (int64_t n : {100, 1000, 10000}) exhaustive->Arg(n);
  exhaustive->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the run, as the families exist only once they are registered here.
  registerAll();
  return benchgrowth::run(argc, argv);
}
