// The traversal action over scenes read by Coin: groups from separators,
// names, the shape roads, cameras, NURBS nodes without a display, hostile
// graphs, an allocation failure anywhere in a traversal, and the collector's
// meshes against Coin's own triangles.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SbBox3f.h>
#include <Inventor/SbVec3d.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodekits/SoNodekitCatalog.h>
#include <Inventor/fields/SoSFNode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "coin_check.h"
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/memory.h"
#include "geokern/nurbs.h"
#include "geokern/nurbs_eval.h"
#include "geokern/testing.h"
#include "geokern/vecmath.h"
#include "geokern/uv.h"
#include "geokern/views.h"
#include "import_fixture.h"
#include "kyrelhost/host.h"
#include "nurbs/trimmed_mesh.h"
#include "sgbridge/nurbs_sampler.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/support.h"
#include "generate/support_internal.h"
#include "testkit.h"

namespace sgtest {
namespace {

const std::string kIv = "#Inventor V2.1 ascii\n";
const std::string kVrml = "#VRML V2.0 utf8\n";

class ActionTest : public ImportTest {};

TEST_F(ActionTest, RootSeparatorIsNoGroupNestedOnesAre) {
  ASSERT_TRUE(importText(kIv + "Separator { Cube {} Sphere {} }"));
  EXPECT_EQ(scene().size(), 2u);
  ASSERT_TRUE(importText(kIv + "Separator { DEF Pair Separator { Cube {} Sphere {} } Cube {} }"));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(members(top[2]).size(), 2u);
  EXPECT_STREQ(top[2]->name, "") << "groups take no name";
  EXPECT_STREQ(members(top[2])[0]->name, "Pair");
  EXPECT_STREQ(members(top[2])[1]->name, "Pair1");
  EXPECT_STREQ(top[3]->name, "Pair2") << "the name carries on";
}

TEST_F(ActionTest, VrmlTopLevelTransformIsNoGroup) {
  ASSERT_TRUE(importText(kVrml +
                         "Transform { translation 0 0 5 children [ Shape { geometry IndexedFaceSet {"
                         " coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2] } } ] }"));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), 1u);
  ASSERT_TRUE(top[0]->status & kKindShape);
  EXPECT_EQ(rep(top[0])->numFacets, 1);
  EXPECT_EQ(rep(top[0])->points[0].z, 5) << "model matrix applied";
}

TEST_F(ActionTest, IndexedFaceSetGainsItsFinalMinusOne) {
  CoinScene parsed(kIv +
                   "Separator { Coordinate3 { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] }"
                   " IndexedFaceSet { coordIndex [0, 1, 2, -1, 0, 2, 3] } }");
  ASSERT_TRUE(parsed.ok());
  SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
  action.apply(parsed.root());
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(rep(top[0])->numFacets, 2);
  const std::vector<SoIndexedFaceSet*> sets = parsed.all<SoIndexedFaceSet>();
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0]->coordIndex.getNum(), 8);
  EXPECT_EQ(sets[0]->coordIndex[7], -1);
}

// A VRML 2.0 line set keeps its polylines as the index list draws them:
// neither chained by their touching ends nor merged where they pass a
// point twice.
TEST_F(ActionTest, VrmlLineSetsKeepTheirPolylines) {
  ASSERT_TRUE(importText(kVrml +
                         "Shape { geometry IndexedLineSet { coord Coordinate { point [0 0 0, 1 0 0, 2 0 0, 3 0 0] }"
                         " coordIndex [0 1 -1 2 3 -1 1 2 -1 0 1 2 1 3] } }"));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rep(top[size_t(i)])->numPts, 2) << i;
  EXPECT_EQ(rep(top[1])->points[0].x, 2);
  const REP3D* last = rep(top[3]);
  ASSERT_EQ(last->numPts, 5);
  EXPECT_EQ(last->numEdges, 4);
  EXPECT_EQ(last->points[3].x, 1);
  EXPECT_TRUE(last->status & kStatusOpen);
}

TEST_F(ActionTest, NativeLinesAndFaceSets) {
  ASSERT_TRUE(importText(kIv +
                         "Separator { Coordinate3 { point [0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 0] }"
                         " LineSet { numVertices [2, 3] }"
                         " IndexedLineSet { coordIndex [0, 1, 2, -1, 3, 4] }"
                         " FaceSet { numVertices [3] } }"));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), 5u);
  EXPECT_EQ(rep(top[0])->numPts, 2);
  EXPECT_EQ(rep(top[1])->numPts, 3);
  EXPECT_EQ(rep(top[2])->numPts, 3);
  EXPECT_EQ(rep(top[3])->numPts, 2);
  EXPECT_EQ(rep(top[4])->numFacets, 1);
}

// A face or line set runs from its startIndex on, as Coin reads it: the
// same set over the coordinates from there on gives the same points, and
// one starting outside the coordinates gives nothing.
TEST_F(ActionTest, FaceAndLineSetsStartAtTheirStartIndex) {
  const std::string points = "0 0 0, 1 0 0, 1 1 0, 0 1 1";
  for (const std::string set : {"LineSet", "FaceSet"}) {
    for (const std::string counts : {"[3]", "[-1]"}) {
      SCOPED_TRACE(set + " " + counts);
      const size_t before = leaves(scene()).size();
      ASSERT_TRUE(importText(kIv + "Separator { Coordinate3 { point [9 9 9, 8 8 8, " + points + "] } " + set +
                             " { startIndex 2 numVertices " + counts + " } }"));
      ASSERT_TRUE(importText(kIv + "Separator { Coordinate3 { point [" + points + "] } " + set + " { numVertices " +
                             counts + " } }"));
      const std::vector<REP3D*> made = leaves(scene());
      ASSERT_EQ(made.size(), before + 2);
      const REP3D* from = made[before];
      const REP3D* plain = made[before + 1];
      ASSERT_EQ(from->numPts, plain->numPts);
      for (int i = 0; i < plain->numPts; ++i) {
        EXPECT_EQ(from->points[i].x, plain->points[i].x);
        EXPECT_EQ(from->points[i].y, plain->points[i].y);
        EXPECT_EQ(from->points[i].z, plain->points[i].z);
      }
    }
    for (const char* start : {"-1", "7"}) {
      const size_t before = leaves(scene()).size();
      importText(kIv + "Separator { Coordinate3 { point [" + points + "] } " + set + " { startIndex " + start +
                 " numVertices [3] } }");
      EXPECT_EQ(leaves(scene()).size(), before) << set << " from " << start;
    }
  }
}

TEST_F(ActionTest, LastPerspectiveCameraSetsTheView) {
  ASSERT_TRUE(importText(kIv +
                         "Separator { PerspectiveCamera { position 0 0 5 }"
                         " PerspectiveCamera { position 1 2 3 heightAngle 0.5 orientation 0 1 0 0 } Cube {} }"));
  const VIEW3D* view = GET_VIEW();
  ASSERT_NE(view, nullptr);
  EXPECT_FLOAT_EQ(view->eye.x, 1);
  EXPECT_FLOAT_EQ(view->eye.y, 2);
  EXPECT_FLOAT_EQ(view->eye.z, 3);
  EXPECT_FLOAT_EQ(view->target.z, float(3 - std::sqrt(14.0)));
  EXPECT_NEAR(view->lensAngle, 0.5, 1e-6);
}

// The view a camera node leaves: the eye, the unit direction to the target
// and its distance, the up, and whether the view is a perspective one.
// The directions are the format's (0, 0, -1) and (0, 1, 0) turned by the
// node's orientation and by the transformations above it; a field the node
// leaves out takes the format's default (VRML 97 puts a Viewpoint at 0 0
// 10, Inventor's cameras at 0 0 1 with a parallel camera 2 high).
struct CameraRow {
  const char* name;
  std::string text;
  std::array<double, 3> eye, way, up;
  double height;  // a parallel camera's, seen on the picture's smaller side; 0 for a perspective one
  bool perspective;
};

const CameraRow kCameraRows[] = {
    {"vrml_viewpoint_defaults", kVrml + "Viewpoint { description \"start\" }", {0, 0, 10}, {0, 0, -1}, {0, 1, 0}, 0,
     true},
    {"vrml_rolled_quarter", kVrml + "Viewpoint { position 0 0 20 orientation 0 0 1 1.5707963 }", {0, 0, 20},
     {0, 0, -1}, {-1, 0, 0}, 0, true},
    {"vrml_rolled_half", kVrml + "Viewpoint { position 1 2 3 orientation 0 0 1 3.1415927 }", {1, 2, 3}, {0, 0, -1},
     {0, -1, 0}, 0, true},
    {"vrml_straight_down", kVrml + "Viewpoint { position 0 9 0 orientation 1 0 0 -1.5707963 }", {0, 9, 0},
     {0, -1, 0}, {0, 0, -1}, 0, true},
    {"vrml_straight_up", kVrml + "Viewpoint { position 0 -9 0 orientation 1 0 0 1.5707963 }", {0, -9, 0},
     {0, 1, 0}, {0, 0, 1}, 0, true},
    {"vrml_in_turned_transform",
     kVrml + "Transform { translation 1 2 0 rotation 0 1 0 1.5707963 children Viewpoint { position 0 0 10 } }",
     {11, 2, 0}, {-1, 0, 0}, {0, 1, 0}, 0, true},
    {"vrml_far", kVrml + "Viewpoint { position 1200000 1000000 1400000 orientation 0 1 0 0.7 }",
     {1200000, 1000000, 1400000}, {-0.644217687, 0, -0.764842187}, {0, 1, 0}, 0, true},
    {"inventor_along_minus_x_rolled", kIv + "PerspectiveCamera { position 5 0 0 orientation 1 1 1 2.0943951 }",
     {5, 0, 0}, {-1, 0, 0}, {0, 0, 1}, 0, true},
    {"inventor_perspective_defaults", kIv + "PerspectiveCamera { }", {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, 0, true},
    {"inventor_after_matrix",
     kIv + "Separator { MatrixTransform { matrix 0 0 -1 0  0 1 0 0  1 0 0 0  2 1 0 1 } PerspectiveCamera { "
           "position 0 0 18 } }",
     {20, 1, 0}, {-1, 0, 0}, {0, 1, 0}, 0, true},
    {"inventor_parallel_down", kIv + "OrthographicCamera { position 0 20 0 orientation 1 0 0 -1.5707963 height 14 }",
     {0, 20, 0}, {0, -1, 0}, {0, 0, -1}, 14, false},
    {"inventor_parallel_defaults", kIv + "OrthographicCamera { }", {0, 0, 1}, {0, 0, -1}, {0, 1, 0},
     2, false},
    {"inventor_parallel_scaled",
     kIv + "Separator { Transform { scaleFactor 2 2 2 } OrthographicCamera { position 0 0 10 height 7 } }",
     {0, 0, 20}, {0, 0, -1}, {0, 1, 0}, 14, false},
    {"the_last_camera_wins", kIv + "Separator { OrthographicCamera { } PerspectiveCamera { position 0 0 4 } }",
     {0, 0, 4}, {0, 0, -1}, {0, 1, 0}, 0, true},
};

class CameraNodes : public ImportTest, public ::testing::WithParamInterface<CameraRow> {};

TEST_P(CameraNodes, SetTheWholeView) {
  const CameraRow& row = GetParam();
  ASSERT_TRUE(importText(row.text + " Cube {}"));
  const VIEW3D* view = GET_VIEW();
  ASSERT_NE(view, nullptr);
  const double eye[3] = {view->eye.x, view->eye.y, view->eye.z};
  const double way[3] = {view->target.x - eye[0], view->target.y - eye[1], view->target.z - eye[2]};
  const double up[3] = {view->up.x, view->up.y, view->up.z};
  const double length = std::hypot(way[0], way[1], way[2]);
  const double eyeLength = std::hypot(row.eye[0], row.eye[1], row.eye[2]);
  // The target as far ahead as the eye is from the origin; a parallel
  // camera's lens sees its height there.
  EXPECT_NEAR(length, eyeLength, 1e-4 * length);
  if (row.height > 0) {
    EXPECT_NEAR(2 * length * std::tan(view->lensAngle / 2), row.height, 1e-5 * row.height);
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(eye[k], row.eye[size_t(k)], 1e-5 * std::max(1.0, eyeLength)) << k;
    // The direction to float precision, however far the eye stands.
    EXPECT_NEAR(way[k] / length, row.way[size_t(k)], 1e-6) << k;
    EXPECT_NEAR(up[k], row.up[size_t(k)], 1e-5) << k;
  }
  EXPECT_EQ(view->perspective != 0, row.perspective);
}

INSTANTIATE_TEST_SUITE_P(Nodes, CameraNodes, ::testing::ValuesIn(kCameraRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A parallel camera that shows nothing leaves the view as it was.
TEST_F(ActionTest, ParallelCameraWithoutHeightIsPassedOver) {
  ASSERT_TRUE(importText(kIv + "Separator { PerspectiveCamera { position 0 0 4 } OrthographicCamera { height 0 }"
                               " OrthographicCamera { height -1 } Cube {} }"));
  const VIEW3D* view = GET_VIEW();
  ASSERT_NE(view, nullptr);
  EXPECT_FLOAT_EQ(view->eye.z, 4);
  EXPECT_NE(view->perspective, 0);
}

// The angle goes to the view's lens in radians; a uniform scale above the
// camera keeps it, a scale along the camera's top against its way widens
// it, a mirroring one marks the lens mirrored.
TEST_F(ActionTest, TheAngleFollowsTheScaleAboveTheCamera) {
  struct Case {
    const char* text;
    double radians;
    bool mirrored = false;
  };
  const Case cases[] = {
      {"Viewpoint { position 0 0 10 fieldOfView 0.5 }", 0.5},
      {"Transform { scale 3 3 3 children Viewpoint { position 0 0 10 fieldOfView 0.5 } }", 0.5},
      {"Transform { scale 1 2 1 children Viewpoint { position 0 0 10 fieldOfView 0.5 } }",
       2 * std::atan(2 * std::tan(0.25))},
      {"Transform { scale -1 1 1 children Viewpoint { position 0 0 10 fieldOfView 0.5 } }", 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(importText(kVrml + c.text + " Shape { geometry Box { } }"));
    EXPECT_NEAR(GET_VIEW()->lensAngle, c.radians, 1e-6);
    EXPECT_EQ(GET_VIEW()->lensMirrored != 0, c.mirrored);
  }
}

TEST(ActionQuality, OnlyOneToNinetyNine) {
  SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
  for (int q : {100, 0, -3}) {
    action.setTextureQuality(q);
    EXPECT_EQ(action.getTextureQuality(), 75) << q;
  }
  action.setTextureQuality(99);
  EXPECT_EQ(action.getTextureQuality(), 99);
  EXPECT_EQ(SoToJ3DAction(500).getTextureQuality(), 500) << "the constructor keeps any value";
}

struct SolidCase {
  const char* name;
  std::string nodes;
  int objects;
  int topRing;  // points at y = 1 on the radius-1 ring; -1: not checked
  int apex;     // points at (0, 1, 0)
};

class Solids : public ActionTest, public ::testing::WithParamInterface<SolidCase> {};

TEST_P(Solids, PartsAndRings) {
  const SolidCase& c = GetParam();
  ASSERT_TRUE(importText(kIv + "Separator { " + c.nodes + " }"));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(int(top.size()), c.objects);
  if (c.objects == 0) return;
  const REP3D* solid = rep(top[0]);
  EXPECT_TRUE(testkit::isClosedMesh(solid));
  const Rings rings = ringsOf(solid);
  EXPECT_EQ(rings.base, 10);
  EXPECT_EQ(rings.top, c.topRing);
  EXPECT_EQ(rings.apex, c.apex);
}

const SolidCase kSolids[] = {
    {"CylinderOfAllPartsIsCapped", "Cylinder { parts ALL height 2 }", 1, 10, 0},
    {"ConeOfHeightTwo", "Cone { height 2 }", 1, 0, 1},
    {"CylinderWithoutParts", "Cylinder { parts () }", 0, 0, 0},
    {"ConeWithoutParts", "Cone { parts () }", 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Nodes, Solids, ::testing::ValuesIn(kSolids),
                         RowName());

// A cone or cylinder drawn with some of its parts is the open shell of
// those parts, as Coin draws it: the area of the parts (within Coin's
// polygon of the circle), and their extent along the axis.
struct PartsCase {
  const char* name;
  std::string nodes;  // radius 1, height 2
  double area;
  float low, high;  // y of the lowest and highest point
};

class SomeParts : public ActionTest, public ::testing::WithParamInterface<PartsCase> {};

TEST_P(SomeParts, AreTheShellOfThoseParts) {
  const PartsCase& c = GetParam();
  ASSERT_TRUE(importText(kIv + "Separator { " + c.nodes + " }"));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), 1u);
  const REP3D* shell = rep(top[0]);
  EXPECT_NEAR(meshArea(shell), c.area, 0.03 * c.area);
  float low = 1e30f, high = -1e30f;
  for (int k = 0; k < shell->numPts; ++k) {
    low = std::min(low, shell->points[k].y);
    high = std::max(high, shell->points[k].y);
  }
  EXPECT_FLOAT_EQ(low, c.low);
  EXPECT_FLOAT_EQ(high, c.high);
}

const PartsCase kParts[] = {
    {"CylinderSides", "Cylinder { parts SIDES height 2 }", 4 * kPi, -1, 1},
    {"CylinderTop", "Cylinder { parts TOP height 2 }", kPi, 1, 1},
    {"CylinderBottom", "Cylinder { parts BOTTOM height 2 }", kPi, -1, -1},
    {"CylinderCaps", "Cylinder { parts (TOP | BOTTOM) height 2 }", 2 * kPi, -1, 1},
    {"ConeSides", "Cone { parts SIDES height 2 }", kPi * std::sqrt(5.0), -1, 1},
    {"ConeBottom", "Cone { parts BOTTOM height 2 }", kPi, -1, -1},
};

INSTANTIATE_TEST_SUITE_P(Nodes, SomeParts, ::testing::ValuesIn(kParts), RowName());

// Every shape takes its own colours: a generated shape (text, VRML 2.0
// primitives) its material's, and a shape whose binding or colour node
// colours its faces apart becomes one object per colour, in order of first
// use, with all its faces.
struct ShapeColourCase {
  const char* name;
  std::string scene;
  std::vector<std::array<int, 3>> colours;  // of the top objects, in order
  int faces;                                // over all objects; -1: not checked
};

class ShapeColours : public ActionTest, public ::testing::WithParamInterface<ShapeColourCase> {};

TEST_P(ShapeColours, OneObjectPerColour) {
  const ShapeColourCase& c = GetParam();
  ASSERT_TRUE(importText(c.scene));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), c.colours.size());
  int faces = 0;
  for (size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ((std::array<int, 3>{top[i]->rgb[0], top[i]->rgb[1], top[i]->rgb[2]}), c.colours[i]) << i;
    EXPECT_TRUE(top[i]->ownColour) << i;
    faces += rep(top[i])->numFacets;
  }
  if (c.faces >= 0) {
    EXPECT_EQ(faces, c.faces);
  }
}

const std::string kTwoTriangles = "Coordinate3 { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] } ";
const std::string kTwoFaces = "IndexedFaceSet { coordIndex [0, 1, 2, -1, 0, 2, 3, -1] }";

const ShapeColourCase kShapeColourCases[] = {
    {"TextTakesItsOwnMaterial",
     kIv + "Separator { Material { diffuseColor 1 0 0 } Cube {} Material { diffuseColor 0 0 1 } Text3 { string \"A\" } }",
     {{255, 0, 0}, {0, 0, 255}}, -1},
    {"VrmlPrimitivesTakeTheirMaterial",
     kVrml + "Shape { appearance Appearance { material Material { diffuseColor 0 1 0 } } geometry Box {} }"
             "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } } geometry Sphere {} }",
     {{0, 255, 0}, {255, 0, 0}}, -1},
    {"BaseColorOfAFaceSet", kIv + "Separator { BaseColor { rgb 0 0 1 } " + kTwoTriangles + kTwoFaces + " }",
     {{0, 0, 255}}, 2},
    {"PerFace",
     kIv + "Separator { Material { diffuseColor [1 0 0, 0 1 0] } MaterialBinding { value PER_FACE } " + kTwoTriangles +
         kTwoFaces + " }",
     {{255, 0, 0}, {0, 255, 0}}, 2},
    {"PerFaceIndexedSharesAColour",
     kIv + "Separator { BaseColor { rgb [1 0 0, 0 1 0] } MaterialBinding { value PER_FACE_INDEXED } " +
         kTwoTriangles + "IndexedFaceSet { coordIndex [0, 1, 2, -1, 0, 2, 3, -1, 0, 1, 3, -1] materialIndex [1, 0, 1] } }",
     {{0, 255, 0}, {255, 0, 0}}, 3},
    {"PerVertexIndexedTakesTheMean",
     kIv + "Separator { Material { diffuseColor [1 0 0, 0 0 1] } MaterialBinding { value PER_VERTEX_INDEXED } " +
         kTwoTriangles + "IndexedFaceSet { coordIndex [0, 1, 2, -1, 0, 2, 3, -1] materialIndex [0, 0, 0, -1, 0, 1, 1, -1] } }",
     {{255, 0, 0}, {85, 0, 170}}, 2},
    {"OneColourPerFaceBindingIsOneObject",
     kIv + "Separator { Material { diffuseColor [1 0 0, 1 0 0] } MaterialBinding { value PER_FACE } " +
         kTwoTriangles + kTwoFaces + " }",
     {{255, 0, 0}}, 2},
    {"CubePerFace",
     kIv + "Separator { Material { diffuseColor [1 0 0, 0 1 0, 0 0 1, 1 1 0, 0 1 1, 1 0 1] }"
           " MaterialBinding { value PER_FACE } Cube {} }",
     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}}, 12},
    {"Vrml1PerFace",
     "#VRML V1.0 ascii\nSeparator { Material { diffuseColor [1 0 0, 0 1 0] } MaterialBinding { value PER_FACE } " +
         kTwoTriangles + kTwoFaces + " }",
     {{255, 0, 0}, {0, 255, 0}}, 2},
    {"VrmlColourPerFace",
     kVrml + "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] }"
             " coordIndex [0 1 2 -1 0 2 3 -1] color Color { color [0 0 1, 1 0 0] } colorPerVertex FALSE } }",
     {{0, 0, 255}, {255, 0, 0}}, 2},
    {"VrmlColourOverridesTheMaterial",
     kVrml + "Shape { appearance Appearance { material Material { diffuseColor 0 1 0 } }"
             " geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0] }"
             " coordIndex [0 1 2 -1] color Color { color [1 0 0] } colorIndex [0 0 0] } }",
     {{255, 0, 0}}, 1},
    {"FaceSetPerFace",
     kIv + "Separator { Material { diffuseColor [1 0 0, 0 1 0, 1 0 0] } MaterialBinding { value PER_FACE } " +
         "Coordinate3 { point [0 0 0, 1 0 0, 1 1 0, 0 0 1, 1 0 1, 1 1 1, 0 0 2, 1 0 2, 1 1 2] }"
         " FaceSet { numVertices [3, 3, 3] } }",
     {{255, 0, 0}, {0, 255, 0}}, 3},
    {"VertexPropertyColoursPerFaceIndexed",
     kIv + "Separator { Material { diffuseColor [0 0 1, 0 0 1] } MaterialBinding { value PER_FACE }"
           " IndexedFaceSet { vertexProperty VertexProperty { vertex [0 0 0, 1 0 0, 1 1 0, 0 1 0]"
           " orderedRGBA [0xff0000ff, 0x00ff00ff] materialBinding PER_FACE_INDEXED }"
           " coordIndex [0, 1, 2, -1, 0, 2, 3, -1] materialIndex [1, 0] } }",
     {{0, 255, 0}, {255, 0, 0}}, 2},
    {"PackedColorPerFace",
     kIv + "Separator { PackedColor { orderedRGBA [0xff0000ff, 0x0000ffff] } MaterialBinding { value PER_FACE } " +
         kTwoTriangles + kTwoFaces + " }",
     {{255, 0, 0}, {0, 0, 255}}, 2},
    {"VertexPropertyOfOneColourOverridesTheMaterial",
     kIv + "Separator { Material { diffuseColor 0 0 1 } FaceSet { vertexProperty VertexProperty {"
           " vertex [0 0 0, 1 0 0, 1 1 0] orderedRGBA 0xffff00ff } numVertices 3 } }",
     {{255, 255, 0}}, 1},
};

INSTANTIATE_TEST_SUITE_P(Scenes, ShapeColours, ::testing::ValuesIn(kShapeColourCases), RowName());

TEST_F(ActionTest, FaceSetFlagIsConsumedByAnImport) {
  ASSERT_TRUE(buildOneFaceSet());
  const std::string triangle = kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0] } FaceSet {} }";
  ASSERT_TRUE(importText(triangle));
  ASSERT_TRUE(importText(triangle));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(rep(top[0])->numEdges, 3) << "the import after a face set";
  EXPECT_EQ(rep(top[1])->numEdges, 0) << "a later import starts without the flag";
  EXPECT_EQ(xavGetFaceSetFlag(), 0);
}

// ---- NURBS nodes without a display ----------------------------------------------------

TEST_F(ActionTest, NurbsNodesConvertNativelyOrAreSampled) {
  ASSERT_TRUE(importText(kIv +
                         "Separator { Coordinate3 { point [0 0 0, 1 1 0, 2 -1 0, 3 1 0, 4 0 0, 5 1 0] }"
                         " NurbsCurve { numControlPoints 4 knotVector [0 0 0 0 1 1 1 1] }"
                         " NurbsCurve { numControlPoints 5 knotVector [0 0 0 0 0 1 1 1 1 1] }"
                         " IndexedNurbsCurve { numControlPoints 2 coordIndex [5, 0] knotVector [0 0 1 1] }"
                         " Coordinate3 { point [0 0 0, 1 0 0, 0 1 0, 1 1 1] }"
                         " NurbsSurface { numUControlPoints 2 numVControlPoints 2"
                         "   uKnotVector [0 0 1 1] vKnotVector [0 0 1 1] }"
                         " Coordinate3 { point [0 0 0, 1 0 1, 2 0 0, 3 0 1, 4 0 0, 0 1 0, 1 1 1, 2 1 0, 3 1 1, 4 1 0] }"
                         " NurbsSurface { numUControlPoints 5 numVControlPoints 2"
                         "   uKnotVector [0 0 0 0 0 1 1 1 1 1] vKnotVector [0 0 1 1] } }"));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), 5u);
  EXPECT_TRUE(top[0]->status & kStatusNurbs) << "cubic: a NURBS curve";
  EXPECT_FALSE(top[1]->status & kStatusNurbs) << "degree 4: a polyline";
  EXPECT_TRUE(top[1]->status & kKindCurve);
  EXPECT_GT(rep(top[1])->numPts, 10);
  EXPECT_TRUE(top[2]->status & kStatusNurbs);
  EXPECT_EQ(static_cast<NURBS*>(rep(top[2])->nurbs)->ctrlPts[0].x, 5);
  EXPECT_TRUE((top[3]->status & kStatusNurbs) && (top[3]->status & kKindShape));
  // Degree 4 in u: the quad grid of 5 steps per span each way.
  EXPECT_FALSE(top[4]->status & kStatusNurbs);
  EXPECT_EQ(rep(top[4])->numPts, 6 * 6);
  EXPECT_EQ(rep(top[4])->numFacets, 5 * 5);
  EXPECT_NEAR(rep(top[4])->box.xmax, 4, 1e-5);
}

const std::string kTrimmedSquare =
    "Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] }"
    " ProfileCoordinate2 { point [0 0, 1 0, 1 1, 0 1, 0 0, .25 .25, .25 .75, .75 .75, .75 .25, .25 .25] }"
    " LinearProfile { index [0, 1, 2, 3, 4] linkage START_FIRST }"
    " LinearProfile { index [5, 6, 7, 8, 9] linkage START_NEW }"
    " NurbsSurface { numUControlPoints 2 numVControlPoints 2 uKnotVector [0 0 1 1] vKnotVector [0 0 1 1] } }";

TEST_F(ActionTest, TrimmedSurfaceBecomesTheMeshOfItsDomain) {
  ASSERT_TRUE(importText(kIv + kTrimmedSquare));
  const std::vector<GEN3D*> top = scene();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_FALSE(top[0]->status & kStatusNurbs);
  EXPECT_TRUE(indicesInRange(rep(top[0])));
  // The patch maps (u, v) to (u, v, 0): the mesh's area is the domain's.
  EXPECT_NEAR(meshArea(rep(top[0])), 0.75, 0.0075);
}

TEST(TrimmedPatch, PointsLieOnTheSurface) {
  testkit::WindowScope window;
  GEN3D* obj = testkit::bicubicPatch(2);
  const PATCH_NURBS* patch = static_cast<const PATCH_NURBS*>(rep(obj)->nurbs);
  const std::vector<TrimLoop> loops = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                       {{0.3f, 0.3f}, {0.3f, 0.6f}, {0.6f, 0.6f}, {0.6f, 0.3f}}};
  TrimmedMesh mesh;
  ASSERT_TRUE(TrimmedPatchMesh(patch, loops, &mesh));
  double area = 0;
  for (size_t k = 0; k < mesh.triangles.size(); k += 3) {
    const SbVec2f &a = mesh.uv[size_t(mesh.triangles[k])], &b = mesh.uv[size_t(mesh.triangles[k + 1])],
                  &c = mesh.uv[size_t(mesh.triangles[k + 2])];
    area += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
  }
  EXPECT_NEAR(area, 1 - 0.09, 0.0091);
  // One span each way: span (3, 3) for every parameter.
  for (size_t k = 0; k < mesh.uv.size(); ++k) {
    POINT3D ref;
    Calcul_Point_Patch_NURBS(&ref, patch, 3, 3, mesh.uv[k][0], mesh.uv[k][1]);
    EXPECT_NEAR(ref.x, mesh.points[k].x, 1e-5);
    EXPECT_NEAR(ref.y, mesh.points[k].y, 1e-5);
    EXPECT_NEAR(ref.z, mesh.points[k].z, 1e-5);
  }
  Free_GEN3D(obj);
}

// ---- Trimmed patches against their analytic areas ---------------------------------------------

// A rational biquadratic patch over u in [0, uSpan], v in [0, vSpan]: a
// quarter cylinder (radius 2, height 3, the arc in u) or a sphere octant
// (radius 2, longitude in u, latitude in v, the pole along v = vSpan); or a
// band bent in a squeezed span: across it u runs y from 0 to kBendWidth,
// along it v runs kBendStraight along x, a quarter circle of radius
// kBendRadius about (kBendStraight, kBendRadius) in x and z within a knot
// span of 1, then kBendStraight up z (the spans of its row give its knots);
// or a saddle, the bilinear patch over the unit square whose corner (1, 1)
// rises by kSaddleRise: every line of its parameters is straight, so only
// the mesh's own checks see its twist.
enum class TrimShape { Cylinder, Octant, SqueezedBend, Saddle };

constexpr double kTrimRadius = 2, kBendWidth = 100, kBendStraight = 100, kBendRadius = 100, kSaddleRise = 0.5;

using OwnedTrimPatch = std::unique_ptr<PATCH_NURBS, decltype(&Free_Patch_NURBS)>;

OwnedTrimPatch squeezedBend() {
  const double w = std::sqrt(0.5), x1 = kBendStraight, x2 = kBendStraight + kBendRadius;
  const double profile[7][2] = {{0, 0}, {x1 / 2, 0}, {x1, 0}, {x2, 0}, {x2, kBendRadius},
                                {x2, kBendRadius + kBendStraight / 2}, {x2, kBendRadius + kBendStraight}};
  const double weight[7] = {1, 1, 1, w, 1, 1, 1};
  PATCH_NURBS* s = Allouer_Patch_NURBS(2, 7, 1, 2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 7; ++j) {
      s->ctrlPts[i][j] = POINT3D{float(profile[j][0]), float(kBendWidth * i), float(profile[j][1])};
      s->weights[i][j] = weight[j];
    }
  const double knotsU[] = {0, 0, kBendWidth, kBendWidth};
  const double bendStart = kBendStraight, bendEnd = bendStart + 1, end = bendEnd + kBendStraight;
  const double knotsV[] = {0, 0, 0, bendStart, bendStart, bendEnd, bendEnd, end, end, end};
  std::copy(std::begin(knotsU), std::end(knotsU), s->knotsU);
  std::copy(std::begin(knotsV), std::end(knotsV), s->knotsV);
  return OwnedTrimPatch(s, Free_Patch_NURBS);
}

OwnedTrimPatch saddle(double uSpan, double vSpan) {
  PATCH_NURBS* s = Allouer_Patch_NURBS(2, 2, 1, 1);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      s->ctrlPts[i][j] = POINT3D{float(i), float(j), float(i * j * kSaddleRise)};
      s->weights[i][j] = 1;
    }
  for (int k = 0; k < 4; ++k) s->knotsU[k] = k < 2 ? 0 : uSpan, s->knotsV[k] = k < 2 ? 0 : vSpan;
  return OwnedTrimPatch(s, Free_Patch_NURBS);
}

// The saddle's area, z = kSaddleRise x y over the unit square, by the
// midpoint rule.
double saddleArea() {
  constexpr int kSteps = 1000;
  double area = 0;
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j) {
      const double x = (i + 0.5) / kSteps, y = (j + 0.5) / kSteps;
      area += std::hypot(1.0, kSaddleRise * y, kSaddleRise * x) / (kSteps * kSteps);
    }
  return area;
}

OwnedTrimPatch curvedPatch(TrimShape shape, double uSpan, double vSpan) {
  if (shape == TrimShape::SqueezedBend) return squeezedBend();
  if (shape == TrimShape::Saddle) return saddle(uSpan, vSpan);
  constexpr double kHeight = 3;
  const double w = std::sqrt(0.5);
  const double arc[3][2] = {{1, 0}, {1, 1}, {0, 1}}, arcWeight[3] = {1, w, 1};
  const int numV = shape == TrimShape::Cylinder ? 2 : 3;
  PATCH_NURBS* s = Allouer_Patch_NURBS(3, numV, 2, numV - 1);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < numV; ++j) {
      const bool cylinder = shape == TrimShape::Cylinder;
      const double r = cylinder ? kTrimRadius : kTrimRadius * arc[j][0];
      const double z = cylinder ? kHeight * j : kTrimRadius * arc[j][1];
      s->ctrlPts[i][j] = POINT3D{float(r * arc[i][0]), float(r * arc[i][1]), float(z)};
      s->weights[i][j] = arcWeight[i] * (cylinder ? 1 : arcWeight[j]);
    }
  for (int k = 0; k < 6; ++k) s->knotsU[k] = k < 3 ? 0 : uSpan;
  for (int k = 0; k < 2 * numV; ++k) s->knotsV[k] = k < numV ? 0 : vSpan;
  return OwnedTrimPatch(s, Free_Patch_NURBS);
}

// The distance of p from the whole surface of the shape, from its
// geometry (not its control net): off the cylinder's axis, the sphere's
// centre, or the bend's profile.
double offTheShape(TrimShape shape, const POINT3D& p) {
  switch (shape) {
    case TrimShape::Cylinder: return std::abs(std::hypot(p.x, p.y) - kTrimRadius);
    case TrimShape::Octant: return std::abs(std::hypot(p.x, p.y, p.z) - kTrimRadius);
    case TrimShape::Saddle:
      return std::abs(p.z - kSaddleRise * p.x * p.y) / std::hypot(1.0, kSaddleRise * p.y, kSaddleRise * p.x);
    case TrimShape::SqueezedBend: break;
  }
  // In the x-z plane: the straight along x, the straight up z, the arc
  // between them where the point lies in its quarter.
  const double x = p.x, z = p.z, cx = kBendStraight, cz = kBendRadius, top = cz + kBendStraight;
  const double along = std::hypot(x - std::clamp(x, 0.0, cx), z);
  const double up = std::hypot(x - cx - kBendRadius, z - std::clamp(z, cz, top));
  const double arc = x >= cx && z <= cz ? std::abs(std::hypot(x - cx, z - cz) - kBendRadius) : HUGE_VAL;
  return std::min({along, up, arc});
}

// The angle swept by the rational quarter arc from parameter 0 to t in [0, 1].
double arcAngle(double t) {
  const double w = std::sqrt(0.5), b0 = (1 - t) * (1 - t), b1 = 2 * t * (1 - t) * w, b2 = t * t;
  return std::atan2(b1 + b2, b0 + b1);
}

TrimLoop rectangleLoop(double u0, double v0, double u1, double v1) {
  return {{float(u0), float(v0)}, {float(u1), float(v0)}, {float(u1), float(v1)}, {float(u0), float(v1)}};
}

struct TrimRow {
  std::string name;
  TrimShape shape;
  double uSpan, vSpan;
  std::vector<TrimLoop> loops;  // on the unit square, scaled to the spans
  double area;
};

std::vector<TrimRow> trimRows() {
  const double pi = std::acos(-1.0), cylinder = pi / 2 * 2 * 3, octant = 4 * pi * 2 * 2 / 8;
  const double holeAngle = arcAngle(0.75) - arcAngle(0.25);
  const double bendSpan = 2 * kBendStraight + 1, bendLength = 2 * kBendStraight + pi / 2 * kBendRadius;
  const double inTheBend[2] = {(kBendStraight + 0.25) / bendSpan, (kBendStraight + 0.75) / bendSpan};
  return {
      {"CylinderWholeDomain", TrimShape::Cylinder, 1, 1, {rectangleLoop(0, 0, 1, 1)}, cylinder},
      {"CylinderBandToTheEdges", TrimShape::Cylinder, 1, 1, {rectangleLoop(0, 0.25, 1, 0.75)}, cylinder / 2},
      {"CylinderWithAHole", TrimShape::Cylinder, 1, 1,
       {rectangleLoop(0, 0, 1, 1), rectangleLoop(0.25, 0.75, 0.75, 0.25)}, cylinder - 2 * holeAngle * 3 / 2},
      {"CylinderOverRangesApart", TrimShape::Cylinder, 1e-3, 1e3, {rectangleLoop(0, 0, 1, 1)}, cylinder},
      {"OctantToItsPole", TrimShape::Octant, 1, 1, {rectangleLoop(0, 0, 1, 1)}, octant},
      {"OctantLoopPastTheDomain", TrimShape::Octant, 1, 1, {rectangleLoop(-0.5, -0.5, 1.5, 1.5)}, octant},
      // The bend takes a knot span of 1 out of 201: sampled evenly in the
      // parameters, the mesh cut across it (5 % over, 6.8 off the surface).
      {"BandOverABendSqueezedIntoAShortSpan", TrimShape::SqueezedBend, kBendWidth, bendSpan,
       {rectangleLoop(0.2, 0, 0.8, 1)}, 0.6 * kBendWidth * bendLength},
      {"HoleInASqueezedBend", TrimShape::SqueezedBend, kBendWidth, bendSpan,
       {rectangleLoop(0, 0, 1, 1), rectangleLoop(0.4, inTheBend[1], 0.6, inTheBend[0])},
       kBendWidth * bendLength - 0.2 * kBendWidth * kBendRadius * holeAngle},
      {"SaddleTwistedBetweenStraightLines", TrimShape::Saddle, 1, 1, {rectangleLoop(0, 0, 1, 1)}, saddleArea()},
  };
}

void PrintTo(const TrimRow& row, std::ostream* os) { *os << row.name; }

class TrimmedPatchAreas : public ::testing::TestWithParam<TrimRow> {};

// The mesh of a curved trimmed patch has the analytic area within 1 %, at
// every triangle's centre the surface stays within 0.2 % of the face's
// extent of the triangle's plane, and every triangle lies on the shape
// within the chordal tolerance: the mesh follows the surface between its
// trimming loops, however its parameters are spread.
TEST_P(TrimmedPatchAreas, FollowTheSurface) {
  const TrimRow& row = GetParam();
  testkit::WindowScope window;
  const OwnedTrimPatch owned = curvedPatch(row.shape, row.uSpan, row.vSpan);
  const PATCH_NURBS* patch = owned.get();
  std::vector<TrimLoop> loops = row.loops;
  for (TrimLoop& loop : loops)
    for (SbVec2f& p : loop) p = SbVec2f(float(p[0] * row.uSpan), float(p[1] * row.vSpan));
  TrimmedMesh mesh;
  ASSERT_TRUE(TrimmedPatchMesh(patch, loops, &mesh));
  double area = 0, worst = 0, lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  for (const POINT3D& p : mesh.points) {
    const double c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
  }
  for (size_t k = 0; k < mesh.triangles.size(); k += 3) {
    const int t[3] = {mesh.triangles[k], mesh.triangles[k + 1], mesh.triangles[k + 2]};
    const POINT3D &a = mesh.points[size_t(t[0])], &b = mesh.points[size_t(t[1])], &c = mesh.points[size_t(t[2])];
    const double e[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, f[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    area += std::hypot(e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]) / 2;
    double u = 0, v = 0;
    for (int i : t) u += mesh.uv[size_t(i)][0] / 3, v += mesh.uv[size_t(i)][1] / 3;
    const int su = std::min(Indice_Segment(patch->knotsU, u, patch->degreeU, patch->numPtsU), patch->numPtsU - 1);
    const int sv = std::min(Indice_Segment(patch->knotsV, v, patch->degreeV, patch->numPtsV), patch->numPtsV - 1);
    POINT3D on;
    Calcul_Point_Patch_NURBS(&on, patch, su, sv, u, v);
    // How far the surface leaves the triangle's plane at its centre.
    const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    const double q[3] = {on.x - a.x, on.y - a.y, on.z - a.z};
    worst = std::max(worst, std::abs(n[0] * q[0] + n[1] * q[1] + n[2] * q[2]) / std::hypot(n[0], n[1], n[2]));
  }
  EXPECT_NEAR(area, row.area, 0.01 * row.area);
  const double extent = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  EXPECT_LT(worst, 2e-3 * extent);
  // Every corner, edge middle and centroid within the chordal tolerance of
  // the shape's surface: between its corners a chord strays farthest at
  // its middle, and a twist between straight lines of the parameters (the
  // saddle) shows only there.
  double off = 0;
  for (size_t k = 0; k < mesh.triangles.size(); k += 3) {
    POINT3D centroid{0, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
      const POINT3D& p = mesh.points[size_t(mesh.triangles[k + i])];
      const POINT3D& q = mesh.points[size_t(mesh.triangles[k + (i + 1) % 3])];
      off = std::max({off, offTheShape(row.shape, p),
                      offTheShape(row.shape, POINT3D{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2})});
      centroid = POINT3D{centroid.x + p.x / 3, centroid.y + p.y / 3, centroid.z + p.z / 3};
    }
    off = std::max(off, offTheShape(row.shape, centroid));
  }
  EXPECT_LT(off, kTrimmedChordTolerance * extent);
}

INSTANTIATE_TEST_SUITE_P(Trimmed, TrimmedPatchAreas, ::testing::ValuesIn(trimRows()), RowName{});

// Loops that are no clean polygons, on the unit square mapped flat: the
// area kept is where an odd number of loops surrounds a point; loops with
// nothing inside leave nothing, and loops of millions of points are refused
// rather than meshed.
TEST(TrimmedPatch, OddlyShapedLoops) {
  testkit::WindowScope window;
  const OwnedTrimPatch owned(Allouer_Patch_NURBS(2, 2, 1, 1), Free_Patch_NURBS);
  PATCH_NURBS* flat = owned.get();
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) flat->ctrlPts[i][j] = POINT3D{float(i), float(j), 0}, flat->weights[i][j] = 1;
  for (int k = 0; k < 4; ++k) flat->knotsU[k] = flat->knotsV[k] = k < 2 ? 0 : 1;
  const float nan = std::nanf("");
  TrimLoop manySidedLoop(size_t(1) << 21);
  for (size_t k = 0; k < manySidedLoop.size(); ++k) {
    const double angle = 2 * std::acos(-1.0) * double(k) / double(manySidedLoop.size());
    manySidedLoop[k] = SbVec2f(float(0.5 + 0.4 * std::cos(angle)), float(0.5 + 0.4 * std::sin(angle)));
  }
  struct Row {
    const char* name;
    std::vector<TrimLoop> loops;
    double area;  // 0: nothing left
  };
  const std::vector<Row> rows = {
      {"crossing itself", {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, 0.5},
      {"touching itself", {{{0, 0}, {1, 0}, {.5f, .5f}, {1, 1}, {0, 1}, {.5f, .5f}}}, 0.5},
      {"repeated and closing points", {{{0, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}}}, 1},
      {"a non-finite point skipped", {{{0, 0}, {1, 0}, {nan, 3}, {1, 1}, {0, 1}}}, 1},
      {"overlapping loops", {rectangleLoop(0, 0, 0.75, 1), rectangleLoop(0.25, 0, 1, 1)}, 0.5},
      {"without area", {{{0, 0}, {1, 1}, {.5f, .5f}}, {{.2f, .2f}}}, 0},
      {"outside the domain", {rectangleLoop(2, 2, 3, 3)}, 0},
      {"no loop", {}, 0},
      {"more points than a patch takes", {manySidedLoop}, 0},
  };
  for (const Row& row : rows) {
    TrimmedMesh mesh;
    ASSERT_EQ(TrimmedPatchMesh(flat, row.loops, &mesh), row.area > 0) << row.name;
    double area = 0;
    for (size_t k = 0; k < mesh.triangles.size(); k += 3) {
      const SbVec2f &a = mesh.uv[size_t(mesh.triangles[k])], &b = mesh.uv[size_t(mesh.triangles[k + 1])],
                    &c = mesh.uv[size_t(mesh.triangles[k + 2])];
      const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
      EXPECT_GT(twice, 0) << row.name << ": anticlockwise";
      area += twice / 2;
    }
    EXPECT_NEAR(area, row.area, 1e-5) << row.name;
    if (row.area == 0) {
      EXPECT_TRUE(mesh.uv.empty() && mesh.points.empty()) << row.name;
    }
  }
}

// A loop the surface maps to one point: a biquadratic pillow whose four
// corners meet at the origin, trimmed by its domain's four corners alone.
// The loop has no extent on the surface, its face has: the mesh follows the
// face to a tolerance drawn from the face's extent (its floor, a quarter of
// the extent, asks for about four times the triangles), as the same face
// trimmed by a loop running point by point along the domain's edges does
// (the same area), instead of being meshed to the point bound.
TEST(TrimmedPatch, LoopOnOnePointMeshesToTheFacesExtent) {
  testkit::WindowScope window;
  const OwnedTrimPatch owned(Allouer_Patch_NURBS(3, 3, 2, 2), Free_Patch_NURBS);
  PATCH_NURBS* pillow = owned.get();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const bool corner = i != 1 && j != 1;
      pillow->ctrlPts[i][j] = corner ? POINT3D{0, 0, 0} : POINT3D{float(i), float(j), i == 1 && j == 1 ? 2.0f : 1.0f};
      pillow->weights[i][j] = 1;
    }
  for (int k = 0; k < 6; ++k) pillow->knotsU[k] = pillow->knotsV[k] = k < 3 ? 0 : 1;
  ASSERT_TRUE(Check_PATCH_NURBS(pillow));
  constexpr int kPerSide = 16;
  TrimLoop alongEdges;
  for (int side = 0; side < 4; ++side)
    for (int k = 0; k < kPerSide; ++k) {
      const float t = float(k) / kPerSide;
      const SbVec2f at[4] = {{t, 0}, {1, t}, {1 - t, 1}, {0, 1 - t}};
      alongEdges.push_back(at[side]);
    }
  const auto meshOf = [pillow](const TrimLoop& loop, double* area) {
    TrimmedMesh mesh;
    EXPECT_TRUE(TrimmedPatchMesh(pillow, {loop}, &mesh));
    *area = 0;
    for (size_t k = 0; k < mesh.triangles.size(); k += 3) {
      const POINT3D &a = mesh.points[size_t(mesh.triangles[k])], &b = mesh.points[size_t(mesh.triangles[k + 1])],
                    &c = mesh.points[size_t(mesh.triangles[k + 2])];
      const double e[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, f[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
      *area += std::hypot(e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]) / 2;
    }
    return mesh.triangles.size() / 3;
  };
  double cornersArea = 0, edgesArea = 0;
  const size_t corners = meshOf(rectangleLoop(0, 0, 1, 1), &cornersArea);
  const size_t edges = meshOf(alongEdges, &edgesArea);
  ASSERT_GT(edges, 0u);
  EXPECT_LT(corners, 8 * edges);
  EXPECT_NEAR(cornersArea, edgesArea, 0.01 * edgesArea);
}

// The saddle's parameter lines are all straight, so the grid sees no bend
// and its twist is met by the refinement alone, seven rounds each splitting
// what the round before made: the mesh is exactly the one those rounds
// make (one round fewer leaves 306 triangles), whatever the looser bounds
// of FollowTheSurface let pass.
TEST(TrimmedPatch, SaddleIsMeshedByItsRefinementRounds) {
  testkit::WindowScope window;
  const OwnedTrimPatch owned = saddle(1, 1);
  TrimmedMesh mesh;
  ASSERT_TRUE(TrimmedPatchMesh(owned.get(), {rectangleLoop(0, 0, 1, 1)}, &mesh));
  EXPECT_EQ(mesh.triangles.size() / 3, 308u);
  EXPECT_EQ(mesh.points.size(), 157u);
}

// ---- Hostile graphs ---------------------------------------------------------------------------

std::string doublingLevels(int levels) {
  std::string text = kIv + "Separator { DEF L0 Separator { Cube {} }\n";
  for (int k = 1; k <= levels; ++k)
    text += "DEF L" + std::to_string(k) + " Separator { USE L" + std::to_string(k - 1) + " USE L" +
            std::to_string(k - 1) + " }\n";
  return text + "}";
}

std::string nested(int levels) {
  std::string text = kIv;
  for (int k = 0; k < levels; ++k) text += "Separator { ";
  text += "Cube {}";
  for (int k = 0; k < levels; ++k) text += " }";
  return text;
}

std::string nestedVrml(int levels) {
  std::string text = kVrml;
  for (int k = 0; k < levels; ++k) text += "Group { children [ ";
  text += "Shape { geometry Box {} }";
  for (int k = 0; k < levels; ++k) text += " ] }";
  return text;
}

// A Text3 node of strings strings of letters letters each.
std::string textOfLetters(int strings, int letters) {
  std::string text = kIv + "Text3 { string [";
  for (int k = 0; k < strings; ++k) text += "\"" + std::string(size_t(letters), 'W') + "\", ";
  return text + "] }";
}

// An extrusion of a zigzag of n + 1 points along a spine of n points.
std::string extrusion(int n) {
  std::string text = kVrml + "Shape { geometry Extrusion { crossSection [";
  for (int k = 0; k <= n; ++k) text += std::to_string(k % 2) + " " + std::to_string(k) + ", ";
  text += "] spine [";
  for (int k = 0; k < n; ++k) text += "0 " + std::to_string(k) + " 0, ";
  return text + "] } }";
}

// n boxes whose translations are routed one to the next, the last to the
// first when loop.
std::string routedBoxes(int n, bool loop) {
  std::string text = kVrml;
  for (int k = 0; k < n; ++k) text += "DEF T" + std::to_string(k) + " Transform { children Shape { geometry Box {} } }\n";
  for (int k = 0; k + (loop ? 0 : 1) < n; ++k)
    text += "ROUTE T" + std::to_string(k) + ".translation_changed TO T" + std::to_string((k + 1) % n) +
            ".set_translation\n";
  return text;
}

struct HostileGraph {
  const char* name;
  std::string text;
  bool accepted;
  int objects;         // top-level objects when accepted
  const char* reason = "";  // in the last error when refused
};

// Every part of every node kit Coin registers, given a node of another
// type than its catalogue allows, a group (a LOD) and a node that is none
// (an Info): the text check refuses exactly the scenes plain Coin's
// reading crashes on (a part holding other parts, given no group, which
// Coin empties as a group), naming the kit, the part and the types; Coin
// drops any other with a warning, and the scene passes.  With the kit's
// read failing past the part, plain Coin crashes on a separator kit's
// topSeparator given a group, which the kit takes for a Separator: the
// import's read runs cleanly and refuses, naming the part, where plain
// Coin crashes so.  Coin is asked in a child for every part that holds
// others and for each kit's first leaf (its kit reading treats every leaf
// alike), to keep the test short.
TEST_F(ActionTest, EveryKitPartOfAnotherTypeIsRefusedWhereCoinsReadCrashes) {
  sgbridgeInitCoin();
  SoTypeList kits;
  SoType::getAllDerivedFrom(SoBaseKit::getClassTypeId(), kits);
  int refused = 0, read = 0, separatorKitTops = 0;
  for (int i = 0; i < kits.getLength(); ++i) {
    const SoType kit = kits[i];
    if (!kit.canCreateInstance()) continue;
    auto* instance = static_cast<SoBaseKit*>(kit.createInstance());
    instance->ref();
    const SoNodekitCatalog* catalogue = instance->getNodekitCatalog();
    bool leafAsked = false;
    for (int k = 0; catalogue && k < catalogue->getNumEntries(); ++k) {
      const SoField* field = instance->getField(catalogue->getName(k));
      const SoType type = catalogue->getType(k);
      if (!field || !field->isOfType(SoSFNode::getClassTypeId())) continue;
      const std::string name = kit.getName().getString(), part = catalogue->getName(k).getString();
      const bool leaf = catalogue->isLeaf(k);
      const bool askCoin = !leaf || !leafAsked;
      leafAsked = leafAsked || leaf;
      for (const char* value : {"Info", "LOD"}) {
        if (SoType::fromName(value).isDerivedFrom(type)) continue;
        SCOPED_TRACE(name + "." + part + " " + value);
        const std::string text = "#Inventor V2.1 ascii\n" + name + " { " + part + " " + value + " { } }\n";
        errSetStrError("");
        const bool passes = SoToJ3DAction::checkText(text.c_str(), text.size());
        EXPECT_EQ(passes, leaf || std::string(value) == "LOD") << errGetLongError();
        if (askCoin) {
          const std::string failingPast =
              "#Inventor V2.1 ascii\n" + name + " { " + part + " " + value + " { } foo 1 }\n";
          EXPECT_EQ(sgtest::coinReadsCleanly(text), passes) << "plain Coin";
          if (passes) {
            const std::string said = "the part " + part + " of a " + name + " takes a " +
                                     type.getName().getString() + ", not the " + value + " it holds";
            const bool coinCrashes = !sgtest::coinReadsCleanly(failingPast);
            EXPECT_TRUE(sgtest::runsCleanly([&] {
              if (readTriangles(failingPast) != -1) _exit(2);
              if (coinCrashes != (std::string(errGetLongError()).find(said) != std::string::npos)) _exit(5);
            })) << "the import, failing past the part";
            separatorKitTops += coinCrashes ? 1 : 0;
          }
        }
        ++(passes ? read : refused);
        if (passes) continue;
        EXPECT_NE(std::string(errGetLongError())
                      .find("the part " + part + " of a " + name + " takes a " + type.getName().getString() +
                            ", not the " + value + " it holds"),
                  std::string::npos)
            << errGetLongError();
      }
    }
    instance->unref();
  }
  // Both outcomes occur among the kits Coin registers, and plain Coin
  // crashes on some kit's read failing past the part.
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
  EXPECT_GT(separatorKitTops, 0);
}

// Every way a node reaches a node kit's part as Coin reads it: Coin's read
// crashes on a part of a type the kit's catalogue does not allow, and the
// text check refuses exactly those scenes, naming the part.  A prototype's
// default reaches the part when Coin builds any instance, before the
// instance's own value replaces it.
// Coin also crashes copying an instance whose prototype's body starts
// with a node kit where a field of the instance is given through IS, in
// another prototype's body, whatever the part holds.
constexpr char kPartOfAnotherType[] = "the part topSeparator of a SeparatorKit takes a Separator";
constexpr char kDroppedName[] = "the name N refers to a node a node kit dropped";
constexpr char kEmptiedName[] = "the name N refers to a node inside the part topSeparator of a SeparatorKit";
constexpr char kKitRootCopied[] = "an instance of a prototype whose body starts with a node kit takes a field through IS";
struct KitPartRoad {
  const char* name;
  std::string text;
  bool coinCrashes;
  const char* reason = kPartOfAnotherType;
};

const std::string kKitProto = kVrml + "PROTO P [ field SFNode part NULL ] { SeparatorKit { topSeparator IS part } }\n";
std::string kitProtoWithDefault(const std::string& node) {
  return kVrml + "PROTO P [ field SFNode part " + node + " ] { SeparatorKit { topSeparator IS part } }\n";
}

class KitPartRoads : public ActionTest, public ::testing::WithParamInterface<KitPartRoad> {};

TEST_P(KitPartRoads, AreRefusedWhereCoinsReadCrashes) {
  const std::string& text = GetParam().text;
  sgbridgeInitCoin();
  const bool read = sgtest::coinReadsCleanly(text);
  EXPECT_EQ(!read, GetParam().coinCrashes) << "plain Coin";
  errSetStrError("");
  EXPECT_EQ(SoToJ3DAction::checkText(text.data(), text.size()), !GetParam().coinCrashes) << errGetLongError();
  if (GetParam().coinCrashes) {
    EXPECT_NE(std::string(errGetLongError()).find(GetParam().reason), std::string::npos)
        << errGetLongError();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, KitPartRoads,
    ::testing::Values(
        KitPartRoad{"Literal", kIv + "SeparatorKit { topSeparator Cube { } }", true},
        KitPartRoad{"Def", kIv + "SeparatorKit { topSeparator DEF C Cube { } }", true},
        KitPartRoad{"Use", kIv + "DEF C Cube { } SeparatorKit { topSeparator USE C }", true},
        // A ROUTE finds a node by the name Coin gives it, bytes of 128 and
        // more made '_', the node named last winning.
        KitPartRoad{"RoutedFromTheNameCoinGivesADef",
                    kIv + "DEF K SeparatorKit { } DEF A_ SeparatorKit { } DEF A\x80 SeparatorKit { transform Transform { } }"
                          " ROUTE A_.transform TO K.topSeparator",
                    true},
        KitPartRoad{"RoutedFromANameALaterDefGivesAgain",
                    kIv + "DEF K SeparatorKit { } DEF A\x80 SeparatorKit { transform Transform { } } DEF A_ SeparatorKit { }"
                          " ROUTE A_.transform TO K.topSeparator",
                    false},
        KitPartRoad{"LiteralOfTheCataloguesType", kIv + "SeparatorKit { topSeparator Separator { } }", false},
        KitPartRoad{"LeafPartOfAnotherType", kIv + "CameraKit { transform Info { } }", false},
        KitPartRoad{"ListPartOfAnotherType", kIv + "SeparatorKit { childList Rotation { } }", false},
        KitPartRoad{"GroupInAPartHoldingOthers", kIv + "ShapeKit { shapeSeparator LOD { } }", false},
        KitPartRoad{"SeparatorOfADerivedTypeInATopSeparatorBeforeAFailingField",
                    kIv + "SeparatorKit { topSeparator Annotation { } foo 1 }", false},
        KitPartRoad{"DroppedPartUsedLater", kIv + "Separator { AppearanceKit { drawStyle DEF N Info { } } USE N }", true,
                    kDroppedName},
        KitPartRoad{"NodeInsideADroppedPartUsedLater",
                    kIv + "Separator { SeparatorKit { childList Separator { DEF N Cube { } } } USE N }", true,
                    kDroppedName},
        KitPartRoad{"DroppedPartConnected",
                    kIv + "Separator { SeparatorKit { transform DEF N Translation { } }"
                          " Translation { translation 0 0 0 = USE N.translation } }",
                    true, kDroppedName},
        // A ROUTE looks its ends up among the names of nodes still alive.
        KitPartRoad{"DroppedPartRouted",
                    kIv + "Separator { SeparatorKit { transform DEF N Translation { } } DEF M Translation { }"
                          " ROUTE N.translation TO M.translation }",
                    false},
        KitPartRoad{"DroppedPartNamedAgainBeforeItsUse",
                    kIv + "Separator { AppearanceKit { drawStyle DEF N Info { } } DEF N Info { } USE N }", false},
        KitPartRoad{"DroppedThroughAPrototypeUsedLater",
                    kVrml + "PROTO P [ field SFNode part NULL ] { SeparatorKit { transform IS part } }"
                            " P { part DEF X Box { } } Shape { geometry USE X }",
                    false},
        KitPartRoad{"DroppedPartNeverUsed", kIv + "Separator { AppearanceKit { drawStyle DEF N Info { } } Cube { } }",
                    false},
        KitPartRoad{"UsedNodeDroppedFromAPart", kIv + "Separator { DEF N Info { } AppearanceKit { drawStyle USE N } USE N }",
                    false},
        // A part that holds other parts keeps a node of its own type and
        // frees what is inside it.
        KitPartRoad{"NodeInsideAnEmptiedPartUsedLater",
                    kIv + "Separator { SeparatorKit { topSeparator Separator { DEF N Cube { } } } USE N }", true,
                    kEmptiedName},
        KitPartRoad{"NodeDeepInsideAnEmptiedPartUsedLater",
                    kIv + "Separator { ShapeKit { shapeSeparator Separator { Group { DEF N Cube { } } } } USE N }",
                    true, "the name N refers to a node inside the part shapeSeparator of a ShapeKit"},
        KitPartRoad{"NodeInsideALightKitsEmptiedPartUsedLater",
                    kIv + "Separator { LightKit { transformGroup TransformSeparator { DEF N Cube { } } } USE N }",
                    true, "the name N refers to a node inside the part transformGroup of a LightKit"},
        KitPartRoad{"NodeInsideAnEmptiedPartConnected",
                    kIv + "Separator { SeparatorKit { topSeparator Separator { DEF N Translation { } } }"
                          " Translation { translation 0 0 0 = USE N.translation } }",
                    true, kEmptiedName},
        KitPartRoad{"EmptiedPartItselfUsedLater",
                    kIv + "Separator { SeparatorKit { topSeparator DEF N Separator { Cube { } } } USE N }", false},
        KitPartRoad{"NodeInsideALeafPartUsedLater",
                    kIv + "Separator { WrapperKit { contents Separator { DEF N Cube { } } } USE N }", false},
        KitPartRoad{"NodeInsideAnEmptiedPartNamedAgainBeforeItsUse",
                    kIv + "Separator { SeparatorKit { topSeparator Separator { DEF N Cube { } } } DEF N Cube { } USE N }",
                    false},
        KitPartRoad{"NodeInsideAnEmptiedPartUsedThereBeforeItIsEmptied",
                    kIv + "Separator { SeparatorKit { topSeparator Separator { DEF N Cube { } USE N } } }", false},
        KitPartRoad{"NodeUsedInsideAnEmptiedPart",
                    kIv + "Separator { DEF N Cube { } SeparatorKit { topSeparator Separator { USE N } } USE N }", false},
        KitPartRoad{"IsFromTheDefault", kitProtoWithDefault("Cube { }") + "P { }", true},
        KitPartRoad{"IsFromAnExposedFieldsDefault",
                    kVrml + "PROTO P [ exposedField SFNode part Box { } ] { SeparatorKit { topSeparator IS part } }"
                            " P { }",
                    true},
        KitPartRoad{"IsFromAUsedDefault",
                    kVrml + "DEF B Box { } PROTO P [ field SFNode part USE B ] { SeparatorKit { topSeparator IS part } }"
                            " P { }",
                    true},
        KitPartRoad{"IsFromADefaultTheInstanceReplaces", kitProtoWithDefault("Box { }") + "P { part Separator { } }",
                    true},
        KitPartRoad{"IsFromADefaultNoInstanceBuilds", kitProtoWithDefault("Box { }"), false},
        KitPartRoad{"IsFromADefaultOfTheCataloguesType", kitProtoWithDefault("Separator { }") + "P { }", false},
        KitPartRoad{"IsFromTheInstancesValue", kKitProto + "P { part Cube { } }", true},
        KitPartRoad{"IsFromTheInstancesDef", kKitProto + "P { part DEF X Box { } }", true},
        KitPartRoad{"IsFromTheInstancesUse", kKitProto + "DEF X Box { } P { part USE X }", true},
        KitPartRoad{"IsFromTheInstancesValueOfTheCataloguesType", kKitProto + "P { part Separator { } }", false},
        KitPartRoad{"IsThroughANestedPrototype",
                    kKitProto + "PROTO Q [ field SFNode outer NULL ] { Group { children P { part IS outer } } }"
                                " Q { outer Cube { } }",
                    true, kKitRootCopied},
        KitPartRoad{"IsThroughANestedPrototypesDefault",
                    kKitProto + "PROTO Q [ field SFNode outer Box { } ] { Group { children P { part IS outer } } }"
                                " Q { }",
                    true, kKitRootCopied},
        KitPartRoad{"IsFromAnInstanceInsideABody", kitProtoWithDefault("Box { }") + "PROTO Q [ ] { P { } }", true},
        KitPartRoad{"KitRootedInstanceGivenAFieldThroughIs",
                    kVrml + "PROTO P [ field SFVec3f v 0 0 0 ] { SeparatorKit { } }"
                            " PROTO Q [ field SFVec3f o 0 0 0 ] { P { v IS o } } Q { }",
                    true, kKitRootCopied},
        KitPartRoad{"KitRootedInstanceGivenAPartOfTheCataloguesTypeThroughIs",
                    kKitProto + "PROTO Q [ field SFNode outer NULL ] { P { part IS outer } } Q { outer Separator { } }",
                    true, kKitRootCopied},
        KitPartRoad{"KitRootedThroughAnInnerPrototype",
                    kVrml + "PROTO P0 [ ] { DEF K SeparatorKit { } } PROTO P [ field SFVec3f v 0 0 0 ] { P0 { } }"
                            " PROTO Q [ field SFVec3f o 0 0 0 ] { P { v IS o } } Q { }",
                    true, kKitRootCopied},
        KitPartRoad{"KitRootedInstanceGivenAFieldThroughIsInABodyNoInstanceBuilds",
                    kKitProto + "PROTO Q [ field SFNode outer NULL ] { P { part IS outer } }", false},
        KitPartRoad{"KitBelowTheBodysRoot",
                    kVrml + "PROTO P [ field SFNode part NULL ] { Group { children SeparatorKit { topSeparator IS part } } }"
                            " PROTO Q [ field SFNode outer NULL ] { P { part IS outer } } Q { }",
                    false},
        KitPartRoad{"KitAfterTheBodysRoot",
                    kVrml + "PROTO P [ field SFNode part NULL ] { Group { } SeparatorKit { topSeparator IS part } }"
                            " PROTO Q [ field SFNode outer NULL ] { P { part IS outer } } Q { }",
                    false},
        KitPartRoad{"KitRootedInstanceGivenAValueInABody",
                    kKitProto + "PROTO Q [ ] { P { part Separator { } } } Q { }", false},
        KitPartRoad{"Route",
                    kIv + "DEF K SeparatorKit { } DEF A ShapeKit { shape Cube { } } ROUTE A.shape TO K.topSeparator",
                    true},
        KitPartRoad{"RouteIntoALeafPart",
                    kIv + "DEF K SeparatorKit { } DEF A ShapeKit { shape Cube { } } ROUTE A.shape TO K.transform",
                    false},
        KitPartRoad{"RouteOfTheCataloguesType",
                    kIv + "DEF K SeparatorKit { } DEF A SeparatorKit { topSeparator Separator { } }"
                          " ROUTE A.topSeparator TO K.topSeparator",
                    false},
        KitPartRoad{"RouteFromAListOfNodes",
                    kIv + "DEF K AppearanceKit { } DEF F FragmentShader { parameter [ Cube { } ] }"
                          " ROUTE F.parameter TO K.complexity",
                    false},
        KitPartRoad{"RouteFromAPartGivenNoNode",
                    kIv + "DEF K SeparatorKit { } DEF A SeparatorKit { } Cube { } ROUTE A.topSeparator TO K.transform",
                    false},
        // Some kits make parts as they are made: a ShapeKit its Cube, a
        // camera or light kit its camera or light and transform group.
        // A ROUTE or a connection from one hands that node on.
        KitPartRoad{"RouteFromAPartTheKitMakes",
                    kIv + "DEF K SeparatorKit { } DEF A ShapeKit { } ROUTE A.shape TO K.topSeparator", true,
                    "the part topSeparator of a SeparatorKit takes a Separator, not the Cube"},
        KitPartRoad{"RouteFromACameraKitsCamera",
                    kIv + "DEF K SeparatorKit { } DEF A CameraKit { } ROUTE A.camera TO K.topSeparator", true,
                    "not the PerspectiveCamera"},
        KitPartRoad{"RouteFromALightKitsTransformGroup",
                    kIv + "DEF K SeparatorKit { } DEF A LightKit { } ROUTE A.transformGroup TO K.topSeparator", true,
                    "not the TransformSeparator"},
        // A node the kit drops from the part leaves it empty.
        KitPartRoad{"RouteFromAMadePartThatDroppedTheTextsNode",
                    kIv + "DEF K SeparatorKit { } DEF A ShapeKit { shape Separator { } }"
                          " ROUTE A.shape TO K.topSeparator",
                    false},
        // A group of another type, which the kit drops where the text
        // writes it in the part, crashes it handed on by a ROUTE.
        KitPartRoad{"RouteOfAGroupOfAnotherType",
                    kIv + "DEF K SeparatorKit { } DEF A CameraKit { transformGroup TransformSeparator { } }"
                          " ROUTE A.transformGroup TO K.topSeparator",
                    true, "not the TransformSeparator"},
        KitPartRoad{"ConnectionOfAGroupOfAnotherType",
                    kIv + "DEF A LightKit { } SeparatorKit { topSeparator = USE A.transformGroup }", true,
                    "not the TransformSeparator"},
        KitPartRoad{"RouteFromAMadePartIntoALeafPart",
                    kIv + "DEF K SeparatorKit { } DEF A ShapeKit { } ROUTE A.shape TO K.transform", false},
        KitPartRoad{"RouteFromAMadePartOfTheCataloguesType",
                    kIv + "DEF K SeparatorKit { } DEF A ShapeKit { } ROUTE A.shapeSeparator TO K.topSeparator", false},
        KitPartRoad{"RouteFromAMadePartTheTextReplaces",
                    kIv + "DEF K SeparatorKit { } DEF A ShapeKit { shape Sphere { } } ROUTE A.shape TO K.topSeparator",
                    true, "not the Sphere"},
        KitPartRoad{"ConnectionFromAPartTheKitMakes",
                    kIv + "DEF A ShapeKit { } SeparatorKit { topSeparator = USE A.shape }", true, "not the Cube"},
        KitPartRoad{"Connection", kIv + "DEF A ShapeKit { shape Cube { } } SeparatorKit { topSeparator = USE A.shape }",
                    true},
        KitPartRoad{"ConnectionOfTheCataloguesType",
                    kIv + "DEF A SeparatorKit { topSeparator Separator { } }"
                          " SeparatorKit { topSeparator = USE A.topSeparator }",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// A separator kit's topSeparator given a group of another type, kit kinds
// by group kinds, the kit alone or beside a cube, written in place or
// used, its read ending or failing past the part: where plain Coin reads
// the scene without crashing (in a child), the import's read converts
// Coin's own triangles, or refuses where Coin's read fails; where plain
// Coin crashes (the read failing past the part), the import's read runs
// cleanly and refuses, naming the part.
TEST_F(ActionTest, SeparatorKitTopsHoldingGroupsAreReadAsCoinReadsThem) {
  sgbridgeInitCoin();
  int crashes = 0, converted = 0;
  for (const char* kit : {"SeparatorKit", "ShapeKit", "WrapperKit"})
    for (const char* group : {"Group", "LOD", "Switch", "TransformSeparator"})
      for (const bool beside : {false, true})
        for (const bool used : {false, true})
          for (const bool failing : {false, true}) {
            const std::string value = used ? std::string("USE G") : std::string(group) + " { }";
            const std::string text = kIv + (beside ? "Separator { Translation { translation 5 0 0 } Cube { } }\n" : "") +
                                     (used ? std::string("DEF G ") + group + " { }\n" : "") + kit +
                                     " { topSeparator " + value + (failing ? " renderCaching" : "") + " }\n";
            SCOPED_TRACE(text);
            const bool coinReads = sgtest::coinReadsCleanly(text);
            if (!coinReads) {
              ++crashes;
              const std::string said = std::string("the part topSeparator of a ") + kit +
                                       " takes a Separator, not the " + group + " it holds";
              EXPECT_TRUE(sgtest::runsCleanly([&] {
                if (readTriangles(text) != -1) _exit(2);
                if (std::string(errGetLongError()).find(said) == std::string::npos) _exit(5);
              })) << "the import";
              continue;
            }
            int coinTriangles = -1;
            {
              sgtest::CoinScene coin(text);
              if (coin.root()) coinTriangles = int(sgtest::coinTriangles(coin.root()).size());
            }
            EXPECT_EQ(readTriangles(text), coinTriangles) << errGetLongError();
            converted += coinTriangles > 0 ? 1 : 0;
          }
  // Plain Coin crashes on some forms and draws others.
  EXPECT_GT(crashes, 0);
  EXPECT_GT(converted, 0);
}

// An AsciiText Coin lays out line by line: a line given a width above 0
// whose bytes Coin's UTF-8 decoder refuses crashes its text generation.
// Plain Coin's traversal, in a child, crashes exactly where the import
// refuses; every other text reads and converts.
struct TextForm {
  const char* name;
  std::string text;
  bool coinCrashes;
};

const std::string kVrml1 = "#VRML V1.0 ascii\n";
std::string asciiText(const std::string& header, const std::string& fields) {
  return header + "Separator { AsciiText { " + fields + " } Cube { } }";
}

// Whether plain Coin's traversal of a scene for its triangles, in a child,
// runs to its end.
bool coinTraversalSurvives(const std::string& text) {
  return sgtest::runsCleanly([&] {
    SoInput input;
    input.setBuffer(text.data(), text.size());
    SoSeparator* root = SoDB::readAll(&input);
    if (!root) std::exit(2);
    root->ref();
    SoCallbackAction action;
    action.addTriangleCallback(
        SoShape::getClassTypeId(),
        [](void*, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*, const SoPrimitiveVertex*) {},
        nullptr);
    action.apply(root);
    root->unref();
  });
}

class TextForms : public ActionTest, public ::testing::WithParamInterface<TextForm> {};

TEST_P(TextForms, AreRefusedWhereCoinsTextGenerationCrashes) {
  const std::string& text = GetParam().text;
  sgbridgeInitCoin();
  const bool drawn = coinTraversalSurvives(text);
  EXPECT_EQ(!drawn, GetParam().coinCrashes) << "plain Coin";
  if (GetParam().coinCrashes) {
    ASSERT_TRUE(sgtest::runsCleanly([&] { importText(text); })) << "the import crashed";
  }
  errSetStrError("");
  // Coin stretches a line whose glyphs it draws empty (a surrogate's) by
  // a float division by 0: the import runs without traps, as kyrel does.
  const int traps = fegetexcept();
  fedisableexcept(FE_ALL_EXCEPT);
  const bool imported = importText(text);
  feenableexcept(traps);
  EXPECT_EQ(imported, !GetParam().coinCrashes) << errGetLongError();
  if (GetParam().coinCrashes) {
    EXPECT_NE(std::string(errGetLongError()).find("an AsciiText gives line"), std::string::npos) << errGetLongError();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextForms,
    ::testing::Values(
        TextForm{"InvalidByteWithAWidth", asciiText(kIv, "string \"ab\xff" "cd\" width 3"), true},
        TextForm{"LoneContinuationByteWithAWidth", asciiText(kIv, "string \"ab\x80" "cd\" width 3"), true},
        TextForm{"CutSequenceWithAWidth", asciiText(kIv, "string \"ab\xc3\" width 3"), true},
        TextForm{"CutThreeByteSequenceWithAWidth", asciiText(kIv, "string \"\xe2\x82\" width 3"), true},
        TextForm{"Vrml1WithAWidth", asciiText(kVrml1, "string \"ab\xff" "cd\" width 100"), true},
        TextForm{"SecondLinesWidth", asciiText(kIv, "string [ \"ok\", \"ab\xc3\" ] width [ 0, 3 ]"), true},
        // Kept: no width for the line, none above 0, an empty line, bytes
        // Coin's decoder takes (overlong forms and surrogates included).
        TextForm{"InvalidByteWithoutAWidth", asciiText(kIv, "string \"ab\xff" "cd\""), false},
        TextForm{"InvalidByteWithAZeroWidth", asciiText(kIv, "string \"ab\xff" "cd\" width 0"), false},
        TextForm{"InvalidByteWithANegativeWidth", asciiText(kIv, "string [ \"ok\", \"ab\xc3\" ] width [ 0, -3 ]"),
                 false},
        TextForm{"WidthForAnotherLine", asciiText(kIv, "string [ \"ok\", \"ab\xc3\" ] width [ 3 ]"), false},
        TextForm{"EmptyLineWithAWidth", asciiText(kIv, "string \"\" width 3"), false},
        TextForm{"ValidUtf8WithAWidth", asciiText(kIv, "string \"\xc3\xa9t\xc3\xa9\" width 3"), false},
        TextForm{"OverlongFormWithAWidth", asciiText(kIv, "string \"\xc0\xaf\" width 3"), false},
        TextForm{"SurrogateWithAWidth", asciiText(kIv, "string \"\xed\xa0\x80\" width 3"), false},
        TextForm{"PastTheLastCodePointWithAWidth", asciiText(kIv, "string \"\xf4\x90\x80\x80\" width 3"), false},
        TextForm{"Text3", kIv + "Separator { Text3 { string \"ab\xff" "cd\" parts ALL } Cube { } }", false},
        TextForm{"VrmlText",
                 kVrml + "Shape { geometry Text { string \"ab\xff" "cd\" length 3 maxExtent 2 } }"
                         " Shape { geometry Box { } }",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// A binding per part or per face indexed, of colours or of the normals
// the state holds, makes Coin's generation of an indexed strip set read
// the shape's own index list of that kind: with none (empty, or opening
// with -1) it reads through a null list.  Plain Coin's traversal runs in a
// child; the import refuses exactly the strip sets it crashes on, naming
// the binding and the list, and reads a face set (its own road) whatever
// its binding.
struct BindingForm {
  const char* name;
  std::string text;
  bool coinCrashes;
  const char* reason;  // in the last error when refused; empty: imported
};

std::string threeCorners(const std::string& binding, const std::string& shape) {
  return kIv + "Separator { Material { diffuseColor [1 0 0, 0 1 0] } Coordinate3 { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] } " +
         binding + " " + shape + " }";
}

class BindingForms : public ActionTest, public ::testing::WithParamInterface<BindingForm> {};

TEST_P(BindingForms, AreRefusedWhereCoinsStripGenerationCrashes) {
  const std::string& text = GetParam().text;
  sgbridgeInitCoin();
  const bool drawn = coinTraversalSurvives(text);
  EXPECT_EQ(!drawn, GetParam().coinCrashes) << "plain Coin";
  ASSERT_TRUE(sgtest::runsCleanly([&] { importText(text); })) << "the import crashed";
  errSetStrError("");
  const bool refused = *GetParam().reason != '\0';
  EXPECT_EQ(importText(text), !refused) << errGetLongError();
  if (refused) {
    EXPECT_TRUE(scene().empty());
    EXPECT_NE(std::string(errGetLongError()).find(GetParam().reason), std::string::npos) << errGetLongError();
  } else {
    EXPECT_FALSE(scene().empty());
  }
}

const char kTwoStrips[] = "IndexedTriangleStripSet { coordIndex [0, 1, 2, -1, 1, 3, 2, -1]";
const std::string kStrips = std::string(kTwoStrips) + " }";

INSTANTIATE_TEST_SUITE_P(
    Bindings, BindingForms,
    ::testing::Values(
        BindingForm{"ColoursPerPartIndexedWithNoList",
                    threeCorners("MaterialBinding { value PER_PART_INDEXED }", kStrips), true,
                    "the IndexedTriangleStripSet node: its colours are bound PER_PART_INDEXED and it has no "
                    "materialIndex"},
        BindingForm{"ColoursPerFaceIndexedWithAnEmptyList",
                    threeCorners("MaterialBinding { value PER_FACE_INDEXED }",
                                 std::string(kTwoStrips) + " materialIndex [ ] }"),
                    true, "its colours are bound PER_FACE_INDEXED and it has no materialIndex"},
        BindingForm{"ColoursPerFaceIndexedWithAListOpeningWithMinusOne",
                    threeCorners("MaterialBinding { value PER_FACE_INDEXED }",
                                 std::string(kTwoStrips) + " materialIndex [ -1, 0 ] }"),
                    true, "its colours are bound PER_FACE_INDEXED and it has no materialIndex"},
        BindingForm{"VertexPropertyColoursPerPartIndexedWithNoList",
                    threeCorners("", "IndexedTriangleStripSet { coordIndex [0, 1, 2, -1] vertexProperty VertexProperty {"
                                     " vertex [0 0 0, 1 0 0, 0 1 0] orderedRGBA [0xff0000ff, 0x0000ffff]"
                                     " materialBinding PER_PART_INDEXED } }"),
                    true, "its colours are bound PER_PART_INDEXED and it has no materialIndex"},
        BindingForm{"NormalsPerFaceIndexedWithNoList",
                    threeCorners("Normal { vector [0 0 1, 0 0 1] } NormalBinding { value PER_FACE_INDEXED }", kStrips),
                    true, "its normals are bound PER_FACE_INDEXED and it has no normalIndex"},
        // Read as before: lists given (one shorter than the faces
        // too), a binding per vertex through the coordinate indices,
        // normals the library makes itself, a vertex property binding
        // colours it does not hold, and face sets.
        BindingForm{"ColoursPerFaceIndexedWithAList",
                    threeCorners("MaterialBinding { value PER_FACE_INDEXED }",
                                 std::string(kTwoStrips) + " materialIndex [ 1, 0 ] }"),
                    false, ""},
        BindingForm{"ColoursPerPartIndexedWithAShortList",
                    threeCorners("MaterialBinding { value PER_PART_INDEXED }",
                                 std::string(kTwoStrips) + " materialIndex [ 0, -1 ] }"),
                    false, ""},
        BindingForm{"ColoursPerVertexIndexedThroughTheCoordinates",
                    threeCorners("MaterialBinding { value PER_VERTEX_INDEXED }", kStrips), false, ""},
        BindingForm{"NormalsPerPartIndexedMadeByCoin",
                    threeCorners("NormalBinding { value PER_PART_INDEXED }", kStrips), false, ""},
        BindingForm{"VertexPropertyBindingWithoutColours",
                    threeCorners("", "IndexedTriangleStripSet { coordIndex [0, 1, 2, -1] vertexProperty VertexProperty {"
                                     " materialBinding PER_PART_INDEXED } }"),
                    false, ""},
        BindingForm{"FaceSetColoursPerFaceIndexedWithNoList",
                    threeCorners("MaterialBinding { value PER_FACE_INDEXED }",
                                 "IndexedFaceSet { coordIndex [0, 1, 2, -1, 1, 3, 2, -1] }"),
                    true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class HostileGraphs : public ActionTest, public ::testing::WithParamInterface<HostileGraph> {};

TEST_P(HostileGraphs, ImportWhatIsValidOrAreRefused) {
  // A scene the checks refuse may crash Coin: imported in a child first.
  if (!GetParam().accepted) {
    ASSERT_TRUE(sgtest::runsCleanly([&] { importText(GetParam().text); })) << "the import crashed";
  }
  errSetStrError("");
  EXPECT_EQ(importText(GetParam().text), GetParam().accepted);
  if (GetParam().accepted) EXPECT_EQ(int(scene().size()), GetParam().objects) << errGetLongError();
  else EXPECT_TRUE(scene().empty());
  if (!GetParam().accepted) {
    EXPECT_NE(std::string(errGetLongError()).find(GetParam().reason), std::string::npos) << errGetLongError();
  }
  for (REP3D* r : leaves(scene())) EXPECT_TRUE(indicesInRange(r));
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileGraphs,
    ::testing::Values(
        HostileGraph{"IndexFarPastTheEnd",
                     kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0] }"
                           " IndexedFaceSet { coordIndex [0, 1, 99999, -1, 0, 1, 2, -1] } }",
                     true, 1},
        HostileGraph{"IndexMinusFive",
                     kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0] }"
                            " IndexedFaceSet { coordIndex [0, -5, 2] } IndexedLineSet { coordIndex [0, -5, 1, -1, 1, 2] } }",
                     true, 1},
        HostileGraph{"TooFewKnots",
                     kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] }"
                           " NurbsCurve { numControlPoints 4 knotVector [0 0 1 1] }"
                           " NurbsSurface { numUControlPoints 2 numVControlPoints 2 uKnotVector [0 1]"
                           "   vKnotVector [0 0 1 1] } }",
                     true, 0},
        HostileGraph{"NumVerticesPastTheEnd",
                     kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0] }"
                           " FaceSet { numVertices [3, 40] } LineSet { numVertices [2, 400] } }",
                     true, 2},
        HostileGraph{"ControlPointsPastTheCoordinates",
                     kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0] }"
                           " NurbsCurve { numControlPoints 4 knotVector [0 0 0 0 1 1 1 1] }"
                           " IndexedNurbsCurve { numControlPoints 2 coordIndex [0, 7] knotVector [0 0 1 1] }"
                           " NurbsSurface { numUControlPoints 100000 numVControlPoints 100000"
                           "   uKnotVector [0 0 1 1] vKnotVector [0 0 1 1] } }",
                     true, 0},
        HostileGraph{"DegreeSevenCurve",
                     kIv + "Separator { Coordinate3 { point [0 0 0, 1 1 0, 2 0 0, 3 1 0, 4 0 0, 5 1 0, 6 0 0, 7 1 0] }"
                           " NurbsCurve { numControlPoints 8 knotVector [0 0 0 0 0 0 0 0 1 1 1 1 1 1 1 1] } }",
                     true, 1},
        HostileGraph{"GeneratedShapesPastTheCoordinates",
                     kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] }"
                           " IndexedTriangleStripSet { coordIndex [0, 1, 99999, 2, -1, 0, -7, 1] }"
                           " TriangleStripSet { numVertices [40] } QuadMesh { verticesPerRow 100 verticesPerColumn 100 }"
                           " IndexedTriangleStripSet { coordIndex [0, 1, 2] normalIndex [0, 5000, 1] } }",
                     true, 0},
        // Coin's generation of a strip of fewer than three vertices never
        // ends, nor does it of a -1 count (the rest, here one) beside
        // others: such sets keep their other strips, and those without
        // one add nothing.
        HostileGraph{"StripsOfFewerThanThreeVertices",
                     kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0, 1 1 0] }"
                           " TriangleStripSet { numVertices [1] } TriangleStripSet { numVertices [2] }"
                           " TriangleStripSet { numVertices [3, -1] } TriangleStripSet { numVertices [0, 4] }"
                           " TriangleStripSet { numVertices [4, 0] } TriangleStripSet { numVertices [4] } }",
                     true, 4},
        HostileGraph{"RestOfTheCoordinatesBesideAnotherStrip",
                     kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0, 1 1 0, 2 0 0, 2 1 0, 3 0 0] }"
                           " TriangleStripSet { numVertices [3, -1] } }",
                     true, 1},
        HostileGraph{"VrmlLinesPastTheCoordinates",
                     kVrml + "Shape { geometry IndexedLineSet { coord Coordinate { point [0 0 0, 1 0 0] }"
                             " coordIndex [0 1 -1 0 99999 -1 -3 1] } }",
                     true, 0},
        HostileGraph{"ZeroRadiusCone", kIv + "Separator { Cone { bottomRadius 0 } Cylinder { radius 0 } }", true, 0},
        // Coin draws these (a disc, a shape turned about its base): kept.
        HostileGraph{"FlatAndNegativeRounds",
                     kIv + "Separator { Cone { height 0 } Cone { bottomRadius -1 height -1 } Cylinder { height 0 }"
                           " Cylinder { radius -1 height -2 } Sphere { radius -1 } }",
                     true, 5},
        HostileGraph{"UseInsideItsOwnDef", kIv + "Separator { DEF A Separator { Cube {} USE A } }", false, 0,
                     "USE A inside its own DEF, a node that would hold itself (line 2)"},
        HostileGraph{"UseOfAnOpenDefAtTheEnd", "#Inventor V2.0 ascii\nDEF Blade Separator{Separator{USE Blade\n",
                     false, 0, "USE Blade inside its own DEF"},
        HostileGraph{"UseOfItselfInItsOwnField", kVrml + "DEF N0 PointSet { coord USE N0 }", false, 0,
                     "USE N0 inside its own DEF, a node that would hold itself (line 2)"},
        // A node kit's part holds a node of its catalogue's type (Coin
        // crashes reading another): a record or a USE of one.
        HostileGraph{"KitPartOfAnotherType", kIv + "SeparatorKit { topSeparator Cube { } }", false, 0,
                     "the part topSeparator of a SeparatorKit takes a Separator, not the Cube it holds (line 2)"},
        HostileGraph{"ShapeKitPartOfAnotherType", kIv + "ShapeKit { topSeparator DEF S IndexedFaceSet { } }", false,
                     0, "the part topSeparator of a ShapeKit takes a Separator, not the IndexedFaceSet it holds"},
        HostileGraph{"KitLeafPartUsingANodeOfAnotherTypeIsDropped",
                     kIv + "Separator { DEF N0 Info { } AppearanceKit { drawStyle USE N0 } Cube { } }", true, 1},
        HostileGraph{"KitPartOfADerivedType", kIv + "ShapeKit { shape Sphere { } }", true, 1},
        // Fields the traversal casts to one type, in text and through a
        // prototype's interface.
        HostileGraph{"TextFontStyleOfAnotherType", kVrml + "Shape { geometry Text { string \"a\" fontStyle Box { } } }",
                     false, 0, "the field fontStyle of a VRMLText takes a VRMLFontStyle, not the VRMLBox it holds"},
        HostileGraph{"FontStyleOfAnotherTypeThroughAPrototype",
                     kVrml + "PROTO P [ field SFNode f NULL ] { Shape { geometry Text { string \"a\" fontStyle IS f } } }"
                             " P { f Box { } }",
                     false, 0, "the field fontStyle of a VRMLText takes a VRMLFontStyle, not the VRMLBox it holds"},
        HostileGraph{"ShapeAppearanceOfAnotherType",
                     kVrml + "Shape { appearance Box { } } Shape { geometry Box { } }", false, 0,
                     "a Shape's appearance holds a Box, which does not stand as an appearance (line 2)"},
        // A geometry's other node fields of another type: the import passes
        // the node over where it converts the shape itself, and gives no
        // geometry for a vertex shape whose triangles Coin makes from it
        // (Coin then runs the node's own action in the shape's state: a
        // one-point Coordinate3 makes it read past the point).
        HostileGraph{"CoordOfAnotherType", kVrml + "Shape { geometry PointSet { coord Normal { } } }", true, 0},
        HostileGraph{"VertexPropertyOfAnotherType", kIv + "FaceSet { vertexProperty Info { } }", true, 0},
        HostileGraph{"FaceCoordsOfAnotherTypePassedOver",
                     kVrml + "Shape { geometry IndexedFaceSet { coord Normal { vector [ 0 0 0, 1 0 0, 0 1 0 ] }"
                             " coordIndex [ 0 1 2 ] } } Shape { geometry Box { } }",
                     true, 1},
        HostileGraph{"StripVertexPropertyOfAnotherTypeGivesNoGeometry",
                     kIv + "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }"
                           " TriangleStripSet { numVertices 4 vertexProperty Coordinate3 { point [ 0 0 0 ] } } Cube { }",
                     true, 1},
        HostileGraph{"ImageScaledToAnotherSize",
                     kIv + "Separator { Image { width 4 height 4 image 2 2 3 0xff0000 0xff0000 0xff0000 0xff0000 } "
                           "Cube { } }",
                     true, 1},
        // Its own size given scales it too (GLU, with no context, divides by zero).
        HostileGraph{"ImageGivenItsOwnHeight",
                     kIv + "Separator { Image { height 1 image 1 1 4 0xffffffff } Cube { } }", true, 1},
        HostileGraph{"ImageGivenItsOwnSize",
                     kIv + "Separator { Image { width 2 height 2 image 2 2 1 0xff 0xff 0xff 0xff } Cube { } }", true,
                     1},
        // Coin keeps a size given as a short: one that comes to 0 or less
        // stops its scaling before the graphics library asks for a
        // context, and Coin draws the quad (65536 is 0: a quad of no area);
        // one whose scaled picture's byte count comes out negative throws
        // out of Coin's traversal.
        HostileGraph{"ImageWidthCoinTakesForMinusOneIsDrawn",
                     kIv + "Separator { Image { width 2147483647 image 1 1 1 0xff } }", true, 1},
        HostileGraph{"ImageHeightCoinTakesForMinusOneIsDrawn",
                     kIv + "Separator { Image { width 1 height 65535 image 2 2 1 0xff 0xff 0xff 0xff } }", true, 1},
        HostileGraph{"ImageWidthCoinTakesForANegativeBufferGivesNoGeometry",
                     kIv + "Separator { Image { width 32768 image 3 1 1 0xff 0xff 0xff } Cube { } }", true, 1},
        HostileGraph{"UseOfARedefinedNameIsNoCycle",
                     kIv + "Separator { DEF A Cube {} DEF B Separator { USE A } DEF A Separator { USE B } }", true, 3},
        HostileGraph{"UseAfterItsDefClosed", kIv + "Separator { DEF A Separator { Cube {} } USE A }", true, 2},
        HostileGraph{"BracesInStringsAndCommentsDoNotNest",
                     kIv + "Separator { Info { string \"{{{ \\\" [[[\" } # }}}}\n Cube {} }", true, 1},
        // A string field's unquoted value runs to the next white space, a
        // quote or '#' in it included: what follows on the line is read.
        HostileGraph{"QuoteInsideAnUnquotedStringHidesNothing",
                     kIv + "Separator { Info { string a\" } " + nested(1100).substr(kIv.size()) +
                         " Info { string b\" } }",
                     false, 0, "nested more than 1024 deep"},
        HostileGraph{"HashInsideAnUnquotedStringHidesNothing",
                     kIv + "Separator { Info { string a# } " + nested(1100).substr(kIv.size()) + " }", false, 0,
                     "nested more than 1024 deep"},
        // A backslash escapes a quote alone: the brackets are the string's.
        HostileGraph{"BackslashBeforeABackslashEscapesNothing",
                     kIv + "Separator { Info { string \"x\\\\\" " + std::string(6000, '[') + " \" } Cube {} }", true,
                     1},
        HostileGraph{"FortyDoublingLevels", doublingLevels(40), false, 0, "visit more than 1000000 nodes"},
        HostileGraph{"NestedTooDeep", nested(SoToJ3DAction::kMaxGraphDepth + 5), false, 0,
                     "groups nest deeper than 256 levels"},
        HostileGraph{"NestedWithinTheLimit", nested(100), true, 1},
        // Groups are counted, not the shape at the bottom.
        HostileGraph{"NestedAtTheLimit", nested(SoToJ3DAction::kMaxGraphDepth), true, 1},
        HostileGraph{"NestedOnePastTheLimit", nested(SoToJ3DAction::kMaxGraphDepth + 1), false, 0,
                     "groups nest deeper than 256 levels"},
        HostileGraph{"VrmlGroupsAtTheGraphLimitPassTheText", nestedVrml(SoToJ3DAction::kMaxGraphDepth - 3), true, 1},
        HostileGraph{"NestedPastWhatCoinCanRead", nestedVrml(6000), false, 0, "nested more than 1024 deep"},
        HostileGraph{"LongIdentifier", kIv + "DEF " + std::string(SoToJ3DAction::kMaxTokenBytes + 1, 'a') + " Cube {}",
                     false, 0, "a name or number of more than 1024 bytes"},
        HostileGraph{"IdentifierAtTheLimit", kIv + "DEF " + std::string(SoToJ3DAction::kMaxTokenBytes, 'a') + " Cube {}",
                     true, 1},
        HostileGraph{"LongString",
                     kIv + "Info { string \"" + std::string(SoToJ3DAction::kMaxStringBytes + 1, 'a') + "\" }", false,
                     0, "a quoted string of more than 32768 bytes"},
        HostileGraph{"TextOfTooManyLetters", textOfLetters(70, 30000), false, 0,
                     "the Text3 node takes the triangles generated for the scene past 2000000, the cap for "
                     "the whole scene"},
        HostileGraph{"ExtrusionOfTooManyTriangles", extrusion(1500), false, 0,
                     "the VRMLExtrusion node takes the triangles generated for the scene past 2000000, "
                     "the cap for the whole scene"},
        // Coin would read before an empty input's array when it frees the
        // engine, here behind a second engine.
        HostileGraph{"EngineWithAnEmptyInputBesideFullOnes",
                     kIv + "Separator { Rotation { rotation 0 0 1 0 = InterpolateRotation { input0 [] alpha 0.5 }"
                           " . output } Cube {} }",
                     false, 0, "an empty input beside inputs that hold values (InterpolateRotation's input input0)"},
        HostileGraph{"EngineFedByAnotherEngine",
                     kIv + "Separator { Translation { translation 0 0 0 = ComposeVec3f { x [] y 1 z 2"
                           " = Calculator { a 1 expression \"oa = a\" } . oa } . vector } Cube {} }",
                     false, 0, "(ComposeVec3f's input x)"},
        // Coin evaluates these and draws them: unset Concatenate inputs are
        // empty by design, an empty Calculator input reads as zero.
        HostileGraph{"ConcatenateOfTwoInputs",
                     kIv + "Separator { Coordinate3 { point = Concatenate { type \"MFVec3f\" input0 [0 0 0, 1 0 0]"
                           " input1 [0 1 0] } . output } IndexedFaceSet { coordIndex [0, 1, 2, -1] } }",
                     true, 1},
        HostileGraph{"CalculatorWithAnEmptyInput",
                     kIv + "Separator { Coordinate3 { point = Calculator { A [0 0 0, 1 0 0, 0 1 0] B []"
                           " expression \"oA = A + B\" } . oA } IndexedFaceSet { coordIndex [0, 1, 2, -1] } }",
                     true, 1},
        // Judged on what the input holds when Coin evaluates the engine:
        // an input connected as the file is read keeps its value until
        // what feeds it changes, and nothing here changes after the read
        // (Coin frees the second engine evaluating it with z empty).
        HostileGraph{"InputNotEmptiedByTheEngineBefore",
                     kIv + "Separator { Translation { translation 0 0 0 = ComposeVec3f { x 1 y 1 z 2"
                           " = DecomposeVec3f { vector [] } . z } . vector } Cube {} }",
                     true, 1},
        HostileGraph{"InputNotFilledByTheEngineBefore",
                     kIv + "Separator { Translation { translation 0 0 0 = ComposeVec3f { x 1 y 1 z []"
                           " = Calculator { a 2 expression \"oa = a\" } . oa } . vector } Cube {} }",
                     false, 0, "(ComposeVec3f's input z)"},
        // Each ROUTE here notifies one box: read however long the chain,
        // and round a loop once.
        HostileGraph{"RouteChain", routedBoxes(4097, false), true, 4097},
        HostileGraph{"ShortRouteLoop", routedBoxes(3, true), true, 3},
        HostileGraph{"LongRouteLoop", routedBoxes(300, true), true, 300},
        HostileGraph{"EngineWithEveryInputHeld",
                     kIv + "Separator { Rotation { rotation 0 0 1 0 = InterpolateRotation { alpha 0.5 } . output }"
                           " Cube {} }",
                     true, 1}),
    RowName());

// ---- Allocation failures ------------------------------------------------------------------

// Cylinders and cones stay out of this scene: the kernel's extrusion does
// not survive running out of memory yet (a group freed half-way when the
// window's list cannot shrink, a stamp reference lost by Copy_GEN3D).
TEST_F(ActionTest, AllocationFailureAnywhereChecksNothingIn) {
  CoinScene parsed(kIv +
                   "Separator { Material { diffuseColor 1 0 0 }"
                   " DEF Parts Separator { Cube {} Sphere {} Separator { Coordinate3 { point [0 0 0, 1 0 0,"
                   "  1 1 0, 0 1 0] } IndexedFaceSet { coordIndex [0, 1, 2, -1, 0, 2, 3] } LineSet {} } }"
                   " Coordinate3 { point [0 0 0, 1 1 0, 2 0 0, 3 1 0, 4 0 0] }"
                   " NurbsCurve { numControlPoints 4 knotVector [0 0 0 0 1 1 1 1] }"
                   " NurbsCurve { numControlPoints 5 knotVector [0 0 0 0 0 1 1 1 1 1] }"
                   " QuadMesh { verticesPerRow 2 verticesPerColumn 2 } }");
  ASSERT_TRUE(parsed.ok());
  const int tool = kyrelhost::registerTool("scene-import", "", nullptr);
  auto run = [&](long failFrom) {
    const auto outcome = kyrelhost::runTool(tool, [&] {
      SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
      geokernTestFailAllocFrom(failFrom);
      action.apply(parsed.root());
    });
    geokernTestFailAllocFrom(0);
    return outcome;
  };
  // Warm the kernel's module buffers up, then start from an empty scene.
  ASSERT_EQ(run(0), kyrelhost::ToolOutcome::Completed);
  const size_t full = scene().size();
  ASSERT_GT(full, 0u);
  Libere_scene();
  freeListedTrees(window_.get(), {});
  testkit::LeakGuard guard;
  int failures = 0;
  bool completed = false;
  for (long n = 1; n < 5000 && !completed; ++n) {
    const kyrelhost::ToolOutcome outcome = run(n);
    if (outcome == kyrelhost::ToolOutcome::FatalError) {
      ++failures;
      EXPECT_TRUE(scene().empty()) << "failing from allocation " << n;
    } else {
      completed = true;
      EXPECT_EQ(scene().size(), full);
    }
    Libere_scene();
    freeListedTrees(window_.get(), {});
    EXPECT_EQ(guard.leaked(), 0) << "failing from allocation " << n;
    if (HasFailure()) break;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(failures, 10);
}

// ---- The triangle collector against Coin's own triangles --------------------------------

// Coin's triangles where its traversal places them (divided by w under a
// projective matrix): their count, area and the box of their corners.
struct CoinFigures {
  int count = 0;
  double area = 0;
  SbBox3f box;
};

CoinFigures coinFigures(SoNode* root) {
  const std::vector<CoinTriangle> triangles = coinTriangles(root);
  return {int(triangles.size()), totalArea(triangles), cornerBox(triangles)};
}

struct TriangleKind {
  const char* name;
  std::string text;
};

class CollectedTriangles : public ActionTest, public ::testing::WithParamInterface<TriangleKind> {};

TEST_P(CollectedTriangles, SameCountAndAreaAsCoin) {
  CoinScene parsed(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.messages();
  const CoinFigures expected = coinFigures(parsed.root());
  ASSERT_GT(expected.count, 0);
  SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
  action.apply(parsed.root());
  const std::vector<REP3D*> meshes = leaves(scene());
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0]->numFacets, expected.count);
  EXPECT_NEAR(meshArea(meshes[0]), expected.area, 1e-4 * expected.area);
  EXPECT_LT(meshes[0]->numPts, 3 * expected.count) << "coincident corners merged";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CollectedTriangles,
    ::testing::Values(
        TriangleKind{"TriangleStripSet", kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0, 0 1 0, 1 1 0, 0 2 0,"
                                               " 1 2 1] } TriangleStripSet { numVertices [6] } }"},
        TriangleKind{"QuadMesh", kIv + "Separator { Coordinate3 { point [0 0 0, 1 0 0, 2 0 1, 0 1 0, 1 1 1, 2 1 0] }"
                                       " QuadMesh { verticesPerRow 3 verticesPerColumn 2 } }"},
        TriangleKind{"Text3", kIv + "Separator { Text3 { string \"Hi\" parts ALL } }"},
        TriangleKind{"VrmlBox", kVrml + "Shape { geometry Box { size 1 2 3 } }"},
        TriangleKind{"VrmlSphere", kVrml + "Shape { geometry Sphere { radius 2 } }"},
        TriangleKind{"VrmlCylinder", kVrml + "Shape { geometry Cylinder { radius 1 height 3 } }"},
        TriangleKind{"VrmlExtrusion", kVrml + "Shape { geometry Extrusion { spine [0 0 0, 0 1 0, 1 2 0] } }"}),
    RowName());

// A 3D text draws its sides along the first profile the state holds; one
// that gives no points makes Coin's generation of the sides run through a
// null pointer.  Plain Coin's traversal runs in a child; the import passes
// over exactly the texts it crashes on, with a note, keeps the cube beside
// them, and otherwise takes Coin's triangles of the text.
struct TextProfileForm {
  const char* name;
  std::string profiles, parts;
  bool coinCrashes;
};

std::string textAlong(const TextProfileForm& f) {
  return kIv + "Separator { ProfileCoordinate2 { point [0 0, 0.2 0.2] } " + f.profiles +
         " Text3 { string \"ab\" parts " + f.parts + " } Cube { } }";
}

class TextProfileForms : public ActionTest, public ::testing::WithParamInterface<TextProfileForm> {};

TEST_P(TextProfileForms, ArePassedOverWhereCoinsSidesCrash) {
  const TextProfileForm& f = GetParam();
  const std::string text = textAlong(f);
  sgbridgeInitCoin();
  EXPECT_EQ(!coinTraversalSurvives(text), f.coinCrashes) << "plain Coin";
  ASSERT_TRUE(sgtest::runsCleanly([&] { importText(text); })) << "the import crashed";
  errSetStrError("");
  ASSERT_TRUE(importText(text)) << errGetLongError();
  const std::string notes = errGetLongError();
  const std::vector<REP3D*> meshes = leaves(scene());
  if (f.coinCrashes) {
    EXPECT_NE(notes.find("1 Text3 node whose sides follow a profile of no points, which is not imported"),
              std::string::npos)
        << notes;
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0]->numFacets, 6) << "the cube alone, a facet a face";
    return;
  }
  EXPECT_EQ(notes.find("profile"), std::string::npos) << notes;
  CoinScene parsed(text);
  ASSERT_TRUE(parsed.ok()) << parsed.messages();
  const CoinFigures coin = coinFigures(parsed.root());
  // The cube's 12 triangles are its 6 faces here.
  int facets = 0;
  for (const REP3D* r : meshes) facets += r->numFacets;
  EXPECT_GT(coin.count, 12);
  EXPECT_EQ(facets - 6, coin.count - 12);
}

const std::string kNoPoints = "LinearProfile { index [ ] }";
const std::string kTwoPoints = "LinearProfile { index [ 0, 1 ] }";

INSTANTIATE_TEST_SUITE_P(
    Texts, TextProfileForms,
    ::testing::Values(
        TextProfileForm{"EmptyLinearProfile", kNoPoints, "ALL", true},
        TextProfileForm{"EmptyProfileSidesOnly", kNoPoints, "SIDES", true},
        TextProfileForm{"EmptyNurbsProfile", "NurbsProfile { index [ ] knotVector [ 0, 0, 1, 1 ] }", "ALL", true},
        TextProfileForm{"NurbsProfileShortOfKnots", "NurbsProfile { index [ 0 ] knotVector [ 0, 0, 1, 1 ] }",
                        "ALL", true},
        TextProfileForm{"EmptyProfileStartingAgain", kTwoPoints + " LinearProfile { index [ ] linkage START_FIRST }",
                        "ALL", true},
        // Kept: no sides drawn, a first profile of points whatever follows
        // it, an empty one that a later one starts again from, one point.
        TextProfileForm{"EmptyProfileFrontAndBack", kNoPoints, "(FRONT | BACK)", false},
        TextProfileForm{"TwoPointProfile", kTwoPoints, "ALL", false},
        TextProfileForm{"EmptyProfileAfterAnother", kTwoPoints + " LinearProfile { index [ ] linkage START_NEW }",
                        "ALL", false},
        TextProfileForm{"EmptyProfileStartedAgain", kNoPoints + " LinearProfile { index [ 0, 1 ] linkage START_FIRST }",
                        "ALL", false},
        TextProfileForm{"OnePointProfile", "LinearProfile { index [ 0 ] }", "ALL", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A matrix with a projective column gives each point a w of its own:
// Coin's traversal divides by it, and so does the import, for native
// shapes, primitives and the triangles Coin generates alike.
struct ProjectiveScene {
  const char* name;
  std::string shape;
};

class ProjectiveMatrices : public ActionTest, public ::testing::WithParamInterface<ProjectiveScene> {};

TEST_P(ProjectiveMatrices, PlacePointsWhereCoinsTraversalDoes) {
  const std::string text = kIv + "Separator { MatrixTransform { matrix 1 0 0 0.5  0 1 0 0.25  0 0 1 0  0 0 0 3 } " +
                           GetParam().shape + " }";
  CoinScene parsed(text);
  ASSERT_TRUE(parsed.ok()) << parsed.messages();
  const SbBox3f expected = coinFigures(parsed.root()).box;
  ASSERT_FALSE(expected.isEmpty());
  SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
  action.apply(parsed.root());
  BOX box;
  InitBOX(&box);
  for (REP3D* leaf : leaves(scene())) {
    BOX b;
    Limit_GEN3D(&b, leaf);
    const POINT3D corners[] = {{b.xmin, b.ymin, b.zmin}, {b.xmax, b.ymax, b.zmax}};
    for (const POINT3D& corner : corners) UpdateBOXbyPOINT3D(&corner, &box);
  }
  const SbVec3f& low = expected.getMin();
  const SbVec3f& high = expected.getMax();
  constexpr float kTolerance = 1e-4f;
  EXPECT_NEAR(box.xmin, low[0], kTolerance);
  EXPECT_NEAR(box.ymin, low[1], kTolerance);
  EXPECT_NEAR(box.zmin, low[2], kTolerance);
  EXPECT_NEAR(box.xmax, high[0], kTolerance);
  EXPECT_NEAR(box.ymax, high[1], kTolerance);
  EXPECT_NEAR(box.zmax, high[2], kTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ProjectiveMatrices,
    ::testing::Values(ProjectiveScene{"Cube", "Cube { }"},
                      ProjectiveScene{"FaceSet", "Coordinate3 { point [0 0 0, 1 0 0, 1 1 0, 0 1 1] } FaceSet { }"},
                      ProjectiveScene{"IndexedFaceSet", "Coordinate3 { point [0 0 0, 2 0 0, 2 1 1, 0 1 0] }"
                                                        " IndexedFaceSet { coordIndex [0, 1, 2, 3, -1] }"},
                      ProjectiveScene{"Text3", "Text3 { string \"Hi\" parts ALL }"},
                      ProjectiveScene{"Cone", "Cone { }"}, ProjectiveScene{"Sphere", "Sphere { }"}),
    RowName());

// Faces whose corners the matrix puts on both sides of the plane z = -0.5,
// which it sends to infinity (w = z + 0.5): the corners divided by w make
// a polygon that crosses itself.  Coin splits each face where it lies and
// divides its triangles' corners; the import's triangles are Coin's, count
// and area, every face of these scenes split.
const char* const kAcrossInfinity = "MatrixTransform { matrix 1 0 0 0  0 1 0 0  0 0 1 1  0 0 0 0.5 } ";
const char* const kSides = "Coordinate3 { point [-1 -1 -1, 1 -1 -1, 1 1 -1, -1 1 -1, -1 -1 1, 1 -1 1, 1 1 1, -1 1 1] } ";
const char* const kSideFaces = "[0, 1, 5, 4, -1, 1, 2, 6, 5, -1, 2, 3, 7, 6, -1, 3, 0, 4, 7, -1]";

class FacesAcrossInfinity : public ActionTest, public ::testing::WithParamInterface<ProjectiveScene> {};

TEST_P(FacesAcrossInfinity, AreSplitWhereTheyLieAsCoinSplitsThem) {
  const std::string text = kIv + "Separator { " + kAcrossInfinity + GetParam().shape + " }";
  CoinScene parsed(text);
  ASSERT_TRUE(parsed.ok()) << parsed.messages();
  const CoinFigures coin = coinFigures(parsed.root());
  ASSERT_GT(coin.count, 0);
  ASSERT_TRUE(importText(text));
  int triangles = 0;
  double area = 0;
  for (REP3D* leaf : leaves(scene())) {
    for (const std::vector<int>& facet : facetsOf(leaf)) ASSERT_EQ(facet.size(), 3u) << "a face across infinity kept whole";
    triangles += leaf->numFacets;
    area += meshArea(leaf);
  }
  EXPECT_EQ(triangles, coin.count);
  EXPECT_NEAR(area, coin.area, 1e-4 * coin.area);
}

// Every shape the import converts from faces of its own: a cube, and the
// face sets (texture coordinates split along with their faces).
INSTANTIATE_TEST_SUITE_P(
    Shapes, FacesAcrossInfinity,
    ::testing::Values(
        ProjectiveScene{"Cube", "Cube { }"},
        ProjectiveScene{"FaceSet", "Coordinate3 { point [-1 -1 -1, 1 -1 -1, 1 -1 1, -1 -1 1, 1 1 -1, -1 1 -1, -1 1 1,"
                                              " 1 1 1] } FaceSet { numVertices [4, 4] }"},
        ProjectiveScene{"IndexedFaceSet", std::string(kSides) + "IndexedFaceSet { coordIndex " + kSideFaces + " }"},
        ProjectiveScene{"TexturedIndexedFaceSet",
                        std::string(kSides) +
                            "TextureCoordinate2 { point [0 0, 1 0, 2 0, 3 0, 4 0, 5 0, 6 0, 7 0] } "
                            "IndexedFaceSet { coordIndex " + kSideFaces + " textureCoordIndex " + kSideFaces + " }"},
        ProjectiveScene{"VrmlIndexedFaceSet", "VRMLShape { geometry VRMLIndexedFaceSet { coord VRMLCoordinate { point "
                                              "[-1 -1 -1, 1 -1 -1, 1 1 -1, -1 1 -1, -1 -1 1, 1 -1 1, 1 1 1, -1 1 1] }"
                                              " coordIndex " + std::string(kSideFaces) + " } }"}),
    RowName());

// A cone, cylinder or sphere of positive finite sizes that the kernel
// cannot make, or not to its box, is taken from Coin's triangles and holds
// them, count for count and box for box: one far taller than its radius,
// past what the sweep resolves in float coordinates; one whose radius lies
// within the kernel's tolerance (a ten-thousandth) of its axis, a denormal
// one among them, whose profile has no size to sweep; a cone whose rings
// near the apex close up in the cleaned copy every writer takes; a sphere
// a few denormal steps across; a cone as wide as float's range.  The VRML 2
// forms always take Coin's triangles.  Short of these the kernel makes the
// solid, a polygon's sides short of the circle, and fills Coin's box.
struct Needle {
  const char* name;
  std::string scene;
  bool swept;  // made by the kernel
};

std::string iv(const std::string& shape) { return kIv + "Separator { " + shape + " }"; }
std::string vrml1(const std::string& shape) { return "#VRML V1.0 ascii\nSeparator { " + shape + " }"; }
std::string vrml2(const std::string& geometry) { return "#VRML V2.0 utf8\nShape { geometry " + geometry + " }"; }

class Needles : public ActionTest, public ::testing::WithParamInterface<Needle> {};

TEST_P(Needles, FillCoinsBox) {
  const std::string& text = GetParam().scene;
  CoinScene parsed(text);
  ASSERT_TRUE(parsed.ok()) << parsed.messages();
  SoGetBoundingBoxAction measure(SbViewportRegion(100, 100));
  measure.apply(parsed.root());
  const CoinFigures coin = coinFigures(parsed.root());
  errSetStrError("");
  ASSERT_TRUE(importText(text));
  // A solid taken another way leaves no note of the sweep that failed.
  EXPECT_STREQ(errGetLongError(), "");
  const std::vector<REP3D*> made = leaves(scene());
  ASSERT_EQ(made.size(), 1u);
  BOX b;
  Limit_GEN3D(&b, made[0]);
  const double lo[3] = {b.xmin, b.ymin, b.zmin}, hi[3] = {b.xmax, b.ymax, b.zmax};
  // The kernel's polygon of 10 corners falls short of the circle by at most
  // 1 - cos(18 degrees) of the radius, past Coin's box; Coin's own
  // triangles are held where Coin put them.
  const SbBox3f expected = GetParam().swept ? measure.getBoundingBox() : coin.box;
  const double size = (SbVec3d(expected.getMax()) - SbVec3d(expected.getMin())).length();
  const double within = GetParam().swept ? 0.05 * size : 1e-6 * size;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(lo[k], expected.getMin()[k], within) << k;
    EXPECT_NEAR(hi[k], expected.getMax()[k], within) << k;
  }
  if (!GetParam().swept) {
    EXPECT_EQ(made[0]->numFacets, coin.count);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Needles,
    ::testing::Values(
        Needle{"Cone", iv("Cone { height 2 }"), true}, Needle{"TallCone", iv("Cone { height 1e7 }"), true},
        Needle{"ThinCone", iv("Cone { bottomRadius 3e-3 height 1 }"), true},
        Needle{"FlatCylinder", iv("Cylinder { height 1e-7 }"), true},
        Needle{"WideCone", iv("Cone { bottomRadius 1e38 height 1 }"), true},
        Needle{"WideCylinder", iv("Cylinder { radius 1e38 height 1 }"), true},
        Needle{"FloatWideCylinder", iv("Cylinder { radius 3e38 height 1 }"), false},
        Needle{"DenormalSphere", iv("Sphere { radius 1e-39 }"), true},
        Needle{"NeedleCone", iv("Cone { height 5e7 }"), false},
        Needle{"NeedleCylinder", iv("Cylinder { height 5e7 }"), false},
        Needle{"FarNeedleCone", iv("Cone { height 1e38 parts ALL }"), false},
        Needle{"DenormalCylinder", iv("Cylinder { radius 1e-39 height 4.744 }"), false},
        Needle{"DenormalCone", iv("Cone { bottomRadius 1e-39 height 4.744 }"), false},
        Needle{"DenormalPointCylinder", iv("Cylinder { radius 1e-39 height 1e-39 }"), false},
        Needle{"WireCylinder", iv("Cylinder { radius 1e-4 height 1 }"), false},
        Needle{"WireCone", iv("Cone { bottomRadius 1e-4 height 1 }"), false},
        Needle{"SmallCylinder", iv("Cylinder { radius 1e-5 height 1e-6 }"), false},
        Needle{"SpikeCone", iv("Cone { bottomRadius 2e-4 height 1 }"), false},
        Needle{"FloatWideCone", iv("Cone { bottomRadius 3e38 height 1 }"), false},
        Needle{"DenormalStepsSphere", iv("Sphere { radius 3e-45 }"), false},
        Needle{"Vrml1DenormalCylinder", vrml1("Cylinder { radius 1e-39 height 4.744 }"), false},
        Needle{"Vrml1DenormalCone", vrml1("Cone { bottomRadius 1e-39 height 4.744 }"), false},
        Needle{"Vrml1DenormalStepsSphere", vrml1("Sphere { radius 3e-45 }"), false},
        Needle{"Vrml2DenormalCylinder", vrml2("Cylinder { radius 1e-39 height 4.744 }"), false},
        Needle{"Vrml2DenormalCone", vrml2("Cone { bottomRadius 1e-39 height 4.744 }"), false},
        Needle{"Vrml2DenormalSphere", vrml2("Sphere { radius 1e-39 }"), false},
        Needle{"Vrml2NeedleCylinder", vrml2("Cylinder { radius 1 height 5e7 }"), false}),
    RowName());

// Each split corner keeps its own texture coordinate: point k of the
// scene above carries u = k, which names the place the import's corner
// must stand, divided by its w.
TEST_F(ActionTest, FacesSplitAcrossInfinityKeepTheirCornersTextureCoordinates) {
  ASSERT_TRUE(importText(kIv + "Separator { " + kAcrossInfinity + kSides +
                         "TextureCoordinate2 { point [0 0, 1 0, 2 0, 3 0, 4 0, 5 0, 6 0, 7 0] } "
                         "IndexedFaceSet { coordIndex " + kSideFaces + " textureCoordIndex " + kSideFaces + " } }"));
  const std::vector<REP3D*> made = leaves(scene());
  ASSERT_EQ(made.size(), 1u);
  REP3D* shape = made[0];
  const float* table = uvGetVertexUVs_REP3D(shape, -1, 0);
  const int32_t* corners = uvGetFacesUVs_REP3D(shape, -1, nullptr, 0);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(corners, nullptr);
  ASSERT_EQ(corners[-1], shape->facetLen);
  int checked = 0;
  for (int at = 0; at < shape->facetLen; at += shape->facets[at] + 1) {
    for (int c = 1; c <= shape->facets[at]; ++c, ++checked) {
      const int k = int(table[2 * corners[at + c]]);
      ASSERT_GE(k, 0);
      ASSERT_LT(k, 8);
      const float x = k == 0 || k == 3 || k == 4 || k == 7 ? -1 : 1, y = k % 4 < 2 ? -1 : 1, z = k < 4 ? -1 : 1;
      const float w = z + 0.5f;
      const POINT3D& p = shape->points[shape->facets[at + c]];
      EXPECT_NEAR(p.x, x / w, 1e-5) << k;
      EXPECT_NEAR(p.y, y / w, 1e-5) << k;
      EXPECT_NEAR(p.z, z / w, 1e-5) << k;
    }
  }
  EXPECT_EQ(checked, 24);  // eight triangles
}

}  // namespace
}  // namespace sgtest
