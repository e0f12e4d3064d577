/*
 * Exercises the message manager from the resource files up to cached texts. A file is scanned into
 * records of number, language and text, the preferred language or else American is kept, escapes
 * are decoded to Latin-1, and fetched texts go through a cache of fixed size that evicts by age.
 * The manager, the preferences, the registered resources and the clock are shared by the whole
 * process, so a test that left them changed could affect the ones after it.
 */
#include "geokern/messages.h"

#include <dlfcn.h>

#include <vector>

#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/testing.h"
#include "io_fixture.h"
#include "kyrelhost/host.h"
#include "kyrelplatform/resources.h"
#include "testkit.h"

namespace {

// A message id holds the category in its low byte and the number above it: 5379 = 21 * 256 + 3 is
// text 21 of category 3, and id(12, 7) = 3079.
constexpr MSGID id(int number, int category) { return number * 256 + category; }

// ---- The host's message files ---------------------------------------------------------

TEST(HostMessages, TextsOfTheHostFiles) {
  EXPECT_STREQ(msgGetMessage(0x803), "Out of memory.");
  EXPECT_STREQ(msgGetMessage(0x23603), "Not enough memory to complete the operation.");
  EXPECT_STREQ(msgGetMessage(5379), "No object has this id.");
  EXPECT_STREQ(msgGetMessage(13827), "A required argument is missing.");
  EXPECT_STREQ(msgGetMessage(id(0, 1)), "???");
  errSetError(5635);
  EXPECT_STREQ(eventerror, "The file could not be written.");
}

TEST(HostMessages, IdsWithoutTextGiveTheEmptyText) {
  // Unknown numbers, unknown categories and even -1 give an empty string and not null, which
  // EXPECT_STREQ would tell apart.
  for (MSGID none : {0, 9, id(12, 8), id(12, 15), id(999, 3), id(5, 6), id(12, 7), -1})
    EXPECT_STREQ(msgGetMessage(none), "") << none;
}

TEST(HostMessages, CopiesBelongToTheCaller) {
  testkit::ScopedGarbage garbage;
  char* copy = msgGetCopyMessage(5379);
  EXPECT_STREQ(copy, "No object has this id.");
  EXPECT_TRUE(testkit::isRegistered(garbage.set(), copy));
  Free(copy);
}

TEST(HostMessages, ResourcesAreNulTerminatedCopies) {
  testkit::ScopedGarbage garbage;
  const int size = rsrcGetResourceSize("newmsg.dv");
  char* text = rsrcGetResource("newmsg.dv");
  ASSERT_NE(text, nullptr);
  EXPECT_GT(size, 0);
  // The size leaves out the added NUL, so it equals strlen as long as the text holds no NUL
  // itself.
  EXPECT_EQ(std::strlen(text), size_t(size));
  Free(text);
  EXPECT_EQ(rsrcGetResource("absent.dv"), nullptr);
  EXPECT_EQ(rsrcGetResourceSize("absent.dv"), 0);
}

TEST(HostMessages, FatalTextsAreFetchedWithoutAllocating) {
  // Crowd every unpinned entry out first.
  for (int i = 0; i < 2 * kMsgCacheEntries; ++i) msgAddTempMessage("filler");
  // From here the first allocation fails. These two texts report exhausted memory, so fetching
  // them must not need any.
  testkit::ScopedAllocFailure failing(1);
  EXPECT_STREQ(msgGetMessage(0x803), "Out of memory.");
  EXPECT_STREQ(msgGetMessage(0x23603), "Not enough memory to complete the operation.");
}

TEST(HostMessages, FailedStartReportsInTheLanguage) {
  static const unsigned char kOne[] = "@@%001@@US@@one@@";
  // Only one message file is registered, with its size less the literal's NUL. The start then
  // fails with 3 and has to report it in a text that this table does not supply.
  const KYREL_RESOURCE partial[] = {{"VOST", "newmsg.dv", 0, kOne, sizeof kOne - 1}, {}};
  const PREFS saved = *gPrefsPtr;
  for (int language : {0, 1}) {
    gPrefsPtr->language = language;
    platformRegisterResources(hInstKyrel, partial);
    EXPECT_EQ(msgMgr_Init(), 3);
    EXPECT_STREQ(eventerror, language == 1 ? "Impossible d'ouvrir le fichier de messages" : "Cannot open message file");
  }
  *gPrefsPtr = saved;
  // Brings the host's resources back; the fetch after it shows that later tests get their texts
  // again.
  kyrelhost::bind();
  EXPECT_STREQ(msgGetMessage(5379), "No object has this id.");
}

TEST(HostMessages, FreedManagerFallsBackForTheFatalTexts) {
  msgFreeMessages();
  EXPECT_STREQ(msgGetMessage(5379), "") << "tables released";
  errSetError(0x803);
  EXPECT_STREQ(eventerror, "Out of memory.");
  ASSERT_EQ(msgMgr_Init(), 0);
  EXPECT_STREQ(msgGetMessage(5379), "No object has this id.");
}

// ---- Lines, integers, languages ------------------------------------------------------------

struct LineRow {
  const char* name;
  const char* text;
  int next;  // offset of the next line, -1 for null
};
class NextLine : public ::testing::TestWithParam<LineRow> {};
TEST_P(NextLine, OneBreakOfAnyKind) {
  const LineRow& row = GetParam();
  // One call skips at most two break characters, whatever their mix: with three line feeds after
  // the a, the next line starts at offset 3, on the third of them. A break with nothing after it
  // gives null.
  const char* next = rsrcGotoNextLine(row.text);
  EXPECT_EQ(next ? int(next - row.text) : -1, row.next);
}
const LineRow kLineRows[] = {
    {"CrLf", "a\r\nb", 3}, {"LfAtEnd", "a\n", -1},   {"LfCr", "a\n\rb", 3}, {"TwoLf", "a\n\nb", 3},
    {"ThreeLf", "a\n\n\nb", 3}, {"CrCrLf", "a\r\r\nb", 3}, {"NoBreak", "abc", -1}, {"Empty", "", -1},
};
INSTANTIATE_TEST_SUITE_P(Resources, NextLine, ::testing::ValuesIn(kLineRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Resources, BigEndianIntegersAndLanguageCodes) {
  const char bytes[] = "\xFF\xFF\xFF\xFE\x00\x00\x01\x02";
  int32_t a = 0, b = 0;
  // Each read returns the address after its four bytes, so calls can be chained. 00 00 01 02 is
  // 256 + 2 = 258, and FF FF FF FE is -2 in two's complement.
  const char* p = rsrcGetInt(bytes, &a);
  EXPECT_EQ(rsrcGetInt(p, &b), bytes + 8);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 258);
  EXPECT_EQ(getLangageCodeNumber("KJ"), 3);
  // A code that is not known, such as one in lower case, falls back to 0, just as the number 7
  // falls back to US.
  EXPECT_EQ(getLangageCodeNumber("fr"), 0);
  EXPECT_EQ(getLangageCodeNumber(nullptr), 0);
  EXPECT_STREQ(getLangageCodeName(2), "SP");
  EXPECT_STREQ(getLangageCodeName(7), "US");
}

// ---- Message files: scanner and escapes --------------------------------------------------------

class MessageFile : public iotest::AppDirTest {
 protected:
  // The texts msgrefLoad keeps from source, in number order.
  std::vector<std::string> texts(const std::string& source, int language = 0) {
    gPrefsPtr->language = language;
    write("table.dv", source);
    // Started after the file is written, so that only blocks from loading and releasing the table
    // are counted.
    testkit::LeakGuard guard;
    MSGREF* ref = msgrefLoad(path("table.dv").c_str());
    std::vector<std::string> out;
    for (int i = 0; ref && i < ref->count; ++i) out.emplace_back(msgrefGet(ref, i));
    if (ref) {
      EXPECT_STREQ(msgrefGet(ref, ref->count), "");
      EXPECT_STREQ(msgrefGet(ref, -1), "");
    }
    msgrefRelease(ref);
    EXPECT_EQ(guard.leaked(), 0);
    return out;
  }
};

using Texts = std::vector<std::string>;

TEST_F(MessageFile, TheLanguageOfThePreferencesWinsOverAmerican) {
  const std::string bilingual =
      "@@%012@@FR@@Ce r\\'epertoire@@\n@@%012@@US@@This directory@@\n"
      "@@%013@@SP@@Solo@@\n@@%014@@US@@Only American@@";
  // Record 12 exists in French and American, 13 only in Spanish. A record in neither the preferred
  // language nor American is dropped, which moves later texts down: "Only American" has index 1, 1
  // and 2 for the three languages.
  EXPECT_EQ(texts(bilingual, 0), (Texts{"This directory", "Only American"}));
  EXPECT_EQ(texts(bilingual, 1), (Texts{"Ce r\xE9pertoire", "Only American"}));
  EXPECT_EQ(texts(bilingual, 2), (Texts{"This directory", "Solo", "Only American"}));
}

struct ScanRow {
  const char* name;
  std::string source;
  Texts texts;
};
class Scan : public MessageFile, public ::testing::WithParamInterface<ScanRow> {};
TEST_P(Scan, KeepsOnlyWellFormedRecords) { EXPECT_EQ(texts(GetParam().source), GetParam().texts); }
// A malformed record is skipped and the scan goes on to the next one. Eight digits are accepted
// and nine are not. The row with a NUL gives its length explicitly, since a string built from the
// literal alone would stop at the first NUL and hide what is tested.
const ScanRow kScanRows[] = {
    {"Example", "@@%000@@US@@???@@", {"???"}},
    {"ThreeLetterLanguageSkipped", "@@%1@@USA@@bad@@ @@%2@@US@@good@@", {"good"}},
    {"NonDigitInNumberRejects", "@@%1x@@US@@bad@@ @@%2@@US@@good@@", {"good"}},
    {"NineDigitsReject", "@@%123456789@@US@@bad@@ @@%12345678@@US@@eight@@", {"eight"}},
    {"EmptyNumberRejects", "@@%@@US@@bad@@", {}},
    {"SingleAtAfterNumberRejects", "@@%1@US@@bad@@ @@%2@@US@@good@@", {"good"}},
    {"UnterminatedTextDropped", "@@%1@@US@@good@@ @@%2@@US@@cut", {"good"}},
    {"SingleAtInsideText", "@@%1@@US@@a@b@@", {"a@b"}},
    {"ThreeAtSignsStart", "x@@@%1@@US@@ok@@", {"ok"}},
    {"EmptyText", "@@%1@@US@@@@", {""}},
    {"SortedByNumber", "@@%20@@US@@b@@@@%3@@US@@a@@", {"a", "b"}},
    {"LaterRecordOfOneNumberWins", "@@%5@@US@@first@@ @@%5@@US@@second@@", {"second"}},
    {"NulEndsTheSource", std::string("@@%1@@US@@a@@\0@@%2@@US@@b@@", 28), {"a"}},
    {"NothingKept", "#SPEC only\n", {}},
};
INSTANTIATE_TEST_SUITE_P(Messages, Scan, ::testing::ValuesIn(kScanRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct EscapeRow {
  const char* name;
  std::string text;
  std::string decoded;
};
class Escape : public MessageFile, public ::testing::WithParamInterface<EscapeRow> {};
TEST_P(Escape, DecodesToLatin1) { EXPECT_EQ(texts("@@%1@@US@@" + GetParam().text + "@@"), Texts{GetParam().decoded}); }
// An accent mark before a letter it does not combine with is dropped along with its backslash,
// whereas an unknown pair or one cut by the end is kept as written. The Diaeresis literal is split
// because an a straight after \xA8 would be read as another hex digit.
const EscapeRow kEscapeRows[] = {
    {"Acute", "Ce r\\'epertoire", "Ce r\xE9pertoire"},
    {"AllAcute", "\\'a\\'e\\'i\\'o\\'u\\'y", "\xE1\xE9\xED\xF3\xFA\xFD"},
    {"Circumflex", "\\^a\\^e\\^i\\^o\\^u", "\xE2\xEA\xEE\xF4\xFB"},
    {"Grave", "\\`a\\`e\\`i\\`o\\`u", "\xE0\xE8\xEC\xF2\xF9"},
    {"Tilde", "\\~a\\~n\\~o", "\xE3\xF1\xF5"},
    {"Diaeresis", "\\\xA8" "a\\\xA8u\\\xA8y", "\xE4\xFC\xFF"},
    {"AmpersandAndNewline", "a\\&b\\nc", "a&b\nc"},
    {"MarkBeforeOtherLetter", "\\'x\\~e", "xe"},
    {"UnknownPairKept", "a\\qb", "a\\qb"},
    {"MarkCutByTheEnd", "abc\\'", "abc\\'"},
    {"BackslashCutByTheEnd", "abc\\", "abc\\"},
    {"BarIsLeftAlone", "one|two", "one|two"},
};
INSTANTIATE_TEST_SUITE_P(Messages, Escape, ::testing::ValuesIn(kEscapeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageFile, UnreadableOrEmptyFilesGiveNull) {
  EXPECT_EQ(msgrefLoad(path("missing.dv").c_str()), nullptr);
  write("empty.dv", "");
  EXPECT_EQ(msgrefLoad(path("empty.dv").c_str()), nullptr);
}

// A file of the most records is read; one record more is refused with the
// last error set, and no block is asked for beyond the file's text and the
// most records' scan.
TEST_F(MessageFile, FilesBeyondTheRecordLimitAreRefused) {
  // The records share number 7, so only one text is kept: the limit counts records scanned, not
  // texts kept.
  const std::string record = "@@%7@@US@@x@@";
  std::string source;
  for (int i = 0; i < kMsgMaxRecords; ++i) source += record;
  EXPECT_EQ(texts(source), Texts{"x"});

  write("table.dv", source + record);
  testkit::LeakGuard guard;
  geokernTestLargestRequest();
  eventerror[0] = '\0';
  EXPECT_EQ(msgrefLoad(path("table.dv").c_str()), nullptr);
  EXPECT_EQ(std::string(eventerror), "message file of more than " + std::to_string(kMsgMaxRecords) + " records");
  // A scanned record is at most four ints.
  EXPECT_LE(geokernTestLargestRequest(), std::max(source.size() + record.size() + 1, size_t(kMsgMaxRecords) * 16));
  EXPECT_EQ(guard.leaked(), 0);
}

// Every bad input a reader once failed on: the readers stop cleanly.
TEST_F(MessageFile, InvalidInputsOfTheReaders) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KYREL_TEST_DATA "/invalid")) {
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = read(entry.path());
    testkit::LeakGuard guard;
    if (entry.path().extension() == ".dv") {
      MSGREF* ref = msgrefLoad(entry.path().c_str());
      for (int i = 0; ref && i < ref->count; ++i) EXPECT_NE(msgrefGet(ref, i), nullptr);
      msgrefRelease(ref);
    } else {
      // The vector holds exactly the file's bytes with no closing NUL, so the list reader has to
      // stop by the length it is given.
      std::vector<char> text(bytes.begin(), bytes.end());
      int count = 0;
      Free(memGetCatListContent(text.data(), int(text.size()), &count));
    }
    EXPECT_EQ(guard.leaked(), 0);
    ++files;
  }
  // Without this an empty directory would pass with nothing tested.
  EXPECT_GT(files, 0);
}

// ---- The cache ---------------------------------------------------------------------------

class MessageCache : public ::testing::Test {
 protected:
  // Clock ticks that make every later text newer than the earlier ones.
  static constexpr unsigned kOneSecond = 60;
  // Takes back the shift so that later tests run on the plain clock.
  void TearDown() override { geokernTestShiftClock(0); }
  static std::vector<MSGID> addTemps(int n, const char* text) {
    std::vector<MSGID> ids;
    for (int i = 0; i < n; ++i) ids.push_back(msgAddTempMessage(text));
    return ids;
  }
};

TEST_F(MessageCache, TemporaryTextsAreKeptUndecodedUntilEvicted) {
  EXPECT_EQ(msgAddTempMessage(nullptr), 0);
  const MSGID first = msgAddTempMessage("r\\'esum\\'e");
  EXPECT_EQ(first & 0xFF, 6);
  EXPECT_STREQ(msgGetMessage(first), "r\\'esum\\'e");
  // Equal times fall to the lowest entry: the later texts must be newer.
  geokernTestShiftClock(kOneSecond);
  const std::vector<MSGID> later = addTemps(kMsgCacheEntries, "later");
  EXPECT_STREQ(msgGetMessage(first), "") << "evicted by 200 newer texts";
  EXPECT_STREQ(msgGetMessage(later.back()), "later");
}

TEST_F(MessageCache, PinnedTextsSurviveAnyNumberOfFetches) {
  const MSGID pinned = msgAddExtMessage("kept");
  EXPECT_EQ(pinned & 0xFF, 0x16);
  addTemps(3 * kMsgCacheEntries, "filler");
  EXPECT_STREQ(msgGetMessage(pinned), "kept");
}

TEST_F(MessageCache, TheOldestTimeIsTheVictimNotTheLowestEntry) {
  const std::vector<MSGID> old = addTemps(kMsgCacheEntries, "old");
  geokernTestShiftClock(kOneSecond);
  // newer takes the entry of the oldest text, the first of the equal times;
  // the next text must evict another old one, not newer.
  const MSGID newer = msgAddTempMessage("newer");
  msgAddTempMessage("next");
  EXPECT_STREQ(msgGetMessage(newer), "newer");
}

TEST_F(MessageCache, VictimsAreChosenAcrossTheClockWrap) {
  const uint32_t now = devClock();
  // The unsigned differences make the clock read about 0xFFFFFFF0 here and 0x10 below, 32 ticks
  // later. Compared as plain numbers 0x10 would look the oldest and the next text would evict it,
  // so ages must be taken as differences modulo 2^32.
  geokernTestShiftClock(0xFFFFFFF0u - now);  // 16 ticks before the wrap
  addTemps(kMsgCacheEntries, "before the wrap");
  geokernTestShiftClock(0x10u - now);  // 16 ticks after it
  const MSGID after = msgAddTempMessage("after the wrap");
  msgAddTempMessage("next");
  EXPECT_STREQ(msgGetMessage(after), "after the wrap");
}

// ---- The served tool's messages -----------------------------------------------------------

class ToolMessages : public iotest::AppDirTest {
 protected:
  void SetUp() override {
    AppDirTest::SetUp();
    module_ = dlopen(KYREL_MSGTOOL_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
  }
  void TearDown() override {
    // Language and tables go back to American for later tests, while the module the tool's texts
    // were read from is still loaded.
    restartIn(0);
    dlclose(module_);
    AppDirTest::TearDown();
  }
  // The tool table is scanned in the language current when the tool changes.
  static void restartIn(int language) {
    gPrefsPtr->language = language;
    // Setting the preference leaves tables already scanned as they are, hence the full stop and
    // start.
    msgFreeMessages();
    ASSERT_EQ(msgMgr_Init(), 0);
  }
  std::string fetchIn(int tool, MSGID message) {
    std::string text;
    // The text is copied while the tool is served, because outside it the same id yields the empty
    // text.
    EXPECT_EQ(kyrelhost::runTool(tool, [&] { text = msgGetMessage(message); }), kyrelhost::ToolOutcome::Completed);
    return text;
  }
  void* module_ = nullptr;
};

TEST_F(ToolMessages, TheServedToolsResourceInItsLanguage) {
  const int tool = kyrelhost::registerTool("msgtool", "/opt/kyrel/PLUGINS/msgtool.so", module_);
  EXPECT_EQ(fetchIn(tool, id(12, 7)), "Directory");
  EXPECT_EQ(fetchIn(tool, id(14, 7)), "Caf\xE9 & cr\xE8me");
  EXPECT_EQ(fetchIn(tool, id(13, 7)), "") << "Spanish record under American";
  EXPECT_STREQ(msgGetMessage(id(12, 7)), "") << "no tool served";
  restartIn(1);
  EXPECT_EQ(fetchIn(tool, id(12, 7)), "Ce r\xE9pertoire");
  EXPECT_TRUE(kyrelhost::runTool(tool, [] { EXPECT_TRUE(msgScanMessageFile(7)); }) ==
              kyrelhost::ToolOutcome::Completed);
}

TEST_F(ToolMessages, ToolsWithoutResourcesHaveNoTexts) {
  const int bare = kyrelhost::registerTool("bare", "", nullptr);
  std::filesystem::create_directory(path("RSRC"));
  EXPECT_EQ(fetchIn(bare, id(12, 7)), "");
  EXPECT_EQ(cwd(), path("RSRC")) << "a tool without a file is keyed from the resources directory";
  EXPECT_TRUE(kyrelhost::runTool(bare, [] { EXPECT_FALSE(msgScanMessageFile(7)); }) ==
              kyrelhost::ToolOutcome::Completed);
}

TEST_F(ToolMessages, TheServedToolsTextsAreEvictedLast) {
  const int tool = kyrelhost::registerTool("msgtool", "/opt/kyrel/PLUGINS/msgtool.so", module_);
  const auto outcome = kyrelhost::runTool(tool, [] {
    // Fetched first so that it is in the cache before the fillers, twice as many as there are
    // entries, compete for its place.
    EXPECT_STREQ(msgGetMessage(id(12, 7)), "Directory");
    for (int i = 0; i < 2 * kMsgCacheEntries; ++i) msgAddTempMessage("filler");
    // Still cached: fetching it again allocates nothing.
    testkit::ScopedAllocFailure failing(1);
    EXPECT_STREQ(msgGetMessage(id(12, 7)), "Directory");
  });
  // A needed allocation would have failed and ended the run as a fatal error, so completion also
  // confirms that the text came from the cache.
  EXPECT_EQ(outcome, kyrelhost::ToolOutcome::Completed);
}

}  // namespace
