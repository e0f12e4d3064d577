// The 1/60-second clock of object, stamp and message-cache times.
#include <sys/time.h>

#include "geokern/fileio.h"
#include "geokern/testing.h"

namespace {
constexpr uint64_t kTicksPerSecond = 60;
constexpr uint64_t kMicrosPerMilli = 1000;
constexpr uint64_t kMillisPerSecond = 1000;
// Lets tests take the clock across its wrap.
uint32_t gShift = 0;
}  // namespace

uint32_t devClock(void) {
  timeval now{};
  gettimeofday(&now, nullptr);
  const uint64_t millis = uint64_t(now.tv_usec) / kMicrosPerMilli;
  // Unsigned arithmetic reduces modulo 2^32 on the final narrowing.
  return uint32_t(uint64_t(now.tv_sec) * kTicksPerSecond + millis * kTicksPerSecond / kMillisPerSecond) + gShift;
}

void geokernTestShiftClock(unsigned ticks) { gShift = ticks; }
