// Texture images: kept by name in the context's image list, loaded and freed
// through the host's image callback, and sampled.  The pixel block belongs
// to the callback, which allocates it on loading and frees it on freeing;
// the library only holds the pointer.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"

enum rt_image_token {
  RT_IMAGE_NAME = 0,        // string
  RT_IMAGE_FILE_NAME = 1,   // string
  RT_IMAGE_USER_WORD = 2,   // int
  RT_IMAGE_DATA = 3,        // data: the serialised image
  RT_IMAGE_PIXELS = 4,      // pointer
  RT_IMAGE_PIXEL_TYPE = 5,  // int
  RT_IMAGE_WIDTH = 6,       // int
  RT_IMAGE_HEIGHT = 7,      // int
  RT_IMAGE_PALETTE = 8,     // pointer to 1024 bytes, copied in or out
  RT_IMAGE_TIME = 9,        // float
  // Action (int* loaded): frees the pixels, loads them again through the
  // callback; *loaded = 1 on success, 0 on failure (the call then ends -1).
  RT_IMAGE_LOAD = 10,
  RT_IMAGE_FREE = 11,  // action without a value: frees the pixels
  RT_IMAGE_ANIMATED = 12,
};

// Operations of the image callback.
enum rt_image_operation {
  RT_IMAGE_OP_LOAD = 10,
  RT_IMAGE_OP_FREE = 11,
};

// Pixel layouts: 4 bytes red, green, blue, alpha; 3 bytes red, green, blue;
// 1 byte grey; 1 byte index into the palette.
enum rt_pixel_type {
  RT_PIXELS_RGBA = 1,
  RT_PIXELS_RGB = 2,
  RT_PIXELS_GREY = 3,
  RT_PIXELS_INDEXED = 4,
};

constexpr int RT_PALETTE_BYTES = 1024;  // 256 entries of red, green, blue, unused

// Sampling flags, applied in the order mirror, wrap, clamp, flip, keep.
enum rt_sample_flag {
  RT_SAMPLE_MIRROR_U = 0x4,   // u = 2u, folded back above 1
  RT_SAMPLE_MIRROR_V = 0x8,
  RT_SAMPLE_WRAP_U = 0x10,    // u - floor(u)
  RT_SAMPLE_WRAP_V = 0x20,
  RT_SAMPLE_FILTER = 0x40,    // bilinear; else the nearest pixel
  RT_SAMPLE_FLIP_U = 0x80,    // s = 1 - u
  RT_SAMPLE_KEEP_V = 0x100,   // t = v; else t = 1 - v (v = 0 is the bottom row)
  RT_SAMPLE_CLAMP_U = 0x200,  // u held to 0 .. 1: outside, the edge's colour
  RT_SAMPLE_CLAMP_V = 0x400,
};

struct rt_image {
  rt_image* next;
  rt_context* context;
  int32_t user_word;
  char name[RT_NAME_SIZE];       // key in the context's list
  char file_name[RT_PATH_SIZE];  // handed to the callback
  unsigned char* pixels;         // top row first, no padding; null: not loaded
  int32_t width;
  int32_t height;
  int32_t pixel_type;  // rt_pixel_type
  int32_t animated;    // non-zero: reloaded when the context's time moves
  float time;          // time of the loaded pixels
  int64_t memory;      // bytes counted in the context's image_memory
  unsigned char palette[RT_PALETTE_BYTES];
};

RT_BEGIN_C

// An empty, unloaded image; not linked.  Null (and a message) when memory
// runs out.
RT_API rt_image* rt_alloc_image(rt_context* context);
// The newest image of the list with that name; null for none or null.
RT_API rt_image* rt_find_image(rt_context* context, const char* name);
// rt_find_image, else a new unloaded image linked at the head of the list
// with the name (cut to the field; empty for null).  Null when memory runs
// out.
RT_API rt_image* rt_get_image(rt_context* context, const char* name);
// Asks the callback to load the pixels and counts their bytes; 0, or -1
// with no callback, a failed callback or no pixels after it.
RT_API int rt_load_image(rt_image* image);
// Asks the callback to free the pixels; 0 (also when none are loaded), or
// -1 with the pixels kept.
RT_API int rt_unload_image(rt_image* image);
// Reloads an image that is not loaded, or animated and of another time than
// the context's; 0 or -1.
RT_API int rt_update_image(rt_image* image);
// Unloads (whatever the answer), frees the record and nulls the pointer; the
// image must be out of the context's list already.
RT_API void rt_free_image(rt_image** image);
// Token interface.
RT_API int rt_image_interface(rt_image* image, ...);
// The colour at (u, v) under the flags: 0, or -1 with rgba untouched when
// the coordinates fall outside the image or it has no pixels.  Bilinear
// sampling never reads past the last column or row.
RT_API int rt_image_sample(const rt_image* image, float u, float v, unsigned flags, float rgba[4]);
// A bump gradient from the red channel around (u, v): out = (32 (C - A),
// 32 (C - B), 0, 0) for the samples C at (u, v), A one step of 2 pixels
// along u and B along v; 0, or the (negative) sum of the sample results.
RT_API int rt_image_gradient(const rt_image* image, float u, float v, unsigned flags, float out[4]);

RT_END_C
