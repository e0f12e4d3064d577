// The corner stage: every facet of a rounded shape.  First the patches that
// close the corners the strip stage flagged (sphere triangles, four-sided
// Coons grids, N-sided Gregory surfaces, or one flat polygon), then the
// strips along the marked edges, last every source facet again with its
// corners replaced by what its vertices' facet links name.
//
// A run of a link is read as its count points (2e, one when e is 0) then
// its second index; a run made by reversing another is read backwards.
// Only the corner patches append points, so the strip stage's indices stay
// valid.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fillet_internal.h"
#include "geokern/memory.h"
#include "geokern/occur.h"
#include "geokern/patch.h"
#include "geokern/vecmath.h"
#include "layer_model.h"

using geokern::asRep;

namespace {

// Cross-boundary vectors of a Gregory side, as a fraction of the tangent.
constexpr double kCrossScale = 0.1;


struct Corners {
  REP3D* src;
  REP3D* res;
  int e;

  int count() const { return e > 0 ? 2 * e : 1; }
  const POINT3D& P(int i) const { return src->points[i]; }
  POINT3D at(int index) const { return res->points[index]; }
  int farEnd(int edge, int i) const {
    const EDGE& ed = src->edges[edge];
    return ed.first == i ? ed.second : ed.first;
  }
  // Unit vector from the far end of edge towards the vertex i.
  POINT3D fromFar(int edge, int i) const {
    POINT3D u;
    Sub3D(&u, &P(i), &P(farEnd(edge, i)));
    Normalize_POINT3D(&u);
    return u;
  }
  bool marked(const FILLET_POINT* p, int k) const {
    return HasTagOccurREP3D(src, kOccurEdge, p->edgeLinks[k].element, kTagFilletMark);
  }
};

// The count + 1 result indices of a run, in reading order.
std::vector<int> runIndices(const FILLET_LINK& l, int e) {
  const int m = e > 0 ? 2 * e : 1;
  std::vector<int> out;
  const bool reversed = e > 0 && l.first == l.second + 2 * e;
  for (int k = 0; k < m; ++k) out.push_back(reversed ? l.first - k : l.first + k);
  out.push_back(l.second);
  return out;
}

// The points of a run read from the result.
std::vector<POINT3D> runPoints(const Corners& c, const FILLET_LINK& l) {
  std::vector<POINT3D> pts;
  for (int i : runIndices(l, c.e)) pts.push_back(c.at(i));
  return pts;
}

void addQuad(REP3D* res, int a, int b, int c, int d) { AddFilletFacet(res, a, b, c, d); }

// Appends a facet of any corner count, its repeated neighbours dropped;
// fewer than three corners left is no facet.
void addPolygon(REP3D* res, std::vector<int> idx) {
  std::vector<int> out;
  for (int v : idx)
    if (out.empty() || out.back() != v) out.push_back(v);
  while (out.size() > 1 && out.front() == out.back()) out.pop_back();
  AddFilletPolygon(res, out.data(), int(out.size()));
}

// ---- Sphere triangles ----------------------------------------------------------------------

// Three runs round the apex of a three-edge corner, split into three
// four-sided sectors along spokes from the apex to the runs' middles.
void FilletSphereCornerREP3D(Corners& c, FILLET_POINT* p) {
  const int e = c.e;
  const FILLET_LINK* R = p->edgeLinks;
  if (e == 0) {
    AddFilletFacet(c.res, R[0].first, R[1].first, R[2].first, -1);
    return;
  }
  const POINT3D& D = p->sphereCentre;
  const POINT3D apex = p->corner[3];
  const double r = p->radius;
  // Spoke k: apex, e - 1 inner points, the middle of run k.
  std::vector<int> S[3];
  auto spoke = [&](int k, bool withApex) {
    const POINT3D middle = c.at(R[k].first + e);
    POINT3D* arc = Arc_Centre_Poles(&D, &apex, &middle, r, e + 1, nullptr);
    const int base = c.res->numPts;
    if (withApex) {
      AddFilletPoints(c.res, arc, e);
      for (int j = 0; j < e; ++j) S[k].push_back(base + j);
    } else {
      AddFilletPoints(c.res, arc + 1, e - 1);
      S[k].push_back(S[0][0]);
      for (int j = 1; j < e; ++j) S[k].push_back(base + j - 1);
    }
    S[k].push_back(R[k].first + e);
    Free(arc);
  };
  spoke(0, true);
  for (int t = 0; t < 3; ++t) {
    const int k = (t + 1) % 3;
    if (k != 0) spoke(k, false);
    std::vector<int> L;
    for (int j = 0; j < e; ++j) L.push_back(R[t].first + e + j);
    L.push_back(R[k].first);
    for (int s = 1; s < e; ++s) {
      const int a = S[t][e - s], b = R[k].first + s;
      const POINT3D A = c.at(a), B = c.at(b);
      POINT3D* arc = Arc_Centre_Poles(&D, &A, &B, r, e + 1, nullptr);
      const int n = c.res->numPts;
      addQuad(c.res, L[0], L[1], n, a);
      for (int j = 1; j <= e - 2; ++j) addQuad(c.res, L[j], L[j + 1], n + j, n + j - 1);
      addQuad(c.res, L[e - 1], L[e], b, n + e - 2);
      AddFilletPoints(c.res, arc + 1, e - 1);
      Free(arc);
      L.assign(1, a);
      for (int j = 0; j < e - 1; ++j) L.push_back(n + j);
      L.push_back(b);
    }
    for (int j = 0; j <= e - 2; ++j) addQuad(c.res, L[j], L[j + 1], S[k][j + 1], S[k][j]);
    addQuad(c.res, L[e - 1], L[e], R[k].first + e, S[k][e - 1]);
  }
}

// ---- Four-sided Coons corners ------------------------------------------------------------

// Four chained runs closing a loop, filled with a Coons grid: side 0 is the
// grid's first column, side 1 its last row, sides 2 and 3 its last column
// and first row read backwards.
void FilletCoonsCornerREP3D(Corners& c, const FILLET_LINK* const sides[4]) {
  const int count = c.count();
  if (count == 1) {
    AddFilletFacet(c.res, sides[0]->first, sides[1]->first, sides[2]->first, sides[3]->first);
    return;
  }
  std::vector<POINT3D> curve[4];
  for (int k = 0; k < 4; ++k) curve[k] = runPoints(c, *sides[k]);
  for (int k = 2; k < 4; ++k) std::reverse(curve[k].begin(), curve[k].end());
  POINT3D** grid = Reseau_Coons_3D(curve[0].data(), curve[2].data(), curve[3].data(), curve[1].data(), count + 1,
                                   count + 1, kHermiteBlending, kHermiteBlending);
  if (!grid) return;
  const int n = count - 1;
  const int base = c.res->numPts;
  for (int i = 1; i < count; ++i)
    for (int j = 1; j < count; ++j) AddFilletPoints(c.res, &grid[j][i], 1);
  Free(grid[0]);
  Free(grid);
  const std::vector<int> s0 = runIndices(*sides[0], c.e), s1 = runIndices(*sides[1], c.e);
  const std::vector<int> s2 = runIndices(*sides[2], c.e), s3 = runIndices(*sides[3], c.e);
  auto g = [&](int j, int i) {
    if (i == 0) return s0[j];
    if (j == count) return s1[i];
    if (i == count) return s2[count - j];
    if (j == 0) return s3[count - i];
    return base + (i - 1) * n + (j - 1);
  };
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j) addQuad(c.res, g(j, i), g(j + 1, i), g(j + 1, i + 1), g(j, i + 1));
}

// A mixed corner of two marked edges: its four sides in the order the
// strip stage chained them.
void FilletMixedPatchREP3D(Corners& c, FILLET_POINT* p) {
  const FILLET_LINK* sides[4];
  int n = 0, prev = 2;
  for (int k = 0; k < 3 && n < 4; ++k) {
    if (c.marked(p, k)) {
      sides[n++] = &p->edgeLinks[k];
    } else if (n < 3) {
      sides[n++] = &p->facetLinks[prev];
      sides[n++] = &p->facetLinks[k];
    }
    prev = k;
  }
  if (n == 4) FilletCoonsCornerREP3D(c, sides);
}

// ---- Gregory corners ----------------------------------------------------------------------

struct GregorySides {
  std::vector<GREGORY_SIDE> sides;
  ~GregorySides() {
    for (GREGORY_SIDE& s : sides) Free(s.indices);
  }
  void add(const FILLET_LINK& link, int e, const POINT3D& T) {
    GREGORY_SIDE s{};
    for (int k = 0; k < 4; ++k) s.poles[k] = link.poles[k];
    const POINT3D cross{float(T.x * kCrossScale), float(T.y * kCrossScale), float(T.z * kCrossScale)};
    s.cross[0] = s.cross[1] = cross;
    s.weight = 1.0;
    const std::vector<int> idx = runIndices(link, e);
    s.indices = static_cast<int*>(Alloc(int(idx.size()), sizeof(int)));
    for (size_t k = 0; k < idx.size(); ++k) s.indices[k] = idx[k];
    sides.push_back(s);
  }
  // The patch over the sides; with e = 0 the polygon of their first points,
  // turned the other way for a patch of the other winding (mode 2) so that
  // it faces as the surface would.
  void build(Corners& c, int mode) {
    if (sides.size() < 3) return;
    if (c.e == 0) {
      std::vector<int> corners;
      for (const GREGORY_SIDE& s : sides) corners.push_back(s.indices[0]);
      if (mode & 2) std::reverse(corners.begin(), corners.end());
      addPolygon(c.res, corners);
      return;
    }
    GenereNSurfaceGregory(sides.data(), int(sides.size()), c.res, c.e, mode);
    FilletArraysRegrown(c.res);
  }
};

POINT3D scaledTo(POINT3D v, double r) {
  Normalize_POINT3D(&v);
  return {float(v.x * r), float(v.y * r), float(v.z * r)};
}

void FilletNSidedCornerREP3D(Corners& c, FILLET_POINT* p, int i) {
  const int n = p->edgeCount;
  GregorySides g;
  int mode = 0;
  if (p->flags & kFilletFacetRuns) {
    mode = 2;
    for (int k = n - 1; k >= 0; --k) {
      POINT3D a = c.fromFar(p->edgeLinks[(k + 1) % n].element, i), b = c.fromFar(p->edgeLinks[k].element, i), sum;
      Add3D(&sum, &a, &b);
      g.add(p->facetLinks[k], c.e, scaledTo(sum, p->vertexRadius));
    }
  } else if (p->flags & kFilletNSided) {
    for (int k = 0; k < n; ++k) {
      const FILLET_LINK& edge = p->edgeLinks[k];
      const FILLET_LINK& facet = p->facetLinks[k];
      const POINT3D T = scaledTo(c.fromFar(edge.element, i), p->radius);
      if (edge.kind == kLinkArcRun) g.add(edge, c.e, T);
      if (facet.kind == kLinkStraightRun) g.add(facet, c.e, T);
    }
  } else {
    for (int k = 0; k < n; ++k) g.add(p->edgeLinks[k], c.e, c.fromFar(p->edgeLinks[k].element, i));
  }
  g.build(c, mode);
}

// Four edges, three of them marked: one patch over the runs of the marked
// edges that follow an unmarked one.
void FilletGregoryRunsREP3D(Corners& c, FILLET_POINT* p, int i) {
  int u = 0;
  for (int k = 0; k < 4; ++k)
    if (!c.marked(p, k) && c.marked(p, (k + 1) % 4)) {
      u = k;
      break;
    }
  GregorySides g;
  for (int s = 1; s <= 4; ++s) {
    const int k = (u + s) % 4;
    if (c.marked(p, k)) {
      g.add(p->edgeLinks[k], c.e, scaledTo(c.fromFar(p->edgeLinks[k].element, i), p->radius));
      continue;
    }
    g.build(c, 0);
    for (GREGORY_SIDE& side : g.sides) Free(side.indices);
    g.sides.clear();
  }
  g.build(c, 0);
}

void FilletCornerPatchREP3D(Corners& c, FILLET_POINT* p, int i) {
  const int ne = p->edgeCount, nf = p->facetCount, m = p->marked;
  if (ne < 2) return;
  const bool mixed = p->flags & (kFilletMixedDirect | kFilletMixedReflected);
  if (m == 0 && HasTagOccurREP3D(c.src, kOccurPoint, i, kTagFilletMark)) {
    FilletNSidedCornerREP3D(c, p, i);
  } else if (ne == 3 && nf == 3) {
    if (m == 3 && (p->flags & kFilletSphere)) {
      FilletSphereCornerREP3D(c, p);
    } else if (m == 3 && mixed) {
      const FILLET_LINK* sides[4] = {&p->edgeLinks[0], &p->edgeLinks[1], &p->facetLinks[1], &p->edgeLinks[2]};
      FilletCoonsCornerREP3D(c, sides);
    } else if (m == 2 && mixed) {
      FilletMixedPatchREP3D(c, p);
    }
  } else if (ne == 4 && nf == 4) {
    if (m == 4) {
      const FILLET_LINK* sides[4] = {&p->edgeLinks[0], &p->edgeLinks[1], &p->edgeLinks[2], &p->edgeLinks[3]};
      FilletCoonsCornerREP3D(c, sides);
    } else if (m == 3) {
      FilletGregoryRunsREP3D(c, p, i);
    }
  } else if (ne > 4 && ne == nf) {
    FilletNSidedCornerREP3D(c, p, i);
  } else if (ne > 4) {
    p->flags |= kFilletKept;
  }
}

// ---- Strips ----------------------------------------------------------------------------------

const FILLET_LINK* edgeLinkOf(const FILLET_POINT* p, int edge) {
  for (int k = 0; k < p->edgeCount; ++k)
    if (p->edgeLinks[k].element == edge) return &p->edgeLinks[k];
  return nullptr;
}

// The strip along one marked edge: quads between the runs at its two ends
// (walked in opposite directions), a fan of triangles when one end is a
// single point.
void FilletStripFacetsREP3D(Corners& c, int edge, const FILLET_POINT* pa, const FILLET_POINT* pb) {
  const FILLET_LINK* a = edgeLinkOf(pa, edge);
  const FILLET_LINK* b = edgeLinkOf(pb, edge);
  if (!a || !b) return;
  const bool runA = a->kind == kLinkArcRun, runB = b->kind == kLinkArcRun;
  if (!(runA && runB) && !(runA && b->kind == kLinkPoint) && !(runB && a->kind == kLinkPoint)) return;
  const int count = c.count();
  auto sequence = [&](const FILLET_LINK* l) {
    return l->kind == kLinkPoint ? std::vector<int>(size_t(count) + 1, l->first) : runIndices(*l, c.e);
  };
  const std::vector<int> s = sequence(a), run = sequence(b);
  std::vector<int> t(size_t(count) + 1);
  for (int k = 0; k <= count; ++k) t[k] = run[count - k];
  for (int k = 0; k < count; ++k) {
    if (s[k] == s[k + 1]) {
      AddFilletFacet(c.res, s[k], t[k], t[k + 1], -1);
    } else if (t[k] == t[k + 1]) {
      AddFilletFacet(c.res, s[k], t[k], s[k + 1], -1);
    } else {
      addQuad(c.res, s[k], t[k], t[k + 1], s[k + 1]);
    }
  }
}

// ---- Rebuilt facets ----------------------------------------------------------------------------

const FILLET_LINK* facetLinkOf(const FILLET_POINT* p, int facet) {
  for (int k = 0; k < p->facetCount; ++k)
    if (p->facetLinks[k].element == facet) return &p->facetLinks[k];
  return nullptr;
}

void FilletFacetsREP3D(Corners& c, FILLET_POINT* records) {
  std::vector<unsigned char> met(size_t(c.src->numPts), 0);
  std::vector<int> idx;
  for (int f = 0, pos = 0; f < c.src->numFacets && pos < c.src->facetLen; ++f, pos += c.src->facets[pos] + 1) {
    const int* facet = c.src->facets + pos;
    idx.clear();
    for (int k = 1; k <= facet[0]; ++k) met[facet[k]] = 0;
    for (int k = 1; k <= facet[0]; ++k) {
      const int v = facet[k];
      const FILLET_POINT* p = &records[v];
      const FILLET_LINK* l = facetLinkOf(p, f);
      if (!l || l->first < 0) {
        met[v] = 1;
        continue;
      }
      const bool mixed = p->flags & (kFilletMixedDirect | kFilletMixedReflected);
      if (l->second < 0) {
        idx.push_back(l->first);
      } else if (met[v]) {
        int pick = l->first;
        if (mixed && p->marked == 3) {
          // The facet passes the vertex twice: the nearer end to the vertex.
          const POINT3D A = c.at(l->first), B = c.at(l->second);
          if (Distance3D(&B, &c.P(v)) < Distance3D(&A, &c.P(v))) pick = l->second;
        }
        idx.push_back(pick);
      } else {
        const int m0 = l->kind == kLinkPair ? c.e : 2 * c.e;
        const int m = m0 > 0 ? m0 : 1;
        const int step = l->first != l->second + m0 ? 1 : -1;
        const bool backwards = (mixed && p->marked >= 2 && p->marked <= 3) || (p->flags & kFilletNSided);
        if (backwards) {
          idx.push_back(l->second);
          for (int j = m - 1; j >= 0; --j) idx.push_back(l->first + step * j);
        } else if (m == 1 && l->first == l->second) {
          idx.push_back(l->first);
        } else {
          for (int j = 0; j < m; ++j) idx.push_back(l->first + step * j);
          idx.push_back(l->second);
        }
      }
      met[v] = 1;
    }
    addPolygon(c.res, idx);
  }
}

}  // namespace

bool FilletCornersREP3D(GEN3D* source, GEN3D* result, FILLET_POINT* records, int e) {
  Corners c{asRep(source), asRep(result), e < 0 ? 0 : e};
  for (int i = 0; i < c.src->numPts; ++i)
    if (records[i].flags & kFilletCornerPatch) FilletCornerPatchREP3D(c, &records[i], i);
  for (int i = 0; i < c.src->numEdges; ++i) {
    if (!HasTagOccurREP3D(c.src, kOccurEdge, i, kTagFilletMark)) continue;
    const EDGE& ed = c.src->edges[i];
    FilletStripFacetsREP3D(c, i, &records[ed.first], &records[ed.second]);
  }
  FilletFacetsREP3D(c, records);
  return true;
}
