// Booleans of planar polygon sets by edge labelling: the contours of both
// sets are cut at their crossings, each edge is labelled inside, outside or
// shared with respect to the other set, and the result contours are walked
// along the labelled edges, jumping between the sets at the crossings.
#include <algorithm>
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

// One contour during the crossing passes: its vertices as they were when the
// pass began (edge i runs from nodes[i] to nodes[i + 1]), the vertices
// inserted since lying between those two, and the edge boxes.
struct PassContour {
  PassContour(PLINE* c, Pool* p) : contour(c), pool(p) {}

  PLINE* contour;
  Pool* pool;
  // Where snapping looks: a tree over the edges starting at treeNodes (this
  // pass's or an earlier one's), a tree over the fresh edges when the former
  // is older, and the vertices inserted by this pass.
  const EdgeTree* tree = nullptr;
  const Scratch<POLY_NODE*>* treeNodes = nullptr;
  const EdgeTree* freshTree = nullptr;
  Scratch<POLY_NODE*> added;
  Scratch<int> cut;  // the edge each added vertex cuts
  Scratch<POLY_NODE*> nodes;
  Scratch<EdgeTree::Box> boxes;
  Scratch<char> fresh;  // per edge: a side of an edge cut by the last pass
  Scratch<int> freshEdges;
  Scratch<EdgeTree::Box> freshBoxes;
  // The vertices and edge boxes before the last pass.
  Scratch<POLY_NODE*> before;
  Scratch<EdgeTree::Box> beforeBoxes;
  Scratch<int> now;  // for each vertex before the last pass, its index now

  void start() {
    collectNodes(contour, nodes);
    const int n = nodes.size();
    boxes.resize(n);
    for (int i = 0; i < n; ++i) boxes[i] = EdgeTree::edgeBox(nodes[i]->point, nodes[(i + 1) % n]->point);
  }

  // The vertices after a pass that inserted some, each inserted one within
  // the edge it cut.  The earlier vertices keep their ring order, so an edge
  // between two of them that were neighbours is unchanged, box included; the
  // others are fresh.
  void next() {
    added.clear();
    before.swap(nodes);
    beforeBoxes.swap(boxes);
    const int m = before.size();
    std::sort(cut.data(), cut.data() + cut.size());
    nodes.clear();
    nodes.reserve(m + 2 * cut.size());
    boxes.clear();
    boxes.reserve(m + 2 * cut.size());
    fresh.clear();
    fresh.reserve(m + 2 * cut.size());
    now.resize(m);
    freshEdges.clear();
    freshBoxes.clear();
    auto freshEdge = [&](POLY_NODE* from, POLY_NODE* to) {
      freshEdges.push(nodes.size());
      nodes.push(from);
      boxes.push(EdgeTree::edgeBox(from->point, to->point));
      fresh.push(1);
      freshBoxes.push(boxes[boxes.size() - 1]);
    };
    for (int k = 0, c = 0; k < m; ++k) {
      POLY_NODE* const end = before[(k + 1) % m];
      now[k] = nodes.size();
      while (c < cut.size() && cut[c] < k) ++c;
      if (c == cut.size() || cut[c] != k) {
        nodes.push(before[k]);
        boxes.push(beforeBoxes[k]);
        fresh.push(0);
        continue;
      }
      for (POLY_NODE* v = before[k]; v != end; v = v->next) freshEdge(v, v->next);
    }
    cut.clear();
  }

  // The vertex within kSnapTol of p: the only one, else the first in ring
  // order.  A vertex starts an edge whose box holds it with room to spare,
  // so the edges whose boxes meet p's box start every candidate: those of
  // the tree's pass, the fresh edges since, and the vertices added now.
  POLY_NODE* snapped(const POINT3D& p) const {
    POLY_NODE* found = nullptr;
    bool several = false;
    auto consider = [&](POLY_NODE* v) {
      if (several || v == found || !nearXY(v->point, p, kSnapTol)) return;
      if (found)
        several = true;
      else
        found = v;
    };
    const EdgeTree::Box probe = EdgeTree::edgeBox(p, p);
    tree->query(probe, [&](int j) { consider((*treeNodes)[j]); });
    if (freshTree) freshTree->query(probe, [&](int j) { consider(nodes[j]); });
    for (int k = 0; k < added.size(); ++k) consider(added[k]);
    return several ? firstInRing(p) : found;
  }
  POLY_NODE* firstInRing(const POINT3D& p) const {
    POLY_NODE* v = &contour->head;
    do {
      if (nearXY(v->point, p, kSnapTol)) return v;
      v = v->next;
    } while (v != &contour->head);
    return nullptr;
  }

  // The vertex standing for crossing x on edge i: an existing vertex within
  // kSnapTol, else a new one inserted after the vertices already inserted
  // on the edge nearer to its start.
  POLY_NODE* place(int i, const POINT3D& x, bool& inserted) {
    if (POLY_NODE* v = snapped(x)) return v;
    POLY_NODE* start = nodes[i];
    POLY_NODE* end = nodes[(i + 1) % nodes.size()];
    const double d = distanceXY(start->point, x);
    POLY_NODE* after = start;
    while (after->next != end && distanceXY(start->point, after->next->point) < d + kSnapTol) after = after->next;
    POLY_NODE* n = pool->node(x, kPolyUnlabelled);
    poly_InclVertex(after, n);
    ++contour->count;
    added.push(n);
    cut.push(i);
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

// Cuts contours first (of b) and second (of a) at all their crossings.  A
// pass after the first looks again only at pairs with a fresh edge: two
// unchanged edges give the crossings already placed.  The second pass finds
// those pairs through the first pass's trees and trees over the fresh
// edges; a later one, which rounding rarely calls for, builds its trees anew.
constexpr int kRunLevel = 3;  // runs of 8 edges

void intersectPair(PLINE* first, PLINE* second, Pool& pool) {
  if (boxesApart(first, second)) return;
  PassContour f(first, &pool), s(second, &pool);
  bool crossed = false, inserted = false;
  auto cut = [&](int i, int j) {
    POINT3D x[2];
    const int nf = f.nodes.size(), ns = s.nodes.size();
    const int k = segmentCrossings(f.nodes[i]->point, f.nodes[(i + 1) % nf]->point, s.nodes[j]->point,
                                   s.nodes[(j + 1) % ns]->point, x);
    for (int m = 0; m < k; ++m) {
      crossed = true;
      POLY_NODE* onFirst = f.place(i, x[m], inserted);
      POLY_NODE* onSecond = s.place(j, x[m], inserted);
      crossLink(onFirst, onSecond);
    }
  };
  auto nextPass = [&](int pass) {
    if (pass == gPassLimit) fault("Polygon boolean: crossings do not settle.");
    inserted = false;
    f.next();
    s.next();
  };

  f.start();
  s.start();
  // The first pass's trees read its boxes, which the second pass keeps as
  // the boxes before it; a later pass no longer uses them.
  const EdgeTree firstTree(f.boxes, nullptr), secondTree(s.boxes, nullptr);
  f.tree = &firstTree;
  f.treeNodes = &f.nodes;
  s.tree = &secondTree;
  s.treeNodes = &s.nodes;
  // Runs of consecutive first edges whose joint box meets no second edge
  // are passed over whole.
  const int level = std::min(kRunLevel, firstTree.levels() - 1);
  for (int k = 0; k < (level < 0 ? 0 : firstTree.groups(level)); ++k) {
    if (!secondTree.any(firstTree.group(level, k))) continue;
    const int end = std::min(f.nodes.size(), (k + 1) << level);
    for (int i = k << level; i < end; ++i) secondTree.query(f.boxes[i], [&](int j) { cut(i, j); });
  }

  if (inserted) {
    nextPass(1);
    const EdgeTree firstFresh(f.freshBoxes, &f.freshEdges), secondFresh(s.freshBoxes, &s.freshEdges);
    f.treeNodes = &f.before;
    f.freshTree = &firstFresh;
    s.treeNodes = &s.before;
    s.freshTree = &secondFresh;
    // The pairs, in the order a full pass would meet them.
    Scratch<uint64_t> pairs;
    auto pair = [&](int i, int j) { pairs.push(uint64_t(uint32_t(i)) << 32 | uint32_t(j)); };
    for (int k = 0; k < f.freshEdges.size(); ++k) {
      const int i = f.freshEdges[k];
      secondTree.query(f.boxes[i], [&](int e) {
        if (!s.fresh[s.now[e]]) pair(i, s.now[e]);
      });
      secondFresh.query(f.boxes[i], [&](int j) { pair(i, j); });
    }
    for (int k = 0; k < s.freshEdges.size(); ++k) {
      const int j = s.freshEdges[k];
      firstTree.query(s.boxes[j], [&](int e) {
        if (!f.fresh[f.now[e]]) pair(f.now[e], j);
      });
    }
    std::sort(pairs.data(), pairs.data() + pairs.size());
    for (int k = 0; k < pairs.size(); ++k)
      if (k == 0 || pairs[k] != pairs[k - 1]) cut(int(pairs[k] >> 32), int(pairs[k] & 0xFFFFFFFFu));
  }

  for (int pass = 2; inserted; ++pass) {
    nextPass(pass);
    const EdgeTree firstAll(f.boxes, nullptr), secondAll(s.boxes, nullptr);
    const EdgeTree secondFresh(s.freshBoxes, &s.freshEdges);
    f.tree = &firstAll;
    f.treeNodes = &f.nodes;
    f.freshTree = nullptr;
    s.tree = &secondAll;
    s.treeNodes = &s.nodes;
    s.freshTree = nullptr;
    for (int i = 0; i < f.nodes.size(); ++i) {
      auto visit = [&](int j) { cut(i, j); };
      if (f.fresh[i])
        secondAll.query(f.boxes[i], visit);
      else
        secondFresh.query(f.boxes[i], visit);
    }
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
