// Picking in a deformation: flattened point numbers over a tree, view codes,
// corners and slices of cubic lattices.
#include <string>
#include <vector>

#include "ffd_fixture.h"
#include "geokern/lights.h"
#include "geokern/views.h"
#include "geokern/window.h"

namespace {

using namespace ffdtest;

// The leaves hold 10, 5, 3 and 4 points, numbered depth first through the nested group, so the
// valid numbers run from 0 to 21.
TEST(FfdPick, FlattenedIndicesRunOverTheLeaves) {
  testkit::WindowScope window;
  GEN3D* first = testkit::polyline(10);
  GEN3D* second = testkit::polyline(5);
  GEN3D* camera = New_CAMERA3D();
  GEN3D* third = testkit::polyline(4);
  testkit::ObjectPtr group(testkit::groupOf({first, testkit::groupOf({second, camera}), third}));
  POINT3D* target = &rep(second)->points[2];
  // Ten points of the first curve come before the nested group, so its point 2 is number 10 + 2 =
  // 12. The next check goes back from the number to the very same address.
  EXPECT_EQ(ExtendedIndex(group.get(), target), 12);
  EXPECT_EQ(ExtendedPoint(group.get(), 12), target);
  // The camera counts its three points before the last curve.
  EXPECT_EQ(ExtendedIndex(group.get(), &rep(third)->points[1]), 10 + 5 + 3 + 1);
  EXPECT_EQ(ExtendedPoint(group.get(), 19), &rep(third)->points[1]);
  // The camera's numbers start at 10 + 5 = 15, so 16 makes the target the second of its three
  // points.
  EXPECT_EQ(ExtendedIndex(group.get(), &static_cast<CAMERA3D*>(camera)->target), 16);
  const POINT3D stray{};
  EXPECT_EQ(ExtendedIndex(group.get(), &stray), -1);
  // 22 is the total count and so the first number past the end.
  EXPECT_EQ(ExtendedPoint(group.get(), 22), nullptr);
  EXPECT_EQ(ExtendedPoint(group.get(), -1), nullptr);
}

TEST(FfdPick, CornerIndicesOfACubicLattice) {
  int out[8];
  GetSelectablePointsIndexes(4, out);
  // With n = 4 a point is i + 4j + 16k, and a corner has each coordinate at 0 or 3. Bit 0 of the
  // corner number adds 3, bit 1 adds 12 and bit 2 adds 48: corner 5 is 3 + 48 = 51.
  EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{0, 3, 12, 15, 48, 51, 60, 63}));
}

struct TwisterRow {
  const char* name;
  int index, axis, n;
  char planar;
  int slice;
};

class FfdTwister : public ::testing::TestWithParam<TwisterRow> {};

TEST_P(FfdTwister, SliceHoldingTheIndex) {
  const TwisterRow& row = GetParam();
  // 7 is neither flag value, so a failed lookup must leave the flag untouched, while a successful
  // one sets it to 1.
  int found = 7;
  EXPECT_EQ(Find_Twister_Point3D_Slice(row.index, row.axis, row.n, row.planar, 0, &found), row.slice);
  EXPECT_EQ(found, row.slice < 0 ? 7 : 1);
}

// 21 = 1 + 4 + 16 has the coordinate 1 in all three directions, so the answer 2 = 3 - 1 on axis 3
// shows that this axis counts from the far end. In the plane 7 = 1 + 3 * 2 is column 1, row 2. 64
// is the first index past a lattice of 4 * 4 * 4.
INSTANTIATE_TEST_SUITE_P(Rows, FfdTwister,
                         ::testing::Values(TwisterRow{"volumeAxis1", 21, 1, 4, 0, 1},
                                           TwisterRow{"volumeAxis2", 21, 2, 4, 0, 1},
                                           TwisterRow{"volumeAxis3", 21, 3, 4, 0, 2},
                                           TwisterRow{"planarColumn", 7, 1, 3, 1, 1},
                                           TwisterRow{"planarRow", 7, 2, 3, 1, 2},
                                           TwisterRow{"planarAxis3", 7, 3, 3, 1, -1},
                                           TwisterRow{"axisFour", 21, 4, 4, 0, -1},
                                           TwisterRow{"beyondTheLattice", 64, 1, 4, 0, -1},
                                           TwisterRow{"negative", -1, 2, 4, 0, -1}),
                         [](const auto& info) { return info.param.name; });

// ---- View codes and corner sides -----------------------------------------------------------

void look(POINT3D eye) {
  // The target stays at the origin, so the eye alone sets the view direction. Both callers open a
  // window first.
  VIEW3D* v = GET_VIEW();
  v->eye = eye;
  v->target = P(0, 0, 0);
  Init_view(v);
}

TEST(FfdPick, ViewCodesFollowTheViewDirection) {
  // Must come before the WindowScope, since it checks the code given without a window.
  EXPECT_EQ(GetViewIndicator(), 0u) << "no window";
  testkit::WindowScope window;
  look(P(0, 0, 500));
  EXPECT_EQ(GetViewIndicator(), kViewFront);
  look(P(500, 0, 0));
  EXPECT_EQ(GetViewIndicator(), kViewSide);
  look(P(0, 500, 0));
  EXPECT_EQ(GetViewIndicator(), kViewVertical);
  // One unit of z against 500 of y, about a tenth of a degree, is enough to leave the purely
  // vertical code.
  look(P(0, 500, 1));
  EXPECT_EQ(GetViewIndicator(), kViewFrontVertical);
}

struct SideRow {
  const char* name;
  POINT3D eye;
  int axis;
  std::vector<int> sides;  // corners 0 .. 7
};

class FfdCornerSide : public ::testing::TestWithParam<SideRow> {};

TEST_P(FfdCornerSide, FollowsTheViewTable) {
  const SideRow& row = GetParam();
  testkit::WindowScope window;
  look(row.eye);
  for (int c = 0; c < 8; ++c) {
    // Reset for each corner, so that a 1 can only come from this call. The flag means that the
    // corner number is valid: it is expected even in rows whose side is -1.
    int found = 0;
    EXPECT_EQ(Find_Point3D_Slice(c, row.axis, 0, &found), row.sides[static_cast<size_t>(c)]) << "corner " << c;
    EXPECT_EQ(found, 1);
  }
}

const POINT3D kFront = {0, 0, 500}, kSide = {500, 0, 0}, kAbove = {0, 500, 0}, kAboveFront = {0, 500, 1};

// Each usable row reads one bit of the corner number: bit 1 for front1, bit 2 for front2 and
// front3, the inverse of bit 0 for frontVertical1. Corner 6 (binary 110) gives 1 in all four. Rows
// full of -1 are axes that offer no side in that view.
INSTANTIATE_TEST_SUITE_P(
    Rows, FfdCornerSide,
    ::testing::Values(SideRow{"front1", kFront, 1, {0, 0, 1, 1, 0, 0, 1, 1}},
                      SideRow{"front2", kFront, 2, {0, 0, 0, 0, 1, 1, 1, 1}},
                      SideRow{"front3", kFront, 3, {0, 0, 0, 0, 1, 1, 1, 1}},
                      SideRow{"frontVertical1", kAboveFront, 1, {1, 0, 1, 0, 1, 0, 1, 0}},
                      SideRow{"frontVertical2", kAboveFront, 2, {-1, -1, -1, -1, -1, -1, -1, -1}},
                      SideRow{"side1", kSide, 1, {-1, -1, -1, -1, -1, -1, -1, -1}},
                      SideRow{"side2", kSide, 2, {1, 0, 1, 0, 1, 0, 1, 0}},
                      SideRow{"side3", kSide, 3, {0, 0, 1, 1, 0, 0, 1, 1}},
                      SideRow{"vertical3", kAbove, 3, {0, 0, 0, 0, 1, 1, 1, 1}},
                      SideRow{"axisFour", kFront, 4, {-1, -1, -1, -1, -1, -1, -1, -1}}),
    [](const auto& info) { return info.param.name; });

TEST(FfdPick, PlanarCornersAndCornersOutsideTheEight) {
  int found = 5;
  // Planar corners take bit 0 on axis 1 and bit 1 on axis 2, so corner 2 gives 0 and 1. No window
  // is opened, as these answers must not need a view.
  const int axis1[4] = {0, 1, 0, 1}, axis2[4] = {0, 0, 1, 1};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(Find_Point3D_Slice(c, 1, 1, &found), axis1[c]);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Find_Point3D_Slice(c, 2, 1, &found), axis2[c]);
  }
  for (int corner : {-1, 8}) {
    EXPECT_EQ(Find_Point3D_Slice(corner, 1, 0, &found), -1);
    // Unlike the twister lookup, a refused corner clears the flag.
    EXPECT_EQ(found, 0);
    EXPECT_EQ(Find_Point3D_Slice(corner, 1, 1, &found), -1);
  }
}

// ---- Slices of the control object -----------------------------------------------------------

struct SliceRow {
  // Mode 0 cuts a volume, 1 a plane and 2 a single line. The line number comes from b in mode 2
  // and from slice in mode 1; the 9s in the rows fill whichever of the two is not read.
  const char* name;
  char mode;
  int axis, slice, b;
  std::vector<int> indices;  // empty: nothing written
};

class FfdSlice : public ::testing::TestWithParam<SliceRow> {};

TEST_P(FfdSlice, AddressesInTableOrder) {
  const SliceRow& row = GetParam();
  testkit::WindowScope window;
  const int n = 3;
  std::vector<POINT3D> pts(static_cast<size_t>(row.mode == 0 ? 27 : 9));
  testkit::ObjectPtr net(cloud(pts));
  // An address that is no point of the net, only compared and never dereferenced. It marks the
  // entries that were not written.
  POINT3D* sentinel = reinterpret_cast<POINT3D*>(&pts);
  std::vector<POINT3D*> out(9, sentinel);
  GetCtrlSliceByNum(row.slice, n, rep(net.get()), row.axis, out.data(), row.mode, row.b);
  // Entries past the expected ones must still hold the sentinel, so a slice that writes too much
  // fails as well.
  for (size_t k = 0; k < out.size(); ++k) {
    if (k < row.indices.size())
      EXPECT_EQ(out[k] - rep(net.get())->points, row.indices[k]) << "entry " << k;
    else
      EXPECT_EQ(out[k], sentinel) << "entry " << k;
  }
}

// Volume points are i + 3j + 9k. Axis 1 fixes k and axis 2 fixes j. Axis 3 counts i from the far
// end and walks j downwards: slice 0 has i = 2 and starts 2 + 6 = 8, then 5, 2, then 17 in the
// next layer.
INSTANTIATE_TEST_SUITE_P(
    Rows, FfdSlice,
    ::testing::Values(SliceRow{"lineAlong1", 2, 1, 9, 1, {3, 4, 5}}, SliceRow{"lineAlong2", 2, 2, 9, 1, {1, 4, 7}},
                      SliceRow{"row", 1, 1, 2, 9, {6, 7, 8}}, SliceRow{"column", 1, 2, 2, 9, {2, 5, 8}},
                      SliceRow{"volumeFirst", 0, 1, 1, 0, {9, 10, 11, 12, 13, 14, 15, 16, 17}},
                      SliceRow{"volumeSecond", 0, 2, 1, 0, {3, 4, 5, 12, 13, 14, 21, 22, 23}},
                      SliceRow{"volumeThird", 0, 3, 0, 0, {8, 5, 2, 17, 14, 11, 26, 23, 20}},
                      SliceRow{"sliceBeyond", 0, 1, 3, 0, {}}, SliceRow{"lineBeyond", 2, 1, 0, -1, {}},
                      SliceRow{"planarAxis3", 1, 3, 0, 0, {}}, SliceRow{"unknownMode", 5, 1, 0, 0, {}}),
    [](const auto& info) { return info.param.name; });

// A control object that does not hold the lattice's points gets no slice.
TEST(FfdPick, SliceOfAControlObjectOfAnotherSize) {
  testkit::WindowScope window;
  testkit::ObjectPtr net(cloud(std::vector<POINT3D>(26)));
  std::vector<POINT3D*> out(9, nullptr);
  GetCtrlSliceByNum(0, 3, rep(net.get()), 1, out.data(), 0, 0);
  // 26 points are more than the 9 a plane needs, yet still refused: the count must match exactly,
  // not merely suffice.
  GetCtrlSliceByNum(0, 3, rep(net.get()), 1, out.data(), 1, 0);
  for (POINT3D* p : out) EXPECT_EQ(p, nullptr);
}

}  // namespace
