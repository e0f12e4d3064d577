// The record array of a reader of outside data: one kernel block grown
// geometrically, never past a stated number of records, so that the input
// decides neither the growth cost nor an unbounded block.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>

#include "geokern/memory.h"

namespace geokern {

template <class T>
class BoundedArray {
 public:
  // limit * sizeof(T) must fit the allocator's int sizes.
  explicit BoundedArray(size_t limit) : limit_(limit) {}
  ~BoundedArray() { Free(items_); }
  BoundedArray(const BoundedArray&) = delete;
  BoundedArray& operator=(const BoundedArray&) = delete;

  // Appends a zero-filled record and returns it; null (nothing added) when
  // the array already holds limit records.
  T* append() {
    if (size_ == limit_) return nullptr;
    if (size_ == capacity_) {
      capacity_ = std::min(capacity_ ? 2 * capacity_ : kFirstCapacity, limit_);
      items_ = static_cast<T*>(Realloc(items_, int(capacity_ * sizeof(T))));
    }
    items_[size_] = T{};
    return &items_[size_++];
  }
  T* data() const { return items_; }
  size_t size() const { return size_; }
  // Hands the block (Alloc, null when empty) to the caller.
  T* release() {
    T* items = items_;
    items_ = nullptr;
    size_ = capacity_ = 0;
    return items;
  }

 private:
  static constexpr size_t kFirstCapacity = 16;
  size_t limit_;
  T* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace geokern
