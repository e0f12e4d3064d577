// The render library's own pseudo-random sequence, values 0 to 32767 as the
// C library's rand() gives them.  Private and seedable: the noise
// permutation (and the renderer's jitter and random tables) draw from their
// own instance, so pictures repeat on every machine and the process's rand()
// sequence is left alone.
#pragma once

#include <cstdint>

namespace rt {

class Random {
 public:
  static constexpr int kMax = 32767;
  explicit Random(uint32_t seed) : state_(seed) {}
  // The linear congruential step of the C standard's sample rand(); the high
  // bits carry the value, the low ones repeat too soon.
  int next() {
    state_ = state_ * 1103515245u + 12345u;
    return int((state_ >> 16) & kMax);
  }

 private:
  uint32_t state_;
};

}  // namespace rt
