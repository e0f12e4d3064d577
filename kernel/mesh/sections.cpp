// Plane sections.  For one plane the facets are taken in order; an
// unvisited facet with a crossing side starts a curve at that side's
// crossing point, and the walk goes on into the facet across the side (the
// one running it the other way), out through that facet's other crossing
// side, and so on.  The walk ends when it comes back to a visited facet (a
// closed section) or reaches a border; at a border on the first pass the
// curve is reversed and grown again from the start facet's other crossing
// side, so that an open section comes out whole.
#include <cmath>
#include <climits>
#include <vector>

#include "geokern/bounds.h"
#include "geokern/invert.h"
#include "geokern/objgeom.h"
#include "geokern/sections.h"
#include "geokern/vecmath.h"
#include "layer_model.h"
#include "mesh_internal.h"

namespace {

float coordinate(const POINT3D& p, int axis) {
  return axis == kSectionAxisX ? p.x : axis == kSectionAxisY ? p.y : p.z;
}

void setCoordinate(POINT3D& p, int axis, float v) {
  if (axis == kSectionAxisX) p.x = v;
  else if (axis == kSectionAxisY) p.y = v;
  else p.z = v;
}

struct Side {
  int a, b;
  bool same(const Side& o) const { return (a == o.a && b == o.b) || (a == o.b && b == o.a); }
};

// The sections of one shape at one plane value after another.
class SectionTracer {
 public:
  SectionTracer(REP3D* shape, int axis) : s_(shape), axis_(axis), sides_(Cree_pts_edge_facettes(shape)) {
    geokern::forEachFacetOf(shape, [&](int, int at, const int* corners, int k) {
      bool whole = k >= 1;
      for (int c = 0; c < k && whole; ++c) whole = geokern::isPointIndex(shape, corners[c]);
      start_.push_back(whole ? at : -1);
    });
  }
  ~SectionTracer() {
    if (!sides_) return;
    Free(sides_[0]);
    Free(sides_);
  }
  SectionTracer(const SectionTracer&) = delete;
  SectionTracer& operator=(const SectionTracer&) = delete;

  void trace(float value, ARRAY& result) {
    value_ = value;
    visited_.assign(start_.size(), 0);
    for (int f = 0; f < int(start_.size()); ++f) {
      if (visited_[size_t(f)] || start_[size_t(f)] < 0) continue;
      visited_[size_t(f)] = 1;
      Side first;
      if (!crossingSide(f, nullptr, &first)) continue;
      walkFrom(f, first, result);
    }
  }

 private:
  int count(int f) const { return s_->facets[start_[size_t(f)]]; }
  int corner(int f, int c) const { return s_->facets[start_[size_t(f)] + 1 + c]; }

  bool crosses(const Side& side) const {
    const double a = coordinate(s_->points[side.a], axis_), b = coordinate(s_->points[side.b], axis_);
    return (a < value_ - kEpsilon && b > value_ + kEpsilon) || (b < value_ - kEpsilon && a > value_ + kEpsilon);
  }

  // The first crossing side of facet f in corner order, other than `other`
  // (either way round) when given.
  bool crossingSide(int f, const Side* other, Side* out) const {
    const int k = count(f);
    for (int c = 0; c < k; ++c) {
      const Side side{corner(f, c), corner(f, (c + 1) % k)};
      if (side.a == side.b || (other && side.same(*other)) || !crosses(side)) continue;
      *out = side;
      return true;
    }
    return false;
  }

  // The facet that runs the side the other way; -1 when none.
  int across(const Side& side) const {
    if (!sides_) return -1;
    const int* row = sides_[side.b];
    for (int p = 0; p < row[0]; ++p)
      if (row[1 + 2 * p] == side.a) return row[2 + 2 * p];
    return -1;
  }

  void addCrossing(const Side& side) {
    const POINT3D& A = s_->points[side.a];
    const POINT3D& B = s_->points[side.b];
    const double a = coordinate(A, axis_), b = coordinate(B, axis_);
    POINT3D p;
    LinearInterpPOINT3D(&p, &A, &B, (value_ - a) / (b - a));
    setCoordinate(p, axis_, value_);
    if (!curve_) curve_ = geokern::asRep(Init_GEN3D(kKindCurve, nullptr));
    Cree_point_forme(curve_, &p);
  }

  void finish(ARRAY& result) {
    REP3D* c = curve_;
    curve_ = nullptr;
    // A walk that added one point (a plane grazing a tiny facet) is no curve.
    if (c->numPts < 2) {
      Free_GEN3D(c);
      return;
    }
    if (c->numPts == 2) c->status |= kStatusOpen;
    c->gridRow = c->numPts;
    Cree_aretes_courbe(c);
    Update_Box_GEN3D(c);
    result = arrayAddEntry(result, c);
  }

  // One section from facet f, whose first crossing side is `first`.
  void walkFrom(int f, const Side& first, ARRAY& result) {
    bool firstPass = true;
    Side current = first;
    addCrossing(current);
    bool walked = false;
    for (;;) {
      const int g = across(current);
      if (g >= 0 && g < int(start_.size()) && !visited_[size_t(g)] && start_[size_t(g)] >= 0) {
        visited_[size_t(g)] = 1;
        Side out;
        // A facet the plane leaves through a vertex ends the walk there,
        // as a border does.
        if (!crossingSide(g, &current, &out)) {
          if (atBorder(f, first, current, walked, firstPass)) continue;
          break;
        }
        addCrossing(out);
        current = out;
        walked = true;
        continue;
      }
      if (!walked) {
        Side other;
        walked = true;
        if (crossingSide(f, &current, &other)) {
          addCrossing(other);
          current = other;
          continue;
        }
      }
      if (g < 0 && atBorder(f, first, current, walked, firstPass)) continue;
      if (g < 0) curve_->status |= kStatusOpen;
      break;
    }
    finish(result);
  }

  // At a border: the curve is open; on the first pass it is reversed and the
  // walk starts again from f's other crossing side.  True when it goes on.
  bool atBorder(int f, const Side& first, Side& current, bool& walked, bool& firstPass) {
    curve_->status |= kStatusOpen;
    if (!firstPass) return false;
    firstPass = false;
    Side other;
    if (!crossingSide(f, &first, &other)) return false;
    Inverser_courbe(curve_);
    addCrossing(other);
    current = other;
    walked = false;
    return true;
  }

  REP3D* s_;
  int axis_;
  int** sides_;
  std::vector<int> start_;  // count word of each facet, -1 for a broken one
  std::vector<char> visited_;
  float value_ = 0;
  REP3D* curve_ = nullptr;
};

int chooseAxis(const POINT3D& v) {
  if (std::fabs(v.x) >= kEpsilon) return kSectionAxisX;
  if (std::fabs(v.y) >= kEpsilon) return kSectionAxisY;
  return kSectionAxisZ;
}

}  // namespace

GEN3D* Facet_2_REP3D(const int* facet, const POINT3D* points, int kind) {
  if (!facet || !points || facet[0] < 1) return nullptr;
  const int k = facet[0];
  std::vector<POINT3D> kept;
  for (int c = 1; c <= k; ++c)
    if (c == 1 || facet[c] != facet[c - 1]) kept.push_back(points[facet[c]]);
  const int n = int(kept.size());
  REP3D* r = geokern::asRep(Init_GEN3D(uint32_t(kind), nullptr));
  r->numPts = n;
  r->points = static_cast<POINT3D*>(Alloc(n, sizeof(POINT3D)));
  std::copy(kept.begin(), kept.end(), r->points);
  r->proj = static_cast<PROJ_POINT*>(Alloc(n, sizeof(PROJ_POINT)));
  r->gridRow = n;
  r->numEdges = (r->status & kStatusOpen) ? n - 1 : n;
  r->edges = static_cast<EDGE*>(Alloc(r->numEdges, sizeof(EDGE)));
  for (int i = 0; i < r->numEdges; ++i) r->edges[i] = EDGE{i, (i + 1) % n};
  if (uint32_t(kind) == kKindShape) {
    r->numFacets = 1;
    r->facetLen = n + 1;
    r->facets = static_cast<int*>(Alloc(n + 1, sizeof(int)));
    r->facets[0] = n;
    for (int i = 0; i < n; ++i) r->facets[i + 1] = i;
  }
  Update_Box_GEN3D(r);
  return r;
}

int** Cree_pts_edge_facettes(REP3D* shape) {
  if (!geokern::isRep(shape) || shape->numPts < 1) return nullptr;
  std::vector<int> counts(size_t(shape->numPts), 0);
  auto whole = [&](const int* corners, int k) {
    for (int c = 0; c < k; ++c)
      if (!geokern::isPointIndex(shape, corners[c])) return false;
    return true;
  };
  geokern::forEachFacetOf(shape, [&](int, int, const int* corners, int k) {
    if (whole(corners, k))
      for (int c = 0; c < k; ++c) ++counts[size_t(corners[c])];
  });
  int64_t total = shape->numPts;
  for (int c : counts) total += 2 * int64_t(c);
  if (total > INT_MAX / int64_t(sizeof(int))) return nullptr;
  auto** rows = static_cast<int**>(Alloc(shape->numPts, sizeof(int*)));
  int* block = static_cast<int*>(Alloc(int(total), sizeof(int)));
  for (int p = 0, at = 0; p < shape->numPts; ++p) {
    rows[p] = block + at;
    at += 1 + 2 * counts[size_t(p)];
  }
  geokern::forEachFacetOf(shape, [&](int f, int, const int* corners, int k) {
    if (!whole(corners, k)) return;
    for (int c = 0; c < k; ++c) {
      int* row = rows[corners[c]];
      row[1 + 2 * row[0]] = corners[(c + 1) % k];
      row[2 + 2 * row[0]] = f;
      ++row[0];
    }
  });
  return rows;
}

ARRAY cutREP3D(REP3D* shape, POINT3D a, POINT3D b, float step, int axis) {
  if (!geokern::isShape(shape) || shape->numFacets < 1 || !shape->points) return nullptr;
  if (!std::isfinite(step) || step <= 0) return nullptr;
  POINT3D v;
  Sub3D(&v, &b, &a);
  if (axis != kSectionAxisX && axis != kSectionAxisY && axis != kSectionAxisZ) axis = chooseAxis(v);
  const double along = coordinate(v, axis);
  const double sections = std::trunc(std::fabs(along) / step);
  if (!(sections >= 1) || sections > double(INT_MAX)) return nullptr;
  const float direction = along < 0 ? -1.0f : 1.0f;
  const float from = coordinate(a, axis);
  SectionTracer tracer(shape, axis);
  ARRAY result = nullptr;
  for (int i = 0; i < int(sections); ++i) tracer.trace(float(i) * step * direction + from, result);
  return result;
}

ARRAY CutGEN3D(GEN3D* tree, const POINT3D* a, const POINT3D* b, float step, int axis) {
  if (!tree || !a || !b) return nullptr;
  ARRAY all = nullptr;
  geokern::walkLeaves(tree, kSearchNoCtrl, [&](GEN3D* leaf) {
    if (!geokern::isShape(leaf)) return false;
    ARRAY part = cutREP3D(geokern::asRep(leaf), *a, *b, step, axis);
    all = arrayAddArray(all, part);
    Free(part);
    return false;
  });
  return all;
}

GEN3D* sliceREP3D(REP3D* shape, int n) {
  if (!geokern::isRep(shape)) return nullptr;
  if (shape->numFacets < 1) return Copy_GEN3D(shape);
  BOX box;
  Limit_GEN3D(&box, shape);
  POINT3D centre;
  GC_GEN3D(&centre, shape);
  const float lo[3] = {box.xmin, box.ymin, box.zmin}, hi[3] = {box.xmax, box.ymax, box.zmax};
  const int axes[3] = {kSectionAxisX, kSectionAxisY, kSectionAxisZ};
  ARRAY curves = nullptr;
  for (int k = 0; k < 3; ++k) {
    const float step = float((double(hi[k]) - lo[k]) / (double(n) + 1));
    if (!(std::fabs(step) >= kEpsilon)) continue;
    POINT3D a = centre, b = centre;
    setCoordinate(a, axes[k], lo[k] - 1);
    setCoordinate(b, axes[k], hi[k] + 1);
    ARRAY part = cutREP3D(shape, a, b, step, kSectionAxisAuto);
    curves = arrayAddArray(curves, part);
    Free(part);
  }
  if (!curves) return nullptr;
  GEN3D* result = Group_GEN3D(curves, false);
  Free(curves);
  return result;
}
