// Outline edges and vertex light factors: a quad's borders, a cube's
// silhouette against an independent count, creases, the edge table against
// a linear search (first builds and rebuilds), stroke width units and light
// factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kyrelrender/outline.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"
#include "row_name.h"

using rendertest::Context;
using rendertest::rowName;
using rendertest::CountingMemory;

namespace {

struct Edge {
  int a, b, face0, face1, flags, base;
};

std::vector<Edge> edgesOf(const rt_geometry& g) {
  std::vector<Edge> out;
  for (int i = 0; i < g.edge_count; ++i) {
    const int32_t* e = g.edges + RT_EDGE_INTS * i;
    out.push_back({e[0], e[1], e[2], e[3], e[4], e[5]});
  }
  return out;
}

// An object with its style and a camera at eye looking at target.
struct Scene {
  Context ctx;
  rt_object* object;
  rt_style* style = rt_get_style(ctx.get(), 1);
  Scene(const rendertest::MeshInput& mesh, const float eye[3], const float target[3]) {
    object = rendertest::buildObject(ctx.get(), 1, mesh);
    if (object && rt_object_interface(object, RT_OBJECT_STYLE, 1, RT_END) != 0) object = nullptr;
    rendertest::buildCamera(ctx.get(), 1, eye, target, 8, 8);
  }
  rt_geometry& g() { return object->geometry[0]; }
};

// ---- a single quad ----

TEST(OutlineEdges, AQuadSeenFromItsFrontHasFourOutlinedBorders) {
  const float front[3] = {0.5f, 0.5f, 5}, centre[3] = {0.5f, 0.5f, 0};
  Scene s(rendertest::unitQuad(), front, centre);
  ASSERT_NE(s.object, nullptr);
  ASSERT_EQ(rt_prepare_outline(s.object, s.style), 0);
  ASSERT_EQ(s.g().edge_count, 4);
  for (const Edge& e : edgesOf(s.g())) {
    EXPECT_EQ(e.face0, 0);
    EXPECT_EQ(e.face1, -1);
    EXPECT_EQ(e.base, RT_EDGE_BORDER);
    EXPECT_EQ(e.flags, RT_EDGE_BORDER | RT_EDGE_SILHOUETTE | RT_EDGE_VISIBLE);
  }
  for (int p = 0; p < 4; ++p) EXPECT_EQ(s.g().point_marks[p], RT_MARK_OUTLINE) << p;
  EXPECT_EQ(s.ctx.c.camera, s.ctx.c.cameras) << "the first camera became current";
  EXPECT_EQ(s.object->stroke_width_unit, 0.01f);

  // From behind the borders are hidden and no point is marked; two-sided,
  // they are outlines again.
  const float behind[3] = {0.5f, 0.5f, -5};
  std::copy(behind, behind + 3, s.ctx.c.camera->eye);
  s.object->flags |= RT_OBJECT_EDGES_STALE;
  ASSERT_EQ(rt_prepare_outline(s.object, s.style), 0);
  for (const Edge& e : edgesOf(s.g())) EXPECT_EQ(e.flags, RT_EDGE_BORDER | RT_EDGE_HIDDEN);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(s.g().point_marks[p], 0) << p;
  s.g().two_sided = 1;
  s.object->flags |= RT_OBJECT_EDGES_STALE;
  ASSERT_EQ(rt_prepare_outline(s.object, s.style), 0);
  for (const Edge& e : edgesOf(s.g())) EXPECT_EQ(e.flags, RT_EDGE_BORDER | RT_EDGE_SILHOUETTE | RT_EDGE_VISIBLE);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(s.g().point_marks[p], RT_MARK_OUTLINE) << p;
}

// ---- a cube seen from a corner ----

using Pair = std::pair<int, int>;
Pair unordered(int a, int b) { return a < b ? Pair{a, b} : Pair{b, a}; }

// The edges of the mesh between a face turned to the eye and one that is
// not (a face seen edge on shows nothing: it counts as turned away),
// worked out here from the mesh itself: normals by cross products of the
// quads' first corners, faces found by pairing.
std::set<Pair> expectedSilhouette(const rendertest::MeshInput& m, const float eye[3], const float* direction) {
  const auto at = [&](int i) {
    return std::array<double, 3>{m.points[3 * i], m.points[3 * i + 1], m.points[3 * i + 2]};
  };
  std::vector<double> facing;
  std::vector<std::vector<int>> facesOf(m.points.size() * m.points.size());
  const size_t n = m.points.size() / 3;
  for (size_t f = 0; f < m.quads.size() / 4; ++f) {
    const int* q = m.quads.data() + 4 * f;
    const auto p0 = at(q[0]), p1 = at(q[1]), p2 = at(q[2]);
    const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const double normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double view[3];
    for (int k = 0; k < 3; ++k) view[k] = direction ? direction[k] : p0[k] - eye[k];
    facing.push_back(view[0] * normal[0] + view[1] * normal[1] + view[2] * normal[2]);
    for (int k = 0; k < 4; ++k) {
      const Pair e = unordered(q[k], q[(k + 1) % 4]);
      facesOf[size_t(e.first) * n + size_t(e.second)].push_back(int(f));
    }
  }
  std::set<Pair> out;
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) {
      const std::vector<int>& faces = facesOf[a * n + b];
      if (faces.size() == 2 && (facing[size_t(faces[0])] < 0) != (facing[size_t(faces[1])] < 0))
        out.insert({int(a), int(b)});
    }
  return out;
}

struct CornerCase {
  const char* label;
  float eye[3];
  bool parallel;
  size_t silhouettes;
};

// Seen from a corner, six edges part the three faces turned to the eye from
// the others; seen straight at a face, its four edges part it from the
// faces seen edge on.
const CornerCase kCorners[] = {
    {"perspective from a corner", {5, 4, 3}, false, 6},
    {"perspective from the opposite corner", {-4, -6, -5}, false, 6},
    {"parallel along the diagonal", {6, 6, 6}, true, 6},
    {"parallel straight at a face", {0, 0, 6}, true, 4},
    {"perspective from the plane of a face", {1, 0.5f, 6}, false, 4},
};

class CubeSilhouette : public testing::TestWithParam<CornerCase> {};

TEST_P(CubeSilhouette, IsTheEdgesBetweenFacesTurnedToAndFromTheEye) {
  const CornerCase& cc = GetParam();
  const float origin[3] = {0, 0, 0};
  const rendertest::MeshInput cube = rendertest::cube();
  Scene s(cube, cc.eye, origin);
  ASSERT_NE(s.object, nullptr);
  if (cc.parallel) s.ctx.c.cameras->projection = RT_PARALLEL;
  ASSERT_EQ(rt_prepare_outline(s.object, s.style), 0);
  ASSERT_EQ(s.g().edge_count, 12);
  std::set<Pair> silhouette;
  for (const Edge& e : edgesOf(s.g())) {
    EXPECT_NE(e.face1, -1);
    EXPECT_EQ(e.flags & RT_EDGE_BORDER, 0);
    if (e.flags & RT_EDGE_SILHOUETTE) silhouette.insert(unordered(e.a, e.b));
    // Every edge is exactly one of silhouette, visible and hidden.
    const int kinds = (e.flags & RT_EDGE_SILHOUETTE ? 1 : 0) + (e.flags & RT_EDGE_VISIBLE ? 1 : 0) +
                      (e.flags & RT_EDGE_HIDDEN ? 1 : 0);
    EXPECT_EQ(kinds, 1) << e.a << "-" << e.b;
  }
  const float direction[3] = {-cc.eye[0], -cc.eye[1], -cc.eye[2]};
  const std::set<Pair> expected = expectedSilhouette(cube, cc.eye, cc.parallel ? direction : nullptr);
  EXPECT_EQ(expected.size(), cc.silhouettes);
  EXPECT_EQ(silhouette, expected);
  // The corners of the silhouette carry the outline marks; the others are
  // crease points only (the default crease angle, 0.55 radians, is below
  // the cube's right angles).
  std::set<int> marked;
  for (const Pair& e : expected) marked.insert({e.first, e.second});
  for (int p = 0; p < 8; ++p)
    EXPECT_EQ(s.g().point_marks[p], marked.count(p) ? RT_MARK_OUTLINE : RT_MARK_CREASE) << p;
}

INSTANTIATE_TEST_SUITE_P(Views, CubeSilhouette, testing::ValuesIn(kCorners), rowName<CornerCase>);

TEST(OutlineEdges, ACreaseAngleOfHalfARadianMakesEveryCubeEdgeACrease) {
  const float eye[3] = {5, 4, 3}, origin[3] = {0, 0, 0};
  Scene s(rendertest::cube(), eye, origin);
  ASSERT_NE(s.object, nullptr);
  ASSERT_EQ(rt_style_interface(s.style, RT_STYLE_CREASE_ANGLE, 0.5, RT_END), 0);
  ASSERT_EQ(rt_prepare_outline(s.object, s.style), 0);
  int silhouettes = 0;
  for (const Edge& e : edgesOf(s.g())) {
    EXPECT_EQ(e.base, RT_EDGE_CREASE);
    if (e.flags & RT_EDGE_SILHOUETTE) {
      ++silhouettes;
      EXPECT_EQ(e.flags & RT_EDGE_CREASE, 0) << "a silhouette loses the crease in its working flags";
    } else {
      EXPECT_EQ(e.flags & RT_EDGE_CREASE, RT_EDGE_CREASE);
    }
  }
  EXPECT_EQ(silhouettes, 6);
  // The nearest and farthest corners are crease points only; the outline
  // marks win on the six others.
  int creasePoints = 0;
  for (int p = 0; p < 8; ++p) {
    const int mark = s.g().point_marks[p];
    EXPECT_TRUE(mark == RT_MARK_OUTLINE || mark == RT_MARK_CREASE) << p << ": " << mark;
    creasePoints += mark == RT_MARK_CREASE;
  }
  EXPECT_EQ(creasePoints, 2);

  // A wider angle than the cube's corners: no creases once the style's mark
  // asks for them again.
  ASSERT_EQ(rt_style_interface(s.style, RT_STYLE_CREASE_ANGLE, 2.0, RT_END), 0);
  EXPECT_TRUE(s.object->flags & RT_OBJECT_CREASES_STALE);
  ASSERT_EQ(rt_prepare_outline(s.object, s.style), 0);
  for (const Edge& e : edgesOf(s.g())) EXPECT_EQ(e.base, 0);
}

// ---- the table against a linear search ----

// The table as the search of the edges built so far makes it.
std::vector<Edge> linearTable(const std::vector<std::vector<int>>& faces, int points) {
  std::vector<Edge> table;
  for (size_t f = 0; f < faces.size(); ++f) {
    const std::vector<int>& c = faces[f];
    if (c.empty() || std::any_of(c.begin(), c.end(), [&](int i) { return i < 0 || i >= points; })) continue;
    for (size_t k = 0; k < c.size(); ++k) {
      const int a = c[k], b = c[(k + 1) % c.size()];
      auto hit = std::find_if(table.begin(), table.end(),
                              [&](const Edge& e) { return (e.a == a && e.b == b) || (e.a == b && e.b == a); });
      if (hit != table.end())
        hit->face1 = int(f);
      else
        table.push_back({a, b, int(f), -1, 0, 0});
    }
  }
  for (Edge& e : table) e.base = e.face1 == -1 ? RT_EDGE_BORDER : 0;
  return table;
}

rt_object* countedObject(rt_context* c, const std::vector<float>& points, const std::vector<std::vector<int>>& faces) {
  std::vector<int> list;
  for (const std::vector<int>& f : faces) {
    list.push_back(int(f.size()));
    list.insert(list.end(), f.begin(), f.end());
  }
  rt_object* o = rt_get_object(c, 7);
  if (rt_object_interface(o, RT_OBJECT_N_POINTS, int(points.size() / 3), RT_OBJECT_N_FACES, int(faces.size()),
                          RT_OBJECT_FACE_TYPE, int(RT_FACES_COUNTED), RT_OBJET_POINTS, points.data(),
                          RT_OBJECT_FACES, list.data(), RT_END) != 0)
    return nullptr;
  return o;
}

void expectLinearTable(const rt_geometry& g, const std::vector<std::vector<int>>& faces, int points) {
  const std::vector<Edge> want = linearTable(faces, points), got = edgesOf(g);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].a, want[i].a) << "edge " << i;
    EXPECT_EQ(got[i].b, want[i].b) << "edge " << i;
    EXPECT_EQ(got[i].face0, want[i].face0) << "edge " << i;
    EXPECT_EQ(got[i].face1, want[i].face1) << "edge " << i;
    EXPECT_EQ(got[i].flags, 0) << "edge " << i;
    EXPECT_EQ(got[i].base, want[i].base) << "edge " << i;
  }
}

// Few points for many faces: edges shared by two, three and more faces, in
// both directions, corners repeated inside a face, and a face with an index
// outside the points that the table skips.
std::vector<std::vector<int>> randomFaces(std::mt19937& random, int points, int faceCount) {
  std::vector<std::vector<int>> faces;
  for (int f = 0; f < faceCount; ++f) {
    std::vector<int> corners(3 + random() % 4);
    for (int& c : corners) c = int(random() % unsigned(points));
    faces.push_back(corners);
  }
  faces[random() % faces.size()].back() = points + 3;
  return faces;
}

TEST(OutlineEdges, TableEqualsALinearSearchOnRandomMeshesAndTheirRebuilds) {
  std::mt19937 random(99);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int points = 4 + int(random() % 20);
    const int faceCount = 1 + int(random() % 60);
    std::vector<float> coords;
    for (int i = 0; i < 3 * points; ++i) coords.push_back(float(random() % 1000) / 100.0f);
    std::vector<std::vector<int>> faces = randomFaces(random, points, faceCount);
    Context ctx;
    rt_object* o = countedObject(ctx.get(), coords, faces);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(rt_build_edge_table(&o->geometry[0]), 0);
    expectLinearTable(o->geometry[0], faces, points);
    EXPECT_LE(o->geometry[0].edge_count, rt_count_corners(&o->geometry[0]));
    // A rebuild reuses the last table's block, whose records and index then
    // hold the old table: it is the same table again, and the table of other
    // faces (as many, with other corners) once they are given.
    ASSERT_EQ(rt_build_edge_table(&o->geometry[0]), 0);
    expectLinearTable(o->geometry[0], faces, points);
    faces = randomFaces(random, points, faceCount);
    ASSERT_EQ(countedObject(ctx.get(), coords, faces), o);
    ASSERT_EQ(rt_build_edge_table(&o->geometry[0]), 0);
    expectLinearTable(o->geometry[0], faces, points);
  }
}

TEST(OutlineEdges, TheFirstTableMakesTheJitterTableOnce) {
  const float eye[3] = {5, 4, 3}, origin[3] = {0, 0, 0};
  Scene s(rendertest::cube(), eye, origin);
  ASSERT_NE(s.object, nullptr);
  ASSERT_EQ(s.ctx.c.jitter_table, nullptr);
  ASSERT_EQ(rt_build_edge_table(&s.g()), 0);
  const float* table = s.ctx.c.jitter_table;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(s.ctx.c.jitter_cursor, 0);
  const std::vector<float> values(table, table + RT_JITTER_TABLE_SIZE);
  for (float v : values) {
    EXPECT_GE(v, -1);
    EXPECT_LE(v, 1);
  }
  EXPECT_GT(std::set<float>(values.begin(), values.end()).size(), size_t(RT_JITTER_TABLE_SIZE / 2));
  s.ctx.c.jitter_cursor = 12;
  ASSERT_EQ(rt_build_edge_table(&s.g()), 0);
  EXPECT_EQ(s.ctx.c.jitter_table, table);
  EXPECT_EQ(s.ctx.c.jitter_cursor, 12);
  EXPECT_EQ(std::vector<float>(table, table + RT_JITTER_TABLE_SIZE), values);
}

// ---- failures ----

TEST(OutlinePreparation, WithoutACameraNothingIsPrepared) {
  Context ctx;
  rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::cube());
  rt_style* style = rt_get_style(ctx.get(), 1);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(rt_prepare_outline(o, style), -1);
  EXPECT_STREQ(ctx.message(), "no camera in render");
  EXPECT_EQ(o->geometry[0].edges, nullptr);
  EXPECT_EQ(rt_classify_edges(&o->geometry[0]), -1);
  // A style that is off, none, or an excluded object: nothing to prepare.
  style->on = 0;
  EXPECT_EQ(rt_prepare_outline(o, style), 0);
  EXPECT_EQ(rt_prepare_outline(o, nullptr), 0);
  style->on = 1;
  o->excluded = 1;
  EXPECT_EQ(rt_prepare_outline(o, style), 0);
  EXPECT_EQ(o->geometry[0].edges, nullptr);
}

TEST(OutlinePreparation, RefusedMemoryFailsCleanlyAtEveryStep) {
  CountingMemory memory;
  {
    const float eye[3] = {5, 4, 3}, origin[3] = {0, 0, 0};
    Scene s(rendertest::sphere(6, 8), eye, origin);
    ASSERT_NE(s.object, nullptr);
    int failures = 0;
    for (long n = 1; n < 60; ++n) {
      memory.refuseFrom(n);
      const int result = rt_prepare_outline(s.object, s.style);
      memory.refuseFrom(0);
      if (result == 0) break;
      ++failures;
      EXPECT_NE(std::string(s.ctx.message()).find("out of memory"), std::string::npos) << s.ctx.message();
    }
    EXPECT_GT(failures, 2);
    // Done again with memory, the outcome is a whole preparation.
    s.object->flags |= RT_OBJECT_EDGE_TABLE_STALE;
    ASSERT_EQ(rt_prepare_outline(s.object, s.style), 0);
    EXPECT_GT(s.g().edge_count, 0);
    EXPECT_EQ(s.object->flags & (RT_OBJECT_EDGE_TABLE_STALE | RT_OBJECT_CREASES_STALE | RT_OBJECT_EDGES_STALE), 0u);
    int silhouettes = 0;
    for (const Edge& e : edgesOf(s.g())) silhouettes += (e.flags & RT_EDGE_SILHOUETTE) != 0;
    EXPECT_GT(silhouettes, 0);
  }
  EXPECT_EQ(memory.live(), 0);
}

// ---- stroke width units ----

rendertest::MeshInput scaledCube(float half) {
  rendertest::MeshInput m = rendertest::cube();
  for (float& v : m.points) v *= half;
  return m;
}

struct WidthCase {
  const char* label;
  int mode;
  bool onlyExcluded;
  float expected;  // -1: each object keeps its own
};

// Cubes of extent 2, 4 and 9 (units 0.02, 0.04, 0.09) and an excluded one of
// extent 100.
const WidthCase kWidthCases[] = {
    {"largest", RT_STROKE_LARGEST, false, 0.09f},
    {"smallest", RT_STROKE_SMALLEST, false, 0.02f},
    {"mean", RT_STROKE_MEAN, false, 0.05f},
    {"fixed", RT_STROKE_FIXED, false, 0.75f},
    {"another mode keeps each own", 0, false, -1},
    {"mean of only excluded objects is 1", RT_STROKE_MEAN, true, 1},
};

class StrokeWidths : public testing::TestWithParam<WidthCase> {};

TEST_P(StrokeWidths, FollowTheMode) {
  const WidthCase& wc = GetParam();
  Context ctx;
  std::vector<rt_object*> objects;
  int id = 1;
  for (float half : {1.0f, 2.0f, 4.5f, 50.0f})
    objects.push_back(rendertest::buildObject(ctx.get(), id++, scaledCube(half)));
  for (rt_object* o : objects) ASSERT_NE(o, nullptr);
  objects[3]->excluded = 1;
  if (wc.onlyExcluded)
    for (rt_object* o : objects) o->excluded = 1;
  ctx.c.render_settings_3_8[RT_SETTING_STROKE_WIDTH_MODE] = uint32_t(wc.mode);
  ctx.c.render_settings_3_8[RT_SETTING_FIXED_STROKE_WIDTH] = std::bit_cast<uint32_t>(0.75f);
  ctx.c.change_flags = RT_SCENE_LINE_WIDTH_CHANGED | RT_SCENE_CHANGED;
  rt_unify_stroke_widths(ctx.get());
  EXPECT_EQ(ctx.c.change_flags, RT_SCENE_CHANGED);
  const float own[] = {0.02f, 0.04f, 0.09f, 0};
  for (size_t i = 0; i < objects.size(); ++i) {
    const float want = wc.expected >= 0 ? wc.expected : own[i];
    EXPECT_NEAR(objects[i]->stroke_width_unit, want, 1e-6) << "object " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, StrokeWidths, testing::ValuesIn(kWidthCases), rowName<WidthCase>);

// ---- light factors ----

struct LightCase {
  const char* label;
  int kind;
  bool twoSided;
  float position[3];
  float front, back;  // factors of the points turned towards and away from the light
};

// Points at z = 0 below a light at (0.5, 0.5, 2): the direction to the corner
// (0, 0, 0) has z = 2 / sqrt(4.5).
const float kCornerCosine = float(2 / std::sqrt(4.5));
const LightCase kLightCases[] = {
    {"point light, one-sided", RT_LIGHT_POINT, false, {0.5f, 0.5f, 2}, kCornerCosine, 0.01f},
    {"point light, two-sided", RT_LIGHT_POINT, true, {0.5f, 0.5f, 2}, kCornerCosine, kCornerCosine},
    {"distant light, one-sided", RT_LIGHT_DISTANT, false, {0, 0, 7}, 1, 0.01f},
    {"distant light, two-sided", RT_LIGHT_DISTANT, true, {0, 0, 7}, 1, 1},
};

class LightFactors : public testing::TestWithParam<LightCase> {};

TEST_P(LightFactors, AreTheCosineAndNeverZeroBehindAOneSidedLight) {
  const LightCase& lc = GetParam();
  Context ctx;
  rendertest::MeshInput quad = rendertest::unitQuad();
  // Points 0 and 1 turned towards the light, 2 and 3 away.
  quad.vertexNormals = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, -1};
  rt_object* o = rendertest::buildObject(ctx.get(), 1, quad);
  ASSERT_NE(o, nullptr);
  const float target[3] = {0, 0, 0};
  rt_light* light = rendertest::buildLight(ctx.get(), 1, lc.kind, lc.position, target);
  ASSERT_NE(light, nullptr);
  light->two_sided = lc.twoSided;
  ASSERT_TRUE(o->flags & RT_OBJECT_LIGHT_FACTORS_STALE);
  ASSERT_EQ(rt_vertex_light_factors(o), 0);
  EXPECT_EQ(ctx.c.light, light) << "the first light became current";
  EXPECT_FALSE(o->flags & RT_OBJECT_LIGHT_FACTORS_STALE);
  const float* f = o->geometry[0].light_factors;
  ASSERT_NE(f, nullptr);
  EXPECT_NEAR(f[0], lc.front, 1e-6);
  EXPECT_NEAR(f[3], lc.back, 1e-6);
  if (lc.kind == RT_LIGHT_DISTANT) {
    EXPECT_NEAR(f[1], lc.front, 1e-6);
    EXPECT_NEAR(f[2], lc.back, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Lights, LightFactors, testing::ValuesIn(kLightCases), rowName<LightCase>);

TEST(LightFactors, WithoutALightNothingHappens) {
  Context ctx;
  rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::sphere(3, 4));
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(rt_vertex_light_factors(o), 0);
  EXPECT_EQ(o->geometry[0].light_factors, nullptr);
  EXPECT_TRUE(o->flags & RT_OBJECT_LIGHT_FACTORS_STALE);
  // The style lighting prepares the style and computes them once a light is
  // there.
  rt_style* style = rt_get_style(ctx.get(), 1);
  const float position[3] = {0, 0, 5}, target[3] = {0, 0, 0};
  ASSERT_NE(rendertest::buildLight(ctx.get(), 1, RT_LIGHT_POINT, position, target), nullptr);
  ASSERT_EQ(rt_prepare_style_lighting(o, style), 0);
  EXPECT_NE(o->geometry[0].light_factors, nullptr);
  EXPECT_NE(ctx.c.primitive_shapes[RT_SHAPE_SPHERE], nullptr);
  EXPECT_FALSE(o->flags & RT_OBJECT_LIGHT_FACTORS_STALE);
}

}  // namespace
