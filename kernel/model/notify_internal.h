// Change notification as the temporary cache uses it.
#pragma once

namespace geokern {

// Ends the global subscription with the key without allocating or freeing:
// the slot is cleared in place and skipped by deliveries, and the next
// commit reclaims it.  Safe on the allocator's flush path.
void notifyGlobalClearInPlace(int key);

}  // namespace geokern
