// Kernel entry points that callers already need but whose family is not
// built yet.
//
// Rule of this file: each entry sets the last error and answers failure.
// Where its contract leaves the given objects untouched (re-evaluating NURBS
// on a tree that holds none, say), it succeeds for those and fails only on
// the kinds it cannot handle yet.  Nothing elsewhere may fake a result, and
// this file only shrinks: the change that builds a function deletes its
// entry here and the "Not built yet" line of its header contract.
#include <cmath>
#include <cstdio>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/measures.h"
#include "geokern/meshedit.h"
#include "geokern/normals.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_solve.h"
#include "geokern/orient.h"
#include "geokern/patch.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "geokern/vecmath.h"

namespace {

// No entry is pending at present; the next one not built uses this.
[[maybe_unused]] void notBuilt(const char* function) {
  char text[128];
  std::snprintf(text, sizeof text, "%s is not available yet", function);
  errSetStrError(text);
}

}  // namespace

