// Refinement of the selected parts of a copy of an object tree: selected
// curve edges get evenly spaced points, selected facets become a fan of
// triangles, quads round a centre, or corner triangles round a mid-point
// facet.
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "geokern/control.h"
#include "geokern/memory.h"
#include "geokern/meshtools.h"
#include "geokern/normals.h"
#include "geokern/occur.h"
#include "geokern/smooth.h"
#include "geokern/stamps.h"
#include "geokern/sweep.h"
#include "geokern/topology.h"
#include "layer_model.h"

using geokern::asRep;

namespace {

// Replaces the object's geometry by the lists; screen records resized,
// adjacency dropped.  Tag sets are the caller's.
void install(REP3D* r, const std::vector<POINT3D>& points, const std::vector<EDGE>& edges,
             const std::vector<int>& facets, int numFacets) {
  // The lists must not point into r's own arrays, because those are released before anything is
  // copied. The facet count comes separately because facets is length-prefixed: two triangles fill
  // 8 ints, so facetLen is 8 while numFacets is 2.
  Free(r->points);
  Free(r->edges);
  Free(r->facets);
  Free(r->proj);
  const int np = int(points.size()), ne = int(edges.size()), nf = int(facets.size());
  // Points and screen records get room for at least one element, while empty edge and facet lists
  // become null pointers with a count of 0.
  r->points = static_cast<POINT3D*>(Alloc(np > 0 ? np : 1, int(sizeof(POINT3D))));
  std::memcpy(r->points, points.data(), sizeof(POINT3D) * size_t(np));
  r->edges = ne > 0 ? static_cast<EDGE*>(Alloc(ne, int(sizeof(EDGE)))) : nullptr;
  if (ne > 0) std::memcpy(r->edges, edges.data(), sizeof(EDGE) * size_t(ne));
  r->facets = nf > 0 ? static_cast<int*>(Alloc(nf, int(sizeof(int)))) : nullptr;
  if (nf > 0) std::memcpy(r->facets, facets.data(), sizeof(int) * size_t(nf));
  r->proj = static_cast<PROJ_POINT*>(Alloc(np > 0 ? np : 1, int(sizeof(PROJ_POINT))));
  r->numPts = np;
  r->numEdges = ne;
  r->numFacets = numFacets;
  r->facetLen = nf;
  FreeTopoGEN3D(r);
}

// Works in double and rounds once to float, so t = 0 returns a exactly. From x = 1 to x = 4, t =
// 0.5 gives 2.5.
POINT3D lerp(const POINT3D& a, const POINT3D& b, double t) {
  return POINT3D{float(a.x + (double(b.x) - a.x) * t), float(a.y + (double(b.y) - a.y) * t),
                 float(a.z + (double(b.z) - a.z) * t)};
}

// Relies on the edges being stored in walking order: each edge contributes its first point and, if
// selected, the points inside it. An open curve of 3 points with its first edge selected and count
// 1 becomes p0, middle, p1, p2 with 3 edges.
void refineCurve(REP3D* c, int count) {
  if (c->numEdges < 1 || !c->edges || c->edgeOccur.selected <= 0 || count < 1) return;
  const bool open = (c->status & kStatusOpen) != 0;
  // The slice scales are used only when the stamp holds exactly one double per point. The pointer
  // looks into the stamp itself, so new values are gathered in newScales.
  const STAMP* scaleStamp = stampFind(c, kSlicesScalingClass, kSlicesScalingName);
  const double* scales =
      scaleStamp && scaleStamp->size == int(sizeof(double)) * c->numPts ? reinterpret_cast<const double*>(scaleStamp->data) : nullptr;
  std::vector<POINT3D> points;
  std::vector<double> newScales;
  for (int e = 0; e < c->numEdges; ++e) {
    const EDGE& ed = c->edges[e];
    points.push_back(c->points[ed.first]);
    if (scales) newScales.push_back(scales[ed.first]);
    if (!HasTagOccur(&c->edgeOccur, e, kTagSelected)) continue;
    for (int k = 1; k <= count; ++k) {
      // Dividing by count + 1 leaves out both ends, which the edges add themselves. A count of 3
      // gives t = 0.25, 0.5 and 0.75.
      const double t = double(k) / (count + 1);
      points.push_back(lerp(c->points[ed.first], c->points[ed.second], t));
      if (scales) newScales.push_back(scales[ed.first] + k * (scales[ed.second] - scales[ed.first]) / (count + 1));
    }
  }
  // The loop adds only first points, so an open curve still lacks its final end. A closed one
  // returns to point 0 and needs no extra point.
  if (open) {
    const int last = c->edges[c->numEdges - 1].second;
    points.push_back(c->points[last]);
    if (scales) newScales.push_back(scales[last]);
  }
  const int n = int(points.size());
  std::vector<EDGE> edges;
  // Points now lie in walking order, so edges simply join neighbours; a closed curve gets one more
  // edge from n - 1 back to 0.
  for (int i = 0; i + 1 < n; ++i) edges.push_back(EDGE{i, i + 1});
  if (!open) edges.push_back(EDGE{n - 1, 0});
  install(c, points, edges, {}, 0);
  c->gridRow = n;
  // The old tags are indexed by the former points and edges, so they are dropped and the refined
  // curve carries no selection.
  FreeOccur(&c->ptOccur);
  FreeOccur(&c->edgeOccur);
  FreeOccur(&c->facetOccur);
  // From stampFree on, scales must not be read any more; here it only tells that scales were in
  // use.
  if (scales) {
    stampFree(c, kSlicesScalingClass, kSlicesScalingName);
    stampInsert(c, kSlicesScalingClass, kSlicesScalingName, newScales.data(), int(sizeof(double) * newScales.size()));
  }
}

// Gives the same key for both directions of a side: (3, 7) and (7, 3) both yield 3 in the upper
// half and 7 in the lower. The widening to 64 bits must come before the shift by 32.
uint64_t sideKey(int a, int b) {
  const uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
  return (uint64_t(lo) << 32) | hi;
}

// offset is the index of the facet's corner count in the facet list, so its k corners start at
// offset + 1.
struct FacetView {
  int offset;
  int k;
};

// Steps over the length-prefixed list: for 3,0,1,2,4,... the offsets are 0 and 4. It stops at
// facetLen as well, so the result can hold fewer than numFacets entries, and callers loop over its
// size.
std::vector<FacetView> facetsOf(const REP3D* s) {
  std::vector<FacetView> out;
  int at = 0;
  for (int f = 0; f < s->numFacets && at < s->facetLen; ++f) {
    out.push_back(FacetView{at, s->facets[at]});
    at += s->facets[at] + 1;
  }
  return out;
}

// Edge weights carried to the edges they became (-1: a new edge, 0.0).
void carryEdgeWeights(GEN3D* obj, const std::vector<double>& old, const std::vector<int>& from) {
  // An empty list means that no edge weights were in use, and then none are created. With from =
  // {-1, 2, 2} the new weights are 0.0, old[2] and old[2]. Call it after install, when obj already
  // has its new edges.
  if (old.empty()) return;
  if (!ReallocAlphaBlending(obj, kBlendEdges)) return;
  double* w = GetAllAlphaBlending(obj, kBlendEdges);
  if (!w) return;
  for (size_t e = 0; e < from.size(); ++e) w[e] = from[e] >= 0 && size_t(from[e]) < old.size() ? old[size_t(from[e])] : 0.0;
}

// Returns a copy, so the values outlast the reallocation in carryEdgeWeights. Take it before
// install, while n still is the object's edge count.
std::vector<double> edgeWeights(GEN3D* obj, int n) {
  if (!HasAlphaBlending(obj, kBlendEdges)) return {};
  const double* w = GetAllAlphaBlending(obj, kBlendEdges);
  return w ? std::vector<double>(w, w + n) : std::vector<double>{};
}

// Replaces the whole set, one byte per element, so tags must already follow the new numbering.
void setOccur(Occur* s, const std::vector<uint8_t>& tags) {
  FreeOccur(s);
  AllocOccur(s, int(tags.size()));
  if (!tags.empty()) std::memcpy(s->tags, tags.data(), tags.size());
  ReallocOccur(s, int(tags.size()));
}

// The result has n entries even when the set is unallocated or shorter; the rest is 0. Callers can
// therefore index it without testing the set.
std::vector<uint8_t> tagsOf(const Occur& s, int n) {
  std::vector<uint8_t> out(size_t(n), 0);
  if (s.tags)
    for (int i = 0; i < n && i < s.count; ++i) out[size_t(i)] = s.tags[i];
  return out;
}

// A centre given by the caller serves every refined facet; otherwise each gets its own barycentre.
// facet points at the corner count, not at the first corner.
POINT3D facetCentre(const REP3D* s, const int* facet, const POINT3D* centre) {
  if (centre) return *centre;
  POINT3D c;
  Barycenter_Facet_REP3D(&c, s->points, facet);
  return c;
}

// Old points and edges keep their indexes and new ones are appended, so old tags and weights only
// need extending. With 4 points, a selected quad 0,1,2,3 gets centre 4, the triangles (4,0,1),
// (4,1,2), (4,2,3), (4,3,0) and four edges from the centre.
void refineFan(REP3D* s, int flags, const POINT3D* centre) {
  const std::vector<FacetView> views = facetsOf(s);
  const std::vector<uint8_t> facetTags = tagsOf(s->facetOccur, s->numFacets);
  std::vector<POINT3D> points(s->points, s->points + s->numPts);
  std::vector<EDGE> edges(s->edges, s->edges + s->numEdges);
  std::vector<int> facets;
  std::vector<uint8_t> newFacetTags;
  std::vector<int> centres;
  int numFacets = 0;
  for (size_t f = 0; f < views.size(); ++f) {
    const int* facet = s->facets + views[f].offset;
    const int k = views[f].k;
    // Facets that are not selected, or have fewer than 3 corners, are copied with their count and
    // tag.
    if (!(facetTags[f] & kTagSelected) || k < 3) {
      facets.insert(facets.end(), facet, facet + k + 1);
      newFacetTags.push_back(facetTags[f]);
      ++numFacets;
      continue;
    }
    const int c = int(points.size());
    points.push_back(facetCentre(s, facet, centre));
    centres.push_back(c);
    for (int i = 0; i < k; ++i) {
      edges.push_back(EDGE{c, facet[1 + i]});
      // The modulus closes the fan: the last triangle runs from the last corner to the first, in
      // the facet's own direction.
      facets.insert(facets.end(), {3, c, facet[1 + i], facet[1 + (i + 1) % k]});
      newFacetTags.push_back(facetTags[f]);
      ++numFacets;
    }
  }
  // Counts must be saved here because install overwrites them; the weights below are extended from
  // these old counts.
  const int oldPts = s->numPts, oldEdges = s->numEdges;
  std::vector<uint8_t> pointTags = tagsOf(s->ptOccur, oldPts), edgeTags = tagsOf(s->edgeOccur, oldEdges);
  // A tag set that was not allocated stays so, except that selecting the centres needs a point
  // set.
  const bool pointsInUse = s->ptOccur.tags != nullptr, edgesInUse = s->edgeOccur.tags != nullptr;
  install(s, points, edges, facets, numFacets);
  pointTags.resize(points.size(), 0);
  edgeTags.resize(edges.size(), 0);
  if (flags & kTessSelectCentres)
    for (int c : centres) pointTags[size_t(c)] |= kTagSelected;
  // Only the selection bit is cleared; the other tags of a facet pass to its triangles.
  for (uint8_t& t : newFacetTags) t &= uint8_t(~kTagSelected);
  if (pointsInUse || (flags & kTessSelectCentres)) setOccur(&s->ptOccur, pointTags);
  if (edgesInUse) setOccur(&s->edgeOccur, edgeTags);
  setOccur(&s->facetOccur, newFacetTags);
  AppendAlphaBlending(s, kBlendVertices, 0.0, oldPts);
  AppendAlphaBlending(s, kBlendEdges, 0.0, oldEdges);
}

// Quads round a centre (quads) or corner triangles round a mid-point facet.
void refineSplit(REP3D* s, int flags, const POINT3D* centre, bool quads) {
  // Works in passes: find the facets that can be split, mark their sides, make one mid-point per
  // marked edge, then centres, facets and edges. Points end up as old points, mid-points, centres.
  // Since a mid-point belongs to an edge, neighbouring facets share it.
  const std::vector<FacetView> views = facetsOf(s);
  const std::vector<uint8_t> facetTags = tagsOf(s->facetOccur, s->numFacets);
  std::unordered_map<uint64_t, int> edgeOf;
  // When two edges join the same points, emplace keeps the first, so later duplicates are not
  // found as sides.
  for (int e = 0; e < s->numEdges; ++e) edgeOf.emplace(sideKey(s->edges[e].first, s->edges[e].second), e);
  auto sideEdge = [&](int a, int b) {
    const auto it = edgeOf.find(sideKey(a, b));
    return it == edgeOf.end() ? -1 : it->second;
  };
  // A selected facet with a side that has no edge stays as it is.
  std::vector<bool> refined(views.size(), false);
  std::vector<bool> marked(size_t(s->numEdges), false);
  for (size_t f = 0; f < views.size(); ++f) {
    const int* c = s->facets + views[f].offset + 1;
    const int k = views[f].k;
    if (!(facetTags[f] & kTagSelected) || k < 3) continue;
    bool ok = true;
    // All sides are tested before any is marked, so a facet that is left alone does not cause its
    // edges to be split.
    for (int i = 0; i < k && ok; ++i) ok = sideEdge(c[i], c[(i + 1) % k]) >= 0;
    if (!ok) continue;
    refined[f] = true;
    for (int i = 0; i < k; ++i) marked[size_t(sideEdge(c[i], c[(i + 1) % k]))] = true;
  }
  std::vector<POINT3D> points(s->points, s->points + s->numPts);
  // Index of each edge's mid-point, or -1 if unsplit. With 9 old points and edges 2 and 5 marked,
  // their mid-points are 9 and 10.
  std::vector<int> mid(size_t(s->numEdges), -1);
  for (int e = 0; e < s->numEdges; ++e) {
    if (!marked[size_t(e)]) continue;
    mid[size_t(e)] = int(points.size());
    points.push_back(lerp(s->points[s->edges[e].first], s->points[s->edges[e].second], 0.5));
  }
  std::vector<int> centreOf(views.size(), -1);
  if (quads)
    for (size_t f = 0; f < views.size(); ++f) {
      if (!refined[f]) continue;
      centreOf[f] = int(points.size());
      points.push_back(facetCentre(s, s->facets + views[f].offset, centre));
    }
  std::vector<int> facets;
  std::vector<uint8_t> newFacetTags;
  std::vector<EDGE> edges;
  std::vector<int> edgeFrom;
  int numFacets = 0;
  auto addFacet = [&](std::initializer_list<int> corners, uint8_t tag) {
    facets.push_back(int(corners.size()));
    facets.insert(facets.end(), corners);
    newFacetTags.push_back(tag);
    ++numFacets;
  };
  for (size_t f = 0; f < views.size(); ++f) {
    const int* c = s->facets + views[f].offset + 1;
    const int k = views[f].k;
    // Mid-point of side i, from corner i to the next. Adding k before the modulus lets callers ask
    // for i = -1, the last side: with k = 4 it is the one from corner 3 to corner 0. Valid only
    // for refined facets, whose sides all have a mid-point.
    auto m = [&](int i) { return mid[size_t(sideEdge(c[(i + k) % k], c[(i + 1 + k) % k]))]; };
    if (!refined[f]) {
      // An unrefined neighbour takes in the mid-points of its split sides as corners, so it keeps
      // sharing edges with the refined facets. A triangle with one split side becomes a 4-corner
      // facet; the count is written once all corners are known.
      facets.push_back(0);
      const size_t head = facets.size() - 1;
      for (int i = 0; i < k; ++i) {
        facets.push_back(c[i]);
        const int e = sideEdge(c[i], c[(i + 1) % k]);
        if (e >= 0 && marked[size_t(e)]) facets.push_back(mid[size_t(e)]);
      }
      facets[head] = int(facets.size() - head - 1);
      newFacetTags.push_back(facetTags[f]);
      ++numFacets;
      continue;
    }
    if (quads) {
      for (int i = 0; i < k; ++i) {
        // One quad per corner, in the facet's direction: centre, mid-point before the corner,
        // corner, mid-point after it. The single inner edge added per side is shared by two
        // successive quads.
        addFacet({centreOf[f], m(i - 1), c[i], m(i)}, facetTags[f]);
        edges.push_back(EDGE{m(i), centreOf[f]});
        edgeFrom.push_back(-1);
      }
    } else {
      // The middle facet joins the mid-points and starts with no tags; the corner triangles
      // inherit the facet's. A triangle becomes four triangles, with three new inner edges between
      // the middle and the corners.
      facets.push_back(k);
      for (int i = 0; i < k; ++i) facets.push_back(m(i));
      newFacetTags.push_back(0);
      ++numFacets;
      for (int i = 0; i < k; ++i) {
        addFacet({m(i - 1), c[i], m(i)}, facetTags[f]);
        edges.push_back(EDGE{m(i - 1), m(i)});
        edgeFrom.push_back(-1);
      }
    }
  }
  // Old edges follow the inner ones, so edge indexes change and edgeFrom records where each came
  // from. Both halves of a split edge name the same source and keep its direction.
  for (int e = 0; e < s->numEdges; ++e) {
    const EDGE ed = s->edges[e];
    if (marked[size_t(e)]) {
      edges.push_back(EDGE{ed.first, mid[size_t(e)]});
      edges.push_back(EDGE{mid[size_t(e)], ed.second});
      edgeFrom.insert(edgeFrom.end(), {e, e});
    } else {
      edges.push_back(ed);
      edgeFrom.push_back(e);
    }
  }
  // Tags and weights are read in the old edge numbering, so this has to happen before install
  // changes numEdges.
  const int oldPts = s->numPts, oldEdges = s->numEdges;
  const std::vector<uint8_t> oldEdgeTags = tagsOf(s->edgeOccur, oldEdges);
  const std::vector<double> oldWeights = edgeWeights(s, oldEdges);
  install(s, points, edges, facets, numFacets);
  std::vector<uint8_t> pointTags(points.size(), 0), edgeTags(edges.size(), 0);
  if (quads && (flags & kTessSelectCentres))
    for (int c : centreOf)
      if (c >= 0) pointTags[size_t(c)] = kTagSelected;
  for (size_t e = 0; e < edges.size(); ++e)
    if (edgeFrom[e] >= 0) edgeTags[e] = oldEdgeTags[size_t(edgeFrom[e])];
  for (uint8_t& t : newFacetTags) t &= uint8_t(~kTagSelected);
  setOccur(&s->ptOccur, pointTags);
  setOccur(&s->edgeOccur, edgeTags);
  setOccur(&s->facetOccur, newFacetTags);
  // Points kept their indexes, so vertex weights are only extended; edge weights must go through
  // edgeFrom.
  AppendAlphaBlending(s, kBlendVertices, 0.0, oldPts);
  carryEdgeWeights(s, oldWeights, edgeFrom);
}

// With several mode flags set, quads win over the fan, and corner triangles are what remains.
void refineShape(REP3D* s, int flags, const POINT3D* centre) {
  if (s->facetOccur.selected <= 0 || !s->facets || s->numFacets < 1) return;
  if (flags & kTessQuads)
    refineSplit(s, flags, centre, true);
  else if (flags & kTessFan)
    refineFan(s, flags, centre);
  else
    refineSplit(s, flags, centre, false);
}

// For an object with a control object, that one is refined instead; the caller's update then
// rebuilds the result. The test comes before the curve and shape cases so that generated geometry
// is not refined itself.
void refineTree(GEN3D* node, int flags, int count, const POINT3D* centre) {
  if (!node) return;
  if (node->status & kKindGroup) {
    for (GEN3D* c = static_cast<GROUP3D*>(node)->child; c; c = c->next) refineTree(c, flags, count, centre);
    return;
  }
  if (!(node->status & (kKindCurve | kKindShape))) return;
  if (node->status & kCtrlModes) {
    refineTree(asRep(node)->ctrl, flags, count, centre);
    return;
  }
  // A NURBS object's display is re-sampled from its record on regeneration.
  if ((node->status & kStatusNurbs) && asRep(node)->nurbs) return;
  if (node->status & kKindCurve)
    refineCurve(asRep(node), count);
  else
    refineShape(asRep(node), flags, centre);
}

}  // namespace

// Returns a new tree and leaves obj as it is. Without a mode flag the copy comes back unrefined,
// curves included. count matters only to curves and centre only to facets. The update has to
// follow the refinement, since control objects may then have new points and facets.
GEN3D* TesselateGEN3D(GEN3D* obj, int flags, int count, POINT3D* centre) {
  if (!obj) return nullptr;
  GEN3D* copy = Copy_GEN3D(obj);
  if (!copy || !(flags & (kTessFan | kTessQuads | kTessCorners))) return copy;
  refineTree(copy, flags, count, centre);
  UpdateGEN3DByCtrl(copy, kCtrlTopologyChanged);
  FreeSmoothCacheGEN3D(copy);
  return copy;
}
