// Chaikin and cubic smoothed curves: counts and kept end points, the passes
// on a square, tension weights, the limits they converge to, the controls
// too small or too refined to smooth, and the regeneration road of the
// object model.
#include <string>
#include <vector>

#include "geokern/control.h"
#include "geokern/nurbs_eval.h"
#include "smooth_fixture.h"

namespace {

using namespace smoothtest;


// Builds a curve by hand. Cree_aretes_forme runs last because the edges depend on the point count
// and on whether the curve is open, so both must be set before it.
GEN3D* curveOf(const std::vector<POINT3D>& pts, bool open) {
  REP3D* c = rep(Init_GEN3D(kKindCurve, nullptr));
  c->numPts = int(pts.size());
  c->points = static_cast<POINT3D*>(Alloc(c->numPts, sizeof(POINT3D)));
  std::copy(pts.begin(), pts.end(), c->points);
  c->proj = static_cast<PROJ_POINT*>(Alloc(c->numPts, sizeof(PROJ_POINT)));
  if (open) c->status |= kStatusOpen;
  Cree_aretes_forme(c);
  return c;
}

// With sides of 4, the quarter points and midpoints are exact in floating point, which lets the
// pass tests compare with zero.
GEN3D* square() { return curveOf({P(0, 0, 0), P(4, 0, 0), P(4, 0, 4), P(0, 0, 4)}, false); }

// ---- Counts ---------------------------------------------------------------------------------

struct CurveRow {
  const char* name;
  uint32_t scheme;
  // The point count after all the levels, for the open control of four points used in the test.
  int levels, points;
};

class CurveCounts : public SmoothTest, public ::testing::WithParamInterface<CurveRow> {};

// An open Chaikin pass turns n points into 2(n - 1), so 4 becomes 6 and then 10. An open cubic
// pass gives 2n - 1, so 4 becomes 7 and then 13. The first and last points must come through
// unchanged, bit for bit.
TEST_P(CurveCounts, OpenCurveKeepsItsEnds) {
  const CurveRow& r = GetParam();
  GEN3D* control = curveOf({P(0, 0, 0), P(1, 1, 0), P(2, -1, 0), P(3, 0.5, 1)}, true);
  const std::vector<POINT3D> c = pointsOf(control);
  GEN3D* obj = smoothedCurve(control, r.scheme, r.levels);
  // A wrong count stops the test here, because r.points - 1 is used as an index below.
  ASSERT_EQ(rep(obj)->numPts, r.points);
  EXPECT_EQ(dist(rep(obj)->points[0], c[0]), 0.0);
  EXPECT_EQ(dist(rep(obj)->points[r.points - 1], c[3]), 0.0);
  EXPECT_TRUE(obj->status & kStatusOpen);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, CurveCounts,
                         ::testing::Values(CurveRow{"ChaikinOnce", kSchemeChaikin, 1, 6},
                                           CurveRow{"ChaikinTwice", kSchemeChaikin, 2, 10},
                                           CurveRow{"CubicOnce", kSchemeCubic, 1, 7},
                                           CurveRow{"CubicTwice", kSchemeCubic, 2, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Passes ---------------------------------------------------------------------------------

using CurvePasses = SmoothTest;

TEST_F(CurvePasses, ChaikinCutsTheSquareAtQuarters) {
  GEN3D* control = square();
  const std::vector<POINT3D> c = pointsOf(control);
  GEN3D* obj = smoothedCurve(control, kSchemeChaikin, 1);
  ASSERT_EQ(rep(obj)->numPts, 8);
  // Side q writes points 2q and 2q + 1. Side 0, from (0, 0, 0) to (4, 0, 0), gives (1, 0, 0) and
  // (3, 0, 0); the modulo joins side 3 back to vertex 0.
  for (int q = 0; q < 4; ++q) {
    const POINT3D a = c[q], b = c[(q + 1) % 4];
    EXPECT_EQ(dist(rep(obj)->points[2 * q], mix({{0.75, a}, {0.25, b}})), 0.0) << "side " << q;
    EXPECT_EQ(dist(rep(obj)->points[2 * q + 1], mix({{0.25, a}, {0.75, b}})), 0.0) << "side " << q;
  }
  EXPECT_FALSE(obj->status & kStatusOpen);
  EXPECT_EQ(rep(obj)->numEdges, 8);
  Free_GEN3D(obj);
}

TEST_F(CurvePasses, CubicTakesSideMidpointsAndMovesTheCorners) {
  GEN3D* control = square();
  const std::vector<POINT3D> c = pointsOf(control);
  GEN3D* obj = smoothedCurve(control, kSchemeCubic, 1);
  ASSERT_EQ(rep(obj)->numPts, 8);
  // Even indices hold the moved corners and odd ones the side midpoints. Corner 0 has neighbouring
  // midpoints (0, 0, 2) and (2, 0, 0), so it moves to (0.5, 0, 0.5). Adding 3 rather than
  // subtracting 1 keeps the index of the previous corner from going negative.
  for (int q = 0; q < 4; ++q) {
    const POINT3D mid = mix({{0.5, c[q]}, {0.5, c[(q + 1) % 4]}});
    const POINT3D before = mix({{0.5, c[(q + 3) % 4]}, {0.5, c[q]}});
    EXPECT_EQ(dist(rep(obj)->points[2 * q + 1], mid), 0.0) << "side " << q;
    EXPECT_EQ(dist(rep(obj)->points[2 * q], mix({{0.25, before}, {0.5, c[q]}, {0.25, mid}})), 0.0) << "corner " << q;
  }
  Free_GEN3D(obj);
}

TEST_F(CurvePasses, WeightMinusOneKeepsTheCurveOnTheVertex) {
  for (uint32_t scheme : {kSchemeChaikin, kSchemeCubic}) {
    GEN3D* control = square();
    NewAlphaBlending(control, kBlendVertices, 0.0);
    // Curves are pulled onto a vertex by -1, whereas the smoothed shapes use 1 to pin one.
    GetAllAlphaBlending(control, kBlendVertices)[2] = -1.0;
    const POINT3D corner = rep(control)->points[2];
    GEN3D* obj = smoothedCurve(control, scheme, 1);
    if (scheme == kSchemeChaikin) {
      // The points next to vertex 2: the end of side 1 and the start of side 2.
      EXPECT_EQ(dist(rep(obj)->points[3], corner), 0.0);
      EXPECT_EQ(dist(rep(obj)->points[4], corner), 0.0);
    } else {
      EXPECT_EQ(dist(rep(obj)->points[4], corner), 0.0);
    }
    // Other corners are cut as without weights.
    EXPECT_GT(dist(rep(obj)->points[0], rep(control)->points[0]), 0.5);
    Free_GEN3D(obj);
  }
}

// Periodic uniform B-spline of degree p over the closed polygon, sampled
// densely through the kernel's basis functions.
std::vector<POINT3D> bspline(const std::vector<POINT3D>& ctrlPts, int p, int samplesPerSpan) {
  // The closed polygon is treated as m + p control points, the last p repeating the first, which
  // takes m + 2p + 1 knots. With m = 6 and p = 3 there are 13 knots, 0 to 12, and the six spans 3
  // to 8 make one full turn.
  const int m = int(ctrlPts.size());
  std::vector<double> U(size_t(m + 2 * p + 1));
  for (size_t i = 0; i < U.size(); ++i) U[i] = double(i);
  std::vector<POINT3D> out;
  for (int span = p; span < m + p; ++span)
    for (int k = 0; k < samplesPerSpan; ++k) {
      // The end of a span is left out because the next span starts there, so no sample is doubled.
      // The last span is closed by distanceToPolyline, which joins the last point to the first.
      const double t = span + double(k) / samplesPerSpan;
      double N[kBasisSize];
      BasisFuns(span, t, p, U.data(), N);
      double x = 0, y = 0, z = 0;
      for (int j = 0; j <= p; ++j) {
        // The p + 1 nonzero basis functions of a span belong to control points span - p to span.
        // The modulo wraps them round the polygon: with m = 6 and p = 3, span 8 uses points 5, 0,
        // 1 and 2.
        const POINT3D& q = ctrlPts[(span - p + j) % m];
        x += N[j] * q.x;
        y += N[j] * q.y;
        z += N[j] * q.z;
      }
      out.push_back(P(x, y, z));
    }
  return out;
}

double distanceToPolyline(const POINT3D& q, const std::vector<POINT3D>& line) {
  // The starting value is larger than any real distance here, and it is what an empty line would
  // return.
  double best = 1e300;
  for (size_t i = 0; i < line.size(); ++i) {
    const POINT3D& a = line[i];
    const POINT3D& b = line[(i + 1) % line.size()];
    const double ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, aq[3] = {q.x - a.x, q.y - a.y, q.z - a.z};
    const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    // t is where q projects onto the segment, as a fraction of its length; a segment of zero
    // length falls back to its first point instead of dividing by zero. For a segment from (0, 0,
    // 0) to (4, 0, 0) and q = (5, 1, 0), t is 20 / 16 = 1.25 and is cut to 1, so the distance is
    // taken to the end point.
    double t = len2 > 0 ? (ab[0] * aq[0] + ab[1] * aq[1] + ab[2] * aq[2]) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    best = std::min(best, dist(q, P(a.x + t * ab[0], a.y + t * ab[1], a.z + t * ab[2])));
  }
  return best;
}

struct LimitRow {
  const char* name;
  uint32_t scheme;
  // Degree of the uniform B-spline the scheme converges to: 2 for Chaikin, 3 for the cubic scheme.
  int degree;
};

class CurveLimit : public SmoothTest, public ::testing::WithParamInterface<LimitRow> {};

TEST_P(CurveLimit, LevelEightLiesOnTheUniformBSpline) {
  const std::vector<POINT3D> pts = {P(0, 0, 0), P(3, 0.5, -1), P(5, 0, 1), P(4, 1, 4), P(1, -0.5, 3.5), P(-1, 0, 2)};
  // 200 samples for each of the six spans. The chords cut slightly inside the curve, so a coarser
  // sampling would eat into the tolerance below.
  const std::vector<POINT3D> curve = bspline(pts, GetParam().degree, 200);
  GEN3D* obj = smoothedCurve(curveOf(pts, false), GetParam().scheme, 8);
  // A closed control doubles its points at each level, so 6 points become 6 * 2^8 = 1536.
  ASSERT_EQ(rep(obj)->numPts, 6 * 256);
  // Diagonal of the control points' bounding box, which is 6 by 1.5 by 5, about 7.95. It makes the
  // tolerance relative to the size of the figure. Measuring to the nearest place on the curve
  // means the two need not start at the same parameter.
  const double size = std::sqrt(6 * 6 + 1.5 * 1.5 + 5 * 5);
  for (int i = 0; i < rep(obj)->numPts; ++i)
    ASSERT_LT(distanceToPolyline(rep(obj)->points[i], curve), 1e-4 * size) << "point " << i;
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, CurveLimit,
                         ::testing::Values(LimitRow{"ChaikinQuadratic", kSchemeChaikin, 2},
                                           LimitRow{"CubicCubic", kSchemeCubic, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Controls that cannot be smoothed as they are -----------------------------------------------

struct EdgeRow {
  const char* name;
  uint32_t scheme;
  std::vector<POINT3D> points;
  bool open;
  int levels;
  std::vector<POINT3D> expected;
};

class CurveEdgeCases : public SmoothTest, public ::testing::WithParamInterface<EdgeRow> {};

TEST_P(CurveEdgeCases, GiveTheExpectedPoints) {
  const EdgeRow& r = GetParam();
  GEN3D* obj = smoothedCurve(curveOf(r.points, r.open), r.scheme, r.levels);
  EXPECT_EQ(pointsOf(obj).size(), r.expected.size());
  // The size check above does not stop the test, so the loop is bounded by both sizes.
  for (size_t i = 0; i < r.expected.size() && i < pointsOf(obj).size(); ++i)
    EXPECT_LT(dist(rep(obj)->points[i], r.expected[i]), 1e-6) << "point " << i;
  EXPECT_TRUE(testkit::isValidMesh(obj));
  Free_GEN3D(obj);
}

const POINT3D kA = P(0, 0, 0), kB = P(2, 1, 0), kC = P(3, 0, 2);

// Two open points give Chaikin 2(2 - 1) = 2 points at each level, just the two ends, and the cubic
// scheme 2 * 2 - 1 = 3. At 40 levels three closed points would need 3 * 2^40, far beyond an int,
// so the control is copied instead.
INSTANTIATE_TEST_SUITE_P(
    Smooth, CurveEdgeCases,
    ::testing::Values(EdgeRow{"OpenChaikinOfTwoPointsKeepsBothEnds", kSchemeChaikin, {kA, kB}, true, 3, {kA, kB}},
                      EdgeRow{"OpenCubicOfTwoPoints", kSchemeCubic, {kA, kB}, true, 1, {kA, P(1, 0.5, 0), kB}},
                      EdgeRow{"OnePointIsCopied", kSchemeChaikin, {kC}, true, 2, {kC}},
                      EdgeRow{"CountBeyondIntIsACopy", kSchemeCubic, {kA, kB, kC}, false, 40, {kA, kB, kC}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurvePasses, LevelZeroLeavesThePoints) {
  GEN3D* obj = smoothedCurve(square(), kSchemeChaikin, 1);
  // These are the eight points of level 1, not the four of the control: with the count set to 0,
  // the two calls must leave what is already there.
  const std::vector<POINT3D> before = pointsOf(obj);
  record(obj)->levels = 0;
  InitChaikinSmoothREP3D(obj);
  UpdateChaikinPtsREP3D(obj);
  ASSERT_EQ(pointsOf(obj).size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(dist(rep(obj)->points[i], before[i]), 0.0);
  Free_GEN3D(obj);
}

// ---- Through the object model ----------------------------------------------------------------

struct RoadRow {
  const char* name;
  uint32_t scheme;
  uint32_t flags;  // what the caller tells UpdateGEN3DByCtrl
};

class CurveRoad : public SmoothTest, public ::testing::WithParamInterface<RoadRow> {};

// The points a fresh smoothed curve over a copy of the control gives.
std::vector<POINT3D> fresh(GEN3D* obj, uint32_t scheme) {
  GEN3D* copy = Copy_GEN3D(ctrl(obj));
  // The copy is detached from any list and then handed to the new curve as its control, so it is
  // freed along with it and obj's own control is untouched.
  copy->next = nullptr;
  GEN3D* again = smoothedCurve(copy, scheme, record(obj)->levels);
  std::vector<POINT3D> points = pointsOf(again);
  Free_GEN3D(again);
  return points;
}

::testing::AssertionResult same(const std::vector<POINT3D>& a, const std::vector<POINT3D>& b) {
  // Comparing the sizes first keeps b[i] in range. The points must then agree exactly, since both
  // sides come from the same computation.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " points against " << b.size();
  for (size_t i = 0; i < a.size(); ++i)
    if (dist(a[i], b[i]) != 0.0) return ::testing::AssertionFailure() << "point " << i << " differs";
  return ::testing::AssertionSuccess();
}

TEST_P(CurveRoad, MovedPointAddedPointAndClosing) {
  const RoadRow& r = GetParam();
  GEN3D* obj = smoothedCurve(curveOf({kA, kB, kC, P(1, 2, 3)}, true), r.scheme, 2);
  REP3D* c = ctrl(obj);
  // A moved control point.
  c->points[1] = P(2, 3, -1);
  // Moving a point leaves the edges as they are, so no rebuild and no flag are needed.
  UpdateGEN3DByCtrl(obj, 0);
  EXPECT_TRUE(same(pointsOf(obj), fresh(obj, r.scheme)));
  // One more control point: the caller may or may not say the topology
  // changed; the curve is resized either way.
  c->points = static_cast<POINT3D*>(Realloc(c->points, 5 * int(sizeof(POINT3D))));
  c->points[4] = P(-1, 0, 4);
  // Realloc takes a size in bytes, unlike Alloc, which takes a count and an element size. The
  // projected points must grow along with the points.
  c->proj = static_cast<PROJ_POINT*>(Realloc(c->proj, 5 * int(sizeof(PROJ_POINT))));
  c->numPts = 5;
  Cree_aretes_forme(c);
  // With five open points the curve must grow to 14 points for Chaikin (5, 8, 14) or 17 for the
  // cubic scheme (5, 9, 17), whatever flag was passed.
  UpdateGEN3DByCtrl(obj, r.flags);
  EXPECT_TRUE(same(pointsOf(obj), fresh(obj, r.scheme)));
  EXPECT_TRUE(testkit::isValidMesh(obj));
  // Closing the control keeps its count and changes the curve's.
  c->status &= ~kStatusOpen;
  // The edges are rebuilt after the open flag is cleared so that they include the closing one.
  // Five closed points now give 20 in both schemes, and the update must also clear the flag on the
  // smoothed curve.
  Cree_aretes_forme(c);
  UpdateGEN3DByCtrl(obj, r.flags);
  EXPECT_FALSE(obj->status & kStatusOpen);
  EXPECT_TRUE(same(pointsOf(obj), fresh(obj, r.scheme)));
  EXPECT_TRUE(testkit::isValidMesh(obj));
  Free_GEN3D(obj);
}

INSTANTIATE_TEST_SUITE_P(Smooth, CurveRoad,
                         ::testing::Values(RoadRow{"ChaikinToldOfTheChange", kSchemeChaikin, kCtrlTopologyChanged},
                                           RoadRow{"ChaikinNotTold", kSchemeChaikin, 0},
                                           RoadRow{"CubicToldOfTheChange", kSchemeCubic, kCtrlTopologyChanged},
                                           RoadRow{"CubicNotTold", kSchemeCubic, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
