// The VRML writer's text: headers and groupings of both dialects, names,
// curve indices, materials, cameras and the objects it leaves out.
#include <gtest/gtest.h>

#include <set>

#include <cmath>

#include "geokern/lights.h"
#include "geokern/object.h"
#include "geokern/smooth.h"
#include "kyrelhost/host.h"
#include "scene_file_fixture.h"
#include "vrmlio/vrmlio.h"

namespace {

using scenefiletest::count;

// Each test hands write() a list of objects and compares the text that comes back with what is
// expected, so no stored reference files are needed. The window and the temporary folder come from
// the base fixture. Every call writes the same out.wrl, so a string must be kept before the next
// call replaces the file.
class VrmlWriterTest : public scenefiletest::SceneFileTest {
 protected:
  // The numbers of the default names run on between writes, so they are set back here; tests that
  // expect defaultname0 would otherwise depend on which test ran before.
  VrmlWriterTest() { vrmlio::resetNames(); }

  // The file written of the objects in the mode.
  std::string write(std::initializer_list<GEN3D*> objects, int mode) {
    // A test may write the same object in both modes; added_ lets it enter the window only once,
    // since the window releases what it holds.
    std::vector<void*> array(objects.begin(), objects.end());
    // The window releases them.
    for (void* obj : array)
      if (added_.insert(obj).second) kyrelhost::addToScene(window_.get(), static_cast<GEN3D*>(obj));
    // The writer finds the end of the list by this null, so an empty list is still a valid array
    // of one element.
    array.push_back(nullptr);
    const std::string path = dir_.path("out.wrl");
    EXPECT_TRUE(WriteVrmlScene(nullptr, array.data(), path.c_str(), mode));
    return exporttest::readFile(path);
  }
  std::set<void*> added_;
};

// A name too long for the field is cut to fit. The default colour is deliberately not black,
// because an all-zero colour is written as a default grey, as the black cube's test shows.
GEN3D* named(GEN3D* obj, const char* name, uint8_t r = 10, uint8_t g = 20, uint8_t b = 30) {
  std::snprintf(obj->name, sizeof obj->name, "%s", name);
  obj->rgb[0] = r, obj->rgb[1] = g, obj->rgb[2] = b;
  return obj;
}

TEST_F(VrmlWriterTest, HeadersAndSceneGrouping) {
  // Even without objects the file has its header, scene group and camera. Searching backwards from
  // position 0 can only match at the start, so a result of 0 means "begins with".
  const std::string v1 = write({}, kVrmlMode1);
  EXPECT_EQ(v1.rfind("#VRML V1.0 ascii\n\nDEF scene Separator { # scene beginning\n    Info {\n"
                     "        string \"Scene made by HVQ KYREL3D\"\n    }\n    PerspectiveCamera {\n",
                     0),
            0u)
      << v1;
  EXPECT_TRUE(v1.ends_with("} # scene end\n")) << v1;
  const std::string v2 = write({named(testkit::unitCube(), "Box 1")}, kVrmlMode2);
  EXPECT_EQ(v2.rfind("#VRML V2.0 utf8\n\nGroup { \nchildren [\n    Viewpoint {\n", 0), 0u) << v2;
  for (const char* absent : {"Info", "ShapeHints", "DEF ", "WWWAnchor", "heightAngle"})
    EXPECT_EQ(count(v2, absent), 0) << absent;
  EXPECT_EQ(count(v2, "Shape {\n"), 1);
  EXPECT_TRUE(v2.ends_with("]\n}\n")) << v2;
}

TEST_F(VrmlWriterTest, DefNamesAnchorsAndComments) {
  // The order of the objects matters. A name with no usable character draws a fresh number for
  // each use: "--" takes defaultname0 for its DEF and defaultname1 for its name field, and the
  // empty name then takes 2 and 3. A leading digit gets an underscore, and a line break becomes a
  // space in the comment, where it would otherwise end the comment early.
  const std::string text = write({named(testkit::unitCube(), "Box 1"), named(testkit::unitCube(), "3D part"),
                                  named(testkit::unitCube(), "--"), named(testkit::unitCube(), ""),
                                  named(testkit::unitCube(), "a\nb"),
                                  named(testkit::unitCube(), "abcdefghijklmnopqrstuv")},
                                 kVrmlMode1);
  for (const char* expected :
       {"DEF Box1 Separator { # Box 1 beginning\n", "name \"Box1\"\n", "} # Box 1 end\n",
        "DEF _3Dpart Separator { # 3D part beginning\n", "DEF defaultname0 Separator { # -- beginning\n",
        "name \"defaultname1\"\n", "DEF defaultname2 Separator", "name \"defaultname3\"\n",
        "DEF ab Separator { # a b beginning\n", "} # a b end\n", "DEF abcdefghijklmnopqrs Separator"})
    EXPECT_EQ(count(text, expected), 1) << expected << "\n" << text;
  EXPECT_TRUE(scenefiletest::coinReads(dir_.path("out.wrl")));
}

TEST_F(VrmlWriterTest, CurveIndices) {
  // An open curve lists its points once; a closed one repeats its first index before the -1, so
  // four points on the circle give 0, 1, 2, 3, 0.
  const struct {
    GEN3D* curve;
    const char* line;
  } rows[] = {{testkit::polyline(4), "0, 1, 2, 3, -1,\n"}, {testkit::circle(4, 1), "0, 1, 2, 3, 0, -1,\n"}};
  for (int mode : {kVrmlMode1, kVrmlMode2})
    for (const auto& row : rows) {
      // The curve of the first row is still in the window when the second is written, yet one line
      // set is expected: the array decides what is written, not the scene.
      const std::string text = write({row.curve}, mode);
      EXPECT_EQ(count(text, row.line), 1) << text;
      EXPECT_EQ(count(text, "IndexedLineSet {\n"), 1) << text;
    }
}

// VRML 2.0 takes face sets for convex unless told: a set holding a face
// with a reflex corner says convex FALSE, a convex one says nothing.
TEST_F(VrmlWriterTest, NonConvexFaceSetsSaySo) {
  // Each face is given as its corner count followed by its indices. The extra point on the
  // square's side makes a straight angle, which is not reflex. The arrowhead turns back at (1, 1).
  // The small U has corners whose cross product is only about 1e-8, so a fixed tolerance larger
  // than that would take it for convex.
  const struct {
    const char* name;
    GEN3D* shape;
    int convexFalse;
  } rows[] = {
      {"square", testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3}), 0},
      {"square with a point on a side",
       testkit::makeShape({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 1, 0}, {0, 1, 0}}, {5, 0, 1, 2, 3, 4}), 0},
      {"arrowhead", testkit::makeShape({{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}}, {4, 0, 1, 2, 3}), 1},
      {"small U",
       testkit::makeShape({{0, 0, 0}, {3e-4f, 0, 0}, {3e-4f, 2e-4f, 0}, {2e-4f, 2e-4f, 0}, {2e-4f, 1e-4f, 0},
                           {1e-4f, 1e-4f, 0}, {1e-4f, 2e-4f, 0}, {0, 2e-4f, 0}},
                          {8, 0, 1, 2, 3, 4, 5, 6, 7}),
       1}};
  for (const auto& row : rows)
    EXPECT_EQ(count(write({row.shape}, kVrmlMode2), "convex FALSE\n"), row.convexFalse) << row.name;
}

TEST_F(VrmlWriterTest, BlackObjectWithoutRenderParameters) {
  GEN3D* cube = named(testkit::unitCube(), "c", 0, 0, 0);
  const std::string v1 = write({cube}, kVrmlMode1);
  for (const char* line : {"diffuseColor 0.80 0.80 0.80\n", "ambientColor 0.20 0.20 0.20\n",
                           "specularColor 0.20 0.20 0.20\n", "shininess 0.20\n", "creaseAngle 0\n"})
    EXPECT_EQ(count(v1, line), 1) << line;
  // VRML 2.0 has a single ambient intensity where 1.0 has an ambient colour, so the three channels
  // are weighted into one number.
  const std::string v2 = write({cube}, kVrmlMode2);
  // 0.6 x 0.2 + 0.3 x 0.2 + 0.11 x 0.2, whole: two decimals would drop the last.
  EXPECT_EQ(count(v2, "ambientIntensity 0.202\n"), 1) << v2;
  EXPECT_EQ(count(v2, "appearance Appearance {\n"), 1) << v2;
}

TEST_F(VrmlWriterTest, CamerasAndSkippedObjects) {
  auto* camera = static_cast<CAMERA3D*>(New_CAMERA3D());
  // From (0, 0, 5) to the origin the camera looks along -z, the direction a VRML camera has by
  // default, so its orientation needs no turn about x or y.
  camera->eye = {0, 0, 5};
  camera->target = {0, 0, 0};
  // A group of lights alone holds no mesh and must add no Separator to the counts below.
  GEN3D* lights = testkit::groupOf({New_SPOT3D(0), New_SPOT3D(0)});
  GEN3D* outside = named(testkit::unitCube(), "out");
  outside->status |= kStatusViewBeyond;
  const std::string text = write({camera, lights, outside, testkit::groupOf({New_SPOT3D(0), testkit::unitCube()})},
                                 kVrmlMode1);
  // The view's camera and the scene camera; the one along -z turns not.
  EXPECT_EQ(count(text, "PerspectiveCamera {\n"), 2) << text;
  EXPECT_EQ(count(text, "position 0 0 5\n"), 1) << text;
  EXPECT_EQ(count(text, "orientation 1 0 0"), 0) << text;
  EXPECT_EQ(count(text, "orientation 0 1 0"), 0) << text;
  // The groups with a mesh are written, with the meshes alone; the view's
  // classes bound what render and print draw, never what is written.
  EXPECT_EQ(count(text, "Separator {"), 4) << text;
  EXPECT_EQ(count(text, "IndexedFaceSet {\n"), 2) << text;
  EXPECT_EQ(count(text, "out beginning"), 1) << text;
}

// Smoothed objects export their smoothed mesh, unless quad-smoothed.
TEST_F(VrmlWriterTest, MeshRequestOfSmoothedObjects) {
  SMOOTHING catmullClark{}, quad{};
  catmullClark.scheme = kSchemeCatmullClark;
  quad.scheme = kSchemeQuad;
  // The smoothed row differs from the plain one by the bit 4 alone; a quad scheme leaves that bit
  // out although the object's smoothing status is set.
  const struct {
    const char* name;
    uint32_t status;
    SMOOTHING* info;
    int flags;
  } rows[] = {{"plain", 0, nullptr, 0x43A0},
              {"smoothed", kCtrlSmoothing, &catmullClark, 0x43A4},
              {"quad-smoothed", kCtrlSmoothing, &quad, 0x43A0}};
  for (const auto& row : rows) {
    REP3D shape{};
    shape.status = kKindShape | row.status;
    shape.ctrlInfo = row.info;
    EXPECT_EQ(scenefile::meshFlags(&shape), row.flags) << row.name;
  }
}

// An object the kernel gives no mesh of (here a quad-smoothed shape that
// lost its control mesh) fails the whole file: the one at the path stays.
TEST_F(VrmlWriterTest, ObjectWithoutMeshFailsTheFile) {
  // These two never enter the window, so the test has to free them itself.
  GEN3D* good = named(testkit::unitCube(), "good");
  auto* broken = static_cast<REP3D*>(named(testkit::unitCube(), "broken"));
  SMOOTHING quad{};
  quad.scheme = kSchemeQuad;
  broken->status |= kCtrlSmoothing;
  broken->ctrlInfo = &quad;
  const std::string path = dir_.path("kept.wrl");
  scenefiletest::writeText(path, "old");
  // The good object comes first, so the failure arrives after something could already have been
  // written.
  void* array[] = {good, broken, nullptr};
  for (int mode : {kVrmlMode1, kVrmlMode2}) {
    EXPECT_FALSE(WriteVrmlScene(nullptr, array, path.c_str(), mode));
    EXPECT_EQ(exporttest::readFile(path), "old");
    // The folder listing also shows that no partial or temporary file is left beside the old one.
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"kept.wrl"});
  }
  // ctrlInfo points at a local variable, so the smoothing is taken off before the object is freed.
  broken->status &= ~kCtrlSmoothing;
  broken->ctrlInfo = nullptr;
  Free_GEN3D(good);
  Free_GEN3D(broken);
}

// The view camera's rotation is finite for every view and takes the
// default camera onto the view.
TEST(ViewRotation, FiniteAndCorrect) {
  // The rows cover the cases where a cross product vanishes: up parallel to the view, a view along
  // the z axis and a zero direction. Some directions are not of unit length, so the caller need
  // not normalize them.
  const struct {
    const char* name;
    POINT3D d, up;
  } rows[] = {{"along -z", {0, 0, -1}, {0, 1, 0}},   {"along +z", {0, 0, 1}, {0, 1, 0}},
              {"up along view", {1, 0, 0}, {1, 0, 0}}, {"up along -z view", {0, 0, -3}, {0, 0, 1}},
              {"oblique", {1, -2, 0.5f}, {0, 1, 0}},   {"upside down", {0, 0, -1}, {0, -1, 0}},
              {"zero", {0, 0, 0}, {0, 1, 0}}};
  for (const auto& row : rows) {
    const scenefile::AxisAngle r = scenefile::viewRotation(row.d, row.up);
    ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.angle)) << row.name;
    const double d[3] = {row.d.x, row.d.y, row.d.z};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero vector has no direction to compare, and dividing by its length below would give NaN;
    // no turn at all is expected.
    if (len == 0) {
      EXPECT_EQ(r.angle, 0) << row.name;
      continue;
    }
    // Rodrigues: the default view direction rotated.
    const double c = std::cos(r.angle), s = std::sin(r.angle);
    // For the view along +z, a half turn about y gives c = -1, s = 0 and kv = 0, so v becomes (0,
    // 0, 1) as wanted. The comparison covers the view direction only, not the roll that up
    // decides.
    const double k[3] = {r.x, r.y, r.z}, v[3] = {0, 0, -1};
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(v[i] * c + kxv[i] * s + k[i] * kv * (1 - c), d[i] / len, 1e-5) << row.name << " " << i;
  }
  // Without a turn the axis must still be a unit vector, since a zero axis is no valid rotation in
  // a VRML file.
  const scenefile::AxisAngle none = scenefile::viewRotation({0, 0, -1}, {0, 1, 0});
  EXPECT_EQ(none.z, 1);
  EXPECT_EQ(none.angle, 0);
}

}  // namespace
