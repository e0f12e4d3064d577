// NURBS Surf: a surface of the reader's output, its net of homogeneous
// points stored row after row (point (i, j), i along u, at i + j countU),
// filled, finished (closedness computed), lowered to the order limit and
// written as one NURBS surface sub-part.  Trim regions are held here and
// prepared by the trimming code; a surface without them is written whole.
#pragma once

#include <cstdint>

#include "iges/iges_bspline.h"
#include "iges/iges_class.h"

namespace iges {

struct TrimLoop;
struct SampleCell;
struct GridIndex;

struct NURBSCurve;
struct NURBSProfile;

// Flags of a surface beyond the curve's kNurbsBoundsValid and
// kNurbsSegmentForm (nurbs_curve.h).
constexpr uint32_t kSurfRegionsPrepared = 0x8;  // trim regions rebuilt for writing (once)
constexpr uint32_t kSurfCurvedCell = 0x10;      // a sample cell bends strongly (boundary mapping)

// Bits of NURBSSurf::closed.
constexpr int kClosedU = 0x1;  // every row's first and last point coincide
constexpr int kClosedV = 0x2;  // every column's
constexpr int kClosedUnknown = -1;

struct NURBSSurf : IgesObject {
  int32_t orderU, orderV;
  int32_t knotCountU, knotCountV;
  int32_t knotsFilledU, knotsFilledV;
  float* knotsU;
  float* knotsV;
  int32_t countU, countV;
  int32_t pointsFilled;
  float* net;  // countU x countV x kHomogeneous
  uint32_t flags;
  float boundsMin[3], boundsMax[3];
  int32_t currentRegion;
  int32_t regionCount;
  int32_t* loopCounts;
  TrimLoop** loops;
  int32_t closed;  // kClosedUnknown, or kClosedU | kClosedV bits
  SampleCell* cells;
  float* sampleGrid;   // countU x countV Cartesian points at the sample parameters
  GridIndex* gridIndex;      // buckets of the grid points, built with the cells
  int32_t knotCapacityU, knotCapacityV;
};

struct NURBSSurfClass : ClassDescriptor {
  int (*write)(NURBSSurf* self, const char* typeKey, const char* partName, int colour);
  void (*limitOrder)(NURBSSurf* self, int maxOrder);
  void (*setAll)(NURBSSurf* self, int knotCountU, const float* knotsU, int knotCountV, const float* knotsV, int countU,
                 int countV, const float* points, const float* weights);
  void (*allocate)(NURBSSurf* self, int knotCountU, int knotCountV, int countU, int countV);
  void (*setPoint)(NURBSSurf* self, int i, int j, float x, float y, float z, float w);
  void (*setKnotU)(NURBSSurf* self, int index, float value);
  void (*setKnotV)(NURBSSurf* self, int index, float value);
  void (*pushPoint)(NURBSSurf* self, float x, float y, float z, float w);
  void (*appendPoints)(NURBSSurf* self, int count, const float* points);
  void (*pushKnotU)(NURBSSurf* self, int count, float value);
  void (*pushKnotV)(NURBSSurf* self, int count, float value);
  void (*setKnotsU)(NURBSSurf* self, int count, const float* knots);
  void (*setKnotsV)(NURBSSurf* self, int count, const float* knots);
  void (*reparametrizeU)(NURBSSurf* self, float a, float b);
  void (*reparametrizeV)(NURBSSurf* self, float a, float b);
  void (*reparametrizeUV)(NURBSSurf* self, float ua, float ub, float va, float vb);
  void (*finish)(NURBSSurf* self, const float* matrix);
  void (*transform)(NURBSSurf* self, const float* matrix);
  void (*bounds)(NURBSSurf* self, float* min, float* max);
  float (*extent)(NURBSSurf* self);
  void (*reverseU)(NURBSSurf* self);
  void (*decompose)(NURBSSurf* self);
  float* (*sampleParametersU)(NURBSSurf* self);
  float* (*sampleParametersV)(NURBSSurf* self);
  int (*evaluate)(NURBSSurf* self, float u, float v, float out[3]);
  int (*addTrimProfile)(NURBSSurf* self, NURBSProfile* profile, int linkage);
  int (*addProfileToRegion)(NURBSSurf* self, int region, NURBSProfile* profile, int linkage);
  void (*markLoop)(NURBSSurf* self, uint32_t flags);
  int (*addDomainBoundary)(NURBSSurf* self);
  int (*addBoundaryPath)(NURBSSurf* self, const float* from, const float* to, int ccw, int linkage);
  int (*addBoundaryCurve)(NURBSSurf* self, NURBSCurve* curve);
  void (*computeSampleGrid)(NURBSSurf* self);
  NURBSCurve* (*isoCurveAtV)(NURBSSurf* self, float v);
  NURBSCurve* (*isoCurveAtU)(NURBSSurf* self, float u);
  void (*homogenize)(NURBSSurf* self);
  void (*lastProfileBounds)(NURBSSurf* self, float* min, float* max);
};

extern NURBSSurfClass gNURBSSurfClass;
extern NURBSSurf gNURBSSurfPrototype;

NURBSSurf* newNURBSSurf();

// Filling: as the curve's (nurbs_curve.h).  setAll copies Cartesian rows
// and their weights as (x, y, z, w) and finishes without a matrix.
void surfAllocate(NURBSSurf* self, int knotCountU, int knotCountV, int countU, int countV);
void surfSetPoint(NURBSSurf* self, int i, int j, float x, float y, float z, float w);
void surfSetKnotU(NURBSSurf* self, int index, float value);
void surfSetKnotV(NURBSSurf* self, int index, float value);
void surfPushPoint(NURBSSurf* self, float x, float y, float z, float w);
void surfAppendPoints(NURBSSurf* self, int count, const float* points);
void surfPushKnotU(NURBSSurf* self, int count, float value);
void surfPushKnotV(NURBSSurf* self, int count, float value);
void surfSetKnotsU(NURBSSurf* self, int count, const float* knots);
void surfSetKnotsV(NURBSSurf* self, int count, const float* knots);
void surfSetAll(NURBSSurf* self, int knotCountU, const float* knotsU, int knotCountV, const float* knotsV, int countU,
                int countV, const float* points, const float* weights);
// The net and both knot vectors complete and finite; the net transformed
// by the matrix when given; closed computed when unknown: a direction is
// closed when every line's end points lie within 1e-4 of the net's extent.
void surfFinish(NURBSSurf* self, const float* matrix);
// closed, computed first when unknown (after the net changed).
int surfClosed(NURBSSurf* self);
void surfTransform(NURBSSurf* self, const float* matrix);
void surfBounds(NURBSSurf* self, float* min, float* max);
float surfExtent(NURBSSurf* self);
void surfHomogenize(NURBSSurf* self);
// Bezier segments of maxOrder in each direction whose order exceeds it,
// halved until the lowered net lies within a small fraction of the net's
// extent (kLoweringFraction) of the one it replaces (bsplineSurfaceLowerOrderWithin); a lower order is
// never raised.  Every profile above maxOrder is lowered
// too, whether or not the net was.
void surfLimitOrder(NURBSSurf* self, int maxOrder);
// Lowers to the MAXORDER of (typeKey, partName), then writes part partName.
// Without trim regions: one NURBS surface sub-part (colour, net, counts,
// knots).  With them: the regions are prepared (nurbs_trim.h) and each
// becomes one sub-part with the same net and its loops of profiles.
// Returns 1, or 0 when the regions cannot be prepared: nothing is written
// and the surface keeps its profiles for its destroy.
int surfWrite(NURBSSurf* self, const char* typeKey, const char* partName, int colour);

// Surface operations (nurbs_surf_ops.cpp).
//
// Reparametrisation maps [knot[order - 1], knot[knotCount - order]] of the
// direction onto [a, b] (b > a), a domain of length 0 only shifted; every
// profile of every region is mapped along.
void surfReparametrizeU(NURBSSurf* self, float a, float b);
void surfReparametrizeV(NURBSSurf* self, float a, float b);
void surfReparametrizeUV(NURBSSurf* self, float ua, float ub, float va, float vb);
// Mirrors the u knots (new knot i = last - old knot (n - 1 - i)) and
// reverses every row: the normal flips.  Profiles are not moved.
void surfReverseU(NURBSSurf* self);
// Bezier form in both directions, once (kNurbsSegmentForm).
void surfDecompose(NURBSSurf* self);
// The countU (countV) sample parameters of the decomposed surface: a new
// guarded array, the caller frees it.
float* surfSampleParametersU(NURBSSurf* self);
float* surfSampleParametersV(NURBSSurf* self);
// The Cartesian point at (u, v): 1, or 0 when a parameter lies outside its
// knots by more than 1e-4 of their length (per knot interval) or the point
// has weight 0.  A parameter within that slack is taken at the end knot.
// closed must be known.
int surfEvaluate(NURBSSurf* self, float u, float v, float out[3]);
// The sample grid (sampleGrid): decomposes, then the Cartesian surface
// point at every pair of sample parameters, (k, j) at k + j countU.
void surfComputeSampleGrid(NURBSSurf* self);
// The curve along u at v (along v at u): a new NURBS Curve over the other
// direction's knots, closed (kNurbsClosed) when the surface is closed in
// that other direction; null when the parameter lies outside its knots by
// more than the slack of evaluate.  In a closed direction a parameter
// outside the knots is first moved by one knot length.
NURBSCurve* surfIsoCurveAtV(NURBSSurf* self, float v);
NURBSCurve* surfIsoCurveAtU(NURBSSurf* self, float u);
// The iso-curve that surfIsoCurveAtV (alongU) or surfIsoCurveAtU would
// make, without making the record, for a caller that searches many of
// them: its homogeneous points written into points (room for countU
// alongU, else countV), line viewing them with the surface's own knots of
// that direction, closed its kNurbsClosed.  0, nothing written, where that
// function gives null.  The knots are not checked here; such a caller
// checks them once with surfCheckKnots (the iso-curves' and evaluate's own
// check, the error exit on a fault).
int surfIsoLine(const NURBSSurf* self, float t, bool alongU, float* points, BsplineCurve& line, bool& closed);
void surfCheckKnots(const NURBSSurf* self);
// Drops the sample grid and cells (the net or knots changed).
void surfDropSamples(NURBSSurf* self);

BsplineSurface surfView(const NURBSSurf* self);
// Takes the toolkit's new arrays and counts (bounds and samples dropped).
void surfAdopt(NURBSSurf* self, const BsplineSurface& result);

void registerNURBSSurfClass();

}  // namespace iges
