// Hidden-line removal: the objects seen in the current view as the
// polylines of a line drawing.
//
// Every drawable facet side and curve segment is cut where it passes through
// a facet or behind another piece on the screen, so that each piece is
// either wholly visible or wholly hidden; the pieces of one facet or curve
// are then joined end to start into polylines.  Only the part of the scene
// inside the view (the viewport, in both kinds of view) is drawn.  Not
// re-entrant: the polygon-solid pools and the row tables are module state.
#pragma once

#include <cstdint>

#include "geokern/object.h"

// One output polyline.  points is a kernel block (Alloc) of count points the
// caller frees with Free; the depth fields and colour are those of the
// object the line belongs to (as Project_GEN3D left them), or 0, 0 and the
// window's hiddenLineColour for a line without one.
struct HIDDEN_LINE {
  POINT3D* points;
  int32_t count;  // at least 2
  float depthCueStep;
  float minDepth;
  uint8_t rgb[3];
};

// ComputeHiddenLines flags.  Clear: the facet sides are drawn and the points
// come back in window pixels (x, y; z the view-space depth, growing towards
// the eye); set: only curves are drawn, facets only hide, and the points
// come back in world coordinates.
constexpr unsigned kHiddenCurvesInWorld = 0x1;

GEOKERN_BEGIN_C

// The visible (and, with wantHidden, the hidden) polylines of the n objects
// in the current view.  Each object is projected (Project_GEN3D: its box,
// visibility, screen records and depth fields are updated) and otherwise
// left unchanged: the work is done on copies.
//   - n <= 0 or null objects: nothing is done and no output is written.
//   - Otherwise *visible and *nVisible are always written, and *hidden and
//     *nHidden when wantHidden is nonzero: a kernel block (Alloc) of
//     records, or null with a count of 0 when there is no line.  The caller
//     frees every record's points and then the block.
//   - A group holding both shapes and curves draws both: its facets hide.
//   - The closed shapes' facets turned away from the eye are left out
//     before the passes, so their edges appear in neither array.
//   - In a perspective view, a facet reaching the eye's depth (clip w at or
//     below 0.0001) is left out, and a curve is cut where it reaches it.
//   - No current view, or an orthographic view whose code is none of 1-4
//     and 11-14: no line, counts 0, and the last error is set.
// Worst case: the crossing pass compares every piece with the pieces of the
// rows it spans, so a scene whose pieces all span the whole view is
// quadratic in the pieces.
GEOKERN_API void ComputeHiddenLines(GEN3D** objects, int n, HIDDEN_LINE** visible, int* nVisible,
                                    HIDDEN_LINE** hidden, int* nHidden, int wantHidden, unsigned flags);

GEOKERN_END_C
