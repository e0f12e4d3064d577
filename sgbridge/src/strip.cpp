// The strip builder.  Every edge of every triangle is one record, sorted by
// its two vertex numbers and its triangle (a counting sort on the first
// vertex when the numbers are dense, a comparison sort otherwise); records
// of one edge are neighbours, so the triangle across each edge is resolved
// once after the sort.  A first pass starts strips only from pairs that
// lead on for three more triangles, so that long strips get the first
// choice; a second pass pairs what is left; single triangles come last.
// The working tables stay from one call to the next; large ones go when the
// scene ends (ReleaseStripTables).
#include "strip.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "memory.h"
#include "report.h"
#include "setlist.h"

namespace {

constexpr int kElementSize = 12;  // a per-triangle element: three floats
constexpr int kProbeLength = 3;  // continuations a first-pass pair needs
// Buckets of the counting sort up to this size are ordered by insertion.
constexpr int kInsertionBucket = 32;
// The counting sort runs when the vertex numbers span at most this many
// per record (its table has one entry per number).
constexpr int64_t kDenseSpan = 4;
// What lies across a triangle edge (see Tables::across).
constexpr int kLone = -1;
constexpr int kCrowdedBase = -2;
// The tables' block is never smaller; from kMappedTables on it is pages of
// its own, advised onto huge pages, and goes when the scene ends.
constexpr size_t kMinTables = size_t(64) << 10;
constexpr size_t kMappedTables = size_t(4) << 20;

struct TriEdge {
  int lo, hi;  // vertex numbers, lo < hi
  int tri;
  int8_t sign;  // +1: the triangle runs lo -> hi, -1: hi -> lo
  int8_t side;  // the triangle's edge k, from its vertex k to k + 1
};

bool edgeLess(const TriEdge& a, const TriEdge& b) {
  if (a.lo != b.lo) return a.lo < b.lo;
  if (a.hi != b.hi) return a.hi < b.hi;
  return a.tri < b.tri;
}

bool sameEdge(const TriEdge& a, const TriEdge& b) { return a.lo == b.lo && a.hi == b.hi; }

bool degenerate(const int* v) { return v[0] == v[1] || v[1] == v[2] || v[2] == v[0]; }

TriEdge edgeRecord(const int* v, int tri, int k) {
  const int a = v[k], b = v[(k + 1) % 3];
  return {std::min(a, b), std::max(a, b), tri, static_cast<int8_t>(a < b ? 1 : -1), static_cast<int8_t>(k)};
}

// The working tables of a run, carved from one block kept between calls:
// a scene strips many polygons, each reusing the pages the last one faulted
// in.  Record numbers are ints (at most INT_MAX / 3 triangles).
struct Tables {
  TriEdge* edges;
  uint8_t* used;
  // Per triangle edge (3 tri + k): the other triangle of the edge, twice
  // its number plus 1 when it runs the edge from its low vertex; kLone when
  // no other has the edge; kCrowdedBase - r, r the edge's own record, when
  // three or more share it.
  int* across;
  int* start;  // the counting sort's buckets, span + 1 entries
  unsigned char* placed;  // the placed triangles' elements in strip order
  int* ones;  // a count of 1 per placed triangle
  uint64_t* retry;  // a bit per record: starts again in the second pass
};

struct TableBlock {
  unsigned char* base = nullptr;
  size_t size = 0;
  bool mapped = false;
};
TableBlock gTables;

size_t aligned(size_t bytes) { return (bytes + 63) & ~size_t(63); }

size_t retryWords(size_t n) { return (3 * n + 63) / 64; }

void freeTables() {
  if (gTables.mapped) SgUnmapBlock(gTables.base, gTables.size);
  else SgFree(gTables.base);
  gTables = TableBlock{};
}

// Carves the tables for n triangles, a vertex span and (when perElement)
// the elements out of the kept block, growing it first when it is short;
// false without memory (reported).
bool carveTables(size_t n, size_t span, bool perElement, Tables* t) {
  const size_t sizes[] = {aligned(3 * n * sizeof(TriEdge)), aligned(n), aligned(3 * n * sizeof(int)),
                          aligned((span + 1) * sizeof(int)), perElement ? aligned(n * kElementSize) : 0,
                          perElement ? aligned(n * sizeof(int)) : 0, aligned(retryWords(n) * sizeof(uint64_t))};
  size_t total = 0;
  for (size_t size : sizes) total += size;
  if (total > gTables.size) {
    freeTables();
    const size_t size = std::max(total, kMinTables);
    const bool mapped = size >= kMappedTables;
    gTables.base = static_cast<unsigned char*>(mapped ? SgMapBlock(size) : SgAlloc(size));
    if (!gTables.base) return ReportError(kErrNoMemory, "GetTriangleStrip", "Side", false);
    gTables.size = size;
    gTables.mapped = mapped;
  }
  unsigned char* at = gTables.base;
  const auto next = [&](size_t size) {
    unsigned char* p = at;
    at += size;
    return p;
  };
  t->edges = reinterpret_cast<TriEdge*>(next(sizes[0]));
  t->used = next(sizes[1]);
  t->across = reinterpret_cast<int*>(next(sizes[2]));
  t->start = reinterpret_cast<int*>(next(sizes[3]));
  t->placed = perElement ? next(sizes[4]) : nullptr;
  t->ones = perElement ? reinterpret_cast<int*>(next(sizes[5])) : nullptr;
  t->retry = reinterpret_cast<uint64_t*>(next(sizes[6]));
  return true;
}

// The span of vertex numbers of the triangles that are not degenerate, and
// their records' count.
struct Extent {
  int lowest = INT_MAX, highest = INT_MIN;
  int64_t records = 0;
  size_t span() const { return records ? size_t(int64_t(highest) - lowest + 1) : 0; }
  bool dense() const { return int64_t(span()) <= kDenseSpan * records; }
};

Extent extentOf(int n, const int* triangles) {
  Extent e;
  for (int i = 0; i < n; ++i) {
    const int* v = triangles + 3 * int64_t(i);
    if (degenerate(v)) continue;
    e.records += 3;
    e.lowest = std::min({e.lowest, v[0], v[1], v[2]});
    e.highest = std::max({e.highest, v[0], v[1], v[2]});
  }
  return e;
}

int slotOf(const TriEdge& e) { return 3 * e.tri + e.side; }

int acrossValue(const TriEdge& e) { return 2 * e.tri + (e.sign > 0 ? 1 : 0); }

// Resolves, per triangle edge, what lies across it, for the sorted records
// [from, to), which hold whole edges.
void resolveAcross(const TriEdge* edges, int from, int to, int* across) {
  for (int r = from; r < to;) {
    int end = r + 1;
    while (end < to && sameEdge(edges[end], edges[r])) ++end;
    if (end - r == 1) {
      across[slotOf(edges[r])] = kLone;
    } else if (end - r == 2) {
      across[slotOf(edges[r])] = acrossValue(edges[r + 1]);
      across[slotOf(edges[r + 1])] = acrossValue(edges[r]);
    } else {
      for (int j = r; j < end; ++j) across[slotOf(edges[j])] = kCrowdedBase - j;
    }
    r = end;
  }
}

// Sorts the records of the triangles that are not degenerate into edges and
// resolves what lies across each; marks the degenerate triangles used.
void sortEdges(int n, const int* triangles, const Extent& extent, const Tables& t) {
  TriEdge* edges = t.edges;
  const int count = int(extent.records);
  if (!extent.dense()) {
    int at = 0;
    for (int i = 0; i < n; ++i) {
      t.used[i] = degenerate(triangles + 3 * int64_t(i)) ? 1 : 0;
      if (!t.used[i])
        for (int k = 0; k < 3; ++k) edges[at++] = edgeRecord(triangles + 3 * int64_t(i), i, k);
    }
    std::sort(edges, edges + count, edgeLess);
    resolveAcross(edges, 0, count, t.across);
    return;
  }
  // Counting sort on the low vertex: records enter their bucket in triangle
  // order, so each bucket only needs ordering by its high vertex.
  const size_t span = extent.span();
  int* start = t.start;
  std::memset(start, 0, (span + 1) * sizeof(int));
  const int lowest = extent.lowest;
  for (int i = 0; i < n; ++i) {
    const int* v = triangles + 3 * int64_t(i);
    t.used[i] = degenerate(v) ? 1 : 0;
    if (t.used[i]) continue;
    for (int k = 0; k < 3; ++k) ++start[std::min(v[k], v[(k + 1) % 3]) - lowest + 1];
  }
  for (size_t b = 0; b < span; ++b) start[b + 1] += start[b];
  for (int i = 0; i < n; ++i) {
    const int* v = triangles + 3 * int64_t(i);
    if (degenerate(v)) continue;
    for (int k = 0; k < 3; ++k) {
      const TriEdge e = edgeRecord(v, i, k);
      edges[start[e.lo - lowest]++] = e;
    }
  }
  // start[b] is now the end of bucket b; a bucket is resolved while it is
  // still in the cache.
  for (size_t b = 0, from = 0; b < span; from = size_t(start[b++])) {
    TriEdge* first = edges + from;
    TriEdge* last = edges + start[b];
    if (last - first > kInsertionBucket) {
      std::sort(first, last, edgeLess);
    } else {
      for (TriEdge* e = first + 1; e < last; ++e) {
        const TriEdge moving = *e;
        TriEdge* to = e;
        for (; to > first && to[-1].hi > moving.hi; --to) *to = to[-1];
        *to = moving;
      }
    }
    resolveAcross(edges, int(from), start[b], t.across);
  }
}

// One run of GetTriangleStrip.
struct StripRun {
  const int* tris;
  const TriEdge* edges;
  int edgeCount;
  uint8_t* used;
  const int* across;
  int* indices;
  const unsigned char* perTriangle;
  unsigned char* placed;
  int64_t written = 0;
  int placedCount = 0;

  int thirdVertex(int tri, int a, int b) const {
    const int* v = tris + 3 * static_cast<int64_t>(tri);
    for (int k = 0; k < 3; ++k)
      if (v[k] != a && v[k] != b) return v[k];
    return v[0];
  }

  bool takes(int at, int sign, int not_) const {
    return edges[at].sign == sign && edges[at].tri != not_ && !used[edges[at].tri];
  }

  // Another unplaced triangle than `last` that runs the edge from -> to of
  // `last`; of several, the one of the first record; or -1.
  int findDirected(int from, int to, int last) const {
    const int* v = tris + 3 * static_cast<int64_t>(last);
    const int k = (v[0] == from || v[0] == to) ? ((v[1] == from || v[1] == to) ? 0 : 2) : 1;
    const int value = across[3 * static_cast<int64_t>(last) + k];
    const int sign = from < to ? 1 : -1;
    if (value >= 0) {
      const int other = value >> 1;
      // The strip goes on from `other` next: fetch its corners and edges
      // together rather than one miss after the other.
      __builtin_prefetch(tris + 3 * static_cast<int64_t>(other));
      __builtin_prefetch(across + 3 * static_cast<int64_t>(other));
      return ((value & 1) ? 1 : -1) == sign && other != last && !used[other] ? other : -1;
    }
    if (value == kLone) return -1;
    const int own = kCrowdedBase - value;
    int at = own;
    while (at > 0 && sameEdge(edges[at - 1], edges[own])) --at;
    for (; at < edgeCount && sameEdge(edges[at], edges[own]); ++at)
      if (takes(at, sign, last)) return edges[at].tri;
    return -1;
  }

  // The partner of record e: the next record of the same edge, run the other
  // way by another unplaced triangle.
  int partner(int e) const {
    for (int j = e + 1; j < edgeCount && sameEdge(edges[j], edges[e]); ++j)
      if (takes(j, -edges[e].sign, edges[e].tri)) return j;
    return -1;
  }

  // The triangle that continues a strip whose last two vertices are a, b
  // after `last`; `odd` tells the parity of the new triangle's position.
  int continuation(int a, int b, int last, bool odd) const {
    return odd ? findDirected(b, a, last) : findDirected(a, b, last);
  }

  void place(int tri) {
    used[tri] = 1;
    if (placed)
      std::memcpy(placed + int64_t(kElementSize) * placedCount++, perTriangle + int64_t(tri) * kElementSize,
                  kElementSize);
  }

  bool leadsOn(const TriEdge& p, const TriEdge& m) const {
    int a = p.hi, b = thirdVertex(m.tri, p.lo, p.hi), last = m.tri;
    int64_t count = 4;  // vertices so far
    for (int k = 0; k < kProbeLength; ++k) {
      const int next = continuation(a, b, last, (count - 2) % 2 == 1);
      if (next < 0) return false;
      last = next;
      const int c = thirdVertex(last, a, b);
      a = b;
      b = c;
      ++count;
    }
    return true;
  }

  // Returns the strip's vertex count.
  int build(const TriEdge& p, const TriEdge& m) {
    int* out = indices + written;
    int count = 0;
    out[count++] = thirdVertex(p.tri, p.lo, p.hi);
    out[count++] = p.lo;
    out[count++] = p.hi;
    out[count++] = thirdVertex(m.tri, p.lo, p.hi);
    place(p.tri);
    place(m.tri);
    for (int last = m.tri;;) {
      const int a = out[count - 2], b = out[count - 1];
      const int next = continuation(a, b, last, (count - 2) % 2 == 1);
      if (next < 0) break;
      last = next;
      out[count++] = thirdVertex(last, a, b);
      place(last);
    }
    written += count;
    return count;
  }
};

}  // namespace

void ReleaseStripTables() {
  if (gTables.mapped) freeTables();
}

int GetTriangleStrip(int t, const int* triangles, int** lengthsOut, int** indicesOut, const void* perTriangle,
                     ArrayList* perTriangleOut) {
  const int n = t > 0 ? t : 0;
  if (n > INT_MAX / 3) return ReportError(kErrNoMemory, "GetTriangleStrip", "Side", 0);
  const bool perElement = perTriangle && perTriangleOut;
  int* lengths = static_cast<int*>(SgAlloc((size_t(n) + 1) * sizeof(int)));
  if (!lengths) return ReportError(kErrNoMemory, "GetTriangleStrip", "Triangletypes", 0);
  int* indices = static_cast<int*>(SgAlloc(3 * size_t(n) * sizeof(int)));
  if (!indices) {
    SgFree(lengths);
    return ReportError(kErrNoMemory, "GetTriangleStrip", "newtriangle", 0);
  }
  const Extent extent = extentOf(n, triangles);
  Tables tables{};
  if (!carveTables(size_t(n), extent.dense() ? extent.span() : 0, perElement, &tables)) {
    SgFree(lengths);
    SgFree(indices);
    return 0;
  }
  std::memset(lengths, 0, (size_t(n) + 1) * sizeof(int));
  uint8_t* used = tables.used;
  const int edgeCount = int(extent.records);
  sortEdges(n, triangles, extent, tables);

  StripRun run{triangles, tables.edges, edgeCount, used, tables.across, indices,
               static_cast<const unsigned char*>(perTriangle), tables.placed};
  const TriEdge* edges = tables.edges;
  int strips = 0;
  // A record can start a strip in the second pass only if it had a partner
  // but did not lead on in the first: triangles are only ever placed, so a
  // placed triangle or a missing partner stays so.  Those records are marked
  // in `retry`, and the second pass visits only them, in record order.
  uint64_t* retry = tables.retry;
  std::memset(retry, 0, retryWords(size_t(n)) * sizeof(uint64_t));
  const auto start = [&](int e, bool probe) {
    if (used[edges[e].tri]) return;
    const int q = run.partner(e);
    if (q < 0) return;
    const TriEdge& p = edges[e].sign > 0 ? edges[e] : edges[q];
    const TriEdge& m = edges[e].sign > 0 ? edges[q] : edges[e];
    if (probe && !run.leadsOn(p, m)) {
      retry[e >> 6] |= uint64_t(1) << (e & 63);
      return;
    }
    lengths[strips++] = run.build(p, m);
  };
  for (int e = 0; e < edgeCount; ++e) start(e, true);
  for (size_t w = 0, words = retryWords(size_t(n)); w < words; ++w)
    for (uint64_t bits = retry[w]; bits; bits &= bits - 1) start(int(w * 64) + std::countr_zero(bits), false);
  for (int i = 0; i < n; ++i) {
    if (used[i]) continue;
    std::memcpy(indices + run.written, triangles + 3 * int64_t(i), 3 * sizeof(int));
    run.written += 3;
    run.place(i);
    lengths[strips++] = 3;
  }
  if (perElement && run.placedCount > 0) {
    for (int i = 0; i < run.placedCount; ++i) tables.ones[i] = 1;
    if (!InsertArraySet(perTriangleOut, run.placedCount, tables.ones, tables.placed)) {
      SgFree(lengths);
      SgFree(indices);
      return ReportError(kErrNoMemory, "GetTriangleStrip", "Triflag", 0);
    }
  }
  *lengthsOut = lengths;
  *indicesOut = indices;
  return 1;
}

namespace {

// A key per float whose integer order is a total order of the bit patterns:
// -0.0 before 0.0, NaNs at the ends by their bits.
uint32_t orderKey(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

struct WeldPoint {
  uint32_t key[3];
  int64_t index;
};

bool CompareWeldPoints(const WeldPoint& a, const WeldPoint& b) {
  for (int k = 0; k < 3; ++k)
    if (a.key[k] != b.key[k]) return a.key[k] < b.key[k];
  return a.index < b.index;
}

}  // namespace

int GetTriStri(ArrayList* coordinates, ArrayList* perTriangle, ArrayList** outCoordinates, ArrayList** outLengths,
               ArrayList** outPerTriangle) {
  *outCoordinates = *outLengths = *outPerTriangle = nullptr;
  if (!coordinates) return ReportError(kErrWrongValue, "GetTriStri", "Coords", 0);
  if (CountArraySets(coordinates) && !MakeGlobalList(coordinates, 1)) return 0;
  const int64_t points = coordinates->items;
  const int64_t triangles = points / 3;
  if (triangles > INT32_MAX / 3) return ReportError(kErrWrongValue, "GetTriStri", "Coords", 0);
  const float* xyz = reinterpret_cast<const float*>(coordinates->array);
  const void* elements = nullptr;
  ArrayList* perOut = nullptr;
  if (perTriangle && CountArraySets(perTriangle) && MakeGlobalList(perTriangle, 1) &&
      perTriangle->items == triangles && perTriangle->itemSize == kElementSize) {
    perOut = CreateArrayList(kElementSize, 0);
    if (perOut) elements = perTriangle->array;
  }

  // Weld: bit-identical points map to the lowest index among them.
  auto* pairs = static_cast<WeldPoint*>(SgAlloc(static_cast<size_t>(points) * sizeof(WeldPoint) + 1));
  if (!pairs) {
    if (perOut) DestroyArrayList(perOut);
    return ReportError(kErrNoMemory, "GetTriStri", "TriIndex1", 0);
  }
  int* map = static_cast<int*>(SgAlloc(static_cast<size_t>(points) * sizeof(int) + 1));
  if (!map) {
    SgFree(pairs);
    if (perOut) DestroyArrayList(perOut);
    return ReportError(kErrNoMemory, "GetTriStri", "TriIndex2", 0);
  }
  for (int64_t i = 0; i < points; ++i) {
    pairs[i].index = i;
    for (int k = 0; k < 3; ++k) pairs[i].key[k] = orderKey(xyz[3 * i + k]);
  }
  std::sort(pairs, pairs + points, CompareWeldPoints);
  for (int64_t i = 0, rep = 0; i < points; ++i) {
    if (std::memcmp(xyz + 3 * pairs[i].index, xyz + 3 * pairs[rep].index, kElementSize) != 0) rep = i;
    map[pairs[i].index] = static_cast<int>(pairs[rep].index);
  }
  SgFree(pairs);

  int* lengths = nullptr;
  int* indices = nullptr;
  const int ok = GetTriangleStrip(static_cast<int>(triangles), map, &lengths, &indices, elements, perOut);
  SgFree(map);
  if (!ok) {
    if (perOut) DestroyArrayList(perOut);
    return ReportError(kErrUnexpected, "GetTriStri", "GetTriangleStrip", 0);
  }
  ArrayList* outPoints = CreateArrayList(kElementSize, 0);
  ArrayList* outSizes = outPoints ? CreateArrayList(sizeof(int), 0) : nullptr;
  bool filled = outSizes != nullptr;
  std::vector<float> strip;
  const int* at = indices;
  for (int s = 0; filled && lengths[s]; ++s) {
    strip.resize(3 * static_cast<size_t>(lengths[s]));
    for (int v = 0; v < lengths[s]; ++v) std::memcpy(&strip[3 * v], xyz + 3 * static_cast<int64_t>(at[v]), kElementSize);
    filled = InsertOneSet(outPoints, lengths[s], strip.data()) && InsertOneSet(outSizes, 1, &lengths[s]);
    at += lengths[s];
  }
  SgFree(lengths);
  SgFree(indices);
  if (!filled) {
    if (outPoints) DestroyArrayList(outPoints);
    if (outSizes) DestroyArrayList(outSizes);
    if (perOut) DestroyArrayList(perOut);
    return ReportError(kErrNoMemory, "GetTriStri", "TriStriCoords", 0);
  }
  *outCoordinates = outPoints;
  *outLengths = outSizes;
  *outPerTriangle = perOut;
  return 1;
}
