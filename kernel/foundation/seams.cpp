#include "seams.h"

namespace geokern {

// The temporary cache holds nothing until it is built: nothing to flush.
void flushTemporaryCache() {}

// Until the message manager is built, only the texts the allocator needs
// are known.
const char* messageText(int message) {
  switch (message) {
    case 0x803:
      return "Out of memory.";
    case 0x23603:
      return "Not enough memory to complete the operation.";
    default:
      return "";
  }
}

}  // namespace geokern
