// The order index of the sorted arrays and the point order of the welds.
#include "dxf/sorted_array.h"

#include <algorithm>
#include <cmath>

namespace dxfio {
namespace {

// -1, 0 or 1 for one coordinate: equal within the weld tolerance.
int compareCoordinate(double added, double present) {
  // Added 1 against present 3 gives d = 2 and so 1, which findOrInsert() takes as before the
  // present one; coordinates therefore run upwards.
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

void OrderIndex::reserve(int capacity) {
  // Every block but a lone first one holds kBlock / 2 indices or more.
  const size_t blocks = size_t(capacity) / (kBlock / 2) + 1;
  blocks_.reserve(blocks);
  starts_.reserve(blocks + 1);
  if (blocks_.empty()) {
    blocks_.emplace_back();
    // One empty block from rank 0 and a count of 0, so that the first insertion finds a block to
    // go into.
    starts_.assign(2, 0);
  }
}

void OrderIndex::trim() {
  for (std::vector<int>& block : blocks_) block.shrink_to_fit();
  blocks_.shrink_to_fit();
  starts_.shrink_to_fit();
}

int OrderIndex::blockOf(int rank, int first, int last) const {
  if (first == last) return first;
  const auto begin = starts_.begin();
  // The first later start above rank ends its block. With starts 0 and 512, rank 511 falls in
  // block 0 and rank 512 in block 1.
  return int(std::upper_bound(begin + first + 1, begin + last + 1, rank) - begin) - 1;
}

int OrderIndex::split(int b, int rank) {
  // Everything is allocated before anything changes.
  std::vector<int> upper;
  upper.reserve(kBlock);
  blocks_.reserve(blocks_.size() + 1);
  starts_.reserve(starts_.size() + 1);
  constexpr int kHalf = kBlock / 2;
  std::vector<int>& lower = blocks_[size_t(b)];
  upper.assign(lower.begin() + kHalf, lower.end());
  lower.resize(kHalf);
  const int upperStart = starts_[size_t(b)] + kHalf;
  blocks_.insert(blocks_.begin() + b + 1, std::move(upper));
  starts_.insert(starts_.begin() + b + 1, upperStart);
  // A rank equal to upperStart goes to the end of the lower half: with upperStart 512, rank 512 is
  // appended there and 513 goes to the upper block.
  return rank > upperStart ? b + 1 : b;
}

void OrderIndex::insertAt(int node, int rank, int b) {
  if (blocks_[size_t(b)].size() == size_t(kBlock)) b = split(b, rank);
  std::vector<int>& block = blocks_[size_t(b)];
  block.insert(block.begin() + (rank - starts_[size_t(b)]), node);
  // The last entry of starts_ is the count, so it grows here too, after the insertion that may
  // throw.
  for (size_t later = size_t(b) + 1; later < starts_.size(); ++later) ++starts_[later];
}

std::vector<int> OrderIndex::inOrder() const {
  std::vector<int> out;
  out.reserve(size_t(count()));
  for (const std::vector<int>& block : blocks_) out.insert(out.end(), block.begin(), block.end());
  return out;
}

}  // namespace dxfio
