// The deformation lattice: its kind and control points, the inversion of
// the tree's points, refusals, progress, and the tag sets it borrows.
#include <cstdio>
#include <cstring>
#include <string>

#include "ffd_fixture.h"
#include "geokern/binding.h"
#include "geokern/group.h"
#include "geokern/messages.h"
#include "geokern/occuraddr.h"

namespace {

using namespace ffdtest;

// Every parameterised point is where the untouched lattice puts it.
void expectReproduced(Deformation& d, double tol) {
  // The update overwrites the tree's points, so they are copied first. The tree must be a single
  // object, not a group, because pointsOf reads its point array directly.
  const std::vector<POINT3D> before = pointsOf(d.tree);
  NFFDUpdateCoord(0, &d.info);
  const std::vector<POINT3D> after = pointsOf(d.tree);
  for (size_t k = 0; k < before.size(); ++k) EXPECT_LT(maxDiff(before[k], after[k]), tol) << "point " << k;
  // A point that was never parameterised and simply stayed in place would pass the distance check,
  // so each record must also hold a span.
  for (int n = 0; n < d.info.numPoints; ++n) EXPECT_NE(d.info.points[n].spanU, -1) << "record " << n;
}

TEST(FfdLattice, UnitCubeGivesAnEvenVolumeThatReproducesItsPoints) {
  testkit::WindowScope window;
  Deformation d(testkit::unitCube(), kCubic, kFour);
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.info.kind, kNffdVolume);
  EXPECT_EQ(d.info.numPoints, 8);
  const PATCH3* vol = volume(d.info);
  // Four control points of degree 3 need 4 + 3 + 1 = 8 knots; with a single span these are four
  // zeros and four ones.
  for (const double* knots : {vol->knotsU, vol->knotsV, vol->knotsW})
    EXPECT_EQ(std::vector<double>(knots, knots + 8), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) {
        // Index i runs along x, j along y and k along z, in equal steps of 1/3 with weight 1.
        const POINT4D& Q = vol->ctrlPts[i][j][k];
        EXPECT_FLOAT_EQ(Q.x, float(i / 3.0));
        EXPECT_FLOAT_EQ(Q.y, float(j / 3.0));
        EXPECT_FLOAT_EQ(Q.z, float(k / 3.0));
        EXPECT_EQ(Q.w, 1.0f);
      }
  expectReproduced(d, 0.001);
}

// Interior points on several spans per direction, on an even lattice and on
// one whose control points crowd one end (Newton then ends on other spans
// than the breakpoint table suggests).
TEST(FfdLattice, InteriorPointsAreReproducedOnEvenAndUnevenLattices) {
  testkit::WindowScope window;
  const int counts[3] = {6, 5, 7};
  Deformation even(cloud(boxPoints(200)), kCubic, counts);
  ASSERT_EQ(even.result, 1);
  // The eight box corners plus the 200 drawn points, as nothing is selected.
  EXPECT_EQ(even.info.numPoints, 208);
  expectReproduced(even, 0.001);

  const float xs[5] = {0, 0.1f, 0.2f, 0.9f, 1};
  std::vector<POINT3D> lattice;
  // The points are listed with k fastest, the order in which the lattice takes them: list entry (3
  // * 5 + 0) * 5 + 0 = 75 must arrive as control point [3][0][0], with x = 0.9.
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 5; ++k) lattice.push_back({xs[i], j / 4.0f, k / 4.0f});
  const int five[3] = {5, 5, 5};
  Deformation uneven(cloud(boxPoints(200)), kCubic, five, lattice.data(), int(lattice.size()));
  ASSERT_EQ(uneven.result, 1);
  EXPECT_EQ(volume(uneven.info)->ctrlPts[3][0][0].x, 0.9f);
  expectReproduced(uneven, 0.001);
}

// Counts (5, 5, 5): the breakpoints are 0, 0.375 and 1; a point on the
// middle one belongs to the lower interval, span 3.
TEST(FfdLattice, MiddleBreakpointFallsInTheLowerSpan) {
  testkit::WindowScope window;
  const int five[3] = {5, 5, 5};
  std::vector<POINT3D> pts = boxPoints(0);
  // 0.375 is exact in binary, so the point falls on the breakpoint and not to one side of it. It
  // follows the eight corners and so becomes record 8.
  pts.push_back(P(0.375, 0.375, 0.375));
  Deformation d(cloud(pts), kCubic, five);
  ASSERT_EQ(d.result, 1);
  const NFFD_POINT& rec = d.info.points[8];
  // Five control points of degree 3 leave spans 3 and 4 in each direction; 3 is the lower.
  EXPECT_EQ(rec.spanU, 3);
  EXPECT_EQ(rec.spanV, 3);
  EXPECT_EQ(rec.spanW, 3);
  expectReproduced(d, 0.001);
}

TEST(FfdLattice, FlatSquareGivesAPlanarLatticeInItsPlane) {
  testkit::WindowScope window;
  // All z values are equal, so the box has no extent in z and a two-way lattice is expected. The
  // last two points lie inside the square and test the inversion away from its corners.
  std::vector<POINT3D> pts = {P(0, 0, 5), P(2, 0, 5), P(2, 2, 5), P(0, 2, 5), P(0.5, 1.5, 5), P(1.3, 0.4, 5)};
  const int counts[3] = {4, 5, 0};
  const int degrees[3] = {3, 2, 0};  // the third direction is not read
  Deformation d(cloud(pts), degrees, counts);
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.info.kind, kNffdPlanar);
  const PATCH_NURBS* p = patch(d.info);
  EXPECT_EQ(p->numPtsU, 4);
  EXPECT_EQ(p->numPtsV, 5);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(p->ctrlPts[i][j].z, 5.0f);
  // The first index runs along x and the second along y: [3][0] and [0][4] are the far ends of the
  // two sides.
  EXPECT_FLOAT_EQ(p->ctrlPts[3][0].x, 2.0f);
  EXPECT_FLOAT_EQ(p->ctrlPts[0][4].y, 2.0f);
  // Planar records hold -1 for w, as there is no third parameter.
  for (int n = 0; n < d.info.numPoints; ++n) EXPECT_EQ(d.info.points[n].w, -1.0);
  expectReproduced(d, 0.001);
}

TEST(FfdLattice, SegmentAndPointGetNoLattice) {
  testkit::WindowScope window;
  // The kind 7 and the count 99 are markers that show which fields the call writes.
  NFFD_INFO info{7, nullptr, nullptr, 99};
  testkit::ObjectPtr segment(testkit::polyline(5));
  // A result of 1 does not promise a lattice: a segment gives 1 with kind kNffdNone, and a caller
  // has to look at the kind before using the record.
  EXPECT_EQ(NFFDInit(&info, nullptr, 0, segment.get(), kCubic, kFour), 1);
  EXPECT_EQ(info.kind, kNffdNone);
  EXPECT_EQ(info.numPoints, 99);  // nothing else was done
  EXPECT_FALSE(HasOccur(&rep(segment.get())->ptOccur));

  // Flat in all three: no lattice and no records, the points counted.
  Deformation dot(cloud({P(1, 2, 3), P(1, 2, 3)}), kCubic, kFour);
  // Two equal points give 0, yet the count is set to 2 while the record array is null, so a loop
  // over numPoints must not run without checking the array.
  EXPECT_EQ(dot.result, 0);
  EXPECT_EQ(dot.info.kind, kNffdNone);
  EXPECT_EQ(dot.info.points, nullptr);
  EXPECT_EQ(dot.info.lattice, nullptr);
  EXPECT_EQ(dot.info.numPoints, 2);
}

TEST(FfdLattice, SelectedPointsAloneAreDeformed) {
  testkit::WindowScope window;
  GEN3D* tree = cloud(boxPoints(30));
  // Points 0 and 7 are opposite corners of the box, (0, 0, 0) and (1, 1, 1).
  MarkOccurREP3D(rep(tree), kOccurPoint, 0, kTagSelected);
  MarkOccurREP3D(rep(tree), kOccurPoint, 7, kTagSelected);
  const std::vector<POINT3D> before = pointsOf(tree);
  Deformation d(tree, kCubic, kFour);
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.info.numPoints, 2);
  // Records point into the tree's own array, in point order, which is how an update moves the tree
  // without copying anything back.
  EXPECT_EQ(d.info.points[0].point, &rep(tree)->points[0]);
  EXPECT_EQ(d.info.points[1].point, &rep(tree)->points[7]);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) volume(d.info)->ctrlPts[i][j][k].x += 3;
  // Each control point was shifted by 3 in x, and as the basis functions sum to one the two
  // selected points must shift by 3 as well. The unselected ones have to stay identical in their
  // bytes.
  NFFDUpdateCoord(0, &d.info);
  const std::vector<POINT3D> after = pointsOf(tree);
  EXPECT_NEAR(after[0].x, before[0].x + 3, 0.001);
  EXPECT_NEAR(after[7].x, before[7].x + 3, 0.001);
  for (size_t k = 1; k < 7; ++k) EXPECT_EQ(std::memcmp(&after[k], &before[k], sizeof(POINT3D)), 0);
  for (size_t k = 8; k < after.size(); ++k) EXPECT_EQ(std::memcmp(&after[k], &before[k], sizeof(POINT3D)), 0);
}

TEST(FfdLattice, FreeTwiceIsHarmless) {
  testkit::WindowScope window;
  Deformation d(testkit::unitCube(), kCubic, kFour);
  // Freeing clears the two pointers but leaves kind and count, so a kind of kNffdVolume doesn't
  // prove that a lattice still exists. The fixture's destructor frees the record a third time.
  NFFDFree(&d.info);
  EXPECT_EQ(d.info.points, nullptr);
  EXPECT_EQ(d.info.lattice, nullptr);
  EXPECT_EQ(d.info.kind, kNffdVolume);
  EXPECT_EQ(d.info.numPoints, 8);
  NFFDFree(&d.info);
  EXPECT_EQ(d.info.kind, kNffdVolume);
}

// ---- Refusals -------------------------------------------------------------------------------

struct RefusalRow {
  const char* name;
  int degrees[3];
  int counts[3];
  int latticePts;  // -1: none given
};

class FfdRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(FfdRefusal, LeavesRecordAndTreeAsTheyWere) {
  const RefusalRow& row = GetParam();
  testkit::WindowScope window;
  testkit::ObjectPtr cube(testkit::unitCube());
  std::vector<POINT3D> lattice(static_cast<size_t>(row.latticePts < 0 ? 0 : row.latticePts), P(0, 0, 0));
  // Marker values again: a refusal must leave them as they are, unlike the flat cases above, which
  // do write to the record.
  NFFD_INFO info{5, nullptr, nullptr, 77};
  // The message is emptied first, so the text found at the end must come from this call.
  errSetStrError("");
  // Set up after the cube and the lattice points were allocated, so that only what the refused
  // call itself leaves behind is counted.
  const testkit::LeakGuard guard;
  EXPECT_EQ(NFFDInit(&info, row.latticePts < 0 ? nullptr : lattice.data(), row.latticePts, cube.get(), row.degrees,
                     row.counts),
            0);
  EXPECT_EQ(guard.leaked(), 0);
  EXPECT_EQ(info.kind, 5);
  EXPECT_EQ(info.numPoints, 77);
  EXPECT_FALSE(HasOccur(&rep(cube.get())->ptOccur));
  EXPECT_FALSE(kyrelhost::lastError().empty());
}

// Each row is refused for a bad degree, count or length. Degree ten comes with 12 control points,
// enough for 10 + 1, so only the degree can be at fault. The overflow row asks for 65536 * 65536 *
// 2 = 2^33 control points, more than a 32-bit int holds, and the last row gives 63 points where 4
// * 4 * 4 = 64 are needed.
INSTANTIATE_TEST_SUITE_P(
    Rows, FfdRefusal,
    ::testing::Values(RefusalRow{"degreeZero", {0, 3, 3}, {4, 4, 4}, -1},
                      RefusalRow{"degreeTen", {3, 3, 10}, {4, 4, 12}, -1},
                      RefusalRow{"countBelowDegreePlusOne", {3, 3, 3}, {4, 3, 4}, -1},
                      RefusalRow{"countBelowTwo", {1, 1, 1}, {2, 2, 1}, -1},
                      RefusalRow{"countsOverflow", {1, 1, 1}, {1 << 16, 1 << 16, 2}, -1},
                      RefusalRow{"latticeOfAnotherLength", {3, 3, 3}, {4, 4, 4}, 63}),
    [](const auto& info) { return info.param.name; });

// ---- Progress and leaks ------------------------------------------------------------------------

TEST(FfdLattice, ReportsOneProgressRunOverThePoints) {
  testkit::WindowScope window;
  GEN3D* tree = cloud(boxPoints(12));
  // Cleared after the tree is built and before the Deformation, whose constructor runs NFFDInit,
  // so the list holds the events of that run.
  kyrelhost::clearEvents();
  Deformation d(tree, kCubic, kFour);
  ASSERT_EQ(d.result, 1);
  int opens = 0, closes = 0, steps = 0;
  for (const std::string& e : kyrelhost::events()) {
    int a = 0, b = 0, c = 0, f = 0;
    // sscanf returns the number of values it converted, so an event counts as an opening only when
    // all four are there. The first is a message number, looked up below to check its text.
    if (std::sscanf(e.c_str(), "InitWait %d %d %d %d", &a, &b, &c, &f) == 4) {
      ++opens;
      EXPECT_EQ(b, 1);
      EXPECT_EQ(c, 20);
      EXPECT_STREQ(msgGetMessage(a), "NFFD Init.");
    } else if (std::sscanf(e.c_str(), "DoWait %d", &a) == 1) {
      ++steps;
      EXPECT_GE(a, 0);
      EXPECT_LE(a, 20);
    } else if (e == "CloseWait") {
      ++closes;
      // At a close the run must already have been opened, exactly once.
      EXPECT_EQ(opens, 1);
    }
  }
  EXPECT_EQ(opens, 1);
  // Eight corners and 12 drawn points make 20 points, which matches the 20 steps expected.
  EXPECT_EQ(steps, 20);
  EXPECT_EQ(closes, 1);
}

TEST(FfdLattice, CycleLeavesNothingBehind) {
  testkit::WindowScope window;
  testkit::ObjectPtr cube(testkit::unitCube());
  testkit::ObjectPtr square(cloud({P(0, 0, 5), P(2, 0, 5), P(2, 2, 5), P(0, 2, 5)}));
  NFFD_INFO info{};
  // The progress text is a temporary message the kernel's message cache
  // keeps: progress is off here.
  const auto initWait = _KRUN_InitWait;
  _KRUN_InitWait = nullptr;
  // Both trees exist before the guard starts, so each cycle has to return all it allocated itself.
  const testkit::LeakGuard guard;
  // One record serves a volume and then a planar deformation, without being zeroed in between. The
  // control object belongs to the caller and is freed separately; the records go before the tags.
  for (GEN3D* tree : {cube.get(), square.get()}) {
    EXPECT_EQ(NFFDInit(&info, nullptr, 0, tree, kCubic, kFour), 1);
    REP3D* net = NFFDCtrlNet(&info);
    Free_GEN3D(net);
    NFFDFree(&info);
    NFFDFreeTags(tree);
  }
  _KRUN_InitWait = initWait;
  EXPECT_EQ(guard.leaked(), 0);
}

// ---- Borrowed tag sets ----------------------------------------------------------------------------

// Hidden and crease marks survive a deformation, on a selected member and
// on one without a selection; a member that had no set gets none back.
TEST(FfdLattice, ExistingPointMarksSurviveTheCycle) {
  testkit::WindowScope window;
  GEN3D* selected = testkit::unitCube();
  GEN3D* marked = cloud(boxPoints(4, 2));
  GEN3D* plain = cloud(boxPoints(3, 3));
  MarkOccurREP3D(rep(selected), kOccurPoint, 1, kTagSelected);
  MarkOccurREP3D(rep(selected), kOccurPoint, 6, kTagSelected);
  MarkOccurREP3D(rep(selected), kOccurPoint, 2, kTagHidden);
  MarkOccurREP3D(rep(selected), kOccurPoint, 3, kTagCrease);
  MarkOccurREP3D(rep(marked), kOccurPoint, 0, kTagHidden | kTagCrease);
  MarkOccurREP3D(rep(marked), kOccurPoint, 9, 0x08);
  // Copies the tag bytes out, since the comparison happens after the deformation has taken and
  // released the sets.
  auto bytes = [](GEN3D* obj) {
    const Occur& s = rep(obj)->ptOccur;
    return std::vector<uint8_t>(s.tags, s.tags + s.count);
  };
  const std::vector<uint8_t> selectedBefore = bytes(selected), markedBefore = bytes(marked);
  GEN3D* group = testkit::groupOf({selected, marked, plain});
  {
    Deformation d(group, kCubic, kFour);
    ASSERT_EQ(d.result, 1);
    // A selection in one member counts for the whole group: only the cube's two selected corners
    // become records, and the other members contribute none.
    EXPECT_EQ(d.info.numPoints, 2);
    NFFDMarkPts(&d.info);
    NFFDFree(&d.info);
    // Tags are released after the records. The earlier bytes must then be back, without the
    // deformation's own marks, and the member that had no set must have none.
    NFFDFreeTags(group);
    EXPECT_EQ(bytes(selected), selectedBefore);
    EXPECT_EQ(bytes(marked), markedBefore);
    EXPECT_TRUE(IsValidOccur(&rep(selected)->ptOccur));
    EXPECT_FALSE(HasOccur(&rep(plain)->ptOccur));
    // Without a selection every point is deformable and marked through its
    // own byte; the marks go again with FreeTags.
    UnmarkAllOccurREP3D(rep(selected), kOccurPoint, kTagSelected);
    // The freed record is used again; the destructor releases this second run at the end of the
    // block.
    NFFDInit(&d.info, nullptr, 0, group, kCubic, kFour);
    // With no selection left all members count: 8 corners, 8 + 4 points and 8 + 3 points, 31 in
    // all.
    EXPECT_EQ(d.info.numPoints, 8 + 12 + 11);
    NFFDMarkPts(&d.info);
    // This member had no marks of its own, so its byte holds the deformation mark and nothing
    // else.
    EXPECT_EQ(rep(plain)->ptOccur.tags[0], kNffdMark);
  }
}

}  // namespace
