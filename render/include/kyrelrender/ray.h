// Ray tracing: the triangles of the render objects, the uniform grid over
// each object's triangles, and the intersection of a ray with the scene.
//
// Before rays are traced every drawn render object's polygons are fanned
// into triangle records (plane, projection axis, corner normals and uvs,
// interpolation vector); an object with more than RT_GRID_MIN_TRIANGLES
// triangles also gets a uniform grid whose cells list the triangles whose
// part inside the cell (enlarged by a thousandth of a cell) is not empty.
// A ray is tested against each object's box, then walked through its grid
// cell by cell (or against every triangle when there is no grid); the walk
// stops at the first cell holding an accepted hit, so a hit is the nearest
// one within the grid's walk tolerance of the cell's range.
//
// Ray records are rt_shading_record (shade.h): origin, unit direction,
// min_distance, max_distance, origin_object and origin_face (the surface a
// secondary ray leaves, never hit again), either_side and shadow_cache.
//
// Rays are built from the camera's image plane or from a hit as copies of
// a record (the parent is never written) and traced: a hit is shaded, a
// miss shows the environment.  Along a path current_index is the
// refraction index of the medium the ray travels in and exit_index the one
// beyond the surface when it leaves the object it is inside (inside 1).
#pragma once

#include <cstdint>

#include "kyrelrender/object.h"
#include "kyrelrender/shade.h"

// Bits of rt_triangle::flags.
enum rt_triangle_flag {
  RT_TRIANGLE_AXIS = 0x3,          // projection axis: the largest normal component
  RT_TRIANGLE_EDGE_AXIS = 0xc,     // largest component of p2 - p1, shifted by 2
  RT_TRIANGLE_DEGENERATE = 0x10,   // never hit
  RT_TRIANGLE_NORMALS = 0x20,      // normal0..2 hold corner normals
  RT_TRIANGLE_UVS = 0x40,          // uv0..2 hold corner texture coordinates
};

// Objects with at most this many triangles get no grid.
constexpr int RT_GRID_MIN_TRIANGLES = 8;
// The grid's lengths are shares of the object's largest extent, so that an
// object walks the same grid in the same time at any size: the thinnest
// cell (a flat object still has a volume to walk), and the widening of a
// cell's ray-parameter range during the walk (rt_grid::walk_tolerance), so
// that a hit on a cell border is found from either cell.
constexpr float RT_GRID_THIN_SHARE = 0.00005f;
constexpr float RT_CELL_TOLERANCE_SHARE = 0.005f;

struct rt_triangle {
  rt_object* object;
  int32_t face;        // running polygon index over the object's four records
  float normal[3];     // unit (p2 - p1) x (p0 - p1)
  float plane_offset;  // -(normal . p0)
  float p0[3], p1[3], p2[3];  // p0 and p1 may be exchanged by the winding rule
  float normal0[3], normal1[3], normal2[3];
  // (q - p0) . interpolation is 0 at p0 and 1 on the line through p1, p2.
  float interpolation[3];
  float uv0[2], uv1[2], uv2[2];
  int32_t sides;  // 0x1 the back may be hit, 0x2 the front
  uint32_t flags;  // rt_triangle_flag
};

RT_BEGIN_C

// Fans every polygon of 3 to 10 corners of each drawn, non-excluded object
// into triangles and builds (more than RT_GRID_MIN_TRIANGLES triangles) or
// frees its grid.  Only when the context's traced_rays is set; an object is
// kept as it is when the context has RT_KEEP_TRIANGLES, its
// RT_OBJECT_GEOMETRY_CHANGED bit is clear and it has triangles.  Faces are
// walked through face_starts: an unusable face, or one of fewer than 3 or
// more than 10 corners, gives no triangle but keeps its number.  An object
// whose memory is refused is left with no triangles and no grid and stays
// marked changed.  Always 0.
RT_API int rt_prepare_triangles(rt_context* context);

// Fills out from corners a, b, c (positions 0..n-1 in the polygon) of an
// n-corner polygon: corners[] are point indices into points (3 floats each);
// normals, when given, are read through normal_indices[] (or corners[] when
// null), uvs likewise.  1 when usable; 0, with RT_TRIANGLE_DEGENERATE set,
// when the corners span no area.
RT_API int rt_triangle_setup(int n, const int32_t* corners, const float* points, const int32_t* normal_indices,
                             const float* normals, const int32_t* uv_indices, const float* uvs, rt_triangle* out,
                             int a, int b, int c);

// Replaces *grid by a grid over count triangles inside bounds (min x, y,
// z, max x, y, z); the old grid's blocks are reused where they are large
// enough, the rest freed.  An axis whose cells would be thinner than
// RT_GRID_THIN_SHARE of the largest extent gets one cell, at least that
// thick, and bounds' maximum on it grows to its end.  On refused
// memory *grid stays null.  object is the owner (unused by the cells).
RT_API void rt_build_grid(rt_grid** grid, rt_object* object, const rt_triangle* triangles, int count,
                          float bounds[6]);

// Intersects the ray with the objects of the list.  1 with the nearest
// accepted hit recorded in the ray (hit_triangle, object, face_index,
// face_sides, depth, hit_point, normal, geometric_normal, surface and
// texture uv, offset_epsilon and material, the object's face material or
// the context's default one); 0 with object null.  Shadow rays (shadow
// non-zero) answer the cached occluder at once when it still blocks, skip
// objects casting no shadow, see each triangle from the light (a surface
// facing the light is its back) and accept both sides when either_side.
RT_API int rt_intersect_scene(rt_shading_record* ray, rt_object* objects, int shadow);

// The plane hit of a triangle within [min_distance, max_distance] inside
// its corners: 1 with t, the point, the interpolated normal (the plane
// normal without corner normals), the plane normal and uv (zero without
// corner uvs); else 0.
RT_API int rt_intersect_triangle(const rt_triangle* triangle, const rt_shading_record* ray, float* t, float point[3],
                                 float normal[3], float geometric_normal[3], float uv[2]);

// Walks the object's grid along the ray, recording accepted hits; 1 when a
// cell recorded one.
RT_API int rt_traverse_grid(rt_shading_record* ray, rt_object* object, int shadow);

constexpr float RT_BOX_SLACK_SHARE = 0.00001f;

// A ray segment against a box: origin and direction in, entry point and its
// ray parameter out.
struct rt_ray_segment {
  float origin[3];
  float direction[3];
  float box[6];  // min x, y, z, max x, y, z
  float entry[3];
  float t;
};

// 0 when the ray misses the box, 1 with the entry point on the first face
// crossed, 2 when the origin is inside (entry = origin, t = 0).
RT_API int rt_clip_ray_box(rt_ray_segment* segment);

// 1 when the ray (no distance limit) meets the box widened by
// RT_BOX_SLACK_SHARE of its largest extent (of 1 for a box without one: no
// extent, inverted, or not finite, as the grid takes it).
RT_API int rt_ray_hits_box(const rt_shading_record* ray, const float box[6]);

// The ray through the normalised image position (a, b) of the camera's
// image plane as its last check computed it: (0, 0) the centre of the
// top-left pixel, (1, 1) that of the bottom-right one.  From the eye
// (perspective) or from the plane along target - eye (parallel); weight
// 1, 1, 1, depths 0, outside, every refraction index 1, no origin object,
// min_distance and offset_epsilon 0.000001, max_distance 1e30; every other
// field zero.
RT_API rt_shading_record rt_primary_ray(const rt_camera* camera, float a, float b);

// The record's direction mirrored at its normal.  With fix set, a result
// pointing below the geometric normal is laid into the surface plane and
// tipped 0.0001 above it (unit).
RT_API void rt_mirror_direction(const rt_shading_record* record, float out[3], int fix);

// The refracted direction (unit) from the record's current index into the
// index beyond the surface (the exit index when inside, else the material's
// refraction index copy), the normal facing the incoming ray: 0; 1 on total
// internal reflection with out untouched.  A result on the incoming side of
// the geometric normal is laid into the surface plane and tipped 0.0001
// below it.
RT_API int rt_refraction_direction(const rt_shading_record* record, float out[3]);

// The ray leaving the record's hit along the mirror direction: weight x
// colour, reflection depth + 1, the medium unchanged, the hit as origin
// object and face, min_distance the offset epsilon, max_distance 1e30.
RT_API rt_shading_record rt_reflected_ray(const rt_shading_record* record, const float colour[3], int fix);

// The ray refracted through the record's hit: as a reflected ray, but
// refraction depth + 1, inside toggled, current_index the index entered and
// exit_index the previous current_index.  On total internal reflection the
// fixed reflected ray with refraction depth + 1 too, its medium unchanged.
RT_API rt_shading_record rt_refracted_ray(const rt_shading_record* record, const float colour[3]);

// Traces the record's ray through its scene_objects.  A hit writes the hit
// fields (rt_intersect_scene), turns both normals to face the ray, clears
// mirror_valid and is shaded (rt_shade), which writes the result colour.
// A miss writes result_colour: with the environment's material, its
// colour (layer shading at the ray's point on the environment ellipsoid,
// the ray started again at the origin; alpha unchanged), else the
// environment's background colour and alpha, and 0, 0, 0, 0 without an
// environment.  0, or -1 when shading the hit failed (message written).
RT_API int rt_trace_ray(rt_shading_record* record);

// Moves the record's hit point to where its ray leaves the environment
// ellipsoid: the nearest crossing beyond 0.00001, else origin + direction.
RT_API void rt_hit_environment(rt_shading_record* record, const rt_env* environment);

// The shadow ray of the record's hit towards the light of its
// light_direction and light_distance: from 100 offset epsilons above the
// hit along the normal, the hit as origin object and face, min_distance
// the offset epsilon, max_distance the light distance, either_side the
// light's either-side shadows.  The caller sets shadow_cache.
RT_API rt_shading_record rt_shadow_ray(const rt_shading_record* record, const rt_light* light);

// The blocker a shadow ray hit, shaded just far enough for its colour and
// transparency: the material's properties loaded into the ray, its
// casting and receiving factors, the texture point (the object's texture
// transform) and layer shading over all layers.
RT_API void rt_shadow_filter_colour(rt_shading_record* ray, float colour[3], float transparency[3]);

// The colour (r, g, b, a) the context's current camera sees at (a, b):
// its primary ray traced through the context's objects and environment,
// its minimum distance and offset epsilon the primary ray's share of the
// scene's diagonal.
// 0.5 in all four without a context or current camera.  0, or -1 as
// rt_trace_ray.
RT_API int rt_sample_view(rt_context* context, float a, float b, float colour[4]);

RT_END_C
