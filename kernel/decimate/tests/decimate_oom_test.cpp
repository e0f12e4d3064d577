// DecimateREP3D when the free store runs out: the decimator is released and
// the kernel's out-of-memory path ends the tool.  The allocation operators
// of this test binary fail on request from the n-th call on.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "decim_fixture.h"
#include "geokern/array.h"
#include "geokern/decimate.h"
#include "geokern/memory.h"
#include "geokern/projection.h"
#include "kyrelhost/host.h"
#include "layer_foundation.h"
#include "shapes.h"
#include "testkit.h"

namespace {

constexpr int kOutOfMemoryMessage = 0x803;

// Calls are counted only while this is above zero, so ordinary allocations outside the failing
// scope leave gCalls alone.
long gFailFrom = 0;  // 0: never fail
long gCalls = 0;

void* allocate(std::size_t n) {
  // With gFailFrom = 4, calls 1 to 3 succeed and the fourth and all later ones throw, so a retry
  // or a clean-up that allocates fails as well.
  if (gFailFrom > 0 && ++gCalls >= gFailFrom) throw std::bad_alloc();
  // malloc may answer null for zero bytes, but operator new must return a real pointer, so an
  // empty request asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

// Free-store failure from the n-th allocation on, for the scope.
class ScopedNewFailure {
 public:
  explicit ScopedNewFailure(long n) {
    gCalls = 0;
    gFailFrom = n;
  }
  ~ScopedNewFailure() { gFailFrom = 0; }
};

}  // namespace

// Every form, so that no block crosses between these and the run-time's.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
// The nothrow forms report failure by null and are neither counted nor made to fail; throwing out
// of a noexcept function would end the program.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new(std::size_t n, std::align_val_t a) {
  if (gFailFrom > 0 && ++gCalls >= gFailFrom) throw std::bad_alloc();
  const std::size_t al = static_cast<std::size_t>(a);
  // The size is rounded up to a multiple of the alignment: 40 bytes at alignment 32 become (40 +
  // 31) / 32 * 32 = 64.
  if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
// Memory comes from malloc or aligned_alloc in every form above, and free accepts both, so all the
// delete forms can be alike.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

class DecimateOutOfMemory : public DecimTest {
 protected:
  testkit::WindowScope window_;
};

TEST_F(DecimateOutOfMemory, ReleasesEverythingAndEndsTheTool) {
  GEN3D* sphere = nullptr;
  {
    const TriMesh m = icosphere(2);
    std::vector<int> facets;
    for (size_t i = 0; i < m.triangles.size(); i += 3)
      facets.insert(facets.end(), {3, m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]});
    sphere = testkit::makeShape({}, {});
    auto* r = static_cast<REP3D*>(sphere);
    r->numPts = int(m.points.size());
    r->points = static_cast<POINT3D*>(Alloc(r->numPts, sizeof(POINT3D)));
    std::copy(m.points.begin(), m.points.end(), r->points);
    r->numFacets = int(m.triangles.size() / 3);
    r->facetLen = int(facets.size());
    r->facets = static_cast<int*>(Alloc(r->facetLen, sizeof(int)));
    std::copy(facets.begin(), facets.end(), r->facets);
    Cree_aretes_forme(sphere);
    r->proj = static_cast<PROJ_POINT*>(Alloc(r->numPts, sizeof(PROJ_POINT)));
  }
  // Runs once before the guard is set up, so that buffers the module keeps between calls do not
  // count as leaks.
  Free_GEN3D(DecimateREP3D(sphere, 0.25f));  // warm up module buffers
  const int tool = kyrelhost::registerTool("decimate-oom", "", nullptr);
  testkit::LeakGuard guard;
  int failures = 0;
  bool completed = false;
  // The failure point doubles (1, 2, 4, 8, ...) until a run finishes before reaching it, which
  // samples early and late allocations in few runs.
  for (long failAt = 1; !completed; failAt *= 2) {
    GEN3D* out = nullptr;
    const auto outcome = kyrelhost::runTool(tool, [&] {
      // Declared inside the lambda so that the failure covers only the call under test.
      ScopedNewFailure fail(failAt);
      out = DecimateREP3D(sphere, 0.25f);
    });
    completed = outcome == kyrelhost::ToolOutcome::Completed;
    if (!completed) {
      ++failures;
      EXPECT_STREQ(eventerror, geokern::messageText(kOutOfMemoryMessage));
    }
    // Frees what the run left in the window, a finished result included, and keeps the source for
    // the next round. Going from the end, a removed entry does not shift those still to visit.
    for (int i = arraySize(window_->allObjects) - 1; i >= 0; --i)
      if (window_->allObjects[i] != sphere) Free_GEN3D(static_cast<GEN3D*>(window_->allObjects[i]));
  }
  // More than three failures means the runs at 1, 2, 4 and 8 all broke off, so the loop did not
  // succeed too early to test anything.
  EXPECT_GT(failures, 3);
  EXPECT_EQ(guard.leaked(), 0);
  Free_GEN3D(sphere);
}

}  // namespace
