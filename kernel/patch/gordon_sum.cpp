// The Gordon surface of a network of NURBS curves as the Boolean sum of
// three patches: P1 skins the U curves, P2 skins the V curves, P3
// interpolates the lattice of their crossings; the surface is
// P1 + P2 - P3 once the three share one orientation, one pair of degrees
// and one pair of knot vectors.
//
// The crossings are found at knot points: every U curve must meet every V
// curve at a knot point of both.  The curves are ordered by where they meet
// the first curve of the other family (its first knot point), and each must
// appear exactly once in that walk, or the network is refused.
//
// Orientation matches corners: of the eight ways to lay a patch over
// another (either direction reversed, the two exchanged), the first whose
// four corners fall on the reference's is applied.  Comparing corners tells
// a boundary in the same direction from one reversed, which the end codes
// of single boundaries could not.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_fit.h"
#include "geokern/nurbs_knots.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/nurbs_refine.h"
#include "geokern/patch.h"
#include "geokern/vecmath.h"

namespace {

// Corners of two patches closer than this are the same corner.
constexpr double kCornerTolerance = kPlanarEpsilon;
// A lattice parameter and a knot closer than this are the same.
constexpr double kLatticeKnotTolerance = kEpsilon;

PATCH_NURBS* refuse(const char* why) {
  errSetStrError(why);
  return nullptr;
}

struct PatchFree {
  void operator()(PATCH_NURBS* s) const { Free_Patch_NURBS(s); }
};
using PatchPtr = std::unique_ptr<PATCH_NURBS, PatchFree>;

// The corners (0, 0), (last, 0), (0, last), (last, last) of the net.
std::array<POINT3D, 4> corners(const PATCH_NURBS* s) {
  const int a = s->numPtsU - 1, b = s->numPtsV - 1;
  return {s->ctrlPts[0][0], s->ctrlPts[a][0], s->ctrlPts[0][b], s->ctrlPts[a][b]};
}

// One of the eight layouts: reversals first, then the exchange.
struct Layout {
  bool reverseU, reverseV, transpose;
};

std::array<POINT3D, 4> laidOut(std::array<POINT3D, 4> c, const Layout& l) {
  if (l.reverseU) {
    std::swap(c[0], c[1]);
    std::swap(c[2], c[3]);
  }
  if (l.reverseV) {
    std::swap(c[0], c[2]);
    std::swap(c[1], c[3]);
  }
  if (l.transpose) std::swap(c[1], c[2]);
  return c;
}

bool sameCorners(const std::array<POINT3D, 4>& a, const std::array<POINT3D, 4>& b) {
  for (int k = 0; k < 4; ++k)
    if (!Egal_POINT3D_xx(&a[size_t(k)], &b[size_t(k)], kCornerTolerance)) return false;
  return true;
}

bool balancePair(PATCH_NURBS* a, PATCH_NURBS* b) {
  if (!Equilibrer_Degre_Patch_En_U(a, b) || !Equilibrer_Degre_Patch_En_V(a, b)) return false;
  Equilibrer_Noeuds_En_U(a, b);
  Equilibrer_Noeuds_En_V(a, b);
  return true;
}

bool sameLayout(const PATCH_NURBS* a, const PATCH_NURBS* b) {
  return a->degreeU == b->degreeU && a->degreeV == b->degreeV && a->numPtsU == b->numPtsU &&
         a->numPtsV == b->numPtsV && Egalite_Noeuds(a->knotsU, a->numKnotsU, b->knotsU, b->numKnotsU) &&
         Egalite_Noeuds(a->knotsV, a->numKnotsV, b->knotsV, b->numKnotsV);
}

// The Boolean sum of three patches the caller no longer needs.
PATCH_NURBS* sumOwned(PatchPtr P1, PatchPtr P2, PatchPtr P3) {
  Orienter_Patch_NURBS(P1.get(), P2.get());
  Orienter_Patch_NURBS(P1.get(), P3.get());
  if (!balancePair(P1.get(), P2.get()) || !balancePair(P1.get(), P3.get()) || !balancePair(P2.get(), P3.get()))
    return refuse("The patches of the sum cannot share their degrees");
  if (!sameLayout(P1.get(), P2.get()) || !sameLayout(P1.get(), P3.get()))
    return refuse("The patches of the sum differ in size after balancing");
  const int nu = P1->numPtsU, nv = P1->numPtsV;
  std::vector<POINT4D> net(size_t(nu) * nv);
  std::vector<POINT4D*> rows(static_cast<size_t>(nu));
  for (int i = 0; i < nu; ++i) {
    rows[size_t(i)] = net.data() + size_t(i) * nv;
    for (int j = 0; j < nv; ++j) {
      const POINT3D &a = P1->ctrlPts[i][j], &b = P2->ctrlPts[i][j], &c = P3->ctrlPts[i][j];
      const double w = P1->weights[i][j] + P2->weights[i][j] - P3->weights[i][j];
      rows[size_t(i)][j] = {float(double(a.x) + b.x - c.x), float(double(a.y) + b.y - c.y),
                            float(double(a.z) + b.z - c.z), float(w)};
    }
  }
  return Editer_Patch_NURBS(P1->degreeU, P1->degreeV, rows.data(), nu, nv, P1->knotsU, P1->knotsV);
}

// Balanced copies of one family of curves with fresh knot points.
class Family {
 public:
  Family(NURBS* const* curves, int count) : count_(count) {
    copies_ = BalanceCurves(curves, count, &degree_);
    if (copies_)
      for (int i = 0; i < count; ++i) Update_Points_Noeuds(copies_[i]);
  }
  ~Family() {
    if (!copies_) return;
    for (int i = 0; i < count_; ++i) Free_NURBS(copies_[i]);
    Free(copies_);
  }
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;
  bool ok() const { return copies_ != nullptr; }
  NURBS* operator[](int i) const { return copies_[i]; }
  int degree() const { return degree_; }
  // The knot points degree .. numPts, shared count of the family.
  int lastKnotPoint() const { return copies_[0]->numPts; }

 private:
  int count_;
  int degree_ = 0;
  NURBS** copies_ = nullptr;
};

// Where U curve u meets V curve v: at knot point w of the U curve and b of
// the V curve.
struct Crossing {
  int u = -1, v = -1, b = 0, w = 0;
};

// The table of crossings, cell (w - pU, b - pV); false when a pair of
// curves does not meet at knot points of both.
bool crossings(const Family& U, int nU, const Family& V, int nV, std::vector<Crossing>& table, int columns) {
  const int pU = U.degree(), pV = V.degree();
  for (int s = 0; s < nU; ++s)
    for (int t = 0; t < nV; ++t) {
      bool met = false;
      for (int w = pU; w <= U.lastKnotPoint() && !met; ++w)
        for (int b = pV; b <= V.lastKnotPoint() && !met; ++b)
          if (Egal_POINT3D(&U[s]->knotPts[w], &V[t]->knotPts[b])) {
            table[size_t(w - pU) * columns + (b - pV)] = {s, t, b, w};
            met = true;
          }
      if (!met) return false;
    }
  return true;
}

// The curves in the order of a walk of the table, each with the knot of the
// other family where it lies; false unless the walk lists every one of the
// count curves exactly once.
bool ordered(const std::vector<const Crossing*>& walk, bool uFamily, int count, const double* otherKnots,
             std::vector<int>& order, std::vector<double>& params) {
  std::vector<bool> seen(size_t(count), false);
  for (const Crossing* c : walk) {
    const int curve = uFamily ? c->u : c->v;
    if (curve < 0) continue;
    if (seen[size_t(curve)]) return false;
    seen[size_t(curve)] = true;
    order.push_back(curve);
    params.push_back(otherKnots[uFamily ? c->b : c->w]);
  }
  return int(order.size()) == count;
}

}  // namespace

void Transposer_Patch_NURBS(PATCH_NURBS* s) {
  if (!s) return;
  PATCH_NURBS* t = Allouer_Patch_NURBS(s->numPtsV, s->numPtsU, s->degreeV, s->degreeU);
  std::copy(s->knotsV, s->knotsV + s->numKnotsV, t->knotsU);
  std::copy(s->knotsU, s->knotsU + s->numKnotsU, t->knotsV);
  for (int i = 0; i < s->numPtsU; ++i)
    for (int j = 0; j < s->numPtsV; ++j) {
      t->ctrlPts[j][i] = s->ctrlPts[i][j];
      t->weights[j][i] = s->weights[i][j];
    }
  std::swap(*s, *t);
  Free_Patch_NURBS(t);
}

void Orienter_Patch_NURBS(PATCH_NURBS* reference, PATCH_NURBS* patch) {
  if (!reference || !patch) return;
  const auto target = corners(reference), own = corners(patch);
  for (int k = 0; k < 8; ++k) {
    const Layout l{(k & 1) != 0, (k & 2) != 0, (k & 4) != 0};
    if (!sameCorners(laidOut(own, l), target)) continue;
    if (l.reverseU) Renverser_Patch_NURBS_En_U(patch);
    if (l.reverseV) Renverser_Patch_NURBS_En_V(patch);
    if (l.transpose) Transposer_Patch_NURBS(patch);
    return;
  }
}

PATCH_NURBS* BooleanSum(PATCH_NURBS* p1, PATCH_NURBS* p2, PATCH_NURBS* p3) {
  if (!p1 || !p2 || !p3) return refuse("The Boolean sum needs three patches");
  return sumOwned(PatchPtr(Affecter_Patch_NURBS(p1)), PatchPtr(Affecter_Patch_NURBS(p2)),
                  PatchPtr(Affecter_Patch_NURBS(p3)));
}

PATCH_NURBS* Gordon_Surface(NURBS** uCurves, int nU, NURBS** vCurves, int nV) {
  if (!uCurves || !vCurves || nU < 2 || nV < 2) return refuse("A Gordon network needs two curves each way");
  Family U(uCurves, nU), V(vCurves, nV);
  if (!U.ok() || !V.ok()) return nullptr;
  const int rows = U.lastKnotPoint() - U.degree() + 1, columns = V.lastKnotPoint() - V.degree() + 1;
  std::vector<Crossing> table(size_t(rows) * columns);
  if (!crossings(U, nU, V, nV, table, columns)) return refuse("A U curve and a V curve do not cross at knot points");

  // Row 0: crossings at the U curves' first knot point, along the V curve
  // they start on; column 0 the same for the V curves.
  std::vector<const Crossing*> firstRow, firstColumn;
  for (int b = 0; b < columns; ++b) firstRow.push_back(&table[size_t(b)]);
  for (int w = 0; w < rows; ++w) firstColumn.push_back(&table[size_t(w) * columns]);
  std::vector<int> uOrder, vOrder;
  std::vector<double> uParams, vParams;
  if (!ordered(firstRow, true, nU, V[0]->knots, uOrder, uParams) ||
      !ordered(firstColumn, false, nV, U[0]->knots, vOrder, vParams))
    return refuse("The Gordon network's curves do not start on one curve of the other family");

  // Lattice row t: V curve t's points where the U curves lie.
  std::vector<POINT3D> block(size_t(nV) * nU);
  std::vector<POINT3D*> lattice(static_cast<size_t>(nV));
  for (int t = 0; t < nV; ++t) {
    const NURBS* c = V[vOrder[size_t(t)]];
    lattice[size_t(t)] = block.data() + size_t(t) * nU;
    for (int s = 0; s < nU; ++s) {
      int m = V.degree();
      while (m < c->numPts && !(std::fabs(c->knots[m] - uParams[size_t(s)]) < kLatticeKnotTolerance)) ++m;
      lattice[size_t(t)][s] = c->knotPts[m];
    }
  }
  std::vector<NURBS*> us, vs;
  for (int s : uOrder) us.push_back(U[s]);
  for (int t : vOrder) vs.push_back(V[t]);
  PatchPtr P1(Geode2_Patch(us.data(), nU, U.degree()));
  PatchPtr P2(Geode2_Patch(vs.data(), nV, V.degree()));
  PatchPtr P3(Interpolate_Lattice(lattice.data(), nV, nU, uCurves[0]->degree, vCurves[0]->degree, nullptr));
  if (!P1 || !P2 || !P3) return nullptr;
  return sumOwned(std::move(P1), std::move(P2), std::move(P3));
}
