// Boundary curves of bounded surfaces, given in model space, mapped into
// the parameter plane of a NURBS Surf and added as trimming profiles.
//
// Inversion: the surface is sampled on a grid (its sample parameters in
// both directions after Bezier decomposition) cut into cells; a model
// point is placed in the cells around its nearest grid points, each cell
// read as four corner planes, then the best candidate is refined on
// iso-parametric curves.  The grid points sit in a bucket index built with
// the cells, so the nearest ones come without a scan of the whole grid.
//
// Cells and grid are built once per surface, on the first mapping, and
// kept until the net changes or the surface is destroyed.
#pragma once

#include <cstdint>

namespace iges {

struct NURBSSurf;
struct NURBSCurve;

// A corner's frame of a cell: origin and two axes along the cell's edges,
// cell coordinates s (P00 -> P10) and t (P00 -> P01) recovered from the
// frame's (a, b) with the flags.
constexpr uint8_t kFrameFlipS = 0x1;       // s <- 1 - s
constexpr uint8_t kFrameFlipT = 0x2;       // t <- 1 - t
constexpr uint8_t kFrameSwap = 0x4;        // s and t swapped (after the flips)
constexpr uint8_t kFrameDegenerate = 0x8;  // the axes span no plane

struct CornerFrame {
  float origin[3];
  float first[3], second[3];
  float normal[3];
  // In-plane duals of the axes: a = d . dualFirst, b = d . dualSecond is
  // the orthogonal projection of d onto the frame's plane in axis units.
  float dualFirst[3], dualSecond[3];
  // Apexes of a cell that is no parallelogram, in frame units: the s-apex
  // on the second axis (a = 0, b = apexS), the t-apex on the first axis
  // (a = apexT, b = 0).
  float apexS, apexT;
  uint8_t hasApexS, hasApexT;
  uint8_t flags;
};

struct SampleCell {
  CornerFrame frames[4];
  int32_t degenerate;  // every frame degenerate: never used
  float normal[3];     // unit (P11 - P00) x (P01 - P10), zero for a collapsed cell
};

// Builds the sample grid, the cells, their index, and sets kSurfCurvedCell
// when a cell bends strongly against its neighbours (a test of shares of
// the surface's size, so the same at any scale).
void surfBuildCells(NURBSSurf* self);
// (s, t) of a model point in a cell: the mean over its valid frames; 0
// when the cell has none.  s and t may lie outside [0, 1].
int cellCoordinates(const SampleCell& cell, const float x[3], float st[2]);
// Indexes of the grid points nearest to x, nearest first, ties in index
// order (what a scan of the whole grid gives); slots beyond the grid's
// size are -1.
void nearestGridPoints(const NURBSSurf* self, const float x[3], int32_t out[5]);

// The boundary mapped: a new curve, the working curve's clone (or its
// polyline of at least 32 points on a strongly bent surface) whose sample
// points are the (u, v, 0) of the model samples and whose control points
// are (u w, v w, 0, w) of the model control points, closed (last equal to
// first).  Null when a sample finds no candidate or none evaluates.  The
// caller's curve is not changed.
NURBSCurve* surfMapBoundaryCurve(NURBSSurf* self, NURBSCurve* curve);
// Maps the closed model-space curve and adds it as profiles, cut at the
// seams of a closed surface.  1 mapped (also when nothing had to be added:
// a boundary along the whole domain boundary), 0 when it could not be
// mapped; then the surface is as it was.  The caller keeps the curve.
int surfAddBoundaryCurve(NURBSSurf* self, NURBSCurve* curve);
// The same; a loop cut at the seams that closes without winding round the
// surface is first turned counter-clockwise (sense +1) or clockwise (-1)
// in the unwrapped parameter plane, so that its pieces keep the side the
// sense names; sense 0 leaves it as it runs.
int surfAddBoundaryLoop(NURBSSurf* self, NURBSCurve* curve, int sense);

}  // namespace iges
