// The render context and what every render record shares: the context
// record the host owns, the three replaceable memory functions, unique
// record names, the list walkers, change marking of render objects and
// lights, the placement frame and the delivery of finished rows.
//
// Conventions of the whole library: results are 0 for success, -1 for
// failure and null for a missing record, with the text of the last message
// in the context's `message` buffer.  Records come from the library's
// zeroing allocation function; every free operation takes the address of the
// caller's pointer and sets it to null.  Listed records are linked newest
// first through their first field and keep their context in the second.
// Nothing here starts a thread or takes a lock: a context is used from one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kyrelrender/export.h"

struct rt_context;
struct rt_material;
struct rt_layer;
struct rt_mapping;
struct rt_texture2d;
struct rt_texture3d;
struct rt_image;
struct rt_colormap;
struct rt_object;
struct rt_style;
struct rt_light;
struct rt_env;
struct rt_camera;

// Room for the longest message: an image-loading error around a path of
// 255 characters.
constexpr int RT_MESSAGE_SIZE = 512;
// Character fields of the records: names and the image's file name.
constexpr int RT_NAME_SIZE = 64;
constexpr int RT_PATH_SIZE = 256;
// Word of render_settings_1_2: non-zero when rays are traced (faces are
// then not culled by side).
constexpr int RT_SETTING_RAY_TRACING = 0;
// Words of render_settings_3_8 (setting n at n - 3): how rt_unify_stroke_widths
// picks one stroke width unit (an int: 1 largest, 2 smallest, 3 mean, 4 the
// fixed unit) and the fixed unit itself (the 32 bits of a float).
constexpr int RT_SETTING_STROKE_WIDTH_MODE = 1;
constexpr int RT_SETTING_FIXED_STROKE_WIDTH = 2;
// Slots of the context's primitive_shapes: shapes 1 to 5, slot 0 unused.
constexpr int RT_PRIMITIVE_SHAPE_SLOTS = 6;
// Bits of the context's context_flags.
constexpr int32_t RT_KEEP_LIGHT_MAPS = 0x1;  // keep the light maps between renders
constexpr int32_t RT_KEEP_TRIANGLES = 0x2;   // keep unchanged objects' triangles and grids

// Host function that loads (operation 10) and frees (operation 11) the
// pixels of an image; 0 = done.  See image.h.
typedef int (*rt_image_callback)(rt_context* context, rt_image* image, const char* file_name, float time,
                                 int operation, void* user_data);

// Allocated and freed by the host; the library links records into its lists,
// reads its settings and writes messages into it.
struct rt_context {
  rt_material* default_material;  // objects fall back to it; never deleted
  rt_colormap* default_colormap;  // entries copied into every new texture's map; may be null
  rt_camera* camera;              // current camera: rows leave through its callback
  rt_env* environment;            // current environment
  rt_light* light;                // current light
  rt_light* shading_lights;       // the lights the surface shading walks
  int32_t abort;                  // 1 once the row callback asked to stop
  rt_light* lights;
  rt_style* styles;
  rt_camera* cameras;
  rt_material* materials;
  rt_colormap* colormaps;
  rt_image* images;
  rt_env* environments;
  rt_object* objects;
  float scene_box[6];  // min x, y, z, max x, y, z of the visible objects
  float scene_centre[3];
  float scene_size[3];
  float scene_diagonal;
  rt_image_callback image_callback;  // null: none installed
  void* image_user_data;             // handed back to image_callback
  int64_t image_memory;              // bytes of pixels of the images loaded now
  float time;                        // scene time, handed to image_callback
  uint32_t render_settings_1_2[2];  // [RT_SETTING_RAY_TRACING]
  int32_t context_flags;  // RT_KEEP_LIGHT_MAPS, RT_KEEP_TRIANGLES
  int32_t style_smoothing;
  uint32_t render_settings_3_8[6];
  int32_t unpremultiply;  // non-zero: rows are un-premultiplied before delivery
  int32_t max_refraction_depth;
  float refraction_thresholds[3];
  int32_t max_reflection_depth;
  float reflection_thresholds[3];
  int32_t strict_images;
  int32_t traced_shadows;
  int32_t shadows;
  int32_t shadow_flags;
  int32_t traced_rays;
  char message[RT_MESSAGE_SIZE];  // last message; overwritten, never appended
  // The outline strokes' shapes and jitter table (kyrelrender/outline.h):
  // made by the style preparation, kept until rt_release_style_data.
  rt_object* primitive_shapes[RT_PRIMITIVE_SHAPE_SLOTS];
  float* jitter_table;
  int32_t jitter_cursor;
  int32_t change_flags;  // rt_context_change bits (kyrelrender/scene.h)
};

// Placement of a solid-texture space: origin, then a 3 x 3 matrix row after
// row.
struct rt_frame {
  float origin[3];
  float matrix[9];
};

// Walker callbacks: (context, record, user).
typedef void (*rt_visit_fn)(rt_context* context, void* record, void* user);
// The camera's row callback: (context, RGBA bytes, pixel count, row, data);
// non-zero asks the renderer to stop.
typedef int (*rt_row_callback)(rt_context* context, unsigned char* pixels, int count, int row, void* data);

typedef void* (*rt_calloc_fn)(size_t count, size_t size);
typedef void* (*rt_realloc_fn)(void* block, size_t size);
typedef void (*rt_free_fn)(void* block);

// Token bits shared by every token interface: the id, the get bit and the
// colour-scale bit; a list of (token, value) pairs ends with RT_END.
constexpr int RT_TOKEN_ID = 0xfff;
constexpr int RT_GET = 0x1000;
constexpr int RT_COLOUR_SCALE = 0x2000;
constexpr int RT_END = -1;

RT_BEGIN_C

// Replaces the three memory functions at once (null restores the standard
// library's calloc, realloc and free for that one).  Install before the
// first record is made and keep until the last is freed; copies of the
// library that share records must keep the same functions.
RT_API void rt_set_memory_functions(rt_calloc_fn calloc_fn, rt_realloc_fn realloc_fn, rt_free_fn free_fn);
// The library's own allocation functions, through the installed hooks.
// rt_calloc answers null for a size beyond what a block can hold.
RT_API void* rt_calloc(size_t count, size_t size);
RT_API void* rt_realloc(void* block, size_t size);
RT_API void rt_free(void* block);

// Writes printf-style text into the context's message buffer, cut to the
// buffer; nothing for a null context.
RT_API void rt_set_message(rt_context* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The context's message buffer.
RT_API char* rt_last_message(rt_context* context);

// Name the record, already linked, so that no other record of its list has
// the same name: the requested name is cut to 59 characters; on a clash the
// base (the cut name up to its first '.') gets ".1", ".2", ... until it is
// unique, the base shortened when base and counter would pass 63
// characters.  A null name counts as empty.
RT_API void rt_set_material_name(rt_context* context, rt_material* material, const char* name);
RT_API void rt_set_colormap_name(rt_context* context, rt_colormap* colormap, const char* name);

// Walk one list from its head, calling visit(context, record, user) on each
// record when visit is not null; the next record is read before the call,
// so visit may unlink or free the record.  Result: the records walked.
RT_API int rt_for_each_object(rt_context* context, rt_visit_fn visit, void* user);
RT_API int rt_for_each_camera(rt_context* context, rt_visit_fn visit, void* user);
RT_API int rt_for_each_light(rt_context* context, rt_visit_fn visit, void* user);
RT_API int rt_for_each_colormap(rt_context* context, rt_visit_fn visit, void* user);
RT_API int rt_for_each_image(rt_context* context, rt_visit_fn visit, void* user);
RT_API int rt_for_each_style(rt_context* context, rt_visit_fn visit, void* user);
RT_API int rt_for_each_material(rt_context* context, rt_visit_fn visit, void* user);
RT_API int rt_for_each_env(rt_context* context, rt_visit_fn visit, void* user);

// Change marking of the render objects whose excluded flag is 0 (bits of
// the object's flags, scene.h).
// Objects of the material: shading changed.
RT_API void rt_invalidate_material(rt_context* context, rt_material* material);
// Objects of the style (every object for a null style): shading changed.
RT_API void rt_invalidate_style_shading(rt_context* context, rt_style* style);
// Same selection, everything stale; the scene bounds too when one was hit.
RT_API void rt_invalidate_style_full(rt_context* context, rt_style* style);
RT_API void rt_invalidate_camera(rt_context* context);
RT_API void rt_invalidate_lighting(rt_context* context);
// Frees every light's light map and marks it to be made again.
RT_API void rt_lights_invalidate(rt_context* context);

// A new frame at the origin with the identity matrix; null when memory runs
// out.  Freed with rt_free.
RT_API rt_frame* rt_new_frame(void);
// out = (point + origin) x matrix - 0.5 per component: the unit cube of the
// texture space centred on the origin.
RT_API void rt_frame_point(const rt_frame* frame, const float point[3], float out[3]);

// Hands one finished row of count RGBA pixels to the current camera's row
// callback: nothing for a light-map render; un-premultiplied first when the
// context asks for it (pixels changed in place); a non-zero answer of the
// callback sets the context's abort flag.
RT_API void rt_deliver_row(rt_context* context, unsigned char* pixels, int count, int row);

RT_END_C
