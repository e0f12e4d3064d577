// Pieces of NURBS objects between picked display points: the iso-curve of a
// patch through picks on one iso-line, the sub-patch over the parameter box
// of picks, and the pieces of a curve under runs of picks on neighbouring
// display samples.  Picks become parameters by matching a fresh sampling of
// the record at the object's steps, so a pick that is no display point is
// never read as one.  Sources are never changed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_tools.h"
#include "geokern/vecmath.h"
#include "nurbs_display.h"

namespace {

// Display samples carry their parameter as a float: two of them match
// within this, two distinct parameters are kKnotTolerance apart.
constexpr double kSampleParamTolerance = 0.0001;

struct Box {
  double umin, umax, vmin, vmax;
  void grow(double u, double v) {
    umin = std::min(umin, u);
    umax = std::max(umax, u);
    vmin = std::min(vmin, v);
    vmax = std::max(vmax, v);
  }
  bool flatU() const { return umax - umin < kKnotTolerance; }
  bool flatV() const { return vmax - vmin < kKnotTolerance; }
};

// The patch's display grid, released on every path.
struct Samples {
  MAT mat;
  Samples(const PATCH_NURBS* s, const REP3D* r) : mat(Calcul_Whole_Patch_NURBS(s, r->uDisc, r->vDisc)) {}
  ~Samples() { Free_Matrice_MAT(&mat); }
  Samples(const Samples&) = delete;
  Samples& operator=(const Samples&) = delete;
};

// Every (u, v) pair stored for a pick; the count of pairs.
std::vector<double> pairsOf(const MAT& mat, const POINT3D& pick) {
  int count = 0;
  double* pairs = All_Params_Pt_MAT(&mat, &pick, &count);
  std::vector<double> out(pairs, pairs + count);
  Free(pairs);
  return out;
}

bool near(double a, double b) { return std::fabs(a - b) < kKnotTolerance; }

// The iso-curve through picks that walk along one iso-line, from the
// samples already taken.  Null when a pick is no display point.
GEN3D* isoCurve(const PATCH_NURBS* patch, const REP3D* r, const MAT& mat, const POINT3D* picks, int count) {
  const std::vector<double> first = pairsOf(mat, picks[0]);
  if (first.empty()) return nullptr;
  Box box{first[0], first[0], first[1], first[1]};
  for (size_t k = 0; k < first.size(); k += 2) box.grow(first[k], first[k + 1]);
  double u = first[first.size() - 2], v = first.back();
  for (int k = 1; k < count; ++k) {
    double nu = -1.0, nv = -1.0;
    Params_Pt_MAT(&mat, &picks[k], &nu, &nv);
    // A pick that is no display point, or one that leaves both the u and
    // the v line of the one before, ends on no iso-curve.
    if (nu < 0.0 || (!near(nu, u) && !near(nv, v))) return nullptr;
    u = nu;
    v = nv;
    box.grow(u, v);
  }
  if (box.flatU()) return geokern::nurbs::wrapCurve(Colonne2_Patch(patch, u, box.vmin, box.vmax), r->vDisc);
  if (box.flatV()) return geokern::nurbs::wrapCurve(Ligne2_Patch(patch, v, box.umin, box.umax), r->uDisc);
  return nullptr;
}

// Adds t to the sorted list unless a value within kKnotTolerance is there.
void addParam(std::vector<double>& list, double t) {
  for (double x : list)
    if (near(x, t)) return;
  list.insert(std::upper_bound(list.begin(), list.end(), t), t);
}

}  // namespace

GEN3D* New_Ligne3D_Patch_REP3D(GEN3D* obj, const POINT3D* picks, int count) {
  const PATCH_NURBS* patch = geokern::nurbs::patchRecord(obj);
  if (!patch || !picks || count < 1) return nullptr;
  const auto* r = static_cast<const REP3D*>(obj);
  Samples samples(patch, r);
  return isoCurve(patch, r, samples.mat, picks, count);
}

GEN3D* Sous_Patch_NURBS(GEN3D* obj, const POINT3D* picks, int count) {
  const PATCH_NURBS* patch = geokern::nurbs::patchRecord(obj);
  if (!patch || !picks || count < 2) return nullptr;
  const auto* r = static_cast<const REP3D*>(obj);
  Samples samples(patch, r);
  // Picks that are no display points give no pair and stay out of the box.
  Box box{patch->knotsU[patch->numKnotsU - 1], patch->knotsU[0], patch->knotsV[patch->numKnotsV - 1],
          patch->knotsV[0]};
  bool any = false;
  for (int k = 0; k < count; ++k) {
    const std::vector<double> pairs = pairsOf(samples.mat, picks[k]);
    for (size_t m = 0; m < pairs.size(); m += 2) box.grow(pairs[m], pairs[m + 1]);
    any = any || !pairs.empty();
  }
  if (!any) return nullptr;
  if (box.flatU() || box.flatV()) return isoCurve(patch, r, samples.mat, picks, count);
  return geokern::nurbs::wrapPatch(Cut_Piece_Patch_NURBS(patch, box.umin, box.umax, box.vmin, box.vmax), r->uDisc, r->vDisc);
}

ARRAY Sous_NURBS_2(GEN3D* obj, const POINT3D* picks, int count) {
  NURBS* curve = geokern::nurbs::curveRecord(obj);
  if (!curve || !picks || count < 2) return nullptr;
  const int steps = static_cast<const REP3D*>(obj)->uDisc;
  TAB* samples = Calcul_NURBS_Par_Segments(curve, steps);
  if (!samples) return nullptr;
  std::vector<double> list;
  double* found = nullptr;
  for (int k = 0; k < count; ++k) {
    const int n = All_Tps_TAB(&picks[k], samples, &found);
    for (int m = 0; m < n; ++m) addParam(list, found[m]);
    Free(found);
    found = nullptr;
  }
  // Runs of listed parameters that sit on consecutive samples; each run of
  // two or more gives the piece from its first to its last parameter.
  auto param = [&](int s) { return double(samples->points[s].w); };
  const int length = samples->length, listed = int(list.size());
  ARRAY out = nullptr;
  int i = 0, s = 0;
  while (i < listed) {
    const double t0 = list[size_t(i)];
    while (s < length && std::fabs(param(s) - t0) >= kSampleParamTolerance) ++s;
    if (s == length) break;
    while (i < listed && s < length && std::fabs(param(s) - list[size_t(i)]) < kSampleParamTolerance) {
      ++i;
      ++s;
    }
    const double t1 = list[size_t(i - 1)];
    if (t1 - t0 >= kKnotTolerance)
      if (GEN3D* piece = geokern::nurbs::wrapCurve(Cut_Piece_NURBS(curve, t0, t1), steps)) out = arrayAddEntry(out, piece);
  }
  Free_TAB(samples);
  return out;
}
