// Control curves of quad-smoothed objects: the curves against the smoothed
// points, the choice of edges, edited curves written back (and refused),
// crease angles, and the NURBS conversion leaving the caller's mesh alone.
#include <cmath>
#include <cstring>
#include <vector>

#include "geokern/attributes.h"
#include "geokern/group.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/vecmath.h"
#include "quadsmooth_fixture.h"

namespace {

using namespace quadtest;

// Bound for points evaluated on a curve, where rounding enters. Values that are stored or must
// stay put are compared with a tolerance of 0 or a distance of exactly 0.0.
constexpr double kTol = 1e-4;
// The only span of a cubic Bezier curve in NURBS form.
constexpr int kBezierSpan = 3;

// An object that is no group comes back as a list of one, so callers treat a single curve and a
// group alike. Only direct children are listed, so nested groups need one call per level. The
// pointers are borrowed, and obj must not be null.
std::vector<GEN3D*> childrenOf(GEN3D* obj) {
  std::vector<GEN3D*> out;
  if (!(obj->status & kKindGroup)) return {obj};
  for (GEN3D* c = static_cast<GROUP3D*>(obj)->child; c; c = c->next) out.push_back(c);
  return out;
}

// Edits made through this pointer are what the update functions later read, so it reaches the
// curve's own data and not a copy. The cast is unchecked: pass only objects that carry a NURBS.
NURBS* nurbsOf(GEN3D* curve) { return static_cast<NURBS*>(GetNURBSObjREP3D(curve)); }

// Holds only for a degree 3 curve with four control points, whose knots are clamped at both ends
// so that t runs from 0 to 1 over one span. Check degree and point count before calling it on a
// new curve.
POINT3D at(const NURBS* n, double t) {
  POINT3D p;
  Calcul_Point_Segment_NURBS(&p, n, kBezierSpan, t);
  return p;
}

// Copies the points, so the result still shows the old positions after an update has changed the
// object in place.
std::vector<POINT3D> pointsOf(GEN3D* obj) { return {rep(obj)->points, rep(obj)->points + rep(obj)->numPts}; }

class ControlCurves : public QuadTest {};

TEST_F(ControlCurves, CubeCurvesRunThroughTheSmoothedEdges) {
  testkit::ObjectPtr obj(NewMeshSmoothREP3D(testkit::unitCube(), kSchemeQuad, 2, 0, 0));
  ASSERT_TRUE(obj);
  REP3D* c = ctrlOf(obj.get());
  // Rank 2 halves each control edge twice: 4 steps, hence 3 inner points per edge.
  const int m = 4;
  testkit::ObjectPtr curves(SmoothCtrlGEN3D(obj.get(), 0));
  ASSERT_TRUE(curves);
  const std::vector<GEN3D*> list = childrenOf(curves.get());
  ASSERT_EQ(list.size(), 12u);
  // Twelve curves that together cover twelve edge numbers cannot name an edge twice, so the count
  // and these flags prove one curve per edge.
  std::vector<bool> seen(12, false);
  for (GEN3D* k : list) {
    // gridRow carries the number of the control edge a curve belongs to. The write-back relies on
    // it, so the position in the list need not match the edge.
    const int e = rep(k)->gridRow;
    ASSERT_TRUE(e >= 0 && e < 12);
    seen[size_t(e)] = true;
    const NURBS* n = nurbsOf(k);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->degree, 3);
    ASSERT_EQ(n->numPts, 4);
    // The curve joins the edge's end points and passes through the inner
    // points of the smoothed mesh.
    EXPECT_TRUE(near(at(n, 0), c->points[c->edges[e].first], kTol)) << e;
    EXPECT_TRUE(near(at(n, 1), c->points[c->edges[e].second], kTol)) << e;
    // The inner points of an edge lie in one run, ordered from its first end to its second. With m
    // = 4, point first is at t = 1/4 and point first + 2 at t = 3/4.
    const int first = record(obj.get())->poles[e].index;
    for (int j = 1; j < m; ++j)
      EXPECT_TRUE(near(at(n, double(j) / m), rep(obj.get())->points[first + j - 1], kTol)) << e << " " << j;
  }
  for (int e = 0; e < 12; ++e) EXPECT_TRUE(seen[size_t(e)]) << e;
}

TEST_F(ControlCurves, EditedCurveMovesOnlyItsEdgesInnerPoints) {
  testkit::ObjectPtr obj(NewMeshSmoothREP3D(testkit::unitCube(), kSchemeQuad, 2, 0, 0));
  testkit::ObjectPtr curves(SmoothCtrlGEN3D(obj.get(), 0));
  ASSERT_TRUE(curves);
  GEN3D* edited = childrenOf(curves.get())[5];
  const int e = rep(edited)->gridRow;
  NURBS* n = nurbsOf(edited);
  // Only the two middle poles move. The end poles sit on control points shared with other edges,
  // so they are left alone.
  n->ctrlPts[1].z += 0.5f;
  n->ctrlPts[2].x -= 0.25f;
  const std::vector<POINT3D> before = pointsOf(obj.get());
  const int first = record(obj.get())->poles[e].index;

  UpdateGEN3DBySmoothCtrl(obj.get(), curves.get());

  const std::vector<POINT3D> after = pointsOf(obj.get());
  ASSERT_EQ(after.size(), before.size());
  for (int i = 0; i < int(after.size()); ++i) {
    // The edge's three inner points are first to first + 2. Point first + 1, for example, must lie
    // at t = 2/4 on the edited curve, while a point outside the run must not move at all.
    const bool inner = i >= first && i < first + 3;
    if (inner) EXPECT_TRUE(near(after[size_t(i)], at(n, double(i - first + 1) / 4), kTol)) << i;
    else EXPECT_EQ(dist(after[size_t(i)], before[size_t(i)]), 0.0) << i;
  }
  // The record must take over the edited poles exactly, not just the points computed from them.
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(near(record(obj.get())->poles[e].poles[k], n->ctrlPts[k], 0)) << k;
}

// Curves that cannot be a control edge's Bezier curve change nothing.
TEST_F(ControlCurves, UnfitCurvesAreRefused) {
  testkit::ObjectPtr obj(NewMeshSmoothREP3D(testkit::unitCube(), kSchemeQuad, 2, 0, 0));
  const std::vector<POINT3D> before = pointsOf(obj.get());
  const POINT3D five[5] = {P(0, 0, 0), P(0, 0, 0.3), P(0.5, 0, 2), P(0.7, 0, 0.3), P(1, 0, 0)};
  const POINT3D four[4] = {P(0, 0, 0), P(0, 0, 3), P(1, 0, 3), P(1, 0, 0)};
  // Each row has one defect. The control cube's edges are numbered 0 to 11, while the rank 2 mesh
  // has 6 x 16 quads and so 192 edges: 40 is a valid number there but not in the control mesh.
  struct Case {
    const char* name;
    GEN3D* curve;
    int edge;
  } cases[] = {
      {"five control points", NURBS_2_REP3D(Creer_NURBS(3, five, 5), 4, nullptr), 0},
      {"degree 2", NURBS_2_REP3D(Creer_NURBS(2, four, 4), 4, nullptr), 0},
      {"edge of the smoothed mesh only", NURBS_2_REP3D(Creer_NURBS(3, four, 4), 4, nullptr), 40},
      {"negative edge", NURBS_2_REP3D(Creer_NURBS(3, four, 4), 4, nullptr), -1},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    testkit::ObjectPtr curve(k.curve);
    ASSERT_TRUE(curve);
    rep(curve.get())->gridRow = k.edge;
    // Cleared for each case, so that a message left by the previous refusal cannot pass for this
    // one.
    errSetStrError("");
    UpdateGEN3DBySmoothCtrl(obj.get(), curve.get());
    EXPECT_STRNE(errGetLongError(), "");
    for (int i = 0; i < int(before.size()); ++i) EXPECT_EQ(dist(rep(obj.get())->points[i], before[size_t(i)]), 0.0);
  }
}

TEST_F(ControlCurves, SelectionFlagsChooseEdgesByMarkedFacets) {
  // A cube edge borders two facets. With only facet 0 marked, its 4 sides each have one marked and
  // one unmarked neighbour: "any" and "one" give 4, "all" gives 0. With every facet marked, both
  // neighbours count, so "any" and "all" give 12 and "one" gives 0.
  struct Case {
    const char* name;
    bool allMarked;
    int flags;
    size_t curves;
  } cases[] = {
      {"unselected", false, 0, 12},          {"any candidate", false, 0x18, 4}, {"all facets marked", false, 0x28, 0},
      {"one facet marked", false, 0x48, 4},  {"every facet, any", true, 0x18, 12},
      {"every facet, all", true, 0x28, 12},  {"every facet, one", true, 0x48, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    testkit::ObjectPtr obj(NewMeshSmoothREP3D(testkit::unitCube(), kSchemeQuad, 1, 0, 0));
    REP3D* c = ctrlOf(obj.get());
    // The marks go on the control mesh, before the curves are asked for, because the choice is
    // made among control edges.
    for (int f = 0; f < c->numFacets; ++f)
      if (k.allMarked || f == 0) MarkOccurREP3D(c, kOccurFacet, f, kTagSubdivEdge);
    testkit::ObjectPtr curves(SmoothCtrlGEN3D(obj.get(), k.flags));
    // When no edge is chosen the result may be null, which counts here as zero curves.
    EXPECT_EQ(curves ? childrenOf(curves.get()).size() : 0u, k.curves);
  }
}

TEST_F(ControlCurves, TreesMirrorGroupsAndSkipWhatIsNotSmoothed) {
  // A group with a smoothed cube, a plain mesh and a light: one child.
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  testkit::ObjectPtr tree(testkit::groupOf(
      {NewMeshSmoothREP3D(testkit::unitCube(), kSchemeQuad, 1, 0, 0), testkit::unitCube(), light}));
  testkit::ObjectPtr curves(SmoothCtrlGEN3D(tree.get(), 0));
  ASSERT_TRUE(curves);
  ASSERT_TRUE(curves->status & kKindGroup);
  const std::vector<GEN3D*> kids = childrenOf(curves.get());
  // The result nests two levels: the outer group mirrors the tree, and its one child is the group
  // of the cube's twelve curves.
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(childrenOf(kids[0]).size(), 12u);
  testkit::ObjectPtr plain(testkit::unitCube());
  EXPECT_EQ(SmoothCtrlGEN3D(plain.get(), 0), nullptr);

  // Written back through the mirrored tree.
  NURBS* n = nurbsOf(childrenOf(kids[0])[0]);
  n->ctrlPts[1].y += 1;
  GEN3D* smoothed = childrenOf(tree.get())[0];
  const int e = rep(childrenOf(kids[0])[0])->gridRow;
  UpdateGEN3DBySmoothCtrl(tree.get(), curves.get());
  EXPECT_TRUE(near(record(smoothed)->poles[e].poles[1], n->ctrlPts[1], 0));

  // Explicit pole arrays: kNoPoleIndex entries are skipped, curves carry their
  // edge, one array per leaf.
  testkit::ObjectPtr line(testkit::polyline(4));
  // Entry 0 keeps the kNoPoleIndex that a fresh array starts with, so it yields no curve. The
  // other two do, and their curves carry the array positions 1 and 2, not the index values 2 and
  // 5.
  POLES_N_INDEX* poles = AllocPOLES_N_INDEX(3, nullptr);
  poles[1].index = 2;
  poles[2].index = 5;
  for (int k = 0; k < 4; ++k) poles[1].poles[k] = poles[2].poles[k] = P(k, 1, 0);
  // Both leaves share one array, so it is freed once at the end. The counter moves on by one array
  // per leaf and ends at 2.
  POLES_N_INDEX* arrays[2] = {poles, poles};
  int counter = 0;
  testkit::ObjectPtr pair(testkit::groupOf({Copy_GEN3D(line.get()), Copy_GEN3D(line.get())}));
  testkit::ObjectPtr made(SmoothCtrlGEN3DCurve(pair.get(), arrays, &counter, 3));
  EXPECT_EQ(counter, 2);
  ASSERT_TRUE(made);
  for (GEN3D* leaf : childrenOf(made.get())) {
    const std::vector<GEN3D*> each = childrenOf(leaf);
    ASSERT_EQ(each.size(), 2u);
    EXPECT_EQ(rep(each[0])->gridRow, 1);
    EXPECT_EQ(rep(each[1])->gridRow, 2);
    EXPECT_EQ(rep(each[0])->numPts, 4);  // three steps
  }
  FreePOLES_N_INDEX(poles);
}

TEST_F(ControlCurves, SmoothedCurveTakesItsEditedCurves) {
  GEN3D* ctrl = curve({P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0)}, true);
  testkit::ObjectPtr obj(NewQuarnSmoothREP3D(ctrl, 1, 0, 0));
  ASSERT_TRUE(obj);
  testkit::ObjectPtr curves(SmoothCtrlGEN3D(obj.get(), 0));
  ASSERT_TRUE(curves);
  ASSERT_EQ(childrenOf(curves.get()).size(), 3u);
  GEN3D* edited = childrenOf(curves.get())[1];
  NURBS* n = nurbsOf(edited);
  // Rank 1 gives two steps and a single inner point per edge, at t = 0.5. Pole 2 weighs 3/8 there,
  // so this edit must show in that point.
  n->ctrlPts[2].z = 2;
  const std::vector<POINT3D> before = pointsOf(obj.get());
  const int first = record(obj.get())->poles[rep(edited)->gridRow].index;

  UpdateGEN3DBySmoothCtrlCurve(ctrl, obj.get(), curves.get(), 3);  // not the rank's two steps
  EXPECT_EQ(pointsOf(obj.get()).size(), before.size());
  EXPECT_EQ(dist(rep(obj.get())->points[first], before[size_t(first)]), 0.0);

  UpdateGEN3DBySmoothCtrlCurve(ctrl, obj.get(), curves.get(), 2);
  // Stops the test if the count changed, since the loop below indexes both point lists together.
  ASSERT_EQ(rep(obj.get())->numPts, int(before.size()));
  for (int i = 0; i < int(before.size()); ++i) {
    if (i == first) EXPECT_TRUE(near(rep(obj.get())->points[i], at(n, 0.5), kTol));
    else EXPECT_EQ(dist(rep(obj.get())->points[i], before[size_t(i)]), 0.0) << i;
  }
}

// ---- Crease angles ----------------------------------------------------------------------

TEST_F(ControlCurves, OptimumAngleOfMeshes) {
  testkit::ObjectPtr cube(testkit::unitCube());
  testkit::ObjectPtr flat(grid(3, 2));
  // Neighbouring facets of a cube meet at a right angle, and the result stays 0.1 below the
  // smallest angle found. A flat mesh has no bend and gives 0 rather than a negative value.
  EXPECT_NEAR(Get_angle_optimum(rep(cube.get())), kHalfPi - 0.1, 1e-5);
  EXPECT_EQ(Get_angle_optimum(rep(flat.get())), 0.0);
  // A 'smnf' stamp of another size is not read; one of the right size is.
  const POINT3D up[6] = {P(0, 0, 1), P(0, 0, 1), P(0, 0, 1), P(0, 0, 1), P(0, 0, 1), P(0, 0, 1)};
  stampInsert(cube.get(), fourcc("smtc"), fourcc("smnf"), up, 2 * int(sizeof(POINT3D)));
  EXPECT_NEAR(Get_angle_optimum(rep(cube.get())), kHalfPi - 0.1, 1e-5);
  // Six equal normals, one per facet, make every bend zero although the cube's geometry is
  // unchanged, which shows that the stamp replaces the computed normals.
  stampInsert(cube.get(), fourcc("smtc"), fourcc("smnf"), up, 6 * int(sizeof(POINT3D)));
  EXPECT_EQ(Get_angle_optimum(rep(cube.get())), 0.0);
}

TEST_F(ControlCurves, OptimumAngleOfCurveTrees) {
  GEN3D* square = curve({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, false);
  testkit::ObjectPtr two(curve({P(0, 0, 0), P(1, 0, 0)}, true));
  EXPECT_NEAR(Get_angle_optimum_curve(square, 0), kHalfPi - 0.1, 1e-5);
  // A segment of two points has no corner to lower the starting value of pi, so only the margin of
  // 0.1 comes off.
  EXPECT_NEAR(Get_angle_optimum_curve(two.get(), 0), kPi - 0.1, 1e-5);
  // A light in the group has no angle and does not lower the minimum.
  testkit::ObjectPtr group(testkit::groupOf({square, Init_GEN3D(kKindSpot, nullptr)}));
  // The margin is taken off once per level: the square gives pi/2 - 0.1, and the group takes
  // another 0.1 from that.
  EXPECT_NEAR(Get_angle_optimum_curve(group.get(), 0), kHalfPi - 0.2, 1e-5);
}

TEST_F(ControlCurves, SmoothAngleBreaksAllOrNoEdgesAndTheAttributeWins) {
  testkit::ObjectPtr cube(testkit::unitCube());
  struct Case {
    double angle;
    // Every edge of the cube bends by pi/2, about 1.571. The limit 2.0 lies above that and 1.0
    // below, so the edges all fall on the same side and exactly one flag is set.
    char all, none;
  } cases[] = {{2.0, 1, 0}, {1.0, 0, 1}};
  for (const Case& k : cases) {
    // 9 is neither expected value, so a flag that was not written shows up.
    char all = 9, none = 9;
    Smooth_angle(rep(cube.get()), k.angle, &all, &none);
    EXPECT_EQ(all, k.all) << k.angle;
    EXPECT_EQ(none, k.none) << k.angle;
  }
  const float kept = 2.0f;
  ATTR_CHUNK* chunk = attrAddAttribute(nullptr, fourcc("asmo"), fourcc("GENE"), &kept);
  attrSetAttribute_GEN3D(cube.get(), chunk, kAttrStampClass, kAttrStampName);
  Free(chunk);
  // The flags start as the passed angle of 1.0 would leave them. They flip only if the attribute's
  // 2.0 is used instead.
  char all = 0, none = 1;
  Smooth_angle(rep(cube.get()), 1.0, &all, &none);
  EXPECT_EQ(all, 1);
  EXPECT_EQ(none, 0);
}

// ---- NURBS conversion ----------------------------------------------------------------------

TEST_F(ControlCurves, NurbsConversionLeavesTheMeshTheCallers) {
  GEN3D* pentagon = shape({P(0, 0, 0), P(2, 0, 0), P(3, 1, 0), P(1, 2, 0), P(-1, 1, 0)}, {5, 0, 1, 2, 3, 4});
  testkit::ObjectPtr five(pentagon);
  testkit::ObjectPtr cube(testkit::unitCube());
  // A first run of both conversions, before the leak guard starts, so that anything allocated once
  // and kept is not counted as a leak.
  for (GEN3D* mesh : {cube.get(), five.get()}) Free_GEN3D(SmoothGEN3DWithNurbs(rep(mesh), 2));
  const std::vector<POINT3D> before = pointsOf(cube.get());
  // The progress display's texts are a bounded cache of their own.
  testkit::ScopedNoProgressSlots quiet;
  testkit::LeakGuard guard;
  // One Coons surface per facet, the cube left as it was.
  GEN3D* surfaces = SmoothGEN3DWithNurbs(rep(cube.get()), 2);
  ASSERT_NE(surfaces, nullptr) << errGetLongError();
  const std::vector<GEN3D*> six = childrenOf(surfaces);
  EXPECT_EQ(six.size(), 6u);
  for (GEN3D* surface : six) EXPECT_TRUE(surface->status & kStatusNurbs);
  Free_GEN3D(surfaces);
  // A pentagon gives its five-sided Coons surface: one sector patch per
  // side over NURBS curves, neighbours welded in order where they join.
  GEN3D* fill = SmoothGEN3DWithNurbs(rep(five.get()), 2);
  ASSERT_NE(fill, nullptr) << errGetLongError();
  const std::vector<GEN3D*> sectors = childrenOf(fill);
  // Five sides start as five sectors. At least one weld leaves fewer than five, and at least two
  // must remain.
  EXPECT_GE(sectors.size(), 2u);
  EXPECT_LT(sectors.size(), 5u);
  for (GEN3D* sector : sectors) EXPECT_TRUE(sector->status & kStatusNurbs);
  Free_GEN3D(fill);
  // A refused conversion runs inside the guard too, so it must return null without leaving memory
  // behind.
  EXPECT_EQ(SmoothGEN3DWithNurbs(rep(cube.get()), 0), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
  EXPECT_EQ(pointsOf(cube.get()).size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(dist(rep(cube.get())->points[i], before[i]), 0.0);
  // The control flag and the closed mesh show that the conversion has not turned the caller's cube
  // into a control mesh or cut it open.
  EXPECT_FALSE(cube->status & kCtrlSmoothing);
  EXPECT_TRUE(testkit::isClosedMesh(cube.get()));
}

}  // namespace
