// Bilinear image sampling, samples per second, beside the plain reference
// filter of the tests on the same images and points.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kyrelrender/image.h"
#include "reference_sampler.h"

namespace {

constexpr int kSide = 512;
constexpr int kPoints = 4096;

struct Scene {
  std::vector<unsigned char> bytes;
  rt_image image{};
  std::vector<float> u, v;
  explicit Scene(int type) {
    // Grey and palette images both take one byte per pixel, so the buffer runs from 512 * 512 =
    // 262,144 bytes up to 1,048,576 for RGBA.
    const int bpp = type == RT_PIXELS_RGBA ? 4 : type == RT_PIXELS_RGB ? 3 : 1;
    // The fixed seed gives both benchmarks the same image and points for a given type, which keeps
    // their rates comparable.
    std::mt19937 rng(29);
    bytes.resize(size_t(kSide) * kSide * bpp);
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    for (auto& b : image.palette) b = static_cast<unsigned char>(rng());
    image.width = image.height = kSide;
    image.pixel_type = type;
    // The image borrows the vector's storage, so bytes must not be resized afterwards, and a
    // copied Scene would still point into the original's buffer.
    image.pixels = bytes.data();
    std::uniform_real_distribution<float> unit(0, 1);
    for (int i = 0; i < kPoints; ++i) {
      u.push_back(unit(rng));
      v.push_back(unit(rng));
    }
  }
};

void BM_Sample(benchmark::State& state) {
  const Scene scene(int(state.range(0)));
  float rgba[4];
  for (auto _ : state)
    for (int i = 0; i < kPoints; ++i) {
      rt_image_sample(&scene.image, scene.u[i], scene.v[i], RT_SAMPLE_FILTER, rgba);
      benchmark::DoNotOptimize(rgba);
    }
  // One iteration samples all 4096 points, hence the factor.
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_ReferenceSample(benchmark::State& state) {
  const Scene scene(int(state.range(0)));
  float rgba[4];
  for (auto _ : state)
    for (int i = 0; i < kPoints; ++i) {
      rendertest::referenceSample(scene.image, scene.u[i], scene.v[i], rgba);
      // Forces each result to be produced, so the optimizer cannot drop the sampling.
      benchmark::DoNotOptimize(rgba);
    }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

}  // namespace

// Argument: the pixel type (1 RGBA, 2 RGB, 3 grey, 4 palette).
BENCHMARK(BM_Sample)->DenseRange(RT_PIXELS_RGBA, RT_PIXELS_INDEXED);
// DenseRange includes both ends and steps by one, so the pixel type constants must stay
// consecutive.
BENCHMARK(BM_ReferenceSample)->DenseRange(RT_PIXELS_RGBA, RT_PIXELS_INDEXED);
