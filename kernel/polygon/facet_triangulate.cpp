// Facet triangulation of shapes by their triangulation method, the small
// per-facet splitters, and the merging of triangle pairs into quads.
#include "geokern/facettri.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "geokern/box.h"
#include "geokern/convexify.h"
#include "geokern/facetholes.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/meshclean.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/orient.h"
#include "geokern/seidel.h"
#include "geokern/stamps.h"
#include "geokern/topology.h"
#include "geokern/triangulate.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "scratch.h"

using geokern::cross;
using geokern::D3;
using geokern::d3;
using geokern::dot;
using geokern::norm;

namespace {

constexpr uint32_t kMethodClass = FOURCC('t', 'r', 'i', 'c');
constexpr uint32_t kMethodName = FOURCC('t', 'r', 'i', 'm');
// The selection mark of the facets being split.
constexpr uint8_t kSplitMark = kTagWork;

using polygon::nextPos;
using polygon::prevPos;

// Directed sides of the local vertices of one facet (1-based numbers).
class SideSet {
 public:
  void reset(int expected) {
    int size = 64;
    while (size < 4 * expected) size *= 2;
    keys_.resize(size);
    std::memset(keys_.data(), 0xff, sizeof(uint64_t) * size_t(size));
    mask_ = size - 1;
    used_ = 0;
  }
  bool has(int a, int b) const {
    const uint64_t key = pack(a, b);
    for (int i = slot(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return true;
      if (keys_[i] == kEmpty) return false;
    }
  }
  bool touches(int a, int b) const { return has(a, b) || has(b, a); }
  void add(int a, int b) {
    if (has(a, b)) return;
    if (2 * (used_ + 1) > mask_ + 1) grow();
    insert(pack(a, b));
  }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t(0);
  static uint64_t pack(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }
  int slot(uint64_t key) const { return int((key * 0x9E3779B97F4A7C15ull) >> 40) & mask_; }
  void insert(uint64_t key) {
    int i = slot(key);
    while (keys_[i] != kEmpty) i = (i + 1) & mask_;
    keys_[i] = key;
    ++used_;
  }
  void grow() {
    polygon::Scratch<uint64_t> old(keys_.size());
    std::memcpy(old.data(), keys_.data(), sizeof(uint64_t) * size_t(keys_.size()));
    reset(keys_.size());
    for (int i = 0; i < old.size(); ++i)
      if (old[i] != kEmpty) insert(old[i]);
  }
  polygon::Scratch<uint64_t> keys_;
  int mask_ = 0;
  int used_ = 0;
};

// Per-facet scratch of the Seidel and Triangle paths: the facet's contour
// points in local order, the 1-based map from local vertex to shape point
// and the triangles in local numbers.  The Triangle driver may replace the
// point and triangle blocks.
struct Scratchpad {
  POINT3D* points = nullptr;
  int pointCap = 0;
  int (*triangles)[3] = nullptr;
  int triangleCap = 0;
  polygon::Grow<int> map;
  SideSet sides;

  Scratchpad() = default;
  Scratchpad(const Scratchpad&) = delete;
  Scratchpad& operator=(const Scratchpad&) = delete;
  ~Scratchpad() {
    Free(points);
    Free(triangles);
  }
  // Room for a polygon of n vertices and h holes: n + 2h - 2 triangles.
  void reserve(int n, int h) {
    if (n + 1 > pointCap) {
      points = static_cast<POINT3D*>(Realloc(points, (n + 1) * int(sizeof(POINT3D))));
      pointCap = n + 1;
    }
    const int due = n + 2 * h;
    if (due > triangleCap) {
      triangles = static_cast<int(*)[3]>(Realloc(triangles, due * int(sizeof(int[3]))));
      triangleCap = due;
    }
    map.used = 0;
    map.ensure(2 * (n + 1));
  }
};

// Where a split writes: the new facet list and the new inner edges.
struct Output {
  polygon::Grow<int> facets;
  polygon::Grow<EDGE> edges;
  bool withEdges;
};

double twiceArea(const POINT3D* points, int a, int b, int c) {
  return norm(cross(d3(points[b]) - d3(points[a]), d3(points[c]) - d3(points[a])));
}

// The square of the facet's longest side.
double largestSquaredSide(const int* facet, const POINT3D* points) {
  double largest = 0;
  for (int k = 1; k <= facet[0]; ++k) {
    const D3 side = d3(points[facet[k % facet[0] + 1]]) - d3(points[facet[k]]);
    largest = std::max(largest, dot(side, side));
  }
  return largest;
}

void putTriangle(int** cursor, int a, int b, int c) {
  int* f = *cursor;
  f[0] = 3;
  f[1] = a;
  f[2] = b;
  f[3] = c;
  *cursor = f + 4;
}

void putEdge(int** cursor, int a, int b) {
  if (!cursor || !*cursor) return;
  (*cursor)[0] = a;
  (*cursor)[1] = b;
  *cursor += 2;
}

// Contour k of a FacetHoles block: the ints after its count.
struct Contours {
  int* block = nullptr;
  int holes = 0;
  int total = 0;  // vertices of all contours

  Contours() = default;
  Contours(const Contours&) = delete;
  Contours& operator=(const Contours&) = delete;
  ~Contours() { Free(block); }
  bool split(const POINT3D* points, const int* facet) {
    block = FacetHoles(points, facet, &holes);
    if (!block) return false;
    const int* c = block;
    for (int k = 0; k <= holes; c += c[0] + 1, ++k) total += c[0];
    return true;
  }
};

// Copies the contour points into the scratchpad and fills its map.
void loadContours(const POINT3D* points, const Contours& contours, Scratchpad& sp) {
  sp.reserve(contours.total, contours.holes);
  sp.map.push(-1);
  const int* c = contours.block;
  int at = 0;
  for (int k = 0; k <= contours.holes; c += c[0] + 1, ++k)
    for (int j = 1; j <= c[0]; ++j) {
      sp.points[at++] = points[c[j]];
      sp.map.push(c[j]);
    }
}

// Marks every contour side (previous vertex, vertex) in local numbers.
void markContourSides(const Contours& contours, SideSet& sides) {
  const int* c = contours.block;
  int base = 0;
  for (int k = 0; k <= contours.holes; base += c[0], c += c[0] + 1, ++k)
    for (int j = 0; j < c[0]; ++j) sides.add(base + (j + c[0] - 1) % c[0] + 1, base + j + 1);
}

// The local number of shape point p, or 0.
int localOf(const Scratchpad& sp, int total, int p) {
  for (int k = 1; k <= total; ++k)
    if (sp.map.data[k] == p) return k;
  return 0;
}

// Writes the local triangles and appends their sides that are not marked.
int writeTriangles(Scratchpad& sp, int count, Output& out, bool edges) {
  out.facets.ensure(4 * count);
  for (int t = 0; t < count; ++t) {
    const int* tri = sp.triangles[t];
    int* cursor = out.facets.end();
    putTriangle(&cursor, sp.map.data[tri[0]], sp.map.data[tri[1]], sp.map.data[tri[2]]);
    out.facets.used += 4;
    if (!edges) continue;
    for (int s = 0; s < 3; ++s) {
      const int u = tri[s], v = tri[(s + 1) % 3];
      if (sp.sides.touches(u, v)) continue;
      out.edges.push({sp.map.data[u], sp.map.data[v]});
      sp.sides.add(u, v);
    }
  }
  return count;
}

// A corner's place, bit for bit, a zero of either sign as one: the
// triangulators merge corners that are equal, and a point that is not a
// number equals only its own copies.
struct Place {
  uint32_t bits[3];
  explicit Place(const POINT3D& p) {
    const float c[3] = {p.x == 0 ? 0.0f : p.x, p.y == 0 ? 0.0f : p.y, p.z == 0 ? 0.0f : p.z};
    std::memcpy(bits, c, sizeof bits);
  }
  bool operator<(const Place& o) const { return std::lexicographical_compare(bits, bits + 3, o.bits, o.bits + 3); }
};

// Whether the local triangles keep every distinct corner of the n local
// vertices: a vertex they do not use is kept when one they use stands at
// its place (a repeated index, a facet closed on its first point, two
// corners at one place).  points are the shape's.
bool coversEveryCorner(const POINT3D* points, const Scratchpad& sp, int count, int n) {
  polygon::Scratch<uint8_t> used(n + 1);
  std::memset(used.data(), 0, size_t(n) + 1);
  for (int t = 0; t < count; ++t)
    for (int k = 0; k < 3; ++k)
      if (sp.triangles[t][k] >= 1 && sp.triangles[t][k] <= n) used[sp.triangles[t][k]] = 1;
  int unused = 0;
  for (int v = 1; v <= n; ++v) unused += !used[v];
  if (unused == 0) return true;
  // Sorted places of the used vertices, searched for each unused one.
  polygon::Grow<Place> kept;
  kept.ensure(n - unused);
  for (int v = 1; v <= n; ++v)
    if (used[v]) kept.push(Place(points[sp.map.data[v]]));
  std::sort(kept.data, kept.data + kept.used);
  for (int v = 1; v <= n; ++v)
    if (!used[v] && !std::binary_search(kept.data, kept.data + kept.used, Place(points[sp.map.data[v]])))
      return false;
  return true;
}

// The promise of the Seidel and Triangle paths: a facet without holes
// keeps every distinct corner.
[[maybe_unused]] bool keepsEveryCorner(const POINT3D* points, const Contours& contours, const Scratchpad& sp,
                                       int count) {
  return contours.holes != 0 || coversEveryCorner(points, sp, count, contours.total);
}

// A warped facet whose projection folds a corner back onto a side (seen
// edge-on, the corner is a spike) loses that corner's triangles to a
// triangulation in the plane, and with them area that is there in space.
bool losesAWarpedCorner(const REP3D* shape, const int* facet, const Contours& contours, const Scratchpad& sp,
                        int count) {
  return contours.holes == 0 && !coversEveryCorner(shape->points, sp, count, contours.total) &&
         TypeFacette(shape->points, facet) == kFacetWarped;
}

// Runs a cursor splitter with room for `triangles` triangles and `edges`
// edges.
int runSplitter(int (*splitter)(const int*, const POINT3D*, int**, int**), const int* facet,
                const POINT3D* points, Output& out, int triangles, int edges) {
  out.facets.ensure(4 * std::max(triangles, 0));
  out.edges.ensure(std::max(edges, 0));
  int* fc = out.facets.end();
  int* ec = out.withEdges ? reinterpret_cast<int*>(out.edges.end()) : nullptr;
  const int written = splitter(facet, points, &fc, out.withEdges ? &ec : nullptr);
  out.facets.used = int(fc - out.facets.data);
  if (out.withEdges) out.edges.used = int(reinterpret_cast<EDGE*>(ec) - out.edges.data);
  return written;
}

int zigzag(const int* facet, const POINT3D* points, Output& out) {
  return runSplitter(ConvexSplitFacet, facet, points, out, facet[0] - 2, facet[0] - 3);
}

int small(const int* facet, const POINT3D* points, Output& out) {
  return runSplitter(TriangulSmallFacet, facet, points, out, 2, 1);
}

// Triangle path.  *added is set when the driver added points to a facet
// with holes, which are then appended to the shape; *holes receives the
// facet's hole count.
int TriangulFacetHoles(REP3D* shape, const int* facet, Scratchpad& sp, Output& out, bool* added, int* holes) {
  Contours contours;
  *added = false;
  *holes = 0;
  if (!contours.split(shape->points, facet)) return zigzag(facet, shape->points, out);
  *holes = contours.holes;
  loadContours(shape->points, contours, sp);
  const int n = contours.total;
  POINT3D normal, centre;
  const POINT3D up = {0, 0, 1};
  Normale_liste(&normal, sp.points, contours.block[0]);
  if (normal.x == float(kNoNormal) || normal.y == float(kNoNormal) || normal.z == float(kNoNormal))
    return zigzag(facet, shape->points, out);
  Centre_geometrique_liste(&centre, sp.points, contours.block[0]);
  Orienter_liste(sp.points, n, &centre, &normal, &up);
  const float z0 = sp.points[0].z;
  int count = n;
  const int triangles = TriangleTriangulatePolygon(contours.block, contours.holes, &sp.points, &count, &sp.pointCap,
                                                   &sp.triangles, &sp.triangleCap);
  // Crossing sides (a warped facet whose projection folds over itself)
  // make the triangulator add points where they cross: points of no input,
  // which every writer would then print.  A facet without holes is split
  // over its own corners instead.
  if (count > n && contours.holes == 0) return zigzag(facet, shape->points, out);
  if (losesAWarpedCorner(shape, facet, contours, sp, triangles)) return zigzag(facet, shape->points, out);
  if (count > n) {
    const int extra = count - n;
    for (int k = n; k < count; ++k) sp.points[k].z = z0;
    Orienter_liste(sp.points + n, extra, &centre, &up, &normal);
    const int first = shape->numPts;
    shape->points = static_cast<POINT3D*>(Realloc(shape->points, (first + extra) * int(sizeof(POINT3D))));
    std::memcpy(shape->points + first, sp.points + n, sizeof(POINT3D) * size_t(extra));
    shape->numPts = first + extra;
    for (int k = 0; k < extra; ++k) sp.map.push(first + k);
    *added = true;
  }
  assert(keepsEveryCorner(shape->points, contours, sp, triangles));
  const bool edges = out.withEdges && !*added;
  if (edges) {
    sp.sides.reset(3 * n);
    markContourSides(contours, sp.sides);
    int bridges = 0;
    int* loops = contours.holes ? Cycles(facet, &bridges) : nullptr;
    const int* b = loops;
    for (int k = 0; k < bridges; b += b[0] + 1, ++k)
      for (int j = 1; j < b[0]; ++j) {
        const int u = localOf(sp, n, b[j]), v = localOf(sp, n, b[j + 1]);
        if (!u || !v) continue;
        sp.sides.add(u, v);
        sp.sides.add(v, u);
      }
    Free(loops);
  }
  return writeTriangles(sp, triangles, out, edges);
}

// Seidel path.  *holes receives the facet's hole count; a facet Seidel
// refuses goes to the Triangle path, which takes any polygon with holes
// (and may add points: *added).
int SeidelTriangulFacet(REP3D* shape, const int* facet, Scratchpad& sp, Output& out, int* holes, bool* added) {
  Contours contours;
  *holes = 0;
  *added = false;
  if (!contours.split(shape->points, facet)) return zigzag(facet, shape->points, out);
  *holes = contours.holes;
  loadContours(shape->points, contours, sp);
  Placer_liste_planXY(sp.points, contours.total);
  const int count =
      SeidelTriangulateInto(contours.holes + 1, contours.block, sp.points, sp.triangles, sp.triangleCap);
  if (count < 0) return TriangulFacetHoles(shape, facet, sp, out, added, holes);
  // Split over its own corners, as a reader fans such a face, every corner
  // keeps its triangles.
  if (losesAWarpedCorner(shape, facet, contours, sp, count)) return zigzag(facet, shape->points, out);
  assert(keepsEveryCorner(shape->points, contours, sp, count));
  if (out.withEdges) {
    sp.sides.reset(3 * contours.total);
    markContourSides(contours, sp.sides);
  }
  return writeTriangles(sp, count, out, out.withEdges);
}

bool selectedFacet(const REP3D* shape, const int* f, uint32_t flags, int maxPoints) {
  const int n = f[0];
  // A triangle is planar and has no concave corner against its own normal;
  // splitting one would only copy it.
  if (n == 3 && !((flags & kTriLarge) && n > maxPoints)) return false;
  return ((flags & kTriNonPlanar) && TypeFacette(shape->points, f) == kFacetWarped) ||
         ((flags & kTriLarge) && n > maxPoints) || ((flags & kTriQuads) && n == 4) ||
         FacetHasConcaveCorner(f, shape->points);
}

// ---- Companion lists ---------------------------------------------------------------

struct Companions {
  int** indices;
  FacetRecord** records;
  int** values;
  bool hasIndices, hasRecords, hasValues;
  bool any() const { return hasIndices || hasRecords || hasValues; }
};

// After the pre-pass changed the facet list, lays the companion lists out
// along the new one: corners follow the pre-pass's dropping of repeated
// corners when that explains the new list; otherwise each corner takes the
// value its point last had, and records become zero.
void realignCompanions(const REP3D* shape, const int* old, int oldFacets, Companions& c) {
  polygon::Grow<int> kept, keptIndices, keptValues;
  polygon::Grow<FacetRecord> keptRecords;
  const int* f = old;
  int at = 0;
  for (int i = 0; i < oldFacets; at += f[0] + 1, f += f[0] + 1, ++i) {
    const int head = kept.used;
    kept.push(0);
    int m = 0;
    for (int k = 1; k <= f[0]; ++k) {
      if (m && kept.data[kept.used - 1] == f[k]) continue;
      kept.push(f[k]);
      if (c.hasIndices) keptIndices.push((*c.indices)[at + k]);
      if (c.hasValues) keptValues.push((*c.values)[at + k]);
      ++m;
    }
    while (m > 1 && kept.data[kept.used - 1] == kept.data[head + 1]) {
      --kept.used;
      if (c.hasIndices) --keptIndices.used;
      if (c.hasValues) --keptValues.used;
      --m;
    }
    if (m < 3) {
      kept.used = head;
      if (c.hasIndices) keptIndices.used -= m;
      if (c.hasValues) keptValues.used -= m;
      continue;
    }
    kept.data[head] = m;
    if (c.hasRecords) keptRecords.push((*c.records)[i]);
  }
  const bool explained =
      kept.used == shape->facetLen && std::equal(kept.data, kept.data + kept.used, shape->facets);
  auto relayInts = [&](int** list, polygon::Grow<int>& corners) {
    int* fresh = static_cast<int*>(Alloc(shape->facetLen, sizeof(int)));
    if (explained) {
      for (int i = 0, j = 0; i < shape->facetLen; i += shape->facets[i] + 1) {
        fresh[i] = shape->facets[i];
        for (int k = 1; k <= shape->facets[i]; ++k) fresh[i + k] = corners.data[j++];
      }
    } else {
      int* byPoint = static_cast<int*>(Alloc(shape->numPts, sizeof(int)));
      const int* g = old;
      for (int i = 0, a = 0; i < oldFacets; a += g[0] + 1, g += g[0] + 1, ++i)
        for (int k = 1; k <= g[0]; ++k)
          if (g[k] >= 0 && g[k] < shape->numPts) byPoint[g[k]] = (*list)[a + k];
      for (int i = 0; i < shape->facetLen; i += shape->facets[i] + 1) {
        fresh[i] = shape->facets[i];
        for (int k = 1; k <= shape->facets[i]; ++k) fresh[i + k] = byPoint[shape->facets[i + k]];
      }
      Free(byPoint);
    }
    Free(*list);
    *list = fresh;
  };
  if (c.hasIndices) relayInts(c.indices, keptIndices);
  if (c.hasValues) relayInts(c.values, keptValues);
  if (c.hasRecords) {
    FacetRecord* fresh = static_cast<FacetRecord*>(Alloc(shape->numFacets, sizeof(FacetRecord)));
    if (explained) std::memcpy(fresh, keptRecords.data, sizeof(FacetRecord) * size_t(shape->numFacets));
    Free(*c.records);
    *c.records = fresh;
  }
}

// The per-point values of one int companion list for the facet being split.
struct ValueMap {
  polygon::Grow<int> byPoint;
  void load(const int* facet, const int* values) {
    for (int k = 1; k <= facet[0]; ++k) {
      const int p = facet[k];
      if (p >= byPoint.used) {
        byPoint.ensure(p + 1 - byPoint.used);
        byPoint.used = p + 1;
      }
      byPoint.data[p] = values[k];
    }
  }
  // A point added by the split takes the value of the facet's nearest corner.
  int at(int p, const REP3D* shape, const int* facet, const int* values, int firstNew) const {
    if (p < firstNew) return byPoint.data[p];
    int best = 1;
    double bestDist = -1;
    for (int k = 1; k <= facet[0]; ++k) {
      const double d = Distance3D(&shape->points[p], &shape->points[facet[k]]);
      if (bestDist < 0 || d < bestDist) {
        bestDist = d;
        best = k;
      }
    }
    return values[best];
  }
};

// Pre-pass: the convexify path convexifies the shape, the Seidel path drops
// redundant points; companion lists are laid out again when that changed
// the facets.
void prePass(REP3D* shape, uint32_t flags, Companions& c) {
  int* old = nullptr;
  const int oldLen = shape->facetLen, oldFacets = shape->numFacets;
  const int* oldList = shape->facets;
  if (c.any() && (flags & (kTriPathConvex | kTriPathSeidel))) {
    old = static_cast<int*>(Alloc(oldLen, sizeof(int)));
    std::memcpy(old, shape->facets, sizeof(int) * size_t(oldLen));
  }
  if (flags & kTriPathConvex)
    Convexify_GEN3D(shape, kConvexifyToVertex, 0, nullptr);
  else if (flags & kTriPathSeidel)
    KillRedundantPtInFacets(shape);
  if (old && (shape->facets != oldList || shape->facetLen != oldLen || shape->numFacets != oldFacets ||
              !std::equal(old, old + oldLen, shape->facets)))
    realignCompanions(shape, old, oldFacets, c);
  Free(old);
}

// Selection pass: marks the facets to split; returns how many, with the
// largest facet and the list length the rewrite reserves.
struct Selection {
  polygon::Scratch<uint8_t> selected;
  int chosen = 0, largest = 0;
  long reserved = 0;
};

void selectFacets(const REP3D* shape, uint32_t flags, int maxPoints, Selection& sel) {
  sel.selected.resize(shape->numFacets);
  const int* f = shape->facets;
  for (int i = 0; i < shape->numFacets; f += f[0] + 1, ++i) {
    const int n = f[0];
    sel.largest = std::max(sel.largest, n);
    sel.selected[i] = selectedFacet(shape, f, flags, maxPoints);
    sel.chosen += sel.selected[i];
    sel.reserved += sel.selected[i] ? std::max(8 * n - 16, 0) : n + 1;
  }
}

// What the rewrite pass builds besides the facets and edges in Output.
struct Rewrite {
  Output out;
  polygon::Grow<int> indicesOut, valuesOut;
  polygon::Grow<FacetRecord> recordsOut;
  ValueMap indexMap, valueMap;
  Scratchpad sp;
  int facetsOut = 0;
  bool appendEdges = false;
  bool rebuild = false;  // the edges are rebuilt from the facets at the end
};

void copyFacet(const int* src, int i, int at, const Companions& c, Rewrite& w) {
  const int n = src[0];
  w.out.facets.ensure(n + 1);
  std::memcpy(w.out.facets.end(), src, sizeof(int) * size_t(n + 1));
  w.out.facets.used += n + 1;
  if (c.hasIndices)
    for (int k = 0; k <= n; ++k) w.indicesOut.push((*c.indices)[at + k]);
  if (c.hasValues)
    for (int k = 0; k <= n; ++k) w.valuesOut.push((*c.values)[at + k]);
  if (c.hasRecords) w.recordsOut.push((*c.records)[i]);
  ++w.facetsOut;
}

// One selected facet through the path of the flags; returns the triangles.
int splitFacet(REP3D* shape, const int* src, uint32_t flags, Rewrite& w) {
  const int n = src[0];
  if (n <= 4) return small(src, shape->points, w.out);
  if (flags & kTriPathConvex) return zigzag(src, shape->points, w.out);
  if (flags & kTriPathNone) return 0;
  bool added = false;
  int holes = 0, written = 0;
  if (flags & kTriPathSeidel) {
    written = SeidelTriangulFacet(shape, src, w.sp, w.out, &holes, &added);
  } else if (flags & kTriPathTriangle) {
    written = TriangulFacetHoles(shape, src, w.sp, w.out, &added, &holes);
  }
  // Bridge edges stay in the list unless a triangle has them as a side: a
  // holed facet rebuilds the edges, as does one that gained points.
  if (added || (holes && w.appendEdges)) w.rebuild = true;
  return written;
}

// The companion entries of the triangles a split wrote.
void followSplit(const REP3D* shape, const int* src, int i, int at, int firstFacet, int written, int firstNew,
                 const Companions& c, Rewrite& w) {
  if (c.hasIndices) w.indexMap.load(src, *c.indices + at);
  if (c.hasValues) w.valueMap.load(src, *c.values + at);
  for (int t = 0; t < written; ++t) {
    const int* tri = w.out.facets.data + firstFacet + 4 * t;
    if (c.hasIndices) {
      w.indicesOut.push(3);
      for (int k = 1; k <= 3; ++k) w.indicesOut.push(w.indexMap.at(tri[k], shape, src, *c.indices + at, firstNew));
    }
    if (c.hasValues) {
      w.valuesOut.push(3);
      for (int k = 1; k <= 3; ++k) w.valuesOut.push(w.valueMap.at(tri[k], shape, src, *c.values + at, firstNew));
    }
    if (c.hasRecords) w.recordsOut.push((*c.records)[i]);
  }
}

// Rewrite pass over every facet in order.
void rewriteFacets(REP3D* shape, uint32_t flags, const Selection& sel, const Companions& c, Rewrite& w) {
  const int* src = shape->facets;
  for (int i = 0, at = 0; i < shape->numFacets; at += src[0] + 1, src += src[0] + 1, ++i) {
    if (!sel.selected[i]) {
      copyFacet(src, i, at, c, w);
      continue;
    }
    w.out.withEdges = w.appendEdges && !w.rebuild;
    const int firstFacet = w.out.facets.used, firstEdge = w.out.edges.used, firstNew = shape->numPts;
    const int written = splitFacet(shape, src, flags, w);
    followSplit(shape, src, i, at, firstFacet, written, firstNew, c, w);
    w.facetsOut += written;
    if (!w.out.withEdges) w.out.edges.used = firstEdge;
  }
}

// The shape takes the new lists.  Every allocation comes first, so that a
// fatal error leaves it with lists it owns.
void install(REP3D* shape, uint32_t flags, Companions& c, Rewrite& w) {
  const bool keepEdges = w.appendEdges && !w.rebuild;
  const int newEdges = keepEdges ? w.out.edges.used : 0;
  // A new block, not a resize: a resize that moved would free the shape's
  // edges before a later allocation could still fail.
  EDGE* edges = shape->edges;
  if (newEdges) {
    edges = static_cast<EDGE*>(Alloc(shape->numEdges + newEdges, int(sizeof(EDGE))));
    if (shape->numEdges) std::memcpy(edges, shape->edges, sizeof(EDGE) * size_t(shape->numEdges));
    std::memcpy(edges + shape->numEdges, w.out.edges.data, sizeof(EDGE) * size_t(newEdges));
  }
  const int length = w.out.facets.used;
  int* facets = w.out.facets.take();
  int* indices = c.hasIndices ? w.indicesOut.take() : nullptr;
  int* values = c.hasValues ? w.valuesOut.take() : nullptr;
  FacetRecord* records = c.hasRecords ? w.recordsOut.take() : nullptr;

  const int firstEdge = shape->numEdges;
  if (edges != shape->edges) Free(shape->edges);
  shape->edges = edges;
  shape->numEdges += newEdges;
  if (HasOccur(&shape->edgeOccur)) ReallocOccur(&shape->edgeOccur, shape->numEdges);
  if ((flags & kTriTagEdges) && newEdges)
    for (int e = firstEdge; e < shape->numEdges; ++e) MarkOccurREP3D(shape, kOccurEdge, e, kSplitMark);
  if (c.hasIndices) {
    Free(*c.indices);
    *c.indices = indices;
  }
  if (c.hasRecords) {
    Free(*c.records);
    *c.records = records;
  }
  if (c.hasValues) {
    Free(*c.values);
    *c.values = values;
  }
  Free(shape->facets);
  shape->facets = facets;
  shape->facetLen = length;
  shape->numFacets = w.facetsOut;
  if (HasOccur(&shape->facetOccur)) ReallocOccur(&shape->facetOccur, w.facetsOut);
  if (HasOccur(&shape->ptOccur) && shape->ptOccur.count != shape->numPts) ReallocOccur(&shape->ptOccur, shape->numPts);
  if (w.rebuild) {
    if (shape->proj)
      shape->proj = static_cast<PROJ_POINT*>(Realloc(shape->proj, shape->numPts * int(sizeof(PROJ_POINT))));
    Cree_aretes_forme(shape);
  }
}

void triangulShape(REP3D* shape, uint32_t flags, int** cornerIndices, FacetRecord** facetRecords, int maxPoints,
                   int** cornerValues) {
  const bool triangle = flags & kTriPathTriangle;
  Companions c{cornerIndices, facetRecords, cornerValues, !triangle && cornerIndices && *cornerIndices,
               !triangle && facetRecords && *facetRecords, cornerValues && *cornerValues};
  prePass(shape, flags, c);

  Selection sel;
  selectFacets(shape, flags, maxPoints, sel);
  if (HasOccur(&shape->facetOccur)) UnmarkAllOccur(&shape->facetOccur, kSplitMark);
  if (!sel.chosen) return;

  FreeTopoGEN3D(shape);
  Rewrite w;
  w.appendEdges = flags & kTriAppendEdges;
  w.out.facets.ensure(int(std::min<long>(sel.reserved, 1L << 30)));
  const bool seidel = !(flags & kTriPathConvex) && (flags & kTriPathSeidel);
  if (seidel) InitSeidel(sel.largest);
  struct SeidelRelease {
    bool on;
    ~SeidelRelease() {
      if (on) FreeSeidel();
    }
  } seidelRelease{seidel};
  rewriteFacets(shape, flags, sel, c, w);
  install(shape, flags, c, w);
}

void triangulTree(GEN3D* obj, uint32_t flags, int maxPoints) {
  if (obj->status & kKindGroup) {
    for (GEN3D* c = static_cast<GROUP3D*>(obj)->child; c; c = c->next) triangulTree(c, flags, maxPoints);
  } else if (obj->status & kKindShape) {
    ConvexAndTriangulREP3D(static_cast<REP3D*>(obj), flags, nullptr, nullptr, maxPoints, nullptr);
  }
}

uint8_t setMethodVisitor(GEN3D* node, void* user) {
  stampSet(node, static_cast<STAMP*>(user));
  return 0;
}

uint8_t freeMethodVisitor(GEN3D* node, void*) {
  stampFree(node, kMethodClass, kMethodName);
  return 0;
}

// ---- Quads --------------------------------------------------------------------------

// The corner of the triangle that is neither a nor b, and whether the
// triangle runs a -> b.
bool thirdCorner(const int* tri, int a, int b, int* third, bool* forward) {
  for (int k = 1; k <= 3; ++k) {
    const int p = tri[k], q = tri[k % 3 + 1], r = tri[(k + 1) % 3 + 1];
    if ((p == a && q == b) || (p == b && q == a)) {
      *third = r;
      *forward = p == a;
      return r != a && r != b;
    }
  }
  return false;
}

}  // namespace

// ---- Methods -------------------------------------------------------------------------

int GetTriangulMethod(GEN3D* obj) {
  const void* data = obj ? stampGetData(obj, kMethodClass, kMethodName) : nullptr;
  int32_t method = 0;
  if (data) std::memcpy(&method, data, sizeof method);
  return method;
}

int SetTriangulMethod(GEN3D* tree, int method) {
  if (!tree) return 0;
  const int32_t value = method;
  STAMP* s = stampNew(kMethodClass, kMethodName, &value, sizeof value);
  Search_Group_GEN3D(tree, setMethodVisitor, s, kSearchCtrlInstead);
  if (s->references == 0) FreeSafe(s);
  return 0;
}

void FreeTriangulMethod(GEN3D* tree) {
  if (tree) Search_Group_GEN3D(tree, freeMethodVisitor, nullptr, kSearchCtrlThenObject);
}

// ---- Concave corners ---------------------------------------------------------------------

bool ConcaveCorner(const int* facet, const POINT3D* points, int prev, int corner, int next, const POINT3D* normal) {
  (void)facet;
  const D3 P = d3(points[prev]), C = d3(points[corner]), N = d3(points[next]);
  return dot(cross(C - P, N - C), d3(*normal)) < -kEpsilon;
}

bool FacetHasConcaveCorner(const int* facet, const POINT3D* points) {
  const int n = facet[0];
  if (n < 3) return false;
  POINT3D normal;
  Normal_facet(&normal, points, facet);
  for (int k = 1; k <= n; ++k)
    if (ConcaveCorner(facet, points, facet[prevPos(k, n)], facet[k], facet[nextPos(k, n)], &normal)) return true;
  return false;
}

// ---- Splitters -------------------------------------------------------------------------

int TriangulSmallFacet(const int* facet, const POINT3D* points, int** facets, int** edges) {
  const int n = facet[0];
  const int* i = facet;
  if (n == 3) {
    putTriangle(facets, i[1], i[2], i[3]);
    return 1;
  }
  if (n != 4) return 0;
  const double a = twiceArea(points, i[1], i[2], i[3]), b = twiceArea(points, i[1], i[3], i[4]);
  const double c = twiceArea(points, i[1], i[2], i[4]), d = twiceArea(points, i[2], i[3], i[4]);
  // A corner has collapsed when its triangles have no area: under kEpsilon,
  // measured for a quad smaller than a unit against its own squared size
  // so that small quads keep both triangles.
  const double flat = kEpsilon * std::min(1.0, largestSquaredSide(facet, points));
  if (a < flat && (d < flat || c < flat)) {
    putTriangle(facets, i[1], i[3], i[4]);
    return 1;
  }
  if (b < flat && (d < flat || c < flat)) {
    putTriangle(facets, i[1], i[2], i[3]);
    return 1;
  }
  if (std::fabs(c - d) > std::fabs(a - b)) {
    putTriangle(facets, i[1], i[2], i[3]);
    putTriangle(facets, i[1], i[3], i[4]);
    putEdge(edges, i[1], i[3]);
  } else {
    putTriangle(facets, i[1], i[2], i[4]);
    putTriangle(facets, i[2], i[3], i[4]);
    putEdge(edges, i[2], i[4]);
  }
  return 2;
}

int ConvexSplitFacet(const int* facet, const POINT3D* points, int** facets, int** edges) {
  const int n = facet[0];
  if (n < 3) return 0;
  // A corner on its neighbours' chord starts no fan: within kEpsilon, or
  // for a facet smaller than a unit within that share of its longest side.
  // A facet whose corners all coincide has none.
  const double onChord = kEpsilon * std::min(1.0, std::sqrt(largestSquaredSide(facet, points)));
  if (!(onChord > 0)) return 0;
  int i = 0;
  for (int k = 1; k <= n && !i; ++k)
    if (!PointIntoEdge(&points[facet[k]], &points[facet[prevPos(k, n)]], &points[facet[nextPos(k, n)]], onChord)) i = k;
  if (!i) return 0;
  int L = prevPos(i, n), R = nextPos(i, n), R2 = nextPos(R, n);
  int written = 0, edgesLeft = n - 3;
  auto edge = [&](int a, int b) {
    if (edgesLeft-- > 0) putEdge(edges, facet[a], facet[b]);
  };
  while (written < n - 2) {
    putTriangle(facets, facet[i], facet[R], facet[R2]);
    edge(i, R2);
    if (++written < n - 2) {
      putTriangle(facets, facet[i], facet[R2], facet[L]);
      edge(L, R2);
      ++written;
    }
    i = L;
    R = R2;
    L = prevPos(L, n);
    R2 = nextPos(R2, n);
  }
  return written;
}

// ---- Shapes ------------------------------------------------------------------------------

void ConvexAndTriangulREP3D(REP3D* shape, uint32_t flags, int** cornerIndices, FacetRecord** facetRecords,
                            int maxPoints, int** cornerValues) {
  if (!shape || !(shape->status & kKindShape) || !shape->facets) return;
  triangulShape(shape, flags, cornerIndices, facetRecords, maxPoints, cornerValues);
}

void ConvexAndTriangulGEN3D(GEN3D* tree, uint32_t flags, int maxPoints) {
  if (tree) triangulTree(tree, flags, maxPoints);
}

void QuadrangulREP3D(REP3D* shape) {
  if (!shape || !(shape->status & kKindShape) || shape->numFacets < 2) return;
  int** table = Cree_tab_Facettes(shape);
  TOPOLOGY* topo = GetTopologyREP3D(shape, kTopoEdgeFacets);
  if (!topo || !topo->edgeFacets || !topo->facetEdges) {
    Free(table);
    return;
  }
  polygon::Scratch<uint8_t> joined(shape->numFacets);
  std::memset(joined.data(), 0, size_t(shape->numFacets));
  // The tags of a facet's sides are cleared once it joins a quad.
  polygon::Scratch<uint8_t> open(shape->numEdges);
  for (int e = 0; e < shape->numEdges; ++e) open[e] = HasTagOccurREP3D(shape, kOccurEdge, e, kSplitMark);
  polygon::Grow<int> quads;
  int quadCount = 0;
  for (int e = 0; e < shape->numEdges; ++e) {
    const int* row = topo->edgeFacets[e];
    if (row[0] != 2 || !open[e]) continue;
    const int f1 = row[1], f2 = row[2];
    if (joined[f1] || joined[f2] || table[f1][0] != 3 || table[f2][0] != 3) continue;
    const int a = shape->edges[e].first, b = shape->edges[e].second;
    int x, y;
    bool forward1, forward2;
    if (!thirdCorner(table[f1], a, b, &x, &forward1) || !thirdCorner(table[f2], a, b, &y, &forward2)) continue;
    // First triangle p -> q -> x: the quad p, y, q, x keeps its winding.
    const int p = forward1 ? a : b, q = forward1 ? b : a;
    const int quad[5] = {4, p, y, q, x};
    if (FacetHasConcaveCorner(quad, shape->points)) continue;
    for (int k = 0; k < 5; ++k) quads.push(quad[k]);
    ++quadCount;
    joined[f1] = joined[f2] = 1;
    for (const int f : {f1, f2}) {
      const int* sides = topo->facetEdges[f];
      for (int j = 1; j <= sides[0]; ++j) {
        if (sides[j] < 0) continue;
        open[sides[j]] = 0;
        UnflagObjByIndex(shape, kOccurEdge, sides[j], kSplitMark);
      }
    }
  }
  if (!quadCount) {
    Free(table);
    return;
  }
  int count = quadCount;
  for (int f = 0; f < shape->numFacets; ++f)
    if (!joined[f]) {
      for (int k = 0; k <= table[f][0]; ++k) quads.push(table[f][k]);
      ++count;
    }
  Free(table);
  FreeTopoGEN3D(shape);
  const int length = quads.used;
  int* facets = quads.take();
  Free(shape->facets);
  shape->facets = facets;
  shape->facetLen = length;
  shape->numFacets = count;
  if (HasOccur(&shape->facetOccur)) ReallocOccur(&shape->facetOccur, count);
  Cree_aretes_forme(shape);
}
