// The budget of instanced geometry a scene read through the bridge may make,
// and the environment variable that lowers it.  Header-only, without Coin:
// a host checks the variable before it loads anything.
#pragma once

#include <cstddef>
#include <cstring>

namespace sgbridge {

// Points and facets of the curves and shapes one traversal may file,
// every copy that DEF/USE or an array insertion makes counted: a few
// kilobytes of text can instance a face set millions of times.
constexpr long long kMaxInstancedGeometry = 20000000;
// Names a lower budget: a whole number from 1 to kMaxInstancedGeometry.
constexpr const char kGeometryBudgetVariable[] = "KYREL_GEOMETRY_BUDGET";

// The budget text names: true, *budget set, for a whole number (decimal
// digits only) from 1 to kMaxInstancedGeometry; false, *budget untouched,
// for anything else (signs, blanks, exponents, other bases, past the
// built-in budget).
inline bool parseGeometryBudget(const char* text, long long* budget) {
  if (!text) return false;
  const size_t digits = std::strspn(text, "0123456789");
  if (digits == 0 || text[digits] != '\0') return false;
  long long value = 0;
  for (size_t i = 0; i < digits; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kMaxInstancedGeometry) return false;
  }
  if (value < 1) return false;
  *budget = value;
  return true;
}

}  // namespace sgbridge
