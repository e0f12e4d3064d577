// Reversal, the segment form, degree elevation and the balancing of curve
// sets to one degree and one knot vector.
//
// Degree elevation works on the homogeneous control points (w x, w y, w z,
// w) in double, so rational curves are raised exactly.  It is the single
// pass of Piegl and Tiller: each span in turn is brought to Bezier form by
// local knot insertion, its Bezier segment raised by one degree, and the
// knot between it and the previous segment removed again as often as the
// original continuity allows, so every distinct knot ends with exactly one
// copy more.  That pass needs clamped ends and interior knots of at most
// degree copies: unclamped ends are clamped first, and the curve is split
// at every knot of more copies (a hole), the pieces raised apart and put
// back together with both points of each hole kept.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "geokern/memory.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_refine.h"
#include "nurbs_internal.h"

using geokern::nurbs::resizeBlock;

namespace {

using Hom = std::array<double, 4>;

Hom blend(double a, const Hom& p, double b, const Hom& q) {
  return {a * p[0] + b * q[0], a * p[1] + b * q[1], a * p[2] + b * q[2], a * p[3] + b * q[3]};
}

// A curve in homogeneous form: degree, knots and weighted points.
struct HomCurve {
  int p = 0;
  std::vector<double> U;
  std::vector<Hom> Pw;
};

// The curve in homogeneous form into h, whose lists keep their capacity.
void toHom(const NURBS* c, HomCurve& h) {
  h.p = c->degree;
  h.U.assign(c->knots, c->knots + c->numKnots);
  h.Pw.resize(size_t(c->numPts));
  for (int i = 0; i < c->numPts; ++i) {
    const POINT3D& q = c->ctrlPts[i];
    const double w = c->weights[i];
    h.Pw[size_t(i)] = {w * q.x, w * q.y, w * q.z, w};
  }
}

// Writes h into the record, arrays resized; the knot points only resized.
void fromHom(const HomCurve& h, NURBS* c) {
  c->degree = h.p;
  c->numPts = int(h.Pw.size());
  c->numKnots = int(h.U.size());
  resizeBlock(c->knots, c->numKnots);
  resizeBlock(c->knotPts, c->numKnots);
  resizeBlock(c->weights, c->numPts);
  resizeBlock(c->ctrlPts, c->numPts);
  std::memcpy(c->knots, h.U.data(), h.U.size() * sizeof(double));
  for (int i = 0; i < c->numPts; ++i) {
    const Hom& q = h.Pw[size_t(i)];
    c->weights[i] = q[3];
    c->ctrlPts[i] = {float(q[0] / q[3]), float(q[1] / q[3]), float(q[2] / q[3])};
  }
}

// The curve run backwards over the negated knots: exact, and twice gives
// the curve back bit for bit.
void mirror(HomCurve& h) {
  std::reverse(h.U.begin(), h.U.end());
  for (double& u : h.U) u = -u;
  std::reverse(h.Pw.begin(), h.Pw.end());
}

// Boehm's insertion of u into span k (U[k] <= u < U[k + 1]).
void insertOnce(HomCurve& h, int k, double u) {
  const int p = h.p;
  std::vector<Hom> Q(h.Pw.size() + 1);
  for (int i = 0; i <= k - p; ++i) Q[size_t(i)] = h.Pw[size_t(i)];
  for (int i = k - p + 1; i <= k; ++i) {
    const double a = (u - h.U[size_t(i)]) / (h.U[size_t(i + p)] - h.U[size_t(i)]);
    Q[size_t(i)] = blend(a, h.Pw[size_t(i)], 1 - a, h.Pw[size_t(i - 1)]);
  }
  for (size_t i = size_t(k); i < h.Pw.size(); ++i) Q[i + 1] = h.Pw[i];
  h.Pw.swap(Q);
  h.U.insert(h.U.begin() + k + 1, u);
}

// Brings the start to p + 1 copies of the first parameter U[p]: copies of
// it inserted up to p, then the knots and points before it dropped (the
// curve on its range does not depend on them).
void clampStart(HomCurve& h) {
  const int p = h.p;
  const double a = h.U[size_t(p)];
  auto first = std::find(h.U.begin(), h.U.end(), a) - h.U.begin();
  int copies = int(std::count(h.U.begin(), h.U.end(), a));
  for (; copies < p; ++copies) insertOnce(h, int(first) + copies - 1, a);
  const auto drop = first + copies - p - 1;
  h.U.erase(h.U.begin(), h.U.begin() + drop);
  h.Pw.erase(h.Pw.begin(), h.Pw.begin() + drop);
  h.U[0] = a;
}

void clampEnds(HomCurve& h) {
  clampStart(h);
  mirror(h);
  clampStart(h);
  mirror(h);
}

// Degree elevation by one of a clamped piece whose interior knots have at
// most p copies (Piegl and Tiller, The NURBS Book, algorithm A5.9, t = 1),
// into out: its lists are emptied, their capacity kept and made enough for
// the result (each distinct interior knot gains one copy and one point).
void elevateClamped(const HomCurve& in, HomCurve& out) {
  const int p = in.p, ph = p + 1, n = int(in.Pw.size()) - 1, m = n + p + 1;
  const std::vector<double>& U = in.U;
  size_t interior = 0;
  for (int k = p + 1; k < m - p; ++k) interior += U[size_t(k)] != U[size_t(k) - 1];
  out.p = ph;
  out.U.clear();
  out.Pw.clear();
  out.U.reserve(U.size() + interior + 2);
  out.Pw.reserve(in.Pw.size() + interior + 1);
  std::vector<Hom> bpts(size_t(p) + 1), next(size_t(p) + 1), ebpts(size_t(ph) + 1);
  std::vector<double> alfs(size_t(p) + 1);
  out.Pw.push_back(in.Pw[0]);
  out.U.assign(size_t(ph) + 1, U[0]);
  for (int i = 0; i <= p; ++i) bpts[size_t(i)] = in.Pw[size_t(i)];
  int r = -1, a = p, b = p + 1;
  double ua = U[0];
  while (b < m) {
    const int i0 = b;
    while (b < m && U[size_t(b)] == U[size_t(b) + 1]) ++b;
    const int mul = b - i0 + 1;
    const double ub = U[size_t(b)];
    const int oldr = r;
    r = p - mul;
    const int lbz = oldr > 0 ? (oldr + 2) / 2 : 1;
    const int rbz = r > 0 ? ph - (r + 1) / 2 : ph;
    // Insert ub r times: the segment [ua, ub] in Bezier form.
    if (r > 0) {
      for (int k = p; k > mul; --k) alfs[size_t(k - mul - 1)] = (ub - ua) / (U[size_t(a + k)] - ua);
      for (int j = 1; j <= r; ++j) {
        const int s = mul + j;
        for (int k = p; k >= s; --k) bpts[size_t(k)] = blend(alfs[size_t(k - s)], bpts[size_t(k)], 1 - alfs[size_t(k - s)], bpts[size_t(k - 1)]);
        next[size_t(r - j)] = bpts[size_t(p)];
      }
    }
    // The Bezier segment one degree higher (points lbz .. ph are used).
    for (int i = lbz; i <= ph; ++i) {
      const double f = double(i) / ph;
      ebpts[size_t(i)] = i <= p ? blend(f, bpts[size_t(i - 1)], 1 - f, bpts[size_t(i)]) : bpts[size_t(p)];
    }
    // Remove the knot ua oldr - 1 times between this segment and the last.
    if (oldr > 1) {
      int first = int(out.U.size()) - 2, last = int(out.U.size());
      const int kind = int(out.U.size());
      const double den = ub - ua, bet = (ub - out.U[size_t(kind - 1)]) / den;
      for (int tr = 1; tr < oldr; ++tr, --first, ++last) {
        for (int i = first, j = last, kj = j - kind + 1; j - i > tr; ++i, --j, --kj) {
          if (i < int(out.Pw.size())) {
            const double alf = (ub - out.U[size_t(i)]) / (ua - out.U[size_t(i)]);
            out.Pw[size_t(i)] = blend(alf, out.Pw[size_t(i)], 1 - alf, out.Pw[size_t(i - 1)]);
          }
          if (j >= lbz) {
            const double g = j - tr <= kind - ph + oldr ? (ub - out.U[size_t(j - tr)]) / den : bet;
            ebpts[size_t(kj)] = blend(g, ebpts[size_t(kj)], 1 - g, ebpts[size_t(kj + 1)]);
          }
        }
      }
    }
    if (a != p) out.U.insert(out.U.end(), size_t(ph - oldr), ua);
    for (int j = lbz; j <= rbz; ++j) out.Pw.push_back(ebpts[size_t(j)]);
    if (b < m) {
      for (int j = 0; j < r; ++j) bpts[size_t(j)] = next[size_t(j)];
      for (int j = std::max(r, 0); j <= p; ++j) bpts[size_t(j)] = in.Pw[size_t(b - p + j)];
      a = b++;
      ua = ub;
    } else {
      out.U.insert(out.U.end(), size_t(ph) + 1, ub);
    }
  }
}

// The piece of a clamped curve between knot indices from and to (the
// first and last copies of its end values).
HomCurve piece(const HomCurve& h, size_t from, size_t to) {
  HomCurve c;
  c.p = h.p;
  c.U.assign(h.U.begin() + long(from), h.U.begin() + long(to) + 1);
  c.Pw.assign(h.Pw.begin() + long(from), h.Pw.begin() + long(to - size_t(h.p)));
  return c;
}

// Elevation of a clamped curve of any multiplicities into out: split at
// every interior knot of more than p copies, each piece raised, then put
// back together with all points of both sides kept.  A curve without such
// knots is raised whole.
void elevate(const HomCurve& h, HomCurve& out) {
  const int p = h.p;
  const size_t m = h.U.size();
  out.U.clear();
  out.Pw.clear();
  size_t from = 0;
  HomCurve raised;
  auto append = [&](const HomCurve& part) {
    if (out.Pw.empty()) {
      out = part;
      return;
    }
    out.U.insert(out.U.end(), part.U.begin() + p + 2, part.U.end());
    out.Pw.insert(out.Pw.end(), part.Pw.begin(), part.Pw.end());
  };
  for (size_t i = size_t(p) + 1; i < m - size_t(p) - 1;) {
    size_t j = i;
    while (j + 1 < m && h.U[j + 1] == h.U[i]) ++j;
    const size_t copies = j - i + 1;
    if (copies > size_t(p) && j + 1 < m) {
      elevateClamped(piece(h, from, i + size_t(p)), raised);
      append(raised);
      from = j - size_t(p);
    }
    i = j + 1;
  }
  if (from == 0) {
    elevateClamped(h, out);
    return;
  }
  elevateClamped(piece(h, from, m - 1), raised);
  append(raised);
}

bool weightsUsable(const HomCurve& h) {
  for (const Hom& q : h.Pw)
    if (!(std::fabs(q[3]) >= kMinWeightSum)) return false;
  return true;
}

}  // namespace

void Renverser_NURBS(NURBS* c) {
  if (!c) return;
  const int m = c->numKnots, n = c->numPts;
  const double last = c->knots[m - 1];
  std::reverse(c->knots, c->knots + m);
  for (int k = 0; k < m; ++k) c->knots[k] = last - c->knots[k];
  if (c->knotPts) std::reverse(c->knotPts, c->knotPts + m);
  std::reverse(c->weights, c->weights + n);
  std::reverse(c->ctrlPts, c->ctrlPts + n);
}

NURBS* NURBS_To_Bezier2(const NURBS* c) {
  NURBS* B = Copy_NURBS(c);
  const double* U = c->knots;
  for (int k = c->degree + 1; k < c->numPts; k += Multiplicite_Noeud(U[k], U, c->numKnots))
    Raffiner_NURBS_Avec_Trous(B, U[k]);
  return B;
}

uint8_t Augmenter_Degre_NURBS(NURBS* c) {
  if (!c || c->degree < 1 || c->degree >= kMaxNurbsDegree) return 0;
  if (!(c->knots[c->numPts] > c->knots[c->degree])) return 0;
  // Kept from call to call with their capacity: raising curves one after
  // another (or one curve again and again) then allocates nothing, and no
  // freed block goes back to the system only to be faulted in again.
  thread_local HomCurve h, raised;
  toHom(c, h);
  clampEnds(h);
  elevate(h, raised);
  if (!weightsUsable(raised)) return 0;
  fromHom(raised, c);
  return 1;
}

uint8_t Equilibrer_Degre_NURBS(NURBS* a, NURBS* b) {
  while (a->degree < b->degree)
    if (!Augmenter_Degre_NURBS(a)) return 0;
  while (b->degree < a->degree)
    if (!Augmenter_Degre_NURBS(b)) return 0;
  return 1;
}

NURBS** BalanceCurves(NURBS* const* curves, int count, int* degree) {
  if (!curves || count < 1) {
    errSetStrError("curve balancing needs at least one curve");
    return nullptr;
  }
  int D = 0;
  for (int i = 0; i < count; ++i) {
    if (!curves[i]) {
      errSetStrError("curve balancing: no curve");
      return nullptr;
    }
    D = std::max(D, curves[i]->degree);
  }
  auto** copies = static_cast<NURBS**>(Alloc(count, int(sizeof(NURBS*))));
  for (int i = 0; i < count; ++i) {
    copies[i] = Copy_NURBS(curves[i]);
    bool raised = true;
    while (raised && copies[i]->degree < D) raised = Augmenter_Degre_NURBS(copies[i]);
    if (raised) continue;
    for (int k = 0; k <= i; ++k) Free_NURBS(copies[k]);
    Free(copies);
    errSetStrError("curve balancing: a curve cannot be raised to the common degree");
    return nullptr;
  }
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) Equilibrer_Noeuds(copies[i], copies[j]);
  if (degree) *degree = D;
  return copies;
}
