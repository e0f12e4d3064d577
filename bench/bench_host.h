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

inline void bindQuietHost() {
  kyrelhost::bind();
  kyrelhost::bindTools();
  _KRUN_InitWait = noInitWait;
  _KRUN_DoWait = noDoWait;
  _KRUN_CloseWait = noCloseWait;
}

}  // namespace benchhost
