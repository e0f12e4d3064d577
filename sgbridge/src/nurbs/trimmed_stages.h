// The trimmed-patch mesher's stages before the triangulation: the loops
// cleaned, measured and drawn into the plane (trimmed_loops.cpp), and the
// grid of inner points with the squeeze that makes its cells square
// (trimmed_grid.cpp).  Internal to the mesher (trimmed_mesh.h).
#pragma once

#include <cstddef>
#include <vector>

#include "nurbs/trimmed_mesh.h"
#include "nurbs/trimmed_surface.h"

namespace trimmed {

// Bounds on the work one patch may ask for: the points the mesher adds
// (edge halves, grid, refinement) stop at kMaxAddedPoints; loops crossing
// each other so often that their crossings pass kMaxCrossings are refused.
constexpr size_t kMaxAddedPoints = 200000;
constexpr size_t kMaxCrossings = 200000;

// ---- Loops (trimmed_loops.cpp)

// The loops without non-finite points, repeated points and closing copies,
// snapped onto the domain's edges they nearly touch; loops left with fewer
// than three points are dropped (a loop enclosing nothing, all its points
// on a line, adds no triangle later).  False when no loop is left or the
// loops hold more points than a patch may take.
bool cleanLoops(const std::vector<TrimLoop>& in, const Box& domain, std::vector<Loop>* out);
// The parameter box of the loops' points.
Box boundsOf(const std::vector<Loop>& loops);
// The chordal tolerance of the face, a length on the surface (see the
// contract of TrimmedPatchMesh); surface is mapped over the loops' box.
double chordTolerance(const Surface& surface, const std::vector<Loop>& loops);
// One loop's points in the plane, its edges halved while the surface curve
// over them strays from their chord's line by more than tolerance; each
// point added is taken from *budget, and halving stops when it is spent.
std::vector<Point> loopPolyline(const Surface& surface, double tolerance, const Loop& loop, size_t* budget);
// Whether the loops' edges (their lines in the plane) surely cross so
// often that the triangulation would pass kMaxCrossings.
bool crossTooOften(const std::vector<std::vector<Point>>& loops);

// ---- Grid (trimmed_grid.cpp)

// The parameters of the grid's lines in each direction.
struct GridLines {
  std::vector<double> u, v;
};
// Grid lines cutting each knot span of box into as many steps as the
// surface's bend over it asks for (tolerance on the surface), those of the
// flatter direction within a bound of the other's steps.
GridLines gridParameters(const Surface& surface, const Box& box, double tolerance);
// The plane squeezed along the direction whose grid steps are the longer
// on the surface, so that the grid's cells are square in it.
void squareCells(Surface* surface, const GridLines& lines, const Box& box);
// The grid points that the loops (their lines in the plane) enclose, none
// too near a loop; none when the loops cross the rows too often.
std::vector<Point> innerGrid(const Surface& surface, const std::vector<std::vector<Point>>& loops, const Box& box,
                             const GridLines& lines);

}  // namespace trimmed
