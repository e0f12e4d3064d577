// The reader's NURBS output objects: every curve or surface an entity
// converts as true geometry becomes a "NURBS Curve" or "NURBS Surf" object
// of the reader's class system (iges_class.h), is filled with knots and
// control points, normalised, and written as one part of the scene text: a
// NURBS curve (WR_NURBSCURVE) or surface (WR_NURBSSURFACE) sub-part.  A
// "NURBS Profile" is a trimming curve in a surface's parameter plane and is
// written inside the surface's sub-part.
//
// Values are float32 as the entities deliver them.  Control points are
// homogeneous (w x, w y, w z, w) once normalised (homogenize, or setAll of
// points already in that form); Cartesian points are the first three
// divided by w.
//
// Ownership: an object owns its arrays (from the guarded allocation) and is
// made by cloning its class's prototype (newNURBSCurve and friends) and
// ended with igesDestroy; clone is deep.
//
// Bad data: sizes, indexes and values come from files, so every check here
// (a size below 1, an index out of range, knots that decrease, a value
// that is not finite at finish) takes the reader's error exit with the
// internal code (igesAssert): during an import that ends the import with an
// alert; the objects made so far are freed by their holders.
#pragma once

#include <cstdint>

#include "iges/iges_bspline.h"
#include "iges/iges_class.h"

namespace iges {

struct NURBSProfile;

// Flags of a curve (and the matching bits of profiles and surfaces).
constexpr uint32_t kNurbsClosed = 0x1;       // first and last control point coincide
constexpr uint32_t kNurbsBoundsValid = 0x2;  // boundsMin/boundsMax hold the control points' box
constexpr uint32_t kNurbsSegmentForm = 0x4;  // Bezier segments (every interior knot of multiplicity order - 1)

// Cartesian distance within which a curve's first and last control points
// make it closed (0.0001 apart still is); the same fraction of a curve's extent is the gap append
// still counts as joined.
constexpr float kNurbsClosedDistance = 0.0001f;

struct NURBSCurve : IgesObject {
  int32_t order;  // knotCount - pointCount once finished
  int32_t knotCount;
  int32_t knotsFilled;
  float* knots;
  int32_t pointCount;
  int32_t pointsFilled;
  float* points;  // pointCount x kHomogeneous
  uint32_t flags;
  float boundsMin[3], boundsMax[3];
  float* samplePoints;  // pointCount x 3 Cartesian curve points, or null
  // Room of the arrays: points pushed one by one grow them geometrically.
  int32_t knotCapacity;
  int32_t pointCapacity;
};

// The class: the common entries, then the methods in their slot order.
struct NURBSCurveClass : ClassDescriptor {
  int (*write)(NURBSCurve* self, const char* typeKey, const char* partName, int colour);
  void (*setOrder)(NURBSCurve* self, int order);
  void (*setAll)(NURBSCurve* self, int knotCount, const float* knots, int pointCount, const float* points);
  int (*setAllWeighted)(NURBSCurve* self, int knotCount, const float* knots, int pointCount, const float* xyz,
                        const float* weights);
  void (*allocate)(NURBSCurve* self, int knotCount, int pointCount);
  int (*setPoint)(NURBSCurve* self, int i, float x, float y, float z, float w);
  int (*setKnot)(NURBSCurve* self, int i, float value);
  int (*pushPoint)(NURBSCurve* self, float x, float y, float z, float w);
  void (*pushKnot)(NURBSCurve* self, int count, float value);
  void (*finish)(NURBSCurve* self, int firstIndex, const float* matrix);
  void (*transform)(NURBSCurve* self, int firstIndex, const float* matrix);
  void (*translate)(NURBSCurve* self, int firstIndex, float dx, float dy, float dz);
  int (*append)(NURBSCurve* self, NURBSCurve* other);
  void (*reparametrize)(NURBSCurve* self, float a, float b);
  void (*scalePoint)(NURBSCurve* self, int index, float factor);
  NURBSProfile* (*toProfile)(NURBSCurve* self);
  void (*bounds)(NURBSCurve* self, float* min, float* max);
  float (*extent)(NURBSCurve* self);
  int (*reverse)(NURBSCurve* self);
  void (*decompose)(NURBSCurve* self);
  float* (*sampleParameters)(NURBSCurve* self);
  NURBSCurve* (*toPolyline)(NURBSCurve* self, int minPoints);
  void (*refine)(NURBSCurve* self, int count);
  int (*evaluate)(NURBSCurve* self, float t, float out[3]);
  int (*clampEnds)(NURBSCurve* self);
  void (*computeSamplePoints)(NURBSCurve* self);
  void (*split)(NURBSCurve* self, float t, NURBSCurve** left, NURBSCurve** right);
  int (*closestParameter)(NURBSCurve* self, float* t, float tolerance, const float target[3], float fraction);
  int (*solveCoordinate)(NURBSCurve* self, float* t, float ta, float tb, int axis, float value);
  void (*homogenize)(NURBSCurve* self);
  void (*thinPolyline)(NURBSCurve* self, float ax, float bx, float ay, float by, float az, float bz);
  void (*untangle)(NURBSCurve* self);
};

extern NURBSCurveClass gNURBSCurveClass;
extern NURBSCurve gNURBSCurvePrototype;

// A new empty curve (a clone of the prototype).
NURBSCurve* newNURBSCurve();
inline const NURBSCurveClass& curveClass(const NURBSCurve* c) {
  return *static_cast<const NURBSCurveClass*>(c->descriptor);
}

// Filling and writing.
//
// allocate: both sizes above 0; zeroed arrays of those sizes, filled counts
// 0, order knotCount - pointCount, flags 0.  setPoint/setKnot: the index
// within the size; returns index + 1.  pushPoint: appends at pointsFilled,
// the point count growing by one when full; returns pointsFilled.
// pushKnot: appends the value count times, the knot count growing to what
// is needed.  setAll: copies (points homogeneous); setAllWeighted: copies
// Cartesian points with their weights as (x, y, z, w) and returns the
// order.
void curveAllocate(NURBSCurve* self, int knotCount, int pointCount);
int curveSetPoint(NURBSCurve* self, int i, float x, float y, float z, float w);
int curveSetKnot(NURBSCurve* self, int i, float value);
int curvePushPoint(NURBSCurve* self, float x, float y, float z, float w);
void curvePushKnot(NURBSCurve* self, int count, float value);
void curveSetAll(NURBSCurve* self, int knotCount, const float* knots, int pointCount, const float* points);
int curveSetAllWeighted(NURBSCurve* self, int knotCount, const float* knots, int pointCount, const float* xyz,
                        const float* weights);
// Keeps exactly what was filled; every knot and coordinate must be finite;
// with a matrix (4 x 4 rows on the column (x, y, z, w)) the points from
// firstIndex on are transformed; sets kNurbsClosed when the first and last
// Cartesian points lie within kNurbsClosedDistance.
void curveFinish(NURBSCurve* self, int firstIndex, const float* matrix);
// x, y, z of every point whose weight is not exactly 1 multiplied by it.
void curveHomogenize(NURBSCurve* self);
// Lowers the order to the MAXORDER of (typeKey, partName) when above it,
// then writes part partName holding one NURBS curve sub-part: the colour,
// the homogeneous points, the knots (which must not decrease).  Returns 1.
int curveWrite(NURBSCurve* self, const char* typeKey, const char* partName, int colour);

// Operations.
//
// setOrder: Bezier segments of the order (>= 2), raised or lowered one
// degree at a time; sets kNurbsSegmentForm.
void curveSetOrder(NURBSCurve* self, int order);
void curveTransform(NURBSCurve* self, int firstIndex, const float* matrix);
void curveTranslate(NURBSCurve* self, int firstIndex, float dx, float dy, float dz);
// Joins other's points and knots after this curve's (the lower order raised
// first; other may change).  Other's first point is moved onto this
// curve's last; the result is 0 when they were kNurbsClosedDistance x this
// curve's extent or farther apart, else 1.  Other keeps its own arrays.
int curveAppend(NURBSCurve* self, NURBSCurve* other);
// Maps the domain [knot[order - 1], knot[knotCount - order]] onto [a, b]
// (b > a); a domain of length 0 is only shifted.
void curveReparametrize(NURBSCurve* self, float a, float b);
void curveScalePoint(NURBSCurve* self, int index, float factor);
NURBSProfile* curveToProfile(NURBSCurve* self);
void curveBounds(NURBSCurve* self, float* min, float* max);
float curveExtent(NURBSCurve* self);
int curveReverse(NURBSCurve* self);
void curveDecompose(NURBSCurve* self);
float* curveSampleParameters(NURBSCurve* self);
// An order-2 curve through the sample points, each gap divided so that at
// least minPoints vertices result; knots are the source parameters.  A
// curve with one sample parameter (an empty domain) gives its first point.
NURBSCurve* curveToPolyline(NURBSCurve* self, int minPoints);
void curveRefine(NURBSCurve* self, int count);
// 1 and the Cartesian point at t, 0 when t is outside the knots by more
// than 1e-4 of their span (per knot interval) or the point is not found.
int curveEvaluate(NURBSCurve* self, float t, float out[3]);
int curveClampEnds(NURBSCurve* self);
void curveComputeSamplePoints(NURBSCurve* self);
// Two new curves, the parts before and after t; an empty part is null.
void curveSplit(NURBSCurve* self, float t, NURBSCurve** left, NURBSCurve** right);
int curveClosestParameter(NURBSCurve* self, float* t, float tolerance, const float target[3], float fraction);
// The same search with the curve evaluated at exactly each probed
// parameter (de Boor, no snapping onto nearby knots): the parameter-plane
// mapping needs more than the snapping tolerance allows.
int curveClosestParameterExact(NURBSCurve* self, float* t, float tolerance, const float target[3], float fraction);
// The same search on a curve given by its arrays alone, closed as
// kNurbsClosed would say, for a caller that searches many curves without
// making records (the iso-curves of one surface).  The counts are checked
// here; the knots are not: the caller checks them (bsplineCheckKnots) once
// for all its searches.
int viewClosestParameterExact(const BsplineCurve& curve, bool closed, float* t, float tolerance, const float target[3],
                              float fraction);
int curveSolveCoordinate(NURBSCurve* self, float* t, float ta, float tb, int axis, float value);
void curveThinPolyline(NURBSCurve* self, float ax, float bx, float ay, float by, float az, float bz);
void curveUntangle(NURBSCurve* self);

// The toolkit's view of a curve's arrays, and the adoption of what the
// toolkit returns (counts, filled counts and room follow; sample points
// are dropped).
BsplineCurve curveView(const NURBSCurve* self);
// The Cartesian point of a homogeneous one (the raw coordinates at weight 0).
void cartesianPoint(const float* homogeneous, float out[3]);
// The box of count homogeneous points' Cartesian positions.
void pointBounds(const float* points, int count, float min[3], float max[3]);
// Bounds kept in a record: the box of the points when flags lacks
// kNurbsBoundsValid (then set), merged into min and max (either may be
// null); and the diagonal of a box.
void cachedBounds(const float* points, int count, uint32_t& flags, float boundsMin[3], float boundsMax[3], float* min,
                  float* max);
float boxDiagonal(const float min[3], const float max[3]);
// Room for at least need entries of width floats in a filled array,
// doubling (points pushed one by one copy in linear total time); new room
// is zeroed.
void growFloats(float*& array, int32_t& capacity, int need, int width);
void curveAdopt(NURBSCurve* self, const BsplineCurve& result);

// Registers "NURBS Curve", "NURBS Profile" and "NURBS Surf" (called by
// igesRegisterClasses).
void registerNurbsClasses();

}  // namespace iges
