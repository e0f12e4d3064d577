// Closest-hit rays per second through the scene intersection, on scenes of
// 10^3, 10^5 and 10^6 triangles: a tessellated sphere inside a random soup
// in the unit cube, seen by 10^6 primary rays of a 1000 x 1000 pinhole
// camera and by 10^6 random rays.  The triangles and grids are built once
// per scene and timed apart.  Beside Embree 3 on the same triangles and
// rays (rtcIntersect1 on one triangle geometry, one thread) in the same run,
// with our time over Embree's as a counter and the share of rays both
// answer alike (hit or miss, and depth within the grid walk's tolerance);
// the triangle set-up with its grid beside Embree's scene build likewise.
// The same rays through the scene scaled by 2^-20 and 2^17, beside the
// scene at its own size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "kyrelrender/ray.h"
#include "render_fixture.h"

#ifdef KYREL_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

constexpr int kSide = 1000;  // the camera's pixels per side
constexpr int kRays = kSide * kSide;
constexpr float kSphereShare = 0.2f;  // of the triangles; the soup takes the rest
constexpr float kSphereRadius = 0.3f;
constexpr int kRenderBothSides = 3;  // object flags: Embree hits both sides too

struct Triangles {
  std::vector<float> points;  // 3 per point, one spare float for Embree's 16-byte loads
  std::vector<int32_t> faces;  // 3 per triangle
  int count() const { return int(faces.size() / 3); }
};

// A UV sphere of about `wanted` triangles centred in the cube, then a soup
// of small random triangles up to `total`.
Triangles makeScene(int total) {
  Triangles s;
  const int wanted = std::max(8, int(float(total) * kSphereShare));
  const int segments = std::max(4, int(std::sqrt(float(wanted))));
  const int rings = std::max(2, wanted / (2 * segments));
  const double pi = std::acos(-1.0);
  for (int r = 0; r <= rings; ++r)
    for (int k = 0; k <= segments; ++k) {
      const double theta = pi * r / rings, phi = 2 * pi * k / segments;
      s.points.insert(s.points.end(), {float(0.5 + kSphereRadius * std::sin(theta) * std::cos(phi)),
                                       float(0.5 + kSphereRadius * std::sin(theta) * std::sin(phi)),
                                       float(0.5 + kSphereRadius * std::cos(theta))});
    }
  for (int r = 0; r < rings && s.count() < total; ++r)
    for (int k = 0; k < segments && s.count() + 2 <= total; ++k) {
      const int a = r * (segments + 1) + k, b = a + segments + 1;
      s.faces.insert(s.faces.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  std::mt19937 rng{uint32_t(total)};
  std::uniform_real_distribution<float> unit(0, 1), jitter(-1, 1);
  const float size = 0.6f / std::cbrt(float(total));
  while (s.count() < total) {
    const float c[3] = {unit(rng), unit(rng), unit(rng)};
    const int base = int(s.points.size() / 3);
    for (int corner = 0; corner < 3; ++corner)
      for (int k = 0; k < 3; ++k) s.points.push_back(c[k] + size * jitter(rng));
    s.faces.insert(s.faces.end(), {base, base + 1, base + 2});
  }
  s.points.push_back(0);
  return s;
}

struct Rays {
  std::vector<float> origins, directions;  // 3 per ray, unit directions
};

// A pinhole camera at (0.5, 0.5, 3) looking at the cube's centre with a
// field of view that just holds the cube.
Rays primaryRays() {
  Rays r;
  const float eye[3] = {0.5f, 0.5f, 3};
  const float half = std::tan(0.5f * 0.5f);  // half the field of view, 0.5 radians in all
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      float d[3] = {half * (2 * (float(i) + 0.5f) / kSide - 1), half * (1 - 2 * (float(j) + 0.5f) / kSide), -1};
      const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int k = 0; k < 3; ++k) {
        r.origins.push_back(eye[k]);
        r.directions.push_back(d[k] / l);
      }
    }
  return r;
}

// Origins in the cube widened by a quarter on each side, directions
// uniform over the sphere.
Rays randomRays() {
  Rays r;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> position(-0.25f, 1.25f);
  std::normal_distribution<float> normal;
  for (int i = 0; i < kRays; ++i) {
    float d[3];
    float l = 0;
    while (l < 1e-3f) {
      for (float& c : d) c = normal(rng);
      l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    for (int k = 0; k < 3; ++k) {
      r.origins.push_back(position(rng));
      r.directions.push_back(d[k] / l);
    }
  }
  return r;
}

const Triangles& scene(int total) {
  static std::map<int, std::unique_ptr<Triangles>> made;
  auto& slot = made[total];
  if (!slot) slot = std::make_unique<Triangles>(makeScene(total));
  return *slot;
}

const Rays& rays(int kind) {
  static const Rays primary = primaryRays(), random = randomRays();
  return kind == 0 ? primary : random;
}

// Our side: the triangles as one render object, prepared for tracing.
struct OurScene {
  rendertest::Context ctx;
  rt_object* object = nullptr;

  // prepared false: the object is given, its triangles and grid not yet
  // built (prepare() builds them the first time).
  explicit OurScene(const Triangles& t, bool prepared = true) {
    ctx.c.traced_rays = 1;
    object = rt_get_object(ctx.get(), 1);
    rt_object_interface(object, RT_OBJECT_FLAGS, kRenderBothSides, RT_OBJECT_N_POINTS,
                        int((t.points.size() - 1) / 3), RT_OBJECT_N_FACES, t.count(), RT_OBJECT_FACE_TYPE,
                        int(RT_FACES_TRIANGLES), RT_OBJET_POINTS, t.points.data(), RT_OBJECT_FACES,
                        t.faces.data(), RT_END);
    if (prepared) prepare();
  }

  void prepare() { rt_prepare_triangles(ctx.get()); }

  void rebuild() {
    object->flags |= RT_OBJECT_GEOMETRY_CHANGED;
    rt_prepare_triangles(ctx.get());
  }

  // Depth of the nearest hit of ray i, infinity for a miss.
  float trace(const Rays& r, int i) {
    rt_shading_record ray{};
    for (int k = 0; k < 3; ++k) {
      ray.origin[k] = r.origins[3 * size_t(i) + size_t(k)];
      ray.direction[k] = r.directions[3 * size_t(i) + size_t(k)];
    }
    ray.max_distance = 1e30f;
    ray.origin_face = -1;
    return rt_intersect_scene(&ray, ctx.c.objects, 0) ? ray.depth : std::numeric_limits<float>::infinity();
  }
};

void BM_GridBuild(benchmark::State& state) {
  const Triangles& t = scene(int(state.range(0)));
  OurScene ours(t);
  for (auto _ : state) ours.rebuild();
  state.counters["triangles_per_s"] =
      benchmark::Counter(double(t.count()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["grid_cells"] = ours.object->grid
                                     ? double(ours.object->grid->nx) * ours.object->grid->ny * ours.object->grid->nz
                                     : 0;
  state.counters["grid_entries"] = ours.object->grid ? double(ours.object->grid->entry_count) : 0;
}
BENCHMARK(BM_GridBuild)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// range(0): triangles; range(1): 0 primary rays, 1 random rays.
void BM_Rays(benchmark::State& state) {
  OurScene ours(scene(int(state.range(0))));
  const Rays& r = rays(int(state.range(1)));
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int i = 0; i < kRays; ++i) hits += std::isfinite(ours.trace(r, i));
  }
  state.counters["rays_per_s"] = benchmark::Counter(double(kRays), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hit_share"] = double(hits) / kRays;
}
BENCHMARK(BM_Rays)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"triangles", "random"})
    ->Unit(benchmark::kMillisecond);

// Every ray of ourRays traced through ours beside every ray of theirRays
// through theirs (benchtiming::timePair), the depths kept.
template <class Ours, class Theirs>
void traceBoth(benchmark::State& state, const std::string& peer, Ours& ours, const Rays& ourRays, Theirs& theirs,
               const Rays& theirRays, std::vector<float>* ourDepth, std::vector<float>* theirDepth) {
  ourDepth->assign(kRays, 0);
  theirDepth->assign(kRays, 0);
  benchtiming::timePair(
      state, kRays, "rays", peer,
      [&] {
        for (int i = 0; i < kRays; ++i) (*ourDepth)[size_t(i)] = ours.trace(ourRays, i);
      },
      [&] {
        for (int i = 0; i < kRays; ++i) (*theirDepth)[size_t(i)] = theirs.trace(theirRays, i);
      });
}

// The scene scaled by factor, each point rounded once.
Triangles scaled(const Triangles& t, float factor) {
  Triangles out = t;
  for (float& v : out.points) v *= factor;
  return out;
}

// The 10^5-triangle scene and the primary rays scaled by 2^range(0) beside
// the same at the scene's own size, in the same run: the grid's lengths
// are shares of the object, so every scale walks the same cells (the
// counter ours_over_unit near 1) and meets the same triangles at the
// scaled depth (alike_share 1).
void BM_RaysAtScale(benchmark::State& state) {
  constexpr int kTriangles = 100000;
  const float factor = std::ldexp(1.0f, int(state.range(0)));
  const Triangles& unit = scene(kTriangles);
  OurScene atUnit(unit), atScale(scaled(unit, factor));
  Rays r = rays(0);
  for (float& o : r.origins) o *= factor;
  std::vector<float> unitDepth, scaledDepth;
  traceBoth(state, "unit", atScale, r, atUnit, rays(0), &scaledDepth, &unitDepth);
  int64_t same = 0;
  for (size_t i = 0; i < unitDepth.size(); ++i) same += unitDepth[i] * factor == scaledDepth[i];
  state.counters["alike_share"] = double(same) / kRays;
}
BENCHMARK(BM_RaysAtScale)->Arg(-20)->Arg(17)->ArgName("scale_exponent")->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef KYREL_HAVE_EMBREE
// Embree's side: one device of one thread, one triangle geometry over the
// same points and faces (shared, not copied).
class EmbreeScene {
 public:
  // built false: the device only, the scene left to build().
  explicit EmbreeScene(const Triangles& t, bool built = true) : triangles_(t) {
    device_ = rtcNewDevice("threads=1");
    if (device_ && built) build();
  }
  ~EmbreeScene() {
    if (scene_) rtcReleaseScene(scene_);
    if (device_) rtcReleaseDevice(device_);
  }
  EmbreeScene(const EmbreeScene&) = delete;
  EmbreeScene& operator=(const EmbreeScene&) = delete;
  bool ready() const { return device_ != nullptr; }

  void build() {
    if (scene_) rtcReleaseScene(scene_);
    scene_ = rtcNewScene(device_);
    RTCGeometry g = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, triangles_.points.data(), 0,
                               3 * sizeof(float), (triangles_.points.size() - 1) / 3);
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, triangles_.faces.data(), 0,
                               3 * sizeof(int32_t), size_t(triangles_.count()));
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene_, g);
    rtcReleaseGeometry(g);
    rtcCommitScene(scene_);
  }

  float trace(const Rays& r, int i) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    const float* o = &r.origins[3 * size_t(i)];
    const float* d = &r.directions[3 * size_t(i)];
    rh.ray.org_x = o[0], rh.ray.org_y = o[1], rh.ray.org_z = o[2];
    rh.ray.dir_x = d[0], rh.ray.dir_y = d[1], rh.ray.dir_z = d[2];
    rh.ray.tnear = 0;
    rh.ray.tfar = std::numeric_limits<float>::infinity();
    rh.ray.mask = ~0u;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene_, &context, &rh);
    return rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? std::numeric_limits<float>::infinity() : rh.ray.tfar;
  }

 private:
  const Triangles& triangles_;
  RTCDevice device_ = nullptr;
  RTCScene scene_ = nullptr;
};

// True when Embree made its device; otherwise the benchmark is marked
// skipped and false.
bool readyOrSkipped(benchmark::State& state, const EmbreeScene& embree) {
  if (embree.ready()) return true;
  state.SkipWithError("no Embree device");
  return false;
}

void BM_EmbreeBuild(benchmark::State& state) {
  const Triangles& t = scene(int(state.range(0)));
  EmbreeScene embree(t);
  if (!readyOrSkipped(state, embree)) return;
  for (auto _ : state) embree.build();
  state.counters["triangles_per_s"] =
      benchmark::Counter(double(t.count()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EmbreeBuild)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Both sides' first build of the scene (ours into new blocks), then their
// rebuilds (ours into the blocks of the grid it replaces): the first builds
// in the counters ours_cold_ms, embree_cold_ms and cold_ours_over_embree,
// the rebuilds in the time and the other counters.
void BM_GridBuildBesideEmbree(benchmark::State& state) {
  const Triangles& t = scene(int(state.range(0)));
  OurScene ours(t, false);
  EmbreeScene embree(t, false);
  if (!readyOrSkipped(state, embree)) return;
  const double oursFirst = benchtiming::seconds([&] { ours.prepare(); });
  const double embreeFirst = benchtiming::seconds([&] { embree.build(); });
  benchtiming::timePair(
      state, double(t.count()), "triangles", "embree", [&] { ours.rebuild(); }, [&] { embree.build(); });
  state.counters["ours_cold_ms"] = 1e3 * oursFirst;
  state.counters["embree_cold_ms"] = 1e3 * embreeFirst;
  state.counters["cold_ours_over_embree"] = embreeFirst > 0 ? oursFirst / embreeFirst : 0;
}
BENCHMARK(BM_GridBuildBesideEmbree)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Depths within the walk's tolerance of each other.
bool alike(float a, float b, float tolerance) {
  if (std::isinf(a) || std::isinf(b)) return std::isinf(a) && std::isinf(b);
  return std::fabs(a - b) <= tolerance;
}

void BM_RaysBesideEmbree(benchmark::State& state) {
  const Triangles& t = scene(int(state.range(0)));
  OurScene ours(t);
  EmbreeScene embree(t);
  if (!readyOrSkipped(state, embree)) return;
  const Rays& r = rays(int(state.range(1)));
  std::vector<float> ourDepth, embreeDepth;
  traceBoth(state, "embree", ours, r, embree, r, &ourDepth, &embreeDepth);
  int64_t same = 0;
  const float tolerance = ours.object->grid ? ours.object->grid->walk_tolerance : 0;
  for (size_t i = 0; i < ourDepth.size(); ++i) same += alike(ourDepth[i], embreeDepth[i], tolerance);
  state.counters["alike_share"] = double(same) / kRays;
}
BENCHMARK(BM_RaysBesideEmbree)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"triangles", "random"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
