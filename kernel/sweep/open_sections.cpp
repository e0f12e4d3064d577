// Open sections and capping.  The open borders of the shapes of a tree are
// found as curves tagged with the leaf they come from; closing one works on
// a copy of that leaf (a facet through the border, or a patch closed over
// its frontier), reopening removes the cap again (or takes back the patch
// as it was, from the retired list).  A derived extrusion or sweep records
// which of its ends are capped, so that regeneration keeps its caps.
#include <algorithm>
#include <vector>

#include "geokern/binding.h"
#include "geokern/borders.h"
#include "geokern/bounds.h"
#include "geokern/control.h"
#include "geokern/facet_walk.h"
#include "geokern/group.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_knots.h"
#include "geokern/objgeom.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/projection.h"
#include "geokern/skin.h"
#include "geokern/smooth.h"
#include "geokern/sweep.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "geokern/window.h"
#include "layer_model.h"

namespace {

constexpr int kFrontiers = 4;
constexpr int kCapBoth = kSkinCapFirst | kSkinCapLast;

// Patch copies as they were before one of their frontiers was closed, the
// last filed last.
ARRAY gRetired = nullptr;

void freeRetired() {
  Free_Array_GEN3D(gRetired);
  Free(gRetired);
  gRetired = nullptr;
}

const REP3D* repOf(const GEN3D* obj) { return static_cast<const REP3D*>(obj); }
bool isPatch(const GEN3D* obj) { return geokern::isShape(obj) && (obj->status & kStatusNurbs) && repOf(obj)->nurbs; }
bool isSmoothed(const GEN3D* obj) { return geokern::isRep(obj) && (obj->status & kCtrlSmoothing) && repOf(obj)->ctrl; }

int leafOf(const GEN3D* section) { return repOf(section)->uDisc; }

bool degenerate(const REP3D* c) {
  for (int i = 1; i < c->numPts; ++i)
    if (!Egal_POINT3D(&c->points[i], &c->points[0])) return false;
  return true;
}

// Which frontiers of a patch are no open border: the seam of a closed
// direction and the collapsed rows or columns across it.
std::vector<bool> droppedFrontiers(const PATCH_NURBS* p) {
  std::vector<bool> drop(kFrontiers, false);
  if (Egalite_U0_U1(p)) {
    const int collapsed = Frontieres_Degenerees(p, kFirstRow | kLastRow);
    drop[2] = collapsed & kFirstRow;
    drop[3] = collapsed & kLastRow;
    drop[0] = drop[1] = true;
  }
  if (Egalite_V0_V1(p)) {
    const int collapsed = Frontieres_Degenerees(p, kFirstColumn | kLastColumn);
    drop[0] = drop[0] || (collapsed & kFirstColumn);
    drop[1] = drop[1] || (collapsed & kLastColumn);
    drop[2] = drop[3] = true;
  }
  return drop;
}

ARRAY sectionsOfLeaf(GEN3D* leaf, int index) {
  if (!geokern::isShape(leaf)) return nullptr;
  GEN3D* source = isSmoothed(leaf) ? geokern::asRep(leaf)->ctrl : leaf;
  ARRAY borders = Cree_ligne3d_bord(source, nullptr, 0);
  const bool patch = isPatch(source);
  const std::vector<bool> drop = patch ? droppedFrontiers(static_cast<PATCH_NURBS*>(geokern::asRep(source)->nurbs))
                                       : std::vector<bool>(kFrontiers, false);
  ARRAY kept = nullptr;
  for (int i = 0; i < arraySize(borders); ++i) {
    REP3D* c = static_cast<REP3D*>(borders[i]);
    const bool dropped = (!(c->status & kStatusNurbs) && degenerate(c)) || (patch && i < kFrontiers && drop[size_t(i)]);
    if (dropped) {
      Free_GEN3D(c);
      continue;
    }
    c->uDisc = index;
    if (patch) c->gridRow = i;
    kept = arrayAddEntry(kept, c);
  }
  Free(borders);
  return kept;
}

void collectSections(GEN3D* node, int& leaf, ARRAY& out) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) collectSections(c, leaf, out);
    return;
  }
  ++leaf;
  ARRAY found = sectionsOfLeaf(node, leaf);
  out = arrayAddArray(out, found);
  Free(found);
}

GEN3D* plainCopy(GEN3D* tree) { return geokern::detachedCopy(tree); }

void reproject(GEN3D* obj) {
  if (gWindow) Project_GEN3D(obj);
}

// The leaf a section names, when it is a curve or shape of the tree.
GEN3D* leafNamed(GEN3D* tree, const GEN3D* section) {
  const int n = leafOf(section);
  if (!geokern::isGroup(tree)) return n == 0 && geokern::isRep(tree) ? tree : nullptr;
  GEN3D* leaf = findREP3DbyIndex(tree, n);
  return geokern::isRep(leaf) ? leaf : nullptr;
}

// The tree with its leaf replaced by result (which it takes over).
GEN3D* rebuilt(GEN3D* tree, GEN3D* result, const GEN3D* section) {
  if (!geokern::isGroup(tree)) return result;
  GEN3D* out = dataReplaceREP3DinGroup(tree, result, leafOf(section));
  return out ? out : result;
}

GEN3D* closePatch(GEN3D* leaf, const REP3D* section) {
  GEN3D* before = geokern::detachedCopy(leaf);
  int sides[kFrontiers] = {0, 0, 0, 0};
  if (section->gridRow >= 0 && section->gridRow < kFrontiers) sides[section->gridRow] = 1;
  const auto* p = static_cast<PATCH_NURBS*>(geokern::asRep(before)->nurbs);
  GEN3D* result = nullptr;
  if (bool(Egalite_U0_U1(p)) != bool(Egalite_V0_V1(p)))
    result = Fermer_Patch_REP3D(before, sides[0], sides[1], sides[2], sides[3]);
  if (!result) result = geokern::detachedCopy(before);
  gRetired = arrayAddEntry(gRetired, before);
  Update_Box_GEN3D(result);
  return result;
}

GEN3D* closeOpenCurve(GEN3D* leaf) {
  GEN3D* copy = geokern::detachedCopy(leaf);
  REP3D* c = geokern::asRep(copy);
  if (c->numEdges > 0) {
    const EDGE closing{c->edges[c->numEdges - 1].second, c->edges[0].first};
    c->edges = static_cast<EDGE*>(Realloc(c->edges, (c->numEdges + 1) * int(sizeof(EDGE))));
    c->edges[c->numEdges++] = closing;
    if (c->edgeOccur.count > 0) ReallocOccur(&c->edgeOccur, c->numEdges);
    FreeTopoGEN3D(copy);
  }
  copy->status &= ~kStatusOpen;
  return copy;
}

GEN3D* capWithFacet(GEN3D* leaf, const REP3D* section) {
  GEN3D* copy = geokern::detachedCopy(leaf);
  if (geokern::isCurve(copy)) {
    Libere_nurbs(copy);
    dataSetGEN3DStatus(copy, kKindCurve, false);
  }
  const bool smoothed = isSmoothed(copy);
  GEN3D* target = smoothed ? geokern::asRep(copy)->ctrl : copy;
  FreeTopoGEN3D(target);
  dataAddFaceInRep3D(target, section->points, 0, section->numPts);
  Orient_Facets_GEN3D(target, 0, nullptr);
  if (geokern::isShape(target)) {
    CloseExtrudeREP3D(geokern::asRep(target), 1);
    CloseSweepREP3D(geokern::asRep(target), 1);
  }
  if (smoothed) UpdateGEN3DByCtrl(copy, kCtrlTopologyChanged);
  return copy;
}

// A copy of the leaf with the section closed.
GEN3D* closeSection(GEN3D* leaf, const REP3D* section) {
  GEN3D* result = nullptr;
  if (isPatch(leaf)) result = closePatch(leaf, section);
  else if (geokern::isCurve(leaf) && (leaf->status & kStatusOpen)) result = closeOpenCurve(leaf);
  else result = capWithFacet(leaf, section);
  reproject(result);
  return result;
}

// Position (in ints) of every facet's count word.
std::vector<int> facetStarts(const REP3D* r) {
  std::vector<int> starts;
  geokern::forEachFacetOf(r, [&](int, int at, const int*, int) { starts.push_back(at); });
  return starts;
}

// The cap mode of a derived extrusion or sweep: the record's field, when
// the object carries the mode and the record.
int* capModeOf(REP3D* obj, uint32_t mode) {
  if (!obj || !(obj->status & mode) || !obj->ctrlInfo) return nullptr;
  if (mode == kCtrlExtrusion) return &static_cast<EXTRUDE_INFO*>(obj->ctrlInfo)->mode;
  return &static_cast<SWEEP_INFO*>(obj->ctrlInfo)->capMode;
}

// Drops the last facet, found by its own count word (a cap that welded
// repeated points is shorter than its section).
void dropLastFacet(REP3D* r) {
  const std::vector<int> starts = facetStarts(r);
  if (starts.empty()) return;
  r->numFacets = int(starts.size()) - 1;
  r->facetLen = starts.back();
}

// Removes the last cap: the last facet, and for a derived object capped at
// both ends the one before; a closed curve made a shape by its cap becomes
// a curve again.
void removeCaps(GEN3D* copy) {
  GEN3D* target = isSmoothed(copy) ? geokern::asRep(copy)->ctrl : copy;
  REP3D* r = geokern::asRep(target);
  if (r->numFacets <= 0 || !r->facets) return;
  FreeTopoGEN3D(target);
  dropLastFacet(r);
  if (r->numFacets == 0) {
    Free(r->facets);
    r->facets = nullptr;
    r->facetLen = 0;
    dataSetGEN3DStatus(target, kKindCurve, true);
  } else {
    int* capMode = capModeOf(r, kCtrlExtrusion);
    if (!capMode) capMode = capModeOf(r, kCtrlSweep);
    if (capMode) {
      if ((*capMode & kCapBoth) == kCapBoth) dropLastFacet(r);
      *capMode = 0;
    }
    r->facets = static_cast<int*>(Realloc(r->facets, r->facetLen * int(sizeof(int))));
  }
  if (r->facetOccur.count > 0) ReallocOccur(&r->facetOccur, r->numFacets);
  if (target != copy) UpdateGEN3DByCtrl(copy, kCtrlTopologyChanged);
}

GEN3D* lastOf(ARRAY a) { return static_cast<GEN3D*>(a[arraySize(a) - 1]); }

GEN3D* closeAllOf(GEN3D* node, ARRAY open, int& leaf) {
  if (geokern::isGroup(node)) {
    ARRAY results = nullptr;
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) results = arrayAddEntry(results, closeAllOf(c, open, leaf));
    GEN3D* g = results ? Group_GEN3D(results, false) : plainCopy(node);
    Free(results);
    return g;
  }
  const int index = leaf++;
  GEN3D* current = plainCopy(node);
  if (!geokern::isRep(node)) return current;
  for (int i = 0; i < arraySize(open); ++i) {
    const REP3D* s = static_cast<const REP3D*>(open[i]);
    if (s->uDisc != index) continue;
    GEN3D* next = closeSection(current, s);
    Free_GEN3D(current);
    current = next;
  }
  return current;
}

// Swaps the last two facets whole (and their tags).
void swapLastTwoFacets(REP3D* r) {
  std::vector<int> starts = facetStarts(r);
  if (starts.size() < 2) return;
  const int a = starts[starts.size() - 2], b = starts.back();
  std::rotate(r->facets + a, r->facets + b, r->facets + r->facetLen);
  if (r->facetOccur.count == r->numFacets && r->numFacets >= 2)
    std::swap(r->facetOccur.tags[r->numFacets - 2], r->facetOccur.tags[r->numFacets - 1]);
  FreeTopoGEN3D(r);
}

void recordCap(REP3D* obj, uint32_t mode, int type) {
  int* m = capModeOf(obj, mode);
  if (!m) return;
  if (type == 2) {
    *m = kCapBoth;
    return;
  }
  if (type != 1) return;
  if (*m & kSkinCapFirst) {
    *m |= kSkinCapLast;
  } else if (*m & kSkinCapLast) {
    // The new cap closes the first section: it goes before the last one's.
    swapLastTwoFacets(obj);
    *m |= kSkinCapFirst;
  } else {
    const std::vector<int> starts = facetStarts(obj);
    if (starts.empty()) return;
    const int* f = obj->facets + starts.back();
    *m = std::find(f + 1, f + 1 + f[0], 0) != f + 1 + f[0] ? kSkinCapFirst : kSkinCapLast;
  }
}

}  // namespace

ARRAY getOpenSections(GEN3D* tree, char) {
  freeRetired();
  ARRAY out = nullptr;
  int leaf = -1;
  if (tree) collectSections(tree, leaf, out);
  return out;
}

GEN3D* closeNearestSection(GEN3D* tree, ARRAY* open, ARRAY* closed, const int* screenPoint) {
  if (!tree) return nullptr;
  if (!open || !closed || !*open || !screenPoint) return plainCopy(tree);
  GEN3D* nearest = nullptr;
  double best = kFloatBig;
  for (int i = 0; i < arraySize(*open); ++i) {
    GEN3D* s = static_cast<GEN3D*>((*open)[i]);
    POINT3D c;
    GC_GEN3D(&c, s);
    PROJ_POINT p;
    Project_POINT3D(&p, &c);
    const int at[2] = {p.x, p.y};
    const double d = Distance2D(at, screenPoint);
    if (d < best) {
      best = d;
      nearest = s;
    }
  }
  GEN3D* leaf = nearest ? leafNamed(tree, nearest) : nullptr;
  if (!leaf) return plainCopy(tree);
  GEN3D* result = rebuilt(tree, closeSection(leaf, geokern::asRep(nearest)), nearest);
  *open = arraySubEntry(*open, nearest);
  *closed = arrayAddEntry(*closed, nearest);
  return result;
}

GEN3D* uncloseLastSection(GEN3D* tree, ARRAY* open, ARRAY* closed) {
  if (!tree) return nullptr;
  if (!open || !closed || !*closed) return plainCopy(tree);
  GEN3D* section = lastOf(*closed);
  GEN3D* leaf = leafNamed(tree, section);
  if (!leaf || (isPatch(leaf) && !gRetired)) return plainCopy(tree);
  GEN3D* result = nullptr;
  if (isPatch(leaf)) {
    result = lastOf(gRetired);
    gRetired = arraySubEntry(gRetired, result);
  } else {
    result = geokern::detachedCopy(leaf);
    removeCaps(result);
  }
  reproject(result);
  *closed = arraySubEntry(*closed, section);
  *open = arrayAddEntry(*open, section);
  return rebuilt(tree, result, section);
}

GEN3D* closeAllSections(GEN3D* tree, ARRAY* open, ARRAY* closed) {
  if (!tree) return nullptr;
  if (!open || !closed || !*open) return plainCopy(tree);
  int leaf = 0;
  GEN3D* result = closeAllOf(tree, *open, leaf);
  *closed = arrayAddArray(*closed, *open);
  Free(*open);
  *open = nullptr;
  return result;
}

void freeOpenSections(ARRAY* open, ARRAY* closed) {
  for (ARRAY* list : {open, closed}) {
    if (!list) continue;
    Free_Array_GEN3D(*list);
    Free(*list);
    *list = nullptr;
  }
  freeRetired();
}

void CloseExtrudeREP3D(REP3D* obj, int type) { recordCap(obj, kCtrlExtrusion, type); }

void CloseSweepREP3D(REP3D* obj, int type) { recordCap(obj, kCtrlSweep, type); }
