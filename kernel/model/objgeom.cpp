// Geometry of whole objects: box centres, matrices applied to trees, the
// border length and closedness of meshes, and curve-on-curve projection.
#include <cmath>
#include <cstring>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/geom3d.h"
#include "geokern/linalg.h"
#include "geokern/memory.h"
#include "geokern/meshedit.h"
#include "geokern/normals.h"
#include "geokern/objgeom.h"
#include "geokern/occuraddr.h"
#include "geokern/rotate.h"
#include "geokern/smooth.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "objgeom_internal.h"

namespace {

// Length of the probe along each point's in-plane normal when a curve is
// projected onto another, in world units.
constexpr double kProbeLength = 20.0;

POINT3D* writeCentre(POINT3D* out, const BOX& b) {
  *out = geokern::boxCentre(b);
  return out;
}

void applyToPoints(POINT3D* points, int n, const MAT4x4* m) {
  if (points && n > 0) ApplyMatrix2POINT3D(points, n, m);
}

void applyToAddressable(GEN3D* node, const MAT4x4* m) {
  const int n = occurGetMaxPoint(node);
  for (int i = 0; i < n; ++i)
    if (POINT3D* p = occurGetPoint(node, i)) ApplyMatrix2POINT3D(p, 1, m);
}

void applyToControlRecord(REP3D* rep, const MAT4x4* m) {
  if (geokern::forEachControlRecordBlock(rep, [m](POINT3D* p, int n) { applyToPoints(p, n, m); }))
    ApplyMatrix2TopoParam(rep->ctrl, m);
}

// Two ints per edge: the facets on each side, -1 for none; null for an
// object other than a curve or shape.
int* facetPairs(GEN3D* obj) {
  if (!geokern::isRep(obj)) return nullptr;
  TOPOLOGY* topo = GetTopologyREP3D(obj, kTopoVertexEdges);
  return Cree_aretes_facettes(obj, topo->vertexEdges);
}

// The in-plane normal of c1 at point i: its tangent turned by -90 degrees.
POINT3D probeDirection(const REP3D* c1, int i) {
  const int n = c1->numPts;
  const POINT3D* P = c1->points;
  POINT3D prev, next, t;
  const bool open = c1->status & kStatusOpen;
  if (i > 0 || !open)
    prev = P[(i - 1 + n) % n];
  else
    prev = POINT3D{2 * P[0].x - P[1].x, 2 * P[0].y - P[1].y, 2 * P[0].z - P[1].z};
  if (i < n - 1 || !open)
    next = P[(i + 1) % n];
  else
    next = POINT3D{2 * P[n - 1].x - P[n - 2].x, 2 * P[n - 1].y - P[n - 2].y, 2 * P[n - 1].z - P[n - 2].z};
  Direction(&t, &prev, &P[i], &next);
  return POINT3D{t.y, -t.x, t.z};
}

// Axis bits of the components of a polygon normal that reach kEpsilon.
int normalAxes(const REP3D* curve) {
  POINT3D n;
  Normale_liste(&n, curve->points, curve->numPts);
  return (std::fabs(n.x) >= kEpsilon ? 1 : 0) | (std::fabs(n.y) >= kEpsilon ? 2 : 0) |
         (std::fabs(n.z) >= kEpsilon ? 4 : 0);
}

// Working plane across the axis: z gives 4, y 5, x 6.
int planeAcross(int axis) { return axis == 1 ? kPlaneYZ : axis == 2 ? kPlaneXZ : kPlaneXY; }

GEN3D* freeStandingCopy(GEN3D* source) {
  GEN3D* copy = Copy_GEN3D(source);
  copy->next = nullptr;
  return copy;
}

// Walks c2 from segment *seg on until the probe from p meets a segment;
// passed points of c2 are appended.  On reaching c2's end without a hit,
// the walk and its points are taken back and false answered.
bool projectOnto(const REP3D* c2, const POINT3D& p, const POINT3D& probeEnd, int* seg, POINT3D* out,
                 int* count) {
  const int start = *seg, kept = *count;
  for (int s = start; s + 1 < c2->numPts; ++s) {
    POINT3D hit;
    if (Intersection_3D(&p, &probeEnd, &c2->points[s], &c2->points[s + 1], &hit, 1, 0, 1)) {
      out[(*count)++] = hit;
      *seg = s;
      return true;
    }
    if (s + 2 < c2->numPts) out[(*count)++] = c2->points[s + 1];
  }
  *count = kept;
  return false;
}

}  // namespace

POINT3D* GC_GEN3D(POINT3D* out, GEN3D* obj) {
  BOX b;
  return writeCentre(out, *Limit_GEN3D(&b, obj));
}

POINT3D* GC_Group_GEN3D(POINT3D* out, GEN3D** objects, int n) {
  BOX b;
  return writeCentre(out, *Limit_Array_GEN3D(&b, objects, n));
}

POINT3D* GC_Facet_REP3D(POINT3D* out, GEN3D* shape, const int* facet) {
  BOX b;
  return writeCentre(out, *Limit_Facet_REP3D(&b, shape, facet));
}

POINT3D* GC_Facet_Box_GEN3D(POINT3D* out, GEN3D* obj, const int* facet) {
  BOX b;
  return writeCentre(out, *Limit_Facet_Box_GEN3D(&b, obj, facet));
}

POINT3D* Centre_geometrique_occur(POINT3D* out, GEN3D* tree) {
  BOX b;
  return writeCentre(out, *Limites_3D_occur(&b, tree));
}

POINT3D* Cg_points_forme(POINT3D* out, GEN3D* obj, const int* list) {
  BOX b;
  InitBOX(&b);
  for (int j = 1; j <= list[0]; ++j)
    if (const POINT3D* p = occurGetPoint(obj, list[j])) UpdateBOXbyPOINT3D(p, &b);
  return writeCentre(out, b);
}

void ApplyMatrix2GEN3D(GEN3D* tree, const MAT4x4* m) {
  if (!tree || !m) return;
  if (geokern::isGroup(tree)) {
    for (GEN3D* c = geokern::firstChild(tree); c; c = c->next) ApplyMatrix2GEN3D(c, m);
    return;
  }
  if (!geokern::isRep(tree)) {
    applyToAddressable(tree, m);
    return;
  }
  REP3D* rep = geokern::asRep(tree);
  if (tree->status & kCtrlModes) {
    ApplyMatrix2GEN3D(rep->ctrl, m);
    applyToControlRecord(rep, m);
  }
  applyToPoints(rep->frame, 4, m);
  if (tree->status & kStatusNurbs)
    geokern::forEachNurbsControlPoint(tree, [m](POINT3D* p) { ApplyMatrix2POINT3D(p, 1, m); });
  else
    applyToPoints(rep->points, rep->numPts, m);
}

float PerimetreForme(GEN3D* shape) {
  int* pairs = facetPairs(shape);
  if (!pairs) return 0;
  REP3D* rep = geokern::asRep(shape);
  float total = 0;
  for (int e = 0; e < rep->numEdges; ++e)
    if (pairs[2 * e] < 0 || pairs[2 * e + 1] < 0)
      total += float(Distance3D(&rep->points[rep->edges[e].first], &rep->points[rep->edges[e].second]));
  Free(pairs);
  return total;
}

bool IsClosed(GEN3D* shape) {
  if (!geokern::isShape(shape)) return false;
  REP3D* rep = geokern::asRep(shape);
  if ((shape->status & kCtrlSmoothing) && rep->ctrlInfo &&
      (static_cast<SMOOTHING*>(rep->ctrlInfo)->scheme & kSmoothMeshSource))
    return false;
  int* pairs = facetPairs(shape);
  bool closed = true;
  for (int e = 0; e < rep->numEdges && closed; ++e) closed = pairs[2 * e] >= 0 && pairs[2 * e + 1] >= 0;
  Free(pairs);
  return closed;
}

GEN3D* Interpole_C1_on_C2(GEN3D* c1, GEN3D* c2) {
  if (!geokern::isCurve(c1) || !geokern::isCurve(c2)) return nullptr;
  REP3D* a = geokern::asRep(freeStandingCopy(c1));
  REP3D* b = geokern::asRep(freeStandingCopy(c2));
  const int axes1 = normalAxes(a), axes2 = normalAxes(b);
  const bool oneAxis = axes1 == 1 || axes1 == 2 || axes1 == 4;
  if (!oneAxis || !(axes2 & axes1) || a->numPts < 2 || b->numPts < 2) {
    Free_GEN3D(a);
    Free_GEN3D(b);
    return nullptr;
  }
  const int plane = planeAcross(axes1);
  Faire_tourner_forme(a, plane);
  Faire_tourner_forme(b, plane);
  auto* result = geokern::asRep(Init_GEN3D(kKindCurve, nullptr));
  auto* points = static_cast<POINT3D*>(Alloc(a->numPts + b->numPts, sizeof(POINT3D)));
  int count = 0, seg = 0;
  points[count++] = b->points[0];
  for (int i = 0; i < a->numPts; ++i) {
    const POINT3D d = probeDirection(a, i);
    POINT3D end;
    ParallelPointAtDistance(&end, &a->points[i], &d, kProbeLength);
    projectOnto(b, a->points[i], end, &seg, points, &count);
  }
  points[count++] = b->points[seg + 1];
  result->points = static_cast<POINT3D*>(Realloc(points, count * int(sizeof(POINT3D))));
  result->numPts = count;
  result->gridRow = count;
  result->status = (result->status & ~kStatusOpen) | (c1->status & kStatusOpen);
  Cree_aretes_courbe(result);
  result->proj = static_cast<PROJ_POINT*>(Alloc(count, sizeof(PROJ_POINT)));
  Faire_tourner_forme(result, plane);
  Free_GEN3D(a);
  Free_GEN3D(b);
  return result;
}
