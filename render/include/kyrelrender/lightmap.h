// Light maps: the depth maps of the lights that cast their shadows from a
// map, made before a picture by a render from each light through a camera
// of its own, and the shadow test that looks a shaded point up in its
// light's map.
//
// A map is light_map_size x light_map_size floats, row by row, seen from
// the light along its map camera's viewing axis; a texel holds the midpoint
// of the two nearest occluder depths (a missing one counts as
// RT_NO_DEPTH), so that a surface never shadows itself.  The map pass itself
// is rt_render_light_map (driver.h), run by rt_render for a light-map
// camera when the context filters shadows through materials; without that
// every face occludes, and rt_render steps each polygon through its rows as
// it is made instead of filing it first: the same arithmetic, the same map,
// no polygon held.
//
// Module-wide state: the random tables the shadow tests draw from; one
// render or shadow test at a time.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"
#include "kyrelrender/light.h"
#include "kyrelrender/shade.h"

constexpr float RT_NO_DEPTH = 1e30f;  // depth of a sample that no surface covers

RT_BEGIN_C

// Refills the random tables, then for each light of the list that is on
// and casts shadows (shadow strength at least 0.0001): traced shadows (with
// the context's traced_shadows on) set the context's traced_rays and clear
// the light's shadow cache; a light map of a light other than a distant one
// is made again when the light is marked stale (RT_LIGHT_MAP_STALE) or has
// none, else the line "Lightmap for light <number> was OK" goes to the
// standard output and rt_shadow_map_test becomes its shadow test.
//
// Making a map: the map size is clamped to 50..2000 texels per edge, the
// old map is freed and a zeroed one allocated, the light's map camera (made
// once, in no list) is aimed from the light's position at its target with
// the map field of view (the cone angle when it is not above 0), and
// rt_render runs with it as the current camera and the light as the current
// light.  A render that succeeds installs rt_shadow_map_test and clears the
// stale mark; one that fails leaves the map all 0, the light marked stale
// and no shadow test.  The context's current camera, current light and
// traced_rays are as they were afterwards.
//
// 0; -1 when memory for a map or a map camera ran out (message written;
// that light keeps no map, no shadow test and stays stale; the other
// lights are still done).  A failed camera check or render is no failure
// of the call.
RT_API int rt_make_light_maps(rt_context* context);

// The light-map pass's span routine: for each column of the span (left has
// the smaller column) whose depth is nearer than the second nearest so far,
// keeps the two nearest occluder depths in scan (record->width nearest
// depths, then as many second nearest).  With the context's filtered
// shadows (RT_SHADOW_FILTERED) a surface that lets enough light through
// ((t.r + t.g + t.b) (1 - cast) above 1.5, t its transparency colour after
// any transparency layers, cast the material's cast_shadows times the
// object's shadow_cast_factor) is no occluder.  The record's object, face
// index and material are the polygon's; a null material is opaque.
RT_API void rt_light_map_span(rt_shading_record* record, const float* left, const float* right, int32_t mask,
                              float* scan);

// The shadow-map test, the shadow function of a light with a map: projects
// the record's hit point into the light's map.  With one sample per axis,
// 1 and amount 0, 0, 0 when the texel's depth plus the shadow bias is
// nearer than the point; 0 when it is not or the point falls outside the
// map.  With more, a grid of samples jittered by the map jitter (table B
// and the library's generator) counts the samples behind an occluder:
// amount = lit / valid samples; 1 when some sample was not lit, else 0;
// when every sample falls outside, one look-up at the texel clamped into
// the map.  A point at or behind the light's eye plane, and a light without
// a map, is lit (0).  The map is indexed by light_map_size.
RT_API int rt_shadow_map_test(rt_light* light, rt_shading_record* record, float amount[3]);

RT_END_C
