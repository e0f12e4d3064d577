// The nodes a walk of a scene graph has met, kept in one open-addressed
// table of their addresses: tens of thousands of them, no allocation each
// (every node Coin read is held by the read's keeper too, so that a
// node's references do not tell whether it was met).
#pragma once

#include <Inventor/nodes/SoNode.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sgbridge {

// Each node met with what the walk keeps of it (a Value, made by its
// default constructor when the node is first met).  A value stays where
// it is until the next node is first met.
template <class Value>
class NodeTable {
 public:
  NodeTable() = default;
  // Room for the nodes expected, so that a walk whose count is known
  // never rehashes what it met.
  explicit NodeTable(size_t expected) {
    if (expected >= kFirstSlots / 2) slots_.resize(std::bit_ceil(expected * 2));
  }
  // The node's value, and whether the node is met for the first time.
  std::pair<Value*, bool> insert(SoNode* node) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    for (size_t at = slot(node);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[at];
      if (s.node == node) return {&s.value, false};
      if (!s.node) {
        s.node = node;
        ++count_;
        return {&s.value, true};
      }
    }
  }
  // The value of a node met, else null.
  Value* find(SoNode* node) {
    if (slots_.empty()) return nullptr;
    for (size_t at = slot(node);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[at];
      if (s.node == node) return &s.value;
      if (!s.node) return nullptr;
    }
  }
  size_t size() const { return count_; }

 private:
  static constexpr size_t kFirstSlots = 1024;
  struct Slot {
    SoNode* node = nullptr;
    [[no_unique_address]] Value value{};
  };
  size_t slot(SoNode* node) const {
    // Fibonacci hashing of the address, whose low bits are all alike.
    return size_t((uintptr_t(node) * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(slots_.size())));
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? kFirstSlots : slots_.size() * 2);
    old.swap(slots_);
    count_ = 0;
    for (Slot& s : old)
      if (s.node) *insert(s.node).first = std::move(s.value);
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

class SeenNodes {
 public:
  SeenNodes() = default;
  explicit SeenNodes(size_t expected) : table_(expected) {}
  // True the first time the node is given.
  bool insert(SoNode* node) { return table_.insert(node).second; }

 private:
  struct Nothing {};
  NodeTable<Nothing> table_;
};

}  // namespace sgbridge
