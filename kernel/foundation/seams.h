// Calls the foundation makes into families built above it.
#pragma once

#include "geokern/types.h"

namespace geokern {

// Empties the temporary cache to make room after a failed allocation.
void flushTemporaryCache();
// Drops the temporary-cache entries of an object being released.
void dropTemporaryEntries(GEN3D* obj);
// The text of a message id, fetched without allocating for the pinned ids
// (kMsgOutOfMemory, kMsgCapturedOutOfMemory) that the fatal path uses.
const char* messageText(int message);

}  // namespace geokern
