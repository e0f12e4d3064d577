// A growable scratch array in a kernel block for the polygon algorithms.
#pragma once

#include <cstring>

#include "geokern/memory.h"

namespace polygon {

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

}  // namespace polygon
