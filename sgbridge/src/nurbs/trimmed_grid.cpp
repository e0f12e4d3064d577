// The trimmed-patch mesher's grid: lines cutting each knot span into as
// many steps as the surface's bend over it asks for, the plane squeezed so
// that the grid's cells are square in it, and the grid points the loops
// enclose.
#include <algorithm>
#include <cmath>
#include <utility>

#include "nurbs/trimmed_stages.h"

namespace trimmed {
namespace {

constexpr int kMaxGridLines = 300;  // per direction
// The grid's step in one direction, on the surface, stays within this
// factor of the other's, so that flat directions do not leave slivers that
// only refinement would mend.
constexpr double kMaxGridAspect = 4;

// The steps span [a, b] of one direction needs: the surface's largest
// distance from the chord line over the span, at its quarter points on
// each sample line, shrinks with the square of the step.  at(t, s) is the
// surface at t in this direction and s across.
template <class At>
int spanSteps(At at, double a, double b, const std::vector<double>& across, double tolerance) {
  double worst = 0;
  for (double s : across) {
    const POINT3D pa = at(a, s), pb = at(b, s);
    for (int q = 1; q <= 3; ++q) worst = std::max(worst, offLine(at(a + (b - a) * q / 4, s), pa, pb));
  }
  if (!(worst > tolerance)) return 1;
  const double steps = std::ceil(std::sqrt(worst / tolerance));
  return steps < kMaxGridLines ? int(steps) : kMaxGridLines;
}

// The parameters of the grid lines of one direction inside [lo, hi]: every
// knot span cut into its steps.
template <class At>
std::vector<double> gridLines(const double* knots, int degree, int count, double lo, double hi,
                              const std::vector<double>& across, At at, double tolerance) {
  struct Span {
    double a, b;
    int steps;
  };
  std::vector<Span> spans;
  int total = 0;
  for (int k = degree; k < count; ++k) {
    const double a = knots[k], b = knots[k + 1];
    if (!(a < b) || b <= lo || a >= hi) continue;
    const int steps = spanSteps(at, a, b, across, tolerance);
    spans.push_back({a, b, steps});
    total += steps;
  }
  // Too many lines: every span gives up steps alike.
  const double keep = total > kMaxGridLines ? double(kMaxGridLines) / total : 1.0;
  std::vector<double> lines;
  for (const Span& span : spans) {
    const int steps = std::max(1, int(span.steps * keep));
    for (int i = 0; i <= steps; ++i) {
      const double t = span.a + (span.b - span.a) * i / steps;
      if (t > lo && t < hi && (lines.empty() || t > lines.back())) lines.push_back(t);
    }
  }
  return lines;
}

// Lines inserted evenly into every gap of [lo, hi] wider than maxStep, within
// the bound on lines.
void densify(std::vector<double>* lines, double lo, double hi, double maxStep) {
  maxStep = std::max(maxStep, (hi - lo) / kMaxGridLines);
  if (!(maxStep > 0)) return;
  std::vector<double> dense;
  double from = lo;
  for (size_t k = 0; k <= lines->size(); ++k) {
    const double to = k < lines->size() ? (*lines)[k] : hi;
    const double gaps = std::ceil((to - from) / maxStep);
    for (int g = 1; g < gaps; ++g) dense.push_back(from + (to - from) * g / gaps);
    if (k < lines->size()) dense.push_back(to);
    from = to;
  }
  *lines = std::move(dense);
}

double averageStep(const std::vector<double>& lines, double lo, double hi) {
  return (hi - lo) / double(lines.size() + 1);
}

}  // namespace

GridLines gridParameters(const Surface& surface, const Box& box, double tolerance) {
  const PATCH_NURBS* s = surface.patch();
  const std::vector<double> acrossU = sampleLines(s->knotsV, s->degreeV, s->numPtsV, box.v0, box.v1);
  const std::vector<double> acrossV = sampleLines(s->knotsU, s->degreeU, s->numPtsU, box.u0, box.u1);
  GridLines lines;
  lines.u = gridLines(
      s->knotsU, s->degreeU, s->numPtsU, box.u0, box.u1, acrossU,
      [&surface](double u, double v) { return surface.at(u, v); }, tolerance / 2);
  lines.v = gridLines(
      s->knotsV, s->degreeV, s->numPtsV, box.v0, box.v1, acrossV,
      [&surface](double v, double u) { return surface.at(u, v); }, tolerance / 2);
  // The direction of the longer steps cut to within kMaxGridAspect of the
  // other's, lengths measured in the plane.
  std::vector<double> xs = lines.u, ys = lines.v;
  for (double& x : xs) x = surface.mapU().to(x);
  for (double& y : ys) y = surface.mapV().to(y);
  const Point lo = surface.toPlane(box.u0, box.v0), hi = surface.toPlane(box.u1, box.v1);
  const double finest = std::min(averageStep(xs, lo.x(), hi.x()), averageStep(ys, lo.y(), hi.y()));
  densify(&xs, lo.x(), hi.x(), kMaxGridAspect * finest);
  densify(&ys, lo.y(), hi.y(), kMaxGridAspect * finest);
  lines.u.clear(), lines.v.clear();
  for (double x : xs) lines.u.push_back(surface.mapU().from(x));
  for (double y : ys) lines.v.push_back(surface.mapV().from(y));
  return lines;
}

// The plane squeezed along the direction whose grid steps are the longer
// on the surface, by their ratio up to kMaxGridAspect, so that the grid's
// cells are square in the plane: the triangulation then joins each point
// to its neighbours across the cells, never to points several of the
// finer steps away, and a triangle well shaped in the plane spans about
// one step of each direction on the surface.
void squareCells(Surface* surface, const GridLines& lines, const Box& box) {
  const Point lo = surface->toPlane(box.u0, box.v0), hi = surface->toPlane(box.u1, box.v1);
  const double stepU = averageStep(lines.u, lo.x(), hi.x()), stepV = averageStep(lines.v, lo.y(), hi.y());
  if (!(stepU > 0 && stepV > 0)) return;
  if (stepV > stepU)
    surface->stretch(1, std::max(stepU / stepV, 1 / kMaxGridAspect));
  else
    surface->stretch(std::max(stepV / stepU, 1 / kMaxGridAspect), 1);
}

// The grid points that the loops (their lines in the plane) enclose,
// even-odd along each row, not nearer to a loop than a quarter step along
// the row.  Loops crossing the rows more often than the added points'
// bound give no grid.
std::vector<Point> innerGrid(const Surface& surface, const std::vector<std::vector<Point>>& loops, const Box& box,
                             const GridLines& lines) {
  std::vector<double> xs = lines.u, ys = lines.v;
  for (double& x : xs) x = surface.mapU().to(x);
  for (double& y : ys) y = surface.mapV().to(y);
  const Point lo = surface.toPlane(box.u0, box.v0), hi = surface.toPlane(box.u1, box.v1);
  if (xs.empty() || ys.empty()) return {};
  // Each edge crosses the rows with y in [min, max) of its ends.
  auto rowsOf = [&ys](double a, double b) {
    const auto first = std::lower_bound(ys.begin(), ys.end(), std::min(a, b));
    const auto last = std::lower_bound(ys.begin(), ys.end(), std::max(a, b));
    return std::make_pair(size_t(first - ys.begin()), size_t(last - ys.begin()));
  };
  size_t total = 0;
  for (const std::vector<Point>& loop : loops)
    for (size_t k = 0, n = loop.size(); k < n; ++k) {
      const auto [first, last] = rowsOf(loop[k].y(), loop[(k + 1) % n].y());
      total += last - first;
    }
  if (total > 4 * kMaxAddedPoints) return {};
  std::vector<std::vector<double>> crossings(ys.size());
  for (const std::vector<Point>& loop : loops)
    for (size_t k = 0, n = loop.size(); k < n; ++k) {
      const Point &a = loop[k], &b = loop[(k + 1) % n];
      const auto [first, last] = rowsOf(a.y(), b.y());
      for (size_t r = first; r < last; ++r)
        crossings[r].push_back(a.x() + (b.x() - a.x()) * (ys[r] - a.y()) / (b.y() - a.y()));
    }
  std::vector<Point> grid;
  for (size_t r = 0; r < ys.size(); ++r) {
    std::vector<double>& row = crossings[r];
    std::sort(row.begin(), row.end());
    for (size_t c = 0; c + 1 < row.size(); c += 2) {
      const double a = row[c], b = row[c + 1];
      for (auto at = std::upper_bound(xs.begin(), xs.end(), a); at != xs.end() && *at < b; ++at) {
        const double before = at == xs.begin() ? *at - lo.x() : *at - at[-1];
        const double after = at + 1 == xs.end() ? hi.x() - *at : at[1] - *at;
        const double margin = std::min(before, after) / 4;
        if (*at - a > margin && b - *at > margin) grid.emplace_back(*at, ys[r]);
      }
    }
  }
  return grid;
}

}  // namespace trimmed
