// Triangle records of the render objects for the ray tracer.
//
// Each usable polygon of 3 to 10 corners is fanned from its first corner;
// the running face index counts every face of the four geometry records,
// skipped ones too, so that a hit's face number is the one the face
// materials are numbered by (each record's first_face_number is set here).
// The triangle array is sized to the object's total at once.
#include <cmath>
#include <cstring>

#include "kyrelrender/ray.h"
#include "kyrelrender/rmath.h"
#include "kyrelrender/scene.h"
#include "kyrelrender/style.h"

namespace {

constexpr int kMaxFanCorners = 10;

// Sources of the corner normals and uvs of one geometry record: a table
// read through an index list laid out like the face list, or a per-point
// array read through the corner indices, or none.
struct CornerSources {
  const float* normals = nullptr;
  const int32_t* normal_list = nullptr;  // null: through the corners
  const float* uvs = nullptr;
  const int32_t* uv_list = nullptr;
};

bool fanned(int n) { return n >= 3 && n <= kMaxFanCorners; }

CornerSources sourcesOf(const rt_geometry& g, bool smooth, bool uvOption) {
  CornerSources s;
  if (smooth) {
    if (g.normals && g.normal_indices) {
      s.normals = g.normals;
      s.normal_list = g.normal_indices;
    } else {
      s.normals = g.vertex_normals;
    }
  }
  if (uvOption) {
    if (g.uvs && g.uv_indices) {
      s.uvs = g.uvs;
      s.uv_list = g.uv_indices;
    } else {
      s.uvs = g.point_uvs;
    }
  }
  return s;
}

// Triangles the usable faces of a record fan into; -1 when its check could
// not get memory.
int64_t countTriangles(rt_geometry& g) {
  if (rt_check_faces(&g) < 0) return -1;
  int64_t total = 0;
  for (int f = 0; f < g.face_count; ++f) {
    const int32_t start = g.face_starts[f];
    if (start < 0) continue;
    const int n = g.face_list[start];
    if (fanned(n)) total += n - 2;
  }
  return total;
}

void dropTriangles(rt_object* o) {
  rt_free(o->triangles);
  o->triangles = nullptr;
  o->triangle_capacity = 0;
  o->triangle_count = 0;
  rt_free_grid(&o->grid);
}

// Room for total triangles; false when memory is refused (nothing kept).
bool reserveTriangles(rt_object* o, int64_t total) {
  if (o->triangles && o->triangle_capacity >= total) return true;
  dropTriangles(o);
  const int64_t room = total > 0 ? total : 1;
  if (room > INT32_MAX) return false;
  o->triangles = static_cast<rt_triangle*>(rt_calloc(size_t(room), sizeof(rt_triangle)));
  if (!o->triangles) return false;
  o->triangle_capacity = int32_t(room);
  return true;
}

void fanRecord(rt_object* o, int record, const CornerSources& src, int32_t& face) {
  rt_geometry& g = o->geometry[record];
  g.first_face_number = face;
  const int32_t sides = record == 0 ? o->render_flags : 3;
  for (int f = 0; f < g.face_count; ++f, ++face) {
    const int32_t start = g.face_starts[f];
    if (start < 0) continue;
    const int n = g.face_list[start];
    if (!fanned(n)) continue;
    const int32_t* corners = g.face_list + start + 1;
    const int32_t* normalList = src.normal_list ? src.normal_list + start + 1 : nullptr;
    const int32_t* uvList = src.uv_list ? src.uv_list + start + 1 : nullptr;
    for (int k = 0; k + 2 < n; ++k) {
      rt_triangle* t = o->triangles + o->triangle_count;
      if (!rt_triangle_setup(n, corners, g.points, normalList, src.normals, uvList, src.uvs, t, 0, k + 1, k + 2))
        continue;
      t->object = o;
      t->face = face;
      t->sides = sides;
      ++o->triangle_count;
    }
  }
}

bool smoothObject(const rt_context* context, const rt_object* o) {
  return o->smooth || (context->style_smoothing && o->style && o->style->ramp_kind != 0);
}

void prepareObject(rt_context* context, rt_object* o) {
  int64_t total = 0;
  for (rt_geometry& g : o->geometry) {
    const int64_t count = countTriangles(g);
    if (count < 0 || total + count > INT32_MAX) {
      dropTriangles(o);
      return;
    }
    g.triangle_count = int32_t(count);
    total += count;
  }
  o->triangle_total = int32_t(total);
  if (!reserveTriangles(o, total)) {
    dropTriangles(o);
    return;
  }
  o->triangle_count = 0;
  const bool smooth = smoothObject(context, o);
  int32_t face = 0;
  for (int r = 0; r < RT_GEOMETRY_COUNT; ++r)
    fanRecord(o, r, sourcesOf(o->geometry[r], smooth, o->uv_option != 0), face);
  rt_update_object_bounds(o);
  if (o->triangle_count > RT_GRID_MIN_TRIANGLES)
    rt_build_grid(&o->grid, o, o->triangles, o->triangle_count, o->bounds);
  else
    rt_free_grid(&o->grid);
  if (o->triangle_count > RT_GRID_MIN_TRIANGLES && !o->grid) return;  // stays marked changed
  o->flags &= ~uint32_t(RT_OBJECT_GEOMETRY_CHANGED);
}

// Axis of the largest component: x only when strictly largest, else y when
// larger than z, else z.
uint32_t largestAxis(const float v[3]) {
  const float x = std::fabs(v[0]), y = std::fabs(v[1]), z = std::fabs(v[2]);
  if (x > y && x > z) return 0;
  return y > z ? 1 : 2;
}

POINT3D minus(const float a[3], const float b[3]) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

void copy3(float* to, const float* from) { std::memcpy(to, from, 3 * sizeof(float)); }

template <int N>
void swapRows(float (&a)[N], float (&b)[N]) {
  for (int i = 0; i < N; ++i) std::swap(a[i], b[i]);
}

}  // namespace

int rt_triangle_setup(int, const int32_t* corners, const float* points, const int32_t* normal_indices,
                      const float* normals, const int32_t* uv_indices, const float* uvs, rt_triangle* t, int a,
                      int b, int c) {
  copy3(t->p0, points + 3 * int64_t(corners[a]));
  copy3(t->p1, points + 3 * int64_t(corners[b]));
  copy3(t->p2, points + 3 * int64_t(corners[c]));
  const POINT3D n = rt_cross(minus(t->p2, t->p1), minus(t->p0, t->p1));
  const float length = rt_length(n);
  if (length == 0 || !std::isfinite(length)) {
    t->flags = RT_TRIANGLE_DEGENERATE;
    return 0;
  }
  t->normal[0] = n.x / length;
  t->normal[1] = n.y / length;
  t->normal[2] = n.z / length;
  t->flags = 0;
  if (normals) {
    t->flags |= RT_TRIANGLE_NORMALS;
    const int32_t* list = normal_indices ? normal_indices : corners;
    copy3(t->normal0, normals + 3 * int64_t(list[a]));
    copy3(t->normal1, normals + 3 * int64_t(list[b]));
    copy3(t->normal2, normals + 3 * int64_t(list[c]));
  }
  if (uvs) {
    t->flags |= RT_TRIANGLE_UVS;
    const int32_t* list = uv_indices ? uv_indices : corners;
    std::memcpy(t->uv0, uvs + 2 * int64_t(list[a]), sizeof t->uv0);
    std::memcpy(t->uv1, uvs + 2 * int64_t(list[b]), sizeof t->uv1);
    std::memcpy(t->uv2, uvs + 2 * int64_t(list[c]), sizeof t->uv2);
  }
  t->plane_offset = -(t->normal[0] * t->p0[0] + t->normal[1] * t->p0[1] + t->normal[2] * t->p0[2]);
  const uint32_t axis = largestAxis(t->normal);
  t->flags |= axis;
  const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
  if ((t->p1[v] - t->p2[v]) * (t->p1[u] - t->p0[u]) > (t->p1[u] - t->p2[u]) * (t->p1[v] - t->p0[v])) {
    swapRows(t->p0, t->p1);
    swapRows(t->normal0, t->normal1);
    swapRows(t->uv0, t->uv1);
  }
  if (!(t->flags & (RT_TRIANGLE_NORMALS | RT_TRIANGLE_UVS))) return 1;
  const float edge[3] = {t->p2[0] - t->p1[0], t->p2[1] - t->p1[1], t->p2[2] - t->p1[2]};
  t->flags |= largestAxis(edge) << 2;
  // perp is the part of w = p0 - p2 across the edge p2 p1, scaled so that
  // (q - p2) . perp is -1 at p0: then (q - p0) . perp is 0 at p0 and 1 on
  // the edge's line.
  const POINT3D e = rt_unit(minus(t->p1, t->p2));
  const POINT3D w = minus(t->p0, t->p2);
  const float ew = rt_dot(e, w);
  const POINT3D perp = rt_unit(POINT3D{e.x * ew - w.x, e.y * ew - w.y, e.z * ew - w.z});
  const float scale = -1.0f / rt_dot(w, perp);
  t->interpolation[0] = perp.x * scale;
  t->interpolation[1] = perp.y * scale;
  t->interpolation[2] = perp.z * scale;
  return 1;
}

int rt_prepare_triangles(rt_context* context) {
  if (!context || !context->traced_rays) return 0;
  for (rt_object* o = context->objects; o; o = o->next) {
    if (o->excluded || !(o->render_flags & 3)) continue;
    const bool keep = (context->context_flags & RT_KEEP_TRIANGLES) && !(o->flags & RT_OBJECT_GEOMETRY_CHANGED) &&
                      o->triangles;
    if (!keep) prepareObject(context, o);
  }
  return 0;
}
