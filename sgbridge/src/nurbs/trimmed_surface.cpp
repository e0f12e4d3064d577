// The trimmed-patch mesher's surface and the plane it meshes in: each
// parameter carried to the length of the surface's lines in its direction
// up to it, so that the plane measures lengths on the surface whatever the
// parametrisation.
#include "nurbs/trimmed_surface.h"

namespace trimmed {
namespace {

// The length maps: each knot span is cut into this many pieces, within a
// bound on the pieces of a direction; a piece is never shorter than this
// share of the mean length per parameter unit, so that a map stays
// invertible over a pole or a collapsed edge.
constexpr int kMapPiecesPerSpan = 8;
constexpr size_t kMaxMapPieces = 2048;
constexpr double kMinMapSlope = 1e-3;

// Sample lines per direction.
constexpr size_t kSampleLines = 9;

// The parameters of [lo, hi] a length map is sampled at: the ends, the
// knots and the pieces of each knot span, fewer pieces per span (down to
// every span whole, then every few knots) when the spans are many.
std::vector<double> mapParameters(const double* knots, int degree, int count, double lo, double hi) {
  std::vector<std::pair<double, double>> spans;
  for (int k = degree; k < count; ++k) {
    const double a = std::max(knots[k], lo), b = std::min(knots[k + 1], hi);
    if (a < b) spans.emplace_back(a, b);
  }
  const size_t pieces =
      std::clamp(kMaxMapPieces / std::max<size_t>(spans.size(), 1), size_t(1), size_t(kMapPiecesPerSpan));
  std::vector<double> t = {lo};
  for (const auto& [a, b] : spans)
    for (size_t i = 1; i <= pieces; ++i) {
      const double at = i == pieces ? b : a + (b - a) * double(i) / double(pieces);
      if (at > t.back()) t.push_back(at);
    }
  if (t.back() < hi) t.push_back(hi);
  if (t.size() <= kMaxMapPieces + 1) return t;
  std::vector<double> some;
  for (size_t k = 0; k <= kMaxMapPieces; ++k) some.push_back(t[k * (t.size() - 1) / kMaxMapPieces]);
  return some;
}

// The length map of one direction over [lo, hi]; false, the map left
// alone, when the surface has no length that way.  at(t, s) is the
// surface at t in this direction and s across.
template <class At>
bool lengthMap(const double* knots, int degree, int count, double lo, double hi, const std::vector<double>& across,
               At at, LengthMap* out) {
  std::vector<double> t = mapParameters(knots, degree, count, lo, hi);
  std::vector<double> piece(t.size() - 1, 0.0);
  for (double s : across) {
    POINT3D before = at(t[0], s);
    for (size_t k = 1; k < t.size(); ++k) {
      const POINT3D after = at(t[k], s);
      const Vec d = minus(after, before);
      piece[k - 1] += std::sqrt(dot(d, d)) / double(across.size());
      before = after;
    }
  }
  double total = 0;
  for (double p : piece) total += p;
  if (!(total > 0) || !std::isfinite(total)) return false;
  std::vector<double> x = {0};
  for (size_t k = 0; k < piece.size(); ++k)
    x.push_back(x.back() + std::max(piece[k], kMinMapSlope * total * (t[k + 1] - t[k]) / (hi - lo)));
  out->assign(std::move(t), std::move(x));
  return true;
}

}  // namespace

double offLine(const POINT3D& p, const POINT3D& a, const POINT3D& b) {
  const Vec d = minus(b, a), q = minus(p, a);
  const double dd = dot(d, d);
  if (!(dd > 0)) return std::sqrt(dot(q, q));
  return std::sqrt(dot(cross(d, q), cross(d, q)) / dd);
}

double lift(const POINT3D& p, const POINT3D& a, const POINT3D& b, const POINT3D& c) {
  const Vec n = cross(minus(b, a), minus(c, a));
  const double nn = dot(n, n);
  return nn > 0 ? dot(n, minus(p, a)) / std::sqrt(nn) : HUGE_VAL;
}
double offPlane(const POINT3D& p, const POINT3D& a, const POINT3D& b, const POINT3D& c) {
  const double l = lift(p, a, b, c);
  return l == HUGE_VAL ? offLine(p, a, b) : std::abs(l);
}

std::vector<double> sampleLines(const double* knots, int degree, int count, double lo, double hi) {
  std::vector<double> all = {lo, hi};
  for (int k = degree; k < count; ++k) {
    const double a = knots[k], b = knots[k + 1];
    if (!(a < b) || b <= lo || a >= hi) continue;
    for (double t : {a, (a + b) / 2})
      if (t > lo && t < hi) all.push_back(t);
  }
  std::sort(all.begin(), all.end());
  if (all.size() <= kSampleLines) return all;
  std::vector<double> some;
  for (size_t k = 0; k < kSampleLines; ++k) some.push_back(all[k * (all.size() - 1) / (kSampleLines - 1)]);
  return some;
}

void Surface::mapOver(const Box& box) {
  const std::vector<double> acrossU = sampleLines(s_->knotsV, s_->degreeV, s_->numPtsV, box.v0, box.v1);
  const std::vector<double> acrossV = sampleLines(s_->knotsU, s_->degreeU, s_->numPtsU, box.u0, box.u1);
  const bool du = lengthMap(
      s_->knotsU, s_->degreeU, s_->numPtsU, box.u0, box.u1, acrossU,
      [this](double u, double v) { return seen(at(u, v)); }, &mapU_);
  const bool dv = lengthMap(
      s_->knotsV, s_->degreeV, s_->numPtsV, box.v0, box.v1, acrossV,
      [this](double v, double u) { return seen(at(u, v)); }, &mapV_);
  if (!du) mapU_.linear(box.u0, box.u1, dv ? mapV_.length() : 1);
  if (!dv) mapV_.linear(box.v0, box.v1, du ? mapU_.length() : 1);
}

POINT3D Surface::seen(const POINT3D& p) {
  const double c[3] = {p.x, p.y, p.z};
  for (int a = 0; a < 3; ++a) lo_[a] = std::min(lo_[a], c[a]), hi_[a] = std::max(hi_[a], c[a]);
  return p;
}

}  // namespace trimmed
