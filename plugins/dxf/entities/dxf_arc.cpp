#include "dxf/entities/dxf_arc.h"
#include "geokern/vecmath.h"

#include <algorithm>
#include <cmath>

namespace dxfio {
namespace {

// A point every this many degrees of an arc.
constexpr int kDegreesPerPoint = 5;
constexpr int kMinArcPoints = 2;
// A full circle of span 0: this many points below radius 1, else this many
// per unit of radius.
constexpr int kSmallCirclePoints = 12;
constexpr double kPointsPerRadius = 12.0;
// A sampled arc closes when its span is a full turn within this.
constexpr double kFullTurnTolerance = 1e-6;
// A bulge whose centre lies farther than this from its chord draws the
// chord: the arc is a straight line to float precision, and its numbers
// would overflow.
constexpr double kMaxBulgeOffset = 1e30;
// The arbitrary-axis rule's bound on x and y of a direction near world Z.
constexpr double kArbitraryAxisBound = 1.0 / 64.0;

DxfVec vec(const POINT3D& p) { return {p.x, p.y, p.z}; }
double length(const DxfVec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
DxfVec cross(const DxfVec& a, const DxfVec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// v scaled to length; (0, 0, 0) stays, so a degenerate axis draws a point.
DxfVec scaledTo(const DxfVec& v, double len) {
  const double l = length(v);
  if (!(l > 0.0) || !std::isfinite(l)) return {0, 0, 0};
  return {v.x * len / l, v.y * len / l, v.z * len / l};
}

float reduceAngle(float angle) {
  if (!std::isfinite(angle)) return 0.0f;
  double a = std::fmod(double(angle), double(kTwoPiF));
  if (a < 0.0) a += double(kTwoPiF);
  const float reduced = float(a);
  return reduced >= kTwoPiF ? 0.0f : reduced;
}

}  // namespace

bool dxfFinite(const POINT3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

int dxfArcSegmentCount(double radius, double span) {
  // Non-finite values are tested before any ordered comparison, which
  // would raise the invalid-operation exception on a NaN.
  if (span != 0.0) {
    if (!std::isfinite(span) || span > double(kTwoPiF)) span = double(kTwoPiF);
    const double degrees = degreesOf(span);
    const int n = degrees > 0.0 ? int(std::trunc(degrees)) / kDegreesPerPoint : 0;
    return std::max(n, kMinArcPoints);
  }
  if (!std::isfinite(radius)) return kMaxArcPoints;
  if (radius < 1.0) return kSmallCirclePoints;
  const double n = radius * kPointsPerRadius;
  if (!(n < double(kMaxArcPoints))) return kMaxArcPoints;
  return int(std::trunc(n));
}

void dxfNormalizeAngles(float& start, float& end) {
  start = reduceAngle(start);
  end = reduceAngle(end);
  if (end <= start) end += kTwoPiF;
}

POINT3D dxfPerpendicular(const POINT3D& axis) {
  if (axis.x != 0.0f || axis.y != 0.0f) return {-axis.y, axis.x, 0.0f};
  return {0.0f, axis.z, 0.0f};
}

POINT3D dxfPerpendicularIn(const POINT3D& normal, const POINT3D& axis) {
  const DxfVec v = cross(vec(normal), vec(axis));
  return {float(v.x), float(v.y), float(v.z)};
}

void dxfSampleArc(const POINT3D& centre, double radius, int n, const POINT3D& axis, double ratio, float start,
                  float end, std::vector<POINT3D>& points, const DxfEdgeFn& edge) {
  dxfSampleArc(centre, radius, n, axis, dxfPerpendicular(axis), ratio, start, end, points, edge);
}

void dxfSampleArc(const POINT3D& centre, double radius, int n, const POINT3D& axis, const POINT3D& minor,
                  double ratio, float start, float end, std::vector<POINT3D>& points, const DxfEdgeFn& edge) {
  if (n <= 0) return;
  const DxfVec u = scaledTo(vec(axis), radius);
  const DxfVec v = scaledTo(vec(minor), radius * ratio);
  const DxfVec c = vec(centre);
  const int first = int(points.size());
  points.reserve(points.size() + size_t(n));
  for (int i = 0; i < n; ++i) {
    const float t = n > 1 ? start + float(i) * (end - start) / float(n - 1) : start;
    const double ct = std::cos(double(t)), st = std::sin(double(t));
    points.push_back({float(c.x + ct * u.x + st * v.x), float(c.y + ct * u.y + st * v.y),
                      float(c.z + ct * u.z + st * v.z)});
    if (i > 0 && edge) edge(first + i - 1, first + i);
  }
  if (n > 1 && edge && std::fabs(double(end) - double(start) - kTwoPi) < kFullTurnTolerance)
    edge(first + n - 1, first);
}

bool dxfBulgeArc(const POINT3D& p1, const POINT3D& p2, double bulge, DxfBulgeArc& arc) {
  const DxfVec a = vec(p1), b = vec(p2);
  const DxfVec chord{b.x - a.x, b.y - a.y, b.z - a.z};
  const double d = length(chord) / 2.0;
  const DxfVec m{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
  const DxfVec side = cross({0, 0, 1}, chord);
  const double sideLength = length(side);
  if (!std::isfinite(bulge) || bulge == 0.0 || !std::isfinite(sideLength) || !(sideLength > 0.0)) return false;
  const DxfVec nrm{side.x / sideLength, side.y / sideLength, side.z / sideLength};
  // (1 - b^2) / 2b written so that b^2 cannot overflow.
  const double h = std::fabs((1.0 / bulge - bulge) / 2.0) * d;
  if (!(h < kMaxBulgeOffset)) return false;
  const double sign = ((bulge > 0.0 && bulge <= 1.0) || bulge < -1.0) ? 1.0 : -1.0;
  const DxfVec c{m.x + sign * h * nrm.x, m.y + sign * h * nrm.y, m.z};
  arc.centre = {float(c.x), float(c.y), float(c.z)};
  arc.radius = std::sqrt(h * h + d * d);
  arc.included = 4.0 * std::atan(bulge);
  arc.start = std::atan2(a.y - c.y, a.x - c.x);
  arc.end = arc.start + arc.included;
  return dxfFinite(arc.centre) && std::isfinite(arc.radius) && std::isfinite(arc.end) && arc.radius > 0.0;
}

bool DxfOcs::set(const POINT3D& extrusion) {
  const DxfVec e = vec(extrusion);
  const double l = length(e);
  if (!(l > 0.0) || !std::isfinite(l)) return false;
  const DxfVec n{e.x / l, e.y / l, e.z / l};
  const bool nearZ = std::fabs(n.x) < kArbitraryAxisBound && std::fabs(n.y) < kArbitraryAxisBound;
  const DxfVec ax = scaledTo(nearZ ? cross({0, 1, 0}, n) : cross({0, 0, 1}, n), 1.0);
  const DxfVec ay = scaledTo(cross(n, ax), 1.0);
  ax_ = ax;
  ay_ = ay;
  n_ = n;
  return true;
}

POINT3D DxfOcs::toWorld(const POINT3D& p) const {
  const double x = p.x, y = p.y, z = p.z;
  return toPoint({x * ax_.x + y * ay_.x + z * n_.x, x * ax_.y + y * ay_.y + z * n_.y,
                  x * ax_.z + y * ay_.z + z * n_.z});
}

void DxfOcs::axes(double x[3], double y[3], double z[3]) const {
  const DxfVec* rows[3] = {&ax_, &ay_, &n_};
  double* out[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    out[i][0] = rows[i]->x;
    out[i][1] = rows[i]->y;
    out[i][2] = rows[i]->z;
  }
}

}  // namespace dxfio
