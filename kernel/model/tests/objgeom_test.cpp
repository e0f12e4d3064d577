// Box centres, matrices applied to object trees, border length and
// closedness, and curve-on-curve projection.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/linalg.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/objgeom.h"
#include "geokern/occur.h"
#include "geometry_fixture.h"

using namespace geomtest;

namespace {

// Builds a matrix for column vectors: ones on the diagonal and the offset in the last column, at
// m[row][3]. The empty initialiser matters, because only the diagonal and that column are written
// afterwards.
MAT4x4 translationBy(double x, double y, double z) {
  MAT4x4 m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
  m.m[0][3] = x, m.m[1][3] = y, m.m[2][3] = z;
  return m;
}

// The three points are chosen so that the two notions of centre differ: their mean is about (6.67,
// 1.33, 0), while the box from (0,0,0) to (10,4,0) has its middle at (5, 2, 0).
TEST(Centres, BoxCentreNotMeanOfPoints) {
  GEN3D* curve = curveFrom({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}}, true);
  POINT3D c;
  EXPECT_TRUE(near3(*GC_GEN3D(&c, curve), {5, 2, 0}));
  GEN3D* list[1] = {curve};
  EXPECT_TRUE(near3(*GC_Group_GEN3D(&c, list, 1), {5, 2, 0}));
  // The first entry is the count, followed by that many point indices: here two points, 0 and 2,
  // which span the whole box.
  const int picked[] = {2, 0, 2};
  EXPECT_TRUE(near3(*Cg_points_forme(&c, curve, picked), {5, 2, 0}));
  Free_GEN3D(curve);
}

TEST(Centres, FacetsAndSelections) {
  GEN3D* cube = testkit::unitCube();
  POINT3D c;
  EXPECT_TRUE(near3(*GC_Facet_REP3D(&c, cube, rep(cube)->facets), {0.5f, 0, 0.5f}));
  // Points 0 and 6 are opposite corners, (0,0,0) and (1,1,1), so two points are enough to give the
  // centre of the cube.
  const int picked[] = {2, 0, 6};
  EXPECT_TRUE(near3(*Cg_points_forme(&c, cube, picked), {0.5f, 0.5f, 0.5f}));
  const int* front = BOXtoFACES();  // corners 0 4 5 1: z = zmax
  EXPECT_TRUE(near3(*GC_Facet_Box_GEN3D(&c, cube, front), {0.5f, 0.5f, 1}));
  // The occurrence centre takes no index list; it relies on tags held by the shape, so both points
  // must be marked before the call.
  MarkOccurREP3D(rep(cube), kOccurPoint, 1, kTagSelected);
  MarkOccurREP3D(rep(cube), kOccurPoint, 7, kTagSelected);
  EXPECT_TRUE(near3(*Centre_geometrique_occur(&c, cube), {0.5f, 0.5f, 0.5f}));
  Free_GEN3D(cube);
}

// An empty selection or empty object set centres on the origin, the
// mid-point of the empty box's bounds.
TEST(Centres, EmptyBoxGivesTheOrigin) {
  // Starts away from the origin, so a call that left the result untouched would fail the check.
  POINT3D c{1, 1, 1};
  EXPECT_TRUE(near3(*GC_Group_GEN3D(&c, nullptr, 0), {0, 0, 0}));
}

// A controlled shape moves with its control object and the geometry of its
// control record; the local frame's origin moves and its axis slots move
// as points.
TEST(ApplyMatrix, TranslatesControlledShapeWithItsControlData) {
  GEN3D* shape = testkit::unitCube();
  REP3D* r = rep(shape);
  r->ctrl = testkit::unitCube();
  auto* info = static_cast<EXTRUDE_INFO*>(Alloc(1, sizeof(EXTRUDE_INFO)));
  // The anchor, its flag and the status bit below are all set before the matrix is applied; the
  // anchor then goes from (5,5,5) to (6,7,8).
  info->hasAnchor = 1;
  info->anchor = POINT3D{5, 5, 5};
  r->ctrlInfo = info;
  shape->status |= kCtrlExtrusion;
  // Copied beforehand because the matrix changes the shape in place. All four slots are expected
  // to gain the full offset, whereas pure directions would ignore a translation.
  const POINT3D frame[4] = {r->frame[0], r->frame[1], r->frame[2], r->frame[3]};
  const MAT4x4 m = translationBy(1, 2, 3);
  ApplyMatrix2GEN3D(shape, &m);
  EXPECT_TRUE(near3(r->points[0], {1, 2, 3}));
  EXPECT_TRUE(near3(rep(r->ctrl)->points[6], {2, 3, 4}));
  EXPECT_TRUE(near3(info->anchor, {6, 7, 8}));
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(near3(r->frame[k], {frame[k].x + 1, frame[k].y + 2, frame[k].z + 3})) << k;
  Free_GEN3D(shape);
}

// The control points of a NURBS curve move through control-point mode,
// which is left as it was.
TEST(ApplyMatrix, NurbsCurveMovesItsControlPoints) {
  const POINT3D ctrl[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
  GEN3D* curve = curveFrom({{0, 0, 0}, {3, 1, 0}}, true);
  rep(curve)->nurbs = Creer_NURBS(3, ctrl, 4);
  curve->status |= kStatusNurbs;
  const MAT4x4 m = translationBy(0, 0, 7);
  ApplyMatrix2GEN3D(curve, &m);
  const NURBS* n = static_cast<const NURBS*>(rep(curve)->nurbs);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(near3(n->ctrlPts[i], {ctrl[i].x, ctrl[i].y, 7})) << i;
  // The curve's own polyline point keeps z = 0 while the control points rise to z = 7: applying
  // the matrix does not recompute or move the polyline.
  EXPECT_TRUE(near3(rep(curve)->points[1], {3, 1, 0}));
  EXPECT_FALSE(curve->status & kStatusCtrlPoints);
  Free_GEN3D(curve);
}

TEST(ApplyMatrix, LightsAndCamerasMoveTheirControlPoints) {
  GEN3D* cam = Init_GEN3D(kKindCamera, nullptr);
  auto* c = static_cast<CAMERA3D*>(cam);
  c->eye = {0, 0, 10};
  c->third = {1, 0, 0};
  // The camera is reached only through the group, which shows that the matrix descends into
  // members. Freeing the group at the end also covers the camera.
  GEN3D* group = testkit::groupOf({testkit::polyline(2), cam});
  const MAT4x4 m = translationBy(1, 1, 1);
  ApplyMatrix2GEN3D(group, &m);
  EXPECT_TRUE(near3(c->eye, {1, 1, 11}));
  // The test never sets the target, so this expects it to start at the origin after
  // initialisation.
  EXPECT_TRUE(near3(c->target, {1, 1, 1}));
  EXPECT_TRUE(near3(c->third, {2, 1, 1}));
  Free_GEN3D(group);
}

// An edge counts only when a single facet uses it. The lone square has four such unit edges, the
// cube has none, and the box with its missing side has the four around the opening.
TEST(Perimeter, BorderEdgesOnly) {
  GEN3D* square = shapeFrom({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3});
  GEN3D* cube = testkit::unitCube();
  GEN3D* box = testkit::openBox();
  EXPECT_NEAR(PerimetreForme(square), 4, 1e-6);
  EXPECT_NEAR(PerimetreForme(cube), 0, 1e-6);
  EXPECT_NEAR(PerimetreForme(box), 4, 1e-6);
  for (GEN3D* s : {square, cube, box}) Free_GEN3D(s);
}

TEST(Closed, EveryEdgeBetweenTwoFacets) {
  GEN3D* cube = testkit::unitCube();
  GEN3D* box = testkit::openBox();
  GEN3D* curve = testkit::circle(5, 1);
  EXPECT_TRUE(IsClosed(cube));
  EXPECT_FALSE(IsClosed(box));
  // A curve has no facets on either side of its edges, so it is not closed in this sense, even
  // when its points form a loop.
  EXPECT_FALSE(IsClosed(curve));
  for (GEN3D* s : {cube, box, curve}) Free_GEN3D(s);
}

// Three points above a straight line are projected down onto it, between
// its two ends.
TEST(CurveOnCurve, ProjectsAlongTheInPlaneNormals) {
  GEN3D* c1 = curveFrom({{-5, 5, 0}, {0, 6, 0}, {5, 5, 0}}, true);
  GEN3D* c2 = curveFrom({{-10, 0, 0}, {10, 0, 0}}, true);
  GEN3D* out = Interpole_C1_on_C2(c1, c2);
  // A fatal check, as is the point count below: going on would dereference null or index past the
  // end of the points.
  ASSERT_NE(out, nullptr);
  const REP3D* r = rep(out);
  // Five points are the two ends of the target line plus one projection for each of the three
  // source points.
  ASSERT_EQ(r->numPts, 5);
  EXPECT_TRUE(near3(r->points[0], {-10, 0, 0}));
  EXPECT_TRUE(near3(r->points[4], {10, 0, 0}));
  // Strictly rising x shows that the projections are sorted along the target line, with no
  // duplicates, not even of its ends.
  for (int i = 1; i < 5; ++i) {
    EXPECT_NEAR(r->points[i].y, 0, 1e-5);
    EXPECT_GT(r->points[i].x, r->points[i - 1].x);
  }
  // The source curve is symmetric about x = 0, so the normal at its middle point is vertical and
  // (0,6,0) lands on x = 0. The outer two are checked only for order.
  EXPECT_NEAR(r->points[2].x, 0, 1e-4);
  EXPECT_EQ(r->numEdges, 4);
  EXPECT_TRUE(out->status & kStatusOpen);
  for (GEN3D* s : {out, c1, c2}) Free_GEN3D(s);
}

TEST(CurveOnCurve, PlanesThatDoNotMatch) {
  GEN3D* xy = testkit::circle(6, 2);
  GEN3D* xz = curveFrom({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, false);
  // One curve lies in the plane z = 0 and the other in y = 0. The mismatch is reported as null, so
  // only the inputs need freeing.
  EXPECT_EQ(Interpole_C1_on_C2(xy, xz), nullptr);
  Free_GEN3D(xy);
  Free_GEN3D(xz);
}

}  // namespace
