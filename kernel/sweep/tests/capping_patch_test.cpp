// The patch roads of the capping tool over the real frontier and closing
// services: frontier numbering and the frontiers a closed patch drops, the
// capped patch and the retired copy that undo gives back, and undo with no
// retired copy.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../mesh/tests/construct_fixture.h"
#include "geokern/nurbs.h"
#include "geokern/sweep.h"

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
  // Closed over the frontier of the section (2 or 3) alone: a new patch
  // whose net gained the cap, the source's record untouched.
  ASSERT_TRUE(closed && (closed->status & kStatusNurbs));
  const PATCH_NURBS* capped = patchOf(closed.get());
  EXPECT_NE(capped, patchOf(patch.get()));
  EXPECT_FALSE(Equal_PATCH_NURBS(capped, patchOf(patch.get())));
  EXPECT_GT(capped->numPtsU * capped->numPtsV, patchOf(patch.get())->numPtsU * patchOf(patch.get())->numPtsV);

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
  EXPECT_TRUE(construct::samePoints(once.get(), patch.get()));
  EXPECT_EQ(arraySize(lists.closed), 1);
}

}  // namespace
