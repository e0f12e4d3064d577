// Crossings of patches with lines and curves, and surface constraints.
// Every hit must reproduce its point on the surface at (u, v) and on the
// line or curve at t; a constrained patch must move by the asked vectors,
// and a single point constraint by the closed form of the minimum-norm
// change, R_ij d / sum R^2, with R measured on the reference evaluator.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_solve.h"
#include "geokern/vecmath.h"
#include "nurbs_reference.h"
#include "testkit.h"

namespace {

using nurbsref::Vec3;

Vec3 v3(const POINT3D& p) { return {p.x, p.y, p.z}; }
Vec3 hitPoint(const PATCH_HIT& h) { return {h.x, h.y, h.z}; }

// A net over [0, nu - 1] x [0, nv - 1] in x and y with height z(i, j),
// weights w(i, j), uniform clamped knots on [0, 1].
template <class Z, class W>
PATCH_NURBS* netPatch(int du, int dv, int nu, int nv, Z z, W w) {
  PATCH_NURBS* s = Creer_Patch_NURBS(du, dv, nullptr, nu, nv);
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      s->ctrlPts[i][j] = {float(i), float(j), float(z(i, j))};
      s->weights[i][j] = w(i, j);
    }
  return s;
}

PATCH_NURBS* flatPatch(int degree, int n) {
  return netPatch(degree, degree, n, n, [](int, int) { return 0.0; }, [](int, int) { return 1.0; });
}

// A gently curved rational patch.
PATCH_NURBS* dome(int degree, int n) {
  return netPatch(
      degree, degree, n, n, [n](int i, int j) { return 0.3 * std::sin(i * 0.9) * std::cos(j * 0.7) + 0.02 * n; },
      [](int i, int j) { return 1.0 + 0.3 * ((i * 3 + j) % 4) / 3; });
}

struct Hits {
  PATCH_HIT* list = nullptr;
  int count = 0;
  ~Hits() { Free(list); }
};

// Every hit lies on the patch at its (u, v) and on the line at its t.
::testing::AssertionResult hitsAreExact(const PATCH_NURBS* s, const POINT3D line[2], const Hits& h) {
  for (int k = 0; k < h.count; ++k) {
    const PATCH_HIT& x = h.list[k];
    const Vec3 onLine = {line[0].x + x.t * (line[1].x - line[0].x), line[0].y + x.t * (line[1].y - line[0].y),
                         line[0].z + x.t * (line[1].z - line[0].z)};
    if (nurbsref::gap(nurbsref::patchPoint(s, x.u, x.v), hitPoint(x)) > 2e-4 || nurbsref::gap(onLine, hitPoint(x)) > 2e-4)
      return ::testing::AssertionFailure() << "hit " << k << " at (" << x.u << ", " << x.v << ", " << x.t << ")";
  }
  return ::testing::AssertionSuccess();
}

// Hits closer than the tolerance counted once.
int distinct(const Hits& h, double tol) {
  std::vector<Vec3> seen;
  for (int k = 0; k < h.count; ++k) {
    bool known = false;
    for (const Vec3& p : seen) known = known || nurbsref::gap(p, hitPoint(h.list[k])) < tol;
    if (!known) seen.push_back(hitPoint(h.list[k]));
  }
  return int(seen.size());
}

// ---- Crossings ----------------------------------------------------------------------

// Segments through every part of the cells of a flat patch: each is found
// once (the two triangles of a cell cover all of it).
TEST(PatchCrossings, SegmentsThroughAFlatPatchHitItOnce) {
  testkit::LeakGuard guard;
  PATCH_NURBS* s = flatPatch(2, 5);
  std::mt19937 rng(238);
  std::uniform_real_distribution<double> inside(0.05, 3.95), tilt(-0.3, 0.3);
  for (int trial = 0; trial < 200; ++trial) {
    const double x = inside(rng), y = inside(rng);
    const double tx = tilt(rng), ty = tilt(rng);
    const POINT3D seg[2] = {{float(x - tx), float(y - ty), 1}, {float(x + tx), float(y + ty), -1}};
    Hits h;
    h.count = Intersection_Patch_Line(s, seg, &h.list, 1);
    ASSERT_GE(h.count, 1) << x << " " << y;
    EXPECT_EQ(distinct(h, 1e-4), 1);
    EXPECT_TRUE(hitsAreExact(s, seg, h));
    EXPECT_NEAR(h.list[0].t, 0.5, 1e-4);
  }
  Free_Patch_NURBS(s);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PatchCrossings, EdgesParallelLinesAndBounds) {
  // Bilinear: the sample grid lies at multiples of 0.2 of the unit square.
  PATCH_NURBS* s = netPatch(1, 1, 2, 2, [](int, int) { return 0.0; }, [](int, int) { return 1.0; });
  struct {
    const char* name;
    POINT3D line[2];
    int bounded;
    int hits;  // as reported, one per cell that holds the crossing
    double t;
  } const cases[] = {
      {"inside a cell", {{0.3f, 0.5f, 1}, {0.3f, 0.5f, -1}}, 1, 1, 0.5},
      {"on an edge of two cells", {{0.4f, 0.5f, 1}, {0.4f, 0.5f, -1}}, 1, 2, 0.5},
      {"parallel above", {{0, 0, 1}, {1, 1, 1}}, 0, 0, 0},
      {"parallel in the plane", {{-1, 0.5f, 0}, {2, 0.5f, 0}}, 0, 0, 0},
      {"segment short of the patch", {{0.5f, 0.5f, 1}, {0.5f, 0.5f, 2}}, 1, 0, 0},
      {"line beyond its points", {{0.5f, 0.5f, 1}, {0.5f, 0.5f, 2}}, 0, 1, -1},
      {"only the low byte counts", {{0.5f, 0.5f, 1}, {0.5f, 0.5f, 2}}, 0x100, 1, -1},
      {"segment off the side", {{3, 3, 1}, {3, 3, -1}}, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hits h;
    h.count = Intersection_Patch_Line(s, c.line, &h.list, c.bounded);
    ASSERT_EQ(h.count, c.hits);
    EXPECT_EQ(h.list == nullptr, c.hits == 0);
    EXPECT_TRUE(hitsAreExact(s, c.line, h));
    for (int k = 0; k < h.count; ++k) EXPECT_NEAR(h.list[k].t, c.t, 1e-5);
  }
  Free_Patch_NURBS(s);
}

TEST(PatchCrossings, RandomLinesThroughACurvedPatchGiveExactHits) {
  PATCH_NURBS* s = dome(3, 7);
  std::mt19937 rng(2381);
  std::uniform_real_distribution<double> xy(-0.5, 6.5), dz(-0.4, 0.4);
  int found = 0;
  for (int trial = 0; trial < 100; ++trial) {
    const POINT3D line[2] = {{float(xy(rng)), float(xy(rng)), 2}, {float(xy(rng)), float(xy(rng)), float(-2 + dz(rng))}};
    Hits h;
    h.count = Intersection_Patch_Line(s, line, &h.list, trial % 2);
    EXPECT_TRUE(hitsAreExact(s, line, h)) << trial;
    found += h.count > 0;
  }
  EXPECT_GT(found, 30);
  Free_Patch_NURBS(s);
}

TEST(PatchCrossings, CurvesThroughAPatch) {
  testkit::LeakGuard guard;
  PATCH_NURBS* s = dome(2, 5);
  // A straight curve down through the patch, and a parabola that crosses
  // it twice.
  const POINT3D down[2] = {{1.7f, 2.2f, 3}, {1.7f, 2.2f, -3}};
  NURBS* line = Droite_NURBS(&down[0], &down[1], 2, 1);
  const POINT3D arch[3] = {{0.5f, 2, -1}, {2, 2.5f, 3}, {3.5f, 2, -1}};
  NURBS* arc = Creer_NURBS(2, arch, 3);
  struct {
    const char* name;
    NURBS* curve;
    int crossings;
  } const cases[] = {{"straight", line, 1}, {"arc", arc, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hits h;
    h.count = Intersection_Patch_Curve(s, c.curve, &h.list);
    EXPECT_EQ(distinct(h, 1e-3), c.crossings);
    for (int k = 0; k < h.count; ++k) {
      const PATCH_HIT& x = h.list[k];
      EXPECT_LT(nurbsref::gap(nurbsref::patchPoint(s, x.u, x.v), hitPoint(x)), 2e-4);
      EXPECT_LT(nurbsref::gap(nurbsref::curvePoint(c.curve, x.t), hitPoint(x)), 2e-4);
    }
  }
  const POINT3D away[2] = {{10, 10, 1}, {11, 10, 1}};
  NURBS* far = Droite_NURBS(&away[0], &away[1], 1, 0);
  PATCH_HIT sentinel{};
  PATCH_HIT* none = &sentinel;
  EXPECT_EQ(Intersection_Patch_Curve(s, far, &none), 0);
  EXPECT_EQ(none, nullptr);
  Free_NURBS(far);
  Free_NURBS(line);
  Free_NURBS(arc);
  Free_Patch_NURBS(s);
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- Constraints ----------------------------------------------------------------------------

// Point and first derivatives at (u, v) from the kernel's evaluator, on the
// span below v when below is set.
void evalAt(const PATCH_NURBS* s, double u, double v, POINT3D out[4], bool below = false) {
  const int i = std::min(Indice_Segment(s->knotsU, u, s->degreeU, s->numPtsU), s->numPtsU - 1);
  int j = std::min(Indice_Segment(s->knotsV, v, s->degreeV, s->numPtsV), s->numPtsV - 1);
  if (below)
    while (j > s->degreeV && s->knotsV[j] >= v - kKnotTolerance) --j;
  Calcul_Tan_Patch_NURBS(s, i, j, u, v, out);
}

::testing::AssertionResult movedBy(const POINT3D& before, const POINT3D& after, const POINT3D& d, double tol) {
  const Vec3 got = {after.x - before.x, after.y - before.y, after.z - before.z};
  if (nurbsref::gap(got, v3(d)) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "moved by (" << got[0] << ", " << got[1] << ", " << got[2] << ")";
}

bool sameBits(const POINT3D& a, const POINT3D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PatchConstraints, OnePointConstraintIsTheMinimumNormMove) {
  testkit::LeakGuard guard;
  std::mt19937 rng(239);
  for (int trial = 0; trial < 40; ++trial) {
    PATCH_NURBS* s = nurbsref::randomPatch(rng);
    PATCH_NURBS* before = Affecter_Patch_NURBS(s);
    int su, sv;
    const double u = nurbsref::insideSpan(rng, s->knotsU, s->degreeU, s->numPtsU, 0.01, &su);
    const double v = nurbsref::insideSpan(rng, s->knotsV, s->degreeV, s->numPtsV, 0.01, &sv);
    const POINT3D d = {0.5f, -1, 0.25f};
    const double params[1][2] = {{u, v}};
    POINT3D delta = d;
    Modify_Pts_Patch_NURBS(s, params, 1, &delta, 0);
    // R_ij: how far the surface point moves in x when P_ij moves by 1 in x.
    const Vec3 at = nurbsref::patchPoint(before, u, v);
    std::vector<double> R;
    double sum = 0;
    for (int i = su - s->degreeU; i <= su; ++i)
      for (int j = sv - s->degreeV; j <= sv; ++j) {
        PATCH_NURBS* probe = Affecter_Patch_NURBS(before);
        probe->ctrlPts[i][j].x += 1;
        R.push_back(nurbsref::patchPoint(probe, u, v)[0] - at[0]);
        sum += R.back() * R.back();
        Free_Patch_NURBS(probe);
      }
    size_t k = 0;
    for (int i = 0; i < s->numPtsU; ++i)
      for (int j = 0; j < s->numPtsV; ++j) {
        const bool inBlock = i >= su - s->degreeU && i <= su && j >= sv - s->degreeV && j <= sv;
        if (!inBlock) {
          EXPECT_TRUE(sameBits(s->ctrlPts[i][j], before->ctrlPts[i][j]));
          continue;
        }
        const double r = R[k++] / sum;
        const POINT3D expected = {float(r * d.x), float(r * d.y), float(r * d.z)};
        EXPECT_TRUE(movedBy(before->ctrlPts[i][j], s->ctrlPts[i][j], expected, 2e-4)) << trial << " " << i << " " << j;
      }
    const Vec3 after = nurbsref::patchPoint(s, u, v);
    EXPECT_TRUE(nurbsref::gap(after, {at[0] + d.x, at[1] + d.y, at[2] + d.z}) < 1e-3 * (1 + std::fabs(at[0])));
    Free_Patch_NURBS(before);
    Free_Patch_NURBS(s);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

// Point held, u derivative changed, on a rational patch; and the same on a
// bicubic net of 60 x 60 (rows far longer than one block).
TEST(PatchConstraints, PointHeldWhileTheDerivativesChange) {
  struct {
    const char* name;
    PATCH_NURBS* patch;
    double u, v;
  } const cases[] = {
      {"rational biquadratic", dome(2, 6), 0.43, 0.61},
      {"rational bicubic 60 x 60", dome(3, 60), 0.512, 0.377},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    POINT3D start[4], end[4];
    evalAt(c.patch, c.u, c.v, start);
    const POINT3D zero = {0, 0, 0}, eu = {0.2f, 0.1f, 0.5f}, ev = {0, -0.3f, 0.1f};
    const double params[2] = {c.u, c.v};
    Modify_Pt_Tan_Patch_NURBS(c.patch, params, 0, &zero, &eu, &ev, 0, 0);
    evalAt(c.patch, c.u, c.v, end);
    EXPECT_TRUE(movedBy(start[0], end[0], zero, 1e-5));
    // The pseudo-inverse drops entries below kEpsilon: the derivatives of a
    // fine net (about 60 units per unit of u) keep that relative error.
    EXPECT_TRUE(movedBy(start[1], end[1], eu, 1e-4 * (1 + nurbsref::gap(v3(start[1]), {0, 0, 0}))));
    EXPECT_TRUE(movedBy(start[2], end[2], ev, 1e-4 * (1 + nurbsref::gap(v3(start[2]), {0, 0, 0}))));
    Free_Patch_NURBS(c.patch);
  }
}

// v on a knot of multiplicity degree: with kConstrainBelowV the v
// derivative is the one from below and only the block below moves.
TEST(PatchConstraints, LowerBlockWithTheBelowFlag) {
  PATCH_NURBS* s = dome(3, 7);
  const double V[] = {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1};
  std::copy(std::begin(V), std::end(V), s->knotsV);
  PATCH_NURBS* before = Affecter_Patch_NURBS(s);
  const double params[2] = {0.4, 0.5};
  POINT3D start[4], end[4], upperStart[4], upperEnd[4];
  evalAt(s, params[0], params[1], start, true);
  evalAt(s, params[0], params[1], upperStart);
  const POINT3D zero = {0, 0, 0}, ev = {0.1f, 0.2f, -0.4f};
  Modify_Pt_Tan_Patch_NURBS(s, params, 0, &zero, &zero, &ev, 0, kConstrainBelowV);
  evalAt(s, params[0], params[1], end, true);
  evalAt(s, params[0], params[1], upperEnd);
  EXPECT_TRUE(movedBy(start[0], end[0], zero, 1e-5));
  EXPECT_TRUE(movedBy(start[2], end[2], ev, 1e-4));
  EXPECT_TRUE(movedBy(upperStart[2], upperEnd[2], zero, 1e-5));
  // The knot's point is column 3; the columns above it stay.
  for (int i = 0; i < s->numPtsU; ++i)
    for (int j = 4; j < s->numPtsV; ++j) EXPECT_TRUE(sameBits(s->ctrlPts[i][j], before->ctrlPts[i][j])) << i << " " << j;
  Free_Patch_NURBS(s);
  Free_Patch_NURBS(before);
}

// Constraints in different spans are each evaluated with their own span's
// basis: every one moves its point by the displacement.
TEST(PatchConstraints, PointsInDifferentSpansAllMove) {
  struct {
    const char* name;
    PATCH_NURBS* patch;
    std::vector<std::array<double, 2>> params;
  } cases[] = {
      {"two spans apart", dome(3, 8), {{0.1, 0.1}, {0.9, 0.8}}},
      {"neighbouring spans", dome(2, 6), {{0.3, 0.3}, {0.45, 0.55}, {0.7, 0.2}}},
      {"60 x 60, far apart", dome(3, 60), {{0.05, 0.9}, {0.5, 0.5}, {0.95, 0.02}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<POINT3D> start;
    for (const auto& p : c.params) {
      POINT3D e[4];
      evalAt(c.patch, p[0], p[1], e);
      start.push_back(e[0]);
    }
    POINT3D d = {-0.2f, 0.4f, 0.3f};
    std::vector<double> flat;
    for (const auto& p : c.params) flat.insert(flat.end(), p.begin(), p.end());
    Modify_Pts_Patch_NURBS(c.patch, reinterpret_cast<const double(*)[2]>(flat.data()), int(c.params.size()), &d, 0);
    for (size_t k = 0; k < c.params.size(); ++k) {
      POINT3D e[4];
      evalAt(c.patch, c.params[k][0], c.params[k][1], e);
      EXPECT_TRUE(movedBy(start[k], e[0], d, 1e-4)) << k;
    }
    Free_Patch_NURBS(c.patch);
  }
}

TEST(PatchConstraints, RefusalsLeaveThePatchUnchanged) {
  testkit::LeakGuard guard;
  const double nan = std::nan("");
  const POINT3D d = {1, 1, 1};
  struct {
    const char* name;
    PATCH_NURBS* (*make)();
    std::vector<PATCH_CONSTRAINT> constraints;
  } const cases[] = {
      {"outside in u", [] { return dome(2, 5); }, {{kConstrainPoint, 1.5, 0.5, d}}},
      {"before in v", [] { return dome(2, 5); }, {{kConstrainPoint, 0.5, -0.2, d}, {kConstrainPoint, 0.5, 0.5, d}}},
      {"not a number", [] { return dome(2, 5); }, {{kConstrainDerivU, nan, 0.5, d}}},
      {"no span left of the start", [] { return dome(2, 5); }, {{kConstrainDerivU | kConstrainLeftU, 0, 0.5, d}}},
      {"no constraint", [] { return dome(2, 5); }, {}},
      {"more than the limit", [] { return dome(2, 5); },
       std::vector<PATCH_CONSTRAINT>(size_t(kMaxPatchConstraints + 1), PATCH_CONSTRAINT{kConstrainPoint, 0.5, 0.5, d})},
      {"zero weights", [] { return netPatch(2, 2, 4, 4, [](int, int) { return 0.0; }, [](int, int) { return 0.0; }); },
       {{kConstrainPoint, 0.5, 0.5, d}}},
      {"degree above the tables", [] {
         PATCH_NURBS* s = Allouer_Patch_NURBS(11, 11, 10, 10);
         for (int k = 0; k < 22; ++k) s->knotsU[k] = s->knotsV[k] = k < 11 ? 0 : 1;
         return s;
       },
       {{kConstrainPoint, 0.5, 0.5, d}}},
      {"two equal constraints apart", [] { return dome(2, 5); },
       {{kConstrainPoint, 0.5, 0.5, d}, {kConstrainPoint, 0.5, 0.5, POINT3D{0, 0, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PATCH_NURBS* s = c.make();
    PATCH_NURBS* before = Affecter_Patch_NURBS(s);
    Modify_Constraints_Patch_NURBS(s, c.constraints.data(), int(c.constraints.size()));
    EXPECT_TRUE(Equal_PATCH_NURBS(s, before));
    Free_Patch_NURBS(s);
    Free_Patch_NURBS(before);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
