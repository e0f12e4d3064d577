// Booleans of planar polygon sets by edge labelling: the contours of both
// sets are cut at their crossings, each edge is labelled inside, outside or
// shared with respect to the other set, and the result contours are walked
// along the labelled edges, jumping between the sets at the crossings.
#include <cmath>
#include <cstdint>

#include "geokern/memory.h"
#include "geokern/polybool.h"
#include "polybool_internal.h"

using namespace polybool;

namespace {

// Crossing passes over one pair of contours repeat while a pass inserts a
// vertex; in practice the second pass only confirms the first.  Rounding of
// crossings to float that keeps producing new vertices is bad data.
constexpr int kMaxCrossingPasses = 8;
int gPassLimit = kMaxCrossingPasses;

// Bad data met deep inside an operation; caught by poly_Boolean.
struct PolyFault {
  const char* text;
};

[[noreturn]] void fault(const char* text) { throw PolyFault{text}; }

bool nearXY(const POINT3D& a, const POINT3D& b, double tol) {
  return std::fabs(double(a.x) - b.x) < tol && std::fabs(double(a.y) - b.y) < tol;
}

double distanceXY(const POINT3D& a, const POINT3D& b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

template <class Fn>
void forEachContour(POLYAREA* ring, Fn&& fn) {
  if (!ring) return;
  POLYAREA* a = ring;
  do {
    for (PLINE* c = a->contours; c; c = c->next) fn(c);
    a = a->next;
  } while (a != ring);
}

bool boxesApart(const PLINE* p, const PLINE* q) {
  return p->xmin > q->xmax + kSnapTol || q->xmin > p->xmax + kSnapTol || p->ymin > q->ymax + kSnapTol ||
         q->ymin > p->ymax + kSnapTol;
}

// ---- snapping a crossing to a vertex -----------------------------------------

// The vertices of one contour hashed by grid cell, so that the vertex within
// kSnapTol of a crossing is found without scanning the ring.  When several
// vertices qualify, the first in ring order is the answer.
class SnapIndex {
 public:
  explicit SnapIndex(PLINE* c) : contour_(c) {}

  POLY_NODE* find(const POINT3D& p) {
    if (!built_) build();
    const int64_t cx = cell(p.x), cy = cell(p.y);
    POLY_NODE* found = nullptr;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int e = buckets_[bucketOf(cx + dx, cy + dy)]; e >= 0; e = entries_[e].next) {
          POLY_NODE* n = entries_[e].node;
          if (!nearXY(n->point, p, kSnapTol) || n == found) continue;
          if (found) return firstInRing(p);
          found = n;
        }
    return found;
  }

  void add(POLY_NODE* n) {
    if (!built_) return;  // picked up when the index is built
    if (2 * (entries_.size() + 1) > buckets_.size()) {
      rehash(2 * buckets_.size());
    }
    insert(n);
  }

 private:
  struct Entry {
    POLY_NODE* node;
    int next;
  };
  // Cells are larger than the snapping tolerance, so a match lies in the
  // 3 x 3 cells around the crossing.  Far or non-finite coordinates share
  // clamped cells, which only costs speed.
  static constexpr double kCell = 0.001;
  static constexpr double kClamp = 1099511627776.0;  // 2^40 cells

  static int64_t cell(float v) {
    double q = std::floor(double(v) / kCell);
    if (!(q > -kClamp)) q = -kClamp;
    if (q > kClamp) q = kClamp;
    return int64_t(q);
  }
  int bucketOf(int64_t cx, int64_t cy) const {
    const uint64_t h = uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy) * 0xC2B2AE3D27D4EB4Full;
    return int((h ^ (h >> 29)) & uint64_t(buckets_.size() - 1));
  }
  void insert(POLY_NODE* n) {
    const int b = bucketOf(cell(n->point.x), cell(n->point.y));
    entries_.push({n, buckets_[b]});
    buckets_[b] = entries_.size() - 1;
  }
  void rehash(int bucketCount) {
    buckets_.resize(bucketCount);
    for (int i = 0; i < bucketCount; ++i) buckets_[i] = -1;
    const int n = entries_.size();
    for (int i = 0; i < n; ++i) {
      const int b = bucketOf(cell(entries_[i].node->point.x), cell(entries_[i].node->point.y));
      entries_[i].next = buckets_[b];
      buckets_[b] = i;
    }
  }
  void build() {
    built_ = true;
    int size = 16;
    while (size < 2 * int(contour_->count) + 2) size *= 2;
    rehash(size);
    POLY_NODE* v = &contour_->head;
    do {
      insert(v);
      v = v->next;
    } while (v != &contour_->head);
  }
  POLY_NODE* firstInRing(const POINT3D& p) const {
    POLY_NODE* v = &contour_->head;
    do {
      if (nearXY(v->point, p, kSnapTol)) return v;
      v = v->next;
    } while (v != &contour_->head);
    return nullptr;
  }

  PLINE* contour_;
  bool built_ = false;
  Scratch<int> buckets_;
  Scratch<Entry> entries_;
};

// One contour during a crossing pass: its vertices as they were when the
// pass began (edge i runs from nodes[i] to nodes[i + 1]), the vertices
// inserted since lying between those two.
struct PassContour {
  PLINE* contour;
  SnapIndex* snap;
  Scratch<POLY_NODE*> nodes;

  // The vertex standing for crossing x on edge i: an existing vertex within
  // kSnapTol, else a new one inserted after the vertices already inserted
  // on the edge nearer to its start.
  POLY_NODE* place(int i, const POINT3D& x, bool& inserted) {
    if (POLY_NODE* v = snap->find(x)) return v;
    POLY_NODE* start = nodes[i];
    POLY_NODE* end = nodes[(i + 1) % nodes.size()];
    const double d = distanceXY(start->point, x);
    POLY_NODE* after = start;
    while (after->next != end && distanceXY(start->point, after->next->point) < d + kSnapTol) after = after->next;
    POLY_NODE* n = poly_CreateNode(&x);
    n->flags = kPolyUnlabelled;
    poly_InclVertex(after, n);
    ++contour->count;
    snap->add(n);
    inserted = true;
    return n;
  }
};

void crossLink(POLY_NODE* p, POLY_NODE* q) {
  if (p->link == q && q->link == p) return;
  if (p->link || q->link) fault("Polygon boolean: a crossing vertex is met by two different vertices.");
  p->link = q;
  q->link = p;
}

// Cuts contours first (of b) and second (of a) at all their crossings.
void intersectPair(PLINE* first, PLINE* second) {
  if (boxesApart(first, second)) return;
  SnapIndex snapFirst(first), snapSecond(second);
  PassContour f{first, &snapFirst, {}}, s{second, &snapSecond, {}};
  bool crossed = false;
  for (int pass = 0;; ++pass) {
    if (pass == gPassLimit) fault("Polygon boolean: crossings do not settle.");
    collectNodes(first, f.nodes);
    collectNodes(second, s.nodes);
    const EdgeTree tree(s.nodes);
    const int nf = f.nodes.size(), ns = s.nodes.size();
    bool inserted = false;
    for (int i = 0; i < nf; ++i) {
      const POINT3D p0 = f.nodes[i]->point, p1 = f.nodes[(i + 1) % nf]->point;
      tree.query(p0, p1, [&](int j) {
        POINT3D x[2];
        const int k = segmentCrossings(p0, p1, s.nodes[j]->point, s.nodes[(j + 1) % ns]->point, x);
        for (int m = 0; m < k; ++m) {
          crossed = true;
          POLY_NODE* onFirst = f.place(i, x[m], inserted);
          POLY_NODE* onSecond = s.place(j, x[m], inserted);
          crossLink(onFirst, onSecond);
        }
      });
    }
    if (!inserted) break;
  }
  if (crossed) {
    setLabel(first, kPolyShared);
    setLabel(second, kPolyShared);
  }
}

// ---- labelling -----------------------------------------------------------------

bool insideSet(const PLINE* c, POLYAREA* other) {
  POLYAREA* a = other;
  do {
    if (a->contours && poly_ContourInContour(a->contours, c)) {
      bool inHole = false;
      for (const PLINE* h = a->contours->next; h && !inHole; h = h->next) inHole = poly_ContourInContour(h, c);
      if (!inHole) return true;
    }
    a = a->next;
  } while (a != other);
  return false;
}

void labelContour(PLINE* c, POLYAREA* other) {
  if (labelOf(c) != kPolyShared) {
    setLabel(c, insideSet(c, other) ? kPolyInside : kPolyOutside);
    return;
  }
  POLY_NODE* v = &c->head;
  do {
    const uint32_t label = labelOf(v);
    if (label == kPolyOutside || label == kPolyUnlabelled) {
      POLY_NODE* r = v->link;
      POLY_NODE* s = v->next->link;
      if (r && s && (r->next == s || s->next == r))
        setLabel(v, kPolyShared);
      else if (r)
        setLabel(v, insideCorner(r, v->next->point) ? kPolyInside : kPolyOutside);
      else if (s)
        setLabel(v, insideCorner(s, v->point) ? kPolyInside : kPolyOutside);
    }
    v = v->next;
  } while (v != &c->head);
}

// ---- collecting ----------------------------------------------------------------

// How a walk starts and where it jumps to the other contour.
enum class Walk { Union, Intersection, Difference, ReverseDifference };

// What the collection keeps of one input: the operation itself, except that
// the second input of a difference is kept where it lies inside the first,
// turned round.
enum class Keep { Union, Intersection, Difference, ReverseDifference, Xor, Split };

Keep keepOf(int op, bool second) {
  switch (op) {
    case kPolyUnion: return Keep::Union;
    case kPolyIntersection: return Keep::Intersection;
    case kPolyDifference: return second ? Keep::ReverseDifference : Keep::Difference;
    case kPolyXor: return Keep::Xor;
    default: return Keep::Split;
  }
}

// A node's label and the marks of the walks live in its low byte: cleared
// before every run, which leaves the higher marks to the callers.
constexpr uint32_t kNodeRunBits = 0xFFu;

// The shared edge from v runs on the other contour in the same / the
// opposite direction.
bool sharedSameWay(const POLY_NODE* v) {
  const POLY_NODE *r = v->link, *s = v->next->link;
  return r && s && r->next == s;
}
bool sharedOtherWay(const POLY_NODE* v) {
  const POLY_NODE *r = v->link, *s = v->next->link;
  return r && s && s->next == r;
}

bool startsWalk(const POLY_NODE* v, Walk walk) {
  const uint32_t label = labelOf(v);
  switch (walk) {
    case Walk::Union:
      return label == kPolyOutside || (label == kPolyShared && sharedSameWay(v));
    case Walk::Intersection:
      return label == kPolyInside || (label == kPolyShared && sharedSameWay(v));
    case Walk::Difference:
      return label == kPolyOutside || (label == kPolyShared && sharedOtherWay(v));
    case Walk::ReverseDifference:
      return label == kPolyInside;
  }
  return false;
}

// At a crossing node cur (walking forward or not), whether the walk goes on
// along the linked contour, and in which direction.
bool jumps(const POLY_NODE* cur, bool forward, Walk walk, bool& nextForward) {
  const POLY_NODE* r = cur->link;
  nextForward = forward;
  switch (walk) {
    case Walk::Union:
      return labelOf(cur) != kPolyOutside && labelOf(r) == kPolyOutside;
    case Walk::Intersection:
      return labelOf(r) == kPolyInside;
    case Walk::Difference:
    case Walk::ReverseDifference:
      if (forward) {
        nextForward = false;
        return labelOf(r->prev) == kPolyInside;
      }
      nextForward = true;
      return labelOf(r) == kPolyOutside || labelOf(r) == kPolyShared;
  }
  return false;
}

void markUsed(POLY_NODE* edge) {
  edge->flags |= kPolyEdgeUsed;
  if (labelOf(edge) == kPolyShared && sharedSameWay(edge)) edge->link->flags |= kPolyEdgeUsed;
}

void appendPoint(PLINE* c, const POINT3D& p) { poly_InclVertex(c->head.prev, poly_CreateNode(&p)); }

class BooleanRun {
 public:
  BooleanRun() = default;
  BooleanRun(const BooleanRun&) = delete;
  BooleanRun& operator=(const BooleanRun&) = delete;
  ~BooleanRun() {
    poly_Free(&a_);
    poly_Free(&b_);
    poly_Free(&result_);
    while (holes_) {
      PLINE* h = holes_;
      holes_ = h->next;
      poly_DelContour(&h);
    }
  }

  void run(const POLYAREA* a, const POLYAREA* b, int op);
  POLYAREA* release() {
    POLYAREA* r = result_;
    result_ = nullptr;
    return r;
  }

 private:
  void prepare(POLYAREA* ring);
  void collect(POLYAREA* ring, Keep keep);
  void takeWhole(PLINE* c, bool reversed);
  void walkAll(PLINE* c, Walk walk);
  PLINE* walkFrom(POLY_NODE* v, Walk walk);
  void split(PLINE* c);
  void file(PLINE* c);
  void placeHoles();

  POLYAREA* a_ = nullptr;
  POLYAREA* b_ = nullptr;
  POLYAREA* result_ = nullptr;
  PLINE* holes_ = nullptr;
  Scratch<POLY_NODE*> passed_;
};

void BooleanRun::prepare(POLYAREA* ring) {
  forEachContour(ring, [](PLINE* c) {
    poly_PreContour(c, 1);
    setLabel(c, kPolyUnlabelled);
    POLY_NODE* v = &c->head;
    do {
      v->flags = (v->flags & ~(kNodeRunBits | kPolyNodePassed)) | kPolyUnlabelled;
      v->link = nullptr;
      v = v->next;
    } while (v != &c->head);
  });
}

// A closed result contour: counter-clockwise starts an area, clockwise waits
// for its area.  Fewer than three vertices enclose nothing and are dropped.
void BooleanRun::file(PLINE* c) {
  if (c->count < 3) {
    poly_DelContour(&c);
    return;
  }
  if (c->flags & kPlineCounterClockwise) {
    POLYAREA* a = poly_Create();
    poly_InclContour(a, c);
    poly_M_Incl(&result_, a);
    return;
  }
  c->next = holes_;
  holes_ = c;
}

void BooleanRun::takeWhole(PLINE* c, bool reversed) {
  PLINE* copy;
  poly_CopyContour(&copy, c);
  if (reversed) poly_InvContour(copy);
  poly_PreContour(copy, 1);
  file(copy);
}

PLINE* BooleanRun::walkFrom(POLY_NODE* v, Walk walk) {
  bool forward = walk != Walk::ReverseDifference;
  POLY_NODE* const start = forward ? v : v->next;
  POLY_NODE* cur = start;
  PLINE* out = poly_NewContour(&start->point);
  passed_.clear();
  for (;;) {
    markUsed(forward ? cur : cur->prev);
    cur->flags |= kPolyNodePassed;
    passed_.push(cur);
    cur = forward ? cur->next : cur->prev;
    bool nextForward;
    if (cur->link && jumps(cur, forward, walk, nextForward)) {
      cur = cur->link;
      forward = nextForward;
    }
    // Back at the start (on either contour), or looping without it.
    if (cur == start || cur == start->link || (cur->flags & kPolyNodePassed)) break;
    if (!nearXY(cur->point, start->point, kSnapTol)) appendPoint(out, cur->point);
  }
  // The marks only guard this walk: a crossing node is passed once by each
  // result contour through it.
  for (int i = 0; i < passed_.size(); ++i) passed_[i]->flags &= ~kPolyNodePassed;
  poly_PreContour(out, 1);
  return out;
}

void BooleanRun::walkAll(PLINE* c, Walk walk) {
  POLY_NODE* v = &c->head;
  do {
    if (!(v->flags & kPolyEdgeUsed) && startsWalk(v, walk)) file(walkFrom(v, walk));
    v = v->next;
  } while (v != &c->head);
}

POLY_NODE* firstLabelled(PLINE* c, uint32_t label) {
  POLY_NODE* v = &c->head;
  do {
    if (labelOf(v) == label) return v;
    v = v->next;
  } while (v != &c->head);
  return nullptr;
}

// Open pieces between crossings.  A piece keeps its first node's label and
// runs over nodes of that label or unlabelled ones, up to and including the
// first node labelled otherwise (a piece starting on a shared edge runs over
// shared and unlabelled nodes alike).
void BooleanRun::split(PLINE* c) {
  POLY_NODE* start = firstLabelled(c, kPolyInside);
  if (!start || start == &c->head) {
    start = firstLabelled(c, kPolyOutside);
    if (!start || start == &c->head) return;
  }
  POLY_NODE* cur = start;
  do {
    const uint32_t label = labelOf(cur);
    PLINE* piece = poly_NewContour(&cur->point);
    POLY_NODE* v = cur->next;
    for (;;) {
      appendPoint(piece, v->point);
      if (v == start) break;
      const uint32_t l = labelOf(v);
      if (l != label && l != kPolyUnlabelled) break;
      v = v->next;
    }
    poly_PreContour(piece, 1);
    piece->flags |= kPlineOpenPiece;
    POLYAREA* a = poly_Create();
    a->contours = piece;
    poly_M_Incl(&result_, a);
    cur = v;
  } while (cur != start);
}

void BooleanRun::collect(POLYAREA* ring, Keep keep) {
  forEachContour(ring, [&](PLINE* c) {
    const uint32_t label = labelOf(c);
    if (label != kPolyShared) {
      const bool inside = label == kPolyInside;
      switch (keep) {
        case Keep::Union:
        case Keep::Difference:
          if (!inside) takeWhole(c, false);
          break;
        case Keep::Intersection:
          if (inside) takeWhole(c, false);
          break;
        case Keep::ReverseDifference:
          if (inside) takeWhole(c, true);
          break;
        case Keep::Xor:
          takeWhole(c, inside);
          break;
        case Keep::Split:
          takeWhole(c, false);
          break;
      }
      return;
    }
    switch (keep) {
      case Keep::Union:
        walkAll(c, Walk::Union);
        break;
      case Keep::Intersection:
        walkAll(c, Walk::Intersection);
        break;
      case Keep::Difference:
        walkAll(c, Walk::Difference);
        break;
      case Keep::ReverseDifference:
        walkAll(c, Walk::ReverseDifference);
        break;
      case Keep::Xor:
        walkAll(c, Walk::ReverseDifference);
        walkAll(c, Walk::Difference);
        break;
      case Keep::Split:
        split(c);
        break;
    }
  });
}

// poly_RingInclContour for a hole: into the innermost closed area whose
// outer contour contains it; 0 when none does.
int poly_RingInclContour(POLYAREA** ring, PLINE* c) {
  if (c->flags & kPlineCounterClockwise) {
    POLYAREA* a = poly_Create();
    poly_InclContour(a, c);
    poly_M_Incl(ring, a);
    return 1;
  }
  if (!*ring) return 0;
  POLYAREA* best = nullptr;
  POLYAREA* a = *ring;
  do {
    const PLINE* outer = a->contours;
    if (outer && !(outer->flags & kPlineOpenPiece) && poly_ContourInContour(outer, c) &&
        (!best || poly_ContourInContour(best->contours, outer)))
      best = a;
    a = a->next;
  } while (a != *ring);
  return best ? poly_InclContour(best, c) : 0;
}

void BooleanRun::placeHoles() {
  while (holes_) {
    PLINE* h = holes_;
    holes_ = h->next;
    h->next = nullptr;
    if (!poly_RingInclContour(&result_, h)) {
      poly_DelContour(&h);
      fault("Polygon boolean: a hole of the result lies outside every result area.");
    }
  }
}

void BooleanRun::run(const POLYAREA* a, const POLYAREA* b, int op) {
  poly_M_Copy0(&a_, a);
  poly_M_Copy0(&b_, b);
  prepare(a_);
  prepare(b_);
  forEachContour(b_, [&](PLINE* cb) { forEachContour(a_, [&](PLINE* ca) { intersectPair(cb, ca); }); });
  forEachContour(a_, [&](PLINE* c) { labelContour(c, b_); });
  forEachContour(b_, [&](PLINE* c) { labelContour(c, a_); });
  collect(a_, keepOf(op, false));
  collect(b_, keepOf(op, true));
  placeHoles();
}

}  // namespace

int poly_Boolean(const POLYAREA* a, const POLYAREA* b, POLYAREA** result, int op) {
  if (result) *result = nullptr;
  if (!result || !a || !b) {
    errSetStrError("Polygon boolean: missing polygon.");
    return kPolyBadData;
  }
  if (op < kPolyUnion || op > kPolySplit) {
    errSetStrError("Polygon boolean: unknown operation.");
    return kPolyBadData;
  }
  BooleanRun run;
  try {
    run.run(a, b, op);
  } catch (const PolyFault& f) {
    errSetStrError(f.text);
    return kPolyBadData;
  }
  *result = run.release();
  return kPolyOk;
}

POLYAREA* SchutteClipPoly(const POLYAREA* a, const POLYAREA* b, int op) {
  if (op < kPolyUnion || op > kPolySplit || !poly_Valid(a) || !poly_Valid(b)) return nullptr;
  POLYAREA* result = nullptr;
  return poly_Boolean(a, b, &result, op) == kPolyOk ? result : nullptr;
}

void geokernTestPolyPassLimit(int passes) { gPassLimit = passes > 0 ? passes : kMaxCrossingPasses; }
