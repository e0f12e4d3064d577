// The patch roads of the capping tool, over doubles of the patch frontier
// and closing services: frontier numbering and the frontiers a closed
// patch drops, the retired copies that undo gives back, and undo with no
// retired copy.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/construct_fixture.h"
#include "geokern/nurbs.h"
#include "geokern/sweep.h"

// The four frontiers of the patch's control net as degree-1 NURBS curves:
// first and last column, first and last row.
ARRAY Frontieres_Patch_REP3D(REP3D* patch) {
  const auto* p = static_cast<PATCH_NURBS*>(patch->nurbs);
  std::vector<std::vector<POINT3D>> lines(4);
  for (int i = 0; i < p->numPtsU; ++i) {
    lines[0].push_back(p->ctrlPts[i][0]);
    lines[1].push_back(p->ctrlPts[i][p->numPtsV - 1]);
  }
  for (int j = 0; j < p->numPtsV; ++j) {
    lines[2].push_back(p->ctrlPts[0][j]);
    lines[3].push_back(p->ctrlPts[p->numPtsU - 1][j]);
  }
  ARRAY out = nullptr;
  for (const auto& l : lines) out = arrayAddEntry(out, construct::nurbsBacked(construct::curve(l, true)));
  return out;
}

namespace {

std::vector<std::vector<int>>& closeCalls() {
  static std::vector<std::vector<int>> calls;
  return calls;
}

}  // namespace

// Records the side flags and answers a copy of the patch shown one unit
// higher, so that a closed patch is told from a plain copy.
GEN3D* Fermer_Patch_REP3D(GEN3D* patch, int s0, int s1, int s2, int s3) {
  closeCalls().push_back({s0, s1, s2, s3});
  GEN3D* closed = Copy_GEN3D(patch);
  closed->next = nullptr;
  REP3D* r = static_cast<REP3D*>(closed);
  for (int i = 0; i < r->numPts; ++i) r->points[i].y += 1;
  return closed;
}

namespace {

using construct::rep;
using testkit::ObjectPtr;

PATCH_NURBS* patchOf(GEN3D* obj) { return static_cast<PATCH_NURBS*>(rep(obj)->nurbs); }

// Rows closed: the last point of every row is its first.
void closeRows(GEN3D* obj) {
  PATCH_NURBS* p = patchOf(obj);
  for (int i = 0; i < p->numPtsU; ++i) p->ctrlPts[i][p->numPtsV - 1] = p->ctrlPts[i][0];
}

// The first and last rows collapsed to one point each (the poles).
void collapseEndRows(GEN3D* obj) {
  PATCH_NURBS* p = patchOf(obj);
  for (int row : {0, p->numPtsU - 1})
    for (int j = 0; j < p->numPtsV; ++j) p->ctrlPts[row][j] = p->ctrlPts[row][0];
}

std::vector<int> frontiersOf(ARRAY sections) {
  std::vector<int> out;
  for (int i = 0; i < arraySize(sections); ++i) out.push_back(rep(static_cast<GEN3D*>(sections[i]))->gridRow);
  return out;
}

struct Lists {
  ARRAY open = nullptr;
  ARRAY closed = nullptr;
  ~Lists() { freeOpenSections(&open, &closed); }
};

class PatchCapping : public ::testing::Test {
 protected:
  void SetUp() override { closeCalls().clear(); }
  testkit::WindowScope window_;
};

struct FrontierCase {
  const char* name;
  bool rowsClosed, poles;
  std::vector<int> frontiers;
};

class Frontiers : public PatchCapping, public ::testing::WithParamInterface<FrontierCase> {};

TEST_P(Frontiers, OnlyOpenBordersAreSections) {
  ObjectPtr patch{testkit::bicubicPatch(3)};
  if (GetParam().rowsClosed) closeRows(patch.get());
  if (GetParam().poles) collapseEndRows(patch.get());
  Lists lists;
  lists.open = getOpenSections(patch.get(), 0);
  EXPECT_EQ(frontiersOf(lists.open), GetParam().frontiers);
  for (int i = 0; i < arraySize(lists.open); ++i) EXPECT_EQ(rep(static_cast<GEN3D*>(lists.open[i]))->uDisc, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Frontiers,
                         ::testing::Values(FrontierCase{"Open", false, false, {0, 1, 2, 3}},
                                           FrontierCase{"RowsClosed", true, false, {2, 3}},
                                           FrontierCase{"SphereLike", true, true, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatchCapping, ClosingFilesTheCopyThatUndoGivesBack) {
  ObjectPtr patch{testkit::bicubicPatch(3)};
  closeRows(patch.get());
  Lists lists;
  lists.open = getOpenSections(patch.get(), 0);
  ASSERT_EQ(arraySize(lists.open), 2);
  const int screen[2] = {400, 300};
  ObjectPtr closed{closeNearestSection(patch.get(), &lists.open, &lists.closed, screen)};
  // Closed over the frontier of the section (2 or 3) alone.
  ASSERT_EQ(closeCalls().size(), 1u);
  const int frontier = rep(static_cast<GEN3D*>(lists.closed[0]))->gridRow;
  std::vector<int> sides(4, 0);
  sides[size_t(frontier)] = 1;
  EXPECT_EQ(closeCalls()[0], sides);
  EXPECT_EQ(rep(closed.get())->points[0].y, rep(patch.get())->points[0].y + 1);

  ObjectPtr back{uncloseLastSection(closed.get(), &lists.open, &lists.closed)};
  ASSERT_TRUE(back->status & kStatusNurbs);
  EXPECT_TRUE(construct::samePoints(back.get(), patch.get()));
  EXPECT_EQ(arraySize(lists.open), 2);
  EXPECT_EQ(lists.closed, nullptr);

  // The retired copies are gone once the sections are looked for again:
  // undo gives a plain copy and leaves the lists alone.
  ObjectPtr closedAgain{closeNearestSection(patch.get(), &lists.open, &lists.closed, screen)};
  ARRAY again = getOpenSections(patch.get(), 0);
  Lists more;
  more.open = again;
  ObjectPtr plain{uncloseLastSection(closedAgain.get(), &lists.open, &lists.closed)};
  EXPECT_TRUE(construct::samePoints(plain.get(), closedAgain.get()));
  EXPECT_EQ(arraySize(lists.closed), 1);
}

TEST_F(PatchCapping, AnOpenPatchIsCopiedNotClosed) {
  ObjectPtr patch{testkit::bicubicPatch(3)};
  Lists lists;
  lists.open = getOpenSections(patch.get(), 0);
  const int screen[2] = {400, 300};
  ObjectPtr once{closeNearestSection(patch.get(), &lists.open, &lists.closed, screen)};
  EXPECT_TRUE(closeCalls().empty());
  EXPECT_TRUE(construct::samePoints(once.get(), patch.get()));
  EXPECT_EQ(arraySize(lists.closed), 1);
}

}  // namespace
