// Splitting a polygon solid along its cuts and classifying the pieces.
//
// Each cut polygon is cut along its open chains in nesting order; a cut-off
// piece is kept or dropped by the side of the crossing polygon's plane on
// which it lies, and the rest of the polygon by the last chain's verdict.
// Closed chains then become holes or islands of the kept pieces.  The
// verdict spreads from the kept pieces across the edges of their original
// rings to the polygons no cut reached (a flood fill with an explicit
// stack: each polygon is queued once).  Shells that no cut reaches at all
// get their verdict from a ray cast against the other solid when that is
// closed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "boolsolid.h"

namespace {

BOOL_CUT* lastCut(BOOL_CUT* c) {
  while (c && c->next) c = c->next;
  return c;
}

BOOL_VERTEX* ringPredecessor(BOOL_VERTEX* v) {
  BOOL_VERTEX* p = v;
  while (p->next != v) p = p->next;
  return p;
}

// How far a point that BoolPointOnSegment puts on v's edge lies off it: 0
// at an end (code 1 or 2), else its distance to the edge's line.  Within
// the on-segment tolerance of a corner a point lies on both edges there;
// the one it lies on is the nearer.
double offEdge(const double point[3], const BOOL_VERTEX* v, int on) {
  if (on != 3) return 0;
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = v->next->point[k] - v->point[k];
  return BoolDistanceToLine(point, v->point, d);
}

// From `from` on round p's ring, the edge holding the point (codes allowed
// by `accepts`) that it lies nearest to, the first of equals; vertices at
// `skip` (when given) are passed over.  The walk stops at the end of an
// open chain (*open set when nothing held the point before it).  Null when
// no edge holds it.
template <class Accepts>
BOOL_VERTEX* nearestEdge(BOOL_VERTEX* from, const double point[3], const double* skip, Accepts&& accepts,
                         bool* open = nullptr) {
  BOOL_VERTEX* best = nullptr;
  double bestOff = 0;
  BOOL_VERTEX* v = from;
  if (v) do {
      if (!v->next) {
        if (open && !best) *open = true;
        return best;
      }
      if (!skip || !BoolSamePoint(v->point, skip)) {
        const int on = BoolPointOnSegment(point, v->point, v->next->point);
        if (accepts(on)) {
          const double off = offEdge(point, v, on);
          if (!best || off < bestOff) {
            best = v;
            bestOff = off;
          }
        }
      }
      v = v->next;
    } while (v != from);
  return best;
}

// The edge of p holding the point within the on-segment tolerance.
BOOL_VERTEX* edgeHolding(BOOL_POLYGON* p, const double point[3]) {
  return nearestEdge(p->ring, point, nullptr, [](int on) { return on != 0; });
}

// Where the intersection curve runs along an edge closer than the
// on-segment tolerance, the chaining drops its cuts there as boundary cuts,
// and the chain stops short of the edge by less than that tolerance.  Such
// an end is given the edge it lies on, so that the chain still divides p;
// left loose, the ordering would drop the chain and p would pass for whole,
// a bridge for the propagation across the curve.
void attachLooseEnds(BOOL_POLYGON* p, CUT_CHAIN* open) {
  for (CUT_CHAIN* c = open; c; c = c->next) {
    BOOL_CUT* f = c->cuts;
    BOOL_CUT* l = lastCut(f);
    if (!f->edgeA) f->edgeA = edgeHolding(p, f->a);
    if (!l->edgeB) l->edgeB = edgeHolding(p, l->b);
  }
}

BOOL_POLYGON* pieceOf(const BOOL_POLYGON* p, BOOL_VERTEX* ring) {
  BOOL_POLYGON* piece = NewBoolPolygon(0, p->flags & kBoolCoplanar, ring, nullptr);
  std::memcpy(piece->plane, p->plane, sizeof piece->plane);
  piece->flags |= p->flags & kBoolPlaneSet;
  return piece;
}

void dropCuts(CUT_CHAIN* c) {
  FreeBoolCuts(c->cuts);
  c->cuts = nullptr;
}

// The vertex whose edge holds f.a at its end or strictly inside.
BOOL_VERTEX* chainStart(BOOL_POLYGON* p, const BOOL_CUT* f, const BOOL_CUT* l) {
  if (BOOL_VERTEX* v = nearestEdge(p->ring, f->a, nullptr, [](int on) { return on == 2 || on == 3; })) return v;
  return l->edgeA ? l->edgeA : p->ring;
}

// From s on, the vertex off f.a whose edge holds l.b.
BOOL_VERTEX* chainEnd(BOOL_VERTEX* s, const BOOL_CUT* f, const BOOL_CUT* l, int status) {
  if (status == 1 || !s) return l->edgeB;
  bool open = false;
  BOOL_VERTEX* v = nearestEdge(s, l->b, f->a, [](int on) { return on != 0; }, &open);
  if (open) return l->edgeB;
  return v ? v : s;
}

// The side of the crossing polygon's plane on which the bulk of p lies: that
// of its vertex farthest from the plane.  A chain along p's edges may clip a
// corner lying a hair across the plane, and the first vertex off the plane
// may be that corner.
int bulkOnSide(const BOOL_POLYGON* p, const BOOL_POLYGON* other, int side) {
  double far = 0;
  ForBoolRing(p->ring, [&](BOOL_VERTEX* v) {
    const double d = BoolDot(other->plane, v->point) + other->plane[3];
    if (std::fabs(d) > std::fabs(far)) far = d;
  });
  if (std::fabs(far) < EPS) return side == 0;
  return side == 0 ? far <= 0 : far > 0;
}

}  // namespace

// ---- one polygon along one chain -------------------------------------------------

BOOL_POLYGON* SplitBoolPolygon(BOOL_POLYGON* p, CUT_CHAIN* c, int side, int* status) {
  BOOL_CUT* f = c->cuts;
  BOOL_CUT* l = lastCut(f);
  int exact;
  BOOL_VERTEX *x, *y;
  if (BoolCutsOnEdges(f, p, &exact)) *status = 1;
  else *status = !f->next && BoolLocateOnBoundary(f->a, f->b, p, &x, &y) > 0 ? 1 : 0;
  const bool onEdges = *status == 1;
  bool dropped = false;
  if (!onEdges) {
    dropped = DropEdgeCuts(c, p, kCutIsEdge | kCutIsEdgeReversed | kCutFromStartOrToEnd | kCutFromEndOrToStart);
    if (!c->cuts) return nullptr;
  }
  f = c->cuts;
  l = lastCut(f);
  BOOL_VERTEX* s = chainStart(p, f, l);
  BOOL_VERTEX* e = chainEnd(s, f, l, *status);
  if (!s || !e) BoolFail(nullptr);
  const bool alongSeam = onEdges || dropped;
  BOOL_POLYGON* nbS = side == 1 && alongSeam ? s->across : nullptr;
  BOOL_POLYGON* nbE = side == 1 && alongSeam ? e->across : nullptr;
  if (onEdges) {
    // The chain runs along p's edges, out and back along one edge when it
    // starts and ends there (the curve grazing a corner): it divides
    // nothing, and p goes whole by the side its bulk lies on.
    if (bulkOnSide(p, f->other, side)) return pieceOf(p, p->ring);
    dropCuts(c);
    return nullptr;
  }

  BOOL_VERTEX* w0 = ChainFromBoolCuts(f);
  BOOL_VERTEX* wn = BoolChainEnd(w0);
  BOOL_VERTEX* r = nullptr;  // the kept piece's chain, reversed
  BOOL_VERTEX* cutStart = nullptr;
  BOOL_VERTEX* wEnd;  // the vertex that ends the chain inside p's ring
  bool keep;
  if (s == e) {
    keep = BoolRingOnSide(wn, f->other, side);
    if (keep) r = ReverseBoolRing(w0);
    wn->next = s->next;
    wn->flags = s->flags;
    s->next = w0;
    wEnd = wn;
  } else {
    keep = BoolRingOnSide(s->next, f->other, side);
    // e and wn change places: e, with its links and bytes, ends the chain
    // at l.b; wn, holding e's old point, ends the cut-off part.
    BOOL_VERTEX* prevE = ringPredecessor(e);
    BOOL_VERTEX* prevW = w0;
    while (prevW->next != wn) prevW = prevW->next;
    BOOL_VERTEX* nxt = e->next;
    e->next = nullptr;
    double t[3];
    std::memcpy(t, e->point, sizeof t);
    std::memcpy(e->point, wn->point, sizeof t);
    std::memcpy(wn->point, t, sizeof t);
    std::memcpy(t, e->normal, sizeof t);
    std::memcpy(e->normal, wn->normal, sizeof t);
    std::memcpy(wn->normal, t, sizeof t);
    prevE->next = wn;
    prevW->next = e;
    wn->tag = e->tag;
    wn->flags = e->flags;
    wn->next = nullptr;
    cutStart = s->next;
    if (keep) r = ReverseBoolRing(w0);
    else for (BOOL_VERTEX* v = w0; v; v = v->next) v->flags = 0;
    if (!BoolSamePoint(s->point, w0->point)) {
      s->next = w0;
    } else {
      s->flags = 0;
      s->next = w0->next;
    }
    e->next = BoolSamePoint(e->point, nxt->point) ? nxt->next : nxt;
    wEnd = e;
  }

  if (alongSeam) {
    if (side == 0 && s->across && !keep) {
      BOOL_VERTEX* copy = NewBoolVertex(s->tag, s->flags, nullptr, s->next);
      std::memcpy(copy->point, s->point, sizeof copy->point);
      std::memcpy(copy->normal, s->normal, sizeof copy->normal);
      ringPredecessor(s)->next = copy;
      s = copy;
    } else if (side == 1 && !keep) {
      wEnd->flags |= kBoolWasCutRing;
    } else if (side == 1 && keep) {
      r->flags |= kBoolWasCutRing;
    }
  }
  dropCuts(c);
  p->ring = s;
  if (!keep) return nullptr;

  BOOL_VERTEX* rt = BoolChainEnd(r);
  if (alongSeam) {
    if (nbS) rt->across = nbS;
    if (nbE) r->across = nbE;
  }
  BOOL_POLYGON* piece;
  if (!cutStart) {
    rt->next = r;
    piece = pieceOf(p, r);
  } else {
    const BOOL_VERTEX* a = cutStart;
    const BOOL_VERTEX* b = w0;
    while (a && b && BoolSamePoint(a->point, b->point)) {
      a = a->next;
      b = b->next;
    }
    if (!a) {
      piece = pieceOf(p, s);
    } else {
      rt->next = cutStart;
      rt->tag = s->tag;
      rt->flags = s->flags;
      BoolChainEnd(cutStart)->next = r;
      piece = pieceOf(p, cutStart);
    }
    if (side == 0 && alongSeam) ClearAcross(piece->ring);
  }
  return piece;
}

// ---- helpers of the split ----------------------------------------------------------

void PushAcross(BOOL_POLYGON* q, BOOL_POLYGON*** stack, int* top) {
  ForBoolRing(q->ring, [&](BOOL_VERTEX* v) {
    if ((v->flags & kBoolWasCutRing) && v->across)
      AppendBoolPointer(v->across, reinterpret_cast<void***>(stack), top);
  });
}

void ClearAcross(BOOL_VERTEX* ring) {
  ForBoolRing(ring, [](BOOL_VERTEX* v) { v->across = nullptr; });
}

BOOL_SOLID* BoolSectionsSolid(CUT_CHAIN* saved) {
  BOOL_POLYGON* head = nullptr;
  BOOL_POLYGON** tail = &head;
  for (CUT_CHAIN* c = saved; c; c = c->next) {
    *tail = NewBoolPolygon(0, 0, ChainFromBoolCuts(c->cuts), nullptr);
    tail = &(*tail)->next;
  }
  FreeBoolChains(saved);
  BOOL_SOLID* s = NewBoolSolid();
  s->polygons = head;
  s->kind = kBoolContours;
  return s;
}

namespace {

// The state of one split: the result list, the propagation stack and the
// saved sections.
struct Split {
  int side;
  bool wantSections;
  BOOL_POLYGON* result = nullptr;
  BOOL_POLYGON** stack = nullptr;
  int top = -1;
  CUT_CHAIN* saved = nullptr;

  void interpolate(BOOL_POLYGON* q, BOOL_POLYGON* tmpl) {
    BOOL_POLYGON* next = q->next;
    q->next = nullptr;
    InterpolateBoolNormals(q, tmpl);
    q->next = next;
  }

  void keepWhole(BOOL_POLYGON* p) {
    p->flags = uint8_t((p->flags | kBoolWhole) & ~(kBoolKept | kBoolWorkMark));
  }

  // Step of one cut polygon: its pieces on the wanted side.
  void cutPolygon(BOOL_POLYGON* p) {
    CUT_CHAIN *closed, *open;
    ChainBoolCuts(p, &closed, &open);
    if (!closed && !open) return;
    if (wantSections) {
      for (CUT_CHAIN* c = open; c; c = c->next) SaveBoolChain(c->cuts, &saved);
      for (CUT_CHAIN* c = closed; c; c = c->next) SaveBoolChain(c->cuts, &saved);
    }
    BOOL_POLYGON* tmpl = NewBoolPolygon(1, p->flags, CopyBoolRing(p->ring), nullptr);
    std::memcpy(tmpl->plane, p->plane, sizeof tmpl->plane);
    tmpl->flags &= uint8_t(~kBoolBoxValid);

    BOOL_POLYGON* pieces = p;
    if (open) {
      pieces = splitOpen(p, open, tmpl);
      if (!pieces && !closed) return;
    }
    pieces = holes(p, pieces, closed, tmpl);
    result = AppendBoolPolygons(pieces, result);
  }

  BOOL_POLYGON* splitOpen(BOOL_POLYGON* p, CUT_CHAIN* open, BOOL_POLYGON* tmpl) {
    attachLooseEnds(p, open);
    OrderBoolChains(p, &open);
    if (!open) {
      keepWhole(p);
      return nullptr;
    }
    int status = -1;
    BOOL_POLYGON* pieces = nullptr;
    BOOL_POLYGON* piece = nullptr;
    while (open) {
      piece = SplitBoolPolygon(p, open, side, &status);
      if (piece && BoolRingCount(piece->ring) > 2) {
        std::memcpy(piece->plane, tmpl->plane, sizeof piece->plane);
        BoolPolygonBox(piece);
        piece->next = pieces;
        pieces = piece;
        PushAcross(piece, &stack, &top);
      }
      if (!piece || BoolRingsDiffer(piece->ring, p->ring) == 1) {
        CUT_CHAIN* used = open;
        open = used->next;
        used->next = nullptr;
        FreeBoolChains(used);
      } else {
        FreeBoolChains(open);
        open = nullptr;
      }
    }
    if (!piece && status == 0) {
      std::memcpy(p->plane, tmpl->plane, sizeof p->plane);
      p->flags &= uint8_t(~kBoolBoxValid);
      BoolPolygonBox(p);
      p->next = pieces;
      pieces = p;
      PushAcross(p, &stack, &top);
      p->flags = uint8_t((p->flags | kBoolKept) & ~kBoolConvex);
    }
    InterpolateBoolNormals(pieces, tmpl);
    return pieces;
  }

  // Closed chains: each goes to the first piece around it, or to a polygon
  // of its own; then every piece with loops makes its holes and islands.
  BOOL_POLYGON* holes(BOOL_POLYGON* p, BOOL_POLYGON* pieces, CUT_CHAIN* closed, BOOL_POLYGON* tmpl) {
    for (BOOL_POLYGON* q = pieces; q; q = q->next) q->cuts = nullptr;
    while (closed) {
      CUT_CHAIN* c = closed;
      closed = c->next;
      c->next = nullptr;
      BOOL_POLYGON* owner = nullptr;
      for (BOOL_POLYGON* q = pieces; q && !owner; q = q->next)
        if (q->ring && BoolPointCrossings(q, c->cuts->a, 0) % 2 == 1) owner = q;
      if (!owner) {
        owner = NewBoolPolygon(1, tmpl->flags, CopyBoolRing(tmpl->ring), pieces);
        std::memcpy(owner->plane, tmpl->plane, sizeof owner->plane);
        owner->flags &= uint8_t(~kBoolBoxValid);
        pieces = owner;
      }
      // Appended, so that the loops keep their order.
      CUT_CHAIN** link = reinterpret_cast<CUT_CHAIN**>(&owner->cuts);
      while (*link) link = &(*link)->next;
      *link = c;
    }
    BOOL_POLYGON** link = &pieces;
    while (BOOL_POLYGON* q = *link) {
      auto* loops = static_cast<CUT_CHAIN*>(q->cuts);
      if (!loops) {
        // The polygon itself, left without loops or cuts (its loops lay in
        // none of it): not a piece; the propagation decides on it.
        if (q == p && !(p->flags & kBoolKept)) {
          *link = q->next;
          keepWhole(p);
          continue;
        }
        link = &q->next;
        continue;
      }
      q->cuts = nullptr;
      q->flags &= uint8_t(~kBoolWorkMark);
      const int n = BoolMakeHoles(q, loops, side);
      BOOL_POLYGON* first = q;
      if (q->flags & kBoolWorkMark) {
        *link = q->next;
        first = q->next;
      } else {
        link = &q->next;
      }
      BOOL_POLYGON* made = first;
      for (int i = 0; i < n; ++i, made = made->next) {
        PushAcross(made, &stack, &top);
        interpolate(made, tmpl);
      }
      // Continue after the polygons made.
      if (n > 0) {
        BOOL_POLYGON* lastMade = first;
        for (int i = 1; i < n; ++i) lastMade = lastMade->next;
        link = &lastMade->next;
      }
    }
    return pieces;
  }

  void propagate() {
    while (top >= 0) {
      BOOL_POLYGON* q = stack[top--];
      if (!(q->flags & kBoolWhole) || (q->flags & kBoolKept)) continue;
      // A polygon lying in a plane of the other solid is not cut by the
      // polygons it shares that plane with, and a cut along its edge where a
      // face of the other solid only touches it may be missing: the verdict
      // does not pass through it.  The booleans make its region apart.
      if (q->flags & kBoolCoplanar) continue;
      q->flags |= kBoolKept;
      ForBoolRing(q->ring, [&](BOOL_VERTEX* v) {
        BOOL_POLYGON* n = v->across;
        if (n && (n->flags & kBoolWhole) && !(n->flags & (kBoolKept | kBoolWorkMark))) {
          n->flags |= kBoolWorkMark;
          AppendBoolPointer(n, reinterpret_cast<void***>(&stack), &top);
        }
      });
      q->next = result;
      result = q;
    }
  }
};

// The plane of a t that is one flat sheet (every polygon in the first
// one's plane), else null.  Such a t, a cutting plane, has an inside: the
// side its normal turns away from.
const double* sheetPlane(const BOOL_SOLID* t) {
  const BOOL_POLYGON* first = t->polygons;
  if (!first) return nullptr;
  for (const BOOL_POLYGON* q = first; q; q = q->next)
    for (int k = 0; k < 4; ++k)
      if (!(std::fabs(q->plane[k] - first->plane[k]) < EPS)) return nullptr;
  return first->plane;
}

// Keeps whole every shell of orig (polygons joined across their edges)
// that no cut reached and that lies on the wanted side of t, when t is
// closed (-1: not known yet; t's edges are then linked to find out, and
// only when such a shell exists) or one flat sheet.  The shells are walked over whole polygons not kept, marked with
// kBoolWorkMark, which after the propagation only kept polygons carry.
void classifyUnreached(Split& split, const std::vector<BOOL_POLYGON*>& orig, BOOL_SOLID* t, int closed) {
  std::vector<BOOL_POLYGON*> shell, todo;
  auto open = [](const BOOL_POLYGON* q) { return (q->flags & (kBoolWhole | kBoolKept | kBoolWorkMark)) == kBoolWhole; };
  for (BOOL_POLYGON* first : orig) {
    if (!open(first)) continue;
    shell.clear();
    todo.assign(1, first);
    first->flags |= kBoolWorkMark;
    bool reached = false;
    while (!todo.empty()) {
      BOOL_POLYGON* q = todo.back();
      todo.pop_back();
      shell.push_back(q);
      ForBoolRing(q->ring, [&](BOOL_VERTEX* v) {
        BOOL_POLYGON* n = v->across;
        if (!n) return;
        if (!(n->flags & kBoolWhole) || (n->flags & kBoolKept)) reached = true;
        else if (open(n)) {
          n->flags |= kBoolWorkMark;
          todo.push_back(n);
        }
      });
    }
    if (reached) continue;
    if (closed < 0) closed = LinkBoolEdges(t);
    const double* sheet = closed ? nullptr : sheetPlane(t);
    if (!closed && !sheet) return;
    double probe[3];
    BoolPolygonInnerPoint(first, probe);
    const bool in = sheet ? BoolDot(sheet, probe) + sheet[3] < 0 : BoolSolidContains(t, probe) != 0;
    if (in != (split.side == 0)) continue;
    for (BOOL_POLYGON* q : shell) {
      q->flags = uint8_t((q->flags | kBoolKept) & ~kBoolWorkMark);
      q->next = split.result;
      split.result = q;
    }
  }
}

// A copy of p as CopyBoolPolygons makes it: ring, tag, flags without the
// box, plane; no links, cuts or source.
BOOL_POLYGON* uncutCopy(const BOOL_POLYGON* p, uint8_t flags) {
  BOOL_POLYGON* c = NewBoolPolygon(p->tag, uint8_t(flags & ~kBoolBoxValid), CopyBoolRing(p->ring), nullptr);
  std::memcpy(c->plane, p->plane, sizeof c->plane);
  return c;
}

// S's polygons before the split.  S keeps, in list order, its whole
// polygons that the result does not own, made to look like copies (flags
// as they were without the box, no links, no source), and copies of the
// others: the cut ones copied before the split, the kept ones after it.
// Only what the result takes is copied: a copy of all of S would be the
// larger part of a split's memory.  After a failure the result owns nothing.
struct Uncut {
  std::vector<BOOL_POLYGON*> list;
  std::vector<uint8_t> flags;                            // as the split found them
  std::vector<std::pair<size_t, BOOL_POLYGON*>> copies;  // of the cut ones, by index

  explicit Uncut(BOOL_POLYGON* first) {
    for (BOOL_POLYGON* p = first; p; p = p->next) {
      if (p->cuts) copies.emplace_back(list.size(), uncutCopy(p, p->flags));
      list.push_back(p);
      flags.push_back(p->flags);
    }
  }
  bool wasCut(size_t i) const {
    const auto at = std::lower_bound(copies.begin(), copies.end(), std::make_pair(i, (BOOL_POLYGON*)nullptr));
    return at != copies.end() && at->first == i;
  }
  BOOL_POLYGON* polygons(bool resultOwnsKept) {
    BOOL_POLYGON* head = nullptr;
    BOOL_POLYGON** tail = &head;
    auto copy = copies.begin();
    for (size_t i = 0; i < list.size(); ++i) {
      BOOL_POLYGON* p = list[i];
      BOOL_POLYGON* q;
      if (copy != copies.end() && copy->first == i) {
        q = (copy++)->second;
      } else if (resultOwnsKept && (p->flags & kBoolKept)) {
        q = uncutCopy(p, flags[i]);
      } else {
        q = p;
        q->flags = uint8_t(flags[i] & ~kBoolBoxValid);
        q->source = nullptr;
        ClearAcross(q->ring);
      }
      *tail = q;
      tail = &q->next;
    }
    *tail = nullptr;
    return head;
  }
};

BOOL_SOLID* splitSolid(BOOL_SOLID* s, int side, int wantSections, BOOL_SOLID** sections, BOOL_SOLID* t,
                       int tClosed) {
  Uncut uncut(s->polygons);
  std::vector<BOOL_POLYGON*>& list = uncut.list;
  for (BOOL_POLYGON* p : list) {
    if (!p->cuts) {
      p->flags = uint8_t((p->flags | kBoolWhole) & ~(kBoolKept | kBoolWorkMark));
    } else {
      p->flags &= uint8_t(~kBoolWhole);
      ForBoolRing(p->ring, [](BOOL_VERTEX* v) { v->flags |= kBoolWasCutRing; });
    }
  }
  Split split{side, wantSections != 0};
  try {
    for (BOOL_POLYGON* p : list) {
      p->next = nullptr;
      if (p->flags & kBoolWhole) continue;
      split.cutPolygon(p);
    }
    split.propagate();
    if (t) classifyUnreached(split, list, t, tClosed);
  } catch (const BoolFailure&) {
    // S stays usable after a failed split too; the failure goes on to the
    // guard it was thrown to.
    s->polygons = uncut.polygons(false);
    throw;
  }
  s->polygons = uncut.polygons(true);
  for (size_t i = list.size(); i-- > 0;)
    if (!(list[i]->flags & kBoolKept) && uncut.wasCut(i)) FreeBoolPolygon(list[i]);
  CleanBoolRings(&split.result);
  FreeBoolBlock(split.stack);
  BOOL_SOLID* out = BoolSolidFromPolygons(split.result);
  if (wantSections && sections) *sections = BoolSectionsSolid(split.saved);
  else FreeBoolChains(split.saved);
  return out;
}

BOOL_SOLID* oneSide(BOOL_SOLID* s, BOOL_SOLID* t, BOOL_SOLID** sections, int side) {
  if (sections) *sections = nullptr;
  LinkBoolEdges(s);
  // An empty solid crosses nothing (and an empty T contains nothing).
  const int crossed = s->polygons && t->polygons ? IntersectBoolSolids(s, t) : 0;
  if (crossed) return splitSolid(s, side, sections != nullptr, sections, t, -1);
  // Every shell is unreached: a closed T decides by containment.
  if (!LinkBoolEdges(t)) return side == 0 ? nullptr : CopyBoolSolid(nullptr, s);
  BOOL_SOLID* out = splitSolid(s, side, 0, nullptr, t, 1);
  return out->polygons ? out : nullptr;
}

}  // namespace

// ---- the split ---------------------------------------------------------------------

BOOL_SOLID* SplitBoolSolid(BOOL_SOLID* s, int side, int wantSections, BOOL_SOLID** sections) {
  return splitSolid(s, side, wantSections, sections, nullptr, 0);
}

BOOL_SOLID* BoolSolidInside(BOOL_SOLID* s, BOOL_SOLID* t, BOOL_SOLID** sections) {
  return oneSide(s, t, sections, 0);
}

BOOL_SOLID* BoolSolidOutside(BOOL_SOLID* s, BOOL_SOLID* t, BOOL_SOLID** sections) {
  return oneSide(s, t, sections, 1);
}

// ---- containment ---------------------------------------------------------------------

void BoolPolygonInnerPoint(const BOOL_POLYGON* p, double out[3]) {
  // The centroid of a convex corner's triangle; the first three vertices
  // when no corner turns with the plane.
  const BOOL_VERTEX* v = p->ring;
  const BOOL_VERTEX* best = v;
  do {
    const BOOL_VERTEX* a = v;
    const BOOL_VERTEX* b = a->next;
    if (!b || !b->next) break;
    const BOOL_VERTEX* c = b->next;
    double u[3], w[3], n[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = b->point[k] - a->point[k];
      w[k] = c->point[k] - b->point[k];
    }
    BoolCross(n, u, w);
    if (BoolDot(n, p->plane) > EPS * EPS) {
      best = a;
      break;
    }
    v = v->next;
  } while (v && v != p->ring);
  const BOOL_VERTEX* b = best->next ? best->next : best;
  const BOOL_VERTEX* c = b->next ? b->next : b;
  for (int k = 0; k < 3; ++k) out[k] = (best->point[k] + b->point[k] + c->point[k]) / 3;
}

int BoolSolidContains(const BOOL_SOLID* s, const double p[3]) {
  // A direction no mesh of ours lines up with.
  static const double kRay[3] = {0.5773502691896258 + 0.0137, 0.5773502691896258 - 0.0291,
                                 0.5773502691896258 + 0.0071};
  int crossings = 0;
  for (const BOOL_POLYGON* q = s->polygons; q; q = q->next) {
    const double denom = BoolDot(q->plane, kRay);
    if (std::fabs(denom) < 1e-12 || !q->ring) continue;
    const double tHit = -(BoolDot(q->plane, p) + q->plane[3]) / denom;
    if (tHit <= 0) continue;
    double hit[3];
    for (int k = 0; k < 3; ++k) hit[k] = p[k] + tHit * kRay[k];
    // Point in polygon, projected along the plane normal's largest axis.
    int drop = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(q->plane[k]) > std::fabs(q->plane[drop])) drop = k;
    const int i = (drop + 1) % 3, j = (drop + 2) % 3;
    bool inside = false;
    const BOOL_VERTEX* v = q->ring;
    do {
      const BOOL_VERTEX* w = v->next ? v->next : q->ring;
      if ((v->point[j] > hit[j]) != (w->point[j] > hit[j])) {
        const double x = v->point[i] + (hit[j] - v->point[j]) * (w->point[i] - v->point[i]) / (w->point[j] - v->point[j]);
        if (x > hit[i]) inside = !inside;
      }
      v = v->next;
    } while (v && v != q->ring);
    crossings += inside;
  }
  return crossings % 2;
}
