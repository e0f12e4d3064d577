// Attribute chunks: layout, exclusive class groups, chunk operations.
#include "geokern/attributes.h"

#include <cstring>
#include <string>
#include <vector>

#include "geokern/group.h"
#include "geokern/object.h"
#include "geokern/stamps.h"
#include "testkit.h"

namespace {

// Reads exactly four characters, so shorter names are padded in the tables, as in "fov ".
uint32_t code(const char* s) { return FOURCC(s[0], s[1], s[2], s[3]); }

// Undoes code(): the first character comes from the highest byte, so the names in the expected
// lists read in their written order.
std::string text(uint32_t c) {
  return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

struct Entry {
  const char* type;
  const char* attrClass;
  float value;  // first float of the value, the rest zero
};

// The buffer is 20 bytes because that is the size of the largest type used here, "strg"; a smaller
// type has its value at the front. The returned pointer replaces the one passed in, so a caller
// must store it.
ATTR_CHUNK* add(ATTR_CHUNK* chunk, const Entry& e) {
  unsigned char value[20] = {};
  std::memcpy(value, &e.value, sizeof e.value);
  return attrAddAttribute(chunk, code(e.type), code(e.attrClass), value);
}

// Starts from null, so the first add has to create the chunk. The caller owns the result and
// releases it with Free.
ATTR_CHUNK* build(std::initializer_list<Entry> entries) {
  ATTR_CHUNK* chunk = nullptr;
  for (const Entry& e : entries) chunk = add(chunk, e);
  return chunk;
}

// The visitor's user value is an int: the sink is reached through a static.
std::vector<std::string>* gSink = nullptr;

// Returns false so that the traversal goes on to the next entry. The value is cut to an int for
// printing, so the entries in these tests use whole numbers.
bool record(ATTR_CHUNK*, uint32_t type, uint32_t attrClass, void* value, int) {
  float v = 0;
  std::memcpy(&v, value, sizeof v);
  gSink->push_back(text(type) + "/" + text(attrClass) + "=" + std::to_string(int(v)));
  return false;
}

// "type/class=value" for each entry, in order.
std::vector<std::string> describe(ATTR_CHUNK* chunk) {
  std::vector<std::string> out;
  // Must be set before the walk, because record writes through it. It points at a local and is
  // good only until this call returns, which is why every call sets it anew. A null chunk yields
  // an empty list.
  gSink = &out;
  attrTraversalChunk(chunk, record, 0);
  return out;
}

TEST(AttrTypes, SizesAndKinds) {
  struct Row {
    const char* type;
    int size, kind;
  };
  for (const Row& r : {Row{"colo", 12, 5}, Row{"trsp", 12, 5}, Row{"enu9", 4, 3}, Row{"diff", 4, 2},
                       Row{"fov ", 4, 2}, Row{"scl3", 12, 0}, Row{"rota", 12, 1}, Row{"date", 4, 6},
                       Row{"strg", 20, 4}, Row{"what", 4, 3}}) {
    EXPECT_EQ(attrGetSizeofType(code(r.type)), r.size) << r.type;
    EXPECT_EQ(attrGetOpcodeType(code(r.type)), r.kind) << r.type;
  }
}

TEST(AttrChunk, EntriesArePackedBehindTheHeader) {
  ATTR_CHUNK* chunk = build({{"strg", "GENE", 1}, {"what", "GENE", 2}});
  EXPECT_EQ(chunk->count, 2u);
  // Each entry has 12 bytes ahead of its value: 12 + 20 = 32 for "strg" and 12 + 4 = 16 for
  // "what". The checks below read the first entry's size at byte 8 and its type at byte 12; the
  // second entry then starts at 8 + 32 = 40.
  EXPECT_EQ(chunk->size, uint32_t(kAttrChunkHeader + 32 + 16));
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(chunk);
  uint32_t word = 0;
  std::memcpy(&word, bytes + 8, 4);
  EXPECT_EQ(word, 32u);
  std::memcpy(&word, bytes + 12, 4);
  EXPECT_EQ(word, code("strg"));
  std::memcpy(&word, bytes + 40, 4);
  EXPECT_EQ(word, 16u);
  Free(chunk);
}

struct GroupCase {
  const char* name;
  std::vector<Entry> start;
  Entry added;
  std::vector<std::string> expected;
};

class AttrGroups : public ::testing::TestWithParam<GroupCase> {};

// Entries go in one at a time, so exclusion already applies while the start list is built; each
// start list therefore holds only classes that can stand together.
TEST_P(AttrGroups, AddingAnAttributeRemovesItsGroupRivals) {
  const GroupCase& c = GetParam();
  ATTR_CHUNK* chunk = nullptr;
  for (const Entry& e : c.start) chunk = add(chunk, e);
  chunk = add(chunk, c.added);
  EXPECT_EQ(describe(chunk), c.expected);
  Free(chunk);
}

// Exclusion goes by class and ignores the type: adding colo/WOOD drops diff/MARB as well as
// colo/MARB. Adding asmo/RNDR drops both the CAME and the LIGT entry but leaves Q3DL. An entry
// with the same type and class is overwritten where it stands, so colo/Q3DC=5 stays ahead of
// diff/Q3DC=2, while a new pair goes to the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttrGroups,
    ::testing::Values(
        GroupCase{"WoodExcludesMarble",
                  {{"colo", "MARB", 1}, {"diff", "MARB", 2}},
                  {"colo", "WOOD", 3},
                  {"colo/WOOD=3"}},
        GroupCase{"SameKeyOverwrites", {{"diff", "GENE", 1}}, {"diff", "GENE", 2}, {"diff/GENE=2"}},
        GroupCase{"OtherGroupsStay",
                  {{"colo", "GENE", 1}, {"colo", "ALGO", 2}, {"spec", "MARB", 3}},
                  {"spec", "WOOD", 4},
                  {"colo/GENE=1", "colo/ALGO=2", "spec/WOOD=4"}},
        GroupCase{"ThreeWayGroup",
                  {{"fov ", "CAME", 1}, {"bias", "LIGT", 2}, {"freq", "Q3DL", 3}},
                  {"asmo", "RNDR", 4},
                  {"freq/Q3DL=3", "asmo/RNDR=4"}},
        GroupCase{"ClassOutsideGroupsExcludesNothing",
                  {{"colo", "WOOD", 1}},
                  {"colo", "XTRA", 2},
                  {"colo/WOOD=1", "colo/XTRA=2"}},
        GroupCase{"SameClassKeepsOtherTypes",
                  {{"colo", "Q3DC", 1}, {"diff", "Q3DC", 2}},
                  {"colo", "Q3DC", 5},
                  {"colo/Q3DC=5", "diff/Q3DC=2"}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST(AttrChunk, LookupsAndCopies) {
  ATTR_CHUNK* chunk = build({{"colo", "GENE", 7}, {"diff", "WOOD", 8}});
  float out = -1;
  attrUpdtAttributeValue(chunk, code("diff"), code("WOOD"), &out);
  EXPECT_EQ(out, 8.0f);
  // Resetting to -1 shows that a miss leaves the output alone: the chunk has diff and it has GENE,
  // but not the two in one entry.
  out = -1;
  attrUpdtAttributeValue(chunk, code("diff"), code("GENE"), &out);
  EXPECT_EQ(out, -1.0f);
  EXPECT_EQ(attrGetAttributeValue(nullptr, code("colo"), code("GENE")), nullptr);
  EXPECT_TRUE(attrHasClass(chunk, code("WOOD")));
  EXPECT_FALSE(attrHasClass(chunk, code("MARB")));
  EXPECT_FALSE(attrHasClass(nullptr, code("WOOD")));

  ATTR_CHUNK* copy = attrCopyChunk(chunk);
  ASSERT_NE(copy, chunk);
  EXPECT_EQ(0, std::memcmp(copy, chunk, chunk->size));
  EXPECT_EQ(attrCopyChunk(nullptr), nullptr);

  // b's marble replaces a's wood; a is released, b kept.
  ATTR_CHUNK* b = build({{"refl", "MARB", 9}});
  // The first argument is used up, so copy must not be touched afterwards, and only merged appears
  // in the Free list below. WOOD and MARB exclude each other, so diff/WOOD=8 goes while
  // colo/GENE=7 stays.
  ATTR_CHUNK* merged = attrAddChunk(copy, b);
  EXPECT_EQ(describe(merged), (std::vector<std::string>{"colo/GENE=7", "refl/MARB=9"}));
  EXPECT_EQ(describe(b), (std::vector<std::string>{"refl/MARB=9"}));
  // With no first chunk the result is still a separate block and not b itself, so both have to be
  // freed.
  ATTR_CHUNK* fromNull = attrAddChunk(nullptr, b);
  EXPECT_NE(fromNull, b);
  EXPECT_EQ(attrAddChunk(chunk, nullptr), chunk);
  for (ATTR_CHUNK* c : {chunk, b, merged, fromNull}) Free(c);
}

TEST(AttrChunk, TraversalStopsAtTheFirstTrue) {
  ATTR_CHUNK* chunk = build({{"colo", "GENE", 1}, {"diff", "GENE", 2}, {"spec", "GENE", 3}});
  // Static because the lambda may capture nothing if it is to convert to a plain function pointer;
  // the type to stop at travels through the int user value instead.
  static int seen;
  seen = 0;
  auto stopAtDiff = [](ATTR_CHUNK*, uint32_t type, uint32_t, void*, int user) {
    ++seen;
    return type == uint32_t(user);
  };
  EXPECT_TRUE(attrTraversalChunk(chunk, stopAtDiff, int(code("diff"))));
  EXPECT_EQ(seen, 2);
  // No entry has type 0, so the callback never answers true and the walk ends with false.
  EXPECT_FALSE(attrTraversalChunk(chunk, stopAtDiff, 0));
  EXPECT_FALSE(attrTraversalChunk(nullptr, stopAtDiff, 0));
  Free(chunk);
}

// A chunk whose second entry claims a size its type does not have, or runs
// past the chunk, is read up to that entry and never beyond.
TEST(AttrChunk, BrokenEntriesEndTheWalk) {
  ATTR_CHUNK* chunk = build({{"colo", "GENE", 1}, {"diff", "GENE", 2}, {"spec", "GENE", 3}});
  // The first entry takes 12 + 12 = 24 bytes, so this is the size word of the second one.
  unsigned char* second = reinterpret_cast<unsigned char*>(chunk) + kAttrChunkHeader + 24;
  const uint32_t bogus = 0x7ffffff0;
  std::memcpy(second, &bogus, 4);
  EXPECT_EQ(describe(chunk), (std::vector<std::string>{"colo/GENE=1"}));
  // The bytes of spec are intact, but it lies behind the broken entry and cannot be reached, since
  // entries are found by stepping over the sizes before them.
  EXPECT_EQ(attrGetAttributeValue(chunk, code("spec"), code("GENE")), nullptr);
  // Adding to a damaged chunk must not crash, and what can be read from it stays the same.
  chunk = add(chunk, {"refl", "GENE", 4});
  EXPECT_EQ(describe(chunk), (std::vector<std::string>{"colo/GENE=1"}));
  Free(chunk);
}

}  // namespace

// ---- Chunks on objects -----------------------------------------------------------

namespace {

class AttrObjects : public ::testing::Test {
 protected:
  static GEN3D* withChunk(std::initializer_list<Entry> entries) {
    GEN3D* obj = Init_GEN3D(kKindShape, nullptr);
    // An empty list leaves the object with no stamp at all, which the tests use as the bare case.
    if (entries.size() > 0) {
      ATTR_CHUNK* chunk = build(entries);
      attrSetAttribute_GEN3D(obj, chunk, kAttrStampClass, kAttrStampName);
      // The chunk can go at once because the object keeps its own copy.
      Free(chunk);
    }
    return obj;
  }
  static std::vector<std::string> chunkOf(GEN3D* obj) {
    ATTR_CHUNK* chunk = attrGetAttribute_GEN3D(obj, kAttrStampClass, kAttrStampName);
    std::vector<std::string> out = describe(chunk);
    Free(chunk);
    return out;
  }
  // Gives the stamp itself and not a copy, so comparing two results shows whether objects share
  // it.
  static STAMP* stampOf(GEN3D* obj) { return stampFind(obj, kAttrStampClass, kAttrStampName); }
};

using Texts = std::vector<std::string>;

// Objects whose chunk the new one covers share one stamp; the others merge,
// and a merge drops what the new chunk's classes exclude.
TEST_F(AttrObjects, SetSharesOrMerges) {
  GEN3D* covered = withChunk({{"colo", "GENE", 1}});
  GEN3D* bare = withChunk({});
  GEN3D* other = withChunk({{"refl", "GENE", 3}});
  GEN3D* marble = withChunk({{"colo", "MARB", 4}, {"spec", "MARB", 5}});
  // The array calls take no count; the null entry marks the end.
  void* objects[] = {covered, bare, other, nullptr};
  ATTR_CHUNK* chunk = build({{"colo", "GENE", 1}, {"diff", "GENE", 2}});
  // covered holds only colo/GENE, which the new chunk also has, and bare holds nothing, so both
  // point to one stamp with two references. other has refl/GENE, which the new chunk lacks, so it
  // gets a merged stamp of its own, with the new entries first.
  attrSetAttribute_GEN3DArray(objects, chunk, kAttrStampClass, kAttrStampName);
  EXPECT_EQ(chunkOf(covered), (Texts{"colo/GENE=1", "diff/GENE=2"}));
  EXPECT_EQ(stampOf(covered), stampOf(bare));
  EXPECT_EQ(stampOf(covered)->references, 2);
  EXPECT_EQ(chunkOf(other), (Texts{"colo/GENE=1", "diff/GENE=2", "refl/GENE=3"}));
  EXPECT_EQ(stampOf(other)->references, 1);
  Free(chunk);

  ATTR_CHUNK* wood = build({{"colo", "WOOD", 6}});
  attrSetAttribute_GEN3D(marble, wood, kAttrStampClass, kAttrStampName);
  EXPECT_EQ(chunkOf(marble), (Texts{"colo/WOOD=6"}));
  // A null chunk is accepted and changes nothing; it does not clear the attributes.
  attrSetAttribute_GEN3D(marble, nullptr, kAttrStampClass, kAttrStampName);
  EXPECT_EQ(chunkOf(marble), (Texts{"colo/WOOD=6"}));
  Free(wood);
  for (GEN3D* obj : {covered, bare, other, marble}) Free_GEN3D(obj);
}

TEST_F(AttrObjects, SubtractKeepsTheRest) {
  GEN3D* bare = withChunk({});
  GEN3D* both = withChunk({{"colo", "GENE", 1}, {"diff", "GENE", 2}});
  void* objects[] = {bare, both, nullptr};
  ATTR_CHUNK* colour = build({{"colo", "GENE", 1}});
  attrSubAttribute_GEN3DArray(objects, colour, kAttrStampClass, kAttrStampName);
  EXPECT_EQ(stampOf(bare), nullptr);
  EXPECT_EQ(chunkOf(both), (Texts{"diff/GENE=2"}));
  Free(colour);
  Free_GEN3D(bare);
  Free_GEN3D(both);
}

TEST_F(AttrObjects, ReadingGivesACopy) {
  GEN3D* obj = withChunk({{"diff", "GENE", 2}});
  ATTR_CHUNK* copy = attrGetAttribute_GEN3D(obj, kAttrStampClass, kAttrStampName);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(static_cast<void*>(copy), static_cast<void*>(stampOf(obj)->data));
  Free(copy);
  GEN3D* bare = withChunk({});
  EXPECT_EQ(attrGetAttribute_GEN3D(bare, kAttrStampClass, kAttrStampName), nullptr);
  Free_GEN3D(obj);
  Free_GEN3D(bare);
}

// Grouping moves the attributes that every member holds with the same value
// up to the group, and takes them from the members.
TEST_F(AttrObjects, GroupInheritsCommonAttributes) {
  GEN3D* first = withChunk({{"colo", "GENE", 1}, {"diff", "GENE", 5}});
  GEN3D* second = withChunk({{"colo", "GENE", 1}});
  void* members[] = {first, second, nullptr};
  GEN3D* group = Group_GEN3D(members, false);
  // colo/GENE=1 is common and goes to the group. first keeps only diff, while second, whose single
  // entry is the common one, still reads it. After that the two have no entry in common, so
  // calling attrInherit again returns 0.
  EXPECT_EQ(chunkOf(group), (Texts{"colo/GENE=1"}));
  EXPECT_EQ(chunkOf(first), (Texts{"diff/GENE=5"}));
  EXPECT_EQ(chunkOf(second), (Texts{"colo/GENE=1"}));
  EXPECT_EQ(attrInherit(group, members), 0);
  // Members are released through their group, so first and second are not freed here; below, bare
  // belongs to no group and is freed by itself.
  Free_GEN3D(group);

  GEN3D* red = withChunk({{"colo", "GENE", 1}});
  GEN3D* blue = withChunk({{"colo", "GENE", 2}});
  GEN3D* bare = withChunk({});
  void* differing[] = {red, blue, nullptr};
  GEN3D* noCommon = Group_GEN3D(differing, false);
  EXPECT_EQ(stampOf(noCommon), nullptr);
  // One member without any attributes is enough to leave nothing in common, so red keeps its
  // colour.
  void* oneBare[] = {red, bare, nullptr};
  attrInherit(noCommon, oneBare);
  EXPECT_EQ(stampOf(noCommon), nullptr);
  EXPECT_EQ(chunkOf(red), (Texts{"colo/GENE=1"}));
  Free_GEN3D(noCommon);
  Free_GEN3D(bare);
}

}  // namespace
