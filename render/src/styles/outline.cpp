// Outline edges of a styled object's mesh (geometry record 0): the edge
// table with the two faces of every edge, creases, the classification
// against the current camera with the outline marks on the points, the
// common stroke width unit and the per-point light factors.
//
// The edge table is built in one pass over the faces' sides, with the edges
// met so far chained under their lower point: a pair seen before, in either
// order, gets the current face as its second face (a third face overwrites
// it), a new pair is appended.  That is the table a search of the edges
// built so far would give, in the same order, in time linear in the corners
// (each lookup walks the few edges of one point).  The table's block is
// kept from one build to the next when it is large enough, so that a
// rebuild of a large mesh touches pages it already has instead of faulting
// in new ones.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "styles/jitter.h"
#include "kyrelrender/camera.h"
#include "kyrelrender/light.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/scene.h"
#include "kyrelrender/style.h"
#include "math/random.h"
#include "records/token.h"
#include "math/vec3.h"

namespace {

// Fields of an edge record (RT_EDGE_INTS ints).
enum EdgeField { kPointA, kPointB, kFace0, kFace1, kFlags, kBaseFlags };
constexpr int32_t kNoFace = -1;

constexpr float kStrokeUnitPerExtent = 0.01f;
constexpr float kBackFactor = 0.01f;         // a point facing away from a one-sided light
// A face whose facing value is within this share of the product of its
// normal's and its way's lengths is seen edge on (float rounding).
constexpr float kEdgeOnShare = 1e-6f;
// Ways to a light shorter than these shares of the object's largest
// extent are left as they are rather than blown up by a division: the
// object lights alike at any size.
constexpr float kDistantMinShare = 1e-7f;
constexpr float kPointMinShare = 0.0001f;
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

// The edge table's block: the records, then the index of the edges met so
// far, chained under the lower of their two points (per record its higher
// point and the next link, and a chain head per point).  The index rides in
// the table's own block so that a rebuild reuses every page of the last
// build; a lookup walks the few links of one point, which keep the higher
// point beside them so that the walk reads no record: for faces given in
// mesh order the links of a row of faces stay in the first-level cache even
// where the records do not.
class EdgeBlock {
 public:
  // Bytes of the block for `capacity` edges over `points` points.
  static size_t bytes(int capacity, int points) {
    return size_t(capacity) * (RT_EDGE_INTS * sizeof(int32_t) + sizeof(Link)) + size_t(points) * sizeof(int32_t);
  }

  EdgeBlock(rt_geometry* g, int capacity)
      : edges_(g->edges),
        link_(reinterpret_cast<Link*>(g->edges + size_t(capacity) * RT_EDGE_INTS)),
        head_(reinterpret_cast<int32_t*>(link_ + capacity)) {
    std::memset(head_, 0, size_t(g->point_count) * sizeof(int32_t));
  }

  // The edge of the pair (a, b) in either order, or -1.
  int find(int32_t a, int32_t b) const {
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    for (int32_t e = head_[lo] - 1; e >= 0; e = link_[e].next)
      if (link_[e].higher == hi) return e;
    return -1;
  }

  // Appends edge e of face f (a border until a second face is found).
  void append(int32_t e, int32_t a, int32_t b, int32_t f) {
    int32_t* edge = edges_ + int64_t(e) * RT_EDGE_INTS;
    edge[kPointA] = a, edge[kPointB] = b, edge[kFace0] = f, edge[kFace1] = kNoFace;
    edge[kFlags] = 0, edge[kBaseFlags] = RT_EDGE_BORDER;
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    link_[e] = {hi, head_[lo] - 1};
    head_[lo] = e + 1;
  }

  void secondFace(int32_t e, int32_t f) {
    int32_t* edge = edges_ + int64_t(e) * RT_EDGE_INTS;
    edge[kFace1] = f;
    edge[kBaseFlags] = 0;
  }

 private:
  struct Link {
    int32_t higher;  // the edge's higher point
    int32_t next;    // the next edge of the same lower point, -1 at the end
  };
  static_assert(alignof(Link) == alignof(int32_t), "links follow the records without padding");
  int32_t* edges_;
  Link* link_;     // per edge
  int32_t* head_;  // per point: its last appended edge + 1, 0 for none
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
  g->edge_count = 0;
  const int usable = g->face_count > 0 ? rt_check_faces(g) : 0;
  // Every usable face holds its count and its corners inside the list, so
  // this bounds the corners without a pass over the faces.
  const int64_t listed = std::max(0, std::min(g->face_list_length, g->face_list_capacity));
  const int capacity = usable > 0 ? int(listed - usable) : 0;
  // The old block, resized: none of its contents are read again.
  void* block = capacity > 0 ? rt_realloc(g->edges, EdgeBlock::bytes(capacity, g->point_count)) : nullptr;
  if (!block) {
    rt_free(g->edges);
    g->edges = nullptr;
    if (usable < 0 || capacity > 0) {
      rt::outOfMemory(c, "rt_build_edge_table");
      return -1;
    }
  } else {
    g->edges = static_cast<int32_t*>(block);
    EdgeBlock table(g, capacity);
    forEachSide(g, [&](int f, int32_t a, int32_t b) {
      const int found = table.find(a, b);
      if (found >= 0) table.secondFace(found, f);
      else table.append(g->edge_count++, a, b, f);
    });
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
    float toFace[3] = {view[0], view[1], view[2]};
    if (camera->projection != RT_PARALLEL) {
      const float* centre = g->face_centres + 3 * int64_t(f);
      for (int k = 0; k < 3; ++k) toFace[k] = centre[k] - camera->eye[k];
    }
    // A face seen edge on, its normal square to the way to it within the
    // rounding of the floats, shows nothing: it is taken as turned away, so
    // that the edge it shares with a face turned to the eye is a silhouette.
    const float facing = dot3(toFace, n);
    const double scale = std::sqrt(double(dot3(toFace, toFace)) * double(dot3(n, n)));
    g->facing[f] = std::fabs(facing) <= kEdgeOnShare * scale ? 0.0f : facing;
  }
  const bool twoSided = g->two_sided & 0x1;
  for (int i = 0; i < g->edge_count; ++i) {
    int32_t* e = edgeAt(g, i);
    int32_t flags = e[kBaseFlags];
    if (!edgeFits(g, e)) {
      e[kFlags] = flags;
      continue;
    }
    // Turned to the eye: a negative facing value; zero counts as turned away.
    const bool toEye0 = g->facing[e[kFace0]] < 0;
    if (flags & RT_EDGE_BORDER) {
      flags |= twoSided || toEye0 ? RT_EDGE_SILHOUETTE | RT_EDGE_VISIBLE : RT_EDGE_HIDDEN;
    } else {
      const bool toEye1 = g->facing[e[kFace1]] < 0;
      if (toEye0 != toEye1) flags |= RT_EDGE_SILHOUETTE;
      if (toEye0 && toEye1) flags |= RT_EDGE_VISIBLE;
      if (twoSided)
        flags |= RT_EDGE_VISIBLE;
      else if (!toEye0 && !toEye1)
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
    if (length > kDistantMinShare * object->largest_extent)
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
      if (length > kPointMinShare * object->largest_extent)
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
