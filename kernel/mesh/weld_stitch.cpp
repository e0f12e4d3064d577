// Mesh pieces stitched along their common border edges.
//
// The pieces are concatenated (facets, edges and vertices back to back, each
// piece's indices shifted by the points before it).  The border edges (one
// facet in their piece) are sorted by their midpoints in Compare_POINT3D
// order, so that coincident edges come next to each other, and each record
// is compared with the one before it: a coincident pair is joined and
// consumed.  Joined vertices gather into classes; a class is one point of
// the result.  When two classes meet, the one with the larger index is
// absorbed into the other and its point removed at the end.  Vertices that
// joined nothing follow the class points, in concatenation order.
//
// Compare_POINT3D is tolerant and so not a strict weak order: the sorts
// here are safeMergeSort, which stays inside its array whatever the
// comparator answers.
#include <algorithm>
#include <vector>

#include "../model/meshedit_internal.h"
#include "geokern/bounds.h"
#include "geokern/facetholes.h"
#include "geokern/meshclean.h"
#include "geokern/vecmath.h"
#include "geokern/weld.h"
#include "mesh_internal.h"
#include "safe_sort.h"

using namespace geokern;

namespace {

constexpr int kNoClass = -1;
// Topology tables the stitcher reads: vertex to edges, vertex to facets,
// edge to facets.
constexpr uint32_t kPieceTables = kTopoVertexEdges | kTopoVertexFacets | kTopoEdgeFacets;

struct BorderEdge {
  REP3D* piece;
  int edge;        // in the piece
  int facet;       // the one facet on it, in the piece
  const int* facetWords;  // that facet's count word in the piece's list
  int offset;      // points of the pieces before
  POINT3D middle;  // in the piece's own coordinates
};

bool validPiece(const REP3D* piece) {
  if (piece->numPts > 0 && !piece->points) return false;
  if (piece->numEdges > 0 && !piece->edges) return false;
  for (int e = 0; e < piece->numEdges; ++e)
    if (!isPointIndex(piece, piece->edges[e].first) || !isPointIndex(piece, piece->edges[e].second)) return false;
  int whole = 0;
  bool inRange = true;
  forEachFacetOf(piece, [&](int, int, const int* corners, int k) {
    for (int c = 0; c < k; ++c) inRange = inRange && isPointIndex(piece, corners[c]);
    ++whole;
  });
  return inRange && whole == piece->numFacets;
}

// The concatenation of the pieces and the classes of their vertices.
class Stitcher {
 public:
  explicit Stitcher(ARRAY pieces) {
    for (int i = 0; i < arraySize(pieces); ++i) pieces_.push_back(asRep(static_cast<GEN3D*>(pieces[i])));
  }

  GEN3D* run() {
    concatenate();
    collectBorders();
    joinCoincident();
    return build();
  }

 private:
  void concatenate() {
    for (REP3D* piece : pieces_) {
      offsets_.push_back(int(vertices_.size()));
      const int offset = offsets_.back();
      for (int i = 0; i < piece->numPts; ++i) vertices_.push_back(&piece->points[i]);
      forEachFacetOf(piece, [&](int, int, const int* corners, int k) {
        facets_.push_back(k);
        for (int c = 0; c < k; ++c) facets_.push_back(corners[c] + offset);
        ++facetCount_;
      });
      for (int e = 0; e < piece->numEdges; ++e)
        edges_.push_back(EDGE{piece->edges[e].first + offset, piece->edges[e].second + offset});
    }
    classOf_.assign(vertices_.size(), kNoClass);
  }

  void collectBorders() {
    for (size_t p = 0; p < pieces_.size(); ++p) {
      REP3D* piece = pieces_[p];
      if (piece->numFacets == 0) continue;
      std::vector<const int*> starts;
      forEachFacetOf(piece, [&](int, int at, const int*, int) { starts.push_back(piece->facets + at); });
      TOPOLOGY* topo = GetTopologyREP3D(piece, kPieceTables);
      if (!topo || !topo->edgeFacets) continue;
      for (int e = 0; e < piece->numEdges; ++e) {
        const int* row = topo->edgeFacets[e];
        if (row[0] != 1 || row[1] < 0 || row[1] >= int(starts.size())) continue;
        POINT3D middle;
        MiddlePOINT3D(&middle, &piece->points[piece->edges[e].first], &piece->points[piece->edges[e].second]);
        borders_.push_back(BorderEdge{piece, e, row[1], starts[size_t(row[1])], offsets_[p], middle});
      }
    }
  }

  static bool degenerate(const BorderEdge& b) {
    const EDGE& e = b.piece->edges[b.edge];
    return Egal_POINT3D(&b.piece->points[e.first], &b.piece->points[e.second]);
  }

  static bool joinable(const BorderEdge& a, const BorderEdge& b) {
    if (!EgalGeomEdge(&a.piece->edges[a.edge], a.piece->points, &b.piece->edges[b.edge], b.piece->points))
      return false;
    if (degenerate(a) || degenerate(b)) return false;
    if (a.piece == b.piece && a.facet == b.facet) return false;
    return !EqualFacets(a.piece->points, a.facetWords, b.piece->points, b.facetWords);
  }

  void joinCoincident() {
    const int n = int(borders_.size());
    if (n < 2) return;
    safeMergeSort(borders_.data(), n, [](const BorderEdge& x, const BorderEdge& y) {
      return Compare_POINT3D(&x.middle, &y.middle) < 0;
    });
    for (int previous = 0, k = 1; k < n;) {
      if (joinable(borders_[size_t(previous)], borders_[size_t(k)])) {
        joinEdges(borders_[size_t(previous)], borders_[size_t(k)]);
        previous = k + 1;
        k += 2;
      } else {
        previous = k++;
      }
    }
  }

  void joinEdges(const BorderEdge& a, const BorderEdge& b) {
    const EDGE& ea = a.piece->edges[a.edge];
    const EDGE& eb = b.piece->edges[b.edge];
    const int a1 = ea.first + a.offset, a2 = ea.second + a.offset;
    const int b1 = eb.first + b.offset, b2 = eb.second + b.offset;
    if (Egal_POINT3D(vertices_[size_t(a1)], vertices_[size_t(b1)])) {
      joinVertices(a1, b1);
      joinVertices(a2, b2);
    } else {
      joinVertices(a1, b2);
      joinVertices(a2, b1);
    }
    joined_ = true;
  }

  void joinVertices(int a, int b) {
    int& ca = classOf_[size_t(a)];
    int& cb = classOf_[size_t(b)];
    if (ca == kNoClass && cb == kNoClass) {
      const int c = int(classPoints_.size());
      classPoints_.push_back(*vertices_[size_t(a)]);
      absorbed_.push_back(0);
      members_.push_back({a, b});
      ca = cb = c;
    } else if (ca == kNoClass) {
      ca = cb;
      members_[size_t(cb)].push_back(a);
    } else if (cb == kNoClass) {
      cb = ca;
      members_[size_t(ca)].push_back(b);
    } else if (ca != cb) {
      const int keep = ca < cb ? ca : cb, gone = ca < cb ? cb : ca;
      for (int v : members_[size_t(gone)]) classOf_[size_t(v)] = keep;
      members_[size_t(keep)].insert(members_[size_t(keep)].end(), members_[size_t(gone)].begin(),
                                    members_[size_t(gone)].end());
      members_[size_t(gone)].clear();
      absorbed_[size_t(gone)] = 1;
    }
  }

  // The result's points: the surviving class points renumbered, then one
  // point per vertex that joined nothing.
  std::vector<POINT3D> resultPoints() {
    std::vector<POINT3D> points;
    if (joined_) {
      std::vector<int> gone;
      for (size_t c = 0; c < absorbed_.size(); ++c)
        if (absorbed_[c]) gone.push_back(int(c));
      int* map = nullptr;
      POINT3D* kept = KillPoints(classPoints_.data(), int(classPoints_.size()), gone.data(), int(gone.size()), &map);
      const int keptCount = int(classPoints_.size() - gone.size());
      points.assign(kept, kept + keptCount);
      for (int& c : classOf_)
        if (c != kNoClass) c = map[c];
      Free(kept);
      Free(map);
    }
    for (size_t v = 0; v < vertices_.size(); ++v)
      if (classOf_[v] == kNoClass) {
        classOf_[v] = int(points.size());
        points.push_back(*vertices_[v]);
      }
    return points;
  }

  GEN3D* build() {
    const std::vector<POINT3D> points = resultPoints();
    REP3D* out = asRep(Init_GEN3D(kKindShape, nullptr));
    out->numPts = int(points.size());
    out->points = static_cast<POINT3D*>(Alloc(out->numPts, sizeof(POINT3D)));
    std::copy(points.begin(), points.end(), out->points);
    out->proj = static_cast<PROJ_POINT*>(Alloc(out->numPts, sizeof(PROJ_POINT)));
    for (size_t at = 0; at < facets_.size(); at += size_t(facets_[at]) + 1)
      for (int c = 1; c <= facets_[at]; ++c) facets_[at + size_t(c)] = classOf_[size_t(facets_[at + size_t(c)])];
    out->numFacets = facetCount_;
    out->facetLen = int(facets_.size());
    out->facets = static_cast<int*>(Alloc(out->facetLen, sizeof(int)));
    std::copy(facets_.begin(), facets_.end(), out->facets);
    for (EDGE& e : edges_) {
      const int a = classOf_[size_t(e.first)], b = classOf_[size_t(e.second)];
      e = a > b ? EDGE{a, b} : EDGE{b, a};
    }
    int edgeCount = int(edges_.size());
    if (joined_ && edgeCount > 1) {
      safeMergeSort(edges_.data(), edgeCount, [](const EDGE& x, const EDGE& y) { return Compare_EDGE(&x, &y) < 0; });
      int unique = 1;
      for (int i = 1; i < edgeCount; ++i)
        if (Compare_EDGE(&edges_[size_t(i)], &edges_[size_t(unique - 1)]) != 0) edges_[size_t(unique++)] = edges_[size_t(i)];
      edgeCount = unique;
    }
    out->numEdges = edgeCount;
    out->edges = static_cast<EDGE*>(Alloc(edgeCount, sizeof(EDGE)));
    std::copy(edges_.begin(), edges_.begin() + edgeCount, out->edges);
    Update_Box_GEN3D(out);
    return out;
  }

  std::vector<REP3D*> pieces_;
  std::vector<int> offsets_;
  std::vector<const POINT3D*> vertices_;  // merged vertex k: its source position
  std::vector<int> facets_;
  int facetCount_ = 0;
  std::vector<EDGE> edges_;
  std::vector<BorderEdge> borders_;
  std::vector<int> classOf_;
  std::vector<POINT3D> classPoints_;
  std::vector<uint8_t> absorbed_;
  std::vector<std::vector<int>> members_;
  bool joined_ = false;
};

}  // namespace

// The folded object and the vertex maps of unfolded pieces do not change a
// weld, so they are not read: a row number taken from a piece's stamp never
// reaches the caller's table.
GEN3D* SouderDepliage(REP3D*, ARRAY pieces, int**) {
  if (arraySize(pieces) == 0) return nullptr;
  for (int i = 0; i < arraySize(pieces); ++i) {
    GEN3D* piece = static_cast<GEN3D*>(pieces[i]);
    if (!isShape(piece) || !validPiece(asRep(piece))) {
      errSetStrError("SouderDepliage: a piece is not a shape with a whole facet list and edges on its points");
      return nullptr;
    }
  }
  return Stitcher(pieces).run();
}
