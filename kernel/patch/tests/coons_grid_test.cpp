// Coons point grids judged by laws any correct Coons surface obeys (the
// boundaries met exactly, affine combinations keeping planes, the bilinear
// surface of straight sides with linear blending), the corner and tangent
// rules of the grid routines, the refusals that keep them from dividing by
// zero or overrunning a caller's grid, and quadrilateral meshes from grids.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/bezier.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/patch.h"
#include "geokern/window.h"
#include "coons_fixtures.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using coonstest::dist;
using coonstest::lerp;
using coonstest::rep;

// rows x columns points, point (r, c) at (c, r, r * c).
struct Grid {
  std::vector<POINT3D> block;
  std::vector<POINT3D*> rows;
  Grid(int rowCount, int rowLength) : block(static_cast<size_t>(rowCount * rowLength)), rows(static_cast<size_t>(rowCount)) {
    for (int r = 0; r < rowCount; ++r) {
      rows[static_cast<size_t>(r)] = &block[static_cast<size_t>(r * rowLength)];
      for (int c = 0; c < rowLength; ++c) rows[static_cast<size_t>(r)][c] = {float(c), float(r), float(r * c)};
    }
  }
};

struct MeshRow {
  const char* name;
  int rowCount, rowLength;
  int quads, edges;
};

class RectMesh : public ::testing::TestWithParam<MeshRow> {};

TEST_P(RectMesh, CountsLayoutAndEdgeOrder) {
  const MeshRow& row = GetParam();
  testkit::WindowScope window;
  Grid grid(row.rowCount, row.rowLength);
  testkit::ObjectPtr mesh(RectMeshREP3D(grid.rows.data(), row.rowCount, row.rowLength));
  REP3D* m = rep(mesh.get());
  ASSERT_EQ(m->numPts, row.rowCount * row.rowLength);
  EXPECT_EQ(m->gridRow, row.rowLength);
  EXPECT_EQ(m->numFacets, row.quads);
  ASSERT_EQ(m->numEdges, row.edges);
  EXPECT_TRUE(testkit::isValidMesh(m));
  for (int k = 0; k < m->numPts; ++k) EXPECT_EQ(m->points[k].z, grid.block[static_cast<size_t>(k)].z);
  // First quad [4, 0, 1, L + 1, L]; the first across edge runs from the
  // second row to the first.
  const int L = row.rowLength;
  EXPECT_EQ(std::vector<int>(m->facets, m->facets + 5), (std::vector<int>{4, 0, 1, L + 1, L}));
  EXPECT_EQ(m->edges[L - 1].first, L);
  EXPECT_EQ(m->edges[L - 1].second, 0);
  // The last edge lies along the last row.
  const EDGE last = m->edges[row.edges - 1];
  EXPECT_EQ(last.first, row.rowCount * L - 2);
  EXPECT_EQ(last.second, row.rowCount * L - 1);
  EXPECT_FLOAT_EQ(m->box.xmax, float(L - 1));
  EXPECT_FLOAT_EQ(m->box.ymax, float(row.rowCount - 1));
}

INSTANTIATE_TEST_SUITE_P(Rows, RectMesh,
                         ::testing::Values(MeshRow{"twoRows", 2, 6, 5, 3 * 6 - 2},
                                           MeshRow{"threeByFive", 3, 5, 8, 22},
                                           MeshRow{"fourByTwo", 4, 2, 3, 10}),
                         [](const auto& info) { return info.param.name; });

// ---- Coons grids -----------------------------------------------------------------------

// The four boundaries of a grid of rows x columns: first and last column
// (rows points), first and last row (columns points), corners shared.
struct Boundary {
  std::vector<POINT3D> firstCol, lastCol, firstRow, lastRow;
};

// Straight sides of the quadrilateral p00 (row 0, column 0), p0m, pn0, pnm.
Boundary straightSides(POINT3D p00, POINT3D p0m, POINT3D pn0, POINT3D pnm, int rows, int columns) {
  Boundary b;
  for (int i = 0; i < rows; ++i) {
    b.firstCol.push_back(lerp(p00, pn0, double(i) / (rows - 1)));
    b.lastCol.push_back(lerp(p0m, pnm, double(i) / (rows - 1)));
  }
  for (int j = 0; j < columns; ++j) {
    b.firstRow.push_back(lerp(p00, p0m, double(j) / (columns - 1)));
    b.lastRow.push_back(lerp(pn0, pnm, double(j) / (columns - 1)));
  }
  return b;
}

// Wavy sides in the plane z = 0.5 x - 0.25 y + 1 over the unit square scaled.
Boundary planarWavy(int rows, int columns) {
  auto at = [](double x, double y) { return POINT3D{float(x), float(y), float(0.5 * x - 0.25 * y + 1)}; };
  Boundary b;
  for (int i = 0; i < rows; ++i) {
    const double t = double(i) / (rows - 1);
    b.firstCol.push_back(at(0.3 * std::sin(3 * t), 4 * t));
    b.lastCol.push_back(at(6 + 0.5 * std::sin(5 * t), 4 * t));
  }
  for (int j = 0; j < columns; ++j) {
    const double s = double(j) / (columns - 1);
    b.firstRow.push_back(at(b.firstCol.front().x + s * (b.lastCol.front().x - b.firstCol.front().x), -0.7 * std::sin(3.14159265 * s)));
    b.lastRow.push_back(at(b.firstCol.back().x + s * (b.lastCol.back().x - b.firstCol.back().x), 4 + 0.4 * std::sin(6 * s) * s * (1 - s)));
  }
  b.firstRow.front() = b.firstCol.front();
  b.firstRow.back() = b.lastCol.front();
  b.lastRow.front() = b.firstCol.back();
  b.lastRow.back() = b.lastCol.back();
  return b;
}

struct GridPtr {
  POINT3D** g = nullptr;
  ~GridPtr() {
    if (g) {
      Free(g[0]);
      Free(g);
    }
  }
};

POINT3D** coons3D(const Boundary& b, int code) {
  return Reseau_Coons_3D(b.firstCol.data(), b.lastCol.data(), b.firstRow.data(), b.lastRow.data(),
                         int(b.firstCol.size()), int(b.firstRow.size()), code, code);
}

::testing::AssertionResult meetsBoundary(POINT3D* const* g, const Boundary& b) {
  const int rows = int(b.firstCol.size()), cols = int(b.firstRow.size());
  for (int i = 0; i < rows; ++i)
    if (std::memcmp(&g[i][0], &b.firstCol[size_t(i)], sizeof(POINT3D)) ||
        std::memcmp(&g[i][cols - 1], &b.lastCol[size_t(i)], sizeof(POINT3D)))
      return ::testing::AssertionFailure() << "column end at row " << i;
  for (int j = 0; j < cols; ++j)
    if (std::memcmp(&g[0][j], &b.firstRow[size_t(j)], sizeof(POINT3D)) ||
        std::memcmp(&g[rows - 1][j], &b.lastRow[size_t(j)], sizeof(POINT3D)))
      return ::testing::AssertionFailure() << "row end at column " << j;
  return ::testing::AssertionSuccess();
}

// Every code: the boundaries are met exactly, and the interior of planar
// boundaries stays in their plane (the Coons weights sum to one).
class CoonsCodes : public ::testing::TestWithParam<int> {};

TEST_P(CoonsCodes, MeetBoundariesAndKeepPlanes) {
  const Boundary b = planarWavy(7, 9);
  GridPtr grid{coons3D(b, GetParam())};
  ASSERT_NE(grid.g, nullptr);
  EXPECT_TRUE(meetsBoundary(grid.g, b));
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 9; ++j) {
      const POINT3D& p = grid.g[i][j];
      EXPECT_NEAR(p.z, 0.5 * p.x - 0.25 * p.y + 1, 1e-5) << i << "," << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, CoonsCodes, ::testing::Values(0, 1, 2, 3, 7));

// With linear blending four straight sides of a skew quadrilateral give its
// bilinear surface, and a planar parallelogram evenly spaced rows.
TEST(CoonsGrid, LinearBlendingOfStraightSidesIsBilinear) {
  const POINT3D p00{0, 0, 0}, p0m{4, 1, 2}, pn0{-1, 3, 1}, pnm{5, 5, -3};
  const int rows = 6, cols = 8;
  const Boundary b = straightSides(p00, p0m, pn0, pnm, rows, cols);
  GridPtr grid{coons3D(b, 1)};
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const double u = double(i) / (rows - 1), v = double(j) / (cols - 1);
      const POINT3D expect = lerp(lerp(p00, p0m, v), lerp(pn0, pnm, v), u);
      EXPECT_LT(dist(grid.g[i][j], expect), 1e-5) << i << "," << j;
    }
  const POINT3D q00{0, 0, 0}, q0m{3, 0, 0}, qn0{1, 2, 0}, qnm{4, 2, 0};
  const Boundary para = straightSides(q00, q0m, qn0, qnm, rows, cols);
  GridPtr flat{coons3D(para, 1)};
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      EXPECT_FLOAT_EQ(flat.g[i][j].z, 0.f);
      EXPECT_NEAR(flat.g[i][j].y, 2.0 * i / (rows - 1), 1e-5);
    }
}

// Codes 2 and 3 share the boundary, not the interior; code 2 is not
// symmetric: reversing the rows does not reverse its grid.
TEST(CoonsGrid, QuadraticAndHermiteShareOnlyTheBoundary) {
  const Boundary b = straightSides({0, 0, 0}, {4, 0, 1}, {0, 4, 2}, {4, 4, -1}, 5, 5);
  Boundary curved = b;
  for (int i = 1; i < 4; ++i) curved.lastCol[size_t(i)].z += 2;
  GridPtr quadratic{coons3D(curved, 2)}, hermite{coons3D(curved, 3)};
  EXPECT_TRUE(meetsBoundary(quadratic.g, curved));
  EXPECT_TRUE(meetsBoundary(hermite.g, curved));
  EXPECT_GT(dist(quadratic.g[2][2], hermite.g[2][2]), 1e-3);
  // The flipped boundary: first and last column exchanged.
  Boundary flipped = curved;
  std::swap(flipped.firstCol, flipped.lastCol);
  for (auto* row : {&flipped.firstRow, &flipped.lastRow}) std::reverse(row->begin(), row->end());
  GridPtr quadraticFlipped{coons3D(flipped, 2)}, hermiteFlipped{coons3D(flipped, 3)};
  EXPECT_LT(dist(hermite.g[2][1], hermiteFlipped.g[2][3]), 1e-5);
  EXPECT_GT(dist(quadratic.g[2][1], quadraticFlipped.g[2][3]), 1e-3);
}

// The first row's corners are read from the column lists: a first row that
// disagrees at its corner keeps its point on the boundary while the interior
// follows the column's.
TEST(CoonsGrid, FirstRowCornersComeFromTheColumns) {
  Boundary b = straightSides({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, 3, 3);
  Boundary moved = b;
  moved.firstRow[0] = {0, 0, 5};
  GridPtr plain{coons3D(b, 1)}, grid{coons3D(moved, 1)};
  EXPECT_FLOAT_EQ(grid.g[0][0].z, 5.f);
  // P(1,1) gains F0 * firstRow[1] ... the moved corner enters nowhere.
  EXPECT_EQ(std::memcmp(&grid.g[1][1], &plain.g[1][1], sizeof(POINT3D)), 0);
  // Moving the column's corner instead moves the interior.
  Boundary column = b;
  column.firstCol[0] = {0, 0, 4};
  GridPtr byColumn{coons3D(column, 1)};
  EXPECT_FLOAT_EQ(byColumn.g[0][0].z, 0.f);
  EXPECT_NEAR(byColumn.g[1][1].z, -0.25 * 4, 1e-6);
}

// A sub-block is filled in place: the same points as a grid of its own,
// nothing written outside it.
TEST(CoonsGrid, SubBlockFillsOnlyItsRowsAndColumns) {
  const Boundary b = planarWavy(3, 4);
  GridPtr alone{coons3D(b, 2)};
  const POINT3D sentinel{-9, -9, -9};
  std::vector<POINT3D> block(6 * 7, sentinel);
  std::vector<POINT3D*> rows;
  for (int r = 0; r <= 6; ++r) rows.push_back(block.data() + 7 * r);
  GeneralCoonsPts(rows.data(), 2, 1, b.firstCol.data(), b.lastCol.data(), b.firstRow.data(), b.lastRow.data(), 3, 4,
                  [](double t) { return (1 - t) * (1 - t); }, [](double t) { return 2 * t - t * t; },
                  [](double t) { return (1 - t) * (1 - t); }, [](double t) { return 2 * t - t * t; });
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 7; ++c) {
      const POINT3D& p = rows[size_t(r)][c];
      const bool inside = r >= 2 && r < 5 && c >= 1 && c < 5;
      if (inside) EXPECT_LT(dist(p, alone.g[r - 2][c - 1]), 1e-6) << r << "," << c;
      else EXPECT_EQ(std::memcmp(&p, &sentinel, sizeof p), 0) << r << "," << c;
    }
}

TEST(CoonsGrid, CountsBelowOneAreRefused) {
  const Boundary b = straightSides({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 2, 2);
  errSetStrError("");
  EXPECT_EQ(Reseau_Coons_3D(b.firstCol.data(), b.lastCol.data(), b.firstRow.data(), b.lastRow.data(), 0, 2, 1, 1),
            nullptr);
  EXPECT_STRNE(errGetLongError(), "");
  // Two rows: the boundaries alone, nothing divided.
  GridPtr two{coons3D(b, 3)};
  EXPECT_TRUE(meetsBoundary(two.g, b));
}

// The flat-grid variant over point lists is the same surface as the row-table
// one; over Bezier poles its boundaries are the window table's samples.
TEST(CoonsBezier, PointListsGiveTheCoonsSurface) {
  const Boundary b = planarWavy(5, 7);
  for (int code : {1, 2, 3}) {
    std::vector<POINT3D> flat(5 * 7);
    Reseau_Coons_Bezier(flat.data(), b.firstRow.data(), b.lastRow.data(), b.firstCol.data(), b.lastCol.data(), 7, 5,
                        code + 1, code, 0);
    GridPtr grid{Reseau_Coons_3D(b.firstCol.data(), b.lastCol.data(), b.firstRow.data(), b.lastRow.data(), 5, 7,
                                 code, code + 1)};
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 7; ++c) EXPECT_LT(dist(flat[size_t(r * 7 + c)], grid.g[r][c]), 1e-5) << code;
  }
}

struct PolesCase {
  const char* name;
  int table;       // Init_lissage steps; 0 for no window
  int rowLength, rowCount;
  bool written;
};

class CoonsBezierPoles : public ::testing::TestWithParam<PolesCase> {};

TEST_P(CoonsBezierPoles, WriteOnlyWhatTheTableFits) {
  const PolesCase& k = GetParam();
  testkit::WindowScope window;
  WINDOW3D* saved = gWindow;
  if (k.table) Init_lissage(k.table);
  else gWindow = nullptr;
  const POINT3D firstRow[4] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}};
  const POINT3D lastRow[4] = {{0, 3, 0}, {1, 3, -1}, {2, 3, 0}, {3, 3, 0}};
  const POINT3D firstCol[4] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 1}, {0, 3, 0}};
  const POINT3D lastCol[4] = {{3, 0, 0}, {3, 1, 0}, {3, 2, 2}, {3, 3, 0}};
  const POINT3D sentinel{-7, -7, -7};
  std::vector<POINT3D> grid(size_t(k.rowLength * k.rowCount) + 4, sentinel);
  errSetStrError("");
  Reseau_Coons_Bezier(grid.data(), firstRow, lastRow, firstCol, lastCol, k.rowLength, k.rowCount, 3, 3, 1);
  gWindow = saved;
  if (!k.written) {
    for (const POINT3D& p : grid) EXPECT_EQ(std::memcmp(&p, &sentinel, sizeof p), 0);
    EXPECT_STRNE(errGetLongError(), "");
    return;
  }
  const int e = k.rowLength, f = k.rowCount;
  for (size_t i = size_t(e * f); i < grid.size(); ++i) EXPECT_EQ(std::memcmp(&grid[i], &sentinel, sizeof sentinel), 0);
  for (int c = 0; c < e; ++c) {
    POINT3D on;
    BezierCurvePoint(&on, firstRow, 3, double(c) / (e - 1));
    EXPECT_LT(dist(grid[size_t(c)], on), 1e-5);
    BezierCurvePoint(&on, lastRow, 3, double(c) / (e - 1));
    EXPECT_LT(dist(grid[size_t((f - 1) * e + c)], on), 1e-5);
  }
  for (int r = 0; r < f; ++r) {
    POINT3D on;
    BezierCurvePoint(&on, lastCol, 3, double(r) / (f - 1));
    EXPECT_LT(dist(grid[size_t(r * e + e - 1)], on), 1e-5);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CoonsBezierPoles,
                         ::testing::Values(PolesCase{"TableFits", 5, 6, 6, true},
                                           PolesCase{"TableTooLong", 8, 6, 6, false},
                                           PolesCase{"TableTooShort", 3, 6, 6, false},
                                           PolesCase{"RowsAndColumnsDiffer", 5, 6, 5, false},
                                           PolesCase{"NoWindow", 0, 6, 6, false}),
                         [](const auto& info) { return info.param.name; });

// The weighted net blends the weights like the points: equal weights stay
// equal inside, and with unit weights its points are the 3D grid's.
TEST(CoonsNet, WeightsBlendLikePoints) {
  const Boundary b = planarWavy(5, 6);
  const std::vector<double> unitRows(5, 1.0), unitCols(6, 1.0), halfRows(5, 0.5), halfCols(6, 0.5);
  for (int code : {1, 2, 3}) {
    POINT4D** net = Reseau_Coons_4D(b.firstCol.data(), unitRows.data(), b.lastCol.data(), unitRows.data(),
                                    b.firstRow.data(), unitCols.data(), b.lastRow.data(), unitCols.data(), 5, 6, code,
                                    code);
    GridPtr grid{coons3D(b, code)};
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(net[i][j].w, 1.0, 1e-6);
        EXPECT_LT(dist({net[i][j].x, net[i][j].y, net[i][j].z}, grid.g[i][j]), 1e-5);
      }
    Free(net[0]);
    Free(net);
  }
  // Unweighted coordinates: the corner of a half-weight column keeps its
  // point, the weight varies across.
  POINT4D** net = Reseau_Coons_4D(b.firstCol.data(), halfRows.data(), b.lastCol.data(), unitRows.data(),
                                  b.firstRow.data(), unitCols.data(), b.lastRow.data(), unitCols.data(), 5, 6, 1, 1);
  EXPECT_FLOAT_EQ(net[2][0].x, b.firstCol[2].x);
  EXPECT_FLOAT_EQ(net[2][0].w, 0.5f);
  EXPECT_GT(net[2][1].w, 0.5f);
  EXPECT_LT(net[2][1].w, 1.0f);
  Free(net[0]);
  Free(net);
}

// ---- Bicubic Hermite grid ---------------------------------------------------------------

TEST(CoonsHermite, ZeroTangentListsGetTheirEndsFromTheBoundaries) {
  const Boundary b = planarWavy(6, 5);
  std::vector<POINT3D> TA(6), TB(6), TC(5), TD(5);
  GridPtr grid{Reseau_Coons_Hermite(b.firstCol.data(), b.lastCol.data(), b.firstRow.data(), b.lastRow.data(),
                                    TA.data(), TB.data(), TC.data(), TD.data(), 6, 5)};
  ASSERT_NE(grid.g, nullptr);
  EXPECT_TRUE(meetsBoundary(grid.g, b));
  auto minus = [](POINT3D a, POINT3D c) { return POINT3D{a.x - c.x, a.y - c.y, a.z - c.z}; };
  const struct {
    POINT3D got, expect;
  } ends[] = {{TA[0], minus(b.firstRow[1], b.firstRow[0])}, {TA[5], minus(b.lastRow[1], b.lastRow[0])},
              {TB[0], minus(b.firstRow[4], b.firstRow[3])}, {TB[5], minus(b.lastRow[4], b.lastRow[3])},
              {TC[0], minus(b.firstCol[1], b.firstCol[0])}, {TC[4], minus(b.lastCol[1], b.lastCol[0])},
              {TD[0], minus(b.firstCol[5], b.firstCol[4])}, {TD[4], minus(b.lastCol[5], b.lastCol[4])}};
  for (const auto& e : ends) EXPECT_LT(dist(e.got, e.expect), 1e-6);
  // Inner entries stay zero; planar data (tangents in the plane) keep it.
  EXPECT_EQ(TA[2].x, 0.f);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(grid.g[i][j].z, 0.5 * grid.g[i][j].x - 0.25 * grid.g[i][j].y + 1, 1e-4);
}

TEST(CoonsHermite, CountsBelowTwoAreRefusedWithTheListsUnchanged) {
  const POINT3D one[1] = {{1, 2, 3}};
  const POINT3D two[2] = {{1, 2, 3}, {4, 5, 6}};
  POINT3D TA[2] = {}, TB[2] = {}, TC[2] = {}, TD[2] = {};
  for (auto [rows, cols] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{0, 0}}) {
    errSetStrError("");
    EXPECT_EQ(Reseau_Coons_Hermite(rows == 1 ? one : two, two, one, two, TA, TB, TC, TD, rows, cols), nullptr);
    EXPECT_STRNE(errGetLongError(), "");
  }
  for (const POINT3D* list : {TA, TB, TC, TD}) EXPECT_EQ(list[0].x, 0.f);
  GridPtr minimal{Reseau_Coons_Hermite(two, two, two, two, TA, TB, TC, TD, 2, 2)};
  EXPECT_NE(minimal.g, nullptr);
}

}  // namespace
