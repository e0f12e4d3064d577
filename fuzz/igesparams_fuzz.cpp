// Bytes as the IGES converter's parameter file: every word (of any length)
// through the rule reader, which either adds rules or ends with its
// message and the error exit, never past it.  The settings start afresh on
// every input.
#include <cstddef>
#include <cstdint>

#include "iges/iges_messages.h"
#include "iges/iges_settings.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::writeScratch("igesparams", data, size);
  if (!path) return 0;
  iges::igesResetSettings();
  iges::igesSetExitHook(nullptr);
  try {
    iges::igesReadParameterFile(path);
    iges::igesColorRule("110", "Line_0");
    iges::igesMaxOrder("TestRecord", "x");
    iges::igesTurnNormal("314", "ColorDefinition_0");
  } catch (const iges::IgesExit&) {
  }
  return 0;
}
