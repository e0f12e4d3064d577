// Camera moves of the current view: framing and reset, and the nineteen
// moves of Move3D.
#include <cmath>
#include <numbers>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/fileio.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "views_internal.h"

namespace {

// Framing distance: the box's largest extent times 2 sqrt 2, over the
// share of the view the objects fill (the wide share is a float constant).
constexpr double kFramingFactor = 2 * std::numbers::sqrt2;
constexpr double kWideShare = 0.98f;
constexpr double kNormalShare = 0.8;
// A pan moves by this fraction of the visible width per unit of amount.
constexpr double kPanFraction = 10.0;
// An amount of 1 turns by 11.25 degrees, so sixteen unit steps make a half turn, and an amount of
// 2 turns by 22.5 degrees.
constexpr double kStepAngle = kPi / 16;

// The values are the type argument of Move3D and run from 1 to 19. Their order is part of the
// interface, because 0 means no move there.
enum MoveType {
  kOrbitLeft = 1, kOrbitRight, kTiltUp, kTiltDown,
  kFromMinusX, kFromPlusX, kFromMinusZ, kFromPlusZ, kFromAbove,
  kWalkIn, kWalkOut,
  kPanLeft, kPanRight, kPanDown, kPanUp,
  kQuarterTurn, kQuarterTurnBack, kLevel, kLevelOrTop,
};

// Keeps divisors away from zero. A value of magnitude below kEpsilon, negative ones included,
// becomes +kEpsilon; larger values pass through with their sign.
double floored(double v) { return std::fabs(v) < kEpsilon ? kEpsilon : v; }

double sign(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

// The state one move works on: the view, the direction to the target and
// the rotation step.
struct Move {
  VIEW3D* v;
  // Target minus eye, in double. Functions that turn the eye about the target negate it first.
  double dx, dy, dz;
  // Cosine and sine of the rotation step, filled by Move3D before dispatch.
  double c, s;
  double amount;

  const POINT3D& t() const { return v->target; }

  // The result is also stored in the view, which a const method can do because v is a pointer. Its
  // floor lets tilt and level divide by it.
  double horizontal() const {
    v->moveHorizontalLength = floored(std::sqrt(dx * dx + dz * dz));
    return v->moveHorizontalLength;
  }
  double distance() const {
    v->moveDistance = floored(std::sqrt(dx * dx + dy * dy + dz * dz));
    return v->moveDistance;
  }
  void setEye(double x, double y, double z) const { v->eye = POINT3D{float(x), float(y), float(z)}; }
};

// Tilt about the target in the vertical plane of the view (up: +1, down:
// -1); false when it would carry the eye over the vertical through the
// target.
bool tilt(const Move& m, double up) {
  // The eye offset is treated as a point (h, ey) in the vertical plane and rotated there by the
  // step angle. From h = 10 and ey = 0, a unit step up gives a height of about 1.95 and a
  // horizontal length of about 9.81, so the distance stays 10.
  const double h = m.horizontal();
  const double ex = -m.dx, ey = -m.dy, ez = -m.dz;
  const double height = ey * m.c + up * h * m.s;
  const double h2 = h * m.c - up * ey * m.s;
  // Scaling x and z by the same ratio keeps the heading. A negative h2 flips both signs, which the
  // test below detects as the eye crossing the vertical.
  const double a2 = h2 / h * ex;
  const double b2 = h2 / h * ez;
  // A component near zero has no reliable sign, so the first two cases decide by the other axis.
  // The third refuses an eye landing right above or below the target, where no heading is left.
  const bool refused = (std::fabs(ex) < kEpsilon && ez * b2 < 0) || (std::fabs(ez) < kEpsilon && ex * a2 < 0) ||
                       (std::fabs(a2) < kEpsilon && std::fabs(b2) < kEpsilon) || (ez * b2 < 0 && ex * a2 < 0);
  if (refused) return false;
  m.setEye(m.t().x + a2, m.t().y + height, m.t().z + b2);
  return true;
}

// Rotates the eye about the vertical axis through the target and keeps its height. With an offset
// of (10, 0) in x and z, direction 1 and a unit step give about (9.81, 1.95).
void orbit(const Move& m, double direction) {
  const double ex = -m.dx, ez = -m.dz;
  const double s = direction * m.s;
  m.setEye(m.t().x + ex * m.c - ez * s, m.v->eye.y, m.t().z + ex * s + ez * m.c);
}

// Raises the eye by the full distance but leaves it up to one unit off the vertical on each
// horizontal axis, so the view keeps a heading. For dx = 3 and dz = -6 the scaled direction is
// (0.5, -1), and the eye ends 0.5 below the target in x and 1 above it in z.
void fromAbove(const Move& m) {
  // The horizontal view direction scaled to a largest component of 1.
  double sx = 0, sz = 0;
  if (std::fabs(m.dx) < std::fabs(m.dz)) {
    sz = sign(m.dz);
    sx = m.dx / std::fabs(m.dz);
  } else if (m.dx != 0) {
    sx = sign(m.dx);
    sz = m.dz / std::fabs(m.dx);
  }
  m.setEye(m.t().x - sx, m.t().y + m.distance(), m.t().z - sz);
}

// Brings the eye to the target's height along its present heading, at the full distance rather
// than the horizontal one. With dx = 3, dy = 4 and dz = 0, the eye ends 5 from the target.
void level(const Move& m) {
  const double d = m.distance();
  const double h = m.horizontal();
  m.setEye(m.t().x - d * m.dx / h, m.t().y, m.t().z - d * m.dz / h);
}

// The step is a share of the current distance, so in and out do not cancel: with k = 0.1, walking
// in leaves 0.9 of the distance and walking out again gives 0.99. The stored step carries no
// direction sign.
void walk(const Move& m, double direction) {
  const double k = m.amount * m.v->walkFactor;
  double* step = m.v->moveStep;
  step[0] = k * m.dx;
  step[1] = k * m.dy;
  step[2] = k * m.dz;
  const POINT3D& e = m.v->eye;
  m.setEye(e.x + direction * step[0], e.y + direction * step[1], e.z + direction * step[2]);
}

// Pans eye and target together by p along the axis (0 x, 1 y, 2 z).
void shift(VIEW3D* v, int axis, double p) {
  // Eye and target get the same offset, which keeps the view direction and distance.
  float* e = axis == 0 ? &v->eye.x : axis == 1 ? &v->eye.y : &v->eye.z;
  float* t = axis == 0 ? &v->target.x : axis == 1 ? &v->target.y : &v->target.z;
  *e = float(*e + p);
  *t = float(*t + p);
}

void pan(const Move& m, int type) {
  VIEW3D* v = m.v;
  // With a visible width of 50, an amount of 1 pans by 5 units.
  const double p = float(geokern::viewportWorldWidth(v) / kPanFraction * m.amount);
  if (type == kPanLeft || type == kPanRight) {
    const bool left = type == kPanLeft;
    // The sign follows the side the camera looks from, so left stays left on screen: looking
    // towards -z, a left pan lowers x, and looking towards +z it raises x.
    if (v->front) shift(v, 0, ((m.dz < 0 && left) || (m.dz > 0 && !left)) ? -p : p);
    else shift(v, 2, ((m.dx < 0 && left) || (m.dx > 0 && !left)) ? p : -p);
    return;
  }
  const bool up = type == kPanUp;
  // With vertical set, up and down on screen run along a horizontal axis, so z or x moves instead
  // of y.
  if (!v->vertical) shift(v, 1, up ? p : -p);
  else if (v->front) shift(v, 2, ((m.dz < 0 && up) || (m.dz > 0 && !up)) ? -p : p);
  else shift(v, 0, ((m.dx < 0 && !up) || (m.dx > 0 && up)) ? p : -p);
}

// Snaps the eye to the next horizontal axis direction at distance h, on the
// cycle -z, +x, +z, -x (forward) or its reverse.
void quarterTurn(const Move& m, bool forward) {
  // The horizontal distance and the eye's height are both kept, so the tilt survives the turn.
  const double h = m.horizontal();
  const POINT3D& t = m.t();
  const double dx = m.dx, dz = m.dz;
  const double back = forward ? 1.0 : -1.0;
  double x = t.x, z = t.z;
  // An eye exactly on an axis goes a full quarter. With dz > 0 it stands on the -z side, and
  // forward takes it to +x.
  if (dx == 0) {
    x = t.x + (dz > 0 ? h : -h) * back;
  } else if (dz == 0) {
    z = t.z + ((dx < 0) == forward ? h : -h);
  } else if (forward) {
    // Off the axes the turn is shorter than a quarter and ends on the next axis bounding the eye's
    // quadrant. For dx < 0 and dz > 0 the eye is between -z and +x, so forward gives +x and
    // backward gives -z.
    if (dx < 0 && dz > 0) x = t.x + h;
    else if (dx < 0) z = t.z + h;
    else if (dz > 0) z = t.z - h;
    else x = t.x - h;
  } else {
    if (dx < 0 && dz > 0) z = t.z - h;
    else if (dx < 0) x = t.x + h;
    else if (dz > 0) x = t.x - h;
    else z = t.z + h;
  }
  m.setEye(x, m.v->eye.y, z);
}

// With shift disabled, the last four moves fall back to the first four: 16 to 1, 17 to 2, 18 to 4
// and 19 to 3.
int unshifted(int type) {
  switch (type) {
    case kQuarterTurnBack: return kOrbitRight;
    case kQuarterTurn: return kOrbitLeft;
    case kLevel: return kTiltDown;
    case kLevelOrTop: return kTiltUp;
    default: return type;
  }
}

// Applies the move; true when the view changed.
bool dispatch(const Move& m, int type) {
  VIEW3D* v = m.v;
  const POINT3D& t = m.t();
  const bool perspective = v->perspective == 1;
  switch (type) {
    // Orbit and tilt need a perspective view; elsewhere they answer false and Move3D leaves the
    // eye alone.
    case kOrbitLeft: if (!perspective) return false; orbit(m, 1); return true;
    case kOrbitRight: if (!perspective) return false; orbit(m, -1); return true;
    case kTiltUp: return perspective && tilt(m, 1);
    case kTiltDown: return perspective && tilt(m, -1);
    case kFromMinusX: m.setEye(t.x - m.distance(), t.y, t.z); return true;
    case kFromPlusX: m.setEye(t.x + m.distance(), t.y, t.z); return true;
    case kFromMinusZ: m.setEye(t.x, t.y, t.z - m.distance()); return true;
    case kFromPlusZ: m.setEye(t.x, t.y, t.z + m.distance()); return true;
    case kFromAbove: fromAbove(m); return true;
    case kWalkIn: walk(m, 1); return true;
    case kWalkOut: walk(m, -1); return true;
    case kPanLeft: case kPanRight: case kPanDown: case kPanUp: pan(m, type); return true;
    case kQuarterTurn: quarterTurn(m, true); return true;
    case kQuarterTurnBack: quarterTurn(m, false); return true;
    case kLevel: level(m); return true;
    case kLevelOrTop:
      // An eye below the target first comes level with it; one level or above goes to the top
      // view, so repeating the move from below gives level, then top.
      if (m.dy > 0) level(m);
      else fromAbove(m);
      return true;
    default: return false;
  }
}

}  // namespace

void Make_recul(ARRAY objects, uint8_t wide) {
  VIEW3D* v = GET_VIEW();
  if (!v) return;
  v->touchTime = devClock();
  if (!objects) {
    // The viewport size, edges and centre outlive the reset: they are saved before New_view and
    // written back after it, which also restores the fractions lost in the int arguments.
    const double kept[8] = {v->viewportWidth, v->viewportHeight, v->viewportRight, v->viewportBottom,
                            v->viewportLeft, v->viewportTop, v->centreX, v->centreY};
    New_view(int(v->viewportWidth), int(v->viewportHeight), nullptr);
    v->viewportWidth = kept[0], v->viewportHeight = kept[1], v->viewportRight = kept[2];
    v->viewportBottom = kept[3], v->viewportLeft = kept[4], v->viewportTop = kept[5];
    v->centreX = kept[6], v->centreY = kept[7];
    return;
  }
  GEN3D** list = reinterpret_cast<GEN3D**>(objects);
  const int n = arraySize(objects);
  POINT3D centre;
  BOX box;
  if (!GC_Group_GEN3D(&centre, list, n)) return;
  Limit_Array_GEN3D(&box, list, n);
  // Objects without points have an empty box: nothing to frame.
  if (box.xmin > box.xmax || box.ymin > box.ymax || box.zmin > box.zmax) return;
  const POINT3D oldTarget = v->target;
  v->target = centre;
  // The eye moves by the same offset as the target, so the framing keeps the old view direction
  // and changes the distance alone.
  v->eye.x = float(v->eye.x + (double(centre.x) - oldTarget.x));
  v->eye.y = float(v->eye.y + (double(centre.y) - oldTarget.y));
  v->eye.z = float(v->eye.z + (double(centre.z) - oldTarget.z));
  double s = double(box.xmax) - box.xmin;
  if (double(box.ymax) - box.ymin > s) s = double(box.ymax) - box.ymin;
  if (double(box.zmax) - box.zmin > s) s = double(box.zmax) - box.zmin;
  // For a largest extent of 10 the distance is about 35.4 at the normal share and about 28.9 at
  // the wide one.
  const double d = s * kFramingFactor / (wide ? kWideShare : kNormalShare);
  const float vx = v->target.x - v->eye.x;
  const float vy = v->target.y - v->eye.y;
  const float vz = v->target.z - v->eye.z;
  const double len = std::sqrt(double(vx) * vx + double(vy) * vy + double(vz) * vz);
  if (len == 0) return;
  const float ox = float(vx * d / len), oy = float(vy * d / len), oz = float(vz * d / len);
  // A box reduced to one point gives a distance of 0, which would put the eye on the target.
  if (std::fabs(ox) < kEpsilon && std::fabs(oy) < kEpsilon && std::fabs(oz) < kEpsilon) return;
  v->eye = POINT3D{v->target.x - ox, v->target.y - oy, v->target.z - oz};
  Init_view(v);
}

void Move3D(int type, double amount) {
  if (type == 0) return;
  VIEW3D* v = GET_VIEW();
  if (!v) return;
  v->touchTime = devClock();
  Move m{v, double(v->target.x) - v->eye.x, double(v->target.y) - v->eye.y, double(v->target.z) - v->eye.z,
         0, 0, amount};
  // Recorded before the dispatch, so these values are updated even when the move is refused.
  v->moveDelta[0] = m.dx;
  v->moveDelta[1] = m.dy;
  v->moveDelta[2] = m.dz;
  // An amount of exactly 1 takes the step angle held by the view; other amounts are scaled from
  // kStepAngle.
  if (amount == 1.0) {
    m.c = v->stepCos;
    m.s = v->stepSin;
  } else {
    m.c = std::cos(amount * kStepAngle);
    m.s = std::sin(amount * kStepAngle);
  }
  if (v->shiftDisabled == 1) type = unshifted(type);
  // A refused or unknown move skips both the view setup and the redraw request.
  if (!dispatch(m, type)) return;
  Init_view(v);
  _KRUN_dataInvalView();
}

VIEW3D* viewDesactivateShift(void) {
  VIEW3D* v = GET_VIEW();
  if (v) v->shiftDisabled = 1;
  return v;
}

VIEW3D* viewActivateShift(void) {
  VIEW3D* v = GET_VIEW();
  if (v) v->shiftDisabled = 0;
  return v;
}
