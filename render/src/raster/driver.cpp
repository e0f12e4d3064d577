// The render driver: camera check, polygon filing, one raster pass.
#include "kyrelrender/driver.h"

#include <cstring>

#include "kyrelrender/camera.h"
#include "kyrelrender/raster.h"
#include "kyrelrender/scene.h"
#include "raster/passes.h"

// Sets up the context's current camera, sizes its row buckets, files the scene's polygons and runs
// one raster pass over them. The direct light map pass calls the filing loop itself, with its sink
// already set.
int rt_render_file_polygons(rt_context* context) {
  for (rt_object* o = context->objects; o; o = o->next) {
    if (o->excluded || (o->render_flags & 3) == 0) continue;
    if (rt_add_object_polygons(context, o) != 0) return -1;
  }
  return 0;
}

int rt_render(rt_context* context) {
  rt_camera* camera = context->camera;
  if (!camera) {
    rt_set_message(context, "rt_render: no current camera");
    return -1;
  }
  // The kept store has one list head per unscaled pixel: at factor 3, a 100-pixel row would get
  // 300 heads written. The camera keeps the lowered factor.
  if (camera->render_mode != 0 && camera->oversampling > 1) camera->oversampling = 1;
  if (rt_camera_setup(camera) != 0) return -1;
  rt_shading_record record{};
  record.context = context;
  // The check bounds the oversampled subregion to the int range.
  const int width = camera->subregion_width * camera->oversampling;
  const int height = camera->subregion_height * camera->oversampling;
  if (rt_row_buckets_reset(&camera->row_buckets, height) != 0) {
    rt_set_message(context, "rt_render: out of memory for %d row buckets", height);
    return -1;
  }
  record.environment = context->environment;
  record.camera = camera;
  std::memcpy(record.origin, camera->eye, sizeof record.origin);
  record.oversampling = camera->oversampling;
  record.width = width;
  record.height = height;
  // Must come before the filing below, since this pass files the polygons itself and steps each
  // one at once.
  if (camera->light_map_flag && rt::lightMapIsDirect(context)) {
    const int result = rt::renderLightMapDirect(&record);
    rt_row_buckets_free(&camera->row_buckets);
    return result;
  }
  int result = rt_render_file_polygons(context);
  // An abort during filing counts as failure, so makeMap leaves the light's map stale and its
  // shadow test unset.
  if (result == 0 && context->abort) result = -1;
  if (result == 0) {
    if (camera->light_map_flag)
      result = rt_render_light_map(&record);
    else if (camera->render_mode != 0)
      result = rt_render_deferred(&record);
    else
      result = rt_render_supersampled(&record);
  }
  rt_row_buckets_free(&camera->row_buckets);
  return result;
}
