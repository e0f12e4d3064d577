// Point and edge insertion into meshes.
//
// A point inserted into an edge splits it: the edge keeps its index and
// runs to the first new point, the rest of the chain is appended, and every
// facet along the edge gains the points in the order of its own side.  An
// edge inserted across a facet first makes its two ends vertices of the
// facet (reusing a vertex an end point equals), then the facet is walked
// once from an end vertex: at each vertex that starts an unused new edge the
// walk jumps along it to its other end, and the corners it skipped, with
// the new edge, become a new facet appended after all others.  Existing
// points, edges and facets keep their indices, so tag sets and blending
// weights stay aligned; new elements are untagged unless selected.
#include <algorithm>
#include <cstring>
#include <vector>

#include "geokern/control.h"
#include "geokern/smooth.h"
#include "geokern/topoedit.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "topo_internal.h"

namespace {

void appendPoints(REP3D* s, const POINT3D* points, int count) {
  const int n = s->numPts;
  s->points = static_cast<POINT3D*>(Realloc(s->points, (n + count) * int(sizeof(POINT3D))));
  std::memcpy(s->points + n, points, size_t(count) * sizeof(POINT3D));
  geokern::sizeScreenRecords(s, n, n + count);
  s->numPts = n + count;
  geokern::fitOccur(&s->ptOccur, s->numPts);
}

// Appends edges with their tag bytes (a set not in use stays so).
void appendEdges(REP3D* s, const std::vector<EDGE>& edges, const std::vector<uint8_t>& tags) {
  const int n = s->numEdges, count = int(edges.size());
  if (count == 0) return;
  s->edges = static_cast<EDGE*>(Realloc(s->edges, (n + count) * int(sizeof(EDGE))));
  std::memcpy(s->edges + n, edges.data(), size_t(count) * sizeof(EDGE));
  s->numEdges = n + count;
  if (!s->edgeOccur.tags) return;
  ReallocOccur(&s->edgeOccur, s->numEdges);
  std::memcpy(s->edgeOccur.tags + n, tags.data(), size_t(count));
  ReallocOccur(&s->edgeOccur, s->numEdges);
}

bool isEdgeIndex(const REP3D* s, int e) { return e >= 0 && e < s->numEdges; }

bool isEnd(const REP3D* s, int e, int v) { return s->edges[e].first == v || s->edges[e].second == v; }

// Whether a and b are consecutive corners of the facet, either way round.
bool isSideOf(const int* facet, int a, int b) {
  const int k = facet[0];
  return geokern::sideAt(facet + 1, k, a, b) >= 0 || geokern::sideAt(facet + 1, k, b, a) >= 0;
}

// The vertex of edge e that p equals, or -1.
int endEqual(const REP3D* s, int e, const POINT3D& p) {
  if (Egal_POINT3D(&p, &s->points[s->edges[e].first])) return s->edges[e].first;
  if (Egal_POINT3D(&p, &s->points[s->edges[e].second])) return s->edges[e].second;
  return -1;
}

const char* badEdgeRequest(REP3D* s, const POINT3D* ends, const POINT3D* inner, const int* farEnds,
                           const int* endEdges, const int* facets, int count, int innerCount) {
  if (!ends || !endEdges || !facets || innerCount < 0 || (innerCount > 0 && !inner)) return "missing arguments";
  const std::vector<int> at = geokern::facetOffsets(s);
  if (at.empty()) return "broken facet list";
  TOPOLOGY* t = GetTopologyREP3D(s, kTopoOrdered);
  if (!t || t->status != kTopoStatusConsistent) return "the mesh's adjacency is not consistent";
  for (int i = 0; i < count; ++i) {
    if (facets[i] < 0 || facets[i] >= s->numFacets) return "facet index outside the mesh";
    const int* facet = s->facets + at[size_t(facets[i])];
    const int hint = farEnds ? farEnds[i] : -1;
    int vertex[2];
    for (int side = 0; side < 2; ++side) {
      const int e = endEdges[2 * i + side];
      if (!isEdgeIndex(s, e)) return "edge index outside the mesh";
      if (!isSideOf(facet, s->edges[e].first, s->edges[e].second)) return "an end edge is not a side of its facet";
      if (hint != -1 && !isEnd(s, e, hint)) return "a far-end hint is not an end of its edge";
      vertex[side] = endEqual(s, e, ends[2 * i + side]);
    }
    if (Egal_POINT3D(&ends[2 * i], &ends[2 * i + 1])) return "the two ends of a new edge coincide";
    // Without inner points an edge between two neighbouring corners would
    // leave a facet of two corners.
    if (innerCount == 0 && vertex[0] >= 0 && vertex[1] >= 0 && isSideOf(facet, vertex[0], vertex[1]))
      return "a new edge joins two neighbouring corners";
  }
  return nullptr;
}

// Smoothing schemes over meshes.
constexpr uint32_t kMeshSchemes = kSchemeDooSabin | kSchemeCatmullClark | kSchemeLoop | kSchemeButterfly | kSchemeQuad;

struct Cut {
  int x, y;   // end vertices
  int facet;
  int inner;  // index of its first inner point
  bool used;
};

// The facet walk: appends the rewritten facet to `out` and the facets cut
// off to `extra` (their sources to `sources`).
void cutFacet(const REP3D* s, const int* c, int k, std::vector<Cut*>& cuts, const std::vector<uint8_t>& marked,
              int innerCount, std::vector<int>& out, std::vector<int>& extra, std::vector<int>& sources, int f) {
  int from = -1;
  for (int j = 0; j < k && from < 0; ++j)
    if (HasTagOccurREP3D(const_cast<REP3D*>(s), kOccurPoint, c[j], kTagSelected)) from = j;
  if (from < 0 || from == k - 1) {
    from = 0;
    for (int j = 0; j < k; ++j)
      if (c[j] == cuts.front()->y) from = j;
  }
  int start = from;
  for (int m = 0; m < k; ++m) {
    const int j = (from - m + k) % k;
    if (marked[size_t(c[j])]) {
      start = j;
      break;
    }
  }
  std::vector<int> seq(size_t(k) + 1);
  for (int j = 0; j <= k; ++j) seq[size_t(j)] = c[(start + j) % k];
  const size_t head = out.size();
  out.push_back(0);
  int p = 0;
  while (p < k) {
    const int v = seq[size_t(p)];
    out.push_back(v);
    int q = -1;
    Cut* cut = nullptr;
    if (marked[size_t(v)]) {
      for (Cut* candidate : cuts) {
        if (candidate->used || (candidate->x != v && candidate->y != v)) continue;
        const int other = candidate->x == v ? candidate->y : candidate->x;
        for (int j = p + 1; j <= k && q < 0; ++j)
          if (seq[size_t(j)] == other) q = j;
        if (q > p) {
          cut = candidate;
          break;
        }
        q = -1;
      }
    }
    if (!cut) {
      ++p;
      continue;
    }
    cut->used = true;
    const bool forward = cut->x == v;
    for (int i = 0; i < innerCount; ++i) out.push_back(cut->inner + (forward ? i : innerCount - 1 - i));
    const size_t newHead = extra.size();
    extra.push_back(0);
    for (int j = p; j <= q; ++j) extra.push_back(seq[size_t(j)]);
    for (int i = 0; i < innerCount; ++i) extra.push_back(cut->inner + (forward ? innerCount - 1 - i : i));
    extra[newHead] = int(extra.size() - newHead - 1);
    sources.push_back(f);
    p = q;
  }
  out[head] = int(out.size() - head - 1);
}

}  // namespace

namespace geokern {

EdgeSplitter::EdgeSplitter(REP3D* s) : s_(s), basePts_(s->numPts), baseEdges_(s->numEdges) {}

const POINT3D& EdgeSplitter::point(int i) const {
  return i < basePts_ ? s_->points[i] : points_[size_t(i - basePts_)];
}

int EdgeSplitter::split(const POINT3D* points, int count, int e, int farEnd) {
  const int a = s_->edges[e].first, b = s_->edges[e].second;
  if (Egal_POINT3D(&points[0], &point(a))) return a;
  if (Egal_POINT3D(&points[0], &point(b))) return b;
  const int far = farEnd == -1 ? b : farEnd;
  const int kept = far == a ? b : a;
  const int first = basePts_ + int(points_.size());
  points_.insert(points_.end(), points, points + count);
  const uint8_t tag = s_->edgeOccur.tags && e < s_->edgeOccur.count ? s_->edgeOccur.tags[e] : 0;
  s_->edges[e] = EDGE{kept, first};
  for (int i = 0; i + 1 < count; ++i) {
    edges_.push_back(EDGE{first + i, first + i + 1});
    tags_.push_back(tag);
  }
  edges_.push_back(EDGE{first + count - 1, far});
  tags_.push_back(tag);
  splits_.emplace(key(kept, far), Split{kept, far, first, count, e});
  return first;
}

void EdgeSplitter::interior(int a, int b, std::vector<int>& out) const {
  const auto it = splits_.find(key(a, b));
  if (it == splits_.end()) return;
  const Split& sp = it->second;
  std::vector<int> chain{sp.kept};
  for (int i = 0; i < sp.count; ++i) chain.push_back(sp.first + i);
  chain.push_back(sp.far);
  if (a != sp.kept) std::reverse(chain.begin(), chain.end());
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    interior(chain[i], chain[i + 1], out);
    if (i + 2 < chain.size()) out.push_back(chain[i + 1]);
  }
}

void EdgeSplitter::commit(bool weights) {
  if (splits_.empty()) return;
  const bool vertexWeights = weights && HasAlphaBlending(s_, kBlendVertices);
  const bool edgeWeights = weights && HasAlphaBlending(s_, kBlendEdges);
  std::vector<double> vertexValues, edgeValues;
  if (vertexWeights || edgeWeights) {
    vertexValues.resize(points_.size());
    edgeValues.resize(edges_.size());
    // Chains were appended split by split: walk the splits in that order.
    std::vector<const Split*> order;
    for (const auto& [k, sp] : splits_) order.push_back(&sp);
    std::sort(order.begin(), order.end(), [](const Split* x, const Split* y) { return x->first < y->first; });
    size_t edge = 0;
    for (const Split* sp : order) {
      const double v = (GetAlphaBlending(s_, kBlendVertices, std::min(sp->kept, sp->far)) +
                        GetAlphaBlending(s_, kBlendVertices, std::max(sp->kept, sp->far))) / 2;
      const double w = GetAlphaBlending(s_, kBlendEdges, sp->edge);
      for (int i = 0; i < sp->count; ++i) vertexValues[size_t(sp->first - basePts_ + i)] = v;
      for (int i = 0; i < sp->count; ++i) edgeValues[edge++] = w;
    }
  }
  std::vector<int> list;
  list.reserve(size_t(s_->facetLen) + 2 * points_.size());
  forEachFacetOf(s_, [&](int, int, const int* c, int k) {
    const size_t head = list.size();
    list.push_back(k);
    for (int j = 0; j < k; ++j) {
      list.push_back(c[j]);
      interior(c[j], c[(j + 1) % k], list);
    }
    list[head] = int(list.size() - head - 1);
  });
  Free(s_->facets);
  s_->facets = copyInts(list.data(), int(list.size()));
  s_->facetLen = int(list.size());
  appendPoints(s_, points_.data(), int(points_.size()));
  appendEdges(s_, edges_, tags_);
  auto fill = [&](int which, int oldCount, const std::vector<double>& values) {
    AppendAlphaBlending(s_, which, 0.0, oldCount);
    if (double* all = GetAllAlphaBlending(s_, which))
      std::copy(values.begin(), values.end(), all + oldCount);
  };
  if (vertexWeights) fill(kBlendVertices, basePts_, vertexValues);
  if (edgeWeights) fill(kBlendEdges, baseEdges_, edgeValues);
  splits_.clear();
  FreeTopoGEN3D(s_);
}

bool insertEdges(REP3D* s, const POINT3D* ends, const POINT3D* inner, const int* farEnds, const int* endEdges,
                 const int* facets, int count, int innerCount, int flags, const char* caller) {
  if (!isShape(s) || count <= 0) return false;
  if (const char* why = badEdgeRequest(s, ends, inner, farEnds, endEdges, facets, count, innerCount)) {
    setLastError(caller, why);
    return false;
  }
  const int oldPts = s->numPts, oldEdges = s->numEdges, oldFacets = s->numFacets;
  const bool vertexWeights = HasAlphaBlending(s, kBlendVertices);
  const bool edgeWeights = HasAlphaBlending(s, kBlendEdges);

  std::vector<Cut> cuts(static_cast<size_t>(count));
  {
    EdgeSplitter splitter(s);
    for (int i = 0; i < count; ++i) {
      const int hint = farEnds ? farEnds[i] : -1;
      cuts[size_t(i)].x = splitter.split(&ends[2 * i], 1, endEdges[2 * i], hint);
      cuts[size_t(i)].y = splitter.split(&ends[2 * i + 1], 1, endEdges[2 * i + 1], hint);
      cuts[size_t(i)].facet = facets[i];
    }
    // New elements of a control mesh weigh nothing: no means to work out.
    splitter.commit(false);
  }
  for (int i = 0; i < count; ++i) cuts[size_t(i)].inner = s->numPts + i * innerCount;
  std::vector<uint8_t> marked(size_t(s->numPts) + size_t(count) * size_t(innerCount), 0);
  std::vector<std::vector<Cut*>> byFacet(static_cast<size_t>(oldFacets));
  for (Cut& cut : cuts) {
    marked[size_t(cut.x)] = marked[size_t(cut.y)] = 1;
    byFacet[size_t(cut.facet)].push_back(&cut);
  }

  std::vector<int> list, extra, sources;
  list.reserve(size_t(s->facetLen) + size_t(count) * size_t(innerCount + 2));
  forEachFacetOf(s, [&](int f, int, const int* c, int k) {
    if (byFacet[size_t(f)].empty()) {
      list.push_back(k);
      list.insert(list.end(), c, c + k);
    } else {
      cutFacet(s, c, k, byFacet[size_t(f)], marked, innerCount, list, extra, sources, f);
    }
  });
  list.insert(list.end(), extra.begin(), extra.end());

  if (innerCount > 0 && inner) appendPoints(s, inner, count * innerCount);
  std::vector<EDGE> chains;
  for (const Cut& cut : cuts) {
    if (!cut.used) continue;
    int from = cut.x;
    for (int i = 0; i < innerCount; ++i) {
      chains.push_back(EDGE{from, cut.inner + i});
      from = cut.inner + i;
    }
    chains.push_back(EDGE{from, cut.y});
  }
  appendEdges(s, chains, std::vector<uint8_t>(chains.size(), 0));

  Free(s->facets);
  s->facets = copyInts(list.data(), int(list.size()));
  s->facetLen = int(list.size());
  s->numFacets = oldFacets + int(sources.size());
  std::vector<int> order(static_cast<size_t>(s->numFacets));
  for (int f = 0; f < oldFacets; ++f) order[size_t(f)] = f;
  for (size_t i = 0; i < sources.size(); ++i) order[size_t(oldFacets) + i] = sources[i];
  permuteOccur(&s->facetOccur, order.data(), s->numFacets);
  if (flags & kInsertSelectSplit)
    for (int f = oldFacets; f < s->numFacets; ++f) MarkOccurREP3D(s, kOccurFacet, f, kTagSelected);

  // New elements of a control mesh weigh nothing.
  if (edgeWeights) AppendAlphaBlending(s, kBlendEdges, 0.0, oldEdges);
  if (vertexWeights) AppendAlphaBlending(s, kBlendVertices, 0.0, oldPts);
  FreeTopoGEN3D(s);
  return true;
}

// The topology-changed path of UpdateGEN3DByCtrl drops a subdivision
// control mesh's blending weights, which the insertion has just extended:
// those meshes are rebuilt by the smoothing code itself, which keeps them.
static void regenerateControlled(GEN3D* obj) {
  const auto* info = static_cast<const SMOOTHING*>(asRep(obj)->ctrlInfo);
  if ((obj->status & kCtrlSmoothing) && info && (info->scheme & kMeshSchemes)) {
    UpdateSmoothREP3DByCtrl(obj);
  } else {
    UpdateGEN3DByCtrl(obj, 2);
  }
}

InsertionScope::InsertionScope(GEN3D* obj) : obj_(obj), work_(obj ? insertionMesh(obj) : nullptr) {
  if (work_) {
    pts_ = work_->numPts;
    edges_ = work_->numEdges;
    facets_ = work_->numFacets;
  }
}

void InsertionScope::finish() {
  if (!work_ || !hasCtrlMode(obj_)) return;
  if (work_->numPts == pts_ && work_->numEdges == edges_ && work_->numFacets == facets_) return;
  if (obj_->status & kStatusCtrlPoints) {
    regenerateControlled(obj_);
  } else {
    FreeCtrlGEN3D(obj_);
  }
}

}  // namespace geokern

int AddPoints2EdgeREP3D(GEN3D* obj, POINT3D* points, int count, int edge, int farEnd, int update) {
  geokern::InsertionScope scope(obj);
  REP3D* s = scope.mesh();
  if (!geokern::isShape(s)) {
    geokern::setLastError("AddPoints2EdgeREP3D", "the object edited is not a shape");
    return -1;
  }
  if (!points || count <= 0 || !isEdgeIndex(s, edge) || (farEnd != -1 && !isEnd(s, edge, farEnd))) {
    geokern::setLastError("AddPoints2EdgeREP3D", "bad points, edge index or far end");
    return -1;
  }
  if (const int v = endEqual(s, edge, points[0]); v >= 0) return v;
  TOPOLOGY* t = GetTopologyREP3D(s, kTopoOrdered);
  if (!t || t->status != kTopoStatusConsistent) {
    geokern::setLastError("AddPoints2EdgeREP3D", "the mesh's adjacency is not consistent");
    return -1;
  }
  geokern::EdgeSplitter splitter(s);
  const int first = splitter.split(points, count, edge, farEnd);
  splitter.commit(true);
  if (update && geokern::hasCtrlMode(obj) && (obj->status & kStatusCtrlPoints)) {
    UpdateSmoothREP3DByCtrl(obj);
  } else if (geokern::hasCtrlMode(obj) && !(obj->status & kStatusCtrlPoints)) {
    FreeCtrlGEN3D(obj);
  }
  return first;
}

void AddEdges2FacesREP3D(GEN3D* obj, POINT3D* ends, POINT3D* inner, int* farEnds, int* endEdges, int* facets,
                         int count, int innerCount, int flags) {
  if (count <= 0) return;
  geokern::InsertionScope scope(obj);
  if (!geokern::isShape(scope.mesh())) return;
  geokern::insertEdges(scope.mesh(), ends, inner, farEnds, endEdges, facets, count, innerCount, flags, "AddEdges2FacesREP3D");
  scope.finish();
}
