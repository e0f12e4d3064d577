// Collects the triangles the scene-graph library generates from one shape
// into one indexed face set, merging corners with exactly equal coordinates
// so that meshes read as separate triangles come out connected.
#pragma once

#include <Inventor/SbVec3f.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

class TriangleCollector {
 public:
  // Starts a shape: what an earlier shape left is cleared.
  void beginShape() { clear(); }
  void addTriangle(const SbVec3f& a, const SbVec3f& b, const SbVec3f& c);
  void clear();

  int triangleCount() const { return triangles_; }
  // Corners, each once; the index list holds each triangle's three corner
  // numbers followed by -1.
  const std::vector<SbVec3f>& points() const { return points_; }
  const std::vector<int>& coordIndex() const { return coordIndex_; }

 private:
  struct Key {
    uint32_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  int corner(const SbVec3f& p);

  std::unordered_map<Key, int, KeyHash> numbers_;
  std::vector<SbVec3f> points_;
  std::vector<int> coordIndex_;
  int triangles_ = 0;
};
