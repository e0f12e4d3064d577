// Polygon set-up, clipping and the row stepping the raster passes share.
#include "kyrelrender/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstring>

#include "kyrelrender/light.h"
#include "kyrelrender/material.h"
#include "kyrelrender/rmath.h"
#include "kyrelrender/scene.h"
#include "kyrelrender/style.h"
#include "math/vec3.h"

namespace {

// Turns object faces into projected polygons and steps those over the sample rows.
// rt_add_object_polygons feeds rt_add_face, which culls and packs corners for rt_project_polygon
// to transform, clip and project; the result goes to the sink at once or into the bucket of its
// first row. rt_scan_rows later merges each row's bucket into a list sorted by depth, while
// rt_step_polygon walks a single polygon. Both use stepRow, which uses up the edge state held in
// the polygon, so a polygon can be walked only once. Corner components are position (0 to 2),
// scene point (3 to 5), normal (6 to 8) and u, v (9, 10), with mask bits to match.
constexpr float kShadowFloor = 0.00001f;  // cast and receive both below it: no light-map polygon

using rt::dot3;

// Side of a face as seen along `view`: 1 its back faces the viewer, 2 its front.
int sideOf(const float* view, const float* normal) { return dot3(view, normal) > 0 ? 1 : 2; }

// Plane value of a camera-space corner; outside where above 0.
float planeValue(const float* c, int plane, bool perspective, const float* bounds, float near) {
  // A perspective bound widens with depth: with a right bound of 0.5, x = 3 at depth 4 gives 3 -
  // 0.5 * 4 = 1, outside. In a parallel view the bounds are the same at every depth.
  const float z = perspective ? c[2] : 1.0f;
  switch (plane) {
    case 0: return -c[0] + bounds[0] * z;
    case 1: return c[0] - bounds[1] * z;
    case 2: return -c[1] + bounds[2] * z;
    case 3: return c[1] - bounds[3] * z;
    default: return near - c[2];
  }
}

int clipStep(const rt_corner_list* in, rt_corner_list* out, int plane, bool perspective, const float* bounds,
             float near) {
  out->count = 0;
  out->mask = in->mask;
  // Camera-space x, y, z sit in components 0 to 2 while clipping.
  const int32_t mask = in->mask | 7;
  // Answers 1 both when nothing is left and when the corners no longer fit; callers drop the
  // polygon in either case.
  if (in->count < 1) return 1;
  // Starting from the last corner makes the closing edge the first one tested. Each edge then
  // emits its crossing point, if there is one, followed by its end corner when that is inside.
  const float* prev = in->corners[in->count - 1];
  float prevValue = planeValue(prev, plane, perspective, bounds, near);
  for (int i = 0; i < in->count; ++i) {
    const float* cur = in->corners[i];
    const float curValue = planeValue(cur, plane, perspective, bounds, near);
    if ((prevValue > 0) != (curValue > 0)) {
      if (out->count == RT_CLIP_MAX_CORNERS) return 1;
      float* o = out->corners[out->count++];
      // Exactly one of the two values is above 0, so the divisor cannot be 0. From 1 to -3 the
      // crossing lies at t = 1 / 4 = 0.25. Components outside the mask become 0 in the new corner.
      const float t = prevValue / (prevValue - curValue);
      for (int k = 0; k < RT_CORNER_FLOATS; ++k)
        o[k] = (mask >> k) & 1 ? prev[k] + (cur[k] - prev[k]) * t : 0.0f;
      // The near plane is exact: the new corner lies on z = near, not a
      // rounding away from it.
      if (plane == 4) o[2] = near;
    }
    // A corner exactly on the plane has value 0 and is kept.
    if (!(curValue > 0)) {
      if (out->count == RT_CLIP_MAX_CORNERS) return 1;
      std::memcpy(out->corners[out->count++], cur, sizeof(float) * RT_CORNER_FLOATS);
    }
    prev = cur;
    prevValue = curValue;
  }
  return out->count == 0 ? 1 : 0;
}

int clip(rt_corner_list* list, bool perspective, float l, float r, float b, float t, float near) {
  const float bounds[4] = {l, r, b, t};
  int counts[5] = {};
  for (int i = 0; i < list->count; ++i)
    for (int p = 0; p < 5; ++p)
      if (planeValue(list->corners[i], p, perspective, bounds, near) > 0) ++counts[p];
  bool any = false;
  for (int p = 0; p < 5; ++p) {
    // All corners beyond one plane: nothing can be visible, and no cutting is needed.
    if (counts[p] == list->count) return 1;
    any = any || counts[p] != 0;
  }
  if (!any) return 0;
  // The scratch list is large (64 corners): keep it off the caller's stack
  // frame only once per face.
  rt_corner_list scratch;
  rt_corner_list* from = list;
  rt_corner_list* to = &scratch;
  for (int p = 0; p < 5; ++p) {
    // A plane with no corner outside stays that way, since cutting only adds corners between
    // existing ones.
    if (counts[p] == 0) continue;
    if (clipStep(from, to, p, perspective, bounds, near)) return 1;
    std::swap(from, to);
  }
  // After an odd number of cuts the result sits in scratch and must go back to the caller's list.
  // The mask is the same in both.
  if (from != list) {
    list->count = from->count;
    std::memcpy(list->corners, from->corners, sizeof(float) * RT_CORNER_FLOATS * size_t(from->count));
  }
  return 0;
}

// Face material: the lookup by face number, else the record's, else the
// context's default, so that no pass meets a null material.
rt_material* faceMaterial(rt_context* context, rt_material* given, rt_object* object, int face) {
  rt_material* m = object ? rt_face_material(object, face) : nullptr;
  if (!m) m = given;
  if (!m) m = context->default_material;
  return m;
}

bool useVertexNormals(const rt_context* context, const rt_object* object) {
  if (object->smooth) return true;
  // An object not marked smooth still gets vertex normals when the context smooths styles and its
  // own style has a ramp.
  return context->style_smoothing && object->style && object->style->ramp_kind != 0;
}

}  // namespace

// Planes 0 to 3 are left, right, bottom and top; any other number is the near plane. The two lists
// must be distinct, because out is emptied before in is read.
int rt_clip_plane_perspective(const rt_corner_list* in, rt_corner_list* out, int plane, float left, float right,
                              float bottom, float top, float near) {
  const float bounds[4] = {left, right, bottom, top};
  return clipStep(in, out, plane, true, bounds, near);
}

int rt_clip_plane_parallel(const rt_corner_list* in, rt_corner_list* out, int plane, float left, float right,
                           float bottom, float top, float near) {
  const float bounds[4] = {left, right, bottom, top};
  return clipStep(in, out, plane, false, bounds, near);
}

// Clips in place. A 1 means nothing is left, and the list may then hold a half-cut polygon.
int rt_clip_perspective(rt_corner_list* list, float left, float right, float bottom, float top, float near) {
  return clip(list, true, left, right, bottom, top, near);
}

int rt_clip_parallel(rt_corner_list* list, float left, float right, float bottom, float top, float near) {
  return clip(list, false, left, right, bottom, top, near);
}

// Expects the scene points in components 3 to 5 and overwrites the caller's list with
// camera-space, clipped corners. A polygon clipped away is a normal 0; -1 means no buckets or no
// memory, and with a sink the sink's own answer is returned.
int rt_project_polygon(rt_context* context, rt_material* material, rt_object* object, int face_index,
                       rt_corner_list* list, const float* face_normal, int width, int height, int drawn_sides) {
  rt_camera* camera = context->camera;
  const float* rot = camera->rotation;
  for (int i = 0; i < list->count; ++i) {
    float* c = list->corners[i];
    const float d[3] = {c[3] - camera->eye[0], c[4] - camera->eye[1], c[5] - camera->eye[2]};
    c[0] = dot3(d, rot);
    c[1] = dot3(d, rot + 3);
    // The product with the third rotation row is the camera depth used by near clipping, the
    // perspective divide and the depth key.
    c[2] = dot3(d, rot + 6);
  }
  const bool perspective = camera->projection != RT_PARALLEL;
  const float* f = camera->frustum;
  const int clipped = perspective ? rt_clip_perspective(list, f[0], f[1], f[2], f[3], camera->frustum_near)
                                  : rt_clip_parallel(list, f[0], f[1], f[2], f[3], camera->frustum_near);
  if (clipped || list->count < 3) return 0;
  rt_row_buckets* b = &camera->row_buckets;
  // The lower of the two counts limits the bucket index below, so it cannot run past the bucket
  // array.
  height = std::min(height, b->count);
  if (height < 1) {
    rt_set_message(context, "rt_project_polygon: the camera has no row buckets");
    return -1;
  }

  // A polygon handed to the sink lives on this frame only.
  rt_polygon passing{};
  float passingCorners[RT_CLIP_MAX_CORNERS * RT_CORNER_FLOATS];
  float* corners = passingCorners;
  rt_polygon* p = &passing;
  // A filed polygon must outlive this call until the rows are scanned, so it and its corners come
  // from the heap. Either allocation can fail alone, hence both are freed.
  if (!b->sink) {
    corners = static_cast<float*>(rt_calloc(size_t(list->count), sizeof(float) * RT_CORNER_FLOATS));
    p = static_cast<rt_polygon*>(rt_calloc(1, sizeof(rt_polygon)));
    if (!corners || !p) {
      rt_free(corners);
      rt_free(p);
      rt_set_message(context, "rt_project_polygon: out of memory");
      return -1;
    }
  }
  float depthKey = 0;
  int top = 0;
  for (int i = 0; i < list->count; ++i) {
    const float* c = list->corners[i];
    float* o = corners + i * RT_CORNER_FLOATS;
    std::memcpy(o, c, sizeof(float) * RT_CORNER_FLOATS);
    // Summed from the camera depths in c, because o[2] becomes a reciprocal in perspective.
    depthKey += c[2];
    if (perspective) {
      // Reciprocal depth, and values divided by depth, change linearly across the screen, so edges
      // and spans can step them by plain addition. A coordinate of 6 at depth 2 is stored as 3
      // with 0.5 beside it; the reader recovers z = 1 / 0.5 and 3 * 2 = 6.
      const float inv = 1.0f / c[2];
      o[0] = camera->x_scale * c[0] * inv + camera->x_offset;
      o[1] = camera->y_scale * c[1] * inv + camera->y_offset;
      o[2] = inv;
      for (int k = 3; k <= 5; ++k) o[k] = c[k] * inv;
      if (list->mask & RT_CORNER_UVS) {
        o[9] *= inv;
        o[10] *= inv;
      }
    } else {
      o[0] = camera->x_scale * c[0] + camera->x_offset;
      o[1] = camera->y_scale * c[1] + camera->y_offset;
    }
    // Compares projected y values, the smallest being the top row. Among equal ones the first
    // corner stays.
    if (o[1] < corners[top * RT_CORNER_FLOATS + 1]) top = i;
  }
  p->corners = corners;
  p->corner_count = list->count;
  // One budget for both sides: the left and right walks leave the top corner in opposite
  // directions and together use each edge at most once.
  p->edges_left = list->count;
  // The y component is not interpolated, since the row number already gives it.
  p->mask = list->mask & ~2;
  p->depth_key = depthKey;
  if (face_normal) std::memcpy(p->face_normal, face_normal, sizeof p->face_normal);
  p->object = object;
  p->face_index = face_index;
  p->material = faceMaterial(context, material, object, face_index);
  p->drawn_sides = drawn_sides;
  p->left_corner = p->right_corner = top;
  // Saturating: a corner far off the raster's rows still files in the first
  // or last bucket.
  p->first_row = rt_float_to_int(std::ceil(corners[top * RT_CORNER_FLOATS + 1] - 0.5f));
  // Marks both edges as ended before the first row, so that the first stepRow sets them up.
  // INT32_MIN is kept as it is because subtracting 1 would overflow.
  p->left_end_row = p->right_end_row = p->first_row == INT32_MIN ? INT32_MIN : p->first_row - 1;
  if (b->sink) return b->sink(b->sink_data, p);
  // Only the bucket is clamped. A first_row of -4 files in bucket 0 but stays -4 in the polygon,
  // and stepRow uses the true value to hold back polygons that start below the last row.
  const int bucket = std::clamp(p->first_row, 0, height - 1);
  // Pushed on the front, so a bucket lists its newest polygon first; rt_scan_rows reverses that.
  p->bucket_link = b->buckets[bucket];
  b->buckets[bucket] = p;
  (void)width;
  return 0;
}

// A face with too few or too many corners, or one turned the wrong way, is skipped with 0, not
// reported as an error. Normals and u, v with their own indices take precedence over those given
// per point.
int rt_add_face(rt_context* context, rt_material* material, rt_object* object, int face_index, int corner_count,
                const int32_t* point_indices, const float* points, const float* face_centre,
                const float* face_normal, const float* vertex_normals, const float* normals,
                const int32_t* normal_indices, const float* point_uvs, const float* uvs, const int32_t* uv_indices,
                int drawn_sides) {
  rt_camera* camera = context->camera;
  if (corner_count < 3 || corner_count > RT_FACE_MAX_CORNERS) return 0;
  const bool lightMap = camera->light_map_flag != 0;
  // In perspective this reads face_centre, so both callers test it for null first.
  auto view = [&](float v[3]) {
    if (camera->projection == RT_PARALLEL) {
      std::memcpy(v, camera->viewing_direction, sizeof(float) * 3);
    } else {
      for (int k = 0; k < 3; ++k) v[k] = face_centre[k] - camera->eye[k];
    }
  };
  rt_corner_list list;
  list.count = corner_count;
  list.mask = RT_CORNER_POINT;
  if (lightMap) {
    if (face_centre && face_normal) {
      float v[3];
      view(v);
      // Adds the back side to those drawn, so a face turned away from the light still enters the
      // map.
      if (context->light && context->light->either_side_shadows) drawn_sides |= 1;
      if ((drawn_sides & sideOf(v, face_normal)) == 0) return 0;
    }
    // A light map polygon carries only its points: without normals and u, v the mask stays smaller
    // and clipping and stepping do less work.
    face_normal = nullptr;
    vertex_normals = normals = nullptr;
    point_uvs = uvs = nullptr;
  } else if (!context->render_settings_1_2[RT_SETTING_RAY_TRACING] && face_centre && face_normal) {
    // Reached only with ray tracing off. With it on, faces of either orientation are projected,
    // and drawn_sides travels along in the polygon.
    float v[3];
    view(v);
    if ((drawn_sides & sideOf(v, face_normal)) == 0) return 0;
  }
  const bool withNormals = (normals && normal_indices) || vertex_normals;
  const bool withUvs = (uvs && uv_indices) || point_uvs;
  if (withNormals) list.mask |= RT_CORNER_NORMALS;
  if (withUvs) list.mask |= RT_CORNER_UVS;
  for (int i = 0; i < corner_count; ++i) {
    float* c = list.corners[i];
    // Clears the components that are not supplied, so the whole corner can be copied later.
    // Components 0 to 2 are filled in by the projection.
    std::memset(c, 0, sizeof(float) * RT_CORNER_FLOATS);
    std::memcpy(c + 3, points + 3 * size_t(point_indices[i]), sizeof(float) * 3);
    if (normals && normal_indices)
      std::memcpy(c + 6, normals + 3 * size_t(normal_indices[i]), sizeof(float) * 3);
    else if (vertex_normals)
      std::memcpy(c + 6, vertex_normals + 3 * size_t(point_indices[i]), sizeof(float) * 3);
    if (uvs && uv_indices)
      std::memcpy(c + 9, uvs + 2 * size_t(uv_indices[i]), sizeof(float) * 2);
    else if (point_uvs)
      std::memcpy(c + 9, point_uvs + 2 * size_t(point_indices[i]), sizeof(float) * 2);
  }
  return rt_project_polygon(context, material, object, face_index, &list, face_normal,
                            camera->row_buckets.count, camera->row_buckets.count, drawn_sides);
}

int rt_add_object_polygons(rt_context* context, rt_object* object) {
  rt_camera* camera = context->camera;
  const bool lightMap = camera->light_map_flag != 0;
  if (lightMap) {
    const rt_material* m = object->material ? object->material : context->default_material;
    if (m && m->cast_shadows * object->shadow_cast_factor < kShadowFloor &&
        m->receive_shadows * object->shadow_receive_factor < kShadowFloor)
      return 0;
  }
  const bool smooth = useVertexNormals(context, object);
  const bool withUvs = object->uv_option != 0;
  // Number the records' faces as the triangle preparation would, so the
  // face-material lookup works in a scene whose rays are never traced.
  int running = 0;
  for (rt_geometry& g : object->geometry) {
    g.first_face_number = running;
    // A negative count adds nothing, matching the loop below, which skips such a record.
    running += std::max(g.face_count, 0);
  }
  // Runs on across the records and has to agree with first_face_number: after a record of 12 faces
  // the next starts at 12. It advances in the loop header, so skipped faces use up their number
  // too.
  int face = 0;
  for (int r = 0; r < RT_GEOMETRY_COUNT; ++r) {
    rt_geometry& g = object->geometry[r];
    if (g.face_count <= 0) continue;
    if (rt_check_faces(&g) < 0) {
      rt_set_message(context, "rt_add_object_polygons: out of memory");
      return -1;
    }
    rt_update_face_normals(&g);
    rt_update_face_centres(&g);
    // The object's flags choose the drawn sides for the first record only; the others show both.
    const int drawn = r == 0 ? object->render_flags : 3;
    for (int i = 0; i < g.face_count; ++i, ++face) {
      const int start = g.face_starts ? g.face_starts[i] : -1;
      if (start < 0) continue;
      // A face is stored as its corner count followed by its point indices. The index lists for
      // normals and u, v use the same start, hence the + 1 on each.
      const int count = g.face_list[start];
      if (count < 3 || count > RT_FACE_MAX_CORNERS) continue;
      const int32_t* normalIdx = g.normals && g.normal_indices ? g.normal_indices + start + 1 : nullptr;
      const int32_t* uvIdx = g.uvs && g.uv_indices ? g.uv_indices + start + 1 : nullptr;
      const int result = rt_add_face(
          context, object->range_materials[r], object, face, count, g.face_list + start + 1, g.points,
          g.face_centres ? g.face_centres + 3 * size_t(i) : nullptr,
          g.face_normals ? g.face_normals + 3 * size_t(i) : nullptr, smooth ? g.vertex_normals : nullptr,
          smooth && normalIdx ? g.normals : nullptr, smooth ? normalIdx : nullptr, withUvs ? g.point_uvs : nullptr,
          withUvs && uvIdx ? g.uvs : nullptr, withUvs ? uvIdx : nullptr, drawn);
      if (result < 0) return -1;
    }
  }
  return 0;
}

void rt_edge_setup(const float* a, const float* b, float* values, float* steps, int row, int32_t mask) {
  float dy = b[1] - a[1];
  if (dy == 0) dy = 1;
  // Distance from corner a to the centre of the row, where samples lie. For y from 1.2 to 5.2, x
  // from 10 to 18 and row 1, it is 0.3; the step is 2 and x starts at 10.6.
  const float at = float(row) + 0.5f - a[1];
  for (int k = 0; k < RT_CORNER_FLOATS; ++k) {
    if (!((mask >> k) & 1)) continue;
    steps[k] = (b[k] - a[k]) / dy;
    values[k] = a[k] + at * steps[k];
  }
}

void rt_span_setup(const float* l, const float* r, float* values, float* steps, int first_column, int32_t mask) {
  float dx = r[0] - l[0];
  // A span of no width gets a divisor of 1, which avoids a division by 0.
  if (dx == 0) dx = 1;
  const float at = float(first_column) + 0.5f - l[0];
  mask &= ~1;
  for (int k = 0; k < RT_CORNER_FLOATS; ++k) {
    if (!((mask >> k) & 1)) continue;
    steps[k] = (r[k] - l[k]) / dx;
    values[k] = l[k] + at * steps[k];
  }
}

// Takes the columns whose centres lie within the span: 2.3 to 5.4 covers columns 2 to 4, with
// centres 2.5 to 4.5. When it falls between two centres, as 2.6 to 3.4 does, last comes out below
// first and the span is empty.
void rt_span_columns(const float* l, const float* r, int width, int* first, int* last) {
  *first = std::max(0, rt_float_to_int(std::ceil(l[0] - 0.5f)));
  *last = std::min(width - 1, rt_float_to_int(std::floor(r[0] - 0.5f)));
}

// The arguments point to polygon pointers, as when sorting an array of them; smaller keys come
// first.
int rt_compare_depth_key(const void* a, const void* b) {
  const float ka = (*static_cast<rt_polygon* const*>(a))->depth_key;
  const float kb = (*static_cast<rt_polygon* const*>(b))->depth_key;
  return ka > kb ? 1 : ka < kb ? -1 : 0;
}

namespace {

// Moves one edge of p on to the corner after `corner` (step -1 left, +1
// right) while row i has passed its end.
void advanceEdge(rt_polygon* p, int i, int step, int32_t* corner, int32_t* endRow, float* values, float* steps) {
  // Loops because several short edges can end before the next row centre.
  while (i >= *endRow && p->edges_left >= 1) {
    --p->edges_left;
    // Adding corner_count before the remainder keeps the index from going negative: from corner 0
    // of 4, step -1 leads to corner 3.
    const int from = *corner;
    *corner = (from + step + p->corner_count) % p->corner_count;
    const float* a = p->corners + from * RT_CORNER_FLOATS;
    const float* b = p->corners + *corner * RT_CORNER_FLOATS;
    // Values are computed for row i itself, not for the edge's start, so a polygon that begins
    // above the raster is right on row 0. The end row set next is exclusive: y = 5.2 gives 5,
    // making row 4 the last.
    rt_edge_setup(a, b, values, steps, i, p->mask);
    *endRow = rt_float_to_int(std::floor(b[1] + 0.5f));
  }
}

// Row i of one active polygon: its edges moved on to the row, its span
// handed over (when `spans`) and its edges stepped past the row, or the
// polygon marked for dropping once its last edge has ended.  True when the
// span routine asked to stop.
bool stepRow(rt_polygon* p, int i, int height, bool spans, rt_span_fn span, void* data) {
  // Filed in the last bucket though it starts below the last row: its
  // edges would be extrapolated to a row it does not reach.
  if (i < p->first_row) return false;
  advanceEdge(p, i, -1, &p->left_corner, &p->left_end_row, p->left_values, p->left_steps);
  advanceEdge(p, i, +1, &p->right_corner, &p->right_end_row, p->right_values, p->right_steps);
  bool stop = false;
  // Both edges must still reach this row; otherwise there is no span between them.
  if (i < p->left_end_row && i < p->right_end_row) {
    if (spans && i >= 0 && i < height) {
      // Left and right only name the directions of the walk around the polygon. Which one has the
      // smaller x depends on the winding, so it is settled on each row.
      const bool swap = p->right_values[0] < p->left_values[0];
      const float* l = swap ? p->right_values : p->left_values;
      const float* r = swap ? p->left_values : p->right_values;
      stop = span(data, p, i, l, r) != 0;
    }
    // Done even when no span was handed over, because the next row builds on these values.
    for (int k = 0; k < RT_CORNER_FLOATS; ++k) {
      if (!((p->mask >> k) & 1)) continue;
      p->left_values[k] += p->left_steps[k];
      p->right_values[k] += p->right_steps[k];
    }
  } else if (p->edges_left == 0) {
    // Zero alone is not the end, as the last edge taken may still be running. The -1 makes
    // rt_scan_rows unlink the polygon and rt_step_polygon leave its loop.
    p->edges_left = -1;
  }
  return stop;
}

// The active list stays sorted by depth key: a row's new polygons are
// sorted among themselves and merged into it ahead of equal keys already
// there, which is the order a stable sort of the whole list, the new ones
// in front, gives.
rt_polygon* mergeByDepthKey(rt_polygon** fresh, int count, rt_polygon* active) {
  std::stable_sort(fresh, fresh + count,
                   [](const rt_polygon* a, const rt_polygon* b) { return a->depth_key < b->depth_key; });
  rt_polygon* head = nullptr;
  rt_polygon** tail = &head;
  int k = 0;
  while (k < count && active) {
    // Strictly less, so at equal keys the new polygon goes first.
    const bool older = active->depth_key < fresh[k]->depth_key;
    rt_polygon* next = older ? active : fresh[k];
    *tail = next;
    tail = &next->active_link;
    if (older)
      active = active->active_link;
    else
      ++k;
  }
  // At most one of the two runs has polygons left here. The final link takes the rest of the
  // active list, or null, which overwrites any stale link in the last new polygon.
  for (; k < count; ++k) {
    *tail = fresh[k];
    tail = &fresh[k]->active_link;
  }
  *tail = active;
  return head;
}

}  // namespace

// Hands over each row's spans in order of ascending depth key. A stop asked for by the span
// routine and an abort both return 0; -1 means memory ran out.
int rt_scan_rows(rt_context* context, rt_camera* camera, int height, rt_span_fn span, void* data) {
  rt_row_buckets* b = &camera->row_buckets;
  rt_polygon* active = nullptr;
  rt_polygon** sorted = nullptr;
  int capacity = 0;
  int result = 0;
  for (int i = 0; i < height && !context->abort; ++i) {
    int fresh = 0;
    if (i < b->count)
      for (rt_polygon* p = b->buckets[i]; p; p = p->bucket_link) ++fresh;
    if (fresh > capacity) {
      auto* grown = static_cast<rt_polygon**>(rt_realloc(sorted, sizeof(rt_polygon*) * (size_t(fresh) + 50)));
      if (!grown) {
        rt_set_message(context, "rt_scan_rows: out of memory");
        result = -1;
        break;
      }
      // Replaced only once the larger array exists, so the rt_free at the end still has the old
      // one after a failure. The array is reused from row to row and grows with 50 entries to
      // spare.
      sorted = grown;
      capacity = fresh + 50;
    }
    if (fresh > 0) {
      // Pushed on the front one by one, the bucket's polygons would stand
      // in reverse bucket order ahead of the list.
      int n = fresh;
      // Filled from the back, which restores the order of filing; the stable sort then keeps that
      // order among equal keys.
      for (rt_polygon* p = b->buckets[i]; p; p = p->bucket_link) sorted[--n] = p;
      active = mergeByDepthKey(sorted, fresh, active);
    }
    // Points at the link that leads to the current polygon, so removing the head works like
    // removing any other.
    rt_polygon** link = &active;
    bool stop = false;
    while (rt_polygon* p = *link) {
      // Only unlinked here: the polygon itself still belongs to its bucket.
      if (p->edges_left < 0) {
        *link = p->active_link;
        continue;
      }
      // After a stop the remaining polygons are still stepped through this row, but without spans.
      if (stepRow(p, i, height, !stop, span, data)) stop = true;
      link = &p->active_link;
    }
    if (stop) break;
  }
  rt_free(sorted);
  return result;
}

// Walks one polygon without buckets or an active list, which suits a sink whose polygon is gone
// after the call. Answers 1 when the span routine asked to stop.
int rt_step_polygon(rt_polygon* p, int bucket_rows, int height, rt_span_fn span, void* data) {
  if (bucket_rows < 1) return 0;
  // Starts on the row whose bucket would have held the polygon, and ends at the height or once
  // stepRow has marked it finished.
  for (int i = std::clamp(p->first_row, 0, bucket_rows - 1); i < height && p->edges_left >= 0; ++i)
    if (stepRow(p, i, height, true, span, data)) return 1;
  return 0;
}
