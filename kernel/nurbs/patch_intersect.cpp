// Crossings of a patch with a curve or a line: candidates from the sampled
// grid's triangles against the curve's polyline (or the line), each refined
// by Newton on the exact surface.  The work is cells x segments triangle
// tests; for segments a box test rejects most pairs before any plane is
// formed.
#include <cmath>

#include "geokern/box.h"
#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_solve.h"
#include "nurbs_internal.h"

namespace {

// Passed as the sampling step for both patch directions and for the curve. It governs which
// crossings are noticed and where Newton starts; a crossing that the sampled facets miss is not
// refined at all.
constexpr int kIntersectSteps = 5;

using geokern::nurbs::kSolverTolerance;

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Widening to double before the subtraction keeps the digits that a float difference of close
// coordinates would round away.
void diff(const POINT3D& a, const POINT3D& b, double out[3]) {
  out[0] = double(a.x) - b.x;
  out[1] = double(a.y) - b.y;
  out[2] = double(a.z) - b.z;
}

bool boxesApart(const POINT3D segment[2], const POINT3D triangle[3]) {
  BOX bs, bt;
  InitBOX(&bs);
  InitBOX(&bt);
  for (int k = 0; k < 2; ++k) UpdateBOXbyPOINT3D(&segment[k], &bs);
  for (int k = 0; k < 3; ++k) UpdateBOXbyPOINT3D(&triangle[k], &bt);
  return !IntersectBox(&bs, &bt);
}

// The block may move when it grows, so the caller's pointer is rewritten on every hit and earlier
// copies of it go stale.
void append(PATCH_HIT** hits, int& count, const POINT3D& p, double u, double v, double t) {
  *hits = static_cast<PATCH_HIT*>(Realloc(*hits, (count + 1) * int(sizeof(PATCH_HIT))));
  (*hits)[count++] = {p.x, p.y, p.z, u, v, t};
}

POINT3D xyz(const POINT5D& p) { return {p.x, p.y, p.z}; }
POINT3D xyz(const POINT4D& p) { return {p.x, p.y, p.z}; }

// The cell (r, c) of a grid: r the row (v), c the column (u).
struct Cell {
  POINT3D corners[4];
  double u, v;  // at corner P(r, c)
};

// Corners run 0 = (r, c), 1 = (r + 1, c), 2 = (r, c + 1), 3 = (r + 1, c + 1), which is not a walk
// round the cell: 1 and 2 are the ends of a diagonal. Intersect_Segment_Quad relies on this order.
Cell cellAt(const MAT& grid, int r, int c) {
  const POINT5D* row0 = grid.rows[r];
  const POINT5D* row1 = grid.rows[r + 1];
  return {{xyz(row0[c]), xyz(row1[c]), xyz(row0[c + 1]), xyz(row1[c + 1])}, row0[c].u, row0[c].v};
}

// Visits every cell of the patch's sample grid, rows outer.
template <class Visit>
bool forEachCell(const PATCH_NURBS* patch, Visit visit) {
  MAT grid = Calcul_Whole_Patch_NURBS(patch, kIntersectSteps, kIntersectSteps);
  const bool sampled = grid.rowCount > 0;
  // A grid of R rows and C columns has (R - 1) x (C - 1) cells; stopping one short keeps cellAt's
  // r + 1 and c + 1 inside, and an empty grid visits nothing.
  for (int r = 0; r + 1 < grid.rowCount; ++r)
    for (int c = 0; c + 1 < grid.rowLength; ++c) visit(cellAt(grid, r, c));
  Free_Matrice_MAT(&grid);
  return sampled;
}

}  // namespace

// Cuts the triangle's plane with segment[0] + t * dir, then tests the cut point against the
// triangle. Only the low byte of bounded counts; when it is zero the segment stands for its whole
// line. Both outputs may be overwritten even when the answer is 0.
uint8_t Intersect_Segment_Triangle(const POINT3D segment[2], const POINT3D triangle[3], POINT3D* point, double* t,
                                   int bounded) {
  const bool isSegment = (bounded & 0xff) != 0;
  if (isSegment && boxesApart(segment, triangle)) return 0;
  double e1[3], e2[3], dir[3], o[3];
  diff(triangle[1], triangle[0], e1);
  diff(triangle[2], triangle[0], e2);
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double length = std::sqrt(dot(n, n));
  // A triangle with collinear or coincident corners has no normal; the negated test also turns
  // away NaN.
  if (!(length > 0)) return 0;
  for (double& x : n) x /= length;
  diff(segment[1], segment[0], dir);
  const double c = dot(n, dir);
  // With n of unit length, c is the segment's extent along the normal, so a parallel or
  // zero-length segment stops here, before the division by c.
  if (std::fabs(c) < kSolverTolerance) return 0;
  // For a triangle in z = 0 and a segment from z = 2 to z = -2, n·o = 2 and c = -4 give t = 0.5; a
  // flipped normal changes both signs and leaves t alone.
  diff(segment[0], triangle[0], o);
  *t = -dot(n, o) / c;
  // The slack at both ends keeps a crossing that rounding pushes just past the joint of two
  // polyline pieces.
  if (isSegment && (*t < -kSolverTolerance || *t > 1 + kSolverTolerance)) return 0;
  *point = {float(segment[0].x + *t * dir[0]), float(segment[0].y + *t * dir[1]), float(segment[0].z + *t * dir[2])};
  return Pt3dInsideConvexFace(point, triangle, 3);
}

// Splits along the diagonal 1-2 into two triangles of the same winding. The second is tried only
// if the first misses, so a quad yields at most one point.
uint8_t Intersect_Segment_Quad(const POINT3D segment[2], const POINT3D corners[4], POINT3D* point, double* t,
                               int bounded) {
  const POINT3D first[3] = {corners[0], corners[1], corners[2]};
  const POINT3D second[3] = {corners[1], corners[3], corners[2]};
  return Intersect_Segment_Triangle(segment, first, point, t, bounded) ||
         Intersect_Segment_Triangle(segment, second, point, t, bounded);
}

int Intersection_Patch_Curve(const PATCH_NURBS* patch, const NURBS* curve, PATCH_HIT** hits) {
  *hits = nullptr;
  TAB* polyline = Calcul_NURBS_Par_Segments(const_cast<NURBS*>(curve), kIntersectSteps);
  if (!polyline) return 0;
  int count = 0;
  forEachCell(patch, [&](const Cell& cell) {
    double u = cell.u, v = cell.v;
    for (int k = 0; k + 1 < polyline->length; ++k) {
      const POINT3D segment[2] = {xyz(polyline->points[k]), xyz(polyline->points[k + 1])};
      POINT3D at;
      double s;
      if (!Intersect_Segment_Quad(segment, cell.corners, &at, &s, 1)) continue;
      // The chord fraction s is not a curve parameter, so Newton starts from the value stored with
      // the piece's first point.
      double t = polyline->points[k].w;
      POINT3D point;
      if (NewtonOnPatchCurve(patch, curve, &u, &v, &t, &point)) append(hits, count, point, u, v, t);
    }
  });
  Free_TAB(polyline);
  return count;
}

int Intersection_Patch_Line(const PATCH_NURBS* patch, const POINT3D line[2], PATCH_HIT** hits, int bounded) {
  *hits = nullptr;
  const POINT3D dir = {line[1].x - line[0].x, line[1].y - line[0].y, line[1].z - line[0].z};
  int count = 0;
  forEachCell(patch, [&](const Cell& cell) {
    POINT3D at, point;
    double t;
    if (!Intersect_Segment_Quad(line, cell.corners, &at, &t, bounded)) return;
    double u = cell.u, v = cell.v;
    // Here t needs no conversion: dir spans line[0] to line[1], so the facet's t already measures
    // along the line and is a close start for Newton. The bounded flag acts on the facet test
    // alone.
    if (NewtonOnPatchLine(patch, &line[0], &dir, &u, &v, &t, &point)) append(hits, count, point, u, v, t);
  });
  return count;
}
