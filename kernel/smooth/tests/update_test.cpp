// Updates of smoothed shapes through the level cache: dragged control
// points (whole and partial), crease and hidden marks, changes of level,
// and the roads of the object model that reach them.
#include <cstring>
#include <string>
#include <vector>

#include "geokern/control.h"
#include "geokern/convexify.h"
#include "geokern/exportmesh.h"
#include "geokern/tagprop.h"
#include "smooth_fixture.h"

namespace {

using namespace smoothtest;

// The points a fresh smoothing of a copy of the control mesh gives.
std::vector<POINT3D> freshPoints(GEN3D* obj, int levels) {
  // The smoothing takes the copy as its control, so obj keeps its own, and freeing fresh needs no
  // separate release of the copy. The selection and change marks are cleared so that they cannot
  // influence the reference.
  GEN3D* copy = Copy_GEN3D(ctrl(obj));
  copy->next = nullptr;
  UnmarkAllOccurREP3D(rep(copy), kOccurPoint | kOccurEdge | kOccurFacet, kTagSelected | kTagChanged);
  GEN3D* fresh = NewCatmullClarkSmoothGEN3D(copy, levels);
  std::vector<POINT3D> points = pointsOf(fresh);
  Free_GEN3D(fresh);
  return points;
}

::testing::AssertionResult samePoints(const std::vector<POINT3D>& a, const std::vector<POINT3D>& b) {
  // Points are matched by index and compared byte for byte, so the two meshes must agree in
  // numbering and in each rounding, not just in shape.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " points against " << b.size();
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(POINT3D)) != 0)
      return ::testing::AssertionFailure() << "point " << i << " differs";
  return ::testing::AssertionSuccess();
}

void drag(GEN3D* obj, int point, POINT3D by) {
  // Only the control mesh moves here; the smoothed points stay as they were until an update is
  // called.
  POINT3D& p = ctrl(obj)->points[point];
  p = P(p.x + by.x, p.y + by.y, p.z + by.z);
}

// ---- Moved control points ------------------------------------------------------------------

struct DragRow {
  const char* name;
  // The update is partial only while the object is being modified, and it then starts from the
  // selected points. So local holds only when both flags are set.
  bool beingModified;
  bool selected;
  bool local;  // only a neighbourhood is recomputed
};

class Drag : public SmoothTest, public ::testing::WithParamInterface<DragRow> {};

TEST_P(Drag, GivesTheFullRecomputationAndKeepsTheRestExactly) {
  const DragRow& row = GetParam();
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::grid(6, 6), 3);
  const std::vector<POINT3D> before = pointsOf(obj);
  if (row.beingModified) SetBeingModifiedGEN3D(obj);
  // Point 24 is the centre of the 7 by 7 control points, as far from the border as possible.
  const int moved = 3 * 7 + 3;
  if (row.selected) MarkOccurREP3D(ctrl(obj), kOccurPoint, moved, kTagSelected);
  drag(obj, moved, P(0.2, 0.7, -0.1));
  UpdateGEN3DByCtrl(obj, 0);
  EXPECT_TRUE(samePoints(pointsOf(obj), freshPoints(obj, 3)));
  // Outside an interactive edit the update sets no change marks, so there is no kept region to
  // check.
  if (!row.beingModified) {
    Free_GEN3D(obj);
    return;
  }
  REP3D* r = rep(obj);
  int kept = 0;
  for (int i = 0; i < r->numPts; ++i) {
    if (HasTagOccurREP3D(r, kOccurPoint, i, kTagChanged)) continue;
    ++kept;
    EXPECT_EQ(std::memcmp(&r->points[i], &before[i], sizeof(POINT3D)), 0) << "point " << i;
  }
  // Three levels give 49 by 49 = 2401 points, of which more than 1200 must be untouched. With
  // nothing selected, markSlotZero marks every point of slot 0, and the marks must then cover the
  // whole object.
  if (row.local) EXPECT_GT(kept, r->numPts / 2);
  else EXPECT_EQ(kept, 0);
  Free_GEN3D(obj);
}

// The last row has a selection but no interactive edit, which shows that a selection alone does
// not make the update partial.
INSTANTIATE_TEST_SUITE_P(Smooth, Drag,
                         ::testing::Values(DragRow{"InteractiveSelected", true, true, true},
                                           DragRow{"InteractiveNothingSelected", true, false, false},
                                           DragRow{"NotInteractive", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

using SmoothUpdate = SmoothTest;

TEST_F(SmoothUpdate, ControlOfAnotherPointCountIsRebuiltNotWrittenPast) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::grid(2, 2), 2);
  // A copy of the control mesh with one more facet stands in for an edit
  // that skipped the connectivity road.
  GEN3D* bigger = testkit::grid(3, 2);
  // The new control is in place before the old one is freed, so obj never points at released
  // memory. From then on obj owns bigger.
  GEN3D* old = rep(obj)->ctrl;
  rep(obj)->ctrl = bigger;
  Free_GEN3D(old);
  // Slot 0 still has 9 points and the control now has 12. The update compares these counts before
  // copying and refills the cache; copying first would run past the end of slot 0.
  UpdateSmoothPtsREP3D(obj);
  // Six control quads, each split into four twice: 6 * 16 = 96.
  EXPECT_EQ(rep(obj)->numFacets, 6 * 16);
  EXPECT_EQ(slot(obj, 0)->numPts, rep(bigger)->numPts);
  EXPECT_TRUE(samePoints(pointsOf(obj), freshPoints(obj, 2)));
  Free_GEN3D(obj);
}

TEST_F(SmoothUpdate, BreaksTakeTheControlWeights) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2);
  // The weights are written straight into the control's arrays, which changes no point and tells
  // the object nothing. UpdateSmoothBreaksREP3D then copies them into slot 0 and carries them up
  // level by level.
  GetAllAlphaBlending(ctrl(obj), kBlendEdges)[3] = 1.0;
  GetAllAlphaBlending(ctrl(obj), kBlendVertices)[1] = 0.5;
  UpdateSmoothBreaksREP3D(rep(obj));
  GEN3D* copy = Copy_GEN3D(ctrl(obj));
  copy->next = nullptr;
  GEN3D* fresh = NewCatmullClarkSmoothGEN3D(copy, 2);
  EXPECT_TRUE(samePoints(pointsOf(obj), pointsOf(fresh)));
  Free_GEN3D(fresh);
  Free_GEN3D(obj);
}

TEST_F(SmoothUpdate, HiddenControlFacetHidesTheDerivedEdges) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1);
  // With the cache gone, the hidden update has to build one for itself, which it releases again
  // before returning.
  FreeSmoothCacheGEN3D(obj);
  MarkOccurREP3D(ctrl(obj), kOccurFacet, 5, kTagHidden);
  PropagateHiddenTagsGEN3D(obj);
  const REP3D* r = rep(obj);
  for (int e = 0; e < r->numEdges; ++e) {
    const EDGE& ed = r->edges[e];
    const bool hidden = HasTagOccurREP3D(rep(obj), kOccurEdge, e, kTagHidden);
    // The test takes point f of level 1 to be the face point of control facet f. The edges at
    // point 5 must be hidden and those at point 0 visible; edges touching neither are not checked.
    if (ed.first == 5 || ed.second == 5) {
      EXPECT_TRUE(hidden) << e;
    } else if (ed.first == 0 || ed.second == 0) {
      EXPECT_FALSE(hidden) << e;
    }
  }
  // Hiding a control facet shows up as hidden edges only; no facet of the smoothed mesh carries a
  // tag.
  EXPECT_EQ(r->facetOccur.tagged, 0);
  // The cache built for the call is gone again.
  EXPECT_EQ(record(obj)->levelCache, nullptr);
  Free_GEN3D(obj);
}

// ---- Changes of level -----------------------------------------------------------------------

using ChangeLevel = SmoothTest;

TEST_F(ChangeLevel, DownTakesTheCacheAndUpPastItFillsTheSlots) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::grid(1, 1), 3);
  // This pointer is kept to show that later changes of level reuse the slot and do not build it
  // again.
  REP3D* slot2 = slot(obj, 2);
  ChangeRangSmoothGEN3D(obj, 1);
  EXPECT_EQ(record(obj)->levels, 1);
  EXPECT_EQ(rep(obj)->uDisc, 1);
  EXPECT_EQ(rep(obj)->numFacets, 4);
  EXPECT_TRUE(samePoints(pointsOf(obj), pointsOf(slot(obj, 1))));
  EXPECT_EQ(slot(obj, 2), slot2);
  ChangeRangSmoothGEN3D(obj, 2);
  EXPECT_EQ(record(obj)->levels, 2);
  EXPECT_TRUE(samePoints(pointsOf(obj), pointsOf(slot2)));
  // The request is clamped to kSmoothMaxLevel. Refinement restarts from slot 1, and as slot 2 is
  // already filled, its newly made mesh serves only as a temporary on the way to level 3.
  ChangeRangSmoothGEN3D(obj, 12);
  EXPECT_EQ(record(obj)->levels, kSmoothMaxLevel);
  EXPECT_EQ(slot(obj, 2), slot2);
  for (int k = 3; k < kSmoothCacheLevels; ++k) {
    // This one must stop the test, as the next line reads through the slot. Each level splits a
    // quad into four, so slot 3 has 64 facets.
    ASSERT_NE(slot(obj, k), nullptr) << k;
    EXPECT_EQ(slot(obj, k)->numFacets, 1 << (2 * k)) << k;
  }
  EXPECT_EQ(rep(obj)->numFacets, 1 << (2 * kSmoothMaxLevel));
  EXPECT_EQ(rep(obj)->numPts, ((1 << kSmoothMaxLevel) + 1) * ((1 << kSmoothMaxLevel) + 1));
  Free_GEN3D(obj);
}

TEST_F(ChangeLevel, ADragAtALowerLevelShowsWhenRaisedAndLoweredAgain) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::grid(3, 3), 3);
  ChangeRangSmoothGEN3D(obj, 1);
  drag(obj, 5, P(0, 1, 0));
  // The update at level 1 rewrites slot 0 and the object, and releases slots 1 and 2, which still
  // show the shape before the drag.
  UpdateGEN3DByCtrl(obj, 0);
  EXPECT_TRUE(samePoints(pointsOf(obj), freshPoints(obj, 1)));
  ChangeRangSmoothGEN3D(obj, 3);
  EXPECT_TRUE(samePoints(pointsOf(obj), freshPoints(obj, 3)));
  // This step would expose a stale slot. Level 3 is refined from slot 0 and would be right even if
  // an old slot 2 had stayed, but level 2 is copied straight from that slot.
  ChangeRangSmoothGEN3D(obj, 2);
  EXPECT_TRUE(samePoints(pointsOf(obj), freshPoints(obj, 2)));
  Free_GEN3D(obj);
}

TEST_F(ChangeLevel, ZeroShowsThePreparedControlCopy) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2);
  // Level 0 copies slot 0 into the object and leaves the cache in place, so raising the level
  // again can refine from it.
  ChangeRangSmoothGEN3D(obj, 0);
  EXPECT_EQ(record(obj)->levels, 0);
  EXPECT_EQ(rep(obj)->numFacets, 6);
  EXPECT_TRUE(samePoints(pointsOf(obj), pointsOf(ctrl(obj))));
  ChangeRangSmoothGEN3D(obj, 2);
  EXPECT_EQ(rep(obj)->numFacets, 96);
  Free_GEN3D(obj);
}

TEST_F(ChangeLevel, WithoutACacheItIsFilledFirst) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1);
  FreeSmoothCacheGEN3D(obj);
  // The missing cache is first filled for level 1, then the shape is refined from slot 0. The
  // level 1 mesh made on the way stays behind in slot 1.
  ChangeRangSmoothGEN3D(obj, 2);
  EXPECT_EQ(rep(obj)->numFacets, 96);
  EXPECT_NE(slot(obj, 1), nullptr);
  // A shape made at level 0 has no levels to cache, so changeLevel takes another branch: it sets
  // the requested level first and builds for that directly.
  GEN3D* empty = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 0);
  ChangeRangSmoothGEN3D(empty, 2);
  EXPECT_EQ(record(empty)->levels, 2);
  EXPECT_EQ(rep(empty)->numFacets, 96);
  Free_GEN3D(empty);
  Free_GEN3D(obj);
}

TEST_F(ChangeLevel, NegativeLevelsAndPlainShapesAreLeftAlone) {
  // A negative level returns before anything is touched, and a shape without a smoothing record is
  // passed over.
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 1);
  ChangeRangSmoothGEN3D(obj, -1);
  EXPECT_EQ(record(obj)->levels, 1);
  EXPECT_EQ(rep(obj)->numFacets, 24);
  GEN3D* plain = testkit::unitCube();
  ChangeRangSmoothGEN3D(plain, 3);
  EXPECT_EQ(rep(plain)->numFacets, 6);
  Free_GEN3D(plain);
  Free_GEN3D(obj);
}

// ---- Roads of the object model ----------------------------------------------------------------

using SmoothRoads = SmoothTest;

TEST_F(SmoothRoads, ExportMeshIsTheSmoothedShapeOnlyWhenAsked) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2);
  // The flag decides between the smoothed mesh, 6 * 16 = 96 facets, and the control cube with its
  // 6.
  EXPORT_MESH* smoothed = Generate_New(obj, kExportSmoothed, nullptr);
  ASSERT_NE(smoothed, nullptr);
  EXPECT_EQ(smoothed->facetCount, 96);
  Generate_Close(smoothed);
  EXPORT_MESH* control = Generate_New(obj, 0, nullptr);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->facetCount, 6);
  Generate_Close(control);
  Free_GEN3D(obj);
}

TEST_F(SmoothRoads, ConvexifiedControlMeshRebuildsTheShape) {
  // One L-shaped hexagon: convexified into two quads.
  GEN3D* ell = shape({P(0, 0, 0), P(2, 0, 0), P(2, 0, 1), P(1, 0, 1), P(1, 0, 2), P(0, 0, 2)}, {6, 0, 5, 4, 3, 2, 1});
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(ell, 1);
  // One level splits a facet into as many quads as it has corners: the hexagon gives 6, and the
  // two quads that replace it give 4 each, 8 in all.
  EXPECT_EQ(rep(obj)->numFacets, 6);
  // With this status set, the call is expected to work on the control mesh and then rebuild the
  // smoothed one.
  obj->status |= kStatusCtrlPoints;
  Convexify_GEN3D(obj, kConvexifyToVertex, 0, nullptr);
  EXPECT_EQ(ctrl(obj)->numFacets, 2);
  EXPECT_EQ(rep(obj)->numFacets, 8);
  EXPECT_TRUE(testkit::isValidMesh(obj));
  Free_GEN3D(obj);
}

TEST_F(SmoothRoads, PartOfTheControlMeshIsSmoothedAlone) {
  GEN3D* obj = NewCatmullClarkSmoothGEN3D(testkit::unitCube(), 2);
  obj->status |= kStatusCtrlPoints;
  MarkOccurREP3D(ctrl(obj), kOccurFacet, 0, kTagSelected);
  GEN3D* part = CopyPartGEN3D(obj, false);
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(part->status & kCtrlSmoothing);
  // The part is the one selected side smoothed to the same two levels, 4 * 4 = 16 facets. It
  // starts without a cache, and the source keeps all its 96.
  EXPECT_EQ(rep(part)->numFacets, 16);
  EXPECT_EQ(record(part)->levelCache, nullptr);
  EXPECT_EQ(rep(obj)->numFacets, 96);
  Free_GEN3D(part);
  Free_GEN3D(obj);
}

struct SchemeRoadRow {
  const char* name;
  uint32_t scheme;
  int exportFacets, partFacets;  // two levels of the cube, and of its first side alone
};

class SchemeRoads : public SmoothTest, public ::testing::WithParamInterface<SchemeRoadRow> {};

// The other schemes' shapes take the roads Catmull-Clark shapes take.
TEST_P(SchemeRoads, ExportMeshAndPartCopy) {
  const SchemeRoadRow& row = GetParam();
  GEN3D* obj = NewMeshSmoothREP3D(testkit::unitCube(), row.scheme, 2, 0, 0);
  ASSERT_NE(obj, nullptr);
  EXPORT_MESH* smoothed = Generate_New(obj, kExportSmoothed, nullptr);
  ASSERT_NE(smoothed, nullptr);
  EXPECT_EQ(smoothed->facetCount, row.exportFacets);
  Generate_Close(smoothed);
  obj->status |= kStatusCtrlPoints;
  MarkOccurREP3D(ctrl(obj), kOccurFacet, 0, kTagSelected);
  GEN3D* part = CopyPartGEN3D(obj, false);
  ASSERT_NE(part, nullptr);
  // The record may carry the kSmoothMeshSource bit beside the scheme, so it is masked out before
  // the comparison.
  EXPECT_EQ(record(part)->scheme & ~kSmoothMeshSource, row.scheme);
  EXPECT_EQ(rep(part)->numFacets, row.partFacets);
  EXPECT_TRUE(testkit::isValidMesh(part));
  Free_GEN3D(part);
  Free_GEN3D(obj);
}

// Doo-Sabin: the cube's level 1 (24 points, 48 edges, 26 facets) gives
// 26 + 48 + 24; one side gives a 3 x 3 grid, then 9 + 24 + 16.  Loop and
// Butterfly: 12 and 2 triangles, four times four.
INSTANTIATE_TEST_SUITE_P(Smooth, SchemeRoads,
                         ::testing::Values(SchemeRoadRow{"DooSabin", kSchemeDooSabin, 98, 49},
                                           SchemeRoadRow{"Loop", kSchemeLoop, 192, 32},
                                           SchemeRoadRow{"Butterfly", kSchemeButterfly, 192, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
