// Helpers shared by the sources that measure and move whole objects.
#pragma once

#include <cmath>
#include <cstdint>

#include "geokern/meshedit.h"
#include "geokern/occuraddr.h"
#include "geokern/smooth.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "model_internal.h"

namespace geokern {


inline POINT3D boxCentre(const BOX& b) {
  return POINT3D{float((double(b.xmin) + b.xmax) / 2), float((double(b.ymin) + b.ymax) / 2),
                 float((double(b.zmin) + b.zmax) / 2)};
}

// The quad smoothing's record keeps four poles per control edge.
constexpr int kPolesPerEdge = 4;

// Calls points(POINT3D*, int n) on each block of points the control record
// of a controlled curve or shape keeps besides its control object (the
// extrusion anchor, the skinning section points, the poles of the quad
// smoothing's control edges).  Answers whether the control object also
// keeps quad-smoothing normals (a shape whose control is a mesh).
template <class Points>
bool forEachControlRecordBlock(REP3D* rep, Points points) {
  if (!rep->ctrlInfo) return false;
  const uint32_t mode = rep->status & kCtrlModes;
  if (mode & kCtrlExtrusion) {
    auto* info = static_cast<EXTRUDE_INFO*>(rep->ctrlInfo);
    if (info->hasAnchor) points(&info->anchor, 1);
  } else if (mode & kCtrlSkinning) {
    auto* info = static_cast<GEODE_INFO*>(rep->ctrlInfo);
    if (info->sectionPoints && info->sectionCount > 0) points(info->sectionPoints, info->sectionCount);
  } else if (mode & kCtrlSmoothing) {
    auto* info = static_cast<SMOOTHING*>(rep->ctrlInfo);
    if (!(info->scheme & kSchemeQuad) || !isRep(rep->ctrl)) return false;
    if (info->poles)
      for (int e = 0; e < asRep(rep->ctrl)->numEdges; ++e)
        if (info->poles[e].index != kNoPoleIndex && info->poles[e].poles) points(info->poles[e].poles, kPolesPerEdge);
    return isShape(rep);
  }
  return false;
}

// Calls point(POINT3D*) on each NURBS control point of a NURBS-backed
// object: they are addressed in control-point mode with any control mode
// hidden, and both come back as they were.
template <class Point>
void forEachNurbsControlPoint(GEN3D* node, Point point) {
  const uint32_t saved = node->status & (kStatusCtrlPoints | kCtrlModes);
  node->status = (node->status & ~kCtrlModes) | kStatusCtrlPoints;
  const int n = occurGetMaxPoint(node);
  for (int i = 0; i < n; ++i)
    if (POINT3D* p = occurGetPoint(node, i)) point(p);
  node->status = (node->status & ~(kStatusCtrlPoints | kCtrlModes)) | saved;
}

}  // namespace geokern
