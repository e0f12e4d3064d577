// Helpers shared by the mesh-editing sources: the object model's kind tests
// and tree walks, and the extra points that control records carry.
#pragma once

#include "geokern/invert.h"
#include "geokern/meshedit.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "layer_model.h"

namespace geokern {

// Turns every facet of the shape over.
inline void invertAllFacets(REP3D* shape) {
  forEachFacetOf(shape, [&](int f, int at, const int*, int) { InvertFacetREP3D(shape, shape->facets + at, f); });
}

inline bool isQuadSmoothed(const GEN3D* obj) {
  return isRep(obj) && (obj->status & kCtrlSmoothing) && static_cast<const REP3D*>(obj)->ctrlInfo &&
         (static_cast<const SMOOTHING*>(static_cast<const REP3D*>(obj)->ctrlInfo)->scheme & kSchemeQuad);
}

// Calls fn(points, n) on each run of points that a controlled object's
// record holds besides its control object: the extrusion anchor when it
// has one, the skin section points, the four poles of every control edge of
// a quad-smoothed object that carries a curve.
template <class Fn>
void forEachCtrlRecordRun(REP3D* obj, Fn&& fn) {
  if (!obj->ctrlInfo) return;
  if (obj->status & kCtrlExtrusion) {
    auto* info = static_cast<EXTRUDE_INFO*>(obj->ctrlInfo);
    if (info->hasAnchor) fn(&info->anchor, 1);
  } else if (obj->status & kCtrlSkinning) {
    auto* info = static_cast<GEODE_INFO*>(obj->ctrlInfo);
    if (info->sectionPoints) fn(info->sectionPoints, info->sectionCount);
  } else if (isQuadSmoothed(obj)) {
    auto* info = static_cast<SMOOTHING*>(obj->ctrlInfo);
    const int edges = isRep(obj->ctrl) ? asRep(obj->ctrl)->numEdges : 0;
    if (!info->poles) return;
    for (int e = 0; e < edges; ++e)
      if (info->poles[e].index != kNoPoleIndex && info->poles[e].poles) fn(info->poles[e].poles, 4);
  }
}

// Calls fn(point) on each selected addressable point of a node; a curve or
// shape without a selected point is passed over whole.
template <class Fn>
void forEachSelectedPoint(GEN3D* node, Fn&& fn) {
  if (isRep(node) && !HasSelectedOccur(&asRep(node)->ptOccur)) return;
  const int n = occurGetMaxPoint(node);
  for (int i = 0; i < n; ++i)
    if (occurIsPtOccur(node, i)) fn(occurGetPoint(node, i));
}

// Calls fn(point) on each addressable point of a NURBS-backed object, light
// or camera.  Control-point mode is switched on for the walk (so that a
// NURBS object shows its control net) and the status word given back as it
// was; with ownNet, a NURBS object's control modes are also switched off
// for the walk, so that a controlled one shows its own net, not its
// control tree.
template <class Fn>
void forEachAddressablePoint(GEN3D* node, bool ownNet, Fn&& fn) {
  const uint32_t modes = ownNet && (node->status & kStatusNurbs) ? node->status & kCtrlModes : 0;
  const bool setCtrlPoints = !(node->status & kStatusCtrlPoints);
  if (modes) dataSetGEN3DStatus(node, modes, false);
  if (setCtrlPoints) dataSetGEN3DStatus(node, kStatusCtrlPoints, true);
  const int n = occurGetMaxPoint(node);
  for (int i = 0; i < n; ++i) fn(occurGetPoint(node, i));
  if (setCtrlPoints) dataSetGEN3DStatus(node, kStatusCtrlPoints, false);
  if (modes) dataSetGEN3DStatus(node, modes, true);
}

}  // namespace geokern
