// Driver of the GLU polygon tessellator: selected facets of shapes are
// replaced in place by independent triangles.
//
// A holed facet is one ring in which bridges join the outer contour to its
// holes, each bridge side walked once each way.  Its sides less those pairs
// are the outer contour and the holes; they go to the tessellator as
// separate contours, since its sweep over the bridged ring does far more
// work.  The odd winding rule fills the same region either way: a side
// walked once each way adds nothing to any winding number.  Edge mode keeps
// the one ring: its new edges are the triangle sides that are not ring
// sides, and with the ring every bridge stays a side of the triangles.
#include <GL/glu.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geokern/fatal.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/triangulate.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"

namespace {

// Marks the facets chosen by the selection pass.
constexpr uint8_t kSelectedMark = kTagWork;
// A triangle whose first corner lies this close to the line through the
// other two is a sliver and is dropped in edge mode (world units).
constexpr double kSliverDistance = 0.001;

// The tessellator lives from its first use to the end of the process.
GLUtesselator* gTess = nullptr;

// Corner buffer handed to the tessellator: x, y, z of the corner's point and
// a corner number (its position in edge mode, else its point index).
// Untracked, grown to the largest facet and released after each call.
double* gCorners = nullptr;
int gCornerCapacity = 0;
// Edge mode: which sides of the facet being written are already edges.
uint8_t* gMarks = nullptr;
int gMarkSide = 0;

// The triangles delivered for one facet, as [3, a, b, c] records.
struct Collector {
  int* records = nullptr;
  int length = 0, capacity = 0;
  int triangles = 0, vertices = 0;
  bool error = false;
  geokern::ExceptionRelay relay;

  ~Collector() { Free(records); }
  void append(int value) {
    if (length == capacity) {
      capacity = capacity ? 2 * capacity : 64;
      records = static_cast<int*>(Realloc(records, capacity * int(sizeof(int))));
    }
    records[length++] = value;
  }
};

Collector* gCollector = nullptr;

void vertexCallback(void* data) {
  Collector& c = *gCollector;
  c.relay.run([&] {
    if (c.vertices % 3 == 0) {
      c.append(3);
      ++c.triangles;
    }
    c.append(int(static_cast<const double*>(data)[3]));
    ++c.vertices;
  });
}

// Its presence makes the tessellator deliver independent triangles only.
void edgeFlagCallback(GLboolean) {}

void errorCallback(GLenum) { gCollector->error = true; }

GLUtesselator* tessellator() {
  if (!gTess) {
    gTess = gluNewTess();
    if (!gTess) {
      garbyTryToRaise(geokern::messageText(kMsgOutOfMemory));
      return nullptr;
    }
    gluTessCallback(gTess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(vertexCallback));
    gluTessCallback(gTess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(edgeFlagCallback));
    gluTessCallback(gTess, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(errorCallback));
  }
  return gTess;
}

void reserveBuffers(int n, bool edgeMode) {
  if (n > gCornerCapacity) {
    gCorners = static_cast<double*>(ReallocSafe(gCorners, 4 * n * int(sizeof(double))));
    gCornerCapacity = n;
  }
  if (edgeMode && n > gMarkSide) {
    FreeSafe(gMarks);
    gMarks = static_cast<uint8_t*>(AllocSafe(n, n));
    gMarkSide = n;
  }
}

void releaseCorners() {
  FreeSafe(gCorners);
  gCorners = nullptr;
  gCornerCapacity = 0;
}

void releaseMarks() {
  FreeSafe(gMarks);
  gMarks = nullptr;
  gMarkSide = 0;
}

// A side of a ring: its position and a key, the pair of its points or its
// first point.
struct RingSide {
  uint64_t key;
  int position;
  bool operator<(const RingSide& o) const { return key != o.key ? key < o.key : position < o.position; }
};

// The contours of a bridged ring, as ring positions (0-based, position k
// is the side from corner k to corner k + 1), and the work lists behind
// them, kept from facet to facet.
struct RingContours {
  std::vector<int> order;   // positions, contour after contour
  std::vector<int> starts;  // where each contour begins in order, then its end
  std::vector<RingSide> sides, leaving;
  std::vector<uint8_t> alive;

  static uint64_t pairKey(int a, int b) {
    const auto lo = uint32_t(std::min(a, b)), hi = uint32_t(std::max(a, b));
    return uint64_t(lo) << 32 | hi;
  }
};

// The smallest ring a bridge can make: a triangle, a hole side and the
// bridge walked twice.
constexpr int kSmallestBridgedRing = 5;

// Splits ring ([n, i1 .. in]) into contours: sides walked once each way
// between the same two points are taken out in pairs, and the rest chained
// into closed walks, each following the ring where it can.  False when no
// side pairs off (a ring without holes).
bool splitBridges(const int* ring, RingContours* out) {
  const int n = ring[0];
  if (n < kSmallestBridgedRing) return false;
  const int* corner = ring + 1;
  auto after = [n](int k) { return k + 1 == n ? 0 : k + 1; };
  std::vector<RingSide>& sides = out->sides;
  sides.resize(size_t(n));
  for (int k = 0; k < n; ++k) sides[size_t(k)] = {RingContours::pairKey(corner[k], corner[after(k)]), k};
  std::sort(sides.begin(), sides.end());
  std::vector<uint8_t>& alive = out->alive;
  alive.assign(size_t(n), 1);
  bool bridged = false;
  for (size_t g = 0; g < sides.size();) {
    size_t end = g;
    while (end < sides.size() && sides[end].key == sides[g].key) ++end;
    // Forward (from the lower point) and backward sides pair off in order.
    auto heading = [&](size_t k) {
      const int p = sides[k].position, a = corner[p], b = corner[after(p)];
      return a < b ? 1 : (a > b ? -1 : 0);
    };
    auto seek = [&](size_t from, int way) {
      while (from < end && heading(from) != way) ++from;
      return from;
    };
    bool pairs = false;
    for (size_t f = seek(g, 1), b = seek(g, -1); f < end && b < end; f = seek(f + 1, 1), b = seek(b + 1, -1)) {
      alive[size_t(sides[f].position)] = alive[size_t(sides[b].position)] = 0;
      pairs = true;
    }
    bridged = bridged || pairs;
    g = end;
  }
  if (!bridged) return false;

  // The surviving sides by their first point, for the jumps across bridges.
  std::vector<RingSide>& leaving = out->leaving;
  leaving.clear();
  for (int k = 0; k < n; ++k)
    if (alive[size_t(k)]) leaving.push_back({uint64_t(uint32_t(corner[k])), k});
  std::sort(leaving.begin(), leaving.end());
  auto unusedLeaving = [&](int point) {
    auto it = std::lower_bound(leaving.begin(), leaving.end(), uint64_t(uint32_t(point)),
                               [](const RingSide& s, uint64_t key) { return s.key < key; });
    for (; it != leaving.end() && it->key == uint64_t(uint32_t(point)); ++it)
      if (alive[size_t(it->position)]) return it->position;
    return -1;
  };
  out->order.clear();
  out->starts.clear();
  for (int start = 0; start < n; ++start) {
    if (!alive[size_t(start)]) continue;
    out->starts.push_back(int(out->order.size()));
    // A used side is marked dead; the walk ends where no side leaves.
    for (int k = start; k >= 0;) {
      alive[size_t(k)] = 0;
      out->order.push_back(k);
      const int ahead = after(k);
      k = alive[size_t(ahead)] ? ahead : unusedLeaving(corner[ahead]);
    }
  }
  out->starts.push_back(int(out->order.size()));
  return true;
}

bool selectedByFlags(const REP3D* shape, const int* facet, int flags) {
  const int n = facet[0];
  return ((flags & kGluNonPlanar) && TypeFacette(shape->points, facet) == kFacetWarped) ||
         ((flags & kGluLargeFacets) && n >= 5) || ((flags & kGluQuads) && n == 4);
}

// Hands one facet to the tessellator, as its contours when it is a bridged
// ring outside edge mode (rings holds the work lists), else as the one
// ring.  Returns false when the tessellator reported an error or delivered
// nothing usable.
bool tessellate(const REP3D* shape, const int* facet, bool edgeMode, const POINT3D* normal, Collector* c,
                RingContours* rings) {
  const int n = facet[0];
  reserveBuffers(n, edgeMode);
  GLUtesselator* tess = tessellator();
  if (!tess) return false;
  const bool split = !edgeMode && splitBridges(facet, rings);
  for (int k = 0; k < n; ++k) {
    double* v = gCorners + 4 * k;
    const POINT3D& p = shape->points[facet[k + 1]];
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
    v[3] = edgeMode ? k : facet[k + 1];
  }
  gCollector = c;
  gluTessBeginPolygon(tess, nullptr);
  // A zero normal lets the tessellator compute its own: a vector given for
  // an earlier facet must not carry over.
  if (!edgeMode && normal)
    gluTessNormal(tess, normal->x, normal->y, normal->z);
  else
    gluTessNormal(tess, 0, 0, 0);
  if (split) {
    for (size_t r = 0; r + 1 < rings->starts.size(); ++r) {
      gluTessBeginContour(tess);
      for (int j = rings->starts[r]; j < rings->starts[r + 1]; ++j) {
        double* v = gCorners + 4 * rings->order[size_t(j)];
        gluTessVertex(tess, v, v);
      }
      gluTessEndContour(tess);
    }
  } else {
    gluTessBeginContour(tess);
    for (int k = 0; k < n; ++k) gluTessVertex(tess, gCorners + 4 * k, gCorners + 4 * k);
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gCollector = nullptr;
  c->relay.rethrowIfAny();
  return !c->error && c->triangles > 0 && c->triangles <= 2 * (n - 2) && c->vertices == 3 * c->triangles;
}

// The edge list under construction in edge mode.
struct EdgeCursor {
  int used, capacity;
};

// Edge mode: writes the collected triangles of facet (corner positions)
// as facets of point indices, dropping slivers, and appends each new inner
// side once.  Returns the number of triangles written.
int writeEdgeMode(REP3D* shape, const int* facet, const Collector& c, int* out, EdgeCursor* edges) {
  const int n = facet[0];
  std::memset(gMarks, 0, size_t(n) * size_t(n));
  auto marked = [&](int a, int b) { return gMarks[a * n + b] || gMarks[b * n + a]; };
  int written = 0;
  for (int t = 0; t < c.triangles; ++t) {
    const int* r = c.records + 4 * t;
    const int a = r[1], b = r[2], d = r[3];
    if (a < 0 || a >= n || b < 0 || b >= n || d < 0 || d >= n) continue;
    const int pa = facet[a + 1], pb = facet[b + 1], pd = facet[d + 1];
    POINT3D foot;
    OrthoProjOnLine(&foot, &shape->points[pa], &shape->points[pb], &shape->points[pd]);
    if (Distance3D(&shape->points[pa], &foot) < kSliverDistance) continue;
    int* f = out + 4 * written++;
    f[0] = 3;
    f[1] = pa;
    f[2] = pb;
    f[3] = pd;
    const int sides[3][4] = {{a, b, pa, pb}, {b, d, pd, pb}, {d, a, pa, pd}};
    for (const auto& s : sides) {
      if (s[1] == (s[0] + 1) % n || marked(s[0], s[1]) || edges->used >= edges->capacity) continue;
      shape->edges[edges->used++] = {s[2], s[3]};
      gMarks[s[0] * n + s[1]] = 1;
    }
  }
  return written;
}

void tessellateShape(REP3D* shape, int flags, int** cornerLists, POINT3D** facetVectors) {
  const bool edgeMode = flags & kGluEdgeMode;
  const bool withCorners = cornerLists && *cornerLists;
  const bool withVectors = facetVectors && *facetVectors;

  // Selection pass: mark the facets and reserve room for their triangles.
  long length = 0, vectors = 0, newEdges = 0;
  const int* f = shape->facets;
  for (int i = 0; i < shape->numFacets; f += f[0] + 1, ++i) {
    const int n = f[0];
    UnmarkOccurREP3D(shape, kOccurFacet, i, kSelectedMark);
    if (selectedByFlags(shape, f, flags)) {
      MarkOccurREP3D(shape, kOccurFacet, i, kSelectedMark);
      length += 8 * n - 16;
      vectors += 2 * (n - 2);
      if (edgeMode) newEdges += 2 * n - 6;
    } else {
      length += n + 1;
      vectors += 1;
    }
  }
  if (length == shape->facetLen) return;

  FreeTopoGEN3D(shape);
  int* facets = static_cast<int*>(Alloc(int(length), sizeof(int)));
  int* corners = withCorners ? static_cast<int*>(Alloc(int(length), sizeof(int))) : nullptr;
  POINT3D* vectorsOut = withVectors ? static_cast<POINT3D*>(Alloc(int(vectors), sizeof(POINT3D))) : nullptr;
  int* cornerMap = withCorners ? static_cast<int*>(Alloc(shape->numPts, sizeof(int))) : nullptr;
  EdgeCursor edges = {shape->numEdges, shape->numEdges};
  if (edgeMode && newEdges > 0) {
    edges.capacity = shape->numEdges + int(newEdges);
    shape->edges = static_cast<EDGE*>(Realloc(shape->edges, edges.capacity * int(sizeof(EDGE))));
    if (HasOccur(&shape->edgeOccur)) ReallocOccur(&shape->edgeOccur, edges.capacity);
  }

  int at = 0, facetsOut = 0;
  RingContours rings;
  const int* src = shape->facets;
  const int* srcCorners = withCorners ? *cornerLists : nullptr;
  for (int i = 0; i < shape->numFacets; ++i) {
    const int n = src[0];
    int written = 0;
    if (HasTagOccur(&shape->facetOccur, i, kSelectedMark)) {
      Collector c;
      const POINT3D* normal = withVectors ? &(*facetVectors)[i] : nullptr;
      if (tessellate(shape, src, edgeMode, normal, &c, &rings)) {
        if (edgeMode) {
          written = writeEdgeMode(shape, src, c, facets + at, &edges);
        } else {
          std::memcpy(facets + at, c.records, size_t(c.length) * sizeof(int));
          written = c.triangles;
        }
      }
      UnmarkOccurREP3D(shape, kOccurFacet, i, kSelectedMark);
    }
    if (!written) {
      // Unselected, or nothing usable came back: the facet stays as it was.
      std::memcpy(facets + at, src, size_t(n + 1) * sizeof(int));
      if (withCorners) std::memcpy(corners + at, srcCorners, size_t(n + 1) * sizeof(int));
      if (withVectors) vectorsOut[facetsOut] = (*facetVectors)[i];
      at += n + 1;
      ++facetsOut;
    } else {
      if (withCorners)
        for (int k = 1; k <= n; ++k) cornerMap[src[k]] = srcCorners[k];
      for (int t = 0; t < written; ++t, at += 4, ++facetsOut) {
        if (withCorners) {
          corners[at] = 3;
          for (int k = 1; k <= 3; ++k) corners[at + k] = cornerMap[facets[at + k]];
        }
        if (withVectors) vectorsOut[facetsOut] = (*facetVectors)[i];
      }
    }
    src += n + 1;
    if (withCorners) srcCorners += n + 1;
  }

  // Every allocation comes before the shape takes the new lists, so that a
  // fatal error leaves it with lists it owns.
  int* shrunk = static_cast<int*>(Realloc(facets, at * int(sizeof(int))));
  if (edgeMode && newEdges > 0 && edges.used < edges.capacity) {
    shape->edges = static_cast<EDGE*>(Realloc(shape->edges, edges.used * int(sizeof(EDGE))));
    if (HasOccur(&shape->edgeOccur)) ReallocOccur(&shape->edgeOccur, edges.used);
  }
  if (HasOccur(&shape->facetOccur)) ReallocOccur(&shape->facetOccur, facetsOut);

  shape->numEdges = edges.used;
  Free(cornerMap);
  if (withCorners) {
    Free(*cornerLists);
    *cornerLists = corners;
  }
  if (withVectors) {
    Free(*facetVectors);
    *facetVectors = vectorsOut;
  }
  Free(shape->facets);
  shape->facets = shrunk;
  shape->facetLen = at;
  shape->numFacets = facetsOut;
}

void tessellateTree(GEN3D* obj, int flags) {
  if (obj->status & kKindGroup) {
    for (GEN3D* child = static_cast<GROUP3D*>(obj)->child; child; child = child->next) tessellateTree(child, flags);
  } else if (obj->status & kKindShape) {
    tessellateShape(static_cast<REP3D*>(obj), flags, nullptr, nullptr);
  }
}

}  // namespace

void GluTriangulGEN3D(GEN3D* obj, int flags) {
  if (obj) tessellateTree(obj, flags);
  releaseCorners();
  releaseMarks();
}

void GluTriangulREP3D(REP3D* shape, int flags, int** cornerLists, POINT3D** facetVectors) {
  if (shape && (shape->status & kKindShape)) tessellateShape(shape, flags, cornerLists, facetVectors);
  releaseCorners();
}
