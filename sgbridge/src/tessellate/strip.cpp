// The strip builder.  Every edge of every triangle is one record; the
// records are ordered by their two vertex numbers and their triangle with a
// counting sort on the low vertex (sparse vertex numbers are ranked first,
// which keeps their order), so the records of one edge are neighbours and
// the triangle across each edge is resolved once, bucket by bucket.  A
// first pass starts strips only from pairs that lead on for three more
// triangles, so that long strips get the first choice; a second pass pairs
// what is left; single triangles come last.  The working tables stay from
// one call to the next; large ones go when the scene ends
// (ReleaseStripTables).
#include "tessellate/strip.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "write/memory.h"
#include "write/report.h"
#include "write/setlist.h"

namespace {

constexpr int kElementSize = 12;  // a per-triangle element: three floats
constexpr int kProbeLength = 3;  // continuations a first-pass pair needs
// Buckets of the counting sort up to this size are ordered by insertion.
constexpr int kInsertionBucket = 32;
// The vertex numbers are used as they are when they span at most this many
// per record (the counting sort has one bucket per number); else ranked.
constexpr int64_t kDenseSpan = 4;
// What lies across a triangle edge (see Tables::across).
constexpr int kLone = -1;
constexpr int kCrowdedBase = -2;
// The tables' block is never smaller; from kMappedTables on it is pages of
// its own, advised onto huge pages, and goes when the scene ends.
constexpr size_t kMinTables = size_t(64) << 10;
constexpr size_t kMappedTables = size_t(4) << 20;
// Triangles are renumbered only from kNearFew on, when most of the sampled
// buckets span more than kNearSpread triangle numbers (see scattered()).
constexpr int kNearFew = 1 << 15;
constexpr int kNearSpread = 1 << 13;
constexpr size_t kScatterSamples = 64;
constexpr int kFetchAhead = 16;  // records

// An edge record, one 64-bit key: the edge's high vertex, counted from the
// lowest vertex, above its triangle edge's slot (3 tri + k: the edge from
// the triangle's vertex k to k + 1) and a bit set when the triangle runs
// the edge from its low vertex.  The low vertex is the record's bucket.
// Within a bucket, keys order as (high vertex, triangle): one triangle has
// one record per edge.
using EdgeKey = uint64_t;

uint32_t keyHigh(EdgeKey k) { return static_cast<uint32_t>(k >> 32); }
int keySlot(EdgeKey k) { return static_cast<int>(static_cast<uint32_t>(k) >> 1); }
int keyTri(EdgeKey k) { return keySlot(k) / 3; }
bool keyRising(EdgeKey k) { return (k & 1) != 0; }

bool degenerate(const int* v) { return v[0] == v[1] || v[1] == v[2] || v[2] == v[0]; }

// The used flags, one bit per triangle: a walk over a shuffled mesh asks
// for random triangles, and the bits stay in the cache where bytes would not.
bool isUsed(const uint64_t* used, int tri) { return (used[tri >> 6] >> (tri & 63)) & 1; }
void markUsed(uint64_t* used, int tri) { used[tri >> 6] |= uint64_t(1) << (tri & 63); }
size_t bitWords(size_t bits) { return (bits + 63) / 64; }

// The working tables of a run, carved from one block kept between calls:
// a scene strips many polygons, each reusing the pages the last one faulted
// in.  Record numbers are ints (at most INT_MAX / 3 triangles).
struct Tables {
  EdgeKey* edges;
  uint64_t* used;
  // Per triangle edge (3 tri + k): the other triangle of the edge, twice
  // its number plus 1 when it runs the edge from its low vertex; kLone when
  // no other has the edge; kCrowdedBase - r, r the edge's own record, when
  // three or more share it.
  int* across;
  int* end;  // per bucket, the end of its records (span + 1 entries)
  unsigned char* placed;  // the placed triangles' elements in strip order
  int* ones;  // a count of 1 per placed triangle
  uint64_t* retry;  // a bit per record: starts again in the second pass
  int* ranked;  // sparse numbers: the triangles with their vertices' ranks
  int* values;  // sparse numbers: the vertex number of each rank
  // Scattered triangles (see scattered()): their number in the order they
  // are first met among the sorted records, each one's given number, and
  // their vertices in the new order.
  int* renumber;
  int* given;
  int* near;
};

struct TableBlock {
  unsigned char* base = nullptr;
  size_t size = 0;
  bool mapped = false;
};
TableBlock gTables;

size_t aligned(size_t bytes) { return (bytes + 63) & ~size_t(63); }

void freeTables() {
  if (gTables.mapped) SgUnmapBlock(gTables.base, gTables.size);
  else SgFree(gTables.base);
  gTables = TableBlock{};
}

// Carves the tables for n triangles, `buckets` low vertices, the ranking
// (when sparse) and the elements (when perElement) out of the kept block,
// growing it first when it is short; false without memory (reported).
bool carveTables(size_t n, size_t buckets, bool sparse, bool perElement, Tables* t) {
  const size_t sizes[] = {aligned(3 * n * sizeof(EdgeKey)),
                          aligned(bitWords(n) * sizeof(uint64_t)),
                          aligned(3 * n * sizeof(int)),
                          aligned((buckets + 1) * sizeof(int)),
                          perElement ? aligned(n * kElementSize) : 0,
                          perElement ? aligned(n * sizeof(int)) : 0,
                          aligned(bitWords(3 * n) * sizeof(uint64_t)),
                          sparse ? aligned(3 * n * sizeof(int)) : 0,
                          sparse ? aligned(3 * n * sizeof(int)) : 0,
                          aligned(n * sizeof(int)),
                          aligned(n * sizeof(int)),
                          aligned(3 * n * sizeof(int))};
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
  t->edges = reinterpret_cast<EdgeKey*>(next(sizes[0]));
  t->used = reinterpret_cast<uint64_t*>(next(sizes[1]));
  t->across = reinterpret_cast<int*>(next(sizes[2]));
  t->end = reinterpret_cast<int*>(next(sizes[3]));
  t->placed = perElement ? next(sizes[4]) : nullptr;
  t->ones = perElement ? reinterpret_cast<int*>(next(sizes[5])) : nullptr;
  t->retry = reinterpret_cast<uint64_t*>(next(sizes[6]));
  t->ranked = reinterpret_cast<int*>(next(sizes[7]));
  t->values = reinterpret_cast<int*>(next(sizes[8]));
  t->renumber = reinterpret_cast<int*>(next(sizes[9]));
  t->given = reinterpret_cast<int*>(next(sizes[10]));
  t->near = reinterpret_cast<int*>(next(sizes[11]));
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

// Replaces sparse vertex numbers by their ranks among the numbers of the
// triangles that are not degenerate (degenerate ones become 0, 0, 0); the
// order of any two numbers stays, and so does every choice of the builder.
// Returns the number of ranks.
int rankVertices(int n, const int* triangles, const Tables& t) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const int* v = triangles + 3 * int64_t(i);
    if (degenerate(v)) continue;
    for (int k = 0; k < 3; ++k) t.values[count++] = v[k];
  }
  std::sort(t.values, t.values + count);
  count = int(std::unique(t.values, t.values + count) - t.values);
  for (int i = 0; i < n; ++i) {
    const int* v = triangles + 3 * int64_t(i);
    int* r = t.ranked + 3 * int64_t(i);
    for (int k = 0; k < 3; ++k) r[k] = degenerate(v) ? 0 : int(std::lower_bound(t.values, t.values + count, v[k]) - t.values);
  }
  return count;
}

int acrossValue(EdgeKey k) { return 2 * keyTri(k) + (keyRising(k) ? 1 : 0); }

// Resolves, per triangle edge, what lies across it, for the records
// [from, to) of one bucket, ordered.
void resolveAcross(const EdgeKey* edges, int from, int to, int* across) {
  for (int r = from; r < to;) {
    int end = r + 1;
    while (end < to && keyHigh(edges[end]) == keyHigh(edges[r])) ++end;
    if (end - r == 1) {
      across[keySlot(edges[r])] = kLone;
    } else if (end - r == 2) {
      across[keySlot(edges[r])] = acrossValue(edges[r + 1]);
      across[keySlot(edges[r + 1])] = acrossValue(edges[r]);
    } else {
      for (int j = r; j < end; ++j) across[keySlot(edges[j])] = kCrowdedBase - j;
    }
    r = end;
  }
}

// Whether the triangles of one low vertex lie far apart in the given order
// (a shuffled mesh), judged from a few buckets spread over the records: a
// strip walk would then miss the cache at every step, and the triangles are
// better renumbered in the order of the sorted records.
bool scattered(int n, const EdgeKey* edges, const int* end, size_t span) {
  if (n < kNearFew) return false;
  int far = 0, seen = 0;
  for (size_t s = 0; s < kScatterSamples; ++s) {
    const size_t b = span * s / kScatterSamples;
    const int from = b ? end[b - 1] : 0;
    if (end[b] - from < 2) continue;
    int lo = INT_MAX, hi = INT_MIN;
    for (int r = from; r < end[b]; ++r) {
      lo = std::min(lo, keyTri(edges[r]));
      hi = std::max(hi, keyTri(edges[r]));
    }
    ++seen;
    far += hi - lo > kNearSpread ? 1 : 0;
  }
  return 2 * far > seen;
}

// Renumbers the triangles of the records [from, to) not met before in the
// order of the records, rewriting the records' slots and copying the
// triangles' vertices into their new places.  The triangles of records
// ahead, up to `records`, are fetched early: the given numbers are scattered.
void renumberBucket(EdgeKey* edges, int from, int to, int records, const int* tris, int* count, const Tables& t) {
  for (int r = from; r < to; ++r) {
    if (r + kFetchAhead < records) {
      const int ahead = keyTri(edges[r + kFetchAhead]);
      __builtin_prefetch(t.renumber + ahead);
      __builtin_prefetch(tris + 3 * int64_t(ahead));
    }
    const int old = keyTri(edges[r]);
    int id = t.renumber[old];
    if (id < 0) {
      id = t.renumber[old] = (*count)++;
      t.given[id] = old;
      std::memcpy(t.near + 3 * int64_t(id), tris + 3 * int64_t(old), 3 * sizeof(int));
    }
    const uint32_t slot = static_cast<uint32_t>(3 * id + keySlot(edges[r]) % 3);
    edges[r] = (edges[r] & ~EdgeKey(0xffffffffu)) | (EdgeKey(slot) << 1) | (edges[r] & 1);
  }
}

// Sorts the records of the triangles that are not degenerate into buckets
// of their low vertex and orders each, resolving what lies across each edge
// while the bucket is still in the cache; marks the degenerate triangles
// used.  `lowest` and `span` bound the vertex numbers of `tris`.  Returns
// whether the triangles were renumbered (Tables::renumber): then the records,
// what lies across and the used flags speak of the new numbers, and no
// triangle is marked.
bool sortEdges(int n, const int* tris, int lowest, size_t span, const Tables& t) {
  EdgeKey* edges = t.edges;
  int* end = t.end;
  std::memset(end, 0, (span + 1) * sizeof(int));
  std::memset(t.used, 0, bitWords(size_t(n)) * sizeof(uint64_t));
  for (int i = 0; i < n; ++i) {
    const int* v = tris + 3 * int64_t(i);
    if (degenerate(v)) {
      markUsed(t.used, i);
      continue;
    }
    for (int k = 0; k < 3; ++k) ++end[std::min(v[k], v[(k + 1) % 3]) - lowest + 1];
  }
  for (size_t b = 0; b < span; ++b) end[b + 1] += end[b];
  // Records enter their bucket in triangle order.
  for (int i = 0; i < n; ++i) {
    const int* v = tris + 3 * int64_t(i);
    if (isUsed(t.used, i)) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], c = v[(k + 1) % 3];
      const uint32_t high = static_cast<uint32_t>(int64_t(std::max(a, c)) - lowest);
      const uint32_t slot = static_cast<uint32_t>(3 * i + k);
      edges[end[std::min(a, c) - lowest]++] = (EdgeKey(high) << 32) | (EdgeKey(slot) << 1) | (a < c ? 1 : 0);
    }
  }
  // end[b] is now the end of bucket b.
  const bool renumbered = scattered(n, edges, end, span);
  int count = 0;
  if (renumbered) {
    std::memset(t.renumber, 0xff, size_t(n) * sizeof(int));
    std::memset(t.used, 0, bitWords(size_t(n)) * sizeof(uint64_t));
  }
  for (size_t b = 0, from = 0; b < span; from = size_t(end[b++])) {
    EdgeKey* first = edges + from;
    EdgeKey* last = edges + end[b];
    if (last - first > kInsertionBucket) {
      std::sort(first, last);
    } else {
      for (EdgeKey* e = first + 1; e < last; ++e) {
        const EdgeKey moving = *e;
        EdgeKey* to = e;
        for (; to > first && to[-1] > moving; --to) *to = to[-1];
        *to = moving;
      }
    }
    if (renumbered) renumberBucket(edges, int(from), end[b], end[span - 1], tris, &count, t);
    resolveAcross(edges, int(from), end[b], t.across);
  }
  return renumbered;
}

// Two triangles that start a strip across the edge lo-hi: `rising` runs it
// from lo to hi, `falling` from hi to lo.
struct StartPair {
  int lo, hi;
  int rising, falling;
};

// One run of GetTriangleStrip.
struct StripRun {
  const int* tris;
  const EdgeKey* edges;
  const int* end;
  int lowest;
  uint64_t* used;
  const int* across;
  int* indices;
  const unsigned char* perTriangle;
  unsigned char* placed;
  const int* given;  // renumbered: each triangle's given number
  int64_t written = 0;
  int placedCount = 0;

  int bucketBegin(int64_t b) const { return b ? end[b - 1] : 0; }

  // The vertex of `tri` other than a and b, two of its (distinct) vertices.
  int thirdVertex(int tri, int a, int b) const {
    const int* v = tris + 3 * static_cast<int64_t>(tri);
    // Sums wrap in unsigned arithmetic; the difference is exact.
    return static_cast<int>(uint32_t(v[0]) + uint32_t(v[1]) + uint32_t(v[2]) - uint32_t(a) - uint32_t(b));
  }

  bool takes(EdgeKey k, bool rising, int not_) const {
    return keyRising(k) == rising && keyTri(k) != not_ && !isUsed(used, keyTri(k));
  }

  // Another unplaced triangle than `last` that runs the edge from -> to of
  // `last`; of several, the one of the first record; or -1.
  int findDirected(int from, int to, int last) const {
    const int* v = tris + 3 * static_cast<int64_t>(last);
    const int k = (v[0] == from || v[0] == to) ? ((v[1] == from || v[1] == to) ? 0 : 2) : 1;
    const int value = across[3 * static_cast<int64_t>(last) + k];
    const bool rising = from < to;
    if (value >= 0) {
      const int other = value >> 1;
      // The strip goes on from `other` next: fetch its corners and edges
      // together rather than one miss after the other.
      __builtin_prefetch(tris + 3 * static_cast<int64_t>(other));
      __builtin_prefetch(across + 3 * static_cast<int64_t>(other));
      return ((value & 1) != 0) == rising && other != last && !isUsed(used, other) ? other : -1;
    }
    if (value == kLone) return -1;
    const int own = kCrowdedBase - value;
    const int64_t b = int64_t(std::min(from, to)) - lowest;
    const uint32_t high = keyHigh(edges[own]);
    int at = own;
    while (at > bucketBegin(b) && keyHigh(edges[at - 1]) == high) --at;
    for (; at < end[b] && keyHigh(edges[at]) == high; ++at)
      if (takes(edges[at], rising, last)) return keyTri(edges[at]);
    return -1;
  }

  // The partner of record e of bucket b: the next record of the same edge,
  // run the other way by another unplaced triangle.
  int partner(int e, int64_t b) const {
    const EdgeKey own = edges[e];
    for (int j = e + 1; j < end[b] && keyHigh(edges[j]) == keyHigh(own); ++j)
      if (takes(edges[j], !keyRising(own), keyTri(own))) return j;
    return -1;
  }

  // The triangle that continues a strip whose last two vertices are a, b
  // after `last`; `odd` tells the parity of the new triangle's position.
  int continuation(int a, int b, int last, bool odd) const {
    return odd ? findDirected(b, a, last) : findDirected(a, b, last);
  }

  void place(int tri) {
    markUsed(used, tri);
    if (placed)
      std::memcpy(placed + int64_t(kElementSize) * placedCount++,
                  perTriangle + int64_t(given ? given[tri] : tri) * kElementSize, kElementSize);
  }

  bool leadsOn(const StartPair& s) const {
    int a = s.hi, b = thirdVertex(s.falling, s.lo, s.hi), last = s.falling;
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
  int build(const StartPair& s) {
    int* out = indices + written;
    int count = 0;
    out[count++] = thirdVertex(s.rising, s.lo, s.hi);
    out[count++] = s.lo;
    out[count++] = s.hi;
    out[count++] = thirdVertex(s.falling, s.lo, s.hi);
    place(s.rising);
    place(s.falling);
    for (int last = s.falling;;) {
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
  const bool sparse = !extent.dense();
  Tables tables{};
  if (!carveTables(size_t(n), sparse ? size_t(extent.records) : extent.span(), sparse, perElement, &tables)) {
    SgFree(lengths);
    SgFree(indices);
    return 0;
  }
  const int* tris = triangles;
  int lowest = extent.lowest;
  size_t span = extent.span();
  if (sparse) {
    span = size_t(rankVertices(n, triangles, tables));
    tris = tables.ranked;
    lowest = 0;
  }
  uint64_t* used = tables.used;
  const bool renumbered = sortEdges(n, tris, lowest, span, tables);
  if (renumbered) tris = tables.near;

  StripRun run{tris,    tables.edges, tables.end, lowest, used, tables.across,
               indices, static_cast<const unsigned char*>(perTriangle), tables.placed,
               renumbered ? tables.given : nullptr};
  const EdgeKey* edges = tables.edges;
  int strips = 0;
  // A record can start a strip in the second pass only if it had a partner
  // but did not lead on in the first: triangles are only ever placed, so a
  // placed triangle or a missing partner stays so.  Those records are marked
  // in `retry`, and the second pass visits only them, in record order.
  uint64_t* retry = tables.retry;
  std::memset(retry, 0, bitWords(3 * size_t(n)) * sizeof(uint64_t));
  // Called for records of unplaced triangles.
  const auto start = [&](int e, int64_t b, bool probe) __attribute__((always_inline)) {
    const int q = run.partner(e, b);
    if (q < 0) return;
    const bool rises = keyRising(edges[e]);
    const StartPair s{int(lowest + b), int(lowest + int64_t(keyHigh(edges[e]))), keyTri(edges[rises ? e : q]),
                      keyTri(edges[rises ? q : e])};
    if (probe && !run.leadsOn(s)) {
      retry[e >> 6] |= uint64_t(1) << (e & 63);
      return;
    }
    lengths[strips++] = run.build(s);
  };
  for (int64_t b = 0, e = 0; b < int64_t(span); ++b)
    for (; e < tables.end[b]; ++e)
      if (!isUsed(used, keyTri(edges[e]))) start(int(e), b, true);
  for (size_t w = 0, words = bitWords(3 * size_t(n)); w < words; ++w)
    for (uint64_t bits = retry[w]; bits; bits &= bits - 1) {
      const int e = int(w * 64) + std::countr_zero(bits);
      const int slot = keySlot(edges[e]);
      if (isUsed(used, slot / 3)) continue;
      const int* v = tris + 3 * int64_t(slot / 3);
      start(e, int64_t(std::min(v[slot % 3], v[(slot % 3 + 1) % 3])) - lowest, false);
    }
  if (sparse)
    for (int64_t i = 0; i < run.written; ++i) indices[i] = tables.values[indices[i]];
  for (int i = 0; i < n; ++i) {
    // Renumbered, a degenerate triangle has no number and is left out.
    const int id = renumbered ? tables.renumber[i] : i;
    if (id < 0 || isUsed(used, id)) continue;
    std::memcpy(indices + run.written, triangles + 3 * int64_t(i), 3 * sizeof(int));
    run.written += 3;
    run.place(id);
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
  // The count ends at the last strip: the table, sized for n single
  // triangles, is touched only as far as the strips reach.
  lengths[strips] = 0;
  *lengthsOut = lengths;
  *indicesOut = indices;
  return 1;
}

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

  // Weld: bit-identical points map to the lowest index among them.  The
  // corners' numbers are sorted by their points' bytes, read where the
  // points lie (four bytes a corner, not a copy of the points): any order
  // that keeps equal bytes together, -0.0 and 0.0 and each NaN apart, and
  // puts the lowest corner first among them serves.
  auto* order = static_cast<int32_t*>(SgAlloc(static_cast<size_t>(points) * sizeof(int32_t) + 1));
  if (!order) {
    if (perOut) DestroyArrayList(perOut);
    return ReportError(kErrNoMemory, "GetTriStri", "TriIndex1", 0);
  }
  int* map = static_cast<int*>(SgAlloc(static_cast<size_t>(points) * sizeof(int) + 1));
  if (!map) {
    SgFree(order);
    if (perOut) DestroyArrayList(perOut);
    return ReportError(kErrNoMemory, "GetTriStri", "TriIndex2", 0);
  }
  for (int64_t i = 0; i < points; ++i) order[i] = static_cast<int32_t>(i);
  std::sort(order, order + points, [xyz](int32_t a, int32_t b) {
    const int bytes = std::memcmp(xyz + 3 * int64_t(a), xyz + 3 * int64_t(b), kElementSize);
    return bytes != 0 ? bytes < 0 : a < b;
  });
  int64_t welded = 0;
  for (int64_t i = 0, rep = 0; i < points; ++i) {
    if (std::memcmp(xyz + 3 * int64_t(order[i]), xyz + 3 * int64_t(order[rep]), kElementSize) != 0) rep = i;
    map[order[i]] = static_cast<int>(order[rep]);
    welded += rep == i;
  }
  SgFree(order);
  // The welded points numbered 0, 1, ... in the order of their first
  // corners: the builder sees the same order of vertices (so makes the same
  // strips) while its tables span the points there are, not the corners.
  int* corner = static_cast<int*>(SgAlloc(static_cast<size_t>(welded) * sizeof(int) + 1));
  if (!corner) {
    SgFree(map);
    if (perOut) DestroyArrayList(perOut);
    return ReportError(kErrNoMemory, "GetTriStri", "TriIndex2", 0);
  }
  for (int64_t i = 0, next = 0; i < points; ++i) {
    if (map[i] == i) {
      corner[next] = static_cast<int>(i);
      map[i] = static_cast<int>(next++);
    } else {
      map[i] = map[map[i]];  // its first corner, before it, already renumbered
    }
  }

  int* lengths = nullptr;
  int* indices = nullptr;
  const int ok = GetTriangleStrip(static_cast<int>(triangles), map, &lengths, &indices, elements, perOut);
  SgFree(map);
  if (!ok) {
    SgFree(corner);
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
    for (int v = 0; v < lengths[s]; ++v)
      std::memcpy(&strip[3 * v], xyz + 3 * static_cast<int64_t>(corner[at[v]]), kElementSize);
    filled = InsertOneSet(outPoints, lengths[s], strip.data()) && InsertOneSet(outSizes, 1, &lengths[s]);
    at += lengths[s];
  }
  SgFree(lengths);
  SgFree(indices);
  SgFree(corner);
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
