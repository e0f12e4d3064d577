// A lit perspective scene for the passes' tests with real shading: a
// smooth sphere over a ground plane under one point light that casts no
// shadows, every preparation step run in the order a render expects.
#pragma once

#include "kyrelrender/driver.h"
#include "kyrelrender/env.h"
#include "kyrelrender/light.h"
#include "kyrelrender/material.h"
#include "render_fixture.h"
#include "row_picture.h"

namespace rendertest {

struct LitScene {
  Context ctx;
  RowPicture picture;
  rt_camera* camera = nullptr;
  bool ok = false;

  // width x height at oversampling 1 in the camera's render mode, the
  // picture also written to render_pictures/<scene>.bmp.
  LitScene(int width, int height, int renderMode, const char* scene) : picture(width, height, scene) {
    rt_context* c = ctx.get();
    ctx.c.default_material = rt_new_material(c, "Fallback");
    const float eye[3] = {0, 1.5f, 6}, target[3] = {0, 0, 0}, light[3] = {3, 5, 4}, bg[3] = {0.1f, 0.2f, 0.3f};
    camera = buildCamera(c, 1, eye, target, width, height, 40, double(width) / height);
    rt_light* l = buildLight(c, 1, 1, light, target, 0);
    rt_env* env = buildEnv(c, 1, bg);
    rt_material* ball = rt_new_material(c, "Ball");
    rt_material* ground = rt_new_material(c, "Ground");
    const float orange[3] = {0.9f, 0.5f, 0.1f}, grey[3] = {0.6f, 0.6f, 0.6f};
    rt_object* sphere = buildObject(c, 1, rendertest::sphere(12, 24));
    rt_object* plane = buildObject(c, 2, groundPlane(4, -1));
    if (!camera || !l || !env || !ball || !ground || !sphere || !plane ||
        rt_material_interface(ball, RT_MATERIAL_COLOUR, orange, RT_END) != 0 ||
        rt_material_interface(ground, RT_MATERIAL_COLOUR, grey, RT_END) != 0 ||
        rt_object_interface(sphere, RT_OBJECT_MATERIAL, "Ball", RT_OBJECT_SMOOTH, 1, RT_OBJECT_FLAGS, 3, RT_END) != 0 ||
        rt_object_interface(plane, RT_OBJECT_MATERIAL, "Ground", RT_OBJECT_FLAGS, 3, RT_END) != 0 ||
        rt_camera_interface(camera, RT_CAMERA_RENDER_MODE, renderMode, RT_END) != 0 || picture.attach(camera) != 0)
      return;
    ctx.c.camera = camera;
    ctx.c.environment = env;
    ctx.c.shading_lights = ctx.c.lights;
    ok = rt_light_setup(c, l) == 0 && rt_camera_setup(camera) == 0 && rt_env_setup(env, camera) == 0 &&
         rt_prepare_material(ctx.c.default_material) == 0 && rt_prepare_material(ball) == 0 &&
         rt_prepare_material(ground) == 0;
  }
};

}  // namespace rendertest
