// The light-map pass in triangles per second: a 1024 x 1024 map of a
// height field of 10^6 triangles seen from a spot light above it, beside
// Mesa's off-screen renderer drawing the same indexed triangles from the
// same light camera into a 1024 x 1024 depth buffer, both in one thread
// (LP_NUM_THREADS=1), timed in the same run with our time over Mesa's as a counter.
// Each side also reports the share of the map its depths cover.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench_timing.h"
#include "kyrelrender/camera.h"
#include "kyrelrender/light.h"
#include "kyrelrender/lightmap.h"
#include "kyrelrender/object.h"
#include "render_fixture.h"

#ifdef KYREL_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace {

constexpr int kMapSide = 1024;
constexpr int kColumns = 1000, kRows = 500;  // quads, two triangles each
constexpr int64_t kTriangles = 2 * int64_t(kColumns) * kRows;
constexpr float kExtent = 10;     // the field spans -kExtent..kExtent in x and z
constexpr float kLightHeight = 20;
constexpr float kMapField = 60;   // degrees: the field fits the map

// Points of the field (x, height, z) and its triangles, facing up.
struct Field {
  std::vector<float> points;
  std::vector<int32_t> triangles;
};

const Field& field() {
  static const Field f = [] {
    Field out;
    for (int j = 0; j <= kRows; ++j)
      for (int i = 0; i <= kColumns; ++i) {
        const float x = -kExtent + 2 * kExtent * float(i) / kColumns;
        const float z = -kExtent + 2 * kExtent * float(j) / kRows;
        out.points.insert(out.points.end(), {x, std::sin(x) * std::cos(0.7f * z), z});
      }
    for (int j = 0; j < kRows; ++j)
      for (int i = 0; i < kColumns; ++i) {
        const int a = j * (kColumns + 1) + i, b = a + 1, c = a + kColumns + 1, d = c + 1;
        out.triangles.insert(out.triangles.end(), {a, c, b, b, c, d});
      }
    return out;
  }();
  return f;
}

// Our scene: the field as one object and a spot light above it whose map
// is made again on every pass.
struct OurScene {
  rendertest::Context ctx;
  rt_light* light = nullptr;

  OurScene() {
    const Field& f = field();
    rt_object* o = rt_get_object(ctx.get(), 1);
    rt_object_interface(o, RT_OBJECT_N_POINTS, int(f.points.size() / 3), RT_OBJECT_N_FACES, int(kTriangles),
                        RT_OBJECT_FACE_TYPE, int(RT_FACES_TRIANGLES), RT_OBJET_POINTS, f.points.data(),
                        RT_OBJECT_FACES, f.triangles.data(), RT_OBJECT_CAST_SHADOWS, 1.0,
                        RT_OBJECT_RECEIVE_SHADOWS, 1.0, RT_END);
    ctx.c.shadows = 1;
    const float position[3] = {0, kLightHeight, 0}, target[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    light = rendertest::buildLight(ctx.get(), 1, RT_LIGHT_SPOT, position, target, RT_SHADOW_MAP);
    rt_light_interface(light, RT_LIGHT_UP, up, RT_LIGHT_CONE, double(kMapField), RT_LIGHT_SOFTNESS, 0,
                       RT_LIGHT_MAP_SIZE, kMapSide, RT_END);
    rt_light_setup(ctx.get(), light);
  }

  void pass() {
    light->change_mask |= RT_LIGHT_MAP_STALE;
    rt_make_light_maps(ctx.get());
  }

  double covered() const {
    int64_t n = 0;
    // A texel seeing one surface holds (depth + RT_NO_DEPTH) / 2.
    for (int64_t i = 0; i < int64_t(kMapSide) * kMapSide; ++i) n += light->light_map[i] < 0.75f * RT_NO_DEPTH;
    return double(n) / (double(kMapSide) * kMapSide);
  }
};

#ifdef KYREL_HAVE_OSMESA
// Mesa's side: an RGBA context with a 24-bit depth buffer, colour writes
// off, the light camera's view and projection as GL matrices.
class MesaScene {
 public:
  explicit MesaScene(const rt_camera* camera) : colour_(size_t(kMapSide) * kMapSide * 4) {
    setenv("LP_NUM_THREADS", "1", 1);
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!context_ || !OSMesaMakeCurrent(context_, colour_.data(), GL_UNSIGNED_BYTE, kMapSide, kMapSide)) return;
    glViewport(0, 0, kMapSide, kMapSide);
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The map camera's frustum, slopes per unit depth, at its near distance.
    const double nearDistance = 1, farDistance = 2 * kLightHeight;
    glFrustum(camera->frustum[0] * nearDistance, camera->frustum[1] * nearDistance,
              camera->frustum[2] * nearDistance, camera->frustum[3] * nearDistance, nearDistance, farDistance);
    // Rows right, up and the viewing axis; GL looks down -z.
    const float* r = camera->rotation;
    const float* e = camera->eye;
    GLfloat view[16] = {};
    for (int k = 0; k < 3; ++k) {
      view[4 * k + 0] = r[k];
      view[4 * k + 1] = r[3 + k];
      view[4 * k + 2] = -r[6 + k];
    }
    for (int row = 0; row < 3; ++row) {
      const float sign = row == 2 ? -1.0f : 1.0f;
      view[12 + row] = -sign * (r[3 * row] * e[0] + r[3 * row + 1] * e[1] + r[3 * row + 2] * e[2]);
    }
    view[15] = 1;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, field().points.data());
    ready_ = true;
  }
  ~MesaScene() {
    if (context_) OSMesaDestroyContext(context_);
  }
  MesaScene(const MesaScene&) = delete;
  MesaScene& operator=(const MesaScene&) = delete;
  bool ready() const { return ready_; }

  void pass() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, GLsizei(3 * kTriangles), GL_UNSIGNED_INT, field().triangles.data());
    glFinish();
  }

  double covered() const {
    GLint w = 0, h = 0, bytes = 0;
    void* depth = nullptr;
    if (!OSMesaGetDepthBuffer(context_, &w, &h, &bytes, &depth) || bytes != 4) return 0;
    const auto* d = static_cast<const uint32_t*>(depth);
    int64_t n = 0;
    for (int64_t i = 0; i < int64_t(w) * h; ++i) n += d[i] < 0xffffffu;
    return double(n) / (double(w) * h);
  }

 private:
  OSMesaContext context_ = nullptr;
  std::vector<unsigned char> colour_;
  bool ready_ = false;
};

void BM_LightMapBesideMesa(benchmark::State& state) {
  OurScene ours;
  ours.pass();  // makes the map camera the Mesa side copies
  MesaScene mesa(ours.light->map_camera);
  if (!mesa.ready()) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  benchtiming::timePair(
      state, double(kTriangles), "triangles", "mesa", [&] { ours.pass(); }, [&] { mesa.pass(); });
  state.counters["ours_covered"] = ours.covered();
  state.counters["mesa_covered"] = mesa.covered();
}
BENCHMARK(BM_LightMapBesideMesa)->UseManualTime()->Unit(benchmark::kMillisecond);
#else
// Without Mesa: our side alone.
void BM_LightMap(benchmark::State& state) {
  OurScene ours;
  for (auto _ : state) ours.pass();
  state.counters["triangles_per_s"] =
      benchmark::Counter(double(kTriangles), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["covered"] = ours.covered();
}
BENCHMARK(BM_LightMap)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
