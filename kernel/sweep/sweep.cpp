// Sweep along a path.  The path is started at the profile (restarted at the
// point they share, or reversed so that it leaves from the profile's end),
// one copy of the profile is laid at every path point (translated, or
// turned to follow the path), each copy is scaled about its path point by
// the path's slice factors, and the copies are skinned.  On a closed path
// the band that closes the skin can be re-aligned, since frames carried
// round a loop may bring the last section back turned against the first.
// A derived sweep keeps copies of the profile and the path as its control
// object and is regenerated from them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/control.h"
#include "geokern/curvecut.h"
#include "geokern/group.h"
#include "geokern/invert.h"
#include "geokern/meshedit.h"
#include "geokern/nurbs.h"
#include "geokern/objgeom.h"
#include "geokern/objnormals.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/orientcopy.h"
#include "geokern/patch.h"
#include "geokern/query.h"
#include "geokern/repeat.h"
#include "geokern/scale.h"
#include "geokern/skin.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "geokern/sweep.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_model.h"
#include "sweep_internal.h"

namespace {

// Low byte of the flags: what the sweep of control polygons passes on.
constexpr int kFlagsLowByte = 0xff;

// One Sweep_GEN3D call, shared by the members of a group path.
struct SweepCall {
  GEN3D* profile;
  int flags;
  double scale;
  int capMode;
  int option;
  int index;      // path point the profile touches, -1 when none
  POINT3D ref;    // where the profile touches the path
};

bool holdsNurbsCurve(GEN3D* tree) {
  return geokern::walkLeaves(tree, kSearchNoCtrl, [](GEN3D* leaf) { return geokern::isNurbsCurve(leaf); });
}

struct ObjectOwner {
  GEN3D* obj;
  ~ObjectOwner() { Free_GEN3D(obj); }
};

// Starts the path copy at the profile; returns the index of the path point
// the profile touches afterwards (-1 when none).
int startAtProfile(REP3D* path, const SweepCall& c) {
  const int n = path->numPts;
  int k = c.index < n ? c.index : -1;
  const bool open = path->status & kStatusOpen;
  if (k > 0) {
    if (!open) {
      if (path->status & kStatusNurbs) {
        Changer_Fermeture_NURBS_REP3D(path, &c.ref);
      } else {
        Change_ordre(path, k);
        Cree_aretes_courbe(path);
      }
      return 0;
    }
    Inverser_courbe(path);
    return n - 1 - k;
  }
  if (k < 0) {
    POINT3D centre;
    GC_GEN3D(&centre, c.profile);
    if (Distance3D(&path->points[n - 1], &centre) < Distance3D(&path->points[0], &centre)) Inverser_courbe(path);
  }
  return k;
}

// dst takes the geometry of src, its copy: point coordinates of polylines
// and meshes, control points of NURBS objects, through the control objects
// of derived objects, member by member for groups.
void takeGeometry(GEN3D* dst, GEN3D* src) {
  if (!dst || !src) return;
  if (geokern::isGroup(dst) && geokern::isGroup(src)) {
    for (GEN3D *d = geokern::asGroup(dst)->child, *s = geokern::asGroup(src)->child; d && s; d = d->next, s = s->next)
      takeGeometry(d, s);
    return;
  }
  if (!geokern::isRep(dst) || !geokern::isRep(src)) return;
  REP3D* d = geokern::asRep(dst);
  REP3D* s = geokern::asRep(src);
  if ((dst->status & kCtrlModes) && d->ctrl && s->ctrl) {
    takeGeometry(d->ctrl, s->ctrl);
    return;
  }
  if ((dst->status & kStatusNurbs) && d->nurbs && s->nurbs) {
    if (dst->status & kKindCurve) {
      auto* dn = static_cast<NURBS*>(d->nurbs);
      auto* sn = static_cast<NURBS*>(s->nurbs);
      if (dn->numPts == sn->numPts) std::copy(sn->ctrlPts, sn->ctrlPts + sn->numPts, dn->ctrlPts);
    } else {
      auto* dn = static_cast<PATCH_NURBS*>(d->nurbs);
      auto* sn = static_cast<PATCH_NURBS*>(s->nurbs);
      // Each row table points into one block of numPtsU x numPtsV points.
      if (dn->numPtsU == sn->numPtsU && dn->numPtsV == sn->numPtsV)
        std::copy(sn->ctrlPts[0], sn->ctrlPts[0] + sn->numPtsU * sn->numPtsV, dn->ctrlPts[0]);
    }
    Update_Forme_Topo_Diff(dst);
    return;
  }
  if (d->numPts == s->numPts && d->points && s->points) {
    std::copy(s->points, s->points + s->numPts, d->points);
    Update_Box_GEN3D(dst);
  }
}

// Scales copy i about path point i by the i-th slice factor; a stamp
// shorter than the path (left stale by an edit of the path) scales the
// copies past its end by 1.
void scaleSlices(const std::vector<GEN3D*>& copies, REP3D* path) {
  const STAMP* stamp = stampFind(path, kSlicesScalingClass, kSlicesScalingName);
  if (!stamp) return;
  const auto* factors = reinterpret_cast<const double*>(stamp->data);
  const int n = std::min({int(copies.size()), path->numPts, stamp->size / int(sizeof(double))});
  for (int i = 0; i < n; ++i) {
    const float f = float(factors[i]);
    const POINT3D by{f, f, f};
    Expand_GEN3D(copies[size_t(i)], &path->points[i], &by, 0);
  }
}

GEN3D* skinGroup(GEN3D* sections, int capMode) {
  char orientation = 0;
  return Geode_GEN3D(sections, capMode, &orientation);
}

GEN3D* sweepOne(const SweepCall& c, REP3D* path);

// The patch over the control polygons of a NURBS profile and path.
GEN3D* nurbsSweep(GEN3D* profile, REP3D* path, const SweepCall& c) {
  ObjectOwner polyProfile{Poly_Ctrl(profile)};
  ObjectOwner polyPath{polyProfile.obj ? Poly_Ctrl(path) : nullptr};
  if (!geokern::isCurve(polyPath.obj)) return nullptr;
  SweepCall inner{polyProfile.obj, c.flags & kFlagsLowByte, c.scale, 0, 0, -1, {}};
  int ia = -1, ib = -1;
  if (const POINT3D* common = CommonPtGEN3D(polyProfile.obj, polyPath.obj, &ia, &ib)) {
    inner.ref = *common;
    inner.index = ib;
  } else {
    GC_GEN3D(&inner.ref, polyProfile.obj);
  }
  ObjectOwner grid{sweepOne(inner, geokern::asRep(polyPath.obj))};
  return grid.obj ? Creer_Extrusion_Patch(profile, path, grid.obj) : nullptr;
}

// A group profile holding NURBS curves on a NURBS path: each column on its
// own, a column of NURBS curves giving the patch of its profile member.
GEN3D* skinColumnsApart(GEN3D* columns, REP3D* path, const SweepCall& c, int capMode) {
  const int members = dataGetNumShapes(c.profile);
  std::vector<GEN3D*> list = members > 1 ? geokern::DetachChildren(columns) : std::vector<GEN3D*>{columns};
  ARRAY results = nullptr;
  for (int k = 0; k < int(list.size()); ++k) {
    GEN3D* column = list[size_t(k)];
    GEN3D* skin = nullptr;
    if (holdsNurbsCurve(column)) {
      skin = nurbsSweep(ShapeAtIndex(c.profile, k), path, c);
    } else {
      GROUP3D* holder = geokern::asGroup(Init_GEN3D(kKindGroup, nullptr));
      holder->child = column;
      skin = skinGroup(holder, capMode);
      holder->child = nullptr;
      Free_GEN3D(holder);
    }
    if (skin) results = arrayAddEntry(results, skin);
    if (members > 1) Free_GEN3D(column);
  }
  if (members <= 1) Free_GEN3D(columns);
  GEN3D* result = results ? Group_GEN3D(results, false) : nullptr;
  Free(results);
  return result;
}

// The copies of the profile along the path, in path order, or empty.
std::vector<GEN3D*> layCopies(const SweepCall& c, REP3D* path, int k) {
  PLACEMENT_REPORT report{};
  GEN3D* placed = nullptr;
  if (c.flags & kSweepTranslate) {
    placed = Repeat_On_Curve_REP3D(c.profile, path, &c.ref, c.scale, kPlaceDropCtrl, &report);
  } else {
    const bool regenerating = c.option & kSweepRegenerate;
    if (regenerating) UnSetCtrlModeGEN3D(c.profile, kCtrlModeCounted, false);
    placed = Orient_On_Curve_REP3D(c.profile, path, &c.ref, c.flags, 0, k, c.scale, 0, &report);
    if (regenerating) UnSetCtrlModeGEN3D(c.profile, kCtrlModeCounted, true);
    const bool bandOnly = c.flags == kSweepRelinkBand && !(path->status & kStatusOpen);
    if (regenerating && !bandOnly && geokern::isGroup(placed)) takeGeometry(c.profile, geokern::asGroup(placed)->child);
  }
  if (!geokern::isGroup(placed)) {
    Free_GEN3D(placed);
    return {};
  }
  return geokern::DetachChildren(placed);
}

GEN3D* sweepOne(const SweepCall& c, REP3D* givenPath) {
  if (!geokern::isCurve(givenPath) || givenPath->numPts < 2) return nullptr;
  ObjectOwner pathCopy{geokern::detachedCopy(givenPath)};
  REP3D* path = geokern::asRep(pathCopy.obj);
  Libere_occur(path);
  const int k = startAtProfile(path, c);
  const bool open = path->status & kStatusOpen;
  if (geokern::isNurbsCurve(path) && geokern::isRep(c.profile) && holdsNurbsCurve(c.profile)) return nurbsSweep(c.profile, path, c);

  std::vector<GEN3D*> copies = layCopies(c, path, k);
  if (copies.empty()) return nullptr;
  scaleSlices(copies, path);
  ARRAY list = nullptr;
  for (GEN3D* copy : copies) list = arrayAddEntry(list, copy);
  GEN3D* columns = LineArrayToColumnGroup(list, int(copies.size()));
  Free_Array_GEN3D(list);
  Free(list);
  if (!columns) return nullptr;
  const int capMode = c.capMode | (open ? kSkinOpenAcross : 0);
  GEN3D* result = nullptr;
  if (geokern::isNurbsCurve(path) && holdsNurbsCurve(c.profile)) {
    result = skinColumnsApart(columns, path, c, capMode);
  } else {
    result = skinGroup(columns, capMode);
    Free_GEN3D(columns);
  }
  if ((c.flags & kSweepRelinkBand) && geokern::isCurve(c.profile) && !open && geokern::isShape(result))
    geokern::RelinkClosingBand(geokern::asRep(result), geokern::asRep(c.profile), path->numPts);
  return result;
}

GEN3D* sweepAlong(const SweepCall& c, GEN3D* path) {
  if (!geokern::isGroup(path)) return geokern::isCurve(path) ? sweepOne(c, geokern::asRep(path)) : nullptr;
  ARRAY results = nullptr;
  for (GEN3D* member = geokern::asGroup(path)->child; member; member = member->next)
    if (GEN3D* r = sweepAlong(c, member)) results = arrayAddEntry(results, r);
  GEN3D* result = results ? Group_GEN3D(results, false) : nullptr;
  Free(results);
  return result;
}

// A copy handed over to a control link: its blocks leave the current
// garbage set, so that it outlives the tool that made it.
GEN3D* untrackedCopy(GEN3D* obj) {
  GEN3D* copy = geokern::detachedCopy(obj);
  garbyValidGEN3D(copy, gGarbage, nullptr);
  copy->status |= kStatusVisible;
  return copy;
}

}  // namespace

namespace geokern {

std::vector<GEN3D*> DetachChildren(GEN3D* group) {
  std::vector<GEN3D*> out;
  for (GEN3D* c = asGroup(group)->child; c;) {
    GEN3D* next = c->next;
    c->next = nullptr;
    out.push_back(c);
    c = next;
  }
  asGroup(group)->child = nullptr;
  Free_GEN3D(group);
  return out;
}

void AttachSweepControl(REP3D* result, std::initializer_list<GEN3D*> parts, const SWEEP_INFO& info) {
  std::vector<GEN3D*> copies;
  for (GEN3D* p : parts) copies.push_back(untrackedCopy(p));
  UntrackedScope scope;
  ARRAY list = ListToArray(int(copies.size()), reinterpret_cast<void**>(copies.data()));
  result->ctrl = Group_GEN3D(list, false);
  Free(list);
  auto* record = static_cast<SWEEP_INFO*>(Alloc(1, sizeof(SWEEP_INFO)));
  *record = info;
  result->ctrlInfo = record;
  result->status |= kCtrlSweep;
}

}  // namespace geokern

GEN3D* Sweep_GEN3D(GEN3D* profile, GEN3D* path, int flags, double progressiveScale, int capMode, int option) {
  if (!profile || !path) return nullptr;
  SweepCall c{profile, flags, progressiveScale, capMode, option, -1, {}};
  int ia = -1, ib = -1;
  if (const POINT3D* common = CommonPtGEN3D(profile, path, &ia, &ib)) {
    c.ref = *common;
    c.index = ib;
  } else {
    GC_GEN3D(&c.ref, profile);
  }
  GEN3D* result = sweepAlong(c, path);
  if ((option & kSweepDerived) && geokern::isRep(result)) {
    // The caps asked for are kept, so that regeneration caps the same ends.
    geokern::AttachSweepControl(geokern::asRep(result), {profile, path},
                       SWEEP_INFO{flags, 0, progressiveScale, capMode & (kSkinCapFirst | kSkinCapLast)});
  }
  return result;
}

GEN3D* AutoSweep_GEN3D(GEN3D* shape, double length, int axis, int capped) {
  if (!shape) return nullptr;
  POINT3D ends[2] = {shape->centre, shape->centre};
  if (axis == 1) ends[1].x += float(length);
  if (axis == 2) ends[1].y += float(length);
  if (axis == 3) ends[1].z += float(length);
  ObjectOwner path{Cree_forme_courbe(ends, 2, 1)};
  return Sweep_GEN3D(shape, path.obj, kSweepTranslate, 1.0, capped ? kSkinCapFirst | kSkinCapLast : 0, 0);
}

void SetSlicesScaling(GEN3D* path, const double* factors) {
  if (!path) return;
  const int n = geokern::isRep(path) ? geokern::asRep(path)->numPts : 0;
  if (n <= 0 || !factors) {
    FreeSlicesScaling(path);
    return;
  }
  stampInsert(path, kSlicesScalingClass, kSlicesScalingName, factors, n * int(sizeof(double)));
}

double* GetSlicesScaling(GEN3D* path) {
  return path ? static_cast<double*>(stampGetData(path, kSlicesScalingClass, kSlicesScalingName)) : nullptr;
}

void FreeSlicesScaling(GEN3D* path) {
  if (path) stampFree(path, kSlicesScalingClass, kSlicesScalingName);
}
