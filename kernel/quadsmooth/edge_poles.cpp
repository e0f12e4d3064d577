// Quad smoothing poles and Gregory tangents per control edge.
//
// Every smoothed control edge becomes a cubic Bezier curve.  Its end
// tangents come from the topology parameters: through a continuation vertex
// C the tangent at P bisects the turn C -> P -> Q (Pente2); at an irregular
// vertex it is the chord turned into the tangent plane of the vertex normal
// (Pente1); where the edge does not continue the end is free and its tangent
// is mirrored from the other end's.  Handles take the circular-arc length,
// scaled by the edge's blending weight.
//
// The Gregory tangent rows give the cross-boundary directions that the two
// patches along an edge share: near each end, the direction from the inner
// pole of the side of the first facet to that of the second facet there,
// blended one third toward the other end's.  They read the neighbours'
// poles, so they come after all poles.
#include "geokern/geom3d.h"
#include "geokern/topology.h"
#include "quadsmooth_internal.h"

using namespace geokern;

namespace {


struct PoleInputs {
  REP3D* ctrl;
  const uint8_t* creases;
  const int* next;        // 'smfx'
  const POINT3D* vertexN; // 'smnv'
};

// End tangent at A of the edge A -> B from the continuation c through A
// and A's vertex normal; free when the edge does not continue there.
D3 endTangent(const PoleInputs& in, int A, int B, int c, bool smoothThrough, bool* free) {
  const POINT3D& PA = in.ctrl->points[A];
  const POINT3D& PB = in.ctrl->points[B];
  const D3 u = unitOrSelf(d3(PB) - d3(PA));
  *free = false;
  if (!smoothThrough) return u;
  POINT3D t;
  if (c == kIrregularContinuation) return d3(*Pente1(&t, &PA, &PB, &in.vertexN[A]));
  if (c >= 0 && c < in.ctrl->numPts) return d3(*Pente2(&t, &in.ctrl->points[c], &PA, &PB));
  *free = true;
  return u;
}

// The free end's tangent at A rebuilt from the other end's tangent Tb at B
// (pointing from B into the edge); kept when the two ends' directions do
// not face each other.
D3 mirrored(const POINT3D& A, const POINT3D& B, D3 Tb, D3 T) {
  const D3 d = d3(A) - d3(B);
  const double nd = norm(d), nt = norm(Tb);
  if (nd == 0 || nt == 0) return T;
  double k = dot(d, Tb) / (nd * nt);
  k = k < -1 ? -1 : (k > 1 ? 1 : k);
  if (k <= kEpsilon) return T;
  return unitOrSelf(Tb * (nd / 2 * k) - d);
}

void edgePoles(const PoleInputs& in, int e, POINT3D poles[kEdgePoles]) {
  REP3D* ctrl = in.ctrl;
  const int a = ctrl->edges[e].first, b = ctrl->edges[e].second;
  const POINT3D& P = ctrl->points[a];
  const POINT3D& Q = ctrl->points[b];
  const uint8_t* r = in.creases + kCreaseRecordBytes * e;
  poles[0] = P;
  poles[3] = Q;
  if (r[kStateByte] == kEdgeStraight) {
    const D3 d = d3(Q) - d3(P);
    const D3 third = unitOrSelf(d) * (norm(d) / 3);
    poles[1] = f3(d3(P) + third);
    poles[2] = f3(d3(Q) - third);
    return;
  }
  bool freeStart, freeEnd;
  D3 T0 = endTangent(in, a, b, in.next[2 * e], r[kFirstEndByte] != 0, &freeStart);
  D3 T1 = endTangent(in, b, a, in.next[2 * e + 1], r[kSecondEndByte] != 0, &freeEnd);
  const double w = 1.0 + GetAlphaBlending(ctrl, kBlendEdges, e);
  double wA = w, wB = w;
  if (freeStart && !freeEnd) {
    wB = 1;
    T0 = mirrored(P, Q, T1, T0);
  } else if (freeEnd && !freeStart) {
    wA = 1;
    T1 = mirrored(Q, P, T0, T1);
  }
  const POINT3D t0 = f3(T0), t1 = f3(T1);
  poles[1] = f3(d3(P) + d3(t0) * (Tangente_arc(&P, &Q, &t0) * wA));
  poles[2] = f3(d3(Q) + d3(t1) * (Tangente_arc(&Q, &P, &t1) * wB));
}

// ---- Gregory tangents -----------------------------------------------------------------

bool isSideOf(int** facetEdges, int f, int d) {
  const int* row = facetEdges[f];
  for (int j = 1; j <= row[0]; ++j)
    if (row[j] == d) return true;
  return false;
}

// The first edge other than e at v that is a side of f, or -1.
int sideAt(const TOPOLOGY& t, int v, int e, int f) {
  const int* row = t.vertexEdges[v];
  for (int j = 1; j <= row[0]; ++j)
    if (row[j] != e && isSideOf(t.facetEdges, f, row[j])) return row[j];
  return -1;
}

D3 innerPole(const REP3D* ctrl, const POLES_N_INDEX* poles, int x, int v) {
  return d3(poles[x].poles[ctrl->edges[x].first == v ? 1 : 2]);
}

void tangentRow(REP3D* ctrl, const TOPOLOGY& t, const POLES_N_INDEX* poles, const POINT3D* facetN, int e,
                POINT3D* row) {
  const int* facets = t.edgeFacets[e];
  const int A = ctrl->edges[e].first, B = ctrl->edges[e].second;
  if (facets[0] == 1) {
    const POINT3D& n = facetN[facets[1]];
    if (carriesNoNormal(n)) return;
    row[0] = row[1] = f3(unitOrSelf(cross(d3(n), d3(ctrl->points[B]) - d3(ctrl->points[A]))));
    return;
  }
  if (facets[0] != 2) return;
  const int f1 = facets[1], f2 = facets[2];
  const int X1 = sideAt(t, A, e, f1), X2 = sideAt(t, A, e, f2);
  const int Y1 = sideAt(t, B, e, f1), Y2 = sideAt(t, B, e, f2);
  if (X1 < 0 || X2 < 0 || Y1 < 0 || Y2 < 0) return;
  const D3 u0 = unitOrSelf(innerPole(ctrl, poles, X2, A) - innerPole(ctrl, poles, X1, A));
  const D3 u1 = unitOrSelf(innerPole(ctrl, poles, Y2, B) - innerPole(ctrl, poles, Y1, B));
  const D3 g0 = unitOrSelf((u0 * 2 + u1) * (1.0 / 3));
  const D3 g1 = unitOrSelf((u0 + u1 * 2) * (1.0 / 3));
  row[0] = f3(-g0);
  row[1] = f3(-g1);
  row[2] = f3(g0);
  row[3] = f3(g1);
}

}  // namespace

void QuarnSmoothPolesREP3D(REP3D* smoothed) {
  SMOOTHING* s = quadRecordOf(smoothed);
  if (!isShape(smoothed) || !s || !isShape(smoothed->ctrl) || !s->creases || !quarnRecordFits(s, asRep(smoothed->ctrl)) ||
      !s->tangents || !edgesInRange(asRep(smoothed->ctrl))) {
    errSetStrError("QuarnSmoothPolesREP3D: not a quad-smoothed shape with its records over a valid control mesh");
    return;
  }
  REP3D* ctrl = asRep(smoothed->ctrl);
  // Stamps made for an older mesh would be read past their data.
  if (!topoParamsFit(ctrl)) InitTopoParam(ctrl);
  if (!topoParamsFit(ctrl)) return;
  const PoleInputs in{ctrl, s->creases, topoParam<int>(ctrl, kContinuations, 2 * ctrl->numEdges),
                      topoParam<POINT3D>(ctrl, kVertexNormals, ctrl->numPts)};
  const bool partial = smoothed->status & kStatusBeingModified;
  auto due = [&](int e) { return !partial || (tagOf(ctrl->edgeOccur, e) & kTagChanged); };
  for (int e = 0; e < ctrl->numEdges; ++e) {
    if (!(tagOf(ctrl->edgeOccur, e) & kTagSmoothEdge)) {
      s->poles[e].index = kNoPoleIndex;
      continue;
    }
    if (due(e)) edgePoles(in, e, s->poles[e].poles);
  }
  TOPOLOGY* t = GetTopologyREP3D(ctrl, kTopoVertexEdges | kTopoEdgeFacets);
  const POINT3D* facetN = topoParam<POINT3D>(ctrl, kFacetNormals, ctrl->numFacets);
  for (int e = 0; e < ctrl->numEdges; ++e)
    if (due(e)) tangentRow(ctrl, *t, s->poles, facetN, e, s->tangents[e]);
}
