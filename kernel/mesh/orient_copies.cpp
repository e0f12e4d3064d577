// Copies turned along paths and stood on facets.
//
// Along a path, the shape is taken to sit in the frame of one path point
// (the start index) and each copy is carried from that frame to the frame
// of its own point.  A frame is the path tangent with a second axis: the
// path's plane normal when the path is planar, its osculating plane normal
// with the osculating option (or type 5), none for a straight path (the
// copy is then only turned so that its up vector follows the tangent).
// Tangents that run straight (equal or exactly opposite) keep the first of
// their run, so a straight stretch gives parallel copies.  Closed curve
// sections are restarted, copy after copy, at the point whose links to the
// previous copy run most nearly along the step between their centres, so
// that a skin through them does not twist.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/control.h"
#include "geokern/curvecut.h"
#include "geokern/invert.h"
#include "geokern/measures.h"
#include "geokern/move.h"
#include "geokern/normals.h"
#include "geokern/objnormals.h"
#include "geokern/orient.h"
#include "geokern/orientcopy.h"
#include "geokern/reorder.h"
#include "geokern/scale.h"
#include "geokern/sections.h"
#include "geokern/skin.h"
#include "geokern/vecmath.h"
#include "geokern/weld.h"
#include "layer_foundation.h"
#include "layer_model.h"
#include "mesh_internal.h"
#include "placement_internal.h"

namespace {

constexpr POINT3D kAxisVectors[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// The plane normal taken for a path that has none (a straight path).
constexpr POINT3D kDefaultPlaneNormal = {0, 1, 0};
// Below this a facet or reference area does not size a copy: the ratio
// would be refused or huge.
constexpr double kMinArea = kEpsilon;

GEN3D* refused(const char* function, const char* why) {
  geokern::setLastError(function, why);
  return nullptr;
}

bool within(const POINT3D& a, const POINT3D& b) {
  return std::fabs(a.x - b.x) < kEpsilon && std::fabs(a.y - b.y) < kEpsilon && std::fabs(a.z - b.z) < kEpsilon;
}

bool exactOpposite(const POINT3D& a, const POINT3D& b) {
  const POINT3D minusB{-b.x, -b.y, -b.z};
  return within(a, minusB);
}

POINT3D axisOfType(int type) { return type >= kAxisX && type <= kAxisZ ? kAxisVectors[type - kAxisX] : zero3D; }

// v projected onto the plane through the world origin normal to n, made
// unit; false when nothing is left of it.
bool projectOntoPlane(POINT3D* v, const POINT3D& n) {
  POINT3D p;
  OrthoProjOnPlane(&p, v, &zero3D, &n);
  if (geokern::unusableNormal(p)) return false;
  *v = *Normalize_POINT3D(&p);
  return true;
}

POINT3D meanOf(const REP3D* c) {
  double x = 0, y = 0, z = 0;
  for (int i = 0; i < c->numPts; ++i) x += c->points[i].x, y += c->points[i].y, z += c->points[i].z;
  return POINT3D{float(x / c->numPts), float(y / c->numPts), float(z / c->numPts)};
}

// Restarts closed curve b at the point whose links to a's points run most
// nearly along the step between their centres.
void alignCurve(REP3D* a, REP3D* b) {
  const int na = a->numPts, nb = b->numPts;
  if (na < 1 || nb < 1 || !a->points || !b->points) return;
  const POINT3D ma = meanOf(a), mb = meanOf(b);
  POINT3D d;
  Sub3D(&d, &mb, &ma);
  int best = 0;
  double bestSum = 0;
  for (int s = 0; s < nb; ++s) {
    double sum = 0;
    for (int j = 0; j < na; ++j) {
      POINT3D link;
      Sub3D(&link, &b->points[(j + s) % nb], &a->points[j]);
      sum += std::fabs(cosRAngle(&d, &link));
    }
    if (sum > bestSum) bestSum = sum, best = s;
  }
  if (best > 0) Change_ordre(b, best);
}

// Walks the previous copy and the new one in parallel through groups.
void alignClosedCurves(GEN3D* previous, GEN3D* current) {
  if (geokern::isGroup(previous) && geokern::isGroup(current)) {
    for (GEN3D *p = geokern::firstChild(previous), *c = geokern::firstChild(current); p && c; p = p->next, c = c->next)
      alignClosedCurves(p, c);
    return;
  }
  if (geokern::isCurve(previous) && !(previous->status & kStatusOpen) && geokern::isCurve(current))
    alignCurve(geokern::asRep(previous), geokern::asRep(current));
}

// The working state of one placement along a path.
struct PathPlacement {
  REP3D* path = nullptr;  // the caller's path copied without control data
  GEN3D* shape = nullptr;  // the shape copied
  int n = 0;
  int index = 0;
  int flags = 0;
  int type = 0;
  bool curveShape = false;
  bool shapeNormalDegenerate = true;
  bool planeNormalDegenerate = true;
  POINT3D shapeNormal = zero3D;
  POINT3D planeNormal = kDefaultPlaneNormal;
  POINT3D up = zero3D;
  POINT3D origin = zero3D;
  POINT3D* tangents = nullptr;
  POINT3D* osculating = nullptr;

  ~PathPlacement() {
    Free(tangents);
    Free(osculating);
    Free_GEN3D(path);
    Free_GEN3D(shape);
  }

  bool projection() const { return flags & kOrientProject; }
  bool osculatingFrames() const { return flags & kOrientOsculating; }

  // A curve shape that runs against the path at the start index is reversed
  // there at index 0; otherwise the path is taken the other way round.
  void faceAlongPath() {
    tangents = Tangentes(path, 0);
    if (!curveShape) return;
    Normale_GEN3D(&shapeNormal, shape);
    shapeNormalDegenerate = geokern::unusableNormal(shapeNormal);
    if (shapeNormalDegenerate || Scalaire_POINTS3D(&tangents[index], &shapeNormal) >= 0) return;
    if (index == 0) {
      Invert_GEN3D(shape);
      return;
    }
    Inverser_courbe(path);
    index = (path->status & kStatusOpen) ? n - 1 - index : n - index;
    Free(tangents);
    tangents = Tangentes(path, 0);
  }

  void straightenTangentRuns() {
    for (int start = 0, i = 1; i < n; ++i) {
      if (within(tangents[i], tangents[start]) || exactOpposite(tangents[i], tangents[start]))
        tangents[i] = tangents[start];
      else
        start = i;
    }
  }

  void chooseUp() {
    if (!curveShape || ((flags & kOrientUpFromType) && type != kAxisOsculating)) {
      up = axisOfType(type);
    } else {
      Normale_GEN3D(&up, shape);
      if (geokern::unusableNormal(up)) {
        if (geokern::isCurve(shape)) {
          Sub3D(&up, &path->points[1], &path->points[0]);
          Normalize_POINT3D(&up);
        } else {
          up = kDefaultPlaneNormal;
        }
      }
    }
    if (Scalaire_POINTS3D(&tangents[index], &up) < -kEpsilon) Neg3D(&up, &up);
  }

  // The shape brought into the frame its copies start from.
  void prepareShape(const POINT3D* given) {
    origin = given ? *given : path->points[0];
    if (projection()) {
      const POINT3D start = path->points[0];
      POINT3D delta, step;
      Sub3D(&delta, &start, &origin);
      Move_GEN3D(shape, &delta);
      origin = start;
      if (flags & kOrientFirstUnturned) return;
      Sub3D(&step, &path->points[1], &start);
      Orient_GEN3D(shape, &start, &up, &step);
      ParallelProjGEN3DOnPlane(shape, &start, &tangents[0], nullptr, &step);
      return;
    }
    // A shape that is not a curve shape has no normal of its own here: it
    // counts as degenerate.
    const bool noOsculating = !osculatingFrames() || shapeNormalDegenerate;
    const bool planar = (!osculatingFrames() && type != kAxisOsculating) || planeNormalDegenerate;
    if (!noOsculating || !planar || (flags & kOrientFirstUnturned)) return;
    if (type == kAxisY) OrientAbs2TriedreGEN3D(shape, &origin, &kAxisVectors[1], &kAxisVectors[2]);
    else if (type == kAxisZ) OrientAbs2TriedreGEN3D(shape, &origin, &kAxisVectors[2], &kAxisVectors[0]);
    if (!projectOntoPlane(&up, planeNormal)) up = tangents[index];
  }

  // Tangent i turned into the path's plane; false when it stands across it.
  bool tangentInPlane(int i) { return projectOntoPlane(&tangents[i], planeNormal); }

  void turnCurveCopy(GEN3D* c, int i, bool skipped) {
    const POINT3D& at = path->points[i];
    if (osculatingFrames() && !planeNormalDegenerate && !shapeNormalDegenerate) {
      if (!skipped) Orient_GEN3D_Trihedron(c, &at, &up, &osculating[index], &tangents[i], &osculating[i]);
    } else if (!planeNormalDegenerate) {
      if (type < kAxisOsculating) {
        if (tangentInPlane(i) && !skipped)
          Orient_GEN3D_Trihedron(c, &at, &up, &planeNormal, &tangents[i], &planeNormal);
      } else if (!skipped) {
        Orient_GEN3D_Trihedron(c, &at, &up, &osculating[index], &tangents[i], &osculating[i]);
      }
    } else if (!skipped && !exactOpposite(tangents[i], up)) {
      Orient_GEN3D(c, &at, &up, &tangents[i]);
    }
  }

  void turnOtherCopy(GEN3D* c, int i, bool skipped) {
    const POINT3D& at = path->points[i];
    if (type < kAxisOsculating) {
      if (tangentInPlane(i) && !skipped) Orient_GEN3D_Trihedron(c, &at, &up, &planeNormal, &tangents[i], &planeNormal);
    } else if (!planeNormalDegenerate && !skipped) {
      Orient_GEN3D_Trihedron(c, &at, &tangents[index], &osculating[index], &tangents[i], &osculating[i]);
    }
  }

  ARRAY placeCopies(double scale, float* lastScale) {
    geokern::ProgressiveScale progressive(path, scale, projection());
    ARRAY copies = nullptr;
    GEN3D* previous = nullptr;
    for (int i = 0; i < n; ++i) {
      const bool skipped = i == 0 && (flags & kOrientFirstUnturned);
      const POINT3D& at = path->points[i];
      GEN3D* c = nullptr;
      if (curveShape && projection() && i > 0) {
        POINT3D step;
        Sub3D(&step, &at, &path->points[i - 1]);
        c = geokern::detachedCopy(previous);
        ParallelProjGEN3DOnPlane(c, &at, &tangents[i], nullptr, &step);
      } else {
        c = geokern::detachedCopy(shape);
        Libere_occur(c);
        POINT3D delta;
        Sub3D(&delta, &at, &origin);
        Move_GEN3D(c, &delta);
        if (curveShape && !projection()) turnCurveCopy(c, i, skipped);
        else if (!curveShape) turnOtherCopy(c, i, skipped);
      }
      if (curveShape && !projection() && previous) alignClosedCurves(previous, c);
      if (!curveShape || !(flags & kOrientNoScale)) progressive.apply(c, i);
      copies = arrayAddEntry(copies, c);
      previous = c;
    }
    *lastScale = progressive.current();
    return copies;
  }
};

// The count words of the facets a mesh placement puts a copy on (those that
// Repeat_On_Mesh_REP3D places: at least one corner, every corner a point).
std::vector<const int*> placedFacets(const REP3D* mesh) {
  std::vector<const int*> facets;
  geokern::forEachFacetOf(mesh, [&](int, int at, const int* corners, int k) {
    if (k < 1) return;
    for (int c = 0; c < k; ++c)
      if (!geokern::isPointIndex(mesh, corners[c])) return;
    facets.push_back(mesh->facets + at);
  });
  return facets;
}

// One copy per placed facet: a single facet's copy is the placement itself
// (whatever it holds), otherwise the placement's children.
std::vector<GEN3D*> copiesPerFacet(GEN3D* placed, size_t facets) {
  std::vector<GEN3D*> copies;
  if (facets == 1) copies.push_back(placed);
  else
    for (GEN3D* c = geokern::firstChild(placed); c && copies.size() < facets; c = c->next) copies.push_back(c);
  return copies;
}

double referenceArea(GEN3D* shape, REP3D* mesh, int sizeMode, const std::vector<const int*>& facets,
                     const std::vector<double>& areas, const int* given) {
  switch (sizeMode) {
    case kSizeShapeArea:
      return AireDeveloppeeForme(shape);
    case kSizeSmallestFacet:
      return *std::min_element(areas.begin(), areas.end());
    case kSizeLargestFacet:
      return *std::max_element(areas.begin(), areas.end());
    default:
      for (size_t f = 0; f < facets.size(); ++f)
        if (facets[f] == given) return areas[f];
      return AireFormeFacette(mesh, given);
  }
}

bool isFacetStart(const REP3D* mesh, const int* facet) {
  bool found = false;
  geokern::forEachFacetOf(mesh, [&](int, int at, const int*, int) { found = found || mesh->facets + at == facet; });
  return found;
}

GEN3D* orientOnFacets(GEN3D* shape, REP3D* mesh, const POINT3D* origin, int type, double scale, int sizeMode,
                      const int* facet, const POINT3D* direction, int flags2) {
  if (sizeMode > kSizeGivenFacet) return refused("Orient_On_GEN3D", "size modes above 4 are not supported");
  if (sizeMode == kSizeGivenFacet && (!facet || !isFacetStart(mesh, facet)))
    return refused("Orient_On_GEN3D", "the reference facet is not one of the target's facets (not supported)");
  const std::vector<const int*> facets = placedFacets(mesh);
  if (facets.empty()) return nullptr;
  GEN3D* placed = Repeat_On_GEN3D(shape, mesh, origin, scale, flags2 | kPlaceColumns);
  if (!placed) return nullptr;
  const std::vector<GEN3D*> copies = copiesPerFacet(placed, facets.size());
  POINT3D up = type == kAxisOsculating ? (direction ? *direction : zero3D) : axisOfType(type);
  std::vector<double> areas;
  double reference = 0;
  if (sizeMode > 0) {
    for (const int* f : facets) areas.push_back(AireFormeFacette(mesh, f));
    reference = referenceArea(shape, mesh, sizeMode, facets, areas, facet);
  }
  for (size_t f = 0; f < copies.size(); ++f) {
    POINT3D centre, normal;
    Barycentre_Facet(&centre, facets[f], mesh->points);
    Normal_facet_REP3D(&normal, mesh, facets[f]);
    if (!geokern::unusableNormal(normal)) Orient_GEN3D(copies[f], &centre, &up, &normal);
    if (sizeMode > 0 && areas[f] >= kMinArea && reference >= kMinArea)
      Expand_Surface_GEN3D(copies[f], &centre, reference / areas[f]);
  }
  Update_Box_GEN3D(placed);
  return placed;
}

}  // namespace

GEN3D* Orient_On_Curve_REP3D(GEN3D* shape, REP3D* path, const POINT3D* origin, int flags, int type, int index,
                             double scale, int flags2, PLACEMENT_REPORT* out) {
  if (!shape || !geokern::isCurve(path) || !path->points || path->numPts < 2)
    return refused("Orient_On_Curve_REP3D", "the path needs at least two points");
  if (index < -1 || index >= path->numPts)
    return refused("Orient_On_Curve_REP3D", "the start index lies outside the path");
  PathPlacement run;
  run.n = path->numPts;
  run.flags = (flags & kOrientNoScale) ? flags | kOrientOsculating : flags;
  run.type = type;
  run.index = index;
  if (index == -1) {
    run.index = 0;
    int ia = -1, ib = -1;
    if (type == kAxisOsculating && CommonPtGEN3D(shape, path, &ia, &ib) && ib >= 0 && ib < run.n) run.index = ib;
  }
  run.path = geokern::asRep(geokern::detachedCopy(path));
  FreeCtrlGEN3D(run.path);
  run.shape = geokern::detachedCopy(shape);
  if (flags2 & kPlaceDropCtrl) FreeCtrlGEN3D(run.shape);
  run.curveShape = dataGroupIsCurve(run.shape);
  run.faceAlongPath();
  run.straightenTangentRuns();
  Normale_liste(&run.planeNormal, run.path->points, run.n);
  run.planeNormalDegenerate = geokern::unusableNormal(run.planeNormal);
  if (run.planeNormalDegenerate) run.planeNormal = kDefaultPlaneNormal;
  run.osculating = OsculatorPlanes(run.path);
  run.chooseUp();
  run.prepareShape(origin);
  float lastScale = 1.0f;
  ARRAY copies = run.placeCopies(scale, &lastScale);
  if (out) {
    out->lastScale = std::fabs(lastScale) < kEpsilon ? 1.0f : lastScale;
    Normale_GEN3D(&out->lastNormal, static_cast<GEN3D*>(copies[arraySize(copies) - 1]));
    out->up = run.up;
  }
  GEN3D* result = nullptr;
  if (flags2 & kPlaceColumns) {
    result = LineArrayToColumnGroup(copies, arraySize(copies));
    Free_Array_GEN3D(copies);
  } else {
    result = Group_GEN3D(copies, false);
  }
  Free(copies);
  return result;
}

GEN3D* Orient_On_GEN3D(GEN3D* shape, GEN3D* target, const POINT3D* origin, int flags, int index, int type,
                       double scale, int sizeMode, const int* facet, const POINT3D* direction, int flags2) {
  if (!shape || !target) return nullptr;
  if (geokern::isGroup(target))
    return geokern::groupOfChildResults(target, [&](GEN3D* c) {
      return Orient_On_GEN3D(shape, c, origin, flags, index, type, scale, sizeMode, facet, direction, flags2);
    });
  if (geokern::isCurve(target))
    return Orient_On_Curve_REP3D(shape, geokern::asRep(target), origin, flags, type, index, scale, flags2, nullptr);
  if (geokern::isShape(target))
    return orientOnFacets(shape, geokern::asRep(target), origin, type, scale, sizeMode, facet, direction, flags2);
  return nullptr;
}

GEN3D* OrientAndWeldOnGEN3D(GEN3D* shape, GEN3D* target, const POINT3D* origin, int flags, int index, int type,
                            double scale, int sizeMode, const int* facet, const POINT3D* direction, int flags2) {
  if (!shape || !geokern::isShape(target)) return nullptr;
  REP3D* mesh = geokern::asRep(target);
  GEN3D* placed = Orient_On_GEN3D(shape, target, origin, flags, index, type, scale, sizeMode, facet, direction,
                                  flags2);
  if (!placed) return nullptr;
  const std::vector<const int*> facets = placedFacets(mesh);
  const std::vector<GEN3D*> copies = copiesPerFacet(placed, facets.size());
  std::vector<GEN3D*> skins;
  for (size_t f = 0; f < copies.size(); ++f) {
    if (!geokern::isCurve(copies[f])) continue;
    GEN3D* outline = Facet_2_REP3D(facets[f], mesh->points, kKindCurve);
    if (!outline) continue;
    if (GEN3D* skin = Ortho_Geode_REP3D(geokern::asRep(copies[f]), geokern::asRep(outline))) skins.push_back(skin);
    Free_GEN3D(outline);
  }
  Free_GEN3D(placed);
  if (skins.empty()) return nullptr;
  ARRAY welded = Weld_REP3D(skins.data(), int(skins.size()));
  for (GEN3D* s : skins) Free_GEN3D(s);
  GEN3D* result = nullptr;
  for (int i = 0; i < arraySize(welded); ++i) {
    if (i == 0) result = static_cast<GEN3D*>(welded[0]);
    else Free_GEN3D(static_cast<GEN3D*>(welded[i]));
  }
  Free(welded);
  if (result) result->next = nullptr;
  return result;
}
