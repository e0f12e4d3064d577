// A growable scratch array in a kernel block, and positions around a ring, for
// the polygon algorithms.
#pragma once

#include <algorithm>
#include <cstring>

#include "geokern/memory.h"

namespace polygon {

// Positions 1..n around a closed ring of n vertices.
inline int nextPos(int p, int n) { return p == n ? 1 : p + 1; }
inline int prevPos(int p, int n) { return p == 1 ? n : p - 1; }

// A growable array of plain records in a kernel block, freed on scope exit
// (also when the fatal-error path unwinds through it).
template <class T>
class Scratch {
 public:
  Scratch() = default;
  explicit Scratch(int n) { resize(n); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { Free(data_); }

  int size() const { return size_; }
  T* data() { return data_; }
  T& operator[](int i) { return data_[i]; }
  const T& operator[](int i) const { return data_[i]; }
  void clear() { size_ = 0; }
  void swap(Scratch& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  void resize(int n) {
    reserve(n);
    size_ = n;
  }
  void push(const T& v) {
    if (size_ == capacity_) reserve(capacity_ ? 2 * capacity_ : 16);
    data_[size_++] = v;
  }
  void reserve(int n) {
    if (n <= capacity_) return;
    T* grown = static_cast<T*>(Alloc(n, int(sizeof(T))));
    if (size_) std::memcpy(static_cast<void*>(grown), data_, sizeof(T) * size_t(size_));
    Free(data_);
    data_ = grown;
    capacity_ = n;
  }

 private:
  T* data_ = nullptr;
  int size_ = 0;
  int capacity_ = 0;
};

// A kernel block that grows by doubling; freed unless taken.
template <class T>
struct Grow {
  T* data = nullptr;
  int used = 0;
  int cap = 0;

  Grow() = default;
  Grow(const Grow&) = delete;
  Grow& operator=(const Grow&) = delete;
  ~Grow() { Free(data); }
  void ensure(int more) {
    if (used + more <= cap) return;
    const int grown = std::max(cap * 2, used + more);
    data = static_cast<T*>(Realloc(data, grown * int(sizeof(T))));
    cap = grown;
  }
  void push(const T& v) {
    ensure(1);
    data[used++] = v;
  }
  T* end() { return data + used; }
  // The block shrunk to what was written (null when empty); the caller owns it.
  T* take() {
    T* block = used ? static_cast<T*>(Realloc(data, used * int(sizeof(T)))) : nullptr;
    if (!used) Free(data);
    data = nullptr;
    used = cap = 0;
    return block;
  }
};

}  // namespace polygon
