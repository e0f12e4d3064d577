// Laws any correct split obeys on crossing solids in general position: the
// pieces inside and outside T tile S, and each piece lies on its side of T
// (convex here, so that its inside is the meet of its faces' half-spaces).
#include <cmath>
#include <vector>

#include "fixture.h"
#include "solids.h"

namespace {

using solids::Mesh;
using solids::Point;

// Distance from T's surface below which a probe point decides nothing.
constexpr double kProbeMargin = 1e-6;
// Share of S's area the tiling may miss: a chain end may sit up to the
// on-segment tolerance (0.001) off its edge, and a curve clipping a corner
// closer than that leaves the corner whole on one side; each such place
// costs a sliver about that wide.
constexpr double kTilingSlack = 1e-4;

Mesh centredCube() { return solids::moved(solids::cube(), 1, {-0.5, -0.5, -0.5}); }

struct TilingCase {
  const char* name;
  Mesh s, t;
};

std::vector<TilingCase> tilingCases() {
  return {
      {"Cubes", solids::rotated(centredCube(), 0.3, 0.2, 0.1, {0, 0, 0}),
       solids::rotated(centredCube(), 0.7, -0.4, 0.9, {0.31, 0.22, 0.13})},
      {"CubeAndIcosphere", solids::rotated(centredCube(), 0.1, 0.5, 0.2, {0, 0, 0}),
       solids::rotated(solids::moved(solids::icosphere(1), 0.7), 0.2, 0.3, 0.4, {0.41, 0.17, -0.23})},
      {"Icospheres", solids::rotated(solids::icosphere(2), 0.2, 0.3, 0.1, {0, 0, 0}),
       solids::rotated(solids::icosphere(2), 0.5, -0.3, 0.8, {0.61, 0.27, 0.19})},
      {"IcospheresCloser", solids::rotated(solids::icosphere(2), 0.2, 0.3, 0.1, {0, 0, 0}),
       solids::rotated(solids::icosphere(2), 0.45, -0.35, 0.7, {0.57, 0.31, 0.23})},
      {"IcosphereAndSmallerOne", solids::rotated(solids::icosphere(2), 0.1, 0.4, 0.3, {0, 0, 0}),
       solids::rotated(solids::moved(solids::icosphere(2), 0.8), 0.5, -0.3, 0.8, {0.43, 0.37, 0.21})},
      {"CoarseIcospheres", solids::rotated(solids::icosphere(1), 0.2, 0.3, 0.1, {0, 0, 0}),
       solids::rotated(solids::icosphere(1), 0.5, -0.3, 0.8, {0.61, 0.27, 0.19})},
  };
}

// Signed distance of p to the convex mesh: the largest over its faces'
// planes (negative inside).
double convexDistance(const Mesh& m, const double p[3]) {
  double worst = -1e300;
  for (const auto& f : m.faces) {
    const Point& a = m.points[size_t(f[0])];
    const Point& b = m.points[size_t(f[1])];
    const Point& c = m.points[size_t(f[2])];
    double u[3], v[3], n[3], ap[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = b[k] - a[k];
      v[k] = c[k] - a[k];
      ap[k] = p[k] - a[k];
    }
    BoolCross(n, u, v);
    BoolNormalize(n);
    worst = std::fmax(worst, BoolDot(n, ap));
  }
  return worst;
}

// The areas of the pieces whose probe point is inside T, outside T, and
// too near T's surface to tell.
struct Verdicts {
  double inside = 0, outside = 0, unsure = 0;
};

Verdicts classify(const BOOL_SOLID* pieces, const Mesh& t) {
  Verdicts v;
  for (BOOL_POLYGON* p : solids::polygonsOf(pieces)) {
    double probe[3];
    BoolPolygonInnerPoint(p, probe);
    const double d = convexDistance(t, probe), a = solids::polygonArea(p);
    (std::fabs(d) < kProbeMargin ? v.unsure : d < 0 ? v.inside : v.outside) += a;
  }
  return v;
}

class SplitCheckTest : public BoolTest, public testing::WithParamInterface<TilingCase> {};

TEST_P(SplitCheckTest, PiecesTileSAndLieOnTheirSide) {
  const TilingCase& c = GetParam();
  const double whole = solids::solidArea(solids::solidOf(c.s));
  BOOL_SOLID* in = nullptr;
  BOOL_SOLID* out = nullptr;
  const bool failed = BoolGuarded(
      [&] {
        in = BoolSolidInside(solids::solidOf(c.s), solids::solidOf(c.t), nullptr);
        out = BoolSolidOutside(solids::solidOf(c.s), solids::solidOf(c.t), nullptr);
        return false;
      },
      [] { return true; });
  ASSERT_FALSE(failed);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  const double inArea = solids::solidArea(in), outArea = solids::solidArea(out);
  EXPECT_GT(inArea, 0);
  EXPECT_GT(outArea, 0);
  EXPECT_NEAR(inArea + outArea, whole, kTilingSlack * whole);
  const Verdicts vi = classify(in, c.t), vo = classify(out, c.t);
  EXPECT_EQ(vi.outside, 0) << "no piece inside T lies outside it";
  EXPECT_EQ(vo.inside, 0) << "no piece outside T lies inside it";
  EXPECT_LT(vi.unsure + vo.unsure, 1e-3 * whole);
  EXPECT_EQ(BoolTrackedBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pairs, SplitCheckTest, testing::ValuesIn(tilingCases()),
                         [](const testing::TestParamInfo<TilingCase>& info) { return info.param.name; });

}  // namespace
