// Hidden lines in view space: rows, cuts by facets, crossings of pieces,
// visibility and chains, on polygons and pieces made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geokern/binding.h"
#include "hiddenline.h"
#include "solids.h"

namespace {

using solids::Point;

// Open pools and empty rows for each test, and no progress display.
struct Passes : testing::Test {
  KRUN_InitWait init = _KRUN_InitWait;
  Passes() {
    _KRUN_InitWait = nullptr;
    OpenBoolPools();
    OpenBoolPiecePool(sizeof(EDGE_PIECE), kPiecesPerChunk);
    ResetHiddenRows();
    std::fill(std::begin(gVisibleBuckets), std::end(gVisibleBuckets), nullptr);
    std::fill(std::begin(gHiddenBuckets), std::end(gHiddenBuckets), nullptr);
  }
  ~Passes() override {
    _KRUN_InitWait = init;
    ResetHiddenRows();
    CloseBoolPools();
  }
};

BOOL_VERTEX* vertexAt(const Point& p) {
  BOOL_VERTEX* v = NewBoolVertex(0, 0, nullptr, nullptr);
  std::copy(p.begin(), p.end(), v->point);
  return v;
}

BOOL_POLYGON* polygonOf(const std::vector<Point>& pts) {
  return BoolPolygonFromPoints(reinterpret_cast<const double(*)[3]>(pts.data()), int(pts.size()), nullptr, 0);
}

// A solid of the polygons in order, of the given kind.
BOOL_SOLID* solidOf(const std::vector<BOOL_POLYGON*>& polygons, unsigned kind) {
  BOOL_SOLID* s = BoolSolidFromPolygons(nullptr);
  for (size_t i = polygons.size(); i-- > 0;) {
    polygons[i]->next = s->polygons;
    s->polygons = polygons[i];
  }
  s->kind = kind;
  return s;
}

BOOL_SOLID* chain(std::vector<BOOL_SOLID*> solids) {
  for (size_t i = 0; i + 1 < solids.size(); ++i) solids[i]->next = solids[i + 1];
  return solids.front();
}

// A facet tilted through the plane z = x - at, over x in at +- 0.1 and y in
// 0.4..0.6: a piece along y = 0.5, z = 0 passes through it at x = at.
BOOL_POLYGON* tiltedFacet(double at) {
  return polygonOf({{at - 0.1, 0.4, -0.1}, {at + 0.1, 0.4, 0.1}, {at + 0.1, 0.6, 0.1}, {at - 0.1, 0.6, -0.1}});
}

// Drawn pieces still filed, as (start, end) pairs.
std::vector<std::pair<Point, Point>> filedPieces(const BOOL_POLYGON* owner = nullptr) {
  std::vector<std::pair<Point, Point>> out;
  for (EDGE_PIECE* row : gEdgeBuckets)
    for (EDGE_PIECE* e = row; e; e = e->next)
      if (!e->skip && (!owner || e->owner == owner))
        out.push_back({{e->start->point[0], e->start->point[1], e->start->point[2]},
                       {e->end->point[0], e->end->point[1], e->end->point[2]}});
  return out;
}

std::vector<std::pair<double, double>> spansInX(const std::vector<std::pair<Point, Point>>& pieces) {
  std::vector<std::pair<double, double>> out;
  for (const auto& [a, b] : pieces) out.push_back({std::round(a[0] * 1e6) / 1e6, std::round(b[0] * 1e6) / 1e6});
  std::sort(out.begin(), out.end());
  return out;
}

// ---- rows and cuts by facets --------------------------------------------------------

TEST(HiddenRows, RowOfY) {
  const struct {
    double y;
    int row;
  } rows[] = {{-1, 0}, {0, 2500}, {0.9999, 4999}, {1.5, 4999}, {-3, 0}, {-0.9995, 1}, {NAN, 0}, {INFINITY, 4999}};
  for (const auto& r : rows) EXPECT_EQ(HiddenRow(r.y), r.row) << r.y;
}

struct CutRow {
  const char* name;
  double from, to;            // x of the piece's ends along y = 0.5, z = 0
  std::vector<double> at;     // x of the tilted facets
  std::vector<std::pair<double, double>> pieces;  // (start x, end x), sorted
};

class CutsByFacets : public Passes, public testing::WithParamInterface<CutRow> {};

// Passes 1 and 2 as every row of pieces against every row of facets.
void cutEveryRowByEveryRow() {
  for (int i = 0; i < kHiddenRows; ++i)
    for (int j = 0; j < kHiddenRows; ++j)
      if (gEdgeBuckets[i] && gFacetBuckets[j]) CutPiecesByFacets(gFacetBuckets[j], gEdgeBuckets[i]);
  for (EDGE_PIECE* row : gEdgeBuckets)
    if (row) SplitPiecesAtCuts(row);
}

TEST_P(CutsByFacets, PieceIsReplacedByItsPartsInItsOwnDirection) {
  const CutRow& row = GetParam();
  BOOL_POLYGON* contour = polygonOf({{row.from, 0.5, 0}, {row.to, 0.5, 0}});
  std::vector<BOOL_POLYGON*> facets;
  for (double x : row.at) facets.push_back(tiltedFacet(x));
  BucketFacets(solidOf({contour}, kBoolContours), 0);
  BucketFacets(solidOf(facets, kBoolVolume), 0);
  CutAndSplitPieces();
  EXPECT_EQ(spansInX(filedPieces(contour)), row.pieces);
}

// Random facets and pieces: the rows of facets reaching each row of pieces
// give the cuts of every row against every row, piece for piece.
TEST_F(Passes, RowBucketedCutsEqualEveryRowAgainstEveryRow) {
  std::vector<std::vector<std::pair<Point, Point>>> answers;
  for (int variant = 0; variant < 2; ++variant) {
    ResetHiddenRows();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.1, 1.1), z(-1, 1), d(-0.3, 0.3);
    std::vector<BOOL_POLYGON*> facets, contours;
    for (int k = 0; k < 150; ++k) {
      const Point c = {u(rng), u(rng), z(rng)};
      facets.push_back(polygonOf({{c[0] - 0.2, c[1] - 0.15, c[2] + d(rng)},
                                  {c[0] + 0.2, c[1] - 0.1, c[2] + d(rng)},
                                  {c[0] + d(rng), c[1] + 0.25, c[2] + d(rng)}}));
    }
    for (int k = 0; k < 150; ++k) contours.push_back(polygonOf({{u(rng), u(rng), z(rng)}, {u(rng), u(rng), z(rng)}}));
    BucketFacets(solidOf(facets, kBoolVolume), 1);
    BucketFacets(solidOf(contours, kBoolContours), 1);
    if (variant == 0) CutAndSplitPieces();
    else cutEveryRowByEveryRow();
    auto pieces = filedPieces();
    std::sort(pieces.begin(), pieces.end());
    answers.push_back(pieces);
  }
  EXPECT_GT(answers[0].size(), 600u) << "the facets cut many pieces";
  EXPECT_EQ(answers[0], answers[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutsByFacets,
    testing::Values(CutRow{"Forward", 0, 1, {0.2, 0.6}, {{0, 0.2}, {0.2, 0.6}, {0.6, 1}}},
                    CutRow{"Backward", 1, 0, {0.2, 0.6}, {{0.2, 0}, {0.6, 0.2}, {1, 0.6}}},
                    CutRow{"CutAtTheEndIsNoCut", 0, 0.2, {0.2}, {{0, 0.2}}},
                    CutRow{"CutAtTheStartIsNoCut", 0.2, 1, {0.2}, {{0.2, 1}}},
                    CutRow{"FacetBesideThePiece", 0, 1, {1.5}, {{0, 1}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Passes, PiecesOutsideTheViewSquareAreDropped) {
  const struct {
    Point a, b;
    bool filed;
  } rows[] = {{{0, 1.2, 0}, {0, 1.5, 0}, false},  {{0, 0.9, 0}, {0, 1.5, 0}, true},
              {{0, -1.5, 0}, {0, -1.2, 0}, false}, {{1.1, 0, 0}, {1.3, 0.1, 0}, false},
              {{-1.3, 0, 0}, {-1.1, 0, 0}, false}, {{-1.3, 0, 0}, {1.3, 0.2, 0}, true}};
  for (const auto& r : rows) {
    ResetHiddenRows();
    BucketEdgePiece(NewEdgePiece(0, nullptr, vertexAt(r.a), vertexAt(r.b), nullptr));
    EXPECT_EQ(filedPieces().size(), r.filed ? 1u : 0u) << r.a[1] << " " << r.b[1];
  }
}

// The quad (0,0)-(1,0)-(1,1)-(0,1) in two triangles: the diagonal is drawn
// once, and not at all when its object edge carries a tag.
TEST_F(Passes, SharedDiagonalOnceAndTaggedSidesSkipped) {
  for (int tagged : {0, 1}) {
    ResetHiddenRows();
    BOOL_POLYGON* a = polygonOf({{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}});
    BOOL_POLYGON* b = polygonOf({{0, 0, 0}, {0.5, 0.5, 0}, {0, 0.5, 0}});
    // The diagonal leaves the third vertex of a and the first of b.
    a->ring->next->next->edgeTag = tagged;
    b->ring->edgeTag = tagged;
    BucketFacets(solidOf({a, b}, kBoolVolume), 1);
    EXPECT_EQ(filedPieces().size(), tagged ? 4u : 5u);
  }
}

TEST_F(Passes, DegenerateFacetNeitherDrawsNorHides) {
  BOOL_POLYGON* flat = polygonOf({{0, 0, 0}, {0.5, 0.5, 0}, {1, 1, 0}});
  EXPECT_EQ(PrepareHiddenPolygon(flat, 1, 1), 0);
  EXPECT_TRUE(filedPieces().empty());
}

TEST(HiddenRows, SegmentPlaneCutCodes) {
  const double plane[4] = {0, 0, 1, -0.5};  // z = 0.5
  const struct {
    Point a, b;
    int code;
  } rows[] = {{{0, 0, 0}, {0, 0, 1}, 3}, {{0, 0, 0.5}, {0, 0, 1}, 1}, {{0, 0, 0}, {0, 0, 0.5}, 2},
              {{0, 0, 0}, {0, 0, 0.4}, 0}, {{0, 0, 0}, {1, 0, 0}, 0}};
  for (const auto& r : rows) {
    double x[3];
    EXPECT_EQ(SegmentPlaneCut(r.a.data(), r.b.data(), plane, x), r.code);
  }
}

// ---- inside a facet ---------------------------------------------------------------

// The L of corners (0,0) (2,0) (2,1) (1,1) (1,2) (0,2), either way round.
TEST_F(Passes, InsideAnyLShapedFacetInEitherDirection) {
  std::vector<Point> l = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  const struct {
    Point p;
    int inside;
  } rows[] = {{{0.5, 0.5, 0}, 1}, {{1.5, 0.5, 0}, 1}, {{0.5, 1.5, 0}, 1}, {{1.5, 1.5, 0}, 0},  // the notch
              {{1, 1.5, 0}, 1},   {{1.5, 1, 0}, 1},   {{1, 1, 0}, 1},     {{2, 0, 0}, 1},
              {{2.5, 0.5, 0}, 0}, {{-0.1, 1, 0}, 0},  {{1.1, 1.9, 0}, 0}, {{0, 1, 0}, 1}};
  for (int reversed : {0, 1}) {
    if (reversed) std::reverse(l.begin(), l.end());
    BOOL_POLYGON* f = polygonOf(l);
    PrepareHiddenPolygon(f, 1, 0);
    for (const auto& r : rows)
      EXPECT_EQ(IsInsideBoolPolygonXY(r.p.data(), f), r.inside) << r.p[0] << "," << r.p[1] << " reversed " << reversed;
  }
}

// On convex facets the answer is the one of the side test (every side keeps
// the point on its left), away from the sides themselves.
TEST_F(Passes, InsideAgreesWithTheSideTestOnConvexFacets) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 50; ++trial) {
    const int n = 3 + trial % 6;
    std::vector<double> angles;
    for (int k = 0; k < n; ++k) angles.push_back(std::atan2(u(rng), u(rng)));
    std::sort(angles.begin(), angles.end());
    std::vector<Point> pts;
    for (double a : angles) pts.push_back({0.8 * std::cos(a), 0.8 * std::sin(a), 0});
    BOOL_POLYGON* f = polygonOf(pts);
    if (!PrepareHiddenPolygon(f, 1, 0)) continue;
    for (int i = 0; i < 200; ++i) {
      const Point p = {u(rng), u(rng), 0};
      int bySides = 1;
      double nearest = 1;
      for (int k = 0; k < n; ++k) {
        const Point& a = pts[size_t(k)];
        const Point& b = pts[size_t((k + 1) % n)];
        const double cross = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
        nearest = std::min(nearest, std::fabs(cross) / std::hypot(b[0] - a[0], b[1] - a[1]));
        if (cross < 0) bySides = 0;
      }
      if (nearest < 1e-6) continue;
      EXPECT_EQ(IsInsideBoolPolygonXY(p.data(), f), bySides);
    }
  }
}

// ---- crossings of pieces ------------------------------------------------------------

struct CrossRow {
  const char* name;
  Point p0, p1, q0, q1;
  size_t pParts, qParts;
};

class Crossings : public Passes, public testing::WithParamInterface<CrossRow> {};

TEST_P(Crossings, OnlyTheFartherPieceIsCut) {
  const CrossRow& r = GetParam();
  BOOL_POLYGON* p = polygonOf({r.p0, r.p1});
  BOOL_POLYGON* q = polygonOf({r.q0, r.q1});
  HiddenIntersections(solidOf({p, q}, kBoolContours), 1);
  EXPECT_EQ(filedPieces(p).size(), r.pParts);
  EXPECT_EQ(filedPieces(q).size(), r.qParts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Crossings,
    testing::Values(CrossRow{"XBackAtDepth0", {-0.5, -0.5, 0}, {0.5, 0.5, 0}, {0.5, -0.5, 1}, {-0.5, 0.5, 1}, 2, 1},
                    CrossRow{"XFrontAtDepth1", {-0.5, -0.5, 1}, {0.5, 0.5, 1}, {0.5, -0.5, 0}, {-0.5, 0.5, 0}, 1, 2},
                    CrossRow{"TBarBehind", {-0.5, 0, 0}, {0.5, 0, 0}, {0, -0.5, 1}, {0, 0, 1}, 2, 1},
                    CrossRow{"TStemBehind", {-0.5, 0, 1}, {0.5, 0, 1}, {0, -0.5, 0}, {0, 0, 0}, 1, 1},
                    CrossRow{"Parallel", {-0.5, 0, 0}, {0.5, 0.1, 0}, {-0.5, 0.2, 1}, {0.5, 0.3, 1}, 1, 1},
                    CrossRow{"CollinearOverlap", {-0.5, 0, 0}, {0.3, 0, 0}, {-0.2, 0, 1}, {0.5, 0, 1}, 1, 1},
                    CrossRow{"EqualDepths", {-0.5, -0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, -0.5, 0.5}, {-0.5, 0.5, 0.5}, 1, 1},
                    CrossRow{"ApartPieces", {0.1, 0.2, 0}, {0.3, 0.7, 0}, {-0.9, 0.8, 1}, {-0.8, 0.9, 1}, 1, 1}),
    [](const auto& info) { return info.param.name; });

// One piece in front of 100000 others crossing it, and one behind 2000
// others: every far piece is cut once, and the work list keeps the stack
// flat however many crossings a piece has.
TEST_F(Passes, LongPiecesCrossingManyOthers) {
  const struct {
    int others;
    double frontDepth, othersDepth;
  } rows[] = {{100000, 1, 0}, {2000, 0, 1}};
  for (const auto& r : rows) {
    ResetHiddenRows();
    BOOL_POLYGON* owner = polygonOf({{0, 0, 0}, {1, 0, 0}});
    // The others stand in one row, filed as the sweep leaves them.
    const int row = HiddenRow(-0.5);
    for (int k = 0; k < r.others; ++k) {
      const double x = -0.9 + 1.8 * (k + 0.5) / r.others;
      EDGE_PIECE* e = NewEdgePiece(0, owner, vertexAt({x, -0.5, r.othersDepth}), vertexAt({x, 0.5, r.othersDepth}),
                                   gEdgeBuckets[row]);
      gEdgeBuckets[row] = e;
    }
    gSweepLow = row;
    gSweepFront = gSweepTop = HiddenRow(0);
    BOOL_POLYGON* longOwner = polygonOf({{0, 0, 0}, {1, 0, 0}});
    CrossEdgePiece(NewEdgePiece(0, longOwner, vertexAt({-0.95, 0, r.frontDepth}), vertexAt({0.95, 0, r.frontDepth}),
                                nullptr));
    const bool othersCut = r.othersDepth < r.frontDepth;
    EXPECT_EQ(filedPieces(owner).size(), size_t(r.others) * (othersCut ? 2 : 1));
    EXPECT_EQ(filedPieces(longOwner).size(), othersCut ? 1u : size_t(r.others) + 1);
  }
}

// ---- visibility and chains ------------------------------------------------------------

// Counts of points of the chains of one table.
std::vector<int> chainSizes(BOOL_POLYGON* list) {
  std::vector<int> out;
  for (BOOL_POLYGON* p = list; p; p = p->next) {
    int n = 0;
    for (BOOL_VERTEX* v = p->ring; v; v = v->next) ++n;
    out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Passes, PieceInAFacetsOwnPlaneStaysVisible) {
  BOOL_POLYGON* f = polygonOf({{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}});
  BucketFacets(solidOf({f}, kBoolVolume), 0);
  const struct {
    Point a, b;
    int visible;
  } rows[] = {{{-0.2, 0, 0}, {0.2, 0.1, 0}, 1},
              {{-0.2, 0, -0.01}, {0.2, 0.1, -0.01}, 0},
              // Just behind the facet: the raise towards the eye keeps the
              // first visible, the margin the second; the third is past both.
              {{-0.2, 0, -0.0025}, {0.2, 0.1, -0.0025}, 1},
              {{-0.2, 0, -0.0035}, {0.2, 0.1, -0.0035}, 1},
              {{-0.2, 0, -0.0045}, {0.2, 0.1, -0.0045}, 0},
              {{0.6, 0, -1}, {0.7, 0.1, -1}, 1},
              {{-0.2, 0, 0.5}, {0.2, 0.1, 0.5}, 1}};
  for (const auto& r : rows) {
    EDGE_PIECE* e = NewEdgePiece(0, nullptr, vertexAt(r.a), vertexAt(r.b), nullptr);
    EXPECT_EQ(IsPieceVisible(HiddenRow(r.a[1]), e, gFacetBuckets), r.visible) << r.a[2];
  }
}

// A piece left on its own goes through every pass unchanged.
TEST_F(Passes, LonePieceGoesThroughUnchanged) {
  BOOL_POLYGON* p = polygonOf({{0.1, 0.2, 0}, {0.3, 0.7, 0}});
  HiddenIntersections(solidOf({p}, kBoolContours), 1);
  const auto pieces = filedPieces(p);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].first, (Point{0.1, 0.2, 0}));
  EXPECT_EQ(pieces[0].second, (Point{0.3, 0.7, 0}));
}

TEST_F(Passes, FacetBelowTheRowIsDroppedForGood) {
  BOOL_POLYGON* f = polygonOf({{-0.5, -0.9, 1}, {0.5, -0.9, 1}, {0.5, -0.8, 1}, {-0.5, -0.8, 1}});
  BucketFacets(solidOf({f}, kBoolVolume), 0);
  const int facetRow = HiddenRow(-0.9);
  ASSERT_EQ(gFacetBuckets[facetRow], f);
  EDGE_PIECE* high = NewEdgePiece(0, nullptr, vertexAt({0, 0.5, 0}), vertexAt({0, 0.6, 0}), nullptr);
  EXPECT_EQ(IsPieceVisible(HiddenRow(0.5), high, gFacetBuckets), 1);
  EXPECT_EQ(gFacetBuckets[facetRow], nullptr);
}

TEST_F(Passes, SquareOutlineComesOutAsTwoOrMorePolylines) {
  BOOL_POLYGON* f = polygonOf({{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}});
  f->source = reinterpret_cast<GEN3D*>(f);
  HiddenIntersections(solidOf({f}, kBoolVolume), 1);
  BOOL_POLYGON *visible = nullptr, *hidden = nullptr;
  SortVisiblePieces(&visible, &hidden, 1);
  const std::vector<int> sizes = chainSizes(visible);
  EXPECT_GE(sizes.size(), 2u);
  int points = 0;
  for (int n : sizes) points += n - 1;
  EXPECT_EQ(points, 4) << "four sides in all";
  EXPECT_EQ(hidden, nullptr);
  EXPECT_EQ(visible->source, reinterpret_cast<GEN3D*>(f));
}

// From (0,0), the piece to (0.1,0.1) can go on straight to (0.2,0.2) or turn
// to (0.1,0.3): the straight one first; a zero-length piece met on the way
// (filed last: first in its row) is skipped; with wantHidden 0 nothing
// hidden is chained.
TEST_F(Passes, ChainsTakeTheStraightContinuationFirst) {
  BOOL_POLYGON* owner = polygonOf({{0, 0, 0}, {1, 0, 0}});
  const std::vector<std::pair<Point, Point>> pieces = {{{0, 0, 0}, {0.1, 0.1, 0}},
                                                       {{0.1, 0.1, 0}, {0.1, 0.3, 0}},
                                                       {{0.1, 0.1, 0}, {0.2, 0.2, 0}},
                                                       {{0.2, 0.2, 0}, {0.3, 0.3, 0}},
                                                       {{0.1, 0.1, 0}, {0.1, 0.1, 0}}};
  for (const auto& [a, b] : pieces) BucketPieceByStart(NewEdgePiece(0, owner, vertexAt(a), vertexAt(b), nullptr), gVisibleBuckets);
  BOOL_POLYGON* chains = ChainPieces(gVisibleBuckets);
  ASSERT_TRUE(chains);
  const std::vector<Point> first = solids::pointsOf(chains->ring);
  EXPECT_EQ(first.size(), 4u);
  EXPECT_DOUBLE_EQ(first.back()[0], 0.3);
  EXPECT_EQ(chainSizes(chains), (std::vector<int>{2, 4}));

  const double a[3] = {0, 0, 0}, b[3] = {0.1, 0, 0}, c[3] = {0.2, 0, 0}, d[3] = {0.2, 0.2, 0}, e[3] = {0.2, 0.2, 0};
  EXPECT_EQ(IsStraightContinuation(a, b, c), 0) << "along an axis: only a second choice";
  EXPECT_EQ(IsStraightContinuation(a, c, d), 0);
  EXPECT_EQ(IsStraightContinuation(c, d, e), 1) << "no step";

  BOOL_POLYGON* f = polygonOf({{-0.5, -0.5, 1}, {0.5, -0.5, 1}, {0.5, 0.5, 1}, {-0.5, 0.5, 1}});
  BOOL_POLYGON* behind = polygonOf({{-0.2, 0, 0}, {0.2, 0.1, 0}});
  HiddenIntersections(chain({solidOf({f}, kBoolVolume), solidOf({behind}, kBoolContours)}), 0);
  BOOL_POLYGON *visible = nullptr, *hidden = nullptr;
  SortVisiblePieces(&visible, &hidden, 0);
  EXPECT_EQ(visible, nullptr);
  EXPECT_EQ(hidden, nullptr);
}

// A chain goes round a corner when no piece goes on straight: the two
// sides of an L are one polyline.
TEST_F(Passes, ChainsTurnCornersWhenNothingGoesOnStraight) {
  BOOL_POLYGON* owner = polygonOf({{0, 0, 0}, {1, 0, 0}});
  const std::vector<std::pair<Point, Point>> pieces = {{{0, 0, 0}, {0.1, 0.05, 0}}, {{0.1, 0.05, 0}, {0.1, 0.3, 0}}};
  for (const auto& [a, b] : pieces) BucketPieceByStart(NewEdgePiece(0, owner, vertexAt(a), vertexAt(b), nullptr), gVisibleBuckets);
  EXPECT_EQ(chainSizes(ChainPieces(gVisibleBuckets)), (std::vector<int>{3}));
}

}  // namespace
