// Butterfly subdivision of a triangle mesh: an interpolating scheme on the
// connectivity of the shared triangle refinement (loop.cpp).
//
// Every vertex keeps its position; every edge gets a point from a stencil of
// its neighbourhood: the ten-point stencil (tension 0) between two vertices
// of valence 6, the extraordinary stencil around a vertex of another
// valence (the mean of both when neither end is regular), a four-point rule
// along the border and the midpoint on a crease.
#include <cmath>
#include <numbers>

#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "smooth_internal.h"

using namespace geokern;

namespace {

constexpr int kRegularValence = 6;
// The ten-point stencil seen from one end, along its edge row from the edge
// itself: the other end, a wing, an outer wing, the far vertex, an outer
// wing, a wing.
constexpr double kRegularFromA[] = {1.0 / 2, 1.0 / 8, -1.0 / 16, 0.0, -1.0 / 16, 1.0 / 8};
// From the other end only the outer wings remain (positions 2 .. 4).
constexpr double kRegularFromB[] = {-1.0 / 16, 0.0, -1.0 / 16};
constexpr double kValence3[] = {5.0 / 12, -1.0 / 12, -1.0 / 12};
constexpr double kValence4[] = {3.0 / 8, 0.0, -1.0 / 8, 0.0};
constexpr double kCentre = 3.0 / 4;
constexpr double kBorderInner = 9.0 / 16, kBorderOuter = -1.0 / 16;

struct Ring {
  const int* row;  // count-prefixed edge row
  int at;          // position (0-based) of the refined edge in it
  int n;
};

Ring ringOf(const REP3D* mesh, int v, int e) {
  const int* row = mesh->topo.vertexEdges[v];
  int at = 0;
  for (int i = 0; i < row[0]; ++i)
    if (row[1 + i] == e) at = i;
  return {row, at, row[0]};
}

// The other end of the edge j places after the refined one.
D3 neighbour(const REP3D* mesh, int v, const Ring& r, int j) {
  return d3(mesh->points[otherEnd(mesh->edges[r.row[1 + (r.at + j) % r.n]], v)]);
}

int facetCount(const REP3D* mesh, int v) { return mesh->topo.vertexFacets[v][0]; }

D3 regular(const REP3D* mesh, int e) {
  const EDGE& ed = mesh->edges[e];
  const Ring ra = ringOf(mesh, ed.first, e), rb = ringOf(mesh, ed.second, e);
  D3 sum = 0.5 * d3(mesh->points[ed.first]);
  for (int j = 0; j < kRegularValence; ++j) sum = sum + kRegularFromA[j] * neighbour(mesh, ed.first, ra, j);
  for (int j = 0; j < 3; ++j) sum = sum + kRegularFromB[j] * neighbour(mesh, ed.second, rb, j + 2);
  return sum;
}

// The stencil around end x of edge e.
D3 extraordinary(const REP3D* mesh, int x, int e) {
  const Ring r = ringOf(mesh, x, e);
  const D3 centre = d3(mesh->points[x]);
  // Below three edges the weights no longer sum to one: the point would
  // move with the world origin.  Such a vertex gives the edge's midpoint.
  if (r.n < 3) return 0.5 * (centre + neighbour(mesh, x, r, 0));
  D3 sum = kCentre * centre;
  for (int j = 0; j < r.n; ++j) {
    double s;
    if (r.n == 3) s = kValence3[j];
    else if (r.n == 4) s = kValence4[j];
    else s = (0.25 + std::cos(2 * std::numbers::pi * j / r.n) + 0.5 * std::cos(4 * std::numbers::pi * j / r.n)) / r.n;
    sum = sum + s * neighbour(mesh, x, r, j);
  }
  return sum;
}

// The border neighbour of v other than along e: the other end of the first
// edge of v's row with exactly one facet; v itself when there is none.
int borderNeighbour(const REP3D* mesh, int v, int e) {
  const int* row = mesh->topo.vertexEdges[v];
  for (int i = 1; i <= row[0]; ++i) {
    const int g = row[i];
    if (g != e && mesh->topo.edgeFacets[g][0] == 1) return otherEnd(mesh->edges[g], v);
  }
  return v;
}

D3 edgePoint(REP3D* mesh, int e) {
  const EDGE& ed = mesh->edges[e];
  const int a = ed.first, b = ed.second;
  const D3 A = d3(mesh->points[a]), B = d3(mesh->points[b]);
  if (has(mesh->edgeOccur, e, kTagCrease) || mesh->topo.edgeFacets[e][0] == 0) return 0.5 * (A + B);
  const int nA = mesh->topo.vertexEdges[a][0], nB = mesh->topo.vertexEdges[b][0];
  if (nA == facetCount(mesh, a) || nB == facetCount(mesh, b)) {
    if (nA == kRegularValence && nB == kRegularValence) return regular(mesh, e);
    if (nB == kRegularValence) return extraordinary(mesh, a, e);
    if (nA == kRegularValence) return extraordinary(mesh, b, e);
    return 0.5 * (extraordinary(mesh, a, e) + extraordinary(mesh, b, e));
  }
  const D3 A2 = d3(mesh->points[borderNeighbour(mesh, a, e)]);
  const D3 B2 = d3(mesh->points[borderNeighbour(mesh, b, e)]);
  return kBorderOuter * A2 + kBorderInner * A + kBorderInner * B + kBorderOuter * B2;
}

}  // namespace

void ButterflyPtsREP3D(REP3D* mesh, REP3D* next, int partial) {
  if (!mesh || !next) return;
  ensureTables(mesh);
  const int V = mesh->numPts, E = mesh->numEdges;
  if (next->numPts != V + E || next->numFacets != 4 * mesh->numFacets || !mesh->topo.edgeFacets) return;
  // The stencils read the neighbours of an edge's ends: the marks spread
  // two rings so that every edge whose stencil holds a changed point is
  // recomputed.
  if (partial) spreadTriangleMarks(mesh, 2);
  if (V > 0) std::memcpy(next->points, mesh->points, size_t(V) * sizeof(POINT3D));
  for (int e = 0; e < E; ++e)
    if (!partial || has(mesh->edgeOccur, e, kTagChanged)) next->points[V + e] = f3(edgePoint(mesh, e));
  if (partial) UpdateLoopMarkREP3D(mesh, next);
}

void ButterflyBreaksREP3D(REP3D* mesh, REP3D* next) {
  ButterflyPtsREP3D(mesh, next, 0);
  LoopEdgeMarkREP3D(mesh, next);
}

void InitButterflySmooth(REP3D* target, REP3D* mesh, int) {
  if (!target || !mesh || target == mesh) return;
  GetTopologyREP3D(mesh, kTopoOrdered);
  if (!isTriangleMesh(mesh)) return;
  LoopCountAndAllocVtxEdgFac(mesh, target);
  ButterflyPtsREP3D(mesh, target, 0);
  LoopTopoREP3D(mesh, target);
}

GEN3D* NewButterflySmooth(REP3D* mesh, int withTables) {
  if (!mesh) return nullptr;
  return newRefinement(*stepsOf(kSchemeButterfly), mesh, withTables);
}
