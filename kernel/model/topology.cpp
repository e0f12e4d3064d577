// Topology tables of curves and shapes: building on demand, fan ordering,
// release and copy, the stand-alone adjacency builders, facet-list
// utilities, and the splitting of non-manifold vertices and edges.
#include <climits>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"
#include "geokern/pointtab.h"
#include "geokern/topology.h"
#include "model_internal.h"

namespace {

// Host progress captions of the edge and facet table build.
constexpr int kProgressEdges = 0x2003;
constexpr int kProgressFacets = 0x2103;

// ---- Jagged tables ---------------------------------------------------------------

// Row pointers into one block of count-prefixed rows of counts[i] entries
// and extra trailing ints; the counts are written, the entries left zero.
// Owned by the object (untracked) or by the caller (current garbage set).
int** allocRows(int n, const int* counts, int extra, bool owned) {
  if (n <= 0) return nullptr;
  long long total = 0;
  for (int i = 0; i < n; ++i) total += (long long)counts[i] + 1 + extra;
  // A size no int can hold is an allocation failure, not a wrap-around.
  const int ints = total > INT_MAX ? -1 : int(total);
  int** rows = static_cast<int**>(owned ? geokern::allocUntracked(n, sizeof(int*)) : Alloc(n, sizeof(int*)));
  int* block = nullptr;
  try {
    block = static_cast<int*>(owned ? geokern::allocUntracked(ints, sizeof(int)) : Alloc(ints, sizeof(int)));
  } catch (...) {
    // No set holds an owned table: it goes here or never.
    if (owned) geokern::releaseOwned(rows);
    throw;
  }
  for (int i = 0, at = 0; i < n; ++i) {
    rows[i] = block + at;
    block[at] = counts[i];
    at += counts[i] + 1 + extra;
  }
  return rows;
}

void releaseTable(int**& rows) {
  if (rows) {
    geokern::releaseOwned(rows[0]);
    geokern::releaseOwned(rows);
  }
  rows = nullptr;
}

void releaseTables(TOPOLOGY& t) {
  releaseTable(t.edgeFacets);
  releaseTable(t.facetEdges);
  releaseTable(t.vertexFacets);
  releaseTable(t.vertexEdges);
  t.status = 0;
  t.flags = 0;
}

// The copy is made in the current garbage set and leaves it once whole, so
// that a fatal error part-way through a tool leaves nothing behind.
int** copyTable(int** rows, int n, int extra) {
  int** copy = rows ? KyrelCopyMatrix(rows, n, extra) : nullptr;
  if (copy) {
    garbyFree(copy[0]);
    garbyFree(copy);
  }
  return copy;
}

// Fills rows whose counts are set: append(i, v) writes the next entry of row i.
// Made before its rows, so that an owned table, once allocated, is filled
// without a further allocation that could fail and leave it behind.
class RowFiller {
 public:
  explicit RowFiller(int n) : used_(n) {}
  int** attach(int** rows) { return rows_ = rows; }
  void append(int i, int v) { rows_[i][1 + used_[i]++] = v; }
  int used(int i) const { return used_[i]; }
  // The last entry written to row i, or -1.
  int last(int i) const { return used_[i] > 0 ? rows_[i][used_[i]] : -1; }

 private:
  int** rows_ = nullptr;
  geokern::Scratch<int> used_;
};

// ---- Progress ----------------------------------------------------------------------

struct Progress {
  Progress(int message, int total, int flag) {
    if (_KRUN_InitWait) _KRUN_InitWait(message, 1, total, flag);
  }
  ~Progress() {
    if (_KRUN_CloseWait) _KRUN_CloseWait();
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void step() {
    if (_KRUN_DoWait) _KRUN_DoWait(next_);
    ++next_;
  }

 private:
  int next_ = 0;
};

bool validEdge(const REP3D* rep, const EDGE& e) { return geokern::isPointIndex(rep, e.first) && geokern::isPointIndex(rep, e.second); }

// ---- Vertex rows -------------------------------------------------------------------

// fn(v, e, other) at both ends of every edge whose ends are points, in edge
// order; an edge from a point to itself counts once.
template <class Fn>
void forEachEdgeEnd(const REP3D* rep, Fn fn) {
  for (int e = 0; e < rep->numEdges; ++e) {
    const EDGE& ed = rep->edges[e];
    if (!validEdge(rep, ed)) continue;
    fn(ed.first, e, ed.second);
    if (ed.second != ed.first) fn(ed.second, e, ed.first);
  }
}

int** buildVertexEdges(const REP3D* rep, bool owned) {
  geokern::Scratch<int> counts(rep->numPts);
  forEachEdgeEnd(rep, [&](int v, int, int) { ++counts[v]; });
  RowFiller fill(rep->numPts);
  int** rows = fill.attach(allocRows(rep->numPts, counts.get(), 0, owned));
  forEachEdgeEnd(rep, [&](int v, int e, int) { fill.append(v, e); });
  return rows;
}

// Each facet once in the row of each of its points.
int** buildVertexFacets(const REP3D* rep) {
  geokern::Scratch<int> counts(rep->numPts);
  geokern::Scratch<int> lastFacet(rep->numPts);
  for (int i = 0; i < rep->numPts; ++i) lastFacet[i] = -1;
  geokern::forEachFacetOf(rep, [&](int f, int, const int* c, int k) {
    for (int j = 0; j < k; ++j)
      if (geokern::isPointIndex(rep, c[j]) && lastFacet[c[j]] != f) {
        lastFacet[c[j]] = f;
        ++counts[c[j]];
      }
  });
  RowFiller fill(rep->numPts);
  int** rows = fill.attach(allocRows(rep->numPts, counts.get(), 0, true));
  geokern::forEachFacetOf(rep, [&](int f, int, const int* c, int k) {
    for (int j = 0; j < k; ++j)
      if (geokern::isPointIndex(rep, c[j]) && fill.last(c[j]) != f) fill.append(c[j], f);
  });
  return rows;
}

// ---- Side to edge ----------------------------------------------------------------------

// For every point the edges that start at it; find(a, b) is the edge of the
// side a -> b (searched from a, then from b), -1 when there is none.
class OutgoingEdges {
 public:
  // With progress, the host's display counts one step per edge.
  OutgoingEdges(const REP3D* rep, bool progress) : rep_(rep) {
    if (progress) {
      Progress display(kProgressEdges, rep->numEdges, 1);
      build(&display);
    } else {
      build(nullptr);
    }
  }
  ~OutgoingEdges() {
    if (rows_) {
      Free(rows_[0]);
      Free(rows_);
    }
  }
  OutgoingEdges(const OutgoingEdges&) = delete;
  OutgoingEdges& operator=(const OutgoingEdges&) = delete;

  int find(int a, int b) const {
    if (!geokern::isPointIndex(rep_, a) || !geokern::isPointIndex(rep_, b)) return -1;
    const int e = search(a, b);
    return e >= 0 ? e : search(b, a);
  }

 private:
  void build(Progress* progress) {
    const REP3D* rep = rep_;
    geokern::Scratch<int> counts(rep->numPts);
    for (int e = 0; e < rep->numEdges; ++e)
      if (validEdge(rep, rep->edges[e])) ++counts[rep->edges[e].first];
    RowFiller rows(rep->numPts);
    rows_ = rows.attach(allocRows(rep->numPts, counts.get(), 0, false));
    for (int e = 0; e < rep->numEdges; ++e) {
      if (validEdge(rep, rep->edges[e])) rows.append(rep->edges[e].first, e);
      if (progress) progress->step();
    }
  }

  int search(int from, int to) const {
    const int* row = rows_[from];
    for (int j = 1; j <= row[0]; ++j)
      if (rep_->edges[row[j]].second == to) return row[j];
    return -1;
  }

  const REP3D* rep_;
  int** rows_ = nullptr;
};

// Unsigned facet-to-edges rows and the edge-to-facets rows, in facet and
// side order.
void buildFacetEdgeTables(REP3D* rep, TOPOLOGY& t) {
  const int nf = rep->numFacets;
  geokern::Scratch<int> sideCounts(nf);
  geokern::forEachFacetOf(rep, [&](int f, int, const int*, int k) { sideCounts[f] = k; });
  int** facetEdges = nullptr;
  {
    OutgoingEdges outgoing(rep, true);
    facetEdges = allocRows(nf, sideCounts.get(), 1, true);
    t.facetEdges = facetEdges;
    Progress facetsProgress(kProgressFacets, 2 * nf, 0);
    geokern::forEachFacetOf(rep, [&](int f, int at, const int* c, int k) {
      int* row = facetEdges[f];
      for (int j = 0; j < k; ++j) row[1 + j] = outgoing.find(c[j], c[(j + 1) % k]);
      row[1 + k] = at + 1;
      facetsProgress.step();
    });
    geokern::Scratch<int> edgeCounts(rep->numEdges);
    geokern::forEachFacetOf(rep, [&](int f, int, const int*, int k) {
      for (int j = 0; j < k; ++j)
        if (facetEdges[f][1 + j] >= 0) ++edgeCounts[facetEdges[f][1 + j]];
    });
    RowFiller fill(rep->numEdges);
    t.edgeFacets = fill.attach(allocRows(rep->numEdges, edgeCounts.get(), 0, true));
    for (int f = 0; f < nf; ++f) {
      for (int j = 0; j < facetEdges[f][0]; ++j)
        if (facetEdges[f][1 + j] >= 0) fill.append(facetEdges[f][1 + j], f);
      facetsProgress.step();
    }
  }
}

// Signed entry of a side a -> b: e + 1 along the edge, ~e against it, 0 for a
// side no edge of a's row joins.
int signedEntry(const REP3D* rep, int** vertexEdges, int a, int b) {
  if (!geokern::isPointIndex(rep, a) || !geokern::isPointIndex(rep, b)) return 0;
  const int* row = vertexEdges[a];
  for (int j = 1; j <= row[0]; ++j) {
    const EDGE& e = rep->edges[row[j]];
    if (e.first == b || e.second == b) return e.first == a ? row[j] + 1 : ~row[j];
  }
  return 0;
}

int** buildSignedFacetEdges(const REP3D* rep, int** vertexEdges, bool owned) {
  geokern::Scratch<int> counts(rep->numFacets);
  geokern::forEachFacetOf(rep, [&](int f, int, const int* c, int k) {
    for (int j = 0; j < k; ++j) counts[f] += c[j] != c[(j + 1) % k];
  });
  RowFiller fill(rep->numFacets);
  int** rows = fill.attach(allocRows(rep->numFacets, counts.get(), 0, owned));
  geokern::forEachFacetOf(rep, [&](int f, int, const int* c, int k) {
    for (int j = 0; j < k; ++j)
      if (c[j] != c[(j + 1) % k]) fill.append(f, signedEntry(rep, vertexEdges, c[j], c[(j + 1) % k]));
  });
  return rows;
}

// ---- Fan ordering ----------------------------------------------------------------------

class FanOrder {
 public:
  FanOrder(REP3D* rep, TOPOLOGY& t) : rep_(rep), t_(t), facetAt_(rep->numFacets), listed_(rep->numFacets) {
    for (int f = 0; f < rep->numFacets; ++f) facetAt_[f] = -1;
    geokern::forEachFacetOf(rep, [&](int f, int at, const int*, int) { facetAt_[f] = at; });
  }

  // Orders every point's rows; on success replaces them and answers 0,
  // otherwise answers the first failing point's status and keeps the old rows.
  int run() {
    const int n = rep_->numPts;
    if (n <= 0) return kTopoStatusConsistent;
    int** vf = t_.vertexFacets;
    int** ve = t_.vertexEdges;
    const int facetInts = int(rowsEnd(vf, n) - vf[0]);
    const int edgeInts = int(rowsEnd(ve, n) - ve[0]);
    geokern::Scratch<int> newFacets(facetInts);
    geokern::Scratch<int> newEdges(edgeInts);
    geokern::Scratch<int> edgeCounts(n);
    for (int v = 0; v < n; ++v) {
      int* outF = newFacets.get() + (vf[v] - vf[0]);
      int* outE = newEdges.get() + (ve[v] - ve[0]);
      const int status = orderPoint(v, outF + 1, outE + 1, &edgeCounts[v]);
      if (status != kTopoStatusConsistent) return status;
      outF[0] = vf[v][0];
    }
    // The facet rows keep their sizes; an edge row may have lost its last
    // entry (a border point walked as an inner one), so it is packed anew.
    int** packedE = allocRows(n, edgeCounts.get(), 0, true);
    for (int v = 0; v < n; ++v) {
      const int* src = newEdges.get() + (ve[v] - ve[0]) + 1;
      for (int j = 0; j < edgeCounts[v]; ++j) packedE[v][1 + j] = src[j];
      for (int j = 0; j <= vf[v][0]; ++j) vf[v][j] = (newFacets.get() + (vf[v] - vf[0]))[j];
    }
    releaseTable(t_.vertexEdges);
    t_.vertexEdges = packedE;
    return kTopoStatusConsistent;
  }

 private:
  static const int* rowsEnd(int** rows, int n) { return rows[n - 1] + rows[n - 1][0] + 1; }

  // fn(edge, leaving) for each side of facet f at v that has an edge.
  template <class Fn>
  void sidesAt(int f, int v, Fn fn) const {
    if (f < 0 || f >= rep_->numFacets || facetAt_[f] < 0) return;
    const int* list = rep_->facets + facetAt_[f];
    const int k = list[0];
    const int* c = list + 1;
    const int* row = t_.facetEdges[f];
    for (int j = 0, idx = 0; j < k; ++j) {
      const int a = c[j], b = c[(j + 1) % k];
      if (a == b) continue;
      const int entry = idx < row[0] ? row[1 + idx] : 0;
      ++idx;
      if (entry == 0 || (a != v && b != v)) continue;
      fn(entry > 0 ? entry - 1 : ~entry, a == v);
    }
  }

  int facetCount(int e) const { return t_.edgeFacets[e][0]; }

  // The facet across edge e from f, or -1 unless e joins f to another facet.
  int across(int e, int f) const {
    const int* row = t_.edgeFacets[e];
    if (row[0] != 2 || row[1] == row[2]) return -1;
    if (row[1] == f) return row[2];
    return row[2] == f ? row[1] : -1;
  }

  // The first edge of f at v other than crossed that leads to another facet.
  int nextEdge(int f, int v, int crossed) const {
    int found = -1;
    sidesAt(f, v, [&](int e, bool) {
      if (found < 0 && e != crossed && across(e, f) >= 0) found = e;
    });
    return found;
  }

  bool leavesThrough(int f, int v, int edge) const {
    bool leaves = false;
    sidesAt(f, v, [&](int e, bool leaving) { leaves |= leaving && e == edge; });
    return leaves;
  }

  // Walks from facet f (entered through crossed, already listed as the
  // k-th facet) until g facets are listed; false when the walk breaks off.
  bool walk(int v, int g, int f, int crossed, int* outF, int* outE, int k) {
    while (k < g) {
      const int e = nextEdge(f, v, crossed);
      if (e < 0) return false;
      const int next = across(e, f);
      if (listed_[next]) return false;
      outE[k] = e;
      outF[k++] = next;
      listed_[next] = 1;
      f = next;
      crossed = e;
    }
    return true;
  }

  void unlist(const int* facets, int n) {
    for (int i = 0; i < n; ++i)
      if (facets[i] >= 0) listed_[facets[i]] = 0;
  }

  int orderPoint(int v, int* outF, int* outE, int* edgesOut) {
    const int* rowF = t_.vertexFacets[v];
    const int* rowE = t_.vertexEdges[v];
    const int g = rowF[0], h = rowE[0];
    if (g == 0 || h == 0) return kTopoStatusIsolated;
    if (h > g + 1 || h < g) return kTopoStatusCountsDisagree;
    for (int i = 0; i < g; ++i) outF[i] = -1;
    int start = -1;
    if (h == g + 1) {
      for (int j = 1; j <= h && start < 0; ++j) {
        const int e = rowE[j];
        if (facetCount(e) > 2) return kTopoStatusNonManifoldEdge;
        if (facetCount(e) == 1 && leavesThrough(t_.edgeFacets[e][1], v, e)) start = e;
      }
    }
    const bool ok = start >= 0 ? orderBorder(v, g, start, outF, outE) : orderInner(v, g, outF, outE);
    unlist(outF, g);
    if (!ok) return kTopoStatusCountsDisagree;
    *edgesOut = start >= 0 ? g + 1 : g;
    return kTopoStatusConsistent;
  }

  bool orderBorder(int v, int g, int start, int* outF, int* outE) {
    const int first = t_.edgeFacets[start][1];
    outE[0] = start;
    outF[0] = first;
    listed_[first] = 1;
    if (!walk(v, g, first, start, outF, outE, 1)) return false;
    const int last = outF[g - 1];
    const int crossed = outE[g - 1];
    int closing = -1;
    sidesAt(last, v, [&](int e, bool) {
      if (closing < 0 && e != crossed && facetCount(e) == 1) closing = e;
    });
    if (closing < 0 || closing == start) return false;
    outE[g] = closing;
    return true;
  }

  bool orderInner(int v, int g, int* outF, int* outE) {
    const int first = t_.vertexFacets[v][1];
    int arriving = -1;
    sidesAt(first, v, [&](int e, bool leaving) {
      if (arriving < 0 && !leaving && across(e, first) >= 0) arriving = e;
    });
    if (arriving < 0) return false;
    const int second = across(arriving, first);
    outE[0] = arriving;
    outF[0] = second;
    listed_[second] = 1;
    return walk(v, g, second, arriving, outF, outE, 1) && outF[g - 1] == first;
  }

  REP3D* rep_;
  TOPOLOGY& t_;
  geokern::Scratch<int> facetAt_;
  geokern::Scratch<uint8_t> listed_;
};

// ---- Tree release ------------------------------------------------------------------------

void freeTree(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) freeTree(c);
  } else if (geokern::isRep(node)) {
    releaseTables(geokern::asRep(node)->topo);
  }
}

// ---- Splitting -----------------------------------------------------------------------------

int appendPoint(REP3D* rep, int source) {
  const int n = rep->numPts;
  rep->points = static_cast<POINT3D*>(Realloc(rep->points, (n + 1) * int(sizeof(POINT3D))));
  rep->points[n] = rep->points[source];
  geokern::sizeScreenRecords(rep, n, n + 1);
  rep->numPts = n + 1;
  return n;
}

// Every corner of facet f (at its count word) naming from now names to.
void repoint(REP3D* rep, int at, int from, int to) {
  int* c = rep->facets + at + 1;
  for (int j = 0; j < rep->facets[at]; ++j)
    if (c[j] == from) c[j] = to;
}

void facetPositions(const REP3D* rep, geokern::Scratch<int>* at) {
  for (int f = 0; f < rep->numFacets; ++f) (*at)[f] = -1;
  geokern::forEachFacetOf(rep, [&](int f, int pos, const int*, int) { (*at)[f] = pos; });
}

// Groups the facets around v into fans joined across v's two-facet edges;
// fan[i] is the fan of the i-th facet of v's row, fans numbered in the order
// their first facet is met (single-facet edges in row order first).
int fansAround(const TOPOLOGY& t, int v, int* fan) {
  const int* rowF = t.vertexFacets[v];
  const int* rowE = t.vertexEdges[v];
  const int g = rowF[0];
  auto local = [&](int f) {
    for (int i = 0; i < g; ++i)
      if (rowF[1 + i] == f) return i;
    return -1;
  };
  geokern::Scratch<int> parent(g);
  for (int i = 0; i < g; ++i) parent[i] = i;
  auto root = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (int j = 1; j <= rowE[0]; ++j) {
    const int* ef = t.edgeFacets[rowE[j]];
    if (ef[0] != 2 || ef[1] == ef[2]) continue;
    const int a = local(ef[1]), b = local(ef[2]);
    if (a >= 0 && b >= 0) parent[root(a)] = root(b);
  }
  geokern::Scratch<int> fanOfRoot(g);
  for (int i = 0; i < g; ++i) fanOfRoot[i] = -1;
  int fans = 0;
  auto number = [&](int i) {
    if (i >= 0 && fanOfRoot[root(i)] < 0) fanOfRoot[root(i)] = fans++;
  };
  for (int j = 1; j <= rowE[0]; ++j)
    if (t.edgeFacets[rowE[j]][0] == 1) number(local(t.edgeFacets[rowE[j]][1]));
  for (int i = 0; i < g; ++i) number(i);
  for (int i = 0; i < g; ++i) fan[i] = fanOfRoot[root(i)];
  return fans;
}

bool splitFans(REP3D* rep) {
  TOPOLOGY* t = GetTopologyREP3D(rep, kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets);
  const int n = rep->numPts;
  geokern::Scratch<int> at(rep->numFacets);
  facetPositions(rep, &at);
  bool split = false;
  for (int v = 0; v < n; ++v) {
    const int g = t->vertexFacets[v][0];
    if (t->vertexEdges[v][0] <= g + 1) continue;
    geokern::Scratch<int> fan(g);
    const int fans = fansAround(*t, v, fan.get());
    for (int k = 1; k < fans; ++k) {
      const int copy = appendPoint(rep, v);
      for (int i = 0; i < g; ++i)
        if (fan[i] == k && at[t->vertexFacets[v][1 + i]] >= 0) repoint(rep, at[t->vertexFacets[v][1 + i]], v, copy);
      split = true;
    }
  }
  return split;
}

void finishSplit(REP3D* rep) {
  Cree_aretes_forme(rep);
  geokern::fitOccur(&rep->ptOccur, rep->numPts);
}

// Gives every facet after the first two on an edge of more than two facets
// its own copies of the edge's end points; true when an edge was treated.
bool detachExtraFacets(REP3D* rep) {
  TOPOLOGY* t = GetTopologyREP3D(rep, kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets);
  geokern::Scratch<int> at(rep->numFacets);
  facetPositions(rep, &at);
  geokern::Scratch<uint8_t> detached(rep->numFacets);
  const int edges = rep->numEdges;
  bool treated = false;
  for (int e = 0; e < edges; ++e) {
    const int* row = t->edgeFacets[e];
    if (row[0] <= 2) continue;
    treated = true;
    const EDGE ends = rep->edges[e];
    for (int j = 3; j <= row[0]; ++j) {
      const int f = row[j];
      if (detached[f] || at[f] < 0) continue;
      detached[f] = 1;
      repoint(rep, at[f], ends.first, appendPoint(rep, ends.first));
      repoint(rep, at[f], ends.second, appendPoint(rep, ends.second));
    }
  }
  if (treated) {
    geokern::fitOccur(&rep->ptOccur, rep->numPts);
    Cree_aretes_forme(rep);
  }
  return treated;
}

void clearWorkMarks(REP3D* rep) {
  UnmarkAllOccur(&rep->edgeOccur, kTagWork);
  UnmarkAllOccur(&rep->facetOccur, kTagWork);
}

GEN3D* manifoldCopy(GEN3D* obj) {
  if (geokern::isGroup(obj)) return geokern::groupOfResults(obj, manifoldCopy);
  GEN3D* copy = Copy_GEN3D(obj);
  copy->next = nullptr;
  if (!geokern::isShape(obj)) return copy;
  const bool smoothed = (obj->status & kCtrlSmoothing) != 0;
  GEN3D* target = smoothed ? geokern::ctrlOf(copy) : copy;
  if (!geokern::isShape(target)) return copy;
  REP3D* rep = geokern::asRep(target);
  clearWorkMarks(rep);
  bool changed = detachExtraFacets(rep);
  changed |= DuplicateManifoldPtREP3D(rep);
  clearWorkMarks(rep);
  geokern::sizeScreenRecords(rep, rep->numPts, rep->numPts);
  if (changed && smoothed) UpdateGEN3DByCtrl(copy, kCtrlTopologyChanged);
  return copy;
}

}  // namespace

// ---- Tables -----------------------------------------------------------------------------------

TOPOLOGY* GetTopologyREP3D(GEN3D* obj, uint32_t bits) {
  if (!geokern::isRep(obj)) return nullptr;
  REP3D* rep = geokern::asRep(obj);
  TOPOLOGY& t = rep->topo;
  // Fans are ordered from all four tables.
  if (bits & kTopoOrdered) bits |= kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets;
  for (int pass = 0;; ++pass) {
    if ((bits & kTopoVertexEdges) && !t.vertexEdges) {
      t.vertexEdges = buildVertexEdges(rep, true);
      t.flags |= kTopoVertexEdges;
    }
    if ((bits & kTopoVertexFacets) && !t.vertexFacets) {
      t.vertexFacets = buildVertexFacets(rep);
      t.flags |= kTopoVertexFacets;
    }
    if (bits & kTopoEdgeFacets) {
      if ((t.flags & kTopoOrdered) && !(bits & kTopoOrdered)) {
        releaseTable(t.facetEdges);
        releaseTable(t.edgeFacets);
        t.flags &= ~(kTopoOrdered | kTopoEdgeFacets);
      }
      if (!t.facetEdges) {
        releaseTable(t.edgeFacets);
        buildFacetEdgeTables(rep, t);
        t.flags |= kTopoEdgeFacets;
      }
    }
    if (!(bits & kTopoOrdered) || (t.flags & kTopoOrdered)) return &t;
    int** signedRows = buildSignedFacetEdges(rep, t.vertexEdges, true);
    releaseTable(t.facetEdges);
    t.facetEdges = signedRows;
    t.status = FanOrder(rep, t).run();
    if (t.status == kTopoStatusIsolated && pass == 0) {
      CleanAlonePtsGEN3D(obj);
      releaseTables(t);
      continue;
    }
    t.flags |= kTopoOrdered;
    return &t;
  }
}

void FreeTopoGEN3D(GEN3D* tree) {
  if (tree) freeTree(tree);
}

void CopyTopoREP3D(REP3D* dst, const REP3D* src) {
  releaseTables(dst->topo);
  const TOPOLOGY& s = src->topo;
  // The unsigned facet rows end with the position of the facet in the list.
  const int facetExtra = (s.flags & kTopoOrdered) ? 0 : 1;
  dst->topo.edgeFacets = copyTable(s.edgeFacets, src->numEdges, 0);
  dst->topo.facetEdges = copyTable(s.facetEdges, src->numFacets, facetExtra);
  dst->topo.vertexFacets = copyTable(s.vertexFacets, src->numPts, 0);
  dst->topo.vertexEdges = copyTable(s.vertexEdges, src->numPts, 0);
  dst->topo.flags = s.flags;
}

// ---- Grid meshes -------------------------------------------------------------------------------

namespace {

// The mesh whose tables a grid fill writes: a smoothed object's control
// mesh, else the object itself.
REP3D* gridMeshOf(GEN3D* obj) {
  if (!geokern::isRep(obj)) return nullptr;
  REP3D* rep = geokern::asRep(obj);
  if ((rep->status & kCtrlSmoothing) && rep->ctrl) return geokern::isRep(rep->ctrl) ? geokern::asRep(rep->ctrl) : nullptr;
  return rep;
}

// Whole rows of gridRow points, and one quad for every cell the layout
// closes: (row length - 1, or all of it when the rows close) times (rows -
// 1, or all of them when the last row joins the first).
bool isQuadGrid(const REP3D* rep, const QUAD_GRID_INFO& info) {
  const int row = rep->gridRow;
  if (row < 2 || rep->numPts % row != 0 || !rep->facets) return false;
  const int rows = rep->numPts / row;
  const int across = info.closedU ? row : row - 1, down = info.closedV ? rows : rows - 1;
  if (rows < 2 || rep->numFacets != across * down || rep->facetLen != 5 * rep->numFacets) return false;
  for (int at = 0; at < rep->facetLen; at += 5)
    if (rep->facets[at] != 4) return false;
  return true;
}

}  // namespace

TOPOLOGY* FillQuadMeshTopoREP3D(GEN3D* obj, const QUAD_GRID_INFO* gridInfo) {
  REP3D* rep = gridMeshOf(obj);
  if (!rep || !gridInfo || !isQuadGrid(rep, *gridInfo)) return nullptr;
  releaseTables(rep->topo);
  return GetTopologyREP3D(rep, kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets | kTopoOrdered);
}

// ---- Stand-alone builders ------------------------------------------------------------------

int* Cree_aretes_facettes(GEN3D* obj, int** vertexToEdges) {
  if (!geokern::isRep(obj) || !vertexToEdges) return nullptr;
  const REP3D* rep = geokern::asRep(obj);
  int* sides = static_cast<int*>(Alloc(2 * rep->numEdges, sizeof(int)));
  for (int e = 0; e < 2 * rep->numEdges; ++e) sides[e] = -1;
  geokern::forEachFacetOf(rep, [&](int f, int, const int* c, int k) {
    for (int j = 0; j < k; ++j) {
      if (c[j] == c[(j + 1) % k]) continue;
      const int entry = signedEntry(rep, vertexToEdges, c[j], c[(j + 1) % k]);
      if (entry == 0) continue;
      const int e = entry > 0 ? entry - 1 : ~entry;
      sides[2 * e + (sides[2 * e] < 0 ? 0 : 1)] = f;
    }
  });
  return sides;
}

int** Cree_fac_aretes(GEN3D* obj, int** vertexToEdges) {
  if (!geokern::isRep(obj) || !vertexToEdges) return nullptr;
  return buildSignedFacetEdges(geokern::asRep(obj), vertexToEdges, false);
}

int** Cree_tab_Facettes(GEN3D* obj) {
  if (!geokern::isRep(obj)) return nullptr;
  REP3D* rep = geokern::asRep(obj);
  int** entries = static_cast<int**>(Alloc(rep->numFacets, sizeof(int*)));
  geokern::forEachFacetOf(rep, [&](int f, int at, const int*, int) { entries[f] = rep->facets + at; });
  return entries;
}

int* Cree_facettes_nbaretes(GEN3D* obj) {
  if (!geokern::isRep(obj)) return nullptr;
  const REP3D* rep = geokern::asRep(obj);
  int* counts = static_cast<int*>(Alloc(rep->numFacets, sizeof(int)));
  geokern::forEachFacetOf(rep, [&](int f, int, const int*, int k) { counts[f] = k; });
  return counts;
}

int* NumFacByEdge(GEN3D* obj) {
  if (!geokern::isRep(obj)) return nullptr;
  const REP3D* rep = geokern::asRep(obj);
  int* counts = static_cast<int*>(Alloc(rep->numEdges, sizeof(int)));
  OutgoingEdges outgoing(rep, false);
  geokern::forEachFacetOf(rep, [&](int, int, const int* c, int k) {
    for (int j = 0; j < k; ++j) {
      const int e = outgoing.find(c[j], c[(j + 1) % k]);
      if (e >= 0) ++counts[e];
    }
  });
  return counts;
}

int** Flux_sommets(GEN3D* obj, int** edgeToFacets) {
  if (!geokern::isRep(obj) || !edgeToFacets) return nullptr;
  const REP3D* rep = geokern::asRep(obj);
  geokern::Scratch<int> incident(rep->numPts);
  forEachEdgeEnd(rep, [&](int v, int, int) { ++incident[v]; });
  // Row: [count, border flag, (edge, other end) per incident edge].
  geokern::Scratch<int> ints(rep->numPts);
  for (int i = 0; i < rep->numPts; ++i) ints[i] = 1 + 2 * incident[i];
  int** rows = allocRows(rep->numPts, ints.get(), 0, false);
  geokern::Scratch<int> used(rep->numPts);
  for (int v = 0; v < rep->numPts; ++v) rows[v][0] = incident[v];
  forEachEdgeEnd(rep, [&](int v, int e, int other) {
    int* row = rows[v];
    row[2 + 2 * used[v]] = e;
    row[3 + 2 * used[v]] = other;
    ++used[v];
    if (edgeToFacets[e][0] < 2) row[1] = 1;
  });
  return rows;
}

// ---- Facet-list utilities --------------------------------------------------------------------

int OffsetFacet(const int* list, int n) {
  int at = 0;
  for (int f = 0; f < n; ++f) at += list[at] + 1;
  return at;
}

int CyclicIntExiste(int value, const int* array, int modulo, int count, int start) {
  if (!array || modulo <= 0) return -1;
  int i = ((start % modulo) + modulo) % modulo;
  for (int k = 0; k < count; ++k, i = (i + 1) % modulo)
    if (array[i] == value) return i;
  return -1;
}

int CyclicFacExiste(int point, const int* facet, int start) {
  const int n = facet ? facet[0] : 0;
  if (n <= 0) return 0;
  int c = (((start - 1) % n) + n) % n;
  for (int k = 0; k < n; ++k, c = (c + 1) % n)
    if (facet[1 + c] == point) return c + 1;
  return 0;
}

namespace {

// Corners are counted from 1 and wrap from n to 1.
int cornerAfter(int c, int n) { return c % n + 1; }
int cornerBefore(int c, int n) { return c == 1 ? n : c - 1; }

}  // namespace

uint8_t SuccPtInFac(int corner, const int* facet, int* next) {
  const int n = facet[0];
  const int p = facet[corner];
  const int s = facet[cornerAfter(corner, n)];
  if (s == p) return 0;
  // A bridge into a hole is walked p -> s and later s -> p.
  for (int d = corner + 1; d <= n; ++d) {
    if (facet[d] == p && facet[cornerBefore(d, n)] == s) {
      *next = facet[cornerAfter(d, n)];
      return *next != facet[cornerBefore(corner, n)];
    }
  }
  *next = s;
  return 0;
}

uint8_t PrecPtInFac(int corner, const int* facet, int* prev) {
  const int n = facet[0];
  const int p = facet[corner];
  const int q = facet[cornerBefore(corner, n)];
  if (q == p) return 0;
  for (int d = corner - 1; d >= 1; --d) {
    if (facet[d] == p && facet[cornerAfter(d, n)] == q) {
      *prev = facet[cornerBefore(d, n)];
      return *prev != facet[cornerAfter(corner, n)];
    }
  }
  *prev = q;
  return 0;
}

// ---- Manifold conversion ------------------------------------------------------------------------

bool DuplicateManifoldPtREP3D(GEN3D* obj) {
  if (!geokern::isShape(obj)) return false;
  REP3D* rep = geokern::asRep(obj);
  if (!splitFans(rep)) return false;
  finishSplit(rep);
  return true;
}

GEN3D* Manifold2NonManifoldGEN3D(GEN3D* obj) { return obj ? manifoldCopy(obj) : nullptr; }
