// Bernstein and Bezier evaluation, and the window's cubic Bernstein table.
#include "geokern/bezier.h"

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/window.h"

namespace {

constexpr int kCubicPoles = 4;

bool bezierDegreeValid(int n) {
  if (n >= 0 && n <= kMaxBezierDegree) return true;
  errSetStrError("Bezier degree outside 0 .. 8");
  return false;
}

POINT3D store(const double sum[3]) { return {float(sum[0]), float(sum[1]), float(sum[2])}; }

// Sums stay in double until store rounds them to float, so rounding happens once per point.
void addScaled(double sum[3], const POINT3D& p, double s) {
  sum[0] += s * p.x;
  sum[1] += s * p.y;
  sum[2] += s * p.z;
}

// The surface point of checked degrees.
POINT3D surfacePoint(POINT3D** poles, int n, int m, double u, double v) {
  // The fixed buffers hold degrees up to kMaxBezierDegree, so callers must check n and m first.
  double Bu[kMaxBezierDegree + 1], Bv[kMaxBezierDegree + 1];
  AllBernstein(n, u, Bu);
  AllBernstein(m, v, Bv);
  double sum[3] = {0, 0, 0};
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= m; ++j) addScaled(sum, poles[i][j], Bu[i] * Bv[j]);
  return store(sum);
}

// Cubic Bernstein values at k / n, k = 1 .. n - 1, four per sample; the
// parameter advances by repeated addition.
double* cubicTable(int n) {
  // Needs n of at least 2, which Init_lissage ensures; n = 4 gives three rows, at 0.25, 0.5 and
  // 0.75.
  auto* table = static_cast<double*>(AllocSafe((n - 1) * kCubicPoles, sizeof(double)));
  const double step = 1.0 / n;
  double t = step;
  for (int k = 0; k < n - 1; ++k, t += step) AllBernstein(kCubicPoles - 1, t, table + k * kCubicPoles);
  return table;
}

}  // namespace

void AllBernstein(int n, double t, double* B) {
  B[0] = 1.0;
  for (int j = 1; j <= n; ++j) {
    double saved = 0.0;
    for (int k = 0; k < j; ++k) {
      // The old value feeds both entry k and entry k + 1, so it is kept before B[k] is
      // overwritten.
      const double temp = B[k];
      B[k] = saved + (1 - t) * temp;
      saved = t * temp;
    }
    B[j] = saved;
  }
}

POINT3D* BezierCurvePoint(POINT3D* out, const POINT3D* poles, int n, double t) {
  // A refused degree leaves *out untouched and still returns it, so the result does not signal
  // failure.
  if (!bezierDegreeValid(n)) return out;
  double B[kMaxBezierDegree + 1];
  AllBernstein(n, t, B);
  double sum[3] = {0, 0, 0};
  for (int k = 0; k <= n; ++k) addScaled(sum, poles[k], B[k]);
  *out = store(sum);
  return out;
}

POINT3D* BezierSurfacePoint(POINT3D* out, POINT3D** poles, int n, int m, double u, double v) {
  if (bezierDegreeValid(n) && bezierDegreeValid(m)) *out = surfacePoint(poles, n, m, u, v);
  return out;
}

// Returns a row table over one contiguous point block: table[0] is the block itself, and the extra
// last entry points just past its end.
POINT3D** GenBezierPatch(POINT3D** poles, int n, int m, int rows, int cols) {
  if (!bezierDegreeValid(n) || !bezierDegreeValid(m)) return nullptr;
  if (rows < 2 || cols < 2) {
    errSetStrError("a Bezier grid needs at least two rows and two columns");
    return nullptr;
  }
  auto* block = static_cast<POINT3D*>(Alloc(rows * cols, sizeof(POINT3D)));
  auto** table = static_cast<POINT3D**>(Alloc(rows + 1, sizeof(POINT3D*)));
  for (int r = 0; r <= rows; ++r) table[r] = block + r * cols;
  // Three rows make two intervals, u = 0, 0.5, 1; the minimum of two keeps the divisors nonzero.
  const double du = 1.0 / (rows - 1), dv = 1.0 / (cols - 1);
  double u = 0.0;
  for (int r = 0; r < rows; ++r, u += du) {
    double v = 0.0;
    for (int c = 0; c < cols; ++c, v += dv) table[r][c] = surfacePoint(poles, n, m, u, v);
  }
  return table;
}

void Init_lissage(int n) {
  WINDOW3D* w = gWindow;
  if (!w || (w->smoothingSamples == n && w->smoothingWeights)) return;
  w->smoothingSamples = n;
  FreeSafe(w->smoothingWeights);
  // Without a table, for n of 1 or less, Points_Bezier_courbe writes nothing.
  w->smoothingWeights = n > 1 ? cubicTable(n) : nullptr;
}

// Fills out with smoothingSamples - 1 interior points, without the end poles, from the table
// Init_lissage left in the current window.
void Points_Bezier_courbe(const POINT3D* poles, int numPoles, POINT3D* out) {
  if (numPoles != kCubicPoles) {
    errSetStrError("a cubic Bezier curve has four poles");
    return;
  }
  const WINDOW3D* w = gWindow;
  if (!w || !w->smoothingWeights) return;
  // The weights are taken in single precision, as the points are.
  for (int k = 0; k < w->smoothingSamples - 1; ++k) {
    const double* B = w->smoothingWeights + k * kCubicPoles;
    POINT3D p = {0, 0, 0};
    for (int j = 0; j < kCubicPoles; ++j) {
      const float b = float(B[j]);
      p.x += b * poles[j].x;
      p.y += b * poles[j].y;
      p.z += b * poles[j].z;
    }
    out[k] = p;
  }
}
