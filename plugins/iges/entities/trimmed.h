// Boundaries (141), curves on surfaces (142), bounded surfaces (143) and
// trimmed surfaces (144): a surface entity cut down to the part its loops
// enclose, written as one NURBS surface with trimming loops.
//
// A bounded surface gives its loops as model-space boundaries, each joined
// from its curves and mapped into the surface's parameter plane.  A
// trimmed surface gives curves on the surface: a curve in the parameter
// plane is taken as it stands (its ends joined along the domain boundary
// when it is open); one given only in model space is mapped like a
// boundary.  Over a plane, which has no parameter plane of its own, a
// bilinear patch a little wider than the loops takes the plane's place and
// the loops' model-space curves are mapped onto it.
//
// Loops that cannot be found or made are reported and left out, the
// surface is still written; a missing surface ends the import.
#pragma once

#include <cstdint>
#include <vector>

#include "iges/iges_entity.h"

namespace iges {

struct IgesFile;

constexpr int kBoundaryType = 141;
constexpr int kCurveOnSurfaceType = 142;
constexpr int kBoundedSurfaceType = 143;
constexpr int kTrimmedSurfaceType = 144;

// One curve of a boundary, with its parameter-space curves (read, not
// used: the boundary is mapped from model space).
struct BoundaryCurve {
  int32_t curve;    // model-space curve
  int32_t reverse;  // kReversedCurve: the curve runs backwards in the loop
  int32_t nrParamCurves;
  int32_t* paramCurve;
};
constexpr int32_t kReversedCurve = 2;

struct Boundary : Entity {
  int32_t boundaryType;  // read, not used
  int32_t preference;    // read, not used
  int32_t surface;       // read, not used
  int32_t nrCurves;
  BoundaryCurve* curves;
  int32_t joinReported;
};

struct CurveOnSurface : Entity {
  int32_t creation;    // read, not used
  int32_t surf;        // read, not used
  int32_t paramCurve;  // the curve in the surface's parameter plane, or 0
  int32_t curve;       // the curve in model space, or 0
  int32_t pref;        // read, not used
};

struct BoundedSurface : Entity {
  int32_t boundType;  // read, not used
  int32_t surface;
  int32_t nrBoundaries;
  int32_t* boundary;  // Boundary entities; 0 is none
};

// Bound 0: the surface's own domain is the outer loop and curves[0] is not
// used; otherwise curves[0] is the outer loop.  The inner loops follow.
struct TrimmedSurface : Entity {
  int32_t surf;
  int32_t bound;
  int32_t nrCurves;  // inner loops
  int32_t* curves;   // nrCurves + 1 CurveOnSurface entities; 0 is none
};

// Registers Boundary, CurveOnSurface, BoundedSurface and TrimmedSurface.
void registerTrimmedClasses();

// Marks in part (one entry per entity, directory order) what every bounded
// and trimmed surface of the file is made of: its surface, its loops and
// their curves.  Such a part reaches the scene through its surface only,
// whatever its own status says (an untrimmed copy of the surface beside
// the trimmed one is area the file does not hold).
void markTrimmedSurfaceParts(const IgesFile* file, std::vector<char>& part);

}  // namespace iges
