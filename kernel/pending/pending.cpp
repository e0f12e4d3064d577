// Kernel entry points that callers already need but whose family is not
// built yet.
//
// Rule of this file: each entry sets the last error and answers failure.
// Where its contract leaves the given objects untouched (re-evaluating NURBS
// on a tree that holds none, say), it succeeds for those and fails only on
// the kinds it cannot handle yet.  Nothing elsewhere may fake a result, and
// this file only shrinks: the change that builds a function deletes its
// entry here.
#include <cmath>
#include <cstdio>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/control.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/normals.h"
#include "geokern/nurbs.h"
#include "geokern/orient.h"
#include "geokern/smooth.h"
#include "geokern/vecmath.h"

namespace {

void notBuilt(const char* function) {
  char text[128];
  std::snprintf(text, sizeof text, "%s is not available yet", function);
  errSetStrError(text);
}

}  // namespace

// ---- Control objects -----------------------------------------------------------

void FreeCtrlGEN3D(GEN3D*) { notBuilt("FreeCtrlGEN3D"); }

void CopyCtrlInfos(GEN3D* source, GEN3D*) {
  if (source && (source->status & kCtrlModes)) notBuilt("CopyCtrlInfos");
}

uint32_t UpdateGEN3DByCtrl(GEN3D*, uint32_t) {
  notBuilt("UpdateGEN3DByCtrl");
  return 0;
}

// Only spots, cameras, groups, NURBS-backed and controlled objects change.
void SetCtrlModeGEN3D(GEN3D* tree, bool, uint32_t) {
  constexpr uint32_t kSwitched = kKindSpot | kKindCamera | kKindGroup | kStatusNurbs | kCtrlModes;
  if (tree && (tree->status & kSwitched)) notBuilt("SetCtrlModeGEN3D");
}

// ---- Smoothing ---------------------------------------------------------------------

GEN3D* NewMeshSmoothREP3D(GEN3D*, uint32_t, int, int, int) {
  notBuilt("NewMeshSmoothREP3D");
  return nullptr;
}

void FreeSmoothCacheGEN3D(GEN3D* tree) {
  if (dataGroupHasSmoothInfos(tree)) notBuilt("FreeSmoothCacheGEN3D");
}

// ---- Mesh editing --------------------------------------------------------------------

void KillFacetsREP3D(GEN3D*, int**, int) { notBuilt("KillFacetsREP3D"); }

// ---- Object bounds ---------------------------------------------------------------------

POINT3D* GC_Group_GEN3D(POINT3D*, GEN3D**, int) {
  notBuilt("GC_Group_GEN3D");
  return nullptr;
}

// ---- Orientation -----------------------------------------------------------------

// A list whose normal already points to +Z is left as it is; turning one
// that does not is not built yet.
int Placer_liste_planXY(POINT3D* points, int n) {
  constexpr double kUp = 50.0;
  POINT3D normal;
  Normale_liste(&normal, points, n);
  if (std::fabs(kUp * normal.y) < kEpsilon && std::fabs(kUp * normal.x) < kEpsilon && normal.z > 0) return 0;
  notBuilt("Placer_liste_planXY");
  return 0;
}

// ---- NURBS control points -------------------------------------------------------

// Objects that are not NURBS-backed and open curves have no coincident
// control points to bring along.
void Update_NURBS_Selection(GEN3D* obj, int) {
  if (!obj || !(obj->status & kStatusNurbs)) return;
  if ((obj->status & kKindCurve) && (obj->status & kStatusOpen)) return;
  notBuilt("Update_NURBS_Selection");
}
