// Crease records of quad-smoothed objects and the pole array of their
// control edges.
//
// A crease record says, per control edge, whether the edge is curved and
// whether its curve stays smooth through each end.  A crease tag on a point
// breaks every edge there at that end; a crease edge between facets of at
// most four sides keeps its own ends smooth but breaks the facets' other
// sides where they meet it, so that the patches on either side fold along
// it.  The records and the pole array hang on the smoothing record, outside
// every garbage set, and are released whatever set holds them.
#include <cstring>
#include <initializer_list>

#include "geokern/topology.h"
#include "quadsmooth_internal.h"

namespace {

constexpr int kCurveRecordBytes = 2;

// Crease class of an edge: 3 a crease edge or both ends tagged, else 1 for
// a tagged first end plus 2 for a tagged second end.
int creaseClass(const REP3D* mesh, int e) {
  if (geokern::tagOf(mesh->edgeOccur, e) & kTagCrease) return 3;
  const EDGE& ed = mesh->edges[e];
  return ((geokern::tagOf(mesh->ptOccur, ed.first) & kTagCrease) ? 1 : 0) +
         ((geokern::tagOf(mesh->ptOccur, ed.second) & kTagCrease) ? 2 : 0);
}

// fn(d, byte) for each side d (below limit) of the facets of at most four
// sides on either side of edge e whose end at A or B is that end byte.
template <class Fn>
void forNeighbourEnds(const REP3D* mesh, int e, int** facetEdges, int** edgeFacets, int limit, Fn fn) {
  if (edgeFacets[e][0] != 2) return;
  const int A = mesh->edges[e].first, B = mesh->edges[e].second;
  for (int k = 1; k <= 2; ++k) {
    const int* row = facetEdges[edgeFacets[e][k]];
    if (row[0] > 4) continue;
    for (int j = 1; j <= row[0]; ++j) {
      const int d = row[j];
      if (d < 0 || d == e || d >= limit) continue;
      if (mesh->edges[d].first == A || mesh->edges[d].first == B) fn(d, geokern::kFirstEndByte);
      if (mesh->edges[d].second == A || mesh->edges[d].second == B) fn(d, geokern::kSecondEndByte);
    }
  }
}

void putMeshCreases(REP3D* ctrl, uint8_t* R) {
  const int edges = ctrl->numEdges;
  for (int e = 0; e < edges; ++e) {
    R[kCreaseRecordBytes * e + geokern::kStateByte] = kEdgeSmooth;
    R[kCreaseRecordBytes * e + geokern::kFirstEndByte] = 1;
    R[kCreaseRecordBytes * e + geokern::kSecondEndByte] = 1;
  }
  TOPOLOGY* topo = GetTopologyREP3D(ctrl, kTopoEdgeFacets);
  for (int e = 0; e < edges; ++e) {
    uint8_t* r = R + kCreaseRecordBytes * e;
    const int c = creaseClass(ctrl, e);
    if (c == 0) continue;
    r[geokern::kStateByte] = kEdgeCreased;
    if (c == 1) r[geokern::kFirstEndByte] = 0;
    if (c == 2) r[geokern::kSecondEndByte] = 0;
    if (c != 3) continue;
    if (topo->edgeFacets[e][0] == 1) r[geokern::kFirstEndByte] = r[geokern::kSecondEndByte] = 0;
    forNeighbourEnds(ctrl, e, topo->facetEdges, topo->edgeFacets, edges,
                     [R](int d, int end) { R[kCreaseRecordBytes * d + end] = 0; });
  }
}

void putCurveCreases(REP3D* ctrl, uint8_t* R) {
  for (int e = 0; e < ctrl->numEdges; ++e) {
    const EDGE& ed = ctrl->edges[e];
    R[kCurveRecordBytes * e] = (geokern::tagOf(ctrl->ptOccur, ed.first) & kTagCrease) ? 0 : 1;
    R[kCurveRecordBytes * e + 1] = (geokern::tagOf(ctrl->ptOccur, ed.second) & kTagCrease) ? 0 : 1;
  }
}

// The control object of a quad-smoothed object with crease records.
REP3D* creaseCtrl(REP3D* obj, const char* function) {
  SMOOTHING* s = geokern::quadRecordOf(obj);
  if (!s || !s->creases || !geokern::isRep(obj->ctrl)) {
    errSetStrError(function);
    return nullptr;
  }
  return geokern::asRep(obj->ctrl);
}

// Adjacent side of edge e in facet f at its end point a: the next side of
// the facet (one missing side skipped), else the previous one, that has a
// as an end; the byte of that end.  False when neither has.
bool adjacentSide(const REP3D* mesh, int** facetEdges, int e, int f, int a, int* side, int* end) {
  const int* row = facetEdges[f];
  const int k = row[0];
  int at = -1;
  for (int j = 0; j < k && at < 0; ++j)
    if (row[1 + j] == e) at = j;
  if (at < 0) return false;
  for (int step : {1, -1}) {
    int j = (at + step + k) % k;
    if (row[1 + j] < 0) j = (j + step + k) % k;
    const int d = row[1 + j];
    if (d < 0 || d == e) continue;
    if (mesh->edges[d].first == a || mesh->edges[d].second == a) {
      *side = d;
      *end = mesh->edges[d].first == a ? geokern::kFirstEndByte : geokern::kSecondEndByte;
      return true;
    }
  }
  return false;
}

struct SideEnds {
  bool found[2];
  int side[2];
  int end[2];
};

SideEnds sidesOf(const REP3D* mesh, int** facetEdges, int e, int f) {
  SideEnds s{};
  const int ends[2] = {mesh->edges[e].first, mesh->edges[e].second};
  for (int i = 0; i < 2; ++i) s.found[i] = adjacentSide(mesh, facetEdges, e, f, ends[i], &s.side[i], &s.end[i]);
  return s;
}

}  // namespace

REP3D* InitLissInfo(REP3D* smoothed) {
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (!s || !geokern::isRep(smoothed->ctrl)) {
    errSetStrError("InitLissInfo: not a quad-smoothed object with a control object");
    return smoothed;
  }
  const int edges = geokern::asRep(smoothed->ctrl)->numEdges;
  geokern::releaseOwned(s->creases);
  s->creases = nullptr;
  if (edges > 0) {
    s->creases = static_cast<uint8_t*>(geokern::allocUntracked(kCreaseRecordBytes * edges, 1));
    for (int e = 0; e < edges; ++e) {
      s->creases[kCreaseRecordBytes * e + geokern::kStateByte] = kEdgeSmooth;
      s->creases[kCreaseRecordBytes * e + geokern::kFirstEndByte] = 1;
      s->creases[kCreaseRecordBytes * e + geokern::kSecondEndByte] = 1;
    }
  }
  smoothed->uDisc = 2;
  return smoothed;
}

void Put_cassures(REP3D* smoothed) {
  REP3D* ctrl = creaseCtrl(smoothed, "Put_cassures: no crease records or control object");
  if (!ctrl) return;
  SMOOTHING* s = geokern::quadRecordOf(smoothed);
  if (geokern::isCurve(smoothed))
    putCurveCreases(ctrl, s->creases);
  else
    putMeshCreases(ctrl, s->creases);
}

void Get_cassures(REP3D* object, int** facetEdges, int** edgeFacets) {
  SMOOTHING* s = geokern::quadRecordOf(object);
  if (!s || !s->creases || !geokern::isRep(object->ctrl) || !facetEdges || !edgeFacets) return;
  uint8_t* R = s->creases;
  // The block covers the control object's edges.
  const int limit = geokern::asRep(object->ctrl)->numEdges;
  for (int e = 0; e < object->numEdges && e < limit; ++e) {
    uint8_t* r = R + kCreaseRecordBytes * e;
    const int c = creaseClass(object, e);
    if (c == 1) r[geokern::kFirstEndByte] = 1;
    if (c == 2) r[geokern::kSecondEndByte] = 1;
    if (c != 3) continue;
    if (edgeFacets[e][0] == 1) r[geokern::kFirstEndByte] = r[geokern::kSecondEndByte] = 1;
    forNeighbourEnds(object, e, facetEdges, edgeFacets, limit,
                     [R](int d, int end) { R[kCreaseRecordBytes * d + end] = 1; });
  }
}

int Is_lisse(REP3D* smoothed, int edge) {
  REP3D* ctrl = creaseCtrl(smoothed, "Is_lisse: no crease records or control object");
  if (!ctrl) return 0;
  if (edge < 0 || edge >= ctrl->numEdges) {
    errSetStrError("Is_lisse: no such control edge");
    return 0;
  }
  const uint8_t* R = geokern::quadRecordOf(smoothed)->creases;
  auto byte = [R](int d, int k) { return R[kCreaseRecordBytes * d + k] != 0; };
  TOPOLOGY* topo = GetTopologyREP3D(ctrl, kTopoEdgeFacets);
  const int* facets = topo->edgeFacets[edge];
  if (facets[0] == 0) return 3;
  auto oneFacet = [&](int f) {
    const SideEnds x = sidesOf(ctrl, topo->facetEdges, edge, f);
    if (!x.found[0] || !x.found[1]) return 0;
    return (byte(x.side[0], x.end[0]) ? 1 : 0) + (byte(x.side[1], x.end[1]) ? 2 : 0);
  };
  if (facets[0] == 1) return oneFacet(facets[1]);
  const int f1 = facets[1], f2 = facets[2];
  if (topo->facetEdges[f2][0] > 4) return oneFacet(f1);
  if (topo->facetEdges[f1][0] > 4) return oneFacet(f2);
  const SideEnds x = sidesOf(ctrl, topo->facetEdges, edge, f1);
  const SideEnds y = sidesOf(ctrl, topo->facetEdges, edge, f2);
  int result = 0;
  for (int i = 0; i < 2; ++i) {
    if (!x.found[i] || !y.found[i]) continue;
    if (byte(x.side[i], geokern::kStateByte) && byte(y.side[i], geokern::kStateByte) &&
        (byte(x.side[i], x.end[i]) || byte(y.side[i], y.end[i])))
      result |= 1 << i;
  }
  return result;
}

POLES_N_INDEX* AllocPOLES_N_INDEX(int n, const POLES_N_INDEX* source) {
  if (n <= 0) return nullptr;
  auto* array = static_cast<POLES_N_INDEX*>(geokern::allocUntracked(n, sizeof(POLES_N_INDEX)));
  POINT3D* block = nullptr;
  try {
    block = static_cast<POINT3D*>(geokern::allocUntracked(geokern::kEdgePoles * n, sizeof(POINT3D)));
  } catch (...) {
    // No set holds the array: it goes here or never.
    geokern::releaseOwned(array);
    throw;
  }
  for (int i = 0; i < n; ++i) {
    array[i].poles = block + geokern::kEdgePoles * i;
    array[i].index = source ? source[i].index : kNoPoleIndex;
    if (source && source[i].poles) std::memcpy(array[i].poles, source[i].poles, geokern::kEdgePoles * sizeof(POINT3D));
  }
  return array;
}

void FreePOLES_N_INDEX(POLES_N_INDEX* array) {
  if (!array) return;
  geokern::releaseOwned(array[0].poles);
  geokern::releaseOwned(array);
}
