// Helpers shared by the NURBS evaluation units; not exported.
#pragma once

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <vector>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "layer_foundation.h"

namespace geokern::nurbs {

// Set the last error to why and answer a null pointer of any type, or 0
// (false) for the entries that answer a count or a flag.
inline std::nullptr_t refuse(const char* why) {
  errSetStrError(why);
  return nullptr;
}
inline int refused(const char* why) {
  errSetStrError(why);
  return 0;
}

inline bool degreeValid(int p) { return p >= 1 && p <= kMaxNurbsDegree; }

// The display steps a new NURBS object starts with.
constexpr int kDefaultSteps = 5;

// A kernel block resized (Realloc) to count items.
template <class T>
void resizeBlock(T*& block, int count) {
  block = static_cast<T*>(Realloc(block, count * int(sizeof(T))));
}

inline POINT3D sub(const POINT3D& a, const POINT3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Binomial coefficient k! / (j! (k - j)!) for 0 <= j <= k <= kMaxNurbsDegree.
double binomial(int k, int j);

// v -= s q, component by component.
inline void subScaled(D3& v, double s, const D3& q) {
  v.x -= s * q.x;
  v.y -= s * q.y;
  v.z -= s * q.z;
}

// out[0 .. d]: the derivatives of the rational curve whose weighted-point
// derivatives are A[k] and weight derivatives w[k]; zero vectors when
// |w[0]| < kMinWeightSum.
void rationalDerivatives(const POINT3D* A, const double* w, int d, POINT3D* out);

// Steps per span of a sampler: at least 1, else the last error is set.
inline bool stepsValid(int steps) {
  if (steps >= 1) return true;
  errSetStrError("NURBS sampling needs at least one step per span");
  return false;
}

// The next sample parameter after t with step h.  Where adding h no longer
// moves t (a knot far from 0 with a small step), the walk jumps to the end
// of its span, or to the end of the walk, so that it always ends.
inline double nextParameter(double t, double h, double spanEnd, double walkEnd) {
  const double next = t + h;
  if (h <= 0 || next > t) return next;
  return spanEnd > t ? spanEnd : walkEnd;
}

// Which sample of a range a walk visits.
enum class RangeSample { kStart, kInside, kEnd };

// Where the curve sampler takes the samples of [a, b]: visit(t, kind) at a,
// then every step (b - a) / steps while more than the knot tolerance
// remains, then at b when withEnd.  A range whose step falls below
// the tolerance is walked with that step, or gives nothing when endsMeet()
// says its end points coincide.
template <class EndsMeet, class Visit>
void walkRange(double a, double b, int steps, bool withEnd, EndsMeet endsMeet, Visit visit) {
  double h = (b - a) / steps;
  if (h < kKnotTolerance) {
    if (endsMeet()) return;
    h = kKnotTolerance;
  }
  visit(a, RangeSample::kStart);
  for (double t = nextParameter(a, h, b, b); b - t > kKnotTolerance; t = nextParameter(t, h, b, b))
    visit(t, RangeSample::kInside);
  if (withEnd) visit(b, RangeSample::kEnd);
}

// The walk of the whole-patch grid along one knot vector: calls visit(span,
// t) once per sample, each knot once as the first sample of the span it
// starts, and last visit(span, end knot).  An empty span yields no sample, a
// span whose step is below tolerance loses its first sample.
template <class Visit>
void walkKnots(const double* K, int degree, int numPts, int steps, Visit visit) {
  int i = degree;
  double h = (K[i + 1] - K[i]) / steps;
  double t = K[i];
  const double end = K[numPts];
  while (end - t > kKnotTolerance) {
    if (std::fabs(t - K[i + 1]) >= kKnotTolerance) {
      visit(i, t);
    } else {
      ++i;
      assert(i < numPts);
      h = (K[i + 1] - K[i]) / steps;
      if (h >= kKnotTolerance) visit(i, t);
    }
    t = nextParameter(t, h, K[i + 1], end);
  }
  visit(i, end);
}

// The grid of Calcul_Whole_Patch_NURBS, point for point, into a buffer
// kept by the caller: `rows` rows of `columns` points, row by row.  False,
// with the last error set as that function sets it, when it would answer
// an empty grid.
bool sampleWholePatch(const PATCH_NURBS* s, int stepsU, int stepsV, std::vector<POINT3D>& points, int* columns,
                      int* rows);

}  // namespace geokern::nurbs

namespace geokern::nurbs {

// Parameter clamping of the local solvers over knots K with low index p and
// high index n (the number of control points): a parameter more than
// kSolverTolerance before K[0] or past K[n] is set to that knot, and span i
// is recomputed when t left it by more than kSolverTolerance.  The span
// always ends in p .. n - 1.
constexpr double kSolverTolerance = 0.0001;
void clampParam(const double* K, int p, int n, double& t, int& i);
// The starting span of t after clamping it exactly into [K[0], K[n]].
int startSpan(const double* K, int p, int n, double& t);
// The collinearity test of the corner search: A, B and C on one line.
bool collinearPoints(const POINT3D& A, const POINT3D& B, const POINT3D& C);
// Every coordinate of e below kSolverTolerance in magnitude.
inline bool nearZero(const POINT3D& e) {
  return std::fabs(e.x) < kSolverTolerance && std::fabs(e.y) < kSolverTolerance && std::fabs(e.z) < kSolverTolerance;
}

}  // namespace geokern::nurbs
