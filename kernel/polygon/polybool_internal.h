// Shared pieces of the planar polygon booleans: short names of the tolerances,
// the 2D segment crossing, the corner test and the box tree over a contour's
// edges.
#pragma once

#include "geokern/polybool.h"
#include "scratch.h"

namespace polybool {

// The public tolerances under the short names the boolean code uses.
constexpr double kRepeatTol = kPolyRepeatTol;
constexpr double kSnapTol = kPolySnapTol;
constexpr double kParamTol = kPolyParamTol;
constexpr double kOnEdgeTol = kPolyOnEdgeTol;

using polygon::Scratch;

inline uint32_t labelOf(const POLY_NODE* n) { return n->flags & kPolyLabelMask; }
inline void setLabel(POLY_NODE* n, uint32_t label) { n->flags = (n->flags & ~kPolyLabelMask) | label; }
inline uint32_t labelOf(const PLINE* c) { return c->flags & kPolyLabelMask; }
inline void setLabel(PLINE* c, uint32_t label) { c->flags = (c->flags & ~kPolyLabelMask) | label; }

// Crossing points of segments (a0, a1) and (b0, b1) in the x-y plane, z = 0.
// Not parallel: the crossing of the lines when both parameters lie in [0, 1]
// widened by kParamTol.  Parallel: a0, then a1, when on (b0, b1) within
// kOnEdgeTol.  Returns 0, 1 or 2.
int segmentCrossings(const POINT3D& a0, const POINT3D& a1, const POINT3D& b0, const POINT3D& b1, POINT3D out[2]);

// q inside the corner of a contour at node v (interior on the left of the
// contour's edges), with kSnapTol of slack towards inside.
bool insideCorner(const POLY_NODE* v, const POINT3D& q);

// The nodes of a contour in ring order from the first vertex.
void collectNodes(const PLINE* c, Scratch<POLY_NODE*>& out);

// Box tree over the edges nodes[i] -> nodes[(i + 1) % n] of a ring.  Each
// edge's box is widened enough that every pair segmentCrossings can report
// passes the box test, so the tree only skips pairs without crossings.
class EdgeTree {
 public:
  explicit EdgeTree(const Scratch<POLY_NODE*>& nodes);
  // Calls fn(i) for every edge i whose box meets the box of edge (p, q),
  // in increasing i.
  template <class Fn>
  void query(const POINT3D& p, const POINT3D& q, Fn&& fn) const;

 private:
  struct Box {
    float xmin, xmax, ymin, ymax;
  };
  static Box edgeBox(const POINT3D& p, const POINT3D& q);
  static bool meets(const Box& a, const Box& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
  }

  int edges_ = 0;
  int levels_ = 0;
  Scratch<Box> boxes_;      // level 0 (the edges) first, then each coarser level
  Scratch<int> levelStart_;  // first box of each level
  Scratch<int> levelSize_;
};

// True when the exhaustive pair search is forced (test seam).
bool exhaustivePairs();

template <class Fn>
void EdgeTree::query(const POINT3D& p, const POINT3D& q, Fn&& fn) const {
  if (edges_ == 0) return;
  const Box probe = edgeBox(p, q);
  if (exhaustivePairs()) {
    for (int i = 0; i < edges_; ++i) fn(i);
    return;
  }
  // Depth-first, left child first, so leaves come out in increasing order.
  int stackLevel[64];
  int stackIndex[64];
  int top = 0;
  stackLevel[top] = levels_ - 1;
  stackIndex[top] = 0;
  ++top;
  while (top > 0) {
    --top;
    const int level = stackLevel[top];
    const int index = stackIndex[top];
    if (!meets(boxes_[levelStart_[level] + index], probe)) continue;
    if (level == 0) {
      fn(index);
      continue;
    }
    const int right = 2 * index + 1;
    if (right < levelSize_[level - 1]) {
      stackLevel[top] = level - 1;
      stackIndex[top] = right;
      ++top;
    }
    stackLevel[top] = level - 1;
    stackIndex[top] = 2 * index;
    ++top;
  }
}

}  // namespace polybool
