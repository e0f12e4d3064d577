// Leaks the outside libraries make while a test draws with them, left out
// of the leak report.
//
// Coin's GL glue and Mesa keep blocks per GL context that they never free
// (plain Coin and Mesa lose them too); their frames carry no names to
// suppress them by, and they come from drawing the yardstick, where none of
// our code runs.  While one of these is alive, the leak checker takes no
// note of what is allocated; it has no effect without the sanitizers.  The
// test sources may be compiled without them while the binary links them,
// so the checker's entry points are looked for at run time.
#pragma once

extern "C" {
void __lsan_disable() __attribute__((weak));
void __lsan_enable() __attribute__((weak));
}

namespace testkit {

class OutsideLeaksIgnored {
 public:
  OutsideLeaksIgnored() {
    if (__lsan_disable) __lsan_disable();
  }
  ~OutsideLeaksIgnored() {
    if (__lsan_enable) __lsan_enable();
  }
  OutsideLeaksIgnored(const OutsideLeaksIgnored&) = delete;
  OutsideLeaksIgnored& operator=(const OutsideLeaksIgnored&) = delete;
};

}  // namespace testkit
