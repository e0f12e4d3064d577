// Polygon boxes, edge adjacency and ring clean-up.
//
// LinkBoolEdges pairs every polygon edge with its twin: the edge of the same
// or another polygon with the same end points (within EPS per coordinate)
// in either direction.  Edges are found through a hash of their end points
// snapped to a grid of cells a few EPS wide, so linking costs a constant
// number of probes per edge whatever the coordinates' range.  Two points
// within EPS of each other lie in neighbouring cells at most; a probe visits
// every cell that the EPS-box around the point touches, so every pair the
// tolerance accepts is found.  Twins pair in filing order (polygon list
// order, then ring order): an edge shared by more than two polygons pairs
// with the first unpaired one filed after it.
//
// Edges left without a twin go through a partial pass that links an edge to
// a collinear neighbour leaving a shared end point in the same direction: a
// T-junction, where one side of a seam has an extra vertex.  Only the exact
// twins decide the answer.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "boolsolid.h"
#include "geokern/messages.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Cell width in units of EPS.  Wider cells mean fewer cells per probe (an
// EPS-box straddles a cell border on an axis with a chance of 2 / kCellsPerEps) but
// more unrelated points per cell in very fine meshes.
constexpr double kCellsPerEps = 16;
// Cell indices are clamped here, so that huge or infinite coordinates
// convert without overflow; the clamped cells are just crowded.
constexpr double kCellLimit = 4.0e18;
constexpr int64_t kNanCell = std::numeric_limits<int64_t>::min();

bool samePoint(const double a[3], const double b[3]) {
  for (int k = 0; k < 3; ++k)
    if (!std::isless(std::fabs(a[k] - b[k]), EPS)) return false;
  return true;
}

int64_t cellIndex(double x) {
  if (std::isnan(x)) return kNanCell;
  const double u = std::floor(x / (kCellsPerEps * EPS));
  if (u <= -kCellLimit) return int64_t(-kCellLimit);
  if (u >= kCellLimit) return int64_t(kCellLimit);
  return int64_t(u);
}

uint64_t cellHash(const int64_t c[3]) {
  uint64_t h = uint64_t(c[0]) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29)) + uint64_t(c[1]) * 0xC2B2AE3D27D4EB4Full;
  h = (h ^ (h >> 31)) + uint64_t(c[2]) * 0x165667B19E3779F9ull;
  return h ^ (h >> 32);
}

// Calls fn(hash) for every cell within EPS of p (one to eight cells).
template <class Fn>
void forNearCells(const double p[3], Fn&& fn) {
  int64_t lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = cellIndex(p[k] - EPS);
    hi[k] = cellIndex(p[k] + EPS);
  }
  int64_t c[3];
  for (c[0] = lo[0];; ++c[0]) {
    for (c[1] = lo[1];; ++c[1]) {
      for (c[2] = lo[2];; ++c[2]) {
        fn(cellHash(c));
        if (c[2] == hi[2]) break;
      }
      if (c[1] == hi[1]) break;
    }
    if (c[0] == hi[0]) break;
  }
}

uint64_t pointHash(const double p[3]) {
  const int64_t c[3] = {cellIndex(p[0]), cellIndex(p[1]), cellIndex(p[2])};
  return cellHash(c);
}

struct Edge {
  BOOL_POLYGON* polygon;
  BOOL_VERTEX* vertex;  // the edge runs from vertex to vertex->next
  bool done;            // paired, or consumed by the partial pass
  const double* from() const { return vertex->point; }
  const double* to() const { return vertex->next->point; }
};

void link(Edge& e, Edge& r) {
  e.vertex->across = r.polygon;
  r.vertex->across = e.polygon;
  e.done = r.done = true;
}

// Chained hash of entries in tracked blocks; entry i is the index of an edge.
class EdgeHash {
 public:
  explicit EdgeHash(int entries) {
    size_ = 16;
    while (size_ < entries) size_ *= 2;
    heads_ = static_cast<int*>(BoolAllocBlock(size_, sizeof(int)));
    std::memset(heads_, 0xff, size_t(size_) * sizeof(int));
    next_ = static_cast<int*>(BoolAllocBlock(entries > 0 ? entries : 1, sizeof(int)));
    bucket_ = static_cast<int*>(BoolAllocBlock(entries > 0 ? entries : 1, sizeof(int)));
  }
  ~EdgeHash() {
    BoolFreeBlock(heads_);
    BoolFreeBlock(next_);
    BoolFreeBlock(bucket_);
  }
  EdgeHash(const EdgeHash&) = delete;
  EdgeHash& operator=(const EdgeHash&) = delete;

  void insert(int entry, uint64_t hash) {
    const int b = int(hash & uint64_t(size_ - 1));
    bucket_[entry] = b;
    next_[entry] = heads_[b];
    heads_[b] = entry;
  }
  // Unlinks the entry from the bucket it was filed in; false when it is not
  // there.
  bool remove(int entry) {
    for (int* at = &heads_[bucket_[entry]]; *at >= 0; at = &next_[*at])
      if (*at == entry) {
        *at = next_[entry];
        return true;
      }
    return false;
  }
  template <class Fn>
  void forBucket(uint64_t hash, Fn&& fn) const {
    for (int i = heads_[hash & uint64_t(size_ - 1)]; i >= 0; i = next_[i]) fn(i);
  }

 private:
  int size_;
  int* heads_;
  int* next_;
  int* bucket_;
};

// ---- exact pass ----------------------------------------------------------------

// The first unpaired edge filed after e with e's end points in either order.
int exactTwin(const Edge* edges, int e, const EdgeHash& byStart) {
  const Edge& me = edges[e];
  int best = -1;
  auto consider = [&](const double* start, const double* end) {
    forNearCells(start, [&](uint64_t h) {
      byStart.forBucket(h, [&](int r) {
        if (r <= e || edges[r].done || (best >= 0 && r >= best)) return;
        if (samePoint(edges[r].from(), start) && samePoint(edges[r].to(), end)) best = r;
      });
    });
  };
  consider(me.from(), me.to());
  consider(me.to(), me.from());
  return best;
}

// ---- partial pass --------------------------------------------------------------

bool sameDirection(const double a0[3], const double a1[3], const double b0[3], const double b1[3]) {
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = a0[k] - a1[k];
    v[k] = b0[k] - b1[k];
  }
  BoolNormalize(u);
  BoolNormalize(v);
  return std::isless(std::fabs(BoolDot(u, v) - 1), EPS);
}

// Whether r overlaps e along a line from a shared end point.  The first
// shared pair decides which directions are compared.
bool overlapsFromSharedEnd(const Edge& e, const Edge& r) {
  const double *v = e.from(), *w = e.to(), *s = r.from(), *t = r.to();
  if (samePoint(v, s)) return sameDirection(v, w, s, t);
  if (samePoint(v, t)) return sameDirection(v, w, t, s);
  if (samePoint(w, s)) return sameDirection(w, v, s, t);
  if (samePoint(w, t)) return sameDirection(w, v, t, s);
  return false;
}

// Each partial edge p (index into `partial`) is filed twice: entry 2p under
// its start point's cell, entry 2p + 1 under its end point's.
void dropEntries(EdgeHash& index, int p) {
  if (!index.remove(2 * p) || !index.remove(2 * p + 1)) BoolFail(msgGetMessage(kBoolFailMessage));
}

void partialPass(Edge* edges, const int* partial, int count) {
  EdgeHash index(2 * count);
  for (int p = 0; p < count; ++p) {
    index.insert(2 * p, pointHash(edges[partial[p]].from()));
    index.insert(2 * p + 1, pointHash(edges[partial[p]].to()));
  }
  for (int p = 0; p < count; ++p) {
    Edge& e = edges[partial[p]];
    if (e.done) continue;
    dropEntries(index, p);
    e.done = true;
    int best = -1;
    auto probe = [&](const double* end) {
      forNearCells(end, [&](uint64_t h) {
        index.forBucket(h, [&](int entry) {
          const int r = entry / 2;
          if ((best < 0 || r < best) && overlapsFromSharedEnd(e, edges[partial[r]])) best = r;
        });
      });
    };
    probe(e.from());
    probe(e.to());
    if (best < 0) continue;
    dropEntries(index, best);
    link(e, edges[partial[best]]);
  }
}

}  // namespace

// ---- boxes -----------------------------------------------------------------------

void BoolPolygonBox(BOOL_POLYGON* p) {
  if (p->flags & kBoolBoxValid) return;
  for (int k = 0; k < 3; ++k) {
    p->boxMin[k] = kInfinity;
    p->boxMax[k] = -kInfinity;
  }
  const BOOL_VERTEX* v = p->ring;
  if (v) do {
      for (int k = 0; k < 3; ++k) {
        p->boxMin[k] = std::fmin(p->boxMin[k], v->point[k]);
        p->boxMax[k] = std::fmax(p->boxMax[k], v->point[k]);
      }
      v = v->next;
    } while (v && v != p->ring);
  p->flags |= kBoolBoxValid;
}

// ---- adjacency -------------------------------------------------------------------

int LinkBoolEdges(BOOL_SOLID* s) {
  if (s->kind == kBoolContours) return 1;
  int n = 0;
  for (BOOL_POLYGON* p = s->polygons; p; p = p->next) {
    BOOL_VERTEX* v = p->ring;
    if (v) do {
        if (v->next) ++n;
        v = v->next;
      } while (v && v != p->ring);
  }
  auto* edges = static_cast<Edge*>(BoolAllocBlock(n > 0 ? n : 1, sizeof(Edge)));
  int at = 0;
  for (BOOL_POLYGON* p = s->polygons; p; p = p->next) {
    BOOL_VERTEX* v = p->ring;
    if (v) do {
        if (v->next) edges[at++] = Edge{p, v, false};
        v = v->next;
      } while (v && v != p->ring);
  }

  auto* partial = static_cast<int*>(BoolAllocBlock(n > 0 ? n : 1, sizeof(int)));
  int partialCount = 0;
  {
    EdgeHash byStart(n);
    for (int e = n - 1; e >= 0; --e) byStart.insert(e, pointHash(edges[e].from()));
    for (int e = 0; e < n; ++e) {
      if (edges[e].done) continue;
      const int r = exactTwin(edges, e, byStart);
      if (r >= 0) {
        link(edges[e], edges[r]);
      } else {
        edges[e].vertex->across = nullptr;
        partial[partialCount++] = e;
      }
    }
  }
  partialPass(edges, partial, partialCount);
  BoolFreeBlock(partial);
  BoolFreeBlock(edges);
  return partialCount == 0;
}

// ---- ring clean-up -----------------------------------------------------------------

namespace {

bool equalPoints(const BOOL_VERTEX* a, const BOOL_VERTEX* b) { return samePoint(a->point, b->point); }

// Removes repeated consecutive vertices of p's ring in one walk.
void dropRepeats(BOOL_POLYGON* p) {
  BOOL_VERTEX* c = p->ring;
  if (!c) return;
  for (;;) {
    bool firstRemoved = false;
    while (c->next && c->next != c && equalPoints(c, c->next)) {
      BOOL_VERTEX* gone = c->next;
      c->next = gone->next;
      FreeBoolVertex(gone);
      if (gone == p->ring) {
        p->ring = c;
        firstRemoved = true;
      }
    }
    if (firstRemoved) return;
    c = c->next;
    if (!c || c == p->ring) return;
  }
}

bool tooSmall(const BOOL_POLYGON* p) {
  const BOOL_VERTEX* v = p->ring;
  return !v || !v->next || v->next == v || !v->next->next || v->next->next == v;
}

}  // namespace

void CleanBoolRings(BOOL_POLYGON** list) {
  BOOL_POLYGON** link = list;
  while (*link) {
    BOOL_POLYGON* p = *link;
    dropRepeats(p);
    if (tooSmall(p)) {
      *link = p->next;
      FreeBoolPolygon(p);
    } else {
      link = &p->next;
    }
  }
}
