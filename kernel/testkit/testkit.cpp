#include "testkit.h"

#include <sys/resource.h>

#include <csignal>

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

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  savedLimit_ = limit.rlim_cur;
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = savedLimit_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, savedHandler_);
}

}  // namespace testkit
