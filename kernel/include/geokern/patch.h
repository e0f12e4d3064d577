// Patch surfaces: the control info records of the Coons and Gordon modes and
// the generators the object model calls to regenerate them.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

// Control info of the Coons mode (kCtrlCoons).
struct COONS_INFO {
  int blendingU;  // 1 linear, 2 quadratic, else cubic Hermite
  int blendingV;
};

// Where one U curve of a Gordon network meets one V curve.  The object model
// copies these records whole and never reads their fields.
struct GORDON_INTER {
  POINT3D point;
  double paramU;  // parameter along the U curve
  double paramV;  // parameter along the V curve
  int met;        // the curves meet within kEpsilon
};

// Control info of the Gordon mode (kCtrlGordon).
struct GORDON_INFO {
  int countU;
  int countV;
  int modeA;
  int modeB;
  uint8_t wrapV;  // the V curves wrap
  uint8_t wrapU;  // the U curves wrap
  // countU + 1 row pointers into one block of countU x countV records; the
  // last points just past the block.  Null when there is none.
  GORDON_INTER** intersections;
};

GEOKERN_BEGIN_C

// A new Coons shape from 1, 3, 4 or more boundary curves; null when curves
// are mixed with meshes.
// Not built yet: answers null with the last error set.
GEOKERN_API GEN3D* Forme_Coons(GEN3D** curves, int n, int blendingU, int blendingV, bool controlled);
// A new Gordon shape through the network (worked on copies).
// Not built yet: answers null with the last error set.
GEOKERN_API GEN3D* Forme_Gordon(ARRAY curvesU, ARRAY curvesV, int modeA, int modeB, bool controlled,
                                GORDON_INTER*** table, void* scratch);
// Builds the table of intersection records of the network into *report; true
// when every U/V pair meets within kEpsilon.  The caller frees the report (its
// first row block, then the table).
// Not built yet: answers false with the last error set.
GEOKERN_API bool AnalyseGordonNetwork(GEN3D** curvesU, int countU, GEN3D** curvesV, int countV,
                                      GORDON_INTER*** report, int option);
// Moves the curves together at each pair the report records as not meeting.
GEOKERN_API void AutoSnapGordonNetwork(GEN3D** curvesU, int countU, GEN3D** curvesV, int countV,
                                       GORDON_INTER** report, int option);
// Recomputes a Gordon shape's points in place from its control curves; true
// on success.
// Not built yet: answers false with the last error set.
GEOKERN_API bool UpdateGordonPtsREP3D(GEN3D* gordonShape);

// A new NURBS patch shape whose control points come from the grid object
// (the control polygon of the profile carried along the path's), with the
// profile's and the path's steps; a group profile gives a group.
// Not built yet: answers null with the last error set.
GEOKERN_API GEN3D* Creer_Extrusion_Patch(GEN3D* profile, GEN3D* path, GEN3D* grid);
// A new NURBS patch shape through the n sections (polylines as degree-1
// curves; closed sections get their seam at seams[i] when seams is given),
// of the given degree across them; null for n < 2 or on failure.  The
// sections are not changed.
// Not built yet: answers null with the last error set.
GEOKERN_API GEN3D* Geode2_Patch_REP3D(REP3D** sections, int n, const POINT3D* seams, int degreeAcross);

// ---- Coons point grids ---------------------------------------------------------------

// A new shape over the grid rows[0 .. rowCount - 1], each of rowLength
// points (copied; the rows stay the caller's): grid row length rowLength,
// (rowCount - 1)(rowLength - 1) quads [4, a, a + 1, b + 1, b] with b = a +
// rowLength, row by row; edges per row r < rowCount - 1 first along the row
// (a, a + 1), then across (b, a) for every column; last the edges along the
// last row.  Screen records allocated, box updated.
GEOKERN_API GEN3D* RectMeshREP3D(POINT3D* const* rows, int rowCount, int rowLength);

// ---- Triangular patch grids ----------------------------------------------------------
//
// An index grid of n steps per side is filled by the caller as a square
// (n + 1) x (n + 1) table: row 0 side 1 (corner 1 to corner 2), the last
// column side 2 (corner 2 to corner 3, row i at column n), column 0 side 3
// (corner 1 to corner 3).  Compacted, row i holds the n + 1 - i positions
// (i, 0 .. n - i) back to back.

// Compacts the grid in place, numbers its (n - 1)(n - 2) / 2 interior
// positions first, first + 1, ... row by row (row i = 1 .. n - 2 holding
// positions 1 .. n - 1 - i), and writes the n^2 triangles [3, a, b, c] at
// facets and the 3 n (n - 1) / 2 interior edges (pairs) at edges; either may
// be null.  n < 1 does nothing.
GEOKERN_API void GenTriBezierSurfTopo(int* grid, int first, int n, int* facets, int* edges);
// The n^2 triangles over a compact grid, row by row, turning as corner 1,
// corner 2, corner 3 do.
GEOKERN_API void TriGridFacets(int* out, const int* grid, int n);
// The 3 n (n - 1) / 2 interior edges of a compact grid, each once.
GEOKERN_API void TriGridEdges(int* out, const int* grid, int n);

GEOKERN_END_C
