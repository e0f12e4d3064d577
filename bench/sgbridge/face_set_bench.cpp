// The bridge's face-set builder on grids of 40,000 and 160,000 unit quads
// (a mesh as the IGES writer exports it and a group brings back): every
// face's four segments added and closed, the set ended, its points matched
// by coordinates.  Times are warm; the first run in the process is the
// counter cold_ms.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_cold.h"
#include "sgbridge/support.h"

namespace {

// Adds side x side quads; false when a face did not close.
bool buildGrid(int side) {
  if (!xavStartFaceSet()) return false;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const float x0 = float(i), x1 = float(i + 1), y0 = float(j), y1 = float(j + 1);
      xavStartFace();
      xavAddSegment(x0, y0, 0, x1, y0, 0);
      xavAddSegment(x1, y1, 0, x1, y0, 0);
      xavAddSegment(x1, y1, 0, x0, y1, 0);
      xavAddSegment(x0, y0, 0, x0, y1, 0);
      if (!xavEndFace()) return false;
    }
  return xavEndFaceSet() != nullptr;
}

void BM_FaceSetQuads(benchmark::State& state) {
  const int side = int(state.range(0));
  const auto once = [&] {
    if (!buildGrid(side)) state.SkipWithError("a face did not close");
    xavDestroyFaceSet();
  };
  benchcold::firstRun(state, "quads" + std::to_string(side), once);
  for (auto _ : state) once();
  state.counters["quads"] = double(side) * side;
}

BENCHMARK(BM_FaceSetQuads)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
