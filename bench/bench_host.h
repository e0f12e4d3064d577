// The stand-in host for benchmarks that run writers: bound, with no
// progress display (its lines would be timed with the writer).
#pragma once

#include "geokern/binding.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"

namespace benchhost {

inline void noInitWait(int, int, int, int) {}
inline void noDoWait(int) {}
inline void noCloseWait() {}

// The kernel's services of the stand-in host, without progress display.
inline void bindQuietKernel() {
  kyrelhost::bind();
  _KRUN_InitWait = noInitWait;
  _KRUN_DoWait = noDoWait;
  _KRUN_CloseWait = noCloseWait;
}

inline void bindQuietHost() {
  bindQuietKernel();
  kyrelhost::bindTools();
}

// One window for the whole run, opened on the quiet kernel host.
inline WINDOW3D* quietWindow() {
  static WINDOW3D* window = [] {
    bindQuietKernel();
    return kyrelhost::openWindow();
  }();
  return window;
}

}  // namespace benchhost
