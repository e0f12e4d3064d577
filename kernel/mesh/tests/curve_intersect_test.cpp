/*
 * Exercises the functions that cut curves at their crossings, snap and merge nearby points, find a
 * point two curves share and chain curves end to end. The cases build small polylines and compare
 * whole point sequences, so the direction and starting point of a result are checked as well as
 * its shape. Cutting returns new objects to be freed apart from the inputs, while snapping,
 * merging and chaining write into what they are given. A cut may yield one curve, a group of
 * pieces or a group of groups.
 */
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/curvecut.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "mesh_fixture.h"

namespace {

using meshtest::expectPoint;
using meshtest::rep;

// The closing edge of a closed curve is implied, so its first point is listed only once.
GEN3D* curveOf(std::initializer_list<POINT3D> pts, bool closed = false) {
  std::vector<POINT3D> v(pts);
  return Cree_forme_courbe(v.data(), int(v.size()), closed ? 2 : 1);
}

// Lists the direct members in order; the group still owns them. The cast is unchecked, so g must
// be a group.
std::vector<GEN3D*> children(GEN3D* g) {
  std::vector<GEN3D*> out;
  for (GEN3D* c = static_cast<GROUP3D*>(g)->child; c; c = c->next) out.push_back(c);
  return out;
}

// A failed ASSERT leaves only this helper: the point loop, which relies on equal counts, is
// skipped and the calling test goes on.
void expectCurve(GEN3D* c, std::initializer_list<POINT3D> pts, bool open) {
  ASSERT_TRUE(c->status & kKindCurve);
  EXPECT_EQ((c->status & kStatusOpen) != 0, open);
  ASSERT_EQ(rep(c)->numPts, int(pts.size()));
  int i = 0;
  for (const POINT3D& p : pts) expectPoint(rep(c)->points[i++], p);
  EXPECT_TRUE(testkit::isValidMesh(c));
}

// ---- Splitting ----------------------------------------------------------------------------

TEST(IntersectCurves, XCrossingGivesTwoPiecesOnEachSide) {
  GEN3D* a = curveOf({{-1, 0, 0}, {1, 0, 0}});
  GEN3D* b = curveOf({{0, -1, 0}, {0, 1, 0}});
  // The last argument picks whose pieces come back: 0 the first curve's, 1 the second's, 2 both,
  // as one group per curve in argument order.
  GEN3D* both = IntersectCurvesGEN3D(a, b, 2);
  ASSERT_NE(both, nullptr);
  ASSERT_TRUE(both->status & kKindGroup);
  const auto sides = children(both);
  ASSERT_EQ(sides.size(), 2u);
  const auto pa = children(sides[0]), pb = children(sides[1]);
  ASSERT_EQ(pa.size(), 2u);
  ASSERT_EQ(pb.size(), 2u);
  expectCurve(pa[0], {{-1, 0, 0}, {0, 0, 0}}, true);
  expectCurve(pa[1], {{0, 0, 0}, {1, 0, 0}}, true);
  expectCurve(pb[0], {{0, -1, 0}, {0, 0, 0}}, true);
  expectCurve(pb[1], {{0, 0, 0}, {0, 1, 0}}, true);
  Free_GEN3D(both);

  GEN3D* second = IntersectCurvesGEN3D(a, b, 1);
  ASSERT_EQ(children(second).size(), 2u);
  expectCurve(children(second)[0], {{0, -1, 0}, {0, 0, 0}}, true);
  Free_GEN3D(second);
  // The inputs are unchanged.
  expectCurve(a, {{-1, 0, 0}, {1, 0, 0}}, true);
  Free_GEN3D(a);
  Free_GEN3D(b);
}

// The segment passes through the square's corner (2, 0): the end of edge 0,
// where nothing is found, and the start of edge 1, which is flagged.
TEST(IntersectCurves, CrossingAtAnEdgeStartCutsAClosedCurveOnce) {
  GEN3D* square = curveOf({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, true);
  GEN3D* segment = curveOf({{1, -1, 0}, {3, 1, 0}});
  GEN3D* pieces = IntersectCurvesGEN3D(square, segment, 0);
  ASSERT_NE(pieces, nullptr);
  // A single cut opens the square without dividing it: the piece starts at (2, 0), passes the old
  // first point (0, 0) and ends at (2, 0) again, so four points become five.
  expectCurve(pieces, {{2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}}, true);
  Free_GEN3D(pieces);
  GEN3D* cut = IntersectCurvesGEN3D(square, segment, 1);
  ASSERT_TRUE(cut->status & kKindGroup);
  expectCurve(children(cut)[0], {{1, -1, 0}, {2, 0, 0}}, true);
  expectCurve(children(cut)[1], {{2, 0, 0}, {3, 1, 0}}, true);
  Free_GEN3D(cut);
  Free_GEN3D(square);
  Free_GEN3D(segment);
}

TEST(IntersectCurves, UncrossedCurvesComeBackAsCopiesOfTheirKind) {
  GEN3D* loop = curveOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
  GEN3D* line = curveOf({{5, 0, 0}, {6, 0, 0}, {7, 1, 0}});
  GEN3D* closed = IntersectCurvesGEN3D(loop, line, 0);
  expectCurve(closed, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  GEN3D* open = IntersectCurvesGEN3D(loop, line, 1);
  expectCurve(open, {{5, 0, 0}, {6, 0, 0}, {7, 1, 0}}, true);
  Free_GEN3D(closed);
  Free_GEN3D(open);
  Free_GEN3D(loop);
  Free_GEN3D(line);
}

// A crossing at the very end of an open curve's last edge is not found.
TEST(IntersectCurves, CrossingAtTheEndOfAnOpenCurveIsNotFound) {
  GEN3D* a = curveOf({{0, 0, 0}, {1, 0, 0}});
  GEN3D* b = curveOf({{1, -1, 0}, {1, 1, 0}});
  GEN3D* pieces = IntersectCurvesGEN3D(a, b, 0);
  expectCurve(pieces, {{0, 0, 0}, {1, 0, 0}}, true);
  Free_GEN3D(pieces);
  Free_GEN3D(a);
  Free_GEN3D(b);
}

TEST(IntersectCurves, NothingToReturnIsNull) {
  GEN3D* dot = curveOf({{0, 0, 0}});
  GEN3D* line = curveOf({{5, 0, 0}, {6, 0, 0}});
  // Started after the inputs exist, so it counts only what the call itself leaves behind.
  testkit::LeakGuard guard;
  EXPECT_EQ(IntersectCurvesGEN3D(dot, line, 0), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
  Free_GEN3D(dot);
  Free_GEN3D(line);
}

// ---- Snapping and merging -----------------------------------------------------------------

TEST(Snap, EndsOfDifferentCurvesMeetAtTheirMidpointPointsOfOneCurveStay) {
  GEN3D* a = curveOf({{0, 0, 0}, {0.2f, 0, 0}, {2, 0, 0}});
  GEN3D* b = curveOf({{2.5f, 0, 0}, {4, 0, 0}});
  REP3D* curves[2] = {rep(a), rep(b)};
  // The facing ends are 0.5 apart, within the tolerance of 1, and meet at (2 + 2.5) / 2 = 2.25.
  // Points 0 and 1 of a are only 0.2 apart but share a curve.
  AutoSnapREP3D(curves, 2, 1.0);
  expectPoint(rep(a)->points[2], {2.25f, 0, 0});
  expectPoint(rep(b)->points[0], {2.25f, 0, 0});
  expectPoint(rep(a)->points[0], {0, 0, 0});
  expectPoint(rep(a)->points[1], {0.2f, 0, 0});
  expectPoint(rep(b)->points[1], {4, 0, 0});
  Free_GEN3D(a);
  Free_GEN3D(b);
}

TEST(Merge, PointsWithinToleranceGatherOnTheirCentroid) {
  POINT3D p[4] = {{0, 0, 0}, {0.3f, 0, 0}, {5, 0, 0}, {0, 0.3f, 0}};
  POINT3D* addresses[4] = {&p[0], &p[1], &p[2], &p[3]};
  // Points 0, 1 and 3 lie at most 0.43 apart; their centroid is 0.3 / 3 = 0.1 in x and in y.
  MergePoints(addresses, 4, 0.5);
  expectPoint(p[0], {0.1f, 0.1f, 0});
  expectPoint(p[1], {0.1f, 0.1f, 0});
  expectPoint(p[3], {0.1f, 0.1f, 0});
  expectPoint(p[2], {5, 0, 0});
}

// ---- Common point --------------------------------------------------------------------------

TEST(CommonPoint, SharedEndPointCentreAndNone) {
  GEN3D* a = curveOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  GEN3D* b = curveOf({{7, 7, 7}, {2, 0, 0}});
  int ia = 0, ib = 0;
  EXPECT_EQ(CommonPtGEN3D(a, b, &ia, &ib), &rep(a)->points[2]);
  EXPECT_EQ(ia, 2);
  EXPECT_EQ(ib, 1);

  GEN3D* c = curveOf({{1, 0, 0}, {9, 9, 9}});
  // (1, 0, 0) is both the middle vertex of a and its centre; the centre is the answer, marked by
  // index -2.
  EXPECT_EQ(CommonPtGEN3D(a, c, &ia, &ib), &a->centre);
  EXPECT_EQ(ia, -2);
  EXPECT_EQ(ib, 0);

  GEN3D* d = curveOf({{3, 3, 3}, {4, 4, 4}});
  EXPECT_EQ(CommonPtGEN3D(a, d, &ia, &ib), nullptr);
  EXPECT_EQ(ia, -1);
  EXPECT_EQ(ib, -1);

  // The group takes over d and b, so freeing g frees them. The index reported is the one within
  // the member that matched.
  GEN3D* g = testkit::groupOf({d, b});
  EXPECT_EQ(CommonPtGEN3D(a, g, &ia, &ib), &rep(a)->points[2]);
  EXPECT_EQ(ib, 1);
  Free_GEN3D(g);
  Free_GEN3D(a);
  Free_GEN3D(c);
}

// ---- Chaining -----------------------------------------------------------------------------

TEST(Chain, ReversesTheSecondOfABCBCAAndCloses) {
  const POINT3D A{0, 0, 0}, B{1, 0, 0}, C{0, 1, 0};
  GEN3D* ab = curveOf({A, B});
  GEN3D* cb = curveOf({C, B});
  GEN3D* ca = curveOf({C, A});
  POINT3D arr0[2] = {A, B}, arr1[2] = {C, B}, arr2[2] = {C, A};
  GEN3D* curves[3] = {ab, cb, ca};
  POINT3D* arrays[3] = {arr0, arr1, arr2};
  // ab ends at B, so cb must be turned to start there; its point array is turned with it. The last
  // curve then ends at A, which closes the chain.
  EXPECT_TRUE(ConnectedCurves(curves, 3, arrays));
  EXPECT_EQ(curves[0], ab);
  EXPECT_EQ(curves[1], cb);
  EXPECT_EQ(curves[2], ca);
  expectCurve(cb, {B, C}, true);
  expectPoint(arr1[0], B);
  expectPoint(arr1[1], C);
  Free_GEN3D(ab);
  Free_GEN3D(cb);
  Free_GEN3D(ca);
}

TEST(Chain, ReordersAndReportsAnOpenChainOrABreak) {
  const POINT3D A{0, 0, 0}, B{1, 0, 0}, C{2, 0, 0}, D{3, 0, 0};
  GEN3D* ab = curveOf({A, B});
  GEN3D* cd = curveOf({C, D});
  GEN3D* bc = curveOf({B, C});
  GEN3D* curves[3] = {ab, cd, bc};
  // The curves are put in the order ab, bc, cd, yet the result is false because D is not A. False
  // alone therefore does not tell an open chain from a broken one.
  EXPECT_FALSE(ConnectedCurves(curves, 3, nullptr));
  EXPECT_EQ(curves[1], bc);
  EXPECT_EQ(curves[2], cd);

  GEN3D* far = curveOf({{9, 9, 9}, {8, 8, 8}});
  GEN3D* broken[2] = {ab, far};
  EXPECT_FALSE(ConnectedCurves(broken, 2, nullptr));
  EXPECT_FALSE(ConnectedCurves(curves, 1, nullptr));
  for (GEN3D* c : {ab, cd, bc, far}) Free_GEN3D(c);
}

}  // namespace
