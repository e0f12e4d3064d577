// The nodes a walk of a scene graph has met, kept in one open-addressed
// table of their addresses: tens of thousands of them, no allocation each
// (every node Coin read is held by the read's keeper too, so that a
// node's references do not tell whether it was met).
#pragma once

#include <Inventor/nodes/SoNode.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "rules/open_table.h"

namespace sgbridge {

// A node as an open table's key (open_table.h), with what the walk keeps
// of it: Fibonacci hashing of the address, whose low bits are all alike.
template <class Value>
struct NodeSlots {
  using Key = SoNode*;  // never null
  struct Slot {
    SoNode* node = nullptr;
    [[no_unique_address]] Value value{};
  };
  static constexpr size_t kFirstSlots = 1024;
  static uint64_t hash(SoNode* node) { return uint64_t(uintptr_t(node)) * 0x9E3779B97F4A7C15ull; }
  static uint64_t hashOf(const Slot& slot) { return hash(slot.node); }
  static bool empty(const Slot& slot) { return !slot.node; }
  static bool holds(const Slot& slot, SoNode* node, uint64_t) { return slot.node == node; }
  static void place(Slot& slot, SoNode* node, uint64_t) {
    assert(node);
    slot.node = node;
  }
};

// Each node met with what the walk keeps of it (a Value, made by its
// default constructor when the node is first met).  A value stays where
// it is until the next node is first met.
template <class Value>
class NodeTable {
 public:
  NodeTable() = default;
  // Room for the nodes expected, so that a walk whose count is known
  // never rehashes what it met.
  explicit NodeTable(size_t expected) : table_(expected) {}
  // The node's value, and whether the node is met for the first time.
  std::pair<Value*, bool> insert(SoNode* node) {
    const auto [slot, fresh] = table_.insert(node);
    return {&slot->value, fresh};
  }
  // The value of a node met, else null.
  Value* find(SoNode* node) {
    auto* slot = table_.find(node);
    return slot ? &slot->value : nullptr;
  }
  size_t size() const { return table_.size(); }

 private:
  OpenTable<NodeSlots<Value>> table_;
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
