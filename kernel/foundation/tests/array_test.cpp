#include <algorithm>
#include <string>
#include <vector>

#include "geokern/array.h"
#include "geokern/memory.h"
#include "kyrelhost/host.h"
#include "testkit.h"

namespace {

int gItems[6];
void* const x = &gItems[0];
void* const y = &gItems[1];
void* const z = &gItems[2];
void* const w = &gItems[3];

// A new array of the given entries (null for none).
ARRAY make(std::vector<void*> entries) { return ListToArray(int(entries.size()), entries.data()); }

std::vector<void*> entriesOf(ARRAY a) { return std::vector<void*>(a, a + arraySize(a)); }

TEST(Array, AddAndSubEntryKeepTheTerminatorAndReleaseWhenEmpty) {
  testkit::LeakGuard guard;
  ARRAY a = arrayAddEntry(nullptr, x);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(entriesOf(a), (std::vector<void*>{x}));
  EXPECT_EQ(a[1], nullptr);
  EXPECT_EQ(arrayAddEntry(a, nullptr), a);
  a = arrayAddEntry(a, y);
  a = arrayAddEntry(a, x);  // no duplicate check
  EXPECT_EQ(entriesOf(a), (std::vector<void*>{x, y, x}));
  EXPECT_EQ(arrayHead(a), a);

  a = arraySubEntry(a, z);  // absent: same entries
  EXPECT_EQ(entriesOf(a), (std::vector<void*>{x, y, x}));
  a = arraySubEntry(a, x);  // the first occurrence goes
  EXPECT_EQ(entriesOf(a), (std::vector<void*>{y, x}));
  a = arraySubEntry(a, y);
  a = arraySubEntry(a, x);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(arraySubEntry(nullptr, x), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Array, SearchesFindTheFirstOccurrence) {
  ARRAY a = make({x, y, z, y});
  EXPECT_EQ(arraySize(a), 4);
  EXPECT_EQ(arrayGetIndex(a, y), 1);
  EXPECT_EQ(arrayGetIndex(a, w), -1);
  EXPECT_EQ(arrayGetIndex(a, nullptr), -1);
  EXPECT_EQ(arrayGetIndex(nullptr, x), -1);
  EXPECT_TRUE(arrayIsInArray(a, z));
  EXPECT_FALSE(arrayIsInArray(a, nullptr));
  EXPECT_FALSE(arrayIsInArray(nullptr, x));
  EXPECT_EQ(arraySize(nullptr), 0);
  Free(a);
}

TEST(Array, DiffKeepsOrderAndRepeatsAndEqualIgnoresThem) {
  testkit::LeakGuard guard;
  ARRAY a = make({x, y, x, z});
  ARRAY b = make({y});
  ARRAY d = arrayDiff(a, b);
  EXPECT_EQ(entriesOf(d), (std::vector<void*>{x, x, z}));
  EXPECT_EQ(arrayDiff(a, a), nullptr);
  EXPECT_EQ(arrayDiff(nullptr, b), nullptr);
  ARRAY copy = arrayDiff(a, nullptr);
  EXPECT_EQ(entriesOf(copy), entriesOf(a));
  EXPECT_NE(copy, a);

  ARRAY reversed = arrayCopy(a);
  arrayReverse(reversed);
  EXPECT_EQ(entriesOf(reversed), (std::vector<void*>{z, x, y, x}));
  EXPECT_TRUE(arrayEqual(a, reversed));
  ARRAY twice = make({x, x});
  ARRAY once = make({x});
  EXPECT_TRUE(arrayEqual(twice, once));
  EXPECT_FALSE(arrayEqual(a, b));
  EXPECT_FALSE(arrayEqual(once, nullptr));
  EXPECT_TRUE(arrayEqual(nullptr, nullptr));
  for (ARRAY r : {a, b, d, copy, reversed, twice, once}) Free(r);
  EXPECT_EQ(arrayCopy(nullptr), nullptr);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Array, AddAndSubArray) {
  testkit::LeakGuard guard;
  ARRAY a = make({x, y});
  ARRAY b = make({y, z});
  a = arrayAddArray(a, b);
  EXPECT_EQ(entriesOf(a), (std::vector<void*>{x, y, y, z}));
  EXPECT_EQ(arrayAddArray(a, nullptr), a);
  a = arraySubArray(a, b);
  EXPECT_EQ(entriesOf(a), (std::vector<void*>{x, y}));
  EXPECT_EQ(arraySubArray(a, nullptr), a);
  EXPECT_EQ(arraySubArray(nullptr, b), nullptr);
  ARRAY c = arrayAddArray(nullptr, b);
  EXPECT_NE(c, b);
  EXPECT_EQ(entriesOf(c), entriesOf(b));

  // An array combined with itself: every resize moves the source too.
  a = arrayAddArray(a, a);
  EXPECT_EQ(entriesOf(a), (std::vector<void*>{x, y, x, y}));
  a = arraySubArray(a, a);
  EXPECT_EQ(a, nullptr);
  Free(b);
  Free(c);
  EXPECT_EQ(guard.leaked(), 0);
}

TEST(Array, ListToArrayFreeArrayAndFunc) {
  testkit::LeakGuard guard;
  EXPECT_EQ(ListToArray(0, nullptr), nullptr);
  void* items[] = {Alloc(1, 8), Alloc(1, 16), Alloc(1, 4)};
  ARRAY a = ListToArray(3, items);
  EXPECT_EQ(entriesOf(a), (std::vector<void*>{items[0], items[1], items[2]}));
  std::vector<void*> seen;
  static std::vector<void*>* sink;
  sink = &seen;
  arrayFunc(a, [](void* e) { sink->push_back(e); });
  EXPECT_EQ(seen, entriesOf(a));
  arrayFunc(nullptr, [](void*) { ADD_FAILURE(); });
  arrayReverse(nullptr);
  arrayFreeArray(nullptr);
  arrayFreeArray(a);
  EXPECT_EQ(guard.leaked(), 0);
}

// Arrays grown and shrunk by every means against plain vectors: entry by
// entry past several doublings of their room, emptied from the middle,
// combined with themselves, and changed behind the family's back by a
// Realloc, a Free and a new array at a reused address.  After every step
// each array holds its model's entries, null-terminated, and arraySize
// agrees.
TEST(Array, GrowthAndRememberedCountsFollowAPlainModel) {
  testkit::LeakGuard guard;
  static int pool[64];
  auto item = [](size_t i) -> void* { return &pool[i % 64]; };
  ARRAY arrays[3] = {};
  std::vector<void*> model[3];
  auto agree = [&](int k, const char* step) {
    ASSERT_EQ(arraySize(arrays[k]), int(model[k].size())) << step;
    ASSERT_EQ(entriesOf(arrays[k]), model[k]) << step;
    if (arrays[k]) {
      ASSERT_EQ(arrays[k][model[k].size()], nullptr) << step;
    }
  };
  unsigned seed = 12345;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 6000; ++step) {
    const int k = int(next(3));
    std::vector<void*>& m = model[k];
    switch (next(10)) {
      case 0:
      case 1:
      case 2:
      case 3: {  // mostly appends, so the arrays grow well past their first room
        void* e = item(next(64));
        arrays[k] = arrayAddEntry(arrays[k], e);
        m.push_back(e);
        agree(k, "add");
        break;
      }
      case 4: {
        void* e = item(next(64));
        arrays[k] = arraySubEntry(arrays[k], e);
        if (auto at = std::find(m.begin(), m.end(), e); at != m.end()) m.erase(at);
        agree(k, "sub");
        break;
      }
      case 5: {
        const int other = int(next(3));
        std::vector<void*> added = model[other];
        arrays[k] = arrayAddArray(arrays[k], arrays[other]);
        m.insert(m.end(), added.begin(), added.end());
        agree(k, "add array");
        agree(other == k ? k : other, "add array source");
        break;
      }
      case 6: {  // a copy made elsewhere, resized there to its exact size
        if (m.empty()) break;
        ARRAY copy = static_cast<ARRAY>(Alloc(int(m.size() + 1), int(sizeof(void*))));
        std::copy(m.begin(), m.end(), copy);
        Free(arrays[k]);
        arrays[k] = copy;
        agree(k, "replaced by a copy");
        break;
      }
      case 7: {  // shortened by a Realloc of the caller's own, terminator kept
        if (m.size() < 2) break;
        const size_t keep = m.size() / 2;
        arrays[k] = static_cast<ARRAY>(Realloc(arrays[k], int((keep + 1) * sizeof(void*))));
        arrays[k][keep] = nullptr;
        m.resize(keep);
        agree(k, "shortened by Realloc");
        break;
      }
      case 8: {  // emptied: a new array may take the address
        if (next(8)) break;
        Free(arrays[k]);
        arrays[k] = nullptr;
        m.clear();
        agree(k, "freed");
        break;
      }
      default: {
        while (!m.empty() && next(4)) {
          void* e = m[m.size() / 2];
          arrays[k] = arraySubEntry(arrays[k], e);
          m.erase(std::find(m.begin(), m.end(), e));
        }
        agree(k, "emptied from the middle");
        break;
      }
    }
    if (HasFatalFailure()) return;
  }
  for (ARRAY a : arrays) Free(a);
  EXPECT_EQ(guard.leaked(), 0);
}

// Out of memory while growing: the fatal error reaches the tool boundary and
// the tool's arrays are released with it.
TEST(Array, OutOfMemoryInsideAToolLeaksNothing) {
  const int tool = kyrelhost::registerTool("array-oom", "", nullptr);
  testkit::LeakGuard guard;
  const auto outcome = kyrelhost::runTool(tool, [&] {
    ARRAY a = make({x, y, z});
    // More entries than any spare room of a can take: the growth allocates.
    ARRAY b = make(std::vector<void*>(64, y));
    testkit::ScopedAllocFailure fail(1);
    a = arrayAddArray(a, b);
    ADD_FAILURE() << "grew without memory";
  });
  EXPECT_EQ(outcome, kyrelhost::ToolOutcome::FatalError);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace
