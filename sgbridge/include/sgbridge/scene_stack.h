// The thread Coin works on for an imported scene.
//
// Coin follows a chain of notifications (a ROUTE, an engine's output, a
// field connection, an interpolator's value feeding the next one's
// fraction) one call inside another as it reads, evaluates, traverses and
// frees a scene, so the stack a scene asks for grows with the links it
// holds, and a link takes some tens of bytes of the file at the least.  The
// scene's read, checks, traversal and release run on one stack, which
// is reserved in proportion to the scene's bytes (after any inflation):
// only the pages a deep chain touches cost memory.
#pragma once

#include <cstddef>
#include <functional>

#include "sgbridge/export.h"

namespace sgbridge {

// Stack the records the text and binary checks let nest
// (kMaxTextNesting levels) take in Coin's reading or releasing.
SGBRIDGE_API size_t sceneNestingStack();

// Stack reserved below the first link: the nesting and Coin's own calls
// below the first record.
SGBRIDGE_API size_t sceneStackBase();

// The most links a scene of sceneBytes bytes can write (a link takes some
// tens of bytes at the least): the bound for a scene no check counted.
SGBRIDGE_API size_t linksInBytes(size_t sceneBytes);

// The stack reserved for a scene whose chains hold at most links links:
// sceneStackBase() and room for each link.
SGBRIDGE_API size_t sceneStackBytes(size_t links);

// The records Coin's read may nest one inside another on the stack of
// sceneStackBytes(links): the kMaxTextNesting levels sceneNestingStack()
// holds, and past them as many as the links' room holds.  Coin's binary
// writer nests every routed or connected field's source inside the
// record it feeds, so a chain written in binary nests as deep as it is
// long, where its text is a flat list of ROUTEs.
SGBRIDGE_API int sceneRecordNesting(size_t links);

// Stack the read of a scene on the stack of sceneStackBytes(links) may
// take below the frame it starts from: all of it but the spare levels
// kept for Coin's calls below the first record.
SGBRIDGE_API size_t sceneReadingRoom(size_t links);

// Whether Coin may start work on the calling thread: its start-up, and the
// records it makes for a thread the first time the thread calls it, take
// their memory unchecked (a failed allocation there is a crash or a lock
// left held), so they go ahead only where many times that much is free.
SGBRIDGE_API bool roomForCoin();
// Whether the address space holds bytes more: a region that large can be
// mapped (and is unmapped at once, never touched).
SGBRIDGE_API bool addressSpaceHolds(size_t bytes);

// Runs body on a stack of sceneStackBytes(links) and returns when it
// ends: the calling thread switches to it (in sanitized builds a thread of
// its own runs there, waited for); body runs in place when the caller is on
// such a stack already.  One scene's work runs at a time in a process (the
// host runs its plug-ins in turn).  An exception body throws is thrown on in the
// caller.  False when the stack or the thread cannot be had, or the new
// thread has no room for Coin (roomForCoin): body has not run then, and
// the last error says so (the stack's size and the limit, when an
// address-space limit is what refused it; else out of memory).
SGBRIDGE_API bool runOnSceneStack(size_t links, const std::function<void()>& body);

}  // namespace sgbridge
