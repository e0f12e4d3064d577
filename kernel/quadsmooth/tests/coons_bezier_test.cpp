// Coons-Bezier patch interiors: how many points each generator writes, and
// patches whose exact surface is known.
#include <array>
#include <cmath>
#include <string>

#include "geokern/bezier.h"
#include "geokern/binding.h"
#include "geokern/window.h"
#include "quadsmooth_fixture.h"

namespace {

using namespace quadtest;

using Poles = std::array<POINT3D, 4>;

// The straight cubic from a to b (poles at the thirds: linear in t).
Poles straight(const POINT3D& a, const POINT3D& b) {
  auto at = [&](double t) { return P(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)); };
  return {a, at(1 / 3.0), at(2 / 3.0), b};
}

const POINT3D kZero{0, 0, 0};
const POINT3D kSentinel{-77, -77, -77};

// A rectangle c1 c2 c3 c4, tilted out of every axis plane.
struct Rectangle {
  POINT3D c1 = P(1, 2, 3), c2 = P(5, 2, 6), c4 = P(1 - 1.2, 2 + 2, 3 + 1.6);
  POINT3D c3 = P(c2.x + c4.x - c1.x, c2.y + c4.y - c1.y, c2.z + c4.z - c1.z);
  // The bilinear point at (h along c1 c2, e along c1 c4).
  POINT3D at(double h, double e) const {
    return P(c1.x + h * (c2.x - c1.x) + e * (c4.x - c1.x), c1.y + h * (c2.y - c1.y) + e * (c4.y - c1.y),
             c1.z + h * (c2.z - c1.z) + e * (c4.z - c1.z));
  }
};

// The generators on a straight-sided rectangle, writing into out.
void coons(POINT3D* out, const Rectangle& r, int m) {
  const Poles A = straight(r.c1, r.c2), C = straight(r.c4, r.c3), D = straight(r.c1, r.c4), B = straight(r.c2, r.c3);
  QuarnInternalCoonsBezierPts(out, A.data(), C.data(), D.data(), B.data(), m);
}
void coonsTan(POINT3D* out, const Rectangle& r, int m) {
  const Poles c0 = straight(r.c1, r.c2), c1 = straight(r.c4, r.c3), d0 = straight(r.c1, r.c4), d1 = straight(r.c2, r.c3);
  QuarnInternalCoonsTanBezierPts(out, c0.data(), c1.data(), d0.data(), d1.data(), nullptr, nullptr, nullptr, nullptr,
                                 &kZero, &kZero, &kZero, &kZero, m);
}
// A planar triangle with cross directions in its plane.
void triangle(POINT3D* out, int m) {
  const POINT3D c1 = P(0, 0, 1), c2 = P(4, 1, 2), c3 = P(1, 3, 3);
  const Poles A = straight(c1, c2), B = straight(c2, c3), D = straight(c1, c3);
  const POINT3D tA = P(-1, 2.5, 1.5), tB = P(-2.5, -2, -1.5), tC = P(3.5, -0.5, 0);
  QuarnInternalTriCoonsBezierPts(out, A.data(), B.data(), D.data(), &tA, &tB, &tC, m);
}

struct CountCase {
  const char* name;
  void (*run)(POINT3D*, int);
  int m;
  int written;
};

const CountCase kCounts[] = {
    {"FourSidedM1", [](POINT3D* o, int m) { coons(o, Rectangle{}, m); }, 1, 0},
    {"FourSidedM2", [](POINT3D* o, int m) { coons(o, Rectangle{}, m); }, 2, 1},
    {"FourSidedM5", [](POINT3D* o, int m) { coons(o, Rectangle{}, m); }, 5, 16},
    {"TangentM1", [](POINT3D* o, int m) { coonsTan(o, Rectangle{}, m); }, 1, 0},
    {"TangentM2", [](POINT3D* o, int m) { coonsTan(o, Rectangle{}, m); }, 2, 1},
    {"TriangleM2", triangle, 2, 0},
    {"TriangleM3", triangle, 3, 1},
    {"TriangleM6", triangle, 6, 10},
};

class PointCount : public QuadTest, public ::testing::WithParamInterface<CountCase> {};

// Exactly the interior count is written, whatever table the window held.
TEST_P(PointCount, WritesTheInteriorOnly) {
  Init_lissage(9);
  std::vector<POINT3D> out(40, kSentinel);
  GetParam().run(out.data(), GetParam().m);
  int written = 0;
  while (written < int(out.size()) && !near(out[size_t(written)], kSentinel, 0)) ++written;
  EXPECT_EQ(written, GetParam().written);
  for (size_t i = size_t(written); i < out.size(); ++i) EXPECT_TRUE(near(out[i], kSentinel, 0)) << i;
}

INSTANTIATE_TEST_SUITE_P(Generators, PointCount, ::testing::ValuesIn(kCounts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuadTest, StraightRectangleGivesTheBilinearLattice) {
  constexpr int m = 4;
  const Rectangle r;
  for (auto run : {coons, coonsTan}) {
    std::vector<POINT3D> out((m - 1) * (m - 1), kSentinel);
    run(out.data(), r, m);
    for (int i = 1; i < m; ++i)
      for (int j = 1; j < m; ++j)
        EXPECT_TRUE(near(out[size_t((i - 1) * (m - 1) + j - 1)], r.at(double(j) / m, double(i) / m), 1e-5))
            << i << ", " << j;
  }
}

TEST_F(QuadTest, PlanarTriangleInteriorStaysInItsPlane) {
  constexpr int m = 6;
  std::vector<POINT3D> out((m - 1) * (m - 2) / 2, kSentinel);
  triangle(out.data(), m);
  // Plane of (0,0,1), (4,1,2), (1,3,3): normal (4,1,2 - 0,0,1) x (1,3,2).
  const double n[3] = {1 * 2 - 1 * 3, 1 * 1 - 4 * 2, 4 * 3 - 1 * 1};
  const double d = n[2] * 1;
  for (const POINT3D& p : out) {
    EXPECT_FALSE(near(p, kSentinel, 0));
    EXPECT_NEAR(n[0] * p.x + n[1] * p.y + n[2] * p.z, d, 1e-4);
  }
}

TEST_F(QuadTest, CurvedBoundariesMeetTheirSamples) {
  // The middle of a square whose sides bulge, two up and two down: the
  // Boolean sum of the two ruled blends less the corners' blend.
  constexpr int m = 2;
  const Poles A{P(0, 0, 0), P(1, 0, 1), P(2, 0, 1), P(3, 0, 0)};
  const Poles C{P(0, 3, 0), P(1, 3, 1), P(2, 3, 1), P(3, 3, 0)};
  const Poles D{P(0, 0, 0), P(0, 1, -1), P(0, 2, -1), P(0, 3, 0)};
  const Poles B{P(3, 0, 0), P(3, 1, -1), P(3, 2, -1), P(3, 3, 0)};
  POINT3D out[1];
  QuarnInternalCoonsBezierPts(out, A.data(), C.data(), D.data(), B.data(), m);
  // Sides bulge by 0.75 up (A, C) and down (D, B): they cancel.
  EXPECT_TRUE(near(out[0], P(1.5, 1.5, 0), 1e-6));
}

TEST_F(QuadTest, GeneratorsRefuseWithoutAWindow) {
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  std::vector<POINT3D> out(16, kSentinel);
  errSetStrError("");
  coons(out.data(), Rectangle{}, 3);
  EXPECT_STRNE(errGetLongError(), "");
  coonsTan(out.data(), Rectangle{}, 3);
  triangle(out.data(), 4);
  gWindow = saved;
  for (const POINT3D& p : out) EXPECT_TRUE(near(p, kSentinel, 0));
}

}  // namespace
