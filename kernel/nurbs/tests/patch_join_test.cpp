// Joining two patches along a shared boundary: the exact net of two unit
// squares, and on random rational patches cut in two (the second piece's
// knots not starting at 0) the law that the joined patch equals each piece
// on its part, in either order and with a piece reversed; patches of
// different degrees on each side of the seam, a collapsed boundary found
// first, and many coinciding boundaries.
#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_refine.h"
#include "nurbs_reference.h"
#include "testkit.h"

namespace {

using nurbsref::Vec3;

// A net of degree (du, dv) with knots uniform and clamped on [0, 1].
template <class F>
PATCH_NURBS* netOf(int du, int dv, int nu, int nv, F point) {
  PATCH_NURBS* s = Creer_Patch_NURBS(du, dv, nullptr, nu, nv);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      s->ctrlPts[i][j] = point(i, j);
      s->weights[i][j] = 1;
    }
  return s;
}

// The joined patch r at (toU(u, v), toV(u, v)) equals the piece at (u, v),
// over a grid of the piece's domain.
template <class Map>
::testing::AssertionResult coversPiece(const PATCH_NURBS* r, const PATCH_NURBS* piece, Map map) {
  const double u0 = piece->knotsU[0], u1 = piece->knotsU[piece->numKnotsU - 1];
  const double v0 = piece->knotsV[0], v1 = piece->knotsV[piece->numKnotsV - 1];
  for (int a = 0; a <= 8; ++a)
    for (int b = 0; b <= 8; ++b) {
      const double u = u0 + (u1 - u0) * a / 8, v = v0 + (v1 - v0) * b / 8;
      double ru, rv;
      map(u, v, &ru, &rv);
      const Vec3 want = nurbsref::patchPoint(piece, u, v), got = nurbsref::patchPoint(r, ru, rv);
      if (!nurbsref::near(got, want))
        return ::testing::AssertionFailure() << "at (" << u << ", " << v << "): off by " << nurbsref::gap(got, want);
    }
  return ::testing::AssertionSuccess();
}

TEST(PatchJoin, TwoUnitSquaresInEitherOrder) {
  testkit::LeakGuard guard;
  PATCH_NURBS* a = netOf(1, 1, 2, 2, [](int i, int j) { return POINT3D{float(j), float(i), 0}; });
  PATCH_NURBS* b = netOf(1, 1, 2, 2, [](int i, int j) { return POINT3D{float(1 + j), float(i), 0}; });
  PATCH_NURBS* ab = Concat_Patch_NURBS(a, b);
  PATCH_NURBS* ba = Concat_Patch_NURBS(b, a);
  ASSERT_TRUE(ab && ba);
  ASSERT_TRUE(Check_PATCH_NURBS(ab));
  EXPECT_EQ(ab->numPtsU, 2);
  EXPECT_EQ(ab->numPtsV, 3);
  EXPECT_EQ(std::vector<double>(ab->knotsV, ab->knotsV + ab->numKnotsV), (std::vector<double>{0, 0, 1, 2, 2}));
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ((Vec3{ab->ctrlPts[i][j].x, ab->ctrlPts[i][j].y, ab->ctrlPts[i][j].z}), (Vec3{double(j), double(i), 0}));
  EXPECT_TRUE(Equal_PATCH_NURBS(ab, ba));

  // b running the other way along the seam, and b turned so that the seam
  // is its first row.
  PATCH_NURBS* flipped = Affecter_Patch_NURBS(b);
  Renverser_Patch_NURBS_En_U(flipped);
  PATCH_NURBS* crossed = netOf(1, 1, 2, 2, [](int i, int j) { return POINT3D{float(1 + i), float(j), 0}; });
  for (PATCH_NURBS* other : {flipped, crossed}) {
    PATCH_NURBS* r = Concat_Patch_NURBS(a, other);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->numPtsU * r->numPtsV, 6);
    std::set<std::tuple<float, float>> corners;
    for (int i = 0; i < r->numPtsU; ++i)
      for (int j = 0; j < r->numPtsV; ++j) corners.insert({r->ctrlPts[i][j].x, r->ctrlPts[i][j].y});
    EXPECT_EQ(corners.size(), 6u);
    // Continuous: the surface covers both squares.
    const double ue = r->knotsU[r->numKnotsU - 1], ve = r->knotsV[r->numKnotsV - 1];
    const Vec3 mid = nurbsref::patchPoint(r, ue / 2, ve / 2);
    EXPECT_TRUE(nurbsref::near(mid, Vec3{1, 0.5, 0})) << mid[0] << " " << mid[1];
    Free_Patch_NURBS(r);
  }
  Free_Patch_NURBS(flipped);
  Free_Patch_NURBS(crossed);
  Free_Patch_NURBS(ab);
  Free_Patch_NURBS(ba);
  Free_Patch_NURBS(a);
  Free_Patch_NURBS(b);
  EXPECT_EQ(guard.leaked(), 0);
}

// A random patch cut in two across u (or v) is joined back: the result is
// the patch again, its along-seam knots rescaled to [0, kBalancedKnotEnd].
// The second piece's knots start where the cut was.
TEST(PatchJoin, PiecesOfACutJoinBackIntoThePatch) {
  testkit::LeakGuard guard;
  std::mt19937 rng(236);
  for (int trial = 0; trial < 40; ++trial) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    const bool acrossU = trial % 2 == 0;
    const double u0 = s->knotsU[0], u1 = s->knotsU[s->numKnotsU - 1];
    const double v0 = s->knotsV[0], v1 = s->knotsV[s->numKnotsV - 1];
    const double cut = acrossU ? u0 + (u1 - u0) * 0.37 : v0 + (v1 - v0) * 0.61;
    PATCH_NURBS* first = acrossU ? Cut_Piece_Patch_NURBS(s, u0, cut, v0, v1) : Cut_Piece_Patch_NURBS(s, u0, u1, v0, cut);
    PATCH_NURBS* second = acrossU ? Cut_Piece_Patch_NURBS(s, cut, u1, v0, v1) : Cut_Piece_Patch_NURBS(s, u0, u1, cut, v1);
    ASSERT_TRUE(first && second);
    // Along the seam the knots are rescaled; across it they are the patch's.
    auto map = [&](double u, double v, double* ru, double* rv) {
      *ru = acrossU ? u : (u - u0) * kBalancedKnotEnd / (u1 - u0);
      *rv = acrossU ? (v - v0) * kBalancedKnotEnd / (v1 - v0) : v;
    };
    for (int order = 0; order < 2; ++order) {
      PATCH_NURBS* r = order == 0 ? Concat_Patch_NURBS(first, second) : Concat_Patch_NURBS(second, first);
      ASSERT_TRUE(r) << trial;
      ASSERT_TRUE(Check_PATCH_NURBS(r));
      EXPECT_TRUE(coversPiece(r, first, map)) << "trial " << trial << " order " << order;
      EXPECT_TRUE(coversPiece(r, second, map)) << "trial " << trial << " order " << order;
      Free_Patch_NURBS(r);
    }
    // The second piece reversed along the seam: the first is turned to meet it.
    Renverser_Patch_NURBS_En_V(first);
    Renverser_Patch_NURBS_En_U(second);
    if (acrossU) std::swap(first, second);
    PATCH_NURBS* r = Concat_Patch_NURBS(first, second);
    ASSERT_TRUE(r) << trial;
    const double ends[2] = {r->knotsU[r->numKnotsU - 1], r->knotsV[r->numKnotsV - 1]};
    // The whole of s lies on r, its corners at r's corners in some order.
    std::set<std::tuple<long, long, long>> rc, sc;
    for (double a : {0.0, 1.0})
      for (double b : {0.0, 1.0}) {
        const Vec3 p = nurbsref::patchPoint(r, a * ends[0], b * ends[1]);
        const Vec3 q = nurbsref::patchPoint(s, a ? u1 : u0, b ? v1 : v0);
        rc.insert({std::lround(p[0] * 1e3), std::lround(p[1] * 1e3), std::lround(p[2] * 1e3)});
        sc.insert({std::lround(q[0] * 1e3), std::lround(q[1] * 1e3), std::lround(q[2] * 1e3)});
      }
    EXPECT_EQ(rc, sc) << trial;
    Free_Patch_NURBS(r);
    Free_Patch_NURBS(first);
    Free_Patch_NURBS(second);
    Free_Patch_NURBS(s);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

// A bilinear patch and a biquadratic one share a straight column: the
// degrees along the seam are made equal too, so both sides have three
// points on it.
TEST(PatchJoin, DifferentDegreesAlongTheSeam) {
  testkit::LeakGuard guard;
  PATCH_NURBS* a = netOf(1, 1, 2, 2, [](int i, int j) { return POINT3D{float(j), float(i), 0}; });
  PATCH_NURBS* b = netOf(2, 2, 3, 3, [](int i, int j) {
    return POINT3D{1 + j / 2.0f, i / 2.0f, j == 0 ? 0.0f : float((i + 1) * j) / 4};
  });
  for (int order = 0; order < 2; ++order) {
    PATCH_NURBS* r = order ? Concat_Patch_NURBS(b, a) : Concat_Patch_NURBS(a, b);
    ASSERT_TRUE(r);
    ASSERT_TRUE(Check_PATCH_NURBS(r));
    EXPECT_EQ(r->degreeU, 2);
    EXPECT_EQ(r->degreeV, 2);
    EXPECT_EQ(r->numPtsU, 3);
    auto seamMap = [](double shift) {
      return [shift](double u, double v, double* ru, double* rv) {
        *ru = u * kBalancedKnotEnd;
        *rv = v + shift;
      };
    };
    EXPECT_TRUE(coversPiece(r, a, seamMap(0)));
    EXPECT_TRUE(coversPiece(r, b, seamMap(1)));
    Free_Patch_NURBS(r);
  }
  Free_Patch_NURBS(a);
  Free_Patch_NURBS(b);
  EXPECT_EQ(guard.leaked(), 0);
}

// Two fan patches whose first columns collapse to the apex: that match is
// found first, and the join is made along the second, their shared row.
TEST(PatchJoin, CollapsedBoundaryFoundFirstIsPassedOver) {
  const POINT3D apex = {0, 0, 0};
  PATCH_NURBS* a = netOf(1, 1, 2, 2, [&](int i, int j) { return j == 0 ? apex : POINT3D{1, float(i), 0}; });
  PATCH_NURBS* b = netOf(1, 1, 2, 2, [&](int i, int j) { return j == 0 ? apex : POINT3D{float(1 - i), 1, 0}; });
  PATCH_NURBS* r = Concat_Patch_NURBS(a, b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->numPtsU, 3);
  EXPECT_EQ(r->numPtsV, 2);
  EXPECT_TRUE(coversPiece(r, a, [](double u, double v, double* ru, double* rv) { *ru = u, *rv = v * kBalancedKnotEnd; }));
  EXPECT_TRUE(coversPiece(r, b, [](double u, double v, double* ru, double* rv) { *ru = u + 1, *rv = v * kBalancedKnotEnd; }));
  Free_Patch_NURBS(r);
  Free_Patch_NURBS(a);
  Free_Patch_NURBS(b);
}

TEST(PatchJoin, NullOperandsNoSharedBoundaryAndSixteenMatches) {
  testkit::LeakGuard guard;
  PATCH_NURBS* a = netOf(1, 1, 2, 2, [](int i, int j) { return POINT3D{float(j), float(i), 0}; });
  PATCH_NURBS* far = netOf(1, 1, 2, 2, [](int i, int j) { return POINT3D{float(j + 5), float(i), 0}; });
  PATCH_NURBS* copy = Concat_Patch_NURBS(nullptr, a);
  EXPECT_TRUE(Equal_PATCH_NURBS(copy, a));
  Free_Patch_NURBS(copy);
  copy = Concat_Patch_NURBS(a, nullptr);
  EXPECT_TRUE(Equal_PATCH_NURBS(copy, a));
  Free_Patch_NURBS(copy);
  EXPECT_EQ(Concat_Patch_NURBS(nullptr, nullptr), nullptr);
  EXPECT_EQ(Concat_Patch_NURBS(a, far), nullptr);
  // Every boundary of both collapses to one point: all sixteen pairs match.
  PATCH_NURBS* dotA = netOf(2, 2, 3, 3, [](int, int) { return POINT3D{1, 2, 3}; });
  PATCH_NURBS* dotB = netOf(1, 1, 2, 2, [](int, int) { return POINT3D{1, 2, 3}; });
  PATCH_NURBS* r = Concat_Patch_NURBS(dotA, dotB);
  ASSERT_TRUE(r);
  EXPECT_EQ(nurbsref::patchPoint(r, 0, 0), (Vec3{1, 2, 3}));
  Free_Patch_NURBS(r);
  Free_Patch_NURBS(dotA);
  Free_Patch_NURBS(dotB);
  Free_Patch_NURBS(a);
  Free_Patch_NURBS(far);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
