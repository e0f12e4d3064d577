// Conics checked against their equations: every evaluated point of the
// circles, ellipses and arcs built in each working plane (arcs of 0.01 to
// 2 pi, turning either way) lies on the exact conic, before and after
// reversal, degree elevation up to degree 5, cutting and seam moves; an arc
// turns through its angle from its start to its end.
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs_build.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_knots.h"
#include "geokern/vecmath.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"

namespace {

// Distance from the conic, relative to its size.
constexpr double kConicTolerance = 1e-5;
constexpr int kSamples = 400;

struct Axes {
  int s, t, third;  // coordinate indices
};

Axes axesOf(int plane) {
  switch (plane) {
    case kPlaneXY:
      return {0, 1, 2};
    case kPlaneXZ:
      return {0, 2, 1};
    default:
      return {1, 2, 0};
  }
}

double coord(const POINT3D& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

void setCoord(POINT3D& p, int k, double v) { (k == 0 ? p.x : k == 1 ? p.y : p.z) = float(v); }

// A conic: centre, plane, half-axes along s and t; an arc also has its
// signed angle (0 for closed conics) and is built from start to end.
struct Conic {
  std::string name;
  int plane;
  POINT3D centre;
  double A, B;
  double angle;
  std::function<NURBS*()> build;
};

const POINT3D kCentre{1, -2, 3};
constexpr double kRadius = 2.5;

// The point of the circle about kCentre at the in-plane angle a from s,
// turning from s towards t.
POINT3D onCircle(int plane, double a) {
  const Axes ax = axesOf(plane);
  POINT3D p = kCentre;
  setCoord(p, ax.s, coord(kCentre, ax.s) + kRadius * std::cos(a));
  setCoord(p, ax.t, coord(kCentre, ax.t) + kRadius * std::sin(a));
  return p;
}

std::vector<Conic> conics() {
  std::vector<Conic> rows;
  for (int plane : {kPlaneXY, kPlaneXZ, kPlaneYZ}) {
    const std::string in = "plane" + std::to_string(plane);
    // In the y-z plane the first half-axis runs along the second axis.
    const double A = plane == kPlaneYZ ? 1.5 : 4, B = plane == kPlaneYZ ? 4 : 1.5;
    rows.push_back({"ellipse" + in, plane, kCentre, A, B, 0, [=] { return Ellipse_NURBS(&kCentre, 4, 1.5, plane); }});
    const POINT3D through = onCircle(plane, 2.2);
    rows.push_back({"circle" + in, plane, kCentre, kRadius, kRadius, 0,
                    [=] { return Cercle_NURBS(&kCentre, &through, plane); }});
    for (double angle : {0.01, 0.5, kHalfPi, 2.0, 3 * kPi / 4, kPi, 4.0, 3 * kHalfPi, 5.5, kTwoPi})
      for (double sign : {1.0, -1.0}) {
        // A positive angle turns clockwise: from s towards -t.
        const double a = sign * angle, from = 0.3;
        const POINT3D start = onCircle(plane, from), end = onCircle(plane, from - a);
        rows.push_back({"arc" + in + (sign > 0 ? "_" : "_minus_") + std::to_string(int(angle * 1000)), plane, kCentre,
                        kRadius, kRadius, a, [=] { return Arc_NURBS(&kCentre, 0, &start, &end, a, plane); }});
      }
  }
  return rows;
}

using nurbstest::first;
using nurbstest::last;

// The largest distance of the curve's points from the conic, relative to
// its size.
double conicGap(const NURBS* c, const Conic& k) {
  const Axes ax = axesOf(k.plane);
  double worst = 0;
  for (int i = 0; i <= kSamples; ++i) {
    const auto p = nurbsref::curvePoint(c, first(c) + (last(c) - first(c)) * i / kSamples);
    const double ds = p[size_t(ax.s)] - coord(k.centre, ax.s), dt = p[size_t(ax.t)] - coord(k.centre, ax.t);
    const double off = std::fabs(p[size_t(ax.third)] - coord(k.centre, ax.third));
    const double radial = std::fabs(std::hypot(ds / k.A, dt / k.B) - 1) * std::min(k.A, k.B);
    worst = std::max(worst, (radial + off) / std::max(k.A, k.B));
  }
  return worst;
}

// The angle the curve turns through about the centre, clockwise positive.
double turned(const NURBS* c, const Conic& k) {
  const Axes ax = axesOf(k.plane);
  double total = 0, previous = 0;
  for (int i = 0; i <= kSamples; ++i) {
    const auto p = nurbsref::curvePoint(c, first(c) + (last(c) - first(c)) * i / kSamples);
    const double a = std::atan2(p[size_t(ax.t)] - coord(k.centre, ax.t), p[size_t(ax.s)] - coord(k.centre, ax.s));
    if (i > 0) total -= std::remainder(a - previous, kTwoPi);
    previous = a;
  }
  return total;
}

void PrintTo(const Conic& k, std::ostream* os) { *os << k.name; }

class Conics : public ::testing::TestWithParam<Conic> {};

TEST_P(Conics, StayOnTheirConic) {
  const Conic& k = GetParam();
  NURBS* c = k.build();
  ASSERT_NE(c, nullptr);
  EXPECT_LT(conicGap(c, k), kConicTolerance) << "built";
  if (k.angle != 0) {
    EXPECT_NEAR(turned(c, k), k.angle, 1e-4);
  }

  NURBS* reversed = Copy_NURBS(c);
  Renverser_NURBS(reversed);
  EXPECT_LT(conicGap(reversed, k), kConicTolerance) << "reversed";
  if (k.angle != 0) {
    EXPECT_NEAR(turned(reversed, k), -k.angle, 1e-4);
  }
  Free_NURBS(reversed);

  NURBS* raised = Copy_NURBS(c);
  for (int degree = 3; degree <= 5; ++degree) {
    ASSERT_TRUE(Augmenter_Degre_NURBS(raised));
    ASSERT_EQ(raised->degree, degree);
    EXPECT_LT(conicGap(raised, k), kConicTolerance) << "degree " << degree;
  }
  if (k.angle != 0) {
    EXPECT_NEAR(turned(raised, k), k.angle, 1e-4);
  }
  Free_NURBS(raised);

  const double a = first(c), b = last(c), u0 = a + 0.3 * (b - a), u1 = a + 0.8 * (b - a);
  std::vector<NURBS*> pieces = {Cut_Piece_NURBS(c, u0, u1), Cut_Piece_NURBS(c, a, u0)};
  if (k.angle == 0) pieces.push_back(Cut_Piece_NURBS(c, u1, u0));  // over the seam
  for (NURBS* piece : pieces) {
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->knots[0], 0.0);
    EXPECT_LT(conicGap(piece, k), kConicTolerance) << "cut";
    Free_NURBS(piece);
  }

  if (k.angle == 0) {
    NURBS* moved = Copy_NURBS(c);
    Changer_Fermeture_NURBS(moved, a + 0.37 * (b - a));
    EXPECT_TRUE(Est_Ferme(moved));
    EXPECT_LT(conicGap(moved, k), kConicTolerance) << "seam moved";
    const auto want = nurbsref::curvePoint(c, a + 0.37 * (b - a));
    EXPECT_LT(nurbsref::distance(moved->ctrlPts[0], want), 1e-5);
    Free_NURBS(moved);
  }
  Free_NURBS(c);
}

INSTANTIATE_TEST_SUITE_P(NurbsConics, Conics, ::testing::ValuesIn(conics()),
                         [](const ::testing::TestParamInfo<Conic>& info) { return info.param.name; });

}  // namespace
