// Projection and picking through the current view: screen records of
// points and objects, clip codes, segment clipping, inverse projection onto
// coordinate planes, and the point or object nearest to the eye.
//
// Two projection modes: the host projection mode (the initial one) hands
// perspective work to the host's projection services; the kernel's own mode
// computes it here.  Parallel views are always computed by the kernel.
//
// Last-projection values of the view after one point (projX .. projW):
// - host mode, perspective: the host's homogeneous clip coordinates;
// - own mode, perspective: view-space x and y, the view depth times the
//   focal factor (at least kEpsilon in magnitude) as projZ, and projW equal
//   to projZ; the clip tests then bound twice the viewport (conservative);
// - parallel: screen x, screen y and depth truncated toward zero (projW is
//   left as it was).
// Clip codes: 0 inside, 5 nearer than nearDistance, 1 x > w, 2 x < -w,
// 3 y > w, 4 y < -w; the tests run in that order and the last true one
// wins.  A view the host draws in parallel (parallelByHost, in the host
// projection mode) has a constant w: its near test, its visibility class
// and its segment clipping bound the depth (projZ) by nearDistance.
//
// Every function needs a window with a current view.  Results held by the
// module (the clipped pair, the last projection values of the view) are
// valid until the next projection.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/types.h"

GEOKERN_BEGIN_C

// Kernel's own projection mode / host projection mode; each re-initialises
// the current view (when there is one).
GEOKERN_API void persSetOldPersMode(void);
GEOKERN_API void persResetPersMode(void);

// Screen x, screen y and depth of a world point, as floats.
GEOKERN_API void Project_world(const POINT3D* p, POINT3D* out);
// Screen position (truncated toward zero), depth, w and clip code of p.
GEOKERN_API PROJ_POINT* Project_POINT3D(PROJ_POINT* out, const POINT3D* p);
// The same, written to out from a local record.
GEOKERN_API PROJ_POINT* POINT3D_2_PROJ(PROJ_POINT* out, const POINT3D* p);
// Projects n points into out with clip codes; the depth range is written to
// minDepth and maxDepth (the float limits, swapped, for n = 0).  Nothing at
// all when out is null.
GEOKERN_API void Project_POINT3DArray(const POINT3D* points, PROJ_POINT* out, int n, float* minDepth,
                                      float* maxDepth);
// Re-projects a tree: boxes, visibility classes (kStatusViewInside,
// kStatusViewPartly partly outside, kStatusViewBeyond all beyond one
// bound), screen records of the curves and shapes not wholly outside, minimum depths and depth-cue steps, and
// the control trees of controlled objects.
GEOKERN_API void Project_GEN3D(GEN3D* tree);
// Re-projects only the selected points of the tree's curves and shapes
// (through the control object in control-point mode); returns 0.
GEOKERN_API uint8_t Project_occur(GEN3D* tree);
// The screen records of segment ab clipped to the view: a module pair,
// valid until the next call; null when nothing of the segment is visible.
GEOKERN_API PROJ_POINT* Project_vertex(const POINT3D* a, const POINT3D* b);
// Draws one visible segment on a print device: its two screen records, the
// object's minimum depth and depth-cue step, and the object's colour (the
// host's devPrintScaleLine, which print drivers reach through the service
// table, has this form).  The print record is the host's; the kernel only
// hands it on.
struct PRINTINFO;
typedef void (*DEPTH_CUED_LINE_FN)(PRINTINFO* info, PROJ_POINT* a, PROJ_POINT* b, double minDepth, double depthCueStep,
                                   const unsigned char rgb[3]);
// Each segment a curve or shape is drawn with (ForEachDrawnEdge) clipped
// and projected through the current view (Project_vertex); the visible ones
// go to line with info and the object's minimum depth, depth-cue step and
// colour.  line may project again (the pair it is handed is the module's).
// Nothing for a null object or line, a group, or without a current view;
// the object is left unchanged.
GEOKERN_API void ForEachProjectedEdge(GEN3D* obj, DEPTH_CUED_LINE_FN line, PRINTINFO* info);

// The point of the plane X = x (Y = y, Z = z) seen at the screen point,
// which is first clamped to the viewport.  The given coordinate is exact.
// A plane seen edge-on in the kernel's perspective gives the given
// coordinate with the target's other two.
GEOKERN_API POINT3D* Inverse_ptX(POINT3D* out, int sx, int sy, double x);
GEOKERN_API POINT3D* Inverse_ptY(POINT3D* out, int sx, int sy, double y);
GEOKERN_API POINT3D* Inverse_ptZ(POINT3D* out, int sx, int sy, double z);
// Plane code 4: Inverse_ptZ with ref.z; 6: Inverse_ptX with ref.x; any
// other: Inverse_ptY with ref.y.
GEOKERN_API POINT3D* Inverse_pt_plane(const int screen[2], POINT3D* out, const POINT3D* ref, int plane);
// Inverse_pt_plane with the current view's working plane.
GEOKERN_API POINT3D* Inverse_pt3d(const int screen[2], POINT3D* out, const POINT3D* ref);

// Whether the point projects inside the view.
GEOKERN_API uint8_t Is_point_visible(const POINT3D* p);
// Index of the visible point nearest to the eye among the points carrying
// tag (all points when none does); a closer point must win by more than
// kEpsilon in squared distance.  -1 for an object without points.
GEOKERN_API int Proche_S_O(REP3D* obj, uint8_t tag);
// Tags with tag the facets carrying kTagSmoothEdge (when all do, only those around the
// point nearest to the eye) and clears tag on the others; returns how many
// were tagged.
GEOKERN_API int Proche_F_O(REP3D* obj, uint8_t tag);
// The curve or shape of the tree holding the visible point nearest to the
// eye (among its selected points when it has some), with that point's
// address in *point; null, *point untouched, when there is none.
GEOKERN_API GEN3D* Nearest_GEN3D(GEN3D* tree, POINT3D** point);

GEOKERN_END_C
