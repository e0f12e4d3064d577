// Outline edges of a styled object's mesh (geometry record 0): the edge
// table with the two faces of every edge, creases, the classification
// against the current camera with the outline marks on the points, the
// common stroke width unit and the per-point light factors.
//
// The edge table is built in one pass over the faces' sides, with the edges
// met so far filed under their lower point: a pair seen before, in either
// order, gets the current face as its second face (a third face overwrites
// it), a new pair is appended.  That is the table a search of the edges
// built so far would give, in the same order, in time linear in the corners
// (each lookup scans the few edges of one point).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "jitter.h"
#include "kyrelrender/camera.h"
#include "kyrelrender/light.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/scene.h"
#include "kyrelrender/style.h"
#include "random.h"
#include "token.h"
#include "vec3.h"

namespace {

// Fields of an edge record (RT_EDGE_INTS ints).
enum EdgeField { kPointA, kPointB, kFace0, kFace1, kFlags, kBaseFlags };
constexpr int32_t kNoFace = -1;

constexpr float kStrokeUnitPerExtent = 0.01f;
constexpr float kDefaultCreaseAngle = 0.55f;  // radians, a style's own default
constexpr float kBackFactor = 0.01f;         // a point facing away from a one-sided light
constexpr float kDistantMinLength = 1e-7f;
constexpr float kPointMinLength = 0.0001f;
constexpr float kNoSmallest = 1e30f;

// The jitter table's generator, seeded 1 as the C library's rand() is
// before any srand().
rt::Random gJitter(1);

int32_t* edgeAt(rt_geometry* g, int e) { return g->edges + int64_t(e) * RT_EDGE_INTS; }

bool pointFits(const rt_geometry* g, int32_t p) { return p >= 0 && p < g->point_count; }
bool faceFits(const rt_geometry* g, int32_t f) { return f >= 0 && f < g->face_count; }

// An edge whose points and faces lie inside the record: a table left from
// an older mesh is not trusted.
bool edgeFits(const rt_geometry* g, const int32_t* e) {
  return pointFits(g, e[kPointA]) && pointFits(g, e[kPointB]) && faceFits(g, e[kFace0]) &&
         (e[kFace1] == kNoFace || faceFits(g, e[kFace1]));
}

// Calls side(face, a, b) for every side of every usable face, in order:
// corner k to corner k + 1, the last back to the first.
template <class Side>
void forEachSide(const rt_geometry* g, Side&& side) {
  for (int f = 0; f < g->face_count; ++f) {
    const int32_t start = g->face_starts[f];
    if (start < 0) continue;
    const int32_t n = g->face_list[start];
    const int32_t* corners = g->face_list + start + 1;
    for (int32_t k = 0; k < n; ++k) side(f, corners[k], corners[k + 1 < n ? k + 1 : 0]);
  }
}

// The edges met so far, filed under the lower of their two points: each
// point's bucket holds (higher point, edge) for the edges it is the lower
// end of.  Buckets are sized by a first count over the corners, so nothing
// grows; a lookup scans one point's few edges, and the buckets are visited
// roughly in the order of the faces, which keeps the walk cache-friendly.
class PointBuckets {
 public:
  PointBuckets() = default;
  PointBuckets(const PointBuckets&) = delete;
  PointBuckets& operator=(const PointBuckets&) = delete;
  ~PointBuckets() {
    rt_free(start_);
    rt_free(used_);
    rt_free(entries_);
  }

  // Sizes the buckets for the usable faces' corners; false when memory ran
  // out.
  bool open(const rt_geometry* g, int corners) {
    const int points = g->point_count;
    start_ = static_cast<int32_t*>(rt_calloc(size_t(points) + 1, sizeof(int32_t)));
    used_ = static_cast<int32_t*>(rt_calloc(size_t(points), sizeof(int32_t)));
    entries_ = static_cast<Entry*>(rt_calloc(size_t(corners), sizeof(Entry)));
    if (!start_ || !used_ || !entries_) return false;
    forEachSide(g, [&](int, int32_t a, int32_t b) { ++start_[(a < b ? a : b) + 1]; });
    for (int p = 0; p < points; ++p) start_[p + 1] += start_[p];
    return true;
  }

  // The edge of the pair (a, b) in either order, or -1 after filing it as
  // edge `next`.
  int findOrFile(int32_t a, int32_t b, int32_t next) {
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    Entry* bucket = entries_ + start_[lo];
    for (int32_t i = 0; i < used_[lo]; ++i)
      if (bucket[i].other == hi) return bucket[i].edge;
    bucket[used_[lo]++] = {hi, next};
    return -1;
  }

 private:
  struct Entry {
    int32_t other, edge;
  };
  int32_t* start_ = nullptr;  // point count + 1 offsets into entries_
  int32_t* used_ = nullptr;   // entries filed per point
  Entry* entries_ = nullptr;
};

void markPoint(rt_geometry* g, int32_t p, uint8_t marks) { g->point_marks[p] |= marks; }

// The per-point mark bytes, allocated zero when absent; false when memory
// ran out.
bool ensurePointMarks(rt_geometry* g) {
  if (g->point_marks) return true;
  const int64_t n = g->point_capacity > g->point_count ? g->point_capacity : g->point_count;
  g->point_marks = static_cast<uint8_t*>(rt_calloc(size_t(n > 0 ? n : 0), 1));
  return g->point_marks != nullptr || n <= 0;
}

bool ensureFacing(rt_geometry* g) {
  if (g->facing && g->facing_capacity >= g->face_count) return true;
  auto* facing = static_cast<float*>(rt_calloc(size_t(g->face_count), sizeof(float)));
  if (!facing) return false;
  rt_free(g->facing);
  g->facing = facing;
  g->facing_capacity = g->face_count;
  return true;
}

using rt::dot3;

rt_camera* currentCamera(rt_context* c) {
  if (!c->camera) c->camera = c->cameras;
  return c->camera;
}

}  // namespace

namespace rt {

void seedJitter(uint32_t seed) { gJitter = Random(seed); }

}  // namespace rt

int rt_fill_jitter_table(rt_context* context) {
  if (!context->jitter_table) {
    context->jitter_table = static_cast<float*>(rt_calloc(RT_JITTER_TABLE_SIZE, sizeof(float)));
    if (!context->jitter_table) {
      rt::outOfMemory(context, "rt_fill_jitter_table");
      return -1;
    }
  }
  context->jitter_cursor = 0;
  for (int i = 0; i < RT_JITTER_TABLE_SIZE; ++i)
    context->jitter_table[i] = float(gJitter.next()) / float(rt::Random::kMax) * 2 - 1;
  return 0;
}

int rt_count_corners(rt_geometry* g) {
  if (g->face_count <= 0 || rt_check_faces(g) < 0) return 0;
  int corners = 0;
  for (int f = 0; f < g->face_count; ++f)
    if (g->face_starts[f] >= 0) corners += g->face_list[g->face_starts[f]];
  return corners;
}

int rt_build_edge_table(rt_geometry* g) {
  rt_context* c = g->context;
  rt_update_face_centres(g);
  rt_update_face_normals(g);
  rt_free(g->edges);
  g->edges = nullptr;
  g->edge_count = 0;
  if (g->face_count > 0 && rt_check_faces(g) < 0) {
    rt::outOfMemory(c, "rt_build_edge_table");
    return -1;
  }
  const int capacity = rt_count_corners(g);
  PointBuckets index;
  if (capacity > 0) {
    g->edges = static_cast<int32_t*>(rt_calloc(size_t(capacity), RT_EDGE_INTS * sizeof(int32_t)));
    if (!g->edges || !index.open(g, capacity)) {
      rt_free(g->edges);
      g->edges = nullptr;
      rt::outOfMemory(c, "rt_build_edge_table");
      return -1;
    }
  }
  forEachSide(g, [&](int f, int32_t a, int32_t b) {
    const int found = index.findOrFile(a, b, g->edge_count);
    if (found >= 0) {
      edgeAt(g, found)[kFace1] = f;
      return;
    }
    int32_t* e = edgeAt(g, g->edge_count++);
    e[kPointA] = a, e[kPointB] = b, e[kFace0] = f, e[kFace1] = kNoFace, e[kFlags] = 0;
  });
  for (int i = 0; i < g->edge_count; ++i) {
    int32_t* e = edgeAt(g, i);
    e[kBaseFlags] = e[kFace1] == kNoFace ? RT_EDGE_BORDER : 0;
  }
  if (c && !c->jitter_table) return rt_fill_jitter_table(c);
  return 0;
}

int rt_object_build_edges(rt_object* object, rt_style*) { return rt_build_edge_table(&object->geometry[0]); }

void rt_mark_creases(rt_object* object, rt_style* style) {
  rt_geometry* g = &object->geometry[0];
  const float limit = std::cos(style ? style->crease_angle : kDefaultCreaseAngle);
  rt_update_face_normals(g);
  const bool normals = g->face_normals && !(g->flags & RT_GEOMETRY_NORMALS_STALE);
  for (int i = 0; i < g->edge_count; ++i) {
    int32_t* e = edgeAt(g, i);
    e[kBaseFlags] &= ~RT_EDGE_CREASE;
    if (!normals || e[kFace1] == kNoFace || !edgeFits(g, e)) continue;
    const float* n0 = g->face_normals + 3 * int64_t(e[kFace0]);
    const float* n1 = g->face_normals + 3 * int64_t(e[kFace1]);
    if (dot3(n0, n1) < limit) e[kBaseFlags] |= RT_EDGE_CREASE;
  }
}

int rt_classify_edges(rt_geometry* g) {
  rt_context* c = g->context;
  rt_camera* camera = c ? currentCamera(c) : nullptr;
  if (!camera) {
    rt_set_message(c, "no camera in render");
    return -1;
  }
  rt_update_face_centres(g);
  rt_update_face_normals(g);
  if (!ensureFacing(g) || !ensurePointMarks(g) || (g->face_count > 0 && (!g->face_normals || !g->face_centres))) {
    rt::outOfMemory(c, "rt_classify_edges");
    return -1;
  }
  const float view[3] = {camera->target[0] - camera->eye[0], camera->target[1] - camera->eye[1],
                         camera->target[2] - camera->eye[2]};
  for (int f = 0; f < g->face_count; ++f) {
    const float* n = g->face_normals + 3 * int64_t(f);
    if (camera->projection == RT_PARALLEL) {
      g->facing[f] = dot3(view, n);
    } else {
      const float* centre = g->face_centres + 3 * int64_t(f);
      const float toFace[3] = {centre[0] - camera->eye[0], centre[1] - camera->eye[1], centre[2] - camera->eye[2]};
      g->facing[f] = dot3(toFace, n);
    }
  }
  const bool twoSided = g->two_sided & 0x1;
  for (int i = 0; i < g->edge_count; ++i) {
    int32_t* e = edgeAt(g, i);
    int32_t flags = e[kBaseFlags];
    if (!edgeFits(g, e)) {
      e[kFlags] = flags;
      continue;
    }
    const float g0 = g->facing[e[kFace0]];
    if (flags & RT_EDGE_BORDER) {
      flags |= twoSided || g0 < 0 ? RT_EDGE_SILHOUETTE | RT_EDGE_VISIBLE : RT_EDGE_HIDDEN;
    } else {
      const float g1 = g->facing[e[kFace1]];
      if ((g0 > 0 && g1 < 0) || (g0 < 0 && g1 > 0)) flags |= RT_EDGE_SILHOUETTE;
      if (g0 < 0 && g1 < 0) flags |= RT_EDGE_VISIBLE;
      if (twoSided)
        flags |= RT_EDGE_VISIBLE;
      else if (g0 > 0 && g1 > 0)
        flags |= RT_EDGE_HIDDEN;
    }
    if (flags & RT_EDGE_SILHOUETTE) flags &= ~RT_EDGE_CREASE;
    e[kFlags] = flags;
    if ((flags & (RT_EDGE_BORDER | RT_EDGE_SILHOUETTE)) && (twoSided || !(flags & RT_EDGE_HIDDEN))) {
      markPoint(g, e[kPointA], RT_MARK_OUTLINE);
      markPoint(g, e[kPointB], RT_MARK_OUTLINE);
    }
  }
  return 0;
}

void rt_mark_crease_points(rt_geometry* g) {
  if (!ensurePointMarks(g)) return;
  for (int i = 0; i < g->edge_count; ++i) {
    const int32_t* e = edgeAt(g, i);
    if (!(e[kBaseFlags] & RT_EDGE_CREASE) || !pointFits(g, e[kPointA]) || !pointFits(g, e[kPointB])) continue;
    markPoint(g, e[kPointA], RT_MARK_CREASE);
    markPoint(g, e[kPointB], RT_MARK_CREASE);
  }
  for (int p = 0; p < g->point_count; ++p)
    if (g->point_marks[p] & RT_MARK_OUTLINE_EDGE) g->point_marks[p] &= uint8_t(~RT_MARK_CREASE);
}

int rt_prepare_outline(rt_object* object, rt_style* style) {
  if (!style || !style->on || object->excluded) return 0;
  rt_context* c = object->context;
  if (!currentCamera(c)) {
    rt_set_message(c, "no camera in render");
    return -1;
  }
  rt_geometry* g = &object->geometry[0];
  rt_update_object_bounds(object);
  object->stroke_width_unit = object->largest_extent * kStrokeUnitPerExtent;
  if (!g->edges) object->flags |= RT_OBJECT_EDGE_TABLE_STALE;
  if (!ensurePointMarks(g)) {
    rt::outOfMemory(c, "rt_prepare_outline");
    return -1;
  }
  if (object->flags & RT_OBJECT_EDGE_TABLE_STALE) {
    if (rt_object_build_edges(object, style) != 0) return -1;
    // A new table has neither creases nor working flags yet.
    object->flags = (object->flags & ~uint32_t(RT_OBJECT_EDGE_TABLE_STALE)) | RT_OBJECT_CREASES_STALE |
                    RT_OBJECT_EDGES_STALE;
  }
  if (object->flags & RT_OBJECT_CREASES_STALE) {
    rt_mark_creases(object, style);
    object->flags &= ~uint32_t(RT_OBJECT_CREASES_STALE);
  }
  if (object->flags & RT_OBJECT_EDGES_STALE) {
    if (g->point_count > 0) std::memset(g->point_marks, 0, size_t(g->point_count));
    if (rt_classify_edges(g) != 0) return -1;
    rt_mark_crease_points(g);
    object->flags &= ~uint32_t(RT_OBJECT_EDGES_STALE);
  }
  return 0;
}

int rt_vertex_light_factors(rt_object* object) {
  rt_context* c = object->context;
  if (!c->light) c->light = c->lights;
  const rt_light* light = c->light;
  if (!light) return 0;
  rt_geometry* g = &object->geometry[0];
  if (!g->light_factors) {
    const int64_t n = g->point_capacity > g->point_count ? g->point_capacity : g->point_count;
    g->light_factors = static_cast<float*>(rt_calloc(size_t(n > 0 ? n : 0), sizeof(float)));
    if (!g->light_factors && n > 0) {
      rt::outOfMemory(c, "rt_vertex_light_factors");
      return -1;
    }
  }
  if (!g->vertex_normals) return 0;
  float direction[3] = {light->position[0] - light->target[0], light->position[1] - light->target[1],
                        light->position[2] - light->target[2]};
  const bool distant = light->kind == RT_LIGHT_DISTANT;
  if (distant) {
    const float length = std::sqrt(dot3(direction, direction));
    if (length > kDistantMinLength)
      for (float& d : direction) d /= length;
  }
  for (int i = 0; i < g->point_count; ++i) {
    const float* n = g->vertex_normals + 3 * int64_t(i);
    float factor;
    if (distant) {
      factor = dot3(direction, n);
    } else {
      const float* p = g->points + 3 * int64_t(i);
      float v[3] = {light->position[0] - p[0], light->position[1] - p[1], light->position[2] - p[2]};
      const float length = std::sqrt(dot3(v, v));
      if (length > kPointMinLength)
        for (float& x : v) x /= length;
      factor = dot3(v, n);
    }
    if (factor < 0) factor = light->two_sided ? -factor : kBackFactor;
    g->light_factors[i] = factor;
  }
  object->flags &= ~uint32_t(RT_OBJECT_LIGHT_FACTORS_STALE);
  return 0;
}

int rt_prepare_style_lighting(rt_object* object, rt_style* style) {
  if (!style || !style->on || object->excluded) return 0;
  int result = rt_prepare_style(object, style);
  if ((object->flags & RT_OBJECT_LIGHT_FACTORS_STALE) && rt_vertex_light_factors(object) != 0) result = -1;
  return result;
}

void rt_unify_stroke_widths(rt_context* context) {
  context->change_flags &= ~int32_t(RT_SCENE_LINE_WIDTH_CHANGED);
  float largest = 0, smallest = kNoSmallest;
  double sum = 0;
  int counted = 0;
  for (rt_object* o = context->objects; o; o = o->next) {
    if (o->excluded) continue;
    rt_update_object_bounds(o);
    o->stroke_width_unit = o->largest_extent * kStrokeUnitPerExtent;
    if (o->stroke_width_unit > largest) largest = o->stroke_width_unit;
    if (o->stroke_width_unit < smallest) smallest = o->stroke_width_unit;
    sum += o->stroke_width_unit;
    ++counted;
  }
  float chosen;
  switch (int32_t(context->render_settings_3_8[RT_SETTING_STROKE_WIDTH_MODE])) {
    case RT_STROKE_LARGEST: chosen = largest; break;
    case RT_STROKE_SMALLEST: chosen = smallest; break;
    case RT_STROKE_MEAN: chosen = counted ? float(sum / counted) : 1.0f; break;
    case RT_STROKE_FIXED:
      chosen = std::bit_cast<float>(context->render_settings_3_8[RT_SETTING_FIXED_STROKE_WIDTH]);
      break;
    default: return;
  }
  for (rt_object* o = context->objects; o; o = o->next) o->stroke_width_unit = chosen;
}
