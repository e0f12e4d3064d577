#include "dxf/entities/dxf_annotation.h"

#include <cmath>

#include "dxf/entities/dxf_polyline.h"

namespace dxfio {
namespace {

constexpr int kFirstPoint = 10;
constexpr int kSecondPoint = 11;
constexpr int kExtrusionPoint = 210;

// First wins: a later text is ignored once one is present.
void keepFirst(std::optional<std::string>& slot, const char* text) {
  if (!slot) slot = text;
}

// The x or y of a clip vertex truncated toward zero, when it fits an int.
bool truncated(float value, int& out) {
  if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f) return false;
  out = int(value);
  return true;
}

}  // namespace

DXFText::DXFText(Kind k, const DXFEntityHeader& header) : DXFEntity(header), kind(k) {
  if (kind != Kind::kText) height = -1.0f;
}

bool DXFText::setInt(int code, int value) {
  const bool attribute = kind != Kind::kText;
  switch (code) {
    case 70:
      if (!attribute) return false;
      attributeFlags = value;
      return true;
    case 71:
      generationFlags = value;
      return true;
    case 72:
      hJustify = value;
      return true;
    case 73:
      // TEXT's vertical justification; the attributes' field length.
      (attribute ? fieldLength : vJustify) = value;
      return true;
    case 74:
      if (!attribute) return false;
      vJustify = value;
      return true;
    default:
      return false;
  }
}

bool DXFText::setFloat(int code, float value) {
  float* field = code == 39 ? &thickness
                 : code == 40 ? &height
                 : code == 41 ? &widthFactor
                 : code == 50 ? &rotation
                 : code == 51 ? &oblique
                              : nullptr;
  if (!field) return false;
  *field = numbers.check(value);
  return true;
}

bool DXFText::setString(int code, const char* s) {
  if (!s) return false;
  switch (code) {
    case 1:
      if (kind == Kind::kText)
        keepFirst(text, s);
      else
        text = s;
      return true;
    case 2:
      if (kind == Kind::kText) return false;
      tag = s;
      return true;
    case 3:
      if (kind != Kind::kAttDef) return false;
      prompt = s;
      return true;
    case 7:
      style = s;
      return true;
    default:
      return false;
  }
}

bool DXFText::setPoint(int code, const POINT3D& p) {
  switch (dxfPointCode(code)) {
    case kFirstPoint:
      first = numbers.check(p);
      pointBits |= 1;
      return true;
    case kSecondPoint:
      second = numbers.check(p);
      pointBits |= 2;
      return true;
    case kExtrusionPoint:
      extrusion.set(numbers.check(p));
      return true;
    default:
      return false;
  }
}

bool DXFText::isValid() const {
  if (!(height > 0.0f) || !text || !numbers.finite()) return false;
  return kind == Kind::kText || (thickness >= 0.0f && (pointBits & 1));
}

bool DXFMText::setInt(int code, int value) {
  if (code == 71)
    attachment = value;
  else if (code == 72)
    direction = value;
  else
    return false;
  return true;
}

bool DXFMText::setFloat(int code, float value) {
  float* field = code == 40 ? &height
                 : code == 41 ? &rectangleWidth
                 : code == 42 ? &horizontalWidth
                 : code == 43 ? &verticalHeight
                 : code == 50 ? &rotation
                              : nullptr;
  if (!field) return false;
  *field = numbers.check(value);
  return true;
}

bool DXFMText::setString(int code, const char* s) {
  if (!s) return false;
  if (code == 1)
    keepFirst(text, s);
  else if (code == 3)
    chunks.emplace_back(s);
  else if (code == 7)
    style = s;
  else
    return false;
  return true;
}

bool DXFMText::setPoint(int code, const POINT3D& p) {
  switch (dxfPointCode(code)) {
    case kFirstPoint:
      insertion = numbers.check(p);
      return true;
    case kSecondPoint:
      xAxis = numbers.check(p);
      return true;
    case kExtrusionPoint:
      extrusion.set(numbers.check(p));
      return true;
    default:
      return false;
  }
}

bool DXFViewPort::setInt(int code, int value) {
  if (code == 68)
    status = value;
  else if (code == 69)
    identifier = value;
  else
    return false;
  return true;
}

bool DXFViewPort::setFloat(int code, float value) {
  if (code == 40)
    width = value;
  else if (code == 41)
    height = value;
  else
    return false;
  return true;
}

bool DXFViewPort::setPoint(int code, const POINT3D& p) {
  if (dxfPointCode(code) != kFirstPoint) return false;
  centre = p;
  return true;
}

bool DXFImage::setInt(int code, int value) {
  switch (code) {
    case 90:
      classVersion = value;
      return true;
    case 70:
      displayFlags = value;
      return true;
    case 71:
      clipType = value;
      return true;
    case 91:
      clipCount = value;
      clipVertices.reserve(size_t(dxfCountHint(value)));
      return true;
    case 280:
      clipping = value;
      return true;
    case 281:
      brightness = value;
      return true;
    case 282:
      contrast = value;
      return true;
    case 283:
      fade = value;
      return true;
    default:
      return false;
  }
}

bool DXFImage::setString(int code, const char* s) {
  if (!s) return false;
  if (code == 340)
    definitionHandle = s;
  else if (code == 360)
    reactorHandle = s;
  else
    return false;
  return true;
}

bool DXFImage::setPoint(int code, const POINT3D& p) {
  switch (dxfPointCode(code)) {
    case 10:
      insertion = p;
      return true;
    case 11:
      u = p;
      return true;
    case 12:
      v = p;
      return true;
    case 13:
      sizeU = p.x;
      sizeV = p.y;
      return true;
    case 14: {
      DxfClipVertex c{};
      if (int(clipVertices.size()) < clipCount && truncated(p.x, c.x) && truncated(p.y, c.y))
        clipVertices.push_back(c);
      return true;
    }
    default:
      return false;
  }
}

bool DXFAcadProxy::setInt(int code, int value) {
  switch (code) {
    case 90:
      proxyClass = value;
      return true;
    case 91:
      applicationClass = value;
      return true;
    case 92:
      graphicsSize = value;
      return true;
    case 93:
      entitySize = value;
      entitySizeGiven = true;
      return true;
    case 94:
      identifiersEnd = value;
      return true;
    default:
      return false;
  }
}

bool DXFAcadProxy::setString(int code, const char* s) {
  if (!s) return false;
  if (code == 310)
    (entitySizeGiven ? entityData : graphics).emplace_back(s);
  else if (code == 330 || code == 340 || code == 350 || code == 360)
    identifiers.emplace_back(s);
  else
    return false;
  return true;
}

bool DXFShape::setFloat(int code, float value) {
  float* field = code == 39 ? &thickness
                 : code == 40 ? &size
                 : code == 41 ? &widthFactor
                 : code == 50 ? &rotation
                 : code == 51 ? &oblique
                              : nullptr;
  if (!field) return false;
  *field = numbers.check(value);
  return true;
}

bool DXFShape::setString(int code, const char* s) {
  if (code != 2 || !s) return false;
  keepFirst(name, s);
  return true;
}

bool DXFShape::setPoint(int code, const POINT3D& p) {
  const int x = dxfPointCode(code);
  if (x == kFirstPoint) {
    insertion = numbers.check(p);
    pointBits |= 1;
  } else if (x == kExtrusionPoint) {
    extrusion.set(numbers.check(p));
  } else {
    return false;
  }
  return true;
}

bool DXFTolerance::setString(int code, const char* s) {
  if (code != 3 || !s) return false;
  dimensionStyle = s;
  return true;
}

bool DXFTolerance::setPoint(int code, const POINT3D& p) {
  switch (dxfPointCode(code)) {
    case kFirstPoint:
      insertion = p;
      pointBits |= 1;
      return true;
    case kSecondPoint:
      xAxis = p;
      pointBits |= 2;
      return true;
    case kExtrusionPoint:
      extrusion.set(p);
      return true;
    default:
      return false;
  }
}

bool DXFLeader::setInt(int code, int value) {
  int* field = code == 71 ? &arrowhead
               : code == 72 ? &pathType
               : code == 73 ? &creation
               : code == 74 ? &hookDirection
               : code == 75 ? &hookFlag
               : code == 76 ? &vertexCount
               : code == 77 ? &color
                            : nullptr;
  if (!field) return false;
  *field = value;
  if (code == 76) vertices.reserve(size_t(dxfCountHint(value)));
  return true;
}

bool DXFLeader::setFloat(int code, float value) {
  if (code == 40)
    textHeight = value;
  else if (code == 41)
    textWidth = value;
  else
    return false;
  return true;
}

bool DXFLeader::setString(int code, const char* s) {
  if (!s) return false;
  if (code == 3)
    dimensionStyle = s;
  else if (code == 340)
    annotationHandle = s;
  else
    return false;
  return true;
}

bool DXFLeader::setPoint(int code, const POINT3D& p) {
  const int x = dxfPointCode(code);
  if (x == kFirstPoint) {
    vertices.push_back(p);
  } else if (x >= kExtrusionPoint && x <= kExtrusionPoint + 3) {
    vectors[x - kExtrusionPoint] = p;
    vectorBits |= 1 << (x - kExtrusionPoint);
  } else {
    return false;
  }
  return true;
}

bool DXFMLine::setInt(int code, int value) {
  int* field = code == 70 ? &justification
               : code == 71 ? &flags
               : code == 72 ? &vertexCount
               : code == 73 ? &elementCount
                            : nullptr;
  if (!field) return false;
  *field = value;
  if (code == 72) vertices.reserve(size_t(dxfCountHint(value)));
  return true;
}

bool DXFMLine::setFloat(int code, float value) {
  if (code != 40) return false;
  scale = value;
  return true;
}

bool DXFMLine::setString(int code, const char* s) {
  if (!s) return false;
  if (code == 2)
    styleName = s;
  else if (code == 340)
    styleHandle = s;
  else
    return false;
  return true;
}

bool DXFMLine::setPoint(int code, const POINT3D& p) {
  switch (dxfPointCode(code)) {
    case kFirstPoint:
      start = p;
      return true;
    case kSecondPoint:
      vertices.push_back({p, {0, 0, 0}, {0, 0, 0}});
      return true;
    case 12:
    case 13:
      if (!vertices.empty()) (dxfPointCode(code) == 12 ? vertices.back().direction : vertices.back().miter) = p;
      return true;
    case kExtrusionPoint:
      extrusion.set(p);
      return true;
    default:
      return false;
  }
}

bool DXFOleFrame::setInt(int code, int value) {
  if (code == 70) {
    version = value;
  } else if (code == 90) {
    dataLength = value;
  } else if (second && code == 71) {
    objectType = value;
  } else if (second && code == 72) {
    tileMode = value;
  } else {
    return false;
  }
  return true;
}

bool DXFOleFrame::setString(int code, const char* s) {
  if (!s) return false;
  if (code == 1)
    keepFirst(endText, s);
  else if (code == 310)
    chunks.emplace_back(s);
  else if (second && code == 3)
    keepFirst(typeText, s);
  else
    return false;
  return true;
}

bool DXFOleFrame::setPoint(int code, const POINT3D& p) {
  if (!second) return false;
  const int x = dxfPointCode(code);
  if (x == kFirstPoint)
    upperLeft = p;
  else if (x == kSecondPoint)
    lowerRight = p;
  else
    return false;
  return true;
}

bool DXFOleFrame::isValid() const {
  if (version <= 0 || dataLength <= 0 || chunks.empty()) return false;
  return !second || (!dxfSamePoint(upperLeft, lowerRight) && objectType > 0 && tileMode >= 0);
}

bool DXF3DSolid::setInt(int code, int value) {
  if (code != 70) return false;
  version = value;
  return true;
}

bool DXF3DSolid::setString(int code, const char* s) {
  if (!s) return false;
  if (code == 1)
    keepFirst(firstLine, s);
  else if (code == 3)
    lines.emplace_back(s);
  else
    return false;
  return true;
}

}  // namespace dxfio
