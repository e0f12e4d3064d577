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
// made by cloning its class's prototype (newNurbsCurve and friends) and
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

struct NurbsProfile;

// Flags of a curve (and the matching bits of profiles and surfaces).
constexpr uint32_t kNurbsClosed = 0x1;       // first and last control point coincide
constexpr uint32_t kNurbsBoundsValid = 0x2;  // boundsMin/boundsMax hold the control points' box
constexpr uint32_t kNurbsSegmentForm = 0x4;  // Bezier segments (every interior knot of multiplicity order - 1)

// Cartesian distance within which a curve's first and last control points
// make it closed (0.0001 apart still is); the same fraction of a curve's extent is the gap append
// still counts as joined.
constexpr float kNurbsClosedDistance = 0.0001f;

struct NurbsCurve : IgesObject {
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
struct NurbsCurveClass : ClassDescriptor {
  int (*write)(NurbsCurve* self, const char* typeKey, const char* partName, int colour);
  void (*setOrder)(NurbsCurve* self, int order);
  void (*setAll)(NurbsCurve* self, int knotCount, const float* knots, int pointCount, const float* points);
  int (*setAllWeighted)(NurbsCurve* self, int knotCount, const float* knots, int pointCount, const float* xyz,
                        const float* weights);
  void (*allocate)(NurbsCurve* self, int knotCount, int pointCount);
  int (*setPoint)(NurbsCurve* self, int i, float x, float y, float z, float w);
  int (*setKnot)(NurbsCurve* self, int i, float value);
  int (*pushPoint)(NurbsCurve* self, float x, float y, float z, float w);
  void (*pushKnot)(NurbsCurve* self, int count, float value);
  void (*finish)(NurbsCurve* self, int firstIndex, const float* matrix);
  void (*transform)(NurbsCurve* self, int firstIndex, const float* matrix);
  void (*translate)(NurbsCurve* self, int firstIndex, float dx, float dy, float dz);
  int (*append)(NurbsCurve* self, NurbsCurve* other);
  void (*reparametrize)(NurbsCurve* self, float a, float b);
  void (*scalePoint)(NurbsCurve* self, int index, float factor);
  NurbsProfile* (*toProfile)(NurbsCurve* self);
  void (*bounds)(NurbsCurve* self, float* min, float* max);
  float (*extent)(NurbsCurve* self);
  int (*reverse)(NurbsCurve* self);
  void (*decompose)(NurbsCurve* self);
  float* (*sampleParameters)(NurbsCurve* self);
  NurbsCurve* (*toPolyline)(NurbsCurve* self, int minPoints);
  void (*refine)(NurbsCurve* self, int count);
  int (*evaluate)(NurbsCurve* self, float t, float out[3]);
  int (*clampEnds)(NurbsCurve* self);
  void (*computeSamplePoints)(NurbsCurve* self);
  void (*split)(NurbsCurve* self, float t, NurbsCurve** left, NurbsCurve** right);
  int (*closestParameter)(NurbsCurve* self, float* t, float tolerance, const float target[3], float fraction);
  int (*solveCoordinate)(NurbsCurve* self, float* t, float ta, float tb, int axis, float value);
  void (*homogenize)(NurbsCurve* self);
  void (*thinPolyline)(NurbsCurve* self, float ax, float bx, float ay, float by, float az, float bz);
  void (*untangle)(NurbsCurve* self);
};

extern NurbsCurveClass gNurbsCurveClass;
extern NurbsCurve gNurbsCurvePrototype;

// A new empty curve (a clone of the prototype).
NurbsCurve* newNurbsCurve();
inline const NurbsCurveClass& curveClass(const NurbsCurve* c) {
  return *static_cast<const NurbsCurveClass*>(c->descriptor);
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
void curveAllocate(NurbsCurve* self, int knotCount, int pointCount);
int curveSetPoint(NurbsCurve* self, int i, float x, float y, float z, float w);
int curveSetKnot(NurbsCurve* self, int i, float value);
int curvePushPoint(NurbsCurve* self, float x, float y, float z, float w);
void curvePushKnot(NurbsCurve* self, int count, float value);
void curveSetAll(NurbsCurve* self, int knotCount, const float* knots, int pointCount, const float* points);
int curveSetAllWeighted(NurbsCurve* self, int knotCount, const float* knots, int pointCount, const float* xyz,
                        const float* weights);
// Keeps exactly what was filled; every knot and coordinate must be finite;
// with a matrix (4 x 4 rows on the column (x, y, z, w)) the points from
// firstIndex on are transformed; sets kNurbsClosed when the first and last
// Cartesian points lie within kNurbsClosedDistance.
void curveFinish(NurbsCurve* self, int firstIndex, const float* matrix);
// x, y, z of every point whose weight is not exactly 1 multiplied by it.
void curveHomogenize(NurbsCurve* self);
// Lowers the order to the MAXORDER of (typeKey, partName) when above it,
// then writes part partName holding one NURBS curve sub-part: the colour,
// the homogeneous points, the knots (which must not decrease).  Returns 1.
int curveWrite(NurbsCurve* self, const char* typeKey, const char* partName, int colour);

// Operations.
//
// setOrder: Bezier segments of the order (>= 2), raised or lowered one
// degree at a time; sets kNurbsSegmentForm.
void curveSetOrder(NurbsCurve* self, int order);
void curveTransform(NurbsCurve* self, int firstIndex, const float* matrix);
void curveTranslate(NurbsCurve* self, int firstIndex, float dx, float dy, float dz);
// Joins other's points and knots after this curve's (the lower order raised
// first; other may change).  Other's first point is moved onto this
// curve's last; the result is 0 when they were kNurbsClosedDistance x this
// curve's extent or farther apart, else 1.  Other keeps its own arrays.
int curveAppend(NurbsCurve* self, NurbsCurve* other);
// Maps the domain [knot[order - 1], knot[knotCount - order]] onto [a, b]
// (b > a); a domain of length 0 is only shifted.
void curveReparametrize(NurbsCurve* self, float a, float b);
void curveScalePoint(NurbsCurve* self, int index, float factor);
NurbsProfile* curveToProfile(NurbsCurve* self);
void curveBounds(NurbsCurve* self, float* min, float* max);
float curveExtent(NurbsCurve* self);
int curveReverse(NurbsCurve* self);
void curveDecompose(NurbsCurve* self);
float* curveSampleParameters(NurbsCurve* self);
// An order-2 curve through the sample points, each gap divided so that at
// least minPoints vertices result; knots are the source parameters.  A
// curve with one sample parameter (an empty domain) gives its first point.
NurbsCurve* curveToPolyline(NurbsCurve* self, int minPoints);
void curveRefine(NurbsCurve* self, int count);
// 1 and the Cartesian point at t, 0 when t is outside the knots by more
// than 1e-4 of their span (per knot interval) or the point is not found.
int curveEvaluate(NurbsCurve* self, float t, float out[3]);
int curveClampEnds(NurbsCurve* self);
void curveComputeSamplePoints(NurbsCurve* self);
// Two new curves, the parts before and after t; an empty part is null.
void curveSplit(NurbsCurve* self, float t, NurbsCurve** left, NurbsCurve** right);
int curveClosestParameter(NurbsCurve* self, float* t, float tolerance, const float target[3], float fraction);
// The same search with the curve evaluated at exactly each probed
// parameter (de Boor, no snapping onto nearby knots): the parameter-plane
// mapping needs more than the snapping tolerance allows.
int curveClosestParameterExact(NurbsCurve* self, float* t, float tolerance, const float target[3], float fraction);
int curveSolveCoordinate(NurbsCurve* self, float* t, float ta, float tb, int axis, float value);
void curveThinPolyline(NurbsCurve* self, float ax, float bx, float ay, float by, float az, float bz);
void curveUntangle(NurbsCurve* self);

// The toolkit's view of a curve's arrays, and the adoption of what the
// toolkit returns (counts, filled counts and room follow; sample points
// are dropped).
BsplineCurve curveView(const NurbsCurve* self);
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
void curveAdopt(NurbsCurve* self, const BsplineCurve& result);

// Registers "NURBS Curve", "NURBS Profile" and "NURBS Surf" (called by
// igesRegisterClasses).
void registerNurbsClasses();

}  // namespace iges
