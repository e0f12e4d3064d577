// Views of the current window: the view stack, view initialisation, the
// camera moves, and the small queries of the current window and view.
//
// The view stack of a window is one block of kViewStackSize VIEW3D records,
// the kernel's, untracked: allocated by the first PUSH_VIEW and released by
// the PULL_VIEW that empties the stack.  Unless stated otherwise the
// functions below need a window with a current view.
//
// Lengths are world units; screen positions are pixels with y growing
// downward.  Init_view keeps rowForward a unit vector and the view's
// classification (vertical, front, viewCode, plane and axes) in agreement
// with eye and target.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/types.h"

GEOKERN_BEGIN_C

// ---- The view stack --------------------------------------------------------------

// The top of the window's stack; null without a window or with an empty stack.
GEOKERN_API VIEW3D* GET_VIEW_WIN(WINDOW3D* window);
// GET_VIEW_WIN(gWindow): the current view.
GEOKERN_API VIEW3D* GET_VIEW(void);
// Pushes a copy of the current view (a zero-filled view on an empty stack,
// for the host to set up with New_view) and returns the new top.  Null,
// with the last error set and the stack unchanged, without a window or when
// the stack already holds kViewStackSize views.
GEOKERN_API VIEW3D* PUSH_VIEW(void);
// Pops the current view, re-projects the visible scene with the view below
// and returns it; the stack's block is released with its last view.  The
// last view of a window whose scene has a visible object is never popped:
// it is returned unchanged.  Null without a window, on an empty stack, and
// when the stack became empty.
GEOKERN_API VIEW3D* PULL_VIEW(void);

// ---- View set-up -----------------------------------------------------------------

// Sets the current view from source (copied whole) or, source null, to the
// defaults (eye (-90, 230, 450), target (0, 50, 0), perspective, focal
// factor 20.1, near distance 0.1, ...); then gives it a width x height
// viewport with the origin at the top left, and Init_view.  Nothing without
// a current view.
GEOKERN_API void New_view(int width, int height, const VIEW3D* source);
// Recomputes what a view derives from its eye and target: the rotation rows
// (by the host in the host projection mode), the classification, the change
// and touch times, and for a parallel view the scale ratio that makes its
// image as wide as the perspective image at the target's depth.  An eye
// straight above or below the target is moved one unit along x first.
GEOKERN_API void Init_view(VIEW3D* view);

// ---- Camera moves ----------------------------------------------------------------

// Resets the current view to the defaults, keeping its viewport bit for bit
// (objects null), or frames the objects: the target moves to the centre of
// their box, the eye with it, and the eye goes to a distance of 2.83 times
// the box's largest extent divided by 0.98 (wide) or 0.8.  Nothing without a
// current view; the view is left as it is when the objects' box cannot be
// computed (the last error tells why).
GEOKERN_API void Make_recul(ARRAY objects, uint8_t wide);
// One camera move of the current view (type 1 to 19; 0 and others move
// nothing): orbits (1, 2) and tilts (3, 4) about the target by amount
// sixteenths of a half turn, perspective views only; level views from -x,
// +x, -z, +z (5 to 8) and from above (9); walks along the view direction by
// amount tenths of the eye-target distance (10 in, 11 out); pans by amount
// tenths of the visible width (12 left, 13 right, 14 down, 15 up); quarter
// turns to the next axis direction (16, 17); level view keeping the azimuth
// (18); level or top view (19).  With shiftDisabled set, 16 to 19 become the
// gradual moves 1, 2, 4, 3.  A tilt over the vertical through the target is
// refused.  A move that changes the view ends with Init_view and tells the
// host (dataInvalView).
GEOKERN_API void Move3D(int type, double amount);
// Sets / clears shiftDisabled of the current view; returns the view (null
// without one).
GEOKERN_API VIEW3D* viewDesactivateShift(void);
GEOKERN_API VIEW3D* viewActivateShift(void);

// ---- Window and view queries -------------------------------------------------------

// The scene objects without kStatusVisible, in scene order, in a kernel-held
// array released by the next call of this function or of
// winGetHidedSceneOfActiveLayer; null without a window or scene, or when
// every object is visible.
GEOKERN_API ARRAY winGetHidedScene(void);
// As winGetHidedScene, restricted to the active layer.  Scene objects that
// have no layer are first put on the active layer, visible or not.
GEOKERN_API ARRAY winGetHidedSceneOfActiveLayer(void);
// The window's current object when it is visible; null otherwise.
GEOKERN_API GEN3D* winGetCurrent(void);
// The window's mouse record; null without a window.
GEOKERN_API void* winGetMouse(void);
// Addresses of the current view's eye and target; null without a view.
GEOKERN_API POINT3D* winGetEye(void);
GEOKERN_API POINT3D* winGetTarget(void);
// The current view's working plane (4, 5, 6) and front flag; 0 without a view.
GEOKERN_API int winGetPlane(void);
GEOKERN_API uint8_t winGetFront(void);
// The current window's NURBS display mode; 0 without a window.
GEOKERN_API uint8_t winNurbsMode(void);
// Position of the identifier in the host's list of open windows (gKyrel),
// -1 when absent or without the host record.
GEOKERN_API int windGetWindIndex(int id);
// getWorkingAxes / getWorkingCoords with the current view's plane and front;
// nothing without a view.
GEOKERN_API void getCurWorkingAxes(int* first, int* second, int* normal);
GEOKERN_API void getCurWorkingCoords(POINT3D* p, float** first, float** second, float** third);

GEOKERN_END_C
