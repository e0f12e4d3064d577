// Coplanar and colinear simplification: regions of coplanar facets merged
// into one facet each (holes joined by bridges), then the points that only
// continue a straight line, or that no edge uses, removed.
//
// The passes keep their working marks (region membership, edges that stay,
// bridges, boundary edges walked) in arrays of their own, so bits the caller
// has set on the tag bytes are never read as marks, and the tag bytes of the
// elements that stay come back as they were.
#include <cstring>

#include "geokern/facetholes.h"
#include "geokern/holedfacets.h"
#include "geokern/invert.h"
#include "geokern/meshclean.h"
#include "geokern/normals.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_mesh.h"
#include "meshclean_internal.h"

namespace {

// Tolerance handed to the colinearity test (which decides on 0.0001 itself).
constexpr double kColinearTolerance = 0.001;

bool isPlainShape(const GEN3D* obj) { return geokern::isShape(obj) && !(obj->status & kCtrlModes); }

template <class Fn>
void forEachPlainShape(GEN3D* node, Fn& fn) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) forEachPlainShape(c, fn);
  } else if (isPlainShape(node)) {
    fn(geokern::asRep(node));
  }
}

int otherEnd(const EDGE& e, int v) { return e.first == v ? e.second : e.first; }

// ---- Coplanar pass ---------------------------------------------------------------------

// The working state of one shape.
struct Coplanar {
  REP3D* rep;
  TOPOLOGY* topo;
  int** facets;       // count word of each facet
  geokern::Scratch<bool> inRegion;
  geokern::Scratch<bool> keep;      // the edge stays
  geokern::Scratch<bool> bridge;    // both sides of the edge are one facet
  geokern::Scratch<bool> boundary;  // boundary of the region being rebuilt
  geokern::Scratch<bool> walked;
  geokern::IntList regions;         // [count, facets ...] back to back
  int regionCount = 0;

  explicit Coplanar(REP3D* r)
      : rep(r),
        topo(GetTopologyREP3D(r, kTopoVertexEdges | kTopoEdgeFacets)),
        facets(Cree_tab_Facettes(r)),
        inRegion(r->numFacets),
        keep(r->numEdges),
        bridge(r->numEdges),
        boundary(r->numEdges),
        walked(r->numEdges) {}
  ~Coplanar() { Free(facets); }
  Coplanar(const Coplanar&) = delete;
  Coplanar& operator=(const Coplanar&) = delete;

  // Grows the region of seed c breadth first over edges of two facets,
  // judging every facet against the seed.
  void growRegion(int c) {
    const int head = regions.size();
    regions.push(0);
    regions.push(c);
    inRegion[c] = true;
    int from = head + 1, to = regions.size();
    while (from < to) {
      for (int i = from; i < to; ++i) {
        const int f = regions[i];
        const int* row = topo->facetEdges[f];
        for (int j = 1; j <= row[0]; ++j) visitEdge(c, f, row[j]);
      }
      from = to;
      to = regions.size();
    }
    regions[head] = regions.size() - head - 1;
    ++regionCount;
  }

  void visitEdge(int seed, int f, int e) {
    if (e < 0) return;
    const int* sides = topo->edgeFacets[e];
    if (sides[0] != 2) {
      keep[e] = true;
      return;
    }
    const int g = sides[1] == f ? sides[2] : sides[1];
    if (inRegion[g]) {
      if (g == f) bridge[e] = true;
      return;
    }
    if (!CoplanarFacet(rep->points, facets[seed], rep->points, facets[g])) {
      keep[e] = true;
      return;
    }
    inRegion[g] = true;
    regions.push(g);
  }

  // Edges of a region's facets in facet and row order (repeats included).
  template <class Fn>
  void forEachRegionEdge(const int* region, Fn fn) const {
    for (int i = 1; i <= region[0]; ++i) {
      const int* row = topo->facetEdges[region[i]];
      for (int j = 1; j <= row[0]; ++j)
        if (row[j] >= 0) fn(row[j]);
    }
  }

  int nextStart(const int* region) const {
    int start = -1;
    forEachRegionEdge(region, [&](int e) {
      if (start < 0 && boundary[e] && !walked[e]) start = e;
    });
    return start;
  }

  // The boundary loops of a region, count-prefixed, back to back.
  int boundaryLoops(const int* region, geokern::IntList& loops) {
    forEachRegionEdge(region, [&](int e) {
      if (keep[e]) boundary[e] = true;
    });
    int count = 0;
    for (int start = nextStart(region); start >= 0; start = nextStart(region)) {
      walked[start] = true;
      const int head = loops.size();
      const EDGE& s = rep->edges[start];
      loops.push(0);
      loops.push(s.first);
      loops.push(s.second);
      for (int cur = s.second, prev = start;;) {
        const int* row = topo->vertexEdges[cur];
        int next = -1;
        for (int j = 1; j <= row[0] && next < 0; ++j)
          if (row[j] != prev && boundary[row[j]] && !walked[row[j]]) next = row[j];
        if (next < 0) break;
        walked[next] = true;
        cur = otherEnd(rep->edges[next], cur);
        prev = next;
        if (cur == s.first) break;
        loops.push(cur);
      }
      loops[head] = loops.size() - head - 1;
      ++count;
    }
    forEachRegionEdge(region, [&](int e) { boundary[e] = walked[e] = false; });
    return count;
  }

  // The bridges of a merged ring become edges: an inner edge of the region
  // that joins the bridge's first two corners stays, or a new edge is made.
  void keepBridges(const int* region, const int* ring, geokern::IntList& newEdges) {
    int count = 0;
    int* cycles = Cycles(ring, &count);
    for (int i = 0, at = 0; i < count; ++i, at += cycles[at] + 1) {
      const int a = cycles[at + 1], b = cycles[at + 2];
      int found = -1;
      forEachRegionEdge(region, [&](int e) {
        const EDGE& ed = rep->edges[e];
        if (found < 0 && !keep[e] && ((ed.first == a && ed.second == b) || (ed.first == b && ed.second == a))) found = e;
      });
      if (found >= 0) {
        keep[found] = true;
      } else {
        newEdges.push(a);
        newEdges.push(b);
      }
    }
    Free(cycles);
  }

  // The merged facet of a region appended to out; false when the region
  // has no boundary to make one from.
  bool mergeRegion(const int* region, geokern::IntList& out, geokern::IntList& newEdges) {
    geokern::IntList loops;
    const int loopCount = boundaryLoops(region, loops);
    if (loopCount == 0) return false;
    int made = 0;
    int* rings = Curves2HoledFacets(rep->points, loops.data(), loopCount, &made);
    if (!rings || made == 0) {
      Free(rings);
      return false;
    }
    if (loopCount > 1) keepBridges(region, rings, newEdges);
    POINT3D seedNormal, normal;
    Normal_facet(&seedNormal, rep->points, facets[region[1]]);
    Normal_facet(&normal, rep->points, rings);
    if (Scalaire_POINTS3D(&seedNormal, &normal) < 0) InvertFacet(rings);
    for (int j = 0; j <= rings[0]; ++j) out.push(rings[j]);
    Free(rings);
    return true;
  }

  void run() {
    const int nf = rep->numFacets;
    for (int c = 0; c < nf; ++c)
      if (!inRegion[c]) growRegion(c);
    if (regionCount == nf) return;
    geokern::IntList out, newEdges;
    const Occur& facetTags = rep->facetOccur;
    const bool tagged = facetTags.tags && facetTags.count > 0;
    geokern::Scratch<uint8_t> tags(regionCount);
    int written = 0;
    for (int r = 0, at = 0; r < regionCount; ++r, at += regions[at] + 1) {
      const int* region = regions.data() + at;
      bool made = true;
      if (region[0] == 1) {
        const int* f = facets[region[1]];
        for (int j = 0; j <= f[0]; ++j) out.push(f[j]);
      } else {
        made = mergeRegion(region, out, newEdges);
      }
      if (!made) continue;
      // A merged facet keeps the marks all its facets had.
      uint8_t common = 0xff;
      for (int i = 1; i <= region[0]; ++i) common &= tagged && region[i] < facetTags.count ? facetTags.tags[region[i]] : 0;
      tags[written++] = common;
    }
    installMerged(out, written, tags.get(), tagged);
    installEdges(newEdges);
    FreeTopoGEN3D(rep);
  }

  void installMerged(geokern::IntList& out, int written, const uint8_t* tags, bool tagged) {
    Free(rep->facets);
    rep->facets = geokern::copyInts(out.data(), out.size());
    rep->facetLen = out.size();
    rep->numFacets = written;
    FreeOccur(&rep->facetOccur);
    if (tagged && written > 0) {
      AllocOccur(&rep->facetOccur, written);
      std::memcpy(rep->facetOccur.tags, tags, size_t(written));
      ReallocOccur(&rep->facetOccur, written);
    }
  }

  // Edges inside regions go, with their tags; the new bridge edges join.
  void installEdges(geokern::IntList& newEdges) {
    const int old = rep->numEdges;
    geokern::Scratch<bool> removed(old), kept(old);
    for (int e = 0; e < old; ++e) {
      removed[e] = !keep[e] && !bridge[e];
      kept[e] = !removed[e];
    }
    int n = 0;
    EDGE* edges = geokern::KillEdgesInList(rep->edges, old, removed.get(), &n);
    const int added = newEdges.size() / 2;
    if (added > 0) {
      edges = static_cast<EDGE*>(Realloc(edges, (n + added) * int(sizeof(EDGE))));
      for (int i = 0; i < added; ++i) edges[n + i] = EDGE{newEdges[2 * i], newEdges[2 * i + 1]};
    }
    Free(rep->edges);
    rep->edges = edges;
    rep->numEdges = n + added;
    geokern::compactOccur(&rep->edgeOccur, kept.get(), old, n);
    geokern::fitOccur(&rep->edgeOccur, n + added);
  }
};

// ---- Colinear pass ---------------------------------------------------------------------

// A run of colinear edges through removed points, between two points that
// stay (new indices), with the tags all its edges had.
struct Chain {
  int lo, hi;
  uint8_t tag;
};

struct ChainTags {
  geokern::Scratch<Chain> chains;
  int n = 0;
  explicit ChainTags(int capacity) : chains(capacity) {}

  static uint8_t lookup(void* user, int a, int b) {
    const ChainTags* self = static_cast<const ChainTags*>(user);
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    for (int l = 0, h = self->n; l < h;) {
      const int m = (l + h) / 2;
      const Chain& c = self->chains[m];
      if (c.lo == lo && c.hi == hi) return c.tag;
      if (c.lo < lo || (c.lo == lo && c.hi < hi))
        l = m + 1;
      else
        h = m;
    }
    return 0;
  }
};

struct Colinear {
  REP3D* rep;
  int** vertexEdges;
  geokern::Scratch<bool> marked;   // the point goes
  geokern::Scratch<bool> flagged;  // the point goes from the facets too
  geokern::Scratch<int> newIndex;

  explicit Colinear(REP3D* r)
      : rep(r),
        vertexEdges(GetTopologyREP3D(r, kTopoVertexEdges)->vertexEdges),
        marked(r->numPts),
        flagged(r->numPts),
        newIndex(r->numPts) {}

  bool markPoints() {
    bool any = false;
    for (int i = 0; i < rep->numPts; ++i) {
      const int* row = vertexEdges[i];
      if (row[0] == 0) {
        marked[i] = any = true;
      } else if (row[0] == 2 && ColinearEdges(rep->points, &rep->edges[row[1]], &rep->edges[row[2]], kColinearTolerance)) {
        marked[i] = flagged[i] = any = true;
      }
    }
    return any;
  }

  // A flagged corner that a bridge of a holed facet runs through stays in
  // its facet, so the point must stay too.
  void keepBridgeCorners() {
    geokern::forEachFacetOf(rep, [&](int, int at, const int* c, int k) {
      for (int j = 0; j < k; ++j) {
        int next = 0;
        if (flagged[c[j]] && SuccPtInFac(j + 1, rep->facets + at, &next)) marked[c[j]] = flagged[c[j]] = false;
      }
    });
  }

  // Rewritten facets without the flagged corners; kept tells which facets
  // stay.  Null when none would.
  int* rewriteFacets(bool* kept, int* count, int* length) {
    geokern::IntList out;
    *count = 0;
    geokern::forEachFacetOf(rep, [&](int f, int, const int* c, int k) {
      const int head = out.size();
      out.push(0);
      for (int j = 0; j < k; ++j)
        if (geokern::isPointIndex(rep, c[j]) && !marked[c[j]]) out.push(newIndex[c[j]]);
      const int corners = out.size() - head - 1;
      kept[f] = corners >= 3;
      if (!kept[f]) {
        out.truncate(head);
        return;
      }
      out[head] = corners;
      ++*count;
    });
    *length = out.size();
    return *count > 0 ? geokern::copyInts(out.data(), out.size()) : nullptr;
  }

  // The runs of colinear edges through flagged points, with the tags they
  // all carry, so that the edge replacing a run keeps them.
  void collectChains(ChainTags& chains) const {
    const Occur& tags = rep->edgeOccur;
    auto tagOf = [&](int e) -> uint8_t { return e < tags.count ? tags.tags[e] : 0; };
    for (int a = 0; a < rep->numPts; ++a) {
      if (marked[a]) continue;
      const int* row = vertexEdges[a];
      for (int j = 1; j <= row[0]; ++j) {
        int e = row[j], cur = otherEnd(rep->edges[e], a), steps = 0;
        uint8_t tag = tagOf(e);
        while (flagged[cur] && steps++ < rep->numPts) {
          const int* r = vertexEdges[cur];
          e = r[1] == e ? r[2] : r[1];
          tag &= tagOf(e);
          cur = otherEnd(rep->edges[e], cur);
        }
        if (cur == a || marked[cur] || steps == 0 || !tag) continue;
        const int x = newIndex[a], y = newIndex[cur];
        chains.chains[chains.n++] = Chain{x < y ? x : y, x < y ? y : x, tag};
      }
    }
    geokern::safeMergeSort(chains.chains.get(), chains.n,
                  [](const Chain& p, const Chain& q) { return p.lo < q.lo || (p.lo == q.lo && p.hi < q.hi); });
  }

  void run() {
    if (rep->numFacets == 0 || !markPoints()) return;
    keepBridgeCorners();
    const int n = rep->numPts;
    int removed = 0;
    for (int i = 0; i < n; ++i) {
      newIndex[i] = marked[i] ? -1 : i - removed;
      removed += marked[i];
    }
    if (removed == 0) return;
    const int oldFacets = rep->numFacets;
    geokern::Scratch<bool> kept(oldFacets);
    int count = 0, length = 0;
    int* list = rewriteFacets(kept.get(), &count, &length);
    if (!list) return;
    const geokern::EdgeTagCarry carry(rep, newIndex.get(), n);
    ChainTags chains(2 * rep->numEdges + 1);
    if (rep->edgeOccur.tags) collectChains(chains);
    geokern::installFacets(rep, list, count, length, kept.get(), oldFacets);
    geokern::Scratch<int> gone(removed);
    for (int i = 0, w = 0; i < n; ++i)
      if (marked[i]) gone[w++] = i;
    POINT3D* points = KillPoints(rep->points, n, gone.get(), removed, nullptr);
    Free(rep->points);
    rep->points = points;
    geokern::Scratch<bool> keepPoint(n);
    for (int i = 0; i < n; ++i) keepPoint[i] = !marked[i];
    if (rep->proj) {
      PROJ_POINT* proj = static_cast<PROJ_POINT*>(geokern::KillElements(rep->proj, n, gone.get(), removed, int(sizeof(PROJ_POINT)), nullptr));
      Free(rep->proj);
      rep->proj = proj;
    }
    geokern::compactOccur(&rep->ptOccur, keepPoint.get(), n, n - removed);
    rep->numPts = n - removed;
    Cree_aretes_forme(rep);
    carry.restore(rep, ChainTags::lookup, &chains);
    FreeTopoGEN3D(rep);
  }
};

}  // namespace

void KillCoplanarEdgesGEN3D(GEN3D* tree) {
  if (!tree) return;
  auto pass = [](REP3D* rep) {
    // Repeated corners go first: the tables below are built on clean rings.
    KillRedundantPtInFacets(rep);
    if (rep->numFacets >= 2) Coplanar(rep).run();
  };
  forEachPlainShape(tree, pass);
}

void KillColinearEdgesGEN3D(GEN3D* tree) {
  if (!tree) return;
  auto pass = [](REP3D* rep) {
    if (rep->numPts > 0) Colinear(rep).run();
  };
  forEachPlainShape(tree, pass);
}
