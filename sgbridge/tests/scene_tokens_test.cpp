// The grammar tracker's keywords, and the DEF names' indices in their open
// table (scene_tokens.h, open_table.h).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rules/open_table.h"
#include "check/scene_tokens.h"

namespace sgtest {
namespace {

using sgtext::SceneTokens;

// Coin's keywords where nothing waits for a name, each with the role of
// the word after it.
struct KeywordRow {
  const char* word;
  SceneTokens::Role next;
};

class Keywords : public ::testing::TestWithParam<KeywordRow> {};

TEST_P(Keywords, AreSeenAndSayWhatFollows) {
  SceneTokens tokens;
  tokens.word("Separator");
  tokens.opened('{');
  tokens.word(GetParam().word);
  EXPECT_EQ(tokens.role(), SceneTokens::Role::kKeyword);
  tokens.word("Name");
  EXPECT_EQ(tokens.role(), GetParam().next);
}

const KeywordRow kKeywordRows[] = {
    {"DEF", SceneTokens::Role::kDefName},       {"USE", SceneTokens::Role::kUseName},
    {"ROUTE", SceneTokens::Role::kRouteFrom},   {"IS", SceneTokens::Role::kIsName},
    {"PROTO", SceneTokens::Role::kProtoName},   {"EXTERNPROTO", SceneTokens::Role::kProtoName},
};
INSTANTIATE_TEST_SUITE_P(Coin, Keywords, ::testing::ValuesIn(kKeywordRows),
                         [](const auto& info) { return std::string(info.param.word); });

TEST(SceneTokensTest, WordsLikeKeywordsAreNone) {
  SceneTokens tokens;
  for (const char* word : {"DEFS", "Def", "USED", "IndexedFaceSet", "PointSet", "TO", "E", "="}) {
    tokens.word(word);
    EXPECT_EQ(tokens.role(), SceneTokens::Role::kOther) << word;
  }
  tokens.word("ROUTE");
  tokens.word("A.out");
  tokens.word("TO");
  EXPECT_EQ(tokens.role(), SceneTokens::Role::kKeyword) << "TO after a ROUTE's source";
  tokens.word("B.in");
  EXPECT_EQ(tokens.role(), SceneTokens::Role::kRouteTarget);
  tokens.word("=");
  tokens.word("USE");
  tokens.word("B");
  EXPECT_TRUE(tokens.connects()) << "a USE after = connects a field";
}

// Names from a text, many enough that the table grows several times:
// each keeps the index it was first given, through every growth.
TEST(SceneTokensTest, DefNamesKeepTheirIndicesAsTheTableGrows) {
  constexpr int kNames = 20000;
  std::vector<std::string> names;
  for (int k = 0; k < kNames; ++k) names.push_back("N" + std::to_string(k));
  sgtext::NameIndices indices;
  EXPECT_EQ(indices.find("N0"), -1) << "an empty table";
  for (int k = 0; k < kNames; ++k) {
    const auto [index, fresh] = indices.insert(names[size_t(k)]);
    ASSERT_EQ(index, k);
    ASSERT_TRUE(fresh);
    const auto [again, freshAgain] = indices.insert(std::string_view(names[size_t(k / 2)]));
    ASSERT_EQ(again, k / 2);
    ASSERT_FALSE(freshAgain);
  }
  EXPECT_EQ(indices.size(), size_t(kNames));
  for (int k = 0; k < kNames; ++k) ASSERT_EQ(indices.find(names[size_t(k)]), k);
  EXPECT_EQ(indices.find("N20000"), -1);
  EXPECT_EQ(indices.find(""), -1);
  const auto [empty, fresh] = indices.insert(std::string_view());
  EXPECT_EQ(empty, kNames) << "an empty name is a name";
  EXPECT_TRUE(fresh);
  EXPECT_EQ(indices.find(""), kNames);
}

// Keys that all hash alike, so that every key probes from one slot on, and
// a count of the slots a lookup looks at: a table allowed past half full
// fills up, and a lookup that misses there never meets an empty slot (the
// count then stops it, as a failure).
struct CollidingKeys {
  using Key = int;
  struct Slot {
    int key = -1;  // -1: empty
  };
  static constexpr size_t kFirstSlots = 2;
  static constexpr int kMostProbes = 1 << 16;
  static inline int probes = 0;
  static uint64_t hash(int) { return 0; }
  static uint64_t hashOf(const Slot&) { return 0; }
  static bool empty(const Slot& slot) { return slot.key < 0; }
  static bool holds(const Slot& slot, int key, uint64_t) {
    if (++probes > kMostProbes) throw std::runtime_error("the lookup found no empty slot");
    return slot.key == key;
  }
  static void place(Slot& slot, int key, uint64_t) { slot.key = key; }
};

// At each count the table may hold, half full at its bound (a power of
// two), a lookup that misses ends after the keys and one empty slot.
TEST(OpenTableTest, AMissEndsInATableGrownToItsBound) {
  sgbridge::OpenTable<CollidingKeys> table;
  constexpr int kKeys = 256;
  for (int key = 0; key < kKeys; ++key) {
    ASSERT_TRUE(table.insert(key).second);
    CollidingKeys::probes = 0;
    EXPECT_EQ(table.find(kKeys), nullptr);
    ASSERT_EQ(CollidingKeys::probes, key + 2) << (key + 1) << " keys";
    ASSERT_NE(table.find(key), nullptr);
  }
}

}  // namespace
}  // namespace sgtest
