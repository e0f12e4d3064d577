// Render objects: the meshes of the render scene, their geometry records,
// the token interface that fills them and the data derived from them (face
// normals, face centres, bounds, the excluded flag, the material of a face).
//
// An object owns four geometry records (record 0 is the object's own mesh,
// records 1 to 3 receive outline geometry), four private materials, its
// texture transform, its triangle records and its grid.  Every array is
// allocated through the library's memory functions (context.h).
//
// Faces are stored back to back in an int list, each a count n followed by
// n point indices; the normal and uv index lists have the same layout.
// Nothing forces the indices to fit the tables (a count token may change
// after the faces were stored), so each record is checked before anything
// is derived from it: a face is usable when its count is at least 1, it
// lies inside the list, every index lies inside the point table, and where
// a normal (uv) index list is present, that list holds at the same place
// the same count with indices inside the normal (uv) table.  An unusable
// face keeps its number, gets the zero normal and centre, and adds nothing
// to the bounds.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"

struct rt_triangle;  // flat records: released with rt_free

// Tokens of rt_object_interface.  Array tokens work on geometry record 0;
// count tokens release the arrays they size when the count changes, so a
// mesh is filled counts first, then types, then arrays.
enum rt_object_token {
  RT_OBJECT_FLAGS = 175,               // int: render flags
  RT_OBJECT_N_FACES = 176,             // int
  RT_OBJECT_N_POINTS = 177,            // int
  RT_OBJECT_FACE_TYPE = 178,           // int: rt_face_type
  RT_OBJET_POINTS = 179,               // float[3 x point count]
  RT_OBJECT_FACES = 180,               // int array laid out by the face type
  RT_OBJET_NORM_POINTS = 181,          // float[3 x point count]: vertex normals
  RT_OBJECT_NORM_FACES = 182,          // float[3 x face count]: face normals
  RT_OBJECT_N_NORMALS = 183,           // int
  RT_OBJET_NORMALS = 184,              // float[3 x normal count]
  RT_OBJECT_NORMAL_TYPE = 185,         // int: rt_face_type
  RT_OBJECT_NORMAL_INDICES = 186,      // int array
  RT_OBJET_UV_POINTS = 187,            // float[2 x point count]
  RT_OBJECT_MATERIAL = 188,            // string: a material of the context
  RT_OBJECT_RECEIVE_SHADOWS = 189,     // float
  RT_OBJECT_CAST_SHADOWS = 190,        // float
  RT_OBJECT_STYLE = 191,               // int: style id; get -1 when none
  RT_OBJECT_MATRIX = 192,              // float[9]: texture transform matrix
  RT_OBJECT_TRANSLATION = 193,         // float[3]: texture transform origin
  RT_OBJECT_DATA = 194,                // data: the serialised object
  RT_OBJECT_SMOOTH = 195,              // int
  RT_OBJECT_N_UVS = 196,               // int
  RT_OBJET_UVS = 197,                  // float[2 x uv count]
  RT_OBJECT_UV_TYPE = 198,             // int: rt_face_type
  RT_OBJECT_UV_INDICES = 199,          // int array
  RT_OBJECT_ID = 200,                  // int*: always reads, set or get
  RT_OBJECT_FACES_LENGTH = 201,        // read only
  RT_OBJECT_NORMAL_INDICES_LENGTH = 202,
  RT_OBJECT_UV_INDICES_LENGTH = 203,
  RT_OBJECT_CONTENTS = 204,            // read only: rt_object_contents bits
  RT_OBJECT_USER = 205,                // u32
  RT_OBJECT_BOUNDS = 206,              // read only: float[6], brought up to date
  RT_OBJECT_FIRST_FACE = 207,          // read only
  RT_OBJECT_LAST_FACE = 208,           // read only: first + count - 1
};

// Layouts of a face (or index) list as given to the list tokens.
enum rt_face_type {
  RT_FACES_COUNTED = 1,    // each face a count n then n indices
  RT_FACES_TRIANGLES = 2,  // 3 indices per face
  RT_FACES_QUADS = 3,      // 4 indices per face
};

// Bits of RT_OBJECT_CONTENTS: which arrays of geometry record 0 exist.
enum rt_object_contents {
  RT_HAS_POINTS = 0x1,
  RT_HAS_VERTEX_NORMALS = 0x2,
  RT_HAS_POINT_VECTORS = 0x4,
  RT_HAS_POINT_UVS = 0x8,
  RT_HAS_LIGHT_FACTORS = 0x10,
  RT_HAS_FACES = 0x20,
  RT_HAS_FACE_CENTRES = 0x40,
  RT_HAS_FACE_NORMALS = 0x80,
  RT_HAS_NORMALS = 0x100,
  RT_HAS_NORMAL_INDICES = 0x200,
  RT_HAS_UVS = 0x400,
  RT_HAS_UV_INDICES = 0x800,
};

// Flags of a geometry record: what must be computed again.  Every bit is
// set at creation and whenever a count or list changes.
enum rt_geometry_flag {
  RT_GEOMETRY_BOUNDS_STALE = 0x1,
  RT_GEOMETRY_NORMALS_STALE = 0x2,
  RT_GEOMETRY_CENTRES_STALE = 0x4,
  RT_GEOMETRY_UNCHECKED = 0x8,  // face_starts must be rebuilt
};

constexpr int RT_EDGE_INTS = 6;  // point a, point b, face 0, face 1, flags, base flags

struct rt_geometry {
  rt_context* context;
  int32_t two_sided;
  int32_t point_count;
  int32_t point_capacity;  // length of every per-point array, in points
  float* points;           // 3 per point
  uint8_t* point_marks;
  float* vertex_normals;  // 3 per point
  float* point_vectors;   // 3 per point; carried, never interpreted
  float* point_uvs;       // 2 per point
  float* light_factors;
  int32_t face_count;
  int32_t face_list_capacity;  // ints
  int32_t face_list_length;    // ints
  int32_t face_type;           // rt_face_type of the last list given
  int32_t* face_list;
  int32_t face_capacity;  // length of face_centres and face_normals, in faces
  float* face_centres;    // 3 per face
  float* face_normals;    // 3 per face
  int32_t facing_capacity;
  float* facing;
  int32_t normal_count;
  float* normals;  // 3 per entry
  int32_t normal_type;
  int32_t* normal_indices;
  int32_t normal_index_capacity;
  int32_t normal_index_length;
  int32_t uv_count;
  float* uvs;  // 2 per entry
  int32_t uv_type;
  int32_t* uv_indices;
  int32_t uv_index_capacity;
  int32_t uv_index_length;
  int32_t edge_count;
  int32_t* edges;  // RT_EDGE_INTS per edge
  int32_t triangle_count;
  int32_t first_face_number;  // in the object's combined numbering
  uint32_t flags;             // rt_geometry_flag
  // Where each face starts in the face list, or -1 for an unusable face;
  // face_count entries, valid while RT_GEOMETRY_UNCHECKED is clear.
  int32_t* face_starts;
};

// A grid entry: a triangle and the box of its part inside the cell.
struct rt_grid_entry {
  int32_t triangle;
  float box[6];
  rt_grid_entry* next;
};

// What the grid walk reads of one listed triangle, packed so that one test
// touches one record: the plane and the corners' two coordinates across
// the projection axis (p, q).  Filled by the grid builder from the
// object's triangles.
struct rt_grid_triangle {
  float normal[3];
  float plane_offset;
  float corner[3][2];  // p0, p1, p2 at (p, q)
  int32_t triangle;    // index into the object's triangles
  int16_t p, q;
};

// The uniform grid over an object's triangles; cell (ix, iy, iz) is at
// ix + nx * (iz + nz * iy).
struct rt_grid {
  rt_grid_entry** cells;  // nx * ny * nz entry lists
  float cell_size[3];
  int32_t nx, ny, nz;
  float bounds[6];
  float epsilon[3];
  float mean_epsilon;
  // RT_CELL_TOLERANCE_SHARE of the object's largest extent, and the
  // widening of each entry's box on every side.
  float walk_tolerance;
  float entry_margin;
  // Owned by the grid and freed with it.  Every entry of the lists lies in
  // the one block `entries`.  The walk reads the same lists flat: cell c's
  // triangles, in list order, are the records walk_triangles[cell_records[k]]
  // for k from cell_starts[c] up to cell_starts[c + 1].  The records are
  // laid out in the order the flat lists first name their triangles, so
  // that a cell's triangles lie together.
  rt_grid_entry* entries;
  int64_t entry_count;
  int64_t* cell_starts;  // nx * ny * nz + 1
  int32_t* cell_records;
  rt_grid_triangle* walk_triangles;
  int32_t walk_count;
};

constexpr int RT_GEOMETRY_COUNT = 4;  // geometry records of an object

struct rt_object {
  rt_object* next;
  rt_context* context;
  uint32_t user_word;
  int32_t id;
  int32_t render_flags;  // bit 0x1 back, 0x2 front: drawn at all only with one
  int32_t excluded;      // non-zero: out of the scene and of change marking
  rt_material* material;
  rt_style* style;
  rt_geometry geometry[RT_GEOMETRY_COUNT];
  rt_material* range_materials[RT_GEOMETRY_COUNT];  // of each record's faces
  rt_material* private_materials[RT_GEOMETRY_COUNT];  // owned, in no list
  int32_t triangle_total;
  float stroke_width_unit;
  int32_t smooth;
  int32_t uv_option;
  float bounds[6];  // min x, y, z, max x, y, z over the points faces use
  float size[3];
  float largest_extent;
  float ray_epsilon;  // length of size / 100000
  int32_t first_face_number;  // in the scene-wide numbering
  int32_t face_number_count;
  float shadow_cast_factor;
  float shadow_receive_factor;
  int32_t triangle_count;
  rt_triangle* triangles;
  int32_t triangle_capacity;
  rt_grid* grid;
  rt_frame* texture_transform;  // owned
  uint32_t flags;               // rt_object_flag (scene.h)
};

RT_BEGIN_C

// Token interface: (object, token, value, ..., RT_END).  Sets without
// RT_GET, gets with it; a float is passed as a double and read through a
// float pointer; arrays by pointer both ways.  RT_OBJECT_ID reads into the
// pointer given whether or not RT_GET is set; a set of another read-only
// token takes no value from the list and does nothing.  0, or -1 at the
// first failing token, with the reason in the context's message: an array
// before its count, an unknown list type, a null array, a list whose counts
// are negative or whose length passes the int range, memory refused (the
// object keeps what it had), or an unknown token.
RT_API int rt_object_interface(rt_object* object, ...);

// A zeroed object of the context (not linked): render flags 2, flags and
// every geometry record's flags all ones, four private materials, an
// identity texture transform; null when memory runs out.
RT_API rt_object* rt_new_object(rt_context* context);
RT_API rt_object* rt_find_object(rt_context* context, int id);
// rt_find_object, else a new object of that id at the head of the list.
RT_API rt_object* rt_get_object(rt_context* context, int id);
// Unlinks the object (when a context is given) and frees it; null: nothing.
RT_API void rt_delete_object(rt_context* context, rt_object** object);
// Frees the grid, triangles, geometry arrays, private materials, texture
// transform and the object without unlinking it; nulls the pointer.
RT_API void rt_free_object(rt_object** object);
// Frees every entry, the cells and the grid; nulls the pointer.
RT_API void rt_free_grid(rt_grid** grid);

// Release arrays of a record and zero the counts that size them; each sets
// the record's flags to all ones.  rt_clear_geometry does all four.
RT_API void rt_clear_points(rt_geometry* geometry);
RT_API void rt_clear_faces(rt_geometry* geometry);
RT_API void rt_clear_normals(rt_geometry* geometry);
RT_API void rt_clear_uvs(rt_geometry* geometry);
RT_API void rt_clear_geometry(rt_geometry* geometry);

// Rebuilds face_starts when RT_GEOMETRY_UNCHECKED is set (see the top of
// this file); answers the number of usable faces, or -1 when memory ran
// out (the bit stays set).
RT_API int rt_check_faces(rt_geometry* geometry);
// Unit Newell normal per face (zero when shorter than 1e-6 or unusable),
// when RT_GEOMETRY_NORMALS_STALE is set; allocates the per-face arrays.
RT_API void rt_update_face_normals(rt_geometry* geometry);
// Mean of each face's points (zero when unusable), when
// RT_GEOMETRY_CENTRES_STALE is set.
RT_API void rt_update_face_centres(rt_geometry* geometry);
// Bounds, size, largest extent and ray epsilon over the points that usable
// faces of the four records use, when a record or the object is stale; an
// object whose faces use no point keeps its old values and stays stale.
RT_API void rt_update_object_bounds(rt_object* object);
// The box of the objects that are not excluded, with its centre, size and
// diagonal, when the context's RT_SCENE_BOUNDS_STALE bit is set.
RT_API void rt_update_scene_bounds(rt_context* context);
// excluded = 1 when record 0 has no points or no faces, else 0.
RT_API void rt_check_object_empty(rt_object* object);
// The material of a face in the object's combined numbering: the range
// material of the record holding it, else the object's material.
RT_API rt_material* rt_face_material(rt_object* object, int face_number);

RT_END_C
