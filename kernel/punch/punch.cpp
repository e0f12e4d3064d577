// Punching: every shape of a target tree cut by a tool solid into the part
// outside the tool and the part inside it, their edges along the cut
// tagged as sections.  The tool is the ruled solid of a tool curve, or a
// flat quadrilateral through three points, against which every target
// counts as open (the quadrilateral only divides it).
//
// A closed target gives its difference with the tool and its intersection;
// an open one its pieces outside and inside the tool.  A target with some
// facets selected is punched in its selected part only; the outer part is
// then welded back to the facets left out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/array.h"
#include "geokern/bounds.h"
#include "geokern/convexify.h"
#include "geokern/group.h"
#include "geokern/meshbool.h"
#include "geokern/meshclean.h"
#include "geokern/meshedit.h"
#include "geokern/memory.h"
#include "geokern/objgeom.h"
#include "geokern/occur.h"
#include "geokern/occuraddr.h"
#include "geokern/punch.h"
#include "geokern/tagprop.h"
#include "geokern/vecmath.h"
#include "geokern/weld.h"
#include "layer_foundation.h"
#include "layer_model.h"

int gPunchAsOpen = 0;

namespace {

constexpr int kPointKind = 1;
constexpr int kFacetKind = 4;
constexpr int kConvexifyMode = 2;
constexpr double kCleanTolerance = 0.001;
// The cutting quadrilateral is at least this many times the given one, and
// always large enough to reach across the targets' box from its centre.
constexpr double kPlaneScale = 100;
constexpr double kPlaneReach = 2;
constexpr double kColinear = 0.0001;

ARRAY append(ARRAY out, GEN3D* obj) { return obj ? arrayAddEntry(out, obj) : out; }

// Sets gPunchAsOpen for the scope, and clears it however the scope ends.
struct AsOpen {
  AsOpen() { gPunchAsOpen = 1; }
  ~AsOpen() { gPunchAsOpen = 0; }
  AsOpen(const AsOpen&) = delete;
  AsOpen& operator=(const AsOpen&) = delete;
};

double length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// Shape S punched: appends its outer and inner parts (see the header).
void punchShape(GEN3D* s, GEN3D* tool, ARRAY* out, bool closedTool, bool selectedPoints) {
  GEN3D* w;
  bool partial = false;
  if (dataGroupHasTag(s, kFacetKind, kTagSelected)) {
    w = CopyPartGEN3D(s, false);
    if (!w) return;
    partial = geokern::asRep(w)->numFacets != geokern::asRep(s)->numFacets;
  } else {
    w = Copy_GEN3D(s);
    if (selectedPoints) {
      *out = append(*out, w);
      return;
    }
  }
  const bool closed = !gPunchAsOpen && IsClosed(w);
  Convexify_GEN3D(w, kConvexifyMode, kConvexifyRecordEdges, nullptr);
  GEN3D* outer;
  GEN3D* inner;
  if (closed) {
    outer = partial && !closedTool ? boolGEN3DwithGEN3D2(w, tool, kBoolTagSections | kBoolSplitOutside)
                                   : boolGEN3DwithGEN3D2(tool, w, kBoolTagSections | kBoolBMinusA);
    if (!outer) return Free_GEN3D(w);
    *out = append(*out, outer);
    inner = boolGEN3DwithGEN3D2(w, tool, kBoolTagSections | kBoolIntersection);
    if (!inner) return Free_GEN3D(w);
    *out = append(*out, inner);
  } else {
    outer = boolGEN3DwithGEN3D2(w, tool, kBoolTagSections | kBoolOutsidePieces);
    if (!outer) return Free_GEN3D(w);
    *out = append(*out, outer);
    inner = boolGEN3DwithGEN3D2(w, tool, kBoolTagSections | kBoolInsidePieces);
    if (!inner) {
      *out = arraySubEntry(*out, outer);
      Free_GEN3D(outer);
      *out = append(*out, Copy_GEN3D(s));
      return Free_GEN3D(w);
    }
    *out = append(*out, inner);
  }
  if (partial) {
    GEN3D* rest = CopyUnselectedFacetsREP3D(s);
    ARRAY pair = arrayAddEntry(arrayAddEntry(nullptr, outer), rest);
    ARRAY welded = Souder_G_formes(pair);
    Free(pair);
    if (welded && welded[0]) {
      auto* first = static_cast<GEN3D*>(welded[0]);
      CleanTopologyGEN3D(first, false, kCleanTolerance);
      *out = arraySubEntry(*out, outer);
      Free_GEN3D(outer);
      MarkGEN3D(s, kFacetKind, kTagSelected, 0);
      *out = append(*out, first);
      for (int i = 1; welded[i]; ++i) Free_GEN3D(static_cast<GEN3D*>(welded[i]));
    }
    Free(welded);
    if (rest) Free_GEN3D(rest);
  }
  Free_GEN3D(w);
}

}  // namespace

GEN3D* CopyUnselectedFacetsREP3D(GEN3D* shape) {
  if (!geokern::isShape(shape)) return nullptr;
  const Occur& set = geokern::asRep(shape)->facetOccur;
  if (!set.tags || set.selected == 0) return nullptr;
  GEN3D* c = Copy_GEN3D(shape);
  REP3D* r = geokern::asRep(c);
  std::vector<int*> selected;
  int* f = r->facets;
  for (int i = 0; i < r->numFacets; ++i, f += f[0] + 1)
    if (i < r->facetOccur.count && (r->facetOccur.tags[i] & kTagSelected)) selected.push_back(f);
  KillFacetsREP3D(c, selected.data(), int(selected.size()));
  // Fresh tag sets: all three released (the point sets alone would leave
  // the facet selection's block behind).
  FreeAllOccur(c);
  return c;
}

void PunchTreeGEN3D(GEN3D* tree, GEN3D* tool, ARRAY* out, char closedTool, char selectedPoints) {
  if (geokern::isGroup(tree)) {
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next) PunchTreeGEN3D(c, tool, out, closedTool, selectedPoints);
  } else if (geokern::isShape(tree)) {
    punchShape(tree, tool, out, closedTool, selectedPoints);
  }
}

ARRAY BoolPunch2REP3D(GEN3D* targets, GEN3D* tool) {
  if (!targets || !tool) return geokern::setLastError("BoolPunch2REP3D", "targets and a tool are needed"), nullptr;
  Update_Box_GEN3D(targets);
  POINT3D centre;
  GC_GEN3D(&centre, targets);
  GEN3D* prism = Boolean_ruled_prepare(tool, &targets->box, &centre);
  if (!prism) return nullptr;
  Convexify_GEN3D(prism, kConvexifyMode, kConvexifyRecordEdges, nullptr);
  const bool closedTool = dataGroupHasStatus(tool, kKindCurve) && !dataGroupHasStatus(tool, kStatusOpen);
  const bool selectedPoints = dataGroupHasSelectedOccur(targets, kPointKind);
  ARRAY out = nullptr;
  PunchTreeGEN3D(targets, prism, &out, closedTool, selectedPoints);
  Free_GEN3D(prism);
  return out;
}

ARRAY BoolPunchWithPlane(GEN3D* targets, POINT3D* p1, POINT3D* p2, POINT3D* p3) {
  if (!targets || !p1 || !p2 || !p3) return geokern::setLastError("BoolPunchWithPlane", "a target and three points are needed"), nullptr;
  const double u[3] = {double(p2->x) - p1->x, double(p2->y) - p1->y, double(p2->z) - p1->z};
  const double v[3] = {double(p3->x) - p1->x, double(p3->y) - p1->y, double(p3->z) - p1->z};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  if (std::fabs(n[0]) < kColinear && std::fabs(n[1]) < kColinear && std::fabs(n[2]) < kColinear) return nullptr;
  const POINT3D p4{p3->x + (p1->x - p2->x), p3->y + (p1->y - p2->y), p3->z + (p1->z - p2->z)};
  const POINT3D corners[4] = {*p1, *p2, *p3, p4};
  GEN3D* plane = Init_GEN3D(kKindShape, nullptr);
  REP3D* r = geokern::asRep(plane);
  r->numPts = 4;
  r->points = static_cast<POINT3D*>(Alloc(4, sizeof(POINT3D)));
  std::copy(corners, corners + 4, r->points);
  r->numFacets = 1;
  r->facetLen = 5;
  r->facets = static_cast<int*>(Alloc(5, sizeof(int)));
  const int facet[5] = {4, 0, 1, 2, 3};
  std::copy(facet, facet + 5, r->facets);
  Cree_aretes_forme(plane);
  const POINT3D c{(p1->x + p2->x + p3->x + p4.x) / 4, (p1->y + p2->y + p3->y + p4.y) / 4,
                  (p1->z + p2->z + p3->z + p4.z) / 4};
  // Scaled about its centre until the disc it holds reaches beyond the
  // targets' box: the quadrilateral's inner radius is its area over its
  // longer side, halved.
  Update_Box_GEN3D(targets);
  const BOX& b = targets->box;
  double scale = kPlaneScale;
  if (b.xmin <= b.xmax) {
    const double diag = length(b.xmax - b.xmin, b.ymax - b.ymin, b.zmax - b.zmin);
    const double toBox = length((b.xmin + b.xmax) / 2 - c.x, (b.ymin + b.ymax) / 2 - c.y, (b.zmin + b.zmax) / 2 - c.z);
    const double side = std::max(length(u[0], u[1], u[2]), length(v[0] - u[0], v[1] - u[1], v[2] - u[2]));
    const double inner = length(n[0], n[1], n[2]) / side / 2;
    scale = std::max(scale, kPlaneReach * (toBox + diag) / inner);
  }
  const POINT3D factors{float(scale), float(scale), float(scale)};
  Dilate_liste(r->points, 4, &c, &factors);
  Update_Box_GEN3D(plane);
  ARRAY out = nullptr;
  {
    AsOpen asOpen;
    PunchTreeGEN3D(targets, plane, &out, 0, 0);
  }
  Free_GEN3D(plane);
  return out;
}
