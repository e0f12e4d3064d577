#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "geokern/binding.h"
#include "geokern/fatal.h"
#include "geokern/memory.h"
#include "kyrelhost/host.h"
#include "testkit.h"

using testkit::isRegistered;
using testkit::ScopedAllocFailure;
using testkit::ScopedGarbage;

namespace {

bool allZero(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(Alloc, ZeroCountOrSizeGivesNullAndRegistersNothing) {
  ScopedGarbage garbage;
  testkit::LeakGuard guard;
  EXPECT_EQ(Alloc(0, 8), nullptr);
  EXPECT_EQ(Alloc(8, 0), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Alloc, BlocksAreZeroFilledAndRegistered) {
  ScopedGarbage garbage;
  void* p = Alloc(7, 13);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(allZero(p, 91));
  EXPECT_TRUE(isRegistered(garbage.set(), p));
  void* q = AllocSafe(4, 4);
  EXPECT_FALSE(isRegistered(garbage.set(), q));
  FreeSafe(q);
  Free(p);
  EXPECT_FALSE(isRegistered(garbage.set(), p));
}

// Small blocks are cleared by the allocator itself, larger ones by the C
// library: both read zero, also where a dirty block freed just before is
// handed out again.
TEST(Alloc, ReusedBlocksOfEverySizeAreZeroFilled) {
  ScopedGarbage garbage;
  for (int bytes : {1, 24, 1000, 1024, 1025, 5000, 70000}) {
    for (int round = 0; round < 2; ++round) {
      auto* p = static_cast<unsigned char*>(Alloc(1, bytes));
      ASSERT_NE(p, nullptr) << bytes;
      EXPECT_TRUE(allZero(p, bytes)) << bytes << " bytes, round " << round;
      std::memset(p, 0xA5, size_t(bytes));
      Free(p);
    }
  }
}

struct BadRequest {
  const char* name;
  int count, size;
  friend void PrintTo(const BadRequest& r, std::ostream* os) { *os << r.name; }
};

class AllocBadRequest : public testing::TestWithParam<BadRequest> {};

// Impossible sizes take the fatal path instead of handing out a short block.
TEST_P(AllocBadRequest, RaisesInsideATool) {
  const BadRequest r = GetParam();
  const int tool = kyrelhost::registerTool("bad-request", "", nullptr);
  void* got = reinterpret_cast<void*>(1);
  auto outcome = kyrelhost::runTool(tool, [&] { got = Alloc(r.count, r.size); });
  EXPECT_EQ(outcome, kyrelhost::ToolOutcome::FatalError);
  EXPECT_EQ(got, reinterpret_cast<void*>(1));
  EXPECT_STREQ(eventerror, "Out of memory.");
}

// Memory taken through new runs out: the tool ends as at the allocator's
// own failure instead of ending the process.
TEST(ToolBoundary, BadAllocEndsTheToolAsOutOfMemory) {
  const int tool = kyrelhost::registerTool("bad-alloc", "", nullptr);
  errSetStrError("");
  EXPECT_EQ(kyrelhost::runTool(tool, [] { throw std::bad_alloc(); }), kyrelhost::ToolOutcome::FatalError);
  EXPECT_STREQ(eventerror, "Out of memory.");
  EXPECT_EQ(gGarbage, nullptr);
}

const BadRequest kBadRequests[] = {
    {"negative_count", -1, 8},
    {"negative_size", 8, -1},
    {"product_over_limit", 0x7fffffff, 0x7fffffff},
};
INSTANTIATE_TEST_SUITE_P(Memory, AllocBadRequest, testing::ValuesIn(kBadRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Free, BlockOfAnotherSetSurvivesUntilTrackingIsSuspended) {
  void* outside = Alloc(1, 32);  // no set current
  ScopedGarbage garbage;
  testkit::LeakGuard guard;
  Free(outside);
  EXPECT_EQ(guard.leaked(), 0);  // not released: the set does not hold it
  garbyEnterSafe();
  Free(outside);
  garbyGoOutSafe();
  EXPECT_EQ(guard.leaked(), -1);
}

TEST(Realloc, NullAndZeroSizeActAsAllocAndFree) {
  ScopedGarbage garbage;
  testkit::LeakGuard guard;
  void* p = Realloc(nullptr, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(allZero(p, 16));
  EXPECT_TRUE(isRegistered(garbage.set(), p));
  EXPECT_EQ(Realloc(p, 0), nullptr);
  EXPECT_FALSE(isRegistered(garbage.set(), p));
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Realloc, MovedBlockIsRegisteredUnderItsNewAddress) {
  ScopedGarbage garbage;
  char* p = static_cast<char*>(Alloc(1, 16));
  std::memcpy(p, "kernel", 7);
  void* old = p;
  // Grow until the allocator has to move the block.
  for (int size = 1 << 12; p == old && size <= (1 << 26); size <<= 1) p = static_cast<char*>(Realloc(p, size));
  ASSERT_NE(static_cast<void*>(p), old);
  EXPECT_STREQ(p, "kernel");
  EXPECT_TRUE(isRegistered(garbage.set(), p));
  EXPECT_FALSE(isRegistered(garbage.set(), old));
}

TEST(GarbyValid, MovesRegistrationBetweenSetsAndKeepsTheCurrentOne) {
  ScopedGarbage a;
  GARBY* b = garbyNew();
  void* p = Alloc(1, 8);
  garbyValid(p, a.set(), nullptr);
  EXPECT_FALSE(isRegistered(a.set(), p));
  EXPECT_EQ(gGarbage, a.set());
  garbyValid(p, nullptr, b);
  EXPECT_TRUE(isRegistered(b, p));
  garbyValid(p, b, a.set());
  EXPECT_TRUE(isRegistered(a.set(), p));
  EXPECT_FALSE(isRegistered(b, p));
  garbyRemove(b);
}

TEST(GarbyFree, UnknownBlockIsNotReleased) {
  ScopedGarbage garbage;
  int local = 0;
  EXPECT_EQ(garbyFree(&local), nullptr);
  EXPECT_EQ(garbyFree(nullptr), nullptr);
}

TEST(Registration, ReleasedRoomIsReusedWithoutNewBookkeeping) {
  ScopedGarbage garbage;
  testkit::LeakGuard guard;
  std::vector<void*> blocks;
  for (int i = 0; i < 5000; ++i) blocks.push_back(Alloc(1, 24));
  for (size_t i = 0; i < blocks.size(); i += 2) Free(blocks[i]);
  for (size_t i = 1; i < blocks.size(); i += 2) EXPECT_TRUE(isRegistered(garbage.set(), blocks[i]));
  const long bookkeeping = geokernLiveBlocks();
  for (int i = 0; i < 2500; ++i) blocks.push_back(Alloc(1, 24));
  // The table had room for them: only the new blocks themselves were added.
  EXPECT_EQ(geokernLiveBlocks() - bookkeeping, 2500);
}

// The set against a plain set of addresses while its table grows many times
// over: blocks allocated, released, moved by Realloc and taken out with
// garbyValid in a mixed order, which moves entries back along the table's
// probe runs.  At the end every block the model holds unregisters exactly
// once and nothing else does.
TEST(Registration, AGrowingSetFollowsAPlainModel) {
  ScopedGarbage garbage;
  testkit::LeakGuard guard;
  std::vector<void*> live;
  std::unordered_set<void*> registered;
  unsigned seed = 2024;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 60000; ++step) {
    const unsigned what = live.empty() ? 0 : next(8);
    if (what < 4) {
      void* p = Alloc(1, int(8 + next(64)));
      live.push_back(p);
      registered.insert(p);
      continue;
    }
    const size_t at = next(unsigned(live.size()));
    void* p = live[at];
    if (what < 6) {
      Free(p);  // a block taken out of the set survives Free: release it apart
      if (!registered.erase(p)) FreeSafe(p);
      live[at] = live.back();
      live.pop_back();
    } else if (what == 6) {
      void* q = Realloc(p, int(80 + next(4000)));
      if (q != p) {
        registered.erase(p);
        registered.insert(q);
      }
      live[at] = q;
    } else if (registered.erase(p)) {
      garbyValid(p, garbage.set(), nullptr);
    }
  }
  EXPECT_EQ(garbage.set()->count, registered.size());
  for (void* p : live) {
    EXPECT_EQ(garbyFree(p), registered.count(p) ? p : nullptr);
    FreeSafe(p);
  }
  EXPECT_EQ(garbage.set()->count, 0u);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Suspension, NestedPairsRestoreTheOuterSetAtAnyDepth) {
  ScopedGarbage garbage;
  for (int depth : {1, 11, 12, 40}) {
    for (int i = 0; i < depth; ++i) {
      garbyEnterSafe();
      EXPECT_EQ(gGarbage, nullptr);
    }
    void* p = Alloc(1, 8);
    EXPECT_FALSE(isRegistered(garbage.set(), p));
    FreeSafe(p);
    for (int i = 0; i < depth; ++i) garbyGoOutSafe();
    EXPECT_EQ(gGarbage, garbage.set()) << "depth " << depth;
  }
}

TEST(LastError, TextIsCutAt256Characters) {
  const std::string text(300, 'x');
  errSetStrError(text.c_str());
  EXPECT_EQ(std::strlen(eventerror), 256u);
  errSetStrError("short");
  EXPECT_STREQ(eventerror, "short");
  errSetStrError(nullptr);
  EXPECT_STREQ(eventerror, "");
}

TEST(FatalPath, ToolBranchRecordsTheTextAndReleasesTheToolsBlocks) {
  const int tool = kyrelhost::registerTool("oom", "", nullptr);
  testkit::LeakGuard guard;
  errSetStrError("");
  auto outcome = kyrelhost::runTool(tool, [&] {
    for (int i = 0; i < 10; ++i) Alloc(1, 100);
    ScopedAllocFailure fail(1);
    Alloc(1, 8);
    ADD_FAILURE() << "allocation returned after exhaustion";
  });
  EXPECT_EQ(outcome, kyrelhost::ToolOutcome::FatalError);
  EXPECT_STREQ(eventerror, "Out of memory.");
  EXPECT_EQ(guard.leaked(), 0);
  EXPECT_EQ(gPrevContext, nullptr);
  EXPECT_EQ(gGarbage, nullptr);
}

TEST(FatalPath, FirstArmedBranchWinsAndLeavesLastErrorAlone) {
  errSetStrError("before");
  gMESACaptureOutOfMem = 1;
  bool reached = kyrelhost::runWithJumpTarget([] {
    ScopedAllocFailure fail(1);
    AllocSafe(1, 8);
  });
  gMESACaptureOutOfMem = 0;
  EXPECT_TRUE(reached);
  EXPECT_STREQ(eventerror, "before");
}

TEST(FatalPath, OutOfMemoryCaptureRecordsItsOwnMessage) {
  gMESACaptureOutOfMem = 1;
  try {
    ScopedAllocFailure fail(1);
    AllocSafe(1, 8);
    ADD_FAILURE() << "no fatal error";
  } catch (const geokern::FatalError& e) {
    EXPECT_EQ(e.branch(), geokern::FatalBranch::OutOfMemCapture);
  }
  gMESACaptureOutOfMem = 0;
  EXPECT_STREQ(eventerror, "Not enough memory to complete the operation.");
}

TEST(FatalPath, SuspensionStackIsEmptiedByTheRaise) {
  ScopedGarbage garbage;
  GARBY* currentWhileUnwinding = nullptr;
  struct Witness {
    GARBY** seen;
    ~Witness() { *seen = gGarbage; }
  };
  const bool reached = kyrelhost::runWithJumpTarget([&] {
    Witness witness{&currentWhileUnwinding};
    garbyEnterSafe();
    garbyEnterSafe();
    garbyTryToRaise("boom");
  });
  EXPECT_TRUE(reached);
  // Scoped blocks freed while the error unwinds see the outer set again.
  EXPECT_EQ(currentWhileUnwinding, garbage.set());
  // The host re-establishes the current set at its jump target; the stack
  // itself is empty, so an unpaired exit changes nothing.
  EXPECT_EQ(gGarbage, garbage.set());
#ifdef NDEBUG
  garbyGoOutSafe();
  EXPECT_EQ(gGarbage, garbage.set());
#endif
}

TEST(FatalPath, ExceptionRelayCarriesTheErrorAcrossACLibrary) {
  geokern::ExceptionRelay relay;
  int calls = 0;
  auto callback = [&](int) {
    return relay.run([&] {
      ++calls;
      garbyTryToRaise("from a callback");
    });
  };
  const bool reached = kyrelhost::runWithJumpTarget([&] {
    for (int i = 0; i < 3 && callback(i); ++i) {
    }
    EXPECT_TRUE(relay.failed());
    relay.rethrowIfAny();
  });
  EXPECT_TRUE(reached);
  EXPECT_EQ(calls, 1);
}

}  // namespace
