// Colour maps: entries (position, colour, mode) kept in ascending order of
// position, interpolated into a colour for a value.  Named maps live in the
// context's list; every texture owns a private one.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"

enum rt_colormap_token {
  RT_COLORMAP_NAME = 79,  // string; set: unique within the context
  RT_COLORMAP_USER_WORD = 80,
  RT_COLORMAP_DATA = 81,  // data: the serialised colour map
};

// Mode of the segment that starts at an entry.
enum rt_colormap_mode {
  RT_COLORMAP_LINEAR = 1,
  RT_COLORMAP_CONSTANT = 2,  // any other value interpolates linearly
};

constexpr int RT_COLORMAP_MAX_ENTRIES = 256;

// An entry as handed in and out.
struct rt_colormap_entry {
  float position;
  float red, green, blue, alpha;
};

struct rt_colormap {
  rt_colormap* next;
  rt_context* context;
  int32_t user_word;
  char name[RT_NAME_SIZE];
  int32_t count;
  int32_t capacity;  // room in the three arrays
  float* colours;    // red, green, blue, alpha per entry
  float* positions;
  int32_t* modes;
};

RT_BEGIN_C

// An empty map with room for 10 entries, named "Untitled<n>" from the
// module's colour-map counter; not linked.  Null (and a message) when memory
// runs out.
RT_API rt_colormap* rt_alloc_colormap(rt_context* context);
RT_API rt_colormap* rt_find_colormap(rt_context* context, const char* name);
// Linked at the head of the list and given a unique name.
RT_API rt_colormap* rt_new_colormap(rt_context* context, const char* name);
RT_API rt_colormap* rt_get_colormap(rt_context* context, const char* name);
RT_API void rt_free_colormap(rt_colormap** colormap);
// Unlinks the map when it is in the context's list (and clears the
// context's default colour map when it is that one), then frees it.
RT_API void rt_delete_colormap(rt_context* context, rt_colormap** colormap);
RT_API int rt_colormap_count(rt_colormap* colormap);
// Grows the three arrays to capacity; a smaller request, or one the
// allocator refuses, leaves them as they are.
RT_API void rt_colormap_reserve(rt_colormap* colormap, int capacity);
RT_API void rt_colormap_clear(rt_colormap* colormap);
// Appends the entry and sorts; the new entry's index after sorting, or -1
// (and a message) when the map holds 256 entries or memory runs out.
RT_API int rt_colormap_add_entry(rt_colormap* colormap, const rt_colormap_entry* entry, int mode);
// Replaces entry index and sorts; its new index, or -1 for an index outside
// the entries.
RT_API int rt_colormap_set_entry(rt_colormap* colormap, int index, const rt_colormap_entry* entry, int mode);
// Copies the entry and its mode into the outputs that are not null; an
// index outside the entries leaves them untouched.
RT_API void rt_colormap_get_entry(rt_colormap* colormap, int index, rt_colormap_entry* out, int* mode);
RT_API void rt_colormap_remove_entry(rt_colormap* colormap, int index);
// The entry nearest to position among those closer than tolerance (the
// earlier on ties), or -1.
RT_API int rt_colormap_find_nearest(rt_colormap* colormap, float position, float tolerance);
// An entry at position that leaves every colour of the map as it was; its
// index, or -1 (and a message) when the map is full or memory runs out.
RT_API int rt_colormap_insert_key(rt_colormap* colormap, float position);
// Copies the entries (not the name); nothing when either is null, and the
// target keeps its entries when memory runs out.
RT_API void rt_colormap_copy_entries(const rt_colormap* from, rt_colormap* to);
// The colour at value (taken modulo 1.00001): grey (x, x, x, 1) for an empty
// map; the first colour below the first entry and for a value that is not a
// number; the last at or beyond the last entry.
RT_API void rt_colormap_eval(const rt_colormap* colormap, float rgba[4], float value);
RT_API int rt_colormap_interface(rt_colormap* colormap, ...);

RT_END_C
