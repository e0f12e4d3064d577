// Coons shapes from boundary objects: the counts of the documented cases, the
// boundaries every result must reproduce (NURBS patch sides evaluated against
// the input curves), flat triangles filled flat and without folds, the
// control mode, and the refusals that keep broken boundaries from dividing
// by zero or reading past a list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/patch.h"
#include "geokern/reorder.h"
#include "coons_fixtures.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using namespace coonstest;

NURBS* curveThrough(int degree, const std::vector<POINT3D>& poles) { return Creer_NURBS(degree, poles.data(), int(poles.size())); }
GEN3D* nurbsObject(int degree, const std::vector<POINT3D>& poles) { return NURBS_2_REP3D(curveThrough(degree, poles), 5, nullptr); }

// The point of a curve at the fraction f of its knot range.
POINT3D curveAt(const NURBS* c, double f) {
  const double t = c->knots[0] + f * (c->knots[c->numKnots - 1] - c->knots[0]);
  POINT3D p;
  Calcul_Point_Segment_NURBS(&p, c, Indice_Segment(c->knots, t, c->degree, c->numPts), t);
  return p;
}

// The point of a patch at the fractions (fu, fv) of its knot ranges.
POINT3D patchAt(const PATCH_NURBS* s, double fu, double fv) {
  const double u = s->knotsU[0] + fu * (s->knotsU[s->numKnotsU - 1] - s->knotsU[0]);
  const double v = s->knotsV[0] + fv * (s->knotsV[s->numKnotsV - 1] - s->knotsV[0]);
  POINT3D p;
  Calcul_Point_Patch_NURBS(&p, s, Indice_Segment(s->knotsU, u, s->degreeU, s->numPtsU),
                           Indice_Segment(s->knotsV, v, s->degreeV, s->numPtsV), u, v);
  return p;
}

// A curved quadrilateral loop: first column A (p00 -> pn0), last column B
// (p0m -> pnm), first row C (p00 -> p0m), last row D (pn0 -> pnm).
const POINT3D p00{0, 0, 0}, pn0{0, 4, 1}, p0m{5, 0, -1}, pnm{5, 4, 2};

std::vector<POINT3D> bowed(const POINT3D& a, const POINT3D& b, int n, POINT3D bow) {
  std::vector<POINT3D> p = segment(a, b, n);
  for (int k = 1; k + 1 < n; ++k) {
    const float s = float(std::sin(3.14159265 * k / (n - 1)));
    p[size_t(k)] = {p[size_t(k)].x + s * bow.x, p[size_t(k)].y + s * bow.y, p[size_t(k)].z + s * bow.z};
  }
  return p;
}

// ---- Exact NURBS patches ---------------------------------------------------------------

struct PatchCase {
  const char* name;
  int degA, ptsA, degB, ptsB, degC, ptsC, degD, ptsD;
  int code;
};

class PatchCoons : public ::testing::TestWithParam<PatchCase> {};

// Every side of the patch is its input curve, whatever degrees and counts
// the opposite curves have.
TEST_P(PatchCoons, SidesAreTheInputCurves) {
  const PatchCase& k = GetParam();
  NURBS* curves[4] = {curveThrough(k.degA, bowed(p00, pn0, k.ptsA, {-1, 0, 0.5f})),
                      curveThrough(k.degB, bowed(p0m, pnm, k.ptsB, {1, 0, 1})),
                      curveThrough(k.degC, bowed(p00, p0m, k.ptsC, {0, -1, 0})),
                      curveThrough(k.degD, bowed(pn0, pnm, k.ptsD, {0, 1, -1}))};
  std::vector<NURBS*> before;
  for (NURBS* c : curves) before.push_back(Copy_NURBS(c));
  testkit::LeakGuard guard;
  PATCH_NURBS* patch = Patch_Coons(curves, k.code, k.code);
  ASSERT_NE(patch, nullptr);
  EXPECT_TRUE(Check_PATCH_NURBS(patch));
  for (int s = 0; s <= 20; ++s) {
    const double f = s / 20.0;
    EXPECT_LT(dist(patchAt(patch, f, 0), curveAt(curves[0], f)), 1e-4) << f;
    EXPECT_LT(dist(patchAt(patch, f, 1), curveAt(curves[1], f)), 1e-4) << f;
    EXPECT_LT(dist(patchAt(patch, 0, f), curveAt(curves[2], f)), 1e-4) << f;
    EXPECT_LT(dist(patchAt(patch, 1, f), curveAt(curves[3], f)), 1e-4) << f;
  }
  Free_Patch_NURBS(patch);
  EXPECT_EQ(guard.leaked(), 0);
  for (int c = 0; c < 4; ++c) {
    EXPECT_TRUE(Equal_NURBS(curves[c], before[size_t(c)]));
    Free_NURBS(curves[c]);
    Free_NURBS(before[size_t(c)]);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PatchCoons,
                         ::testing::Values(PatchCase{"AllCubicLinear", 3, 5, 3, 5, 3, 6, 3, 6, 1},
                                           PatchCase{"CountsDifferHermite", 3, 5, 3, 7, 3, 4, 3, 6, 3},
                                           PatchCase{"QuadraticOppositeCubic", 2, 4, 3, 6, 3, 5, 2, 3, 2},
                                           PatchCase{"LinesAndQuintic", 1, 2, 5, 6, 1, 2, 3, 4, 3}),
                         [](const auto& info) { return info.param.name; });

// ---- Four boundaries -------------------------------------------------------------------

TEST(QuadCoons, NurbsCurvesGiveAPatchAndAPolylineAGrid) {
  testkit::WindowScope window;
  Objects o;
  const std::vector<POINT3D> A = bowed(p00, pn0, 5, {-1, 0, 0}), B = bowed(p0m, pnm, 5, {1, 0, 0});
  const std::vector<POINT3D> C = bowed(p00, p0m, 4, {0, -1, 0}), D = bowed(pn0, pnm, 4, {0, 1, 0});
  // Given out of order and one of them backwards: the chain sorts them.
  std::vector<POINT3D> Breversed(B.rbegin(), B.rend());
  GEN3D* nurbs[4] = {o.add(nurbsObject(3, A)), o.add(nurbsObject(3, C)), o.add(nurbsObject(3, Breversed)),
                     o.add(nurbsObject(3, D))};
  testkit::ObjectPtr patch(Forme_Coons(nurbs, 4, 3, 3, false));
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->status & (kKindShape | kStatusNurbs), kKindShape | kStatusNurbs);
  const auto* record = static_cast<const PATCH_NURBS*>(rep(patch.get())->nurbs);
  // The corners are the loop's.
  for (const POINT3D& corner : {p00, pn0, p0m, pnm}) {
    double nearest = 1e9;
    for (double fu : {0.0, 1.0})
      for (double fv : {0.0, 1.0}) nearest = std::min(nearest, dist(patchAt(record, fu, fv), corner));
    EXPECT_LT(nearest, 1e-4);
  }
  GEN3D* mixed[4] = {nurbs[0], nurbs[1], o.add(polyline(Breversed)), nurbs[3]};
  testkit::ObjectPtr grid(Forme_Coons(mixed, 4, 3, 3, false));
  ASSERT_NE(grid, nullptr);
  EXPECT_FALSE(grid->status & kStatusNurbs);
  EXPECT_GT(rep(grid.get())->numFacets, 0);
  EXPECT_TRUE(testkit::isValidMesh(grid.get()));
  // The box is computed.
  EXPECT_LE(grid->box.xmin, 0.f);
  EXPECT_GE(grid->box.xmax, 5.f);
  EXPECT_LE(patch->box.zmin, -1.f);
}

struct ClosedCase {
  const char* name;
  int points;
  int rows, columns;
};

class UniCoons : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(UniCoons, ClosedPolylineCutIntoFour) {
  testkit::WindowScope window;
  const ClosedCase& k = GetParam();
  std::vector<POINT3D> loop;
  for (int i = 0; i < k.points; ++i) {
    const double a = 2 * 3.14159265 * i / k.points;
    loop.push_back({float(std::cos(a)), float(std::sin(a)), float(0.3 * std::sin(2 * a))});
  }
  testkit::ObjectPtr curve(closedPolyline(loop));
  GEN3D* boundary = curve.get();
  testkit::ObjectPtr shape(Forme_Coons(&boundary, 1, 1, 1, false));
  ASSERT_NE(shape, nullptr);
  REP3D* s = rep(shape.get());
  EXPECT_EQ(s->numPts, k.rows * k.columns);
  EXPECT_EQ(s->gridRow, k.columns);
  EXPECT_EQ(s->numFacets, (k.rows - 1) * (k.columns - 1));
  EXPECT_TRUE(testkit::isValidMesh(shape.get()));
  // Every loop point is on the grid's border.
  for (const POINT3D& p : loop) {
    double nearest = 1e9;
    for (int i = 0; i < s->numPts; ++i) nearest = std::min(nearest, dist(p, s->points[i]));
    EXPECT_LT(nearest, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UniCoons,
                         ::testing::Values(ClosedCase{"EightPoints", 8, 3, 3}, ClosedCase{"FivePoints", 5, 2, 3}),
                         [](const auto& info) { return info.param.name; });

TEST(UniCoons, RefusesOpenCurvesShapesAndShortLoops) {
  testkit::WindowScope window;
  testkit::ObjectPtr open(polyline(segment(p00, pnm, 6)));
  testkit::ObjectPtr triangle(closedPolyline({p00, pn0, pnm}));
  testkit::ObjectPtr cube(testkit::unitCube());
  for (GEN3D* refused : {open.get(), triangle.get(), cube.get()}) {
    errSetStrError("");
    EXPECT_EQ(UniCoons_REP3D(refused, 1, 1), nullptr);
    EXPECT_STRNE(errGetLongError(), "");
  }
}

// Four strips: codes 0, 0 give the Hermite surface that leaves each side
// towards the strip's second row; code 1 ignores the second rows.
TEST(QuadCoons, StripsLeaveTowardsTheirSecondRows) {
  testkit::WindowScope window;
  const POINT3D q00{0, 0, 0}, qn0{0, 4, 0}, q0m{4, 0, 0}, qnm{4, 4, 0};
  auto strips = [&](float lift) {
    const POINT3D up{0, 0, lift};
    return std::vector<GEN3D*>{strip(segment(q00, qn0, 5), up), strip(segment(qn0, qnm, 5), up),
                               strip(segment(qnm, q0m, 5), up), strip(segment(q0m, q00, 5), up)};
  };
  // The boundary is flat, so the surface's height is linear in the lift.
  float centreAtOne = 0;
  for (float lift : {1.0f, 2.0f}) {
    std::vector<GEN3D*> s = strips(lift);
    testkit::ObjectPtr hermite(Forme_Coons(s.data(), 4, 0, 0, false));
    testkit::ObjectPtr linear(Forme_Coons(s.data(), 4, 1, 1, false));
    for (GEN3D* g : s) Free_GEN3D(g);
    ASSERT_NE(hermite, nullptr);
    ASSERT_NE(linear, nullptr);
    REP3D* h = rep(hermite.get());
    REP3D* l = rep(linear.get());
    ASSERT_EQ(h->numPts, 25);
    // The centre rises with the lift; the linear surface stays flat.
    EXPECT_GT(h->points[12].z, 0.1f * lift);
    if (lift == 1.0f) centreAtOne = h->points[12].z;
    else EXPECT_NEAR(h->points[12].z, lift * centreAtOne, 1e-5);
    for (int i = 0; i < l->numPts; ++i) EXPECT_EQ(l->points[i].z, 0.f);
    // Next to every side the surface climbs.
    EXPECT_GT(h->points[6].z, 0.f);
    EXPECT_GT(h->points[8].z, 0.f);
    EXPECT_GT(h->points[16].z, 0.f);
    EXPECT_GT(h->points[18].z, 0.f);
  }
}

// A strip opposite a longer one is resampled together with its tangents:
// the same as a strip given at the resampled points with the tangents of
// the same linear law there.
TEST(QuadCoons, AResampledStripKeepsItsTangentsBeside) {
  testkit::WindowScope window;
  const POINT3D q00{0, 0, 0}, qn0{0, 3, 0}, q0m{4, 0, 0}, qnm{4, 3, 0};
  // Tangent (0, 0, 1 + y) along the first side.
  auto lifts = [](const std::vector<POINT3D>& p) {
    std::vector<POINT3D> t;
    for (const POINT3D& q : p) t.push_back({0, 0, 1 + q.y});
    return t;
  };
  const std::vector<POINT3D> first = segment(q00, qn0, 4);
  testkit::ObjectPtr asCurve(polyline(first));
  testkit::ObjectPtr resampled(Fixer_nb_points_courbe(rep(asCurve.get()), 6, 1));
  const std::vector<POINT3D> six(rep(resampled.get())->points, rep(resampled.get())->points + 6);
  Objects o;
  const POINT3D up{0, 0, 1};
  GEN3D* rest[3] = {o.add(strip(segment(qn0, qnm, 5), up)),
                    o.add(strip(segment(qnm, q0m, 6), up)),
                    o.add(strip(segment(q0m, q00, 5), up))};
  GEN3D* short4[4] = {o.add(strip(first, lifts(first))), rest[0], rest[1], rest[2]};
  GEN3D* given6[4] = {o.add(strip(six, lifts(six))), rest[0], rest[1], rest[2]};
  testkit::ObjectPtr fromFour(Forme_Coons(short4, 4, 0, 0, false));
  testkit::ObjectPtr fromSix(Forme_Coons(given6, 4, 0, 0, false));
  ASSERT_NE(fromFour, nullptr);
  ASSERT_NE(fromSix, nullptr);
  ASSERT_EQ(rep(fromFour.get())->numPts, 30);
  ASSERT_EQ(rep(fromSix.get())->numPts, 30);
  for (int i = 0; i < 30; ++i) EXPECT_LT(dist(rep(fromFour.get())->points[i], rep(fromSix.get())->points[i]), 1e-5) << i;
}

// ---- Refusals ----------------------------------------------------------------------------

TEST(FormeCoons, RefusesWhatCannotBound) {
  testkit::WindowScope window;
  Objects o;
  const POINT3D a{0, 0, 0}, b{3, 0, 0}, c{0, 3, 0}, d{3, 3, 0};
  const POINT3D up{0, 0, 1};
  GEN3D* tinyStrips[3] = {o.add(strip({a}, {up})), o.add(strip({b}, {up})), o.add(strip({c}, {up}))};
  GEN3D* curves[4] = {o.add(polyline({a, b})), o.add(polyline({b, d})), o.add(polyline({d, c})), o.add(polyline({c, a}))};
  GEN3D* stripAndCurves[4] = {o.add(strip({a, b}, {up, up})), curves[1], curves[2], curves[3]};
  GEN3D* twoStrips[2] = {stripAndCurves[0], o.add(strip({b, a}, {up, up}))};
  GEN3D* openChain[4] = {curves[0], curves[1], curves[2], o.add(polyline({c, {0, 1, 0}}))};
  GEN3D* withGroup[4] = {curves[0], curves[1], curves[2], o.add(testkit::groupOf({polyline({c, a})}))};
  const struct {
    const char* name;
    GEN3D** objects;
    int count;
  } cases[] = {{"empty", curves, 0},
               {"stripsOfOnePoint", tinyStrips, 3},
               {"stripMixedWithCurves", stripAndCurves, 4},
               {"twoStrips", twoStrips, 2},
               {"chainDoesNotClose", openChain, 4},
               {"groupAmongCurves", withGroup, 4}};
  testkit::LeakGuard guard;
  for (const auto& k : cases) {
    errSetStrError("");
    EXPECT_EQ(Forme_Coons(k.objects, k.count, 1, 1, false), nullptr) << k.name;
    EXPECT_STRNE(errGetLongError(), "") << k.name;
  }
  EXPECT_EQ(Forme_Coons(nullptr, 4, 1, 1, false), nullptr);
  // The builders refuse what only the entry used to check.
  EXPECT_EQ(QuadCoons_REP3D(stripAndCurves, 1, 1), nullptr);
  EXPECT_EQ(TriCoons_REP3D(tinyStrips, 1), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- Control mode ------------------------------------------------------------------------

TEST(FormeCoons, ControlledShapeKeepsCopiesOfItsBoundaries) {
  testkit::WindowScope window;
  Objects o;
  const POINT3D a{0, 0, 0}, b{3, 0, 0}, c{0, 3, 0}, d{3, 3, 1};
  GEN3D* curves[4] = {o.add(polyline(segment(a, b, 3))), o.add(polyline(segment(b, d, 4))),
                      o.add(polyline(segment(d, c, 3))), o.add(polyline(segment(c, a, 4)))};
  testkit::ObjectPtr shape(Forme_Coons(curves, 4, 2, 3, true));
  ASSERT_NE(shape, nullptr);
  REP3D* s = rep(shape.get());
  EXPECT_TRUE(s->status & kCtrlCoons);
  const auto* info = static_cast<const COONS_INFO*>(s->ctrlInfo);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->blendingU, 2);
  EXPECT_EQ(info->blendingV, 3);
  ASSERT_TRUE(s->ctrl && (s->ctrl->status & kKindGroup));
  ARRAY members = Ungroup_GEN3D(s->ctrl, false);
  ASSERT_EQ(arraySize(members), 4);
  for (int k = 0; k < 4; ++k) {
    GEN3D* copy = static_cast<GEN3D*>(members[k]);
    EXPECT_NE(copy, curves[k]);
    ASSERT_EQ(rep(copy)->numPts, rep(curves[k])->numPts);
    EXPECT_EQ(std::memcmp(rep(copy)->points, rep(curves[k])->points, sizeof(POINT3D) * size_t(rep(copy)->numPts)), 0);
  }
  Free(members);
  // Moving an input afterwards leaves the shape and its copies alone.
  const std::vector<POINT3D> before(s->points, s->points + s->numPts);
  rep(curves[1])->points[1].z += 5;
  EXPECT_EQ(std::memcmp(s->points, before.data(), before.size() * sizeof(POINT3D)), 0);
  EXPECT_NE(rep(static_cast<GROUP3D*>(s->ctrl)->child->next)->points[1].z, rep(curves[1])->points[1].z);
  // One boundary: the copy itself is the control object.
  GEN3D* closed = o.add(closedPolyline({a, b, d, c}));
  testkit::ObjectPtr single(Forme_Coons(&closed, 1, 1, 1, true));
  ASSERT_NE(single, nullptr);
  ASSERT_NE(rep(single.get())->ctrl, nullptr);
  EXPECT_TRUE(rep(single.get())->ctrl->status & kKindCurve);
  EXPECT_NE(rep(single.get())->ctrl, closed);
}

// ---- One surface per large facet -------------------------------------------------------

TEST(Coonsify, OneSurfacePerFacetOfMoreThanFourCorners) {
  testkit::WindowScope window;
  // A hexagon, a quad and a pentagon side by side.
  testkit::ObjectPtr mesh(testkit::makeShape(
      {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {2, 2, 0}, {0, 2, 0}, {-1, 1, 0}, {4, 0, 0}, {4, 2, 0}, {6, 0, 0}, {7, 1, 0}, {6, 2, 0}},
      {6, 0, 1, 2, 3, 4, 5, 4, 1, 6, 7, 3, 5, 6, 8, 9, 10, 7}));
  ARRAY made = Coonsify_REP3D(mesh.get());
  ASSERT_EQ(arraySize(made), 2);
  // In facet order: the hexagon's surface lies left of x = 3.
  EXPECT_LE(static_cast<GEN3D*>(made[0])->box.xmax, 3.f);
  EXPECT_GE(static_cast<GEN3D*>(made[1])->box.xmin, 4.f);
  Free_Array_GEN3D(made);
  Free(made);
  testkit::ObjectPtr quads(testkit::grid(2, 2));
  EXPECT_EQ(Coonsify_REP3D(quads.get()), nullptr);
}

}  // namespace
