// Lattice noise in evaluations per second: the scalar noise beside
// libnoise's one-octave gradient noise, and the 4-octave fractal sum beside
// libnoise's Perlin module (lacunarity 2, persistence 0.5), each pair timed
// on the same points in the same run with ours / libnoise as a counter; the
// vector noise and a 1024 x 1024 preview of the default pattern alone.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_timing.h"
#include "kyrelrender/context.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/noise.h"

#ifdef KYREL_HAVE_LIBNOISE
#include <libnoise/noise.h>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr int kOctaves = 4;
constexpr int kPreviewSide = 1024;

// Points of a box a few hundred lattice cells wide, with negative ones.
const std::vector<float>& points() {
  static const std::vector<float> p = [] {
    std::mt19937 rng(123);
    std::uniform_real_distribution<float> coordinate(-200, 200);
    std::vector<float> out(3 * size_t(kPoints));
    for (float& c : out) c = coordinate(rng);
    return out;
  }();
  return p;
}

using benchtiming::seconds;

float ourNoisePass() {
  const std::vector<float>& p = points();
  float sum = 0;
  for (int i = 0; i < kPoints; ++i) sum += rt_noise3(&p[3 * size_t(i)]);
  return sum;
}

float ourFractalPass() {
  const std::vector<float>& p = points();
  float sum = 0;
  for (int i = 0; i < kPoints; ++i) sum += rt_fractal3(&p[3 * size_t(i)], kOctaves);
  return sum;
}

// Times both passes in every iteration; the reported time is the sum, the
// counters give each side's rate and their ratio over the whole run.
template <class Ours, class Theirs>
void paired(benchmark::State& state, Ours&& ours, Theirs&& theirs) {
  rt_noise_init();
  double oursTotal = 0, theirsTotal = 0;
  for (auto _ : state) {
    const double a = seconds([&] { benchmark::DoNotOptimize(ours()); });
    const double b = seconds([&] { benchmark::DoNotOptimize(theirs()); });
    oursTotal += a;
    theirsTotal += b;
    state.SetIterationTime(a + b);
  }
  const double evaluations = double(state.iterations()) * kPoints;
  state.counters["ours_per_s"] = evaluations / oursTotal;
  state.counters["libnoise_per_s"] = evaluations / theirsTotal;
  state.counters["ours_over_libnoise"] = oursTotal / theirsTotal;
}

#ifdef KYREL_HAVE_LIBNOISE
void BM_Noise3BesideLibnoise(benchmark::State& state) {
  paired(state, ourNoisePass, [] {
    const std::vector<float>& p = points();
    double sum = 0;
    for (size_t i = 0; i < 3 * size_t(kPoints); i += 3) sum += noise::GradientCoherentNoise3D(p[i], p[i + 1], p[i + 2]);
    return sum;
  });
}
BENCHMARK(BM_Noise3BesideLibnoise)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Fractal3BesideLibnoise(benchmark::State& state) {
  noise::module::Perlin perlin;
  perlin.SetOctaveCount(kOctaves);
  perlin.SetLacunarity(2);
  perlin.SetPersistence(0.5);
  paired(state, ourFractalPass, [&] {
    const std::vector<float>& p = points();
    double sum = 0;
    for (size_t i = 0; i < 3 * size_t(kPoints); i += 3) sum += perlin.GetValue(p[i], p[i + 1], p[i + 2]);
    return sum;
  });
}
BENCHMARK(BM_Fractal3BesideLibnoise)->UseManualTime()->Unit(benchmark::kMillisecond);
#else
void BM_Noise3(benchmark::State& state) {
  rt_noise_init();
  for (auto _ : state) benchmark::DoNotOptimize(ourNoisePass());
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Noise3)->Unit(benchmark::kMillisecond);

void BM_Fractal3(benchmark::State& state) {
  rt_noise_init();
  for (auto _ : state) benchmark::DoNotOptimize(ourFractalPass());
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Fractal3)->Unit(benchmark::kMillisecond);
#endif

void BM_VNoise3(benchmark::State& state) {
  rt_noise_init();
  const std::vector<float>& p = points();
  float v[3];
  for (auto _ : state)
    for (int i = 0; i < kPoints; ++i) benchmark::DoNotOptimize(rt_vnoise3(v, &p[3 * size_t(i)]));
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_VNoise3)->Unit(benchmark::kMillisecond);

// The default 2D texture: rings disturbed by 4 octaves of fractal noise.
void BM_PreviewOfRings(benchmark::State& state) {
  rt_context context{};
  rt_texture2d* texture = rt_alloc_texture2d(&context);
  std::vector<unsigned char> pixels(size_t(kPreviewSide) * kPreviewSide * 4);
  for (auto _ : state) {
    rt_texture2d_render_preview(texture, pixels.data(), kPreviewSide, kPreviewSide, 1);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kPreviewSide) * kPreviewSide);
  rt_free_texture2d(&texture);
}
BENCHMARK(BM_PreviewOfRings)->Unit(benchmark::kMillisecond);

}  // namespace
