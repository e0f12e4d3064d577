// The catalogue-list parser on raw bytes.
#include <climits>
#include <cstdint>
#include <cstring>

#include "geokern/fileio.h"
#include "geokern/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser takes an int length, so longer inputs are skipped rather than narrowed.
  if (size > size_t(INT_MAX)) return 0;
  int count = 0;
  CATLIST_ITEM* items = memGetCatListContent(reinterpret_cast<const char*>(data), int(size), &count);
  // Each item returned must have a kind in range and a text within the limit, or the run traps.
  for (int i = 0; i < count; ++i)
    if (items[i].kind < kCatListEmpty || items[i].kind > kCatListHttp ||
        std::strlen(items[i].text) > size_t(kCatListTextMax))
      __builtin_trap();
  Free(items);
  return 0;
}
