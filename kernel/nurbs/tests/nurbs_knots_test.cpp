#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/nurbs_knots.h"

namespace {

struct SpanRow {
  const char* name;
  std::vector<double> knots;
  int p, n;
  double t;
  int span;
};

class SpanSearch : public ::testing::TestWithParam<SpanRow> {};

TEST_P(SpanSearch, FindsTheSpan) {
  const SpanRow& row = GetParam();
  EXPECT_EQ(Indice_Segment(row.knots.data(), row.t, row.p, row.n), row.span);
}

const std::vector<double> kCubic = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
const std::vector<double> kDoubled = {0, 0, 0, 1, 1, 2, 2, 2};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Rows, SpanSearch,
    ::testing::Values(SpanRow{"start", kCubic, 3, 6, 0, 3}, SpanRow{"interiorKnot", kCubic, 3, 6, 1, 4},
                      SpanRow{"withinToleranceBelowKnot", kCubic, 3, 6, 0.9995, 4},
                      SpanRow{"inside", kCubic, 3, 6, 2.5, 5}, SpanRow{"end", kCubic, 3, 6, 3, 5},
                      SpanRow{"withinToleranceOfEnd", kCubic, 3, 6, 3.0005, 5},
                      SpanRow{"pastEnd", kCubic, 3, 6, 3.5, 6}, SpanRow{"beforeStart", kCubic, 3, 6, -1, 3},
                      SpanRow{"neverTheEmptySpan", kDoubled, 2, 5, 1, 4},
                      SpanRow{"nanParameter", kCubic, 3, 6, kNaN, 3},
                      SpanRow{"nanKnotsSkipped", {0, 0, 0, 0, kNaN, kNaN, 3, 3, 3, 3}, 3, 6, 1.5, 5}),
    [](const auto& info) { return info.param.name; });

// Unsorted or NaN knots: every parameter gets an answer in [p, n - 1] (or
// the clamps p and n); none loops.
TEST(KnotQueries, SpanSearchEndsOnAnyKnots) {
  const std::vector<std::vector<double>> vectors = {
      {0, 0, 0, 0, 3, 1, 2, 0.5, 3, 3, 3, 3}, {0, 0, 0, 0, kNaN, 1, kNaN, 2, 3, 3, 3, 3}, {3, 3, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0}};
  for (const auto& U : vectors)
    for (double t = -1; t <= 4; t += 0.125) {
      const int span = Indice_Segment(U.data(), t, 3, 8);
      EXPECT_GE(span, 3);
      EXPECT_LE(span, 8);
    }
}

// The spans a moved control point of a cubic with 7 control points reaches:
// the support i .. i + 3 cut to the existing spans 3 .. 6.
TEST(KnotQueries, SpansReachedByAControlPoint) {
  struct Row {
    int i, first, last;
  };
  for (const Row& row : {Row{0, 3, 3}, Row{1, 3, 4}, Row{3, 3, 6}, Row{5, 5, 6}, Row{6, 6, 6}}) {
    int first = -1, last = -1;
    IndiceModif(row.i, 7, 3, &first, &last);
    EXPECT_EQ(first, row.first) << "point " << row.i;
    EXPECT_EQ(last, row.last) << "point " << row.i;
  }
}

TEST(KnotQueries, SkipNullSpanAndMultiplicity) {
  const std::vector<double> U = {0, 0, 0, 1, 1, 2, 2, 2};
  EXPECT_EQ(IndexSkipNullSpan(2, 1.0, U.data(), 5), 4);
  EXPECT_EQ(IndexSkipNullSpan(4, 2.0, U.data(), 5), 4);  // stays on the last span
  EXPECT_EQ(IndexSkipNullSpan(2, 0.5, U.data(), 5), 2);
  EXPECT_EQ(Multiplicite_Noeud(1.0004, U.data(), 8), 2);
  const std::vector<double> V = {0, 1.002, 2};
  EXPECT_EQ(Multiplicite_Noeud(1.0, V.data(), 3), 0);
  EXPECT_EQ(Est_Noeud(1.0, V.data(), 3), 0);
  EXPECT_EQ(Est_Noeud(1.0015, V.data(), 3), 1);
  EXPECT_EQ(Indice_Noeud(1.0, U.data(), 8, 0), 3);
  EXPECT_EQ(Indice_Noeud(1.0, U.data(), 8, 5), 8);
  EXPECT_EQ(Egalite_Noeuds(U.data(), 8, U.data(), 8), 1);
  EXPECT_EQ(Egalite_Noeuds(U.data(), 8, U.data(), 7), 0);
}

TEST(KnotQueries, BuildersAndShift) {
  double* U = Noeuds_Quasi_Uniformes(3, 7);
  EXPECT_EQ(std::vector<double>(U, U + 11), (std::vector<double>{0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}));
  Free(U);

  NURBS* c = Allouer_NURBS(2, 1);
  const double shifted[] = {2, 2, 5, 5};
  std::copy(shifted, shifted + 4, c->knots);
  Translater_Noeuds(c);
  EXPECT_EQ(std::vector<double>(c->knots, c->knots + 4), (std::vector<double>{0, 0, 3, 3}));
  const double nearZero[] = {0.0005, 0.0005, 1, 1};
  std::copy(nearZero, nearZero + 4, c->knots);
  Translater_Noeuds(c);
  EXPECT_EQ(c->knots[0], 0.0005);
  Free_NURBS(c);
}

TEST(KnotQueries, ClosedCurves) {
  // Clamped, non-uniform knots; the end control points meet.
  const POINT3D loop[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  NURBS* c = Creer_NURBS(3, loop, 5);
  EXPECT_EQ(Est_Uniforme(c), 0);
  EXPECT_EQ(Est_Ferme(c), 1);
  c->ctrlPts[4] = {0, 0.5f, 0};
  EXPECT_EQ(Est_Ferme(c), 0);
  Free_NURBS(c);

  // Uniform knots with the first p points repeated as the last p.
  const POINT3D wrap[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 0, 0}};
  NURBS* u = Creer_NURBS(2, wrap, 5);
  for (int i = 0; i < u->numKnots; ++i) u->knots[i] = i;
  EXPECT_EQ(Est_Uniforme(u), 1);
  EXPECT_EQ(Est_Ferme(u), 1);
  u->ctrlPts[4] = {1, 0.5f, 0};
  EXPECT_EQ(Est_Ferme(u), 0);
  Free_NURBS(u);
}

// A 3 x 4 net: rows along u, columns along v.
PATCH_NURBS* net(const std::vector<std::vector<POINT3D>>& rows) {
  PATCH_NURBS* s = Creer_Patch_NURBS(1, 1, nullptr, int(rows.size()), int(rows[0].size()));
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < rows[i].size(); ++j) s->ctrlPts[i][j] = rows[i][j];
  return s;
}

TEST(KnotQueries, PatchBoundaries) {
  const POINT3D N = {0, 0, 1}, S = {0, 0, -1};
  const POINT3D a = {1, 0, 0}, b = {0, 1, 0}, c = {-1, 0, 0};
  // A sphere-like net: each row closes (first column = last column) and the
  // first and last rows collapse to the poles.
  PATCH_NURBS* sphere = net({{N, N, N, N}, {a, b, c, a}, {S, S, S, S}});
  EXPECT_EQ(Egalite_U0_U1(sphere), 1);
  EXPECT_EQ(Egalite_V0_V1(sphere), 0);
  EXPECT_EQ(Frontieres_Degenerees(sphere, 15), kFirstRow | kLastRow);
  EXPECT_EQ(Frontieres_Degenerees(sphere, 0), 0);
  EXPECT_EQ(Frontieres_Degenerees(sphere, kFirstRow), kFirstRow);
  EXPECT_EQ(Est_Ferme_Patch(sphere), 1);
  EXPECT_EQ(Est_Ouvert_En_U(sphere), 1);
  EXPECT_EQ(Est_Ouvert_En_V(sphere), 0);
  Free_Patch_NURBS(sphere);

  // Columns collapse (first and last) and the end rows are equal: closed.
  PATCH_NURBS* spindle = net({{N, a, b, S}, {N, c, b, S}, {N, a, b, S}});
  EXPECT_EQ(Frontieres_Degenerees(spindle, 15), kFirstColumn | kLastColumn);
  EXPECT_EQ(Egalite_V0_V1(spindle), 1);
  EXPECT_EQ(Est_Ferme_Patch(spindle), 1);
  spindle->ctrlPts[2][1] = c;
  EXPECT_EQ(Est_Ferme_Patch(spindle), 0);
  Free_Patch_NURBS(spindle);
}

}  // namespace

// ---- Lists of moved control points and their spans ----------------------------------------

// Caller-owned list as the functions grow it: null and count 0 at first.
struct IntList {
  int* data = nullptr;
  int count = 0;
  ~IntList() { Free(data); }
  std::vector<int> pairs() const { return std::vector<int>(data, data + 2 * count); }
  std::vector<int> values() const { return std::vector<int>(data, data + count); }
};

struct MoveRow {
  const char* name;
  std::vector<int> moved;      // in order, repeats allowed
  std::vector<int> intervals;  // (first, last) pairs expected
  std::vector<int> points;
};

class CurveMoves : public ::testing::TestWithParam<MoveRow> {};

// The cubic of 7 control points: spans 3 .. 6.
TEST_P(CurveMoves, IntervalsOfMovedPoints) {
  const MoveRow& row = GetParam();
  NURBS* c = Allouer_NURBS(7, 3);
  IntList intervals, points;
  int answered = -1;
  for (int i : row.moved)
    answered = Intervalles_de_Modif_2(c, i, &intervals.data, &intervals.count, &points.data, &points.count);
  EXPECT_EQ(answered, intervals.count);
  EXPECT_EQ(intervals.pairs(), row.intervals);
  EXPECT_EQ(points.values(), row.points);
  Free_NURBS(c);
}

INSTANTIATE_TEST_SUITE_P(
    KnotQueries, CurveMoves,
    ::testing::Values(MoveRow{"firstPoint", {0}, {3, 3}, {0}}, MoveRow{"secondPoint", {1}, {3, 4}, {1}},
                      MoveRow{"cappedAtTheLastSpan", {5}, {5, 6}, {5}}, MoveRow{"lastPoint", {6}, {6, 6}, {6}},
                      MoveRow{"neighboursWiden", {1, 2}, {3, 5}, {1, 2}},
                      MoveRow{"farApartStayApart", {6, 0}, {6, 6, 3, 3}, {6, 0}},
                      MoveRow{"repeatListedOnce", {2, 2, 1, 2}, {3, 5}, {2, 1}},
                      // Point 3 reaches (3, 6): both pairs are widened, never merged.
                      MoveRow{"everyOverlapWidens", {6, 0, 3}, {3, 6, 3, 6}, {6, 0, 3}}),
    [](const auto& info) { return info.param.name; });

TEST(KnotQueries, PatchCellsOfMovedPoints) {
  // 5 x 4 control points, degrees 2 and 1: u spans 2 .. 4, v spans 1 .. 3.
  PATCH_NURBS* s = Allouer_Patch_NURBS(5, 4, 2, 1);
  int fu = 0, fv = 0, lu = 0, lv = 0;
  Indices_de_Modif_Patch(s, 3, 0, &fu, &fv, &lu, &lv);
  EXPECT_EQ(std::vector<int>({fu, lu, fv, lv}), std::vector<int>({3, 4, 1, 1}));

  IntList cells, pairs;
  EXPECT_EQ(Intervalles_de_Modif_Patch(s, 3, 0, &cells.data, &cells.count, &pairs.data, &pairs.count), 0);
  EXPECT_EQ(cells.pairs(), std::vector<int>({3, 1, 4, 1}));
  // (4, 1) reaches cells (4, 1) .. (4, 2): the first is listed already.
  EXPECT_EQ(Intervalles_de_Modif_Patch(s, 4, 1, &cells.data, &cells.count, &pairs.data, &pairs.count), 0);
  EXPECT_EQ(cells.pairs(), std::vector<int>({3, 1, 4, 1, 4, 2}));
  // Marking a point twice adds nothing.
  EXPECT_NE(Intervalles_de_Modif_Patch(s, 3, 0, &cells.data, &cells.count, &pairs.data, &pairs.count), 0);
  EXPECT_EQ(cells.count, 3);
  EXPECT_EQ(pairs.pairs(), std::vector<int>({3, 0, 4, 1}));
  EXPECT_TRUE(Existe_Couple(4, 1, pairs.data, pairs.count));
  EXPECT_FALSE(Existe_Couple(1, 4, pairs.data, pairs.count));
  Free_Patch_NURBS(s);
}
