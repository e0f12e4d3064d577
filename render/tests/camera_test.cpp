// Render cameras: the camera check's refusals and constants against the
// image plane, the token interface's change marking and kept images, the
// kept fragment store and row buckets, and leak guards over every record
// kind a render carries.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "kyrelrender/scene.h"
#include "render_fixture.h"

namespace {

using rendertest::Context;
using rendertest::CountingMemory;

// The two rectangles list their sides in different orders, each following the arguments of its
// token.
struct CheckRow {
  const char* name;
  int projection;
  int width, height;
  int left, bottom, right, top;  // subregion
  double fieldOfView, aspect;
  float window[4];  // left, right, bottom, top
  int oversampling;
  const char* message;  // null: the check passes
};

// Subregion bounds are inclusive: in a picture of 10 rows the highest top is 9, so 10 is out of
// bounds. An aspect of zero is refused for projection 0 but passes for a parallel one. In the
// oversampling row each side becomes 1000 * 100000 = 100000000, which still fits an int, but the
// number of samples does not.
const CheckRow kCheckRows[] = {
    {"one_by_hundred", 0, 1, 100, 0, 0, 0, 99, 45, 1, {}, 1, "rt_camera size too small"},
    {"two_by_two", 0, 2, 2, 0, 0, 1, 1, 45, 1, {}, 1, nullptr},
    {"subregion_one_wide", 0, 10, 10, 0, 0, 0, 5, 45, 1, {}, 1, "rt_camera subregion too small"},
    {"subregion_left_negative", 0, 10, 10, -1, 0, 5, 5, 45, 1, {}, 1, "rt_camera subregion out of bounds"},
    {"subregion_past_the_top", 0, 10, 10, 0, 0, 5, 10, 45, 1, {}, 1, "rt_camera subregion out of bounds"},
    {"field_of_view_zero", 0, 10, 10, 0, 0, 9, 9, 0, 1, {}, 1, nullptr},
    {"aspect_zero", 0, 10, 10, 0, 0, 9, 9, 45, 0, {}, 1, "rt_camera aspect is zero"},
    {"parallel_empty_window", RT_PARALLEL, 10, 10, 0, 0, 9, 9, 0, 1, {1, 1, -1, 1}, 1, "rt_camera window is empty"},
    {"parallel_aspect_zero_passes", RT_PARALLEL, 10, 10, 0, 0, 9, 9, 0, 0, {-1, 1, -1, 1}, 1, nullptr},
    {"oversampling_past_int", 0, 1000, 1000, 0, 0, 999, 999, 45, 1, {}, 100000,
     "rt_camera oversampled picture too large"},
    {"oversampling_zero_becomes_one", 0, 10, 10, 0, 0, 9, 9, 45, 1, {}, 0, nullptr},
};

class CameraCheck : public ::testing::TestWithParam<CheckRow> {};

// Setting the tokens must succeed even for bad values; the refusal comes only from
// rt_camera_setup, which leaves its reason in the context's message.
TEST_P(CameraCheck, RefusesBadSizesAndGivesFiniteConstants) {
  const CheckRow& row = GetParam();
  Context ctx;
  rt_camera* c = rt_get_camera(ctx.get(), 1);
  const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_PROJECTION, row.projection, RT_CAMERA_EYE, eye, RT_CAMERA_TARGET,
                                target, RT_CAMERA_UP, up, RT_CAMERA_FIELD_OF_VIEW, row.fieldOfView,
                                RT_CAMERA_ASPECT, row.aspect, RT_CAMERA_SIZE, row.width, row.height,
                                RT_CAMERA_SUBREGION, row.left, row.bottom, row.right, row.top,
                                RT_CAMERA_OVERSAMPLING, row.oversampling, RT_CAMERA_WINDOW, double(row.window[0]),
                                double(row.window[1]), double(row.window[2]), double(row.window[3]), RT_END),
            0);
  const int result = rt_camera_setup(c);
  if (row.message) {
    EXPECT_EQ(result, -1);
    EXPECT_STREQ(ctx.message(), row.message);
    return;
  }
  ASSERT_EQ(result, 0) << ctx.message();
  // The row that asks for an oversampling of 0 must come out as 1, or the oversampled height below
  // would be zero.
  EXPECT_GE(c->oversampling, 1);
  // One is added because both bounds belong to the subregion: 0 to 9 is 10 pixels wide.
  EXPECT_EQ(c->subregion_width, row.right - row.left + 1);
  EXPECT_EQ(c->oversampled_height, (row.top - row.bottom + 1) * c->oversampling);
  const float derived[] = {c->frustum[0], c->frustum[1], c->frustum[2], c->frustum[3], c->x_offset,
                           c->y_offset,   c->x_scale,    c->y_scale};
  // A division by zero in the setup would show here as an infinity or NaN. The rows with a field
  // of view or an aspect of zero that still pass are the ones at risk.
  for (float v : derived) EXPECT_TRUE(std::isfinite(v));
  for (float v : c->image_plane) EXPECT_TRUE(std::isfinite(v));
  // Rows grow downwards.
  if (row.aspect != 0) {
    // Only the parallel row with an aspect of zero skips this; its scale has to be finite but its
    // sign is left open.
    EXPECT_LT(c->y_scale, 0);
  }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CameraCheck, ::testing::ValuesIn(kCheckRows),
                         [](const auto& info) { return std::string(info.param.name); });

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The vector must not be zero, since its length is the divisor.
void unit3(double v[3]) {
  const double n = std::sqrt(dot3(v, v));
  for (int i = 0; i < 3; ++i) v[i] /= n;
}

// The output must not be one of the inputs, because they are still read after the first component
// is written.
void cross3(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The image plane's points land on the sample raster where the check's
// scales and offsets put them; the camera-space axes come from the eye,
// target and up computed here.
TEST(CameraCheckRaster, ImagePlaneAgreesWithTheScalesAndOffsets) {
  // The line of sight is oblique and the up vector is not perpendicular to it, so that a swapped
  // axis or a wrong sign cannot cancel out as it could in a view along z.
  const float eye[3] = {3, -2, 7}, target[3] = {0.5f, 1, -1}, up[3] = {0.2f, 1, 0.1f};
  double axis[3], right[3], upRow[3];
  for (int i = 0; i < 3; ++i) axis[i] = double(target[i]) - eye[i];
  unit3(axis);
  const double upIn[3] = {up[0], up[1], up[2]};
  cross3(axis, upIn, right);
  unit3(right);
  // This is the up vector made perpendicular to the line of sight. It needs no unit3, because
  // right and axis are already perpendicular unit vectors.
  cross3(right, axis, upRow);
  const int width = 40, height = 30;
  for (int projection : {0, RT_PARALLEL})
    for (double aspect : {1.0, 4.0 / 3.0})
      for (int s : {1, 3}) {
        Context ctx;
        rt_camera* c = rendertest::buildCamera(ctx.get(), 1, eye, target, width, height, 50, aspect, s);
        ASSERT_NE(c, nullptr);
        // A centred window whose height is its width over the aspect.
        ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_UP, up, RT_CAMERA_PROJECTION, projection, RT_CAMERA_WINDOW, -2.0, 2.0,
                                      -2.0 / aspect, 2.0 / aspect, RT_END),
                  0);
        ASSERT_EQ(rt_camera_setup(c), 0) << ctx.message();
        for (double a : {0.0, 0.5, 1.0})
          for (double b : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE(testing::Message() << "projection " << projection << " aspect " << aspect << " S " << s
                                            << " a " << a << " b " << b);
            // The vector from the eye to a point on the image plane: image_plane holds a corner,
            // then the span across the columns, then the span down the rows, and a and b are the
            // fractions of each.
            double q[3];
            for (int i = 0; i < 3; ++i)
              q[i] = c->image_plane[i] + a * c->image_plane[3 + i] + b * c->image_plane[6 + i] - eye[i];
            double cx = dot3(q, right), cy = dot3(q, upRow);
            // In perspective the scales apply to slopes, so the offsets are divided by the depth
            // along the axis. A parallel camera takes the offsets as they are.
            if (projection != RT_PARALLEL) {
              const double cz = dot3(q, axis);
              cx /= cz;
              cy /= cz;
            }
            const double column = cx * c->x_scale + c->x_offset, row = cy * c->y_scale + c->y_offset;
            // The image plane runs from the centre of the first pixel to the centre of the last.
            // With width 40 and s = 3, a = 0 gives 1.5, the middle of the first pixel's three
            // samples, and a = 1 gives 3 * (39 + 0.5) = 118.5.
            EXPECT_NEAR(column, s * (a * (width - 1) + 0.5), 2e-3 * s);
            EXPECT_NEAR(row, s * (b * (height - 1) + 0.5), 2e-3 * s);
          }
      }
}

// Both projections map their window, the frustum's slopes for a
// perspective one, edge to edge onto the w x h picture (pixel i covering
// i to i + 1), as a viewer maps its view volume: a parallel window once
// spanned w - 1 pixels about the middle, half a pixel short at each edge.
TEST(CameraCheckRaster, TheWindowSpansThePictureEdgeToEdge) {
  const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0};
  const int width = 40, height = 30;
  for (int projection : {0, RT_PARALLEL})
    for (int s : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "projection " << projection << " S " << s);
      Context ctx;
      rt_camera* c = rendertest::buildCamera(ctx.get(), 1, eye, target, width, height, 50, 4.0 / 3.0, s);
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_PROJECTION, projection, RT_CAMERA_WINDOW, -2.0, 2.0, -1.5, 1.5, RT_END), 0);
      ASSERT_EQ(rt_camera_setup(c), 0) << ctx.message();
      // The frustum is ordered left, right, bottom, top. Left and top must map to 0, right and
      // bottom to the full sample size: 120 and 90 for s = 3. Top goes with row 0 because rows
      // grow downwards.
      EXPECT_NEAR(c->frustum[0] * c->x_scale + c->x_offset, 0, 1e-3);
      EXPECT_NEAR(c->frustum[1] * c->x_scale + c->x_offset, width * s, 1e-3);
      EXPECT_NEAR(c->frustum[3] * c->y_scale + c->y_offset, 0, 1e-3);
      EXPECT_NEAR(c->frustum[2] * c->y_scale + c->y_offset, height * s, 1e-3);
    }
}

// Every object not excluded and the camera's change mask, before and after.
struct Marks {
  uint32_t objectFlags, changeMask;
};

// Both words are cleared first, so the result holds just the bits the action set. Only the first
// object of the context is looked at, and there must be one.
Marks marksAfter(rt_context* context, rt_camera* c, const std::function<void()>& action) {
  rt_object* o = context->objects;
  o->flags = 0;
  c->change_mask = 0;
  action();
  return Marks{o->flags, c->change_mask};
}

TEST(CameraTokens, MarkOnlyWhatChanged) {
  Context ctx;
  ASSERT_NE(rendertest::buildObject(ctx.get(), 1, rendertest::unitQuad()), nullptr);
  const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0};
  rt_camera* c = rendertest::buildCamera(ctx.get(), 1, eye, target, 8, 6);
  ASSERT_NE(c, nullptr);
  const uint32_t cameraBits = RT_OBJECT_EDGES_STALE | RT_OBJECT_SHADING_CHANGED | RT_OBJECT_CAMERA_CHANGED;

  // Setting the eye to the value it already has must mark nothing, neither on the object nor on
  // the camera.
  Marks m = marksAfter(ctx.get(), c, [&] { rt_camera_interface(c, RT_CAMERA_EYE, eye, RT_END); });
  EXPECT_EQ(m.objectFlags, 0u);
  EXPECT_EQ(m.changeMask, 0u);

  const float moved[3] = {0, 1, 5};
  m = marksAfter(ctx.get(), c, [&] { rt_camera_interface(c, RT_CAMERA_EYE, moved, RT_END); });
  EXPECT_EQ(m.objectFlags, cameraBits);
  EXPECT_EQ(m.changeMask, RT_CAMERA_CHANGED);

  // The near distance changes the camera but leaves the object's flags alone, unlike the eye
  // above.
  m = marksAfter(ctx.get(), c, [&] { rt_camera_interface(c, RT_CAMERA_NEAR, 0.5, RT_END); });
  EXPECT_EQ(m.objectFlags, 0u);
  EXPECT_EQ(m.changeMask, RT_CAMERA_CHANGED);

  // The objects are marked for the tokens handled before an unknown one.
  m = marksAfter(ctx.get(), c, [&] {
    // The call fails at token 4000, yet the aspect set before it stays in force and must have
    // marked the object.
    EXPECT_EQ(rt_camera_interface(c, RT_CAMERA_ASPECT, 2.0, 4000, 1, RT_END), -1);
  });
  EXPECT_EQ(m.objectFlags, cameraBits);
  EXPECT_STREQ(ctx.message(), "rt_camera_interface: unknown token 4000\n");

  // In render mode 2 a new subregion leaves the change mask at zero; in mode 1 the same kind of
  // set marks the camera as changed.
  ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_RENDER_MODE, 2, RT_END), 0);
  m = marksAfter(ctx.get(), c, [&] { rt_camera_interface(c, RT_CAMERA_SUBREGION, 1, 1, 4, 4, RT_END); });
  EXPECT_EQ(m.changeMask, 0u);
  ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_RENDER_MODE, 1, RT_END), 0);
  m = marksAfter(ctx.get(), c, [&] { rt_camera_interface(c, RT_CAMERA_SUBREGION, 0, 0, 4, 4, RT_END); });
  EXPECT_EQ(m.changeMask, RT_CAMERA_CHANGED);

  // Get forms in the token's order.
  float window[4];
  int subregion[4], size[2], number = -1;
  // Tokens are handled in order, so the get of the window sees the values set earlier in the same
  // call. RT_CAMERA_NUMBER writes through its pointer without the get bit, and number starts at -1
  // so that a missing write would show.
  ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_WINDOW, -1.0, 2.0, -3.0, 4.0, RT_GET | RT_CAMERA_WINDOW, &window[0],
                                &window[1], &window[2], &window[3], RT_GET | RT_CAMERA_SUBREGION, &subregion[0],
                                &subregion[1], &subregion[2], &subregion[3], RT_GET | RT_CAMERA_SIZE, &size[0],
                                &size[1], RT_CAMERA_NUMBER, &number, RT_END),
            0);
  EXPECT_EQ(c->window_bottom, -3);
  EXPECT_EQ(window[0], -1);
  EXPECT_EQ(window[1], 2);
  EXPECT_EQ(window[2], -3);
  EXPECT_EQ(window[3], 4);
  // The right side, third in the token's order, from the subregion last set in mode 1.
  EXPECT_EQ(subregion[2], 4);
  EXPECT_EQ(size[0], 8);
  EXPECT_EQ(size[1], 6);
  EXPECT_EQ(number, 1);
}

TEST(CameraTokens, KeptImagesAndTheFragmentStore) {
  // Declared outside the inner block, so that the context is destroyed before the live blocks are
  // counted at the end.
  CountingMemory memory;
  {
    Context ctx;
    rt_camera* c = rt_get_camera(ctx.get(), 3);
    // What a render leaves: the colour and object-id images and a store.
    ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_KEPT_IMAGES, RT_KEPT_COLOUR | RT_KEPT_OBJECT_IDS,
                                  RT_CAMERA_RENDER_MODE, 1, RT_END),
              0);
    // Slot 0 holds the colour image and slot 2 the object ids. They come from rt_calloc because
    // the camera frees them itself.
    c->kept_images[0] = rt_calloc(4 * 4, 4);
    c->kept_images[2] = rt_calloc(4, 4);
    c->kept_width = c->kept_height = 2;
    ASSERT_EQ(rt_fragment_store_resize(&c->kept_store, 2, 2), 0);

    void* pixels = nullptr;
    int width = 0, height = 0;
    ASSERT_EQ(rt_camera_interface(c, RT_RENDER_KEPT_IMAGE, RT_KEPT_OBJECT_IDS, &pixels, &width, &height, RT_END), 0);
    EXPECT_EQ(pixels, c->kept_images[2]);
    EXPECT_EQ(width, 2);
    // Narrowing the set of kept images drops those no longer asked for: the object ids go and the
    // colour image stays.
    ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_KEPT_IMAGES, RT_KEPT_COLOUR, RT_END), 0);
    // Asking for an image that is not kept succeeds and gives a null pointer; it is not an error.
    ASSERT_EQ(rt_camera_interface(c, RT_RENDER_KEPT_IMAGE, RT_KEPT_OBJECT_IDS, &pixels, &width, &height, RT_END), 0);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_NE(c->kept_images[0], nullptr);

    // An unknown selector leaves the outputs alone.
    pixels = &width;
    // The address of width serves as a marker in pixels, so that any write by the refused call
    // would be noticed.
    EXPECT_EQ(rt_camera_interface(c, RT_RENDER_KEPT_IMAGE, 3, &pixels, &width, &height, RT_END), -1);
    EXPECT_STREQ(ctx.message(), "RT_RENDER_KEPT_IMAGE: unknown image 3\n");
    EXPECT_EQ(pixels, &width);

    // A null pixels pointer frees the image.
    ASSERT_EQ(rt_camera_interface(c, RT_RENDER_KEPT_IMAGE, RT_KEPT_COLOUR, nullptr, nullptr, nullptr, RT_END), 0);
    EXPECT_EQ(c->kept_images[0], nullptr);

    // Going back to mode 0 must release both parts of the fragment store, the heads and the pool.
    ASSERT_EQ(rt_camera_interface(c, RT_CAMERA_RENDER_MODE, 0, RT_END), 0);
    EXPECT_EQ(c->kept_store.heads, nullptr);
    EXPECT_EQ(c->kept_store.pool.items, nullptr);
    // The callback and its data are set whatever the get bit says.
    int data = 0;
    ASSERT_EQ(rt_camera_interface(c, RT_GET | RT_CAMERA_CALLBACK_DATA, &data, RT_END), 0);
    EXPECT_EQ(c->callback_data, &data);
  }
  EXPECT_EQ(memory.live(), 0);
}

// The conditions are added one at a time, so each refusal has one cause: first the mode, then the
// missing heads, then the rows not yet rendered.
TEST(CameraStore, ValidOnlyOnceEveryNeededRowIsRendered) {
  Context ctx;
  const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0};
  rt_camera* c = rendertest::buildCamera(ctx.get(), 1, eye, target, 4, 3);
  ASSERT_EQ(rt_camera_setup(c), 0);
  rt_fragment_store& store = c->kept_store;
  EXPECT_EQ(rt_fragment_store_valid(c, &store), -1);  // mode 0
  c->render_mode = 1;
  EXPECT_EQ(rt_fragment_store_valid(c, &store), -1);  // no heads
  ASSERT_EQ(rt_fragment_store_resize(&store, 4, 3), 0);
  EXPECT_EQ(store.pool.capacity, 4 * 20);
  // After a resize each of the 4 * 3 heads is -2, a pixel not rendered yet, which makes the store
  // invalid. A head of -1 counts as rendered with no fragments, and a store full of them is valid.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(store.heads[i], -2);
  EXPECT_EQ(rt_fragment_store_valid(c, &store), -1);
  for (int i = 0; i < 12; ++i) store.heads[i] = -1;
  EXPECT_EQ(rt_fragment_store_valid(c, &store), 0);
  // Mode 1 wants the store of the subregion's size.
  c->subregion_width = 3;
  EXPECT_EQ(rt_fragment_store_valid(c, &store), -1);
  // Mode 2 looks at the subregion's rows only, through stride and offset.
  c->render_mode = 2;
  c->subregion_width = 2;
  c->subregion_height = 2;
  store.row_offset = 1;
  // With a stride of 4 and an offset of 1, the 2 by 2 subregion covers heads 1, 2, 5 and 6. Heads
  // 0, 3 and 11 lie outside it, so leaving them unrendered does no harm.
  store.heads[0] = store.heads[3] = store.heads[11] = -2;
  EXPECT_EQ(rt_fragment_store_valid(c, &store), 0);
  // Head 6 is the last pixel of the subregion's second row, so this one does count.
  store.heads[6] = -2;
  EXPECT_EQ(rt_fragment_store_valid(c, &store), -1);
  // Rows the heads do not hold.
  store.heads[6] = -1;
  // Rows now start at heads 6, 10 and 14, and the third lies beyond the 12 heads. The check must
  // refuse this and not read past the end.
  store.row_offset = 6;
  c->subregion_height = 3;
  EXPECT_EQ(rt_fragment_store_valid(c, &store), -1);
  // Twice INT_MAX pixels do not fit an int. The refused resize leaves the store empty and does not
  // keep the old heads.
  EXPECT_EQ(rt_fragment_store_resize(&store, INT_MAX, 2), -1);
  EXPECT_EQ(store.heads, nullptr);
}

// A polygon with its corners, as the scan conversion files them.
rt_polygon* newPolygon(int corners) {
  // Zeroed memory leaves bucket_link null, which ends the chain. The polygon and its corners are
  // two blocks, and the row buckets that take the polygon must free both.
  auto* p = static_cast<rt_polygon*>(rt_calloc(1, sizeof(rt_polygon)));
  p->corner_count = corners;
  p->corners = static_cast<float*>(rt_calloc(size_t(corners) * RT_CORNER_FLOATS, sizeof(float)));
  return p;
}

TEST(CameraLeaks, EveryRecordKindWithWhatARenderLeaves) {
  CountingMemory memory;
  {
    Context ctx;
    rt_context* cx = ctx.get();
    const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0};
    rt_camera* c = rendertest::buildCamera(cx, 1, eye, target, 4, 4);
    c->kept_images[3] = rt_calloc(16, sizeof(float));
    ASSERT_EQ(rt_fragment_store_resize(&c->kept_store, 4, 4), 0);
    // The first fragment taken from a fresh pool has index 0.
    ASSERT_EQ(rt_fragment_alloc(&c->kept_store.pool), 0);
    ASSERT_EQ(rt_row_buckets_reset(&c->row_buckets, 4), 0);
    // Row 1 gets a chain of two polygons, so that freeing only the head of a bucket would leak the
    // second; row 3 has a single one.
    c->row_buckets.buckets[1] = newPolygon(3);
    c->row_buckets.buckets[1]->bucket_link = newPolygon(5);
    c->row_buckets.buckets[3] = newPolygon(4);
    c->row_buckets.entries = rt_calloc(8, 8);
    // Reset frees the polygons it holds.
    ASSERT_EQ(rt_row_buckets_reset(&c->row_buckets, 2), 0);
    // This polygon is left in place on purpose: destroying the context has to free it, without
    // another reset.
    c->row_buckets.buckets[0] = newPolygon(3);

    rt_light* l = rendertest::buildLight(cx, 1, RT_LIGHT_SPOT, eye, target, RT_SHADOW_MAP);
    // The light owns its map and its map camera, and that camera owns an image in turn, so the
    // release must go two levels deep.
    l->light_map = static_cast<float*>(rt_calloc(4, sizeof(float)));
    l->map_camera = rt_new_camera(cx);
    l->map_camera->kept_images[0] = rt_calloc(4, 4);
    rt_env* e = rt_get_env(cx, 1);
    ASSERT_NE(e, nullptr);

    rt_camera* doomed = rt_get_camera(cx, 2);
    rt_light* gone = rt_get_light(cx, 2);
    rt_env* away = rt_get_env(cx, 2);
    // The records about to be deleted are made current first, to check that deleting them also
    // clears the context's current pointers.
    cx->camera = doomed;
    cx->light = gone;
    cx->environment = away;
    rt_delete_camera_number(cx, 2);
    rt_delete_light(cx, &gone);
    rt_delete_env_number(cx, 2);
    EXPECT_EQ(rt_find_camera(cx, 2), nullptr);
    EXPECT_EQ(rt_find_light(cx, 2), nullptr);
    EXPECT_EQ(rt_find_env(cx, 2), nullptr);
    EXPECT_EQ(cx->camera, nullptr);
    EXPECT_EQ(cx->light, nullptr);
    EXPECT_EQ(cx->environment, nullptr);
    // The records numbered 1 must survive, still found under their number at the same address.
    EXPECT_EQ(rt_find_camera(cx, 1), c);
    EXPECT_EQ(rt_find_light(cx, 1), l);
    EXPECT_EQ(rt_find_env(cx, 1), e);
  }
  // The context is gone by now, so a block still live is one that no record's release reached.
  EXPECT_EQ(memory.live(), 0);
  // Refused memory at each allocation of the records that make two blocks.
  for (long failAt = 1; failAt <= 2; ++failAt) {
    // Whichever of the two allocations is refused, the result is null. The count is taken while
    // the context still exists, so a half-built light must have been freed at once and not left
    // for the context to clean up.
    CountingMemory refusing(failAt);
    Context ctx;
    EXPECT_EQ(rt_new_light(ctx.get()), nullptr);
    EXPECT_EQ(refusing.live(), 0);
  }
  for (long failAt = 1; failAt <= 2; ++failAt) {
    CountingMemory refusing(failAt);
    Context ctx;
    EXPECT_EQ(rt_new_env(ctx.get()), nullptr);
    EXPECT_EQ(refusing.live(), 0);
  }
}

}  // namespace
