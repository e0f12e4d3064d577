// A styled cube rendered whole: its outline strokes are faces like any
// other, so the object ids the picture pass keeps show records 1 to 3 all
// along the cube's silhouette.  The picture is left as
// render_pictures/styled_cube.bmp for a person to look at.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "kyrelrender/camera.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/scene.h"
#include "render_fixture.h"
#include "render_prepare.h"
#include "row_picture.h"

namespace {

constexpr int kPixels = 96;

// The geometry record of the object holding face number id (the object's
// combined numbering), or -1.
int recordOf(const rt_object* o, int32_t id) {
  const int face = id - o->first_face_number;
  for (int r = RT_GEOMETRY_COUNT - 1; r >= 0; --r)
    if (o->geometry[r].face_count > 0 && face >= o->geometry[r].first_face_number &&
        face < o->geometry[r].first_face_number + o->geometry[r].face_count)
      return r;
  return -1;
}

TEST(StyledPicture, TheCubesSilhouetteIsDrawnWithStrokes) {
  rendertest::Context ctx;
  rt_context* c = ctx.get();
  ctx.c.default_material = rt_new_material(c, "Fallback");
  rt_object* cube = rendertest::buildObject(c, 1, rendertest::cube());
  ASSERT_NE(cube, nullptr);
  rt_style* style = rt_get_style(c, 1);
  const float ink[3] = {0.1f, 0.1f, 0.4f}, paper[3] = {0.9f, 0.85f, 0.7f};
  ASSERT_EQ(rt_style_interface(style, RT_STYLE_TYPE, 1, RT_STYLE_SILHOUETTE_LINES, 1, RT_STYLE_LINE_WIDTH, 3.0,
                               RT_STYLE_COLOR_A, paper, RT_STYLE_COLOR_C, ink, RT_END),
            0);
  ASSERT_EQ(rt_object_interface(cube, RT_OBJECT_STYLE, 1, RT_END), 0);
  const float eye[3] = {5, 4, 3}, origin[3] = {0, 0, 0}, white[3] = {1, 1, 1};
  rt_camera* camera = rendertest::buildCamera(c, 1, eye, origin, kPixels, kPixels, 45, 1, 1);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(rt_camera_interface(camera, RT_CAMERA_KEPT_IMAGES, int(RT_KEPT_OBJECT_IDS), RT_CAMERA_QUICK_PREVIEW, 1,
                                RT_END),
            0);
  ctx.c.camera = camera;
  ctx.c.environment = rendertest::buildEnv(c, 1, white);
  ASSERT_NE(rendertest::buildLight(c, 1, RT_LIGHT_POINT, eye, origin), nullptr);
  rendertest::RowPicture picture(kPixels, kPixels, "styled_cube");
  ASSERT_EQ(picture.attach(camera), 0);
  ASSERT_EQ(rendertest::prepareAndRender(c), 0) << ctx.message();
  EXPECT_TRUE(picture.finish()) << picture.problem();

  void* pixels = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(rt_camera_interface(camera, RT_RENDER_KEPT_IMAGE, int(RT_KEPT_OBJECT_IDS), &pixels, &w, &h, RT_END), 0);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(w, kPixels);
  const auto* ids = static_cast<const int32_t*>(pixels);
  const auto record = [&](int x, int y) {
    const int32_t id = ids[y * kPixels + x];
    return id < 0 ? -2 : recordOf(cube, id);
  };
  // The cube's outermost pixels, next to the background, are strokes.
  int edge = 0, stroked = 0;
  std::set<int> seen;
  for (int y = 1; y + 1 < kPixels; ++y)
    for (int x = 1; x + 1 < kPixels; ++x) {
      const int r = record(x, y);
      seen.insert(r);
      if (r == -2) continue;
      ASSERT_GE(r, 0) << x << ", " << y;
      if (record(x - 1, y) != -2 && record(x + 1, y) != -2 && record(x, y - 1) != -2 && record(x, y + 1) != -2)
        continue;
      ++edge;
      stroked += r >= 1;
    }
  EXPECT_GT(edge, 100);
  EXPECT_EQ(stroked, edge);
  EXPECT_TRUE(seen.count(0)) << "the cube's own faces show inside";
  // Record 1's outlines run inside the silhouette tubes, four times as
  // wide, of record 2.
  EXPECT_TRUE(seen.count(2)) << "the silhouettes show";
  // The silhouette strokes take their slot colour, colour C.
  bool inked = false;
  for (int i = 0; i < kPixels * kPixels && !inked; ++i)
    inked = picture.rgba()[size_t(4 * i) + 2] > 60 && picture.rgba()[size_t(4 * i)] < 60;
  EXPECT_TRUE(inked);
}

}  // namespace
