/*
 * Collects the groups of POLYLINE, VERTEX, LWPOLYLINE and SPLINE into records and decides whether
 * each can be used. Plain groups go through the field tables, while the setters handle those that
 * size a list or open or fill an entry. A polyline's vertices pass through addVertex, which welds
 * points, samples bulges into arcs and sorts out face records. Numbers pass a finite guard whose
 * result isValid() reads at the end, so a bad number does not stop the reading. The spline is also
 * tried on the kernel's curve check.
 */
#include "dxf/entities/dxf_polyline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dxf/entities/dxf_arc.h"
#include "dxf/entities/dxf_fields.h"
#include "geokern/nurbs.h"

namespace dxfio {
namespace {

constexpr int kStartTangent = 12;
constexpr int kEndTangent = 13;
// A polyface without its counts expects this many vertices and faces.
constexpr int kPolyfaceDefaultCount = 500;
// A polyface vertex's four vertex numbers, 71 to 74.
constexpr int kFirstFaceNumber = 71;
constexpr int kLastFaceNumber = 74;
// A polyline's smooth surface densities arrive as integers or as reals.
constexpr int kSmoothM = 73;
constexpr int kSmoothN = 74;
// The count hints that size a list.
constexpr int kLWVertexCount = 90;
constexpr int kKnotCount = 72;
constexpr int kControlCount = 73;

constexpr DxfField<DXFVertex> kVertexFields[] = {
    {70, &DXFVertex::flags},
    {40, &DXFVertex::startWidth},
    {41, &DXFVertex::endWidth},
    {42, &DXFVertex::bulge},
    {kFirstPoint, &DXFVertex::location},
};

// The two smooth densities are float members, so a lookup for an integer member does not find
// their rows.
constexpr DxfField<DXFPolyline> kPolylineFields[] = {
    {66, &DXFPolyline::entitiesFollow},
    {70, &DXFPolyline::flags},
    {71, &DXFPolyline::mCount},
    {72, &DXFPolyline::nCount},
    {75, &DXFPolyline::smoothType},
    {39, &DXFPolyline::thickness, kFinite},
    {40, &DXFPolyline::startWidth},
    {41, &DXFPolyline::endWidth},
    {kSmoothM, &DXFPolyline::smoothM},
    {kSmoothN, &DXFPolyline::smoothN},
    {kExtrusionPoint, &DXFPolyline::extrusion, kFinite},
};

constexpr DxfField<DXFLWPolyline> kLWPolylineFields[] = {
    {70, &DXFLWPolyline::flags},
    {kLWVertexCount, &DXFLWPolyline::vertexCount},
    {38, &DXFLWPolyline::elevation, kFinite},
    {39, &DXFLWPolyline::thickness, kFinite},
    {43, &DXFLWPolyline::constantWidth},
    {kExtrusionPoint, &DXFLWPolyline::extrusion, kFinite},
};

constexpr DxfField<DXFSpline> kSplineFields[] = {
    {70, &DXFSpline::flags},
    {71, &DXFSpline::degree},
    {kKnotCount, &DXFSpline::knotCount},
    {kControlCount, &DXFSpline::controlCount},
    {74, &DXFSpline::fitCount},
    {42, &DXFSpline::knotTolerance},
    {43, &DXFSpline::controlTolerance},
    {44, &DXFSpline::fitTolerance},
};

// 1 <= |n| <= count, without negating INT_MIN.
bool faceNumberInRange(int n, int count) {
  const long long magnitude = std::llabs(static_cast<long long>(n));
  return magnitude >= 1 && magnitude <= count;
}

}  // namespace

// The count is a long long so that a product M x N reaches the clamp without overflowing: -5 gives
// 1, 2000 gives 1000.
int dxfCountHint(long long count) { return int(std::clamp<long long>(count, 1, kMaxCountHint)); }

bool DXFVertex::setInt(int code, int value) {
  if (code < kFirstFaceNumber || code > kLastFaceNumber) return dxfSetInt(*this, kVertexFields, code, value);
  // Group 71 fills entry 0 and group 74 entry 3; the range test above keeps the index inside the
  // array.
  faceNumbers[code - kFirstFaceNumber] = value;
  return true;
}

// A vertex has no guard of its own; DXFPolyline::addVertex checks its location and bulge.
bool DXFVertex::setFloat(int code, float value) { return dxfSetFloat(*this, kVertexFields, code, value); }
bool DXFVertex::setPoint(int code, const POINT3D& p) { return dxfSetPoint(*this, kVertexFields, code, p); }

bool DXFPolyline::setInt(int code, int value) {
  // Converted here because the table would refuse these codes as integers.
  if (code == kSmoothM || code == kSmoothN) return setFloat(code, float(value));
  return dxfSetInt(*this, kPolylineFields, code, value);
}

bool DXFPolyline::setFloat(int code, float value) {
  return dxfSetFloat(*this, kPolylineFields, code, value, &numbers_);
}

bool DXFPolyline::setPoint(int code, const POINT3D& p) {
  // Of the elevation point (10) only z has a meaning.
  if (dxfPointCode(code) != kFirstPoint) return dxfSetPoint(*this, kPolylineFields, code, p, &numbers_);
  elevation = numbers_.check(p.z);
  elevationGiven = 1;
  return true;
}

void DXFPolyline::finishHeader() {
  // Existing lists mean the header is finished; a second run would discard the welded points and
  // overwrite fileFlags with normalised flags.
  if (points_) return;
  // Must be saved before the flags change below, because planar() judges by what the file gave.
  fileFlags = flags;
  // This matches a lone fit bit, so 2 becomes 8. A closed fitted polyline, 3, keeps its bits and
  // gains the 3D bit on the next line, giving 11.
  if (flags == kPolyCurveFit || flags == kPolySplineFit) flags = kPoly3D;
  if ((flags & (kPoly3D | kPolyMesh | kPolyFace)) == 0) flags |= kPoly3D;
  long long capacity = kMaxCountHint;
  if ((flags & kPolyFace) && !(flags & (kPolyCurveFit | kPolySplineFit | kPoly3D | kPolyMesh))) {
    if (mCount == 0) mCount = kPolyfaceDefaultCount;
    if (nCount == 0) nCount = kPolyfaceDefaultCount;
    faces_.reserve(size_t(dxfCountHint(nCount)));
    capacity = mCount;
  } else if (mCount != 0 && nCount != 0) {
    // Widened before multiplying, since two large counts would overflow an int.
    capacity = static_cast<long long>(mCount) * nCount;
  }
  points_ = std::make_unique<SortedArray<POINT3D>>(dxfCountHint(capacity), dxfComparePoints);
  map_.reserve(size_t(points_->capacity()));
}

// map_ grows by one entry per call even when the point welds with an earlier one, so vertices at
// one place share a point index.
void DXFPolyline::addPoint(const POINT3D& p) { map_.push_back(points_->insert(numbers_.check(p))); }

void DXFPolyline::addFace(const DXFVertex& vertex) {
  DxfPolyFace face{{vertex.faceNumbers[0], vertex.faceNumbers[1], vertex.faceNumbers[2], vertex.faceNumbers[3]}};
  // A missing fourth number repeats the third, which marks a triangle: 1, 2, 3, 0 is stored as 1,
  // 2, 3, 3 and counted in triangleCount.
  if (face.v[3] == 0) face.v[3] = face.v[2];
  // The limit is the number of vertices read so far, so a face naming a later vertex is dropped. A
  // zero among the first three numbers drops it too.
  for (int n : face.v)
    if (!faceNumberInRange(n, vertexCount())) return;
  faces_.push_back(face);
  ++faceCount;
  ++(face.v[2] == face.v[3] ? triangleCount : quadCount);
}

void DXFPolyline::addArc(const DXFVertex& from, const DXFVertex& to) {
  if (dxfSamePoint(from.location, to.location)) return;
  DxfBulgeArc arc{};
  if (!dxfBulgeArc(from.location, to.location, from.bulge, arc)) {
    addPoint(to.location);
    return;
  }
  // A negative bulge gives a negative included angle, but the point count depends on the size of
  // the span alone.
  const int n = dxfArcSegmentCount(arc.radius, std::fabs(arc.included));
  std::vector<POINT3D> samples;
  // With the X axis as major axis and ratio 1 this is a circle in the XY plane, its angles counted
  // from +X.
  dxfSampleArc(arc.centre, arc.radius, n, {1, 0, 0}, 1.0, float(arc.start), float(arc.end), samples, nullptr);
  // The ends are the vertices themselves, so they weld with them exactly.
  samples.front() = from.location;
  samples.back() = to.location;
  for (const POINT3D& p : samples) addPoint(p);
}

void DXFPolyline::addVertex(const DXFVertex& vertex) {
  finishHeader();
  if (vertex.flags == kVertexFaceRecord) {
    // A face record breaks the chain, so no arc is drawn from the vertex before it to the one
    // after it.
    previousPresent_ = false;
    addFace(vertex);
    return;
  }
  numbers_.check(vertex.location);
  numbers_.check(vertex.bulge);
  if (vertex.bulge != 0.0f) hasBulge = 1;
  // A bulge belongs to the segment that leaves its vertex, so the previous vertex decides how this
  // one is reached.
  if (previousPresent_ && previous_.bulge != 0.0f)
    addArc(previous_, vertex);
  else
    addPoint(vertex.location);
  previousPresent_ = true;
  previous_ = vertex;
}

bool DXFPolyline::isValid() const { return points_ && vertexCount() > 0 && numbers_.finite(); }

// The comparison is exact and leaves out widths and bulges. An empty list answers true, which is
// why dxfVerdict asks complete() first.
bool DXFLWPolyline::degenerate() const {
  for (const DxfLWVertex& v : vertices)
    if (v.x != vertices.front().x || v.y != vertices.front().y) return false;
  return true;
}

bool DXFLWPolyline::setInt(int code, int value) {
  if (!dxfSetInt(*this, kLWPolylineFields, code, value)) return false;
  // The reservation is bounded while vertexCount keeps the file's value; the list still grows past
  // it.
  if (code == kLWVertexCount) vertices.reserve(size_t(dxfCountHint(value)));
  return true;
}

bool DXFLWPolyline::setFloat(int code, float value) {
  // 40, 41 and 42 belong to the latest vertex; before the first they are
  // taken and ignored.
  switch (code) {
    case 40:
    case 41:
    case 42:
      if (vertices.empty()) return true;
      numbers.check(value);
      (code == 40 ? vertices.back().startWidth : code == 41 ? vertices.back().endWidth : vertices.back().bulge) =
          value;
      return true;
    default:
      return dxfSetFloat(*this, kLWPolylineFields, code, value, &numbers);
  }
}

bool DXFLWPolyline::setPoint(int code, const POINT3D& p) {
  // Each 10 opens a vertex, its widths the constant width until given.
  if (dxfPointCode(code) != kFirstPoint) return dxfSetPoint(*this, kLWPolylineFields, code, p, &numbers);
  numbers.check(p);
  // The constant width is copied now, so a group 43 that arrives later does not change this
  // vertex.
  vertices.push_back({p.x, p.y, constantWidth, constantWidth, 0.0f});
  return true;
}

bool DXFSpline::setInt(int code, int value) {
  if (!dxfSetInt(*this, kSplineFields, code, value)) return false;
  if (code == kKnotCount) knots.reserve(size_t(dxfCountHint(value)));
  if (code == kControlCount) controls.reserve(size_t(dxfCountHint(value)));
  return true;
}

bool DXFSpline::setFloat(int code, float value) {
  switch (code) {
    case 40:
      knots.push_back(numbers.check(value));
      return true;
    case 41:
      numbers.check(value);
      // The first weight or control point fixes the mode for the whole spline. Weight 2, two
      // points, weight 1, one point gives weights 2, 2, 1; point, weight 2, point, weight 3 gives
      // 2, 3.
      if (weightMode < 0) weightMode = controls.empty() ? 1 : 0;
      if (weightMode == 1)
        currentWeight = value;
      else if (!controls.empty())
        controls.back().w = value;
      return true;
    default:
      // The tolerances are stored without the guard, so they have no say in isValid().
      return dxfSetFloat(*this, kSplineFields, code, value);
  }
}

bool DXFSpline::setPoint(int code, const POINT3D& p) {
  switch (dxfPointCode(code)) {
    case kFirstPoint:
      numbers.check(p);
      if (weightMode < 0) weightMode = 0;
      controls.push_back({p.x, p.y, p.z, weightMode == 1 ? currentWeight : 1.0f});
      return true;
    case kSecondPoint:
      fitPoints.push_back(numbers.check(p));
      return true;
    case kStartTangent:
      startTangent = numbers.check(p);
      // Bit 1 marks a given start tangent and bit 2 a given end tangent, which tells a zero vector
      // from an absent one.
      tangentBits |= 1;
      return true;
    case kEndTangent:
      endTangent = numbers.check(p);
      tangentBits |= 2;
      return true;
    case kExtrusionPoint:
      return true;  // a spline is given in world coordinates
    default:
      return false;
  }
}

bool DXFSpline::degenerate() const {
  for (const DxfControlPoint& c : controls)
    if (c.x != controls.front().x || c.y != controls.front().y || c.z != controls.front().z) return false;
  return true;
}

int DXFSpline::curveDegree() const {
  // A curve of 8 knots and 4 control points without group 71 gets degree 3. Too few knots give a
  // value below 1, which isValid() refuses.
  return degree > 0 ? degree : int(knots.size()) - int(controls.size()) - 1;
}

bool DXFSpline::isValid() const {
  const int n = int(controls.size()), p = curveDegree();
  if (int(knots.size()) != knotCount || n != controlCount || !numbers.finite()) return false;
  // These sizes must agree before fillCurve() writes by list length into arrays allocated from n
  // and p: 4 control points of degree 3 need exactly 8 knots.
  if (p < 1 || p > kMaxNurbsDegree || n < p + 1 || int(knots.size()) != n + p + 1) return false;
  // Written as a negation so that a NaN weight is refused as well.
  for (const DxfControlPoint& c : controls)
    if (!(c.w > 0.0f)) return false;
  // The curve is a temporary for the check, so it is freed whichever way the check ends.
  NURBS* curve = Allouer_NURBS(n, p);
  if (!curve) return false;
  fillCurve(*curve);
  const bool accepted = Check_NURBS(curve) != 0;
  Free_NURBS(curve);
  return accepted;
}

void DXFSpline::fillCurve(NURBS& curve) const {
  for (size_t i = 0; i < knots.size(); ++i) curve.knots[i] = knots[i];
  for (size_t i = 0; i < controls.size(); ++i) {
    const DxfControlPoint& c = controls[i];
    // The coordinates are copied as read, not multiplied by the weight, which goes into its own
    // array.
    curve.ctrlPts[i] = {c.x, c.y, c.z};
    curve.weights[i] = c.w;
  }
}

}  // namespace dxfio
