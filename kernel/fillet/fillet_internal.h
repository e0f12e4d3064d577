// The fillet's records, result appenders, arc constructions and stages,
// shared by the family's files and its tests.
#pragma once

#include <cstdint>

#include "geokern/fillet.h"
#include "geokern/occur.h"

// Flags of a FILLET_POINT.
constexpr uint32_t kFilletKept = 0x1;         // vertex kept as it is
constexpr uint32_t kFilletFacetRuns = 0x2;    // links are facet runs
constexpr uint32_t kFilletSphere = 0x4;       // three-edge corner, whole sphere
constexpr uint32_t kFilletMixedDirect = 0x10; // mixed three-edge corner
constexpr uint32_t kFilletMixedReflected = 0x20;
constexpr uint32_t kFilletCornerPatch = 0x80; // the corner stage builds a patch here
constexpr uint32_t kFilletNSided = 0x100;

// Link kinds.
constexpr int kLinkNone = 0;
constexpr int kLinkPoint = 1;
constexpr int kLinkArcRun = 2;
constexpr int kLinkPair = 3;
constexpr int kLinkStraightRun = 4;

// What the strip stage made for one edge or facet around a vertex.
// Indices are into the result's points; -1 when none.
struct FILLET_LINK {
  int32_t kind;
  int32_t first;
  int32_t second;
  int32_t element; // the source edge or facet; kept by every reset
  POINT3D poles[4];
};

// One source point.  Links follow the fan order of the ordered topology:
// facet link k lies between edge links k and k + 1.
struct FILLET_POINT {
  uint32_t flags;
  int32_t marked;
  double radius;       // edge radius, also a curve corner's
  double vertexRadius; // arcs of a rounded vertex
  int32_t edgeCount;
  int32_t facetCount;
  FILLET_LINK* edgeLinks;
  FILLET_LINK* facetLinks;
  POINT3D* frame;  // 8 points of a mixed three-edge corner, or null
  POINT3D* corner; // 4 points of a three-edge corner, or null
  POINT3D sphereCentre;
};

// The slot of one object of the tree that is not a group; points null for
// anything but a curve or shape that could be rounded.
struct FilletSlot {
  uint32_t kind; // kKindCurve or kKindShape of the object the records belong to
  int numPts;    // records held
  FILLET_POINT* points;
};

struct FILLET_INFO {
  int count; // objects of the tree that are not groups
  FilletSlot* slots;
};

// ---- Records -------------------------------------------------------------------------

// Point records of one curve or shape (Alloc'd, numPts of them), or null
// when the shape's fans cannot be ordered.  Removes the source's redundant
// facet points first.
FILLET_POINT* New_FILLET_POINTS(GEN3D* obj, double edgeRadius, double vertexRadius);
// Flags cleared and every link re-initialised; radii, counts and the
// optional arrays kept.
void Reset_FILLET_POINTS(GEN3D* obj, FILLET_POINT* records, int count);
void Init_FILLET_LINK(FILLET_LINK* link, int element);
// Frees count records with everything they own.
void Free_FILLET_POINTS(FILLET_POINT* records, int count);

// ---- Result appenders ------------------------------------------------------------------
// Points are only ever appended, so every index a link stores stays valid.

void AddFilletPoints(REP3D* result, const POINT3D* points, int n);
void AddFilletPoint(REP3D* result, FILLET_LINK* link, const POINT3D* p);
// n points (one when n is 0) as a run of kind 2 (kind 4 with straight).
void AddFilletRun(REP3D* result, FILLET_LINK* link, const POINT3D* points, int n, bool straight);
// As the arc run, second = the last appended point.
void AddFilletKeptArc(REP3D* result, FILLET_LINK* link, const POINT3D* points, int n);
void SetFilletLink(FILLET_LINK* link, int kind, int first, int second);
void AddFilletFacet(REP3D* result, int a, int b, int c, int d);
// A facet of n corners (nothing below 3).
void AddFilletPolygon(REP3D* result, const int* corners, int n);
// A builder that grew the result's arrays itself (to their counts) says so
// before the next append: the appenders grow the result being built by
// doubling and would otherwise count on room it no longer has.
void FilletArraysRegrown(REP3D* result);

// ---- Arc constructions -------------------------------------------------------------------
// Every one returns new Alloc'd points the caller frees; poles, when not
// null, receives the four Bezier poles.

// n samples of the cubic at evenly spaced parameters (P0 and P3 for n < 2).
POINT3D* Points_Arc_Poles(const POINT3D* poles, int n);
// Distance from the corner to the tangent points of the arc of that radius
// between the rays t1 and t2; *h = half their angle.  0 when they are nearly
// opposite or nearly equal.
double ArcTangentDistance(const POINT3D* t1, const POINT3D* t2, double radius, double* h);
// n samples of the arc from A to B of the circle of that centre and radius.
POINT3D* Arc_Centre_Poles(const POINT3D* centre, const POINT3D* A, const POINT3D* B, double radius, int n,
                          POINT3D* poles);
// 2e + 1 samples of the arc from P to R tangent to QP at P and to QR at R.
POINT3D* Arc_Coin_Poles(const POINT3D* P, const POINT3D* Q, const POINT3D* R, int e, POINT3D* poles);
// n samples of the straight cubic from P to R.
POINT3D* Segment_Poles(const POINT3D* P, const POINT3D* R, int n, POINT3D* poles);
// Samples of the rational quadratic arc over A, V, B: 2e + 1 (2 when e is 0).
POINT3D* Arc_Conique_Points(const POINT3D* A, const POINT3D* V, const POINT3D* B, double radius, int e);
POINT3D Point_A_Distance(const POINT3D* P, const POINT3D* Q, double x);
POINT3D Offset_Perp_Arete(const POINT3D* Q, const POINT3D* P, const POINT3D* n, double r);

// ---- Strip stage helpers -------------------------------------------------------------------

// Unit normal of the facet at its vertex i: the facet's own normal when it
// is planar or degenerate, else that of the first corner triangle at i with
// a direction.
POINT3D Normal_Coin_Facette(const POINT3D* points, int i, const int* facet);
// Whether Q lies strictly inside the facet's corner at vertex i.
bool Dans_Coin_Facette(const POINT3D* points, const int* facet, const POINT3D* Q, int i);
// The sphere of radius r touching the three planes of normals N0, N1, N2
// through V: 12 doubles, its tangent points on the three planes then its
// centre, in the linear solver's buffer (valid until its next solve); null
// when the planes do not meet in one point.
double* Sphere_Coin_Fillet(const POINT3D* V, double r, const POINT3D* N0, const POINT3D* N1, const POINT3D* N2);
// The point kept as it is: appended once, every link of it names it.
void FilletKeepPointREP3D(GEN3D* source, GEN3D* result, FILLET_POINT* record, int i);

// ---- Stages -----------------------------------------------------------------------------

// Rounds the marked corners of a curve into result (a curve made from it).
void FilletCurveREP3D(GEN3D* source, GEN3D* result, FILLET_POINT* records, int e);
// The strip stage of a shape: per point, in point order, the point itself or
// the ends of the strips across its marked edges, recorded in its links.
// True: every vertex case is handled (a vertex that cannot be rounded keeps
// its point).
bool FilletEdgesREP3D(GEN3D* source, GEN3D* result, FILLET_POINT* records, int e);
// The corner stage, after the strip stage: the corner patches (by point),
// the strips (by marked edge) and the source's facets rebuilt from the
// facet links (by facet), in that order.  A facet left with fewer than
// three corners is not written.  Always true.
bool FilletCornersREP3D(GEN3D* source, GEN3D* result, FILLET_POINT* records, int e);
