// Quadrilateral meshes from point grids.
#include <vector>

#include <gtest/gtest.h>

#include "geokern/patch.h"
#include "shapes.h"
#include "testkit.h"

namespace {

REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }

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

}  // namespace
