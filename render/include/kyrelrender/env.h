// Render environments: what surrounds the scene (the background colour or
// an image fitted to the camera's picture, the fog, a material painted on
// an ellipsoid around the scene) and the set-up that fits the background
// to the camera that renders.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"

// Tokens of rt_env_interface.  Colours are float[3] and honour
// RT_COLOUR_SCALE.
enum rt_env_token {
  RT_ENV_BACKGROUND = 159,        // float[3]
  RT_ENV_DATA = 160,              // data: the serialised environment
  RT_ENV_FOG_KIND = 161,          // int: rt_fog_kind
  RT_ENV_FOG_DENSITY = 162,       // float
  RT_ENV_FOG_START = 163,         // float
  RT_ENV_FOG_END = 164,           // float
  RT_ENV_FOG_COLOUR = 165,        // float[3]
  RT_ENV_IMAGE_NAME = 166,        // string, cut to RT_NAME_SIZE - 1 characters
  RT_ENV_FIT = 167,               // int: rt_env_fit bits
  RT_ENV_LOOKUP = 168,            // int: rt_sample_flag bits (image.h)
  RT_ENV_NUMBER = 169,            // int*: read only, set or get
  RT_ENV_BACKGROUND_ALPHA = 170,  // float
  RT_ENV_USER = 171,              // pointer
  RT_ENV_MATERIAL = 172,          // string: a material of the context, none when no such name
  RT_ENV_FRAME_MATRIX = 173,      // float[9], row after row
  RT_ENV_FRAME_ORIGIN = 174,      // float[3]
};

enum rt_fog_kind {
  RT_FOG_NONE = 0,
  RT_FOG_LINEAR = 1,
  RT_FOG_EXPONENTIAL = 2,
  RT_FOG_EXPONENTIAL_SQUARED = 3,
};

// Fit flags: the background image stretched over the picture's width,
// height; a clear bit keeps one image pixel per picture pixel, centred.
enum rt_env_fit {
  RT_FIT_WIDTH = 0x1,
  RT_FIT_HEIGHT = 0x2,
};

struct rt_env {
  rt_env* next;
  rt_context* context;
  void* user_data;
  int32_t number;
  float background[3];
  float background_alpha;
  char image_name[RT_NAME_SIZE];  // empty: no background image
  int32_t fit_flags;              // rt_env_fit
  int32_t lookup_flags;           // handed to rt_image_sample
  float fog_colour[3];
  int32_t fog_kind;  // rt_fog_kind
  float fog_start;
  float fog_end;
  float fog_density;
  rt_material* material;  // painted on the ellipsoid; not owned
  rt_frame* frame;        // places the material; owned
  rt_image* image;        // found at set-up; the context's image list owns it
  // Sample column i and row j look the image up at u = x_offset + i x_scale,
  // v = 1 - (y_offset + j x_scale).
  float x_scale, y_scale;
  float x_offset, y_offset;
  float ellipsoid_centre[3];
  float semi_axes[3];     // a, b, c
  float axis_factors[3];  // b^2 c^2, a^2 c^2, a^2 b^2
  float squared_radius;   // a^2 b^2 c^2
  uint32_t change_mask;
};

RT_BEGIN_C

// Token interface: (env, token, value, ..., RT_END).  The frame tokens drop
// every light's map of the context (rt_lights_invalidate), whatever the
// values.  0, or -1 at an unknown token or the data token (message
// written).
RT_API int rt_env_interface(rt_env* env, ...);

// An environment of the context with the defaults (black background, no
// fog, fog end and density 1, bilinear lookups, the ellipsoid of semi-axes
// 0.5 at the origin) and an identity frame, not linked; null when memory
// runs out.
RT_API rt_env* rt_new_env(rt_context* context);
RT_API rt_env* rt_find_env(rt_context* context, int number);
// rt_find_env, else a new environment of that number at the head of the list.
RT_API rt_env* rt_get_env(rt_context* context, int number);
// Frees the frame and the environment without unlinking it; nulls the
// pointer.  Null: nothing.
RT_API void rt_free_env(rt_env** env);
// Unlinks the environment when a context holds it, then frees it.
RT_API void rt_delete_env(rt_context* context, rt_env** env);
RT_API void rt_delete_env_number(rt_context* context, int number);

// Prepares the environment for a render with the camera: its material and
// ellipsoid, the background image by name (none when no image has the name
// or it cannot be loaded, and -1 then when the context has strict_images)
// and its fit to the camera's picture.  A picture below 2 samples a side,
// an image of no pixels a side or a null camera gives no background image
// (the colour shows).  0, or -1 when the material cannot be prepared or a
// strict context's image cannot be loaded.
RT_API int rt_env_setup(rt_env* env, rt_camera* camera);

RT_END_C
