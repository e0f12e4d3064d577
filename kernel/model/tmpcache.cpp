// Temporary cache: a list of entries, newest first, with its change
// notification subscription.
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/notify.h"
#include "geokern/object.h"
#include "geokern/tmpcache.h"
#include "model_internal.h"
#include "notify_internal.h"

namespace {

// Process-wide (single-threaded).
TMP_ENTRY* gEntries = nullptr;
constexpr int kNotSubscribed = -1;
int gSubscription = kNotSubscribed;
bool gFlushing = false;

bool ofObject(const TMP_ENTRY* e, const GEN3D* obj) { return e->id == uint32_t(obj->id); }

void releaseEntry(TMP_ENTRY* e) {
  geokern::releaseOwned(e->data);
  FreeSafe(e);
}

// Unlinks and drops every entry the predicate picks.
template <class Pick>
void dropWhere(Pick pick) {
  // link is the address of the pointer that leads to the current entry, so the head and a middle
  // entry are unlinked the same way. It moves on only past a kept entry.
  for (TMP_ENTRY** link = &gEntries; *link;) {
    TMP_ENTRY* e = *link;
    if (!pick(e)) {
      link = &e->next;
      continue;
    }
    *link = e->next;
    // freeFn runs while data is still allocated, and must leave data itself to releaseEntry.
    if (e->freeFn) e->freeFn(e->data, e->freeArg);
    releaseEntry(e);
  }
}

// Entries of modified and deleted objects go; creations change nothing.
char onSceneChange(NOTIFY_EVENT* event, void*) {
  if (event->kind != kNotifyCreated) dropWhere([&](const TMP_ENTRY* e) { return e->id == event->id; });
  return 0;
}

TMP_ENTRY* entryOf(const void* data) {
  for (TMP_ENTRY* e = gEntries; e; e = e->next)
    if (e->data == data) return e;
  return nullptr;
}

}  // namespace

// Adds an entry without looking for one with the same key; since it goes to the front, tmpGet
// meets it before the older one. obj must not be null.
TMP_ENTRY* tmpNew(GEN3D* obj, uint32_t entryClass, uint32_t name, void* data, int aux, TMP_FREE_FN freeFn,
                  int freeArg) {
  // tmpFlush ends the subscription, so the first entry after a flush subscribes again.
  if (gSubscription == kNotSubscribed) gSubscription = notifyGlobalCommit(onSceneChange, nullptr);
  auto* e = static_cast<TMP_ENTRY*>(AllocSafe(1, sizeof(TMP_ENTRY)));
  *e = TMP_ENTRY{entryClass, name, int(obj->modified), uint32_t(obj->id), data, aux, gEntries, freeFn, freeArg, 0};
  // Ending or aborting the tool must not release what the cache keeps.
  if (gTargetContext && data) garbyValid(data, gTargetContext->garbage, nullptr);
  gEntries = e;
  return e;
}

// An entry counts while the object's modified value equals the one stored at creation: made at 5,
// it is skipped once the object stands at 6. On a miss aux is left untouched.
void* tmpGet(GEN3D* obj, uint32_t entryClass, uint32_t name, int* aux) {
  if (!obj) return nullptr;
  for (TMP_ENTRY* e = gEntries; e; e = e->next) {
    if (e->entryClass != entryClass || e->name != name || !ofObject(e, obj) || e->modified != int(obj->modified))
      continue;
    if (aux) *aux = e->aux;
    return e->data;
  }
  return nullptr;
}

void tmpFlush(void) {
  // A nested flush would change the list under the outer walk, so it returns at once.
  if (gFlushing) return;
  gFlushing = true;
  for (TMP_ENTRY** link = &gEntries; *link;) {
    TMP_ENTRY* e = *link;
    if (e->holds > 0) {
      link = &e->next;
      continue;
    }
    *link = e->next;
    releaseEntry(e);
  }
  if (gSubscription != kNotSubscribed) geokern::notifyGlobalClearInPlace(gSubscription);
  gSubscription = kNotSubscribed;
  gFlushing = false;
}

// Drops held entries too; a hold protects an entry from tmpFlush alone.
void tmpNotifyFree(GEN3D* obj) {
  if (obj) dropWhere([&](const TMP_ENTRY* e) { return ofObject(e, obj); });
}

void tmpNotifyFreeClass(uint32_t entryClass) {
  dropWhere([&](const TMP_ENTRY* e) { return e->entryClass == entryClass; });
}

void tmpNotifyFreeNameClass(uint32_t entryClass, uint32_t name) {
  dropWhere([&](const TMP_ENTRY* e) { return e->entryClass == entryClass && e->name == name; });
}

void tmpFreeNameClass_GEN3D(GEN3D* obj, uint32_t entryClass, uint32_t name) {
  if (obj)
    dropWhere([&](const TMP_ENTRY* e) { return ofObject(e, obj) && e->entryClass == entryClass && e->name == name; });
}

// Holds add up: after two of them a flush keeps the entry until tmpRelease has been called twice.
void tmpHold(const void* data) {
  if (TMP_ENTRY* e = data ? entryOf(data) : nullptr) ++e->holds;
}

void tmpRelease(const void* data) {
  TMP_ENTRY* e = data ? entryOf(data) : nullptr;
  // The count stops at 0, so a surplus release cannot cancel a later hold.
  if (e && e->holds > 0) --e->holds;
}
