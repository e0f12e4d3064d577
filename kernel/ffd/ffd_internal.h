// Shared pieces of the deformation code: the walk over a tree's deformable
// objects, lattice addressing and the breakpoint search of the volume
// inversion.
#pragma once

#include "geokern/ffd.h"
#include "geokern/object.h"

namespace geokern::ffd {

inline bool isRepKind(const GEN3D* obj) { return obj->status & (kKindCurve | kKindShape); }

// Calls f(REP3D*) on every curve and shape whose points are deformable,
// depth first in child order; an object in control-point mode under a
// control mode (not NURBS-backed) stands aside for its control tree.
template <class F>
void forEachDeformable(GEN3D* node, F&& f) {
  if (!node) return;
  if (node->status & kKindGroup) {
    for (GEN3D* c = static_cast<GROUP3D*>(node)->child; c; c = c->next) forEachDeformable(c, f);
    return;
  }
  if (!isRepKind(node)) return;
  auto* rep = static_cast<REP3D*>(node);
  if ((node->status & kStatusCtrlPoints) && !(node->status & kStatusNurbs) && rep->ctrl) {
    forEachDeformable(rep->ctrl, f);
    return;
  }
  f(rep);
}

// Lattice indices of a flattened volume index (k fastest).
struct VolumeIndex {
  int i, j, k;
};
inline VolumeIndex volumeIndex(const PATCH3* vol, int index) {
  const int plane = vol->numPtsV * vol->numPtsW;
  return {index / plane, (index % plane) / vol->numPtsW, index % vol->numPtsW};
}
inline int volumeCount(const PATCH3* vol) { return vol->numPtsU * vol->numPtsV * vol->numPtsW; }
inline int patchCount(const PATCH_NURBS* p) { return p->numPtsU * p->numPtsV; }

// The interval of x in the breakpoint table t[0 .. count - 1] (count >= 2):
// 0 .. count - 2; a value on an inner breakpoint falls in the lower one.
int breakInterval(const double* t, int count, double x);

// A volume lattice with clamped integer knots and zero points, and its
// release (null ignored).
PATCH3* newVolume(const int degrees[3], const int counts[3]);
void freeVolume(PATCH3* vol);

}  // namespace geokern::ffd
