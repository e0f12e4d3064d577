// Removal of points and facets: the compaction steps (element lists, point
// index maps, facet and edge lists), facet removal with the points only the
// removed facets used, point removal and replacement, the selection
// wrappers, and the dropping of repeated corners.
#include <cstring>

#include "geokern/binding.h"
#include "geokern/control.h"
#include "geokern/meshclean.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"
#include "geokern/projection.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_mesh.h"
#include "meshclean_internal.h"

namespace geokern {

// ---- Compaction steps ------------------------------------------------------------------

void* KillElements(const void* elements, int n, const int* indices, int k, int size, int** map) {
  if (map) *map = nullptr;
  // With no elements both the result and the map stay null, so a caller has to test the map before
  // it reads it.
  if (n <= 0) return nullptr;
  Scratch<bool> gone(n);
  int removed = 0;
  // Out-of-range and repeated indices are passed over, so removed is the exact number of elements
  // that go and the output can be sized from it. With n = 5 and indices 1, 1, 7, 3, two elements
  // go and three are copied.
  for (int i = 0; i < k; ++i)
    if (indices[i] >= 0 && indices[i] < n && !gone[indices[i]]) {
      gone[indices[i]] = true;
      ++removed;
    }
  int* m = map ? static_cast<int*>(Alloc(n, int(sizeof(int)))) : nullptr;
  if (map) *map = m;
  // When everything goes the result is null. The copy loop then takes the gone branch for each
  // element and does not touch out.
  char* out = removed < n ? static_cast<char*>(Alloc(n - removed, size)) : nullptr;
  const char* in = static_cast<const char*>(elements);
  for (int i = 0, w = 0; i < n; ++i) {
    if (gone[i]) {
      if (m) m[i] = -1;
      continue;
    }
    std::memcpy(out + size_t(w) * size_t(size), in + size_t(i) * size_t(size), size_t(size));
    // The map gives the new position of each kept element and -1 for the others; in the example
    // above it reads 0, -1, 1, -1, 2.
    if (m) m[i] = w;
    ++w;
  }
  return out;
}

// Builds the map form that CompactPointsByMap takes: an entry equal to its own index keeps the
// point, KILLED_POINT drops it, and another index names the point that replaces it. This function
// makes the first two kinds.
int* PointRemovalMap(const int* indices, int k, int n) {
  int* map = static_cast<int*>(Alloc(n, int(sizeof(int))));
  for (int i = 0; i < n; ++i) map[i] = i;
  for (int i = 0; i < k; ++i)
    if (indices[i] >= 0 && indices[i] < n) map[indices[i]] = KILLED_POINT;
  return map;
}

// Follows each replacement to its end, so that an entry names either a kept point or KILLED_POINT.
// The map 1, 2, 2 becomes 2, 2, 2, and a chain that ends on a killed point is killed as a whole.
// Each entry must be KILLED_POINT or a valid index, as entries are used as subscripts without a
// check.
void resolveReplacementChains(int* map, int n) {
  for (int i = 0; i < n; ++i) {
    if (map[i] == i || map[i] == KILLED_POINT) continue;
    int cur = map[i], steps = 0;
    // A chain without a cycle reaches its end in fewer than n steps, so going past n proves a
    // cycle and the bound keeps the loop finite.
    while (cur != KILLED_POINT && map[cur] != cur && steps <= n) {
      cur = map[cur];
      ++steps;
    }
    if (steps > n) {
      // cur lies on a cycle of replacements: its lowest index stays.
      int low = cur;
      for (int p = map[cur]; p != cur; p = map[p])
        if (p < low) low = p;
      // Making the lowest index its own replacement breaks the cycle, so later entries that lead
      // into it stop there. For the map 1, 0, point 0 stays and point 1 is replaced by it.
      map[low] = low;
      cur = low;
    }
    map[i] = cur;
  }
}

// Copies the kept points in order and rewrites the map in place, so the map must have its chains
// resolved first. Afterwards a kept entry holds the new index, KILLED_POINT stays as it was, and a
// replaced entry holds the complement of its target's old index. The map 0, 3, KILLED_POINT, 3
// becomes 0, -4, KILLED_POINT, 1.
POINT3D* CompactPointsByMap(const POINT3D* points, int* n, int* map) {
  const int old = *n;
  int kept = 0;
  for (int i = 0; i < old; ++i) kept += map[i] == i;
  POINT3D* out = kept > 0 ? static_cast<POINT3D*>(Alloc(kept, int(sizeof(POINT3D)))) : nullptr;
  int w = 0;
  for (int i = 0; i < old; ++i) {
    // Step i rewrites entry i alone, so this test still sees the old meaning of the entry although
    // earlier ones already hold new indices.
    if (map[i] == i) {
      out[w] = points[i];
      map[i] = w++;
    } else if (map[i] != KILLED_POINT) {
      // The target may lie further on and have no new index yet, so its old index is stored; the
      // complement makes it negative and keeps it apart from a new index.
      map[i] = ~map[i];
    }
  }
  *n = kept;
  return out;
}

// Reads a map that CompactPointsByMap has rewritten, turning an old index into a new one, or -1
// when the point is gone or out of range.
int resolvedIndex(const int* map, int n, int i) {
  if (i < 0 || i >= n) return -1;
  const int e = map[i];
  if (e >= 0) return e;
  if (e == KILLED_POINT) return -1;
  // The complement gives back the old index of the target, whose own entry holds the new one. In
  // the example above, -4 leads to entry 3 and so to new index 1.
  const int target = ~e;
  return target >= 0 && target < n && map[target] >= 0 ? map[target] : -1;
}

// The list is a run of facets, each a count word followed by that many corners. The result is a
// fresh list, or null when no facet is left, and the kept flags tell the caller which old facets
// it holds. The map must be in its rewritten form, with n the old number of points.
int* RemapFacetList(const int* list, int count, int length, const int* map, int n, int* newCount, int* newLength,
                    bool* kept) {
  *newCount = 0;
  *newLength = 0;
  if (!list || length <= 0) return nullptr;
  Scratch<int> out(length);
  int w = 0, facets = 0;
  for (int f = 0, at = 0; f < count && at < length; ++f) {
    const int k = list[at];
    if (kept) kept[f] = false;
    // A count that is negative or runs past the end of the list stops the walk, and the facets
    // from there on are left out.
    if (k < 0 || k > length - at - 1) break;
    const int* c = list + at + 1;
    const int head = w++;
    int corners = 0;
    for (int j = 0; j < k; ++j) {
      // Repeats are judged on the old indices.
      if (c[j] == c[(j + 1) % k]) continue;
      // Corners that become equal through a replacement both stay. If 5 is replaced by 2, the
      // triangle 2, 5, 8 still has three corners written and is kept.
      const int to = resolvedIndex(map, n, c[j]);
      if (to < 0) continue;
      out[w++] = to;
      ++corners;
    }
    if (corners < 3) {
      // Going back to head gives up the reserved count word and any corners written after it, so
      // the next facet overwrites them.
      w = head;
    } else {
      out[head] = corners;
      ++facets;
      if (kept) kept[f] = true;
    }
    at += k + 1;
  }
  if (facets == 0) return nullptr;
  *newCount = facets;
  *newLength = w;
  return copyInts(out.get(), w);
}

// The corners are copied unchanged, so this can run before the points are renumbered. On entry
// length is the size of the old list, on return that of the new one.
int* KillFacetsInList(const int* list, int count, const bool* removed, int* length) {
  const int old = *length;
  Scratch<int> out(old);
  int w = 0;
  for (int f = 0, at = 0; f < count && at < old; ++f) {
    const int k = list[at];
    if (k < 0 || k > old - at - 1) break;
    if (!removed[f]) {
      std::memcpy(out.get() + w, list + at, size_t(k + 1) * sizeof(int));
      w += k + 1;
    }
    at += k + 1;
  }
  *length = w;
  return copyInts(out.get(), w);
}

EDGE* KillEdgesInList(const EDGE* edges, int n, const bool* removed, int* newCount) {
  int kept = 0;
  for (int e = 0; e < n; ++e) kept += !removed[e];
  *newCount = kept;
  if (kept == 0) return nullptr;
  EDGE* out = static_cast<EDGE*>(Alloc(kept, int(sizeof(EDGE))));
  for (int e = 0, w = 0; e < n; ++e)
    if (!removed[e]) out[w++] = edges[e];
  return out;
}

// Takes ownership of list and frees the old one, so list must not point into rep->facets. The kept
// flags cover the oldCount former facets and let the facet tags follow the facets that stay.
void installFacets(REP3D* rep, int* list, int count, int length, const bool* kept, int oldCount) {
  Free(rep->facets);
  rep->facets = list;
  rep->numFacets = count;
  rep->facetLen = length;
  compactOccur(&rep->facetOccur, kept, oldCount, count);
  if (count == 0) FreeOccur(&rep->facetOccur);
}

// ---- Edge tags across a rebuild ----------------------------------------------------------

EdgeTagCarry::EdgeTagCarry(const REP3D* rep, const int* newIndex, int pointCount)
    : inUse_(rep->edgeOccur.tags && rep->edgeOccur.count > 0),
      entries_(inUse_ ? rep->numEdges : 0) {
  // The tags are read here by edge position, so the object has to be built while rep still holds
  // its old edges. newIndex, when given, moves the ends to the numbering the rebuilt edges will
  // use.
  if (!inUse_) return;
  // A caller that has already compacted the points passes the old count, since the edges still use
  // old indices and rep->numPts has shrunk.
  const int points = pointCount < 0 ? rep->numPts : pointCount;
  const Occur& s = rep->edgeOccur;
  for (int e = 0; e < rep->numEdges && e < s.count; ++e) {
    if (!s.tags[e]) continue;
    int a = rep->edges[e].first, b = rep->edges[e].second;
    if (a < 0 || a >= points || b < 0 || b >= points) continue;
    if (newIndex) {
      a = newIndex[a];
      b = newIndex[b];
    }
    if (a < 0 || b < 0 || a == b) continue;
    // Storing the lower end first makes the direction of an edge irrelevant, both for the merging
    // below and for find.
    entries_[n_++] = Entry{a < b ? a : b, a < b ? b : a, s.tags[e]};
  }
  safeMergeSort(entries_.get(), n_, [](const Entry& x, const Entry& y) {
    return x.lo < y.lo || (x.lo == y.lo && x.hi < y.hi);
  });
  // Edges that became one keep the union of their tags.
  int w = 0;
  // After the sort equal pairs are neighbours, so one pass merges them in place. Edges 3-5 and 5-3
  // with tags 1 and 4 leave a single entry with tag 5.
  for (int i = 0; i < n_; ++i) {
    if (w > 0 && entries_[w - 1].lo == entries_[i].lo && entries_[w - 1].hi == entries_[i].hi)
      entries_[w - 1].tag |= entries_[i].tag;
    else
      entries_[w++] = entries_[i];
  }
  n_ = w;
}

// Binary search for the first entry not below the pair, which relies on the order the constructor
// set up. It returns 0 when the edge was not carried.
uint8_t EdgeTagCarry::find(int a, int b) const {
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  int l = 0, h = n_;
  while (l < h) {
    const int m = (l + h) / 2;
    const Entry& x = entries_[m];
    if (x.lo < lo || (x.lo == lo && x.hi < hi))
      l = m + 1;
    else
      h = m;
  }
  return l < n_ && entries_[l].lo == lo && entries_[l].hi == hi ? entries_[l].tag : 0;
}

// Tags are matched by end points because a rebuild may reorder the edges. Without carried tags the
// function returns at once, and the fallback is not asked either.
void EdgeTagCarry::restore(REP3D* rep, Fallback fallback, void* user) const {
  if (!inUse_) return;
  Occur& s = rep->edgeOccur;
  const int n = rep->numEdges;
  if (n <= 0) {
    FreeOccur(&s);
    return;
  }
  if (!s.tags)
    AllocOccur(&s, n);
  else if (s.count != n)
    ReallocOccur(&s, n);
  for (int e = 0; e < n; ++e) {
    const EDGE& ed = rep->edges[e];
    uint8_t tag = find(ed.first, ed.second);
    // A tag of 0 counts as no tag, so the fallback is asked for edges that were not found.
    if (!tag && fallback) tag = fallback(user, ed.first, ed.second);
    s.tags[e] = tag;
  }
  ReallocOccur(&s, n);
}

// The carry has to be built before this call, because the first step replaces the edges whose tags
// it holds.
void rebuildEdgesCarryingTags(REP3D* rep, const EdgeTagCarry& carry) {
  Cree_aretes_forme(rep);
  carry.restore(rep);
}

}  // namespace geokern

namespace {

// Marks the facets whose count words the references name (references that
// name no facet of the list are ignored); returns how many distinct facets.
int markReferencedFacets(const REP3D* rep, int* const* refs, int count, bool* removed) {
  // Maps a position in the list to the facet whose count word stands there, and -1 elsewhere. If
  // the first facet has three corners, entry 0 gives facet 0 and entry 4 gives facet 1.
  geokern::Scratch<int> facetAt(rep->facetLen > 0 ? rep->facetLen : 1);
  for (int i = 0; i < rep->facetLen; ++i) facetAt[i] = -1;
  geokern::forEachFacetOf(rep, [&](int f, int at, const int*, int) { facetAt[at] = f; });
  int marked = 0;
  for (int i = 0; i < count; ++i) {
    const int* p = refs[i];
    if (!p || p < rep->facets || p >= rep->facets + rep->facetLen) continue;
    // The references are pointers into the current list, so they must be resolved before that list
    // is replaced.
    const int f = facetAt[int(p - rep->facets)];
    if (f < 0 || removed[f]) continue;
    removed[f] = true;
    ++marked;
  }
  return marked;
}

// Whether a facet keeps at least three corners once repeated consecutive
// corners are dropped.
bool keepsThreeCorners(const int* c, int k) {
  int corners = 0;
  // Each corner is compared with the next one, the last with the first. So 4, 4, 7, 9 counts three
  // and 4, 7, 7, 4 counts two. RemapFacetList drops corners by the same test.
  for (int j = 0; j < k; ++j) corners += c[j] != c[(j + 1) % k];
  return corners >= 3;
}

// New index of every point after compaction by the rewritten map, -1 for
// the points that went.
void resolvedIndices(const int* map, int n, int* out) {
  for (int i = 0; i < n; ++i) out[i] = geokern::resolvedIndex(map, n, i);
}

// The points (with their screen records and tag bytes) compacted by the map;
// keep[i] must tell whether the map keeps point i.
void compactPoints(REP3D* rep, int* map, const bool* keep) {
  // The compaction rewrites the map, after which an entry equal to its index no longer marks a
  // kept point. Callers therefore fill keep beforehand, and the old count is held here for the
  // steps that still walk the old points.
  const int old = rep->numPts;
  int n = old;
  POINT3D* points = geokern::CompactPointsByMap(rep->points, &n, map);
  Free(rep->points);
  rep->points = points;
  if (rep->proj) {
    for (int i = 0, w = 0; i < old; ++i)
      if (keep[i]) rep->proj[w++] = rep->proj[i];
    geokern::sizeScreenRecords(rep, n, n);
  }
  geokern::compactOccur(&rep->ptOccur, keep, old, n);
  if (n == 0) FreeOccur(&rep->ptOccur);
  rep->numPts = n;
}

// The facet list renumbered through the rewritten map; facet tags follow.
void remapFacets(REP3D* rep, const int* map, int oldPoints) {
  // The corners still carry old indices while rep->numPts may already be the new count, which is
  // why oldPoints is passed in.
  const int old = rep->numFacets;
  geokern::Scratch<bool> kept(old);
  int count = 0, length = 0;
  int* list = geokern::RemapFacetList(rep->facets, old, rep->facetLen, map, oldPoints, &count, &length, kept.get());
  geokern::installFacets(rep, list, count, length, kept.get(), old);
}

// Edges of a shape without facets renumbered: edges that lost an end or
// whose ends became one go, repeats go; tags follow.
void remapWireEdges(REP3D* rep, const int* newIndex, int oldPoints) {
  const int old = rep->numEdges;
  geokern::Scratch<bool> removed(old);
  auto to = [&](int p) { return p >= 0 && p < oldPoints ? newIndex[p] : -1; };
  for (int e = 0; e < old; ++e) {
    EDGE& ed = rep->edges[e];
    const int a = to(ed.first), b = to(ed.second);
    removed[e] = a < 0 || b < 0 || a == b;
    // The ends are rewritten before the search for repeats, so edges that became equal through a
    // replacement are found as well. A removed edge keeps its old ends and is skipped in the
    // comparison.
    if (!removed[e]) ed = EDGE{a, b};
  }
  // Of several equal edges the first in the list stays. Each edge is compared with those before
  // it, so the time grows with the square of the edge count.
  for (int e = 0; e < old; ++e)
    for (int g = 0; g < e && !removed[e]; ++g)
      if (!removed[g] && Egal_EDGE(&rep->edges[e], &rep->edges[g])) removed[e] = true;
  int n = 0;
  EDGE* edges = geokern::KillEdgesInList(rep->edges, old, removed.get(), &n);
  geokern::Scratch<bool> keep(old);
  for (int e = 0; e < old; ++e) keep[e] = !removed[e];
  Free(rep->edges);
  rep->edges = edges;
  rep->numEdges = n;
  geokern::compactOccur(&rep->edgeOccur, keep.get(), old, n);
  if (n == 0) FreeOccur(&rep->edgeOccur);
}

void emptyEdges(REP3D* rep) {
  Free(rep->edges);
  rep->edges = nullptr;
  rep->numEdges = 0;
  FreeOccur(&rep->edgeOccur);
}

void killSelectedFacets(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) killSelectedFacets(c);
    return;
  }
  if (!geokern::isShape(node)) return;
  REP3D* t = geokern::removalTarget(node);
  const Occur& s = t->facetOccur;
  int selected = 0;
  for (int f = 0; s.tags && f < s.count && f < t->numFacets; ++f) selected += (s.tags[f] & kTagSelected) != 0;
  // With all facets selected nothing is removed and the selection stays, whereas the next test
  // clears the tags when nothing is selected.
  if (selected > 0 && selected == t->numFacets) return;
  if (selected == 0 || t->numFacets <= 1) {
    FreeOccur(&t->facetOccur);
    return;
  }
  geokern::Scratch<int*> refs(selected);
  int n = 0;
  geokern::forEachFacetOf(t, [&](int f, int at, const int*, int) {
    // The references point at count words, the form KillFacetsREP3D looks up.
    if (f < s.count && (s.tags[f] & kTagSelected)) refs[n++] = t->facets + at;
  });
  // The selection now lives in refs, so the tags can go before the facets do. s refers to these
  // same tags and must not be read after this.
  FreeOccur(&t->facetOccur);
  KillFacetsREP3D(node, refs.get(), n);
  UpdateGEN3DByCtrl(node, kCtrlTopologyChanged);
  FreeTopoGEN3D(node);
}

void removeSelectedPoints(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) removeSelectedPoints(c);
    return;
  }
  if (!geokern::isRep(node)) return;
  REP3D* t = geokern::removalTarget(node);
  const Occur& s = t->ptOccur;
  const int n = t->numPts;
  int selected = 0;
  for (int i = 0; s.tags && i < s.count && i < n; ++i) selected += (s.tags[i] & kTagSelected) != 0;
  // A curve must keep at least two points and other objects three. With five points a curve can
  // lose three and a shape two; a larger selection is cleared and nothing is removed.
  const int limit = geokern::isCurve(node) ? n - 1 : n - 2;
  if (selected == 0 || selected >= limit) {
    FreeOccur(&t->ptOccur);
    return;
  }
  geokern::Scratch<int> indices(selected), killed(selected);
  int m = 0;
  for (int i = 0; i < s.count && i < n; ++i)
    if (s.tags[i] & kTagSelected) {
      indices[m] = i;
      // Each index is paired with KILLED_POINT, so the points are removed outright and not
      // replaced.
      killed[m++] = KILLED_POINT;
    }
  FreeOccur(&t->ptOccur);
  KillPtsREP3D(node, indices.get(), killed.get(), m);
  UpdateGEN3DByCtrl(node, kCtrlTopologyChanged);
  FreeTopoGEN3D(node);
}

void dropRepeatedCorners(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) dropRepeatedCorners(c);
    return;
  }
  if (!geokern::isShape(node) || (node->status & kCtrlModes)) return;
  REP3D* rep = geokern::asRep(node);
  if (rep->facetLen <= 0) return;
  const int old = rep->numFacets;
  // Corners are dropped and none added, so the old length is room enough.
  geokern::Scratch<int> out(rep->facetLen);
  geokern::Scratch<bool> kept(old);
  int w = 0, count = 0;
  geokern::forEachFacetOf(rep, [&](int f, int, const int* c, int k) {
    const int head = w++;
    for (int j = 0; j < k; ++j)
      if (c[j] != c[(j + 1) % k]) out[w++] = c[j];
    if (w - head - 1 < 3) {
      w = head;
      return;
    }
    out[head] = w - head - 1;
    kept[f] = true;
    ++count;
  });
  // An equal length means no corner was dropped, and the shape keeps its list, edges and topology
  // untouched.
  if (w == rep->facetLen) return;
  // The points are not renumbered here, so the carry needs no index map. Points that only a
  // dropped facet used stay in the shape.
  geokern::EdgeTagCarry carry(rep, nullptr);
  geokern::installFacets(rep, geokern::copyInts(out.get(), w), count, w, kept.get(), old);
  geokern::rebuildEdgesCarryingTags(rep, carry);
  FreeTopoGEN3D(rep);
}

}  // namespace

// ---- Exported operations -------------------------------------------------------------------

POINT3D* KillPoints(const POINT3D* points, int n, const int* indices, int count, int** map) {
  // The map has the form KillElements gives, with -1 for a removed point, and not the one
  // CompactPointsByMap writes.
  return static_cast<POINT3D*>(geokern::KillElements(points, n, indices, count, int(sizeof(POINT3D)), map));
}

// Removes the listed facets in two stages: first the list is shortened with old indices, then
// points that only removed facets used are compacted and the rest is renumbered.
void KillFacetsREP3D(GEN3D* shape, int** facets, int count) {
  if (!geokern::isShape(shape) || !facets || count <= 0) return;
  REP3D* t = geokern::removalTarget(shape);
  const int nf = t->numFacets;
  if (!geokern::isShape(t) || nf <= 0) return;
  geokern::Scratch<bool> removed(nf);
  const int listed = markReferencedFacets(t, facets, count, removed.get());
  // A request that would take all facets is refused and leaves the shape unchanged.
  if (listed == 0 || listed >= nf) return;
  // A kept facet without three distinct consecutive corners drops out with
  // the renumbering below; its points are judged as those of removed facets.
  geokern::forEachFacetOf(t, [&](int f, int, const int* c, int k) {
    if (!removed[f] && !keepsThreeCorners(c, k)) removed[f] = true;
  });
  const int np = t->numPts;
  geokern::Scratch<bool> used(np), keep(np);
  geokern::forEachFacetOf(t, [&](int f, int, const int* c, int k) {
    if (!removed[f])
      for (int j = 0; j < k; ++j)
        if (geokern::isPointIndex(t, c[j])) used[c[j]] = true;
  });
  geokern::Scratch<int> map(np);
  bool dropsPoints = false;
  for (int i = 0; i < np; ++i) map[i] = i;
  geokern::forEachFacetOf(t, [&](int f, int, const int* c, int k) {
    if (!removed[f]) return;
    for (int j = 0; j < k; ++j)
      if (geokern::isPointIndex(t, c[j]) && !used[c[j]]) {
        map[c[j]] = KILLED_POINT;
        dropsPoints = true;
      }
  });
  for (int i = 0; i < np; ++i) keep[i] = map[i] == i;

  int length = t->facetLen;
  int* list = geokern::KillFacetsInList(t->facets, nf, removed.get(), &length);
  geokern::Scratch<bool> kept(nf);
  int remaining = 0;
  for (int f = 0; f < nf; ++f) remaining += kept[f] = !removed[f];
  // This frees the old list, so the references passed in by the caller are invalid from here on.
  geokern::installFacets(t, list, remaining, length, kept.get(), nf);

  geokern::Scratch<int> newIndex(np);
  // When no point goes the map is still the identity, which resolvedIndex reads as unchanged
  // indices, so the steps below serve both cases.
  if (dropsPoints) compactPoints(t, map.get(), keep.get());
  resolvedIndices(map.get(), np, newIndex.get());
  geokern::EdgeTagCarry carry(t, newIndex.get(), np);
  // Facets can run out although the request spared some, when all the spared ones lacked three
  // distinct corners.
  if (t->numFacets > 0) {
    remapFacets(t, map.get(), np);
    geokern::rebuildEdgesCarryingTags(t, carry);
  } else {
    emptyEdges(t);
  }
  FreeTopoGEN3D(t);
  if (t != shape && t->numFacets > 0) UpdateSmoothREP3DByCtrl(shape);
}

void KillFacetsGEN3D(GEN3D* tree) {
  if (tree) killSelectedFacets(tree);
}

// Kills or replaces points in pairs of index and replacement. The map is settled first, including
// the points that fall with their facets, and then points, facets and edges are brought over to
// it.
void KillPtsREP3D(GEN3D* obj, const int* indices, const int* replacements, int count) {
  if (count <= 0 || !geokern::isRep(obj) || !indices || !replacements) return;
  if (obj->status & kStatusNurbs) return;
  REP3D* t = geokern::removalTarget(obj);
  if ((obj->status & kCtrlModes) && t == obj) return;
  const int n = t->numPts;
  if (n <= 0) return;
  geokern::Scratch<int> map(n);
  for (int i = 0; i < n; ++i) map[i] = i;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const int p = indices[i], r = replacements[i];
    // An invalid pair is skipped by itself and the others still count. When a point is listed
    // twice, its last valid pair decides.
    if (p < 0 || p >= n || (r != KILLED_POINT && (r < 0 || r >= n))) continue;
    map[p] = r;
    any = any || r != p;
  }
  if (!any) return;
  geokern::resolveReplacementChains(map.get(), n);
  // A facet left with fewer than three corners goes, and so do its other
  // corners when it is their only facet.
  if (t->numFacets > 0) {
    int** vertexFacets = GetTopologyREP3D(t, kTopoVertexFacets)->vertexFacets;
    geokern::forEachFacetOf(t, [&](int, int, const int* c, int k) {
      int alive = 0;
      // A replaced corner counts as alive. In a quad 0, 1, 2, 3 with 1 and 2 killed, two corners
      // are left, so 0 and 3 go too unless another facet uses them.
      for (int j = 0; j < k; ++j) alive += geokern::isPointIndex(t, c[j]) && map[c[j]] != KILLED_POINT;
      if (alive >= 3) return;
      for (int j = 0; j < k; ++j)
        if (geokern::isPointIndex(t, c[j]) && map[c[j]] != KILLED_POINT && vertexFacets[c[j]][0] < 2)
          map[c[j]] = KILLED_POINT;
    });
    // A point may be replaced by one that was killed just now; resolving again turns its entry
    // into KILLED_POINT as well.
    geokern::resolveReplacementChains(map.get(), n);
  }
  geokern::Scratch<bool> keep(n);
  for (int i = 0; i < n; ++i) keep[i] = map[i] == i;
  // Noted before the renumbering, which can bring the facet count to zero. The edge step must tell
  // a shape that lost its facets from one that had none.
  const bool hadFacets = t->numFacets > 0;
  compactPoints(t, map.get(), keep.get());
  geokern::Scratch<int> newIndex(n);
  resolvedIndices(map.get(), n, newIndex.get());
  geokern::EdgeTagCarry carry(t, newIndex.get(), n);
  if (hadFacets) remapFacets(t, map.get(), n);
  // Edges are rebuilt for curves and where facets remain, cleared when the last facet went, and
  // renumbered one by one for a shape that had edges alone.
  if (geokern::isCurve(t) || t->numFacets > 0)
    geokern::rebuildEdgesCarryingTags(t, carry);
  else if (hadFacets)
    emptyEdges(t);
  else
    remapWireEdges(t, newIndex.get(), n);
  FreeTopoGEN3D(t);
  if (gWindow && t->numPts > 0) Project_GEN3D(t);
  if (t != obj && t->numFacets > 0) UpdateSmoothREP3DByCtrl(obj);
}

void RemoveOnePoint(GEN3D* obj, int index) {
  const int killed = KILLED_POINT;
  KillPtsREP3D(obj, &index, &killed, 1);
}

void RemoveOnePointGEN3D(GEN3D* tree) {
  if (tree) removeSelectedPoints(tree);
}

void KillRedundantPtInFacets(GEN3D* tree) {
  if (tree) dropRepeatedCorners(tree);
}
