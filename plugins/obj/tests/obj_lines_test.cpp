// The line level: keyword matching under both rule sets, the line reader,
// and the paths of files a statement names.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "export_fixture.h"
#include "obj/obj_lines.h"

namespace objx {
namespace {

// One line and what matching it must give: the keyword's id, or -1 for none, and the text left
// after the keyword and its separator.
struct MatchCase {
  const char* name;
  bool mtl;
  const char* line;
  int id;
  const char* rest;  // null: the start of the line
};

// Under the OBJ rules the longest keyword wins and needs no separator: "vn 0 0 1" is a normal,
// while "vx 1 2" is a vertex with "x 1 2" left over. Leading spaces are passed over, a leading tab
// is not. The MTL rules accept tabs too, and want the keyword to end at a blank or the line end,
// so "disp" is not "d".
const MatchCase kMatches[] = {
    {"NormalNotVertex", false, "vn 0 0 1\n", kObjNormal, "0 0 1\n"},
    {"ParamVertex", false, "vp 1 2\n", kObjParamVertex, "1 2\n"},
    {"Curv2NotCurv", false, "curv2 1 2\n", kObjCurv2, "1 2\n"},
    {"KeywordWithSpace", false, "parm u 0 1\n", kObjParmU, "0 1\n"},
    {"LeadingSpaces", false, "   f 1 2 3\n", kObjFace, "1 2 3\n"},
    {"LeadingTabIsNoKeyword", false, "\tf 1 2 3\n", -1, nullptr},
    {"TwoSpacesInCstype", false, "cstype  bspline\n", -1, nullptr},
    {"Cstype", false, "cstype rat bspline\n", kObjCstypeRatBspline, "\n"},
    {"NoSeparatorNeeded", false, "vx 1 2\n", kObjVertex, "x 1 2\n"},
    {"UsemtlGlued", false, "usemtlfoo\n", kObjUsemtl, "foo\n"},
    {"HighByte", false, "\xc3v 1\n", -1, nullptr},
    {"UnknownLetter", false, "t 1 2\n", -1, nullptr},
    {"MtlColour", true, "Kd 1 0 0\n", kMtlKd, "1 0 0\n"},
    {"MtlTabIndented", true, "\t\tKd\t1 0 0\n", kMtlKd, "1 0 0\n"},
    {"MtlDispIsNotD", true, "disp 0.5\n", -1, nullptr},
    {"MtlDecalIsNotD", true, "decal x.png\n", -1, nullptr},
    {"MtlD", true, "d 0.5\n", kMtlD, "0.5\n"},
    {"MtlNi", true, "Ni 1.5\n", -1, nullptr},
    {"MtlKeywordAtLineEnd", true, "newmtl\n", kMtlNewmtl, "\n"},
    {"MtlMapKeepsSpaces", true, "map_Kd my file.png\n", kMtlMapKd, "my file.png\n"},
};

TEST(ObjKeywords, LongestKeywordUnderEachRuleSet) {
  const KeywordTable obj = objKeywords(), mtl = mtlKeywords();
  for (const MatchCase& c : kMatches) {
    const char* rest = nullptr;
    EXPECT_EQ((c.mtl ? mtl : obj).matchKeyword(c.line, &rest), c.id) << c.name;
    // Without a match the rest must point back at the start of the line, not stay null.
    EXPECT_STREQ(rest, c.rest ? c.rest : c.line) << c.name;
  }
}

TEST(ObjKeywords, ARepeatedKeywordIsRefused) {
  KeywordTable table(KeywordTable::Rules::Obj);
  table.insertKeyword("v", 1);
  table.insertKeyword("vn", 2);
  EXPECT_THROW(table.insertKeyword("v", 3), KeywordAlreadyExist);
  const char* rest;
  // The refused insert must leave the table usable, with the longer "vn" still found ahead of "v".
  EXPECT_EQ(table.matchKeyword("vn 1", &rest), 2);
}

// Writes the bytes in binary mode, so line ends reach readLine exactly as the test spells them,
// and gathers lines until it reports the end.
std::vector<std::string> linesOf(const std::string& bytes) {
  exporttest::TempDir dir;
  const std::string path = dir.path("f");
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  FILE* in = std::fopen(path.c_str(), "r");
  std::vector<std::string> lines;
  for (std::string line; readLine(in, &line);) lines.push_back(line);
  std::fclose(in);
  return lines;
}

TEST(ObjLines, EmptyLinesSkippedAndLastLineEnded) {
  // A line holding just a carriage return counts as empty too.
  EXPECT_EQ(linesOf("\n\n\r\n\n"), std::vector<std::string>{});
  EXPECT_EQ(linesOf("a\r\nb\n\nc"), (std::vector<std::string>{"a\n", "b\n", "c\n"}));
  // 100000 characters plus the line end the reader adds; a fixed line buffer of lesser size would
  // split or cut this line.
  EXPECT_EQ(linesOf(std::string(100000, 'x')).at(0).size(), 100001u);
}

TEST(ObjPaths, StatementNamesJoinTheFileDirectory) {
  EXPECT_EQ(joinDirectory("/models/", "a.mtl"), "/models/a.mtl");
  EXPECT_EQ(joinDirectory("/models/", "/lib/a.mtl"), "/lib/a.mtl");
  // Backslashes in a name become slashes when the directory is written with slashes. The next case
  // shows that a directory with backslashes keeps its own style.
  EXPECT_EQ(joinDirectory("/models/", ".\\maps\\a.jpg"), "/models/./maps/a.jpg");
  EXPECT_EQ(joinDirectory("C:\\models\\", "a.mtl"), "C:\\models\\a.mtl");
  // A drive letter makes a name absolute, just as a leading slash does above.
  EXPECT_EQ(joinDirectory("C:\\models\\", "D:\\lib\\a.mtl"), "D:\\lib\\a.mtl");
  std::vector<char*> words;
  char text[] = "  a.mtl  b.mtl\n";
  splitWords(text, " \n", &words);
  // Leading and doubled blanks make no empty words, so just the two names come out.
  ASSERT_EQ(words.size(), 2u);
  EXPECT_STREQ(words[1], "b.mtl");
}

TEST(ObjPaths, OnlyRegularFilesOpen) {
  exporttest::TempDir dir;
  std::string directory;
  // Nothing opens the other end of this FIFO, so a plain blocking open for reading would hang the
  // test instead of failing it.
  ASSERT_EQ(mkfifo(dir.path("pipe.mtl").c_str(), 0600), 0);
  EXPECT_EQ(openWithDirectory(dir.path("pipe.mtl").c_str(), &directory), nullptr);  // must not block
  // The path of the directory itself: fopen for reading can succeed on a directory, so a null
  // result needs a look at the file type.
  EXPECT_EQ(openWithDirectory(dir.path("").c_str(), &directory), nullptr);
  EXPECT_EQ(openWithDirectory("/dev/zero", &directory), nullptr);
  FILE* f = std::fopen(dir.path("x.obj").c_str(), "w");
  std::fclose(f);
  f = openWithDirectory(dir.path("x.obj").c_str(), &directory);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The directory handed back is the path without the file name, ready to be put before the names
  // a statement gives.
  EXPECT_EQ(directory, dir.path(""));
}

}  // namespace
}  // namespace objx
