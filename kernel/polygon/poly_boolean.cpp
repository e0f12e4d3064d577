// Booleans of planar polygon sets by edge labelling: the contours of both
// sets are cut at their crossings, each edge is labelled inside, outside or
// shared with respect to the other set, and the result contours are walked
// along the labelled edges, jumping between the sets at the crossings.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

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

// ---- the run's working copies -------------------------------------------------

// Areas, contours and nodes of the run's copies of its inputs, carved in
// order from large blocks (a contour's nodes lie side by side) and freed
// together when the run ends.
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    while (blocks_) {
      Block* b = blocks_;
      blocks_ = b->next;
      Free(b);
    }
  }

  // Zeroed room for a T.
  template <class T>
  T* make() {
    static_assert(alignof(T) <= alignof(Block));
    return static_cast<T*>(take(sizeof(T)));
  }
  POLY_NODE* node(const POINT3D& p, uint32_t flags) {
    POLY_NODE* n = make<POLY_NODE>();
    n->next = n->prev = n;
    n->point = p;
    n->flags = flags;
    return n;
  }

 private:
  struct alignas(16) Block {
    Block* next;
  };
  static constexpr size_t kBlockBytes = size_t(1) << 18;

  void* take(size_t bytes) {
    bytes = (bytes + 15) & ~size_t(15);
    if (used_ + bytes > size_) {
      const size_t size = bytes > kBlockBytes ? bytes : kBlockBytes;
      auto* b = static_cast<Block*>(Alloc(1, int(sizeof(Block) + size)));
      b->next = blocks_;
      blocks_ = b;
      base_ = reinterpret_cast<char*>(b + 1);
      used_ = 0;
      size_ = size;
    }
    void* p = base_ + used_;
    used_ += bytes;
    return p;
  }

  Block* blocks_ = nullptr;
  char* base_ = nullptr;
  size_t used_ = 0, size_ = 0;
};

// ---- cutting at the crossings ------------------------------------------------

// The crossing search works on groups of consecutive edges: a tree over the
// groups' boxes prunes, single edges are tested only within groups whose
// boxes meet.  A group keeps the vertices from its first one up to the next
// group's first one, those inserted on its edges included, and its box grows
// with every insertion, so it always covers its edges' boxes.
constexpr int kGroupEdges = 8;
constexpr int kCrowdedGroup = 4 * kGroupEdges;

// An edge as it was when a pass began: its ends, its index in ring order
// from the contour's head and its group.
struct PassEdge {
  POLY_NODE* from;
  POLY_NODE* to;
  int index;
  int group;
};

// A pair of edges, first contour's and second's, whose boxes meet.
struct EdgePair {
  PassEdge f, s;
  bool operator<(const EdgePair& o) const { return f.index != o.f.index ? f.index < o.f.index : s.index < o.s.index; }
  bool operator==(const EdgePair& o) const { return f.index == o.f.index && s.index == o.s.index; }
};

bool boxesMeet(const EdgeTree::Box& a, const EdgeTree::Box& b) {
  return exhaustivePairs() || (a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax);
}

EdgeTree::Box joined(const EdgeTree::Box& a, const EdgeTree::Box& b) {
  return {lower(a.xmin, b.xmin), upper(a.xmax, b.xmax), lower(a.ymin, b.ymin), upper(a.ymax, b.ymax)};
}

// One contour during the crossing passes.
class PassContour {
 public:
  PassContour(PLINE* c, Pool* p) : contour_(c), pool_(p) { regroup(); }

  int groups() const { return boxes_.size(); }
  const EdgeTree::Box& groupBox(int g) const { return boxes_[g]; }
  const EdgeTree& tree() const { return *tree_; }

  // Calls fn(edge, box) for the edges of group g in ring order.
  template <class Fn>
  void forEdges(int g, Fn&& fn) const {
    POLY_NODE* v = start_[g];
    for (int k = 0; k < edges_[g]; ++k, v = v->next)
      fn(PassEdge{v, v->next, first_[g] + k, g}, EdgeTree::edgeBox(v->point, v->next->point));
  }

  // Ends a pass: the edges between the ends of the edges it cut are fresh,
  // each with its box; the ring indices are renumbered.  Groups crowded by
  // the insertions are formed anew, so that no search walks through a long
  // run of inserted vertices.
  void takeFresh(Scratch<PassEdge>& fresh, Scratch<EdgeTree::Box>& boxes) {
    fresh.clear();
    boxes.clear();
    auto byStart = [](const PassEdge& a, const PassEdge& b) { return a.from < b.from; };
    std::sort(cut_.data(), cut_.data() + cut_.size(), byStart);
    int kept = 0;
    for (int k = 0; k < cut_.size(); ++k)
      if (k == 0 || cut_[k].from != cut_[k - 1].from) cut_[kept++] = cut_[k];
    cut_.resize(kept);
    auto take = [&](POLY_NODE* v, int index, int group) {
      fresh.push({v, v->next, index, group});
      boxes.push(EdgeTree::edgeBox(v->point, v->next->point));
    };
    bool crowded = false;
    for (int g = 0; g < groups() && !crowded; ++g) crowded = edges_[g] > kCrowdedGroup;
    if (crowded) {
      regroup();
      // One walk round the ring, taking the edges from each cut edge's
      // start up to its end.
      POLY_NODE* v = &contour_->head;
      POLY_NODE* stop = nullptr;
      for (int i = 0; i < int(contour_->count); ++i, v = v->next) {
        if (v == stop) stop = nullptr;
        const PassEdge key{v, nullptr, 0, 0};
        const PassEdge* at = std::lower_bound(cut_.data(), cut_.data() + cut_.size(), key, byStart);
        if (at != cut_.data() + cut_.size() && at->from == v) stop = at->to == v ? nullptr : at->to;
        if (stop) take(v, i, i / kGroupEdges);
      }
    } else {
      for (int g = 0, index = 0; g < groups(); ++g) {
        first_[g] = index;
        index += edges_[g];
      }
      for (int k = 0; k < cut_.size(); ++k) {
        const PassEdge& e = cut_[k];
        int index = first_[e.group];
        for (POLY_NODE* v = start_[e.group]; v != e.from; v = v->next) ++index;
        for (POLY_NODE* v = e.from; v != e.to; v = v->next) take(v, index++, e.group);
      }
    }
    cut_.clear();
  }

  // The vertex standing for crossing x on edge e: an existing vertex within
  // kSnapTol, else a new one inserted after the vertices already inserted
  // on the edge nearer to its start.
  POLY_NODE* place(const PassEdge& e, const POINT3D& x, bool& inserted) {
    if (POLY_NODE* v = snapped(x)) return v;
    const double d = distanceXY(e.from->point, x);
    POLY_NODE* after = e.from;
    while (after->next != e.to && distanceXY(e.from->point, after->next->point) < d + kSnapTol) after = after->next;
    POLY_NODE* n = pool_->node(x, kPolyUnlabelled);
    poly_InclVertex(after, n);
    ++contour_->count;
    ++edges_[e.group];
    boxes_[e.group] = joined(boxes_[e.group], joined(EdgeTree::edgeBox(after->point, x),
                                                     EdgeTree::edgeBox(x, n->next->point)));
    tree_->grow(e.group);
    cut_.push(e);
    inserted = true;
    return n;
  }

 private:
  // Groups of kGroupEdges consecutive edges from the head, their boxes from
  // their points' extents, and the tree over them.
  void regroup() {
    tree_.reset();
    const int n = int(contour_->count);
    const int groups = (n + kGroupEdges - 1) / kGroupEdges;
    start_.resize(groups);
    boxes_.resize(groups);
    edges_.resize(groups);
    first_.resize(groups);
    POLY_NODE* v = &contour_->head;
    for (int g = 0; g < groups; ++g) {
      start_[g] = v;
      edges_[g] = std::min(kGroupEdges, n - g * kGroupEdges);
      first_[g] = g * kGroupEdges;
      // The group's points, NaN kept so the box takes the whole plane.
      float xmin = v->point.x, xmax = xmin, ymin = v->point.y, ymax = ymin;
      for (int k = 0; k < edges_[g]; ++k) {
        v = v->next;
        const float x = v->point.x, y = v->point.y;
        xmin = x < xmin || x != x ? x : xmin;
        xmax = x > xmax || x != x ? x : xmax;
        ymin = y < ymin || y != y ? y : ymin;
        ymax = y > ymax || y != y ? y : ymax;
      }
      boxes_[g] = EdgeTree::pathBox(xmin, xmax, ymin, ymax);
    }
    tree_.emplace(boxes_);
  }

  // The vertex within kSnapTol of p: the only one, else the first in ring
  // order.  Every vertex starts an edge whose box holds it with room to
  // spare, so the groups whose boxes meet p's box hold every candidate.
  POLY_NODE* snapped(const POINT3D& p) const {
    POLY_NODE* found = nullptr;
    bool several = false;
    tree_->query(EdgeTree::edgeBox(p, p), [&](int g) {
      POLY_NODE* v = start_[g];
      for (int k = 0; k < edges_[g] && !several; ++k, v = v->next) {
        if (v == found || !nearXY(v->point, p, kSnapTol)) continue;
        if (found)
          several = true;
        else
          found = v;
      }
    });
    return several ? firstInRing(p) : found;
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
  Pool* pool_;
  Scratch<POLY_NODE*> start_;     // first vertex of each group
  Scratch<EdgeTree::Box> boxes_;  // per group
  Scratch<int> edges_;            // edges per group now
  Scratch<int> first_;            // ring index of each group's first edge when the pass began
  Scratch<PassEdge> cut_;         // the edges this pass cut
  std::optional<EdgeTree> tree_;
};

void crossLink(POLY_NODE* p, POLY_NODE* q) {
  if (p->link == q && q->link == p) return;
  if (p->link || q->link) fault("Polygon boolean: a crossing vertex is met by two different vertices.");
  p->link = q;
  q->link = p;
}

// The pairs of a first pass: every first edge against the second edges whose
// boxes meet its own, in ring order of both.
void allPairs(const PassContour& f, const PassContour& s, Scratch<EdgePair>& pairs) {
  Scratch<int> hits;
  Scratch<PassEdge> fe, se;
  Scratch<EdgeTree::Box> fb, sb;
  for (int g = 0; g < f.groups(); ++g) {
    hits.clear();
    s.tree().query(f.groupBox(g), [&](int h) { hits.push(h); });
    if (hits.size() == 0) continue;
    fe.clear();
    fb.clear();
    f.forEdges(g, [&](const PassEdge& e, const EdgeTree::Box& b) {
      fe.push(e);
      fb.push(b);
    });
    se.clear();
    sb.clear();
    for (int k = 0; k < hits.size(); ++k)
      s.forEdges(hits[k], [&](const PassEdge& e, const EdgeTree::Box& b) {
        se.push(e);
        sb.push(b);
      });
    for (int i = 0; i < fe.size(); ++i)
      for (int j = 0; j < se.size(); ++j)
        if (boxesMeet(fb[i], sb[j])) pairs.push({fe[i], se[j]});
  }
}

// The fresh edges of one contour against every edge of the other whose box
// meets theirs.
void freshPairs(const Scratch<PassEdge>& fresh, const Scratch<EdgeTree::Box>& boxes, const PassContour& other,
                bool freshFirst, Scratch<EdgePair>& pairs) {
  for (int k = 0; k < fresh.size(); ++k)
    other.tree().query(boxes[k], [&](int g) {
      other.forEdges(g, [&](const PassEdge& e, const EdgeTree::Box& b) {
        if (boxesMeet(boxes[k], b)) pairs.push(freshFirst ? EdgePair{fresh[k], e} : EdgePair{e, fresh[k]});
      });
    });
}

// Cuts contours first (of b) and second (of a) at all their crossings.  A
// pass after the first looks again only at pairs with a fresh edge: two
// unchanged edges give the crossings already placed.
void intersectPair(PLINE* first, PLINE* second, Pool& pool) {
  if (boxesApart(first, second)) return;
  PassContour f(first, &pool), s(second, &pool);
  Scratch<EdgePair> pairs;
  Scratch<PassEdge> freshF, freshS;
  Scratch<EdgeTree::Box> boxesF, boxesS;
  bool crossed = false;
  allPairs(f, s, pairs);
  for (int pass = 0;; ++pass) {
    bool inserted = false;
    for (int k = 0; k < pairs.size(); ++k) {
      const EdgePair& p = pairs[k];
      POINT3D x[2];
      const int n = segmentCrossings(p.f.from->point, p.f.to->point, p.s.from->point, p.s.to->point, x);
      for (int m = 0; m < n; ++m) {
        crossed = true;
        POLY_NODE* onFirst = f.place(p.f, x[m], inserted);
        POLY_NODE* onSecond = s.place(p.s, x[m], inserted);
        crossLink(onFirst, onSecond);
      }
    }
    if (!inserted) break;
    if (pass + 1 == gPassLimit) fault("Polygon boolean: crossings do not settle.");
    f.takeFresh(freshF, boxesF);
    s.takeFresh(freshS, boxesS);
    pairs.clear();
    freshPairs(freshF, boxesF, s, true, pairs);
    freshPairs(freshS, boxesS, f, false, pairs);
    std::sort(pairs.data(), pairs.data() + pairs.size());
    pairs.resize(int(std::unique(pairs.data(), pairs.data() + pairs.size()) - pairs.data()));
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

// Appends p unless it repeats the last point within kRepeatTol: the repeats
// poly_PreContour(c, 1) would drop, dropped before they are made.
void appendPoint(PLINE* c, const POINT3D& p) {
  if (!nearXY(c->head.prev->point, p, kRepeatTol)) poly_InclVertex(c->head.prev, poly_CreateNode(&p));
}

class BooleanRun {
 public:
  BooleanRun() = default;
  BooleanRun(const BooleanRun&) = delete;
  BooleanRun& operator=(const BooleanRun&) = delete;
  ~BooleanRun() {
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
  POLYAREA* prepared(const POLYAREA* ring);
  PLINE* prepared(const PLINE* c);
  void collect(POLYAREA* ring, Keep keep);
  void takeWhole(PLINE* c, bool reversed);
  void walkAll(PLINE* c, Walk walk);
  PLINE* walkFrom(POLY_NODE* v, Walk walk);
  void split(PLINE* c);
  void file(PLINE* c);
  void placeHoles();

  Pool pool_;  // a_, b_ and the vertices inserted into them
  POLYAREA* a_ = nullptr;
  POLYAREA* b_ = nullptr;
  POLYAREA* result_ = nullptr;
  PLINE* holes_ = nullptr;
  Scratch<POLY_NODE*> passed_;
};

// The run's copy of a contour, with repeated points dropped and the box,
// count and orientation set (poly_CopyContour and poly_PreContour), every
// node unlabelled and unlinked.
PLINE* BooleanRun::prepared(const PLINE* src) {
  PLINE* c = pool_.make<PLINE>();
  poly_IniContour(c);
  c->head.point = src->head.point;
  c->head.flags = src->head.flags;
  c->flags = src->flags;
  const POLY_NODE* kept = &c->head;
  for (const POLY_NODE* v = src->head.next; v != &src->head; v = v->next) {
    if (nearXY(v->point, kept->point, kRepeatTol)) continue;
    POLY_NODE* n = pool_.node(v->point, (v->flags & ~(kNodeRunBits | kPolyNodePassed)) | kPolyUnlabelled);
    poly_InclVertex(c->head.prev, n);
    kept = n;
  }
  poly_PreContour(c, 0);
  setLabel(c, kPolyUnlabelled);
  c->head.flags = (c->head.flags & ~(kNodeRunBits | kPolyNodePassed)) | kPolyUnlabelled;
  return c;
}

POLYAREA* BooleanRun::prepared(const POLYAREA* ring) {
  POLYAREA* out = nullptr;
  const POLYAREA* a = ring;
  do {
    POLYAREA* copy = pool_.make<POLYAREA>();
    poly_Init(copy);
    PLINE** tail = &copy->contours;
    for (const PLINE* c = a->contours; c; c = c->next) {
      *tail = prepared(c);
      tail = &(*tail)->next;
    }
    poly_M_Incl(&out, copy);
    a = a->next;
  } while (a != ring);
  return out;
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
  poly_PreContour(out, 0);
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
    poly_PreContour(piece, 0);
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
  a_ = prepared(a);
  b_ = prepared(b);
  forEachContour(b_, [&](PLINE* cb) { forEachContour(a_, [&](PLINE* ca) { intersectPair(cb, ca, pool_); }); });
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
