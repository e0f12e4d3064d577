// Layers: the layer stamp of an object and the window's layer records.
//
// A record counts the live layer stamps made for its name.  Each such stamp
// is remembered with the record that counted it, so that the release hook
// gives the reference back to that record whatever the object's stamp array
// holds at the moment the stamp goes (it may already have been replaced or
// taken out).
#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/layer.h"
#include "geokern/memory.h"
#include "geokern/stamps.h"
#include "geokern/window.h"

namespace {

constexpr uint32_t kLayerClass = fourcc("layr");
constexpr uint32_t kLayerName = fourcc("name");

struct CountedStamp {
  STAMP* stamp;
  LAYER* record;
};

// Live layer stamps made by layerSetName; untracked, lives for the process.
ARRAY gCounted = nullptr;
bool gHookInstalled = false;

class Untracked {
 public:
  Untracked() { garbyEnterSafe(); }
  ~Untracked() { garbyGoOutSafe(); }
  Untracked(const Untracked&) = delete;
  Untracked& operator=(const Untracked&) = delete;
};

LAYER* findRecord(const char* name) {
  ARRAY layers = gWindow ? gWindow->layers : nullptr;
  for (int i = 0, n = arraySize(layers); i < n; ++i) {
    LAYER* l = static_cast<LAYER*>(layers[i]);
    if (std::strcmp(l->name, name) == 0) return l;
  }
  return nullptr;
}

// One reference of the record goes; at 0 it leaves the window.
void dropReference(LAYER* record) {
  if (!gWindow || !arrayIsInArray(gWindow->layers, record)) return;
  if (--record->references > 0) return;
  Untracked untracked;
  gWindow->layers = arraySubEntry(gWindow->layers, record);
  Free(record);
}

LAYER* takeReference(const char* name) {
  LAYER* record = findRecord(name);
  if (!record) {
    Untracked untracked;
    record = static_cast<LAYER*>(Alloc(1, sizeof(LAYER)));
    std::strncpy(record->name, name, kLayerNameMax);
    gWindow->layers = arrayAddEntry(gWindow->layers, record);
  }
  record->lastUse = devClock();
  ++record->references;
  return record;
}

void remember(STAMP* stamp, LAYER* record) {
  Untracked untracked;
  auto* entry = static_cast<CountedStamp*>(Alloc(1, sizeof(CountedStamp)));
  *entry = CountedStamp{stamp, record};
  gCounted = arrayAddEntry(gCounted, entry);
}

// The counted stamp whose last reference is going, taken off the list.
LAYER* forgetDying() {
  for (int i = arraySize(gCounted) - 1; i >= 0; --i) {
    auto* entry = static_cast<CountedStamp*>(gCounted[i]);
    if (entry->stamp->references > 0) continue;
    LAYER* record = entry->record;
    Untracked untracked;
    gCounted = arraySubEntry(gCounted, entry);
    Free(entry);
    return record;
  }
  return nullptr;
}

void releaseHook(GEN3D*, uint32_t) {
  if (LAYER* record = forgetDying()) dropReference(record);
}

}  // namespace

void layerInit(void) {
  if (gHookInstalled) return;
  stampSetFreeHook(releaseHook, kLayerClass);
  gHookInstalled = true;
}

void layerSetName(GEN3D* obj, const char* name) {
  if (!obj || !name || !gWindow) return;
  layerInit();
  char cut[kLayerNameSize] = {};
  std::strncpy(cut, name, kLayerNameMax);
  Untracked untracked;
  LAYER* record = takeReference(cut);
  // Instance mode: copies of the object share the stamp, so a copy leaves
  // the layer counts as they were.
  STAMP* stamp = stampNew(kLayerClass, kLayerName, cut, kLayerNameSize);
  stamp->instanceMode = 1;
  stampSet(obj, stamp);
  if (stamp->references == 0) {
    // Not attached (stamps' avoid-free mode): nothing names the layer anew.
    FreeSafe(stamp);
    dropReference(record);
    return;
  }
  remember(stamp, record);
}

const char* layerGetName(GEN3D* obj) {
  return obj ? static_cast<const char*>(stampGetData(obj, kLayerClass, kLayerName)) : nullptr;
}

void layerDeleteLayer(GEN3D* obj) {
  const char* name = layerGetName(obj);
  if (!name || !gWindow) return;
  if (LAYER* record = findRecord(name)) dropReference(record);
}
