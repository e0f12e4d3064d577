// The record model: header setters and life, the first extrusion winning,
// point codes, sink slots, the ACI table against its published entries and
// the colour mapping that keeps every lookup inside the table.
#include <gtest/gtest.h>

#include <vector>

#include "dxf/dxf_scanner.h"
#include "dxf/entities/dxf_entity.h"
#include "dxf/generators/dxf_colors.h"

namespace dxftest {
namespace {

using namespace dxfio;

TEST(EntityRecord, HeaderFillsAndResets) {
  DXFEntityHeader header;
  // A header without a colour group yields colour 7 with colorGiven 0, so a defaulted 7 can be
  // told from a 7 read from the file.
  EXPECT_EQ(DXFEntity(header).color, 7);
  EXPECT_EQ(DXFColoredEntity(header).colorGiven, 0);
  EXPECT_TRUE(header.setInt(8, 3));
  EXPECT_TRUE(header.setInt(62, 256));
  EXPECT_TRUE(header.setInt(60, 1));
  EXPECT_TRUE(header.setInt(67, 1));
  EXPECT_TRUE(header.setFloat(48, 2.5f));
  EXPECT_TRUE(header.setString(6, "DASHED"));
  // The setters report whether the header took the group: a null string is refused even under code
  // 6, and 70, 40 and 7 are not header codes.
  EXPECT_FALSE(header.setString(6, nullptr));
  EXPECT_FALSE(header.setInt(70, 1));
  EXPECT_FALSE(header.setFloat(40, 1.0f));
  EXPECT_FALSE(header.setString(7, "STANDARD"));
  const DXFColoredEntity line(header);
  EXPECT_EQ(line.layerIndex, 3);
  EXPECT_EQ(line.color, 256);
  EXPECT_EQ(line.colorGiven, 1);
  EXPECT_EQ(line.visibility, 1);
  EXPECT_EQ(header.linetype, "DASHED");
  header.clear();
  EXPECT_TRUE(header.linetype.empty());
  header.reset();
  EXPECT_EQ(header.space, -1);
  EXPECT_EQ(header.layerIndex, 0);
  EXPECT_EQ(header.color, dxfDefaultColor);
  EXPECT_EQ(header.colorGiven, 0);
  EXPECT_EQ(header.linetypeScale, 1.0f);
  EXPECT_EQ(header.visibility, 0);
  // A default-constructed entity has visibility 1, while a header after reset() holds 0, so the
  // two starting states are not interchangeable.
  EXPECT_EQ(DXFEntity().visibility, 1);
}

TEST(EntityRecord, FirstExtrusionWins) {
  DXFExtrusion extrusion;
  EXPECT_FALSE(extrusion.given());
  EXPECT_FALSE(extrusion.setPoint(10, {0, 0, 1}));
  EXPECT_TRUE(extrusion.setPoint(230, {0, 0, -1}));
  // True means only that the code belongs to the extrusion. The first direction (0, 0, -1) stays,
  // and this later (1, 0, 0) is accepted but dropped.
  EXPECT_TRUE(extrusion.setPoint(210, {1, 0, 0}));
  EXPECT_TRUE(extrusion.given());
  EXPECT_EQ(extrusion.direction().z, -1.0f);
  EXPECT_EQ(extrusion.direction().x, 0.0f);
}

TEST(EntityRecord, PointsFromTheirGroups) {
  DXFPointCell cell;
  cell.setX(10, 1.0f);
  cell.setY(20, 2.0f);
  cell.setZ(30, 3.0f);
  // A new x code starts a new point and puts z back to 0. Without that, the 3 read under code 30
  // would leak into (4, 5), which has no z group.
  cell.setX(11, 4.0f);
  cell.setY(21, 5.0f);
  EXPECT_EQ(cell.point.x, 4.0f);
  EXPECT_EQ(cell.point.y, 5.0f);
  EXPECT_EQ(cell.point.z, 0.0f);
  EXPECT_EQ(dxfPointCode(cell.code), 11);
  // The y and z codes fold onto their x code by subtracting 10 or 20: 38 gives 18, 220 gives 210.
  // Code 39 would give 19 by that rule but carries the thickness, so it must answer -1.
  const struct {
    int code, point;
  } codes[] = {{10, 10}, {20, 10}, {30, 10}, {18, 18}, {38, 18}, {19, 19}, {210, 210}, {220, 210}, {230, 210},
               {39, -1}, {40, -1}, {9, -1},  {240, -1}};
  for (const auto& c : codes) EXPECT_EQ(dxfPointCode(c.code), c.point) << c.code;
}

TEST(EntityRecord, EntityKeywordsReachTheirSlots) {
  EXPECT_EQ(dxfSinkSlot(KW_XLINE), 0);
  EXPECT_EQ(dxfSinkSlot(dxfKeywordToken("3DLINE")), kSlotLine);
  EXPECT_EQ(dxfSinkSlot(KW_LINE), 17);
  EXPECT_EQ(dxfSinkSlot(KW_ARC), 24);
  // ARC and ELLIPSE share a slot, as both are read into a DXFConic.
  EXPECT_EQ(dxfSinkSlot(KW_ELLIPSE), 24);
  EXPECT_EQ(dxfSinkSlot(KW_3DFACE), 27);
  EXPECT_EQ(dxfSinkSlot(KW_POLYLINE), 10);
  // Tokens without a slot give -1, which has to be tested for before the result serves as an
  // index.
  for (const int none : {int(KW_DIMENSION), int(KW_HATCH), int(KW_VERTEX), int(KW_SECTION), int(V_TEXT)})
    EXPECT_EQ(dxfSinkSlot(none), -1) << none;
}

TEST(Colors, TableHoldsThePublishedEntries) {
  const struct {
    int index;
    DxfRgb rgb;
  } entries[] = {{0, {0, 0, 0}},         {1, {250, 0, 0}},       {7, {250, 250, 250}},   {8, {135, 135, 135}},
                 {9, {203, 203, 203}},   {10, {255, 0, 0}},      {11, {255, 127, 127}},  {21, {255, 159, 127}},
                 {42, {165, 124, 0}},    {143, {82, 145, 165}},  {249, {38, 19, 23}},   {250, {84, 84, 84}},
                 {255, {255, 255, 255}}};
  // Entries 1 and 10 are both red but differ, 250 against 255, so neither can stand in for the
  // other.
  for (const auto& e : entries) {
    const DxfRgb got = dxfAciTable[size_t(e.index)];
    EXPECT_EQ(got.r, e.rgb.r) << e.index;
    EXPECT_EQ(got.g, e.rgb.g) << e.index;
    EXPECT_EQ(got.b, e.rgb.b) << e.index;
  }
}

// The divisor is 256, not 255: 250 / 256 = 0.9765625 and 255 / 256 = 0.99609375, so even full
// white stays below 1. Both quotients are exact in a float, which is why plain equality works
// here.
TEST(Colors, EmittedColoursDivideBy256) {
  const std::vector<POINT3D> white = dxfAciColor(7, 3);
  ASSERT_EQ(white.size(), 3u);
  for (const POINT3D& c : white) {
    EXPECT_EQ(c.x, 0.9765625f);
    EXPECT_EQ(c.y, 0.9765625f);
    EXPECT_EQ(c.z, 0.9765625f);
  }
  const std::vector<POINT3D> last = dxfAciColor(255, 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].x, 0.99609375f);
  EXPECT_TRUE(dxfAciColor(1, 0).empty());
  // Out of the table: mapped, never read beyond it.
  EXPECT_EQ(dxfAciColor(256, 1)[0].x, dxfAciColor(7, 1)[0].x);
  // A green of 0 rules out the fallback entry 7, whose green is 0.9765625; it agrees with -1
  // mapping to entry 1, (250, 0, 0).
  EXPECT_EQ(dxfAciColor(-1, 1)[0].y, 0.0f);
}

// A negative colour means the layer is off and maps by its absolute value, -1 to 1. By layer takes
// the container's colour under the same rule, and a container that is itself by layer ends at 7
// instead of being looked up again. The lowest int has no positive counterpart, so negating it
// would overflow; it must give 7 like other values beyond the table.
TEST(Colors, EveryColourMapsIntoTheTable) {
  const struct {
    const char* name;
    int color, container, mapped;
  } rows[] = {
      {"entry", 42, 3, 42},
      {"by block", kColorByBlock, 3, 0},
      {"by layer", kColorByLayer, 3, 3},
      {"by layer, layer off", kColorByLayer, -5, 5},
      {"by layer, layer by layer", kColorByLayer, kColorByLayer, 7},
      {"by layer, layer beyond", kColorByLayer, 1000, 7},
      {"layer off", -1, 3, 1},
      {"layer off, beyond", -300, 3, 7},
      {"lowest int", -2147483647 - 1, 3, 7},
      {"beyond", 257, 3, 7},
      {"highest int", 2147483647, 3, 7},
  };
  for (const auto& row : rows) EXPECT_EQ(dxfMapColor(row.color, row.container), row.mapped) << row.name;
}

}  // namespace
}  // namespace dxftest
