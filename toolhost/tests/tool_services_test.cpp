// The stand-in host's tool services, called through the toolhost cells as a
// plug-in calls them.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/host.h"
#include "kyrelhost/plugins.h"
#include "shapes.h"
#include "testkit.h"
#include "toolhost/toolhost.h"

namespace {

// Binding the services before each test lets a single test run by itself under a gtest filter.
class ToolServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { kyrelhost::bindTools(); }
};

// ---- protoMatch ------------------------------------------------------------------

TEST_F(ToolServicesTest, MatchHandsOutAllocatedCopiesAndResolvesIds) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  GEN3D* line = testkit::polyline(3);
  // The ids must belong to objects of the current window, as the match looks them up there. They
  // are listed as line, cube, so the order of the resulting array can be checked.
  const std::string text = "save=\"/tmp/a b.rib\" shapes=[#" + std::to_string(line->id) + " #" +
                           std::to_string(cube->id) + "] one=#" + std::to_string(cube->id) + " at=(3,-4) setup";
  {
    testkit::ScopedGarbage garbage;
    // The kind decides what the last argument must point to: a char* for a string, an ARRAY for
    // shapes, a GEN3D* for one shape, two ints for a point, and null for a flag.
    char* path = nullptr;
    ASSERT_TRUE(_TRUN_protoMatch(text.c_str(), "save", protoString, &path));
    EXPECT_STREQ(path, "/tmp/a b.rib");
    EXPECT_TRUE(testkit::isRegistered(garbage.set(), path)) << "the tool frees it with Free";
    ARRAY shapes = nullptr;
    ASSERT_TRUE(_TRUN_protoMatch(text.c_str(), "shapes", protoShapes, &shapes));
    ASSERT_EQ(arraySize(shapes), 2);
    // The entries are the objects themselves, not copies. The caller frees the array and the
    // string, while the objects stay with their owner and are freed separately below.
    EXPECT_EQ(shapes[0], line);
    EXPECT_EQ(shapes[1], cube);
    EXPECT_TRUE(testkit::isRegistered(garbage.set(), shapes));
    GEN3D* one = nullptr;
    EXPECT_TRUE(_TRUN_protoMatch(text.c_str(), "one", protoShape, &one));
    EXPECT_EQ(one, cube);
    int point[2] = {};
    EXPECT_TRUE(_TRUN_protoMatch(text.c_str(), nullptr, protoPoint, point));
    EXPECT_EQ(point[0], 3);
    EXPECT_EQ(point[1], -4);
    EXPECT_TRUE(_TRUN_protoMatch(text.c_str(), "setup", protoFlag, nullptr));
    EXPECT_TRUE(_TRUN_protoMatchOption(text.c_str(), "setup"));
    EXPECT_FALSE(_TRUN_protoMatchOption(text.c_str(), "save")) << "a key with a value is no option";
    Free(path);
    Free(shapes);
  }
  Free_GEN3D(cube);
  Free_GEN3D(line);
}

TEST_F(ToolServicesTest, MatchFailsWithoutTouchingTheOutValue) {
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  // The first id is good and the second is not, so the match has to give up after resolving part
  // of the list and must neither hand out nor leak that part.
  const std::string stale = "shapes=[#" + std::to_string(cube->id) + " #" + std::to_string(cube->id + 1000) + "]";
  // Starts after the cube is made and is read before the cube is freed, so the count covers the
  // matches alone.
  testkit::LeakGuard guard;
  // An address no match would hand out. Unlike null, it also reveals a failed match that clears
  // the out value.
  void* sentinel = &guard;
  struct Case {
    const char* text;
    const char* key;
    int kind;
  };
  const Case cases[] = {
      {stale.c_str(), "shapes", protoShapes},  // an id the window does not have
      {"save=\"a\"", "open", protoString},     // another key
      {"save=\"a\"", "save", protoShapes},     // another kind
      {"save=\"a", "save", protoString},       // malformed
      {"", "save", protoString},
      {nullptr, "save", protoString},
  };
  for (const Case& c : cases) {
    void* out = sentinel;
    EXPECT_FALSE(_TRUN_protoMatch(c.text, c.key, c.kind, &out)) << (c.text ? c.text : "(null)");
    EXPECT_EQ(out, sentinel);
  }
  EXPECT_FALSE(_TRUN_protoMatchOption(nullptr, "setup"));
  EXPECT_FALSE(_TRUN_protoMatchOption("setup", nullptr));
  EXPECT_EQ(guard.leaked(), 0);
  Free_GEN3D(cube);
}

// ---- ctxtTransformIO ----------------------------------------------------------------

struct AxisRow {
  const char* name;
  const char* axes;  // the -X -Y -Z words and -scale of the declaration
  POINT3D file;      // where scene point (1, 2, 3) lands
};

// Adds the row to the service fixture, whose SetUp still binds the services.
class TransformTest : public ToolServicesTest, public ::testing::WithParamInterface<AxisRow> {};

TEST_P(TransformTest, ModeOneMapsToFileAndModeTwoBack) {
  const AxisRow& row = GetParam();
  // The row's name becomes part of the tool's name, so no two rows register the same tool.
  const std::string line = std::string("#SPEC -name ''transform") + row.name + "'' -export " + row.axes;
  const auto declaration = kyrelhost::parseDeclaration(line);
  ASSERT_TRUE(declaration);
  // No library stands behind this tool: the transform needs just the declaration's axes and scale,
  // so the path is empty and the module null.
  const int id = kyrelhost::registerTool(*declaration, "", nullptr);
  ASSERT_NE(id, 0);
  POINT3D p{1, 2, 3};
  POINT3D outside{1, 2, 3};
  // Called before the run, when no tool's axes apply.
  _TRUN_ctxtTransformIO(&outside, 1);
  // The transform uses the declaration of the running tool, so both directions are called within
  // the same run.
  kyrelhost::runTool(id, [&] {
    _TRUN_ctxtTransformIO(&p, 1);
    EXPECT_FLOAT_EQ(p.x, row.file.x);
    EXPECT_FLOAT_EQ(p.y, row.file.y);
    EXPECT_FLOAT_EQ(p.z, row.file.z);
    // Works on the point already in file coordinates, so the scene point has to come back.
    _TRUN_ctxtTransformIO(&p, 2);
  });
  EXPECT_FLOAT_EQ(p.x, 1);
  EXPECT_FLOAT_EQ(p.y, 2);
  EXPECT_FLOAT_EQ(p.z, 3);
  EXPECT_FLOAT_EQ(outside.y, 2) << "no running tool: the point stays";
}

// The point's three coordinates differ, so a mixed-up axis shows. Cycled takes -y, z, -x and
// halves them: (1, 2, 3) becomes (-1, 1.5, -0.5). Unlike a swap of two axes, a cycle is not its
// own inverse, so this row fails if mode 2 merely applies the forward order again.
const AxisRow kAxisRows[] = {
    {"Identity", "-scale 1.0 -X ''X'' -Y ''Y'' -Z ''Z''", {1, 2, 3}},
    {"FlippedDepth", "-scale 1.0 -X ''X'' -Y ''Y'' -Z ''notZ''", {1, 2, -3}},
    {"SwappedAndMirrored", "-scale 1.0 -X ''notX'' -Y ''Z'' -Z ''Y''", {-1, 3, 2}},
    {"Scaled", "-scale 2.5 -X ''X'' -Y ''Z'' -Z ''Y''", {2.5f, 7.5f, 5}},
    {"Cycled", "-scale 0.5 -X ''notY'' -Y ''Z'' -Z ''notX''", {-1, 1.5f, -0.5f}},
    {"NoAxes", "", {1, 2, 3}},
};
INSTANTIATE_TEST_SUITE_P(Declarations, TransformTest, ::testing::ValuesIn(kAxisRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Lights, cameras, render parameters, view ----------------------------------------------

TEST_F(ToolServicesTest, LightsAndCamerasAmongTheShapesGroupsIncluded) {
  testkit::WindowScope window;
  testkit::ScopedGarbage garbage;
  GEN3D* cube = testkit::unitCube();
  GEN3D* light = Init_GEN3D(kKindSpot, nullptr);
  GEN3D* camera = Init_GEN3D(kKindCamera, nullptr);
  // The light sits inside a group beside a polyline, so it is found only by a search that goes
  // down into groups; the camera stands at the top level.
  GEN3D* group = testkit::groupOf({testkit::polyline(2), light});
  ARRAY noLights = ListToArray(1, reinterpret_cast<void**>(&cube));
  EXPECT_EQ(_TRUN_Get_lights(noLights), nullptr) << "null, not an empty array";
  EXPECT_EQ(_TRUN_Get_lights(nullptr), nullptr);
  GEN3D* all[] = {cube, group, camera};
  ARRAY shapes = ListToArray(3, reinterpret_cast<void**>(all));
  ARRAY lights = _TRUN_Get_lights(shapes);
  ASSERT_EQ(arraySize(lights), 1);
  EXPECT_EQ(lights[0], light);
  ARRAY cameras = _TRUN_Get_cameras(shapes);
  ASSERT_EQ(arraySize(cameras), 1);
  EXPECT_EQ(cameras[0], camera);
  EXPECT_EQ(_TRUN_Get_cameras(noLights), nullptr);
  // The returned arrays belong to the caller. Freeing them leaves the objects alone, which are
  // freed afterwards, the light as a member of its group.
  Free(lights);
  Free(cameras);
  Free(shapes);
  Free(noLights);
  Free_GEN3D(group);
  Free_GEN3D(camera);
  Free_GEN3D(cube);
}

TEST_F(ToolServicesTest, CameraAngleComesFromItsLens) {
  testkit::WindowScope window;
  GEN3D* camera = Init_GEN3D(kKindCamera, nullptr);
  const POINT3D eye{0, 0, 10}, target{0, 0, 0}, third{10, 0, 0};
  _KRUN_setCameraControlPoints(camera, &eye, &target, &third);
  // With the eye 10 units in front of the target and the third point 10 units to the side, the
  // expected angle is a right angle, in radians.
  EXPECT_NEAR(_TRUN_Get_angle_CAMERA3D(camera), M_PI / 2, 1e-6);
  // An eye on the target leaves no viewing direction; the answer must be exactly 0 and not a NaN.
  const POINT3D onTarget = target;
  _KRUN_setCameraControlPoints(camera, &onTarget, &target, &third);
  EXPECT_EQ(_TRUN_Get_angle_CAMERA3D(camera), 0.0f);
  Free_GEN3D(camera);
}

TEST_F(ToolServicesTest, RenderParametersAreKeptPerObjectId) {
  testkit::WindowScope window;
  GEN3D* with = testkit::unitCube();
  GEN3D* without = testkit::unitCube();
  RENDU_PARAMS params{};
  params.diffuse[0] = 255;
  params.diffuseCoef = 0.75f;
  kyrelhost::setRenderParams(with->id, params);
  RENDU_PARAMS out{};
  EXPECT_TRUE(_TRUN_rendu_get_basic_params(with, &out));
  // Compares whole records byte by byte, which also covers the fields this test does not set.
  EXPECT_EQ(std::memcmp(&out, &params, sizeof out), 0);
  RENDU_PARAMS untouched{};
  // A mark that shows whether a failed lookup wrote to the record.
  untouched.last = 9;
  EXPECT_FALSE(_TRUN_rendu_get_basic_params(without, &untouched));
  EXPECT_EQ(untouched.last, 9);
  // After clearing, even the object that had parameters answers false.
  kyrelhost::clearRenderParams();
  EXPECT_FALSE(_TRUN_rendu_get_basic_params(with, &out));
  Free_GEN3D(with);
  Free_GEN3D(without);
}

TEST_F(ToolServicesTest, CurrentViewIsACopyWithTheHostsLens) {
  // Read before the window below exists, so it is the host's own lens, to which later windows are
  // compared.
  const double hosts = kyrelhost::lensAngle();
  {
    testkit::WindowScope window;
    kyrelhost::setLens(0.7, false);
    // The current view is the last one on the window's stack, so an empty stack would make the
    // index below -1.
    ASSERT_GT(window->viewDepth, 0);
    // A reference, so the new eye changes the window's own view and the service can be seen to
    // read it.
    VIEW3D& top = window->views[window->viewDepth - 1];
    top.eye = POINT3D{1, 2, 3};
    const double kernelFocal = top.focal;
    VIEW3D view{};
    _TRUN_Get_current_view(&view);
    EXPECT_FLOAT_EQ(view.eye.z, 3);
    EXPECT_EQ(view.target.x, top.target.x);
    EXPECT_DOUBLE_EQ(view.lensAngle, 0.7);
    EXPECT_FALSE(view.lensMirrored);
    // Changing the lens angle must not recompute the focal factor, neither in the copy nor in the
    // window's view.
    EXPECT_EQ(view.focal, kernelFocal) << "the focal factor is the view's own";
    EXPECT_EQ(top.focal, kernelFocal);
  }
  // The lens set was that window's: this one, and a new one, keep the host's.
  EXPECT_DOUBLE_EQ(kyrelhost::lensAngle(), hosts);
  {
    testkit::WindowScope fresh;
    EXPECT_DOUBLE_EQ(kyrelhost::lensAngle(), hosts);
  }
  WINDOW3D* savedWindow = gWindow;
  gWindow = nullptr;
  VIEW3D none;
  // Bytes of 0xff make the floats NaN, which compares unequal to 0, so the checks below pass only
  // if the service really wrote the view.
  std::memset(static_cast<void*>(&none), 0xff, sizeof none);
  _TRUN_Get_current_view(&none);
  // Restored before the checks, so the window pointer is right again whatever they find.
  gWindow = savedWindow;
  EXPECT_EQ(none.eye.x, 0.0f);
  EXPECT_DOUBLE_EQ(none.lensAngle, hosts);
  EXPECT_FALSE(none.lensMirrored);
}

// The window carries the lens and its mirror as the view does: the
// projection and the render read the window's, plug-ins the view's
// lensMirrored.
TEST_F(ToolServicesTest, AMirroredLensIsHandedOutMarked) {
  testkit::WindowScope window;
  kyrelhost::setLens(0.7, true);
  EXPECT_DOUBLE_EQ(kyrelhost::lensAngle(), 0.7);
  EXPECT_TRUE(kyrelhost::lensMirrored());
  VIEW3D view{};
  _TRUN_Get_current_view(&view);
  EXPECT_DOUBLE_EQ(view.lensAngle, 0.7);
  EXPECT_TRUE(view.lensMirrored);
  {
    // The mirror belongs to the window it was set on, so a window opened inside this one starts
    // without it.
    testkit::WindowScope fresh;
    EXPECT_FALSE(kyrelhost::lensMirrored());
  }
  kyrelhost::setLens(0.5, false);
  EXPECT_FALSE(kyrelhost::lensMirrored()) << "a later camera that does not mirror turns the lens back";
  // The same record is used again and still holds a mirrored lens, so the service must write the
  // mark even when it is false.
  _TRUN_Get_current_view(&view);
  EXPECT_DOUBLE_EQ(view.lensAngle, 0.5);
  EXPECT_FALSE(view.lensMirrored);
}

// ---- Objects and colours --------------------------------------------------------------------

TEST_F(ToolServicesTest, CheckInAndOutOfTheScene) {
  testkit::WindowScope window;
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::polyline(2);
  // Adding to a null array starts a new one. The array is handed back by the call, so the result
  // has to be carried on.
  ARRAY both = arrayAddEntry(arrayAddEntry(nullptr, a), b);
  _TRUN_CheckInQuiet_Array(both);
  EXPECT_EQ(arraySize(window->scene), 2);
  // Checking out takes the object from the scene without destroying it, so it can be checked in
  // again.
  _TRUN_CheckOutQuiet_GEN3D(a);
  EXPECT_EQ(arraySize(window->scene), 1);
  EXPECT_EQ(window->scene[0], b);
  _TRUN_CheckIn_GEN3D(a);
  EXPECT_EQ(arraySize(window->scene), 2);
  Free(both);
}

TEST_F(ToolServicesTest, ColourRecordsTakeSixteenBitChannels) {
  const unsigned char rgb[3] = {255, 0, 1};
  unsigned short out[3] = {};
  _TRUN_kyrColorRecToColor(rgb, out);
  // The 8-bit value is multiplied by 257, not shifted by eight bits, so that 255 reaches the full
  // 65535; 1 becomes 257.
  EXPECT_EQ(out[0], 65535);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 257);
}

// ---- Plain answers of the services the stand-in host cannot give -----------------------------

TEST_F(ToolServicesTest, DialogAndPrintServicesAnswerPlainly) {
  const int dialog = _TRUN_ctxtOpenDialog(1, 13120);
  _TRUN_ndlgSetTextItem(dialog, 4, "12");
  EXPECT_STREQ(_TRUN_ndlgGetTextItem(dialog, 4), "12");
  // An item that was not set reads as an empty string, not as null.
  EXPECT_STREQ(_TRUN_ndlgGetTextItem(dialog, 5), "");
  _TRUN_ndlgToggleItem(dialog, 6);
  EXPECT_TRUE(_TRUN_ndlgIsActivateItem(dialog, 6));
  _TRUN_ndlgDeactivateItem(dialog, 6);
  EXPECT_FALSE(_TRUN_ndlgIsActivateItem(dialog, 6));
  _TRUN_ndlgSetTextInteger(dialog, 7, 42.0f);
  // A whole number passed as a float is shown without decimals.
  EXPECT_STREQ(_TRUN_ndlgGetTextItem(dialog, 7), "42");
  _TRUN_ndlgSetScrollValue(dialog, 8, 30);
  EXPECT_EQ(_TRUN_ndlgGetScrollValue(dialog, 8), 30);
  _TRUN_ndlgModalDialog(dialog);  // outside a run: nothing to answer
  _TRUN_ctxtCloseDialog(dialog);

  short s = 0;
  EXPECT_TRUE(_TRUN_ndlgVerifyShort("-120", &s, 3, 0, 1, 0));
  EXPECT_EQ(s, -120);
  // The whole text must be a number that fits: 40000 is beyond the short's 32767, and "12x" has
  // characters left over.
  for (const char* bad : {"", "12x", "40000", "1.5"}) EXPECT_FALSE(_TRUN_ndlgVerifyShort(bad, &s, 3, 0, 1, 0)) << bad;
  float f = 0;
  EXPECT_TRUE(_TRUN_ndlgVerifyWorld("2.5", &f, 0, 0, 0, 0, 0, 0));
  EXPECT_FLOAT_EQ(f, 2.5f);
  // 1e39 is above the largest float, about 3.4e38. A decimal comma is refused rather than read as
  // 2, and "nan" does not count as a number.
  for (const char* bad : {"", "nan", "1e39", "2,5"}) EXPECT_FALSE(_TRUN_ndlgVerifyWorld(bad, &f, 0, 0, 0, 0, 0, 0)) << bad;

  // Expects that nothing stored a record earlier in this process, which is why the test clears its
  // own at the end.
  EXPECT_EQ(_TRUN_printGetPrivateInfo(), nullptr);
  const int record[2] = {5, 6};
  _TRUN_printSetPrivateInfo(record, sizeof record);
  ASSERT_NE(_TRUN_printGetPrivateInfo(), nullptr);
  EXPECT_EQ(std::memcmp(_TRUN_printGetPrivateInfo(), record, sizeof record), 0);
  _TRUN_printSetPrivateInfo(nullptr, 0);
  EXPECT_EQ(_TRUN_printGetPrivateInfo(), nullptr);
  // Filled with ones, so that a zero afterwards shows that the service wrote the rectangle.
  short rect[4] = {1, 1, 1, 1};
  _TRUN_printGetPage(nullptr, rect);
  EXPECT_EQ(rect[2], 0);
  EXPECT_EQ(_TRUN_devGetScreenRow(nullptr, 0), nullptr);
}

}  // namespace
