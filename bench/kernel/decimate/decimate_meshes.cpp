/*
 * Makes the procedural input meshes and measures how far a decimated mesh strays from its input.
 * The error is a sampled Hausdorff distance: each mesh in turn is sampled at its corners and
 * centroids, and a uniform grid over the other finds the nearest triangle of each sample.
 * Distances stay squared until the worst one is known. The figure goes into the benchmark's
 * counters, so the sampling has to run outside the timed loop.
 */
#include "decimate_meshes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace decimbench {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A deterministic jitter in [-1, 1] from an integer.
double jitter(uint32_t k) {
  k ^= k >> 16;
  k *= 0x7feb352du;
  k ^= k >> 15;
  k *= 0x846ca68bu;
  k ^= k >> 16;
  // Maps 0 to -1 and 4294967295 to 1. The mixing steps above leave 0 unchanged, so jitter(0) is
  // exactly -1.
  return double(k) / 2147483647.5 - 1;
}

void push(Mesh& m, double x, double y, double z) {
  m.xyz.insert(m.xyz.end(), {float(x), float(y), float(z)});
}

void tri(Mesh& m, unsigned a, unsigned b, unsigned c) { m.triangles.insert(m.triangles.end(), {a, b, c}); }

struct V {
  double x, y, z;
};
V at(const Mesh& m, unsigned i) { return {m.xyz[3 * i], m.xyz[3 * i + 1], m.xyz[3 * i + 2]}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Squared distance from p to triangle abc.
double distance2(V p, V a, V b, V c) {
  // Finds the nearest point q by region: corners first, then edges, then the inside. The later
  // tests rely on the earlier ones having failed. d1 to d6 are the projections on ab and ac of p
  // as seen from a, b and c.
  const V ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  V q;
  if (d1 <= 0 && d2 <= 0) {
    q = a;
  } else {
    const V bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    const V cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    if (d3 >= 0 && d4 <= d3) q = b;
    else if (d6 >= 0 && d5 <= d6) q = c;
    else if (vc <= 0 && d1 >= 0 && d3 <= 0) q = a + (d1 / (d1 - d3)) * ab;
    else if (vb <= 0 && d2 >= 0 && d6 <= 0) q = a + (d2 / (d2 - d6)) * ac;
    else if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) q = b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
    else {
      // Inside, va, vb and vc are the unscaled weights of a, b and c. For a (0,0,0), b (1,0,0), c
      // (0,1,0) and p (0.25,0.25,1) they are 0.5, 0.25 and 0.25, so q is (0.25,0.25,0) and the
      // squared distance 1.
      const double s = 1 / (va + vb + vc);
      q = a + (vb * s) * ab + (vc * s) * ac;
    }
  }
  const V d = p - q;
  return dot(d, d);
}

// The triangles of a mesh bucketed in a uniform grid of cubic cells, each
// triangle in every cell its box touches.
class TriangleGrid {
 public:
  explicit TriangleGrid(const Mesh& m) : m_(m) {
    lo_ = {1e300, 1e300, 1e300};
    V hi{-1e300, -1e300, -1e300};
    for (int i = 0; i < m.vertexCount(); ++i) {
      const V p = at(m, unsigned(i));
      lo_ = {std::min(lo_.x, p.x), std::min(lo_.y, p.y), std::min(lo_.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const V size = hi - lo_;
    // About two triangles per cell over the surface's extent.
    const double extent = std::max({size.x, size.y, size.z, 1e-9});
    // With 100,000 triangles the longest side is cut into about 224 cells.
    cell_ = extent / std::max(1.0, std::sqrt(m.triangleCount() / 2.0));
    n_[0] = std::max(1, int(size.x / cell_) + 1);
    n_[1] = std::max(1, int(size.y / cell_) + 1);
    n_[2] = std::max(1, int(size.z / cell_) + 1);
    // Counts are kept one place up, so that the running sum turns them into start offsets: cells
    // holding 2, 0 and 3 items give 0, 2, 0, 3 and then 0, 2, 2, 5.
    std::vector<int> counts(size_t(n_[0]) * n_[1] * n_[2] + 1, 0);
    forEachCell([&](int, size_t c) { ++counts[c + 1]; });
    for (size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
    // Copied before the second pass, which advances counts as write positions.
    start_ = counts;
    items_.resize(size_t(counts.back()));
    forEachCell([&](int t, size_t c) { items_[size_t(counts[c]++)] = t; });
  }

  double nearest2(V p) const {
    int c[3];
    cellOf(p, c);
    double best = std::numeric_limits<double>::max();
    const int maxRing = std::max({n_[0], n_[1], n_[2]});
    for (int r = 0; r <= maxRing; ++r) {
      for (int i = c[0] - r; i <= c[0] + r; ++i)
        for (int j = c[1] - r; j <= c[1] + r; ++j)
          for (int k = c[2] - r; k <= c[2] + r; ++k) {
            // Only the shell of the cube is new; its inside was searched in smaller rings.
            if (std::max({std::abs(i - c[0]), std::abs(j - c[1]), std::abs(k - c[2])}) != r) continue;
            if (i < 0 || j < 0 || k < 0 || i >= n_[0] || j >= n_[1] || k >= n_[2]) continue;
            const size_t cell = index(i, j, k);
            for (int s = start_[cell]; s < start_[cell + 1]; ++s) {
              const unsigned* t = &m_.triangles[3 * size_t(items_[size_t(s)])];
              best = std::min(best, distance2(p, at(m_, t[0]), at(m_, t[1]), at(m_, t[2])));
            }
          }
      // Cells of the next ring lie at least r cells away.
      const double reach = r * cell_;
      // After ring 2 with cells of 0.1, a best of 0.04 or less cannot be beaten. Ring 0 gives no
      // reach, so it ends the search only at distance 0.
      if (best <= reach * reach) break;
    }
    return best;
  }

 private:
  size_t index(int i, int j, int k) const { return (size_t(k) * n_[1] + j) * n_[0] + i; }
  // Samples come from the other mesh and may lie outside this grid's box; clamping starts them at
  // the nearest border cell.
  void cellOf(V p, int c[3]) const {
    const double v[3] = {p.x - lo_.x, p.y - lo_.y, p.z - lo_.z};
    for (int a = 0; a < 3; ++a) c[a] = std::clamp(int(v[a] / cell_), 0, n_[a] - 1);
  }
  // The constructor runs this twice, to count and to fill, and both passes must visit the same
  // pairs.
  template <class Fn>
  void forEachCell(Fn&& fn) const {
    for (int t = 0; t < m_.triangleCount(); ++t) {
      int lo[3] = {1 << 30, 1 << 30, 1 << 30}, hi[3] = {-1, -1, -1};
      for (int k = 0; k < 3; ++k) {
        int c[3];
        cellOf(at(m_, m_.triangles[3 * size_t(t) + k]), c);
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], c[a]);
          hi[a] = std::max(hi[a], c[a]);
        }
      }
      for (int i = lo[0]; i <= hi[0]; ++i)
        for (int j = lo[1]; j <= hi[1]; ++j)
          for (int k = lo[2]; k <= hi[2]; ++k) fn(t, index(i, j, k));
    }
  }

  // Held by reference: the mesh must outlive the grid.
  const Mesh& m_;
  V lo_;
  double cell_;
  int n_[3];
  // The triangles of cell c are items_[start_[c]] up to, not including, items_[start_[c + 1]].
  std::vector<int> start_;
  std::vector<int> items_;
};

double oneWay(const Mesh& from, const Mesh& to) {
  const TriangleGrid grid(to);
  // Points are reached through triangles, so one that no triangle uses does not count, as when a
  // decimated mesh keeps the whole input point array. Shared corners are measured once.
  std::vector<char> seen(size_t(from.vertexCount()), 0);
  double worst = 0;
  for (int t = 0; t < from.triangleCount(); ++t) {
    const unsigned* f = &from.triangles[3 * size_t(t)];
    V centroid{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const V p = at(from, f[k]);
      centroid = centroid + (1.0 / 3) * p;
      if (seen[f[k]]) continue;
      seen[f[k]] = 1;
      worst = std::max(worst, grid.nearest2(p));
    }
    worst = std::max(worst, grid.nearest2(centroid));
  }
  return std::sqrt(worst);
}

}  // namespace

Mesh noisySphere(int triangles) {
  // 2 s (rings - 1) triangles for s segments and `rings` latitude bands;
  // twice as many segments as bands.
  const int rings = std::max(3, int(std::lround(std::sqrt(triangles / 4.0))));
  // For 1,000,000 triangles: 500 rings, 1000 segments and 998,000 triangles made.
  const int segments = 2 * rings;
  Mesh m;
  // The factors of phi are whole numbers, so the waves close without a step at the seam.
  auto radius = [](double theta, double phi, uint32_t k) {
    return 1 + 0.03 * std::sin(7 * theta) * std::cos(5 * phi) + 0.01 * std::sin(23 * phi + 3 * theta) +
           0.001 * jitter(k);
  };
  push(m, 0, radius(0, 0, 0), 0);
  for (int r = 1; r < rings; ++r) {
    const double theta = kPi * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double phi = 2 * kPi * s / segments;
      const double rad = radius(theta, phi, uint32_t(r * segments + s));
      push(m, rad * std::sin(theta) * std::cos(phi), rad * std::cos(theta), rad * std::sin(theta) * std::sin(phi));
    }
  }
  const unsigned south = unsigned(m.vertexCount());
  push(m, 0, -radius(kPi, 0, 1u << 31), 0);
  // Point 0 is the north pole, hence the 1; the remainder joins the last segment to the first. The
  // triangles below all face outward.
  auto ringPoint = [&](int r, int s) { return unsigned(1 + (r - 1) * segments + (s % segments)); };
  for (int s = 0; s < segments; ++s) tri(m, 0, ringPoint(1, s + 1), ringPoint(1, s));
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const unsigned a = ringPoint(r, s), b = ringPoint(r, s + 1), c = ringPoint(r + 1, s), d = ringPoint(r + 1, s + 1);
      tri(m, a, b, d);
      tri(m, a, d, c);
    }
  for (int s = 0; s < segments; ++s) tri(m, south, ringPoint(rings - 1, s), ringPoint(rings - 1, s + 1));
  return m;
}

Mesh terrain(int triangles) {
  // For 1,000,000 triangles: 500 rows by 1000 columns of square cells, two triangles each.
  const int rows = std::max(1, int(std::lround(std::sqrt(triangles / 4.0))));
  const int cols = 2 * rows;
  Mesh m;
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= cols; ++i) {
      const double x = 2.0 * i / cols, z = 1.0 * j / rows;
      const double h = 0.08 * std::sin(5 * x) * std::cos(7 * z) + 0.02 * std::sin(31 * x + 17 * z) +
                       0.0005 * jitter(uint32_t(j * (cols + 1) + i));
      push(m, x, h, z);
    }
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const unsigned a = unsigned(j * (cols + 1) + i), b = a + 1, c = a + unsigned(cols + 1), d = c + 1;
      tri(m, a, c, d);
      tri(m, a, d, b);
    }
  return m;
}

// Both directions are needed: one alone would miss parts that only the other mesh has.
double hausdorff(const Mesh& a, const Mesh& b) { return std::max(oneWay(a, b), oneWay(b, a)); }

const Mesh& input(int kind) {
  // Both meshes are built on the first call, whichever kind is asked for, so call this before
  // timing starts.
  static const Mesh sphere = noisySphere(kInputTriangles);
  static const Mesh land = terrain(kInputTriangles);
  return kind == 0 ? sphere : land;
}

void report(benchmark::State& state, const Mesh& in, const Mesh& out) {
  state.SetLabel(state.range(0) == 0 ? "noisy sphere" : "terrain");
  state.counters["triangles"] = out.triangleCount();
  state.counters["hausdorff"] = hausdorff(in, out);
}

void meshes(benchmark::internal::Benchmark* b) {
  // The arguments 0 and 1 are the kinds input() takes; each measurement is a single pass in
  // wall-clock time.
  b->ArgName("mesh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}

}  // namespace decimbench
