// Sampling of a NURBS curve restricted to a parameter interval into a
// polyline, uniform in the parameter within each knot span; and the
// tolerance to which the bridge meshes trimmed NURBS surfaces.
#pragma once

#include "geokern/types.h"
#include "sgbridge/export.h"

#ifdef __cplusplus
// The chordal tolerance of a trimmed surface's mesh, as a fraction of the
// trimmed face's extent: no triangle lies farther from the surface.  A
// sphere meshed to it keeps its area within about 0.1 %.
constexpr double kTrimmedChordTolerance = 1e-3;
#endif

// Filled by the caller.
struct PX_NURBSCURVE {
  int order;      // degree + 1
  int numKnots;   // at least numPoints + order
  float* knots;
  float start;    // the interval [start, end]
  float end;
  int nonRational;  // 1: points are (x, y, z); else (x w, y w, z w, w)
  int numPoints;
  float* points;
};

// Filled by pxComputeNURBSCurve.
struct PX_POINTS {
  int count;
  POINT3D* points;  // a block of xavmalloc; the caller frees it with xavfree
};

SGBRIDGE_BEGIN_C

// Samples the curve: every non-empty span [u[k], u[k + 1]], k = order - 1 ..
// numPoints - 1, gives samplesPerSpan + 1 evenly spaced parameters from its
// start, the last knot u[numPoints] closes the run, only parameters inside
// [start, end] are kept, and the interval ends are added where they fall
// strictly between two samples; for degree 2 or more a knot repeated at
// least degree times inside the interval adds one point there.  Points are
// evaluated by de Boor's algorithm in 32-bit floats; a homogeneous point of
// weight 0 is taken undivided.  The curve is not changed.
//
// No point (count 0, points null) for a null curve or output, an order below
// 1 or above the point count, fewer knots than points + order, null arrays,
// samplesPerSpan below 0, or an output too large for an int-sized block.
SGBRIDGE_API void pxComputeNURBSCurve(PX_NURBSCURVE* curve, int samplesPerSpan, PX_POINTS* out);

SGBRIDGE_END_C
