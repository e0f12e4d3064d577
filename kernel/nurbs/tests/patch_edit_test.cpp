// Patch primitives, control slices, reversal, degree elevation, iso-curves
// and sub-patches: exact nets on small cases, and on random rational
// patches the laws any correct result obeys (the same surface after
// reversal, elevation and balancing; a sub-patch or iso-curve equal to the
// patch where it lies), checked with de Boor's algorithm in doubles.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs_build.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/vecmath.h"
#include "nurbs_reference.h"
#include "testkit.h"

namespace {

using nurbsref::Vec3;

Vec3 v3(const POINT3D& p) { return {p.x, p.y, p.z}; }
// The copy carries its length, so comparing two of these catches a wrong knot count as well as a
// wrong value.
std::vector<double> knotsOf(const double* K, int m) { return std::vector<double>(K, K + m); }

// A net of nu x nv points (i, j, f) with weights 1 and the given knots.
PATCH_NURBS* netPatch(int du, int dv, const std::vector<double>& U, const std::vector<double>& V) {
  // A direction with m knots and degree p has m - p - 1 control points: seven knots at degree 2
  // give 4. The patch then needs exactly the knots passed in, so the copies below fill its arrays
  // without overrun.
  const int nu = int(U.size()) - du - 1, nv = int(V.size()) - dv - 1;
  PATCH_NURBS* s = Allouer_Patch_NURBS(nu, nv, du, dv);
  std::copy(U.begin(), U.end(), s->knotsU);
  std::copy(V.begin(), V.end(), s->knotsV);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      // x and y carry the indices, so a shifted or transposed net fails a comparison; point (2, 1)
      // is (2, 1, 17 % 5 = 2).
      s->ctrlPts[i][j] = {float(i), float(j), float((i * 7 + j * 3) % 5)};
      // Weights run through 1, 1.25 and 1.5 with i + j, so neighbours differ and an edit that
      // loses or misplaces a weight is noticed.
      s->weights[i][j] = 1.0 + 0.25 * ((i + j) % 3);
    }
  return s;
}

// ---- Primitives ---------------------------------------------------------------------

TEST(PatchPrimitives, SphereNetAndEverySurfacePointAtTheRadius) {
  // Declared before the first allocation and asked after the last free, so whatever the calls in
  // between leave behind is counted.
  testkit::LeakGuard guard;
  const POINT3D origin = {0, 0, 0};
  PATCH_NURBS* s = Sphere_NURBS(&origin, 1);
  ASSERT_TRUE(Check_PATCH_NURBS(s));
  ASSERT_EQ(s->numPtsU, 5);
  ASSERT_EQ(s->numPtsV, 9);
  // The first and last rows collapse to the poles on the y axis. Row 2 is the equator, whose
  // control points lie on the square around the circle, so the larger of |x| and |z| is 1 at
  // corners and side middles alike.
  for (int j = 0; j < 9; ++j) {
    EXPECT_EQ(v3(s->ctrlPts[0][j]), (Vec3{0, 1, 0}));
    EXPECT_EQ(v3(s->ctrlPts[4][j]), (Vec3{0, -1, 0}));
    const POINT3D& ring = s->ctrlPts[2][j];
    EXPECT_EQ(ring.y, 0);
    EXPECT_EQ(std::max(std::fabs(ring.x), std::fabs(ring.z)), 1) << j;
  }
  // A point odd in both directions takes the quarter-circle weight once from each, and cos 45°
  // squared is 0.5; point (1, 2) is odd in u only and takes it once.
  EXPECT_EQ(s->weights[1][1], 0.5);
  EXPECT_EQ(s->weights[3][7], 0.5);
  EXPECT_EQ(s->weights[1][2], kQuarterCircleWeight);
  // Five rows of degree 2 need 5 + 2 + 1 = 8 knots. The doubled 0.5 parts the two quarter arcs,
  // pole to equator and equator to pole.
  EXPECT_EQ(knotsOf(s->knotsU, s->numKnotsU), (std::vector<double>{0, 0, 0, 0.5, 0.5, 1, 1, 1}));
  Free_Patch_NURBS(s);

  struct {
    POINT3D centre;
    double radius;
  } const spheres[] = {{{0, 0, 0}, 1}, {{1, -2, 3}, 5}, {{100, 0, 0}, 0.25}};
  for (const auto& c : spheres) {
    PATCH_NURBS* p = Sphere_NURBS(&c.centre, c.radius);
    // Steps of 1/20 include both ends and 0.5, so the poles, the seam and the doubled knot are
    // evaluated too, where a span search is most easily off by one.
    for (int a = 0; a <= 20; ++a)
      for (int b = 0; b <= 20; ++b) {
        const Vec3 q = nurbsref::patchPoint(p, a / 20.0, b / 20.0);
        const double r = nurbsref::gap(q, v3(c.centre));
        // The tolerance scales with the radius: 5e-6 for radius 5, but 2.5e-7 for radius 0.25
        // about x = 100, where control coordinates such as 99.75 and 100.25 are exact in binary.
        EXPECT_NEAR(r, c.radius, 1e-6 * c.radius) << a << " " << b;
      }
    Free_Patch_NURBS(p);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PatchPrimitives, BoxCollapsedFaceRowsAndSharpEdges) {
  const POINT3D a = {0, 0, 0}, b = {2, 4, 6};
  PATCH_NURBS* s = Brique_NURBS(&a, &b);
  ASSERT_TRUE(Check_PATCH_NURBS(s));
  ASSERT_EQ(s->numPtsU, 7);
  ASSERT_EQ(s->numPtsV, 9);
  for (int j = 0; j < 9; ++j) {
    // The end rows collapse to the centres of the faces y = 0 and y = 4: x is (0 + 2) / 2 = 1 and
    // z is (0 + 6) / 2 = 3. Row 3 lies halfway up, at y = 2.
    EXPECT_EQ(v3(s->ctrlPts[0][j]), (Vec3{1, 0, 3}));
    EXPECT_EQ(v3(s->ctrlPts[6][j]), (Vec3{1, 4, 3}));
    EXPECT_EQ(s->ctrlPts[3][j].y, 2);
  }
  EXPECT_EQ(v3(s->ctrlPts[3][3]), (Vec3{1, 2, 6}));
  // The doubled knots put the surface on the box's edges and corners.
  struct {
    double u, v;
    Vec3 point;
  } const onEdges[] = {{1, 0, {0, 0, 0}}, {1, 1, {0, 0, 6}}, {2, 2, {2, 4, 6}}, {1.5, 3, {2, 2, 0}}, {0, 2, {1, 0, 3}}};
  // Between u = 1 and u = 2 these points climb a side wall, so u = 1.5 gives y = 2, while whole
  // values of v land on upright edges. At u = 0 the surface is at the centre of the collapsed
  // face.
  for (const auto& e : onEdges) EXPECT_TRUE(nurbsref::near(nurbsref::patchPoint(s, e.u, e.v), e.point)) << e.u << " " << e.v;
  Free_Patch_NURBS(s);
}

TEST(PatchPrimitives, GridPlanesAndRefusals) {
  const POINT3D o = {1, 2, 3};
  struct {
    const char* name;
    int nu, nv, plane;
    bool made;
    Vec3 point21;  // control point (2, 1)
  } const cases[] = {
      {"x-y", 4, 3, kPlaneXY, true, {21, 22, 3}}, {"x-z", 3, 3, kPlaneXZ, true, {21, 2, 23}},
      {"y-z", 3, 4, kPlaneYZ, true, {1, 22, 23}}, {"two rows", 2, 3, kPlaneXY, false, {}},
      {"two columns", 3, 2, kPlaneXY, false, {}}, {"plane 7", 3, 3, 7, false, {}},
      {"plane 0", 3, 3, 0, false, {}},
  };
  // Point (2, 1) is the origin plus two steps of 10 along the plane's first axis and one of 20
  // along its second: in x-y, (1 + 20, 2 + 20, 3). Fewer than three points in a direction, or an
  // unknown plane, must give null.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PATCH_NURBS* s = Grille_NURBS(&o, 10, 20, c.nu, c.nv, c.plane);
    ASSERT_EQ(s != nullptr, c.made);
    if (!s) continue;
    EXPECT_TRUE(Check_PATCH_NURBS(s));
    EXPECT_EQ(v3(s->ctrlPts[2][1]), c.point21);
    EXPECT_EQ(s->weights[c.nu - 1][c.nv - 1], 1.0);
    EXPECT_EQ(s->knotsU[s->numKnotsU - 1], 1.0);
    Free_Patch_NURBS(s);
  }
}

TEST(PatchPrimitives, ExtrusionWeightsAreProducts) {
  const POINT3D line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  NURBS* cu = Creer_NURBS(2, line, 3);
  NURBS* cv = Creer_NURBS(1, line, 2);
  // One flat array holds the net and rows[i] points at element 2i, so the vector must keep its
  // size while the rows are in use.
  std::vector<POINT3D> net(6);
  POINT3D* rows[3];
  for (int i = 0; i < 3; ++i) {
    rows[i] = &net[size_t(2 * i)];
    rows[i][0] = {float(i), 0, 0};
    rows[i][1] = {float(i), 0, 5};
  }
  // The curves supply degrees, knots and weights, and the rows supply the points.
  PATCH_NURBS* plain = Extrude_Patch_NURBS(cu, cv, rows);
  cu->weights[1] = 0.5;
  cv->weights[1] = 3;
  PATCH_NURBS* rational = Extrude_Patch_NURBS(cu, cv, rows);
  ASSERT_TRUE(Check_PATCH_NURBS(plain));
  EXPECT_EQ(plain->degreeU, 2);
  EXPECT_EQ(plain->degreeV, 1);
  EXPECT_EQ(knotsOf(plain->knotsU, plain->numKnotsU), knotsOf(cu->knots, cu->numKnots));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      // The curves' weights were changed after this patch was made, so finding 1 here also shows
      // that it holds weights of its own.
      EXPECT_EQ(plain->weights[i][j], 1.0);
      // At (1, 1) the product is 0.5 * 3 = 1.5.
      EXPECT_EQ(rational->weights[i][j], cu->weights[i] * cv->weights[j]);
      EXPECT_EQ(v3(rational->ctrlPts[i][j]), v3(rows[i][j]));
    }
  Free_Patch_NURBS(plain);
  Free_Patch_NURBS(rational);
  Free_NURBS(cu);
  Free_NURBS(cv);
}

// ---- Control slices --------------------------------------------------------------------

TEST(PatchSlices, ColumnAddedAndRemovedKeepsIntegerKnots) {
  testkit::LeakGuard guard;
  // The net is 4 x 5, so an added column needs four points, one for each row.
  PATCH_NURBS* s = netPatch(2, 3, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 0, 1, 2, 2, 2, 2});
  PATCH_NURBS* before = Affecter_Patch_NURBS(s);
  const POINT3D pts[4] = {{9, 0, 0}, {9, 1, 0}, {9, 2, 0}, {9, 3, 0}};
  const double w[4] = {1, 2, 3, 4};
  Ajouter_Ligne_Ctrl_Patch(pts, w, s);
  ASSERT_EQ(s->numPtsU, 4);
  ASSERT_EQ(s->numPtsV, 6);
  // The old end 2 turns into an inner knot and the new end 3 is repeated degree + 1 = 4 times: 6 +
  // 3 + 1 = 10 knots.
  EXPECT_EQ(knotsOf(s->knotsV, s->numKnotsV), (std::vector<double>{0, 0, 0, 0, 1, 2, 3, 3, 3, 3}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v3(s->ctrlPts[i][5]), v3(pts[i]));
    EXPECT_EQ(s->weights[i][5], w[i]);
    EXPECT_EQ(v3(s->ctrlPts[i][4]), v3(before->ctrlPts[i][4]));
  }
  EXPECT_TRUE(Check_PATCH_NURBS(s));
  Retirer_Ligne_Ctrl_Patch(s);
  // Removal has to restore the old end knots too, not just drop the points, for the patches to be
  // equal.
  EXPECT_TRUE(Equal_PATCH_NURBS(s, before));

  // A row the same way.
  const POINT3D row[5] = {{7, 0, 0}, {7, 1, 0}, {7, 2, 0}, {7, 3, 0}, {7, 4, 0}};
  const double rw[5] = {1, 1, 2, 1, 1};
  Ajouter_Colonne_Ctrl_Patch(row, rw, s);
  ASSERT_EQ(s->numPtsU, 5);
  EXPECT_EQ(knotsOf(s->knotsU, s->numKnotsU), (std::vector<double>{0, 0, 0, 1, 2, 3, 3, 3}));
  EXPECT_EQ(v3(s->ctrlPts[4][2]), v3(row[2]));
  EXPECT_EQ(s->weights[4][2], 2.0);
  Retirer_Colonne_Ctrl_Patch(s);
  EXPECT_TRUE(Equal_PATCH_NURBS(s, before));
  Free_Patch_NURBS(s);
  Free_Patch_NURBS(before);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PatchSlices, NormalisedInnerKnotsStayAndNoDirectionDropsBelowItsDegree) {
  PATCH_NURBS* s = netPatch(2, 1, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 1, 1});
  // Four V knots at degree 1 give two columns, hence a row of two points.
  std::vector<POINT3D> row(2, POINT3D{5, 5, 5});
  const double w[2] = {1, 1};
  Ajouter_Colonne_Ctrl_Patch(row.data(), w, s);
  // The new end is the number of spans, 5 points less degree 2 = 3, and not the old end plus 1.
  // With the integer knots of the test above both readings give 3, so only this case tells them
  // apart.
  EXPECT_EQ(knotsOf(s->knotsU, s->numKnotsU), (std::vector<double>{0, 0, 0, 0.5, 1, 3, 3, 3}));
  // Two columns of degree 1 and, after two removals, three rows of degree 2:
  // a further removal would leave a patch that cannot be evaluated.
  Retirer_Colonne_Ctrl_Patch(s);
  // The first removal took five rows to four and this one takes them to three, the degree + 1 that
  // a degree 2 direction needs at least.
  Retirer_Colonne_Ctrl_Patch(s);
  ASSERT_EQ(s->numPtsU, 3);
  PATCH_NURBS* kept = Affecter_Patch_NURBS(s);
  Retirer_Colonne_Ctrl_Patch(s);
  Retirer_Ligne_Ctrl_Patch(s);
  EXPECT_TRUE(Equal_PATCH_NURBS(s, kept));
  EXPECT_TRUE(Check_PATCH_NURBS(s));
  Free_Patch_NURBS(s);
  Free_Patch_NURBS(kept);
}

// ---- Reversal, elevation, balancing ---------------------------------------------------------

TEST(PatchDegree, ReversalMirrorsKnotsAndTwiceGivesThePatchBack) {
  PATCH_NURBS* s = netPatch(2, 2, {0, 0, 0, 1, 3, 3, 3}, {0, 0, 0, 1, 1, 1});
  PATCH_NURBS* before = Affecter_Patch_NURBS(s);
  Renverser_Patch_NURBS_En_U(s);
  // Each knot k becomes 3 - k and the order is turned round, so the inner knot 1 moves to 2 and
  // the domain stays [0, 3].
  EXPECT_EQ(knotsOf(s->knotsU, s->numKnotsU), (std::vector<double>{0, 0, 0, 2, 3, 3, 3}));
  EXPECT_EQ(v3(s->ctrlPts[0][1]), v3(before->ctrlPts[3][1]));
  Renverser_Patch_NURBS_En_U(s);
  // Equality is exact because subtracting these small whole knots does not round.
  EXPECT_TRUE(Equal_PATCH_NURBS(s, before));
  Renverser_Patch_NURBS_En_V(s);
  Renverser_Patch_NURBS_En_V(s);
  EXPECT_TRUE(Equal_PATCH_NURBS(s, before));
  Free_Patch_NURBS(s);
  Free_Patch_NURBS(before);
}

// Each edit keeps the surface of random rational patches: the edited patch
// at map(u, v) equals the original at (u, v).
TEST(PatchDegree, ReversalElevationAndBalancingKeepTheSurface) {
  testkit::LeakGuard guard;
  // The fixed seed makes a failing trial number reproducible.
  std::mt19937 rng(2332);
  for (int trial = 0; trial < 60; ++trial) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    PATCH_NURBS* other = nurbsref::randomPatch(rng);
    // A reversed patch is read at L - u, which mirrors a domain that starts at 0; a domain [a, b]
    // would need a + b - u.
    const double Lu = s->knotsU[s->numKnotsU - 1], Lv = s->knotsV[s->numKnotsV - 1];
    struct Edit {
      const char* name;
      // Each edit works on a copy of its own, freed at the end of the trial, so s stays the
      // untouched reference for all of them.
      PATCH_NURBS* patch;
      bool reversedU, reversedV;
    } edits[] = {{"reversed in u", Affecter_Patch_NURBS(s), true, false},
                 {"reversed in v", Affecter_Patch_NURBS(s), false, true},
                 {"raised in u", Affecter_Patch_NURBS(s), false, false},
                 {"raised in v twice", Affecter_Patch_NURBS(s), false, false},
                 {"balanced u with v", Affecter_Patch_NURBS(s), false, false}};
    Renverser_Patch_NURBS_En_U(edits[0].patch);
    Renverser_Patch_NURBS_En_V(edits[1].patch);
    ASSERT_TRUE(Augmenter_Degre_Patch_En_U(edits[2].patch));
    EXPECT_EQ(edits[2].patch->degreeU, s->degreeU + 1);
    ASSERT_TRUE(Augmenter_Degre_Patch_En_V(edits[3].patch));
    ASSERT_TRUE(Augmenter_Degre_Patch_En_V(edits[3].patch));
    // Balancing may raise either operand, so the second one is copied as well and compared with
    // its original below, at parameters from its own domain.
    PATCH_NURBS* otherCopy = Affecter_Patch_NURBS(other);
    ASSERT_TRUE(Equilibrer_Degre_Patch_En_UV(edits[4].patch, otherCopy));
    EXPECT_EQ(edits[4].patch->degreeU, otherCopy->degreeV);
    for (int k = 0; k < 20; ++k) {
      const double u = nurbsref::anyParam(rng, s->knotsU, s->degreeU, s->numPtsU);
      const double v = nurbsref::anyParam(rng, s->knotsV, s->degreeV, s->numPtsV);
      const Vec3 expected = nurbsref::patchPoint(s, u, v);
      for (const Edit& e : edits) {
        const Vec3 got = nurbsref::patchPoint(e.patch, e.reversedU ? Lu - u : u, e.reversedV ? Lv - v : v);
        ASSERT_TRUE(nurbsref::near(got, expected)) << e.name << " trial " << trial << " at " << u << ", " << v;
      }
      const double ou = nurbsref::anyParam(rng, other->knotsU, other->degreeU, other->numPtsU);
      const double ov = nurbsref::anyParam(rng, other->knotsV, other->degreeV, other->numPtsV);
      ASSERT_TRUE(nurbsref::near(nurbsref::patchPoint(otherCopy, ou, ov), nurbsref::patchPoint(other, ou, ov)));
    }
    for (Edit& e : edits) Free_Patch_NURBS(e.patch);
    Free_Patch_NURBS(otherCopy);
    Free_Patch_NURBS(other);
    Free_Patch_NURBS(s);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PatchDegree, RaisedBilinearAndBalancedDegrees) {
  PATCH_NURBS* bilinear = netPatch(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1});
  ASSERT_TRUE(Augmenter_Degre_Patch_En_U(bilinear));
  // Raising a single span adds one point, 2 to 3, and repeats each end knot once more, 4 knots to
  // 6.
  EXPECT_EQ(bilinear->numPtsU, 3);
  EXPECT_EQ(bilinear->degreeU, 2);
  EXPECT_EQ(knotsOf(bilinear->knotsU, bilinear->numKnotsU), (std::vector<double>{0, 0, 0, 1, 1, 1}));

  PATCH_NURBS* a = netPatch(1, 3, {0, 0, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1});
  PATCH_NURBS* b = netPatch(2, 2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1});
  PATCH_NURBS* bBefore = Affecter_Patch_NURBS(b);
  // This pairs u of a (1) with v of b (2): a is raised to 2, its own v stays 3, and b, already the
  // higher, must come through unchanged.
  EXPECT_TRUE(Equilibrer_Degre_Patch_En_UV(a, b));
  EXPECT_EQ(a->degreeU, 2);
  EXPECT_EQ(a->degreeV, 3);
  EXPECT_TRUE(Equal_PATCH_NURBS(b, bBefore));
  // The pairing is now v of b with u of a, both 2, so there is nothing to raise.
  EXPECT_TRUE(Equilibrer_Degre_Patch_En_VU(b, a));
  EXPECT_EQ(b->degreeV, 2);
  EXPECT_EQ(b->degreeU, 2);
  Free_Patch_NURBS(bilinear);
  Free_Patch_NURBS(a);
  Free_Patch_NURBS(b);
  Free_Patch_NURBS(bBefore);
}

// The degree field is never raised over the old net: a refused raise leaves
// the patch as it was, and balancing stops there.
TEST(PatchDegree, RaiseAtTheHighestDegreeIsRefused) {
  // Ten zeros and ten ones at degree 9 make one span with 20 - 9 - 1 = 10 points.
  std::vector<double> U(20, 0.0);
  std::fill(U.begin() + 10, U.end(), 1.0);
  PATCH_NURBS* top = netPatch(9, 1, U, {0, 0, 1, 1});
  PATCH_NURBS* kept = Affecter_Patch_NURBS(top);
  EXPECT_EQ(Augmenter_Degre_Patch_En_U(top), 0);
  EXPECT_TRUE(Equal_PATCH_NURBS(top, kept));
  // The limit holds for each direction separately: u is at the top, yet v still goes from 1 to 2.
  EXPECT_TRUE(Augmenter_Degre_Patch_En_V(top));
  PATCH_NURBS* low = netPatch(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1});
  // u of low against v of top (now 2): fine; then v of low against u of top.
  EXPECT_TRUE(Equilibrer_Degre_Patch_En_UV(low, top));
  EXPECT_EQ(low->degreeU, 2);
  EXPECT_TRUE(Equilibrer_Degre_Patch_En_VU(low, top));
  // Eight raises in a row, from 1 to 9: the highest degree itself can be reached, only the step
  // beyond it is refused.
  EXPECT_EQ(low->degreeV, 9);
  EXPECT_TRUE(Check_PATCH_NURBS(top));
  Free_Patch_NURBS(top);
  Free_Patch_NURBS(kept);
  Free_Patch_NURBS(low);
}

// ---- Iso-curves and sub-patches -------------------------------------------------------------------

TEST(PatchCuts, IsoCurvesAndSubPatchesEqualThePatchWhereTheyLie) {
  testkit::LeakGuard guard;
  std::mt19937 rng(235);
  for (int trial = 0; trial < 60; ++trial) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    const double* U = s->knotsU;
    const double* V = s->knotsV;
    const double u0 = U[0], u1 = U[s->numKnotsU - 1], v0 = V[0], v1 = V[s->numKnotsV - 1];
    // A range and an iso value each, some on knots.
    auto pick = [&](const double* K, int p, int n) {
      // Every third trial takes a knot between K[p] and K[n], the two ends of the domain, so cuts
      // also fall on existing knots and on the boundary.
      return trial % 3 == 0 ? K[std::uniform_int_distribution<int>(p, n)(rng)] : nurbsref::anyParam(rng, K, p, n);
    };
    double a = pick(U, s->degreeU, s->numPtsU), b = pick(U, s->degreeU, s->numPtsU);
    double c = pick(V, s->degreeV, s->numPtsV), d = pick(V, s->degreeV, s->numPtsV);
    if (a > b) std::swap(a, b);
    if (c > d) std::swap(c, d);
    // Two picks may coincide, for instance on the same knot, and an empty range is refused, so a
    // narrow one is widened to the whole domain.
    if (b - a < 0.01) a = u0, b = u1;
    if (d - c < 0.01) c = v0, d = v1;
    const double isoV = pick(V, s->degreeV, s->numPtsV), isoU = pick(U, s->degreeU, s->numPtsU);
    // Ligne2_Patch holds v fixed and runs along u; Colonne2_Patch holds u fixed and runs along v.
    NURBS* row = Ligne2_Patch(s, isoV, u0, u1);
    NURBS* piece = Ligne2_Patch(s, isoV, a, b);
    NURBS* column = Colonne2_Patch(s, isoU, c, d);
    PATCH_NURBS* sub = Cut_Piece_Patch_NURBS(s, a, b, c, d);
    ASSERT_TRUE(row && piece && column && sub) << trial;
    ASSERT_TRUE(Check_PATCH_NURBS(sub));
    // A sub-patch keeps the parameters of its patch, its knots starting at a, so it is evaluated
    // below at the same (u, w).
    EXPECT_EQ(sub->knotsU[0], a);
    EXPECT_EQ(sub->knotsV[sub->numKnotsV - 1], d);
    for (int k = 0; k <= 10; ++k) {
      const double u = a + (b - a) * k / 10, v = c + (d - c) * k / 10, uu = u0 + (u1 - u0) * k / 10;
      ASSERT_TRUE(nurbsref::near(nurbsref::curvePoint(row, uu), nurbsref::patchPoint(s, uu, isoV))) << trial;
      // A cut curve starts again at 0, so the patch's u is found at u - a: with a = 0.25, u = 0.5
      // is read at 0.25.
      ASSERT_TRUE(nurbsref::near(nurbsref::curvePoint(piece, u - a), nurbsref::patchPoint(s, u, isoV))) << trial;
      ASSERT_TRUE(nurbsref::near(nurbsref::curvePoint(column, v - c), nurbsref::patchPoint(s, isoU, v))) << trial;
      for (int l = 0; l <= 10; ++l) {
        const double w = c + (d - c) * l / 10;
        ASSERT_TRUE(nurbsref::near(nurbsref::patchPoint(sub, u, w), nurbsref::patchPoint(s, u, w))) << trial;
      }
    }
    Free_NURBS(row);
    Free_NURBS(piece);
    Free_NURBS(column);
    Free_Patch_NURBS(sub);
    Free_Patch_NURBS(s);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PatchCuts, WholeDomainFirstKnotAndQuarterRange) {
  PATCH_NURBS* s = netPatch(2, 3, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1});
  PATCH_NURBS* whole = Cut_Piece_Patch_NURBS(s, 0, 1, 0, 1);
  // Cutting at the ends of the domain must insert no knots and round nothing, as the comparison is
  // exact.
  EXPECT_TRUE(Equal_PATCH_NURBS(whole, s));
  // At the start of a clamped direction the iso-curve's control points are the first column
  // itself. Here 0 is a parameter value, while in the next call it is a column index.
  NURBS* first = Ligne2_Patch(s, 0, 0, 1);
  NURBS* column0 = Ligne_Patch(s, 0);
  EXPECT_TRUE(Equal_NURBS(first, column0));
  PATCH_NURBS* middle = Cut_Piece_Patch_NURBS(s, 0.25, 0.75, 0, 1);
  ASSERT_TRUE(middle);
  // Each cut value ends up degree + 1 = 3 times in the knots, and the inner knot 0.5 is kept
  // between them.
  EXPECT_EQ(knotsOf(middle->knotsU, middle->numKnotsU), (std::vector<double>{0.25, 0.25, 0.25, 0.5, 0.75, 0.75, 0.75}));
  EXPECT_EQ(knotsOf(middle->knotsV, middle->numKnotsV), knotsOf(s->knotsV, s->numKnotsV));
  Free_Patch_NURBS(whole);
  Free_Patch_NURBS(middle);
  Free_NURBS(first);
  Free_NURBS(column0);
  Free_Patch_NURBS(s);
}

// Empty, reversed, outside and non-finite ranges give nothing (they once
// sent the knot searches past the knot array or made a one-row patch).
TEST(PatchCuts, RangesThatAreNotInsideAnAscendingDomainAreRefused) {
  testkit::LeakGuard guard;
  PATCH_NURBS* s = netPatch(2, 2, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 0, 1, 1, 1});
  // Every ordered comparison with NaN is false, so a range test that only looks for bad order
  // would let it through.
  const double nan = std::nan("");
  struct {
    const char* name;
    double u0, u1, v0, v1;
    bool uBad, vBad;
  } const ranges[] = {
      {"zero width in u", 0.5, 0.5, 0, 1, true, false},     {"zero width in v", 0, 1, 0.3, 0.3005, false, true},
      {"both empty", 0.2, 0.2, 0.3, 0.3, true, true},       {"descending u", 0.75, 0.25, 0, 1, true, false},
      {"past the end", 0.5, 1.5, 0, 1, true, false},        {"before the start", -1, 0.5, 0, 1, true, false},
      {"not a number", 0, nan, 0, 1, true, false},          {"descending v", 0, 1, 1, 0, false, true},
  };
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.name);
    // Each range in the table is bad in at least one direction, which is enough to refuse the
    // sub-patch. An iso-curve depends on its own direction alone. The width 0.3 to 0.3005 is not
    // zero but still counts as empty.
    EXPECT_EQ(Cut_Piece_Patch_NURBS(s, r.u0, r.u1, r.v0, r.v1), nullptr);
    NURBS* row = Ligne2_Patch(s, 0.5, r.u0, r.u1);
    NURBS* column = Colonne2_Patch(s, 0.5, r.v0, r.v1);
    EXPECT_EQ(row == nullptr, r.uBad);
    EXPECT_EQ(column == nullptr, r.vBad);
    // One or both curves are null here, so the loop relies on Free_NURBS accepting null.
    Free_NURBS(row);
    Free_NURBS(column);
  }
  // The fixed parameter is checked as well: 2.0 lies outside [0, 1], and the good range does not
  // rescue it.
  EXPECT_EQ(Ligne2_Patch(s, 2.0, 0, 1), nullptr);
  EXPECT_EQ(Colonne2_Patch(s, nan, 0, 1), nullptr);
  Free_Patch_NURBS(s);
  // A refused call must also release whatever it had allocated before giving up.
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
