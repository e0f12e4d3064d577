// The view stack of the current window, view set-up, and the queries of the
// current window and view.
#include "geokern/views.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/layer.h"
#include "geokern/memory.h"
#include "geokern/projection.h"
#include "geokern/vecmath.h"
#include "geokern/window.h"
#include "model_internal.h"
#include "views_internal.h"

namespace {

// Default camera of a new view: world units of 1/10 inch.
constexpr POINT3D kDefaultEye = {-90.0f, 230.0f, 450.0f};
constexpr POINT3D kDefaultTarget = {0.0f, 50.0f, 0.0f};
constexpr POINT3D kDefaultUp = {0.0f, 1.0f, 0.0f};
constexpr double kDefaultNear = 0.1;
constexpr double kDefaultWalkFactor = 0.1;
// Perspective factor of the kernel's own projection (not an angle).
constexpr double kDefaultFocal = 20.1;
// Rotation step of Move3D for an amount of 1: a sixteenth of a half turn.
constexpr double kStepAngle = kPi / 16;
// cos(45 degrees): the classification's boundary between directions.
constexpr double kDiagonal = std::numbers::sqrt2 / 2;

// The hidden-object queries share one result cell; untracked, kernel-owned.
ARRAY gLastHidden = nullptr;

void setDefaults(VIEW3D* v) {
  v->nearDistance = kDefaultNear;
  v->stepCos = std::cos(kStepAngle);
  v->stepSin = std::sin(kStepAngle);
  v->walkFactor = kDefaultWalkFactor;
  v->target = kDefaultTarget;
  v->eye = kDefaultEye;
  v->up = kDefaultUp;
  v->plane = kPlaneXY;
  v->verticalAxis = 2;
  v->horizontalAxis = 1;
  v->focal = kDefaultFocal;
  v->perspective = 1;
  v->scaleRatio = 1.0;
  v->shiftDisabled = 0;
}

// Rotation rows from eye and target (the kernel's own mode).  An eye
// straight above or below the target moves one unit along x and the
// direction takes a unit z component, so that the right row is defined.
void computeRows(VIEW3D* v) {
  double dx = double(v->target.x) - v->eye.x;
  const double dy = double(v->target.y) - v->eye.y;
  double dz = double(v->target.z) - v->eye.z;
  if (std::fabs(dx) < kEpsilon && std::fabs(dz) < kEpsilon) {
    const bool upward = dy > 0;
    v->eye.x = float(double(v->target.x) + (upward ? -1.0 : 1.0));
    dz = upward ? -1.0 : 1.0;
  }
  double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (std::fabs(len) < kEpsilon) len = kEpsilon;
  double* f = v->rowForward;
  f[0] = dx / len;
  f[1] = dy / len;
  f[2] = dz / len;
  const double h = std::sqrt(f[2] * f[2] + f[0] * f[0]);
  double* r = v->rowRight;
  r[0] = -f[2] / h;
  r[1] = 0;
  r[2] = f[0] / h;
  double* q = v->rowUp;
  q[0] = f[1] * r[2];
  q[1] = r[0] * f[2] - f[0] * r[2];
  q[2] = -r[0] * f[1];
}

void classify(VIEW3D* v) {
  const float a = v->eye.x - v->target.x;
  const float b = v->eye.y - v->target.y;
  const float c = v->eye.z - v->target.z;
  const double h = std::sqrt(double(a) * a + double(c) * c);
  const double t = std::sqrt(double(a) * a + double(c) * c + double(b) * b);
  // An eye on the target (only a host may leave one) counts as looking down.
  v->vertical = (t == 0 || std::fabs(h / t) < kDiagonal) ? 1 : 0;
  v->front = (h != 0 && std::fabs(c / h) >= kDiagonal) ? 1 : 0;
  const bool eyeBeyondZ = v->eye.z > v->target.z;
  const bool eyeBeyondX = v->eye.x > v->target.x;
  if (v->vertical && v->front) {
    v->plane = kPlaneXZ, v->horizontalAxis = 1, v->verticalAxis = 3;
    v->viewCode = eyeBeyondZ ? 11 : 13;
  } else if (v->vertical) {
    v->plane = kPlaneXZ, v->horizontalAxis = 3, v->verticalAxis = 1;
    v->viewCode = eyeBeyondX ? 14 : 12;
  } else if (v->front) {
    v->plane = kPlaneXY, v->horizontalAxis = 1, v->verticalAxis = 2;
    v->viewCode = eyeBeyondZ ? 1 : 3;
  } else {
    v->plane = kPlaneYZ, v->horizontalAxis = 3, v->verticalAxis = 2;
    v->viewCode = eyeBeyondX ? 4 : 2;
  }
}

// Pixels per world unit that make a parallel image as wide as the
// perspective image at the target's depth.
void computeScaleRatio(VIEW3D* v) {
  v->perspective = 1;
  const double perspectiveWidth = geokern::viewportWorldWidth(v);
  v->perspective = 0;
  v->scaleRatio = 1.0;
  const double parallelWidth = geokern::viewportWorldWidth(v);
  // Without a viewport there is nothing to match: the ratio stays 1.
  if (perspectiveWidth > 0 && std::isfinite(perspectiveWidth)) v->scaleRatio = parallelWidth / perspectiveWidth;
}

bool lacksVisible(const GEN3D* obj) { return !(obj->status & kStatusVisible); }

}  // namespace

// ---- Internal ----------------------------------------------------------------------

namespace geokern {

float viewportWorldWidth(VIEW3D* v) {
  const int middle = int(std::trunc((v->viewportTop + v->viewportBottom) / 2));
  const int right = int(v->viewportRight);
  int axis = 0;
  double value = v->target.x;
  if (v->vertical) axis = 1, value = v->target.y;
  else if (v->front) axis = 2, value = v->target.z;
  POINT3D a, b;
  inverseThrough(v, &a, 0, middle, value, axis);
  inverseThrough(v, &b, right, middle, value, axis);
  const double dx = std::fabs(double(a.x) - b.x);
  const double dy = std::fabs(double(a.y) - b.y);
  const double dz = std::fabs(double(a.z) - b.z);
  return float(std::fmax(dx, std::fmax(dy, dz)));
}

}  // namespace geokern

// ---- The view stack ----------------------------------------------------------------

VIEW3D* GET_VIEW_WIN(WINDOW3D* window) {
  if (!window || !window->views || window->viewDepth <= 0) return nullptr;
  return &window->views[window->viewDepth - 1];
}

VIEW3D* GET_VIEW(void) { return GET_VIEW_WIN(gWindow); }

VIEW3D* PUSH_VIEW(void) {
  if (!gWindow) return nullptr;
  if (gWindow->viewDepth >= kViewStackSize) {
    errSetStrError("The view stack is full");
    return nullptr;
  }
  if (!gWindow->views) gWindow->views = static_cast<VIEW3D*>(AllocSafe(kViewStackSize, sizeof(VIEW3D)));
  const int depth = gWindow->viewDepth;
  if (depth > 0) gWindow->views[depth] = gWindow->views[depth - 1];
  gWindow->viewDepth = depth + 1;
  return &gWindow->views[depth];
}

VIEW3D* PULL_VIEW(void) {
  if (!gWindow || !gWindow->views || gWindow->viewDepth <= 0) return nullptr;
  ARRAY scene = winGetScene(1);
  if (scene && gWindow->viewDepth == 1) return &gWindow->views[0];
  if (--gWindow->viewDepth == 0) {
    FreeSafe(gWindow->views);
    gWindow->views = nullptr;
  }
  for (int i = 0, n = arraySize(scene); i < n && gWindow->views; ++i) Project_GEN3D(static_cast<GEN3D*>(scene[i]));
  return GET_VIEW();
}

// ---- View set-up -------------------------------------------------------------------

void New_view(int width, int height, const VIEW3D* source) {
  VIEW3D* v = GET_VIEW();
  if (!v) return;
  if (source) {
    if (source != v) std::memcpy(static_cast<void*>(v), source, sizeof(VIEW3D));
  } else {
    setDefaults(v);
  }
  v->viewportLeft = v->viewportTop = 0;
  v->viewportWidth = v->viewportRight = width;
  v->viewportHeight = v->viewportBottom = height;
  v->centreX = width / 2.0;
  v->centreY = height / 2.0;
  Init_view(v);
}

void Init_view(VIEW3D* view) {
  if (!view) return;
  if (geokern::hostProjectionMode()) _KRUN_kyrglInitView(view);
  view->changeTime = view->touchTime = devClock();
  if (!geokern::hostProjectionMode()) computeRows(view);
  classify(view);
  if (view->perspective != 1) computeScaleRatio(view);
}

// ---- Window and view queries ----------------------------------------------------------

ARRAY winGetHidedScene(void) {
  garbyEnterSafe();
  Free(gLastHidden);
  gLastHidden = nullptr;
  for (int i = 0, n = gWindow ? arraySize(gWindow->scene) : 0; i < n; ++i) {
    GEN3D* obj = static_cast<GEN3D*>(gWindow->scene[i]);
    if (lacksVisible(obj)) gLastHidden = arrayAddEntry(gLastHidden, obj);
  }
  garbyGoOutSafe();
  return gLastHidden;
}

ARRAY winGetHidedSceneOfActiveLayer(void) {
  garbyEnterSafe();
  Free(gLastHidden);
  gLastHidden = nullptr;
  const char* active = gWindow ? gWindow->activeLayerName : nullptr;
  for (int i = 0, n = gWindow ? arraySize(gWindow->scene) : 0; i < n; ++i) {
    GEN3D* obj = static_cast<GEN3D*>(gWindow->scene[i]);
    const char* layer = layerGetName(obj);
    if (!layer && active) {
      layerSetName(obj, active);
      layer = layerGetName(obj);
    }
    if (layer && active && std::strcmp(layer, active) == 0 && lacksVisible(obj))
      gLastHidden = arrayAddEntry(gLastHidden, obj);
  }
  garbyGoOutSafe();
  return gLastHidden;
}

GEN3D* winGetCurrent(void) {
  if (!gWindow || !gWindow->currentObject || lacksVisible(gWindow->currentObject)) return nullptr;
  return gWindow->currentObject;
}

void* winGetMouse(void) { return gWindow ? gWindow->mouse : nullptr; }

POINT3D* winGetEye(void) {
  VIEW3D* v = GET_VIEW();
  return v ? &v->eye : nullptr;
}

POINT3D* winGetTarget(void) {
  VIEW3D* v = GET_VIEW();
  return v ? &v->target : nullptr;
}

int winGetPlane(void) {
  VIEW3D* v = GET_VIEW();
  return v ? v->plane : 0;
}

uint8_t winGetFront(void) {
  VIEW3D* v = GET_VIEW();
  return v ? v->front : 0;
}

uint8_t winNurbsMode(void) { return gWindow ? gWindow->nurbsMode : 0; }

int windGetWindIndex(int id) {
  // The host record: an int32 window count followed by the window ids.
  const auto* record = static_cast<const int32_t*>(gKyrel);
  if (!record) return -1;
  for (int i = 0; i < record[0]; ++i)
    if (record[1 + i] == id) return i;
  return -1;
}

void getCurWorkingAxes(int* first, int* second, int* normal) {
  if (VIEW3D* v = GET_VIEW()) getWorkingAxes(first, second, normal, v->plane, v->front);
}

void getCurWorkingCoords(POINT3D* p, float** first, float** second, float** third) {
  if (VIEW3D* v = GET_VIEW()) getWorkingCoords(p, first, second, third, v->plane, v->front);
}
