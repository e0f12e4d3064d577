// The render driver: checks the current camera, files the polygons of every
// visible object in its row buckets and runs one raster pass over them.
//
// The caller prepares before each render, in this order: the lights
// (rt_light_setup), the environment (rt_env_setup), the materials
// (rt_prepare_material), the light maps, the ray-tracing triangles and grids;
// then rt_render.  The library holds no operation that runs these steps.
#pragma once

#include "kyrelrender/context.h"
#include "kyrelrender/shade.h"

RT_BEGIN_C

// Renders the context's current camera.  A camera in a deferred render mode
// is left with oversampling 1.  0 when a pass ran; -1 with the reason in the
// context's message when there is no current camera, the camera check
// failed, memory ran out, the context was aborted or the pass failed.  The
// polygons are freed on every path.
RT_API int rt_render(rt_context* context);

// Files the polygons of every object that is not excluded and whose render
// flags draw a side (value & 3) in the current camera's buckets, which must
// have been reset to the buffer height.  0, or -1 when memory ran out.
RT_API int rt_render_file_polygons(rt_context* context);

// The raster passes over the filed polygons; the record holds the context,
// environment, camera, origin, oversampling and sample raster.
// Not built yet: the supersampled and deferred passes (answer -1).
RT_API int rt_render_supersampled(rt_shading_record* record);
RT_API int rt_render_deferred(rt_shading_record* record);
// The light-map pass (lightmap.h): fills the current light's map, row by
// row of the record's raster, from the filed polygons.  0; -1 with a
// message when the current light has no map or memory ran out.
RT_API int rt_render_light_map(rt_shading_record* record);

RT_END_C
