// Trimming: profile operations, profiles entering a surface's loops and
// regions, paths along the domain boundary, and the regrouping of loops
// into regions before writing.
//
// Regrouping: every loop is classified (open, clockwise, closed); without
// open loops the regions stay (only holes get the domain rectangle as
// their outer loop).  With open loops, each open loop's ends lie on the
// domain boundary and get their counter-clockwise perimeter positions; a
// region starts at the open loop of lowest start position and follows the
// boundary counter-clockwise from each loop's end to the next loop start
// ahead of it, until it comes back to a loop already taken; holes whose
// centre lies inside the region's box join it.
#include "iges/nurbs/nurbs_trim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "iges/iges_bspline.h"
#include "iges/iges_class.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_profile.h"
#include "sgbridge/writer.h"

namespace iges {

namespace {

// Boundary points: within this fraction of the domain length of an edge.
constexpr float kEdgeFraction = 0.001f;
// Two path ends closer than this fraction of the squared domain diagonal
// are joined directly.
constexpr float kPathJoinFraction = 1e-6f;
// A loop is closed when its ends differ by less than this fraction of its
// box in each direction.
constexpr float kLoopGapFraction = 0.0001f;

// Edge bits of a boundary point.
constexpr int kBottom = 1, kRight = 2, kTop = 4, kLeft = 8;

float* profilePoint(NURBSProfile* p, int i) { return p->points + size_t(i) * kProfilePoint; }

void uvOf(const float* h, float out[2]) {
  if (h[2] != 0.0f) out[0] = h[0] / h[2], out[1] = h[1] / h[2];
  else out[0] = h[0], out[1] = h[1];
}

struct Domain {
  float umin, umax, vmin, vmax;
  float du() const { return umax - umin; }
  float dv() const { return vmax - vmin; }
};

Domain domainOf(const NURBSSurf* s) {
  igesAssert(s->knotsU && s->knotsV && s->knotCountU > 0 && s->knotCountV > 0);
  return {s->knotsU[0], s->knotsU[s->knotCountU - 1], s->knotsV[0], s->knotsV[s->knotCountV - 1]};
}

int edgeBits(const Domain& d, const float p[2]) {
  const float tu = kEdgeFraction * d.du(), tv = kEdgeFraction * d.dv();
  int bits = 0;
  if (std::fabs(p[0] - d.umin) < tu) bits |= kLeft;
  else if (std::fabs(p[0] - d.umax) < tu) bits |= kRight;
  if (std::fabs(p[1] - d.vmin) < tv) bits |= kBottom;
  else if (std::fabs(p[1] - d.vmax) < tv) bits |= kTop;
  return bits;
}

// The edge after e in the walking direction.
int nextEdge(int e, bool ccw) {
  if (ccw) return e == kLeft ? kBottom : e << 1;
  return e == kBottom ? kLeft : e >> 1;
}

// The corner reached at the end of edge e in the walking direction.
void endCorner(const Domain& d, int e, bool ccw, float out[2]) {
  const int pair = e | nextEdge(e, ccw);
  out[0] = (pair & kLeft) ? d.umin : d.umax;
  out[1] = (pair & kBottom) ? d.vmin : d.vmax;
}

// Whether b lies ahead of (or at) a along edge e in the walking direction.
bool ahead(int e, bool ccw, const float a[2], const float b[2]) {
  float along = 0.0f;
  switch (e) {
    case kBottom: along = b[0] - a[0]; break;
    case kRight: along = b[1] - a[1]; break;
    case kTop: along = a[0] - b[0]; break;
    default: along = a[1] - b[1]; break;
  }
  return ccw ? along >= 0.0f : along <= 0.0f;
}

// The edge a walk starts on from a point with the edge bits: at a corner
// the edge leaving it in the walking direction, else the point's edge.
int leavingEdge(int bits, bool ccw) {
  for (int e : {kBottom, kRight, kTop, kLeft})
    if ((bits & e) && (bits & nextEdge(e, !ccw))) return e;
  for (int e : {kBottom, kRight, kTop, kLeft})
    if (bits & e) return e;
  return 0;
}

void emptyBox(float min[2], float max[2]) {
  min[0] = min[1] = 1e30f;
  max[0] = max[1] = -1e30f;
}

// The box of every profile of region r.
void regionBounds(NURBSSurf* s, int r, float min[2], float max[2]) {
  emptyBox(min, max);
  for (int l = 0; l < s->loopCounts[r]; ++l)
    for (int k = 0; k < s->loops[r][l].profileCount; ++k) profileBounds(s->loops[r][l].profiles[k], min, max);
}

// A new order-2 profile through the points, knots 0, 0, 1, ..., n-1, n-1.
NURBSProfile* polylineProfile(const std::vector<float>& uv) {
  const int n = int(uv.size() / 2);
  NURBSProfile* p = newNURBSProfile();
  profileAllocate(p, n + 2, n);
  profilePushKnot(p, 1, 0.0f);
  for (int i = 0; i < n; ++i) profilePushKnot(p, 1, float(i));
  profilePushKnot(p, 1, float(n - 1));
  for (int i = 0; i < n; ++i) profilePushPoint(p, uv[size_t(i) * 2], uv[size_t(i) * 2 + 1], 1.0f);
  profileCheckComplete(p);
  return p;
}

// Placement of a profile, as addTrimProfile step 2.
int placeProfile(NURBSSurf* s, NURBSProfile* profile, int linkage) {
  int region = s->currentRegion;
  if (s->regionCount > 1 && linkage == WR_START_NEW) {
    float min[2], max[2], centre[2];
    emptyBox(min, max);
    profileBounds(profile, min, max);
    centre[0] = 0.5f * (min[0] + max[0]), centre[1] = 0.5f * (min[1] + max[1]);
    region = -1;
    for (int r = 0; r < s->regionCount && region < 0; ++r) {
      float lo[2], hi[2];
      regionBounds(s, r, lo, hi);
      if (centre[0] >= lo[0] && centre[0] <= hi[0] && centre[1] >= lo[1] && centre[1] <= hi[1]) region = r;
    }
    if (region < 0) igesDestroy(profile);
    igesAssert(region >= 0);
  }
  return surfAddProfileToRegion(s, region, profile, linkage);
}

bool runsAlong(NURBSProfile* p, int axis, float lo, float hi) {
  const float tol = kSeamFraction * (hi - lo);
  float uv[2];
  uvOf(profilePoint(p, 0), uv);
  const float first = uv[axis];
  if (!(std::fabs(first - lo) <= tol || std::fabs(first - hi) <= tol)) return false;
  for (int i = 1; i < p->pointCount; ++i) {
    uvOf(profilePoint(p, i), uv);
    if (!(std::fabs(uv[axis] - first) <= tol)) return false;
  }
  return true;
}

void freeLoop(TrimLoop& loop, bool withProfiles) {
  if (withProfiles)
    for (int k = 0; k < loop.profileCount; ++k) igesDestroy(loop.profiles[k]);
  igesFree(loop.profiles);
  loop.profiles = nullptr, loop.profileCount = 0;
}

}  // namespace

// --- Profile operations ----------------------------------------------------------------

void profileBounds(NURBSProfile* self, float* min, float* max) {
  if (!(self->flags & kNurbsBoundsValid)) {
    self->umin = self->vmin = 1e30f;
    self->umax = self->vmax = -1e30f;
    for (int i = 0; i < self->pointCount; ++i) {
      float uv[2];
      uvOf(profilePoint(self, i), uv);
      self->umin = std::min(self->umin, uv[0]), self->umax = std::max(self->umax, uv[0]);
      self->vmin = std::min(self->vmin, uv[1]), self->vmax = std::max(self->vmax, uv[1]);
    }
    self->flags |= kNurbsBoundsValid;
  }
  if (min) min[0] = std::min(min[0], self->umin), min[1] = std::min(min[1], self->vmin);
  if (max) max[0] = std::max(max[0], self->umax), max[1] = std::max(max[1], self->vmax);
}

void profileSetOrder(NURBSProfile* self, int order) {
  igesAssert(order > 0 && self->order > 0 && self->knots && self->points);
  if (order == self->order) return;
  BsplineCurve c{self->knotCount, nullptr, self->pointCount, nullptr};
  c.knots = static_cast<float*>(igesMalloc(sizeof(float) * size_t(self->knotCount)));
  std::memcpy(c.knots, self->knots, sizeof(float) * size_t(self->knotCount));
  c.points = static_cast<float*>(igesMalloc(sizeof(float) * size_t(self->pointCount) * kHomogeneous));
  for (int i = 0; i < self->pointCount; ++i) {
    const float* p = profilePoint(self, i);
    float* q = c.points + size_t(i) * kHomogeneous;
    q[0] = p[0], q[1] = p[1], q[2] = 0.0f, q[3] = p[2];
  }
  bsplineSetOrder(order, c);
  igesFree(self->knots);
  igesFree(self->points);
  self->knots = c.knots;
  self->points = static_cast<float*>(igesMalloc(sizeof(float) * size_t(c.pointCount) * kProfilePoint));
  for (int i = 0; i < c.pointCount; ++i) {
    const float* q = c.points + size_t(i) * kHomogeneous;
    float* p = profilePoint(self, i);
    p[0] = q[0], p[1] = q[1], p[2] = q[3];
  }
  igesFree(c.points);
  self->knotCount = self->knotsFilled = self->knotCapacity = c.knotCount;
  self->pointCount = self->pointsFilled = self->pointCapacity = c.pointCount;
  self->order = c.knotCount - c.pointCount;
  self->flags = kNurbsSegmentForm;
}

void profileOrient(NURBSProfile* self, int sense) {
  if (!self->knots || !self->points) return;
  orientCurve(self->knotCount, self->knots, self->pointCount, self->points, sense);
  self->flags &= ~kNurbsBoundsValid;
}

void profileReverse(NURBSProfile* self) {
  if (!self->knots || !self->points) return;
  reverseCurve3(self->knotCount, self->knots, self->pointCount, self->points);
}

void profileMapAffine(NURBSProfile* self, float su, float sv, float tu, float tv) {
  for (int i = 0; i < self->pointCount; ++i) {
    float* p = profilePoint(self, i);
    p[0] = su * p[0] + tu * p[2];
    p[1] = sv * p[1] + tv * p[2];
  }
  self->flags &= ~kNurbsBoundsValid;
}

float profileSignedArea(NURBSProfile* self) {
  return self->points ? polygonOrientation(self->pointCount, self->points) : 0.0f;
}

void profileUntangle(NURBSProfile* self) {
  const int n = self->pointCount;
  if (self->order != 2 || n < 3 || !self->points || !self->knots) return;
  if (self->points[2] != 1.0f || profilePoint(self, n - 1)[2] != 1.0f) return;
  NURBSCurve* c = newNURBSCurve();
  curveAllocate(c, self->knotCount, n);
  for (int i = 0; i < self->knotCount; ++i) curvePushKnot(c, 1, self->knots[i]);
  for (int i = 0; i < n; ++i) {
    const float* p = profilePoint(self, i);
    curvePushPoint(c, p[0], p[1], 0.0f, p[2]);
  }
  curveUntangle(c);
  for (int i = 0; i < n; ++i) {
    const float* q = c->points + size_t(i) * kHomogeneous;
    float* p = profilePoint(self, i);
    p[0] = q[0], p[1] = q[1], p[2] = q[3];
  }
  igesDestroy(c);
  self->flags &= ~kNurbsBoundsValid;
}

// --- Profiles entering a surface --------------------------------------------------------

int surfAddTrimProfile(NURBSSurf* self, NURBSProfile* profile, int linkage) {
  const bool filled = profile && profile->points && profile->pointCount > 0;
  if (!filled) igesDestroy(profile);
  igesAssert(filled);
  if (self->closed > 0 && (self->closed & (kClosedU | kClosedV))) {
    igesAssert(self->orderU > 0 && self->orderV > 0 && self->knotCountU >= self->orderU &&
               self->knotCountV >= self->orderV);
    const float u0 = self->knotsU[self->orderU - 1], u1 = self->knotsU[self->knotCountU - self->orderU];
    const float v0 = self->knotsV[self->orderV - 1], v1 = self->knotsV[self->knotCountV - self->orderV];
    if (runsAlong(profile, 0, u0, u1) || runsAlong(profile, 1, v0, v1)) {
      igesDestroy(profile);
      return 0;
    }
  }
  return placeProfile(self, profile, linkage);
}

int surfAddProfileToRegion(NURBSSurf* self, int region, NURBSProfile* profile, int linkage) {
  // A structural fault frees the profile, which the surface would have owned.
  auto require = [profile](bool ok) {
    if (!ok) igesDestroy(profile);
    igesAssert(ok);
  };
  require(region >= 0 && (linkage == WR_START_NEW || linkage == WR_ADD_TO_CURRENT));
  if (region >= self->regionCount) {
    require(linkage == WR_START_NEW);
    const int n = region + 1;
    self->loopCounts = static_cast<int32_t*>(igesRealloc(self->loopCounts, sizeof(int32_t) * size_t(n)));
    self->loops = static_cast<TrimLoop**>(igesRealloc(self->loops, sizeof(TrimLoop*) * size_t(n)));
    for (int r = self->regionCount; r < n; ++r) self->loopCounts[r] = 0, self->loops[r] = nullptr;
    self->regionCount = n;
  }
  self->currentRegion = region;
  int& loops = self->loopCounts[region];
  if (loops == 0 || linkage == WR_START_NEW) {
    require(linkage == WR_START_NEW);
    self->loops[region] =
        static_cast<TrimLoop*>(igesRealloc(self->loops[region], sizeof(TrimLoop) * size_t(loops + 1)));
    self->loops[region][loops] = TrimLoop{};
    ++loops;
  }
  TrimLoop& loop = self->loops[region][loops - 1];
  require(loop.profileCount > 0 || linkage == WR_START_NEW);
  loop.profiles =
      static_cast<NURBSProfile**>(igesRealloc(loop.profiles, sizeof(NURBSProfile*) * size_t(loop.profileCount + 1)));
  loop.profiles[loop.profileCount++] = profile;
  return 1;
}

void surfMarkLoop(NURBSSurf* self, uint32_t flags) {
  const int r = self->currentRegion;
  if (r < 0 || r >= self->regionCount || self->loopCounts[r] == 0) return;
  self->loops[r][self->loopCounts[r] - 1].flags |= flags;
}

int surfAddDomainBoundary(NURBSSurf* self) {
  const Domain d = domainOf(self);
  NURBSProfile* p = newNURBSProfile();
  const float knots[] = {0, 0, 1, 2, 3, 4, 4};
  const float points[] = {d.umin, d.vmin, 1, d.umax, d.vmin, 1, d.umax, d.vmax, 1, d.umin, d.vmax, 1, d.umin, d.vmin, 1};
  profileSetAll(p, 7, knots, 5, points);
  return placeProfile(self, p, WR_START_NEW);
}

int surfAddBoundaryPath(NURBSSurf* self, const float* from, const float* to, int ccw, int linkage) {
  if (!from || !to) return surfAddDomainBoundary(self), 1;
  const Domain d = domainOf(self);
  const bool forward = ccw != 0;
  std::vector<float> path{from[0], from[1]};
  auto add = [&path](const float p[2]) { path.push_back(p[0]), path.push_back(p[1]); };
  const float gu = from[0] - to[0], gv = from[1] - to[1];
  if (gu * gu + gv * gv < kPathJoinFraction * (d.du() * d.du() + d.dv() * d.dv())) {
    if (gu == 0.0f && gv == 0.0f) return 1;
  } else {
    const int fromBits = edgeBits(d, from), toBits = edgeBits(d, to);
    if (fromBits == 0 || toBits == 0) return 0;
    const int shared = leavingEdge(fromBits & toBits, forward);
    int edge;
    if (shared && ahead(shared, forward, from, to)) {
      edge = 0;
    } else if (shared) {
      float corner[2];
      endCorner(d, shared, forward, corner);
      if (!ahead(shared, forward, corner, from)) add(corner);
      edge = nextEdge(shared, forward);
    } else {
      edge = leavingEdge(fromBits, forward);
    }
    for (int guard = 0; edge && !(edge & toBits) && guard < 4; ++guard) {
      float corner[2];
      endCorner(d, edge, forward, corner);
      add(corner);
      edge = nextEdge(edge, forward);
    }
  }
  add(to);
  return placeProfile(self, polylineProfile(path), linkage);
}

void surfLastProfileBounds(NURBSSurf* self, float* min, float* max) {
  const int r = self->currentRegion;
  if (r < 0 || r >= self->regionCount || self->loopCounts[r] == 0) return;
  const TrimLoop& loop = self->loops[r][self->loopCounts[r] - 1];
  if (loop.profileCount == 0) return;
  profileBounds(loop.profiles[loop.profileCount - 1], min, max);
}

int boundaryEdges(const NURBSSurf* self, const float p[2]) { return edgeBits(domainOf(self), p); }

// --- Regions for writing ----------------------------------------------------------------

float surfPerimeterPosition(const NURBSSurf* self, const float p[2]) {
  const Domain d = domainOf(self);
  const float tu = kEdgeFraction * d.du(), tv = kEdgeFraction * d.dv();
  const bool left = std::fabs(p[0] - d.umin) < tu, right = std::fabs(p[0] - d.umax) < tu;
  if (std::fabs(p[1] - d.vmin) < tv) return left ? 0.0f : right ? d.du() : p[0] - d.umin;
  if (right) return std::fabs(p[1] - d.vmax) < tv ? d.du() + d.dv() : d.du() + (p[1] - d.vmin);
  if (std::fabs(p[1] - d.vmax) < tv) return left ? 2 * d.du() + d.dv() : d.du() + d.dv() + (d.umax - p[0]);
  if (left) return 2 * d.du() + d.dv() + (d.vmax - p[1]);
  return -1.0f;
}

void classifyLoop(TrimLoop* loop) {
  igesAssert(loop->profileCount > 0 && loop->profiles);
  NURBSProfile* first = loop->profiles[0];
  NURBSProfile* last = loop->profiles[loop->profileCount - 1];
  igesAssert(first->pointCount > 0 && last->pointCount > 0);
  float min[2], max[2];
  emptyBox(min, max);
  profileBounds(first, min, max);
  profileBounds(last, min, max);
  uvOf(profilePoint(first, 0), loop->start);
  uvOf(profilePoint(last, last->pointCount - 1), loop->end);
  const float gu = std::fabs(loop->start[0] - loop->end[0]), gv = std::fabs(loop->start[1] - loop->end[1]);
  const bool open = gu > kLoopGapFraction * (max[0] - min[0]) || gv > kLoopGapFraction * (max[1] - min[1]);
  loop->flags = open ? loop->flags | kLoopOpen : loop->flags & ~kLoopOpen;
  loop->flags &= ~kLoopClockwise;
  if (!open) {
    float sum = 0.0f;
    for (int k = 0; k < loop->profileCount; ++k) {
      NURBSProfile* p = loop->profiles[k];
      for (int i = 0; i + 1 < p->pointCount; ++i) {
        float a[2], b[2];
        uvOf(profilePoint(p, i), a);
        uvOf(profilePoint(p, i + 1), b);
        sum += (a[0] - loop->start[0]) * (b[1] - loop->start[1]) - (a[1] - loop->start[1]) * (b[0] - loop->start[0]);
      }
    }
    if (sum < 0.0f) loop->flags |= kLoopClockwise;
  }
  if (open || (gu == 0.0f && gv == 0.0f)) {
    loop->flags |= kLoopClosed;
    return;
  }
  emptyBox(min, max);
  for (int k = 0; k < loop->profileCount; ++k) profileBounds(loop->profiles[k], min, max);
  if (gu < kLoopGapFraction * (max[0] - min[0]) && gv < kLoopGapFraction * (max[1] - min[1])) {
    float* p = profilePoint(last, last->pointCount - 1);
    p[0] = loop->start[0] * p[2], p[1] = loop->start[1] * p[2];
    last->flags &= ~kNurbsBoundsValid;
    loop->end[0] = loop->start[0], loop->end[1] = loop->start[1];
    loop->flags |= kLoopClosed;
  } else {
    loop->flags &= ~kLoopClosed;
  }
}

namespace {

// The loop records taken out of the surface while its regions are rebuilt.
// A loop's profiles go to the surface when the loop is emitted; whatever
// an error exit leaves behind is released here, each profile once.
struct TakenLoops {
  std::vector<TrimLoop> loops;
  std::vector<char> moved;
  ~TakenLoops() {
    for (size_t i = 0; i < loops.size(); ++i) freeLoop(loops[i], !moved[i]);
  }
};

struct OpenLoop {
  int index;
  float startPosition, endPosition;
};

void takeOut(NURBSSurf* s, TakenLoops& taken) {
  taken.loops.assign(s->loops[0], s->loops[0] + s->loopCounts[0]);
  taken.moved.assign(taken.loops.size(), 0);
  igesFree(s->loops[0]);
  igesFree(s->loops);
  igesFree(s->loopCounts);
  s->loops = nullptr, s->loopCounts = nullptr;
  s->regionCount = 0, s->currentRegion = 0;
}

// Emits a loop's profiles into region r; the first profile of a region
// starts its loop.
void emitLoop(NURBSSurf* s, int r, TakenLoops& taken, int index, bool startsRegion, float min[2], float max[2]) {
  TrimLoop& loop = taken.loops[size_t(index)];
  taken.moved[size_t(index)] = 1;
  for (int k = 0; k < loop.profileCount; ++k) {
    NURBSProfile* p = loop.profiles[k];
    profileBounds(p, min, max);
    surfAddProfileToRegion(s, r, p, startsRegion && k == 0 ? WR_START_NEW : WR_ADD_TO_CURRENT);
  }
}

void joinAlongBoundary(NURBSSurf* s, const float from[2], const float to[2], float min[2], float max[2]) {
  igesAssert(surfAddBoundaryPath(s, from, to, 1, WR_ADD_TO_CURRENT) == 1);
  surfLastProfileBounds(s, min, max);
}

// The range of a loop's profiles along one axis.
void loopRange(TrimLoop& loop, int axis, float& lo, float& hi) {
  float min[2], max[2];
  emptyBox(min, max);
  for (int k = 0; k < loop.profileCount; ++k) profileBounds(loop.profiles[k], min, max);
  lo = min[axis], hi = max[axis];
}

// The whole periods by which a loop starting at lo moves so that it
// starts in [a, a + period), within tol.
float periodsToDomain(float lo, float a, float period, float tol) {
  return -std::floor((lo - a + tol) / period) * period;
}

// The middle of the widest stretch of the period [a, a + period) that no
// range covers (ranges start in it and may run past its end), or NaN when
// they cover all of it.
float middleOfWidestGap(std::vector<std::array<float, 2>> ranges, float a, float period) {
  std::sort(ranges.begin(), ranges.end());
  float bestWidth = 0.0f, best = std::nanf("");
  float covered = ranges.front()[1];
  auto consider = [&](float from, float to) {
    if (to - from > bestWidth) bestWidth = to - from, best = 0.5f * (from + to);
  };
  for (size_t k = 1; k < ranges.size(); ++k) {
    consider(covered, ranges[k][0]);
    covered = std::max(covered, ranges[k][1]);
  }
  consider(covered, ranges.front()[0] + period);
  if (std::isnan(best)) return best;
  return best >= a + period ? best - period : best;
}

// Closed loops of a surface closed along an axis may lie a period off or
// run across the seam (the ends of the range, one curve of the surface):
// each loop moves by whole periods into the domain, and when one still
// crosses the seam the surface starts elsewhere (bsplineSurfaceRotateClosed)
// in the middle of the widest stretch no loop covers, so that every loop
// lies inside the domain the surface is written over.  Loops longer than a
// period stay as they are.
void fitLoopsIntoClosedDomain(NURBSSurf* s) {
  const int closed = surfClosed(s);
  TrimLoop* loops = s->loops[0];
  const int count = s->loopCounts[0];
  for (int axis = 0; axis < 2; ++axis) {
    if (!(closed & (axis == 0 ? kClosedU : kClosedV))) continue;
    Domain d = domainOf(s);
    const float a = axis == 0 ? d.umin : d.vmin, period = axis == 0 ? d.du() : d.dv();
    const float tol = kEdgeFraction * period;
    if (!(period > 0.0f)) continue;
    std::vector<std::array<float, 2>> ranges;
    bool crossing = false, wraps = false;
    for (int l = 0; l < count; ++l) {
      float lo, hi;
      loopRange(loops[l], axis, lo, hi);
      wraps |= !(hi - lo <= period + tol);
      const float shift = periodsToDomain(lo, a, period, tol);
      crossing |= hi + shift > a + period + tol;
      ranges.push_back({lo + shift, hi + shift});
    }
    if (wraps) continue;
    float start = a;
    if (crossing) {
      const float middle = middleOfWidestGap(ranges, a, period);
      BsplineSurface view = surfView(s);
      if (std::isnan(middle) || !bsplineSurfaceRotateClosed(axis == 1, middle, view)) continue;
      surfAdopt(s, view);
      d = domainOf(s);
      start = axis == 0 ? d.umin : d.vmin;
    }
    for (int l = 0; l < count; ++l) {
      float lo, hi;
      loopRange(loops[l], axis, lo, hi);
      const float shift = periodsToDomain(lo, start, period, tol);
      if (shift == 0.0f) continue;
      for (int k = 0; k < loops[l].profileCount; ++k)
        profileMapAffine(loops[l].profiles[k], 1, 1, axis == 0 ? shift : 0.0f, axis == 1 ? shift : 0.0f);
      loops[l].start[axis] += shift, loops[l].end[axis] += shift;
    }
  }
}

}  // namespace

int surfPrepareRegions(NURBSSurf* self) {
  if (self->regionCount == 0) return 1;
  igesAssert(!(self->flags & kSurfRegionsPrepared));
  self->flags |= kSurfRegionsPrepared;
  igesAssert(self->regionCount == 1);
  const int count = self->loopCounts[0];
  bool anyOpen = false, anyOuter = false;
  for (int l = 0; l < count; ++l) {
    TrimLoop* loop = &self->loops[0][l];
    classifyLoop(loop);
    anyOpen |= (loop->flags & kLoopOpen) != 0;
    anyOuter |= !(loop->flags & (kLoopOpen | kLoopClockwise));
  }
  if (!anyOpen) {
    fitLoopsIntoClosedDomain(self);
    if (!anyOuter) surfAddDomainBoundary(self);
    return 1;
  }
  // Everything that can refuse the loops is decided before they leave the
  // surface: a refusal leaves the surface as it was.
  if (anyOuter) return 0;
  std::vector<OpenLoop> open;
  std::vector<int> holes;
  for (int l = 0; l < count; ++l) {
    const TrimLoop& loop = self->loops[0][l];
    if (!(loop.flags & kLoopOpen)) {
      holes.push_back(l);
      continue;
    }
    const OpenLoop o{l, surfPerimeterPosition(self, loop.start), surfPerimeterPosition(self, loop.end)};
    igesAssert(o.startPosition >= 0.0f && o.endPosition >= 0.0f);
    open.push_back(o);
  }
  std::stable_sort(open.begin(), open.end(),
                   [](const OpenLoop& a, const OpenLoop& b) { return a.startPosition < b.startPosition; });
  TakenLoops taken;
  takeOut(self, taken);
  for (int r = 0; !open.empty(); ++r) {
    float min[2], max[2];
    emptyBox(min, max);
    size_t current = 0;
    emitLoop(self, r, taken, open[current].index, true, min, max);
    for (;;) {
      const TrimLoop& at = taken.loops[size_t(open[current].index)];
      size_t next = 0;
      for (size_t k = 0; k < open.size(); ++k)
        if (open[k].startPosition >= open[current].endPosition) {
          next = k;
          break;
        }
      const TrimLoop& to = taken.loops[size_t(open[next].index)];
      joinAlongBoundary(self, at.end, to.start, min, max);
      if (taken.moved[size_t(open[next].index)]) break;
      emitLoop(self, r, taken, open[next].index, false, min, max);
      current = next;
    }
    open.erase(std::remove_if(open.begin(), open.end(), [&](const OpenLoop& o) { return taken.moved[size_t(o.index)]; }),
               open.end());
    for (size_t h = 0; h < holes.size();) {
      float lo[2], hi[2];
      emptyBox(lo, hi);
      const TrimLoop& hole = taken.loops[size_t(holes[h])];
      for (int k = 0; k < hole.profileCount; ++k) profileBounds(hole.profiles[k], lo, hi);
      const float cu = 0.5f * (lo[0] + hi[0]), cv = 0.5f * (lo[1] + hi[1]);
      if (cu > min[0] && cu < max[0] && cv > min[1] && cv < max[1]) {
        emitLoop(self, r, taken, holes[h], true, min, max);
        holes.erase(holes.begin() + long(h));
      } else {
        ++h;
      }
    }
  }
  igesAssert(holes.empty());
  return 1;
}

void surfReleaseRegions(NURBSSurf* self) {
  for (int r = 0; r < self->regionCount; ++r) {
    for (int l = 0; l < self->loopCounts[r]; ++l) freeLoop(self->loops[r][l], true);
    igesFree(self->loops[r]);
  }
  igesFree(self->loops);
  igesFree(self->loopCounts);
  self->loops = nullptr, self->loopCounts = nullptr;
  self->regionCount = 0, self->currentRegion = 0;
}

void surfCloneRegions(const NURBSSurf* from, NURBSSurf* to) {
  to->regionCount = 0, to->loopCounts = nullptr, to->loops = nullptr;
  if (from->regionCount == 0) return;
  const size_t n = size_t(from->regionCount);
  to->loopCounts = static_cast<int32_t*>(igesCalloc(n, sizeof(int32_t)));
  to->loops = static_cast<TrimLoop**>(igesCalloc(n, sizeof(TrimLoop*)));
  to->regionCount = from->regionCount;
  for (size_t r = 0; r < n; ++r) {
    const int loops = from->loopCounts[r];
    to->loops[r] = static_cast<TrimLoop*>(igesCalloc(size_t(loops ? loops : 1), sizeof(TrimLoop)));
    to->loopCounts[r] = loops;
    for (int l = 0; l < loops; ++l) {
      const TrimLoop& a = from->loops[r][l];
      TrimLoop& b = to->loops[r][l];
      b = a;
      b.profiles = static_cast<NURBSProfile**>(igesCalloc(size_t(a.profileCount ? a.profileCount : 1), sizeof(void*)));
      for (int k = 0; k < a.profileCount; ++k) b.profiles[k] = igesCloneAs(*a.profiles[k]);
    }
  }
}

}  // namespace iges
