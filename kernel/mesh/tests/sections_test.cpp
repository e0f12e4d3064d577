// Plane sections: closed and open sections, planes that only touch, the
// count and direction of the planes between two points, bad steps, the
// slices that fill a box, the one-facet objects and the outgoing-side
// table.  Sections are checked independently (points on their plane and on
// a facet side) and against CGAL's mesh slicer, which must find as many
// polylines per plane.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cgal_mesh_oracle.h"
#include "outside_mesh_of.h"
#include "construct_fixture.h"
#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/scale.h"
#include "geokern/sections.h"
#include "geokern/vecmath.h"

namespace {

using construct::rep;

// Any axis value other than X or Y reads z, and that includes kSectionAxisAuto.
float coordinate(const POINT3D& p, int axis) {
  return axis == kSectionAxisX ? p.x : axis == kSectionAxisY ? p.y : p.z;
}

// Scales about the origin, so the cube spans 0 to s on each axis instead of staying centred on its
// old middle.
GEN3D* scaledCube(float s) {
  GEN3D* cube = testkit::unitCube();
  const POINT3D factors{s, s, s};
  Expand_GEN3D(cube, &zero3D, &factors, 0);
  return cube;
}

// A box 1 x 1 x 10 standing on z = 0.
GEN3D* tallBox() {
  GEN3D* cube = testkit::unitCube();
  const POINT3D factors{1, 1, 10};
  Expand_GEN3D(cube, &zero3D, &factors, 0);
  return cube;
}

// A torus about the z axis (radii 3 and 1) of nu by nv quads, closed and
// consistently oriented.
GEN3D* torus(int nu, int nv) {
  auto* s = rep(Init_GEN3D(kKindShape, nullptr));
  s->numPts = nu * nv;
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      // u turns about the z axis and v around the tube. The distance w from the axis runs from 2
      // to 4 and z from -1 to 1. Point (i, j) is stored at i * nv + j, which the facet loop relies
      // on.
      const double u = 2 * std::numbers::pi * i / nu, v = 2 * std::numbers::pi * j / nv;
      const double w = 3 + std::cos(v);
      s->points[i * nv + j] = POINT3D{float(w * std::cos(u)), float(w * std::sin(u)), float(std::sin(v))};
    }
  s->numFacets = nu * nv;
  // Five ints per quad: the corner count 4 and four point indices.
  s->facetLen = 5 * s->numFacets;
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  int* f = s->facets;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      // The modulo joins the last ring and the last column to the first ones, so the mesh closes
      // without duplicate points along a seam.
      const int i1 = (i + 1) % nu, j1 = (j + 1) % nv;
      // Two neighbouring quads run their common side in opposite directions, which makes the
      // orientation consistent. Changing this corner order in one place only would break that.
      for (int k : {4, i * nv + j, i1 * nv + j, i1 * nv + j1, i * nv + j1}) *f++ = k;
    }
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  // The edges come from the facets, so the facet list must be complete before this call.
  Cree_aretes_forme(s);
  Update_Box_GEN3D(s);
  return s;
}

// Copies the pointers only. The curves still belong to the array and are released through it, not
// through this vector.
std::vector<GEN3D*> curvesOf(ARRAY a) {
  std::vector<GEN3D*> out;
  for (int i = 0; i < arraySize(a); ++i) out.push_back(static_cast<GEN3D*>(a[i]));
  return out;
}

// Distance from p to the nearest facet side of the shape.
double distanceToSides(GEN3D* shape, const POINT3D& p) {
  // Starts at the largest double, so a shape that yields no usable distance fails the caller's
  // 1e-5 limit instead of passing as 0.
  double best = std::numeric_limits<double>::max();
  const int* f = rep(shape)->facets;
  for (int i = 0; i < rep(shape)->numFacets; ++i, f += f[0] + 1)
    for (int c = 1; c <= f[0]; ++c) {
      const POINT3D& a = rep(shape)->points[f[c]];
      // Wraps from the last corner to the first: in a quad, c = 4 gives 4 % 4 + 1 = 1, the closing
      // side.
      const POINT3D& b = rep(shape)->points[f[c % f[0] + 1]];
      POINT3D foot;
      const double d = DistancePointEdge(&p, &a, &b, &foot);
      // Negative results are skipped, as they would otherwise win over every real distance.
      if (d >= 0 && d < best) best = d;
    }
  return best;
}

// Every point of every section lies on its plane and on a side of the mesh.
void expectOnPlaneAndMesh(GEN3D* shape, ARRAY curves, int axis) {
  for (GEN3D* c : curvesOf(curves)) {
    // A failed ASSERT leaves only this helper. The calling test goes on and still frees its
    // objects.
    ASSERT_TRUE(testkit::isValidMesh(c));
    // The reference is the curve's own first point, not the height that was asked for. This proves
    // the curve flat on the axis, while the heights themselves are compared in RunTable.
    const float value = coordinate(rep(c)->points[0], axis);
    for (const POINT3D& p : construct::pointsOf(c)) {
      // Compared exactly: the points of one section must share the same float, with no rounding
      // differences from interpolation.
      EXPECT_EQ(coordinate(p, axis), value);
      EXPECT_LT(distanceToSides(shape, p), 1e-5);
    }
  }
}

// Polylines CGAL's slicer finds on the plane coordinate = value.
size_t cgalPolylines(const outside::Mesh& m, int axis, double value) {
  // The plane is given as ax + by + cz + d = 0. The comparisons supply 1 for the chosen axis and 0
  // for the others, and d is -value.
  return outside::cgalSlicePolylines(m, axis == kSectionAxisX, axis == kSectionAxisY, axis == kSectionAxisZ, -value);
}

// One plane: b lies a step and a half from a, clear of float rounding.
ARRAY cutAt(GEN3D* shape, int axis, float value) {
  POINT3D a{0, 0, 0}, b{0, 0, 0};
  // The comma keeps both assignments under the if. With b 1.5 beyond a and a step of 1, one whole
  // step fits, which gives the single plane at a.
  if (axis == kSectionAxisX) a.x = value, b.x = value + 1.5f;
  if (axis == kSectionAxisY) a.y = value, b.y = value + 1.5f;
  if (axis == kSectionAxisZ) a.z = value, b.z = value + 1.5f;
  return cutREP3D(rep(shape), a, b, 1.0f, axis);
}

class Sections : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

// ---- One plane ----------------------------------------------------------------------

struct PlaneCase {
  const char* name;
  GEN3D* (*shape)();
  int axis;
  float value;
  // The length of this list is also the expected number of curves, so an empty list means that the
  // plane yields no section.
  std::vector<int> points;  // per curve
  std::vector<bool> open;
};

// Each point of a section is one crossed side. Across the 3 x 3 grid, x = 1.5 meets four sides and
// gives an open line of 4 points. Just above its middle, the torus is cut on its outer and its
// inner wall, giving two closed loops of 16 points, one per step about the axis.
const PlaneCase kPlaneCases[] = {
    {"CubeAtMidHeight", testkit::unitCube, kSectionAxisZ, 0.5f, {4}, {false}},
    {"OpenGridAcross", [] { return testkit::grid(3, 3); }, kSectionAxisX, 1.5f, {4}, {true}},
    {"OpenBoxAcrossItsOpening", testkit::openBox, kSectionAxisX, 0.5f, {4}, {true}},
    {"TouchingAFaceOnly", testkit::unitCube, kSectionAxisZ, 1.0f, {}, {}},
    {"ThroughAnEdgeOnly", [] { return testkit::grid(2, 2); }, kSectionAxisX, 1.0f, {}, {}},
    // Sides shorter than the tolerance still cross.
    {"TinyCube", [] { return scaledCube(0.001f); }, kSectionAxisZ, 0.0005f, {4}, {false}},
    {"TorusAcrossTheHole", [] { return torus(16, 8); }, kSectionAxisZ, 0.13f, {16, 16}, {false, false}},
};

class PlaneTable : public ::testing::TestWithParam<PlaneCase> {
 protected:
  testkit::WindowScope window_;
};

TEST_P(PlaneTable, CurvesPerPlane) {
  const PlaneCase& c = GetParam();
  GEN3D* shape = c.shape();
  ARRAY curves = cutAt(shape, c.axis, c.value);
  const std::vector<GEN3D*> list = curvesOf(curves);
  // Stops here on a wrong count, because the loop indexes the expected values by curve.
  ASSERT_EQ(list.size(), c.points.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(rep(list[i])->numPts, c.points[i]);
    EXPECT_EQ(bool(list[i]->status & kStatusOpen), c.open[i]);
  }
  expectOnPlaneAndMesh(shape, curves, c.axis);
  construct::freeAll(curves);
  Free_GEN3D(shape);
}

INSTANTIATE_TEST_SUITE_P(Planes, PlaneTable, ::testing::ValuesIn(kPlaneCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sections, OpenSectionGrowsBothWaysInOrder) {
  GEN3D* grid = testkit::grid(3, 3);
  // The first facet found is a corner facet in the middle of the section.
  ARRAY curves = cutAt(grid, kSectionAxisX, 0.5f);
  ASSERT_EQ(arraySize(curves), 1);
  REP3D* c = rep(static_cast<GEN3D*>(curves[0]));
  ASSERT_EQ(c->numPts, 4);
  // The line may run either way along z, so only the size of the step is fixed. Each later point
  // must then continue with the same signed step, which fails if the two halves are joined in the
  // wrong order.
  const float first = c->points[0].z, step = c->points[1].z - first;
  EXPECT_NEAR(std::fabs(step), 1.0, 1e-6);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(c->points[i].z, first + i * step, 1e-6);
  construct::freeAll(curves);
  Free_GEN3D(grid);
}

// ---- Runs of planes ---------------------------------------------------------------

struct RunCase {
  const char* name;
  POINT3D a, b;
  float step;
  int axis;
  std::vector<float> heights;
};

// Planes start at a, and as many are cut as whole steps fit: a distance of 10 with step 3 gives 3,
// so 9.5 is not reached. In CountedAlongTheAxis the slanted distance is about 13.8 and would give
// 4, but only the 10 along z counts. In CountPastIntRange 10 / 1e-30 is far more than an int can
// hold, and no curve is expected.
const RunCase kRunCases[] = {
    {"TenByThree", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 10.5f}, 3, kSectionAxisAuto, {0.5f, 3.5f, 6.5f}},
    {"DownwardTowardB", {0.5f, 0.5f, 9.5f}, {0.5f, 0.5f, -0.5f}, 3, kSectionAxisZ, {9.5f, 6.5f, 3.5f}},
    {"CountedAlongTheAxis", {0.5f, 0.5f, 0.5f}, {10, 0.5f, 10.5f}, 3, kSectionAxisZ, {0.5f, 3.5f, 6.5f}},
    {"ShorterThanAStep", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 2.5f}, 3, kSectionAxisZ, {}},
    {"StepZero", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 10.5f}, 0, kSectionAxisZ, {}},
    {"StepNegative", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 10.5f}, -3, kSectionAxisZ, {}},
    {"StepNotANumber", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 10.5f}, std::numeric_limits<float>::quiet_NaN(),
     kSectionAxisZ, {}},
    {"StepInfinite", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 10.5f}, std::numeric_limits<float>::infinity(),
     kSectionAxisZ, {}},
    {"CountPastIntRange", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 10.5f}, 1e-30f, kSectionAxisZ, {}},
};

class RunTable : public ::testing::TestWithParam<RunCase> {
 protected:
  testkit::WindowScope window_;
};

TEST_P(RunTable, PlanesFromATowardB) {
  const RunCase& c = GetParam();
  GEN3D* box = tallBox();
  ARRAY curves = cutREP3D(rep(box), c.a, c.b, c.step, c.axis);
  const std::vector<GEN3D*> list = curvesOf(curves);
  ASSERT_EQ(list.size(), c.heights.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(rep(list[i])->numPts, 4);
    // Exact comparison is possible because these heights are multiples of one half, which floats
    // hold without rounding.
    EXPECT_EQ(rep(list[i])->points[0].z, c.heights[i]);
  }
  construct::freeAll(curves);
  Free_GEN3D(box);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunTable, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sections, TreesAreCutShapeByShape) {
  // The two boxes give 3 sections each, one of them from inside a nested group. The polyline adds
  // nothing to the total of 6.
  GEN3D* tree = testkit::groupOf({tallBox(), testkit::polyline(3), testkit::groupOf({tallBox()})});
  const POINT3D a{0.5f, 0.5f, 0.5f}, b{0.5f, 0.5f, 10.5f};
  ARRAY curves = CutGEN3D(tree, &a, &b, 3, kSectionAxisAuto);
  EXPECT_EQ(arraySize(curves), 6);
  construct::freeAll(curves);
  const POINT3D high{0.5f, 0.5f, 20}, higher{0.5f, 0.5f, 30};
  // The boxes end at z = 10, so planes from 20 upwards meet nothing. The result is then a null
  // array, not an empty one, and there is nothing to free.
  EXPECT_EQ(CutGEN3D(tree, &high, &higher, 3, kSectionAxisAuto), nullptr);
  Free_GEN3D(tree);
}

// ---- Slices ------------------------------------------------------------------------

TEST_F(Sections, SlicesFillTheBoxAxisByAxis) {
  GEN3D* cube = scaledCube(10);
  GEN3D* slices = sliceREP3D(rep(cube), 1);
  ASSERT_NE(slices, nullptr);
  // Planes at -1 and 4 on each axis: one loop at 4 per axis, X, Y, Z.
  const int axes[3] = {kSectionAxisX, kSectionAxisY, kSectionAxisZ};
  // Counts the loops and also picks the axis expected for each, so the children must come in the
  // order X, Y, Z. The assertion inside the loop keeps axes[k] within its three entries.
  int k = 0;
  for (GEN3D* c = static_cast<GROUP3D*>(slices)->child; c; c = c->next, ++k) {
    ASSERT_LT(k, 3);
    for (const POINT3D& p : construct::pointsOf(c)) EXPECT_EQ(coordinate(p, axes[k]), 4.0f);
  }
  EXPECT_EQ(k, 3);
  Free_GEN3D(slices);
  Free_GEN3D(cube);
}

TEST_F(Sections, SlicesOfDegenerateShapes) {
  GEN3D* point = testkit::makeShape({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {3, 0, 1, 2});
  // Created after the shape, so that it counts only what the slicing call leaves allocated when it
  // returns null.
  testkit::LeakGuard guard;
  EXPECT_EQ(sliceREP3D(rep(point), 3), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
  GEN3D* curve = testkit::polyline(3);
  GEN3D* copy = sliceREP3D(rep(curve), 3);
  ASSERT_NE(copy, nullptr);
  // A curve comes back as a separate object, so the copy and the original are each freed below.
  EXPECT_NE(copy, curve);
  EXPECT_EQ(rep(copy)->numPts, 3);
  for (GEN3D* o : {point, curve, copy}) Free_GEN3D(o);
}

// ---- One facet, outgoing sides ------------------------------------------------------

TEST_F(Sections, OneFacetObjects) {
  std::vector<POINT3D> points;
  // Points on a parabola are all different, so a wrong index shows up as a wrong position.
  for (int i = 0; i < 8; ++i) points.push_back(POINT3D{float(i), float(i * i), 0});
  // Four corners with point 3 given twice in a row. The repeat is dropped, leaving points 3, 7 and
  // 1, which become 0, 1 and 2 in the new object.
  const int facet[] = {4, 3, 3, 7, 1};
  GEN3D* curve = Facet_2_REP3D(facet, points.data(), kKindCurve);
  ASSERT_EQ(rep(curve)->numPts, 3);
  EXPECT_EQ(rep(curve)->numEdges, 3);
  EXPECT_EQ(rep(curve)->numFacets, 0);
  meshtest::expectPoint(rep(curve)->points[1], points[7]);
  EXPECT_TRUE(testkit::isValidMesh(curve));
  GEN3D* shape = Facet_2_REP3D(facet, points.data(), kKindShape);
  ASSERT_EQ(rep(shape)->numFacets, 1);
  EXPECT_EQ(testkit::countedLists(rep(shape)->facets, 1), (std::vector<std::vector<int>>{{0, 1, 2}}));
  EXPECT_TRUE(testkit::isValidMesh(shape));
  // The open flag leaves out the closing edge: three points give 2 edges here against 3 for the
  // closed curve.
  GEN3D* open = Facet_2_REP3D(facet, points.data(), kKindCurve | kStatusOpen);
  EXPECT_EQ(rep(open)->numEdges, 2);
  EXPECT_TRUE(testkit::isValidMesh(open));
  const int empty[] = {0};
  EXPECT_EQ(Facet_2_REP3D(empty, points.data(), kKindCurve), nullptr);
  for (GEN3D* o : {curve, shape, open}) Free_GEN3D(o);
}

TEST_F(Sections, OutgoingSidesPerPoint) {
  // Two triangles, 0 1 2 and 0 2 3, that share the diagonal 0-2 and run it in opposite directions.
  GEN3D* pair = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {3, 0, 1, 2, 3, 0, 2, 3});
  int** rows = Cree_pts_edge_facettes(rep(pair));
  ASSERT_NE(rows, nullptr);
  // A row holds a count, then a pair for each side leaving the point: its end point and its facet.
  // Row 0 reads {2, 1, 0, 2, 1}: side 0 to 1 in facet 0 and side 0 to 2 in facet 1.
  auto row = [&](int p) { return std::vector<int>(rows[p], rows[p] + 1 + 2 * rows[p][0]); };
  EXPECT_EQ(row(0), (std::vector<int>{2, 1, 0, 2, 1}));
  EXPECT_EQ(row(1), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(row(2), (std::vector<int>{2, 0, 0, 3, 1}));
  EXPECT_EQ(row(3), (std::vector<int>{1, 0, 1}));
  // Two calls release the whole table, since the rows share the block that rows[0] points to. That
  // block must go first, while rows can still be read.
  Free(rows[0]);
  Free(rows);
  Free_GEN3D(pair);
}

// ---- Against CGAL's slicer ------------------------------------------------------------

struct SlicerCase {
  const char* name;
  GEN3D* (*shape)();
  int axis;
  std::vector<float> values;  // clear of every vertex
};

// Planes across the torus with |x| below 2 pass through the hole and cut the tube twice. Those
// further out, such as -2.37 or 3.71, cut it once, so both counts are compared.
const SlicerCase kSlicerCases[] = {
    {"Cube", testkit::unitCube, kSectionAxisY, {0.13f, 0.5f, 0.87f}},
    {"TorusAcross", [] { return torus(24, 12); }, kSectionAxisX, {-3.63f, -2.37f, 0.37f, 1.2f, 3.71f}},
    {"TorusFlat", [] { return torus(24, 12); }, kSectionAxisZ, {-0.93f, -0.41f, 0.13f, 0.77f}},
    {"OpenGrid", [] { return testkit::grid(5, 4); }, kSectionAxisZ, {0.5f, 1.37f, 3.9f}},
    {"OpenBox", testkit::openBox, kSectionAxisX, {0.21f, 0.63f}},
};

class AgainstCgal : public ::testing::TestWithParam<SlicerCase> {
 protected:
  testkit::WindowScope window_;
};

TEST_P(AgainstCgal, SamePolylineCountPerPlane) {
  const SlicerCase& c = GetParam();
  GEN3D* shape = c.shape();
  const outside::Mesh mesh = testkit::outsideMesh(rep(shape));
  for (float value : c.values) {
    // Adds the plane's value to any failure below, including those reported from inside the
    // helper.
    SCOPED_TRACE(value);
    ARRAY curves = cutAt(shape, c.axis, value);
    EXPECT_EQ(size_t(arraySize(curves)), cgalPolylines(mesh, c.axis, value));
    expectOnPlaneAndMesh(shape, curves, c.axis);
    construct::freeAll(curves);
  }
  Free_GEN3D(shape);
}

INSTANTIATE_TEST_SUITE_P(Slicer, AgainstCgal, ::testing::ValuesIn(kSlicerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
