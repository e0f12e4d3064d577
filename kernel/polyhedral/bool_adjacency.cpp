// Polygon boxes, edge adjacency and ring clean-up.
//
// LinkBoolEdges pairs every polygon edge with its twin: the edge of the same
// or another polygon with the same end points (within EPS per coordinate)
// in either direction.  End points are snapped to a grid of cells
// kCellsPerEps EPS wide, and an edge is filed under the cells of both its
// ends taken in either order, so linking costs a constant number of probes
// per edge whatever the coordinates' range.  A point's EPS-box touches one
// or two cells per axis; a probe visits every pair of cells the two boxes
// touch, so every pair of edges the tolerance accepts is found.  Twins pair
// in filing order (polygon list order, then ring order): an edge shared by
// more than two polygons pairs with the first unpaired one filed after it.
//
// Edges left without a twin go through a partial pass that links an edge to
// a collinear neighbour leaving a shared end point in the same direction: a
// T-junction, where one side of a seam has an extra vertex.  Candidates are
// filed under the cell of each end.  Only the exact twins decide the answer.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "boolsolid.h"
#include "geokern/messages.h"

namespace {

// Cell width in units of EPS.  Wider cells mean fewer cells per probe (an
// EPS-box straddles a cell border on an axis with a chance of
// 2 / kCellsPerEps) but more unrelated points per cell in meshes whose
// vertices lie closer than a cell.
constexpr double kCellsPerEps = 64;
// Cell indices are clamped here, so that huge or infinite coordinates
// convert without overflow; the clamped cells are just crowded.
constexpr double kCellLimit = 4.0e18;
constexpr int64_t kNanCell = std::numeric_limits<int64_t>::min();
// Edges the exact pass looks ahead to bring their buckets into the cache.
constexpr int kPrefetchAhead = 16;

// The cell of x on one axis, for cells 1 / perUnit wide.  Multiplying by a
// positive factor keeps the order of coordinates, so a point's EPS-box maps
// onto a contiguous run of cells.
int64_t cellIndex(double x, double perUnit) {
  if (std::isnan(x)) return kNanCell;
  const double u = x * perUnit;
  if (u <= -kCellLimit) return int64_t(-kCellLimit);
  if (u >= kCellLimit) return int64_t(kCellLimit);
  const int64_t i = int64_t(u);  // toward zero; floor below
  return i - (double(i) > u);
}

uint64_t cellHash(const int64_t c[3]) {
  uint64_t h = uint64_t(c[0]) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29)) + uint64_t(c[1]) * 0xC2B2AE3D27D4EB4Full;
  h = (h ^ (h >> 31)) + uint64_t(c[2]) * 0x165667B19E3779F9ull;
  return h ^ (h >> 32);
}

// Hashes of the cells within EPS of a point (one to eight cells).
struct NearCells {
  uint64_t hash[8];
  int count = 0;
  NearCells(const double p[3], double perUnit) {
    int64_t lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = cellIndex(p[k] - EPS, perUnit);
      hi[k] = cellIndex(p[k] + EPS, perUnit);
    }
    int64_t c[3];
    for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
      for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
        for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2]) hash[count++] = cellHash(c);
  }
};

uint64_t pointHash(const double p[3], double perUnit) {
  const int64_t c[3] = {cellIndex(p[0], perUnit), cellIndex(p[1], perUnit), cellIndex(p[2], perUnit)};
  return cellHash(c);
}

double cellsPerUnit() { return 1 / (kCellsPerEps * EPS); }

// The key of an edge whose ends lie in cells of hashes a and b, the same in
// either direction.
uint64_t edgeKey(uint64_t a, uint64_t b) {
  uint64_t h = (a + b) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 31);
}

// One polygon edge, 24 bytes: the table of a large solid is written fresh
// on every call, and its size is what a call costs in page faults.  The end
// points are read through the vertex; a twin is most often filed close by,
// so its vertices are close in the pool too.
struct Edge {
  BOOL_VERTEX* vertex;  // the edge runs from vertex to vertex->next
  BOOL_POLYGON* polygon;
  int nextInCell;       // chain of the exact pass's hash, -1 at its end; until the
                        // hash is built, the low 32 bits of the edge's key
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

// Whether the EPS-box of p lies in one cell on every axis.
bool inOneCell(const double p[3], double perUnit) {
  for (int k = 0; k < 3; ++k)
    if (cellIndex(p[k] - EPS, perUnit) != cellIndex(p[k] + EPS, perUnit)) return false;
  return true;
}

// Edges chained by the cells of both their end points, in either order: a
// chain holds an edge, its twins and the rare unrelated edge of the same
// key.
class TwinHash {
 public:
  TwinHash(Edge* edges, int n) : edges_(edges), perUnit_(cellsPerUnit()) {
    size_ = 16;
    while (size_ < n) size_ *= 2;
    headStore_.assign(size_t(size_), -1);
    heads_ = headStore_.data();
    // Filed from the last edge, so that every chain runs in filing order.
    for (int e = n - 1; e >= 0; --e) {
      int& head = heads_[uint32_t(edges[e].nextInCell) & mask()];
      edges[e].nextInCell = head;
      head = e;
    }
  }
  TwinHash(const TwinHash&) = delete;
  TwinHash& operator=(const TwinHash&) = delete;

  // Brings in ahead of time what twinOf(e) and the linking touch: the edge
  // after e in its chain (most often its twin), then (half as far ahead)
  // that edge's vertex.
  void prefetchFor(int e, int n) const {
    if (e + kPrefetchAhead < n) {
      const Edge& ahead = edges_[e + kPrefetchAhead];
      if (ahead.nextInCell >= 0) __builtin_prefetch(&edges_[ahead.nextInCell]);
    }
    if (e + kPrefetchAhead / 2 < n) {
      const int next = edges_[e + kPrefetchAhead / 2].nextInCell;
      if (next >= 0) __builtin_prefetch(edges_[next].vertex, 1);
    }
  }

  // The first unpaired edge filed after e with e's end points in either
  // order.  When both ends' EPS-boxes lie in one cell each, every such edge
  // has e's own key, so e's chain from e on holds them all; otherwise every
  // pair of cells the boxes touch is probed.
  int twinOf(int e) const {
    const Edge& me = edges_[e];
    const double* start = me.from();
    const double* end = me.to();
    if (inOneCell(start, perUnit_) && inOneCell(end, perUnit_)) {
      for (int r = me.nextInCell; r >= 0; r = edges_[r].nextInCell)
        if (!edges_[r].done && matches(edges_[r], start, end)) return r;
      return -1;
    }
    int best = -1;
    const NearCells starts(start, perUnit_), ends(end, perUnit_);
    for (int i = 0; i < starts.count; ++i)
      for (int j = 0; j < ends.count; ++j)
        for (int r = heads_[edgeKey(starts.hash[i], ends.hash[j]) & mask()]; r >= 0 && (best < 0 || r < best);
             r = edges_[r].nextInCell)
          if (r > e && !edges_[r].done && matches(edges_[r], start, end)) best = r;
    return best;
  }

 private:
  static bool matches(const Edge& other, const double start[3], const double end[3]) {
    const double* a = other.from();
    const double* b = other.to();
    return (BoolSamePoint(a, start) && BoolSamePoint(b, end)) || (BoolSamePoint(a, end) && BoolSamePoint(b, start));
  }
  uint64_t mask() const { return uint64_t(size_ - 1); }
  Edge* edges_;
  double perUnit_;
  int size_;
  BoolScratch<int> headStore_;
  int* heads_;
};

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
  if (BoolSamePoint(v, s)) return sameDirection(v, w, s, t);
  if (BoolSamePoint(v, t)) return sameDirection(v, w, t, s);
  if (BoolSamePoint(w, s)) return sameDirection(w, v, s, t);
  if (BoolSamePoint(w, t)) return sameDirection(w, v, t, s);
  return false;
}

// Each partial edge p (index into `partial`) is filed twice: entry 2p under
// its start point's cell, entry 2p + 1 under its end point's.
void dropEntries(EdgeHash& index, int p) {
  if (!index.remove(2 * p) || !index.remove(2 * p + 1)) BoolFail(msgGetMessage(kBoolFailMessage));
}

void partialPass(Edge* edges, const int* partial, int count) {
  if (count == 0) return;
  const double perUnit = cellsPerUnit();
  EdgeHash index(2 * count);
  for (int p = 0; p < count; ++p) {
    index.insert(2 * p, pointHash(edges[partial[p]].from(), perUnit));
    index.insert(2 * p + 1, pointHash(edges[partial[p]].to(), perUnit));
  }
  for (int p = 0; p < count; ++p) {
    Edge& e = edges[partial[p]];
    if (e.done) continue;
    dropEntries(index, p);
    e.done = true;
    int best = -1;
    auto probe = [&](const double* end) {
      const NearCells near(end, perUnit);
      for (int i = 0; i < near.count; ++i)
        index.forBucket(near.hash[i], [&](int entry) {
          const int r = entry / 2;
          if ((best < 0 || r < best) && overlapsFromSharedEnd(e, edges[partial[r]])) best = r;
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
    p->boxMin[k] = kBoolInfinity;
    p->boxMax[k] = -kBoolInfinity;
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
  // The table is filed with every edge's key, each point hashed once: the
  // vertices of a large solid come from memory, not from the cache, on
  // every walk.
  BoolScratch<Edge> table;
  table.reserve(size_t(n));
  const double perUnit = cellsPerUnit();
  for (BOOL_POLYGON* p = s->polygons; p; p = p->next) {
    BOOL_VERTEX* v = p->ring;
    if (!v) continue;
    const uint64_t first = pointHash(v->point, perUnit);
    uint64_t from = first;
    do {
      BOOL_VERTEX* w = v->next;
      if (!w) break;
      const uint64_t to = w == p->ring ? first : pointHash(w->point, perUnit);
      table.push_back(Edge{v, p, int(uint32_t(edgeKey(from, to))), false});
      from = to;
      v = w;
    } while (v != p->ring);
  }
  Edge* edges = table.data();

  // Edges without a twin, in filing order; most solids have none.
  int* partial = nullptr;
  int partialCount = 0;
  {
    TwinHash twins(edges, n);
    for (int e = 0; e < n; ++e) {
      twins.prefetchFor(e, n);
      if (edges[e].done) continue;
      const int r = twins.twinOf(e);
      if (r >= 0) {
        link(edges[e], edges[r]);
      } else {
        edges[e].vertex->across = nullptr;
        if ((partialCount & (partialCount - 1)) == 0) {
          const int capacity = partialCount ? 2 * partialCount : 1;
          partial = static_cast<int*>(BoolReallocBlock(partial, capacity * int(sizeof(int))));
        }
        partial[partialCount++] = e;
      }
    }
  }
  partialPass(edges, partial, partialCount);
  BoolFreeBlock(partial);
  return partialCount == 0;
}

// ---- ring clean-up -----------------------------------------------------------------

namespace {

bool equalPoints(const BOOL_VERTEX* a, const BOOL_VERTEX* b) { return BoolSamePoint(a->point, b->point); }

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
