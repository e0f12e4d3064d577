// Copy of the selected part of a tree.
#include "geokern/array.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/object.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "model_internal.h"

namespace {

// Calls fn(facet index, address of its count word) for each facet.
template <class Fn>
void forEachFacetEntry(REP3D* rep, Fn fn) {
  // The list is flat: a count word, then that many point indices, then the next count. A triangle
  // and a quad give 3,a,b,c,4,d,e,f,g, so facetLen is 9 and the count words sit at 0 and 4.
  int* list = rep->facets;
  if (!list) return;
  for (int f = 0, at = 0; f < rep->numFacets && at < rep->facetLen; ++f) {
    const int k = list[at];
    // The count must leave room for its corners: with facetLen 9 and at 4, at most 4. A bad count
    // ends the walk, since the next entry can't be located.
    if (k < 0 || k > rep->facetLen - at - 1) return;
    fn(f, list + at);
    at += k + 1;
  }
}

bool facetSelected(REP3D* rep, int f) {
  // An absent or short tag array means unselected.
  const Occur& s = rep->facetOccur;
  return s.tags && f < s.count && (s.tags[f] & kTagSelected);
}

bool pointSelected(const REP3D* rep, int i) {
  const Occur& s = rep->ptOccur;
  return s.tags && i < s.count && (s.tags[i] & kTagSelected);
}

bool validCorner(const REP3D* rep, int i) { return i >= 0 && i < rep->numPts; }

// A new shape of the selected facets of obj (source of its name, colours,
// stamps and layer); null when none is selected.  With cut the facets leave
// obj.
GEN3D* copySelectedFacets(REP3D* obj, bool cut) {
  if (!HasSelectedOccur(&obj->facetOccur)) return nullptr;
  // Leftover work tags would pull unused points into the part.
  UnmarkAllOccurREP3D(obj, kOccurPoint, kTagWork);
  forEachFacetEntry(obj, [&](int f, int* entry) {
    if (!facetSelected(obj, f)) return;
    for (int j = 1; j <= entry[0]; ++j)
      if (validCorner(obj, entry[j])) MarkOccurREP3D(obj, kOccurPoint, entry[j], kTagWork);
  });

  REP3D* part = geokern::asRep(Init_GEN3D(kKindShape, obj));
  int* renumber = static_cast<int*>(Alloc(obj->numPts, sizeof(int)));
  // Old index to new index, in point order: if only points 1, 3 and 4 of six are used, renumber
  // becomes -1,0,-1,1,2,-1. The work tags are cleared on the way.
  for (int i = 0; i < obj->numPts; ++i) {
    renumber[i] = -1;
    if (!HasTagOccurREP3D(obj, kOccurPoint, i, kTagWork)) continue;
    renumber[i] = part->numPts++;
    UnmarkOccurREP3D(obj, kOccurPoint, i, kTagWork);
  }
  part->points = static_cast<POINT3D*>(Alloc(part->numPts, sizeof(POINT3D)));
  for (int i = 0; i < obj->numPts; ++i)
    if (renumber[i] >= 0) part->points[renumber[i]] = obj->points[i];

  int** entries = nullptr;
  int selected = 0;
  // No single facet has more corners than the whole list has words, so one buffer serves them all.
  int* corners = static_cast<int*>(Alloc(obj->facetLen, sizeof(int)));
  forEachFacetEntry(obj, [&](int f, int* entry) {
    if (!facetSelected(obj, f)) return;
    int k = 0;
    for (int j = 1; j <= entry[0]; ++j)
      if (validCorner(obj, entry[j])) corners[k++] = renumber[entry[j]];
    Cree_facette_forme(part, k, corners);
    // These addresses point into obj's own facet list, which must stay in place until the cut
    // below has used them.
    entries = static_cast<int**>(Realloc(entries, (selected + 1) * int(sizeof(int*))));
    entries[selected++] = entry;
  });
  Free(corners);
  Free(renumber);

  // Replaces the edges gathered facet by facet with the unique sides, dropping the self-edge that
  // a one-corner facet adds.
  Cree_aretes_forme(part);
  part->proj = static_cast<PROJ_POINT*>(Alloc(part->numPts, sizeof(PROJ_POINT)));
  if (cut && selected > 0) KillFacetsREP3D(obj, entries, selected);
  Free(entries);
  return part;
}

// Selected points in point order as a new curve; null for fewer than two.
GEN3D* copySelectedPoints(REP3D* obj) {
  int count = 0;
  for (int i = 0; i < obj->numPts; ++i) count += pointSelected(obj, i) ? 1 : 0;
  if (count < 2) return nullptr;
  GEN3D* curve = Init_GEN3D(kKindCurve, obj);
  // Cree_point_forme reuses an equal point, so coincident selected points merge and the curve can
  // end up with fewer than count.
  for (int i = 0; i < obj->numPts; ++i)
    if (pointSelected(obj, i)) Cree_point_forme(curve, &obj->points[i]);
  // Runs last because the edges follow from the final point count and the curve's open status.
  Cree_aretes_courbe(curve);
  return curve;
}

GEN3D* copySmoothedPart(REP3D* obj, bool cut) {
  if (!geokern::isRep(obj->ctrl) || !obj->ctrlInfo) return nullptr;
  GEN3D* part = copySelectedFacets(geokern::asRep(obj->ctrl), cut);
  if (!part) return nullptr;
  // The cut changed the control mesh, so the smoothed object must follow it.
  if (cut) UpdateGEN3DByCtrl(obj, kCtrlTopologyChanged);
  const SMOOTHING* info = static_cast<const SMOOTHING*>(obj->ctrlInfo);
  GEN3D* smoothed =
      NewMeshSmoothREP3D(part, info->scheme & ~kSmoothMeshSource, info->levels, info->param1, info->param2);
  // On failure the part still belongs to this function.
  if (!smoothed) {
    Free_GEN3D(part);
    return nullptr;
  }
  FreeSmoothCacheGEN3D(smoothed);
  return smoothed;
}

bool isPlainRep(const GEN3D* obj) {
  return geokern::isRep(obj) && !(obj->status & (kStatusNurbs | kCtrlModes));
}

}  // namespace

GEN3D* CopyPartGEN3D(GEN3D* tree, bool cut) {
  if (!tree) return nullptr;
  if (geokern::isGroup(tree)) {
    ARRAY parts = nullptr;
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next) parts = arrayAddEntry(parts, CopyPartGEN3D(c, cut));
    GEN3D* group = parts ? Group_GEN3D(parts, false) : nullptr;
    Free(parts);
    return group;
  }
  if (geokern::isRep(tree) && (tree->status & kCtrlSmoothing)) return copySmoothedPart(geokern::asRep(tree), cut);
  // Copied whole, whatever is selected, and cut has no effect.
  if (!isPlainRep(tree)) return Copy_GEN3D(tree);
  REP3D* rep = geokern::asRep(tree);
  // A point selection takes precedence over facets, even when it yields null, and leaves the
  // source uncut.
  if (HasSelectedOccur(&rep->ptOccur)) return copySelectedPoints(rep);
  return copySelectedFacets(rep, cut);
}
