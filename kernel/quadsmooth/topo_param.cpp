// Topology parameters of quad-smoothing control meshes: the continuation
// vertex of every edge end, facet and vertex normals, kept as stamps so that
// moving or copying the control mesh carries them; their transforms and
// release.
//
// The continuation of edge e through its end point v is the far end of the
// edge that carries the quad smoothing's tangent on through v:
//   - a border edge continues along the next border edge at v;
//   - between two facets of more than four sides it does not continue;
//   - next to one big facet (the first facet always, the second only at a
//     vertex of valence other than 4) it follows the big facet's outline;
//   - inside a quad region it continues through the opposite edge at a
//     valence-4 vertex and is irregular elsewhere.
// The stamps hold normals: a transform applies the linear part of a motion
// to them, never its translation or a centre.
#include "geokern/geom3d.h"
#include "geokern/linalg.h"
#include "geokern/objnormals.h"
#include "geokern/orient.h"
#include "geokern/topology.h"
#include "quadsmooth_internal.h"

namespace {

// Orthonormality tolerance of a matrix's linear part taken as a rotation.
constexpr double kRotationTolerance = 1e-6;

struct EdgeView {
  const REP3D* mesh;
  int** edgeFacets;
  int** facetEdges;
  int** flux;  // Flux_sommets rows: [count, border, (edge, other end) ...]

  int facetCount(int e) const { return edgeFacets[e][0]; }
  int facet(int e, int i) const { return edgeFacets[e][0] > i ? edgeFacets[e][1 + i] : -1; }
  int sides(int f) const { return f >= 0 ? facetEdges[f][0] : 0; }
  bool borders(int e, int f) const {
    for (int i = 1; i <= edgeFacets[e][0]; ++i)
      if (edgeFacets[e][i] == f) return true;
    return false;
  }
};

// The first edge d at v (in v's row order) for which accept(d) holds gives
// its far end point; none: kNoContinuation.
template <class Accept>
int firstAt(const EdgeView& m, int v, Accept accept) {
  const int* row = m.flux[v];
  for (int i = 0; i < row[0]; ++i) {
    const int d = row[2 + 2 * i], other = row[3 + 2 * i];
    if (accept(d)) return other;
  }
  return kNoContinuation;
}

int continuation(const EdgeView& m, int e, int v) {
  if (!m.flux || !geokern::isPointIndex(m.mesh, v)) return kNoContinuation;
  const int n = m.facetCount(e);
  if (n == 0) return kNoContinuation;
  if (n == 1) return firstAt(m, v, [&](int d) { return d != e && m.facetCount(d) == 1; });
  const int f1 = m.facet(e, 0), f2 = m.facet(e, 1);
  const int s1 = m.sides(f1), s2 = m.sides(f2);
  const int valence = m.flux[v][0];
  if (s1 > 4 && s2 > 4) return kNoContinuation;
  if (s1 > 4 || (s2 > 4 && valence != 4)) {
    const int big = s1 > 4 ? f1 : f2, other = s1 > 4 ? f2 : f1;
    return firstAt(m, v, [&](int d) {
      const int a = m.facet(d, 0), b = m.facet(d, 1);
      return (a == big && b != other) || (b == big && a != other);
    });
  }
  if (valence != 4) return kIrregularContinuation;
  return firstAt(m, v, [&](int d) { return !m.borders(d, f1) && !m.borders(d, f2); });
}

// Applies fn(POINT3D*, n) to each stored normal array that fits the mesh.
template <class Fn>
void forEachNormalStamp(REP3D* ctrl, Fn fn) {
  if (!ctrl || !(ctrl->status & kKindShape)) return;
  if (POINT3D* f = geokern::topoParam<POINT3D>(ctrl, geokern::kFacetNormals, ctrl->numFacets)) fn(f, ctrl->numFacets);
  if (POINT3D* v = geokern::topoParam<POINT3D>(ctrl, geokern::kVertexNormals, ctrl->numPts)) fn(v, ctrl->numPts);
}

// Normals a degenerate facet could not have keep their mark.
template <class Fn>
void forEachUsableNormal(POINT3D* normals, int n, Fn fn) {
  for (int i = 0; i < n; ++i)
    if (!geokern::carriesNoNormal(normals[i])) fn(&normals[i]);
}

bool isRotation(const double L[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += L[i][k] * L[j][k];
      if (std::fabs(s - (i == j ? 1.0 : 0.0)) > kRotationTolerance) return false;
    }
  const double det = L[0][0] * (L[1][1] * L[2][2] - L[1][2] * L[2][1]) -
                     L[0][1] * (L[1][0] * L[2][2] - L[1][2] * L[2][0]) +
                     L[0][2] * (L[1][0] * L[2][1] - L[1][1] * L[2][0]);
  return det > 0;
}

}  // namespace

void InitTopoParam(REP3D* ctrl) {
  if (!geokern::isShape(ctrl)) {
    errSetStrError("InitTopoParam: the control object is not a shape");
    return;
  }
  TOPOLOGY* topo = GetTopologyREP3D(ctrl, kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets);
  if (!topo) return;
  int** flux = Flux_sommets(ctrl, topo->edgeFacets);
  const EdgeView view{ctrl, topo->edgeFacets, topo->facetEdges, flux};
  const int edges = ctrl->numEdges;
  geokern::Scratch<int> next(2 * edges);
  for (int e = 0; e < edges; ++e) {
    next[2 * e] = continuation(view, e, ctrl->edges[e].first);
    next[2 * e + 1] = continuation(view, e, ctrl->edges[e].second);
  }
  if (flux) {
    Free(flux[0]);
    Free(flux);
  }
  POINT3D* facetNormals = dataComputeFacetNormals(ctrl, false);
  POINT3D* vertexNormals = nullptr;
  if (facetNormals) vertexNormals = dataComputeVertexNormals(ctrl, kNormalsAverage, &facetNormals);
  stampInsert(ctrl, geokern::kTopoParamClass, geokern::kContinuations, next.get(), 2 * edges * int(sizeof(int)));
  stampInsert(ctrl, geokern::kTopoParamClass, geokern::kFacetNormals, facetNormals, facetNormals ? ctrl->numFacets * int(sizeof(POINT3D)) : 0);
  // Without facets every point keeps the zero normal.
  stampInsert(ctrl, geokern::kTopoParamClass, geokern::kVertexNormals, vertexNormals, ctrl->numPts * int(sizeof(POINT3D)));
  Free(facetNormals);
  Free(vertexNormals);
}

void RotateTopoParam(REP3D* ctrl, const POINT3D*, double sine, double cosine, int axis) {
  forEachNormalStamp(ctrl, [&](POINT3D* normals, int n) {
    forEachUsableNormal(normals, n, [&](POINT3D* p) { Rotation_liste(p, 1, &zero3D, sine, cosine, axis); });
  });
}

void OrientTopoParam(REP3D* ctrl, POINT3D*, POINT3D* from, POINT3D* to) {
  if (!from || !to) return;
  forEachNormalStamp(ctrl, [&](POINT3D* normals, int n) {
    forEachUsableNormal(normals, n, [&](POINT3D* p) { Orienter_liste(p, 1, &zero3D, from, to); });
  });
}

void ApplyMatrix2TopoParam(GEN3D* ctrl, const MAT4x4* matrix) {
  if (!matrix || !geokern::isShape(ctrl)) return;
  double L[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) L[i][j] = matrix->m[i][j];
  // A normal follows the cofactor matrix (determinant times inverse
  // transpose): the Newell normal of the moved facet.  For a rotation that
  // is the linear part itself.
  const bool rotation = isRotation(L);
  double N[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (rotation) {
        N[i][j] = L[i][j];
        continue;
      }
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      N[i][j] = L[i1][j1] * L[i2][j2] - L[i1][j2] * L[i2][j1];
    }
  forEachNormalStamp(geokern::asRep(ctrl), [&](POINT3D* normals, int n) {
    forEachUsableNormal(normals, n, [&](POINT3D* p) {
      const geokern::D3 v = geokern::d3(*p);
      geokern::D3 r{N[0][0] * v.x + N[0][1] * v.y + N[0][2] * v.z, N[1][0] * v.x + N[1][1] * v.y + N[1][2] * v.z,
           N[2][0] * v.x + N[2][1] * v.y + N[2][2] * v.z};
      *p = geokern::f3(rotation ? r : geokern::unitOrSelf(r));
    });
  });
}

void FreeTopoParam(REP3D* ctrl) {
  if (!ctrl) return;
  FreeTopoGEN3D(ctrl);
  stampFree(ctrl, geokern::kTopoParamClass, geokern::kContinuations);
  stampFree(ctrl, geokern::kTopoParamClass, geokern::kFacetNormals);
  stampFree(ctrl, geokern::kTopoParamClass, geokern::kVertexNormals);
}
