// What a received archive does to the scene: link ids and the counter,
// geometry replaced in place, new shapes and groups, the lone member of a
// group, stamps kept and dropped, and archives dropped whole.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "geokern/array.h"
#include "geokern/layer.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/object.h"
#include "geokern/stamps.h"
#include "kyrelhost/host.h"
#include "maxlink/link_objects.h"
#include "maxlink_fixture.h"
#include "testkit.h"

namespace maxlinktest {
namespace {

using maxlink::LinkRecord;

// A session live on the board; receive() merges what the peer published.
class LinkMerge : public LinkFixture {
 protected:
  // The first open call on a new session initialises it and answers kGrabDone without showing a
  // dialog. Tests built on this class therefore start live, and a failure here explains any
  // failure after it.
  LinkMerge() { EXPECT_EQ(session_.grab(maxlink::kGrabOpen), maxlink::kGrabDone); }

  // The grab's result is ignored because damaged archives come through here too; tests judge the
  // outcome by the scene, the counter and the last error.
  void receive(const std::vector<uint8_t>& bytes) {
    publishFromPeer(bytes);
    session_.grab(maxlink::kGrabReceive);
  }
  // A shape of the scene carrying the link id.
  GEN3D* addLinked(GEN3D* obj, int32_t id, int32_t second = 0) {
    // The stamp holds two words: the link id, and a second word that decides between shapes
    // sharing an id. It goes on before the shape enters the scene, so the next receive can match
    // it.
    const int32_t words[2] = {id, second};
    stampInsert(obj, maxlink::kLinkIdClass, maxlink::kLinkIdName, words, sizeof words);
    kyrelhost::addToScene(window_.get(), obj);
    return obj;
  }

  maxlink::LinkSession session_;
};

// outgoingRecord draws an id from the counter only for a shape that has none: the cube takes 12,
// the counter moves to 13, and the second call changes neither. A received 57 lifts the counter to
// 58, one past it, so later ids cannot collide with the peer's; a received 3 leaves it at 58.
TEST_F(LinkMerge, AShapeSentTwiceKeepsItsIdAndAReceivedIdMovesTheCounter) {
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window_.get(), cube);
  int counter = 12;
  // Called for its side effects, the stamp on the cube and the step of the counter; the returned
  // record is dropped.
  maxlink::outgoingRecord(cube, &counter);
  const auto first = maxlink::objectLinkId(cube);
  maxlink::outgoingRecord(cube, &counter);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 12);
  EXPECT_EQ(maxlink::objectLinkId(cube)->id, 12);
  EXPECT_EQ(counter, 13);

  std::vector<GEN3D*> built = maxlink::buildReceived({triangleRecord(57)}, nullptr);
  maxlink::mergeReceived(built, &counter);
  EXPECT_EQ(counter, 58);
  built = maxlink::buildReceived({triangleRecord(3)}, nullptr);
  maxlink::mergeReceived(built, &counter);
  EXPECT_EQ(counter, 58) << "an id below the counter leaves it";
}

// The cube starts with 8 points and ends with the triangle's 3 points, 1 facet and 3 edges.
// Pointer and object id must survive, since anything else that refers to the shape would break if
// a match were done by delete and insert.
TEST_F(LinkMerge, AMatchedShapeTakesTheGeometryInPlace) {
  GEN3D* cube = addLinked(testkit::unitCube(), 4);
  const int id = cube->id;
  receive(streamOf({triangleRecord(4)}));
  ASSERT_EQ(scene().size(), 1u);
  EXPECT_EQ(scene()[0], cube);
  EXPECT_EQ(cube->id, id);
  EXPECT_EQ(testkit::rep(cube)->numPts, 3);
  EXPECT_EQ(testkit::rep(cube)->numFacets, 1);
  EXPECT_EQ(testkit::rep(cube)->numEdges, 3);
  EXPECT_TRUE(testkit::isValidMesh(cube));
  EXPECT_STREQ(cube->name, "") << "only the geometry is replaced";
}

// The two shapes swap kinds in one archive: the cube, id 4, gets a patch, and the patch, id 5,
// gets a triangle. The status bit and the nurbs pointer must change together in both directions.
TEST_F(LinkMerge, AMatchedShapeTakesAPatchAndANurbsShapeLosesIts) {
  GEN3D* cube = addLinked(testkit::unitCube(), 4);
  GEN3D* patch = addLinked(testkit::bicubicPatch(2), 5);
  int counter = 1;
  // The temporary patch is freed at the end of this statement, so the record has to own all it
  // carries. The throwaway counter stamps it with id 1; the next line swaps in the stamps for id 4
  // so that it matches the cube.
  LinkRecord patchRecord = maxlink::outgoingRecord(testkit::ObjectPtr(testkit::bicubicPatch(3)).get(), &counter);
  patchRecord.stamps = triangleRecord(4).stamps;
  receive(streamOf({patchRecord, triangleRecord(5)}));
  EXPECT_TRUE(cube->status & kStatusNurbs);
  EXPECT_NE(testkit::rep(cube)->nurbs, nullptr);
  EXPECT_EQ(testkit::rep(cube)->numPts, 16);
  EXPECT_FALSE(patch->status & kStatusNurbs);
  EXPECT_EQ(testkit::rep(patch)->nurbs, nullptr);
  EXPECT_EQ(testkit::rep(patch)->numPts, 3);
  EXPECT_EQ(scene().size(), 2u);
}

// Both words equal win wherever met; else the last shape met with the id.
TEST_F(LinkMerge, BothWordsWinElseTheLastMet) {
  GEN3D* a = addLinked(testkit::unitCube(), 8, 1);
  GEN3D* b = addLinked(testkit::unitCube(), 8, 2);
  // No shape carries both words of this record, so the last one met with id 8 takes it: b drops to
  // 3 points and a keeps its 8.
  receive(streamOf({triangleRecord(8)}));
  EXPECT_EQ(testkit::rep(a)->numPts, 8);
  EXPECT_EQ(testkit::rep(b)->numPts, 3);

  LinkRecord exact = triangleRecord(8);
  const int32_t words[2] = {8, 1};
  // Overwrites the link id stamp, the record's first, with (8, 1), the exact pair on a. The extra
  // point below gives 4 points, which tells this merge from the earlier one.
  std::memcpy(exact.stamps[0].data.data(), words, sizeof words);
  exact.shape.points.push_back({5, 5, 5});
  receive(streamOf({exact}));
  EXPECT_EQ(testkit::rep(a)->numPts, 4);
}

// With no member matched the group is built anew, but the name "theirs" is not taken over and the
// colour stays 0. The highest id received is 3, so the counter stands at 4.
TEST_F(LinkMerge, AnUnknownGroupComesInAsANewGroupOfDefaultAttributes) {
  receive(streamOf({groupRecord({triangleRecord(1), triangleRecord(2), triangleRecord(3)}, "theirs")}));
  ASSERT_EQ(scene().size(), 1u);
  GEN3D* g = scene()[0];
  ASSERT_TRUE(g->status & kKindGroup);
  int members = 0;
  for (GEN3D* m = testkit::group(g)->child; m; m = m->next, ++members) EXPECT_TRUE(testkit::isValidMesh(m));
  EXPECT_EQ(members, 3);
  EXPECT_STREQ(g->name, "");
  EXPECT_EQ(g->ownColour, 0);
  EXPECT_EQ(session_.counter(), 4);
}

// Members 1 and 2 update the two cubes where they stand. That leaves one member, and no group is
// made around it: it joins the scene as a plain shape and keeps its name.
TEST_F(LinkMerge, TheLoneUnmatchedMemberOfAGroupComesInOnItsOwn) {
  addLinked(testkit::unitCube(), 1);
  addLinked(testkit::unitCube(), 2);
  receive(streamOf({groupRecord({triangleRecord(1), triangleRecord(2), triangleRecord(30, "lone")})}));
  ASSERT_EQ(scene().size(), 3u);
  GEN3D* lone = scene()[2];
  EXPECT_TRUE(lone->status & kKindShape);
  EXPECT_STREQ(lone->name, "lone");
  EXPECT_EQ(testkit::rep(scene()[0])->numPts, 3);
  EXPECT_EQ(testkit::rep(scene()[1])->numPts, 3);
}

// Records merge in order, and a shape added by one is open to matching by the next. The first adds
// id 40 with 3 points, the second finds it and leaves 4, so the scene holds one object.
TEST_F(LinkMerge, AShapeSentBackTwiceInOneArchiveIsMatchedTheSecondTime) {
  LinkRecord second = triangleRecord(40);
  second.shape.points.push_back({2, 2, 2});
  receive(streamOf({triangleRecord(40), second}));
  ASSERT_EQ(scene().size(), 1u);
  EXPECT_EQ(testkit::rep(scene()[0])->numPts, 4);
}

TEST_F(LinkMerge, StampsTheKernelReadsAreDroppedOthersKept) {
  LinkRecord r = triangleRecord(2);
  const char layer[] = "Ghost";
  // sizeof counts the terminating zero, so this is a well-formed layer name; it must still be
  // ignored, leaving the shape on the window's active layer and no "Ghost" layer created.
  r.stamps.push_back({fourcc("layr"), fourcc("name"), std::vector<uint8_t>(layer, layer + sizeof layer)});
  r.stamps.push_back({fourcc("uvuv"), fourcc("tabl"), std::vector<uint8_t>(3)});
  r.stamps.push_back({fourcc("Orvn"), fourcc("Beha"), std::vector<uint8_t>(8, 0xab)});
  r.stamps.push_back({fourcc("rnd "), fourcc("shad"), {'r', 'e', 'd', 0}});
  r.stamps.push_back({fourcc("mine"), fourcc("data"), {1, 2, 3}});
  // The same shader stamp without its final zero. A reader taking it as a C string would run past
  // its three bytes, so it has to be dropped, while the terminated "red" is kept.
  LinkRecord unterminated = triangleRecord(3);
  unterminated.stamps.push_back({fourcc("rnd "), fourcc("shad"), {'r', 'e', 'd'}});
  receive(streamOf({r, unterminated}));
  ASSERT_EQ(scene().size(), 2u);
  GEN3D* obj = scene()[0];
  EXPECT_EQ(stampFind(obj, fourcc("uvuv"), fourcc("tabl")), nullptr);
  EXPECT_EQ(stampFind(obj, fourcc("Orvn"), fourcc("Beha")), nullptr);
  EXPECT_STREQ(static_cast<const char*>(stampGetData(obj, fourcc("rnd "), fourcc("shad"))), "red");
  EXPECT_NE(stampFind(obj, fourcc("mine"), fourcc("data")), nullptr);
  EXPECT_STREQ(layerGetName(obj), window_->activeLayerName);
  ARRAY layers = window_->layers;
  for (int i = 0, n = arraySize(layers); i < n; ++i) EXPECT_STRNE(static_cast<LAYER*>(layers[i])->name, "Ghost");
  EXPECT_EQ(stampFind(scene()[1], fourcc("rnd "), fourcc("shad")), nullptr);
}

TEST_F(LinkMerge, APlainStatusMakesAPlainShape) {
  Bytes b;
  // The status claims NURBS and smoothing, yet the body is a plain triangle with no patch. The
  // flags must not reach the shape, or the kernel would look for data that does not exist.
  b.i32(1).i32(1).head(kKindShape | kStatusNurbs | kCtrlSmoothing, "plain").linkIdStamp(6).triangleBody().i32(4);
  receive(b.bytes());
  ASSERT_EQ(scene().size(), 1u);
  const REP3D* s = testkit::rep(scene()[0]);
  EXPECT_EQ(s->status & (kStatusNurbs | kCtrlModes), 0u);
  EXPECT_EQ(s->nurbs, nullptr);
  EXPECT_EQ(s->ctrl, nullptr);
}

// ---- Archives dropped whole --------------------------------------------------

// A valid triangle first, then the fault: nothing of the archive stays.
struct DroppedArchive {
  // Becomes the test's name suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::vector<uint8_t> bytes;
};

// A degree 1 direction with 2 points needs 2 + 1 + 1 = 4 knots. A lastKnot of 0.5 gives 0, 0, 1,
// 0.5, which decreases; a knotCount of 5 pads with 1.0 to 0, 0, 1, 1, 1, so there the count alone
// is wrong.
LinkRecord patchedTriangle(double lastKnot, int32_t knotCount) {
  LinkRecord r = triangleRecord(11);
  maxlink::LinkPatch p;
  p.degreeU = p.degreeV = 1;
  p.rows = p.columns = 2;
  p.weights.assign(4, 1.0);
  p.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
  p.knotsU = {0, 0, 1, lastKnot};
  p.knotsV = {0, 0, 1, 1};
  p.knotsU.resize(size_t(knotCount), 1.0);
  r.shape.patch = p;
  return r;
}

// Announces two objects and writes one good triangle before the fault. Its id 20 is that of the
// cube in the test below, so a partial merge would show as 3 points instead of 8.
std::vector<uint8_t> validThen(const Bytes& fault) {
  Bytes b;
  b.i32(2).i32(1).triangle(20, "valid").raw(fault.bytes().data(), fault.size());
  return b.bytes();
}

std::vector<DroppedArchive> droppedArchives() {
  std::vector<DroppedArchive> rows;
  // Announces 99999 points with four bytes left to read.
  rows.push_back({"CountPastItsBytes", validThen(Bytes().i32(1).head(kKindShape).i32(0).i32(99999).i32(4))});
  rows.push_back({"NoEndCode", validThen(Bytes().i32(1).triangle(21))});
  // The shape has the single point 0, but its one-cornered facet refers to point 1.
  rows.push_back({"FacetIndexOutOfRange",
                  validThen(Bytes().i32(1).head(kKindShape).i32(0).i32(1).point(0, 0, 0).i32(1).i32(2).i32(1).i32(1)
                                .u8(0).i32(0).i32(0).i32(0).i32(4))});
  Bytes deep;
  deep.i32(1);
  // Each head announces one member, which is the next group, so the triangle ends up below 257
  // levels.
  for (int i = 0; i < 257; ++i) deep.head(kKindGroup).i32(0).i32(1);
  rows.push_back({"Groups257Deep", validThen(deep.triangle(22).i32(4))});
  rows.push_back({"TwoKinds", validThen(Bytes().i32(1).head(0x3000).i32(0).i32(4))});
  // The link id stamp is declared four bytes long, one word where two are needed.
  rows.push_back({"LinkIdOfFourBytes", validThen(Bytes().i32(1).head(kKindShape).i32(1).i32(int32_t(maxlink::kLinkIdClass))
                                                     .i32(int32_t(maxlink::kLinkIdName)).i32(4).i32(5).triangleBody().i32(4))});
  // Patches the kernel refuses, after a whole valid group.
  rows.push_back({"PatchKnotsDecreasing", streamOf({groupRecord({triangleRecord(23), triangleRecord(24)}),
                                                    patchedTriangle(0.5, 4)})});
  rows.push_back({"PatchKnotCountWrong", streamOf({triangleRecord(25), patchedTriangle(1, 5)})});
  return rows;
}

class LinkDroppedArchive : public LinkMerge, public ::testing::WithParamInterface<DroppedArchive> {};

TEST_P(LinkDroppedArchive, LeavesTheSceneAndLeaksNothing) {
  GEN3D* cube = addLinked(testkit::unitCube(), 20);
  receive(streamOf({triangleRecord(-1)}));  // warms the road up
  // Taken after the warm-up receive, so whatever that added belongs to the starting state. The
  // leak guard starts later still and counts the faulty archive alone.
  const std::vector<GEN3D*> before = scene();
  const int counter = session_.counter();
  testkit::LeakGuard guard;
  receive(GetParam().bytes);
  EXPECT_EQ(guard.leaked(), 0);
  EXPECT_EQ(scene(), before);
  EXPECT_EQ(testkit::rep(cube)->numPts, 8);
  EXPECT_EQ(session_.counter(), counter);
  EXPECT_NE(kyrelhost::lastError().find("dropped"), std::string::npos) << kyrelhost::lastError();
  EXPECT_FALSE(peer().fetch(peer().registerFormat(maxlink::kPeerFormat))) << "the clipboard is emptied";
}

// The rows are built while the tests are being registered, before any fixture exists, so
// droppedArchives may use plain records and bytes but no window or session.
INSTANTIATE_TEST_SUITE_P(Rows, LinkDroppedArchive, ::testing::ValuesIn(droppedArchives()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every input the fuzz target once failed on.
TEST_F(LinkMerge, KeptInvalidArchivesAreDroppedWithoutLeaks) {
  receive(streamOf({triangleRecord(-1)}));
  const size_t before = scene().size();
  for (const auto& entry : std::filesystem::directory_iterator(MAXLINK_TEST_DATA "/invalid")) {
    std::ifstream in(entry.path(), std::ios::binary);
    // Braces keep this from being parsed as a function declaration; the two iterators still select
    // the range constructor.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    testkit::LeakGuard guard;
    receive(bytes);
    EXPECT_EQ(guard.leaked(), 0) << entry.path();
    EXPECT_EQ(scene().size(), before) << entry.path();
  }
}

}  // namespace
}  // namespace maxlinktest
