// Projection of points and objects through the current view, clip codes,
// segment clipping, inverse projection and nearest-point picking.
#include "geokern/projection.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/group.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "model_internal.h"
#include "views_internal.h"

namespace {

// 1: the host projects perspective views; 0: the kernel does.
uint8_t gHostMode = 1;
// Maximum depth of the object projected last, read by its parent group.
float gLastMaxDepth = -kFloatBig;
// The clipped pair handed out by Project_vertex.
PROJ_POINT gClipped[2];

constexpr uint8_t kClipNear = 5;
constexpr uint8_t kClipRight = 1;
constexpr uint8_t kClipLeft = 2;
constexpr uint8_t kClipBelow = 3;
constexpr uint8_t kClipAbove = 4;
constexpr uint32_t kViewClassBits = kStatusViewInside | kStatusViewPartly | kStatusViewBeyond;
constexpr int kBoxCorners = 8;
// Screen positions wrap to 16 bits in the kernel's perspective clipping,
// as on the host's drawing surface.
constexpr double kScreenWrap = 65536.0;

// Truncation toward zero into an int, saturated (a point near the eye plane
// can project far beyond any screen).
int truncInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(v);
}

// The low 16 bits of trunc(v) as a signed value.
int wrap16(double v) {
  double m = std::fmod(std::trunc(v), kScreenWrap);
  if (std::isnan(m)) return 0;
  if (m < 0) m += kScreenWrap;
  return int16_t(uint16_t(m));
}

double dot(const double d[3], const double row[3]) { return d[0] * row[0] + d[1] * row[1] + d[2] * row[2]; }

float coord(const POINT3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
float& coord(POINT3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

bool isPerspective(const VIEW3D* v) { return v->perspective != 0; }

// A view the host draws in parallel (parallelByHost on the host's road)
// keeps w a constant, so that x / w and y / w are the parallel view's own:
// its near plane stands at a depth (projZ) instead of a w.
bool nearByDepth(const VIEW3D* v) { return isPerspective(v) && v->parallelByHost && gHostMode; }

// The last projected point's coordinate the near plane bounds.
double nearCoordinate(const VIEW3D* v) { return nearByDepth(v) ? v->projZ : v->projW; }

// ---- Projection of one point -----------------------------------------------------------

void projectParallel(VIEW3D* v, const POINT3D& p, POINT3D* out) {
  const POINT3D& t = v->target;
  const POINT3D& e = v->eye;
  double a = 0, b = 0, c = 0;
  switch (v->viewCode) {
    case 1: a = double(p.x) - t.x; b = double(t.y) - p.y; c = double(e.z) - p.z; break;
    case 2: a = double(p.z) - t.z; b = double(t.y) - p.y; c = double(p.x) - e.x; break;
    case 3: a = double(t.x) - p.x; b = double(t.y) - p.y; c = double(p.z) - e.z; break;
    case 4: a = double(t.z) - p.z; b = double(t.y) - p.y; c = double(e.x) - p.x; break;
    case 11: a = double(p.x) - t.x; b = double(p.z) - t.z; c = double(e.y) - p.y; break;
    case 12: a = double(p.z) - t.z; b = double(t.x) - p.x; c = double(e.y) - p.y; break;
    case 13: a = double(t.x) - p.x; b = double(t.z) - p.z; c = double(e.y) - p.y; break;
    case 14: a = double(t.z) - p.z; b = double(p.x) - t.x; c = double(e.y) - p.y; break;
    default: break;
  }
  *out = POINT3D{float(a * v->scaleRatio + v->centreX), float(b * v->scaleRatio + v->centreY), float(c)};
  v->projX = std::trunc(out->x);
  v->projY = std::trunc(out->y);
  v->projZ = std::trunc(out->z);
}

void projectOwnPerspective(VIEW3D* v, const POINT3D& p, POINT3D* out) {
  const double d[3] = {double(p.x) - v->eye.x, double(p.y) - v->eye.y, double(p.z) - v->eye.z};
  v->projX = dot(d, v->rowRight);
  v->projY = dot(d, v->rowUp);
  v->projZ = dot(d, v->rowForward) * v->focal;
  if (std::fabs(v->projZ) < kEpsilon) v->projZ = kEpsilon;
  // The w of the clip tests: the value the clipped-point mapping divides by.
  v->projW = v->projZ;
  *out = POINT3D{float(v->projX / v->projZ * v->viewportRight + v->centreX),
                 float(v->projY / v->projZ * v->viewportRight + v->centreY), float(v->projZ)};
}

void projectWorld(VIEW3D* v, const POINT3D& p, POINT3D* out) {
  if (!isPerspective(v)) projectParallel(v, p, out);
  else if (gHostMode) *out = _KRUN_kyrglProjectPOINT3D(v, &p);
  else projectOwnPerspective(v, p, out);
}

uint8_t clipCode(const VIEW3D* v) {
  const double w = v->projW;
  uint8_t code = 0;
  if (nearCoordinate(v) < v->nearDistance) code = kClipNear;
  if (v->projX > w) code = kClipRight;
  if (-w > v->projX) code = kClipLeft;
  if (v->projY > w) code = kClipBelow;
  if (-w > v->projY) code = kClipAbove;
  return code;
}

void projectRecord(VIEW3D* v, PROJ_POINT* out, const POINT3D& p) {
  POINT3D r;
  projectWorld(v, p, &r);
  out->x = truncInt(r.x);
  out->y = truncInt(r.y);
  out->depth = r.z;
  out->w = float(v->projW);
  out->clip = clipCode(v);
}

void projectArray(VIEW3D* v, const POINT3D* points, PROJ_POINT* out, int n, float* minDepth, float* maxDepth) {
  *minDepth = kFloatBig;
  *maxDepth = -kFloatBig;
  for (int i = 0; i < n; ++i) {
    projectRecord(v, &out[i], points[i]);
    *minDepth = std::fmin(*minDepth, out[i].depth);
    *maxDepth = std::fmax(*maxDepth, out[i].depth);
  }
}

// ---- Objects ---------------------------------------------------------------------------

// Visibility class of a curve or shape: its points (status 0x100) or the
// corners of its classification box, counted against each bound.
uint32_t visibilityClass(VIEW3D* v, REP3D* obj) {
  POINT3D corners[kBoxCorners];
  const POINT3D* samples = corners;
  int n = kBoxCorners;
  if (obj->status & kStatusClassifyPoints) {
    samples = obj->points;
    n = obj->points ? obj->numPts : 0;
    if (n == 0) return kStatusViewBeyond;
  } else {
    BOXtoPOINT3D(&obj->classBox, corners);
  }
  const int right = truncInt(v->viewportRight);
  const int bottom = truncInt(v->viewportBottom);
  int counts[5] = {};
  // Only the bounds are counted: no screen record (its clip code and
  // integer position) is made for a sample.
  const bool perspective = isPerspective(v);
  for (int i = 0; i < n; ++i) {
    POINT3D screen;
    projectWorld(v, samples[i], &screen);
    if (perspective) {
      const double w = v->projW;
      if (nearCoordinate(v) < v->nearDistance) ++counts[0];
      if (v->projX > w) ++counts[1];
      if (-w > v->projX) ++counts[2];
      if (v->projY > w) ++counts[3];
      if (-w > v->projY) ++counts[4];
    } else {
      const int x = truncInt(screen.x), y = truncInt(screen.y);
      if (x < 0) ++counts[2];
      if (x > right) ++counts[1];
      if (y < 0) ++counts[3];
      if (y > bottom) ++counts[4];
    }
  }
  bool partly = false;
  for (int c : counts) {
    if (c == n) return kStatusViewBeyond;
    partly = partly || c != 0;
  }
  return partly ? kStatusViewPartly : kStatusViewInside;
}

float depthCueStep(double minDepth, double maxDepth) {
  const int shades = gWindow && gWindow->shadesPerColour > 0 ? gWindow->shadesPerColour : 1;
  const double step = (maxDepth - minDepth + 1) / shades;
  return float(step < kEpsilon ? kEpsilon : step);
}

void projectTree(VIEW3D* v, GEN3D* tree);

void projectGroup(VIEW3D* v, GEN3D* group) {
  float minDepth = kFloatBig;
  float maxDepth = -kFloatBig;
  bool allBeyond = true;
  bool anyPartly = false;
  for (GEN3D* c = geokern::asGroup(group)->child; c; c = c->next) {
    projectTree(v, c);
    minDepth = std::fmin(minDepth, c->minDepth);
    maxDepth = std::fmax(maxDepth, gLastMaxDepth);
    allBeyond = allBeyond && (c->status & kStatusViewBeyond);
    anyPartly = anyPartly || (c->status & kStatusViewPartly);
  }
  group->status = allBeyond ? group->status | kStatusViewBeyond : group->status & ~kStatusViewBeyond;
  group->status = anyPartly ? group->status | kStatusViewPartly : group->status & ~kStatusViewPartly;
  group->minDepth = minDepth;
  group->depthCueStep = depthCueStep(minDepth, maxDepth);
  gLastMaxDepth = maxDepth;
}

void projectRep(VIEW3D* v, REP3D* obj) {
  const uint32_t cls = visibilityClass(v, obj);
  obj->status = (obj->status & ~kViewClassBits) | cls;
  // Wholly outside: the screen records and depths keep their old values.
  if (cls != kStatusViewBeyond && obj->proj && obj->points) {
    float minDepth, maxDepth;
    projectArray(v, obj->points, obj->proj, obj->numPts, &minDepth, &maxDepth);
    obj->minDepth = minDepth;
    obj->depthCueStep = depthCueStep(minDepth, maxDepth);
    gLastMaxDepth = maxDepth;
  }
  if ((obj->status & kCtrlModes) && obj->ctrl) projectTree(v, obj->ctrl);
}

void projectTree(VIEW3D* v, GEN3D* tree) {
  Update_Box_GEN3D(tree);
  if (geokern::isGroup(tree)) projectGroup(v, tree);
  else if (geokern::isRep(tree)) projectRep(v, geokern::asRep(tree));
}

uint8_t projectSelected(GEN3D* node, void*) {
  REP3D* obj = geokern::asRep(node);
  if (geokern::inCtrlPointMode(node)) {
    if (obj->ctrl) Project_occur(obj->ctrl);
    return 0;
  }
  if (!HasSelectedOccur(&obj->ptOccur) || (obj->status & kStatusNurbs) || !obj->proj) return 0;
  for (int i = 0; i < obj->numPts; ++i)
    if (occurIsPtOccur(obj, i)) Project_POINT3D(&obj->proj[i], &obj->points[i]);
  return 0;
}

// ---- Segment clipping ----------------------------------------------------------------------

// Clips the integer segment of the pair to 0 <= x < right, 0 <= y < bottom,
// one bound at a time, with the slope in single precision.
PROJ_POINT* clipParallel(const VIEW3D* v) {
  const int right = truncInt(v->viewportRight);
  const int bottom = truncInt(v->viewportBottom);
  PROJ_POINT* p = gClipped;
  // Moves point i onto x = bound (when xAxis) or y = bound.
  auto moveOnto = [&](int i, bool xAxis, int bound) {
    const int j = 1 - i;
    const bool vertical = p[0].x == p[1].x;
    const float slope = vertical ? 0.0f : float(p[j].y - p[i].y) / float(p[j].x - p[i].x);
    const float intercept = float(p[i].y) - slope * float(p[i].x);
    if (xAxis) {
      p[i].y = truncInt(slope * float(bound) + intercept + 0.49f);
      p[i].x = bound;
    } else {
      if (!vertical) p[i].x = truncInt((float(bound) - intercept) / slope);
      p[i].y = bound;
    }
  };
  auto clip = [&](int i, bool xAxis) {
    const int j = 1 - i;
    auto c = [&](int k) { return xAxis ? p[k].x : p[k].y; };
    const int limit = xAxis ? right : bottom;
    if (c(i) >= limit) {
      if (c(j) >= limit) return false;
      moveOnto(i, xAxis, limit - 1);
    }
    if (c(i) < 0) {
      if (c(j) < 0) return false;
      moveOnto(i, xAxis, 0);
    }
    return true;
  };
  if (!clip(0, true) || !clip(1, true) || !clip(0, false) || !clip(1, false)) return nullptr;
  return p;
}

struct Homogeneous {
  double x, y, w, z;
};

// Moves point i of the segment onto the plane x = sigma w (xAxis) or
// y = sigma w.  Its depth moves along with it: the near test of the other
// point reads it in a view bounded by depth.
void moveOntoPlane(VIEW3D* v, Homogeneous& pi, const Homogeneous& pj, bool xAxis, double sigma) {
  const double ci = xAxis ? pi.x : pi.y;
  const double cj = xAxis ? pj.x : pj.y;
  const double t = (sigma * pi.w - ci) / ((cj - ci) - sigma * (pj.w - pi.w));
  v->clipX = pi.x + (pj.x - pi.x) * t;
  v->clipY = pi.y + (pj.y - pi.y) * t;
  v->clipW = sigma * (xAxis ? v->clipX : v->clipY);
  pi.x = v->clipX;
  pi.y = v->clipY;
  pi.w = v->clipW;
  pi.z += (pj.z - pi.z) * t;
}

// Clips point i against the near plane and the four side planes; false
// when the whole segment lies beyond one of them.  The point moved onto the
// near plane takes the depth and w of its place on the segment.
bool clipPerspectivePoint(VIEW3D* v, Homogeneous& pi, const Homogeneous& pj, bool* moved) {
  const double n = v->nearDistance;
  const bool byDepth = nearByDepth(v);
  const auto bounded = [byDepth](const Homogeneous& h) { return byDepth ? h.z : h.w; };
  if (bounded(pi) < n) {
    if (bounded(pj) < n) return false;
    const double t = (bounded(pj) - n) / (bounded(pj) - bounded(pi));
    const auto along = [t](double i, double j) { return j - (j - i) * t; };
    v->clipX = along(pi.x, pj.x);
    v->clipY = along(pi.y, pj.y);
    v->clipW = byDepth ? along(pi.w, pj.w) : n;
    pi = Homogeneous{v->clipX, v->clipY, v->clipW, byDepth ? n : along(pi.z, pj.z)};
    *moved = true;
  }
  struct Side {
    bool xAxis;
    double sigma;
  };
  static const Side kSides[] = {{true, 1.0}, {true, -1.0}, {false, 1.0}, {false, -1.0}};
  for (const Side& s : kSides) {
    auto beyond = [&](const Homogeneous& h) { return s.sigma * (s.xAxis ? h.x : h.y) > h.w; };
    if (!beyond(pi)) continue;
    if (beyond(pj)) return false;
    moveOntoPlane(v, pi, pj, s.xAxis, s.sigma);
    *moved = true;
  }
  return true;
}

void rewriteClipped(const VIEW3D* v, PROJ_POINT* r, const Homogeneous& h) {
  // w stays at least nearDistance through the clipping (a view the host
  // draws in parallel keeps its constant w), which is measured in the
  // scene's own size: a host's w is divided by as it is, a zero one (a
  // zero near distance) aside.  The kernel's own w is floored on projection.
  const double w = gHostMode ? (h.w != 0 ? h.w : kEpsilon) : std::fabs(h.w) < kEpsilon ? kEpsilon : h.w;
  if (gHostMode) {
    r->x = truncInt((h.x / w / 2 + 0.5) * v->viewportWidth + v->viewportLeft);
    r->y = truncInt(v->viewportBottom - (h.y / w / 2 + 0.5) * v->viewportHeight);
    r->depth = float(h.z);
  } else {
    r->x = truncInt(wrap16(h.x / w * v->viewportRight) + v->centreX);
    r->y = truncInt(wrap16(h.y / w * v->viewportRight) + v->centreY);
    r->depth = float(h.w);
  }
}

PROJ_POINT* clipPerspective(VIEW3D* v, Homogeneous h[2]) {
  for (int i = 0; i < 2; ++i) {
    bool moved = false;
    if (!clipPerspectivePoint(v, h[i], h[1 - i], &moved)) return nullptr;
    if (moved) rewriteClipped(v, &gClipped[i], h[i]);
  }
  return gClipped;
}

// ---- Inverse projection ----------------------------------------------------------------------

// Parallel inverse: the target's coordinates offset by the screen offsets
// (u, v) of the projection table, on the plane of the axis.
void inverseParallel(const VIEW3D* view, POINT3D* out, double u, double v, double value, int axis) {
  const POINT3D& t = view->target;
  const int code = view->viewCode;
  double x = t.x, y = t.y, z = t.z;
  if (axis == 0) {
    z = code == 4 ? t.z - u : t.z + u;
    y = t.y - v;
  } else if (axis == 2) {
    x = code == 1 ? t.x + u : t.x - u;
    y = t.y - v;
  } else {
    // Views that do not look from above keep the target's x and z.
    switch (code) {
      case 11: x = t.x + u; z = t.z + v; break;
      case 12: x = t.x - v; z = t.z + u; break;
      case 13: x = t.x - u; z = t.z - v; break;
      case 14: x = t.x + v; z = t.z - u; break;
      default: break;
    }
  }
  *out = POINT3D{float(x), float(y), float(z)};
  coord(*out, axis) = float(value);
}

// Kernel's perspective inverse: the offset d from the eye with d[axis] = delta
// that projects to (u, v), that is (r - u focal f) . d = 0 and
// (q - v focal f) . d = 0.
void inversePerspective(const VIEW3D* view, POINT3D* out, double u, double v, double value, int axis) {
  const double* r = view->rowRight;
  const double* q = view->rowUp;
  const double* f = view->rowForward;
  const double phi = view->focal;
  const int a1 = axis == 0 ? 1 : 0;
  const int a2 = axis == 2 ? 1 : 2;
  const POINT3D& e = view->eye;
  const POINT3D& t = view->target;
  const double delta = value - coord(e, axis);
  double d1 = 0, d2 = 0;
  bool solved = false;
  if (coord(e, a1) == coord(t, a1) && coord(e, a2) == coord(t, a2)) {
    // Looking along the plane's axis: the screen axes map straight onto it.
    // Seen along x, screen x runs along z and screen y along y; seen along
    // y or z, screen x runs along x.
    const double J = delta * f[axis] * phi;
    const double s1 = axis == 0 ? v : u;
    const double s2 = axis == 0 ? u : v;
    const double den1 = axis == 0 ? q[a1] : r[a1];
    const double den2 = axis == 0 ? r[a2] : q[a2];
    if (std::fabs(den1) >= kEpsilon && std::fabs(den2) >= kEpsilon) {
      d1 = J * s1 / den1;
      d2 = J * s2 / den2;
      solved = true;
    }
  } else {
    double A[3], B[3];
    for (int k = 0; k < 3; ++k) {
      A[k] = r[k] - u * phi * f[k];
      B[k] = q[k] - v * phi * f[k];
    }
    const double det = A[a1] * B[a2] - A[a2] * B[a1];
    if (std::fabs(det) >= kEpsilon) {
      const double ra = -A[axis] * delta;
      const double rb = -B[axis] * delta;
      d1 = (ra * B[a2] - A[a2] * rb) / det;
      d2 = (A[a1] * rb - ra * B[a1]) / det;
      solved = true;
    }
  }
  if (!solved) {
    // The plane is seen edge-on: no single point lies under the screen point.
    *out = t;
  } else {
    *out = e;
    coord(*out, a1) = float(coord(e, a1) + d1);
    coord(*out, a2) = float(coord(e, a2) + d2);
  }
  coord(*out, axis) = float(value);
}

// Squared distance, in float as the pickers compare it.
float squaredDistance(const POINT3D& a, const POINT3D& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
  return float(dx * dx + dy * dy + dz * dz);
}

struct NearestSearch {
  VIEW3D* view;
  double best = kFloatBig;
  POINT3D* point = nullptr;
  GEN3D* object = nullptr;
};

uint8_t nearestInObject(GEN3D* node, void* user) {
  auto* s = static_cast<NearestSearch*>(user);
  REP3D* obj = geokern::asRep(node);
  if (!obj->points) return 0;
  const bool anySelected = HasSelectedOccur(&obj->ptOccur);
  for (int i = 0; i < obj->numPts; ++i) {
    if (anySelected && !occurIsPtOccur(obj, i)) continue;
    if (!Is_point_visible(&obj->points[i])) continue;
    const double d = squaredDistance(s->view->eye, obj->points[i]);
    if (d < s->best) {
      s->best = float(d);
      s->point = &obj->points[i];
      s->object = obj;
    }
  }
  return 0;
}

double clampTo(double v, double low, double high) { return v < low ? low : v > high ? high : v; }

VIEW3D* currentView() {
  VIEW3D* v = GET_VIEW();
  assert(v && "projection needs a current view");
  return v;
}

}  // namespace

// ---- Internal ---------------------------------------------------------------------------------

namespace geokern {

bool hostProjectionMode() { return gHostMode != 0; }

POINT3D* inverseThrough(VIEW3D* view, POINT3D* out, int sx, int sy, double value, int axis) {
  if (isPerspective(view) && gHostMode) {
    static const KRUN_InverseFn* const kSlots[3] = {&_KRUN_kyrglInverse_ptX, &_KRUN_kyrglInverse_ptY,
                                                    &_KRUN_kyrglInverse_ptZ};
    *out = (*kSlots[axis])(view, sx, sy, value);
    return out;
  }
  const double x = clampTo(sx, 0, view->viewportRight);
  const double y = clampTo(sy, 0, view->viewportBottom);
  const double k = isPerspective(view) ? view->viewportRight : view->scaleRatio;
  // A view without a viewport or scale maps every screen point to the target.
  const double u = k != 0 ? (x - view->centreX) / k : 0;
  const double v = k != 0 ? (y - view->centreY) / k : 0;
  if (isPerspective(view)) inversePerspective(view, out, u, v, value, axis);
  else inverseParallel(view, out, u, v, value, axis);
  return out;
}

}  // namespace geokern

// ---- Exported -----------------------------------------------------------------------------------

void persSetOldPersMode(void) {
  gHostMode = 0;
  if (VIEW3D* v = GET_VIEW()) Init_view(v);
}

void persResetPersMode(void) {
  gHostMode = 1;
  if (VIEW3D* v = GET_VIEW()) Init_view(v);
}

void Project_world(const POINT3D* p, POINT3D* out) {
  if (VIEW3D* v = currentView()) projectWorld(v, *p, out);
}

PROJ_POINT* Project_POINT3D(PROJ_POINT* out, const POINT3D* p) {
  if (VIEW3D* v = currentView()) projectRecord(v, out, *p);
  return out;
}

PROJ_POINT* POINT3D_2_PROJ(PROJ_POINT* out, const POINT3D* p) {
  PROJ_POINT local{};
  Project_POINT3D(&local, p);
  *out = local;
  return out;
}

void Project_POINT3DArray(const POINT3D* points, PROJ_POINT* out, int n, float* minDepth, float* maxDepth) {
  if (!out) return;
  if (VIEW3D* v = currentView()) projectArray(v, points, out, n, minDepth, maxDepth);
}

void Project_GEN3D(GEN3D* tree) {
  VIEW3D* v = currentView();
  if (v && tree) projectTree(v, tree);
}

uint8_t Project_occur(GEN3D* tree) { return Search_Group_REP3D(tree, projectSelected, nullptr, 0); }

PROJ_POINT* Project_vertex(const POINT3D* a, const POINT3D* b) {
  VIEW3D* v = currentView();
  if (!v) return nullptr;
  Homogeneous h[2];
  const POINT3D* ends[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    projectRecord(v, &gClipped[i], *ends[i]);
    h[i] = Homogeneous{v->projX, v->projY, v->projW, v->projZ};
  }
  return isPerspective(v) ? clipPerspective(v, h) : clipParallel(v);
}

namespace {

struct ProjectedEdges {
  const REP3D* obj;
  DEPTH_CUED_LINE_FN line;
  PRINTINFO* info;
};

void projectEdge(int first, int second, void* user) {
  const auto* edges = static_cast<const ProjectedEdges*>(user);
  const REP3D* obj = edges->obj;
  if (PROJ_POINT* pair = Project_vertex(&obj->points[first], &obj->points[second]))
    edges->line(edges->info, &pair[0], &pair[1], obj->minDepth, obj->depthCueStep, obj->rgb);
}

// How far past a view's near plane a point of a facet's section is placed,
// as a share of its largest coordinate: the float point rounds to within
// half a unit in the last place of it, four times less, so that the near
// test keeps it.
constexpr double kSectionLift = 2.4e-7;

// The depth of a point in a view the host draws parallel, as its
// projection measures it.
double depthOf(const VIEW3D* v, const POINT3D& p) {
  const double d[3] = {double(p.x) - v->eye.x, double(p.y) - v->eye.y, double(p.z) - v->eye.z};
  return dot(d, v->rowForward);
}

// The point of segment a b at the depth, its coordinates in double, moved
// the lift past the near plane.
POINT3D atDepth(const VIEW3D* v, const POINT3D& a, const POINT3D& b, double da, double db) {
  const double reach = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x), std::fabs(b.y),
                                 std::fabs(b.z), std::fabs(v->eye.x), std::fabs(v->eye.y), std::fabs(v->eye.z)});
  const double depth = v->nearDistance + kSectionLift * reach;
  const double t = std::clamp((depth - da) / (db - da), 0.0, 1.0);
  return POINT3D{float(a.x + (double(b.x) - a.x) * t), float(a.y + (double(b.y) - a.y) * t),
                 float(a.z + (double(b.z) - a.z) * t)};
}

// A shape that a parallel view's near plane cuts shows its section there,
// as a viewer's render shows the cut faces reaching the plane: each facet
// crossing it draws the segment the plane cuts from it (a facet folded so
// that the plane crosses it more than twice, each pair of crossings in
// turn round it).
void projectSections(const ProjectedEdges& edges) {
  VIEW3D* v = currentView();
  const REP3D* obj = edges.obj;
  if (!nearByDepth(v) || obj->numFacets <= 0 || !obj->facets) return;
  const double n = v->nearDistance;
  std::vector<POINT3D> crossings;
  for (int at = 0, f = 0; f < obj->numFacets && at < obj->facetLen; ++f, at += obj->facets[at] + 1) {
    const int k = obj->facets[at];
    if (k < 3 || at + k >= obj->facetLen) continue;
    crossings.clear();
    for (int i = 0; i < k; ++i) {
      const POINT3D& a = obj->points[obj->facets[at + 1 + i]];
      const POINT3D& b = obj->points[obj->facets[at + 1 + (i + 1) % k]];
      const double da = depthOf(v, a), db = depthOf(v, b);
      if ((da < n) != (db < n)) crossings.push_back(atDepth(v, a, b, da, db));
    }
    for (size_t i = 0; i + 1 < crossings.size(); i += 2)
      if (PROJ_POINT* pair = Project_vertex(&crossings[i], &crossings[i + 1]))
        edges.line(edges.info, &pair[0], &pair[1], obj->minDepth, obj->depthCueStep, obj->rgb);
  }
}

}  // namespace

void ForEachProjectedEdge(GEN3D* obj, DEPTH_CUED_LINE_FN line, PRINTINFO* info) {
  if (!line || !geokern::isRep(obj) || !currentView()) return;
  ProjectedEdges edges{geokern::asRep(obj), line, info};
  ForEachDrawnEdge(obj, projectEdge, &edges);
  projectSections(edges);
}

POINT3D* Inverse_ptX(POINT3D* out, int sx, int sy, double x) {
  VIEW3D* v = currentView();
  return v ? geokern::inverseThrough(v, out, sx, sy, x, 0) : out;
}

POINT3D* Inverse_ptY(POINT3D* out, int sx, int sy, double y) {
  VIEW3D* v = currentView();
  return v ? geokern::inverseThrough(v, out, sx, sy, y, 1) : out;
}

POINT3D* Inverse_ptZ(POINT3D* out, int sx, int sy, double z) {
  VIEW3D* v = currentView();
  return v ? geokern::inverseThrough(v, out, sx, sy, z, 2) : out;
}

POINT3D* Inverse_pt_plane(const int screen[2], POINT3D* out, const POINT3D* ref, int plane) {
  if (plane == kPlaneXY) return Inverse_ptZ(out, screen[0], screen[1], ref->z);
  if (plane == kPlaneYZ) return Inverse_ptX(out, screen[0], screen[1], ref->x);
  return Inverse_ptY(out, screen[0], screen[1], ref->y);
}

POINT3D* Inverse_pt3d(const int screen[2], POINT3D* out, const POINT3D* ref) {
  VIEW3D* v = currentView();
  return v ? Inverse_pt_plane(screen, out, ref, v->plane) : out;
}

uint8_t Is_point_visible(const POINT3D* p) {
  VIEW3D* v = currentView();
  if (!v) return 0;
  PROJ_POINT r;
  projectRecord(v, &r, *p);
  if (isPerspective(v)) {
    const double w = v->projW;
    return nearCoordinate(v) >= v->nearDistance && v->projX <= w && v->projX >= -w && v->projY <= w && v->projY >= -w;
  }
  return r.x >= 0 && r.x <= truncInt(v->viewportRight) && r.y >= 0 && r.y <= truncInt(v->viewportBottom);
}

int Proche_S_O(REP3D* obj, uint8_t tag) {
  VIEW3D* v = currentView();
  if (!v || !obj || !obj->points || obj->numPts <= 0) return -1;
  const int n = obj->numPts;
  int first = 0;
  while (first < n && !HasTagOccur(&obj->ptOccur, first, tag)) ++first;
  const bool tagged = first < n;
  int best = tagged ? first : 0;
  bool bestVisible = Is_point_visible(&obj->points[best]);
  float bestDist = squaredDistance(v->eye, obj->points[best]);
  for (int i = best + 1; i < n; ++i) {
    if (tagged && !HasTagOccur(&obj->ptOccur, i, tag)) continue;
    if (!Is_point_visible(&obj->points[i])) continue;
    const float d = squaredDistance(v->eye, obj->points[i]);
    if (bestDist - d > kEpsilon || !bestVisible) {
      best = i;
      bestDist = d;
      bestVisible = true;
    }
  }
  return best;
}

int Proche_F_O(REP3D* obj, uint8_t tag) {
  if (!obj || !obj->facets) return 0;
  constexpr uint8_t kCandidate = kTagSmoothEdge;
  bool all = true;
  for (int f = 0; f < obj->numFacets && all; ++f) all = HasTagOccur(&obj->facetOccur, f, kCandidate);
  const int nearest = all ? Proche_S_O(obj, kTagSelected) : -1;
  int count = 0;
  const int* facet = obj->facets;
  for (int f = 0; f < obj->numFacets; ++f, facet += facet[0] + 1) {
    bool aroundNearest = false;
    for (int k = 1; k <= facet[0]; ++k) aroundNearest = aroundNearest || facet[k] == nearest;
    if (HasTagOccur(&obj->facetOccur, f, kCandidate) && (aroundNearest || !all)) {
      MarkOccurREP3D(obj, kOccurFacet, f, tag);
      ++count;
    } else {
      UnmarkOccurREP3D(obj, kOccurFacet, f, tag);
    }
  }
  return count;
}

GEN3D* Nearest_GEN3D(GEN3D* tree, POINT3D** point) {
  VIEW3D* v = currentView();
  if (!v || !tree) return nullptr;
  NearestSearch search{v};
  Search_Group_REP3D(tree, nearestInObject, &search, 0);
  if (search.object) *point = search.point;
  return search.object;
}
