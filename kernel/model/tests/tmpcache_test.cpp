// Temporary cache: keys with modification times, subscription, dropping
// with free functions, flushing on memory failure and held entries.
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/notify.h"
#include "geokern/object.h"
#include "geokern/tmpcache.h"
#include "geokern/types.h"
#include "kyrelhost/host.h"
#include "shapes.h"
#include "testkit.h"

namespace {

// An entry is found by object, class and name together; the two names let tests vary one part of
// the key alone.
constexpr uint32_t kClass = fourcc("SMOO");
constexpr uint32_t kName = fourcc("mesh");
constexpr uint32_t kOtherName = fourcc("norm");

struct Freed {
  void* data;
  int arg;
};
std::vector<Freed> gFreed;

// Logs the call and nothing more; the pointer is kept for comparison and is not read through.
void recordFree(void* data, int arg) { gFreed.push_back(Freed{data, arg}); }

void* block() { return AllocSafe(1, 32); }

class TmpCache : public ::testing::Test {
 protected:
  // Starts each test from an empty cache and log. The loop at the end works off the change caused
  // by adding the object, so that later passes report what the test itself did.
  void SetUp() override {
    tmpFlush();
    gFreed.clear();
    notifyInit();
    obj_ = testkit::unitCube();
    kyrelhost::addToScene(window_.get(), obj_);
    ++window_->changeCounter;
    notifyLoop();
  }
  // The cache is flushed while notification is still running, because flushing also ends the
  // cache's subscription.
  void TearDown() override {
    tmpFlush();
    notifyExit();
  }

  // Stands in for one round of the host: it raises the window's change counter and then lets the
  // notification loop look for changes.
  void pass() {
    ++window_->changeCounter;
    notifyLoop();
  }

  testkit::WindowScope window_;
  GEN3D* obj_ = nullptr;
};

// No notification pass runs between the touch and the last lookup, so the miss comes from the
// modification time in the key and not from a dropped entry.
TEST_F(TmpCache, ATouchedObjectMissesEvenWithinOneTick) {
  void* data = block();
  tmpNew(obj_, kClass, kName, data, 7, nullptr, 0);
  int aux = 0;
  EXPECT_EQ(tmpGet(obj_, kClass, kName, &aux), data);
  EXPECT_EQ(aux, 7);
  // The aux pointer may be null when the caller does not want the value.
  EXPECT_EQ(tmpGet(obj_, kClass, kOtherName, nullptr), nullptr);
  // Touched at once, within the clock tick of the entry.
  Touch_GEN3D(obj_, false);
  EXPECT_EQ(tmpGet(obj_, kClass, kName, nullptr), nullptr);
}

// Adding under an existing key does not fail; the lookup returns the later data together with its
// own aux value.
TEST_F(TmpCache, TheNewestEntryOfAKeyWins) {
  void* first = block();
  void* second = block();
  tmpNew(obj_, kClass, kName, first, 1, nullptr, 0);
  tmpNew(obj_, kClass, kName, second, 2, nullptr, 0);
  int aux = 0;
  EXPECT_EQ(tmpGet(obj_, kClass, kName, &aux), second);
  EXPECT_EQ(aux, 2);
}

TEST_F(TmpCache, ModifiedAndDeletedObjectsLoseTheirEntriesThroughNotification) {
  GEN3D* other = testkit::openBox();
  kyrelhost::addToScene(window_.get(), other);
  // Takes in the addition of the second object before anything is cached for it.
  pass();
  tmpNew(obj_, kClass, kName, block(), 0, recordFree, 11);
  tmpNew(other, kClass, kName, block(), 0, recordFree, 22);
  // Only this object changes, so the pass must free entry 11 and leave entry 22 alone.
  Touch_GEN3D(obj_, false);
  pass();
  ASSERT_EQ(gFreed.size(), 1u);
  EXPECT_EQ(gFreed[0].arg, 11);
  EXPECT_NE(tmpGet(other, kClass, kName, nullptr), nullptr);
}

// A targeted drop hands the data and the stored argument to the free function, whereas a flush
// removes the entry without calling it, so the log stays at one.
TEST_F(TmpCache, DroppingCallsTheFreeFunctionOnceAndFlushingNever) {
  void* a = block();
  tmpNew(obj_, kClass, kName, a, 0, recordFree, 5);
  tmpNew(obj_, kClass, kOtherName, block(), 0, recordFree, 6);
  tmpFreeNameClass_GEN3D(obj_, kClass, kName);
  ASSERT_EQ(gFreed.size(), 1u);
  EXPECT_EQ(gFreed[0].data, a);
  EXPECT_EQ(gFreed[0].arg, 5);
  tmpFlush();
  EXPECT_EQ(gFreed.size(), 1u);
  EXPECT_EQ(tmpGet(obj_, kClass, kOtherName, nullptr), nullptr);
}

// Drops by class and name reach across objects, drops by class reach across names, and freeing an
// object drops what was cached for it.
TEST_F(TmpCache, ClassAndNameDropsAndReleaseOfTheObject) {
  GEN3D* other = testkit::openBox();
  tmpNew(obj_, kClass, kName, block(), 0, nullptr, 0);
  tmpNew(other, kClass, kName, block(), 0, nullptr, 0);
  tmpNew(obj_, kClass, kOtherName, block(), 0, nullptr, 0);
  // Same object and name under another class: this entry must survive both drops below.
  tmpNew(obj_, fourcc("othr"), kName, block(), 0, nullptr, 0);
  tmpNotifyFreeNameClass(kClass, kName);
  EXPECT_EQ(tmpGet(obj_, kClass, kName, nullptr), nullptr);
  EXPECT_EQ(tmpGet(other, kClass, kName, nullptr), nullptr);
  EXPECT_NE(tmpGet(obj_, kClass, kOtherName, nullptr), nullptr);
  tmpNotifyFreeClass(kClass);
  EXPECT_EQ(tmpGet(obj_, kClass, kOtherName, nullptr), nullptr);
  EXPECT_NE(tmpGet(obj_, fourcc("othr"), kName, nullptr), nullptr);
  tmpNew(other, kClass, kName, block(), 0, recordFree, 3);
  Free_GEN3D(other);
  // The earlier entries had no free function, so the log holds just the one entry added before the
  // object was freed.
  ASSERT_EQ(gFreed.size(), 1u);
  EXPECT_EQ(gFreed[0].arg, 3);
}

TEST_F(TmpCache, FlushEndsTheSubscriptionAndTheNextEntrySubscribesAgain) {
  std::vector<NOTIFY_EVENT> seen;
  // The lambda captures nothing, as it must convert to a plain function pointer; the vector
  // reaches it through the user argument.
  auto watch = [](NOTIFY_EVENT* e, void* user) -> char {
    static_cast<std::vector<NOTIFY_EVENT>*>(user)->push_back(*e);
    return 0;
  };
  tmpNew(obj_, kClass, kName, block(), 0, recordFree, 1);
  tmpFlush();
  // The cleared slot is reclaimed by the next commit and skipped meanwhile.
  const int key = notifyGlobalCommit(watch, &seen);
  tmpNew(obj_, kClass, kName, block(), 0, recordFree, 2);
  Touch_GEN3D(obj_, false);
  pass();
  // Ends the watcher's registration before the vector it writes to goes out of scope.
  notifyGlobalUncommit(key);
  // Entry 1 went with the flush, without a call. Only entry 2 is reported, which shows that adding
  // it subscribed the cache again.
  ASSERT_EQ(gFreed.size(), 1u);
  EXPECT_EQ(gFreed[0].arg, 2);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(TmpCache, FailedAllocationFlushesAllButHeldEntries) {
  void* held = block();
  // A marker byte, read back later to show that the held block was kept with its contents.
  static_cast<char*>(held)[0] = 42;
  tmpNew(obj_, kClass, kName, held, 0, nullptr, 0);
  tmpNew(obj_, kClass, kOtherName, block(), 0, nullptr, 0);
  tmpHold(held);
  // The failure still ends in the host's fatal jump, but the cache is flushed on the way, so
  // entries that are not held are gone afterwards.
  const bool fatal = kyrelhost::runWithJumpTarget([] {
    testkit::ScopedAllocFailure failure(1);
    Alloc(1, 64);
  });
  EXPECT_TRUE(fatal);
  EXPECT_EQ(tmpGet(obj_, kClass, kOtherName, nullptr), nullptr);
  // The export mesh still reads its arrays.
  void* kept = tmpGet(obj_, kClass, kName, nullptr);
  // Asserted before the next line reads through the pointer.
  ASSERT_EQ(kept, held);
  EXPECT_EQ(static_cast<char*>(kept)[0], 42);
  // Once released, the entry is an ordinary one again and the next flush removes it.
  tmpRelease(held);
  tmpFlush();
  EXPECT_EQ(tmpGet(obj_, kClass, kName, nullptr), nullptr);
}

TEST_F(TmpCache, DataOutlivesTheToolThatCachedIt) {
  const int tool = kyrelhost::registerTool("cacher", "cacher", nullptr);
  void* data = nullptr;
  kyrelhost::runTool(tool, [&] {
    // Allocated with plain Alloc while the tool runs; handing the block to the cache is what must
    // keep it alive after the tool ends.
    data = Alloc(1, 16);
    static_cast<char*>(data)[3] = 9;
    tmpNew(obj_, kClass, kName, data, 0, nullptr, 0);
  });
  void* kept = tmpGet(obj_, kClass, kName, nullptr);
  ASSERT_EQ(kept, data);
  EXPECT_EQ(static_cast<char*>(kept)[3], 9);
}

TEST_F(TmpCache, EntriesAndDataAreReleasedWhole) {
  tmpNew(obj_, kClass, kName, block(), 0, nullptr, 0);
  // One entry is added and flushed before the guard starts, so that anything set up on first use
  // is not counted as a leak.
  tmpFlush();
  testkit::LeakGuard guard;
  tmpNew(obj_, kClass, kName, block(), 0, nullptr, 0);
  tmpNew(obj_, kClass, kOtherName, block(), 0, nullptr, 0);
  tmpNotifyFree(obj_);
  tmpFlush();
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
