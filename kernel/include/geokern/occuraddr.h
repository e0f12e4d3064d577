// Occurrence addressing over object kinds: every object seen as a list of
// addressable points, edges and facets (its own elements, its NURBS control
// net or its control object's in control-point mode, a light's or camera's
// control points, a group's members' points one after another).
//
// Views by kind (kind 1 points, 2 edges, 4 facets):
// - a curve or shape in control-point mode under a control mode with a
//   control object: its control object's view (a control group's members'
//   elements one after another);
// - a NURBS-backed curve in control-point mode: its n control points, n
//   edges when open and n + 1 when closed, no facets; a NURBS-backed shape
//   in control-point mode over nu x nv control points: nu * nv points (point
//   k is control point (k mod nu, k div nu)), 2 nu nv - nu - nv edges and
//   (nu - 1)(nv - 1) facets; only its points have addresses;
// - any other curve or shape: its own points, edges and facets;
// - a light: 1, 2 or 4 control points by the host's light type (1 one,
//   2 two, any other four), a camera 3 (eye, target, third point); the same
//   count answers every kind;
// - a group has no count of its own (0); addressed by index it shows its
//   members' elements depth first, one after another.
// Tags live in the curve's or shape's three Occur sets (sized to the control
// net while it shows one), in a light's four and a camera's three tag bytes.
//
// Indices and addresses are trusted, except where a function says it checks
// them; negative indices are ignored by tagging.  Nothing here reports an
// error.  The lookups keep no module state.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

// Callback of Validate_Occur: called once per tag block.
typedef void (*OCCUR_BLOCK_FN)(const void* block);

GEOKERN_BEGIN_C

// ---- Counts, indices and addresses -------------------------------------------------

// Number of elements of the kind in the object's view (0 for a group).
GEOKERN_API int occurGetMax(GEN3D* obj, int kind);
GEOKERN_API int occurGetMaxPoint(GEN3D* obj);
// Index within the view of the element at the address, which must be one
// of the object's: points and edges by their distance from the start of
// their array, facets by a search of the facet list for the facet whose
// count word is at the address (-1 when none), control points by their grid
// place.  A light answers its matching control point (0 when none), a
// camera 0 for its eye, 1 for its target and 2 for any other address.
GEOKERN_API int occurGetIndex(GEN3D* obj, const void* address, int kind);
GEOKERN_API int occurGetPointIndex(GEN3D* obj, const POINT3D* address);
// As occurGetIndex, but -1 when the address is not an element of the view
// (a light's own slots within its count, a camera's three points).
GEOKERN_API int occurObjBelongs(GEN3D* obj, const void* address, int kind);
GEOKERN_API int occurPointBelongs(GEN3D* obj, const POINT3D* address);
// Address of element i: a POINT3D, an EDGE, the count word of a facet; a
// control point of a NURBS object in control-point mode (its edges and
// facets have none); a light's slot i; a camera's eye (0), target (1) or
// third point (any other i).  Null for an index outside the view (a camera
// excepted) and for objects without elements.
GEOKERN_API void* occurGetObj(GEN3D* obj, int i, int kind);
GEOKERN_API POINT3D* occurGetPoint(GEN3D* obj, int i);

// ---- Tags ----------------------------------------------------------------------------

// Tag byte of element i, or -1 for objects without tags.  A group answers
// the tag of its global point i (dataGetVertexTag); a curve or shape reads
// its own set, which an index beyond its count first grows.
GEOKERN_API int occurGetTag(GEN3D* obj, int i, int kind);
GEOKERN_API int occurGetPointTag(GEN3D* obj, int i);
// Tagged count of a curve's or shape's set of the kind; 0 for other objects.
GEOKERN_API int occurGetNumTags(GEN3D* obj, int kind);
// Element i has all of bits / any of bits.
GEOKERN_API bool occurIsTag(GEN3D* obj, int kind, int i, uint8_t bits);
GEOKERN_API bool occurHasTag(GEN3D* obj, int kind, int i, uint8_t bits);
// Point i has any of bits / is selected (kTagSelected).
GEOKERN_API bool occurIsPtOccurFlag(GEN3D* obj, int i, uint8_t bits);
// Whether addressable point i of the object is selected (kTagSelected).
GEOKERN_API bool occurIsPtOccur(GEN3D* obj, int i);
// Both end points of the edge have any of bits in the object's point view;
// the second with bits kTagSelected.
GEOKERN_API bool IsOccurEdgeFlag(const EDGE* edge, GEN3D* obj, uint8_t bits);
GEOKERN_API bool IsOccurEdge(const EDGE* edge, GEN3D* obj);
// Either end point has any of bits; the second with bits kTagSelected.
GEOKERN_API bool Is_in_Occur_Flag(const EDGE* edge, GEN3D* obj, uint8_t bits);
GEOKERN_API bool Is_in_Occur(const EDGE* edge, GEN3D* obj);

// ---- Tagging by index or address -------------------------------------------------------
// On a curve or shape a set not in use is first given occurGetMax tag bytes;
// a light or camera keeps its count of tagged bytes.  After a change of a
// NURBS object in control-point mode, the coincident control points follow
// (Update_NURBS_Selection).  A controlled object in control-point mode
// passes the element on to the owner in its control tree.

// Sets bits on element i unless it has all of them already (a light or
// camera: unless its byte has any of them).
GEOKERN_API void FlagObjByIndex(GEN3D* obj, int kind, int i, uint8_t bits);
GEOKERN_API void Flag_point_by_index(GEN3D* obj, int i, uint8_t bits);
// Clears bits on element i when it has any of them; no set is created.
GEOKERN_API void UnflagObjByIndex(GEN3D* obj, int kind, int i, uint8_t bits);
GEOKERN_API void Unflag_point_by_index(GEN3D* obj, int i, uint8_t bits);
// Clears bits when element i has any of them, else sets them.
GEOKERN_API void ToggleObjByIndex(GEN3D* obj, int kind, int i, uint8_t bits);
// Sets bits on the element at the address; a group passes it to the member
// that owns it.
GEOKERN_API void AddObjOccurFlag(GEN3D* obj, int kind, const void* address, uint8_t bits);
GEOKERN_API void Ajoute_point_occur_flag(GEN3D* obj, const POINT3D* address, uint8_t bits);
GEOKERN_API void Ajoute_point_occur(GEN3D* obj, const POINT3D* address);
// Clears bits on the element at the address; a group is left alone.
GEOKERN_API void SubObjOccurFlag(GEN3D* obj, int kind, const void* address, uint8_t bits);
GEOKERN_API void Supprime_point_occur_flag(GEN3D* obj, const POINT3D* address, uint8_t bits);
GEOKERN_API void Supprime_point_occur(GEN3D* obj, const POINT3D* address);
// Selects the point with global number i of the tree (dataGetNumPoints
// numbering); nothing when i is out of range.
GEOKERN_API void occurAddByIndex(GEN3D* tree, int i);

// ---- Life cycle of an object's sets -------------------------------------------------------

// Empties the three sets of a curve or shape without releasing their tags:
// for a record that was copied field by field and must not share them.
GEOKERN_API void Init_occur(GEN3D* obj);
// dst's three sets become fresh copies of src's (dst's own are not
// released).  Curves and shapes only.
GEOKERN_API void Dupliquer_occur(GEN3D* dst, GEN3D* src);
// fn on the tag block of each set in use of a curve or shape.
GEOKERN_API void Validate_Occur(GEN3D* obj, OCCUR_BLOCK_FN fn);
// Release the point sets (Libere_occur) or all three sets (FreeAllOccur)
// throughout the tree, control trees included (through the counted
// temporary control-point mode); lights and cameras lose their tags.
GEOKERN_API void Libere_occur(GEN3D* tree);
GEOKERN_API void FreeAllOccur(GEN3D* tree);

GEOKERN_END_C
