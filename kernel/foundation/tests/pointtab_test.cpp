/*
 * Exercises point tables, surface matrices and jagged integer tables by building small ones,
 * changing them and comparing the result. For point tables, makeTab appends points one by one and
 * paramsOf reads back their w, so a whole table compares as a list of parameters. Most tests open
 * a LeakGuard before their first allocation and check it after the last free, which also pins down
 * who owns each buffer.
 */
#include <malloc.h>

#include <cstring>
#include <vector>

#include "geokern/memory.h"
#include "geokern/pointtab.h"
#include "math_testing.h"
#include "testkit.h"

namespace {

// A table whose point i is (i, 10 i, 0) at parameter params[i].
TAB* makeTab(std::vector<float> params) {
  TAB* t = New_TAB(0, nullptr);
  for (size_t i = 0; i < params.size(); ++i) {
    POINT3D p = {float(i), float(10 * i), 0};
    Ajouter_POINT3D_TAB(&p, params[i], t);
  }
  return t;
}

std::vector<float> paramsOf(const TAB* t) {
  std::vector<float> out;
  for (int i = 0; i < t->length; ++i) out.push_back(t->points[i].w);
  return out;
}

using Params = std::vector<float>;

TEST(PointTables, AppendRemoveAndSlices) {
  testkit::LeakGuard guard;
  TAB* t = makeTab({0, 0.5f, 1});
  EXPECT_EQ(paramsOf(t), (Params{0, 0.5f, 1}));
  Retirer_TAB(t);
  EXPECT_EQ(paramsOf(t), (Params{0, 0.5f}));
  // Two points are left, so a head of 1 and a tail of 1 split them into {0} and {0.5}. Each slice
  // is a table of its own and needs its own free.
  TAB* head = Debut_TAB(t, 1);
  TAB* tail = Queue_TAB(t, 1);
  TAB* none = Debut_TAB(t, 0);
  EXPECT_EQ(paramsOf(head), (Params{0}));
  EXPECT_EQ(paramsOf(tail), (Params{0.5f}));
  EXPECT_EQ(none->length, 0);
  Retirer_TAB(head);
  Retirer_TAB(head);  // empty: stays empty
  EXPECT_EQ(head->length, 0);
  Free_TAB(head);
  Free_TAB(tail);
  Free_TAB(none);
  Free_TAB(t);
  Free_TAB(nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PointTables, ConcatInPlaceSharedAndFresh) {
  testkit::LeakGuard guard;
  TAB* t = makeTab({0, 1});
  TAB* u = makeTab({2, 3});
  Concat_TAB(t, t, u);
  EXPECT_EQ(paramsOf(t), (Params{0, 1, 2, 3}));
  // Both sources and the destination are one table: its 4 points must all be read although the 8
  // of the result go into the same table.
  Concat_TAB(t, t, t);
  EXPECT_EQ(paramsOf(t), (Params{0, 1, 2, 3, 0, 1, 2, 3}));
  Concat_TAB(u, t, u);  // dst shares its buffer with b
  EXPECT_EQ(paramsOf(u), (Params{0, 1, 2, 3, 0, 1, 2, 3, 2, 3}));
  TAB empty, d;
  Init_TAB(&empty);
  Init_TAB(&d);
  Concat_TAB(&d, &empty, t);
  EXPECT_EQ(paramsOf(&d), paramsOf(t));
  // Joining two empty tables drops the buffer d already had and leaves a null pointer, whereas
  // assigning an empty table, further down, just sets the length to 0.
  Concat_TAB(&d, &empty, &empty);
  EXPECT_EQ(d.length, 0);
  EXPECT_EQ(d.points, nullptr);
  Affecter_TAB(&d, u);
  EXPECT_EQ(d.length, 10);
  Affecter_TAB(&d, &empty);  // keeps the buffer
  EXPECT_EQ(d.length, 0);
  EXPECT_NE(d.points, nullptr);
  Free_Tab_TAB(&d);
  Free_TAB(t);
  Free_TAB(u);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PointTables, ParameterLookupAndReplacement) {
  testkit::LeakGuard guard;
  TAB* t = makeTab({0, 0.25f, 0.5f, 0.75f, 1});
  EXPECT_EQ(Indice_Pt_Au_Tps(0.5, t), 2);
  // A time between two points gives the later one: 0.3 lies between 0.25 and 0.5, so index 2,
  // though 0.25 is nearer. Past the end, the last index comes back.
  EXPECT_EQ(Indice_Pt_Au_Tps(0.3, t), 2);
  EXPECT_EQ(Indice_Pt_Au_Tps(7, t), 4);
  TAB empty;
  Init_TAB(&empty);
  EXPECT_EQ(Indice_Pt_Au_Tps(0, &empty), -1);

  TAB* sub = makeTab({0.25f, 0.4f, 0.6f, 0.75f});
  // The points of t from 0.25 to 0.75, indices 1 to 3, give way to the four of sub: 5 - 3 + 4 = 6,
  // with neither border doubled.
  Remplacer_Intervalles_Tab_Ds_TAB(sub, 99, 1, t);
  EXPECT_EQ(paramsOf(t), (Params{0, 0.25f, 0.4f, 0.6f, 0.75f, 1}));
  TAB* whole = makeTab({9});
  Remplacer_Tab_Ds_TAB(whole, t, 0, t->length - 1);
  EXPECT_EQ(paramsOf(t), (Params{9}));
  Free_TAB(whole);
  Free_TAB(sub);
  Free_TAB(t);
  EXPECT_EQ(guard.leaked(), 0);
}

// dx is the offset in x from the table's middle point, (1, 10, 0) at 0.2; expected is the
// parameter found, or -1 for no match.
struct NearRow {
  const char* name;
  float dx;
  double expected;
};

class ParameterOfPoint : public ::testing::TestWithParam<NearRow> {};

TEST_P(ParameterOfPoint, StrictlyWithinPlanarTolerancePerAxis) {
  TAB* t = makeTab({0.1f, 0.2f, 0.3f});
  POINT3D p = {1 + GetParam().dx, 10, 0};
  EXPECT_NEAR(Tps_TAB(&p, t), GetParam().expected, 1e-7);
  Free_TAB(t);
}

INSTANTIATE_TEST_SUITE_P(Table, ParameterOfPoint,
                         ::testing::Values(NearRow{"exact", 0, 0.2}, NearRow{"just_inside", 0.00099f, 0.2},
                                           NearRow{"at_tolerance", 0.001f, -1}, NearRow{"just_outside", 0.00101f, -1}),
                         mathtest::RowName());

// Appending point by point moves the buffer a logarithmic number of times:
// a table grown by one point per append is quadratic in its length.
TEST(PointTables, AppendingGrowsTheBufferGeometrically) {
  testkit::LeakGuard guard;
  constexpr int kPoints = 1 << 14;
  TAB* t = New_TAB(0, nullptr);
  int grown = 0;
  size_t room = 0;
  for (int i = 0; i < kPoints; ++i) {
    const POINT4D p = {float(i), 0, 0, float(i)};
    Ajouter_TAB(&p, t);
    if (const size_t now = malloc_usable_size(t->points); now != room) ++grown, room = now;
  }
  EXPECT_EQ(t->length, kPoints);
  EXPECT_EQ(t->points[kPoints - 1].w, float(kPoints - 1));
  // Two growths per doubling over 14 doublings, plus 4 spare, allow 32; growing by half each time
  // takes about 24 and still passes.
  EXPECT_LE(grown, 2 * 14 + 4);
  // The append may move the buffer its argument points into, so the point must be read before the
  // old block goes.
  Ajouter_TAB(&t->points[0], t);  // a point of the table itself
  EXPECT_EQ(t->points[kPoints].w, 0);
  Free_TAB(t);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(PointTables, AllParametersAndFloatCopy) {
  testkit::LeakGuard guard;
  TAB* t = makeTab({0, 1});
  POINT4D again = {0, 0, 0, 2};
  Ajouter_TAB(&again, t);
  double* ts = nullptr;
  POINT3D origin = {0, 0, 0};
  EXPECT_EQ(All_Tps_TAB(&origin, t, &ts), 2);
  EXPECT_TRUE((ts[0] == 0 && ts[1] == 2));
  Free(ts);
  POINT3D* pts = nullptr;
  int n = 0;
  TAB_To_Float(t, &n, &pts);
  EXPECT_EQ(n, 3);
  EXPECT_POINT_NEAR(pts[1], {1, 10, 0});
  Free(pts);
  Free_TAB(t);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(SurfaceMatrices, RowsGridAndCounts) {
  testkit::LeakGuard guard;
  MAT m;
  Init_MAT(&m);
  // rowLength must be set before the first append, which is given no count; row holds 2 entries.
  m.rowLength = 2;
  POINT5D row[2] = {{1, 2, 3, 0, 0}, {4, 5, 6, 1, 0}};
  Ajouter_Ligne_MAT(row, &m, 0);
  Ajouter_Ligne_MAT(row, &m, 1);
  ASSERT_EQ(m.rowCount, 2);
  EXPECT_EQ(m.rows[1][1].x, 4);
  POINT3D p;
  POINT5D_To_POINT3D(&m.rows[0][1], &p);
  EXPECT_POINT_NEAR(p, {4, 5, 6});
  Free_Matrice_MAT(&m);

  MAT_MAT* mm = Creer_MAT_MAT(2, 3);
  ASSERT_EQ(mm->grid[2], mm->grid[0] + 6);
  int a = -1, b = -1;
  Col_Lig(mm, &a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  mm->grid[0][1].rowLength = 2;
  Ajouter_Ligne_MAT(row, &mm->grid[0][1], 0);
  mm->grid[1][0].rowLength = 5;
  Col_Lig(mm, &a, &b);
  // b is the larger of the row lengths 2 and 5, not their sum, even though the cell of length 5
  // has no row.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 5);
  Free_MAT_MAT(mm);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(JaggedTables, DeepCopyInOneBlock) {
  testkit::LeakGuard guard;
  int data[5] = {2, 7, 8, 1, 9};
  // The first int of a row counts those after it: 2, 7, 8 takes 3 ints and 1, 9 takes 2, so the
  // second row starts at offset 3 in the copy too.
  int* rows[2] = {data, data + 3};
  int** copy = KyrelCopyMatrix(rows, 2, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy[0], data);
  EXPECT_EQ(copy[1], copy[0] + 3);
  EXPECT_EQ(std::memcmp(copy[0], data, sizeof data), 0);
  Free(copy[0]);
  Free(copy);
  int extra[7] = {1, 4, -1, 2, 5, 6, -2};  // one extra int per row
  int* xrows[2] = {extra, extra + 3};
  copy = KyrelCopyMatrix(xrows, 2, 1);
  EXPECT_EQ(copy[1][0], 2);
  EXPECT_EQ(copy[1][3], -2);
  Free(copy[0]);
  Free(copy);
  EXPECT_EQ(KyrelCopyMatrix(rows, 0, 0), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
