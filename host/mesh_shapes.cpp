// Meshes built point by point, for the sample scenes and the tests.
#include <algorithm>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/object.h"
#include "kyrelhost/host.h"

namespace kyrelhost {
namespace {

// Control points of the bicubic patch each way.
constexpr int kPatchControls = 4;

}  // namespace

// Builds a mesh from points and a flat facet list, where each facet is its corner count followed
// by that many indices into points: {4, 0, 5, 6, 1} is one quad, and the walk then moves on 5
// entries. The counts must add up to exactly the list's length.
GEN3D* makeMeshShape(const std::vector<POINT3D>& points, const std::vector<int>& facets) {
  auto* r = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  r->numPts = int(points.size());
  r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
  std::copy(points.begin(), points.end(), r->points);
  for (size_t at = 0; at < facets.size(); at += size_t(facets[at]) + 1)
    Cree_facette_forme(r, facets[at], facets.data() + at + 1);
  Cree_aretes_forme(r);
  // One PROJ_POINT for each point, so this size has to follow numPts.
  r->proj = static_cast<PROJ_POINT*>(Realloc(r->proj, r->numPts * int(sizeof(PROJ_POINT))));
  Update_Box_GEN3D(r);
  return r;
}

GEN3D* makeBicubicPatch(int steps, float side) {
  POINT4D block[kPatchControls][kPatchControls];
  POINT4D* rows[kPatchControls];
  for (int i = 0; i < kPatchControls; ++i) {
    rows[i] = block[i];
    for (int j = 0; j < kPatchControls; ++j) {
      // Only the four controls with i and j both 1 or 2 are raised to side; the rim stays at
      // height 0, which gives a dome over a square 3 * side wide.
      const bool inner = i > 0 && i < kPatchControls - 1 && j > 0 && j < kPatchControls - 1;
      block[i][j] = {side * float(i), inner ? side : 0.0f, side * float(j), 1};
    }
  }
  PATCH_NURBS* patch = Creer_Patch_NURBS(3, 3, rows, kPatchControls, kPatchControls);
  MAT grid = Calcul_Whole_Patch_NURBS(patch, steps, steps);
  const int R = grid.rowCount, C = grid.rowLength;
  std::vector<POINT3D> points;
  for (int k = 0; k < R; ++k)
    for (int c = 0; c < C; ++c) points.push_back({grid.rows[k][c].x, grid.rows[k][c].y, grid.rows[k][c].z});
  // The coordinates and both dimensions are already copied out, so the grid can go.
  Free_Matrice_MAT(&grid);
  std::vector<int> facets;
  // Points lie row after row, so point (k, c) has index k * C + c. With C = 5, the first quad is
  // 0, 5, 6, 1.
  for (int k = 0; k + 1 < R; ++k)
    for (int c = 0; c + 1 < C; ++c)
      facets.insert(facets.end(), {4, k * C + c, (k + 1) * C + c, (k + 1) * C + c + 1, k * C + c + 1});
  auto* r = static_cast<REP3D*>(makeMeshShape(points, facets));
  // The object keeps the patch beside the mesh computed from it, so the patch is not freed here.
  r->nurbs = patch;
  r->uDisc = r->vDisc = steps;
  r->gridRow = C;
  dataSetGEN3DStatus(r, kStatusNurbs | kStatusOpenGridU | kStatusOpenGridV, true);
  return r;
}

}  // namespace kyrelhost
