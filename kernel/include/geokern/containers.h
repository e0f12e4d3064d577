// Cell lists, sorted sets, integer rings and n-ary trees.
#pragma once

#include <cstdint>

#include "geokern/export.h"

// A chunked cell list.  Every chunk starts with this head; the head chunk's
// copy holds the list-wide fields.  Cells follow the head, zero-filled, and
// never move for the list's whole life.
struct LIST {
  int used;         // cells in use in this chunk
  int perChunk;     // cells per chunk (head chunk)
  int cellSize;     // bytes per cell (head chunk)
  int extraChunks;  // chunks after the first (head chunk)
  intptr_t user;    // free word for the owner
  LIST* next;       // next chunk, null for the last
  LIST* last;       // last chunk (head chunk)
};

GEOKERN_BEGIN_C

// A list with one empty chunk of perChunk cells of cellSize bytes (both > 0).
GEOKERN_API LIST* listNew(int cellSize, int perChunk);
// Releases every chunk with Free.
GEOKERN_API void listFree(LIST* list);
GEOKERN_API intptr_t listGetFirst(LIST* list);
GEOKERN_API void listSetFirst(LIST* list, intptr_t value);
// The next free cell, all zero; appends a chunk when the last one is full.
GEOKERN_API void* listAddCell(LIST* list);
GEOKERN_API int listGetNumOfCells(LIST* list);
// fn(cell, user) on every used cell in allocation order.
GEOKERN_API void listTraversal(LIST* list, void (*fn)(void* cell, void* user), void* user);
// True at the first cell for which fn(cell, user) is true.
GEOKERN_API bool listExist(LIST* list, bool (*fn)(void* cell, void* user), void* user);

GEOKERN_END_C
