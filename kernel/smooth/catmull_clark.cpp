// Catmull-Clark refinement of a polygon mesh with blending weights.
//
// One step turns every facet of n corners into n quads around its facet
// point, with an edge point on every edge and a vertex point for every
// vertex.  The coarse mesh's ordered fans (every vertex's edges and facets
// turning the same way, facet i between edges i and i + 1) give the
// numbering of the refined mesh and, for cache levels, its own ordered fans
// directly, so that a level is refined again without an adjacency pass.
//
// Weights sharpen the surface: an edge weight w moves the edge point
// towards the edge midpoint, a vertex weight w pins the vertex point to the
// vertex; both pass to the next level so that a feature stays sharp.
//
// Numbering of the refined mesh (V points, E edges, F facets):
//   points   facet point f at f, edge point e at F + e, vertex point v at F + E + v;
//   edges    per vertex, one half-edge per edge of its row (vertex point to
//            edge point; the closing border edge is stored the other way),
//            then per facet side, the facet point to the side's edge point;
//   facets   per vertex and facet of its fan: (next edge point, vertex point,
//            edge point, facet point).
#include <cstring>

#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "smooth_internal.h"

using namespace geokern;

namespace {

constexpr uint8_t kPassedEdgeTags = kTagSubdivEdge | kTagHidden;
constexpr int kQuadInts = 5;

// The facets' non-degenerate sides in facet and side order, matched with
// the entries of the ordered (signed) facet-to-edges rows.
struct Sides {
  std::vector<int> first;  // per facet, its first side; one more entry at the end
  std::vector<int> start;  // corner the side leaves
  std::vector<int> edge;   // its edge, -1 when none
  std::vector<int> facet;  // the facet it belongs to

  explicit Sides(const REP3D* mesh) : first(size_t(mesh->numFacets) + 1, 0) {
    const size_t most = mesh->facetLen > mesh->numFacets ? size_t(mesh->facetLen - mesh->numFacets) : 0;
    start.reserve(most);
    edge.reserve(most);
    facet.reserve(most);
    int** rows = mesh->topo.facetEdges;
    int done = 0;
    forEachFacetOf(mesh, [&](int f, int, const int* c, int k) {
      first[f] = int(start.size());
      const int* row = rows ? rows[f] : nullptr;
      for (int j = 0, idx = 0; j < k; ++j) {
        if (c[j] == c[(j + 1) % k]) continue;
        const int entry = row && idx < row[0] ? row[1 + idx] : 0;
        ++idx;
        start.push_back(c[j]);
        facet.push_back(f);
        edge.push_back(entry > 0 ? entry - 1 : (entry < 0 ? ~entry : -1));
      }
      done = f + 1;
    });
    for (int f = done; f <= mesh->numFacets; ++f) first[f] = int(start.size());
  }
  int count() const { return int(start.size()); }
  int next(int f, int s) const { return s + 1 < first[f + 1] ? s + 1 : first[f]; }
  int prev(int f, int s) const { return s > first[f] ? s - 1 : first[f + 1] - 1; }
};

// Where the refined mesh's edges and quads of each coarse element go.
struct Layout {
  int V, E, F;
  std::vector<int> edgeBase;  // per vertex, its first half-edge; V + 1 entries
  std::vector<int> quadBase;  // per vertex, its first quad; V + 1 entries
  std::vector<int> second;    // per side, its facet edge; -1 for a side without edge
  int halves = 0;
  int edges = 0;
  int quads = 0;

  Layout(const REP3D* mesh, const Sides& sides)
      : V(mesh->numPts), E(mesh->numEdges), F(mesh->numFacets), edgeBase(size_t(V) + 1), quadBase(size_t(V) + 1),
        second(size_t(sides.count()), -1) {
    for (int v = 0; v < V; ++v) {
      edgeBase[v] = halves;
      quadBase[v] = quads;
      halves += edgeCount(mesh, v);
      quads += quadCount(mesh, v);
    }
    edgeBase[V] = halves;
    quadBase[V] = quads;
    edges = halves;
    for (int s = 0; s < sides.count(); ++s)
      if (sides.edge[s] >= 0) second[s] = edges++;
  }

  // A vertex whose fan is an inner (n = m) or border (n = m + 1) fan gives
  // one quad per facet and one half-edge per edge; any other gives none.
  static int quadCount(const REP3D* mesh, int v) {
    const TOPOLOGY& t = mesh->topo;
    if (!t.vertexEdges || !t.vertexFacets) return 0;
    const int n = t.vertexEdges[v][0], m = t.vertexFacets[v][0];
    return m > 0 && (n == m || n == m + 1) ? m : 0;
  }
  static int edgeCount(const REP3D* mesh, int v) {
    return quadCount(mesh, v) > 0 ? mesh->topo.vertexEdges[v][0] : 0;
  }
  int points() const { return V + E + F; }
  int vertexPoint(int v) const { return F + E + v; }
  int edgePoint(int e) const { return F + e; }
};

const int* edgeRow(const REP3D* mesh, int v) { return mesh->topo.vertexEdges[v]; }
const int* fanRow(const REP3D* mesh, int v) { return mesh->topo.vertexFacets[v]; }

// ---- Connectivity -------------------------------------------------------------------

struct Refined {
  std::vector<EDGE> edges;
  std::vector<int> facets;
  std::vector<uint8_t> edgeTags;
  std::vector<int> sideQuad;  // per side, the quad at the corner it leaves; -1 unknown
  bool tablesOk = true;
};

Refined connect(REP3D* mesh, const Sides& sides, const Layout& L) {
  Refined r;
  r.edges.resize(size_t(L.edges));
  r.facets.resize(size_t(kQuadInts) * size_t(L.quads));
  r.edgeTags.assign(size_t(L.edges), 0);
  r.sideQuad.assign(size_t(sides.count()), -1);
  Occur* coarseEdgeTags = &mesh->edgeOccur;
  Occur* coarseFacetTags = &mesh->facetOccur;
  for (int v = 0; v < L.V; ++v) {
    const int q = L.quadBase[v + 1] - L.quadBase[v];
    if (q == 0) {
      r.tablesOk = false;
      continue;
    }
    const int* row = edgeRow(mesh, v);
    const int* fan = fanRow(mesh, v);
    const int n = row[0];
    const int vp = L.vertexPoint(v);
    for (int i = 0; i < n; ++i) {
      const int e = row[1 + i];
      const int c = L.edgeBase[v] + i;
      // The closing edge of a border fan runs into the vertex point.
      r.edges[c] = i < q ? EDGE{vp, L.edgePoint(e)} : EDGE{L.edgePoint(e), vp};
      r.edgeTags[c] = GetTagOccur(coarseEdgeTags, e) & kPassedEdgeTags;
    }
    for (int i = 0; i < q; ++i) {
      const int g = fan[1 + i];
      int* quad = r.facets.data() + size_t(kQuadInts) * size_t(L.quadBase[v] + i);
      quad[0] = 4;
      quad[1] = L.edgePoint(row[1 + (i + 1) % n]);
      quad[2] = vp;
      quad[3] = L.edgePoint(row[1 + i]);
      quad[4] = g;
      int found = -1;
      if (g >= 0 && g < L.F)
        for (int s = sides.first[g]; s < sides.first[g + 1] && found < 0; ++s)
          if (sides.start[s] == v && sides.edge[s] == row[1 + i]) found = s;
      if (found >= 0) r.sideQuad[found] = L.quadBase[v] + i;
      else r.tablesOk = false;
    }
  }
  for (int f = 0; f < L.F; ++f) {
    const bool hidden = has(*coarseFacetTags, f, kTagHidden);
    for (int s = sides.first[f]; s < sides.first[f + 1]; ++s) {
      if (L.second[s] < 0) {
        r.tablesOk = false;
        continue;
      }
      r.edges[L.second[s]] = EDGE{f, L.edgePoint(sides.edge[s])};
      r.edgeTags[L.second[s]] = hidden ? kTagHidden : 0;
    }
  }
  return r;
}

// ---- Adjacency tables of the refined mesh ------------------------------------------------

// The sides of each coarse edge, two slots per edge: the one running along
// it first; false when an edge has no side or more than two.
bool sidesOfEdges(const REP3D* mesh, const Sides& sides, std::vector<int>& edgeSides) {
  const int E = mesh->numEdges;
  edgeSides.assign(size_t(2) * size_t(E), -1);
  for (int s = 0; s < sides.count(); ++s) {
    const int e = sides.edge[s];
    if (e < 0) continue;
    int* slot = &edgeSides[2 * size_t(e)];
    if (slot[0] < 0) slot[0] = s;
    else if (slot[1] < 0) slot[1] = s;
    else return false;
  }
  for (int e = 0; e < E; ++e) {
    int* slot = &edgeSides[2 * size_t(e)];
    if (slot[0] < 0) return false;
    if (slot[1] >= 0 && sides.start[slot[0]] != mesh->edges[e].first &&
        sides.start[slot[1]] == mesh->edges[e].first)
      std::swap(slot[0], slot[1]);
  }
  return true;
}

// The refined half-edge of each coarse edge at each of its ends (slot 0 at
// the edge's first end); false when one is missing.
bool halvesOfEdges(const REP3D* mesh, const Layout& L, std::vector<int>& halfAt) {
  halfAt.assign(size_t(2) * size_t(L.E), -1);
  for (int v = 0; v < L.V; ++v) {
    const int* row = edgeRow(mesh, v);
    for (int i = 0; i < L.edgeBase[v + 1] - L.edgeBase[v]; ++i) {
      const int e = row[1 + i];
      halfAt[2 * size_t(e) + (mesh->edges[e].first == v ? 0 : 1)] = L.edgeBase[v] + i;
    }
  }
  for (int h : halfAt)
    if (h < 0) return false;
  return true;
}

// The four tables sized for the refined mesh, released unless taken.
class NewTables {
 public:
  NewTables(const Sides& sides, const Layout& L, const std::vector<int>& edgeSides) {
    const int P = L.points();
    std::vector<int> edgeCounts(P, 0), facetCounts(P, 0);
    for (int f = 0; f < L.F; ++f) edgeCounts[f] = facetCounts[f] = sides.first[f + 1] - sides.first[f];
    for (int e = 0; e < L.E; ++e) {
      const bool inner = edgeSides[2 * size_t(e) + 1] >= 0;
      edgeCounts[L.edgePoint(e)] = inner ? 4 : 3;
      facetCounts[L.edgePoint(e)] = inner ? 4 : 2;
    }
    for (int v = 0; v < L.V; ++v) {
      edgeCounts[L.vertexPoint(v)] = L.edgeBase[v + 1] - L.edgeBase[v];
      facetCounts[L.vertexPoint(v)] = L.quadBase[v + 1] - L.quadBase[v];
    }
    std::vector<int> perEdge(L.edges, 0), perQuad(L.quads, 4);
    for (int v = 0; v < L.V; ++v) {
      const int n = L.edgeBase[v + 1] - L.edgeBase[v];
      const int m = L.quadBase[v + 1] - L.quadBase[v];
      for (int i = 0; i < n; ++i) perEdge[L.edgeBase[v] + i] = (n == m + 1 && (i == 0 || i == m)) || m == 1 ? 1 : 2;
    }
    for (int s = 0; s < sides.count(); ++s) perEdge[L.second[s]] = 2;
    try {
      t.vertexEdges = newOwnedRows(P, edgeCounts);
      t.vertexFacets = newOwnedRows(P, facetCounts);
      t.edgeFacets = newOwnedRows(L.edges, perEdge);
      t.facetEdges = newOwnedRows(L.quads, perQuad);
    } catch (...) {
      releaseTables(t);
      throw;
    }
  }
  ~NewTables() { releaseTables(t); }
  NewTables(const NewTables&) = delete;
  NewTables& operator=(const NewTables&) = delete;

  Tables take() {
    const Tables out = t;
    t = Tables{};
    return out;
  }

  Tables t;
};

void put(int* row, int i, int value) { row[1 + i] = value; }

// Facet points: one facet edge per side, the quad at the corner after it.
void fillFacetPoints(Tables& t, const Sides& sides, const Layout& L, const Refined& r) {
  for (int f = 0; f < L.F; ++f) {
    for (int s = sides.first[f], i = 0; s < sides.first[f + 1]; ++s, ++i) {
      put(t.vertexEdges[f], i, L.second[s]);
      put(t.vertexFacets[f], i, r.sideQuad[sides.next(f, s)]);
    }
  }
}

// Edge points: the half at the far end of the first side, its facet edge,
// the near half, the other facet edge.
void fillEdgePoints(Tables& t, const REP3D* mesh, const Sides& sides, const Layout& L, const Refined& r,
                    const std::vector<int>& edgeSides, const std::vector<int>& halfAt) {
  auto half = [&](int e, int v) { return halfAt[2 * size_t(e) + (mesh->edges[e].first == v ? 0 : 1)]; };
  for (int e = 0; e < L.E; ++e) {
    const int s1 = edgeSides[2 * size_t(e)], s2 = edgeSides[2 * size_t(e) + 1];
    const int g1 = sides.facet[s1];
    const int x = sides.start[s1], y = otherEnd(mesh->edges[e], x);
    int* re = t.vertexEdges[L.edgePoint(e)];
    int* rf = t.vertexFacets[L.edgePoint(e)];
    put(re, 0, half(e, y));
    put(re, 1, L.second[s1]);
    put(re, 2, half(e, x));
    put(rf, 0, r.sideQuad[sides.next(g1, s1)]);
    put(rf, 1, r.sideQuad[s1]);
    if (s2 >= 0) {
      const int g2 = sides.facet[s2];
      put(re, 3, L.second[s2]);
      put(rf, 2, r.sideQuad[sides.next(g2, s2)]);
      put(rf, 3, r.sideQuad[s2]);
    }
  }
}

// Vertex points: their halves and quads in fan order.
void fillVertexPoints(Tables& t, const Layout& L) {
  for (int v = 0; v < L.V; ++v) {
    for (int i = 0; i < L.edgeBase[v + 1] - L.edgeBase[v]; ++i) put(t.vertexEdges[L.vertexPoint(v)], i, L.edgeBase[v] + i);
    for (int i = 0; i < L.quadBase[v + 1] - L.quadBase[v]; ++i) put(t.vertexFacets[L.vertexPoint(v)], i, L.quadBase[v] + i);
  }
}

// The signed entry of the refined edge along side `side` of quad `quad`
// (edge + 1 when it runs the quad's way, ~edge otherwise); 0 when none.
int edgeAlong(const Tables& t, const Refined& r, int quad, int side) {
  const int* c = r.facets.data() + size_t(kQuadInts) * size_t(quad) + 1;
  const int a = c[side], b = c[(side + 1) % 4];
  const int* fanA = t.vertexEdges[a];
  for (int j = 1; j <= fanA[0]; ++j) {
    const EDGE& ed = r.edges[fanA[j]];
    if ((ed.first == a && ed.second == b) || (ed.first == b && ed.second == a))
      return ed.first == a ? fanA[j] + 1 : ~fanA[j];
  }
  return 0;
}

// Facet to edges and edge to facets, in quad order; false when a side has
// no edge or an edge more facets than its row holds.
bool fillQuadEdges(Tables& t, const Layout& L, const Refined& r) {
  std::vector<int> used(size_t(L.edges), 0);
  for (int q = 0; q < L.quads; ++q) {
    for (int side = 0; side < 4; ++side) {
      const int entry = edgeAlong(t, r, q, side);
      if (entry == 0) return false;
      put(t.facetEdges[q], side, entry);
      const int e = entry > 0 ? entry - 1 : ~entry;
      if (used[e] >= t.edgeFacets[e][0]) return false;
      put(t.edgeFacets[e], used[e]++, q);
    }
  }
  return true;
}

// Fills the four ordered tables of the refined mesh from the coarse fans;
// false (nothing kept) when a coarse fan or side is not consistent.
bool buildTables(REP3D* mesh, const Sides& sides, const Layout& L, const Refined& r, Tables& out) {
  if (!r.tablesOk) return false;
  std::vector<int> edgeSides, halfAt;
  if (!sidesOfEdges(mesh, sides, edgeSides) || !halvesOfEdges(mesh, L, halfAt)) return false;
  for (int q : r.sideQuad)
    if (q < 0) return false;
  NewTables made(sides, L, edgeSides);
  fillFacetPoints(made.t, sides, L, r);
  fillEdgePoints(made.t, mesh, sides, L, r, edgeSides, halfAt);
  fillVertexPoints(made.t, L);
  if (!fillQuadEdges(made.t, L, r)) return false;
  out = made.take();
  return true;
}

// ---- Points ----------------------------------------------------------------------------

void computePoints(REP3D* mesh, REP3D* next, const Layout& L, bool partial) {
  const double* wE = edgeWeights(mesh);
  const double* wV = vertexWeights(mesh);
  const POINT3D* P = mesh->points;
  POINT3D* out = next->points;
  const TOPOLOGY& t = mesh->topo;
  auto skip = [&](Occur* s, int i) { return partial && !has(*s, i, kTagChanged); };
  forEachFacetOf(mesh, [&](int f, int, const int* c, int k) {
    if (skip(&mesh->facetOccur, f) || k <= 0) return;
    D3 sum;
    for (int j = 0; j < k; ++j) sum = sum + d3(P[c[j]]);
    out[f] = f3((1.0 / k) * sum);
  });
  for (int e = 0; e < L.E; ++e) {
    if (skip(&mesh->edgeOccur, e)) continue;
    const EDGE& ed = mesh->edges[e];
    const D3 a = d3(P[ed.first]), b = d3(P[ed.second]);
    const D3 mid = 0.5 * (a + b);
    const int* row = t.edgeFacets ? t.edgeFacets[e] : nullptr;
    if (row && row[0] == 2) {
      const D3 smooth = 0.25 * (a + b + d3(out[row[1]]) + d3(out[row[2]]));
      const double w = wE ? wE[e] : 0.0;
      out[L.edgePoint(e)] = f3((1 - w) * smooth + w * mid);
    } else {
      out[L.edgePoint(e)] = f3(mid);
    }
  }
  for (int v = 0; v < L.V; ++v) {
    if (skip(&mesh->ptOccur, v)) continue;
    const D3 p = d3(P[v]);
    const int* row = t.vertexEdges ? t.vertexEdges[v] : nullptr;
    const int* fan = t.vertexFacets ? t.vertexFacets[v] : nullptr;
    const int n = row ? row[0] : 0, m = fan ? fan[0] : 0;
    const double w = wV ? wV[v] : 0.0;
    D3 moved = p;
    if (n == m && n > 0) {
      D3 q, rsum;
      for (int i = 0; i < m; ++i) q = q + d3(out[fan[1 + i]]);
      for (int i = 0; i < n; ++i) rsum = rsum + d3(P[otherEnd(mesh->edges[row[1 + i]], v)]);
      // Edge midpoints' mean: (P + mean of the neighbours) / 2.
      const D3 r = 0.5 * (p + (1.0 / n) * rsum);
      moved = (1.0 / n) * ((1.0 / m) * q + 2.0 * r + double(n - 3) * p);
    } else if (m == 1 || n < 2) {
      out[L.vertexPoint(v)] = P[v];
      continue;
    } else {
      const D3 a = d3(P[otherEnd(mesh->edges[row[1]], v)]);
      const D3 b = d3(P[otherEnd(mesh->edges[row[n]], v)]);
      moved = 0.125 * (a + 6.0 * p + b);
    }
    out[L.vertexPoint(v)] = f3(w * p + (1 - w) * moved);
  }
}

// The changed marks of next: half-edges and quads of marked vertices (a quad
// when its coarse facet is marked), facet edges of marked sides, and the
// corners of marked quads.
void passMarks(REP3D* mesh, REP3D* next, const Sides& sides, const Layout& L) {
  UnmarkAllOccurREP3D(next, kOccurPoint | kOccurEdge | kOccurFacet, kTagChanged);
  for (int v = 0; v < L.V; ++v) {
    if (!has(mesh->ptOccur, v, kTagChanged)) continue;
    const int* fan = fanRow(mesh, v);
    const int m = L.quadBase[v + 1] - L.quadBase[v];
    for (int i = L.edgeBase[v]; i < L.edgeBase[v + 1]; ++i) MarkOccurREP3D(next, kOccurEdge, i, kTagChanged);
    for (int i = 0; i < m; ++i)
      if (has(mesh->facetOccur, fan[1 + i], kTagChanged))
        MarkOccurREP3D(next, kOccurFacet, L.quadBase[v] + i, kTagChanged);
  }
  for (int s = 0; s < sides.count(); ++s)
    if (L.second[s] >= 0 && has(mesh->edgeOccur, sides.edge[s], kTagChanged))
      MarkOccurREP3D(next, kOccurEdge, L.second[s], kTagChanged);
  for (int q = 0; q < L.quads; ++q) {
    if (!has(next->facetOccur, q, kTagChanged)) continue;
    const int* c = next->facets + size_t(kQuadInts) * size_t(q) + 1;
    for (int j = 0; j < 4; ++j) MarkOccurREP3D(next, kOccurPoint, c[j], kTagChanged);
  }
}

// Marked points mark the facets of their fans; marked facets then mark their
// corners and sides.
void spreadMarks(REP3D* mesh, const Sides& sides) {
  const TOPOLOGY& t = mesh->topo;
  if (!t.vertexFacets) return;
  for (int v = 0; v < mesh->numPts; ++v) {
    if (!has(mesh->ptOccur, v, kTagChanged)) continue;
    const int* fan = t.vertexFacets[v];
    for (int i = 1; i <= fan[0]; ++i) MarkOccurREP3D(mesh, kOccurFacet, fan[i], kTagChanged);
  }
  forEachFacetOf(mesh, [&](int f, int, const int* c, int k) {
    if (!has(mesh->facetOccur, f, kTagChanged)) return;
    for (int j = 0; j < k; ++j) MarkOccurREP3D(mesh, kOccurPoint, c[j], kTagChanged);
    for (int s = sides.first[f]; s < sides.first[f + 1]; ++s)
      if (sides.edge[s] >= 0) MarkOccurREP3D(mesh, kOccurEdge, sides.edge[s], kTagChanged);
  });
}

}  // namespace

// ---- Steps -----------------------------------------------------------------------------

void InitCatmullClarkSmooth(REP3D* target, REP3D* mesh, int withTables) {
  if (!target || !mesh || target == mesh) return;
  ensureTables(mesh);
  const Sides sides(mesh);
  const Layout L(mesh, sides);
  Refined r = connect(mesh, sides, L);
  Tables tables;
  const bool haveTables = withTables && buildTables(mesh, sides, L, r, tables);
  // Everything new is made before the target changes, so that a failed
  // allocation leaves it whole.
  MeshBody body;
  try {
    body.points = static_cast<POINT3D*>(Alloc(L.points(), int(sizeof(POINT3D))));
    body.edges = newArray(r.edges);
    body.facets = newArray(r.facets);
    body.pt = newTags(L.points(), nullptr);
    body.ed = newTags(L.edges, &r.edgeTags);
    body.fa = newTags(L.quads, nullptr);
  } catch (...) {
    releaseBody(body);
    releaseTables(tables);
    throw;
  }
  body.numPts = L.points();
  body.numEdges = L.edges;
  body.numFacets = L.quads;
  body.facetLen = kQuadInts * L.quads;
  installBody(target, body);
  if (haveTables) installTables(target, tables);
  computePoints(mesh, target, L, false);
  if (withTables) {
    if (!HasAlphaBlending(target, kBlendVertices | kBlendEdges))
      NewAlphaBlending(target, kBlendVertices | kBlendEdges, 0.0);
    CatmullClarkAlphaREP3D(mesh, target);
  }
}

GEN3D* NewCatmullClarkSmooth(REP3D* mesh, int withTables) {
  if (!mesh) return nullptr;
  return newRefinement(*stepsOf(kSchemeCatmullClark), mesh, withTables);
}

void CatmullClarkPtsREP3D(REP3D* mesh, REP3D* next, int partial) {
  if (!mesh || !next) return;
  ensureTables(mesh);
  const Sides sides(mesh);
  const Layout L(mesh, sides);
  if (next->numPts != L.points() || next->numEdges != L.edges || next->numFacets != L.quads) return;
  if (partial) spreadMarks(mesh, sides);
  computePoints(mesh, next, L, partial);
  if (partial) passMarks(mesh, next, sides, L);
}

void CatmullClarkBreaksREP3D(REP3D* mesh, REP3D* next) { CatmullClarkPtsREP3D(mesh, next, 0); }

void CatmullClarkAlphaREP3D(REP3D* mesh, REP3D* next) {
  if (!mesh || !next) return;
  double* nextV = vertexWeights(next);
  double* nextE = edgeWeights(next);
  if (!nextV || !nextE) return;
  ensureTables(mesh);
  const int V = mesh->numPts, E = mesh->numEdges, F = mesh->numFacets;
  if (next->numPts != V + E + F) return;
  const double* wE = edgeWeights(mesh);
  const double* wV = vertexWeights(mesh);
  // The half-edges come first, vertex by vertex (Layout's numbering).
  for (int v = 0, c = 0; v < V; ++v) {
    const int* row = edgeRow(mesh, v);
    const int n = Layout::edgeCount(mesh, v);
    for (int i = 0; i < n && c < next->numEdges; ++i, ++c) nextE[c] = wE ? wE[row[1 + i]] : 0.0;
    nextV[F + E + v] = wV ? wV[v] : 0.0;
  }
  for (int e = 0; e < E; ++e) nextV[F + e] = wE ? wE[e] : 0.0;
}

void CatmullClarkHiddenMarkREP3D(REP3D* mesh, REP3D* next) {
  if (!mesh || !next) return;
  ensureTables(mesh);
  const Sides sides(mesh);
  const Layout L(mesh, sides);
  if (next->numEdges != L.edges) return;
  UnmarkAllOccurREP3D(next, kOccurPoint | kOccurEdge | kOccurFacet, kTagHidden);
  for (int v = 0; v < L.V; ++v) {
    const int* row = edgeRow(mesh, v);
    for (int i = 0; i < L.edgeBase[v + 1] - L.edgeBase[v]; ++i)
      if (has(mesh->edgeOccur, row[1 + i], kTagHidden))
        MarkOccurREP3D(next, kOccurEdge, L.edgeBase[v] + i, kTagHidden);
  }
  for (int f = 0; f < L.F; ++f) {
    if (!has(mesh->facetOccur, f, kTagHidden)) continue;
    for (int s = sides.first[f]; s < sides.first[f + 1]; ++s)
      if (L.second[s] >= 0) MarkOccurREP3D(next, kOccurEdge, L.second[s], kTagHidden);
  }
}

void PropagateCatmullMarksREP3D(REP3D* mesh) {
  if (!mesh) return;
  ensureTables(mesh);
  spreadMarks(mesh, Sides(mesh));
}
