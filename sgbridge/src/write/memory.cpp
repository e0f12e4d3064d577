// Allocation of the writer's blocks, with a failure hook for tests.
#include "write/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Wraps heap and page-mapped allocation so that tests can make a chosen request fail. Each
// allocating call first asks planFails, which counts the request and runs down the countdown set
// by SetAllocationFailure; the freeing calls bypass it.
long gCountdown = 0;  // 0: no failure planned
bool gSticky = false;
long gMade = 0;

bool planFails() {
  ++gMade;
  if (gCountdown == 0) return false;
  if (gCountdown > 1) {
    --gCountdown;
    return false;
  }
  // With a countdown of 3, two requests pass and the third fails. A sticky plan stays at 1, so
  // later requests fail too.
  if (!gSticky) gCountdown = 0;
  return true;
}

constexpr size_t kHugePage = size_t(2) << 20;

// Huge pages only cover whole aligned 2 MiB spans of the block.
void adviseHugePages(void* block, size_t size) {
#ifdef MADV_HUGEPAGE
  const uintptr_t from = reinterpret_cast<uintptr_t>(block);
  // The start rounds up and the end down: a 4 MiB block at 3 MiB gets advice for 4 to 6 MiB only.
  const uintptr_t begin = (from + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (from + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace

void* SgMapBlock(size_t size) {
  if (planFails()) return nullptr;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  adviseHugePages(block, size);
  return block;
}

void* SgRemapBlock(void* block, size_t oldSize, size_t size) {
  if (planFails()) return nullptr;
  void* moved = mremap(block, oldSize, size, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return nullptr;
  adviseHugePages(moved, size);
  return moved;
}

void SgUnmapBlock(void* block, size_t size) {
  if (block) munmap(block, size);
}

// Size 0 becomes 1, so a null result means failure alone.
void* SgAlloc(size_t size) { return planFails() ? nullptr : std::malloc(size ? size : 1); }

void* SgRealloc(void* block, size_t size) { return planFails() ? nullptr : std::realloc(block, size ? size : 1); }

void SgFree(void* block) { std::free(block); }

char* SgCopyString(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(SgAlloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

long SetAllocationFailure(long n, bool sticky) {
  const long made = gMade;
  // The count restarts here and includes refused requests.
  gMade = 0;
  gCountdown = n > 0 ? n : 0;
  gSticky = sticky;
  return made;
}
