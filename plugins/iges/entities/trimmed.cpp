// Boundaries, curves on surfaces, bounded and trimmed surfaces.
//
// Loops reach the surface in two ways.  A curve in the parameter plane
// becomes a profile directly: a gap between its ends is closed by moving
// its end when the gap is negligible, else by a path along the domain
// boundary (an open loop running from edge to edge), and the profile is
// turned counter-clockwise for the outer loop, clockwise for the others;
// a loop closed by a path keeps its direction, or the path and the curve
// would no longer meet.  A model-space loop (a boundary, or a curve on the
// surface given only in model space) is closed, mapped onto the surface
// (surfAddBoundaryLoop) and turned the same way; a bounded surface's
// boundaries are then turned again by their nesting, which the order of
// their curves does not tell.
//
// A trimmed surface's parameter-plane curves live in the plane of the
// surface's own parameters: the trimmed surface's matrix places the
// surface in model space and does not reach them (only a curve's own
// matrix does).
#include "iges/entities/trimmed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "iges/entities/built_curves.h"
#include "iges/entities/entity_layout.h"
#include "iges/entities/surfaces.h"
#include "iges/iges_file.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_boundary.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_profile.h"
#include "iges/nurbs/nurbs_surf.h"
#include "iges/nurbs/nurbs_trim.h"
#include "sgbridge/writer.h"

namespace iges {

namespace {

EntityClass gBoundaryClass, gCurveOnSurfaceClass, gBoundedSurfaceClass, gTrimmedSurfaceClass;
Boundary gBoundaryPrototype;
CurveOnSurface gCurveOnSurfacePrototype;
BoundedSurface gBoundedSurfacePrototype;
TrimmedSurface gTrimmedSurfacePrototype;

using CurvePtr = OwnedObject<NURBSCurve>;
using SurfPtr = OwnedObject<NURBSSurf>;
using ProfilePtr = OwnedObject<NURBSProfile>;

// Loop senses handed to profileOrient; 0 leaves a loop as it runs.
constexpr int kCounterClockwise = 1, kClockwise = -1, kAsItRuns = 0;
// A patch over a plane reaches this fraction of its loops' box beyond it on
// every side.
constexpr float kPatchMargin = 8;
constexpr float kNoBox = 1e30f;

std::string lineOf(const Entity* e) { return std::to_string(e->directoryPointer); }

bool isOfType(const Entity* e, int type) { return e && entityClass(e).typeNumber == type; }

// The curve (surface) an entity makes, one reference deeper than the
// referrer's (the depth guard counts it).
CurvePtr curveThrough(const Entity* referrer, const char* what, Entity* e, const float m[16]) {
  const ReferenceStep step(referrer, what);
  return CurvePtr(static_cast<NURBSCurve*>(makeCurve(e, m)));
}
SurfPtr surfaceThrough(const Entity* referrer, Entity* e, const float m[16], int flip) {
  const ReferenceStep step(referrer, "Surface");
  return SurfPtr(static_cast<NURBSSurf*>(makeSurface(e, m, flip)));
}

// Message 1021: the curve entity could not be made, it is left out.
void reportCurveNotMade(const Entity* curve) { reportEntity(kMsgCurveNotMade, curve, curve->name); }

// ---- Boundary -------------------------------------------------------------

IgesObject* boundaryMakeCurve(Entity* self, const float parentMatrix[16]) {
  auto* b = static_cast<Boundary*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  if (b->nrCurves <= 0 || !b->curves) return nullptr;
  std::vector<CurvePtr> members;
  for (int i = 0; i < b->nrCurves; ++i) {
    const BoundaryCurve& record = b->curves[i];
    // A bounded surface reads a member without it from its parameter-plane
    // curves; here it is missing.
    if (record.curve == 0) missingReference(self, "Model-space curve");
    Entity* member = referencedEntity(record.curve);
    if (!member) missingReference(self, "Subfigure");
    CurvePtr c = curveThrough(self, "Subfigure", member, m);
    if (!c) return nullptr;
    if (record.reverse == kReversedCurve) curveReverse(c.get());
    if (!curveClampEnds(c.get())) return nullptr;
    members.push_back(std::move(c));
  }
  CurvePtr joined(joinCurves(self, members, &b->joinReported));
  // One parameter unit per span beyond the first; a single Bezier segment
  // (no span beyond it) keeps a unit range, since an empty one cannot be
  // mapped onto.
  const int spans = joined->pointCount - joined->order;
  curveReparametrize(joined.get(), 0.0f, float(spans > 0 ? spans : 1));
  return joined.release();
}

// ---- Curve on a surface ---------------------------------------------------

int curveOnSurfaceConvert(Entity* self, const float parentMatrix[16], int hierarchyMode,
                          const DisplayAttributes* parent, int flip) {
  const auto* c = static_cast<CurveOnSurface*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  DisplayAttributes a;
  if (getAttributes(self, &a, hierarchyMode, parent)) return 1;
  flip = turnedFlip(self, flip);
  if (c->curve == 0) return 1;
  Entity* curve = referencedEntity(c->curve);
  if (!curve) missingReference(self, "Subfigure");
  const ReferenceStep step(self, "Subfigure");
  return convertEntity(curve, m, self->hierarchy, &a, flip);
}

// ---- Loops given in model space -------------------------------------------

// The profile of a loop made of one profile whose ends meet, or null.
NURBSProfile* closedLoop(const TrimLoop& loop) {
  if (loop.profileCount != 1) return nullptr;
  NURBSProfile* p = loop.profiles[0];
  const float* a = p->points;
  const float* b = p->points + size_t(p->pointCount - 1) * kProfilePoint;
  return a[0] / a[2] == b[0] / b[2] && a[1] / a[2] == b[1] / b[2] ? p : nullptr;
}

// The loop closed (1508 when its ends lie apart by more than the closing
// fraction of its extent: the end moves onto the start), mapped onto the
// surface (1507 when it cannot be) and, unless sense is kAsItRuns, turned to
// sense: every closed loop it became, or before it is cut at the seams.
// Knots that decrease end the import (1023).
void addModelLoop(NURBSSurf* s, NURBSCurve* loop, const Entity* loopEntity, const Entity* owner, int sense) {
  if (!knotsNonDecreasing(loop->knotCount, loop->knots)) {
    reportEntity(kMsgKnotsDecrease, loopEntity, loopEntity->name);
    igesErrorExit(kExitMalformed);
  }
  float first[3], last[3];
  const int n = loop->pointCount;
  cartesianPoint(loop->points, first);
  cartesianPoint(loop->points + size_t(n - 1) * kHomogeneous, last);
  if (std::hypot(first[0] - last[0], first[1] - last[1], first[2] - last[2]) >
      kNurbsClosedDistance * curveExtent(loop)) {
    igesMessage(kMsgLoopNotClosed, {loopEntity->name, owner->name, pathOfFile(), lineOf(owner)});
    float* end = loop->points + size_t(n - 1) * kHomogeneous;
    for (int k = 0; k < 3; ++k) end[k] = first[k] * end[3];
    loop->flags |= kNurbsClosed;
    igesFree(loop->samplePoints);
    loop->samplePoints = nullptr;
  }
  const int region = s->regionCount > 0 ? s->currentRegion : 0;
  const int before = s->regionCount > 0 ? s->loopCounts[region] : 0;
  if (!surfAddBoundaryLoop(s, loop, sense)) {
    igesMessage(kMsgBoundaryNotAdded, {loopEntity->name, owner->name, pathOfFile(), lineOf(owner)});
    return;
  }
  if (sense == kAsItRuns || s->regionCount <= region) return;
  // A loop cut at a seam arrives as open pieces, which the regions close
  // along the domain boundary in their own direction.
  for (int l = before; l < s->loopCounts[region]; ++l)
    if (NURBSProfile* p = closedLoop(s->loops[region][l])) profileOrient(p, sense);
}

// Whether (u, v) lies inside the control polygon of a closed profile
// (crossings of a ray towards +u).
bool insideProfile(const NURBSProfile* p, float u, float v) {
  bool inside = false;
  for (int k = 0, j = p->pointCount - 1; k < p->pointCount; j = k++) {
    const float* a = p->points + size_t(k) * kProfilePoint;
    const float* b = p->points + size_t(j) * kProfilePoint;
    const float au = a[0] / a[2], av = a[1] / a[2], bu = b[0] / b[2], bv = b[1] / b[2];
    if ((av > v) != (bv > v) && u < au + (bu - au) * (v - av) / (bv - av)) inside = !inside;
  }
  return inside;
}

// A bounded surface's boundaries say by their nesting, not by the order of
// their curves, which side is the face: a closed loop inside an even number
// of the others bounds it from outside and turns counter-clockwise, one
// inside an odd number is a hole and turns clockwise (the regions keep the
// left of every loop, so a lone outer loop listed clockwise would keep the
// rest of the surface).  Loops cut at a seam keep their direction.
void orientByNesting(NURBSSurf* s) {
  if (s->regionCount <= 0) return;
  std::vector<NURBSProfile*> closed;
  for (int l = 0; l < s->loopCounts[s->currentRegion]; ++l)
    if (NURBSProfile* p = closedLoop(s->loops[s->currentRegion][l])) closed.push_back(p);
  std::vector<int> depth(closed.size(), 0);
  for (size_t k = 0; k < closed.size(); ++k) {
    const float* on = closed[k]->points;
    for (size_t j = 0; j < closed.size(); ++j)
      if (j != k && insideProfile(closed[j], on[0] / on[2], on[1] / on[2])) ++depth[k];
  }
  for (size_t k = 0; k < closed.size(); ++k) profileOrient(closed[k], depth[k] % 2 ? kClockwise : kCounterClockwise);
}

// ---- Patches over planes -------------------------------------------------------

// In place of a plane, which has no parameter plane: a flat bilinear patch
// over the box of the loops' curves in the plane's frame, one eighth of the
// box wider on every side.  The plane is carried into model space by its
// own composed matrix (its normal and distance through the inverse's
// transpose); the flip (after the plane's own turn-normal) swaps u and v,
// which turns the patch's normal.  Null when the loops span no box, or
// after 1019 when the plane's placement is singular or the carried plane
// has no normal.
NURBSSurf* boundedPlanePatch(Entity* plane, const float m[16], int flip, const std::vector<NURBSCurve*>& curves) {
  const auto* p = static_cast<Plane*>(plane);
  float placed[kMatrixSize], inverse[kMatrixSize];
  composeMatrix(plane, placed, m);
  // A placement that flattens space has no plane to carry.
  if (!mat4InvertRegular(placed, inverse)) {
    reportEntity(kMsgDegenerate, plane, nullptr);
    return nullptr;
  }
  const float own[4] = {p->perpend[0], p->perpend[1], p->perpend[2], -p->dist};
  float carried[4];
  for (int j = 0; j < 4; ++j) {
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += double(own[i]) * inverse[i * 4 + j];
    carried[j] = float(sum);
  }
  const float length = std::hypot(carried[0], carried[1], carried[2]);
  float toLocal[kMatrixSize], toWorld[kMatrixSize];
  // The carried plane n x = D lies D / |n| along its unit normal.
  if (!(length > 0 && std::isfinite(length)) || !std::isfinite(carried[3]) ||
      !frameFromNormal(carried, carried[3] / length, toLocal, toWorld)) {
    reportEntity(kMsgDegenerate, plane, nullptr);
    return nullptr;
  }
  float lo[2] = {kNoBox, kNoBox}, hi[2] = {-kNoBox, -kNoBox};
  for (NURBSCurve* c : curves)
    for (int k = 0; k < c->pointCount; ++k) {
      float world[3], local[3];
      cartesianPoint(c->points + size_t(k) * kHomogeneous, world);
      mat4TransformPoint(local, toLocal, world);
      for (int a = 0; a < 2; ++a) lo[a] = std::min(lo[a], local[a]), hi[a] = std::max(hi[a], local[a]);
    }
  if (!(lo[0] < hi[0] && lo[1] < hi[1])) return nullptr;
  for (int a = 0; a < 2; ++a) {
    const float margin = (hi[a] - lo[a]) / kPatchMargin;
    lo[a] -= margin, hi[a] += margin;
  }
  SurfPtr s(newNURBSSurf());
  surfAllocate(s.get(), 4, 4, 2, 2);
  for (float knot : {0.0f, 1.0f}) {
    surfPushKnotU(s.get(), 2, knot);
    surfPushKnotV(s.get(), 2, knot);
  }
  const bool swapped = turnedFlip(plane, flip) != 0;
  surfPushPoint(s.get(), lo[0], lo[1], 0.0f, 1.0f);
  if (swapped) surfPushPoint(s.get(), lo[0], hi[1], 0.0f, 1.0f), surfPushPoint(s.get(), hi[0], lo[1], 0.0f, 1.0f);
  else surfPushPoint(s.get(), hi[0], lo[1], 0.0f, 1.0f), surfPushPoint(s.get(), lo[0], hi[1], 0.0f, 1.0f);
  surfPushPoint(s.get(), hi[0], hi[1], 0.0f, 1.0f);
  surfFinish(s.get(), toWorld);
  return s.release();
}

// ---- Bounded surface --------------------------------------------------------

bool offTheDomain(const NURBSSurf* s, const NURBSCurve* c);
void addParameterLoop(const Entity* self, NURBSSurf* s, const Entity* b, const CurvePtr& c, int index);

struct MadeBoundary {
  Entity* boundary;
  CurvePtr curve;
  bool inParameterPlane;
};

// Whether every member of a boundary has its parameter-plane curves.
bool hasParameterCurves(const Boundary* b) {
  if (b->nrCurves <= 0 || !b->curves) return false;
  for (int i = 0; i < b->nrCurves; ++i) {
    const BoundaryCurve& record = b->curves[i];
    if (record.nrParamCurves <= 0 || !record.paramCurve) return false;
    for (int j = 0; j < record.nrParamCurves; ++j)
      if (record.paramCurve[j] == 0) return false;
  }
  return true;
}

using Chain = std::vector<CurvePtr>;

void reverseChain(Chain& chain) {
  std::reverse(chain.begin(), chain.end());
  for (CurvePtr& c : chain) curveReverse(c.get());
}

// The first (end 0) or last (end 1) point of a chain.
std::array<float, 3> chainEnd(const Chain& chain, int end) {
  const NURBSCurve* c = end ? chain.back().get() : chain.front().get();
  std::array<float, 3> p;
  cartesianPoint(c->points + (end ? size_t(c->pointCount - 1) * kHomogeneous : 0), p.data());
  return p;
}

float apart(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The members' chains turned to run on from one another: writers differ
// on whether a member's reversal turns its parameter-plane curves too, so
// each chain runs the way that starts where the one before it ends (the
// first, the way that ends where the second meets it).
void runOn(std::vector<Chain>& chains) {
  if (chains.size() < 2) return;
  const auto nearest = [](const std::array<float, 3>& p, const Chain& next) {
    return std::min(apart(p, chainEnd(next, 0)), apart(p, chainEnd(next, 1)));
  };
  if (nearest(chainEnd(chains[0], 0), chains[1]) < nearest(chainEnd(chains[0], 1), chains[1])) reverseChain(chains[0]);
  for (size_t i = 1; i < chains.size(); ++i) {
    const std::array<float, 3> from = chainEnd(chains[i - 1], 1);
    if (apart(from, chainEnd(chains[i], 1)) < apart(from, chainEnd(chains[i], 0))) reverseChain(chains[i]);
  }
}

// A boundary's loop in the surface's parameter plane: the parameter-plane
// curves of its members joined in order, each made in its own placement (as
// a trimmed surface's are), turned with its member and then to run on
// from the member before.  Null after 1021 when one cannot be made.
CurvePtr parameterLoopOf(Boundary* b) {
  float identity[kMatrixSize];
  wrUnit(identity);
  std::vector<Chain> chains;
  for (int i = 0; i < b->nrCurves; ++i) {
    const BoundaryCurve& record = b->curves[i];
    Chain chain;
    for (int j = 0; j < record.nrParamCurves; ++j) {
      Entity* e = referencedEntity(record.paramCurve[j]);
      if (!e) missingReference(b, "Parameter-plane curve");
      float own[kMatrixSize];
      composeMatrix(e, own, identity);
      CurvePtr c = curveThrough(b, "Parameter-plane curve", e, own);
      if (!c) {
        reportCurveNotMade(e);
        return nullptr;
      }
      if (!curveClampEnds(c.get())) return nullptr;
      chain.push_back(std::move(c));
    }
    if (record.reverse == kReversedCurve) reverseChain(chain);
    chains.push_back(std::move(chain));
  }
  runOn(chains);
  std::vector<CurvePtr> members;
  for (Chain& chain : chains)
    for (CurvePtr& c : chain) members.push_back(std::move(c));
  return CurvePtr(joinCurves(b, members, &b->joinReported));
}

// Pairs of control-polygon legs whose x ranges overlap that crossesItself
// tests, per leg, before it leaves the answer at no.
constexpr size_t kSweptPairsPerLeg = 64;

// Whether a loop's control polygon (the loop itself where it is made of
// lines) crosses itself: a sweep along u over the legs' boxes, stopping at
// the first proper crossing or after its share of pairs.  The mesher keeps
// such a loop's regions by parity, meeting every crossing, which for a
// loop folded many times over is more than it may take; the same boundary
// mapped from its model-space curves is met without them.
bool crossesItself(const NURBSCurve* c) {
  struct Leg {
    double au, av, bu, bv, u0, u1, v0, v1;
  };
  std::vector<Leg> legs;
  for (int k = 0; k + 1 < c->pointCount; ++k) {
    const float* a = c->points + size_t(k) * kHomogeneous;
    const float* b = a + kHomogeneous;
    if (!(a[3] > 0) || !(b[3] > 0)) return false;
    const double au = a[0] / a[3], av = a[1] / a[3], bu = b[0] / b[3], bv = b[1] / b[3];
    legs.push_back({au, av, bu, bv, std::min(au, bu), std::max(au, bu), std::min(av, bv), std::max(av, bv)});
  }
  std::sort(legs.begin(), legs.end(), [](const Leg& p, const Leg& q) { return p.u0 < q.u0; });
  const auto side = [](double pu, double pv, double qu, double qv, double ru, double rv) {
    const double d = (qu - pu) * (rv - pv) - (qv - pv) * (ru - pu);
    return d > 0 ? 1 : d < 0 ? -1 : 0;
  };
  const auto cross = [&side](const Leg& p, const Leg& q) {
    return side(p.au, p.av, p.bu, p.bv, q.au, q.av) * side(p.au, p.av, p.bu, p.bv, q.bu, q.bv) < 0 &&
           side(q.au, q.av, q.bu, q.bv, p.au, p.av) * side(q.au, q.av, q.bu, q.bv, p.bu, p.bv) < 0;
  };
  const size_t bound = kSweptPairsPerLeg * legs.size();
  size_t pairs = 0;
  std::vector<const Leg*> open;
  for (const Leg& e : legs) {
    open.erase(std::remove_if(open.begin(), open.end(), [&e](const Leg* o) { return o->u1 < e.u0; }), open.end());
    for (const Leg* o : open) {
      if (++pairs > bound) return false;
      if (o->v1 >= e.v0 && e.v1 >= o->v0 && cross(*o, e)) return true;
    }
    open.push_back(&e);
  }
  return false;
}

// The boundaries' loops, in order: a pointer of 0 is skipped, one to
// anything but a boundary reported (1015) and skipped, a boundary that
// cannot be made reported (1021) and skipped.  On a surface s, a boundary
// whose members all have parameter-plane curves is drawn from them, as a
// trimmed surface's curves are (its model-space curves, mapped onto s,
// lose what runs over a pole or along a collapsed edge), unless they lie
// off the domain or cross themselves where model-space curves are given;
// otherwise (and over a plane, which has no parameter plane) from its
// model-space curves.
std::vector<MadeBoundary> makeBoundaries(BoundedSurface* self, const float m[16], const NURBSSurf* s) {
  std::vector<MadeBoundary> out;
  for (int i = 0; i < self->nrBoundaries && self->boundary; ++i) {
    if (self->boundary[i] == 0) continue;
    Entity* b = referencedEntity(self->boundary[i]);
    if (!isOfType(b, kBoundaryType)) {
      reportEntity(kMsgWrongEntity, self, "Boundary");
      continue;
    }
    auto* boundary = static_cast<Boundary*>(b);
    if (s && hasParameterCurves(boundary)) {
      const ReferenceStep step(self, "Boundary");
      CurvePtr p = parameterLoopOf(boundary);
      const bool modelCurves = std::all_of(boundary->curves, boundary->curves + boundary->nrCurves,
                                           [](const BoundaryCurve& r) { return r.curve != 0; });
      if (p && (!modelCurves || (!offTheDomain(s, p.get()) && !crossesItself(p.get())))) {
        out.push_back({b, std::move(p), true});
        continue;
      }
      if (!p && !modelCurves) continue;
    }
    CurvePtr c = curveThrough(self, "Boundary", b, m);
    if (!c) {
      reportCurveNotMade(b);
      continue;
    }
    out.push_back({b, std::move(c), false});
  }
  return out;
}

IgesObject* boundedSurfaceMakeSurface(Entity* self, const float parentMatrix[16], int flip) {
  auto* b = static_cast<BoundedSurface*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  flip = turnedFlip(self, flip);
  if (b->surface == 0) return nullptr;
  Entity* base = referencedEntity(b->surface);
  if (!base) missingReference(self, "Surface");
  SurfPtr s = surfaceThrough(self, base, m, flip);
  std::vector<MadeBoundary> boundaries;
  if (!s && isOfType(base, kPlaneType)) {
    boundaries = makeBoundaries(b, m, nullptr);
    std::vector<NURBSCurve*> curves;
    for (const MadeBoundary& made : boundaries) curves.push_back(made.curve.get());
    s.reset(boundedPlanePatch(base, m, flip, curves));
  } else if (s) {
    boundaries = makeBoundaries(b, m, s.get());
  }
  if (!s) {
    reportEntity(kMsgSurfaceNotMade, self, base->name);
    return nullptr;
  }
  // A loop cut at a seam takes the side of the first boundary's (the
  // outer, as writers list them) or a hole's; whole loops go by nesting.
  for (size_t i = 0; i < boundaries.size(); ++i) {
    const MadeBoundary& made = boundaries[i];
    if (made.inParameterPlane) addParameterLoop(self, s.get(), made.boundary, made.curve, int(i));
    else addModelLoop(s.get(), made.curve.get(), made.boundary, self, i == 0 ? kCounterClockwise : kClockwise);
  }
  orientByNesting(s.get());
  return s.release();
}

// writeSurfaceEntity, with message 1509 when the surface cannot be
// written (its loops do not make regions): then nothing was written.
int boundedSurfaceConvert(Entity* self, const float parentMatrix[16], int hierarchyMode,
                          const DisplayAttributes* parent, int flip) {
  DisplayAttributes a;
  if (getAttributes(self, &a, hierarchyMode, parent)) return 1;
  const SurfPtr s(static_cast<NURBSSurf*>(makeSurface(self, parentMatrix, flip)));
  if (!s) return 1;
  if (surfWrite(s.get(), entityClass(self).name, self->name, a.colour)) return 0;
  reportEntity(kMsgSurfaceNotMade, self, self->name);
  return 1;
}

// ---- Trimmed surface --------------------------------------------------------

// The curve on the surface at list index i, or null: a pointer of 0 is
// skipped, one to anything but a curve on a surface reported (1015).
CurveOnSurface* curveOnSurfaceAt(TrimmedSurface* self, int i) {
  if (self->curves[i] == 0) return nullptr;
  Entity* e = referencedEntity(self->curves[i]);
  if (isOfType(e, kCurveOnSurfaceType)) return static_cast<CurveOnSurface*>(e);
  reportEntity(kMsgWrongEntity, self, "Curve on Surface");
  return nullptr;
}

// The curve on the surface's model-space curve, placed by the trimmed
// surface's matrix m; null without one, or after 1021 when it cannot be
// made.
CurvePtr modelCurveOf(TrimmedSurface* self, CurveOnSurface* c, const float m[16]) {
  if (c->curve == 0) return nullptr;
  Entity* curve = referencedEntity(c->curve);
  if (!curve) missingReference(c, "Subfigure");
  float placed[kMatrixSize];
  composeMatrix(c, placed, m);
  CurvePtr made = curveThrough(self, "Curve on Surface", curve, placed);
  if (!made) reportCurveNotMade(curve);
  return made;
}

// The parameter-plane curve b of a curve on the surface, made in its own
// placement; null after 1021 when it cannot be made.
CurvePtr parameterCurveOf(TrimmedSurface* self, Entity* b) {
  float identity[kMatrixSize], own[kMatrixSize];
  wrUnit(identity);
  composeMatrix(b, own, identity);
  CurvePtr c = curveThrough(self, "Curve on Surface", b, own);
  if (!c) reportCurveNotMade(b);
  return c;
}

// Whether a parameter-plane curve lies wholly off the surface's parameter
// domain, its control polygon (which holds the curve, all weights being
// positive) clear of the knot range on some side.  Some writers put the
// model-space curve in both places: taken as a parameter-plane curve, it
// trims the whole surface away.
bool offTheDomain(const NURBSSurf* s, const NURBSCurve* c) {
  if (s->knotCountU < 2 * s->orderU || s->knotCountV < 2 * s->orderV || c->pointCount <= 0) return false;
  const float domain[2][2] = {{s->knotsU[s->orderU - 1], s->knotsU[s->knotCountU - s->orderU]},
                              {s->knotsV[s->orderV - 1], s->knotsV[s->knotCountV - s->orderV]}};
  float lo[2] = {kNoBox, kNoBox}, hi[2] = {-kNoBox, -kNoBox};
  for (int i = 0; i < c->pointCount; ++i) {
    const float* p = c->points + size_t(i) * kHomogeneous;
    if (!(p[3] > 0)) return false;
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::min(lo[k], p[k] / p[3]);
      hi[k] = std::max(hi[k], p[k] / p[3]);
    }
  }
  for (int k = 0; k < 2; ++k)
    if (hi[k] < domain[k][0] || lo[k] > domain[k][1]) return true;
  return false;
}

// The parameter-plane curve c (of entity b) as a profile of s, its ends
// joined; index 0 is the outer loop of owner self.
void addParameterLoop(const Entity* self, NURBSSurf* s, const Entity* b, const CurvePtr& c, int index) {
  ProfilePtr q(curveToProfile(c.get()));
  float* first = q->points;
  float* last = q->points + size_t(q->pointCount - 1) * kProfilePoint;
  const float from[2] = {last[0] / last[2], last[1] / last[2]};
  const float to[2] = {first[0] / first[2], first[1] / first[2]};
  const float gap = std::hypot(from[0] - to[0], from[1] - to[1]);
  int linkage = WR_START_NEW;
  if (gap > 0) {
    bool joined = false;
    if (gap > kNurbsClosedDistance * curveExtent(c.get())) {
      joined = surfAddBoundaryPath(s, from, to, index == 0 ? 1 : 0, WR_START_NEW) != 0;
      if (!joined) igesMessage(kMsgLoopNotClosed, {b->name, self->name, pathOfFile(), lineOf(self)});
    }
    if (joined) {
      linkage = WR_ADD_TO_CURRENT;
    } else {
      last[0] = to[0] * last[2], last[1] = to[1] * last[2];
      q->flags &= ~kNurbsBoundsValid;
    }
  }
  if (linkage == WR_START_NEW) profileOrient(q.get(), index == 0 ? kCounterClockwise : kClockwise);
  surfAddTrimProfile(s, q.release(), linkage);
}

// A trimmed plane: the patch over its curves' model-space curves, which
// are mapped onto it (a parameter-plane curve has no plane to live in).
NURBSSurf* trimmedPlane(TrimmedSurface* t, Entity* plane, const float m[16], int flip) {
  const int start = t->bound == 0 ? 1 : 0;
  struct Loop {
    CurveOnSurface* on;
    CurvePtr curve;
    int index;
  };
  std::vector<Loop> loops;
  std::vector<NURBSCurve*> curves;
  for (int i = start; t->curves && i <= t->nrCurves; ++i) {
    CurveOnSurface* c = curveOnSurfaceAt(t, i);
    CurvePtr l = c ? modelCurveOf(t, c, m) : nullptr;
    if (!l) continue;
    curves.push_back(l.get());
    loops.push_back({c, std::move(l), i});
  }
  SurfPtr s(boundedPlanePatch(plane, m, flip, curves));
  if (!s) return nullptr;
  if (t->bound == 0) surfAddDomainBoundary(s.get());
  for (Loop& l : loops) addModelLoop(s.get(), l.curve.get(), l.on, t, l.index == 0 ? kCounterClockwise : kClockwise);
  return s.release();
}

IgesObject* trimmedSurfaceMakeSurface(Entity* self, const float parentMatrix[16], int flip) {
  auto* t = static_cast<TrimmedSurface*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  flip = turnedFlip(self, flip);
  if (t->surf == 0) return nullptr;
  Entity* base = referencedEntity(t->surf);
  if (!base) missingReference(self, "Surface");
  SurfPtr s = surfaceThrough(self, base, m, flip);
  const int start = t->bound == 0 ? 1 : 0;
  const int count = t->curves ? t->nrCurves + 1 : 0;
  if (!s && isOfType(base, kPlaneType)) return trimmedPlane(t, base, m, flip);
  if (!s) return nullptr;
  if (t->bound == 0) surfAddDomainBoundary(s.get());
  for (int i = start; i < count; ++i) {
    CurveOnSurface* c = curveOnSurfaceAt(t, i);
    if (!c) continue;
    // One entity named as both curves is the model-space curve (a writer
    // that had no parameter-plane curve): taken as a parameter-plane
    // curve it cut a hole of the wrong shape.
    if (c->paramCurve != 0 && c->paramCurve != c->curve) {
      Entity* b = referencedEntity(c->paramCurve);
      if (!b) {
        reportCurveNotMade(c);
        continue;
      }
      const CurvePtr on = parameterCurveOf(t, b);
      // Off the domain, the model-space curve (where there is one) trims.
      if (!on || c->curve == 0 || !offTheDomain(s.get(), on.get())) {
        if (on) addParameterLoop(t, s.get(), b, on, i);
        continue;
      }
    }
    // Only a model-space curve: mapped like a bounded surface's boundary.
    if (CurvePtr l = modelCurveOf(t, c, m))
      addModelLoop(s.get(), l.get(), c, self, i == 0 ? kCounterClockwise : kClockwise);
  }
  return s.release();
}

// ---- Registration -------------------------------------------------------------

void registerBoundary() {
  deriveEntityClass(&gBoundaryClass, &gBoundaryPrototype, sizeof(Boundary), "Boundary", kBoundaryType);
  Record* r = newEntityLayout(6);
  addInteger(r, memberOffset(&Boundary::boundaryType), "BoundaryType");
  addInteger(r, memberOffset(&Boundary::preference), "Preference");
  addInteger(r, memberOffset(&Boundary::surface), "Surface");
  addInteger(r, memberOffset(&Boundary::nrCurves), "NrCurves");
  Record* curve = newRecord(0, "Curves", 4);
  addInteger(curve, int(offsetof(BoundaryCurve, curve)), "Curve");
  addInteger(curve, int(offsetof(BoundaryCurve, reverse)), "Reverse");
  const int nrParam = int(offsetof(BoundaryCurve, nrParamCurves));
  addInteger(curve, nrParam, "NrParamCurves");
  addMember(curve, newList(int(offsetof(BoundaryCurve, paramCurve)), "ParamCurve", gIntegerPrototype, nrParam, 1));
  Parameter* curves = newParameter(gArrayPrototype, memberOffset(&Boundary::curves), "Curves");
  gArrayClass.setCount(curves, memberOffset(&Boundary::nrCurves), 1, memberOffset(&Boundary::nrCurves), 0, 0);
  gArrayClass.setElement(curves, curve, true);
  addMember(r, curves);
  gBoundaryClass.parameterLayout = r;
  gBoundaryClass.convert = convertsAsCurve;
  gBoundaryClass.makeCurve = boundaryMakeCurve;
}

void registerCurveOnSurface() {
  deriveEntityClass(&gCurveOnSurfaceClass, &gCurveOnSurfacePrototype, sizeof(CurveOnSurface), "CurveOnSurface",
                    kCurveOnSurfaceType);
  Record* r = newEntityLayout(6);
  addInteger(r, memberOffset(&CurveOnSurface::creation), "Creation");
  addInteger(r, memberOffset(&CurveOnSurface::surf), "Surf");
  addInteger(r, memberOffset(&CurveOnSurface::paramCurve), "ParamCurve");
  addInteger(r, memberOffset(&CurveOnSurface::curve), "Curve");
  addInteger(r, memberOffset(&CurveOnSurface::pref), "Pref");
  gCurveOnSurfaceClass.parameterLayout = r;
  gCurveOnSurfaceClass.convert = curveOnSurfaceConvert;
}

void registerBoundedSurface() {
  deriveEntityClass(&gBoundedSurfaceClass, &gBoundedSurfacePrototype, sizeof(BoundedSurface), "BoundedSurface",
                    kBoundedSurfaceType);
  Record* r = newEntityLayout(5);
  addInteger(r, memberOffset(&BoundedSurface::boundType), "BoundType");
  addInteger(r, memberOffset(&BoundedSurface::surface), "Surface");
  const int count = memberOffset(&BoundedSurface::nrBoundaries);
  addInteger(r, count, "NrBoundaries");
  addMember(r, newList(memberOffset(&BoundedSurface::boundary), "Boundary", gIntegerPrototype, count, 1));
  gBoundedSurfaceClass.parameterLayout = r;
  gBoundedSurfaceClass.convert = boundedSurfaceConvert;
  gBoundedSurfaceClass.makeSurface = boundedSurfaceMakeSurface;
}

void registerTrimmedSurface() {
  deriveEntityClass(&gTrimmedSurfaceClass, &gTrimmedSurfacePrototype, sizeof(TrimmedSurface), "TrimmedSurface",
                    kTrimmedSurfaceType);
  Record* r = newEntityLayout(5);
  addInteger(r, memberOffset(&TrimmedSurface::surf), "Surf");
  addInteger(r, memberOffset(&TrimmedSurface::bound), "Bound");
  const int count = memberOffset(&TrimmedSurface::nrCurves);
  addInteger(r, count, "NrCurves");
  addMember(r, newList(memberOffset(&TrimmedSurface::curves), "Curves", gIntegerPrototype, count, 1, 1));
  gTrimmedSurfaceClass.parameterLayout = r;
  gTrimmedSurfaceClass.convert = convertsAsSurface;
  gTrimmedSurfaceClass.makeSurface = trimmedSurfaceMakeSurface;
}

// The entity index of a pointer (either sign), or -1 for none.
long partIndex(const IgesFile* file, int32_t pointer) {
  const long long index = std::llabs((long long)pointer) / 2;
  return pointer != 0 && index < file->entityCount ? long(index) : -1;
}

void markPart(const IgesFile* file, std::vector<char>& part, int32_t pointer) {
  if (const long i = partIndex(file, pointer); i >= 0) part[size_t(i)] = 1;
}

// A loop of a trimmed surface and what it is drawn from.
void markCurveOnSurface(const IgesFile* file, std::vector<char>& part, int32_t pointer) {
  markPart(file, part, pointer);
  const long i = partIndex(file, pointer);
  if (i < 0 || entityClass(file->entities[i]).typeNumber != kCurveOnSurfaceType) return;
  const auto* c = static_cast<const CurveOnSurface*>(file->entities[i]);
  for (int32_t p : {c->surf, c->paramCurve, c->curve}) markPart(file, part, p);
}

void markBoundary(const IgesFile* file, std::vector<char>& part, int32_t pointer) {
  markPart(file, part, pointer);
  const long i = partIndex(file, pointer);
  if (i < 0 || entityClass(file->entities[i]).typeNumber != kBoundaryType) return;
  const auto* b = static_cast<const Boundary*>(file->entities[i]);
  markPart(file, part, b->surface);
  for (int32_t k = 0; b->curves && k < b->nrCurves; ++k) {
    markPart(file, part, b->curves[k].curve);
    for (int32_t j = 0; b->curves[k].paramCurve && j < b->curves[k].nrParamCurves; ++j)
      markPart(file, part, b->curves[k].paramCurve[j]);
  }
}

}  // namespace

void markTrimmedSurfaceParts(const IgesFile* file, std::vector<char>& part) {
  // Bounded and trimmed surfaces themselves keep their marks: one made of
  // itself (or of another) stays at the top, where its conversion meets the
  // reference depth guard.
  const std::vector<char> own = part;
  for (long i = 0; i < file->entityCount; ++i) {
    const Entity* e = file->entities[i];
    const int type = entityClass(e).typeNumber;
    if (type == kTrimmedSurfaceType) {
      const auto* t = static_cast<const TrimmedSurface*>(e);
      markPart(file, part, t->surf);
      for (int32_t k = 0; t->curves && k <= t->nrCurves; ++k) markCurveOnSurface(file, part, t->curves[k]);
    } else if (type == kBoundedSurfaceType) {
      const auto* b = static_cast<const BoundedSurface*>(e);
      markPart(file, part, b->surface);
      for (int32_t k = 0; b->boundary && k < b->nrBoundaries; ++k) markBoundary(file, part, b->boundary[k]);
    }
  }
  for (long i = 0; i < file->entityCount; ++i) {
    const int type = entityClass(file->entities[i]).typeNumber;
    if (type == kTrimmedSurfaceType || type == kBoundedSurfaceType) part[size_t(i)] = own[size_t(i)];
  }
}

void registerTrimmedClasses() {
  registerBoundary();
  registerCurveOnSurface();
  registerBoundedSurface();
  registerTrimmedSurface();
}

}  // namespace iges
