// The live link's only entry: the host calls it with a kind, the second
// and third arguments are not read.
#include "kyrelplugin/entry.h"
#include "maxlink/link_session.h"

namespace {

maxlink::LinkSession gSession;

}  // namespace

extern "C" KYREL_PLUGIN_API int toolGRAB(int kind, int /*second*/, int /*arg*/) { return gSession.grab(kind); }
