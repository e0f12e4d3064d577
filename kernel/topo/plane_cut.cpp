// Cutting by a plane and splitting into connected parts.
//
// A curve is walked edge by edge against the plane: points pile up until an
// edge meets the plane, where the current piece ends and a new one starts
// (at a crossing point, or at a vertex on the plane, which is taken once).
// A closed curve's last piece then joins its first across point 0.  Shapes
// go to the plane punch.
//
// A shape splits into the sets of facets joined through edges of two or
// more facets.  Labels spread through an explicit queue, so a component of
// any size is labelled without deep recursion; facets are then bucketed by
// label in one pass, so each part is written in time proportional to its
// own size.
#include <cmath>
#include <cstring>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/control.h"
#include "geokern/geom3d.h"
#include "geokern/group.h"
#include "geokern/punch.h"
#include "geokern/topoedit.h"
#include "geokern/topology.h"
#include "geokern/vecmath.h"
#include "topo_internal.h"

namespace {

// Progress captions of the split (messages 34 and 35 of the host's third
// message file).
constexpr int kProgressLabelling = 0x2203;
constexpr int kProgressWriting = 0x2303;
// Below this in every coordinate the three points' cross product counts as
// zero: they are colinear and span no plane.
constexpr double kColinear = 0.0001;

// ---- Curves ----------------------------------------------------------------------------

using Piece = std::vector<POINT3D>;

// The pieces of a curve, before the wrap-around join.
std::vector<Piece> walkCurve(const REP3D* c, const POINT3D& n, double d, const POINT3D& q) {
  const int np = c->numPts;
  const bool closed = !(c->status & kStatusOpen);
  const int edges = closed ? np : np - 1;
  std::vector<Piece> pieces(1);
  Piece pending;
  for (int i = 0; i < edges; ++i) {
    const bool last = i == edges - 1;
    const POINT3D& a = c->points[i];
    const POINT3D& b = c->points[(i + 1) % np];
    POINT3D x{};
    const int cls = Intersect_arete_plan(&n, d, &q, &a, &b, &x);
    if (cls == 0) {
      pending.push_back(a);
      if (last) {
        pieces.back().insert(pieces.back().end(), pending.begin(), pending.end());
        pieces.back().push_back(b);
      }
      continue;
    }
    pending.push_back(a);
    pieces.back().insert(pieces.back().end(), pending.begin(), pending.end());
    pending.clear();
    if (cls == 1) {
      pieces.push_back(Piece{a});
    } else if (cls == 2) {
      pieces.back().push_back(b);
      if (last) continue;
      pieces.push_back(Piece{b});
      // The next edge starts at that same point: it is not walked, but when
      // it is the last one its end still closes the piece.
      ++i;
      if (i == edges - 1) pieces.back().push_back(c->points[(i + 1) % np]);
      continue;
    } else {
      pieces.back().push_back(x);
      pieces.push_back(Piece{x});
    }
    if (last) pieces.back().push_back(b);
  }
  return pieces;
}

GEN3D* newOpenCurve(GEN3D* source, const Piece& points) {
  REP3D* c = geokern::asRep(Init_GEN3D(kKindCurve, source));
  if (c->status & kCtrlModes) FreeCtrlGEN3D(c);
  c->status |= kStatusOpen;
  const int n = int(points.size());
  if (n > 0) {
    c->points = static_cast<POINT3D*>(Alloc(n, int(sizeof(POINT3D))));
    std::memcpy(c->points, points.data(), size_t(n) * sizeof(POINT3D));
    c->numPts = n;
    c->gridRow = n;
    geokern::sizeScreenRecords(c, 0, n);
  }
  Cree_aretes_forme(c);
  Update_Box_GEN3D(c);
  return c;
}

ARRAY cutCurve(GEN3D* curve, const POINT3D& n, double d, const POINT3D& q) {
  const REP3D* c = geokern::asRep(curve);
  if (c->numPts < 2 || !c->points) return nullptr;
  std::vector<Piece> pieces = walkCurve(c, n, d, q);
  if (!(c->status & kStatusOpen)) {
    if (pieces.size() < 2) return nullptr;
    // A cut at point 0 leaves the lone point 0 as first piece; the join
    // below absorbs it when there are more pieces, and so does this when the
    // other piece is the whole curve.
    if (pieces.size() == 2 && pieces.front().size() == 1) pieces.erase(pieces.begin());
    if (pieces.size() >= 3) {
      Piece& lastPiece = pieces.back();
      lastPiece.insert(lastPiece.end(), pieces.front().begin() + 1, pieces.front().end());
      pieces.front() = lastPiece;
      pieces.pop_back();
    }
  }
  ARRAY out = nullptr;
  for (const Piece& p : pieces) out = arrayAddEntry(out, newOpenCurve(curve, p));
  return out;
}

ARRAY cutTree(GEN3D* tree, POINT3D* p1, POINT3D* p2, POINT3D* p3, const POINT3D& n, double d) {
  if (geokern::isGroup(tree)) {
    ARRAY out = nullptr;
    for (GEN3D* child = geokern::asGroup(tree)->child; child; child = child->next) {
      ARRAY parts = cutTree(child, p1, p2, p3, n, d);
      if (!parts) continue;
      out = arrayAddEntry(out, Group_GEN3D(parts, false));
      Free(parts);
    }
    return out;
  }
  if (geokern::isCurve(tree)) return cutCurve(tree, n, d, *p1);
  if (geokern::isShape(tree)) return BoolPunchWithPlane(tree, p1, p2, p3);
  return nullptr;
}

// ---- Connected parts --------------------------------------------------------------------

// Host progress, only where the host supplies the slots.
class Progress {
 public:
  Progress(int message, int total) {
    if (_KRUN_InitWait) _KRUN_InitWait(message, 1, total, 0);
  }
  ~Progress() {
    if (_KRUN_CloseWait) _KRUN_CloseWait();
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void step(int i) const {
    if (_KRUN_DoWait) _KRUN_DoWait(i);
  }
};

// Labels 1, 2, ... of the facets' components; returns their number.
int labelComponents(const TOPOLOGY& t, int nf, std::vector<int>& label) {
  label.assign(size_t(nf), 0);
  std::vector<int> queue;
  int components = 0;
  Progress progress(kProgressLabelling, nf);
  for (int seed = 0; seed < nf; ++seed) {
    if (label[size_t(seed)]) continue;
    progress.step(seed);
    ++components;
    label[size_t(seed)] = components;
    queue.assign(1, seed);
    for (size_t head = 0; head < queue.size(); ++head) {
      const int* sides = t.facetEdges[queue[head]];
      for (int j = 1; j <= sides[0]; ++j) {
        const int e = sides[j];
        if (e < 0) continue;
        const int* across = t.edgeFacets[e];
        if (across[0] < 2) continue;
        for (int m = 1; m <= across[0]; ++m) {
          const int g = across[m];
          if (label[size_t(g)]) continue;
          label[size_t(g)] = components;
          queue.push_back(g);
        }
      }
    }
  }
  return components;
}

GEN3D* newPart(GEN3D* source, const REP3D* s, const std::vector<int>& at, const int* facets, int count,
               std::vector<int>& map, std::vector<int>& touched) {
  REP3D* part = geokern::asRep(Init_GEN3D(kKindShape, source));
  if (part->status & kCtrlModes) FreeCtrlGEN3D(part);
  int length = 0;
  for (int i = 0; i < count; ++i) length += s->facets[at[size_t(facets[i])]] + 1;
  part->facets = static_cast<int*>(Alloc(length, int(sizeof(int))));
  std::vector<POINT3D> points;
  int w = 0;
  for (int i = 0; i < count; ++i) {
    const int* f = s->facets + at[size_t(facets[i])];
    part->facets[w++] = f[0];
    for (int j = 1; j <= f[0]; ++j) {
      int& m = map[size_t(f[j])];
      if (m < 0) {
        m = int(points.size());
        points.push_back(s->points[f[j]]);
        touched.push_back(f[j]);
      }
      part->facets[w++] = m;
    }
  }
  for (int p : touched) map[size_t(p)] = -1;
  touched.clear();
  part->numFacets = count;
  part->facetLen = length;
  part->numPts = int(points.size());
  part->points = static_cast<POINT3D*>(Alloc(part->numPts, int(sizeof(POINT3D))));
  std::memcpy(part->points, points.data(), points.size() * sizeof(POINT3D));
  geokern::sizeScreenRecords(part, 0, part->numPts);
  Cree_aretes_forme(part);
  Update_Box_GEN3D(part);
  return part;
}

ARRAY splitShape(GEN3D* shape) {
  REP3D* s = geokern::asRep(shape);
  const int nf = s->numFacets;
  if (nf <= 0 || !s->points) return nullptr;
  const std::vector<int> at = geokern::facetOffsets(s);
  if (at.empty()) return nullptr;
  for (int f = 0; f < nf; ++f)
    for (int j = 1; j <= s->facets[at[size_t(f)]]; ++j)
      if (!geokern::isPointIndex(s, s->facets[at[size_t(f)] + j])) {
        geokern::setLastError("Split_GEN3D", "a facet names a point outside the shape");
        return nullptr;
      }
  const bool hadTables = s->topo.facetEdges != nullptr;
  TOPOLOGY* t = GetTopologyREP3D(s, kTopoEdgeFacets);
  std::vector<int> label;
  const int components = labelComponents(*t, nf, label);
  // The tables built only for this split go again: a large source should
  // not carry them from now on.
  if (!hadTables) FreeTopoGEN3D(s);

  // Facets bucketed by label, in source order within each bucket.
  std::vector<int> start(size_t(components) + 2, 0);
  for (int f = 0; f < nf; ++f) ++start[size_t(label[size_t(f)]) + 1];
  for (int j = 1; j <= components + 1; ++j) start[size_t(j)] += start[size_t(j) - 1];
  std::vector<int> bucket(static_cast<size_t>(nf));
  std::vector<int> fill(start.begin(), start.end());
  for (int f = 0; f < nf; ++f) bucket[size_t(fill[size_t(label[size_t(f)])]++)] = f;

  std::vector<int> map(static_cast<size_t>(s->numPts), -1), touched;
  ARRAY out = nullptr;
  Progress progress(kProgressWriting, components + 1);
  for (int j = 1; j <= components; ++j) {
    progress.step(j - 1);
    const int first = start[size_t(j)], count = start[size_t(j) + 1] - first;
    out = arrayAddEntry(out, newPart(shape, s, at, bucket.data() + first, count, map, touched));
  }
  return out;
}

ARRAY splitTree(GEN3D* tree) {
  if (geokern::isShape(tree)) return splitShape(tree);
  if (!geokern::isGroup(tree)) return nullptr;
  ARRAY out = nullptr;
  for (GEN3D* child = geokern::asGroup(tree)->child; child; child = child->next) {
    ARRAY parts = splitTree(child);
    for (int i = 0, n = arraySize(parts); i < n; ++i) out = arrayAddEntry(out, parts[i]);
    Free(parts);
  }
  return out;
}

}  // namespace

ARRAY Couper(GEN3D* tree, POINT3D* p1, POINT3D* p2, POINT3D* p3) {
  if (!tree || !p1 || !p2 || !p3) return nullptr;
  const POINT3D u{p2->x - p1->x, p2->y - p1->y, p2->z - p1->z};
  const POINT3D v{p3->x - p1->x, p3->y - p1->y, p3->z - p1->z};
  const double cx = double(u.y) * v.z - double(u.z) * v.y;
  const double cy = double(u.z) * v.x - double(u.x) * v.z;
  const double cz = double(u.x) * v.y - double(u.y) * v.x;
  if (std::fabs(cx) < kColinear && std::fabs(cy) < kColinear && std::fabs(cz) < kColinear) {
    geokern::setLastError("Couper", "the three points are colinear");
    return nullptr;
  }
  POINT3D n{};
  double d = 0;
  Make_equation_plan(p1, p2, p3, &n, &d);
  return cutTree(tree, p1, p2, p3, n, d);
}

ARRAY Split_GEN3D(GEN3D* tree) { return tree ? splitTree(tree) : nullptr; }

GEN3D* Split_Group_GEN3D(GEN3D* tree) {
  ARRAY parts = Split_GEN3D(tree);
  if (!parts) return nullptr;
  GEN3D* group = Group_GEN3D(parts, false);
  Free(parts);
  return group;
}
