// Stamps: typed data blocks hung on scene objects under a (class, name) key
// of four-character codes.
//
// A stamp is shared by reference count: it is made with 0 references, gains
// one for each object whose stamp array holds it, and is released when the
// last holder lets go; the first release hook registered for its class runs
// just before.  Stamp blocks are untracked (AllocSafe) and the objects'
// stamp arrays are changed with tracking suspended, so neither belongs to a
// tool's garbage set.  An object holds at most one stamp per key through
// stampSet; stampSet2 and stampCopy append without looking at the key.
#pragma once

#include <cstdint>

#include "geokern/types.h"

struct STAMP {
  uint32_t stampClass;   // four-character code
  uint32_t name;         // four-character code
  int size;              // bytes of data
  uint32_t time;         // devClock ticks at creation
  int references;        // holders of the stamp
  uint8_t instanceMode;  // non-zero: duplicating an object shares the stamp
  alignas(void*) unsigned char data[];  // size bytes
};

// Runs when the last reference of a stamp of its class goes; object is the
// last holder, or null when the release came through stampFree2.
typedef void (*STAMP_FREE_HOOK)(GEN3D* object, uint32_t name);
// Visitor of stampTraversal; true stops the walk.
typedef bool (*STAMP_VISITOR)(int user, uint32_t stampClass, uint32_t name, int size, void* data);

GEOKERN_BEGIN_C

// A new untracked stamp with a copy of size bytes of data (zeros when data
// is null), time devClock(), 0 references, instance mode off.
GEOKERN_API STAMP* stampNew(uint32_t stampClass, uint32_t name, const void* data, int size);
// Attaches the stamp to the object.  When the object holds a stamp of the
// same key: with avoid-free on, the new data is copied into the held stamp
// when the sizes are equal (ignored otherwise) and the new stamp is left
// unattached (its owner keeps it); with avoid-free off, the held stamp loses
// one reference and the new one takes its place.  Setting the stamp the
// object already holds changes nothing.
GEOKERN_API void stampSet(GEN3D* obj, STAMP* stamp);
GEOKERN_API void stampSetWithCare(GEN3D* obj, STAMP* stamp);
// stampSet of a new stamp; a new stamp left unattached is released.
GEOKERN_API void stampInsert(GEN3D* obj, uint32_t stampClass, uint32_t name, const void* data, int size);
// One new stamp set on every object of the array, all sharing it.
GEOKERN_API void stampInsertToArray(ARRAY objects, uint32_t stampClass, uint32_t name, const void* data,
                                    int size);
// Sets the instance-mode byte of the object's stamp with the key; returns
// that stamp, null when the object has none.
GEOKERN_API STAMP* stampSetInstanceMode(GEN3D* obj, uint32_t stampClass, uint32_t name, int mode);
// The object's first stamp with the key, or null.
GEOKERN_API STAMP* stampFind(GEN3D* obj, uint32_t stampClass, uint32_t name);
GEOKERN_API STAMP* stampFindSameStamp(GEN3D* obj, STAMP* s);
// The data of the object's stamp with the key, or null.
GEOKERN_API void* stampGetData(GEN3D* obj, uint32_t stampClass, uint32_t name);
// Removes the stamp with the key from the object and releases one of its
// references; nothing when there is none.
GEOKERN_API void stampFree(GEN3D* obj, uint32_t stampClass, uint32_t name);
// Removes and releases every stamp of the object (its release).
GEOKERN_API void stampFlush(GEN3D* obj);
// Releases one reference of s; the hook sees a null object.
GEOKERN_API void stampFree2(STAMP* s);
// Takes s (by identity) out of the object's array; its count is unchanged.
GEOKERN_API void stampFree3(GEN3D* obj, STAMP* s);
// Appends s as one more holder without a key check: an instance-mode stamp
// is shared, any other is copied and the copy attached.
GEOKERN_API void stampSet2(GEN3D* obj, STAMP* s);
// stampSet2(dst, the stamp of src with the key); nothing when src has none.
GEOKERN_API void stampCopy(GEN3D* src, GEN3D* dst, uint32_t stampClass, uint32_t name);
// A new untracked array of the duplicates of the stamps, in order, each
// holding one reference for its new holder: a behaviour stamp ('Orvn',
// 'Beha') gets a clone of its host behaviour (_KRUN_cloneBehavior), an
// instance-mode stamp is shared, any other copied.  Null for null.
GEOKERN_API ARRAY stampDuplicate(ARRAY stamps);
// Calls fn for each stamp of the object in order, up to the first true.
GEOKERN_API void stampTraversal(GEN3D* obj, STAMP_VISITOR fn, int user);
// Appends a release hook for the class; the list lives for the process.
GEOKERN_API void stampSetFreeHook(STAMP_FREE_HOOK hook, uint32_t stampClass);
// Non-zero turns avoid-free on (see stampSet).
GEOKERN_API void stampAvoidFree(int value);
// False for the 'anim' class, which ungrouping does not pass on.
GEOKERN_API bool stampInherit(STAMP* s);
// True when the class is one the kernel knows; the name is not read.
GEOKERN_API bool isKnownStamp(uint32_t stampClass, int name);
// The number of the object's stamps.
GEOKERN_API int checkStampSanity(GEN3D* obj);
// The texts of s's class and name, in FDCTypeToString's rotating buffers.
GEOKERN_API void Stamp2ClassNameStr(STAMP* s, const char** classText, const char** nameText);
// A new array of the stamps of a whose key is held by no stamp of b; null
// when there is none.  The stamps' counts are unchanged.
GEOKERN_API ARRAY getDiffStamps(ARRAY a, ARRAY b);

GEOKERN_END_C
