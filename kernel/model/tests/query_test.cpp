// Element queries over trees: global numbering of points, edges and facets,
// the arrays, the scene lookups and the query context stack under a fatal
// error.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/query.h"
#include "geokern/window.h"
#include "query_fixture.h"
#include "testkit.h"

using querytest::Keeper;
using querytest::rep;

namespace {

// Checks that points, edges and facets keep one running number across a whole tree, and that
// number, address and local index lead to each other. Tests build small trees and give them to a
// Keeper, which is declared after the window so that it frees them while the window still exists.
// A mesh in control-point mode is numbered through its control object. Some lookups count lights
// and cameras and others do not, so the numbers part after such a node. The last tests cover scene
// lookups and allocation failures inside nested queries.
bool samePoint(const POINT3D& a, const POINT3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------
// Point numbering

TEST(PointNumbering, CurveAndCameraNumberSevenPoints) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* curve = testkit::polyline(4);
  CAMERA3D* cam = querytest::camera();
  GEN3D* tree = k.keep(testkit::groupOf({curve, cam}));

  EXPECT_EQ(dataGetNumPoints(tree), 7);
  int n = 0;
  // The array is a copy in numbering order and belongs to the caller, who releases it with Free.
  POINT3D* all = dataGetAllVertex(tree, &n);
  ASSERT_EQ(n, 7);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(samePoint(all[i], rep(curve)->points[i])) << i;
  EXPECT_TRUE(samePoint(all[4], cam->eye));
  EXPECT_TRUE(samePoint(all[5], cam->target));
  EXPECT_TRUE(samePoint(all[6], cam->third));
  Free(all);

  // Counted over curves and shapes alone, the camera has no points.
  EXPECT_EQ(dataGetVertexPoint(tree, 3), &rep(curve)->points[3]);
  EXPECT_EQ(dataGetVertexPoint(tree, 4), nullptr);
  // This lookup does count the camera: after the curve's four points come eye, target and third as
  // 4, 5 and 6.
  EXPECT_EQ(dataGetVertexIndex(tree, &cam->eye), 4);
  EXPECT_EQ(dataGetVertexIndex(tree, &cam->third), 6);
  GEN3D* node = nullptr;
  EXPECT_EQ(dataGetVertexLocalIndex(tree, &cam->target, &node), 1);
  EXPECT_EQ(node, cam);
  // Points are looked up by address, not by coordinates. This one belongs to no node, so the index
  // is -1 and node is reset to null.
  POINT3D elsewhere{};
  EXPECT_EQ(dataGetVertexIndex(tree, &elsewhere), -1);
  EXPECT_EQ(dataGetVertexLocalIndex(tree, &elsewhere, &node), -1);
  EXPECT_EQ(node, nullptr);
}

TEST(PointNumbering, SmoothedMeshCountsItsControlMeshInControlPointMode) {
  testkit::WindowScope window;
  Keeper k;
  // A grid of 2 x 2 cells has 3 x 3 points.
  GEN3D* smooth = testkit::grid(2, 2);  // 9 points
  GEN3D* tree = k.keep(testkit::groupOf({smooth, testkit::polyline(2)}));
  k.link(smooth, testkit::unitCube());
  EXPECT_EQ(dataGetNumPoints(tree), 8 + 2);
  // Clearing the flag is enough to switch the count back from the cube's 8 points to the mesh's
  // own 9; the control object stays linked.
  smooth->status &= ~kStatusCtrlPoints;
  EXPECT_EQ(dataGetNumPoints(tree), 9 + 2);
}

// Every addressable kind in one tree: plain shape and curves, a light of two
// points, a camera, a NURBS patch and curve in control-point mode, and a
// smoothed mesh showing its control mesh.
class MixedTree : public ::testing::Test {
 protected:
  // The order of the members fixes the numbers: cube 0 to 7, polyline 8 to 10, light 11 and 12,
  // circle 13 to 17, camera 18 to 20, patch 21 to 32, control cube 33 to 40, NURBS curve 41 to 45.
  void SetUp() override {
    cube = testkit::unitCube();
    light = querytest::light();
    cam = querytest::camera();
    patch = querytest::nurbsPatch(3, 4);
    nurbsCurve = querytest::nurbsCurve(5, true);
    smooth = testkit::grid(1, 2);
    ctrl = querytest::cubeAt(5);
    keeper.link(smooth, ctrl);
    GEN3D* inner = testkit::groupOf({testkit::polyline(3), light, testkit::circle(5, 2)});
    tree = keeper.keep(testkit::groupOf({cube, inner, cam, patch, smooth, nurbsCurve}));
  }

  testkit::WindowScope window;
  // Makes the light count two of its four slots. Declared before keeper, it is still in force when
  // keeper frees the tree.
  querytest::LightTypeScope twoPoints{2};
  Keeper keeper;
  GEN3D *cube, *cam, *patch, *nurbsCurve, *smooth, *ctrl, *tree;
  SPOT3D* light;
};

// Walks the 46 numbers and goes from number to address and back, then to the node and its local
// index, and selects the point through its number.
TEST_F(MixedTree, EveryPointRoundTripsThroughItsGlobalNumber) {
  const int total = dataGetNumPoints(tree);
  ASSERT_EQ(total, 8 + 3 + 2 + 5 + 3 + 12 + 8 + 5);
  int n = 0;
  POINT3D* all = dataGetAllVertex(tree, &n);
  ASSERT_EQ(n, total);
  for (int k = 0; k < total; ++k) {
    POINT3D* p = occurGetPoint(tree, k);
    ASSERT_NE(p, nullptr) << k;
    EXPECT_EQ(dataGetVertexIndex(tree, p), k);
    EXPECT_TRUE(samePoint(all[k], *p)) << k;
    GEN3D* node = nullptr;
    const int local = dataGetVertexLocalIndex(tree, p, &node);
    ASSERT_NE(node, nullptr) << k;
    // Checked before the point is added: if two numbers led to the same point, the second visit
    // would find it already selected.
    EXPECT_FALSE(occurIsPtOccur(node, local)) << k;
    occurAddByIndex(tree, k);
    EXPECT_TRUE(occurIsPtOccur(node, local)) << k;
  }
  Free(all);
  // Numbers run from 0 to total - 1, so total is the first one without a point.
  EXPECT_EQ(occurGetPoint(tree, total), nullptr);
  // The smoothed mesh showed its control mesh: the control points were
  // selected, its own points not.
  EXPECT_EQ(rep(ctrl)->ptOccur.selected, 8);
  EXPECT_EQ(rep(smooth)->ptOccur.selected, 0);
  EXPECT_EQ(light->tagged, 2);
}

TEST_F(MixedTree, VertexPointAgreesOnlyWhereNoLightOrCameraPrecedes) {
  // The light sits after 11 points, the camera after 18: up to the light
  // both numberings agree, after it they part.
  for (int k = 0; k < 11; ++k) EXPECT_EQ(dataGetVertexPoint(tree, k), occurGetPoint(tree, k)) << k;
  // Without the light's two points, number 11 is the first point of the circle, which the full
  // numbering calls 13.
  EXPECT_EQ(dataGetVertexPoint(tree, 11), occurGetPoint(tree, 13));
}

TEST(PointNumbering, VertexPointAndTagAgreeOnTreesWithoutLightsOrCameras) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* smooth = testkit::grid(1, 1);
  // Numbers 0 to 7 fall on the cube, 8 to 10 on the polyline, 11 to 16 on the patch and 17 to 24
  // on the control cube.
  GEN3D* tree = k.keep(testkit::groupOf(
      {testkit::unitCube(), testkit::groupOf({testkit::polyline(3)}), querytest::nurbsPatch(2, 3), smooth}));
  k.link(smooth, querytest::cubeAt(3));
  const int total = dataGetNumPoints(tree);
  ASSERT_EQ(total, 8 + 3 + 6 + 8);
  // A step of 3 selects points in each of the four objects and leaves unselected neighbours
  // between them.
  for (int i = 0; i < total; i += 3) occurAddByIndex(tree, i);
  for (int i = 0; i < total; ++i) {
    EXPECT_EQ(dataGetVertexPoint(tree, i), occurGetPoint(tree, i)) << i;
    EXPECT_EQ(dataGetVertexTag(tree, i), i % 3 == 0 ? kTagSelected : 0) << i;
  }
  EXPECT_EQ(dataGetVertexPoint(tree, total), nullptr);
  // A number out of range gives 0, the same as an untagged point, so the tag alone does not show
  // whether the point exists.
  EXPECT_EQ(dataGetVertexTag(tree, total), 0);
  EXPECT_EQ(dataGetVertexTag(tree, -1), 0);
}

TEST(PointNumbering, SelectedPointsOfCurvesAndLights) {
  testkit::WindowScope window;
  querytest::LightTypeScope onePoint{1};
  Keeper k;
  GEN3D* curve = testkit::polyline(4);
  SPOT3D* spot = querytest::light();
  GEN3D* tree = k.keep(testkit::groupOf({curve, spot}));
  // With nothing selected, the count covers the whole tree: four curve points and one light point.
  EXPECT_EQ(dataGetNumPointsOccur(tree), dataGetNumPoints(tree));

  Ajoute_point_occur(curve, &rep(curve)->points[1]);
  Ajoute_point_occur(curve, &rep(curve)->points[3]);
  Ajoute_point_occur(spot, &spot->ctrlPts[0]);
  EXPECT_EQ(dataGetNumPointsOccur(tree), 3);
  POINT3D* copies = nullptr;
  int n = 0;
  // Two arrays come back: addresses that point into the tree, and copies of the coordinates. The
  // caller frees both arrays, but not the points the addresses refer to.
  POINT3D** addresses = dataGetAllVertexOccur(tree, &copies, &n);
  ASSERT_EQ(n, 3);
  // The selection is listed in tree order, so the light's point comes after those of the curve.
  const POINT3D* expected[] = {&rep(curve)->points[1], &rep(curve)->points[3], &spot->ctrlPts[0]};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(addresses[i], expected[i]) << i;
    EXPECT_TRUE(samePoint(copies[i], *expected[i])) << i;
  }
  Free(addresses);
  Free(copies);
}

TEST(PointNumbering, NothingSelectedListsEveryPoint) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* tree = k.keep(testkit::groupOf({testkit::polyline(2), querytest::camera()}));
  int n = 0;
  // The copies are optional: with null the call returns the addresses alone.
  POINT3D** addresses = dataGetAllVertexOccur(tree, nullptr, &n);
  ASSERT_EQ(n, 5);
  for (int i = 0; i < n; ++i) EXPECT_EQ(addresses[i], occurGetPoint(tree, i)) << i;
  Free(addresses);
}

// ---------------------------------------------------------------------------
// Edges

struct EdgeRow {
  // Chooses the tree in build() and also names the generated test, so a new row needs a matching
  // branch there.
  const char* name;
  // Two point numbers for each edge, counted over the whole tree.
  std::vector<int> pairs;  // expected, flattened
};

class AllEdges : public ::testing::TestWithParam<EdgeRow> {
 protected:
  GEN3D* build(const std::string& name) {
    if (name == "open_then_closed_curve")
      return testkit::groupOf({testkit::polyline(3), testkit::circle(3, 1)});
    return testkit::groupOf({querytest::camera(), testkit::polyline(3)});
  }
  testkit::WindowScope window;
};

TEST_P(AllEdges, PairsNumberTheEndsLikeThePointList) {
  Keeper k;
  GEN3D* tree = k.keep(build(GetParam().name));
  int n = 0;
  int* pairs = dataGetAllEdges(tree, &n);
  // n counts edges, while the array holds two integers for each of them.
  ASSERT_EQ(2 * n, int(GetParam().pairs.size()));
  EXPECT_EQ(n, dataGetNumEdges(tree));
  for (int i = 0; i < 2 * n; ++i) EXPECT_EQ(pairs[i], GetParam().pairs[size_t(i)]) << i;
  Free(pairs);
}

// In the first row the closed curve owns points 3 to 5 and returns from 5 to 3. In the second the
// camera takes numbers 0 to 2 but adds no edge, so the curve starts at 3.
const EdgeRow kEdgeRows[] = {
    {"open_then_closed_curve", {0, 1, 1, 2, 3, 4, 4, 5, 5, 3}},
    {"camera_before_a_curve", {3, 4, 4, 5}},
};
INSTANTIATE_TEST_SUITE_P(Query, AllEdges, ::testing::ValuesIn(kEdgeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Edges, ShapeAmongCurvesOffsetsByItsPointCount) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* quad = testkit::grid(1, 1);
  GEN3D* tree = k.keep(testkit::groupOf({quad, testkit::polyline(2)}));
  int n = 0, m = 0;
  int* pairs = dataGetAllEdges(tree, &n);
  POINT3D* all = dataGetAllVertex(tree, &m);
  ASSERT_EQ(n, rep(quad)->numEdges + 1);
  // The curve comes last, so its one edge is the last pair. The quad has 4 points, which makes
  // that pair 4 and 5.
  EXPECT_EQ(pairs[2 * (n - 1)], rep(quad)->numPts);
  EXPECT_EQ(pairs[2 * (n - 1) + 1], rep(quad)->numPts + 1);
  // Each end must be a valid index into the point list fetched above, because callers use the two
  // arrays together.
  for (int i = 0; i < 2 * n; ++i) EXPECT_LT(pairs[i], m);
  Free(pairs);
  Free(all);
}

TEST(Edges, GlobalNumbersRoundTrip) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* curve = testkit::polyline(3);
  GEN3D* cube = testkit::unitCube();
  GEN3D* tree = k.keep(testkit::groupOf({curve, querytest::camera(), cube}));
  const int total = dataGetNumEdges(tree);
  ASSERT_EQ(total, 2 + 12);
  for (int e = 0; e < total; ++e) {
    // The argument numbers edge ends, not edges: edge 3 answers to both 6 and 7.
    int* edge = dataGetEdge(tree, 2 * e);
    ASSERT_NE(edge, nullptr) << e;
    EXPECT_EQ(dataGetEdge(tree, 2 * e + 1), edge);
    GEN3D* node = nullptr;
    const int local = dataGetEdgeLocalIndex(tree, edge, &node);
    EXPECT_EQ(node, e < 2 ? curve : cube) << e;
    // The curve holds the first two edges, so global edge 5 is local edge 3 of the cube.
    EXPECT_EQ(local, e < 2 ? e : e - 2);
    // Only a shape's edges are found by their address.
    EXPECT_EQ(dataGetEdgeIndex(tree, edge), e < 2 ? -1 : e) << e;
  }
  // With 14 edges the valid numbers are 0 to 27, so 28 is the first to give null.
  EXPECT_EQ(dataGetEdge(tree, 2 * total), nullptr);
  EXPECT_EQ(dataGetEdge(tree, -1), nullptr);
}

// ---------------------------------------------------------------------------
// Facets

TEST(Facets, GlobalNumbersRoundTripAndEndInNull) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::openBox();
  // The polyline has no facets and the box sits one group down; neither may disturb the count,
  // which goes on from 5 to 6 between the two shapes.
  GEN3D* tree = k.keep(testkit::groupOf({a, testkit::polyline(3), testkit::groupOf({b})}));
  const int total = dataGetNumFacets(tree);
  ASSERT_EQ(total, 6 + 5);
  for (int f = 0; f < total; ++f) {
    int* facet = dataGetFacet(tree, f);
    ASSERT_NE(facet, nullptr) << f;
    // A facet's address is that of its point count; the point numbers follow it.
    EXPECT_EQ(*facet, 4);
    EXPECT_EQ(dataGetFacetIndex(tree, facet), f);
    EXPECT_EQ(dataGetFacetShape(tree, f), f < 6 ? a : b);
    GEN3D* node = nullptr;
    // Global facet 8 is facet 2 of the box, after the six of the cube.
    EXPECT_EQ(dataGetFacetLocalIndex(tree, facet, &node), f < 6 ? f : f - 6);
    EXPECT_EQ(node, f < 6 ? a : b);
  }
  EXPECT_EQ(dataGetFacet(tree, total), nullptr);
  EXPECT_EQ(dataGetFacetShape(tree, total), nullptr);
  // An address inside a facet is not a facet's.
  EXPECT_EQ(dataGetFacetIndex(tree, dataGetFacet(tree, 0) + 1), -1);
}

// ---------------------------------------------------------------------------
// Counts and arrays

TEST(Counts, ControlTreesCountWhereTheTraversalEntersThem) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* smooth = testkit::grid(1, 1);
  GEN3D* curve = testkit::polyline(3);
  GEN3D* tree = k.keep(testkit::groupOf({smooth, curve, querytest::camera()}));
  // The control object is itself a group, so the traversal has to enter it and go through its two
  // members in place of the mesh.
  k.link(smooth, testkit::groupOf({testkit::unitCube(), testkit::polyline(2)}));
  // The control cube gives 12 edges and the control polyline 1, and the curve beside the mesh
  // gives 2. The mesh's own edges are not counted.
  EXPECT_EQ(dataGetNumEdges(tree), 12 + 1 + 2);
  // Facets are counted without entering control trees.
  EXPECT_EQ(dataGetNumFacets(tree), 1);
  EXPECT_EQ(dataGetNumShapes(tree), 2);
  // The cube and polyline under the control group stand in for the mesh, and the curve makes
  // three.
  EXPECT_EQ(dataGetNumShapesAndCtrlShapes(tree), 3);

  ARRAY shapes = dataGetAllShapes(tree);
  ASSERT_EQ(arraySize(shapes), 2);
  EXPECT_EQ(shapes[0], smooth);
  EXPECT_EQ(shapes[1], curve);
  // Nodes: the root, the control group and its two members, the curve, the
  // camera.
  ARRAY nodes = dataGetAllGEN3D(tree);
  EXPECT_EQ(arraySize(nodes), 6);
  EXPECT_EQ(nodes[0], tree);
  // The control group takes the mesh's place in the list; the mesh itself does not appear.
  EXPECT_EQ(nodes[1], rep(smooth)->ctrl);

  // The curve is listed on its own although it is already inside tree. Results are joined without
  // removing duplicates, giving 2 + 1 shapes and 6 + 1 nodes.
  void* pair[] = {tree, curve};
  ARRAY trees = ListToArray(2, pair);
  ARRAY allShapes = dataGetShapesArray(trees);
  ASSERT_EQ(arraySize(allShapes), 3);
  EXPECT_EQ(allShapes[2], curve);
  ARRAY allNodes = dataGetGEN3DArray(trees);
  EXPECT_EQ(arraySize(allNodes), 7);
  EXPECT_EQ(dataGetShapesArray(nullptr), nullptr);
  // Frees the lists only; the objects in them still belong to the Keeper.
  for (ARRAY a : {shapes, nodes, trees, allShapes, allNodes}) Free(a);
}

// ---------------------------------------------------------------------------
// Scene lookups

class Scene : public ::testing::Test {
 protected:
  // The objects go to the window's scene in index order, which is the order the neighbour lookups
  // follow.
  void SetUp() override {
    for (int i = 0; i < 4; ++i) {
      objs[i] = testkit::polyline(2);
      kyrelhost::addToScene(window.get(), objs[i]);
    }
  }
  testkit::WindowScope window;
  GEN3D* objs[4];
};

TEST_F(Scene, NextAndPreviousWrapAndSkipLockedObjects) {
  // Starting from the last object, the next one has to wrap round to the first.
  window->currentObject = objs[3];
  EXPECT_EQ(NextOrPrevGEN3D(true), objs[0]);
  EXPECT_EQ(NextOrPrevGEN3D(false), objs[2]);
  objs[0]->status |= kStatusLocked;
  objs[2]->status |= kStatusLocked;
  // With 0 and 2 locked, object 1 is the only neighbour left, so both directions must reach it.
  EXPECT_EQ(NextOrPrevGEN3D(true), objs[1]);
  EXPECT_EQ(NextOrPrevGEN3D(false), objs[1]);
  objs[1]->status |= kStatusLocked;
  // The current object is never its own neighbour: when the others are locked the answer is null,
  // not objs[3].
  EXPECT_EQ(NextOrPrevGEN3D(true), nullptr);
  // A current object outside the visible scene has no neighbours.
  objs[3]->status &= ~kStatusVisible;
  // Unlocking object 1 provides a candidate again, so the null below can only come from the hidden
  // current object.
  objs[1]->status &= ~kStatusLocked;
  EXPECT_EQ(NextOrPrevGEN3D(true), nullptr);
}

TEST_F(Scene, ShapeByDateSearchesTheSceneOrTheGivenTrees) {
  // A null array means the whole scene; a given array replaces the scene, and objects outside its
  // trees are not found.
  EXPECT_EQ(dataGetShapeByDate(objs[2]->created, nullptr), objs[2]);
  void* one[] = {objs[1]};
  ARRAY trees = ListToArray(1, one);
  EXPECT_EQ(dataGetShapeByDate(objs[2]->created, trees), nullptr);
  EXPECT_EQ(dataGetShapeByDate(objs[1]->created, trees), objs[1]);
  Free(trees);
  uint32_t unused = 0;
  // One more than the largest date in use, so no object can carry it.
  for (GEN3D* o : objs) unused = std::max(unused, o->created + 1);
  EXPECT_EQ(dataGetShapeByDate(unused, nullptr), nullptr);
}

TEST_F(Scene, DecorVisibility) {
  // Without decor both answers are false: the two calls are not opposites of each other.
  EXPECT_FALSE(dataDecorIsVisible());
  EXPECT_FALSE(dataDecorIsNotVisible());
  GEN3D* decor[2] = {objs[0], objs[1]};
  // The window borrows a local array, so the pointer is cleared again before the test returns.
  window->decor = decor;
  window->decorCount = 2;
  EXPECT_TRUE(dataDecorIsVisible());
  EXPECT_FALSE(dataDecorIsNotVisible());
  objs[1]->status &= ~kStatusVisible;
  // With one object shown and one hidden both answers are true, as each call asks whether at least
  // one object qualifies.
  EXPECT_TRUE(dataDecorIsVisible());
  EXPECT_TRUE(dataDecorIsNotVisible());
  window->decor = nullptr;
  window->decorCount = 0;
}

// ---------------------------------------------------------------------------
// The context stack under a fatal error

// Out of memory at every allocation of a nesting query inside a tool: the
// tool fails, the host releases its set, and the context stack is left as
// before (nothing kept alive, nothing freed under the kernel's feet), so
// the next queries still answer.
TEST(ContextStack, FatalErrorInsideAQueryLeavesTheStackAsBefore) {
  testkit::WindowScope window;
  Keeper k;
  GEN3D* tree = k.keep(testkit::groupOf({testkit::unitCube(), querytest::camera(), testkit::polyline(3)}));
  // Selects one point, so that the first query inside the tool has a real selection to work
  // through.
  Ajoute_point_occur(tree, occurGetPoint(tree, 2));
  const int tool = kyrelhost::registerTool("query-oom", "", nullptr);
  int failures = 0;
  // Each pass makes a later allocation fail, which moves the error through the three queries. Once
  // failAt passes the number of allocations made, the tool runs to its end.
  for (long failAt = 1; failAt < 20; ++failAt) {
    testkit::LeakGuard guard;
    const auto outcome = kyrelhost::runTool(tool, [&] {
      // Lives inside the lambda, so the forced failure is over before the queries that check the
      // state afterwards.
      testkit::ScopedAllocFailure fail(failAt);
      POINT3D* copies = nullptr;
      int n = 0;
      // The arrays are not freed here: they belong to the tool's own set, and the leak check after
      // the run shows that it was released.
      dataGetAllVertexOccur(tree, &copies, &n);
      dataGetAllVertex(tree, &n);
      dataGetAllEdges(tree, &n);
    });
    if (outcome == kyrelhost::ToolOutcome::FatalError) ++failures;
    EXPECT_EQ(guard.leaked(), 0) << failAt;
    int n = 0;
    POINT3D* all = dataGetAllVertex(tree, &n);
    // Eight cube points, three camera points and three curve points.
    EXPECT_EQ(n, 14) << failAt;
    Free(all);
    // Number 9 falls on the camera, so this lookup has to pass the cube and enter a second kind of
    // node to find it again.
    EXPECT_EQ(dataGetVertexIndex(tree, occurGetPoint(tree, 9)), 9) << failAt;
  }
  // Makes sure that the loop did hit fatal errors; if no allocation failed, the checks above would
  // prove nothing.
  EXPECT_GT(failures, 2);
}

}  // namespace
