// Mapping model-space boundary curves into a surface's parameter plane.
//
// Per sample of the (closed) boundary: the 5 grid points nearest to it
// (from the bucket index), the up to 4 cells around each, the sample and
// its control point placed in each cell; candidates within 5% of the
// domain of each other form one cluster; the cluster whose surface point
// lies nearest wins and is refined on iso-curves.  The mapped curve is
// then cut where it crosses a seam of a closed surface, unwrapped so that
// each piece is continuous, and the pieces are added as trimming profiles.
#include "iges/nurbs/nurbs_boundary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "iges/iges_bspline.h"
#include "iges/iges_class.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_profile.h"
#include "iges/nurbs/nurbs_surf.h"
#include "iges/nurbs/nurbs_trim.h"
#include "sgbridge/writer.h"

namespace iges {

// The grid points' buckets, one guarded block: this header, then
// bucketCount + 1 start offsets and pointCount point indexes, each bucket's
// points in increasing index order.
struct GridIndex {
  int32_t dims[3];
  float origin[3];
  float size[3];  // a bucket's edge along each axis, > 0
  int32_t pointCount;
  int32_t bucketCount() const { return dims[0] * dims[1] * dims[2]; }
  int32_t* starts() { return reinterpret_cast<int32_t*>(this + 1); }
  const int32_t* starts() const { return reinterpret_cast<const int32_t*>(this + 1); }
  const int32_t* entries() const { return starts() + bucketCount() + 1; }
  int32_t* entries() { return starts() + bucketCount() + 1; }
};

namespace {

constexpr int kNearest = 5;
constexpr float kEmptySlot = 1e30f;
// About this many grid points per bucket.
constexpr float kPointsPerBucket = 2.0f;
constexpr int kMaxBucketsPerAxis = 1024;
// A bucket shell is final when the fifth distance lies this much (relative)
// inside the unsearched space: float rounding cannot reorder across it.
constexpr float kShellMargin = 1e-5f;
// Curvature test: sums of bend normals below this (per normal, times the
// cell's size as a share of the surface's extent: the square root of the
// cell normal's length over the extent) are straight; a bend normal within
// this cosine of the cell normal bends in the tangent plane only.  The
// bend normals are units, so the floor is a share too: the same cells are
// curved whatever the part's size.
constexpr float kBendFloor = 0.0001f;
constexpr float kFlatCosine = 0.9999f;
// Candidates closer than this fraction of the domain (in u and in v) are
// one cluster.
constexpr float kClusterFraction = 0.05f;
// Refinement tolerance, a fraction of the surface's extent; distances are
// compared squared, so the tolerance is squared too.
constexpr float kRefineFraction = 0.0001f;
constexpr float kFirstStepFraction = 0.25f;
constexpr int kRefineRounds = 6;
// A boundary on a strongly bent surface becomes a polyline of at least
// this many points.
constexpr int kPolylinePoints = 32;
// Thinning of the pieces of a polyline boundary: steps below this
// fraction of the domain are dropped (the last piece added is kept finer).
constexpr float kThinFraction = 0.001f;
constexpr float kThinFractionLast = 0.0001f;
// The net shift of the crossings must be 0 or one period within this
// fraction of the period.
constexpr float kPeriodTolerance = 0.0001f;

using Vec = std::array<float, 3>;

Vec sub(const float* a, const float* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const Vec& a) { return std::sqrt(dot(a, a)); }
// a / |a|, or zero for a zero vector (a collapsed cell keeps no direction).
Vec unit(const Vec& a) {
  const float l = length(a);
  return l > 0.0f ? Vec{a[0] / l, a[1] / l, a[2] / l} : Vec{0, 0, 0};
}
void store(float* out, const Vec& v) { out[0] = v[0], out[1] = v[1], out[2] = v[2]; }
Vec load(const float* p) { return {p[0], p[1], p[2]}; }

float squaredDistance(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

struct Grid {
  const NURBSSurf* s;
  int nu, nv;
  bool closedU, closedV;
  const float* at(int i, int j) const { return s->sampleGrid + (size_t(j) * size_t(nu) + size_t(i)) * 3; }
};

Grid gridOf(const NURBSSurf* s) {
  return {s, s->countU, s->countV, s->closed > 0 && (s->closed & kClosedU), s->closed > 0 && (s->closed & kClosedV)};
}

// --- Cells ----------------------------------------------------------------------------------

void buildFrame(CornerFrame& f, const float* origin, const float* firstEnd, const float* secondEnd,
                const float* opposite, uint8_t flags, bool parallelogram) {
  f = CornerFrame{};
  f.flags = flags;
  std::memcpy(f.origin, origin, sizeof f.origin);
  const Vec a = sub(firstEnd, origin), b = sub(secondEnd, origin);
  store(f.first, a), store(f.second, b);
  const Vec n = cross(a, b);
  const float area = length(n);
  if (!(area > 0.0f)) {
    f.flags |= kFrameDegenerate;
    return;
  }
  const Vec u = {n[0] / area, n[1] / area, n[2] / area};
  store(f.normal, u);
  const Vec da = cross(b, u), db = cross(u, a);
  store(f.dualFirst, {da[0] / area, da[1] / area, da[2] / area});
  store(f.dualSecond, {db[0] / area, db[1] / area, db[2] / area});
  if (parallelogram) return;
  const Vec c = sub(opposite, origin);
  const float ca = dot(c, load(f.dualFirst)), cb = dot(c, load(f.dualSecond));
  if (1.0f - ca != 0.0f) f.apexS = cb / (1.0f - ca), f.hasApexS = 1;
  if (1.0f - cb != 0.0f) f.apexT = ca / (1.0f - cb), f.hasApexT = 1;
}

bool frameCoordinates(const CornerFrame& f, const float x[3], float st[2]) {
  if (f.flags & kFrameDegenerate) return false;
  const Vec d = sub(x, f.origin);
  const float a0 = dot(d, load(f.dualFirst)), b0 = dot(d, load(f.dualSecond));
  float a = a0, b = b0;
  if (f.hasApexS && f.apexS - b0 != 0.0f) a = a0 * f.apexS / (f.apexS - b0);
  if (f.hasApexT && f.apexT - a0 != 0.0f) b = b0 * f.apexT / (f.apexT - a0);
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  if (f.flags & kFrameFlipS) a = 1.0f - a;
  if (f.flags & kFrameFlipT) b = 1.0f - b;
  if (f.flags & kFrameSwap) std::swap(a, b);
  st[0] = a, st[1] = b;
  return true;
}

// Unit bend normal of the grid line through p0, p1, p2 (zero when straight).
Vec bend(const float* p0, const float* p1, const float* p2) { return unit(cross(sub(p1, p0), sub(p2, p1))); }

// Whether the grid lines through the cell bend out of its tangent plane,
// along u (alongU) or along v; size is the cell's as a share of the
// surface's extent.
bool bendsAway(const Grid& g, int i, int j, bool alongU, const Vec& cellNormal, float size) {
  Vec sum{0, 0, 0};
  int count = 0;
  auto add = [&](const Vec& n) {
    sum[0] += n[0], sum[1] += n[1], sum[2] += n[2];
    ++count;
  };
  // Lines: rows j and j + 1 (along u) or columns i and i + 1 (along v);
  // the cell's edge runs from index c to c + 1 of the line.
  const int lines = 2, n = alongU ? g.nu : g.nv, c = alongU ? i : j;
  const bool closed = alongU ? g.closedU : g.closedV;
  for (int l = 0; l < lines; ++l) {
    auto pt = [&](int k) { return alongU ? g.at(k, j + l) : g.at(i + l, k); };
    if (c >= 1) add(bend(pt(c - 1), pt(c), pt(c + 1)));
    else if (closed && n >= 3) add(bend(pt(n - 2), pt(c), pt(c + 1)));
    if (c + 2 <= n - 1) add(bend(pt(c), pt(c + 1), pt(c + 2)));
    else if (closed && n >= 3) add(bend(pt(c), pt(c + 1), pt(1)));
  }
  if (!(length(sum) > float(count) * kBendFloor * size)) return false;
  return std::fabs(dot(unit(sum), cellNormal)) <= kFlatCosine;
}

void buildIndex(NURBSSurf* s) {
  const int32_t count = s->countU * s->countV;
  float lo[3] = {kEmptySlot, kEmptySlot, kEmptySlot}, hi[3] = {-kEmptySlot, -kEmptySlot, -kEmptySlot};
  for (int32_t k = 0; k < count; ++k)
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], s->sampleGrid[size_t(k) * 3 + a]), hi[a] = std::max(hi[a], s->sampleGrid[size_t(k) * 3 + a]);
  float extent[3], widest = 0.0f;
  for (int a = 0; a < 3; ++a) extent[a] = hi[a] - lo[a], widest = std::max(widest, extent[a]);
  // Buckets of equal edges over the axes that have an extent.
  double volume = 1.0;
  int axes = 0;
  for (int a = 0; a < 3; ++a)
    if (extent[a] > widest * 1e-6f) volume *= extent[a], ++axes;
  const double target = std::max(1.0, double(count) / kPointsPerBucket);
  const double edge = axes ? std::pow(volume / target, 1.0 / axes) : 1.0;
  int32_t dims[3];
  for (int a = 0; a < 3; ++a)
    dims[a] = extent[a] > widest * 1e-6f && edge > 0.0
                  ? int32_t(std::clamp(std::ceil(double(extent[a]) / edge), 1.0, double(kMaxBucketsPerAxis)))
                  : 1;
  const int32_t buckets = dims[0] * dims[1] * dims[2];
  auto* index = static_cast<GridIndex*>(
      igesMalloc(sizeof(GridIndex) + sizeof(int32_t) * (size_t(buckets) + 1 + size_t(count))));
  for (int a = 0; a < 3; ++a) {
    index->dims[a] = dims[a];
    index->origin[a] = lo[a];
    index->size[a] = extent[a] > 0.0f ? extent[a] / float(dims[a]) : 1.0f;
  }
  index->pointCount = count;
  s->gridIndex = index;
  auto bucketOf = [index](const float* p) {
    int32_t b[3];
    for (int a = 0; a < 3; ++a)
      b[a] = int32_t(std::clamp((p[a] - index->origin[a]) / index->size[a], 0.0f, float(index->dims[a] - 1)));
    return (b[2] * index->dims[1] + b[1]) * index->dims[0] + b[0];
  };
  int32_t* starts = index->starts();
  std::fill(starts, starts + buckets + 1, 0);
  for (int32_t k = 0; k < count; ++k) ++starts[bucketOf(s->sampleGrid + size_t(k) * 3) + 1];
  for (int32_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
  std::vector<int32_t> fill(starts, starts + buckets);
  int32_t* entries = index->entries();
  for (int32_t k = 0; k < count; ++k) entries[fill[size_t(bucketOf(s->sampleGrid + size_t(k) * 3))]++] = k;
}

}  // namespace

void surfBuildCells(NURBSSurf* self) {
  surfComputeSampleGrid(self);
  const Grid g = gridOf(self);
  const int cu = std::max(g.nu - 1, 0), cv = std::max(g.nv - 1, 0);
  self->cells = static_cast<SampleCell*>(igesCalloc(std::max<size_t>(size_t(cu) * size_t(cv), 1), sizeof(SampleCell)));
  bool curved = false;
  const float extent = surfExtent(self);
  for (int j = 0; j < cv; ++j)
    for (int i = 0; i < cu; ++i) {
      SampleCell& cell = self->cells[size_t(j) * size_t(cu) + size_t(i)];
      const float *p00 = g.at(i, j), *p10 = g.at(i + 1, j), *p01 = g.at(i, j + 1), *p11 = g.at(i + 1, j + 1);
      const Vec e0 = sub(p10, p00), e1 = sub(p11, p01), f0 = sub(p01, p00), f1 = sub(p11, p10);
      const Vec c0 = cross(e0, e1), c1 = cross(f0, f1);
      const bool parallelogram = c0 == Vec{0, 0, 0} && c1 == Vec{0, 0, 0};
      buildFrame(cell.frames[0], p00, p10, p01, p11, 0, parallelogram);
      buildFrame(cell.frames[1], p10, p11, p00, p01, kFrameFlipT | kFrameSwap, parallelogram);
      buildFrame(cell.frames[2], p01, p00, p11, p10, kFrameFlipS | kFrameSwap, parallelogram);
      buildFrame(cell.frames[3], p11, p01, p10, p00, kFrameFlipS | kFrameFlipT, parallelogram);
      cell.degenerate = std::all_of(cell.frames, cell.frames + 4, [](const CornerFrame& f) {
        return (f.flags & kFrameDegenerate) != 0;
      });
      const Vec raw = cross(sub(p11, p00), sub(p01, p10));
      const Vec normal = unit(raw);
      store(cell.normal, normal);
      if (!curved && !cell.degenerate) {
        const float size = std::sqrt(length(raw)) / extent;
        curved = bendsAway(g, i, j, true, normal, size) || bendsAway(g, i, j, false, normal, size);
      }
    }
  if (curved) self->flags |= kSurfCurvedCell;
  buildIndex(self);
}

int cellCoordinates(const SampleCell& cell, const float x[3], float st[2]) {
  if (cell.degenerate) return 0;
  float sum[2] = {0, 0};
  int valid = 0;
  for (const CornerFrame& f : cell.frames) {
    float one[2];
    if (!frameCoordinates(f, x, one)) continue;
    sum[0] += one[0], sum[1] += one[1];
    ++valid;
  }
  if (valid == 0) return 0;
  st[0] = sum[0] / float(valid), st[1] = sum[1] / float(valid);
  return 1;
}

void nearestGridPoints(const NURBSSurf* self, const float x[3], int32_t out[kNearest]) {
  float best[kNearest];
  for (int k = 0; k < kNearest; ++k) best[k] = kEmptySlot, out[k] = -1;
  const GridIndex* index = self->gridIndex;
  if (!index || !std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2])) return;
  // Ordered insertion, ties after the entries already there; buckets hand
  // out their points in index order, and a point of a later shell is only
  // taken when strictly nearer, so ties keep the whole grid's index order.
  auto offer = [&](int32_t k) {
    const float d = squaredDistance(x, self->sampleGrid + size_t(k) * 3);
    int at = kNearest;
    while (at > 0 && (d < best[at - 1] || (d == best[at - 1] && k < out[at - 1]))) --at;
    if (at == kNearest) return;
    for (int m = kNearest - 1; m > at; --m) best[m] = best[m - 1], out[m] = out[m - 1];
    best[at] = d, out[at] = k;
  };
  int32_t c[3];
  for (int a = 0; a < 3; ++a)
    c[a] = int32_t(std::clamp((x[a] - index->origin[a]) / index->size[a], 0.0f, float(index->dims[a] - 1)));
  const int32_t* starts = index->starts();
  const int32_t* entries = index->entries();
  const int32_t widest = std::max({index->dims[0], index->dims[1], index->dims[2]});
  for (int32_t shell = 0; shell <= widest; ++shell) {
    int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = std::max(c[a] - shell, 0), hi[a] = std::min(c[a] + shell, index->dims[a] - 1);
    // Only the buckets of this shell: a whole row where y or z is on the
    // shell, else its two ends in x (the cost of a shell grows with its
    // surface, so a point far from the grid costs about one scan).
    auto visit = [&](int32_t xb, int32_t y, int32_t z) {
      const int32_t b = (z * index->dims[1] + y) * index->dims[0] + xb;
      for (int32_t e = starts[b]; e < starts[b + 1]; ++e) offer(entries[e]);
    };
    for (int32_t z = lo[2]; z <= hi[2]; ++z)
      for (int32_t y = lo[1]; y <= hi[1]; ++y) {
        if (std::abs(y - c[1]) == shell || std::abs(z - c[2]) == shell) {
          for (int32_t xb = lo[0]; xb <= hi[0]; ++xb) visit(xb, y, z);
          continue;
        }
        if (c[0] - shell >= 0) visit(c[0] - shell, y, z);
        if (shell > 0 && c[0] + shell < index->dims[0]) visit(c[0] + shell, y, z);
      }
    // Distance from x to the space not searched yet.
    float bound = kEmptySlot;
    bool all = true;
    for (int a = 0; a < 3; ++a) {
      if (lo[a] > 0) all = false, bound = std::min(bound, x[a] - (index->origin[a] + float(lo[a]) * index->size[a]));
      if (hi[a] < index->dims[a] - 1)
        all = false, bound = std::min(bound, index->origin[a] + float(hi[a] + 1) * index->size[a] - x[a]);
    }
    if (all) return;
    if (out[kNearest - 1] >= 0 && bound > 0.0f && best[kNearest - 1] < bound * bound * (1.0f - kShellMargin)) return;
  }
}

namespace {

// --- Mapping ----------------------------------------------------------------------------------

struct Candidate {
  float u, v, u2, v2;
};

struct Cluster {
  double u = 0, v = 0, u2 = 0, v2 = 0;
  int n = 0;
  float meanU() const { return float(u / n); }
  float meanV() const { return float(v / n); }
  void add(const Candidate& c) { u += c.u, v += c.v, u2 += c.u2, v2 += c.v2, ++n; }
};

struct DomainBox {
  float umin, umax, vmin, vmax;
  float du() const { return umax - umin; }
  float dv() const { return vmax - vmin; }
};

DomainBox domainBox(const NURBSSurf* s) {
  return {s->knotsU[0], s->knotsU[s->knotCountU - 1], s->knotsV[0], s->knotsV[s->knotCountV - 1]};
}

// Curves made during one mapping, destroyed on every way out (the error
// exit included); the one handed out is released first.
struct Owned {
  std::vector<NURBSCurve*> curves;
  std::vector<float*> arrays;
  NURBSCurve* keep(NURBSCurve* c) {
    if (c) curves.push_back(c);
    return c;
  }
  float* keep(float* a) {
    arrays.push_back(a);
    return a;
  }
  NURBSCurve* release(NURBSCurve* c) {
    curves.erase(std::remove(curves.begin(), curves.end(), c), curves.end());
    return c;
  }
  void drop(NURBSCurve* c) { igesDestroy(release(c)); }
  ~Owned() {
    for (NURBSCurve* c : curves) igesDestroy(c);
    for (float* a : arrays) igesFree(a);
  }
};

// The column (row) index of a cell next to a grid line, wrapped around a
// closed direction; -1 outside the grid.
int cellIndex(int c, int cells, bool closed) {
  if (cells <= 0) return -1;
  if (c < 0) return closed ? cells - 1 : -1;
  if (c >= cells) return closed ? 0 : -1;
  return c;
}

class SampleMapper {
 public:
  SampleMapper(NURBSSurf* s, const float* su, const float* sv)
      : s_(s), g_(gridOf(s)), su_(su), sv_(sv), box_(domainBox(s)),
        isoPoints_(size_t(std::max(s->countU, s->countV)) * kHomogeneous) {
    const float tol = kRefineFraction * surfExtent(s);
    tol_ = tol * tol;
  }

  // (u, v) of x and (u2, v2) of y (its control point); false when no cell
  // takes x or no cluster evaluates.
  bool map(const float x[3], const float y[3], float& u, float& v, float& u2, float& v2) {
    gather(x, y);
    if (candidates_.empty()) return false;
    std::vector<Cluster> clusters;
    for (const Candidate& c : candidates_) {
      auto near = std::find_if(clusters.begin(), clusters.end(), [&](const Cluster& k) {
        return std::fabs(k.meanU() - c.u) < kClusterFraction * box_.du() &&
               std::fabs(k.meanV() - c.v) < kClusterFraction * box_.dv();
      });
      if (near == clusters.end()) clusters.emplace_back(), near = clusters.end() - 1;
      near->add(c);
    }
    Candidate best{};
    float bestDistance = std::numeric_limits<float>::infinity();
    bool found = false;
    for (const Cluster& k : clusters) {
      Candidate c{k.meanU(), k.meanV(), float(k.u2 / k.n), float(k.v2 / k.n)};
      intoDomain(c.u, c.u2, box_.umin, box_.umax, g_.closedU);
      intoDomain(c.v, c.v2, box_.vmin, box_.vmax, g_.closedV);
      if (clusters.size() == 1) {
        best = c, found = true;
        break;
      }
      float p[3];
      if (!surfEvaluate(s_, c.u, c.v, p)) continue;
      const float d = squaredDistance(p, x);
      if (d < bestDistance) best = c, bestDistance = d, found = true;
    }
    if (!found) return false;
    u = best.u, v = best.v, u2 = best.u2, v2 = best.v2;
    if (!(bestDistance < tol_)) {
      const float u0 = u, v0 = v;
      refine(x, u, v);
      u2 += u - u0, v2 += v - v0;
    }
    return true;
  }

 private:
  void gather(const float x[3], const float y[3]) {
    candidates_.clear();
    tried_.clear();
    int32_t nearest[kNearest];
    nearestGridPoints(s_, x, nearest);
    const int cu = g_.nu - 1, cv = g_.nv - 1;
    for (int32_t k : nearest) {
      // A grid of fewer than five points leaves empty slots.
      if (k < 0) continue;
      const int i = k % g_.nu, j = k / g_.nu;
      for (int dj = -1; dj <= 0; ++dj)
        for (int di = -1; di <= 0; ++di) {
          const int ci = cellIndex(i + di, cu, g_.closedU), cj = cellIndex(j + dj, cv, g_.closedV);
          if (ci < 0 || cj < 0) continue;
          const int cell = cj * cu + ci;
          if (std::find(tried_.begin(), tried_.end(), cell) != tried_.end()) continue;
          tried_.push_back(cell);
          float st[2], st2[2];
          if (!cellCoordinates(s_->cells[cell], x, st) || !cellCoordinates(s_->cells[cell], y, st2)) continue;
          const float du = su_[ci + 1] - su_[ci], dv = sv_[cj + 1] - sv_[cj];
          candidates_.push_back({su_[ci] + du * st[0], sv_[cj] + dv * st[1], su_[ci] + du * st2[0], sv_[cj] + dv * st2[1]});
        }
    }
  }

  static void intoDomain(float& t, float& t2, float lo, float hi, bool closed) {
    if (closed) {
      const float period = hi - lo;
      if (t < lo) t += period, t2 += period;
      else if (t > hi) t -= period, t2 -= period;
      return;
    }
    const float moved = std::clamp(t, lo, hi) - t;
    t += moved, t2 += moved;
  }

  // Alternating searches on the iso-curves through (u, v); an iso-curve
  // outside the surface ends the refinement with what was found so far.
  // The iso-curves are views into one buffer, and the surface's knots,
  // which no mapping changes, are checked at the first search only.
  void refine(const float x[3], float& u, float& v) {
    auto search = [&](bool alongU, float fraction) {
      if (!knotsChecked_) surfCheckKnots(s_), knotsChecked_ = true;
      BsplineCurve iso;
      bool closed;
      if (!surfIsoLine(s_, alongU ? v : u, alongU, isoPoints_.data(), iso, closed)) return -1;
      return viewClosestParameterExact(iso, closed, alongU ? &u : &v, tol_, x, fraction);
    };
    if (search(true, kFirstStepFraction) < 0) return;
    float fraction = kFirstStepFraction;
    for (int round = 0; round < kRefineRounds; ++round) {
      if (search(false, fraction) != 1) return;
      fraction *= kFirstStepFraction;
      if (search(true, fraction) != 1) return;
    }
  }

  NURBSSurf* s_;
  Grid g_;
  const float* su_;
  const float* sv_;
  DomainBox box_;
  float tol_;
  std::vector<Candidate> candidates_;
  std::vector<int> tried_;
  std::vector<float> isoPoints_;
  bool knotsChecked_ = false;
};

// --- Splitting and adding -------------------------------------------------------------------

struct Crossing {
  int index;  // first control point after the jump (pointCount: the closing segment)
  int axis;   // 0 u, 1 v
  int edge;   // the edge the curve leaves through: 1 bottom, 2 right, 4 top, 8 left
  float shift;
  float t;
};

constexpr int kEdgeBottom = 1, kEdgeRight = 2, kEdgeTop = 4, kEdgeLeft = 8;

// Whether the sample points run along the domain boundary only (the
// surface's own boundary, nothing to trim).
bool naturalBoundary(const NURBSSurf* s, const NURBSCurve* c) {
  const DomainBox d = domainBox(s);
  const Grid g = gridOf(s);
  const int n = c->pointCount;
  std::vector<float> uv(size_t(n) * 2);
  std::vector<char> seamU(static_cast<size_t>(n)), seamV(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    float u = c->samplePoints[size_t(k) * 3], v = c->samplePoints[size_t(k) * 3 + 1];
    if (g.closedU && (std::fabs(u - d.umin) < kSeamFraction * d.du() || std::fabs(u - d.umax) < kSeamFraction * d.du()))
      u = d.umax, seamU[size_t(k)] = 1;
    if (g.closedV && (std::fabs(v - d.vmin) < kSeamFraction * d.dv() || std::fabs(v - d.vmax) < kSeamFraction * d.dv()))
      v = d.vmin, seamV[size_t(k)] = 1;
    uv[size_t(k) * 2] = u, uv[size_t(k) * 2 + 1] = v;
  }
  // A run along the u seam going down lies on its left side (umin), one
  // along the v seam going left on its top side (vmax).
  std::vector<float> moved = uv;
  for (int k = 0; k < n; ++k) {
    const int m = (k + 1) % n;
    if (seamU[size_t(k)] && seamU[size_t(m)] && uv[size_t(m) * 2 + 1] < uv[size_t(k) * 2 + 1])
      moved[size_t(k) * 2] = moved[size_t(m) * 2] = d.umin;
    if (seamV[size_t(k)] && seamV[size_t(m)] && uv[size_t(m) * 2] < uv[size_t(k) * 2])
      moved[size_t(k) * 2 + 1] = moved[size_t(m) * 2 + 1] = d.vmax;
  }
  for (int k = 0; k < n; ++k) {
    const int here = boundaryEdges(s, &moved[size_t(k) * 2]);
    const int next = boundaryEdges(s, &moved[size_t((k + 1) % n) * 2]);
    if (!(here & next)) return false;
  }
  return true;
}

float cartesianAxis(const NURBSCurve* c, int i, int axis) {
  const float* p = c->points + size_t(i) * kHomogeneous;
  return p[3] != 0.0f ? p[axis] / p[3] : p[axis];
}

void setAxis(NURBSCurve* c, int i, int axis, float value) {
  float* p = c->points + size_t(i) * kHomogeneous;
  p[axis] = value * p[3];
  c->flags &= ~kNurbsBoundsValid;
}

std::vector<Crossing> findCrossings(const NURBSCurve* c, const DomainBox& d, const Grid& g) {
  std::vector<Crossing> out;
  const int n = c->pointCount;
  auto check = [&](int from, int to, int index) {
    for (int axis = 0; axis < 2; ++axis) {
      if (!(axis == 0 ? g.closedU : g.closedV)) continue;
      const float lo = axis == 0 ? d.umin : d.vmin, hi = axis == 0 ? d.umax : d.vmax, period = hi - lo;
      const float a = cartesianAxis(c, from, axis), b = cartesianAxis(c, to, axis);
      if (!(std::fabs(b - a) > 0.5f * period)) continue;
      const bool high = std::fabs(a - hi) < std::fabs(a - lo);
      const int edge = axis == 0 ? (high ? kEdgeRight : kEdgeLeft) : (high ? kEdgeTop : kEdgeBottom);
      out.push_back({index, axis, edge, high ? period : -period, 0.0f});
    }
  };
  for (int i = 1; i < n; ++i) check(i - 1, i, i);
  if (n > 1 && (cartesianAxis(c, n - 1, 0) != cartesianAxis(c, 0, 0) || cartesianAxis(c, n - 1, 1) != cartesianAxis(c, 0, 1)))
    check(n - 1, 0, n);
  return out;
}

float seamValue(const Crossing& x, const DomainBox& d, bool exit) {
  const bool high = x.edge == kEdgeRight || x.edge == kEdgeTop;
  const bool atHigh = exit ? high : !high;
  return x.axis == 0 ? (atHigh ? d.umax : d.umin) : (atHigh ? d.vmax : d.vmin);
}

void addPiece(NURBSSurf* s, NURBSCurve* piece, int linkage, float thin, int& added) {
  if (s->flags & kSurfCurvedCell) {
    const DomainBox d = domainBox(s);
    curveThinPolyline(piece, thin * d.du(), d.du(), thin * d.dv(), d.dv(), 0, 0);
  }
  added = surfAddTrimProfile(s, curveToProfile(piece), linkage);
}

// Twice the signed area (counter-clockwise positive) of the control
// polygon unwrapped across the seams it crosses (crossings in index
// order); 0 when it winds round the surface, which leaves no inside.
float unwrappedArea(const NURBSCurve* c, const std::vector<Crossing>& crossings, const DomainBox& d) {
  float net[2] = {0, 0};
  for (const Crossing& x : crossings) net[x.axis] += x.shift;
  if (std::fabs(net[0]) > kPeriodTolerance * d.du() || std::fabs(net[1]) > kPeriodTolerance * d.dv()) return 0;
  std::vector<float> unwrapped;
  float shift[2] = {0, 0};
  size_t next = 0;
  for (int k = 0; k < c->pointCount; ++k) {
    for (; next < crossings.size() && crossings[next].index <= k; ++next)
      shift[crossings[next].axis] += crossings[next].shift;
    unwrapped.insert(unwrapped.end(), {cartesianAxis(c, k, 0) + shift[0], cartesianAxis(c, k, 1) + shift[1], 1.0f});
  }
  return polygonOrientation(c->pointCount, unwrapped.data());
}

// Reverses the curve with its sample points, which the mapping placed on
// the surface more closely than its control points.
void reverseWithSamples(NURBSCurve* c) {
  // Held back from curveReverse, which would free them, and reversed in place.
  float* samples = c->samplePoints;
  c->samplePoints = nullptr;
  curveReverse(c);
  if (!samples) return;
  const size_t n = size_t(c->pointCount);
  for (size_t k = 0; k < n / 2; ++k) std::swap_ranges(samples + k * 3, samples + k * 3 + 3, samples + (n - 1 - k) * 3);
  c->samplePoints = samples;
}

int splitAndAdd(NURBSSurf* s, NURBSCurve* mapped, Owned& owned, int sense) {
  if (naturalBoundary(s, mapped)) return 1;
  const DomainBox d = domainBox(s);
  const Grid g = gridOf(s);
  NURBSCurve* c = mapped;
  if (s->flags & kSurfCurvedCell) c = owned.keep(curveToPolyline(mapped, kPolylinePoints));
  int added = 0;
  std::vector<Crossing> crossings = findCrossings(c, d, g);
  if (crossings.empty()) return addPiece(s, c, WR_START_NEW, kThinFractionLast, added), 1;
  // Its pieces keep the side to their left, unwrapped as they were one loop.
  if (sense != 0 && unwrappedArea(c, crossings, d) * float(sense) < 0) {
    reverseWithSamples(c);
    crossings = findCrossings(c, d, g);
  }
  // Unwrap, then find each crossing's parameter on the seam line.
  curveDecompose(c);
  const float* params = owned.keep(curveSampleParameters(c));
  for (const Crossing& x : crossings)
    curveTranslate(c, x.index, x.axis == 0 ? x.shift : 0.0f, x.axis == 1 ? x.shift : 0.0f, 0.0f);
  std::vector<Crossing> located;
  float before[2] = {0, 0};
  for (Crossing x : crossings) {
    bool ok = true;
    if (x.index >= c->pointCount) {
      x.t = params[c->pointCount - 1];
    } else {
      const float value = seamValue(x, d, true) + before[x.axis];
      ok = curveSolveCoordinate(c, &x.t, params[x.index - 1], params[x.index], x.axis, value) == 1;
    }
    if (!ok) {
      curveTranslate(c, x.index, x.axis == 0 ? -x.shift : 0.0f, x.axis == 1 ? -x.shift : 0.0f, 0.0f);
      continue;
    }
    before[x.axis] += x.shift;
    located.push_back(x);
  }
  // The samples, not the file, decide the crossings: a net shift other
  // than 0 or one period is a failed mapping, not a broken file.
  for (int axis = 0; axis < 2; ++axis) {
    const float period = axis == 0 ? d.du() : d.dv(), net = std::fabs(before[axis]);
    if (!(net < kPeriodTolerance * period || std::fabs(net - period) < kPeriodTolerance * period)) return 0;
  }
  if (located.empty()) return addPiece(s, c, WR_START_NEW, kThinFractionLast, added), 1;
  std::stable_sort(located.begin(), located.end(), [](const Crossing& a, const Crossing& b) { return a.t < b.t; });
  // Pieces 0 .. m, cut from the last crossing backwards; two crossings at
  // one parameter leave an empty piece between them.
  const size_t m = located.size();
  std::vector<NURBSCurve*> pieces(m + 1, nullptr);
  NURBSCurve* rest = c;
  for (size_t k = m; k-- > 0 && rest;) {
    NURBSCurve *left = nullptr, *right = nullptr;
    curveSplit(rest, located[k].t, &left, &right);
    pieces[k + 1] = owned.keep(right);
    if (rest != c) owned.drop(rest);
    rest = owned.keep(left);
  }
  pieces[0] = rest == c ? nullptr : rest;
  float shift[2] = {0, 0};
  for (size_t k = 0; k <= m; ++k) {
    if (k > 0) shift[located[k - 1].axis] += located[k - 1].shift;
    NURBSCurve* p = pieces[k];
    if (!p) continue;
    curveTranslate(p, 0, -shift[0], -shift[1], 0.0f);
    if (k > 0) setAxis(p, 0, located[k - 1].axis, seamValue(located[k - 1], d, false));
    if (k < m) setAxis(p, p->pointCount - 1, located[k].axis, seamValue(located[k], d, true));
  }
  // The piece after the last crossing and the one before the first are one
  // stretch of the closed curve: one loop when the first was taken.
  std::vector<size_t> order;
  if (pieces[m]) order.push_back(m);
  if (pieces[0]) order.push_back(0);
  for (size_t k = 1; k < m; ++k)
    if (pieces[k]) order.push_back(k);
  bool headAdded = false;
  for (size_t at = 0; at < order.size(); ++at) {
    const size_t k = order[at];
    const int linkage = k == 0 && headAdded ? WR_ADD_TO_CURRENT : WR_START_NEW;
    addPiece(s, pieces[k], linkage, at + 1 == order.size() ? kThinFractionLast : kThinFraction, added);
    if (k == m) headAdded = added == 1;
  }
  return 1;
}

}  // namespace

NURBSCurve* surfMapBoundaryCurve(NURBSSurf* self, NURBSCurve* curve) {
  igesAssert(self->closed != kClosedUnknown);
  igesAssert(curve && curve->knots && curve->points && curve->pointCount >= 1);
  if (!self->cells) surfBuildCells(self);
  Owned owned;
  NURBSCurve* work = owned.keep(igesCloneAs(*curve));
  if (self->flags & kSurfCurvedCell) work = owned.keep(curveToPolyline(work, kPolylinePoints));
  curveComputeSamplePoints(work);
  const int n = work->pointCount;
  if (n < 2) return nullptr;
  float* samples = work->samplePoints;
  std::memcpy(samples + size_t(n - 1) * 3, samples, sizeof(float) * 3);
  NURBSCurve* out = owned.keep(igesCloneAs(*work));
  const float* su = owned.keep(surfSampleParametersU(self));
  const float* sv = owned.keep(surfSampleParametersV(self));
  SampleMapper mapper(self, su, sv);
  for (int k = 0; k + 1 < n; ++k) {
    const float* h = work->points + size_t(k) * kHomogeneous;
    float y[3], u, v, u2, v2;
    cartesianPoint(h, y);
    if (!mapper.map(samples + size_t(k) * 3, y, u, v, u2, v2)) return nullptr;
    float* sample = out->samplePoints + size_t(k) * 3;
    sample[0] = u, sample[1] = v, sample[2] = 0.0f;
    float* p = out->points + size_t(k) * kHomogeneous;
    p[0] = u2 * h[3], p[1] = v2 * h[3], p[2] = 0.0f, p[3] = h[3];
  }
  std::memcpy(out->samplePoints + size_t(n - 1) * 3, out->samplePoints, sizeof(float) * 3);
  std::memcpy(out->points + size_t(n - 1) * kHomogeneous, out->points, sizeof(float) * kHomogeneous);
  out->flags &= ~kNurbsBoundsValid;
  return owned.release(out);
}

int surfAddBoundaryCurve(NURBSSurf* self, NURBSCurve* curve) { return surfAddBoundaryLoop(self, curve, 0); }

int surfAddBoundaryLoop(NURBSSurf* self, NURBSCurve* curve, int sense) {
  Owned owned;
  NURBSCurve* mapped = owned.keep(surfMapBoundaryCurve(self, curve));
  if (!mapped) return 0;
  return splitAndAdd(self, mapped, owned, sense);
}

}  // namespace iges
