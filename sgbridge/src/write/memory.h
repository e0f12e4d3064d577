// Allocation of the writer's blocks, with a failure hook for tests.
#pragma once

#include <cstddef>

void* SgAlloc(size_t size);
void* SgRealloc(void* block, size_t size);
void SgFree(void* block);
// Large blocks that grow: pages mapped for the block alone and advised onto
// huge pages, grown by remapping, so that growing never copies and a page is
// faulted in once.  Each call counts as an allocation for the failure hook;
// null without memory (the old block then stays as it was).  The caller
// passes the sizes back.
void* SgMapBlock(size_t size);
void* SgRemapBlock(void* block, size_t oldSize, size_t size);
void SgUnmapBlock(void* block, size_t size);
// A copy of text (null for null text or no memory).
char* SgCopyString(const char* text);

// Tests: the n-th allocation from now fails (and every one after it while
// `sticky`); 0 turns the failures off.  Returns the number of allocations
// made since the last call.
long SetAllocationFailure(long n, bool sticky = false);
