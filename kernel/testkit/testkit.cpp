/*
 * Looks blocks up in a garbage set by scanning its slots, and swaps gGarbage for a scope.
 */
#include "testkit.h"

#include <algorithm>

namespace testkit {

bool isRegistered(const GARBY* set, const void* block) {
  return block && std::find(set->slots, set->slots + set->capacity, block) != set->slots + set->capacity;
}

ScopedGarbage::ScopedGarbage() : set_(garbyNew()), saved_(gGarbage) { gGarbage = set_; }

ScopedGarbage::~ScopedGarbage() {
  // Restored first, so gGarbage no longer names set_ while its blocks are freed.
  gGarbage = saved_;
  for (size_t i = 0; i < set_->capacity; ++i) FreeSafe(set_->slots[i]);
  garbyRemove(set_);
}

}  // namespace testkit
