// Style outline geometry: the selected edges of a styled object's mesh
// become primitive shapes stretched from one end to the other, its marked
// points small spheres, appended to geometry records 1 (outlines),
// 2 (silhouettes) and 3 (creases); sketch styles move every line's ends by
// the context's jitter table.
//
// The shapes come from the context (kyrelrender/outline.h): a line shape
// spans z = 0 to 1 with a cross-section of diameter 1, so it is scaled to
// (width, width, length), turned from +z onto the edge and moved to its
// first point.  Points are placed as row vectors, p x M (kyrelrender/rmath.h).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "styles/jitter.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/rmath.h"
#include "kyrelrender/scene.h"
#include "records/token.h"
#include "geokern/vecmath.h"

namespace {

// Unit x line width below this share of the object's largest extent: no
// strokes (so that an object's strokes show alike at any size).
constexpr float kMinStrokeShare = 0.00001f;
constexpr int kGrowthSlack = 100;       // room added whenever a record grows
constexpr int kJitterPerLine = 6;       // three values per end
constexpr float kHalfTurn = float(kHalfTurnDegrees);
constexpr float kRadiansToDegrees = float(kDegreesPerRadian);

// Bits of a line mask besides the edge flags, and of the object's render
// flags.
constexpr int kDrawLines = 0x10;
constexpr int kJitterLines = 0x1;
constexpr int kDrawsHidden = 0x1;  // render flags: hidden edges are drawn

// Point masks of the strokes.
constexpr int kMarkOutlinePoint = RT_MARK_OUTLINE_POINT;
constexpr int kMarkOutlineEdge = RT_MARK_OUTLINE_EDGE;
constexpr int kMarkCrease = RT_MARK_CREASE;

// Line widths and point radii in stroke units times the style's width.
constexpr float kSilhouetteWidth = 4;
constexpr float kSilhouettePoint = 4;
constexpr float kSilhouettePointType6 = 5;
constexpr float kPointType6 = 2;

constexpr int kTypeFirst = 1, kTypeLast = 6;
constexpr int kJitteringMode = 2;

const POINT3D kZ{0, 0, 1}, kY{0, 1, 0};

// The spindle's two tips, after its eight side points; its unit shape puts
// them a fifth of its length beyond the ends.  Stretched along a long edge
// that fifth would reach far past a corner, so a tip reaches at most one
// stroke width beyond its end.
constexpr int kSpindleTipPoint = 8;
constexpr int kSpindlePoints = 10;
constexpr float kSpindleOverrun = 0.2f;  // of the length, as the unit shape has it

POINT3D at(const float* p) { return {p[0], p[1], p[2]}; }

// Reallocates block to count elements of size bytes; false (block kept)
// when refused.
template <class T>
bool regrow(T*& block, int64_t count, size_t size) {
  void* grown = rt_realloc(block, size_t(count) * size);
  if (!grown) return false;
  block = static_cast<T*>(grown);
  return true;
}

// Every per-point array the record has, at the new capacity.
bool growPoints(rt_geometry* g, int64_t capacity) {
  bool ok = regrow(g->points, capacity, 3 * sizeof(float));
  if (g->point_marks) ok = regrow(g->point_marks, capacity, 1) && ok;
  if (g->vertex_normals) ok = regrow(g->vertex_normals, capacity, 3 * sizeof(float)) && ok;
  if (g->point_vectors) ok = regrow(g->point_vectors, capacity, 3 * sizeof(float)) && ok;
  if (g->point_uvs) ok = regrow(g->point_uvs, capacity, 2 * sizeof(float)) && ok;
  if (g->light_factors) ok = regrow(g->light_factors, capacity, sizeof(float)) && ok;
  return ok;
}

bool growFaces(rt_geometry* g, int64_t capacity) {
  const bool normals = regrow(g->face_normals, capacity, 3 * sizeof(float));
  const bool centres = regrow(g->face_centres, capacity, 3 * sizeof(float));
  return normals && centres;
}

rt_geometry* shapeMesh(rt_geometry* target, int shape) {
  rt_context* c = target->context;
  if (!c || shape < 1 || shape >= RT_PRIMITIVE_SHAPE_SLOTS || !c->primitive_shapes[shape]) {
    rt_set_message(c, "rt_add_line_shape: no primitive shape %d; prepare the style first\n", shape);
    return nullptr;
  }
  return &c->primitive_shapes[shape]->geometry[0];
}

// The next six jitter values, from the start of the table when fewer are
// left; null when there is no table and none can be made.
const float* nextJitter(rt_context* c) {
  if (!c->jitter_table && rt_fill_jitter_table(c) != 0) return nullptr;
  if (c->jitter_cursor < 0 || c->jitter_cursor + kJitterPerLine > RT_JITTER_TABLE_SIZE) c->jitter_cursor = 0;
  const float* values = c->jitter_table + c->jitter_cursor;
  c->jitter_cursor += kJitterPerLine;
  return values;
}

bool pointFits(const rt_geometry* g, int32_t p) { return p >= 0 && p < g->point_count && g->points; }

}  // namespace

int rt_grow_geometry(rt_geometry* target, int faces, int face_ints, int points) {
  const int64_t pointNeed = int64_t(target->point_count) + points;
  const int64_t intNeed = int64_t(target->face_list_length) + face_ints;
  const int64_t faceNeed = int64_t(target->face_count) + faces;
  if (faces < 0 || face_ints < 0 || points < 0 || pointNeed + kGrowthSlack > INT32_MAX ||
      intNeed + kGrowthSlack > INT32_MAX || faceNeed + kGrowthSlack > INT32_MAX) {
    rt_set_message(target->context, "rt_grow_geometry: the record would pass the int range\n");
    return -1;
  }
  bool ok = true;
  if (pointNeed >= target->point_capacity) {
    if (growPoints(target, pointNeed + kGrowthSlack))
      target->point_capacity = int32_t(pointNeed + kGrowthSlack);
    else
      ok = false;
  }
  if (intNeed >= target->face_list_capacity) {
    if (regrow(target->face_list, intNeed + kGrowthSlack, sizeof(int32_t)))
      target->face_list_capacity = int32_t(intNeed + kGrowthSlack);
    else
      ok = false;
  }
  if (faceNeed >= target->face_capacity) {
    if (growFaces(target, faceNeed + kGrowthSlack))
      target->face_capacity = int32_t(faceNeed + kGrowthSlack);
    else
      ok = false;
  }
  // An array grown while another was refused is only larger than its
  // capacity says: the capacities stay true lower bounds.
  if (!ok) rt::outOfMemory(target->context, "rt_grow_geometry");
  return ok ? 0 : -1;
}

int rt_append_geometry(rt_geometry* target, rt_geometry* source, const float point_matrix[16],
                       const float normal_matrix[16]) {
  rt_update_face_normals(source);
  if (source->face_count <= 0 || source->point_count <= 0 || !source->face_normals ||
      (source->flags & RT_GEOMETRY_NORMALS_STALE))
    return 0;
  if (rt_grow_geometry(target, source->face_count, source->face_list_length, source->point_count) != 0) return -1;
  const int32_t firstPoint = target->point_count;
  rt_transform_points(source->point_count, point_matrix, reinterpret_cast<const POINT3D*>(source->points),
                      reinterpret_cast<POINT3D*>(target->points) + firstPoint);
  rt_transform_points(source->face_count, normal_matrix, reinterpret_cast<const POINT3D*>(source->face_normals),
                      reinterpret_cast<POINT3D*>(target->face_normals) + target->face_count);
  int32_t* out = target->face_list + target->face_list_length;
  // Face counts are copied as they are; the indices after each move by the
  // points already there.
  for (int32_t at = 0; at < source->face_list_length;) {
    const int32_t n = source->face_list[at];
    out[at] = n;
    for (int32_t k = 1; k <= n && at + k < source->face_list_length; ++k)
      out[at + k] = source->face_list[at + k] + firstPoint;
    at += 1 + (n > 0 ? n : 0);
  }
  target->face_list_length += source->face_list_length;
  target->face_count += source->face_count;
  target->point_count += source->point_count;
  // The new faces' centres hold nothing yet and their starts are unknown.
  target->flags |= RT_GEOMETRY_BOUNDS_STALE | RT_GEOMETRY_CENTRES_STALE | RT_GEOMETRY_UNCHECKED;
  return 0;
}

int rt_add_line_shape(rt_geometry* target, POINT3D a, POINT3D b, float width, int shape) {
  rt_geometry* mesh = shapeMesh(target, shape);
  if (!mesh) return -1;
  const POINT3D along = rt_difference(a, b);
  // Coincident ends: no direction to turn the shape onto, and no length.
  // Any other length gives one, however short: the edges of a small
  // object are as short as it is.
  const float length = rt_length(along);
  if (!(length > 0)) return 0;
  const POINT3D u{along.x / length, along.y / length, along.z / length};
  POINT3D axis = rt_cross(kZ, u);
  const float c = rt_dot(kZ, u);
  float degrees;
  if (rt_length(axis) <= RT_MATH_TINY) {
    // Along the z axis: unturned, or half a turn about y for -z (a tiny
    // axis would be lost to the rotation's own zero guard).
    degrees = c < 0 ? kHalfTurn : 0;
    axis = kY;
  } else {
    degrees = std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * kRadiansToDegrees;
  }
  float rotation[16], points[16];
  rt_m4_rotation(degrees, axis, rotation);
  float scale[16];
  rt_m4_identity(scale);
  rt_m4_scale(scale, width, width, length);
  rt_m4_multiply(scale, rotation, points);
  points[12] = a.x, points[13] = a.y, points[14] = a.z;
  const int32_t first = target->point_count;
  if (rt_append_geometry(target, mesh, points, rotation) != 0) return -1;
  if (shape == RT_SHAPE_SPINDLE && target->point_count - first == kSpindlePoints) {
    const float overrun = std::fmin(kSpindleOverrun * length, width);
    float* tips = target->points + 3 * (int64_t(first) + kSpindleTipPoint);
    const POINT3D ends[2] = {{a.x - overrun * u.x, a.y - overrun * u.y, a.z - overrun * u.z},
                             {b.x + overrun * u.x, b.y + overrun * u.y, b.z + overrun * u.z}};
    for (int k = 0; k < 2; ++k) tips[3 * k] = ends[k].x, tips[3 * k + 1] = ends[k].y, tips[3 * k + 2] = ends[k].z;
  }
  return 0;
}

int rt_add_point_shape(rt_geometry* target, POINT3D p, float radius, int shape) {
  rt_geometry* mesh = shapeMesh(target, shape);
  if (!mesh) return -1;
  float points[16], normals[16];
  rt_m4_identity(points);
  rt_m4_scale(points, radius, radius, radius);
  points[12] = p.x, points[13] = p.y, points[14] = p.z;
  rt_m4_identity(normals);
  return rt_append_geometry(target, mesh, points, normals);
}

int rt_add_edge_lines(int skip_marked, rt_geometry* source, rt_geometry* target, float width, float jitter, int mask,
                      int shape) {
  if (!(mask & kDrawLines)) return 0;
  int result = 0;
  for (int i = 0; i < source->edge_count && result == 0; ++i) {
    const int32_t* e = source->edges + int64_t(i) * RT_EDGE_INTS;
    const int32_t flags = e[4];
    if (!(flags & mask) || (skip_marked && (flags & RT_EDGE_HIDDEN))) continue;
    if (!pointFits(source, e[0]) || !pointFits(source, e[1])) continue;
    POINT3D a = at(source->points + 3 * int64_t(e[0])), b = at(source->points + 3 * int64_t(e[1]));
    if (mask & kJitterLines) {
      const float* j = nextJitter(target->context);
      if (!j) return -1;
      a = {a.x + jitter * j[0], a.y + jitter * j[1], a.z + jitter * j[2]};
      b = {b.x + jitter * j[3], b.y + jitter * j[4], b.z + jitter * j[5]};
    }
    result = rt_add_line_shape(target, a, b, width, shape);
  }
  target->flags |= RT_GEOMETRY_BOUNDS_STALE;
  return result;
}

int rt_add_point_shapes(rt_geometry* source, rt_geometry* target, float radius, int mask, int shape) {
  int result = 0;
  for (int p = 0; source->point_marks && source->points && p < source->point_count && result == 0; ++p)
    if (source->point_marks[p] & mask)
      result = rt_add_point_shape(target, at(source->points + 3 * int64_t(p)), radius, shape);
  target->flags |= RT_GEOMETRY_BOUNDS_STALE;
  return result;
}

int rt_build_style_outlines(rt_object* object) {
  const rt_style* style = object->style;
  if (!style || !style->on) return 0;
  const float s = object->stroke_width_unit, w = style->line_width;
  if (s * w < kMinStrokeShare * object->largest_extent) return 0;
  const int e = style->edge_shape > 0 ? kDrawLines : 0;
  const int j = style->jitter_mode == kJitteringMode ? kJitterLines : 0;
  const int k = (object->render_flags & kDrawsHidden) ? 0 : 1;
  rt_context* c = object->context;
  if (style->seed != 0) {
    rt::seedJitter(uint32_t(style->seed));
    if (rt_fill_jitter_table(c) != 0) return -1;
  }
  if (style->type < kTypeFirst || style->type > kTypeLast) return 0;
  const bool type5 = style->type == 5, type6 = style->type == 6;
  rt_geometry* mesh = &object->geometry[0];
  rt_geometry* outlines = &object->geometry[1];
  rt_geometry* silhouettes = &object->geometry[2];
  rt_geometry* creases = &object->geometry[3];
  const float jitter = s * style->jitter;
  int result = 0;
  const auto run = [&result](int step) {
    if (step != 0) result = -1;
  };
  if (style->silhouette_lines) {
    run(rt_add_edge_lines(k, mesh, silhouettes, kSilhouetteWidth * s * w, jitter,
                          kDrawLines | RT_EDGE_SILHOUETTE | RT_EDGE_BORDER, RT_SHAPE_CYLINDER));
    run(rt_add_point_shapes(mesh, silhouettes, (type6 ? kSilhouettePointType6 : kSilhouettePoint) * s * w,
                            kMarkOutlinePoint, RT_SHAPE_SPHERE));
  }
  run(rt_add_edge_lines(k, mesh, outlines, s * w, jitter, e | RT_EDGE_SILHOUETTE | RT_EDGE_BORDER | j,
                        style->edge_shape));
  if (type6) run(rt_add_point_shapes(mesh, outlines, kPointType6 * s * w, kMarkOutlineEdge, RT_SHAPE_SPHERE));
  if (type5) run(rt_add_point_shapes(mesh, outlines, s * w, kMarkOutlinePoint, RT_SHAPE_SPHERE));
  if (style->hidden_lines) {
    run(rt_add_edge_lines(k, mesh, creases, s * w, jitter, (e ? kDrawLines : 0) | RT_EDGE_CREASE | j,
                          style->edge_shape));
    if (type6) run(rt_add_point_shapes(mesh, creases, kPointType6 * s * w, kMarkCrease, RT_SHAPE_SPHERE));
    if (type5) run(rt_add_point_shapes(mesh, creases, s * w, kMarkCrease, RT_SHAPE_SPHERE));
  }
  return result;
}
