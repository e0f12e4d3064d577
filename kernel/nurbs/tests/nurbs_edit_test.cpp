// Curve editing: named cases of reversal, elevation, balancing, joining,
// cutting, equality and seam moves; laws over random curves (elevation and
// cut-then-join keep the curve, reversal twice gives it back); the mended
// joins and cuts; and the refusals, which leave their inputs alone.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/nurbs_build.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_refine.h"
#include "geokern/vecmath.h"
#include "geokern/object.h"
#include "nurbs_fixture.h"
#include "nurbs_reference.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using nurbsref::curvePoint;

using nurbstest::knotsOf;
using nurbstest::weightsOf;

using nurbstest::first;
using nurbstest::last;

// Float control points evaluated in double: shapes agree to this.
constexpr double kShapeTolerance = 2e-5;

// The largest distance between a's point at t and b's at map(t) over
// samples of a's range.
template <class Map>
double gapBetween(const NURBS* a, const NURBS* b, Map map, int samples = 200) {
  double worst = 0;
  for (int k = 0; k <= samples; ++k) {
    const double t = first(a) + (last(a) - first(a)) * k / samples;
    const auto p = curvePoint(a, t), q = curvePoint(b, map(t));
    worst = std::max({worst, std::fabs(p[0] - q[0]), std::fabs(p[1] - q[1]), std::fabs(p[2] - q[2])});
  }
  return worst;
}

// The same curve over the same parameters.
double sameShape(const NURBS* a, const NURBS* b) {
  return gapBetween(a, b, [](double t) { return t; });
}

// The same curve, b's range mapped affinely onto a's.
double sameShapeRescaled(const NURBS* a, const NURBS* b) {
  return gapBetween(a, b, [&](double t) {
    return first(b) + (t - first(a)) / (last(a) - first(a)) * (last(b) - first(b));
  });
}

// Distinct knot values and their copies (exact values).
std::map<double, int> multiplicities(const NURBS* c) {
  std::map<double, int> m;
  for (int k = 0; k < c->numKnots; ++k) ++m[c->knots[k]];
  return m;
}

const POINT3D kArch[4] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}};

// ---- Reversal ----------------------------------------------------------------------------

TEST(NurbsEdit, ReversalMirrorsKnotsAndTwiceGivesTheCurveBack) {
  const POINT3D pts[4] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 2, 0}};
  NURBS* c = Creer_NURBS(2, pts, 4);
  const double knots[] = {0, 0, 0, 1, 3, 3, 3};
  std::copy(knots, knots + 7, c->knots);
  const double weights[] = {1, 2, 0.5, 1.5};
  std::copy(weights, weights + 4, c->weights);
  NURBS* original = Copy_NURBS(c);
  Renverser_NURBS(c);
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 2, 3, 3, 3}));
  EXPECT_EQ(weightsOf(c), (std::vector<double>{1.5, 0.5, 2, 1}));
  EXPECT_EQ(c->ctrlPts[0].x, 3.0f);
  EXPECT_LT(gapBetween(original, c, [](double t) { return 3 - t; }), kShapeTolerance);
  Renverser_NURBS(c);
  EXPECT_TRUE(Equal_NURBS(c, original));
  Free_NURBS(c);
  Free_NURBS(original);
}

// ---- Degree --------------------------------------------------------------------------------

TEST(NurbsEdit, ElevationCases) {
  const POINT3D P[3] = {{0, 0, 0}, {3, 3, 0}, {6, 0, 3}};
  NURBS* c = Creer_NURBS(2, P, 3);
  NURBS* original = Copy_NURBS(c);
  ASSERT_TRUE(Augmenter_Degre_NURBS(c));
  EXPECT_EQ(c->degree, 3);
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(weightsOf(c), std::vector<double>(4, 1.0));
  const float want[4][3] = {{0, 0, 0}, {2, 2, 0}, {4, 2, 1}, {6, 0, 3}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(c->ctrlPts[i].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(c->ctrlPts[i].y, want[i][1]) << i;
    EXPECT_FLOAT_EQ(c->ctrlPts[i].z, want[i][2]) << i;
  }
  EXPECT_LT(sameShape(original, c), kShapeTolerance);
  Free_NURBS(c);
  Free_NURBS(original);

  // A polyline: every knot gains a copy, the new points halve the sides.
  NURBS* line = Creer_NURBS(1, P, 3);
  ASSERT_TRUE(Augmenter_Degre_NURBS(line));
  EXPECT_EQ(knotsOf(line), (std::vector<double>{0, 0, 0, 1, 1, 2, 2, 2}));
  ASSERT_EQ(line->numPts, 5);
  EXPECT_FLOAT_EQ(line->ctrlPts[1].x, 1.5f);
  EXPECT_FLOAT_EQ(line->ctrlPts[2].x, 3.0f);
  EXPECT_FLOAT_EQ(line->ctrlPts[3].z, 1.5f);
  Free_NURBS(line);
}

TEST(NurbsEdit, ElevatedQuarterCircleWeights) {
  const POINT3D centre{0, 0, 0}, start{1, 0, 0}, end{0, -1, 0};
  NURBS* c = Arc_NURBS(&centre, 0, &start, &end, kHalfPi, kPlaneXY);
  ASSERT_TRUE(Augmenter_Degre_NURBS(c));
  const double w = (1 + std::sqrt(2.0)) / 3;
  ASSERT_EQ(c->numPts, 4);
  EXPECT_NEAR(c->weights[0], 1, 1e-12);
  EXPECT_NEAR(c->weights[1], w, 1e-12);
  EXPECT_NEAR(c->weights[2], w, 1e-12);
  EXPECT_NEAR(c->weights[3], 1, 1e-12);
  for (int k = 0; k <= 20; ++k) {
    const auto p = curvePoint(c, k / 20.0);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1, 1e-6);
  }
  Free_NURBS(c);
}

// Random curves of degrees 1 to 6 with simple and double interior knots
// (cubics with simple knots among them) and random weights, raised up to
// degree 9: the curve is kept and every distinct knot gains one copy.
TEST(NurbsEdit, ElevationKeepsAnyCurve) {
  std::mt19937 rng(34);
  for (int trial = 0; trial < 60; ++trial) {
    NURBS* c = nurbsref::randomCurve(rng);
    NURBS* original = Copy_NURBS(c);
    while (c->degree < kMaxNurbsDegree) {
      std::map<double, int> before = multiplicities(c);
      ASSERT_TRUE(Augmenter_Degre_NURBS(c)) << trial;
      ASSERT_TRUE(Check_NURBS(c)) << trial;
      for (auto& [knot, copies] : before) ++copies;
      EXPECT_EQ(multiplicities(c), before) << trial;
      EXPECT_LT(gapBetween(original, c, [](double t) { return t; }, 64), 1e-4) << trial << " degree " << c->degree;
    }
    NURBS* top = Copy_NURBS(c);
    EXPECT_FALSE(Augmenter_Degre_NURBS(c));
    EXPECT_TRUE(Equal_NURBS(c, top));
    Free_NURBS(top);
    Free_NURBS(original);
    Free_NURBS(c);
  }
}

TEST(NurbsEdit, ElevationOfUnclampedCurvesAndHoles) {
  // Uniform knots: the curve over [U[p], U[n]] is kept, the ends clamped.
  const POINT3D pts[6] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}, {6, 1, 0}, {7, 3, 2}};
  NURBS* periodic = Creer_NURBS(3, pts, 6);
  for (int k = 0; k < periodic->numKnots; ++k) periodic->knots[k] = k;
  NURBS* original = Copy_NURBS(periodic);
  ASSERT_TRUE(Augmenter_Degre_NURBS(periodic));
  EXPECT_EQ(periodic->knots[0], 3.0);
  EXPECT_EQ(periodic->knots[4], 3.0);
  EXPECT_LT(sameShape(original, periodic), kShapeTolerance);
  Free_NURBS(periodic);
  Free_NURBS(original);

  // A hole: a knot of degree + 1 copies under two equal control points.
  const POINT3D holed[6] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {2, 0, 0}, {3, 2, 1}, {4, 0, 0}};
  NURBS* c = Creer_NURBS(2, holed, 6);
  const double knots[] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  std::copy(knots, knots + 9, c->knots);
  original = Copy_NURBS(c);
  ASSERT_TRUE(Augmenter_Degre_NURBS(c));
  EXPECT_EQ(knotsOf(c), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_LT(sameShape(original, c), kShapeTolerance);
  Free_NURBS(c);
  Free_NURBS(original);
}

TEST(NurbsEdit, DegreeBalancing) {
  NURBS* a = Creer_NURBS(2, kArch, 4);
  NURBS* b = Creer_NURBS(2, kArch, 3);
  NURBS* a0 = Copy_NURBS(a);
  ASSERT_TRUE(Equilibrer_Degre_NURBS(a, b));
  EXPECT_TRUE(Equal_NURBS(a, a0));
  NURBS* line = Creer_NURBS(1, kArch, 2);
  ASSERT_TRUE(Equilibrer_Degre_NURBS(a, line));
  EXPECT_EQ(line->degree, 2);
  Free_NURBS(a);
  Free_NURBS(a0);
  Free_NURBS(b);
  Free_NURBS(line);

  NURBS* curves[3] = {Creer_NURBS(1, kArch, 4), Creer_NURBS(2, kArch, 4), Creer_NURBS(3, kArch, 4)};
  int degree = 0;
  NURBS** balanced = BalanceCurves(curves, 3, &degree);
  ASSERT_NE(balanced, nullptr);
  EXPECT_EQ(degree, 3);
  const std::vector<double> common = knotsOf(balanced[0]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(balanced[i]->degree, 3);
    EXPECT_EQ(knotsOf(balanced[i]), common) << i;
    EXPECT_EQ(balanced[i]->knots[balanced[i]->numKnots - 1], kBalancedKnotEnd);
    EXPECT_LT(sameShapeRescaled(curves[i], balanced[i]), kShapeTolerance) << i;
    EXPECT_NE(balanced[i], curves[i]);
    Free_NURBS(balanced[i]);
  }
  Free(balanced);
  for (NURBS* c : curves) Free_NURBS(c);
  EXPECT_EQ(BalanceCurves(curves, 0, &degree), nullptr);
}

// ---- Joining --------------------------------------------------------------------------------

TEST(NurbsEdit, JoiningTwoSegments) {
  const POINT3D s1[2] = {{0, 0, 0}, {1, 0, 0}}, s2[2] = {{1, 1, 0}, {1, 0, 0}};
  NURBS* a = Creer_NURBS(1, s1, 2);
  NURBS* b = Creer_NURBS(1, s2, 2);
  NURBS* j = Concat_NURBS(a, b);
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(j->numPts, 3);
  EXPECT_EQ(j->ctrlPts[1].x, 1.0f);
  EXPECT_EQ(j->ctrlPts[2].y, 1.0f);
  EXPECT_EQ(knotsOf(j), (std::vector<double>{0, 0, 1, 2, 2}));
  Free_NURBS(j);

  // b's knots need not start at 0.
  for (int k = 0; k < 4; ++k) b->knots[k] = 5 + k / 2;
  j = Concat_NURBS(a, b);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(knotsOf(j), (std::vector<double>{0, 0, 1, 2, 2}));
  Free_NURBS(j);

  NURBS* copy = Concat_NURBS(nullptr, b);
  EXPECT_TRUE(Equal_NURBS(copy, b));
  EXPECT_NE(copy, b);
  Free_NURBS(copy);
  EXPECT_EQ(Concat_NURBS(nullptr, nullptr), nullptr);
  const POINT3D far[2] = {{5, 5, 5}, {6, 5, 5}};
  NURBS* apart = Creer_NURBS(1, far, 2);
  testkit::LeakGuard guard;
  EXPECT_EQ(Concat_NURBS(a, apart), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
  for (NURBS* c : {a, b, apart}) Free_NURBS(c);
}

// A line joined to an arc is raised to the arc's degree; a rational piece
// whose weights are scaled (the same curve) still joins onto the circle.
TEST(NurbsEdit, JoiningKeepsBothShapes) {
  const POINT3D centre{0, 0, 0}, start{1, 0, 0}, quarter{0, -1, 0}, half{-1, 0, 0};
  NURBS* arc = Arc_NURBS(&centre, 0, &start, &quarter, kHalfPi, kPlaneXY);
  NURBS* next = Arc_NURBS(&centre, 0, &quarter, &half, kHalfPi, kPlaneXY);
  for (int i = 0; i < next->numPts; ++i) next->weights[i] *= 3;
  NURBS* j = Concat_NURBS(arc, next);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(last(j), 2.0);
  for (int k = 0; k <= 40; ++k) {
    const auto p = curvePoint(j, 2.0 * k / 40);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1, 1e-6) << k;
  }
  Free_NURBS(j);

  const POINT3D tail[2] = {{1, 0, 0}, {1, 3, 0}};
  NURBS* line = Creer_NURBS(1, tail, 2);
  j = Concat_NURBS(line, arc);  // the line's start meets the arc's start: the line runs backwards
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->degree, 2);
  EXPECT_TRUE(Egal_POINT3D(&j->ctrlPts[0], &tail[1]));
  EXPECT_LT(gapBetween(arc, j, [](double t) { return t + 1; }), kShapeTolerance);
  Free_NURBS(j);
  for (NURBS* c : {arc, next, line}) Free_NURBS(c);
}

// ---- Cutting ---------------------------------------------------------------------------------

TEST(NurbsEdit, CuttingOutARange) {
  const POINT3D pts[6] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}, {6, 1, 0}, {7, 3, 2}};
  NURBS* c = Creer_NURBS(2, pts, 6);
  NURBS* piece = Cut_Piece_NURBS(c, 1, 3);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(knotsOf(piece), (std::vector<double>{0, 0, 0, 1, 2, 2, 2}));
  EXPECT_LT(gapBetween(piece, c, [](double t) { return t + 1; }), kShapeTolerance);
  Free_NURBS(piece);

  // Over the seam of a closed curve: from 3 to the end, then from 0 to 1.
  const POINT3D centre{0, 0, 0};
  NURBS* ellipse = Ellipse_NURBS(&centre, 2, 1, kPlaneXY);
  NURBS* over = Cut_Piece_NURBS(ellipse, 3, 1);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->knots[0], 0.0);
  EXPECT_EQ(last(over), 2.0);
  EXPECT_LT(gapBetween(over, ellipse, [](double t) { return t < 1 ? t + 3 : t - 1; }), kShapeTolerance);
  Free_NURBS(over);

  testkit::LeakGuard guard;
  const struct {
    const char* name;
    const NURBS* curve;
    double u0, u1;
  } refused[] = {{"reversedOnOpen", c, 3, 1},
                 {"empty", c, 2, 2.0005},
                 {"beforeStart", c, -0.5, 1},
                 {"pastEnd", ellipse, 1, 4.5},
                 {"notANumber", c, std::nan(""), 1}};
  for (const auto& row : refused) EXPECT_EQ(Cut_Piece_NURBS(row.curve, row.u0, row.u1), nullptr) << row.name;
  EXPECT_EQ(guard.leaked(), 0);
  Free_NURBS(c);
  Free_NURBS(ellipse);
}

// Cut at a parameter inside a span and joined again: the curve comes back
// with that one knot more (the junction keeps the single copy its smooth
// shape needs), exactly the curve with the knot inserted.  Cut at a knot, it
// comes back with its own knots.
TEST(NurbsEdit, CutAndJoinGivesTheCurveBack) {
  std::mt19937 rng(3434);
  for (int trial = 0; trial < 100; ++trial) {
    NURBS* c = nurbsref::randomCurve(rng);
    int span;
    const double t = nurbsref::insideSpan(rng, c->knots, c->degree, c->numPts, 0.01, &span);
    NURBS* head = Cut_Piece_NURBS(c, first(c), t);
    NURBS* tail = Cut_Piece_NURBS(c, t, last(c));
    ASSERT_NE(head, nullptr);
    ASSERT_NE(tail, nullptr);
    NURBS* joined = Concat_NURBS(head, tail);
    ASSERT_NE(joined, nullptr);
    NURBS* inserted = Copy_NURBS(c);
    Raffiner_NURBS(inserted, t);
    ASSERT_EQ(joined->numKnots, inserted->numKnots) << trial;
    for (int k = 0; k < joined->numKnots; ++k) EXPECT_NEAR(joined->knots[k], inserted->knots[k], 1e-9) << trial;
    EXPECT_LT(sameShape(c, joined), 1e-4) << trial;
    for (NURBS* x : {head, tail, joined, inserted}) Free_NURBS(x);

    if (c->numPts > c->degree + 1 && Multiplicite_Noeud(c->knots[c->degree + 1], c->knots, c->numKnots) == 1) {
      const double knot = c->knots[c->degree + 1];
      head = Cut_Piece_NURBS(c, first(c), knot);
      tail = Cut_Piece_NURBS(c, knot, last(c));
      joined = Concat_NURBS(head, tail);
      ASSERT_NE(joined, nullptr);
      EXPECT_EQ(joined->numPts, c->numPts) << trial;
      EXPECT_LT(sameShape(c, joined), 1e-4) << trial;
      for (NURBS* x : {head, tail, joined}) Free_NURBS(x);
    }
    Free_NURBS(c);
  }
}

// ---- Equality and seams -----------------------------------------------------------------

TEST(NurbsEdit, Equality) {
  NURBS* c = Creer_NURBS(3, kArch, 4);
  NURBS* reversed = Copy_NURBS(c);
  Renverser_NURBS(reversed);
  const POINT3D centre{0, 0, 0}, moved{0.5, 0, 0}, on{0, 2, 0}, onMoved{0.5, 2, 0};
  NURBS* circle = Cercle_NURBS(&centre, &on, kPlaneXY);
  NURBS* translated = Cercle_NURBS(&moved, &onMoved, kPlaneXY);
  NURBS* raised = Copy_NURBS(circle);
  Augmenter_Degre_NURBS(raised);
  NURBS* before = Copy_NURBS(c);
  EXPECT_EQ(Egalite_NURBS(c, c), 1);
  EXPECT_EQ(Egalite_NURBS(c, reversed), 2);
  EXPECT_EQ(Egalite_NURBS(circle, translated), 0);
  EXPECT_EQ(Egalite_NURBS(circle, raised), 1);
  // One degree, other knots: the comparison balances them first.
  NURBS* refined = Copy_NURBS(c);
  ASSERT_TRUE(Raffiner_NURBS(refined, 0.5 * (c->knots[0] + c->knots[c->numKnots - 1])));
  EXPECT_EQ(Egalite_NURBS(c, refined), 1);
  EXPECT_EQ(Egalite_NURBS(refined, reversed), 2);
  // Knots already rescaled and equal: the same answers.
  NURBS* scaled = Copy_NURBS(c);
  NURBS* scaledBack = Copy_NURBS(reversed);
  for (NURBS* x : {scaled, scaledBack}) Reduire_Noeuds(x->knots, x->numKnots);
  EXPECT_EQ(Egalite_NURBS(scaled, scaledBack), 2);
  EXPECT_EQ(Egalite_NURBS(scaledBack, scaledBack), 1);
  // The same ends but another inside, with equal and with other knots.
  NURBS* bent = Copy_NURBS(scaled);
  bent->ctrlPts[1].y += 0.5f;
  EXPECT_EQ(Egalite_NURBS(scaled, bent), 0);
  EXPECT_EQ(Egalite_NURBS(refined, bent), 0);
  EXPECT_TRUE(Equal_NURBS(c, before));
  for (NURBS* x : {c, reversed, circle, translated, raised, before, refined, scaled, scaledBack, bent}) Free_NURBS(x);
}

TEST(NurbsEdit, SeamMoves) {
  const POINT3D centre{0, 0, 0};
  NURBS* c = Ellipse_NURBS(&centre, 2, 1, kPlaneXY);
  NURBS* original = Copy_NURBS(c);
  for (double u : {0.0, 4.0, 0.0005, 7.0}) {
    Changer_Fermeture_NURBS(c, u);
    EXPECT_TRUE(Equal_NURBS(c, original)) << u;
  }
  Changer_Fermeture_NURBS(c, 2);  // the middle knot
  EXPECT_TRUE(Est_Ferme(c));
  EXPECT_EQ(c->knots[0], 0.0);
  EXPECT_EQ(last(c), 4.0);
  EXPECT_EQ(Multiplicite_Noeud(2, c->knots, c->numKnots), 2);  // the old seam
  EXPECT_LT(gapBetween(c, original, [](double t) { return std::fmod(t + 2, 4); }), kShapeTolerance);
  Free_NURBS(c);
  Free_NURBS(original);
}

// ---- Corners --------------------------------------------------------------------------------

const POINT3D kSquare[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};

TEST(NurbsBreaks, CornersOfTheClosedSquare) {
  NURBS* square = Polygon_2_NURBS(kSquare, 4, 2, 1);
  ASSERT_EQ(knotsOf(square), (std::vector<double>{0, 0, 0, 1, 1, 2, 2, 3, 3, 5, 5, 5}));
  const int want[][2] = {{3, 4}, {5, 6}, {7, 8}, {9, -1}, {4, 6}};
  for (const auto& row : want) EXPECT_EQ(Trouve_cassure(square, row[0]), row[1]) << row[0];
  Free_NURBS(square);
}

TEST(NurbsBreaks, WhatIsNoCorner) {
  const POINT3D a{0, 0, 0}, b{3, 3, 3};
  NURBS* line = Droite_NURBS(&a, &b, 2, 4);
  EXPECT_EQ(Trouve_cassure(line, 3), -1);
  EXPECT_EQ(Enleve_cassures_NURBS(line), nullptr);
  Free_NURBS(line);

  // A double knot between collinear control points.
  const POINT3D straight[5] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}};
  NURBS* run = Creer_NURBS(2, straight, 5);
  const double knots[] = {0, 0, 0, 1, 1, 2, 2, 2};
  std::copy(knots, knots + 8, run->knots);
  EXPECT_EQ(Trouve_cassure(run, 3), -1);
  // A run reaching the end knots has no corner point inside the polygon.
  const double toEnd[] = {0, 0, 0, 1, 2, 2, 2, 2};
  std::copy(toEnd, toEnd + 8, run->knots);
  run->ctrlPts[4] = {4, 0, 0};
  EXPECT_EQ(Trouve_cassure(run, 4), -1);
  Free_NURBS(run);
}

// Three equal control points around a simple knot of a cubic make a corner
// that spreading knots cannot take away (the curve passes through the
// coincident points whatever the knots); the smoothing still ends.
TEST(NurbsBreaks, CoincidentControlPointsMakeACorner) {
  const POINT3D pts[7] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}};
  NURBS* c = Creer_NURBS(3, pts, 7);
  EXPECT_EQ(Trouve_cassure(c, 4), 5);
  NURBS* out = Enleve_cassures_NURBS(c);
  ASSERT_NE(out, nullptr);
  Free_NURBS(out);
  Free_NURBS(c);
}

TEST(NurbsBreaks, SmoothedRectangleNeverReachesItsCorners) {
  const POINT3D a{0, 0, 0}, b{4, 2, 0};
  NURBS* rect = Rectangle_NURBS(&a, &b, kPlaneXY);
  NURBS* smooth = Enleve_cassures_NURBS(rect);
  ASSERT_NE(smooth, nullptr);
  EXPECT_TRUE(Est_Ferme(smooth));
  for (int k = smooth->degree + 1; k < smooth->numPts; ++k)
    EXPECT_EQ(Multiplicite_Noeud(smooth->knots[k], smooth->knots, smooth->numKnots), 1) << k;
  EXPECT_FALSE(Egal_POINT3D(&smooth->ctrlPts[0], &rect->ctrlPts[0]));  // the seam moved off the corner
  const POINT3D corners[4] = {{0, 0, 0}, {0, 2, 0}, {4, 2, 0}, {4, 0, 0}};
  for (int k = 0; k <= 400; ++k) {
    const auto p = curvePoint(smooth, first(smooth) + (last(smooth) - first(smooth)) * k / 400);
    for (const POINT3D& q : corners) EXPECT_GT(std::hypot(p[0] - q.x, p[1] - q.y), 0.1) << k;
  }
  Free_NURBS(smooth);
  Free_NURBS(rect);
}

// Corners of a degree-1 curve cannot be smoothed by spreading knots: the
// search goes on past each and ends.
TEST(NurbsBreaks, DegreeOneSquareEnds) {
  NURBS* square = Polygon_2_NURBS(kSquare, 4, 1, 1);
  NURBS* out = Enleve_cassures_NURBS(square);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->degree, 1);
  EXPECT_TRUE(Est_Ferme(out));
  Free_NURBS(out);
  Free_NURBS(square);
}

TEST(NurbsBreaks, SmoothingObjects) {
  testkit::WindowScope window;
  const POINT3D a{0, 0, 0}, b{4, 2, 0};
  GEN3D* rect = NURBS_2_REP3D(Rectangle_NURBS(&a, &b, kPlaneXY), 4, nullptr);
  REP3D* smooth = Enleve_cassures_NURBS_REP3D(static_cast<REP3D*>(rect));
  ASSERT_NE(smooth, nullptr);
  EXPECT_EQ(smooth->uDisc, 4);
  EXPECT_NE(smooth->nurbs, static_cast<REP3D*>(rect)->nurbs);
  EXPECT_FALSE(smooth->status & kStatusOpen);
  Free_GEN3D(smooth);
  GEN3D* line = NURBS_2_REP3D(Droite_NURBS(&a, &b, 2, 3), 4, nullptr);
  EXPECT_EQ(Enleve_cassures_NURBS_REP3D(static_cast<REP3D*>(line)), nullptr);
  GEN3D* polyline = testkit::polyline(4);
  EXPECT_EQ(Enleve_cassures_NURBS_REP3D(static_cast<REP3D*>(polyline)), nullptr);
  for (GEN3D* o : {rect, line, polyline}) Free_GEN3D(o);
}

}  // namespace
