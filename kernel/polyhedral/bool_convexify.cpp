// Convexification of polygon solids: every polygon that is not convex is
// replaced by convex pieces.
//
// A piece is cut off along the extension of the edge that enters a reflex
// corner, up to the first edge the extension meets.  The `across` links
// stay mutual: the solid is linked once, the pieces take over the links of
// the polygon they split (each edge's link goes to the piece now holding
// that edge), and where a cut ends inside an edge the polygon across gets a
// vertex there, so the shared edge still matches on both sides.  A ring
// turned to agree with its plane keeps its plane, and its links move with
// their edges as its tags and flags do.
#include <cmath>
#include <cstring>
#include <vector>

#include "boolsolid.h"

namespace {

constexpr const char* kProgressText = "Convexification";
// Turns with a shorter cross product of unit directions are no turns.
constexpr double kNoTurn = 0.0001;
// Ray and edge meet when their closest points are this many EPS apart.
constexpr double kMeetFactor = 10;

void direction(double out[3], const BOOL_VERTEX* a, const BOOL_VERTEX* b) {
  for (int k = 0; k < 3; ++k) out[k] = b->point[k] - a->point[k];
  NormalizeBoolVector(out);
}

// The cross product of the unit directions into and out of v->next.
void turnAt(const BOOL_VERTEX* v, double c[3]) {
  double u1[3], u2[3];
  direction(u1, v, v->next);
  direction(u2, v->next, v->next->next);
  BoolCross(c, u1, u2);
}

// Reverses the ring; every vertex takes the tag, flags and link of the edge
// that now leaves it.
void turnRing(BOOL_POLYGON* p) {
  std::vector<std::pair<BOOL_VERTEX*, BOOL_POLYGON*>> links;
  ForBoolRing(p->ring, [&](BOOL_VERTEX* v) { links.push_back({v->next, v->across}); });
  InvertBoolPolygon(p);
  for (const auto& [v, across] : links)
    if (v) v->across = across;
}

BOOL_VERTEX* copyVertex(const BOOL_VERTEX* v, bool withLink, BOOL_VERTEX* next) {
  BOOL_VERTEX* c = NewBoolVertex(v->tag, v->flags, withLink ? v->across : nullptr, next);
  std::memcpy(c->point, v->point, sizeof c->point);
  std::memcpy(c->normal, v->normal, sizeof c->normal);
  return c;
}

BOOL_VERTEX* vertexAt(const double h[3], BOOL_VERTEX* next) {
  BOOL_VERTEX* v = NewBoolVertex(0, 0, nullptr, next);
  std::memcpy(v->point, h, sizeof v->point);
  return v;
}

// Whether p lies on the segment a b within EPS (not the looser on-segment
// tolerance: an edge may be shorter than that).
bool onSegment(const double p[3], const double a[3], const double b[3]) {
  double d[3], w[3];
  for (int k = 0; k < 3; ++k) d[k] = b[k] - a[k], w[k] = p[k] - a[k];
  const double len2 = BoolDot(d, d);
  if (len2 < EPS * EPS) return BoolSamePoint(p, a);
  const double t = BoolDot(w, d) / len2;
  const double slack = EPS / std::sqrt(len2);
  return t >= -slack && t <= 1 + slack && BoolDistanceToLine(p, a, d) < EPS;
}

// Whether the edge's midpoint lies on one of the ring's edges.
bool holdsEdge(const BOOL_POLYGON* p, const BOOL_VERTEX* z) {
  double m[3];
  for (int k = 0; k < 3; ++k) m[k] = (z->point[k] + z->next->point[k]) / 2;
  const BOOL_VERTEX* v = p->ring;
  do {
    if (onSegment(m, v->point, v->next->point)) return true;
    v = v->next;
  } while (v != p->ring);
  return false;
}

// A link to q becomes a link to whichever of a and b holds the edge.
void relink(BOOL_VERTEX* z, const BOOL_POLYGON* q, BOOL_POLYGON* a, BOOL_POLYGON* b) {
  if (z->across == q && z->next) z->across = holdsEdge(a, z) ? a : b;
}

void relinkAround(BOOL_POLYGON* piece, const BOOL_POLYGON* q, BOOL_POLYGON* a, BOOL_POLYGON* b) {
  ForBoolRing(piece->ring, [&](BOOL_VERTEX* v) {
    relink(v, q, a, b);
    BOOL_POLYGON* n = v->across;
    if (n && n != a && n != b && n != q) ForBoolRing(n->ring, [&](BOOL_VERTEX* z) { relink(z, q, a, b); });
  });
}

BOOL_VERTEX* vertexBefore(BOOL_VERTEX* x) {
  BOOL_VERTEX* p = x;
  while (p->next != x) p = p->next;
  return p;
}

// Gives n, across e's edge, a vertex at h on the shared edge; answers it.
BOOL_VERTEX* splitAcross(BOOL_POLYGON* n, const BOOL_VERTEX* e, const double h[3]) {
  BOOL_VERTEX* x = nullptr;
  ForBoolRing(n->ring, [&](BOOL_VERTEX* v) {
    if (!x && BoolSamePoint(v->point, e->point) && !BoolSamePoint(v->next->point, e->point)) x = v;
  });
  if (!x) return nullptr;
  // The shared edge leaves x when it runs towards h, else it enters x.
  BOOL_VERTEX* from = onSegment(h, x->point, x->next->point) ? x : vertexBefore(x);
  BOOL_VERTEX* nv = vertexAt(h, from->next);
  nv->tag = from->tag;
  nv->flags = from->flags;
  nv->across = from->across;
  BlendVertexNormal(nv, from, from->next);
  from->next = nv;
  return nv;
}

// The working copy of p: links to p become links to it, on its own vertices
// and on its neighbours'.
BOOL_POLYGON* workingCopy(BOOL_POLYGON* p) {
  BOOL_VERTEX* ring = CopyBoolRingLinked(p->ring);
  BOOL_POLYGON* w = NewBoolPolygon(p->tag, 0, ring, nullptr);
  std::memcpy(w->plane, p->plane, sizeof w->plane);
  w->source = p->source;
  ForBoolRing(ring, [&](BOOL_VERTEX* v) {
    if (v->across == p) v->across = w;
    else if (BOOL_POLYGON* n = v->across)
      ForBoolRing(n->ring, [&](BOOL_VERTEX* z) {
        if (z->across == p) z->across = w;
      });
  });
  return w;
}

BOOL_POLYGON* pieceOf(const BOOL_POLYGON* q, BOOL_VERTEX* ring) {
  BOOL_POLYGON* piece = NewBoolPolygon(q->tag, 0, ring, nullptr);
  std::memcpy(piece->plane, q->plane, sizeof piece->plane);
  piece->source = q->source;
  return piece;
}

}  // namespace

void CopyPoint3D(POINT3D* dst, const POINT3D* src) { *dst = *src; }

int BoolPointInRing(const BOOL_VERTEX* v, const BOOL_POLYGON* p) {
  bool found = false;
  ForBoolRing(p->ring, [&](BOOL_VERTEX* r) { found = found || BoolSamePoint(r->point, v->point); });
  return found;
}

int BoolIsConvex(BOOL_POLYGON* p) {
  if (p->flags & kBoolConvex) return 1;
  double s0 = 0;
  bool convex = true;
  ForBoolRing(p->ring, [&](BOOL_VERTEX* v) {
    double c[3];
    turnAt(v, c);
    if (!convex || BoolLength(c) < kNoTurn) return;
    const double s = BoolDot(c, p->plane);
    if (s0 == 0) s0 = s;
    else if (s * s0 < 0) convex = false;
  });
  if (!convex) {
    p->flags &= uint8_t(~kBoolConvex);
    return 0;
  }
  p->flags |= kBoolConvex;
  if (s0 < 0) turnRing(p);
  return 1;
}

void BoolOrientRing(BOOL_POLYGON* p) {
  // Newell's normal turns with the ring: against the plane's normal, the
  // ring is reversed and the plane kept.
  double n[3];
  if (BoolRingNormal(p->ring, n) && BoolDot(n, p->plane) < 0) turnRing(p);
}

BOOL_VERTEX* BoolRayHit(BOOL_POLYGON* q, BOOL_VERTEX* r, const double d[3], double hit[3]) {
  BOOL_VERTEX* best = nullptr;
  double bestT = HUGE_VAL;
  ForBoolRing(q->ring, [&](BOOL_VERTEX* e) {
    if (e == r || e->next == r) return;
    double ed[3];
    for (int k = 0; k < 3; ++k) ed[k] = e->next->point[k] - e->point[k];
    if (BoolDistanceToLine(r->point, e->point, ed) <= EPS) return;
    double onRay[3], onEdge[3], t = 0, u = 0;
    if (!BoolClosestPoints(r->point, d, e->point, ed, onRay, &t, onEdge, &u)) return;
    if (BoolDistance(onRay, onEdge) >= kMeetFactor * EPS || t <= EPS || t >= bestT) return;
    if (u < -EPS || u > 1 + EPS) return;
    bestT = t;
    best = e;
    std::memcpy(hit, onEdge, 3 * sizeof(double));
  });
  return best;
}

int BoolSplitAt(BOOL_POLYGON* q, BOOL_VERTEX* v, BOOL_POLYGON** a, BOOL_POLYGON** b) {
  BOOL_VERTEX* r = v->next;
  double d[3], h[3];
  for (int k = 0; k < 3; ++k) d[k] = r->point[k] - v->point[k];
  BOOL_VERTEX* e = BoolRayHit(q, r, d, h);
  if (!e || e == r || e->next == r) return 0;
  // r' leads r's old edge, so it keeps r's link; r leads the cut.
  BOOL_VERTEX* rCopy = copyVertex(r, true, r->next);
  r->flags |= kBoolBridgeEdge;
  BOOL_VERTEX* h1 = nullptr;
  BOOL_VERTEX* cutInA = nullptr;  // leads A's side of the cut
  BOOL_VERTEX* nv = nullptr;
  BOOL_POLYGON* n = e->across;
  if (BoolSamePoint(h, e->next->point)) {
    BOOL_VERTEX* x = e->next;
    h1 = copyVertex(x, true, x->next);
    x->next = rCopy;
    x->flags |= kBoolBridgeEdge;
    cutInA = x;
  } else if (BoolSamePoint(h, e->point)) {
    h1 = copyVertex(e, true, e->next);
    e->next = rCopy;
    e->flags |= kBoolBridgeEdge;
    cutInA = e;
  } else {
    h1 = copyVertex(e, true, e->next);
    std::memcpy(h1->point, h, sizeof h1->point);
    BlendVertexNormal(h1, e, e->next);
    BOOL_VERTEX* h2 = vertexAt(h, rCopy);
    std::memcpy(h2->normal, h1->normal, sizeof h2->normal);
    h2->flags = kBoolBridgeEdge;
    e->next = h2;
    cutInA = h2;
    if (n) nv = splitAcross(n, e, h);
  }
  r->next = h1;
  *a = pieceOf(q, rCopy);
  *b = pieceOf(q, h1);
  cutInA->across = *b;
  r->across = *a;
  // The half of the neighbour's edge along A's side of the cut links to A.
  if (nv) nv->across = holdsEdge(*a, nv) ? *a : *b;
  relinkAround(*a, q, *a, *b);
  relinkAround(*b, q, *a, *b);
  q->ring = nullptr;
  return 1;
}

BOOL_POLYGON* BoolSplitConcave(BOOL_POLYGON* p) {
  BoolOrientRing(p);
  std::vector<BOOL_POLYGON*> work = {workingCopy(p)};
  BOOL_POLYGON* result = nullptr;
  BOOL_POLYGON** tail = &result;
  while (!work.empty()) {
    BOOL_POLYGON* q = work.back();
    work.pop_back();
    bool split = false;
    BOOL_VERTEX* v = q->ring;
    do {
      double c[3];
      turnAt(v, c);
      BOOL_POLYGON *a = nullptr, *b = nullptr;
      if (BoolLength(c) >= kNoTurn && BoolDot(c, q->plane) < 0 && BoolSplitAt(q, v, &a, &b)) {
        work.push_back(a);
        work.push_back(b);
        split = true;
        break;
      }
      v = v->next;
    } while (v != q->ring);
    if (split) continue;
    q->flags |= kBoolConvex;
    *tail = q;
    tail = &q->next;
  }
  return result;
}

void ConvexifyBoolSolid(BOOL_SOLID* s) {
  if (s->kind == kBoolContours) return;
  int total = 0;
  for (BOOL_POLYGON* p = s->polygons; p; p = p->next) ++total;
  const BoolProgress progress(kProgressText, total, 1);
  bool linked = false;
  int step = 0;
  BOOL_POLYGON** link = &s->polygons;
  while (BOOL_POLYGON* p = *link) {
    progress.step(step++);
    if (BoolIsConvex(p)) {
      link = &p->next;
      continue;
    }
    // Linked once: the pieces take over the links of what they split.
    if (!linked) LinkBoolEdges(s);
    linked = true;
    BOOL_POLYGON* pieces = BoolSplitConcave(p);
    CleanBoolRings(&pieces);
    BOOL_POLYGON* after = p->next;
    p->ring = nullptr;
    if (!pieces) {
      *link = after;
      continue;
    }
    *link = pieces;
    BOOL_POLYGON* last = LastBoolPolygon(pieces);
    last->next = after;
    link = &last->next;
  }
}
