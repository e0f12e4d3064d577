// SortedArray<T>: the one collection of the DXF plug-in.  Elements keep
// their arrival order, so an index never changes; with a comparison the
// array also keeps them ordered, and inserting an element that compares
// equal to one present answers the present one's index and adds nothing.
// That is how the containers weld coincident edge points and how the
// container list finds a layer or block by name.
//
// The order lives in a balanced tree over element indices that also counts
// its subtrees, so that the element at any rank of the order is found in
// O(log n).  An insertion runs the binary search of a sorted index over
// those ranks (mid = (lo + hi) / 2, as a plain index array would be
// searched) and links the new element at the rank it found, with no shift:
// welding n points is O(n log^2 n).  The search must be that one because
// the point order's tolerance is not transitive: points within it of each
// other weld to the element the binary search meets first, which a search
// down the tree's own paths would not always meet.  The order is descending
// in the comparison's own sense: compare(x, y) < 0 means that x belongs
// after y.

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

// The order tree behind a sorted array: an AVL tree whose nodes are the
// element indices themselves, each counting the nodes below it.
class OrderTree {
 public:
  // Room for nodes 0 .. capacity - 1.
  void reserve(int capacity);
  // Capacity cut to exactly `capacity` nodes (at least the nodes held).
  void shrink(int capacity);
  // The index of an element for which compare(index) is 0, met by the
  // binary search over the order's ranks; else node (the new element's
  // index, one past the last) is linked in at the rank the search ended on
  // and returned.  compare(present) compares the new element with element
  // present; the caller has reserved room for the node.
  template <class Compare>
  int findOrInsert(int node, const Compare& compare) {
    int rank = 0;
    for (int lo = 0, hi = sizeOf(root_); lo < hi;) {
      const int mid = (lo + hi) / 2, present = select(mid), c = compare(present);
      if (c == 0) return present;
      // c < 0: the new element belongs after the one at mid.
      if (mid == lo) {
        rank = c < 0 ? mid + 1 : mid;
        break;
      }
      if (c < 0) lo = mid;
      else hi = mid;
    }
    insertAt(node, rank);
    return node;
  }
  // The element indices in order.
  std::vector<int> inOrder() const;
  int height() const { return root_ < 0 ? 0 : height_[size_t(root_)]; }

 private:
  // Deeper than any AVL tree of 2^31 nodes (1.44 log2 n).
  static constexpr int kMaxDepth = 64;

  // The node at rank k of the order (0 first).
  int select(int k) const;
  // Links node in so that it takes rank k.
  void insertAt(int node, int k);
  void link(int node, const int* path, const bool* after, int depth);
  int rebalance(int n);
  int rotateLeft(int n);
  int rotateRight(int n);
  void update(int n);
  int heightOf(int n) const { return n < 0 ? 0 : height_[size_t(n)]; }
  int sizeOf(int n) const { return n < 0 ? 0 : size_[size_t(n)]; }

  int root_ = -1;
  std::vector<int> left_, right_;
  std::vector<signed char> height_;
  std::vector<int> size_;  // nodes in the subtree, the node included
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
    if (compare_) tree_.reserve(capacity_);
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
      const int found = tree_.findOrInsert(index, [&](int present) { return compare_(&x, at(present)); });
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
    if (compare_) return tree_.inOrder();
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
    if (compare_) tree_.shrink(smaller);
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

  // Everything an insertion needs is allocated here, before anything changes.
  void grow(int capacity) {
    Slots larger;
    larger.reserve(size_t(capacity));
    if (compare_) tree_.reserve(capacity);
    for (auto& slot : slots_) larger.push_back(std::move(slot));
    slots_.swap(larger);
    capacity_ = capacity;
  }

  int capacity_;
  Compare compare_;
  Slots slots_;
  OrderTree tree_;
};

// The order of the edge point lists: x, then y, then z, each difference
// within kWeldTolerance counting as equal, so points that close weld.
inline constexpr double kWeldTolerance = 1e-10;
int dxfComparePoints(const POINT3D* added, const POINT3D* present);

}  // namespace dxfio
