// Holes and islands from the closed cut chains of a piece.
//
// The work runs in the frame of the piece's plane, where it is flat in x
// and y.  The loops are nested by their boxes: sorted by the right end of
// their boxes, largest first, every loop comes after the loops around it,
// so that one insertion per loop builds the tree.  Outside (side 1) the
// piece keeps its ring and each top-level loop is bridged into it as a
// hole; inside (side 0) the piece gives up its ring and each top-level loop
// becomes a polygon.  Below that, loops alternate: a loop's children are
// its holes, their children islands of their own.  A bridge leaves the
// hole's rightmost vertex along +x to the nearest point of the outer ring.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "boolsolid.h"

namespace {


// b lies inside c, with EPS of slack on every side.
bool boxInside(const HOLE_BOX* b, const HOLE_BOX* c) {
  for (int k = 0; k < 3; ++k)
    if (c->boxMin[k] - b->boxMin[k] >= EPS || b->boxMax[k] - c->boxMax[k] >= EPS) return false;
  return true;
}

void addChild(HOLE_NODE* node, CUT_CHAIN* chain, HOLE_BOX* box) {
  node->children =
      static_cast<HOLE_NODE*>(BoolReallocBlock(node->children, (node->count + 1) * int(sizeof(HOLE_NODE))));
  node->children[node->count] = HOLE_NODE{chain, box, 0, nullptr};
  ++node->count;
}

BOOL_VERTEX* predecessor(BOOL_VERTEX* v) {
  BOOL_VERTEX* p = v;
  while (p->next != v) p = p->next;
  return p;
}

// Reverses a ring in place; the bytes follow their edges.
BOOL_VERTEX* reverseRing(BOOL_VERTEX* ring) {
  BOOL_POLYGON holder{};
  holder.ring = ring;
  InvertBoolPolygon(&holder);
  return holder.ring;
}

// A loop's ring, counter-clockwise in the frame so that the polygon it
// makes faces the way of the piece; null for a loop of fewer than three
// points or no area.
BOOL_VERTEX* loopRing(const CUT_CHAIN* chain) {
  BOOL_VERTEX* r = RingFromBoolCuts(chain->cuts);
  double n[3];
  if (!r || !BoolRingNormal(r, n)) return nullptr;
  return n[2] < 0 ? reverseRing(r) : r;
}

// Bridges the loops of every child of c into r; false when one fails.
bool bridgeChildren(const HOLE_NODE& c, BOOL_VERTEX* r) {
  for (int i = 0; i < c.count; ++i) {
    BOOL_VERTEX* h = loopRing(c.children[i].chain);
    if (h && !BridgeHole(h, r)) return false;
  }
  return true;
}

}  // namespace

// ---- the nesting tree ------------------------------------------------------------

void InsertHoleTree(HOLE_NODE* node, CUT_CHAIN* chain, HOLE_BOX* box) {
  if (node->count == 0 && (!node->box || boxInside(box, node->box))) {
    addChild(node, chain, box);
    return;
  }
  for (int i = 0; i < node->count; ++i)
    if (boxInside(box, node->children[i].box)) {
      InsertHoleTree(&node->children[i], chain, box);
      return;
    }
  addChild(node, chain, box);
}

void MarkHoleTree(HOLE_NODE* node, BOOL_POLYGON** current, int* count) {
  for (int i = 0; i < node->count; ++i) {
    const HOLE_NODE& c = node->children[i];
    BOOL_VERTEX* r = loopRing(c.chain);
    if (r && bridgeChildren(c, r)) {
      BOOL_POLYGON* cur = *current;
      if (!cur->ring) {
        cur->ring = r;
      } else {
        BOOL_POLYGON* p = NewBoolPolygon(0, cur->flags & kBoolCoplanar, r, cur->next);
        std::memcpy(p->plane, cur->plane, sizeof p->plane);
        p->flags |= cur->flags & kBoolPlaneSet;
        cur->next = p;
        *current = p;
      }
      ++*count;
    }
    for (int j = 0; j < c.count; ++j) MarkHoleTree(&c.children[j], current, count);
  }
}

void FreeHoleTree(HOLE_NODE* node) {
  for (int i = 0; i < node->count; ++i) FreeHoleTree(&node->children[i]);
  BoolFreeBlock(node->children);
  node->children = nullptr;
  node->count = 0;
}

// ---- bridges ---------------------------------------------------------------------

BOOL_VERTEX* BridgeTarget(BOOL_VERTEX* o, const double p[3]) {
  double best = kBoolInfinity;
  BOOL_VERTEX* hit = nullptr;
  bool atVertex = false;
  BOOL_VERTEX* v = o;
  do {
    BOOL_VERTEX* w = v->next;
    if (!w) break;
    const double vy = v->point[1], wy = w->point[1];
    if (std::fabs(vy - p[1]) >= EPS && ((vy < p[1] && p[1] < wy) || (wy < p[1] && p[1] < vy))) {
      const double x = ((p[1] - vy) * w->point[0] + (wy - p[1]) * v->point[0]) / (wy - vy);
      if (x < best && (x > p[0] || std::fabs(p[0] - v->point[0]) < EPS)) {
        best = x;
        hit = v;
        atVertex = false;
      }
    }
    if (std::fabs(vy - p[1]) < EPS && v->point[0] < best && v->point[0] > p[0]) {
      best = v->point[0];
      hit = v;
      atVertex = true;
    }
    v = w;
  } while (v != o);
  if (!hit) return nullptr;
  if (atVertex) {
    // The copy continues the old edge; the bridge leaves from v.
    BOOL_VERTEX* n = NewBoolVertex(hit->tag, hit->flags, hit->across, hit->next);
    std::memcpy(n->point, hit->point, sizeof n->point);
    hit->next = n;
    hit->tag = hit->flags = 0;
    hit->across = nullptr;
    return hit;
  }
  BOOL_VERTEX* q1 = NewBoolVertex(hit->tag, hit->flags, hit->across, hit->next);
  BOOL_VERTEX* q2 = NewBoolVertex(0, 0, nullptr, q1);
  const double at[3] = {best, p[1], hit->point[2]};
  std::memcpy(q1->point, at, sizeof at);
  std::memcpy(q2->point, at, sizeof at);
  hit->next = q2;
  return q2;
}

int BridgeHole(BOOL_VERTEX* h, BOOL_VERTEX* o) {
  double nh[3], no[3];
  if (!BoolRingNormal(h, nh) || !BoolRingNormal(o, no)) return 0;
  if (BoolDot(nh, no) > 0) h = reverseRing(h);
  if (!BoolRingsDiffer(ReverseBoolRing(h), o)) return 0;
  BOOL_VERTEX* m = h;
  ForBoolRing(h, [&](BOOL_VERTEX* v) {
    if (v->point[0] > m->point[0]) m = v;
  });
  BOOL_VERTEX* t = BridgeTarget(o, m->point);
  if (!t) return 0;
  BOOL_VERTEX* tn = t->next;
  BOOL_VERTEX* pm = predecessor(m);
  if (!BoolSamePoint(m->point, t->point)) {
    BOOL_VERTEX* copy = NewBoolVertex(m->tag, m->flags, nullptr, tn);
    std::memcpy(copy->point, m->point, sizeof copy->point);
    pm->next = copy;
    t->next = m;
    t->flags |= kBoolBridgeEdge;
    copy->flags |= kBoolBridgeEdge;
  } else {
    // The hole touches the ring at t: t stands in for m.
    pm->next = tn;
    t->next = m->next;
  }
  return 1;
}

// ---- a piece and its loops ----------------------------------------------------------

int BoolMakeHoles(BOOL_POLYGON* q, CUT_CHAIN* holes, int side) {
  double m[16];
  BoolPlaneFrame(m, q->plane);
  ForBoolRing(q->ring, [&](BOOL_VERTEX* v) { BoolTransformPoint(v->point, v->point, m); });
  int chains = 0;
  for (CUT_CHAIN* c = holes; c; c = c->next, ++chains)
    for (BOOL_CUT* x = c->cuts; x; x = x->next) {
      BoolTransformPoint(x->a, x->a, m);
      BoolTransformPoint(x->b, x->b, m);
    }
  if (!BoolInvertMatrix(m, m)) BoolFail(nullptr);

  auto* boxes = static_cast<HOLE_BOX*>(BoolAllocBlock(chains, sizeof(HOLE_BOX)));
  int i = 0;
  for (CUT_CHAIN* c = holes; c; c = c->next, ++i) {
    HOLE_BOX& b = boxes[i];
    b.chain = c;
    for (int k = 0; k < 3; ++k) {
      b.boxMin[k] = kBoolInfinity;
      b.boxMax[k] = -kBoolInfinity;
    }
    c->mark = c->cuts;
    for (BOOL_CUT* x = c->cuts; x; x = x->next) {
      if (x->a[0] > c->mark->a[0]) c->mark = x;
      for (int k = 0; k < 3; ++k) {
        b.boxMin[k] = std::fmin(b.boxMin[k], x->a[k]);
        b.boxMax[k] = std::fmax(b.boxMax[k], x->a[k]);
      }
    }
  }
  std::sort(boxes, boxes + chains, [](const HOLE_BOX& x, const HOLE_BOX& y) { return x.boxMax[0] > y.boxMax[0]; });
  HOLE_NODE root{nullptr, nullptr, 0, nullptr};
  for (i = 0; i < chains; ++i) InsertHoleTree(&root, boxes[i].chain, &boxes[i]);

  BOOL_POLYGON* current = q;
  int count = 0;
  bool rejected = false;
  if (side == 0) {
    q->ring = nullptr;
    MarkHoleTree(&root, &current, &count);
    // No loop made a polygon: q holds no ring and must go like a rejected q.
    rejected = count == 0;
  } else {
    rejected = !bridgeChildren(root, q->ring);
    count = rejected ? 0 : 1;
    for (i = 0; i < root.count; ++i) MarkHoleTree(&root.children[i], &current, &count);
  }
  if (rejected) q->flags |= kBoolWorkMark;

  FreeHoleTree(&root);
  BoolFreeBlock(boxes);
  FreeBoolChains(holes);

  BOOL_POLYGON* p = rejected ? q->next : q;
  for (i = 0; i < count; ++i, p = p->next) {
    ForBoolRing(p->ring, [&](BOOL_VERTEX* v) { BoolTransformPoint(v->point, v->point, m); });
    p->flags = uint8_t((p->flags | kBoolKept) & ~(kBoolConvex | kBoolBoxValid));
  }
  return count;
}
