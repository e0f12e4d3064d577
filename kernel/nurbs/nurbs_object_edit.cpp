// Edits of a NURBS object's record that the object then shows: the curve
// reversed, the seam of a closed curve moved to a display point, knots
// inserted around picked display points or at given parameters, one knot
// moved, and a control slice of a patch added or removed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_refine.h"
#include "geokern/nurbs_tools.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "nurbs_display.h"

namespace {

// Tag bytes follow their elements when [first, count) runs backwards.
void reverseTags(Occur& set, int count, int first) {
  if (set.tags && set.count == count && first < count) std::reverse(set.tags + first, set.tags + count);
}

// Insertions between two picked parameters of a curve, lo <= hi, both
// matched: each is inserted, then the stretch between them gets two more
// knots when both lie in one span, or one at the middle of the longer side
// of the knot between them when they lie in neighbouring spans.
void refineBetween(NURBS* c, double lo, double hi) {
  const int f = Indice_Segment(c->knots, lo, c->degree, c->numPts);
  const int g = Indice_Segment(c->knots, hi, c->degree, c->numPts);
  const double between = c->knots[f + 1];
  Raffiner_NURBS(c, lo);
  Raffiner_NURBS(c, hi);
  if (f == g) {
    Raffiner_NURBS(c, lo + (hi - lo) / 3);
    Raffiner_NURBS(c, (lo + 2 * hi) / 3);
  } else if (g == f + 1) {
    Raffiner_NURBS(c, (lo + hi) / 2 < between ? (lo + between) / 2 : (between + hi) / 2);
  }
}

// Insertions over the parameter box of a patch's picks: a box on one
// iso-line that spans the whole line becomes one line of knots across the
// patch; otherwise its corners are inserted.
void refineBox(PATCH_NURBS* s, int count, double umin, double umax, double vmin, double vmax) {
  auto near = [](double a, double b) { return std::fabs(a - b) < kKnotTolerance; };
  const double u0 = s->knotsU[0], u1 = s->knotsU[s->numKnotsU - 1];
  const double v0 = s->knotsV[0], v1 = s->knotsV[s->numKnotsV - 1];
  if (count == 1) {
    Raffiner_Patch_NURBS(s, umin, vmin);
  } else if (near(umax, umin)) {
    if (near(vmin, v0) && near(vmax, v1)) {
      Raffiner_Patch_NURBS_En_U(s, umin);
    } else {
      Raffiner_Patch_NURBS(s, umin, vmin);
      Raffiner_Patch_NURBS_En_V(s, vmax);
    }
  } else if (near(vmax, vmin)) {
    if (near(umin, u0) && near(umax, u1)) {
      Raffiner_Patch_NURBS_En_V(s, vmin);
    } else {
      Raffiner_Patch_NURBS(s, umin, vmin);
      Raffiner_Patch_NURBS_En_U(s, umax);
    }
  } else {
    Raffiner_Patch_NURBS(s, umin, vmin);
    Raffiner_Patch_NURBS(s, umax, vmax);
  }
}

}  // namespace

void Raffiner_Local_NURBS(GEN3D* obj, const POINT3D* picks, int count) {
  NURBS* c = geokern::nurbs::curveRecord(obj);
  if (!c || !picks || count < 1) return;
  TAB* samples = Calcul_NURBS_Par_Segments(c, static_cast<REP3D*>(obj)->uDisc);
  if (!samples) return;
  // A pick that is no display point has no parameter and takes no part.
  double lo = c->knots[c->numKnots - 1], hi = c->knots[0];
  int matched = 0;
  for (int k = 0; k < count; ++k) {
    const double t = Tps_TAB(&picks[k], samples);
    if (t < 0.0) continue;
    lo = std::min(lo, t);
    hi = std::max(hi, t);
    ++matched;
  }
  Free_TAB(samples);
  if (matched == 0) return;
  Libere_occur(obj);
  if (matched == 1)
    Raffiner_NURBS(c, lo);
  else
    refineBetween(c, lo, hi);
  Update_Forme_Topo_REP3D(obj);
  Update_Box_GEN3D(obj);
}

void Raffiner_Patch_REP3D(GEN3D* obj, const POINT3D* picks, int count) {
  PATCH_NURBS* s = geokern::nurbs::patchRecord(obj);
  if (!s || !picks || count < 1) return;
  const auto* r = static_cast<REP3D*>(obj);
  MAT samples = Calcul_Whole_Patch_NURBS(s, r->uDisc, r->vDisc);
  double umin = s->knotsU[s->numKnotsU - 1], umax = s->knotsU[0];
  double vmin = s->knotsV[s->numKnotsV - 1], vmax = s->knotsV[0];
  int matched = 0;
  for (int k = 0; k < count; ++k) {
    int n = 0;
    double* pairs = All_Params_Pt_MAT(&samples, &picks[k], &n);
    for (int m = 0; m < n; m += 2) {
      umin = std::min(umin, pairs[m]);
      umax = std::max(umax, pairs[m]);
      vmin = std::min(vmin, pairs[m + 1]);
      vmax = std::max(vmax, pairs[m + 1]);
    }
    matched += n > 0 ? 1 : 0;
    Free(pairs);
  }
  Free_Matrice_MAT(&samples);
  if (matched == 0) return;
  Libere_occur(obj);
  refineBox(s, matched, umin, umax, vmin, vmax);
  Update_Forme_Topo_REP3D(obj);
  Update_Box_GEN3D(obj);
}

void RaffinerPatchOnParamsREP3D(GEN3D* obj, double u, double v) {
  PATCH_NURBS* s = geokern::nurbs::patchRecord(obj);
  if (!s) return;
  Libere_occur(obj);
  Raffiner_Patch_NURBS(s, u, v);
  Update_Forme_Topo_REP3D(obj);
  Update_Box_GEN3D(obj);
}

uint8_t ChangeKnot_REP3D(GEN3D* obj, double t, int offset) {
  NURBS* c = geokern::nurbs::curveRecord(obj);
  if (!c || !std::isfinite(t)) return 0;
  const int p = c->degree, n = c->numPts;
  const int k = Indice_Segment(c->knots, t, p, n);
  const int j = k + offset;
  // Only an inner knot moves (the clamped ends stay), towards a knot of the
  // vector, and not past its neighbours, so the vector stays sorted.
  if (k <= p || k >= n || j < 0 || j >= c->numKnots) return 0;
  const double moved = c->knots[k] + (c->knots[j] - c->knots[k]) / 2;
  if (moved < c->knots[k - 1] || moved > c->knots[k + 1]) return 0;
  if (moved <= c->knots[p] || moved >= c->knots[n]) return 0;
  c->knots[k] = moved;
  Update_Forme(obj);
  Update_Box_GEN3D(obj);
  return 1;
}

void AddCtrlSliceREP3D(GEN3D* obj, const POINT3D* points, const double* weights) {
  PATCH_NURBS* s = geokern::nurbs::patchRecord(obj);
  if (!s || !points || !weights) return;
  Ajouter_Colonne_Ctrl_Patch(points, weights, s);
  ReallocOccur(&static_cast<REP3D*>(obj)->ptOccur, s->numPtsU * s->numPtsV);
}

void SubCtrlSliceREP3D(GEN3D* obj) {
  PATCH_NURBS* s = geokern::nurbs::patchRecord(obj);
  if (!s) return;
  Retirer_Colonne_Ctrl_Patch(s);
  ReallocOccur(&static_cast<REP3D*>(obj)->ptOccur, s->numPtsU * s->numPtsV);
}

void Inverser_NURBS(GEN3D* obj) {
  NURBS* c = geokern::nurbs::curveRecord(obj);
  if (!c) return;
  auto* r = static_cast<REP3D*>(obj);
  const int points = r->numPts, edges = r->numEdges;
  Renverser_NURBS(c);
  Update_Forme_Topo_REP3D(obj);
  if (r->status & kStatusCtrlPoints) {
    // The tags cover the control polygon, reversed point for point.
    reverseTags(r->ptOccur, c->numPts, 0);
    reverseTags(r->edgeOccur, c->numPts - 1, 0);
    return;
  }
  // The samples of the reversed curve are the old ones backwards: display
  // point k is old point n - 1 - k, or n - k on a closed curve (point 0, the
  // seam, stays); edge k is old edge count - 1 - k either way.
  if (r->numPts != points || r->numEdges != edges) return;
  reverseTags(r->ptOccur, points, r->status & kStatusOpen ? 0 : 1);
  reverseTags(r->edgeOccur, edges, 0);
}

void Changer_Fermeture_NURBS_REP3D(REP3D* obj, const POINT3D* pick) {
  NURBS* c = geokern::nurbs::curveRecord(obj);
  if (!c || (obj->status & kStatusOpen) || !pick) return;
  TAB* samples = Calcul_NURBS_Par_Segments(c, obj->uDisc);
  if (!samples) return;
  Changer_Fermeture_NURBS(c, Tps_TAB(pick, samples));
  Free_TAB(samples);
  Update_Forme_Topo_REP3D(obj);
}
