// Lifts the debug test build's floating-point traps for a scope: for the
// cases whose result is not a number, and while an outside library (Coin,
// Mesa) divides by zero or overflows on its own roads.  The flags raised
// meanwhile are cleared before the traps come back.
#pragma once

#include <cfenv>

namespace testkit {

class FloatTrapsOff {
 public:
  FloatTrapsOff() : traps_(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }
  ~FloatTrapsOff() {
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(traps_);
  }
  FloatTrapsOff(const FloatTrapsOff&) = delete;
  FloatTrapsOff& operator=(const FloatTrapsOff&) = delete;

 private:
  int traps_;
};

}  // namespace testkit
