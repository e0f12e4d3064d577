// Module resources: each module (the host program, every plug-in) carries a
// table of typed, named byte blocks.  A plug-in exposes its table through
// the symbol named by kResourceTableSymbol and is looked up with dlsym on its
// own handle; the host program registers its table for its own handle.
#pragma once

#include <cstddef>

#define KYREL_PLATFORM_API __attribute__((visibility("default")))

// One resource; a table ends with a record whose type is null.
struct KYREL_RESOURCE {
  const char* type;  // four characters, such as "VOST"
  const char* name;
  int language;      // 0: language-neutral
  const unsigned char* bytes;
  size_t size;
};

// The symbol of a module's table: `extern "C" const KYREL_RESOURCE kyrelResourceTable[]`.
#define KYREL_RESOURCE_TABLE_SYMBOL "kyrelResourceTable"

extern "C" {

// Makes table the resources of module (a handle that dlsym cannot search
// for a table of its own, such as the main program's).  The table must
// outlive its use; registering null removes the module's table.
KYREL_PLATFORM_API void platformRegisterResources(void* module, const KYREL_RESOURCE* table);

// The first resource of module with this type and name (any language):
// from the registered table, else from the table the module itself
// defines.  Null when none, or for a null module.
KYREL_PLATFORM_API const KYREL_RESOURCE* platformFindResource(void* module, const char* type, const char* name);

}
