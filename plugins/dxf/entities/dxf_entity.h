// What every DXF entity record shares: the entity header that the parser
// fills from the common groups before the record exists, the common part
// each record starts with, the extrusion direction, the grouping of point
// codes, and the entity kinds with the sink slot each is handed to.
//
// The life of a record: at the entity keyword the parser resets the header;
// the common groups fill it; at the first group of the entity body the
// record is constructed from the header, which is then cleared; the body's
// groups go to the record's setters by group code (unknown codes are
// ignored); at the end of the entity the container of the record's layer
// receives it through its sink slot and the record is deleted, so the
// container copies what it keeps.
#pragma once

#include <string>

#include "geokern/types.h"

namespace dxfio {

// The colour of every record and header until the file gives one (ACI).
inline constexpr int dxfDefaultColor = 7;
// The ACI colours that are no table entry: by block and by layer.
inline constexpr int kColorByBlock = 0;
inline constexpr int kColorByLayer = 256;

// The common groups of the entity being read.
struct DXFEntityHeader {
  int space = -1;                // group 67
  int layerIndex = 0;            // container index of the layer (group 8) or enclosing block
  std::string linetype;          // group 6
  int colorGiven = 0;            // 1 once a colour group came
  int color = dxfDefaultColor;   // group 62, an ACI index as the file has it
  float linetypeScale = 1.0f;    // group 48
  int visibility = 0;            // group 60

  // Every field back to its value above.
  void reset() { *this = DXFEntityHeader{}; }
  // Releases the linetype name once the record has taken the header.
  void clear() { std::string().swap(linetype); }

  // Setters by group code; codes that are no common group are ignored and
  // answer false.  setInt(8, index) sets the layer index, which the parser
  // has looked up by name.
  bool setInt(int code, int value);
  bool setFloat(int code, float value);
  // A copy of text; null is ignored.
  bool setString(int code, const char* text);
};

// The part every record begins with.
struct DXFEntity {
  int layerIndex = 0;
  int color = dxfDefaultColor;
  int visibility = 1;  // carried, read by nothing

  DXFEntity() = default;
  explicit DXFEntity(const DXFEntityHeader& header)
      : layerIndex(header.layerIndex), color(header.color), visibility(header.visibility) {}
};

// LINE and the conic records also keep whether the file gave a colour:
// their generators emit colours only then.
struct DXFColoredEntity : DXFEntity {
  int colorGiven = 0;

  DXFColoredEntity() = default;
  explicit DXFColoredEntity(const DXFEntityHeader& header) : DXFEntity(header), colorGiven(header.colorGiven) {}
};

// The extrusion direction (group 210): (0, 0, 0) until given, and the first
// direction of an entity wins.
class DXFExtrusion {
 public:
  // Any component differs from 0 (exactly).
  bool given() const { return direction_.x != 0.0f || direction_.y != 0.0f || direction_.z != 0.0f; }
  // Stores point unless a direction is already given.
  void set(const POINT3D& point) {
    if (!given()) direction_ = point;
  }
  // set() for an extrusion point code (210, 220 or 230); false for others.
  bool setPoint(int code, const POINT3D& point);
  const POINT3D& direction() const { return direction_; }

 private:
  POINT3D direction_{0.0f, 0.0f, 0.0f};
};

// A point arrives as its X group (10..18, 210), its Y group (X + 10) and
// optionally its Z group (X + 20), and a record accepts any of the three
// codes as the point: the point's X code, or -1 for a code that is no
// point group.
int dxfPointCode(int code);

// The parser's point cell: a Y without a following Z leaves Z at 0, and the
// point's code is that of its last group.
struct DXFPointCell {
  POINT3D point{0.0f, 0.0f, 0.0f};
  int code = -1;

  // Starts a new point at its X group.
  void setX(int groupCode, float x) {
    point = {x, 0.0f, 0.0f};
    code = groupCode;
  }
  void setY(int groupCode, float y) {
    point.y = y;
    code = groupCode;
  }
  void setZ(int groupCode, float z) {
    point.z = z;
    code = groupCode;
  }
};

// What a record holds, as the read account names it.
enum class DxfVerdict {
  kComplete,    // valid
  kIncomplete,  // a group missing, or a number not finite or out of range
  kDegenerate,  // complete, but points that must differ coincide
};

// The verdict on record: its validity, or for the records that tell a
// degenerate one apart (complete() and degenerate()), those two.
template <class R>
DxfVerdict dxfVerdict(const R& record) {
  if constexpr (requires { record.complete() && record.degenerate(); }) {
    if (!record.complete()) return DxfVerdict::kIncomplete;
    return record.degenerate() ? DxfVerdict::kDegenerate : DxfVerdict::kComplete;
  }
  return record.isValid() ? DxfVerdict::kComplete : DxfVerdict::kIncomplete;
}

// The slot of the entity sink that receives each kind of record.
enum DxfSinkSlot : int {
  kSlotXLine = 0,
  kSlotViewPort,
  kSlotTrace,
  kSlotTolerance,
  kSlotText,
  kSlotSpline,
  kSlotSolid,
  kSlotShape,
  kSlotRegion,
  kSlotRay,
  kSlotPolyline,
  kSlotPoint,
  kSlotOle2Frame,
  kSlotOleFrame,
  kSlotMText,
  kSlotMLine,
  kSlotLWPolyline,
  kSlotLine,
  kSlotLeader,
  kSlotInsert,
  kSlotImage,
  kSlotBody,
  kSlotAttrib,
  kSlotAttDef,
  kSlotConic,
  kSlotAcadProxy,
  kSlot3DSolid,
  kSlot3DFace,
  kSinkSlotCount
};

// The sink slot of an entity keyword token (ARC, CIRCLE and ELLIPSE share
// the conic slot; 3DLINE scans as LINE); -1 for DIMENSION, HATCH, VERTEX
// (handed to its polyline) and every token that is no entity.
int dxfSinkSlot(int keywordToken);

}  // namespace dxfio
