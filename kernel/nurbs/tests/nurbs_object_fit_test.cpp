// NURBS fitted to point lists and grid meshes, and points of objects moved
// onto NURBS curves and patches: moved points lie on their target, the
// boxes follow, and a refused fit changes nothing.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_fit.h"
#include "geokern/nurbs_solve.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/vecmath.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"
#include "shapes.h"
#include "testkit.h"

namespace objfit {
namespace {

using nurbstest::expectShowsRecord;
using nurbstest::offCurve;
using nurbstest::curveOf;
using nurbstest::repOf;
using testkit::ObjectPtr;
using Points = std::vector<POINT3D>;


bool inBox(const BOX& b, const POINT3D& p) {
  return p.x >= b.xmin && p.x <= b.xmax && p.y >= b.ymin && p.y <= b.ymax && p.z >= b.zmin && p.z <= b.zmax;
}

Points pointsOf(GEN3D* obj) { return Points(repOf(obj)->points, repOf(obj)->points + repOf(obj)->numPts); }

const Points kZigzag{{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 0, 0}, {5, 1, 0}, {6, 0, 0}, {7, 1, 1}, {8, 0, 0}};

class NurbsFitting : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

TEST_F(NurbsFitting, PointListsAreInterpolatedOpenOrClosed) {
  for (int open : {1, 0}) {
    ObjectPtr fit(Interpol_NURBS_Liste(kZigzag.data(), 5, 3, 0, open, 6));
    ASSERT_TRUE(fit) << open;
    const NURBS* c = curveOf(fit.get());
    EXPECT_EQ(c->numPts, open ? 5 : 6);
    EXPECT_EQ(repOf(fit.get())->uDisc, 6);
    for (int i = 0; i < 5; ++i) EXPECT_LT(offCurve(c, kZigzag[size_t(i)]), 1e-4) << open << " " << i;
    const auto end = nurbsref::curvePoint(c, nurbstest::last(c));
    EXPECT_LT(nurbsref::distance(open ? kZigzag[4] : kZigzag[0], end), 1e-5) << open;
    expectShowsRecord(fit.get());
  }
}

TEST_F(NurbsFitting, DerivativeDataAddsOneConditionPerPoint) {
  ObjectPtr src(Cree_forme_courbe(kZigzag.data(), 4, 1));
  const Points tangents{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  ObjectPtr fit(Interpol_NURBS_REP3D_Tan(src.get(), 3, 0, tangents.data(), 5));
  ASSERT_TRUE(fit);
  EXPECT_EQ(curveOf(fit.get())->numPts, 8);
  for (int i = 0; i < 4; ++i) EXPECT_LT(offCurve(curveOf(fit.get()), kZigzag[size_t(i)]), 1e-4) << i;
  // A curve that must first be spread has no data for its new points.
  ObjectPtr three(Cree_forme_courbe(kZigzag.data(), 3, 1));
  testkit::LeakGuard guard;
  EXPECT_EQ(Interpol_NURBS_REP3D_Tan(three.get(), 3, 0, tangents.data(), 5), nullptr);
  EXPECT_EQ(Interpol_NURBS_Liste(kZigzag.data(), 2, 3, 0, 1, 5), nullptr);  // too few for a cubic
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(NurbsFitting, GridMeshesAreInterpolatedByLattices) {
  GEN3D* raw = testkit::grid(3, 2);  // 4 x 3 points, row length 4
  for (int m = 0; m < 12; ++m) repOf(raw)->points[m].y = float((m * 7) % 3) * 0.5f;
  ObjectPtr grid(raw);
  ObjectPtr patch(Interpol_Lattice_Patch_REP3D(grid.get(), 3, 2));
  ASSERT_TRUE(patch);
  const auto* s = static_cast<const PATCH_NURBS*>(repOf(patch.get())->nurbs);
  EXPECT_EQ(s->numPtsU, 4);
  EXPECT_EQ(s->numPtsV, 3);
  EXPECT_EQ(repOf(patch.get())->uDisc, 5);
  for (int m = 0; m < 12; ++m) EXPECT_LT(nurbstest::offPatch(s, repOf(grid.get())->points[m]), 1e-4) << m;
  expectShowsRecord(patch.get());

  GEN3D* ragged = testkit::grid(3, 2);
  const POINT3D extra{9, 9, 9};
  Cree_point_forme(ragged, &extra);
  ObjectPtr thirteen(ragged);
  ObjectPtr line(testkit::polyline(4));
  testkit::LeakGuard guard;
  EXPECT_EQ(Interpol_Lattice_Patch_REP3D(thirteen.get(), 3, 2), nullptr);
  EXPECT_EQ(Interpol_Lattice_Patch_REP3D(line.get(), 3, 2), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(NurbsFitting, SelectedPointsMoveOntoACurveOrAPatch) {
  const Points arcPts{{0, 0, 0}, {2, 3, 0}, {4, 3, 0}, {6, 0, 0}};
  ObjectPtr curve(NURBS_2_REP3D(Creer_NURBS(3, arcPts.data(), 4), 8, nullptr));
  ObjectPtr patch(testkit::bicubicPatch(4));
  const Points above{{1, 4, 2}, {2, 3, 1.5f}, {2.5f, 2, 2}, {3, -2, 0}};
  for (GEN3D* target : {curve.get(), patch.get()}) {
    ObjectPtr src(Cree_forme_courbe(above.data(), 4, 1));
    OrthoProjREP3DOnNURBSCurve(src.get(), target);  // nothing selected
    EXPECT_EQ(pointsOf(src.get()).size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Egal_POINT3D(&repOf(src.get())->points[i], &above[size_t(i)])) << i;
    Ajoute_point_occur(src.get(), &repOf(src.get())->points[1]);
    Ajoute_point_occur(src.get(), &repOf(src.get())->points[2]);
    OrthoProjREP3DOnNURBSCurve(src.get(), target);
    for (int i : {0, 3}) EXPECT_TRUE(Egal_POINT3D(&repOf(src.get())->points[i], &above[size_t(i)])) << i;
    for (int i : {1, 2}) {
      const POINT3D& p = repOf(src.get())->points[i];
      EXPECT_FALSE(Egal_POINT3D(&p, &above[size_t(i)])) << i;
      const double off = target == curve.get()
                             ? offCurve(curveOf(curve.get()), p)
                             : nurbstest::offPatch(static_cast<const PATCH_NURBS*>(repOf(patch.get())->nurbs), p);
      EXPECT_LT(off, 1e-4) << i;
      EXPECT_TRUE(inBox(src->box, p)) << i;
    }
  }
}

TEST_F(NurbsFitting, ACurveFittedToAPolylinePullsItsInnerPointsOntoIt) {
  ObjectPtr src(Cree_forme_courbe(kZigzag.data(), 9, 1));
  ObjectPtr fit(ProjOnNURBSCurve(src.get(), 3, 2));
  ASSERT_TRUE(fit);
  const NURBS* c = curveOf(fit.get());
  EXPECT_EQ(c->numPts, 6);
  EXPECT_TRUE(Egal_POINT3D(&repOf(src.get())->points[0], &kZigzag[0]));
  EXPECT_TRUE(Egal_POINT3D(&repOf(src.get())->points[8], &kZigzag[8]));
  for (int i = 1; i < 8; ++i) {
    EXPECT_LT(offCurve(c, repOf(src.get())->points[i]), 1e-4) << i;
    EXPECT_TRUE(inBox(src->box, repOf(src.get())->points[i])) << i;
  }
  expectShowsRecord(fit.get());

  // With a selection only the selected points move, and the ends join it.
  ObjectPtr picked(Cree_forme_courbe(kZigzag.data(), 9, 1));
  for (int i : {2, 4, 6}) Ajoute_point_occur(picked.get(), &repOf(picked.get())->points[i]);
  ObjectPtr through(ProjOnNURBSCurve(picked.get(), 2, 1));
  ASSERT_TRUE(through);
  EXPECT_EQ(curveOf(through.get())->numPts, 5);  // ends and three picks, interpolated
  for (int i : {1, 3, 5, 7}) EXPECT_TRUE(Egal_POINT3D(&repOf(picked.get())->points[i], &kZigzag[size_t(i)])) << i;
  for (int i : {0, 8}) EXPECT_TRUE(occurIsPtOccur(picked.get(), i)) << i;
}

TEST_F(NurbsFitting, ARefusedFitLeavesTheSourceAndItsSelection) {
  ObjectPtr two(Cree_forme_courbe(kZigzag.data(), 2, 1));
  ObjectPtr five(Cree_forme_courbe(kZigzag.data(), 5, 1));
  Ajoute_point_occur(five.get(), &repOf(five.get())->points[2]);
  const Points before = pointsOf(five.get());
  testkit::LeakGuard guard;
  for (int mode : {1, 2}) {
    EXPECT_EQ(ProjOnNURBSCurve(two.get(), 3, mode), nullptr) << mode;
    EXPECT_EQ(ProjOnNURBSCurve(five.get(), 3, mode), nullptr) << mode;  // ends and one pick: 3 points
  }
  EXPECT_EQ(guard.leaked(), 0);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Egal_POINT3D(&repOf(five.get())->points[i], &before[size_t(i)])) << i;
  EXPECT_FALSE(occurIsPtOccur(five.get(), 0));
  EXPECT_FALSE(occurIsPtOccur(five.get(), 4));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Egal_POINT3D(&repOf(two.get())->points[i], &kZigzag[size_t(i)]));
}

}  // namespace
}  // namespace objfit
