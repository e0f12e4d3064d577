// Ray-traced shadow tests: one hard ray towards the light, a pattern of
// rays over a disc around it (an area light), one ray filtered through
// transparent surfaces, and both combined.
//
// Shadow rays start a hundred offset epsilons above the shaded point, the
// point first lifted onto the smooth surface its corner normals describe,
// and end at the light; the intersection tries the light's last occluder first.
// The disc samples follow a fixed pattern of up to 19 points, each moved by
// a jitter drawn from random table A; after the first seven samples a test
// stops when all seven or none were blocked.  Filtered rays walk from one
// blocker to the next, multiplying the colour they let through.
#include <algorithm>
#include <cmath>

#include "kyrelrender/light.h"
#include "kyrelrender/material.h"
#include "kyrelrender/ray.h"
#include "math/measure.h"
#include "math/vec3.h"
#include "rays/random_tables.h"

namespace {

using rt::dot3;

constexpr float kShadowOffset = 100;  // offset epsilons above the surface
// The sample points in the unit disc, taken in this order: a ring of six
// and the centre, a ring of six turned half-way between, six closer in.
constexpr float kPattern[][2] = {
    {0.75f, 0.433f},  {0, 0.866f},       {-0.75f, 0.433f},  {-0.75f, -0.433f}, {0, -0.866f},
    {0.75f, -0.433f}, {0, 0},            {0.75f, 0},        {0.375f, 0.65f},   {-0.375f, 0.65f},
    {-0.75f, 0},      {-0.375f, -0.65f}, {0.375f, -0.65f},  {0.375f, 0.216f},  {0, 0.433f},
    {-0.375f, 0.217f}, {-0.375f, -0.216f}, {0, -0.433f},     {0.375f, -0.217f},
};
constexpr int kPatternSize = int(sizeof kPattern / sizeof kPattern[0]);
constexpr int kFirstRound = 7;           // samples before the early stops
constexpr float kFrameFloor = 0.001f;    // |(L.y, L.z)| below: the frame is built around y instead
constexpr float kOpaqueBelow = 0.001f;   // filtered colour below this in every component: nothing arrives

// The shadow ray of the record towards the light, with the light's cached
// occluder to try first.
rt_shading_record shadowTemplate(const rt_light* light, const rt_shading_record* record) {
  rt_shading_record ray = rt_shadow_ray(record, light);
  ray.shadow_cache = light->shadow_cache;
  return ray;
}

bool blocked(rt_shading_record& ray) { return rt_intersect_scene(&ray, ray.scene_objects, 1) != 0; }

int sampleCount(const rt_light* light) { return std::clamp(int(light->samples), 1, kPatternSize); }

// Unit direction from the shaded point to sample i of the disc of the
// light's radius around the light, facing the point.  A point within the
// radius sees the disc from inside: every sample takes the way to the
// light's centre.
void discDirection(const rt_light* light, const rt_shading_record& ray, int i, float out[3]) {
  float jx, jy;
  rt::randomTableA().nextPair(&jx, &jy);
  const float R = light->radius, D = ray.light_distance;
  const float* L = ray.light_direction;
  if (!(R < D)) {
    std::copy(L, L + 3, out);
    return;
  }
  const float sine = R / D;
  const float r = std::cos(std::asin(sine)) * R;
  const float dd = D - sine * R;
  const float sx = (light->ray_jitter * jx + kPattern[i][0]) * r;
  const float sy = (light->ray_jitter * jy + kPattern[i][1]) * r;
  // Two unit vectors u, v perpendicular to L and to each other span the disc.
  float u[3], v[3];
  const float h = std::sqrt(L[1] * L[1] + L[2] * L[2]);
  if (h >= kFrameFloor) {
    u[0] = h, u[1] = -L[0] * L[1] / h, u[2] = -L[0] * L[2] / h;
    v[0] = 0, v[1] = L[2] / h, v[2] = -L[1] / h;
  } else {
    const float g = std::sqrt(L[0] * L[0] + L[2] * L[2]);
    u[0] = -L[0] * L[1] / g, u[1] = g, u[2] = -L[1] * L[2] / g;
    v[0] = L[2] / g, v[1] = 0, v[2] = -L[0] / g;
  }
  for (int k = 0; k < 3; ++k) out[k] = sx * u[k] + sy * v[k] + dd * L[k];
  const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  for (int k = 0; k < 3; ++k) out[k] /= length;
}

// After the first round: all of it blocked gives no light, none of it
// blocked full light, and either ends the test.
bool firstRoundDecides(int i, int n, int* lit) {
  if (i != kFirstRound - 1) return false;
  if (*lit == n - kFirstRound) {
    *lit = 0;
    return true;
  }
  return *lit == n;
}

// Follows the ray through every blocker up to the light, multiplying T by
// what each lets through.  Each blocker found, when cache is given, is
// stored there.  True when a blocker was met.
bool filterThrough(rt_shading_record& ray, float T[3], rt_triangle** cache) {
  bool met = false;
  while (blocked(ray)) {
    met = true;
    if (cache) *cache = ray.hit_triangle;
    float c[3], t[3];
    rt_shadow_filter_colour(&ray, c, t);
    for (int k = 0; k < 3; ++k)
      T[k] = ray.properties.shading_model == RT_SHADING_FILTER ? T[k] * (t[k] + (1 - t[k]) * c[k])
                                                            : t[k] * ((1 - t[k]) * c[k] + T[k]);
    if (T[0] < kOpaqueBelow && T[1] < kOpaqueBelow && T[2] < kOpaqueBelow) break;
    // On from the blocker, which is not met again; a ray that makes no
    // headway ends here rather than meeting the blockers at its origin again.
    const float step = ray.depth;
    std::copy(ray.hit_point, ray.hit_point + 3, ray.origin);
    ray.origin_object = ray.object;
    ray.origin_face = ray.face_index;
    ray.max_distance -= step;
    if (!(step > 0) || ray.max_distance < rt::kSurfaceClearEpsilons * ray.offset_epsilon) break;
  }
  return met;
}

// The triangle of the record's face that holds its hit point (a face fans
// into several), or null.  An object's triangles follow its face numbers.
const rt_triangle* hitTriangle(const rt_shading_record& r, float weights[3]) {
  const rt_object* o = r.object;
  if (!o || !o->triangles || o->triangle_count <= 0) return nullptr;
  const rt_triangle* end = o->triangles + o->triangle_count;
  const rt_triangle* first =
      std::lower_bound<const rt_triangle*>(o->triangles, end, r.face_index, [](const rt_triangle& t, int32_t f) { return t.face < f; });
  const rt_triangle* best = nullptr;
  float bestLeast = -1e30f;
  for (const rt_triangle* t = first; t < end && t->face == r.face_index; ++t) {
    float e1[3], e2[3], q[3];
    for (int k = 0; k < 3; ++k) e1[k] = t->p1[k] - t->p0[k], e2[k] = t->p2[k] - t->p0[k], q[k] = r.hit_point[k] - t->p0[k];
    const float d11 = dot3(e1, e1), d12 = dot3(e1, e2), d22 = dot3(e2, e2), dq1 = dot3(q, e1), dq2 = dot3(q, e2);
    const float det = d11 * d22 - d12 * d12;
    if (!(det > 0)) continue;
    const float b1 = (d22 * dq1 - d12 * dq2) / det, b2 = (d11 * dq2 - d12 * dq1) / det, b0 = 1 - b1 - b2;
    const float least = std::min({b0, b1, b2});
    if (least <= bestLeast) continue;
    bestLeast = least;
    best = t;
    weights[0] = b0, weights[1] = b1, weights[2] = b2;
  }
  return best;
}

// Where a shadow ray leaves a smoothly shaded facet.  The flat facet lies
// below the smooth surface its corner normals stand for, so near the
// terminator a ray from the facet itself meets the neighbouring facets and
// cuts the facets' steps into the shading.  The point is lifted towards
// each corner's tangent plane it lies below, by the corners' weights (the
// shading normal's side gives the corner normals' side); it never moves
// into the surface, and a flat facet stays where it is.
void liftedPoint(const rt_shading_record& r, float out[3]) {
  std::copy(r.hit_point, r.hit_point + 3, out);
  float weights[3];
  const rt_triangle* t = hitTriangle(r, weights);
  if (!t || !(t->flags & RT_TRIANGLE_NORMALS)) return;
  const float* corners[3] = {t->p0, t->p1, t->p2};
  const float* normals[3] = {t->normal0, t->normal1, t->normal2};
  float blended[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) blended[k] += weights[i] * normals[i][k];
  const float side = dot3(blended, r.normal) < 0 ? -1.0f : 1.0f;
  for (int i = 0; i < 3; ++i) {
    const float w = std::clamp(weights[i], 0.0f, 1.0f);
    const float length = std::sqrt(dot3(normals[i], normals[i]));
    if (w == 0 || !(length > 0)) continue;
    float n[3], below[3];
    for (int k = 0; k < 3; ++k) n[k] = side * normals[i][k] / length, below[k] = r.hit_point[k] - corners[i][k];
    const float height = dot3(below, n);
    if (height < 0)
      for (int k = 0; k < 3; ++k) out[k] -= w * height * n[k];
  }
}

}  // namespace

rt_shading_record rt_shadow_ray(const rt_shading_record* record, const rt_light* light) {
  rt_shading_record ray = *record;
  float start[3];
  liftedPoint(*record, start);
  for (int k = 0; k < 3; ++k) {
    ray.origin[k] = start[k] + kShadowOffset * record->offset_epsilon * record->normal[k];
    ray.direction[k] = record->light_direction[k];
  }
  ray.origin_object = record->object;
  ray.origin_face = record->face_index;
  ray.min_distance = record->offset_epsilon;
  ray.max_distance = record->light_distance;
  ray.either_side = light->either_side_shadows;
  return ray;
}

void rt_shadow_filter_colour(rt_shading_record* ray, float colour[3], float transparency[3]) {
  const rt_object* o = ray->object;
  rt_material* m = ray->material;
  if (!o || !m) {  // nothing to shade: an opaque black blocker
    std::fill(colour, colour + 3, 0.0f);
    std::fill(transparency, transparency + 3, 0.0f);
    return;
  }
  rt_load_properties(ray, m);
  ray->casting_factor = o->shadow_cast_factor * m->cast_shadows;
  ray->receiving_factor = o->shadow_receive_factor * m->receive_shadows;
  if (o->texture_transform)
    rt_frame_point(o->texture_transform, ray->hit_point, ray->texture_point);
  else
    std::copy(ray->hit_point, ray->hit_point + 3, ray->texture_point);
  rt_shade_layers(ray, ray->texture_point, 0);
  std::copy(ray->properties.colour, ray->properties.colour + 3, colour);
  std::copy(ray->properties.transmission_term, ray->properties.transmission_term + 3, transparency);
}

int rt_shadow_hard(rt_light* light, rt_shading_record* record, float amount[3]) {
  rt_shading_record ray = shadowTemplate(light, record);
  if (!blocked(ray)) return 0;
  light->shadow_cache = ray.hit_triangle;
  std::fill(amount, amount + 3, 0.0f);
  return 1;
}

int rt_shadow_area(rt_light* light, rt_shading_record* record, float amount[3]) {
  const rt_shading_record base = shadowTemplate(light, record);
  const int n = sampleCount(light);
  int lit = n;
  for (int i = 0; i < n; ++i) {
    rt_shading_record ray = base;
    discDirection(light, base, i, ray.direction);
    if (blocked(ray)) --lit;
    if (firstRoundDecides(i, n, &lit)) break;
  }
  if (lit == n) return 0;
  std::fill(amount, amount + 3, float(lit) / float(n));
  return 1;
}

int rt_shadow_filtered(rt_light* light, rt_shading_record* record, float amount[3]) {
  rt_shading_record ray = shadowTemplate(light, record);
  float T[3] = {1, 1, 1};
  const bool met = filterThrough(ray, T, nullptr);
  std::copy(T, T + 3, amount);
  return met ? 1 : 0;
}

int rt_shadow_area_filtered(rt_light* light, rt_shading_record* record, float amount[3]) {
  const rt_shading_record base = shadowTemplate(light, record);
  const int n = sampleCount(light);
  int lit = n, taken = 0;
  float sum[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    rt_shading_record ray = base;
    discDirection(light, base, i, ray.direction);
    float T[3] = {1, 1, 1};
    if (filterThrough(ray, T, &light->shadow_cache)) --lit;
    for (int k = 0; k < 3; ++k) sum[k] += T[k];
    ++taken;
    if (firstRoundDecides(i, n, &lit)) break;
  }
  if (lit == n) return 0;
  for (int k = 0; k < 3; ++k) amount[k] = sum[k] / float(taken);
  return 1;
}
