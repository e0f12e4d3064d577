// The mesh of a trimmed NURBS patch.
//
// The region the trimming loops bound (even-odd: a point is kept when an odd
// number of loops surrounds it) is triangulated in a plane drawn from the
// parameter plane and every vertex is evaluated on the surface.  So that the
// triangles follow a curved surface, and not only its trimming curves, the
// mesh is made dense enough that its chords stay within a chordal tolerance
// of the surface:
//   1. the loops are cleaned (non-finite points, repeats and loops of fewer
//      than three points dropped) and snapped onto the domain's edges they
//      nearly touch; loops reaching past the domain are cut by it;
//   2. each parameter is carried to the length of the surface's lines in
//      its direction up to it, so that the plane measures lengths on the
//      surface whatever the parametrisation: a bend squeezed into a short
//      knot span is as wide in the plane as on the surface, and a midpoint
//      in the plane is one on the surface;
//   3. grid lines cut each knot span into as many steps as the surface's
//      bend over it (sampled on a few lines across) asks for, those of the
//      flatter direction within kMaxGridAspect of the other's steps; the
//      plane is then squeezed along the flatter direction until the grid's
//      cells are square in it, so that the triangulation joins each point
//      to its neighbours across a cell, not to points several of the finer
//      steps away;
//   4. loop edges are halved (at their middle in the plane, staying on the
//      edge in the parameter plane) while the surface curve over them
//      strays from their chord's line;
//   5. the grid's points are kept where the loops enclose them;
//   6. a constrained Delaunay triangulation (the loops its constraints) is
//      refined where the surface leaves a triangle: at an edge's middle
//      when it leaves the planes of the triangles beside the edge there
//      (twist, bends between the sample lines), at the centroid when it
//      leaves the triangle's plane there; each round looks only at the
//      triangles the round before made.
// Point counts are bounded at every step, so hostile input ends in a coarse
// mesh or none, never in a hang.
//
// Each stage has its file: the surface and its plane (trimmed_surface.cpp),
// the loops (trimmed_loops.cpp), the grid and its squeeze
// (trimmed_grid.cpp), the triangulation (trimmed_triangulation.cpp), the
// inside marking (trimmed_inside.cpp) and the refinement
// (trimmed_refine.cpp).
#include "nurbs/trimmed_mesh.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "nurbs/trimmed_mesher.h"
#include "nurbs/trimmed_stages.h"

namespace {

// Edges and triangles are seen at their middles and centroids only; the
// surface may stray farther between them (where a bend starts, say), so
// the checks hold them to this share of the tolerance.
constexpr double kCheckedShare = 0.8;

}  // namespace

bool TrimmedPatchMesh(const PATCH_NURBS* patch, const std::vector<TrimLoop>& loops, TrimmedMesh* out) {
  using namespace trimmed;
  *out = TrimmedMesh{};
  Surface surface(patch);
  const Box& domain = surface.domain();
  std::vector<Loop> cleaned;
  if (domain.empty() || !cleanLoops(loops, domain, &cleaned)) return false;
  const Box bounds = boundsOf(cleaned);
  const Box box{std::max(bounds.u0, domain.u0), std::min(bounds.u1, domain.u1), std::max(bounds.v0, domain.v0),
                std::min(bounds.v1, domain.v1)};
  if (box.empty()) return false;
  const bool clipped = bounds.u0 < domain.u0 || bounds.u1 > domain.u1 || bounds.v0 < domain.v0 || bounds.v1 > domain.v1;
  surface.mapOver(box);
  const double tolerance = chordTolerance(surface, cleaned), checked = kCheckedShare * tolerance;
  try {
    const GridLines gridLines = gridParameters(surface, box, tolerance);
    squareCells(&surface, gridLines, box);
    size_t budget = kMaxAddedPoints;
    std::vector<std::vector<Point>> lines;
    for (const Loop& loop : cleaned) lines.push_back(loopPolyline(surface, checked, loop, &budget));
    for (const std::vector<Point>& line : lines)
      for (const Point& p : line)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
    if (crossTooOften(lines)) return false;
    std::vector<Point> grid = innerGrid(surface, lines, box, gridLines);
    if (grid.size() > budget) grid.clear();
    budget -= grid.size();
    std::vector<Point> domainLoop;
    if (clipped) {
      const Loop edges{{domain.u0, domain.u1, domain.u1, domain.u0}, {domain.v0, domain.v0, domain.v1, domain.v1}};
      domainLoop = loopPolyline(surface, checked, edges, &budget);
    }
    Mesher mesher(surface, checked, budget);
    if (mesher.build(grid, lines, domainLoop)) {
      mesher.refine();
      if (mesher.emit(out)) return true;
    }
  } catch (const std::exception&) {
    // CGAL's refusals and running out of memory leave nothing.
  }
  *out = TrimmedMesh{};
  return false;
}
