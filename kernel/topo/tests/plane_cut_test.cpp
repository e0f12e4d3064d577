// Cutting curves by a plane, and splitting shapes into the parts joined
// through edges, checked against CGAL's connected components.
#include <algorithm>
#include <map>
#include <string>

#include "cgal_mesh_oracle.h"
#include "outside_mesh_of.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/group.h"
#include "geokern/lights.h"
#include "geokern/memory.h"
#include "geokern/topoedit.h"
#include "kyrelhost/host.h"
#include "topo_fixture.h"

namespace {

using namespace topotest;
using Points = std::vector<POINT3D>;

// Frees an array of objects and the array.
struct ArrayOwner {
  // The objects go first, because the array holds the pointers needed to reach them. Keep one
  // owner per array: a copy of this struct would free the same array twice, so the tests build it
  // in place from the call's result.
  ARRAY a;
  ~ArrayOwner() {
    Free_Array_GEN3D(a);
    Free(a);
  }
  int size() const { return arraySize(a); }
  GEN3D* operator[](int i) const { return static_cast<GEN3D*>(a[i]); }
};

Points pointsOf(GEN3D* obj) { return Points(rep(obj)->points, rep(obj)->points + rep(obj)->numPts); }

// Compares position by position, so a piece that starts at another point or runs the other way
// does not match. Sizes come first because the loop indexes b over a's range.
bool samePoints(const Points& a, const Points& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i].x - b[i].x) > 1e-5 || std::fabs(a[i].y - b[i].y) > 1e-5 || std::fabs(a[i].z - b[i].z) > 1e-5)
      return false;
  return true;
}

// ---- Curves ----------------------------------------------------------------------------------

struct CutRow {
  const char* name;
  Points points;
  bool open;
  double planeX;           // the plane x = planeX
  std::vector<Points> pieces;  // empty: null expected
};

class CutCurves : public topotest::TopoTest, public ::testing::WithParamInterface<CutRow> {};

TEST_P(CutCurves, GiveTheExpectedPieces) {
  const CutRow& row = GetParam();
  // The last argument is 1 for an open curve and 2 for a closed one; a closed curve does not
  // repeat its first point in the list.
  testkit::ObjectPtr curve(Cree_forme_courbe(row.points.data(), int(row.points.size()), row.open ? 1 : 2));
  POINT3D p1 = P(row.planeX, 0, 0), p2 = P(row.planeX, 1, 0), p3 = P(row.planeX, 0, 1);
  ArrayOwner out{Couper(curve.get(), &p1, &p2, &p3)};
  // A row without pieces asks for size 0. The check must be an ASSERT, since the loop below
  // indexes row.pieces by the size of the result.
  ASSERT_EQ(out.size(), int(row.pieces.size()));
  for (int i = 0; i < out.size(); ++i) {
    EXPECT_TRUE(samePoints(pointsOf(out[i]), row.pieces[size_t(i)])) << "piece " << i;
    // Pieces of a closed curve must be open too, even the single piece that runs all the way
    // round.
    EXPECT_TRUE(out[i]->status & kStatusOpen);
    EXPECT_TRUE(testkit::isValidMesh(out[i]));
  }
  EXPECT_TRUE(samePoints(pointsOf(curve.get()), row.points)) << "the source changed";
}

// The plane x = 1 crosses the square's side 0-1 at (1, 0, 0) and its side 2-3 at (1, 0, 2), but
// meets the diamond just at its point 1.
const Points kSquareOf2 = {P(0, 0, 0), P(2, 0, 0), P(2, 0, 2), P(0, 0, 2)};
const Points kDiamond = {P(0, 0, 0), P(1, 0, 1), P(0, 0, 2), P(-1, 0, 1)};

// Crossing the square twice gives three pieces when it is open, but two when closed, as the last
// piece runs on through point 0 into the first. The diamond, merely touched at point 1, stays
// broken at point 0 as well. Touched at point 0 itself, a closed curve comes back as one piece
// with that point repeated at the end. An open curve that starts on the plane yields a piece of
// one point before the rest.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutCurves,
    ::testing::Values(
        CutRow{"OpenCrossedTwice", kSquareOf2, true, 1,
               {{P(0, 0, 0), P(1, 0, 0)}, {P(1, 0, 0), P(2, 0, 0), P(2, 0, 2), P(1, 0, 2)}, {P(1, 0, 2), P(0, 0, 2)}}},
        CutRow{"ClosedJoinedAcrossPointZero", kSquareOf2, false, 1,
               {{P(1, 0, 2), P(0, 0, 2), P(0, 0, 0), P(1, 0, 0)}, {P(1, 0, 0), P(2, 0, 0), P(2, 0, 2), P(1, 0, 2)}}},
        CutRow{"ClosedTouchingAtAVertex", kDiamond, false, 1,
               {{P(0, 0, 0), P(1, 0, 1)}, {P(1, 0, 1), P(0, 0, 2), P(-1, 0, 1), P(0, 0, 0)}}},
        CutRow{"VertexOnThePlane", {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0)}, true, 1,
               {{P(0, 0, 0), P(1, 0, 0)}, {P(1, 0, 0), P(2, 0, 0)}}},
        CutRow{"ClosedTouchingAtPointZero", {P(0, 0, 0), P(1, 0, 1), P(2, 0, 0), P(1, 0, -1)}, false, 0,
               {{P(0, 0, 0), P(1, 0, 1), P(2, 0, 0), P(1, 0, -1), P(0, 0, 0)}}},
        CutRow{"ClosedMissed", kSquareOf2, false, 5, {}},
        CutRow{"OpenMissedIsCopied", kSquareOf2, true, 5, {kSquareOf2}},
        CutRow{"FirstPointOnThePlane", {P(1, 0, 0), P(2, 0, 0), P(2, 0, 1)}, true, 1,
               {{P(1, 0, 0)}, {P(1, 0, 0), P(2, 0, 0), P(2, 0, 1)}}}),
    [](const auto& info) { return std::string(info.param.name); });

using Cut = topotest::TopoTest;

TEST_F(Cut, GroupsNestAndOtherKindsGiveNothing) {
  Points open = {P(0, 0, 0), P(2, 0, 0)};
  // The open segment from x = 0 to x = 2 is cut at x = 1, so its two pieces arrive as one group in
  // out[0]. The result thus has one entry per child of the tree, not one per piece.
  GEN3D* curve = Cree_forme_courbe(open.data(), 2, 1);
  GEN3D* missed = Cree_forme_courbe(kSquareOf2.data(), 4, 2);
  testkit::ObjectPtr tree(testkit::groupOf({curve, testkit::groupOf({missed, testkit::unitCube()})}));
  POINT3D p1 = P(1, 0, 0), p2 = P(1, 1, 0), p3 = P(1, 0, 1);
  // The inner group's closed square crosses x = 1; x = 1 only touches its
  // unit cube, which the plane punch gives back whole.
  ArrayOwner out{Couper(tree.get(), &p1, &p2, &p3)};
  ASSERT_EQ(out.size(), 2);
  EXPECT_TRUE(out[0]->status & kKindGroup);
  EXPECT_EQ(GroupSize_GEN3D(out[0]), 2);
  ASSERT_TRUE(out[1]->status & kKindGroup);
  ASSERT_EQ(GroupSize_GEN3D(out[1]), 2);
  // The inner group keeps its order: the pieces of the square first, then the cube, reached
  // through next.
  GEN3D* cube = static_cast<GROUP3D*>(out[1])->child->next;
  ASSERT_TRUE(cube->status & kKindShape);
  EXPECT_NEAR(testkit::signedVolume(cube), 1, 1e-4);

  // p1, q and r all lie on the x axis.
  POINT3D q = P(2, 0, 0), r = P(3, 0, 0);
  EXPECT_EQ(Couper(tree.get(), &p1, &q, &r), nullptr) << "colinear points span no plane";
  testkit::ObjectPtr light(Init_GEN3D(kKindSpot, nullptr));
  EXPECT_EQ(Couper(light.get(), &p1, &p2, &p3), nullptr);
}

// ---- Connected parts ---------------------------------------------------------------------

// One shape holding copies of the given shapes, moved by their offsets.
GEN3D* combined(std::initializer_list<std::pair<GEN3D*, POINT3D>> parts) {
  Points points;
  std::vector<int> facets;
  for (const auto& [obj, offset] : parts) {
    // Facet indices are relative to their own shape, so they are shifted by the number of points
    // already stored: corner 0 of a second cube becomes 8.
    const int base = int(points.size());
    for (const POINT3D& p : pointsOf(obj)) points.push_back(P(p.x + offset.x, p.y + offset.y, p.z + offset.z));
    for (const auto& f : facetsOf(obj)) {
      // The list is flat: the number of corners, then the corners themselves.
      facets.push_back(int(f.size()));
      for (int i : f) facets.push_back(base + i);
    }
    // The parts are used up here, after their points and facets have been copied; callers pass
    // freshly made shapes and must not use them again.
    Free_GEN3D(obj);
  }
  return kyrelhost::makeMeshShape(points, facets);
}

using Split = topotest::TopoTest;

TEST_F(Split, CubesApartOrTouchingAtAVertexGiveTwoShapes) {
  testkit::ObjectPtr apart(combined({{testkit::unitCube(), P(0, 0, 0)}, {testkit::unitCube(), P(3, 0, 0)}}));
  ArrayOwner parts{Split_GEN3D(apart.get())};
  ASSERT_EQ(parts.size(), 2);
  for (int i = 0; i < 2; ++i) {
    // A part carries just the points its own facets use, 8 of the 16 in the source.
    EXPECT_EQ(rep(parts[i])->numPts, 8);
    EXPECT_EQ(rep(parts[i])->numFacets, 6);
    expectSound(parts[i], true);
  }
  EXPECT_FLOAT_EQ(rep(parts[1])->points[0].x, 3.0f);

  // The second cube, moved by (1, 1, 1), shares only its corner 0 with the
  // first cube's corner 6.
  Points all = pointsOf(apart.get());
  // Keeps the first cube, which was added at offset 0; the 8 points of the second one are dropped.
  all.resize(8);
  std::vector<int> both;
  const Facets cube = facetsOf(parts[0]);
  for (const auto& f : cube) {
    both.push_back(int(f.size()));
    both.insert(both.end(), f.begin(), f.end());
  }
  // Starts at 1 because corner 0 of the moved cube is already present as point 6. The seven others
  // are appended as 8 to 14, which is why corner i maps to i + 7 below.
  for (int i = 1; i < 8; ++i) all.push_back(P(all[size_t(i)].x + 1, all[size_t(i)].y + 1, all[size_t(i)].z + 1));
  for (const auto& f : cube) {
    both.push_back(int(f.size()));
    for (int i : f) both.push_back(i == 0 ? 6 : i + 7);
  }
  testkit::ObjectPtr touching(kyrelhost::makeMeshShape(all, both));
  ArrayOwner touchingParts{Split_GEN3D(touching.get())};
  ASSERT_EQ(touchingParts.size(), 2);
  // The shared point ends up in both parts: 15 points in the source, 8 + 8 in the results. Meeting
  // at a point without a common edge does not join facets.
  EXPECT_EQ(rep(touchingParts[0])->numPts, 8);
  EXPECT_EQ(rep(touchingParts[1])->numPts, 8);
}

TEST_F(Split, GroupsConcatenateAndSplitGroupStandsAloneForOnePart) {
  testkit::ObjectPtr group(testkit::groupOf({testkit::unitCube(), testkit::polyline(3), testkit::grid(2, 2)}));
  ArrayOwner parts{Split_GEN3D(group.get())};
  // The polyline adds no entry, so the grid with its 4 quads is part 1, not part 2.
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(rep(parts[1])->numFacets, 4);

  testkit::ObjectPtr cube(testkit::unitCube());
  // With a single part there is no group around it; the shape itself is returned.
  testkit::ObjectPtr one(Split_Group_GEN3D(cube.get()));
  EXPECT_TRUE(one->status & kKindShape);
  testkit::ObjectPtr curve(testkit::polyline(3));
  EXPECT_EQ(Split_Group_GEN3D(curve.get()), nullptr);
  EXPECT_EQ(Split_GEN3D(curve.get()), nullptr);
}

TEST_F(Split, ReportsProgressAndRunsWithoutSlots) {
  testkit::ObjectPtr obj(combined({{testkit::unitCube(), P(0, 0, 0)}, {testkit::grid(2, 1), P(5, 0, 0)}}));
  // Drops what building the object may have logged, so the search below sees the events from the
  // split on.
  kyrelhost::clearEvents();
  {
    ArrayOwner parts{Split_GEN3D(obj.get())};
    ASSERT_EQ(parts.size(), 2);
  }
  const auto& events = kyrelhost::events();
  for (const auto& [open, total] : {std::pair{std::string("InitWait 8707 1 8 0"), 8},
                                    std::pair{std::string("InitWait 8963 1 3 0"), 3}}) {
    const auto at = std::find(events.begin(), events.end(), open);
    // Has to be an ASSERT: the scan starts at at + 1, which is not valid when the search ended at
    // events.end().
    ASSERT_NE(at, events.end()) << open;
    int closes = 0;
    // Stops at the first CloseWait. Until then just DoWait entries are accepted, so another wait
    // opened inside this one is reported as unexpected.
    for (auto it = at + 1; it != events.end() && closes == 0; ++it) {
      if (*it == "CloseWait") ++closes;
      else if (it->rfind("DoWait ", 0) == 0) {
        // "DoWait " has 7 characters, so the step number starts at index 7; stoi reads it and
        // ignores what follows.
        const int step = std::stoi(it->substr(7));
        EXPECT_GE(step, 0);
        EXPECT_LE(step, total);
      } else {
        ADD_FAILURE() << "unexpected " << *it << " inside " << open;
      }
    }
    EXPECT_EQ(closes, 1) << open;
  }

  // The slots are global and shared with the other tests, so they are saved here and put back
  // before the result is checked.
  const auto init = _KRUN_InitWait;
  const auto step = _KRUN_DoWait;
  const auto close = _KRUN_CloseWait;
  _KRUN_InitWait = nullptr;
  _KRUN_DoWait = nullptr;
  _KRUN_CloseWait = nullptr;
  ArrayOwner quiet{Split_GEN3D(obj.get())};
  _KRUN_InitWait = init;
  _KRUN_DoWait = step;
  _KRUN_CloseWait = close;
  EXPECT_EQ(quiet.size(), 2);
}

// All the quads hang together through edges, so a walk that went one call deeper per facet could
// nest up to a million calls and exhaust the stack.
TEST_F(Split, OneMillionFacetComponentNeedsNoDeepRecursion) {
  testkit::ObjectPtr grid(testkit::grid(1000, 1000));
  ArrayOwner parts{Split_GEN3D(grid.get())};
  ASSERT_EQ(parts.size(), 1);
  EXPECT_EQ(rep(parts[0])->numFacets, 1000 * 1000);
  EXPECT_EQ(rep(parts[0])->numPts, 1001 * 1001);
}

// ---- Against CGAL ------------------------------------------------------------------------

struct SplitRow {
  // A plain function pointer, to which the captureless lambdas below convert. The mesh is thus
  // built when the test runs, and ObjectPtr owns it.
  const char* name;
  GEN3D* (*make)();
};

class SplitAgainstCgal : public topotest::TopoTest, public ::testing::WithParamInterface<SplitRow> {};

TEST_P(SplitAgainstCgal, SamePartsAsConnectedComponents) {
  testkit::ObjectPtr obj(GetParam().make());
  int refused = 0;
  const auto expected = outside::cgalComponents(testkit::outsideMesh(rep(obj.get())), &refused);
  EXPECT_EQ(refused, 0);
  ArrayOwner parts{Split_GEN3D(obj.get())};
  ASSERT_EQ(parts.size(), int(expected.size()));
  for (int j = 0; j < parts.size(); ++j) {
    // Holds the source facet numbers of component j. Facet i of the part must be source facet
    // comp[i], which fixes the order of parts and of facets within them. Corners are compared by
    // position because a part numbers its points anew.
    const auto& comp = expected[size_t(j)];
    ASSERT_EQ(rep(parts[j])->numFacets, int(comp.size())) << "part " << j;
    for (size_t i = 0; i < comp.size(); ++i)
      EXPECT_TRUE(samePoints(cornersOf(parts[j], int(i)), cornersOf(obj.get(), comp[i]))) << j << " " << i;
    expectSound(parts[j], false);
  }
}

// In InterleavedQuads facets 0 and 2 share edge 1-4 while facets 1 and 3 share edge 7-10, so the
// parts are {0, 2} and {1, 3}: facets next to each other in the list need not belong together.
INSTANTIATE_TEST_SUITE_P(
    Meshes, SplitAgainstCgal,
    ::testing::Values(
        SplitRow{"Grid", [] { return testkit::grid(3, 2); }},
        SplitRow{"Cube", [] { return testkit::unitCube(); }},
        SplitRow{"TubeBetweenCubes",
                 [] {
                   return combined({{testkit::unitCube(), P(-4, 0, 0)}, {tube(8, 3), P(0, 0, 0)},
                                    {testkit::unitCube(), P(4, 0, 0)}});
                 }},
        SplitRow{"InterleavedQuads",
                 [] {
                   // Facets of two strips alternate in the list.
                   return testkit::makeShape({P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(0, 0, 1), P(1, 0, 1), P(2, 0, 1),
                                              P(0, 5, 0), P(1, 5, 0), P(2, 5, 0), P(0, 5, 1), P(1, 5, 1),
                                              P(2, 5, 1)},
                                             {4, 0, 3, 4, 1, 4, 6, 9, 10, 7, 4, 1, 4, 5, 2, 4, 7, 10, 11, 8});
                 }},
        SplitRow{"PyramidAndOpenBox",
                 [] { return combined({{pyramid(), P(0, 0, 0)}, {testkit::openBox(), P(0, 3, 0)}}); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
