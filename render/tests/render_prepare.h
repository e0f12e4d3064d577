// The caller's preparation before a render, in the order the renderer
// expects it: the lights, the current environment for the current camera,
// the styled objects (outline data, stroke width units, style with light
// factors, strokes, range materials), the materials, the light maps (after the lights, they need their map
// sizes), the ray-tracing triangles and grids (after the light maps, which
// say whether rays are traced); then rt_render.  The library holds no such
// operation: the host runs these steps, and so do the tests.
#pragma once

#include "kyrelrender/driver.h"
#include "kyrelrender/env.h"
#include "kyrelrender/light.h"
#include "kyrelrender/lightmap.h"
#include "kyrelrender/material.h"
#include "kyrelrender/outline.h"
#include "kyrelrender/ray.h"
#include "kyrelrender/scene.h"

namespace rendertest {

// The style steps for every object drawn with a style that is on: its
// outline data against the current camera, one stroke width unit by the
// context's mode, the style with the light factors, the strokes rebuilt in
// cleared records 1 to 3, and the range materials, prepared here since no
// list holds them.  0, or -1 at the first step that failed.
inline int prepareStyles(rt_context* context) {
  const auto styled = [](const rt_object* o) { return o->style && o->style->on && !o->excluded; };
  for (rt_object* o = context->objects; o; o = o->next)
    if (styled(o) && rt_prepare_outline(o, o->style) != 0) return -1;
  rt_unify_stroke_widths(context);
  for (rt_object* o = context->objects; o; o = o->next) {
    if (!styled(o)) continue;
    if (rt_prepare_style_lighting(o, o->style) != 0) return -1;
    for (int r = 1; r < RT_GEOMETRY_COUNT; ++r) rt_clear_geometry(&o->geometry[r]);
    if (rt_build_style_outlines(o) != 0 || rt_apply_style_materials(o, o->style) != 0) return -1;
    for (rt_material* m : o->private_materials)
      if (rt_prepare_material(m) != 0) return -1;
    o->flags |= RT_OBJECT_BOUNDS_STALE;
    context->change_flags |= RT_SCENE_BOUNDS_STALE;
  }
  return 0;
}

// Runs every preparation step on the context; an empty shading light list
// becomes the context's light list.  0, or -1 at the first step that
// failed (its message in the context).
inline int prepareRender(rt_context* context) {
  if (!context->shading_lights) context->shading_lights = context->lights;
  for (rt_light* l = context->lights; l; l = l->next)
    if (rt_light_setup(context, l) != 0) return -1;
  if (context->environment && rt_env_setup(context->environment, context->camera) != 0) return -1;
  if (prepareStyles(context) != 0) return -1;
  for (rt_material* m = context->materials; m; m = m->next)
    if (rt_prepare_material(m) != 0) return -1;
  if (context->default_material && rt_prepare_material(context->default_material) != 0) return -1;
  if (rt_make_light_maps(context) != 0) return -1;
  return rt_prepare_triangles(context);
}

// prepareRender, then rt_render of the current camera; rt_render's answer,
// or -1 when a preparation step failed.
inline int prepareAndRender(rt_context* context) {
  if (prepareRender(context) != 0) return -1;
  return rt_render(context);
}

}  // namespace rendertest
