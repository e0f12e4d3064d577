// Shape statistics and the cleaned copy: the survey of coincident points and
// facet types, the cleaned copy that merges coincident points and drops what
// collapses or repeats, the removal of unused points in place, and two small
// comparisons of point sets and facet lists.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/meshclean.h"
#include "geokern/meshedit.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_mesh.h"
#include "meshclean_internal.h"

namespace {

constexpr int kLargeFacet = 4;
// CleanUp_forme flag bits.
constexpr int kKeepDegenerate = 1;
constexpr int kEdgesFromFacets = 2;

bool isSurveyed(const GEN3D* obj) { return geokern::isRep(obj) && !(obj->status & kStatusNurbs); }

GEN3D* plainCopy(GEN3D* obj) {
  GEN3D* copy = Copy_GEN3D(obj);
  copy->next = nullptr;
  return copy;
}

struct PointGroups {
  int points = 0;
  int groups = 0;
};

// Points are coincident within kEpsilon, or, in a point set smaller than a
// unit, within kEpsilon of its own size: a small object keeps the detail a
// large one keeps.  Zero for a set of one point.
double mergeTolerance(const POINT3D* points, int n) {
  BOX box;
  Limites_3D_liste(&box, points, n);
  const double dx = double(box.xmax) - box.xmin, dy = double(box.ymax) - box.ymin, dz = double(box.zmax) - box.zmin;
  return kEpsilon * std::min(1.0, std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The points in the order of Compare_POINT3D_xx at the tolerance (that of
// Compare_POINT3D at kEpsilon).
POINT3D** sortedAt(POINT3D* points, int n, double tol) {
  if (tol >= kEpsilon) return GetSortedPOINT3D(points, n);
  auto** sorted = static_cast<POINT3D**>(Alloc(n, int(sizeof(POINT3D*))));
  for (int i = 0; i < n; ++i) sorted[i] = points + i;
  geokern::safeMergeSort(sorted, n, [tol](const POINT3D* a, const POINT3D* b) { return Compare_POINT3D_xx(a, b, tol) < 0; });
  return sorted;
}

// Equal within tol; points exactly equal always are.
bool coincide(const POINT3D* a, const POINT3D* b, double tol) {
  if (tol >= kEpsilon) return Egal_POINT3D(a, b);
  return (a->x == b->x && a->y == b->y && a->z == b->z) || Egal_POINT3D_xx(a, b, tol);
}

// Groups of coincident points: reps[i] (n entries) is the representative of
// a later member of a group, -1 for every other point.  A point joins the
// open group only when it equals the group's representative, so a group
// never drifts beyond the tolerance along a chain of neighbours.
PointGroups groupCommonPoints(POINT3D* points, int n, int* reps) {
  PointGroups g;
  for (int i = 0; i < n; ++i) reps[i] = -1;
  if (n < 2) return g;
  const double tol = mergeTolerance(points, n);
  POINT3D** sorted = sortedAt(points, n, tol);
  const POINT3D* head = sorted[0];
  bool open = false;
  for (int i = 1; i < n; ++i) {
    if (!coincide(head, sorted[i], tol)) {
      head = sorted[i];
      open = false;
      continue;
    }
    if (!open) {
      ++g.groups;
      ++g.points;
      open = true;
    }
    ++g.points;
    reps[sorted[i] - points] = int(head - points);
  }
  Free(sorted);
  return g;
}

struct FacetCounts {
  int large = 0;
  int degenerate = 0;
  int nonPlanar = 0;
};

// Counts the facet types; the flag arrays (one per facet) are optional.
FacetCounts surveyFacets(const REP3D* rep, uint8_t* degenerate, uint8_t* nonPlanar) {
  FacetCounts c;
  geokern::forEachFacetOf(rep, [&](int f, int at, const int*, int k) {
    if (k > kLargeFacet) ++c.large;
    const int type = TypeFacette(rep->points, rep->facets + at);
    if (type == kFacetDegenerate) {
      ++c.degenerate;
      if (degenerate) degenerate[f] = 1;
    } else if (type == kFacetWarped) {
      ++c.nonPlanar;
      if (nonPlanar) nonPlanar[f] = 1;
    }
  });
  return c;
}

// dst receives src's tag bytes of the kept elements (oldCount entries of
// keep), newCount bytes, counts recounted; nothing when src is not in use.
void copyKeptTags(Occur* dst, const Occur& src, const bool* keep, int oldCount, int newCount) {
  if (!src.tags || src.count <= 0 || newCount <= 0) return;
  AllocOccur(dst, newCount);
  for (int i = 0, w = 0; i < oldCount && w < newCount; ++i)
    if (keep[i]) dst->tags[w++] = i < src.count ? src.tags[i] : 0;
  ReallocOccur(dst, newCount);
}

// The cleaned copy's point numbering: representatives and lone points in
// order, later members onto their representative's new index.
int numberPoints(const int* reps, int n, int* newIndex, bool* keep) {
  int w = 0;
  for (int i = 0; i < n; ++i) {
    keep[i] = reps[i] < 0;
    if (keep[i]) newIndex[i] = w++;
  }
  for (int i = 0; i < n; ++i)
    if (!keep[i]) newIndex[i] = newIndex[reps[i]];
  return w;
}

// The kept points; a merged point carries the union of the tags of the
// points merged into it.
void copyPoints(const REP3D* src, REP3D* out, const bool* keep, const int* newIndex, int kept) {
  out->numPts = kept;
  out->points = static_cast<POINT3D*>(Alloc(kept, int(sizeof(POINT3D))));
  for (int i = 0, w = 0; i < src->numPts; ++i)
    if (keep[i]) out->points[w++] = src->points[i];
  out->proj = static_cast<PROJ_POINT*>(Alloc(kept, int(sizeof(PROJ_POINT))));
  const Occur& tags = src->ptOccur;
  if (!tags.tags || tags.count <= 0) return;
  AllocOccur(&out->ptOccur, kept);
  for (int i = 0; i < src->numPts && i < tags.count; ++i) out->ptOccur.tags[newIndex[i]] |= tags.tags[i];
  ReallocOccur(&out->ptOccur, kept);
}

// The undirected sides of a facet list, for lookup.
class SideSet {
 public:
  explicit SideSet(const REP3D* rep) : keys_(rep->facetLen) {
    geokern::forEachFacetOf(rep, [&](int, int, const int* c, int k) {
      for (int j = 0; j < k; ++j)
        if (c[j] != c[(j + 1) % k]) keys_[n_++] = key(c[j], c[(j + 1) % k]);
    });
    geokern::safeMergeSort(keys_.get(), n_, [](uint64_t a, uint64_t b) { return a < b; });
  }
  bool has(int a, int b) const {
    const uint64_t k = key(a, b);
    int l = 0, h = n_;
    while (l < h) {
      const int m = (l + h) / 2;
      if (keys_[m] < k)
        l = m + 1;
      else
        h = m;
    }
    return l < n_ && keys_[l] == k;
  }

 private:
  static uint64_t key(int a, int b) {
    const uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
    return (uint64_t(lo) << 32) | hi;
  }
  geokern::Scratch<uint64_t> keys_;
  int n_ = 0;
};

// The source's edges mapped to the new numbering: an edge whose ends merge
// goes, and of the edges that become equal only the last in sorted order
// stays; with facets, only the edges that are sides of the cleaned facets
// stay.  Tags follow.
void mapEdges(const REP3D* src, REP3D* out, const int* reps, const int* newIndex) {
  const int m = src->numEdges, n = src->numPts;
  if (m <= 0) return;
  geokern::Scratch<bool> inGroup(n);
  for (int i = 0; i < n; ++i)
    if (reps[i] >= 0) inGroup[i] = inGroup[reps[i]] = true;
  geokern::Scratch<EDGE> mapped(m);
  geokern::Scratch<bool> removed(m);
  geokern::Scratch<int> collected(m);
  int c = 0;
  for (int e = 0; e < m; ++e) {
    const int a = src->edges[e].first, b = src->edges[e].second;
    if (a < 0 || a >= n || b < 0 || b >= n || newIndex[a] == newIndex[b]) {
      removed[e] = true;
      continue;
    }
    mapped[e] = EDGE{newIndex[a], newIndex[b]};
    if (!inGroup[a] && !inGroup[b]) continue;
    if (mapped[e].first < mapped[e].second) mapped[e] = EDGE{mapped[e].second, mapped[e].first};
    collected[c++] = e;
  }
  const EDGE* edges = mapped.get();
  geokern::safeMergeSort(collected.get(), c, [edges](int x, int y) { return Compare_EDGE(&edges[x], &edges[y]) < 0; });
  for (int i = 0; i + 1 < c; ++i)
    if (Egal_EDGE(&edges[collected[i]], &edges[collected[i + 1]])) removed[collected[i]] = true;
  // Edges of facets that went do not stay behind as wires.
  if (out->numFacets > 0) {
    const SideSet sides(out);
    for (int e = 0; e < m; ++e)
      if (!removed[e] && !sides.has(edges[e].first, edges[e].second)) removed[e] = true;
  }
  int count = 0;
  out->edges = geokern::KillEdgesInList(edges, m, removed.get(), &count);
  out->numEdges = count;
  geokern::Scratch<bool> keep(m);
  for (int e = 0; e < m; ++e) keep[e] = !removed[e];
  copyKeptTags(&out->edgeOccur, src->edgeOccur, keep.get(), m, count);
}

// The facets mapped to the new numbering: a corner equal to the one written
// before it goes, and so do trailing corners equal to the first; a facet
// survives with more than 2 corners whose first three differ.  Degenerate
// facets are left out unless kept.  Tags follow.
void mapFacets(const REP3D* src, REP3D* out, const int* newIndex, const uint8_t* degenerate, bool keepDegenerate) {
  if (src->facetLen <= 0) return;
  const int nf = src->numFacets;
  geokern::Scratch<int> list(src->facetLen);
  geokern::Scratch<bool> keep(nf);
  int w = 0, count = 0;
  geokern::forEachFacetOf(src, [&](int f, int, const int* c, int k) {
    if (degenerate[f] && !keepDegenerate) return;
    const int head = w++;
    int n = 0;
    for (int j = 0; j < k; ++j) {
      if (!geokern::isPointIndex(src, c[j])) continue;
      const int v = newIndex[c[j]];
      if (n > 0 && list[w - 1] == v) continue;
      if (j == k - 1 && c[j] == c[0]) continue;
      list[w++] = v;
      ++n;
    }
    // A last corner merged into the first would leave a side of no length.
    while (n > 1 && list[w - 1] == list[head + 1]) {
      --w;
      --n;
    }
    const int* p = list.get() + head + 1;
    if (n <= 2 || p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) {
      w = head;
      return;
    }
    list[head] = n;
    keep[f] = true;
    ++count;
  });
  if (count == 0) return;
  out->facets = geokern::copyInts(list.get(), w);
  out->numFacets = count;
  out->facetLen = w;
  copyKeptTags(&out->facetOccur, src->facetOccur, keep.get(), nf, count);
}

// *plain tells whether nothing needed cleaning and the copy is the source's
// as it stands.
GEN3D* cleanedCopy(GEN3D* obj, int flags, bool* plain) {
  *plain = true;
  REP3D* src = geokern::asRep(obj);
  const int n = src->numPts;
  if (n <= 0 || !src->points) return plainCopy(obj);
  geokern::Scratch<int> reps(n);
  const PointGroups groups = groupCommonPoints(src->points, n, reps.get());
  geokern::Scratch<uint8_t> degenerate(src->numFacets > 0 ? src->numFacets : 1);
  const FacetCounts facets = geokern::isShape(obj) ? surveyFacets(src, degenerate.get(), nullptr) : FacetCounts{};
  if (groups.groups == 0 && facets.degenerate == 0) return plainCopy(obj);
  *plain = false;
  if (groups.groups == 1 && groups.points == n) return nullptr;

  REP3D* out = geokern::asRep(Init_GEN3D(kKindShape, obj));
  if (geokern::isCurve(obj)) {
    dataSetGEN3DStatus(out, kKindCurve, true);
    dataSetGEN3DStatus(out, kStatusOpen, (obj->status & kStatusOpen) != 0);
  }
  geokern::Scratch<int> newIndex(n);
  geokern::Scratch<bool> keep(n);
  const int kept = numberPoints(reps.get(), n, newIndex.get(), keep.get());
  copyPoints(src, out, keep.get(), newIndex.get(), kept);
  mapFacets(src, out, newIndex.get(), degenerate.get(), (flags & kKeepDegenerate) != 0);
  if (!(flags & kEdgesFromFacets)) mapEdges(src, out, reps.get(), newIndex.get());
  if (flags & kEdgesFromFacets) {
    const geokern::EdgeTagCarry carry(src, newIndex.get(), n);
    geokern::rebuildEdgesCarryingTags(out, carry);
  }
  Update_Box_GEN3D(out);
  return out;
}

GEN3D* cleanObject(GEN3D* obj, int flags) {
  if (geokern::isGroup(obj)) {
    GEN3D* first = nullptr;
    GEN3D** link = &first;
    for (GEN3D* c = geokern::asGroup(obj)->child; c; c = c->next)
      if (GEN3D* r = cleanObject(c, flags)) {
        r->next = nullptr;
        *link = r;
        link = &r->next;
      }
    if (!first) return nullptr;
    GROUP3D* group = geokern::asGroup(Init_GEN3D(kKindGroup, obj));
    group->child = first;
    Update_Box_GEN3D(group);
    return group;
  }
  if (!isSurveyed(obj)) return plainCopy(obj);
  bool plain = false;
  GEN3D* cleaned = cleanedCopy(obj, flags, &plain);
  if (!cleaned) return nullptr;
  // An empty cleaned copy gives way to a plain copy, which this one already
  // is: a second would cost a whole object's set-up for nothing.
  if (plain) return cleaned;
  const REP3D* r = geokern::asRep(cleaned);
  const bool empty = r->numPts == 0 || r->numEdges == 0 || (geokern::isShape(cleaned) && r->numFacets == 0);
  if (!empty) return cleaned;
  Free_GEN3D(cleaned);
  return plainCopy(obj);
}

void addCommonPoints(GEN3D* node, infos_forme* info) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) addCommonPoints(c, info);
    return;
  }
  if (!isSurveyed(node) || geokern::asRep(node)->numPts <= 0) return;
  REP3D* rep = geokern::asRep(node);
  info->representatives = static_cast<int*>(Alloc(rep->numPts, int(sizeof(int))));
  const PointGroups g = groupCommonPoints(rep->points, rep->numPts, info->representatives);
  info->commonPoints += g.points;
  info->commonGroups += g.groups;
  Free(info->representatives);
  info->representatives = nullptr;
}

// Whether two facets sharing an edge are coplanar.
bool hasCoplanarNeighbours(REP3D* rep) {
  TOPOLOGY* t = GetTopologyREP3D(rep, kTopoEdgeFacets);
  if (!t || !t->facetEdges || !t->edgeFacets) return false;
  int** facets = Cree_tab_Facettes(rep);
  bool found = false;
  for (int f = 0; f < rep->numFacets && !found; ++f) {
    const int* row = t->facetEdges[f];
    for (int j = 1; j <= row[0] && !found; ++j) {
      const int e = row[j];
      if (e < 0 || e >= rep->numEdges || t->edgeFacets[e][0] != 2) continue;
      const int g = t->edgeFacets[e][1] == f ? t->edgeFacets[e][2] : t->edgeFacets[e][1];
      found = CoplanarFacet(rep->points, facets[f], rep->points, facets[g]) != 0;
    }
  }
  Free(facets);
  return found;
}

void addFacetCounts(GEN3D* node, infos_forme* info) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) addFacetCounts(c, info);
    return;
  }
  if (!isSurveyed(node) || geokern::asRep(node)->numFacets <= 0) return;
  REP3D* rep = geokern::asRep(node);
  Free(info->degenerateFlags);
  Free(info->nonPlanarFlags);
  info->degenerateFlags = static_cast<uint8_t*>(Alloc(rep->numFacets, 1));
  info->nonPlanarFlags = static_cast<uint8_t*>(Alloc(rep->numFacets, 1));
  const FacetCounts c = surveyFacets(rep, info->degenerateFlags, info->nonPlanarFlags);
  info->largeFacets += c.large;
  info->degenerateFacets += c.degenerate;
  info->nonPlanarFacets += c.nonPlanar;
  info->coplanarNeighbours = hasCoplanarNeighbours(rep) ? 1 : 0;
}

void removeAlonePoints(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) removeAlonePoints(c);
    return;
  }
  if (geokern::isRep(node)) RemoveUnusedVerticesREP3D(node);
}

}  // namespace

infos_forme* Init_infos_forme(infos_forme* info) {
  if (info) *info = infos_forme{};
  return info;
}

void Libere_infos_forme(infos_forme* info) {
  if (!info) return;
  Free(info->nonPlanarFlags);
  Free(info->representatives);
  Free(info->degenerateFlags);
  Free(info->reservedArray);
  info->nonPlanarFlags = info->degenerateFlags = nullptr;
  info->representatives = nullptr;
  info->reservedArray = nullptr;
}

void InfoCommonPoints(GEN3D* tree, infos_forme* info) {
  if (tree && info) addCommonPoints(tree, info);
}

void InfoFacets(GEN3D* tree, infos_forme* info) {
  if (tree && info) addFacetCounts(tree, info);
}

POINT3D** GetSortedPOINT3D(POINT3D* points, int n) {
  if (!points || n <= 0) return nullptr;
  auto** sorted = static_cast<POINT3D**>(Alloc(n, int(sizeof(POINT3D*))));
  for (int i = 0; i < n; ++i) sorted[i] = points + i;
  geokern::safeMergeSort(sorted, n, [](const POINT3D* a, const POINT3D* b) { return Compare_POINT3D(a, b) < 0; });
  return sorted;
}

GEN3D* CleanUp_forme(GEN3D* obj, int flags) { return obj ? cleanObject(obj, flags) : nullptr; }

void CleanAlonePtsGEN3D(GEN3D* tree) {
  if (tree) removeAlonePoints(tree);
}

bool Correspond_forme(REP3D* a, REP3D* b, POINT3D** sortedA, POINT3D** sortedB) {
  if (!a || !b) return false;
  const int na = a->numPts, nb = b->numPts;
  POINT3D** sa = sortedA ? sortedA : GetSortedPOINT3D(a->points, na);
  POINT3D** sb = sortedB ? sortedB : GetSortedPOINT3D(b->points, nb);
  bool all = true;
  for (int j = 0, i = 0; j < nb && all; ++j, ++i) {
    while (i < na && !Egal_POINT3D(sa[i], sb[j])) ++i;
    all = i < na;
  }
  if (!sortedA) Free(sa);
  if (!sortedB) Free(sb);
  return all;
}

void CanoniseFacettesForme(REP3D* shape, int** oldList, int* oldLength) {
  if (!shape || !oldList || !oldLength) return;
  *oldList = shape->facets;
  *oldLength = shape->facetLen;
  if (!shape->facets || shape->facetLen <= 0) return;
  int* list = static_cast<int*>(Alloc(shape->facetLen, int(sizeof(int))));
  int w = 0;
  geokern::forEachFacetOf(shape, [&](int, int, const int* c, int k) {
    const int head = w++;
    for (int j = 0; j < k; ++j)
      if (c[j] != c[(j + k - 1) % k]) list[w++] = c[j];
    // A facet of one repeated corner keeps it once.
    if (w == head + 1 && k > 0) list[w++] = c[0];
    list[head] = w - head - 1;
  });
  shape->facets = list;
  shape->facetLen = w;
  FreeTopoGEN3D(shape);
}
