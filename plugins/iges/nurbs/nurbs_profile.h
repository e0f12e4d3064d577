// NURBS Profile: a trimming curve in the parameter plane of a NURBS Surf,
// points (u w, v w, w).  It never stands alone: the surface that holds it
// writes it inside its own sub-part.  Filling works as the curve's
// (nurbs_curve.h), with the same checks.
#pragma once

#include <cstdint>

#include "iges/iges_class.h"

namespace iges {

// Points and profiles within this fraction of the domain length of a seam
// line of a closed surface lie on the seam.
constexpr float kSeamFraction = 0.001f;

// Floats of a parameter-plane point (u w, v w, w).
constexpr int kProfilePoint = 3;

struct NURBSProfile : IgesObject {
  int32_t order;
  int32_t knotCount;
  int32_t knotsFilled;
  float* knots;
  int32_t pointCount;
  int32_t pointsFilled;
  float* points;  // pointCount x kProfilePoint
  uint32_t flags;  // kNurbsBoundsValid, kNurbsSegmentForm (order changed)
  float umin, vmin, umax, vmax;
  int32_t knotCapacity;
  int32_t pointCapacity;
};

struct NURBSProfileClass : ClassDescriptor {
  int (*write)(NURBSProfile* self, int linkage);
  void (*setAll)(NURBSProfile* self, int knotCount, const float* knots, int pointCount, const float* points);
  void (*allocate)(NURBSProfile* self, int knotCount, int pointCount);
  int (*setPoint)(NURBSProfile* self, int i, float uw, float vw, float w);
  int (*setKnot)(NURBSProfile* self, int i, float value);
  int (*pushPoint)(NURBSProfile* self, float uw, float vw, float w);
  void (*pushKnot)(NURBSProfile* self, int count, float value);
  void (*checkComplete)(NURBSProfile* self);
  void (*bounds)(NURBSProfile* self, float* min, float* max);
  void (*setOrder)(NURBSProfile* self, int order);
  void (*orient)(NURBSProfile* self, int sense);
  void (*reverse)(NURBSProfile* self);
  void (*mapAffine)(NURBSProfile* self, float su, float sv, float tu, float tv);
  float (*signedArea)(NURBSProfile* self);
  void (*untangle)(NURBSProfile* self);
};

extern NURBSProfileClass gNURBSProfileClass;
extern NURBSProfile gNURBSProfilePrototype;

NURBSProfile* newNURBSProfile();

void profileAllocate(NURBSProfile* self, int knotCount, int pointCount);
int profileSetPoint(NURBSProfile* self, int i, float uw, float vw, float w);
int profileSetKnot(NURBSProfile* self, int i, float value);
int profilePushPoint(NURBSProfile* self, float uw, float vw, float w);
void profilePushKnot(NURBSProfile* self, int count, float value);
void profileSetAll(NURBSProfile* self, int knotCount, const float* knots, int pointCount, const float* points);
// Every knot and point filled, all finite.
void profileCheckComplete(NURBSProfile* self);
// untangle, then wrProfile with the linkage (WR_START_NEW or
// WR_ADD_TO_CURRENT) into the open surface sub-part; the knots must not
// decrease.  Returns 1.
int profileWrite(NURBSProfile* self, int linkage);

// Operations (nurbs_trim.cpp).
//
// bounds: the (u, v) box of the Cartesian points (cached, kNurbsBoundsValid)
// merged into min[2] and max[2].  setOrder: Bezier segments of the order
// (> 0), as the curve's; sets kNurbsSegmentForm.  orient: reversed when the
// polygon turns against sense (+1 counter-clockwise, -1 clockwise).
// reverse: points reversed, knot i = last - old knot (n - 1 - i).
// mapAffine: u <- su u + tu, v <- sv v + tv on the Cartesian points.
// signedArea: twice the control polygon's signed area (counter-clockwise
// positive).  untangle: the curve's untangle on (u, v) (order 2, end
// weights exactly 1).
void profileBounds(NURBSProfile* self, float* min, float* max);
void profileSetOrder(NURBSProfile* self, int order);
void profileOrient(NURBSProfile* self, int sense);
void profileReverse(NURBSProfile* self);
void profileMapAffine(NURBSProfile* self, float su, float sv, float tu, float tv);
float profileSignedArea(NURBSProfile* self);
void profileUntangle(NURBSProfile* self);

void registerNURBSProfileClass();

}  // namespace iges
