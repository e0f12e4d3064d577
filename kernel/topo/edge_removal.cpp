// Edge removal and hole filling.
//
// Deleting an edge opens a closed curve at it, merges the two facets of an
// inner mesh edge into one (following the first facet's orientation), or
// trims a border facet: its end points that no other facet uses leave the
// mesh, and when both are shared the facet itself goes.  Deleting points
// with hole filling cuts out every facet around them and closes each border
// loop of the cut-out piece with one facet, turned to agree with the facets
// around the hole.  Tag sets follow their elements through every step.
#include <vector>

#include "geokern/array.h"
#include "geokern/borders.h"
#include "geokern/control.h"
#include "geokern/meshclean.h"
#include "geokern/meshedit.h"
#include "geokern/occuraddr.h"
#include "geokern/smooth.h"
#include "geokern/topoedit.h"
#include "geokern/topology.h"
#include "topo_internal.h"

namespace {

// ---- Curves --------------------------------------------------------------------------

// Opens a closed curve at edge e: the points are renumbered to start at the
// far end of e and follow the edges; screen records and tags go with them.
void openCurveAt(REP3D* c, int e) {
  const int n = c->numPts, edges = c->numEdges;
  if (c->status & kStatusOpen) return;
  if (edges != n || n < 2) return;
  std::vector<int> order;
  order.reserve(size_t(n));
  for (int i = 1; i < edges; ++i) order.push_back(c->edges[(e + i) % edges].first);
  order.push_back(c->edges[(e + edges - 1) % edges].second);
  std::vector<bool> seen(static_cast<size_t>(n), false);
  for (int p : order) {
    if (p < 0 || p >= n || seen[size_t(p)]) {
      geokern::setLastError("KillEdgeREP3D", "the curve's edges do not run through its points");
      return;
    }
    seen[size_t(p)] = true;
  }
  geokern::Scratch<POINT3D> pts(n);
  for (int i = 0; i < n; ++i) pts[i] = c->points[order[size_t(i)]];
  std::memcpy(c->points, pts.get(), size_t(n) * sizeof(POINT3D));
  if (c->proj) {
    geokern::Scratch<PROJ_POINT> proj(n);
    for (int i = 0; i < n; ++i) proj[i] = c->proj[order[size_t(i)]];
    std::memcpy(c->proj, proj.get(), size_t(n) * sizeof(PROJ_POINT));
  }
  geokern::permuteOccur(&c->ptOccur, order.data(), n);
  // Edge i of the opened curve is old edge e + 1 + i.
  std::vector<int> edgeOrder;
  for (int i = 0; i < edges - 1; ++i) edgeOrder.push_back((e + 1 + i) % edges);
  geokern::permuteOccur(&c->edgeOccur, edgeOrder.data(), edges - 1);
  for (int i = 0; i < edges - 1; ++i) c->edges[i] = EDGE{i, i + 1};
  c->numEdges = edges - 1;
  if (c->edgeOccur.tags && c->numEdges == 0) FreeOccur(&c->edgeOccur);
  c->status |= kStatusOpen;
  FreeTopoGEN3D(c);
}

// ---- Shapes --------------------------------------------------------------------------

// A facet holding the edge: its index, the position k of the edge's first
// corner in it, and whether it runs the edge in the edge's own direction.
struct EdgeFacet {
  int facet;
  int k;
  bool same;
};

// The facets that hold a and b as consecutive corners, in list order, each
// once; more than two ends the search (the third is returned).
std::vector<EdgeFacet> facetsOnEdge(const REP3D* s, int a, int b) {
  std::vector<EdgeFacet> found;
  geokern::forEachFacetOf(s, [&](int f, int, const int* c, int k) {
    if (found.size() > 2) return;
    for (int j = 0; j < k; ++j) {
      const int p = c[j], q = c[(j + 1) % k];
      if ((p == a && q == b) || (p == b && q == a)) {
        found.push_back(EdgeFacet{f, j, p == a});
        return;
      }
    }
  });
  return found;
}

// Removes the listed points from the shape (screen records and point tags
// following), renumbers the facets (a facet left with fewer than three
// corners goes with its tag byte) and rebuilds the edges keeping their tags.
void removePoints(REP3D* s, const std::vector<int>& gone) {
  const int np = s->numPts, nf = s->numFacets;
  int* m = geokern::PointRemovalMap(gone.data(), int(gone.size()), np);
  std::vector<bool> keep(static_cast<size_t>(np));
  for (int i = 0; i < np; ++i) keep[size_t(i)] = m[i] == i;
  int n = np;
  POINT3D* points = geokern::CompactPointsByMap(s->points, &n, m);
  geokern::Scratch<int> newIndex(np);
  for (int i = 0; i < np; ++i) newIndex[i] = geokern::resolvedIndex(m, np, i);
  geokern::EdgeTagCarry carry(s, newIndex.get(), np);

  geokern::Scratch<bool> kept(nf);
  int count = 0, length = 0;
  int* list = geokern::RemapFacetList(s->facets, nf, s->facetLen, m, np, &count, &length, kept.get());
  geokern::installFacets(s, list, count, length, kept.get(), nf);

  Free(s->points);
  s->points = points;
  if (s->proj) {
    for (int i = 0, w = 0; i < np; ++i)
      if (keep[size_t(i)]) s->proj[w++] = s->proj[i];
    geokern::sizeScreenRecords(s, n, n);
  }
  std::vector<int> order;
  for (int i = 0; i < np; ++i)
    if (keep[size_t(i)]) order.push_back(i);
  geokern::permuteOccur(&s->ptOccur, order.data(), n);
  if (n == 0) FreeOccur(&s->ptOccur);
  s->numPts = n;
  Free(m);
  geokern::rebuildEdgesCarryingTags(s, carry);
}

// Replaces the facet list by `list` without the removed facets and with the
// extra facets appended (untagged).
void rewriteFacets(REP3D* s, const std::vector<bool>& removed, const std::vector<int>& extra, int extraCount) {
  std::vector<int> list;
  std::vector<int> order;
  list.reserve(size_t(s->facetLen) + extra.size());
  geokern::forEachFacetOf(s, [&](int f, int, const int* c, int k) {
    if (removed[size_t(f)]) return;
    list.push_back(k);
    list.insert(list.end(), c, c + k);
    order.push_back(f);
  });
  list.insert(list.end(), extra.begin(), extra.end());
  for (int i = 0; i < extraCount; ++i) order.push_back(-1);
  geokern::EdgeTagCarry carry(s, nullptr);
  const int count = int(order.size());
  Free(s->facets);
  s->facets = geokern::copyInts(list.data(), int(list.size()));
  s->facetLen = int(list.size());
  s->numFacets = count;
  geokern::permuteOccur(&s->facetOccur, order.data(), count);
  if (count == 0) FreeOccur(&s->facetOccur);
  if (count > 0) {
    geokern::rebuildEdgesCarryingTags(s, carry);
  } else {
    geokern::emptyMesh(s);
  }
}

// A border edge of the single facet f.
void trimBorderFacet(REP3D* s, const EdgeFacet& hit, int a, int b) {
  const std::vector<int> at = geokern::facetOffsets(s);
  if (at.empty()) return;
  int* facet = s->facets + at[size_t(hit.facet)];
  if (facet[0] == 3) {
    if (s->numFacets == 1) {
      geokern::emptyMesh(s);
      return;
    }
    KillFacetsREP3D(s, &facet, 1);
    return;
  }
  TOPOLOGY* t = GetTopologyREP3D(s, kTopoVertexFacets);
  const bool aPrivate = t->vertexFacets[a][0] == 1;
  const bool bPrivate = t->vertexFacets[b][0] == 1;
  if (aPrivate || bPrivate) {
    std::vector<int> gone;
    if (aPrivate) gone.push_back(a);
    if (bPrivate) gone.push_back(b);
    removePoints(s, gone);
    return;
  }
  std::vector<bool> removed(static_cast<size_t>(s->numFacets), false);
  removed[size_t(hit.facet)] = true;
  rewriteFacets(s, removed, {}, 0);
}

// Merges the two facets of an inner edge into one, appended last and
// following the first facet's orientation.
void mergeFacets(REP3D* s, const EdgeFacet& A, const EdgeFacet& B) {
  const std::vector<int> at = geokern::facetOffsets(s);
  if (at.empty()) return;
  const int* fa = s->facets + at[size_t(A.facet)];
  const int* fb = s->facets + at[size_t(B.facet)];
  const int na = fa[0], nb = fb[0];
  std::vector<int> merged{na + nb - 2};
  for (int i = 1; i < na; ++i) merged.push_back(fa[1 + (A.k + i) % na]);
  if (A.same != B.same) {
    for (int i = 1; i < nb; ++i) merged.push_back(fb[1 + (B.k + i) % nb]);
  } else {
    for (int i = 0; i < nb - 1; ++i) merged.push_back(fb[1 + (B.k - i + nb) % nb]);
  }
  std::vector<bool> removed(static_cast<size_t>(s->numFacets), false);
  removed[size_t(A.facet)] = removed[size_t(B.facet)] = true;
  rewriteFacets(s, removed, merged, 1);
}

void killShapeEdge(REP3D* s, int e) {
  const int a = s->edges[e].first, b = s->edges[e].second;
  const std::vector<EdgeFacet> hits = facetsOnEdge(s, a, b);
  if (hits.size() == 1) {
    trimBorderFacet(s, hits[0], a, b);
  } else if (hits.size() == 2) {
    mergeFacets(s, hits[0], hits[1]);
  }
  FreeTopoGEN3D(s);
}

// ---- Tree walks -----------------------------------------------------------------------

int singleSelected(const Occur& s) {
  for (int i = 0; i < s.count; ++i)
    if (s.tags[i] & kTagSelected) return i;
  return -1;
}

bool killSelectedEdges(GEN3D* node) {
  if (geokern::isGroup(node)) {
    bool changed = false;
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) changed |= killSelectedEdges(c);
    return changed;
  }
  GEN3D* obj = geokern::hasCtrlMode(node) ? geokern::ctrlOf(node) : node;
  if (!geokern::isRep(obj)) return false;
  REP3D* r = geokern::asRep(obj);
  const int minEdges = geokern::isCurve(obj) ? 1 : 4;
  if (!HasSelectedOccur(&r->edgeOccur) || r->numEdges <= minEdges) {
    FreeOccur(&r->edgeOccur);
    return false;
  }
  if (r->edgeOccur.selected == 1) {
    const int e = singleSelected(r->edgeOccur);
    FreeOccur(&r->edgeOccur);
    KillEdgeREP3D(r, e);
    return true;
  }
  for (int e = 0; e < r->numEdges && e < r->edgeOccur.count; ++e)
    if (r->edgeOccur.tags[e] & kTagSelected) {
      MarkOccurREP3D(r, kOccurPoint, r->edges[e].first, kTagSelected);
      MarkOccurREP3D(r, kOccurPoint, r->edges[e].second, kTagSelected);
    }
  FreeOccur(&r->edgeOccur);
  RemoveOnePointGEN3D(r);
  return true;
}

// The facet just appended at `entry` turned over when one of its sides runs
// the same way as a side of another facet: it then faces against its
// neighbours.
void orientLikeNeighbours(REP3D* s, int* entry) {
  const int k = entry[0];
  const int* self = entry;
  bool against = false;
  geokern::forEachFacetOf(s, [&](int, int at, const int* c, int n) {
    if (against || s->facets + at == self) return;
    for (int j = 0; j < n && !against; ++j)
      against = geokern::sideAt(entry + 1, k, c[j], c[(j + 1) % n]) >= 0;
  });
  if (!against) return;
  for (int i = 1, j = k - 1; i < j; ++i, --j) std::swap(entry[1 + i], entry[1 + j]);
}

void fillHoles(REP3D* target, GEN3D* piece) {
  ARRAY borders = Cree_ligne3d_bord(piece, nullptr, 0);
  for (int i = 0, n = arraySize(borders); i < n; ++i) {
    REP3D* curve = geokern::asRep(static_cast<GEN3D*>(borders[i]));
    if (int* entry = dataAddFaceInRep3D(target, curve->points, 0, curve->numPts)) orientLikeNeighbours(target, entry);
    Free_GEN3D(curve);
  }
  Free(borders);
}

void killSelectedPoints(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) killSelectedPoints(c);
    return;
  }
  if (!geokern::isShape(node)) return;
  REP3D* t = geokern::removalMesh(node);
  if (!t) return;
  Occur& tags = t->ptOccur;
  if (!HasSelectedOccur(&tags) || t->numPts - tags.selected < 3) {
    FreeOccur(&tags);
    return;
  }
  std::vector<int> picked;
  for (int i = 0; i < tags.count && i < t->numPts; ++i)
    if (tags.tags[i] & kTagSelected) picked.push_back(i);
  FreeOccur(&tags);
  KillPtsGenFacetsREP3D(geokern::asRep(node), picked.data(), int(picked.size()));
  UpdateGEN3DByCtrl(node, 2);
  FreeTopoGEN3D(node);
}

}  // namespace

void KillEdgeREP3D(REP3D* object, int e) {
  REP3D* t = object ? geokern::removalMesh(object) : nullptr;
  if (!t) return;
  if (e < 0 || e >= t->numEdges) {
    geokern::setLastError("KillEdgeREP3D", "edge index outside the object's edges");
    return;
  }
  if (geokern::isCurve(t)) {
    openCurveAt(t, e);
  } else {
    killShapeEdge(t, e);
  }
  if (t != object) UpdateSmoothREP3DByCtrl(object);
}

void KillEdgeGEN3D(GEN3D* tree) {
  if (!tree) return;
  if (killSelectedEdges(tree)) {
    UpdateGEN3DByCtrl(tree, 2);
    FreeTopoGEN3D(tree);
  }
}

void KillPtsGenFacetsREP3D(REP3D* shape, const int* points, int count) {
  if (!geokern::isShape(shape) || !points || count <= 0) return;
  if (shape->status & kStatusNurbs) return;
  REP3D* t = geokern::removalMesh(shape);
  if (!t || t->numFacets <= 0) return;
  for (int i = 0; i < count; ++i)
    if (!geokern::isPointIndex(t, points[i])) {
      geokern::setLastError("KillPtsGenFacetsREP3D", "point index outside the shape");
      return;
    }
  TOPOLOGY* topo = GetTopologyREP3D(t, kTopoVertexFacets);
  if (!topo) return;
  // Only the facets around the points are cut out: an older facet selection
  // must not take other facets with them.
  UnmarkAllOccurREP3D(t, kOccurFacet, kTagSelected);
  int around = 0;
  for (int i = 0; i < count; ++i) {
    const int* row = topo->vertexFacets[points[i]];
    for (int j = 1; j <= row[0]; ++j) {
      if (!HasTagOccurREP3D(t, kOccurFacet, row[j], kTagSelected)) ++around;
      MarkOccurREP3D(t, kOccurFacet, row[j], kTagSelected);
    }
  }
  if (around == 0 || around >= t->numFacets) {
    UnmarkAllOccurREP3D(t, kOccurFacet, kTagSelected);
    return;
  }
  GEN3D* piece = CopyPartGEN3D(t, true);
  if (piece) {
    fillHoles(t, piece);
    Free_GEN3D(piece);
  }
  FreeAllOccur(t);
  FreeTopoGEN3D(t);
  if (t != shape) UpdateSmoothREP3DByCtrl(shape);
}

void KillPtsGenFacetsGEN3D(GEN3D* tree) {
  if (tree) killSelectedPoints(tree);
}
