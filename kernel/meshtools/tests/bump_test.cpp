// Random bump and relaxation: exact displacements with fixed bounds,
// selection, the seeded generator, each relaxation mode against hand
// values, fixed borders, control objects and NURBS control points (moved
// as their control polygon would be).
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/control.h"
#include "geokern/memory.h"
#include "geokern/meshtools.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/smooth.h"
#include "geokern/testing.h"
#include "geokern/topology.h"
#include "meshtools_fixture.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::ObjectPtr;
using meshtoolstest::ctrlPointsOf;
using meshtoolstest::P;
using meshtoolstest::rep;


// Returns a copy, so a snapshot taken before an operation keeps its old values.
std::vector<POINT3D> pointsOf(GEN3D* obj) { return {rep(obj)->points, rep(obj)->points + rep(obj)->numPts}; }

// A tolerance of 0 asks for exactly equal coordinates.
void expectNear(const POINT3D& a, const POINT3D& b, double tol = 1e-5) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Extent along x only. The start values are far outside any test shape, so the first point
// replaces both.
float widthOf(GEN3D* obj) {
  float lo = 1e30f, hi = -1e30f;
  for (const POINT3D& p : pointsOf(obj)) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  return hi - lo;
}

// The creation mode is 2 for a closed curve and 1 for an open one; a closed curve does not repeat
// its first point.
GEN3D* curveOf(std::vector<POINT3D> points, bool closed) {
  return Cree_forme_courbe(points.data(), int(points.size()), closed ? 2 : 1);
}

// Holds the seed clock at one value so that random coefficients repeat from run to run. TearDown
// sets it to -1, so the fixed value does not reach other tests.
class MeshTools : public ::testing::Test {
 protected:
  void SetUp() override { geokernTestSetSeedClock(1000); }
  void TearDown() override { geokernTestSetSeedClock(-1); }
  testkit::WindowScope window_;
};

// ---- Coefficients -------------------------------------------------------------------

TEST_F(MeshTools, OneSeedGivesOneSequenceOfTheLinearCongruentialGenerator) {
  // With the clock held at 1, both calls must start from the same state and give the same list. In
  // the first value, 2745024 / 65536 is 41 in whole numbers, and dividing by 32767 brings it into
  // 0 to 1.
  geokernTestSetSeedClock(1);
  double* a = RandomCoeff(50);
  double* b = RandomCoeff(50);
  ASSERT_NE(a, nullptr);
  // State 1 -> 2745024, whose upper bits are 41.
  EXPECT_DOUBLE_EQ(a[0], 41 / 32767.0);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(a[i], b[i]);
    EXPECT_GE(a[i], 0.0);
    EXPECT_LE(a[i], 1.0);
  }
  // Another seed must change the sequence; otherwise the equality above could come from a
  // generator that ignores its seed.
  geokernTestSetSeedClock(2);
  double* c = RandomCoeff(50);
  EXPECT_NE(std::vector<double>(a, a + 50), std::vector<double>(c, c + 50));
  Free(a);
  Free(b);
  Free(c);
  EXPECT_EQ(RandomCoeff(0), nullptr);
}

// ---- Bump ---------------------------------------------------------------------------

TEST_F(MeshTools, FixedBoundsMoveEveryPointByItsNormalTimesTheBound) {
  // With equal bounds the random coefficient drops out: lo + c * (hi - lo) is lo for any c, so the
  // displacement is known without fixing the random values.
  struct Case {
    double lo, hi, lift;
  };
  for (const Case c : {Case{1, 1, 1}, Case{0, 0, 0}, Case{-2, -2, -2}}) {
    ObjectPtr grid(testkit::grid(3, 2));
    const std::vector<POINT3D> before = pointsOf(grid.get());
    Bump_GEN3D(grid.get(), nullptr, nullptr, c.lo, c.hi);
    const std::vector<POINT3D> after = pointsOf(grid.get());
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_FLOAT_EQ(after[i].x, before[i].x);
      EXPECT_FLOAT_EQ(after[i].z, before[i].z);
      // Only the size is compared, since the normal may point up or down. The next check makes all
      // points agree with the first, which rules out mixed directions.
      EXPECT_NEAR(std::fabs(after[i].y - before[i].y), std::fabs(c.lift), 1e-6) << c.lo;
      EXPECT_FLOAT_EQ(after[i].y, after[0].y);  // lifted as one plane
    }
  }
}

TEST_F(MeshTools, WithSelectedPointsOnlyThoseMoveAndCursorsRunOverEveryObject) {
  GEN3D* circle = testkit::circle(12, 2);
  GEN3D* grid = testkit::grid(2, 2);
  ObjectPtr group(testkit::groupOf({circle, grid}));
  // No selection: the circle's points move radially by 1 (tangent x normal),
  // the grid's along its normal.
  Bump_GEN3D(group.get(), nullptr, nullptr, 1, 1);
  // The circle has radius 2, so a move by 1 along the normal gives radius 1 or 3, depending on
  // which way the normals point. The loop then holds every point to the radius of the first.
  const double r = std::hypot(rep(circle)->points[0].x, rep(circle)->points[0].y);
  EXPECT_TRUE(std::fabs(r - 1) < 1e-5 || std::fabs(r - 3) < 1e-5) << r;
  for (int i = 0; i < rep(circle)->numPts; ++i)
    EXPECT_NEAR(std::hypot(rep(circle)->points[i].x, rep(circle)->points[i].y), r, 1e-5);
  // Keeps the sign of the first lift. The grid stays flat, so its normals do not change and the
  // second bump must add the same amount.
  const float lifted = rep(grid)->points[0].y;
  EXPECT_NEAR(std::fabs(lifted), 1, 1e-6);

  // Point 4 is the middle of the 3 x 3 grid points. One selected point anywhere in the group stops
  // all unselected ones, the whole circle included. The grid's normals come after the circle's, so
  // a cursor that skipped the circle would move point 4 along a wrong normal.
  MarkOccurREP3D(rep(grid), kOccurPoint, 4, kTagSelected);
  const std::vector<POINT3D> circleBefore = pointsOf(circle);
  const std::vector<POINT3D> gridBefore = pointsOf(grid);
  Bump_GEN3D(group.get(), nullptr, nullptr, 1, 1);
  for (int i = 0; i < rep(circle)->numPts; ++i) expectNear(rep(circle)->points[i], circleBefore[size_t(i)]);
  for (int i = 0; i < rep(grid)->numPts; ++i)
    EXPECT_FLOAT_EQ(rep(grid)->points[i].y, gridBefore[size_t(i)].y + (i == 4 ? lifted : 0.0f)) << i;
}

TEST_F(MeshTools, CallerArraysAreUsedAsGivenAndMadeArraysAreReleased) {
  ObjectPtr grid(testkit::grid(1, 1));
  double* coeffs = nullptr;
  POINT3D* normals = nullptr;
  // Null pointers ask for new arrays, one entry for each of the 4 points, which the caller then
  // owns and frees.
  ASSERT_EQ(RandomCoeffNormGEN3D(grid.get(), &coeffs, &normals), 4);
  // Coefficients 0, 1/3, 2/3 and 1 between the bounds 0 and 3 give displacements of 0, 1, 2 and 3,
  // so each point shows that its own coefficient was used.
  for (int i = 0; i < 4; ++i) coeffs[i] = i / 3.0;
  Bump_GEN3D(grid.get(), normals, coeffs, 0, 3);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::fabs(rep(grid.get())->points[i].y), i, 1e-5);
  Free(coeffs);
  Free(normals);
  // The pointers are cleared because the next fill must not receive arrays that have just been
  // released.
  coeffs = nullptr;
  normals = nullptr;

  // Made arrays are released: a bump costs no more blocks than the
  // caller's own fill and release.
  Bump_GEN3D(grid.get(), nullptr, nullptr, 1, 2);  // warm-up
  // Adjacency is dropped before and after each measurement, so both guards start from the same
  // state and count the same kind of work.
  FreeTopoGEN3D(grid.get());
  testkit::LeakGuard fillGuard;
  ASSERT_EQ(RandomCoeffNormGEN3D(grid.get(), &coeffs, &normals), 4);
  Free(coeffs);
  Free(normals);
  FreeTopoGEN3D(grid.get());
  const long byFill = fillGuard.leaked();
  testkit::LeakGuard bumpGuard;
  // The bump has to build the same two arrays itself. Any that it kept would show up as a higher
  // count than byFill.
  Bump_GEN3D(grid.get(), nullptr, nullptr, 1, 2);
  FreeTopoGEN3D(grid.get());
  EXPECT_EQ(bumpGuard.leaked(), byFill);
}

TEST_F(MeshTools, APatchInControlPointModeMovesItsInnerControlPointsByUnitNormals) {
  ObjectPtr patch(testkit::bicubicPatch(4));
  // In this mode indexes address the 16 control points instead of the display points, as the next
  // check confirms.
  dataSetGEN3DStatus(patch.get(), kStatusCtrlPoints, true);
  ASSERT_EQ(occurGetMax(patch.get(), 1), 16);
  std::vector<POINT3D> before;
  for (int k = 0; k < 16; ++k) before.push_back(*GetCtrlPtREP3D(patch.get(), k));
  const std::vector<POINT3D> display = pointsOf(patch.get());
  Bump_GEN3D(patch.get(), nullptr, nullptr, 1, 1);
  for (int k = 0; k < 16; ++k) {
    // Control points are numbered row by row, k = i + 4 * j. So k = 5 is (1, 1), an inner point,
    // while k = 4 is (0, 1), on the border; only 5, 6, 9 and 10 are inner.
    const int i = k % 4, j = k / 4;
    const POINT3D& p = *GetCtrlPtREP3D(patch.get(), k);
    const double moved = std::sqrt(std::pow(p.x - before[size_t(k)].x, 2) + std::pow(p.y - before[size_t(k)].y, 2) +
                                   std::pow(p.z - before[size_t(k)].z, 2));
    const bool inner = i > 0 && i < 3 && j > 0 && j < 3;
    EXPECT_NEAR(moved, inner ? 1.0 : 0.0, 1e-5) << k;
  }
  // Point 12 is the middle of the 5 x 5 display points. A border point would not do, since the
  // border control points stay where they are.
  EXPECT_NE(pointsOf(patch.get())[12].y, display[12].y);  // display re-evaluated

  // Outside control-point mode nothing moves.
  dataSetGEN3DStatus(patch.get(), kStatusCtrlPoints, false);
  const POINT3D inner = *GetCtrlPtREP3D(patch.get(), 5);
  Bump_GEN3D(patch.get(), nullptr, nullptr, 1, 1);
  expectNear(*GetCtrlPtREP3D(patch.get(), 5), inner, 0);
}

// ---- Relaxation ---------------------------------------------------------------------

TEST_F(MeshTools, CurvesRelaxToTheirHandComputedTargets) {
  // Mode 1: the middle of an open polyline goes to the mid-point of the
  // others; ends stay.
  ObjectPtr line(curveOf({P(0, 0, 0), P(1, 3, 0), P(4, 0, 0)}, false));
  Unbump_GEN3D(line.get(), 1, 1.0, kRelaxNeighbours);
  expectNear(rep(line.get())->points[0], P(0, 0, 0));
  // The neighbours (0,0,0) and (4,0,0) have their mid-point at (2,0,0), and full weight takes the
  // point all the way there.
  expectNear(rep(line.get())->points[1], P(2, 0, 0));
  expectNear(rep(line.get())->points[2], P(4, 0, 0));

  // Mode 2 on a closed square: each corner to (prev + 2 corner + next) / 4.
  const std::vector<POINT3D> sq = {P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 2, 0)};
  ObjectPtr square(curveOf(sq, true));
  Unbump_GEN3D(square.get(), 1, 1.0, kRelaxCentres);
  // The expected values come from the untouched corners in sq, so a target must not use a
  // neighbour that has already moved. Corner (0,0) has neighbours (0,2) and (2,0) and goes to
  // (0.5, 0.5).
  for (size_t q = 0; q < 4; ++q) {
    const POINT3D& a = sq[(q + 3) % 4];
    const POINT3D& b = sq[q];
    const POINT3D& c = sq[(q + 1) % 4];
    expectNear(rep(square.get())->points[q], P((a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, 0));
  }
  // Half the weight goes half way.
  ObjectPtr half(curveOf({P(0, 0, 0), P(1, 3, 0), P(4, 0, 0)}, false));
  // With both flags set the weight of 0.5 tells the modes apart. Mode 1 goes half way from (1,3)
  // to (2,0), which is (1.5, 1.5); mode 2 has the target (1.5, 1.5) and would stop at (1.25,
  // 2.25).
  Unbump_GEN3D(half.get(), 1, 0.5, kRelaxNeighbours | kRelaxCentres);  // mode 1 wins
  expectNear(rep(half.get())->points[1], P(1.5, 1.5, 0));
}

// A target of exactly zero must not be taken for a missing one. The y of the target is (-1 + 2 * 1
// - 1) / 4 = 0, so after a shift the middle point has to land on the shift itself.
TEST_F(MeshTools, RelaxationCommutesWithTranslationEvenWhenATargetIsTheOrigin) {
  // The middle point's mode-2 target is (0, 0, 0) before translation.
  const std::vector<POINT3D> base = {P(-1, -1, 0), P(0, 1, 0), P(1, -1, 0)};
  for (const POINT3D shift : {P(0, 0, 0), P(5, -3, 2)}) {
    std::vector<POINT3D> moved;
    for (const POINT3D& p : base) moved.push_back(P(p.x + shift.x, p.y + shift.y, p.z + shift.z));
    ObjectPtr curve(curveOf(moved, false));
    Unbump_GEN3D(curve.get(), 1, 1.0, kRelaxCentres);
    expectNear(rep(curve.get())->points[1], shift);
  }
}

TEST_F(MeshTools, BorderFlagKeepsGridBordersInBothModes) {
  struct Case {
    int flags;
    bool bordersMove;
  };
  for (const Case c : {Case{kRelaxNeighbours, true}, Case{kRelaxNeighbours | kRelaxKeepBorders, false},
                       Case{kRelaxCentres | kRelaxKeepBorders, false}, Case{0, false}, Case{kRelaxKeepBorders, false}}) {
    ObjectPtr grid(testkit::grid(2, 2));
    // Both a centre and a border point are raised, so each has somewhere to go and a point that
    // stays does so because of the flags.
    rep(grid.get())->points[4].y = 2;  // centre raised
    rep(grid.get())->points[1].y = 1;  // a border point raised
    const std::vector<POINT3D> before = pointsOf(grid.get());
    Unbump_GEN3D(grid.get(), 3, 0.5, c.flags);
    bool borderMoved = false, centreMoved = false;
    for (int i = 0; i < 9; ++i) {
      // x is checked along with y, because border points can also be drawn sideways within the
      // plane.
      const bool moved = std::fabs(rep(grid.get())->points[i].y - before[size_t(i)].y) > 1e-6 ||
                         std::fabs(rep(grid.get())->points[i].x - before[size_t(i)].x) > 1e-6;
      (i == 4 ? centreMoved : borderMoved) |= moved;
    }
    EXPECT_EQ(borderMoved, c.bordersMove) << c.flags;
    // The mask 3 covers the two relaxation modes. Without either of them nothing moves, and the
    // border flag alone changes nothing.
    EXPECT_EQ(centreMoved, (c.flags & 3) != 0) << c.flags;
  }
}

TEST_F(MeshTools, ACentreVertexGoesToTheMeanOfItsFacetCentres) {
  ObjectPtr grid(testkit::grid(2, 2));
  // Relaxing by neighbours would give 0 here, since the four points joined to the centre lie at
  // height 0; the value 1 therefore belongs to the facet-centre mode.
  rep(grid.get())->points[4].y = 4;
  Unbump_GEN3D(grid.get(), 1, 1.0, kRelaxCentres | kRelaxKeepBorders);
  // Each facet centre has height 1 (one corner of four at 4).
  EXPECT_NEAR(rep(grid.get())->points[4].y, 1.0, 1e-6);
}

TEST_F(MeshTools, ASmoothedMeshRelaxesThroughItsControlMeshAndIsRegenerated) {
  ObjectPtr smooth(NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2));
  ASSERT_TRUE(smooth->status & kCtrlSmoothing);
  REP3D* ctrl = rep(rep(smooth.get())->ctrl);
  const int corner = 0;
  // Copied before the call, because relaxation changes the control mesh's points.
  const POINT3D p = ctrl->points[corner];
  const float width = widthOf(smooth.get());
  Unbump_GEN3D(smooth.get(), 1, 1.0, kRelaxNeighbours);
  // A cube corner goes to the mean of its three neighbours.
  const POINT3D q = ctrl->points[corner];
  // Each neighbour of a cube corner differs from it by 1 along one axis. Their mean is 1/3 away
  // along each of the three axes, so the absolute differences add up to 1.
  EXPECT_NEAR(std::fabs(q.x - p.x) + std::fabs(q.y - p.y) + std::fabs(q.z - p.z), 1.0, 1e-5);
  // Only the control mesh is relaxed directly, so a narrower display shows that the smoothed mesh
  // was built again from it.
  EXPECT_LT(widthOf(smooth.get()), width - 0.1f);
}

// ---- NURBS curves through their control polygons ----------------------------------------

const std::vector<POINT3D> kArch = {P(0, 0, 0), P(1, 2, 0), P(3, 2, 0), P(4, 0, 0), P(6, 1, 0), P(7, 3, 0)};
// The first and last points coincide, which makes the loop closed by position although its polygon
// is created as an open curve.
const std::vector<POINT3D> kLoop = {P(0, 0, 0), P(2, 0, 0), P(3, 1, 0), P(3, 3, 0), P(1, 3, 0), P(-1, 2, 0), P(0, 0, 0)};

GEN3D* nurbsCurve(const std::vector<POINT3D>& ctrl) {
  return NURBS_2_REP3D(Creer_NURBS(3, ctrl.data(), int(ctrl.size())), 5, nullptr);
}

// One parameter row; name becomes the test's suffix, so it must be unique and made of letters,
// digits or underscores. An empty selection leaves the curve out of control-point mode.
struct PolygonRow {
  const char* name;
  std::vector<POINT3D> ctrl;
  std::vector<int> selected;  // control points selected in control-point mode
  int flags;
};

class NurbsRelaxation : public MeshTools, public ::testing::WithParamInterface<PolygonRow> {};

// A NURBS curve relaxes its control points exactly as its control polygon,
// a plain open curve of the same points and selection, relaxes.
TEST_P(NurbsRelaxation, MovesTheControlPointsAsItsPolygon) {
  const PolygonRow& row = GetParam();
  ObjectPtr curve(nurbsCurve(row.ctrl));
  ObjectPtr polygon(curveOf(row.ctrl, false));
  // The mode is switched on before flagging, so that index k means control point k on the curve,
  // just as it means point k on the polygon.
  if (!row.selected.empty()) dataSetGEN3DStatus(curve.get(), kStatusCtrlPoints, true);
  for (int k : row.selected) {
    FlagObjByIndex(curve.get(), kOccurPoint, k, kTagSelected);
    FlagObjByIndex(polygon.get(), kOccurPoint, k, kTagSelected);
  }
  Unbump_GEN3D(curve.get(), 3, 0.7, row.flags);
  Unbump_GEN3D(polygon.get(), 3, 0.7, row.flags);
  const std::vector<POINT3D> moved = ctrlPointsOf(curve.get());
  ASSERT_EQ(moved.size(), row.ctrl.size());
  // Requires some control point to move. Otherwise two curves that both stayed put would compare
  // as equal and the row would prove nothing. All z values are 0, so x and y are enough.
  bool anyMoved = false;
  for (size_t k = 0; k < moved.size(); ++k) anyMoved |= moved[k].x != row.ctrl[k].x || moved[k].y != row.ctrl[k].y;
  EXPECT_TRUE(anyMoved);
  for (size_t k = 0; k < moved.size(); ++k) {
    // Compared without a tolerance: curve and polygon have to go through the same arithmetic, not
    // merely end up close.
    EXPECT_EQ(moved[k].x, rep(polygon.get())->points[k].x) << k;
    EXPECT_EQ(moved[k].y, rep(polygon.get())->points[k].y) << k;
    EXPECT_EQ(moved[k].z, rep(polygon.get())->points[k].z) << k;
  }
}

// The rows cover both modes on an open polygon, a loop with coinciding ends, and a selection that
// leaves out inner point 3 and both ends.
INSTANTIATE_TEST_SUITE_P(MeshTools, NurbsRelaxation,
                         ::testing::Values(PolygonRow{"openNeighbours", kArch, {}, kRelaxNeighbours},
                                           PolygonRow{"openCentres", kArch, {}, kRelaxCentres},
                                           PolygonRow{"closedNeighbours", kLoop, {}, kRelaxNeighbours},
                                           PolygonRow{"selectedControlPoints", kArch, {1, 2, 4}, kRelaxNeighbours}),
                         [](const auto& info) { return info.param.name; });

// In control-point mode a NURBS curve's control points are bumped along the
// normals of its control polygon, as the plain polygon's points are.
TEST_F(MeshTools, ANurbsCurveInControlPointModeBumpsAlongItsPolygon) {
  ObjectPtr curve(nurbsCurve(kArch));
  dataSetGEN3DStatus(curve.get(), kStatusCtrlPoints, true);
  ObjectPtr polygon(curveOf(kArch, false));
  // Equal bounds take the random coefficients out of the comparison, so both objects move by
  // exactly one normal length.
  Bump_GEN3D(curve.get(), nullptr, nullptr, 1, 1);
  Bump_GEN3D(polygon.get(), nullptr, nullptr, 1, 1);
  const std::vector<POINT3D> moved = ctrlPointsOf(curve.get());
  for (size_t k = 0; k < kArch.size(); ++k) {
    expectNear(moved[k], rep(polygon.get())->points[k]);
    // Unlike the patch, whose border stays, the curve moves its end control points by 1 as well.
    EXPECT_NEAR(std::hypot(moved[k].x - kArch[k].x, moved[k].y - kArch[k].y), 1, 1e-5) << k;
  }
}

}  // namespace
