// Change notification: scene snapshots of the current window compared pass
// by pass, and the window and global subscriber lists.
#include <algorithm>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/notify.h"
#include "geokern/object.h"
#include "geokern/query.h"
#include "geokern/window.h"
#include "model_internal.h"
#include "notify_internal.h"

namespace {

// Process-wide (single-threaded): the global subscribers and the key counter
// shared with every window's list.
NOTIFY_SUBSCRIBER* gGlobal = nullptr;
int gGlobalCount = 0;
// Keys start at 0 and are not handed out again after an uncommit, so an old key does not match a
// later subscriber.
int gNextKey = 0;

// Both members are references to the owner's pointer and count, so a list passed by value still
// updates the window record or the globals.
struct SubscriberList {
  NOTIFY_SUBSCRIBER*& entries;
  int& count;
};

// Slots cleared in place leave the list here, before it grows again.
void reclaimCleared(SubscriberList list) {
  // Compacts in order: slots A, cleared, C become A, C with a count of 2. The block keeps its size
  // until the resize that follows in commit.
  int kept = 0;
  for (int i = 0; i < list.count; ++i)
    if (list.entries[i].callback) list.entries[kept++] = list.entries[i];
  list.count = kept;
}

void resize(SubscriberList list, int n) {
  // An emptied list gives its block back and goes to null instead of asking for zero bytes.
  if (n <= 0) {
    FreeSafe(list.entries);
    list.entries = nullptr;
  } else {
    list.entries = static_cast<NOTIFY_SUBSCRIBER*>(ReallocSafe(list.entries, n * int(sizeof(NOTIFY_SUBSCRIBER))));
  }
  list.count = n > 0 ? n : 0;
}

int commit(SubscriberList list, NOTIFY_CALLBACK callback, void* userData) {
  reclaimCleared(list);
  resize(list, list.count + 1);
  list.entries[list.count - 1] = NOTIFY_SUBSCRIBER{callback, userData, gNextKey};
  return gNextKey++;
}

// Cleared slots fail the callback test, so their key of -1 is not matched even when -1 is asked
// for.
int find(SubscriberList list, int key) {
  for (int i = 0; i < list.count; ++i)
    if (list.entries[i].callback && list.entries[i].key == key) return i;
  return -1;
}

void uncommit(SubscriberList list, int key) {
  const int at = find(list, key);
  if (at < 0) return;
  // Later entries move down one slot, which keeps delivery in commit order: with keys 3, 5, 8,
  // removing 5 leaves 3, 8. An unknown key changes nothing.
  std::copy(list.entries + at + 1, list.entries + list.count, list.entries + at);
  resize(list, list.count - 1);
}

// The caller's pointer is left as it was, so callers must overwrite it afterwards.
void releaseRecord(NOTIFY* n) {
  if (!n) return;
  FreeSafe(n->subscribers);
  FreeSafe(n->snapshot);
  FreeSafe(n);
}

// The pointer array beside the record, with every block it points to.
void releasePointerArray(WINDOW3D* w) {
  ARRAY a = w->notifySubscribers;
  w->notifySubscribers = nullptr;
  for (int i = 0, n = arraySize(a); i < n; ++i) geokern::releaseOwned(a[i]);
  // The array goes last, since its entries are read through it.
  geokern::releaseOwned(a);
}

bool byId(const NOTIFY_ENTRY& a, const NOTIFY_ENTRY& b) { return a.id < b.id; }

// The window's scene now, sorted by id.
NOTIFY_ENTRY* takeSnapshot(WINDOW3D* w, int* count) {
  ARRAY nodes = dataGetGEN3DArray(w->scene);
  const int n = arraySize(nodes);
  auto* entries = static_cast<NOTIFY_ENTRY*>(n > 0 ? AllocSafe(n, sizeof(NOTIFY_ENTRY)) : nullptr);
  for (int i = 0; i < n; ++i) {
    const GEN3D* obj = static_cast<const GEN3D*>(nodes[i]);
    // Values are copied, not object pointers, so a deleted object can still be described in a
    // later pass.
    entries[i] = NOTIFY_ENTRY{uint32_t(obj->id), int(obj->modified), obj->status};
  }
  Free(nodes);
  std::sort(entries, entries + n, byId);
  *count = n;
  return entries;
}

NOTIFY_EVENT eventOf(int kind, const NOTIFY_ENTRY& e) { return NOTIFY_EVENT{kind, e.id, e.modified, e.status}; }

// Merge of two id-sorted snapshots; returns the number of events written
// (at most oldCount + newCount).
int diff(const NOTIFY_ENTRY* old, int oldCount, const NOTIFY_ENTRY* now, int newCount, NOTIFY_EVENT* events) {
  // Example: old ids 1, 2, 4 against new ids 2, 3, 4, with 4 retimed, give deleted 1, created 3,
  // modified 4. A change of status alone gives no event.
  int i = 0, j = 0, n = 0;
  while (i < oldCount || j < newCount) {
    // The end-of-list tests come first so that neither array is read past its end.
    if (i == oldCount || (j < newCount && now[j].id < old[i].id)) {
      events[n++] = eventOf(kNotifyCreated, now[j++]);
    } else if (j == newCount || old[i].id < now[j].id) {
      events[n++] = eventOf(kNotifyDeleted, old[i++]);
    } else {
      if (old[i].modified != now[j].modified) events[n++] = eventOf(kNotifyModified, now[j]);
      ++i;
      ++j;
    }
  }
  return n;
}

void deliver(const NOTIFY_SUBSCRIBER* subs, int count, NOTIFY_EVENT* events, int n) {
  for (int s = 0; s < count; ++s) {
    if (!subs[s].callback) continue;
    // A non-zero return ends the events for this subscriber only; the next one starts again from
    // the first event.
    for (int e = 0; e < n; ++e)
      if (subs[s].callback(&events[e], subs[s].userData)) break;
  }
}

SubscriberList windowList(NOTIFY* n) { return SubscriberList{n->subscribers, n->subscriberCount}; }
SubscriberList globalList() { return SubscriberList{gGlobal, gGlobalCount}; }

}  // namespace

namespace geokern {

void notifyGlobalClearInPlace(int key) {
  const int at = find(globalList(), key);
  // The count and the other slots stay put, so a delivery loop under way keeps its bounds and
  // positions.
  if (at >= 0) gGlobal[at] = NOTIFY_SUBSCRIBER{nullptr, nullptr, -1};
}

}  // namespace geokern

// Starting again on the same window drops its subscribers and snapshot; global subscribers are
// untouched.
void notifyInit(void) {
  if (!gWindow) return;
  releaseRecord(gWindow->notify);
  releasePointerArray(gWindow);
  gWindow->notify = static_cast<NOTIFY*>(AllocSafe(1, sizeof(NOTIFY)));
}

void notifyExit(void) {
  if (!gWindow) return;
  releaseRecord(gWindow->notify);
  gWindow->notify = nullptr;
  releasePointerArray(gWindow);
}

void notifyLoop(void) {
  WINDOW3D* w = gWindow;
  if (!w || !w->notify) return;
  NOTIFY* n = w->notify;
  if (w->changeCounter == n->lastCounter) return;
  std::sort(n->snapshot, n->snapshot + n->snapshotCount, byId);
  int count = 0;
  NOTIFY_ENTRY* now = takeSnapshot(w, &count);
  // Each entry of either snapshot yields at most one event, so the two counts together bound the
  // array.
  const int most = n->snapshotCount + count;
  auto* events = static_cast<NOTIFY_EVENT*>(most > 0 ? Alloc(most, sizeof(NOTIFY_EVENT)) : nullptr);
  const int found = diff(n->snapshot, n->snapshotCount, now, count, events);
  FreeSafe(n->snapshot);
  n->snapshot = now;
  n->snapshotCount = count;
  // Groups events by kind; being stable, it keeps the ascending ids from the merge within each
  // kind.
  std::stable_sort(events, events + found, [](const NOTIFY_EVENT& a, const NOTIFY_EVENT& b) { return a.kind < b.kind; });
  if (found > 0) {
    deliver(n->subscribers, n->subscriberCount, events, found);
    deliver(gGlobal, gGlobalCount, events, found);
  }
  Free(events);
  n->lastCounter = w->changeCounter;
}

int notifyCommit(NOTIFY_CALLBACK callback, void* userData) {
  // Keys are never negative here at the start of counting, so -1 tells the caller that nothing was
  // subscribed.
  if (!gWindow || !gWindow->notify) return -1;
  return commit(windowList(gWindow->notify), callback, userData);
}

// Searches the current window's list only, so the window that took the subscription must be
// current again.
void notifyUncommit(int key) {
  if (gWindow && gWindow->notify) uncommit(windowList(gWindow->notify), key);
}

// Needs no window, unlike notifyCommit.
int notifyGlobalCommit(NOTIFY_CALLBACK callback, void* userData) { return commit(globalList(), callback, userData); }

void notifyGlobalUncommit(int key) { uncommit(globalList(), key); }
