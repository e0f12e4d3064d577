// Chunked cell lists whose cells never move.
#include <cassert>
#include <cstddef>
#include <cstring>

#include "geokern/containers.h"
#include "geokern/memory.h"

namespace {

// Cells start after the head, kept at pointer alignment.
constexpr size_t kHeadBytes = (sizeof(LIST) + alignof(std::max_align_t) - 1) &
                              ~(alignof(std::max_align_t) - 1);

char* cellsOf(LIST* chunk) { return reinterpret_cast<char*>(chunk) + kHeadBytes; }

// Alloc hands back zeroed memory, so a new chunk starts with no used cells and a null next, and
// its cells read as zero until written.
LIST* newChunk(int cellSize, int perChunk) {
  return static_cast<LIST*>(Alloc(1, int(kHeadBytes) + cellSize * perChunk));
}

}  // namespace

LIST* listNew(int cellSize, int perChunk) {
  assert(cellSize > 0 && perChunk > 0);
  LIST* list = newChunk(cellSize, perChunk);
  list->perChunk = perChunk;
  list->cellSize = cellSize;
  // The head is its own last chunk until it fills. Only the head carries valid perChunk, cellSize,
  // last and extraChunks, so other functions must be given the head.
  list->last = list;
  return list;
}

void listFree(LIST* list) {
  while (list) {
    // Read before Free, since the link lives inside the block being released.
    LIST* next = list->next;
    Free(list);
    list = next;
  }
}

intptr_t listGetFirst(LIST* list) { return list->user; }

void listSetFirst(LIST* list, intptr_t value) { list->user = value; }

void* listAddCell(LIST* list) {
  LIST* last = list->last;
  if (last->used == list->perChunk) {
    LIST* chunk = newChunk(list->cellSize, list->perChunk);
    last->next = chunk;
    list->last = chunk;
    ++list->extraChunks;
    last = chunk;
  }
  return cellsOf(last) + size_t(last->used++) * size_t(list->cellSize);
}

int listGetNumOfCells(LIST* list) {
  // Every chunk before the last is full: with perChunk 10, two extra chunks and 3 cells used in
  // the last, the count is 2 * 10 + 3 = 23.
  return list->extraChunks * list->perChunk + list->last->used;
}

void listTraversal(LIST* list, void (*fn)(void*, void*), void* user) {
  // used and next are read again after each call, so cells that fn appends are visited too.
  for (LIST* chunk = list; chunk; chunk = chunk->next)
    for (int i = 0; i < chunk->used; ++i) fn(cellsOf(chunk) + size_t(i) * size_t(list->cellSize), user);
}

bool listExist(LIST* list, bool (*fn)(void*, void*), void* user) {
  for (LIST* chunk = list; chunk; chunk = chunk->next)
    for (int i = 0; i < chunk->used; ++i)
      if (fn(cellsOf(chunk) + size_t(i) * size_t(list->cellSize), user)) return true;
  return false;
}
