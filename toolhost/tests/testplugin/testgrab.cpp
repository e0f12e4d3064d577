// A test grab tool: answers kind * 10 + arg, and raises alert 5635 for
// kind 1 so that a test sees the call's alerts recorded.
#include "geokern/binding.h"
#include "kyrelplugin/entry.h"

extern "C" KYREL_PLUGIN_API int toolGRAB(int kind, int /*second*/, int arg) {
  if (kind == 1 && _KRUN_alrtAlert) _KRUN_alrtAlert(kMsgExportFailed);
  return kind * 10 + arg;
}
