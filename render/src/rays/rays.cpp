// Rays: primary rays through the camera's image plane, the mirror and
// refraction directions, the reflected and refracted rays of a hit, the
// tracing of one ray (a hit is shaded, a miss shows the environment) and
// the colour the current camera sees at one image position.
//
// Every ray is a copy of its parent's shading record; the builders adjust
// the copy and never write the parent.  Refraction keeps the medium along
// the path: current_index is the index of the medium the ray travels in,
// exit_index the index beyond the surface when it leaves the object it is
// inside; a refraction swaps them for the medium entered, so a ray that has
// left one glass object meets the next one from the outside medium again.
#include <cmath>

#include "kyrelrender/camera.h"
#include "kyrelrender/env.h"
#include "kyrelrender/object.h"
#include "kyrelrender/ray.h"
#include "kyrelrender/rmath.h"
#include "math/measure.h"
#include "math/vec3.h"

namespace {

constexpr float kOpenDistance = 1e30f;
// Minimum distance and offset epsilon of a primary ray; of the scene's
// diagonal where the scene is known.
constexpr float kPrimaryEpsilon = 0.000001f;
constexpr float kSurfaceNudge = 0.0001f;      // off the surface plane, in geometric normals
constexpr float kRootFloor = 0.00001f;        // discriminant and ray parameter of the environment ellipsoid

using rt::dot3;

void copy3(const float from[3], float to[3]) {
  for (int k = 0; k < 3; ++k) to[k] = from[k];
}

// v divided by its length; left as it is when zero.
void normalise3(float v[3]) {
  const float length = std::sqrt(dot3(v, v));
  if (length > 0)
    for (int k = 0; k < 3; ++k) v[k] /= length;
}

// Lays v into the plane of the unit normal n and tips it a little to the
// side sign x n, so that it leaves the surface on that side.
void ontoSide(float v[3], const float n[3], float sign) {
  const float along = dot3(v, n);
  for (int k = 0; k < 3; ++k) v[k] = v[k] - along * n[k] + sign * kSurfaceNudge * n[k];
  normalise3(v);
}

// The fields every secondary ray takes from the hit it leaves.
void leaveHit(rt_shading_record& ray, const rt_shading_record& hit, const float colour[3]) {
  copy3(hit.hit_point, ray.origin);
  for (int k = 0; k < 3; ++k) ray.weight[k] = hit.weight[k] * colour[k];
  ray.origin_object = hit.object;
  ray.origin_face = hit.face_index;
  ray.max_distance = kOpenDistance;
  ray.min_distance = hit.offset_epsilon;
}

// The environment's material painted where the ray leaves the scene: the
// ray starts again at the centre of the environment's texture space.
void shadeEnvironment(rt_shading_record* record, const rt_env* env) {
  rt_shading_record copy = *record;
  copy.origin[0] = copy.origin[1] = copy.origin[2] = 0;
  rt_load_properties(&copy, env->material);
  rt_hit_environment(&copy, env);
  rt_shade_layers(&copy, copy.hit_point, 0);
  copy3(copy.properties.colour, record->result_colour);
}

}  // namespace

rt_shading_record rt_primary_ray(const rt_camera* camera, float a, float b) {
  rt_shading_record ray{};
  const float* plane = camera->image_plane;
  float q[3];
  for (int k = 0; k < 3; ++k) q[k] = plane[k] + a * plane[3 + k] + b * plane[6 + k];
  if (camera->projection == RT_PARALLEL) {
    copy3(q, ray.origin);
    for (int k = 0; k < 3; ++k) ray.direction[k] = camera->target[k] - camera->eye[k];
  } else {
    copy3(camera->eye, ray.origin);
    for (int k = 0; k < 3; ++k) ray.direction[k] = q[k] - camera->eye[k];
  }
  normalise3(ray.direction);
  for (float& w : ray.weight) w = 1;
  ray.properties.refraction_index = 1;
  ray.exit_index = 1;
  ray.current_index = 1;
  ray.origin_face = -1;
  ray.min_distance = kPrimaryEpsilon;
  ray.offset_epsilon = kPrimaryEpsilon;
  ray.max_distance = kOpenDistance;
  return ray;
}

void rt_mirror_direction(const rt_shading_record* record, float out[3], int fix) {
  const float* d = record->direction;
  const float* n = record->normal;
  const float along = dot3(d, n);
  for (int k = 0; k < 3; ++k) out[k] = d[k] - 2 * along * n[k];
  if (fix && dot3(out, record->geometric_normal) < 0) ontoSide(out, record->geometric_normal, 1);
}

int rt_refraction_direction(const rt_shading_record* record, float out[3]) {
  const float eta = record->inside ? record->exit_index : record->properties.refraction_index;
  const float ratio = record->current_index / eta;
  const float* d = record->direction;
  const float* n = record->normal;
  const float c = -dot3(d, n);
  const float k = 1 - ratio * ratio * (1 - c * c);
  if (!(k >= 0)) return 1;
  const float bend = ratio * c - std::sqrt(k);
  for (int j = 0; j < 3; ++j) out[j] = ratio * d[j] + bend * n[j];
  // A shading normal far from the geometric one may send the ray back out
  // on the incoming side: keep it going through the surface.
  if (dot3(out, record->geometric_normal) > 0)
    ontoSide(out, record->geometric_normal, -1);
  else
    normalise3(out);
  return 0;
}

rt_shading_record rt_reflected_ray(const rt_shading_record* record, const float colour[3], int fix) {
  rt_shading_record ray = *record;
  rt_mirror_direction(record, ray.direction, fix);
  leaveHit(ray, *record, colour);
  ray.reflection_depth = record->reflection_depth + 1;
  return ray;
}

rt_shading_record rt_refracted_ray(const rt_shading_record* record, const float colour[3]) {
  rt_shading_record ray = *record;
  if (rt_refraction_direction(record, ray.direction) != 0) {
    // Total internal reflection: the ray stays in its medium.
    ray = rt_reflected_ray(record, colour, 1);
    ray.refraction_depth = record->refraction_depth + 1;
    return ray;
  }
  leaveHit(ray, *record, colour);
  ray.inside = 1 - record->inside;
  ray.current_index = record->inside ? record->exit_index : record->properties.refraction_index;
  ray.exit_index = record->current_index;
  ray.refraction_depth = record->refraction_depth + 1;
  return ray;
}

int rt_trace_ray(rt_shading_record* record) {
  if (!record) return -1;
  if (rt_intersect_scene(record, record->scene_objects, 0)) {
    if (dot3(record->direction, record->geometric_normal) > 0)
      for (int k = 0; k < 3; ++k) {
        record->normal[k] = -record->normal[k];
        record->geometric_normal[k] = -record->geometric_normal[k];
      }
    record->mirror_valid = 0;  // the parent's mirror vector belongs to another hit
    return rt_shade(record) < 0 ? -1 : 0;
  }
  const rt_env* env = record->environment;
  if (env && env->material) {
    shadeEnvironment(record, env);
  } else if (env) {
    copy3(env->background, record->result_colour);
    record->result_colour[3] = env->background_alpha;
  } else {
    for (float& c : record->result_colour) c = 0;
  }
  return 0;
}

void rt_hit_environment(rt_shading_record* record, const rt_env* env) {
  const float* o = record->origin;
  const float* d = record->direction;
  const float* f = env->axis_factors;
  float e[3];
  for (int k = 0; k < 3; ++k) e[k] = o[k] - env->ellipsoid_centre[k];
  const float A = f[0] * d[0] * d[0] + f[1] * d[1] * d[1] + f[2] * d[2] * d[2];
  const float B = 2 * (f[0] * d[0] * e[0] + f[1] * d[1] * e[1] + f[2] * d[2] * e[2]);
  const float C = f[0] * e[0] * e[0] + f[1] * e[1] * e[1] + f[2] * e[2] * e[2] - env->squared_radius;
  const float disc = B * B - 4 * A * C;
  float t = 1;
  // A is 0 only for a zero direction or a flat ellipsoid: no root then.
  if (disc > kRootFloor && A > 0) {
    const float t1 = (-B - std::sqrt(disc)) / (2 * A);
    const float t2 = (-B + std::sqrt(disc)) / (2 * A);
    if (t1 > kRootFloor)
      t = t2 > kRootFloor && t2 < t1 ? t2 : t1;
    else if (t2 > kRootFloor)
      t = t2;
  }
  for (int k = 0; k < 3; ++k) record->hit_point[k] = o[k] + t * d[k];
}

int rt_sample_view(rt_context* context, float a, float b, float colour[4]) {
  rt_camera* camera = context ? context->camera : nullptr;
  if (!camera) {
    for (int k = 0; k < 4; ++k) colour[k] = 0.5f;
    return 0;
  }
  rt_shading_record ray = rt_primary_ray(camera, a, b);
  // The ray's own lengths, a share of the scene's size as every length the
  // shading measures is: a scene smaller than them stays in sight.
  rt_update_scene_bounds(context);
  ray.min_distance = ray.offset_epsilon = kPrimaryEpsilon * rt::shareBase(context->scene_diagonal);
  ray.scene_objects = context->objects;
  ray.context = context;
  ray.oversampling = 1;
  ray.environment = context->environment;
  ray.camera = camera;
  ray.width = camera->width;
  ray.height = camera->height;
  ray.sample_column = rt_float_to_int(float(camera->width - 1) * a + 0.5f);
  ray.sample_row = rt_float_to_int(float(camera->height - 1) * b + 0.5f);
  const int result = rt_trace_ray(&ray);
  for (int k = 0; k < 4; ++k) colour[k] = ray.result_colour[k];
  return result;
}
