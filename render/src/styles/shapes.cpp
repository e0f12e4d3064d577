// Style preparation: a style's slot colours and derived fields for one
// object, and the primitive shapes of the outline strokes, made once per
// context and kept until rt_release_style_data.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "kyrelrender/env.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/style.h"
#include "records/token.h"
#include "geokern/vecmath.h"

using rt::kAllOnes;

namespace {

constexpr float kRadius = 0.5f;  // every shape is one unit across

// The angle steps of the shapes' rings as floats: a quarter, a twelfth and
// a sixteenth of a turn.
constexpr float kQuarterTurn = float(kHalfPi);
constexpr float kTwelfthTurn = float(kPi / 6);
constexpr float kSixteenthTurn = float(kPi / 8);

constexpr int kSpindleSides = 4;
constexpr float kSpindleTipBelow = -0.2f;
constexpr float kSpindleTipAbove = 1.2f;
constexpr int kSphereRings = 9;  // from pole to pole, both included
constexpr int kSphereSectors = 12;
constexpr int kCylinderSides = 12;

// The largest shape, the sphere: 108 points, 96 quads of 5 ints.
constexpr int kMostPoints = kSphereRings * kSphereSectors;
constexpr int kMostInts = (kSphereRings - 1) * kSphereSectors * 5;

// A shape's mesh built on the stack before it is stored in the object.
struct MeshBuilder {
  float points[3 * kMostPoints];
  int32_t list[kMostInts];
  int pointCount = 0, faceCount = 0, length = 0;

  void point(double x, double y, double z) {
    float* p = points + 3 * pointCount++;
    p[0] = float(x), p[1] = float(y), p[2] = float(z);
  }
  void face(std::initializer_list<int32_t> corners) {
    list[length++] = int32_t(corners.size());
    for (int32_t c : corners) list[length++] = c;
    ++faceCount;
  }
};

// Replaces record 0 of the shape with the mesh and computes its face
// normals; 0, or -1 with the record left empty when memory ran out.
int store(rt_object* shape, const MeshBuilder& mesh, int faceType, const char* what) {
  rt_geometry& g = shape->geometry[0];
  rt_clear_geometry(&g);
  auto* points = static_cast<float*>(rt_calloc(size_t(mesh.pointCount) * 3, sizeof(float)));
  auto* list = static_cast<int32_t*>(rt_calloc(size_t(mesh.length), sizeof(int32_t)));
  if (!points || !list) {
    rt_free(points);
    rt_free(list);
    rt::outOfMemory(shape->context, what);
    return -1;
  }
  std::memcpy(points, mesh.points, size_t(mesh.pointCount) * 3 * sizeof(float));
  std::memcpy(list, mesh.list, size_t(mesh.length) * sizeof(int32_t));
  g.points = points;
  g.point_count = g.point_capacity = mesh.pointCount;
  g.face_list = list;
  g.face_count = mesh.faceCount;
  g.face_list_length = g.face_list_capacity = mesh.length;
  g.face_type = faceType;
  g.flags = kAllOnes;
  rt_update_face_normals(&g);
  if (g.flags & RT_GEOMETRY_NORMALS_STALE) {
    rt_clear_geometry(&g);
    rt::outOfMemory(shape->context, what);
    return -1;
  }
  return 0;
}

bool sameColour(const float a[3], const float b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

void copyColour(float to[3], const float from[3]) { std::memcpy(to, from, 3 * sizeof(float)); }

// What a style type selects; types without a row leave the fields.
struct TypeRow {
  int32_t type, outlineMode, jitterMode, edgeShape, derivedWord;
};
constexpr TypeRow kTypes[] = {
    {1, 1, 0, RT_SHAPE_BOX, 0},      {2, 1, 0, RT_SHAPE_SPINDLE, 0},  {3, 1, 2, RT_SHAPE_BOX, 0},
    {4, 3, 2, 0, 0},                 {5, 1, 0, RT_SHAPE_CYLINDER, 1}, {6, 1, 0, RT_SHAPE_CYLINDER, 1},
};

void slotColours(const rt_object* object, rt_style* s) {
  const rt_env* env = object->context ? object->context->environment : nullptr;
  const float* base = s->option_c == 1 && object->material ? object->material->properties.colour : s->colour_a;
  float(*slot)[3] = s->slot_colours;
  copyColour(slot[2], s->colour_c);
  copyColour(slot[1], s->option_a ? base : s->colour_b);
  // A line as light as a matching background would vanish: it is inverted.
  if (s->option_e && env && sameColour(env->background, slot[1]))
    for (float& c : slot[1]) c = 1 - c;
  if (s->option_a)
    copyColour(slot[0], s->colour_b);
  else if (s->option_b && env)
    copyColour(slot[0], env->background);
  else
    copyColour(slot[0], base);
  if (s->option_d)
    for (int k = 0; k < 3; ++k) slot[3][k] = (slot[0][k] + slot[1][k]) / 2;
  else
    copyColour(slot[3], s->option_a ? base : s->colour_d);
}

}  // namespace

int rt_shape_box(rt_object* shape) {
  // Corners as (x, y) signs of the half width and z.
  static const int kCorners[8][3] = {{-1, -1, 0}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, 0},
                                     {1, 1, 1},   {1, -1, 1},  {1, -1, 0}, {1, 1, 0}};
  MeshBuilder m;
  for (const auto& c : kCorners) m.point(kRadius * c[0], kRadius * c[1], c[2]);
  m.face({0, 1, 2, 3});
  m.face({4, 5, 6, 7});
  m.face({0, 6, 5, 1});
  m.face({4, 7, 3, 2});
  m.face({0, 3, 7, 6});
  m.face({4, 2, 1, 5});
  return store(shape, m, RT_FACES_QUADS, "rt_shape_box");
}

int rt_shape_spindle(rt_object* shape) {
  MeshBuilder m;
  const int n = kSpindleSides;
  for (double z : {0.0, 1.0})
    for (int i = 0; i < n; ++i) {
      const float a = float(i) * kQuarterTurn;
      m.point(kRadius * std::cos(a), kRadius * std::sin(a), z);
    }
  m.point(0, 0, kSpindleTipBelow);
  m.point(0, 0, kSpindleTipAbove);
  const int below = 2 * n, above = 2 * n + 1;
  for (int i = 0; i < n; ++i) m.face({i, (i + 1) % n, (i + 1) % n + n, i + n});
  for (int i = 0; i < n; ++i) m.face({below, (i + 1) % n, i});
  for (int i = 0; i < n; ++i) m.face({above, i + n, (i + 1) % n + n});
  return store(shape, m, RT_FACES_COUNTED, "rt_shape_spindle");
}

int rt_shape_sphere(rt_object* shape) {
  MeshBuilder m;
  const int s = kSphereSectors;
  for (int i = 0; i < kSphereRings; ++i)
    for (int j = 0; j < s; ++j) {
      const float t = float(i) * kSixteenthTurn, f = float(j) * kTwelfthTurn;
      m.point(kRadius * std::sin(t) * std::cos(f), kRadius * std::sin(t) * std::sin(f), kRadius * std::cos(t));
    }
  // The quads round each pole have two corners on it.
  for (int i = 0; i + 1 < kSphereRings; ++i)
    for (int j = 0; j < s; ++j) m.face({s * i + j, s * i + j + s, s * i + (j + 1) % s + s, s * i + (j + 1) % s});
  return store(shape, m, RT_FACES_QUADS, "rt_shape_sphere");
}

int rt_shape_cylinder(rt_object* shape) {
  MeshBuilder m;
  const int n = kCylinderSides;
  for (double z : {0.0, 1.0})
    for (int i = 0; i < n; ++i) {
      const float f = float(i) * kTwelfthTurn;
      m.point(kRadius * std::cos(f), kRadius * std::sin(f), z);
    }
  for (int i = 0; i < n; ++i) m.face({i, (i + 1) % n, (i + 1) % n + n, i + n});
  return store(shape, m, RT_FACES_QUADS, "rt_shape_cylinder");
}

rt_object* rt_make_shape(rt_context* context, int number) {
  int (*fill)(rt_object*) = nullptr;
  switch (number) {
    case RT_SHAPE_BOX:
    case RT_SHAPE_BOX_AGAIN: fill = rt_shape_box; break;
    case RT_SHAPE_SPINDLE: fill = rt_shape_spindle; break;
    case RT_SHAPE_SPHERE: fill = rt_shape_sphere; break;
    case RT_SHAPE_CYLINDER: fill = rt_shape_cylinder; break;
    default:
      rt_set_message(context, "rt_make_shape: no shape number %d\n", number);
      return nullptr;
  }
  rt_object* shape = rt_new_object(context);
  if (!shape) return nullptr;
  if (fill(shape) != 0) {
    rt_free_object(&shape);
    return nullptr;
  }
  rt_free_object(&context->primitive_shapes[number]);
  context->primitive_shapes[number] = shape;
  return shape;
}

int rt_prepare_style(rt_object* object, rt_style* style) {
  if (!style || !style->on || object->excluded) return 0;
  slotColours(object, style);
  for (const TypeRow& row : kTypes)
    if (row.type == style->type) {
      style->outline_mode = row.outlineMode;
      style->jitter_mode = row.jitterMode;
      style->edge_shape = row.edgeShape;
      style->derived_word = row.derivedWord;
    }
  rt_context* c = object->context;
  if (!c) return 0;  // no context to keep shapes in
  int result = 0;
  for (int number = RT_SHAPE_BOX; number <= RT_SHAPE_CYLINDER; ++number)
    if (!c->primitive_shapes[number] && !rt_make_shape(c, number)) result = -1;
  return result;
}

void rt_release_style_data(rt_context* context) {
  if (!context) return;
  for (rt_object*& shape : context->primitive_shapes) rt_free_object(&shape);
  rt_free(context->jitter_table);
  context->jitter_table = nullptr;
  context->jitter_cursor = 0;
}
