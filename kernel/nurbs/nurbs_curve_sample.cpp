// Curve discretisation by knot spans, curve length by polyline refinement,
// and parameters at prescribed arc lengths.
#include <algorithm>
#include <cmath>

#include "geokern/memory.h"
#include "geokern/nurbs_eval.h"
#include "geokern/vecmath.h"
#include "nurbs_internal.h"

namespace {

using geokern::nurbs::RangeSample;
using geokern::nurbs::walkRange;

// Pieces of a length measure shorter than this are empty.
constexpr double kMinPieceLength = kEpsilon;

POINT3D pointAt(const NURBS* c, int i, double t) {
  POINT3D p;
  return *Calcul_Point_Segment_NURBS(&p, c, i, t);
}

// Samples [a, b] on span i, appended to out: the start point, every step
// while more than the knot tolerance remains, and the end point when asked.
// With cache set, the start (and end) point go to knotPts[i] (and [i + 1]):
// only for whole spans, whose ends are knots.
void sampleRange(NURBS* c, int i, double a, double b, int steps, bool withEnd, bool cache, TAB* out) {
  const auto endsMeet = [&] {
    const POINT3D start = pointAt(c, i, a), end = pointAt(c, i, b);
    return Egal_POINT3D(&start, &end) != 0;
  };
  walkRange(a, b, steps, withEnd, endsMeet, [&](double t, RangeSample kind) {
    const POINT3D p = pointAt(c, i, t);
    Ajouter_POINT3D_TAB(&p, t, out);
    if (cache && kind != RangeSample::kInside) c->knotPts[kind == RangeSample::kStart ? i : i + 1] = p;
  });
}

void sampleSpan(NURBS* c, int i, int steps, bool withEnd, TAB* out) {
  sampleRange(c, i, c->knots[i], c->knots[i + 1], steps, withEnd, true, out);
}

// Spans max(first, degree) .. last of a checked curve appended to out.
void sampleSpans(NURBS* c, int first, int last, int steps, TAB* out) {
  for (int i = std::max(first, c->degree); i <= last; ++i) sampleSpan(c, i, steps, i + 1 == c->numPts, out);
}

bool spanValid(const NURBS* c, int i) {
  if (i >= c->degree && i < c->numPts) return true;
  errSetStrError("NURBS curve span out of range");
  return false;
}

bool samplingRefused(const NURBS* c, int steps) { return !Check_NURBS(c) || !geokern::nurbs::stepsValid(steps); }

// [a, b] inside span i with its end sample, when it is not empty.
void samplePiece(NURBS* c, int i, double a, double b, int steps, TAB* out) {
  if (a - b <= kMinPieceLength && std::fabs(a - b) >= kMinPieceLength) sampleRange(c, i, a, b, steps, true, false, out);
}

// The polyline from a on span i0 to b on span i1 (points at shared knots
// repeat; they add nothing to a length).
void piecePolyline(NURBS* c, double a, int i0, double b, int i1, int steps, TAB* out) {
  out->length = 0;
  i0 = std::max(i0, c->degree);
  if (i0 == i1) {
    samplePiece(c, i0, a, b, steps, out);
    return;
  }
  samplePiece(c, i0, a, c->knots[i0 + 1], steps, out);
  for (int i = i0 + 1; i < i1; ++i) sampleSpan(c, i, steps, true, out);
  samplePiece(c, i1, c->knots[i1], b, steps, out);
}

// Point differences in float, squares summed in double.
double polylineLength(const TAB* t) {
  double length = 0.0;
  for (int k = 0; k + 1 < t->length; ++k) {
    const POINT4D& p = t->points[k];
    const POINT4D& q = t->points[k + 1];
    const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    length += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return length;
}

// Length of the piece: 1, 2, ... steps per span until two successive
// polylines agree within tol.
double pieceLength(NURBS* c, double a, int i0, double b, int i1, double tol, TAB* scratch) {
  double previous = 0.0, length = 0.0;
  for (int steps = 1; steps <= kMaxLengthPasses; ++steps) {
    piecePolyline(c, a, i0, b, i1, steps, scratch);
    length = polylineLength(scratch);
    if (std::fabs(previous - length) < tol) break;
    previous = length;
  }
  return length;
}

// A span fit for evaluation: Indice_Segment answers numPts past the end.
int evaluationSpan(const NURBS* c, double t) {
  return std::min(Indice_Segment(c->knots, t, c->degree, c->numPts), c->numPts - 1);
}

// Bisection for the parameter at which the arc from t0 has length target.
bool arcParameter(NURBS* c, double t0, double target, double tol, TAB* scratch, double* result) {
  const int i0 = evaluationSpan(c, t0);
  double lo = t0, hi = c->knots[c->numKnots - 1];
  double t = hi;
  int i = c->numPts - 1;
  for (int step = 0; step < kMaxArcBisections; ++step) {
    const double length = pieceLength(c, t0, i0, t, i, tol, scratch);
    if (std::fabs(length - target) < tol) {
      *result = t;
      return true;
    }
    if (length <= target)
      lo = t;
    else
      hi = t;
    t = (lo + hi) / 2;
    i = evaluationSpan(c, t);
  }
  return false;
}

bool toleranceValid(double tol) {
  if (std::isfinite(tol)) return true;
  errSetStrError("curve length tolerance not finite");
  return false;
}

}  // namespace

TAB* Calcul_Segment_NURBS(NURBS* c, int i, int steps) {
  if (samplingRefused(c, steps) || !spanValid(c, i)) return nullptr;
  TAB* out = New_TAB(0, nullptr);
  sampleSpan(c, i, steps, i + 1 == c->numPts, out);
  return out;
}

TAB* Calcul_Intervalle_NURBS(NURBS* c, int first, int last, int steps) {
  if (samplingRefused(c, steps) || (last >= c->degree && !spanValid(c, last))) return nullptr;
  TAB* out = New_TAB(0, nullptr);
  sampleSpans(c, first, last, steps, out);
  return out;
}

TAB* Calcul_NURBS_Par_Segments(NURBS* c, int steps) {
  if (samplingRefused(c, steps)) return nullptr;
  TAB* out = New_TAB(0, nullptr);
  sampleSpans(c, c->degree, c->numPts - 1, steps, out);
  return out;
}

int Calcul2_Segment_NURBS(NURBS* c, int i, int steps, TAB* out, int withEnd) {
  out->length = 0;
  if (samplingRefused(c, steps) || !spanValid(c, i)) return 0;
  sampleSpan(c, i, steps, withEnd != 0, out);
  return 1;
}

int Calcul2_Intervalle_NURBS(NURBS* c, int first, int last, int steps, TAB* out) {
  out->length = 0;
  if (samplingRefused(c, steps) || (last >= c->degree && !spanValid(c, last))) return 0;
  sampleSpans(c, first, last, steps, out);
  return 1;
}

int Calcul2_NURBS_Par_Segments(NURBS* c, int steps, TAB* out) {
  out->length = 0;
  if (samplingRefused(c, steps)) return 0;
  sampleSpans(c, c->degree, c->numPts - 1, steps, out);
  return 1;
}

double CurveLength(NURBS* c, double tol) {
  if (!Check_NURBS(c) || !toleranceValid(tol)) return 0.0;
  TAB scratch;
  Init_TAB(&scratch);
  const double length =
      pieceLength(c, c->knots[0], c->degree, c->knots[c->numKnots - 1], c->numPts - 1, tol, &scratch);
  Free_Tab_TAB(&scratch);
  return length;
}

double* ArcLengthCurvePts(NURBS* c, const double* lengths, int count, double tol) {
  if (!Check_NURBS(c) || !toleranceValid(tol)) return nullptr;
  if (count < 1 || (count > 1 && !lengths)) {
    errSetStrError("arc-length sampling needs at least one piece and its lengths");
    return nullptr;
  }
  for (int k = 0; k + 1 < count; ++k)
    if (!std::isfinite(lengths[k])) {
      errSetStrError("arc-length target not finite");
      return nullptr;
    }
  auto* params = static_cast<double*>(Alloc(count + 1, sizeof(double)));
  params[0] = c->knots[0];
  params[count] = c->knots[c->numKnots - 1];
  TAB scratch;
  Init_TAB(&scratch);
  for (int k = 1; k < count; ++k)
    if (!arcParameter(c, params[k - 1], lengths[k - 1], tol, &scratch, &params[k])) {
      Free_Tab_TAB(&scratch);
      Free(params);
      errSetStrError("arc length not reached on the curve");
      return nullptr;
    }
  Free_Tab_TAB(&scratch);
  return params;
}
