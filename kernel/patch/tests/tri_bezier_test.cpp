// Triangular Bezier patches: the Bernstein basis sums to one, a flat patch
// over straight sides is the affine map of its corners (interior point of
// three steps at the centroid), and the fill of a facet of a shape by the
// step count its smoothing record gives.
#include <cmath>
#include <vector>

#include "geokern/memory.h"
#include "geokern/patch.h"
#include "geokern/smooth.h"
#include "gregory_fixtures.h"

namespace {

using namespace gregorytest;

const POINT3D kA0 = P(0, 0, 0), kA3 = P(3, 0, 0), kB3 = P(0.5, 2.5, 0);

// The flat triangle's sides: A from A0 to A3, B from A0 to B3, C from A3
// to B3, inner poles at the thirds.
struct Flat {
  Cubic A = straight(kA0, kA3), B = straight(kA0, kB3), C = straight(kA3, kB3);
  // The affine map: u towards B3, v towards A3.
  POINT3D at(double u, double v) const {
    return P(kA0.x + u * (kB3.x - kA0.x) + v * (kA3.x - kA0.x), kA0.y + u * (kB3.y - kA0.y) + v * (kA3.y - kA0.y), 0);
  }
};

class TriBezier : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

TEST_F(TriBezier, BernsteinBasisSumsToOne) {
  for (int p : {1, 2, 3, 5})
    for (auto [u, v] : {std::pair{0.0, 0.0}, std::pair{0.2, 0.3}, std::pair{0.5, 0.5}, std::pair{0.0, 1.0}}) {
      double sum = 0;
      for (int i = 0; i <= p; ++i)
        for (int j = 0; j <= p - i; ++j) sum += TriBernstein(i, j, u, v, p);
      EXPECT_NEAR(sum, 1, 1e-6) << p << " " << u << " " << v;
    }
  EXPECT_EQ(TriMultinomial(1, 1, 3), 6);
}

TEST_F(TriBezier, FlatPatchSamplesAreTheAffineMap) {
  const Flat f;
  for (int n : {1, 2, 3, 7}) {
    SCOPED_TRACE(n);
    // The net through the cubic fill of the same sides.
    std::vector<POINT3D> interior(size_t(std::max(0, (n - 1) * (n - 2) / 2)) + 1);
    GenTriBezierSurfPts(f.A.data(), f.B.data(), f.C.data(), interior.data(), n);
    int k = 0;
    for (int i = 1; i <= n - 2; ++i)
      for (int j = 1; j <= n - 1 - i; ++j)
        EXPECT_TRUE(near(interior[size_t(k++)], f.at(double(i) / n, double(j) / n), 1e-5)) << i << ", " << j;
  }
  // Three steps: the one interior point is the centroid.
  POINT3D centre;
  GenTriBezierSurfPts(f.A.data(), f.B.data(), f.C.data(), &centre, 3);
  EXPECT_TRUE(near(centre, P((kA0.x + kA3.x + kB3.x) / 3, (kA0.y + kA3.y + kB3.y) / 3, 0), 1e-5));
}

TEST_F(TriBezier, SampleBlockHoldsEveryGridPositionOnce) {
  // A net of degree 1 is the affine map of its three corners.
  TRIBEZIER_NET net{1, nullptr};
  POINT3D block[4] = {kA0, kA3, kB3, P(0, 0, 0)};
  POINT3D* rows[3] = {block, block + 2, block + 4};
  net.rows = rows;
  const Flat f;
  for (int n : {1, 2, 3, 10}) {
    int count = -1;
    POINT3D* s = TriBezierSamplePts(&net, n, &count);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(count, (n + 1) * (n + 2) / 2);
    int k = 0;
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n - i; ++j) EXPECT_TRUE(near(s[k++], f.at(double(i) / n, double(j) / n), 1e-5)) << n;
    Free(s);
  }
  int count = -1;
  EXPECT_EQ(TriBezierSamplePts(&net, 0, &count), nullptr);
  EXPECT_EQ(count, 0);
}

struct FillCase {
  const char* name;
  bool record;
  int levels, n;
};

const FillCase kFillCases[] = {
    {"NoSmoothingRecord", false, 0, 1}, {"LevelCountZero", true, 0, 1},
    {"LevelCountOne", true, 1, 2},      {"LevelCountTwo", true, 2, 4},
};

class TriBezierFill : public ::testing::TestWithParam<FillCase> {
 protected:
  testkit::WindowScope window_;
};

TEST_P(TriBezierFill, FillsTheFacetByTheRecordsSteps) {
  const FillCase& k = GetParam();
  const Flat f;
  const int n = k.n;
  // Boundary points: A (row 0) 0 .. n, C (last column) n + 1 .. 2n, B
  // (column 0, rows 1 .. n - 1) 2n + 1 .. 3n - 1, chained as edges.
  std::vector<POINT3D> points;
  for (int j = 0; j <= n; ++j) points.push_back(f.at(0, double(j) / n));
  for (int i = 1; i <= n; ++i) points.push_back(f.at(double(i) / n, 1 - double(i) / n));
  for (int i = 1; i < n; ++i) points.push_back(f.at(double(i) / n, 0));
  std::vector<EDGE> edges;
  for (int i = 0; i < 2 * n; ++i) edges.push_back({i, i + 1});
  for (int i = n - 1; i >= 1; --i) edges.push_back({i == n - 1 ? 2 * n : 2 * n + i + 1, 2 * n + i});
  edges.push_back({n > 1 ? 2 * n + 1 : 2 * n, 0});
  std::vector<int> grid(size_t((n + 1) * (n + 1)), -1);
  for (int j = 0; j <= n; ++j) grid[size_t(j)] = j;
  for (int i = 1; i <= n; ++i) grid[size_t(i * (n + 1) + n)] = n + i;
  for (int i = 1; i < n; ++i) grid[size_t(i * (n + 1))] = 2 * n + i;
  grid[size_t(n * (n + 1))] = 2 * n;
  testkit::ObjectPtr shape(boundaryShape(points, edges));
  SMOOTHING record{};
  record.levels = k.levels;
  if (k.record) {
    shape->status |= kCtrlSmoothing;
    rep(shape.get())->ctrlInfo = &record;
  }
  const int before = rep(shape.get())->numPts;
  Genere_surface_tribezier(f.A.data(), f.B.data(), f.C.data(), grid.data(), rep(shape.get()), 1);
  shape->status &= ~kCtrlSmoothing;
  rep(shape.get())->ctrlInfo = nullptr;
  EXPECT_EQ(rep(shape.get())->numPts - before, (n - 1) * (n - 2) / 2);
  EXPECT_EQ(rep(shape.get())->numFacets, n * n);
  EXPECT_EQ(rep(shape.get())->numEdges - int(edges.size()), 3 * n * (n - 1) / 2);
  EXPECT_TRUE(testkit::isValidMesh(shape.get()));
  const double area = 0.5 * std::fabs(double(kA3.x - kA0.x) * (kB3.y - kA0.y) - double(kB3.x - kA0.x) * (kA3.y - kA0.y));
  EXPECT_TRUE(tilesWithoutFolds(rep(shape.get()), area, 1e-4));
}

INSTANTIATE_TEST_SUITE_P(Steps, TriBezierFill, ::testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
