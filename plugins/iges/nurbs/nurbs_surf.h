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
  float* sampleGrid;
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
  // The trimming code adds the reparametrisations before finish.
  void (*finish)(NurbsSurf* self, const float* matrix);
  void (*transform)(NurbsSurf* self, const float* matrix);
  void (*bounds)(NurbsSurf* self, float* min, float* max);
  float (*extent)(NurbsSurf* self);
  void (*homogenize)(NurbsSurf* self);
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
void surfTransform(NurbsSurf* self, const float* matrix);
void surfBounds(NurbsSurf* self, float* min, float* max);
float surfExtent(NurbsSurf* self);
void surfHomogenize(NurbsSurf* self);
// Bezier segments of maxOrder in each direction whose order exceeds it;
// a lower order is never raised.
void surfLimitOrder(NurbsSurf* self, int maxOrder);
// Lowers to the MAXORDER of (typeKey, partName), then writes part partName
// with one NURBS surface sub-part: colour, net, counts and knots.  Returns 1.
int surfWrite(NurbsSurf* self, const char* typeKey, const char* partName, int colour);

BsplineSurface surfView(const NurbsSurf* self);

void registerNurbsSurfClass();

}  // namespace iges
