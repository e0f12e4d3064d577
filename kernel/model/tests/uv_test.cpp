#include <cstring>
#include <vector>

#include "geokern/memory.h"
#include "geokern/stamps.h"
#include "geokern/uv.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;

// A controlled grid of r rows of s points in the z = 0 plane, unit spacing,
// with its quads (and the wrap-around quads of a grid closed along rows).
REP3D* controlledGrid(int s, int r, bool closedU) {
  std::vector<POINT3D> pts;
  for (int k = 0; k < r; ++k)
    for (int c = 0; c < s; ++c) pts.push_back({float(c), float(k), 0});
  REP3D* g = rep(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2}));
  Free(g->points);
  Free(g->facets);
  g->numPts = int(pts.size());
  g->points = static_cast<POINT3D*>(Alloc(g->numPts, sizeof(POINT3D)));
  std::copy(pts.begin(), pts.end(), g->points);
  std::vector<int> f;
  const int columns = s - 1 + closedU;
  for (int k = 0; k + 1 < r; ++k)
    for (int c = 0; c < columns; ++c) {
      const int c1 = (c + 1) % s;
      f.insert(f.end(), {4, k * s + c, k * s + c1, (k + 1) * s + c1, (k + 1) * s + c});
    }
  g->facetLen = int(f.size());
  g->facets = static_cast<int*>(Alloc(g->facetLen, sizeof(int)));
  std::copy(f.begin(), f.end(), g->facets);
  g->numFacets = (r - 1) * columns;
  g->proj = static_cast<PROJ_POINT*>(Realloc(g->proj, g->numPts * int(sizeof(PROJ_POINT))));
  Cree_aretes_forme(g);
  g->gridRow = s;
  g->status |= kCtrlSweep | kStatusOpenGridU | kStatusOpenGridV;
  if (closedU) g->status &= ~kStatusOpenGridU;
  return g;
}

const float* table(REP3D* s, int* n) {
  const int32_t* block = static_cast<const int32_t*>(stampGetData(s, kUVClass, kUVTable));
  if (!block) return nullptr;
  *n = block[0];
  return reinterpret_cast<const float*>(block + 1);
}

const int32_t* indexList(REP3D* s) {
  const int32_t* block = static_cast<const int32_t*>(stampGetData(s, kUVClass, kUVIndices));
  return block ? block + 1 : nullptr;
}

// A plain mesh gets a spherical table only when forced; the index list is
// the facet list.  The poles map to (0, 0) and (0, 1).
TEST(UV, PlainMeshIsMappedOnlyWhenForced) {
  testkit::ScopedGarbage garbage;
  REP3D* s = rep(testkit::makeShape({{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}},
                                    {3, 0, 2, 4, 3, 2, 1, 4, 3, 1, 3, 4, 3, 0, 5, 2}));
  stampInsert(s, kUVClass, kUVTable, "\0\0\0\0\0\0\0\0\0\0\0\0", 12);
  uvUpdateUV_GEN3D(s, 0);
  int n = 0;
  EXPECT_EQ(table(s, &n), nullptr);
  EXPECT_EQ(uvGEN3DSupportsUVs(s), 0);

  uvUpdateUV_GEN3D(s, 1);
  const float* t = table(s, &n);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(n, 6);
  const float expected[][2] = {{0, 0}, {0, 1}, {1, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.5f}, {0.75f, 0.5f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(t[2 * i], expected[i][0], 1e-6) << i;
    EXPECT_NEAR(t[2 * i + 1], expected[i][1], 1e-6) << i;
  }
  const int32_t* idx = indexList(s);
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(0, std::memcmp(idx, s->facets, sizeof(int) * size_t(s->facetLen)));

  float u, v;
  uvGetUVofVertex(s, 3, &u, &v);
  EXPECT_FLOAT_EQ(u, 0.5f);
  // A checking read on a plain mesh drops both stamps; n = -1 would not.
  EXPECT_NE(uvGetVertexUVs_REP3D(s, -1, 1), nullptr);
  EXPECT_EQ(uvGetVertexUVs_REP3D(s, s->numPts, 1), nullptr);
  EXPECT_EQ(table(s, &n), nullptr);
  EXPECT_EQ(indexList(s), nullptr);
  uvGetUVofVertex(s, 3, &u, &v);
  EXPECT_EQ(u, -1);
  Free_GEN3D(s);
}

// An open 4 x 3 grid: 12 entries by chord length, no index list.
TEST(UV, OpenGridHasOneEntryPerPoint) {
  testkit::ScopedGarbage garbage;
  REP3D* g = controlledGrid(4, 3, false);
  EXPECT_EQ(uvGEN3DSupportsUVs(g), 1);
  uvUpdateUV_GEN3D(g, 0);
  int n = 0;
  const float* t = table(g, &n);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(n, 12);
  EXPECT_EQ(indexList(g), nullptr);
  EXPECT_EQ(uvGetNbUVs_REP3D(g), 12);
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(t[2 * (4 * k + c)], c / 3.0, 1e-6);
      EXPECT_NEAR(t[2 * (4 * k + c) + 1], k / 2.0, 1e-6);
    }
  Free_GEN3D(g);
}

// Closed along its rows: 5 entries per row, the seam column at u = 1, and
// the last facet column's corners on grid column 0 point to it.
TEST(UV, GridClosedAlongRowsUsesTheSeamColumn) {
  testkit::ScopedGarbage garbage;
  REP3D* g = controlledGrid(4, 3, true);
  uvUpdateUV_GEN3D(g, 0);
  int n = 0;
  const float* t = table(g, &n);
  ASSERT_EQ(n, 15);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(t[2 * (5 * k)], 0);
    EXPECT_EQ(t[2 * (5 * k + 4)], 1);
  }
  const int32_t* idx = indexList(g);
  ASSERT_NE(idx, nullptr);
  // Facet (row 0, column 3): points 3, 0, 4, 7.
  const int* f = g->facets + 5 * 3;
  ASSERT_EQ((std::vector<int>(f, f + 5)), (std::vector<int>{4, 3, 0, 4, 7}));
  EXPECT_EQ((std::vector<int>(idx + 15, idx + 20)), (std::vector<int>{4, 3, 4, 9, 8}));
  // Elsewhere an entry is its point's.
  EXPECT_EQ((std::vector<int>(idx, idx + 5)), (std::vector<int>{4, 0, 1, 6, 5}));
  Free_GEN3D(g);
}

TEST(UV, ShortIndexListIsDroppedByACheckedRead) {
  testkit::ScopedGarbage garbage;
  REP3D* g = controlledGrid(4, 3, true);
  uvUpdateUV_GEN3D(g, 0);
  EXPECT_NE(uvGetFacesUVs_REP3D(g, g->facetLen, nullptr, 1), nullptr);
  EXPECT_EQ(uvGetFacesUVs_REP3D(g, g->facetLen + 1, nullptr, 1), nullptr);
  EXPECT_EQ(indexList(g), nullptr);
  int n = 0;
  EXPECT_NE(table(g, &n), nullptr);
  Free_GEN3D(g);
}

// Reversal reaches the shapes of nested groups and leaves v alone; the
// exchange swaps u and v and counts the entries.
TEST(UV, ReversalAndExchangeOverATree) {
  testkit::ScopedGarbage garbage;
  REP3D* a = controlledGrid(4, 3, false);
  REP3D* b = controlledGrid(4, 3, false);
  uvUpdateUV_GEN3D(a, 0);
  uvUpdateUV_GEN3D(b, 0);
  GEN3D* tree = testkit::groupOf({a, testkit::groupOf({b})});
  EXPECT_EQ(uvReverseUs_GEN3D(tree), 0);
  int n = 0;
  for (REP3D* s : {a, b}) {
    const float* t = table(s, &n);
    EXPECT_NEAR(t[0], 1.0, 1e-6);          // entry 0 took entry 11's u
    EXPECT_NEAR(t[1], 0.0, 1e-6);          // v unchanged
    EXPECT_NEAR(t[2 * 11 + 1], 1.0, 1e-6);
  }
  EXPECT_EQ(uvExchangeUVs_GEN3D(a), 12);
  EXPECT_NEAR(table(a, &n)[1], 1.0, 1e-6);
  EXPECT_EQ(uvExchangeUVs_GEN3D(tree), 0);
  // A table that does not fit is left alone.
  a->gridRow = 5;
  EXPECT_EQ(uvReverseVs_GEN3D(a), 1);
  EXPECT_EQ(uvExchangeUVs_GEN3D(a), 1);
  Free_GEN3D(tree);
}

TEST(UV, SetStoresCopiesOfBothBlocks) {
  testkit::ScopedGarbage garbage;
  REP3D* s = rep(testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 0, 1, 2}));
  const int32_t tbl[] = {3, 0, 0, 0x3f800000, 0, 0, 0x3f800000, 0, 0};
  const int32_t idx[] = {4, 3, 2, 1, 0, 0};
  uvSetREP3DUV(s, tbl, idx);
  int n = 0;
  const float* t = table(s, &n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(t[2], 1.0f);
  EXPECT_EQ(uvGetNbUVs_REP3D(s), 3);
  EXPECT_EQ((std::vector<int>(indexList(s), indexList(s) + 4)), (std::vector<int>{3, 2, 1, 0}));
  Free_GEN3D(s);
}

}  // namespace
