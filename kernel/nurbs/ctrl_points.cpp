// Control points of NURBS-backed curves and shapes, addressed by their
// control-point number.
#include "geokern/nurbs.h"
#include "geokern/object.h"

POINT3D* GetCtrlPtREP3D(GEN3D* obj, int k) {
  if (!obj || !(obj->status & kStatusNurbs)) return nullptr;
  void* record = static_cast<REP3D*>(obj)->nurbs;
  if (!record) return nullptr;
  if (obj->status & kKindCurve) return &static_cast<NURBS*>(record)->ctrlPts[k];
  if (!(obj->status & kKindShape)) return nullptr;
  // The u index runs fastest.
  auto* patch = static_cast<PATCH_NURBS*>(record);
  return &patch->ctrlPts[k % patch->numPtsU][k / patch->numPtsU];
}
