// Layer shading, shaded points per second, for a material with one layer of
// each kind (an image mapping, a 2D texture, a solid texture, a solid bump)
// and with all four.  No packaged library shades these layers, so every run
// also shades the bare material (no layers: the property copy and the call)
// on the same points, and reports the layered time over the bare time: the
// cost of the layers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "kyrelrender/shade.h"
#include "render_fixture.h"

namespace {

constexpr int kPoints = 4096;
constexpr int kImageSide = 256;

enum Layers { kImageLayer = 1, kTexture2DLayer = 2, kSolidLayer = 4, kBumpLayer = 8 };

struct LayerScene {
  rendertest::Context ctx;
  rendertest::Picture picture{kImageSide, kImageSide, RT_PIXELS_RGBA,
                              std::vector<unsigned char>(size_t(kImageSide) * kImageSide * 4)};
  rt_material* bare;
  rt_material* layered;
  std::vector<float> points;

  explicit LayerScene(int layers)
      : bare(rt_new_material(ctx.get(), "bare")), layered(rt_new_material(ctx.get(), "layered")) {
    std::mt19937 random(95);
    for (unsigned char& b : picture.bytes) b = static_cast<unsigned char>(random());
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int i = 0; i < 3 * kPoints; ++i) points.push_back(unit(random));
    if (layers & kImageLayer) {
      rt_mapping* m = mappingLayer(1, 2);
      m->projection = RT_PROJECT_PLANAR;
      m->repeat_u = m->repeat_v = 2;
      m->sample_flags |= RT_SAMPLE_WRAP_U | RT_SAMPLE_WRAP_V;
    }
    if (layers & kTexture2DLayer) {
      rt_mapping* m = mappingLayer(6, 3);
      m->projection = RT_PROJECT_SPHERICAL;
      rt_mapping_new_texture2d(m)->type = 3;
    }
    if (layers & kSolidLayer) rt_layer_new_texture3d(layer(4, 2));  // turbulent rings, 4 octaves
    if (layers & kBumpLayer) rt_layer_new_texture3d(layer(7, 1))->type = 9;
    rt_prepare_material(bare);
    rt_prepare_material(layered);
    // The image is the scene's own: the preparation found no image by name.
    for (rt_layer* l = layered->layers; l; l = l->next)
      if (auto* m = rt_layer_get_mapping(l); m && !m->texture2d) m->image = &picture.im;
  }
  rt_layer* layer(int channel, int blend) {
    rt_layer* l = rt_insert_layer(layered, 1 << 20);
    l->channel = channel;
    l->blend = blend;
    return l;
  }
  rt_mapping* mappingLayer(int channel, int blend) { return rt_layer_new_mapping(layer(channel, blend)); }

  void shadeAll(rt_material* material) {
    rt_shading_record r{};
    for (int i = 0; i < kPoints; ++i) {
      rt_load_properties(&r, material);
      r.normal[0] = r.normal[1] = 0;
      r.normal[2] = 1;
      rt_shade_layers(&r, &points[3 * size_t(i)], 0);
      benchmark::DoNotOptimize(r.properties);
    }
  }
};

double secondsOf(LayerScene& scene, rt_material* material) {
  const auto start = std::chrono::steady_clock::now();
  scene.shadeAll(material);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ShadeLayers(benchmark::State& state) {
  LayerScene scene(int(state.range(0)));
  double layered = 0, bare = 0;
  for (auto _ : state) {
    const double t = secondsOf(scene, scene.layered);
    bare += secondsOf(scene, scene.bare);
    layered += t;
    state.SetIterationTime(t);
  }
  const double points = double(state.iterations()) * kPoints;
  state.counters["layered_points_per_s"] = points / layered;
  state.counters["bare_points_per_s"] = points / bare;
  state.counters["layered_over_bare"] = layered / bare;
}

}  // namespace

BENCHMARK(BM_ShadeLayers)
    ->ArgName("layers")
    ->Arg(kImageLayer)
    ->Arg(kTexture2DLayer)
    ->Arg(kSolidLayer)
    ->Arg(kBumpLayer)
    ->Arg(kImageLayer | kTexture2DLayer | kSolidLayer | kBumpLayer)
    ->UseManualTime();
