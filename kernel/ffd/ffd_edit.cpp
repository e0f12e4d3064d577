// Editing a deformation: the lattice as an editable control object, the
// write-back of its points, marks by control point, the recomputation of
// deformed points and the direct manipulation of a lattice point.
#include <algorithm>
#include <cmath>

#include "ffd_internal.h"
#include "geokern/bounds.h"
#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_knots.h"
#include "geokern/occuraddr.h"
#include "geokern/patch.h"

namespace {

// The lattice is stored untyped, so kind has to be tested before the cast. NFFDFree clears the
// lattice but leaves kind as it was, so the result can be null even for a volume record.
PATCH3* volumeOf(const NFFD_INFO* nffd) {
  return nffd && nffd->kind == kNffdVolume ? static_cast<PATCH3*>(nffd->lattice) : nullptr;
}
PATCH_NURBS* planarOf(const NFFD_INFO* nffd) {
  return nffd && nffd->kind == kNffdPlanar ? static_cast<PATCH_NURBS*>(nffd->lattice) : nullptr;
}
// A lattice may exist without point records when the tree had no deformable points, and NFFDFree
// leaves numPoints unchanged; the loops over records therefore need this test and not the count
// alone.
bool hasRecords(const NFFD_INFO* nffd) { return nffd && nffd->lattice && nffd->points; }

// Builds a curve object with one point per control point and one edge per pair of lattice
// neighbours. Weights are not carried over.
REP3D* volumeNet(const PATCH3* vol) {
  auto* net = static_cast<REP3D*>(Init_GEN3D(kKindCurve | kStatusOpen, nullptr));
  const int nu = vol->numPtsU, nv = vol->numPtsV, nw = vol->numPtsW;
  const int n = geokern::ffd::volumeCount(vol);
  net->numPts = n;
  net->points = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  net->proj = static_cast<PROJ_POINT*>(Alloc(n, sizeof(PROJ_POINT)));
  net->uDisc = nu;
  net->vDisc = nv;
  net->gridRow = nw;
  // This must equal the number of edges the loop below writes, since the array is sized from it. A
  // 2 by 2 by 2 lattice gives 2 * (2 + 2) + 4 = 12, the edges of a cube.
  net->numEdges = nw * (nu * (nv - 1) + nv * (nu - 1)) + nu * nv * (nw - 1);
  net->edges = static_cast<EDGE*>(Alloc(net->numEdges, sizeof(EDGE)));
  EDGE* e = net->edges;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j)
      for (int k = 0; k < nw; ++k) {
        // The order, k fastest, is the one volumeIndex takes apart; NFFDUpdateOneCtrl relies on it
        // to find the control point for a net point.
        const int at = (i * nv + j) * nw + k;
        const POINT4D& P = vol->ctrlPts[i][j][k];
        net->points[at] = {P.x, P.y, P.z};
        if (i + 1 < nu) *e++ = {at, at + nv * nw};
        if (j + 1 < nv) *e++ = {at, at + nw};
        if (k + 1 < nw) *e++ = {at, at + 1};
      }
  Update_Box_GEN3D(net);
  return net;
}

REP3D* planarNet(const PATCH_NURBS* patch) {
  auto* net = static_cast<REP3D*>(RectMeshREP3D(patch->ctrlPts, patch->numPtsU, patch->numPtsV));
  dataSetGEN3DStatus(net, kKindCurve, true);
  dataSetGEN3DStatus(net, kStatusOpen, true);
  // A curve has no facets: the grid's quads go, its grid edges stay.
  Free(net->facets);
  // The pointer and the counts are cleared together so that nothing walks or releases the freed
  // facets.
  net->facets = nullptr;
  net->numFacets = 0;
  net->facetLen = 0;
  net->uDisc = patch->numPtsU;
  net->vDisc = patch->numPtsV;
  return net;
}

// The span test comes first because NFFDMarkPts also marks points that the volume inversion gave
// up on, and those have no usable parameters.
bool marked(const NFFD_POINT& rec) { return rec.spanU != -1 && (*rec.tag & kNffdMark); }

// Writes the result straight into the tree's point. It is computed from the stored parameters and
// not from the current position, so repeated calls do not accumulate. Callers must skip records
// whose spanU is -1.
void evaluate(const NFFD_INFO* nffd, const NFFD_POINT& rec) {
  if (const PATCH3* vol = volumeOf(nffd))
    Calcul_Point_PATCH3(rec.point, vol, rec.spanU, rec.spanV, rec.spanW, rec.u, rec.v, rec.w);
  else
    Calcul_Point_Patch_NURBS(rec.point, planarOf(nffd), rec.spanU, rec.spanV, rec.u, rec.v);
}

// The span of t, or -1 when t lies outside the knot range.
int spanInRange(const double* knots, double t, int p, int n) {
  // NaN would pass both range comparisons, hence the separate finite test. The clamp keeps the end
  // of the range on a real span: with degree 2 and 4 control points the spans are 2 and 3, and the
  // last knot belongs to 3.
  if (!std::isfinite(t) || t < knots[p] - kKnotTolerance || t > knots[n] + kKnotTolerance) return -1;
  return std::clamp(Indice_Segment(knots, t, p, n), p, n - 1);
}

// Moves the lattice point at (u, v, w) by delta with the smallest total change of the control
// points, in the least-squares sense. At the middle of a degree 1 cell with equal weights each of
// the 8 coefficients is 1/8, their squares sum to 1/8, and so each corner moves by the full delta.
void directVolume(PATCH3* vol, double u, double v, double w, const POINT3D& delta) {
  const int pu = vol->degreeU, pv = vol->degreeV, pw = vol->degreeW;
  const int su = spanInRange(vol->knotsU, u, pu, vol->numPtsU);
  const int sv = spanInRange(vol->knotsV, v, pv, vol->numPtsV);
  const int sw = spanInRange(vol->knotsW, w, pw, vol->numPtsW);
  // All three spans are settled before anything is written, so a parameter out of range leaves the
  // lattice as it was.
  if (su < 0 || sv < 0 || sw < 0) return;
  double Nu[kBasisSize][kBasisSize], Nv[kBasisSize][kBasisSize], Nw[kBasisSize][kBasisSize];
  DersBasisFuns(su, u, pu, 1, vol->knotsU, Nu);
  DersBasisFuns(sv, v, pv, 1, vol->knotsV, Nv);
  DersBasisFuns(sw, w, pw, 1, vol->knotsW, Nw);
  // Span s of degree p is influenced only by control points s - p to s, so the local indices 0 to
  // p cover the cell.
  auto cellPoint = [&](int i, int j, int k) -> POINT4D& { return vol->ctrlPts[su - pu + i][sv - pv + j][sw - pw + k]; };

  // One position constraint over the cell's control points; the columns of
  // the rest of the lattice would stay zero and move nothing, so the row
  // holds the cell alone (at most 10^3 entries for degree 9).
  const int columns = (pu + 1) * (pv + 1) * (pw + 1);
  double W = 0;
  for (int i = 0; i <= pu; ++i)
    for (int j = 0; j <= pv; ++j)
      for (int k = 0; k <= pw; ++k) W += cellPoint(i, j, k).w * Nu[0][i] * Nv[0][j] * Nw[0][k];
  // W is the rational denominator and divides every entry of the row below.
  if (std::fabs(W) < kMinWeightSum) return;
  double row[kBasisSize * kBasisSize * kBasisSize];
  for (int i = 0; i <= pu; ++i)
    for (int j = 0; j <= pv; ++j)
      for (int k = 0; k <= pw; ++k)
        row[(i * (pv + 1) + j) * (pw + 1) + k] = cellPoint(i, j, k).w * Nu[0][i] * Nv[0][j] * Nw[0][k] / W;

  double* pinv = PseudoInverse(row, columns, 1);
  if (!pinv) return;
  POINT3D* moves = MulMatVec(pinv, columns, 1, &delta);
  for (int i = 0; i <= pu; ++i)
    for (int j = 0; j <= pv; ++j)
      for (int k = 0; k <= pw; ++k) {
        // The index must follow the same layout as the row, or a control point would get another
        // one's move. The weights stay untouched, which keeps the coefficients valid while the
        // points shift.
        const POINT3D& d = moves[(i * (pv + 1) + j) * (pw + 1) + k];
        POINT4D& P = cellPoint(i, j, k);
        P.x += d.x;
        P.y += d.y;
        P.z += d.z;
      }
  Free(moves);
  Free(pinv);
}

}  // namespace

// The net is a separate copy, so moving its points changes nothing until one of the update
// functions writes them back. The result is null without a lattice.
REP3D* NFFDCtrlNet(const NFFD_INFO* nffd) {
  if (const PATCH3* vol = volumeOf(nffd)) return volumeNet(vol);
  if (const PATCH_NURBS* patch = planarOf(nffd)) return planarNet(patch);
  return nullptr;
}

void NFFDUpdateOneCtrl(const REP3D* net, int index, NFFD_INFO* nffd) {
  if (!net || index < 0 || index >= net->numPts || !net->points) return;
  const POINT3D& p = net->points[index];
  if (PATCH3* vol = volumeOf(nffd)) {
    if (index >= geokern::ffd::volumeCount(vol)) return;
    const geokern::ffd::VolumeIndex at = geokern::ffd::volumeIndex(vol, index);
    // The net carries no weights, so writing a point back sets its weight to 1.
    vol->ctrlPts[at.i][at.j][at.k] = {p.x, p.y, p.z, 1.0f};
  } else if (PATCH_NURBS* patch = planarOf(nffd)) {
    if (index >= geokern::ffd::patchCount(patch)) return;
    // Rows run along U and hold numPtsV points each: with numPtsV of 4, index 6 is row 1, column
    // 2.
    patch->ctrlPts[index / patch->numPtsV][index % patch->numPtsV] = p;
  }
}

void NFFDUpdateCtrl(const REP3D* net, NFFD_INFO* nffd) {
  if (!net) return;
  for (int i = 0; i < net->numPts; ++i) NFFDUpdateOneCtrl(net, i, nffd);
}

// Writes back only the points that occurIsPtOccur accepts. NFFDMarkPtsByCtrl applies the same
// test, so both act on the same control points as long as the net's occurrences do not change in
// between.
void NFFDUpdateCtrlPart(const REP3D* net, NFFD_INFO* nffd) {
  if (!net) return;
  auto* obj = const_cast<REP3D*>(net);
  for (int i = 0; i < net->numPts; ++i)
    if (occurIsPtOccur(obj, i)) NFFDUpdateOneCtrl(net, i, nffd);
}

// Needed after a lattice edit, because the write-back and NFFDDirectPoint change control points
// only.
void NFFDUpdateCoord(int, NFFD_INFO* nffd) {
  if (!hasRecords(nffd)) return;
  for (int n = 0; n < nffd->numPoints; ++n)
    if (nffd->points[n].spanU != -1) evaluate(nffd, nffd->points[n]);
}

// Relies on marks set beforehand and does not clear them; without NFFDUnmarkPts, points from an
// earlier edit are evaluated again.
void NFFDUpdateCoordPart(int, NFFD_INFO* nffd) {
  if (!hasRecords(nffd)) return;
  for (int n = 0; n < nffd->numPoints; ++n)
    if (marked(nffd->points[n])) evaluate(nffd, nffd->points[n]);
}

void NFFDMarkPts(NFFD_INFO* nffd) {
  if (!hasRecords(nffd)) return;
  for (int n = 0; n < nffd->numPoints; ++n) *nffd->points[n].tag |= kNffdMark;
}

void NFFDUnmarkPts(NFFD_INFO* nffd) {
  if (!hasRecords(nffd)) return;
  // Only the mark bit goes; the same byte also holds other flags, such as the selection.
  for (int n = 0; n < nffd->numPoints; ++n) *nffd->points[n].tag &= uint8_t(~kNffdMark);
}

// Marks the points a control point can move, by comparing their spans with the range it
// influences. In a B-spline of degree 2, control point 3 reaches no spans but 3 to 5. Existing
// marks are kept, so calls for several control points add up.
void NFFDMarkPtByCtrl(NFFD_INFO* nffd, int index) {
  if (!hasRecords(nffd) || index < 0) return;
  int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  const bool volume = nffd->kind == kNffdVolume;
  if (const PATCH3* vol = volumeOf(nffd)) {
    if (index >= geokern::ffd::volumeCount(vol)) return;
    const geokern::ffd::VolumeIndex at = geokern::ffd::volumeIndex(vol, index);
    IndiceModif(at.i, vol->numPtsU, vol->degreeU, &lo[0], &hi[0]);
    IndiceModif(at.j, vol->numPtsV, vol->degreeV, &lo[1], &hi[1]);
    IndiceModif(at.k, vol->numPtsW, vol->degreeW, &lo[2], &hi[2]);
  } else {
    const PATCH_NURBS* patch = planarOf(nffd);
    if (!patch || index >= geokern::ffd::patchCount(patch)) return;
    IndiceModif(index / patch->numPtsV, patch->numPtsU, patch->degreeU, &lo[0], &hi[0]);
    IndiceModif(index % patch->numPtsV, patch->numPtsV, patch->degreeV, &lo[1], &hi[1]);
  }
  auto within = [&](int span, int d) { return span >= lo[d] && span <= hi[d]; };
  for (int n = 0; n < nffd->numPoints; ++n) {
    NFFD_POINT& rec = nffd->points[n];
    if (rec.spanU == -1) continue;
    // A tensor-product weight vanishes as soon as one direction's factor does, so the spans must
    // match in all directions. Planar records have no third direction to compare.
    if (within(rec.spanU, 0) && within(rec.spanV, 1) && (!volume || within(rec.spanW, 2))) *rec.tag |= kNffdMark;
  }
}

void NFFDMarkPtsByCtrl(NFFD_INFO* nffd, const REP3D* net) {
  if (!net) return;
  auto* obj = const_cast<REP3D*>(net);
  for (int i = 0; i < net->numPts; ++i)
    if (occurIsPtOccur(obj, i)) NFFDMarkPtByCtrl(nffd, i);
}

// Changes the lattice alone; the deformed points follow at the next NFFDUpdateCoord. A planar
// lattice ignores w.
void NFFDDirectPoint(NFFD_INFO* nffd, double u, double v, double w, const POINT3D* delta) {
  if (!delta) return;
  if (PATCH3* vol = volumeOf(nffd)) {
    directVolume(vol, u, v, w, *delta);
  } else if (PATCH_NURBS* patch = planarOf(nffd)) {
    const double params[1][2] = {{u, v}};
    POINT3D d = *delta;
    Modify_Pts_Patch_NURBS(patch, params, 1, &d, 0);
  }
}
