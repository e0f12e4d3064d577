// Pointer arrays: bare null-terminated arrays of pointers (ARRAY).
//
// An array of n entries is a block allocated with Alloc/Realloc whose first
// n + 1 pointers are the entries and a null; Free releases it.  The null
// pointer is the empty array and no function leaves an allocated array of
// zero entries behind.  The functions that grow an array leave spare room
// past the terminator, doubling it when full, and shrink it when less than
// a quarter is used, so appending n entries one at a time costs amortised
// constant time each; callers read the entries directly and never rely on
// the room.  Entries are compared by identity.  An array belongs to the
// garbage set that was current when it was last moved by a resize: code that
// keeps one beyond a tool run suspends tracking around every change.  Out of
// memory takes the fatal-error path; nothing here reports an error.
#pragma once

#include "geokern/export.h"
#include "geokern/types.h"

GEOKERN_BEGIN_C

// The array itself, as a pointer to its first entry.
GEOKERN_API void** arrayHead(ARRAY a);
// Entries before the terminator; 0 for null.
GEOKERN_API int arraySize(ARRAY a);

// The functions that may move the array return the array to use from then on;
// the caller stores it back.

// Appends e (no duplicate check), growing the room when it is full.  e
// null: a unchanged.  a null: a new array of one entry.
GEOKERN_API ARRAY arrayAddEntry(ARRAY a, void* e);
// Removes the first entry equal to e (nothing when absent), shifting the
// later entries down; releases the array and returns null when no entry is
// left.  a null: null.
GEOKERN_API ARRAY arraySubEntry(ARRAY a, void* e);
// Appends every entry of b, repeats kept.  b null: a.  a null: a copy of b.
// b may be a itself.
GEOKERN_API ARRAY arrayAddArray(ARRAY a, ARRAY b);
// Removes one occurrence of each entry of b, in b's order.  b null: a.
// a null: null.  b may be a itself (the result is then null).
GEOKERN_API ARRAY arraySubArray(ARRAY a, ARRAY b);

// A new array of the entries of a, in order and with repeats, that do not
// occur in b; null when none.  b null: a copy of a.  a is left unchanged.
GEOKERN_API ARRAY arrayDiff(ARRAY a, ARRAY b);
// Index of the first entry equal to e; -1 when absent or a or e is null.
GEOKERN_API int arrayGetIndex(ARRAY a, void* e);
// True when e occurs in a; false when a or e is null.
GEOKERN_API bool arrayIsInArray(ARRAY a, void* e);
// A new array with the same entries; null for null.
GEOKERN_API ARRAY arrayCopy(ARRAY a);
// True when each array's entries all occur in the other (order and repeats
// ignored); two null arrays are equal.  Allocates temporarily.
GEOKERN_API bool arrayEqual(ARRAY a, ARRAY b);
// Reverses the entries in place; null: nothing.
GEOKERN_API void arrayReverse(ARRAY a);
// A new array of the n pointers of items; null when n <= 0.
GEOKERN_API ARRAY ListToArray(int n, void** items);
// Free of every entry, then of the array; null: nothing.
GEOKERN_API void arrayFreeArray(ARRAY a);
// fn(entry) on each entry in order; null: nothing.
GEOKERN_API void arrayFunc(ARRAY a, void (*fn)(void* entry));

GEOKERN_END_C
