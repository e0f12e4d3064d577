// The strip builder.  Every edge of every triangle is one record, sorted by
// its two vertex numbers and its triangle (a counting sort on the first
// vertex when the numbers are dense, a comparison sort otherwise); records
// of one edge are neighbours, so the triangle across each edge is resolved
// once after the sort.  A first pass starts strips only from pairs that
// lead on for three more triangles, so that long strips get the first
// choice; a second pass pairs what is left; single triangles come last.
#include "strip.h"

#include <algorithm>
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
constexpr int64_t kInsertionBucket = 32;
// The counting sort runs when the vertex numbers span at most this many
// per record (its table has one entry per number).
constexpr int64_t kDenseSpan = 4;
// The mate of a record whose edge no other record shares, and of one whose
// edge three or more records share (found by scanning them).
constexpr int64_t kLone = -1;
constexpr int64_t kCrowded = -2;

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

TriEdge edgeRecord(const int* v, int64_t tri, int k) {
  const int a = v[k], b = v[(k + 1) % 3];
  return {std::min(a, b), std::max(a, b), static_cast<int>(tri), static_cast<int8_t>(a < b ? 1 : -1),
          static_cast<int8_t>(k)};
}

// The blocks of one run, released together.
struct StripBlocks {
  TriEdge* edges = nullptr;
  int* used = nullptr;
  int64_t* slotRecord = nullptr;  // per triangle edge (3 tri + k), its record
  int64_t* mate = nullptr;  // per record, the other record of its edge
  // The placed triangles' elements in strip order, and a count of 1 for each.
  unsigned char* placed = nullptr;
  int* ones = nullptr;
  ~StripBlocks() {
    SgFree(edges);
    SgFree(used);
    SgFree(slotRecord);
    SgFree(mate);
    SgFree(placed);
    SgFree(ones);
  }
};

// Sorts the records of the triangles that are not degenerate into edges;
// returns their count, or -1 without memory for the counting table (the
// caller then has nothing sorted).
int64_t sortedEdges(int64_t n, const int* triangles, TriEdge* edges) {
  int64_t count = 0;
  int lowest = INT32_MAX, highest = INT32_MIN;
  for (int64_t i = 0; i < n; ++i) {
    const int* v = triangles + 3 * i;
    if (degenerate(v)) continue;
    count += 3;
    lowest = std::min({lowest, v[0], v[1], v[2]});
    highest = std::max({highest, v[0], v[1], v[2]});
  }
  if (count == 0) return 0;
  const int64_t span = int64_t(highest) - lowest + 1;
  if (span > kDenseSpan * count) {
    int64_t at = 0;
    for (int64_t i = 0; i < n; ++i)
      if (!degenerate(triangles + 3 * i))
        for (int k = 0; k < 3; ++k) edges[at++] = edgeRecord(triangles + 3 * i, i, k);
    std::sort(edges, edges + count, edgeLess);
    return count;
  }
  // Counting sort on the low vertex: records enter their bucket in triangle
  // order, so each bucket only needs ordering by its high vertex.
  auto* start = static_cast<int64_t*>(SgAlloc(static_cast<size_t>(span + 1) * sizeof(int64_t)));
  if (!start) return -1;
  std::memset(start, 0, static_cast<size_t>(span + 1) * sizeof(int64_t));
  for (int64_t i = 0; i < n; ++i) {
    const int* v = triangles + 3 * i;
    if (degenerate(v)) continue;
    for (int k = 0; k < 3; ++k) ++start[std::min(v[k], v[(k + 1) % 3]) - lowest + 1];
  }
  for (int64_t b = 0; b < span; ++b) start[b + 1] += start[b];
  for (int64_t i = 0; i < n; ++i) {
    const int* v = triangles + 3 * i;
    if (degenerate(v)) continue;
    for (int k = 0; k < 3; ++k) {
      const TriEdge e = edgeRecord(v, i, k);
      edges[start[e.lo - lowest]++] = e;
    }
  }
  // start[b] is now the end of bucket b.
  for (int64_t b = 0, from = 0; b < span; from = start[b++]) {
    TriEdge* first = edges + from;
    TriEdge* last = edges + start[b];
    if (last - first > kInsertionBucket) {
      std::sort(first, last, edgeLess);
      continue;
    }
    for (TriEdge* e = first + 1; e < last; ++e) {
      const TriEdge moving = *e;
      TriEdge* to = e;
      for (; to > first && to[-1].hi > moving.hi; --to) *to = to[-1];
      *to = moving;
    }
  }
  SgFree(start);
  return count;
}

// One run of GetTriangleStrip.
struct StripRun {
  const int* tris;
  const TriEdge* edges;
  int64_t edgeCount;
  int* used;
  const int64_t* slotRecord;
  const int64_t* mate;
  int* indices;
  const unsigned char* perTriangle;
  unsigned char* placed;
  int64_t written = 0;
  int64_t placedCount = 0;

  int thirdVertex(int tri, int a, int b) const {
    const int* v = tris + 3 * static_cast<int64_t>(tri);
    for (int k = 0; k < 3; ++k)
      if (v[k] != a && v[k] != b) return v[k];
    return v[0];
  }

  // The record of triangle tri's edge {a, b}.
  int64_t recordOf(int tri, int a, int b) const {
    const int* v = tris + 3 * static_cast<int64_t>(tri);
    const int k = (v[0] == a || v[0] == b) ? ((v[1] == a || v[1] == b) ? 0 : 2) : 1;
    return slotRecord[3 * static_cast<int64_t>(tri) + k];
  }

  bool takes(int64_t at, int sign, int not_) const {
    return edges[at].sign == sign && edges[at].tri != not_ && !used[edges[at].tri];
  }

  // The first record of another unplaced triangle than `not`, across its
  // edge from -> to (record `own`), running from -> to; or -1.
  int64_t findDirected(int from, int to, int not_, int64_t own) const {
    const int sign = from < to ? 1 : -1;
    const int64_t m = mate[own];
    if (m >= 0) return takes(m, sign, not_) ? m : -1;
    if (m == kLone) return -1;
    int64_t at = own;
    while (at > 0 && sameEdge(edges[at - 1], edges[own])) --at;
    for (; at < edgeCount && sameEdge(edges[at], edges[own]); ++at)
      if (takes(at, sign, not_)) return at;
    return -1;
  }

  // The partner of record e: the next record of the same edge, run the other
  // way by another unplaced triangle.
  int64_t partner(int64_t e) const {
    const int64_t m = mate[e];
    if (m >= 0) return m > e && takes(m, -edges[e].sign, edges[e].tri) ? m : -1;
    if (m == kLone) return -1;
    for (int64_t j = e + 1; j < edgeCount && sameEdge(edges[j], edges[e]); ++j)
      if (takes(j, -edges[e].sign, edges[e].tri)) return j;
    return -1;
  }

  // The triangle that continues a strip whose last two vertices are a, b
  // after `last`; `odd` tells the parity of the new triangle's position.
  int64_t continuation(int a, int b, int last, bool odd) const {
    const int64_t own = recordOf(last, a, b);
    return odd ? findDirected(b, a, last, own) : findDirected(a, b, last, own);
  }

  void place(int tri) {
    used[tri] = 1;
    if (placed)
      std::memcpy(placed + kElementSize * placedCount++, perTriangle + static_cast<int64_t>(tri) * kElementSize,
                  kElementSize);
  }

  bool leadsOn(const TriEdge& p, const TriEdge& m) const {
    int a = p.hi, b = thirdVertex(m.tri, p.lo, p.hi), last = m.tri;
    int64_t count = 4;  // vertices so far
    for (int k = 0; k < kProbeLength; ++k) {
      const int64_t e = continuation(a, b, last, (count - 2) % 2 == 1);
      if (e < 0) return false;
      last = edges[e].tri;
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
      const int64_t e = continuation(a, b, last, (count - 2) % 2 == 1);
      if (e < 0) break;
      last = edges[e].tri;
      out[count++] = thirdVertex(last, a, b);
      place(last);
    }
    written += count;
    return count;
  }
};

// Resolves, per record, the record across its edge, and per triangle edge
// its record.
void linkEdges(const TriEdge* edges, int64_t count, int64_t* mate, int64_t* slotRecord) {
  for (int64_t r = 0; r < count;) {
    int64_t end = r + 1;
    while (end < count && sameEdge(edges[end], edges[r])) ++end;
    for (int64_t j = r; j < end; ++j) mate[j] = end - r == 1 ? kLone : end - r == 2 ? r + (end - 1 - j) : kCrowded;
    r = end;
  }
  for (int64_t r = 0; r < count; ++r) slotRecord[3 * static_cast<int64_t>(edges[r].tri) + edges[r].side] = r;
}

}  // namespace

int GetTriangleStrip(int t, const int* triangles, int** lengthsOut, int** indicesOut, const void* perTriangle,
                     ArrayList* perTriangleOut) {
  const size_t n = t > 0 ? static_cast<size_t>(t) : 0;
  const bool perElement = perTriangle && perTriangleOut;
  int* lengths = static_cast<int*>(SgAlloc((n + 1) * sizeof(int)));
  if (!lengths) return ReportError(kErrNoMemory, "GetTriangleStrip", "Triangletypes", 0);
  int* indices = static_cast<int*>(SgAlloc(3 * n * sizeof(int)));
  if (!indices) {
    SgFree(lengths);
    return ReportError(kErrNoMemory, "GetTriangleStrip", "newtriangle", 0);
  }
  StripBlocks blocks;
  blocks.edges = static_cast<TriEdge*>(SgAlloc(3 * n * sizeof(TriEdge)));
  blocks.used = blocks.edges ? static_cast<int*>(SgAlloc(n * sizeof(int))) : nullptr;
  blocks.slotRecord = blocks.used ? static_cast<int64_t*>(SgAlloc(3 * n * sizeof(int64_t))) : nullptr;
  blocks.mate = blocks.slotRecord ? static_cast<int64_t*>(SgAlloc(3 * n * sizeof(int64_t))) : nullptr;
  if (perElement && blocks.mate) {
    blocks.placed = static_cast<unsigned char*>(SgAlloc(n * kElementSize));
    blocks.ones = blocks.placed ? static_cast<int*>(SgAlloc(n * sizeof(int))) : nullptr;
  }
  const bool ready = blocks.mate && (!perElement || blocks.ones);
  const int64_t edgeCount = ready ? sortedEdges(int64_t(n), triangles, blocks.edges) : -1;
  if (edgeCount < 0) {
    SgFree(lengths);
    SgFree(indices);
    return ReportError(kErrNoMemory, "GetTriangleStrip", blocks.edges ? "Triflag" : "Side", 0);
  }
  std::memset(lengths, 0, (n + 1) * sizeof(int));
  int* used = blocks.used;
  for (size_t i = 0; i < n; ++i) used[i] = degenerate(triangles + 3 * i) ? 1 : 0;
  linkEdges(blocks.edges, edgeCount, blocks.mate, blocks.slotRecord);

  StripRun run{triangles,    blocks.edges, edgeCount, used, blocks.slotRecord, blocks.mate, indices,
               static_cast<const unsigned char*>(perTriangle), blocks.placed};
  const TriEdge* edges = blocks.edges;
  int strips = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int64_t e = 0; e < edgeCount; ++e) {
      if (used[edges[e].tri]) continue;
      const int64_t q = run.partner(e);
      if (q < 0) continue;
      const TriEdge& p = edges[e].sign > 0 ? edges[e] : edges[q];
      const TriEdge& m = edges[e].sign > 0 ? edges[q] : edges[e];
      if (pass == 0 && !run.leadsOn(p, m)) continue;
      lengths[strips++] = run.build(p, m);
    }
  for (int64_t i = 0; i < static_cast<int64_t>(n); ++i) {
    if (used[i]) continue;
    std::memcpy(indices + run.written, triangles + 3 * i, 3 * sizeof(int));
    run.written += 3;
    run.place(static_cast<int>(i));
    lengths[strips++] = 3;
  }
  if (perElement && run.placedCount > 0) {
    for (int64_t i = 0; i < run.placedCount; ++i) blocks.ones[i] = 1;
    if (!InsertArraySet(perTriangleOut, static_cast<int>(run.placedCount), blocks.ones, blocks.placed)) {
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
