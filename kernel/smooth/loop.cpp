// Loop subdivision of a triangle mesh, and the triangle refinement it
// shares with Butterfly subdivision.
//
// One step splits every triangle into four: a point per vertex and per
// edge, a corner triangle per corner and a middle triangle per facet.
// Crease edges (tag kTagCrease) bend the rules: a vertex on two creases follows
// the crease curve, one on three or more stays put, and an edge between two
// crease vertices takes its midpoint.
//
// Numbering of the refined mesh (V points, E edges, F triangles):
//   points   vertex point v at v, edge point of e at V + e;
//   edges    the halves of e at 2e (from its first end) and 2e + 1, then the
//            three inner edges of each facet at 2E + 3f, in side order;
//   facets   the corner triangles, vertex by vertex in fan order, then the
//            middle triangle of each facet.
#include <climits>
#include <cmath>
#include <numbers>

#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "smooth_internal.h"

using namespace geokern;

namespace {

constexpr int kTriangleInts = 4;
constexpr uint8_t kHalfTags = kTagCrease | kTagSubdivEdge | kTagHidden;

// Every facet a triangle whose sides all have edges.
bool triangleMesh(const REP3D* mesh, const FacetSides& s) {
  for (int f = 0; f < mesh->numFacets; ++f) {
    if (s.size(f) != 3) return false;
    for (int c = s.first[f]; c < s.first[f + 1]; ++c)
      if (s.edge[c] < 0) return false;
  }
  return true;
}

bool refinable(const REP3D* mesh, const FacetSides& s) {
  if (triangleMesh(mesh, s)) return true;
  errSetStrError("the triangle refinement needs a mesh of triangles");
  return false;
}

bool sizedFor(const REP3D* mesh, const REP3D* next) {
  const long long V = mesh->numPts, E = mesh->numEdges, F = mesh->numFacets;
  return next->numPts == V + E && next->numEdges == 2 * E + 3 * F && next->numFacets == 4 * F;
}

int creases(REP3D* mesh, int v) {
  const int* row = mesh->topo.vertexEdges[v];
  int c = 0;
  for (int i = 1; i <= row[0]; ++i) c += has(mesh->edgeOccur, row[i], kTagCrease);
  return c;
}

D3 loopVertex(REP3D* mesh, int v, int creaseCount) {
  const POINT3D* P = mesh->points;
  const int* row = mesh->topo.vertexEdges[v];
  const int n = row[0];
  const D3 p = d3(P[v]);
  if (creaseCount >= 3 || n == 0) return p;
  if (creaseCount == 2) {
    D3 q;
    for (int i = 1; i <= n; ++i)
      if (has(mesh->edgeOccur, row[i], kTagCrease)) q = q + d3(P[otherEnd(mesh->edges[row[i]], v)]);
    return 0.125 * (6.0 * p + q);
  }
  const double a = 3 + 2 * std::cos(2 * std::numbers::pi / n);
  const double b = 5.0 / 8 - a * a / 64;
  const double w = n * (1 - b) / b;
  D3 sum;
  for (int i = 1; i <= n; ++i) sum = sum + d3(P[otherEnd(mesh->edges[row[i]], v)]);
  return (1.0 / (n + w)) * (w * p + sum);
}

// The corner of facet f that is on neither end of its side e.
int opposite(const FacetSides& s, int f, const EDGE& e) {
  for (int c = s.first[f]; c < s.first[f + 1]; ++c)
    if (s.corner[c] != e.first && s.corner[c] != e.second) return s.corner[c];
  return e.first;
}

D3 loopEdge(REP3D* mesh, const FacetSides& s, int e, const std::vector<int>& creaseCount) {
  const EDGE& ed = mesh->edges[e];
  const D3 a = d3(mesh->points[ed.first]), b = d3(mesh->points[ed.second]);
  const int* row = mesh->topo.edgeFacets[e];
  // A border edge takes its midpoint, the border rule of the scheme; an
  // edge of one facet with its weights summing to 7/8 would move with the
  // world origin.
  if (row[0] < 2 || (creaseCount[ed.first] >= 2 && creaseCount[ed.second] >= 2)) return 0.5 * (a + b);
  const D3 c1 = d3(mesh->points[opposite(s, row[1], ed)]);
  const D3 c2 = d3(mesh->points[opposite(s, row[2], ed)]);
  return 0.125 * (3.0 * (a + b) + c1 + c2);
}

// The facet list of the refined mesh: corner triangles in fan order (in
// facet order when the fans do not cover every corner once), then the
// middle triangles.
void writeFacets(REP3D* mesh, REP3D* next, const FacetSides& s) {
  const int V = mesh->numPts, F = mesh->numFacets;
  int* out = next->facets;
  auto corner = [&](int c, int f) {
    *out++ = 3;
    *out++ = V + s.edge[s.prev(f, c)];
    *out++ = s.corner[c];
    *out++ = V + s.edge[c];
  };
  long long fanned = 0;
  const TOPOLOGY& t = mesh->topo;
  bool fans = t.vertexFacets != nullptr;
  for (int v = 0; v < V && fans; ++v) {
    const int* fan = t.vertexFacets[v];
    for (int j = 1; j <= fan[0] && fans; ++j) fans = fan[j] >= 0 && fan[j] < F && s.at(fan[j], v) >= 0;
    fanned += fan[0];
  }
  if (fans && fanned == 3LL * F) {
    for (int v = 0; v < V; ++v) {
      const int* fan = t.vertexFacets[v];
      for (int j = 1; j <= fan[0]; ++j) corner(s.at(fan[j], v), fan[j]);
    }
  } else {
    for (int f = 0; f < F; ++f)
      for (int c = s.first[f]; c < s.first[f + 1]; ++c) corner(c, f);
  }
  for (int f = 0; f < F; ++f) {
    *out++ = 3;
    for (int c = s.first[f]; c < s.first[f + 1]; ++c) *out++ = V + s.edge[c];
  }
}

}  // namespace

// ---- Shared refinement -------------------------------------------------------------------

namespace geokern {

bool isTriangleMesh(const REP3D* mesh) { return refinable(mesh, FacetSides(mesh)); }

// Spreads the changed marks as far as a step of the scheme reads: once for
// Loop (a point's one ring, an edge's two facets), twice for Butterfly,
// whose stencils reach the neighbours of an edge's ends.
void spreadTriangleMarks(REP3D* mesh, int rings) {
  for (int i = 0; i < rings; ++i) PropagateCatmullMarksREP3D(mesh);
}

}  // namespace geokern

void LoopCountAndAllocVtxEdgFac(REP3D* mesh, REP3D* next) {
  if (!mesh || !next || mesh == next) return;
  const long long V = mesh->numPts, E = mesh->numEdges, F = mesh->numFacets;
  const long long points = V + E, edges = 2 * E + 3 * F, facets = 4 * F, facetLen = kTriangleInts * facets;
  if (points > INT_MAX || edges > INT_MAX || facetLen > INT_MAX) {
    errSetStrError("the refined mesh would be too large");
    return;
  }
  MeshBody body;
  try {
    body.points = points > 0 ? static_cast<POINT3D*>(Alloc(int(points), int(sizeof(POINT3D)))) : nullptr;
    body.edges = edges > 0 ? static_cast<EDGE*>(Alloc(int(edges), int(sizeof(EDGE)))) : nullptr;
    body.facets = facetLen > 0 ? static_cast<int*>(Alloc(int(facetLen), int(sizeof(int)))) : nullptr;
    body.pt = newTags(int(points), nullptr);
    body.ed = newTags(int(edges), nullptr);
    body.fa = newTags(int(facets), nullptr);
  } catch (...) {
    releaseBody(body);
    throw;
  }
  body.numPts = int(points);
  body.numEdges = int(edges);
  body.numFacets = int(facets);
  body.facetLen = int(facetLen);
  installBody(next, body);
}

void LoopTopoREP3D(REP3D* mesh, REP3D* next) {
  if (!mesh || !next) return;
  ensureTables(mesh);
  const FacetSides s(mesh);
  if (!refinable(mesh, s) || !sizedFor(mesh, next)) return;
  const int V = mesh->numPts, E = mesh->numEdges, F = mesh->numFacets;
  UnmarkAllOccurREP3D(next, kOccurEdge, kHalfTags);
  for (int e = 0; e < E; ++e) {
    next->edges[2 * e] = EDGE{mesh->edges[e].first, V + e};
    next->edges[2 * e + 1] = EDGE{V + e, mesh->edges[e].second};
    const uint8_t tags = GetTagOccur(&mesh->edgeOccur, e) & kHalfTags;
    if (!tags) continue;
    MarkOccurREP3D(next, kOccurEdge, 2 * e, tags);
    MarkOccurREP3D(next, kOccurEdge, 2 * e + 1, tags);
  }
  for (int f = 0; f < F; ++f) {
    const int c = s.first[f];
    for (int k = 0; k < 3; ++k)
      next->edges[2 * E + 3 * f + k] = EDGE{V + s.edge[c + k], V + s.edge[c + (k + 1) % 3]};
  }
  writeFacets(mesh, next, s);
}

void UpdateLoopMarkREP3D(REP3D* mesh, REP3D* next) {
  if (!mesh || !next || !sizedFor(mesh, next)) return;
  const int V = mesh->numPts;
  UnmarkAllOccurREP3D(next, kOccurPoint | kOccurEdge | kOccurFacet, kTagChanged);
  for (int v = 0; v < V; ++v)
    if (has(mesh->ptOccur, v, kTagChanged)) MarkOccurREP3D(next, kOccurPoint, v, kTagChanged);
  for (int e = 0; e < mesh->numEdges; ++e) {
    const EDGE& ed = mesh->edges[e];
    if (has(mesh->edgeOccur, e, kTagChanged)) {
      MarkOccurREP3D(next, kOccurEdge, 2 * e, kTagChanged);
      MarkOccurREP3D(next, kOccurEdge, 2 * e + 1, kTagChanged);
      // The recomputed edge point is a changed point of next: the next
      // step must reach the middle triangles around it too.
      MarkOccurREP3D(next, kOccurPoint, V + e, kTagChanged);
    } else if (has(mesh->ptOccur, ed.first, kTagChanged)) {
      MarkOccurREP3D(next, kOccurEdge, 2 * e, kTagChanged);
    } else if (has(mesh->ptOccur, ed.second, kTagChanged)) {
      MarkOccurREP3D(next, kOccurEdge, 2 * e + 1, kTagChanged);
    }
  }
}

void LoopEdgeMarkREP3D(REP3D* mesh, REP3D* next) {
  if (!mesh || !next || !sizedFor(mesh, next)) return;
  UnmarkAllOccurREP3D(next, kOccurEdge, kTagCrease);
  for (int e = 0; e < mesh->numEdges; ++e) {
    if (!has(mesh->edgeOccur, e, kTagCrease)) continue;
    MarkOccurREP3D(next, kOccurEdge, 2 * e, kTagCrease);
    MarkOccurREP3D(next, kOccurEdge, 2 * e + 1, kTagCrease);
  }
}

void LoopHiddenMarkREP3D(REP3D* mesh, REP3D* next) {
  if (!mesh || !next || !sizedFor(mesh, next)) return;
  UnmarkAllOccurREP3D(next, kOccurEdge, kTagHidden);
  for (int e = 0; e < mesh->numEdges; ++e) {
    if (!has(mesh->edgeOccur, e, kTagHidden)) continue;
    MarkOccurREP3D(next, kOccurEdge, 2 * e, kTagHidden);
    MarkOccurREP3D(next, kOccurEdge, 2 * e + 1, kTagHidden);
  }
}

// ---- Loop ----------------------------------------------------------------------------------

void LoopPtsREP3D(REP3D* mesh, REP3D* next, int partial) {
  if (!mesh || !next) return;
  ensureTables(mesh);
  const FacetSides s(mesh);
  if (!refinable(mesh, s) || !sizedFor(mesh, next)) return;
  if (partial) spreadTriangleMarks(mesh, 1);
  const int V = mesh->numPts;
  std::vector<int> creaseCount(size_t(V), 0);
  for (int v = 0; v < V; ++v) creaseCount[v] = creases(mesh, v);
  for (int v = 0; v < V; ++v)
    if (!partial || has(mesh->ptOccur, v, kTagChanged)) next->points[v] = f3(loopVertex(mesh, v, creaseCount[v]));
  for (int e = 0; e < mesh->numEdges; ++e)
    if (!partial || has(mesh->edgeOccur, e, kTagChanged)) next->points[V + e] = f3(loopEdge(mesh, s, e, creaseCount));
  if (partial) UpdateLoopMarkREP3D(mesh, next);
}

void LoopBreaksREP3D(REP3D* mesh, REP3D* next) {
  LoopPtsREP3D(mesh, next, 0);
  LoopEdgeMarkREP3D(mesh, next);
}

void InitLoopSmooth(REP3D* target, REP3D* mesh, int) {
  if (!target || !mesh || target == mesh) return;
  GetTopologyREP3D(mesh, kTopoOrdered);
  if (!isTriangleMesh(mesh)) return;
  LoopCountAndAllocVtxEdgFac(mesh, target);
  LoopPtsREP3D(mesh, target, 0);
  LoopTopoREP3D(mesh, target);
}

GEN3D* NewLoopSmooth(REP3D* mesh, int withTables) {
  if (!mesh) return nullptr;
  return newRefinement(*stepsOf(kSchemeLoop), mesh, withTables);
}
