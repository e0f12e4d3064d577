// Ruled solids for punching: a tool curve swept straight along its punch
// direction by a path long enough to carry it through the target, and the
// union of those solids for a group of tools.
#include <algorithm>
#include <cmath>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/meshbool.h"
#include "geokern/meshedit.h"
#include "geokern/move.h"
#include "geokern/normals.h"
#include "geokern/objgeom.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/punch.h"
#include "geokern/smooth.h"
#include "geokern/sweep.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "layer_foundation.h"
#include "layer_model.h"

namespace {

// Both ends of the swept tool are capped.
constexpr int kCapBothEnds = 6;
constexpr double kNoProgressiveScale = 1.0;
// Each solid grows by this share of its base length per solid built before
// it in the same call, so that united solids never share their end faces.
constexpr double kGrowthPerSolid = 0.05;
constexpr int kUnionOp = 0;

bool refuse(const char* why) {
  geokern::setLastError("Boolean_ruled_prepare", why);
  return false;
}

// The direction of a line: from the current view's working plane, or from
// the eye toward the target's centre.
bool viewDirection(const POINT3D& targetCentre, POINT3D* d) {
  if (!GET_VIEW()) return refuse("a line needs a current view");
  switch (winGetPlane()) {
    case kPlaneXY: *d = POINT3D{0, 0, 1}; return true;
    case kPlaneXZ: *d = POINT3D{0, 1, 0}; return true;
    case kPlaneYZ: *d = POINT3D{1, 0, 0}; return true;
    default: break;
  }
  const POINT3D* eye = winGetEye();
  if (!eye) return refuse("a line needs a current view");
  const double x = double(targetCentre.x) - eye->x, y = double(targetCentre.y) - eye->y,
               z = double(targetCentre.z) - eye->z;
  const double len = std::sqrt(x * x + y * y + z * z);
  if (len < kEpsilon) return refuse("the eye is on the target's centre");
  *d = POINT3D{float(x / len), float(y / len), float(z / len)};
  return true;
}

// The polygon normal of a tool of more than two points that are not all on
// one line; a line's direction otherwise.
bool punchDirection(const REP3D* tool, const POINT3D& targetCentre, POINT3D* d) {
  if (tool->numPts > 2) {
    Normale_liste(d, tool->points, tool->numPts);
    if (!geokern::unusableNormal(*d)) return true;
  }
  return viewDirection(targetCentre, d);
}

POINT3D along(const POINT3D& p, const POINT3D& d, double t) {
  return POINT3D{float(p.x + t * d.x), float(p.y + t * d.y), float(p.z + t * d.z)};
}

struct Target {
  const BOX* box;
  POINT3D centre;
};

GEN3D* toolSolid(GEN3D* tool, const Target& target, int* built) {
  REP3D* src = geokern::asRep(tool);
  if (!src->points || src->numPts < 2) return refuse("a tool needs two points"), nullptr;
  POINT3D d;
  if (!punchDirection(src, target.centre, &d)) return nullptr;
  GEN3D* copy = geokern::detachedCopy(tool);
  Libere_nurbs(copy);
  Update_Box_GEN3D(copy);
  if (IntersectBox(&copy->box, target.box)) {
    const BOX& b = *target.box;
    const double reach = 2 * std::max({b.xmax - b.xmin, b.ymax - b.ymin, b.zmax - b.zmin});
    POINT3D delta = along(POINT3D{0, 0, 0}, d, reach);
    Move_GEN3D(copy, &delta);
  }
  POINT3D c;
  GC_GEN3D(&c, copy);
  const POINT3D& tc = target.centre;
  double s = 2 * Distance3D(&c, &tc) * (1 + kGrowthPerSolid * (*built)++);
  if (double(d.x) * (tc.x - c.x) + double(d.y) * (tc.y - c.y) + double(d.z) * (tc.z - c.z) < 0) s = -s;
  if (std::fabs(s) < kEpsilon) {
    Free_GEN3D(copy);
    return refuse("the tool stands on the target's centre"), nullptr;
  }
  const POINT3D m = along(c, d, s / 2);
  const POINT3D ends[2] = {along(m, d, -s), along(m, d, s)};
  GEN3D* path = Cree_forme_courbe(ends, 2, 1);
  GEN3D* solid = Sweep_GEN3D(copy, path, kSweepTranslate, kNoProgressiveScale, kCapBothEnds, 0);
  Free_GEN3D(copy);
  Free_GEN3D(path);
  if (!solid) refuse("the tool cannot be swept");
  return solid;
}

GEN3D* solidOf(GEN3D* tool, const Target& target, int* built);

// The union of the members' solids, in member order.
GEN3D* groupSolid(GEN3D* group, const Target& target, int* built) {
  ARRAY solids = nullptr;
  for (GEN3D* m = geokern::asGroup(group)->child; m; m = m->next)
    if (GEN3D* s = solidOf(m, target, built)) solids = arrayAddEntry(solids, s);
  const int n = arraySize(solids);
  if (n == 0) return refuse("no tool of the group gives a solid"), nullptr;
  GEN3D* first = static_cast<GEN3D*>(solids[0]);
  GEN3D* acc = first;
  for (int i = 1; i < n; ++i) {
    GEN3D* u = boolGEN3DwithGEN3D2(acc, static_cast<GEN3D*>(solids[i]), kUnionOp);
    if (!u) continue;
    if (acc != first) Free_GEN3D(acc);
    acc = u;
  }
  if (n > 1 && acc == first) acc = geokern::detachedCopy(first);
  for (int i = 0; i < n; ++i)
    if (solids[i] != acc) Free_GEN3D(static_cast<GEN3D*>(solids[i]));
  Free(solids);
  return acc;
}

GEN3D* solidOf(GEN3D* tool, const Target& target, int* built) {
  if (geokern::isGroup(tool)) return groupSolid(tool, target, built);
  if (!geokern::isCurve(tool)) return refuse("a tool is a curve or a group of curves"), nullptr;
  return toolSolid(tool, target, built);
}

}  // namespace

GEN3D* Boolean_ruled_prepare(GEN3D* tool, const BOX* targetBox, const POINT3D* targetCentre) {
  if (!tool || !targetBox || !targetCentre) return refuse("a tool and a target are needed"), nullptr;
  int built = 0;
  return solidOf(tool, Target{targetBox, *targetCentre}, &built);
}
