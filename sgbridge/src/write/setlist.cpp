// Set lists.  A pending block is one allocation: its header, then its set
// counts, then its items packed without gaps.  MakeGlobalList fills the
// per-set tables and, when asked, moves the pending items into one array in
// set order; later joins only copy the sets added since.
#include "write/setlist.h"

#include <cstring>
#include <new>

#include "write/memory.h"
#include "write/report.h"

struct PendingBlock {
  PendingBlock* next;
  int* counts;
  int64_t sets;
  unsigned char* items;
};

namespace {

// Grows the count and pointer tables to hold want entries.
bool growTables(ArrayList* list, int64_t want) {
  if (want <= list->tableCapacity) return true;
  int64_t capacity = list->tableCapacity ? list->tableCapacity : 8;
  while (capacity < want) capacity *= 2;
  int* counts = static_cast<int*>(SgRealloc(list->counts, static_cast<size_t>(capacity) * sizeof(int)));
  if (!counts) return ReportError(kErrNoMemory, "MakeGlobalList", "Array number list", 0);
  list->counts = counts;
  void** pointers = static_cast<void**>(SgRealloc(list->pointers, static_cast<size_t>(capacity) * sizeof(void*)));
  if (!pointers) return ReportError(kErrNoMemory, "MakeGlobalList", "Array pointer list", 0);
  list->pointers = pointers;
  list->tableCapacity = capacity;
  return true;
}

// The first join takes the items' own size, most lists joining once, when
// all their items are in; a later join doubles, so that joins after every
// few sets still copy each item a bounded number of times.
bool growArray(ArrayList* list, int64_t want) {
  if (want <= list->arrayCapacity) return true;
  int64_t capacity = list->arrayCapacity ? list->arrayCapacity : want;
  while (capacity < want) capacity *= 2;
  void* array = SgRealloc(list->array, static_cast<size_t>(capacity * list->itemSize));
  if (!array) return ReportError(kErrNoMemory, "MakeGlobalList", "Array list", 0);
  list->array = static_cast<unsigned char*>(array);
  list->arrayCapacity = capacity;
  return true;
}

void freeBlocks(PendingBlock* b) {
  while (b) {
    PendingBlock* next = b->next;
    SgFree(b);
    b = next;
  }
}

// Appends sets with the given source stride (bytes between items).
int insertSets(ArrayList* list, int n, const int* counts, const void* items, int64_t stride) {
  if (n <= 0) return 1;
  int64_t total = 0;
  for (int i = 0; i < n; ++i) {
    if (counts[i] < 0) return ReportError(kErrWrongValue, "InsertArraySet", "negative count", 0);
    total += counts[i];
  }
  if (total == 0) return 1;
  if (!items) return ReportError(kErrWrongValue, "InsertArraySet", "Array", 0);
  const size_t header = sizeof(PendingBlock);
  const size_t countBytes = static_cast<size_t>(n) * sizeof(int);
  const size_t itemOffset = (header + countBytes + alignof(double) - 1) / alignof(double) * alignof(double);
  const size_t itemBytes = static_cast<size_t>(total * list->itemSize);
  auto* block = static_cast<PendingBlock*>(SgAlloc(itemOffset + itemBytes));
  if (!block) return ReportError(kErrNoMemory, "InsertArraySet", "Array", 0);
  auto* base = reinterpret_cast<unsigned char*>(block);
  block->next = nullptr;
  block->counts = reinterpret_cast<int*>(base + header);
  block->sets = n;
  block->items = base + itemOffset;
  std::memcpy(block->counts, counts, countBytes);
  const auto* src = static_cast<const unsigned char*>(items);
  if (stride == list->itemSize) {
    std::memcpy(block->items, src, itemBytes);
  } else {
    for (int64_t i = 0; i < total; ++i)
      std::memcpy(block->items + i * list->itemSize, src + i * stride, static_cast<size_t>(list->itemSize));
  }
  if (list->last) list->last->next = block;
  else list->first = block;
  list->last = block;
  list->pendingSets += n;
  list->pendingItems += total;
  return 1;
}

}  // namespace

ArrayList* CreateArrayList(int itemSize, int gap) {
  void* memory = SgAlloc(sizeof(ArrayList));
  if (!memory) {
    ReportError(kErrNoMemory, "CreateArrayList", "Array list", 0);
    return nullptr;
  }
  auto* list = new (memory) ArrayList;
  list->itemSize = itemSize;
  list->gap = gap;
  return list;
}

void DestroyArrayList(ArrayList* list) {
  if (!list) {
    ReportError(kErrUnexpected, "DestroyArrayList", "Array list not defined", 0);
    return;
  }
  freeBlocks(list->first);
  SgFree(list->counts);
  SgFree(list->pointers);
  SgFree(list->array);
  SgFree(list);
}

int InsertArraySet(ArrayList* list, int n, const int* counts, const void* items) {
  if (!list) return ReportError(kErrUnexpected, "InsertArraySet", "Array not defined", 0);
  return insertSets(list, n, counts, items, list->itemSize + list->gap);
}

int InsertOneSet(ArrayList* list, int n, const void* items) { return InsertArraySet(list, 1, &n, items); }

int64_t MakeGlobalList(ArrayList* list, int consolidate) {
  if (!list) return ReportError(kErrUnexpected, "MakeGlobalList", "Array list not defined", 0);
  const int64_t total = list->sets + list->pendingSets;
  if (!growTables(list, total)) return 0;
  int64_t at = list->sets;
  for (PendingBlock* b = list->first; b; b = b->next) {
    unsigned char* item = b->items;
    for (int64_t i = 0; i < b->sets; ++i, ++at) {
      list->counts[at] = b->counts[i];
      list->pointers[at] = item;
      item += b->counts[i] * list->itemSize;
    }
  }
  if (!consolidate || !list->first) return total;
  if (!growArray(list, list->items + list->pendingItems)) return 0;
  unsigned char* item = list->array;
  for (int64_t s = 0; s < list->sets; ++s) {
    list->pointers[s] = item;
    item += list->counts[s] * list->itemSize;
  }
  // Each block is freed once copied: the join never holds the pending
  // items twice over.
  int64_t s = list->sets;
  for (PendingBlock* b = list->first; b;) {
    for (int64_t i = 0; i < b->sets; ++i, ++s) {
      const size_t bytes = static_cast<size_t>(list->counts[s] * list->itemSize);
      if (bytes) std::memcpy(item, list->pointers[s], bytes);
      list->pointers[s] = item;
      item += bytes;
    }
    PendingBlock* next = b->next;
    SgFree(b);
    b = next;
  }
  list->first = list->last = nullptr;
  list->sets = total;
  list->pendingSets = 0;
  list->items += list->pendingItems;
  list->pendingItems = 0;
  return total;
}

int64_t GetGlobalList(ArrayList* list, int consolidate, int** counts, void*** pointers) {
  const int64_t sets = MakeGlobalList(list, consolidate);
  if (sets) {
    if (counts) *counts = list->counts;
    if (pointers) *pointers = list->pointers;
  }
  return sets;
}

int64_t CountArrayItems(const ArrayList* list) { return list ? list->items + list->pendingItems : 0; }

int64_t CountArraySets(const ArrayList* list) { return list ? list->sets + list->pendingSets : 0; }

void ForEachItem(const ArrayList* list, void (*visit)(void* item)) {
  if (!list) return;
  for (int64_t i = 0; i < list->items; ++i) visit(list->array + i * list->itemSize);
  for (const PendingBlock* b = list->first; b; b = b->next) {
    int64_t total = 0;
    for (int64_t s = 0; s < b->sets; ++s) total += b->counts[s];
    for (int64_t i = 0; i < total; ++i) visit(b->items + i * list->itemSize);
  }
}

int MoveArraySets(ArrayList* dst, ArrayList* src) {
  if (!dst || !src) return ReportError(kErrUnexpected, "MoveArraySets", "Array list not defined", 0);
  if (dst->itemSize != src->itemSize) return ReportError(kErrWrongValue, "MoveArraySets", "item size", 0);
  // The consolidated sets of src come before its pending ones (their tables
  // are valid since they were joined): insert them first as a block of their
  // own, then link the pending chain after it.
  if (src->sets > 0) {
    if (src->sets > INT32_MAX) return ReportError(kErrWrongValue, "MoveArraySets", "set count", 0);
    if (!insertSets(dst, static_cast<int>(src->sets), src->counts, src->array, src->itemSize)) return 0;
  }
  if (src->first) {
    if (dst->last) dst->last->next = src->first;
    else dst->first = src->first;
    dst->last = src->last;
    dst->pendingSets += src->pendingSets;
    dst->pendingItems += src->pendingItems;
    src->first = src->last = nullptr;
  }
  DestroyArrayList(src);
  return 1;
}
