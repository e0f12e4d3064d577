// The link's stream: hello, the exact bytes of a cube sent, what a group
// and a patch become, and every malformed stream refused with its reason.
#include <climits>
#include <cstring>
#include <limits>

#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/player.h"
#include "geokern/stamps.h"
#include "maxlink/link_objects.h"
#include "maxlink_fixture.h"
#include "testkit.h"

namespace maxlinktest {
namespace {

using maxlink::LinkMessage;
using maxlink::LinkRecord;
using maxlink::readLinkMessage;

// Spells out an expected stream as 32-bit words, for comparison with what the writer produces.
std::vector<uint8_t> wordsLE(std::initializer_list<int32_t> words) {
  Bytes b;
  for (int32_t w : words) b.i32(w);
  return b.bytes();
}

TEST(LinkStream, HelloAndByeAreThreeWords) {
  // The words are an object count of 0, the signal code and the end code 4.
  EXPECT_EQ(maxlink::signalStream(maxlink::kCodeHello), wordsLE({0, 3, 4}));
  EXPECT_EQ(maxlink::signalStream(maxlink::kCodeBye), wordsLE({0, 2, 4}));
  const auto hello = readLinkMessage(wordsLE({0, 3, 4}), nullptr);
  ASSERT_TRUE(hello);
  // The end code closes the stream and is not listed among the codes read.
  EXPECT_EQ(hello->codes, std::vector<int32_t>{maxlink::kCodeHello});
  EXPECT_TRUE(hello->objects.empty());
}

class LinkObjectStream : public LinkFixture {};

// The whole stream of one cube whose only stamp is the link id, rebuilt
// here field by field from the cube itself.
TEST_F(LinkObjectStream, OneCubeGivesItsExactBytes) {
  testkit::ObjectPtr cube(testkit::unitCube());
  stampFlush(cube.get());  // no layer stamp
  std::strcpy(cube->name, "cube");
  cube->rgb[0] = 10, cube->rgb[1] = 20, cube->rgb[2] = 30;
  // Starting away from 1 shows that the id comes from the caller's counter.
  int counter = 7;
  maxlink::LinkWriter w(1);
  w.object(maxlink::outgoingRecord(cube.get(), &counter));
  const std::vector<uint8_t> bytes = w.finish();

  const REP3D* r = testkit::rep(cube.get());
  ASSERT_EQ(r->numPts, 8);
  // Six quads, each stored as a corner count and four indices: 6 * 5 = 30.
  ASSERT_EQ(r->facetLen, 30);
  Bytes expected;
  expected.i32(1).i32(1).i32(int32_t(cube->status)).raw(cube->name, 20).raw(cube->rgb, 3);
  expected.linkIdStamp(7).i32(8);
  for (int i = 0; i < 8; ++i) expected.point(r->points[i].x, r->points[i].y, r->points[i].z);
  expected.i32(6).i32(30);
  for (int i = 0; i < 30; ++i) expected.i32(r->facets[i]);
  expected.u8(0).i32(r->uDisc).i32(r->vDisc).i32(r->gridRow).i32(4);
  // Count and code take 8 bytes, status, name and colour 27, the stamp list 24, the points 4 + 96,
  // the facets 8 + 120, the patch flag 1, the three mesh settings 12 and the end code 4, which
  // makes 304.
  EXPECT_EQ(bytes.size(), 304u);
  EXPECT_EQ(bytes, expected.bytes());
  EXPECT_EQ(counter, 8);
  // Looks at the cube itself, not the record: sending must leave the id on the scene object so
  // that a returned shape can find it.
  ASSERT_TRUE(maxlink::objectLinkId(cube.get()));
  EXPECT_EQ(maxlink::objectLinkId(cube.get())->id, 7);
}

TEST_F(LinkObjectStream, AGroupSendsItsShapesAndNotItsCurves) {
  // The curve comes first, so the test also covers skipping a member ahead of the one that is
  // kept.
  testkit::ObjectPtr g(testkit::groupOf({testkit::polyline(3), testkit::unitCube()}));
  int counter = 1;
  const LinkRecord sent = maxlink::outgoingRecord(g.get(), &counter);
  const auto read = readLinkMessage(streamOf({sent}), nullptr);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->objects.size(), 1u);
  ASSERT_EQ(read->objects[0].members.size(), 1u);
  EXPECT_EQ(read->objects[0].members[0].status & kKindBits, kKindShape);
  EXPECT_EQ(read->objects[0].members[0].shape.points.size(), 8u);
  // Only the cube took an id; a curve must not use one up.
  EXPECT_EQ(counter, 2);
}

// Row by row, each row's weights come before its points; the patch made
// from what was read equals the one sent.
TEST_F(LinkObjectStream, APatchTravelsRowByRowAndComesBackEqual) {
  testkit::ObjectPtr patch(testkit::bicubicPatch(3));
  int counter = 1;
  const LinkRecord sent = maxlink::outgoingRecord(patch.get(), &counter);
  ASSERT_TRUE(sent.shape.patch);
  const std::vector<uint8_t> bytes = streamOf({sent});
  // Points into the object held by patch, which has to outlive the comparison at the end.
  const auto* original = static_cast<const PATCH_NURBS*>(testkit::rep(patch.get())->nurbs);

  // Four header ints, then the weights of row 0 as doubles, then its points. Finding this run of
  // bytes in the stream proves the order within a row.
  Bytes rowZero;
  rowZero.i32(original->degreeU).i32(original->degreeV).i32(original->numPtsU).i32(original->numPtsV);
  for (int j = 0; j < original->numPtsV; ++j) rowZero.f64(original->weights[0][j]);
  for (int j = 0; j < original->numPtsV; ++j) {
    const POINT3D& p = original->ctrlPts[0][j];
    rowZero.point(p.x, p.y, p.z);
  }
  const auto at = std::search(bytes.begin(), bytes.end(), rowZero.bytes().begin(), rowZero.bytes().end());
  ASSERT_NE(at, bytes.end());
  // The patch data follows a one-byte flag and three 4-byte ints, so the flag sits 13 bytes before
  // the match.
  EXPECT_EQ(*(at - 1 - 12), 1) << "the has-patch flag before the discretisation and row length";

  const auto read = readLinkMessage(bytes, nullptr);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->objects[0].status & kStatusNurbs);
  std::string error;
  std::vector<GEN3D*> built = maxlink::buildReceived(read->objects, &error);
  ASSERT_EQ(built.size(), 1u) << error;
  // The built object belongs to the caller from here, so it goes into an owning pointer before the
  // checks.
  testkit::ObjectPtr received(built[0]);
  EXPECT_TRUE(Equal_PATCH_NURBS(original, static_cast<const PATCH_NURBS*>(testkit::rep(received.get())->nurbs)));
  EXPECT_TRUE(received->status & kStatusNurbs);
}

TEST_F(LinkObjectStream, APatchWithoutAMeshGetsFiveStepsAWay) {
  testkit::ObjectPtr patch(testkit::bicubicPatch(3));
  int counter = 1;
  LinkRecord sent = maxlink::outgoingRecord(patch.get(), &counter);
  // All three mesh fields are cleared together, because a facet count left without a list would be
  // refused by the reader.
  sent.shape.points.clear();
  sent.shape.facets.clear();
  sent.shape.facetCount = 0;
  const auto read = readLinkMessage(streamOf({sent}), nullptr);
  ASSERT_TRUE(read);
  std::string error;
  std::vector<GEN3D*> built = maxlink::buildReceived(read->objects, &error);
  ASSERT_EQ(built.size(), 1u) << error;
  testkit::ObjectPtr received(built[0]);
  // One span each way: 6 x 6 samples, 5 x 5 quads.
  EXPECT_EQ(testkit::rep(received.get())->numPts, 36);
  EXPECT_EQ(testkit::rep(received.get())->numFacets, 25);
  EXPECT_TRUE(testkit::isValidMesh(received.get()));
}

TEST_F(LinkObjectStream, TheBehaviourStampStaysHome) {
  testkit::ObjectPtr cube(testkit::unitCube());
  BEHAVIOUR_LIST behaviours{};
  BEHAVIOUR_LIST* pointer = &behaviours;
  // The stamp's data is the pointer itself, which means nothing in another process.
  stampInsert(cube.get(), fourcc("Orvn"), kBehaviourStamp, &pointer, sizeof pointer);
  // An unrelated stamp goes in beside it, so the test fails if stamps are dropped wholesale. The
  // size of 4 includes the closing NUL.
  stampInsert(cube.get(), fourcc("mine"), fourcc("data"), "abc", 4);
  int counter = 1;
  const LinkRecord sent = maxlink::outgoingRecord(cube.get(), &counter);
  bool behaviour = false, own = false;
  for (const maxlink::LinkStamp& s : sent.stamps) {
    behaviour = behaviour || s.name == kBehaviourStamp;
    own = own || s.stampClass == fourcc("mine");
  }
  EXPECT_FALSE(behaviour);
  EXPECT_TRUE(own);
}

TEST(LinkStream, StatusKeepsKindAndPlainBitsAndNamesKeepTwentyBytes) {
  Bytes b;
  // Mixes bits that must survive with two that must not: the smoothing and NURBS bits are gone
  // from the status expected below, as this stream carries no patch.
  b.i32(1).i32(1).head(kKindShape | kCtrlSmoothing | kStatusNurbs | kStatusLocked | kStatusOpen, "");
  b.i32(0).triangleBody().i32(4);
  // A full name field: 20 bytes, no NUL.
  std::vector<uint8_t> bytes = b.bytes();
  // Offset 12 skips the object count, the object code and the status, 4 bytes each, and lands on
  // the name.
  std::memset(bytes.data() + 12, 'n', maxlink::kLinkNameBytes);
  const auto read = readLinkMessage(bytes, nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->objects[0].status, kKindShape | kStatusLocked | kStatusOpen);
  // The length is given explicitly because the field has no terminator to stop at.
  EXPECT_EQ(std::string(read->objects[0].name.data(), 20), std::string(20, 'n'));
}

// The triangle has 3 points: a row length of 2 does not divide them and is reset to 0, while 3
// does and is kept. The bad value does not cause the stream to be refused.
TEST(LinkStream, AGridRowThatDoesNotDivideThePointsBecomesZero) {
  LinkRecord r = triangleRecord(1);
  r.shape.gridRow = 2;
  auto read = readLinkMessage(streamOf({r}), nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->objects[0].shape.gridRow, 0);
  r.shape.gridRow = 3;
  read = readLinkMessage(streamOf({r}), nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->objects[0].shape.gridRow, 3);
}

TEST(LinkStream, CodesOtherThanObjectAndEndAreSkipped) {
  Bytes b;
  // Codes 3, 77 and 2 surround one object, and 123 follows the end code. The codes expected below
  // stop at 2, so nothing after the end code is read.
  b.i32(1).i32(3).i32(77).i32(1).triangle(5).i32(2).i32(4).i32(123);
  const auto read = readLinkMessage(b.bytes(), nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->codes, (std::vector<int32_t>{3, 77, 1, 2}));
  EXPECT_EQ(read->objects.size(), 1u);
}

// Nested groups, innermost a triangle.
std::vector<uint8_t> nested(int depth) {
  Bytes b;
  b.i32(1).i32(1);
  // Each level is a group head with no stamps and a member count of 1, so the next head written
  // becomes its only member.
  for (int i = 0; i < depth; ++i) b.head(kKindGroup).i32(0).i32(1);
  return b.triangle(3).i32(4).bytes();
}

// One refused stream; reason is a fragment that must occur in the error text, not the whole
// message.
struct BadStream {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* reason;
};

std::vector<BadStream> badStreams() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<BadStream> rows;
  auto add = [&](const char* name, const Bytes& b, const char* reason) { rows.push_back({name, b.bytes(), reason}); };
  // Announces a million points but supplies one.
  add("PointCountPastItsBytes", Bytes().i32(1).i32(1).head(kKindShape).i32(0).i32(1000000).point(0, 0, 0).i32(4),
      "point count past the end");
  add("NoEndCode", Bytes().i32(1).i32(1).triangle(1), "no end code");
  add("EmptyStream", Bytes(), "ends inside");
  // With three points the valid indices are 0 to 2; the last corner uses 3, the first value out of
  // range.
  add("FacetIndexOutOfRange",
      Bytes().i32(1).i32(1).head(kKindShape).i32(0).i32(3).point(0, 0, 0).point(1, 0, 0).point(0, 1, 0)
          .i32(1).i32(4).i32(3).i32(0).i32(1).i32(3).u8(0).i32(0).i32(0).i32(0).i32(4),
      "facet count or index");
  // A facet whose corner count is 0, in a list whose length is otherwise consistent.
  add("FacetOfNoCorner",
      Bytes().i32(1).i32(1).head(kKindShape).i32(0).i32(1).point(0, 0, 0).i32(1).i32(1).i32(0)
          .u8(0).i32(0).i32(0).i32(0).i32(4),
      "facet count or index");
  // One triangle takes 4 ints, a corner count and three indices, but the list is announced as 5,
  // which leaves one int unused.
  add("FacetListLongerThanItsFacets",
      Bytes().i32(1).i32(1).head(kKindShape).i32(0).i32(3).point(0, 0, 0).point(1, 0, 0).point(0, 1, 0)
          .i32(1).i32(5).i32(3).i32(0).i32(1).i32(2).i32(0).u8(0).i32(0).i32(0).i32(0).i32(4),
      "facet count or index");
  // The opposite mismatch: two facets are announced with a list length of 0.
  add("FacetsWithoutAList",
      Bytes().i32(1).i32(1).head(kKindShape).i32(0).i32(0).i32(2).i32(0).u8(0).i32(0).i32(0).i32(0).i32(4),
      "without a facet list");
  // A thousand members are announced with only the end code left to read.
  add("MemberCountPastItsBytes", Bytes().i32(1).i32(1).head(kKindGroup).i32(0).i32(1000).i32(4),
      "member count past the end");
  // This row and the next cover both ways to break the rule, two kind bits and none.
  add("TwoKindBits", Bytes().i32(1).i32(1).head(kKindCurve | kKindShape).i32(0).i32(4), "exactly one kind bit");
  add("NoKindBit", Bytes().i32(1).i32(1).head(kStatusVisible).i32(0).i32(4), "exactly one kind bit");
  add("LinkIdStampOfFourBytes",
      Bytes().i32(1).i32(1).head(kKindShape).i32(1).i32(int32_t(maxlink::kLinkIdClass))
          .i32(int32_t(maxlink::kLinkIdName)).i32(4).i32(5).triangleBody().i32(4),
      "not of 8 bytes");
  // Merging moves the counter to the received id plus one, which would overflow an int for this
  // value.
  add("LinkIdOfIntMax", Bytes().i32(1).i32(1).triangle(INT_MAX).i32(4), "INT_MAX");
  add("StampSizePastItsBytes", Bytes().i32(1).i32(1).head(kKindShape).i32(1).i32(1).i32(2).i32(1 << 30).i32(4),
      "stamp size past the end");
  add("StampCountPastItsBytes", Bytes().i32(1).i32(1).head(kKindShape).i32(1 << 28).i32(4), "stamp count");
  add("PointNotANumber",
      Bytes().i32(1).i32(1).head(kKindShape).i32(0).i32(1).point(nan, 0, 0).i32(0).i32(0).u8(0).i32(0).i32(0)
          .i32(0).i32(4),
      "finite");
  add("PatchFlagTwo",
      Bytes().i32(1).i32(1).head(kKindShape).i32(0).i32(0).i32(0).i32(0).u8(2).i32(0).i32(0).i32(0).i32(4),
      "patch flag");
  // 40000 by 40000 is 1.6 billion points. That number still fits an int, but the byte size it
  // implies does not, so the reader's bounds check has to hold for large products.
  add("PatchGridPastItsBytes",
      Bytes().i32(1).i32(1).head(kKindShape).i32(0).i32(0).i32(0).i32(0).u8(1).i32(0).i32(0).i32(0)
          .i32(3).i32(3).i32(40000).i32(40000).i32(4),
      "patch grid past the end");
  // One level past the limit; the last test of the suite reads 256 levels, so the two fix the
  // exact border.
  rows.push_back({"GroupsNested257Deep", nested(257), "deeper than 256"});
  return rows;
}

class LinkBadStream : public ::testing::TestWithParam<BadStream> {};

TEST_P(LinkBadStream, IsRefusedWithItsReason) {
  std::string error;
  EXPECT_FALSE(readLinkMessage(GetParam().bytes, &error));
  // The error text is printed on a mismatch, so a stream refused for the wrong reason shows which
  // check caught it.
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Row names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, LinkBadStream, ::testing::ValuesIn(badStreams()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinkStream, GroupsNested256DeepAreRead) { EXPECT_TRUE(readLinkMessage(nested(256), nullptr)); }

}  // namespace
}  // namespace maxlinktest
