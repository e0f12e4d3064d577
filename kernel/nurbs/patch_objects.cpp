// NURBS patch objects: a patch record shown as the quad mesh of its sample
// grid, re-sampled with other step counts, display points mapped back to
// (u, v), and the host's access to the control net.
//
// The grid holds one row of u samples per v sample.  A patch closed in u
// (first and last control rows equal) drops the last sample of every row, one
// closed in v (first and last control columns equal) its last row; the quads
// that would use them wrap round to the first ones, so a closed direction has
// no seam of duplicated points.
#include <algorithm>
#include <cstring>
#include <vector>

#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/occur.h"
#include "nurbs_display.h"
#include "nurbs_internal.h"

namespace {

// The sample grid of a patch: rows of `columns` points, row by row.
struct Grid {
  const std::vector<POINT3D>& points;
  int columns;
  int rows;
};

// Kept samples per row and kept rows of a U x V sample grid.
struct GridShape {
  int columns;
  int rows;
};

GridShape keptShape(const PATCH_NURBS* s, const Grid& grid) {
  return {Egalite_V0_V1(s) ? grid.columns - 1 : grid.columns, Egalite_U0_U1(s) ? grid.rows - 1 : grid.rows};
}

void copyKept(REP3D* r, const Grid& grid, GridShape kept) {
  for (int row = 0; row < kept.rows; ++row)
    std::copy_n(grid.points.data() + size_t(row) * size_t(grid.columns), kept.columns,
                r->points + size_t(row) * size_t(kept.columns));
}

// Quads over the full U x V sample grid, wrapping to column or row 0 where
// the kept grid dropped the last one.
void buildQuads(REP3D* r, const Grid& grid, GridShape kept) {
  const int U = grid.columns, V = grid.rows, L = kept.columns;
  const bool closedU = L < U, closedV = kept.rows < V;
  r->numFacets = (U - 1) * (V - 1);
  r->facetLen = 5 * r->numFacets;
  r->facets = static_cast<int*>(Realloc(r->facets, r->facetLen * int(sizeof(int))));
  int* f = r->facets;
  for (int row = 0; row + 1 < V; ++row) {
    const int row1 = closedV && row == V - 2 ? 0 : row + 1;
    for (int c = 0; c + 1 < U; ++c) {
      const int c1 = closedU ? (c + 1) % L : c + 1;
      *f++ = 4;
      *f++ = row * L + c;
      *f++ = row1 * L + c;
      *f++ = row1 * L + c1;
      *f++ = row * L + c1;
    }
  }
}

// Rebuilds the edges from the quads.  In control-point mode the edge tags
// cover the control net, so they are kept out of the rebuild.
void rebuildEdges(REP3D* r) {
  if (!(r->status & kStatusCtrlPoints)) {
    Cree_aretes_forme(r);
    return;
  }
  const Occur saved = r->edgeOccur;
  InitOccur(&r->edgeOccur);
  Cree_aretes_forme(r);
  r->edgeOccur = saved;
}

bool inRange(int index, int count) { return index >= 0 && index < count; }

}  // namespace

void CreatePatchTopo(GEN3D* obj) {
  PATCH_NURBS* s = geokern::nurbs::patchRecord(obj);
  if (!s) return;
  REP3D* r = static_cast<REP3D*>(obj);
  if (r->uDisc < 1 || r->vDisc < 1) {
    errSetStrError("NURBS patch sampling needs at least one step per span");
    return;
  }
  // Kept from call to call: sampling many patches allocates nothing for
  // the grid.
  thread_local std::vector<POINT3D> samples;
  int columns = 0, rows = 0;
  geokern::nurbs::sampleWholePatch(s, r->uDisc, r->vDisc, samples, &columns, &rows);
  const Grid grid{samples, columns, rows};
  const GridShape kept = keptShape(s, grid);
  if (kept.columns < 1 || kept.rows < 1) return;
  geokern::nurbs::resizeDisplay(r, kept.columns * kept.rows);
  r->gridRow = kept.columns;
  dataSetGEN3DStatus(r, kStatusOpen, !Est_Ferme_Patch(s));
  copyKept(r, grid, kept);
  buildQuads(r, grid, kept);
  rebuildEdges(r);
  geokern::nurbs::fitDisplayTags(r);
}

GEN3D* PATCH_NURBS_2_REP3D(PATCH_NURBS* s, int usteps, int vsteps) {
  if (!Check_PATCH_NURBS(s) || !geokern::nurbs::stepsValid(usteps) || !geokern::nurbs::stepsValid(vsteps)) return nullptr;
  auto* r = static_cast<REP3D*>(Init_GEN3D(kKindShape | kStatusNurbs, nullptr));
  r->nurbs = s;
  r->uDisc = usteps;
  r->vDisc = vsteps;
  CreatePatchTopo(r);
  if (r->numPts > 0) return r;
  // A grid without a point makes no object; the record stays the caller's.
  r->nurbs = nullptr;
  Free_GEN3D(r);
  errSetStrError("NURBS patch gives no sample grid");
  return nullptr;
}

void Discretise_Patch_REP3D(GEN3D* obj, int usteps, int vsteps) {
  if (!geokern::nurbs::patchRecord(obj) || !geokern::nurbs::stepsValid(usteps) || !geokern::nurbs::stepsValid(vsteps)) return;
  REP3D* r = static_cast<REP3D*>(obj);
  r->uDisc = usteps;
  r->vDisc = vsteps;
  Update_Forme_Topo_REP3D(obj);
}

void ParamsPatchFromIndex(GEN3D* obj, int k, double* u, double* v) {
  *u = *v = -1.0;
  PATCH_NURBS* s = geokern::nurbs::patchRecord(obj);
  const REP3D* r = static_cast<REP3D*>(obj);
  if (!s || k < 0 || k >= r->numPts || r->gridRow < 1) return;
  *u = ParamKnotsFromIndex(s->knotsU, s->numKnotsU, s->degreeU, k % r->gridRow, r->uDisc);
  *v = ParamKnotsFromIndex(s->knotsV, s->numKnotsV, s->degreeV, k / r->gridRow, r->vDisc);
}

POINT3D** GetPtsPATCH_NURBS(PATCH_NURBS* s, int* nu, int* nv) {
  *nu = s->numPtsU;
  *nv = s->numPtsV;
  return s->ctrlPts;
}

POINT3D* GetCtrlColumnPatchNURBS(PATCH_NURBS* s, int i) { return inRange(i, s->numPtsU) ? s->ctrlPts[i] : nullptr; }

void SetCtrlLinePatchNURBS(PATCH_NURBS* s, int j, const POINT3D* pts, const double* weights) {
  if (!inRange(j, s->numPtsV)) return;
  for (int i = 0; i < s->numPtsU; ++i) {
    s->ctrlPts[i][j] = pts[i];
    s->weights[i][j] = weights[i];
  }
}

void SetCtrlColumnPatchNURBS(PATCH_NURBS* s, int i, const POINT3D* pts, const double* weights) {
  if (!inRange(i, s->numPtsU)) return;
  std::memcpy(s->ctrlPts[i], pts, size_t(s->numPtsV) * sizeof(POINT3D));
  std::memcpy(s->weights[i], weights, size_t(s->numPtsV) * sizeof(double));
}
