// Stamps as records: sharing by reference, release hooks, duplication.
#include "geokern/stamps.h"

#include <malloc.h>

#include <cstring>
#include <string>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/object.h"
#include "kyrelhost/host.h"
#include "testkit.h"

namespace {

constexpr uint32_t kTestClass = fourcc("tst1");
constexpr uint32_t kOtherClass = fourcc("tst2");
constexpr uint32_t kPlainClass = fourcc("tst3");  // no hook

// Hooks live for the process; each test class registers its own once and
// counts the calls it sees.
struct HookLog {
  int calls = 0;
  GEN3D* object = reinterpret_cast<GEN3D*>(1);
  uint32_t name = 0;
};
HookLog gLog;
void logRelease(GEN3D* object, uint32_t name) {
  ++gLog.calls;
  gLog.object = object;
  gLog.name = name;
}

class StampTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { stampSetFreeHook(logRelease, kTestClass); }
  void SetUp() override { gLog = HookLog{}; }
};

TEST_F(StampTest, NewStampHoldsACopyAndNoReference) {
  const char data[] = "abc";
  STAMP* s = stampNew(kTestClass, fourcc("name"), data, sizeof data);
  EXPECT_EQ(s->stampClass, kTestClass);
  EXPECT_EQ(s->name, fourcc("name"));
  EXPECT_EQ(s->size, int(sizeof data));
  EXPECT_EQ(s->references, 0);
  EXPECT_EQ(s->instanceMode, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(s->data), "abc");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s->data) % alignof(void*), 0u);
  stampFree2(s);  // no reference to drop: nothing happens
  EXPECT_EQ(gLog.calls, 0);
  FreeSafe(s);
}

// One instance-mode stamp held by three stamp arrays (three objects' worth)
// is one block with three references; it goes, and its hook runs, only with
// the last holder.
TEST_F(StampTest, SharedStampIsReleasedOnceByItsLastHolder) {
  STAMP* s = stampNew(kTestClass, fourcc("shar"), nullptr, 4);
  s->instanceMode = 1;
  s->references = 1;
  void* own[] = {s, nullptr};
  testkit::LeakGuard guard;
  ARRAY second = stampDuplicate(own);
  ARRAY third = stampDuplicate(own);
  ASSERT_EQ(arraySize(second), 1);
  EXPECT_EQ(second[0], s);
  EXPECT_EQ(third[0], s);
  EXPECT_EQ(s->references, 3);

  stampFree2(s);
  stampFree2(s);
  EXPECT_EQ(gLog.calls, 0);
  EXPECT_EQ(s->references, 1);
  stampFree2(s);
  EXPECT_EQ(gLog.calls, 1);
  EXPECT_EQ(gLog.object, nullptr);
  EXPECT_EQ(gLog.name, fourcc("shar"));
  FreeSafe(second);
  FreeSafe(third);
  EXPECT_EQ(guard.leaked(), -1);  // the stamp block itself
}

// The object's stamp array cannot grow: the fatal error leaves neither the
// new stamp nor a reference to it behind.
TEST_F(StampTest, InsertThatCannotAttachLeavesNothing) {
  GEN3D* obj = Init_GEN3D(kKindShape, nullptr);
  stampInsert(obj, kPlainClass, fourcc("frst"), nullptr, 8);
  // Filled to its room, so that the next insert must grow the array.
  char filler[] = "fil0";
  while (arraySize(obj->stamps) + 2 <= int(malloc_usable_size(obj->stamps) / sizeof(void*))) {
    stampInsert(obj, kPlainClass, fourcc(filler), nullptr, 8);
    ++filler[3];
  }
  testkit::LeakGuard guard;
  // The stamp is made (first allocation), the array's growth fails.
  const bool reached = kyrelhost::runWithJumpTarget([&] {
    testkit::ScopedAllocFailure fail(2);
    stampInsert(obj, kPlainClass, fourcc("scnd"), nullptr, 8);
  });
  EXPECT_TRUE(reached);
  EXPECT_EQ(stampFind(obj, kPlainClass, fourcc("scnd")), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
  Free_GEN3D(obj);
}

TEST_F(StampTest, DuplicateCopiesStampsNotInInstanceMode) {
  const int value = 42;
  STAMP* s = stampNew(kOtherClass, fourcc("copy"), &value, sizeof value);
  s->references = 1;
  void* own[] = {s, nullptr};
  ARRAY dup = stampDuplicate(own);
  STAMP* copy = static_cast<STAMP*>(dup[0]);
  EXPECT_NE(copy, s);
  EXPECT_EQ(copy->references, 1);
  EXPECT_EQ(copy->instanceMode, 0);
  EXPECT_EQ(copy->name, fourcc("copy"));
  EXPECT_EQ(0, std::memcmp(copy->data, &value, sizeof value));
  EXPECT_EQ(s->references, 1);
  stampFree2(copy);
  stampFree2(s);
  FreeSafe(dup);
  EXPECT_EQ(stampDuplicate(nullptr), nullptr);
}

int gBehaviourClone;
void* cloneForTest(void*) { return &gBehaviourClone; }

// A behaviour stamp holds a host object: its duplicate holds a clone.
TEST_F(StampTest, DuplicateClonesBehaviours) {
  int original = 0;
  void* behaviour = &original;
  STAMP* s = stampNew(fourcc("Orvn"), fourcc("Beha"), &behaviour, sizeof behaviour);
  s->instanceMode = 1;  // never shared, even in instance mode
  s->references = 1;
  void* own[] = {s, nullptr};
  const KRUN_CloneBehavior saved = _KRUN_cloneBehavior;
  _KRUN_cloneBehavior = cloneForTest;
  ARRAY dup = stampDuplicate(own);
  _KRUN_cloneBehavior = saved;
  STAMP* copy = static_cast<STAMP*>(dup[0]);
  ASSERT_NE(copy, s);
  void* cloned = nullptr;
  std::memcpy(&cloned, copy->data, sizeof cloned);
  EXPECT_EQ(cloned, &gBehaviourClone);
  EXPECT_EQ(copy->references, 1);
  EXPECT_EQ(copy->instanceMode, 0);
  stampFree2(copy);
  stampFree2(s);
  FreeSafe(dup);
}

// Stamp arrays and the hook list live outside every garbage set, so a tool's
// release cannot take them.
TEST_F(StampTest, DuplicatesAndHooksAreUntracked) {
  STAMP* s = stampNew(kTestClass, fourcc("trak"), nullptr, 0);
  s->references = 1;
  void* own[] = {s, nullptr};
  ARRAY dup = nullptr;
  {
    testkit::ScopedGarbage garbage;
    stampSetFreeHook(logRelease, kOtherClass);
    dup = stampDuplicate(own);
    EXPECT_FALSE(testkit::isRegistered(garbage.set(), dup));
    EXPECT_FALSE(testkit::isRegistered(garbage.set(), dup[0]));
  }
  // The hooks registered under the set still run once it is gone.
  STAMP* other = stampNew(kOtherClass, fourcc("late"), nullptr, 0);
  other->references = 1;
  stampFree2(other);
  EXPECT_EQ(gLog.calls, 1);
  EXPECT_EQ(gLog.name, fourcc("late"));
  stampFree2(static_cast<STAMP*>(dup[0]));
  stampFree2(s);
  FreeSafe(dup);
}

TEST_F(StampTest, DiffKeepsStampsWhoseKeyIsMissing) {
  STAMP* a = stampNew(kTestClass, fourcc("aaaa"), nullptr, 0);
  STAMP* b = stampNew(kTestClass, fourcc("bbbb"), nullptr, 0);
  STAMP* bAgain = stampNew(kTestClass, fourcc("bbbb"), nullptr, 0);
  void* left[] = {a, b, nullptr};
  void* right[] = {bAgain, nullptr};
  EXPECT_EQ(getDiffStamps(left, left), nullptr);
  ARRAY diff = getDiffStamps(left, right);
  ASSERT_EQ(arraySize(diff), 1);
  EXPECT_EQ(diff[0], a);
  Free(diff);
  ARRAY all = getDiffStamps(left, nullptr);
  EXPECT_EQ(arraySize(all), 2);
  Free(all);
  EXPECT_EQ(a->references, 0);
  for (STAMP* s : {a, b, bAgain}) FreeSafe(s);
}

TEST_F(StampTest, ClassQueries) {
  STAMP* anim = stampNew(fourcc("anim"), fourcc("keys"), nullptr, 0);
  STAMP* layer = stampNew(fourcc("layr"), fourcc("name"), nullptr, 0);
  EXPECT_FALSE(stampInherit(anim));
  EXPECT_TRUE(stampInherit(layer));
  for (const char* known : {"tric", "layr", "disp", "rnd ", "Orvn", "smtc", "swec", "subc", "atla", "anim",
                            "attr", "unfd", "uv  ", "uvuv", "3max", "extc"}) {
    EXPECT_TRUE(isKnownStamp(FOURCC(known[0], known[1], known[2], known[3]), 0)) << known;
  }
  EXPECT_FALSE(isKnownStamp(fourcc("xXxX"), 0));
  EXPECT_FALSE(isKnownStamp(kTestClass, 0));
  const char* classText = nullptr;
  const char* nameText = nullptr;
  Stamp2ClassNameStr(layer, &classText, &nameText);
  EXPECT_STREQ(classText, "layr");
  EXPECT_STREQ(nameText, "name");
  FreeSafe(anim);
  FreeSafe(layer);
}

}  // namespace

// ---- Stamps on objects ---------------------------------------------------------

namespace {

class ObjectStampTest : public StampTest {
 protected:
  GEN3D* make() { return Init_GEN3D(kKindShape, nullptr); }
};

// Memory running out while a copy duplicates its stamps: the stamps
// duplicated so far (untracked) are released, whichever allocation fails.
TEST_F(ObjectStampTest, CopyRunningOutOfMemoryKeepsNoStamp) {
  const int tool = kyrelhost::registerTool("stamp-copy-oom", "", nullptr);
  GEN3D* source = make();
  void* one[] = {source, nullptr};
  const int value = 3;
  for (uint32_t name : {fourcc("one "), fourcc("two "), fourcc("thre")})
    stampInsertToArray(one, kPlainClass, name, &value, sizeof value);
  Free_GEN3D(Copy_GEN3D(source));
  testkit::LeakGuard guard;
  bool completed = false;
  for (long n = 1; n < 1000 && !completed; ++n) {
    const auto outcome = kyrelhost::runTool(tool, [&] {
      GEN3D* copy = nullptr;
      {
        testkit::ScopedAllocFailure fail(n);
        copy = Copy_GEN3D(source);
      }
      Free_GEN3D(copy);
    });
    completed = outcome == kyrelhost::ToolOutcome::Completed;
    EXPECT_EQ(guard.leaked(), 0) << "failing from allocation " << n;
    if (HasFailure()) break;
  }
  EXPECT_TRUE(completed);
  Free_GEN3D(source);
}

TEST_F(ObjectStampTest, SharedAcrossObjectsAndReleasedOnce) {
  Free_GEN3D(make());  // creation's own state, made once
  testkit::LeakGuard guard;
  GEN3D* objs[] = {make(), make(), make()};
  void* array[] = {objs[0], objs[1], objs[2], nullptr};
  const int value = 7;
  stampInsertToArray(array, kTestClass, fourcc("shar"), &value, sizeof value);
  STAMP* s = stampFind(objs[0], kTestClass, fourcc("shar"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(stampFind(objs[1], kTestClass, fourcc("shar")), s);
  EXPECT_EQ(stampFind(objs[2], kTestClass, fourcc("shar")), s);
  EXPECT_EQ(s->references, 3);

  stampFree(objs[0], kTestClass, fourcc("shar"));
  stampFree(objs[1], kTestClass, fourcc("shar"));
  EXPECT_EQ(stampGetData(objs[0], kTestClass, fourcc("shar")), nullptr);
  EXPECT_EQ(checkStampSanity(objs[1]), 0);
  EXPECT_EQ(gLog.calls, 0);
  EXPECT_EQ(s->references, 1);
  EXPECT_EQ(*static_cast<int*>(stampGetData(objs[2], kTestClass, fourcc("shar"))), 7);

  // Releasing the last holder runs the class hook once, with that object.
  Free_GEN3D(objs[2]);
  EXPECT_EQ(gLog.calls, 1);
  EXPECT_EQ(gLog.object, objs[2]);
  EXPECT_EQ(gLog.name, fourcc("shar"));
  Free_GEN3D(objs[0]);
  Free_GEN3D(objs[1]);
  EXPECT_EQ(gLog.calls, 1);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST_F(ObjectStampTest, SettingAKeyAgainReplacesTheStamp) {
  GEN3D* obj = make();
  STAMP* first = stampNew(kTestClass, fourcc("key1"), nullptr, 4);
  STAMP* second = stampNew(kTestClass, fourcc("key1"), nullptr, 4);
  stampSet(obj, first);
  stampSet(obj, first);  // already held: nothing changes
  EXPECT_EQ(first->references, 1);
  stampSet(obj, second);
  EXPECT_EQ(gLog.calls, 1);
  EXPECT_EQ(gLog.object, obj);
  EXPECT_EQ(stampFind(obj, kTestClass, fourcc("key1")), second);
  EXPECT_EQ(checkStampSanity(obj), 1);
  Free_GEN3D(obj);
  EXPECT_EQ(gLog.calls, 2);
}

// With avoid-free on, a set of the same size rewrites the held stamp in
// place; another size is ignored; the new stamp a call made is not kept.
TEST_F(ObjectStampTest, AvoidFreeRewritesInPlace) {
  GEN3D* obj = make();
  const int one = 1, two = 2;
  const double wide = 3;
  stampInsert(obj, kTestClass, fourcc("keep"), &one, sizeof one);
  STAMP* held = stampFind(obj, kTestClass, fourcc("keep"));
  stampAvoidFree(1);
  testkit::LeakGuard guard;
  stampInsert(obj, kTestClass, fourcc("keep"), &two, sizeof two);
  stampInsert(obj, kTestClass, fourcc("keep"), &wide, sizeof wide);
  stampAvoidFree(0);
  EXPECT_EQ(guard.leaked(), 0);
  EXPECT_EQ(stampFind(obj, kTestClass, fourcc("keep")), held);
  EXPECT_EQ(held->references, 1);
  EXPECT_EQ(held->size, int(sizeof two));
  EXPECT_EQ(*reinterpret_cast<int*>(held->data), 2);
  EXPECT_EQ(gLog.calls, 0);
  Free_GEN3D(obj);
}

TEST_F(ObjectStampTest, CopiesShareOnlyInstanceModeStamps) {
  GEN3D* src = make();
  GEN3D* dst = make();
  stampInsert(src, kTestClass, fourcc("inst"), nullptr, 4);
  stampInsert(src, kPlainClass, fourcc("copy"), nullptr, 4);
  STAMP* inst = stampSetInstanceMode(src, kTestClass, fourcc("inst"), 1);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(stampSetInstanceMode(src, kTestClass, fourcc("none"), 1), nullptr);
  stampCopy(src, dst, kTestClass, fourcc("inst"));
  stampCopy(src, dst, kPlainClass, fourcc("copy"));
  stampCopy(src, dst, kPlainClass, fourcc("none"));
  EXPECT_EQ(stampFind(dst, kTestClass, fourcc("inst")), inst);
  EXPECT_EQ(inst->references, 2);
  STAMP* copied = stampFind(dst, kPlainClass, fourcc("copy"));
  EXPECT_NE(copied, stampFind(src, kPlainClass, fourcc("copy")));
  EXPECT_EQ(copied->references, 1);

  // Taking a stamp out by identity leaves its count to the caller.
  stampFree3(dst, inst);
  EXPECT_EQ(stampFind(dst, kTestClass, fourcc("inst")), nullptr);
  EXPECT_EQ(inst->references, 2);
  stampFree2(inst);
  Free_GEN3D(src);
  Free_GEN3D(dst);
  EXPECT_EQ(gLog.calls, 1);  // the shared test-class stamp, once
}

TEST_F(ObjectStampTest, TraversalStopsAtTheFirstTrue) {
  GEN3D* obj = make();
  for (uint32_t name : {fourcc("aaaa"), fourcc("bbbb"), fourcc("cccc")}) stampInsert(obj, kPlainClass, name, nullptr, 0);
  static int seen;
  seen = 0;
  stampTraversal(
      obj,
      [](int user, uint32_t, uint32_t name, int, void*) {
        ++seen;
        return name == uint32_t(user);
      },
      int(fourcc("bbbb")));
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(checkStampSanity(obj), 3);
  stampFlush(obj);
  EXPECT_EQ(checkStampSanity(obj), 0);
  Free_GEN3D(obj);
}

}  // namespace
