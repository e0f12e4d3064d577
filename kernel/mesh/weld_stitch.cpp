// Mesh pieces stitched along their common border edges.
//
// The pieces are concatenated (facets, edges and vertices back to back, each
// piece's indices shifted by the points before it).  A border edge is one
// that a single facet side of its piece runs along: each piece's sides are
// matched to its edges through the edges leaving each point, with no other
// topology.  The border edges are sorted by their midpoints in
// Compare_POINT3D order, so that coincident edges come next to each other,
// and each record is compared with the one before it: a coincident pair is
// joined and consumed.  Joined vertices gather into classes; a class is one
// point of the result.  When two classes meet, the one with the larger index
// is absorbed into the other and its point removed at the end.  Vertices
// that joined nothing follow the class points, in concatenation order.
//
// Compare_POINT3D is tolerant and so not a strict weak order: the border
// sort is safeMergeSort, which stays inside its array whatever the
// comparator answers.  The result's edges are put in (first, second) order
// by a counting pass over their first points.
#include <algorithm>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/facetholes.h"
#include "geokern/meshclean.h"
#include "geokern/vecmath.h"
#include "geokern/weld.h"
#include "layer_mesh.h"
#include "layer_model.h"
#include "mesh_internal.h"

namespace {

constexpr int kNoClass = -1;
constexpr int kNoEdge = -1;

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
    if (!geokern::isPointIndex(piece, piece->edges[e].first) || !geokern::isPointIndex(piece, piece->edges[e].second)) return false;
  int whole = 0;
  bool inRange = true;
  geokern::forEachFacetOf(piece, [&](int, int, const int* corners, int k) {
    for (int c = 0; c < k; ++c) inRange = inRange && geokern::isPointIndex(piece, corners[c]);
    ++whole;
  });
  return inRange && whole == piece->numFacets;
}

// The facets on each edge of one piece, counted side by side: a side a -> b
// lies on the first edge from a to b, else on the first from b to a (edge
// order), as the kernel's edge-to-facet table counts it.  The buffers are
// kept from piece to piece.
class SideCount {
 public:
  void count(const REP3D* piece) {
    const int n = piece->numPts, m = piece->numEdges;
    rowStart_.assign(size_t(n) + 1, 0);
    for (int e = 0; e < m; ++e) ++rowStart_[size_t(piece->edges[e].first) + 1];
    for (int v = 0; v < n; ++v) rowStart_[size_t(v) + 1] += rowStart_[size_t(v)];
    fill_.assign(rowStart_.begin(), rowStart_.end() - 1);
    leaving_.resize(size_t(m));
    for (int e = 0; e < m; ++e) leaving_[size_t(fill_[size_t(piece->edges[e].first)]++)] = e;
    facets_.assign(size_t(m), 0);
    lastFacet_.resize(size_t(m));
    lastAt_.resize(size_t(m));
    geokern::forEachFacetOf(piece, [&](int f, int at, const int* c, int k) {
      for (int j = 0; j < k; ++j) {
        const int e = find(piece, c[j], c[j + 1 < k ? j + 1 : 0]);
        if (e == kNoEdge) continue;
        ++facets_[size_t(e)];
        lastFacet_[size_t(e)] = f;
        lastAt_[size_t(e)] = at;
      }
    });
  }
  int facetsOn(int e) const { return facets_[size_t(e)]; }
  int facet(int e) const { return lastFacet_[size_t(e)]; }
  int facetAt(int e) const { return lastAt_[size_t(e)]; }

 private:
  int search(const REP3D* piece, int from, int to) const {
    for (int j = rowStart_[size_t(from)]; j < rowStart_[size_t(from) + 1]; ++j)
      if (piece->edges[leaving_[size_t(j)]].second == to) return leaving_[size_t(j)];
    return kNoEdge;
  }
  int find(const REP3D* piece, int a, int b) const {
    const int e = search(piece, a, b);
    return e != kNoEdge ? e : search(piece, b, a);
  }

  std::vector<int> rowStart_, fill_, leaving_;  // edges by their first point
  std::vector<int> facets_, lastFacet_, lastAt_;
};

// The concatenation of the pieces and the classes of their vertices.
class Stitcher {
 public:
  explicit Stitcher(ARRAY pieces) : classOf_(pointsOf(pieces)) {
    pieces_.reserve(size_t(arraySize(pieces)));
    for (int i = 0; i < arraySize(pieces); ++i) pieces_.push_back(geokern::asRep(static_cast<GEN3D*>(pieces[i])));
  }

  GEN3D* run() {
    concatenate();
    collectBorders();
    joinCoincident();
    return build();
  }

 private:
  static int pointsOf(ARRAY pieces) {
    int points = 0;
    for (int i = 0; i < arraySize(pieces); ++i) points += geokern::asRep(static_cast<GEN3D*>(pieces[i]))->numPts;
    return points;
  }

  void concatenate() {
    offsets_.reserve(pieces_.size());
    for (REP3D* piece : pieces_) {
      offsets_.push_back(vertexCount_);
      vertexCount_ += piece->numPts;
      edgeCount_ += piece->numEdges;
      geokern::forEachFacetOf(piece, [&](int, int, const int*, int k) {
        facetLength_ += k + 1;
        ++facetCount_;
      });
    }
    std::fill(classOf_.get(), classOf_.get() + vertexCount_, kNoClass);
  }

  void collectBorders() {
    SideCount sides;
    for (size_t p = 0; p < pieces_.size(); ++p) {
      REP3D* piece = pieces_[p];
      if (piece->numFacets == 0 || piece->numEdges == 0) continue;
      sides.count(piece);
      for (int e = 0; e < piece->numEdges; ++e) {
        if (sides.facetsOn(e) != 1) continue;
        POINT3D middle;
        MiddlePOINT3D(&middle, &piece->points[piece->edges[e].first], &piece->points[piece->edges[e].second]);
        borders_.push_back(BorderEdge{piece, e, sides.facet(e), piece->facets + sides.facetAt(e), offsets_[p], middle});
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
    geokern::safeMergeSort(borders_.data(), n, [](const BorderEdge& x, const BorderEdge& y) {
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
    const POINT3D* pa = a.piece->points;
    const POINT3D* pb = b.piece->points;
    const int a1 = ea.first + a.offset, a2 = ea.second + a.offset;
    const int b1 = eb.first + b.offset, b2 = eb.second + b.offset;
    if (Egal_POINT3D(&pa[ea.first], &pb[eb.first])) {
      joinVertices(a1, b1, pa[ea.first]);
      joinVertices(a2, b2, pa[ea.second]);
    } else {
      joinVertices(a1, b2, pa[ea.first]);
      joinVertices(a2, b1, pa[ea.second]);
    }
    joined_ = true;
  }

  // Joins merged vertices a and b; at is a's position.
  void joinVertices(int a, int b, const POINT3D& at) {
    int& ca = classOf_[int(a)];
    int& cb = classOf_[int(b)];
    if (ca == kNoClass && cb == kNoClass) {
      const int c = int(classPoints_.size());
      classPoints_.push_back(at);
      absorbed_.push_back(0);
      members_.push_back({a, b});
      ca = cb = c;
      classed_ += a == b ? 1 : 2;
    } else if (ca == kNoClass) {
      ca = cb;
      members_[size_t(cb)].push_back(a);
      ++classed_;
    } else if (cb == kNoClass) {
      cb = ca;
      members_[size_t(ca)].push_back(b);
      ++classed_;
    } else if (ca != cb) {
      const int keep = ca < cb ? ca : cb, gone = ca < cb ? cb : ca;
      for (int v : members_[size_t(gone)]) classOf_[int(v)] = keep;
      members_[size_t(keep)].insert(members_[size_t(keep)].end(), members_[size_t(gone)].begin(),
                                    members_[size_t(gone)].end());
      members_[size_t(gone)].clear();
      absorbed_[size_t(gone)] = 1;
    }
  }

  // Writes the result's points: the surviving class points renumbered, then
  // one point per vertex that joined nothing; classOf_ then maps every
  // merged vertex to its point.
  void writePoints(REP3D* out) {
    std::vector<int> gone;
    for (size_t c = 0; c < absorbed_.size(); ++c)
      if (absorbed_[c]) gone.push_back(int(c));
    const int keptCount = int(classPoints_.size() - gone.size());
    out->numPts = keptCount + vertexCount_ - classed_;
    out->points = static_cast<POINT3D*>(Alloc(out->numPts, sizeof(POINT3D)));
    if (joined_) {
      int* map = nullptr;
      POINT3D* kept = KillPoints(classPoints_.data(), int(classPoints_.size()), gone.data(), int(gone.size()), &map);
      std::copy(kept, kept + keptCount, out->points);
      for (int v = 0; v < vertexCount_; ++v)
        if (classOf_[v] != kNoClass) classOf_[v] = map[classOf_[v]];
      Free(kept);
      Free(map);
    }
    int next = keptCount;
    for (size_t p = 0; p < pieces_.size(); ++p) {
      const REP3D* piece = pieces_[p];
      int* classes = classOf_.get() + offsets_[p];
      for (int i = 0; i < piece->numPts; ++i)
        if (classes[i] == kNoClass) {
          classes[i] = next;
          out->points[next++] = piece->points[i];
        }
    }
  }

  void writeFacets(REP3D* out) const {
    out->numFacets = facetCount_;
    out->facetLen = facetLength_;
    out->facets = static_cast<int*>(Alloc(out->facetLen, sizeof(int)));
    int* to = out->facets;
    for (size_t p = 0; p < pieces_.size(); ++p) {
      const int* classes = classOf_.get() + offsets_[p];
      geokern::forEachFacetOf(pieces_[p], [&](int, int, const int* corners, int k) {
        *to++ = k;
        for (int c = 0; c < k; ++c) *to++ = classes[corners[c]];
      });
    }
  }

  // Each edge from its higher point to its lower; when vertices were joined,
  // in (first, second) order with repeats left out.
  void writeEdges(REP3D* out) const {
    out->numEdges = edgeCount_;
    out->edges = static_cast<EDGE*>(Alloc(edgeCount_, sizeof(EDGE)));
    EDGE* to = out->edges;
    for (size_t p = 0; p < pieces_.size(); ++p) {
      const int* classes = classOf_.get() + offsets_[p];
      const REP3D* piece = pieces_[p];
      for (int e = 0; e < piece->numEdges; ++e) {
        const int a = classes[piece->edges[e].first], b = classes[piece->edges[e].second];
        *to++ = a > b ? EDGE{a, b} : EDGE{b, a};
      }
    }
    if (!joined_ || edgeCount_ < 2) return;
    out->numEdges = sortUnique(out->edges, edgeCount_, out->numPts);
    if (out->numEdges < edgeCount_)
      out->edges = static_cast<EDGE*>(Realloc(out->edges, out->numEdges * int(sizeof(EDGE))));
  }

  // The runs of one first point are a handful of edges: insertion sort,
  // unless a point of high degree makes one long.
  static void sortBySecond(EDGE* first, EDGE* last) {
    constexpr ptrdiff_t kShortRun = 16;
    if (last - first > kShortRun) {
      std::sort(first, last, [](const EDGE& x, const EDGE& y) { return x.second < y.second; });
      return;
    }
    for (EDGE* e = first + (first != last); e < last; ++e)
      for (EDGE* k = e; k > first && k->second < (k - 1)->second; --k) std::swap(*k, *(k - 1));
  }

  // Sorts edges[0 .. n) in Compare_EDGE order and moves one of each to the
  // front, returning their count: spread by first point (points of them),
  // then each short run of one first point sorted by second.
  static int sortUnique(EDGE* edges, int n, int points) {
    geokern::Scratch<int> end(points);
    std::fill(end.get(), end.get() + points, 0);
    for (int i = 0; i < n; ++i) ++end[edges[i].first];
    for (int v = 0, sum = 0; v < points; ++v) {
      const int count = end[v];
      end[v] = sum;
      sum += count;
    }
    geokern::Scratch<EDGE> spread(n);
    for (int i = 0; i < n; ++i) spread[end[edges[i].first]++] = edges[i];
    int unique = 0;
    for (int v = 0, from = 0; v < points; from = end[v++]) {
      EDGE* first = spread.get() + from;
      EDGE* last = spread.get() + end[v];
      sortBySecond(first, last);
      for (EDGE* e = first; e != last; ++e)
        if (e == first || e->second != (e - 1)->second) edges[unique++] = *e;
    }
    return unique;
  }

  GEN3D* build() {
    REP3D* out = geokern::asRep(Init_GEN3D(kKindShape, nullptr));
    writePoints(out);
    out->proj = static_cast<PROJ_POINT*>(Alloc(out->numPts, sizeof(PROJ_POINT)));
    writeFacets(out);
    writeEdges(out);
    Update_Box_GEN3D(out);
    return out;
  }

  std::vector<REP3D*> pieces_;
  std::vector<int> offsets_;
  int vertexCount_ = 0, edgeCount_ = 0, facetCount_ = 0, facetLength_ = 0;
  std::vector<BorderEdge> borders_;
  geokern::Scratch<int> classOf_;  // by merged vertex: its class, then its result point
  int classed_ = 0;           // merged vertices in a class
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
    if (!geokern::isShape(piece) || !validPiece(geokern::asRep(piece))) {
      errSetStrError("SouderDepliage: a piece is not a shape with a whole facet list and edges on its points");
      return nullptr;
    }
  }
  return Stitcher(pieces).run();
}
