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
// environment, camera, origin, oversampling and sample raster.  Each
// delivers the subregion's rows top first through rt_deliver_row, stops
// before the next row once the context's abort is set (0 then), and fills
// the kept depth and object-id images the camera's flags ask for (made
// subregion-sized; a pixel nothing covers gets depth 1e30 and id -1); no
// colour image is kept.  0, or -1 with the message written when memory runs
// out or the shading fails: everything the pass allocated is freed.
//
// The supersampled pass: n x n samples per pixel (n the oversampling), a
// strict depth test per sample (of two equal depths the first drawn stays),
// each visible sample shaded at once (the quick preview shading when the
// camera asks for it), the samples filtered to one pixel: exact integer
// means for n of 1 to 3, the integer part of sum / n^2 above.  With the
// camera's fragment-transparency flag each sample keeps a fragment list
// (an opaque fragment drops what lies behind it) composited over the
// background.  The kept depth of a pixel is its samples' mean when all are
// covered, else the last covered sample's (samples taken column by column);
// its kept object id is the last covered sample's.
RT_API int rt_render_supersampled(rt_shading_record* record);
// The deferred pass (oversampling 1): every surface whose side may be drawn
// enters its pixel's fragment list in the camera's kept store, without a
// depth test; each row's lists are then shaded.  The store is sized to the
// subregion (render mode 2: the whole picture, the subregion located in it)
// and its rows are marked not rendered until shaded, so an aborted or
// failed render leaves a store rt_reshade_kept refuses.  The fragments stay
// in the camera.
RT_API int rt_render_deferred(rt_shading_record* record);

// Shades a kept list front to back (rt_shade per fragment from the eye of
// the context's current camera) and composites the results into C and T
// as rt_fragment_composite does: 0 (empty list, C and T untouched), 1 or 2;
// -1 when rt_shade fails.  The record is left at the last fragment shaded.
RT_API int rt_shade_fragment_list(rt_shading_record* record, rt_fragment_pool* pool, int head, float C[4],
                                  float T[4]);
// One row of the record's sample_row: each pixel's list shaded over the
// background into `out` (width RGBA bytes), the kept depth (the last shaded
// fragment's) and object id written.  0, or -1 when rt_shade fails.
RT_API int rt_shade_fragment_row(rt_shading_record* record, rt_fragment_pool* pool, const int32_t* heads, int width,
                                 unsigned char* out);
// Shades the current camera's kept fragment store again, without
// rasterising, and delivers its rows as the deferred pass did.  0, or -1
// with the message written when there is no current camera, the store does
// not hold every row of the subregion rendered, memory runs out or the
// shading fails.
RT_API int rt_reshade_kept(rt_context* context);

// The light-map pass (lightmap.h): fills the current light's map, row by
// row of the record's raster, from the filed polygons.  0; -1 with a
// message when the current light has no map or memory ran out.
RT_API int rt_render_light_map(rt_shading_record* record);

RT_END_C
