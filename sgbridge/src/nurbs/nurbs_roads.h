// The bridge's own road for NURBS nodes that the builder cannot take as
// NURBS objects (a degree above 3, trimming profiles): curves become
// polylines through pxComputeNURBSCurve, untrimmed surfaces the grid mesh of
// their samples, trimmed surfaces the triangulation of the parameter domain
// their profiles bound, evaluated on the surface (trimmed_mesh.h).  Only records the kernel
// accepts (Check_NURBS, Check_PATCH_NURBS) are sampled; anything else adds
// nothing.  Control points are homogeneous (x w, y w, z w, w).
#pragma once

#include <Inventor/SbMatrix.h>
#include <Inventor/SbVec2f.h>
#include <Inventor/SbVec4f.h>

#include <vector>

#include "geokern/types.h"
#include "nurbs/trimmed_mesh.h"

class J3DGenerator;
struct PATCH_NURBS;

// Samples taken per knot span of curves and trimming profiles.
constexpr int kCurveSamplesPerSpan = 10;
// Steps per knot span of sampled surfaces.
constexpr int kSurfaceSteps = 5;

struct NurbsCurveInput {
  int degree;
  std::vector<SbVec4f> points;  // numKnots - degree - 1 of them
  std::vector<float> knots;
};

struct NurbsSurfaceInput {
  int uDegree, vDegree;
  int numU, numV;
  std::vector<SbVec4f> points;  // entry i + j numU is control point (i, j)
  std::vector<float> uKnots, vKnots;
};

void AddSampledCurve(J3DGenerator& builder, const SbMatrix& m, const NurbsCurveInput& curve);
void AddSampledSurface(J3DGenerator& builder, const SbMatrix& m, const NurbsSurfaceInput& surface,
                       const std::vector<TrimLoop>& loops);

// The points of a trimming profile curve in the parameter domain: a
// homogeneous (u w, v w, w) control polygon sampled; empty when refused.
TrimLoop SampleProfileCurve(int degree, const std::vector<SbVec3f>& points, const std::vector<float>& knots);

