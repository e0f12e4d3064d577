#include "testkit.h"

namespace testkit {

bool isRegistered(const GARBY* set, const void* block) {
  for (const GARBY_BUCKET& bucket : set->buckets)
    for (const GARBY_NODE* node = bucket.used; node; node = node->next)
      if (node->block == block) return true;
  return false;
}

ScopedGarbage::ScopedGarbage() : set_(garbyNew()), saved_(gGarbage) { gGarbage = set_; }

ScopedGarbage::~ScopedGarbage() {
  gGarbage = saved_;
  for (GARBY_BUCKET& bucket : set_->buckets)
    for (GARBY_NODE* node = bucket.used; node; node = node->next) FreeSafe(node->block);
  garbyRemove(set_);
}

}  // namespace testkit
