#include "dxf/entities/dxf_records.h"
#include "geokern/vecmath.h"

#include <cmath>
#include <limits>

namespace dxfio {
namespace {

constexpr int kFirstPoint = 10;
constexpr int kSecondPoint = 11;
constexpr int kThirdPoint = 12;
constexpr int kFourthPoint = 13;
constexpr int kExtrusionPoint = 210;
constexpr int kThicknessCode = 39;
constexpr int kEdgeFlagsCode = 70;
// Degrees to radians as the angles of the file are converted, in double.

float radians(float degrees) { return float(double(degrees) * kPi / 180.0); }

// The point groups of the records made of a first point (10), a second
// point (11) and an extrusion; a record without one of them passes null.
// bits receives 1 for the first point, 2 for the second.
bool setPointGroup(int code, const POINT3D& p, POINT3D* first, POINT3D* second, DXFExtrusion* extrusion, int& bits,
                   DxfFiniteGuard& numbers) {
  const int x = dxfPointCode(code);
  if (x == kFirstPoint && first) {
    *first = numbers.check(p);
    bits |= 1;
  } else if (x == kSecondPoint && second) {
    *second = numbers.check(p);
    bits |= 2;
  } else if (x == kExtrusionPoint && extrusion) {
    extrusion->set(numbers.check(p));
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool dxfSamePoint(const POINT3D& a, const POINT3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool DXF3DFace::setInt(int code, int value) {
  if (code != kEdgeFlagsCode) return false;
  edgeFlags = value;
  return true;
}

bool DXF3DFace::setPoint(int code, const POINT3D& p) {
  const int x = dxfPointCode(code);
  if (x < kFirstPoint || x > kFourthPoint) return false;
  corners[x % 10] = numbers.check(p);
  cornerBits |= 1 << (x % 10);
  return true;
}

bool DXF3DFace::isValid() const {
  return cornerBits == 0xF && numbers.finite() && !dxfSamePoint(corners[0], corners[1]) &&
         !dxfSamePoint(corners[0], corners[2]) && !dxfSamePoint(corners[1], corners[2]);
}

bool DXFQuadEntity::setFloat(int code, float value) {
  if (code != kThicknessCode) return false;
  thickness = numbers.check(value);
  return true;
}

bool DXFQuadEntity::setPoint(int code, const POINT3D& p) {
  const int x = dxfPointCode(code);
  if (x == kExtrusionPoint) {
    extrusion.set(numbers.check(p));
    return true;
  }
  if (x < kFirstPoint || x > kFourthPoint) return false;
  int slot = x - kFirstPoint;
  if (crosswise_ && slot >= 2) slot = 5 - slot;
  slots[slot] = numbers.check(p);
  cornerBits |= 1 << (x - kFirstPoint);
  return true;
}

bool DXFQuadEntity::isValid() const {
  return thickness >= 0.0f && numbers.finite() && (cornerBits & 3) == 3 && (cornerBits & 12) != 0 &&
         !dxfSamePoint(slots[0], slots[1]) && !dxfSamePoint(slots[0], slots[2]) &&
         !dxfSamePoint(slots[1], slots[2]);
}

bool DXFLine::setFloat(int code, float value) {
  if (code != kThicknessCode) return false;
  thickness = numbers.check(value);
  return true;
}

bool DXFLine::setPoint(int code, const POINT3D& p) {
  return setPointGroup(code, p, &start, &end, &extrusion, pointBits, numbers);
}

bool DXFLine::isValid() const {
  return thickness >= 0.0f && pointBits == 3 && numbers.finite() && !dxfSamePoint(start, end);
}

bool DXFPoint::setFloat(int code, float value) {
  if (code == kThicknessCode)
    thickness = numbers.check(value);
  else if (code == 50)
    xAxisAngle = numbers.check(value);
  else
    return false;
  return true;
}

bool DXFPoint::setPoint(int code, const POINT3D& p) {
  return setPointGroup(code, p, &location, nullptr, &extrusion, pointBits, numbers);
}

bool DXFPoint::isValid() const { return thickness >= 0.0f && pointBits == 1 && numbers.finite(); }

bool DXFRay::setPoint(int code, const POINT3D& p) {
  return setPointGroup(code, p, &base, &direction, nullptr, pointBits, numbers);
}

bool DXFRay::isValid() const { return pointBits == 3 && numbers.finite() && !dxfSamePoint(base, direction); }

bool DXFConic::setPoint(int code, const POINT3D& p) {
  switch (dxfPointCode(code)) {
    case kFirstPoint:
      centre = numbers_.check(p);
      return true;
    case kSecondPoint:
      axis = numbers_.check(p);
      axisGiven = 1;
      resolve();
      return true;
    case kExtrusionPoint:
      extrusion.set(numbers_.check(p));
      return true;
    default:
      return false;
  }
}

bool DXFConic::setFloat(int code, float value) {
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
      start = radians(value);
      return true;
    case 51:
      end = radians(value);
      return true;
    default:
      return false;
  }
}

void DXFConic::resolve() {
  if (!has40_) return;
  if (axisGiven) {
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

bool DXFConic::isValid() const { return thickness >= 0.0f && numbers_.finite() && std::isfinite(radius); }

bool DXFInsert::setInt(int code, int value) {
  switch (code) {
    case 2:
      blockIndex = value;
      return true;
    case 66:
      attributesFollow = value;
      return true;
    case 70:
      columns = value;
      return true;
    case 71:
      rows = value;
      return true;
    default:
      return false;
  }
}

bool DXFInsert::setFloat(int code, float value) {
  if ((code >= 41 && code <= 45) || code == 50) numbers.check(value);
  switch (code) {
    case 41:
    case 42:
    case 43:
      scale[code - 41] = value;
      return true;
    case 44:
      columnSpacing = value;
      return true;
    case 45:
      rowSpacing = value;
      return true;
    case 50:
      rotation = value;
      return true;
    default:
      return false;
  }
}

bool DXFInsert::setPoint(int code, const POINT3D& p) {
  int bits = 0;
  return setPointGroup(code, p, &point, nullptr, &extrusion, bits, numbers);
}

bool DXFBlockHeader::setInt(int code, int value) {
  int* field = code == 8 ? &layerIndex : code == 60 ? &visibility : code == 62 ? &color : nullptr;
  if (!field) return false;
  *field = value;
  return true;
}

bool DXFBlockHeader::setString(int code, const char* text) {
  std::string* field = code == 2 ? &name : code == 6 ? &linetype : code == 7 ? &style : nullptr;
  if (!field || !text) return false;
  *field = text;
  return true;
}

bool DXFBlockHeader::setPoint(int code, const POINT3D& p) {
  if (dxfPointCode(code) != kFirstPoint) return false;
  base = p;
  return true;
}

}  // namespace dxfio
