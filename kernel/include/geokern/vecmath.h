// Points, vectors, tolerances, angles, point orders, projections, working
// planes and integer screen rectangles.
//
// Conventions: an operation yielding a POINT3D takes the destination first
// and returns it, so calls nest; the destination may alias any input (every
// input is read before the destination is written).  Arithmetic runs in
// double and is stored back as float.  Booleans are bytes 0 or 1, orders
// ints -1, 0 or 1.  Nothing here allocates or reports an error: degenerate
// input gives the neutral values named per function.  Screen points are two
// ints (x, y), the leading fields of a PROJ_POINT.
#pragma once

#include <cstdint>
#include <limits>
#include <numbers>

#include "geokern/export.h"
#include "geokern/types.h"

// Fixed absolute tolerances of the geometry code, all compared strictly: a
// difference below the tolerance counts as zero.
// Point equality, zero vectors, degenerate lengths and denominators, segment
// parameter bounds, sort keys and angle guards.
constexpr double kEpsilon = 0.0001;
// Summed absolute coordinate differences in the point order (three times
// kEpsilon, the double 0.00030000000000000003).
constexpr double kEpsilonSum = 3 * kEpsilon;
// Facet planarity, parallel lines, and the usual colinearity tolerance.
constexpr double kPlanarEpsilon = 0.001;
// Diagonal test of the elimination and equal slopes in the planar
// segment intersection.
constexpr double kPivotEpsilon = 0.00001;
// Angle sum of the convex point-in-facet test, in radians.
constexpr double kAngleSumEpsilon = 0.01;
// A normal component that could not be computed; tested by equality.
constexpr double kNoNormal = -32000.0;
// The largest float: the bounds of an empty box and the "no point" marker.
constexpr float kFloatBig = std::numeric_limits<float>::max();
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2;
constexpr double kTwoPi = 2 * kPi;
// Degrees of half a turn, kPi radians: angles go between the two units
// through it.
constexpr double kHalfTurnDegrees = 180;
constexpr double kRadiansPerDegree = kPi / kHalfTurnDegrees;
constexpr double kDegreesPerRadian = kHalfTurnDegrees / kPi;
// An angle converted through half a turn, multiplied before it is divided,
// in the type given (float arithmetic for a float): stored figures were
// computed so, and stay bit for bit what they were.
template <class T>
constexpr T radiansOf(T degrees) {
  return degrees * T(kPi) / T(kHalfTurnDegrees);
}
template <class T>
constexpr T degreesOf(T radians) {
  return radians * T(kHalfTurnDegrees) / T(kPi);
}

// Working-plane codes: the plane a drawing tool works in.
constexpr int kPlaneXY = 4;  // axes x, y; normal z
constexpr int kPlaneXZ = 5;  // axes x, z (flag set) or z, x; normal y
constexpr int kPlaneYZ = 6;  // axes z, y; normal x

// Integer rectangle; (x, y) is inside when left <= x < right, top <= y < bottom.
struct BOITE_2D {
  int16_t left, top, right, bottom;
};

GEOKERN_BEGIN_C

// The origin; read-only.
GEOKERN_API extern const POINT3D zero3D;

// ---- arithmetic -----------------------------------------------------------
GEOKERN_API POINT3D* Add3D(POINT3D* out, const POINT3D* a, const POINT3D* b);
GEOKERN_API POINT3D* Sub3D(POINT3D* out, const POINT3D* a, const POINT3D* b);
// out = q - p, the vector from p to q.
GEOKERN_API POINT3D* Vector3D(POINT3D* out, const POINT3D* p, const POINT3D* q);
GEOKERN_API POINT3D* Neg3D(POINT3D* out, const POINT3D* a);
GEOKERN_API POINT3D* Mul3D(POINT3D* out, const POINT3D* a, double s);
// Divides by whatever it is given; the caller excludes 0.
GEOKERN_API POINT3D* Div3D(POINT3D* out, const POINT3D* a, double s);
GEOKERN_API POINT3D* AddSelf3D(POINT3D* a, const POINT3D* b);
GEOKERN_API POINT3D* SubSelf3D(POINT3D* a, const POINT3D* b);
GEOKERN_API POINT3D* MulSelf3D(POINT3D* a, double s);
GEOKERN_API POINT3D* DivSelf3D(POINT3D* a, double s);
GEOKERN_API POINT3D* MiddlePOINT3D(POINT3D* out, const POINT3D* a, const POINT3D* b);
// (1 - t) a + t b.
GEOKERN_API POINT3D* LinearInterpPOINT3D(POINT3D* out, const POINT3D* a, const POINT3D* b, double t);
// Sum of n pairs (double c, const POINT3D* p) given as variable arguments.
GEOKERN_API POINT3D* LinearCombi3D(POINT3D* out, int n, ...);
// p + t unit(d).
GEOKERN_API POINT3D* ParallelPointAtDistance(POINT3D* out, const POINT3D* p, const POINT3D* d, double t);
GEOKERN_API double Scalaire_POINTS3D(const POINT3D* a, const POINT3D* b);
GEOKERN_API double Norme_POINT3D(const POINT3D* a);
GEOKERN_API double Distance3D(const POINT3D* a, const POINT3D* b);
GEOKERN_API double Module3D(const POINT3D* a, const POINT3D* b);
// Sum of the absolute coordinate differences.
GEOKERN_API double Distance3D_ABS(const POINT3D* a, const POINT3D* b);
GEOKERN_API double Distance2D(const int a[2], const int b[2]);
GEOKERN_API double Distance2D_ABS(const int a[2], const int b[2]);
GEOKERN_API POINT3D* Cross_POINTS3D(POINT3D* out, const POINT3D* a, const POINT3D* b);
// a x b normalised; left as it is when shorter than kEpsilon.
GEOKERN_API POINT3D* Produit_vect(POINT3D* out, const POINT3D* a, const POINT3D* b);
// (unit(u) x unit(v)) . unit(w).
GEOKERN_API double ProduitMixte(const POINT3D* u, const POINT3D* v, const POINT3D* w);
// (x, y, z) over its length; copied unchanged when shorter than kEpsilon.
GEOKERN_API POINT3D* Vecteur_norme(POINT3D* out, double x, double y, double z);
GEOKERN_API POINT3D* Vecteur_norme3D(POINT3D* out, const POINT3D* a);
GEOKERN_API POINT3D* Normalize_POINT3D(POINT3D* a);
// unit(unit(c - b) - unit(a - b)): the tangent direction at b between its
// neighbours a and c.
GEOKERN_API POINT3D* Direction(POINT3D* out, const POINT3D* a, const POINT3D* b, const POINT3D* c);
// Largest of n ints; 0 when none is positive.
GEOKERN_API int MAX_liste(const int* values, int n);
// Copies x, y, z to out and w to *w.
GEOKERN_API void POINT4D_To_POINT3D(const POINT4D* p, POINT3D* out, double* w);
// Copies x, y, z and sets w = 1.
GEOKERN_API void POINT3D_To_POINT4D(const POINT3D* p, POINT4D* out);

// ---- angles (radians) -----------------------------------------------------
// atan2 in (-pi, pi]; 0 for a near-zero vector, +-pi/2 when only x is near 0.
GEOKERN_API double Satan2(double y, double x);
// Satan2 in [0, 2 pi).
GEOKERN_API double atan2PI(double y, double x);
// Angle from u to v in the working plane, in [0, 2 pi); 0 for other codes.
GEOKERN_API double Angle_2D(const POINT3D* u, const POINT3D* v, int plane);
// Angle_2D(c - b, c - a): the opening at c swept from b to a.
GEOKERN_API double Angle_ouverture_arc(const POINT3D* a, const POINT3D* b, const POINT3D* c, int plane);
// Cosine of the angle, clamped to [-1, 1]; 1 when |u| |v| < kEpsilon.
GEOKERN_API double cosRAngle(const POINT3D* u, const POINT3D* v);
GEOKERN_API double RAngle(const POINT3D* u, const POINT3D* v);

// ---- equality, order, colinearity -----------------------------------------
GEOKERN_API unsigned char Egal_POINT3D(const POINT3D* a, const POINT3D* b);
GEOKERN_API unsigned char Egal_POINT3D_xx(const POINT3D* a, const POINT3D* b, double tol);
// Ascending x, then y, then z, with tolerant equality.  Not a strict weak
// order (not transitive near the tolerance): never a std::sort comparator.
GEOKERN_API int Compare_POINT3D(const POINT3D* a, const POINT3D* b);
GEOKERN_API int Compare_POINT3D_xx(const POINT3D* a, const POINT3D* b, double tol);
// Same index pair, in either order.
GEOKERN_API unsigned char Egal_EDGE(const EDGE* e, const EDGE* f);
// e over points P and f over points Q join equal end points, either way.
GEOKERN_API unsigned char EgalGeomEdge(const EDGE* e, const POINT3D* P, const EDGE* f, const POINT3D* Q);
GEOKERN_API int Compare_EDGE(const EDGE* e, const EDGE* f);
// Same x, y and exactly the same depth.
GEOKERN_API unsigned char Equal_proj(const PROJ_POINT* a, const PROJ_POINT* b);
// 0 when u or v is a zero vector; else 1 when |u . v| is within tol of
// |u| |v| (an absolute, scale-dependent test).
GEOKERN_API unsigned char ColinearVec(const POINT3D* u, const POINT3D* v, double tol);
GEOKERN_API unsigned char ColinearEdges(const POINT3D* points, const EDGE* e, const EDGE* f, double tol);

// ---- projections and distances --------------------------------------------
GEOKERN_API POINT3D* OrthoProjOnLine(POINT3D* out, const POINT3D* p, const POINT3D* a, const POINT3D* b);
// The foot of p on the plane through q with normal n.
GEOKERN_API POINT3D* OrthoProjOnPlane(POINT3D* out, const POINT3D* p, const POINT3D* q, const POINT3D* n);
// Where the line through p along d meets the line ab; p itself when d is
// parallel to ab.
GEOKERN_API POINT3D* ParallelProjOnLine(POINT3D* out, const POINT3D* p, const POINT3D* a, const POINT3D* b,
                                        const POINT3D* d);
GEOKERN_API POINT3D* ParallelProjOnSegment(POINT3D* out, const POINT3D* p, const POINT3D* points,
                                           const EDGE* edge, const POINT3D* d);
// Distance from p to the segment ab with its foot; -1 (foot not written)
// when the foot falls outside the segment by kEpsilon or more.
GEOKERN_API double DistancePointEdge(const POINT3D* p, const POINT3D* a, const POINT3D* b, POINT3D* foot);
GEOKERN_API unsigned char PointIntoEdge(const POINT3D* p, const POINT3D* a, const POINT3D* b, double tol);

// ---- point arrays, screen records, planes ---------------------------------
// Inserts p into points (count of them, room for one more) kept in ascending
// (x, y) order with kEpsilon-equal keys; z is not ordered.  An equal point
// already there is not inserted.  Returns p's index; *moved is 1 when points
// moved up to make room.
GEOKERN_API int Insere_point_trie(POINT3D* points, const POINT3D* p, unsigned char* moved, int* count);
// s0 + (s1 - s0) L(p - p0) / L(p1 - p0), L(dx, dy) = 2 dx^2 + dy^2; s0 when
// either L is below kEpsilon.
GEOKERN_API double Interpole_lum(const int p0[2], const int p1[2], const int p[2], double s0, double s1);
// Axis indices (0 x, 1 y, 2 z) of the working plane; nothing written for
// codes other than 4, 5, 6.
GEOKERN_API void getWorkingAxes(int* first, int* second, int* normal, int plane, unsigned char flag);
GEOKERN_API void getWorkingCoords(POINT3D* p, float** first, float** second, float** normal, int plane,
                                  unsigned char flag);
// Colour index of the plane's first (U) or second (V) axis: 11 x, 17 y, 16 z;
// 0 for codes other than 4, 5, 6.
GEOKERN_API int feedGetUColor(int plane, unsigned char flag);
GEOKERN_API int feedGetVColor(int plane, unsigned char flag);
GEOKERN_API unsigned char PtInBOITE_2D(const BOITE_2D* r, const int p[2]);
// Adds the low 16 bits of d (16-bit wrap-around).
GEOKERN_API void OffsetBOITE_2D(BOITE_2D* r, const int d[2]);
GEOKERN_API void InsetBOITE_2D(BOITE_2D* r, int dx, int dy);
// Overlap or touch.
GEOKERN_API unsigned char SectBOITE_2D(const BOITE_2D* a, const BOITE_2D* b);
// b inside a, borders included.
GEOKERN_API unsigned char InBOITE_2D(const BOITE_2D* a, const BOITE_2D* b);
GEOKERN_API unsigned char EqualBOITE_2D(const BOITE_2D* a, const BOITE_2D* b);

// ---- point lists, in place ------------------------------------------------
// Adds (dx, dy, dz) to each of the n points; n <= 0 does nothing.
GEOKERN_API void Deplace_liste(POINT3D* points, int n, double dx, double dy, double dz);
// p := centre + (p - centre) * factor, axis by axis; n <= 0 does nothing.
GEOKERN_API void Dilate_liste(POINT3D* points, int n, const POINT3D* centre, const POINT3D* factors);

GEOKERN_END_C
