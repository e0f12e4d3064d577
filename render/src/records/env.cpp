// Render environments: lifecycle, the token interface and the per-render
// set-up that fits the background image to the camera.
#include <cstdarg>
#include <cstdint>
#include <iterator>

#include "kyrelrender/image.h"
#include "kyrelrender/material.h"
#include "kyrelrender/scene.h"
#include "records/stream_io.h"
#include "records/token.h"

using rt::kAllOnes;

namespace {

// The environment ellipsoid: a sphere of radius 0.5 at the origin, as
// x^2 b^2 c^2 + y^2 a^2 c^2 + z^2 a^2 b^2 = a^2 b^2 c^2.
constexpr float kSemiAxis = 0.5f;
constexpr int kDefaultLookup = RT_SAMPLE_FILTER;

// The macro fixes the record type to rt_env, so each row below names only the token, the value's
// kind, the member and the scaled switch.
#define ENV_FIELD(id, kind, member, scaled) RT_FIELD(rt_env, id, kind, member, scaled)
const rt::Field kEnvFields[] = {
    ENV_FIELD(RT_ENV_BACKGROUND, Vector, background, true),
    ENV_FIELD(RT_ENV_FOG_KIND, Int, fog_kind, false),
    ENV_FIELD(RT_ENV_FOG_DENSITY, Float, fog_density, false),
    ENV_FIELD(RT_ENV_FOG_START, Float, fog_start, false),
    ENV_FIELD(RT_ENV_FOG_END, Float, fog_end, false),
    ENV_FIELD(RT_ENV_FOG_COLOUR, Vector, fog_colour, true),
    ENV_FIELD(RT_ENV_IMAGE_NAME, String, image_name, false),
    ENV_FIELD(RT_ENV_FIT, Int, fit_flags, false),
    ENV_FIELD(RT_ENV_LOOKUP, Int, lookup_flags, false),
    ENV_FIELD(RT_ENV_BACKGROUND_ALPHA, Float, background_alpha, false),
    ENV_FIELD(RT_ENV_USER, Pointer, user_data, false),
};
const rt::Interface kEnvInterface = {"rt_env_interface", RT_ENV_BACKGROUND, RT_ENV_FRAME_ORIGIN, kEnvFields,
                                     std::size(kEnvFields), true};

void setEllipsoid(rt_env* e) {
  const float a = kSemiAxis, b = kSemiAxis, c = kSemiAxis;
  for (int i = 0; i < 3; ++i) {
    e->ellipsoid_centre[i] = 0;
    e->semi_axes[i] = kSemiAxis;
  }
  // Each factor leaves out its own axis. With 0.5 throughout, a factor is 0.0625 and
  // squared_radius is 0.015625; the surface point (0.5, 0, 0) gives 0.25 * 0.0625, which is the
  // same number.
  e->axis_factors[0] = b * b * c * c;
  e->axis_factors[1] = a * a * c * c;
  e->axis_factors[2] = a * a * b * b;
  e->squared_radius = a * a * b * b * c * c;
}

// The background image's scales and offsets for the camera's picture; the
// image is dropped where the fit would divide by zero: fewer than 2
// samples a side, or an image without pixels a side.
void fitBackground(rt_env* e, const rt_camera* camera) {
  const rt_image* image = e->image;
  // An unchecked camera may still hold an oversampling below 1.
  const int64_t s = camera && camera->oversampling > 1 ? camera->oversampling : 1;
  // The products are formed in 64 bits, so a large width times the oversampling does not overflow.
  // A null camera gives 0 columns and so leaves through the test below, after which camera can be
  // read.
  const int64_t columns = camera ? s * camera->width : 0, rows = camera ? s * camera->height : 0;
  if (columns < 2 || rows < 2 || image->width <= 0 || image->height <= 0) {
    e->image = nullptr;
    return;
  }
  // The ratio uses the camera's own width, not the sample count, so oversampling makes the steps
  // finer without changing the size of the image in the picture.
  const float sx = float(camera->width) / float(image->width);
  const float sy = float(camera->height) / float(image->height);
  e->x_scale = sx / float(columns - 1);
  e->y_scale = sy / float(rows - 1);
  // A camera 800 wide with an image 400 wide and no oversampling has sx = 2: the scale is 2/799
  // and the offset -0.5, so offset + column * scale runs from -0.5 to 1.5, centred on 0.5.
  e->x_offset = 0.5f - sx / 2;
  e->y_offset = 0.5f - sy / 2;
  // Fitting an axis replaces both its values, so the first to the last sample spans exactly 0 to
  // 1. The two axes are independent, and fitting just one can stretch the image.
  if (e->fit_flags & RT_FIT_WIDTH) {
    e->x_scale = 1 / float(columns - 1);
    e->x_offset = 0;
  }
  if (e->fit_flags & RT_FIT_HEIGHT) {
    e->y_scale = 1 / float(rows - 1);
    e->y_offset = 0;
  }
}

}  // namespace

int rt_env_interface(rt_env* env, ...) {
  va_list ap;
  va_start(ap, env);
  rt_env* e = env;
  // env is read here for its context before any token is looked at, so it must not be null.
  const int result = rt::run(kEnvInterface, e->context, e, ap, [&](int, int id, bool get, rt::Args& args) {
    switch (id) {
      case RT_ENV_NUMBER:
        *static_cast<int32_t*>(args.pointer()) = e->number;
        return rt::Handled::Done;
      case RT_ENV_DATA:
        return rt::recordToken<rt_env, rt_env_read, rt_env_write>(e, get, args);
      case RT_ENV_MATERIAL:
        return rt::materialToken(e->context, e->material, get, args);
      case RT_ENV_FRAME_MATRIX:
      // Both frame tokens share one handler; the comparison tells it whether the matrix or the
      // origin is meant.
      case RT_ENV_FRAME_ORIGIN:
        return rt::frameToken(e->context, e->frame, id == RT_ENV_FRAME_MATRIX, get, args);
      default:
        // Ids without a case here, such as those in kEnvFields, are reported as not handled.
        return rt::Handled::No;
    }
  });
  va_end(ap);
  return result;
}

rt_env* rt_new_env(rt_context* context) {
  auto* e = rt::allocFramed<rt_env>(context, "rt_new_env");
  if (!e) return nullptr;
  e->lookup_flags = kDefaultLookup;
  e->fog_end = 1;
  e->fog_density = 1;
  setEllipsoid(e);
  // All bits set make a new environment count as changed in every respect.
  e->change_mask = kAllOnes;
  return e;
}

rt_env* rt_find_env(rt_context* context, int number) {
  return context ? rt::findByKey(context->environments, &rt_env::number, number) : nullptr;
}

rt_env* rt_get_env(rt_context* context, int number) {
  return rt::getByKey(context, context->environments, &rt_env::number, number, rt_new_env);
}

void rt_free_env(rt_env** env) {
  rt_env* e = env ? *env : nullptr;
  if (!e) return;
  // The frame is owned by the environment and goes with it, while the material it points to is not
  // freed here. Nor is the record unlinked, so a listed one has to go through rt_delete_env.
  rt_free(e->frame);
  rt_free(e);
  *env = nullptr;
}

void rt_delete_env(rt_context* context, rt_env** env) {
  rt::deleteListed(context, &rt_context::environments, &rt_context::environment, env, rt_free_env);
}

void rt_delete_env_number(rt_context* context, int number) {
  rt_env* e = rt_find_env(context, number);
  // An unknown number does nothing. Only the local pointer is cleared, so other pointers to the
  // same environment must not be used afterwards.
  if (e) rt_delete_env(context, &e);
}

int rt_env_setup(rt_env* e, rt_camera* camera) {
  if (e->material) {
    if (rt_prepare_material(e->material) != 0) return -1;
    setEllipsoid(e);
  }
  // Clearing first keeps an image from an earlier render from surviving a changed name or a failed
  // load.
  e->image = nullptr;
  if (e->image_name[0]) {
    rt_image* image = rt_find_image(e->context, e->image_name);
    if (image && rt_update_image(image) != 0) {
      // A failed update stops the set-up only under strict_images; otherwise the render goes on
      // without a background image.
      if (e->context && e->context->strict_images) return -1;
    } else {
      // The image may still be null here, when no image of that name is listed. That is not an
      // error, even under strict_images.
      e->image = image;
    }
  }
  if (e->image) fitBackground(e, camera);
  return 0;
}
