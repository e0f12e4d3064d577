// Subdivision-smoothed shapes: construction over a tree, the level cache
// and its filling, full regeneration and the reset to the control mesh.
//
// The smoothed shape takes its source shape over as control object and
// keeps a SMOOTHING record with a cache of ten slots; slot k holds the mesh
// after k refinements, so that moving control points recomputes points level
// by level without rebuilding connectivity.  Record, slot array and slot
// meshes are owned by the object and made outside garbage tracking (the
// host's end-of-tool sweep reaches the meshes through the window's list but
// not the record), and released whatever set holds them.
#include <climits>

#include "geokern/control.h"
#include "geokern/convexify.h"
#include "geokern/facettri.h"
#include "geokern/group.h"
#include "geokern/meshclean.h"
#include "geokern/projection.h"
#include "geokern/smooth.h"
#include "smooth_internal.h"

using namespace geokern;

namespace {

// Convexify_GEN3D: cut the facets with holes (the selected ones when some
// are), to existing vertices, recording the cuts as edges.
constexpr int kHoleSplitMode = kConvexifyToVertex;
constexpr uint32_t kHoleSplitFlags = kConvexifyHoles | kConvexifyRecordEdges;
// Level 0 of Loop and Butterfly: every quad, larger, warped or concave facet
// split into triangles along convex cuts, the cuts appended as edges.
constexpr uint32_t kLevelZeroTriangulation = kTriPathConvex | kTriNonPlanar | kTriLarge | kTriQuads | kTriAppendEdges;
constexpr int kLevelZeroMaxCorners = 4;

const SchemeSteps kCatmullClarkSteps{InitCatmullClarkSmoothREP3D, InitCatmullClarkSmooth, CatmullClarkPtsREP3D,
                                     CatmullClarkBreaksREP3D,     CatmullClarkHiddenMarkREP3D,
                                     CatmullClarkAlphaREP3D};
const SchemeSteps kDooSabinSteps{InitDooSabinSmoothREP3D, InitDooSabinSmooth, DooSabinPtsREP3D,
                                 DooSabinBreaksREP3D,     DooSabinHiddenMarkREP3D, nullptr};
const SchemeSteps kLoopSteps{InitLoopSmoothREP3D, InitLoopSmooth, LoopPtsREP3D, LoopBreaksREP3D, LoopHiddenMarkREP3D,
                             nullptr};
const SchemeSteps kButterflySteps{InitButterflySmoothREP3D, InitButterflySmooth, ButterflyPtsREP3D,
                                  ButterflyBreaksREP3D,     LoopHiddenMarkREP3D, nullptr};

bool quadScheme(uint32_t scheme) { return scheme == kSchemeCatmullClark || scheme == kSchemeDooSabin; }

// The control mesh prepared for a scheme; true when its topology is
// consistent.  Catmull-Clark and Doo-Sabin work on it in place: repeated
// corners dropped, facets with holes split, every edge marked.  Loop and
// Butterfly only test it: they triangulate a copy.
bool prepareControl(REP3D* ctrl, uint32_t scheme) {
  if (quadScheme(scheme)) {
    KillRedundantPtInFacets(ctrl);
    Convexify_GEN3D(ctrl, kHoleSplitMode, kHoleSplitFlags, nullptr);
    markSubdivEdges(ctrl);
  }
  return InitTopology(ctrl);
}

// A record's control mesh that fails is converted once into a manifold one;
// false when that fails too.
bool usableControl(REP3D* obj, uint32_t scheme) {
  for (int round = 0; round < 2; ++round) {
    if (prepareControl(asRep(obj->ctrl), scheme)) return true;
    if (round == 1) break;
    GEN3D* converted = Manifold2NonManifoldGEN3D(obj->ctrl);
    if (!isShape(converted)) {
      Free_GEN3D(converted);
      return false;
    }
    converted->next = nullptr;
    GEN3D* old = obj->ctrl;
    obj->ctrl = converted;
    releaseOwnedObject(old);
  }
  return false;
}

// Level 0 of a triangle scheme: the control mesh's copy in triangles, its
// edges marked; Loop also makes every border edge a crease.
void prepareTriangleLevel(REP3D* level0, uint32_t scheme) {
  KillRedundantPtInFacets(level0);
  ConvexAndTriangulGEN3D(level0, kLevelZeroTriangulation, kLevelZeroMaxCorners);
  markSubdivEdges(level0);
  if (scheme != kSchemeLoop) return;
  const TOPOLOGY* t = GetTopologyREP3D(level0, kTopoOrdered);
  if (!t || !t->edgeFacets) return;
  for (int e = 0; e < level0->numEdges; ++e)
    if (t->edgeFacets[e][0] == 1) MarkOccurREP3D(level0, kOccurEdge, e, kTagCrease);
}

// The subdivision mark of the levels below the object: the edges of the
// first refined level (Catmull-Clark), the facets descending from its facets
// (Doo-Sabin).
void markFirstLevel(REP3D* mesh, uint32_t scheme) {
  if (scheme == kSchemeCatmullClark) markSubdivEdges(mesh);
  else if (scheme == kSchemeDooSabin) MarkAllOccurREP3D(mesh, kOccurFacet, kTagSubdivEdge);
}

// Builds the cache and the final level of a smoothed shape of the scheme.
void buildCache(REP3D* obj, uint32_t scheme) {
  SMOOTHING* record = subdivisionOf(obj);
  if (!record || schemeOf(record) != scheme) return;
  record->levels = clampLevel(record->levels);
  const int L = record->levels;
  if (L == 0) return;
  if (!usableControl(obj, scheme)) {
    ResetSmoothing(obj);
    return;
  }
  REP3D* ctrl = asRep(obj->ctrl);
  if (quadScheme(scheme) && !HasAlphaBlending(ctrl, kBlendVertices | kBlendEdges))
    NewAlphaBlending(ctrl, kBlendVertices | kBlendEdges, 0.0);
  InitCacheForms(record);
  const SchemeSteps& steps = *stepsOf(scheme);
  // Each level goes to its slot as soon as it exists, so that a fatal error
  // part-way leaves nothing outside the record.
  LevelHold current(asRep(Copy_GEN3D(ctrl)));
  current.get()->next = nullptr;
  if (quadScheme(scheme)) InitTopology(current.get());
  else prepareTriangleLevel(current.get(), scheme);
  if (scheme == kSchemeDooSabin) markFirstLevel(current.get(), scheme);
  for (int k = 0; k + 1 < L; ++k) {
    if (k == 1) markFirstLevel(current.get(), scheme);
    REP3D* level = current.release();
    record->levelCache[k] = level;
    current.reset(newRefinement(steps, level, 1));
  }
  if (L <= 2) markFirstLevel(current.get(), scheme);
  REP3D* last = current.release();
  record->levelCache[L - 1] = last;
  const int oldPts = obj->numPts;
  steps.refine(obj, last, 0);
  if (L == 1 && scheme == kSchemeCatmullClark) markSubdivEdges(obj);
  sizeScreenRecords(obj, oldPts, obj->numPts);
  if (quadScheme(scheme)) Project_GEN3D(obj);
}

// A new smoothed shape over the source shape (taken over as control).
GEN3D* newSmoothedShape(GEN3D* source, uint32_t scheme, int levels) {
  REP3D* obj = newSmoothedOver(source, kKindShape, scheme | kSmoothMeshSource);
  static_cast<SMOOTHING*>(obj->ctrlInfo)->levels = clampLevel(levels);
  stepsOf(scheme)->cache(obj);
  return obj;
}

GEN3D* smoothTree(GEN3D* tree, uint32_t scheme, int levels) {
  return rebuildTree(tree, [&](GEN3D* leaf) {
    return isShape(leaf) ? newSmoothedShape(leaf, scheme, levels) : detachedCopy(leaf);
  });
}

template <class Fn>
void forEachShape(GEN3D* tree, Fn fn) {
  if (!tree) return;
  if (isGroup(tree)) {
    for (GEN3D* c = asGroup(tree)->child; c; c = c->next) forEachShape(c, fn);
    return;
  }
  if (isShape(tree)) fn(asRep(tree));
}

}  // namespace

namespace geokern {

const SchemeSteps* stepsOf(uint32_t scheme) {
  switch (scheme) {
    case kSchemeCatmullClark:
      return &kCatmullClarkSteps;
    case kSchemeDooSabin:
      return &kDooSabinSteps;
    case kSchemeLoop:
      return &kLoopSteps;
    case kSchemeButterfly:
      return &kButterflySteps;
    default:
      return nullptr;
  }
}

REP3D* newRefinement(const SchemeSteps& steps, REP3D* mesh, int withTables) {
  LevelHold next(asRep(Init_GEN3D(kKindShape, nullptr)));
  steps.refine(next.get(), mesh, withTables);
  return next.release();
}

void releaseSlotsFrom(SMOOTHING* s, int from) {
  if (!s->levelCache) return;
  for (int k = from < 0 ? 0 : from; k < kSmoothCacheLevels; ++k) {
    GEN3D* slot = s->levelCache[k];
    s->levelCache[k] = nullptr;
    releaseOwnedObject(slot);
  }
}

void releaseBody(MeshBody& body) {
  releaseOwned(body.points);
  releaseOwned(body.edges);
  releaseOwned(body.facets);
  FreeOccur(&body.pt);
  FreeOccur(&body.ed);
  FreeOccur(&body.fa);
  body = MeshBody{};
}

void installBody(REP3D* obj, MeshBody& body) {
  FreeTopoGEN3D(obj);
  releaseOwned(obj->points);
  releaseOwned(obj->edges);
  releaseOwned(obj->facets);
  FreeOccur(&obj->ptOccur);
  FreeOccur(&obj->edgeOccur);
  FreeOccur(&obj->facetOccur);
  obj->points = body.points;
  obj->edges = body.edges;
  obj->facets = body.facets;
  obj->numPts = body.numPts;
  obj->numEdges = body.numEdges;
  obj->numFacets = body.numFacets;
  obj->facetLen = body.facetLen;
  obj->ptOccur = body.pt;
  obj->edgeOccur = body.ed;
  obj->facetOccur = body.fa;
  body = MeshBody{};
}

Occur newTags(int n, const std::vector<uint8_t>* bytes) {
  Occur s;
  InitOccur(&s);
  if (n <= 0) return s;
  AllocOccur(&s, n);
  if (bytes) {
    for (int i = 0; i < n; ++i) {
      s.tags[i] = (*bytes)[i];
      s.tagged += s.tags[i] != 0;
      s.selected += (s.tags[i] & kTagSelected) != 0;
    }
  }
  return s;
}

bool tablesReady(const REP3D* mesh) {
  const TOPOLOGY& t = mesh->topo;
  return (t.flags & kTopoOrdered) && (mesh->numPts == 0 || (t.vertexEdges && t.vertexFacets)) &&
         (mesh->numEdges == 0 || t.edgeFacets) && (mesh->numFacets == 0 || t.facetEdges);
}

void ensureTables(REP3D* mesh) {
  if (!tablesReady(mesh)) GetTopologyREP3D(mesh, kTopoOrdered);
}

int edgeBetween(const REP3D* mesh, int a, int b) {
  const int* row = mesh->topo.vertexEdges && a >= 0 && a < mesh->numPts ? mesh->topo.vertexEdges[a] : nullptr;
  if (!row) return -1;
  for (int i = 1; i <= row[0]; ++i)
    if (otherEnd(mesh->edges[row[i]], a) == b) return row[i];
  return -1;
}

FacetSides::FacetSides(const REP3D* mesh) : first(size_t(mesh->numFacets) + 1, 0) {
  corner.reserve(size_t(mesh->facetLen > mesh->numFacets ? mesh->facetLen - mesh->numFacets : 0));
  edge.reserve(corner.capacity());
  int** rows = mesh->topo.facetEdges;
  int done = 0;
  forEachFacetOf(mesh, [&](int f, int, const int* c, int k) {
    first[f] = int(corner.size());
    const int* row = rows ? rows[f] : nullptr;
    const bool matches = row && row[0] == k;
    for (int j = 0; j < k; ++j) {
      corner.push_back(c[j]);
      int e = -1;
      if (matches) e = row[1 + j] > 0 ? row[1 + j] - 1 : ~row[1 + j];
      else e = edgeBetween(mesh, c[j], c[(j + 1) % k]);
      if (e < 0 || e >= mesh->numEdges) e = -1;
      edge.push_back(e);
    }
    done = f + 1;
  });
  for (int f = done; f <= mesh->numFacets; ++f) first[f] = int(corner.size());
}

int** newOwnedRows(int n, const std::vector<int>& counts) {
  if (n <= 0) return nullptr;
  long long total = 0;
  for (int i = 0; i < n; ++i) total += counts[i] + 1LL;
  // A size no int can hold is an allocation failure, not a wrap-around.
  const int ints = total > INT_MAX ? -1 : int(total);
  auto** rows = static_cast<int**>(allocUntracked(n, sizeof(int*)));
  int* block = nullptr;
  try {
    block = static_cast<int*>(allocUntracked(ints, sizeof(int)));
  } catch (...) {
    releaseOwned(rows);
    throw;
  }
  for (int i = 0, at = 0; i < n; ++i) {
    rows[i] = block + at;
    block[at] = counts[i];
    at += counts[i] + 1;
  }
  return rows;
}

namespace {

void releaseRows(int** rows) {
  if (!rows) return;
  releaseOwned(rows[0]);
  releaseOwned(rows);
}

}  // namespace

void releaseTables(Tables& t) {
  releaseRows(t.vertexEdges);
  releaseRows(t.vertexFacets);
  releaseRows(t.edgeFacets);
  releaseRows(t.facetEdges);
  t = Tables{};
}

void installTables(REP3D* mesh, Tables& t) {
  FreeTopoGEN3D(mesh);
  mesh->topo.vertexEdges = t.vertexEdges;
  mesh->topo.vertexFacets = t.vertexFacets;
  mesh->topo.edgeFacets = t.edgeFacets;
  mesh->topo.facetEdges = t.facetEdges;
  mesh->topo.status = kTopoStatusConsistent;
  mesh->topo.flags = kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets | kTopoOrdered;
  t = Tables{};
}

}  // namespace geokern

// ---- Construction ------------------------------------------------------------------------

GEN3D* NewMeshSmoothREP3D(GEN3D* tree, uint32_t scheme, int levels, int param1, int param2) {
  switch (scheme) {
    case kSchemeDooSabin:
      return NewDooSabinSmoothGEN3D(tree, levels);
    case kSchemeCatmullClark:
      return NewCatmullClarkSmoothGEN3D(tree, levels);
    case kSchemeLoop:
      return NewLoopSmoothGEN3D(tree, levels);
    case kSchemeButterfly:
      return NewButterflySmoothGEN3D(tree, levels);
    case kSchemeQuad:
      return NewQuarnSmoothREP3D(tree, levels, param1, param2);
    default:
      return nullptr;
  }
}

GEN3D* NewCatmullClarkSmoothGEN3D(GEN3D* tree, int levels) { return smoothTree(tree, kSchemeCatmullClark, levels); }
GEN3D* NewDooSabinSmoothGEN3D(GEN3D* tree, int levels) { return smoothTree(tree, kSchemeDooSabin, levels); }
GEN3D* NewLoopSmoothGEN3D(GEN3D* tree, int levels) { return smoothTree(tree, kSchemeLoop, levels); }
GEN3D* NewButterflySmoothGEN3D(GEN3D* tree, int levels) { return smoothTree(tree, kSchemeButterfly, levels); }

// ---- The cache ---------------------------------------------------------------------------

void InitCacheForms(SMOOTHING* record) {
  if (!record) return;
  if (record->levelCache) {
    releaseSlotsFrom(record, 0);
    return;
  }
  record->levelCache = static_cast<GEN3D**>(allocUntracked(kSmoothCacheLevels, sizeof(GEN3D*)));
}

bool InitTopology(REP3D* mesh) {
  if (!mesh) return false;
  const TOPOLOGY* t = GetTopologyREP3D(mesh, kTopoOrdered);
  return t && t->status == kTopoStatusConsistent;
}

void InitCatmullClarkSmoothREP3D(REP3D* obj) { buildCache(obj, kSchemeCatmullClark); }
void InitDooSabinSmoothREP3D(REP3D* obj) { buildCache(obj, kSchemeDooSabin); }
void InitLoopSmoothREP3D(REP3D* obj) { buildCache(obj, kSchemeLoop); }
void InitButterflySmoothREP3D(REP3D* obj) { buildCache(obj, kSchemeButterfly); }

void ResetSmoothing(REP3D* obj) {
  if (!isRep(obj) || !isRep(obj->ctrl)) return;
  REP3D* c = asRep(obj->ctrl);
  const int oldPts = obj->numPts;
  auto copy = [](auto*& dst, const auto* src, int n) {
    using T = std::remove_cv_t<std::remove_reference_t<decltype(*src)>>;
    T* block = n > 0 && src ? static_cast<T*>(Alloc(n, int(sizeof(T)))) : nullptr;
    if (block) std::memcpy(static_cast<void*>(block), src, size_t(n) * sizeof(T));
    releaseOwned(dst);
    dst = block;
  };
  FreeTopoGEN3D(obj);
  copy(obj->points, c->points, c->numPts);
  obj->numPts = c->numPts;
  sizeScreenRecords(obj, oldPts, obj->numPts);
  copy(obj->edges, c->edges, c->numEdges);
  obj->numEdges = c->numEdges;
  AffectOccur(&obj->ptOccur, &c->ptOccur);
  UnmarkAllOccur(&obj->ptOccur, kTagSelected);
  AffectOccur(&obj->edgeOccur, &c->edgeOccur);
  if (isShape(c)) {
    copy(obj->facets, c->facets, c->facetLen);
    obj->numFacets = c->numFacets;
    obj->facetLen = c->facetLen;
    AffectOccur(&obj->facetOccur, &c->facetOccur);
  }
  FreeCtrlGEN3D(obj);
}

void FillSmoothCacheGEN3D(GEN3D* tree) {
  forEachShape(tree, [](REP3D* obj) {
    if (SMOOTHING* s = subdivisionOf(obj)) stepsOf(schemeOf(s))->cache(obj);
  });
}

void FreeSmoothCacheGEN3D(GEN3D* tree) {
  forEachShape(tree, [](REP3D* obj) {
    SMOOTHING* s = smoothingOf(obj);
    if (!s || !s->levelCache) return;
    releaseSlotsFrom(s, 0);
    GEN3D** slots = s->levelCache;
    s->levelCache = nullptr;
    releaseOwned(slots);
  });
}

void UpdateSmoothREP3DByCtrl(GEN3D* obj) {
  SMOOTHING* s = smoothingOf(obj);
  if (!s) return;
  if (schemeOf(s) == kSchemeQuad) {
    UpdateQuarnSmoothREP3D(obj, int(kCtrlTopologyChanged));
    return;
  }
  if (!subdivisionOf(obj)) return;
  FreeSmoothCacheGEN3D(obj);
  FillSmoothCacheGEN3D(obj);
  FreeSmoothCacheGEN3D(obj);
}
