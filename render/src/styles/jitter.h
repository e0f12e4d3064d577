// The generator behind the context's jitter table (outline.cpp), seeded by a
// sketch style's seed before the table is refilled (strokes.cpp).  Private
// to the library: seeding it leaves the process's rand() sequence alone.
#pragma once

#include <cstdint>

namespace rt {

// Restarts the generator: the same seed gives the same table again.
void seedJitter(uint32_t seed);

}  // namespace rt
