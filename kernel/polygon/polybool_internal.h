// Shared pieces of the planar polygon booleans: short names of the tolerances,
// the 2D segment crossing, the corner test and the box tree over a contour's
// edges.
#pragma once

#include <cmath>

#include "geokern/polybool.h"
#include "scratch.h"

namespace polybool {

// The public tolerances under the short names the boolean code uses.
constexpr double kRepeatTol = kPolyRepeatTol;
constexpr double kSnapTol = kPolySnapTol;
constexpr double kParamTol = kPolyParamTol;
constexpr double kOnEdgeTol = kPolyOnEdgeTol;

using polygon::Scratch;

// fmin and fmax as plain comparisons the compiler keeps inline: a NaN
// operand gives the other one.
template <class T>
inline T lower(T a, T b) {
  return (a < b || b != b) ? a : b;
}
template <class T>
inline T upper(T a, T b) {
  return (a > b || b != b) ? a : b;
}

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

// Box tree over the edges nodes[i] -> nodes[(i + 1) % n] of a ring, or over
// any list of boxes (groups of edges, say).  Each edge's box is widened
// enough that every pair segmentCrossings can report passes the box test, so
// the tree only skips pairs without crossings.
class EdgeTree {
 public:
  struct Box {
    float xmin, xmax, ymin, ymax;
  };
  static Box edgeBox(const POINT3D& p, const POINT3D& q);
  // A box holding the box of every edge between points within the given
  // bounds (the whole plane when a bound is NaN).
  static Box pathBox(float xmin, float xmax, float ymin, float ymax);

  explicit EdgeTree(const Scratch<POLY_NODE*>& nodes);
  // Over boxes[k], reported as k.  The tree reads the boxes where they are:
  // they outlive it, and only grow(k) tells it of a change.
  explicit EdgeTree(const Scratch<Box>& boxes);
  // Calls fn(i) for every edge i whose box meets the box of edge (p, q), or
  // the probe box, in increasing i.
  template <class Fn>
  void query(const POINT3D& p, const POINT3D& q, Fn&& fn) const {
    query(edgeBox(p, q), fn);
  }
  template <class Fn>
  void query(const Box& probe, Fn&& fn) const;
  // Box k has grown: the coarser boxes above it grow with it.
  void grow(int k);

 private:
  static bool meets(const Box& a, const Box& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
  }
  void build();
  // Depth-first over the edges meeting the probe until fn returns true.
  template <class Fn>
  void visit(const Box& probe, Fn&& fn) const;

  int edges_ = 0;
  int levels_ = 0;
  const Box* leaves_ = nullptr;  // level 0, the edges
  Scratch<Box> own_;             // the leaves when the tree computed them
  Scratch<Box> boxes_;           // each coarser level in turn
  Scratch<int> levelStart_;      // first box of each level in boxes_
  Scratch<int> levelSize_;
};

// True when the exhaustive pair search is forced (test seam).
bool exhaustivePairs();

// A bound kept within the float range (points are floats, so a clamped
// bound still holds them).
inline float boundToFloat(double v) { return float(lower(upper(v, -double(kFloatBig)), double(kFloatBig))); }

// The widening covers both ways segmentCrossings can report a pair: a
// crossing within kParamTol of the parameter range lies within
// kParamTol * extent of each segment's box, and a point on a parallel
// segment within kOnEdgeTol of it (split between the two boxes, with slack).
// The term relative to the coordinates covers rounding the bounds to float.
inline EdgeTree::Box EdgeTree::edgeBox(const POINT3D& p, const POINT3D& q) {
  const double dx = std::fabs(double(q.x) - p.x), dy = std::fabs(double(q.y) - p.y);
  const double ax = std::fabs(p.x), bx = std::fabs(q.x), ay = std::fabs(p.y), by = std::fabs(q.y);
  const double scale = upper(upper(ax, bx), upper(ay, by));
  const double widen = kParamTol * (dx + dy) + 0.6 * kOnEdgeTol + 1e-6 * scale;
  const double px = p.x, qx = q.x, py = p.y, qy = q.y;
  return {boundToFloat(lower(px, qx) - widen), boundToFloat(upper(px, qx) + widen),
          boundToFloat(lower(py, qy) - widen), boundToFloat(upper(py, qy) + widen)};
}

// Every bound of an edge's box is monotonic in the edge's bounds and
// extents, so widening the path's bounds by the largest widening any of its
// edges can have gives bounds beyond each edge's.
inline EdgeTree::Box EdgeTree::pathBox(float xmin, float xmax, float ymin, float ymax) {
  const double x0 = xmin, x1 = xmax, y0 = ymin, y1 = ymax;
  if (x0 != x0 || x1 != x1 || y0 != y0 || y1 != y1) return {-kFloatBig, kFloatBig, -kFloatBig, kFloatBig};
  const double scale = upper(upper(std::fabs(x0), std::fabs(x1)), upper(std::fabs(y0), std::fabs(y1)));
  const double widen = kParamTol * ((x1 - x0) + (y1 - y0)) + 0.6 * kOnEdgeTol + 1e-6 * scale;
  return {boundToFloat(x0 - widen), boundToFloat(x1 + widen), boundToFloat(y0 - widen), boundToFloat(y1 + widen)};
}

template <class Fn>
void EdgeTree::query(const Box& probe, Fn&& fn) const {
  visit(probe, [&](int i) {
    fn(i);
    return false;
  });
}

template <class Fn>
void EdgeTree::visit(const Box& probe, Fn&& fn) const {
  if (edges_ == 0) return;
  if (exhaustivePairs()) {
    for (int i = 0; i < edges_; ++i)
      if (fn(i)) return;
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
    const Box& box = level == 0 ? leaves_[index] : boxes_[levelStart_[level] + index];
    if (!meets(box, probe)) continue;
    if (level == 0) {
      if (fn(index)) return;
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
