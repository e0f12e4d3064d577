// Doo-Sabin refinement of a polygon mesh with blending weights.
//
// One step shrinks every facet to an F-face of one new point per corner,
// turns every edge into a quad (E-face) between the F-faces on its sides and
// every vertex into a V-face closing the hole around it.  Open borders stay
// open: a border edge gets two points at a quarter of its length from each
// end, and a vertex of one facet keeps a copy of itself.
//
// Weights of the coarser mesh pull the corner points: a vertex weight 1 puts
// them on their vertex, an edge weight 1 keeps them on that edge's line.
// The refined levels start from zero weights, so weights act once.
//
// Numbering of the refined mesh (S corners in all facets):
//   points  the F-face corners, facet by facet (S); two per border edge in
//           edge order; a copy of every vertex of one facet in vertex order;
//   facets  the F-faces (facet f keeps index f), one E-face per edge with
//           one or two facets, one V-face per vertex;
//   edges   the F-face sides, facet by facet; two new edges per inner edge
//           and three per border edge; one per border vertex, two per
//           vertex of one facet.
#include <cmath>
#include <numbers>

#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "smooth_internal.h"

using namespace geokern;

namespace {

constexpr uint8_t kPassedTags = kTagSubdivEdge | kTagHidden;
// Weights and lengths below it count as zero (the kernel's tolerance).
constexpr double kTolerance = 0.0001;

enum class VertexKind { None, Inner, Border, Corner };

// Where each element of the refined mesh comes from, and its connectivity.
struct Refinement {
  explicit Refinement(const REP3D* mesh) : sides(mesh) {}

  FacetSides sides;
  std::vector<VertexKind> kind;
  std::vector<int> borderPoint;  // per coarse edge: its point near the first end (+1: near the second), or -1
  std::vector<int> copyPoint;    // per coarse vertex of one facet: its copy, or -1
  std::vector<int> eFace;        // per coarse edge: its E-face, or -1
  std::vector<int> eEdge;        // per coarse edge: its first new edge, or -1
  std::vector<int> vFace;        // per coarse vertex: its V-face, or -1
  std::vector<int> vEdge;        // per coarse vertex: its first new edge, or -1
  int points = 0;

  std::vector<int> facets;
  std::vector<EDGE> edges;
  std::vector<uint8_t> edgeTags, facetTags;
  int numFacets = 0;

  int corners() const { return int(sides.corner.size()); }
  // The border point of edge e nearest v.
  int nearest(const REP3D* mesh, int e, int v) const {
    return borderPoint[e] + (mesh->edges[e].first == v ? 0 : 1);
  }
};

int facetsOfEdge(const REP3D* mesh, int e) {
  const int* row = mesh->topo.edgeFacets ? mesh->topo.edgeFacets[e] : nullptr;
  return row ? row[0] : 0;
}

VertexKind kindOf(const REP3D* mesh, int v) {
  const TOPOLOGY& t = mesh->topo;
  const int* edgesOf = t.vertexEdges ? t.vertexEdges[v] : nullptr;
  const int* fan = t.vertexFacets ? t.vertexFacets[v] : nullptr;
  if (!edgesOf || !fan || fan[0] == 0) return VertexKind::None;
  const int n = edgesOf[0], m = fan[0];
  const bool borderEnds = n >= 2 && facetsOfEdge(mesh, edgesOf[1]) == 1 && facetsOfEdge(mesh, edgesOf[n]) == 1;
  if (n == m + 1 && borderEnds) return m == 1 ? VertexKind::Corner : VertexKind::Border;
  // A fan that is neither closed nor a border fan still gets its V-face of
  // facet points; the topology test keeps such meshes out of the levels.
  return VertexKind::Inner;
}

void addFace(Refinement& r, std::initializer_list<int> corners, uint8_t tags) {
  r.facets.push_back(int(corners.size()));
  r.facets.insert(r.facets.end(), corners);
  r.facetTags.push_back(tags);
  ++r.numFacets;
}

void addEdge(Refinement& r, int a, int b, uint8_t tags) {
  r.edges.push_back(EDGE{a, b});
  r.edgeTags.push_back(tags);
}

// Whether facet f's side along e runs from e's first end to its second.
bool runsForward(const REP3D* mesh, const FacetSides& s, int f, int e) {
  for (int c = s.first[f]; c < s.first[f + 1]; ++c)
    if (s.edge[c] == e) return s.corner[c] == mesh->edges[e].first;
  return true;
}

Refinement refine(REP3D* mesh) {
  Refinement r(mesh);
  const FacetSides& s = r.sides;
  const int V = mesh->numPts, E = mesh->numEdges, F = mesh->numFacets;
  const TOPOLOGY& t = mesh->topo;
  r.points = r.corners();
  r.borderPoint.assign(size_t(E), -1);
  for (int e = 0; e < E; ++e)
    if (facetsOfEdge(mesh, e) == 1) {
      r.borderPoint[e] = r.points;
      r.points += 2;
    }
  r.kind.resize(size_t(V));
  r.copyPoint.assign(size_t(V), -1);
  for (int v = 0; v < V; ++v) {
    r.kind[v] = kindOf(mesh, v);
    if (r.kind[v] == VertexKind::Corner) r.copyPoint[v] = r.points++;
  }

  // F-faces and their sides.
  for (int f = 0; f < F; ++f) {
    const uint8_t tags = GetTagOccur(&mesh->facetOccur, f) & kPassedTags;
    r.facets.push_back(s.size(f));
    for (int c = s.first[f]; c < s.first[f + 1]; ++c) {
      r.facets.push_back(c);
      addEdge(r, c, s.next(f, c), tags);
    }
    r.facetTags.push_back(tags);
    ++r.numFacets;
  }
  // E-faces.
  r.eFace.assign(size_t(E), -1);
  r.eEdge.assign(size_t(E), -1);
  for (int e = 0; e < E; ++e) {
    const int* row = t.edgeFacets ? t.edgeFacets[e] : nullptr;
    if (!row || row[0] < 1 || row[0] > 2) continue;
    const int a = mesh->edges[e].first, b = mesh->edges[e].second;
    const int f1 = row[1];
    const int pA1 = s.at(f1, a), pB1 = s.at(f1, b);
    if (pA1 < 0 || pB1 < 0) continue;
    const bool forward = runsForward(mesh, s, f1, e);
    r.eFace[e] = r.numFacets;
    r.eEdge[e] = int(r.edges.size());
    if (row[0] == 2) {
      const int f2 = row[2];
      const int pA2 = s.at(f2, a), pB2 = s.at(f2, b);
      const uint8_t tags = GetTagOccur(&mesh->facetOccur, f1) & GetTagOccur(&mesh->facetOccur, f2) & kPassedTags;
      if (forward) addFace(r, {pB1, pA1, pA2, pB2}, tags);
      else addFace(r, {pA1, pB1, pB2, pA2}, tags);
      addEdge(r, pA1, pA2, tags);
      addEdge(r, pB1, pB2, tags);
    } else {
      const int q1 = r.borderPoint[e], q2 = q1 + 1;
      if (forward) addFace(r, {q1, q2, pB1, pA1}, 0);
      else addFace(r, {q1, pA1, pB1, q2}, 0);
      const uint8_t middle = kTagSubdivEdge | (GetTagOccur(&mesh->facetOccur, f1) & kTagHidden);
      addEdge(r, pA1, q1, 0);
      addEdge(r, q1, q2, middle);
      addEdge(r, q2, pB1, 0);
    }
  }
  // V-faces.
  r.vFace.assign(size_t(V), -1);
  r.vEdge.assign(size_t(V), -1);
  for (int v = 0; v < V; ++v) {
    if (r.kind[v] == VertexKind::None) continue;
    const int* fan = t.vertexFacets[v];
    const int* row = t.vertexEdges[v];
    std::vector<int> face;
    if (r.kind[v] != VertexKind::Inner) face.push_back(r.nearest(mesh, row[1], v));
    for (int j = 1; j <= fan[0]; ++j) {
      const int c = s.at(fan[j], v);
      if (c >= 0) face.push_back(c);
    }
    if (r.kind[v] != VertexKind::Inner) face.push_back(r.nearest(mesh, row[row[0]], v));
    if (r.kind[v] == VertexKind::Corner) face.push_back(r.copyPoint[v]);
    r.vFace[v] = r.numFacets;
    r.facets.push_back(int(face.size()));
    r.facets.insert(r.facets.end(), face.begin(), face.end());
    r.facetTags.push_back(0);
    ++r.numFacets;
    if (r.kind[v] == VertexKind::Border) {
      r.vEdge[v] = int(r.edges.size());
      addEdge(r, face.back(), face.front(), kTagSubdivEdge);
    } else if (r.kind[v] == VertexKind::Corner) {
      r.vEdge[v] = int(r.edges.size());
      addEdge(r, r.copyPoint[v], face[0], kTagSubdivEdge);
      addEdge(r, face[2], r.copyPoint[v], kTagSubdivEdge);
    }
  }
  return r;
}

// ---- Adjacency tables of the refined mesh ----------------------------------------------------

// A point of the refined mesh lies on at most four faces and four edges
// (an F-face corner: its F-face, two E-faces and a V-face).
constexpr int kMostAround = 4;

struct Around {
  int facets[kMostAround];
  int edges[kMostAround];
  int nf = 0, ne = 0;
};

// The refined mesh's ordered tables, from the few faces and edges around
// each new point, without an adjacency pass over the whole mesh; false
// (nothing made) when a point's neighbourhood is not a fan.
bool buildTables(const Refinement& r, Tables& out) {
  const int P = r.points, E = int(r.edges.size()), F = r.numFacets;
  std::vector<Around> around(static_cast<size_t>(P));
  for (int e = 0; e < E; ++e)
    for (int end : {r.edges[e].first, r.edges[e].second}) {
      Around& a = around[end];
      if (a.ne == kMostAround) return false;
      a.edges[a.ne++] = e;
    }
  std::vector<int> start(size_t(F) + 1, 0);
  for (int f = 0, at = 0; f < F; at += r.facets[at] + 1, ++f) {
    start[f] = at;
    for (int j = 1; j <= r.facets[at]; ++j) {
      Around& a = around[r.facets[at + j]];
      if (a.nf == kMostAround) return false;
      a.facets[a.nf++] = f;
    }
  }
  auto edgeTo = [&](int p, int q) {
    const Around& a = around[p];
    for (int i = 0; i < a.ne; ++i)
      if (otherEnd(r.edges[a.edges[i]], p) == q) return a.edges[i];
    return -1;
  };
  // The edges of facet f leaving and entering its corner at p.
  auto sidesAt = [&](int f, int p, int& leaving, int& entering) {
    const int at = start[f], k = r.facets[at];
    for (int j = 0; j < k; ++j)
      if (r.facets[at + 1 + j] == p) {
        leaving = edgeTo(p, r.facets[at + 1 + (j + 1) % k]);
        entering = edgeTo(p, r.facets[at + 1 + (j + k - 1) % k]);
        return;
      }
    leaving = entering = -1;
  };

  std::vector<int> edgeCounts(static_cast<size_t>(P)), facetCounts(static_cast<size_t>(P));
  std::vector<int> perEdge(static_cast<size_t>(E), 0), perFacet(static_cast<size_t>(F));
  for (int p = 0; p < P; ++p) {
    edgeCounts[p] = around[p].ne;
    facetCounts[p] = around[p].nf;
    if (around[p].ne != around[p].nf && around[p].ne != around[p].nf + 1) return false;
  }
  for (int f = 0; f < F; ++f) perFacet[f] = r.facets[start[f]];
  for (int f = 0; f < F; ++f)
    for (int j = 1; j <= r.facets[start[f]]; ++j) {
      const int p = r.facets[start[f] + j], q = r.facets[start[f] + 1 + j % r.facets[start[f]]];
      const int e = edgeTo(p, q);
      if (e < 0 || perEdge[e] == 2) return false;
      ++perEdge[e];
    }
  Tables t;
  try {
    t.vertexEdges = newOwnedRows(P, edgeCounts);
    t.vertexFacets = newOwnedRows(P, facetCounts);
    t.edgeFacets = newOwnedRows(E, perEdge);
    t.facetEdges = newOwnedRows(F, perFacet);
  } catch (...) {
    releaseTables(t);
    throw;
  }
  bool ok = true;
  // Fans: facet i between edges i and i + 1, edge i leaving the point in
  // facet i; a border fan starts at the facet whose leaving edge has no
  // facet on its other side.
  for (int p = 0; p < P && ok; ++p) {
    const Around& a = around[p];
    int leaving[kMostAround], entering[kMostAround];
    for (int i = 0; i < a.nf; ++i) sidesAt(a.facets[i], p, leaving[i], entering[i]);
    int current = 0;
    if (a.ne == a.nf + 1) {
      current = -1;
      for (int i = 0; i < a.nf && current < 0; ++i) {
        bool inner = false;
        for (int j = 0; j < a.nf; ++j) inner = inner || entering[j] == leaving[i];
        if (!inner) current = i;
      }
    }
    int* fan = t.vertexFacets[p];
    int* row = t.vertexEdges[p];
    for (int i = 0; i < a.nf && ok; ++i) {
      if (current < 0 || leaving[current] < 0) {
        ok = false;
        break;
      }
      fan[1 + i] = a.facets[current];
      row[1 + i] = leaving[current];
      const int link = entering[current];
      if (i + 1 == a.nf) {
        if (a.ne == a.nf + 1) row[1 + a.nf] = link;
        else ok = link == row[1];
        break;
      }
      current = -1;
      for (int j = 0; j < a.nf; ++j)
        if (leaving[j] == link) current = j;
    }
  }
  std::vector<int> used(size_t(E), 0);
  for (int f = 0; f < F && ok; ++f) {
    const int k = r.facets[start[f]];
    for (int j = 0; j < k; ++j) {
      const int p = r.facets[start[f] + 1 + j], q = r.facets[start[f] + 1 + (j + 1) % k];
      const int e = edgeTo(p, q);
      t.facetEdges[f][1 + j] = r.edges[e].first == p ? e + 1 : ~e;
      t.edgeFacets[e][1 + used[e]++] = f;
    }
  }
  if (!ok) {
    releaseTables(t);
    return false;
  }
  out = t;
  return true;
}

// ---- Points ----------------------------------------------------------------------------

double weightOf(const double* w, int i) { return w && i >= 0 ? w[i] : 0.0; }

double angleBetween(D3 a, D3 b) {
  if (norm(a) == 0.0 || norm(b) == 0.0) return 0.0;
  const POINT3D u = f3(a), w = f3(b);
  return RAngle(&u, &w);
}

D3 direction(D3 v) {
  const double l = norm(v);
  return l < kTolerance ? v : (1.0 / l) * v;
}

// The weighted corner point: the plain point P' with its components along
// the corner's two sides scaled down by the vertex and side weights.
D3 weightedCorner(D3 plain, D3 v, D3 prev, D3 next, double a, double b, double c) {
  if (std::fabs(a) < kTolerance && std::fabs(b) < kTolerance && std::fabs(c) < kTolerance) return plain;
  const D3 d = prev - v, n = next - v, u = plain - v;
  const double t1 = angleBetween(u, n), t2 = angleBetween(d, u);
  const double beta = std::numbers::pi - t1 - t2;
  const double s = norm(u);
  double dD = s, dN = 0.0;
  // Near a spike corner sin(beta) vanishes whatever beta is: test the sine.
  if (std::fabs(std::sin(beta)) >= kTolerance) {
    dD = s * std::sin(t1) / std::sin(beta);
    dN = s * std::sin(t2) / std::sin(beta);
  }
  const D3 x = v + dD * direction(d), y = v + dN * direction(n);
  return v + (1 - a) * (1 - b) * (plain - x) + (1 - a) * (1 - c) * (plain - y);
}

void facetPoints(const REP3D* mesh, REP3D* next, const FacetSides& s, int f, const double* wV, const double* wE) {
  const int k = s.size(f);
  if (k <= 0) return;
  const POINT3D* P = mesh->points;
  std::vector<double> w(static_cast<size_t>(k));
  for (int d = 0; d < k; ++d) w[d] = (3 + 2 * std::cos(2 * std::numbers::pi * d / k)) / (4.0 * k);
  w[0] = (k + 5) / (4.0 * k);
  const int base = s.first[f];
  for (int i = 0; i < k; ++i) {
    D3 plain;
    for (int j = 0; j < k; ++j) plain = plain + w[(j - i + k) % k] * d3(P[s.corner[base + j]]);
    const int c = base + i, before = s.prev(f, c), after = s.next(f, c);
    const D3 result = weightedCorner(plain, d3(P[s.corner[c]]), d3(P[s.corner[before]]), d3(P[s.corner[after]]),
                                      weightOf(wV, s.corner[c]), weightOf(wE, s.edge[before]), weightOf(wE, s.edge[c]));
    next->points[c] = f3(result);
  }
}

// The facet's side weight at the given end of its side along e.
double sideWeightAt(const FacetSides& s, int f, int e, int end, const double* wE) {
  for (int c = s.first[f]; c < s.first[f + 1]; ++c) {
    if (s.edge[c] != e) continue;
    // The side leaves corner c: its start's neighbour side comes before it.
    return weightOf(wE, s.corner[c] == end ? s.edge[s.prev(f, c)] : s.edge[s.next(f, c)]);
  }
  return 0.0;
}

void borderPoints(const REP3D* mesh, REP3D* next, const Refinement& r, int e, const double* wV, const double* wE) {
  const int f = mesh->topo.edgeFacets[e][1];
  const int a = mesh->edges[e].first, b = mesh->edges[e].second;
  const D3 A = d3(mesh->points[a]), B = d3(mesh->points[b]);
  const double bp = sideWeightAt(r.sides, f, e, a, wE), bn = sideWeightAt(r.sides, f, e, b, wE);
  next->points[r.borderPoint[e]] = f3(A + (1 - bp) * (1 - weightOf(wV, a)) * (0.25 * (B - A)));
  next->points[r.borderPoint[e] + 1] = f3(B + (1 - bn) * (1 - weightOf(wV, b)) * (0.25 * (A - B)));
}

void computePoints(REP3D* mesh, REP3D* next, const Refinement& r, bool partial) {
  const double* wV = vertexWeights(mesh);
  const double* wE = edgeWeights(mesh);
  auto marked = [&](int f) { return !partial || has(mesh->facetOccur, f, kTagChanged); };
  for (int f = 0; f < mesh->numFacets; ++f)
    if (marked(f)) facetPoints(mesh, next, r.sides, f, wV, wE);
  for (int e = 0; e < mesh->numEdges; ++e)
    if (r.borderPoint[e] >= 0 && marked(mesh->topo.edgeFacets[e][1])) borderPoints(mesh, next, r, e, wV, wE);
  for (int v = 0; v < mesh->numPts; ++v)
    if (r.copyPoint[v] >= 0 && marked(mesh->topo.vertexFacets[v][1])) next->points[r.copyPoint[v]] = mesh->points[v];
}

// Marked points mark their facets, marked facets their corners.
void spreadMarks(REP3D* mesh, const FacetSides& s) {
  const TOPOLOGY& t = mesh->topo;
  for (int v = 0; v < mesh->numPts; ++v) {
    if (!has(mesh->ptOccur, v, kTagChanged) || !t.vertexFacets) continue;
    const int* fan = t.vertexFacets[v];
    for (int j = 1; j <= fan[0]; ++j) MarkOccurREP3D(mesh, kOccurFacet, fan[j], kTagChanged);
  }
  for (int f = 0; f < mesh->numFacets; ++f) {
    if (!has(mesh->facetOccur, f, kTagChanged)) continue;
    for (int c = s.first[f]; c < s.first[f + 1]; ++c) MarkOccurREP3D(mesh, kOccurPoint, s.corner[c], kTagChanged);
  }
}

// Tags in next the faces (and their first new edges) that descend from the
// coarse elements `pick` chooses; used by the changed and hidden marks.
template <class FacetPick, class EdgePick, class PointPick>
void tagDescendants(REP3D* mesh, REP3D* next, const Refinement& r, uint8_t bit, FacetPick facetPicked,
                    EdgePick edgePicked, PointPick pointPicked) {
  const FacetSides& s = r.sides;
  for (int f = 0; f < mesh->numFacets; ++f) {
    if (!facetPicked(f)) continue;
    MarkOccurREP3D(next, kOccurFacet, f, bit);
    for (int c = s.first[f]; c < s.first[f + 1]; ++c) MarkOccurREP3D(next, kOccurEdge, c, bit);
  }
  for (int e = 0; e < mesh->numEdges; ++e) {
    if (r.eFace[e] < 0 || !edgePicked(e)) continue;
    MarkOccurREP3D(next, kOccurFacet, r.eFace[e], bit);
    MarkOccurREP3D(next, kOccurEdge, r.eEdge[e], bit);
    MarkOccurREP3D(next, kOccurEdge, r.eEdge[e] + 1, bit);
  }
  for (int v = 0; v < mesh->numPts; ++v) {
    if (r.vFace[v] < 0 || !pointPicked(v)) continue;
    MarkOccurREP3D(next, kOccurFacet, r.vFace[v], bit);
    if (r.vEdge[v] >= 0) MarkOccurREP3D(next, kOccurEdge, r.vEdge[v], bit);
  }
}

void passMarks(REP3D* mesh, REP3D* next, const Refinement& r) {
  UnmarkAllOccurREP3D(next, kOccurPoint | kOccurEdge | kOccurFacet, kTagChanged);
  auto facetMarked = [&](int f) { return has(mesh->facetOccur, f, kTagChanged); };
  auto edgeMarked = [&](int e) {
    const int* row = mesh->topo.edgeFacets[e];
    for (int j = 1; j <= row[0]; ++j)
      if (facetMarked(row[j])) return true;
    return false;
  };
  auto pointMarked = [&](int v) { return has(mesh->ptOccur, v, kTagChanged); };
  tagDescendants(mesh, next, r, kTagChanged, facetMarked, edgeMarked, pointMarked);
}

bool matches(const REP3D* next, const Refinement& r) {
  return next->numPts == r.points && next->numEdges == int(r.edges.size()) && next->numFacets == r.numFacets;
}

}  // namespace

// ---- Steps -----------------------------------------------------------------------------

void InitDooSabinSmooth(REP3D* target, REP3D* mesh, int withTables) {
  if (!target || !mesh || target == mesh) return;
  ensureTables(mesh);
  const Refinement r = refine(mesh);
  Tables tables;
  const bool direct = withTables && buildTables(r, tables);
  // Everything new is made before the target changes, so that a failed
  // allocation leaves it whole.
  MeshBody body;
  try {
    body.points = r.points > 0 ? static_cast<POINT3D*>(Alloc(r.points, int(sizeof(POINT3D)))) : nullptr;
    body.edges = newArray(r.edges);
    body.facets = newArray(r.facets);
    body.pt = newTags(r.points, nullptr);
    body.ed = newTags(int(r.edges.size()), &r.edgeTags);
    body.fa = newTags(r.numFacets, &r.facetTags);
  } catch (...) {
    releaseBody(body);
    releaseTables(tables);
    throw;
  }
  body.numPts = r.points;
  body.numEdges = int(r.edges.size());
  body.numFacets = r.numFacets;
  body.facetLen = int(r.facets.size());
  installBody(target, body);
  if (direct) installTables(target, tables);
  computePoints(mesh, target, r, false);
  if (withTables) {
    if (!direct) GetTopologyREP3D(target, kTopoOrdered);
    NewAlphaBlending(target, kBlendVertices | kBlendEdges, 0.0);
  }
}

GEN3D* NewDooSabinSmooth(REP3D* mesh, int withTables) {
  if (!mesh) return nullptr;
  return newRefinement(*stepsOf(kSchemeDooSabin), mesh, withTables);
}

void DooSabinPtsREP3D(REP3D* mesh, REP3D* next, int partial) {
  if (!mesh || !next) return;
  ensureTables(mesh);
  const Refinement r = refine(mesh);
  if (!matches(next, r)) return;
  if (partial) spreadMarks(mesh, r.sides);
  computePoints(mesh, next, r, partial);
  if (partial) passMarks(mesh, next, r);
}

void DooSabinBreaksREP3D(REP3D* mesh, REP3D* next) { DooSabinPtsREP3D(mesh, next, 0); }

void DooSabinHiddenMarkREP3D(REP3D* mesh, REP3D* next) {
  if (!mesh || !next) return;
  ensureTables(mesh);
  const Refinement r = refine(mesh);
  if (!matches(next, r)) return;
  UnmarkAllOccurREP3D(next, kOccurPoint | kOccurEdge | kOccurFacet, kTagHidden);
  tagDescendants(
      mesh, next, r, kTagHidden, [&](int f) { return has(mesh->facetOccur, f, kTagHidden); },
      [&](int e) { return has(mesh->edgeOccur, e, kTagHidden); },
      [&](int v) { return has(mesh->ptOccur, v, kTagHidden); });
}
