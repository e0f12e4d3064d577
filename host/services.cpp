// The host services the kernel binds by name: progress, alerts, lights and
// cameras, projection, the tool registry and the emergency exit.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <numbers>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/prefs.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelplatform/resources.h"
#include "service_table.h"
#include "geokern/player.h"

// The host's message files, embedded as its "VOST" resources.
extern "C" const KYREL_RESOURCE kyrelHostResources[];

namespace kyrelhost {

bool gEmergencyExitThrows = false;

namespace {

std::vector<std::string> gEvents;

void note(std::string line) { gEvents.push_back(std::move(line)); }

std::string format(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// ---- Progress ------------------------------------------------------------

struct Progress {
  int total = 0;
  bool counted = false;
  bool drawn = false;
} gProgress;

constexpr int kBarWidth = 40;

void initWait(int message, int counted, int total, int flag) {
  note(format("InitWait %d %d %d %d", message, counted, total, flag));
  gProgress = {total, counted != 0, false};
  if (!isatty(STDERR_FILENO)) std::fprintf(stderr, "progress: started (%d steps)\n", counted ? total : 0);
}

int doWait(int step) {
  note(format("DoWait %d", step));
  if (!gProgress.counted || gProgress.total <= 0 || !isatty(STDERR_FILENO)) return 0;
  const int filled = int((long long)(step + 1) * kBarWidth / gProgress.total);
  std::fprintf(stderr, "\r[%-*.*s] %d/%d", kBarWidth, filled > kBarWidth ? kBarWidth : filled,
               "########################################", step + 1, gProgress.total);
  gProgress.drawn = true;
  return 0;
}

void closeWait() {
  note("CloseWait");
  if (gProgress.drawn) std::fputc('\n', stderr);
  else if (!isatty(STDERR_FILENO)) std::fprintf(stderr, "progress: done\n");
  gProgress = {};
}

// ---- Alerts and exits ----------------------------------------------------

int alrtAlert(int message) {
  note(format("alert %d", message));
  std::fprintf(stderr, "alert %d: %s\n", message, msgGetMessage(message));
  return 0;
}

void emergencyExit() {
  if (gEmergencyExitThrows) throw std::bad_alloc();
  std::fprintf(stderr, "kyrel: emergency exit: memory exhausted%s%s\n", eventerror[0] ? ": " : "", eventerror);
  std::_Exit(70);
}

// ---- Lights and cameras ----------------------------------------------------

// Light types are numbered from 1 in the host's symbol table.
int numTypeFromLightType(int type) { return type + 1; }
int lightTypeFromTypeNum(int number) { return number - 1; }

// The control points live in the light's and camera's own records, where
// occurrence addressing finds them and copies carry them; the light type is
// the one the kernel stored at creation.
int getLightControlPoints(GEN3D* light, POINT3D points[4]) {
  const auto* spot = static_cast<const SPOT3D*>(light);
  std::memcpy(points, spot->ctrlPts, sizeof spot->ctrlPts);
  return spot->lightType;
}

void setLightControlPoints(GEN3D* light, const POINT3D* points) {
  auto* spot = static_cast<SPOT3D*>(light);
  std::memcpy(spot->ctrlPts, points, sizeof spot->ctrlPts);
}

void getCameraControlPoints(GEN3D* camera, POINT3D* eye, POINT3D* target, POINT3D* third) {
  const auto* c = static_cast<const CAMERA3D*>(camera);
  *eye = c->eye;
  *target = c->target;
  *third = c->third;
}

void setCameraControlPoints(GEN3D* camera, const POINT3D* eye, const POINT3D* target, const POINT3D* third) {
  auto* c = static_cast<CAMERA3D*>(camera);
  c->eye = *eye;
  c->target = *target;
  c->third = *third;
}

std::map<const GEN3D*, float> gCameraAngles;

void setCameraAngle(GEN3D* camera, float angle) { gCameraAngles[camera] = angle; }

// ---- Rendering settings and behaviours -------------------------------------

constexpr double kDefaultCreaseAngleDegrees = 30.0;

double creaseAngle(GEN3D*) { return kDefaultCreaseAngleDegrees; }

// Host behaviours are opaque to the kernel.  The stand-in's are the
// behaviour lists the web-player export reads (made by whoever attaches
// them); a clone is a copy of the list record sharing its behaviours, kept
// by the host for the life of the process.
std::vector<std::unique_ptr<BEHAVIOUR_LIST>> gBehaviourClones;

void* cloneBehavior(void* behaviour) {
  if (!behaviour) return nullptr;
  gBehaviourClones.push_back(std::make_unique<BEHAVIOUR_LIST>(*static_cast<const BEHAVIOUR_LIST*>(behaviour)));
  return gBehaviourClones.back().get();
}

void animUpdate() { note("AnimUpdateFormeInitialPosition"); }
void invalScene() { note("dataInvalScene"); }
void invalView() { note("dataInvalView"); }

// ---- Host projection ---------------------------------------------------------
//
// The host's perspective gives the same screen points as the kernel's own:
// the same rotation rows, and clip coordinates (d.r, -(d.q) W / H,
// (d.f) focal, (d.f) focal / 2) for d = p - eye and a W x H viewport, so
// that x / w and y / w run over [-1, 1] across the viewport.

// Below this a depth or a ray component counts as zero.
constexpr double kHostEpsilon = 0.0001;

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float& axisOf(POINT3D& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

double aspect(const VIEW3D* v) { return v->viewportHeight > 0 ? v->viewportWidth / v->viewportHeight : 1.0; }

// The hidden lines' clip coordinates of d = p - eye: x_c = d.r, y_c =
// (d.q) W / H down the window, w = (d.f) focal / 2 (the w of projectPoint).
// Their inverse as the view's row-vector matrix: d = x_c r + y_c (H / W) q +
// w (2 / focal) f, and the eye in the last row.
void setHiddenToWorld(VIEW3D* v) {
  double* m = v->hiddenToWorld;
  const double focal = std::fabs(v->focal) < kHostEpsilon ? kHostEpsilon : v->focal;
  const double scale[3] = {1.0, 1.0 / aspect(v), 2.0 / focal};
  const double* rows[3] = {v->rowRight, v->rowUp, v->rowForward};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) m[4 * i + k] = rows[i][k] * scale[i];
    m[4 * i + 3] = 0;
  }
  m[12] = v->eye.x;
  m[13] = v->eye.y;
  m[14] = v->eye.z;
  m[15] = 1;
}

// The scale of the host's zero tests for a view whose target lies at this
// distance or depth: a scene smaller than a unit, seen from close by, keeps
// the tests a unit scene has; larger views, and an eye on its target,
// keep the absolute ones.
double viewScale(double distance) { return distance > 0 && distance < 1 ? distance : 1.0; }

// The view's up as a unit vector; false, and the scene's +Y (a new view's
// up), for a view without one.
bool unitUp(const VIEW3D& v, double up[3]) {
  up[0] = v.up.x, up[1] = v.up.y, up[2] = v.up.z;
  const double length = std::sqrt(dot3(up, up));
  if (!(length > 0 && std::isfinite(length))) {
    up[0] = 0, up[1] = 1, up[2] = 0;
    return false;
  }
  for (int k = 0; k < 3; ++k) up[k] /= length;
  return true;
}

void cross3(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The up the rows are built from.  The view's own, unless the view looks
// along it (its sideways offsets under kHostEpsilon of the view's scale):
// then the axis after the up's own (y after x, z after y, x after z),
// turned as a camera pitched from level to straight down or up turns its
// top, so that a view down the scene's y has -z on top, as a VRML or
// Inventor camera turned so has.  The eye stays where the view puts it.
// True when the rows stand on the view's own up.
bool upOfRows(const VIEW3D& v, const double d[3], double up[3]) {
  const bool own = unitUp(v, up);
  const double scale = viewScale(std::sqrt(dot3(d, d)));
  double side[3];
  cross3(d, up, side);
  if (std::fabs(side[0]) >= kHostEpsilon * scale || std::fabs(side[1]) >= kHostEpsilon * scale ||
      std::fabs(side[2]) >= kHostEpsilon * scale)
    return own;
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(up[k]) > std::fabs(up[axis])) axis = k;
  const double along = dot3(d, up) < 0 ? -1.0 : 1.0;
  const double sign = up[axis] < 0 ? -along : along;
  up[0] = up[1] = up[2] = 0;
  up[(axis + 1) % 3] = sign;
  return false;
}

// Rotation rows from eye, target and up: right across the screen, down it
// (screen y grows downward), and forward.
void initView(VIEW3D* v) {
  double d[3], up[3];
  viewWay(*v, d);
  upOfRows(*v, d, up);
  const double len = std::sqrt(dot3(d, d));
  double* f = v->rowForward;
  for (int k = 0; k < 3; ++k) f[k] = d[k] / len;
  double* r = v->rowRight;
  cross3(f, up, r);
  const double h = std::sqrt(dot3(r, r));
  for (int k = 0; k < 3; ++k) r[k] /= h;
  cross3(f, r, v->rowUp);
  // A mirrored lens turns the picture over left to right: the right runs
  // the other way, the top as it was.
  if (lensMirrored())
    for (int k = 0; k < 3; ++k) r[k] = -r[k];
  setHiddenToWorld(v);
}

// The w of a parallel view the host draws: a constant, the near plane
// standing at a depth (the kernel's near test reads the depth of such a
// view).
constexpr double kParallelW = 1;

// A parallel view the host draws (drawParallelThroughHost): clip
// coordinates (d.r, -(d.q), w) scaled so that x / w and y / w run over
// [-1, 1] across the viewport, w kParallelW, and the depth d.f.  The
// view's width is its distance times the lens, at whatever scale the scene
// has: no floor holds a view smaller than a unit one (a scene a millionth
// of a unit across has a view that size).  An eye on its target looks
// along a unit -z (viewWay) and sees as a unit away.
POINT3D projectParallel(VIEW3D* v, const double d[3]) {
  double way[3];
  viewWay(*v, way);
  const double distance = std::sqrt(dot3(way, way));
  const ViewTangents lens = lensTangents(v->viewportWidth, v->viewportHeight);
  const double w = kParallelW;
  v->projX = w * dot3(d, v->rowRight) / (distance * lens.across);
  v->projY = -w * dot3(d, v->rowUp) / (distance * lens.down);
  v->projZ = dot3(d, v->rowForward);
  v->projW = w;
  const double sx = (v->projX / w / 2 + 0.5) * v->viewportWidth + v->viewportLeft;
  const double sy = v->viewportBottom - (v->projY / w / 2 + 0.5) * v->viewportHeight;
  return POINT3D{float(sx), float(sy), float(v->projZ)};
}

// The depth (d.f) focal a perspective point is divided by: a depth this
// near the eye's plane, measured against the target's, is taken as the
// floor, so that a point on the eye's plane is clipped, not divided by zero.
// With nearW > 0 (the near plane's w) the floor stays below the near plane
// too, so that no point the near plane keeps is moved: a scene of any size
// is divided by its own depths.
double dividingDepth(const VIEW3D* v, double depth, double nearW) {
  const double toTarget[3] = {double(v->target.x) - v->eye.x, double(v->target.y) - v->eye.y,
                              double(v->target.z) - v->eye.z};
  double floor = kHostEpsilon * viewScale(std::fabs(dot3(toTarget, v->rowForward) * v->focal));
  // The near plane's depth is twice its w.
  if (nearW > 0) floor = std::min(floor, kHostEpsilon * 2 * nearW);
  return std::fabs(depth) < floor ? floor : depth;
}

// The clip coordinates are linear in the point, on either side of the eye
// (w below zero behind it), so that an edge is cut at the near plane where
// it crosses it; only the screen point divides by the floored depth.
POINT3D projectPoint(VIEW3D* v, const POINT3D* p) {
  const double d[3] = {double(p->x) - v->eye.x, double(p->y) - v->eye.y, double(p->z) - v->eye.z};
  if (drawnParallelByHost(*v)) return projectParallel(v, d);
  const double depth = dot3(d, v->rowForward) * v->focal;
  const double divisor = dividingDepth(v, depth, v->nearDistance);
  v->projX = dot3(d, v->rowRight);
  v->projY = -dot3(d, v->rowUp) * aspect(v);
  v->projZ = depth;
  v->projW = depth / 2;
  const double sx = (v->projX / divisor + 0.5) * v->viewportWidth + v->viewportLeft;
  const double sy = v->viewportBottom - (v->projY / divisor + 0.5) * v->viewportHeight;
  return POINT3D{float(sx), float(sy), float(divisor)};
}

// The hidden lines' view space of a world point: x_c / w right and y_c / w
// down the window, both -1..1 across the viewport, and w, w taken from the
// depth floored against the target's alone.
POINT3D hiddenProject(VIEW3D* v, const POINT3D* p) {
  projectPoint(v, p);
  const double w = dividingDepth(v, v->projZ, 0) / 2;
  return POINT3D{float(v->projX / w), float(-v->projY / w), float(w)};
}

// Window pixels of a hidden-line view point (x, y as hiddenProject gives
// them); z is passed through for the caller to replace.
POINT3D hiddenToWindow(VIEW3D* v, const POINT3D* p) {
  const double top = v->viewportBottom - v->viewportHeight;
  return POINT3D{float((p->x / 2.0 + 0.5) * v->viewportWidth + v->viewportLeft),
                 float(top + (p->y / 2.0 + 0.5) * v->viewportHeight), p->z};
}

// The point of the plane (axis) = value on the ray through the screen point:
// the ray runs along f + focal (u r + v q), with (u, v) the screen offset
// from the centre in viewport widths.  A plane the ray runs along gives the
// value with the target's other coordinates.
POINT3D inverseOnAxis(const VIEW3D* v, int sx, int sy, double value, int axis) {
  const double x = std::clamp(double(sx), 0.0, v->viewportRight);
  const double y = std::clamp(double(sy), 0.0, v->viewportBottom);
  const double w = v->viewportWidth != 0 ? v->viewportWidth : 1.0;
  const double u = (x - v->viewportLeft - v->viewportWidth / 2) / w;
  const double s = (y - v->viewportBottom + v->viewportHeight / 2) / w;
  double ray[3];
  for (int k = 0; k < 3; ++k) ray[k] = v->rowForward[k] + v->focal * (u * v->rowRight[k] + s * v->rowUp[k]);
  const double eye[3] = {v->eye.x, v->eye.y, v->eye.z};
  POINT3D out = v->target;
  if (std::fabs(ray[axis]) >= kHostEpsilon) {
    const double t = (value - eye[axis]) / ray[axis];
    out = POINT3D{float(eye[0] + t * ray[0]), float(eye[1] + t * ray[1]), float(eye[2] + t * ray[2])};
  }
  axisOf(out, axis) = float(value);
  return out;
}

POINT3D inverseX(VIEW3D* v, int sx, int sy, double value) { return inverseOnAxis(v, sx, sy, value, 0); }
POINT3D inverseY(VIEW3D* v, int sx, int sy, double value) { return inverseOnAxis(v, sx, sy, value, 1); }
POINT3D inverseZ(VIEW3D* v, int sx, int sy, double value) { return inverseOnAxis(v, sx, sy, value, 2); }

// ---- Tool registry -----------------------------------------------------------

struct ToolEntry {
  EXT_TOOL record{};
  std::string name, path;
};
std::deque<ToolEntry> gTools;

EXT_TOOL* extFindToolById(int id) { return findTool(id); }

// ---- The lookup record ---------------------------------------------------------

using detail::addr;

const detail::Service kServices[] = {
    {"InitWait", addr(initWait)},
    {"DoWait", addr(doWait)},
    {"CloseWait", addr(closeWait)},
    {"kyrglInitView", addr(initView)},
    {"kyrglViewCoord2ScreenCoord", addr(hiddenToWindow)},
    {"kyrglPersProjectPOINT3D", addr(hiddenProject)},
    {"kyrglProjectPOINT3D", addr(projectPoint)},
    {"kyrglInverse_ptX", addr(inverseX)},
    {"kyrglInverse_ptY", addr(inverseY)},
    {"kyrglInverse_ptZ", addr(inverseZ)},
    {"cloneBehavior", addr(cloneBehavior)},
    {"alrtAlert", addr(alrtAlert)},
    {"Emergency_exit", addr(emergencyExit)},
    {"getNumTypeFromLightType", addr(numTypeFromLightType)},
    {"getLightControlPoints", addr(getLightControlPoints)},
    {"setLightControlPoints", addr(setLightControlPoints)},
    {"getCameraControlPoints", addr(getCameraControlPoints)},
    {"setCameraControlPoints", addr(setCameraControlPoints)},
    {"setCameraAngle", addr(setCameraAngle)},
    {"getLightTypeFromTypeNum", addr(lightTypeFromTypeNum)},
    {"rendu_get_angle_cassure", addr(creaseAngle)},
    {"AnimUpdateFormeInitialPosition", addr(animUpdate)},
    {"dataInvalScene", addr(invalScene)},
    {"dataInvalView", addr(invalView)},
    {"extFindToolById", addr(extFindToolById)},
};

constexpr size_t kServiceCount = sizeof kServices / sizeof kServices[0];
HOST_SYMBOL gSymbols[kServiceCount];

HOST_SYMBOL* lookup(HOST_IMPORT*, const char* name) { return detail::findService(kServices, gSymbols, name); }

HOST_IMPORT gImport = {{}, lookup};

// The host's preferences: American English, the first unit of each table,
// movies of uncompressed frames at 15 per second.
constexpr int kDefaultMovieFrameRate = 15;
constexpr int kDefaultMovieQuality = 100;

PREFS makeDefaultPrefs() {
  PREFS prefs{};
  prefs.movieFrameRate = kDefaultMovieFrameRate;
  prefs.movieQuality = kDefaultMovieQuality;
  return prefs;
}

PREFS gPrefs = makeDefaultPrefs();

}  // namespace

HOST_IMPORT* hostImport() { return &gImport; }

void viewWay(const VIEW3D& v, double d[3]) {
  d[0] = double(v.target.x) - v.eye.x, d[1] = double(v.target.y) - v.eye.y, d[2] = double(v.target.z) - v.eye.z;
  if (!(dot3(d, d) > 0)) d[0] = d[1] = 0, d[2] = -1;
}

POINT3D viewUp(const VIEW3D& view) {
  double d[3], up[3];
  viewWay(view, d);
  if (upOfRows(view, d, up)) return view.up;
  return POINT3D{float(up[0]), float(up[1]), float(up[2])};
}

void bind() {
  KyrelImport(&gImport);
  if (!gPrefsPtr) gPrefsPtr = &gPrefs;
  if (!hInstKyrel) hInstKyrel = dlopen(nullptr, RTLD_NOW);
  platformRegisterResources(hInstKyrel, kyrelHostResources);
  if (msgMgr_Init() != 0) std::fprintf(stderr, "kyrel: %s\n", eventerror);
}

const std::vector<std::string>& events() { return gEvents; }

void clearEvents() { gEvents.clear(); }

int registerTool(const std::string& name, const std::string& path, void* module) {
  ToolEntry& entry = gTools.emplace_back();
  entry.name = name;
  entry.path = path;
  entry.record.name = entry.name.data();
  entry.record.path = entry.path.data();
  entry.record.module = module;
  entry.record.zoom = 100.0f;
  return int(gTools.size());
}

EXT_TOOL* findTool(int toolId) {
  if (toolId < 1 || size_t(toolId) > gTools.size()) return nullptr;
  return &gTools[size_t(toolId) - 1].record;
}

std::string lastError() { return errGetLongError(); }

// A view's copies carry the mark; the print road puts the view back whole
// afterwards.
void drawParallelThroughHost(VIEW3D* view) {
  if (!view || view->perspective) return;
  view->parallelByHost = 1;
  view->perspective = 1;
}

bool drawnParallelByHost(const VIEW3D& view) { return view.perspective && view.parallelByHost; }

// The host's own lens spans 45 degrees across a 4:3 picture's width, as it
// always framed its scenes: on the picture's smaller side, where a view
// holds its angle, that is 2 atan(3/4 tan 22.5 degrees), about 34.7.  The
// projection here reads it, so it lives beside the projection.  A lens a
// file set is the current window's: a new window starts with the host's.
namespace {
constexpr double kLensAspect = 4.0 / 3.0;
const double kDefaultLensAngle = 2 * std::atan(std::tan(std::numbers::pi / 8) / kLensAspect);
}  // namespace

void setLens(double radians, bool mirrored, double stretch) {
  if (!gWindow) return;
  gWindow->lensAngle = radians;
  gWindow->lensMirrored = mirrored;
  gWindow->lensStretch = stretch;
}
double lensAngle() {
  const double own = gWindow ? gWindow->lensAngle : 0;
  return own > 0 ? own : kDefaultLensAngle;
}
bool lensMirrored() { return gWindow && gWindow->lensMirrored; }

ViewTangents lensTangents(double width, double height) {
  const double smaller = std::tan(lensAngle() / 2);
  const double stretch = gWindow ? gWindow->lensStretch : 0;
  const double across = smaller * (stretch > 0 && std::isfinite(stretch) ? stretch : 1.0);
  if (!(width > 0 && height > 0)) return {across, smaller};
  return {across * std::max(1.0, width / height), smaller * std::max(1.0, height / width)};
}

}  // namespace kyrelhost
