// Parametric primitives: circle, sphere, super-ellipsoid, box, grid,
// rectangle and super-ellipse.
#include <climits>
#include <cmath>
#include <cstdint>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/facetview.h"
#include "geokern/geom3d.h"
#include "geokern/orient.h"
#include "geokern/primitives.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "mesh_internal.h"

namespace {

// At 3 the sphere mesh is still closed: one point on each of 4 meridians plus two poles, giving 8
// triangles.
constexpr int kMinCount = 3;

bool refuse(const char* function, const char* why) {
  geokern::setLastError(function, why);
  return false;
}

// Records the error and gives a null object, so a builder can refuse in one return statement.
GEN3D* refused(const char* function, const char* why) {
  refuse(function, why);
  return nullptr;
}

bool validCode(int code) { return code == kPlaneXY || code == kPlaneXZ || code == kPlaneYZ; }

// a * b elements of `size` bytes stay within the int range (a, b >= 0),
// tested without forming a product that could overflow.
bool fits(int64_t a, int64_t b, int64_t size) { return a == 0 || b <= INT_MAX / size / a; }

// True when the count passes; otherwise the error is recorded under the caller's function name and
// the result is false.
bool checkCount(const char* function, int count) {
  return count >= kMinCount || refuse(function, "the point count must be at least 3");
}

bool checkCode(const char* function, int code) {
  return validCode(code) || refuse(function, "the plane or axis code must be 4, 5 or 6");
}

// Sizes of the sphere mesh for a count: k points on each of m meridians.
struct SphereSizes {
  // For a count of 5: k = 3, m = 8, 26 points, 56 edges, 32 facets and a facet list of 144 ints.
  // Each strip between two meridians takes two triangles of 4 ints and k - 1 quads of 5, which is
  // 5k + 3 = 18 ints.
  int k, m, points, edges, facets, facetLen;
};

// Fills s only when count and axis pass and every array fits. Callers run it before allocating
// anything, so a refusal leaves nothing to free.
bool sphereSizes(const char* function, int count, int axis, SphereSizes* s) {
  if (!checkCount(function, count) || !checkCode(function, axis)) return false;
  // Computed in 64 bits because doubling a large count would overflow an int. Testing (k + 1) m
  // points also covers the k m + 2 needed, since m is at least 4.
  const int64_t m = 2 * int64_t(count) - 2, k = int64_t(count) - 2;
  // Room for the two poles beside the k m points.
  if (!fits(k + 1, m, sizeof(POINT3D)) || !fits(2 * k + 1, m, sizeof(EDGE)) || !fits(5 * k + 3, m, sizeof(int)))
    return refuse(function, "the count is too large");
  *s = SphereSizes{int(k), int(m), int(k * m + 2), int(m * (2 * k + 1)), int(m * (k + 1)), int(m * (5 * k + 3))};
  return true;
}

// The points are allocated but not set, and there are no facets or edges yet: the caller fills the
// points and then calls buildSphereTopology.
REP3D* newSphereShape(const SphereSizes& s) {
  REP3D* shape = geokern::asRep(Init_GEN3D(kKindShape, nullptr));
  shape->numPts = s.points;
  shape->points = static_cast<POINT3D*>(Alloc(s.points, sizeof(POINT3D)));
  return shape;
}

// Facets, edges and grid row length of a sphere-like shape whose points
// are the two poles 0 and 1 followed by m meridians of k points, meridian
// j running from the pole 0 side towards pole 1.  Axis 5 lists every
// facet's corners after the first in reverse order.
void buildSphereTopology(REP3D* shape, const SphereSizes& s, int count, int axis) {
  const int k = s.k, m = s.m;
  const bool reversed = axis == kPlaneXZ;
  // The modulo joins the last meridian to the first. With k = 3 and m = 8, P(1, 2) is 7 and P(8,
  // 0) is P(0, 0) = 2.
  auto P = [&](int j, int i) { return 2 + (j % m) * k + i; };
  shape->facets = static_cast<int*>(Alloc(s.facetLen, sizeof(int)));
  shape->facetLen = s.facetLen;
  shape->numFacets = s.facets;
  int* f = shape->facets;
  // Swapping the last two corners turns the facet over while its first corner stays in place.
  auto tri = [&](int a, int b, int c) {
    *f++ = 3;
    *f++ = a;
    *f++ = reversed ? c : b;
    *f++ = reversed ? b : c;
  };
  auto quad = [&](int a, int b, int c, int d) {
    *f++ = 4;
    *f++ = a;
    *f++ = reversed ? d : b;
    *f++ = c;
    *f++ = reversed ? b : d;
  };
  // Each pass closes the strip between meridians j and j + 1. With k = 3, strip 0 has a = 2 and b
  // = 5: triangle 0 2 5, quads 5 2 3 6 and 6 3 4 7, triangle 7 4 1. With k = 1 there are no quads,
  // only the two triangles.
  for (int j = 0; j < m; ++j) {
    const int a = P(j, 0), b = P(j + 1, 0);
    tri(0, a, b);
    for (int i = 0; i + 1 < k; ++i) quad(b + i, a + i, a + i + 1, b + i + 1);
    tri(b + k - 1, a + k - 1, 1);
  }

  shape->edges = static_cast<EDGE*>(Alloc(s.edges, sizeof(EDGE)));
  shape->numEdges = s.edges;
  EDGE* e = shape->edges;
  // Meridian edges come first, k + 1 for each meridian from pole to pole.
  for (int j = 0; j < m; ++j) {
    *e++ = EDGE{0, P(j, 0)};
    for (int i = 0; i + 1 < k; ++i) *e++ = EDGE{P(j, i), P(j, i + 1)};
    *e++ = EDGE{P(j, k - 1), 1};
  }
  // Then come the k rings of m edges, each closed by the wrap in P. Together with the meridian
  // edges this makes m (2k + 1), exactly the number allocated.
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < m; ++j) *e++ = EDGE{P(j, i), P(j + 1, i)};
  // The row length counts both poles, so it is k + 2, and it is stored negated, unlike the
  // positive value a grid gets.
  shape->gridRow = -count;
}

// Zero counts as positive, so the result is 1 or -1 and never 0.
double sign(double v) { return v >= 0 ? 1.0 : -1.0; }

// The signed power of an angle: cos and sin raised to e with their signs
// kept; a factor within kEpsilon of zero stays zero instead of being a
// power of noise, and an exponent within kEpsilon of zero keeps the signs
// alone.
void signedPower(double theta, double e, double* C, double* S) {
  // The cosine of a quarter turn comes out near 6e-17 rather than 0; raised to 0.1 that would be
  // about 0.024, a visible offset. This is why small factors are cut to zero before the power is
  // taken.
  const double c = std::cos(theta), s = std::sin(theta);
  if (std::fabs(e) < kEpsilon) {
    *C = sign(c);
    *S = sign(s);
    return;
  }
  *C = std::fabs(c) < kEpsilon ? 0.0 : sign(c) * std::pow(std::fabs(c), e);
  *S = std::fabs(s) < kEpsilon ? 0.0 : sign(s) * std::pow(std::fabs(s), e);
}

// Expects a count and axis already accepted by sphereSizes, and room for m (count - 2) + 2 points.
// The signed powers are tabulated once for each latitude and longitude, then combined for every
// point.
void fillSuperEllipsoid(POINT3D* points, const POINT3D* centre, double a, double b, double c, double e1, double e2,
                        int count, int axis) {
  const int m = 2 * count - 2;
  double* latC = static_cast<double*>(Alloc(count, sizeof(double)));
  double* latS = static_cast<double*>(Alloc(count, sizeof(double)));
  double* lonC = static_cast<double*>(Alloc(m, sizeof(double)));
  double* lonS = static_cast<double*>(Alloc(m, sizeof(double)));
  // Latitudes run from -90 to 90 degrees inclusive, so a count of 5 steps by 45 degrees.
  // Longitudes stop one step short of the full turn, since the first meridian closes it.
  double phi = -kHalfPi;
  for (int i = 0; i < count; ++i, phi += kPi / (count - 1)) signedPower(phi, e1, &latC[i], &latS[i]);
  double theta = 0;
  for (int j = 0; j < m; ++j, theta += kTwoPi / m) signedPower(theta, e2, &lonC[j], &lonS[j]);

  const double cx = centre->x, cy = centre->y, cz = centre->z;
  const bool zPoles = axis == kPlaneXZ;
  // The poles are set straight from the centre and the half-axis, not from the tables: with e1
  // near zero the latitude cosine there is 1 or -1, which would push them off the axis.
  points[0] = zPoles ? POINT3D{centre->x, centre->y, float(cz - c)} : POINT3D{centre->x, float(cy - b), centre->z};
  points[1] = zPoles ? POINT3D{centre->x, centre->y, float(cz + c)} : POINT3D{centre->x, float(cy + b), centre->z};
  for (int j = 0; j < m; ++j) {
    // Rows 0 and count - 1 are the poles, already written, so only the rows between them are
    // filled.
    for (int i = 1; i + 1 < count; ++i) {
      const double Cp = latC[i], Sp = latS[i], Ct = lonC[j], St = lonS[j];
      double dx, dy, dz;
      // The latitude sine runs along the pole axis, and the latitude cosine scales the ring.
      // Longitude 0 starts on x for codes kPlaneXY and kPlaneXZ, and on z for the remaining one.
      if (axis == kPlaneXY) {
        dx = a * Cp * Ct, dy = b * Sp, dz = c * Cp * St;
      } else if (axis == kPlaneXZ) {
        dx = a * Cp * Ct, dy = b * Cp * St, dz = c * Sp;
      } else {
        dx = a * Cp * St, dy = b * Sp, dz = c * Cp * Ct;
      }
      // The same index as P(j, i - 1) in buildSphereTopology, with k = count - 2; the two must
      // change together.
      points[2 + j * (count - 2) + (i - 1)] = POINT3D{float(cx + dx), float(cy + dy), float(cz + dz)};
    }
  }
  Free(lonS);
  Free(lonC);
  Free(latS);
  Free(latC);
}

// Working-plane pointers into p; the code has been checked.
struct PlaneCoords {
  // These point into the POINT3D they were taken from, so writing through them changes that point,
  // and they must not outlive it.
  float *first, *second, *third;
};

PlaneCoords planeCoords(POINT3D* p, int plane, int flag) {
  PlaneCoords c{};
  getWorkingCoords(p, &c.first, &c.second, &c.third, plane, flag ? 1 : 0);
  return c;
}

// Gives a new array of count points, or null with the error recorded under the given function
// name. The angle stops one step before the full turn, so the first point is not repeated: a count
// of 8 gives points every 45 degrees.
POINT3D* superEllipsePoints(const char* function, const POINT3D* centre, double a, double b, double e, int count,
                            int plane) {
  if (!checkCount(function, count) || !checkCode(function, plane)) return nullptr;
  POINT3D* points = static_cast<POINT3D*>(Alloc(count, sizeof(POINT3D)));
  double t = 0;
  for (int i = 0; i < count; ++i, t += kTwoPi / count) {
    double C, S;
    signedPower(t, e, &C, &S);
    double x = centre->x, y = centre->y, z = centre->z;
    if (plane == kPlaneXY) {
      x += a * C, y += b * S;
    } else if (plane == kPlaneXZ) {
      // The second offset is subtracted so that, for positive a and b, the points turn
      // counterclockwise about +y, as the other two planes do about +z and +x.
      x += a * C, z -= b * S;
    } else {
      y += a * C, z += b * S;
    }
    points[i] = POINT3D{float(x), float(y), float(z)};
  }
  return points;
}

}  // namespace

// ---- Circle ---------------------------------------------------------------------------

POINT3D* Creer_cercle(const POINT3D* centre, const POINT3D* normal, double radius, int count) {
  if (!checkCount("Creer_cercle", count)) return nullptr;
  // A component within kEpsilon of zero counts as positive.
  auto s = [](float v) { return v <= -kEpsilon ? -1.0f : 1.0f; };
  const bool hasX = std::fabs(normal->x) >= kEpsilon, hasY = std::fabs(normal->y) >= kEpsilon,
             hasZ = std::fabs(normal->z) >= kEpsilon;
  POINT3D base;
  int type;
  // The circle is built in a coordinate plane and then turned from that plane's normal to the
  // wanted one. A normal of (0, 0, 1) has only z, so it falls to the last case and starts from (0,
  // 1, 0). Giving the base the sign of the matching component keeps it on the normal's side.
  if (hasZ && hasX && hasY) {
    base = POINT3D{0, 0, s(normal->z)};
    type = kCircleXY;
  } else if (hasZ && hasX) {
    base = POINT3D{s(normal->x), 0, 0};
    type = kCircleYZ;
  } else {
    base = POINT3D{0, s(normal->y), 0};
    type = kCircleXZ;
  }
  POINT3D* points = Get_cercle(centre, radius, count, type);
  Orienter_liste(points, count, centre, &base, normal);
  return points;
}

// ---- Sphere and super-ellipsoid --------------------------------------------------------

GEN3D* Creer_sphere(double radius, int count, const POINT3D* centre, int axis) {
  SphereSizes s;
  if (!sphereSizes("Creer_sphere", count, axis, &s)) return nullptr;
  const bool zPoles = axis == kPlaneXZ;
  POINT3D upper = *centre;
  (zPoles ? upper.z : upper.y) = float(double(zPoles ? centre->z : centre->y) + radius);
  // The full circle through both poles: its point k + 1 is the lower pole
  // and its points 1 .. k are meridian 0 from the upper pole downwards.
  POINT3D* circle = Get_cercle3D(centre, &upper, s.m, axis);
  REP3D* shape = newSphereShape(s);
  POINT3D* pts = shape->points;
  const int k = s.k;
  // With a count of 5 the circle has 8 points: 0 and 4 are the poles, and 1 to 3 form meridian 0.
  pts[0] = circle[0];
  pts[1] = circle[k + 1];
  for (int i = 0; i < k; ++i) pts[2 + i] = circle[1 + i];
  const double step = kTwoPi / s.m;
  const double sn = std::sin(step), cs = std::cos(step);
  // Each meridian is the previous one turned by a single step, so one sine and cosine serve them
  // all, and the meridians must be built in rising order.
  for (int j = 1; j < s.m; ++j) {
    POINT3D* meridian = pts + 2 + j * k;
    for (int i = 0; i < k; ++i) meridian[i] = meridian[i - k];
    // The turn is about the axis through the poles, which has to match the axis the circle was
    // built for.
    Rotation_liste(meridian, k, centre, sn, cs, zPoles ? kAxisZ : kAxisY);
  }
  Free(circle);
  buildSphereTopology(shape, s, count, axis);
  Update_Box_GEN3D(shape);
  return shape;
}

void SuperEllipsoide3D(POINT3D* points, const POINT3D* centre, double a, double b, double c, double e1, double e2,
                       int count, int axis) {
  // The caller's array must hold 2 (count - 1)(count - 2) + 2 points, 26 for a count of 5. It is
  // left untouched when the count or axis is refused.
  SphereSizes s;
  if (!sphereSizes("SuperEllipsoide3D", count, axis, &s)) return;
  fillSuperEllipsoid(points, centre, a, b, c, e1, e2, count, axis);
}

GEN3D* SuperEllipsoide_REP3D(const POINT3D* centre, double a, double b, double c, double e1, double e2, int count,
                             int axis) {
  SphereSizes s;
  if (!sphereSizes("SuperEllipsoide_REP3D", count, axis, &s)) return nullptr;
  REP3D* shape = newSphereShape(s);
  fillSuperEllipsoid(shape->points, centre, a, b, c, e1, e2, count, axis);
  buildSphereTopology(shape, s, count, axis);
  Update_Box_GEN3D(shape);
  return shape;
}

// ---- Box ----------------------------------------------------------------------------

GEN3D* Creer_cube(double dx, double dy, double dz, const POINT3D* base) {
  // The base point is the middle of the bottom face: sizes 2, 3, 4 at the origin give x from -1 to
  // 1, y from 0 to 3 and z from -2 to 2.
  const BOX box{float(base->x - dx / 2), float(base->x + dx / 2), base->y, float(base->y + dy),
                float(base->z - dz / 2), float(base->z + dz / 2)};
  REP3D* shape = geokern::asRep(Init_GEN3D(kKindShape, nullptr));
  shape->numPts = 8;
  shape->points = static_cast<POINT3D*>(Alloc(8, sizeof(POINT3D)));
  BOXtoPOINT3D(&box, shape->points);
  // With the corner order of BOXtoPOINT3D these six quads face outwards.
  static const int kFacets[30] = {4, 0, 4, 5, 1, 4, 1, 5, 6, 2, 4, 2, 6, 7, 3,
                                  4, 3, 7, 4, 0, 4, 0, 1, 2, 3, 4, 7, 6, 5, 4};
  shape->facets = static_cast<int*>(Alloc(30, sizeof(int)));
  // The static table is copied so that the shape holds an allocated list of its own.
  for (int i = 0; i < 30; ++i) shape->facets[i] = kFacets[i];
  shape->facetLen = 30;
  shape->numFacets = 6;
  Cree_aretes_forme(shape);
  Update_Box_GEN3D(shape);
  return shape;
}

// ---- Grid and rectangle -------------------------------------------------------------------

GEN3D* Creer_grille(const POINT3D* origin, double dx, double dy, int nx, int ny, int plane, int flag) {
  const char* fn = "Creer_grille";
  // Only the magnitude is tested, so a negative spacing is accepted and runs the grid the other
  // way from the origin.
  if (std::fabs(dx) < kEpsilon || std::fabs(dy) < kEpsilon) return refused(fn, "the spacing is too small");
  if (nx <= 0 || ny <= 0) return refused(fn, "the counts must be above 0");
  if (!checkCode(fn, plane)) return nullptr;
  if (!fits(int64_t(nx) + 1, int64_t(ny) + 1, sizeof(POINT3D)) || !fits(5 * int64_t(nx), ny, sizeof(int)))
    return refused(fn, "the counts are too large");
  // nx and ny count cells, not points: 3 by 2 gives 12 points and 6 quads in 30 ints.
  const int64_t points = (int64_t(nx) + 1) * (int64_t(ny) + 1), len = 5 * int64_t(nx) * ny;

  REP3D* shape = geokern::asRep(Init_GEN3D(kKindShape, nullptr));
  shape->numPts = int(points);
  shape->points = static_cast<POINT3D*>(Alloc(shape->numPts, sizeof(POINT3D)));
  shape->proj = static_cast<PROJ_POINT*>(Alloc(shape->numPts, sizeof(PROJ_POINT)));
  // A local copy, because planeCoords needs a point it may write to and the caller's origin is
  // const.
  POINT3D o = *origin;
  const PlaneCoords oc = planeCoords(&o, plane, flag);
  for (int r = 0; r <= ny; ++r) {
    for (int s = 0; s <= nx; ++s) {
      // The whole origin is copied first, so the coordinate across the plane keeps its value when
      // the other two are replaced.
      POINT3D* p = &shape->points[r * (nx + 1) + s];
      *p = o;
      const PlaneCoords pc = planeCoords(p, plane, flag);
      *pc.first = float(*oc.first + s * dx);
      *pc.second = float(*oc.second + r * dy);
    }
  }
  shape->facets = static_cast<int*>(Alloc(int(len), sizeof(int)));
  shape->facetLen = int(len);
  shape->numFacets = nx * ny;
  int* f = shape->facets;
  for (int r = 0; r < ny; ++r) {
    for (int s = 0; s < nx; ++s, f += 5) {
      // With nx = 3, the cell at r = 1, s = 2 has v = 6 and the corners 6, 7, 11, 10.
      const int v = r * (nx + 1) + s;
      f[0] = 4, f[1] = v, f[2] = v + 1, f[3] = v + nx + 2, f[4] = v + nx + 1;
      // Must follow the writing of all five words and of the points, since it works on the
      // finished facet.
      Oriente_facette_vers_oeil(shape, f);
    }
  }
  Cree_aretes_forme(shape);
  shape->gridRow = nx;
  Update_Box_GEN3D(shape);
  return shape;
}

GEN3D* Creer_rect(const POINT3D* corner, double width, double height, int plane, int flag) {
  const char* fn = "Creer_rect";
  if (std::fabs(width) < kEpsilon || std::fabs(height) < kEpsilon)
    return refused(fn, "the size is too small");
  if (!checkCode(fn, plane)) return nullptr;
  REP3D* curve = geokern::asRep(Init_GEN3D(kKindCurve, nullptr));
  curve->numPts = 4;
  curve->points = static_cast<POINT3D*>(Alloc(4, sizeof(POINT3D)));
  // The corners go round the outline from the given one, without repeating it at the end; a
  // negative width or height extends the other way.
  const double w[4] = {0, width, width, 0}, h[4] = {0, 0, height, height};
  for (int i = 0; i < 4; ++i) {
    POINT3D* p = &curve->points[i];
    *p = *corner;
    const PlaneCoords pc = planeCoords(p, plane, flag);
    *pc.first = float(*pc.first + w[i]);
    *pc.second = float(*pc.second + h[i]);
  }
  Cree_aretes_courbe(curve);
  curve->gridRow = 4;
  Update_Box_GEN3D(curve);
  return curve;
}

// ---- Super-ellipse -------------------------------------------------------------------------

POINT3D* SuperEllipse3D(const POINT3D* centre, double a, double b, double e, int count, int plane) {
  return superEllipsePoints("SuperEllipse3D", centre, a, b, e, count, plane);
}

GEN3D* SuperEllipse_REP3D(const POINT3D* centre, double a, double b, double e, int count, int plane) {
  // Built before the object, so a refused count or plane leaves no half-made curve behind.
  POINT3D* points = superEllipsePoints("SuperEllipse_REP3D", centre, a, b, e, count, plane);
  if (!points) return nullptr;
  REP3D* curve = geokern::asRep(Init_GEN3D(kKindCurve, nullptr));
  curve->numPts = count;
  // The curve takes over the array itself, so it must not be freed here.
  curve->points = points;
  curve->proj = static_cast<PROJ_POINT*>(Alloc(count, sizeof(PROJ_POINT)));
  Cree_aretes_forme(curve);
  Update_Box_GEN3D(curve);
  return curve;
}
