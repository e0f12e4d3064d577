// Fragments: surface crossings of one pixel sample kept for shading or
// compositing later, drawn from a pool by index and linked front to back
// into one list per sample (next = -1 ends a list).  A pool grows by its
// growth step and never shrinks until it is reset (the items stay) or
// freed; released chains are handed out again first.
#pragma once

#include <cstdint>

#include "kyrelrender/context.h"

struct rt_fragment {
  int32_t next;  // index of the next fragment of the list, -1 at its end
  float depth;
  float colour[4];        // r, g, b, a when shaded before insertion
  float transparency[3];  // 0, 0, 0: opaque
  rt_object* object;
  int32_t face_index;
  float hit_point[3];
  float normal[3];  // shading normal at insertion
  float u, v;
};

struct rt_fragment_pool {
  rt_fragment* items;  // capacity entries
  int32_t free_count;  // entries of free_list in use
  int32_t count;       // items handed out so far (high-water mark)
  int32_t growth;      // items added when full: min(initial capacity, RT_FRAGMENT_GROWTH_MAX)
  int32_t capacity;
  int32_t free_capacity;
  int32_t* free_list;  // indices of released items
};

constexpr int32_t RT_FRAGMENT_GROWTH_MAX = 50000;

struct rt_shading_record;

RT_BEGIN_C

// A pool of capacity zeroed items (none for 0 or less); growth =
// min(capacity, RT_FRAGMENT_GROWTH_MAX).  0, or -1 when memory runs out:
// the pool is then empty with growth 0.
RT_API int rt_fragment_pool_init(rt_fragment_pool* pool, int capacity);
// Frees the items and the free list; every field 0.
RT_API void rt_fragment_pool_free(rt_fragment_pool* pool);
// Forgets every fragment handed out (count, free list); the items stay.
RT_API void rt_fragment_pool_reset(rt_fragment_pool* pool);
// The index of a fragment whose next is -1 (its other fields are whatever
// they were): the last released one, else the next unused item, the items
// grown by the growth step when all are used.  -1, with the pool
// unchanged, when the pool cannot grow: growth 0 (a pool made with capacity
// 0), a capacity past the int range, or memory refused.  A caller keeps its
// list as it was on -1.
RT_API int rt_fragment_alloc(rt_fragment_pool* pool);
// Appends every fragment of the chain from index to the free list (grown by
// the growth step when full).  The walk stops at an index outside the
// handed-out items and after `count` steps, so a broken chain cannot loop.
// 0, or -1 when the free list could not grow: the rest of the chain is then
// reclaimed only by a reset.
RT_API int rt_fragment_release_chain(rt_fragment_pool* pool, int index);

// Lists, front to back.  A walk stops at an index outside the handed-out
// items and after `count` steps.
//
// Inserts a fragment of the record's shaded sample (depth, result colour,
// transparency copy, object, face, hit point, normal, surface u, v) into
// the list from head (below 0: empty) after every fragment nearer than it
// and, when it is not nearer than the head, after the head.  The new head,
// or -1 with the list unchanged when the pool cannot grow.
RT_API int rt_fragment_insert(rt_fragment_pool* pool, int head, const rt_shading_record* record);
// The same, but an opaque fragment (transparency exactly 0, 0, 0) ends the
// list: what lay behind it stays in the pool until a reset.
RT_API int rt_fragment_insert_opaque(rt_fragment_pool* pool, int head, const rt_shading_record* record);
// 1 when a point at depth z still shows through the fragments at or in
// front of it (some channel of the product of their transparencies above
// 0), else 0.
RT_API int rt_fragment_visible(const rt_fragment_pool* pool, float z, int head);
// Composites the fragments' shaded colours front to back into C (r, g, b,
// and the first fragment's alpha) and the transmittance T (r, g, b; T[3]
// stays 1): 0 for an empty list (C and T untouched), 2 when an opaque
// fragment was reached (the rest is hidden), else 1.
RT_API int rt_fragment_composite(const rt_fragment_pool* pool, int head, float C[4], float T[4]);

RT_END_C
