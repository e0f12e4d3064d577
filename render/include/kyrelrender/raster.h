// Polygon set-up, clipping and scan conversion: every drawable face of a
// visible object becomes an rt_polygon (camera.h) in the current camera's
// row buckets, and the raster passes walk the rows top to bottom over an
// active list of polygons, handed one span per polygon and row.
//
// A corner is RT_CORNER_FLOATS floats: column, row, depth, world point,
// vertex normal, u, v; component k is bit k of a mask.  A perspective camera
// stores depth as 1 / z and the point and u, v divided by z, so that they
// interpolate linearly across the raster; the normal is not divided.
#pragma once

#include <cstdint>

#include "kyrelrender/camera.h"
#include "kyrelrender/object.h"

constexpr int32_t RT_CORNER_POINT = 63;     // column, row, depth, point: always present
constexpr int32_t RT_CORNER_NORMALS = 448;  // vertex normal
constexpr int32_t RT_CORNER_UVS = 1536;     // texture coordinates
constexpr int32_t RT_FACE_MAX_CORNERS = 10;  // faces of more corners are not drawn
// Room of a corner list while it is clipped; a clip step that would pass it
// drops the face.
constexpr int32_t RT_CLIP_MAX_CORNERS = 64;

// Corners of one face on their way to the raster, in camera space until
// projected.
struct rt_corner_list {
  int32_t count;
  int32_t mask;
  float corners[RT_CLIP_MAX_CORNERS][RT_CORNER_FLOATS];
};

// A pass's span routine: the polygon's left and right edge values at the
// row (left has the smaller column).  Non-zero stops the row stepping.
typedef int (*rt_span_fn)(void* data, rt_polygon* polygon, int row, const float* left, const float* right);

RT_BEGIN_C

// Files every drawable face of the object (3 to 10 corners; the running face
// index counts every face) in the current camera's buckets.  The camera must
// have been checked and its buckets sized to the buffer height.  0, or -1
// when memory ran out (message written; what was filed stays in the
// buckets, freed with them).
RT_API int rt_add_object_polygons(rt_context* context, rt_object* object);

// One face: the side test, the corners with the attributes the render
// wants, then rt_project_polygon.  Any normal or uv source may be null; the
// index lists are read from the face's start.  0 (also for a dropped face),
// -1 when memory ran out.
RT_API int rt_add_face(rt_context* context, rt_material* material, rt_object* object, int face_index,
                       int corner_count, const int32_t* point_indices, const float* points,
                       const float* face_centre, const float* face_normal, const float* vertex_normals,
                       const float* normals, const int32_t* normal_indices, const float* point_uvs,
                       const float* uvs, const int32_t* uv_indices, int drawn_sides);

// Camera coordinates, clipping, projection and filing of a corner list whose
// components 3 to 5 hold the world point (components 0 to 2 are written).
// The list is clipped in place.  0 (also for a dropped face), -1 when memory
// ran out.
RT_API int rt_project_polygon(rt_context* context, rt_material* material, rt_object* object, int face_index,
                              rt_corner_list* list, const float* face_normal, int width, int height,
                              int drawn_sides);

// Clips camera-space corners to the frustum (slopes per unit depth for a
// perspective camera, bounds for a parallel one) and the near distance.
// 0: inside or clipped in place; 1: entirely outside, or nothing left.
RT_API int rt_clip_perspective(rt_corner_list* list, float left, float right, float bottom, float top, float near);
RT_API int rt_clip_parallel(rt_corner_list* list, float left, float right, float bottom, float top, float near);
// One clip step against plane `plane` (0 left, 1 right, 2 bottom, 3 top,
// 4 near) from `in` into `out`; a corner is outside where the plane value is
// above 0.  0, or 1 when no corner is left or `out` would overflow.
RT_API int rt_clip_plane_perspective(const rt_corner_list* in, rt_corner_list* out, int plane, float left,
                                     float right, float bottom, float top, float near);
RT_API int rt_clip_plane_parallel(const rt_corner_list* in, rt_corner_list* out, int plane, float left,
                                  float right, float bottom, float top, float near);

// Values at row + 0.5 along the edge a -> b, and their change per row.
RT_API void rt_edge_setup(const float* a, const float* b, float* values, float* steps, int row, int32_t mask);
// Values at column + 0.5 along the span l -> r, and their change per column.
RT_API void rt_span_setup(const float* l, const float* r, float* values, float* steps, int first_column,
                          int32_t mask);
// The columns a span covers, clamped to 0 .. width - 1; last < first when empty.
RT_API void rt_span_columns(const float* l, const float* r, int width, int* first, int* last);
// Sort order of the active list: 1 when a's depth key is larger, -1 smaller, else 0.
RT_API int rt_compare_depth_key(const void* a, const void* b);

// Walks rows 0 .. height - 1 of the camera's buckets (stopping when the
// context's abort is set or the span routine answers non-zero), handing
// each active polygon's span to `span`.  The buckets keep their polygons.
// 0, or -1 when the sort array could not grow (message written).
RT_API int rt_scan_rows(rt_context* context, rt_camera* camera, int height, rt_span_fn span, void* data);

// One polygon stepped alone through the rows, from the bucket row it would
// be filed in (its first row clamped to 0 .. bucket_rows - 1) to height - 1,
// with the arithmetic of rt_scan_rows: the spans it hands to `span` are the
// ones the row stepping would hand it.  1 when the span routine asked to
// stop, else 0.
RT_API int rt_step_polygon(rt_polygon* polygon, int bucket_rows, int height, rt_span_fn span, void* data);

RT_END_C
