// SortedArray<T>: the one collection of the DXF plug-in.  Elements keep
// their arrival order, so an index never changes; with a comparison the
// array also keeps them ordered, and inserting an element that compares
// equal to one present answers the present one's index and adds nothing.
// That is how the containers weld coincident edge points and how the
// container list finds a layer or block by name.
//
// The order is the sorted index array a binary search runs over (mid =
// (lo + hi) / 2 over the ranks), kept in blocks of at most
// OrderIndex::kBlock indices with the rank each block starts at.  The
// search must be that one because the point order's tolerance is not
// transitive: points within it of each other weld to the element the
// binary search meets first, which a search down a tree's own paths would
// not always meet.  A search makes log2 n comparisons; each probe finds its
// block among those the probes before it left (a binary search over their
// starts, none once they are down to one block) and then its element in
// one step.  An insertion shifts the rest of one block and adds one to the
// later blocks' starts, O(kBlock + n / kBlock) words moved, sequentially.
// The order is descending in the comparison's own sense: compare(x, y) < 0
// means that x belongs after y.

// Plain element types (points, faces, edges) are stored as one flat array
// that the writers hand on whole; other types (containers, insert records)
// are owned one by one, so growth never moves, copies or releases them and
// each is destroyed exactly once, with the array.
//
// Insertion may throw std::bad_alloc; the array is then as it was.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "geokern/types.h"

namespace dxfio {

// The order index behind a sorted array.
class OrderIndex {
 public:
  // Indices per block.  Splitting a full block leaves two halves, so a
  // block holds kBlock / 2 indices or more once there are two.
  static constexpr int kBlock = 1024;

  // Room in the block ranks for capacity elements.
  void reserve(int capacity);
  // Gives back the room the blocks and their ranks hold beyond what they use.
  void trim();
  // The index of an element for which compare(index) is 0, met by the
  // binary search over the order's ranks; else node (the new element's
  // index) is put in at the rank the search ended on and returned.
  // compare(present) compares the new element with element present.  May
  // throw std::bad_alloc, the index then as it was.
  template <class Compare>
  int findOrInsert(int node, const Compare& compare) {
    int rank = 0, block = 0;
    // The probes between lo and hi lie in the blocks first .. last.
    for (int lo = 0, hi = count(), first = 0, last = int(blocks_.size()) - 1; lo < hi;) {
      const int mid = (lo + hi) / 2, b = blockOf(mid, first, last);
      const int present = blocks_[size_t(b)][size_t(mid - starts_[size_t(b)])], c = compare(present);
      if (c == 0) return present;
      // c < 0: the new element belongs after the one at mid.
      if (mid == lo) {
        rank = c < 0 ? mid + 1 : mid;
        block = b;
        break;
      }
      if (c < 0) {
        lo = mid;
        first = b;
      } else {
        hi = mid;
        last = b;
      }
    }
    insertAt(node, rank, block);
    return node;
  }
  // The element indices in order.
  std::vector<int> inOrder() const;

 private:
  int count() const { return starts_.empty() ? 0 : starts_.back(); }
  // The block of rank, one of first .. last.
  int blockOf(int rank, int first, int last) const;
  // Puts node in at rank, which lies in block b or just after its last.
  void insertAt(int node, int rank, int b);
  // Splits full block b in two halves; answers the one that takes rank.
  int split(int b, int rank);

  std::vector<std::vector<int>> blocks_;
  // starts_[b]: the rank of block b's first index; one more entry, the count.
  std::vector<int> starts_;
};

template <class T>
class SortedArray {
 public:
  // compare(added, present) as in the header: 0 for equal elements.
  using Compare = int (*)(const T* added, const T* present);
  static constexpr bool kFlat = std::is_trivially_copyable_v<T>;

  // Storage for capacity elements (at least 1); without compare the array
  // keeps arrival order only.
  explicit SortedArray(int capacity, Compare compare = nullptr)
      : capacity_(capacity < 1 ? 1 : capacity), compare_(compare) {
    slots_.reserve(size_t(capacity_));
    if (compare_) order_.reserve(capacity_);
  }
  SortedArray(const SortedArray&) = delete;
  SortedArray& operator=(const SortedArray&) = delete;

  // The index of x: a new element's (count() before the call), or, in a
  // sorted array, the index of the element that compares equal to x.
  int insert(const T& x) {
    if (count() == capacity_) grow(capacity_ * 2);
    Slot slot = make(x);
    const int index = count();
    if (compare_) {
      const int found = order_.findOrInsert(index, [&](int present) { return compare_(&x, at(present)); });
      if (found != index) return found;
    }
    slots_.push_back(std::move(slot));
    return index;
  }

  int count() const { return int(slots_.size()); }
  int capacity() const { return capacity_; }
  bool sorted() const { return compare_ != nullptr; }

  T* element(int i) { return at(i); }
  const T* element(int i) const { return at(i); }
  // The elements as one array in arrival order (plain element types).
  const T* elements() const
    requires kFlat
  {
    return slots_.data();
  }

  // Element indices in the comparison's order; arrival order without one.
  std::vector<int> order() const {
    if (compare_) return order_.inOrder();
    std::vector<int> out(slots_.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = int(i);
    return out;
  }

  // Gives back the free room when it is more than a tenth of the capacity:
  // the capacity becomes count + 2 (5 for fewer than 3 elements).  True
  // when it did.
  bool trim() {
    const int room = capacity_ - count();
    if (10 * room <= capacity_) return false;
    const int smaller = count() >= 3 ? count() + 2 : 5;
    if (smaller >= capacity_) return false;
    Slots kept;
    kept.reserve(size_t(smaller));
    for (auto& slot : slots_) kept.push_back(std::move(slot));
    slots_.swap(kept);
    if (compare_) order_.trim();
    capacity_ = smaller;
    return true;
  }

 private:
  using Slot = std::conditional_t<kFlat, T, std::unique_ptr<T>>;
  using Slots = std::vector<Slot>;

  T* at(int i) {
    if constexpr (kFlat) return &slots_[size_t(i)];
    else return slots_[size_t(i)].get();
  }
  const T* at(int i) const {
    if constexpr (kFlat) return &slots_[size_t(i)];
    else return slots_[size_t(i)].get();
  }

  // Elements are copied by their own copy constructor.
  static Slot make(const T& x) {
    if constexpr (kFlat) return x;
    else return std::make_unique<T>(x);
  }

  // The element storage an insertion needs is allocated here, before
  // anything changes; the order index allocates a block before it changes.
  void grow(int capacity) {
    Slots larger;
    larger.reserve(size_t(capacity));
    if (compare_) order_.reserve(capacity);
    for (auto& slot : slots_) larger.push_back(std::move(slot));
    slots_.swap(larger);
    capacity_ = capacity;
  }

  int capacity_;
  Compare compare_;
  Slots slots_;
  OrderIndex order_;
};

// The order of the edge point lists: x, then y, then z, each difference
// within kWeldTolerance counting as equal, so points that close weld.
inline constexpr double kWeldTolerance = 1e-10;
int dxfComparePoints(const POINT3D* added, const POINT3D* present);

}  // namespace dxfio
