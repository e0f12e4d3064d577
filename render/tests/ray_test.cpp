// Ray tracing geometry: triangle set-up and the preparation pass, the
// uniform grid (checked against an independent triangle-box overlap test),
// and scene intersection against a brute-force double-precision reference
// over random triangle soups.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "float_traps.h"
#include "kyrelrender/ray.h"
#include "kyrelrender/rmath.h"
#include "render_fixture.h"

using rendertest::Context;

namespace {

// Triangles as three points each, handed over as a triangle list.
struct Soup {
  // Flat x, y, z triples, so point i starts at index 3 * i.
  std::vector<float> points;
  std::vector<int> faces;  // 3 point indices per face
  int size() const { return int(faces.size() / 3); }
};

// Calling this again with the same id describes the same object anew, which the growth test uses.
// Flags of 3 make both sides of each triangle count; the result is null if the object cannot be
// had or the interface reports an error.
rt_object* soupObject(rt_context* context, int id, const Soup& s, int renderFlags = 3) {
  rt_object* o = rt_get_object(context, id);
  if (!o) return nullptr;
  const int r = rt_object_interface(o, RT_OBJECT_FLAGS, renderFlags,                        //
                                    RT_OBJECT_N_POINTS, int(s.points.size() / 3),            //
                                    RT_OBJECT_N_FACES, s.size(),                             //
                                    RT_OBJECT_FACE_TYPE, int(RT_FACES_TRIANGLES),            //
                                    RT_OBJET_POINTS, s.points.data(),                        //
                                    RT_OBJECT_FACES, s.faces.data(), RT_END);
  return r == 0 ? o : nullptr;
}

// A soup in the unit cube whose triangles come in pairs sharing an edge and
// now and then a corner with an earlier triangle; sizes shrink with the
// count so that cells hold a few triangles each.
Soup randomSoup(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0, 1), jitter(-1, 1);
  // Edges shrink with the cube root of the count, matching the spacing of that many points in a
  // cube: 1000 triangles give a size of 0.06.
  const float size = 0.6f / std::cbrt(float(count));
  Soup s;
  auto addPoint = [&](float x, float y, float z) {
    s.points.insert(s.points.end(), {x, y, z});
    return int(s.points.size() / 3 - 1);
  };
  auto near = [&](int base) {
    // This pointer reaches into the vector that addPoint extends. It is valid here because the
    // three coordinates are computed as arguments before the insertion can move the storage.
    const float* b = &s.points[3 * base];
    return addPoint(b[0] + size * jitter(rng), b[1] + size * jitter(rng), b[2] + size * jitter(rng));
  };
  while (s.size() < count) {
    // About one triangle in five of those started here reuses a corner of an earlier face. The
    // first one cannot, as there is no face to choose from yet.
    const int a = s.size() > 0 && unit(rng) < 0.2f ? s.faces[std::uniform_int_distribution<size_t>(0, s.faces.size() - 1)(rng)]
                                                    : addPoint(unit(rng), unit(rng), unit(rng));
    const int b = near(a), c = near(a);
    s.faces.insert(s.faces.end(), {a, b, c});
    // The second triangle of a pair runs along the shared edge in the opposite direction. With an
    // odd count the last triangle stays without a partner, so the size is met exactly.
    if (s.size() < count) s.faces.insert(s.faces.end(), {c, b, near(b)});  // shares the edge b c
  }
  return s;
}

// Makes a ray with practically no far limit. An origin face of -1 matches no face, so nothing is
// skipped as the ray's starting point. The depth stays 0, which matters to callers that go around
// rt_intersect_scene and must set it themselves.
rt_shading_record openRay(const double o[3], const double d[3]) {
  rt_shading_record r{};
  for (int k = 0; k < 3; ++k) {
    r.origin[k] = float(o[k]);
    r.direction[k] = float(d[k]);
  }
  r.min_distance = 0;
  r.max_distance = 1e30f;
  r.origin_face = -1;
  return r;
}

// ---- triangle set-up and preparation ----

TEST(RayTriangleSetup, NormalPlaneAndDegenerateCorners) {
  // Four points in the plane z = 2; the rows choose among them by index.
  const float pts[] = {0, 0, 2, 1, 0, 2, 0, 1, 2, 2, 2, 2};
  struct Row {
    const char* name;
    int corners[3];
    int usable;
    float nz;
  } rows[] = {{"counter-clockwise faces +z", {0, 1, 2}, 1, 1},
              {"clockwise faces -z", {0, 2, 1}, 1, -1},
              {"a repeated corner", {0, 3, 0}, 0, 0}};
  for (const Row& row : rows) {
    rt_triangle t{};
    // The last three arguments choose which corners of the face become p0, p1 and p2, which is how
    // a polygon can be split into several triangles.
    EXPECT_EQ(rt_triangle_setup(3, row.corners, pts, nullptr, nullptr, nullptr, nullptr, &t, 0, 1, 2), row.usable)
        << row.name;
    if (!row.usable) {
      EXPECT_TRUE(t.flags & RT_TRIANGLE_DEGENERATE) << row.name;
      continue;
    }
    EXPECT_FLOAT_EQ(t.normal[2], row.nz) << row.name;
    // The plane is normal . p + offset = 0. For z = 2 and a normal of +1 the offset is -2, and
    // reversing the winding flips both signs.
    EXPECT_FLOAT_EQ(t.plane_offset, -2 * row.nz) << row.name;
    EXPECT_EQ(t.flags, 2u) << row.name;  // projection axis z, nothing else
  }
  // Three different points on one line: no corner repeats, yet there is no area and hence no
  // normal, so the set-up must refuse this as well.
  const float line[] = {0, 0, 0, 1, 1, 1, 3, 3, 3};
  const int corners[] = {0, 1, 2};
  rt_triangle t{};
  EXPECT_EQ(rt_triangle_setup(3, corners, line, nullptr, nullptr, nullptr, nullptr, &t, 0, 1, 2), 0);
}

TEST(RayTriangleSetup, InterpolationVectorIsZeroAtP0AndOneOnTheOppositeEdge) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-3, 3);
  const float uvs[] = {0, 0, 1, 0, 0, 1};
  int checked = 0;
  for (int i = 0; i < 300; ++i) {
    float pts[9];
    for (float& v : pts) v = coord(rng);
    const int corners[] = {0, 1, 2};
    rt_triangle t{};
    if (!rt_triangle_setup(3, corners, pts, nullptr, nullptr, nullptr, uvs, &t, 0, 1, 2)) continue;
    // The cross product's length is twice the triangle's area, so the limit of 0.5 below drops
    // triangles with an area under 0.25.
    const POINT3D n = rt_cross(POINT3D{t.p1[0] - t.p0[0], t.p1[1] - t.p0[1], t.p1[2] - t.p0[2]},
                               POINT3D{t.p2[0] - t.p0[0], t.p2[1] - t.p0[1], t.p2[2] - t.p0[2]});
    if (rt_length(n) < 0.5f) continue;  // slivers lose the float precision this checks
    ++checked;
    // For p0 = (0,0,0), p1 = (1,0,0), p2 = (0,1,0) the vector is (1,1,0), and the edge's midpoint
    // (0.5,0.5,0) gives 1. The value s = 2 lies past p2, which shows that the whole line gives 1
    // and not only the edge.
    auto along = [&](float s) {  // (q - p0) . I for q = p1 + s (p2 - p1)
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += double(t.p1[k] + s * (t.p2[k] - t.p1[k]) - t.p0[k]) * t.interpolation[k];
      return sum;
    };
    for (float s : {0.0f, 0.5f, 1.0f, 2.0f}) EXPECT_NEAR(along(s), 1.0, 1e-3) << "triangle " << i << " s " << s;
    // Halfway from p0 to p1 the product must be 0.5, so the value rises linearly between the
    // corner and the opposite edge.
    double half = 0;
    for (int k = 0; k < 3; ++k) half += 0.5 * double(t.p1[k] - t.p0[k]) * t.interpolation[k];
    EXPECT_NEAR(half, 0.5, 1e-3);
  }
  // Guards against the filters above discarding so many triangles that the checks prove little.
  EXPECT_GT(checked, 100);
}

TEST(RayPrepare, FansPolygonsAndCountsSkippedFaces) {
  Context ctx;
  // Without a nonzero traced_rays the preparation pass does nothing, so each test that wants
  // triangles sets it first.
  ctx.c.traced_rays = 1;
  rt_object* o = rt_get_object(ctx.get(), 1);
  std::vector<float> pts;
  for (int i = 0; i < 11; ++i)
    pts.insert(pts.end(), {std::cos(0.5f * float(i)), std::sin(0.5f * float(i)), 0});
  pts.insert(pts.end(), {0, 0, 1, 1, 0, 1, 2, 0, 1, 0, 1, 1});  // 11 12 13 on a line; 14
  // Each face is a corner count followed by its point indices. Points 11, 12 and 13 lie on a line,
  // and 14 lies off it.
  const std::vector<int> faces = {11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,  // face 0: 11 corners
                                  3, 11, 12, 13,                         // face 1: collinear
                                  4, 11, 12, 14, 11,  // face 2: its second fan triangle repeats a corner
                                  5, 0, 1, 2, 3, 4};  // face 3: pentagon
  ASSERT_EQ(rt_object_interface(o, RT_OBJECT_FLAGS, 3, RT_OBJECT_N_POINTS, int(pts.size() / 3), RT_OBJECT_N_FACES, 4,
                                RT_OBJECT_FACE_TYPE, int(RT_FACES_COUNTED), RT_OBJET_POINTS, pts.data(),
                                RT_OBJECT_FACES, faces.data(), RT_END),
            0)
      << ctx.message();
  ASSERT_EQ(rt_prepare_triangles(ctx.get()), 0);
  std::vector<int> got;
  for (int i = 0; i < o->triangle_count; ++i) got.push_back(o->triangles[i].face);
  // A polygon of n corners fans into n - 2 triangles, so the pentagon gives three. Face 2 would
  // give two, but its second one, 11 14 11, repeats a corner and is left out. The surviving
  // triangles keep the number of their own face.
  EXPECT_EQ(got, (std::vector<int>{2, 3, 3, 3}));  // faces 0 and 1 give none
  for (int i = 0; i < o->triangle_count; ++i) {
    EXPECT_EQ(o->triangles[i].object, o);
    // The sides come from the object's render flags, here 3 for both.
    EXPECT_EQ(o->triangles[i].sides, 3);
  }
  EXPECT_EQ(o->grid, nullptr);  // 4 triangles: tested one by one
  // The pass clears the mark once the triangles match the geometry, so a later pass can tell
  // whether there is anything to redo.
  EXPECT_EQ(o->flags & RT_OBJECT_GEOMETRY_CHANGED, 0u);
}

TEST(RayPrepare, NothingWithoutTracedRaysAndOnlyDrawnObjects) {
  Context ctx;
  rt_object* drawn = soupObject(ctx.get(), 1, randomSoup(12, 1));
  rt_object* hidden = soupObject(ctx.get(), 2, randomSoup(12, 2), 0);
  ASSERT_TRUE(drawn && hidden);
  // traced_rays is still 0 here, so this pass must leave even the drawn object without triangles.
  rt_prepare_triangles(ctx.get());
  EXPECT_EQ(drawn->triangles, nullptr);
  ctx.c.traced_rays = 1;
  rt_prepare_triangles(ctx.get());
  EXPECT_EQ(drawn->triangle_count, 12);
  // Twelve triangles are above the eight that are still tested one by one, so a grid is built. The
  // hidden object's flags name no side, and it gets neither.
  EXPECT_NE(drawn->grid, nullptr);
  EXPECT_EQ(hidden->triangles, nullptr);
}

// ---- the grid ----

struct GridRow {
  // One triangle count and the grid resolution it should lead to.
  const char* name;
  int triangles;
  int cells;  // per axis; 0: no grid
};

class RayGridSize : public ::testing::TestWithParam<GridRow> {};

// Builds a soup of the given size, prepares it and reads the resolution back from the object's
// grid, or checks that there is none. The same number of cells is expected on each axis because
// the soup fills a cube.
TEST_P(RayGridSize, CubeRootRule) {
  Context ctx;
  ctx.c.traced_rays = 1;
  rt_object* o = soupObject(ctx.get(), 1, randomSoup(GetParam().triangles, 3));
  ASSERT_NE(o, nullptr);
  rt_prepare_triangles(ctx.get());
  ASSERT_EQ(o->triangle_count, GetParam().triangles);
  if (GetParam().cells == 0) {
    EXPECT_EQ(o->grid, nullptr);
    return;
  }
  ASSERT_NE(o->grid, nullptr);
  EXPECT_EQ(o->grid->nx, GetParam().cells);
  EXPECT_EQ(o->grid->ny, GetParam().cells);
  EXPECT_EQ(o->grid->nz, GetParam().cells);
  for (int k = 0; k < 3; ++k) {
    // The cells together must span the object's bounds exactly, without a rim left over.
    EXPECT_FLOAT_EQ(o->grid->cell_size[k] * float(GetParam().cells), o->bounds[k + 3] - o->bounds[k]);
    EXPECT_FLOAT_EQ(o->grid->epsilon[k], o->grid->cell_size[k] * 0.00001f);
  }
}

// The cell count is the cube root of the triangle count plus 0.9, cut to an integer. For 9 that is
// 2.98 and gives 2, for 26 it is 3.86 and for 27 it is 3.9, both giving 3. Eight triangles get no
// grid at all.
const GridRow kGridRows[] = {{"eight_no_grid", 8, 0}, {"nine", 9, 2}, {"twenty_six", 26, 3}, {"twenty_seven", 27, 3}};

INSTANTIATE_TEST_SUITE_P(Rows, RayGridSize, ::testing::ValuesIn(kGridRows),
                         [](const ::testing::TestParamInfo<GridRow>& i) { return std::string(i.param.name); });

// Cells are stored with x running fastest, then z, then y. Collecting into a set loses order and
// repeats, so tests that compare order read the lists themselves.
std::set<int> cellList(const rt_grid* g, int ix, int iy, int iz) {
  std::set<int> out;
  for (const rt_grid_entry* e = g->cells[ix + g->nx * (iz + g->nz * iy)]; e; e = e->next) out.insert(e->triangle);
  return out;
}

TEST(RayGrid, FlatObjectGetsOneThinCell) {
  Context ctx;
  ctx.c.traced_rays = 1;
  rt_object* o = rendertest::buildObject(ctx.get(), 1, rendertest::quadGrid(3));
  ASSERT_NE(o, nullptr);
  rt_prepare_triangles(ctx.get());
  // Three by three quads of two triangles each. The cube root rule gives 2.62 + 0.9 = 3.52 and so
  // 3 cells in x, while z has no extent to divide and keeps a single cell.
  ASSERT_EQ(o->triangle_count, 18);
  ASSERT_NE(o->grid, nullptr);
  EXPECT_EQ(o->grid->nx, 3);
  EXPECT_EQ(o->grid->nz, 1);
  // The thinnest cell is a share of the object's largest extent, 3.
  const float thinnest = RT_GRID_THIN_SHARE * 3;
  EXPECT_FLOAT_EQ(o->grid->cell_size[2], thinnest);
  // The object's own bounds are widened along with the grid's, so that both describe the same box.
  EXPECT_FLOAT_EQ(o->bounds[5], thinnest);
  EXPECT_FLOAT_EQ(o->grid->bounds[5], thinnest);
  EXPECT_FLOAT_EQ(o->grid->walk_tolerance, RT_CELL_TOLERANCE_SHARE * 3);
  // Every triangle is in the cell under it.
  for (int i = 0; i < 18; ++i) {
    const rt_triangle& t = o->triangles[i];
    // The quads are one unit wide, like the cells, so cutting the centroid's coordinates to
    // integers gives the cell that surely contains part of the triangle.
    const int ix = int((t.p0[0] + t.p1[0] + t.p2[0]) / 3), iy = int((t.p0[1] + t.p1[1] + t.p2[1]) / 3);
    EXPECT_EQ(cellList(o->grid, ix, iy, 0).count(i), 1u) << i;
  }
}

// The length the grid's tolerances and the box test's slack are shares of:
// the box's largest extent, and 1 for a box without one.  The ray passes
// the box's top face (max y) by half and by twice its slack.
struct BoxMeasureRow {
  // A box together with the length that its tolerances should be measured by.
  const char* name;
  float box[6];
  float base;
  bool ray;  // whether a ray can pass the top face (the box is not inverted)
};

constexpr float kFar = std::numeric_limits<float>::infinity();

// The base is the largest extent, for example 3 - (-3) = 6 in y_largest. A box shrunk to a point,
// one with an infinite extent and an inverted one offer no usable length, and for these it is 1.
const BoxMeasureRow kBoxMeasureRows[] = {
    {"cube", {0, 0, 0, 2, 2, 2}, 2, true},
    {"x_largest", {0, 0, 0, 4, 1, 2}, 4, true},
    {"y_largest", {-1, -3, 0, 1, 3, 1}, 6, true},
    {"z_largest", {0, 0, -5, 1, 1, 5}, 10, true},
    {"tie_of_x_and_y", {0, 0, 0, 2, 2, 1}, 2, true},
    {"flat", {0, 0, 0, 3, 3, 0}, 3, true},
    {"point", {1, 1, 1, 1, 1, 1}, 1, true},
    {"unbounded", {0, 0, 0, kFar, 1, 1}, 1, true},
    {"empty", {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f}, 1, false},
};

class BoxMeasure : public ::testing::TestWithParam<BoxMeasureRow> {};

TEST_P(BoxMeasure, GridAndBoxTestTakeSharesOfIt) {
  const BoxMeasureRow& row = GetParam();
  float bounds[6];
  // rt_build_grid takes the bounds as writable and may widen a thin box, as the flat grid test
  // shows. A copy keeps the table's row intact for the ray part below.
  std::copy(row.box, row.box + 6, bounds);
  rt_grid* g = nullptr;
  // No triangles are needed, because the tolerance depends on the box alone.
  rt_build_grid(&g, nullptr, nullptr, 0, bounds);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->walk_tolerance, RT_CELL_TOLERANCE_SHARE * row.base);
  rt_free_grid(&g);
  if (!row.ray) return;
  const float slack = RT_BOX_SLACK_SHARE * row.base;
  rt_shading_record ray{};
  // The ray starts one unit before the box in x and level with its top in y. Moving 1 in x per
  // unit of t, it reaches the near face at t = 1, where it is above the top by exactly
  // direction[1]. It goes on rising, so that is its closest approach.
  ray.origin[0] = row.box[0] - 1;
  ray.origin[1] = row.box[4];
  ray.origin[2] = (row.box[2] + row.box[5]) / 2;
  ray.direction[0] = 1;
  ray.direction[1] = slack / 2;
  EXPECT_EQ(rt_ray_hits_box(&ray, row.box), 1) << "half the slack past the top";
  ray.direction[1] = slack * 2;
  EXPECT_EQ(rt_ray_hits_box(&ray, row.box), 0) << "twice the slack past the top";
}

INSTANTIATE_TEST_SUITE_P(Rows, BoxMeasure, ::testing::ValuesIn(kBoxMeasureRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RayGrid, TriangleOnACellBorderIsInBothCells) {
  // Nine triangles in [0, 2]^3: two cells of size 1 per axis.  Triangle 0
  // lies in the plane x = 1.
  std::vector<rt_triangle> tris(9);
  // The last two points are not used by the indices 0, 1, 2; the box is passed explicitly below.
  const float pts[] = {1, 0.2f, 0.2f, 1, 0.8f, 0.2f, 1, 0.2f, 0.8f, 0, 0, 0, 2, 2, 2};
  const int border[] = {0, 1, 2};
  ASSERT_EQ(rt_triangle_setup(3, border, pts, nullptr, nullptr, nullptr, nullptr, &tris[0], 0, 1, 2), 1);
  // Eight fillers raise the count to nine, the number that gives two cells per axis. They sit at y
  // and z of 1.5 and more, away from the cells examined for triangle 0.
  for (int i = 1; i < 9; ++i) {
    const float small[] = {0.1f * float(i), 1.5f, 1.5f, 0.1f * float(i) + 0.05f, 1.5f, 1.6f,
                           0.1f * float(i), 1.6f, 1.5f};
    ASSERT_EQ(rt_triangle_setup(3, border, small, nullptr, nullptr, nullptr, nullptr, &tris[size_t(i)], 0, 1, 2), 1);
  }
  float bounds[6] = {0, 0, 0, 2, 2, 2};
  rt_grid* g = nullptr;
  rt_build_grid(&g, nullptr, tris.data(), 9, bounds);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->nx, 2);
  // The triangle lies exactly on the face between the two cells in x, so a ray crossing either of
  // them must find it listed there. Its y goes up to 0.8 only, which keeps it out of the upper
  // row.
  EXPECT_EQ(cellList(g, 0, 0, 0).count(0), 1u);
  EXPECT_EQ(cellList(g, 1, 0, 0).count(0), 1u);
  EXPECT_EQ(cellList(g, 0, 1, 0).count(0), 0u);
  rt_free_grid(&g);
  // Freeing also clears the caller's pointer.
  EXPECT_EQ(g, nullptr);
}

// Separating-axis test of a triangle against an axis-aligned box, in double.
bool triangleMeetsBox(const float* a, const float* b, const float* c, const double lo[3], const double hi[3]) {
  // The triangle is moved so that the box is centred on the origin; the box then projects onto any
  // axis as the interval from -r to r, and only the triangle's interval has to be worked out.
  double centre[3], half[3], v[3][3];
  for (int k = 0; k < 3; ++k) {
    centre[k] = (lo[k] + hi[k]) / 2;
    half[k] = (hi[k] - lo[k]) / 2;
    v[0][k] = a[k] - centre[k];
    v[1][k] = b[k] - centre[k];
    v[2][k] = c[k] - centre[k];
  }
  auto separates = [&](const double axis[3]) {
    double mn = 1e300, mx = -1e300;
    for (auto& p : v) {
      const double d = p[0] * axis[0] + p[1] * axis[1] + p[2] * axis[2];
      mn = std::min(mn, d);
      mx = std::max(mx, d);
    }
    const double r = half[0] * std::fabs(axis[0]) + half[1] * std::fabs(axis[1]) + half[2] * std::fabs(axis[2]);
    // Strict comparisons: a triangle that merely touches the box still counts as meeting it.
    return mn > r || mx < -r;
  };
  double e[3][3];
  for (int k = 0; k < 3; ++k) {
    e[0][k] = v[1][k] - v[0][k];
    e[1][k] = v[2][k] - v[1][k];
    e[2][k] = v[0][k] - v[2][k];
  }
  // Thirteen axes decide the case for two convex shapes: three box normals, the triangle's normal,
  // and nine cross products of a box axis with a triangle edge. One axis that separates them is
  // proof enough, and if none does they overlap.
  for (int k = 0; k < 3; ++k) {
    const double axis[3] = {double(k == 0), double(k == 1), double(k == 2)};
    if (separates(axis)) return false;
  }
  const double n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                       e[0][0] * e[1][1] - e[0][1] * e[1][0]};
  if (separates(n)) return false;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      const double u[3] = {double(k == 0), double(k == 1), double(k == 2)};
      // If the edge runs along the box axis the product is the zero vector. Both projections are
      // then 0 and nothing is separated, so that axis has no effect on the answer.
      const double axis[3] = {u[1] * e[i][2] - u[2] * e[i][1], u[2] * e[i][0] - u[0] * e[i][2],
                              u[0] * e[i][1] - u[1] * e[i][0]};
      if (separates(axis)) return false;
    }
  return true;
}

TEST(RayGrid, EveryCellATriangleEntersListsIt) {
  Context ctx;
  ctx.c.traced_rays = 1;
  rt_object* o = soupObject(ctx.get(), 1, randomSoup(3000, 11));
  ASSERT_NE(o, nullptr);
  rt_prepare_triangles(ctx.get());
  const rt_grid* g = o->grid;
  ASSERT_NE(g, nullptr);
  const int n[3] = {g->nx, g->ny, g->nz};
  // The lists are gathered once up front, because the check below looks up many cells for each of
  // 3000 triangles.
  std::vector<std::set<int>> lists(size_t(n[0]) * n[1] * n[2]);
  for (int ix = 0; ix < n[0]; ++ix)
    for (int iy = 0; iy < n[1]; ++iy)
      for (int iz = 0; iz < n[2]; ++iz) lists[size_t(ix + n[0] * (iz + n[2] * iy))] = cellList(g, ix, iy, iz);
  int missing = 0, entered = 0;
  for (int i = 0; i < o->triangle_count; ++i) {
    const rt_triangle& t = o->triangles[i];
    int lo[3], hi[3];  // the cells of the triangle's box and one more around
    for (int k = 0; k < 3; ++k) {
      const float bmin = std::min({t.p0[k], t.p1[k], t.p2[k]}), bmax = std::max({t.p0[k], t.p1[k], t.p2[k]});
      lo[k] = std::max(0, int((bmin - g->bounds[k]) / g->cell_size[k]) - 1);
      hi[k] = std::min(n[k] - 1, int((bmax - g->bounds[k]) / g->cell_size[k]) + 1);
    }
    for (int ix = lo[0]; ix <= hi[0]; ++ix)
      for (int iy = lo[1]; iy <= hi[1]; ++iy)
        for (int iz = lo[2]; iz <= hi[2]; ++iz) {
          const int c[3] = {ix, iy, iz};
          // These are the corners of one cell and hide the cell ranges of the same names, which
          // the surrounding loop conditions still use.
          double lo[3], hi[3];
          for (int k = 0; k < 3; ++k) {
            // The cell's interior: shrunk by a millionth of a cell.
            const double size = g->cell_size[k], shrink = size * 1e-6;
            // Shrinking the cell leaves out triangles that only graze its border, where the
            // builder's float arithmetic may decide differently from the double test.
            lo[k] = g->bounds[k] + c[k] * size + shrink;
            hi[k] = g->bounds[k] + (c[k] + 1) * size - shrink;
          }
          if (!triangleMeetsBox(t.p0, t.p1, t.p2, lo, hi)) continue;
          ++entered;
          // Only absent entries are counted. A cell that lists a triangle which does not enter it
          // costs time but loses no hit.
          missing += lists[size_t(ix + n[0] * (iz + n[2] * iy))].count(i) == 0;
        }
  }
  EXPECT_EQ(missing, 0);
  // More entries than triangles shows that many triangles span several cells, so the test did more
  // than look up one cell each.
  EXPECT_GT(entered, o->triangle_count);
}

// ---- intersection against a brute-force reference ----

struct RefHit {
  // The starting values stand for no hit: any real parameter is smaller than 1e300, and a face of
  // -1 is what the comparison looks for.
  double t = 1e300;
  int object = -1, face = -1;
};

// A soup triangle for the reference: corner a and the two edges from it,
// in double.
struct RefTriangle {
  double a[3], e1[3], e2[3];
  int object, face;
};

// Numbers the object by the soup's place in the vector and the face by its place in the soup. The
// comparison depends on this, so the object list must be in the same order as the soups.
std::vector<RefTriangle> refTriangles(const std::vector<Soup>& soups) {
  std::vector<RefTriangle> out;
  for (size_t s = 0; s < soups.size(); ++s)
    for (int f = 0; f < soups[s].size(); ++f) {
      RefTriangle r{};
      const float* p[3];
      for (int c = 0; c < 3; ++c) p[c] = &soups[s].points[3 * size_t(soups[s].faces[3 * size_t(f) + size_t(c)])];
      for (int k = 0; k < 3; ++k) {
        r.a[k] = p[0][k];
        // The first operand is widened before the subtraction, so the edge is not rounded to
        // float.
        r.e1[k] = double(p[1][k]) - p[0][k];
        r.e2[k] = double(p[2][k]) - p[0][k];
      }
      r.object = int(s);
      r.face = f;
      out.push_back(r);
    }
  return out;
}

// Moller-Trumbore in double: the ray parameter t >= 0 and the barycentric
// coordinates u, v; false when the ray runs in the plane or backwards.
bool refIntersect(const RefTriangle& r, const double o[3], const double d[3], double* t, double* u, double* v) {
  const double* e1 = r.e1;
  const double* e2 = r.e2;
  const double s[3] = {o[0] - r.a[0], o[1] - r.a[1], o[2] - r.a[2]};
  const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
  const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  // The determinant vanishes when the direction lies in the triangle's plane; dividing by it would
  // make u, v and t meaningless.
  if (std::fabs(det) < 1e-15) return false;
  *u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
  // This is only a coarse early exit. A true result does not mean the point is inside the
  // triangle; the caller judges that from u and v with its own margin.
  if (*u < -1 || *u > 2) return false;
  const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
  *v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
  *t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
  return *t >= 0;
}

// Mixes three kinds of ray from origins in and around the unit cube: 15 percent along an axis, 30
// percent of the rest aimed at a point in the cube, and the others in a free direction. The
// returned directions have unit length, so t is a distance.
void randomRay(std::mt19937& rng, double o[3], double d[3]) {
  std::uniform_real_distribution<double> pos(-0.5, 1.5), dir(-1, 1), pick(0, 1);
  for (int k = 0; k < 3; ++k) o[k] = pos(rng);
  if (pick(rng) < 0.15) {  // along an axis
    const int axis = int(pick(rng) * 3) % 3;
    // Two components are exactly zero here, which exercises the handling of rays parallel to cell
    // walls.
    for (int k = 0; k < 3; ++k) d[k] = k == axis ? (pick(rng) < 0.5 ? -1 : 1) : 0;
    return;
  }
  if (pick(rng) < 0.3) {  // aimed into the cube
    double len = 0;
    for (int k = 0; k < 3; ++k) {
      d[k] = pick(rng) - o[k];
      len += d[k] * d[k];
    }
    len = std::sqrt(len);
    for (int k = 0; k < 3; ++k) d[k] /= len;
    return;
  }
  double len = 0;
  // Draws until the vector falls inside the unit ball, so that directions do not crowd toward the
  // corners of the cube they are drawn from. The limit of 0.01 is on the squared length and keeps
  // out vectors too short to normalise well.
  do {
    len = 0;
    for (int k = 0; k < 3; ++k) {
      d[k] = dir(rng);
      len += d[k] * d[k];
    }
  } while (len < 0.01 || len > 1);
  len = std::sqrt(len);
  for (int k = 0; k < 3; ++k) d[k] /= len;
}

// Shoots rays at the objects (soups[i] made object objects[i]) and
// compares each answer with a loop over every triangle; the first fault is
// described in first, the count returned.
int bruteForceFaults(rt_context* context, const std::vector<Soup>& soups, const std::vector<const rt_object*>& objects,
                     int rays, unsigned seed, std::string* first) {
  // Within this barycentric distance of an edge float and double may
  // disagree: such a hit may be found or not.
  constexpr double kEdgeMargin = 1e-4;
  const std::vector<RefTriangle> reference = refTriangles(soups);
  // A hit may lie as far beyond its cell as the widest walk tolerance, a
  // share of an object's largest extent (which also covers float against
  // double where there is no grid).
  float tolerance = 0;
  for (const rt_object* o : objects)
    tolerance = std::max({tolerance, RT_CELL_TOLERANCE_SHARE * o->size[0], RT_CELL_TOLERANCE_SHARE * o->size[1],
                          RT_CELL_TOLERANCE_SHARE * o->size[2]});
  std::mt19937 rng(seed);
  int wrong = 0;
  for (int r = 0; r < rays; ++r) {
    double o[3], d[3];
    randomRay(rng, o, d);
    // definite is the nearest hit well inside a triangle, which the renderer must not miss.
    // possible also admits hits within the margin of an edge, which it may or may not report.
    RefHit definite, possible;
    std::vector<std::pair<double, std::pair<int, int>>> near;  // every possible hit
    for (const RefTriangle& tri : reference) {
      double t, u, v;
      if (!refIntersect(tri, o, d, &t, &u, &v)) continue;
      // The smallest of the three barycentric coordinates is positive inside the triangle and
      // falls below zero once the point crosses an edge.
      const double inside = std::min({u, v, 1 - u - v});  // below 0: outside
      if (inside < -kEdgeMargin) continue;
      near.push_back({t, {tri.object, tri.face}});
      if (t < possible.t) possible = {t, tri.object, tri.face};
      if (inside > kEdgeMargin && t < definite.t) definite = {t, tri.object, tri.face};
    }
    rt_shading_record ray = openRay(o, d);
    const int hit = rt_intersect_scene(&ray, context->objects, 0);
    std::string fault;
    if (!hit) {
      // A miss is wrong only if a definite hit exists; a ray that just brushes edges may come back
      // empty.
      if (definite.face >= 0) fault = "missed a hit";
    } else {
      // Turns the object pointer back into its position in the list, which is how the reference
      // numbers objects.
      const int obj = int(std::find(objects.begin(), objects.end(), ray.object) - objects.begin());
      if (possible.face < 0) {
        fault = "hit where there is none";
      } else if (ray.depth < possible.t - tolerance || (definite.face >= 0 && ray.depth > definite.t + tolerance)) {
        fault = "depth off";
      } else if (definite.face >= 0) {
        // An edge-grazing hit in front of the definite one may be the answer.
        const bool alone = std::none_of(near.begin(), near.end(), [&](const auto& h) {
          return h.second != std::make_pair(definite.object, definite.face) &&
                 h.first <= definite.t + tolerance;
        });
        // Which triangle was hit is compared only when no other candidate lies at or before the
        // definite depth. Otherwise two triangles may be equally good answers, for instance at a
        // shared edge.
        if (alone && (obj != definite.object || ray.face_index != definite.face)) fault = "other triangle";
      }
      // The reported point must also lie on the ray at the reported depth, whichever triangle was
      // chosen.
      const float* p = ray.hit_point;
      for (int k = 0; k < 3; ++k)
        if (std::fabs(p[k] - (ray.origin[k] + ray.depth * ray.direction[k])) > 1e-4f) fault = "hit point";
    }
    // The counter goes up for each wrong ray, but the text is written for the first one only, with
    // origin and direction so that it can be shot again.
    if (!fault.empty() && wrong++ == 0)
      *first = fault + " on ray " + std::to_string(r) + " origin " + std::to_string(o[0]) + " " +
               std::to_string(o[1]) + " " + std::to_string(o[2]) + " direction " + std::to_string(d[0]) + " " +
               std::to_string(d[1]) + " " + std::to_string(d[2]);
  }
  return wrong;
}

// The triangles are shared out among the objects by integer division, so 10000 over 3 objects
// makes 3333 each.
struct BruteRow {
  const char* name;
  int triangles;
  int objects;
  int rays;
};

class RayAgainstBruteForce : public ::testing::TestWithParam<BruteRow> {};

// Builds the objects from differently seeded soups, prepares them together and compares the
// renderer with the reference loop ray by ray.
TEST_P(RayAgainstBruteForce, SameHitDepthAndTriangle) {
  const BruteRow& row = GetParam();
  Context ctx;
  ctx.c.traced_rays = 1;
  std::vector<Soup> soups;
  std::vector<const rt_object*> objects;
  for (int i = 0; i < row.objects; ++i) {
    soups.push_back(randomSoup(row.triangles / row.objects, 100 + unsigned(i)));
    // soups and objects grow in step, so index i means the same object in both, as the comparison
    // requires.
    objects.push_back(soupObject(ctx.get(), i + 1, soups.back()));
    ASSERT_NE(objects.back(), nullptr);
  }
  rt_prepare_triangles(ctx.get());
  std::string first;
  EXPECT_EQ(bruteForceFaults(ctx.get(), soups, objects, row.rays, unsigned(row.triangles), &first), 0) << first;
}

// The reference loop costs rays x triangles: the larger soups take fewer
// rays, and the soup of 10^5 triangles is the grown object below.
const BruteRow kBruteRows[] = {{"five_no_grid", 5, 1, 10000},
                               {"ten", 10, 1, 10000},
                               {"thousand_two_objects", 1000, 2, 10000},
                               {"ten_thousand_three_objects", 10000, 3, 1000}};

INSTANTIATE_TEST_SUITE_P(Soups, RayAgainstBruteForce, ::testing::ValuesIn(kBruteRows),
                         [](const ::testing::TestParamInfo<BruteRow>& i) { return std::string(i.param.name); });

// ---- the flat grid and the packed walk against the plain forms ----

// The builder as plainly written: every cell of a triangle's range clipped
// by the six planes in turn, each entry pushed at the head of its cell's
// list.  Returns each cell's list as (triangle, box) in list order.
using PlainList = std::vector<std::pair<int, std::array<float, 6>>>;

// Cuts a convex polygon with one plane across an axis; a sign of 1 keeps the part at or above the
// bound, -1 the part at or below it. Corners come out in their original order, and an empty
// polygon stays empty.
std::vector<std::array<float, 3>> plainClip(const std::vector<std::array<float, 3>>& in, int axis, float bound,
                                            float sign) {
  std::vector<std::array<float, 3>> out;
  if (in.empty()) return out;
  auto inside = [&](const std::array<float, 3>& q) { return sign * (q[size_t(axis)] - bound) >= 0; };
  // Starting from the last corner makes the closing edge the first one examined, so no edge needs
  // separate treatment.
  std::array<float, 3> prev = in.back();
  for (const auto& cur : in) {
    if (inside(prev) != inside(cur)) {
      // The divisor cannot be zero, as the two ends lie on different sides of the plane. Going
      // from 0.5 to 2 with a bound of 1 gives s = 1/3.
      const float s = (bound - prev[size_t(axis)]) / (cur[size_t(axis)] - prev[size_t(axis)]);
      std::array<float, 3> q;
      for (size_t k = 0; k < 3; ++k) q[k] = prev[k] + s * (cur[k] - prev[k]);
      // Interpolation may round to just beside the plane, so the bound itself is stored.
      q[size_t(axis)] = bound;
      out.push_back(q);
    }
    if (inside(cur)) out.push_back(cur);
    prev = cur;
  }
  return out;
}

std::vector<PlainList> plainLists(const rt_grid* g, const rt_triangle* tris, int count) {
  const int n[3] = {g->nx, g->ny, g->nz};
  std::vector<PlainList> lists(size_t(n[0]) * size_t(n[1]) * size_t(n[2]));
  // A coordinate on the upper bound would give cell n, one past the last; the clamp puts it into
  // the last cell and does the same for values pushed out by the margin.
  auto cellOf = [&](float v, int k) {
    return std::clamp(rt_float_to_int((v - g->bounds[k]) / g->cell_size[k]), 0, n[k] - 1);
  };
  for (int i = 0; i < count; ++i) {
    const rt_triangle& t = tris[i];
    if (t.flags & RT_TRIANGLE_DEGENERATE) continue;
    int lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      // A thousandth of a cell is added on both sides, so that a triangle lying exactly on a cell
      // wall enters the cells on either side of it.
      const float margin = 0.001f * g->cell_size[k];
      lo[k] = cellOf(std::min({t.p0[k], t.p1[k], t.p2[k]}) - margin, k);
      hi[k] = cellOf(std::max({t.p0[k], t.p1[k], t.p2[k]}) + margin, k);
    }
    int c[3];
    for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
      for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
        for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2]) {
          float box[6];
          for (int k = 0; k < 3; ++k) {
            const float margin = 0.001f * g->cell_size[k];
            box[k] = g->bounds[k] + float(c[k]) * g->cell_size[k] - margin;
            box[k + 3] = g->bounds[k] + float(c[k] + 1) * g->cell_size[k] + margin;
          }
          std::vector<std::array<float, 3>> poly = {{t.p0[0], t.p0[1], t.p0[2]},
                                                    {t.p1[0], t.p1[1], t.p1[2]},
                                                    {t.p2[0], t.p2[1], t.p2[2]}};
          // The boxes are later compared for exact equality, and each cut rounds. The order of the
          // six planes therefore has to be the one the builder uses: x low, x high, z high, z low,
          // y low, y high.
          poly = plainClip(poly, 0, box[0], 1);
          poly = plainClip(poly, 0, box[3], -1);
          poly = plainClip(poly, 2, box[5], -1);
          poly = plainClip(poly, 2, box[2], 1);
          poly = plainClip(poly, 1, box[1], 1);
          poly = plainClip(poly, 1, box[4], -1);
          // The range of cells comes from the triangle's box, and a slanted triangle misses some
          // of those cells. Such cells get no entry.
          if (poly.empty()) continue;
          std::array<float, 6> part;
          // The entry's box bounds only the part of the triangle inside this cell, not the whole
          // triangle, and is then widened by the grid's margin.
          for (size_t k = 0; k < 3; ++k) {
            part[k] = part[k + 3] = poly[0][k];
            for (const auto& q : poly) {
              part[k] = std::min(part[k], q[k]);
              part[k + 3] = std::max(part[k + 3], q[k]);
            }
            part[k] -= g->entry_margin;
            part[k + 3] += g->entry_margin;
          }
          auto& list = lists[size_t(c[0] + n[0] * (c[2] + n[2] * c[1]))];
          // Inserting at the front reproduces a linked list that grows at its head, so later
          // triangles come first.
          list.insert(list.begin(), {i, part});
        }
  }
  return lists;
}

// The walk as plainly written: each cell's list followed, every triangle
// through the full test, a normal ray's acceptance rule.
bool plainWalk(rt_shading_record& ray, rt_object* o) {
  const rt_grid* g = o->grid;
  rt_ray_segment s;
  std::copy(ray.origin, ray.origin + 3, s.origin);
  std::copy(ray.direction, ray.direction + 3, s.direction);
  std::copy(g->bounds, g->bounds + 6, s.box);
  if (!rt_clip_ray_box(&s)) return false;
  const int n[3] = {g->nx, g->ny, g->nz};
  int cell[3];
  float next[3], step[3];
  for (int k = 0; k < 3; ++k) {
    cell[k] = std::clamp(rt_float_to_int((s.entry[k] - g->bounds[k]) / g->cell_size[k]), 0, n[k] - 1);
    // A ray that hardly moves along an axis never crosses its walls. The huge value keeps that
    // axis from being chosen as the nearest crossing and avoids a division by almost zero.
    if (std::fabs(ray.direction[k]) < 1e-7f) {
      next[k] = 1e30f;
      step[k] = 0;
      continue;
    }
    // t1 and t2 are where the ray meets the cell's two walls on this axis. The larger is the exit
    // whichever way the ray runs, and their difference is the cost of one more cell: with size
    // 0.5, direction 1 and an origin on the lower wall, both are 0.5.
    const float t1 = (float(cell[k]) * g->cell_size[k] + g->bounds[k] - ray.origin[k]) / ray.direction[k];
    const float t2 = (float(cell[k] + 1) * g->cell_size[k] + g->bounds[k] - ray.origin[k]) / ray.direction[k];
    next[k] = std::max(t1, t2);
    step[k] = std::fabs(t2 - t1);
  }
  float previous = 0;
  for (;;) {
    // The cell is left through the wall that is reached first; on a tie the lower axis wins.
    int axis = 0;
    if (next[1] < next[axis]) axis = 1;
    if (next[2] < next[axis]) axis = 2;
    const float exit = next[axis];
    bool hit = false;
    for (const rt_grid_entry* e = g->cells[cell[0] + g->nx * (cell[2] + g->nz * cell[1])]; e; e = e->next) {
      rt_triangle* tri = o->triangles + e->triangle;
      float t, point[3], normal[3], geometric[3], uv[2];
      if (!rt_intersect_triangle(tri, &ray, &t, point, normal, geometric, uv)) continue;
      // A triangle listed here may be hit only in a later cell, with a nearer one of another
      // triangle in between. Only hits within this cell's stretch of the ray, widened by the
      // tolerance, are accepted.
      if (!(t > previous - g->walk_tolerance && t < exit + g->walk_tolerance)) continue;
      // The comparison is strict, so of two hits at the same depth the one listed first is kept.
      // List order thus affects the result and has to match.
      if (!(t < ray.depth && t < ray.max_distance)) continue;
      // A direction that runs along the geometric normal meets the back, side 1; one that runs
      // against it meets the front, side 2.
      const int side = geometric[0] * ray.direction[0] + geometric[1] * ray.direction[1] +
                                   geometric[2] * ray.direction[2] >
                               0
                           ? 1
                           : 2;
      if (!(tri->sides & side)) continue;
      ray.hit_triangle = tri;
      ray.depth = t;
      hit = true;
    }
    // Cells are visited in order of increasing distance, so the first cell with an accepted hit
    // ends the walk, after its whole list has been searched for the nearest.
    if (hit) return true;
    previous = exit;
    next[axis] += step[axis];
    cell[axis] += ray.direction[axis] > 0 ? 1 : -1;
    if (cell[axis] < 0 || cell[axis] >= n[axis]) return false;
  }
}

// The soup scaled by factor (z by zFactor more), each point rounded once.
Soup scaledSoup(Soup soup, float factor, float zFactor = 1) {
  // The two factors are multiplied with each other before the point is touched, so that the point
  // itself is rounded once. A zFactor of 0 flattens the soup into a plane.
  for (size_t i = 0; i < soup.points.size(); ++i) soup.points[i] *= i % 3 == 2 ? factor * zFactor : factor;
  return soup;
}

// A cube of soup, a thin slab of it and a flat one, scaled by a power of
// two (so that every length scales exactly), walk the same grid: the same
// cells listing the same triangles, and the same rays, scaled, meet the
// same triangles at the scaled depth.  A grid whose lengths were fixed
// ones would fold the small scenes' axes into one cell each, and widen
// their walk's cells past the whole object.
TEST(RayGrid, AnObjectAtAnyScaleWalksTheSameGrid) {
  constexpr float kThin = 0.0001f;  // the slab's thickness, of its width
  const Soup cube = randomSoup(2000, 31), slab = scaledSoup(randomSoup(2000, 32), 1, kThin),
             flat = scaledSoup(randomSoup(2000, 33), 1, 0);
  // Holds one context with its three objects, so the unit scene can stay alive while the scaled
  // ones are built and dropped one after another.
  struct Scene {
    Context ctx;
    std::vector<rt_object*> objects;
  };
  const auto build = [&](Scene& s, float factor) {
    s.ctx.c.traced_rays = 1;
    int id = 0;
    // The ids run 1, 2, 3 in each scene, which lets the hits of two scenes be compared by object
    // id.
    for (const Soup* soup : {&cube, &slab, &flat}) s.objects.push_back(soupObject(s.ctx.get(), ++id, scaledSoup(*soup, factor)));
    rt_prepare_triangles(s.ctx.get());
  };
  Scene unit;
  build(unit, 1);
  std::mt19937 rng(41);
  // The rays are stored already rounded to float, so the later scaling starts from the very values
  // the unit scene was shot with.
  std::vector<std::array<float, 6>> rays(2000);
  for (auto& r : rays) {
    double o[3], d[3];
    randomRay(rng, o, d);
    for (int k = 0; k < 3; ++k) r[size_t(k)] = float(o[k]), r[size_t(k) + 3] = float(d[k]);
  }
  for (const int exponent : {-23, -20, -10, 17, 20}) {
    SCOPED_TRACE(exponent);
    // Multiplying by a power of two changes only a float's exponent, so the results can be
    // compared with plain equality and no tolerance.
    const float factor = std::ldexp(1.0f, exponent);
    Scene scaled;
    build(scaled, factor);
    for (size_t i = 0; i < unit.objects.size(); ++i) {
      const rt_grid* a = unit.objects[i]->grid;
      const rt_grid* b = scaled.objects[i]->grid;
      ASSERT_TRUE(a && b) << i;
      ASSERT_EQ(std::make_tuple(b->nx, b->ny, b->nz), std::make_tuple(a->nx, a->ny, a->nz)) << i;
      EXPECT_EQ(b->walk_tolerance, a->walk_tolerance * factor) << i;
      const int64_t cells = int64_t(a->nx) * a->ny * a->nz;
      // The table has one more start than there are cells; the extra one marks the end of the last
      // cell's records.
      ASSERT_TRUE(std::equal(a->cell_starts, a->cell_starts + cells + 1, b->cell_starts)) << i;
      // Records point into walk_triangles, which in turn names the object's triangle. The final
      // numbers are compared, so the check covers the order of the triangles as well.
      for (int64_t k = 0; k < a->entry_count; ++k)
        ASSERT_EQ(b->walk_triangles[b->cell_records[k]].triangle, a->walk_triangles[a->cell_records[k]].triangle) << i;
    }
    int hits = 0;
    for (const auto& r : rays) {
      const double o[3] = {r[0], r[1], r[2]}, d[3] = {r[3], r[4], r[5]};
      // Only the origin is scaled. With the direction unchanged the ray parameter grows by the
      // same factor, which is why the depth below is expected to be x.depth * factor.
      const double so[3] = {double(r[0] * factor), double(r[1] * factor), double(r[2] * factor)};
      rt_shading_record x = openRay(o, d), y = openRay(so, d);
      const int hx = rt_intersect_scene(&x, unit.ctx.c.objects, 0), hy = rt_intersect_scene(&y, scaled.ctx.c.objects, 0);
      ASSERT_EQ(hy, hx);
      if (!hx) continue;
      ++hits;
      ASSERT_EQ(y.object->id, x.object->id);
      ASSERT_EQ(y.face_index, x.face_index);
      ASSERT_EQ(y.depth, x.depth * factor);
    }
    // Two scenes that both miss would agree trivially, so at least 201 of the 2000 rays have to
    // hit something.
    EXPECT_GT(hits, 200);
  }
}

// The builder's staged clipping and flat lists against the plain builder,
// and the packed, mailboxed walk against the plain walk: the same entries
// with the same boxes in the same order, the same triangle at the same
// depth for every ray.  A soup, a flat grid and a soup of one-sided faces;
// then the soup's grid rebuilt over half its triangles and over all again,
// into the blocks of the grid it replaces.
void expectPlainGridAndWalk(rt_object* o, int count, std::mt19937& rng) {
  ASSERT_NE(o->grid, nullptr);
  const rt_grid* g = o->grid;
  const std::vector<PlainList> plain = plainLists(g, o->triangles, count);
  // Compares three forms of each cell: the linked list with the plain builder's list, boxes
  // included, and then the flat records with the linked list.
  for (size_t c = 0; c < plain.size(); ++c) {
    PlainList built;
    for (const rt_grid_entry* e = g->cells[c]; e; e = e->next)
      built.push_back({e->triangle, {e->box[0], e->box[1], e->box[2], e->box[3], e->box[4], e->box[5]}});
    ASSERT_EQ(built, plain[c]) << "object " << o->id << " cell " << c;
    std::vector<int> flat;
    // The records of cell c run from its own start up to the start of the next cell, so an empty
    // cell has two equal starts.
    for (int64_t k = g->cell_starts[c]; k < g->cell_starts[c + 1]; ++k)
      flat.push_back(g->walk_triangles[g->cell_records[k]].triangle);
    std::vector<int> listed;
    for (const auto& entry : built) listed.push_back(entry.first);
    ASSERT_EQ(flat, listed) << "object " << o->id << " cell " << c;
  }
  for (int r = 0; r < 3000; ++r) {
    double origin[3], direction[3];
    randomRay(rng, origin, direction);
    rt_shading_record walked = openRay(origin, direction), reference = walked;
    // The walk is called directly here, and openRay leaves the depth at 0. The plain walk accepts
    // only hits nearer than the current depth, so without this line it would reject everything in
    // front of the ray.
    walked.depth = reference.depth = walked.max_distance;
    const bool hit = rt_traverse_grid(&walked, o, 0) != 0;
    ASSERT_EQ(hit, plainWalk(reference, o)) << "object " << o->id << " ray " << r;
    if (!hit) continue;
    EXPECT_EQ(walked.hit_triangle, reference.hit_triangle) << "object " << o->id << " ray " << r;
    EXPECT_EQ(walked.depth, reference.depth) << "object " << o->id << " ray " << r;
  }
}

TEST(RayGrid, FastBuildAndWalkMatchThePlainOnes) {
  Context ctx;
  ctx.c.traced_rays = 1;
  // Flags of 2 make the third object one-sided, so the side test takes part in the walk.
  std::vector<rt_object*> objects = {soupObject(ctx.get(), 1, randomSoup(3000, 5)),
                                     rendertest::buildObject(ctx.get(), 2, rendertest::quadGrid(12)),
                                     soupObject(ctx.get(), 3, randomSoup(500, 6), 2)};
  rt_prepare_triangles(ctx.get());
  // One generator serves the whole test, so each call shoots rays of its own.
  std::mt19937 rng(11);
  for (rt_object* o : objects) {
    ASSERT_NE(o, nullptr);
    SCOPED_TRACE(o->id);
    expectPlainGridAndWalk(o, o->triangle_count, rng);
  }
  rt_object* soup = objects[0];
  // Half the triangles first and then the full number, each time handing over the existing grid,
  // so that a smaller and then a larger build replace what is there. The expected lists are
  // computed for the same count.
  for (int count : {soup->triangle_count / 2, soup->triangle_count}) {
    SCOPED_TRACE(count);
    rt_build_grid(&soup->grid, soup, soup->triangles, count, soup->bounds);
    expectPlainGridAndWalk(soup, count, rng);
  }
}

TEST(RayPrepare, GrownObjectIsSizedAtOnceAndKeptWhileUnchanged) {
  Context ctx;
  ctx.c.traced_rays = 1;
  // The flag lets an object's triangles last from one preparation to the next, which the pointer
  // comparison below depends on.
  ctx.c.context_flags = RT_KEEP_TRIANGLES;
  rt_object* o = soupObject(ctx.get(), 1, randomSoup(10, 5));
  ASSERT_NE(o, nullptr);
  rt_prepare_triangles(ctx.get());
  ASSERT_EQ(o->triangle_count, 10);
  const rt_triangle* kept = o->triangles;
  rt_prepare_triangles(ctx.get());
  EXPECT_EQ(o->triangles, kept);  // unchanged geometry
  const std::vector<Soup> grown = {randomSoup(100000, 6)};
  // The id is the same, so the existing object is returned with new geometry and marked as
  // changed, not a second object created.
  ASSERT_EQ(soupObject(ctx.get(), 1, grown[0]), o);
  EXPECT_TRUE(o->flags & RT_OBJECT_GEOMETRY_CHANGED);
  rt_prepare_triangles(ctx.get());
  EXPECT_EQ(o->triangle_count, 100000);
  // The capacity equals the count exactly, so the array was sized for the known number of
  // triangles and not grown in steps.
  EXPECT_EQ(o->triangle_capacity, 100000);
  ASSERT_NE(o->grid, nullptr);
  EXPECT_EQ(o->grid->nx, 47);  // 100000^0.333333 + 0.9 = 47.3
  // Triangles stay in face order, and none of the faces was left out.
  EXPECT_EQ(o->triangles[99999].face, 99999);
  // Few rays: the reference loop costs rays x triangles.
  std::string first;
  EXPECT_EQ(bruteForceFaults(ctx.get(), grown, {o}, 20, 6, &first), 0) << first;
}

TEST(RayIntersect, UvAndNormalFollowTheCornersLinearly) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> coord(-2, 2), bary(0.05f, 0.9f);
  for (int i = 0; i < 200; ++i) {
    float pts[9], normals[9], uvs[6];
    for (float& v : pts) v = coord(rng);
    for (float& v : uvs) v = coord(rng);
    for (int c = 0; c < 3; ++c) {
      // With a z of 3 before normalising, against x and y of at most 2, the three normals lean the
      // same way. Their weighted sum therefore cannot come near zero and can be normalised.
      const POINT3D n = rt_unit(POINT3D{coord(rng), coord(rng), 3});
      normals[3 * c] = n.x;
      normals[3 * c + 1] = n.y;
      normals[3 * c + 2] = n.z;
    }
    const int corners[] = {0, 1, 2};
    rt_triangle t{};
    if (!rt_triangle_setup(3, corners, pts, nullptr, normals, nullptr, uvs, &t, 0, 1, 2)) continue;
    if (rt_length(rt_cross(POINT3D{pts[3] - pts[0], pts[4] - pts[1], pts[5] - pts[2]},
                           POINT3D{pts[6] - pts[0], pts[7] - pts[1], pts[8] - pts[2]})) < 0.5f)
      continue;
    // The second weight is drawn from what the first leaves over, so the three are positive and
    // add up to 1: wb = 0.5 and a draw of 0.4 give wc = 0.2 and wa = 0.3. The target thus lies
    // inside the triangle, away from its edges.
    float wb = bary(rng), wc = bary(rng) * (1 - wb);
    const float wa = 1 - wb - wc;
    double target[3], o[3], d[3];
    for (int k = 0; k < 3; ++k) {
      target[k] = wa * pts[k] + wb * pts[3 + k] + wc * pts[6 + k];
      // The origin is three units out along the unit normal and the ray runs straight back, so the
      // expected parameter is 3.
      o[k] = target[k] + 3 * t.normal[k];
      d[k] = -t.normal[k];
    }
    const rt_shading_record ray = openRay(o, d);
    float tt, point[3], normal[3], geometric[3], uv[2];
    ASSERT_EQ(rt_intersect_triangle(&t, &ray, &tt, point, normal, geometric, uv), 1) << i;
    EXPECT_NEAR(tt, 3, 1e-3) << i;
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(uv[j], wa * uvs[j] + wb * uvs[2 + j] + wc * uvs[4 + j], 2e-3) << i;
    POINT3D n{0, 0, 0};
    float* nc = &n.x;
    for (int k = 0; k < 3; ++k) nc[k] = wa * normals[k] + wb * normals[3 + k] + wc * normals[6 + k];
    // Blending unit vectors shortens them, so the expected normal is brought back to unit length
    // before the comparison.
    n = rt_unit(n);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(normal[k], nc[k], 2e-3) << i;
    // The shading normal follows the corners, but the geometric one remains the normal of the flat
    // triangle.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(geometric[k], t.normal[k]) << i;
  }
}

// ---- acceptance: sides, shadow rays, limits ----

struct SideRow {
  // One combination of ray kind and direction against a triangle that only has its front side.
  const char* name;
  int shadow;
  int either_side;
  float dz;  // ray direction along z; the triangle faces +z
  int hit;
};

TEST(RayIntersect, SidesShadowsAndLimits) {
  Context ctx;
  ctx.c.traced_rays = 1;
  Soup one;
  one.points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  one.faces = {0, 1, 2};
  rt_object* front = soupObject(ctx.get(), 1, one, 2);
  ASSERT_NE(front, nullptr);
  // A factor of 0 would make shadow rays pass the object by, so the shadow rows need it set.
  front->shadow_cast_factor = 1;
  rt_prepare_triangles(ctx.get());
  ASSERT_EQ(front->triangle_count, 1);
  ASSERT_FLOAT_EQ(front->triangles[0].normal[2], 1);
  // Shadow rays use the sides the other way round: the front-only triangle stops one coming from
  // behind and lets one onto its front pass, unless either_side is set.
  const SideRow rows[] = {{"normal ray onto the front", 0, 0, -1, 1},
                          {"normal ray from behind", 0, 0, 1, 0},
                          {"shadow ray from behind", 1, 0, 1, 1},
                          {"shadow ray onto the front", 1, 0, -1, 0},
                          {"either-side shadow ray onto the front", 1, 1, -1, 1}};
  for (const SideRow& row : rows) {
    // The origin lies one unit away on the side the ray comes from, so the ray runs towards the
    // triangle in both directions.
    const double o[3] = {0.2, 0.2, -row.dz}, d[3] = {0, 0, row.dz};
    rt_shading_record ray = openRay(o, d);
    ray.either_side = row.either_side;
    EXPECT_EQ(rt_intersect_scene(&ray, ctx.c.objects, row.shadow), row.hit) << row.name;
    EXPECT_EQ(ray.object != nullptr, row.hit != 0) << row.name;
  }

  // A hit exactly at the maximum distance is found by the triangle test but
  // not accepted.
  const double o[3] = {0.2, 0.2, 1}, d[3] = {0, 0, -1};
  rt_shading_record ray = openRay(o, d);
  // The triangle is exactly one unit away, so this puts the hit right on the limit. The scene
  // accepts only smaller depths, and raising the limit to 1.001 lets the same hit through.
  ray.max_distance = 1;
  float t, p[3], n[3], g[3], uv[2];
  EXPECT_EQ(rt_intersect_triangle(front->triangles, &ray, &t, p, n, g, uv), 1);
  EXPECT_EQ(rt_intersect_scene(&ray, ctx.c.objects, 0), 0);
  ray.max_distance = 1.001f;
  EXPECT_EQ(rt_intersect_scene(&ray, ctx.c.objects, 0), 1);
  // The origin face is never hit again.
  ray.origin_object = front;
  ray.origin_face = 0;
  EXPECT_EQ(rt_intersect_scene(&ray, ctx.c.objects, 0), 0);

  // Objects casting no shadow are skipped by shadow rays only.
  const double up[3] = {0, 0, 1}, below[3] = {0.2, 0.2, -1};
  front->shadow_cast_factor = 0;
  rt_shading_record shadow = openRay(below, up);
  EXPECT_EQ(rt_intersect_scene(&shadow, ctx.c.objects, 1), 0);
  front->shadow_cast_factor = 1;
  EXPECT_EQ(rt_intersect_scene(&shadow, ctx.c.objects, 1), 1);

  // A cached occluder that still blocks answers without the object list.
  shadow = openRay(below, up);
  shadow.shadow_cache = front->triangles;
  // The object list is null, so only the cached triangle can give this answer.
  EXPECT_EQ(rt_intersect_scene(&shadow, nullptr, 1), 1);
  EXPECT_EQ(shadow.hit_triangle, front->triangles);
  EXPECT_FLOAT_EQ(shadow.depth, 1);
  const double aside[3] = {5, 5, -1};
  shadow = openRay(aside, up);
  shadow.shadow_cache = front->triangles;
  // The ray passes beside the cached triangle, so the cache does not answer, and with no objects
  // to search the result is no hit.
  EXPECT_EQ(rt_intersect_scene(&shadow, nullptr, 1), 0);
}

TEST(RayIntersect, BoxClipping) {
  // The result tells three cases apart: 2 for an origin inside the box, where the entry point is
  // the origin itself, 1 for a ray that enters from outside, and 0 for one that does not meet the
  // box.
  struct Row {
    const char* name;
    float origin[3], direction[3];
    int result;
    float entry[3];
  } rows[] = {{"inside", {0.5f, 0.5f, 0.5f}, {1, 0, 0}, 2, {0.5f, 0.5f, 0.5f}},
              {"enters at x min", {-1, 0.5f, 0.5f}, {1, 0, 0}, 1, {0, 0.5f, 0.5f}},
              {"enters at z max", {0.25f, 0.5f, 3}, {0, 0, -1}, 1, {0.25f, 0.5f, 1}},
              {"points away", {-1, 0.5f, 0.5f}, {-1, 0, 0}, 0, {}},
              {"passes beside", {-1, 2, 0.5f}, {1, 0, 0}, 0, {}}};
  for (const auto& row : rows) {
    rt_ray_segment s{};
    std::copy(row.origin, row.origin + 3, s.origin);
    std::copy(row.direction, row.direction + 3, s.direction);
    const float box[6] = {0, 0, 0, 1, 1, 1};
    std::copy(box, box + 6, s.box);
    EXPECT_EQ(rt_clip_ray_box(&s), row.result) << row.name;
    // The entry point is compared only when the box was met; for a miss the table has no value to
    // offer.
    if (row.result) {
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(s.entry[k], row.entry[k]) << row.name;
    }
  }
}

TEST(RayIntersect, BrokenRaysEndWithoutAHit) {
  Context ctx;
  ctx.c.traced_rays = 1;
  ASSERT_NE(soupObject(ctx.get(), 1, randomSoup(200, 9)), nullptr);
  rt_prepare_triangles(ctx.get());
  // The rays below carry NaN through the arithmetic, which would stop the program if
  // floating-point traps were on. The guard starts only after the preparation, so that part still
  // runs with them.
  testkit::FloatTrapsOff traps;
  const double o[3] = {0.5, 0.5, 0.5}, nan = std::nan("");
  // A direction of zero length, one with a single NaN and one made of NaN alone. Comparisons with
  // NaN are false, so a loop that waits for such a value to pass a limit would not end.
  const double directions[][3] = {{0, 0, 0}, {nan, 0, 1}, {nan, nan, nan}};
  for (const auto& d : directions) {
    rt_shading_record ray = openRay(o, d);
    rt_intersect_scene(&ray, ctx.c.objects, 0);  // must come back
  }
  // With a NaN in the origin no distance can be established, so here the answer itself is checked
  // and must be no hit.
  const double far[3] = {nan, 0.5, 0.5}, x[3] = {1, 0, 0};
  rt_shading_record ray = openRay(far, x);
  EXPECT_EQ(rt_intersect_scene(&ray, ctx.c.objects, 0), 0);
}

}  // namespace
