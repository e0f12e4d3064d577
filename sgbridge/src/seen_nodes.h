// The nodes a walk of a scene graph has met, kept in one open-addressed
// table of their addresses: tens of thousands of them, no allocation each
// (every node Coin read is held by the read's keeper too, so that a
// node's references do not tell whether it was met).
#pragma once

#include <Inventor/nodes/SoNode.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sgbridge {

class SeenNodes {
 public:
  SeenNodes() = default;
  // Room for the nodes expected, so that a walk whose count is known
  // never rehashes what it met.
  explicit SeenNodes(size_t expected) {
    if (expected >= kFirstSlots / 2) slots_.assign(std::bit_ceil(expected * 2), nullptr);
  }
  // True the first time the node is given.
  bool insert(SoNode* node) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    for (size_t at = slot(node);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == node) return false;
      if (!slots_[at]) {
        slots_[at] = node;
        ++count_;
        return true;
      }
    }
  }

 private:
  size_t slot(SoNode* node) const {
    // Fibonacci hashing of the address, whose low bits are all alike.
    return size_t((uintptr_t(node) * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(slots_.size())));
  }
  void grow() {
    std::vector<SoNode*> old(slots_.empty() ? kFirstSlots : slots_.size() * 2, nullptr);
    old.swap(slots_);
    count_ = 0;
    for (SoNode* node : old)
      if (node) insert(node);
  }
  static constexpr size_t kFirstSlots = 1024;
  std::vector<SoNode*> slots_;
  size_t count_ = 0;
};

}  // namespace sgbridge
