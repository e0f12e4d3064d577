// DecimateREP3D: a kernel mesh through the quadric-error decimator.
#include <memory>
#include <new>

#include "geokern/decimate.h"
#include "geokern/earclip.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/projection.h"
#include "layer_foundation.h"
#include "mesh_decimator.h"

namespace {

// Reduces a curve or shape object to fewer triangles and hands back a separate object. The input
// is cleaned up and triangulated, the triangles go through a MeshDecimator, and the surviving mesh
// is rebuilt as a new shape. Objects of other kinds, or ones that cannot be cleaned or
// triangulated, come back as plain copies.
constexpr int kOutOfMemoryMessage = 0x803;
// Fewest triangles a decimation aims at (a closed tetrahedron).
constexpr int kMinTriangles = 4;
constexpr int kTriangleInts = 4;  // 3, a, b, c

// The group bit wins: an object carrying it is refused even when a curve or shape bit is set too.
bool isCurveOrShape(const GEN3D* obj) {
  return (obj->status & (kKindCurve | kKindShape)) && !(obj->status & kKindGroup);
}

// The decimator's mesh as a new shape.
GEN3D* resultShape(const decim::MeshDecimator& d) {
  auto* result = static_cast<REP3D*>(Init_GEN3D(kKindShape, nullptr));
  result->numPts = d.numVertices();
  result->numFacets = d.numTriangles();
  result->points = static_cast<POINT3D*>(Alloc(result->numPts, sizeof(POINT3D)));
  // Each triangle takes four ints, so triangle i starts at 4 * i; two triangles give a facetLen of
  // 8.
  result->facetLen = result->numFacets * kTriangleInts;
  result->facets = static_cast<int*>(Alloc(result->facetLen, sizeof(int)));
  for (int i = 0; i < result->numPts; ++i) result->points[i] = *d.getVertex(i);
  for (int i = 0; i < result->numFacets; ++i) {
    int* f = result->facets + i * kTriangleInts;
    f[0] = 3;
    d.getTriangle(i, f + 1, f + 2, f + 3);
  }
  Cree_aretes_forme(result);
  result->proj = static_cast<PROJ_POINT*>(Alloc(result->numPts, sizeof(PROJ_POINT)));
  Project_GEN3D(result);
  return result;
}

// Feeds the triangles, decimates and builds the answer.  The decimator is
// released on every way out, the fatal path's exception included.
GEN3D* decimateTriangles(REP3D* clean, const int* triangles, int n, float ratio) {
  auto d = std::make_unique<decim::MeshDecimator>();
  d->addPoints(clean->numPts, clean->points);
  for (int t = 0; t < n; ++t) {
    const int* f = triangles + t * kTriangleInts;
    d->addTriangle(f[1], f[2], f[3]);
  }
  d->prepare();
  // Ten triangles at ratio 0.25 give 2, raised to 4. The floor also keeps a zero target from being
  // ignored by decimateTo. A mesh with fewer than 4 live triangles stays unreduced, as the target
  // then exceeds its count.
  int target = decim::ratioTarget(n, ratio);
  if (target < kMinTriangles) target = kMinTriangles;
  d->decimateTo(target);
  return resultShape(*d);
}

}  // namespace

GEN3D* DecimateREP3D(GEN3D* object, float ratio) {
  if (!object) return nullptr;
  if (!isCurveOrShape(object)) return Copy_GEN3D(object);
  GEN3D* clean = CleanUp_forme(object, 0);
  if (!clean || !isCurveOrShape(clean)) {
    Free_GEN3D(clean);
    return Copy_GEN3D(object);
  }
  auto* rep = static_cast<REP3D*>(clean);
  int n = 0;
  int* triangles = LaTriangulation(rep->facets, rep->numFacets, rep->points, &n);
  if (!triangles) {
    Free_GEN3D(clean);
    return Copy_GEN3D(object);
  }
  GEN3D* result = nullptr;
  bool outOfMemory = false;
  try {
    result = decimateTriangles(rep, triangles, n, ratio);
  } catch (const std::bad_alloc&) {
    // Only noted here, so that the triangles and the cleaned object are freed before the error is
    // raised, even if raising does not return.
    outOfMemory = true;
  }
  Free(triangles);
  Free_GEN3D(clean);
  if (outOfMemory) {
    Free_GEN3D(result);
    garbyTryToRaise(geokern::messageText(kOutOfMemoryMessage));
    return nullptr;
  }
  return result;
}
