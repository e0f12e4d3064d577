#include "foundation_internal.h"
#include "layer_foundation.h"

#include "geokern/messages.h"
#include "geokern/tmpcache.h"
#include "messages_internal.h"

namespace geokern {

void flushTemporaryCache() { tmpFlush(); }

void dropTemporaryEntries(GEN3D* obj) { tmpNotifyFree(obj); }

// Before the message manager has started (or after msgFreeMessages) the
// fatal path still needs its two texts; they must not be loaded then.
const char* messageText(int message) {
  if (!messagesStarted()) {
    switch (message) {
      case kMsgOutOfMemory:
        return "Out of memory.";
      case kMsgCapturedOutOfMemory:
        return "Not enough memory to complete the operation.";
      default:
        break;
    }
  }
  return msgGetMessage(message);
}

}  // namespace geokern
