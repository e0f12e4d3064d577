// Free-form deformation: NFFDUpdateCoord of 1,000,000 points in a twisted
// 4 x 4 x 4 cubic lattice (one span each way, so each point is a full
// 64-term evaluation), and NFFDInit of 100,000 points (each inverted by
// Newton).  No public library does this; the rate is points per second.
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "geokern/binding.h"
#include "geokern/ffd.h"
#include "geokern/object.h"
#include "bench_host.h"
#include "kyrelhost/host.h"

namespace {

constexpr int kUpdatePoints = 1000000;
constexpr int kInitPoints = 100000;
const int kDegrees[3] = {3, 3, 3};
const int kCounts[3] = {4, 4, 4};

// The stand-in host with a window, and no progress display.
void ensureWindow() { benchmark::DoNotOptimize(benchhost::quietWindow()); }

// An open curve through the corners of a 100-unit cube and n - 8 points
// drawn inside.
GEN3D* pointCloud(int n) {
  std::vector<POINT3D> pts;
  for (int c = 0; c < 8; ++c) pts.push_back({100.0f * (c >> 2 & 1), 100.0f * (c >> 1 & 1), 100.0f * (c & 1)});
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> d(1, 99);
  while (int(pts.size()) < n) pts.push_back({d(rng), d(rng), d(rng)});
  return Cree_forme_courbe(pts.data(), n, 1);
}

void setRate(benchmark::State& state, int points) {
  state.counters["points"] = benchmark::Counter(double(points), benchmark::Counter::kIsIterationInvariantRate);
}

void updateCoord(benchmark::State& state) {
  ensureWindow();
  GEN3D* tree = pointCloud(kUpdatePoints);
  NFFD_INFO info{};
  NFFDInit(&info, nullptr, 0, tree, kDegrees, kCounts);
  auto* vol = static_cast<PATCH3*>(info.lattice);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) {
        POINT4D& Q = vol->ctrlPts[i][j][k];
        const double a = 0.3 * k, x = Q.x - 50, y = Q.y - 50;
        Q.x = float(50 + x * std::cos(a) - y * std::sin(a));
        Q.y = float(50 + x * std::sin(a) + y * std::cos(a));
      }
  for (auto _ : state) {
    NFFDUpdateCoord(0, &info);
    benchmark::ClobberMemory();
  }
  setRate(state, kUpdatePoints);
  NFFDFree(&info);
  NFFDFreeTags(tree);
  Free_GEN3D(tree);
}

void init(benchmark::State& state) {
  ensureWindow();
  GEN3D* tree = pointCloud(kInitPoints);
  for (auto _ : state) {
    NFFD_INFO info{};
    benchmark::DoNotOptimize(NFFDInit(&info, nullptr, 0, tree, kDegrees, kCounts));
    NFFDFree(&info);
    NFFDFreeTags(tree);
  }
  setRate(state, kInitPoints);
  Free_GEN3D(tree);
}

BENCHMARK(updateCoord)->Unit(benchmark::kMillisecond);
BENCHMARK(init)->Unit(benchmark::kMillisecond);

}  // namespace
