// Kernel-internal helpers over the allocator.
#pragma once

#include <cstddef>

namespace geokern {

// The block grown (Realloc) so that it holds at least `bytes`, doubling its
// usable size when it has to grow: arrays that gain one element at a time
// cost amortised constant time per element.  Null grows like Realloc(null).
// The bytes past those asked for are not cleared.
void* growBlock(void* block, size_t bytes);

// The size of a huge page.  A block that large tables or pools are walked
// through takes one page fault and one TLB entry per huge page instead of
// one per 4 KiB page when it is backed by them.
constexpr size_t kHugePageBytes = size_t(2) << 20;

// Advises the huge-page-aligned inside of the block onto huge pages.  Only
// a hint: where the system refuses it the pages stay small.
void adviseHugePages(void* block, size_t bytes);

}  // namespace geokern
