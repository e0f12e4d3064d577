// Fonts of the tests read through a temporary file and owned for a scope.
#pragma once

#include <memory>
#include <vector>

#include "font_builder.h"
#include "geokern/ttfont.h"

namespace fonttest {

struct FreeFont {
  void operator()(TTFONT* f) const { Free_TTFONT(f); }
};
using FontPtr = std::unique_ptr<TTFONT, FreeFont>;

inline FontPtr readBytes(const std::vector<uint8_t>& bytes, int platform = 3, int encoding = 1,
                         int language = 0x409) {
  TempFont file(bytes);
  return FontPtr(Read_TTFONT(file.path(), platform, encoding, language));
}
inline FontPtr readSpec(const FontSpec& spec, int platform = 3, int encoding = 1) {
  return readBytes(assemble(spec.tables()).bytes, platform, encoding);
}

}  // namespace fonttest
