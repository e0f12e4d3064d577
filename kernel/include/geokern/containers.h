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

// ---------------------------------------------------------------------------
// Sorted sets.  Elements are copied into cells of a LIST (they never move);
// only the array of pairs is kept sorted, so an insertion moves one pair per
// later element.  Everything is allocated with Alloc.

// Negative, 0 or positive as the stored element sorts before, equal to or
// after the probe.
typedef int (*DICHO_COMPARE)(const void* stored, const void* probe);

struct DICHO_PAIR {
  void* cell;  // the stored copy
  int index;   // insertion ordinal: 0, 1, 2 ...
};

struct DICHO {
  int elementSize;        // bytes per element
  int step;               // growth step of pairs; cells per chunk of cells
  int count;              // elements stored
  DICHO_PAIR* pairs;      // sorted by element
  LIST* cells;            // the element copies
  DICHO_COMPARE compare;
};

// ---------------------------------------------------------------------------
// Integer rings for breadth-first walks.  The owner never holds more than
// capacity values at once: one more makes the ring look empty (debug builds
// assert).  Allocated with Alloc.

struct FIFO {
  int* slots;    // capacity + 1 slots
  int* marksA;   // capacity + 1 zeroed ints for the owner
  int* marksB;   // capacity + 1 zeroed ints for the owner
  int capacity;
  int read;      // index of the next value to read
  int write;     // index of the next slot to write
};

// ---------------------------------------------------------------------------
// N-ary trees of fixed-size elements with a cursor, for the host.  The tree,
// its nodes and its elements are untracked (AllocSafe/FreeSafe): they outlive
// the tool that made them.  Element blocks are zero-filled when made.

struct TREE_NODE {
  TREE_NODE* nextBrother;
  TREE_NODE* previousBrother;
  TREE_NODE* firstSon;
  TREE_NODE* father;
  int depth;      // the root is at depth 0
  void* element;
};

// Called with each element just before it is released; may be null.
typedef void (*TREE_FREE)(void* element);
// True when candidate goes before stored among brothers.
typedef bool (*TREE_BEFORE)(void* stored, void* candidate);

struct TREE {
  int elementSize;
  int nodesCreated;        // incremented for each node made
  int maxDepth;            // depth of the deepest node
  TREE_FREE freeCallback;
  TREE_NODE* current;      // the cursor
  TREE_NODE* lastCreated;  // the node made last; null once it is deleted
  TREE_NODE* root;         // null once the root is deleted
};

// Descent predicate of treeUnfold: true to enter the cursor node's sons.
typedef bool (*TREE_DESCEND)(TREE* tree, intptr_t user);

GEOKERN_BEGIN_C

// An empty set; step (> 0) is the growth step of the pairs and the cells per
// chunk of the element copies.
GEOKERN_API DICHO* dichoNew(int elementSize, int step, DICHO_COMPARE compare);
// The insertion ordinal of the stored element equal to element, or, when
// none is stored, of a new copy of it.
GEOKERN_API int dichoInsert(DICHO* set, const void* element);
// One new block (Alloc) of the count elements in insertion order (null when
// the set is empty); stores count and releases the set.
GEOKERN_API void* dichoClose(DICHO* set, int* count);

// A ring for up to capacity (>= 0) values.
GEOKERN_API FIFO* openFIFO(int capacity);
GEOKERN_API void writeFIFO(FIFO* fifo, int value);
// The oldest value; the ring must not be empty.
GEOKERN_API int readFIFO(FIFO* fifo);
GEOKERN_API bool isEmptyFIFO(FIFO* fifo);
GEOKERN_API void closeFIFO(FIFO* fifo);

// Cursor operations answer the element of the node reached, or null when the
// move is impossible (the cursor then stays).

// A tree with a root node (element size > 0); cursor and last created on it.
GEOKERN_API TREE* treeNew(int elementSize, TREE_FREE freeCallback);
// Deletes every node (callback on every element) and releases the tree.
GEOKERN_API void treeFree(TREE* tree);
// A new first son of the cursor node (earlier sons follow it); the cursor
// stays.  Returns the new element.
GEOKERN_API void* treeCreateSon(TREE* tree);
// A new first son of the cursor's father; the cursor moves to it.  Null at
// the root.
GEOKERN_API void* treeCreateBrother(TREE* tree);
// Deletes the cursor node and its subtree (callback on every element).  The
// cursor goes to the previous brother, else to the father, else (the root
// was deleted) becomes null and the tree is empty.
GEOKERN_API void treeDeleteElement(TREE* tree);

GEOKERN_API void* treeGoOnRoot(TREE* tree);
GEOKERN_API void* treeGoOnFather(TREE* tree);
GEOKERN_API void* treeGoOnFirstSon(TREE* tree);
GEOKERN_API void* treeGoOnNextBrother(TREE* tree);
GEOKERN_API void* treeGoOnPreviousBrother(TREE* tree);
// Null when the node made last has been deleted.
GEOKERN_API void* treeGoOnLastMakedElement(TREE* tree);
// Moves the cursor to the node whose element block is element (pre-order
// search from the root); null when none, the cursor then on the root.
GEOKERN_API void* treeGoOnElement(TREE* tree, void* element);

GEOKERN_API void* treeGetRoot(TREE* tree);
// Null at the root.
GEOKERN_API void* treeGetFather(TREE* tree);
GEOKERN_API void* treeGetCurrentElement(TREE* tree);
// The address of the cursor node's element field.
GEOKERN_API void** treeGetCurrentElementPtr(TREE* tree);
GEOKERN_API int treeGetElementDepth(TREE* tree);
GEOKERN_API int treeMaxDepth(TREE* tree);
GEOKERN_API int treeHaveSon(TREE* tree);
GEOKERN_API int treeHaveNextBrother(TREE* tree);
GEOKERN_API int treeHavePreviousBrother(TREE* tree);

// Descent predicate: true unless the cursor node is at depth; -1: always.
GEOKERN_API bool treeDepthMethod(TREE* tree, intptr_t depth);
// One pre-order step from the cursor: the first son when descend allows,
// else the next brother, else the next brother of the nearest father that
// has one.  Null when the walk is over (the cursor is then on the root).
GEOKERN_API void* treeUnfold(TREE* tree, TREE_DESCEND descend, intptr_t user);
// Recomputes the max depth by a full walk; the cursor stays.
GEOKERN_API void treeUpdateMaxDepth(TREE* tree);

// Moves the node of element just before its first brother b with
// before(b's element, element), or last; the cursor stays.
GEOKERN_API void treeSortElement(TREE* tree, void* element, TREE_BEFORE before);
// A new tree of the same shape and element bytes, every family ordered by
// before; its cursor is the copy of the old cursor.  The old tree is
// released without the free callback (the new one owns the elements).
GEOKERN_API TREE* treeSort(TREE* tree, TREE_BEFORE before);
// Copies the node of element and its subtree (element bytes) as a new son of
// the node of target, each copy ordered among its brothers.  target may lie
// in the copied subtree (the copy is of the subtree as it was).  False when
// either element is not in the tree.
GEOKERN_API bool treeCopyFamily(TREE* tree, void* element, void* target, TREE_BEFORE before);
// treeCopyFamily, then deletes the source subtree without the free callback
// (its element bytes live on in the copies); the cursor is left as
// treeDeleteElement leaves it on the source.  False, changing nothing, when
// either element is not in the tree or target lies in the moved subtree.
GEOKERN_API bool treeMoveFamily(TREE* tree, void* element, void* target, TREE_BEFORE before);

GEOKERN_END_C
