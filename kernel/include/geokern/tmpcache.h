// Temporary cache: derived data of one object (the export mesh arrays), kept
// under (class, name) and keyed by the object's id and modification time, so
// that an entry is never found for a changed object.  Entries of objects
// reported modified or deleted by change notification are dropped, all
// entries of an object when it is released, and the whole cache when memory
// runs out.
//
// Entries and their data blocks live outside garbage tracking (a running
// tool's set gives the data up when the entry is made); the cache owns them.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/types.h"

// Called before a dropped entry's data block is released.
typedef void (*TMP_FREE_FN)(void* data, int arg);

struct TMP_ENTRY {
  uint32_t entryClass;  // four-character code of the kind of data ("SMOO")
  uint32_t name;        // four-character code of the datum
  int modified;         // the object's modification time when made
  uint32_t id;          // the object's id
  void* data;           // owned by the cache
  int aux;              // a value kept with the block
  TMP_ENTRY* next;      // newer entries come first
  TMP_FREE_FN freeFn;   // may be null
  int freeArg;
  int holds;            // live export meshes reading the data
};

GEOKERN_BEGIN_C

// Adds an entry for the object at the head of the list (an older entry of
// the same key stays behind it); subscribes the cache to change
// notification first when it is not.  Returns the entry.
GEOKERN_API TMP_ENTRY* tmpNew(GEN3D* obj, uint32_t entryClass, uint32_t name, void* data, int aux, TMP_FREE_FN freeFn,
                              int freeArg);
// The data of the newest entry with the class and name whose id and
// modification time are the object's (its aux through aux when given);
// null when none.
GEOKERN_API void* tmpGet(GEN3D* obj, uint32_t entryClass, uint32_t name, int* aux);
// Releases every entry and data block without calling the free functions
// and ends the subscription, allocating nothing: the allocator calls it
// after a failed attempt.  Entries whose data a live export mesh holds are
// kept; a nested call does nothing.
GEOKERN_API void tmpFlush(void);
// Drop entries (free function, then data and entry): every entry of the
// object's id; of the class; of the class and name; of the object with the
// class and name.
GEOKERN_API void tmpNotifyFree(GEN3D* obj);
GEOKERN_API void tmpNotifyFreeClass(uint32_t entryClass);
GEOKERN_API void tmpNotifyFreeNameClass(uint32_t entryClass, uint32_t name);
GEOKERN_API void tmpFreeNameClass_GEN3D(GEN3D* obj, uint32_t entryClass, uint32_t name);
// An export mesh takes (Generate_New) and gives back (Generate_Close) the
// entry whose data it reads; tmpFlush keeps an entry while it is held.
// Data no entry has is ignored.
GEOKERN_API void tmpHold(const void* data);
GEOKERN_API void tmpRelease(const void* data);

GEOKERN_END_C
