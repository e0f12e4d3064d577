// Cut chains of a polygon: the loose cuts the intersection left on a
// polygon joined end to start into open chains, which run from boundary to
// boundary and divide it, and closed chains, which become holes or islands.
// Cuts that only follow the boundary go first, and the adjacency across
// them with them.  The open chains are then run along the boundary and put
// in nesting order: each one in turn cuts off a piece no later chain enters.
#include <cmath>
#include <cstring>
#include <utility>

#include "boolsolid.h"

namespace {

// Passes of the pairing that may extract nothing in a row before it gives up.
constexpr int kStalledPairingPasses = 12;

BOOL_CUT* lastCut(BOOL_CUT* c) {
  while (c && c->next) c = c->next;
  return c;
}

void freeChain(CUT_CHAIN* c) {
  FreeBoolCuts(c->cuts);
  BoolFreeBlock(c);
}

}  // namespace

// ---- edge relations ------------------------------------------------------------

int BoolCutOnEdge(const double a[3], const double b[3], const BOOL_POLYGON* p, int* kind) {
  const BOOL_VERTEX* v = p->ring;
  if (v) do {
      if (!v->next) break;
      const int ca = BoolPointOnSegment(a, v->point, v->next->point);
      const int cb = BoolPointOnSegment(b, v->point, v->next->point);
      if (ca && cb) {
        if (ca == 1 && cb == 2) *kind = kCutIsEdge;
        else if (ca == 2 && cb == 1) *kind = kCutIsEdgeReversed;
        else if (ca == 1 || cb == 2) *kind = kCutFromStartOrToEnd;
        else if (cb == 1 || ca == 2) *kind = kCutFromEndOrToStart;
        else *kind = kCutInsideEdge;
        return 1;
      }
      v = v->next;
    } while (v != p->ring);
  return 0;
}

int BoolCutsOnEdges(const BOOL_CUT* cuts, const BOOL_POLYGON* p, int* exact) {
  *exact = 1;
  for (const BOOL_CUT* c = cuts; c; c = c->next) {
    int kind;
    if (!BoolCutOnEdge(c->a, c->b, p, &kind)) {
      *exact = 0;
      return 0;
    }
    if (kind != kCutIsEdge && kind != kCutIsEdgeReversed) *exact = 0;
  }
  return 1;
}

int DropEdgeCuts(CUT_CHAIN* chain, const BOOL_POLYGON* p, int mask) {
  int dropped = 0;
  BOOL_CUT** link = &chain->cuts;
  while (BOOL_CUT* c = *link) {
    int kind;
    if (BoolCutOnEdge(c->a, c->b, p, &kind) && (kind & mask)) {
      *link = c->next;
      c->next = nullptr;
      FreeBoolCuts(c);
      dropped = 1;
    } else {
      link = &c->next;
    }
  }
  return dropped;
}

// ---- cuts and chains -----------------------------------------------------------

void ReverseCut(BOOL_CUT* c) {
  double t[3];
  std::memcpy(t, c->a, sizeof t);
  std::memcpy(c->a, c->b, sizeof t);
  std::memcpy(c->b, t, sizeof t);
  std::swap(c->edgeA, c->edgeB);
}

void ReverseBoolChain(CUT_CHAIN* chain) {
  BOOL_CUT* reversed = nullptr;
  for (BOOL_CUT* c = chain->cuts; c;) {
    BOOL_CUT* next = c->next;
    ReverseCut(c);
    c->next = reversed;
    reversed = c;
    c = next;
  }
  chain->cuts = reversed;
}

void UnlinkCut(BOOL_CUT* c, BOOL_CUT** list) {
  for (BOOL_CUT** link = list; *link; link = &(*link)->next)
    if (*link == c) {
      *link = c->next;
      c->next = nullptr;
      return;
    }
  BoolFail(nullptr);
}

BOOL_CUT* TakeCutAt(const double point[3], BOOL_CUT** list) {
  for (BOOL_CUT* c = *list; c; c = c->next)
    if (BoolSamePoint(c->a, point)) {
      UnlinkCut(c, list);
      return c;
    }
  for (BOOL_CUT* c = *list; c; c = c->next)
    if (BoolSamePoint(c->b, point)) {
      UnlinkCut(c, list);
      ReverseCut(c);
      return c;
    }
  return nullptr;
}

void PushChain(CUT_CHAIN* chain, CUT_CHAIN** list) {
  chain->next = *list;
  *list = chain;
}

void MergeCollinearCuts(CUT_CHAIN* chain) {
  for (BOOL_CUT* c = chain->cuts; c && c->next; c = c->next) {
    BOOL_CUT* n = c->next;
    if (BoolPointOnSegment(c->a, n->a, n->b) == 3) {
      ReverseCut(c);
      std::memcpy(n->a, c->a, sizeof n->a);
      n->edgeA = c->edgeA;
    } else if (BoolPointOnSegment(n->b, c->a, c->b) == 3) {
      std::memcpy(c->b, n->b, sizeof c->b);
      c->edgeB = n->edgeB;
      ReverseCut(n);
    }
  }
}

// ---- chaining ------------------------------------------------------------------

namespace {

// Whether a cut lying along one edge of p within the on-segment tolerance
// leaves it by more than the point tolerance at an end: the curve there
// crosses p close to the edge (an edge of the other solid passing near
// it), and the cut's far end is a point of the curve that the polygon
// across the edge does not have.  Dropped, it would leave the chain to end
// at that point as if it lay on the edge, and a sliver between the edge and
// the curve would belong to neither side.
bool leavesEdge(const BOOL_CUT* c, const BOOL_VERTEX* edge) {
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = edge->next->point[k] - edge->point[k];
  return BoolDistanceToLine(c->a, edge->point, d) >= EPS || BoolDistanceToLine(c->b, edge->point, d) >= EPS;
}

// Removes the cuts running along p's boundary, cutting the adjacency across
// the edges they touch.
void dropBoundaryCuts(BOOL_CUT** list, const BOOL_POLYGON* p) {
  BOOL_CUT** link = list;
  while (BOOL_CUT* c = *link) {
    BOOL_VERTEX *first = nullptr, *last = nullptr;
    const int on = BoolLocateOnBoundary(c->a, c->b, p, &first, &last);
    if (!on || (on == 1 && leavesEdge(c, first))) {
      link = &c->next;
      continue;
    }
    if (BoolSamePoint(c->a, first->point) || BoolSamePoint(c->b, first->point)) first->across = nullptr;
    if (BoolSamePoint(c->a, last->point) || BoolSamePoint(c->b, last->point)) last->across = nullptr;
    *link = c->next;
    c->next = nullptr;
    FreeBoolCuts(c);
  }
}

bool onBoundary(const double point[3], const BOOL_POLYGON* p) {
  const BOOL_VERTEX* v = p->ring;
  if (v) do {
      if (!v->next) break;
      if (BoolPointOnSegment(point, v->point, v->next->point)) return true;
      v = v->next;
    } while (v != p->ring);
  return false;
}

// The open chain other than c with an end loose inside p nearest to `point`
// and closer than the on-segment tolerance, turned so that it starts there;
// null when there is none.
CUT_CHAIN* nearestLooseStart(CUT_CHAIN* open, const CUT_CHAIN* c, const double point[3], const BOOL_POLYGON* p) {
  CUT_CHAIN* best = nullptr;
  bool bestAtEnd = false;
  double bestDistance = kBoolOnSegmentTolerance;
  for (CUT_CHAIN* d = open; d; d = d->next) {
    if (d == c) continue;
    const double* ends[2] = {d->cuts->a, lastCut(d->cuts)->b};
    for (int k = 0; k < 2; ++k) {
      const double distance = BoolDistance(point, ends[k]);
      if (distance < bestDistance && !onBoundary(ends[k], p)) {
        best = d;
        bestAtEnd = k == 1;
        bestDistance = distance;
      }
    }
  }
  if (best && bestAtEnd) ReverseBoolChain(best);
  return best;
}

// Where the curve passes a vertex of the other solid lying on p's plane to
// within about EPS, its pieces on the faces round that vertex are too short
// to be cuts, and the chain breaks there: two ends loose inside p, a few
// ten-thousandths apart.  Apart, neither piece would divide p, which would
// pass for whole and carry the verdict across the curve.  Loose ends closer
// than the on-segment tolerance are joined by a cut of their own, which
// takes the other polygon and the counts of the cut it continues.
void joinLooseEnds(const BOOL_POLYGON* p, CUT_CHAIN** open, CUT_CHAIN** closed) {
  bool joined = true;
  while (joined) {
    joined = false;
    for (CUT_CHAIN** link = open; *link && !joined;) {
      CUT_CHAIN* c = *link;
      for (int turn = 0; turn < 2 && !joined; ++turn) {
        if (turn == 1) ReverseBoolChain(c);
        BOOL_CUT* l = lastCut(c->cuts);
        if (onBoundary(l->b, p)) continue;
        CUT_CHAIN* d = nearestLooseStart(*open, c, l->b, p);
        if (!d) continue;
        auto* bridge = static_cast<BOOL_CUT*>(BoolAllocBlock(1, sizeof(BOOL_CUT)));
        std::memcpy(bridge->a, l->b, sizeof bridge->a);
        std::memcpy(bridge->b, d->cuts->a, sizeof bridge->b);
        bridge->other = l->other;
        bridge->plusCount = l->plusCount;
        bridge->minusCount = l->minusCount;
        bridge->next = d->cuts;
        l->next = bridge;
        d->cuts = nullptr;
        for (CUT_CHAIN** at = open; *at; at = &(*at)->next)
          if (*at == d) {
            *at = d->next;
            break;
          }
        BoolFreeBlock(d);
        joined = true;
      }
      if (joined && BoolSamePoint(c->cuts->a, lastCut(c->cuts)->b)) {
        for (CUT_CHAIN** at = open; *at; at = &(*at)->next)
          if (*at == c) {
            *at = c->next;
            break;
          }
        PushChain(c, closed);
      }
      if (!joined) link = &c->next;
    }
  }
}

}  // namespace

void ChainBoolCuts(BOOL_POLYGON* p, CUT_CHAIN** closed, CUT_CHAIN** open) {
  *closed = *open = nullptr;
  auto* list = static_cast<BOOL_CUT*>(p->cuts);
  if (!list) return;
  p->cuts = nullptr;
  int exact;
  if (!BoolCutsOnEdges(list, p, &exact)) dropBoundaryCuts(&list, p);
  while (list) {
    // The first cut leaves the list as the chain starts, reversed, so that
    // no later search can take it a second time.
    BOOL_CUT* head = list;
    UnlinkCut(head, &list);
    ReverseCut(head);
    BOOL_CUT* tail = head;
    while (list) {
      if (BOOL_CUT* c = TakeCutAt(tail->b, &list)) {
        tail->next = c;
        tail = c;
      } else if (BOOL_CUT* c = TakeCutAt(head->a, &list)) {
        ReverseCut(c);
        c->next = head;
        head = c;
      } else {
        break;
      }
    }
    auto* chain = static_cast<CUT_CHAIN*>(BoolAllocBlock(1, sizeof(CUT_CHAIN)));
    chain->cuts = head;
    MergeCollinearCuts(chain);
    PushChain(chain, BoolSamePoint(chain->cuts->a, lastCut(chain->cuts)->b) ? closed : open);
  }
  joinLooseEnds(p, open, closed);
}

// ---- ordering ------------------------------------------------------------------

double BoolBoundaryKey(CHAIN_END** ends, CHAIN_END* end, const double point[3], const BOOL_VERTEX* v,
                       const BOOL_POLYGON* p) {
  int index = 0;
  const BOOL_VERTEX* w = p->ring;
  while (w != v) {
    w = w ? w->next : nullptr;
    ++index;
    if (!w || w == p->ring) BoolFail(nullptr);
  }
  // A repeated vertex left in the ring holds the end at its start.
  const double length = BoolDistance(v->point, v->next->point);
  end->key = index + (length < EPS ? 0 : BoolDistance(point, v->point) / length);
  if (!*ends || (*ends)->key < end->key) {
    end->next = *ends;
    *ends = end;
    return end->key;
  }
  CHAIN_END* before = *ends;
  while (before->next && before->next->key > end->key) before = before->next;
  end->next = before->next;
  before->next = end;
  return end->key;
}

namespace {

CHAIN_END* newEnd(CUT_CHAIN* chain) {
  auto* e = static_cast<CHAIN_END*>(BoolAllocBlock(1, sizeof(CHAIN_END)));
  e->chain = chain;
  return e;
}

// Whether every cut of the chain only touches: it runs along an edge of the
// polygon it comes from, with that polygon's solid on one side of p.  A
// chain that crosses anywhere divides p, even when its last cut, short
// where the curve passes near a corner of the other solid, lies along an
// edge.
bool onlyTouches(const BOOL_CUT* f) {
  for (const BOOL_CUT* c = f; c; c = c->next) {
    BOOL_VERTEX *first, *last;
    if (c->plusCount != 0 && c->minusCount != 0) return false;
    if (BoolLocateOnBoundary(c->a, c->b, c->other, &first, &last) <= 0) return false;
  }
  return true;
}

// Keeps a chain that runs from boundary to boundary and divides p; records
// both its ends, running it from its lower key to its higher one.
bool recordChain(CUT_CHAIN* c, const BOOL_POLYGON* p, CHAIN_END** ends) {
  BOOL_CUT* f = c->cuts;
  BOOL_CUT* l = lastCut(f);
  if (!f->edgeA || !l->edgeB) return false;
  if (onlyTouches(f)) return false;
  const double k1 = BoolBoundaryKey(ends, newEnd(c), f->a, f->edgeA, p);
  const double k2 = BoolBoundaryKey(ends, newEnd(c), l->b, l->edgeB, p);
  if (k2 < k1) ReverseBoolChain(c);
  return true;
}

// Unlinks the end after *link and the one after it, and frees them.
void dropPair(CHAIN_END** link) {
  CHAIN_END* first = *link;
  CHAIN_END* second = first->next;
  *link = second->next;
  BoolFreeBlock(first);
  BoolFreeBlock(second);
}

}  // namespace

void OrderBoolChains(BOOL_POLYGON* p, CUT_CHAIN** open) {
  CHAIN_END* ends = nullptr;
  for (CUT_CHAIN* c = *open; c;) {
    CUT_CHAIN* next = c->next;
    c->next = nullptr;
    if (!recordChain(c, p, &ends)) freeChain(c);
    c = next;
  }
  CUT_CHAIN* result = nullptr;
  CUT_CHAIN** tail = &result;
  int stalled = 0;
  bool swapped = false;
  while (ends) {
    if (stalled == kStalledPairingPasses) BoolFail(nullptr);
    // The first adjacent pair of ends of one chain: nothing lies between
    // them along the boundary.
    CHAIN_END** link = &ends;
    while (*link && (*link)->next && (*link)->chain != (*link)->next->chain) link = &(*link)->next;
    if (*link && (*link)->next) {
      *tail = (*link)->chain;
      tail = &(*tail)->next;
      dropPair(link);
      stalled = 0;
      continue;
    }
    ++stalled;
    // Ends at one boundary point may come in either order: swap a tie.
    if (!swapped && ends->next && std::fabs(ends->key - ends->next->key) < EPS) {
      CHAIN_END* second = ends->next;
      ends->next = second->next;
      second->next = ends;
      ends = second;
      swapped = true;
      continue;
    }
    swapped = false;
    for (CHAIN_END** at = &ends->next; *at && (*at)->next; at = &(*at)->next) {
      CHAIN_END* x = *at;
      CHAIN_END* y = x->next;
      if (std::fabs(x->key - y->key) < EPS) {
        x->next = y->next;
        y->next = x;
        *at = y;
        break;
      }
    }
  }
  *open = result;
}
