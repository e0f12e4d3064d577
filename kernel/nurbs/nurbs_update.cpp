// Keeping the display of NURBS objects in step with their records after an
// edit: in place when the sampling keeps the object's counts, by a rebuild
// when it does not; writing an edited control polygon or net back into the
// record; refreshing the knot points; taking a sampling made elsewhere.
//
// Editors that move single control points (drags, deformation, snapping)
// can open or close a curve or patch, or make a short span's ends meet, and
// so change the counts behind Update_Forme's back: it compares and rebuilds
// rather than write past the display.
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "nurbs_display.h"
#include "nurbs_internal.h"

using geokern::nurbs::refused;

namespace {

void refreshCurve(REP3D* r, NURBS* c) {
  TAB samples;
  Init_TAB(&samples);
  if (!Calcul2_NURBS_Par_Segments(c, r->uDisc, &samples)) {
    Free_Tab_TAB(&samples);
    return;
  }
  const bool closed = Est_Ferme(c);
  const bool wasClosed = !(r->status & kStatusOpen);
  if (geokern::nurbs::curveDisplayCount(samples.length, closed) == r->numPts && closed == wasClosed) {
    for (int i = 0; i < r->numPts; ++i) r->points[i] = {samples.points[i].x, samples.points[i].y, samples.points[i].z};
  } else if (geokern::nurbs::buildCurveDisplay(r, &samples, closed)) {
    geokern::nurbs::fitDisplayTags(r);
  }
  Free_Tab_TAB(&samples);
  Update_Points_Noeuds(c);
}

void refreshPatch(REP3D* r, PATCH_NURBS* s) {
  MAT grid = Calcul_Whole_Patch_NURBS(s, r->uDisc, r->vDisc);
  const int columns = Egalite_V0_V1(s) ? grid.rowLength - 1 : grid.rowLength;
  const int rows = Egalite_U0_U1(s) ? grid.rowCount - 1 : grid.rowCount;
  // The kept row length fixes the closure in u and the point count then
  // the closure in v: both as the mesh was built, or it is rebuilt.
  if (grid.rowCount == 0 || columns != r->gridRow || columns * rows != r->numPts) {
    const bool sampled = grid.rowCount > 0;
    Free_Matrice_MAT(&grid);
    if (sampled) CreatePatchTopo(r);
    return;
  }
  for (int row = 0; row < rows; ++row)
    for (int c = 0; c < columns; ++c) {
      const POINT5D& p = grid.rows[row][c];
      r->points[row * columns + c] = {p.x, p.y, p.z};
    }
  Free_Matrice_MAT(&grid);
}

uint8_t refreshNode(GEN3D* node, void*) {
  if (NURBS* c = geokern::nurbs::curveRecord(node))
    refreshCurve(static_cast<REP3D*>(node), c);
  else if (PATCH_NURBS* s = geokern::nurbs::patchRecord(node))
    refreshPatch(static_cast<REP3D*>(node), s);
  return 0;
}

uint8_t rebuildNode(GEN3D* node, void*) {
  if (geokern::nurbs::curveRecord(node) || geokern::nurbs::patchRecord(node)) Update_Forme_Topo_REP3D(node);
  return 0;
}

// Appends the samples of the cell grid (u blocks k, v blocks i) row after
// row; false, with nothing written, unless they fill exactly n points.
bool unfoldCells(const MAT_MAT* cells, POINT3D* out, int n) {
  if (!cells || cells->rows < 1 || cells->columns < 1) return false;
  long total = 0;
  for (int i = 0; i < cells->columns; ++i) {
    const int rows = cells->grid[0][i].rowCount;
    long rowPoints = 0;
    for (int k = 0; k < cells->rows; ++k) {
      const MAT& m = cells->grid[k][i];
      if (m.rowCount < rows || m.rowLength < 0) return false;
      rowPoints += m.rowLength;
    }
    total += rows * rowPoints;
  }
  if (total != n) return false;
  for (int i = 0; i < cells->columns; ++i)
    for (int j = 0; j < cells->grid[0][i].rowCount; ++j)
      for (int k = 0; k < cells->rows; ++k) {
        const MAT& m = cells->grid[k][i];
        for (int c = 0; c < m.rowLength; ++c) *out++ = {m.rows[j][c].x, m.rows[j][c].y, m.rows[j][c].z};
      }
  return true;
}

}  // namespace

int Update_Forme(GEN3D* tree) {
  if (tree) Search_Group_REP3D(tree, refreshNode, nullptr, kSearchCtrlInstead);
  return 0;
}

void Update_Forme_Topo_Diff(GEN3D* tree) {
  if (tree) Search_Group_REP3D(tree, rebuildNode, nullptr, kSearchCtrlInstead);
}

uint8_t Update_NURBS_REP3D(GEN3D* obj, GEN3D* ctrl) {
  NURBS* c = geokern::nurbs::curveRecord(obj);
  PATCH_NURBS* s = geokern::nurbs::patchRecord(obj);
  if ((!c && !s) || !ctrl || !(ctrl->status & (kKindCurve | kKindShape)))
    return refused("control polygon update needs a NURBS object and its control curve or net");
  const REP3D* net = static_cast<const REP3D*>(ctrl);
  const int expected = c ? c->numPts : s->numPtsU * s->numPtsV;
  if (net->numPts != expected) return refused("control polygon does not match the NURBS control points");
  for (int k = 0; k < expected; ++k) {
    if (c)
      c->ctrlPts[k] = net->points[k];
    else
      s->ctrlPts[k % s->numPtsU][k / s->numPtsU] = net->points[k];
  }
  Update_Forme_Topo_Diff(obj);
  return 1;
}

void Update_Points_Noeuds(NURBS* c) {
  const int p = c->degree, n = c->numPts;
  for (int i = p; i < n; ++i) Calcul_Point_Segment_NURBS(&c->knotPts[i], c, i, c->knots[i]);
  Calcul_Point_Segment_NURBS(&c->knotPts[n], c, n - 1, c->knots[n]);
}

uint8_t Update_Points_Forme(GEN3D* obj, TAB* samples, MAT_MAT* cells) {
  REP3D* r = static_cast<REP3D*>(obj);
  if (NURBS* c = geokern::nurbs::curveRecord(obj)) {
    // The object's own sampling: one sample per point, or one more when the
    // curve dropped the sample that closes it.
    const bool closed = !(r->status & kStatusOpen);
    if (!samples || !(samples->length == r->numPts || (closed && samples->length == r->numPts + 1)))
      return refused("samples do not match the NURBS curve's points");
    for (int i = 0; i < r->numPts; ++i) r->points[i] = {samples->points[i].x, samples->points[i].y, samples->points[i].z};
    dataSetGEN3DStatus(r, kStatusOpen, !Est_Ferme(c));
    return 1;
  }
  PATCH_NURBS* s = geokern::nurbs::patchRecord(obj);
  if (!s) return refused("not a NURBS object");
  if (!unfoldCells(cells, r->points, r->numPts)) return refused("sample cells do not match the NURBS patch's points");
  dataSetGEN3DStatus(r, kStatusOpen, !Est_Ferme_Patch(s));
  return 1;
}
