// Camera moves of the current view: the nineteen moves of Move3D and the
// reset of Make_recul.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "kyrelhost/host.h"
#include "views_fixture.h"

using namespace viewtest;

namespace {

// One orbit or tilt step turns the eye by pi/16, that is 11.25 degrees. At distance 100 this gives
// offsets of about 19.51 and 98.08, and two steps give 38.27 and 92.39, as in OrbitTwoSteps.
const double kS = std::sin(3.141592653589793 / 16);
const double kC = std::cos(3.141592653589793 / 16);

// Searches the whole event log, so a test has to clear the log just before the move it wants to
// judge.
bool viewInvalidated() {
  const auto& e = kyrelhost::events();
  return std::find(e.begin(), e.end(), "dataInvalView") != e.end();
}

// Eye positions are kept relative to the target, so the rows hold wherever kTarget lies.
struct MoveRow {
  const char* name;
  int type;
  double amount;
  POINT3D eyeOffset;  // start eye - target
  bool perspective;
  bool shiftDisabled;
  POINT3D expectedOffset;  // eye - target after the move
  bool changed;
};

// The explicit float conversion is needed because braces refuse to narrow a run-time double into
// the float members of POINT3D.
const float S100 = float(100 * kS), C100 = float(100 * kC);

// Jumps to a fixed side or level keep the distance to the target: FromAboveDiagonal starts
// sqrt(40² + 80²) = 89.44 away and ends at that height, with its horizontal part (-40, 80) shrunk
// to (-0.5, 1). Quarter turns keep the height and land on an axis, so (30, 40) with radius 50
// becomes (0, 50). With shiftDisabled set, types 16, 18 and 19 move by a single pi/16 step
// instead.
const MoveRow kMoves[] = {
    {"OrbitLeft", 1, 1.0, {0, 0, 100}, true, false, {-S100, 0, C100}, true},
    {"OrbitRight", 2, 1.0, {0, 0, 100}, true, false, {S100, 0, C100}, true},
    {"OrbitInParallelView", 1, 1.0, {0, 0, 100}, false, false, {0, 0, 100}, false},
    {"OrbitTwoSteps", 1, 2.0, {0, 0, 100}, true, false, {-38.268343f, 0, 92.387953f}, true},
    {"TiltUp", 3, 1.0, {0, 0, 100}, true, false, {0, S100, C100}, true},
    {"TiltDown", 4, 1.0, {0, 0, 100}, true, false, {0, -S100, C100}, true},
    {"TiltOverThePoleRefused", 3, 1.0, {0, 100, 1}, true, false, {0, 100, 1}, false},
    {"TiltInParallelView", 4, 1.0, {0, 0, 100}, false, false, {0, 0, 100}, false},
    {"FromMinusX", 5, 1.0, {0, 60, 80}, false, false, {-100, 0, 0}, true},
    {"FromPlusX", 6, 1.0, {0, 60, 80}, true, false, {100, 0, 0}, true},
    {"FromMinusZ", 7, 1.0, {0, 60, 80}, true, false, {0, 0, -100}, true},
    {"FromPlusZ", 8, 1.0, {0, 60, 80}, true, false, {0, 0, 100}, true},
    {"FromAbove", 9, 1.0, {0, 0, 100}, true, false, {0, 100, 1}, true},
    {"FromAboveDiagonal", 9, 1.0, {-40, 0, 80}, true, false, {-0.5f, 89.442719f, 1}, true},
    {"WalkIn", 10, 1.0, {0, 0, 100}, true, false, {0, 0, 90}, true},
    {"WalkOutTwice", 11, 2.0, {0, 0, 100}, true, false, {0, 0, 120}, true},
    {"QuarterTurn", 16, 1.0, {0, 30, 100}, true, false, {-100, 30, 0}, true},
    {"QuarterTurnBack", 17, 1.0, {0, 30, 100}, true, false, {100, 30, 0}, true},
    {"QuarterTurnFromDiagonal", 16, 1.0, {30, 10, 40}, true, false, {0, 10, 50}, true},
    {"QuarterTurnGradual", 16, 1.0, {0, 0, 100}, true, true, {-S100, 0, C100}, true},
    {"Level", 18, 1.0, {0, 100, 100}, true, false, {0, 0, 141.42136f}, true},
    {"LevelGradual", 18, 1.0, {0, 0, 100}, true, true, {0, -S100, C100}, true},
    {"LevelOrTopFromAbove", 19, 1.0, {0, 100, 100}, true, false, {0, 141.42136f, 1}, true},
    {"LevelOrTopFromBelow", 19, 1.0, {0, -100, 100}, true, false, {0, 0, 141.42136f}, true},
    {"LevelOrTopGradual", 19, 1.0, {0, 0, 100}, true, true, {0, S100, C100}, true},
    {"TypeZero", 0, 1.0, {0, 0, 100}, true, false, {0, 0, 100}, false},
    {"UnknownType", 20, 1.0, {0, 0, 100}, true, false, {0, 0, 100}, false},
};

class Moves : public ::testing::TestWithParam<MoveRow> {};

TEST_P(Moves, MoveTheEyeAsTheTableSays) {
  const MoveRow& r = GetParam();
  ViewWindow w(Mode::Own);
  VIEW3D* v = w.look({kTarget.x + r.eyeOffset.x, kTarget.y + r.eyeOffset.y, kTarget.z + r.eyeOffset.z}, kTarget,
                     r.perspective);
  v->shiftDisabled = r.shiftDisabled ? 1 : 0;
  const uint32_t before = v->changeTime;
  // Cleared after the view is set up, so that only events from Move3D count.
  kyrelhost::clearEvents();
  Move3D(r.type, r.amount);
  EXPECT_NEAR(v->eye.x - kTarget.x, r.expectedOffset.x, 1e-3);
  EXPECT_NEAR(v->eye.y - kTarget.y, r.expectedOffset.y, 1e-3);
  EXPECT_NEAR(v->eye.z - kTarget.z, r.expectedOffset.z, 1e-3);
  // The target is compared exactly, without a tolerance, because no move in the table may touch
  // it.
  EXPECT_EQ(v->target.x, kTarget.x);
  EXPECT_EQ(v->target.y, kTarget.y);
  EXPECT_EQ(v->target.z, kTarget.z);
  EXPECT_EQ(viewInvalidated(), r.changed);
  // A move that is refused or unknown must leave the time stamp alone as well as send no
  // invalidation.
  if (!r.changed) {
    EXPECT_EQ(v->changeTime, before);
  }
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, Moves, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Move3D, FourQuarterTurnsComeBack) {
  ViewWindow w(Mode::Own);
  VIEW3D* v = w.look({kTarget.x, kTarget.y + 20, kTarget.z - 100}, kTarget);
  const POINT3D start = v->eye;
  for (int i = 0; i < 4; ++i) {
    Move3D(16, 1.0);
    // The start offset (0, 20, -100) already lies over the z axis, so each turn must end over the
    // x or z axis through the target.
    EXPECT_TRUE(std::fabs(v->eye.x - kTarget.x) < 1e-3 || std::fabs(v->eye.z - kTarget.z) < 1e-3) << i;
  }
  EXPECT_NEAR(v->eye.x, start.x, 1e-3);
  EXPECT_NEAR(v->eye.z, start.z, 1e-3);
  EXPECT_EQ(v->eye.y, start.y);
}

// Pans move eye and target together by a tenth of the visible width per
// unit; each direction moves the camera one way across the screen.
TEST(Move3D, PansFollowTheScreen) {
  struct Pan {
    int type;
    int screenAxis;  // 0 x, 1 y
    int sign;        // the old target's screen motion
  };
  const Pan pans[] = {{12, 0, +1}, {13, 0, -1}, {14, 1, -1}, {15, 1, +1}};
  // The eyes look mainly along z and x from both sides, and down from high y, to reach the
  // different axis choices below.
  const POINT3D eyes[] = {{-30, 80, 400}, {20, 60, -400}, {400, 70, 10}, {-400, 40, -10}, {20, 500, 60}, {60, 500, -10}};
  for (Mode mode : {Mode::Host, Mode::Own})
    for (const POINT3D& eye : eyes)
      for (const Pan& p : pans) {
        ViewWindow w(mode);
        VIEW3D* v = w.look(eye, kTarget);
        // Measures the visible width before the move by taking screen columns 0 and 800 back to
        // the target's coordinate on the axis chosen by the vertical and front flags.
        const double width = [&] {
          const int axis = v->vertical ? 1 : (v->front ? 2 : 0);
          POINT3D l, r;
          if (axis == 1) Inverse_ptY(&l, 0, 300, v->target.y), Inverse_ptY(&r, 800, 300, v->target.y);
          else if (axis == 2) Inverse_ptZ(&l, 0, 300, v->target.z), Inverse_ptZ(&r, 800, 300, v->target.z);
          else Inverse_ptX(&l, 0, 300, v->target.x), Inverse_ptX(&r, 800, 300, v->target.x);
          // The width is the largest single coordinate difference, not the diagonal length.
          return std::max({std::fabs(l.x - r.x), std::fabs(l.y - r.y), std::fabs(l.z - r.z)});
        }();
        const POINT3D oldTarget = v->target, oldEye = v->eye;
        Move3D(p.type, 1.0);
        const double dt = std::hypot(v->target.x - oldTarget.x, v->target.y - oldTarget.y, v->target.z - oldTarget.z);
        EXPECT_NEAR(dt, width / 10, width * 1e-4) << p.type;
        EXPECT_NEAR(v->eye.x - oldEye.x, v->target.x - oldTarget.x, 1e-3);
        EXPECT_NEAR(v->eye.z - oldEye.z, v->target.z - oldTarget.z, 1e-3);
        PROJ_POINT seen;
        // Projected with the moved camera, the old target must leave the centre (400, 300) in the
        // direction given by sign; the distance was checked above.
        Project_POINT3D(&seen, &oldTarget);
        const int moved = p.screenAxis == 0 ? seen.x - 400 : seen.y - 300;
        EXPECT_GT(moved * p.sign, 0) << modeName(mode) << " type " << p.type << " eye " << eye.x << "," << eye.z;
      }
}

TEST(MakeRecul, ResetKeepsTheViewportBitForBit) {
  ViewWindow w(Mode::Own);
  VIEW3D* v = w.view();
  New_view(801, 333, nullptr);
  // Neither value follows from the 801 by 333 size (half the width is 400.5), so a reset that
  // recomputed the viewport would be noticed.
  v->viewportLeft = 3;  // a host's offset viewport
  v->centreX = 399.25;
  double viewport[8];
  // Copies eight doubles in one block, which relies on them lying next to each other in VIEW3D
  // from viewportWidth on.
  std::memcpy(viewport, &v->viewportWidth, sizeof viewport);
  // These values differ from the defaults expected below, so the checks prove that the reset wrote
  // them.
  v->eye = POINT3D{5, 6, 7};
  v->focal = 3;
  v->perspective = 0;
  Make_recul(nullptr, 0);
  EXPECT_EQ(std::memcmp(viewport, &v->viewportWidth, sizeof viewport), 0);
  EXPECT_EQ(v->eye.x, -90.0f);
  EXPECT_EQ(v->eye.z, 450.0f);
  EXPECT_EQ(v->focal, 20.1);
  EXPECT_EQ(v->perspective, 1);
  EXPECT_EQ(v->viewCode, 1);
}

TEST(Shift, FlagSetAndCleared) {
  ViewWindow w;
  // Setting comes before clearing, so the final 0 shows a real change and not just the starting
  // value.
  EXPECT_EQ(viewDesactivateShift(), w.view());
  EXPECT_EQ(w.view()->shiftDisabled, 1);
  EXPECT_EQ(viewActivateShift(), w.view());
  EXPECT_EQ(w.view()->shiftDisabled, 0);
}

}  // namespace
