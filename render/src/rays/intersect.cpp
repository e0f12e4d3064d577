// Intersection of a ray with the render scene.
//
// Objects are culled by their boxes; an object with a grid is walked cell by
// cell with a 3D DDA, the others test every triangle.  A candidate is
// accepted when it is not the ray's origin face, lies nearer than the ray's
// current depth and its maximum distance, and meets a side the triangle may
// be hit from.  Shadow rays look at the surface from the light, so their
// side is reversed; they try the light's cached occluder first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "kyrelrender/material.h"
#include "kyrelrender/ray.h"
#include "kyrelrender/rmath.h"
#include "math/measure.h"
#include "math/vec3.h"

namespace {

constexpr float kParallelPlane = 1e-9f;  // |normal . direction| below: no hit
constexpr float kParallelAxis = 1e-7f;   // |direction component| below: the walk never steps it
constexpr float kNoCrossing = 1e30f;
constexpr float kInterpolationFloor = 1e-9f;  // at p0 itself the corner values are used
constexpr float kCastThreshold = 0.001f;  // smaller products cast no shadow

using rt::dot3;

bool castsShadow(const rt_object* o) {
  const rt_material* m = o->material ? o->material : o->context ? o->context->default_material : nullptr;
  const float cast = m ? m->cast_shadows : 1.0f;
  return cast * o->shadow_cast_factor >= kCastThreshold;
}

// Acceptance rule shared by every search path (the t and face checks of
// the triangle test come first).
bool accepted(const rt_shading_record& ray, const rt_triangle& tri, float t, const float geometric[3], bool shadow) {
  if (tri.object == ray.origin_object && tri.face == ray.origin_face) return false;
  if (!(t < ray.depth && t < ray.max_distance)) return false;
  const float s = shadow ? -1.0f : 1.0f;
  int side = s * dot3(geometric, ray.direction) > 0 ? 1 : 2;
  if (ray.either_side) side |= shadow ? 2 : 1;
  return (tri.sides & side) != 0;
}

void record(rt_shading_record& ray, rt_triangle* tri, float t, const float point[3], const float normal[3],
            const float geometric[3], const float uv[2]) {
  ray.hit_triangle = tri;
  ray.object = tri->object;
  ray.face_index = tri->face;
  ray.face_sides = tri->sides;
  ray.depth = t;
  std::copy(point, point + 3, ray.hit_point);
  std::copy(normal, normal + 3, ray.normal);
  std::copy(geometric, geometric + 3, ray.geometric_normal);
  ray.surface_u = ray.texture_u = uv[0];
  ray.surface_v = ray.texture_v = uv[1];
  ray.offset_epsilon = tri->object->ray_epsilon;
}

// Tests the triangle and records it when accepted; window bounds t from
// both sides (open).
bool tryTriangle(rt_shading_record& ray, rt_triangle* tri, bool shadow, float low = -kNoCrossing,
                 float high = kNoCrossing) {
  float t, point[3], normal[3], geometric[3], uv[2];
  if (!rt_intersect_triangle(tri, &ray, &t, point, normal, geometric, uv)) return false;
  if (!(t > low && t < high) || !accepted(ray, *tri, t, geometric, shadow)) return false;
  record(ray, tri, t, point, normal, geometric, uv);
  return true;
}

// Which side of the box the origin lies on per axis: -1 below, 1 above.
void classify(const float origin[3], const float box[6], int side[3]) {
  for (int k = 0; k < 3; ++k) side[k] = origin[k] < box[k] ? -1 : origin[k] > box[k + 3] ? 1 : 0;
}

bool pointsAway(const int side[3], const float direction[3]) {
  for (int k = 0; k < 3; ++k)
    if ((side[k] < 0 && direction[k] <= 0) || (side[k] > 0 && direction[k] >= 0)) return true;
  return false;
}

// The first face of the box the ray enters through (x, y, z; min before
// max), with its t and entry point; slack widens the other two ranges
// (strict when 0).
bool firstFace(const float origin[3], const float direction[3], const float box[6], const int side[3], float slack,
               float entry[3], float* t) {
  for (int k = 0; k < 3; ++k)
    for (int high = 0; high < 2; ++high) {
      if (side[k] != (high ? 1 : -1)) continue;
      const float face = box[k + 3 * high];
      const float s = (face - origin[k]) / direction[k];
      float q[3];
      bool within = true;
      for (int j = 0; j < 3 && within; ++j) {
        if (j == k) continue;
        q[j] = origin[j] + s * direction[j];
        within = slack > 0 ? box[j] < q[j] + slack && box[j + 3] > q[j] - slack : box[j] < q[j] && q[j] < box[j + 3];
      }
      if (!within) continue;
      q[k] = face;
      std::copy(q, q + 3, entry);
      *t = s;
      return true;
    }
  return false;
}

// The plane and corner test of rt_intersect_triangle on the packed record,
// the same operations in the same order: the same t and the same verdict.
// t, or infinity (no window holds it) for a miss.
float walkHit(const rt_grid_triangle& w, const rt_shading_record& ray) {
  constexpr float kMiss = std::numeric_limits<float>::infinity();
  const float denom = dot3(w.normal, ray.direction);
  if (!(std::fabs(denom) >= kParallelPlane)) return kMiss;
  const float t = -(dot3(w.normal, ray.origin) + w.plane_offset) / denom;
  if (!(ray.min_distance <= t && t <= ray.max_distance)) return kMiss;
  const float P[2] = {ray.origin[w.p] + t * ray.direction[w.p], ray.origin[w.q] + t * ray.direction[w.q]};
  for (int i = 0; i < 3; ++i) {
    const float* a = w.corner[i];
    const float* b = w.corner[i == 2 ? 0 : i + 1];
    if ((b[1] - P[1]) * (b[0] - a[0]) > (b[0] - P[0]) * (b[1] - a[1])) return kMiss;
  }
  return t;
}

// The walk meets a triangle in every cell it spans; one ray asks its test
// once while it stays among the last few triangles met.
class Mailbox {
 public:
  Mailbox() { std::fill(std::begin(triangle_), std::end(triangle_), -1); }
  float hitOf(const rt_grid_triangle* walk, int32_t i, const rt_shading_record& ray) {
    const int slot = int(uint32_t(i) % kSlots);
    if (triangle_[slot] != i) {
      triangle_[slot] = i;
      t_[slot] = walkHit(walk[i], ray);
    }
    return t_[slot];
  }

 private:
  static constexpr int kSlots = 16;
  int32_t triangle_[kSlots];
  float t_[kSlots];
};

void testAll(rt_shading_record& ray, rt_object* o, bool shadow) {
  for (int i = 0; i < o->triangle_count; ++i) tryTriangle(ray, o->triangles + i, shadow);
}

}  // namespace

int rt_clip_ray_box(rt_ray_segment* s) {
  int side[3];
  classify(s->origin, s->box, side);
  if (side[0] == 0 && side[1] == 0 && side[2] == 0) {
    std::copy(s->origin, s->origin + 3, s->entry);
    s->t = 0;
    return 2;
  }
  if (pointsAway(side, s->direction)) return 0;
  return firstFace(s->origin, s->direction, s->box, side, 0, s->entry, &s->t) ? 1 : 0;
}

int rt_ray_hits_box(const rt_shading_record* ray, const float box[6]) {
  int side[3];
  classify(ray->origin, box, side);
  if (side[0] == 0 && side[1] == 0 && side[2] == 0) return 1;
  if (pointsAway(side, ray->direction)) return 0;
  float entry[3], t;
  return firstFace(ray->origin, ray->direction, box, side, RT_BOX_SLACK_SHARE * rt::boxShareBase(box), entry, &t)
             ? 1
             : 0;
}

int rt_intersect_triangle(const rt_triangle* tri, const rt_shading_record* ray, float* t_out, float point[3],
                          float normal[3], float geometric[3], float uv[2]) {
  if (tri->flags & RT_TRIANGLE_DEGENERATE) return 0;
  const float denom = dot3(tri->normal, ray->direction);
  if (!(std::fabs(denom) >= kParallelPlane)) return 0;
  const float t = -(dot3(tri->normal, ray->origin) + tri->plane_offset) / denom;
  if (!(ray->min_distance <= t && t <= ray->max_distance)) return 0;
  float P[3];
  for (int k = 0; k < 3; ++k) P[k] = ray->origin[k] + t * ray->direction[k];
  const int axis = int(tri->flags & RT_TRIANGLE_AXIS);
  const int p = axis == 0 ? 1 : 0, q = axis == 2 ? 1 : 2;
  const float* corner[3] = {tri->p0, tri->p1, tri->p2};
  for (int i = 0; i < 3; ++i) {
    const float* a = corner[i];
    const float* b = corner[(i + 1) % 3];
    if ((b[q] - P[q]) * (b[p] - a[p]) > (b[p] - P[p]) * (b[q] - a[q])) return 0;
  }
  *t_out = t;
  std::copy(P, P + 3, point);
  std::copy(tri->normal, tri->normal + 3, geometric);
  std::copy(tri->normal, tri->normal + 3, normal);
  uv[0] = uv[1] = 0;
  if (!(tri->flags & (RT_TRIANGLE_NORMALS | RT_TRIANGLE_UVS))) return 1;
  float d[3];
  for (int k = 0; k < 3; ++k) d[k] = P[k] - tri->p0[k];
  const float w = dot3(d, tri->interpolation);
  const bool corner0 = !(w >= kInterpolationFloor);
  float a = 0;
  const int k = int((tri->flags & RT_TRIANGLE_EDGE_AXIS) >> 2);
  if (!corner0 && k < 3) {
    const float span = tri->p2[k] - tri->p1[k];
    if (span != 0) a = (d[k] / w + tri->p0[k] - tri->p1[k]) / span;
  }
  if (tri->flags & RT_TRIANGLE_UVS)
    for (int j = 0; j < 2; ++j)
      uv[j] = corner0 ? tri->uv0[j] : tri->uv0[j] + w * (tri->uv1[j] - tri->uv0[j] + a * (tri->uv2[j] - tri->uv1[j]));
  if (tri->flags & RT_TRIANGLE_NORMALS) {
    POINT3D n;
    float* c = &n.x;
    for (int j = 0; j < 3; ++j)
      c[j] = corner0 ? tri->normal0[j]
                     : tri->normal0[j] + w * (tri->normal1[j] - tri->normal0[j] + a * (tri->normal2[j] - tri->normal1[j]));
    rt_normalize(&n, &n);
    if (n.x != 0 || n.y != 0 || n.z != 0) {
      normal[0] = n.x;
      normal[1] = n.y;
      normal[2] = n.z;
    }
  }
  return 1;
}

int rt_traverse_grid(rt_shading_record* ray, rt_object* o, int shadow) {
  const rt_grid* g = o->grid;
  rt_ray_segment s;
  std::copy(ray->origin, ray->origin + 3, s.origin);
  std::copy(ray->direction, ray->direction + 3, s.direction);
  std::copy(g->bounds, g->bounds + 6, s.box);
  if (!rt_clip_ray_box(&s)) return 0;
  const int n[3] = {g->nx, g->ny, g->nz};
  const int64_t stride[3] = {1, int64_t(g->nx) * g->nz, g->nx};
  int cell[3], move[3];
  float next[3], step[3];
  for (int k = 0; k < 3; ++k) {
    cell[k] = std::clamp(rt_float_to_int((s.entry[k] - g->bounds[k]) / g->cell_size[k]), 0, n[k] - 1);
    move[k] = ray->direction[k] > 0 ? 1 : -1;
    if (std::fabs(ray->direction[k]) < kParallelAxis) {
      next[k] = kNoCrossing;
      step[k] = 0;
      continue;
    }
    const float t1 = (float(cell[k]) * g->cell_size[k] + g->bounds[k] - ray->origin[k]) / ray->direction[k];
    const float t2 = (float(cell[k] + 1) * g->cell_size[k] + g->bounds[k] - ray->origin[k]) / ray->direction[k];
    next[k] = std::max(t1, t2);
    step[k] = std::fabs(t2 - t1);
  }
  int64_t index = cell[0] + stride[2] * cell[2] + stride[1] * cell[1];
  Mailbox seen;
  float previous = 0;
  // Every pass moves one cell index by one, so the walk ends within
  // nx + ny + nz cells whatever the numbers.
  for (;;) {
    int axis = 0;
    if (next[1] < next[axis]) axis = 1;
    if (next[2] < next[axis]) axis = 2;
    const float exit = next[axis];
    const float low = previous - g->walk_tolerance, high = exit + g->walk_tolerance;
    bool hit = false;
    for (int64_t j = g->cell_starts[index], end = g->cell_starts[index + 1]; j < end; ++j) {
      const int32_t i = g->cell_records[j];
      const float t = seen.hitOf(g->walk_triangles, i, *ray);
      // The full test decides; the packed one only spares it the misses.
      if (t > low && t < high)
        hit |= tryTriangle(*ray, o->triangles + g->walk_triangles[i].triangle, shadow != 0, low, high);
    }
    if (hit) return 1;
    previous = exit;
    next[axis] += step[axis];
    cell[axis] += move[axis];
    if (cell[axis] < 0 || cell[axis] >= n[axis]) return 0;
    index += move[axis] * stride[axis];
  }
}

int rt_intersect_scene(rt_shading_record* ray, rt_object* objects, int shadow) {
  ray->object = nullptr;
  ray->depth = ray->max_distance;
  if (shadow && ray->shadow_cache) {
    rt_triangle* cached = ray->shadow_cache;
    if (cached->object && castsShadow(cached->object) && tryTriangle(*ray, cached, true)) {
      ray->material = rt_face_material(cached->object, cached->face);
      if (!ray->material && ray->context) ray->material = ray->context->default_material;
      return 1;
    }
  }
  for (rt_object* o = objects; o; o = o->next) {
    if (shadow && !castsShadow(o)) continue;
    if (o->triangle_count <= 0 || !rt_ray_hits_box(ray, o->bounds)) continue;
    if (o->grid)
      rt_traverse_grid(ray, o, shadow);
    else
      testAll(*ray, o, shadow != 0);
  }
  if (!ray->object) return 0;
  ray->material = rt_face_material(ray->object, ray->face_index);
  if (!ray->material) ray->material = ray->object->context ? ray->object->context->default_material : nullptr;
  return 1;
}
