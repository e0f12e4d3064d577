// Change notification: each pass of notifyLoop compares a snapshot of the
// current window's scene with the previous one and hands every difference,
// as an event, to the window's subscribers and then to the global ones.
//
// The record, its snapshot and both subscriber arrays live outside garbage
// tracking; one key counter numbers the subscribers of both lists, so keys
// never repeat within a run.  A subscriber must not commit or uncommit from
// inside its callback.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/types.h"

constexpr int kNotifyCreated = 1;
constexpr int kNotifyDeleted = 2;
constexpr int kNotifyModified = 4;

// One difference: for a deleted object id, time and status come from the
// old snapshot, otherwise from the object as it is now.
struct NOTIFY_EVENT {
  int kind;
  uint32_t id;
  int modified;
  uint32_t status;
};

// Non-zero: no further events of this pass for this subscriber.
typedef char (*NOTIFY_CALLBACK)(NOTIFY_EVENT* event, void* userData);

struct NOTIFY_SUBSCRIBER {
  NOTIFY_CALLBACK callback;  // null in a slot cleared in place
  void* userData;
  int key;
};

struct NOTIFY_ENTRY {
  uint32_t id;
  int modified;
  uint32_t status;
};

// The per-window record.
struct NOTIFY {
  int lastCounter;          // the window's change counter after the last pass
  int snapshotCount;
  NOTIFY_ENTRY* snapshot;   // sorted by id (unsigned)
  NOTIFY_SUBSCRIBER* subscribers;
  int subscriberCount;
};

GEOKERN_BEGIN_C

// For gWindow: a zeroed record (an earlier one released first) and an empty
// pointer array beside it.  The snapshot starts empty, so the first pass
// reports every object of the scene as created.
GEOKERN_API void notifyInit(void);
// For gWindow: releases its subscribers, snapshot and record, then the
// pointer array with every block it points to.
GEOKERN_API void notifyExit(void);
// One pass; nothing without a window or record, or while the window's change
// counter equals the one of the last pass.  Events go out created first,
// then deleted, then modified.
GEOKERN_API void notifyLoop(void);
// Appends a window subscriber; its key, or -1 without a window or record.
GEOKERN_API int notifyCommit(NOTIFY_CALLBACK callback, void* userData);
// Removes the window subscriber with the key; unknown keys are ignored.
GEOKERN_API void notifyUncommit(int key);
// Appends a global subscriber; its key.
GEOKERN_API int notifyGlobalCommit(NOTIFY_CALLBACK callback, void* userData);
// Removes the global subscriber with the key; unknown keys are ignored.
GEOKERN_API void notifyGlobalUncommit(int key);

GEOKERN_END_C
