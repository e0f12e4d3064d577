// Shared helpers of the kernel tests.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/testing.h"

namespace testkit {

// An object seen as its shape or curve record, or as its group record.
inline REP3D* rep(GEN3D* obj) { return static_cast<REP3D*>(obj); }
inline GROUP3D* group(GEN3D* obj) { return static_cast<GROUP3D*>(obj); }

// Counts the allocator's live blocks at construction; leaked() is how many
// more are alive now.  Module buffers live for the process, so warm the code
// under test up once before taking the guard.
class LeakGuard {
 public:
  LeakGuard() : start_(geokernLiveBlocks()) {}
  long leaked() const { return geokernLiveBlocks() - start_; }

 private:
  long start_;
};

// Owns a kernel object for a test and releases it with Free_GEN3D when the
// scope ends, so that a failing ASSERT_ leaks nothing.
struct FreeObject {
  void operator()(GEN3D* obj) const { Free_GEN3D(obj); }
};
using ObjectPtr = std::unique_ptr<GEN3D, FreeObject>;

// True when the set holds the block.
bool isRegistered(const GARBY* set, const void* block);

// Makes a fresh garbage set current for a test and disposes of it after,
// releasing whatever is still registered.
class ScopedGarbage {
 public:
  ScopedGarbage();
  ~ScopedGarbage();
  GARBY* set() const { return set_; }

 private:
  GARBY* set_;
  GARBY* saved_;
};

// Makes every allocation fail from the n-th attempt on, for the scope.
class ScopedAllocFailure {
 public:
  explicit ScopedAllocFailure(long n) { geokernTestFailAllocFrom(n); }
  ~ScopedAllocFailure() { geokernTestFailAllocFrom(0); }
};

// Clears the host's three progress slots for the scope.
class ScopedNoProgressSlots {
 public:
  ScopedNoProgressSlots() : init_(_KRUN_InitWait), step_(_KRUN_DoWait), close_(_KRUN_CloseWait) {
    _KRUN_InitWait = nullptr;
    _KRUN_DoWait = nullptr;
    _KRUN_CloseWait = nullptr;
  }
  ~ScopedNoProgressSlots() {
    _KRUN_InitWait = init_;
    _KRUN_DoWait = step_;
    _KRUN_CloseWait = close_;
  }
  ScopedNoProgressSlots(const ScopedNoProgressSlots&) = delete;
  ScopedNoProgressSlots& operator=(const ScopedNoProgressSlots&) = delete;

 private:
  KRUN_InitWait init_;
  KRUN_DoWait step_;
  KRUN_CloseWait close_;
};

}  // namespace testkit
