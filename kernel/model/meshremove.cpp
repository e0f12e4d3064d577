// Element removal: facets with their orphan points and edges, single points
// and edges, unused points, selected points, and the walking step along
// edges.  Tag bytes and screen records follow their elements.
#include <cstring>
#include <initializer_list>

#include "geokern/array.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "model_internal.h"

namespace {

// Keeps the points with keep[i], renumbering edge ends and facet corners;
// screen records and point tags move with their points.  References to a
// dropped point are the caller's to have removed.
void keepPoints(REP3D* rep, const bool* keep) {
  // Points move down in place, which works because n never passes i. With keep true, false, true,
  // true the new numbers are 0, -1, 1, 2.
  const int old = rep->numPts;
  geokern::Scratch<int> renumber(old);
  int n = 0;
  for (int i = 0; i < old; ++i) {
    renumber[i] = keep[i] ? n : -1;
    if (!keep[i]) continue;
    rep->points[n] = rep->points[i];
    if (rep->proj) rep->proj[n] = rep->proj[i];
    ++n;
  }
  // The range test relies on rep->numPts still being the old count, so the count is changed only
  // after edges and facets are renumbered. An index out of range or naming a dropped point is left
  // as it stands.
  auto map = [&](int& index) {
    if (geokern::isPointIndex(rep, index) && renumber[index] >= 0) index = renumber[index];
  };
  for (int e = 0; e < rep->numEdges; ++e) {
    map(rep->edges[e].first);
    map(rep->edges[e].second);
  }
  // Only corner entries are rewritten here; the count words that guide the walk stay unchanged.
  geokern::forEachFacetOf(rep, [&](int, int at, const int*, int k) {
    for (int j = 1; j <= k; ++j) map(rep->facets[at + j]);
  });
  geokern::compactOccur(&rep->ptOccur, keep, old, n);
  rep->numPts = n;
  geokern::sizeScreenRecords(rep, n, n);
  FreeTopoGEN3D(rep);
}

// Keeps the edges with keep[e], with their tag bytes.
void keepEdges(REP3D* rep, const bool* keep) {
  const int old = rep->numEdges;
  int n = 0;
  for (int e = 0; e < old; ++e)
    if (keep[e]) rep->edges[n++] = rep->edges[e];
  geokern::compactOccur(&rep->edgeOccur, keep, old, n);
  rep->numEdges = n;
  // The array keeps its size while an edge remains, and is released only when the last one goes.
  if (n == 0) {
    Free(rep->edges);
    rep->edges = nullptr;
  }
  FreeTopoGEN3D(rep);
}

// Finds the first edge joining a and b in either direction, by a linear scan; -1 when there is
// none.
int edgeIndex(const REP3D* rep, int a, int b) {
  for (int e = 0; e < rep->numEdges; ++e) {
    const EDGE& ed = rep->edges[e];
    if ((ed.first == a && ed.second == b) || (ed.first == b && ed.second == a)) return e;
  }
  return -1;
}

bool listHasSide(const REP3D* rep, int a, int b) {
  bool found = false;
  // The walk cannot be stopped from inside the callback, so once the side is found the remaining
  // facets just skip their corner loop. The modulo includes the side from the last corner to the
  // first.
  geokern::forEachFacetOf(rep, [&](int, int, const int* c, int k) {
    for (int j = 0; j < k && !found; ++j) {
      const int p = c[j], q = c[(j + 1) % k];
      found = (p == a && q == b) || (p == b && q == a);
    }
  });
  return found;
}

// Cuts facet f (at position at, k corners) out of the list.
void cutFacet(REP3D* rep, int at, int k) {
  // The tail size is computed from the old facetLen, so the length is reduced afterwards. Cutting
  // the first triangle from 3 0 1 2 3 2 1 3 moves the last four entries to the front. The block
  // itself is not shrunk.
  std::memmove(rep->facets + at, rep->facets + at + k + 1, size_t(rep->facetLen - at - k - 1) * sizeof(int));
  rep->facetLen -= k + 1;
  --rep->numFacets;
}

// oldCount must be the number of facets before the cut, as the tag bytes still have that layout.
void dropFacetTag(REP3D* rep, int f, int oldCount) {
  if (!rep->facetOccur.tags) return;
  geokern::Scratch<bool> keep(oldCount);
  for (int i = 0; i < oldCount; ++i) keep[i] = i != f;
  geokern::compactOccur(&rep->facetOccur, keep.get(), oldCount, oldCount - 1);
}

// ---- Selected points ---------------------------------------------------------------------

int firstSelected(const REP3D* rep) {
  // The scan is bounded by both counts, as the tag set and the point array may differ in length.
  // The set must be in use; deleteSelected asks only when it counts one selected point.
  const Occur& s = rep->ptOccur;
  for (int i = 0; i < s.count && i < rep->numPts; ++i)
    if (s.tags[i] & kTagSelected) return i;
  return -1;
}

// Groups are walked member by member. An object in a control mode passes the deletion on to its
// control object and keeps its own mesh untouched here; DeleteVertexGEN3D then calls
// UpdateGEN3DByCtrl once for the whole tree.
void deleteSelected(GEN3D* node, bool* changed) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) deleteSelected(c, changed);
    return;
  }
  if (!geokern::isRep(node)) return;
  if ((node->status & kCtrlModes) && geokern::ctrlOf(node)) {
    deleteSelected(geokern::ctrlOf(node), changed);
    return;
  }
  REP3D* rep = geokern::asRep(node);
  const int selected = rep->ptOccur.tags ? rep->ptOccur.selected : 0;
  // An object with two points or fewer loses none of them, but its selection is still dropped.
  if (selected == 0 || rep->numPts <= 2) {
    FreeOccur(&rep->ptOccur);
    return;
  }
  // A shape's facets would keep the index of a point removed alone: only
  // the several-points path takes their facets with it.
  const int single = geokern::isCurve(node) && selected == 1 ? firstSelected(rep) : -1;
  if (single >= 0) {
    // The index was read before the tags are released here. Supprime_point_forme leaves the edges
    // that met at the point with its old number, so Cree_aretes_forme has to follow it.
    FreeOccur(&rep->ptOccur);
    Supprime_point_forme(node, single);
    rep->points = static_cast<POINT3D*>(Realloc(rep->points, rep->numPts * int(sizeof(POINT3D))));
    Cree_aretes_forme(node);
  } else {
    RemoveOnePointGEN3D(node);
  }
  *changed = true;
}

// Works on copies and leaves the source tree as it was. Each copy is unlinked from any siblings
// before it is returned to groupOfResults or to the caller.
GEN3D* withoutUnused(GEN3D* node) {
  if (geokern::isGroup(node)) return geokern::groupOfResults(node, withoutUnused);
  GEN3D* copy = Copy_GEN3D(node);
  copy->next = nullptr;
  if (geokern::isRep(copy)) RemoveUnusedVerticesREP3D(copy);
  return copy;
}

}  // namespace

// number counts from 1. The facet is cut from the list first, so the later searches see only the
// remaining facets, and a corner none of them names is an orphan.
void dataSubFaceInRep3D(GEN3D* shape, int number) {
  if (!geokern::isShape(shape)) return;
  REP3D* rep = geokern::asRep(shape);
  if (number < 1 || number > rep->numFacets) return;
  // Removing the only facet empties the whole mesh, including points and edges that the facet did
  // not use.
  if (rep->numFacets == 1) {
    geokern::emptyMesh(rep);
    return;
  }
  int at = -1, k = 0;
  geokern::forEachFacetOf(rep, [&](int f, int pos, const int*, int n) {
    if (f == number - 1) {
      at = pos;
      k = n;
    }
  });
  // at is still -1 when the walk ended on a broken count before reaching the facet; nothing has
  // been changed then.
  if (at < 0) return;
  // The corners are copied because cutFacet overwrites them, and they are needed afterwards to
  // find orphans and sides.
  geokern::Scratch<int> removed(k);
  std::memcpy(removed.get(), rep->facets + at + 1, size_t(k) * sizeof(int));
  const int oldFacets = rep->numFacets;
  cutFacet(rep, at, k);
  dropFacetTag(rep, number - 1, oldFacets);

  geokern::Scratch<bool> used(rep->numPts);
  geokern::forEachFacetOf(rep, [&](int, int, const int* c, int n) {
    for (int j = 0; j < n; ++j)
      if (geokern::isPointIndex(rep, c[j])) used[c[j]] = true;
  });
  // Only corners of the removed facet can be dropped; a point that no facet named beforehand
  // stays.
  geokern::Scratch<bool> keepPoint(rep->numPts);
  for (int i = 0; i < rep->numPts; ++i) keepPoint[i] = true;
  for (int j = 0; j < k; ++j)
    if (geokern::isPointIndex(rep, removed[j]) && !used[removed[j]]) keepPoint[removed[j]] = false;

  // Edges of orphan points go, and so does every side of the removed facet
  // that no remaining facet runs along (in either direction).
  geokern::Scratch<bool> keepEdge(rep->numEdges);
  for (int e = 0; e < rep->numEdges; ++e) {
    const EDGE& ed = rep->edges[e];
    keepEdge[e] = !(geokern::isPointIndex(rep, ed.first) && !keepPoint[ed.first]) &&
                  !(geokern::isPointIndex(rep, ed.second) && !keepPoint[ed.second]);
  }
  // With triangles 0 1 2 and 2 1 3, removing the first orphans point 0 and drops edges 0-1 and
  // 2-0. Side 1-2 stays because the other triangle runs along it. That triangle is then renumbered
  // to 1 0 2.
  for (int j = 0; j < k; ++j) {
    const int a = removed[j], b = removed[(j + 1) % k];
    if (a == b || listHasSide(rep, a, b)) continue;
    const int e = edgeIndex(rep, a, b);
    if (e >= 0) keepEdge[e] = false;
  }
  // Edges go first: their ends are still in the old numbering, and keepPoints expects no edge to
  // name a dropped point.
  keepEdges(rep, keepEdge.get());
  keepPoints(rep, keepPoint.get());
}

// Only indices above the removed one are shifted. Edges and facets that named the point keep its
// number, which now means the next point, so the caller has to remove or rebuild them. Removing
// point 2 turns edge 3-4 into 2-3 and edge 2-3 into 2-2.
void Supprime_point_forme(GEN3D* obj, int index) {
  if (!geokern::isRep(obj) || !geokern::isPointIndex(geokern::asRep(obj), index)) return;
  REP3D* rep = geokern::asRep(obj);
  const int old = rep->numPts;
  geokern::Scratch<bool> keep(old);
  for (int i = 0; i < old; ++i) keep[i] = i != index;
  std::memmove(rep->points + index, rep->points + index + 1, size_t(old - index - 1) * sizeof(POINT3D));
  if (rep->proj) std::memmove(rep->proj + index, rep->proj + index + 1, size_t(old - index - 1) * sizeof(PROJ_POINT));
  auto shift = [&](int& i) {
    if (i > index) --i;
  };
  for (int e = 0; e < rep->numEdges; ++e) {
    shift(rep->edges[e].first);
    shift(rep->edges[e].second);
  }
  geokern::forEachFacetOf(rep, [&](int, int at, const int*, int k) {
    for (int j = 1; j <= k; ++j) shift(rep->facets[at + j]);
  });
  geokern::compactOccur(&rep->ptOccur, keep.get(), old, old - 1);
  rep->numPts = old - 1;
  geokern::sizeScreenRecords(rep, old - 1, old - 1);
  FreeTopoGEN3D(rep);
}

// Removes a single edge, given by its ends in either order; points and facets are left alone, and
// an unknown pair changes nothing.
void Supprime_arete_forme(GEN3D* obj, int a, int b) {
  if (!geokern::isRep(obj)) return;
  REP3D* rep = geokern::asRep(obj);
  const int e = edgeIndex(rep, a, b);
  if (e < 0) return;
  geokern::Scratch<bool> keep(rep->numEdges);
  for (int i = 0; i < rep->numEdges; ++i) keep[i] = i != e;
  keepEdges(rep, keep.get());
}

void RemoveUnusedVerticesREP3D(GEN3D* obj) {
  if (!geokern::isRep(obj)) return;
  REP3D* rep = geokern::asRep(obj);
  geokern::Scratch<bool> used(rep->numPts);
  for (int e = 0; e < rep->numEdges; ++e)
    for (int p : {rep->edges[e].first, rep->edges[e].second})
      if (geokern::isPointIndex(rep, p)) used[p] = true;
  // A point only a degenerate facet names has no edge, but is still in use.
  geokern::forEachFacetOf(rep, [&](int, int, const int* c, int k) {
    for (int j = 0; j < k; ++j)
      if (geokern::isPointIndex(rep, c[j])) used[c[j]] = true;
  });
  // When each point is in use keepPoints is skipped, which also spares the topology tables from
  // being freed. The used marks serve directly as the keep mask.
  bool all = true;
  for (int i = 0; i < rep->numPts && all; ++i) all = used[i];
  if (!all) keepPoints(rep, used.get());
}

GEN3D* RemoveUnusedVerticesGEN3D(GEN3D* tree) { return tree ? withoutUnused(tree) : nullptr; }

// The control update and the release of the topology run only if deleteSelected changed something;
// a tree that had nothing to delete may still lose its selection.
void DeleteVertexGEN3D(GEN3D* tree) {
  if (!tree) return;
  bool changed = false;
  deleteSelected(tree, &changed);
  if (!changed) return;
  UpdateGEN3DByCtrl(tree, kCtrlTopologyChanged);
  FreeTopoGEN3D(tree);
}

// rows[v] holds the number of edges at v, then their indices. With edges 4-5 and 5-6, v 5 and prev
// 4, the result is 6. The work tag is only read here, so the caller marks the points it has
// passed.
int Autre_voisin(GEN3D* obj, int v, int** rows, int prev) {
  if (!geokern::isRep(obj) || !rows || !geokern::isPointIndex(geokern::asRep(obj), v)) return -1;
  REP3D* rep = geokern::asRep(obj);
  const int* row = rows[v];
  auto otherEnd = [&](int e) { return rep->edges[e].first == v ? rep->edges[e].second : rep->edges[e].first; };
  // A prev of -1 starts a walk: the first edge is taken without looking at the work tag.
  if (prev == -1) return row[0] > 0 ? otherEnd(row[1]) : -1;
  for (int j = 1; j <= row[0]; ++j) {
    const EDGE& e = rep->edges[row[j]];
    if (e.first == prev || e.second == prev) continue;
    const int next = otherEnd(row[j]);
    // The first edge that does not touch prev decides. If its far end is already tagged the walk
    // ends with -1, and further edges at v are not tried.
    return HasTagOccurREP3D(rep, kOccurPoint, next, kTagWork) ? -1 : next;
  }
  return -1;
}
