// Render object blocks: writing and reading an object of 1M points and 1M
// triangles with every per-point array, in MB/s of block.  No packaged
// library reads these blocks, so every run also copies the same number of
// bytes with memcpy and reports the block time over the copy time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kyrelrender/object.h"
#include "kyrelrender/stream.h"
#include "render_fixture.h"

namespace {

constexpr int kPoints = 1 << 20;
constexpr int kTriangles = 1 << 20;

struct BigObject {
  rendertest::Context ctx;
  rt_object* object = rt_get_object(ctx.get(), 1);
  rt_object* target = rt_get_object(ctx.get(), 2);
  uint8_t* block = nullptr;
  int size = 0;

  BigObject() {
    std::vector<float> points(size_t(kPoints) * 3), uvs(size_t(kPoints) * 2);
    for (size_t i = 0; i < points.size(); ++i) points[i] = float(i % 1000) * 0.001f;
    for (size_t i = 0; i < uvs.size(); ++i) uvs[i] = float(i % 500) * 0.002f;
    std::vector<int> triangles(size_t(kTriangles) * 3);
    for (size_t i = 0; i < triangles.size(); ++i) triangles[i] = int((i * 7919) % kPoints);
    rt_object_interface(object, RT_OBJECT_N_POINTS, kPoints, RT_OBJECT_N_FACES, kTriangles, RT_OBJECT_FACE_TYPE,
                        int(RT_FACES_TRIANGLES), RT_OBJET_POINTS, points.data(), RT_OBJET_NORM_POINTS, points.data(),
                        RT_OBJET_UV_POINTS, uvs.data(), RT_OBJECT_FACES, triangles.data(), RT_END);
    rt_geometry& g = object->geometry[0];
    g.point_vectors = static_cast<float*>(rt_calloc(size_t(kPoints) * 3, sizeof(float)));
    g.light_factors = static_cast<float*>(rt_calloc(size_t(kPoints), sizeof(float)));
    rt_object_write(object, &block, &size);
  }
  ~BigObject() { rt_free(block); }
};

BigObject& scene() {
  static BigObject big;
  return big;
}

template <class F>
double secondsOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times op beside a memcpy of the block's bytes and reports both rates.
template <class Op>
void againstCopy(benchmark::State& state, Op op) {
  BigObject& big = scene();
  if (!big.block) {
    state.SkipWithError("the object could not be written");
    return;
  }
  std::vector<uint8_t> copy(size_t(big.size));
  double ours = 0, copied = 0;
  for (auto _ : state) {
    const double t = secondsOf(op);
    copied += secondsOf([&] {
      std::memcpy(copy.data(), big.block, copy.size());
      benchmark::ClobberMemory();
    });
    ours += t;
    state.SetIterationTime(t);
  }
  const double megabytes = double(state.iterations()) * big.size / 1e6;
  state.counters["block_MB"] = big.size / 1e6;
  state.counters["ours_MB_per_s"] = megabytes / ours;
  state.counters["memcpy_MB_per_s"] = megabytes / copied;
  state.counters["ours_over_memcpy"] = ours / copied;
}

void BM_WriteObject(benchmark::State& state) {
  againstCopy(state, [] {
    uint8_t* bytes = nullptr;
    int size = 0;
    rt_object_write(scene().object, &bytes, &size);
    benchmark::DoNotOptimize(bytes);
    rt_free(bytes);
  });
}

void BM_ReadObject(benchmark::State& state) {
  againstCopy(state, [] {
    BigObject& big = scene();
    if (rt_object_read(big.target, big.block, big.size) != 0) std::abort();
  });
}

}  // namespace

BENCHMARK(BM_WriteObject)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadObject)->UseManualTime()->Unit(benchmark::kMillisecond);
