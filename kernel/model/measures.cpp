// Extents and normals of objects, circle centres in the working plane, the
// corner and crease test, and the Lambert factor seen from the eye.
#include <cmath>

#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/geom3d.h"
#include "geokern/group.h"
#include "geokern/measures.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/objnormals.h"
#include "geokern/query.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "objgeom_internal.h"

namespace {

// A polygon normal of the points taken in order; for points on one line,
// the cross product of the first side with the first side not parallel to
// it (the last side when every side is).
POINT3D curvePolygonNormal(const POINT3D* P, int count) {
  // This polygon normal is returned unless it carries the no-normal mark; the code below runs only
  // for points that span no plane.
  POINT3D n;
  Normale_liste(&n, P, count);
  if (!geokern::hasNoNormal(n)) return n;
  POINT3D v1, v2 = zero3D;
  Sub3D(&v1, &P[1], &P[0]);
  // The modulo makes the last side run from P[count - 1] back to P[0]. When each side is parallel
  // to the first, v2 leaves the loop holding that closing side.
  for (int i = 1; i < count; ++i) {
    Sub3D(&v2, &P[(i + 1) % count], &P[i]);
    if (!ColinearVec(&v1, &v2, kEpsilon)) break;
  }
  return *Cross_POINTS3D(&n, &v1, &v2);
}

// The sum is kept in double and shared by the whole recursion, so groups, curves and facets add to
// the same three totals. Normals carrying the no-normal mark are skipped, as the mark's value
// would otherwise be added as if it were a direction.
void sumNormals(GEN3D* node, double sum[3]) {
  auto add = [sum](const POINT3D& n) {
    if (geokern::hasNoNormal(n)) return;
    sum[0] += n.x, sum[1] += n.y, sum[2] += n.z;
  };
  if (geokern::isGroup(node)) {
    for (GEN3D* c = geokern::firstChild(node); c; c = c->next) sumNormals(c, sum);
  } else if (geokern::isCurve(node)) {
    POINT3D n;
    add(*Normale_liste(&n, geokern::asRep(node)->points, geokern::asRep(node)->numPts));
  } else if (geokern::isShape(node)) {
    REP3D* rep = geokern::asRep(node);
    const int* facet = rep->facets;
    // Each facet is a count followed by that many point indices, so the step is the count plus
    // one: after a triangle at position 0 the next facet starts at 4.
    for (int f = 0; f < rep->numFacets; ++f, facet += facet[0] + 1) {
      POINT3D n;
      add(*Normal_facet_REP3D(&n, rep, facet));
    }
  }
}

}  // namespace

// The subtraction is done in double and only the result is narrowed to float, which keeps the
// rounding to one step.
POINT3D* Dimensions(POINT3D* out, GEN3D* obj) {
  BOX b;
  Limit_GEN3D(&b, obj);
  // An object without points has no extent, not a negative one.
  if (geokern::isEmptyBox(b)) {
    *out = zero3D;
    return out;
  }
  *out = POINT3D{float(double(b.xmax) - b.xmin), float(double(b.ymax) - b.ymin), float(double(b.zmax) - b.zmin)};
  return out;
}

// The centre lies on the perpendicular bisector of ab, at h from the midpoint, where h, half the
// chord and the radius form a right triangle. With a and b 6 apart and radius 5, d is 3 and h is
// 4. Without a view the XY plane and front 1 are used.
POINT3D* Centre_2points_rad(POINT3D* out, const POINT3D* a, const POINT3D* b, double radius, const POINT3D* hint) {
  const VIEW3D* v = GET_VIEW();
  const int plane = v ? v->plane : kPlaneXY;
  const unsigned char front = v ? v->front : 1;
  POINT3D m, q;
  MiddlePOINT3D(&m, a, b);
  BissecteurPOINT3D(&q, a, b, plane, front);
  const double d = Distance3D(&m, a);
  // A radius shorter than half the chord fits no circle; h is then 0, which also keeps a negative
  // number out of the square root. The sign of the radius does not matter.
  const double h = std::fabs(radius) >= std::fabs(d) ? std::sqrt(radius * radius - d * d) : 0.0;
  return pointOnSeg(out, &m, &q, h, plane, front, hint);
}

// A tree that dataGroupIsCurve accepts is treated as one polygon through its gathered vertices;
// otherwise the normals of its members are summed. Both results are normalised at the end.
POINT3D* Normale_GEN3D(POINT3D* out, GEN3D* tree) {
  POINT3D n = zero3D;
  if (dataGroupIsCurve(tree)) {
    int count = 0;
    POINT3D* P = dataGetAllVertex(tree, &count);
    // Two points or fewer span no plane, so n stays zero. The vertex block belongs to this
    // function and is released in either case.
    if (count > 2) n = curvePolygonNormal(P, count);
    Free(P);
  } else {
    double sum[3] = {0, 0, 0};
    sumNormals(tree, sum);
    n = POINT3D{float(sum[0]), float(sum[1]), float(sum[2])};
  }
  *out = *Normalize_POINT3D(&n);
  return out;
}

// corners[0] is the number of entries that follow, each a box corner from 0 to 7. Entries outside
// that range are skipped and at most eight are taken: {4, 0, 1, 9, 2} uses corners 0, 1 and 2, in
// that order.
POINT3D* Normal_BOX_GEN3D(POINT3D* out, GEN3D* obj, const int* corners) {
  BOX b;
  POINT3D all[8], chosen[8];
  Limit_GEN3D(&b, obj);
  BOXtoPOINT3D(&b, all);
  int k = 0;
  for (int j = 1; j <= corners[0] && k < 8; ++j)
    if (corners[j] >= 0 && corners[j] < 8) chosen[k++] = all[corners[j]];
  return Normale_liste(out, chosen, k);
}

uint8_t BrokenAngleREP3D(REP3D* obj, int i, double limit, const POINT3D* facetNormals) {
  if (geokern::isCurve(obj)) {
    const int n = obj->numPts;
    if (i < 0 || i >= n) return 0;
    // The two ends of an open curve have a single neighbour and so no angle; on a closed curve the
    // neighbours wrap round.
    if ((obj->status & kStatusOpen) && (i == 0 || i == n - 1)) return 0;
    const POINT3D& at = obj->points[i];
    POINT3D toPrev, toNext;
    Sub3D(&toPrev, &obj->points[i == 0 ? n - 1 : i - 1], &at);
    Sub3D(&toNext, &obj->points[(i + 1) % n], &at);
    return RAngle(&toPrev, &toNext) > limit ? 1 : 0;
  }
  if (!geokern::isShape(obj) || i < 0 || i >= obj->numEdges) return 0;
  // The row starts with the number of facets along the edge, followed by their indices, which also
  // index facetNormals.
  const int* row = GetTopologyREP3D(obj, kTopoEdgeFacets)->edgeFacets[i];
  if (row[0] == 0) return 0;
  // An edge with one facet, or with more than two, counts as broken whatever the limit; an edge
  // without facets does not.
  if (row[0] != 2) return 1;
  // The angle between the normals is turned into the angle between the facets: coplanar neighbours
  // give pi, two faces of a cube give pi/2, so that cube edge is reported once limit reaches pi/2.
  return kPi - RAngle(&facetNormals[row[1]], &facetNormals[row[2]]) <= limit ? 1 : 0;
}

// The result is the cosine of the angle between the normal and the direction from p to the eye,
// provided normal has unit length. It is not clamped: a normal turned away from the eye gives a
// negative value.
float CoeffLambert(const POINT3D* p, const POINT3D* normal) {
  const VIEW3D* v = GET_VIEW();
  if (!v) return 0;
  POINT3D u;
  Sub3D(&u, &v->eye, p);
  Normalize_POINT3D(&u);
  return float(Scalaire_POINTS3D(&u, normal));
}
