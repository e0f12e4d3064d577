// Skins through a row of section curves, and caps closing the open ends of
// a patch closed in one direction.
//
// u runs along the sections, v across them.  The linear skin steps its net
// straight from one section's control polygon to the next; the
// interpolating skin passes through every section, interpolating each row
// of corresponding control points across the sections.  Both work on
// copies brought together by BalanceCurves, which makes every pair of
// sections share degree and knots (balancing each against one reference
// would leave the early ones short of the knots later ones add).
#include <algorithm>
#include <vector>

#include "fit_internal.h"
#include "geokern/box.h"
#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_patch_edit.h"

namespace {

// Balanced copies of curves, released with the object.
class Balanced {
 public:
  Balanced(NURBS* const* curves, int count) : count_(count) { copies_ = BalanceCurves(curves, count, &degree_); }
  ~Balanced() {
    if (!copies_) return;
    for (int i = 0; i < count_; ++i) Free_NURBS(copies_[i]);
    Free(copies_);
  }
  Balanced(const Balanced&) = delete;
  Balanced& operator=(const Balanced&) = delete;
  NURBS** copies() const { return copies_; }
  int degree() const { return degree_; }

 private:
  int count_;
  int degree_ = 0;
  NURBS** copies_ = nullptr;
};

bool shareLayout(NURBS* const* s, int count) {
  for (int i = 1; i < count; ++i)
    if (!s[i] || s[i]->numPts != s[0]->numPts || s[i]->degree != s[0]->degree ||
        !Egalite_Noeuds(s[i]->knots, s[i]->numKnots, s[0]->knots, s[0]->numKnots))
      return false;
  return true;
}

// The loop's copy with every control point at the centre of the loop's
// control points.
NURBS* collapsed(const NURBS* loop) {
  NURBS* c = Copy_NURBS(loop);
  POINT3D centre;
  Centre_geometrique_liste(&centre, loop->ctrlPts, loop->numPts);
  std::fill(c->ctrlPts, c->ctrlPts + c->numPts, centre);
  return c;
}

// The cap of a loop: the linear skin from the loop to its collapsed copy.
PATCH_NURBS* capOf(const NURBS* loop) {
  NURBS* pair[2] = {const_cast<NURBS*>(loop), collapsed(loop)};
  PATCH_NURBS* cap = Geode_Patch(pair, 2, loop->degree);
  Free_NURBS(pair[1]);
  return cap;
}

// Joins the cap of loop to base (cap first when before); base is released
// when replaced.  A loop or join that fails leaves base as it was.
PATCH_NURBS* joinCap(PATCH_NURBS* base, const NURBS* loop, bool before, bool ownsBase) {
  if (!loop) return base;
  PATCH_NURBS* cap = capOf(loop);
  if (!cap) return base;
  PATCH_NURBS* joined = before ? Concat_Patch_NURBS(cap, base) : Concat_Patch_NURBS(base, cap);
  Free_Patch_NURBS(cap);
  if (!joined) return base;
  if (ownsBase) Free_Patch_NURBS(base);
  return joined;
}

}  // namespace

PATCH_NURBS* Creer_Patch_Geode(NURBS* const* s, int count, int dv) {
  if (!s || count < 2 || !s[0]) return geokern::fit::refuse("A skin needs at least two sections");
  if (!geokern::fit::degreeValid(dv)) return geokern::fit::refuse("Skin degree out of range");
  if (!shareLayout(s, count)) return geokern::fit::refuse("Skin sections must share count, degree and knots");
  const int nu = s[0]->numPts, nv = (count - 1) * dv + 1;
  std::vector<POINT4D> net(size_t(nu) * nv);
  for (int i = 0; i < nu; ++i) {
    POINT4D* row = net.data() + size_t(i) * nv;
    for (int k = 0; k < count; ++k) {
      const POINT3D& P = s[k]->ctrlPts[i];
      const float w = float(s[k]->weights[i]);
      row[k * dv] = {P.x, P.y, P.z, w};
      if (k == count - 1) continue;
      const POINT3D& next = s[k + 1]->ctrlPts[i];
      const POINT3D step{(next.x - P.x) / dv, (next.y - P.y) / dv, (next.z - P.z) / dv};
      POINT3D q = P;
      for (int l = 1; l < dv; ++l) {
        q = {q.x + step.x, q.y + step.y, q.z + step.z};
        row[k * dv + l] = {q.x, q.y, q.z, w};
      }
    }
  }
  std::vector<POINT4D*> rows(static_cast<size_t>(nu));
  for (int i = 0; i < nu; ++i) rows[size_t(i)] = net.data() + size_t(i) * nv;
  double* Uv = Noeuds_Quasi_Uniformes(dv, nv);
  PATCH_NURBS* patch = Editer_Patch_NURBS(s[0]->degree, dv, rows.data(), nu, nv, s[0]->knots, Uv);
  Free(Uv);
  return patch;
}

PATCH_NURBS* Geode_Patch(NURBS* const* sections, int count, int dv) {
  if (!sections || count < 2) return geokern::fit::refuse("A skin needs at least two sections");
  Balanced b(sections, count);
  if (!b.copies()) return nullptr;
  return Creer_Patch_Geode(b.copies(), count, dv);
}

PATCH_NURBS* Geode2_Patch(NURBS* const* sections, int count, int dv) {
  if (!sections || count < 2) return geokern::fit::refuse("A skin needs at least two sections");
  Balanced b(sections, count);
  if (!b.copies()) return nullptr;
  NURBS* const* c = b.copies();
  if (!shareLayout(c, count)) return geokern::fit::refuse("Skin sections could not be balanced");
  const int n = c[0]->numPts;
  std::vector<POINT4D> grid(size_t(n) * count);
  std::vector<POINT4D*> lines(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    lines[size_t(i)] = grid.data() + size_t(i) * count;
    for (int k = 0; k < count; ++k) {
      const POINT3D& P = c[k]->ctrlPts[i];
      lines[size_t(i)][k] = {P.x, P.y, P.z, float(c[k]->weights[i])};
    }
  }
  return Interpol_Lines_NURBS_Degree(lines.data(), n, count, c[0]->knots, b.degree(), dv, nullptr, nullptr, 0);
}

PATCH_NURBS* Fermer_Patch_NURBS(const PATCH_NURBS* patch, int capVStart, int capVEnd, int capUStart, int capUEnd) {
  if (!patch) return geokern::fit::refuse("No patch to close");
  const double u0 = patch->knotsU[0], u1 = patch->knotsU[patch->numKnotsU - 1];
  const double v0 = patch->knotsV[0], v1 = patch->knotsV[patch->numKnotsV - 1];
  NURBS* slots[2] = {nullptr, nullptr};
  auto take = [&](int slot, NURBS* loop) {
    Free_NURBS(slots[slot]);
    slots[slot] = loop;
  };
  if (!Est_Ouvert_En_U(patch)) {
    if (capVStart) take(0, Ligne2_Patch(patch, v0, u0, u1));
    if (capVEnd) take(1, Ligne2_Patch(patch, v1, u0, u1));
  }
  if (!Est_Ouvert_En_V(patch)) {
    if (capUStart) take(0, Colonne2_Patch(patch, u0, v0, v1));
    if (capUEnd) take(1, Colonne2_Patch(patch, u1, v0, v1));
  }
  PATCH_NURBS* base = const_cast<PATCH_NURBS*>(patch);
  PATCH_NURBS* result = joinCap(base, slots[0], true, false);
  result = joinCap(result, slots[1], false, result != base);
  Free_NURBS(slots[0]);
  Free_NURBS(slots[1]);
  if (result == base) return geokern::fit::refuse("No cap could be made");
  return result;
}
