// The mesh of a trimmed NURBS patch: the triangulated region of its
// parameter domain that its trimming loops bound, evaluated on the surface
// (trimmed_mesh.cpp).  Internal to sgbridge.
#pragma once

#include <Inventor/SbVec2f.h>

#include <vector>

#include "geokern/types.h"

struct PATCH_NURBS;

// A closed loop of the parameter domain.
using TrimLoop = std::vector<SbVec2f>;

// Parameters, surface points and triangles (three indices each,
// anticlockwise in the parameter plane).
struct TrimmedMesh {
  std::vector<SbVec2f> uv;
  std::vector<POINT3D> points;
  std::vector<int> triangles;
};

// The triangulated domain of a trimmed patch into out.  The region kept is
// where an odd number of loops surrounds a point, cut by the patch's
// domain; the mesh follows the surface within kTrimmedChordTolerance
// (sgbridge/nurbs_sampler.h) of the face's extent, whatever the
// parametrisation (loop edges split, inner points added, triangles the
// surface leaves refined), with its point count bounded.  The face's extent
// is that of its loops on the surface, never below a share of the patch's
// own, so that loops the surface maps to one point do not ask for an
// unbounded mesh.  False, out empty, when nothing is left: no loop with
// area, loops outside the domain, more loop points than a patch takes, or
// loops crossing one another more often than a patch takes (refused at
// once when their edges' crossings are counted past the bound).  patch is
// a checked record (Check_PATCH_NURBS) and is not changed.
bool TrimmedPatchMesh(const PATCH_NURBS* patch, const std::vector<TrimLoop>& loops, TrimmedMesh* out);
