// Render objects: lifecycle, the token interface and the derived data.
//
// Array sizes are computed in 64 bits and every allocation is checked: a
// token whose block cannot be had leaves the object as it was.  Derived
// data walks faces only through face_starts (rt_check_faces), so no index
// stored by a token is trusted.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "kyrelrender/material.h"
#include "kyrelrender/scene.h"
#include "math/measure.h"
#include "records/object_marks.h"
#include "records/stream_io.h"
#include "records/token.h"

using rt::kAllOnes;

namespace {

// Opens the messages built by fail and failToken, and is also the name handed to kObjectInterface.
constexpr const char* kApi = "rt_object_interface";
constexpr int kTriangleCorners = 3;
constexpr int kQuadCorners = 4;
// A face whose Newell normal is shorter than this share of the sum of its
// squared edge lengths has no direction to give (its corners lie on one
// line).  Measured against the face's own size, so that the faces of a
// part a few thousandths of a unit across keep their normals.
constexpr double kNewellDegenerateShare = 1e-10;
// An object's ray_epsilon is its box diagonal over this value, so it scales with the object: a
// diagonal of 50 gives 0.0005.
constexpr float kRayEpsilonDivisor = 100000.0f;
// The scene box starts inside out, low corner at plus this value and high corner at minus it, so
// that the first object's bounds replace both in the min and max steps.
constexpr float kSceneBoxStart = 1e30f;
constexpr int kFrameMatrixFloats = 9;

// A block of count elements of `size` bytes; null for a negative count or
// one rt_calloc refuses.
void* allocArray(int64_t count, size_t size) {
  // The cast below would turn -1 into an enormous unsigned count, so a negative count has to stop
  // here.
  if (count < 0) return nullptr;
  return rt_calloc(size_t(count), size);
}

// The count is in elements, not bytes. Callers whose count may be zero take a null result as
// failure only when the count is positive, as storeList and rt_check_faces do.
template <class T>
T* allocOf(int64_t count) {
  return static_cast<T*>(allocArray(count, sizeof(T)));
}

// Takes the pointer by reference so that the field itself becomes null; storeFloats,
// ensureFaceArrays and contentsOf all read a null field as an absent array.
template <class T>
void release(T*& block) {
  rt_free(block);
  block = nullptr;
}

// The tokens read and write record 0 only; the bounds and the freeing code walk the object's other
// records too.
rt_geometry& mesh(rt_object* o) { return o->geometry[0]; }

void mapsDropped(rt_object* o) { rt_lights_invalidate(o->context); }

// Marks the object and record 0 for everything, the scene bounds with them.
void stale(rt_object* o) {
  // All bits at once cover the unchecked, normals, centres and bounds marks, so each rt_update
  // function recomputes its data at its next call.
  o->flags = kAllOnes;
  mesh(o).flags = kAllOnes;
  if (o->context) o->context->change_flags |= RT_SCENE_BOUNDS_STALE;
  mapsDropped(o);
}

// The lighter mark, for data that moves no point. It adds its bits and leaves the others alone, so
// bounds and face normals that are up to date stay so, while rt_check_faces tests the index lists
// again.
void refresh(rt_object* o) {
  o->flags |= RT_OBJECT_GEOMETRY_CHANGED;
  mesh(o).flags |= RT_GEOMETRY_UNCHECKED;
  mapsDropped(o);
}

rt::Handled fail(rt_object* o, const char* text) {
  rt_set_message(o->context, "%s: %s\n", kApi, text);
  return rt::Handled::Failed;
}

// With "# pts is 0" and RT_OBJET_POINTS the message reads "rt_object_interface: # pts is 0, cant
// get RT_OBJET_POINTS". Returning Failed lets a caller report and leave in one statement.
rt::Handled failToken(rt_object* o, const char* why, const char* token) {
  rt_set_message(o->context, "%s: %s, cant get %s\n", kApi, why, token);
  return rt::Handled::Failed;
}

// The index list of one kind: faces, normal indices or uv indices.
struct IndexList {
  // Pointers to members let storeList serve three lists with one body. The type member tells how
  // the caller's input is laid out; the stored list has a count before each face whatever the
  // type.
  int32_t* rt_geometry::*list;
  int32_t rt_geometry::*capacity;
  int32_t rt_geometry::*length;
  int32_t rt_geometry::*type;
  const char* token;
  const char* typeName;  // in the unknown-type message
};

// storeList recognises the face list by the address of this constant, so it must be passed itself
// and not as a copy.
const IndexList kFaceList = {&rt_geometry::face_list, &rt_geometry::face_list_capacity,
                             &rt_geometry::face_list_length, &rt_geometry::face_type, "RT_OBJECT_FACES", "face"};
const IndexList kNormalList = {&rt_geometry::normal_indices, &rt_geometry::normal_index_capacity,
                               &rt_geometry::normal_index_length, &rt_geometry::normal_type,
                               "RT_OBJECT_NORMAL_INDICES", "normal"};
const IndexList kUvList = {&rt_geometry::uv_indices, &rt_geometry::uv_index_capacity, &rt_geometry::uv_index_length,
                           &rt_geometry::uv_type, "RT_OBJECT_UV_INDICES", "uv"};

// The length in ints of a counted list of faces faces, or -1 when a count
// is negative or the length passes the int range.
int64_t countedLength(const int32_t* input, int faces) {
  // For two faces, the input 3 0 1 2 4 0 1 2 3 gives 4 + 5 = 9. The input carries no length of its
  // own: the caller's array must hold as many counted faces as face_count says.
  int64_t at = 0;
  for (int f = 0; f < faces; ++f) {
    const int32_t n = input[at];
    if (n < 0) return -1;
    at += 1 + int64_t(n);
    // Tested after every face, so the 64-bit sum is stopped soon after it passes the int range and
    // cannot overflow itself.
    if (at > INT32_MAX) return -1;
  }
  return at;
}

// Stores a list given in the record's type; the old list stays on failure.
rt::Handled storeList(rt_object* o, const IndexList& kind, const int32_t* input) {
  rt_geometry& g = mesh(o);
  const int faces = g.face_count;
  // The face count and the list's type have to be set before the list, since together they decide
  // how many ints are read from the input.
  if (faces <= 0) return failToken(o, "# faces is 0", kind.token);
  const int type = g.*kind.type;
  if (type != RT_FACES_COUNTED && type != RT_FACES_TRIANGLES && type != RT_FACES_QUADS) {
    // An unknown face type marks everything for recomputing although the stored list is kept; the
    // other two kinds leave the marks as they are.
    if (&kind == &kFaceList) stale(o);
    char why[48];
    std::snprintf(why, sizeof why, "# %s type is unknown", kind.typeName);
    return failToken(o, why, kind.token);
  }
  if (!input) return fail(o, "NULL ptr for an index list");
  int64_t length;
  if (type == RT_FACES_COUNTED) {
    length = countedLength(input, faces);
    if (length < 0) return failToken(o, "a face count is negative or the list too long", kind.token);
  } else {
    // Triangles and quads arrive without counts but are stored with one per face, so a triangle
    // takes 4 ints and a quad 5. Two triangles given as 6 ints need 8.
    length = int64_t(faces) * (type == RT_FACES_TRIANGLES ? kTriangleCorners + 1 : kQuadCorners + 1);
    if (length > INT32_MAX) return failToken(o, "the list is too long", kind.token);
  }
  int32_t* list = allocOf<int32_t>(length);
  if (!list && length > 0) return failToken(o, "out of memory", kind.token);
  if (type == RT_FACES_COUNTED) {
    std::memcpy(list, input, size_t(length) * sizeof(int32_t));
  } else {
    const int n = type == RT_FACES_TRIANGLES ? kTriangleCorners : kQuadCorners;
    // Rewrites fixed-size faces in counted form, so later code knows a single layout: a b c d e f
    // as triangles becomes 3 a b c 3 d e f. The 64-bit f keeps the offsets from overflowing.
    for (int64_t f = 0; f < faces; ++f) {
      list[f * (n + 1)] = n;
      std::memcpy(list + f * (n + 1) + 1, input + f * n, size_t(n) * sizeof(int32_t));
    }
  }
  // The old list goes only now, when the new one is complete and no failure can follow.
  rt_free(g.*kind.list);
  g.*kind.list = list;
  g.*kind.capacity = g.*kind.length = int32_t(length);
  // New faces can change bounds, normals and centres; new normal or uv indices only need to be
  // checked against their tables.
  if (&kind == &kFaceList)
    stale(o);
  else
    refresh(o);
  return rt::Handled::Done;
}

// Copies count x per floats into the array, allocating it when absent.
bool storeFloats(float*& array, int64_t count, int per, const float* input) {
  // An array already present is reused without looking at its length. That rests on setCount,
  // which clears the arrays a count sizes whenever that count changes.
  if (!array) {
    array = allocOf<float>(count * per);
    if (!array) return false;
  }
  std::memcpy(array, input, size_t(count * per) * sizeof(float));
  return true;
}

// An absent array or a null destination copies nothing and is no error: the caller's buffer keeps
// its contents and the get still reports Done.
void copyOut(void* to, const void* from, int64_t bytes) {
  if (from && to && bytes > 0) std::memcpy(to, from, size_t(bytes));
}

// A per-point float array (points, vertex normals, point uvs).
rt::Handled setPointArray(rt_object* o, float* rt_geometry::*array, int per, const float* input,
                          const char* token, const char* nullWhat) {
  rt_geometry& g = mesh(o);
  // RT_OBJECT_N_POINTS must come first, because the count alone tells how many floats to read from
  // the caller.
  if (g.point_count <= 0) return failToken(o, "# pts is 0", token);
  if (!input) return fail(o, nullWhat);
  if (!storeFloats(g.*array, g.point_count, per, input)) return failToken(o, "out of memory", token);
  // A count token releases every per-point array, so all have this length.
  g.point_capacity = g.point_count;
  return rt::Handled::Done;
}

// Both per-face arrays at least face_count long; false when memory ran out.
bool ensureFaceArrays(rt_geometry* g) {
  // Normals and centres share one face_capacity, so they are allocated and replaced as a pair. The
  // old contents are not carried over, and both old blocks survive when either allocation fails.
  if (g->face_normals && g->face_centres && g->face_capacity >= g->face_count) return true;
  float* normals = allocOf<float>(int64_t(g->face_count) * 3);
  float* centres = allocOf<float>(int64_t(g->face_count) * 3);
  if (!normals || !centres) {
    rt_free(normals);
    rt_free(centres);
    return false;
  }
  rt_free(g->face_normals);
  rt_free(g->face_centres);
  g->face_normals = normals;
  g->face_centres = centres;
  g->face_capacity = g->face_count;
  return true;
}

rt::Handled setFaceNormals(rt_object* o, const float* input) {
  rt_geometry& g = mesh(o);
  if (g.face_count <= 0) return failToken(o, "# faces is 0", "RT_OBJECT_NORM_FACES");
  if (!input) return fail(o, "NULL ptr for face normals");
  if (!ensureFaceArrays(&g)) return failToken(o, "out of memory", "RT_OBJECT_NORM_FACES");
  std::memcpy(g.face_normals, input, size_t(g.face_count) * 3 * sizeof(float));
  // With the stale mark gone, rt_update_face_normals returns early and the caller's normals stay.
  // Setting points or faces afterwards marks them stale again and they are computed anew, so this
  // token belongs after those.
  g.flags &= ~uint32_t(RT_GEOMETRY_NORMALS_STALE);
  refresh(o);
  return rt::Handled::Done;
}

// Serves the normal and uv tables, whose length comes from their own count token and not from the
// number of points.
rt::Handled setTable(rt_object* o, float*& table, int count, int per, const float* input, const char* token,
                     const char* zeroWhy) {
  if (count <= 0) return failToken(o, zeroWhy, token);
  if (!input) return fail(o, "NULL ptr for a table");
  if (!storeFloats(table, count, per, input)) return failToken(o, "out of memory", token);
  refresh(o);
  return rt::Handled::Done;
}

// A bit tells only that the array exists; it says nothing about its length or whether its indices
// fit.
int32_t contentsOf(const rt_geometry& g) {
  const std::pair<const void*, int32_t> arrays[] = {
      {g.points, RT_HAS_POINTS},         {g.vertex_normals, RT_HAS_VERTEX_NORMALS},
      {g.point_vectors, RT_HAS_POINT_VECTORS}, {g.point_uvs, RT_HAS_POINT_UVS},
      {g.light_factors, RT_HAS_LIGHT_FACTORS}, {g.face_list, RT_HAS_FACES},
      {g.face_centres, RT_HAS_FACE_CENTRES},   {g.face_normals, RT_HAS_FACE_NORMALS},
      {g.normals, RT_HAS_NORMALS},             {g.normal_indices, RT_HAS_NORMAL_INDICES},
      {g.uvs, RT_HAS_UVS},                     {g.uv_indices, RT_HAS_UV_INDICES}};
  int32_t mask = 0;
  for (const auto& [array, bit] : arrays)
    if (array) mask |= bit;
  return mask;
}

// A count token: the arrays it sizes go when the count changes.
template <class Clear>
void setCount(rt_geometry& g, int32_t rt_geometry::*count, int value, Clear clear) {
  // The clear must run before the store, because the clear functions set the count to zero
  // themselves. Setting the same count again keeps the arrays. A zero or negative value is stored
  // as given, and the code that uses the counts treats it as empty.
  if (g.*count != value) clear(&g);
  g.*count = value;
  g.flags |= RT_GEOMETRY_UNCHECKED;
}

rt::Handled setMaterial(rt_object* o, const char* name) {
  rt_material* m = rt_find_material(o->context, name);
  if (!m) {
    o->material = nullptr;
    return rt::Handled::Done;
  }
  // Naming the material the object already has marks nothing, so repeated sets cost no
  // recomputing.
  if (m != o->material) {
    mapsDropped(o);
    // The first range follows the object's material, since rt_face_material looks at the range
    // before it falls back on o->material.
    o->material = o->range_materials[0] = m;
    o->flags |= RT_OBJECT_SHADING_CHANGED;
  }
  return rt::Handled::Done;
}

rt::Handled setStyle(rt_object* o, int id) {
  rt_style* s = rt_find_style(o->context, id);
  // Style changes go through rt::styleChanged, which marks far more than a material change does:
  // the whole object, record 0 and the scene.
  if (s != o->style) {
    o->style = s;
    rt::styleChanged(o);
  }
  return rt::Handled::Done;
}

// Sets of an int field that mark only when the value changes: true when
// it did, with the scene marked changed.
bool changeSetting(rt_object* o, int32_t& field, int value) {
  if (field == value) return false;
  field = value;
  if (o->context) o->context->change_flags |= RT_SCENE_CHANGED;
  return true;
}

#define OBJECT_FIELD(id, kind, member) RT_FIELD(rt_object, id, kind, member, false)
// Gets of these ids are left to the table, while sets reach setToken first and fall to the table
// only when it answers No, as for RT_OBJECT_FACE_TYPE. The three length ids give the number of
// ints the matching list get will copy, so a caller can size its buffer first.
const rt::Field kObjectFields[] = {
    OBJECT_FIELD(RT_OBJECT_FLAGS, Int, render_flags),
    OBJECT_FIELD(RT_OBJECT_N_FACES, Int, geometry[0].face_count),
    OBJECT_FIELD(RT_OBJECT_N_POINTS, Int, geometry[0].point_count),
    OBJECT_FIELD(RT_OBJECT_FACE_TYPE, Int, geometry[0].face_type),
    OBJECT_FIELD(RT_OBJECT_N_NORMALS, Int, geometry[0].normal_count),
    OBJECT_FIELD(RT_OBJECT_NORMAL_TYPE, Int, geometry[0].normal_type),
    OBJECT_FIELD(RT_OBJECT_RECEIVE_SHADOWS, Float, shadow_receive_factor),
    OBJECT_FIELD(RT_OBJECT_CAST_SHADOWS, Float, shadow_cast_factor),
    OBJECT_FIELD(RT_OBJECT_SMOOTH, Int, smooth),
    OBJECT_FIELD(RT_OBJECT_N_UVS, Int, geometry[0].uv_count),
    OBJECT_FIELD(RT_OBJECT_UV_TYPE, Int, geometry[0].uv_type),
    OBJECT_FIELD(RT_OBJECT_FACES_LENGTH, Int, geometry[0].face_list_capacity),
    OBJECT_FIELD(RT_OBJECT_NORMAL_INDICES_LENGTH, Int, geometry[0].normal_index_capacity),
    OBJECT_FIELD(RT_OBJECT_UV_INDICES_LENGTH, Int, geometry[0].uv_index_capacity),
    OBJECT_FIELD(RT_OBJECT_USER, Int, user_word),
    OBJECT_FIELD(RT_OBJECT_FIRST_FACE, Int, first_face_number),
};
const rt::Interface kObjectInterface = {kApi, RT_OBJECT_FLAGS, RT_OBJECT_LAST_FACE, kObjectFields,
                                        std::size(kObjectFields), false};

// Sets of these ids are reported as Done with nothing stored. The tests are ranges, so they depend
// on the order in which the ids are numbered.
bool readOnly(int id) {
  return (id >= RT_OBJECT_FACES_LENGTH && id <= RT_OBJECT_CONTENTS) ||
         (id >= RT_OBJECT_BOUNDS && id <= RT_OBJECT_LAST_FACE);
}

// Gets the table cannot answer: arrays, names, derived values.
rt::Handled getToken(rt_object* o, int id, rt::Args& args) {
  rt_geometry& g = mesh(o);
  void* to = args.pointer();
  // Counts can be stored negative, so they are clamped here before they become copy sizes.
  const int64_t points = g.point_count > 0 ? g.point_count : 0;
  const int64_t faces = g.face_count > 0 ? g.face_count : 0;
  const auto floats = [](int64_t n) { return n * int64_t(sizeof(float)); };
  const auto ints = [](int64_t n) { return n * int64_t(sizeof(int32_t)); };
  switch (id) {
    case RT_OBJET_POINTS: copyOut(to, g.points, floats(3 * points)); break;
    // The list comes back in its stored, counted form even when it was given as bare triangles or
    // quads: two triangles set from 6 ints are returned as 8.
    case RT_OBJECT_FACES: copyOut(to, g.face_list, ints(g.face_list_capacity)); break;
    case RT_OBJET_NORM_POINTS: copyOut(to, g.vertex_normals, floats(3 * points)); break;
    case RT_OBJECT_NORM_FACES: copyOut(to, g.face_normals, floats(3 * faces)); break;
    case RT_OBJET_NORMALS: copyOut(to, g.normals, floats(3 * int64_t(g.normal_count > 0 ? g.normal_count : 0))); break;
    case RT_OBJECT_NORMAL_INDICES: copyOut(to, g.normal_indices, ints(g.normal_index_capacity)); break;
    case RT_OBJET_UV_POINTS: copyOut(to, g.point_uvs, floats(2 * points)); break;
    case RT_OBJET_UVS: copyOut(to, g.uvs, floats(2 * int64_t(g.uv_count > 0 ? g.uv_count : 0))); break;
    case RT_OBJECT_UV_INDICES: copyOut(to, g.uv_indices, ints(g.uv_index_capacity)); break;
    case RT_OBJECT_MATERIAL: std::strcpy(static_cast<char*>(to), o->material ? o->material->name : ""); break;
    // An object without a style answers -1.
    case RT_OBJECT_STYLE: *static_cast<int32_t*>(to) = o->style ? o->style->id : -1; break;
    case RT_OBJECT_MATRIX: copyOut(to, o->texture_transform->matrix, floats(kFrameMatrixFloats)); break;
    case RT_OBJECT_TRANSLATION: copyOut(to, o->texture_transform->origin, floats(3)); break;
    case RT_OBJECT_ID: *static_cast<int32_t*>(to) = o->id; break;
    case RT_OBJECT_CONTENTS: *static_cast<int32_t*>(to) = contentsOf(g); break;
    case RT_OBJECT_BOUNDS:
      // Brings the bounds up to date before the copy, so this get can change marks and derived
      // fields of the object.
      rt_update_object_bounds(o);
      copyOut(to, o->bounds, floats(6));
      break;
    // The last number is inclusive: a first face number of 10 with 5 numbers gives 14.
    case RT_OBJECT_LAST_FACE:
      *static_cast<int32_t*>(to) = o->first_face_number + o->face_number_count - 1;
      break;
    default: return rt::Handled::No;  // not reached: the caller asks only for these
  }
  return rt::Handled::Done;
}

rt::Handled setToken(rt_object* o, int id, rt::Args& args) {
  rt_geometry& g = mesh(o);
  switch (id) {
    case RT_OBJECT_FLAGS: {
      const int value = args.integer();
      if (changeSetting(o, o->render_flags, value)) {
        // Only the object's own flags are raised: render flags do not alter record 0, so its
        // checked faces and normals remain valid.
        o->flags = kAllOnes;
        mapsDropped(o);
      }
      return rt::Handled::Done;
    }
    case RT_OBJECT_N_FACES:
      setCount(g, &rt_geometry::face_count, args.integer(), rt_clear_faces);
      // Marked even when the count is unchanged, unlike the fields that go through changeSetting.
      stale(o);
      return rt::Handled::Done;
    case RT_OBJECT_N_POINTS:
      setCount(g, &rt_geometry::point_count, args.integer(), rt_clear_points);
      stale(o);
      return rt::Handled::Done;
    case RT_OBJECT_N_NORMALS:
      setCount(g, &rt_geometry::normal_count, args.integer(), rt_clear_normals);
      // No call to stale is needed here, since normals do not move the bounds; setCount has
      // already marked the record unchecked. The uv count below works the same way.
      mapsDropped(o);
      return rt::Handled::Done;
    case RT_OBJECT_N_UVS:
      setCount(g, &rt_geometry::uv_count, args.integer(), rt_clear_uvs);
      mapsDropped(o);
      return rt::Handled::Done;
    case RT_OBJET_POINTS: {
      const rt::Handled h = setPointArray(o, &rt_geometry::points, 3, static_cast<const float*>(args.pointer()),
                                          "RT_OBJET_POINTS", "NULL ptr for points");
      // Moved points affect the bounds, normals and centres, hence the full mark. It is set only
      // on success, so a refused token leaves the derived data valid.
      if (h == rt::Handled::Done) stale(o);
      return h;
    }
    case RT_OBJET_NORM_POINTS: {
      const rt::Handled h = setPointArray(o, &rt_geometry::vertex_normals, 3,
                                          static_cast<const float*>(args.pointer()), "RT_OBJET_NORM_POINTS",
                                          "NULL ptr for vertex normals");
      if (h == rt::Handled::Done) refresh(o);
      return h;
    }
    case RT_OBJET_UV_POINTS: {
      const rt::Handled h = setPointArray(o, &rt_geometry::point_uvs, 2, static_cast<const float*>(args.pointer()),
                                          "RT_OBJET_UV_POINTS", "NULL ptr for point uvs");
      if (h == rt::Handled::Done) refresh(o);
      return h;
    }
    case RT_OBJECT_FACES: return storeList(o, kFaceList, static_cast<const int32_t*>(args.pointer()));
    case RT_OBJECT_NORMAL_INDICES: return storeList(o, kNormalList, static_cast<const int32_t*>(args.pointer()));
    case RT_OBJECT_UV_INDICES: return storeList(o, kUvList, static_cast<const int32_t*>(args.pointer()));
    case RT_OBJECT_NORM_FACES: return setFaceNormals(o, static_cast<const float*>(args.pointer()));
    case RT_OBJET_NORMALS:
      return setTable(o, g.normals, g.normal_count, 3, static_cast<const float*>(args.pointer()),
                      "RT_OBJET_NORMALS", "# n_normals is 0");
    case RT_OBJET_UVS:
      return setTable(o, g.uvs, g.uv_count, 2, static_cast<const float*>(args.pointer()), "RT_OBJET_UVS",
                      "# n_uvs is 0");
    case RT_OBJECT_MATERIAL: return setMaterial(o, static_cast<const char*>(args.pointer()));
    case RT_OBJECT_CAST_SHADOWS:
      // A float passed through a variable argument list arrives as a double, so it is read as one
      // and narrowed here.
      o->shadow_cast_factor = float(args.real());
      mapsDropped(o);
      return rt::Handled::Done;
    case RT_OBJECT_STYLE: return setStyle(o, args.integer());
    case RT_OBJECT_MATRIX:
    case RT_OBJECT_TRANSLATION: {
      const auto* from = static_cast<const float*>(args.pointer());
      float* to = id == RT_OBJECT_MATRIX ? o->texture_transform->matrix : o->texture_transform->origin;
      // A null pointer leaves the transform as it was, though the lights are still invalidated and
      // the token counts as done.
      if (from) std::memcpy(to, from, sizeof(float) * (id == RT_OBJECT_MATRIX ? kFrameMatrixFloats : 3));
      mapsDropped(o);
      return rt::Handled::Done;
    }
    case RT_OBJECT_SMOOTH:
      if (changeSetting(o, o->smooth, args.integer())) refresh(o);
      return rt::Handled::Done;
    default: return rt::Handled::No;
  }
}

// The usable faces of one record, in order: f(face, start, count).
template <class F>
void forUsableFaces(const rt_geometry& g, F&& f) {
  // Needs a successful rt_check_faces first, which sizes face_starts to face_count. Skipped faces
  // keep their number, so f can index per-face arrays directly. For the list 3 0 1 2 3 2 1 3 the
  // starts are 0 and 4, and f gets the pointer just past each count.
  for (int i = 0; i < g.face_count; ++i) {
    const int32_t start = g.face_starts[i];
    if (start >= 0) f(i, g.face_list + start + 1, g.face_list[start]);
  }
}

// Whether the n entries of an index list at start are n indices below
// tableSize, preceded by count n.
bool indicesFit(const int32_t* list, int64_t length, int64_t start, int32_t n, int64_t tableSize) {
  // The length test has to precede the read of list[start]. A face at 4 with 3 corners ends
  // exactly at a length of 8 and fits. The stored count must agree with n, so that a normal or uv
  // list matches the face list corner for corner.
  if (!list || start + 1 + n > length || list[start] != n) return false;
  for (int32_t k = 0; k < n; ++k)
    if (list[start + 1 + k] < 0 || list[start + 1 + k] >= tableSize) return false;
  return true;
}

// A count without its array is size 0, so every index into it is refused.
int64_t tableSize(const void* table, int32_t count) { return table && count > 0 ? count : 0; }

// The ints of a list that may be read.
int64_t listLength(const int32_t* list, int32_t length, int32_t capacity) {
  // Takes the smaller of the length in use and the allocated length, so that neither figure alone
  // can lead past the block.
  return list ? std::max(0, std::min(length, capacity)) : 0;
}

}  // namespace

namespace rt {

// Adds RT_SCENE_CHANGED to the marks of stale, which on its own touches only the scene bounds.
void styleChanged(rt_object* object) {
  stale(object);
  if (object->context) object->context->change_flags |= RT_SCENE_CHANGED;
}

}  // namespace rt

int rt_object_interface(rt_object* object, ...) {
  va_list ap;
  va_start(ap, object);
  // The function is asked about each token before the table is; No hands the token on. The object
  // must not be null, because its context is read here.
  const int result = rt::run(kObjectInterface, object->context, object, ap, [&](int, int id, bool get, rt::Args& args) {
    if (id == RT_OBJECT_DATA) return rt::recordToken<rt_object, rt_object_read, rt_object_write>(object, get, args);
    // Placed before the test of get, so the id is written to the caller's pointer whichever
    // direction the call names.
    if (id == RT_OBJECT_ID) return getToken(object, id, args);
    if (!get) return readOnly(id) ? rt::Handled::Done : setToken(object, id, args);
    if (rt::findField(kObjectInterface, id)) return rt::Handled::No;
    return getToken(object, id, args);
  });
  // The single exit keeps va_end paired with va_start whatever the result.
  va_end(ap);
  return result;
}

rt_object* rt_new_object(rt_context* context) {
  auto* o = rt::allocRecord<rt_object>(context, "rt_new_object");
  if (!o) return nullptr;
  o->render_flags = 2;
  o->flags = kAllOnes;
  // Every record starts with all marks set, so nothing derived is taken as current before its
  // first computation.
  for (rt_geometry& g : o->geometry) {
    g.context = context;
    g.flags = kAllOnes;
  }
  bool complete = (o->texture_transform = rt_new_frame()) != nullptr;
  // Once one allocation has failed, the short circuit skips the rest, and rt_free_object then
  // clears up the partly built object.
  for (rt_material*& m : o->private_materials) complete = complete && (m = rt_alloc_material(context)) != nullptr;
  if (!complete) {
    rt::outOfMemory(context, "rt_new_object");
    // This also sets o to null, so the return below gives null on failure.
    rt_free_object(&o);
  }
  return o;
}

rt_object* rt_find_object(rt_context* context, int id) {
  return context ? rt::findById(context->objects, id) : nullptr;
}

rt_object* rt_get_object(rt_context* context, int id) {
  // Unlike rt_find_object this reads context->objects without a test, so the context must not be
  // null.
  return rt::getById(context, context->objects, id, rt_new_object);
}

void rt_delete_object(rt_context* context, rt_object** object) {
  if (!object || !*object) return;
  // The object has to leave the list before it is freed, or the list would lead into released
  // memory.
  if (context) rt::unlink(&context->objects, *object);
  rt_free_object(object);
}

void rt_free_object(rt_object** object) {
  rt_object* o = object ? *object : nullptr;
  if (!o) return;
  // Frees what the object owns: grid, triangles, geometry arrays, private materials and texture
  // transform. The material, range materials and style it points to are left alone. Nothing is
  // unlinked here, so an object in a context's list goes through rt_delete_object.
  rt_free_grid(&o->grid);
  rt_free(o->triangles);
  for (rt_geometry& g : o->geometry) rt_clear_geometry(&g);
  for (rt_material*& m : o->private_materials) rt_free_material(&m);
  rt_free(o->texture_transform);
  rt_free(o);
  *object = nullptr;
}

void rt_free_grid(rt_grid** grid) {
  rt_grid* g = grid ? *grid : nullptr;
  if (!g) return;
  rt_free(g->cells);
  rt_free(g->entries);
  rt_free(g->cell_starts);
  rt_free(g->cell_records);
  rt_free(g->walk_triangles);
  rt_free(g);
  *grid = nullptr;
}

void rt_clear_points(rt_geometry* g) {
  // The edges go here and in rt_clear_faces alike, so they never outlast either the points or the
  // faces.
  release(g->edges);
  g->edge_count = 0;
  release(g->points);
  release(g->point_marks);
  release(g->vertex_normals);
  release(g->point_vectors);
  release(g->light_factors);
  release(g->point_uvs);
  g->point_count = g->point_capacity = 0;
  g->flags = kAllOnes;
}

void rt_clear_faces(rt_geometry* g) {
  release(g->edges);
  g->edge_count = 0;
  release(g->face_list);
  release(g->face_normals);
  release(g->face_centres);
  release(g->facing);
  release(g->face_starts);
  // The capacities must drop with the arrays, because the later length tests in ensureFaceArrays
  // and listLength rely on them.
  g->face_count = g->face_list_capacity = g->face_list_length = g->face_capacity = g->facing_capacity = 0;
  g->flags = kAllOnes;
}

void rt_clear_normals(rt_geometry* g) {
  release(g->normals);
  // The indices go with the table they point into, so after a changed normal count both have to be
  // given again. rt_clear_uvs does the same for uvs.
  release(g->normal_indices);
  g->normal_count = g->normal_index_capacity = g->normal_index_length = 0;
  g->flags = kAllOnes;
}

void rt_clear_uvs(rt_geometry* g) {
  release(g->uvs);
  release(g->uv_indices);
  g->uv_count = g->uv_index_capacity = g->uv_index_length = 0;
  g->flags = kAllOnes;
}

void rt_clear_geometry(rt_geometry* g) {
  rt_clear_points(g);
  rt_clear_faces(g);
  rt_clear_normals(g);
  rt_clear_uvs(g);
}

// Finds where each face starts in the face list and which faces have indices that all fit. Returns
// the number of usable faces, or -1 when memory ran out, in which case the old starts and the
// unchecked mark remain.
int rt_check_faces(rt_geometry* g) {
  const int faces = g->face_count > 0 ? g->face_count : 0;
  // With nothing changed since the last check, the answer is counted from the stored starts
  // without reading the lists again.
  if (!(g->flags & RT_GEOMETRY_UNCHECKED) && (g->face_starts || faces == 0)) {
    int usable = 0;
    for (int i = 0; i < faces; ++i) usable += g->face_starts[i] >= 0;
    return usable;
  }
  int32_t* starts = allocOf<int32_t>(faces);
  if (!starts && faces > 0) return -1;
  // The point arrays may be shorter than the count claims, so the smaller figure limits the
  // indices.
  const int64_t points = std::min(tableSize(g->points, g->point_count), int64_t(g->point_capacity));
  const int64_t normals = tableSize(g->normals, g->normal_count);
  const int64_t uvs = tableSize(g->uvs, g->uv_count);
  const int64_t length = listLength(g->face_list, g->face_list_length, g->face_list_capacity);
  int usable = 0;
  int64_t at = 0;
  for (int i = 0; i < faces; ++i) {
    starts[i] = -1;
    // Past the list, or a negative count: no later face can be found.
    if (at >= length || g->face_list[at] < 0) {
      for (int k = i + 1; k < faces; ++k) starts[k] = -1;
      break;
    }
    const int32_t n = g->face_list[at];
    // Normal and uv lists are read at the same offset as the face list, so all three must have the
    // same layout. An absent list is no obstacle. With 4 points, the list 3 0 1 2 3 1 2 9 gives
    // starts 0 and -1: index 9 is out of range.
    const bool fits =
        n >= 1 && indicesFit(g->face_list, length, at, n, points) &&
        (!g->normal_indices || indicesFit(g->normal_indices, listLength(g->normal_indices, g->normal_index_length,
                                                                         g->normal_index_capacity),
                                           at, n, normals)) &&
        (!g->uv_indices ||
         indicesFit(g->uv_indices, listLength(g->uv_indices, g->uv_index_length, g->uv_index_capacity), at, n, uvs));
    if (fits) {
      starts[i] = int32_t(at);
      ++usable;
    }
    // Advances past an unusable face too, so one bad index costs only its own face and not those
    // after it.
    at += 1 + int64_t(n);
  }
  rt_free(g->face_starts);
  g->face_starts = starts;
  g->flags &= ~uint32_t(RT_GEOMETRY_UNCHECKED);
  return usable;
}

namespace {

// The index is widened before the multiplication, since three times a large index can pass the int
// range. It must come from a face that rt_check_faces accepted.
const float* pointAt(const rt_geometry& g, int32_t index) { return g.points + 3 * int64_t(index); }

}  // namespace

void rt_update_face_normals(rt_geometry* g) {
  if (g->face_count <= 0 || !(g->flags & RT_GEOMETRY_NORMALS_STALE)) return;
  // If either step fails the stale mark stays, so the next call tries again.
  if (rt_check_faces(g) < 0 || !ensureFaceArrays(g)) return;
  // Faces that are skipped or have no direction keep this zero vector as their normal.
  std::memset(g->face_normals, 0, size_t(g->face_count) * 3 * sizeof(float));
  forUsableFaces(*g, [&](int face, const int32_t* corners, int32_t n) {
    // About the first corner: a small face far from the origin keeps its
    // digits.
    const float* origin = pointAt(*g, corners[0]);
    double x = 0, y = 0, z = 0, edges = 0;
    for (int32_t k = 0; k < n; ++k) {
      const float* pf = pointAt(*g, corners[k]);
      // The last corner pairs with the first, closing the outline.
      const float* qf = pointAt(*g, corners[k + 1 < n ? k + 1 : 0]);
      double p[3], q[3];
      for (int a = 0; a < 3; ++a) p[a] = double(pf[a]) - origin[a], q[a] = double(qf[a]) - origin[a];
      // Newell's sums. The square (0,0,0), (1,0,0), (1,1,0), (0,1,0) gets 2 in z from its third
      // edge, (1-0)*(1+1), and nothing elsewhere. The length is 2, twice the area, against an edge
      // sum of 4, so the normal is (0,0,1).
      x += (p[1] - q[1]) * (p[2] + q[2]);
      y += (p[2] - q[2]) * (p[0] + q[0]);
      z += (p[0] - q[0]) * (p[1] + q[1]);
      edges += (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
    }
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negated comparison so that NaN is caught as well, and a face whose corners
    // coincide, where both sides are 0. The return leaves only this face's call.
    if (!(length > kNewellDegenerateShare * edges) || !std::isfinite(length)) return;
    float* out = g->face_normals + 3 * int64_t(face);
    out[0] = float(x / length);
    out[1] = float(y / length);
    out[2] = float(z / length);
  });
  g->flags &= ~uint32_t(RT_GEOMETRY_NORMALS_STALE);
}

void rt_update_face_centres(rt_geometry* g) {
  if (g->face_count <= 0 || g->point_count <= 0 || !(g->flags & RT_GEOMETRY_CENTRES_STALE)) return;
  if (rt_check_faces(g) < 0 || !ensureFaceArrays(g)) return;
  std::memset(g->face_centres, 0, size_t(g->face_count) * 3 * sizeof(float));
  forUsableFaces(*g, [&](int face, const int32_t* corners, int32_t n) {
    double sum[3] = {0, 0, 0};
    for (int32_t k = 0; k < n; ++k)
      for (int a = 0; a < 3; ++a) sum[a] += pointAt(*g, corners[k])[a];
    // The plain average of the corners, so a corner listed twice weighs twice. rt_check_faces
    // accepts no face with n below 1, so the division is defined.
    for (int a = 0; a < 3; ++a) g->face_centres[3 * int64_t(face) + a] = float(sum[a] / n);
  });
  g->flags &= ~uint32_t(RT_GEOMETRY_CENTRES_STALE);
}

void rt_update_object_bounds(rt_object* o) {
  // A stale record makes the whole object stale, because the bounds are one box over all records.
  for (const rt_geometry& g : o->geometry)
    if (g.face_count > 0 && (g.flags & RT_GEOMETRY_BOUNDS_STALE)) o->flags |= RT_OBJECT_BOUNDS_STALE;
  if (!(o->flags & RT_OBJECT_BOUNDS_STALE)) return;
  o->flags |= RT_OBJECT_GEOMETRY_CHANGED;
  float lo[3] = {}, hi[3] = {};  // set by the first point visited
  bool any = false, complete = true;
  for (rt_geometry& g : o->geometry) {
    if (g.face_count > 0 && g.point_count > 0 && rt_check_faces(&g) < 0) {
      complete = false;  // the record stays stale for the next call
      continue;
    }
    g.flags &= ~uint32_t(RT_GEOMETRY_BOUNDS_STALE);
    if (g.face_count <= 0 || g.point_count <= 0) continue;
    // Only corners of usable faces count; a point that no such face uses does not widen the box.
    forUsableFaces(g, [&](int, const int32_t* corners, int32_t n) {
      for (int32_t k = 0; k < n; ++k) {
        const float* p = pointAt(g, corners[k]);
        for (int a = 0; a < 3; ++a) {
          // The first point sets both ends on all three axes, which is why any is raised only
          // after the axis loop. Starting from zero instead would pull the origin into every box.
          if (!any) {
            lo[a] = hi[a] = p[a];
          } else if (p[a] > hi[a]) {
            hi[a] = p[a];
          } else if (p[a] < lo[a]) {
            lo[a] = p[a];
          }
        }
        any = true;
      }
    });
  }
  // Without a single usable corner the previous bounds stay, and so does the object's stale mark.
  if (!any) return;
  for (int a = 0; a < 3; ++a) {
    o->bounds[a] = lo[a];
    o->bounds[3 + a] = hi[a];
  }
  rt::boxSizes(o->bounds, o->size);
  o->largest_extent = rt::largestExtent(o->size);
  o->ray_epsilon = rt::diagonal(o->size) / kRayEpsilonDivisor;
  // After a record failed its check the box covers only the others, so the object stays stale and
  // is measured again at the next call.
  if (complete) o->flags &= ~uint32_t(RT_OBJECT_BOUNDS_STALE);
}

void rt_update_scene_bounds(rt_context* c) {
  if (!c || !(c->change_flags & RT_SCENE_BOUNDS_STALE)) return;
  float box[6] = {kSceneBoxStart, kSceneBoxStart, kSceneBoxStart, -kSceneBoxStart, -kSceneBoxStart, -kSceneBoxStart};
  for (rt_object* o = c->objects; o; o = o->next) {
    // Excluded objects, which rt_check_object_empty marks, must not stretch the scene with bounds
    // that no face supports.
    if (o->excluded) continue;
    if (o->flags & RT_OBJECT_BOUNDS_STALE) rt_update_object_bounds(o);
    for (int a = 0; a < 3; ++a) {
      box[a] = std::min(box[a], o->bounds[a]);
      box[3 + a] = std::max(box[3 + a], o->bounds[3 + a]);
    }
  }
  for (int a = 0; a < 3; ++a) {
    c->scene_box[a] = box[a];
    c->scene_box[3 + a] = box[3 + a];
    // The middle of the box and not a mean of the objects: extents 0 to 2 and 5 to 9 give 0 to 9
    // and a centre of 4.5.
    c->scene_centre[a] = (box[a] + box[3 + a]) / 2;
  }
  rt::boxSizes(box, c->scene_size);
  c->scene_diagonal = rt::diagonal(c->scene_size);
  c->change_flags &= ~RT_SCENE_BOUNDS_STALE;
}

void rt_check_object_empty(rt_object* o) {
  // Judged by record 0 alone, and set both ways, so an object that gains points and faces is
  // included again at the next call.
  if (o) o->excluded = mesh(o).point_count <= 0 || mesh(o).face_count <= 0 ? 1 : 0;
}

rt_material* rt_face_material(rt_object* o, int face) {
  // Finds the range by the start of the one after it, so the records' first face numbers must
  // ascend. If records 1 and 2 start at 100 and 150, face 120 is not below 100 but is below 150,
  // and takes range_materials[1]. A range before the last without a material falls back on the
  // object's.
  for (int i = 0; i + 1 < RT_GEOMETRY_COUNT; ++i)
    if (face < o->geometry[i + 1].first_face_number) {
      if (o->range_materials[i]) return o->range_materials[i];
      break;
    }
  // The last record has no successor to compare with, so the loop leaves it out and it is handled
  // here.
  if (face >= o->geometry[RT_GEOMETRY_COUNT - 1].first_face_number) return o->range_materials[RT_GEOMETRY_COUNT - 1];
  return o->material;
}
