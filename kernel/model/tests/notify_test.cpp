// Change notification: passes, event order, subscriber lists and keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "geokern/notify.h"
#include "geokern/object.h"
#include "kyrelhost/host.h"
#include "shapes.h"
#include "testkit.h"

namespace {

// Holds copies of the event's values, so the log can be read after the object behind an event was
// freed.
struct Received {
  std::string who;
  int kind;
  uint32_t id;
};

struct Recorder {
  std::string name;
  std::vector<Received>* log;
  // The default of -1 is not reached, because seen is already 1 at the first comparison.
  int stopAfter = -1;  // answer non-zero after this many events
  int seen = 0;
};

char record(NOTIFY_EVENT* event, void* user) {
  auto* r = static_cast<Recorder*>(user);
  r->log->push_back(Received{r->name, event->kind, event->id});
  // The count goes up before the comparison, so stopAfter = 1 answers non-zero on the very first
  // event.
  return ++r->seen == r->stopAfter;
}

// A window with notification, a scene of n cubes and the first pass done.
class Notify : public ::testing::Test {
 protected:
  void SetUp() override {
    notifyInit();
    for (int i = 0; i < 3; ++i) {
      objects_.push_back(testkit::unitCube());
      kyrelhost::addToScene(window_.get(), objects_.back());
    }
    // A pass does nothing unless the counter moved. This first pass takes the three cubes into the
    // snapshot, so later tests see only their own changes.
    bump();
    notifyLoop();
  }
  void TearDown() override { notifyExit(); }

  void bump() { ++window_->changeCounter; }

  void removeFromScene(GEN3D* obj) {
    // The shortened scene array is made outside any garbage set, because it has to live as long as
    // the window. The object is unlinked before it is freed, so the scene holds no dangling
    // pointer.
    garbyEnterSafe();
    window_->scene = arraySubEntry(window_->scene, obj);
    garbyGoOutSafe();
    Free_GEN3D(obj);
  }

  testkit::WindowScope window_;
  std::vector<GEN3D*> objects_;
  std::vector<Received> log_;
};

TEST_F(Notify, FirstPassReportsEverySceneObjectAsCreated) {
  // Dropping and remaking the record forgets the pass done in SetUp, so the same three cubes count
  // as new again.
  notifyExit();
  notifyInit();
  Recorder r{"w", &log_};
  notifyCommit(record, &r);
  bump();
  notifyLoop();
  ASSERT_EQ(log_.size(), 3u);
  for (const Received& e : log_) EXPECT_EQ(e.kind, kNotifyCreated);
}

TEST_F(Notify, NothingWithoutACounterChange) {
  Recorder r{"w", &log_};
  notifyCommit(record, &r);
  // The touch is not lost while the counter stands still: the pass after the bump compares with
  // the old snapshot and reports it.
  Touch_GEN3D(objects_[0], false);
  notifyLoop();
  EXPECT_TRUE(log_.empty());
  bump();
  notifyLoop();
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].kind, kNotifyModified);
  EXPECT_EQ(log_[0].id, uint32_t(objects_[0]->id));
}

TEST_F(Notify, CreatedThenDeletedThenModifiedWindowSubscribersFirst) {
  std::vector<Recorder> recorders = {{"window1", &log_}, {"window2", &log_}, {"global", &log_}};
  notifyCommit(record, &recorders[0]);
  notifyCommit(record, &recorders[1]);
  const int global = notifyGlobalCommit(record, &recorders[2]);
  Touch_GEN3D(objects_[0], false);
  // Read now, because the object is freed on the next line.
  const uint32_t deleted = uint32_t(objects_[1]->id);
  removeFromScene(objects_[1]);
  GEN3D* added = testkit::openBox();
  kyrelhost::addToScene(window_.get(), added);
  bump();
  notifyLoop();
  // Comes before the assertion, which may leave the test early: the subscription holds a pointer
  // into the local vector.
  notifyGlobalUncommit(global);
  ASSERT_EQ(log_.size(), 9u);
  const std::vector<int> kinds = {kNotifyCreated, kNotifyDeleted, kNotifyModified};
  const std::vector<uint32_t> ids = {uint32_t(added->id), deleted, uint32_t(objects_[0]->id)};
  // Each subscriber gets its whole run of events before the next one starts, so i / 3 picks the
  // subscriber and i % 3 the event. Entry 5, for example, is window2 with the modified object.
  for (size_t i = 0; i < log_.size(); ++i) {
    EXPECT_EQ(log_[i].who, recorders[i / 3].name) << i;
    EXPECT_EQ(log_[i].kind, kinds[i % 3]) << i;
    EXPECT_EQ(log_[i].id, ids[i % 3]) << i;
  }
}

TEST_F(Notify, AStoppingSubscriberDoesNotStopTheNext) {
  Recorder first{"first", &log_, 1};
  Recorder second{"second", &log_};
  notifyCommit(record, &first);
  notifyCommit(record, &second);
  for (GEN3D* obj : objects_) Touch_GEN3D(obj, false);
  bump();
  notifyLoop();
  // One event for the subscriber that stops and all three for the other.
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_EQ(log_[0].who, "first");
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(log_[i].who, "second");
}

TEST_F(Notify, KeysNeverRepeatAndUncommitRemovesOnlyItsSubscriber) {
  Recorder a{"a", &log_}, b{"b", &log_};
  const int ka = notifyCommit(record, &a);
  const int kg = notifyGlobalCommit(record, &b);
  const int kb = notifyCommit(record, &b);
  // Window and global subscribers draw their keys from one rising sequence, so a key from one list
  // does not turn up in the other.
  EXPECT_LT(ka, kg);
  EXPECT_LT(kg, kb);
  notifyUncommit(ka);
  // An unknown key, and below a key already removed, are ignored.
  notifyUncommit(12345);
  notifyGlobalUncommit(kg);
  notifyGlobalUncommit(kg);
  Touch_GEN3D(objects_[2], false);
  bump();
  notifyLoop();
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].who, "b");
  WINDOW3D* saved = gWindow;
  // Without a current window a commit answers -1 and a pass returns quietly. The pointer is put
  // back because the fixture still needs its window.
  gWindow = nullptr;
  EXPECT_EQ(notifyCommit(record, &a), -1);
  notifyLoop();
  gWindow = saved;
}

TEST(NotifyRecord, EmptySceneStillStoresItsSnapshotAndInitExitLeakNothing) {
  testkit::WindowScope window;
  // The window's first object sets up what lives with the window.
  Free_GEN3D(testkit::unitCube());
  notifyExit();  // the host's window comes with a record: start without one
  testkit::LeakGuard guard;
  notifyInit();
  std::vector<Received> log;
  Recorder r{"w", &log};
  notifyCommit(record, &r);
  ++window->changeCounter;
  notifyLoop();
  EXPECT_TRUE(log.empty());
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window.get(), cube);
  ++window->changeCounter;
  // The cube is reported as created only because the pass over the empty scene stored a snapshot
  // to compare with.
  notifyLoop();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, kNotifyCreated);
  // The pointer array beside the record goes with its blocks.
  garbyEnterSafe();
  // A block placed by hand in the array lets the leak count show that notifyExit frees the entries
  // as well as the array.
  window->notifySubscribers = arrayAddEntry(nullptr, Alloc(1, 8));
  garbyGoOutSafe();
  notifyExit();
  EXPECT_EQ(window->notify, nullptr);
  EXPECT_EQ(window->notifySubscribers, nullptr);
  garbyEnterSafe();
  window->scene = arraySubEntry(window->scene, cube);
  garbyGoOutSafe();
  Free_GEN3D(cube);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
