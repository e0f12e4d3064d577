// Extrusion along a path.  The path is first carried onto the profile (at
// an anchor, a common point, or the foot of its nearest vertex on a profile
// edge line); then one copy of the profile is laid at every path point,
// slid along the profile's axis to the path's level, scaled about its path
// point by how far that point lies from the axis compared with the contact
// point, and the copies are skinned.  A derived extrusion keeps the profile
// and the placed path as its control object.
#include <cmath>

#include "geokern/bounds.h"
#include "geokern/control.h"
#include "geokern/curvecut.h"
#include "geokern/extrude.h"
#include "geokern/geom3d.h"
#include "geokern/measures.h"
#include "geokern/move.h"
#include "geokern/nurbs.h"
#include "geokern/objgeom.h"
#include "geokern/occuraddr.h"
#include "geokern/patch.h"
#include "geokern/projection.h"
#include "geokern/query.h"
#include "geokern/repeat.h"
#include "geokern/scale.h"
#include "geokern/skin.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "layer_foundation.h"
#include "layer_model.h"
#include "mesh_internal.h"

namespace {

// The profile normal used when the profile has none (a straight profile).
constexpr POINT3D kDefaultNormal{0, 1, 0};

// The placement of one Extrude_GEN3D call, read by the per-path step of
// every member of a group path: the profile's normal N and box centre G,
// and the contact point C where the path touches the profile.  Cleared when
// the call ends.
struct Placement {
  POINT3D normal;
  POINT3D centre;
  POINT3D contact;
};
Placement gPlacement;

struct PlacementScope {
  ~PlacementScope() { gPlacement = Placement{}; }
};

bool holdsNurbsCurve(GEN3D* tree) {
  return geokern::walkLeaves(tree, kSearchNoCtrl, [](GEN3D* leaf) { return geokern::isNurbsCurve(leaf); });
}

// The foot of p on the profile's axis line (through G along N).
POINT3D axisFoot(const POINT3D& p) {
  POINT3D tip, foot;
  Add3D(&tip, &gPlacement.centre, &gPlacement.normal);
  OrthoProjOnLine(&foot, &p, &gPlacement.centre, &tip);
  return foot;
}

// Calls fn(point) on every point of the tree's curves and shapes, in leaf
// order; fn answers true to stop.
template <class Fn>
void forEachLeafPoint(GEN3D* tree, Fn&& fn) {
  geokern::walkLeaves(tree, kSearchNoCtrl, [&](GEN3D* leaf) {
    REP3D* r = geokern::asRep(leaf);
    for (int i = 0; i < r->numPts; ++i)
      if (fn(r->points[i])) return true;
    return false;
  });
}

// The point nearest to p; a later one wins only when nearer by more than
// kEpsilon (strict: ties keep the first).
bool nearestPoint(GEN3D* tree, const POINT3D& p, bool byEpsilon, POINT3D* best) {
  double bestDistance = kFloatBig;
  bool found = false;
  forEachLeafPoint(tree, [&](const POINT3D& q) {
    const double d = Distance3D(&p, &q);
    if (byEpsilon ? d < bestDistance - kEpsilon : d < bestDistance) {
      bestDistance = d;
      *best = q;
      found = true;
    }
    return false;
  });
  return found;
}

void translate(GEN3D* tree, const POINT3D& to, const POINT3D& from) {
  POINT3D delta;
  Sub3D(&delta, &to, &from);
  Move_GEN3D(tree, &delta);
}

// The path vertex numbered index in some member of the path that lies on
// the common point.
bool commonPathVertex(GEN3D* path, int index, const POINT3D& common, POINT3D* vertex) {
  bool found = false;
  geokern::walkLeaves(path, kSearchNoCtrl, [&](GEN3D* leaf) {
    REP3D* r = geokern::asRep(leaf);
    if (index < 0 || index >= r->numPts || !Egal_POINT3D(&r->points[index], &common)) return false;
    *vertex = r->points[index];
    found = true;
    return true;
  });
  return found;
}

// Without a common point: the foot of a path vertex on a profile edge line,
// the pair nearest to each other.
bool nearestFoot(GEN3D* profile, GEN3D* path, POINT3D* contact, POINT3D* vertex) {
  double best = kFloatBig;
  bool found = false;
  forEachLeafPoint(path, [&](const POINT3D& v) {
    geokern::walkLeaves(profile, kSearchNoCtrl, [&](GEN3D* leaf) {
      REP3D* r = geokern::asRep(leaf);
      for (int e = 0; e < r->numEdges; ++e) {
        const POINT3D& a = r->points[r->edges[e].first];
        const POINT3D& b = r->points[r->edges[e].second];
        if (Egal_POINT3D(&a, &b)) continue;
        POINT3D foot;
        OrthoProjOnLine(&foot, &v, &a, &b);
        const double d = Distance3D(&foot, &v);
        if (d < best - kEpsilon) {
          best = d;
          *contact = foot;
          *vertex = v;
          found = true;
        }
      }
      return false;
    });
    return false;
  });
  return found;
}

// Carries the path onto the profile and sets the contact point; false when
// the path and the profile have nothing to meet at.
bool placePath(GEN3D* profile, GEN3D* path, const POINT3D* anchor) {
  POINT3D vertex;
  if (anchor) {
    if (!nearestPoint(path, *anchor, false, &vertex)) return false;
    if (Distance3D(&vertex, anchor) >= kEpsilon) {
      gPlacement.contact = *anchor;
      translate(path, *anchor, vertex);
      return true;
    }
    // The anchor lies on a path vertex: that vertex goes onto the profile.
    if (!nearestPoint(profile, *anchor, true, &gPlacement.contact)) return false;
    translate(path, gPlacement.contact, *anchor);
    return true;
  }
  int ia = -1, ib = -1;
  if (const POINT3D* common = CommonPtGEN3D(profile, path, &ia, &ib)) {
    gPlacement.contact = *common;
    if (commonPathVertex(path, ib, *common, &vertex)) translate(path, *common, vertex);
    return true;
  }
  if (!nearestFoot(profile, path, &gPlacement.contact, &vertex)) return false;
  translate(path, gPlacement.contact, vertex);
  return true;
}

GEN3D* extrudeAlongCurve(GEN3D* profile, REP3D* path, int mode);

// The patch over the control polygons of a NURBS profile and path.
GEN3D* nurbsExtrusion(GEN3D* profile, GEN3D* path) {
  GEN3D* polyProfile = Poly_Ctrl(profile);
  GEN3D* polyPath = polyProfile ? Poly_Ctrl(path) : nullptr;
  GEN3D* grid = polyPath && geokern::isCurve(polyPath) ? extrudeAlongCurve(polyProfile, geokern::asRep(polyPath), 0) : nullptr;
  GEN3D* patch = grid ? Creer_Extrusion_Patch(profile, path, grid) : nullptr;
  if (patch) patch->status = (patch->status & ~kStatusOpen) | (profile->status & kStatusOpen);
  Free_GEN3D(grid);
  Free_GEN3D(polyPath);
  Free_GEN3D(polyProfile);
  return patch;
}

// Takes the copies out of the placement's result: one per path point.
ARRAY takeCopies(GEN3D* placed, int count) {
  if (count == 1) return arrayAddEntry(nullptr, placed);
  ARRAY copies = Ungroup_GEN3D(placed, false);
  geokern::asGroup(placed)->child = nullptr;
  Free_GEN3D(placed);
  for (int i = 0; i < arraySize(copies); ++i) static_cast<GEN3D*>(copies[i])->next = nullptr;
  return copies;
}

// Every column skinned on its own; a column of NURBS curves gives the patch
// of its profile member.
GEN3D* skinColumnsApart(GEN3D* columns, GEN3D* profile, REP3D* path, int capMode, int members) {
  ARRAY results = nullptr;
  for (int k = 0; k < members; ++k) {
    GEN3D* column = members == 1 ? columns : nullptr;
    int i = 0;
    for (GEN3D* c = members > 1 ? geokern::firstChild(columns) : nullptr; c && !column; c = c->next, ++i)
      if (i == k) column = c;
    if (!column) continue;
    GEN3D* skin = nullptr;
    if (holdsNurbsCurve(column)) {
      skin = nurbsExtrusion(ShapeAtIndex(profile, k), path);
    } else {
      GEN3D* next = column->next;
      column->next = nullptr;
      GROUP3D* holder = geokern::asGroup(Init_GEN3D(kKindGroup, nullptr));
      holder->child = column;
      char orientation = 0;
      skin = Geode_GEN3D(holder, capMode, &orientation);
      holder->child = nullptr;
      Free_GEN3D(holder);
      column->next = next;
    }
    if (skin) results = arrayAddEntry(results, skin);
  }
  GEN3D* result = results ? Group_GEN3D(results, false) : nullptr;
  Free(results);
  return result;
}

// The per-path step: copies of the profile at every path point, scaled by
// their distance from the profile's axis, skinned.
GEN3D* extrudeAlongCurve(GEN3D* profile, REP3D* path, int mode) {
  if (!geokern::isCurve(path) || path->numPts < 1) return nullptr;
  const int capMode = mode | ((path->status & kStatusOpen) ? kSkinOpenAcross : 0);
  POINT3D d;
  Sub3D(&d, &gPlacement.contact, &gPlacement.centre);
  const double reach = Norme_POINT3D(&d);
  if (reach < kEpsilon) {
    errSetError(kExtrudeAtCentreMessage);
    return nullptr;
  }
  if (geokern::isNurbsCurve(path) && geokern::isRep(profile) && holdsNurbsCurve(profile)) return nurbsExtrusion(profile, path);

  GEN3D* slid = geokern::detachedCopy(profile);
  Libere_occur(slid);
  const POINT3D f0 = axisFoot(path->points[0]);
  translate(slid, f0, gPlacement.centre);
  POINT3D reference, slide;
  Sub3D(&slide, &f0, &gPlacement.centre);
  Add3D(&reference, &gPlacement.contact, &slide);
  GEN3D* placed = Repeat_On_GEN3D(slid, path, &reference, 1.0, kPlaceDropCtrl);
  Free_GEN3D(slid);
  if (!placed) return nullptr;
  ARRAY copies = takeCopies(placed, path->numPts);
  const int n = arraySize(copies);
  for (int i = 0; i < n && i < path->numPts; ++i) {
    const POINT3D& p = path->points[i];
    const POINT3D foot = axisFoot(p);
    const float r = float(Distance3D(&p, &foot) / reach);
    const POINT3D factors{r, r, r};
    Expand_GEN3D(static_cast<GEN3D*>(copies[i]), &p, &factors, 0);
  }
  GEN3D* columns = LineArrayToColumnGroup(copies, n);
  Free_Array_GEN3D(copies);
  Free(copies);
  if (!columns) return nullptr;
  GEN3D* result = nullptr;
  const int members = dataGetNumShapes(profile);
  if (geokern::isNurbsCurve(path) && holdsNurbsCurve(profile)) {
    result = skinColumnsApart(columns, profile, path, capMode, members);
  } else {
    // A single column is a group of sections itself; several are a group of
    // columns.
    char orientation = 0;
    result = Geode_GEN3D(columns, capMode, &orientation);
  }
  Free_GEN3D(columns);
  return result;
}

GEN3D* extrudeAlong(GEN3D* profile, GEN3D* path, int mode) {
  if (!geokern::isGroup(path)) return geokern::isCurve(path) ? extrudeAlongCurve(profile, geokern::asRep(path), mode) : nullptr;
  ARRAY results = nullptr;
  for (GEN3D* c = geokern::asGroup(path)->child; c; c = c->next)
    if (GEN3D* r = extrudeAlong(profile, c, mode)) results = arrayAddEntry(results, r);
  GEN3D* result = results ? Group_GEN3D(results, false) : nullptr;
  Free(results);
  return result;
}

// A copy made under the current garbage set, handed over to a control link:
// its blocks leave the set.
GEN3D* untracked(GEN3D* obj) {
  garbyValidGEN3D(obj, gGarbage, nullptr);
  return obj;
}

void makeDerived(REP3D* result, GEN3D* savedProfile, GEN3D* path, const POINT3D* anchor, int mode) {
  if (geokern::isNurbsCurve(savedProfile)) Changer_Fermeture_NURBS_REP3D(geokern::asRep(savedProfile), &gPlacement.contact);
  GEN3D* parts[] = {untracked(savedProfile), untracked(path)};
  geokern::UntrackedScope scope;
  ARRAY list = ListToArray(2, reinterpret_cast<void**>(parts));
  result->ctrl = Group_GEN3D(list, false);
  Free(list);
  auto* info = static_cast<EXTRUDE_INFO*>(Alloc(1, sizeof(EXTRUDE_INFO)));
  info->hasAnchor = anchor ? 1 : 0;
  if (anchor) info->anchor = *anchor;
  // The caps asked for are kept, so that regeneration caps the same ends.
  info->mode = mode & (kSkinCapFirst | kSkinCapLast);
  result->ctrlInfo = info;
  result->status |= kCtrlExtrusion;
}

}  // namespace

GEN3D* Extrude_GEN3D(GEN3D* profile, GEN3D* path, const POINT3D* anchor, int mode, bool controlled) {
  if (!profile || !path) return nullptr;
  PlacementScope scope;
  GEN3D* saved = controlled ? geokern::detachedCopy(profile) : nullptr;
  GEN3D* working = geokern::detachedCopy(profile);
  if (controlled) FreeCtrlGEN3D(working);
  GEN3D* placedPath = geokern::detachedCopy(path);
  Normale_GEN3D(&gPlacement.normal, working);
  if (geokern::isNullVector(gPlacement.normal)) gPlacement.normal = kDefaultNormal;
  GC_GEN3D(&gPlacement.centre, working);

  GEN3D* result = nullptr;
  if (placePath(working, placedPath, anchor)) {
    if (geokern::isNurbsCurve(working) && !(working->status & kStatusOpen))
      Changer_Fermeture_NURBS_REP3D(geokern::asRep(working), &gPlacement.contact);
    result = extrudeAlong(working, placedPath, mode);
  }
  Free_GEN3D(working);
  if (controlled && geokern::isRep(result)) {
    makeDerived(geokern::asRep(result), saved, placedPath, anchor, mode);
  } else {
    Free_GEN3D(saved);
    Free_GEN3D(placedPath);
  }
  return result;
}

GEN3D* AutoExtrude_GEN3D(GEN3D* shape, double length, int axis, int capped) {
  if (!shape) return nullptr;
  POINT3D vector{0, 0, 0};
  if (axis == kAxisX) vector.x = float(length);
  if (axis == kAxisY) vector.y = float(length);
  if (axis == kAxisZ) vector.z = float(length);
  POINT3D ends[2] = {shape->centre, shape->centre};
  AddSelf3D(&ends[1], &vector);
  GEN3D* path = Cree_forme_courbe(ends, 2, 1);
  GEN3D* cleaned = CleanUp_forme(shape, 2);
  GEN3D* result = nullptr;
  if (cleaned) {
    // A path starting at the centre of the profile's box would touch it
    // where the sections have no size: the centre becomes an anchor, which
    // carries the path onto the nearest profile vertex.
    POINT3D boxCentre;
    GC_GEN3D(&boxCentre, shape);
    const bool atBoxCentre = Distance3D(&boxCentre, &shape->centre) < kEpsilon;
    result = Extrude_GEN3D(cleaned, path, atBoxCentre ? &shape->centre : nullptr, capped ? kExtrudeCapped : 0, false);
  }
  Free_GEN3D(cleaned);
  Free_GEN3D(path);
  return result;
}

float Rapport_2D_3D(void) {
  VIEW3D* view = GET_VIEW();
  if (!view) return 0.0f;
  PROJ_POINT t;
  Project_POINT3D(&t, &view->target);
  const int target[2] = {t.x, t.y};
  const int screen[2] = {int(view->viewportRight), int(view->viewportBottom / 2)};
  POINT3D w;
  if (view->vertical) Inverse_ptY(&w, screen[0], screen[1], view->target.y);
  else if (view->front) Inverse_ptZ(&w, screen[0], screen[1], view->target.z);
  else Inverse_ptX(&w, screen[0], screen[1], view->target.x);
  const double pixels = Distance2D(target, screen);
  if (pixels <= 0) return 0.0f;
  return float(Distance3D(&view->target, &w) / pixels);
}
