// Tag propagation over objects: marking whole trees, turning point tags into
// facet or edge tags and back, hidden tags from hidden or back facets, and
// the being-modified status of edited members.
#include "geokern/group.h"
#include "geokern/measures.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/smooth.h"
#include "geokern/tagprop.h"
#include "geokern/topology.h"
#include "model_internal.h"

namespace {

bool hasPointTag(REP3D* rep, int i, uint8_t bits) { return HasTagOccurREP3D(rep, kOccurPoint, i, bits); }

// The object whose elements stand for a curve or shape in control-point
// mode that is not NURBS-backed: its control object.
GEN3D* editedThrough(GEN3D* obj) {
  // A NURBS-backed object is kept as it is, and so is one without a control object; callers always
  // get an object to work on.
  if ((obj->status & kStatusCtrlPoints) && !(obj->status & kStatusNurbs) && geokern::ctrlOf(obj)) return geokern::ctrlOf(obj);
  return obj;
}

// Applies fn to every leaf of the tree, going through the control object
// that editedThrough names (recursively).
template <class Fn>
void forEachEdited(GEN3D* node, Fn&& fn) {
  if (!node) return;
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) forEachEdited(c, fn);
    return;
  }
  GEN3D* edited = editedThrough(node);
  // The control object may itself be a group or be edited through another one, hence the
  // recursion. The function may also receive leaves that are neither curves nor shapes, so callers
  // test with isRep first.
  if (edited != node) forEachEdited(edited, fn);
  else fn(node);
}

// ---- Vertex tags to facet tags -------------------------------------------------------------

// Tags the facets (edges of a curve) whose corners all carry vtxBits; true
// when one was tagged.
bool tagFacetsOfTaggedPoints(REP3D* rep, uint8_t vtxBits, uint8_t facetBits) {
  bool tagged = false;
  if (geokern::isShape(rep)) {
    geokern::forEachFacetOf(rep, [&](int f, int, const int* c, int k) {
      // A facet without corners starts as false; otherwise it would count as fully tagged. For
      // corners 0,1,2,3 with only 0,1,2 tagged the facet is not marked.
      bool all = k > 0;
      for (int j = 0; j < k && all; ++j) all = hasPointTag(rep, c[j], vtxBits);
      if (!all) return;
      MarkOccurREP3D(rep, kOccurFacet, f, facetBits);
      tagged = true;
    });
  } else {
    for (int e = 0; e < rep->numEdges; ++e) {
      if (!hasPointTag(rep, rep->edges[e].first, vtxBits) || !hasPointTag(rep, rep->edges[e].second, vtxBits)) continue;
      MarkOccurREP3D(rep, kOccurEdge, e, facetBits);
      tagged = true;
    }
  }
  return tagged;
}

void vertexToFacetTags(GEN3D* tree, uint8_t vtxBits, uint8_t facetBits, bool convert) {
  forEachEdited(tree, [&](GEN3D* obj) {
    if (!geokern::isRep(obj)) return;
    REP3D* rep = geokern::asRep(obj);
    // Without any selected point the object is left alone, which also keeps the facet tags it
    // already has.
    if (vtxBits == kTagSelected && !HasSelectedOccur(&rep->ptOccur)) return;
    // Old facet tags go first, so that afterwards a shape carries the bits only on facets found
    // through its points. On a curve this clears nothing, because MarkGEN3D passes over curves
    // when facets are asked for.
    MarkGEN3D(obj, kOccurFacet, facetBits, 0);
    // Point tags are removed only if at least one facet was tagged, so a conversion that finds no
    // complete facet does not lose them. When it does succeed, the bits go from all points,
    // including those outside the tagged facets.
    if (tagFacetsOfTaggedPoints(rep, vtxBits, facetBits) && convert) MarkGEN3D(obj, kOccurPoint, vtxBits, 0);
  });
}

// With several kind bits set, points win over edges and edges over facets. Null means that none of
// the three was given.
Occur* setOfKind(REP3D* rep, int kind) {
  if (kind & kOccurPoint) return &rep->ptOccur;
  if (kind & kOccurEdge) return &rep->edgeOccur;
  if (kind & kOccurFacet) return &rep->facetOccur;
  return nullptr;
}

// ---- Hidden tags -----------------------------------------------------------------------------

// A smoothed shape over a mesh takes its hidden tags from the smoothing code;
// true when it did.
bool smoothedHiddenTags(REP3D* rep) {
  if (!(rep->status & kCtrlSmoothing) || !rep->ctrlInfo) return false;
  const auto* info = static_cast<const SMOOTHING*>(rep->ctrlInfo);
  if (!(info->scheme & kSmoothMeshSource)) return false;
  // Once the mesh-source bit is masked out, the rest must equal the quad scheme exactly; any
  // further bit leads to the other routine.
  if ((info->scheme & ~kSmoothMeshSource) == kSchemeQuad) QuarnSmoothSetHiddenMarksREP3D(rep);
  else UpdateSmoothHiddenFlagsREP3D(rep);
  return true;
}

// Clears the hidden tag of facet f's edges and of their end points; a side
// without an edge clears its two corners and touches no edge.
void revealFacetSides(REP3D* rep, const TOPOLOGY* t, int f, const int* c, int k) {
  const int* row = t->facetEdges ? t->facetEdges[f] : nullptr;
  for (int j = 0; j < k; ++j) {
    // A row holds its length first and then one edge number per side, so side j is at 1 + j. Sides
    // beyond the row, or a shape without rows, get -1.
    const int e = row && j < row[0] ? row[1 + j] : -1;
    if (e >= 0 && e < rep->numEdges) {
      UnmarkOccurREP3D(rep, kOccurEdge, e, kTagHidden);
      UnmarkOccurREP3D(rep, kOccurPoint, rep->edges[e].first, kTagHidden);
      UnmarkOccurREP3D(rep, kOccurPoint, rep->edges[e].second, kTagHidden);
    } else {
      UnmarkOccurREP3D(rep, kOccurPoint, c[j], kTagHidden);
      // The modulo closes the outline: with 4 corners, side 3 joins corner 3 to corner 0.
      UnmarkOccurREP3D(rep, kOccurPoint, c[(j + 1) % k], kTagHidden);
    }
  }
}

// Everything of the kinds hidden, then the sides of the facets that pass
// the test revealed again.
template <class Visible>
void hideAllButSidesOf(REP3D* rep, int kinds, Visible visible) {
  // Hiding everything before revealing makes the result independent of facet order. An edge shared
  // by a visible and a hidden facet ends up revealed, since no later step hides it again.
  MarkAllOccurREP3D(rep, kinds, kTagHidden);
  const TOPOLOGY* t = GetTopologyREP3D(rep, kTopoEdgeFacets);
  geokern::forEachFacetOf(rep, [&](int f, int at, const int* c, int k) {
    if (visible(f, rep->facets + at)) revealFacetSides(rep, t, f, c, k);
  });
}

// Derives the hidden tags of points and edges from those of the facets. An object under control
// has its control object treated first, and its own tags then change only if the smoothing code
// handles them.
void propagateHidden(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) propagateHidden(c);
    return;
  }
  if (!geokern::isShape(node)) return;
  REP3D* rep = geokern::asRep(node);
  if (node->status & kCtrlModes) {
    if (rep->ctrl) propagateHidden(rep->ctrl);
    smoothedHiddenTags(rep);
    return;
  }
  // Facets are left out of the kinds because their hidden tags are the input here. Including them
  // would tag each one before the test reads it, and nothing would be revealed.
  hideAllButSidesOf(rep, kOccurPoint | kOccurEdge,
                    [&](int f, const int*) { return !HasTagOccurREP3D(rep, kOccurFacet, f, kTagHidden); });
  FreeTopoGEN3D(rep);
}

void markBackFacets(GEN3D* node, const POINT3D* eye) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) markBackFacets(c, eye);
    return;
  }
  // A skipped shape returns before its control object is reached, so neither gets new tags.
  if (!geokern::isShape(node) || (node->status & kBackFacetSkipped)) return;
  REP3D* rep = geokern::asRep(node);
  if (node->status & kCtrlModes) {
    if (rep->ctrl) markBackFacets(rep->ctrl, eye);
    // When the smoothing code does not handle the shape, the marking continues below and the shape
    // is judged by its own facets as well as its control object.
    if (smoothedHiddenTags(rep)) return;
  }
  hideAllButSidesOf(rep, kOccurPoint | kOccurEdge | kOccurFacet, [&](int f, const int* facet) {
    if (!Facette_vers(eye, rep, facet)) return false;
    // revealFacetSides clears only edges and points, so the facet's own tag has to be cleared
    // here.
    UnmarkOccurREP3D(rep, kOccurFacet, f, kTagHidden);
    return true;
  });
}

// Uses the same skip test as markBackFacets, so both act on the same shapes. It clears the hidden
// tag from all points, edges and facets, including tags that PropagateHiddenTagsGEN3D set.
void unmarkBackFacets(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) unmarkBackFacets(c);
    return;
  }
  if (!geokern::isShape(node) || (node->status & kBackFacetSkipped)) return;
  REP3D* rep = geokern::asRep(node);
  if ((node->status & kCtrlModes) && rep->ctrl) unmarkBackFacets(rep->ctrl);
  UnmarkAllOccurREP3D(rep, kOccurPoint | kOccurEdge | kOccurFacet, kTagHidden);
}

// ---- Being modified --------------------------------------------------------------------------------

bool hasSelectedPoints(GEN3D* obj) {
  if (geokern::isRep(obj)) {
    if (geokern::inCtrlPointMode(obj) && geokern::ctrlOf(obj)) return dataGroupHasSelectedOccur(geokern::ctrlOf(obj), kOccurPoint);
    return HasSelectedOccur(&geokern::asRep(obj)->ptOccur);
  }
  for (int i = 0, n = occurGetMaxPoint(obj); i < n; ++i)
    if (occurHasTag(obj, kOccurPoint, i, kTagSelected)) return true;
  return false;
}

void markBeingModified(GEN3D* node) {
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::asGroup(node)->child; c; c = c->next) markBeingModified(c);
    return;
  }
  // The flag goes on the object itself even when the selected points belong to its control object.
  // It is only ever added here; an object that has lost its selection keeps it until
  // UnmarkBeingModifiedGEN3D runs.
  if (hasSelectedPoints(node)) node->status |= kStatusBeingModified;
}

uint8_t clearBeingModified(GEN3D* node, void*) {
  node->status &= ~kStatusBeingModified;
  return 0;
}

}  // namespace

// Sets the bits when on is nonzero and clears them otherwise, for all elements of the given kinds.
// In control-point mode the tags go to the control object and the object's own stay unchanged.
void MarkGEN3D(GEN3D* tree, int kinds, uint8_t bits, int on) {
  if (!tree) return;
  if (geokern::isGroup(tree)) {
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next) MarkGEN3D(c, kinds, bits, on);
    return;
  }
  // A curve is handled only when kinds does not contain kOccurFacet.
  if (geokern::isShape(tree) || (geokern::isCurve(tree) && !(kinds & kOccurFacet))) {
    if (geokern::inCtrlPointMode(tree) && geokern::ctrlOf(tree)) {
      MarkGEN3D(geokern::ctrlOf(tree), kinds, bits, on);
    } else if (on) {
      MarkAllOccurREP3D(geokern::asRep(tree), kinds, bits);
    } else {
      UnmarkAllOccurREP3D(geokern::asRep(tree), kinds, bits);
    }
    return;
  }
  // Spots and cameras take point tags only, and these are set one index at a time through the
  // general interface.
  if ((tree->status & (kKindSpot | kKindCamera)) && (kinds & kOccurPoint)) {
    for (int i = 0, n = occurGetMax(tree, kOccurPoint); i < n; ++i) {
      if (on) FlagObjByIndex(tree, kOccurPoint, i, bits);
      else UnflagObjByIndex(tree, kOccurPoint, i, bits);
    }
  }
}

void PropagateVtxTags2FacetTagsGEN3D(GEN3D* tree, uint8_t vtxBits, uint8_t facetBits) {
  vertexToFacetTags(tree, vtxBits, facetBits, false);
}

// Unlike the propagating version, this one gives up the point tags in exchange, object by object.
void ConvertVtxTags2FacetTagsGEN3D(GEN3D* tree, uint8_t vtxBits, uint8_t facetBits) {
  vertexToFacetTags(tree, vtxBits, facetBits, true);
}

void ConvertTagsGEN3D(GEN3D* tree, int kind, uint8_t fromBits, uint8_t toBits) {
  forEachEdited(tree, [&](GEN3D* obj) {
    if (!geokern::isRep(obj)) return;
    REP3D* rep = geokern::asRep(obj);
    const Occur* s = setOfKind(rep, kind);
    // For the selected tag an empty selection set ends the work early, before the loop over all
    // elements.
    if (!s || (fromBits == kTagSelected && !HasSelectedOccur(s))) return;
    for (int i = 0, n = occurGetMax(obj, kind); i < n; ++i) {
      // The expression kind & -kind keeps the lowest set bit, for example 6 gives 2, so the test
      // looks at a single kind.
      if (!HasTagOccurREP3D(rep, kind & -kind, i, fromBits)) continue;
      // Clearing comes before setting, so a bit present in both masks survives: converting 3 to 2
      // leaves 2 set.
      UnmarkOccurREP3D(rep, kind, i, fromBits);
      MarkOccurREP3D(rep, kind, i, toBits);
    }
  });
}

void PropagateEdgeTags2VtxTagsGEN3D(GEN3D* tree, uint8_t edgeBits, uint8_t vtxBits) {
  if (!tree) return;
  if (geokern::isGroup(tree)) {
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next) PropagateEdgeTags2VtxTagsGEN3D(c, edgeBits, vtxBits);
    return;
  }
  if (!geokern::isRep(tree)) return;
  // Any control mode redirects to the control object here, not just control-point mode. Without a
  // control object the shape's own edges are used.
  if ((tree->status & kCtrlModes) && geokern::ctrlOf(tree)) {
    PropagateEdgeTags2VtxTagsGEN3D(geokern::ctrlOf(tree), edgeBits, vtxBits);
    return;
  }
  REP3D* rep = geokern::asRep(tree);
  // Points are cleared once before the loop, because clearing per edge could undo a neighbour's
  // mark. With edges (0,1) and (1,2) and only the first tagged, points 0 and 1 end up tagged and 2
  // does not.
  UnmarkAllOccurREP3D(rep, kOccurPoint, vtxBits);
  for (int e = 0; e < rep->numEdges; ++e) {
    if (!HasTagOccurREP3D(rep, kOccurEdge, e, edgeBits)) continue;
    MarkOccurREP3D(rep, kOccurPoint, rep->edges[e].first, vtxBits);
    MarkOccurREP3D(rep, kOccurPoint, rep->edges[e].second, vtxBits);
  }
}

void PropagateHiddenTagsGEN3D(GEN3D* tree) {
  if (tree) propagateHidden(tree);
}

void MarkBackFacetsGEN3D(GEN3D* tree, const POINT3D* eye) {
  // Without an eye point nothing changes, and earlier hidden tags remain in place.
  if (tree && eye) markBackFacets(tree, eye);
}

void UnmarkBackFacetsGEN3D(GEN3D* tree) {
  if (tree) unmarkBackFacets(tree);
}

void MarkBeingModifiedGEN3D(GEN3D* tree) {
  if (tree) markBeingModified(tree);
}

// Clears the flag without looking at the selection, so it still works after the selection has
// changed since the marking.
void UnmarkBeingModifiedGEN3D(GEN3D* tree) {
  if (tree) Search_Group_GEN3D(tree, clearBeingModified, nullptr, kSearchCtrlThenObject);
}
