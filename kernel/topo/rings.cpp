// Edge rings around vertices and edges, support edges, and slices.
//
// Each tool places the end points of its new edges from the ordered fans
// (fan facet j lies between fan edges j and j + 1) or from the facets
// along a strip, then hands them to the edge insertion, which checks them
// and cuts the facets.  Fractions of 0 or 1 would put new points on
// existing vertices and leave two-corner facets, so they are refused, and
// so are rings at border vertices of an edge, whose fans do not close.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "geokern/array.h"
#include "geokern/normals.h"
#include "geokern/topoedit.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "topo_internal.h"

namespace {

// An edge only replaces the shortest so far when shorter by more than this.
constexpr double kShorter = 0.0001;

POINT3D lerp(const POINT3D& a, const POINT3D& b, double t) {
  return POINT3D{float(a.x + t * (double(b.x) - a.x)), float(a.y + t * (double(b.y) - a.y)),
                 float(a.z + t * (double(b.z) - a.z))};
}

double distance(const POINT3D& a, const POINT3D& b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A vector of zero length gives the zero vector instead of a division by zero, so an edge whose
// ends coincide gets a zero direction.
POINT3D unit(double x, double y, double z) {
  const double l = std::sqrt(x * x + y * y + z * z);
  if (l <= 0) return POINT3D{0, 0, 0};
  return POINT3D{float(x / l), float(y / l), float(z / l)};
}

// v must be one of the two ends of e; for any other vertex the result is simply the edge's first
// end.
int otherEnd(const REP3D* s, int e, int v) { return s->edges[e].first == v ? s->edges[e].second : s->edges[e].first; }

// Ordered fans with a consistent status, or null (last error set).
TOPOLOGY* orderedFans(REP3D* s, const char* caller) {
  TOPOLOGY* t = GetTopologyREP3D(s, kTopoOrdered);
  if (!t || t->status != kTopoStatusConsistent) {
    geokern::setLastError(caller, "the mesh's adjacency is not consistent");
    return nullptr;
  }
  return t;
}

// Written so that NaN fails too, since both comparisons are then false.
bool isFraction(double t) { return t > 0 && t < 1; }

// A tool's result on the mesh an insertion edits, the object then
// regenerated or freed of its control.
template <class Tool>
auto onInsertionMesh(GEN3D* obj, Tool tool) {
  geokern::InsertionScope scope(obj);
  auto out = tool(scope.mesh());
  scope.finish();
  return out;
}

// Collects new edges for insertEdges.
struct EdgeBatch {
  // Per new edge there are two entries in ends and endEdges, one in facets and hints, and
  // innerCount points in inner, so the arrays must grow in step.
  std::vector<POINT3D> ends, inner;
  std::vector<int> hints, endEdges, facets;
  void add(const POINT3D& a, int ea, const POINT3D& b, int eb, int facet, int hint) {
    ends.push_back(a);
    ends.push_back(b);
    endEdges.push_back(ea);
    endEdges.push_back(eb);
    facets.push_back(facet);
    hints.push_back(hint);
  }
  bool insert(REP3D* s, int innerCount, int flags, const char* caller) {
    return geokern::insertEdges(s, ends.data(), inner.empty() ? nullptr : inner.data(), hints.data(), endEdges.data(),
                       facets.data(), int(facets.size()), innerCount, flags, caller);
  }
};

GEN3D* closedCurve(const std::vector<POINT3D>& points) {
  return Cree_forme_courbe(points.data(), int(points.size()), 2);
}

// at[f] is the position in s->facets of facet f's corner count; the corner indices follow it.
POINT3D facetNormal(const REP3D* s, const std::vector<int>& at, int f) {
  POINT3D n{};
  Normal_facet(&n, s->points, s->facets + at[size_t(f)]);
  return n;
}

// The facets of edge e: its first, and its second when it has exactly two.
std::vector<int> facetsOfEdge(const TOPOLOGY* t, int e) {
  const int* row = t->edgeFacets[e];
  std::vector<int> out;
  if (row[0] >= 1) out.push_back(row[1]);
  if (row[0] == 2) out.push_back(row[2]);
  return out;
}

// The facet normals are summed and scaled back to length one. Two that cancel out, as on a sheet
// folded flat, give the zero vector.
POINT3D edgeNormal(const REP3D* s, const TOPOLOGY* t, int e) {
  const std::vector<int> at = geokern::facetOffsets(s);
  const std::vector<int> fs = facetsOfEdge(t, e);
  double x = 0, y = 0, z = 0;
  for (int f : fs) {
    const POINT3D n = facetNormal(s, at, f);
    x += n.x;
    y += n.y;
    z += n.z;
  }
  return unit(x, y, z);
}

// Searches the fan of a for an edge that ends at b; -1 when the two vertices are not joined.
int edgeBetween(const TOPOLOGY* t, const REP3D* s, int a, int b) {
  const int* row = t->vertexEdges[a];
  for (int j = 1; j <= row[0]; ++j)
    if (otherEnd(s, row[j], a) == b) return row[j];
  return -1;
}

// The position counts from 0 while the row keeps its length in entry 0, so callers read the edge
// back as row[1 + position].
int fanPosition(const int* row, int e) {
  for (int j = 1; j <= row[0]; ++j)
    if (row[j] == e) return j - 1;
  return -1;
}

// ---- Slices of curves -------------------------------------------------------------------

void insertCurvePoint(REP3D* c, int edge, double t) {
  // The new point takes index b and the points from b on move up by one. On the closing edge 4 ->
  // 0 of a five-point closed curve, b is 0: the new point becomes point 0, which in cyclic order
  // still lies between the old points 4 and 0.
  const int a = c->edges[edge].first, b = c->edges[edge].second;
  // Computed before the Realloc, which may move the points that a and b index.
  const POINT3D p = lerp(c->points[a], c->points[b], t);
  const int n = c->numPts;
  c->points = static_cast<POINT3D*>(Realloc(c->points, (n + 1) * int(sizeof(POINT3D))));
  std::memmove(c->points + b + 1, c->points + b, size_t(n - b) * sizeof(POINT3D));
  c->points[b] = p;
  // Must come before the memmove below, which writes records up to index n.
  geokern::sizeScreenRecords(c, n, n + 1);
  std::memmove(c->proj + b + 1, c->proj + b, size_t(n - b) * sizeof(PROJ_POINT));
  std::memset(c->proj + b, 0, sizeof(PROJ_POINT));
  std::vector<int> order(size_t(n) + 1);
  // Gives the old index for each new one, with -1 for the point that has none. For n = 4 and b = 2
  // the order is 0, 1, -1, 2, 3.
  for (int i = 0; i <= n; ++i) order[size_t(i)] = i < b ? i : (i == b ? -1 : i - 1);
  geokern::permuteOccur(&c->ptOccur, order.data(), n + 1);
  c->numPts = n + 1;
  c->gridRow = c->numPts;
  Cree_aretes_courbe(c);
  // Sized from numEdges, so it has to follow the rebuilding of the edges.
  geokern::fitOccur(&c->edgeOccur, c->numEdges);
  FreeTopoGEN3D(c);
}

// ---- Slices of shapes --------------------------------------------------------------------

int decodeSide(int entry) { return entry > 0 ? entry - 1 : ~entry; }

// Side entries carry an edge and its direction: e + 1 when the facet runs from the edge's first
// end to its second, ~e when it runs back. Entries 3 and -3 both mean edge 2, and 0 means no edge,
// so it is skipped before decoding.
int sideOfEdge(const int* row, int e) {
  for (int j = 1; j <= row[0]; ++j)
    if (row[j] != 0 && decodeSide(row[j]) == e) return j - 1;
  return -1;
}

// Walks a strip of facets from the edge's first facet, entering each through one side and leaving
// through the opposite one, and collects one cut per facet. The walk ends at a border, at an edge
// with more than two facets, at a facet already crossed, or back at the starting edge.
void sliceShape(REP3D* s, int edge, double t) {
  TOPOLOGY* topo = orderedFans(s, "AddSliceForme");
  if (!topo) return;
  const std::vector<int> at = geokern::facetOffsets(s);
  const int* first = topo->edgeFacets[edge];
  if (first[0] < 1 || at.empty()) return;
  int f = first[1];
  int side = sideOfEdge(topo->facetEdges[f], edge);
  const POINT3D& A = s->points[s->edges[edge].first];
  const POINT3D& B = s->points[s->edges[edge].second];
  // The fraction is measured along the facet's own direction. With t = 0.25 and a facet that runs
  // from B to A, the point lies 0.75 of the way from A, which is 0.25 from B.
  POINT3D entry = topo->facetEdges[f][1 + side] > 0 ? lerp(A, B, t) : lerp(A, B, 1 - t);
  int entryEdge = edge;
  // A strip can cross itself; a facet already in the batch must not receive a second cut from the
  // same walk.
  std::vector<uint8_t> crossed(static_cast<size_t>(s->numFacets), 0);
  EdgeBatch batch;
  for (;;) {
    crossed[size_t(f)] = 1;
    const int* c = s->facets + at[size_t(f)] + 1;
    const int k = c[-1];
    const int* row = topo->facetEdges[f];
    if (row[0] != k || side < 0) break;  // a degenerate side: the strip ends here
    // Half the corner count further on: side 0 leads to side 2 in a quad, and to side 1 in a
    // triangle.
    const int o = (side + k / 2) % k;
    if (row[1 + o] == 0) break;
    const int exitEdge = decodeSide(row[1 + o]);
    // Opposite sides of a quad run in opposite directions, hence 1 - t. With t = 0.25, entering
    // side 0 a quarter of the way from c[0] means leaving side 2 at three quarters from c[2], a
    // quarter from c[3], so the cut keeps to the same rail.
    const POINT3D exit = lerp(s->points[c[o]], s->points[c[(o + 1) % k]], 1 - t);
    batch.add(entry, entryEdge, exit, exitEdge, f, -1);
    // The strip has closed. This test follows the add because the last facet still needs its cut.
    if (exitEdge == edge) break;
    const int* across = topo->edgeFacets[exitEdge];
    if (across[0] != 2) break;
    const int next = across[1] == f ? across[2] : across[1];
    if (crossed[size_t(next)]) break;
    f = next;
    side = sideOfEdge(topo->facetEdges[f], exitEdge);
    entry = exit;
    entryEdge = exitEdge;
  }
  // Inserted in one go after the walk, so that the offsets and adjacency read above describe the
  // uncut mesh throughout.
  batch.insert(s, 0, 0, "AddSliceForme");
}

}  // namespace

// Puts a ring round each listed vertex, one new edge per fan facet. Null is also the normal result
// when kRingOutline is not set, so it does not by itself mean failure.
ARRAY AddEdgesAroundVertices(REP3D* shape, int* vertices, int count, double ratio, int flags, POINT3D** normals,
                             RING_POINT_INFO* infos, int* infoCount) {
  if (infoCount) *infoCount = 0;
  if (!geokern::isShape(shape) || !vertices || count <= 0) return nullptr;
  if (!isFraction(ratio)) {
    geokern::setLastError("AddEdgesAroundVertices", "the ratio lies outside (0, 1)");
    return nullptr;
  }
  for (int i = 0; i < count; ++i)
    if (!geokern::isPointIndex(shape, vertices[i])) {
      geokern::setLastError("AddEdgesAroundVertices", "vertex index outside the shape");
      return nullptr;
    }
  TOPOLOGY* t = orderedFans(shape, "AddEdgesAroundVertices");
  if (!t) return nullptr;
  const std::vector<int> at = geokern::facetOffsets(shape);
  EdgeBatch batch;
  std::vector<RING_POINT_INFO> records;
  std::vector<std::vector<POINT3D>> outlines;
  std::vector<POINT3D> vertexNormals;
  for (int i = 0; i < count; ++i) {
    const int v = vertices[i];
    const int* fanE = t->vertexEdges[v];
    const int* fanF = t->vertexFacets[v];
    // k facets and h edges: equal round an inner vertex, while an open fan at a border has h = k +
    // 1.
    const int k = fanF[0], h = fanE[0];
    const POINT3D& pv = shape->points[v];
    double d = std::numeric_limits<float>::max();
    for (int j = 0; j < k; ++j) {
      const double l = distance(pv, shape->points[otherEnd(shape, fanE[1 + j], v)]);
      if (l < d - kShorter) d = l;
    }
    // The whole ring uses a single distance, not a fraction of each edge. Measured edges of length
    // 2, 1 and 3 with a ratio of 0.25 put the ring points 0.25 from the vertex.
    d *= ratio;
    double nx = 0, ny = 0, nz = 0;
    for (int j = 0; j < k; ++j) {
      const POINT3D n = facetNormal(shape, at, fanF[1 + j]);
      nx += n.x;
      ny += n.y;
      nz += n.z;
    }
    vertexNormals.push_back(unit(nx / k, ny / k, nz / k));
    std::vector<POINT3D> ring;
    for (int j = 0; j < h; ++j) {
      const POINT3D& far = shape->points[otherEnd(shape, fanE[1 + j], v)];
      RING_POINT_INFO r{};
      // The index is worked out ahead of the insertion, counting ring points in fan order, vertex
      // after vertex. In a shape of 8 points, two vertices with three edges each get 8 to 10 and
      // 11 to 13.
      r.index = shape->numPts + int(records.size());
      r.distance = d;
      r.vertex = pv;
      r.direction = unit(double(far.x) - pv.x, double(far.y) - pv.y, double(far.z) - pv.z);
      records.push_back(r);
      ring.push_back(POINT3D{float(pv.x + d * r.direction.x), float(pv.y + d * r.direction.y),
                             float(pv.z + d * r.direction.z)});
    }
    // Facet j joins ring points j and j + 1. With h = k the modulo closes the ring on its last
    // facet; with h = k + 1 the index stays below h and nothing wraps.
    for (int j = 0; j < k; ++j)
      batch.add(ring[size_t(j)], fanE[1 + j], ring[size_t((j + 1) % h)], fanE[1 + (j + 1) % h], fanF[1 + j], v);
    // The outline is made as a closed curve, so an open ring is closed through the vertex itself.
    if (h == k + 1) ring.push_back(pv);
    outlines.push_back(ring);
  }
  // The caller's normals and records are filled only after the insertion has succeeded; on failure
  // infoCount stays 0.
  if (!batch.insert(shape, 0, kInsertSelectSplit, "AddEdgesAroundVertices")) return nullptr;
  if ((flags & kRingNormals) && normals && *normals)
    for (int i = 0; i < count; ++i) (*normals)[i] = vertexNormals[size_t(i)];
  if (infos && infoCount) {
    // No capacity is passed in: infos must have room for one record per fan edge of each listed
    // vertex.
    std::memcpy(infos, records.data(), records.size() * sizeof(RING_POINT_INFO));
    *infoCount = int(records.size());
  }
  if (!(flags & kRingOutline)) return nullptr;
  ARRAY out = nullptr;
  for (const auto& ring : outlines) out = arrayAddEntry(out, closedCurve(ring));
  return out;
}

ARRAY AddEdgesAroundVerticesREP3D(GEN3D* obj, int* vertices, int count, double ratio, int flags, POINT3D** normals,
                                  RING_POINT_INFO* infos, int* infoCount) {
  return onInsertionMesh(obj, [&](REP3D* s) {
    return AddEdgesAroundVertices(s, vertices, count, ratio, flags, normals, infos, infoCount);
  });
}

// Draws one ring round both ends of the edge together. Each ring point lies at fraction t of its
// own fan edge, so unlike the vertex rings the distances vary with the edge lengths.
GEN3D* AddEdgesAroundEdge(REP3D* shape, int edge, double t, int flags, POINT3D* normal) {
  if (!geokern::isShape(shape)) return nullptr;
  if (!isFraction(t) || edge < 0 || edge >= shape->numEdges) {
    geokern::setLastError("AddEdgesAroundEdge", "edge index outside the shape or fraction outside (0, 1)");
    return nullptr;
  }
  TOPOLOGY* topo = orderedFans(shape, "AddEdgesAroundEdge");
  if (!topo) return nullptr;
  const int A = shape->edges[edge].first, B = shape->edges[edge].second;
  for (int v : {A, B})
    if (topo->vertexEdges[v][0] != topo->vertexFacets[v][0]) {
      geokern::setLastError("AddEdgesAroundEdge", "an end of the edge lies on the border");
      return nullptr;
    }
  // Facets on the edge appear in the fans of both ends and are cut once. On a cube this gives 3 +
  // 3 - 2 = 4 new edges.
  const int total = topo->vertexFacets[A][0] + topo->vertexFacets[B][0] - topo->edgeFacets[edge][0];
  int v = A, j = 0;
  auto fan = [&](int w) { return topo->vertexEdges[w]; };
  auto pointOn = [&](int w, int pos) {
    return lerp(shape->points[w], shape->points[otherEnd(shape, fan(w)[1 + pos], w)], t);
  };
  // Steps to the next fan edge; past the edge itself the walk goes on round
  // its other end.
  auto advance = [&]() {
    j = (j + 1) % fan(v)[0];
    if (fan(v)[1 + j] == edge) {
      v = v == A ? B : A;
      j = (fanPosition(fan(v), edge) + 1) % fan(v)[0];
    }
  };
  // The walk may not start on the edge itself, which gets no ring point, so it starts just after
  // it in the fan of B.
  if (fan(A)[1] == edge) {
    v = B;
    j = (fanPosition(fan(B), edge) + 1) % fan(B)[0];
  }
  EdgeBatch batch;
  std::vector<POINT3D> outline;
  for (int i = 0; i < total; ++i) {
    const POINT3D p = pointOn(v, j);
    const int e1 = fan(v)[1 + j];
    // Read before advance(), which may switch v to the other end. At such a switch the new edge
    // runs from a fan edge of one end to a fan edge of the other, across a facet that holds the
    // edge.
    const int facet = topo->vertexFacets[v][1 + j];
    advance();
    batch.add(p, e1, pointOn(v, j), fan(v)[1 + j], facet, -1);
    outline.push_back(p);
  }
  // Taken before the insertion, while the edge index and the adjacency still describe the mesh;
  // *normal is therefore set even if the insertion then fails.
  if (flags & kRingNormals && normal) *normal = edgeNormal(shape, topo, edge);
  if (!batch.insert(shape, 0, kInsertSelectSplit, "AddEdgesAroundEdge")) return nullptr;
  return (flags & kRingOutline) ? closedCurve(outline) : nullptr;
}

GEN3D* AddEdgesAroundEdgeREP3D(GEN3D* obj, int edge, double t, int flags, POINT3D* normal) {
  return onInsertionMesh(obj, [&](REP3D* s) { return AddEdgesAroundEdge(s, edge, t, flags, normal); });
}

// In each facet of the edge, adds a bent cut that joins the edge's two ends through one inner
// point. That point lies inside the facet, not on an edge, which is why a fraction of 1 is
// accepted here.
GEN3D* AddMoreEdgesAroundEdge(REP3D* shape, int edge, double t, int flags, POINT3D* normal) {
  if (!geokern::isShape(shape)) return nullptr;
  if (!(t > 0 && t <= 1) || edge < 0 || edge >= shape->numEdges) {
    geokern::setLastError("AddMoreEdgesAroundEdge", "edge index outside the shape or fraction outside (0, 1]");
    return nullptr;
  }
  TOPOLOGY* topo = orderedFans(shape, "AddMoreEdgesAroundEdge");
  if (!topo) return nullptr;
  const std::vector<int> at = geokern::facetOffsets(shape);
  const std::vector<int> fs = facetsOfEdge(topo, edge);
  if (fs.empty() || at.empty()) return nullptr;
  const int A = shape->edges[edge].first, B = shape->edges[edge].second;
  const POINT3D m = lerp(shape->points[A], shape->points[B], 0.5);
  std::vector<POINT3D> centres;
  double r = std::numeric_limits<double>::max();
  for (int f : fs) {
    POINT3D c{};
    Barycentre_Facet(&c, shape->facets + at[size_t(f)], shape->points);
    centres.push_back(c);
    // The smaller distance serves both facets, so their inner points lie equally far from the
    // middle of the edge. Distances 0.5 and 0.8 with t = 0.5 put both at 0.25.
    if (distance(m, c) < r) r = distance(m, c);
  }
  EdgeBatch batch;
  std::vector<POINT3D> outline;
  for (size_t i = 0; i < fs.size(); ++i) {
    const int* facet = shape->facets + at[size_t(fs[i])];
    const int k = facet[0];
    const int* c = facet + 1;
    int j = geokern::sideAt(c, k, A, B);
    // The facet may run along the edge from B to A. It comes from the edge's own adjacency row, so
    // one of the two directions is expected to match.
    if (j < 0) j = geokern::sideAt(c, k, B, A);
    const int from = c[j], to = c[(j + 1) % k];
    // The cut ends on existing corners, so each end is given the facet side next to the edge
    // there. In a quad with j = 1 these are the sides c[2]-c[3] and c[0]-c[1]; in a triangle both
    // lead to the third corner.
    const int after = edgeBetween(topo, shape, to, c[(j + 2) % k]);
    const int before = edgeBetween(topo, shape, c[(j + k - 1) % k], from);
    const POINT3D& centre = centres[i];
    const POINT3D dir = unit(double(centre.x) - m.x, double(centre.y) - m.y, double(centre.z) - m.z);
    const POINT3D p{float(m.x + t * r * dir.x), float(m.y + t * r * dir.y), float(m.z + t * r * dir.z)};
    batch.add(shape->points[to], after, shape->points[from], before, fs[i], -1);
    batch.inner.push_back(p);
    outline.push_back(shape->points[to]);
    outline.push_back(p);
    // With two facets running opposite ways, the second one's to is the first one's from, so the
    // outline already passes both ends. A lone facet has to add the second end itself.
    if (fs.size() == 1) outline.push_back(shape->points[from]);
  }
  if (flags & kRingNormals && normal) *normal = edgeNormal(shape, topo, edge);
  // The 1 is the number of inner points per new edge and must match the single push to inner
  // above.
  if (!batch.insert(shape, 1, kInsertSelectSplit, "AddMoreEdgesAroundEdge")) return nullptr;
  return (flags & kRingOutline) ? closedCurve(outline) : nullptr;
}

GEN3D* AddMoreEdgesAroundEdgeREP3D(GEN3D* obj, int edge, double t, int flags, POINT3D* normal) {
  return onInsertionMesh(obj, [&](REP3D* s) { return AddMoreEdgesAroundEdge(s, edge, t, flags, normal); });
}

void AddSliceForme(REP3D* obj, int edge, double t) {
  if (!geokern::isRep(obj)) return;
  if (!isFraction(t) || edge < 0 || edge >= obj->numEdges) {
    geokern::setLastError("AddSliceForme", "edge index outside the object or fraction outside (0, 1)");
    return;
  }
  // A curve gains one point on the edge, while a shape is cut along the whole strip that starts
  // there.
  if (geokern::isCurve(obj)) {
    insertCurvePoint(obj, edge, t);
  } else {
    sliceShape(obj, edge, t);
  }
}

// Spelled out instead of using onInsertionMesh, which stores the tool's result and so cannot take
// one that returns void. The edge index refers to the mesh the scope hands out.
void AddSliceREP3D(GEN3D* obj, int edge, double t) {
  geokern::InsertionScope scope(obj);
  AddSliceForme(scope.mesh(), edge, t);
  scope.finish();
}
