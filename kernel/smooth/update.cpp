// Updates of subdivision-smoothed shapes through their level cache: moved
// control points, changed creases or weights, hidden marks, and changes of
// level.
//
// Connectivity is reused: the control data goes into slot 0 and each
// scheme's step recomputes the next level from the one below, up to the
// object.  During an interactive edit (the object being modified, its
// control object plain) only the elements marked kTagChanged are recomputed; the
// marks start on the level-0 points under the selected control points and
// grow by one ring of facets per level.
//
// Cached levels above the object's show the shape from before an edit: the
// updates release them, so that a later raise of the level refines anew.
#include <cstring>

#include "geokern/projection.h"
#include "smooth_internal.h"

using namespace geokern;

namespace {

bool partialMode(const REP3D* obj) {
  return (obj->status & kStatusBeingModified) && obj->ctrl && !(obj->ctrl->status & kCtrlModes);
}

void fullRebuild(REP3D* obj) {
  FillSmoothCacheGEN3D(obj);
  FreeSmoothCacheGEN3D(obj);
}

// Slot 0's marks: the points under the selected control points, or every
// point when none is selected.
void markSlotZero(REP3D* slot0, REP3D* ctrl) {
  if (HasSelectedOccur(&ctrl->ptOccur) && ctrl->ptOccur.selected > 0) {
    UnmarkAllOccurREP3D(slot0, kOccurPoint | kOccurEdge | kOccurFacet, kTagChanged);
    for (int i = 0; i < slot0->numPts && i < ctrl->numPts; ++i)
      if (HasTagOccur(&ctrl->ptOccur, i, kTagSelected)) MarkOccurREP3D(slot0, kOccurPoint, i, kTagChanged);
  } else {
    UnmarkAllOccurREP3D(slot0, kOccurEdge | kOccurFacet, kTagChanged);
    MarkAllOccurREP3D(slot0, kOccurPoint, kTagChanged);
  }
}

void copyWeights(REP3D* from, REP3D* to) {
  if (const double* w = edgeWeights(from))
    if (double* d = edgeWeights(to); d && from->numEdges == to->numEdges)
      std::memcpy(d, w, size_t(from->numEdges) * sizeof(double));
  if (const double* w = vertexWeights(from))
    if (double* d = vertexWeights(to); d && from->numPts == to->numPts)
      std::memcpy(d, w, size_t(from->numPts) * sizeof(double));
}

// The cache holds every level below the object's (slot 0 at least).
bool cacheFilled(const SMOOTHING* s) {
  if (!slotOf(s, 0)) return false;
  for (int k = 1; k < s->levels; ++k)
    if (!slotOf(s, k)) return false;
  return true;
}

// Fills the cache when it is missing; false when that gave none.
bool withCache(REP3D* obj, SMOOTHING* s) {
  if (!cacheFilled(s)) stepsOf(schemeOf(s))->cache(obj);
  return cacheFilled(s);
}

// Runs step from slot 0 up to the object.
template <class Step>
void throughLevels(SMOOTHING* s, REP3D* obj, Step step) {
  const int L = s->levels;
  for (int k = 0; k + 1 < L; ++k) step(slotOf(s, k), slotOf(s, k + 1));
  step(slotOf(s, L - 1), obj);
}

template <class T>
T* copyOf(const T* src, int n) {
  if (!src || n <= 0) return nullptr;
  T* block = static_cast<T*>(Alloc(n, int(sizeof(T))));
  std::memcpy(static_cast<void*>(block), src, size_t(n) * sizeof(T));
  return block;
}

// Shows cached level k: the object takes a copy of its mesh, tags and tables.
void takeLevel(REP3D* obj, SMOOTHING* s, int k) {
  REP3D* m = slotOf(s, k);
  MeshBody body;
  PROJ_POINT* proj = nullptr;
  try {
    body.points = copyOf(m->points, m->numPts);
    body.edges = copyOf(m->edges, m->numEdges);
    body.facets = copyOf(m->facets, m->facetLen);
    proj = m->numPts > 0 ? static_cast<PROJ_POINT*>(Alloc(m->numPts, int(sizeof(PROJ_POINT)))) : nullptr;
    CopyOccur(&body.pt, &m->ptOccur);
    CopyOccur(&body.ed, &m->edgeOccur);
    CopyOccur(&body.fa, &m->facetOccur);
  } catch (...) {
    releaseBody(body);
    releaseOwned(proj);
    throw;
  }
  body.numPts = m->numPts;
  body.numEdges = m->numEdges;
  body.numFacets = m->numFacets;
  body.facetLen = m->facetLen;
  installBody(obj, body);
  releaseOwned(obj->proj);
  obj->proj = proj;
  CopyTopoREP3D(obj, m);
  obj->uDisc = k;
  s->levels = k;
}

void changeLevel(REP3D* obj, SMOOTHING* s, int n) {
  const SchemeSteps* steps = stepsOf(schemeOf(s));
  if (!steps) return;
  // A shape without its cache gets it first; at level 0 that builds nothing,
  // so the requested level is built directly.
  if (!cacheFilled(s)) {
    if (s->levels <= 0) {
      s->levels = clampLevel(n);
      steps->cache(obj);
      obj->uDisc = s->levels;
      return;
    }
    steps->cache(obj);
    if (!cacheFilled(s)) return;
  }
  const int cur = s->levels;
  if (n < cur) {
    takeLevel(obj, s, n);
    return;
  }
  const int start = cur > 0 ? cur - 1 : 0;
  n = clampLevel(n);
  if (n < kSmoothMaxLevel && slotOf(s, n)) {
    takeLevel(obj, s, n);
    return;
  }
  REP3D* from = slotOf(s, start);
  if (!from || !InitTopology(from)) return;
  const bool catmull = schemeOf(s) == kSchemeCatmullClark;
  // M is either a slot's own mesh or, for a level whose slot is already
  // filled, a temporary one held until the next refinement is made.
  REP3D* M = from;
  LevelHold temporary;
  for (int k = start; k + 1 < n; ++k) {
    if (catmull && k <= 1) markSubdivEdges(M);
    if (!s->levelCache[k]) s->levelCache[k] = temporary.release();
    REP3D* refined = newRefinement(*steps, M, 1);
    temporary.reset(refined);
    M = refined;
  }
  if (catmull && n <= 2) markSubdivEdges(M);
  if (n >= 1 && !s->levelCache[n - 1]) s->levelCache[n - 1] = temporary.release();
  const int oldPts = obj->numPts;
  steps->refine(obj, M, 0);
  obj->uDisc = n;
  s->levels = n;
  sizeScreenRecords(obj, oldPts, obj->numPts);
}

}  // namespace

void UpdateSmoothPtsREP3D(GEN3D* smoothed) {
  SMOOTHING* s = subdivisionOf(smoothed);
  if (!s) return;
  REP3D* obj = asRep(smoothed);
  REP3D* ctrl = asRep(obj->ctrl);
  const bool partial = partialMode(obj);
  const int L = s->levels;
  if (L <= 0) return;
  if (!cacheFilled(s)) {
    fullRebuild(obj);
    return;
  }
  // A cache that no longer matches the control mesh is rebuilt, not written
  // past.
  if (slotOf(s, 0)->numPts != ctrl->numPts) {
    FillSmoothCacheGEN3D(obj);
    return;
  }
  const SchemeSteps* steps = stepsOf(schemeOf(s));
  REP3D* slot0 = slotOf(s, 0);
  if (partial) markSlotZero(slot0, ctrl);
  std::memcpy(slot0->points, ctrl->points, size_t(ctrl->numPts) * sizeof(POINT3D));
  copyWeights(ctrl, slot0);
  for (int k = 0; k + 1 < L; ++k) {
    if (steps->weights) steps->weights(slotOf(s, k), slotOf(s, k + 1));
    steps->points(slotOf(s, k), slotOf(s, k + 1), partial);
  }
  steps->points(slotOf(s, L - 1), obj, partial);
  releaseSlotsFrom(s, L);
}

void UpdateSmoothBreaksREP3D(REP3D* smoothed) {
  SMOOTHING* s = subdivisionOf(smoothed);
  if (!s || s->levels <= 0 || !withCache(smoothed, s)) return;
  REP3D* ctrl = asRep(smoothed->ctrl);
  REP3D* slot0 = slotOf(s, 0);
  MemsetOccur(&slot0->ptOccur, &ctrl->ptOccur);
  MemsetOccur(&slot0->edgeOccur, &ctrl->edgeOccur);
  // Changed weights reach the levels as changed creases do.
  copyWeights(ctrl, slot0);
  const SchemeSteps* steps = stepsOf(schemeOf(s));
  throughLevels(s, smoothed, [steps](REP3D* mesh, REP3D* next) {
    if (steps->weights) steps->weights(mesh, next);
    steps->breaks(mesh, next);
  });
  releaseSlotsFrom(s, s->levels);
}

void UpdateSmoothHiddenFlagsREP3D(REP3D* smoothed) {
  SMOOTHING* s = subdivisionOf(smoothed);
  if (!s || s->levels <= 0) return;
  const bool temporary = !s->levelCache;
  if (!withCache(smoothed, s)) return;
  REP3D* ctrl = asRep(smoothed->ctrl);
  REP3D* slot0 = slotOf(s, 0);
  MemsetOccur(&slot0->edgeOccur, &ctrl->edgeOccur);
  MemsetOccur(&slot0->facetOccur, &ctrl->facetOccur);
  throughLevels(s, smoothed, stepsOf(schemeOf(s))->hidden);
  if (temporary) FreeSmoothCacheGEN3D(smoothed);
  else releaseSlotsFrom(s, s->levels);
}

void ChangeRangSmoothGEN3D(GEN3D* tree, int level) {
  if (!tree || level < 0) return;
  if (isGroup(tree)) {
    for (GEN3D* c = asGroup(tree)->child; c; c = c->next) ChangeRangSmoothGEN3D(c, level);
    return;
  }
  if (SMOOTHING* s = subdivisionOf(tree)) changeLevel(asRep(tree), s, level);
}
