// The point, line, face, conic and insert records: filled group by group as
// the parser fills them, then checked.
#include <gtest/gtest.h>

#include <limits>

#include "dxf/entities/dxf_records.h"

namespace dxfio {
namespace {

// NaN fails every ordered comparison, so a plain test for a negative value would let it pass. The
// rows using it require a real check for finite numbers.
constexpr float kRecordNan = std::numeric_limits<float>::quiet_NaN();

// Compares within a few units in the last place. A failure is reported at these lines and not at
// the caller's.
void expectPoint(const POINT3D& p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
  EXPECT_FLOAT_EQ(p.z, z);
}

TEST(DxfRecords, FaceNeedsFourCornersAndThreeDistinct) {
  DXF3DFace missing;
  missing.setPoint(10, {0, 0, 0});
  missing.setPoint(21, {1, 0, 0});  // a Y code stands for its point
  missing.setPoint(12, {0, 1, 0});
  // Three distinct corners are not enough when the fourth was never given: it is not filled in
  // from another corner.
  EXPECT_FALSE(missing.isValid());

  DXF3DFace zeroIsTwo = missing;
  // The third corner now equals the first, which lies opposite it. The outline runs out and back
  // over the same edge, so the face is refused although it has three distinct corners.
  zeroIsTwo.setPoint(12, {0, 0, 0});
  zeroIsTwo.setPoint(13, {1, 1, 0});
  EXPECT_FALSE(zeroIsTwo.isValid());

  DXF3DFace triangle = missing;
  // Code 33 is the Z code of the fourth corner and carries the whole point. It repeats the third
  // corner, which makes a valid triangle.
  triangle.setPoint(33, {0, 1, 0});
  EXPECT_TRUE(triangle.isValid());
  // The setters answer whether the record takes the group. The refused 71 must leave the flags
  // from 70 as they were.
  EXPECT_TRUE(triangle.setInt(70, 5));
  EXPECT_FALSE(triangle.setInt(71, 5));
  EXPECT_EQ(triangle.edgeFlags, 5);
}

// Which two neighbouring corners coincide does not matter: the face is the
// triangle of the other three.  Corners alike across the face leave none.
TEST(DxfRecords, FaceWithTwoNeighbouringCornersAlikeIsATriangle) {
  const POINT3D a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, d{1, 1, 0};
  // Neighbours include the last and first corner: {a,b,c,a} closes on itself and leaves a, b, c.
  // {a,a,a,b} has only two distinct points. {a,b,a,c} and {a,b,c,b} have three, but the equal ones
  // face each other and the outline folds flat.
  const struct {
    POINT3D corners[4];
    int outline;  // 0: invalid
  } cases[] = {
      {{a, b, d, c}, 4}, {{a, a, b, c}, 3}, {{a, b, b, c}, 3}, {{a, b, c, c}, 3},
      {{a, b, c, a}, 3}, {{a, a, a, b}, 0}, {{a, b, a, c}, 0}, {{a, b, c, b}, 0},
  };
  for (const auto& t : cases) {
    DXF3DFace face;
    for (int k = 0; k < 4; ++k) face.setPoint(10 + k, t.corners[k]);
    POINT3D o[4];
    const int n = face.outline(o);
    EXPECT_EQ(face.isValid(), t.outline != 0) << n;
    if (t.outline == 0) continue;
    ASSERT_EQ(n, t.outline);
    expectPoint(o[0], t.corners[0].x, t.corners[0].y, t.corners[0].z);
    // Each valid row starts at a and ends at c once its repeated corner is dropped, so checking
    // both ends also shows which copy was removed: for {a,b,c,a} it is the last one.
    expectPoint(o[n - 1], c.x, c.y, c.z);
  }
}

TEST(DxfRecords, SolidRunsAroundItsOutline) {
  // The groups give the corners in zigzag order, while the slots run around the outline. Group 13
  // therefore lands in slot 2 and group 12 in slot 3; keeping the file's order would make the quad
  // cross itself like a bow tie.
  DXFSolid solid;
  solid.setPoint(10, {0, 0, 0});
  solid.setPoint(11, {1, 0, 0});
  solid.setPoint(12, {0, 1, 0});
  solid.setPoint(13, {1, 1, 0});
  ASSERT_TRUE(solid.isValid());
  expectPoint(solid.slots[0], 0, 0, 0);
  expectPoint(solid.slots[1], 1, 0, 0);
  expectPoint(solid.slots[2], 1, 1, 0);
  expectPoint(solid.slots[3], 0, 1, 0);

  // Without group 13 its slot 2 stays at the origin and the solid still counts as valid. The other
  // corners lie away from the origin so that the untouched slot can be recognised.
  DXFSolid noThirteen;
  noThirteen.setPoint(10, {1, 1, 0});
  noThirteen.setPoint(11, {2, 1, 0});
  noThirteen.setPoint(12, {1, 2, 0});
  EXPECT_TRUE(noThirteen.isValid());
  expectPoint(noThirteen.slots[2], 0, 0, 0);

  DXFTrace trace;
  trace.setPoint(10, {0, 0, 0});
  trace.setPoint(11, {1, 0, 0});
  trace.setPoint(12, {0, 1, 0});
  EXPECT_TRUE(trace.isValid());
  // In this trace group 12 is found in slot 2, the slot that takes group 13 in the solid.
  expectPoint(trace.slots[2], 0, 1, 0);
  trace.setFloat(39, -1.0f);
  EXPECT_FALSE(trace.isValid());
}

struct LineRow {
  const char* name;
  POINT3D start, end;
  float thickness;
  bool valid;
};

// Each invalid row breaks one rule: the ends must differ, the thickness must not be negative, and
// coordinates and thickness must be finite.
const LineRow kLines[] = {
    {"Plain", {0, 0, 0}, {1, 0, 0}, 0.0f, true},
    {"StartIsEnd", {1, 2, 3}, {1, 2, 3}, 0.0f, false},
    {"NegativeThickness", {0, 0, 0}, {1, 0, 0}, -1.0f, false},
    {"NanCoordinate", {0, kRecordNan, 0}, {1, 0, 0}, 0.0f, false},
    {"InfiniteThickness", {0, 0, 0}, {1, 0, 0}, std::numeric_limits<float>::infinity(), false},
};

class DxfLineRecord : public ::testing::TestWithParam<LineRow> {};

// Both points are set for every row, so a refusal can come only from the values and not from a
// missing group.
TEST_P(DxfLineRecord, Validity) {
  DXFLine line;
  line.setPoint(10, GetParam().start);
  line.setPoint(11, GetParam().end);
  line.setFloat(39, GetParam().thickness);
  EXPECT_EQ(line.isValid(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Rows, DxfLineRecord, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DxfRecords, LineKeepsItsFirstExtrusionAndNeedsBothPoints) {
  DXFEntityHeader header;
  // The header is filled before the record exists; the constructor carries over that a colour was
  // given.
  header.setInt(62, 3);
  DXFLine line(header);
  EXPECT_EQ(line.colorGiven, 1);
  line.setPoint(10, {0, 0, 0});
  EXPECT_FALSE(line.isValid());
  line.setPoint(11, {0, 0, 1});
  line.setPoint(210, {0, 0, -1});
  // Code 230 belongs to the same extrusion as 210. The first one given wins, so the direction
  // stays (0,0,-1).
  line.setPoint(230, {1, 0, 0});
  expectPoint(line.extrusion.direction(), 0, 0, -1);
  EXPECT_TRUE(line.isValid());

  DXFPoint point;
  // A point is invalid until its position arrives, even though its coordinates can be read before
  // that.
  EXPECT_FALSE(point.isValid());
  point.setPoint(30, {1, 2, 3});
  point.setFloat(50, 45.0f);
  EXPECT_TRUE(point.isValid());
  EXPECT_FLOAT_EQ(point.xAxisAngle, 45.0f);

  DXFRay ray;
  ray.setPoint(10, {1, 1, 1});
  ray.setPoint(11, {1, 1, 1});
  EXPECT_FALSE(ray.isValid());
  DXFXLine xline;
  xline.setPoint(10, {0, 0, 0});
  xline.setPoint(11, {1, 0, 0});
  EXPECT_TRUE(xline.isValid());
}

TEST(DxfRecords, ConicReadsRadiusOrRatioWhateverTheOrder) {
  DXFConic circle;
  circle.setPoint(10, {1, 2, 3});
  circle.setFloat(40, 5.0f);
  // Group 40 is a radius for a circle or arc but a ratio for an ellipse. resolve() runs after the
  // groups are in and settles radius and ratio, which makes their order irrelevant. With no angles
  // given the circle spans 0 to a full turn.
  circle.resolve();
  EXPECT_TRUE(circle.isValid());
  EXPECT_FLOAT_EQ(circle.radius, 5.0f);
  EXPECT_FLOAT_EQ(circle.ratio, 1.0f);
  EXPECT_FLOAT_EQ(circle.start, 0.0f);
  EXPECT_FLOAT_EQ(circle.end, float(kTwoPi));

  DXFConic arc;
  arc.setFloat(50, 90.0f);
  arc.setFloat(51, 180.0f);
  // An arc's angles come in degrees and are stored in radians. The comparison is exact, so the
  // conversion must round to the nearest float: 90 gives 1.5707964.
  EXPECT_EQ(arc.start, 1.5707964f);
  EXPECT_EQ(arc.end, 3.1415927f);
  EXPECT_FALSE(arc.setFloat(43, 1.0f));
  arc.setFloat(39, -1.0f);
  EXPECT_FALSE(arc.isValid());

  DXFConic axisFirst(DXFConic::Kind::kEllipse), ratioFirst(DXFConic::Kind::kEllipse);
  // The radius is the length of the major axis: (3,4,0) gives 5. The ratio 0.5 must survive
  // whether it comes before or after the axis.
  axisFirst.setPoint(11, {3, 4, 0});
  axisFirst.setFloat(40, 0.5f);
  ratioFirst.setFloat(40, 0.5f);
  ratioFirst.setPoint(11, {3, 4, 0});
  for (DXFConic* e : {&axisFirst, &ratioFirst}) {
    e->setFloat(41, 0.25f);
    e->resolve();
    EXPECT_TRUE(e->isValid());
    EXPECT_FLOAT_EQ(e->radius, 5.0f);
    EXPECT_FLOAT_EQ(e->ratio, 0.5f);
    EXPECT_FLOAT_EQ(e->start, 0.25f);  // radians as given
  }

  DXFConic huge(DXFConic::Kind::kEllipse);
  // The axis length is about 4.2e38, beyond the largest float of about 3.4e38, so no finite radius
  // can hold it although both components are finite.
  huge.setPoint(11, {3e38f, 3e38f, 0});
  huge.setFloat(40, 0.5f);
  EXPECT_FALSE(huge.isValid());
  DXFConic nanAngle;
  nanAngle.setFloat(51, kRecordNan);
  EXPECT_FALSE(nanAngle.isValid());
}

// Group 11 is an ellipse's major axis, which an arc or circle does not take.
TEST(DxfRecords, OnlyAnEllipseTakesAMajorAxisAndNeedsIt) {
  using Kind = DXFConic::Kind;
  // An ellipse takes its radius from the axis, so (3,0,0) gives 3 and group 40 stays the ratio.
  // Without the axis, 0.5 is left standing as the radius with ratio 1, and only isValid tells that
  // the record is unusable.
  const struct {
    const char* name;
    Kind kind;
    bool axisGiven, valid;
    float radius, ratio;
  } rows[] = {
      {"arc", Kind::kCircular, false, true, 0.5f, 1.0f},
      {"arc with 11", Kind::kCircular, true, true, 0.5f, 1.0f},
      {"ellipse", Kind::kEllipse, true, true, 3.0f, 0.5f},
      {"ellipse without 11", Kind::kEllipse, false, false, 0.5f, 1.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DXFConic conic(row.kind);
    conic.setPoint(10, {0, 0, 0});
    conic.setFloat(40, 0.5f);
    if (row.axisGiven) {
      // The refusal is checked as well as the result: for an arc the axis must leave the radius at
      // 0.5.
      EXPECT_EQ(conic.setPoint(11, {3, 0, 0}), row.kind == Kind::kEllipse);
    }
    conic.resolve();
    EXPECT_EQ(conic.isValid(), row.valid);
    EXPECT_FLOAT_EQ(conic.radius, row.radius);
    EXPECT_FLOAT_EQ(conic.ratio, row.ratio);
  }
}

TEST(DxfRecords, InsertNeedsABlockBeyondTheFirstContainer) {
  DXFInsert insert;
  EXPECT_EQ(insert.blockIndex, -1);
  EXPECT_FALSE(insert.isValid());
  EXPECT_FLOAT_EQ(insert.scale[0], 1.0f);
  EXPECT_FLOAT_EQ(insert.scale[2], 1.0f);
  EXPECT_EQ(insert.columns, 1);
  EXPECT_EQ(insert.rows, 1);
  // Group 2 arrives here as a block index. -1 means none was set, and 0 is the first container,
  // which an insert may not refer to.
  insert.setInt(2, 0);
  EXPECT_FALSE(insert.isValid());
  insert.setInt(2, 3);
  insert.setFloat(42, 2.0f);
  insert.setFloat(50, 30.0f);
  insert.setPoint(20, {1, 2, 0});
  EXPECT_TRUE(insert.isValid());
  EXPECT_FLOAT_EQ(insert.scale[1], 2.0f);
  EXPECT_FLOAT_EQ(insert.rotation, 30.0f);
  // A single scale factor that is not a number is enough to spoil a record that was valid a moment
  // ago.
  insert.setFloat(41, kRecordNan);
  EXPECT_FALSE(insert.isValid());
}

TEST(DxfRecords, BlockHeaderKeepsNameStylesAndBase) {
  DXFBlockHeader header;
  EXPECT_EQ(header.color, dxfDefaultColor);
  EXPECT_EQ(header.visibility, 1);
  EXPECT_TRUE(header.setString(2, "Block_door"));
  EXPECT_TRUE(header.setString(7, "STANDARD"));
  // A string group the header does not know is refused, unlike group 40 below, which is accepted
  // without effect.
  EXPECT_FALSE(header.setString(1, "x"));
  EXPECT_TRUE(header.setFloat(40, 3.0f));  // taken, ignored
  header.setInt(62, 256);
  // The Z code 30 delivers the whole base point, as the Y and Z codes do in the other records.
  header.setPoint(30, {1, 2, 3});
  EXPECT_EQ(header.name, "Block_door");
  EXPECT_EQ(header.style, "STANDARD");
  EXPECT_EQ(header.color, 256);
  expectPoint(header.base, 1, 2, 3);
}

}  // namespace
}  // namespace dxfio
