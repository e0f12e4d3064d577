// Render cameras: where the scene is seen from, the projection, the picture
// and its subregion, oversampling, the render mode, the images a render
// keeps, the row callback; the camera check that turns them into the
// constants the renderer reads; and what a camera carries between the
// passes: the row buckets of polygons and the kept fragment store.
//
// The sample raster: column x grows to the right, row y downwards, both in
// samples (pixels times the oversampling S) of the subregion.  A point at
// camera-space (cx, cy, cz) (cx along the right row, cy along the up row,
// cz along the viewing axis, from the eye) falls at
//   x = cx' x x_scale + x_offset,  y = cy' x y_scale + y_offset
// with (cx', cy') = (cx, cy) for a parallel camera and (cx / cz, cy / cz)
// for a perspective one.  The image plane gives the same raster in world
// space: corner + a x_axis + b y_axis falls at S (a (W - 1) + 0.5) across
// and S (b (H - 1) + 0.5) down for a full-picture subregion.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"
#include "kyrelrender/fragment.h"

constexpr int RT_CORNER_FLOATS = 11;  // x, y, depth, point 3, normal 3, u, v

// One clipped face projected to the sample raster, filed in the row bucket
// of its first row.  Allocated with rt_calloc, its corners too (corner
// count x RT_CORNER_FLOATS floats); rt_row_buckets_free releases both.
struct rt_polygon {
  int32_t first_row;
  float depth_key;  // sum of the corners' camera z
  int32_t corner_count;
  int32_t edges_left;  // -1: drop from the active list
  int32_t left_corner, right_corner;
  int32_t left_end_row, right_end_row;
  int32_t mask;  // components interpolated along edges
  float face_normal[3];
  float left_values[RT_CORNER_FLOATS], right_values[RT_CORNER_FLOATS];
  float left_steps[RT_CORNER_FLOATS], right_steps[RT_CORNER_FLOATS];
  float* corners;
  rt_polygon* bucket_link;
  rt_polygon* active_link;
  rt_object* object;
  int32_t face_index;
  rt_material* material;
  int32_t drawn_sides;  // 1 the back side may be drawn, 2 the front
};

// One polygon list per buffer row.
struct rt_row_buckets {
  rt_polygon** buckets;  // count heads
  int32_t count;
  void* entries;  // block of the renderer's per-row entries; rt_free
  // When set, rt_project_polygon hands each polygon to sink instead of
  // filing it; the polygon and its corners live for that call only.  Its
  // answer is rt_project_polygon's.  Cleared with the buckets.
  int (*sink)(void* data, rt_polygon* polygon);
  void* sink_data;
};

// The fragment lists of the deferred pass, kept across renders: one head
// per pixel (RT_HEAD_NOT_RENDERED: row not rendered yet, -1: empty list),
// addressed as row x row_stride + row_offset + column.
constexpr int32_t RT_HEAD_NOT_RENDERED = -2;
struct rt_fragment_store {
  int32_t state;
  int32_t width, height;
  int32_t* heads;  // width x height
  rt_fragment_pool pool;
  int32_t row_stride;
  int32_t row_offset;
};

// Tokens of rt_camera_interface.
enum rt_camera_token {
  RT_CAMERA_NUMBER = 82,         // int*: read only, set or get
  RT_CAMERA_USER = 83,           // pointer
  RT_CAMERA_DATA = 84,           // data: the serialised camera
  RT_CAMERA_PROJECTION = 85,     // int: RT_PARALLEL, else perspective
  RT_CAMERA_EYE = 86,            // float[3]
  RT_CAMERA_TARGET = 87,         // float[3]
  RT_CAMERA_UP = 88,             // float[3]
  RT_CAMERA_FIELD_OF_VIEW = 89,  // float, degrees, full angle
  RT_CAMERA_NEAR = 90,           // float
  RT_CAMERA_FAR = 91,            // float
  RT_CAMERA_ASPECT = 92,         // float
  RT_CAMERA_WINDOW = 93,         // 4 floats: left, right, bottom, top
  RT_CAMERA_SIZE = 94,           // 2 ints: width, height
  RT_CAMERA_SUBREGION = 95,      // 4 ints: left, bottom, right, top
  RT_CAMERA_OVERSAMPLING = 96,   // int
  RT_CAMERA_KEPT_IMAGES = 97,    // int: rt_kept_image bits
  RT_RENDER_KEPT_IMAGE = 98,     // which, void** pixels, int* width, int* height
  RT_CAMERA_QUICK_PREVIEW = 99,  // int
  RT_CAMERA_RENDER_MODE = 100,   // int
  RT_CAMERA_ROW_CALLBACK = 101,  // rt_row_callback; set in both forms
  RT_CAMERA_CALLBACK_DATA = 102, // pointer; set in both forms
};

constexpr int32_t RT_PARALLEL = 1;  // the camera's projection

// Kept images, by their bit in the kept-image flags: colour (RGBA bytes),
// a slot the renderer does not fill, object ids (int32) and depth (float).
enum rt_kept_image {
  RT_KEPT_COLOUR = 0x1,
  RT_KEPT_SPARE = 0x2,
  RT_KEPT_OBJECT_IDS = 0x4,
  RT_KEPT_DEPTH = 0x8,
};
constexpr int RT_KEPT_IMAGE_SLOTS = 4;

constexpr uint32_t RT_CAMERA_CHANGED = 0x1;  // a camera's change mask

// The smallest side of a picture or subregion a camera renders, in pixels,
// and the most samples its oversampled subregion may hold (every buffer
// after it is counted in an int).
constexpr int RT_CAMERA_MIN_SIDE = 2;
constexpr int64_t RT_CAMERA_MAX_SAMPLES = INT32_MAX;

struct rt_camera {
  rt_camera* next;
  rt_context* context;
  void* user_data;
  int32_t number;
  int32_t projection;  // RT_PARALLEL, else perspective
  float eye[3];
  float target[3];
  float up[3];
  float field_of_view;  // degrees, full angle
  float aspect;         // vertical extents are divided by it
  float near_distance;  // also where exponential fog starts
  float far_distance;
  float window_left, window_bottom, window_right, window_top;  // view units
  int32_t width, height;                                       // pixels
  int32_t subregion_right, subregion_top;                      // inclusive
  int32_t subregion_left, subregion_bottom;
  int32_t oversampling;  // samples per pixel edge
  int32_t oversampled_width, oversampled_height;
  int32_t subregion_width, subregion_height;
  int32_t quick_preview;
  int32_t render_mode;  // 0 supersampled; else deferred, 2 keeping the store across subregions
  int32_t kept_image_flags;  // rt_kept_image bits
  rt_row_callback row_callback;
  void* callback_data;
  int32_t light_map_flag;             // non-zero: a light-map render, no rows delivered
  int32_t fragment_transparency_flag;
  rt_row_buckets row_buckets;
  rt_fragment_store kept_store;
  int32_t kept_width, kept_height;
  void* kept_images[RT_KEPT_IMAGE_SLOTS];  // owned; rt_free
  float viewing_direction[3];
  float rotation[9];  // rows right, up, viewing axis
  float preview_light_direction[3];
  float preview_half_vector[3];
  float image_plane[9];  // corner, x axis, y axis in world space
  void* kept_rows[3];    // current rows of the kept colour, object-id and depth images during a render
  float frustum[4];      // left, right, bottom, top of the rendered subregion
  float frustum_near;
  float x_offset, y_offset;  // sample-raster position of the optical axis
  float x_scale, y_scale;    // samples per view unit; y_scale < 0
  uint32_t change_mask;      // RT_CAMERA_CHANGED
};

RT_BEGIN_C

// Token interface: (camera, token, value, ..., RT_END).  A set equal to
// the current value marks nothing.  Projection, eye, target, up, field of
// view and aspect mark the camera changed (every object not excluded gets
// rt_invalidate_camera once the call ends, also after a failing token) and
// set RT_CAMERA_CHANGED; near, far, window, size and render mode set that
// bit only; a subregion sets it unless the render mode is 2.  Kept-image
// flags free the kept images whose bits become clear; render mode 0 frees
// the kept fragment store.  RT_RENDER_KEPT_IMAGE with a non-null pixels
// pointer hands out the kept image (not a copy; null when none) with the
// kept size, with a null one frees it.  0, or -1 at an unknown token, an
// unknown kept image or the data token (message written).
RT_API int rt_camera_interface(rt_camera* camera, ...);

// A camera of the context, not linked: oversampling 1, change mask all
// ones, everything else zero; null when memory runs out.
RT_API rt_camera* rt_new_camera(rt_context* context);
RT_API rt_camera* rt_find_camera(rt_context* context, int number);
// rt_find_camera, else a new camera of that number at the head of the list.
RT_API rt_camera* rt_get_camera(rt_context* context, int number);
// Frees the kept images, the kept fragment store, the row buckets and the
// camera without unlinking it; nulls the pointer.  Null: nothing.
RT_API void rt_free_camera(rt_camera** camera);
// Unlinks the camera when a context holds it, then frees it.
RT_API void rt_delete_camera(rt_context* context, rt_camera** camera);
RT_API void rt_delete_camera_number(rt_context* context, int number);

// The camera check, before every render: oversampling at least 1; the
// rotation rows; then, refused with -1 and the reason in the context's
// message: a picture below 2 x 2 ("rt_camera size too small"), a
// subregion outside it ("rt_camera subregion out of bounds"), a
// perspective camera of aspect 0 or not finite ("rt_camera aspect is
// zero"), a parallel one with window right = left ("rt_camera window is
// empty"), a field of view whose constants are not finite, a subregion
// below 2 x 2 ("rt_camera subregion too small"), an oversampled subregion
// of more samples than an int counts ("rt_camera oversampled picture too
// large").  Else the frustum, offsets, scales, oversampled size and image
// plane; 0.
RT_API int rt_camera_setup(rt_camera* camera);
// The camera's image plane from its projection, rotation, field of view,
// aspect, window and size (see the top of this file); 0.
RT_API int rt_camera_image_plane(rt_camera* camera);
// Rows right, up and viewing axis, each normalised with the zero guard:
// axis = target - eye, right = axis x up, up row = right x axis.
RT_API void rt_camera_view_frame(float rotation[9], const float eye[3], const float target[3], const float up[3]);

// Kept fragment store: all zero; resize to width x height heads of -2
// with the pool emptied and made for width x 20 fragments (0, or -1 with
// the store empty when memory runs out or the size passes the int range);
// 0 when it can be shaded again without rendering, else -1; free.
RT_API void rt_fragment_store_init(rt_fragment_store* store);
RT_API int rt_fragment_store_resize(rt_fragment_store* store, int width, int height);
RT_API int rt_fragment_store_valid(const rt_camera* camera, const rt_fragment_store* store);
RT_API void rt_fragment_store_free(rt_fragment_store* store);

// Row buckets: all zero; reset to count empty buckets (the polygons held
// are freed first; 0, or -1 with no buckets when memory runs out); free
// every polygon with its corners, the buckets and the entries block.
RT_API void rt_row_buckets_init(rt_row_buckets* buckets);
RT_API int rt_row_buckets_reset(rt_row_buckets* buckets, int count);
RT_API void rt_row_buckets_free(rt_row_buckets* buckets);

RT_END_C
