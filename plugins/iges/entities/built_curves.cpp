// Composite, parametric spline, rational B-spline and offset curves.
#include "iges/entities/built_curves.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "iges/entities/entity_layout.h"
#include "iges/iges_color.h"
#include "iges/iges_file.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/iges_settings.h"
#include "iges/nurbs/nurbs_curve.h"
#include "sgbridge/nurbs_sampler.h"
#include "sgbridge/support.h"
#include "sgbridge/writer.h"

namespace iges {

namespace {

// Turns four kinds of IGES curve entity into scene output or into one NURBS curve that other
// entities can use. registerBuiltCurveClasses fills the class records below with a parameter
// layout, a convert that writes to the scene and a makeCurve that builds the curve. Both roads
// compose the entity's matrix with the parent's, and points pass through the result once.
// Composite and offset curves work through the curves they point to, while spline and B-spline
// curves start from their own numbers. A convert answers 0 when something was written, 1 when
// nothing was and 2 to stop the conversion.
EntityClass gCompositeClass, gSplineClass, gBSplineClass, gOffsetClass;
CompositeCurve gCompositePrototype;
SplineCurve gSplinePrototype;
BSplineCurve gBSplinePrototype;
OffsetCurve gOffsetPrototype;

constexpr int kSplineCoefficients = 12;  // four points of x, y, z per segment
// |V x t| / |V| at or below this leaves a control point without a normal.
constexpr float kDegenerateNormal = 0.00001f;
constexpr int kUniformOffset = 1, kLinearOffset = 2, kCurveOffset = 3;
// The PType value that measures parameters along the control polygon; controlParameters takes any
// other value as a request for Greville abscissae.
constexpr int kPolygonParameter = 1;

using CurvePtr = OwnedObject<NURBSCurve>;

// ---- Composite curve ------------------------------------------------------

int compositeConvert(Entity* self, const float parentMatrix[16], int hierarchyMode, const DisplayAttributes* parent,
                     int flip) {
  auto* cc = static_cast<CompositeCurve*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  DisplayAttributes a;
  // This return and the next come before wrBeginPart, so a blanked or empty composite leaves no
  // open part behind.
  if (getAttributes(self, &a, hierarchyMode, parent)) return 1;
  flip = turnedFlip(self, flip);
  if (cc->length <= 0 || !cc->pointer) return 1;
  wrBeginPart(self->name);
  // Starts at 1, nothing written, and drops to 0 as soon as one member writes something. A later
  // member that writes nothing does not raise it again: member results 1, 0, 1 give 0.
  int result = 1;
  for (int i = 0; i < cc->length; ++i) {
    if (cc->pointer[i] == 0) continue;
    Entity* member = referencedEntity(cc->pointer[i]);
    if (!member) missingReference(self, "Subfigure");
    const ReferenceStep step(self, "Subfigure");
    const int r = convertEntity(member, m, self->hierarchy, &a, flip);
    // The member gets the composed matrix, attributes and flip, so it is placed and coloured as
    // part of this entity. A 2 ends the loop at once, but the part must still be closed first to
    // keep begin and end paired.
    if (r == 2) {
      wrEndPart();
      return 2;
    }
    if (r == 0) result = 0;
  }
  wrEndPart();
  return result;
}

// Makes each member in the composed space and leaves the joining to joinCurves. One member that
// gives no curve fails the whole composite, since leaving it out would bridge or open a gap in the
// chain; the members made so far are freed by their owning pointers.
IgesObject* compositeMakeCurve(Entity* self, const float parentMatrix[16]) {
  auto* cc = static_cast<CompositeCurve*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  if (cc->length <= 0 || !cc->pointer) return nullptr;
  std::vector<CurvePtr> members;
  for (int i = 0; i < cc->length; ++i) {
    // A pointer of 0 is no member, here as in convert.
    if (cc->pointer[i] == 0) continue;
    Entity* member = referencedEntity(cc->pointer[i]);
    if (!member) missingReference(self, "Subfigure");
    const ReferenceStep step(self, "Subfigure");
    CurvePtr c(static_cast<NURBSCurve*>(makeCurve(member, m)));
    if (!c) return nullptr;
    members.push_back(std::move(c));
  }
  // The flag lives in the entity, so making the same composite again does not repeat the join
  // message. With no pointer other than 0 the list is empty and the result is null.
  return joinCurves(self, members, &cc->joinReported);
}

// ---- Parametric spline curve ---------------------------------------------

IgesObject* splineMakeCurve(Entity* self, const float parentMatrix[16]) {
  const auto* s = static_cast<SplineCurve*>(self);
  if (s->n < 1 || !s->t || !s->coord || !knotsNonDecreasing(s->n + 1, s->t)) return nullptr;
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  const int limit = igesMaxOrder(entityClass(self).name, self->name);
  // The cubic order 4 is kept unless the configured maximum is lower: a limit of 3 gives order 3,
  // while limits of 4 and above give 4.
  const int order = limit < kSplineOrderLimit ? limit : kSplineOrder;
  CurvePtr c(newNURBSCurve());
  // Room for one cubic Bezier piece per segment. With 2 segments that is 12 knots and 8 points,
  // which fits the rule that knots equal points plus order.
  curveAllocate(c.get(), kSplineOrder * (s->n + 1), kSplineOrder * s->n);
  for (int i = 0; i < s->n; ++i) {
    // The polynomial runs over s = u - T[i] in [0, h]: coefficient j scaled
    // by h^j puts it on [0, 1].
    const double h = double(s->t[i + 1]) - s->t[i];
    // The file groups the 12 numbers by axis, while the converter takes them by power, so the loop
    // below transposes them: C.y is read from k[4 * 1 + 2] = k[6] and stored at index 3 * 2 + 1 =
    // 7.
    const float* k = s->coord + size_t(i) * kSplineCoefficients;
    float coefficients[kSplineOrder * 3];
    double scale = 1;
    // scale runs through 1, h, h^2 and h^3 as j rises. For a segment of length 2, A stays as it
    // is, B is doubled, C is multiplied by 4 and D by 8.
    for (int j = 0; j < kSplineOrder; ++j, scale *= h)
      for (int axis = 0; axis < 3; ++axis) coefficients[3 * j + axis] = float(k[kSplineOrder * axis + j] * scale);
    float* points = nullptr;
    // The matrix goes in here, so the points come back already placed and curveFinish below gets
    // none. The returned array belongs to this loop and is freed at its end.
    const int count = powerToBezierCurve(kSplineOrder, coefficients, m, order, &points);
    // Lowering the order can split a segment into several pieces of order points each, so 6 points
    // at order 3 mean 2 pieces.
    const int pieces = std::max(1, count / order);
    // Spreads the piece starts evenly over the segment, each knot repeated order times so that the
    // pieces keep their own end points. Two pieces over [1, 3] start at 1 and 2; the 3 is left to
    // the next segment or to the closing knot, as pushing it here would double it.
    for (int j = 0; j < pieces; ++j)
      curvePushKnot(c.get(), order, float(((pieces - j) * double(s->t[i]) + j * double(s->t[i + 1])) / pieces));
    for (int j = 0; j < count; ++j) curvePushPoint(c.get(), points[3 * j], points[3 * j + 1], points[3 * j + 2], 1.0f);
    igesFree(points);
  }
  // The last break point closes the knot vector, since the loop pushes only the starts of pieces.
  curvePushKnot(c.get(), order, s->t[s->n]);
  curveFinish(c.get(), 0, nullptr);
  return c.release();
}

// ---- Rational B-spline curve ----------------------------------------------

// The record holds a curve the toolkit takes: degree 1 or more, at least
// degree + 1 points, every list, knots not decreasing over a domain that is
// not empty.
bool bsplineUsable(const BSplineCurve* b) {
  // k is the upper index, so k >= m means at least m + 1 points. The lists are tested here before
  // the knots are read below.
  if (b->m < 1 || b->k < b->m || !b->t || !b->w || !b->ctrl) return false;
  // Summed in 64 bits because k and m come from the file and could overflow an int. A cubic with 4
  // points has k = 3 and m = 3, hence 8 knots and the domain from t[3] to t[4].
  const long long knots = (long long)b->k + b->m + 2;
  if (knots > INT_MAX) return false;
  return knotsNonDecreasing(int(knots), b->t) && b->t[b->m] < b->t[b->k + 1];
}

// True when the range V cuts the curve: some of the knots lie outside it.
bool rangeInside(const BSplineCurve* b) { return !(b->v[0] <= b->t[0] && b->t[b->k + b->m + 1] <= b->v[1]); }

// Writes the part of the curve in V as a line set of samples.
int writeSampledRange(BSplineCurve* b, const float m[16], int colour) {
  const int poles = b->k + 1;
  std::vector<float> points(size_t(poles) * 4);
  for (int i = 0; i < poles; ++i) {
    float* p = points.data() + size_t(i) * 4;
    // The matrix acts on the plain point first, and the weight is multiplied in afterwards, as the
    // sampler takes homogeneous points (wx, wy, wz, w).
    mat4TransformPoint(p, m, b->ctrl + size_t(i) * 3);
    const float w = b->w[i];
    p[0] *= w, p[1] *= w, p[2] *= w, p[3] = w;
  }
  PX_NURBSCURVE curve{b->m + 1, b->k + b->m + 2, b->t, b->v[0], b->v[1], 0, poles, points.data()};
  PX_POINTS out{0, nullptr};
  pxComputeNURBSCurve(&curve, kSamplesPerSpan, &out);
  // Takes over the sampler's array at once, so it is released on the early return below as well.
  const std::unique_ptr<POINT3D, void (*)(POINT3D*)> held(out.points, [](POINT3D* p) { xavfree(p); });
  if (out.count <= 0 || !out.points) return 1;
  // The sampler adds the range's ends also where a sample already lies.
  std::vector<float> xyz;
  for (int i = 0; i < out.count; ++i) {
    const float p[3] = {float(out.points[i].x), float(out.points[i].y), float(out.points[i].z)};
    // Compares after rounding to float, so samples that differ only in double precision also count
    // as repeats. Only neighbours are compared, which keeps the closing point of a closed curve.
    if (!xyz.empty() && std::equal(p, p + 3, xyz.end() - 3)) continue;
    xyz.insert(xyz.end(), p, p + 3);
  }
  igesAssert(allFiniteFloats(xyz.data(), long(xyz.size())));
  int count = int(xyz.size() / 3);
  wrBeginPart(b->name);
  wrBegin(WR_LINESET);
  wrVertices3(count, xyz.data());
  igesSetColor(1, colour);
  // One set holding every remaining point; the address of count serves as the one-entry list of
  // set sizes.
  wrIndices(WR_SETS, 1, &count);
  wrEnd(WR_LINESET);
  wrEndPart();
  return 0;
}

// Chooses between two ways of writing: a range that covers the whole knot vector goes through the
// common curve writer, and any other range is sampled here. An unusable record writes nothing.
int bsplineConvert(Entity* self, const float parentMatrix[16], int hierarchyMode, const DisplayAttributes* parent,
                   int) {
  auto* b = static_cast<BSplineCurve*>(self);
  DisplayAttributes a;
  if (getAttributes(self, &a, hierarchyMode, parent)) return 1;
  if (!bsplineUsable(b)) return 1;
  if (!rangeInside(b)) return writeCurveEntity(self, parentMatrix, hierarchyMode, parent);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  return writeSampledRange(b, m, a.colour);
}

// Builds the whole curve, places it with the matrix and then trims it to V. Trimming last lets the
// split work on a finished curve, and a matrix does not change parameters, so V still applies.
IgesObject* bsplineMakeCurve(Entity* self, const float parentMatrix[16]) {
  const auto* b = static_cast<BSplineCurve*>(self);
  if (!bsplineUsable(b)) return nullptr;
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  CurvePtr c(newNURBSCurve());
  curveSetAllWeighted(c.get(), b->k + b->m + 2, b->t, b->k + 1, b->ctrl, b->w);
  curveHomogenize(c.get());
  curveFinish(c.get(), 0, m);
  // The range V cuts the curve where it lies inside the domain.
  const float lo = b->t[b->m], hi = b->t[b->k + 1];
  const float v0 = b->v[0], v1 = b->v[1];
  // An empty or reversed range trims nothing and the whole curve is returned.
  if (!(v0 < v1)) return c.release();
  // The upper end is cut first and the left part kept; v0 is below v1, so it still lies in what
  // remains. With domain [0, 1] and V = [0.25, 0.75], the first split leaves [0, 0.75] and the
  // second [0.25, 0.75]. An end on or outside the domain needs no split.
  if (v1 > lo && v1 < hi) {
    NURBSCurve *left = nullptr, *right = nullptr;
    curveSplit(c.get(), v1, &left, &right);
    igesDestroy(right);
    if (left) c.reset(left);
  }
  if (v0 > lo && v0 < hi) {
    NURBSCurve *left = nullptr, *right = nullptr;
    curveSplit(c.get(), v0, &left, &right);
    igesDestroy(left);
    if (right) c.reset(right);
  }
  return c.release();
}

// ---- Offset curve ---------------------------------------------------------

// The parameter of each control point: the Greville abscissa, or with
// PType 1 the length of the control polygon up to it.  Empty at degree 0.
std::vector<double> controlParameters(const NURBSCurve* c, int ptype) {
  std::vector<double> out;
  const int q = c->order - 1;
  // The Greville abscissa divides by the degree, so degree 0 has no answer; the caller takes the
  // empty list as failure.
  if (q < 1) return out;
  out.resize(size_t(c->pointCount));
  float prev[3] = {0, 0, 0};
  for (int i = 0; i < c->pointCount; ++i) {
    if (ptype == kPolygonParameter) {
      float p[3];
      cartesianPoint(c->points + size_t(i) * kHomogeneous, p);
      // Chord lengths add up from 0: points (0,0,0), (3,4,0) and (3,4,2) get 0, 5 and 7. The
      // points are made cartesian first, since weighted coordinates would distort the lengths.
      out[size_t(i)] = i == 0 ? 0 : out[size_t(i) - 1] + std::hypot(p[0] - prev[0], p[1] - prev[1], p[2] - prev[2]);
      std::copy(p, p + 3, prev);
    } else {
      double sum = 0;
      // Averages the degree's worth of knots after knot i. For a cubic with knots 0 0 0 0 1 1 1 1,
      // point 1 gets (0 + 0 + 1) / 3 = 1/3.
      for (int j = 1; j <= q; ++j) sum += c->knots[i + j];
      out[size_t(i)] = sum / q;
    }
  }
  return out;
}

// Moves each control point of the base curve along an in-plane normal by a distance that depends
// on the flag. Knots and weights stay as they are, so the result keeps the base's parameters and
// approximates the offset through its polygon. A zero plane normal or an unknown flag returns the
// base curve unmoved, whereas a missing curve gives null.
IgesObject* offsetMakeCurve(Entity* self, const float parentMatrix[16]) {
  const auto* o = static_cast<OffsetCurve*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  Entity* base = o->curve != 0 ? referencedEntity(o->curve) : nullptr;
  if (!base) {
    igesMessage(kMsgWrongEntity, {"Original Curve", pathOfFile(), std::to_string(self->directoryPointer)});
    return nullptr;
  }
  CurvePtr b;
  {
    const ReferenceStep step(self, "Original Curve");
    // The base is made with this entity's matrix, so its points and the rotated normal below are
    // in the same space.
    b.reset(static_cast<NURBSCurve*>(makeCurve(base, m)));
  }
  if (!b) return nullptr;
  // The plane normal is given in the entity's own coordinates.
  float v[3];
  mat4RotateVector(v, m, o->v);
  const float vLength = std::hypot(v[0], v[1], v[2]);
  if (vLength == 0) return b.release();
  if (o->flag != kUniformOffset && o->flag != kLinearOffset && o->flag != kCurveOffset) {
    igesMessage(kMsgOffsetFlag, {std::to_string(o->flag), pathOfFile(), std::to_string(self->directoryPointer)});
    return b.release();
  }
  const int n = b->pointCount;
  // Unit normals in the plane; a zero one where the polygon doubles back.
  std::vector<float> normals(size_t(n) * 3, 0.0f);
  std::vector<bool> degenerate(size_t(n), false);
  for (int i = 0; i < n; ++i) {
    float p0[3], p1[3];
    // The tangent is the chord between the two neighbours; clamping the indices makes it one-sided
    // at the first and last point. With V = (0, 0, 1) and a chord along +x, the normal V x t
    // points along +y.
    cartesianPoint(b->points + size_t(std::max(i - 1, 0)) * kHomogeneous, p0);
    cartesianPoint(b->points + size_t(std::min(i + 1, n - 1)) * kHomogeneous, p1);
    const float t[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float nv[3] = {v[1] * t[2] - v[2] * t[1], v[2] * t[0] - v[0] * t[2], v[0] * t[1] - v[1] * t[0]};
    const float length = std::hypot(nv[0], nv[1], nv[2]);
    // Dividing by the length of V makes the test independent of how long V is. The negated
    // comparison also marks a NaN as degenerate.
    degenerate[size_t(i)] = !(length / vLength > kDegenerateNormal);
    if (!degenerate[size_t(i)])
      for (int k = 0; k < 3; ++k) normals[3 * size_t(i) + k] = nv[k] / length;
  }
  std::vector<double> distance(size_t(n), o->d1);
  if (o->flag == kUniformOffset) {
    // A control point without a normal takes the next one's, the last ones
    // the last found.
    int next = -1;
    // Walking backwards keeps the nearest usable normal ahead at hand. With points 1 and 3 of 0 to
    // 3 degenerate, this pass gives point 1 the normal of point 2, and the forward pass below
    // gives it to point 3. If no point has a normal, they all stay zero and the curve does not
    // move.
    for (int i = n - 1; i >= 0; --i)
      if (!degenerate[size_t(i)]) next = i;
      else if (next >= 0) std::copy_n(&normals[3 * size_t(next)], 3, &normals[3 * size_t(i)]);
    int last = -1;
    for (int i = 0; i < n; ++i)
      if (!degenerate[size_t(i)]) last = i;
      else if (last >= 0 && normals[3 * size_t(i)] == 0 && normals[3 * size_t(i) + 1] == 0 &&
               normals[3 * size_t(i) + 2] == 0)
        std::copy_n(&normals[3 * size_t(last)], 3, &normals[3 * size_t(i)]);
  } else {
    // A varying distance has no such fallback: one point without a normal gives up the whole
    // curve.
    if (std::find(degenerate.begin(), degenerate.end(), true) != degenerate.end()) return nullptr;
    const std::vector<double> c = controlParameters(b.get(), o->ptype);
    if (c.empty()) return nullptr;
    if (o->flag == kLinearOffset) {
      // The distance follows the line through both ends and is not clamped outside them. With D1 =
      // 1 at 0 and D2 = 3 at 1, parameter 0.5 gives 2 and parameter 2 gives 5. A zero span falls
      // back to D1 instead of dividing by zero.
      const double span = double(o->td2) - o->td1;
      for (int i = 0; i < n; ++i)
        distance[size_t(i)] = span != 0 ? o->d1 + (c[size_t(i)] - o->td1) / span * (double(o->d2) - o->d1) : o->d1;
    } else {
      Entity* dc = o->distCurve != 0 ? referencedEntity(o->distCurve) : nullptr;
      if (!dc) {
        igesMessage(kMsgWrongEntity, {"Distance Curve", pathOfFile(), std::to_string(self->directoryPointer)});
        return nullptr;
      }
      // The file's own choice of the distance curve's coordinate.
      if (o->ndim < 0 || o->ndim > 2) {
        reportEntity(kMsgCountOutOfRange, self, "Coordinate of the distance curve");
        return nullptr;
      }
      // The distance curve is read as a function, not placed as geometry, so this entity's matrix
      // must not reach its values.
      float identity[kMatrixSize];
      wrUnit(identity);
      CurvePtr f;
      {
        const ReferenceStep step(self, "Distance Curve");
        f.reset(static_cast<NURBSCurve*>(makeCurve(dc, identity)));
      }
      if (!f) return nullptr;
      for (int i = 0; i < n; ++i) {
        float at[3];
        if (!curveEvaluate(f.get(), float(c[size_t(i)]), at)) return nullptr;
        distance[size_t(i)] = at[o->ndim];
      }
    }
  }
  CurvePtr r(static_cast<NURBSCurve*>(igesClone(b.get())));
  for (int i = 0; i < n; ++i) {
    float* p = r->points + size_t(i) * kHomogeneous;
    // Points are stored multiplied by their weight, so the shift is too. With weight 2 and stored
    // x = 6, a shift of 1 along x gives 8, which is 3 moved to 4.
    for (int k = 0; k < 3; ++k) p[k] += float(distance[size_t(i)] * normals[3 * size_t(i) + k]) * p[3];
  }
  // The clone still carries the base curve's bounds, which no longer fit the moved points.
  r->flags &= ~kNurbsBoundsValid;
  curveFinish(r.get(), 0, nullptr);
  return r.release();
}

// ---- Registration ---------------------------------------------------------

void registerComposite() {
  // Length is laid out before the list because the list takes its element count from that field of
  // the entity.
  deriveEntityClass(&gCompositeClass, &gCompositePrototype, sizeof(CompositeCurve), "CompositeCurve",
                    kCompositeCurveType);
  Record* r = newEntityLayout(3);
  addInteger(r, memberOffset(&CompositeCurve::length), "Length");
  addMember(r, newList(memberOffset(&CompositeCurve::pointer), "Pointer", gIntegerPrototype,
                       memberOffset(&CompositeCurve::length), 1));
  gCompositeClass.parameterLayout = r;
  gCompositeClass.convert = compositeConvert;
  gCompositeClass.makeCurve = compositeMakeCurve;
}

// With N = 2 the lists take 3 break points and 2 * 12 = 24 coefficients, followed by the 12
// terminal values. These must have their place in the layout although nothing is built from them.
void registerSpline() {
  deriveEntityClass(&gSplineClass, &gSplinePrototype, sizeof(SplineCurve), "SplineCurve", kSplineCurveType);
  Record* r = newEntityLayout(7 + kSplineCoefficients);
  addInteger(r, memberOffset(&SplineCurve::ctype), "CType");
  addInteger(r, memberOffset(&SplineCurve::h), "H");
  addInteger(r, memberOffset(&SplineCurve::ndim), "NDim");
  addInteger(r, memberOffset(&SplineCurve::n), "N");
  addMember(r, newList(memberOffset(&SplineCurve::t), "T", gRealPrototype, memberOffset(&SplineCurve::n), 1, 1));
  addMember(r, newList(memberOffset(&SplineCurve::coord), "Coord", gRealPrototype, memberOffset(&SplineCurve::n),
                       kSplineCoefficients));
  static const char* const kNames[kSplineCoefficients] = {"TP[ 0]", "TP[ 1]", "TP[ 2]", "TP[ 3]",
                                                          "TP[ 4]", "TP[ 5]", "TP[ 6]", "TP[ 7]",
                                                          "TP[ 8]", "TP[ 9]", "TP[10]", "TP[11]"};
  for (int i = 0; i < kSplineCoefficients; ++i)
    addReal(r, memberOffset(&SplineCurve::tp) + int(sizeof(float)) * i, kNames[i]);
  gSplineClass.parameterLayout = r;
  gSplineClass.convert = convertsAsCurve;
  gSplineClass.makeCurve = splineMakeCurve;
}

// The list sizes follow from K and M, which therefore come first: K = 3 and M = 3 give 3 + 3 + 2 =
// 8 knots, 4 weights and 3 * 3 + 3 = 12 coordinates.
void registerBSpline() {
  deriveEntityClass(&gBSplineClass, &gBSplinePrototype, sizeof(BSplineCurve), "BSplineCurve", kBSplineCurveType);
  Record* r = newEntityLayout(17);
  const int k = memberOffset(&BSplineCurve::k), m = memberOffset(&BSplineCurve::m);
  addInteger(r, k, "K");
  addInteger(r, m, "M");
  static const char* const kProps[] = {"Prop1", "Prop2", "Prop3", "Prop4"};
  for (int i = 0; i < 4; ++i) addInteger(r, memberOffset(&BSplineCurve::prop) + int(sizeof(int32_t)) * i, kProps[i]);
  addMember(r, newList2(memberOffset(&BSplineCurve::t), "T", gRealPrototype, k, m, 2));
  addMember(r, newList(memberOffset(&BSplineCurve::w), "W", gRealPrototype, k, 1, 1));
  addMember(r, newList(memberOffset(&BSplineCurve::ctrl), "Ctrl", gRealPrototype, k, 3, 3));
  addReal(r, memberOffset(&BSplineCurve::v), "V[0]");
  addReal(r, memberOffset(&BSplineCurve::v) + int(sizeof(float)), "V[1]");
  static const char* const kNorm[] = {"Norm.x", "Norm.y", "Norm.z"};
  for (int i = 0; i < 3; ++i) addReal(r, memberOffset(&BSplineCurve::norm) + int(sizeof(float)) * i, kNorm[i]);
  gBSplineClass.parameterLayout = r;
  gBSplineClass.convert = bsplineConvert;
  gBSplineClass.makeCurve = bsplineMakeCurve;
}

// Fields are added in the order of the file's parameters, which differs from a grouping by use: D1
// and TD1 come before D2 and TD2. Reordering the calls would store values in the wrong members.
void registerOffset() {
  deriveEntityClass(&gOffsetClass, &gOffsetPrototype, sizeof(OffsetCurve), "OffsetCurve", kOffsetCurveType);
  Record* r = newEntityLayout(17);
  addInteger(r, memberOffset(&OffsetCurve::curve), "Curve");
  addInteger(r, memberOffset(&OffsetCurve::flag), "Flag");
  addInteger(r, memberOffset(&OffsetCurve::distCurve), "DistCurve");
  addInteger(r, memberOffset(&OffsetCurve::ndim), "NDim");
  addInteger(r, memberOffset(&OffsetCurve::ptype), "PType");
  addReal(r, memberOffset(&OffsetCurve::d1), "D1");
  addReal(r, memberOffset(&OffsetCurve::td1), "TD1");
  addReal(r, memberOffset(&OffsetCurve::d2), "D2");
  addReal(r, memberOffset(&OffsetCurve::td2), "TD2");
  static const char* const kV[] = {"V.x", "V.y", "V.z"};
  for (int i = 0; i < 3; ++i) addReal(r, memberOffset(&OffsetCurve::v) + int(sizeof(float)) * i, kV[i]);
  addReal(r, memberOffset(&OffsetCurve::tt1), "TT1");
  addReal(r, memberOffset(&OffsetCurve::tt2), "TT2");
  gOffsetClass.parameterLayout = r;
  gOffsetClass.convert = convertsAsCurve;
  gOffsetClass.makeCurve = offsetMakeCurve;
}

}  // namespace

NURBSCurve* joinCurves(Entity* self, const std::vector<OwnedObject<NURBSCurve>>& members, int32_t* joinReported) {
  if (members.empty()) return nullptr;
  // Orders 2, 4 and 3 are raised to 4; with a maximum of 3 they are all set to 3. Appending needs
  // one common order, so this is done before the first is cloned.
  int order = 2;
  for (const CurvePtr& c : members) order = std::max(order, int(c->order));
  order = std::min(order, igesMaxOrder(entityClass(self).name, self->name));
  for (const CurvePtr& c : members) curveSetOrder(c.get(), order);
  CurvePtr joined(static_cast<NURBSCurve*>(igesClone(members.front().get())));
  for (size_t i = 1; i < members.size(); ++i) {
    // The append stands first in the condition so that it runs for every member, even after a
    // failure has been reported; swapping the operands would skip the remaining members.
    if (curveAppend(joined.get(), members[i].get()) || *joinReported) continue;
    igesMessage(kMsgJoinFailed, {entityClass(self).name, pathOfFile(), std::to_string(self->directoryPointer)});
    *joinReported = 1;
  }
  curveFinish(joined.get(), 0, nullptr);
  return joined.release();
}

// Fills the static class records, so it has to run before entities of these types are read or
// converted.
void registerBuiltCurveClasses() {
  registerComposite();
  registerSpline();
  registerBSpline();
  registerOffset();
}

}  // namespace iges
