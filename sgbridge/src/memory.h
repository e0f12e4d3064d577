// Allocation of the writer's blocks, with a failure hook for tests.
#pragma once

#include <cstddef>

void* SgAlloc(size_t size);
void* SgRealloc(void* block, size_t size);
void SgFree(void* block);
// A copy of text (null for null text or no memory).
char* SgCopyString(const char* text);

// Tests: the n-th allocation from now fails (and every one after it while
// `sticky`); 0 turns the failures off.  Returns the number of allocations
// made since the last call.
long SetAllocationFailure(long n, bool sticky = false);
