// Polygon solids from object trees and objects from polygon solids.
//
// A shape gives one planar polygon per facet, a curve one open contour (a
// closed curve repeats its first point at the end).  For the booleans and
// the punch the working copy of each object is cleaned and its facets made
// convex, since a polygon is cut between its first two boundary hits; in
// hidden-line mode the object already holds view-space points and is
// copied as it is, the facets of a closed shape turned away from the eye are
// dropped and each vertex carries the tag of the edge that leaves it.
//
// Back, a solid of contours becomes welded curves, and a solid of polygons
// one welded, cleaned and outward-oriented shape; the vertices that end
// bridge edges are tagged while the shape is cleaned and untagged after.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "boolsolid.h"
#include "geokern/binding.h"
#include "geokern/convexify.h"
#include "geokern/facet_walk.h"
#include "geokern/group.h"
#include "geokern/meshclean.h"
#include "geokern/meshedit.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/objgeom.h"
#include "geokern/occur.h"
#include "geokern/tagprop.h"
#include "geokern/topology.h"
#include "geokern/views.h"
#include "geokern/weld.h"
#include "geokern/window.h"
#include "geokern/bounds.h"
#include "geokern/containers.h"
#include "geokern/array.h"
#include "geokern/object.h"
#include "layer_model.h"

POINT3D gHiddenEye = {0, 0, 0};

namespace {

// Below this every component of a facet's float normal means no plane.
constexpr float kNoPlane = 0.0001f;
// The vertices of bridge edges are marked on the point tags while the shape
// is cleaned.
constexpr uint8_t kBridgeMark = 0x40;
constexpr int kPointKind = 1;
constexpr int kFacetKind = 4;
constexpr double kCleanTolerance = 0.001;
constexpr int kRebuildEdges = 2;
constexpr int kConvexifyMode = 2;

bool planeless(const POINT3D& n) {
  return std::fabs(n.x) < kNoPlane && std::fabs(n.y) < kNoPlane && std::fabs(n.z) < kNoPlane;
}

// The facet's edge at place k: the undirected edge from its k-th point to the
// next, looked up in the facet's row of the facet-to-edge table.
int edgeTagAt(const REP3D* r, const int* row, int pointA, int pointB) {
  if (!row) return 0;
  for (int i = 1; i <= row[0]; ++i) {
    const EDGE& e = r->edges[row[i]];
    if ((e.first == pointA && e.second == pointB) || (e.first == pointB && e.second == pointA))
      return row[i] < r->edgeOccur.count ? r->edgeOccur.tags[row[i]] : 0;
  }
  return 0;
}

}  // namespace

// ---- objects to solids --------------------------------------------------------------

bool IsCulledFacet(const POINT3D*, const int*, const POINT3D& n) {
  // View space looks along -z in both kinds of view (the perspective eye
  // lies at infinity there), so d = (0, 0, 1) for every facet.
  return n.z >= 0;
}

BOOL_POLYGON* BoolPolygonFromFacet(const int* facet, const POINT3D* points, const REP3D* tagsOf, const int* edgeRow,
                                   BOOL_POLYGON* next, bool cull) {
  const int count = facet[0];
  if (count < 3) return nullptr;
  POINT3D n;
  Normal_facet(&n, points, facet);
  if (planeless(n) || n.x == kNoNormal) return nullptr;
  if (cull && IsCulledFacet(points, facet, n)) return nullptr;
  std::vector<double> pts(size_t(3 * count));
  for (int k = 0; k < count; ++k) POINT3D_2_BoolPoint(&points[facet[1 + k]], &pts[size_t(3 * k)]);
  BOOL_POLYGON* p = BoolPolygonFromPoints(reinterpret_cast<const double(*)[3]>(pts.data()), count, next, 1);
  if (tagsOf && tagsOf->edgeOccur.tags) {
    BOOL_VERTEX* v = p->ring;
    for (int k = 0; k < count; ++k, v = v->next)
      v->edgeTag = edgeTagAt(tagsOf, edgeRow, facet[1 + k], facet[1 + (k + 1) % count]);
  }
  return p;
}

namespace {

// A facet with a corner at or behind the eye's depth guard: no plane of
// it is meaningful in perspective view space.
bool reachesEye(const int* facet, const POINT3D* points) {
  for (int k = 1; k <= facet[0]; ++k)
    if (HiddenBehindEye(points[facet[k]])) return true;
  return false;
}

void addShape(REP3D* copy, GEN3D* source, BOOL_SOLID* s, int hiddenMode) {
  const bool cull = hiddenMode && IsClosed(copy);
  const VIEW3D* view = hiddenMode ? GET_VIEW() : nullptr;
  const bool guardEye = view && view->perspective;
  const TOPOLOGY* topo = nullptr;
  if (hiddenMode && copy->edgeOccur.tags && copy->numEdges > 0) topo = GetTopologyREP3D(copy, kTopoEdgeFacets);
  const int* f = copy->facets;
  for (int i = 0; i < copy->numFacets; ++i, f += f[0] + 1) {
    if (guardEye && reachesEye(f, copy->points)) continue;
    const int* row = topo && topo->facetEdges ? topo->facetEdges[i] : nullptr;
    BOOL_POLYGON* p = BoolPolygonFromFacet(f, copy->points, topo ? copy : nullptr, row, s->polygons, cull);
    if (!p) continue;
    p->source = source;
    s->polygons = p;
  }
}

void addCurve(REP3D* copy, GEN3D* source, BOOL_SOLID* s) {
  // A curve of under two points is no contour.
  if (!copy->points || copy->numPts < 2) return;
  const bool closed = !(copy->status & kStatusOpen);
  const int m = copy->numPts + (closed ? 1 : 0);
  std::vector<double> pts(size_t(3 * m));
  for (int k = 0; k < m; ++k) POINT3D_2_BoolPoint(&copy->points[k % copy->numPts], &pts[size_t(3 * k)]);
  BOOL_POLYGON* p = BoolPolygonFromPoints(reinterpret_cast<const double(*)[3]>(pts.data()), m, s->polygons, 0);
  p->source = source;
  s->polygons = p;
  s->kind = kBoolContours;
}

}  // namespace

void AddREP3DToBoolSolid(GEN3D* obj, BOOL_SOLID* s, int hiddenMode) {
  GEN3D* copy = hiddenMode ? Copy_GEN3D(obj) : CleanUp_forme(obj, kRebuildEdges);
  if (!copy) return;
  // Polygons are cut between their first two boundary hits: a working copy
  // for the booleans must have convex facets only.
  // (Convexify works on the selected facets alone when some are.)
  if (!hiddenMode && geokern::isShape(copy)) {
    MarkGEN3D(copy, kFacetKind, kTagSelected, 0);
    Convexify_GEN3D(copy, kConvexifyMode, kConvexifyRecordEdges, nullptr);
  }
  KillRedundantPtInFacets(copy);
  if (geokern::isShape(copy)) addShape(geokern::asRep(copy), obj, s, hiddenMode);
  else if (geokern::isCurve(copy)) addCurve(geokern::asRep(copy), obj, s);
  s->next = nullptr;
  Free_GEN3D(copy);
}

namespace {

void addTree(GEN3D* tree, BOOL_SOLID* s, int hiddenMode, uint32_t kinds) {
  if (geokern::isGroup(tree)) {
    for (GEN3D* c = geokern::asGroup(tree)->child; c; c = c->next) addTree(c, s, hiddenMode, kinds);
  } else if ((geokern::isCurve(tree) && (kinds & kKindCurve)) || (geokern::isShape(tree) && (kinds & kKindShape))) {
    AddREP3DToBoolSolid(tree, s, hiddenMode);
  }
}

void setHiddenEye() {
  // The perspective eye lies at infinity in view space: only an
  // orthographic eye has a place there.
  const VIEW3D* view = GET_VIEW();
  if (view && !view->perspective) HiddenViewPOINT3D(&gHiddenEye, &view->eye);
}

}  // namespace

void AddTreeToBoolSolid(GEN3D* tree, BOOL_SOLID* s, int hiddenMode) {
  addTree(tree, s, hiddenMode, kKindCurve | kKindShape);
}

BOOL_SOLID* GEN3D_2_BOOL_SOLID(GEN3D* tree, int hiddenMode) {
  // Curves and shapes together would make one solid of open contours, and a
  // boolean of that with a volume nothing: such an operand is refused.
  if (!hiddenMode && dataGroupHasStatus(tree, kKindCurve) && dataGroupHasStatus(tree, kKindShape)) {
    geokern::setLastError("GEN3D_2_BOOL_SOLID", "an operand mixes curves and shapes");
    return nullptr;
  }
  BOOL_SOLID* s = BoolSolidFromPolygons(nullptr);
  if (hiddenMode) setHiddenEye();
  AddTreeToBoolSolid(tree, s, hiddenMode);
  return s;
}

BOOL_SOLID* HiddenBoolSolid(GEN3D* tree, uint32_t kinds) {
  BOOL_SOLID* s = BoolSolidFromPolygons(nullptr);
  setHiddenEye();
  addTree(tree, s, 1, kinds);
  return s;
}

bool HiddenViewCodeKnown(int code) {
  switch (code) {
    case 1: case 2: case 3: case 4: case 11: case 12: case 13: case 14: return true;
    default: return false;
  }
}

bool HiddenBehindEye(const POINT3D& p) {
  // A point in front of the guard maps to a positive depth; one at or
  // behind it to depth 0.
  return !std::isgreater(p.z, 0.0f);
}

POINT3D* HiddenViewPOINT3D(POINT3D* out, const POINT3D* p) {
  const VIEW3D* v = GET_VIEW();
  if (!v) {
    *out = *p;
    return out;
  }
  if (v->perspective) {
    // The service answers (x', y', w).
    const POINT3D q = _KRUN_kyrglPersProjectPOINT3D ? _KRUN_kyrglPersProjectPOINT3D(const_cast<VIEW3D*>(v), p) : *p;
    if (!std::isgreater(double(q.z), kHiddenMinW) || !std::isfinite(q.x) || !std::isfinite(q.y)) *out = POINT3D{0, 0, 0};
    else *out = POINT3D{q.x, q.y, float(kHiddenDepthScale / q.z)};
    return out;
  }
  const double x = p->x - double(v->target.x), y = p->y - double(v->target.y), z = p->z - double(v->target.z);
  double u = 0, w = 0, depth = 0;
  switch (v->viewCode) {
    case 1: u = x, w = -y, depth = p->z - double(v->eye.z); break;
    case 2: u = z, w = -y, depth = double(v->eye.x) - p->x; break;
    case 3: u = -x, w = -y, depth = double(v->eye.z) - p->z; break;
    case 4: u = -z, w = -y, depth = p->x - double(v->eye.x); break;
    case 11: u = x, w = z, depth = p->y - double(v->eye.y); break;
    case 12: u = z, w = -x, depth = p->y - double(v->eye.y); break;
    case 13: u = -x, w = -z, depth = p->y - double(v->eye.y); break;
    case 14: u = -z, w = x, depth = p->y - double(v->eye.y); break;
    default: *out = *p; return out;
  }
  // scaleRatio is pixels per world unit: 2 u scaleRatio / width spans -1..1
  // across the viewport.
  const double sx = v->viewportWidth > 0 ? v->scaleRatio / v->viewportWidth : 0;
  const double sy = v->viewportHeight > 0 ? v->scaleRatio / v->viewportHeight : 0;
  *out = POINT3D{float(2 * sx * u), float(2 * sy * w), float(depth)};
  return out;
}

// ---- solids to objects ----------------------------------------------------------------

namespace {

const BOOL_VERTEX* lastOf(const BOOL_VERTEX* ring) {
  const BOOL_VERTEX* v = ring;
  while (v->next && v->next != ring) v = v->next;
  return v;
}

GEN3D* contoursToCurves(const BOOL_SOLID* s) {
  ARRAY curves = nullptr;
  int count = 0;
  std::vector<POINT3D> pts;
  for (const BOOL_POLYGON* p = s->polygons; p; p = p->next) {
    if (!p->ring) continue;
    pts.clear();
    const BOOL_VERTEX* v = p->ring;
    do {
      POINT3D q;
      BoolPoint_2_POINT3D(v->point, &q);
      pts.push_back(q);
      v = v->next;
    } while (v && v != p->ring);
    const bool closed = pts.size() > 1 && BoolSamePoint(lastOf(p->ring)->point, p->ring->point);
    if (closed) pts.pop_back();
    if (pts.empty()) continue;
    GEN3D* c = Init_GEN3D(kKindCurve, nullptr);
    REP3D* r = geokern::asRep(c);
    r->numPts = int(pts.size());
    r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
    std::memcpy(r->points, pts.data(), pts.size() * sizeof(POINT3D));
    dataSetGEN3DStatus(c, kStatusOpen, !closed);
    Cree_aretes_forme(c);
    Update_Box_GEN3D(c);
    curves = arrayAddEntry(curves, c);
    ++count;
  }
  if (!count) return nullptr;
  ARRAY welded = Weld_REP3D(reinterpret_cast<GEN3D**>(curves), count);
  ARRAY use = curves;
  if (welded) {
    for (int i = 0; i < count; ++i) Free_GEN3D(static_cast<GEN3D*>(curves[i]));
    Free(curves);
    use = welded;
  }
  GEN3D* out = Group_GEN3D(use, false);
  Free(use);
  return out;
}

// The faces of a result, corner after corner in one array (a vector per
// face would be an allocation per polygon), with each face's corner count.
struct Faces {
  std::vector<FACE_VERTEX> corners;
  std::vector<int> sizes;
};

// The build's sorted sets take each new element at its place in their pair
// array, a move of everything after it: filled in facet order, a mesh of n
// points costs n^2 moves.  Its points and sides go in in their sets' order
// instead (the first occurrence of a repeated one, with its tag and sense,
// is the one kept), so that every insertion lands at the end; points and
// sides are numbered in that order.  Each corner is looked up once, as its
// point goes in, and the facets are written from those numbers: the
// build's own facet adder would look every corner and side up again.
// Answers the point number of every corner.
std::vector<int> presortBuild(FACE_BUILD* b, const Faces& faces) {
  const size_t count = faces.corners.size();
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  auto key = [&](size_t i) {
    const POINT3D& q = faces.corners[i].point;
    return std::make_tuple(q.x, q.y, q.z);
  };
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    const auto kx = key(x), ky = key(y);
    return kx != ky ? kx < ky : x < y;
  });
  std::vector<int> corners(count);
  for (const size_t i : order) corners[i] = dichoInsert(b->points, &faces.corners[i]);
  struct Side {
    int lo, hi;
    size_t seen;
    EDGE edge;
  };
  std::vector<Side> sides;
  sides.reserve(count);
  size_t at = 0;
  for (const int size : faces.sizes) {
    const size_t n = size_t(size);
    for (size_t i = 0; i < n; ++i) {
      const int x = corners[at + i], y = corners[at + (i + 1) % n];
      if (x != y) sides.push_back({std::min(x, y), std::max(x, y), sides.size(), EDGE{x, y}});
    }
    at += n;
  }
  std::sort(sides.begin(), sides.end(), [](const Side& x, const Side& y) {
    return std::tie(x.lo, x.hi, x.seen) < std::tie(y.lo, y.hi, y.seen);
  });
  for (size_t i = 0; i < sides.size(); ++i) {
    const bool repeat = i > 0 && sides[i].lo == sides[i - 1].lo && sides[i].hi == sides[i - 1].hi;
    if (!repeat) dichoInsert(b->edges, &sides[i].edge);
  }
  return corners;
}

// The facets of the build's shape, count-prefixed, from the corners' point
// numbers (repeated numbers stay, as the build's facet adder keeps them).
void writeFacets(REP3D* rep, const Faces& faces, const std::vector<int>& corners) {
  const size_t ints = faces.sizes.size() + corners.size();
  rep->facets = static_cast<int*>(Alloc(int(ints), int(sizeof(int))));
  rep->facetLen = int(ints);
  rep->numFacets = int(faces.sizes.size());
  int* out = rep->facets;
  size_t at = 0;
  for (const int size : faces.sizes) {
    *out++ = size;
    for (int i = 0; i < size; ++i) *out++ = corners[at++];
  }
}

GEN3D* polygonsToShape(const BOOL_SOLID* s, char clean) {
  GEN3D* r = Init_GEN3D(kKindShape, nullptr);
  FACE_BUILD* b = dataBeginAddFaces(r);
  Faces faces;
  for (const BOOL_POLYGON* p = s->polygons; p; p = p->next) {
    if (!p->ring) continue;
    const size_t first = faces.corners.size();
    const BOOL_VERTEX* v = p->ring;
    do {
      FACE_VERTEX fv;
      BoolPoint_2_POINT3D(v->point, &fv.point);
      fv.tag = (v->flags & kBoolBridgeEdge) ? 1 : 0;
      faces.corners.push_back(fv);
      v = v->next;
    } while (v && v != p->ring);
    const size_t n = faces.corners.size() - first;
    if (n >= 3) faces.sizes.push_back(int(n));
    else faces.corners.resize(first);
  }
  const std::vector<int> corners = presortBuild(b, faces);
  if (!faces.sizes.empty()) writeFacets(geokern::asRep(r), faces, corners);
  const bool any = !faces.sizes.empty();
  int* tags = nullptr;
  dataCloseAddFaces(b, &tags);
  if (!any) {
    Free(tags);
    Free_GEN3D(r);
    return nullptr;
  }
  for (int i = 0; i < geokern::asRep(r)->numPts; ++i)
    if (tags && tags[i] == 1) MarkOccurREP3D(geokern::asRep(r), kPointKind, i, kBridgeMark);
  Free(tags);
  Update_Box_GEN3D(r);
  if (clean) {
    CleanTopologyGEN3D(r, false, kCleanTolerance);
    if (GEN3D* c = CleanUp_forme(r, kRebuildEdges)) {
      Free_GEN3D(r);
      r = c;
    }
    // The pieces keep the outward sense of the faces they come from (the
    // cavity faces turned over), so each part is made consistent with its
    // first facet rather than re-aimed: the outward test probes one unit
    // along a facet's normal, which can land on the other solid's boundary.
    Orient_Facets_GEN3D(r, 0, nullptr);
  }
  MarkGEN3D(r, kPointKind, kBridgeMark, 0);
  Update_Box_GEN3D(r);
  return r;
}

}  // namespace

GEN3D* BOOL_SOLID_2_GEN3D(BOOL_SOLID* s, char clean) {
  if (!s || !s->polygons) return nullptr;
  if (s->kind == kBoolContours) return contoursToCurves(s);
  return polygonsToShape(s, clean);
}
