// "VOST" resources of the host and of the served tool's module, and the
// line and integer readers of resource text.
#include <climits>
#include <cstring>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplatform/resources.h"
#include "messages_internal.h"

namespace {

// Finds named resources, hands out zero-terminated heap copies of them, and steps through their
// text and integers. Both the loader and the size query go through findVost, which tries the host
// module first and then the module of the tool in gTargetContext. A host resource therefore hides
// a tool's resource of the same name.
constexpr char kResourceType[] = "VOST";

const KYREL_RESOURCE* findVost(const char* name) {
  if (!name) return nullptr;
  if (const KYREL_RESOURCE* r = platformFindResource(hInstKyrel, kResourceType, name)) return r;
  if (!gTargetContext || !_KRUN_extFindToolById) return nullptr;
  const EXT_TOOL* tool = _KRUN_extFindToolById(gTargetContext->toolId);
  if (!tool || !tool->module) return nullptr;
  return platformFindResource(tool->module, kResourceType, name);
}

bool isBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

char* geokern::loadResource(const char* name, int* size) {
  *size = 0;
  const KYREL_RESOURCE* r = findVost(name);
  // The limit leaves room for the added zero byte within an int.
  if (!r || r->size >= size_t(INT_MAX)) return nullptr;
  // Alloc clears the block, so the extra byte ends the text.
  char* copy = static_cast<char*>(Alloc(1, int(r->size + 1)));
  if (r->size) std::memcpy(copy, r->bytes, r->size);
  *size = int(r->size);
  return copy;
}

char* rsrcGetResource(const char* name) {
  int size = 0;
  return geokern::loadResource(name, &size);
}

int rsrcGetResourceSize(const char* name) {
  const KYREL_RESOURCE* r = findVost(name);
  return r && r->size < size_t(INT_MAX) ? int(r->size) : 0;
}

const char* rsrcGotoNextLine(const char* p) {
  if (!p) return nullptr;
  while (*p && !isBreak(*p)) ++p;
  if (!*p) return nullptr;
  ++p;
  // Takes the second half of a CR LF pair; two line feeds in a row also pass as one break.
  if (isBreak(*p)) ++p;
  return *p ? p : nullptr;
}

// Reads four bytes, highest first, whatever the alignment: 0, 0, 1, 2 gives 258.
const char* rsrcGetInt(const char* p, int32_t* out) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  *out = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]));
  return p + 4;
}
