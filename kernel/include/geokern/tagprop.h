// Tag propagation over objects: tags of one element type turned into tags
// of another, and tags set or cleared over whole trees.
//
// Trees are walked member by member through groups; an object shown through
// its control object (control-point mode) is mostly handled through it, as
// each function says.  Tag sets not in use are created where tags are set.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

// Status bits of the shapes MarkBackFacetsGEN3D leaves alone.
constexpr uint32_t kBackFacetSkipped = kKindSpot | kKindCamera | kStatusClassifyPoints | kStatusHostFlag;

GEOKERN_BEGIN_C

// Sets (on non-zero) or clears bits on every element of the kinds in the
// mask (1 points, 2 edges, 4 facets) throughout the tree: a curve or shape in
// control-point mode through its control object, a curve asked for facets
// not at all, lights and cameras on their control points when the kinds
// include points.
GEOKERN_API void MarkGEN3D(GEN3D* tree, int kinds, uint8_t bits, int on);
// Tags with facetBits (after clearing them) every facet whose corners all
// carry one of vtxBits; on curves, every edge whose two ends do.  With
// vtxBits exactly kTagSelected an object without selected points is skipped.
GEOKERN_API void PropagateVtxTags2FacetTagsGEN3D(GEN3D* tree, uint8_t vtxBits, uint8_t facetBits);
// The same, then clears vtxBits from the points of every object where
// something was tagged.
GEOKERN_API void ConvertVtxTags2FacetTagsGEN3D(GEN3D* tree, uint8_t vtxBits, uint8_t facetBits);
// On every element of one kind carrying one of fromBits: fromBits cleared,
// toBits set.  With fromBits exactly kTagSelected only objects with a selection of
// that kind are treated.
GEOKERN_API void ConvertTagsGEN3D(GEN3D* tree, int kind, uint8_t fromBits, uint8_t toBits);
// Clears vtxBits from all points, then sets them on both ends of every edge
// carrying one of edgeBits (controlled objects through their control object).
GEOKERN_API void PropagateEdgeTags2VtxTagsGEN3D(GEN3D* tree, uint8_t edgeBits, uint8_t vtxBits);
// Hidden tag (kTagHidden) of the points and edges of every shape from its hidden
// facets: hidden exactly when every facet using it is hidden (or none uses
// it).  The shape's topology tables are dropped.
GEOKERN_API void PropagateHiddenTagsGEN3D(GEN3D* tree);
// Hides the facets of every shape (status without any of kBackFacetSkipped) that are turned
// away from the eye, and the edges and points that belong only to them.
GEOKERN_API void MarkBackFacetsGEN3D(GEN3D* tree, const POINT3D* eye);
// Clears the hidden tag of the points, edges and facets of the tree's
// shapes (control objects first).
GEOKERN_API void UnmarkBackFacetsGEN3D(GEN3D* tree);
// Sets kStatusBeingModified on every member with selected points (in
// itself or, in control-point mode, in its control tree).
GEOKERN_API void MarkBeingModifiedGEN3D(GEN3D* tree);
// Clears kStatusBeingModified throughout the tree, control trees included.
GEOKERN_API void UnmarkBeingModifiedGEN3D(GEN3D* tree);

GEOKERN_END_C
