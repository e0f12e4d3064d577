// Doubles of the not-yet-built services (see transform_doubles.h).
#include "transform_doubles.h"

#include "geokern/memory.h"
#include "geokern/smooth.h"

namespace transform_doubles {

std::vector<std::string>& calls() {
  // A local static is built on first use, so the log is ready whichever caller comes first.
  static std::vector<std::string> log;
  return log;
}

void reset() { calls().clear(); }

}  // namespace transform_doubles

namespace {

void called(const char* name) { transform_doubles::calls().push_back(name); }

}  // namespace

void RotateTopoParam(REP3D*, const POINT3D*, double, double, int) { called("RotateTopoParam"); }

void FreePOLES_N_INDEX(POLES_N_INDEX* poles) {
  if (!poles) return;
  garbyEnterSafe();
  // The poles are reached through the first entry, so they go before the array itself.
  Free(poles[0].poles);
  Free(poles);
  garbyGoOutSafe();
}
