// Kernel-internal helpers over the allocator.
#pragma once

#include <cstddef>

namespace geokern {

// The block grown (Realloc) so that it holds at least `bytes`, doubling its
// usable size when it has to grow: arrays that gain one element at a time
// cost amortised constant time per element.  Null grows like Realloc(null).
// The bytes past those asked for are not cleared.
void* growBlock(void* block, size_t bytes);

}  // namespace geokern
