// Coin reads what the writer writes: every sub-part type in both header
// forms, with the colour, merge and wrapper-kit options on and off, and the
// graph it builds holds what was written.
#include <gtest/gtest.h>

#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCoordinate4.h>
#include <Inventor/nodes/SoCylinder.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoFaceSet.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoMatrixTransform.h>
#include <Inventor/nodes/SoNormal.h>
#include <Inventor/nodes/SoNurbsCurve.h>
#include <Inventor/nodes/SoNurbsProfile.h>
#include <Inventor/nodes/SoNurbsSurface.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoTriangleStripSet.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <Inventor/nodes/SoVertexShape.h>
#include <Inventor/nodekits/SoWrapperKit.h>

#include <cmath>
#include <string>

#include "coin_check.h"
#include "sgbridge/writer.h"
#include "writer_fixture.h"

namespace sgtest {
namespace {

const float kPoints[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 2, 0, 2, 2, 1, 3, 0, 1};
const float kColors[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kUv[] = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f, 0, 0, 1, 1};
const float kKnots[] = {0, 0, 0, 0, 1, 1, 1, 1};
const float kBilinearKnots[] = {0, 0, 1, 1};

// Coordinates written below, over every sub-part.
constexpr int kCoordinates = 7 + 7 + 4 + 3 + 5 + 4 + 4 + 4 + 4 + 4;
// Colours written below, before any merge.
constexpr int kColours = 2 + 1 + 2 + 3 + 2 + 1 + 1;

void part(const char* name, int type, const std::function<void()>& data) {
  wrBeginPart(name);
  wrBegin(type);
  data();
  wrEnd(type);
  wrEndPart();
}

void everySubPart() {
  part("polygons", WR_POLYGONS, [] {
    wrVertices3(4, kPoints);
    wrVertices3(3, kPoints + 12);
    wrColors(2, kColors);
    wrNormals(1, kColors);
    wrTextureUVs(7, kUv);
  });
  // A face set and an indexed line set of the same single colour share it
  // under the merge.
  wrBeginPart("single colours");
  wrBegin(WR_FACESET);
  wrVertices3(7, kPoints);
  const int faceSizes[] = {3, 4};
  wrIndices(WR_SETS, 2, faceSizes);
  wrColors(1, kColors);
  wrEnd(WR_FACESET);
  wrBegin(WR_INDEXEDLINESET);
  wrVertices3(4, kPoints);
  const int lines[] = {0, 1, 2, 3, -1};
  wrIndices(WR_VERTEX, 5, lines);
  wrColors(1, kColors);
  wrEnd(WR_INDEXEDLINESET);
  wrEndPart();
  part("lines", WR_LINESET, [] {
    wrVertices3(4, kPoints);
    const int sizes[] = {2, 2};
    wrIndices(WR_SETS, 2, sizes);
    wrColors(2, kColors);
  });
  part("points", WR_POINTSET, [] {
    wrVertices3(3, kPoints);
    wrColors(3, kColors);
  });
  part("strip", WR_TRIANGLESTRIPSET, [] {
    wrVertices3(5, kPoints);
    const int sizes[] = {5};
    wrIndices(WR_SETS, 1, sizes);
    wrNormals(5, kPoints);
  });
  part("triangles", WR_TRIANGLES, [] {
    const float pair[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
    wrVertices3(6, pair);
    wrNormals(2, kColors);
  });
  part("indexed", WR_INDEXEDFACESET, [] {
    wrVertices3(4, kPoints);
    const int faces[] = {0, 1, 2, -1, 2, 3, 0};
    const int perFace[] = {0, 1};
    wrIndices(WR_VERTEX, 7, faces);
    wrNormals(2, kColors);
    wrIndices(WR_NORMAL, 2, perFace);
    wrColors(2, kColors);
    wrIndices(WR_MATERIAL, 2, perFace);
    wrTextureUVs(4, kUv);
    wrIndices(WR_TEXTURE, 7, faces);
  });
  float m[16];
  wrUnit(m);
  wrRotate(m, 30, 1, 1, 0);
  wrTranslate(m, 1, 2, 3);
  part("cone", WR_CONE, [&] {
    wrTransform(m);
    wrSize(1, 2, 0);
    wrColors(1, kColors);
  });
  part("cylinder", WR_CYLINDER, [&] {
    wrTransform(m);
    wrSize(1, 2, 3);
  });
  part("sphere", WR_SPHERE, [&] {
    wrTransform(m);
    wrSize(0.5f, 0, 0);
  });
  part("curve", WR_NURBSCURVE, [] {
    const float cp[] = {0, 0, 0, 1, 1, 1, 0, 0.5f, 2, 0, 0, 1, 3, 1, 0, 1};
    wrVertices4(4, cp);
    wrKnotVector(8, kKnots);
  });
  part("surface", WR_NURBSSURFACE, [] {
    wrVertices3(4, kPoints);
    wrSurface(2, 2, 4, kBilinearKnots, 4, kBilinearKnots);
    const float outer[] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1};
    const float hole[] = {0.25f, 0.25f, 1, 0.25f, 0.75f, 1, 0.75f, 0.75f, 1, 0.75f, 0.25f, 1, 0.25f, 0.25f, 1};
    const float linearKnots[] = {0, 0, 1, 2, 3, 4, 4};
    wrProfile(WR_START_NEW, 5, outer, 7, linearKnots);
    wrProfile(WR_START_NEW, 5, hole, 7, linearKnots);
  });
  wrBeginPart("outer");
  wrBeginSharedPart("/shared block");
  const char* name = "#";
  const char* value = "a block used twice";
  wrTags(1, &name, &value);
  wrEndPart();
  wrUsePart("/shared block");
  wrTransform(m);
  wrEndPart();
  const float direction[] = {0, -1, 0};
  wrLight(WR_DIRECTIONALLIGHT, 0.8f, 0, direction);
  const float at[] = {0, 0, 10}, axis[] = {0, 0, 1};
  wrCamera(WR_PERSPECTIVECAMERA, at, axis, 0.78f, 1);
}

template <class T>
size_t count(const CoinScene& coin) {
  return coin.all<T>().size();
}

int coordinates(const CoinScene& coin) {
  int n = 0;
  for (SoCoordinate3* c : coin.all<SoCoordinate3>()) n += c->point.getNum();
  for (SoCoordinate4* c : coin.all<SoCoordinate4>()) n += c->point.getNum();
  for (SoVertexShape* shape : coin.all<SoVertexShape>())
    if (auto* v = static_cast<SoVertexProperty*>(shape->vertexProperty.getValue())) n += v->vertex.getNum();
  return n;
}

size_t vertexProperties(const CoinScene& coin) {
  size_t n = 0;
  for (SoVertexShape* shape : coin.all<SoVertexShape>()) n += shape->vertexProperty.getValue() != nullptr;
  return n;
}

int colours(const CoinScene& coin) {
  int n = 0;
  for (SoBaseColor* c : coin.all<SoBaseColor>()) n += c->rgb.getNum();
  for (SoMaterial* m : coin.all<SoMaterial>()) n += m->diffuseColor.getNum();
  return n - 1;  // the product's own material
}

struct Options {
  bool inventor20, baseColor, optimize, wrapperKit;
};

class CoinReadTest : public WriterTest, public ::testing::WithParamInterface<Options> {};

TEST_P(CoinReadTest, EverySubPartIsReadWithWhatWasWritten) {
  const Options o = GetParam();
  wrHint(o.inventor20 ? 0 : 1);
  wrHint(o.baseColor ? 10 : 11);
  wrHint(o.optimize ? 13 : 12);
  wrHint(o.wrapperKit ? 14 : 15);
  const std::string text = WriteScene([] {
    ::testing::internal::CaptureStderr();
    everySubPart();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  });
  CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages() << text;

  EXPECT_EQ(coordinates(coin), kCoordinates);
  EXPECT_EQ(colours(coin), o.optimize ? kColours - 1 : kColours);
  // The product and 14 parts, the shared block reached twice.
  EXPECT_EQ(count<SoWrapperKit>(coin), o.wrapperKit ? 16u : 0u);
  EXPECT_EQ(vertexProperties(coin), o.inventor20 ? 0u : 6u);

  const auto faceSets = coin.all<SoFaceSet>();
  ASSERT_EQ(faceSets.size(), 2u);
  EXPECT_EQ(faceSets[0]->numVertices.getNum(), 2);
  EXPECT_EQ(faceSets[0]->numVertices[1], 3);
  EXPECT_EQ(faceSets[1]->numVertices.getNum(), 2);
  ASSERT_EQ(count<SoLineSet>(coin), 1u);
  EXPECT_EQ(coin.all<SoLineSet>()[0]->numVertices.getNum(), 2);
  EXPECT_EQ(count<SoPointSet>(coin), 1u);
  // The strip given as such, and the two separate triangles joined into one.
  ASSERT_EQ(count<SoTriangleStripSet>(coin), 2u);
  EXPECT_EQ(coin.all<SoTriangleStripSet>()[0]->numVertices[0], 5);
  EXPECT_EQ(coin.all<SoTriangleStripSet>()[1]->numVertices[0], 4);
  ASSERT_EQ(count<SoIndexedFaceSet>(coin), 1u);
  const SoIndexedFaceSet* faces = coin.all<SoIndexedFaceSet>()[0];
  EXPECT_EQ(faces->coordIndex.getNum(), 7);
  EXPECT_EQ(faces->normalIndex.getNum(), 2);
  EXPECT_EQ(faces->materialIndex.getNum(), 2);
  EXPECT_EQ(faces->textureCoordIndex.getNum(), 7);
  ASSERT_EQ(count<SoIndexedLineSet>(coin), 1u);
  EXPECT_EQ(coin.all<SoIndexedLineSet>()[0]->coordIndex.getNum(), 5);
  EXPECT_EQ(count<SoCone>(coin), 1u);
  EXPECT_EQ(count<SoCylinder>(coin), 1u);
  ASSERT_EQ(count<SoSphere>(coin), 1u);
  EXPECT_FLOAT_EQ(coin.all<SoSphere>()[0]->radius.getValue(), 0.5f);
  EXPECT_EQ(count<SoMatrixTransform>(coin), 4u);
  ASSERT_EQ(count<SoNurbsCurve>(coin), 1u);
  EXPECT_EQ(coin.all<SoNurbsCurve>()[0]->numControlPoints.getValue(), 4);
  EXPECT_EQ(coin.all<SoNurbsCurve>()[0]->knotVector.getNum(), 8);
  ASSERT_EQ(count<SoNurbsProfile>(coin), 2u);
  EXPECT_EQ(coin.all<SoNurbsProfile>()[1]->index.getNum(), 5);
  EXPECT_EQ(coin.all<SoNurbsProfile>()[1]->index[0], 5);
  ASSERT_EQ(count<SoNurbsSurface>(coin), 1u);
  EXPECT_EQ(coin.all<SoNurbsSurface>()[0]->uKnotVector.getNum(), 4);
  EXPECT_EQ(count<SoDirectionalLight>(coin), 1u);
  EXPECT_EQ(count<SoPerspectiveCamera>(coin), 1u);
  EXPECT_NE(SoNode::getByName("ID__shared_block"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Options, CoinReadTest,
                         ::testing::Values(Options{false, false, false, false}, Options{true, false, false, false},
                                           Options{false, true, true, false}, Options{true, true, true, false},
                                           Options{false, false, false, true}, Options{true, false, true, true},
                                           Options{false, true, false, true}, Options{true, true, true, true}),
                         [](const auto& info) {
                           const Options& o = info.param;
                           return std::string(o.inventor20 ? "V20" : "V21") + (o.baseColor ? "Base" : "Diffuse") +
                                  (o.optimize ? "Merged" : "Apart") + (o.wrapperKit ? "Kit" : "Separator");
                         });

// The whole text of every sub-part, in the default form and in the other
// form with every option that changes the text.
TEST_F(WriterTest, GoldenScenes) {
  const auto write = [] {
    return WriteScene([] {
      ::testing::internal::CaptureStderr();
      everySubPart();
      ::testing::internal::GetCapturedStderr();
    });
  };
  ExpectGolden(write(), "every_subpart_v21.iv");
  for (int hint : {0, 4, 10, 13, 14, 17}) wrHint(hint);
  ExpectGolden(write(), "every_subpart_v20_options.iv");
}

TEST_F(WriterTest, MatrixTransformAgreesWithTheMatrixReadBack) {
  float m[16];
  wrUnit(m);
  wrScale(m, 2);
  wrRotate(m, 45, 0, 0, 1);
  wrTranslate(m, -1, 0.25f, 3);
  const std::string text = WriteScene([&] {
    wrBeginPart("q");
    wrTransform(m);
    wrEndPart();
  });
  CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages();
  ASSERT_EQ(coin.all<SoMatrixTransform>().size(), 1u);
  const SbMatrix read = coin.all<SoMatrixTransform>()[0]->matrix.getValue();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(read[i][j], m[i * 4 + j]) << i << "," << j;
}

// The numbers the scene text writes with six decimals at the least (a
// matrix entry, a size, a light's and a camera's values) read back as the
// floats given, at any scale: a unit's matrix from micrometres, an
// insertion's scale of 4e-7, a value near the float's largest.
struct NumberRow {
  const char* name;
  float value;
};

const NumberRow kNumberRows[] = {
    {"Nano", 1e-9f},          {"MicrometreToInch", float(0.001 / 25.4)}, {"TinyScale", 4e-7f},
    {"SmallScale", 0.0001234f}, {"Third", 1.0f / 3},                       {"NegativeLong", -12345.678f},
    {"Kilometre", 1e6f / 25.4f}, {"Huge", 1e38f},                            {"Whole", 2.0f},
};

class SceneTextNumbers : public WriterTest, public ::testing::WithParamInterface<NumberRow> {};

TEST_P(SceneTextNumbers, ReadBackAsTheFloatsWritten) {
  const float v = GetParam().value;
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? v : -v;
  const float at[] = {v, -v, v}, axis[] = {0, 1, 0}, direction[] = {v, 0, -v};
  const float size = std::fabs(v);
  // Points of nine digits, which a shorter text would move.
  const float points[] = {v * 1.2345678f, -v / 3, v, 0.1f, 7.654321e-3f * v, -v * 0.98765432f};
  const std::string text = WriteScene([&] {
    wrBeginPart("q");
    wrTransform(m);
    wrBegin(WR_SPHERE);
    wrSize(size, size, size);
    wrEnd(WR_SPHERE);
    wrLight(WR_DIRECTIONALLIGHT, size, 0, direction);
    wrCamera(WR_PERSPECTIVECAMERA, at, axis, size, 1);
    wrBegin(WR_POINTSET);
    wrVertices3(2, points);
    wrEnd(WR_POINTSET);
    wrEndPart();
  });
  CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages();
  ASSERT_EQ(coin.all<SoMatrixTransform>().size(), 2u);
  const SbMatrix read = coin.all<SoMatrixTransform>()[0]->matrix.getValue();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(read[i / 4][i % 4], m[i]) << i << "\n" << text;
  ASSERT_EQ(coin.all<SoSphere>().size(), 1u);
  EXPECT_EQ(coin.all<SoSphere>()[0]->radius.getValue(), size);
  ASSERT_EQ(coin.all<SoDirectionalLight>().size(), 1u);
  const SoDirectionalLight& light = *coin.all<SoDirectionalLight>()[0];
  EXPECT_EQ(light.intensity.getValue(), size);
  EXPECT_EQ(light.direction.getValue(), SbVec3f(direction));
  ASSERT_EQ(coin.all<SoPerspectiveCamera>().size(), 1u);
  const SoPerspectiveCamera& camera = *coin.all<SoPerspectiveCamera>()[0];
  EXPECT_EQ(camera.position.getValue(), SbVec3f(at));
  EXPECT_EQ(camera.heightAngle.getValue(), size);
  // The 2.1 form's point set holds its points in its VertexProperty field,
  // the 2.0 form's in a Coordinate3.
  ASSERT_EQ(coin.all<SoPointSet>().size(), 1u);
  const auto* property = static_cast<const SoVertexProperty*>(coin.all<SoPointSet>()[0]->vertexProperty.getValue());
  const auto coordinates = coin.all<SoCoordinate3>();
  ASSERT_EQ(int(property != nullptr) + coordinates.size(), 1u) << text;
  const SoMFVec3f& read3 = property ? property->vertex : coordinates[0]->point;
  ASSERT_EQ(read3.getNum(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(read3[i], SbVec3f(points + 3 * i)) << i << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Scales, SceneTextNumbers, ::testing::ValuesIn(kNumberRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sgtest
