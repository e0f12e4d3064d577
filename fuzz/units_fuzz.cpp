// Typed lengths and angles: the first byte picks the length unit, precision
// and language, the rest is the text as the user typed it.  Whatever parses
// is formatted again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "geokern/binding.h"
#include "geokern/prefs.h"
#include "geokern/units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static PREFS prefs{};
  gPrefsPtr = &prefs;
  const uint8_t setting = data[0];
  prefs.lengthUnit = setting % 8;  // 7 is outside the table
  prefs.precision = (setting >> 3) % 5;
  prefs.language = (setting >> 6) % 4;
  prefs.angleUnit = setting & 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  float world = 0;
  if (unitUnitStringToWorld(text.c_str(), &world)) {
    if (!std::isfinite(world)) __builtin_trap();
    unitWorldToUnitString(world);
  }
  float angle = 0;
  if (unitUnitStringToAngle(text.c_str(), &angle)) unitAngleToUnitString(angle);
  return 0;
}
