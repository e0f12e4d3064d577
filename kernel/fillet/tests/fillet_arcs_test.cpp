// The fillet's arc constructions: poles, samples and their degenerate cases.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../fillet_internal.h"
#include "geokern/memory.h"
#include "geokern/vecmath.h"

namespace {

// The cubic approximation of an arc of at most 90 degrees stays this close
// to the circle, relative to the radius.
constexpr double kArcDeviation = 3e-4;

double dist(const POINT3D& a, const POINT3D& b) { return Distance3D(&a, &b); }

// Owns an Alloc'd point array of a known count.
struct Samples {
  // Pass this struct by reference. A copy would share p, and both destructors would free the same
  // array.
  POINT3D* p;
  int n;
  ~Samples() { Free(p); }
  const POINT3D& operator[](int i) const { return p[i]; }
};

// A tol of 0 demands exact equality, since EXPECT_NEAR accepts a difference equal to its bound; a
// NaN coordinate fails at any tolerance.
void expectNear(const POINT3D& a, const POINT3D& b, double tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Every sample within the cubic's bound of the circle.
void expectOnCircle(const Samples& s, const POINT3D& centre, double r) {
  // For radius 2 the bound is 3e-4 * 2 + 1e-6, or 6.01e-4. The constant term leaves room for
  // rounding when the radius is small.
  for (int i = 0; i < s.n; ++i)
    EXPECT_NEAR(dist(s[i], centre), r, kArcDeviation * r + 1e-6) << "sample " << i;
}

struct CornerCase {
  const char* name;
  POINT3D t1, t2;
  double radius;
  // Sets the sampling: the arc comes back as 2 * e + 1 points, so e = 3 gives 7.
  int e;
};

// The rays need not be unit vectors; lengths 5 and 3 in the second row check that only their
// directions count. The arc spans 180 degrees less the corner angle, so corners of 90 degrees or
// more stay within the range kArcDeviation covers.
const CornerCase kCorners[] = {
    {"right angle", {1, 0, 0}, {0, 1, 0}, 1, 1},
    {"right angle, radius 2, e = 3", {0, 0, 5}, {0, 3, 0}, 2, 3},
    {"obtuse 135 degrees", {1, 0, 0}, {-1, 1, 0}, 1.5, 2},
    {"100 degrees, an 80 degree arc", {1, 0, 0}, {-0.17364818f, 0.98480775f, 0}, 0.5, 2},
};

class ArcAtCorner : public testing::TestWithParam<CornerCase> {};

TEST_P(ArcAtCorner, IsTangentToBothRaysAndLiesOnItsCircle) {
  const CornerCase& c = GetParam();
  const POINT3D corner{1, 2, 3};
  POINT3D poles[4];
  Samples s{CreerArcPoles(&corner, c.radius, &c.t1, &c.t2, c.e, poles), 2 * c.e + 1};
  POINT3D u1, u2, bis;
  Vecteur_norme3D(&u1, &c.t1);
  Vecteur_norme3D(&u2, &c.t2);
  const double h = RAngle(&u1, &u2) / 2;
  // The tangent points lie r / tan h along each ray. At 135 degrees with radius 1.5, h is 67.5
  // degrees, which puts them about 0.621 from the corner and the centre about 1.624 from it.
  const double d = c.radius / std::tan(h);
  Add3D(&bis, &u1, &u2);
  Normalize_POINT3D(&bis);
  // The centre lies on the bisector, r / sin h from the corner.
  POINT3D centre;
  ParallelPointAtDistance(&centre, &corner, &bis, c.radius / std::sin(h));
  POINT3D end0, end1;
  ParallelPointAtDistance(&end0, &corner, &u1, d);
  ParallelPointAtDistance(&end1, &corner, &u2, d);
  expectNear(s[0], end0, 1e-5, "first tangent point");
  expectNear(s[s.n - 1], end1, 1e-5, "last tangent point");
  // Tangency: the inner poles lie on the rays.
  POINT3D leg0, leg1, x0, x1;
  Sub3D(&leg0, &poles[1], &poles[0]);
  Sub3D(&leg1, &poles[2], &poles[3]);
  // The cross product vanishes when a leg is parallel to its ray, whatever the handle length.
  Cross_POINTS3D(&x0, &leg0, &u1);
  Cross_POINTS3D(&x1, &leg1, &u2);
  EXPECT_LT(Norme_POINT3D(&x0), 1e-5);
  EXPECT_LT(Norme_POINT3D(&x1), 1e-5);
  expectOnCircle(s, centre, c.radius);
}

INSTANTIATE_TEST_SUITE_P(Corners, ArcAtCorner, testing::ValuesIn(kCorners),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest takes only letters, digits and underscores in a parameter
                           // name, so "right angle" becomes right_angle. Names must still differ
                           // after this replacement.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(FilletArcs, RightAngleHandleAndMiddleSample) {
  const POINT3D corner{0, 0, 0}, t1{1, 0, 0}, t2{0, 1, 0};
  POINT3D poles[4];
  Samples s{CreerArcPoles(&corner, 1, &t1, &t2, 1, poles), 3};
  // The handle is 4/3 * sin h / (1 + cos h) for unit radius and half angle h = 45 degrees, which
  // is 4/3 * 0.41421 = 0.5523.
  const double handle = 4.0 / 3.0 * (std::sqrt(2.0) / 2) / (std::sqrt(2.0) / 2 + 1);
  EXPECT_NEAR(dist(poles[0], poles[1]), handle, 1e-6);
  EXPECT_NEAR(handle, 0.5523, 1e-4);
  // With this handle the cubic meets the circle exactly at its middle, hence a tolerance far below
  // kArcDeviation.
  EXPECT_NEAR(dist(s[1], POINT3D{1, 1, 0}), 1, 1e-6);
}

TEST(FilletArcs, DegenerateCornersGiveFiniteArcs) {
  const POINT3D corner{2, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, minusX{-1, 0, 0};
  {
    SCOPED_TRACE("e = 0: exactly the two tangent points");
    // The count here is 2, not 2 * e + 1 = 1, because both ends are kept.
    Samples s{CreerArcPoles(&corner, 1, &x, &y, 0, nullptr), 2};
    expectNear(s[0], POINT3D{3, 0, 0}, 0, "first");
    expectNear(s[1], POINT3D{2, 1, 0}, 0, "second");
  }
  {
    SCOPED_TRACE("opposite rays: every sample at the corner");
    // The half angle is 90 degrees, so the tangent distance r / tan h falls to zero, and the two
    // unit rays sum to a zero vector that gives no bisector.
    Samples s{CreerArcPoles(&corner, 1, &x, &minusX, 2, nullptr), 5};
    for (int i = 0; i < s.n; ++i) expectNear(s[i], corner, 0, "sample");
  }
}

TEST(FilletArcs, StraightCubicAndTwoSampleCurves) {
  const POINT3D P{0, 0, 0}, Q{1, 0, 0}, R{3, 0, 0};
  {
    SCOPED_TRACE("colinear corner: the straight cubic, evenly spaced");
    Samples s{Arc_Coin_Poles(&P, &Q, &R, 2, nullptr), 5};
    // Poles at 0, 1, 2 and 3 make the cubic's position 3t, so t = i / 4 lands on 0.75 * i even
    // though Q splits PR unequally.
    for (int i = 0; i < s.n; ++i) expectNear(s[i], POINT3D{0.75f * i, 0, 0}, 1e-6, "sample");
  }
  {
    SCOPED_TRACE("two samples: the end poles only");
    const POINT3D poles[4] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}};
    Samples s{Points_Arc_Poles(poles, 2), 2};
    expectNear(s[0], poles[0], 0, "first");
    expectNear(s[1], poles[3], 0, "last");
  }
  {
    SCOPED_TRACE("conic with e = 0: its two ends");
    const POINT3D A{1, 0, 0}, V{0, 0, 0}, B{0, 1, 0};
    Samples s{Arc_Conique_Points(&A, &V, &B, 1, 0), 2};
    expectNear(s[0], A, 1e-6, "A");
    expectNear(s[1], B, 1e-6, "B");
  }
}

TEST(FilletArcs, CoinArcIsTheCircleTangentAtBothEnds) {
  const POINT3D P{1, 0, 0}, Q{0, 0, 0}, R{0, 1, 0};
  Samples s{Arc_Coin_Poles(&P, &Q, &R, 3, nullptr), 7};
  expectNear(s[0], P, 0, "P");
  expectNear(s[6], R, 0, "R");
  // Both legs have length 1 and meet at a right angle, so the circle touching them at P and R has
  // its centre at P + R - Q = (1, 1, 0).
  expectOnCircle(s, POINT3D{1, 1, 0}, 1);
  // The exact conic of the same triangle is the same circle.
  Samples c{Arc_Conique_Points(&P, &Q, &R, 1, 3), 7};
  // The tolerance is tighter than for the cubic, as only rounding separates the conic from the
  // circle.
  for (int i = 0; i < c.n; ++i) EXPECT_NEAR(dist(c[i], POINT3D{1, 1, 0}), 1, 1e-5) << i;
}

TEST(FilletArcs, CentreArcWithEqualOrOppositeEndsStaysFinite) {
  const POINT3D centre{0, 0, 0}, A{1, 0, 0}, B{-1, 0, 0};
  {
    SCOPED_TRACE("A = B: n copies of A");
    POINT3D poles[4];
    // The fifth argument is the number of samples itself, not a subdivision e.
    Samples s{Arc_Centre_Poles(&centre, &A, &A, 1, 5, poles), 5};
    for (int i = 0; i < s.n; ++i) expectNear(s[i], A, 0, "sample");
    for (const POINT3D& p : poles) expectNear(p, A, 0, "pole");
  }
  {
    SCOPED_TRACE("A opposite B: the straight cubic");
    Samples s{Arc_Centre_Poles(&centre, &A, &B, 1, 5, nullptr), 5};
    for (int i = 0; i < s.n; ++i) {
      EXPECT_TRUE(std::isfinite(s[i].x) && std::isfinite(s[i].y) && std::isfinite(s[i].z));
      // The samples run 1, 0.5, 0, -0.5, -1, passing through the centre: opposite ends and the
      // centre are colinear and define no plane for an arc.
      expectNear(s[i], POINT3D{1 - 0.5f * i, 0, 0}, 1e-6, "sample");
    }
  }
  {
    SCOPED_TRACE("a quarter circle");
    const POINT3D C{0, 2, 0}, A2{2, 0, 0};
    Samples q{Arc_Centre_Poles(&centre, &A2, &C, 2, 5, nullptr), 5};
    expectOnCircle(q, centre, 2);
  }
}

TEST(FilletArcs, PointConstructions) {
  const POINT3D P{0, 0, 0}, Q{0, 4, 0}, n{0, 0, 1};
  expectNear(Point_A_Distance(&P, &Q, 1), POINT3D{0, 1, 0}, 1e-6, "towards Q");
  expectNear(Point_A_Distance(&P, &P, 1), P, 0, "no direction: Q");
  // The offset leaves Q along n x (Q - P); z x y is -x, which fixes the side as well as the
  // distance.
  expectNear(Offset_Perp_Arete(&Q, &P, &n, 2), POINT3D{-2, 4, 0}, 1e-6, "perpendicular in the plane");
}

}  // namespace
