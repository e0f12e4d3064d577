// Unique object names for the writers of foreign files.
#include <charconv>
#include <cstring>

#include "geokern/fileio.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "fileio_internal.h"

namespace {

constexpr int kUniqueNameSize = 32;

char gUniqueName[kUniqueNameSize];
// Suffix of the next name borne twice; counts for the whole process.
unsigned gUniqueCounter = 0;

// Counts the objects bearing name, stopping at two.
int bearers(ARRAY objects, const char* name) {
  int count = 0;
  for (void** p = objects; *p && count < 2; ++p)
    if (std::strncmp(static_cast<const GEN3D*>(*p)->name, name, kGen3dNameSize) == 0) ++count;
  return count;
}

}  // namespace

const char* ioGetUniqueName(ARRAY objects, GEN3D* obj) {
  const char* own = obj->name;
  const size_t ownLength = strnlen(own, kGen3dNameSize);
  if (!objects || !objects[0]) {
    geokern::copyBounded(gUniqueName, sizeof gUniqueName, own, ownLength);
    return gUniqueName;
  }
  const char* base =
      ownLength ? own : msgGetMessage(obj->status & kKindCurve ? kMsgDefaultCurveName : kMsgDefaultShapeName);
  const size_t baseLength = ownLength ? ownLength : std::strlen(base);
  if (bearers(objects, own) < 2) {
    geokern::copyBounded(gUniqueName, sizeof gUniqueName, base, baseLength);
    return gUniqueName;
  }
  // The suffix is kept whole; the base gives way.
  char suffix[16] = "_";
  *std::to_chars(suffix + 1, suffix + sizeof suffix - 1, gUniqueCounter++).ptr = '\0';
  const size_t suffixLength = std::strlen(suffix);
  const size_t room = sizeof gUniqueName - 1 - suffixLength;
  geokern::copyBounded(gUniqueName, room + 1, base, baseLength);
  std::strcat(gUniqueName, suffix);
  return gUniqueName;
}
