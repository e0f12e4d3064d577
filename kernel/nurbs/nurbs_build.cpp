// Curves of the drawing shapes as NURBS records.
//
// Conics are exact rational curves of degree 2: an ellipse is two rational
// half ellipses (four control points at the corners of a half rectangle,
// weights 1, 1/2, 1/2, 1), an arc is a chain of rational quarter circles
// (middle weight cos(pi/4)) ended by one partial arc whose middle control
// point is the meeting point of the end tangents.  Straight shapes of
// degree 2 put a side's midpoint between its corners, with a double knot at
// each corner, so the sides stay straight and the corners sharp.
#include <cmath>
#include <cstring>
#include <vector>

#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_knots.h"
#include "geokern/vecmath.h"
#include "nurbs_internal.h"

using geokern::nurbs::degreeValid;
using geokern::nurbs::refuse;
using geokern::nurbs::resizeBlock;

namespace {

// Weight of the two middle control points of a rational half ellipse.
constexpr double kHalfEllipseWeight = 0.5;
// The end tangents of a partial arc meet when the sine of the angle between
// the two radii is above this.
constexpr double kMinTangentSine = 1e-6;
// Arcs turn at most this far (a million quarter turns and more would not
// fit a record).
constexpr double kMaxArcAngle = 1e5;

// The two in-plane axes of a working plane and its constant coordinate.
struct PlaneAxes {
  float POINT3D::*s;
  float POINT3D::*t;
  float POINT3D::*third;
};

bool planeAxes(int plane, PlaneAxes* axes) {
  switch (plane) {
    case kPlaneXY:
      *axes = {&POINT3D::x, &POINT3D::y, &POINT3D::z};
      return true;
    case kPlaneXZ:
      *axes = {&POINT3D::x, &POINT3D::z, &POINT3D::y};
      return true;
    case kPlaneYZ:
      *axes = {&POINT3D::y, &POINT3D::z, &POINT3D::x};
      return true;
    default:
      return false;
  }
}

// The point (s, t) of the plane at the given third coordinate.
POINT3D inPlane(const PlaneAxes& ax, double s, double t, float third) {
  POINT3D p{};
  p.*ax.s = float(s);
  p.*ax.t = float(t);
  p.*ax.third = third;
  return p;
}

void setKnots(NURBS* c, std::initializer_list<double> knots) {
  int k = 0;
  for (double v : knots) c->knots[k++] = v;
}

// count points evenly spaced from p0 to p1, the step accumulated as it is
// added, weights 1, written from control point 0.
void evenSegment(NURBS* c, const POINT3D& p0, const POINT3D& p1, int count) {
  POINT3D step;
  Div3D(&step, Sub3D(&step, &p1, &p0), count - 1);
  POINT3D at = p0;
  for (int k = 0; k < count - 1; ++k, AddSelf3D(&at, &step)) {
    c->ctrlPts[k] = at;
    c->weights[k] = 1.0;
  }
  c->ctrlPts[count - 1] = p1;
  c->weights[count - 1] = 1.0;
}

}  // namespace

// ---- Control points ------------------------------------------------------------

void Ajouter_Pt_Ctrl(const POINT3D* point, double weight, NURBS* c) {
  const int p = c->degree;
  ++c->numPts;
  resizeBlock(c->ctrlPts, c->numPts);
  resizeBlock(c->weights, c->numPts);
  c->ctrlPts[c->numPts - 1] = *point;
  c->weights[c->numPts - 1] = weight;
  ++c->numKnots;
  resizeBlock(c->knots, c->numKnots);
  resizeBlock(c->knotPts, c->numKnots);
  for (int k = 0; k <= p && k < c->numKnots; ++k) c->knots[k] = 0.0;
  for (int k = c->numPts; k < c->numKnots; ++k) c->knots[k] = double(c->numPts - p);
}

void Retirer_Pt_Ctrl(NURBS* c) {
  if (c->numPts < 1) return;
  --c->numPts;
  --c->numKnots;
  resizeBlock(c->ctrlPts, c->numPts);
  resizeBlock(c->weights, c->numPts);
  resizeBlock(c->knots, c->numKnots);
  resizeBlock(c->knotPts, c->numKnots);
  for (int k = c->numPts; k < c->numKnots; ++k) c->knots[k] = double(c->numPts - c->degree);
}

// ---- Conics ------------------------------------------------------------------------

NURBS* Ellipse_NURBS(const POINT3D* centre, double a, double b, int plane) {
  PlaneAxes ax;
  if (!planeAxes(plane, &ax)) return refuse("ellipse: plane code is not 4, 5 or 6");
  // In the y-z plane the first half-axis runs along z, the second axis.
  const double A = plane == kPlaneYZ ? b : a, B = plane == kPlaneYZ ? a : b;
  const double S = centre->*ax.s, T = centre->*ax.t;
  const float third = centre->*ax.third;
  NURBS* c = Allouer_NURBS(7, 2);
  setKnots(c, {0, 0, 0, 1, 2, 2, 3, 4, 4, 4});
  const double corners[7][2] = {{A, 0}, {A, B}, {-A, B}, {-A, 0}, {-A, -B}, {A, -B}, {A, 0}};
  for (int i = 0; i < 7; ++i) {
    c->ctrlPts[i] = inPlane(ax, S + corners[i][0], T + corners[i][1], third);
    c->weights[i] = i % 3 == 0 ? 1.0 : kHalfEllipseWeight;
  }
  return c;
}

NURBS* Cercle_NURBS(const POINT3D* centre, const POINT3D* point, int plane) {
  const double r = Distance3D(centre, point);
  NURBS* c = Ellipse_NURBS(centre, r, r, plane);
  if (!c) return nullptr;
  POINT3D from, to;
  Sub3D(&from, &c->ctrlPts[0], centre);
  Sub3D(&to, point, centre);
  const double alpha = RAngle(&from, &to);
  if (alpha < kEpsilon) return c;
  POINT3D axis;
  Cross_POINTS3D(&axis, &from, &to);
  // Opposite radii have no cross product: half a turn about the plane's
  // normal brings the start round.
  if (Norme_POINT3D(&axis) < kEpsilon * Norme_POINT3D(&from) * Norme_POINT3D(&to)) {
    // Ellipse_NURBS has accepted the plane code.
    PlaneAxes ax;
    axis = POINT3D{};
    if (planeAxes(plane, &ax)) axis.*ax.third = 1.0f;
  }
  Normalize_POINT3D(&axis);
  AxisRotationPts(c->ctrlPts, c->numPts, alpha, centre, &axis);
  return c;
}

NURBS* Arc_NURBS(const POINT3D* centre, double, const POINT3D* start, const POINT3D* end, double angle, int plane) {
  PlaneAxes ax;
  if (!planeAxes(plane, &ax)) return refuse("arc: plane code is not 4, 5 or 6");
  // Quiet comparisons: a NaN angle is refused without a floating-point trap.
  if (!std::isgreaterequal(std::fabs(angle), kKnotTolerance)) return refuse("arc: angle below 0.001 radians");
  if (!std::islessequal(std::fabs(angle), kMaxArcAngle)) return refuse("arc: angle too large");
  const int quarters = std::abs(int(std::trunc(angle * 2 / kPi)));
  const double sigma = angle > kEpsilon || std::fabs(angle) < kEpsilon ? 1.0 : -1.0;
  const double rest = std::fmod(angle - quarters * kHalfPi, kPi);
  const bool partial = std::fabs(rest) >= kKnotTolerance;
  const double cs = centre->*ax.s, ct = centre->*ax.t;
  const float centreThird = centre->*ax.third;

  // Each quarter from P: the corner Q of its control triangle, turned a
  // quarter from P about the centre, then the next P = c + (Q - P).
  std::vector<POINT3D> starts{*start}, corners;
  for (int i = 0; i < quarters; ++i) {
    const POINT3D& P = starts.back();
    const double s = P.*ax.s, t = P.*ax.t;
    const double qs = s - sigma * (ct - t), qt = t + sigma * (cs - s);
    corners.push_back(inPlane(ax, qs, qt, centreThird));
    starts.push_back(inPlane(ax, cs + (qs - s), ct + (qt - t), start->*ax.third));
  }
  const POINT3D P = starts.back();

  // The partial arc's corner X is where the tangents at P and at the end
  // meet: (c - E).X = (c - E).E and (c - P).X = (c - P).P, by Cramer's rule.
  const double Es = end->*ax.s, Et = end->*ax.t, Ps = P.*ax.s, Pt = P.*ax.t;
  const double a1 = cs - Es, b1 = ct - Et, a2 = cs - Ps, b2 = ct - Pt;
  const double det = a1 * b2 - b1 * a2;
  if (partial && !(std::fabs(det) > kMinTangentSine * std::hypot(a1, b1) * std::hypot(a2, b2)))
    return refuse("arc: the end point's tangent does not meet the arc's");

  NURBS* c = Allouer_NURBS(1 + 2 * quarters + (partial ? 2 : 0), 2);
  for (int i = 0; i < quarters; ++i) {
    c->ctrlPts[2 * i] = starts[size_t(i)];
    c->weights[2 * i] = 1.0;
    c->ctrlPts[2 * i + 1] = corners[size_t(i)];
    c->weights[2 * i + 1] = kQuarterCircleWeight;
    c->knots[2 * i + 3] = c->knots[2 * i + 4] = i + 1;
  }
  const int last = 2 * quarters;
  if (!partial) {
    c->ctrlPts[last] = *end;
    c->weights[last] = 1.0;
    c->knots[last + 3] = c->knots[last + 2];
    return c;
  }
  const double r1 = a1 * Es + b1 * Et, r2 = a2 * Ps + b2 * Pt;
  c->ctrlPts[last] = P;
  c->weights[last] = 1.0;
  c->ctrlPts[last + 1] = inPlane(ax, (r1 * b2 - b1 * r2) / det, (a1 * r2 - a2 * r1) / det, centreThird);
  c->weights[last + 1] = std::cos(float(rest) / 2);
  c->ctrlPts[last + 2] = *end;
  c->weights[last + 2] = 1.0;
  for (int k = last + 3; k < c->numKnots; ++k) c->knots[k] = quarters + 1;
  return c;
}

NURBS* Arc_3_Pts_NURBS(const POINT3D* p0, const POINT3D* p1, const POINT3D* p2) {
  POINT3D in, out;
  Sub3D(&in, p0, p1);
  Sub3D(&out, p1, p2);
  NURBS* c = New_NURBS(2);
  Ajouter_Pt_Ctrl(p0, 1.0, c);
  Ajouter_Pt_Ctrl(p1, std::cos(RAngle(&in, &out) / 2), c);
  Ajouter_Pt_Ctrl(p2, 1.0, c);
  return c;
}

// ---- Straight shapes -----------------------------------------------------------

NURBS* Rectangle_NURBS(const POINT3D* corner0, const POINT3D* corner1, int plane) {
  // The axis walked first (f) and the other (g).
  float POINT3D::*f;
  float POINT3D::*g;
  switch (plane) {
    case kPlaneXY:
      f = &POINT3D::y, g = &POINT3D::x;
      break;
    case kPlaneXZ:
      f = &POINT3D::x, g = &POINT3D::z;
      break;
    case kPlaneYZ:
      f = &POINT3D::y, g = &POINT3D::z;
      break;
    default:
      return refuse("rectangle: plane code is not 4, 5 or 6");
  }
  const float f0 = corner0->*f, f1 = corner1->*f, g0 = corner0->*g, g1 = corner1->*g;
  const float midF = f0 + (f1 - f0) / 2, midG = g0 + (g1 - g0) / 2;
  const float walk[9][2] = {{f0, g0}, {midF, g0}, {f1, g0}, {f1, midG}, {f1, g1},
                            {midF, g1}, {f0, g1}, {f0, midG}, {f0, g0}};
  NURBS* c = Allouer_NURBS(9, 2);
  setKnots(c, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4});
  for (int i = 0; i < 9; ++i) {
    POINT3D p = *corner0;
    p.*f = walk[i][0];
    p.*g = walk[i][1];
    c->ctrlPts[i] = p;
    c->weights[i] = 1.0;
  }
  return c;
}

NURBS* Droite_NURBS(const POINT3D* p0, const POINT3D* p1, int degree, int inner) {
  if (!degreeValid(degree)) return refuse("straight NURBS: degree outside 1 .. 9");
  if (inner < degree - 1) return refuse("straight NURBS: fewer inner points than degree - 1");
  NURBS* c = New_NURBS(degree);
  POINT3D step, at = *p0;
  Div3D(&step, Sub3D(&step, p1, p0), inner + 1);
  Ajouter_Pt_Ctrl(p0, 1.0, c);
  for (int k = 1; k <= inner; ++k) Ajouter_Pt_Ctrl(AddSelf3D(&at, &step), 1.0, c);
  Ajouter_Pt_Ctrl(p1, 1.0, c);
  return c;
}

NURBS* Droite_NURBS_Knots(const POINT3D* p0, const POINT3D* p1, const double* knots, int numKnots, int degree) {
  if (!degreeValid(degree)) return refuse("straight NURBS: degree outside 1 .. 9");
  const int n = numKnots - degree - 1;
  if (!knots || n < degree + 1) return refuse("straight NURBS: too few knots for the degree");
  NURBS* c = Allouer_NURBS(n, degree);
  std::memcpy(c->knots, knots, size_t(numKnots) * sizeof(double));
  evenSegment(c, *p0, *p1, n);
  return c;
}

NURBS* Polygon_2_NURBS(const POINT3D* points, int count, int degree, char closed) {
  if (degree != 1 && degree != 2) return refuse("polygon NURBS: degree is not 1 or 2");
  if (!points || count < 2) return refuse("polygon NURBS: fewer than 2 points");
  if (degree == 1) {
    if (!closed) return Creer_NURBS(1, points, count);
    std::vector<POINT3D> loop(points, points + count);
    loop.push_back(points[0]);
    return Creer_NURBS(1, loop.data(), count + 1);
  }
  const int sides = closed ? count : count - 1;
  NURBS* c = Allouer_NURBS(2 * sides + 1, 2);
  for (int q = 0; q < sides; ++q) {
    const POINT3D& from = points[q];
    const POINT3D& to = points[(q + 1) % count];
    c->ctrlPts[2 * q] = from;
    MiddlePOINT3D(&c->ctrlPts[2 * q + 1], &from, &to);
  }
  c->ctrlPts[2 * sides] = closed ? points[0] : points[count - 1];
  for (int i = 0; i < c->numPts; ++i) c->weights[i] = 1.0;
  int k = 3;
  for (int q = 0; q + 1 < sides; ++q, k += 2) c->knots[k] = c->knots[k + 1] = q + 1;
  for (; k < c->numKnots; ++k) c->knots[k] = sides + 1;
  return c;
}
