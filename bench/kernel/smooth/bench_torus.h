// The closed meshes the smoothing benchmarks refine: a torus of side x side
// quads, or the same torus with each quad split into two triangles, kept as
// flat arrays for the outside libraries and turned into kernel shapes; and
// the stand-in host with a window, which the smoothed shapes project into.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "bench_host.h"
#include "kyrelhost/host.h"

namespace benchtorus {

constexpr double kMajor = 200, kMinor = 60;

// The stand-in host with a window, and no progress display.
inline void ensureWindow() { benchmark::DoNotOptimize(benchhost::quietWindow()); }

struct Torus {
  std::vector<POINT3D> points;
  std::vector<int> counts;   // corners per facet
  std::vector<int> corners;  // facet corners back to back
};

inline Torus makeTorus(int side, bool triangles) {
  Torus m;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const double u = 2 * std::numbers::pi * i / side, v = 2 * std::numbers::pi * j / side;
      const double r = kMajor + kMinor * std::cos(v);
      m.points.push_back({float(r * std::cos(u)), float(kMinor * std::sin(v)), float(r * std::sin(u))});
    }
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const int a = i * side + j, b = ((i + 1) % side) * side + j;
      const int c = ((i + 1) % side) * side + (j + 1) % side, d = i * side + (j + 1) % side;
      if (triangles) {
        m.counts.insert(m.counts.end(), {3, 3});
        m.corners.insert(m.corners.end(), {a, d, c, a, c, b});
      } else {
        m.counts.push_back(4);
        m.corners.insert(m.corners.end(), {a, d, c, b});
      }
    }
  return m;
}

// A new shape of the torus, edges built, in the window.
inline GEN3D* shapeOf(const Torus& t) {
  ensureWindow();
  auto* s = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  s->numPts = int(t.points.size());
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  std::copy(t.points.begin(), t.points.end(), s->points);
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  s->numFacets = int(t.counts.size());
  s->facetLen = s->numFacets + int(t.corners.size());
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  int* f = s->facets;
  for (size_t k = 0, at = 0; k < t.counts.size(); at += size_t(t.counts[k]), ++k) {
    *f++ = t.counts[k];
    for (int c = 0; c < t.counts[k]; ++c) *f++ = t.corners[at + size_t(c)];
  }
  Cree_aretes_forme(s);
  return s;
}

}  // namespace benchtorus
