/*
 * Checks that translating an object tree shifts points, frame origins, boxes and control records
 * by one offset and leaves everything else alone. A typical test copies the points with pointsOf,
 * runs the move in place, then hands the copy to expectMoved, so the copy has to be taken before
 * the move. Control records come from the Controlled fixture, run once in and once out of
 * control-point mode for each mode. The NURBS tests move objects whose display is computed from
 * control points, including a drag that opens a closed one. The error text eventerror is shared
 * state, so tests that check it clear it first.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/box.h"
#include "geokern/memory.h"
#include "geokern/move.h"
#include "geokern/nurbs.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "mesh_fixture.h"

namespace {

using meshtest::expectPoint;
using meshtest::pointsOf;
using meshtest::rep;


// The count is compared first because the loop indexes the live points by the size of the copy. A
// failed ASSERT leaves only this helper, and the calling test goes on. A zero offset turns the
// check into "nothing moved".
void expectMoved(GEN3D* obj, const std::vector<POINT3D>& before, const POINT3D& d) {
  ASSERT_EQ(int(before.size()), rep(obj)->numPts);
  for (size_t i = 0; i < before.size(); ++i)
    expectPoint(rep(obj)->points[i], {before[i].x + d.x, before[i].y + d.y, before[i].z + d.z});
}

TEST(MoveTree, GroupOfMeshCurveAndLightMovesEveryPointFrameOriginAndBox) {
  GEN3D* mesh = testkit::unitCube();
  GEN3D* curve = testkit::polyline(3);
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  auto* spot = static_cast<SPOT3D*>(light);
  for (int i = 0; i < 4; ++i) spot->ctrlPts[i] = POINT3D{float(i), 0, 0};
  // A non-zero value here lets the later check tell a direction from a position: if it were moved
  // like frame[0], it would read (11, -2, 0.5).
  rep(mesh)->frame[1] = POINT3D{1, 0, 0};
  GEN3D* group = testkit::groupOf({mesh, curve, light});
  const auto meshBefore = pointsOf(mesh), curveBefore = pointsOf(curve);
  const uint32_t lightStatus = light->status;
  POINT3D d{10, -2, 0.5f};

  errSetStrError("");
  Move_GEN3D(group, &d);

  EXPECT_STREQ(eventerror, "");
  expectMoved(mesh, meshBefore, d);
  expectMoved(curve, curveBefore, d);
  const int lightPoints = occurGetMaxPoint(light);
  // Without this, a count of zero would skip the loop and pass with no point checked.
  ASSERT_GT(lightPoints, 0);
  for (int i = 0; i < lightPoints; ++i) expectPoint(spot->ctrlPts[i], {i + d.x, d.y, d.z});
  EXPECT_EQ(light->status, lightStatus);
  expectPoint(rep(mesh)->frame[0], d);
  expectPoint(rep(curve)->frame[0], d);
  expectPoint(rep(mesh)->frame[1], {1, 0, 0});
  // The union alone would also hold if no box had been updated, so the cube's box is checked
  // against numbers too: 0..1 on each axis becomes 10..11, -2..-1 and 0.5..1.5.
  BOX all = mesh->box;
  UpdateBOXbyBox(&curve->box, &all);
  UpdateBOXbyBox(&light->box, &all);
  meshtest::expectBox(group->box, all);
  meshtest::expectBox(mesh->box, {10, 11, -2, -1, 0.5f, 1.5f});
  Free_GEN3D(group);
}

// ---- Control records ------------------------------------------------------------------------

struct RecordRow {
  const char* name;
  uint32_t mode;
};

class MoveControlled : public ::testing::TestWithParam<RecordRow> {};

// Outside control-point mode the object, its control object and its
// record's points all move: nothing needs regenerating.
TEST_P(MoveControlled, OutsideControlPointModeEverythingMoves) {
  meshtest::Controlled c(GetParam().mode, false);
  const auto own = pointsOf(c.obj), ctrl = pointsOf(c.ctrl);
  // Copied by value, since c.extra points into the record that the move rewrites.
  const std::vector<POINT3D> extra(c.extra, c.extra + c.extraCount);
  // Only the quad-smoothing record sets unmoved; for the other modes the default point is a filler
  // that is never compared.
  const POINT3D unmoved = c.unmoved ? *c.unmoved : POINT3D{};
  POINT3D d{1, 2, 3};
  Move_GEN3D(c.obj, &d);
  expectMoved(c.obj, own, d);
  expectMoved(c.ctrl, ctrl, d);
  for (int i = 0; i < c.extraCount; ++i) expectPoint(c.extra[i], {extra[i].x + 1, extra[i].y + 2, extra[i].z + 3});
  if (c.unmoved) expectPoint(*c.unmoved, unmoved);
  expectPoint(rep(c.obj)->frame[0], d);
}

// In control-point mode only the control tree and the frame origin move;
// the object's own points follow at its next regeneration.
TEST_P(MoveControlled, InControlPointModeOnlyTheControlTreeAndFrameMove) {
  meshtest::Controlled c(GetParam().mode, true);
  const auto own = pointsOf(c.obj), ctrl = pointsOf(c.ctrl);
  POINT3D d{1, 2, 3};
  Move_GEN3D(c.obj, &d);
  expectMoved(c.obj, own, {0, 0, 0});
  expectMoved(c.ctrl, ctrl, d);
  expectPoint(rep(c.obj)->frame[0], d);
}

// The names become test name suffixes, so they must be unique and free of spaces and punctuation.
const RecordRow kRecordRows[] = {
    {"ExtrusionAnchor", kCtrlExtrusion},
    {"SkinSectionPoints", kCtrlSkinning},
    {"QuadSmoothingPoles", kCtrlSmoothing},
};
INSTANTIATE_TEST_SUITE_P(Records, MoveControlled, ::testing::ValuesIn(kRecordRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Selected points -------------------------------------------------------------------------

TEST(MoveSelected, OnlySelectedPointsMoveAndNoFrameOrigin) {
  GEN3D* curve = testkit::polyline(3);
  GEN3D* mesh = testkit::unitCube();
  GEN3D* group = testkit::groupOf({curve, mesh});
  // One tagged point in one child restricts the move for the whole group: the untagged mesh stays
  // put as well.
  MarkOccurREP3D(rep(curve), kOccurPoint, 1, kTagSelected);
  const auto curveBefore = pointsOf(curve), meshBefore = pointsOf(mesh);
  POINT3D d{0, 5, 0};
  Offset_GEN3D(group, &d);
  expectPoint(rep(curve)->points[0], curveBefore[0]);
  expectPoint(rep(curve)->points[1], {curveBefore[1].x, curveBefore[1].y + 5, curveBefore[1].z});
  expectPoint(rep(curve)->points[2], curveBefore[2]);
  expectMoved(mesh, meshBefore, {0, 0, 0});
  expectPoint(rep(curve)->frame[0], {0, 0, 0});
  EXPECT_FLOAT_EQ(curve->box.ymax, 5);
  Free_GEN3D(group);
}

// With no tag in the tree, Offset_GEN3D acts as a full move, and the frame origin goes along,
// unlike in the test above.
TEST(MoveSelected, OffsetWithoutSelectionMovesTheWholeTree) {
  GEN3D* curve = testkit::polyline(2);
  const auto before = pointsOf(curve);
  POINT3D d{-1, 0, 0};
  Offset_GEN3D(curve, &d);
  expectMoved(curve, before, d);
  expectPoint(rep(curve)->frame[0], d);
  Free_GEN3D(curve);
}

// ---- NURBS objects ---------------------------------------------------------------------------

// A closed cubic loop (first and last control points equal), 4 spans.
GEN3D* nurbsLoop() {
  const POINT3D pts[7] = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {3, 3, 1}, {1, 3, 0}, {-1, 2, 0}, {0, 0, 0}};
  return NURBS_2_REP3D(Creer_NURBS(3, pts, 7), 5, nullptr);
}

// A bicubic tube: control rows 0 and 3 equal, so closed in u.
GEN3D* nurbsTube() {
  PATCH_NURBS* s = Creer_Patch_NURBS(3, 3, nullptr, 4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // Steps of 120 degrees on a circle of radius 2 about the y axis. Since 3 % 3 is 0, row 3
      // repeats the computation of row 0 and matches it exactly, with no rounding gap at the seam.
      const double a = 2.0943951023931953 * (i % 3);
      s->ctrlPts[i][j] = {float(2 * std::cos(a)), float(j), float(2 * std::sin(a))};
      s->weights[i][j] = 1;
    }
  return PATCH_NURBS_2_REP3D(s, 5, 5);
}

TEST(MoveNurbs, DisplaysFollowTheirControlPoints) {
  GEN3D* curve = nurbsLoop();
  GEN3D* patch = nurbsTube();
  GEN3D* group = testkit::groupOf({curve, patch});
  const auto curveBefore = pointsOf(curve), patchBefore = pointsOf(patch);
  POINT3D d{1, -2, 0.5f};
  errSetStrError("");
  Move_GEN3D(group, &d);
  EXPECT_STREQ(eventerror, "");
  // Shifting every control point by d shifts the computed curve by d too, so the display can be
  // compared point by point.
  expectMoved(curve, curveBefore, d);
  expectMoved(patch, patchBefore, d);
  Free_GEN3D(group);
}

// Selecting an end control point of a closed curve or patch selects its
// coincident partner, and the drag keeps the object closed.  Dragging one
// of them alone (the partner's tag cleared behind the coupling) opens it:
// the display is rebuilt with the open counts, not left with a closing
// edge or a short row.
TEST(MoveNurbs, DraggedOpenAndRebuilt) {
  struct Row {
    const char* name;
    GEN3D* (*make)();
    // The curve's partner is its last control point, 6. The patch's is row 3, column 0, which has
    // number 3 because the row index runs fastest.
    int partner;  // of control point 0
    // Open counts include the end point: 4 spans of 5 steps plus 1 give 21 for the curve, and one
    // span each way gives 6 x 6 = 36 for the patch.
    int openPoints;
  } rows[] = {{"curve", nurbsLoop, 6, 21}, {"patch", nurbsTube, 3, 36}};
  for (const Row& row : rows) {
    for (bool alone : {false, true}) {
      GEN3D* obj = row.make();
      const int closedPoints = rep(obj)->numPts;
      const bool wasOpen = obj->status & kStatusOpen;  // a tube is no closed surface
      // Must come before the tagging, so that point numbers refer to control points and not to
      // display points.
      dataSetGEN3DStatus(obj, kStatusCtrlPoints, true);
      Flag_point_by_index(obj, 0, kTagSelected);
      EXPECT_TRUE(HasTagOccurREP3D(rep(obj), kOccurPoint, row.partner, kTagSelected)) << row.name;
      if (alone) UnmarkOccurREP3D(rep(obj), kOccurPoint, row.partner, kTagSelected);
      POINT3D d{0, 0, 1};
      Move_Occur(obj, &d);
      EXPECT_EQ(rep(obj)->numPts, alone ? row.openPoints : closedPoints) << row.name << alone;
      // Only the curve changes state here; the tube has the open flag from the start and must keep
      // it in both runs.
      EXPECT_EQ((obj->status & kStatusOpen) != 0, alone || wasOpen) << row.name;
      // The tags of control-point mode cover the control net, not the display.
      dataSetGEN3DStatus(obj, kStatusCtrlPoints, false);
      FreeOccur(&rep(obj)->ptOccur);
      EXPECT_TRUE(testkit::isValidMesh(obj)) << row.name;
      Free_GEN3D(obj);
    }
  }
}

// ---- Boxes and screen records -----------------------------------------------------------------

TEST(MoveBox, KeepsTheExtents) {
  BOX b{0, 1, 2, 4, -1, 5};
  POINT3D d{1, -1, 0.5f};
  EXPECT_EQ(Deplace_boite(&b, &d), &b);
  meshtest::expectBox(b, {1, 2, 1, 3, -0.5f, 5.5f});
}

TEST(MoveScreen, OnlyScreenXAndYChange) {
  GEN3D* curve = testkit::polyline(2);
  PROJ_POINT* p = rep(curve)->proj;
  ASSERT_NE(p, nullptr);
  // Distinct values in the fields make a stray change to depth, w or clip show up.
  p[1] = PROJ_POINT{10, 20, 0.5f, 2, 3};
  Move_2D_REP3D(rep(curve), -4, 7);
  EXPECT_EQ(p[1].x, 6);
  EXPECT_EQ(p[1].y, 27);
  EXPECT_EQ(p[1].depth, 0.5f);
  EXPECT_EQ(p[1].w, 2);
  EXPECT_EQ(p[1].clip, 3);
  EXPECT_EQ(p[0].x, -4);
  Free_GEN3D(curve);
}

}  // namespace
