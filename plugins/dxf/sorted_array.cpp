// The order tree of the sorted arrays: an AVL tree kept in four arrays
// indexed by element index, so a node costs no allocation of its own.
#include "dxf/sorted_array.h"

#include <cassert>
#include <cmath>

namespace dxfio {
namespace {

// -1, 0 or 1 for one coordinate: equal within the weld tolerance.
int compareCoordinate(double added, double present) {
  const double d = present - added;
  if (std::fabs(d) <= kWeldTolerance) return 0;
  return d > 0 ? 1 : -1;
}

}  // namespace

int dxfComparePoints(const POINT3D* added, const POINT3D* present) {
  if (const int c = compareCoordinate(added->x, present->x)) return c;
  if (const int c = compareCoordinate(added->y, present->y)) return c;
  return compareCoordinate(added->z, present->z);
}

void OrderTree::reserve(int capacity) {
  left_.reserve(size_t(capacity));
  right_.reserve(size_t(capacity));
  height_.reserve(size_t(capacity));
  size_.reserve(size_t(capacity));
}

void OrderTree::shrink(int capacity) {
  if (size_t(capacity) < left_.size()) capacity = int(left_.size());
  std::vector<int> l, r, z;
  std::vector<signed char> h;
  l.reserve(size_t(capacity));
  r.reserve(size_t(capacity));
  h.reserve(size_t(capacity));
  z.reserve(size_t(capacity));
  l.assign(left_.begin(), left_.end());
  r.assign(right_.begin(), right_.end());
  h.assign(height_.begin(), height_.end());
  z.assign(size_.begin(), size_.end());
  left_.swap(l);
  right_.swap(r);
  height_.swap(h);
  size_.swap(z);
}

void OrderTree::update(int n) {
  const int hl = heightOf(left_[size_t(n)]), hr = heightOf(right_[size_t(n)]);
  height_[size_t(n)] = static_cast<signed char>(1 + (hl > hr ? hl : hr));
  size_[size_t(n)] = 1 + sizeOf(left_[size_t(n)]) + sizeOf(right_[size_t(n)]);
}

int OrderTree::rotateLeft(int n) {
  const int r = right_[size_t(n)];
  right_[size_t(n)] = left_[size_t(r)];
  left_[size_t(r)] = n;
  update(n);
  update(r);
  return r;
}

int OrderTree::rotateRight(int n) {
  const int l = left_[size_t(n)];
  left_[size_t(n)] = right_[size_t(l)];
  right_[size_t(l)] = n;
  update(n);
  update(l);
  return l;
}

int OrderTree::rebalance(int n) {
  update(n);
  const int balance = heightOf(left_[size_t(n)]) - heightOf(right_[size_t(n)]);
  if (balance > 1) {
    const int l = left_[size_t(n)];
    if (heightOf(left_[size_t(l)]) < heightOf(right_[size_t(l)])) left_[size_t(n)] = rotateLeft(l);
    return rotateRight(n);
  }
  if (balance < -1) {
    const int r = right_[size_t(n)];
    if (heightOf(right_[size_t(r)]) < heightOf(left_[size_t(r)])) right_[size_t(n)] = rotateRight(r);
    return rotateLeft(n);
  }
  return n;
}

int OrderTree::select(int k) const {
  int n = root_;
  for (;;) {
    const int l = sizeOf(left_[size_t(n)]);
    if (k == l) return n;
    if (k < l) {
      n = left_[size_t(n)];
    } else {
      k -= l + 1;
      n = right_[size_t(n)];
    }
  }
}

void OrderTree::insertAt(int node, int k) {
  int path[kMaxDepth];
  bool after[kMaxDepth];
  int depth = 0;
  for (int n = root_; n >= 0; ++depth) {
    const int l = sizeOf(left_[size_t(n)]);
    path[depth] = n;
    after[depth] = k > l;
    if (after[depth]) {
      k -= l + 1;
      n = right_[size_t(n)];
    } else {
      n = left_[size_t(n)];
    }
  }
  link(node, path, after, depth);
}

// Every ancestor is updated, rotated or not: its count grew.
void OrderTree::link(int node, const int* path, const bool* after, int depth) {
  assert(size_t(node) == left_.size());
  left_.push_back(-1);
  right_.push_back(-1);
  height_.push_back(1);
  size_.push_back(1);
  int child = node;
  for (int k = depth - 1; k >= 0; --k) {
    const int n = path[k];
    (after[k] ? right_ : left_)[size_t(n)] = child;
    child = rebalance(n);
  }
  root_ = child;
}

std::vector<int> OrderTree::inOrder() const {
  std::vector<int> out;
  out.reserve(left_.size());
  std::vector<int> stack;
  for (int n = root_; n >= 0 || !stack.empty();) {
    for (; n >= 0; n = left_[size_t(n)]) stack.push_back(n);
    n = stack.back();
    stack.pop_back();
    out.push_back(n);
    n = right_[size_t(n)];
  }
  return out;
}

}  // namespace dxfio
