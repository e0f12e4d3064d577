// Points, lines, circular arcs, conic arcs and copious data.
#include "iges/entities/simple_curves.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "iges/entities/entity_layout.h"
#include "iges/iges_color.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "iges/nurbs/nurbs_curve.h"
#include "sgbridge/support.h"
#include "sgbridge/writer.h"
#include "geokern/vecmath.h"

namespace iges {

namespace {

// These have no parameter layout, convert or makeCurve function until the register functions below
// fill them in. Each class is derived together with its prototype and the size of the matching
// struct, so the three must be kept in step.
EntityClass gPointClass, gLineClass, gArcClass, gConicClass, gCopiousClass;
Point gPointPrototype;
Line gLinePrototype;
CircularArc gArcPrototype;
ConicArc gConicPrototype;
CopiousData gCopiousPrototype;

// An arc whose ends are closer than this fraction of the squared radius is
// a whole circle.
constexpr double kWholeCircle = 1e-8;
// Start angles this far below 0 are still taken as 0.
constexpr double kAngleSlack = 0.0001;
// An ellipse whose end parameter is not this far past its start is whole.
constexpr double kWholeEllipse = 0.00001;
// Three quadratic spans sharing their end points take 2 * 3 + 1 = 7 samples, and as many control
// points. The span loop and the ten knots in conicMakeCurve depend on this number, so it cannot be
// changed alone.
constexpr int kConicSamples = 7;

// Copious data forms.
constexpr int kFirstPointForm = 1, kLastPointForm = 3;
constexpr int kFirstOpenForm = 11, kLastOpenForm = 13;
constexpr int kClosedForm = 63;

// ---- Writing ------------------------------------------------------------

// One sub-part of count transformed points in the entity's part; a line set
// is one polyline through all of them.  Every coordinate is checked before
// anything is written.
void writePoints(const Entity* e, int type, int count, const float* xyz, int colour) {
  igesAssert(allFiniteFloats(xyz, long(count) * 3));
  wrBeginPart(e->name);
  wrBegin(type);
  wrVertices3(count, xyz);
  igesSetColor(1, colour);
  // A line set needs the length of each polyline. There is one here, so the address of count
  // serves as a one-element array.
  if (type == WR_LINESET) wrIndices(WR_SETS, 1, &count);
  wrEnd(type);
  wrEndPart();
}

// ---- Point ----------------------------------------------------------------

int pointConvert(Entity* self, const float parentMatrix[16], int hierarchyMode, const DisplayAttributes* parent,
                 int flip) {
  auto* p = static_cast<Point*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  DisplayAttributes a;
  // A non-zero result stops the conversion before any part is opened, so no half-written part is
  // left behind. The convert functions here return 1 where they stop early and 0 once writePoints
  // has run.
  if (getAttributes(self, &a, hierarchyMode, parent)) return 1;
  if (p->symbol != 0) {
    Entity* symbol = referencedEntity(p->symbol);
    // The lines below use symbol without another check, so they rely on missingReference not
    // returning. A reference to an entity of another type ends the same way as one to nothing.
    if (!symbol || symbol->entityType != kSubfigureDefinitionType) missingReference(self, "Subfigure");
    // The definition is converted by its own class once one reads it.
    if (entityClass(symbol).typeNumber != kSubfigureDefinitionType) return 1;
    // Matrices here carry the translation in their fourth column.
    float t[kMatrixSize], placed[kMatrixSize];
    // The translation is the right-hand factor, so the subfigure is first moved to the point and
    // then placed by m. With the point at (5, 0, 0) and an m that doubles, the subfigure's origin
    // lands at (10, 0, 0).
    wrUnit(t);
    t[3] = p->coord[0], t[7] = p->coord[1], t[11] = p->coord[2];
    mat4Multiply(placed, m, t);
    const ReferenceStep step(self, "Subfigure");
    wrBeginPart(self->name);
    // The point's own resolved attributes go down as the parent's, so the subfigure inherits from
    // the point and not from the point's parent. The part opened above is closed before the result
    // is returned, whether the conversion succeeded or not.
    const int result = convertEntity(symbol, placed, self->hierarchy, &a, turnedFlip(self, flip));
    wrEndPart();
    return result;
  }
  float xyz[3];
  mat4TransformPoint(xyz, m, p->coord);
  writePoints(self, WR_POINTSET, 1, xyz, a.colour);
  return 0;
}

// ---- Line -----------------------------------------------------------------

void lineEnds(const Line* l, const float m[16], float xyz[6]) {
  // The ends go out as six consecutive floats, start first, which is the order both the line set
  // and addLineSegment read them in.
  mat4TransformPoint(xyz, m, l->start);
  mat4TransformPoint(xyz + 3, m, l->end);
}

int lineConvert(Entity* self, const float parentMatrix[16], int hierarchyMode, const DisplayAttributes* parent, int) {
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  DisplayAttributes a;
  if (getAttributes(self, &a, hierarchyMode, parent)) return 1;
  float xyz[6];
  lineEnds(static_cast<Line*>(self), m, xyz);
  writePoints(self, WR_LINESET, 2, xyz, a.colour);
  return 0;
}

// The line becomes a curve of order 2: four knots (0, 0, 1, 1) less two points. The ends are
// pushed untransformed, because curveFinish is given m; transforming them here as well would place
// the line twice.
IgesObject* lineMakeCurve(Entity* self, const float parentMatrix[16]) {
  const auto* l = static_cast<Line*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  OwnedObject<NURBSCurve> c(newNURBSCurve());
  curveAllocate(c.get(), 4, 2);
  curvePushKnot(c.get(), 2, 0.0f);
  curvePushKnot(c.get(), 2, 1.0f);
  curvePushPoint(c.get(), l->start[0], l->start[1], l->start[2], 1.0f);
  curvePushPoint(c.get(), l->end[0], l->end[1], l->end[2], 1.0f);
  curveFinish(c.get(), 0, m);
  return c.release();
}

// ---- Circular arc ---------------------------------------------------------

IgesObject* arcMakeCurve(Entity* self, const float parentMatrix[16]) {
  // Differences are taken in double, so that a small arc far from the origin loses no further
  // digits before its angles are computed. The arc runs counter-clockwise from start to end in its
  // own plane; the matrix then places it.
  const auto* arc = static_cast<CircularArc*>(self);
  const double sx = double(arc->start[0]) - arc->center[0], sy = double(arc->start[1]) - arc->center[1];
  const double ex = double(arc->end[0]) - arc->center[0], ey = double(arc->end[1]) - arc->center[1];
  const double r2 = sx * sx + sy * sy;
  // With the start on the centre there is neither a radius nor a start angle.
  if (r2 == 0) return nullptr;
  const double gx = double(arc->end[0]) - arc->start[0], gy = double(arc->end[1]) - arc->start[1];
  // A whole circle starts and ends at the start point, as the curves
  // chained to it in boundaries and the generatrix of a tabulated
  // cylinder expect.
  double a0 = std::atan2(sy, sx);
  while (a0 < -kAngleSlack) a0 += kTwoPi;
  // The full turn stands unless the gap between the ends is large enough. Both sides of the test
  // are squared, so at radius 10 the ends count as one point when they are less than 0.001 apart
  // (100 * 1e-8 = 1e-6).
  double a1 = a0 + kTwoPi;
  if (!(r2 * kWholeCircle > gx * gx + gy * gy)) {
    // The end angle is raised by whole turns until it lies past the start. From (0, 1) to (1, 0)
    // about the origin, a0 is pi/2 and atan2 gives 0, which becomes 2 pi: three quarters of a
    // turn, not a quarter backwards.
    a1 = std::atan2(ey, ex);
    while (a1 <= a0) a1 += kTwoPi;
  }
  float m[kMatrixSize], s[kMatrixSize], ms[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  wrUnit(s);
  const float r = float(std::sqrt(r2));
  // The unit arc is scaled to the radius and moved to the centre before m applies. Its points have
  // z = 0, so their height comes from zt alone.
  s[0] = s[5] = s[10] = r;
  s[3] = arc->center[0], s[7] = arc->center[1], s[11] = arc->zt;
  mat4Multiply(ms, m, s);
  OwnedObject<NURBSCurve> c(newNURBSCurve());
  // Ten knots less seven points gives order 3, which is exactly what pushUnitArc pushes.
  curveAllocate(c.get(), 10, 7);
  pushUnitArc(c.get(), a0, a1);
  curveFinish(c.get(), 0, ms);
  return c.release();
}

// ---- Conic arc ------------------------------------------------------------

struct Sample {
  // A point of the conic and its derivative by the parameter. The derivative is not normalised:
  // conicMakeCurve only intersects tangent lines, and the length cancels out there.
  double x, y, tx, ty;
};

// The samples of the conic at seven equal steps from start to end, and the
// parameter range (t0, t1); false for a conic the construction cannot take.
bool conicSamples(const ConicArc* k, Sample out[kConicSamples], double* t0, double* t1) {
  const double A = k->a, B = k->b, C = k->c, D = k->d, E = k->e, F = k->f;
  // q1 is the determinant of the conic's symmetric 3 x 3 matrix and is 0 for a degenerate conic,
  // such as a pair of lines. The sign of q2 tells ellipse, parabola and hyperbola apart.
  const double q1 = A * (C * F - E * E / 4) - (B / 2) * (B * F / 2 - D * E / 4) + (D / 2) * (B * E / 4 - C * D / 2);
  const double q2 = A * C - B * B / 4;
  const double q3 = A + C;
  const double x0 = k->start[0], y0 = k->start[1], x1 = k->end[0], y1 = k->end[1];
  // A positive q2 means A and C are non-zero with the same sign, so the divisions below are
  // defined; q1 * q3 < 0 leaves out conics with no real points. The semi-axes use A, C and F
  // alone, so the ellipse must be centred on the origin with its axes along x and y. For A = 0.25,
  // C = 1, F = -1 they are a = 2 and b = 1.
  if (q2 > 0 && q1 * q3 < 0) {
    const double a = std::sqrt(std::fabs(F / A)), b = std::sqrt(std::fabs(F / C));
    if (!(a > 0 && b > 0)) return false;
    *t0 = std::atan2(y0 * a, x0 * b);
    if (*t0 < 0) *t0 += kTwoPi;
    // These are parameters of the ellipse, not polar angles: the ends were scaled by the other
    // semi-axis. Ends that coincide give a span near 0, which is raised by a full turn and then
    // capped at exactly one.
    double span = std::atan2(y1 * a, x1 * b) - *t0;
    while (span <= kWholeEllipse) span += kTwoPi;
    if (span > kTwoPi) span = kTwoPi;
    *t1 = *t0 + span;
    for (int i = 0; i < kConicSamples; ++i) {
      const double t = *t0 + span * i / (kConicSamples - 1);
      out[i] = Sample{a * std::cos(t), b * std::sin(t), -a * std::sin(t), b * std::cos(t)};
    }
    return true;
  }
  // The exact comparison with 0 is sound because the coefficients are floats, whose products fit a
  // double without rounding.
  if (q2 == 0 && q1 != 0) {
    const bool alongX = A != 0 && E != 0;
    if (!alongX && !(C != 0 && D != 0)) {
      xavLog("IGES conic arc: a parabola of no known kind\n");
      return false;
    }
    *t0 = alongX ? x0 : y0;
    *t1 = alongX ? x1 : y1;
    if (*t1 < *t0) std::swap(*t0, *t1);
    // The vertex is taken to be at the origin. For A = 1 and E = -4, p is 0.25 and the curve is y
    // = x * x / 4.
    const double p = alongX ? -A / E : -C / D;
    for (int i = 0; i < kConicSamples; ++i) {
      const double t = *t0 + (*t1 - *t0) * i / (kConicSamples - 1);
      out[i] = alongX ? Sample{t, p * t * t, 1, 2 * p * t} : Sample{p * t * t, t, 2 * p * t, 1};
    }
    return true;
  }
  if (q2 < 0 && q1 != 0) {
    if (A == 0 || C == 0) return false;
    const double a = std::sqrt(std::fabs(F / A)), b = std::sqrt(std::fabs(F / C));
    if (!(a > 0 && b > 0)) return false;
    // Opening along x: x = ±a / cos t, y = b tan t; along y the axes trade
    // places.  The branch is the one the start point lies on.
    const bool alongX = A * F < 0 && C * F > 0;
    *t0 = alongX ? std::atan2(y0, b) : std::atan2(x0, a);
    *t1 = alongX ? std::atan2(y1, b) : std::atan2(x1, a);
    // The parameter alone cannot tell the two branches apart. For x * x - y * y = 1 starting at
    // (-2, sqrt 3), t0 is pi/3 and 1 / cos t0 is 2, so the sign -1 is needed to get back to x =
    // -2.
    const double branch = (alongX ? x0 : y0) < 0 ? -1 : 1;
    for (int i = 0; i < kConicSamples; ++i) {
      const double t = *t0 + (*t1 - *t0) * i / (kConicSamples - 1);
      const double c = std::cos(t), sec2 = 1 / (c * c);
      const double u = branch * (alongX ? a : b) / c, du = branch * (alongX ? a : b) * std::sin(t) * sec2;
      const double v = (alongX ? b : a) * std::tan(t), dv = (alongX ? b : a) * sec2;
      out[i] = alongX ? Sample{u, v, du, dv} : Sample{v, u, dv, du};
    }
    return true;
  }
  // Degenerate conics and ellipses without real points end up here. The caller then makes no
  // curve.
  xavLog("IGES conic arc: not a conic the reader takes (Q1 %f, Q2 %f, Q3 %f)\n", q1, q2, q3);
  return false;
}

// Twice the signed area of the triangle the two vectors span: 0 for parallel vectors, negative
// when b lies clockwise of a.
double cross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

IgesObject* conicMakeCurve(Entity* self, const float parentMatrix[16]) {
  const auto* k = static_cast<ConicArc*>(self);
  Sample s[kConicSamples];
  double t0 = 0, t1 = 0;
  // Equal parameters would leave no length to divide into spans, and all seven samples would
  // coincide.
  if (!conicSamples(k, s, &t0, &t1) || !(t1 != t0)) return nullptr;
  // Control points 0, 2, 4, 6 are samples; 1, 3, 5 the meeting points of
  // the neighbouring tangents, weighted so that samples 1, 3, 5 lie on the
  // rational quadratic spans.
  double ctrl[kConicSamples][3];
  for (int span = 0; span < 3; ++span) {
    const Sample &p = s[2 * span], &q = s[2 * span + 1], &r = s[2 * span + 2];
    const double det = cross2(p.tx, p.ty, r.tx, r.ty);
    // How far to go from p along its tangent to reach the tangent line at r. A zero det is not
    // caught here: it makes the result infinite or NaN, which the check after the loop turns into
    // a null curve.
    const double along = cross2(r.x - p.x, r.y - p.y, r.tx, r.ty) / det;
    const double mx = p.x + along * p.tx, my = p.y + along * p.ty;
    const double area = cross2(mx - p.x, my - p.y, r.x - p.x, r.y - p.y);
    // alpha, beta and gamma are the barycentric coordinates of q in the triangle of p, the meeting
    // point and r. On a 120 degree span of the unit circle each is 1/3, so the weight is (1/3) /
    // (2 * 1/3) = 0.5, the cosine of half the span.
    const double alpha = cross2(mx - q.x, my - q.y, r.x - q.x, r.y - q.y) / area;
    const double beta = cross2(q.x - p.x, q.y - p.y, r.x - p.x, r.y - p.y) / area;
    const double gamma = cross2(mx - p.x, my - p.y, q.x - p.x, q.y - p.y) / area;
    const double w = beta / (2 * std::sqrt(std::fabs(alpha * gamma)));
    ctrl[2 * span][0] = p.x, ctrl[2 * span][1] = p.y, ctrl[2 * span][2] = 1;
    ctrl[2 * span + 1][0] = mx, ctrl[2 * span + 1][1] = my, ctrl[2 * span + 1][2] = w;
  }
  ctrl[6][0] = s[6].x, ctrl[6][1] = s[6].y, ctrl[6][2] = 1;
  // Parallel tangents, a sample on a corner, and 0/0 all end here.
  for (const auto& c : ctrl)
    for (double v : c)
      if (!std::isfinite(v) || !std::isfinite(float(v))) return nullptr;
  // With both end weights at 1, a positive inner weight keeps the denominator of the span above 0
  // throughout.
  for (int i = 1; i < kConicSamples; i += 2)
    if (!(ctrl[i][2] > 0)) return nullptr;
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  OwnedObject<NURBSCurve> c(newNURBSCurve());
  curveAllocate(c.get(), 10, kConicSamples);
  // Knots run forward whichever way the samples do.
  const double lo = std::min(t0, t1), step = std::fabs(t1 - t0) / 3;
  // The multiplicities 3, 2, 2, 3 add up to the ten knots allocated. The triple ends make the
  // curve start and stop on samples 0 and 6, and the double inner knots make it pass through
  // samples 2 and 4.
  curvePushKnot(c.get(), 3, float(lo));
  curvePushKnot(c.get(), 2, float(lo + step));
  curvePushKnot(c.get(), 2, float(lo + 2 * step));
  curvePushKnot(c.get(), 3, float(lo + 3 * step));
  for (int i = 0; i < kConicSamples; ++i) {
    curvePushPoint(c.get(), float(ctrl[i][0]), float(ctrl[i][1]), k->zt, 1.0f);
    if (i % 2) curveScalePoint(c.get(), i, float(ctrl[i][2]));
  }
  curveFinish(c.get(), 0, m);
  return c.release();
}

// ---- Copious data ---------------------------------------------------------

bool pointForm(int form) { return form >= kFirstPointForm && form <= kLastPointForm; }
bool openForm(int form) { return form >= kFirstOpenForm && form <= kLastOpenForm; }

// Flag 1 has x and y only, flag 2 adds z, and flag 3 has six reals per tuple, of which
// copiousPoints uses the first three. The same widths size the lists in registerCopious, so
// reading and stepping cannot drift apart.
int tupleWidth(int flag) { return flag == 1 ? 2 : flag == 2 ? 3 : 6; }

// The N points transformed by m, and the first once more for a closed
// polyline whose last point differs from it.
std::vector<float> copiousPoints(const CopiousData* d, const float m[16]) {
  std::vector<float> xyz;
  if (!d->tuples || d->count < 1) return xyz;
  const int width = tupleWidth(d->flag);
  xyz.resize(size_t(d->count) * 3);
  for (int i = 0; i < d->count; ++i) {
    const float* t = d->tuples + size_t(i) * size_t(width);
    const float p[3] = {t[0], t[1], d->flag == 1 ? d->zt : t[2]};
    mat4TransformPoint(xyz.data() + size_t(i) * 3, m, p);
  }
  const float* first = d->tuples;
  const float* last = d->tuples + size_t(d->count - 1) * size_t(width);
  // With flag 1 all points share zt, so x and y decide whether the ends meet. The second three
  // reals of a flag 3 tuple are not compared.
  const int coordinates = d->flag == 1 ? 2 : 3;
  if (d->formNumber == kClosedForm && std::memcmp(first, last, sizeof(float) * size_t(coordinates)) != 0)
    xyz.insert(xyz.end(), xyz.begin(), xyz.begin() + 3);
  return xyz;
}

int copiousConvert(Entity* self, const float parentMatrix[16], int hierarchyMode, const DisplayAttributes* parent,
                   int) {
  const auto* d = static_cast<CopiousData*>(self);
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  DisplayAttributes a;
  if (getAttributes(self, &a, hierarchyMode, parent)) return 1;
  const int form = self->formNumber;
  // Other forms of copious data are read but not drawn.
  if (!pointForm(form) && !openForm(form) && form != kClosedForm) return 1;
  const std::vector<float> xyz = copiousPoints(d, m);
  if (xyz.empty()) return 1;
  writePoints(self, pointForm(form) ? WR_POINTSET : WR_LINESET, int(xyz.size() / 3), xyz.data(), a.colour);
  return 0;
}

IgesObject* copiousMakeCurve(Entity* self, const float parentMatrix[16]) {
  const auto* d = static_cast<CopiousData*>(self);
  // Point forms have no curve, and a polyline needs two tuples for its first span.
  if (!(openForm(self->formNumber) || self->formNumber == kClosedForm) || d->count < 2) return nullptr;
  float m[kMatrixSize];
  composeMatrix(self, m, parentMatrix);
  const std::vector<float> xyz = copiousPoints(d, m);
  if (xyz.empty()) return nullptr;
  // Taken from the points, not from d->count, because a closing point may have been added.
  const int c = int(xyz.size() / 3);
  OwnedObject<NURBSCurve> curve(newNURBSCurve());
  curveAllocate(curve.get(), c + 2, c);
  // Order 2 with one unit of parameter per segment: the loop pushes 0 to c - 1, and the first and
  // last knots are doubled by the pushes before and after it. Four points give 0, 0, 1, 2, 3, 3,
  // the c + 2 knots allocated.
  curvePushKnot(curve.get(), 1, 0.0f);
  for (int i = 0; i < c; ++i) {
    curvePushKnot(curve.get(), 1, float(i));
    curvePushPoint(curve.get(), xyz[3 * size_t(i)], xyz[3 * size_t(i) + 1], xyz[3 * size_t(i) + 2], 1.0f);
  }
  curvePushKnot(curve.get(), 1, float(c - 1));
  // No matrix here, since copiousPoints has already applied m.
  curveFinish(curve.get(), 0, nullptr);
  return curve.release();
}

// ---- Registration ---------------------------------------------------------

void registerPoint() {
  deriveEntityClass(&gPointClass, &gPointPrototype, sizeof(Point), "Point", kPointType);
  // In each layout here the number passed is one more than the count of members added to it.
  Record* r = newEntityLayout(5);
  addReal(r, memberOffset(&Point::coord), "Coord.x");
  addReal(r, memberOffset(&Point::coord) + int(sizeof(float)), "Coord.y");
  addReal(r, memberOffset(&Point::coord) + 2 * int(sizeof(float)), "Coord.z");
  addInteger(r, memberOffset(&Point::symbol), "Pointer");
  gPointClass.parameterLayout = r;
  gPointClass.convert = pointConvert;
}

void addReals(Record* r, int offset, const char* const* names, int count) {
  // The names are laid over consecutive floats from offset on, so the struct must hold them side
  // by side in the order of the names. Moving a member of CircularArc or ConicArc would silently
  // shift the values read.
  for (int i = 0; i < count; ++i) addReal(r, offset + int(sizeof(float)) * i, names[i]);
}

void registerLine() {
  deriveEntityClass(&gLineClass, &gLinePrototype, sizeof(Line), "Line", kLineType);
  Record* r = newEntityLayout(7);
  static const char* const kStart[] = {"Start.x", "Start.y", "Start.z"};
  static const char* const kEnd[] = {"End.x", "End.y", "End.z"};
  addReals(r, memberOffset(&Line::start), kStart, 3);
  addReals(r, memberOffset(&Line::end), kEnd, 3);
  gLineClass.parameterLayout = r;
  gLineClass.convert = lineConvert;
  gLineClass.makeCurve = lineMakeCurve;
}

void registerArc() {
  deriveEntityClass(&gArcClass, &gArcPrototype, sizeof(CircularArc), "CircularArc", kCircularArcType);
  Record* r = newEntityLayout(8);
  static const char* const kNames[] = {"ZT", "Center.x", "Center.y", "Start.x", "Start.y", "End.x", "End.y"};
  addReals(r, memberOffset(&CircularArc::zt), kNames, 7);
  gArcClass.parameterLayout = r;
  gArcClass.convert = convertsAsCurve;
  gArcClass.makeCurve = arcMakeCurve;
}

void registerConic() {
  deriveEntityClass(&gConicClass, &gConicPrototype, sizeof(ConicArc), "ConicArc", kConicArcType);
  Record* r = newEntityLayout(12);
  static const char* const kNames[] = {"A", "B", "C", "D", "E", "F", "ZT", "Start.x", "Start.y", "End.x", "End.y"};
  addReals(r, memberOffset(&ConicArc::a), kNames, 11);
  gConicClass.parameterLayout = r;
  gConicClass.convert = convertsAsCurve;
  gConicClass.makeCurve = conicMakeCurve;
}

void registerCopious() {
  deriveEntityClass(&gCopiousClass, &gCopiousPrototype, sizeof(CopiousData), "CopiousData", kCopiousDataType);
  Record* r = newEntityLayout(4);
  // The flag and the count come before the switching parameter, because they choose its case and
  // set the length of its list.
  addInteger(r, memberOffset(&CopiousData::flag), "InterpretationFlag");
  addInteger(r, memberOffset(&CopiousData::count), "NrTuples");
  // Another flag has no case: the parameters are malformed.
  Parameter* byFlag = newParameter(gSwitchingPrototype, memberOffset(&CopiousData::flag), "Tuples");
  const int tuples = memberOffset(&CopiousData::tuples), count = memberOffset(&CopiousData::count);
  // Only the pairs carry a common ZT, and it precedes them. All three cases store their list in
  // the same tuples member, so the flag must be consulted to know how wide a tuple is.
  Record* pairs = newRecord(0, "Tuples", 2);
  addReal(pairs, memberOffset(&CopiousData::zt), "ZT");
  addMember(pairs, newList(tuples, "Tuples", gRealPrototype, count, tupleWidth(1)));
  gSwitchingClass.addCase(byFlag, 1, pairs);
  gSwitchingClass.addCase(byFlag, 2, newList(tuples, "Tuples", gRealPrototype, count, tupleWidth(2)));
  gSwitchingClass.addCase(byFlag, 3, newList(tuples, "Tuples", gRealPrototype, count, tupleWidth(3)));
  addMember(r, byFlag);
  gCopiousClass.parameterLayout = r;
  gCopiousClass.convert = copiousConvert;
  gCopiousClass.makeCurve = copiousMakeCurve;
}

}  // namespace

void pushUnitArc(NURBSCurve* c, double a0, double a1) {
  // Each of the three equal spans has a middle control point where the end tangents meet, at
  // distance 1 / cos h. Its homogeneous form is (cos, sin, 0, cos h), which is why the pushed x
  // and y look like a point on the circle. A full turn has h = pi/3 and weight 0.5; the weight
  // stays positive only while a1 - a0 is below 3 pi.
  const double s = (a1 - a0) / 3, h = s / 2;
  const float w = float(std::cos(h));
  // One knot here and two in the first pass make the triple start knot; with two pairs inside and
  // three at the end that is ten.
  curvePushKnot(c, 1, float(a0));
  for (int k = 0; k < 3; ++k) {
    const double a = a0 + k * s;
    curvePushPoint(c, float(std::cos(a)), float(std::sin(a)), 0.0f, 1.0f);
    curvePushKnot(c, 2, float(a));
    curvePushPoint(c, float(std::cos(a + h)), float(std::sin(a + h)), 0.0f, w);
  }
  curvePushPoint(c, float(std::cos(a1)), float(std::sin(a1)), 0.0f, 1.0f);
  curvePushKnot(c, 3, float(a1));
}

int addLineSegment(Entity* line, const float parentMatrix[16], int hierarchyMode,
                   const DisplayAttributes* parentAttributes) {
  // Here 0 means that nothing was added, the reverse of what the convert functions return.
  DisplayAttributes a;
  if (getAttributes(line, &a, hierarchyMode, parentAttributes)) return 0;
  float m[kMatrixSize];
  composeMatrix(line, m, parentMatrix);
  float xyz[6];
  lineEnds(static_cast<Line*>(line), m, xyz);
  igesAssert(allFiniteFloats(xyz, 6));
  return xavAddSegment(xyz[0], xyz[1], xyz[2], xyz[3], xyz[4], xyz[5]);
}

int addCopiousSegments(Entity* copious, const float parentMatrix[16], int hierarchyMode,
                       const DisplayAttributes* parentAttributes) {
  DisplayAttributes a;
  if (getAttributes(copious, &a, hierarchyMode, parentAttributes)) return 0;
  if (!openForm(copious->formNumber) && copious->formNumber != kClosedForm) return 0;
  float m[kMatrixSize];
  composeMatrix(copious, m, parentMatrix);
  const std::vector<float> xyz = copiousPoints(static_cast<CopiousData*>(copious), m);
  if (xyz.empty()) return 0;
  igesAssert(allFiniteFloats(xyz.data(), long(xyz.size())));
  // One segment that xavAddSegment answers with 0 makes the whole result 0, though the remaining
  // segments are still passed on.
  int added = 1;
  for (size_t i = 3; i < xyz.size(); i += 3)
    added &= xavAddSegment(xyz[i - 3], xyz[i - 2], xyz[i - 1], xyz[i], xyz[i + 1], xyz[i + 2]);
  return added;
}

// Must run before any of these five entity types is read or converted, as it supplies both their
// layouts and their functions.
void registerSimpleCurveClasses() {
  registerPoint();
  registerLine();
  registerArc();
  registerConic();
  registerCopious();
}

}  // namespace iges
