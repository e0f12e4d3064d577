// Knot removal from curves.
//
// Each pass takes one more copy of the knot u out of the control polygon,
// solving for the new points from both ends of the affected range inward
// (the inverse of insertion), and keeps the result only when the two
// solutions meet: then the reduced polygon describes the same curve.  The
// work is done on homogeneous points (w x, w y, w z, w) in double, so that
// rational curves are reduced exactly as plain ones.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/nurbs_refine.h"
#include "geokern/vecmath.h"

namespace {

using Homogeneous = std::array<double, 4>;

Homogeneous homogeneous(const POINT3D& p, double w) { return {w * p.x, w * p.y, w * p.z, w}; }

Homogeneous combine(double a, const Homogeneous& p, double b, const Homogeneous& q) {
  return {a * p[0] + b * q[0], a * p[1] + b * q[1], a * p[2] + b * q[2], a * p[3] + b * q[3]};
}

// Two homogeneous points describe the same weighted control point: weights
// and the points they carry within kEpsilon.
bool sameControlPoint(const Homogeneous& p, const Homogeneous& q) {
  if (std::fabs(p[3]) < kMinWeightSum || std::fabs(q[3]) < kMinWeightSum) return false;
  if (std::fabs(p[3] - q[3]) > kEpsilon) return false;
  for (int c = 0; c < 3; ++c)
    if (std::fabs(p[c] / p[3] - q[c] / q[3]) > kEpsilon) return false;
  return true;
}

// The control polygon being reduced.  origin[k] is the index of the
// untouched input point that entry k still is, or -1 once it was solved for,
// so that untouched points come back bit for bit.
struct Polygon {
  std::vector<Homogeneous> Pw;
  std::vector<int> origin;
};

// One removal pass t over the range first .. last of the knot u whose last
// copy is at r; true when the pass was accepted and written to poly.
bool removeOnce(Polygon& poly, const double* U, double u, int p, int first, int last, int t) {
  const int ord = p + 1, off = first - 1;
  std::vector<Homogeneous> temp(size_t(last - off + 2));
  temp[0] = poly.Pw[size_t(off)];
  temp[size_t(last + 1 - off)] = poly.Pw[size_t(last + 1)];
  int i = first, j = last, ii = 1, jj = last - off;
  while (j - i > t) {
    const double ai = (u - U[i]) / (U[i + ord + t] - U[i]);
    const double aj = (u - U[j - t]) / (U[j + ord] - U[j - t]);
    temp[size_t(ii)] = combine(1 / ai, poly.Pw[size_t(i)], -(1 - ai) / ai, temp[size_t(ii - 1)]);
    temp[size_t(jj)] = combine(1 / (1 - aj), poly.Pw[size_t(j)], -aj / (1 - aj), temp[size_t(jj + 1)]);
    ++i, ++ii, --j, --jj;
  }
  bool accepted;
  if (j - i < t) {
    accepted = sameControlPoint(temp[size_t(ii - 1)], temp[size_t(jj + 1)]);
  } else {
    const double ai = (u - U[i]) / (U[i + ord + t] - U[i]);
    accepted = sameControlPoint(poly.Pw[size_t(i)], combine(ai, temp[size_t(ii + t + 1)], 1 - ai, temp[size_t(ii - 1)]));
  }
  for (int k = 1; accepted && k < ii; ++k) accepted = std::fabs(temp[size_t(k)][3]) >= kMinWeightSum;
  for (int k = jj + 1; accepted && k <= last - off; ++k) accepted = std::fabs(temp[size_t(k)][3]) >= kMinWeightSum;
  if (!accepted) return false;
  for (i = first, j = last; j - i > t; ++i, --j) {
    poly.Pw[size_t(i)] = temp[size_t(i - off)];
    poly.Pw[size_t(j)] = temp[size_t(j - off)];
    poly.origin[size_t(i)] = poly.origin[size_t(j)] = -1;
  }
  return true;
}

template <class T>
void shrink(T*& block, int count) {
  block = static_cast<T*>(Realloc(block, count * int(sizeof(T))));
}

// Writes the reduced polygon (t removals of the knot whose last copy is r,
// of multiplicity s) back into the curve and shrinks its arrays.
void compact(NURBS* c, const Polygon& poly, int r, int s, int t) {
  const int p = c->degree, n = c->numPts, m = c->numKnots;
  for (int k = r + 1; k < m; ++k) c->knots[k - t] = c->knots[k];
  // The solved entries sit around the middle of the range; the t entries
  // dropped alternate to either side of it.
  int j = (2 * r - s - p) / 2, i = j;
  for (int k = 1; k < t; ++k) (k % 2 == 1) ? ++i : --j;
  std::vector<int> keep;
  for (int k = 0; k < j; ++k) keep.push_back(k);
  for (int k = i + 1; k < n; ++k) keep.push_back(k);
  std::vector<POINT3D> points;
  std::vector<double> weights;
  for (int k : keep) {
    const int from = poly.origin[size_t(k)];
    if (from >= 0) {
      points.push_back(c->ctrlPts[from]);
      weights.push_back(c->weights[from]);
      continue;
    }
    const Homogeneous& h = poly.Pw[size_t(k)];
    points.push_back({float(h[0] / h[3]), float(h[1] / h[3]), float(h[2] / h[3])});
    weights.push_back(h[3]);
  }
  std::memcpy(c->ctrlPts, points.data(), points.size() * sizeof(POINT3D));
  std::memcpy(c->weights, weights.data(), weights.size() * sizeof(double));
  c->numPts = n - t;
  c->numKnots = m - t;
  shrink(c->ctrlPts, c->numPts);
  shrink(c->weights, c->numPts);
  shrink(c->knots, c->numKnots);
  shrink(c->knotPts, c->numKnots);
}

}  // namespace

void Remove_Knot_NURBS(NURBS* c, double u, int count) {
  const int p = c->degree, n = c->numPts, m = c->numKnots;
  const double* U = c->knots;
  if (count <= 0 || std::isnan(u)) return;
  // Every copy of u must be interior, and u at most of multiplicity p: the
  // formulas below divide by knot differences that vanish otherwise.
  const int r0 = Indice_Noeud(u, U, m, 0), s = Multiplicite_Noeud(u, U, m);
  const int r = r0 + s - 1;
  if (r0 < p + 1 || r > n - 1 || s > p) return;
  u = U[r];

  Polygon poly;
  for (int k = 0; k < n; ++k) {
    poly.Pw.push_back(homogeneous(c->ctrlPts[k], c->weights[k]));
    poly.origin.push_back(k);
  }
  int first = r - p, last = r - s, t = 0;
  for (; t < count && t < s; ++t, --first, ++last)
    if (!removeOnce(poly, U, u, p, first, last, t)) break;
  if (t > 0) compact(c, poly, r, s, t);
}

int Remove_Knots_Patch(PATCH_NURBS*, int) { return 0; }
