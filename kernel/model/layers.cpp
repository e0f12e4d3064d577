// Layers: the layer stamp of an object and the window's layer records.
//
// A record counts the live layer stamps made for its name.  Each such stamp
// is remembered with the record that counted it, so that the release hook
// gives the reference back to that record whatever the object's stamp array
// holds at the moment the stamp goes (it may already have been replaced or
// taken out).
//
// New blocks stay registered in the current garbage set until they are
// linked where they belong, so that a fatal error part-way through a tool
// leaves nothing behind.
#include <cstdint>
#include <cstring>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/layer.h"
#include "geokern/memory.h"
#include "geokern/stamps.h"
#include "geokern/window.h"
#include "layer_foundation.h"

namespace {

constexpr uint32_t kLayerClass = fourcc("layr");
constexpr uint32_t kLayerName = fourcc("name");
constexpr int kFirstCapacity = 16;

struct CountedStamp {
  STAMP* stamp;
  LAYER* record;
};

// Live layer stamps made by layerSetName; untracked, lives for the process.
CountedStamp* gCounted = nullptr;
int gCountedSize = 0;
int gCountedCapacity = 0;
bool gHookInstalled = false;

// Where each remembered stamp sits in gCounted: an open-addressed table of
// positions + 1 (0 empty), at most half full, so that a release finds its
// stamp in constant time however many objects carry layers.
int* gSlots = nullptr;
int gSlotCount = 0;  // a power of two, or 0

size_t slotOf(const STAMP* stamp) {
  auto h = reinterpret_cast<uintptr_t>(stamp);
  h ^= h >> 17;
  h *= uintptr_t(0x9E3779B97F4A7C15ull);
  return size_t(h >> 7) & size_t(gSlotCount - 1);
}

// The table slot that holds the stamp, or the empty slot where it would go.
size_t findSlot(const STAMP* stamp) {
  size_t i = slotOf(stamp);
  while (gSlots[i] && gCounted[gSlots[i] - 1].stamp != stamp) i = (i + 1) & size_t(gSlotCount - 1);
  return i;
}

void indexAt(int position) { gSlots[findSlot(gCounted[position].stamp)] = position + 1; }

// Empties slot i and moves later entries of its run back into the gap, so
// that every lookup still meets its stamp before an empty slot.
void clearSlot(size_t i) {
  const size_t mask = size_t(gSlotCount - 1);
  for (size_t j = (i + 1) & mask; gSlots[j]; j = (j + 1) & mask) {
    const size_t home = slotOf(gCounted[gSlots[j] - 1].stamp);
    // The entry at j may move to i when its home does not lie in (i, j].
    if (((j - home) & mask) >= ((j - i) & mask)) {
      gSlots[i] = gSlots[j];
      i = j;
    }
  }
  gSlots[i] = 0;
}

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
  garbyEnterSafe();
  gWindow->layers = arraySubEntry(gWindow->layers, record);
  Free(record);
  garbyGoOutSafe();
}

// The record of the name, made (with no reference) when there is none.
LAYER* recordFor(const char* name) {
  if (LAYER* record = findRecord(name)) return record;
  auto* record = static_cast<LAYER*>(Alloc(1, sizeof(LAYER)));
  std::memcpy(record->name, name, std::strlen(name) + 1);
  garbyEnterSafe();
  gWindow->layers = arrayAddEntry(gWindow->layers, record);
  garbyGoOutSafe();
  garbyFree(record);
  return record;
}

// Room for one more remembered stamp, in the list and in its table, made
// before anything is counted.
void reserveOne() {
  if (gCountedSize < gCountedCapacity) return;
  const int capacity = gCountedCapacity ? 2 * gCountedCapacity : kFirstCapacity;
  // The table first: when the list cannot grow, nothing has changed.
  int* slots = static_cast<int*>(AllocSafe(2 * capacity, int(sizeof(int))));
  try {
    gCounted = static_cast<CountedStamp*>(ReallocSafe(gCounted, capacity * int(sizeof(CountedStamp))));
  } catch (...) {
    FreeSafe(slots);
    throw;
  }
  gCountedCapacity = capacity;
  FreeSafe(gSlots);
  gSlots = slots;
  gSlotCount = 2 * capacity;
  for (int i = 0; i < gCountedSize; ++i) indexAt(i);
}

// The counted stamp whose last reference is going, taken off the list.
LAYER* forgetDying() {
  const STAMP* dying = geokern::stampReleasing();
  if (!dying || !gSlots) return nullptr;
  const size_t slot = findSlot(dying);
  if (!gSlots[slot]) return nullptr;
  const int i = gSlots[slot] - 1;
  LAYER* record = gCounted[i].record;
  clearSlot(slot);
  if (i != --gCountedSize) {
    gCounted[i] = gCounted[gCountedSize];
    indexAt(i);
  }
  return record;
}

void releaseHook(GEN3D*, uint32_t) {
  if (LAYER* record = forgetDying()) dropReference(record);
}

void remember(STAMP* stamp, LAYER* record) {
  gCounted[gCountedSize] = CountedStamp{stamp, record};
  indexAt(gCountedSize++);
}

// Attaches the stamp counted by the record.  A fatal error on the way leaves
// the stamp either attached and kept, or unattached and uncounted.
void attachCounted(GEN3D* obj, STAMP* stamp, LAYER* record) {
  ++record->references;
  record->lastUse = devClock();
  try {
    stampSet(obj, stamp);
  } catch (...) {
    if (stampFind(obj, kLayerClass, kLayerName) == stamp) {
      garbyFree(stamp);
      remember(stamp, record);
    } else {
      dropReference(record);
    }
    throw;
  }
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
  std::memcpy(cut, name, strnlen(name, kLayerNameMax));
  reserveOne();
  // Instance mode: copies of the object share the stamp, so a copy leaves
  // the layer counts as they were.
  STAMP* stamp = static_cast<STAMP*>(garbyAlloc(stampNew(kLayerClass, kLayerName, cut, kLayerNameSize)));
  stamp->instanceMode = 1;
  LAYER* record = recordFor(cut);
  attachCounted(obj, stamp, record);
  garbyFree(stamp);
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
