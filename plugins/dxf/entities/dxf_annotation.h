// Records of entities the reader parses but does not draw: the text family
// (TEXT, ATTDEF, ATTRIB, MTEXT), VIEWPORT, IMAGE and ACAD_PROXY_ENTITY.  A
// container only tests isValid(); the fields are kept for that test.
//
// Counts from the file (IMAGE 91) bound how much is kept but never size an
// allocation beyond kMaxCountHint up front.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dxf/entities/dxf_records.h"

namespace dxfio {

// TEXT, ATTDEF and ATTRIB share one layout; they differ in defaults, in how
// a second text (group 1) is treated and in the groups they take.
class DXFText : public DXFEntity {
 public:
  enum class Kind { kText, kAttDef, kAttrib };

  DXFText(Kind kind, const DXFEntityHeader& header);
  explicit DXFText(Kind kind) : DXFText(kind, DXFEntityHeader{}) {}
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  bool setString(int code, const char* text);
  bool setPoint(int code, const POINT3D& p);
  bool isValid() const;

  Kind kind;
  int pointBits = 0;
  POINT3D first{0, 0, 0}, second{0, 0, 0};
  float thickness = 0.0f, height = 0.0f, widthFactor = 1.0f, rotation = 0.0f, oblique = 0.0f;
  std::optional<std::string> text, tag, prompt;
  std::string style = "STANDARD";
  int attributeFlags = 0, generationFlags = 0, hJustify = 0, vJustify = 0, fieldLength = 0;
  DXFExtrusion extrusion;
  DxfFiniteGuard numbers;
};

// ATTDEF: a text with a tag, a prompt and attribute flags.
struct DXFAttDef : DXFText {
  DXFAttDef() : DXFAttDef(DXFEntityHeader{}) {}
  explicit DXFAttDef(const DXFEntityHeader& header) : DXFText(Kind::kAttDef, header) {}
};

// ATTRIB: a text with a tag and attribute flags.
struct DXFAttrib : DXFText {
  DXFAttrib() : DXFAttrib(DXFEntityHeader{}) {}
  explicit DXFAttrib(const DXFEntityHeader& header) : DXFText(Kind::kAttrib, header) {}
};

struct DXFMText : DXFEntity {
  POINT3D insertion{0, 0, 0}, xAxis{0, 0, 0};
  float height = 0.0f, rectangleWidth = 0.0f, horizontalWidth = 0.0f, verticalHeight = 0.0f, rotation = 0.0f;
  std::optional<std::string> text;  // group 1, first wins
  std::vector<std::string> chunks;  // group 3, in arrival order
  std::string style = "STANDARD";
  int attachment = 1, direction = 1;
  DXFExtrusion extrusion;
  DxfFiniteGuard numbers;

  DXFMText() = default;
  explicit DXFMText(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  bool setString(int code, const char* s);
  bool setPoint(int code, const POINT3D& p);
  bool isValid() const { return height > 0.0f && rectangleWidth > 0.0f && text && numbers.finite(); }
};

struct DXFViewPort : DXFEntity {
  POINT3D centre{0, 0, 0};
  float width = 0.0f, height = 0.0f;
  int status = -1, identifier = -1;

  DXFViewPort() = default;
  explicit DXFViewPort(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  bool setPoint(int code, const POINT3D& p);
  bool isValid() const { return width > 0.0f && height > 0.0f && status >= 0 && identifier >= 0; }
};

struct DxfClipVertex {
  int x, y;
};

struct DXFImage : DXFEntity {
  int classVersion = 0;
  POINT3D insertion{0, 0, 0}, u{0, 0, 0}, v{0, 0, 0};
  float sizeU = 0.0f, sizeV = 0.0f;
  std::optional<std::string> definitionHandle, reactorHandle;
  int displayFlags = 0, clipping = 0, brightness = 50, contrast = 50, fade = 0, clipType = 1, clipCount = 0;
  std::vector<DxfClipVertex> clipVertices;  // at most clipCount, none before group 91

  DXFImage() = default;
  explicit DXFImage(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setString(int code, const char* s);
  // 14 (clip vertex) truncates toward zero; a coordinate outside int range
  // drops the vertex.
  bool setPoint(int code, const POINT3D& p);
  bool isValid() const {
    return classVersion > 0 && sizeU > 0.0f && sizeV > 0.0f && definitionHandle && reactorHandle;
  }
};

struct DXFAcadProxy : DXFEntity {
  int proxyClass = 0, applicationClass = 0, graphicsSize = -1, entitySize = -1, identifiersEnd = -1;
  bool entitySizeGiven = false;
  std::vector<std::string> graphics, entityData, identifiers;

  DXFAcadProxy() = default;
  explicit DXFAcadProxy(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setString(int code, const char* s);
  bool isValid() const { return proxyClass > 0 && applicationClass > 0 && graphicsSize > 0 && identifiersEnd == 0; }
};

struct DXFShape : DXFEntity {
  int pointBits = 0;
  POINT3D insertion{0, 0, 0};
  float thickness = 0.0f, size = -1.0f, widthFactor = 1.0f, rotation = 0.0f, oblique = 0.0f;
  std::optional<std::string> name;  // group 2, first wins
  DXFExtrusion extrusion;
  DxfFiniteGuard numbers;

  DXFShape() = default;
  explicit DXFShape(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setFloat(int code, float value);
  bool setString(int code, const char* s);
  bool setPoint(int code, const POINT3D& p);
  bool isValid() const { return thickness >= 0.0f && name && size > 0.0f && pointBits == 1 && numbers.finite(); }
};

struct DXFTolerance : DXFEntity {
  int pointBits = 0;
  POINT3D insertion{0, 0, 0}, xAxis{0, 0, 0};
  std::optional<std::string> dimensionStyle;  // group 3, replace
  DXFExtrusion extrusion;

  DXFTolerance() = default;
  explicit DXFTolerance(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setString(int code, const char* s);
  bool setPoint(int code, const POINT3D& p);
  bool complete() const { return pointBits == 3; }
  bool degenerate() const { return dxfSamePoint(insertion, xAxis); }
  bool isValid() const { return complete() && !degenerate(); }
};

struct DXFLeader : DXFEntity {
  std::optional<std::string> dimensionStyle, annotationHandle;
  int arrowhead = -1, pathType = -1, creation = 3, hookDirection = -1, hookFlag = -1, vertexCount = 0, color = -1;
  float textHeight = 0.0f, textWidth = 0.0f;
  std::vector<POINT3D> vertices;
  int vectorBits = 0;   // bit k: group 210 + k given
  POINT3D vectors[4] = {};  // normal, horizontal direction, block offset, annotation offset

  DXFLeader() = default;
  explicit DXFLeader(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  bool setString(int code, const char* s);
  bool setPoint(int code, const POINT3D& p);
  bool isValid() const { return !vertices.empty(); }
};

struct DxfMLineVertex {
  POINT3D position, direction, miter;
};

// MLINE: its vertex count (72) is a hint; vertices that come before it or
// beyond it are kept.
struct DXFMLine : DXFEntity {
  std::optional<std::string> styleName, styleHandle;
  float scale = 1.0f;
  int justification = 1, flags = 1, vertexCount = 0, elementCount = 0;
  POINT3D start{0, 0, 0};
  std::vector<DxfMLineVertex> vertices;
  DXFExtrusion extrusion;

  DXFMLine() = default;
  explicit DXFMLine(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  bool setString(int code, const char* s);
  bool setPoint(int code, const POINT3D& p);
  bool isValid() const { return true; }
};

// OLEFRAME and OLE2FRAME (the first uses only version, length, chunks and
// end text).
struct DXFOleFrame : DXFEntity {
  bool second = false;  // OLE2FRAME
  int version = 0, objectType = 0, tileMode = -1, dataLength = 0;
  std::optional<std::string> typeText, endText;
  POINT3D upperLeft{0, 0, 0}, lowerRight{0, 0, 0};
  std::vector<std::string> chunks;

  explicit DXFOleFrame(bool ole2 = false) : second(ole2) {}
  DXFOleFrame(const DXFEntityHeader& h, bool ole2) : DXFEntity(h), second(ole2) {}
  bool setInt(int code, int value);
  bool setString(int code, const char* s);
  bool setPoint(int code, const POINT3D& p);
  // Version, data length and a chunk; for OLE2FRAME also its object type
  // and tile mode.
  bool complete() const;
  // OLE2FRAME: its two corners coincide.
  bool degenerate() const { return second && dxfSamePoint(upperLeft, lowerRight); }
  bool isValid() const { return complete() && !degenerate(); }
};

// OLE2FRAME: an OLE frame with an object type, a tile mode, a type text
// and its two corners.
struct DXFOle2Frame : DXFOleFrame {
  DXFOle2Frame() : DXFOleFrame(true) {}
  explicit DXFOle2Frame(const DXFEntityHeader& h) : DXFOleFrame(h, true) {}
};

// 3DSOLID, BODY and REGION: modeller data kept as text.
struct DXF3DSolid : DXFEntity {
  int version = 0;
  std::optional<std::string> firstLine;
  std::vector<std::string> lines;

  DXF3DSolid() = default;
  explicit DXF3DSolid(const DXFEntityHeader& h) : DXFEntity(h) {}
  bool setInt(int code, int value);
  bool setString(int code, const char* s);
  bool isValid() const { return version != 0 && firstLine; }
};
using DXFBody = DXF3DSolid;
using DXFRegion = DXF3DSolid;

}  // namespace dxfio
