// The containers: what each sink slot keeps and answers, and the scene a
// layer writes with its blocks, read back with Coin in world coordinates.
// Insert placements are checked against numbers computed with ezdxf's
// Insert.matrix44() (multi_insert() for the array).
#include <gtest/gtest.h>

#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoIndexedLineSet.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dxf/containers/dxf_container.h"
#include "dxf_scene_fixture.h"
#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/writer.h"

namespace dxfio {
namespace {

using scenetest::defsAndUses;
using scenetest::sceneOf;
using scenetest::worldShapes;

// Only the two ends are set. Thickness, extrusion and colour keep their defaults, and the rows
// below change them one at a time.
DXFLine lineRecord(POINT3D a, POINT3D b) {
  DXFLine l;
  l.setPoint(10, a);
  l.setPoint(11, b);
  return l;
}

// Group 2 is given as an int here: the block's index in the DXFLayerList, not its name. The block
// therefore has to be added to the list before it can be inserted.
DXFInsert insertOf(int block, POINT3D at = {0, 0, 0}) {
  DXFInsert r;
  r.setInt(2, block);
  r.setPoint(10, at);
  return r;
}

// A POLYLINE of flags from (0, 0, 0) to (1, 0, 0), extrusion (0, 0, -1).
DXFPolyline twoPointPolyline(int flags) {
  DXFPolyline r;
  r.setInt(70, flags);
  r.setPoint(210, {0, 0, -1});
  // The header groups come first, then finishHeader(), then the vertices.
  r.finishHeader();
  for (const POINT3D& p : {POINT3D{0, 0, 0}, POINT3D{1, 0, 0}}) {
    DXFVertex v;
    v.setPoint(10, p);
    r.addVertex(v);
  }
  return r;
}

// What one row does to a fresh layer, and what the layer then holds.
struct SinkRow {
  const char* name;
  // Fills the layer and passes on the answer of its last sink call.
  std::function<int(DXFLayer&)> apply;
  int result;
  int edgePoints, edges, facePoints, faces, generators;
};

// A layer that has stored nothing of a kind may hand out a null list, which counts as empty.
int listCount(const auto* list) { return list ? list->count() : 0; }

// A stored line or face answers with its index. An unused code does not mean that nothing was
// kept: the circle answers so and leaves a generator, and the 3D polyline answers so although it
// has added its edge. Only the counts tell what the layer holds.
const SinkRow kSinkRows[] = {
    {"TwoLinesSharingAnEnd",
     [](DXFLayer& c) {
       c.line(lineRecord({0, 0, 0}, {1, 0, 0}), 1);
       // The common end (1, 0, 0) is welded, so there are 3 points instead of 4, and the second
       // line's index is 1.
       return c.line(lineRecord({1, 0, 0}, {1, 1, 0}), 2);
     },
     1, 3, 2, 0, 0, 0},
    {"ThicknessMakesAFace",
     [](DXFLayer& c) {
       DXFLine l = lineRecord({0, 0, 0}, {1, 0, 0});
       // The thickness sweeps the line into a four-cornered face, which replaces the edge.
       l.setFloat(39, 2.0f);
       return c.line(l, 1);
     },
     0, 0, 0, 4, 1, 0},
    {"ExtrusionWithoutThicknessIsAnEdge",
     [](DXFLayer& c) {
       DXFLine l = lineRecord({0, 0, 0}, {1, 0, 0});
       l.setPoint(210, {0, 0, -1});
       return c.line(l, 1);
     },
     0, 2, 1, 0, 0, 0},
    {"ByLayerColourGivenIsWelded",
     [](DXFLayer& c) {
       DXFLine l = lineRecord({0, 0, 0}, {1, 0, 0});
       l.colorGiven = 1;
       // A colour given as "by layer" is no colour of its own, so the line can still share the
       // layer's edge set.
       l.color = kColorByLayer;
       return c.line(l, 1);
     },
     0, 2, 1, 0, 0, 0},
    {"OwnColourGetsAGenerator",
     [](DXFLayer& c) {
       DXFLine l = lineRecord({0, 0, 0}, {1, 0, 0});
       l.colorGiven = 1;
       // The welded edge set has no place for a colour of a single line, so this one goes to a
       // generator and leaves the edge lists empty.
       l.color = 3;
       return c.line(l, 1);
     },
     dxfUnusedCode(kSlotLine), 0, 0, 0, 0, 1},
    {"InvalidLine", [](DXFLayer& c) { return c.line(lineRecord({0, 0, 0}, {0, 0, 0}), 1); },
     dxfInvalidCode(kSlotLine), 0, 0, 0, 0, 0},
    {"PointWithoutExtrusion",
     [](DXFLayer& c) {
       DXFPoint p;
       p.setPoint(10, {1, 2, 3});
       return c.point(p, 1);
     },
     dxfInvalidCode(kSlotPoint), 0, 0, 0, 0, 0},
    {"PointWithExtrusionIsAnEdge",
     [](DXFLayer& c) {
       DXFPoint p;
       p.setPoint(10, {1, 2, 3});
       // A point is drawn as a short edge along its extrusion. The next row's extrusion along z
       // adds nothing, and a point without one is invalid.
       p.setPoint(210, {1, 1, 1});
       return c.point(p, 1);
     },
     0, 2, 1, 0, 0, 0},
    {"PointAlongZ",
     [](DXFLayer& c) {
       DXFPoint p;
       p.setPoint(10, {1, 2, 3});
       p.setPoint(210, {0, 0, 1});
       return c.point(p, 1);
     },
     dxfUnusedCode(kSlotPoint), 0, 0, 0, 0, 0},
    {"InsertWithoutBlock", [](DXFLayer& c) { return c.insert(DXFInsert{}, 1); }, dxfInvalidCode(kSlotInsert), 0,
     0, 0, 0, 0},
    {"InvalidFace", [](DXFLayer& c) { return c.face3D(DXF3DFace{}, 1); }, -200, 0, 0, 0, 0, 0},
    {"CircleGetsAGenerator",
     [](DXFLayer& c) {
       DXFConic circle;
       circle.setPoint(10, {0, 0, 0});
       circle.setFloat(40, 1.0f);
       // resolve() has to follow the groups it works from and come before the record is handed to
       // the layer.
       circle.resolve();
       return c.conic(circle, 1);
     },
     dxfUnusedCode(kSlotConic), 0, 0, 0, 0, 1},
    {"ThreeDimensionalTwoPointPolylineIsAnEdge",
     [](DXFLayer& c) { return c.polyline(twoPointPolyline(kPoly3D), 1); }, dxfUnusedCode(kSlotPolyline), 2, 1, 0, 0,
     0},
    {"PlanarTwoPointPolylineIsPlacedByAGenerator",
     [](DXFLayer& c) { return c.polyline(twoPointPolyline(0), 1); }, dxfUnusedCode(kSlotPolyline), 0, 0, 0, 0, 1},
    // Finite records whose placed points leave the float range.
    {"CircleBeyondTheFloatRange",
     [](DXFLayer& c) {
       DXFConic circle;
       // Centre and radius are each finite floats, but their sum 6e38 is above the float limit of
       // about 3.4e38. The record has to be refused before any point is stored.
       circle.setPoint(10, {3e38f, 0, 0});
       circle.setFloat(40, 3e38f);
       circle.resolve();
       return c.conic(circle, 1);
     },
     dxfInvalidCode(kSlotConic), 0, 0, 0, 0, 0},
    {"ThickLineBeyondTheFloatRange",
     [](DXFLayer& c) {
       DXFLine l = lineRecord({3e38f, 0, 0}, {3e38f, 1, 0});
       l.setFloat(39, 3e38f);
       // The extrusion along x adds the thickness to an x that is already 3e38, so the far side of
       // the face overflows while the line itself does not.
       l.setPoint(210, {1, 0, 0});
       return c.line(l, 1);
     },
     dxfInvalidCode(kSlotLine), 0, 0, 0, 0, 0},
};

class DxfSinkSlots : public testing::TestWithParam<SinkRow> {};

TEST_P(DxfSinkSlots, KeepAndAnswer) {
  const SinkRow& row = GetParam();
  // Every row gets a new layer, so the expected indices count from 0.
  DXFLayer layer("0");
  EXPECT_EQ(row.apply(layer), row.result);
  EXPECT_EQ(listCount(layer.edgePoints()), row.edgePoints);
  EXPECT_EQ(listCount(layer.edges()), row.edges);
  EXPECT_EQ(listCount(layer.facePoints()), row.facePoints);
  EXPECT_EQ(listCount(layer.faces()), row.faces);
  EXPECT_EQ(layer.generatorCount(), row.generators);
}

INSTANTIATE_TEST_SUITE_P(Rows, DxfSinkSlots, testing::ValuesIn(kSinkRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The same coloured line that gets a generator in a layer leaves no edge in a block.
TEST(DxfSinkSlots, BlockRefusesColouredLinesAndTakesBlockHeaders) {
  DXFBlock block("Block_b");
  DXFLine l = lineRecord({0, 0, 0}, {1, 0, 0});
  l.colorGiven = 1;
  l.color = 3;
  EXPECT_EQ(block.line(l, 1), dxfUnusedCode(kSlotLine));
  EXPECT_EQ(block.edges(), nullptr);

  DXFBlockHeader header;
  header.setPoint(10, {5, 6, 7});
  block.setGroup(10, header);
  // The header's one point is used for whichever group is named: (5, 6, 7) is first taken as the
  // base point and now as the extrusion. The direction is kept at its given length, so z reads 7.
  block.setGroup(210, header);
  header.base = {0, 0, 1};
  block.setGroup(230, header);  // the first extrusion stays
  EXPECT_EQ(block.basePoint().x, 5.0f);
  EXPECT_EQ(block.extrusion().direction().z, 7.0f);
}

TEST(DxfLayerList, FindsByExactNameAndKeepsPartNamesApart) {
  DXFLayerList list;
  // The three names are chosen to clash. Once '-' is turned into '_', the first reads like the
  // second, and the third is what the second would become if a plain "_2" were appended to tell
  // them apart.
  const int a = list.findOrAdd("Block_a-1");
  const int b = list.findOrAdd("Block_a_1");
  const int c = list.findOrAdd("Block_a_1_2");
  EXPECT_EQ(list.findOrAdd("Block_a-1"), a);
  // The three names before it hold the indices 0 to 2, so a new entry gets 3.
  EXPECT_EQ(list.findOrAdd("block_a-1"), 3);  // case counts
  // find() reports a missing name with -1, where findOrAdd() would create it.
  EXPECT_EQ(list.find("nothing"), -1);
  // A new container has no kind yet; callers that need one set it themselves.
  EXPECT_EQ(list.container(a)->kind(), -1);
  EXPECT_EQ(list.container(a)->color(), dxfDefaultColor);
  EXPECT_EQ(list.partName(a), "Layer_Block_a_1");
  EXPECT_NE(list.partName(b), list.partName(a));
  EXPECT_NE(list.partName(c), list.partName(b));
  // An index outside the list gives null, not an access past its end.
  EXPECT_EQ(list.container(99), nullptr);
}

// The indexed shapes of a scene that Coin read.
template <class T>
std::vector<int> coordIndexOf(const sgtest::CoinScene& scene) {
  std::vector<int> out;
  // Joins the indices of the shapes of type T in scene order, with the -1 that ends each line or
  // face left in, so a test sees where one stops.
  for (T* s : scene.all<T>())
    for (int i = 0; i < s->coordIndex.getNum(); ++i) out.push_back(s->coordIndex[i]);
  return out;
}

TEST(DxfLayerScene, PlainLinesAndFaces) {
  DXFLayerList list;
  DXFLayer& layer = *list.layer(list.findOrAdd("0"));
  layer.line(lineRecord({0, 0, 0}, {1, 0, 0}), 1);
  layer.line(lineRecord({1, 0, 0}, {1, 1, 0}), 2);
  // sceneOf() runs the writer and returns the text it produced, which Coin then parses, so the
  // checks cover what a reader gets and not just what was stored.
  const std::string lines = sceneOf([&] { EXPECT_EQ(layer.generate(list), 1); });
  sgtest::CoinScene a(lines);
  ASSERT_TRUE(a.ok()) << a.messages() << lines;
  EXPECT_EQ(a.all<SoIndexedLineSet>().size(), 1u);
  EXPECT_EQ(a.all<SoIndexedFaceSet>().size(), 0u);
  // Index 1 appears in both lines: the weld made in the sink reaches the file.
  EXPECT_EQ(coordIndexOf<SoIndexedLineSet>(a), (std::vector<int>{0, 1, -1, 1, 2, -1}));
  EXPECT_EQ(defsAndUses(lines), (std::vector<std::string>{"DEF p", "DEF Layer_0"}));
  // A written layer is no longer pending.
  EXPECT_FALSE(layer.pending());

  DXFLayer& faces = *list.layer(list.findOrAdd("f"));
  DXF3DFace face;
  const POINT3D corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The four corners are groups 10 to 13, in order around the face.
  for (int k = 0; k < 4; ++k) face.setPoint(10 + k, corners[k]);
  faces.face3D(face, 1);
  DXFLine thick = lineRecord({0, 0, 0}, {1, 0, 0});
  thick.setFloat(39, 2.0f);
  faces.line(thick, 2);
  const std::string text = sceneOf([&] { faces.generate(list); });
  sgtest::CoinScene b(text);
  ASSERT_TRUE(b.ok()) << b.messages() << text;
  // Faces do not share points. Both have corners at (0, 0, 0) and (1, 0, 0), yet the second one
  // starts at index 4.
  EXPECT_EQ(coordIndexOf<SoIndexedFaceSet>(b), (std::vector<int>{0, 1, 2, 3, -1, 4, 5, 6, 7, -1}));
  const auto world = worldShapes(b).triangleVertices;
  // Coin splits each quad into two triangles, so two quads give 12 vertices and the last six
  // belong to the thick line.
  ASSERT_EQ(world.size(), 12u);
  // The thick line's face: (0,0,0) (1,0,0) (1,0,2) (0,0,2).
  const std::vector<SbVec3f> swept(world.begin() + 6, world.end());
  // Only the presence of the corners is checked, since Coin chooses how the quad is split.
  for (const SbVec3f& p : {SbVec3f(0, 0, 0), SbVec3f(1, 0, 0), SbVec3f(1, 0, 2), SbVec3f(0, 0, 2)})
    EXPECT_NE(std::find(swept.begin(), swept.end(), p), swept.end()) << p[0] << " " << p[2];
}

// A face whose first two corners coincide, as real files write the poles of
// a sphere: Coin draws the triangle of the other three.
TEST(DxfLayerScene, FaceWithItsFirstTwoCornersAlikeIsDrawnAsATriangle) {
  DXFLayerList list;
  DXFLayer& layer = *list.layer(list.findOrAdd("0"));
  DXF3DFace face;
  const POINT3D corners[4] = {{0, 0, 2}, {0, 0, 2}, {1, 0, 1}, {0, 1, 1}};
  for (int k = 0; k < 4; ++k) face.setPoint(10 + k, corners[k]);
  // The face is accepted as index 0; two equal corners do not make it invalid.
  EXPECT_EQ(layer.face3D(face, 1), 0);
  const std::string text = sceneOf([&] { layer.generate(list); });
  sgtest::CoinScene scene(text);
  ASSERT_TRUE(scene.ok()) << scene.messages() << text;
  // The repeated corner is already gone from the written indices, so Coin receives a plain
  // triangle.
  EXPECT_EQ(coordIndexOf<SoIndexedFaceSet>(scene), (std::vector<int>{0, 1, 2, -1}));
  EXPECT_EQ(worldShapes(scene).triangleVertices.size(), 3u);
}

// A layer "0" and blocks named by names, each block holding one line from
// (0, 0, 0) to (index + 1, 0, 0).
struct BlockScene {
  DXFLayerList list;
  DXFLayer* layer;
  std::vector<int> blocks;

  explicit BlockScene(const std::vector<std::string>& names) {
    // This pointer is kept while findOrAdd() adds more containers below, so the list must not move
    // the containers it already holds.
    layer = list.layer(list.findOrAdd("0"));
    layer->setKind(kDxfLayerKind);
    for (const std::string& name : names) {
      const int index = list.findOrAdd(name);
      list.container(index)->setKind(kDxfBlockKind);
      // The size is read before the push_back, so the first block's line ends at x = 1 and the
      // second's at x = 2. That length tells in the scene which block was drawn.
      list.container(index)->line(lineRecord({0, 0, 0}, {float(blocks.size() + 1), 0, 0}), 1);
      blocks.push_back(index);
    }
  }
  // Takes the position in names, not the list index: layer "0" holds index 0, so the first block's
  // list index is 1.
  DXFLayer& block(size_t i) { return *list.layer(blocks[i]); }
  // Writes through the list and not through one layer, so these tests also cover which containers
  // get written on their own.
  std::string write() {
    return sceneOf([&] { list.generateLayers(); });
  }
};

TEST(DxfLayerScene, BlockWrittenAtItsFirstInsertionThenUsed) {
  BlockScene s({"Block_b"});
  s.layer->insert(insertOf(s.blocks[0]), 1);
  s.layer->insert(insertOf(s.blocks[0], {0, 5, 0}), 2);
  const std::string text = s.write();
  sgtest::CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages() << text;
  // The first insertion carries the block's definition and the second refers to it by USE, so the
  // line is stored once and drawn twice.
  EXPECT_EQ(defsAndUses(text),
            (std::vector<std::string>{"DEF p", "DEF Layer_0", "DEF Insertion_into_0", "DEF Layer_Block_b",
                                      "DEF Insertion_into_0", "USE Layer_Block_b"}));
  const auto world = worldShapes(coin).lineVertices;
  ASSERT_EQ(world.size(), 4u);
  // The last vertex is the end (1, 0, 0) of the second copy, moved by (0, 5, 0).
  EXPECT_EQ(world[3], SbVec3f(1, 5, 0));
}

// A layer named like a block that a layer before it inserts: written once,
// inside that insertion.
TEST(DxfLayerScene, LayerWrittenByAnInsertionIsNotWrittenAgain) {
  BlockScene s({"Block_b"});
  // As a layer this container is due to be written for itself too, after layer "0" has already
  // written it inside the insertion.
  s.block(0).setKind(kDxfLayerKind);
  s.layer->insert(insertOf(s.blocks[0]), 1);
  const std::string text = s.write();
  const auto words = defsAndUses(text);
  EXPECT_EQ(std::count(words.begin(), words.end(), "DEF Layer_Block_b"), 1) << text;
}

TEST(DxfLayerScene, BlocksWhoseNamesMeetAsIdentifiersStayApart) {
  BlockScene s({"Block_a-1", "Block_a_1"});
  // Two rounds, so that each block is defined once and then used again. If both shared one
  // identifier, a USE would bring in the wrong block and the ends would not alternate between 1
  // and 2.
  for (int i = 0; i < 2; ++i) {
    s.layer->insert(insertOf(s.blocks[0]), 1);
    s.layer->insert(insertOf(s.blocks[1]), 1);
  }
  const std::string text = s.write();
  sgtest::CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages() << text;
  std::vector<float> ends;
  const auto world = worldShapes(coin).lineVertices;
  // Every second vertex is the far end of a line, whose x names the block.
  for (size_t i = 1; i < world.size(); i += 2) ends.push_back(world[i][0]);
  EXPECT_EQ(ends, (std::vector<float>{1, 2, 1, 2}));
}

// One insert of a block holding the line (1, 2, 3) - (4, 5, 6), and where
// ezdxf puts the line's ends for each copy.
struct PlacementRow {
  const char* name;
  // Runs after insertOf() has set the block and a position of (0, 0, 0), so a row changes only the
  // groups it is about.
  std::function<void(DXFInsert&)> set;
  POINT3D base;
  // The x, y, z of the line's first end and then of its second, one entry per copy.
  std::vector<std::array<float, 6>> expected;
};

const PlacementRow kPlacementRows[] = {
    {"Rotation30Scale2",
     [](DXFInsert& r) {
       // The start (1, 2, 3) is scaled to (2, 4, 3), turned by 30 degrees to (-0.268, 4.464, 3)
       // and moved by 10 in x, which gives (9.732, 4.464, 3). The z scale is not set and stays 1.
       r.setPoint(10, {10, 0, 0});
       r.setFloat(50, 30);
       r.setFloat(41, 2);
       r.setFloat(42, 2);
     },
     {0, 0, 0},
     {{9.732051f, 4.464102f, 3, 11.928203f, 12.660254f, 6}}},
    {"MirroredInX", [](DXFInsert& r) { r.setFloat(41, -1); }, {0, 0, 0}, {{-1, 2, 3, -4, 5, 6}}},
    {"ExtrusionDown",
     [](DXFInsert& r) {
       r.setPoint(10, {3, 4, 5});
       // The insertion point is in object coordinates as well. (1, 2, 3) + (3, 4, 5) = (4, 6, 8),
       // and the downward extrusion flips x and z, giving (-4, 6, -8).
       r.setPoint(210, {0, 0, -1});
     },
     {0, 0, 0},
     {{-4, 6, -8, -7, 9, -11}}},
    {"ExtrusionAlongXRotated",
     [](DXFInsert& r) {
       r.setPoint(10, {3, 4, 5});
       r.setFloat(50, 90);
       // For an extrusion along x the object axes are world y, z and x. (1, 2, 3) turned by 90
       // degrees is (-2, 1, 3), moved it is (1, 5, 8), and in world coordinates that is (8, 1, 5).
       r.setPoint(210, {1, 0, 0});
     },
     {0, 0, 0},
     {{8, 1, 5, 11, -2, 8}}},
    {"ArrayTwoRowsThreeColumns",
     [](DXFInsert& r) {
       r.setPoint(10, {1, 1, 0});
       r.setFloat(50, 90);
       // Three columns 10 apart and two rows 20 apart. The rotation turns the grid along with the
       // block, so a column step moves by +10 in y and a row step by -20 in x. The copies are
       // listed row by row.
       r.setInt(70, 3);
       r.setInt(71, 2);
       r.setFloat(44, 10);
       r.setFloat(45, 20);
     },
     {0, 0, 0},
     {{-1, 2, 3, -4, 5, 6},
      {-1, 12, 3, -4, 15, 6},
      {-1, 22, 3, -4, 25, 6},
      {-21, 2, 3, -24, 5, 6},
      {-21, 12, 3, -24, 15, 6},
      {-21, 22, 3, -24, 25, 6}}},
    {"BasePoint", [](DXFInsert&) {}, {5, 0, 0}, {{-4, 2, 3, -1, 5, 6}}},
};

class DxfInsertPlacement : public testing::TestWithParam<PlacementRow> {};

TEST_P(DxfInsertPlacement, AsEzdxfPlacesIt) {
  const PlacementRow& row = GetParam();
  DXFLayerList list;
  DXFLayer& layer = *list.layer(list.findOrAdd("0"));
  const int b = list.findOrAdd("Block_b");
  DXFLayer& block = *list.layer(b);
  DXFBlockHeader header;
  // The base point is subtracted before anything else. With (5, 0, 0) the start (1, 2, 3) ends up
  // at (-4, 2, 3).
  header.setPoint(10, row.base);
  block.setGroup(10, header);
  block.line(lineRecord({1, 2, 3}, {4, 5, 6}), 1);
  DXFInsert r = insertOf(b);
  row.set(r);
  // An accepted insert must not answer with a negative code.
  ASSERT_GE(layer.insert(r, 1), 0);
  const std::string text = sceneOf([&] { layer.generate(list); });
  sgtest::CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages() << text;
  const auto world = worldShapes(coin).lineVertices;
  ASSERT_EQ(world.size(), 2 * row.expected.size()) << text;
  // Copies are compared in the order they were written. In the inner loop k / 3 picks the end of
  // the line and k % 3 its coordinate.
  for (size_t i = 0; i < row.expected.size(); ++i)
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(world[2 * i + size_t(k / 3)][k % 3], row.expected[i][size_t(k)], 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Rows, DxfInsertPlacement, testing::ValuesIn(kPlacementRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts whole entries such as "DEF Layer_Block_a", so a longer name with the same beginning is
// not counted.
int countOf(const std::vector<std::string>& words, const std::string& word) {
  return int(std::count(words.begin(), words.end(), word));
}

TEST(DxfLayerScene, BlocksInsertingEachOtherAreWrittenOnce) {
  BlockScene s({"Block_a", "Block_b"});
  s.layer->insert(insertOf(s.blocks[0]), 1);
  // From here the blocks form a loop: a holds b, b holds a, and b also holds itself. The writer
  // has to stop at a block that is still being written, or it would never return.
  s.block(0).insert(insertOf(s.blocks[1]), 2);
  s.block(1).insert(insertOf(s.blocks[0]), 3);
  s.block(1).insert(insertOf(s.blocks[1]), 4);
  const std::string text = s.write();
  sgtest::CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages() << text;
  const auto words = defsAndUses(text);
  EXPECT_EQ(countOf(words, "DEF Layer_Block_a"), 1);
  EXPECT_EQ(countOf(words, "DEF Layer_Block_b"), 1);
  // There must be no USE either: one inside the block's own definition would make the node its own
  // descendant.
  EXPECT_EQ(countOf(words, "USE Layer_Block_a") + countOf(words, "USE Layer_Block_b"), 0);
  EXPECT_TRUE(SoToJ3DAction::checkGraph(coin.root()));
}

// Chains of blocks far beyond what the bridge accepts: each block inserts
// the next once (deep: the first two levels named, the rest drawn flat up to
// the flat bound), or twice (every level doubles the copies, until the node
// budget stops them).
class DxfBlockChains : public testing::TestWithParam<int> {};

TEST_P(DxfBlockChains, StayWithinTheBridgeLimits) {
  const int copies = GetParam();
  // The single chain tests depth, the doubling one width: 100 levels of two insertions each would
  // mean 2 to the power of 99 copies of the last block.
  const int chain = copies == 1 ? 10000 : 100;
  const int drawn = copies == 1 ? 100 : 3;  // blocks that hold a line
  DXFLayerList list;
  DXFLayer& layer = *list.layer(list.findOrAdd("0"));
  std::vector<int> blocks;
  for (int i = 0; i < chain; ++i) {
    blocks.push_back(list.findOrAdd("Block_" + std::to_string(i)));
    // Line i lies at z = i and runs from x = 0 to x = 1, so lines of different blocks do not
    // coincide.
    if (i < drawn) list.container(blocks.back())->line(lineRecord({0, 0, float(i)}, {1, 0, float(i)}), 1);
  }
  layer.insert(insertOf(blocks[0]), 1);
  // Block i inserts block i + 1 and the last one inserts nothing, so the chain has an end, however
  // far away.
  for (int i = 0; i + 1 < chain; ++i)
    for (int k = 0; k < copies; ++k) list.container(blocks[size_t(i)])->insert(insertOf(blocks[size_t(i) + 1]), 1);
  const std::string text = sceneOf([&] { layer.generate(list); });
  sgtest::CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages();
  // The written scene has to pass the bridge's own check; being readable by Coin is not enough.
  EXPECT_TRUE(SoToJ3DAction::checkGraph(coin.root())) << copies;
  // Every line of the single chain; of the doubling one at least each
  // line once (the node budget runs out in the first copy's subtree).
  const auto lines = worldShapes(coin).lineVertices;
  if (copies == 1) EXPECT_EQ(lines.size(), 2u * drawn);
  else EXPECT_GE(lines.size(), 2u * drawn);
  // No insertion moves its block, so x stays 0 at even and 1 at odd vertices. Another value would
  // mean that the cut left a line incomplete or misplaced.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i][0], float(i % 2));
}

INSTANTIATE_TEST_SUITE_P(Copies, DxfBlockChains, testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? std::string("Single") : "Doubling"; });

// Five levels of insertions, each moving its block: the levels beyond the
// named ones are drawn in place, and the geometry around them stays put.
TEST(DxfLayerScene, DeepInsertionsAreDrawnInPlace) {
  BlockScene s({"Block_a", "Block_b", "Block_c", "Block_d"});
  s.layer->insert(insertOf(s.blocks[0], {1, 0, 0}), 1);
  s.block(0).insert(insertOf(s.blocks[1], {0, 10, 0}), 2);
  // The second insertion of b repeats everything below it, so b, c and d each appear twice and a
  // once: 7 lines.
  s.block(0).insert(insertOf(s.blocks[1], {0, 20, 0}), 3);
  DXFInsert c = insertOf(s.blocks[2], {100, 0, 0});
  // The mirror acts before the move to x = 100, so c's line runs from 100 to 97. With a's offset
  // of 1 it ends up from 101 to 98.
  c.setFloat(41, -1);
  s.block(1).insert(c, 4);
  s.block(2).insert(insertOf(s.blocks[3], {0, 0, 1000}), 5);
  DXFBlockHeader header;
  // d's base point is subtracted from its insertion at z = 1000, which leaves z = 500. Its x of 4
  // is mirrored by c: 100 - 4 + 1 = 97.
  header.setPoint(10, {0, 0, 500});
  s.block(3).setGroup(10, header);
  const std::string text = s.write();
  sgtest::CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages() << text;
  // Lines from (0,0,0) to (k,0,0) in block k - 1; c mirrored in x, d's
  // base point (0, 0, 500).
  const std::vector<std::array<float, 6>> expected = {
      {1, 0, 0, 2, 0, 0},                                              // a
      {1, 10, 0, 3, 10, 0},       {1, 20, 0, 3, 20, 0},                // b twice
      {101, 10, 0, 98, 10, 0},    {101, 20, 0, 98, 20, 0},             // c, mirrored
      {101, 10, 500, 97, 10, 500}, {101, 20, 500, 97, 20, 500}};       // d
  const auto lines = worldShapes(coin).lineVertices;
  // The expected lines are all different, so this count together with finding each of them below
  // rules out extra or doubled lines.
  ASSERT_EQ(lines.size(), 2 * expected.size()) << text;
  for (const auto& e : expected) {
    bool found = false;
    // Lines may come in any order, but the two ends of one must be neighbours and in their
    // direction. Exact comparison works because whole numbers of this size have no rounding error
    // in a float.
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
      found = found || (lines[i] == SbVec3f(e[0], e[1], e[2]) && lines[i + 1] == SbVec3f(e[3], e[4], e[5]));
    EXPECT_TRUE(found) << e[0] << " " << e[1] << " " << e[2] << " -> " << e[3] << " " << e[4] << " " << e[5];
  }
}

}  // namespace
}  // namespace dxfio
