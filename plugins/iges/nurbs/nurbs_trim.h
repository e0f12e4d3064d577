// Trimming of a NURBS Surf: profiles (curves in the surface's parameter
// plane) enter the surface in loops, loops sit in trim regions, and each
// region (one outer contour with its holes) is written as one NURBS
// surface sub-part.  Before writing, loops that run from one edge of the
// parameter domain to another are closed along the domain boundary and
// the loops are regrouped into regions.
//
// The parameter domain is [first u knot, last u knot] x [first v knot,
// last v knot].  Profiles arrive in loop order: the first profile of a
// loop with WR_START_NEW (2048), the others with WR_ADD_TO_CURRENT (2049).
// The surface owns every profile it accepted and destroys it with itself.
//
// Structural faults (a continuation without a loop, a new loop outside
// every region, a second preparation, an open loop ending off the domain
// boundary, a hole outside every region) come from file data: they take
// the reader's error exit (igesAssert) with nothing leaked.
#pragma once

#include <cstdint>

namespace iges {

struct NURBSSurf;
struct NURBSProfile;

// TrimLoop::flags.
constexpr uint32_t kLoopClosed = 0x1;     // open, or start and end coincide (after snapping)
constexpr uint32_t kLoopOpen = 0x2;       // runs between two points of the domain boundary
constexpr uint32_t kLoopClockwise = 0x4;  // negative signed area (a hole)

struct TrimLoop {
  uint32_t flags;
  float start[2];  // (u, v) of the first profile's first point
  float end[2];    // of the last profile's last point
  int32_t profileCount;
  NURBSProfile** profiles;
};

// 1 added, 0 dropped (destroyed): a profile running along a seam line of a
// closed surface.  With several regions a new loop goes to the first
// region whose bounds hold the centre of its bounds.
int surfAddTrimProfile(NURBSSurf* self, NURBSProfile* profile, int linkage);
// Stores the profile in region r (grown when needed, only by a new loop):
// a new loop with WR_START_NEW, else the last loop continues.  Returns 1.
int surfAddProfileToRegion(NURBSSurf* self, int region, NURBSProfile* profile, int linkage);
// ORs flags into the last loop of the current region, when there is one.
void surfMarkLoop(NURBSSurf* self, uint32_t flags);
// The domain rectangle, counter-clockwise, as a new loop.
int surfAddDomainBoundary(NURBSSurf* self);
// A polyline along the domain boundary from `from` to `to` (either null:
// the whole rectangle), walking counter-clockwise (ccw 1) or clockwise.
// Returns 0 when a point lies on no edge (within 1e-3 of the domain), 1
// when added or when the two points are identical.
int surfAddBoundaryPath(NURBSSurf* self, const float* from, const float* to, int ccw, int linkage);
// The bounds of the last profile of the last loop of the current region,
// merged into min[2] and max[2]; nothing when there is none.
void surfLastProfileBounds(NURBSSurf* self, float* min, float* max);

// Edge bits of a point: 1 bottom, 2 right, 4 top, 8 left (within 1e-3 of
// the domain's length of the edge), 0 off the boundary.
int boundaryEdges(const NURBSSurf* self, const float p[2]);
// Counter-clockwise position of a boundary point from (umin, vmin) along
// the perimeter, or -1 when the point lies on no edge.
float surfPerimeterPosition(const NURBSSurf* self, const float p[2]);
// Classifies a loop (open, clockwise, closed) and snaps a nearly closed
// loop shut (its last point onto its start).
void classifyLoop(TrimLoop* loop);
// Regroups the loops for writing (once per surface): 1 ready (also without
// regions), 0 when a counter-clockwise closed loop sits among open loops;
// then the surface keeps its loops as they were.
int surfPrepareRegions(NURBSSurf* self);
// Destroys every loop record and profile of the surface.
void surfReleaseRegions(NURBSSurf* self);
// Deep copies of from's regions into to (whose region fields are empty).
void surfCloneRegions(const NURBSSurf* from, NURBSSurf* to);
// Calls f on every profile of every loop of every region.
template <class F>
void forEachProfile(NURBSSurf* self, F f);

}  // namespace iges

#include "iges/nurbs/nurbs_surf.h"

template <class F>
void iges::forEachProfile(NURBSSurf* self, F f) {
  for (int r = 0; r < self->regionCount; ++r)
    for (int l = 0; l < self->loopCounts[r]; ++l)
      for (int k = 0; k < self->loops[r][l].profileCount; ++k) f(self->loops[r][l].profiles[k]);
}
