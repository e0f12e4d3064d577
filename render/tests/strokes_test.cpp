// Style outline geometry: which styles add strokes, how a line shape is
// turned and placed, jittered ends, repeatable seeds, and records that grow
// within their arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kyrelrender/outline.h"
#include "kyrelrender/rmath.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"
#include "render_prepare.h"
#include "row_name.h"

using rendertest::Context;
using rendertest::rowName;
using rendertest::CountingMemory;

namespace {

constexpr int kSpherePoints = 108, kSphereFaces = 96, kCylinderPoints = 24, kBoxPoints = 8;

// A cube of side 2 (stroke width unit 0.02) drawn with style 1, seen from a
// corner, with its outline data and style prepared.
struct StyledCube {
  Context ctx;
  rt_object* object = rendertest::buildObject(ctx.get(), 1, rendertest::cube());
  rt_style* style = rt_get_style(ctx.get(), 1);
  explicit StyledCube(int type, int silhouettes = 0, int hidden = 0) {
    const float eye[3] = {5, 4, 3}, origin[3] = {0, 0, 0};
    rendertest::buildCamera(ctx.get(), 1, eye, origin, 8, 8);
    if (object && rt_object_interface(object, RT_OBJECT_STYLE, 1, RT_END) != 0) object = nullptr;
    rt_style_interface(style, RT_STYLE_TYPE, type, RT_STYLE_SILHOUETTE_LINES, silhouettes, RT_STYLE_HIDDEN_LINES,
                       hidden, RT_END);
  }
  bool prepare() {
    return object && rt_prepare_outline(object, style) == 0 && rt_prepare_style(object, style) == 0;
  }
  rt_geometry& record(int i) { return object->geometry[i]; }
  int strokeFaces() { return record(1).face_count + record(2).face_count + record(3).face_count; }
};

// A geometry record of its own, freed at the end, in a context holding the
// shape numbers given.
struct LooseRecord {
  Context ctx;
  rt_geometry target{};
  bool shapesMade = true;
  explicit LooseRecord(std::initializer_list<int> shapes) {
    target.context = ctx.get();
    for (int number : shapes) shapesMade = rt_make_shape(ctx.get(), number) != nullptr && shapesMade;
  }
  ~LooseRecord() { rt_clear_geometry(&target); }
  const rt_geometry& shape(int number) { return ctx.c.primitive_shapes[number]->geometry[0]; }
};

// ---- which styles draw ----

struct NothingCase {
  const char* label;
  int type;
  double width;
};

const NothingCase kNothing[] = {
    {"type 0", 0, 1},
    {"type 7", 7, 1},
    {"line width 0", 1, 0},
};

class NoStrokes : public testing::TestWithParam<NothingCase> {};

TEST_P(NoStrokes, AreAdded) {
  const NothingCase& nc = GetParam();
  StyledCube s(nc.type, 1, 1);
  ASSERT_EQ(rt_style_interface(s.style, RT_STYLE_LINE_WIDTH, nc.width, RT_END), 0);
  ASSERT_TRUE(s.prepare());
  ASSERT_EQ(rt_build_style_outlines(s.object), 0);
  EXPECT_EQ(s.strokeFaces(), 0);
}

INSTANTIATE_TEST_SUITE_P(Styles, NoStrokes, testing::ValuesIn(kNothing), rowName<NothingCase>);

TEST(Strokes, AStyleOffOrMissingDrawsNothing) {
  StyledCube s(1, 1, 1);
  ASSERT_TRUE(s.prepare());
  s.style->on = 0;
  EXPECT_EQ(rt_build_style_outlines(s.object), 0);
  s.object->style = nullptr;
  EXPECT_EQ(rt_build_style_outlines(s.object), 0);
  EXPECT_EQ(s.strokeFaces(), 0);
}

TEST(Strokes, WithoutAnEdgeShapeOrSilhouettesOnlyPointsAreAdded) {
  for (int type : {5, 6}) {
    StyledCube s(type, 0, 1);
    ASSERT_TRUE(s.prepare());
    s.style->edge_shape = 0;
    ASSERT_EQ(rt_build_style_outlines(s.object), 0);
    for (int r = 1; r <= 3; ++r) {
      EXPECT_EQ(s.record(r).point_count % kSpherePoints, 0) << "type " << type << " record " << r;
      EXPECT_EQ(s.record(r).face_count % kSphereFaces, 0) << "type " << type << " record " << r;
    }
    // The six silhouette corners on record 1, the two crease-only corners on
    // record 3.
    EXPECT_EQ(s.record(1).face_count, 6 * kSphereFaces) << type;
    EXPECT_EQ(s.record(2).face_count, 0) << type;
    EXPECT_EQ(s.record(3).face_count, 2 * kSphereFaces) << type;
  }
}

TEST(Strokes, AMissingShapeIsReported) {
  StyledCube s(1);
  ASSERT_EQ(rt_prepare_outline(s.object, s.style), 0);
  s.style->edge_shape = RT_SHAPE_BOX;
  EXPECT_EQ(rt_build_style_outlines(s.object), -1);
  EXPECT_NE(std::string(s.ctx.message()).find("prepare the style first"), std::string::npos) << s.ctx.message();
  EXPECT_EQ(s.strokeFaces(), 0);
}

// ---- a line shape ----

struct TurnCase {
  const char* label;
  POINT3D b;
  float sx, sz;  // a box corner (x, y, z) lands at a + (sx w x, w y, sz z)
};

const TurnCase kTurns[] = {
    {"along +z not turned", {1, 2, 5}, 1, 2},
    {"along -z half a turn about y", {1, 2, 1}, -1, -2},
};

class LineTurn : public testing::TestWithParam<TurnCase> {};

TEST_P(LineTurn, PlacesTheBox) {
  const TurnCase& tc = GetParam();
  LooseRecord r({RT_SHAPE_BOX});
  ASSERT_TRUE(r.shapesMade);
  rt_geometry& target = r.target;
  const POINT3D a{1, 2, 3};
  const float width = 0.5f;
  ASSERT_EQ(rt_add_line_shape(&target, a, tc.b, width, RT_SHAPE_BOX), 0);
  const rt_geometry& box = r.shape(RT_SHAPE_BOX);
  ASSERT_EQ(target.point_count, kBoxPoints);
  ASSERT_EQ(target.face_count, box.face_count);
  for (int i = 0; i < kBoxPoints; ++i) {
    const float* p = box.points + 3 * i;
    const float* q = target.points + 3 * i;
    EXPECT_NEAR(q[0], a.x + tc.sx * width * p[0], 1e-6) << i;
    EXPECT_NEAR(q[1], a.y + width * p[1], 1e-6) << i;
    EXPECT_NEAR(q[2], a.z + tc.sz * p[2], 1e-6) << i;
  }
  for (int f = 0; f < box.face_count; ++f) {
    const float* n = box.face_normals + 3 * f;
    const float* m = target.face_normals + 3 * f;
    EXPECT_NEAR(m[0], tc.sx * n[0], 1e-6) << f;
    EXPECT_NEAR(m[1], n[1], 1e-6) << f;
    EXPECT_NEAR(m[2], tc.sx * n[2], 1e-6) << f;
  }
  EXPECT_EQ(target.flags & (RT_GEOMETRY_BOUNDS_STALE | RT_GEOMETRY_CENTRES_STALE),
            uint32_t(RT_GEOMETRY_BOUNDS_STALE | RT_GEOMETRY_CENTRES_STALE));
}

INSTANTIATE_TEST_SUITE_P(Directions, LineTurn, testing::ValuesIn(kTurns), rowName<TurnCase>);

// The centres of a cylinder's two rings of 12 from point `first` on.
void ringCentres(const rt_geometry& g, int first, POINT3D* start, POINT3D* end) {
  double sum[2][3] = {};
  for (int i = 0; i < kCylinderPoints; ++i)
    for (int k = 0; k < 3; ++k) sum[i / 12][k] += g.points[3 * (first + i) + k];
  *start = {float(sum[0][0] / 12), float(sum[0][1] / 12), float(sum[0][2] / 12)};
  *end = {float(sum[1][0] / 12), float(sum[1][1] / 12), float(sum[1][2] / 12)};
}

void expectNear(POINT3D got, POINT3D want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

TEST(Strokes, ASlantedCylinderRunsFromEndToEndAtItsRadius) {
  LooseRecord r({RT_SHAPE_CYLINDER});
  ASSERT_TRUE(r.shapesMade);
  rt_geometry& target = r.target;
  const POINT3D a{-1, 0.5f, 2}, b{2, -3, 4.5f};
  ASSERT_EQ(rt_add_line_shape(&target, a, b, 0.2f, RT_SHAPE_CYLINDER), 0);
  POINT3D start, end;
  ringCentres(target, 0, &start, &end);
  expectNear(start, a, "start");
  expectNear(end, b, "end");
  const POINT3D axis = rt_difference(a, b);
  for (int i = 0; i < kCylinderPoints; ++i) {
    const POINT3D p = rt_difference(a, {target.points[3 * i], target.points[3 * i + 1], target.points[3 * i + 2]});
    EXPECT_NEAR(rt_length(rt_cross(p, axis)) / rt_length(axis), 0.1f, 1e-5) << i;
  }
}

// A spindle's pointed ends reach a fifth of its length past a short edge's
// ends, and at most one stroke width past a long edge's: a long edge's
// spindle does not stab past the corner it ends at.  Its sides keep the
// unit shape's square section from end to end.
TEST(Strokes, ASpindlesTipsReachAtMostAStrokeWidthPastItsEnds) {
  struct Row {
    float length, width, overrun;
  };
  for (const Row row : {Row{1, 0.5f, 0.2f}, Row{10, 0.5f, 0.5f}, Row{100, 0.2f, 0.2f}}) {
    LooseRecord r({RT_SHAPE_SPINDLE});
    ASSERT_TRUE(r.shapesMade);
    rt_geometry& target = r.target;
    const POINT3D a{1, 2, 3}, b{1 + row.length * 0.6f, 2 + row.length * 0.8f, 3};
    ASSERT_EQ(rt_add_line_shape(&target, a, b, row.width, RT_SHAPE_SPINDLE), 0);
    ASSERT_EQ(target.point_count, 10);
    const POINT3D u{0.6f, 0.8f, 0};
    const POINT3D tipA{a.x - row.overrun * u.x, a.y - row.overrun * u.y, a.z};
    const POINT3D tipB{b.x + row.overrun * u.x, b.y + row.overrun * u.y, b.z};
    expectNear({target.points[24], target.points[25], target.points[26]}, tipA, "tip before the first end");
    expectNear({target.points[27], target.points[28], target.points[29]}, tipB, "tip past the second end");
    for (int i = 0; i < 8; ++i) {
      const POINT3D p = rt_difference(a, {target.points[3 * i], target.points[3 * i + 1], target.points[3 * i + 2]});
      const float along = rt_dot(p, u);
      EXPECT_NEAR(along, i < 4 ? 0 : row.length, 1e-3f * row.length) << i;
    }
  }
}

TEST(Strokes, AZeroLengthEdgeAddsNothing) {
  LooseRecord r({RT_SHAPE_BOX});
  ASSERT_TRUE(r.shapesMade);
  rt_geometry& target = r.target;
  const POINT3D a{1, 1, 1};
  EXPECT_EQ(rt_add_line_shape(&target, a, a, 1, RT_SHAPE_BOX), 0);
  EXPECT_EQ(target.face_count, 0);
  EXPECT_EQ(target.points, nullptr);

  // A quad with two coincident corners draws three of its four borders,
  // under the debug build's traps on invalid operations.
  StyledCube s(1);
  rendertest::MeshInput quad = rendertest::unitQuad();
  quad.points[3] = quad.points[0];  // point 1 onto point 0
  rt_object* o = rendertest::buildObject(s.ctx.get(), 2, quad);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_STYLE, 1, RT_END), 0);
  const float front[3] = {0.5f, 0.5f, 5};
  std::copy(front, front + 3, s.ctx.c.cameras->eye);
  ASSERT_EQ(rt_prepare_outline(o, s.style), 0);
  ASSERT_EQ(rt_prepare_style(o, s.style), 0);
  ASSERT_EQ(rt_build_style_outlines(o), 0);
  EXPECT_EQ(o->geometry[1].point_count, 3 * kBoxPoints);
  for (int i = 0; i < 3 * o->geometry[1].point_count; ++i) EXPECT_TRUE(std::isfinite(o->geometry[1].points[i]));
}

// ---- strokes on their edges ----

struct Line {
  POINT3D a, b;
};

// The edges of record 0 whose working flags share a bit with the mask, in
// table order.
std::vector<Line> selectedEdges(const rt_geometry& g, int mask) {
  std::vector<Line> out;
  for (int i = 0; i < g.edge_count; ++i) {
    const int32_t* e = g.edges + RT_EDGE_INTS * i;
    if (!(e[4] & mask)) continue;
    const float* p = g.points + 3 * e[0];
    const float* q = g.points + 3 * e[1];
    out.push_back({{p[0], p[1], p[2]}, {q[0], q[1], q[2]}});
  }
  return out;
}

TEST(Strokes, CylindersEndOnTheirEdgesEndPoints) {
  StyledCube s(5, 1, 0);
  ASSERT_TRUE(s.prepare());
  ASSERT_EQ(rt_build_style_outlines(s.object), 0);
  const std::vector<Line> lines = selectedEdges(s.record(0), RT_EDGE_SILHOUETTE | RT_EDGE_BORDER);
  ASSERT_EQ(lines.size(), 6u);
  // Records 1 and 2 both hold the silhouettes, then the point spheres.
  for (int r : {1, 2}) {
    ASSERT_GE(s.record(r).point_count, int(lines.size()) * kCylinderPoints);
    for (size_t i = 0; i < lines.size(); ++i) {
      POINT3D start, end;
      ringCentres(s.record(r), int(i) * kCylinderPoints, &start, &end);
      expectNear(start, lines[i].a, "record " + std::to_string(r) + " line " + std::to_string(i));
      expectNear(end, lines[i].b, "record " + std::to_string(r) + " line " + std::to_string(i));
    }
    EXPECT_EQ(rt_check_faces(&s.record(r)), s.record(r).face_count);
  }
  // Silhouettes are four times as wide as the outlines: unit 0.02, width 1.
  const float* outline = s.record(1).points;
  const float* silhouette = s.record(2).points;
  POINT3D start, end;
  ringCentres(s.record(1), 0, &start, &end);
  const POINT3D rim1{outline[0], outline[1], outline[2]}, rim2{silhouette[0], silhouette[1], silhouette[2]};
  EXPECT_NEAR(rt_distance(&rim1, &start), 0.01f, 1e-5);
  EXPECT_NEAR(rt_distance(&rim2, &start), 0.04f, 1e-5);
}

TEST(Strokes, JitteredBoxesEndOnTheirEdgesMovedByTheTable) {
  StyledCube s(3);
  ASSERT_EQ(rt_style_interface(s.style, RT_STYLE_SEED, 7, RT_STYLE_JITTER, 2.0, RT_END), 0);
  ASSERT_TRUE(s.prepare());
  ASSERT_EQ(rt_build_style_outlines(s.object), 0);
  const std::vector<Line> lines = selectedEdges(s.record(0), RT_EDGE_SILHOUETTE | RT_EDGE_BORDER);
  ASSERT_EQ(s.record(1).point_count, int(lines.size()) * kBoxPoints);
  const float* table = s.ctx.c.jitter_table;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(s.ctx.c.jitter_cursor, int(6 * lines.size()));
  const float amount = 0.02f * 2.0f;  // unit times the style's jitter
  bool moved = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The box's corners 0, 3, 6, 7 lie at z = 0, the others at z = 1.
    const float* p = s.record(1).points + 3 * kBoxPoints * i;
    POINT3D low{0, 0, 0}, high{0, 0, 0};
    for (int c = 0; c < kBoxPoints; ++c) {
      POINT3D& end = (c == 0 || c == 3 || c == 6 || c == 7) ? low : high;
      end = {end.x + p[3 * c] / 4, end.y + p[3 * c + 1] / 4, end.z + p[3 * c + 2] / 4};
    }
    const float* j = table + 6 * i;
    const Line& l = lines[i];
    expectNear(low, {l.a.x + amount * j[0], l.a.y + amount * j[1], l.a.z + amount * j[2]},
               "start " + std::to_string(i));
    expectNear(high, {l.b.x + amount * j[3], l.b.y + amount * j[4], l.b.z + amount * j[5]}, "end " + std::to_string(i));
    moved = moved || std::fabs(low.x - l.a.x) > 1e-4f;
  }
  EXPECT_TRUE(moved);
}

std::vector<float> floats(const float* p, int n) { return p ? std::vector<float>(p, p + n) : std::vector<float>(); }

TEST(Strokes, TheSameSeedGivesTheSameStrokesAndLeavesRandAlone) {
  StyledCube s(3, 1, 1);
  ASSERT_EQ(rt_style_interface(s.style, RT_STYLE_SEED, 1234, RT_END), 0);
  ASSERT_TRUE(s.prepare());
  std::srand(5);
  const int expected = std::rand();
  std::srand(5);
  ASSERT_EQ(rt_build_style_outlines(s.object), 0);
  EXPECT_EQ(std::rand(), expected) << "the process's generator is not reseeded";
  std::vector<std::vector<float>> first;
  for (int r = 1; r <= 3; ++r) first.push_back(floats(s.record(r).points, 3 * s.record(r).point_count));
  EXPECT_FALSE(first[0].empty());
  // A build without a seed runs on in the table: other strokes.
  s.style->seed = 0;
  for (int r = 1; r <= 3; ++r) rt_clear_geometry(&s.record(r));
  ASSERT_EQ(rt_build_style_outlines(s.object), 0);
  EXPECT_NE(floats(s.record(1).points, 3 * s.record(1).point_count), first[0]);
  // The seed again: the same strokes.
  s.style->seed = 1234;
  for (int r = 1; r <= 3; ++r) rt_clear_geometry(&s.record(r));
  ASSERT_EQ(rt_build_style_outlines(s.object), 0);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(floats(s.record(r).points, 3 * s.record(r).point_count), first[size_t(r - 1)]);
}

// ---- the test kit's preparation order ----

TEST(Strokes, ThePreparationBeforeARenderRebuildsTheStrokes) {
  StyledCube s(1, 1, 1);
  ASSERT_NE(s.object, nullptr);
  s.ctx.c.camera = s.ctx.c.cameras;
  const float position[3] = {4, 6, 5}, origin[3] = {0, 0, 0};
  ASSERT_NE(rendertest::buildLight(s.ctx.get(), 1, RT_LIGHT_POINT, position, origin), nullptr);
  ASSERT_EQ(rendertest::prepareRender(s.ctx.get()), 0) << s.ctx.message();
  std::vector<int> faces;
  for (int r = 1; r <= 3; ++r) faces.push_back(s.record(r).face_count);
  // Six silhouette boxes on record 1, six cylinders with spheres on their
  // six corners on record 2, and on record 3 the three creases round the
  // nearest corner (the three round the farthest are hidden: skipped).
  EXPECT_EQ(faces, (std::vector<int>{6 * 6, 6 * 12 + 6 * kSphereFaces, 3 * 6}));
  for (int i = 0; i < RT_GEOMETRY_COUNT; ++i) {
    EXPECT_EQ(s.object->range_materials[i], s.object->private_materials[i]) << i;
    EXPECT_EQ(s.object->range_materials[i]->properties.shading_model, RT_SHADING_FLAT) << i;
  }
  // The bounds, marked stale, take in the strokes standing out of the cube.
  rt_update_object_bounds(s.object);
  EXPECT_GT(s.object->bounds[3], 1.0f);
  // Prepared again, the strokes are made afresh, not added twice.
  ASSERT_EQ(rendertest::prepareRender(s.ctx.get()), 0) << s.ctx.message();
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(s.record(r).face_count, faces[size_t(r - 1)]) << r;
}

// ---- growing records ----

TEST(StrokeRecords, ASphereOnAnEmptyRecordLeavesRoomForMore) {
  LooseRecord r({RT_SHAPE_SPHERE});
  ASSERT_TRUE(r.shapesMade);
  rt_geometry& target = r.target;
  const POINT3D p{1, 2, 3};
  ASSERT_EQ(rt_add_point_shape(&target, p, 2, RT_SHAPE_SPHERE), 0);
  EXPECT_EQ(target.point_count, kSpherePoints);
  EXPECT_EQ(target.face_count, kSphereFaces);
  EXPECT_EQ(target.face_list_length, 480);
  EXPECT_GE(target.point_capacity, 208);
  EXPECT_GE(target.face_capacity, 196);
  EXPECT_GE(target.face_list_capacity, 580);
  for (int i = 0; i < kSpherePoints; ++i) {
    const POINT3D q{target.points[3 * i], target.points[3 * i + 1], target.points[3 * i + 2]};
    EXPECT_NEAR(rt_distance(&p, &q), 1, 1e-5) << i;
  }
}

TEST(StrokeRecords, AppendingPastEveryCapacityStaysInsideTheArrays) {
  Context ctx;
  for (int number : {RT_SHAPE_BOX, RT_SHAPE_SPINDLE, RT_SHAPE_SPHERE})
    ASSERT_NE(rt_make_shape(ctx.get(), number), nullptr);
  // A record with vertex normals and uvs: they grow with the points.
  rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::sphere(2, 3));
  ASSERT_NE(o, nullptr);
  rt_geometry& target = o->geometry[0];
  const int firstPoints = target.point_count, firstFaces = target.face_count;
  int points = firstPoints, faces = firstFaces;
  for (int i = 0; i < 40; ++i) {
    const int shape = i % 3 == 0 ? RT_SHAPE_SPHERE : i % 3 == 1 ? RT_SHAPE_BOX : RT_SHAPE_SPINDLE;
    const rt_geometry& mesh = ctx.c.primitive_shapes[shape]->geometry[0];
    ASSERT_EQ(rt_add_line_shape(&target, {float(i), 0, 0}, {float(i), 1, 0}, 0.1f, shape), 0);
    points += mesh.point_count;
    faces += mesh.face_count;
    ASSERT_EQ(target.point_count, points);
    ASSERT_EQ(target.face_count, faces);
    // The last entries of every per-point and per-face array are writable.
    const int64_t lastPoint = target.point_capacity - 1, lastFace = target.face_capacity - 1;
    target.vertex_normals[3 * lastPoint + 2] = 0;
    target.point_uvs[2 * lastPoint + 1] = 0;
    target.face_normals[3 * lastFace + 2] = target.face_normals[3 * (faces - 1) + 2];
    target.face_centres[3 * lastFace + 2] = 0;
    target.face_list[target.face_list_capacity - 1] = target.face_list[target.face_list_length - 1];
  }
  EXPECT_EQ(rt_check_faces(&target), faces) << "every appended face indexes the points";
  rt_update_face_centres(&target);
  EXPECT_FALSE(target.flags & RT_GEOMETRY_CENTRES_STALE);
}

TEST(StrokeRecords, ARefusedGrowthKeepsTheRecord) {
  CountingMemory memory;
  {
    LooseRecord r({RT_SHAPE_SPHERE});
    ASSERT_TRUE(r.shapesMade);
    rt_geometry& target = r.target;
    ASSERT_EQ(rt_add_point_shape(&target, {0, 0, 0}, 1, RT_SHAPE_SPHERE), 0);
    const std::vector<float> before = floats(target.points, 3 * target.point_count);
    for (long n = 1; n <= 2; ++n) {
      memory.refuseFrom(n);
      // A second sphere needs more points and face-list ints: either refused.
      EXPECT_EQ(rt_add_point_shape(&target, {5, 0, 0}, 1, RT_SHAPE_SPHERE), -1) << n;
      memory.refuseFrom(0);
      EXPECT_NE(std::string(r.ctx.message()).find("out of memory"), std::string::npos) << r.ctx.message();
      EXPECT_EQ(target.point_count, kSpherePoints);
      EXPECT_EQ(target.face_count, kSphereFaces);
      EXPECT_EQ(floats(target.points, 3 * target.point_count), before);
      EXPECT_GE(target.point_capacity, target.point_count);
    }
    ASSERT_EQ(rt_add_point_shape(&target, {5, 0, 0}, 1, RT_SHAPE_SPHERE), 0);
    EXPECT_EQ(target.face_count, 2 * kSphereFaces);
    EXPECT_EQ(rt_check_faces(&target), 2 * kSphereFaces);
  }
  EXPECT_EQ(memory.live(), 0);
}

}  // namespace
