// Ring meshes grown and shrunk one slice at a time by the host's
// interactive sweep, and closed prisms of planar curves.
//
// A ring mesh stores its points ring after ring (gridRow points each); each
// added ring appends the edges joining it to the ring before, then its own
// edges, then one quad per ring edge.  The winding of the quads is decided
// once, when the second ring comes, and kept in the caller's flip byte.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/facet_walk.h"
#include "geokern/holedfacets.h"
#include "geokern/invert.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/sweep.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "layer_foundation.h"
#include "layer_model.h"

namespace {

constexpr int kQuadInts = 5;  // count word and four corners

// Why the slice cannot be added to or removed from the ring mesh, or null.
const char* sliceFault(const REP3D* target, const REP3D* slice, int minRings) {
  const int r = target->gridRow;
  if (r <= 0) return "the mesh has no ring length";
  if (target->numPts % r != 0) return "the point count is not a whole number of rings";
  if (target->numPts / r < minRings) return "the mesh has too few rings";
  if (!slice || slice->numPts != r) return "the slice's point count is not the ring length";
  for (int j = 0; j < slice->numEdges; ++j) {
    const EDGE& e = slice->edges[j];
    if (e.first < 0 || e.first >= r || e.second < 0 || e.second >= r) return "a slice edge leaves the ring";
  }
  if (slice->numEdges > target->numEdges) return "the slice has more edges than the mesh";
  return nullptr;
}

REP3D* ringTarget(REP3D* shape) {
  return (shape->status & kCtrlSmoothing) && geokern::isRep(shape->ctrl) ? geokern::asRep(shape->ctrl) : shape;
}

void resizeTags(Occur* s, int n) {
  if (s->count > 0 || s->tags) ReallocOccur(s, n);
}

template <class T>
T* resized(T* block, int n) {
  return static_cast<T*>(Realloc(block, n * int(sizeof(T))));
}

// Six times the volume the facets enclose, signed: positive when a closed
// shape faces outward (fans from each facet's first corner).
double enclosedVolume6(const REP3D* shape) {
  double v = 0;
  const int* f = shape->facets;
  for (int i = 0; i < shape->numFacets; ++i, f += f[0] + 1)
    for (int j = 2; j < f[0]; ++j) {
      const POINT3D &a = shape->points[f[1]], &b = shape->points[f[j]], &c = shape->points[f[j + 1]];
      v += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
           double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    }
  return v;
}

}  // namespace

void AddSlice(REP3D* shape, REP3D* slice, char* flip) {
  if (!shape || !flip) return;
  REP3D* t = ringTarget(shape);
  if (const char* why = sliceFault(t, slice, 1)) {
    geokern::setLastError("AddSlice", why);
    return;
  }
  const int r = t->gridRow, e = slice->numEdges;
  const int oldPts = t->numPts, oldEdges = t->numEdges;
  FreeTopoGEN3D(t);
  t->numPts += r;
  t->numEdges += e + r;
  t->numFacets += e;
  t->points = resized(t->points, t->numPts);
  geokern::sizeScreenRecords(t, oldPts, t->numPts);
  t->edges = resized(t->edges, t->numEdges);
  t->facets = resized(t->facets, t->facetLen + kQuadInts * e);
  resizeTags(&t->ptOccur, t->numPts);
  resizeTags(&t->edgeOccur, t->numEdges);
  resizeTags(&t->facetOccur, t->numFacets);
  // The caller writes the new ring; until then it holds the slice's points,
  // from which the winding of a second ring is decided.
  std::copy(slice->points, slice->points + r, t->points + oldPts);
  const int q = t->numPts / r - 1;
  const int prev = (q - 1) * r, cur = q * r;
  EDGE* out = t->edges + oldEdges;
  for (int i = 0; i < r; ++i) *out++ = EDGE{prev + i, cur + i};
  for (int j = 0; j < e; ++j) *out++ = EDGE{slice->edges[j].first + cur, slice->edges[j].second + cur};
  if (q == 1) {
    POINT3D n, d;
    Normale_liste(&n, t->points, r);
    Sub3D(&d, &t->points[r], &t->points[0]);
    *flip = Scalaire_POINTS3D(&d, &n) < 0 ? 1 : 0;
  }
  int* f = t->facets + t->facetLen;
  for (int j = 0; j < e; ++j) {
    // The previous ring's edges are the last e before this call's.
    const EDGE& p = t->edges[oldEdges - e + j];
    const EDGE& c = t->edges[oldEdges + r + j];
    const int quad[kQuadInts] = {4, p.first, *flip ? c.first : p.second, c.second, *flip ? p.second : c.first};
    f = std::copy(quad, quad + kQuadInts, f);
  }
  t->facetLen += kQuadInts * e;
  Update_Box_GEN3D(t);
}

int SubSlice(REP3D* shape, REP3D* slice) {
  if (!shape) return -1;
  REP3D* t = ringTarget(shape);
  const char* why = sliceFault(t, slice, 2);
  const int e = slice ? slice->numEdges : 0, r = t->gridRow;
  if (!why && (t->numEdges < e + r || t->numFacets < e || t->facetLen < kQuadInts * e))
    why = "the mesh holds fewer edges or facets than a ring";
  if (why) {
    geokern::setLastError("SubSlice", why);
    return -1;
  }
  FreeTopoGEN3D(t);
  t->numPts -= r;
  t->numEdges -= e + r;
  t->numFacets -= e;
  t->facetLen -= kQuadInts * e;
  t->points = resized(t->points, t->numPts);
  geokern::sizeScreenRecords(t, t->numPts + r, t->numPts);
  t->edges = resized(t->edges, t->numEdges);
  resizeTags(&t->ptOccur, t->numPts);
  resizeTags(&t->edgeOccur, t->numEdges);
  if (t->numFacets > 0) {
    t->facets = resized(t->facets, t->facetLen);
    resizeTags(&t->facetOccur, t->numFacets);
  }
  Update_Box_GEN3D(t);
  return t->facetLen;
}

REP3D* SweepAndCloseREP3D(ARRAY curves, const POINT3D* vector) {
  const int m = arraySize(curves);
  if (m == 0 || !vector) return nullptr;
  int nb = 0;
  for (int k = 0; k < m; ++k) {
    const auto* c = static_cast<const REP3D*>(curves[k]);
    if (!geokern::isCurve(c) || c->numPts < 3 || c->numEdges != c->numPts) {
      errSetStrError("SweepAndCloseREP3D: every curve must be closed, with three points or more");
      return nullptr;
    }
    nb += c->numPts;
  }
  const bool prism = std::fabs(vector->x) >= kEpsilon || std::fabs(vector->y) >= kEpsilon ||
                     std::fabs(vector->z) >= kEpsilon;
  std::vector<POINT3D> points;
  std::vector<int> loops, facets;
  int facetCount = 0;
  for (int k = 0; k < m; ++k) {
    const REP3D* c = static_cast<const REP3D*>(curves[k]);
    const int base = int(points.size());
    points.insert(points.end(), c->points, c->points + c->numPts);
    loops.push_back(c->numEdges);
    for (int j = 0; j < c->numEdges; ++j) {
      const int a = c->edges[j].first + base, b = c->edges[j].second + base;
      loops.push_back(a);
      if (prism) {
        facets.insert(facets.end(), {4, a, b, b + nb, a + nb});
        ++facetCount;
      }
    }
  }
  if (prism)
    for (int i = 0; i < nb; ++i) {
      POINT3D p;
      points.push_back(*Add3D(&p, &points[size_t(i)], vector));
    }
  int capCount = 0;
  int* caps = Curves2HoledFacets(points.data(), loops.data(), m, &capCount);
  for (int i = 0, at = 0; i < capCount; ++i) {
    const int n = caps[at];
    facets.insert(facets.end(), caps + at, caps + at + n + 1);
    ++facetCount;
    if (prism) {
      facets.push_back(n);
      for (int j = 1; j <= n; ++j) facets.push_back(caps[at + j] + nb);
      ++facetCount;
    }
    at += n + 1;
  }
  Free(caps);
  REP3D* shape = geokern::asRep(Init_GEN3D(kKindShape, nullptr));
  shape->numPts = int(points.size());
  shape->points = static_cast<POINT3D*>(Alloc(shape->numPts, sizeof(POINT3D)));
  std::copy(points.begin(), points.end(), shape->points);
  geokern::sizeScreenRecords(shape, 0, shape->numPts);
  shape->numFacets = facetCount;
  shape->facetLen = int(facets.size());
  shape->facets = static_cast<int*>(Alloc(shape->facetLen, sizeof(int)));
  std::copy(facets.begin(), facets.end(), shape->facets);
  Cree_aretes_forme(shape);
  // Caps as the cap builder winds them, and the sides of a hole wound like
  // its contour, would face into the solid: the prism is turned outward.
  if (prism) {
    Orient_Facets_GEN3D(shape, -1, nullptr);
    // The orientation pass judges its first facet one unit along the normal,
    // which can land in a hole (a downward prism's first side facet looks
    // into it): the sign of the enclosed volume settles which way is out.
    if (enclosedVolume6(shape) < 0) {
      int* f = shape->facets;
      for (int i = 0; i < shape->numFacets; ++i, f += f[0] + 1) InvertFacetREP3D(shape, f, i);
    }
  }
  Update_Box_GEN3D(shape);
  return shape;
}
