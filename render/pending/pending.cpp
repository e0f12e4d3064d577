// Render library entry points that callers already need but whose family is
// not built yet.
//
// Rule of this file: each entry writes "<function> is not available yet"
// into its context's message and answers -1 (or null).  Nothing elsewhere
// may fake a result, and this file only shrinks: the change that builds a
// function deletes its entry here and the "Not built yet" line of its
// header contract.
#include "kyrelrender/driver.h"
#include "kyrelrender/light.h"
#include "kyrelrender/scene.h"
#include "kyrelrender/shade.h"

namespace {

int notBuilt(rt_context* context, const char* function) {
  rt_set_message(context, "%s is not available yet", function);
  return -1;
}

}  // namespace

int rt_shade(rt_shading_record* record) {
  return notBuilt(record ? record->context : nullptr, "rt_shade");
}

