// Resource tables of loaded modules.
#include "kyrelplatform/resources.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Holds the pointers as given, so a table must stay valid while it is registered. A module appears
// at most once.
std::vector<std::pair<void*, const KYREL_RESOURCE*>> gRegistered;

// The table the module itself defines.  dlsym on a handle also searches the
// module's dependencies: a table found there is another module's.
const KYREL_RESOURCE* ownTable(void* module) {
  void* symbol = dlsym(module, KYREL_RESOURCE_TABLE_SYMBOL);
  if (!symbol) return nullptr;
  link_map* moduleMap = nullptr;
  link_map* symbolMap = nullptr;
  Dl_info info{};
  // The link map of the module is compared with that of the object containing the symbol; only
  // equal maps prove that the module defines the table itself.
  if (dlinfo(module, RTLD_DI_LINKMAP, &moduleMap) != 0 ||
      !dladdr1(symbol, &info, reinterpret_cast<void**>(&symbolMap), RTLD_DL_LINKMAP) || moduleMap != symbolMap)
    return nullptr;
  return static_cast<const KYREL_RESOURCE*>(symbol);
}

const KYREL_RESOURCE* tableOf(void* module) {
  // A registered table takes precedence over the one the module defines.
  for (const auto& [handle, table] : gRegistered)
    if (handle == module) return table;
  return ownTable(module);
}

}  // namespace

void platformRegisterResources(void* module, const KYREL_RESOURCE* table) {
  // Any earlier entry goes first, so registering again replaces it and a null table just removes
  // it.
  for (auto it = gRegistered.begin(); it != gRegistered.end(); ++it)
    if (it->first == module) {
      gRegistered.erase(it);
      break;
    }
  if (table) gRegistered.emplace_back(module, table);
}

const KYREL_RESOURCE* platformFindResource(void* module, const char* type, const char* name) {
  if (!module || !type || !name) return nullptr;
  const KYREL_RESOURCE* table = tableOf(module);
  // An entry with a null type ends the table. The first match wins, and names compare
  // case-sensitively.
  for (; table && table->type; ++table)
    if (std::strcmp(table->type, type) == 0 && std::strcmp(table->name, name) == 0) return table;
  return nullptr;
}
