/*
 * Fills the entity records group by group and judges whether what arrived can be drawn. A setter
 * hands its code to the record's field table, or works out an array slot from the code where
 * several codes share one array. Numbers of the drawn entities pass a finite guard that never
 * recovers, so one NaN leaves a record invalid even if a later group overwrites it. Several
 * records also keep bits for the points received, which the validity tests read. A conic derives
 * its radius and ratio anew whenever group 40 or 11 arrives, because the two may come in either
 * order.
 */
#include "dxf/entities/dxf_records.h"

#include <cmath>
#include <limits>

#include "dxf/entities/dxf_fields.h"
#include "geokern/vecmath.h"

namespace dxfio {
namespace {

constexpr int kFourthPoint = 13;
constexpr int kThicknessCode = 39;
constexpr int kEdgeFlagsCode = 70;
// INSERT's scale along x, y and z.
constexpr int kScaleX = 41;
constexpr int kScaleZ = 43;

// Degrees to radians as the angles of the file are converted, in double.
float radians(float degrees) { return float(radiansOf(double(degrees))); }

constexpr DxfField<DXF3DFace> k3DFaceFields[] = {
    {kEdgeFlagsCode, &DXF3DFace::edgeFlags},
};

constexpr DxfField<DXFQuadEntity> kQuadFields[] = {
    {kThicknessCode, &DXFQuadEntity::thickness, kFinite},
    {kExtrusionPoint, &DXFQuadEntity::extrusion, kFinite},
};

// The last number of a point's entry is its bit in pointBits. complete() asks for 1 + 2 = 3, so a
// line lacking either end is refused.
constexpr DxfField<DXFLine> kLineFields[] = {
    {kThicknessCode, &DXFLine::thickness, kFinite},
    {kFirstPoint, &DXFLine::start, kFinite, 1},
    {kSecondPoint, &DXFLine::end, kFinite, 2},
    {kExtrusionPoint, &DXFLine::extrusion, kFinite},
};

constexpr DxfField<DXFPoint> kPointFields[] = {
    {kThicknessCode, &DXFPoint::thickness, kFinite},
    {50, &DXFPoint::xAxisAngle, kFinite},
    {kFirstPoint, &DXFPoint::location, kFinite, 1},
    {kExtrusionPoint, &DXFPoint::extrusion, kFinite},
};

constexpr DxfField<DXFRay> kRayFields[] = {
    {kFirstPoint, &DXFRay::base, kFinite, 1},
    {kSecondPoint, &DXFRay::direction, kFinite, 2},
};

constexpr DxfField<DXFConic> kConicFields[] = {
    {kFirstPoint, &DXFConic::centre, kFinite},
    {kExtrusionPoint, &DXFConic::extrusion, kFinite},
};

// Group 2 of an INSERT arrives as the block's container index.
constexpr DxfField<DXFInsert> kInsertFields[] = {
    {2, &DXFInsert::blockIndex},
    {66, &DXFInsert::attributesFollow},
    {70, &DXFInsert::columns},
    {71, &DXFInsert::rows},
    {44, &DXFInsert::columnSpacing, kFinite},
    {45, &DXFInsert::rowSpacing, kFinite},
    {50, &DXFInsert::rotation, kFinite},
    {kFirstPoint, &DXFInsert::point, kFinite},
    {kExtrusionPoint, &DXFInsert::extrusion, kFinite},
};

constexpr DxfField<DXFBlockHeader> kBlockHeaderFields[] = {
    {8, &DXFBlockHeader::layerIndex},
    {60, &DXFBlockHeader::visibility},
    {62, &DXFBlockHeader::color},
    {2, &DXFBlockHeader::name},
    {6, &DXFBlockHeader::linetype},
    {7, &DXFBlockHeader::style},
    {kFirstPoint, &DXFBlockHeader::base},
};

}  // namespace

// Exact comparison without tolerance: points one rounding step apart differ, and a point holding
// NaN differs even from itself. The answers of degenerate() therefore mean little unless
// complete() holds too.
bool dxfSamePoint(const POINT3D& a, const POINT3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool DXF3DFace::setInt(int code, int value) { return dxfSetInt(*this, k3DFaceFields, code, value); }

bool DXF3DFace::setPoint(int code, const POINT3D& p) {
  const int x = dxfPointCode(code);
  if (x < kFirstPoint || x > kFourthPoint) return false;
  // Group 12 gives 12 % 10 = 2, so it fills corner 2 and sets bit 4. A repeated group overwrites
  // its corner and leaves the bits as they were.
  corners[x % 10] = numbers.check(p);
  cornerBits |= 1 << (x % 10);
  return true;
}

int DXF3DFace::outline(POINT3D out[4]) const {
  int n = 0;
  for (const POINT3D& p : corners)
    if (n == 0 || !dxfSamePoint(p, out[n - 1])) out[n++] = p;
  // One test is enough: the point before the dropped one differs from it, and so from the first.
  // Corners A, B, A, A shrink to A, B, A and then to A, B. Four equal corners leave n at 1, where
  // the guard keeps the point from being compared with itself.
  if (n > 1 && dxfSamePoint(out[n - 1], out[0])) --n;
  return n;
}

bool DXF3DFace::degenerate() const {
  // Files write a triangle with any two neighbouring corners alike, not
  // only the last two; corners that meet again across the face (0 and 2)
  // leave no outline.
  POINT3D o[4];
  const int n = outline(o);
  if (n < 3) return true;
  // Neighbours already differ here, so a match can only be a diagonal of a four-point outline: A,
  // B, A, C keeps its four points and is caught by o[0] and o[2].
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (dxfSamePoint(o[i], o[j])) return true;
  return false;
}

bool DXFQuadEntity::setFloat(int code, float value) { return dxfSetFloat(*this, kQuadFields, code, value, &numbers); }

bool DXFQuadEntity::setPoint(int code, const POINT3D& p) {
  const int x = dxfPointCode(code);
  if (x < kFirstPoint || x > kFourthPoint) return dxfSetPoint(*this, kQuadFields, code, p, &numbers);
  int slot = x - kFirstPoint;
  // 5 - 2 = 3 and 5 - 3 = 2 swap the last two slots, which turns the crosswise file order into a
  // walk around the outline.
  if (crosswise_ && slot >= 2) slot = 5 - slot;
  slots[slot] = numbers.check(p);
  // The bit follows the group, not the slot: group 12 sets 4 whether or not its point was swapped.
  cornerBits |= 1 << (x - kFirstPoint);
  return true;
}

// Mask 3 stands for groups 10 and 11, both required; mask 12 is 4 + 8, of which either will do.
bool DXFQuadEntity::complete() const {
  return thickness >= 0.0f && numbers.finite() && (cornerBits & 3) == 3 && (cornerBits & 12) != 0;
}

// Slot 4 is left out because it may repeat slot 3: that is how a triangle is written, and
// DXFSolidGenerator then draws three corners.
bool DXFQuadEntity::degenerate() const {
  return dxfSamePoint(slots[0], slots[1]) || dxfSamePoint(slots[0], slots[2]) || dxfSamePoint(slots[1], slots[2]);
}

bool DXFLine::setFloat(int code, float value) { return dxfSetFloat(*this, kLineFields, code, value, &numbers); }
bool DXFLine::setPoint(int code, const POINT3D& p) { return dxfSetPoint(*this, kLineFields, code, p, &numbers); }

bool DXFPoint::setFloat(int code, float value) { return dxfSetFloat(*this, kPointFields, code, value, &numbers); }
bool DXFPoint::setPoint(int code, const POINT3D& p) { return dxfSetPoint(*this, kPointFields, code, p, &numbers); }

bool DXFPoint::isValid() const { return thickness >= 0.0f && pointBits == 1 && numbers.finite(); }

bool DXFRay::setPoint(int code, const POINT3D& p) { return dxfSetPoint(*this, kRayFields, code, p, &numbers); }

bool DXFConic::setPoint(int code, const POINT3D& p) {
  // The major axis decides what group 40 was.
  if (dxfPointCode(code) != kSecondPoint) return dxfSetPoint(*this, kConicFields, code, p, &numbers_);
  // Refused before the guard sees it, so a stray group 11 cannot invalidate an arc or circle.
  if (kind != Kind::kEllipse) return false;
  axis = numbers_.check(p);
  axisGiven = 1;
  // Must follow axisGiven, which resolve() reads to choose between the two meanings of group 40.
  resolve();
  return true;
}

bool DXFConic::setFloat(int code, float value) {
  // The guard sees just the codes the switch takes, so a NaN under a foreign code does no harm.
  if (code == kThicknessCode || (code >= 40 && code <= 42) || code == 50 || code == 51) numbers_.check(value);
  switch (code) {
    case kThicknessCode:
      thickness = value;
      return true;
    case 40:
      value40_ = value;
      has40_ = true;
      resolve();
      return true;
    case 41:
      start = value;
      return true;
    case 42:
      end = value;
      return true;
    case 50:
      // Groups 50 and 51 are degrees and are converted, 180 becoming about 3.14159; 41 and 42 are
      // stored unconverted in the same two fields.
      start = radians(value);
      return true;
    case 51:
      end = radians(value);
      return true;
    default:
      return false;
  }
}

// Works from value40_ and axis, never from its own earlier results, so it may run any number of
// times. With group 40 = 0.5 first, radius is 0.5 and ratio 1; once the axis (3, 4, 0) arrives,
// radius becomes 5 and ratio 0.5.
void DXFConic::resolve() {
  if (!has40_) return;
  if (axisGiven) {
    // Squares are summed in double, since a component of 1e30 would overflow float when squared.
    // The length itself can still exceed float, and converting such a double would be undefined,
    // hence the test below.
    const double length = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    // Beyond the float range the record is invalid (isValid tests the radius).
    radius = length <= double(std::numeric_limits<float>::max()) ? float(length)
                                                                   : std::numeric_limits<float>::infinity();
    ratio = value40_;
  } else {
    radius = value40_;
    ratio = 1.0f;
  }
}

// The radius needs its own test: two finite groups can still yield an infinite length, which the
// guard never saw.
bool DXFConic::isValid() const {
  return thickness >= 0.0f && numbers_.finite() && std::isfinite(radius) && (kind != Kind::kEllipse || axisGiven);
}

bool DXFInsert::setInt(int code, int value) { return dxfSetInt(*this, kInsertFields, code, value); }

bool DXFInsert::setFloat(int code, float value) {
  // Codes 41, 42 and 43 land in scale[0], scale[1] and scale[2]; the spacings and the rotation go
  // through the table.
  if (code < kScaleX || code > kScaleZ) return dxfSetFloat(*this, kInsertFields, code, value, &numbers);
  scale[code - kScaleX] = numbers.check(value);
  return true;
}

bool DXFInsert::setPoint(int code, const POINT3D& p) { return dxfSetPoint(*this, kInsertFields, code, p, &numbers); }

bool DXFBlockHeader::setInt(int code, int value) { return dxfSetInt(*this, kBlockHeaderFields, code, value); }
bool DXFBlockHeader::setString(int code, const char* text) {
  return dxfSetString(*this, kBlockHeaderFields, code, text);
}
bool DXFBlockHeader::setPoint(int code, const POINT3D& p) { return dxfSetPoint(*this, kBlockHeaderFields, code, p); }

}  // namespace dxfio
