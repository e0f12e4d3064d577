// Coin reads what the writer writes: every sub-part type in both header
// forms, with the colour, merge and wrapper-kit options on and off, and the
// graph it builds holds what was written.
#include <gtest/gtest.h>

#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/elements/SoLazyElement.h>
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
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoShapeHints.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoTexture2.h>
#include <Inventor/nodes/SoTriangleStripSet.h>
#include <Inventor/nodes/SoVertexProperty.h>
#include <Inventor/nodes/SoVertexShape.h>
#include <Inventor/nodekits/SoWrapperKit.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "coin_check.h"
#include "sgbridge/writer.h"
#include "writer_fixture.h"

namespace sgtest {
namespace {

// Seven points: the first four are the unit square, counter-clockwise in z = 0, and kPoints + 12
// starts at the fifth, a separate triangle. Tests take a prefix of the array, so changing a value
// or the order changes the faces of many of them.
const float kPoints[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 2, 0, 2, 2, 1, 3, 0, 1};
// Three colours that also serve as unit normals along x, y and z wherever wrNormals is given this
// array.
const float kColors[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kUv[] = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f, 0, 0, 1, 1};
// A clamped knot vector for four control points: eight knots less four points gives order 4, a
// cubic. The bilinear one below has four knots for two points, order 2.
const float kKnots[] = {0, 0, 0, 0, 1, 1, 1, 1};
const float kBilinearKnots[] = {0, 0, 1, 1};

// Coordinates written below, over every sub-part.
constexpr int kCoordinates = 7 + 7 + 4 + 3 + 5 + 4 + 4 + 4 + 4 + 4;
// Colours written below, before any merge.
constexpr int kColours = 2 + 1 + 2 + 3 + 2 + 1 + 1;

// Writes a part holding a single sub-part. The data callback has to run between wrBegin and wrEnd
// of the same type; parts with several sub-parts, or none, spell the calls out instead.
void part(const char* name, int type, const std::function<void()>& data) {
  wrBeginPart(name);
  wrBegin(type);
  data();
  wrEnd(type);
  wrEndPart();
}

// Writes the scene that both the read-back test and the golden texts use. A change here moves
// kCoordinates, kColours, the node counts in EverySubPartIsReadWithWhatWasWritten and both golden
// files, so they have to be changed together.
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
  // The closing -1 is kept as given: the read-back expects five indices here. The indexed face set
  // further down leaves its last face open and is expected back with seven.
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
    // Two triangles of the unit square sharing the diagonal from (0,0,0) to (1,1,0). They come
    // back as a strip of four points, so the six points written add 4 to kCoordinates, not 6.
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
  // One matrix, built in place by successive calls, serves the cone, the cylinder, the sphere and
  // the outer part: the four SoMatrixTransform nodes the read-back counts.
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
    // Two by two control points with four knots each way make a bilinear patch over the unit
    // parameter square, which the two profiles below trim.
    wrSurface(2, 2, 4, kBilinearKnots, 4, kBilinearKnots);
    // Trim points are u, v and a weight of 1, with the first point repeated to close the loop. The
    // outer loop runs counter-clockwise and the hole clockwise; five points with seven knots give
    // order 2, straight edges.
    const float outer[] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1};
    const float hole[] = {0.25f, 0.25f, 1, 0.25f, 0.75f, 1, 0.75f, 0.75f, 1, 0.75f, 0.25f, 1, 0.25f, 0.25f, 1};
    const float linearKnots[] = {0, 0, 1, 2, 3, 4, 4};
    wrProfile(WR_START_NEW, 5, outer, 7, linearKnots);
    wrProfile(WR_START_NEW, 5, hole, 7, linearKnots);
  });
  wrBeginPart("outer");
  // The shared part is defined inside the outer one and closed by the first wrEndPart below.
  // wrUsePart then refers to it by the same name, so the kit count reaches it twice; the last
  // wrEndPart closes the outer part.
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

// Switches for one run of the read-back test; their values also make up the test's name.
struct Options {
  bool inventor20, baseColor, optimize, wrapperKit;
};

class CoinReadTest : public WriterTest, public ::testing::WithParamInterface<Options> {};

TEST_P(CoinReadTest, EverySubPartIsReadWithWhatWasWritten) {
  const Options o = GetParam();
  // Both sides of each choice are set outright, so a case does not depend on the writer's
  // defaults.
  wrHint(o.inventor20 ? 0 : 1);
  wrHint(o.baseColor ? 10 : 11);
  wrHint(o.optimize ? 13 : 12);
  wrHint(o.wrapperKit ? 14 : 15);
  const std::string text = WriteScene([] {
    ::testing::internal::CaptureStderr();
    // Stderr is captured around these calls, so a message from the writer fails the test even when
    // the text reads well.
    everySubPart();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  });
  CoinScene coin(text);
  ASSERT_TRUE(coin.ok()) << coin.messages() << text;

  EXPECT_EQ(coordinates(coin), kCoordinates);
  // The merge saves exactly one colour: the face set and the indexed line set in one part share
  // theirs. The cone has the same colour in another part and still counts.
  EXPECT_EQ(colours(coin), o.optimize ? kColours - 1 : kColours);
  // The product and 14 parts, the shared block reached twice.
  EXPECT_EQ(count<SoWrapperKit>(coin), o.wrapperKit ? 16u : 0u);
  // The scene yields eight vertex shapes, of which six carry a vertex property in the 2.1 form.
  EXPECT_EQ(vertexProperties(coin), o.inventor20 ? 0u : 6u);

  // The indexed checks from here on rely on all() returning nodes in the order they were written.
  // The first face set is the two WR_POLYGONS outlines gathered into one node, with 4 and 3
  // corners; the second is the WR_FACESET.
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
  // Both profiles index one common list of trim points: the outer loop takes 0 to 4, so the hole
  // starts at 5.
  EXPECT_EQ(coin.all<SoNurbsProfile>()[1]->index[0], 5);
  ASSERT_EQ(count<SoNurbsSurface>(coin), 1u);
  EXPECT_EQ(coin.all<SoNurbsSurface>()[0]->uKnotVector.getNum(), 4);
  EXPECT_EQ(count<SoDirectionalLight>(coin), 1u);
  EXPECT_EQ(count<SoPerspectiveCamera>(coin), 1u);
  // The part name "/shared block" becomes a legal node name: slash and space turn into underscores
  // behind an ID prefix.
  EXPECT_NE(SoNode::getByName("ID__shared_block"), nullptr);
}

// Eight of the sixteen combinations, picked so that any two options meet in all four of their on
// and off pairings. Dropping a row can lose such a pairing.
INSTANTIATE_TEST_SUITE_P(Options, CoinReadTest,
                         ::testing::Values(Options{false, false, false, false}, Options{true, false, false, false},
                                           Options{false, true, true, false}, Options{true, true, true, false},
                                           Options{false, false, false, true}, Options{true, false, true, true},
                                           Options{false, true, false, true}, Options{true, true, true, true}),
                         [](const auto& info) {
                           // Test names must be unique and hold only letters, digits and
                           // underscores. The row true, false, true, true, for instance, becomes
                           // V20DiffuseMergedKit.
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
  // The hints stay in force for the next write, so the default text has to be compared before this
  // loop runs.
  for (int hint : {0, 4, 10, 13, 14, 17}) wrHint(hint);
  ExpectGolden(write(), "every_subpart_v20_options.iv");
}

// Coin's triangles of a scene as its render fronts them: each corner's
// point, normal, texture coordinate and diffuse colour, the corners
// turned round where the vertex ordering is clockwise, each triangle begun
// at its least point (its winding kept), the triangles sorted.
using FrontCorner = std::array<float, 11>;
using FrontTriangle = std::array<FrontCorner, 3>;

// Reads the text with Coin and returns its triangles in a form two scenes can be compared in,
// whatever order or starting corner Coin used. Text that does not parse records a failure and
// gives an empty list.
std::vector<FrontTriangle> frontTriangles(const std::string& text) {
  CoinScene coin(text);
  EXPECT_TRUE(coin.ok()) << coin.messages() << text;
  std::vector<FrontTriangle> found;
  // The check above is a non-fatal one, since a fatal assertion cannot be used in a function that
  // returns a value. Without this return the code below would work on a root that was not read.
  if (!coin.ok()) return found;
  // A texture in force, without which Coin gives no corner its texture
  // coordinate.
  auto* texture = new SoTexture2;
  const unsigned char pixel[] = {255};
  texture->image.setValue(SbVec2s(1, 1), 1, pixel);
  // Inserted as the first child so that the texture is in force for every shape after it. The root
  // takes the reference, so the node is released with the scene.
  coin.root()->insertChild(texture, 0);
  SoCallbackAction action;
  action.addTriangleCallback(
      SoShape::getClassTypeId(),
      [](void* data, SoCallbackAction* a, const SoPrimitiveVertex* v0, const SoPrimitiveVertex* v1,
         const SoPrimitiveVertex* v2) {
        FrontTriangle t;
        const SoPrimitiveVertex* corners[] = {v0, v1, v2};
        // Under clockwise ordering the front is the side from which the corners run clockwise.
        // Exchanging two corners makes the order counter-clockwise about the front, so scenes
        // written under different modes can be compared.
        if (a->getVertexOrdering() == SoShapeHints::CLOCKWISE) std::swap(corners[1], corners[2]);
        for (int k = 0; k < 3; ++k) {
          const SoPrimitiveVertex* v = corners[k];
          // The colour is looked up in the traversal state through the corner's material index, so
          // it must be read inside the callback, while that state is current.
          const SbColor colour = SoLazyElement::getDiffuse(a->getState(), v->getMaterialIndex());
          t[k] = {v->getPoint()[0],         v->getPoint()[1],         v->getPoint()[2],  v->getNormal()[0],
                  v->getNormal()[1],        v->getNormal()[2],        v->getTextureCoords()[0],
                  v->getTextureCoords()[1], colour[0],                colour[1],         colour[2]};
        }
        // Only the position, the first three values, picks the starting corner. Corners (1,0,0),
        // (1,1,0), (0,0,0) are rotated to begin at (0,0,0), then (1,0,0), (1,1,0). Rotating keeps
        // the winding, which sorting the corners would lose.
        const auto least = std::min_element(t.begin(), t.end(), [](const FrontCorner& x, const FrontCorner& y) {
          return std::lexicographical_compare(x.begin(), x.begin() + 3, y.begin(), y.begin() + 3);
        });
        std::rotate(t.begin(), least, t.end());
        static_cast<std::vector<FrontTriangle>*>(data)->push_back(t);
      },
      &found);
  action.apply(coin.root());
  // The writer may order faces differently in each mode; sorting lets the caller compare triangle
  // by triangle.
  std::sort(found.begin(), found.end());
  return found;
}

// A face sub-part with what runs with its corners and faces.
struct FacingRow {
  const char* name;
  // Selects the triangulation hint, and with it the weaker comparison by summed normal, since the
  // split may differ between modes.
  bool triangulation;
  // Runs inside an open part with the hints already set, and opens and closes its own sub-part.
  std::function<void()> write;
};

const int kSquareAndTriangle[] = {4, 3};
// Seven colours, one for each corner of a square and a triangle, all different, so that a colour
// moved to the wrong corner shows.
const float kCornerColours[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0.5f, 0.5f, 0.5f};

// A square and a triangle of kPoints as an indexed face set, its last
// face ended by a -1 or not, with what more gives.
void indexedSquareAndTriangle(bool ended, void (*more)()) {
  // Point 2 and point 3 are shared by both faces, so values per corner differ from values per
  // point. The callback runs after the vertex indices are given and before the sub-part closes,
  // and being a plain function pointer it cannot capture.
  wrBegin(WR_INDEXEDFACESET);
  wrVertices3(5, kPoints);
  const int faces[] = {0, 1, 2, 3, -1, 2, 4, 3, -1};
  wrIndices(WR_VERTEX, ended ? 9 : 8, faces);
  more();
  wrEnd(WR_INDEXEDFACESET);
}

const FacingRow kFacingRows[] = {
    {"Polygons", false,
     [] {
       wrBegin(WR_POLYGONS);
       wrVertices3(4, kPoints);
       wrVertices3(3, kPoints + 12);
       wrColors(7, kCornerColours);
       wrNormals(7, kPoints);
       wrTextureUVs(7, kUv);
       wrEnd(WR_POLYGONS);
     }},
    {"PolygonTriangulated", true,
     [] {
       wrBegin(WR_POLYGONS);
       // A convex pentagon of area 3 in z = 0. However it is split, its summed normal is (0, 0,
       // 6), and (0, 0, -6) if its front were turned.
       const float pentagon[] = {0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0};
       wrVertices3(5, pentagon);
       wrColors(5, kCornerColours);
       wrEnd(WR_POLYGONS);
     }},
    {"FaceSetPerCorner", false,
     [] {
       wrBegin(WR_FACESET);
       wrVertices3(7, kPoints);
       wrIndices(WR_SETS, 2, kSquareAndTriangle);
       wrColors(7, kCornerColours);
       wrTextureUVs(7, kUv);
       wrEnd(WR_FACESET);
     }},
    {"FaceSetPerFace", false,
     [] {
       wrBegin(WR_FACESET);
       wrVertices3(7, kPoints);
       wrIndices(WR_SETS, 2, kSquareAndTriangle);
       wrColors(2, kColors);
       wrNormals(2, kColors);
       wrEnd(WR_FACESET);
     }},
    {"StripOdd", false,
     [] {
       wrBegin(WR_TRIANGLESTRIPSET);
       wrVertices3(5, kPoints);
       const int sizes[] = {5};
       wrIndices(WR_SETS, 1, sizes);
       // Five points make three triangles: one colour for each triangle, one normal for each
       // point. Turning the strip for a clockwise mode must keep both matched.
       wrColors(3, kColors);
       wrNormals(5, kPoints);
       wrEnd(WR_TRIANGLESTRIPSET);
     }},
    {"Triangles", false,
     [] {
       wrBegin(WR_TRIANGLES);
       wrVertices3(6, kPoints);
       wrColors(6, kCornerColours);
       wrNormals(2, kColors);
       wrEnd(WR_TRIANGLES);
     }},
    {"IndexedPerFaceAndCornerIndexed", false,
     [] {
       indexedSquareAndTriangle(false, [] {
         // The first face takes the second colour and the other way round, so an index that is
         // ignored or put in the wrong order changes the result.
         const int perFace[] = {1, 0};
         // Runs parallel to the vertex indices: eight entries, with the -1 in the same place. The
         // normals have no indices and go to the seven corners in order.
         const int uv[] = {4, 3, 2, 1, -1, 0, 1, 2};
         wrNormals(7, kPoints);
         wrTextureUVs(5, kUv);
         wrIndices(WR_TEXTURE, 8, uv);
         wrColors(2, kColors);
         wrIndices(WR_MATERIAL, 2, perFace);
       });
     }},
    {"IndexedPerCorner", false,
     [] {
       indexedSquareAndTriangle(true, [] {
         // Nine entries to match the ended faces, a -1 under each -1. Every corner has its own
         // number, so the colours and normals follow single corners, not shared points.
         const int perCorner[] = {0, 1, 2, 3, -1, 4, 5, 6, -1};
         wrColors(7, kCornerColours);
         wrIndices(WR_MATERIAL, 9, perCorner);
         wrNormals(7, kPoints);
         wrIndices(WR_NORMAL, 9, perCorner);
       });
     }},
    {"IndexedPerCornerInOrder", false,
     [] {
       indexedSquareAndTriangle(false, [] {
         // No material or normal indices are given: seven values for seven corners are taken in
         // corner order, and the last face is left open.
         wrColors(7, kCornerColours);
         wrNormals(7, kPoints);
       });
     }},
};

// The summed normal of triangles (twice their vector area): the same for
// any split of the same faces.
std::array<double, 3> summedNormal(const std::vector<FrontTriangle>& triangles) {
  std::array<double, 3> n = {0, 0, 0};
  for (const FrontTriangle& t : triangles) {
    const double u[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const double v[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    // Adds the cross product of two edges. Edges (1,0,0) and (1,1,0) give (0,0,1), twice the
    // triangle's area of one half. Inner edges of a split cancel out, and a reversed winding
    // changes the sign.
    for (int k = 0; k < 3; ++k) n[k] += u[(k + 1) % 3] * v[(k + 2) % 3] - u[(k + 2) % 3] * v[(k + 1) % 3];
  }
  return n;
}

class ClockwiseModeTest : public WriterTest,
                          public ::testing::WithParamInterface<std::tuple<FacingRow, int, bool>> {};

// Under every shape-hints mode, the clockwise ones among them, and in
// both header forms, each triangle Coin draws of what the writer writes
// has the front, the points, normals, texture coordinates and colours it
// has under the default mode: the caller's faces, counter-clockwise about
// their fronts.  A polygon triangulated may be split otherwise: its
// summed normal is the same.
TEST_P(ClockwiseModeTest, EveryModeShowsTheFrontsGiven) {
  // The baseline under mode 7 uses the same header form and triangulation choice as the tested
  // mode, so the shape-hints mode is all that differs between the two texts.
  const auto& [row, mode, inventor20] = GetParam();
  const auto write = [&](int hint) {
    wrHint(hint);
    wrHint(inventor20 ? 0 : 1);
    wrHint(row.triangulation ? 8 : 9);
    return WriteScene([&] {
      wrBeginPart("q");
      row.write();
      wrEndPart();
    });
  };
  const std::vector<FrontTriangle> given = frontTriangles(write(7));
  const std::string text = write(mode);
  const std::vector<FrontTriangle> written = frontTriangles(text);
  // Without this, two empty lists would agree and the test would pass having compared nothing.
  ASSERT_FALSE(given.empty());
  ASSERT_EQ(written.size(), given.size()) << text;
  if (row.triangulation) {
    const auto a = summedNormal(given), b = summedNormal(written);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[k], a[k], 1e-5) << text;
    return;
  }
  // Position by position is enough, since both lists come normalised and sorted from
  // frontTriangles.
  for (size_t t = 0; t < given.size(); ++t)
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(written[t][k][i], given[t][k][i], 1e-6)
            << "triangle " << t << " corner " << k << " value " << i << "\n" << text;
}

// Nine shapes, four modes and two header forms make 72 cases.
INSTANTIATE_TEST_SUITE_P(Modes, ClockwiseModeTest,
                         ::testing::Combine(::testing::ValuesIn(kFacingRows), ::testing::Values(3, 4, 5, 6),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "Mode" +
                                  std::to_string(std::get<1>(info.param)) + (std::get<2>(info.param) ? "V20" : "V21");
                         });

// The turn by 45 degrees gives entries with no short decimal form, and the comparison is exact, so
// a text that rounds them fails. Entry i * 4 + j of the caller's array is row i, column j of
// Coin's matrix, with the translation in the last row.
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
  // Entries 0, 5, 10 and 15 are v and the rest -v, so all sixteen are tested at the row's scale,
  // the last column included. It is not meant to be a usable transform.
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? v : -v;
  const float at[] = {v, -v, v}, axis[] = {0, 1, 0}, direction[] = {v, 0, -v};
  // The absolute value, because it serves as a radius, a light's intensity and a camera's angle,
  // while some rows are negative.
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
  // Exact equality here and below: a float needs up to nine significant digits to survive a trip
  // through text, and a tolerance would hide a lost one.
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
  // Exactly one of the two places may hold the points. This also guards the next line, which takes
  // the first Coordinate3 when there is no vertex property.
  ASSERT_EQ(int(property != nullptr) + coordinates.size(), 1u) << text;
  const SoMFVec3f& read3 = property ? property->vertex : coordinates[0]->point;
  ASSERT_EQ(read3.getNum(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(read3[i], SbVec3f(points + 3 * i)) << i << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Scales, SceneTextNumbers, ::testing::ValuesIn(kNumberRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sgtest
