// The fragment pool: items handed out by index, released chains kept on a
// free list and handed out first.  Sizes are computed in 64 bits so that a
// growth past the int range is refused instead of wrapping.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "kyrelrender/fragment.h"

namespace {

// count + growth entries of T in *block, or false with the block kept.
template <class T>
bool grow(T*& block, int32_t& count, int32_t growth) {
  const int64_t wanted = int64_t(count) + growth;
  if (growth <= 0 || wanted > INT_MAX) return false;
  auto* bigger = static_cast<T*>(rt_realloc(block, size_t(wanted) * sizeof(T)));
  if (!bigger) return false;
  block = bigger;
  count = int32_t(wanted);
  return true;
}

}  // namespace

int rt_fragment_pool_init(rt_fragment_pool* pool, int capacity) {
  *pool = rt_fragment_pool{};
  if (capacity <= 0) return 0;
  pool->items = static_cast<rt_fragment*>(rt_calloc(size_t(capacity), sizeof(rt_fragment)));
  if (!pool->items) return -1;
  pool->capacity = capacity;
  pool->growth = std::min(capacity, RT_FRAGMENT_GROWTH_MAX);
  return 0;
}

void rt_fragment_pool_free(rt_fragment_pool* pool) {
  rt_free(pool->free_list);
  rt_free(pool->items);
  *pool = rt_fragment_pool{};
}

void rt_fragment_pool_reset(rt_fragment_pool* pool) {
  rt_free(pool->free_list);
  pool->free_list = nullptr;
  pool->count = pool->free_count = pool->free_capacity = 0;
}

int rt_fragment_alloc(rt_fragment_pool* pool) {
  int index;
  if (pool->free_count > 0) {
    index = pool->free_list[--pool->free_count];
  } else {
    if (pool->count == pool->capacity && !grow(pool->items, pool->capacity, pool->growth)) return -1;
    index = pool->count++;
  }
  pool->items[index].next = -1;
  return index;
}

int rt_fragment_release_chain(rt_fragment_pool* pool, int index) {
  for (int steps = 0; index >= 0 && index < pool->count && steps < pool->count; ++steps) {
    if (pool->free_count == pool->free_capacity && !grow(pool->free_list, pool->free_capacity, pool->growth))
      return -1;
    pool->free_list[pool->free_count++] = index;
    index = pool->items[index].next;
  }
  return 0;
}
