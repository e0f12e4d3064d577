#include "row_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_tools.h"
#include "render_fixture.h"

namespace {

using rendertest::Context;
using rendertest::RowPicture;

// A gradient picture, alpha varying too, whose every pixel differs from its
// neighbours in some channel: a swapped row or column, a lost channel or a
// bottom-up file shows.
std::vector<unsigned char> gradientRow(int width, int row) {
  std::vector<unsigned char> rgba;
  for (int x = 0; x < width; ++x)
    rgba.insert(rgba.end(), {static_cast<unsigned char>(10 * x), static_cast<unsigned char>(20 * row),
                             static_cast<unsigned char>(x + row), static_cast<unsigned char>(255 - x)});
  return rgba;
}

rt_camera* currentCamera(Context& ctx) {
  rt_camera* camera = rt_get_camera(ctx.get(), 1);
  ctx.c.camera = camera;
  return camera;
}

// Rows delivered through the camera's callback land in memory and in a BMP
// of the build tree, top row first with alpha dropped, which ImageMagick
// reads at its size with the same pixels.
TEST(RenderRowPicture, WritesTheDeliveredRowsAsBmp) {
  imagetest::requireTool("identify");
  constexpr int kWidth = 7, kHeight = 5;
  Context ctx;
  rt_camera* camera = currentCamera(ctx);
  ASSERT_NE(camera, nullptr);
  RowPicture picture(kWidth, kHeight, "row_picture_gradient");
  ASSERT_EQ(picture.attach(camera), 0);
  std::string expectedRgb;
  for (int row = 0; row < kHeight; ++row) {
    std::vector<unsigned char> rgba = gradientRow(kWidth, row);
    for (int x = 0; x < kWidth; ++x) expectedRgb.append(reinterpret_cast<const char*>(&rgba[size_t(x) * 4]), 3);
    rt_deliver_row(ctx.get(), rgba.data(), kWidth, row);
  }
  ASSERT_TRUE(picture.finish()) << picture.problem();
  EXPECT_EQ(ctx.c.abort, 0);
  EXPECT_EQ(picture.pixel(3, 2)[3], 255 - 3);
  EXPECT_EQ(picture.pixel(6, 4)[1], 80);
  EXPECT_EQ(imagetest::magickIdentify(picture.path()), "BMP3 7 5");
  EXPECT_EQ(imagetest::magickRgb(picture.path()), expectedRgb);
}

// The callback asks the renderer to stop once the chosen rows are in; a
// row out of order or of the wrong width is a fault that finish reports.
TEST(RenderRowPicture, StopsOnRequestAndReportsBadDeliveries) {
  Context ctx;
  rt_camera* camera = currentCamera(ctx);
  ASSERT_NE(camera, nullptr);
  std::vector<unsigned char> rgba = gradientRow(4, 0);
  {
    RowPicture picture(4, 3);
    ASSERT_EQ(picture.attach(camera), 0);
    picture.stopAfter(1);
    rt_deliver_row(ctx.get(), rgba.data(), 4, 0);
    EXPECT_EQ(ctx.c.abort, 1);
    EXPECT_FALSE(picture.finish());
    EXPECT_EQ(picture.problem(), "1 rows delivered");
  }
  struct Row {
    const char* name;
    int count, row;
  } bad[] = {{"skipped_row", 4, 1}, {"short_row", 3, 0}, {"below_the_picture", 4, 3}};
  for (const Row& b : bad) {
    SCOPED_TRACE(b.name);
    RowPicture picture(4, 3);
    ASSERT_EQ(picture.attach(camera), 0);
    rt_deliver_row(ctx.get(), rgba.data(), b.count, b.row);
    EXPECT_EQ(picture.rowsDelivered(), 0);
    EXPECT_FALSE(picture.finish());
    EXPECT_NE(picture.problem().find("row " + std::to_string(b.row)), std::string::npos) << picture.problem();
  }
}

}  // namespace
