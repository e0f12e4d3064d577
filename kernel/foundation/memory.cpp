// The kernel allocator, garbage sets, suspension of tracking and the
// fatal-error path.
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <utility>

#include "foundation_internal.h"
#include "geokern/binding.h"
#include "geokern/fatal.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/testing.h"
#include "kyrelplatform/output_file.h"
#include "layer_foundation.h"

GARBY* gGarbage = nullptr;
char eventerror[257] = {};

namespace {

constexpr size_t kLastErrorMax = 256;
// The uncut last error: a whole path (PATH_MAX) and a reason.  A static
// buffer, since the fatal-error path sets the last error and allocates nothing.
constexpr size_t kLongErrorMax = 4096 + 256;
char gLongError[kLongErrorMax + 1];
// Larger requests are failures, never short blocks.
constexpr uint64_t kMaxBlockBytes = uint64_t(1) << 38;
// Depth kept in place; deeper suspensions spill into a grown untracked array.
constexpr int kInlineSuspensions = 11;

GARBY* gInlineStack[kInlineSuspensions];
GARBY** gSpillStack = nullptr;
int gSpillCapacity = 0;
int gSuspensionDepth = 0;

bool gInFatalPath = false;

// Test seams.
long gFailFrom = 0;
long gAttempts = 0;
long gLiveBlocks = 0;
size_t gLargestRequest = 0;

bool attemptAllowed(size_t bytes) {
  ++gAttempts;
  if (bytes > gLargestRequest) gLargestRequest = bytes;
  return gFailFrom <= 0 || gAttempts < gFailFrom;
}

// Blocks this large come straight from the system, untouched: advised onto
// huge pages before their first write, they fault in one huge page at a
// time instead of 512 small ones.
constexpr size_t kHugeBlockBytes = 2 * geokern::kHugePageBytes;

// Blocks up to this size are taken with malloc and cleared here: the C
// library's calloc never draws on its per-thread cache of small freed
// blocks (free fills it, only malloc empties it), so a kernel that makes
// and frees many small records would otherwise never reuse them, and would
// split and sort its free lists on every request.  Larger blocks keep
// calloc, which skips clearing memory fresh from the system.
constexpr size_t kClearedHereBytes = 1024;

// Out of line, or the optimiser folds malloc and this clear back into a
// calloc.
[[gnu::noinline]] void clearBlock(void* block, size_t bytes) { std::memset(block, 0, bytes); }

void* rawCalloc(size_t bytes) {
  if (!attemptAllowed(bytes)) return nullptr;
  void* p = nullptr;
  if (bytes <= kClearedHereBytes) {
    p = std::malloc(bytes);
    if (p) clearBlock(p, bytes);
  } else {
    p = std::calloc(1, bytes);
  }
  if (p) ++gLiveBlocks;
  if (p && bytes >= kHugeBlockBytes) geokern::adviseHugePages(p, bytes);
  return p;
}

// Kept out of line: callers go on using the old address as a registration
// key, which the compiler would otherwise flag as a use after realloc.
[[gnu::noinline]] void* rawRealloc(void* block, size_t bytes) {
  geokern::forgetArrayCount(block);
  if (!attemptAllowed(bytes)) return nullptr;
  return std::realloc(block, bytes);
}

void rawFree(void* block) {
  if (!block) return;
  geokern::forgetArrayCount(block);
  --gLiveBlocks;
  std::free(block);
}

// Two attempts, each failure followed by a flush of the temporary cache.
template <class Attempt>
void* withRetry(Attempt attempt) {
  for (int i = 0; i < 2; ++i) {
    if (void* p = attempt()) return p;
    geokern::flushTemporaryCache();
  }
  return nullptr;
}

bool validRequest(long long count, long long size, size_t* bytes) {
  if (count < 0 || size < 0) return false;
  const uint64_t total = uint64_t(count) * uint64_t(size);
  if (total > kMaxBlockBytes) return false;
  *bytes = size_t(total);
  return true;
}

void* allocate(int count, int size) {
  if (count == 0 || size == 0) return nullptr;
  size_t bytes = 0;
  void* p = nullptr;
  if (validRequest(count, size, &bytes)) p = withRetry([&] { return rawCalloc(bytes); });
  if (!p) garbyTryToRaise(geokern::messageText(kMsgOutOfMemory));
  return p;
}

// Resizes without touching any set; null after a returning fatal path (the
// old block then stays allocated).
void* resize(void* block, int size) {
  size_t bytes = 0;
  void* p = nullptr;
  if (validRequest(1, size, &bytes)) p = withRetry([&] { return rawRealloc(block, bytes); });
  if (!p) garbyTryToRaise(geokern::messageText(kMsgOutOfMemory));
  return p;
}

// ---- The table of a garbage set
//
// Linear probing with deletion by backward shift: no tombstones, so a probe
// ends at the first empty slot and a long-lived set never slows down.

// Home slot of a block: the address's bits mixed by a Fibonacci multiply
// (blocks are 16-byte aligned and often adjacent), its top bits kept.
size_t homeSlot(const GARBY* set, const void* block) {
  constexpr uint64_t kFibonacci = 0x9E3779B97F4A7C15ull;
  const uint64_t mixed = (uint64_t(reinterpret_cast<uintptr_t>(block)) >> 4) * kFibonacci;
  return size_t(mixed >> (64 - __builtin_ctzll(set->capacity)));
}

// Slot holding the block, or the empty slot where its probe ends.
size_t probe(const GARBY* set, const void* block) {
  const size_t mask = set->capacity - 1;
  size_t i = homeSlot(set, block);
  while (set->slots[i] && set->slots[i] != block) i = (i + 1) & mask;
  return i;
}

// A table of room slots, untracked and zero-filled.
void** newSlots(size_t room) { return static_cast<void**>(AllocSafe(int(room), int(sizeof(void*)))); }

// Doubles the table.  The new one is allocated before anything moves: a
// failed attempt flushes the temporary cache, whose releases use this table.
void growTable(GARBY* set) {
  void** grown = newSlots(set->capacity * 2);
  void** old = set->slots;
  const size_t oldCapacity = set->capacity;
  set->slots = grown;
  set->capacity = oldCapacity * 2;
  for (size_t i = 0; i < oldCapacity; ++i)
    if (old[i]) set->slots[probe(set, old[i])] = old[i];
  FreeSafe(old);
}

// At most three quarters full: a table of millions of blocks is the largest
// block an import keeps beside its objects, and linear probing still ends a
// probe within a few slots of one cache line at that load.
void registerIn(GARBY* set, void* block) {
  if (4 * (set->count + 1) > 3 * set->capacity) growTable(set);
  const size_t at = probe(set, block);
  if (set->slots[at]) return;  // already held: one registration per address
  set->slots[at] = block;
  ++set->count;
}

void* unregisterFrom(GARBY* set, void* block) {
  const size_t mask = set->capacity - 1;
  size_t hole = probe(set, block);
  if (!set->slots[hole]) return nullptr;
  set->slots[hole] = nullptr;
  --set->count;
  // Pull back every later entry of the run that the hole would cut off
  // from its home slot.
  for (size_t j = (hole + 1) & mask; set->slots[j]; j = (j + 1) & mask) {
    const size_t home = homeSlot(set, set->slots[j]);
    const bool reachable = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (reachable) continue;
    set->slots[hole] = set->slots[j];
    set->slots[j] = nullptr;
    hole = j;
  }
  return block;
}

void copyLastError(const char* text) {
  const size_t whole = text ? std::strlen(text) : 0;
  const size_t kept = whole > kLongErrorMax ? kLongErrorMax : whole;
  if (kept) std::memmove(gLongError, text, kept);
  gLongError[kept] = '\0';
  const size_t n = whole > kLastErrorMax ? kLastErrorMax : whole;
  if (n) std::memmove(eventerror, gLongError, n);
  eventerror[n] = '\0';
}

}  // namespace

const char* geokern::FatalError::what() const noexcept {
  switch (branch_) {
    case FatalBranch::HostJump:
      return "kernel fatal error: host jump target";
    case FatalBranch::OutOfMemCapture:
      return "kernel fatal error: out-of-memory capture";
    case FatalBranch::ToolFatal:
      break;
  }
  return "kernel fatal error: tool context (0xE0000001)";
}

void* Alloc(int count, int size) { return garbyAlloc(allocate(count, size)); }

void* AllocSafe(int count, int size) { return allocate(count, size); }

void* Realloc(void* block, int size) {
  if (!block) return Alloc(1, size);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  void* moved = resize(block, size);
  // The old address is only a key of the set from here on.
  if (moved && moved != block) garbyRealloc(block, moved);
  return moved;
}

void* ReallocSafe(void* block, int size) {
  if (!block) return AllocSafe(1, size);
  if (size == 0) {
    FreeSafe(block);
    return nullptr;
  }
  return resize(block, size);
}

void Free(void* block) {
  if (!block) return;
  rawFree(garbyFree(block));
}

void FreeSafe(void* block) { rawFree(block); }

void FreeDblArray(void** array, int count) {
  if (!array) return;
  for (int i = 0; i < count; ++i) Free(array[i]);
  Free(array);
}

GARBY* garbyNew(void) {
  GARBY* set = static_cast<GARBY*>(AllocSafe(1, sizeof(GARBY)));
  set->slots = newSlots(kGarbyInitialSlots);
  set->capacity = kGarbyInitialSlots;
  return set;
}

void garbyRemove(GARBY* set) {
  if (!set) return;
  FreeSafe(set->slots);
  FreeSafe(set);
}

void garbyFlushMemory(GARBY* set) { garbyRemove(set); }

void* garbyAlloc(void* block) {
  if (gGarbage && block) registerIn(gGarbage, block);
  return block;
}

void* garbyFree(void* block) {
  if (!gGarbage || !block) return block;
  return unregisterFrom(gGarbage, block);
}

void* garbyRealloc(void* oldBlock, void* newBlock) {
  garbyFree(oldBlock);
  return garbyAlloc(newBlock);
}

void garbyValid(void* block, GARBY* from, GARBY* to) {
  GARBY* saved = gGarbage;
  gGarbage = from;
  garbyFree(block);
  gGarbage = to;
  garbyAlloc(block);
  gGarbage = saved;
}

void garbyEnterSafe(void) {
  const int depth = gSuspensionDepth;
  if (depth < kInlineSuspensions) {
    gInlineStack[depth] = gGarbage;
  } else {
    const int spill = depth - kInlineSuspensions;
    if (spill >= gSpillCapacity) {
      // Grown with no set current, so the stack never enters one.
      GARBY* current = gGarbage;
      gGarbage = nullptr;
      const int capacity = gSpillCapacity ? gSpillCapacity * 2 : kInlineSuspensions;
      gSpillStack = static_cast<GARBY**>(ReallocSafe(gSpillStack, capacity * int(sizeof(GARBY*))));
      gSpillCapacity = capacity;
      gGarbage = current;
    }
    gSpillStack[spill] = gGarbage;
  }
  gSuspensionDepth = depth + 1;
  gGarbage = nullptr;
}

void garbyGoOutSafe(void) {
  assert(gSuspensionDepth > 0 && "garbyGoOutSafe without garbyEnterSafe");
  if (gSuspensionDepth <= 0) return;
  const int depth = --gSuspensionDepth;
  gGarbage = depth < kInlineSuspensions ? gInlineStack[depth] : gSpillStack[depth - kInlineSuspensions];
}

void garbyTryToRaise(const char* text) {
  // A fatal error raised while this path runs (its message lookup failing,
  // say) is ignored: the outer entry goes on with the text it has.
  if (gInFatalPath) return;
  struct Guard {
    Guard() { gInFatalPath = true; }
    ~Guard() { gInFatalPath = false; }
  } guard;

  // Every suspension ends here, so the set current before the outermost one
  // is current again while the error unwinds: scoped blocks freed on the way
  // out leave the set that holds them instead of being released behind it.
  if (gSuspensionDepth > 0) gGarbage = gInlineStack[0];
  gSuspensionDepth = 0;
  if (gVediziUse) throw geokern::FatalError(geokern::FatalBranch::HostJump);
  if (gMESACaptureOutOfMem) {
    copyLastError(geokern::messageText(kMsgCapturedOutOfMemory));
    throw geokern::FatalError(geokern::FatalBranch::OutOfMemCapture);
  }
  if (gPrevContext) {
    copyLastError(text);
    throw geokern::FatalError(geokern::FatalBranch::ToolFatal);
  }
  if (_KRUN_Emergency_exit) {
    _KRUN_Emergency_exit();
    return;
  }
  // No host bound at all: nothing can take the failure over.
  std::fprintf(stderr, "geokern: fatal error with no handler: %s\n", text ? text : "");
  std::_Exit(EXIT_FAILURE);
}

void errSetError(int message) { copyLastError(geokern::messageText(message)); }

void errSetStrError(const char* text) { copyLastError(text); }

namespace {
// A failing output file of any module, the kernel's own bitmaps and
// pictures included, leaves its path and reason as the last error.
[[maybe_unused]] const bool gOutputFailuresSetLastError = (kyrelplatform::setOutputErrorSink(errSetStrError), true);
}  // namespace

const char* errGetLongError(void) {
  const size_t n = std::strlen(eventerror);
  return n && std::strncmp(gLongError, eventerror, n) == 0 ? gLongError : eventerror;
}

void geokernTestFailAllocFrom(long n) {
  gFailFrom = n;
  gAttempts = 0;
}

long geokernLiveBlocks(void) { return gLiveBlocks; }

size_t geokernTestLargestRequest(void) { return std::exchange(gLargestRequest, 0); }

namespace geokern {

void setLastError(const char* function, const char* why) {
  // A file's path in full with its reason, as long as the long error holds
  // (the longest path and more); no allocation on an error's road.
  char text[kLongErrorMax + 1];
  std::snprintf(text, sizeof text, "%s: %s", function, why);
  copyLastError(text);
}

void* growBlock(void* block, size_t bytes) {
  const size_t usable = block ? malloc_usable_size(block) : 0;
  if (block && usable >= bytes) return block;
  constexpr size_t kLargest = size_t(INT32_MAX);
  // Beyond what Realloc takes: its own failure path, through a size it refuses.
  if (bytes > kLargest) return Realloc(block, -1);
  size_t target = bytes > 2 * usable ? bytes : 2 * usable;
  if (target > kLargest) target = kLargest;
  return Realloc(block, int(target));
}

void adviseHugePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const uintptr_t from = reinterpret_cast<uintptr_t>(block);
  const uintptr_t begin = (from + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t end = (from + bytes) & ~(kHugePageBytes - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace geokern
