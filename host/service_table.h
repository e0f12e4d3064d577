// A table of the host's services by name, as a HOST_IMPORT lookup answers
// them (shared by the kernel's services and the tool services).
#pragma once

#include <cstddef>
#include <cstring>

#include "geokern/binding.h"

namespace kyrelhost::detail {

struct Service {
  const char* name;
  void* address;
};

template <class F>
void* addr(F* f) {
  return reinterpret_cast<void*>(f);
}

// The symbol of the service of that name, its address filled in from the
// table; null when the table has no such name.  symbols runs parallel to
// the table and lives as long as the host.
template <size_t N>
HOST_SYMBOL* findService(const Service (&table)[N], HOST_SYMBOL (&symbols)[N], const char* name) {
  for (size_t i = 0; i < N; ++i)
    if (std::strcmp(table[i].name, name) == 0) {
      symbols[i].address = table[i].address;
      return &symbols[i];
    }
  return nullptr;
}

}  // namespace kyrelhost::detail
