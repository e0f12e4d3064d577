// Helpers of the quad-smoothing tests: control meshes and curves, a
// quad-smoothed object built by hand around one (record, crease records,
// pole array and tangent rows outside garbage tracking, as the object model
// keeps them), stamp access and point comparisons.
#pragma once

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/quadsmooth.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "geokern/topology.h"
#include "shapes.h"
#include "testkit.h"

namespace quadtest {

inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
inline SMOOTHING* record(GEN3D* obj) { return static_cast<SMOOTHING*>(rep(obj)->ctrlInfo); }
inline REP3D* ctrlOf(GEN3D* obj) { return rep(rep(obj)->ctrl); }

inline POINT3D P(double x, double y, double z) { return POINT3D{float(x), float(y), float(z)}; }

inline double dist(const POINT3D& a, const POINT3D& b) {
  return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) + double(a.z - b.z) * (a.z - b.z));
}

inline ::testing::AssertionResult near(const POINT3D& a, const POINT3D& b, double tol) {
  if (dist(a, b) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

// A shape from points and count-prefixed facets, edges from the facets.
inline GEN3D* shape(const std::vector<POINT3D>& points, const std::vector<int>& facets) {
  REP3D* r = rep(Init_GEN3D(kKindShape, nullptr));
  r->numPts = int(points.size());
  r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
  for (int i = 0; i < r->numPts; ++i) r->points[i] = points[size_t(i)];
  r->proj = static_cast<PROJ_POINT*>(Alloc(r->numPts, sizeof(PROJ_POINT)));
  for (size_t at = 0; at < facets.size(); at += size_t(facets[at]) + 1)
    Cree_facette_forme(r, facets[at], facets.data() + at + 1);
  Cree_aretes_forme(r);
  return r;
}

// A grid of nx by ny unit quads in z = 0, point (i, j) at index j (nx + 1) + i.
inline GEN3D* grid(int nx, int ny) {
  std::vector<POINT3D> pts;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) pts.push_back(P(i, j, 0));
  std::vector<int> facets;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = j * (nx + 1) + i;
      facets.insert(facets.end(), {4, a, a + 1, a + nx + 2, a + nx + 1});
    }
  return shape(pts, facets);
}

// An open (or closed) curve through the points.
inline GEN3D* curve(const std::vector<POINT3D>& points, bool open) {
  GEN3D* c = Cree_forme_courbe(points.data(), int(points.size()), open ? 1 : 2);
  Cree_aretes_forme(c);
  return c;
}

// The edge joining a and b, or -1.
inline int edgeOf(GEN3D* obj, int a, int b) {
  for (int e = 0; e < rep(obj)->numEdges; ++e) {
    const EDGE& ed = rep(obj)->edges[e];
    if ((ed.first == a && ed.second == b) || (ed.first == b && ed.second == a)) return e;
  }
  return -1;
}

inline void tagEdge(GEN3D* obj, int e, uint8_t bits) { MarkOccurREP3D(rep(obj), kOccurEdge, e, bits); }
inline void tagPoint(GEN3D* obj, int i, uint8_t bits) { MarkOccurREP3D(rep(obj), kOccurPoint, i, bits); }

// A quad-smoothed object over ctrl (taken over) at the rank: every control
// edge tagged smoothed, fresh crease records, an empty pole array and, for
// a shape, zero tangent rows.  The object model releases them all with the
// object.
inline GEN3D* quadSmoothed(GEN3D* ctrl, int rank) {
  const bool isCurve = ctrl->status & kKindCurve;
  GEN3D* obj = Init_GEN3D(isCurve ? kKindCurve : kKindShape, nullptr);
  const int edges = rep(ctrl)->numEdges;
  for (int e = 0; e < edges; ++e) tagEdge(ctrl, e, kTagSmoothEdge);
  garbyEnterSafe();
  auto* s = static_cast<SMOOTHING*>(Alloc(1, sizeof(SMOOTHING)));
  s->scheme = isCurve ? kSchemeQuad : kSchemeQuad | kSmoothMeshSource;
  s->levels = rank;
  if (!isCurve && edges > 0) {
    s->tangents = static_cast<POINT3D**>(Alloc(edges + 1, sizeof(POINT3D*)));
    auto* block = static_cast<POINT3D*>(Alloc(4 * edges, sizeof(POINT3D)));
    for (int e = 0; e <= edges; ++e) s->tangents[e] = block + 4 * e;
  }
  garbyGoOutSafe();
  obj->status |= kCtrlSmoothing | (ctrl->status & kStatusOpen);
  rep(obj)->ctrl = ctrl;
  rep(obj)->ctrlInfo = s;
  InitLissInfo(rep(obj));
  s->poles = AllocPOLES_N_INDEX(edges, nullptr);
  s->ctrlPoints = rep(ctrl)->numPts;
  s->ctrlEdges = edges;
  return obj;
}

// A copy of the stamp's data as n entries of T; empty when the stamp is
// missing or of another size.
template <class T>
std::vector<T> stampData(GEN3D* obj, const char (&name)[5], int n) {
  STAMP* s = stampFind(obj, fourcc("smtc"), fourcc(name));
  if (!s || s->size != n * int(sizeof(T))) return {};
  const T* d = reinterpret_cast<const T*>(s->data);
  return std::vector<T>(d, d + n);
}

inline std::vector<int> continuations(GEN3D* mesh) {
  return stampData<int>(mesh, "smfx", 2 * rep(mesh)->numEdges);
}

// Every test runs in a window: the Bezier table lives there.
class QuadTest : public ::testing::Test {
 protected:
  testkit::WindowScope window_;
};

}  // namespace quadtest
