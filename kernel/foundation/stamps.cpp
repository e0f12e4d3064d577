// Stamps attached to objects, shared by reference count.
#include "geokern/stamps.h"

#include <cstring>
#include <exception>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/strutil.h"
#include "layer_foundation.h"

namespace {

constexpr uint32_t kBehaviourClass = fourcc("Orvn");
constexpr uint32_t kBehaviourName = fourcc("Beha");
constexpr uint32_t kNotInheritedClass = fourcc("anim");

constexpr uint32_t kKnownClasses[] = {
    fourcc("tric"), fourcc("layr"), fourcc("disp"), fourcc("rnd "), fourcc("Orvn"), fourcc("smtc"),
    fourcc("swec"), fourcc("subc"), fourcc("atla"), fourcc("anim"), fourcc("attr"), fourcc("unfd"),
    fourcc("uv  "), fourcc("uvuv"), fourcc("3max"), fourcc("extc"),
};

struct FreeHook {
  uint32_t stampClass;
  STAMP_FREE_HOOK hook;
};

// Both live for the process: the hook records and their array are untracked
// so that the release of a failed tool's blocks cannot take them.
ARRAY gFreeHooks = nullptr;
int gAvoidFree = 0;
// The stamp whose hook is running (stampReleasing).
STAMP* gReleasing = nullptr;

// Tracking suspended for the scope: stamp arrays live with their objects,
// not with the tool that happened to change them.  A fatal error has already
// emptied the suspension stack when it unwinds through here, so the pair is
// closed only on a normal exit.
struct Untracked {
  Untracked() : unwinding_(std::uncaught_exceptions()) { garbyEnterSafe(); }
  ~Untracked() {
    if (std::uncaught_exceptions() == unwinding_) garbyGoOutSafe();
  }
  int unwinding_;
  Untracked(const Untracked&) = delete;
  Untracked& operator=(const Untracked&) = delete;
};

STAMP* stampAt(ARRAY stamps, int i) { return static_cast<STAMP*>(stamps[i]); }

bool sameKey(const STAMP* s, uint32_t stampClass, uint32_t name) {
  return s->stampClass == stampClass && s->name == name;
}

// Index of the first stamp with the key, -1 when none.
int findIndex(ARRAY stamps, uint32_t stampClass, uint32_t name) {
  if (!stamps) return -1;
  for (int i = 0; stamps[i]; ++i) {
    if (sameKey(stampAt(stamps, i), stampClass, name)) return i;
  }
  return -1;
}

ARRAY stampArrayOf(GEN3D* obj) {
  ARRAY* slot = obj ? geokern::stampsOf(obj) : nullptr;
  return slot ? *slot : nullptr;
}

void appendTo(ARRAY* slot, STAMP* s) {
  Untracked untracked;
  *slot = arrayAddEntry(*slot, s);
}

void removeFrom(ARRAY* slot, STAMP* s) {
  Untracked untracked;
  *slot = arraySubEntry(*slot, s);
}

STAMP_FREE_HOOK hookFor(uint32_t stampClass) {
  if (!gFreeHooks) return nullptr;
  for (int i = 0; gFreeHooks[i]; ++i) {
    const FreeHook* h = static_cast<const FreeHook*>(gFreeHooks[i]);
    if (h->stampClass == stampClass) return h->hook;
  }
  return nullptr;
}

// Drops one reference; the last one runs the class hook and frees the block.
void releaseReference(GEN3D* holder, STAMP* s) {
  if (s->references <= 0) return;
  if (--s->references > 0) return;
  if (STAMP_FREE_HOOK hook = hookFor(s->stampClass)) {
    // Restored on every exit: a fatal error may unwind through the hook.
    struct Releasing {
      STAMP* outer = gReleasing;
      ~Releasing() { gReleasing = outer; }
    } scope;
    gReleasing = s;
    hook(holder, s->name);
  }
  FreeSafe(s);
}

// A private copy for a new holder: new time, instance mode off.
STAMP* copyOf(const STAMP* s) {
  STAMP* copy = stampNew(s->stampClass, s->name, s->data, s->size);
  copy->references = 1;
  return copy;
}

// The stamp that a new holder of s receives, with its reference counted.
STAMP* holderStamp(STAMP* s) {
  if (s->instanceMode) {
    ++s->references;
    return s;
  }
  return copyOf(s);
}

// A behaviour stamp's data begins with a pointer to the host's behaviour
// object; a duplicate must own a clone of it, never the same object.
STAMP* duplicateBehaviour(const STAMP* s) {
  STAMP* dup = stampNew(s->stampClass, s->name, nullptr, s->size);
  void* behaviour = nullptr;
  std::memcpy(&behaviour, s->data, sizeof behaviour);
  void* clone = _KRUN_cloneBehavior(behaviour);
  std::memcpy(dup->data, &clone, sizeof clone);
  dup->references = 1;
  return dup;
}

bool isBehaviour(const STAMP* s) {
  return sameKey(s, kBehaviourClass, kBehaviourName) && s->size >= int(sizeof(void*));
}

// Attaches s; answers whether the object holds s afterwards.
bool attach(GEN3D* obj, STAMP* stamp) {
  ARRAY* slot = obj ? geokern::stampsOf(obj) : nullptr;
  if (!slot || !stamp) return false;
  const int i = findIndex(*slot, stamp->stampClass, stamp->name);
  if (i < 0) {
    // Counted once held: a failed growth of the array leaves it unheld.
    appendTo(slot, stamp);
    ++stamp->references;
    return true;
  }
  STAMP* held = stampAt(*slot, i);
  if (held == stamp) return true;
  if (gAvoidFree) {
    if (held->size == stamp->size) std::memcpy(held->data, stamp->data, size_t(stamp->size));
    return false;
  }
  ++stamp->references;
  (*slot)[i] = stamp;
  releaseReference(obj, held);
  return true;
}

// A stamp made for this call and held by nobody goes at once.
void dropIfUnheld(STAMP* s) {
  if (s->references == 0) FreeSafe(s);
}

}  // namespace

STAMP* geokern::stampReleasing() { return gReleasing; }

GEOKERN_BEGIN_C

STAMP* stampNew(uint32_t stampClass, uint32_t name, const void* data, int size) {
  STAMP* s = static_cast<STAMP*>(AllocSafe(1, int(sizeof(STAMP)) + size));
  s->stampClass = stampClass;
  s->name = name;
  s->size = size;
  s->time = devClock();
  if (data && size > 0) std::memcpy(s->data, data, size_t(size));
  return s;
}

void stampSet(GEN3D* obj, STAMP* stamp) { attach(obj, stamp); }

void stampSetWithCare(GEN3D* obj, STAMP* stamp) { attach(obj, stamp); }

void stampInsert(GEN3D* obj, uint32_t stampClass, uint32_t name, const void* data, int size) {
  GEN3D* one[] = {obj, nullptr};
  stampInsertToArray(obj ? reinterpret_cast<ARRAY>(one) : nullptr, stampClass, name, data, size);
}

void stampInsertToArray(ARRAY objects, uint32_t stampClass, uint32_t name, const void* data, int size) {
  STAMP* s = stampNew(stampClass, name, data, size);
  try {
    for (int i = 0; objects && objects[i]; ++i) attach(static_cast<GEN3D*>(objects[i]), s);
  } catch (...) {
    // A fatal error while attaching must not leave the untracked stamp behind.
    dropIfUnheld(s);
    throw;
  }
  dropIfUnheld(s);
}

STAMP* stampSetInstanceMode(GEN3D* obj, uint32_t stampClass, uint32_t name, int mode) {
  STAMP* s = stampFind(obj, stampClass, name);
  if (s) s->instanceMode = uint8_t(mode);
  return s;
}

STAMP* stampFind(GEN3D* obj, uint32_t stampClass, uint32_t name) {
  ARRAY stamps = stampArrayOf(obj);
  const int i = findIndex(stamps, stampClass, name);
  return i < 0 ? nullptr : stampAt(stamps, i);
}

STAMP* stampFindSameStamp(GEN3D* obj, STAMP* s) {
  return s ? stampFind(obj, s->stampClass, s->name) : nullptr;
}

void* stampGetData(GEN3D* obj, uint32_t stampClass, uint32_t name) {
  STAMP* s = stampFind(obj, stampClass, name);
  return s ? s->data : nullptr;
}

void stampFree(GEN3D* obj, uint32_t stampClass, uint32_t name) {
  STAMP* s = stampFind(obj, stampClass, name);
  if (!s) return;
  removeFrom(geokern::stampsOf(obj), s);
  releaseReference(obj, s);
}

void stampFlush(GEN3D* obj) {
  for (ARRAY stamps = stampArrayOf(obj); stamps; stamps = stampArrayOf(obj)) {
    const STAMP* first = stampAt(stamps, 0);
    stampFree(obj, first->stampClass, first->name);
  }
}

void stampFree2(STAMP* s) {
  if (s) releaseReference(nullptr, s);
}

void stampFree3(GEN3D* obj, STAMP* s) {
  ARRAY* slot = obj ? geokern::stampsOf(obj) : nullptr;
  if (slot && s && arrayIsInArray(*slot, s)) removeFrom(slot, s);
}

void stampSet2(GEN3D* obj, STAMP* s) {
  ARRAY* slot = obj ? geokern::stampsOf(obj) : nullptr;
  if (slot && s) appendTo(slot, holderStamp(s));
}

void stampCopy(GEN3D* src, GEN3D* dst, uint32_t stampClass, uint32_t name) {
  if (STAMP* s = stampFind(src, stampClass, name)) stampSet2(dst, s);
}

ARRAY stampDuplicate(ARRAY stamps) {
  ARRAY dup = nullptr;
  STAMP* entry = nullptr;
  Untracked untracked;
  // The duplicate is untracked: when memory runs out half-way no garbage
  // set would ever release what it holds, so it goes here.
  try {
    for (int i = 0; stamps && stamps[i]; ++i) {
      STAMP* s = stampAt(stamps, i);
      entry = isBehaviour(s) ? duplicateBehaviour(s) : holderStamp(s);
      dup = arrayAddEntry(dup, entry);
      entry = nullptr;
    }
  } catch (...) {
    if (entry) releaseReference(nullptr, entry);
    for (int i = 0; dup && dup[i]; ++i) releaseReference(nullptr, stampAt(dup, i));
    FreeSafe(dup);
    throw;
  }
  return dup;
}

void stampTraversal(GEN3D* obj, STAMP_VISITOR fn, int user) {
  ARRAY stamps = stampArrayOf(obj);
  for (int i = 0; stamps && stamps[i]; ++i) {
    STAMP* s = stampAt(stamps, i);
    if (fn(user, s->stampClass, s->name, s->size, s->data)) return;
  }
}

void stampSetFreeHook(STAMP_FREE_HOOK hook, uint32_t stampClass) {
  Untracked untracked;
  FreeHook* h = static_cast<FreeHook*>(AllocSafe(1, sizeof(FreeHook)));
  h->stampClass = stampClass;
  h->hook = hook;
  gFreeHooks = arrayAddEntry(gFreeHooks, h);
}

void stampAvoidFree(int value) { gAvoidFree = value; }

bool stampInherit(STAMP* s) { return s->stampClass != kNotInheritedClass; }

bool isKnownStamp(uint32_t stampClass, int /*name*/) {
  for (uint32_t known : kKnownClasses) {
    if (known == stampClass) return true;
  }
  return false;
}

int checkStampSanity(GEN3D* obj) { return arraySize(stampArrayOf(obj)); }

void Stamp2ClassNameStr(STAMP* s, const char** classText, const char** nameText) {
  *classText = FDCTypeToString(s->stampClass);
  *nameText = FDCTypeToString(s->name);
}

ARRAY getDiffStamps(ARRAY a, ARRAY b) {
  ARRAY diff = nullptr;
  for (int i = 0; a && a[i]; ++i) {
    STAMP* s = stampAt(a, i);
    if (findIndex(b, s->stampClass, s->name) < 0) diff = arrayAddEntry(diff, s);
  }
  return diff;
}

GEOKERN_END_C
