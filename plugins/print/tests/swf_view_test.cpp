// The Flash road of the driver: shapes drawn as the view shows them and
// written by the Flash writer, the movie's layout, fills and lines as
// yaswfp reads them, the encoding's limits (long edges, many styles, many
// shapes), the file's atomic replacement and the call log.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "export_fixture.h"
#include "file_limit.h"
#include "geokern/object.h"
#include "geokern/views.h"
#include "geokern/window.h"
#include "movie_facts.h"
#include "shapes.h"
#include "swfdrv/swf_view.h"
#include "swfkit/flash_writer.h"

namespace swftest {
namespace {

using swfkit::FlashFile;
using swfkit::FlashWriter;

// The default view looks at (0, 50, 0) from afar: shapes of a hundred
// units fill a fair part of it.
constexpr float kScale = 100.0f;

// A test object scaled up and coloured, freed with the test.
class Object {
 public:
  explicit Object(GEN3D* obj, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50) : obj_(static_cast<REP3D*>(obj)) {
    for (int i = 0; i < obj_->numPts; ++i) {
      obj_->points[i].x *= kScale;
      obj_->points[i].y *= kScale;
      obj_->points[i].z *= kScale;
    }
    obj_->rgb[0] = r;
    obj_->rgb[1] = g;
    obj_->rgb[2] = b;
    obj_->status &= ~kStatusViewBeyond;
  }
  ~Object() { Free_GEN3D(obj_); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  REP3D* get() const { return obj_; }

 private:
  REP3D* obj_;
};

// A writer deleted at the end of the test.
struct Writer {
  FlashWriter* w = FlashWriter::newFlashWriter(false);
  ~Writer() { FlashWriter::deleteFlashWriter(w); }
  FlashWriter* operator->() const { return w; }
};

class FlashWriterTest : public ::testing::Test {
 protected:
  // Writes the objects with the options set by setUp into movie.swf and
  // reads it back.
  MovieFacts movieOf(std::initializer_list<REP3D*> objects, const std::function<void(FlashWriter*)>& setUp = {}) {
    Writer writer;
    EXPECT_TRUE(writer->openFile(path().c_str()));
    if (setUp) setUp(writer.w);
    for (REP3D* obj : objects) EXPECT_TRUE(swfdrv::writeShape(writer.w, obj));
    EXPECT_TRUE(writer->closeFile(false));
    return readMovie(path());
  }
  std::string path() const { return dir_.path("movie.swf"); }

  testkit::WindowScope window_;
  exporttest::TempDir dir_;
};

TEST_F(FlashWriterTest, OneFrameMovieOfACube) {
  Object cube(testkit::unitCube());
  const MovieFacts m = movieOf({cube.get()}, [](FlashWriter* w) {
    w->loopFrames(false);
    w->setScreenSize(512);
    w->setRenderMode(FlashFile::kFlat);
  });
  ASSERT_EQ(m.status, 0) << m.out;
  EXPECT_EQ(m["signature"], "FWS");
  EXPECT_EQ(m["frame"], "0 10240 0 7680");
  EXPECT_EQ(m["frameCount"], "1");
  EXPECT_EQ(m["tags"], "SetBackgroundColor DefineShape3 PlaceObject2 DoAction ShowFrame");
  EXPECT_EQ(m["undecoded"], "");
  EXPECT_EQ(m["places"], "1:1");
  EXPECT_EQ(m["actions"], "ActionStop");
  ASSERT_EQ(m.shapes.size(), 1u);
  const ShapeFacts& s = m.shapes[0];
  EXPECT_EQ(s["fills"], 6);
  EXPECT_EQ(s["filledPaths"], 6);
  EXPECT_EQ(s["openPaths"], 0);
  for (const auto& c : s.colours) EXPECT_EQ(c, (std::array<int, 4>{200, 100, 50, 255}));
  // Seen from above, in front and to the left: three faces turned to the
  // eye, six silhouette edges around them, three creases between them, the
  // three edges of the faces turned away hidden.
  EXPECT_EQ(s["line1"], 6);
  EXPECT_EQ(s["line2"], 3);
  EXPECT_EQ(s["line3"], 0);
}

TEST_F(FlashWriterTest, LoopingMovieHasNoStopAction) {
  Object cube(testkit::unitCube());
  const MovieFacts m = movieOf({cube.get()});
  EXPECT_EQ(m["tags"], "SetBackgroundColor DefineShape3 PlaceObject2 ShowFrame");
  EXPECT_EQ(m["frame"], "0 12800 0 9600");  // the default screen
}

TEST_F(FlashWriterTest, DepthShadingDarkensFartherFacetsToHalf) {
  Object cube(testkit::unitCube());
  const MovieFacts m = movieOf({cube.get()});
  ASSERT_EQ(m.shapes.size(), 1u);
  const auto& colours = m.shapes[0].colours;
  ASSERT_EQ(colours.size(), 6u);
  // Painter's order: farthest (darkest) first, the nearest at full colour.
  EXPECT_EQ(colours.front(), (std::array<int, 4>{100, 50, 25, 255}));
  EXPECT_EQ(colours.back(), (std::array<int, 4>{200, 100, 50, 255}));
  for (size_t i = 1; i < colours.size(); ++i) EXPECT_LE(colours[i - 1][0], colours[i][0]);
}

struct EdgeCase {
  const char* name;
  std::function<GEN3D*()> make;
  int internal;
  double crease;
  long long silhouette, creases, inner;
};

class EdgeKinds : public FlashWriterTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeKinds, LinesOfEachStyle) {
  const EdgeCase& c = GetParam();
  Object obj(c.make());
  const MovieFacts m = movieOf({obj.get()}, [&](FlashWriter* w) {
    w->showInternalEdges(c.internal);
    w->setCreaseAngle(c.crease);
  });
  ASSERT_EQ(m.shapes.size(), 1u) << m.out;
  EXPECT_EQ(m.shapes[0]["line1"], c.silhouette);
  EXPECT_EQ(m.shapes[0]["line2"], c.creases);
  EXPECT_EQ(m.shapes[0]["line3"], c.inner);
}

const EdgeCase kEdgeCases[] = {
    {"GridInternalShown", [] { return testkit::grid(2, 2); }, 1, 0.3, 8, 0, 4},
    {"GridInternalHidden", [] { return testkit::grid(2, 2); }, 0, 0.3, 8, 0, 0},
    {"CubeWideCreaseAngle", [] { return testkit::unitCube(); }, 1, 2.0, 6, 0, 3},
    {"OpenCurveAllSilhouette", [] { return testkit::polyline(4); }, 1, 0.3, 3, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Shapes, EdgeKinds, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlashWriterTest, EdgeFarOutsideIsSplitIntoPiecesThatFit) {
  // A parallel view keeps far points far: a triangle reaching over
  // 50,000 pixels right of the frame.
  VIEW3D* view = GET_VIEW();
  view->perspective = 0;
  Init_view(view);
  Object far(testkit::makeShape({{0, 0, 0}, {1, 1, 0}, {10000, 0, 0}}, {3, 0, 1, 2}));
  const MovieFacts m = movieOf({far.get()});
  ASSERT_EQ(m.status, 0) << m.out;
  EXPECT_EQ(m["undecoded"], "");
  ASSERT_EQ(m.shapes.size(), 1u);
  EXPECT_GT(m.shapes[0]["maxX"], 12800 + 1000000);
  EXPECT_LE(m.shapes[0]["bigDelta"], 65535);
  EXPECT_EQ(m.shapes[0]["filledPaths"], 1);
  EXPECT_EQ(m.shapes[0]["openPaths"], 0);
}

TEST_F(FlashWriterTest, ManyFacetsTakeTheExtendedStyleCount) {
  Object grid(testkit::grid(16, 16));
  const MovieFacts m = movieOf({grid.get()});
  ASSERT_EQ(m.shapes.size(), 1u) << m.out;
  EXPECT_EQ(m["undecoded"], "");
  EXPECT_EQ(m.shapes[0]["fills"], 256);
  EXPECT_EQ(m.shapes[0]["extended"], 1);
  EXPECT_EQ(m.shapes[0]["openPaths"], 0);
}

TEST_F(FlashWriterTest, ShapesArePlacedFarthestDeepest) {
  Object near(testkit::unitCube());
  Object far(testkit::unitCube());
  for (int i = 0; i < far.get()->numPts; ++i) far.get()->points[i].z -= 400;
  const MovieFacts m = movieOf({near.get(), far.get()});
  EXPECT_EQ(m["places"], "1:2 2:1");
}

// ---- Files -------------------------------------------------------------------------

TEST_F(FlashWriterTest, RefusedOpenAndDiscardLeaveNoFile) {
  Writer writer;
  EXPECT_FALSE(writer->openFile(dir_.path("missing/movie.swf").c_str()));
  Object cube(testkit::unitCube());
  EXPECT_FALSE(swfdrv::writeShape(writer.w, cube.get()));
  EXPECT_FALSE(writer->closeFile(false));

  exporttest::TempDir other;
  {
    Writer w;
    ASSERT_TRUE(w->openFile(path().c_str()));
    EXPECT_FALSE(w->openFile(other.path("second.swf").c_str()));
    EXPECT_TRUE(swfdrv::writeShape(w.w, cube.get()));
    EXPECT_FALSE(w->closeFile(true));
    ASSERT_TRUE(w->openFile(path().c_str()));
    // Deleted while open.
  }
  EXPECT_TRUE(dir_.names().empty());
  EXPECT_TRUE(other.names().empty());
}

TEST_F(FlashWriterTest, FailedWriteAtCloseKeepsTheOldFile) {
  Object cube(testkit::unitCube());
  {
    Writer w;
    ASSERT_TRUE(w->openFile(path().c_str()));
    swfdrv::writeShape(w.w, cube.get());
    ASSERT_TRUE(w->closeFile(false));
  }
  const std::string old = exporttest::readFile(path());
  Writer w;
  ASSERT_TRUE(w->openFile(path().c_str()));
  for (int i = 0; i < 20; ++i) swfdrv::writeShape(w.w, cube.get());
  {
    testkit::ScopedFileSizeLimit limit(old.size());
    EXPECT_FALSE(w->closeFile(false));
  }
  EXPECT_EQ(exporttest::readFile(path()), old);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"movie.swf"});
}

TEST_F(FlashWriterTest, MoreShapesThanIdsFailTheClose) {
  Object curve(testkit::polyline(2));
  Writer w;
  ASSERT_TRUE(w->openFile(path().c_str()));
  for (int i = 0; i < swfkit::kMaxShapes; ++i) ASSERT_TRUE(swfdrv::writeShape(w.w, curve.get()));
  EXPECT_FALSE(swfdrv::writeShape(w.w, curve.get()));
  EXPECT_FALSE(w->closeFile(false));
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(FlashWriterTest, CallLogAndRefusedSettings) {
  EXPECT_EQ(FlashWriter::newFlashWriter(true), nullptr);
  swfkit::swfRecordCalls(true);
  Object cube(testkit::unitCube());
  std::string name = "Box";
  std::strcpy(cube.get()->name, name.c_str());
  {
    Writer w;
    w->openFile(path().c_str());
    w->showInternalEdges(1);
    w->loopFrames(false);
    w->setCreaseAngle(0.3);
    w->setSilhouetteSize(20.0);
    w->setScreenSize(5);  // refused: the default stays
    w->setRenderMode(FlashFile::Mode(7));
    swfdrv::writeShape(w.w, cube.get());
    w->closeFile(false);
  }
  swfkit::swfRecordCalls(false);
  const std::vector<std::string> expected = {
      "newFlashWriter false", "openFile " + path(), "showInternalEdges 1", "loopFrames false",
      "setCreaseAngle 0.3",   "setSilhouetteSize 20", "setScreenSize 5",  "setRenderMode 7",
      "writeShape Box",       "closeFile false",      "deleteFlashWriter"};
  EXPECT_EQ(swfkit::swfCallLog(), expected);
  EXPECT_EQ(readMovie(path())["frame"], "0 12800 0 9600");
}

}  // namespace
}  // namespace swftest
