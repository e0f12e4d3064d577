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

}  // namespace dxfio
