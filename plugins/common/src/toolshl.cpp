// The exported entry of a plug-in, compiled into each one.
#include "kyrelplugin/entry.h"

extern "C" int toolSHL(int message, void** state, TOOLEVENT* event) {
  return toolDispatch(kToolHandlers, message, state, event);
}
