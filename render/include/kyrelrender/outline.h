// Drawing objects with a render style: the style's derived fields and slot
// colours, the four range materials with the colour ramp of range 0, and the
// primitive shapes (box, spindle, sphere, cylinder) that outline strokes are
// made of.
//
// The caller prepares a styled object before the material preparation, in
// this order: the outline data, the style (rt_prepare_style), the strokes,
// then the range materials (rt_apply_style_materials).  The shapes and the
// jitter table live in the context from their first use until
// rt_release_style_data, which the context's owner calls before freeing it.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"

// Entries of a colour ramp; each a 32-bit word holding the bytes r, g, b, a
// in memory order.
constexpr int RT_RAMP_ENTRIES = 256;

// Ramp kinds of a style (its ramp_kind): the table of rt_build_style_ramp.
enum rt_ramp_kind {
  RT_RAMP_NONE = 0,
  RT_RAMP_TWO_TONES = 1,
  RT_RAMP_FOUR_TONES = 2,
  RT_RAMP_LIGHTNESS = 3,
  RT_RAMP_COOL_TO_WARM = 4,
  RT_RAMP_HUE_SWEEP = 5,
  RT_RAMP_DITHER_16 = 6,
  RT_RAMP_DITHER_32 = 7,
};

// Numbers of the primitive shapes (the context's primitive_shapes slots).
// The box, spindle and cylinder span z = 0 to 1 with a cross-section of
// diameter 1 about the z axis; the sphere has diameter 1 about the origin.
enum rt_shape_number {
  RT_SHAPE_BOX = 1,
  RT_SHAPE_SPINDLE = 2,
  RT_SHAPE_BOX_AGAIN = 3,  // a second box
  RT_SHAPE_SPHERE = 4,
  RT_SHAPE_CYLINDER = 5,
};

// Values of a style's material shading model set here.
constexpr int32_t RT_SHADING_FLAT = 1;
constexpr int32_t RT_SHADING_RAMP = 2;

RT_BEGIN_C

// Derives the style's fields for the object: the slot colours 0 to 3 from
// colours A to D, options A to E, the object's material colour (option C)
// and the current environment's background (options B and E; without a
// current environment option B takes the base colour); the outline mode,
// jitter mode, edge shape and derived word from types 1 to 6 (other types
// leave them).  Then makes every missing shape 1 to 5.  Nothing happens
// (0) for a null style, a style that is off or an excluded object.  0, or
// -1 with a message when a shape could not be made (the slot colours and
// derived fields are set all the same; the shapes made stay).
RT_API int rt_prepare_style(rt_object* object, rt_style* style);

// Makes shape number 1 to 5 of the context (not linked into its objects)
// and stores it in the slot of that number, freeing what the slot held.
// The shape, or null with a message for another number or when memory ran
// out (the slot is then left as it was).
RT_API rt_object* rt_make_shape(rt_context* context, int number);
// Fill geometry record 0 of a shape object, replacing what it held, with
// face normals computed; 0, or -1 with a message when memory ran out (the
// record is then empty).  Points and faces:
// box 8 and 6 quads (face list of 30 ints); spindle 10 and 4 quads with 8
// end triangles (52 ints); sphere 108 (nine rings of 12, the end rings on
// the poles) and 96 quads (480 ints); cylinder 24 and 12 quads, open ends
// (60 ints).  Every face turns counter-clockwise seen from outside.
RT_API int rt_shape_box(rt_object* shape);
RT_API int rt_shape_spindle(rt_object* shape);
RT_API int rt_shape_sphere(rt_object* shape);
RT_API int rt_shape_cylinder(rt_object* shape);

// Frees the context's primitive shapes and jitter table (the cursor goes
// back to 0).  The owner of a context calls it before freeing the context;
// a later preparation makes them again.  Null: nothing.
RT_API void rt_release_style_data(rt_context* context);

// For the four geometry ranges i of the object: range material i becomes
// private material i, coloured with slot colour i; range 0 gets the colour
// ramp of the style's ramp kind (shading model 2) unless the kind is 0,
// every other range and a kind-0 range 0 shading model 1 (range 0 then
// keeps the ramp it had).  Nothing for a null style or one that is off.
// The style is the object's own, prepared (rt_prepare_style).  0, or -1
// with a message when the ramp could not be made: the range keeps its old
// ramp, the rest is done.
RT_API int rt_apply_style_materials(rt_object* object, rt_style* style);

// Replaces *table (released through the library's memory functions) with a
// new ramp of RT_RAMP_ENTRIES words built from the style's slot colour 0
// (components clamped to 0..1) and ramp kind, and sets *count to
// RT_RAMP_ENTRIES.  A kind outside 1 to 7 gives entries all zero.  The
// object is not used and may be null.  0; -1 with a message when memory ran
// out, *table and *count left as they were.
RT_API int rt_build_style_ramp(rt_object* object, const rt_style* style, uint32_t** table, int32_t* count);

RT_END_C
