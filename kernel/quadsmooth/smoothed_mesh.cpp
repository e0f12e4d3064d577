// The mesh of a quad-smoothed shape: sizing, points and topology.
//
// Every control edge tagged kTagSmoothEdge becomes a chain of m = 2r edges along its
// Bezier curve, and every filled control facet a patch sampled on the same
// lattice.  The layout depends only on the rank and the kTagSmoothEdge tags, and one
// predicate decides which facets are filled, so the three steps always agree
// on where each element lives:
//   points   the control points, then b = m - 1 inner points per smoothed
//            edge (from its first end point), then each filled facet's
//            interior;
//   edges    per control edge its m derived edges (or itself), then each
//            filled facet's interior edges;
//   facets   per control facet in order: a filled one its m^2 quads or
//            triangles, any other one polygon with the inner points of its
//            curved sides.
// A facet is filled when it carries kTagSmoothEdge, has three or more sides and
// each side is a control edge carrying kTagSmoothEdge; a tagged facet of fewer
// than three sides gives nothing.  Facets of five or more sides are N-sided
// Gregory surfaces of r (r - 1) + 1 points per side, N r^2 quads, over side
// records whose cross tangents are the edges' Gregory tangent rows scaled
// to the side (see gregorySides).
#include <cassert>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "geokern/bezier.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/patch.h"
#include "geokern/topology.h"
#include "quadsmooth_internal.h"

namespace {

enum class Fill { Polygon, Quad, Tri, Gregory, None };

struct FacetPlan {
  int at;          // offset of its row in the control facet list
  Fill fill;
  std::vector<int> sides;  // control edges of the sides of a filled facet
  int interior;    // first interior point
};

struct Layout {
  REP3D* ctrl;
  int m = 0, b = 0;
  std::vector<int> inner;  // per control edge: first inner point, -1 when not smoothed
  std::vector<FacetPlan> facets;
  long long points = 0, edges = 0, facetCount = 0, facetLen = 0;
};

bool smoothedEdge(REP3D* ctrl, int e) { return e >= 0 && (geokern::tagOf(ctrl->edgeOccur, e) & kTagSmoothEdge); }

// The control edge joining a and b, or -1.
int edgeBetween(const TOPOLOGY& t, const REP3D* ctrl, int a, int b) {
  const int* row = t.vertexEdges[a];
  for (int j = 1; j <= row[0]; ++j) {
    const EDGE& e = ctrl->edges[row[j]];
    if ((e.first == a && e.second == b) || (e.first == b && e.second == a)) return row[j];
  }
  return -1;
}

bool buildLayout(REP3D* smoothed, Layout& L) {
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  REP3D* ctrl = geokern::asRep(smoothed->ctrl);
  L.ctrl = ctrl;
  const int r = s->levels;
  L.inner.assign(size_t(ctrl->numEdges), -1);
  int smoothedCount = 0;
  for (int e = 0; e < ctrl->numEdges; ++e) smoothedCount += smoothedEdge(ctrl, e);
  L.points = ctrl->numPts;
  L.edges = ctrl->numEdges;
  L.facetCount = ctrl->numFacets;
  L.facetLen = ctrl->facetLen;
  if (r < 1 || smoothedCount == 0) return true;
  L.m = 2 * r;
  L.b = L.m - 1;
  const long long m = L.m, bb = L.b;
  long long next = ctrl->numPts;
  for (int e = 0; e < ctrl->numEdges; ++e)
    if (smoothedEdge(ctrl, e)) {
      L.inner[size_t(e)] = int(next);
      next += bb;
    }
  L.edges = ctrl->numEdges + smoothedCount * bb;
  L.facetCount = 0;
  L.facetLen = 0;
  TOPOLOGY* t = GetTopologyREP3D(ctrl, kTopoVertexEdges);
  if (!t) return false;
  L.facets.resize(size_t(ctrl->numFacets));
  const int* row = ctrl->facets;
  for (int f = 0; f < ctrl->numFacets; ++f, row += row[0] + 1) {
    FacetPlan& p = L.facets[size_t(f)];
    p.at = int(row - ctrl->facets);
    const int k = row[0];
    const bool tagged = geokern::tagOf(ctrl->facetOccur, f) & kTagSmoothEdge;
    p.fill = Fill::Polygon;
    if (tagged && k < 3) {
      p.fill = Fill::None;
      continue;
    }
    if (tagged) {
      bool all = true;
      p.sides.resize(size_t(k));
      for (int i = 0; i < k; ++i) {
        p.sides[size_t(i)] = edgeBetween(*t, ctrl, row[1 + i], row[1 + (i + 1) % k]);
        all = all && smoothedEdge(ctrl, p.sides[size_t(i)]);
      }
      if (all) p.fill = k == 4 ? Fill::Quad : k == 3 ? Fill::Tri : Fill::Gregory;
    }
    p.interior = int(next);
    if (p.fill == Fill::Gregory) {
      const long long rr = r;
      next += k * rr * (rr - 1) + 1;
      L.edges += k * rr * (2 * rr - 1);
      L.facetCount += k * rr * rr;
      L.facetLen += 5 * k * rr * rr;
    } else if (p.fill == Fill::Quad) {
      next += bb * bb;
      L.edges += 2 * m * bb;
      L.facetCount += m * m;
      L.facetLen += 5 * m * m;
    } else if (p.fill == Fill::Tri) {
      next += bb * (m - 2) / 2;
      L.edges += 3 * m * bb / 2;
      L.facetCount += m * m;
      L.facetLen += 4 * m * m;
    } else {
      L.facetCount += 1;
      L.facetLen += k + 1;
      for (int i = 0; i < k; ++i)
        if (smoothedEdge(ctrl, edgeBetween(*t, ctrl, row[1 + i], row[1 + (i + 1) % k]))) L.facetLen += bb;
    }
  }
  L.points = next;
  return true;
}

// Index of the point at step k (0 .. m) along control edge e walked from v.
int sidePoint(const Layout& L, int e, int v, int k) {
  const EDGE& ed = L.ctrl->edges[e];
  const int w = ed.first == v ? ed.second : ed.first;
  if (k == 0) return v;
  if (k == L.m) return w;
  return ed.first == v ? L.inner[size_t(e)] + k - 1 : L.inner[size_t(e)] + L.b - k;
}

// The four poles of control edge e oriented from v.
void polesFrom(const SMOOTHING* s, const REP3D* ctrl, int e, int v, POINT3D out[4]) {
  const POINT3D* p = s->poles[e].poles;
  const bool forward = ctrl->edges[e].first == v;
  for (int i = 0; i < 4; ++i) out[i] = p[forward ? i : 3 - i];
}

POINT3D meanOf(const POINT3D* row) {
  return POINT3D{(row[0].x + row[1].x) / 2, (row[0].y + row[1].y) / 2, (row[0].z + row[1].z) / 2};
}

// Element counts whose arrays stay within what Realloc takes.
bool fits(long long n) { return n >= 0 && n <= INT_MAX / 64; }

template <class T>
T* resized(T* block, long long n) {
  return static_cast<T*>(Realloc(block, int(n * static_cast<long long>(sizeof(T)))));
}

// Quads and interior edges over a (rows + 1) x (cols + 1) index grid.
void writeGrid(const int* g, int rows, int cols, int* facets, EDGE* edges) {
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      *facets++ = 4;
      *facets++ = g[i * (cols + 1) + j];
      *facets++ = g[i * (cols + 1) + j + 1];
      *facets++ = g[(i + 1) * (cols + 1) + j + 1];
      *facets++ = g[(i + 1) * (cols + 1) + j];
    }
  if (!edges) return;
  for (int i = 1; i < rows; ++i)
    for (int j = 0; j < cols; ++j) *edges++ = EDGE{g[i * (cols + 1) + j], g[i * (cols + 1) + j + 1]};
  for (int j = 1; j < cols; ++j)
    for (int i = 0; i < rows; ++i) *edges++ = EDGE{g[i * (cols + 1) + j], g[(i + 1) * (cols + 1) + j]};
}

// The lattice of a filled facet: its sides from the layout, its interior
// left at -1.
std::vector<int> lattice(const Layout& L, const FacetPlan& p, const int* row) {
  const int m = L.m, w = m + 1;
  std::vector<int> g(size_t(w * w), -1);
  const int V1 = row[1], V2 = row[2], D3 = row[3];
  for (int k = 0; k <= m; ++k) {
    g[size_t(k)] = sidePoint(L, p.sides[0], V1, k);                    // row 0: V1 -> V2
    g[size_t(k * w + m)] = sidePoint(L, p.sides[1], V2, k);            // column m: V2 -> D3
    if (p.fill == Fill::Quad) {
      const int V4 = row[4];
      g[size_t(m * w + k)] = sidePoint(L, p.sides[2], V4, k);          // row m: V4 -> D3
      g[size_t(k * w)] = sidePoint(L, p.sides[3], V1, k);              // column 0: V1 -> V4
    } else {
      g[size_t(k * w)] = sidePoint(L, p.sides[2], V1, k);              // column 0: V1 -> D3
    }
  }
  if (p.fill == Fill::Tri) g[size_t(m * w)] = D3;
  return g;
}

// The side records of a Gregory-filled facet: side i runs from vertex i to
// vertex i + 1 with its edge's poles and, unless the edge is a crease, the
// edge's tangent rows for this facet scaled by |V(i + 1) - V(i)| sin(pi /
// 2k) as cross tangents; its index list is the side's m + 1 points.
struct GregorySides {
  std::vector<GREGORY_SIDE> records;
  std::vector<int> lists;  // m + 1 indices per side
};

GregorySides gregorySides(const Layout& L, const SMOOTHING* s, const TOPOLOGY& t, int f, const int* row) {
  const int k = row[0];
  GregorySides out{std::vector<GREGORY_SIDE>(size_t(k)), std::vector<int>(size_t(k) * size_t(L.m + 1))};
  const double sine = std::sin(std::numbers::pi / (2 * k));
  for (int i = 0; i < k; ++i) {
    GREGORY_SIDE& side = out.records[size_t(i)];
    const int e = L.facets[size_t(f)].sides[size_t(i)], v = row[1 + i], w = row[1 + (i + 1) % k];
    polesFrom(s, L.ctrl, e, v, side.poles);
    int* list = &out.lists[size_t(i) * size_t(L.m + 1)];
    for (int j = 0; j <= L.m; ++j) list[j] = sidePoint(L, e, v, j);
    side.indices = list;
    side.weight = geokern::norm(geokern::d3(L.ctrl->points[w]) - geokern::d3(L.ctrl->points[v])) * sine;
    if (geokern::tagOf(L.ctrl->edgeOccur, e) & kTagCrease) continue;
    const int j = t.edgeFacets[e][0] >= 1 && t.edgeFacets[e][1] == f ? 0 : 2;
    const int from = L.ctrl->edges[e].first == v ? 0 : 1;
    side.cross[0] = geokern::f3(side.weight * geokern::d3(s->tangents[e][j + from]));
    side.cross[1] = geokern::f3(side.weight * geokern::d3(s->tangents[e][j + 1 - from]));
  }
  return out;
}

}  // namespace

void InsertFacets(int* grid, int rows, int cols, REP3D* shape, int withEdges) {
  if (!grid || !shape || rows < 1 || cols < 1) return;
  const long long quads = static_cast<long long>(rows) * cols;
  const long long inner = withEdges ? static_cast<long long>(rows) * (cols - 1) + static_cast<long long>(cols) * (rows - 1) : 0;
  if (!fits(shape->numFacets + quads) || !fits(shape->facetLen + 5 * quads) || !fits(shape->numEdges + inner)) {
    errSetStrError("InsertFacets: the grid is too large");
    return;
  }
  shape->facets = resized(shape->facets, shape->facetLen + 5 * quads);
  EDGE* edges = nullptr;
  if (withEdges) {
    shape->edges = resized(shape->edges, shape->numEdges + inner);
    edges = shape->edges + shape->numEdges;
  }
  writeGrid(grid, rows, cols, shape->facets + shape->facetLen, edges);
  shape->numFacets += int(quads);
  shape->facetLen += int(5 * quads);
  if (withEdges) {
    shape->numEdges += int(inner);
    ReallocOccur(&shape->edgeOccur, shape->numEdges);
    ReallocOccur(&shape->ptOccur, shape->numPts);
  }
  FreeTopoGEN3D(shape);
}

int QuarnSmoothPtsREP3D(REP3D* smoothed) {
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (!geokern::isShape(smoothed) || !s || !geokern::isShape(smoothed->ctrl) || !geokern::quarnRecordFits(s, geokern::asRep(smoothed->ctrl)) ||
      !geokern::edgesInRange(geokern::asRep(smoothed->ctrl))) {
    errSetStrError("QuarnSmoothPtsREP3D: not a quad-smoothed shape over a valid control mesh");
    return 0;
  }
  Layout L;
  if (!buildLayout(smoothed, L)) return 0;
  REP3D* ctrl = L.ctrl;
  if (L.points != smoothed->numPts) {
    errSetStrError("QuarnSmoothPtsREP3D: the smoothed mesh is not sized for its control mesh");
    return 0;
  }
  for (int i = 0; i < ctrl->numPts; ++i) smoothed->points[i] = ctrl->points[i];
  if (L.m == 0) return 0;
  if (!geokern::prepareSampling(L.m, "QuarnSmoothPtsREP3D")) return 0;
  const bool partial = smoothed->status & kStatusBeingModified;
  for (int e = 0; e < ctrl->numEdges; ++e) {
    if (L.inner[size_t(e)] < 0 || (partial && !(geokern::tagOf(ctrl->edgeOccur, e) & kTagChanged))) continue;
    Points_Bezier_courbe(s->poles[e].poles, geokern::kEdgePoles, smoothed->points + L.inner[size_t(e)]);
    s->poles[e].index = L.inner[size_t(e)];
  }
  const TOPOLOGY* t = GetTopologyREP3D(ctrl, kTopoVertexEdges | kTopoEdgeFacets);
  if (!t) return 0;
  for (int f = 0; f < ctrl->numFacets; ++f) {
    const FacetPlan& p = L.facets[size_t(f)];
    if (p.fill == Fill::Polygon || p.fill == Fill::None || (partial && !(geokern::tagOf(ctrl->facetOccur, f) & kTagChanged)))
      continue;
    const int* row = ctrl->facets + p.at;
    if (p.fill == Fill::Gregory) {
      const GregorySides sides = gregorySides(L, s, *t, f, row);
      GenGregorySurfPts(sides.records.data(), row[0], smoothed->points + p.interior, L.m / 2);
      continue;
    }
    POINT3D A[4], B[4], C[4], D[4];
    polesFrom(s, ctrl, p.sides[0], row[1], A);
    polesFrom(s, ctrl, p.sides[1], row[2], B);
    POINT3D* out = smoothed->points + p.interior;
    if (p.fill == Fill::Quad) {
      polesFrom(s, ctrl, p.sides[2], row[4], C);
      polesFrom(s, ctrl, p.sides[3], row[1], D);
      QuarnInternalCoonsBezierPts(out, A, C, D, B, L.m);
    } else {
      polesFrom(s, ctrl, p.sides[2], row[1], D);
      const POINT3D tA = meanOf(s->tangents[p.sides[0]]);
      const POINT3D tB = meanOf(s->tangents[p.sides[1]]);
      const POINT3D tC = meanOf(s->tangents[p.sides[2]]);
      QuarnInternalTriCoonsBezierPts(out, A, B, D, &tA, &tB, &tC, L.m);
    }
  }
  return partial ? QuarnMarkChangingEdges(smoothed) : 0;
}

namespace geokern {

bool quarnSizeMesh(REP3D* smoothed) {
  Layout L;
  if (!buildLayout(smoothed, L)) return false;
  if (!fits(L.points) || !fits(L.edges) || !fits(L.facetCount) || !fits(L.facetLen)) {
    errSetStrError("quad smoothing: the smoothed mesh would be too large");
    return false;
  }
  smoothed->numPts = int(L.points);
  smoothed->numEdges = int(L.edges);
  smoothed->numFacets = int(L.facetCount);
  smoothed->facetLen = int(L.facetLen);
  smoothed->points = resized(smoothed->points, L.points);
  smoothed->proj = resized(smoothed->proj, L.points);
  smoothed->edges = resized(smoothed->edges, L.edges);
  smoothed->facets = resized(smoothed->facets, L.facetLen);
  FreeOccur(&smoothed->edgeOccur);
  AllocOccur(&smoothed->edgeOccur, smoothed->numEdges);
  if (HasOccur(&smoothed->ptOccur)) ReallocOccur(&smoothed->ptOccur, smoothed->numPts);
  if (HasOccur(&smoothed->facetOccur)) ReallocOccur(&smoothed->facetOccur, smoothed->numFacets);
  FreeTopoGEN3D(smoothed);
  return true;
}

void quarnBuildTopology(REP3D* smoothed) {
  Layout L;
  if (!buildLayout(smoothed, L)) return;
  REP3D* ctrl = L.ctrl;
  if (L.m == 0) {
    for (int e = 0; e < ctrl->numEdges; ++e) {
      smoothed->edges[e] = ctrl->edges[e];
      MarkOccurREP3D(smoothed, kOccurEdge, e, kTagSubdivEdge);
    }
    for (int i = 0; i < ctrl->facetLen; ++i) smoothed->facets[i] = ctrl->facets[i];
    return;
  }
  int ec = 0;
  for (int e = 0; e < ctrl->numEdges; ++e) {
    const EDGE& ed = ctrl->edges[e];
    if (L.inner[size_t(e)] < 0) {
      smoothed->edges[ec++] = ed;
      continue;
    }
    for (int k = 0; k < L.m; ++k)
      smoothed->edges[ec++] = EDGE{sidePoint(L, e, ed.first, k), sidePoint(L, e, ed.first, k + 1)};
  }
  QuarnSmoothSetBrokenMarksREP3D(smoothed);
  QuarnSmoothSetHiddenMarksREP3D(smoothed);
  TOPOLOGY* t = GetTopologyREP3D(ctrl, kTopoVertexEdges | kTopoEdgeFacets);
  SMOOTHING* s = quadRecordOf(smoothed);
  int* fc = smoothed->facets;
  for (int f = 0; f < ctrl->numFacets; ++f) {
    const FacetPlan& p = L.facets[size_t(f)];
    const int* row = ctrl->facets + p.at;
    const int k = row[0];
    if (p.fill == Fill::None) continue;
    if (p.fill == Fill::Polygon) {
      int* head = fc++;
      for (int i = 0; i < k; ++i) {
        *fc++ = row[1 + i];
        const int e = edgeBetween(*t, ctrl, row[1 + i], row[1 + (i + 1) % k]);
        if (e >= 0 && L.inner[size_t(e)] >= 0)
          for (int j = 1; j < L.m; ++j) *fc++ = sidePoint(L, e, row[1 + i], j);
      }
      *head = int(fc - head - 1);
      continue;
    }
    if (p.fill == Fill::Gregory) {
      const int r = L.m / 2;
      const GregorySides sides = gregorySides(L, s, *t, f, row);
      GenGregorySurfTopo(sides.records.data(), k, p.interior, r, fc, smoothed->edges + ec);
      fc += 5 * k * r * r;
      ec += k * r * (2 * r - 1);
      continue;
    }
    std::vector<int> g = lattice(L, p, row);
    const int m = L.m, w = m + 1;
    if (p.fill == Fill::Quad) {
      int next = p.interior;
      for (int i = 1; i < m; ++i)
        for (int j = 1; j < m; ++j) g[size_t(i * w + j)] = next++;
      writeGrid(g.data(), m, m, fc, smoothed->edges + ec);
      fc += 5 * m * m;
      ec += 2 * m * (m - 1);
    } else {
      GenTriBezierSurfTopo(g.data(), p.interior, m, fc, &smoothed->edges[ec].first);
      fc += 4 * m * m;
      ec += 3 * m * (m - 1) / 2;
    }
  }
  assert(fc - smoothed->facets == smoothed->facetLen && ec == smoothed->numEdges);
}

}  // namespace geokern

int QuarnSmoothComputePtsTopoREP3D(REP3D* smoothed) {
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (!geokern::isShape(smoothed) || !s || !geokern::isShape(smoothed->ctrl) || !s->creases || !geokern::quarnRecordFits(s, geokern::asRep(smoothed->ctrl)) ||
      !s->tangents || !geokern::edgesInRange(geokern::asRep(smoothed->ctrl))) {
    errSetStrError("QuarnSmoothComputePtsTopoREP3D: not a quad-smoothed shape with its records over a valid control mesh");
    return 0;
  }
  if (s->levels > 0 && !geokern::prepareSampling(2 * s->levels, "QuarnSmoothComputePtsTopoREP3D")) return 0;
  if (!geokern::quarnSizeMesh(smoothed)) return 0;
  QuarnSmoothPtsREP3D(smoothed);
  geokern::quarnBuildTopology(smoothed);
  return 1;
}
