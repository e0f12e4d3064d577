// Intersection of two coplanar polygons through the contour booleans: both
// rings are laid into the x-y plane of a frame of their common plane,
// clipped there, and the answer's contours carried back into place.
//
// The frame: origin at P's centroid, x towards Q's centroid (or, when the
// centroids meet, towards the point where the plane meets the z axis, else
// the y axis, else the x axis), z along P's normal.  The contour booleans
// read x and y only, so the points are moved before the areas are built.
#include <cmath>
#include <vector>

#include "boolsolid.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/orient.h"
#include "geokern/polybool.h"
#include "geokern/vecmath.h"

namespace {

// Below this a normal component does not pick the axis the plane meets.
constexpr double kAxisComponent = 0.0001;

const POINT3D kX{1, 0, 0};
const POINT3D kY{0, 1, 0};

// A walk once round a ring for TYPE_2_POLYAREA: the cursor itself is the
// element, and the end marker an address no element takes.
struct RingCursor {
  BOOL_POLYGON* polygon;
  BOOL_VERTEX* at;
};
char gRingEnd;

void* ringFirst(void* src) {
  auto* c = static_cast<RingCursor*>(src);
  c->at = BoolPolygonRing(c->polygon);
  return c->at ? c : static_cast<void*>(&gRingEnd);
}
void* ringNext(void* element) {
  auto* c = static_cast<RingCursor*>(element);
  c->at = BoolVertexNext(c->at);
  return c->at && c->at != BoolPolygonRing(c->polygon) ? c : static_cast<void*>(&gRingEnd);
}
void* ringEnd(void*) { return &gRingEnd; }
void ringCoords(POINT3D* out, void* element) { BoolVertex_2_POINT3D(out, static_cast<RingCursor*>(element)->at); }

// The same over a block of points.
struct PointList {
  POINT3D* points;
  int n;
};
void* listFirst(void* src) { return static_cast<PointList*>(src)->points; }
void* listNext(void* element) { return static_cast<POINT3D*>(element) + 1; }
void* listEnd(void* src) {
  auto* l = static_cast<PointList*>(src);
  return l->points + l->n;
}
void listCoords(POINT3D* out, void* element) { *out = *static_cast<POINT3D*>(element); }

std::vector<POINT3D> ringPoints(BOOL_POLYGON* p) {
  std::vector<POINT3D> out;
  BOOL_VERTEX* first = BoolPolygonRing(p);
  for (BOOL_VERTEX* v = first; v;) {
    POINT3D pt;
    out.push_back(*BoolVertex_2_POINT3D(&pt, v));
    v = BoolVertexNext(v);
    if (v == first) break;
  }
  return out;
}

bool noNormal(const POINT3D& n) { return n.x == kNoNormal || n.y == kNoNormal || n.z == kNoNormal; }

// The frame of the plane: origin, x axis and y axis; false when degenerate.
bool planeFrame(std::vector<POINT3D>& a, std::vector<POINT3D>& b, POINT3D* origin, POINT3D* ex, POINT3D* ey) {
  POINT3D n, ca, cb;
  Normale_liste(&n, a.data(), int(a.size()));
  if (noNormal(n)) return false;
  Barycentre_Liste(&ca, a.data(), int(a.size()));
  Barycentre_Liste(&cb, b.data(), int(b.size()));
  POINT3D e = cb;
  if (Egal_POINT3D(&ca, &cb)) {
    const double k = double(n.x) * ca.x + double(n.y) * ca.y + double(n.z) * ca.z;
    e = POINT3D{0, 0, 0};
    if (std::fabs(n.z) >= kAxisComponent) e.z = float(k / n.z);
    else if (std::fabs(n.y) >= kAxisComponent) e.y = float(k / n.y);
    else if (std::fabs(n.x) >= kAxisComponent) e.x = float(k / n.x);
  }
  const double d[3] = {double(e.x) - ca.x, double(e.y) - ca.y, double(e.z) - ca.z};
  if (BoolLength(d) < kBoolTolerance) return false;
  const double nd[3] = {n.x, n.y, n.z};
  double g[3];
  BoolCross(g, nd, d);
  *origin = ca;
  *ex = POINT3D{float(d[0]), float(d[1]), float(d[2])};
  *ey = POINT3D{float(g[0]), float(g[1]), float(g[2])};
  return true;
}

void intoFrame(std::vector<POINT3D>& pts, const POINT3D& origin, const POINT3D& ex, const POINT3D& ey) {
  const POINT3D zero{0, 0, 0};
  Deplace_liste(pts.data(), int(pts.size()), -origin.x, -origin.y, -origin.z);
  Orienter_liste_triedres(pts.data(), int(pts.size()), &zero, &ex, &ey, &kX, &kY);
}

// The outer contour of an area of the answer, back in place, as a polygon.
BOOL_POLYGON* polygonBack(const PLINE* contour, const BOOL_POLYGON* p, const POINT3D& origin, const POINT3D& ex,
                          const POINT3D& ey, BOOL_POLYGON* next) {
  int n = 0;
  POINT3D* pts = PLINE_2_POINT3D(contour, &n);
  if (n < 3) {
    Free(pts);
    return next;
  }
  const POINT3D zero{0, 0, 0};
  Orienter_liste_triedres(pts, n, &zero, &kX, &kY, &ex, &ey);
  Deplace_liste(pts, n, origin.x, origin.y, origin.z);
  std::vector<double> coords(size_t(3 * n));
  for (int i = 0; i < n; ++i) POINT3D_2_BoolPoint(&pts[i], &coords[size_t(3 * i)]);
  Free(pts);
  BOOL_POLYGON* out =
      BoolPolygonFromPoints(reinterpret_cast<const double(*)[3]>(coords.data()), n, next, 0);
  for (int k = 0; k < 4; ++k) out->plane[k] = p->plane[k];
  out->flags = p->flags & kBoolPlaneSet;
  return out;
}

}  // namespace

POLYAREA* BoolPoints_2_POLYAREA(std::vector<POINT3D>& pts) {
  PointList list{pts.data(), int(pts.size())};
  return TYPE_2_POLYAREA(&list, listFirst, listNext, listEnd, listCoords);
}

BOOL_VERTEX* BoolPolygonRing(BOOL_POLYGON* p) { return p->ring; }

BOOL_VERTEX* BoolVertexNext(BOOL_VERTEX* v) { return v->next; }

POINT3D* BoolVertex_2_POINT3D(POINT3D* out, const BOOL_VERTEX* v) {
  BoolPoint_2_POINT3D(v->point, out);
  return out;
}

POLYAREA* BoolPolygon_2_POLYAREA(BOOL_POLYGON* p) {
  RingCursor cursor{p, nullptr};
  return TYPE_2_POLYAREA(&cursor, ringFirst, ringNext, ringEnd, ringCoords);
}

BOOL_POLYGON* ClipCoplanarBoolPolygons(BOOL_POLYGON* p, BOOL_POLYGON* q) {
  if (!p || !q || !p->ring || !q->ring) {
    errSetError(kBoolFailMessage);
    return nullptr;
  }
  std::vector<POINT3D> a = ringPoints(p), b = ringPoints(q);
  POINT3D origin, ex, ey;
  if (!planeFrame(a, b, &origin, &ex, &ey)) {
    errSetError(kBoolFailMessage);
    return nullptr;
  }
  intoFrame(a, origin, ex, ey);
  intoFrame(b, origin, ex, ey);
  POLYAREA* areaP = BoolPoints_2_POLYAREA(a);
  POLYAREA* areaQ = BoolPoints_2_POLYAREA(b);
  // A ring the contour booleans refuse (crossing itself, say) answers
  // nothing, as a failure.
  if (!areaP || !areaQ) errSetError(kBoolFailMessage);
  POLYAREA* r = areaP && areaQ ? SchutteClipPoly(areaP, areaQ, kPolyIntersection) : nullptr;
  BOOL_POLYGON* out = nullptr;
  if (r) {
    const POLYAREA* area = r;
    do {
      out = polygonBack(area->contours, p, origin, ex, ey, out);
      area = area->next;
    } while (area && area != r);
  }
  poly_Free(&r);
  poly_Free(&areaP);
  poly_Free(&areaQ);
  return out;
}
