// The strip builder.  Every edge of every triangle is one record, sorted by
// its two vertex numbers; the triangle across an edge is found by a binary
// search.  A first pass starts strips only from pairs that lead on for three
// more triangles, so that long strips get the first choice; a second pass
// pairs what is left; single triangles come last.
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

struct TriEdge {
  int lo, hi;  // vertex numbers, lo < hi
  int tri;
  int sign;  // +1: the triangle runs lo -> hi, -1: hi -> lo
};

bool edgeLess(const TriEdge& a, const TriEdge& b) {
  if (a.lo != b.lo) return a.lo < b.lo;
  if (a.hi != b.hi) return a.hi < b.hi;
  return a.tri < b.tri;
}

// One run of GetTriangleStrip.
struct StripRun {
  const int* tris;
  TriEdge* edges;
  int64_t edgeCount;
  int* used;
  int* indices;
  int64_t written = 0;
  const unsigned char* perTriangle;
  ArrayList* perTriangleOut;

  int thirdVertex(int tri, int a, int b) const {
    const int* v = tris + 3 * static_cast<int64_t>(tri);
    for (int k = 0; k < 3; ++k)
      if (v[k] != a && v[k] != b) return v[k];
    return v[0];
  }

  // The first record of another unplaced triangle than `not` running
  // from -> to, or -1.
  int64_t findDirected(int from, int to, int not_) const {
    const TriEdge key{std::min(from, to), std::max(from, to), INT32_MIN, 0};
    const int sign = from < to ? 1 : -1;
    int64_t at = std::lower_bound(edges, edges + edgeCount, key, edgeLess) - edges;
    for (; at < edgeCount && edges[at].lo == key.lo && edges[at].hi == key.hi; ++at)
      if (edges[at].sign == sign && edges[at].tri != not_ && !used[edges[at].tri]) return at;
    return -1;
  }

  // The partner of record e: the next record of the same edge, run the other
  // way by another unplaced triangle.
  int64_t partner(int64_t e) const {
    for (int64_t j = e + 1; j < edgeCount && edges[j].lo == edges[e].lo; ++j) {
      if (used[edges[j].tri] || edges[j].tri == edges[e].tri) continue;
      if (edges[j].hi == edges[e].hi && edges[j].sign == -edges[e].sign) return j;
    }
    return -1;
  }

  // The triangle that continues a strip whose last two vertices are a, b
  // after `last`; `odd` tells the parity of the new triangle's position.
  int64_t continuation(int a, int b, int last, bool odd) const {
    return odd ? findDirected(b, a, last) : findDirected(a, b, last);
  }

  void place(int tri) {
    used[tri] = 1;
    if (perTriangle) InsertOneSet(perTriangleOut, 1, perTriangle + static_cast<int64_t>(tri) * kElementSize);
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

}  // namespace

int GetTriangleStrip(int t, const int* triangles, int** lengthsOut, int** indicesOut, const void* perTriangle,
                     ArrayList* perTriangleOut) {
  const size_t n = t > 0 ? static_cast<size_t>(t) : 0;
  int* lengths = static_cast<int*>(SgAlloc((n + 1) * sizeof(int)));
  if (!lengths) return ReportError(kErrNoMemory, "GetTriangleStrip", "Triangletypes", 0);
  int* indices = static_cast<int*>(SgAlloc(3 * n * sizeof(int)));
  if (!indices) {
    SgFree(lengths);
    return ReportError(kErrNoMemory, "GetTriangleStrip", "newtriangle", 0);
  }
  auto* edges = static_cast<TriEdge*>(SgAlloc(3 * n * sizeof(TriEdge)));
  int* used = edges ? static_cast<int*>(SgAlloc(n * sizeof(int))) : nullptr;
  if (!used) {
    SgFree(edges);
    SgFree(lengths);
    SgFree(indices);
    return ReportError(kErrNoMemory, "GetTriangleStrip", edges ? "Triflag" : "Side", 0);
  }
  std::memset(lengths, 0, (n + 1) * sizeof(int));
  std::memset(used, 0, n * sizeof(int));

  int64_t edgeCount = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(n); ++i) {
    const int* v = triangles + 3 * i;
    if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) {
      used[i] = 1;
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      const int a = v[k], b = v[(k + 1) % 3];
      edges[edgeCount++] = {std::min(a, b), std::max(a, b), static_cast<int>(i), a < b ? 1 : -1};
    }
  }
  std::sort(edges, edges + edgeCount, edgeLess);

  StripRun run{triangles, edges, edgeCount, used, indices, 0, static_cast<const unsigned char*>(perTriangle),
               perTriangleOut};
  if (!perTriangleOut) run.perTriangle = nullptr;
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
  SgFree(edges);
  SgFree(used);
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
