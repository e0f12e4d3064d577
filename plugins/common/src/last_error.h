// The scene file sources' failure exit.
#pragma once

#include <string>

#include "geokern/memory.h"

namespace scenefile {

// Sets the last error to text and answers false.
inline bool fail(const std::string& text) {
  errSetStrError(text.c_str());
  return false;
}

}  // namespace scenefile
