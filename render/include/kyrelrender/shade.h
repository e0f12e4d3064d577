// The shading record, through which every pass, ray, shadow test and shading
// step of the renderer works, the layer shading that applies a material's
// texture layers at one shaded point, and the surface shading of a hit.
//
// One record lives in the render driver and is copied by value for
// secondary and shadow rays; it owns nothing.  Whenever a hit is shaded the
// direction, normal and geometric normal are unit vectors, the normal and
// geometric normal face the incoming ray, and for ray hits hit_point =
// origin + depth direction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kyrelrender/context.h"
#include "kyrelrender/fragment.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"

struct rt_triangle;

struct rt_shading_record {
  rt_context* context;
  rt_env* environment;
  rt_camera* camera;
  float origin[3];     // for scan-converted samples the camera eye
  float direction[3];  // unit: eye to sample, or the ray's
  float hit_point[3];
  float texture_point[3];  // the hit point in the object's texture space
  float normal[3];         // unit shading normal
  float geometric_normal[3];
  float mirror[3];  // the view direction mirrored at the normal
  int32_t mirror_valid;
  float light_direction[3];  // unit, hit point to the light being evaluated
  float light_distance;      // 1e30 for a distant light
  rt_material* material;
  rt_object* object;  // null for the environment's material (a missed ray)
  int32_t face_index;
  int32_t face_sides;  // 1 the back side may be drawn, 2 the front
  rt_triangle* hit_triangle;
  rt_triangle* shadow_cache;
  int32_t either_side;  // 1: shadow rays accept both sides
  rt_object* origin_object;
  int32_t origin_face;
  rt_material_properties properties;
  float casting_factor;
  float receiving_factor;
  // The surface's own texture coordinates at the hit, and the coordinates
  // the last mapping projection wrote (the renderer starts them equal).
  float surface_u, surface_v;
  float texture_u, texture_v;
  float surface_colour[4];  // after local lighting
  float result_colour[4];   // after reflection, refraction and fog
  float u_tangent[3];       // written by projections asked for tangents
  float v_tangent[3];
  rt_mapping* mapping;  // the mapping the layer shading evaluates
  float weight[3];      // product of the path's reflection or transmission colours
  int32_t refraction_depth;
  int32_t reflection_depth;
  float offset_epsilon;
  float min_distance;
  float max_distance;  // 1e30 for open rays
  int32_t inside;      // 1 inside a refracting object
  float exit_index;
  float current_index;
  rt_object* scene_objects;
  int32_t width, height;  // sample raster: subregion times oversampling
  int32_t oversampling;
  int32_t output_row;
  int32_t sample_column;
  int32_t sample_row;
  rt_fragment_pool* fragment_pool;  // the pass's pool
  rt_fragment_pool own_pool;        // the supersampled pass's pool
  int32_t* subrow_heads;            // oversampling rows of width ints
  int32_t subrow_counter;
  unsigned char* subrow_colours;  // oversampling rows of width RGBA bytes
  int32_t sample_valid;
  float depth;  // camera depth, or distance along the ray
};

RT_BEGIN_C

// Copies the material's properties into the record's and sets the
// record's material.
RT_API void rt_load_properties(rt_shading_record* record, rt_material* material);

// Applies the enabled layers of the record's material, in list order, at
// the texture point: bump channels (7, 16) perturb the record's normal, the
// others blend the layer's sample into the property copies (the material
// and its layers are never written).  With transparency_only set only
// layers of channel 3 are applied.  A layer whose texture is missing, of an
// unknown kind, or whose projection, lookup or image sampling fails adds
// nothing; the rest still apply.  With the material's has_bump_layer set
// the normal is normalised at the end when longer than RT_MATH_TINY.  The
// record's mapping is left at the last mapping evaluated.  Point-displacement
// bumps step by the object's largest extent, or by 1 without an object.
// Nothing is allocated; nothing for a null material or no layers.
RT_API void rt_shade_layers(rt_shading_record* record, const float point[3], int transparency_only);

// A reflected (refracted) ray is traced only while the reflections
// (refractions) along its path stay below the context's maximum and below
// this limit, whatever the maximum says: with two facing mirrors and zero
// weight thresholds the recursion ends there.
constexpr int RT_MAX_TRACE_DEPTH = 16;

// Shades the hit the record holds (material, object, hit point, unit
// normals facing the ray, direction, depth, context, environment, camera):
// copies the material's properties into the record and lets its layers
// alter them at the object's texture point, lights the surface, then, with
// the context's ray-tracing switch set, weighs it against its reflection
// and transparency and adds the traced reflected and refracted rays, and
// blends the environment's fog.  Writes the surface and result colours, the
// light direction and distance of the last light evaluated and the mirror
// vector, and may flip both normals.
//
// Shading kinds: 1 the colour as it stands; 2 the ramp entry picked by the
// current light's cosine (the colour as it stands when the context has no
// current light or the material no ramp); any other the lights of the
// context's shading list that are on (through their shadow tests), over
// the colour scale times the colour plus the added colour.  A range light
// of range 0 or less, and any light beyond its range, adds nothing; a
// highlight whose half vector vanishes is 0.  A fog span of 0 (fog end at
// fog start, or the camera's far at its near) fogs as a step at that
// distance: nearer points keep their colour, farther ones take the fog's.
// A record without material takes the context's default material.  0; -1
// with a message and colours 0 when there is no material at all, or when
// shading a traced ray's hit failed (its colour then counts as rt_trace_ray
// left it).
RT_API int rt_shade(rt_shading_record* record);

RT_END_C
