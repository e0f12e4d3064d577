// Boxes and centres of objects.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

GEOKERN_BEGIN_C

// Recomputes the box, the classification box (equal to the box) and the
// centre of an object: a group from its members (each updated first), a
// curve or shape from Limit_GEN3D, a light or camera from its display
// geometry (lights.h; its control points without a window).
GEOKERN_API void Update_Box_GEN3D(GEN3D* obj);

// ---- Extents --------------------------------------------------------------------
// Each box function writes its result to dst and returns dst; an empty
// input gives the empty box of InitBOX.  Lights and cameras count by their
// classification box.

// The box of one object (Limit_Array_GEN3D of one).
GEOKERN_API BOX* Limit_GEN3D(BOX* dst, GEN3D* obj);
// The box of the n objects: groups through their members; a NURBS object in
// control-point mode by its control points; a controlled object in
// control-point mode by its control tree (its selected points when it has
// some); other curves and shapes by their points.
GEOKERN_API BOX* Limit_Array_GEN3D(BOX* dst, GEN3D** objects, int n);
// The box of the selected points of a tree: NURBS-backed and controlled
// objects by their selected addressable points in control-point mode and
// whole (Limit_GEN3D) outside it; lights and cameras add nothing.
GEOKERN_API BOX* Limites_3D_occur(BOX* dst, GEN3D* tree);
// The box of the points of the selected facets of a tree; NURBS-backed and
// controlled shapes give their whole box.
GEOKERN_API BOX* Limit_Facet_Occur_GEN3D(BOX* dst, GEN3D* tree);
// The box of one count-prefixed facet of a curve or shape (indices outside
// its points are skipped).
GEOKERN_API BOX* Limit_Facet_REP3D(BOX* dst, GEN3D* obj, const int* facet);
// The box of a facet whose indices address the points.
GEOKERN_API BOX* Limit_Facet_Box(BOX* dst, const POINT3D* points, const int* facet);
// The box of a facet whose indices address the 8 corners of the object's box
// (corner order of BOXtoPOINT3D).
GEOKERN_API BOX* Limit_Facet_Box_GEN3D(BOX* dst, GEN3D* obj, const int* facet);
// The union of the classification boxes of the visible scene.
GEOKERN_API BOX* Limit_scene(BOX* dst);
// The box in view coordinates (the current view's projX, projY, projZ after
// each projected corner) of the classification boxes of the visible objects
// of the list.  Empty without a current view.
GEOKERN_API BOX* Limites_Obs_scene(BOX* dst, GEN3D** objects, int n);
// The part of the working plane through the view's target (Y = target y
// for a vertical view, else Z = target z facing front, else X = target x)
// seen between a margin of width / divisor and height / divisor inside the
// viewport; the bounds come as the four inverse-projected screen points give
// them, unsorted.  Empty without a current view or for divisor <= 0.
GEOKERN_API BOX* Limites_ecran(BOX* dst, int divisor);
// The centre of the bottom face of the object's box:
// ((xmin + xmax) / 2, ymin, (zmin + zmax) / 2); returns out.
GEOKERN_API POINT3D* Base_GEN3D(POINT3D* out, GEN3D* obj);
// Screen rectangles: four int16 xmin, ymin, xmax, ymax packed in one value,
// xmin in the lowest 16 bits; empty is (INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN).
// Of an object: groups through their members; a curve or shape from its
// screen records, or when partly outside the view (kStatusViewPartly) from its
// points clipped along their segment to its centre; others from their
// projected classification box.  Projection needs a current view.
GEOKERN_API uint64_t Limit_2D_GEN3D(GEN3D* obj);
// Of the screen records of n curves or shapes (other kinds skipped).
GEOKERN_API uint64_t Limit_2D_Array(GEN3D** objects, int n);
// The centre of the box of the n objects, written to out and returned.
GEOKERN_API POINT3D* GC_Group_GEN3D(POINT3D* out, GEN3D** objects, int n);
// The centre of the box of one facet of the shape (Limit_Facet_REP3D),
// written to out and returned.
GEOKERN_API POINT3D* GC_Facet_REP3D(POINT3D* out, GEN3D* shape, const int* facet);

GEOKERN_END_C
