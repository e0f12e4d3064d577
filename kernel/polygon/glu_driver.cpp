// Driver of the GLU polygon tessellator: selected facets of shapes are
// replaced in place by independent triangles.
#include <GL/glu.h>

#include <cstring>

#include "../foundation/seams.h"
#include "geokern/fatal.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/triangulate.h"
#include "geokern/vecmath.h"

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

bool selectedByFlags(const REP3D* shape, const int* facet, int flags) {
  const int n = facet[0];
  return ((flags & kGluNonPlanar) && TypeFacette(shape->points, facet) == 0) ||
         ((flags & kGluLargeFacets) && n >= 5) || ((flags & kGluQuads) && n == 4);
}

// Hands one facet to the tessellator.  Returns false when it reported an
// error or delivered nothing usable.
bool tessellate(const REP3D* shape, const int* facet, bool edgeMode, const POINT3D* normal, Collector* c) {
  const int n = facet[0];
  reserveBuffers(n, edgeMode);
  GLUtesselator* tess = tessellator();
  if (!tess) return false;
  gCollector = c;
  gluTessBeginPolygon(tess, nullptr);
  gluTessBeginContour(tess);
  // A zero normal lets the tessellator compute its own: a vector given for
  // an earlier facet must not carry over.
  if (!edgeMode && normal)
    gluTessNormal(tess, normal->x, normal->y, normal->z);
  else
    gluTessNormal(tess, 0, 0, 0);
  for (int k = 0; k < n; ++k) {
    double* v = gCorners + 4 * k;
    const POINT3D& p = shape->points[facet[k + 1]];
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
    v[3] = edgeMode ? k : facet[k + 1];
    gluTessVertex(tess, v, v);
  }
  gluTessEndContour(tess);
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
  const int* src = shape->facets;
  const int* srcCorners = withCorners ? *cornerLists : nullptr;
  for (int i = 0; i < shape->numFacets; ++i) {
    const int n = src[0];
    int written = 0;
    if (HasTagOccur(&shape->facetOccur, i, kSelectedMark)) {
      Collector c;
      const POINT3D* normal = withVectors ? &(*facetVectors)[i] : nullptr;
      if (tessellate(shape, src, edgeMode, normal, &c)) {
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
