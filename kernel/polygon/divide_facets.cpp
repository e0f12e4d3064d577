// Cutting the facets of objects along the lines where facets of other
// objects cross them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "geokern/array.h"
#include "geokern/box.h"
#include "geokern/convexify.h"
#include "geokern/geom3d.h"
#include "geokern/memory.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "scratch.h"

using geokern::d3;
using geokern::dot;

namespace {

using IntBuffer = polygon::Scratch<int>;

using polygon::nextPos;
using polygon::prevPos;

int facetCount(const GEN3D* obj) {
  return obj && (obj->status & kKindShape) ? static_cast<const REP3D*>(obj)->numFacets : 0;
}

BOX facetBox(const POINT3D* points, const int* facet) {
  BOX box;
  InitBOX(&box);
  for (int k = 1; k <= facet[0]; ++k) UpdateBOXbyPOINT3D(&points[facet[k]], &box);
  return box;
}

// A facet's plane n . x = d, n its Normal_facet and d taken at its first
// vertex.
struct Plane {
  POINT3D n;
  double d;
};

Plane facetPlane(const POINT3D* points, const int* facet) {
  Plane p;
  Normal_facet(&p.n, points, facet);
  p.d = dot(d3(p.n), d3(points[facet[1]]));
  return p;
}

bool samePlane(const Plane& a, const Plane& b) {
  const POINT3D minus = {-b.n.x, -b.n.y, -b.n.z};
  return (Egal_POINT3D(&a.n, &b.n) && std::fabs(a.d - b.d) < kEpsilon) ||
         (Egal_POINT3D(&a.n, &minus) && std::fabs(a.d + b.d) < kEpsilon);
}

// Where the boundary of a facet meets a plane: on the side starting at ring
// position `edge`, at the vertex of position `vertex` (0 when between
// vertices).
struct Crossing {
  int edge;
  int vertex;
  POINT3D at;
};

// The two distinct crossings of the facet's sides with the plane, in ring
// order of the sides; false for any other number.  A crossing at a side's
// start is booked on the previous side's end, so that a vertex on the plane
// counts once.
bool planeCrossings(const POINT3D* points, const int* facet, const Plane& plane, Crossing out[2]) {
  const int n = facet[0];
  int found = 0;
  Crossing c[2];
  for (int e = 1; e <= n; ++e) {
    const int e1 = nextPos(e, n);
    Crossing x;
    const int where = IntersectSegmentPlane(&points[facet[e]], &points[facet[e1]], &plane.n, -plane.d, &x.at);
    if (where < 2 || where > 4) continue;
    x.edge = where == 2 ? prevPos(e, n) : e;
    x.vertex = where == 2 ? e : where == 4 ? e1 : 0;
    if (x.vertex) x.at = points[facet[x.vertex]];
    bool repeat = false;
    for (int k = 0; k < found; ++k)
      repeat = repeat || (x.vertex && x.vertex == c[k].vertex) || Egal_POINT3D(&x.at, &c[k].at);
    if (repeat) continue;
    if (found == 2) return false;
    c[found++] = x;
  }
  if (found != 2 || c[0].edge == c[1].edge) return false;
  const bool swap = c[1].edge < c[0].edge;
  out[0] = c[swap ? 1 : 0];
  out[1] = c[swap ? 0 : 1];
  return true;
}

// Whether F's sides meet the line of the segment ab at two distinct
// parameters whose span overlaps the segment's inside.
bool facetSpansSegment(const POINT3D* points, const int* facet, const POINT3D& a, const POINT3D& b) {
  const int n = facet[0];
  double lo = 0, hi = 0;
  bool any = false;
  for (int e = 1; e <= n; ++e) {
    POINT3D x;
    double t, s;
    if (!Intersect_2_Droites(&a, &b, &points[facet[e]], &points[facet[nextPos(e, n)]], &x, &t, &s)) continue;
    if (s < -kEpsilon || s > 1 + kEpsilon) continue;
    lo = any ? std::min(lo, t) : t;
    hi = any ? std::max(hi, t) : t;
    any = true;
  }
  return any && hi - lo >= kEpsilon && lo < 1 - kEpsilon && hi > kEpsilon;
}

// The ring positions of one piece: from the vertex after crossing `from` up
// to (not including) the place of crossing `to`.
void pushRun(IntBuffer& out, const int* facet, const Crossing& from, const Crossing& to) {
  const int n = facet[0];
  const int stop = to.vertex ? to.vertex : nextPos(to.edge, n);
  for (int q = from.vertex ? nextPos(from.vertex, n) : nextPos(from.edge, n); q != stop; q = nextPos(q, n))
    out.push(facet[q]);
}

int appendPoint(REP3D* shape, const POINT3D& p) {
  const int i = shape->numPts;
  shape->points = static_cast<POINT3D*>(Realloc(shape->points, (i + 1) * int(sizeof(POINT3D))));
  shape->points[i] = p;
  shape->numPts = i + 1;
  if (HasOccur(&shape->ptOccur)) ReallocOccur(&shape->ptOccur, i + 1);
  return i;
}

// The facet tag set in use gets a copy of facet g's tag right after it.
void duplicateFacetTag(REP3D* shape, int g) {
  Occur* s = &shape->facetOccur;
  if (!HasOccur(s)) return;
  const int count = s->count;
  ReallocOccur(s, count + 1);
  std::memmove(s->tags + g + 2, s->tags + g + 1, size_t(count - g - 1));
  s->tags[g + 1] = s->tags[g];
  ReallocOccur(s, count + 1);
}

// Cuts facet number g (starting at offset `at` of the facet list) of the
// shape along the plane of F when F crosses it; true when cut.
bool cutFacet(REP3D* shape, int g, int at, const POINT3D* fPoints, const int* F, const Plane& fPlane,
              const BOX& fBox) {
  const int* G = shape->facets + at;
  const BOX gBox = facetBox(shape->points, G);
  if (!IntersectBox(&fBox, &gBox)) return false;
  if (samePlane(fPlane, facetPlane(shape->points, G))) return false;
  Crossing x[2];
  if (!planeCrossings(shape->points, G, fPlane, x)) return false;
  const int n = G[0];
  if (x[0].vertex && x[1].vertex &&
      (nextPos(x[0].vertex, n) == x[1].vertex || nextPos(x[1].vertex, n) == x[0].vertex))
    return false;
  if (!facetSpansSegment(fPoints, F, x[0].at, x[1].at)) return false;

  // Both pieces in G's winding: X0 X1 then G after X1 up to X0, and X1 X0
  // then G after X0 up to X1.  Index -1 stands for a new point.
  IntBuffer first, second;
  const int i0 = x[0].vertex ? G[x[0].vertex] : -1, i1 = x[1].vertex ? G[x[1].vertex] : -1;
  first.push(i0);
  first.push(i1);
  pushRun(first, G, x[1], x[0]);
  second.push(i1);
  second.push(i0);
  pushRun(second, G, x[0], x[1]);
  if (first.size() < 3 || second.size() < 3) return false;

  const int p0 = i0 >= 0 ? i0 : appendPoint(shape, x[0].at);
  const int p1 = i1 >= 0 ? i1 : appendPoint(shape, x[1].at);
  first[0] = second[1] = p0;
  first[1] = second[0] = p1;
  const int oldLen = n + 1, newLen = first.size() + second.size() + 2;
  const int total = shape->facetLen - oldLen + newLen;
  int* list = static_cast<int*>(Alloc(total, int(sizeof(int))));
  std::memcpy(list, shape->facets, sizeof(int) * size_t(at));
  int o = at;
  list[o++] = first.size();
  std::memcpy(list + o, first.data(), sizeof(int) * size_t(first.size()));
  o += first.size();
  list[o++] = second.size();
  std::memcpy(list + o, second.data(), sizeof(int) * size_t(second.size()));
  o += second.size();
  std::memcpy(list + o, shape->facets + at + oldLen, sizeof(int) * size_t(shape->facetLen - at - oldLen));
  Free(shape->facets);
  shape->facets = list;
  shape->facetLen = total;
  ++shape->numFacets;
  duplicateFacetTag(shape, g);
  return true;
}

// Cuts the copy's facets along every facet of the cutter that crosses them.
// The two pieces of a cut lie on either side of F's plane and are not
// tested against F again.
void cutByShape(REP3D* copy, const REP3D* cutter) {
  const int* F = cutter->facets;
  for (int f = 0; f < cutter->numFacets; F += F[0] + 1, ++f) {
    if (F[0] < 3) continue;
    const Plane fPlane = facetPlane(cutter->points, F);
    const BOX fBox = facetBox(cutter->points, F);
    int at = 0;
    for (int g = 0; g < copy->numFacets; ++g) {
      if (copy->facets[at] >= 3 && cutFacet(copy, g, at, cutter->points, F, fPlane, fBox)) {
        at += copy->facets[at] + 1;
        ++g;
      }
      at += copy->facets[at] + 1;
    }
  }
}

}  // namespace

GEN3D** DivideIntersectedFacets(GEN3D** objects, int count) {
  if (!objects || count <= 0) return nullptr;
  IntBuffer order(count);
  for (int i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order.data(), order.data() + count,
                   [objects](int a, int b) { return facetCount(objects[a]) > facetCount(objects[b]); });
  ARRAY result = nullptr;
  for (int k = 0; k < count; ++k) {
    GEN3D* source = objects[order[k]];
    if (!source) continue;
    GEN3D* copy = Copy_GEN3D(source);
    // The copy stands alone in the result, outside the source's group.
    copy->next = nullptr;
    result = arrayAddEntry(result, copy);
    if (!(copy->status & kKindShape)) continue;
    REP3D* shape = static_cast<REP3D*>(copy);
    const int before = shape->numFacets;
    for (int j = 0; j < count; ++j) {
      GEN3D* other = objects[order[j]];
      if (j == k || !other || !(other->status & kKindShape)) continue;
      if (!IntersectBox(&source->classBox, &other->classBox)) continue;
      cutByShape(shape, static_cast<REP3D*>(other));
    }
    if (shape->numFacets != before) dataUpdateEdges(copy);
  }
  return reinterpret_cast<GEN3D**>(result);
}
