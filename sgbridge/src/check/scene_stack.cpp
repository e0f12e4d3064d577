// The scene thread's stack is a private mapping without swap reserved
// (MAP_NORESERVE), so that a reservation of gigabytes costs only the pages
// a chain touches; its lowest page is a guard.  The calling thread switches
// to it (swapcontext) and back: a process that never starts a second thread
// keeps glibc's unlocked single-thread allocation, a few per cent of a large
// import's processor time.  The sanitizers cannot follow a switched stack,
// so their builds run the body on a thread of its own on that stack.
#include "sgbridge/scene_stack.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <exception>
#include <limits>

#include "geokern/memory.h"
#include "geokern/messages.h"
#include "sgbridge/so_to_j3d_action.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KYREL_SCENE_THREAD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KYREL_SCENE_THREAD 1
#endif
#endif

namespace sgbridge {

namespace {

// Stack a record nested inside another takes at the most in Coin's
// reading or releasing, with the address sanitizer's larger frames, and
// the levels of Coin's own calls below the first record.
constexpr size_t kStackBytesPerLevel = 16384;
constexpr size_t kSpareLevels = 64;

// Stack per link.  Measured by importing each chain form that Coin follows
// one call inside another (a ROUTE into the head of a chain of routed
// Transforms, of ScalarInterpolators, of Calculator engines, of field
// connections, of SceneTexture2 nodes each holding the one before) at
// 10,000 and 20,000 links, in the Release and the sanitized builds, and
// counting the stack pages resident after the import (mincore): the
// deepest frames, an engine chain's, take 432 bytes a link (Coin is not
// instrumented: both builds alike).  768 bytes, nearly twice that.
constexpr size_t kStackPerLink = 768;
// Stack a record nested past the nesting stack's levels takes in Coin's
// reading and releasing.  Measured by reading and releasing Coin's own
// binary (SoWriteAction) of each chain form on threads of decreasing stack
// until the read failed, at 1,000 and 3,000 links, the difference taken:
// Transforms routed bottom up or top down (make_chain.py iv_rev, iv_fwd,
// iv_loop) 1,277 bytes a level, VRML Collisions each holding the next as
// its proxy 1,310, nested Separators 720, Compose engines 446,
// Calculators 237, SceneTexture2 nodes each holding the one before 221
// (Coin is not instrumented: the sanitized builds alike).  2,624 bytes,
// twice the deepest.
constexpr size_t kStackPerNestedRecord = 2624;
// No link of any form is written in fewer than 24 bytes ("DEF A
// Font{size=USE B.size}").
constexpr size_t kLeastLinkBytes = 24;

// The scene's work runs on one stack at a time in the process (the host
// runs its plug-ins in turn).  Kept in plain statics: thread-local storage
// of a library the plug-ins load is dynamic, and the leak checker's walk of
// dynamic thread-local blocks at exit faults on those a scene thread used.
bool gOnSceneStack = false;

// Coin's start-up takes a few hundred kilobytes, a thread's records a few.
constexpr size_t kCoinStartRoom = size_t(8) << 20;

struct Run {
  const std::function<void()>* body;
  std::exception_ptr thrown;
  bool noRoom = false;
};

void* runBody(void* data) {
  auto* run = static_cast<Run*>(data);
  // The stack's reservation counts against an address-space limit, so the
  // room the caller had may be gone here.
  if (!roomForCoin()) {
    run->noRoom = true;
    return nullptr;
  }
  gOnSceneStack = true;
  try {
    (*run->body)();
  } catch (...) {
    run->thrown = std::current_exception();
  }
  gOnSceneStack = false;
  return nullptr;
}

#ifdef KYREL_SCENE_THREAD
// The scene thread takes its memory from the caller's arena, as the scene
// did when it was read on the caller's thread: an arena of its own grows by
// a system call for every few pages it takes (a fifth of the processor
// time of a large import), and what the scene thread allocates the caller
// frees.  Kept for the process: glibc settles the number of arenas once.
void shareTheCallersArena() {
  static const bool shared = mallopt(M_ARENA_MAX, 1) == 1;
  (void)shared;
}

bool runOn(void* stack, size_t bytes, Run* run) {
  shareTheCallersArena();
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack, bytes);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, runBody, run) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
}
#else
Run* gRun = nullptr;

void runSwitched() { runBody(gRun); }

bool runOn(void* stack, size_t bytes, Run* run) {
  ucontext_t caller, scene;
  if (getcontext(&scene) != 0) return false;
  scene.uc_stack.ss_sp = stack;
  scene.uc_stack.ss_size = bytes;
  scene.uc_link = &caller;
  makecontext(&scene, runSwitched, 0);
  gRun = run;
  return swapcontext(&caller, &scene) == 0;
}
#endif

bool outOfMemory() {
  errSetError(kMsgOutOfMemory);
  return false;
}

// The stack of bytes, or Coin's room beside it, could not be had: out of
// memory, and an address-space limit, when one is set, named with the
// stack's size.
bool noStack(size_t bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return outOfMemory();
  char text[320];
  std::snprintf(text, sizeof text,
                "%s The scene's stack of %zu MiB and Coin's work beside it do not fit within the process's "
                "address-space limit of %llu MiB (ulimit -v).",
                msgGetMessage(kMsgOutOfMemory), (bytes + (size_t(1) << 20) - 1) >> 20,
                static_cast<unsigned long long>(limit.rlim_cur >> 20));
  errSetStrError(text);
  return false;
}

}  // namespace

bool addressSpaceHolds(size_t bytes) {
  void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

bool roomForCoin() { return addressSpaceHolds(kCoinStartRoom); }

size_t sceneNestingStack() { return size_t(SoToJ3DAction::kMaxTextNesting) * kStackBytesPerLevel; }

size_t sceneStackBase() { return sceneNestingStack() + kSpareLevels * kStackBytesPerLevel; }

size_t linksInBytes(size_t sceneBytes) { return sceneBytes / kLeastLinkBytes; }

int sceneRecordNesting(size_t links) {
  const size_t most = size_t(std::numeric_limits<int>::max() - SoToJ3DAction::kMaxTextNesting);
  const size_t past = links > most / kStackPerLink ? most : links * kStackPerLink / kStackPerNestedRecord;
  return SoToJ3DAction::kMaxTextNesting + int(std::min(past, most));
}

size_t sceneReadingRoom(size_t links) { return sceneStackBytes(links) - kSpareLevels * kStackBytesPerLevel; }

size_t sceneStackBytes(size_t links) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t most = std::numeric_limits<size_t>::max() / 4;
  const size_t linkBytes = links > most / kStackPerLink ? most : links * kStackPerLink;
  return (sceneStackBase() + linkBytes + page - 1) / page * page;
}

bool runOnSceneStack(size_t links, const std::function<void()>& body) {
  if (gOnSceneStack) {
    body();
    return true;
  }
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t bytes = sceneStackBytes(links) + page;
  void* stack = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                     -1, 0);
  if (stack == MAP_FAILED) return noStack(bytes);
  // Without its guard page a chain deeper than the stack would write below
  // it unseen.
  if (mprotect(stack, page, PROT_NONE) != 0) {
    munmap(stack, bytes);
    return outOfMemory();
  }
  Run run{&body, nullptr};
  const bool started = runOn(stack, bytes, &run);
  munmap(stack, bytes);
  if (!started || run.noRoom) return noStack(bytes);
  if (run.thrown) std::rethrow_exception(run.thrown);
  return true;
}

}  // namespace sgbridge
