// The scanner as one table of value lines in, tokens out.  Every row also
// runs with reads of 8 bytes and of 1 byte, and as a CR LF copy, a copy
// behind a byte-order mark and a copy with lone CR line ends: each gives the
// tokens and token lines of the plain LF text read in one piece.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dxf/dxf_log.h"
#include "dxf/dxf_scanner.h"
#include "dxf_scan.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/support.h"

namespace dxftest {
namespace {

using dxfio::DxfScanner;

// One input and the tokens it must give. The name becomes part of the test's name, so it has to be
// unique and made of letters and digits. finalLine is 0 in the rows that end in a fatal error.
struct ScanRow {
  const char* name;
  std::string text;  // "/" stands for a line end (LF)
  std::vector<std::string> tokens;
  int finalLine;  // the line count at the end; 0: not checked
};

// Every slash is replaced, so a row cannot contain one as part of a value.
std::string lines(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\n';
  return text;
}

std::string withLineEnds(const std::string& lf, const char* end) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += end;
    else out += c;
  }
  return out;
}

const ScanRow kRows[] = {
    {"SectionHead", "0/SECTION/2/ENTITIES/", {"266(0)", "292'SECTION'", "267(2)", "313'ENTITIES'", "end"}, 5},
    {"PaddedCodes", "  0/SECTION/  2/ENTITIES/", {"266(0)", "292'SECTION'", "267(2)", "313'ENTITIES'", "end"}, 5},
    {"RealColour", "62/1.0/", {"276(62)", "289=1", "end"}, 3},
    {"PointReals", "10/-1.5/20/.5/", {"262(10)", "289=-1.5", "263(20)", "289=0.5", "end"}, 5},
    {"EmptyValue", "1//", {"258(1)", "291''", "end"}, 3},
    {"BlankValue", "1/   /", {"258(1)", "291''", "end"}, 3},
    {"TextValue", "8/Walls/", {"271(8)", "291'Walls'", "end"}, 3},
    {"MixedCaseValue", "8/Level1/", {"271(8)", "291'Level1'", "end"}, 3},
    {"SubclassMarker", "100/AcDbEntity/", {"280(100)", "291'AcDbEntity'", "end"}, 3},
    {"StarName", "2/*MODEL_SPACE/", {"267(2)", "291'*MODEL_SPACE'", "end"}, 3},
    {"ExponentNoSign", "40/1.5E3/", {"265(40)", "289=1500", "end"}, 3},
    {"ExponentLower", "40/1e5/", {"265(40)", "289=100000", "end"}, 3},
    {"CodeWithoutClass", "370/25/0/LINE/", {"266(0)", "335'LINE'", "end"}, 5},
    {"CodesOfLaterVersions", "290/1/300/x/420/16711680/0/LINE/", {"266(0)", "335'LINE'", "end"}, 9},
    {"IntegerBeyondInt", "62/99999999999/0/LINE/", {"266(0)", "335'LINE'", "end"}, 5},
    {"RealBeyondFloat", "40/1e39/0/LINE/", {"266(0)", "335'LINE'", "end"}, 5},
    {"LargeIntegerInRealGroup", "40/99999999999/", {"265(40)", "289=1e+11", "end"}, 3},
    {"TinyRealIsZero", "40/1e-400/", {"265(40)", "289=0", "end"}, 3},
    {"SecondLineKeyword", "0/3DLINE/", {"266(0)", "335'3DLINE'", "end"}, 3},
    {"TrashBeyondEof", "0/EOF/ignore/trash", {"266(0)", "291'EOF'", "end"}, 3},
    {"HeaderVariable", "9/$ACADVER/1/AC1009/", {"272(9)", "290'$ACADVER'", "258(1)", "291'AC1009'", "end"}, 5},
    {"ReactorBraces", "102/{ACAD_REACTORS/102/}/", {"281(102)", "356'{ACAD_REACTORS'", "281(102)", "349'}'", "end"}, 5},
    {"ExtendedDataApp", "1001/ACAD/1002/{/", {"284(1001)", "347'ACAD'", "285(1002)", "348'{'", "end"}, 5},
    // An embedded object reuses the entity's codes: skipped whole up to the
    // next 0 group or the extended data.
    {"EmbeddedObjectToNextEntity", "101/Embedded Object/70/1/10/1/40/10/0/LINE/",
     {"266(0)", "335'LINE'", "end"}, 11},
    {"EmbeddedObjectToExtendedData", "40/1/101/Embedded Object/41/0/1001/ACAD/",
     {"265(40)", "288=1", "284(1001)", "347'ACAD'", "end"}, 9},
    {"KeywordOnlyInKeywordGroups", "1/LINE/", {"258(1)", "291'LINE'", "end"}, 3},
    {"HandleDigitsStayText", "5/20/", {"268(5)", "291'20'", "end"}, 3},
    {"NoNumberInNumericGroup", "62/abc/10/1,5/", {"276(62)", "291'abc'", "262(10)", "291'1,5'", "end"}, 5},
    {"SignedInteger", "70/+16/71/-3/", {"261(70)", "288=16", "261(71)", "288=-3", "end"}, 5},
    {"NoFinalLineEnd", "0/LINE", {"266(0)", "335'LINE'", "end"}, 2},
    // A file cut between a code and its value is broken, not ended.
    {"CodeWithoutValue",
     "0/LINE/8/",
     {"266(0)", "335'LINE'", "fatal: line 3: the file ends after group code 8, without its value"},
     0},
    {"Empty", "", {"end"}, 1},
    {"CodeNotInteger", "0/SECTION/abc/x/", {"266(0)", "292'SECTION'", "fatal: line 3: group code \"abc\" is not an integer"}, 0},
    {"CodeBeyondInt", "99999999999/x/", {"fatal: line 1: group code \"99999999999\" is not an integer"}, 0},
};

class ScannerTable : public testing::TestWithParam<ScanRow> {};

TEST_P(ScannerTable, TokensAtEveryReadSizeAndLineEnd) {
  const ScanRow& row = GetParam();
  const std::string lf = lines(row.text);
  // The reference for the copies below: the LF text with the scanner's normal read size.
  const Scan plain = scanBytes(lf, DxfScanner::kReadSize);
  EXPECT_EQ(plain.tokens, row.tokens);
  if (row.finalLine) {
    EXPECT_EQ(plain.finalLine, row.finalLine);
  }
  const struct {
    const char* name;
    std::string bytes;
  } copies[] = {
      {"CR LF", withLineEnds(lf, "\r\n")},
      {"byte-order mark", "\xEF\xBB\xBF" + lf},
      {"lone CR", withLineEnds(lf, "\r")},
  };
  // Small reads split things that belong together. At 1 byte the CR and LF of one line end arrive
  // separately and must still count as one line, and the three bytes of the mark come in three
  // reads.
  for (const int readSize : {DxfScanner::kReadSize, 8, 1})
    for (const auto& copy : copies) {
      SCOPED_TRACE(std::string(copy.name) + ", reads of " + std::to_string(readSize));
      const Scan got = scanBytes(copy.bytes, readSize);
      // Compared with the plain scan and not with the row, so the lines are checked even where the
      // row gives no final line. Fatal messages contain their line number, so they must agree as
      // well.
      EXPECT_EQ(got.tokens, plain.tokens);
      EXPECT_EQ(got.lines, plain.lines);
      EXPECT_EQ(got.finalLine, plain.finalLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Scanner, ScannerTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<ScanRow>& info) { return std::string(info.param.name); });

TEST(Scanner, TokensCarryTheLinesOfTheirLines) {
  const Scan got = scanBytes(lines("0/SECTION/1//999/note/"), 8);
  EXPECT_EQ(got.lines, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(got.finalLine, 7);
}

TEST(Scanner, BinaryFilesAreRefusedBeforeAnyToken) {
  // The length is given because the sentinel ends in a zero byte, which would otherwise be
  // dropped: 18 letters and spaces, CR, LF, 0x1A and the zero make 22. With reads of 8 bytes it is
  // spread over three reads and must still be recognised.
  const std::string sentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);
  for (const int readSize : {DxfScanner::kReadSize, 8})
    EXPECT_EQ(scanBytes(sentinel + std::string("\0\0SECTION\0", 10), readSize).tokens,
              std::vector<std::string>{"fatal: binary DXF is not read"});
}

TEST(Scanner, ALineBeyondTheBufferIsFatal) {
  // Exactly the capacity is accepted and one byte more is fatal.
  const std::string fits(DxfScanner::kLineCapacity, 'x');
  EXPECT_EQ(scanBytes("1\n" + fits + "\n", 8).tokens, (std::vector<std::string>{"258(1)", "291'" + fits + "'", "end"}));
  const Scan got = scanBytes("1\n" + fits + "x\n0\nLINE\n", DxfScanner::kReadSize);
  EXPECT_EQ(got.tokens, std::vector<std::string>{"fatal: line 2 is longer than 16384 bytes"});
}

// A fatal error stops the scanner without exiting: the caller ends the
// import, here through the bridge's own exit function.
TEST(Scanner, AFatalErrorLeavesTheExitToTheCaller) {
  // With this function installed xavExit leaves by throwing MyExcept, which the test catches below
  // instead of ending the process.
  xavSetExitFun(myExit);
  // The stream reads directly from this string, so it must live until fclose.
  std::string bytes = "0\nSECTION\nabc\n";
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(file, nullptr);
  bool stopped = false;
  {
    DxfScanner scanner(file, 8);
    dxfio::DxfValue value;
    // The scanner must report the bad code through failed() and not by an exception; the texts
    // read up to then are freed on the way.
    EXPECT_NO_THROW({
      while (scanner.next(&value)) std::free(value.text);
    });
    EXPECT_TRUE(scanner.failed());
    // Calling next() again after a failure is allowed and keeps answering 0.
    EXPECT_EQ(scanner.next(&value), 0);
    try {
      xavExit(2);
    } catch (const MyExcept&) {
      stopped = true;
    }
  }
  // The inner block has already destroyed the scanner, so it never outlives the stream it reads
  // from.
  std::fclose(file);
  // The setter answers what it was given, not what it replaced: leave the
  // process as it starts, with no exit function.
  xavSetExitFun(nullptr);
  EXPECT_TRUE(stopped);
}

TEST(Scanner, TablesAnswerTheirRows) {
  // Many codes sit at the edges of ranges: 79 is still an integer group while 80 has no class, and
  // 369 has one while 370 does not. A token of 0 means no class. Negative codes must give 0 too.
  const struct {
    int code, token;
  } groups[] = {{0, 266},  {1, 258},     {3, 258},     {4, 258},    {5, 268},    {9, 272},    {19, 262},
                {38, 264}, {39, 273},    {40, 265},    {48, 274},   {49, 265},   {50, 275},   {59, 265},
                {60, 277}, {61, 261},    {62, 276},    {66, 278},   {67, 279},   {79, 261},   {80, 0},
                {100, 280}, {101, 0},    {102, 281},   {105, 282},  {148, 0},    {178, 261},  {230, 264},
                {240, 0},  {289, 261},   {290, 0},     {305, 0},    {310, 259},  {369, 259},  {370, 0},
                {999, 260}, {1000, 283}, {1003, 286},  {1005, 259}, {1009, 258}, {1071, 261}, {1072, 0},
                {-1, 0}};
  for (const auto& g : groups) EXPECT_EQ(dxfio::dxfGroupCodeToken(g.code), g.token) << "code " << g.code;
  EXPECT_EQ(dxfio::dxfKeywordToken("SECTION"), 292);
  EXPECT_EQ(dxfio::dxfKeywordToken("MLINESTYLE"), 357);
  // 3DLINE is another spelling of LINE and shares its token.
  EXPECT_EQ(dxfio::dxfKeywordToken("3DLINE"), dxfio::dxfKeywordToken("LINE"));
  // EOF is not in the keyword table, which is why the scanner reports it as plain text. Lookup is
  // case-sensitive, so "line" finds nothing.
  EXPECT_EQ(dxfio::dxfKeywordToken("EOF"), 0);
  EXPECT_EQ(dxfio::dxfKeywordToken("line"), 0);
  EXPECT_EQ(dxfio::dxfKeywordToken(""), 0);
}

TEST(ReadLog, SkippedPairsAndFatalErrorsAreLogged) {
  // Has to exist before the scan, since it is what directs the log to a file.
  LogFile log;
  scanBytes(lines("0/LINE/370/25/62/99999999999/abc/"), 8);
  EXPECT_EQ(log.text(),
            "L3: Group 370 has no class, pair skipped in line 3\n"
            "L3: Group 62: value out of range, pair skipped in line 6\n"
            "yyFatalError line 7: group code \"abc\" is not an integer\n");
}

TEST(ReadLog, LineFormats) {
  LogFile log;
  dxfio::dxfLog(2, "Entity DXFLine read in line", 120);
  // A number is always preceded by a space, so a label that already ends in one shows two in the
  // log. The level becomes the "L" prefix, and floats print with six decimals.
  dxfio::dxfLog(0, "Layers: ", 3);
  dxfio::dxfLog(1, "Block");
  dxfio::dxfLog(3, "Layer", "Walls");
  dxfio::dxfLog(3, "Scale", 0.5f);
  EXPECT_EQ(log.text(),
            "L2: Entity DXFLine read in line 120\n"
            "L0: Layers:  3\n"
            "L1: Block\n"
            "L3: Layer Walls\n"
            "L3: Scale 0.500000\n");
  // The line number can also be set from outside a scan and is read back unchanged.
  dxfio::dxfSetLine(42);
  EXPECT_EQ(dxfio::dxfCurrentLine(), 42);
}

}  // namespace
}  // namespace dxftest
