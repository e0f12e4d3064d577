// Polygons made in code, shared by the tests and the benchmarks.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "geokern/types.h"

namespace polytest {

// A wavy circle of n vertices (anticlockwise) with `holes` square holes
// (clockwise) on a ring inside it, spaced so that they never touch.
inline std::vector<std::vector<POINT3D>> wavePolygon(int n, int holes) {
  const double pi = std::acos(-1.0);
  std::vector<std::vector<POINT3D>> contours(1);
  for (int i = 0; i < n; ++i) {
    const double t = 2 * pi * i / n;
    const double r = 100.0 + 4.0 * std::sin(17 * t);
    contours[0].push_back({float(r * std::cos(t)), float(r * std::sin(t)), 0});
  }
  for (int h = 0; h < holes; ++h) {
    const double t = 2 * pi * h / holes;
    const double cx = 50 * std::cos(t), cy = 50 * std::sin(t), s = std::fmin(10.0, 90.0 / holes);
    contours.push_back({{float(cx - s), float(cy - s), 0},
                        {float(cx - s), float(cy + s), 0},
                        {float(cx + s), float(cy + s), 0},
                        {float(cx + s), float(cy - s), 0}});
  }
  return contours;
}

// A star of n vertices (n even, anticlockwise): every other vertex on the
// inner circle, a reflex corner each.
inline std::vector<POINT3D> starOutline(int n) {
  const double pi = std::acos(-1.0);
  std::vector<POINT3D> ring;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * pi * i / n, r = i % 2 ? 30.0 : 100.0;
    ring.push_back({float(r * std::cos(t)), float(r * std::sin(t)), 0});
  }
  return ring;
}

// A comb of n / 4 teeth of height 10 on a base of height 1 (anticlockwise,
// n a multiple of 4): two reflex corners per tooth gap.
inline std::vector<POINT3D> combOutline(int n) {
  const int teeth = n / 4;
  std::vector<POINT3D> ring = {{0, 0, 0}, {float(2 * teeth - 1), 0, 0}};
  for (int i = teeth - 1; i >= 0; --i) {
    ring.push_back({float(2 * i + 1), 10, 0});
    ring.push_back({float(2 * i), 10, 0});
    if (i > 0) {
      ring.push_back({float(2 * i), 1, 0});
      ring.push_back({float(2 * i - 1), 1, 0});
    }
  }
  return ring;
}

// One count-prefixed ring over the contours' points (numbered contour
// after contour) in which each hole hangs on a bridge from the outline
// vertex nearest to it, each outline vertex carrying at most one hole.
inline std::vector<int> bridgedRing(const std::vector<std::vector<POINT3D>>& contours) {
  const int outline = int(contours[0].size());
  // For each hole: the outline vertex and hole vertex closest together.
  std::vector<std::pair<int, int>> attach(contours.size(), {-1, -1});
  std::vector<bool> taken(outline, false);
  int base = outline;
  std::vector<int> bases(contours.size(), 0);
  const POINT3D* outer = contours[0].data();
  for (size_t h = 1; h < contours.size(); ++h) {
    bases[h] = base;
    double best = 1e300;
    const POINT3D* hole = contours[h].data();
    const size_t size = contours[h].size();
    for (int o = 0; o < outline; ++o) {
      if (taken[o]) continue;
      for (size_t k = 0; k < size; ++k) {
        const double dx = outer[o].x - hole[k].x, dy = outer[o].y - hole[k].y;
        if (dx * dx + dy * dy < best) {
          best = dx * dx + dy * dy;
          attach[h] = {o, int(k)};
        }
      }
    }
    taken[attach[h].first] = true;
    base += int(contours[h].size());
  }
  std::vector<int> ring = {0};
  for (int o = 0; o < outline; ++o) {
    ring.push_back(o);
    for (size_t h = 1; h < contours.size(); ++h) {
      if (attach[h].first != o) continue;
      const int m = int(contours[h].size());
      for (int k = 0; k <= m; ++k) ring.push_back(bases[h] + (attach[h].second + k) % m);
      ring.push_back(o);
    }
  }
  ring[0] = int(ring.size()) - 1;
  return ring;
}

}  // namespace polytest
