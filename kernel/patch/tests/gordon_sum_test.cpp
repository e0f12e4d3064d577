// The Gordon surface and the Boolean sum: networks whose surface is known
// (a rectangle, iso-curves of a tensor-product surface) checked by the law
// that the surface passes through every curve of the network, networks of
// rational arcs whose boundaries stay on their circles or sphere, the sum's
// own laws (p + q - q = p, p + p - p = p, a reversed operand laid back),
// transposition, and the networks that are refused.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs_fit.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_refine.h"
#include "geokern/patch.h"
#include "nurbs_reference.h"
#include "testkit.h"

namespace {

using nurbsref::Vec3;

using nurbsref::CurvePtr;
using nurbsref::PatchPtr;

class Gordon : public ::testing::Test {
 protected:
  void TearDown() override { Free_Interpol_NURBS(); }
};

double first(const NURBS* c) { return c->knots[0]; }
double last(const NURBS* c) { return c->knots[c->numKnots - 1]; }
double lastU(const PATCH_NURBS* s) { return s->knotsU[s->numKnotsU - 1]; }
double lastV(const PATCH_NURBS* s) { return s->knotsV[s->numKnotsV - 1]; }

// The surface's points at fraction f of u (alongU) or v, with the other
// parameter at fraction g, against the curve's at fraction f of its range.
::testing::AssertionResult followsCurve(const PATCH_NURBS* s, const NURBS* c, bool alongU, double g) {
  for (int k = 0; k <= 12; ++k) {
    const double f = k / 12.0;
    const Vec3 want = nurbsref::curvePoint(c, first(c) + f * (last(c) - first(c)));
    const double u = alongU ? f * lastU(s) : g * lastU(s), v = alongU ? g * lastV(s) : f * lastV(s);
    const Vec3 got = nurbsref::patchPoint(s, u, v);
    if (nurbsref::gap(got, want) > 2e-3)
      return ::testing::AssertionFailure() << "at " << f << " off by " << nurbsref::gap(got, want);
  }
  return ::testing::AssertionSuccess();
}

// The same surface as a map: equal points over a grid of the two domains.
::testing::AssertionResult sameSurface(const PATCH_NURBS* a, const PATCH_NURBS* b) {
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j) {
      const double f = i / 8.0, g = j / 8.0;
      const Vec3 pa = nurbsref::patchPoint(a, a->knotsU[0] + f * (lastU(a) - a->knotsU[0]),
                                           a->knotsV[0] + g * (lastV(a) - a->knotsV[0]));
      const Vec3 pb = nurbsref::patchPoint(b, b->knotsU[0] + f * (lastU(b) - b->knotsU[0]),
                                           b->knotsV[0] + g * (lastV(b) - b->knotsV[0]));
      if (nurbsref::gap(pa, pb) > 1e-3)
        return ::testing::AssertionFailure() << "at (" << f << ", " << g << ") off by " << nurbsref::gap(pa, pb);
    }
  return ::testing::AssertionSuccess();
}

NURBS* line(POINT3D a, POINT3D b) {
  const POINT3D pts[2] = {a, b};
  return Creer_NURBS(1, pts, 2);
}

TEST_F(Gordon, RectangleOfFourLinesIsTheRectangle) {
  CurvePtr u0(line({0, 0, 0}, {4, 0, 0})), u1(line({0, 3, 0}, {4, 3, 0}));
  CurvePtr v0(line({0, 0, 0}, {0, 3, 0})), v1(line({4, 0, 0}, {4, 3, 0}));
  NURBS* us[2] = {u0.get(), u1.get()};
  NURBS* vs[2] = {v0.get(), v1.get()};
  PatchPtr s(Gordon_Surface(us, 2, vs, 2));
  ASSERT_TRUE(s);
  for (double f : {0.0, 0.25, 0.5, 0.9, 1.0})
    for (double g : {0.0, 0.3, 0.5, 1.0}) {
      const Vec3 p = nurbsref::patchPoint(s.get(), f * lastU(s.get()), g * lastV(s.get()));
      EXPECT_NEAR(p[0], 4 * f, 1e-4);
      EXPECT_NEAR(p[1], 3 * g, 1e-4);
      EXPECT_NEAR(p[2], 0, 1e-6);
    }
}

// A bicubic surface of two spans each way, symmetric about its middle
// lines, over x = u, y = v (Greville abscissae of the clamped knots).
PATCH_NURBS* bicubic(int spansU) {
  const int nu = spansU + 3, nv = 5;
  PATCH_NURBS* s = Allouer_Patch_NURBS(nu, nv, 3, 3);
  for (int k = 0; k < nu + 4; ++k) s->knotsU[k] = std::clamp(k - 3, 0, spansU);
  const double knotsV[] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  std::copy(knotsV, knotsV + 9, s->knotsV);
  const double zU[] = {0, 1, -0.5, 1, 0, 0.5}, zV[] = {0.2, -0.6, 0.9, -0.6, 0.2};
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      double x = 0, y = 0;
      for (int k = 1; k <= 3; ++k) {
        x += s->knotsU[i + k] / 3;
        y += s->knotsV[j + k] / 3;
      }
      s->ctrlPts[i][j] = {float(x), float(y), float(zU[i] * zV[j] + zV[j])};
      s->weights[i][j] = 1;
    }
  return s;
}

// The iso-curves at u = uAt[l] (V curves) and v = 0, 1, 2 (U curves) over
// [uFrom, uTo].
struct Network {
  std::vector<CurvePtr> u, v;
  std::vector<NURBS*> us, vs;
  void addU(NURBS* c) {
    u.emplace_back(c);
    us.push_back(c);
  }
  void addV(NURBS* c) {
    v.emplace_back(c);
    vs.push_back(c);
  }
};

TEST_F(Gordon, CubicNetworkSurfacePassesThroughItsSixCurves) {
  PatchPtr S(bicubic(2));
  Network n;
  for (double v : {0.0, 1.0, 2.0}) n.addU(Ligne2_Patch(S.get(), v, 0, 2));
  for (double u : {0.0, 1.0, 2.0}) n.addV(Colonne2_Patch(S.get(), u, 0, 2));
  testkit::LeakGuard guard;
  {
    PatchPtr s(Gordon_Surface(n.us.data(), 3, n.vs.data(), 3));
    ASSERT_TRUE(s);
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(followsCurve(s.get(), n.us[size_t(k)], true, k / 2.0)) << "U curve " << k;
      EXPECT_TRUE(followsCurve(s.get(), n.vs[size_t(k)], false, k / 2.0)) << "V curve " << k;
    }
  }
  Free_Interpol_NURBS();
  EXPECT_EQ(guard.leaked(), 0);
}

// A circle of the given centre and radius in the plane of the unit
// vectors e1, e2 (angles from e1 towards e2).
struct Circle {
  Vec3 centre, e1, e2;
  double radius;
  POINT3D at(double angle, double reach) const {
    const double c = std::cos(angle) * reach, s = std::sin(angle) * reach;
    return {float(centre[0] + c * e1[0] + s * e2[0]), float(centre[1] + c * e1[1] + s * e2[1]),
            float(centre[2] + c * e1[2] + s * e2[2])};
  }
};

// The arc of the circle from angle `from` to `to` (less than 180 degrees
// apart) as one rational quadratic span: its middle weight is the cosine of
// half the sweep.
NURBS* arc(const Circle& circle, double from, double to) {
  NURBS* c = Allouer_NURBS(3, 2);
  const double half = (to - from) / 2;
  c->ctrlPts[0] = circle.at(from, circle.radius);
  c->ctrlPts[1] = circle.at(from + half, circle.radius / std::cos(half));
  c->ctrlPts[2] = circle.at(to, circle.radius);
  const double weights[] = {1, std::cos(half), 1}, knots[] = {0, 0, 0, 1, 1, 1};
  std::copy(weights, weights + 3, c->weights);
  std::copy(knots, knots + 6, c->knots);
  return c;
}

constexpr Vec3 kAxisX{1, 0, 0}, kAxisY{0, 1, 0}, kAxisZ{0, 0, 1};

// Two circle arcs about the z axis of different sweeps, so of different
// weights, joined by two lines: the surface's first and last rows are the
// arcs themselves.
constexpr double kLowRadius = 2, kHighRadius = 1.5;
void arcsJoinedByLines(Network& n) {
  n.addU(arc({{0, 0, 0}, kAxisX, kAxisY, kLowRadius}, 0, M_PI / 2));
  n.addU(arc({{0, 0, 1}, kAxisX, kAxisY, kHighRadius}, 0, M_PI / 3));
  for (int end : {0, 2}) n.addV(line(n.us[0]->ctrlPts[end], n.us[1]->ctrlPts[end]));
}
double offTheirCircles(const Vec3& p) {
  const bool high = p[2] > 0.5;
  return std::hypot(std::hypot(p[0], p[1]) - (high ? kHighRadius : kLowRadius), p[2] - (high ? 1 : 0));
}

// Parallels and meridians of a sphere about the origin: every curve of the
// network is rational, so the skins of both families and the lattice carry
// weights other than 1.
constexpr double kSphereRadius = 2;
void sphereParallelsAndMeridians(Network& n) {
  constexpr double kLatitudes[] = {0.2, 1.1}, kLongitudes[] = {0, 1.4};
  for (double lat : kLatitudes)
    n.addU(arc({{0, 0, kSphereRadius * std::sin(lat)}, kAxisX, kAxisY, kSphereRadius * std::cos(lat)},
               kLongitudes[0], kLongitudes[1]));
  for (double lon : kLongitudes)
    n.addV(arc({{0, 0, 0}, {std::cos(lon), std::sin(lon), 0}, kAxisZ, kSphereRadius}, kLatitudes[0], kLatitudes[1]));
}
double offTheSphere(const Vec3& p) { return std::fabs(std::hypot(p[0], p[1], p[2]) - kSphereRadius); }

// A network of circle arcs and where its boundaries must lie: the arcs
// stay on their circles only when every curve keeps its own weights
// through the skins and the sum.
struct ArcNetwork {
  const char* name;
  void (*build)(Network&);
  bool uBoundariesAreArcs;  // the V curves too, besides the U curves
  double (*offItsArcs)(const Vec3&);
  friend void PrintTo(const ArcNetwork& n, std::ostream* os) { *os << n.name; }
};

const ArcNetwork kArcNetworks[] = {
    {"ArcsJoinedByLines", arcsJoinedByLines, false, offTheirCircles},
    {"SphereParallelsAndMeridians", sphereParallelsAndMeridians, true, offTheSphere},
};

class GordonArcs : public ::testing::TestWithParam<ArcNetwork> {
 protected:
  void TearDown() override { Free_Interpol_NURBS(); }
};

TEST_P(GordonArcs, BoundariesStayOnTheirArcs) {
  // Float control points hold the arcs to a few parts in 1e8.
  constexpr double kOnTheArc = 1e-6;
  Network n;
  GetParam().build(n);
  PatchPtr s(Gordon_Surface(n.us.data(), int(n.us.size()), n.vs.data(), int(n.vs.size())));
  ASSERT_TRUE(s);
  std::vector<std::array<double, 2>> boundary;
  for (int k = 0; k <= 16; ++k)
    for (double g : {0.0, 1.0}) {
      boundary.push_back({k / 16.0, g});
      if (GetParam().uBoundariesAreArcs) boundary.push_back({g, k / 16.0});
    }
  for (const auto& [f, g] : boundary) {
    const Vec3 p = nurbsref::patchPoint(s.get(), f * lastU(s.get()), g * lastV(s.get()));
    EXPECT_LT(GetParam().offItsArcs(p), kOnTheArc) << "at u " << f << ", v " << g;
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, GordonArcs, ::testing::ValuesIn(kArcNetworks),
                         [](const auto& info) { return std::string(info.param.name); });

// Two V curves across three cubic U curves: the lattice's two rows get a
// middle row, and its cubic degree is lowered to 2 there.
TEST_F(Gordon, TwoVCurvesAcrossCubicUCurves) {
  Network n;
  const float a[3] = {1, 2, 1};
  for (int k = 0; k < 3; ++k) {
    const std::vector<POINT3D> pts = {{0, float(k), 0}, {1, float(k), a[k]}, {2, float(k), -a[k]}, {3, float(k), 0}};
    n.addU(Creer_NURBS(3, pts.data(), 4));
  }
  for (float x : {0.0f, 3.0f}) {
    const std::vector<POINT3D> pts = {{x, 0, 0}, {x, 1, 0}, {x, 2, 0}};
    n.addV(Creer_NURBS(1, pts.data(), 3));
  }
  PatchPtr s(Gordon_Surface(n.us.data(), 3, n.vs.data(), 2));
  ASSERT_TRUE(s);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(followsCurve(s.get(), n.us[size_t(k)], true, k / 2.0)) << "U curve " << k;
  for (int l = 0; l < 2; ++l) EXPECT_TRUE(followsCurve(s.get(), n.vs[size_t(l)], false, l)) << "V curve " << l;
}

TEST_F(Gordon, RefusedNetworks) {
  PatchPtr S(bicubic(2));
  // A V curve that stops short of the last U curve.
  Network shortV;
  for (double v : {0.0, 1.0, 2.0}) shortV.addU(Ligne2_Patch(S.get(), v, 0, 2));
  shortV.addV(Colonne2_Patch(S.get(), 0, 0, 2));
  shortV.addV(Colonne2_Patch(S.get(), 1, 0, 1.5));
  shortV.addV(Colonne2_Patch(S.get(), 2, 0, 2));
  EXPECT_EQ(Gordon_Surface(shortV.us.data(), 3, shortV.vs.data(), 3), nullptr);
  EXPECT_STRNE(eventerror, "");

  // The middle U curve starts before the first V curve: it crosses it at an
  // inner knot point, and the walk along the U curves' first points misses
  // it (it used to read an entry that was never written).
  PatchPtr W(bicubic(3));
  Network miss;
  miss.addU(Ligne2_Patch(W.get(), 0, 1, 3));
  miss.addU(Ligne2_Patch(W.get(), 1, 0, 3));
  miss.addU(Ligne2_Patch(W.get(), 2, 1, 3));
  for (double u : {1.0, 2.0, 3.0}) miss.addV(Colonne2_Patch(W.get(), u, 0, 2));
  EXPECT_EQ(Gordon_Surface(miss.us.data(), 3, miss.vs.data(), 3), nullptr);

  EXPECT_EQ(Gordon_Surface(shortV.us.data(), 1, shortV.vs.data(), 3), nullptr);
  EXPECT_EQ(BooleanSum(S.get(), S.get(), nullptr), nullptr);
}

TEST_F(Gordon, BooleanSumLaws) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 6; ++trial) {
    PatchPtr p(nurbsref::randomPatch(rng)), q(nurbsref::randomPatch(rng));
    PatchPtr same(BooleanSum(p.get(), p.get(), p.get()));
    ASSERT_TRUE(same);
    EXPECT_TRUE(sameSurface(same.get(), p.get())) << "p + p - p, trial " << trial;
    PatchPtr cancel(BooleanSum(p.get(), q.get(), q.get()));
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(sameSurface(cancel.get(), p.get())) << "p + q - q, trial " << trial;
  }
}

// A patch reversed in u shares its corners with p only when laid back: the
// sum used to take a reversed boundary for an aligned one.
TEST_F(Gordon, ReversedOperandIsLaidBack) {
  PatchPtr S(bicubic(2));
  PatchPtr reversed(Affecter_Patch_NURBS(S.get()));
  Renverser_Patch_NURBS_En_U(reversed.get());
  // S + reversed(S) - S = S when reversed(S) is laid back over S.
  PatchPtr back(BooleanSum(S.get(), reversed.get(), S.get()));
  ASSERT_TRUE(back);
  EXPECT_TRUE(sameSurface(back.get(), S.get()));
  // Transposed and reversed both ways, it is laid back too.
  PatchPtr turned(Affecter_Patch_NURBS(S.get()));
  Renverser_Patch_NURBS_En_V(turned.get());
  Transposer_Patch_NURBS(turned.get());
  Orienter_Patch_NURBS(S.get(), turned.get());
  EXPECT_TRUE(sameSurface(turned.get(), S.get()));
}

TEST_F(Gordon, TransposingTwiceGivesThePatchBack) {
  std::mt19937 rng(37);
  PatchPtr p(nurbsref::randomPatch(rng));
  PatchPtr t(Affecter_Patch_NURBS(p.get()));
  Transposer_Patch_NURBS(t.get());
  EXPECT_EQ(t->numPtsU, p->numPtsV);
  EXPECT_EQ(t->degreeU, p->degreeV);
  for (int i = 0; i < p->numPtsU; ++i)
    for (int j = 0; j < p->numPtsV; ++j) {
      EXPECT_EQ(t->ctrlPts[j][i].x, p->ctrlPts[i][j].x);
      EXPECT_EQ(t->weights[j][i], p->weights[i][j]);
    }
  Transposer_Patch_NURBS(t.get());
  EXPECT_TRUE(Equal_PATCH_NURBS(t.get(), p.get()));
}

}  // namespace
