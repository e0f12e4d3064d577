// The records of entities that are parsed but not drawn: which groups they
// keep and when they are valid.
#include <gtest/gtest.h>

#include "dxf/entities/dxf_annotation.h"

namespace dxfio {
namespace {

// TEXT keeps its first group 1, while ATTDEF and ATTRIB let a later one replace it. The two also
// start from different heights, 0 and -1, and neither height passes isValid().
TEST(DxfAnnotationRecords, TextFamilyHeightAndRepeatedTexts) {
  DXFText text(DXFText::Kind::kText);
  text.setString(1, "first");
  text.setString(1, "second");
  EXPECT_EQ(*text.text, "first");
  EXPECT_FALSE(text.isValid());  // no 40: height 0
  text.setFloat(40, 2.5f);
  EXPECT_TRUE(text.isValid());
  EXPECT_EQ(text.style, "STANDARD");
  // A setter answers false for a group that the record does not keep. A plain TEXT has no use for
  // group 2.
  EXPECT_FALSE(text.setString(2, "tag"));

  for (DXFText::Kind kind : {DXFText::Kind::kAttDef, DXFText::Kind::kAttrib}) {
    DXFText attribute(kind);
    EXPECT_FLOAT_EQ(attribute.height, -1.0f);
    attribute.setString(1, "first");
    attribute.setString(1, "second");
    EXPECT_EQ(*attribute.text, "second");
    // A text and a position are not enough: the height is still -1 until group 40 arrives.
    attribute.setPoint(10, {1, 2, 0});
    EXPECT_FALSE(attribute.isValid());
    attribute.setFloat(40, 1.0f);
    EXPECT_TRUE(attribute.isValid());
    attribute.setInt(73, 12);
    attribute.setInt(74, 2);
    EXPECT_EQ(attribute.fieldLength, 12);
    EXPECT_EQ(attribute.vJustify, 2);
    // Group 3 belongs to ATTDEF alone, so the same call must answer false for ATTRIB.
    EXPECT_EQ(attribute.setString(3, "prompt"), kind == DXFText::Kind::kAttDef);
  }
}

TEST(DxfAnnotationRecords, MTextKeepsChunksApartFromItsText) {
  DXFMText mtext;
  mtext.setString(3, "ab");
  mtext.setString(3, "cd");
  mtext.setString(1, "ef");
  // Chunks stay in order of arrival and are not joined with group 1, so a reader of the full
  // string has to combine both fields.
  EXPECT_EQ(mtext.chunks, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(*mtext.text, "ef");
  EXPECT_FALSE(mtext.isValid());
  mtext.setFloat(40, 1.0f);
  mtext.setFloat(41, 10.0f);
  EXPECT_TRUE(mtext.isValid());
}

TEST(DxfAnnotationRecords, ImageKeepsAtMostItsClipCount) {
  DXFImage image;
  image.setPoint(14, {9, 9, 0});  // before 91: ignored
  image.setInt(91, 2);
  // Clip vertices are whole pixels, cut towards zero: 1.7 becomes 1 and -2.7 becomes -2, not -3.
  image.setPoint(14, {1.7f, -2.7f, 0});
  image.setPoint(24, {3, 4, 0});
  image.setPoint(14, {5, 6, 0});
  ASSERT_EQ(image.clipVertices.size(), 2u);
  EXPECT_EQ(image.clipVertices[0].x, 1);
  EXPECT_EQ(image.clipVertices[0].y, -2);

  DXFImage hugeCount;
  // The count comes from the file, so it must not decide how much memory is reserved; the capacity
  // stays at 1000 or less.
  hugeCount.setInt(91, 2000000000);
  hugeCount.setPoint(14, {1e20f, 0, 0});  // beyond int: dropped
  EXPECT_TRUE(hugeCount.clipVertices.empty());
  EXPECT_LE(hugeCount.clipVertices.capacity(), 1000u);

  EXPECT_FALSE(image.isValid());
  image.setInt(90, 1);
  image.setPoint(13, {640, 480, 0});
  image.setString(340, "2A");
  image.setString(360, "2B");
  EXPECT_TRUE(image.isValid());
}

TEST(DxfAnnotationRecords, ProxySplitsChunksAtItsEntitySizeAndViewportNeedsIds) {
  DXFAcadProxy proxy;
  // Group 310 carries both kinds of data. Chunks before group 93 go to graphics, those after it to
  // entityData, so the order of these calls is what is tested.
  proxy.setString(310, "g1");
  proxy.setInt(93, 8);
  proxy.setString(310, "e1");
  proxy.setString(330, "id");
  EXPECT_EQ(proxy.graphics, (std::vector<std::string>{"g1"}));
  EXPECT_EQ(proxy.entityData, (std::vector<std::string>{"e1"}));
  EXPECT_FALSE(proxy.isValid());
  proxy.setInt(90, 498);
  proxy.setInt(91, 500);
  proxy.setInt(92, 16);
  // Zero is accepted here; the record only has to have received the group.
  proxy.setInt(94, 0);
  EXPECT_TRUE(proxy.isValid());

  DXFViewPort viewport;
  viewport.setFloat(40, 10.0f);
  viewport.setFloat(41, 5.0f);
  EXPECT_FALSE(viewport.isValid());
  viewport.setInt(68, 1);
  viewport.setInt(69, 1);
  EXPECT_TRUE(viewport.isValid());
}

TEST(DxfAnnotationRecords, ShapesLeadersMlinesFramesAndModellerData) {
  DXFShape shape;
  shape.setString(2, "first");
  shape.setString(2, "second");
  EXPECT_EQ(*shape.name, "first");
  shape.setPoint(10, {0, 0, 0});
  EXPECT_FALSE(shape.isValid());  // size -1 until 40
  shape.setFloat(40, 1.0f);
  EXPECT_TRUE(shape.isValid());

  DXFTolerance tolerance;
  // Equal points in 10 and 11 make the record invalid. The later 11 replaces the earlier one,
  // unlike the shape's name above, where the first stays.
  tolerance.setPoint(10, {1, 1, 0});
  tolerance.setPoint(11, {1, 1, 0});
  EXPECT_FALSE(tolerance.isValid());
  tolerance.setPoint(11, {1, 0, 0});
  EXPECT_TRUE(tolerance.isValid());

  DXFLeader leader;
  EXPECT_FALSE(leader.isValid());
  // A negative 76 does not stop the leader from being valid.
  leader.setInt(76, -4);
  leader.setPoint(10, {0, 0, 0});
  leader.setPoint(212, {1, 2, 3});
  EXPECT_TRUE(leader.isValid());
  EXPECT_EQ(leader.vectorBits, 4);

  // Vertices before 72 and beyond it are kept.
  DXFMLine mline;
  mline.setPoint(12, {9, 9, 9});  // before the first vertex: ignored
  mline.setPoint(11, {0, 0, 0});
  mline.setInt(72, 1);
  mline.setPoint(11, {1, 0, 0});
  // Group 13 goes to the newest vertex, here index 1. The 12 sent before there was a vertex must
  // not turn up later in vertex 0.
  mline.setPoint(13, {0, 1, 0});
  mline.setPoint(11, {2, 0, 0});
  ASSERT_EQ(mline.vertices.size(), 3u);
  EXPECT_FLOAT_EQ(mline.vertices[1].miter.y, 1.0f);
  EXPECT_FLOAT_EQ(mline.vertices[0].direction.x, 0.0f);

  DXFOleFrame ole2(true);
  ole2.setInt(70, 2);
  ole2.setInt(90, 64);
  ole2.setString(310, "00FF");
  ole2.setPoint(10, {0, 1, 0});
  ole2.setPoint(11, {1, 0, 0});
  ole2.setInt(71, 2);
  EXPECT_FALSE(ole2.isValid());  // tile mode -1
  ole2.setInt(72, 0);
  EXPECT_TRUE(ole2.isValid());
  // The plain frame needs no corner points or tile mode, just its groups 70 and 90 and some data.
  DXFOleFrame ole;
  ole.setInt(70, 1);
  ole.setInt(90, 64);
  EXPECT_FALSE(ole.isValid());
  ole.setString(310, "00FF");
  EXPECT_TRUE(ole.isValid());

  DXFBody body;
  // Data alone does not make a body valid; group 70 has to be there too.
  body.setString(1, "data");
  body.setString(3, "more");
  EXPECT_FALSE(body.isValid());
  body.setInt(70, 1);
  EXPECT_TRUE(body.isValid());
}

}  // namespace
}  // namespace dxfio
