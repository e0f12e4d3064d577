// Corners are matched by their exact values: the bits of each coordinate,
// with -0 taken as +0 so that equal numbers always meet.
#include "convert/triangle_collector.h"

#include <cstring>

namespace {

uint32_t bitsOf(float v) {
  if (v == 0) v = 0;  // -0 and +0 compare equal: one key for both
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

size_t TriangleCollector::KeyHash::operator()(const Key& k) const {
  uint64_t h = k.x;
  h = h * 0x9E3779B97F4A7C15ull ^ k.y;
  h = h * 0x9E3779B97F4A7C15ull ^ k.z;
  return size_t(h ^ (h >> 29));
}

int TriangleCollector::corner(const SbVec3f& p) {
  const Key key{bitsOf(p[0]), bitsOf(p[1]), bitsOf(p[2])};
  auto [at, added] = numbers_.try_emplace(key, int(points_.size()));
  if (added) points_.push_back(p);
  return at->second;
}

void TriangleCollector::addTriangle(const SbVec3f& a, const SbVec3f& b, const SbVec3f& c) {
  coordIndex_.insert(coordIndex_.end(), {corner(a), corner(b), corner(c), -1});
  ++triangles_;
}

void TriangleCollector::clear() {
  numbers_.clear();
  points_.clear();
  coordIndex_.clear();
  triangles_ = 0;
}
