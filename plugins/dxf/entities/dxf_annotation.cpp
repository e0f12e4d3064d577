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

}  // namespace dxfio
