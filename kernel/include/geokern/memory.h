// The kernel allocator, garbage sets and the fatal-error path.
//
// Every block handed out by Alloc/Realloc is zero-filled (Realloc leaves the
// grown tail uncleared) and registered in the current garbage set gGarbage,
// so that the host can find everything a tool allocated when the tool ends or
// is aborted.  Long-lived data is made with AllocSafe/ReallocSafe or inside a
// garbyEnterSafe/garbyGoOutSafe pair.  Callers never test for null: when
// memory runs out the allocator flushes the temporary cache, retries once,
// then takes the fatal-error path (garbyTryToRaise), which does not return
// while a host target or tool context is armed.
#pragma once

#include <cstddef>

#include "geokern/containers.h"
#include "geokern/types.h"

// A garbage set: registry of the blocks allocated while it was current, an
// open-addressed table of their addresses (linear probing, null slots empty),
// doubled before it is three quarters full, so registering and unregistering
// cost the same whether a set holds ten blocks or a million.
// The non-null slots are the registered blocks; only the functions below
// change them.
struct GARBY {
  void** slots;
  size_t capacity;  // slots, a power of two
  size_t count;     // registered blocks
};

// Slots of a new set's table.
constexpr size_t kGarbyInitialSlots = 1024;

GEOKERN_BEGIN_C

// The current set; null means no tracking.  Written by the host around tools.
GEOKERN_API extern GARBY* gGarbage;
// The last-error text: at most 256 characters and the terminating NUL.
GEOKERN_API extern char eventerror[257];

// Zero-filled block of count * size bytes registered in the current set.
// Null when count or size is 0.  A negative count or size, or a product over
// the allocator's limit, is an allocation failure (fatal-error path).
GEOKERN_API void* Alloc(int count, int size);
// Null block: Alloc(1, size).  Size 0: Free(block), returns null.  Otherwise
// resizes keeping the contents; a moved block's registration moves with it
// (the old address leaves the current set, the new one enters it).
GEOKERN_API void* Realloc(void* block, int size);
// Releases the block when no set is current, or when the current set holds
// it; a block of another set (or of none) survives while a set is current.
GEOKERN_API void Free(void* block);
// As Alloc/Realloc/Free without ever touching a set.
GEOKERN_API void* AllocSafe(int count, int size);
GEOKERN_API void* ReallocSafe(void* block, int size);
GEOKERN_API void FreeSafe(void* block);
// Free of each of the count entries, then of the array; null: nothing.
GEOKERN_API void FreeDblArray(void** array, int count);

// A new empty set, not made current.  The record and its bookkeeping are
// untracked.
GEOKERN_API GARBY* garbyNew(void);
// Releases the set's bookkeeping; the blocks registered in it stay allocated.
GEOKERN_API void garbyRemove(GARBY* set);
GEOKERN_API void garbyFlushMemory(GARBY* set);
// Registers the block in the current set (when there is one); returns it.
GEOKERN_API void* garbyAlloc(void* block);
// With a set current: unregisters the block and returns it, or null when the
// set does not hold it.  With no set current: returns the block.
GEOKERN_API void* garbyFree(void* block);
// garbyFree(old) then garbyAlloc(new); returns new.
GEOKERN_API void* garbyRealloc(void* oldBlock, void* newBlock);
// Moves the block's registration from one set to another (either may be
// null); the current set is left as it was.
GEOKERN_API void garbyValid(void* block, GARBY* from, GARBY* to);
// Suspends tracking (pushes the current set, none is current) and ends the
// innermost suspension.  Pairs nest to any depth; an unpaired
// garbyGoOutSafe leaves the current set as it is.
GEOKERN_API void garbyEnterSafe(void);
GEOKERN_API void garbyGoOutSafe(void);
// The fatal-error path.  Empties the suspension stack, then takes the first
// armed branch: the host's jump target (gVediziUse), the out-of-memory
// capture (gMESACaptureOutOfMem, last error = message
// kMsgCapturedOutOfMemory), the running tool context (gPrevContext, last
// error = text, code kToolFatalCode), else the host's emergency exit.  The first three throw geokern::FatalError (see
// geokern/fatal.h) to the host that armed them.  Allocates nothing; a nested
// entry while the path runs returns at once.
GEOKERN_API void garbyTryToRaise(const char* text);

// Copies the text of the message id into eventerror.
GEOKERN_API void errSetError(int message);
// Copies at most 256 characters of the text into eventerror.
GEOKERN_API void errSetStrError(const char* text);
// The last error uncut (up to 4352 characters): the whole text last given to
// errSetError or errSetStrError while eventerror still holds its beginning,
// else eventerror itself (written directly since).
GEOKERN_API const char* errGetLongError(void);

GEOKERN_END_C
