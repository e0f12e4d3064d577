// Straight elements and their intersections, rotations of points, and the
// arcs, circles and constructions of the drawing tools.
//
// Plane forms differ per operation: a unit normal n with n . x = d
// (Make_equation_plan, Intersect_arete_plan), a normal n with n . x + d = 0
// (IntersectSegmentPlane), or a normal and a point (Intersect_droite_plan).
// Outputs are written only where a function says so.  Intersect_droite_plan
// (and what calls it) uses the solver's module buffers: not re-entrant.
#pragma once

#include "geokern/export.h"
#include "geokern/types.h"

// Rotation axis codes of Rotation_liste and Rotate_POINT3D.
constexpr int kAxisX = 1;
constexpr int kAxisY = 2;
constexpr int kAxisZ = 3;

// Circle plane codes of Get_cercle (not working-plane codes).
constexpr int kCircleYZ = 1;
constexpr int kCircleXZ = 2;
constexpr int kCircleXY = 3;

GEOKERN_BEGIN_C

// ---- lines and planes -----------------------------------------------------
// n = Normale(a, b, c), d = n . a.
GEOKERN_API void Make_equation_plan(const POINT3D* a, const POINT3D* b, const POINT3D* c, POINT3D* n, double* d);
// The edge ab against the plane n . x = d: 0 both ends on one side or on the
// plane (or no intersection found), 1 a on the plane, 2 b on the plane, 3 the
// ends on opposite sides with x the crossing.
GEOKERN_API int Intersect_arete_plan(const POINT3D* n, double d, const POINT3D* q, const POINT3D* a,
                                     const POINT3D* b, POINT3D* x);
// 1 with x where the line p + s t meets the plane through q with normal n;
// 0 (x unwritten) when the line is parallel to the plane or the solve is
// singular.
GEOKERN_API int Intersect_droite_plan(const POINT3D* t, const POINT3D* n, const POINT3D* p, const POINT3D* q,
                                      POINT3D* x);
// Position of the crossing of line ab with n . x + d = 0, u its parameter:
// 0 parallel (x unwritten), 1 before a, 2 at a, 3 inside, 4 at b, 5 beyond b.
GEOKERN_API int IntersectSegmentPlane(const POINT3D* a, const POINT3D* b, const POINT3D* n, double d, POINT3D* x);
// 1 with x = a0 + t (a1 - a0) where the lines a0a1 and b0b1 meet (for skew
// lines, the solution of the best axis-plane projection) and s its parameter
// on b0b1; 0 (nothing written) for parallel lines.
GEOKERN_API int Intersect_2_Droites(const POINT3D* a0, const POINT3D* a1, const POINT3D* b0, const POINT3D* b1,
                                    POINT3D* x, double* t, double* s);
// Intersection in the x-y plane of a0a1 with the segment b0b1; x keeps the
// caller's z unless an end point is the answer.  touch: an end lying on the
// other segment is the answer.  reject_ends: a crossing at an end point is 0.
// first_bounded: a0a1 is a segment, not a line.  No crossing writes
// -kFloatBig to x.x and x.y where stated; degenerate or end-sharing
// segments write nothing.
GEOKERN_API unsigned char Intersection_3D(const POINT3D* a0, const POINT3D* a1, const POINT3D* b0,
                                          const POINT3D* b1, POINT3D* x, unsigned char touch,
                                          unsigned char reject_ends, unsigned char first_bounded);
// Intersection_3D of integer screen points with no option; out is always
// written (truncated toward zero, clamped to the int range) and carries no
// meaning when the result is 0.
GEOKERN_API unsigned char Intersection_2D(const int a0[2], const int a1[2], const int b0[2], const int b1[2],
                                          int out[2]);
// 1 when p lies inside the convex polygon of n points (or on a vertex); p is
// taken to be in the polygon's plane.
GEOKERN_API unsigned char Pt3dInsideConvexFace(const POINT3D* p, const POINT3D* polygon, int n);

// ---- rotations -------------------------------------------------------------
// Turns the n points about the centre on a coordinate axis by the angle of
// sine S and cosine C, in the negative sense; nothing for abs(S) > 2,
// abs(C) > 2 or another axis code.
GEOKERN_API void Rotation_liste(POINT3D* points, int n, const POINT3D* centre, double S, double C, int axis);
// One point by an angle, as Rotation_liste; (0, 0, 0) for another axis code.
GEOKERN_API POINT3D* Rotate_POINT3D(POINT3D* out, const POINT3D* p, const POINT3D* centre, double angle, int axis);
// Turns the n points by +angle (right-hand) about the line through centre
// along the unit vector axis; returns n.
GEOKERN_API int AxisRotationPts(POINT3D* points, int n, double angle, const POINT3D* centre, const POINT3D* axis);

// ---- arcs, circles, constructions -------------------------------------------
// Arrays returned here are new (Alloc) and belong to the caller; n < 1 gives
// null and n = 1 the first point alone.
//
// n points from s about c, each turned by -step in the working plane (the
// normal coordinate is kept); step = angle / (n - 1) when ends is 1, else
// angle / n.  Other plane codes repeat s.
GEOKERN_API POINT3D* Get_arc3D(const POINT3D* c, const POINT3D* s, double angle, int n, int plane, int ends);
// Get_arc3D(c, s, 2 pi, n, plane, 2).
GEOKERN_API POINT3D* Get_cercle3D(const POINT3D* c, const POINT3D* s, int n, int plane);
// n points of the circle of radius r about c (circle plane code), each from
// the previous one; another code gives zero points.
GEOKERN_API POINT3D* Get_cercle(const POINT3D* c, double r, int n, int code);
// The arc about c from a to b; *angle and *direction carry the sense of a
// growing arc between calls of an interactive tool.
GEOKERN_API POINT3D* Get_arc3D_Centre_2Points(const POINT3D* a, const POINT3D* b, const POINT3D* c, int n,
                                              int plane, double* angle, int* direction);
// The arc from a through b to c about their circumcentre; null (nothing
// written) for colinear points.
GEOKERN_API POINT3D* Get_arc3D_3Points(const POINT3D* a, const POINT3D* b, const POINT3D* c, int n, int plane,
                                       POINT3D* centre, double* angle, int* direction);
// Apex of the right isosceles triangle over ab, left of the way from a to b
// in the working plane.  Other plane codes write nothing.
GEOKERN_API POINT3D* BissecteurPOINT3D(POINT3D* out, const POINT3D* a, const POINT3D* b, int plane,
                                       unsigned char flag);
// The point at distance dist from a on line ab in the working plane, on the
// side of q.  Other plane codes write nothing.
GEOKERN_API POINT3D* pointOnSeg(POINT3D* out, const POINT3D* a, const POINT3D* b, double dist, int plane,
                                unsigned char flag, const POINT3D* q);
// The two points where the tangents from a touch the circle of radius r
// about b, in the working plane (plane 5 with x first); 0 when a lies inside
// the circle, on b, or the code is not a working plane.
GEOKERN_API int getTangentPointsOnCircle(const POINT3D* a, const POINT3D* b, float r, POINT3D* p1, POINT3D* p2,
                                         int plane);
// Unit tangent at point i of a polyline of n points (zero for n < 2).
GEOKERN_API POINT3D* Tangente_POINT3D(POINT3D* out, const POINT3D* points, int n, int i, unsigned char open,
                                      unsigned char parabolic);
// unit(unit(cur - prev) + unit(next - cur)).
GEOKERN_API POINT3D* Pente2(POINT3D* out, const POINT3D* prev, const POINT3D* cur, const POINT3D* next);
// Unit vector perpendicular to t in the plane of t and b - a, leaning toward
// b; zero for a zero t.
GEOKERN_API POINT3D* Pente1(POINT3D* out, const POINT3D* a, const POINT3D* b, const POINT3D* t);
// Bezier handle length at a of the circular arc from a to b leaving along t.
GEOKERN_API double Tangente_arc(const POINT3D* a, const POINT3D* b, const POINT3D* t);
// 4/3 s / (s + 1) d, s = sin(angle).
GEOKERN_API double Norme_tg_arc(double d, double angle);
// The y values where the polyline meets z = level (x = level): 1 with y[0],
// or 2 with the farthest values from yref on either side (y[1] unchanged
// when one side has none).  No crossing gives the last point's y.  0 for
// n < 1, nothing written.
GEOKERN_API int Get_Y_zcourbe(double level, const POINT3D* points, int n, double yref, float y[2]);
GEOKERN_API int Get_Y_xcourbe(double level, const POINT3D* points, int n, double yref, float y[2]);

GEOKERN_END_C
