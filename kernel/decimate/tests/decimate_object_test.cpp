// DecimateREP3D: kernel meshes through the decimator.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "decim_fixture.h"
#include "geokern/decimate.h"
#include "geokern/memory.h"
#include "geokern/projection.h"
#include "shapes.h"
#include "testkit.h"

namespace {

// The window scope is a member, so it outlives TearDown, which resets the module state while the
// scope still stands.
class DecimateObject : public DecimTest {
  testkit::WindowScope window_;
};

REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

GEN3D* shapeOf(const TriMesh& m) {
  auto* s = rep(Init_GEN3D(kKindShape, nullptr));
  s->numPts = int(m.points.size());
  s->points = static_cast<POINT3D*>(Alloc(s->numPts, sizeof(POINT3D)));
  std::copy(m.points.begin(), m.points.end(), s->points);
  s->numFacets = int(m.triangles.size() / 3);
  // A facet is stored as its corner count followed by its corners, so triangle t starts at 4 * t:
  // two triangles give 3, a, b, c, 3, d, e, f.
  s->facetLen = s->numFacets * 4;
  s->facets = static_cast<int*>(Alloc(s->facetLen, sizeof(int)));
  for (int t = 0; t < s->numFacets; ++t) {
    s->facets[4 * t] = 3;
    std::copy_n(m.triangles.begin() + 3 * t, 3, s->facets + 4 * t + 1);
  }
  // The edges are built from the facets, so this has to follow the loop above; likewise proj is
  // allocated before the projection is asked for.
  Cree_aretes_forme(s);
  s->proj = static_cast<PROJ_POINT*>(Alloc(s->numPts, sizeof(PROJ_POINT)));
  Project_GEN3D(s);
  return s;
}

// Holds its own copy of coordinates and facets, so a later snapshot of the same object reveals any
// value changed in place. It compares contents, not pointers.
struct Snapshot {
  std::vector<float> coords;
  std::vector<int> facets;
  explicit Snapshot(GEN3D* obj) {
    REP3D* r = rep(obj);
    for (int i = 0; i < r->numPts; ++i) coords.insert(coords.end(), {r->points[i].x, r->points[i].y, r->points[i].z});
    facets.assign(r->facets, r->facets + r->facetLen);
  }
  bool operator==(const Snapshot&) const = default;
};

// The result is given as a range because one collapse can remove two triangles and so step past
// the target by one.
struct RatioCase {
  const char* name;
  float ratio;
  int minTriangles, maxTriangles;
};

// 1,000 quads of the grid: 2,000 triangles.
const RatioCase kRatios[] = {
    {"Half", 0.5f, 999, 1000},
    {"One", 1.0f, 2000, 2000},
    {"NaN", std::numeric_limits<float>::quiet_NaN(), 2000, 2000},
    // Down to 4, or 3 when the last collapse removes two.
    {"Zero", 0.0f, 3, 4},
};

class DecimateRatio : public testing::TestWithParam<RatioCase> {
  testkit::WindowScope window_;
};

TEST_P(DecimateRatio, ReachesTheTargetWithoutChangingTheSource) {
  const RatioCase& c = GetParam();
  GEN3D* grid = testkit::grid(50, 20);
  const Snapshot before(grid);
  // The guard starts once the source exists, and it is read after the result is freed but before
  // the source is, so the source stays out of the balance.
  testkit::LeakGuard guard;
  GEN3D* out = DecimateREP3D(grid, c.ratio);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->status & kKindShape);
  EXPECT_EQ(out->next, nullptr);
  REP3D* r = rep(out);
  EXPECT_GE(r->numFacets, c.minTriangles);
  EXPECT_LE(r->numFacets, c.maxTriangles);
  EXPECT_TRUE(testkit::isValidMesh(out));
  for (int t = 0; t < r->numFacets; ++t) {
    // Every triangle still faces the grid's way (+y).
    const int* f = r->facets + 4 * t;
    ASSERT_EQ(f[0], 3);
    const POINT3D &a = r->points[f[1]], &b = r->points[f[2]], &d = r->points[f[3]];
    // The y component of (b - a) x (d - a). For a = (0,0,0), b = (0,0,1), d = (1,0,0) it is 1 * 1
    // - 0 * 0 = 1, facing +y. A collapsed triangle gives 0 and fails as well.
    const double ny = double(b.z - a.z) * (d.x - a.x) - double(b.x - a.x) * (d.z - a.z);
    EXPECT_GT(ny, 0) << t;
  }
  // NaN fails every ordered comparison, so it needs its own test beside the ratios of 1 and more.
  // In both cases no point may disappear.
  if (std::isnan(c.ratio) || c.ratio >= 1) {
    EXPECT_EQ(r->numPts, rep(grid)->numPts);
  }
  Free_GEN3D(out);
  EXPECT_EQ(guard.leaked(), 0);
  // Compared after the result is freed, so that damage done by releasing arrays shared with the
  // source could show up too.
  EXPECT_TRUE(Snapshot(grid) == before);
  Free_GEN3D(grid);
}

INSTANTIATE_TEST_SUITE_P(Decim, DecimateRatio, testing::ValuesIn(kRatios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecimateObject, ObjectsWithoutTrianglesComeBackAsPlainCopies) {
  GEN3D* curve = testkit::polyline(5);
  GEN3D* group = testkit::groupOf({testkit::unitCube(), testkit::polyline(3)});
  for (GEN3D* obj : {curve, group}) {
    GEN3D* out = DecimateREP3D(obj, 0.5f);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, obj);
    EXPECT_EQ(out->status & kKindBits, obj->status & kKindBits);
    if (obj == curve) {
      EXPECT_EQ(rep(out)->numPts, 5);
    } else {
      // A different child pointer shows that the members were duplicated too; a copied group head
      // over shared children would fail here.
      EXPECT_NE(static_cast<GROUP3D*>(out)->child, static_cast<GROUP3D*>(obj)->child);
    }
    Free_GEN3D(out);
    Free_GEN3D(obj);
  }
  EXPECT_EQ(DecimateREP3D(nullptr, 0.5f), nullptr);
}

// Every facet names a point twice: no triangle enters the decimator, and
// the answer keeps the points and invents no facet.
TEST_F(DecimateObject, AllDegenerateFacetsGiveNoRealTriangle) {
  // Two counted facets, (0, 0, 1) and (1, 2, 2), each with a repeated corner.
  GEN3D* s = testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 0, 1, 3, 1, 2, 2});
  GEN3D* out = DecimateREP3D(s, 0.5f);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out, s);
  EXPECT_TRUE(out->status & kKindShape);
  EXPECT_EQ(rep(out)->numPts, 3);
  for (const std::vector<int>& f : testkit::countedLists(rep(out)->facets, rep(out)->numFacets)) {
    // The set drops repeated indices, so fewer than three entries means the facet still spans no
    // area.
    const std::set<int> corners(f.begin(), f.end());
    EXPECT_LT(corners.size(), 3u);
  }
  Free_GEN3D(out);
  Free_GEN3D(s);
}

// A tiny ratio stops at 4 triangles: the cube becomes a closed tetrahedron.
TEST_F(DecimateObject, TinyRatioStopsAtAClosedTetrahedron) {
  GEN3D* cube = testkit::unitCube();
  GEN3D* out = DecimateREP3D(cube, 0.01f);
  EXPECT_EQ(rep(out)->numFacets, 4);
  EXPECT_EQ(rep(out)->numPts, 4);
  EXPECT_TRUE(testkit::isValidMesh(out));
  EXPECT_TRUE(testkit::isClosedMesh(out));
  Free_GEN3D(out);
  Free_GEN3D(cube);
}

// ---- quality against the exact sphere ---------------------------------------------

struct V {
  double x, y, z;
};
V vec(const POINT3D& p) { return {p.x, p.y, p.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
double dotv(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(V a) { return std::sqrt(dotv(a, a)); }
V crossv(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Closest point of triangle abc to p (Voronoi regions of the corners, edges
// and face).
V closestOnTriangle(V p, V a, V b, V c) {
  // The tests run from corners to edges to the face, and each return relies on the earlier ones
  // having failed. d1 to d6 are the projections of p, seen from a, b and c in turn, on ab and ac.
  const V ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dotv(ab, ap), d2 = dotv(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const V bp = p - b;
  const double d3 = dotv(ab, bp), d4 = dotv(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  // The fraction lies between 0 and 1 since d1 >= 0 >= d3. With a = (0,0,0), b = (1,0,0), c =
  // (0,1,0) and p = (0.25,-1,0), d1 = 0.25, d3 = -0.75 and vc = -1, so the answer is (0.25,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + (d1 / (d1 - d3)) * ab;
  const V cp = p - c;
  const double d5 = dotv(ab, cp), d6 = dotv(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + (d2 / (d2 - d6)) * ac;
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
  // va, vb and vc are the weights of a, b and c before scaling; their sum is the squared length of
  // ab x ac. Over the same triangle, p = (0.25,0.25,1) gives 0.5, 0.25 and 0.25, hence the point
  // (0.25,0.25,0).
  const double denom = 1 / (va + vb + vc);
  return a + (vb * denom) * ab + (vc * denom) * ac;
}

// Hausdorff distance between the mesh and the unit sphere, sampled both
// ways: points of every triangle against the sphere, and evenly spread
// sphere points against the nearest triangle.
double sphereHausdorff(REP3D* r) {
  // Both passes raise this one maximum, which makes the distance symmetric: the first catches mesh
  // points off the sphere, the second parts of the sphere the mesh fails to cover.
  double worst = 0;
  std::vector<V> a, b, c;
  for (int t = 0; t < r->numFacets; ++t) {
    const int* f = r->facets + 4 * t;
    a.push_back(vec(r->points[f[1]]));
    b.push_back(vec(r->points[f[2]]));
    c.push_back(vec(r->points[f[3]]));
    // Four steps with i + j <= 4 give 15 samples per triangle, corners and edges included. The
    // corners alone would miss the sag in the middle.
    constexpr int kSteps = 4;
    for (int i = 0; i <= kSteps; ++i)
      for (int j = 0; i + j <= kSteps; ++j) {
        const double u = double(i) / kSteps, w = double(j) / kSteps;
        const V p = a.back() + u * (b.back() - a.back()) + w * (c.back() - a.back());
        // The sphere is centred on the origin with radius 1, so the distance is simply how far the
        // length of p is from 1.
        worst = std::max(worst, std::fabs(norm(p) - 1));
      }
  }
  constexpr int kSamples = 2000;
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (int s = 0; s < kSamples; ++s) {
    // Equal steps in y cut the sphere into bands of equal area, and the golden angle turns each
    // sample away from the last. The half step keeps y off the poles: s = 0 gives 0.9995.
    const double y = 1 - 2 * (s + 0.5) / kSamples, radius = std::sqrt(1 - y * y);
    const V p{radius * std::cos(golden * s), y, radius * std::sin(golden * s)};
    // Starting at the largest double keeps the first triangle from being skipped by the test
    // below.
    double best = std::numeric_limits<double>::max();
    for (size_t t = 0; t < a.size(); ++t) {
      // A triangle whose corners are all farther than the best so far by
      // more than its size cannot be closer.
      if (norm(p - a[t]) - norm(b[t] - a[t]) - norm(c[t] - a[t]) > best) continue;
      best = std::min(best, norm(p - closestOnTriangle(p, a[t], b[t], c[t])));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

TEST_F(DecimateObject, SphereStaysCloseToTheExactSphere) {
  // A triangle of the 2,000 left spans about 0.12; its sagitta is a few
  // thousandths, and the bound allows a few times that.
  constexpr double kMaxHausdorff = 0.01;
  GEN3D* sphere = shapeOf(icosphere(5));
  ASSERT_EQ(rep(sphere)->numFacets, 20480);
  // The ratio is 0.1, so the target is 2,048 triangles; 2,047 is accepted for a last collapse that
  // removes two.
  GEN3D* out = DecimateREP3D(sphere, 2048.0f / 20480);
  REP3D* r = rep(out);
  EXPECT_GE(r->numFacets, 2047);
  EXPECT_LE(r->numFacets, 2048);
  EXPECT_TRUE(testkit::isValidMesh(out));
  EXPECT_TRUE(testkit::isClosedMesh(out));
  for (int t = 0; t < r->numFacets; ++t) {
    const int* f = r->facets + 4 * t;
    const V a = vec(r->points[f[1]]), b = vec(r->points[f[2]]), c = vec(r->points[f[3]]);
    // a + b + c is three times the centroid and points away from the origin, so a positive product
    // means the normal faces out.
    ASSERT_GT(dotv(crossv(b - a, c - a), a + b + c), 0) << "triangle " << t << " turned inward";
  }
  EXPECT_LT(sphereHausdorff(r), kMaxHausdorff);
  Free_GEN3D(out);
  Free_GEN3D(sphere);
}

}  // namespace
