// NURBS surfaces of the reader: the operations on the net (order limit,
// reparametrisation, reversal, evaluation, iso-curves, sample grid) judged
// by Open CASCADE, and trimming (profiles, boundary paths, loops and
// regions) down to what Coin reads back of the written surface.
#include <gtest/gtest.h>

#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoNurbsProfile.h>
#include <Inventor/nodes/SoNurbsSurface.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "coin_check.h"
#include "iges/iges_bspline.h"
#include "iges/iges_class.h"
#include "iges/iges_messages.h"
#include "iges/iges_settings.h"
#include "iges/nurbs/nurbs_boundary.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_profile.h"
#include "iges/nurbs/nurbs_surf.h"
#include "iges/nurbs/nurbs_trim.h"
#include "iges_fixture.h"
#include "import_fixture.h"
#include "sgbridge/writer.h"

namespace igestest {
namespace {

using iges::NURBSCurve;
using iges::NURBSProfile;
using iges::NURBSSurf;
using SurfaceHandle = std::unique_ptr<NURBSSurf, ObjectFree>;
using CurveHandle = std::unique_ptr<NURBSCurve, ObjectFree>;
using ProfileHandle = std::unique_ptr<NURBSProfile, ObjectFree>;

using SurfaceTest = GuardedObjectsTest;

// A finished, homogenised surface from knots, Cartesian rows of points
// and weights (all 1 when none are given).
SurfaceHandle surfaceOf(const std::vector<float>& ku, const std::vector<float>& kv, int countU, int countV,
                        const std::vector<float>& xyz, const std::vector<float>& weights = {}) {
  SurfaceHandle s(iges::newNURBSSurf());
  std::vector<float> w = weights;
  if (w.empty()) w.assign(size_t(countU) * size_t(countV), 1.0f);
  iges::surfSetAll(s.get(), int(ku.size()), ku.data(), int(kv.size()), kv.data(), countU, countV, xyz.data(), w.data());
  iges::surfHomogenize(s.get());
  return s;
}

// The bilinear patch over [u0, u1] x [v0, v1] whose points are (u, v, 0):
// model space and parameter plane coincide.
SurfaceHandle flatPatch(float u0, float u1, float v0, float v1) {
  return surfaceOf({u0, u0, u1, u1}, {v0, v0, v1, v1}, 2, 2, {u0, v0, 0, u1, v0, 0, u0, v1, 0, u1, v1, 0});
}

// An order-2 profile through the (u, v) points, knots 0, 0, 1, ..., n-1, n-1.
NURBSProfile* polyProfile(const std::vector<float>& uv) {
  const int n = int(uv.size() / 2);
  std::vector<float> knots{0}, points;
  for (int i = 0; i < n; ++i) knots.push_back(float(i));
  knots.push_back(float(n - 1));
  for (int i = 0; i < n; ++i) points.insert(points.end(), {uv[size_t(2 * i)], uv[size_t(2 * i + 1)], 1.0f});
  NURBSProfile* p = iges::newNURBSProfile();
  iges::profileSetAll(p, int(knots.size()), knots.data(), n, points.data());
  return p;
}

std::vector<float> cartesianUv(const NURBSProfile* p) {
  std::vector<float> out;
  for (int i = 0; i < p->pointCount; ++i) {
    const float* h = p->points + i * iges::kProfilePoint;
    out.push_back(h[0] / h[2]);
    out.push_back(h[1] / h[2]);
  }
  return out;
}

// Adds one loop made of the profiles (the first starts it).
void addLoop(NURBSSurf* s, const std::vector<std::vector<float>>& pieces) {
  for (size_t k = 0; k < pieces.size(); ++k)
    iges::surfAddTrimProfile(s, polyProfile(pieces[k]), k == 0 ? WR_START_NEW : WR_ADD_TO_CURRENT);
}

double distance(const Vec3& a, const float b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A random rational surface of the degrees with clamped knots.
SurfaceHandle randomSurface(std::mt19937& rng, int pu, int pv, int cu, int cv) {
  std::uniform_real_distribution<float> coord(-5.0f, 5.0f), weight(0.5f, 2.0f);
  const std::vector<float> ku = randomKnots(rng, pu, cu, true), kv = randomKnots(rng, pv, cv, true);
  std::vector<float> xyz, w;
  for (int k = 0; k < cu * cv; ++k) {
    for (int c = 0; c < 3; ++c) xyz.push_back(coord(rng));
    w.push_back(weight(rng));
  }
  return surfaceOf(ku, kv, cu, cv, xyz, w);
}

// --- Surface operations ----------------------------------------------------------------

TEST_F(SurfaceTest, EvaluationIsoCurvesAndSampleGridAgreeWithOpenCascade) {
  std::mt19937 rng(82);
  for (int pu = 1; pu <= 4; ++pu)
    for (int pv = 1; pv <= 4; ++pv) {
      SurfaceHandle s = randomSurface(rng, pu, pv, pu + 1 + int(rng() % 4), pv + 1 + int(rng() % 4));
      const OcctSurface occt(iges::surfView(s.get()));
      const float u0 = s->knotsU[0], u1 = s->knotsU[s->knotCountU - 1];
      const float v0 = s->knotsV[0], v1 = s->knotsV[s->knotCountV - 1];
      const double tol = 2e-4 * (1 + iges::surfExtent(s.get()));
      std::uniform_real_distribution<float> fu(u0, u1), fv(v0, v1);
      for (int k = 0; k < 12; ++k) {
        // Interior knots too: evaluation there must not snap or jump.
        const float u = k % 4 == 0 ? s->knotsU[pu + 1 + k % (s->knotCountU - 2 * pu - 1)] : fu(rng);
        const float v = k % 3 == 0 ? v1 : fv(rng);
        float p[3];
        ASSERT_EQ(iges::surfEvaluate(s.get(), u, v, p), 1);
        EXPECT_LT(distance(occt.value(u, v), p), tol) << pu << "x" << pv << " at " << u << ", " << v;
        const CurveHandle alongU(iges::surfIsoCurveAtV(s.get(), v));
        const CurveHandle alongV(iges::surfIsoCurveAtU(s.get(), u));
        ASSERT_TRUE(alongU && alongV);
        const Vec3 a = occtValues(iges::curveView(alongU.get()), {u})[0];
        const Vec3 b = occtValues(iges::curveView(alongV.get()), {v})[0];
        const float fa[3] = {float(a[0]), float(a[1]), float(a[2])}, fb[3] = {float(b[0]), float(b[1]), float(b[2])};
        EXPECT_LT(distance(occt.value(u, v), fa), tol);
        EXPECT_LT(distance(occt.value(u, v), fb), tol);
      }
      iges::surfComputeSampleGrid(s.get());
      float* su = iges::surfSampleParametersU(s.get());
      float* sv = iges::surfSampleParametersV(s.get());
      for (int j = 0; j < s->countV; ++j)
        for (int i = 0; i < s->countU; ++i)
          ASSERT_LT(distance(occt.value(su[i], sv[j]), s->sampleGrid + (j * s->countU + i) * 3), tol);
      iges::igesFree(su);
      iges::igesFree(sv);
    }
}

TEST_F(SurfaceTest, ParametersBeyondTheKnots) {
  // Closed in v: a square tube, four sides of order 2 around v, v knots
  // 0 0 1 2 3 4 4; open in u.
  std::vector<float> tube;
  const float ring[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 2; ++i) tube.insert(tube.end(), {ring[j][0], ring[j][1], float(i)});
  SurfaceHandle closed = surfaceOf({0, 0, 1, 1}, {0, 0, 1, 2, 3, 4, 4}, 2, 5, tube);
  ASSERT_EQ(closed->closed, iges::kClosedV);
  const CurveHandle wrapped(iges::surfIsoCurveAtV(closed.get(), 4.0f + 1.0f));
  const CurveHandle atOne(iges::surfIsoCurveAtV(closed.get(), 1.0f));
  ASSERT_TRUE(wrapped && atOne);
  EXPECT_EQ(std::vector<float>(wrapped->points, wrapped->points + 8), std::vector<float>(atOne->points, atOne->points + 8));
  EXPECT_EQ(wrapped->points[0], 1.0f);

  // Open: within the slack beyond the last knot is the last knot; the
  // iso-curve and evaluate read no point past the knots (ASan).
  SurfaceHandle open = flatPatch(0, 2, 0, 4);
  const float slackV = 1e-4f * 4.0f / 3.0f;  // per knot interval of 0 0 4 4
  struct Row {
    const char* name;
    float v;
    bool found;
  };
  for (const Row& row : {Row{"half the slack above", 4.0f + 0.5f * slackV, true},
                         Row{"half the slack below", -0.5f * slackV, true}, Row{"twice the slack above", 4.0f + 2 * slackV, false}}) {
    const CurveHandle c(iges::surfIsoCurveAtV(open.get(), row.v));
    float p[3] = {-1, -1, -1};
    EXPECT_EQ(iges::surfEvaluate(open.get(), 1.0f, row.v, p), row.found ? 1 : 0) << row.name;
    ASSERT_EQ(c != nullptr, row.found) << row.name;
    if (!row.found) continue;
    const float end = row.v > 2 ? 4.0f : 0.0f;
    EXPECT_EQ(p[1], end) << row.name;
    EXPECT_EQ(c->points[1], end) << row.name;
    EXPECT_EQ(c->points[5], end) << row.name;
  }
}

TEST_F(SurfaceTest, OrderLimitReversalAndReparametrisation) {
  // Orders 4 x 10 with one profile of order 9: only v lowered, the profile too.
  std::vector<float> ku(4, 0.0f), kv(10, 0.0f), xyz;
  ku.insert(ku.end(), 4, 1.0f);
  kv.insert(kv.end(), 10, 1.0f);
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 4; ++i) xyz.insert(xyz.end(), {float(i), float(j), float((i + j * j) % 4)});
  SurfaceHandle high = surfaceOf(ku, kv, 4, 10, xyz);
  std::vector<float> pk(9, 0.0f), pp;
  pk.insert(pk.end(), 9, 1.0f);
  for (int i = 0; i < 9; ++i) pp.insert(pp.end(), {0.1f + 0.1f * float(i), 0.5f + 0.3f * float(i % 2) - 0.15f, 1.0f});
  NURBSProfile* nine = iges::newNURBSProfile();
  iges::profileSetAll(nine, 18, pk.data(), 9, pp.data());
  ASSERT_EQ(iges::surfAddTrimProfile(high.get(), nine, WR_START_NEW), 1);
  iges::surfLimitOrder(high.get(), 8);
  EXPECT_EQ(high->orderU, 4);
  EXPECT_EQ(high->orderV, 8);
  EXPECT_EQ(nine->order, 8);
  EXPECT_EQ(nine->pointCount, 8);
  const std::vector<float> before = cartesianUv(nine);
  iges::surfLimitOrder(high.get(), 9);
  EXPECT_EQ(cartesianUv(nine), before) << "no order is raised";
  // Lowering v alone leaves a u of two cubic spans (one simple interior
  // knot) as it was: the sample grid still decomposes u first.
  std::vector<float> xyz2;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 5; ++i) xyz2.insert(xyz2.end(), {float(i), float(j), float((i * j) % 3)});
  SurfaceHandle mixed = surfaceOf({0, 0, 0, 0, 0.5f, 1, 1, 1, 1}, kv, 5, 10, xyz2);
  iges::surfLimitOrder(mixed.get(), 8);
  const Outcome grid = outcome([&] { iges::surfComputeSampleGrid(mixed.get()); });
  EXPECT_EQ(grid.code, 0);
  EXPECT_EQ(mixed->countU, 7) << "u in Bezier form";

  // reverseU: u knots 1 1 2 3 3 -> 0 0 1 2 2, every row reversed.
  SurfaceHandle r = surfaceOf({1, 1, 2, 3, 3}, {0, 0, 1, 1}, 3, 2, {0, 0, 0, 1, 0, 0, 2, 0, 1, 0, 1, 0, 1, 1, 0, 2, 1, 1});
  iges::surfReverseU(r.get());
  EXPECT_EQ(std::vector<float>(r->knotsU, r->knotsU + 5), std::vector<float>({0, 0, 1, 2, 2}));
  EXPECT_EQ(r->net[0], 2.0f);
  EXPECT_EQ(r->net[2], 1.0f);
  EXPECT_EQ(r->net[8], 0.0f);
  EXPECT_EQ(r->net[12], 2.0f);

  // reparametrizeU(0, 1): u knots 2 2 4 4 -> 0 0 1 1; a profile point at
  // u = 3 (weight 2) moves to 0.5.
  SurfaceHandle m = flatPatch(2, 4, 0, 1);
  NURBSProfile* p = iges::newNURBSProfile();
  const float k[] = {0, 0, 1, 1}, pts[] = {6, 0.5f, 2, 3.5f, 0.75f, 1};
  iges::profileSetAll(p, 4, k, 2, pts);
  iges::surfAddTrimProfile(m.get(), p, WR_START_NEW);
  iges::surfReparametrizeU(m.get(), 0, 1);
  EXPECT_EQ(std::vector<float>(m->knotsU, m->knotsU + 4), std::vector<float>({0, 0, 1, 1}));
  EXPECT_EQ(cartesianUv(p), std::vector<float>({0.5f, 0.25f, 0.75f, 0.75f}));
  iges::surfReparametrizeUV(m.get(), 10, 12, 0, 2);
  EXPECT_EQ(cartesianUv(p), std::vector<float>({11.0f, 0.5f, 11.5f, 1.5f}));
}

TEST_F(SurfaceTest, OperationFaultsTakeTheErrorExit) {
  const struct {
    const char* name;
    std::function<void()> call;
  } rows[] = {
      {"evaluate before closedness is known",
       [] {
         SurfaceHandle s(iges::newNURBSSurf());
         iges::surfAllocate(s.get(), 4, 4, 2, 2);
         float p[3];
         iges::surfEvaluate(s.get(), 0, 0, p);
       }},
      {"reparametrise onto an empty range",
       [] {
         SurfaceHandle s = flatPatch(0, 1, 0, 1);
         iges::surfReparametrizeV(s.get(), 1, 1);
       }},
      {"sample parameters before decomposition",
       [] {
         SurfaceHandle s = flatPatch(0, 1, 0, 1);
         iges::igesFree(iges::surfSampleParametersU(s.get()));
       }},
  };
  for (const auto& row : rows) {
    const Outcome o = outcome(row.call);
    EXPECT_EQ(o.code, iges::kExitInternal) << row.name;
  }
}

// --- Trimming --------------------------------------------------------------------------

TEST_F(SurfaceTest, PerimeterPositions) {
  SurfaceHandle s = flatPatch(0, 2, 0, 1);
  const struct {
    float u, v, position;
  } rows[] = {{1, 0, 1}, {2, 0.5f, 2.5f}, {1, 1, 4}, {0, 0.5f, 5.5f}, {1, 0.5f, -1}, {0, 0, 0}, {2, 1, 3}};
  for (const auto& row : rows) {
    const float p[2] = {row.u, row.v};
    EXPECT_FLOAT_EQ(iges::surfPerimeterPosition(s.get(), p), row.position) << row.u << ", " << row.v;
  }
}

TEST_F(SurfaceTest, BoundaryPaths) {
  struct Row {
    const char* name;
    float from[2], to[2];
    int ccw, result;
    std::vector<float> points;  // empty: nothing added
  };
  const Row rows[] = {
      {"ccw round three corners", {0.5f, 0}, {0.2f, 0}, 1, 1, {0.5f, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0.2f, 0}},
      {"clockwise direct", {0.5f, 0}, {0.2f, 0}, 0, 1, {0.5f, 0, 0.2f, 0}},
      {"ccw to the next edge", {0.5f, 0}, {1, 0.5f}, 1, 1, {0.5f, 0, 1, 0, 1, 0.5f}},
      {"clockwise from a corner", {1, 0}, {0, 0.5f}, 0, 1, {1, 0, 0, 0, 0, 0.5f}},
      {"ccw from the corner (0, 0)", {0, 0}, {0, 0.5f}, 1, 1, {0, 0, 1, 0, 1, 1, 0, 1, 0, 0.5f}},
      {"nearly identical ends", {0.5f, 0}, {0.5f + 1e-4f, 0}, 1, 1, {0.5f, 0, 0.5f + 1e-4f, 0}},
      {"identical ends", {0.5f, 0}, {0.5f, 0}, 1, 1, {}},
      {"an end off the boundary", {0.5f, 0}, {0.5f, 0.5f}, 1, 0, {}},
  };
  for (const Row& row : rows) {
    SurfaceHandle s = flatPatch(0, 1, 0, 1);
    EXPECT_EQ(iges::surfAddBoundaryPath(s.get(), row.from, row.to, row.ccw, WR_START_NEW), row.result) << row.name;
    if (row.points.empty()) {
      EXPECT_EQ(s->regionCount, 0) << row.name;
      continue;
    }
    ASSERT_EQ(s->regionCount, 1) << row.name;
    const NURBSProfile* p = s->loops[0][0].profiles[0];
    EXPECT_EQ(cartesianUv(p), row.points) << row.name;
    EXPECT_EQ(p->order, 2);
  }
  SurfaceHandle s = flatPatch(0, 1, 0, 1);
  const float from[2] = {0.5f, 0}, to[2] = {0.2f, 0};
  iges::surfAddBoundaryPath(s.get(), from, to, 1, WR_START_NEW);
  const NURBSProfile* p = s->loops[0][0].profiles[0];
  EXPECT_EQ(std::vector<float>(p->knots, p->knots + p->knotCount), std::vector<float>({0, 0, 1, 2, 3, 4, 5, 5}));
  iges::surfAddBoundaryPath(s.get(), nullptr, to, 1, WR_START_NEW);
  EXPECT_EQ(cartesianUv(s->loops[0][1].profiles[0]), std::vector<float>({0, 0, 1, 0, 1, 1, 0, 1, 0, 0}));
}

TEST_F(SurfaceTest, LoopsAreClassifiedAndSnappedShut) {
  // A clockwise square on [0, 1]^2 whose end misses its start by 0.00005
  // of its extent: snapped shut, still clockwise.
  SurfaceHandle s = flatPatch(0, 1, 0, 1);
  addLoop(s.get(), {{0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 0.8f, 0.2f, 0.2f + 0.6f * 0.00005f, 0.2f}});
  iges::TrimLoop& loop = s->loops[0][0];
  iges::classifyLoop(&loop);
  EXPECT_EQ(loop.flags, iges::kLoopClosed | iges::kLoopClockwise);
  EXPECT_EQ(cartesianUv(loop.profiles[0])[8], 0.2f);
  // Counter-clockwise and open loops.
  addLoop(s.get(), {{0.2f, 0.2f, 0.8f, 0.2f}, {0.8f, 0.2f, 0.5f, 0.7f, 0.2f, 0.2f}});
  iges::classifyLoop(&s->loops[0][1]);
  EXPECT_EQ(s->loops[0][1].flags, iges::kLoopClosed);
  addLoop(s.get(), {{0.3f, 0, 0.3f, 1}});
  iges::classifyLoop(&s->loops[0][2]);
  EXPECT_EQ(s->loops[0][2].flags, iges::kLoopClosed | iges::kLoopOpen);
}

TEST_F(SurfaceTest, SeamProfilesOfClosedSurfacesAreDropped) {
  std::vector<float> tube;
  const float ring[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 5; ++i) tube.insert(tube.end(), {ring[i][0], ring[i][1], float(j)});
  SurfaceHandle s = surfaceOf({0, 0, 1, 2, 3, 4, 4}, {0, 0, 1, 1}, 5, 2, tube);
  ASSERT_EQ(s->closed, iges::kClosedU);
  EXPECT_EQ(iges::surfAddTrimProfile(s.get(), polyProfile({0, 0, 0.002f, 0.5f, 0, 1}), WR_START_NEW), 0);
  EXPECT_EQ(iges::surfAddTrimProfile(s.get(), polyProfile({4, 0.2f, 4, 0.7f}), WR_START_NEW), 0);
  EXPECT_EQ(s->regionCount, 0);
  EXPECT_EQ(iges::surfAddTrimProfile(s.get(), polyProfile({0, 0, 0.1f, 0.5f, 0, 1}), WR_START_NEW), 1);
  EXPECT_EQ(s->regionCount, 1);
}

// What Coin reads of one written surface.
struct WrittenSurface {
  int result = 0;
  std::string text;
};

WrittenSurface writeSurface(NURBSSurf* s) {
  WrittenSurface out;
  out.text = sceneOf([&] { out.result = iges::surfWrite(s, "143", "trimmed", 1); });
  return out;
}

// A tube closed in u: the square ring (0, 0), (1, 0), (1, 1), (0, 1) over
// u in [0, 4], swept from z = 0 to z = 1 over v in [0, 1].
SurfaceHandle squareTube() {
  std::vector<float> tube;
  const float ring[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 5; ++i) tube.insert(tube.end(), {ring[i][0], ring[i][1], float(j)});
  return surfaceOf({0, 0, 1, 2, 3, 4, 4}, {0, 0, 1, 1}, 5, 2, tube);
}

// Loops of a surface closed in u that leave its domain across the seam, or
// lie a period off: written, every loop lies in the written surface's
// domain and every loop point is the model point its file parameter names.
TEST_F(SurfaceTest, LoopsAcrossTheSeamLieInTheDomainAtTheirModelPoints) {
  struct Row {
    const char* name;
    std::vector<std::vector<float>> loops;  // closed polylines (u, v)
    bool rotated;                           // the surface starts elsewhere
  };
  const Row rows[] = {
      {"outer loop across u = 0", {{-1, 0.2f, 1.5f, 0.2f, 1.5f, 0.8f, -1, 0.8f, -1, 0.2f}}, true},
      {"outer loop across u = 4", {{3, 0.2f, 5, 0.2f, 5, 0.8f, 3, 0.8f, 3, 0.2f}}, true},
      {"hole across the seam, domain as outer", {{-0.5f, 0.4f, -0.5f, 0.6f, 0.5f, 0.6f, 0.5f, 0.4f, -0.5f, 0.4f}}, true},
      {"a period off", {{4.5f, 0.2f, 7, 0.2f, 7, 0.8f, 4.5f, 0.8f, 4.5f, 0.2f}}, false},
      {"inside", {{0.5f, 0.2f, 3.5f, 0.2f, 3.5f, 0.8f, 0.5f, 0.8f, 0.5f, 0.2f}}, false},
  };
  for (const Row& row : rows) {
    SurfaceHandle tube = squareTube();
    ASSERT_EQ(tube->closed, iges::kClosedU);
    SurfaceHandle file(iges::igesCloneAs(*tube));
    for (const auto& loop : row.loops) addLoop(tube.get(), {loop});
    const WrittenSurface w = writeSurface(tube.get());
    ASSERT_EQ(w.result, 1) << row.name;
    const float u0 = tube->knotsU[0], u1 = tube->knotsU[tube->knotCountU - 1];
    EXPECT_FLOAT_EQ(u1 - u0, 4.0f) << row.name << ": one period";
    EXPECT_EQ(u0 != 0.0f, row.rotated) << row.name;
    const sgtest::CoinScene scene(w.text);
    ASSERT_TRUE(scene.ok()) << scene.messages();
    ASSERT_EQ(scene.all<SoNurbsSurface>().size(), 1u) << row.name;
    for (int l = 0; l < tube->loopCounts[0]; ++l)
      for (int k = 0; k < tube->loops[0][l].profileCount; ++k) {
        const std::vector<float> uv = cartesianUv(tube->loops[0][l].profiles[k]);
        for (size_t i = 0; i < uv.size(); i += 2) {
          EXPECT_GE(uv[i], u0 - 1e-4f) << row.name;
          EXPECT_LE(uv[i], u1 + 1e-4f) << row.name;
          float written[3], original[3];
          ASSERT_EQ(iges::surfEvaluate(tube.get(), uv[i], uv[i + 1], written), 1) << row.name;
          ASSERT_EQ(iges::surfEvaluate(file.get(), std::fmod(uv[i], 4.0f), uv[i + 1], original), 1) << row.name;
          for (int c = 0; c < 3; ++c) EXPECT_NEAR(written[c], original[c], 1e-5f) << row.name << " at u " << uv[i];
        }
      }
  }
}

// A degree-12 patch whose rows wind round a circle, lowered to order 8:
// one reduction of the whole segment misses the surface by a large part
// of its size; halved segments bring it within the lowering's tolerance.
TEST_F(SurfaceTest, AHighDegreePatchIsLoweredWithinTolerance) {
  constexpr int kOrder = 13, kLimit = 8;
  std::vector<float> ku(kOrder, 0.0f), kv = {0, 0, 1, 1}, xyz;
  ku.insert(ku.end(), kOrder, 1.0f);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < kOrder; ++i) {
      const double a = 2 * kPi * i / (kOrder - 1);
      xyz.insert(xyz.end(), {float(100 * std::cos(a)), float(100 * std::sin(a)), float(50 * j)});
    }
  SurfaceHandle file = surfaceOf(ku, kv, kOrder, 2, xyz);
  const float extent = iges::surfExtent(file.get());
  // The largest distance from the file's surface along v = 0.5.
  auto worstAgainstFile = [&](NURBSSurf* lowered) {
    double worst = 0;
    for (int k = 0; k <= 200; ++k) {
      float a[3], b[3];
      EXPECT_EQ(iges::surfEvaluate(file.get(), float(k) / 200, 0.5f, a), 1);
      EXPECT_EQ(iges::surfEvaluate(lowered, float(k) / 200, 0.5f, b), 1);
      worst = std::max(worst, double(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2])));
    }
    return worst;
  };
  SurfaceHandle high = surfaceOf(ku, kv, kOrder, 2, xyz);
  iges::surfLimitOrder(high.get(), kLimit);
  EXPECT_EQ(high->orderU, kLimit);
  EXPECT_GT(high->countU, kLimit) << "split into segments";
  iges::surfFinish(high.get(), nullptr);
  EXPECT_LT(worstAgainstFile(high.get()), 2e-5 * extent);

  // The plain per-segment reduction misses by more than a surface of a
  // file may lose.
  SurfaceHandle plain = surfaceOf(ku, kv, kOrder, 2, xyz);
  iges::BsplineSurface view = iges::surfView(plain.get());
  iges::bsplineSurfaceSetOrder(kLimit, view);
  iges::surfAdopt(plain.get(), view);
  iges::surfFinish(plain.get(), nullptr);
  EXPECT_GT(worstAgainstFile(plain.get()), 1e-4 * extent);
}

TEST_F(SurfaceTest, RegionsArePrepared) {
  // Only holes: the domain rectangle becomes the last loop.
  SurfaceHandle holes = flatPatch(0, 1, 0, 1);
  addLoop(holes.get(), {{0.2f, 0.2f, 0.2f, 0.4f, 0.4f, 0.4f, 0.2f, 0.2f}});
  addLoop(holes.get(), {{0.6f, 0.6f, 0.6f, 0.8f, 0.8f, 0.8f, 0.6f, 0.6f}});
  ASSERT_EQ(iges::surfPrepareRegions(holes.get()), 1);
  ASSERT_EQ(holes->regionCount, 1);
  ASSERT_EQ(holes->loopCounts[0], 3);
  EXPECT_EQ(cartesianUv(holes->loops[0][2].profiles[0]), std::vector<float>({0, 0, 1, 0, 1, 1, 0, 1, 0, 0}));

  // Two open loops: A up at u = 0.3, B down at u = 0.7, the strip between
  // them trimmed away.
  SurfaceHandle two = flatPatch(0, 1, 0, 1);
  addLoop(two.get(), {{0.3f, 0, 0.3f, 1}});
  addLoop(two.get(), {{0.7f, 1, 0.7f, 0}});
  addLoop(two.get(), {{0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.1f, 0.1f}});
  ASSERT_EQ(iges::surfPrepareRegions(two.get()), 1);
  ASSERT_EQ(two->regionCount, 2);
  ASSERT_EQ(two->loopCounts[0], 2) << "A with its closing path, then the hole";
  ASSERT_EQ(two->loopCounts[1], 1);
  const iges::TrimLoop& a = two->loops[0][0];
  ASSERT_EQ(a.profileCount, 2);
  EXPECT_EQ(cartesianUv(a.profiles[0]), std::vector<float>({0.3f, 0, 0.3f, 1}));
  EXPECT_EQ(cartesianUv(a.profiles[1]), std::vector<float>({0.3f, 1, 0, 1, 0, 0, 0.3f, 0}));
  const iges::TrimLoop& b = two->loops[1][0];
  ASSERT_EQ(b.profileCount, 2);
  EXPECT_EQ(cartesianUv(b.profiles[1]), std::vector<float>({0.7f, 0, 1, 0, 1, 1, 0.7f, 1}));
  EXPECT_EQ(two->loops[0][1].profiles[0]->points[0], 0.1f) << "the hole joins the region around it";
}

TEST_F(SurfaceTest, WrittenRegionsAndLinkagesAsCoinReadsThem) {
  SurfaceHandle two = flatPatch(0, 1, 0, 1);
  addLoop(two.get(), {{0.3f, 0, 0.3f, 0.5f}, {0.3f, 0.5f, 0.35f, 0.7f}, {0.35f, 0.7f, 0.3f, 1}});
  addLoop(two.get(), {{0.7f, 1, 0.7f, 0}});
  SurfaceHandle one = flatPatch(0, 1, 0, 1);
  addLoop(one.get(), {{0.2f, 0.2f, 0.8f, 0.2f}, {0.8f, 0.2f, 0.5f, 0.8f}, {0.5f, 0.8f, 0.2f, 0.2f}});
  // A clone owns copies of the loops: written after the original, it
  // gives the same text.
  SurfaceHandle copy(iges::igesCloneAs(*two));
  const WrittenSurface w2 = writeSurface(two.get()), w1 = writeSurface(one.get());
  ASSERT_EQ(w2.result, 1);
  ASSERT_EQ(w1.result, 1);
  EXPECT_EQ(writeSurface(copy.get()).text, w2.text);

  const sgtest::CoinScene scene2(w2.text);
  ASSERT_TRUE(scene2.ok()) << scene2.messages() << w2.text;
  const auto surfaces = scene2.all<SoNurbsSurface>();
  ASSERT_EQ(surfaces.size(), 2u);
  // Weights 1: the writer keeps the nets as Coordinate3.
  const auto nets = scene2.all<SoCoordinate3>();
  ASSERT_EQ(nets.size(), 2u);
  ASSERT_EQ(nets[0]->point.getNum(), 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(nets[0]->point[k], nets[1]->point[k]);
  const auto profiles2 = scene2.all<SoNurbsProfile>();
  ASSERT_EQ(profiles2.size(), 6u) << "A: 3 + path, B: 1 + path";
  std::vector<int> linkages;
  for (SoNurbsProfile* p : profiles2) linkages.push_back(p->linkage.getValue());
  EXPECT_EQ(linkages, std::vector<int>({SoProfile::START_NEW, SoProfile::ADD_TO_CURRENT, SoProfile::ADD_TO_CURRENT,
                                        SoProfile::ADD_TO_CURRENT, SoProfile::START_NEW, SoProfile::ADD_TO_CURRENT}));

  const sgtest::CoinScene scene1(w1.text);
  ASSERT_TRUE(scene1.ok()) << scene1.messages() << w1.text;
  ASSERT_EQ(scene1.all<SoNurbsSurface>().size(), 1u);
  linkages.clear();
  for (SoNurbsProfile* p : scene1.all<SoNurbsProfile>()) linkages.push_back(p->linkage.getValue());
  EXPECT_EQ(linkages, std::vector<int>({SoProfile::START_NEW, SoProfile::ADD_TO_CURRENT, SoProfile::ADD_TO_CURRENT}));
}

TEST_F(SurfaceTest, AnOuterLoopAmongOpenLoopsWritesNothing) {
  // A counter-clockwise closed loop with an open loop, alone and after a
  // hole: 0, no sub-part, every profile freed with the surface (the
  // fixture counts the guarded blocks).
  const std::vector<float> outer{0.5f, 0.2f, 0.9f, 0.2f, 0.9f, 0.6f, 0.5f, 0.2f};
  const std::vector<float> hole{0.6f, 0.3f, 0.6f, 0.4f, 0.7f, 0.4f, 0.6f, 0.3f};
  for (bool holeFirst : {false, true}) {
    SurfaceHandle s = flatPatch(0, 1, 0, 1);
    if (holeFirst) addLoop(s.get(), {hole});
    addLoop(s.get(), {outer});
    addLoop(s.get(), {{0.3f, 0, 0.3f, 1}});
    const WrittenSurface w = writeSurface(s.get());
    EXPECT_EQ(w.result, 0) << holeFirst;
    EXPECT_EQ(w.text.find("NurbsSurface"), std::string::npos) << w.text;
  }
}

TEST_F(SurfaceTest, StructuralFaultsTakeTheErrorExit) {
  const struct {
    const char* name;
    std::function<void(NURBSSurf*)> call;
  } rows[] = {
      {"a profile without points", [](NURBSSurf* s) { iges::surfAddTrimProfile(s, iges::newNURBSProfile(), WR_START_NEW); }},
      {"a continuation without a loop",
       [](NURBSSurf* s) { iges::surfAddTrimProfile(s, polyProfile({0.1f, 0.1f, 0.2f, 0.2f}), WR_ADD_TO_CURRENT); }},
      {"a second preparation",
       [](NURBSSurf* s) {
         addLoop(s, {{0.2f, 0.2f, 0.2f, 0.4f, 0.4f, 0.4f, 0.2f, 0.2f}});
         iges::surfPrepareRegions(s);
         iges::surfPrepareRegions(s);
       }},
      {"an open loop ending off the boundary",
       [](NURBSSurf* s) {
         addLoop(s, {{0.3f, 0, 0.3f, 0.5f}});
         iges::surfPrepareRegions(s);
       }},
      {"a hole outside every region",
       [](NURBSSurf* s) {
         addLoop(s, {{0.3f, 0, 0.3f, 1}});
         addLoop(s, {{0.7f, 1, 0.7f, 0}});
         addLoop(s, {{0.45f, 0.4f, 0.45f, 0.6f, 0.55f, 0.6f, 0.45f, 0.4f}});
         iges::surfPrepareRegions(s);
       }},
      {"a new loop outside every region",
       [](NURBSSurf* s) {
         addLoop(s, {{0.3f, 0, 0.3f, 1}});
         addLoop(s, {{0.7f, 1, 0.7f, 0}});
         iges::surfPrepareRegions(s);
         addLoop(s, {{0.45f, 0.4f, 0.45f, 0.6f, 0.55f, 0.6f, 0.45f, 0.4f}});
       }},
  };
  for (const auto& row : rows) {
    SurfaceHandle s = flatPatch(0, 1, 0, 1);
    const Outcome o = outcome([&] { row.call(s.get()); });
    EXPECT_EQ(o.code, iges::kExitInternal) << row.name;
  }
}


// --- Boundary curves mapped into the parameter plane ------------------------------------

constexpr float kHalfRoot2 = 0.70710678f;

// A full circle of the radius about (cx, cy) in the plane z, rational
// quadratic, starting at the angle `start` (a multiple of 90 degrees)
// and running counter-clockwise: knots, homogeneous points.
CurveHandle circleCurve(float cx, float cy, float z, float r, int startQuarter = 0) {
  const float unitPoints[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  const float knots[] = {0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 1};
  std::vector<float> points;
  for (int k = 0; k < 9; ++k) {
    const float* q = unitPoints[(k + 2 * startQuarter) % 8];
    const float w = k % 2 ? kHalfRoot2 : 1.0f;
    points.insert(points.end(), {(cx + r * q[0]) * w, (cy + r * q[1]) * w, z * w, w});
  }
  CurveHandle c(iges::newNURBSCurve());
  iges::curveSetAll(c.get(), 12, knots, 9, points.data());
  iges::curveFinish(c.get(), 0, nullptr);
  return c;
}

// A closed polyline through the points (x, y, z triples; the first is
// repeated at the end).
CurveHandle polylineCurve(std::vector<float> xyz) {
  xyz.insert(xyz.end(), xyz.begin(), xyz.begin() + 3);
  const int n = int(xyz.size() / 3);
  std::vector<float> knots{0}, points;
  for (int i = 0; i < n; ++i) knots.push_back(float(i)), points.insert(points.end(), {xyz[size_t(3 * i)], xyz[size_t(3 * i + 1)], xyz[size_t(3 * i + 2)], 1.0f});
  knots.push_back(float(n - 1));
  CurveHandle c(iges::newNURBSCurve());
  iges::curveSetAll(c.get(), int(knots.size()), knots.data(), n, points.data());
  iges::curveFinish(c.get(), 0, nullptr);
  return c;
}

// Surfaces with closed-form parameters.  The cylinder of radius 1 and
// height 2 closed in u (u in [0, 1] once around from the x axis), the
// sphere of radius 1 revolved from a half circle (u around, v from the
// south pole), the tilted plane (a parallelogram), a warped bicubic.
SurfaceHandle cylinder() {
  const float ring[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  std::vector<float> xyz, w;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 9; ++i) xyz.insert(xyz.end(), {ring[i][0], ring[i][1], 2.0f * float(j)}), w.push_back(i % 2 ? kHalfRoot2 : 1.0f);
  return surfaceOf({0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 1}, {0, 0, 1, 1}, 9, 2, xyz, w);
}

SurfaceHandle sphere() {
  const float ring[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  const float arc[5][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};  // (radius, z)
  std::vector<float> xyz, w;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 9; ++i) {
      xyz.insert(xyz.end(), {arc[j][0] * ring[i][0], arc[j][0] * ring[i][1], arc[j][1]});
      w.push_back((i % 2 ? kHalfRoot2 : 1.0f) * (j % 2 ? kHalfRoot2 : 1.0f));
    }
  return surfaceOf({0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 1}, {0, 0, 0, 0.5f, 0.5f, 1, 1, 1}, 9, 5, xyz, w);
}

SurfaceHandle tiltedPlane() {
  return surfaceOf({0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, {0, 0, 0, 4, 0, 1, 0, 3, 0, 4, 3, 1});
}

SurfaceHandle warpedBicubic(int spans) {
  const int n = spans + 3;
  std::vector<float> knots(4, 0.0f), xyz;
  for (int k = 1; k < spans; ++k) knots.push_back(float(k) / float(spans));
  knots.insert(knots.end(), 4, 1.0f);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = float(i) / float(n - 1), y = float(j) / float(n - 1);
      xyz.insert(xyz.end(), {4 * x + 0.3f * y * y, 4 * y, 0.8f * std::sin(3 * x) * std::cos(2 * y)});
    }
  return surfaceOf(knots, knots, n, n, xyz);
}

TEST_F(SurfaceTest, ABilinearPatchMapsACircleOntoItsImage) {
  // Model = (2u, 3v, u + v): the circle of radius 0.5 about (2, 1) in the
  // parameter plane is an ellipse on the patch, the same rational curve
  // mapped by the patch's affine map.
  SurfaceHandle s = surfaceOf({0, 0, 4, 4}, {0, 0, 2, 2}, 2, 2, {0, 0, 0, 8, 0, 4, 0, 6, 2, 8, 6, 6});
  const CurveHandle inPlane = circleCurve(2, 1, 0, 0.5f);
  CurveHandle model(iges::igesCloneAs(*inPlane));
  for (int k = 0; k < model->pointCount; ++k) {
    float* p = model->points + k * iges::kHomogeneous;
    const float u = p[0], v = p[1];
    p[0] = 2 * u, p[1] = 3 * v, p[2] = u + v;
  }
  const std::vector<float> before(model->points, model->points + model->pointCount * iges::kHomogeneous);
  ASSERT_EQ(iges::surfAddBoundaryCurve(s.get(), model.get()), 1);
  EXPECT_EQ(std::vector<float>(model->points, model->points + model->pointCount * iges::kHomogeneous), before)
      << "the caller's curve is untouched";
  EXPECT_FALSE(s->flags & iges::kSurfCurvedCell);
  ASSERT_EQ(s->regionCount, 1);
  ASSERT_EQ(s->loopCounts[0], 1);
  ASSERT_EQ(s->loops[0][0].profileCount, 1);
  const NURBSProfile* p = s->loops[0][0].profiles[0];
  ASSERT_EQ(p->pointCount, inPlane->pointCount);
  for (int k = 0; k < p->pointCount; ++k) {
    const float* q = inPlane->points + k * iges::kHomogeneous;
    const float* h = p->points + k * iges::kProfilePoint;
    EXPECT_NEAR(h[2], q[3], 1e-6) << k;
    EXPECT_NEAR(h[0] / h[2], q[0] / q[3], 2e-5) << k;
    EXPECT_NEAR(h[1] / h[2], q[1] / q[3], 2e-5) << k;
  }
  const CurveHandle mapped(iges::surfMapBoundaryCurve(s.get(), model.get()));
  ASSERT_TRUE(mapped);
  for (int k = 0; k < mapped->pointCount; ++k) {
    const float* q = mapped->samplePoints + k * 3;
    EXPECT_NEAR(std::hypot(q[0] - 2, q[1] - 1), 0.5f, 2e-5) << "sample " << k << " on the circle";
  }
}

TEST_F(SurfaceTest, ABoundaryAlongTheDomainAddsNothing) {
  SurfaceHandle plane = tiltedPlane();
  const CurveHandle rim = polylineCurve({0, 0, 0, 2, 0, 0.5f, 4, 0, 1, 4, 3, 1, 0, 3, 0});
  EXPECT_EQ(iges::surfAddBoundaryCurve(plane.get(), rim.get()), 1);
  EXPECT_EQ(plane->regionCount, 0);
  // The whole rim of the cylinder: bottom circle, up the seam, top circle
  // backwards, down the seam.
  SurfaceHandle tube = cylinder();
  std::vector<float> path;
  for (int k = 0; k <= 16; ++k) path.insert(path.end(), {std::cos(k * 0.39269908f), std::sin(k * 0.39269908f), 0});
  for (int k = 16; k >= 0; --k) path.insert(path.end(), {std::cos(k * 0.39269908f), std::sin(k * 0.39269908f), 2});
  const CurveHandle tubeRim = polylineCurve(path);
  EXPECT_EQ(iges::surfAddBoundaryCurve(tube.get(), tubeRim.get()), 1);
  EXPECT_EQ(tube->regionCount, 0);
}

TEST_F(SurfaceTest, ACircleAroundACylinderIsCutAtTheSeam) {
  // At height 1, starting at u = 0.5 (the angle 180 degrees): one crossing.
  SurfaceHandle tube = cylinder();
  const CurveHandle ring = circleCurve(0, 0, 1, 1, 2);
  ASSERT_EQ(iges::surfAddBoundaryCurve(tube.get(), ring.get()), 1);
  EXPECT_TRUE(tube->flags & iges::kSurfCurvedCell) << "a cylinder's cells bend";
  ASSERT_EQ(tube->regionCount, 1);
  ASSERT_EQ(tube->loopCounts[0], 1) << "the two pieces are one loop";
  const iges::TrimLoop& loop = tube->loops[0][0];
  ASSERT_EQ(loop.profileCount, 2);
  const std::vector<float> after = cartesianUv(loop.profiles[0]), before = cartesianUv(loop.profiles[1]);
  EXPECT_EQ(after[0], 0.0f) << "the piece after the crossing starts at umin";
  EXPECT_EQ(before[before.size() - 2], 1.0f) << "the piece before it ends at umax";
  EXPECT_NEAR(after.back(), 0.5f, 1e-3);
  EXPECT_NEAR(before[0], 0.5f, 1e-3);
  EXPECT_NEAR(before[1], 0.5f, 1e-3);
  // Every later boundary of this surface goes through a polyline of at
  // least 32 points.
  const CurveHandle mapped(iges::surfMapBoundaryCurve(tube.get(), ring.get()));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->order, 2);
  EXPECT_GE(mapped->pointCount, 32);
  for (const NURBSProfile* p : {loop.profiles[0], loop.profiles[1]}) {
    EXPECT_EQ(p->order, 2) << "a bent surface maps polylines";
    for (float value : cartesianUv(p)) EXPECT_TRUE(value >= -1e-6f && value <= 1.0f + 1e-6f) << value;
  }
  // The written surface: two open ends closed along the domain boundary.
  const WrittenSurface w = writeSurface(tube.get());
  EXPECT_EQ(w.result, 1);
  const sgtest::CoinScene scene(w.text);
  ASSERT_TRUE(scene.ok()) << scene.messages();
  EXPECT_EQ(scene.all<SoNurbsSurface>().size(), 1u);
}

TEST_F(SurfaceTest, CrossingsOfTwoPeriodsFailTheMapping) {
  // Twice around the cylinder before closing: the net shift is two
  // periods, which only the sampling can produce.
  SurfaceHandle tube = cylinder();
  std::vector<float> path;
  for (int k = 0; k < 64; ++k) {
    const float a = 3.14159265f + 6.2831853f * float(k) / 32.0f;
    path.insert(path.end(), {std::cos(a), std::sin(a), 0.5f + 0.002f * float(k)});
  }
  const CurveHandle twice = polylineCurve(path);
  EXPECT_EQ(iges::surfAddBoundaryCurve(tube.get(), twice.get()), 0);
  EXPECT_EQ(tube->regionCount, 0) << "the surface stays as it was";
  const CurveHandle ring = circleCurve(0, 0, 1, 1, 2);
  EXPECT_EQ(iges::surfAddBoundaryCurve(tube.get(), ring.get()), 1) << "later boundaries still map";
}

// The curvature test that sends later boundaries through polylines is a
// share of the surface's size: a bent surface is found bent, a plane flat,
// at any scale (a bent part a million times larger was found flat, so its
// boundaries stayed unthinned and a star of a thousand edges met the
// mesher's crossing bound).
TEST_F(SurfaceTest, CurvedCellsAreFoundAtAnyScale) {
  struct Row {
    const char* name;
    SurfaceHandle (*make)();
    bool curved;
  };
  const Row rows[] = {{"cylinder", cylinder, true}, {"sphere", sphere, true}, {"tilted plane", tiltedPlane, false}};
  for (const Row& row : rows)
    for (float scale : {1e-3f, 1.0f, 1e3f, 1e6f, 1e8f}) {
      SurfaceHandle s = row.make();
      for (int k = 0; k < s->countU * s->countV; ++k)
        for (int a = 0; a < 3; ++a) s->net[size_t(k) * iges::kHomogeneous + size_t(a)] *= scale;
      s->flags &= ~iges::kNurbsBoundsValid;
      iges::surfBuildCells(s.get());
      EXPECT_EQ((s->flags & iges::kSurfCurvedCell) != 0, row.curved) << row.name << " at " << scale;
    }
}

TEST_F(SurfaceTest, TheBucketIndexFindsWhatAScanFinds) {
  SurfaceHandle s = warpedBicubic(20);
  iges::surfBuildCells(s.get());
  const int count = s->countU * s->countV;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coord(-1.0f, 5.0f);
  for (int q = 0; q < 300; ++q) {
    float x[3];
    if (q % 3 == 0) {
      std::memcpy(x, s->sampleGrid + size_t(rng() % unsigned(count)) * 3, sizeof x);  // on a grid point: ties
    } else {
      x[0] = coord(rng), x[1] = coord(rng), x[2] = q % 7 == 0 ? 40.0f : 0.3f * coord(rng);
    }
    int32_t fast[5];
    iges::nearestGridPoints(s.get(), x, fast);
    float best[5] = {1e30f, 1e30f, 1e30f, 1e30f, 1e30f};
    int32_t scan[5] = {-1, -1, -1, -1, -1};
    for (int k = 0; k < count; ++k) {
      const float* p = s->sampleGrid + size_t(k) * 3;
      const float d = (x[0] - p[0]) * (x[0] - p[0]) + (x[1] - p[1]) * (x[1] - p[1]) + (x[2] - p[2]) * (x[2] - p[2]);
      int at = 5;
      while (at > 0 && d < best[at - 1]) --at;
      if (at == 5) continue;
      for (int m = 4; m > at; --m) best[m] = best[m - 1], scan[m] = scan[m - 1];
      best[at] = d, scan[at] = k;
    }
    ASSERT_EQ(std::vector<int32_t>(fast, fast + 5), std::vector<int32_t>(scan, scan + 5)) << "query " << q;
  }
  // A grid of four points leaves the fifth slot empty.
  SurfaceHandle small = flatPatch(0, 1, 0, 1);
  iges::surfBuildCells(small.get());
  const float x[3] = {0.2f, 0.1f, 0.0f};
  int32_t four[5];
  iges::nearestGridPoints(small.get(), x, four);
  EXPECT_EQ(std::vector<int32_t>(four, four + 5), std::vector<int32_t>({0, 1, 2, 3, -1}));
}

TEST_F(SurfaceTest, MappedSamplesAgreeWithOpenCascade) {
  struct Row {
    const char* name;
    std::function<SurfaceHandle()> make;
    float cu, cv, au, av;  // an ellipse in the parameter plane
  };
  const Row rows[] = {
      {"plane", tiltedPlane, 0.5f, 0.5f, 0.3f, 0.2f},
      {"cylinder across its seam", cylinder, 0.95f, 0.5f, 0.2f, 0.3f},
      {"sphere", sphere, 0.4f, 0.5f, 0.3f, 0.2f},
      {"warped bicubic", [] { return warpedBicubic(3); }, 0.45f, 0.55f, 0.35f, 0.3f},
  };
  for (const Row& row : rows) {
    SurfaceHandle s = row.make();
    const float extent = iges::surfExtent(s.get());
    std::vector<float> path;
    for (int k = 0; k < 40; ++k) {
      const float a = 6.2831853f * float(k) / 40.0f;
      float u = row.cu + row.au * std::cos(a), v = row.cv + row.av * std::sin(a), p[3];
      if (u > 1) u -= 1;
      ASSERT_EQ(iges::surfEvaluate(s.get(), u, v, p), 1);
      path.insert(path.end(), p, p + 3);
    }
    const CurveHandle model = polylineCurve(path);
    const CurveHandle mapped(iges::surfMapBoundaryCurve(s.get(), model.get()));
    ASSERT_TRUE(mapped) << row.name;
    const OcctSurface occt(iges::surfView(s.get()));
    ASSERT_EQ(mapped->pointCount, 41) << row.name;
    for (int k = 0; k < 40; ++k) {
      const float* uv = mapped->samplePoints + k * 3;
      const float* x = &path[size_t(k) * 3];
      float p[3];
      ASSERT_EQ(iges::surfEvaluate(s.get(), uv[0], uv[1], p), 1) << row.name;
      EXPECT_LT(std::hypot(p[0] - x[0], p[1] - x[1], p[2] - x[2]), 1e-4 * extent) << row.name << " sample " << k;
      double ou, ov;
      ASSERT_TRUE(occt.project({x[0], x[1], x[2]}, ou, ov)) << row.name;
      const double du = std::remainder(ou - uv[0], 1.0);  // every domain here is [0, 1]^2, u periodic or not
      EXPECT_LT(std::fabs(du), 1e-3) << row.name << " sample " << k;
      EXPECT_NEAR(ov, uv[1], 1e-3) << row.name << " sample " << k;
    }
  }
}

TEST_F(SurfaceTest, RandomLoopsAndBoundariesNeverBreakTheReader) {
  // Loops with ends on, near and off the domain boundary, open and closed,
  // and closed boundaries thrown at random surfaces (a cylinder among
  // them): every outcome is a result or the error exit, nothing leaks
  // (the fixture), nothing reads out of bounds (ASan).
  std::mt19937 rng(1982);
  std::uniform_real_distribution<float> any(0.0f, 1.0f);
  auto coordinate = [&] {
    const unsigned kind = rng() % 4;
    return kind == 0 ? 0.0f : kind == 1 ? 1.0f : any(rng);
  };
  for (int round = 0; round < 60; ++round) {
    SurfaceHandle s = flatPatch(0, 1, 0, 1);
    const int loops = 1 + int(rng() % 4);
    const Outcome o = outcome([&] {
      for (int l = 0; l < loops; ++l) {
        std::vector<float> uv;
        const int n = 2 + int(rng() % 5);
        for (int k = 0; k < n; ++k) uv.push_back(coordinate()), uv.push_back(coordinate());
        if (rng() % 2) uv.push_back(uv[0]), uv.push_back(uv[1]);
        addLoop(s.get(), {uv});
      }
      writeSurface(s.get());
    });
    EXPECT_TRUE(o.code == 0 || o.code == iges::kExitInternal) << round;
  }
  for (int round = 0; round < 12; ++round) {
    SurfaceHandle s = round % 3 == 0 ? cylinder() : randomSurface(rng, 1 + round % 3, 1 + round % 2, 4, 4);
    std::vector<float> path;
    for (int k = 0; k < 6 + round; ++k) {
      float p[3];
      if (iges::surfEvaluate(s.get(), any(rng), any(rng), p)) path.insert(path.end(), p, p + 3);
    }
    path.insert(path.end(), {1e3f, -2e3f, 5.0f});  // far off the surface
    const CurveHandle c = polylineCurve(path);
    const Outcome o = outcome([&] { iges::surfAddBoundaryCurve(s.get(), c.get()); });
    EXPECT_TRUE(o.code == 0 || o.code == iges::kExitInternal) << round;
  }
}

TEST_F(SurfaceTest, MappingOntoACollapsedNetOrBeforeClosednessIsKnown) {
  const CurveHandle ring = circleCurve(0.5f, 0.5f, 0, 0.2f);
  // Four points on a line: one collapsed cell whose normal stays zero (the
  // test build traps a division by zero); no cell takes a sample.
  SurfaceHandle line = surfaceOf({0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
  EXPECT_EQ(iges::surfAddBoundaryCurve(line.get(), ring.get()), 0);
  EXPECT_EQ(line->regionCount, 0);
  ASSERT_NE(line->cells, nullptr);
  EXPECT_TRUE(line->cells[0].degenerate);
  EXPECT_EQ(line->cells[0].normal[0], 0.0f);
  const Outcome o = outcome([&] {
    SurfaceHandle s(iges::newNURBSSurf());
    iges::surfAllocate(s.get(), 4, 4, 2, 2);
    iges::surfAddBoundaryCurve(s.get(), ring.get());
  });
  EXPECT_EQ(o.code, iges::kExitInternal);
}


class TrimmedImportTest : public sgtest::ImportTest {
 protected:
  TrimmedImportTest() {
    iges::igesSetExitHook(nullptr);
    iges::igesRegisterClasses();
    iges::igesResetSettings();
  }
};

TEST_F(TrimmedImportTest, TheBridgeMeshesOnlyTheTrimmedDomain) {
  // The patch [0, 4] x [0, 2] (model = parameter plane) with a square hole
  // of area 1: the imported mesh covers 7.
  SurfaceHandle s = flatPatch(0, 4, 0, 2);
  addLoop(s.get(), {{1, 0.5f, 1, 1.5f, 2, 1.5f, 2, 0.5f, 1, 0.5f}});
  const WrittenSurface w = writeSurface(s.get());
  ASSERT_EQ(w.result, 1);
  ASSERT_TRUE(importText(w.text)) << w.text;
  const std::vector<REP3D*> shapes = sgtest::leaves(scene());
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_TRUE(sgtest::indicesInRange(shapes[0]));
  EXPECT_NEAR(sgtest::meshArea(shapes[0]), 7.0, 1e-3);
}

}  // namespace
}  // namespace igestest
