// Mapping projections and the colour lookup of a mapping.  A point in the
// mapping's frame becomes texture coordinates (u, v) in 0 .. 1 by the
// mapping's kind: sphere, cylinder, plane, cube, the surface's own
// coordinates, disc, chrome ball, and the two reflected kinds that project
// the mirrored view direction instead of the point.  Asked for tangents, a
// projection also writes the direction along which u grows (T) and N x T.
//
// Wherever a length is divided by, a length below RT_MATH_TINY counts as 1,
// so no projection divides by zero; the cube's origin, where no axis
// dominates, takes the centre of the x <= 0 face.
#include <cmath>

#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/object.h"
#include "kyrelrender/rmath.h"
#include "kyrelrender/shade.h"
#include "geokern/vecmath.h"

namespace {

// The float constants the coordinates are reckoned with.
constexpr float kInversePi = 0.3183098f;
// Planar coordinates shrink a touch so that the frame's unit square stays
// inside the image.
constexpr float kPlanarShrink = 0.9999f;
// Spherical u is undefined at the poles: 0 within this of either.
constexpr float kPoleBand = 0.00001f;

float guarded(float length) { return length < RT_MATH_TINY ? 1.0f : length; }
float clampUnit(float c) { return std::fmin(std::fmax(c, -1.0f), 1.0f); }
float clampZeroOne(float c) { return std::fmin(std::fmax(c, 0.0f), 1.0f); }

void setUV(rt_shading_record* r, float u, float v) {
  r->texture_u = u;
  r->texture_v = v;
}

// T as given and B = N x T.
void setTangents(rt_shading_record* r, float tx, float ty, float tz) {
  r->u_tangent[0] = tx;
  r->u_tangent[1] = ty;
  r->u_tangent[2] = tz;
  const POINT3D n{r->normal[0], r->normal[1], r->normal[2]};
  const POINT3D b = rt_cross(n, POINT3D{tx, ty, tz});
  r->v_tangent[0] = b.x;
  r->v_tangent[1] = b.y;
  r->v_tangent[2] = b.z;
}

int spherical(rt_shading_record* r, const float p[3], int wantTangents) {
  const float len = guarded(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
  const float x = p[0] / len, z = p[2] / len;
  const float a = std::acos(clampUnit(-p[1] / len));
  const float v = a * kInversePi;
  float u = 0;
  if (v >= kPoleBand && v <= 1 - kPoleBand) {
    u = std::acos(clampUnit(x / guarded(std::sin(a)))) / float(kTwoPi);
    if (z >= 0) u = 1 - u;
  }
  setUV(r, u, v);
  if (wantTangents) {
    const float q = guarded(std::sqrt(x * x + z * z));
    setTangents(r, -z / q, 0, x / q);
  }
  return 0;
}

int cylindrical(rt_shading_record* r, const float p[3], int wantTangents) {
  const float len = guarded(std::sqrt(p[0] * p[0] + p[2] * p[2]));
  float u = std::acos(clampUnit(p[0] / len)) / float(kTwoPi);
  if (p[2] >= 0) u = 1 - u;
  setUV(r, u, clampZeroOne(p[1] + 0.5f));
  if (wantTangents) setTangents(r, -p[2] / len, 0, p[0] / len);
  return 0;
}

int planar(rt_shading_record* r, const float p[3], int wantTangents) {
  setUV(r, kPlanarShrink * p[0] + 0.5f, kPlanarShrink * p[1] + 0.5f);
  if (wantTangents) setTangents(r, -1, 0, 0);
  return 0;
}

// The face of the dominant axis (x wins ties, then y over z); the origin
// has none and takes the centre of the x <= 0 face.
int cubic(rt_shading_record* r, const float p[3], int wantTangents) {
  const float x = p[0], y = p[1], z = p[2];
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  float u = 0, v = 0, t[3] = {0, 0, 0};
  if (ax >= ay && ax >= az) {
    if (ax > 0) {
      u = -z / x;
      v = x > 0 ? y / x : -y / x;
    }
    t[2] = x > 0 ? 1.0f : -1.0f;
  } else if (ay >= az) {
    u = -x / y;
    v = y > 0 ? z / y : -z / y;
    t[0] = y > 0 ? 1.0f : -1.0f;
  } else {
    u = x / z;
    v = z > 0 ? y / z : -y / z;
    t[0] = z > 0 ? -1.0f : 1.0f;
  }
  setUV(r, u / 2 + 0.5f, v / 2 + 0.5f);
  if (wantTangents) setTangents(r, t[0], t[1], t[2]);
  return 0;
}

int surface(rt_shading_record* r, const float*, int wantTangents) {
  setUV(r, r->surface_u, 1 - r->surface_v);
  if (wantTangents) setTangents(r, 1, 0, 0);
  return 0;
}

int disc(rt_shading_record* r, const float p[3], int wantTangents) {
  const float a = 2 * p[0], b = 2 * p[2];
  const float len = guarded(std::sqrt(a * a + b * b));
  float u = std::acos(clampUnit(a / len)) / float(kTwoPi);
  if (b < 0) u = 1 - u;
  setUV(r, u, std::fmin(len, 1.0f));
  if (wantTangents) setTangents(r, -b / len, 0, a / len);
  return 0;
}

int chrome(rt_shading_record* r, const float p[3], int wantTangents) {
  const float zp = p[2] + 1;
  const float twice = 2 * guarded(std::sqrt(p[0] * p[0] + p[1] * p[1] + zp * zp));
  setUV(r, p[0] / twice + 0.5f, p[1] / twice + 0.5f);
  if (wantTangents) setTangents(r, p[1], p[2], -p[0]);
  return 0;
}

// The view direction mirrored at the normal (cached in the record for the
// highlights too), in the frame of the record's mapping with its second
// component negated.
void reflectedDirection(rt_shading_record* r, float w[3]) {
  if (!r->mirror_valid) {
    const POINT3D n{r->normal[0], r->normal[1], r->normal[2]};
    const POINT3D d{r->direction[0], r->direction[1], r->direction[2]};
    const float twice = 2 * rt_dot(n, d);
    r->mirror[0] = twice * n.x - d.x;
    r->mirror[1] = twice * n.y - d.y;
    r->mirror[2] = twice * n.z - d.z;
    r->mirror_valid = 1;
  }
  const float* m = r->mapping->local_matrix;
  const float* q = r->mirror;
  w[0] = q[0] * m[0] + q[1] * m[3] + q[2] * m[6];
  w[1] = -(q[0] * m[1] + q[1] * m[4] + q[2] * m[7]);
  w[2] = q[0] * m[2] + q[1] * m[5] + q[2] * m[8];
}

int reflectedSpherical(rt_shading_record* r, const float*, int wantTangents) {
  float w[3];
  reflectedDirection(r, w);
  return spherical(r, w, wantTangents);
}

int reflectedChrome(rt_shading_record* r, const float*, int wantTangents) {
  float w[3];
  reflectedDirection(r, w);
  return chrome(r, w, wantTangents);
}

int none(rt_shading_record*, const float*, int) { return 0; }

// Indexed by kind.
const rt_projection_fn kProjections[] = {
    nullptr,  spherical, cylindrical,     planar, cubic, surface, reflectedSpherical,
    disc,     reflectedChrome, chrome,    none,   none,
};
constexpr int kKinds = int(sizeof kProjections / sizeof kProjections[0]);

// x - trunc(x), into 0 .. 1 when wrapping; without it only a coordinate
// that lay inside 0 .. 1 takes its fraction.
float repeated(float c, float repeat, bool wrap) {
  const float x = repeat * c;
  if (wrap) {
    const float f = x - std::trunc(x);
    return f < 0 ? f + 1 : f;
  }
  return c > 0 && c < 1 ? x - std::trunc(x) : c;
}

}  // namespace

int rt_mapping_select_projection(rt_mapping* mapping) {
  const int kind = mapping->projection;
  mapping->project = kind > 0 && kind < kKinds ? kProjections[kind] : nullptr;
  return 0;
}

int rt_mapping_coords(rt_shading_record* record, const float point[3], const rt_mapping* mapping, float uv[2]) {
  if (!mapping->project) return 1;
  const float d[3] = {point[0] - mapping->origin[0], point[1] - mapping->origin[1], point[2] - mapping->origin[2]};
  const float* m = mapping->local_matrix;
  float local[3];
  for (int j = 0; j < 3; ++j) local[j] = d[0] * m[j] + d[1] * m[3 + j] + d[2] * m[6 + j];
  if (mapping->project(record, local, 0) != 0) return 1;
  const float du = record->texture_u - 0.5f, dv = record->texture_v - 0.5f;
  const float* t = mapping->uv_matrix;
  uv[0] = t[0] * du + t[1] * dv + mapping->uv_offset[0] + 0.5f;
  uv[1] = t[2] * du + t[3] * dv + mapping->uv_offset[1] + 0.5f;
  return 0;
}

int rt_mapping_lookup(const rt_mapping* mapping, float uv[2], float rgba[4]) {
  if (mapping->texture2d) {
    rt_texture2d_eval(uv, mapping->texture2d, rgba);
    return 0;
  }
  if (!mapping->image) return -1;
  if (mapping->repeat_u != 1) uv[0] = repeated(uv[0], mapping->repeat_u, mapping->sample_flags & RT_SAMPLE_WRAP_U);
  if (mapping->repeat_v != 1) uv[1] = repeated(uv[1], mapping->repeat_v, mapping->sample_flags & RT_SAMPLE_WRAP_V);
  return rt_image_sample(mapping->image, uv[0], uv[1], unsigned(mapping->sample_flags), rgba) != 0 ? -1 : 0;
}

int rt_object_has_uvs(const rt_object* object, int wanted) {
  if (!wanted || !object) return 0;
  const rt_geometry& g = object->geometry[0];
  return g.point_uvs || (g.uvs && g.uv_indices) ? 1 : 0;
}
