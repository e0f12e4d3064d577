// Render lights: kind, placement, colour and strength, the spot cone and
// how the light casts shadows (a light map rendered from the light, or rays
// traced towards it); the set-up that derives what the renderer reads
// (direction, cone cosines, the light-map filter grid or the shadow rays
// and their test); and the headlight that follows the current camera.
// Angles are in degrees, full cone angles.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"

struct rt_shading_record;
struct rt_triangle;

// A shadow test: 0 when the light arrives unobstructed, else 1 with the
// arriving part per colour component in amount.
typedef int (*rt_shadow_fn)(rt_light* light, rt_shading_record* record, float amount[3]);

// Tokens of rt_light_interface.  Colours are float[3] and honour
// RT_COLOUR_SCALE.
enum rt_light_token {
  RT_LIGHT_NUMBER = 103,          // int*: read only, set or get
  RT_LIGHT_USER = 104,            // pointer
  RT_LIGHT_DATA = 105,            // data: the serialised light
  RT_LIGHT_KIND = 106,            // int: rt_light_kind
  RT_LIGHT_COLOUR = 107,          // float[3]
  RT_LIGHT_POSITION = 108,        // float[3]
  RT_LIGHT_TARGET = 109,          // float[3]
  RT_LIGHT_UP = 110,              // float[3]
  RT_LIGHT_CONE = 111,            // float, degrees
  RT_LIGHT_INNER_CONE = 112,      // float, degrees
  RT_LIGHT_MAP_FIELD = 113,       // float, degrees; 0: the cone angle
  RT_LIGHT_INTENSITY = 114,       // float
  RT_LIGHT_RANGE = 115,           // float
  RT_LIGHT_RADIUS = 116,          // float
  RT_LIGHT_SOFTNESS = 117,        // int
  RT_LIGHT_SHADOW_STRENGTH = 118, // float, 0..1
  RT_LIGHT_MAP_SIZE = 119,        // int, texels per edge
  RT_LIGHT_SHADOW_BIAS = 120,     // float
  RT_LIGHT_SAMPLE_LIMIT = 121,    // int, stored as at least 1
  RT_LIGHT_FILTER_WIDTH = 122,    // float, percent of the map size
  RT_LIGHT_MAP_JITTER = 123,      // float
  RT_LIGHT_RAY_JITTER = 124,      // float
  RT_LIGHT_SHADOW_METHOD = 125,   // int: rt_shadow_method
  RT_LIGHT_EXTRA_INT = 126,       // int, stored and serialised only
  RT_LIGHT_EXTRA_FLOAT = 127,     // float, stored and serialised only
  RT_LIGHT_ON = 128,              // int
  RT_LIGHT_EITHER_SIDE = 129,     // int
  RT_LIGHT_MATERIAL = 130,        // string: a material of the context, none when no such name
  RT_LIGHT_FRAME_MATRIX = 131,    // float[9], row after row
  RT_LIGHT_FRAME_ORIGIN = 132,    // float[3]
  RT_LIGHT_TWO_SIDED = 133,       // int
};

enum rt_light_kind {
  RT_LIGHT_POINT = 1,
  RT_LIGHT_POINT_RANGE = 2,  // falls linearly to zero at the range
  RT_LIGHT_DISTANT = 3,      // parallel, from the position towards the target
  RT_LIGHT_SPOT = 4,
};

enum rt_shadow_method {
  RT_SHADOW_MAP = 1,
  RT_SHADOW_RAYS = 2,  // any other value casts no shadows
};

// Bits of the context's shadow_flags that choose the shadow tests which
// filter the light through transparent surfaces.
constexpr int32_t RT_SHADOW_FILTERED = 0x2 | 0x4;

constexpr uint32_t RT_LIGHT_MAP_STALE = 0x1;  // a light's change mask

struct rt_light {
  rt_light* next;
  rt_context* context;
  void* user_data;
  int32_t number;
  int32_t kind;  // rt_light_kind
  float position[3];
  float target[3];
  float up[3];  // of the light-map camera
  float cone_angle;
  float inner_cone_angle;
  float map_field_of_view;
  int32_t on;
  float intensity;
  float range;
  float colour[3];
  int32_t shadow_method;  // rt_shadow_method
  float shadow_strength;  // at or below 0.0001: no shadows
  int32_t shadow_softness;
  int32_t map_size;  // texels per edge
  float* light_map;  // light_map_size squared depths, row by row; owned
  // Texels per edge of light_map as it was made: map_size may change
  // afterwards, the map keeps its size until it is made again.
  int32_t light_map_size;
  float shadow_bias;
  float filter_width;  // percent of the map size
  float map_jitter;
  float ray_jitter;
  int32_t either_side_shadows;
  float radius;
  int32_t sample_limit;
  int32_t extra_int;
  float extra_float;
  int32_t two_sided;
  rt_material* material;  // projected pattern; not owned
  rt_frame* frame;        // places the material; owned
  float direction[3];     // unit, from the target towards the position
  float outer_cosine;
  float inner_cosine;
  float map_cosine;  // 0 for traced shadows
  float filter_step;  // texels between two filter samples
  float filter_half_step;
  float filter_start;
  float filter_radius;  // texels
  int32_t samples;       // per axis (light map) or shadow rays
  int32_t sample_count;  // samples squared (light map)
  rt_shadow_fn shadow_test;
  rt_triangle* shadow_cache;  // the last occluder; not owned
  rt_camera* map_camera;      // owned; in no list
  uint32_t change_mask;       // RT_LIGHT_MAP_STALE
};

RT_BEGIN_C

// Token interface: (light, token, value, ..., RT_END).  Position, target,
// up, map field of view, map size and either-side shadows set to another
// value mark the light map stale; the frame tokens drop every light's map
// of the context (rt_lights_invalidate), two-sided marks the objects'
// lighting (rt_invalidate_lighting), whatever the values.  0, or -1 at an
// unknown token or the data token (message written; the tokens before it
// keep their values).
RT_API int rt_light_interface(rt_light* light, ...);

// A light of the context with the defaults (a point light of intensity 1,
// white, on, traced shadows of strength 1 and softness 5, a 256 map, cone
// 90) and an identity frame, not linked; null when memory runs out.
RT_API rt_light* rt_new_light(rt_context* context);
RT_API rt_light* rt_find_light(rt_context* context, int number);
// rt_find_light, else a new light of that number at the head of the list.
RT_API rt_light* rt_get_light(rt_context* context, int number);
// Frees the map camera, the frame, the light map and the light without
// unlinking it; nulls the pointer.  Null: nothing.
RT_API void rt_free_light(rt_light** light);
// Unlinks the light when a context holds it, then frees it.
RT_API void rt_delete_light(rt_context* context, rt_light** light);

// direction = unit(position - target) (left as it is when shorter than
// 1e-7); an up vector parallel to it, or zero, becomes (d.y, d.z, -d.x).
RT_API void rt_light_direction(rt_light* light);
// Prepares one light before a render: its material, direction, cone
// cosines, and by shadow method the traced shadow rays and their test or
// the light-map size and filter grid (a new size marks the map stale).
// The map size is softness x 150 when softness is non-zero, clamped to
// 50..2000; the filter samples per axis are saturated and clamped to
// 1..limit.  0, or -1 when the material cannot be prepared.
RT_API int rt_light_setup(rt_context* context, rt_light* light);
// A new light, in no list and owned by the caller, placed for the current
// camera: from the camera's target, d (2 right + 3 up - 4 axis) with d the
// scene diagonal (1 for a scene without one: empty, all at one point, or
// past the float range), aimed at the scene centre (the
// camera's target for an empty scene), casting no shadows.  Sets the
// camera's preview light direction and half vector.  Null, with a message,
// without a current camera or memory.
RT_API rt_light* rt_camera_light(rt_context* context);
// Unless the context keeps light maps (RT_KEEP_LIGHT_MAPS), frees every
// light's map and marks it stale.
RT_API void rt_free_light_maps(rt_context* context);

// The traced shadow tests the set-up installs (see ray.h for the rays):
// one hard ray, rays over the light's disc, one ray filtered through
// transparent surfaces, and both.  The record holds the shaded hit with its
// light direction and distance pointing at this light, and scene_objects.
// 0 when the light arrives unobstructed, else 1 with the arriving part in
// amount; rt_shadow_filtered writes 1, 1, 1 with 0, the others leave amount
// untouched then.
// - rt_shadow_hard: amount 0, 0, 0 when blocked; the occluder becomes the
//   light's shadow_cache.
// - rt_shadow_area: the light's samples (1 to 19) rays towards a disc of
//   its radius around it, each jittered by ray_jitter x a pair of random
//   table A; amount the unblocked share.  After seven samples all blocked
//   gives amount 0 and none blocked 0, both without more rays.  A point
//   within the radius sends every ray to the light's centre.
// - rt_shadow_filtered: the ray passes through every blocker, the amount
//   multiplied by what each lets through (its transparency and colour after
//   layer shading); it stops once below 0.001 in every component.
// - rt_shadow_area_filtered: filtered rays over the disc, amount their
//   mean; every blocker met becomes the light's shadow_cache.
// Random table A's cursor and the lights' caches are shared: one render's
// shadow tests run one at a time.
RT_API int rt_shadow_hard(rt_light* light, rt_shading_record* record, float amount[3]);
RT_API int rt_shadow_area(rt_light* light, rt_shading_record* record, float amount[3]);
RT_API int rt_shadow_filtered(rt_light* light, rt_shading_record* record, float amount[3]);
RT_API int rt_shadow_area_filtered(rt_light* light, rt_shading_record* record, float amount[3]);

RT_END_C
