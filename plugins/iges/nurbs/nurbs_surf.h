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

struct NurbsCurve;
struct NurbsProfile;

// Flags of a surface beyond the curve's kNurbsBoundsValid and
// kNurbsSegmentForm (nurbs_curve.h).
constexpr uint32_t kSurfRegionsPrepared = 0x8;  // trim regions rebuilt for writing (once)
constexpr uint32_t kSurfCurvedCell = 0x10;      // a sample cell bends strongly (boundary mapping)

// Bits of NurbsSurf::closed.
constexpr int kClosedU = 0x1;  // every row's first and last point coincide
constexpr int kClosedV = 0x2;  // every column's
constexpr int kClosedUnknown = -1;

struct NurbsSurf : IgesObject {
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

struct NurbsSurfClass : ClassDescriptor {
  int (*write)(NurbsSurf* self, const char* typeKey, const char* partName, int colour);
  void (*limitOrder)(NurbsSurf* self, int maxOrder);
  void (*setAll)(NurbsSurf* self, int knotCountU, const float* knotsU, int knotCountV, const float* knotsV, int countU,
                 int countV, const float* points, const float* weights);
  void (*allocate)(NurbsSurf* self, int knotCountU, int knotCountV, int countU, int countV);
  void (*setPoint)(NurbsSurf* self, int i, int j, float x, float y, float z, float w);
  void (*setKnotU)(NurbsSurf* self, int index, float value);
  void (*setKnotV)(NurbsSurf* self, int index, float value);
  void (*pushPoint)(NurbsSurf* self, float x, float y, float z, float w);
  void (*appendPoints)(NurbsSurf* self, int count, const float* points);
  void (*pushKnotU)(NurbsSurf* self, int count, float value);
  void (*pushKnotV)(NurbsSurf* self, int count, float value);
  void (*setKnotsU)(NurbsSurf* self, int count, const float* knots);
  void (*setKnotsV)(NurbsSurf* self, int count, const float* knots);
  void (*reparametrizeU)(NurbsSurf* self, float a, float b);
  void (*reparametrizeV)(NurbsSurf* self, float a, float b);
  void (*reparametrizeUV)(NurbsSurf* self, float ua, float ub, float va, float vb);
  void (*finish)(NurbsSurf* self, const float* matrix);
  void (*transform)(NurbsSurf* self, const float* matrix);
  void (*bounds)(NurbsSurf* self, float* min, float* max);
  float (*extent)(NurbsSurf* self);
  void (*reverseU)(NurbsSurf* self);
  void (*decompose)(NurbsSurf* self);
  float* (*sampleParametersU)(NurbsSurf* self);
  float* (*sampleParametersV)(NurbsSurf* self);
  int (*evaluate)(NurbsSurf* self, float u, float v, float out[3]);
  int (*addTrimProfile)(NurbsSurf* self, NurbsProfile* profile, int linkage);
  int (*addProfileToRegion)(NurbsSurf* self, int region, NurbsProfile* profile, int linkage);
  void (*markLoop)(NurbsSurf* self, uint32_t flags);
  int (*addDomainBoundary)(NurbsSurf* self);
  int (*addBoundaryPath)(NurbsSurf* self, const float* from, const float* to, int ccw, int linkage);
  int (*addBoundaryCurve)(NurbsSurf* self, NurbsCurve* curve);
  void (*computeSampleGrid)(NurbsSurf* self);
  NurbsCurve* (*isoCurveAtV)(NurbsSurf* self, float v);
  NurbsCurve* (*isoCurveAtU)(NurbsSurf* self, float u);
  void (*homogenize)(NurbsSurf* self);
  void (*lastProfileBounds)(NurbsSurf* self, float* min, float* max);
};

extern NurbsSurfClass gNurbsSurfClass;
extern NurbsSurf gNurbsSurfPrototype;

NurbsSurf* newNurbsSurf();

// Filling: as the curve's (nurbs_curve.h).  setAll copies Cartesian rows
// and their weights as (x, y, z, w) and finishes without a matrix.
void surfAllocate(NurbsSurf* self, int knotCountU, int knotCountV, int countU, int countV);
void surfSetPoint(NurbsSurf* self, int i, int j, float x, float y, float z, float w);
void surfSetKnotU(NurbsSurf* self, int index, float value);
void surfSetKnotV(NurbsSurf* self, int index, float value);
void surfPushPoint(NurbsSurf* self, float x, float y, float z, float w);
void surfAppendPoints(NurbsSurf* self, int count, const float* points);
void surfPushKnotU(NurbsSurf* self, int count, float value);
void surfPushKnotV(NurbsSurf* self, int count, float value);
void surfSetKnotsU(NurbsSurf* self, int count, const float* knots);
void surfSetKnotsV(NurbsSurf* self, int count, const float* knots);
void surfSetAll(NurbsSurf* self, int knotCountU, const float* knotsU, int knotCountV, const float* knotsV, int countU,
                int countV, const float* points, const float* weights);
// The net and both knot vectors complete and finite; the net transformed
// by the matrix when given; closed computed when unknown: a direction is
// closed when every line's end points lie within 1e-4 of the net's extent.
void surfFinish(NurbsSurf* self, const float* matrix);
// closed, computed first when unknown (after the net changed).
int surfClosed(NurbsSurf* self);
void surfTransform(NurbsSurf* self, const float* matrix);
void surfBounds(NurbsSurf* self, float* min, float* max);
float surfExtent(NurbsSurf* self);
void surfHomogenize(NurbsSurf* self);
// Bezier segments of maxOrder in each direction whose order exceeds it,
// halved until the lowered net lies within a small fraction of the net's
// extent (kLoweringFraction) of the one it replaces (bsplineSurfaceLowerOrderWithin); a lower order is
// never raised.  Every profile above maxOrder is lowered
// too, whether or not the net was.
void surfLimitOrder(NurbsSurf* self, int maxOrder);
// Lowers to the MAXORDER of (typeKey, partName), then writes part partName.
// Without trim regions: one NURBS surface sub-part (colour, net, counts,
// knots).  With them: the regions are prepared (nurbs_trim.h) and each
// becomes one sub-part with the same net and its loops of profiles.
// Returns 1, or 0 when the regions cannot be prepared: nothing is written
// and the surface keeps its profiles for its destroy.
int surfWrite(NurbsSurf* self, const char* typeKey, const char* partName, int colour);

// Surface operations (nurbs_surf_ops.cpp).
//
// Reparametrisation maps [knot[order - 1], knot[knotCount - order]] of the
// direction onto [a, b] (b > a), a domain of length 0 only shifted; every
// profile of every region is mapped along.
void surfReparametrizeU(NurbsSurf* self, float a, float b);
void surfReparametrizeV(NurbsSurf* self, float a, float b);
void surfReparametrizeUV(NurbsSurf* self, float ua, float ub, float va, float vb);
// Mirrors the u knots (new knot i = last - old knot (n - 1 - i)) and
// reverses every row: the normal flips.  Profiles are not moved.
void surfReverseU(NurbsSurf* self);
// Bezier form in both directions, once (kNurbsSegmentForm).
void surfDecompose(NurbsSurf* self);
// The countU (countV) sample parameters of the decomposed surface: a new
// guarded array, the caller frees it.
float* surfSampleParametersU(NurbsSurf* self);
float* surfSampleParametersV(NurbsSurf* self);
// The Cartesian point at (u, v): 1, or 0 when a parameter lies outside its
// knots by more than 1e-4 of their length (per knot interval) or the point
// has weight 0.  A parameter within that slack is taken at the end knot.
// closed must be known.
int surfEvaluate(NurbsSurf* self, float u, float v, float out[3]);
// The sample grid (sampleGrid): decomposes, then the Cartesian surface
// point at every pair of sample parameters, (k, j) at k + j countU.
void surfComputeSampleGrid(NurbsSurf* self);
// The curve along u at v (along v at u): a new NURBS Curve over the other
// direction's knots, closed (kNurbsClosed) when the surface is closed in
// that other direction; null when the parameter lies outside its knots by
// more than the slack of evaluate.  In a closed direction a parameter
// outside the knots is first moved by one knot length.
NurbsCurve* surfIsoCurveAtV(NurbsSurf* self, float v);
NurbsCurve* surfIsoCurveAtU(NurbsSurf* self, float u);
// Drops the sample grid and cells (the net or knots changed).
void surfDropSamples(NurbsSurf* self);

BsplineSurface surfView(const NurbsSurf* self);
// Takes the toolkit's new arrays and counts (bounds and samples dropped).
void surfAdopt(NurbsSurf* self, const BsplineSurface& result);

void registerNurbsSurfClass();

}  // namespace iges
