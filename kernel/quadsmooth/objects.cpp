// Quad-smoothed curves and shapes as objects: creation over a control
// object, initialisation, update after the control object changed, change
// of rank, and the propagation of the smoothed tag kTagSmoothEdge.
//
// A rank is accepted only when it is not negative and the smoothed object's
// counts, computed in 64 bits, fit the kernel's int-sized arrays; a refused
// rank changes nothing (creation gives null and leaves the source the
// caller's).
#include <climits>
#include <cmath>
#include <cstdio>

#include "geokern/bezier.h"
#include "geokern/control.h"
#include "geokern/memory.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/topology.h"
#include "quadsmooth_internal.h"

namespace {

// INT_MAX / 64 is 33554431, so a byte size computed in int stays in range for elements of up to 64
// bytes.
constexpr long long kMaxCount = INT_MAX / 64;
constexpr float kSamePoint = 0.0001f;

// The rank fits the control object: counts within kMaxCount at m = 2r.
bool rankFits(GEN3D* ctrl, int r) {
  if (r < 0 || r > (1 << 20)) return false;
  const REP3D* c = geokern::asRep(ctrl);
  const long long m = 2LL * r, b = m > 0 ? m - 1 : 0;
  const long long points = c->numPts + c->numEdges * b + static_cast<long long>(c->numFacets) * b * b +
                           static_cast<long long>(c->numFacets) * (m * m);
  const long long facetInts = c->facetLen + static_cast<long long>(c->numFacets) * 5 * m * m + c->numEdges * b;
  return points <= kMaxCount && facetInts <= kMaxCount && c->numEdges + c->numEdges * b + 2 * points <= kMaxCount;
}

// True means refused, with the error already set; false leaves the error state alone.
bool refuseRank(GEN3D* ctrl, int r, const char* function) {
  if (rankFits(ctrl, r)) return false;
  char text[160];
  std::snprintf(text, sizeof text, "%s: rank %d is negative or makes the smoothed object too large", function, r);
  errSetStrError(text);
  return true;
}

// On a shape the facet tags decide and the edge tags are derived from them; on a curve the edge
// tags stand for themselves. In both cases no tag at all means that everything is smoothed.
void propagateSmoothTags(REP3D* smoothed) {
  if (!(smoothed->status & kCtrlSmoothing) || !geokern::isRep(smoothed->ctrl)) return;
  REP3D* c = geokern::asRep(smoothed->ctrl);
  if (geokern::isShape(c)) {
    bool any = false;
    for (int f = 0; f < c->numFacets; ++f) any = any || (geokern::tagOf(c->facetOccur, f) & kTagSmoothEdge);
    if (!any) {
      MarkAllOccurREP3D(c, kOccurEdge | kOccurFacet, kTagSmoothEdge);
      return;
    }
    // Edge tags are rebuilt from nothing, so an edge whose facets have lost their tag stops being
    // smoothed, and a tag set directly on an edge does not survive.
    UnmarkAllOccurREP3D(c, kOccurEdge, kTagSmoothEdge);
    TOPOLOGY* t = GetTopologyREP3D(c, kTopoVertexEdges);
    if (!t) return;
    const int* row = c->facets;
    for (int f = 0; f < c->numFacets; ++f, row += row[0] + 1) {
      if (!(geokern::tagOf(c->facetOccur, f) & kTagSmoothEdge)) continue;
      for (int i = 0; i < row[0]; ++i) {
        // The remainder closes the outline: for corners 7, 3, 9, 4 the last step pairs 4 with 7.
        const int a = row[1 + i], b = row[1 + (i + 1) % row[0]];
        const int* ve = t->vertexEdges[a];
        for (int j = 1; j <= ve[0]; ++j) {
          const EDGE& e = c->edges[ve[j]];
          // An edge has its own direction, which may run against the facet's outline, so both
          // orders are accepted.
          if ((e.first == a && e.second == b) || (e.first == b && e.second == a))
            MarkOccurREP3D(c, kOccurEdge, ve[j], kTagSmoothEdge);
        }
      }
    }
    return;
  }
  bool any = false;
  for (int e = 0; e < c->numEdges; ++e) any = any || (geokern::tagOf(c->edgeOccur, e) & kTagSmoothEdge);
  if (!any) MarkAllOccurREP3D(c, kOccurEdge, kTagSmoothEdge);
}

// The control mesh shown as it is: a new object whose recomputation was
// refused.
void showControlMesh(REP3D* smoothed) {
  const REP3D* c = geokern::asRep(smoothed->ctrl);
  garbyEnterSafe();
  smoothed->numPts = c->numPts;
  smoothed->numEdges = c->numEdges;
  smoothed->numFacets = c->numFacets;
  smoothed->facetLen = c->facetLen;
  // All arrays are resized before anything is copied. proj only gets room for the points; its
  // contents are not filled here.
  smoothed->points = static_cast<POINT3D*>(Realloc(smoothed->points, c->numPts * int(sizeof(POINT3D))));
  smoothed->proj = static_cast<PROJ_POINT*>(Realloc(smoothed->proj, c->numPts * int(sizeof(PROJ_POINT))));
  smoothed->edges = static_cast<EDGE*>(Realloc(smoothed->edges, c->numEdges * int(sizeof(EDGE))));
  smoothed->facets = static_cast<int*>(Realloc(smoothed->facets, c->facetLen * int(sizeof(int))));
  garbyGoOutSafe();
  // The elements are copied, not shared, so the smoothed object keeps arrays of its own beside the
  // control object's.
  for (int i = 0; i < c->numPts; ++i) smoothed->points[i] = c->points[i];
  for (int i = 0; i < c->numEdges; ++i) smoothed->edges[i] = c->edges[i];
  for (int i = 0; i < c->facetLen; ++i) smoothed->facets[i] = c->facets[i];
}

// The 'smnf' and 'smnv' entries of the control shape's facets and points
// tagged kTagChanged, from their moved points.
void refreshNormals(REP3D* c) {
  // The normals are indexed by facet and by point, so they are touched only when the stored
  // parameters match the present mesh.
  if (c->numFacets == 0 || !geokern::topoParamsFit(c)) return;
  POINT3D* fn = geokern::topoParam<POINT3D>(c, geokern::kFacetNormals, c->numFacets);
  POINT3D* vn = geokern::topoParam<POINT3D>(c, geokern::kVertexNormals, c->numPts);
  const int* row = c->facets;
  // Facet normals come first because the vertex normals below are summed from them.
  for (int f = 0; f < c->numFacets; ++f, row += row[0] + 1)
    if (geokern::tagOf(c->facetOccur, f) & kTagChanged) Normal_facet_REP3D(&fn[f], c, row);
  TOPOLOGY* t = GetTopologyREP3D(c, kTopoVertexFacets);
  if (!t) return;
  for (int i = 0; i < c->numPts; ++i) {
    if (!(geokern::tagOf(c->ptOccur, i) & kTagChanged)) continue;
    const int* vf = t->vertexFacets[i];
    geokern::D3 sum{0, 0, 0};
    for (int j = 1; j <= vf[0]; ++j) {
      const POINT3D& n = fn[vf[j]];
      if (geokern::carriesNoNormal(n)) continue;
      bool repeated = false;
      for (int k = j + 1; k <= vf[0] && !repeated; ++k) {
        const POINT3D& o = fn[vf[k]];
        // Facets with the same normal count once, so splitting a flat face does not tilt the
        // result. At a cube corner where one face is cut into two triangles, the normals x, y, z,
        // z sum to (1, 1, 1), not (1, 1, 2).
        repeated = std::fabs(o.x - n.x) <= kSamePoint && std::fabs(o.y - n.y) <= kSamePoint &&
                   std::fabs(o.z - n.z) <= kSamePoint;
      }
      if (!repeated) sum = sum + geokern::d3(n);
    }
    // Dividing by the full facet count, skipped ones included, changes only the length, which the
    // normalisation then removes. A point without facets keeps its old normal.
    if (vf[0] > 0) vn[i] = geokern::f3(geokern::unitOrSelf(sum * (1.0 / vf[0])));
  }
}

// After a topology change an index may name a different element, so tags set by index no longer
// apply. With the smooth tags gone, propagateSmoothTags finds none and tags the whole object
// again.
void dropOldElementTags(REP3D* c) {
  if (geokern::isShape(c)) {
    UnmarkAllOccurREP3D(c, kOccurPoint | kOccurEdge, uint8_t(kTagCrease | kTagTension));
    UnmarkAllOccurREP3D(c, kOccurEdge | kOccurFacet, kTagSmoothEdge);
  } else {
    UnmarkAllOccurREP3D(c, kOccurPoint, uint8_t(kTagCrease | kTagTension));
    UnmarkAllOccurREP3D(c, kOccurPoint | kOccurEdge, kTagSmoothEdge);
  }
}

}  // namespace

void QuarnSmoothAllocPolesGregTan(REP3D* smoothed) {
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (!s || !geokern::isRep(smoothed->ctrl)) return;
  const int E = geokern::asRep(smoothed->ctrl)->numEdges;
  FreePOLES_N_INDEX(s->poles);
  s->poles = AllocPOLES_N_INDEX(E, nullptr);
  geokern::quarnRecordSizedFor(s, geokern::asRep(smoothed->ctrl));
  if (!geokern::isShape(smoothed)) return;
  // tangents[0] is the start of the single block that holds all rows, so it has to be read and
  // released before the row table itself.
  if (s->tangents) geokern::releaseOwned(s->tangents[0]);
  geokern::releaseOwned(s->tangents);
  s->tangents = nullptr;
  if (E <= 0) return;
  s->tangents = static_cast<POINT3D**>(geokern::allocUntracked(E + 1, sizeof(POINT3D*)));
  auto* block = static_cast<POINT3D*>(geokern::allocUntracked(4 * E, sizeof(POINT3D)));
  // Row e starts at point 4e. The extra row E points just past the block and must not be read:
  // with 3 edges the rows start at 0, 4 and 8, and the last pointer stands at 12.
  for (int e = 0; e <= E; ++e) s->tangents[e] = block + 4 * e;
}

int InitQuarnSmoothREP3D(REP3D* smoothed) {
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (!s || !geokern::isRep(smoothed->ctrl)) {
    errSetStrError("InitQuarnSmoothREP3D: not a quad-smoothed object");
    return 0;
  }
  REP3D* c = geokern::asRep(smoothed->ctrl);
  // Missing poles are the sign of a first initialisation or a forced restart. Otherwise the crease
  // records, poles and tangent rows are kept and only their contents are recomputed.
  const bool fresh = !s->poles;
  if (geokern::isShape(c)) InitTopoParam(c);
  // A weight of 0 is neutral, since the handles are scaled by 1 plus the weight.
  if (!HasAlphaBlending(c, kBlendVertices | kBlendEdges)) NewAlphaBlending(c, kBlendVertices | kBlendEdges, 0.0);
  // This has to come before the poles, which are computed only for edges tagged kTagSmoothEdge.
  propagateSmoothTags(smoothed);
  if (fresh) InitLissInfo(smoothed);
  if (geokern::isShape(c)) {
    if (fresh) {
      // Put_cassures writes into the records that InitLissInfo has just allocated, and the pole
      // computation reads them, so the order is fixed.
      Put_cassures(smoothed);
      QuarnSmoothAllocPolesGregTan(smoothed);
    }
    QuarnSmoothPolesREP3D(smoothed);
    const int done = QuarnSmoothComputePtsTopoREP3D(smoothed);
    // An object that already has points keeps its previous mesh when the computation fails; only
    // an empty one falls back to the control mesh.
    if (!done && smoothed->numPts == 0) showControlMesh(smoothed);
    return done;
  }
  dataSetGEN3DStatus(smoothed, kStatusOpen, c->status & kStatusOpen);
  if (fresh) QuarnSmoothAllocPolesGregTan(smoothed);
  return Lissage3D_flexible(smoothed, kFlexibleCurved);
}

GEN3D* NewQuarnSmoothREP3D(GEN3D* source, int r, int param1, int param2) {
  if (!source) {
    errSetStrError("NewQuarnSmoothREP3D: no source");
    return nullptr;
  }
  // An already smoothed source is copied with the rank and parameters it has; r, param1 and param2
  // are ignored.
  if (source->status & kCtrlSmoothing) return Copy_GEN3D(source);
  // Groups, lights and other bodies are not curves: the tree version
  // handles them.
  if (!geokern::isRep(source)) return NewQuarnSmoothGEN3D(source, r, param1, param2);
  // The test comes before anything is built over the source, so a refusal has nothing to undo.
  if (refuseRank(source, r, "NewQuarnSmoothREP3D")) return nullptr;
  const bool shape = geokern::isShape(source);
  REP3D* obj = geokern::newSmoothedOver(source, shape ? kKindShape : kKindCurve,
                               shape ? kSchemeQuad | kSmoothMeshSource : kSchemeQuad);
  auto* record = static_cast<SMOOTHING*>(obj->ctrlInfo);
  // The rank must be in the record before the initialisation below, which computes the smoothed
  // object from it.
  record->levels = r;
  record->param1 = param1;
  record->param2 = param2;
  InitQuarnSmoothREP3D(obj);
  return obj;
}

GEN3D* NewQuarnSmoothGEN3D(GEN3D* tree, int r, int param1, int param2) {
  return geokern::rebuildTree(tree, [&](GEN3D* leaf) {
    // Only representations go back to NewQuarnSmoothREP3D, and that function sends only other
    // bodies here, so the two cannot call each other endlessly.
    if (geokern::isRep(leaf) && !(leaf->status & kCtrlSmoothing)) return NewQuarnSmoothREP3D(leaf, r, param1, param2);
    return geokern::detachedCopy(leaf);
  });
}

void UpdateQuarnSmoothREP3D(GEN3D* obj, int topologyChanged) {
  SMOOTHING* s = geokern::quadRecordOf(obj);
  if (!s || !geokern::isRep(geokern::asRep(obj)->ctrl)) return;
  REP3D* smoothed = geokern::asRep(obj);
  REP3D* c = geokern::asRep(smoothed->ctrl);
  // Arrays made for other control counts (or none yet) are indexed by
  // control point and edge: start afresh.
  if (!topologyChanged && !geokern::quarnRecordFits(s, c)) topologyChanged = 2;
  if (!topologyChanged && geokern::isShape(smoothed)) {
    bool moved = false;
    // The smoothed points are indexed by control point; never read past them.
    for (int i = 0; i < c->numPts && i < smoothed->numPts; ++i) {
      const POINT3D& a = c->points[i];
      const POINT3D& b = smoothed->points[i];
      if (std::fabs(a.x - b.x) > kSamePoint || std::fabs(a.y - b.y) > kSamePoint || std::fabs(a.z - b.z) > kSamePoint) {
        MarkOccurREP3D(c, kOccurPoint, i, kTagChanged);
        moved = true;
      }
    }
    // An unmoved shape ends here without any recomputation; a curve, handled below, is smoothed
    // again on every call.
    if (!moved) return;
    // Normals, poles, points: end tangents at irregular vertices use the vertex normals, and the
    // surface points are computed after the poles.
    refreshNormals(c);
    QuarnSmoothPolesREP3D(smoothed);
    QuarnSmoothPtsREP3D(smoothed);
    return;
  }
  if (!topologyChanged) {
    for (int i = 0; i < c->numPts && i < smoothed->numPts; ++i) smoothed->points[i] = c->points[i];
    Lissage3D_flexible(smoothed, kFlexibleCurved);
    return;
  }
  dropOldElementTags(c);
  FreeTopoParam(c);
  FreePOLES_N_INDEX(s->poles);
  // The null makes InitQuarnSmoothREP3D treat the object as fresh and rebuild its records; it also
  // keeps the allocation there from releasing the same array twice.
  s->poles = nullptr;
  // The old weights belong to the old elements; the initialisation creates new ones at 0, so any
  // tension set before is lost.
  FreeAlphaBlending(c);
  InitQuarnSmoothREP3D(smoothed);
}

int QuarnChangeRangREP3D(REP3D* smoothed, int r) {
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (!s || !geokern::isRep(smoothed->ctrl)) {
    errSetStrError("QuarnChangeRangREP3D: not a quad-smoothed object");
    return 0;
  }
  if (refuseRank(smoothed->ctrl, r, "QuarnChangeRangREP3D")) return 0;
  const int old = s->levels;
  // The poles do not depend on the rank, so they are left as they are and only the points and
  // topology are computed again. The old rank is put back on failure, so that the record still
  // matches the mesh the object holds.
  s->levels = r;
  const int done = geokern::isShape(smoothed) ? QuarnSmoothComputePtsTopoREP3D(smoothed)
                                     : Lissage3D_flexible(smoothed, kFlexibleCurved);
  if (!done) s->levels = old;
  return done;
}

void QuarnSmoothComputePtsTopoGEN3D(GEN3D* tree) {
  if (geokern::isGroup(tree)) {
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next) QuarnSmoothComputePtsTopoGEN3D(c);
    return;
  }
  if (geokern::isShape(tree) && geokern::quadRecordOf(tree)) QuarnSmoothComputePtsTopoREP3D(geokern::asRep(tree));
}

int QuarnNumVisibleEdgesREP3D(REP3D* smoothed) {
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (!s || !geokern::isRep(smoothed->ctrl)) return 0;
  const REP3D* c = geokern::asRep(smoothed->ctrl);
  const int m = s->levels > 0 ? 2 * s->levels : 1;
  long long n = 0;
  // Uses the same m as the walk over derived edges. At rank 2, 12 control edges of which 5 are
  // smoothed give 5 * 4 + 7 = 27. Hidden tags are not consulted.
  for (int e = 0; e < c->numEdges; ++e) n += (geokern::tagOf(c->edgeOccur, e) & kTagSmoothEdge) ? m : 1;
  return int(n);
}

int ReportFacetTags2EdgeTagsGEN3D(GEN3D* tree) {
  if (geokern::isGroup(tree)) {
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next) ReportFacetTags2EdgeTagsGEN3D(c);
  } else if (geokern::isRep(tree)) {
    // The tags are written on the control object; a representation that is not smoothed is left
    // unchanged.
    propagateSmoothTags(geokern::asRep(tree));
  }
  return 0;
}
