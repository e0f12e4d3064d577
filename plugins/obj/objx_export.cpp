// Writing OBJ files comes with the OBJ writer; until then the "save" road
// ends with the export-failed alert.
#include "geokern/memory.h"
#include "obj/objx.h"

bool exportObjFile(ObjToolState*, ARRAY, const char*, bool) {
  errSetStrError("writing OBJ files is not available yet");
  return false;
}
