// Scenes for the picture passes' tests, laid out in the sample raster: a
// parallel camera looks down -z from z = kEyeZ, so a polygon given by its
// corners' sample columns, rows and camera depths lands exactly there, and
// constant-colour materials under the quick preview shading give every
// sample a colour the test knows.
#pragma once

#include <array>
#include <initializer_list>
#include <vector>

#include "kyrelrender/camera.h"
#include "kyrelrender/driver.h"
#include "kyrelrender/env.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "render_fixture.h"
#include "row_picture.h"

namespace rendertest {

struct Rgb {
  float r, g, b;
};

class PassScene {
 public:
  static constexpr float kEyeZ = 10;

  // A square picture of `pixels` a side at oversampling n, rendered whole;
  // its window makes one world unit n samples.  The current environment has
  // the background colour; rows go to `picture`.
  PassScene(int pixels, int n, Rgb background = {0, 0, 0}) : picture(pixels, pixels) {
    rt_context* c = ctx.get();
    ctx.c.default_material = rt_new_material(c, "Fallback");
    camera = rt_get_camera(c, 1);
    const float eye[3] = {0, 0, kEyeZ}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    const double half = (pixels - 1) / 2.0;
    ok = camera && rt_camera_interface(camera, RT_CAMERA_PROJECTION, int(RT_PARALLEL), RT_CAMERA_EYE, eye,
                                       RT_CAMERA_TARGET, target, RT_CAMERA_UP, up, RT_CAMERA_ASPECT, 1.0,
                                       RT_CAMERA_WINDOW, -half, half, -half, half, RT_CAMERA_SIZE, pixels, pixels,
                                       RT_CAMERA_SUBREGION, 0, 0, pixels - 1, pixels - 1, RT_CAMERA_OVERSAMPLING, n,
                                       RT_CAMERA_QUICK_PREVIEW, 1, RT_END) == 0 &&
         rt_camera_setup(camera) == 0 && picture.attach(camera) == 0;
    const float bg[3] = {background.r, background.g, background.b};
    env = buildEnv(c, 1, bg);
    ok = ok && env;
    ctx.c.camera = camera;
    ctx.c.environment = env;
  }

  rt_context* get() { return ctx.get(); }

  // A prepared material of shading model 1 (its colour shows as it is
  // under the quick preview) with the transparency colour t.
  rt_material* constant(const char* name, Rgb colour, float opacity = 1, Rgb t = {0, 0, 0}) {
    rt_material* m = rt_new_material(get(), name);
    const float rgb[3] = {colour.r, colour.g, colour.b}, trgb[3] = {t.r, t.g, t.b};
    if (!m || rt_material_interface(m, RT_MATERIAL_SHADING_MODEL, 1, RT_MATERIAL_COLOUR, rgb, RT_MATERIAL_OPACITY,
                                    double(opacity), RT_MATERIAL_TRANSMISSION_COLOUR, trgb,
                                    RT_MATERIAL_TRANSMISSION, 1.0, RT_END) != 0 ||
        rt_prepare_material(m) != 0)
      return nullptr;
    return m;
  }

  // An object of one face of the material whose corners sit at (sample
  // column, sample row, camera depth), turned to face the camera; its
  // faces are numbered from `firstFace` in the scene.  Null when a token
  // failed.
  rt_object* polygon(int id, rt_material* m, std::initializer_list<std::array<float, 3>> corners,
                     int firstFace = 0) {
    std::vector<float> points;
    for (const auto& c : corners)
      points.insert(points.end(), {(c[0] - camera->x_offset) / camera->x_scale,
                                   (c[1] - camera->y_offset) / camera->y_scale, kEyeZ - c[2]});
    const int n = int(corners.size());
    // Counterclockwise seen from +z (the eye): the face's normal points
    // at the camera.
    double area = 0;
    for (int i = 0; i < n; ++i) {
      const float* a = &points[3 * i];
      const float* b = &points[3 * ((i + 1) % n)];
      area += double(a[0]) * b[1] - double(b[0]) * a[1];
    }
    std::vector<int> face = {n};
    for (int i = 0; i < n; ++i) face.push_back(area > 0 ? i : n - 1 - i);
    rt_object* o = rt_get_object(get(), id);
    if (!o || rt_object_interface(o, RT_OBJECT_N_POINTS, n, RT_OBJECT_N_FACES, 1, RT_OBJECT_FACE_TYPE,
                                  int(RT_FACES_COUNTED), RT_OBJET_POINTS, points.data(), RT_OBJECT_FACES,
                                  face.data(), RT_OBJECT_FLAGS, 3, RT_OBJECT_MATERIAL, m->name, RT_END) != 0)
      return nullptr;
    o->first_face_number = firstFace;
    return o;
  }

  // A rectangle of samples [x0, x1] x [y0, y1] at one depth.
  rt_object* rectangle(int id, rt_material* m, float x0, float y0, float x1, float y1, float depth,
                       int firstFace = 0) {
    return polygon(id, m, {{x0, y0, depth}, {x1, y0, depth}, {x1, y1, depth}, {x0, y1, depth}}, firstFace);
  }

  // The kept image of the flag after a render, or null.
  template <class T>
  const T* kept(int which) {
    void* pixels = nullptr;
    int w = 0, h = 0;
    return rt_camera_interface(camera, RT_RENDER_KEPT_IMAGE, which, &pixels, &w, &h, RT_END) == 0
               ? static_cast<const T*>(pixels)
               : nullptr;
  }

  Context ctx;
  RowPicture picture;
  rt_camera* camera = nullptr;
  rt_env* env = nullptr;
  bool ok = false;
};

}  // namespace rendertest
