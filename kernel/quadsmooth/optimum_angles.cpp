// Crease angles for smoothing: the largest angle below which a mesh or a
// tree of curves stays smooth everywhere, and whether a crease angle breaks
// every edge of a mesh or none.
#include <algorithm>

#include "geokern/attributes.h"
#include "geokern/measures.h"
#include "geokern/memory.h"
#include "geokern/objnormals.h"
#include "geokern/topology.h"
#include "quadsmooth_internal.h"

namespace {

// Kept below the sharpest angle found, and again per group level.
constexpr double kAngleMargin = 0.1;
constexpr uint32_t kSmoothAngleType = fourcc("asmo");
constexpr uint32_t kGeneralClass = fourcc("GENE");

// The mesh's unit facet normals: its 'smnf' stamp when it holds one per
// facet, else computed into *own (the caller frees it).
const POINT3D* facetNormals(REP3D* mesh, POINT3D** own) {
  *own = nullptr;
  if (const POINT3D* kept = geokern::topoParam<POINT3D>(mesh, geokern::kFacetNormals, mesh->numFacets)) return kept;
  return *own = dataComputeFacetNormals(mesh, false);
}

// Smallest angle at the inner points of a point list, from pi.
double sharpestTurn(const REP3D* r) {
  double smallest = kPi;
  for (int i = 1; i + 1 < r->numPts; ++i) {
    POINT3D toPrev, toNext;
    Sub3D(&toPrev, &r->points[i - 1], &r->points[i]);
    Sub3D(&toNext, &r->points[i + 1], &r->points[i]);
    smallest = std::min(smallest, RAngle(&toPrev, &toNext));
  }
  return smallest;
}

// Groups and objects with points take part in a group's minimum.
bool hasAngle(const GEN3D* obj) { return geokern::isGroup(obj) || geokern::isRep(obj); }

}  // namespace

double Get_angle_optimum(REP3D* mesh) {
  if (!geokern::isShape(mesh) || mesh->numFacets <= 0 || !geokern::edgesInRange(mesh)) return 0;
  POINT3D* own = nullptr;
  const POINT3D* normals = facetNormals(mesh, &own);
  const TOPOLOGY* t = normals ? GetTopologyREP3D(mesh, kTopoEdgeFacets) : nullptr;
  double largest = 0;
  for (int e = 0; t && e < mesh->numEdges; ++e) {
    const int* row = t->edgeFacets[e];
    if (row[0] != 2) continue;
    const POINT3D& a = normals[row[1]];
    const POINT3D& b = normals[row[2]];
    if (geokern::carriesNoNormal(a) || geokern::carriesNoNormal(b)) continue;
    largest = std::max(largest, RAngle(&a, &b));
  }
  Free(own);
  if (largest == 0) return 0;
  return std::max(0.0, kPi - (largest + kAngleMargin));
}

double Get_angle_optimum_curve(GEN3D* tree, int) {
  if (geokern::isGroup(tree)) {
    double smallest = kPi;
    bool any = false;
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next)
      if (hasAngle(c)) {
        smallest = std::min(smallest, Get_angle_optimum_curve(c, 0));
        any = true;
      }
    return any ? smallest - kAngleMargin : 0;
  }
  if (!geokern::isRep(tree) || !geokern::asRep(tree)->points) return 0;
  return sharpestTurn(geokern::asRep(tree)) - kAngleMargin;
}

void Smooth_angle(REP3D* mesh, double angle, char* allBroken, char* noneBroken) {
  char all = 0, none = 1;
  if (geokern::isShape(mesh) && geokern::edgesInRange(mesh) && mesh->numEdges > 0) {
    if (ATTR_CHUNK* chunk = attrGetAttribute_GEN3D(mesh, kAttrStampClass, kAttrStampName)) {
      // A scalar attribute holds a 32-bit float.
      float kept = float(angle);
      attrUpdtAttributeValue(chunk, kSmoothAngleType, kGeneralClass, &kept);
      angle = kept;
      Free(chunk);
    }
    POINT3D* normals = mesh->numFacets > 0 ? dataComputeFacetNormals(mesh, false) : nullptr;
    int broken = 0;
    if (normals || mesh->numFacets == 0)
      for (int e = 0; e < mesh->numEdges; ++e) broken += BrokenAngleREP3D(mesh, e, angle, normals) != 0;
    Free(normals);
    all = broken == mesh->numEdges ? 1 : 0;
    none = broken == 0 ? 1 : 0;
  }
  if (allBroken) *allBroken = all;
  if (noneBroken) *noneBroken = none;
}
