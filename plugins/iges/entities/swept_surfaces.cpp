// Surfaces swept from curves: ruled surfaces (118) between two curves,
// surfaces of revolution (120) and tabulated cylinders (122).
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "iges/entities/entity_layout.h"
#include "iges/entities/simple_curves.h"
#include "iges/entities/surfaces.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_curve.h"
#include "iges/nurbs/nurbs_surf.h"
#include "sgbridge/writer.h"
#include "geokern/vecmath.h"

namespace iges {

namespace {

EntityClass gRuledClass, gRevolutionClass, gTabulatedClass;
RuledSurface gRuledPrototype;
SurfaceOfRevolution gRevolutionPrototype;
TabulatedCylinder gTabulatedPrototype;

using CurvePtr = OwnedObject<NURBSCurve>;
using SurfPtr = OwnedObject<NURBSSurf>;

// A sweep this far over a whole turn is still one turn, not a sliver.
constexpr double kTurnSlack = 0.0001;
// The straight direction of ruled and tabulated surfaces: order 2, knots
// 0, 0, 1, 1.
constexpr int kLinearKnots = 4, kLinearPoints = 2;
// The arc of a revolution: three rational quadratic spans.
constexpr int kArcKnots = 10, kArcPoints = 7;
// DirFlag of a ruled surface that joins the first curve's start to the
// second curve's end.
constexpr int kJoinReversed = 1;

void pushLinearKnots(NURBSSurf* s) {
  surfPushKnotV(s, 2, 0.0f);
  surfPushKnotV(s, 2, 1.0f);
}

// The curve of the entity that pointer names, made with matrix; null when
// the pointer names nothing (message 1015 with what) or the entity makes
// no curve.
NURBSCurve* referencedCurve(Entity* self, int32_t pointer, const float matrix[16], const char* what) {
  Entity* e = pointer != 0 ? referencedEntity(pointer) : nullptr;
  if (!e) {
    reportEntity(kMsgWrongEntity, self, what);
    return nullptr;
  }
  const ReferenceStep step(self, what);
  return static_cast<NURBSCurve*>(makeCurve(e, matrix));
}

// ---- Ruled surface --------------------------------------------------------

// The distinct knots of the domain.
std::vector<float> breakpoints(const NURBSCurve* c) {
  std::vector<float> out;
  for (int i = c->order - 1; i <= c->knotCount - c->order; ++i)
    if (out.empty() || c->knots[i] != out.back()) out.push_back(c->knots[i]);
  return out;
}

// Inserts every value that no knot of the curve lies within tolerance of.
void insertBreakpoints(NURBSCurve* c, const std::vector<float>& values, float tolerance) {
  BsplineCurve view = curveView(c);
  for (float u : values) {
    bool present = false;
    for (int i = 0; i < view.knotCount && !present; ++i) present = std::fabs(view.knots[i] - u) <= tolerance;
    if (!present) bsplineInsertKnot(u, view);
  }
  curveAdopt(c, view);
}

// Gives two curves of one order the same knots: both over [0, 1] in
// Bezier segments, each takes the other's breakpoints.  Breakpoints closer
// than the toolkit's knot tolerance count as one.  False when the counts
// still differ (breakpoints bunched closer than that tolerance).
bool shareBreakpoints(NURBSCurve* a, NURBSCurve* b) {
  curveReparametrize(a, 0, 1);
  curveReparametrize(b, 0, 1);
  curveDecompose(a);
  curveDecompose(b);
  const float tolerance = std::max(knotTolerance(a->knotCount, a->knots), knotTolerance(b->knotCount, b->knots));
  const std::vector<float> fromA = breakpoints(a), fromB = breakpoints(b);
  insertBreakpoints(a, fromB, tolerance);
  insertBreakpoints(b, fromA, tolerance);
  return a->knotCount == b->knotCount && a->pointCount == b->pointCount;
}

IgesObject* ruledMakeSurface(Entity* self, const float parentMatrix[16], int flip) {
  const auto* r = static_cast<RuledSurface*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  const int f = turnedFlip(self, flip);
  CurvePtr c1(referencedCurve(self, r->c1, m, "Curve 1"));
  if (!c1) return nullptr;
  CurvePtr c2(referencedCurve(self, r->c2, m, "Curve 2"));
  if (!c2 || !curveClampEnds(c1.get()) || !curveClampEnds(c2.get())) return nullptr;
  if (r->dirFlag == kJoinReversed) curveReverse(c2.get());
  if (c1->order < c2->order) curveSetOrder(c1.get(), c2->order);
  if (c2->order < c1->order) curveSetOrder(c2.get(), c1->order);
  if (!shareBreakpoints(c1.get(), c2.get())) return nullptr;
  SurfPtr s(newNURBSSurf());
  surfAllocate(s.get(), c1->knotCount, kLinearKnots, c1->pointCount, kLinearPoints);
  NURBSCurve* rows[2] = {c1.get(), c2.get()};
  if (f) std::swap(rows[0], rows[1]);
  for (NURBSCurve* row : rows) surfAppendPoints(s.get(), row->pointCount, row->points);
  surfSetKnotsU(s.get(), c1->knotCount, c1->knots);
  pushLinearKnots(s.get());
  surfReparametrizeU(s.get(), 0, 1);
  surfFinish(s.get(), nullptr);
  return s.release();
}

// ---- Surface of revolution ------------------------------------------------

// The sweep from Start to End brought into (0, 2 pi] (a hair over one turn
// kept), reduced in double with fmod so that no angle keeps a loop going.
// False for an angle that is not finite, or a start so large that the
// sweep's thirds would be lost in the float knots.
bool sweepAngles(float start, float end, double* a0, double* a1) {
  if (!std::isfinite(start) || !std::isfinite(end)) return false;
  double d = double(end) - start;
  if (d <= 0) {
    d = std::fmod(d, kTwoPi) + kTwoPi;
  } else if (d > kTwoPi + kTurnSlack) {
    d = std::fmod(d, kTwoPi);
    if (d <= kTurnSlack) d += kTwoPi;
  }
  *a0 = start;
  *a1 = start + d;
  const float knots[] = {float(*a0), float(*a0 + d / 3), float(*a0 + 2 * d / 3), float(*a1)};
  return knots[0] < knots[1] && knots[1] < knots[2] && knots[2] < knots[3];
}

// The axis line's ends in its own placement (its matrix, no parent's).
void axisEnds(Entity* self, Entity* axis, float start[3], float end[3]) {
  const ReferenceStep step(self, "Line");
  float identity[kMatrixSize], m[kMatrixSize];
  wrUnit(identity);
  composeMatrix(axis, m, identity);
  const auto* line = static_cast<Line*>(axis);
  mat4TransformPoint(start, m, line->start);
  mat4TransformPoint(end, m, line->end);
}

IgesObject* revolutionMakeSurface(Entity* self, const float parentMatrix[16], int flip) {
  const auto* r = static_cast<SurfaceOfRevolution*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  const int f = turnedFlip(self, flip);
  Entity* axis = r->l != 0 ? referencedEntity(r->l) : nullptr;
  if (!axis || entityClass(axis).typeNumber != kLineType || r->c == 0 || !referencedEntity(r->c)) {
    reportEntity(kMsgWrongEntity, self, "Line");
    return nullptr;
  }
  float identity[kMatrixSize];
  wrUnit(identity);
  CurvePtr g(referencedCurve(self, r->c, identity, "Line"));
  if (!g) return nullptr;
  float start[3], end[3];
  axisEnds(self, axis, start, end);
  const float direction[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  // The frame takes the axis to the z axis through the origin.
  float toAxis[kMatrixSize], fromAxis[kMatrixSize];
  double a0 = 0, a1 = 0;
  if (!frameFromNormal(direction, 0, toAxis, fromAxis) || !sweepAngles(r->start, r->end, &a0, &a1)) {
    reportEntity(kMsgDegenerate, self, nullptr);
    return nullptr;
  }
  for (int i = 0; i < 3; ++i) {
    toAxis[4 * i + 3] = -(toAxis[4 * i] * start[0] + toAxis[4 * i + 1] * start[1] + toAxis[4 * i + 2] * start[2]);
    fromAxis[4 * i + 3] = start[i];
  }
  curveTransform(g.get(), 0, toAxis);
  // The arc's homogeneous points (c, s, 0, w) turn each generatrix point
  // (x, y, z, v) into (c x - s y, s x + c y, w z, w v): its circle about
  // the axis, the arc's weights multiplied in.
  CurvePtr arc(newNURBSCurve());
  curveAllocate(arc.get(), kArcKnots, kArcPoints);
  pushUnitArc(arc.get(), a0, a1);
  curveFinish(arc.get(), 0, nullptr);
  SurfPtr s(newNURBSSurf());
  surfAllocate(s.get(), g->knotCount, kArcKnots, g->pointCount, kArcPoints);
  surfSetKnotsU(s.get(), g->knotCount, g->knots);
  surfSetKnotsV(s.get(), kArcKnots, arc->knots);
  for (int j = 0; j < kArcPoints; ++j) {
    const float* a = arc->points + size_t(j) * kHomogeneous;
    for (int i = 0; i < g->pointCount; ++i) {
      const float* p = g->points + size_t(i) * kHomogeneous;
      surfPushPoint(s.get(), a[0] * p[0] - a[1] * p[1], a[1] * p[0] + a[0] * p[1], a[3] * p[2], a[3] * p[3]);
    }
  }
  float placed[kMatrixSize];
  mat4Multiply(placed, m, fromAxis);
  surfFinish(s.get(), placed);
  if (f) surfReverseU(s.get());
  return s.release();
}

// ---- Tabulated cylinder ---------------------------------------------------

IgesObject* tabulatedMakeSurface(Entity* self, const float parentMatrix[16], int flip) {
  const auto* t = static_cast<TabulatedCylinder*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  const int f = turnedFlip(self, flip);
  CurvePtr d(referencedCurve(self, t->c, m, "Line"));
  if (!d || !curveClampEnds(d.get())) return nullptr;
  // L is in the entity's coordinates, the directrix already in the output's.
  float l[3], first[3];
  mat4TransformPoint(l, m, t->l);
  cartesianPoint(d->points, first);
  SurfPtr s(newNURBSSurf());
  surfAllocate(s.get(), d->knotCount, kLinearKnots, d->pointCount, kLinearPoints);
  surfSetKnotsU(s.get(), d->knotCount, d->knots);
  surfAppendPoints(s.get(), d->pointCount, d->points);
  curveTranslate(d.get(), 0, l[0] - first[0], l[1] - first[1], l[2] - first[2]);
  surfAppendPoints(s.get(), d->pointCount, d->points);
  pushLinearKnots(s.get());
  surfFinish(s.get(), nullptr);
  if (f) surfReverseU(s.get());
  return s.release();
}

// ---- Registration ---------------------------------------------------------

void registerRuled() {
  deriveEntityClass(&gRuledClass, &gRuledPrototype, sizeof(RuledSurface), "RuledSurface", kRuledSurfaceType);
  Record* r = newEntityLayout(5);
  addInteger(r, memberOffset(&RuledSurface::c1), "C1");
  addInteger(r, memberOffset(&RuledSurface::c2), "C2");
  addInteger(r, memberOffset(&RuledSurface::dirFlag), "DirFlag");
  addInteger(r, memberOffset(&RuledSurface::devFlag), "DevFlag");
  gRuledClass.parameterLayout = r;
  gRuledClass.convert = convertsAsSurface;
  gRuledClass.makeSurface = ruledMakeSurface;
}

void registerRevolution() {
  deriveEntityClass(&gRevolutionClass, &gRevolutionPrototype, sizeof(SurfaceOfRevolution), "SurfaceOfRevolution",
                    kSurfaceOfRevolutionType);
  Record* r = newEntityLayout(5);
  addInteger(r, memberOffset(&SurfaceOfRevolution::l), "L");
  addInteger(r, memberOffset(&SurfaceOfRevolution::c), "C");
  addReal(r, memberOffset(&SurfaceOfRevolution::start), "Start");
  addReal(r, memberOffset(&SurfaceOfRevolution::end), "End");
  gRevolutionClass.parameterLayout = r;
  gRevolutionClass.convert = convertsAsSurface;
  gRevolutionClass.makeSurface = revolutionMakeSurface;
}

void registerTabulated() {
  deriveEntityClass(&gTabulatedClass, &gTabulatedPrototype, sizeof(TabulatedCylinder), "TabulatedCylinder",
                    kTabulatedCylinderType);
  Record* r = newEntityLayout(5);
  addInteger(r, memberOffset(&TabulatedCylinder::c), "C");
  static const char* const kEnd[] = {"L.x", "L.y", "L.z"};
  for (int i = 0; i < 3; ++i) addReal(r, memberOffset(&TabulatedCylinder::l) + int(sizeof(float)) * i, kEnd[i]);
  gTabulatedClass.parameterLayout = r;
  gTabulatedClass.convert = convertsAsSurface;
  gTabulatedClass.makeSurface = tabulatedMakeSurface;
}

}  // namespace

void registerSweptSurfaceClasses() {
  registerRuled();
  registerRevolution();
  registerTabulated();
}

}  // namespace iges
