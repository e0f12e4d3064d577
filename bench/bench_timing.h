// Wall-clock time of one pass, for benchmarks that time two sides in the
// same iteration and report the time by hand (UseManualTime).
#pragma once

#include <chrono>

namespace benchtiming {

template <class Pass>
double seconds(Pass&& pass) {
  const auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace benchtiming
