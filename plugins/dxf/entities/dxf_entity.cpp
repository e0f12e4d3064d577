/*
 * Sorts incoming group codes into the fields that entities share. The DXFEntityHeader setters are
 * split by value type, and a false answer means the header was left unchanged. dxfPointCode folds
 * the codes of a point into its X code, which DXFExtrusion::setPoint relies on to recognise its
 * direction, and dxfSinkSlot finds the slot of a keyword token in a constant table.
 */
#include "dxf/entities/dxf_entity.h"

#include "dxf/dxf_scanner.h"

namespace dxfio {
namespace {

constexpr int kLayerCode = 8;
constexpr int kLinetypeCode = 6;
constexpr int kColorCode = 62;
constexpr int kLinetypeScaleCode = 48;
constexpr int kVisibilityCode = 60;
constexpr int kSpaceCode = 67;
constexpr int kExtrusionCode = 210;

struct SlotRow {
  int keyword, slot;
};

constexpr SlotRow kSlots[] = {
    {KW_XLINE, kSlotXLine},         {KW_VIEWPORT, kSlotViewPort},   {KW_TRACE, kSlotTrace},
    {KW_TOLERANCE, kSlotTolerance}, {KW_TEXT, kSlotText},           {KW_SPLINE, kSlotSpline},
    {KW_SOLID, kSlotSolid},         {KW_SHAPE, kSlotShape},         {KW_REGION, kSlotRegion},
    {KW_RAY, kSlotRay},             {KW_POLYLINE, kSlotPolyline},   {KW_POINT, kSlotPoint},
    {KW_OLE2FRAME, kSlotOle2Frame}, {KW_OLEFRAME, kSlotOleFrame},   {KW_MTEXT, kSlotMText},
    {KW_MLINE, kSlotMLine},         {KW_LWPOLYLINE, kSlotLWPolyline}, {KW_LINE, kSlotLine},
    {KW_LEADER, kSlotLeader},       {KW_INSERT, kSlotInsert},       {KW_IMAGE, kSlotImage},
    {KW_BODY, kSlotBody},           {KW_ATTRIB, kSlotAttrib},       {KW_ATTDEF, kSlotAttDef},
    {KW_ARC, kSlotConic},           {KW_CIRCLE, kSlotConic},        {KW_ELLIPSE, kSlotConic},
    {KW_ACAD_PROXY_ENTITY, kSlotAcadProxy}, {KW_3DSOLID, kSlot3DSolid}, {KW_3DFACE, kSlot3DFace},
};

}  // namespace

bool DXFEntityHeader::setInt(int code, int value) {
  switch (code) {
    case kSpaceCode:
      space = value;
      return true;
    case kLayerCode:
      layerIndex = value;
      return true;
    case kColorCode:
      color = value;
      // A file may give 7, which is also the default, so this mark is what tells a given colour
      // from none.
      colorGiven = 1;
      return true;
    case kVisibilityCode:
      visibility = value;
      return true;
    default:
      return false;
  }
}

bool DXFEntityHeader::setFloat(int code, float value) {
  if (code != kLinetypeScaleCode) return false;
  linetypeScale = value;
  return true;
}

bool DXFEntityHeader::setString(int code, const char* text) {
  if (code != kLinetypeCode || !text) return false;
  linetype = text;
  return true;
}

int dxfPointCode(int code) {
  // X, Y and Z groups of the points and of the extrusion; 39 is the
  // thickness, not a Z.
  const struct {
    int x, lastZ;
  } groups[] = {{10, 38}, {210, 239}};
  // Within a range the tens digit picks the coordinate: 11 stays 11, 21 and 31 give 11 as well,
  // and 230 gives 210.
  for (const auto& g : groups) {
    if (code >= g.x && code <= g.x + 9) return code;
    if (code >= g.x + 10 && code <= g.x + 19) return code - 10;
    if (code >= g.x + 20 && code <= g.lastZ) return code - 20;
  }
  return -1;
}

bool DXFExtrusion::setPoint(int code, const POINT3D& point) {
  if (dxfPointCode(code) != kExtrusionCode) return false;
  set(point);
  // True means the code was recognised, even when set() kept an earlier direction.
  return true;
}

int dxfSinkSlot(int keywordToken) {
  // Keywords are matched by value, so the order of the rows does not matter.
  for (const SlotRow& row : kSlots)
    if (row.keyword == keywordToken) return row.slot;
  return -1;
}

}  // namespace dxfio
