// Kernel-internal view of stamp releases.
#pragma once

#include "geokern/stamps.h"

namespace geokern {

// The stamp whose last reference is going, while its class hook runs; null
// outside a hook.  A hook that keeps its own table of stamps finds the one
// going without a search.
STAMP* stampReleasing();

}  // namespace geokern
