// Answers about a Coin type kept by the type's key: the walks over a read
// scene meet every object and field, and asking Coin's type tree each time
// costs more than the rest of a walk.
#pragma once

#include <Inventor/SoType.h>

#include <cstddef>
#include <vector>

namespace sgbridge {

// lookUp's answer for the type, asked once per type: Value fits a signed
// char and is never negative.
template <class Value, Value (*lookUp)(SoType)>
Value byTypeKey(SoType type) {
  static std::vector<signed char> known;  // Value, -1 not looked up yet
  const size_t key = type.getKey();
  if (key >= known.size()) known.resize(key + 1, -1);
  if (known[key] < 0) known[key] = static_cast<signed char>(lookUp(type));
  return static_cast<Value>(known[key]);
}

}  // namespace sgbridge
