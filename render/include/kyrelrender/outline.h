// Drawing objects with a render style: the outline edges of an object's mesh
// classified against the current camera, the style's derived fields and
// slot colours, the four range materials with the colour ramp of range 0,
// and the primitive shapes (box, spindle, sphere, cylinder) that outline
// strokes are made of.
//
// The caller prepares the styled objects before the material preparation,
// in this order: for each, the outline data (rt_prepare_outline); the
// common stroke width unit when the context asks for one
// (rt_unify_stroke_widths); for each, the style with the light factors
// (rt_prepare_style_lighting), the strokes, then the range materials
// (rt_apply_style_materials).  The shapes and the jitter table live in the
// context from their first use until rt_release_style_data, which the
// context's owner calls before freeing it.
#pragma once

#include <cstdint>

#include "geokern/types.h"
#include "kyrelrender/context.h"
#include "kyrelrender/object.h"
#include "kyrelrender/style.h"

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

// Flags of an edge record: the working flags of the last classification
// (the edge's flags) and its base flags (border, crease).
enum rt_edge_flag {
  RT_EDGE_BORDER = 0x02,      // one face only
  RT_EDGE_SILHOUETTE = 0x04,  // one face towards the camera, the other away; or a border seen
  RT_EDGE_VISIBLE = 0x08,     // both faces towards the camera; or a border seen; every edge when two-sided
  RT_EDGE_HIDDEN = 0x20,      // both faces away; or a border seen from behind
  RT_EDGE_CREASE = 0x40,      // faces meeting at more than the crease angle; not in a silhouette's working flags
};

// Outline marks of the points (the record's point_marks).
enum rt_point_mark {
  RT_MARK_OUTLINE_POINT = 0x01,
  RT_MARK_OUTLINE_EDGE = 0x02,
  RT_MARK_OUTLINE = 0x03,  // both, on the ends of silhouette and border edges
  RT_MARK_CREASE = 0x04,   // on the ends of crease edges that carry no outline mark
};

// Stroke-width modes (setting RT_SETTING_STROKE_WIDTH_MODE).
enum rt_stroke_width_mode {
  RT_STROKE_LARGEST = 1,
  RT_STROKE_SMALLEST = 2,
  RT_STROKE_MEAN = 3,
  RT_STROKE_FIXED = 4,  // setting RT_SETTING_FIXED_STROKE_WIDTH
};

// Floats of the context's jitter table, each in -1..1.
constexpr int RT_JITTER_TABLE_SIZE = 1427;

RT_BEGIN_C

// ---- outline edges ----

// The corners of the record's usable faces: an upper bound of its edges.
// 0 when memory for the face check ran out.
RT_API int rt_count_corners(rt_geometry* geometry);
// Rebuilds the record's edge table (RT_EDGE_INTS per edge: point a, point
// b, face 0, face 1 or -1, working flags 0, base flags RT_EDGE_BORDER for
// a one-face edge), with the face centres and normals brought up to date.
// Edges in order of first appearance over the usable faces' corners; a
// pair of points met again, in either order, gets that face as face 1 (a
// third face overwrites it).  Linear in the corners.  The table's block is
// resized in place of a new one, so that a rebuild reuses its pages; past
// the records it holds the build's index (8 bytes per corner, 4 per point).
// Makes the context's jitter table when it has none.  0, or -1 with a
// message when memory ran out (the record then has no edge table).
RT_API int rt_build_edge_table(rt_geometry* geometry);
// rt_build_edge_table on the object's record 0; the style is not used.
RT_API int rt_object_build_edges(rt_object* object, rt_style* style);
// Base flag RT_EDGE_CREASE on every two-face edge whose face normals meet
// at more than the style's crease angle (the default 0.55 radians for a
// null style); cleared on the others.
RT_API void rt_mark_creases(rt_object* object, rt_style* style);
// Facing value of every face against the context's current camera (the
// first of its list when none is current): negative for a face that looks
// at the camera, zero for one seen edge on (within float rounding), which
// counts as turned away.  Then each edge's working flags from its base flags (see
// rt_edge_flag; the record's two_sided bit 0x1 makes every edge visible
// and no border hidden), and RT_MARK_OUTLINE on the ends of border and
// silhouette edges that are not hidden.  Edges pointing outside the record
// keep their base flags.  0; -1 with "no camera in render", or a message
// when memory ran out.
RT_API int rt_classify_edges(rt_geometry* geometry);
// RT_MARK_CREASE on the ends of crease edges (base flags), then cleared on
// every point that carries RT_MARK_OUTLINE_EDGE.
RT_API void rt_mark_crease_points(rt_geometry* geometry);
// Brings the object's outline data up to date for the style, by its flags:
// the current camera (the first of the list when none is current), the
// bounds and the object's own stroke width unit (1% of its largest
// extent); the edge table when stale or absent (then the creases and the
// classification follow), the creases when stale, the point marks and the
// classification when stale.  Nothing (0) for a null style, a style that is
// off or an excluded object.  0; -1 with "no camera in render" when the
// context has no camera, or a message when memory ran out.
RT_API int rt_prepare_outline(rt_object* object, rt_style* style);
// Per-point light factors of record 0 for the current light (the first of
// the list when none is current; no light: nothing): the cosine between the
// vertex normal and the direction to the light (a distant light's own
// direction), a negative one made positive for a two-sided light, else
// 0.01.  Allocates the factors when absent; without vertex normals they
// stay as they are.  Clears the object's light-factors-stale flag.  0, or
// -1 with a message when memory ran out.
RT_API int rt_vertex_light_factors(rt_object* object);
// rt_prepare_style, then the light factors when the object's flag asks for
// them; nothing (0) for a null style, a style that is off or an excluded
// object.  0, or -1 when either failed.
RT_API int rt_prepare_style_lighting(rt_object* object, rt_style* style);
// Clears the context's line-width change bit; gives every object that is
// not excluded its own unit (1% of its largest extent, bounds brought up to
// date), then, by the stroke-width mode, every object of the list (excluded
// ones too) the largest, the smallest or the mean of those units (1 when
// there are none) or the fixed unit; another mode leaves the own units.
RT_API void rt_unify_stroke_widths(rt_context* context);
// Resets the jitter cursor and fills the context's jitter table (allocated
// when absent) with RT_JITTER_TABLE_SIZE values in -1..1 from the library's
// jitter generator, which runs on from one fill to the next.  0, or -1 with
// a message when memory ran out.
RT_API int rt_fill_jitter_table(rt_context* context);

// ---- strokes ----

// Appends the outline strokes of the object's style to its geometry
// records 1 (outlines and borders), 2 (silhouettes, four times as wide) and
// 3 (creases, when the style asks for hidden lines), after the outline
// data, the stroke width unit and the style are prepared.  Nothing for an
// object without a style, a style that is off, a style type outside 1 to 6
// (its seed still refills the jitter table) or a stroke width
// unit times line width below 0.00001 of the object's largest extent.  A non-zero seed restarts the
// library's jitter generator and refills the jitter table first, so the
// same seed gives the same strokes; without one the table and its cursor
// run on.  Records are only appended to: a rebuild starts from cleared
// records (rt_clear_geometry).  0, or -1 with a message when memory ran out
// or a shape is missing (the strokes made so far stay).
RT_API int rt_build_style_outlines(rt_object* object);
// One line shape per edge of the source whose working flags share a bit
// with the mask (RT_EDGE_* bits; nothing at all unless the mask has 0x10),
// skipping hidden edges when skip_marked is set; with mask bit 0x1 both
// ends move by jitter times the next six values of the context's jitter
// table.  Marks the target's bounds stale.  0 or -1 as rt_add_line_shape.
RT_API int rt_add_edge_lines(int skip_marked, rt_geometry* source, rt_geometry* target, float width, float jitter,
                             int mask, int shape);
// One point shape at every point of the source whose mark byte shares a bit
// with the mask.  0 or -1 as rt_add_point_shape.
RT_API int rt_add_point_shapes(rt_geometry* source, rt_geometry* target, float radius, int mask, int shape);
// The context's shape number shape scaled to (width, width, |b - a|),
// turned from +z onto b - a (half a turn about y for -z) and moved to a.
// Coincident ends add nothing.  0; -1 with a message when the
// shape is missing or memory ran out.
RT_API int rt_add_line_shape(rt_geometry* target, POINT3D a, POINT3D b, float width, int shape);
// The context's shape number shape scaled by radius and moved to p.
RT_API int rt_add_point_shape(rt_geometry* target, POINT3D p, float radius, int shape);
// Appends the source's points through point_matrix, its face normals
// through normal_matrix (4 x 4, rmath.h) and its faces with their indices
// moved past the target's points; marks the target's bounds and face
// centres stale.  0; -1 with a message when the target could not grow (it
// is then unchanged).
RT_API int rt_append_geometry(rt_geometry* target, rt_geometry* source, const float point_matrix[16],
                              const float normal_matrix[16]);
// Room for faces more faces, face_ints more face-list ints and points more
// points: every array whose capacity is reached is reallocated (all
// per-point arrays the record has, the face list, the face normals and
// centres) to what is needed plus 100.  0; -1 with a message when memory
// ran out or a count would pass the int range (capacities then stay true
// lower bounds of their arrays).
RT_API int rt_grow_geometry(rt_geometry* target, int faces, int face_ints, int points);

// ---- style preparation and materials ----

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
