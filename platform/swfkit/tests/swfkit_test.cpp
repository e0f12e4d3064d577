// The Flash writer on shapes drawn in twips, with no kernel object behind
// them: a drawing's fills and lines as yaswfp reads them, the frame, the
// places by depth, and the refusals that reach the error sink.
#include <gtest/gtest.h>

#include <string>

#include "export_fixture.h"
#include "geokern/memory.h"
#include "movie_facts.h"
#include "swfkit/flash_writer.h"

namespace swftest {
namespace {

using swfkit::FlashWriter;
using swfkit::ShapeDrawing;

// A filled right triangle with its three sides as silhouette lines.
ShapeDrawing triangle(const char* name, double depth) {
  ShapeDrawing d;
  d.name = name;
  const swfkit::TwipPoint a{1000, 1000}, b{3000, 1000}, c{1000, 3000};
  d.fills.push_back({{a, b, c}, {10, 20, 30}});
  d.lines = {{a, b, swfkit::kSilhouette}, {b, c, swfkit::kSilhouette}, {c, a, swfkit::kSilhouette}};
  d.lineStyles = {swfkit::LineStyle{40, {0, 0, 0}}, {20, {0, 0, 0}}, {20, {5, 10, 15}}};
  d.depth = depth;
  return d;
}

struct Writer {
  FlashWriter* w = FlashWriter::newFlashWriter(false);
  ~Writer() { FlashWriter::deleteFlashWriter(w); }
  FlashWriter* operator->() const { return w; }
};

TEST(FlashWriter, DrawingsBecomeShapesPlacedFarthestDeepest) {
  exporttest::TempDir dir;
  const std::string path = dir.path("movie.swf");
  {
    Writer w;
    ASSERT_TRUE(w->openFile(path.c_str()));
    w->setScreenSize(512);
    w->loopFrames(false);
    EXPECT_TRUE(w->writeShape(triangle("near", 1)));
    EXPECT_TRUE(w->writeShape(triangle("far", 5)));
    ASSERT_TRUE(w->closeFile(false));
  }
  const MovieFacts m = readMovie(path);
  ASSERT_EQ(m.status, 0) << m.out;
  EXPECT_EQ(m["frame"], "0 10240 0 7680");
  EXPECT_EQ(m["tags"], "SetBackgroundColor DefineShape3 DefineShape3 PlaceObject2 PlaceObject2 DoAction ShowFrame");
  EXPECT_EQ(m["undecoded"], "");
  EXPECT_EQ(m["places"], "1:2 2:1");
  ASSERT_EQ(m.shapes.size(), 2u);
  for (const ShapeFacts& s : m.shapes) {
    EXPECT_EQ(s["fills"], 1);
    EXPECT_EQ(s["filledPaths"], 1);
    EXPECT_EQ(s["openPaths"], 0);
    EXPECT_EQ(s["line1"], 3);
    EXPECT_EQ(s["line2"], 0);
    ASSERT_EQ(s.colours.size(), 1u);
    EXPECT_EQ(s.colours[0], (std::array<int, 4>{10, 20, 30, 255}));
  }
}

// A drawing of nothing, a shape without a movie and a second movie are
// refused; the writer's own refusals reach the output files' error sink,
// which the kernel makes its last error.
TEST(FlashWriter, RefusalsLeaveNoFileAndSayWhy) {
  exporttest::TempDir dir;
  Writer w;
  EXPECT_FALSE(w->writeShape(triangle("before the movie", 1)));
  ASSERT_TRUE(w->openFile(dir.path("movie.swf").c_str()));
  ShapeDrawing nothing;
  nothing.name = "nothing";
  EXPECT_FALSE(w->writeShape(nothing));
  EXPECT_FALSE(w->openFile(dir.path("second.swf").c_str()));
  EXPECT_STREQ(errGetLongError(), "a movie is already open");
  EXPECT_FALSE(w->closeFile(true));
  EXPECT_FALSE(w->closeFile(false));
  EXPECT_STREQ(errGetLongError(), "no movie is open");
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace swftest
