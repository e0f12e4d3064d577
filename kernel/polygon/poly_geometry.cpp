// Planar tests shared by the contour checks and the booleans: segment
// crossings, the corner test and the box tree over a contour's edges.
#include <cmath>

#include "geokern/geom3d.h"
#include "geokern/vecmath.h"
#include "polybool_internal.h"

namespace polybool {

namespace {

// One switch shared by all trees: while it is set, EdgeTree::visit reports edges without testing
// boxes.
bool gExhaustive = false;

// A NaN parameter fails both comparisons and so counts as out of range.
inline bool withinParam(double t) { return t >= -kParamTol && t <= 1.0 + kParamTol; }


// Positive when b points to the left of a: (1,0) and (0,1) give 1.
inline double cross2(double ax, double ay, double bx, double by) { return ax * by - bx * ay; }

}  // namespace

bool exhaustivePairs() { return gExhaustive; }

int segmentCrossings(const POINT3D& a0, const POINT3D& a1, const POINT3D& b0, const POINT3D& b1, POINT3D out[2]) {
  // Setting z to 0 reduces the 3D helpers to the x-y plane, so vertices at different heights can
  // still cross.
  const POINT3D A0 = {a0.x, a0.y, 0}, A1 = {a1.x, a1.y, 0};
  const POINT3D B0 = {b0.x, b0.y, 0}, B1 = {b1.x, b1.y, 0};
  POINT3D x;
  double t, s;
  if (Intersect_2_Droites(&A0, &A1, &B0, &B1, &x, &t, &s)) {
    if (!withinParam(t) || !withinParam(s)) return 0;
    out[0] = {x.x, x.y, 0};
    return 1;
  }
  // For parallel segments the test is one-sided: a segment b lying strictly within a gives 0, so
  // callers needing that case must also try the swapped order.
  int n = 0;
  if (PointIntoEdge(&A0, &B0, &B1, kOnEdgeTol)) out[n++] = A0;
  if (PointIntoEdge(&A1, &B0, &B1, kOnEdgeTol)) out[n++] = A1;
  return n;
}

bool insideCorner(const POLY_NODE* v, const POINT3D& q) {
  const double ax = double(q.x) - v->point.x, ay = double(q.y) - v->point.y;
  const double bx = double(v->point.x) - v->prev->point.x, by = double(v->point.y) - v->prev->point.y;
  const double cx = double(v->next->point.x) - v->point.x, cy = double(v->next->point.y) - v->point.y;
  const bool leftOfIncoming = cross2(bx, by, ax, ay) > -kSnapTol;
  const bool leftOfOutgoing = cross2(cx, cy, ax, ay) > -kSnapTol;
  const bool convex = cross2(bx, by, cx, cy) > -kSnapTol;
  // A convex corner is the overlap of the two left half-planes, a reflex one their union. With
  // prev (0,10), v (0,0) and next (10,0) the corner is convex: (5,5) is left of both edges and
  // inside, while (-5,5) is right of the incoming edge and outside.
  return convex ? (leftOfIncoming && leftOfOutgoing) : (leftOfIncoming || leftOfOutgoing);
}

void collectNodes(const PLINE* c, Scratch<POLY_NODE*>& out) {
  out.clear();
  out.reserve(int(c->count));
  auto* first = const_cast<POLY_NODE*>(&c->head);
  POLY_NODE* v = first;
  // The walk follows the links, with count serving just to reserve space. The head is pushed even
  // when it is the sole node.
  do {
    out.push(v);
    v = v->next;
  } while (v != first);
}

EdgeTree::EdgeTree(const Scratch<POLY_NODE*>& nodes) : edges_(nodes.size()) {
  if (edges_ == 0) return;
  own_.resize(edges_);
  // The modulo closes the ring: the last edge runs back to node 0.
  for (int i = 0; i < edges_; ++i) own_[i] = edgeBox(nodes[i]->point, nodes[(i + 1) % edges_]->point);
  leaves_ = own_.data();
  build();
}

EdgeTree::EdgeTree(const Scratch<Box>& boxes) : edges_(boxes.size()) {
  if (edges_ == 0) return;
  leaves_ = &boxes[0];
  build();
}

// The coarser levels over the edge boxes.
void EdgeTree::build() {
  levelStart_.push(0);
  levelSize_.push(edges_);
  int total = 0;
  for (int n = edges_; n > 1;) {
    // Halves rounding up until one root is left. Five edges give level sizes 5, 3, 2, 1 and starts
    // 0, 0, 3, 5, with six boxes in total. The start of level 0 is a placeholder, since the leaves
    // live outside boxes_.
    n = (n + 1) / 2;
    levelStart_.push(total);
    levelSize_.push(n);
    total += n;
  }
  levels_ = levelSize_.size();
  // Sized in full before filling, because below and here point into this storage.
  boxes_.resize(total);
  for (int level = 1; level < levels_; ++level) {
    const Box* below = level == 1 ? leaves_ : &boxes_[levelStart_[level - 1]];
    Box* here = &boxes_[levelStart_[level]];
    const int belowSize = levelSize_[level - 1];
    for (int i = 0; i < levelSize_[level]; ++i) {
      Box b = below[2 * i];
      // With an odd size below, the last box has no right child and passes up unchanged.
      if (2 * i + 1 < belowSize) {
        const Box& r = below[2 * i + 1];
        b = {lower(b.xmin, r.xmin), upper(b.xmax, r.xmax), lower(b.ymin, r.ymin), upper(b.ymax, r.ymax)};
      }
      here[i] = b;
    }
  }
}

// Box k must already hold its new bounds. Halving k gives the parent: leaf 4 of five updates boxes
// 2, 1 and 0 on the levels above. Ancestors are merged, not rebuilt, so a shrunken leaf would not
// tighten them.
void EdgeTree::grow(int k) {
  const Box leaf = leaves_[k];
  for (int level = 1; level < levels_; ++level) {
    k /= 2;
    Box& b = boxes_[levelStart_[level] + k];
    b = {lower(b.xmin, leaf.xmin), upper(b.xmax, leaf.xmax), lower(b.ymin, leaf.ymin), upper(b.ymax, leaf.ymax)};
  }
}

}  // namespace polybool

// The setting persists until the next call.
void geokernTestPolyExhaustivePairs(int on) { polybool::gExhaustive = on != 0; }
