// Bicubic patch nets: least mixed degree, the row blend and the sampling
// on the window's Bernstein table.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/bicubic.h"
#include "geokern/binding.h"
#include "geokern/window.h"

namespace {

// std::pow(0, 0) is 1, so the ends come out exact: at t = 0 only i = 0 has weight, at t = 1 only i
// = 3.
double bernstein(int i, double t) {
  static const int kBinomial[4] = {1, 3, 3, 1};
  return kBinomial[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
}

// A window record holding only a Bezier table of n samples, made current
// for the scope.
class BezierWindow {
 public:
  // Stores four weights for each inner parameter k / n and none for the ends 0 and 1. For n = 2
  // that is one row, 0.125, 0.375, 0.375, 0.125, for t = 0.5; for n = 1 or 0 the table is empty
  // and the pointer null.
  explicit BezierWindow(int n) : window_(new WINDOW3D{}), saved_(gWindow) {
    for (int k = 1; k < n; ++k)
      for (int i = 0; i < 4; ++i) table_.push_back(bernstein(i, double(k) / n));
    window_->bezierSamples = n;
    // Taken only after the last push_back, since growth of the vector would move the data.
    window_->bezierWeights = table_.empty() ? nullptr : table_.data();
    gWindow = window_.get();
  }
  // Puts back the window that was current at construction, so nested scopes have to end in reverse
  // order.
  ~BezierWindow() { gWindow = saved_; }
  BezierWindow(const BezierWindow&) = delete;
  BezierWindow& operator=(const BezierWindow&) = delete;

 private:
  std::unique_ptr<WINDOW3D> window_;
  WINDOW3D* saved_;
  std::vector<double> table_;
};

// Reference value computed straight from the formula, without the window's table. The row index i
// goes with u and the column index j with v, the same layout that the grid checks below assume.
POINT3D patchPoint(const POINT3D net[16], double u, double v) {
  double p[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double w = bernstein(i, u) * bernstein(j, v);
      p[0] += w * net[4 * i + j].x;
      p[1] += w * net[4 * i + j].y;
      p[2] += w * net[4 * i + j].z;
    }
  return POINT3D{float(p[0]), float(p[1]), float(p[2])};
}

void expectNear(const POINT3D& a, const POINT3D& b, double tol, const std::string& where) {
  EXPECT_NEAR(a.x, b.x, tol) << where;
  EXPECT_NEAR(a.y, b.y, tol) << where;
  EXPECT_NEAR(a.z, b.z, tol) << where;
}

// A + i U + j V with U, V not aligned with the axes.
void parallelogramNet(POINT3D net[16], double scale) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      net[4 * i + j] = POINT3D{float(1 + scale * (2 * i + 0.5 * j)), float(-2 + scale * (0.3 * i - j)),
                               float(3 + scale * (0.7 * i + 0.2 * j))};
}

// A net whose inner points also carry a twist, so that it is not bilinear.
void curvedNet(POINT3D net[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      net[4 * i + j] = POINT3D{float(i), float(j), float(0.4 * i * j - 0.2 * i * i + 0.1 * j * j * j)};
}

TEST(MoindreDegre, KeepsABilinearNetAndRestoresItsInnerPoints) {
  POINT3D net[16];
  parallelogramNet(net, 1.0 / 3);
  POINT3D kept[16];
  std::copy(net, net + 16, kept);
  Moindre_degre(net);
  for (int k = 0; k < 16; ++k) expectNear(net[k], kept[k], 1e-5, "unchanged " + std::to_string(k));
  // These are the four points with both i and j in 1..2, for example 4 * 1 + 1 = 5. Moving them
  // and getting the old values back shows that they are rebuilt from the twelve boundary points
  // alone.
  for (int k : {5, 6, 9, 10}) net[k].z += 4;
  Moindre_degre(net);
  for (int k = 0; k < 16; ++k) expectNear(net[k], kept[k], 1e-4, "restored " + std::to_string(k));
}

TEST(MoindreDegre, LeavesTheBoundary) {
  POINT3D net[16];
  curvedNet(net);
  POINT3D before[16];
  std::copy(net, net + 16, before);
  Moindre_degre(net);
  // Tolerance 0 asks for unchanged values, not merely close ones.
  for (int k = 0; k < 16; ++k)
    if (k != 5 && k != 6 && k != 9 && k != 10) expectNear(net[k], before[k], 0, "boundary " + std::to_string(k));
}

TEST(CreerNuage4, RowBlendGivesTheInnerPointsOfAParallelogramGrid) {
  BezierWindow w(2);
  POINT3D net[16], grid[16];
  parallelogramNet(grid, 1.0);
  std::copy(grid, grid + 16, net);
  // Values far off the grid prove that the call computes the inner points itself and writes them
  // into the caller's net.
  for (int k : {5, 6, 9, 10}) net[k] = POINT3D{99, 99, 99};
  POINT3D out[9];
  Creer_nuage_4(out, net, 2);
  for (int k : {5, 6, 9, 10}) expectNear(net[k], grid[k], 1e-4, "inner " + std::to_string(k));
}

TEST(CreerNuage4, WritesTheGridBoundaryFirst) {
  BezierWindow w(2);
  POINT3D net[16];
  curvedNet(net);
  POINT3D out[9];
  // The call changes the inner points of net, so the expected points must be worked out from net
  // afterwards, not before.
  Creer_nuage_4(out, net, 2);
  // Row 0, row 2, the middles of columns 0 and 2, then the centre.
  const double order[9][2] = {{0, 0}, {0, 0.5}, {0, 1}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 0}, {0.5, 1}, {0.5, 0.5}};
  for (int k = 0; k < 9; ++k)
    expectNear(out[k], patchPoint(net, order[k][0], order[k][1]), 1e-5, "point " + std::to_string(k));
}

TEST(CreerNuage4, WritesNothingForAnotherCount) {
  // The window has 3 samples, and each count tried below differs from that, so neither the output
  // nor the net may be touched.
  BezierWindow w(3);
  POINT3D net[16];
  curvedNet(net);
  POINT3D before[16];
  std::copy(net, net + 16, before);
  const POINT3D sentinel{-7, -7, -7};
  for (int n : {2, 0, -1}) {
    POINT3D out[16];
    std::fill(out, out + 16, sentinel);
    Creer_nuage_4(out, net, n);
    for (const POINT3D& p : out) expectNear(p, sentinel, 0, "n " + std::to_string(n));
    for (int k = 0; k < 16; ++k) expectNear(net[k], before[k], 0, "net " + std::to_string(k));
  }
}

class CarrB3D : public ::testing::TestWithParam<int> {};

TEST_P(CarrB3D, SamplesThePatchOnTheWindowGrid) {
  const int n = GetParam();
  BezierWindow w(n);
  POINT3D net[16];
  curvedNet(net);
  const POINT3D* grid = Carr_B3D(net);
  ASSERT_NE(grid, nullptr);
  // n samples give n + 1 points each way, stored row by row with u constant along a row. For n = 2
  // the centre is grid[1 * 3 + 1] = grid[4].
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      expectNear(grid[i * (n + 1) + j], patchPoint(net, double(i) / n, double(j) / n), 1e-5,
                 std::to_string(i) + "," + std::to_string(j));
}

// With a count of 1 the weight table is null, yet a grid of the four corners is still due; only a
// count of 0 or a missing window gives null, as the next test checks.
INSTANTIATE_TEST_SUITE_P(Counts, CarrB3D, ::testing::Values(1, 2, 5, 12),
                         [](const auto& info) { return 'N' + std::to_string(info.param); });

TEST(CarrB3DWithoutTable, AnswersNull) {
  POINT3D net[16];
  curvedNet(net);
  BezierWindow w(0);
  EXPECT_EQ(Carr_B3D(net), nullptr);
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  EXPECT_EQ(Carr_B3D(net), nullptr);
  gWindow = saved;
}

}  // namespace
