// Picked display points turned into surface parameters, and the pieces of
// NURBS objects between picks: iso-curves and sub-patches of a patch, runs
// of picks on a curve.  Every piece equals its source over its range; picks
// that are no display points never take part.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_tools.h"
#include "geokern/object.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"
#include "shapes.h"
#include "testkit.h"

namespace objcut {
namespace {

using nurbstest::expectShowsRecord;
using nurbstest::curveOf;
using nurbstest::patchOf;
using nurbstest::repOf;
using testkit::ObjectPtr;
using Pairs = std::vector<double>;


double apart(const nurbsref::Vec3& a, const nurbsref::Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// ---- Surface parameters of grid points ----------------------------------------------

// Row j of a table holds (x, j, 0) at u = x / 2, v = j; x = 0 and x = 2
// stand at the same place, as on the seam of a closed patch.
void addRow(MAT* mat, float j) {
  const POINT5D row[3] = {{0, j, 0, 0, j}, {1, j, 0, 0.5f, j}, {0, j, 0, 1, j}};
  Ajouter_Ligne_MAT(row, mat, mat->rowCount);
}

struct GridTable {
  MAT mat{3, 0, nullptr};
  GridTable() {
    addRow(&mat, 0);
    addRow(&mat, 1);
  }
  ~GridTable() { Free_Matrice_MAT(&mat); }
};

TEST(GridParams, PointsAreFoundByPositionWithTheirEveryStoredPair) {
  struct Case {
    const char* name;
    POINT3D p;
    Pairs all;
  };
  const Case cases[] = {
      {"Absent", {5, 5, 5}, {}},
      {"OnTheSeam", {0, 1, 0}, {0, 1, 1, 1}},
      {"Inner", {1, 0, 0}, {0.5, 0}},
      {"OffByLessThanTheTolerance", {1.00009f, 0, 0}, {0.5, 0}},
      {"OffByTwiceTheTolerance", {1.0002f, 0, 0}, {}},
  };
  GridTable t;
  testkit::LeakGuard guard;
  for (const Case& c : cases) {
    double u = 7, v = 7;
    Params_Pt_MAT(&t.mat, &c.p, &u, &v);
    EXPECT_EQ(u, c.all.empty() ? -1.0 : c.all[0]) << c.name;
    EXPECT_EQ(v, c.all.empty() ? -1.0 : c.all[1]) << c.name;
    int count = -1;
    double* all = All_Params_Pt_MAT(&t.mat, &c.p, &count);
    EXPECT_EQ(Pairs(all, all + count), c.all) << c.name;
    EXPECT_EQ(all == nullptr, c.all.empty()) << c.name;
    Free(all);
  }
  EXPECT_EQ(guard.leaked(), 0);
}

// Two cells stacked in one grid column share the row where they meet: the
// scan meets both copies in the same sweep of table row 1 (the lower cell's
// last row, the upper one's first), before row 2 of either.
TEST(GridParams, GridsOfTablesAreScannedTableRowByTableRowAcrossTheGridRows) {
  MAT_MAT* mm = Creer_MAT_MAT(2, 1);
  for (MAT* m : {&mm->grid[0][0], &mm->grid[1][0]}) m->rowLength = 3;
  const POINT5D low[3][3] = {{{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {2, 0, 0, 2, 0}},
                             {{0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {2, 1, 0, 2, 1}},
                             {{0, 2, 0, 0, 2}, {1, 2, 0, 1, 2}, {2, 2, 0, 2, 2}}};
  const POINT5D high[3][3] = {{{0, 2, 0, 0, 2}, {1, 2, 0, 1, 2}, {2, 2, 0, 2, 2}},
                              {{0, 3, 0, 0, 3}, {1, 3, 0, 1, 3}, {2, 3, 0, 2, 3}},
                              {{0, 4, 0, 0, 4}, {1, 4, 0, 1, 4}, {2, 4, 0, 2, 4}}};
  for (int j = 0; j < 3; ++j) {
    Ajouter_Ligne_MAT(low[j], &mm->grid[0][0], j);
    Ajouter_Ligne_MAT(high[j], &mm->grid[1][0], j);
  }
  // (1, 2) is row 2 of the lower cell and row 0 of the upper one: the upper
  // copy comes first.  (1, 3) is found only in the upper cell.
  const POINT3D seam{1, 2, 0}, upper{1, 3, 0}, none{9, 9, 9};
  int count = 0;
  double* all = All_Params_Pt_MAT_MAT(mm, &seam, &count);
  EXPECT_EQ(Pairs(all, all + count), (Pairs{1, 2, 1, 2}));
  Free(all);
  double u = 0, v = 0;
  Params_Pt_MAT_MAT(mm, &upper, &u, &v);
  EXPECT_EQ(u, 1);
  EXPECT_EQ(v, 3);
  Params_Pt_MAT_MAT(mm, &none, &u, &v);
  EXPECT_EQ(u, -1);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(All_Params_Pt_MAT_MAT(mm, &none, &count), nullptr);
  EXPECT_EQ(count, 0);
  Free_MAT_MAT(mm);
}

// ---- Pieces of a patch -----------------------------------------------------------

// The bicubic test patch on [0, 1]^2 shown with 10 steps in u and 5 in v:
// display samples at u = i / 10 and v = j / 5.
class PatchPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    ObjectPtr source(testkit::bicubicPatch(2));
    obj_.reset(PATCH_NURBS_2_REP3D(Affecter_Patch_NURBS(patchOf(source.get())), 10, 5));
    ASSERT_TRUE(obj_);
  }
  // The display point sampled at (u, v).
  POINT3D at(double u, double v) {
    for (int k = 0; k < repOf(obj_.get())->numPts; ++k) {
      double pu = 0, pv = 0;
      ParamsPatchFromIndex(obj_.get(), k, &pu, &pv);
      if (std::fabs(pu - u) < 1e-4 && std::fabs(pv - v) < 1e-4) return repOf(obj_.get())->points[k];
    }
    ADD_FAILURE() << "no display point at " << u << ", " << v;
    return {};
  }
  nurbsref::Vec3 surface(double u, double v) { return nurbsref::patchPoint(patchOf(obj_.get()), u, v); }

  testkit::WindowScope window_;
  ObjectPtr obj_;
};

TEST_F(PatchPieces, PicksOnOneIsoLineGiveTheIsoCurveOverTheirRange) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 2>> picks;
    bool alongU;  // else along v
    double fixed, from, to;
  };
  const Case cases[] = {
      {"AlongUAtV0.4", {{0.2, 0.4}, {0.6, 0.4}}, true, 0.4, 0.2, 0.6},
      {"AlongVAtU0.5", {{0.5, 0.8}, {0.5, 0.2}, {0.5, 0.6}}, false, 0.5, 0.2, 0.8},
      {"WholeEdgeAlongV", {{1, 0}, {1, 1}}, false, 1, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<POINT3D> picks;
    for (const auto& p : c.picks) picks.push_back(at(p[0], p[1]));
    for (bool viaBox : {false, true}) {
      ObjectPtr curve(viaBox ? Sous_Patch_NURBS(obj_.get(), picks.data(), int(picks.size()))
                             : New_Ligne3D_Patch_REP3D(obj_.get(), picks.data(), int(picks.size())));
      ASSERT_TRUE(curve) << c.name << viaBox;
      ASSERT_TRUE(curve->status & kKindCurve) << c.name;
      EXPECT_EQ(repOf(curve.get())->uDisc, c.alongU ? 10 : 5) << c.name;
      const NURBS* rec = curveOf(curve.get());
      const double t0 = nurbstest::first(rec), t1 = nurbstest::last(rec);
      for (double f : {0.0, 0.3, 1.0}) {
        const double s = c.from + f * (c.to - c.from);
        const nurbsref::Vec3 expect = c.alongU ? surface(s, c.fixed) : surface(c.fixed, s);
        EXPECT_LT(apart(nurbsref::curvePoint(rec, t0 + f * (t1 - t0)), expect), 1e-4) << c.name << " " << f;
      }
      expectShowsRecord(curve.get());
    }
  }
}

TEST_F(PatchPieces, PicksOffTheIsoLineOrOffTheDisplayGiveNothing) {
  const POINT3D stray{5, 5, 5};
  struct Case {
    const char* name;
    std::vector<POINT3D> picks;
  };
  const Case cases[] = {
      {"ThirdPickLeavesTheLine", {at(0.2, 0.4), at(0.4, 0.4), at(0.4, 0.8)}},
      {"DiagonalStep", {at(0.2, 0.4), at(0.4, 0.6)}},
      {"FirstPickNoDisplayPoint", {stray, at(0.4, 0.4)}},
      {"LaterPickNoDisplayPoint", {at(0.2, 0.4), at(0.4, 0.4), stray}},
      {"OnePick", {at(0.2, 0.4)}},
  };
  testkit::LeakGuard guard;
  for (const Case& c : cases)
    EXPECT_EQ(New_Ligne3D_Patch_REP3D(obj_.get(), c.picks.data(), int(c.picks.size())), nullptr) << c.name;
  EXPECT_EQ(New_Ligne3D_Patch_REP3D(obj_.get(), nullptr, 2), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(PatchPieces, PicksSpanningABoxGiveThePieceOverIt) {
  const POINT3D stray{5, 5, 5};
  const std::vector<POINT3D> picks{at(0.2, 0.4), stray, at(0.7, 0.8), at(0.3, 0.6)};
  ObjectPtr piece(Sous_Patch_NURBS(obj_.get(), picks.data(), int(picks.size())));
  ASSERT_TRUE(piece);
  ASSERT_TRUE(piece->status & kKindShape);
  EXPECT_EQ(repOf(piece.get())->uDisc, 10);
  EXPECT_EQ(repOf(piece.get())->vDisc, 5);
  const PATCH_NURBS* s = patchOf(piece.get());
  const double u0 = s->knotsU[0], u1 = s->knotsU[s->numKnotsU - 1];
  const double v0 = s->knotsV[0], v1 = s->knotsV[s->numKnotsV - 1];
  for (double fu : {0.0, 0.5, 1.0})
    for (double fv : {0.0, 0.25, 1.0}) {
      const nurbsref::Vec3 got = nurbsref::patchPoint(s, u0 + fu * (u1 - u0), v0 + fv * (v1 - v0));
      EXPECT_LT(apart(got, surface(0.2 + fu * 0.5, 0.4 + fv * 0.4)), 1e-4) << fu << " " << fv;
    }
  expectShowsRecord(piece.get());

  testkit::LeakGuard guard;
  EXPECT_EQ(Sous_Patch_NURBS(obj_.get(), picks.data(), 1), nullptr);
  const POINT3D strays[2] = {stray, stray};
  EXPECT_EQ(Sous_Patch_NURBS(obj_.get(), strays, 2), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- Pieces of a curve -----------------------------------------------------------

// A cubic over 6 control points (3 spans) shown with 4 steps: 13 display
// samples, sample k at parameter k / 4.
class CurvePieces : public ::testing::Test {
 protected:
  void SetUp() override {
    const POINT3D pts[6] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 2, 1}, {4, 0, 2}, {5, 1, 0}};
    obj_.reset(NURBS_2_REP3D(Creer_NURBS(3, pts, 6), 4, nullptr));
    ASSERT_TRUE(obj_);
    ASSERT_EQ(repOf(obj_.get())->numPts, 13);
  }
  std::vector<POINT3D> picksOn(std::initializer_list<int> samples) {
    std::vector<POINT3D> out;
    for (int k : samples) out.push_back(repOf(obj_.get())->points[k]);
    return out;
  }

  testkit::WindowScope window_;
  ObjectPtr obj_;
};

TEST_F(CurvePieces, RunsOfNeighbouringPicksGiveThePiecesUnderThem) {
  struct Case {
    const char* name;
    std::vector<int> samples;
    std::vector<std::array<int, 2>> pieces;  // first and last sample of each
  };
  const Case cases[] = {
      {"TwoRuns", {9, 4, 3, 10, 5}, {{3, 5}, {9, 10}}},
      {"RunToTheLastSample", {11, 12}, {{11, 12}}},
      {"LonePickBeforeARun", {2, 7, 8}, {{7, 8}}},
      {"RepeatedPicksCountOnce", {6, 6, 7}, {{6, 7}}},
  };
  for (const Case& c : cases) {
    std::vector<POINT3D> picks;
    for (int k : c.samples) picks.push_back(repOf(obj_.get())->points[k]);
    ARRAY pieces = Sous_NURBS_2(obj_.get(), picks.data(), int(picks.size()));
    ASSERT_EQ(arraySize(pieces), int(c.pieces.size())) << c.name;
    for (size_t n = 0; n < c.pieces.size(); ++n) {
      ObjectPtr piece(static_cast<GEN3D*>(arrayHead(pieces)[n]));
      EXPECT_EQ(repOf(piece.get())->uDisc, 4) << c.name;
      const NURBS* rec = curveOf(piece.get());
      const double from = c.pieces[n][0] / 4.0, to = c.pieces[n][1] / 4.0;
      EXPECT_NEAR(nurbstest::last(rec) - nurbstest::first(rec), to - from, 1e-6) << c.name;
      for (double f : {0.0, 0.4, 1.0}) {
        const double t = from + f * (to - from);
        EXPECT_LT(apart(nurbsref::curvePoint(rec, nurbstest::first(rec) + t - from),
                        nurbsref::curvePoint(curveOf(obj_.get()), t)),
                  1e-4)
            << c.name << " " << n << " " << f;
      }
      expectShowsRecord(piece.get());
    }
    Free(pieces);
  }
}

TEST_F(CurvePieces, SeparatePicksAndStrayPicksGiveNothing) {
  const POINT3D stray[2] = {{9, 9, 9}, {8, 8, 8}};
  const std::vector<POINT3D> separate = picksOn({2, 6});
  testkit::LeakGuard guard;
  EXPECT_EQ(Sous_NURBS_2(obj_.get(), separate.data(), 2), nullptr);
  EXPECT_EQ(Sous_NURBS_2(obj_.get(), stray, 2), nullptr);
  EXPECT_EQ(Sous_NURBS_2(obj_.get(), separate.data(), 1), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
}  // namespace objcut
