// Union, intersection and difference of two polygons in one plane.
//
// Both polygons lie flat in x and y and turn counter-clockwise there.  The
// boundaries are cut at their crossings into walks, stretches from one
// crossing to the next that run wholly inside or wholly outside the other
// polygon; the walks the operation keeps are joined end to start into
// closed polygons (the difference keeps Q's inside walks reversed).
// Boundaries that do not cross are decided by containment, a hole made by
// two bridge edges between the rightmost vertices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "boolsolid.h"
#include "geokern/messages.h"

namespace {


// The new vertex is an unlinked copy of the tag and flags of `bytes`; the caller must set `next`.
BOOL_VERTEX* vertexAt(const double point[3], const double normal[3], const BOOL_VERTEX* bytes) {
  BOOL_VERTEX* v = NewBoolVertex(bytes->tag, bytes->flags, nullptr, nullptr);
  std::memcpy(v->point, point, sizeof v->point);
  std::memcpy(v->normal, normal, sizeof v->normal);
  return v;
}

// The flags are copied whole, so the box-valid bit has to be cleared: the box itself is not
// copied.
BOOL_POLYGON* copyPolygon(const BOOL_POLYGON* p) {
  BOOL_POLYGON* c = NewBoolPolygon(p->tag, p->flags, CopyBoolRing(p->ring), nullptr);
  std::memcpy(c->plane, p->plane, sizeof c->plane);
  c->flags &= uint8_t(~kBoolBoxValid);
  return c;
}

// On equal x the first vertex in ring order wins, because the comparison is strict.
BOOL_VERTEX* rightmost(BOOL_VERTEX* ring) {
  BOOL_VERTEX* best = nullptr;
  double x = -kBoolInfinity;
  BOOL_VERTEX* v = ring;
  do {
    if (v->point[0] > x) {
      x = v->point[0];
      best = v;
    }
    v = v->next;
  } while (v && v != ring);
  return best;
}

// The direction of the edge at a crossing point on it: towards the point,
// or onward from the vertex when the point is the vertex.
void directionAt(const double point[3], const BOOL_VERTEX* v, double d[3]) {
  const BOOL_VERTEX* w = v->next;
  if (BoolSamePoint(point, v->point))
    for (int k = 0; k < 3; ++k) d[k] = w->point[k] - point[k];
  else
    for (int k = 0; k < 3; ++k) d[k] = point[k] - v->point[k];
}

void freeCrossings(BOOL_CROSSING* c) {
  while (c) {
    BOOL_CROSSING* next = c->next;
    BoolFreeBlock(c);
    c = next;
  }
}

}  // namespace

// Tests each edge of P against each edge of Q. Crossings are put in front of the list, so it has
// no useful order until SortCrossings runs. The caller owns the list and frees it.
BOOL_CROSSING* BoolCrossingsOf(BOOL_POLYGON* p, BOOL_POLYGON* q) {
  BOOL_CROSSING* list = nullptr;
  int count = 0;
  int i = 0;
  BOOL_VERTEX* v = p->ring;
  do {
    BOOL_VERTEX* vn = v->next;
    double dv[3];
    for (int k = 0; k < 3; ++k) dv[k] = vn->point[k] - v->point[k];
    int j = 0;
    BOOL_VERTEX* u = q->ring;
    do {
      BOOL_VERTEX* un = u->next;
      double du[3], o1[3], o2[3], t1 = 0, t2 = 0;
      for (int k = 0; k < 3; ++k) du[k] = un->point[k] - u->point[k];
      // The ranges are open at 0 and closed at 1, so a crossing at a corner belongs to the edge
      // that ends there and is not found again on the edge that starts there.
      if (BoolClosestPoints(v->point, dv, u->point, du, o1, &t1, o2, &t2) && t1 > 0 && t1 <= 1 && t2 > 0 &&
          t2 <= 1) {
        auto* c = static_cast<BOOL_CROSSING*>(BoolAllocBlock(1, sizeof(BOOL_CROSSING)));
        c->vertexP = v;
        c->vertexQ = u;
        // A position is the edge's index plus the fraction along it: halfway along the third edge
        // of P is 2.5, its end 3.0. Sorting by it gives the order around the ring.
        c->posP = i + t1;
        c->posQ = j + t2;
        std::memcpy(c->point, o1, sizeof c->point);
        double np[3], nq[3];
        BlendNormalAt(o1, np, v, vn);
        BlendNormalAt(o1, nq, u, un);
        for (int k = 0; k < 3; ++k) c->normal[k] = np[k] + nq[k];
        NormalizeBoolVector(c->normal);
        c->next = list;
        list = c;
        ++count;
      }
      u = un;
      ++j;
    } while (u != q->ring);
    v = vn;
    ++i;
  } while (v != p->ring);
  // A single crossing cannot cut a boundary into an inside and an outside walk, so it counts as
  // none and containment decides.
  if (count == 1) {
    freeCrossings(list);
    return nullptr;
  }
  return list;
}

// Relinks the same nodes and may change the head, so callers must go on with the updated `*list`.
void SortCrossings(BOOL_CROSSING** list, int byP) {
  std::vector<BOOL_CROSSING*> all;
  for (BOOL_CROSSING* c = *list; c; c = c->next) all.push_back(c);
  std::stable_sort(all.begin(), all.end(), [byP](const BOOL_CROSSING* a, const BOOL_CROSSING* b) {
    return byP ? a->posP < b->posP : a->posQ < b->posQ;
  });
  for (size_t i = 0; i + 1 < all.size(); ++i) all[i]->next = all[i + 1];
  if (!all.empty()) all.back()->next = nullptr;
  *list = all.empty() ? nullptr : all.front();
}

// Makes open chains along `a`, which must be P when `alongP` is set and Q otherwise. Vertices are
// copied, so neither ring changes.
BOOL_POLYGON* WalkCoplanar(BOOL_POLYGON* a, BOOL_CROSSING** crossings, int alongP, int outside) {
  SortCrossings(crossings, alongP);
  BOOL_POLYGON* walks = nullptr;
  for (BOOL_CROSSING* c = *crossings; c; c = c->next) {
    // The last crossing pairs with the first, since the ring is closed.
    BOOL_CROSSING* n = c->next ? c->next : *crossings;
    BOOL_VERTEX* va = alongP ? c->vertexP : c->vertexQ;
    BOOL_VERTEX* vb = alongP ? c->vertexQ : c->vertexP;
    double d1[3], d2[3];
    directionAt(c->point, va, d1);
    directionAt(c->point, vb, d2);
    // The other polygon turns counter-clockwise, so its inside is left of its edges, and a
    // negative cross product means `a` heads inside. With d1 = (1, 0) and d2 = (0, -1) it is -1:
    // entering. Outside walks therefore start at leaving crossings, inside walks at entering ones.
    const bool entering = d1[0] * d2[1] - d1[1] * d2[0] < 0;
    if (entering == (outside != 0)) continue;
    BOOL_VERTEX* head = vertexAt(c->point, c->normal, va);
    BOOL_VERTEX* tail = head;
    BOOL_VERTEX* na = alongP ? n->vertexP : n->vertexQ;
    const double from = alongP ? c->posP : c->posQ, to = alongP ? n->posP : n->posQ;
    // The vertices between the two crossings, unless the next one follows
    // on the same edge.
    if (na != va || to <= from) {
      // Copies from the end of the first edge up to the start of the edge holding the next
      // crossing. From 2.7 to 2.3 on the same edge, this goes round the whole ring.
      BOOL_VERTEX* v = va->next;
      for (;;) {
        tail->next = vertexAt(v->point, v->normal, v);
        tail = tail->next;
        if (v == na) break;
        v = v->next;
      }
    }
    tail->next = vertexAt(n->point, n->normal, na);
    BOOL_POLYGON* walk = NewBoolPolygon(0, 0, head, walks);
    std::memcpy(walk->plane, a->plane, sizeof walk->plane);
    walks = walk;
  }
  if (!walks) BoolFail(nullptr);
  return walks;
}

// Extends the first remaining walk with whichever walk starts at its end, until it comes back to
// its own start; then it moves to the result and the next one is taken. An end that no walk
// continues is a failure.
BOOL_POLYGON* JoinWalks(BOOL_POLYGON* first, BOOL_POLYGON* second) {
  BOOL_POLYGON* remaining = AppendBoolPolygons(first, second);
  BOOL_POLYGON* result = nullptr;
  while (remaining) {
    BOOL_POLYGON* w = remaining;
    BOOL_VERTEX* e = BoolChainEnd(w->ring);
    BOOL_POLYGON** link = &w->next;
    while (*link && !BoolSamePoint((*link)->ring->point, e->point)) link = &(*link)->next;
    if (!*link) BoolFail(msgGetMessage(kBoolCoplanarFailMessage));
    BOOL_POLYGON* x = *link;
    *link = x->next;
    e->next = x->ring->next;
    FreeBoolPolygon(x);
    e = BoolChainEnd(e);
    if (BoolSamePoint(e->point, w->ring->point)) {
      // Closed: the end vertex takes the place of the first.
      e->next = w->ring->next;
      w->ring = e;
      remaining = w->next;
      w->next = result;
      result = w;
    }
  }
  return result;
}

// An inside walk of Q ends where P enters Q, which is where an outside walk of P ends. Reversed,
// it starts there, so JoinWalks can attach it.
BOOL_POLYGON* ReverseWalks(BOOL_POLYGON* list) {
  for (BOOL_POLYGON* w = list; w; w = w->next) InvertBoolPolygon(w);
  return list;
}

// The hole must turn against the outer ring, so `q` is inverted first. The joined ring runs m1,
// c2, round the hole to m2, then c1 and on along P. Both arguments are changed.
BOOL_POLYGON* MergeCoplanarHole(BOOL_POLYGON* p, BOOL_POLYGON* q) {
  InvertBoolPolygon(q);
  BOOL_VERTEX* m1 = rightmost(p->ring);
  BOOL_VERTEX* m2 = rightmost(q->ring);
  // The copies are made before the bridge flags are set: they lead the old edges and keep their
  // flags, while m1 and m2 come to lead the bridges.
  BOOL_VERTEX* c1 = vertexAt(m1->point, m1->normal, m1);
  BOOL_VERTEX* c2 = vertexAt(m2->point, m2->normal, m2);
  c1->next = m1->next;
  c2->next = m2->next;
  m1->next = c2;
  m2->next = c1;
  m1->flags |= kBoolBridgeEdge;
  m2->flags |= kBoolBridgeEdge;
  // The hole's vertices now belong to P's ring.
  q->ring = nullptr;
  p->flags &= uint8_t(~kBoolConvex);
  return p;
}

BOOL_POLYGON* BoolCoplanarPolygons(BOOL_POLYGON* p, BOOL_POLYGON* q, int op) {
  if (op != kCoplanarUnion && op != kCoplanarIntersection && op != kCoplanarDifference) BoolFail(nullptr);
  BOOL_CROSSING* crossings = BoolCrossingsOf(p, q);
  if (!crossings) {
    BOOL_POLYGON* container = nullptr;
    BOOL_POLYGON* contained = nullptr;
    // Without crossings a ring lies wholly on one side of the other, so one vertex decides for all
    // of it.
    if (BoolCrossings(p, q->ring->point, 0) % 2 == 1) {
      container = p;
      contained = q;
    } else if (BoolCrossings(q, p->ring->point, 0) % 2 == 1) {
      container = q;
      contained = p;
    }
    // Null covers several cases: disjoint polygons give it for every operation, and so does a
    // difference where Q contains P.
    switch (op) {
      case kCoplanarUnion:
        return container ? copyPolygon(container) : nullptr;
      case kCoplanarIntersection:
        return contained ? copyPolygon(contained) : nullptr;
      default:
        return container == p ? MergeCoplanarHole(copyPolygon(p), copyPolygon(q)) : nullptr;
    }
  }
  BOOL_POLYGON* result;
  if (op == kCoplanarDifference) {
    // Each WalkCoplanar call sorts the shared crossings anew for its own polygon and updates the
    // head, which the final release relies on to reach the whole list.
    BOOL_POLYGON* walksQ = ReverseWalks(WalkCoplanar(q, &crossings, 0, 0));
    BOOL_POLYGON* walksP = WalkCoplanar(p, &crossings, 1, 1);
    result = JoinWalks(walksP, walksQ);
  } else {
    const int outside = op == kCoplanarUnion ? 1 : 0;
    BOOL_POLYGON* walksQ = WalkCoplanar(q, &crossings, 0, outside);
    BOOL_POLYGON* walksP = WalkCoplanar(p, &crossings, 1, outside);
    result = JoinWalks(walksP, walksQ);
  }
  freeCrossings(crossings);
  return result;
}
