// NURBS objects made out of other objects: curves approximating the points
// of a curve, the boundary curves and the closed copy of a patch, welds of two
// curves or two patches, the extrusion patch over a control grid and the
// skin through a row of sections.  Sources are never changed; every result
// is a new object owning a new record.
#include <algorithm>
#include <vector>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/nurbs_build.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_fit.h"
#include "geokern/nurbs_patch_edit.h"
#include "geokern/patch.h"
#include "nurbs_display.h"

namespace {

REP3D* curveObject(GEN3D* obj) {
  return obj && (obj->status & kKindBits) == kKindCurve ? static_cast<REP3D*>(obj) : nullptr;
}

// Extrusion of one profile: the grid must hold exactly one point per
// control point of the patch (profile count x path count), laid out with
// the profile index fastest.
GEN3D* extrudeOne(GEN3D* profile, GEN3D* path, GEN3D* grid) {
  const NURBS* across = geokern::nurbs::curveRecord(profile);
  const NURBS* along = geokern::nurbs::curveRecord(path);
  if (!across || !along || !grid || !(grid->status & (kKindCurve | kKindShape))) return nullptr;
  const int np = across->numPts, nq = along->numPts;
  if (static_cast<REP3D*>(grid)->numPts != np * nq) return nullptr;
  POINT3D** table = REP3D_to_POINT3D(np, nq, grid);
  if (!table) return nullptr;
  PATCH_NURBS* patch = Extrude_Patch_NURBS(across, along, table);
  Free(table[0]);
  Free(table);
  return geokern::nurbs::wrapPatch(patch, static_cast<REP3D*>(profile)->uDisc, static_cast<REP3D*>(path)->uDisc);
}

}  // namespace

namespace geokern::nurbs {

GEN3D* wrapCurve(NURBS* curve, int steps) {
  if (!curve) return nullptr;
  GEN3D* obj = NURBS_2_REP3D(curve, steps, nullptr);
  if (!obj) Free_NURBS(curve);
  return obj;
}

GEN3D* wrapPatch(PATCH_NURBS* patch, int usteps, int vsteps) {
  if (!patch) return nullptr;
  GEN3D* obj = PATCH_NURBS_2_REP3D(patch, usteps, vsteps);
  if (!obj) {
    Free_Patch_NURBS(patch);
    return nullptr;
  }
  Update_Box_GEN3D(obj);
  return obj;
}

GEN3D* gatherResults(ARRAY results) {
  GEN3D* out = results ? Group_GEN3D(results, false) : nullptr;
  Free(results);
  return out;
}

}  // namespace geokern::nurbs

GEN3D* GlobalApproximation_NURBS_REP3D(GEN3D* obj, int degree, int controlPoints, int stepsPerSpan) {
  REP3D* curve = curveObject(obj);
  if (!curve || curve->numPts < 2) return nullptr;
  const int open = (curve->status & kStatusOpen) ? 1 : 0;
  return geokern::nurbs::wrapCurve(GlobalApproximationNURBS(curve->points, curve->numPts, open, degree, controlPoints),
                   stepsPerSpan);
}

ARRAY Frontieres_Patch_REP3D(REP3D* obj) {
  const PATCH_NURBS* patch = geokern::nurbs::patchRecord(obj);
  if (!patch) return nullptr;
  NURBS* sides[4] = {};
  Frontieres_Patch(patch, sides);
  GEN3D* curves[4] = {};
  bool all = true;
  for (int i = 0; i < 4; ++i) {
    // Sides 0 and 1 run along u, sides 2 and 3 along v.
    curves[i] = geokern::nurbs::wrapCurve(sides[i], i < 2 ? obj->uDisc : obj->vDisc);
    all = all && curves[i];
  }
  if (!all) {
    for (GEN3D* c : curves) Free_GEN3D(c);
    return nullptr;
  }
  ARRAY out = nullptr;
  for (GEN3D* c : curves) out = arrayAddEntry(out, c);
  return out;
}

GEN3D* Fermer_Patch_REP3D(GEN3D* obj, int side0, int side1, int side2, int side3) {
  const PATCH_NURBS* patch = geokern::nurbs::patchRecord(obj);
  if (!patch) return nullptr;
  const auto* r = static_cast<REP3D*>(obj);
  return geokern::nurbs::wrapPatch(Fermer_Patch_NURBS(patch, side0, side1, side2, side3), r->uDisc, r->vDisc);
}

GEN3D* Souder_NURBS(REP3D* a, REP3D* b) {
  const NURBS* ca = geokern::nurbs::curveRecord(a);
  const NURBS* cb = geokern::nurbs::curveRecord(b);
  if (!ca || !cb) return nullptr;
  return geokern::nurbs::wrapCurve(Concat_NURBS(ca, cb), std::max(a->uDisc, b->uDisc));
}

GEN3D* Souder_Patch_NURBS(REP3D* a, REP3D* b) {
  PATCH_NURBS* pa = geokern::nurbs::patchRecord(a);
  PATCH_NURBS* pb = geokern::nurbs::patchRecord(b);
  if (!pa || !pb) return nullptr;
  return geokern::nurbs::wrapPatch(Concat_Patch_NURBS(pa, pb), std::max(a->uDisc, b->uDisc), std::max(a->vDisc, b->vDisc));
}

GEN3D* Creer_Extrusion_Patch(GEN3D* profile, GEN3D* path, GEN3D* grid) {
  if (!profile || !grid) return nullptr;
  if (!(profile->status & kKindGroup)) return extrudeOne(profile, path, grid);
  // A group of profiles takes a group of grids, one member for each.
  if (!(grid->status & kKindGroup) || GroupSize_GEN3D(profile) != GroupSize_GEN3D(grid)) return nullptr;
  ARRAY results = nullptr;
  GEN3D* g = static_cast<GROUP3D*>(grid)->child;
  for (GEN3D* p = static_cast<GROUP3D*>(profile)->child; p && g; p = p->next, g = g->next)
    if (GEN3D* one = Creer_Extrusion_Patch(p, path, g)) results = arrayAddEntry(results, one);
  return geokern::nurbs::gatherResults(results);
}

GEN3D* Geode2_Patch_REP3D(REP3D** sections, int n, const POINT3D* seams, int degreeAcross) {
  if (!sections || n < 2) return nullptr;
  // Working copies: a polyline section becomes the degree-1 curve through
  // its points, shown with one step per span; a closed section's seam moves
  // on the copy, never on the caller's object.
  std::vector<GEN3D*> copies;
  std::vector<NURBS*> curves;
  int usteps = 1;
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    REP3D* s = sections[i];
    GEN3D* copy = nullptr;
    if (geokern::nurbs::curveRecord(s)) {
      copy = Copy_GEN3D(s);
      if (copy) copy->next = nullptr;
    } else if (curveObject(s)) {
      const char closed = (s->status & kStatusOpen) ? 0 : 1;
      copy = geokern::nurbs::wrapCurve(Polygon_2_NURBS(s->points, s->numPts, 1, closed), 1);
    }
    ok = copy != nullptr;
    if (!ok) break;
    copies.push_back(copy);
    auto* r = static_cast<REP3D*>(copy);
    if (seams && !(r->status & kStatusOpen)) Changer_Fermeture_NURBS_REP3D(r, &seams[i]);
    curves.push_back(geokern::nurbs::curveRecord(copy));
    usteps = std::max(usteps, r->uDisc);
  }
  GEN3D* out = ok ? geokern::nurbs::wrapPatch(Geode2_Patch(curves.data(), n, degreeAcross), usteps, 5) : nullptr;
  for (GEN3D* c : copies) Free_GEN3D(c);
  return out;
}
