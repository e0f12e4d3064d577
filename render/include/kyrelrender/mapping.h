// Image mappings and procedural textures.  A mapping projects an image of
// the context (by name) or its own 2D texture onto a surface; a 2D or 3D
// texture turns a pattern value into a colour through its private colour
// map, a copy of the context's default map made with the texture and not
// linked into the context's list.  A mapping owns its 2D texture; a texture
// owns its colour map.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"

struct rt_shading_record;

// Projection of a mapping: writes the shading record's texture_u and
// texture_v from a point in the mapping's frame and, when want_tangents is
// not 0, the record's u_tangent T and v_tangent N x T (N the record's
// normal); non-zero skips the layer.
typedef int (*rt_projection_fn)(rt_shading_record* record, const float point[3], int want_tangents);

// Projection kinds of a mapping (kinds 10 and 11 write nothing, so the
// record keeps the coordinates of the layer before).
enum rt_projection_kind {
  RT_PROJECT_SPHERICAL = 1,
  RT_PROJECT_CYLINDRICAL = 2,
  RT_PROJECT_PLANAR = 3,
  RT_PROJECT_CUBIC = 4,
  RT_PROJECT_SURFACE = 5,  // the surface's own (u, 1 - v)
  RT_PROJECT_REFLECTED_SPHERICAL = 6,
  RT_PROJECT_DISC = 7,
  RT_PROJECT_REFLECTED_CHROME = 8,
  RT_PROJECT_CHROME = 9,
  RT_PROJECT_NONE = 10,
  RT_PROJECT_NONE_TOO = 11,
};

enum rt_mapping_token {
  RT_MAPPING_USER_WORD = 35,   // int
  RT_MAPPING_IMAGE_NAME = 36,  // string
  RT_MAPPING_PROJECTION = 37,  // int
  RT_MAPPING_ORIGIN = 38,      // vector
  RT_MAPPING_AXIS_U = 39,
  RT_MAPPING_AXIS_V = 40,
  RT_MAPPING_AXIS_W = 41,
  RT_MAPPING_SAMPLE_FLAGS = 42,  // int
  RT_MAPPING_UV_SCALE = 43,      // pair
  RT_MAPPING_UV_OFFSET = 44,     // pair
  RT_MAPPING_UV_ANGLE = 45,      // float, radians
  RT_MAPPING_REPEAT_U = 46,
  RT_MAPPING_REPEAT_V = 47,
};

enum rt_texture2d_token {
  RT_TEXTURE2D_USER_WORD = 23,  // int
  RT_TEXTURE2D_TYPE = 24,       // int
  RT_TEXTURE2D_FREQUENCY = 25,  // floats from here to 29
  RT_TEXTURE2D_TURBULENCE = 26,
  RT_TEXTURE2D_OCTAVES = 27,
  RT_TEXTURE2D_BIAS = 28,
  RT_TEXTURE2D_GAIN = 29,
  RT_TEXTURE2D_SCALE = 30,   // pair
  RT_TEXTURE2D_OFFSET = 31,  // pair
  RT_TEXTURE2D_ROTATION = 32,
  // Action (width, height, mode, unsigned char** pixels): *pixels gets a new
  // block (rt_calloc) filled by rt_texture2d_render_preview when both sides
  // are at least 2 and the mode is 1 or 2, else nothing happens; -1, and
  // *pixels unchanged, when the block cannot be had (or pixels is null).
  RT_TEXTURE2D_PREVIEW = 33,
  // Action (unsigned char** pixels): frees a preview, nulls the pointer.
  RT_TEXTURE2D_FREE_PREVIEW = 34,
};

enum rt_texture3d_token {
  RT_TEXTURE3D_TYPE = 13,  // int
  RT_TEXTURE3D_FREQUENCY = 14,
  RT_TEXTURE3D_TURBULENCE = 15,
  RT_TEXTURE3D_OCTAVES = 16,
  RT_TEXTURE3D_BIAS = 17,
  RT_TEXTURE3D_GAIN = 18,
  RT_TEXTURE3D_SCALE = 19,  // vector
  RT_TEXTURE3D_OFFSET = 20,
  RT_TEXTURE3D_ROTATION = 21,   // radians about x, y, z
  RT_TEXTURE3D_USER_WORD = 22,  // pointer
};

// Sampling flags of a mapping (image.h gives their effect).
constexpr int RT_SAMPLE_BILINEAR = 0x40;

struct rt_mapping {
  rt_context* context;
  int32_t user_word;
  int32_t projection;  // 1 to 11
  float origin[3];
  float axis_u[3];
  float axis_v[3];
  float axis_w[3];
  rt_texture2d* texture2d;  // when set, used instead of the image
  char image_name[RT_NAME_SIZE];
  int32_t sample_flags;
  float repeat_u;
  float repeat_v;
  float uv_scale[2];
  float uv_offset[2];
  float uv_angle;
  float local_matrix[9];  // prepared: inverse of the rows axis_u, axis_v, axis_w
  float uv_matrix[4];     // prepared: the uv rotation and scale
  rt_image* image;        // prepared: the named image, loaded
  rt_projection_fn project;
};

// Values of a texture's type, shared by both texture kinds: the pattern it
// computes.  Cells, sine colours and the noise vector colour each component
// without the value curve.
enum rt_pattern_type {
  RT_PATTERN_RINGS = 1,
  RT_PATTERN_STRIPES = 2,
  RT_PATTERN_CHECKS = 3,
  RT_PATTERN_CELLS = 7,
  RT_PATTERN_SPHERES = 8,
  RT_PATTERN_WAVES = 9,
  RT_PATTERN_NOISE_VECTOR = 12,
  RT_PATTERN_SINE_COLOURS = 15,
  RT_PATTERN_GRID = 17,
  RT_PATTERN_BRICKS = 18,
};

struct rt_texture2d {
  rt_context* context;
  int32_t type;  // rt_pattern_type
  int32_t user_word;
  float frequency;
  float turbulence;
  float octaves;
  float bias;  // 0.5 neutral
  float gain;  // 0.5 neutral
  rt_colormap* colormap;
  float scale[2];
  float offset[2];
  float rotation;
  float bias_coefficients[2];  // prepared
  float gain_coefficients[2];
};

struct rt_texture3d {
  rt_context* context;
  void* user_word;
  int32_t type;  // rt_pattern_type
  float frequency;
  float turbulence;
  float octaves;
  float bias;
  float gain;
  rt_colormap* colormap;
  float scale[3];
  float offset[3];
  float rotation[3];
  float point_matrix[9];  // prepared
  float bias_coefficients[2];
  float gain_coefficients[2];
};

RT_BEGIN_C

// A mapping with the defaults: projection 1, the identity frame at the
// origin, bilinear sampling, repeats and uv scale 1; no image, no texture.
// Null (and a message) when memory runs out.
RT_API rt_mapping* rt_alloc_mapping(rt_context* context);
// Textures with their defaults and a private colour map holding the entries
// of the context's default colour map; null when memory runs out.
RT_API rt_texture2d* rt_alloc_texture2d(rt_context* context);
RT_API rt_texture3d* rt_alloc_texture3d(rt_context* context);
// Replaces the mapping's 2D texture by a new one (the old one freed) and
// returns it; null, with the old one kept, when memory runs out.
RT_API rt_texture2d* rt_mapping_new_texture2d(rt_mapping* mapping);
// The attached record, or null when the argument is null.
RT_API rt_texture2d* rt_mapping_get_texture2d(rt_mapping* mapping);
RT_API rt_colormap* rt_texture2d_get_colormap(rt_texture2d* texture);
RT_API rt_colormap* rt_texture3d_get_colormap(rt_texture3d* texture);
// Free the record with what it owns and null the pointer; nothing for null.
RT_API void rt_free_mapping(rt_mapping** mapping);
RT_API void rt_free_texture2d(rt_texture2d** texture);
RT_API void rt_free_texture3d(rt_texture3d** texture);
// Fills the prepared local_matrix (the inverse of the axes, or the
// reciprocals of the usable diagonal entries when the axes are dependent)
// and uv_matrix from the mapping's fields.
RT_API void rt_mapping_prepare_matrices(rt_mapping* mapping);
// The value curve of both texture kinds.  Coefficients from a bias b and a
// gain g (0.5 each leaves values unchanged): b below 1e-7 takes every value
// to 0, above 0.9999999 every positive value to 1; g is held to 1e-7 ..
// 0.999999.
RT_API void rt_curve_coefficients(float bias, float gain, float bias_coefficients[2], float gain_coefficients[2]);
// value shaped by the bias curve (when bias is not 0.5) and then the gain
// curve (when gain is not 0.5) of the coefficients; a value of 0 stays 0.
RT_API float rt_curve_apply(float value, float bias, float gain, const float bias_coefficients[2],
                            const float gain_coefficients[2]);
// The colour of the texture's pattern at (uv[0], uv[1]) into rgba, through
// its prepared curve coefficients (rt_curve_coefficients) and colour map.
// Pattern 12 writes red, green and blue only; rgba[3] keeps what it held.
RT_API void rt_texture2d_eval(const float uv[2], const rt_texture2d* texture, float rgba[4]);
// Fills width x height pixels of 4 bytes with the pattern, the curve
// coefficients derived from the texture's bias and gain: row i, column j at
// byte (i width + j) 4 holds the colour at u = j / (width - 1), v = i /
// (height - 1), each component c as the low 8 bits of c 255 + 0.5
// truncated.  Mode 1 keeps the alpha, mode 2 writes 0 in its place.  Does
// nothing for a side below 2, another mode or null pixels.
RT_API void rt_texture2d_render_preview(const rt_texture2d* texture, unsigned char* pixels, int width, int height,
                                        int mode);
// Sets the mapping's project to the projection of its kind; any kind
// outside 1 .. 11 gets none (null: layers of the mapping are skipped).  0.
RT_API int rt_mapping_select_projection(rt_mapping* mapping);
// The mapping's texture coordinates of a point: the point taken into the
// mapping's frame (origin, local_matrix), projected without tangents, then
// turned, scaled and offset about (0.5, 0.5) by uv_matrix and uv_offset.
// 1, with uv untouched, when the mapping has no projection or it fails;
// else 0.  Writes the record's texture_u and texture_v.
RT_API int rt_mapping_coords(rt_shading_record* record, const float point[3], const rt_mapping* mapping,
                             float uv[2]);
// The colour at uv: the 2D texture's when there is one, else the image's
// sampled with sample_flags after repeat_u and repeat_v (when not 1) took
// each coordinate to its fraction; with RT_SAMPLE_WRAP_U (V) every value
// wraps into 0 .. 1, without it only one that was inside 0 .. 1.  uv is
// rewritten with the repeated values.  0, or -1 when the image sampling
// fails (no image, no pixels, outside the image).
RT_API int rt_mapping_lookup(const rt_mapping* mapping, float uv[2], float rgba[4]);
// 1 when wanted is not 0 and the object's geometry record 0 has per-point
// uvs, or a uv table with a uv index list: the surface projection then has
// coordinates to work with.  0 otherwise, also for a null object.
RT_API int rt_object_has_uvs(const rt_object* object, int wanted);
// The solid texture's colour at a point into sample (r, g, b, a): the point
// through the prepared point_matrix plus offset, a pattern value by type
// shaped by the prepared bias and gain curve and looked up in the colour
// map; cells and sine colours look up each component, the noise vector
// type gives the scaled noise vector (neither goes through the curve).  In
// vector mode (not 0) rings, stripes, checks, spheres, waves, grid and
// bricks give a perturbation vector instead, read from the normal for
// checks, grid and bricks (a null normal counts as zero).  Nothing is
// allocated.
RT_API void rt_evaluate_texture3d(const float point[3], const rt_texture3d* texture, float sample[4],
                                  int vector_mode, const float normal[3]);
// Token interfaces.
RT_API int rt_mapping_interface(rt_mapping* mapping, ...);
RT_API int rt_texture2d_interface(rt_texture2d* texture, ...);
RT_API int rt_texture3d_interface(rt_texture3d* texture, ...);

RT_END_C
