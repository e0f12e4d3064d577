// Arc sampling for the conic generators and polyline bulges, and the DXF
// arbitrary-axis placement of entities given in object coordinates.
//
// Angles are radians.  Every helper answers finite numbers for finite
// input: a count is capped before it is converted to int, and an arc that
// does not come out finite is reported so the caller draws a straight
// segment instead, because the scene writer refuses a NaN or an infinity.
#pragma once

#include <functional>
#include <vector>

#include "geokern/types.h"
#include "geokern/vecmath.h"

namespace dxfio {

// A point or direction in double precision, the one vector of the arc and
// placement arithmetic.
struct DxfVec {
  double x, y, z;
};

// 2 pi as the float the file's angles are normalised with.
inline constexpr float kTwoPiF = float(::kTwoPi);
// No arc or circle gets more points than this.
inline constexpr int kMaxArcPoints = 359;

// The number of points of an arc of span radians (0: a full circle sized by
// its radius): a point every 5 degrees and at least 2; a full circle of
// span 0 gets 12 points below radius 1, else 12 per unit of radius, at most
// kMaxArcPoints.  A span beyond 2 pi counts as 2 pi; nothing non-finite
// reaches the int conversion.
int dxfArcSegmentCount(double radius, double span);

// Brings both angles into [0, 2 pi) and then the end above the start, so
// the arc runs counter-clockwise from start to end.  Any finite angle is
// reduced in one step (no loop over turns).
void dxfNormalizeAngles(float& start, float& end);

// (-y, x, 0) for an axis off the Z axis, else (0, z, 0).
POINT3D dxfPerpendicular(const POINT3D& axis);

// normal x axis, the minor axis of an ellipse whose plane has that normal.
POINT3D dxfPerpendicularIn(const POINT3D& normal, const POINT3D& axis);

// Edge callback of the sampler: indices of two consecutive points.
using DxfEdgeFn = std::function<void(int, int)>;

// Appends n points of the arc centre + cos(t) U + sin(t) V, t running from
// start to end in n - 1 equal float steps, U the axis scaled to radius and
// V dxfPerpendicular(axis) scaled to radius x ratio; edge receives
// (previous, this) from the second point on and, for a full turn, (last,
// first).  Indices are those of points (the points already there count).
void dxfSampleArc(const POINT3D& centre, double radius, int n, const POINT3D& axis, double ratio, float start,
                  float end, std::vector<POINT3D>& points, const DxfEdgeFn& edge);
// The same with the minor axis direction given (an ELLIPSE placed by its
// extrusion); minor is scaled to radius x ratio.
void dxfSampleArc(const POINT3D& centre, double radius, int n, const POINT3D& axis, const POINT3D& minor,
                  double ratio, float start, float end, std::vector<POINT3D>& points, const DxfEdgeFn& edge);

// The arc a polyline bulge draws from p1 to p2 in the XY plane (z of p1).
struct DxfBulgeArc {
  POINT3D centre;
  double radius;
  double start, end, included;  // end = start + included; counter-clockwise for a positive bulge
};
// False, leaving arc unspecified, when the arc is not finite (bulge 0, equal
// ends in x and y, a bulge near the float limit): the caller draws the
// straight segment.
bool dxfBulgeArc(const POINT3D& p1, const POINT3D& p2, double bulge, DxfBulgeArc& arc);

// The object coordinate system of an extrusion direction by the DXF
// arbitrary-axis rule: the X axis is Wy x N when N lies within 1/64 of the
// world Z axis in x and y, else Wz x N; Y = N x X.
class DxfOcs {
 public:
  // False for a direction that is zero or not finite (the identity is kept).
  bool set(const POINT3D& extrusion);
  POINT3D toWorld(const POINT3D& p) const;
  // A direction (no translation exists, so the same map).
  POINT3D normal() const { return toPoint(n_); }
  // The object axes in world coordinates, rows of the placement matrix.
  void axes(double x[3], double y[3], double z[3]) const;

 private:
  static POINT3D toPoint(const DxfVec& v) { return {float(v.x), float(v.y), float(v.z)}; }
  DxfVec ax_{1, 0, 0}, ay_{0, 1, 0}, n_{0, 0, 1};
};

// Every coordinate of p is finite.
bool dxfFinite(const POINT3D& p);

}  // namespace dxfio
