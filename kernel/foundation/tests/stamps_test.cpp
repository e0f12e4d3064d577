// Stamps as records: sharing by reference, release hooks, duplication.
#include "geokern/stamps.h"

#include <cstring>
#include <string>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "testkit.h"

namespace {

constexpr uint32_t kTestClass = fourcc("tst1");
constexpr uint32_t kOtherClass = fourcc("tst2");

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
