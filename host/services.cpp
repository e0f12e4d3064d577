// The host services the kernel binds by name: progress, alerts, lights and
// cameras, projection, the tool registry and the emergency exit.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/prefs.h"
#include "kyrelhost/host.h"
#include "kyrelplatform/resources.h"

// The host's message files, embedded as its "VOST" resources.
extern "C" const KYREL_RESOURCE kyrelHostResources[];

namespace kyrelhost {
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

void doWait(int step) {
  note(format("DoWait %d", step));
  if (!gProgress.counted || gProgress.total <= 0 || !isatty(STDERR_FILENO)) return;
  const int filled = int((long long)(step + 1) * kBarWidth / gProgress.total);
  std::fprintf(stderr, "\r[%-*.*s] %d/%d", kBarWidth, filled > kBarWidth ? kBarWidth : filled,
               "########################################", step + 1, gProgress.total);
  gProgress.drawn = true;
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
  std::fprintf(stderr, "kyrel: emergency exit: memory exhausted%s%s\n", eventerror[0] ? ": " : "", eventerror);
  std::_Exit(70);
}

// ---- Lights and cameras ----------------------------------------------------

// Light types are numbered from 1 in the host's symbol table.
int numTypeFromLightType(int type) { return type + 1; }
int lightTypeFromTypeNum(int number) { return number - 1; }

struct LightRecord {
  int type = 0;
  POINT3D points[4] = {};
};
struct CameraRecord {
  POINT3D eye{}, target{}, third{};
  float angle = 0;
};
std::map<const GEN3D*, LightRecord> gLights;
std::map<const GEN3D*, CameraRecord> gCameras;

int getLightControlPoints(GEN3D* light, POINT3D points[4]) {
  const LightRecord& r = gLights[light];
  std::memcpy(points, r.points, sizeof r.points);
  return r.type;
}

void setLightControlPoints(GEN3D* light, const POINT3D* points) {
  std::memcpy(gLights[light].points, points, sizeof(LightRecord::points));
}

void getCameraControlPoints(GEN3D* camera, POINT3D* eye, POINT3D* target, POINT3D* third) {
  const CameraRecord& r = gCameras[camera];
  *eye = r.eye;
  *target = r.target;
  *third = r.third;
}

void setCameraControlPoints(GEN3D* camera, const POINT3D* eye, const POINT3D* target, const POINT3D* third) {
  CameraRecord& r = gCameras[camera];
  r.eye = *eye;
  r.target = *target;
  r.third = *third;
}

void setCameraAngle(GEN3D* camera, float angle) { gCameras[camera].angle = angle; }

// ---- Rendering settings and behaviours -------------------------------------

constexpr double kDefaultCreaseAngleDegrees = 30.0;

double creaseAngle(GEN3D*) { return kDefaultCreaseAngleDegrees; }

// Host behaviours are opaque to the kernel; the stand-in keeps a text.
struct Behaviour {
  std::string script;
};

void* cloneBehavior(void* behaviour) {
  return behaviour ? new Behaviour(*static_cast<Behaviour*>(behaviour)) : nullptr;
}

void animUpdate() { note("AnimUpdateFormeInitialPosition"); }
void invalScene() { note("dataInvalScene"); }
void invalView() { note("dataInvalView"); }

// ---- Host projection ---------------------------------------------------------

// The stand-in host draws nothing, so it keeps no projection of its own: the
// kernel's own projection mode is the one in use.
void initView(VIEW3D*) { note("kyrglInitView"); }
POINT3D projectPoint(VIEW3D*, const POINT3D* p) {
  note("kyrglProject");
  return *p;
}
POINT3D inversePoint(VIEW3D*, int sx, int sy, double) {
  note("kyrglInverse");
  return POINT3D{float(sx), float(sy), 0.0f};
}

// ---- Tool registry -----------------------------------------------------------

struct ToolEntry {
  EXT_TOOL record{};
  std::string name, path;
};
std::deque<ToolEntry> gTools;

EXT_TOOL* extFindToolById(int id) { return findTool(id); }

// ---- The lookup record ---------------------------------------------------------

struct Service {
  const char* name;
  void* address;
};

template <class F>
void* addr(F* f) {
  return reinterpret_cast<void*>(f);
}

const Service kServices[] = {
    {"InitWait", addr(initWait)},
    {"DoWait", addr(doWait)},
    {"CloseWait", addr(closeWait)},
    {"kyrglInitView", addr(initView)},
    {"kyrglViewCoord2ScreenCoord", addr(projectPoint)},
    {"kyrglPersProjectPOINT3D", addr(projectPoint)},
    {"kyrglProjectPOINT3D", addr(projectPoint)},
    {"kyrglInverse_ptX", addr(inversePoint)},
    {"kyrglInverse_ptY", addr(inversePoint)},
    {"kyrglInverse_ptZ", addr(inversePoint)},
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

HOST_SYMBOL* lookup(HOST_IMPORT*, const char* name) {
  for (size_t i = 0; i < kServiceCount; ++i)
    if (std::strcmp(kServices[i].name, name) == 0) {
      gSymbols[i].address = kServices[i].address;
      return &gSymbols[i];
    }
  return nullptr;
}

HOST_IMPORT gImport = {{}, lookup};

// The host's preferences: American English, the first unit of each table.
PREFS gPrefs{};

}  // namespace

HOST_IMPORT* hostImport() { return &gImport; }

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

std::string lastError() { return eventerror; }

}  // namespace kyrelhost
