// Render environments: the background image found, loaded and fitted to
// the camera's picture, the strict and lenient contexts, the pictures and
// images that leave only the colour, and the token interface.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kyrelrender/scene.h"
#include "render_fixture.h"

namespace {

using rendertest::Context;

// Loads every image as width x height grey pixels named in the file name
// "<width>x<height>"; "broken" fails.
int greyImages(rt_context*, rt_image* image, const char* fileName, float, int operation, void*) {
  if (operation == RT_IMAGE_OP_FREE) {
    std::free(image->pixels);
    image->pixels = nullptr;
    return 0;
  }
  int w = 0, h = 0;
  if (std::strcmp(fileName, "broken") == 0 || std::sscanf(fileName, "%dx%d", &w, &h) != 2) return 1;
  image->width = w;
  image->height = h;
  image->pixel_type = RT_PIXELS_GREY;
  image->pixels = static_cast<unsigned char*>(std::calloc(size_t(w) * h + 1, 1));
  return 0;
}

rt_image* namedImage(rt_context* context, const char* name, const char* file) {
  rt_image* image = rt_get_image(context, name);
  std::strcpy(image->file_name, file);
  return image;
}

// Where the supersampled pass looks the background up for a sample.
void backgroundAt(const rt_env* e, int column, int row, float& u, float& v) {
  u = e->x_offset + float(column) * e->x_scale;
  v = 1 - (e->y_offset + float(row) * e->y_scale);
}

class EnvSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_.c.image_callback = greyImages;
    namedImage(ctx_.get(), "sky", "320x240");
    const float eye[3] = {0, 0, 5}, target[3] = {0, 0, 0};
    camera_ = rendertest::buildCamera(ctx_.get(), 1, eye, target, 640, 480);
  }
  Context ctx_;
  rt_camera* camera_ = nullptr;
  const float blue_[3] = {0, 0, 1};
};

TEST_F(EnvSetup, AnUnfittedImageCoversTheMiddleHalf) {
  rt_env* e = rendertest::buildEnv(ctx_.get(), 1, blue_, "sky");
  ASSERT_EQ(rt_env_setup(e, camera_), 0);
  ASSERT_NE(e->image, nullptr);
  float u, v;
  // The first and last sample columns of the middle half span 0..1.
  backgroundAt(e, 160, 120, u, v);
  EXPECT_NEAR(u, 0, 2e-3);
  EXPECT_NEAR(v, 1, 2e-3);
  backgroundAt(e, 479, 359, u, v);
  EXPECT_NEAR(u, 1, 2e-3);
  EXPECT_NEAR(v, 0, 2e-3);
  // Outside it the lookup misses the image: the colour shows.
  backgroundAt(e, 100, 100, u, v);
  float rgba[4];
  EXPECT_EQ(rt_image_sample(e->image, u, v, unsigned(e->lookup_flags), rgba), -1);
}

TEST_F(EnvSetup, FitFlagsSpanTheWholePicture) {
  rt_env* e = rendertest::buildEnv(ctx_.get(), 1, blue_, "sky", RT_FIT_WIDTH | RT_FIT_HEIGHT);
  ASSERT_EQ(rt_env_setup(e, camera_), 0);
  float u, v;
  backgroundAt(e, 0, 0, u, v);
  EXPECT_FLOAT_EQ(u, 0);
  EXPECT_FLOAT_EQ(v, 1);
  backgroundAt(e, 639, 479, u, v);
  EXPECT_NEAR(u, 1, 1e-6);
  EXPECT_NEAR(v, 0, 1e-6);
}

TEST_F(EnvSetup, OnlyTheColourWhereNoImageFits) {
  namedImage(ctx_.get(), "empty", "0x0");
  namedImage(ctx_.get(), "bad", "broken");
  rt_env* e = rendertest::buildEnv(ctx_.get(), 1, blue_, "nowhere");
  // A name naming no image: no image, no failure, whatever the strictness.
  ctx_.c.strict_images = 1;
  EXPECT_EQ(rt_env_setup(e, camera_), 0);
  EXPECT_EQ(e->image, nullptr);
  // An image that cannot be loaded fails only a strict context.
  ASSERT_EQ(rt_env_interface(e, RT_ENV_IMAGE_NAME, "bad", RT_END), 0);
  EXPECT_EQ(rt_env_setup(e, camera_), -1);
  EXPECT_EQ(e->image, nullptr);
  ctx_.c.strict_images = 0;
  EXPECT_EQ(rt_env_setup(e, camera_), 0);
  EXPECT_EQ(e->image, nullptr);
  // An image of no pixels, a picture below 2 x 2 or no camera: no division.
  ASSERT_EQ(rt_env_interface(e, RT_ENV_IMAGE_NAME, "empty", RT_END), 0);
  EXPECT_EQ(rt_env_setup(e, camera_), 0);
  EXPECT_EQ(e->image, nullptr);
  ASSERT_EQ(rt_env_interface(e, RT_ENV_IMAGE_NAME, "sky", RT_END), 0);
  ASSERT_EQ(rt_camera_interface(camera_, RT_CAMERA_SIZE, 1, 1, RT_END), 0);
  EXPECT_EQ(rt_env_setup(e, camera_), 0);
  EXPECT_EQ(e->image, nullptr);
  EXPECT_EQ(rt_env_setup(e, nullptr), 0);
  EXPECT_EQ(e->image, nullptr);
  // Oversampling makes a 1 x 1 picture enough samples.
  ASSERT_EQ(rt_camera_interface(camera_, RT_CAMERA_OVERSAMPLING, 3, RT_END), 0);
  EXPECT_EQ(rt_env_setup(e, camera_), 0);
  EXPECT_NE(e->image, nullptr);
  // The material is prepared and the ellipsoid set; a material whose image
  // cannot be loaded fails a strict context's set-up.
  ASSERT_NE(rendertest::mappedMaterial(ctx_.get(), "Clouds", "bad"), nullptr);
  ASSERT_EQ(rt_env_interface(e, RT_ENV_MATERIAL, "Clouds", RT_END), 0);
  e->squared_radius = 0;
  e->semi_axes[2] = 0;
  EXPECT_EQ(rt_env_setup(e, camera_), 0);
  EXPECT_FLOAT_EQ(e->squared_radius, 0.015625f);
  EXPECT_FLOAT_EQ(e->semi_axes[2], 0.5f);
  ctx_.c.strict_images = 1;
  EXPECT_EQ(rt_env_setup(e, camera_), -1);
}

TEST(EnvTokens, DefaultsNamesAndTheNumber) {
  Context ctx;
  rt_env* e = rt_get_env(ctx.get(), 6);
  float end = 0, density = 0;
  int lookupFlags = 0;
  ASSERT_EQ(rt_env_interface(e, RT_GET | RT_ENV_FOG_END, &end, RT_GET | RT_ENV_FOG_DENSITY, &density,
                             RT_GET | RT_ENV_LOOKUP, &lookupFlags, RT_END),
            0);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(density, 1);
  EXPECT_EQ(lookupFlags, RT_SAMPLE_FILTER);
  EXPECT_FLOAT_EQ(e->squared_radius, 0.015625f);
  EXPECT_FLOAT_EQ(e->axis_factors[1], 0.0625f);

  const std::string longName(100, 'n');
  char name[RT_NAME_SIZE];
  ASSERT_EQ(rt_env_interface(e, RT_ENV_IMAGE_NAME, longName.c_str(), RT_GET | RT_ENV_IMAGE_NAME, name, RT_END), 0);
  EXPECT_EQ(std::string(name), longName.substr(0, 63));
  // The number is read through the pointer in the set form too.
  int number = 0;
  ASSERT_EQ(rt_env_interface(e, RT_ENV_NUMBER, &number, RT_END), 0);
  EXPECT_EQ(number, 6);
  const float grey[3] = {127.5f, 127.5f, 127.5f};
  float fog[3];
  ASSERT_EQ(rt_env_interface(e, RT_COLOUR_SCALE | RT_ENV_FOG_COLOUR, grey, RT_GET | RT_ENV_FOG_COLOUR, fog, RT_END),
            0);
  EXPECT_FLOAT_EQ(fog[0], 0.5f);
  EXPECT_EQ(rt_env_interface(e, RT_ENV_FOG_KIND, 2, 158, 0, RT_END), -1);
  EXPECT_STREQ(ctx.message(), "rt_env_interface: unknown token 158\n");
  EXPECT_EQ(e->fog_kind, 2);
}

}  // namespace
