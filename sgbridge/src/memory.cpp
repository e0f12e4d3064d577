// Allocation of the writer's blocks, with a failure hook for tests.
#include "memory.h"

#include <cstdlib>
#include <cstring>

namespace {

long gCountdown = 0;  // 0: no failure planned
bool gSticky = false;
long gMade = 0;

// Counts every attempt, failed ones too. With a countdown of 3, two calls pass and leave it at 1,
// and the third fails.
bool planFails() {
  ++gMade;
  if (gCountdown == 0) return false;
  if (gCountdown > 1) {
    --gCountdown;
    return false;
  }
  // A sticky plan stays at 1, so each later call fails as well.
  if (!gSticky) gCountdown = 0;
  return true;
}

}  // namespace

// Zero bytes are asked for as one, so null means failure only.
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
  gMade = 0;
  gCountdown = n > 0 ? n : 0;
  gSticky = sticky;
  return made;
}
