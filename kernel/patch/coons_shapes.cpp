// Coons shapes from boundary curves: the entry that dispatches on the number
// of boundaries and sets up the Coons control mode, the four-sided surface
// (quad grid, bicubic Hermite over strips, or exact NURBS patch), the surface
// inside one closed curve, and one surface per large facet of a mesh.
//
// Four boundaries are chained c0 -> c1 -> c2 -> c3; after c2 and c3 are
// reversed, c0 and c2 are the first and last column of the grid (its rows
// run along them) and c3 and c1 its first and last row.
#include <algorithm>
#include <vector>

#include "coons_blend.h"
#include "coons_boundary.h"
#include "geokern/bounds.h"
#include "geokern/group.h"
#include "geokern/invert.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_edit.h"
#include "geokern/nurbs_refine.h"
#include "geokern/patch.h"
#include "layer_foundation.h"
#include "layer_model.h"

namespace {

constexpr int kQuadSides = 4;
// A closed polyline is cut into four pieces of at least two points.
constexpr int kMinClosedPoints = 4;
// Code 0 both ways selects the Hermite surface through strip tangents.
constexpr int kTangentCode = 0;
// Cubic blending of one surface per large facet.
constexpr int kFacetBlending = 3;

// ---- Four boundaries ------------------------------------------------------------------

// The exact NURBS patch over a chain of four NURBS curves.
GEN3D* quadNurbs(geokern::coons::Boundaries& b, int a, int bb) {
  NURBS* curves[kQuadSides] = {geokern::coons::curveRecord(b.curve(0)), geokern::coons::curveRecord(b.curve(2)), geokern::coons::curveRecord(b.curve(3)),
                               geokern::coons::curveRecord(b.curve(1))};
  return geokern::coons::patchObject(Patch_Coons(curves, a, bb), b.curve(0)->uDisc, b.curve(2)->uDisc);
}

// The Hermite tangent lists all point across their side towards increasing
// column (first and last column) or row (first and last row); a strip's
// tangents point into the surface, so those of the last column and last row
// turn round, and the reversed boundaries take their lists backwards.
void orientStripTangents(geokern::coons::Boundaries& b) {
  auto negate = [](POINT3D* t, int n) {
    for (int k = 0; k < n; ++k) t[k] = {-t[k].x, -t[k].y, -t[k].z};
  };
  auto reverse = [](POINT3D* t, int n) { std::reverse(t, t + n); };
  negate(b.tangents(1), b.points(1));
  negate(b.tangents(2), b.points(2));
  reverse(b.tangents(2), b.points(2));
  reverse(b.tangents(3), b.points(3));
}

GEN3D* quadGrid(geokern::coons::Boundaries& b, int a, int bb) {
  b.dropNurbs();
  const int rows = b.points(0), columns = b.points(1);
  POINT3D** grid = nullptr;
  if (a == kTangentCode && bb == kTangentCode && b.strips()) {
    orientStripTangents(b);
    grid = Reseau_Coons_Hermite(b.curve(0)->points, b.curve(2)->points, b.curve(3)->points, b.curve(1)->points,
                                b.tangents(0), b.tangents(2), b.tangents(3), b.tangents(1), rows, columns);
  } else {
    grid = Reseau_Coons_3D(b.curve(0)->points, b.curve(2)->points, b.curve(3)->points, b.curve(1)->points, rows,
                           columns, a, bb);
  }
  if (!grid) return nullptr;
  GEN3D* shape = RectMeshREP3D(grid, rows, columns);
  geokern::freeRows(grid);
  return shape;
}

// ---- One closed curve -----------------------------------------------------------------

GEN3D* uniNurbs(REP3D* curve, int a, int b) {
  const NURBS* c = static_cast<const NURBS*>(curve->nurbs);
  const double k0 = c->knots[0], d = (c->knots[c->numKnots - 1] - k0) / kQuadSides;
  NURBS* pieces[kQuadSides] = {};
  bool whole = true;
  for (int i = 0; i < kQuadSides; ++i) whole = (pieces[i] = Cut_Piece_NURBS(c, k0 + i * d, k0 + (i + 1) * d)) && whole;
  GEN3D* result = nullptr;
  if (whole) {
    Renverser_NURBS(pieces[2]);
    Renverser_NURBS(pieces[3]);
    NURBS* ordered[kQuadSides] = {pieces[0], pieces[2], pieces[3], pieces[1]};
    result = geokern::coons::patchObject(Patch_Coons(ordered, a, b), curve->uDisc, curve->uDisc);
  } else {
    geokern::setLastError("UniCoons_REP3D", "the curve cannot be cut into quarters");
  }
  for (NURBS* p : pieces) Free_NURBS(p);
  return result;
}

GEN3D* uniPolyline(const REP3D* curve, int a, int b) {
  const int n = curve->numPts, q = (n + 1) / kQuadSides;
  const POINT3D* p = curve->points;
  // The last piece closes back to point 0.
  std::vector<POINT3D> closing(p + 3 * q, p + n);
  closing.push_back(p[0]);
  GEN3D* pieces[kQuadSides] = {Cree_forme_courbe(p, q + 1, 1), Cree_forme_courbe(p + q, q + 1, 1),
                               Cree_forme_courbe(p + 2 * q, q + 1, 1),
                               Cree_forme_courbe(closing.data(), int(closing.size()), 1)};
  GEN3D* result = QuadCoons_REP3D(pieces, a, b);
  for (GEN3D* piece : pieces) Free_GEN3D(piece);
  return result;
}

// ---- Control mode ---------------------------------------------------------------------

// A copy of a boundary made under the current garbage set and handed to the
// control link: its blocks leave the set.
GEN3D* controlCopy(GEN3D* obj) {
  GEN3D* copy = geokern::detachedCopy(obj);
  garbyValidGEN3D(copy, gGarbage, nullptr);
  return copy;
}

void makeControlled(REP3D* result, GEN3D** objects, int count, int a, int b) {
  std::vector<GEN3D*> copies;
  for (int k = 0; k < count; ++k) copies.push_back(controlCopy(objects[k]));
  dataSetGEN3DStatus(result, kCtrlCoons, true);
  geokern::UntrackedScope scope;
  ARRAY list = ListToArray(count, reinterpret_cast<void**>(copies.data()));
  result->ctrl = Group_GEN3D(list, false);
  Free(list);
  auto* info = static_cast<COONS_INFO*>(Alloc(1, sizeof(COONS_INFO)));
  *info = {a, b};
  result->ctrlInfo = info;
}

}  // namespace

GEN3D* Forme_Coons(GEN3D** objects, int count, int a, int b, bool controlled) {
  if (!objects || count < 1) {
    geokern::setLastError("Forme_Coons", "at least one boundary");
    return nullptr;
  }
  const int strips = geokern::coons::countStrips(objects, count);
  if (strips < 0) {
    geokern::setLastError("Forme_Coons", "boundaries are curves or strips");
    return nullptr;
  }
  if (strips > 0 && (strips < 3 || strips < count)) {
    geokern::setLastError("Forme_Coons", "three or more strips, never mixed with curves");
    return nullptr;
  }
  for (int k = 0; k < count; ++k) {
    const int points = geokern::asRep(objects[k])->numPts / (strips ? 2 : 1);
    if (points < geokern::coons::kMinBoundaryPoints) {
      geokern::setLastError("Forme_Coons", "every boundary needs at least two points");
      return nullptr;
    }
  }
  GEN3D* result = nullptr;
  switch (count) {
    case 1:
      result = UniCoons_REP3D(objects[0], a, b);
      break;
    case 3:
      result = TriCoons_REP3D(objects, a);
      break;
    case kQuadSides:
      result = QuadCoons_REP3D(objects, a, b);
      break;
    default:
      result = NCoons_REP3D(objects, count, a, b);
      break;
  }
  if (!result) return nullptr;
  Update_Box_GEN3D(result);
  if (controlled && geokern::isRep(result)) makeControlled(geokern::asRep(result), objects, count, a, b);
  return result;
}

GEN3D* UniCoons_REP3D(GEN3D* curve, int a, int b) {
  if (!geokern::isCurve(curve) || (curve->status & kStatusOpen)) {
    geokern::setLastError("UniCoons_REP3D", "a closed curve");
    return nullptr;
  }
  REP3D* c = geokern::asRep(curve);
  if (geokern::coons::curveRecord(curve)) return uniNurbs(c, a, b);
  if (c->numPts < kMinClosedPoints) {
    geokern::setLastError("UniCoons_REP3D", "a closed polyline of at least four points");
    return nullptr;
  }
  return uniPolyline(c, a, b);
}

GEN3D* QuadCoons_REP3D(GEN3D** objects, int a, int b) {
  if (!objects) return nullptr;
  bool allNurbs = true;
  for (int k = 0; k < kQuadSides; ++k) allNurbs = allNurbs && geokern::coons::curveRecord(objects[k]);
  geokern::coons::Boundaries bounds(kQuadSides);
  if (!bounds.take(objects, "QuadCoons_REP3D") || !bounds.chain("QuadCoons_REP3D")) return nullptr;
  if (!allNurbs) {
    // Opposite sides share a count: the larger of the two.
    for (int k = 0; k < 2; ++k) {
      const int n = std::max(bounds.points(k), bounds.points(k + 2));
      bounds.resample(k, n);
      bounds.resample(k + 2, n);
    }
  }
  Inverser_courbe(bounds.curve(2));
  Inverser_courbe(bounds.curve(3));
  return allNurbs ? quadNurbs(bounds, a, b) : quadGrid(bounds, a, b);
}

PATCH_NURBS* Patch_Coons(NURBS* const* curves, int a, int b) {
  if (!curves || !curves[0] || !curves[1] || !curves[2] || !curves[3]) {
    geokern::setLastError("Patch_Coons", "four NURBS curves");
    return nullptr;
  }
  NURBS* c[kQuadSides];
  for (int k = 0; k < kQuadSides; ++k) c[k] = Copy_NURBS(curves[k]);
  bool compatible = true;
  for (int k = 0; k < kQuadSides; k += 2) {
    // Equal knots give equal counts only at one degree.
    compatible = compatible && Equilibrer_Degre_NURBS(c[k], c[k + 1]);
    if (!compatible) break;
    if (c[k + 1]->numPts < c[k]->numPts) Equilibrer_Noeuds(c[k + 1], c[k]);
    else Equilibrer_Noeuds(c[k], c[k + 1]);
    compatible = c[k]->numPts == c[k + 1]->numPts;
  }
  PATCH_NURBS* patch = nullptr;
  if (compatible) {
    const int rows = c[0]->numPts, columns = c[2]->numPts;
    POINT4D** net = Reseau_Coons_4D(c[0]->ctrlPts, c[0]->weights, c[1]->ctrlPts, c[1]->weights, c[2]->ctrlPts,
                                    c[2]->weights, c[3]->ctrlPts, c[3]->weights, rows, columns, a, b);
    if (net) patch = Editer_Patch_NURBS(c[0]->degree, c[2]->degree, net, rows, columns, c[0]->knots, c[2]->knots);
    geokern::freeRows(net);
  } else {
    geokern::setLastError("Patch_Coons", "opposite curves cannot be brought to one degree and one knot vector");
  }
  for (NURBS* k : c) Free_NURBS(k);
  return patch;
}

ARRAY Coonsify_REP3D(GEN3D* shape) {
  if (!geokern::isShape(shape)) return nullptr;
  REP3D* mesh = geokern::asRep(shape);
  std::vector<GEN3D*> made;
  std::vector<POINT3D> corners;
  geokern::forEachFacetOf(mesh, [&](int, int, const int* idx, int k) {
    if (k <= kQuadSides) return;
    corners.clear();
    for (int i = 0; i < k; ++i) {
      if (!geokern::isPointIndex(mesh, idx[i])) return;
      corners.push_back(mesh->points[idx[i]]);
    }
    GEN3D* outline = Cree_forme_courbe(corners.data(), k, 2);
    if (GEN3D* surface = UniCoons_REP3D(outline, kFacetBlending, kFacetBlending)) made.push_back(surface);
    Free_GEN3D(outline);
  });
  // One array made at the end: appending entry by entry walks the array
  // every time.
  return ListToArray(int(made.size()), reinterpret_cast<void**>(made.data()));
}
