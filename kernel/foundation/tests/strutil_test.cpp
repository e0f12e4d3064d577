/*
 * Checks the kernel's string helpers by calling them on small literals and comparing the returned
 * text, pointer or index. Helpers that return allocated blocks run under a LeakGuard, so ownership
 * is checked along with content. Other results live in buffers the helpers keep and reuse, so
 * their texts must be read before later calls overwrite them.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "geokern/memory.h"
#include "geokern/strutil.h"
#include "geokern/types.h"
#include "testkit.h"

namespace {

TEST(StrUtil, BoundedCopyAndLowerCase) {
  char dst[8];
  // The x filling makes a missing terminator visible: without it, the first copy would read as
  // "abcxx...".
  std::memset(dst, 'x', sizeof dst);
  EXPECT_EQ(strcpymax(dst, "abcdef", 3), dst);
  EXPECT_STREQ(dst, "abc");
  // Seven is the largest bound for this array, since the terminator needs the eighth byte.
  EXPECT_STREQ(strcpymax(dst, "ab", 7), "ab");
  EXPECT_STREQ(strcpymax(dst, "abc", 0), "");

  char text[] = "MiXeD 42";
  EXPECT_STREQ(strlower(text, text), "mixed 42");
  char out[16];
  EXPECT_STREQ(strlower(out, "ABC"), "abc");
}

TEST(StrUtil, ConcatenationAndDuplicationMakeKernelBlocks) {
  testkit::LeakGuard guard;
  char* s = strcatvar(nullptr, "ab", "cd", static_cast<char*>(nullptr));
  EXPECT_STREQ(s, "abcd");
  // The old block passes to strcatvar, and only the returned pointer may be used or freed
  // afterwards. The zero leak count below depends on that.
  s = strcatvar(s, "", "e", static_cast<char*>(nullptr));
  EXPECT_STREQ(s, "abcde");
  EXPECT_EQ(strcatvar(nullptr, static_cast<char*>(nullptr)), nullptr);
  char* copy = dumpstr(s);
  EXPECT_NE(copy, s);
  EXPECT_STREQ(copy, "abcde");
  EXPECT_EQ(dumpstr(nullptr), nullptr);
  Free(s);
  Free(copy);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(StrUtil, FourCharacterCodesRotateThroughFourBuffers) {
  EXPECT_STREQ(FDCTypeToString(fourcc("tric")), "tric");
  // A zero byte is skipped rather than ending the text, so the letters after it survive.
  EXPECT_STREQ(FDCTypeToString(FOURCC('a', 0, 'b', 'c')), "abc");
  EXPECT_STREQ(FDCTypeToString(0), "");
  std::vector<const char*> texts;
  const char* names[] = {"aaaa", "bbbb", "cccc", "dddd", "eeee"};
  for (const char* n : names) texts.push_back(FDCTypeToString(FOURCC(n[0], n[1], n[2], n[3])));
  EXPECT_EQ(texts[4], texts[0]);  // the fifth call reuses the first buffer
  // Starts at 1 because the first pointer now shows "eeee".
  for (int i = 1; i < 5; ++i) EXPECT_STREQ(texts[i], names[i]);
}

TEST(StrUtil, MenuAcceleratorsAreStrippedIntoAGrowingBuffer) {
  EXPECT_STREQ(StripMenuAccelerator("&File"), "File");
  EXPECT_STREQ(StripMenuAccelerator("Save &As && Quit"), "Save As  Quit");
  const std::string longText = "&" + std::string(300, 'm');
  testkit::LeakGuard guard;
  EXPECT_EQ(StripMenuAccelerator(longText.c_str()), longText.substr(1));
  EXPECT_STREQ(StripMenuAccelerator(nullptr), "");
  EXPECT_LE(guard.leaked(), 0);  // the buffer is reused, never doubled
}

TEST(StrUtil, OlderPlatformTextIsTranslatedInPlace) {
  char text[] = "a|b\x88\x8E\x8F\x90\x94\x99\x9D\x9E\x89z";
  TranslateMacHyph(text);
  EXPECT_STREQ(text, "a\nbaeeeiouu\x89z");
}

bool sameInt(void* key, void* element) { return *static_cast<int*>(key) == *static_cast<int*>(element); }

TEST(StrUtil, LinearSearches) {
  // The search starts at the id inside the first record and steps by the whole record size, so it
  // visits ids only. Two records hold 9, and the lower index wins.
  struct Record {
    double weight;
    int id;
  } records[] = {{1.0, 7}, {2.0, 9}, {3.0, 9}};
  int key = 9;
  EXPECT_EQ(Exist(&key, &records[0].id, 3, sizeof(Record), sameInt), 1);
  key = 4;
  EXPECT_EQ(Exist(&key, &records[0].id, 3, sizeof(Record), sameInt), -1);

  const int values[] = {4, 8, 8};
  EXPECT_EQ(IntExist(8, values, 3), 1);
  EXPECT_EQ(IntExist(5, values, 3), -1);
  EXPECT_EQ(IntExist(4, values, 0), -1);
}

struct DoubleCase {
  const char* name;
  double x;
  std::vector<double> values;
  double tolerance;
  int expected;
};

class DoubleSearch : public testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleSearch, FindsTheFirstValueWithinTolerance) {
  const DoubleCase& c = GetParam();
  EXPECT_EQ(DoubleExist(c.x, c.values.data(), int(c.values.size()), c.tolerance), c.expected);
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// A match needs a distance strictly below the tolerance. NaN entries and equal infinities both
// give a NaN difference, and both rows expect a match.
const DoubleCase kDoubleCases[] = {
    {"within_tolerance", 1.0, {0.5, 1.0005}, 0.001, 1},
    {"distance_equal_to_tolerance_misses", 1.0, {1.5}, 0.5, -1},
    {"none_close", 1.0, {2.0, 3.0}, 0.001, -1},
    {"nan_does_not_compare", 1.0, {5.0, kNaN}, 0.001, 1},
    {"equal_infinities", kInf, {1.0, kInf}, 0.001, 1},
    {"opposite_infinities", kInf, {-kInf}, 0.001, -1},
};
INSTANTIATE_TEST_SUITE_P(StrUtil, DoubleSearch, testing::ValuesIn(kDoubleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
