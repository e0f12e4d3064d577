// Seams of the allocator for tests and the host's self-test.
#pragma once

#include <cstddef>

#include "geokern/export.h"

GEOKERN_BEGIN_C

// Every allocation attempt from the n-th on (counting from 1, retries
// included) fails, until called again with n <= 0.
GEOKERN_API void geokernTestFailAllocFrom(long n);
// Number of blocks the allocator has handed out and not yet released.
GEOKERN_API long geokernLiveBlocks(void);
// The largest block, in bytes, asked of the allocator since the last call.
GEOKERN_API size_t geokernTestLargestRequest(void);
// devClock answers the real clock plus ticks (modulo 2^32) until called
// again; 0 restores the real clock.
GEOKERN_API void geokernTestShiftClock(unsigned ticks);

// The random bump's seed clock answers seconds until called again with a
// negative value, which restores the calendar clock.
GEOKERN_API void geokernTestSetSeedClock(long seconds);

GEOKERN_END_C
