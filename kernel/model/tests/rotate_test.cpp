// Rotation of object trees: the selection rule, NURBS-backed and controlled
// objects, local frames, and the runs of moved and rotated copies; the
// working-plane helpers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/rotate.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "geokern/vecmath.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using testkit::rep;

// An angle away from any multiple of a quarter turn changes both coordinates across the axis, so a
// wrong sign or a swapped sine and cosine shows up in the comparisons.
constexpr double kAngle = 0.7;
// The centre lies off the origin in all three coordinates, so a turn about the centre can be told
// from a turn about the origin on each axis.
const POINT3D kCentre{0.5f, -1.0f, 2.0f};

// Gives the expected place of one point by running the library's own list rotation on a by-value
// copy, so the tests check which points Rotate_GEN3D turns and about what, not the rotation
// formula. Pass zero3D as the centre for directions, which must not be shifted.
POINT3D turned(POINT3D p, int axis, const POINT3D& centre = kCentre) {
  Rotation_liste(&p, 1, &centre, std::sin(kAngle), std::cos(kAngle), axis);
  return p;
}

// Copies the points out of the object. The rotation works on the object itself, so a pointer to
// its points would show the turned values instead of the old ones.
std::vector<POINT3D> pointsOf(GEN3D* obj) { return {rep(obj)->points, rep(obj)->points + rep(obj)->numPts}; }

// The tolerance is absolute and applies to each coordinate, which suits the small coordinates used
// here; exact equality would fail on float rounding.
void expectClose(const POINT3D& a, const POINT3D& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5) << what;
}

// Entry 0 is the frame's origin and entries 1 to 3 are its axes. The origin sits at (1, 2, 3),
// away from both the world origin and kCentre, so that turning it about the wrong point gives a
// different result.
void giveFrame(GEN3D* obj) {
  POINT3D* f = rep(obj)->frame;
  f[0] = {1, 2, 3};
  f[1] = {1, 0, 0};
  f[2] = {0, 1, 0};
  f[3] = {0, 0, 1};
}

// The target is at the world origin, yet it still moves in a rotation because kCentre is
// elsewhere.
GEN3D* camera() {
  auto* cam = static_cast<CAMERA3D*>(Init_GEN3D(kKindCamera, nullptr));
  cam->eye = {0, 0, -10};
  cam->target = {0, 0, 0};
  cam->third = {1, 0, 0};
  return cam;
}

// The object made controlled as a constructor does: mode bit, control
// object and info, the last two outside garbage tracking.
template <class Info>
Info* control(GEN3D* obj, uint32_t mode, GEN3D* ctrl, const Info& info) {
  obj->status |= mode;
  garbyEnterSafe();
  auto* copy = static_cast<Info*>(Alloc(1, sizeof(Info)));
  // A bytewise copy: pointers held in info, such as section points or poles, are shared by the
  // copy. The caller's arrays thus become the record's arrays and must not be freed separately.
  std::memcpy(static_cast<void*>(copy), &info, sizeof(Info));
  garbyGoOutSafe();
  rep(obj)->ctrlInfo = copy;
  rep(obj)->ctrl = ctrl;
  // Callers need this pointer to watch the live record; the info they passed in is no longer
  // connected to the object.
  return copy;
}

class Rotate : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

// With nothing selected in the tree, the group's mesh, curve and camera all turn. Expected values
// come from snapshots taken before the call.
TEST_F(Rotate, WithoutSelectionEveryPointAndFrameTurns) {
  GEN3D* cube = testkit::unitCube();
  GEN3D* curve = testkit::polyline(3);
  GEN3D* cam = camera();
  giveFrame(cube);
  const std::vector<POINT3D> before = pointsOf(cube);
  const std::vector<POINT3D> curveBefore = pointsOf(curve);
  GEN3D* tree = testkit::groupOf({cube, curve, cam});

  Rotate_GEN3D(tree, &kCentre, std::sin(kAngle), std::cos(kAngle), kAxisY);

  for (size_t i = 0; i < before.size(); ++i) expectClose(rep(cube)->points[i], turned(before[i], kAxisY), "cube");
  for (size_t i = 0; i < curveBefore.size(); ++i)
    expectClose(rep(curve)->points[i], turned(curveBefore[i], kAxisY), "curve");
  auto* c = static_cast<CAMERA3D*>(cam);
  expectClose(c->eye, turned({0, 0, -10}, kAxisY), "eye");
  expectClose(c->target, turned({0, 0, 0}, kAxisY), "target");
  expectClose(c->third, turned({1, 0, 0}, kAxisY), "third");
  // Axes turn about the origin, the origin about the centre.
  expectClose(rep(cube)->frame[0], turned({1, 2, 3}, kAxisY), "frame origin");
  // Only the x and z axes are checked, since a turn about Y leaves (0, 1, 0) where it is and would
  // prove nothing.
  expectClose(rep(cube)->frame[1], turned({1, 0, 0}, kAxisY, zero3D), "frame x");
  expectClose(rep(cube)->frame[3], turned({0, 0, 1}, kAxisY, zero3D), "frame z");
  // The boxes follow the points.
  float xmax = -kFloatBig;
  // The maximum is taken from the turned points, not from turned box corners: a turned box is
  // generally larger than the box around the turned points.
  for (int i = 0; i < rep(cube)->numPts; ++i) xmax = std::max(xmax, rep(cube)->points[i].x);
  EXPECT_FLOAT_EQ(cube->box.xmax, xmax);
  // The group's box also has to cover the curve and the camera, so it may reach further than the
  // cube's.
  EXPECT_GE(tree->box.xmax, cube->box.xmax);
  EXPECT_TRUE(testkit::isValidMesh(cube));
  Free_GEN3D(tree);
}

// A selection anywhere in the tree narrows the whole rotation to the selected points. Members
// without a selection, cameras and every frame stay put, including the frame of the member that
// holds the selection.
TEST_F(Rotate, SelectionInOneMemberLeavesTheOthersAlone) {
  GEN3D* cube = testkit::unitCube();
  GEN3D* curve = testkit::polyline(3);
  GEN3D* cam = camera();
  giveFrame(cube);
  giveFrame(curve);
  // Two corners are tagged, so the loop below checks two turned points and six that must keep
  // their place within the same mesh.
  Flag_point_by_index(cube, 0, kTagSelected);
  Flag_point_by_index(cube, 6, kTagSelected);
  const std::vector<POINT3D> before = pointsOf(cube);
  const std::vector<POINT3D> curveBefore = pointsOf(curve);
  GEN3D* tree = testkit::groupOf({cube, curve, cam});

  Rotate_GEN3D(tree, &kCentre, std::sin(kAngle), std::cos(kAngle), kAxisZ);

  for (size_t i = 0; i < before.size(); ++i) {
    const bool selected = i == 0 || i == 6;
    expectClose(rep(cube)->points[i], selected ? turned(before[i], kAxisZ) : before[i], "cube");
  }
  for (size_t i = 0; i < curveBefore.size(); ++i) expectClose(rep(curve)->points[i], curveBefore[i], "curve");
  expectClose(rep(cube)->frame[0], {1, 2, 3}, "selected member's frame");
  expectClose(rep(curve)->frame[0], {1, 2, 3}, "other member's frame");
  expectClose(static_cast<CAMERA3D*>(cam)->eye, {0, 0, -10}, "camera");
  Free_GEN3D(tree);
}

TEST_F(Rotate, NurbsCurveTurnsItsControlPointsAndKeepsItsStatus) {
  const POINT3D pts[4] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}};
  GEN3D* curve = NURBS_2_REP3D(Creer_NURBS(3, pts, 4), 5, nullptr);
  // These are the points generated from the curve for display, kept to compare with those found
  // after the turn.
  const std::vector<POINT3D> display = pointsOf(curve);
  // The view class bits are the projection's to rewrite.
  constexpr uint32_t kViewClass = kStatusViewInside | kStatusViewPartly | kStatusViewBeyond;
  // The status is compared without the view class bits, both here and after the turn, so that a
  // change of view class alone does not fail the test.
  const uint32_t status = curve->status & ~kViewClass;

  Rotate_GEN3D(curve, &kCentre, std::sin(kAngle), std::cos(kAngle), kAxisX);

  const NURBS* nurbs = static_cast<NURBS*>(rep(curve)->nurbs);
  // The control points are compared with the input array, which shows that the curve definition
  // itself was turned and not just its display points.
  for (int i = 0; i < 4; ++i) expectClose(nurbs->ctrlPts[i], turned(pts[i], kAxisX), "control point");
  EXPECT_EQ(curve->status & ~kViewClass, status);
  // The display turns with the curve.
  ASSERT_EQ(rep(curve)->numPts, int(display.size()));
  for (size_t i = 0; i < display.size(); ++i) expectClose(rep(curve)->points[i], turned(display[i], kAxisX), "display");
  Free_GEN3D(curve);
}

// Extra geometry of the control records, with and without a selection
// elsewhere in the tree.
struct ControlCase {
  const char* name;
  // The mode also selects the record type that the test builds: EXTRUDE_INFO, GEODE_INFO or, for
  // the remaining value, SMOOTHING.
  uint32_t mode;
  // When true, a point of another group member is tagged, and nothing of the controlled object may
  // move.
  bool selectionElsewhere;
};

// Deriving from Rotate gives each parameterised case the same window scope as the plain tests.
class RotateControlled : public Rotate, public ::testing::WithParamInterface<ControlCase> {};

// The test gathers pointers into the live records before the call and copies of the values behind
// them, then reads the same pointers again afterwards. This requires the rotation to change
// records and normals in place; a reallocated array would leave the pointers stale.
TEST_P(RotateControlled, ControlObjectAndRecordTurnTogether) {
  const ControlCase& c = GetParam();
  GEN3D* obj = testkit::grid(1, 1);
  GEN3D* ctrl = testkit::unitCube();
  const std::vector<POINT3D> ctrlBefore = pointsOf(ctrl);
  std::vector<POINT3D*> turnedPoints;
  std::vector<POINT3D*> fixedPoints;
  std::vector<POINT3D> originals;
  std::vector<POINT3D> normalsBefore;
  std::vector<POINT3D*> normalsAfter;
  if (c.mode == kCtrlExtrusion) {
    EXTRUDE_INFO info{};
    info.hasAnchor = 1;
    info.anchor = {4, 5, 6};
    // The address is taken in the copy that control returns, since the local info is not what the
    // rotation sees.
    turnedPoints.push_back(&control(obj, c.mode, ctrl, info)->anchor);
  } else if (c.mode == kCtrlSkinning) {
    GEODE_INFO info{};
    info.sectionCount = 2;
    garbyEnterSafe();
    info.sectionPoints = static_cast<POINT3D*>(Alloc(2, sizeof(POINT3D)));
    garbyGoOutSafe();
    info.sectionPoints[0] = {1, 1, 1};
    info.sectionPoints[1] = {2, 0, 1};
    GEODE_INFO* kept = control(obj, c.mode, ctrl, info);
    // Both section points are reached through the kept record, whose pointer is the one allocated
    // above.
    turnedPoints = {&kept->sectionPoints[0], &kept->sectionPoints[1]};
  } else {
    // Quad smoothing: four poles per control edge; an entry with index
    // kNoPoleIndex has none to turn.
    SMOOTHING info{};
    info.scheme = kSchemeQuad;
    const int edges = rep(ctrl)->numEdges;
    // Made for the control mesh's counts, so that the regeneration after
    // the turn reads it as it is rather than rebuilding it.
    info.ctrlPoints = rep(ctrl)->numPts;
    info.ctrlEdges = edges;
    garbyEnterSafe();
    info.poles = static_cast<POLES_N_INDEX*>(Alloc(edges, sizeof(POLES_N_INDEX)));
    // One block serves all edges, with edge e owning the elements from 4e to 4e + 3; edge 2, for
    // example, has 8 to 11.
    auto* block = static_cast<POINT3D*>(Alloc(4 * edges, sizeof(POINT3D)));
    garbyGoOutSafe();
    for (int e = 0; e < edges; ++e) {
      info.poles[e].poles = block + 4 * e;
      // Edge 1 is the one entry without an index. With the cube's 12 edges this leaves 44 poles
      // that should turn and 4 that should not.
      info.poles[e].index = e == 1 ? kNoPoleIndex : e;
      // Coordinates made from e and k differ for each pole, so a mix-up between poles cannot go
      // unnoticed.
      for (int k = 0; k < 4; ++k) block[4 * e + k] = {float(e), float(k), 1};
      for (int k = 0; k < 4; ++k) (e == 1 ? fixedPoints : turnedPoints).push_back(&block[4 * e + k]);
    }
    control(obj, c.mode, ctrl, info);
    // The control mesh's normals turn as directions, about the origin.
    InitTopoParam(rep(ctrl));
    // The lookup has to follow InitTopoParam, which leaves these two stamps on the control mesh;
    // the assertion stops the test before a missing one is read.
    for (uint32_t name : {fourcc("smnf"), fourcc("smnv")}) {
      STAMP* s = stampFind(ctrl, fourcc("smtc"), name);
      ASSERT_NE(s, nullptr);
      auto* normals = reinterpret_cast<POINT3D*>(s->data);
      // The number of normals comes from the stamp's size in bytes, so the loop fits both stamps
      // although their lengths may differ.
      for (int i = 0; i < s->size / int(sizeof(POINT3D)); ++i) {
        normalsBefore.push_back(normals[i]);
        normalsAfter.push_back(&normals[i]);
      }
    }
  }
  // The originals are read only now, after all branches have filled their records, and still
  // before the rotation.
  for (POINT3D* p : turnedPoints) originals.push_back(*p);
  std::vector<POINT3D> fixedBefore;
  for (POINT3D* p : fixedPoints) fixedBefore.push_back(*p);
  GEN3D* other = testkit::polyline(2);
  // The tagged point belongs to the plain curve beside the controlled object, so any effect on the
  // latter comes from the selection rule for the whole tree.
  if (c.selectionElsewhere) Flag_point_by_index(other, 0, kTagSelected);
  GEN3D* tree = testkit::groupOf({obj, other});

  Rotate_GEN3D(tree, &kCentre, std::sin(kAngle), std::cos(kAngle), kAxisX);

  const bool moves = !c.selectionElsewhere;
  for (size_t i = 0; i < turnedPoints.size(); ++i)
    expectClose(*turnedPoints[i], moves ? turned(originals[i], kAxisX) : originals[i], "record point");
  // Expected to be unchanged in both variants, whether or not the rest of the record turns.
  for (size_t i = 0; i < fixedPoints.size(); ++i) expectClose(*fixedPoints[i], fixedBefore[i], "pole without index");
  for (size_t i = 0; i < ctrlBefore.size(); ++i)
    expectClose(rep(ctrl)->points[i], moves ? turned(ctrlBefore[i], kAxisX) : ctrlBefore[i], "control object");
  // Empty for extrusion and skinning, where no normals are gathered, so the loop then checks
  // nothing.
  for (size_t i = 0; i < normalsAfter.size(); ++i)
    expectClose(*normalsAfter[i], moves ? turned(normalsBefore[i], kAxisX, zero3D) : normalsBefore[i], "normal");
  Free_GEN3D(tree);
}

// The last argument builds the test name from the case's name, which must therefore be unique and
// free of spaces and punctuation, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Modes, RotateControlled,
                         ::testing::Values(ControlCase{"Extrusion", kCtrlExtrusion, false},
                                           ControlCase{"ExtrusionSelectionElsewhere", kCtrlExtrusion, true},
                                           ControlCase{"Skinning", kCtrlSkinning, false},
                                           ControlCase{"SkinningSelectionElsewhere", kCtrlSkinning, true},
                                           ControlCase{"QuadSmoothing", kCtrlSmoothing, false},
                                           ControlCase{"QuadSmoothingSelectionElsewhere", kCtrlSmoothing, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike Rotate_GEN3D, this call ignores the selection and leaves frames and boxes as they were.
// The mesh points and the camera still turn.
TEST_F(Rotate, AxisRotationTurnsPointsOnly) {
  GEN3D* cube = testkit::unitCube();
  GEN3D* cam = camera();
  giveFrame(cube);
  // One tagged corner is enough to show the difference: if the selection counted, the other seven
  // would stay.
  Flag_point_by_index(cube, 0, kTagSelected);
  const std::vector<POINT3D> before = pointsOf(cube);
  const BOX box = cube->box;
  GEN3D* tree = testkit::groupOf({cube, cam});
  // A unit vector, as 0.36 + 0.64 = 1.
  const POINT3D axis{0, 0.6f, 0.8f};

  AxisRotationGEN3D(tree, kAngle, &kCentre, &axis);

  for (size_t i = 0; i < before.size(); ++i) {
    POINT3D expected = before[i];
    AxisRotationPts(&expected, 1, kAngle, &kCentre, &axis);
    expectClose(rep(cube)->points[i], expected, "every point, selected or not");
  }
  POINT3D eye{0, 0, -10};
  AxisRotationPts(&eye, 1, kAngle, &kCentre, &axis);
  expectClose(static_cast<CAMERA3D*>(cam)->eye, eye, "eye");
  expectClose(rep(cube)->frame[0], {1, 2, 3}, "frame");
  // The box must be bitwise the same, so after this call it still describes the points before the
  // turn.
  EXPECT_EQ(std::memcmp(&cube->box, &box, sizeof box), 0);
  Free_GEN3D(tree);
}

// ---- Working-plane helpers ------------------------------------------------------------

struct PlaneCase {
  const char* name;
  int plane;
  int axis;  // 0: unchanged
};

class VectAngle : public ::testing::TestWithParam<PlaneCase> {};

// The expected vector comes from a quarter turn about the origin around the plane's normal axis;
// axis 0 skips the turn and expects v itself.
TEST_P(VectAngle, TurnsAboutThePlaneNormal) {
  const PlaneCase& c = GetParam();
  const POINT3D v{1, 2, 3};
  POINT3D expected = v;
  if (c.axis) Rotation_liste(&expected, 1, &zero3D, std::sin(kHalfPi), std::cos(kHalfPi), c.axis);
  POINT3D out;
  Vect_angle_2D(&out, &v, kHalfPi, c.plane);
  expectClose(out, expected, c.name);
  POINT3D inPlace = v;
  // Output and input are the same object here. Code that stored one coordinate before reading it
  // for the other would pass the first check and fail this one.
  Vect_angle_2D(&inPlace, &inPlace, kHalfPi, c.plane);
  expectClose(inPlace, expected, "out aliasing v");
}

// Plane 7 matches none of the three named planes and must yield the vector unchanged.
INSTANTIATE_TEST_SUITE_P(Planes, VectAngle,
                         ::testing::Values(PlaneCase{"XY", kPlaneXY, kAxisZ}, PlaneCase{"XZ", kPlaneXZ, kAxisY},
                                           PlaneCase{"YZ", kPlaneYZ, kAxisX}, PlaneCase{"Other", 7, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The three calls act on the same shape, so each starts from the previous result. Point 1 stays
// (4, 5, 6) for XY, becomes (4, 6, 5) when XZ exchanges y and z, then (5, 6, 4) when YZ exchanges
// x and z.
TEST_F(Rotate, FaireTournerFormeExchangesCoordinates) {
  GEN3D* shape = testkit::makeShape({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {3, 0, 1, 2});
  Faire_tourner_forme(rep(shape), kPlaneXY);
  expectClose(rep(shape)->points[1], {4, 5, 6}, "plane 4");
  Faire_tourner_forme(rep(shape), kPlaneXZ);
  expectClose(rep(shape)->points[1], {4, 6, 5}, "plane 5");
  Faire_tourner_forme(rep(shape), kPlaneYZ);
  expectClose(rep(shape)->points[1], {5, 6, 4}, "plane 6");
  Free_GEN3D(shape);
}

// ---- Moved and rotated copies ------------------------------------------------------------

std::vector<std::string> gProgress;
// The hooks write their arguments as text, so that one comparison of vectors checks the calls,
// their values and their order.
void initWait(int message, int counted, int total, int flag) {
  gProgress.push_back("init " + std::to_string(message) + " " + std::to_string(counted) + " " +
                      std::to_string(total) + " " + std::to_string(flag));
}
int doWait(int step) {
  gProgress.push_back("step " + std::to_string(step));
  return 0;
}
void closeWait() { gProgress.push_back("close"); }

// Each copy is the previous one moved by delta and then turned about x, y and z, so the
// transformations build up along the run.
TEST_F(Rotate, MoveRotateAccumulatesEachStep) {
  GEN3D* cube = testkit::unitCube();
  const std::vector<POINT3D> source = pointsOf(cube);
  POINT3D delta{1, 0, 2};
  // Three different nonzero angles make the order of the turns matter, as rotations about
  // different axes do not commute.
  POINT3D angles{0.3f, 0.2f, 0.1f};
  POINT3D centre{0, 0, 0};
  gProgress.clear();
  // The progress hooks are global, so the previous ones are kept to be put back.
  const auto saved = std::make_tuple(_KRUN_InitWait, _KRUN_DoWait, _KRUN_CloseWait);
  _KRUN_InitWait = initWait;
  _KRUN_DoWait = doWait;
  _KRUN_CloseWait = closeWait;

  ARRAY copies = Move_Rotate(cube, 2, &delta, &angles, &centre);

  // Restored before the first assertion, because a failing ASSERT returns from the test at once
  // and would leave these hooks installed for later tests.
  std::tie(_KRUN_InitWait, _KRUN_DoWait, _KRUN_CloseWait) = saved;
  // A count of 2 gives three objects: an untransformed copy and one for each step.
  ASSERT_EQ(arraySize(copies), 3);
  EXPECT_EQ(gProgress, (std::vector<std::string>{"init 60419 1 3 0", "step 0", "step 1", "step 2", "close"}));
  // Not reset inside the loop. At k = 2 it has been moved and turned twice, which is what the
  // third copy must show.
  std::vector<POINT3D> expected = source;
  for (int k = 0; k < 3; ++k) {
    auto* copy = static_cast<GEN3D*>(arrayHead(copies)[k]);
    EXPECT_NE(copy, cube);
    EXPECT_EQ(copy->next, nullptr);
    if (k > 0) {
      for (POINT3D& p : expected) {
        Deplace_liste(&p, 1, delta.x, delta.y, delta.z);
        const double turns[3] = {angles.x, angles.y, angles.z};
        // The loop index 0 to 2 becomes axis code 1 to 3, and each turn works on the result of the
        // one before.
        for (int a = 0; a < 3; ++a) Rotation_liste(&p, 1, &centre, std::sin(turns[a]), std::cos(turns[a]), a + 1);
      }
    }
    for (size_t i = 0; i < expected.size(); ++i) expectClose(rep(copy)->points[i], expected[i], "copy");
  }
  for (size_t i = 0; i < source.size(); ++i) expectClose(rep(cube)->points[i], source[i], "source unchanged");
  // The copies are freed first, while the array still lists them, then the array itself. The
  // source is not among them and is freed separately.
  Free_Array_GEN3D(copies);
  Free(copies);
  Free_GEN3D(cube);
}

// The move and the angles are nonzero on purpose: the single copy must still match the source bit
// for bit, since the first copy gets no transformation.
TEST_F(Rotate, MoveRotateWithCountZeroCopiesOnce) {
  GEN3D* cube = testkit::unitCube();
  POINT3D delta{1, 1, 1}, angles{1, 1, 1}, centre{0, 0, 0};
  ARRAY copies = Move_Rotate(cube, 0, &delta, &angles, &centre);
  ASSERT_EQ(arraySize(copies), 1);
  auto* copy = static_cast<GEN3D*>(arrayHead(copies)[0]);
  EXPECT_NE(copy, cube);
  EXPECT_EQ(std::memcmp(rep(copy)->points, rep(cube)->points, 8 * sizeof(POINT3D)), 0);
  Free_Array_GEN3D(copies);
  Free(copies);
  Free_GEN3D(cube);
}

// The selection passes to the copies and limits the turn there. The move is zero, so only the turn
// can displace a point.
TEST_F(Rotate, MoveRotateTurnsOnlyTheSelectionOfACopy) {
  GEN3D* cube = testkit::unitCube();
  Flag_point_by_index(cube, 2, kTagSelected);
  const std::vector<POINT3D> source = pointsOf(cube);
  POINT3D delta{0, 0, 0}, angles{0, 0, kAngle}, centre = kCentre;
  ARRAY copies = Move_Rotate(cube, 1, &delta, &angles, &centre);
  ASSERT_EQ(arraySize(copies), 2);
  // Entry 1 is the first turned copy; entry 0 is the plain one.
  auto* copy = static_cast<GEN3D*>(arrayHead(copies)[1]);
  for (size_t i = 0; i < source.size(); ++i)
    expectClose(rep(copy)->points[i], i == 2 ? turned(source[i], kAxisZ) : source[i], "copy");
  Free_Array_GEN3D(copies);
  Free(copies);
  Free_GEN3D(cube);
}

}  // namespace
