/*
 * Checks path splitting, byte order, the tick clock, file and line reading, directory changes,
 * catalogue lists and unique names. Functions of strings or memory run as plain or table-driven
 * tests, while those that touch the disk run in AppDirTest, whose fresh directory they reach
 * through VOSTPATH. CatalogueWindow adds a window and catalogue behind gWindow. These tests change
 * process-wide state: the working directory, VOSTPATH, the preferences, gWindow, __dosBuf and
 * eventerror. The fixtures put back the directory, VOSTPATH, preferences and window, so tests that
 * alter those belong on a fixture and must not share a process at the same time.
 */
#include "geokern/fileio.h"

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "io_fixture.h"
#include "testkit.h"

namespace {

using iotest::AppDirTest;

// ---- Paths ---------------------------------------------------------------------

struct ExtensionRow {
  const char* name;
  const char* path;
  const char* base;
  const char* ext;
  int type;
};

class GetExtension : public ::testing::TestWithParam<ExtensionRow> {};

TEST_P(GetExtension, SplitsAtTheLastDotOfTheFileName) {
  const ExtensionRow& row = GetParam();
  char base[PATH_MAX];
  char ext[PATH_MAX];
  EXPECT_EQ(Get_extension(row.path, base, ext), row.type);
  EXPECT_STREQ(base, row.base);
  EXPECT_STREQ(ext, row.ext);
}

// Type 0 does not mean that nothing was split off: "notes.txt" loses its ".txt" and still gives 0.
// A dot counts only with text on both sides of it within the file name, so "model." and ".x" stay
// whole. The extension keeps its letter case even though the type lookup ignores it.
const ExtensionRow kExtensionRows[] = {
    {"DotInDirectoryOnly", "dir.old/model", "dir.old/model", "", 0},
    {"LeadingDotOnly", ".x", ".x", "", 0},
    {"TrailingDot", "model.", "model.", "", 0},
    {"UpperCaseKnown", "a/b.XML", "a/b", ".XML", 100},
    {"Model", "dir.old/model.j3d", "dir.old/model", ".j3d", 1},
    {"Unknown", "notes.txt", "notes", ".txt", 0},
};
// The name column becomes part of the test's name, so it must be unique in the table and hold
// letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Paths, GetExtension, ::testing::ValuesIn(kExtensionRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileTypes, FirstMatchIgnoringCaseWins) {
  EXPECT_EQ(ioExtToFiletype(".DB"), 8);
  EXPECT_EQ(ioExtToFiletype(".k3d"), 23);
  EXPECT_EQ(ioExtToFiletype(".at"), 27);
  // The dot is part of the key, so "j3d" without it is unknown, while ".j3d" is type 1 in the
  // table above.
  EXPECT_EQ(ioExtToFiletype("j3d"), 0);
  EXPECT_EQ(ioExtToFiletype(nullptr), 0);
}

TEST(Paths, SplitsDirectoryAndFile) {
  char out[PATH_MAX];
  ioGetFileFromPath("/a/b/c.j3d", out);
  EXPECT_STREQ(out, "c.j3d");
  ioGetPathFromFile("/a/b/c.j3d", out);
  EXPECT_STREQ(out, "/a/b/");
  // Drops the file name and then the last directory: "/a/b/c.j3d" goes to "/a/b/" and on to "/a/".
  // With a single directory, as in "b/c.j3d", nothing is left.
  ioGetPreviousDirectory("/a/b/c.j3d", out);
  EXPECT_STREQ(out, "/a/");
  ioGetPreviousDirectory("b/c.j3d", out);
  EXPECT_STREQ(out, "");
  ioGetPathFromFile("c.j3d", out);
  EXPECT_STREQ(out, "");
  ioGetFileFromPath("c.j3d", out);
  EXPECT_STREQ(out, "c.j3d");
  // A name without a slash normally comes back whole, as "c.j3d" does, but one of 64 characters
  // gives an empty result.
  ioGetFileFromPath(std::string(64, 'n').c_str(), out);
  EXPECT_STREQ(out, "");
}

TEST(Paths, OutputsLongerThanPathMaxAreCut) {
  const std::string longDir = "/" + std::string(2 * PATH_MAX, 'd');
  // The long directory stands twice so that even the previous directory, with one of them removed,
  // still exceeds PATH_MAX. The file name is too long by itself as well.
  const std::string longPath = longDir + longDir + "/" + std::string(2 * PATH_MAX, 'f') + ".j3d";
  // Heap buffers of exactly PATH_MAX bytes: an overflow is caught by ASan.
  std::vector<char> a(PATH_MAX), b(PATH_MAX);
  ioGetFileFromPath(longPath.c_str(), a.data());
  EXPECT_EQ(std::strlen(a.data()), size_t(PATH_MAX - 1));
  ioGetPathFromFile(longPath.c_str(), a.data());
  EXPECT_EQ(std::strlen(a.data()), size_t(PATH_MAX - 1));
  ioGetPreviousDirectory(longPath.c_str(), a.data());
  EXPECT_EQ(std::strlen(a.data()), size_t(PATH_MAX - 1));
  // The type and extension come out right although the base is cut, so the last dot has to be
  // looked for in the full path and not in the shortened copy.
  EXPECT_EQ(Get_extension(longPath.c_str(), a.data(), b.data()), 1);
  EXPECT_EQ(std::strlen(a.data()), size_t(PATH_MAX - 1));
  EXPECT_STREQ(b.data(), ".j3d");
  // The path has 6 * PATH_MAX + 7 characters, below the limit passed here, so it is not reduced
  // and only the size of the output buffer cuts it.
  ioGetReducedPath(longPath.c_str(), a.data(), 10 * PATH_MAX);
  EXPECT_EQ(std::strlen(a.data()), size_t(PATH_MAX - 1));
}

TEST(Paths, ReducedPathKeepsTheTail) {
  const std::string path = "/abcdefghij/klmnopqrst/uvwxyz0";  // 30 characters
  char out[PATH_MAX] = "untouched";
  // A null path leaves the output as it was, so a caller must not count on finding an empty string
  // there.
  ioGetReducedPath(nullptr, out, 40);
  EXPECT_STREQ(out, "untouched");
  ioGetReducedPath(path.c_str(), out, 40);
  EXPECT_EQ(std::string(out), path);
  // The limit is not the length of the result: of 30 characters the last 20 stay behind the dots,
  // 23 in all.
  ioGetReducedPath(path.c_str(), out, 10);
  EXPECT_EQ(std::string(out), "..." + path.substr(10));
  // Five characters exceed the limit of 3, so the dots are added, yet no letter is dropped and the
  // result is longer than the input.
  ioGetReducedPath("short", out, 3);
  EXPECT_STREQ(out, "...short");
}

TEST(Paths, HasPathOnlyForDirectEntries) {
  EXPECT_TRUE(ioHasPath("/a/b/c.j3d", "/a/b"));
  EXPECT_TRUE(ioHasPath("/a/b/c.j3d", "/a/b/"));
  EXPECT_FALSE(ioHasPath("/a/b/c/d.j3d", "/a/b"));
  EXPECT_FALSE(ioHasPath("/x/b/c.j3d", "/a/b"));
}

TEST(Paths, RemovingTheExtensionKeepsTheDirectory) {
  char path[] = "dir.old/model.j3d";
  ioRemoveExtensionFromFileName(path);
  EXPECT_STREQ(path, "dir.old/model");
  // After the first call the last dot is the one in "dir.old". A second call must not take it for
  // an extension, so repeating the call is harmless.
  ioRemoveExtensionFromFileName(path);
  EXPECT_STREQ(path, "dir.old/model");
}

TEST(Paths, ConvertersAreTheIdentity) {
  EXPECT_EQ(UnixPath2MsDOSPath(nullptr), nullptr);
  EXPECT_STREQ(UnixPath2MsDOSPath("/a/b/c"), "/a/b/c");
  EXPECT_STREQ(MsDOSPath2UnixPath("a\\b"), "a\\b");
  // Three times PATH_MAX shows that the converters do not squeeze the path through a buffer of
  // that size.
  const std::string longPath(3 * PATH_MAX, 'p');
  EXPECT_EQ(std::string(UnixPath2MsDOSPath(longPath.c_str())), longPath);
  testkit::ScopedGarbage garbage;
  char* copy = ReductFileName("/a/b.c/model.j3d");
  EXPECT_STREQ(copy, "/a/b.c/model.j3d");
  // The copy belongs to the caller, who releases it with Free.
  Free(copy);
}

// ---- Byte order and clock ------------------------------------------------------------

TEST(ByteOrder, ReverseWriteLeavesTheDataAndFillsTheSharedBuffer) {
  const unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The arguments are the item count and then the item size: two items of four bytes turn 1 2 3 4
  // into 4 3 2 1. The result lies in __dosBuf, where the next Reverse_write overwrites it, so it
  // must be used before that.
  Reverse_write(data, 2, 4);
  EXPECT_EQ(data[0], 1);
  const unsigned char want[8] = {4, 3, 2, 1, 8, 7, 6, 5};
  EXPECT_EQ(std::memcmp(__dosBuf, want, 8), 0);
  std::vector<unsigned char> big(4096, 7);
  // 1024 items of four bytes need 4096 bytes, which makes the buffer large before the small write
  // that follows.
  Reverse_write(big.data(), 1024, 4);
  char* grown = __dosBuf;
  Reverse_write(data, 4, 2);
  EXPECT_EQ(__dosBuf, grown) << "the buffer never shrinks";
  const unsigned char pairs[8] = {2, 1, 4, 3, 6, 5, 8, 7};
  EXPECT_EQ(std::memcmp(__dosBuf, pairs, 8), 0);

  unsigned char items[6] = {1, 2, 3, 4, 5, 6};
  // Reading reverses in place, unlike writing. With an odd item size the middle byte stays where
  // it is: 1 2 3 becomes 3 2 1.
  Reverse_read(items, 2, 3);
  const unsigned char read[6] = {3, 2, 1, 6, 5, 4};
  EXPECT_EQ(std::memcmp(items, read, 6), 0);
}

// The suite's one check on the real clock: the ticks counted over a short
// wait against the system clock's own measure of it, so that a slow machine
// cannot fail it.
TEST(Clock, RisesSixtyTicksPerSecond) {
  const auto before = std::chrono::system_clock::now();
  const uint32_t start = devClock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Unsigned subtraction gives the right count even if the tick counter wraps during the wait.
  const uint32_t elapsed = devClock() - start;
  const std::chrono::duration<double> waited = std::chrono::system_clock::now() - before;
  // A wait of 100 ms is about 6 ticks. The margin of 2 absorbs the partial ticks at either end and
  // the short time between the two clocks' readings.
  EXPECT_NEAR(double(elapsed), 60 * waited.count(), 2.0);
}

TEST(Clock, ComparisonsSurviveTheWrap) {
  // Taken modulo 2^32, 0x10 lies 0x20 (32) ticks after 0xFFFFFFF0, so the numerically larger value
  // is the earlier one. A plain less-than would get this wrong.
  EXPECT_TRUE(devClockBefore(0xFFFFFFF0u, 0x10u));
  EXPECT_FALSE(devClockBefore(0x10u, 0xFFFFFFF0u));
  EXPECT_TRUE(devClockBefore(5, 6));
  EXPECT_FALSE(devClockBefore(6, 6));
}

// ---- Files and listings -----------------------------------------------------------------

TEST_F(AppDirTest, WholeFiles) {
  // The explicit length keeps the NUL in the middle. Without it the string would end after "ab".
  write("model.bin", std::string("ab\0cd", 5));
  const std::string file = path("model.bin");
  EXPECT_TRUE(ioFileExist(file.c_str()));
  EXPECT_EQ(ioGetFileSize(file.c_str()), 5);
  testkit::LeakGuard guard;
  char* content = ioGetFileContent(file.c_str());
  ASSERT_NE(content, nullptr);
  // Six bytes are compared for a file of five: the content is followed by a NUL that the file size
  // does not count.
  EXPECT_EQ(std::string(content, 6), std::string("ab\0cd\0", 6));
  Free(content);
  EXPECT_EQ(guard.leaked(), 0);

  const std::string missing = path("missing");
  EXPECT_FALSE(ioFileExist(missing.c_str()));
  EXPECT_EQ(ioGetFileSize(missing.c_str()), 0);
  EXPECT_EQ(ioGetFileContent(missing.c_str()), nullptr);
  EXPECT_EQ(ioGetFileContent(dir_.c_str()), nullptr) << "a directory is not a file";
}

// The lines a reader with CR, LF and CR LF breaks and a line limit gives.
std::vector<std::string> referenceLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
      continue;
    }
    line += c;
    // A full line is handed out at once, before its break is seen. A break directly after exactly
    // kScanLineMax characters therefore adds an empty line.
    if (line.size() == size_t(kScanLineMax)) {
      lines.push_back(line);
      line.clear();
    }
  }
  lines.push_back(line);  // what the final call, at the end, gives
  return lines;
}

TEST_F(AppDirTest, ScanLineAcrossReadAheadBoundaries) {
  // Breaks of every kind land on and around each 2048-byte refill, and some
  // lines exceed the line limit.
  std::string text;
  const char* breaks[] = {"\n", "\r\n", "\r"};
  for (int i = 0; text.size() < 9000; ++i) {
    // Lengths run 0, 397, 94, 491, 188 and so on, so the breaks fall at irregular offsets and the
    // first line is empty.
    text += std::string(size_t((i * 397) % 700), char('a' + i % 26));
    text += breaks[i % 3];
  }
  // Offset 2047 is the last byte of the first block, so the CR and its LF fall in different blocks
  // and must still count as one break.
  text.replace(2047, 2, "\r\n");
  // A CR in the last byte of the second block: whether an LF belongs to it shows only after the
  // next refill.
  text.replace(4095, 1, "\r");
  text += "last";
  write("lines.txt", text);
  const std::vector<std::string> want = referenceLines(text);

  FILE* file = std::fopen(path("lines.txt").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<std::string> got;
  char line[kScanLineMax + 1];
  long position = 0;
  // The call that returns 0 still delivers the final line, so the line is stored before the
  // position is tested. The size test ends the loop one line past the expected count should 0
  // never come.
  do {
    position = ioScanLine(file, line);
    got.push_back(line);
  } while (position != 0 && got.size() <= want.size());
  EXPECT_EQ(got, want);

  // Repositioning discards the read-ahead.
  std::fseek(file, 0, SEEK_SET);
  EXPECT_NE(ioScanLine(file, line), 0);
  EXPECT_EQ(std::string(line), want[0]);
  std::fclose(file);
}

TEST_F(AppDirTest, ScanLineDoesNotMixTwoFilesAtOnePosition) {
  write("one.txt", "first\nsecond\n");
  write("two.txt", "other\n");
  FILE* one = std::fopen(path("one.txt").c_str(), "rb");
  FILE* two = std::fopen(path("two.txt").c_str(), "rb");
  char line[kScanLineMax + 1];
  ioScanLine(one, line);
  EXPECT_STREQ(line, "first");
  // Both streams were at offset 0 when first read, so an offset alone cannot tell whose bytes the
  // read-ahead holds. The stream itself has to count too.
  ioScanLine(two, line);
  EXPECT_STREQ(line, "other");
  std::fclose(one);
  std::fclose(two);
}

TEST_F(AppDirTest, ListingsOfTheWorkingDirectory) {
  write("a.j3d", "x");
  write("b.DXF", "x");
  std::filesystem::create_directory(path("sub"));
  // The listing functions take no path and read the working directory, so it must be set first.
  ASSERT_EQ(dirRestoreKyrelWD(), 0);
  std::set<std::pair<std::string, int>> files;
  GetDirectoryContent(
      [](const char* name, void* user, int type) {
        static_cast<std::set<std::pair<std::string, int>>*>(user)->emplace(name, type);
      },
      &files);
  EXPECT_EQ(files, (std::set<std::pair<std::string, int>>{{"a.j3d", 1}, {"b.DXF", 4}}));
  std::set<std::string> dirs;
  GetDirectorySubDirectory(
      [](const char* name, void* user) { static_cast<std::set<std::string>*>(user)->insert(name); }, &dirs);
  // "." and ".." are passed to the callback as well, so a callback that descends into directories
  // has to skip them.
  EXPECT_EQ(dirs, (std::set<std::string>{".", "..", "sub"}));
}

TEST_F(AppDirTest, WorkingDirectoriesUnderTheApplicationDirectory) {
  std::filesystem::create_directories(path("SAMPLES/MATERIALS"));
  std::filesystem::create_directory(path("PLUGINS"));
  std::filesystem::create_directory(path("RSRC"));
  ASSERT_EQ(dirRestorePlugInsWD(), 0);
  EXPECT_EQ(cwd(), path("PLUGINS"));
  ASSERT_EQ(dirRestoreShadersWD(), 0);
  EXPECT_EQ(cwd(), path("SAMPLES/MATERIALS"));
  ASSERT_EQ(dirRestoreRsrcWD(), 0);
  EXPECT_EQ(cwd(), path("RSRC"));
  // No tutorial directory was created above, so the change fails.
  EXPECT_EQ(dirRestoreTutorialWD(), -1);
  EXPECT_EQ(cwd(), path("RSRC")) << "a missing directory leaves the working directory";
  ASSERT_EQ(dirRestoreKyrelWD(), 0);
  EXPECT_EQ(cwd(), dir_);

  // This directory comes from the preferences, not from VOSTPATH. TearDown puts the whole
  // preferences record back.
  std::snprintf(gPrefsPtr->workingDir, sizeof gPrefsPtr->workingDir, "%s", path("PLUGINS").c_str());
  ASSERT_EQ(dirRestoreCurrentWD(), 0);
  EXPECT_EQ(cwd(), path("PLUGINS"));
  VOSTPATH[0] = '\0';
  EXPECT_EQ(dirRestoreMacrosWD(), -1);
}

// ---- Catalogue lists ------------------------------------------------------------------

struct CatRow {
  const char* name;
  std::string text;
  std::vector<std::pair<int, std::string>> items;  // empty: null result
};

class CatList : public ::testing::TestWithParam<CatRow> {};

TEST_P(CatList, ParsesEveryLine) {
  const CatRow& row = GetParam();
  // An unterminated heap copy: reading past length is caught by ASan.
  std::vector<char> text(row.text.begin(), row.text.end());
  testkit::LeakGuard guard;
  int count = -1;
  CATLIST_ITEM* items = memGetCatListContent(text.data(), int(text.size()), &count);
  std::vector<std::pair<int, std::string>> got;
  for (int i = 0; i < count; ++i) got.emplace_back(items[i].kind, items[i].text);
  EXPECT_EQ(got, row.items);
  // A list without entries is reported as null, so callers never get a non-null array with nothing
  // in it.
  EXPECT_EQ(items == nullptr, row.items.empty());
  // This single call releases the entries together with their texts, as the leak count below
  // confirms. Rows that expect no list pass null here.
  Free(items);
  EXPECT_EQ(guard.leaked(), 0);
}

// Longer than the 255 characters an entry keeps. It must stay above kCatRows, which is built from
// it when the program starts.
const std::string kLong(300, 'L');
// The first line decides the form. "#CATLIS" needs a "#VERS" line of 0 or 1, and a line starting
// with ";" announces the old form, whose names get ".j3d" appended. In the new form "@" gives kind
// 2, or kind 3 before a web address, and is itself dropped. The suffix counts towards the 255
// characters, so an old-form name keeps 251 of its own.
const CatRow kCatRows[] = {
    // Two equal breaks count as one: an empty entry takes a third.
    {"NewForm", "#CATLIS\n#VERS 1\nchair\n\n\n@shelf\n@http://example.org/x\r\nlast",
     {{1, "chair"}, {0, ""}, {2, "shelf"}, {3, "http://example.org/x"}, {1, "last"}}},
    {"OldForm", "; models\nchair\n\n\ntable\n", {{1, "chair.j3d"}, {0, ""}, {1, "table.j3d"}}},
    {"VersionZero", "#CATLIS\r\n#VERS 0\r\nchair", {{1, "chair"}}},
    {"VersionTwo", "#CATLIS\n#VERS 2\nchair\n", {}},
    {"VersionMissing", "#CATLIS\n#VERS \nchair\n", {}},
    {"VersionHuge", "#CATLIS\n#VERS 99999999999999999999\nchair\n", {}},
    {"NoVersionLine", "#CATLIS", {}},
    {"NoHeader", "chair\ntable\n", {}},
    {"HeaderOnly", "#CATLIS\n#VERS 1\n", {}},
    {"LongLinesAreCut", "#CATLIS\n#VERS 1\n" + kLong + "\n@" + kLong,
     {{1, kLong.substr(0, 255)}, {2, kLong.substr(0, 255)}}},
    {"LongOldFormLineKeepsItsSuffix", ";\n" + kLong, {{1, kLong.substr(0, 251) + ".j3d"}}},
    {"NulEndsTheText", std::string("#CATLIS\n#VERS 1\na\0b\n", 20), {{1, "a"}}},
};
INSTANTIATE_TEST_SUITE_P(Catalogue, CatList, ::testing::ValuesIn(kCatRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CatListInput, EmptyOrNullTextGivesNothing) {
  // Starting at -1 shows that the count is really written, even when the result is null.
  int count = -1;
  EXPECT_EQ(memGetCatListContent(nullptr, 5, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(memGetCatListContent("#CATLIS", 0, &count), nullptr);
}

// The longest list is read whole; one entry more is refused with the last
// error set, and no block larger than the longest list's items is asked for.
TEST(CatListInput, ListsBeyondTheEntryLimitAreRefused) {
  std::string text = ";\n";
  for (int i = 0; i < kCatListMaxItems; ++i) text += "m\n";
  testkit::LeakGuard guard;
  // Taken before the extra entry is added, so the refused call is held to the same bound as the
  // longest permitted list.
  const size_t largestAllowed = std::max(text.size() + 1, size_t(kCatListMaxItems) * sizeof(CATLIST_ITEM));
  geokernTestLargestRequest();
  int count = -1;
  CATLIST_ITEM* items = memGetCatListContent(text.data(), int(text.size()), &count);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(count, kCatListMaxItems);
  EXPECT_STREQ(items[count - 1].text, "m.j3d");
  Free(items);

  text += "m\n";
  // Cleared so that the message compared below can only come from the refused call.
  eventerror[0] = '\0';
  EXPECT_EQ(memGetCatListContent(text.data(), int(text.size()), &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::string(eventerror), "catalogue list of more than " + std::to_string(kCatListMaxItems) + " entries");
  EXPECT_LE(geokernTestLargestRequest(), largestAllowed);
  EXPECT_EQ(guard.leaked(), 0);
}

}  // namespace

// ---- Window catalogue and unique names -------------------------------------------------------

class CatalogueWindow : public AppDirTest {
 protected:
  void SetUp() override {
    AppDirTest::SetUp();
    saved_ = gWindow;
    window_ = std::make_unique<WINDOW3D>();
    // The window only points at the fixture's own catalogue, so a test can change catalogue_
    // directly and the code under test sees it through gWindow.
    window_->catalogue = &catalogue_;
    gWindow = window_.get();
  }
  void TearDown() override {
    // Must happen before the fixture is destroyed: window_ dies with it, and gWindow would be left
    // dangling.
    gWindow = saved_;
    AppDirTest::TearDown();
  }
  CATALOGUE catalogue_{};
  std::unique_ptr<WINDOW3D> window_;
  WINDOW3D* saved_ = nullptr;
};

TEST_F(CatalogueWindow, EntersTheCatalogueOrFallsBackToTheApplication) {
  std::filesystem::create_directory(path("CATALOG"));
  std::string directory = path("CATALOG");
  catalogue_.directory = directory.data();
  ASSERT_EQ(dirRestoreCatalogWD(), 0);
  EXPECT_EQ(cwd(), path("CATALOG"));

  std::string missing = path("GONE");
  catalogue_.directory = missing.data();
  EXPECT_EQ(dirRestoreCatalogWD(), -1);
  EXPECT_EQ(cwd(), path("CATALOG")) << "working directory left as it was";
  EXPECT_STREQ(catalogue_.directory, VOSTPATH);
  // The fallback replaced the pointer with an allocated copy of VOSTPATH, which is released here.
  // The buffer of the missing path was not written to and serves again below.
  FreeSafe(catalogue_.directory);

  catalogue_.state = 1;
  catalogue_.directory = missing.data();
  // With state 1 the same missing directory gives 0 and keeps its pointer, so a result of 0 does
  // not prove that the catalogue was entered.
  EXPECT_EQ(dirRestoreCatalogWD(), 0);
  EXPECT_EQ(catalogue_.directory, missing.data());
}

TEST_F(CatalogueWindow, ReadsTheListOfTheCatalogueKind) {
  write("CAT.LIS", "#CATLIS\n#VERS 1\nchair");
  write("MAT.LIS", "; materials\nwood");
  // The lists are opened relative to the working directory. Kind 1 selects CAT.LIS and kind 2
  // selects MAT.LIS.
  ASSERT_EQ(dirRestoreKyrelWD(), 0);
  int count = 0;
  window_->catalogueKind = 1;
  CATLIST_ITEM* items = ioGetCatListContent(&count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(items[0].text, "chair");
  Free(items);
  window_->catalogueKind = 2;
  items = ioGetCatListContent(&count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(items[0].text, "wood.j3d");
  Free(items);
  std::filesystem::remove(path("MAT.LIS"));
  EXPECT_EQ(ioGetCatListContent(&count), nullptr);
  EXPECT_EQ(count, 0);
  // Without a window both functions must fail quietly instead of following the pointer.
  gWindow = nullptr;
  EXPECT_EQ(ioGetCatListContent(&count), nullptr);
  EXPECT_EQ(dirRestoreCatalogWD(), -1);
}

GEN3D named(const char* name, uint32_t kind) {
  GEN3D obj{};
  // The status word holds nothing but the kind, which is what an unnamed object is named after.
  obj.status = kind;
  std::snprintf(obj.name, sizeof obj.name, "%s", name);
  return obj;
}

TEST(UniqueName, CounterSuffixOnlyForNamesBorneTwice) {
  GEN3D a = named("box", kKindShape), b = named("box", kKindShape), c = named("cone", kKindShape);
  void* two[] = {&a, &b, &c, nullptr};
  void* one[] = {&a, &c, nullptr};
  const std::string first = ioGetUniqueName(two, &a);
  // Stops the test here if the prefix is wrong, since the number is read from offset 4, just after
  // "box_".
  ASSERT_EQ(first.rfind("box_", 0), 0u);
  // The counter runs on from call to call, so its start depends on what ran earlier. The test
  // reads the first number and expects the next one, not fixed values.
  const int n = std::stoi(first.substr(4));
  EXPECT_EQ(std::string(ioGetUniqueName(two, &b)), "box_" + std::to_string(n + 1));
  // The object is itself in the list, so finding its name once is no clash.
  EXPECT_STREQ(ioGetUniqueName(one, &a), "box");
  EXPECT_STREQ(ioGetUniqueName(nullptr, &a), "box");

  GEN3D curve = named("", kKindCurve), shape = named("", kKindShape);
  void* unnamed[] = {&curve, &c, nullptr};
  EXPECT_STREQ(ioGetUniqueName(unnamed, &curve), "Curve");
  // The shape is not in the list, yet still gets the word for its kind.
  EXPECT_STREQ(ioGetUniqueName(unnamed, &shape), "Shape");
}

// Cuts between letters: "\xc3\xa9" is one two-byte letter, "\xe2\x82\xac" one
// three-byte letter; stray continuation bytes are no letter to keep whole.
TEST(TextCut, NeverSplitsAUtf8Letter) {
  const struct {
    const char* name;
    const char* text;
    // The cut is the longest length up to max that ends between letters. For "a" and a three-byte
    // letter with max 3, the cut moves back from 3 to 1.
    size_t max, cut;
  } cases[] = {
      {"fits", "abc", 3, 3},
      {"ascii", "abcdef", 4, 4},
      {"before a two-byte letter", "ab\xc3\xa9", 3, 2},
      {"after a two-byte letter", "ab\xc3\xa9z", 4, 4},
      {"inside a three-byte letter", "a\xe2\x82\xac", 3, 1},
      {"only a letter that does not fit", "\xe2\x82\xac", 2, 0},
      {"continuation bytes without a lead", "a\x82\x82\x82\x82\x82", 4, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(ioTextCut(c.text, std::strlen(c.text), c.max), c.cut) << c.name;
}

TEST(UniqueName, AnUnterminatedNameIsReadWithinItsField) {
  GEN3D a = named("", kKindShape);
  // Fills the whole field and leaves no NUL, so reading must stop at the field's size.
  std::memset(a.name, 'x', sizeof a.name);
  a.centre = POINT3D{1.0f, 2.0f, 3.0f};
  GEN3D b = a;
  void* two[] = {&a, &b, nullptr};
  const std::string name = ioGetUniqueName(two, &a);
  // The suffix follows the complete name and does not eat into it. Name and suffix together stay
  // within 31 characters.
  EXPECT_EQ(name.substr(0, name.find('_')), std::string(sizeof a.name, 'x'));
  EXPECT_LE(name.size(), 31u);
}
