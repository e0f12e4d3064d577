// One open-addressed table with linear probing, for the keys a scene check
// meets by the tens of thousands (nodes, DEF names): no allocation per key,
// at most half full, doubled before an insert would pass half.  A slot
// moves when the table grows, so a pointer to one lasts until the next new
// key.  The policy says what a slot holds and how its key is hashed and
// compared:
//   using Key;                  passed by value
//   struct Slot;                empty as value-initialised
//   static constexpr size_t kFirstSlots;   a power of two, at least 2
//   static uint64_t hash(Key);  its high bits choose the first slot tried
//   static uint64_t hashOf(const Slot&);   the hash of a full slot's key
//   static bool empty(const Slot&);
//   static bool holds(const Slot&, Key, uint64_t hash);   false when empty
//   static void place(Slot&, Key, uint64_t hash);   fills an empty slot
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sgbridge {

template <class Policy>
class OpenTable {
 public:
  using Key = typename Policy::Key;
  using Slot = typename Policy::Slot;
  static_assert(Policy::kFirstSlots >= 2 && std::has_single_bit(Policy::kFirstSlots));

  OpenTable() = default;
  // Room for the keys expected, so that a table whose count is known never
  // grows.
  explicit OpenTable(size_t expected) {
    if (expected >= Policy::kFirstSlots / 2) resize(std::bit_ceil(expected * 2));
  }

  // The key's slot, and whether the key is new there (its slot placed, the
  // rest of it as value-initialised).
  std::pair<Slot*, bool> insert(Key key) {
    if ((count_ + 1) * 2 > slots_.size()) resize(slots_.empty() ? Policy::kFirstSlots : slots_.size() * 2);
    const uint64_t hash = Policy::hash(key);
    for (size_t at = home(hash);; at = next(at)) {
      Slot& slot = slots_[at];
      if (Policy::holds(slot, key, hash)) return {&slot, false};
      if (Policy::empty(slot)) {
        Policy::place(slot, key, hash);
        ++count_;
        return {&slot, true};
      }
    }
  }
  // The key's slot, else null.
  const Slot* find(Key key) const {
    if (slots_.empty()) return nullptr;
    const uint64_t hash = Policy::hash(key);
    for (size_t at = home(hash);; at = next(at)) {
      const Slot& slot = slots_[at];
      if (Policy::holds(slot, key, hash)) return &slot;
      if (Policy::empty(slot)) return nullptr;
    }
  }
  Slot* find(Key key) { return const_cast<Slot*>(std::as_const(*this).find(key)); }
  size_t size() const { return count_; }

 private:
  size_t home(uint64_t hash) const { return size_t(hash >> shift_); }
  size_t next(size_t at) const { return (at + 1) & (slots_.size() - 1); }
  // Every key moves to its place in a table of size slots (a power of two);
  // no two are equal, so none is compared.
  void resize(size_t size) {
    std::vector<Slot> old(size);
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(size);
    for (Slot& slot : old)
      if (!Policy::empty(slot))
        for (size_t at = home(Policy::hashOf(slot));; at = next(at))
          if (Policy::empty(slots_[at])) {
            slots_[at] = std::move(slot);
            break;
          }
  }

  std::vector<Slot> slots_;
  int shift_ = 64;  // 64 less the number of bits a slot's index takes
  size_t count_ = 0;
};

}  // namespace sgbridge
