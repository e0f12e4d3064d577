/*
 * Stores the groups of a DXF entity one at a time in the record kept for it. Constant tables pair
 * a group code with a member, and the setters pass the table of their record to the shared dxfSet
 * helpers, returning whether the group was taken. Groups that a row cannot express are handled in
 * the setters themselves: repeated vertices, counts that reserve space, and chunks whose list
 * depends on what came before. For those, the order of groups in the file matters. The validity
 * tests then work on the collected members, where a default left in place often marks a missing
 * group.
 */
#include "dxf/entities/dxf_annotation.h"

#include <cmath>

#include "dxf/entities/dxf_fields.h"
#include "dxf/entities/dxf_polyline.h"

namespace dxfio {
namespace {

constexpr auto kFirstWins = DxfRule::kFirstWins;
constexpr int kDirectionPoint = 12;
constexpr int kMiterPoint = 13;
// Code 13 has two meanings here, the miter of an MLINE vertex and the size of an IMAGE, so each
// setPoint must use the constant of its own record.
constexpr int kImageSizePoint = 13;
constexpr int kClipVertexPoint = 14;
// The leader's normal, horizontal direction, block offset and annotation
// offset: 210 to 213.
constexpr int kLeaderVectors = 4;
constexpr int kLeaderVertexCount = 76;
constexpr int kImageClipCount = 91;
constexpr int kMLineVertexCount = 72;
constexpr int kProxyEntitySize = 93;
constexpr int kProxyChunk = 310;

// The x or y of a clip vertex truncated toward zero, when it fits an int.
bool truncated(float value, int& out) {
  // The range test has to come before the cast, because converting a NaN or an out-of-range float
  // to int is undefined. The bound is 2^31 since the largest int has no exact float. 12.9 gives 12
  // and -12.9 gives -12.
  if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f) return false;
  out = int(value);
  return true;
}

// ---- The text family: the groups all three take, then each kind's own ----

using TextField = DxfField<DXFText>;
// A row holds the code, the member, an optional rule and an optional bit for pointBits. The
// kFinite rows work with the guard that setFloat and setPoint pass along as numbers, which isValid
// asks at the end. The bits record which points were given: 1 for the first, 2 for the second.
constexpr TextField kTextFamilyFields[] = {
    {71, &DXFText::generationFlags},
    {72, &DXFText::hJustify},
    {39, &DXFText::thickness, kFinite},
    {40, &DXFText::height, kFinite},
    {41, &DXFText::widthFactor, kFinite},
    {50, &DXFText::rotation, kFinite},
    {51, &DXFText::oblique, kFinite},
    {7, &DXFText::style},
    {kFirstPoint, &DXFText::first, kFinite, 1},
    {kSecondPoint, &DXFText::second, kFinite, 2},
    {kExtrusionPoint, &DXFText::extrusion, kFinite},
};
// Group 73 must stay out of the family table, since it is the vertical justification here but the
// field length in an ATTDEF or ATTRIB.
constexpr TextField kTextFields[] = {
    {73, &DXFText::vJustify},
    {1, &DXFText::text, kFirstWins},
};
// ATTDEF and ATTRIB: group 73 is the field length, 74 the vertical
// justification, and a second text replaces the first.
constexpr TextField kAttributeFields[] = {
    {70, &DXFText::attributeFlags},
    {73, &DXFText::fieldLength},
    {74, &DXFText::vJustify},
    {1, &DXFText::text},
    {2, &DXFText::tag},
};
// Only an ATTDEF reaches this table, so group 3 of a TEXT or ATTRIB is reported as not taken.
constexpr TextField kAttDefFields[] = {
    {3, &DXFText::prompt},
};

// Calls set with the record's tables in turn until one takes the group.
template <class Set>
bool textTables(DXFText::Kind kind, const Set& set) {
  // No code of one value type appears both here and in the tables tried later, so the family table
  // can go first without hiding a group of the record's own kind.
  if (set(kTextFamilyFields)) return true;
  if (kind == DXFText::Kind::kText) return set(kTextFields);
  return set(kAttributeFields) || (kind == DXFText::Kind::kAttDef && set(kAttDefFields));
}

constexpr DxfField<DXFMText> kMTextFields[] = {
    {71, &DXFMText::attachment},
    {72, &DXFMText::direction},
    {40, &DXFMText::height, kFinite},
    {41, &DXFMText::rectangleWidth, kFinite},
    {42, &DXFMText::horizontalWidth, kFinite},
    {43, &DXFMText::verticalHeight, kFinite},
    {50, &DXFMText::rotation, kFinite},
    {1, &DXFMText::text, kFirstWins},
    {3, &DXFMText::chunks},
    {7, &DXFMText::style},
    {kFirstPoint, &DXFMText::insertion, kFinite},
    {kSecondPoint, &DXFMText::xAxis, kFinite},
    {kExtrusionPoint, &DXFMText::extrusion, kFinite},
};

// Status and identifier start at -1 and are valid from 0, so a 0 from the file counts as given
// while a missing group fails isValid.
constexpr DxfField<DXFViewPort> kViewPortFields[] = {
    {68, &DXFViewPort::status},
    {69, &DXFViewPort::identifier},
    {40, &DXFViewPort::width},
    {41, &DXFViewPort::height},
    {kFirstPoint, &DXFViewPort::centre},
};

// The size (13) and the clip vertices (14) have no row, because setPoint splits or truncates their
// coordinates itself.
constexpr DxfField<DXFImage> kImageFields[] = {
    {90, &DXFImage::classVersion},
    {70, &DXFImage::displayFlags},
    {71, &DXFImage::clipType},
    {kImageClipCount, &DXFImage::clipCount},
    {280, &DXFImage::clipping},
    {281, &DXFImage::brightness},
    {282, &DXFImage::contrast},
    {283, &DXFImage::fade},
    {340, &DXFImage::definitionHandle},
    {360, &DXFImage::reactorHandle},
    {kFirstPoint, &DXFImage::insertion},
    {kSecondPoint, &DXFImage::u},
    {12, &DXFImage::v},
};

// Codes 330, 340, 350 and 360 share one list, which does not tell which code a handle came with.
// The end mark (94) starts at -1 and isValid wants 0, so the record needs that group with the
// value 0.
constexpr DxfField<DXFAcadProxy> kAcadProxyFields[] = {
    {90, &DXFAcadProxy::proxyClass},
    {91, &DXFAcadProxy::applicationClass},
    {92, &DXFAcadProxy::graphicsSize},
    {kProxyEntitySize, &DXFAcadProxy::entitySize},
    {94, &DXFAcadProxy::identifiersEnd},
    {330, &DXFAcadProxy::identifiers},
    {340, &DXFAcadProxy::identifiers},
    {350, &DXFAcadProxy::identifiers},
    {360, &DXFAcadProxy::identifiers},
};

constexpr DxfField<DXFShape> kShapeFields[] = {
    {39, &DXFShape::thickness, kFinite},
    {40, &DXFShape::size, kFinite},
    {41, &DXFShape::widthFactor, kFinite},
    {50, &DXFShape::rotation, kFinite},
    {51, &DXFShape::oblique, kFinite},
    {2, &DXFShape::name, kFirstWins},
    {kFirstPoint, &DXFShape::insertion, kFinite, 1},
    {kExtrusionPoint, &DXFShape::extrusion, kFinite},
};

// The bits 1 and 2 add up to the 3 that complete() expects, so both points must have been given.
// kSet is written out because the bit follows the rule in a row.
constexpr DxfField<DXFTolerance> kToleranceFields[] = {
    {3, &DXFTolerance::dimensionStyle},
    {kFirstPoint, &DXFTolerance::insertion, DxfRule::kSet, 1},
    {kSecondPoint, &DXFTolerance::xAxis, DxfRule::kSet, 2},
    {kExtrusionPoint, &DXFTolerance::extrusion},
};

constexpr DxfField<DXFLeader> kLeaderFields[] = {
    {71, &DXFLeader::arrowhead},
    {72, &DXFLeader::pathType},
    {73, &DXFLeader::creation},
    {74, &DXFLeader::hookDirection},
    {75, &DXFLeader::hookFlag},
    {kLeaderVertexCount, &DXFLeader::vertexCount},
    {77, &DXFLeader::color},
    {40, &DXFLeader::textHeight},
    {41, &DXFLeader::textWidth},
    {3, &DXFLeader::dimensionStyle},
    {340, &DXFLeader::annotationHandle},
};

constexpr DxfField<DXFMLine> kMLineFields[] = {
    {70, &DXFMLine::justification},
    {71, &DXFMLine::flags},
    {kMLineVertexCount, &DXFMLine::vertexCount},
    {73, &DXFMLine::elementCount},
    {40, &DXFMLine::scale},
    {2, &DXFMLine::styleName},
    {340, &DXFMLine::styleHandle},
    {kFirstPoint, &DXFMLine::start},
    {kExtrusionPoint, &DXFMLine::extrusion},
};

// OLEFRAME takes these; OLE2FRAME these and its own.
constexpr DxfField<DXFOleFrame> kOleFrameFields[] = {
    {70, &DXFOleFrame::version},
    {90, &DXFOleFrame::dataLength},
    {1, &DXFOleFrame::endText, kFirstWins},
    {310, &DXFOleFrame::chunks},
};
constexpr DxfField<DXFOleFrame> kOle2FrameFields[] = {
    {71, &DXFOleFrame::objectType},
    {72, &DXFOleFrame::tileMode},
    {3, &DXFOleFrame::typeText, kFirstWins},
    {kFirstPoint, &DXFOleFrame::upperLeft},
    {kSecondPoint, &DXFOleFrame::lowerRight},
};

template <class Set>
bool oleTables(bool ole2, const Set& set) {
  // An OLEFRAME stops after the first table, so its groups 71, 72 and 3 are reported as not taken.
  return set(kOleFrameFields) || (ole2 && set(kOle2FrameFields));
}

constexpr DxfField<DXF3DSolid> k3DSolidFields[] = {
    {70, &DXF3DSolid::version},
    {1, &DXF3DSolid::firstLine, kFirstWins},
    {3, &DXF3DSolid::lines},
};

}  // namespace

DXFText::DXFText(Kind k, const DXFEntityHeader& header) : DXFEntity(header), kind(k) {
  // Neither this -1 nor the 0 that a TEXT starts with passes the height test in isValid, so group
  // 40 is required for all three kinds.
  if (kind != Kind::kText) height = -1.0f;
}

bool DXFText::setInt(int code, int value) {
  // The lambda is generic because the tables are arrays of different lengths, and so of different
  // types.
  return textTables(kind, [&](const auto& fields) { return dxfSetInt(*this, fields, code, value); });
}

bool DXFText::setFloat(int code, float value) {
  return textTables(kind, [&](const auto& fields) { return dxfSetFloat(*this, fields, code, value, &numbers); });
}

bool DXFText::setString(int code, const char* s) {
  return textTables(kind, [&](const auto& fields) { return dxfSetString(*this, fields, code, s); });
}

bool DXFText::setPoint(int code, const POINT3D& p) {
  return textTables(kind, [&](const auto& fields) { return dxfSetPoint(*this, fields, code, p, &numbers); });
}

bool DXFText::isValid() const {
  // Written as a negated comparison so that a NaN height is refused too.
  if (!(height > 0.0f) || !text || !numbers.finite()) return false;
  // An ATTDEF or ATTRIB also needs its first point, bit 1 of pointBits, and no negative thickness.
  // With height 2.5 and a text but no first point, a TEXT is valid and an ATTRIB is not.
  return kind == Kind::kText || (thickness >= 0.0f && (pointBits & 1));
}

bool DXFMText::setInt(int code, int value) { return dxfSetInt(*this, kMTextFields, code, value); }
bool DXFMText::setFloat(int code, float value) { return dxfSetFloat(*this, kMTextFields, code, value, &numbers); }
bool DXFMText::setString(int code, const char* s) { return dxfSetString(*this, kMTextFields, code, s); }
bool DXFMText::setPoint(int code, const POINT3D& p) { return dxfSetPoint(*this, kMTextFields, code, p, &numbers); }

bool DXFViewPort::setInt(int code, int value) { return dxfSetInt(*this, kViewPortFields, code, value); }
bool DXFViewPort::setFloat(int code, float value) { return dxfSetFloat(*this, kViewPortFields, code, value); }
bool DXFViewPort::setPoint(int code, const POINT3D& p) { return dxfSetPoint(*this, kViewPortFields, code, p); }

bool DXFImage::setInt(int code, int value) {
  if (!dxfSetInt(*this, kImageFields, code, value)) return false;
  if (code == kImageClipCount) clipVertices.reserve(size_t(dxfCountHint(value)));
  return true;
}

bool DXFImage::setString(int code, const char* s) { return dxfSetString(*this, kImageFields, code, s); }

bool DXFImage::setPoint(int code, const POINT3D& p) {
  switch (dxfPointCode(code)) {
    case kImageSizePoint:
      sizeU = p.x;
      sizeV = p.y;
      return true;
    case kClipVertexPoint: {
      DxfClipVertex c{};
      // clipCount is 0 until group 91 arrives, so earlier vertices are dropped, and with a count
      // of 2 the third is dropped as well. Both coordinates must fit before anything is stored:
      // (10.7, -3.2) is kept as (10, -3).
      if (int(clipVertices.size()) < clipCount && truncated(p.x, c.x) && truncated(p.y, c.y))
        clipVertices.push_back(c);
      // A dropped vertex still counts as taken, so the caller cannot tell it from a stored one.
      return true;
    }
    default:
      return dxfSetPoint(*this, kImageFields, code, p);
  }
}

bool DXFAcadProxy::setInt(int code, int value) {
  if (!dxfSetInt(*this, kAcadProxyFields, code, value)) return false;
  // A flag of its own is needed because the size from the file may be any int, including the -1
  // that entitySize starts with.
  if (code == kProxyEntitySize) entitySizeGiven = true;
  return true;
}

// The sequence 310, 93, 310 puts the first chunk in graphics and the second in entityData. Code
// 310 has no row in the table, so this test is the only place that stores it.
bool DXFAcadProxy::setString(int code, const char* s) {
  // The chunks before the entity data size are graphics, those after it
  // entity data.
  if (code == kProxyChunk && s) {
    (entitySizeGiven ? entityData : graphics).emplace_back(s);
    return true;
  }
  return dxfSetString(*this, kAcadProxyFields, code, s);
}

bool DXFShape::setFloat(int code, float value) { return dxfSetFloat(*this, kShapeFields, code, value, &numbers); }
bool DXFShape::setString(int code, const char* s) { return dxfSetString(*this, kShapeFields, code, s); }
bool DXFShape::setPoint(int code, const POINT3D& p) { return dxfSetPoint(*this, kShapeFields, code, p, &numbers); }

bool DXFTolerance::setString(int code, const char* s) { return dxfSetString(*this, kToleranceFields, code, s); }
bool DXFTolerance::setPoint(int code, const POINT3D& p) { return dxfSetPoint(*this, kToleranceFields, code, p); }

bool DXFLeader::setInt(int code, int value) {
  if (!dxfSetInt(*this, kLeaderFields, code, value)) return false;
  // The count only reserves space. setPoint never compares against it, so a leader that announces
  // 2 vertices and brings 3 keeps all 3.
  if (code == kLeaderVertexCount) vertices.reserve(size_t(dxfCountHint(value)));
  return true;
}

bool DXFLeader::setFloat(int code, float value) { return dxfSetFloat(*this, kLeaderFields, code, value); }
bool DXFLeader::setString(int code, const char* s) { return dxfSetString(*this, kLeaderFields, code, s); }

bool DXFLeader::setPoint(int code, const POINT3D& p) {
  const int x = dxfPointCode(code);
  if (x == kFirstPoint) {
    vertices.push_back(p);
  } else if (x >= kExtrusionPoint && x < kExtrusionPoint + kLeaderVectors) {
    // Group 212, for example, goes to vectors[2] and sets bit 2, value 4, in vectorBits. The range
    // test above keeps the index within the four elements, so kLeaderVectors must match the size
    // of that array.
    vectors[x - kExtrusionPoint] = p;
    vectorBits |= 1 << (x - kExtrusionPoint);
  } else {
    return false;
  }
  return true;
}

bool DXFMLine::setInt(int code, int value) {
  if (!dxfSetInt(*this, kMLineFields, code, value)) return false;
  if (code == kMLineVertexCount) vertices.reserve(size_t(dxfCountHint(value)));
  return true;
}

bool DXFMLine::setFloat(int code, float value) { return dxfSetFloat(*this, kMLineFields, code, value); }
bool DXFMLine::setString(int code, const char* s) { return dxfSetString(*this, kMLineFields, code, s); }

bool DXFMLine::setPoint(int code, const POINT3D& p) {
  // 11 opens a vertex; 12 and 13 fill the latest one (none yet: ignored).
  switch (dxfPointCode(code)) {
    case kSecondPoint:
      // Direction and miter start at zero and stay so unless 12 and 13 follow before the next 11.
      // In the sequence 11, 12, 13, 11 the second vertex has only its position.
      vertices.push_back({p, {0, 0, 0}, {0, 0, 0}});
      return true;
    case kDirectionPoint:
      if (!vertices.empty()) vertices.back().direction = p;
      return true;
    case kMiterPoint:
      if (!vertices.empty()) vertices.back().miter = p;
      return true;
    default:
      return dxfSetPoint(*this, kMLineFields, code, p);
  }
}

bool DXFOleFrame::setInt(int code, int value) {
  return oleTables(second, [&](const auto& fields) { return dxfSetInt(*this, fields, code, value); });
}

bool DXFOleFrame::setString(int code, const char* s) {
  return oleTables(second, [&](const auto& fields) { return dxfSetString(*this, fields, code, s); });
}

bool DXFOleFrame::setPoint(int code, const POINT3D& p) {
  // The first table has no point rows, so the corners are taken for an OLE2FRAME only.
  return oleTables(second, [&](const auto& fields) { return dxfSetPoint(*this, fields, code, p); });
}

bool DXFOleFrame::complete() const {
  if (version <= 0 || dataLength <= 0 || chunks.empty()) return false;
  // tileMode starts at -1, so a 0 from the file passes and a missing group 72 does not; objectType
  // starts at 0 and must become positive. The data length is not compared with the size of the
  // chunks.
  return !second || (objectType > 0 && tileMode >= 0);
}

// BODY and REGION are aliases of this record, so a change to its table or setters applies to all
// three.
bool DXF3DSolid::setInt(int code, int value) { return dxfSetInt(*this, k3DSolidFields, code, value); }
bool DXF3DSolid::setString(int code, const char* s) { return dxfSetString(*this, k3DSolidFields, code, s); }

}  // namespace dxfio
