// The IGES file reader: lines and sections (a table of texts with the exit
// code and the message each ends in), directory entries, parameter texts
// handed to their entities, the Global section and its units.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "geokern/binding.h"
#include "geokern/prefs.h"
#include "iges/iges_entity.h"
#include "iges/iges_file.h"
#include "iges/iges_global.h"
#include "iges/iges_messages.h"
#include "iges_fixture.h"

namespace igestest {
namespace {

using iges::kExitMalformed;

// With this single entity each section of the text has fixed line numbers, which the cases below
// rely on when they change one line by its number.
const TestEntity kLine{110, "0.,0.,0.,1.,1.,1.;"};

// The text of a one-line file whose line n (from 1) is replaced.
std::string withLine(std::string text, int n, const std::string& line) {
  size_t at = 0;
  for (int i = 1; i < n; ++i) at = text.find('\n', at) + 1;
  // The line feed itself stays, so line is given without one. A line that holds a line feed of its
  // own adds a line to the text, which splitText uses.
  return text.replace(at, text.find('\n', at) - at, line);
}

// Gives the line without its line feed, so that it can be changed and handed back to withLine.
std::string lineOf(const std::string& text, int n) {
  size_t at = 0;
  for (int i = 1; i < n; ++i) at = text.find('\n', at) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

// Line n with its columns from column (from 0) replaced by part.
std::string withColumns(const std::string& text, int n, size_t column, const std::string& part) {
  // As many columns are taken out as part brings in, so the columns behind it keep their places
  // and the record its length. For example, eight characters at column 16 change columns 16 to 23
  // only.
  return withLine(text, n, lineOf(text, n).replace(column, part.size(), part));
}

// The line feed goes with the line, so the lines after it move up by one and a second removal has
// to count from the shortened text.
std::string withoutLine(std::string text, int n) {
  size_t at = 0;
  for (int i = 1; i < n; ++i) at = text.find('\n', at) + 1;
  return text.erase(at, text.find('\n', at) - at + 1);
}

// One row of the reader's table. The message is looked for at the end of the log when it is not 0,
// and the entity count is compared only when code is 0, so failing rows leave it out.
struct SectionCase {
  const char* name;
  std::string text;
  int code;     // 0: read
  int message;  // the message that ends the read, 0 for none
  long entities = 0;  // read
};

// The rows start from a text that reads without a message and change little in it, so that the
// message a row expects can come from that change alone.
std::vector<SectionCase> sectionCases() {
  const std::string good = igesText({kLine});  // S 1, G 2-3, D 4-5, P 6, T 7
  std::string oneEmpty = good;
  // The first line feed ends the Start line, so the empty line lands between the Start and the
  // Global section.
  oneEmpty.insert(good.find('\n') + 1, "\n");
  std::string twoEmpty = good;
  twoEmpty.insert(good.find('\n') + 1, "\n\n");
  std::string dCut = igesText({kLine, kLine});
  dCut = withoutLine(dCut, 7);  // the second entry's second line
  // The type stands in the first eight columns of both lines of an entry. Here the first line says
  // 110 and the second 116.
  std::string typeDiffers = withColumns(good, 5, 0, "     116");
  // P lines for a pointer that names no entity are dropped.
  std::string noD = withoutLine(withoutLine(good, 4), 4);
  noD = withColumns(noD, 4, 73, "      1");
  std::string noS = withoutLine(good, 1);
  std::string noT = withoutLine(good, 7);
  // Digits followed by a letter: the field must be refused as a whole and not read as 12.
  std::string twelveA = withColumns(good, 4, 16, "     12A");
  std::string dStep = withColumns(good, 5, 73, "      3");
  // The eight columns from 64 hold the directory pointer of a parameter line. Pointers to entities
  // start at 1, so 0 can belong to no entry.
  std::string pZero = withColumns(good, 6, 64, "       0");
  // The section letter stands in column 72 and the sequence number in the seven columns after it,
  // so part has exactly seven characters.
  std::string seqText = withColumns(good, 6, 73, "     1x");
  // The terminate line gives way to a Start line, so the parameter section is followed by a letter
  // other than its own and T.
  std::string afterP = withLine(good, 7, igesLine("stray", 'S', 2));
  // One blank more than the 80 columns of a record: even a blank in column 81 ends the read.
  std::string longLine = withLine(good, 6, lineOf(good, 6) + " ");
  // 1000 and 999 lie on the two sides of the largest type number accepted. Type 999 has no class
  // either, yet its entity is still read and counted.
  std::string type1000 = igesText({{1000, "1;"}});
  std::string type999 = igesText({{999, "1;"}});
  // The three lines differ in their section letter alone. B and C each have a message of their
  // own, and X stands for a letter with no meaning.
  std::string letterB = withLine(good, 6, igesLine(std::string(72, ' '), 'B', 1));
  std::string letterC = withLine(good, 6, igesLine(std::string(72, ' '), 'C', 1));
  std::string letterX = withLine(good, 6, igesLine(std::string(72, ' '), 'X', 1));
  std::string noLineEnds = good;
  // The text becomes one run of 80-column records, which the reader must then tell apart by length
  // alone.
  std::erase(noLineEnds, '\n');
  return {
      {"LineFeeds", good, 0, 0, 1},
      {"CarriageReturnLineFeeds", igesText({kLine}, kGlobal, "\r\n"), 0, 0, 1},
      {"RecordsWithoutLineEnds", noLineEnds, 0, 0, 1},
      {"OneEmptyLineSkipped", oneEmpty, 0, 0, 1},
      {"TwoEmptyLines", twoEmpty, kExitMalformed, iges::kMsgShortLine},
      {"EightyOneColumns", longLine, kExitMalformed, iges::kMsgLongLine},
      {"NoStartSection", noS, 0, 0, 1},
      {"NoDirectorySection", noD, 0, 0},
      {"OddDirectoryLines", dCut, kExitMalformed, iges::kMsgDirectoryPair},
      {"DirectoryTypesDiffer", typeDiffers, kExitMalformed, iges::kMsgMalformedValue},
      {"DirectoryOutOfStep", dStep, kExitMalformed, iges::kMsgSequence},
      {"Type999", type999, 0, 0, 1},
      {"Type1000", type1000, kExitMalformed, iges::kMsgMalformedValue},
      {"NoTerminateLine", noT, kExitMalformed, iges::kMsgEndOfFile},
      {"LineAfterParameters", afterP, kExitMalformed, iges::kMsgNoTerminate},
      {"DirectoryFieldNotANumber", twelveA, kExitMalformed, iges::kMsgDirectoryField},
      {"ParameterPointerZero", pZero, kExitMalformed, iges::kMsgSequence},
      {"SequenceNotANumber", seqText, kExitMalformed, iges::kMsgSequenceNumber},
      {"BinaryForm", letterB, kExitMalformed, iges::kMsgBinaryForm},
      {"CompressedForm", letterC, kExitMalformed, iges::kMsgCompressedForm},
      {"OtherLetter", letterX, kExitMalformed, iges::kMsgSectionLetter},
  };
}

class Sections : public ::testing::TestWithParam<SectionCase> {};

// Registers the test class, reads the row's text, and compares the exit code, the last message
// and, for a text that reads, the entity count. The live blocks are counted around it, so a
// failing read must release what it had built as well.
TEST_P(Sections, ReadOrEndWithTheirMessage) {
  const SectionCase& c = GetParam();
  registerTestClass();
  // Taken after the class is registered, so blocks that registration may keep are not mistaken for
  // a leak. The result lives in the inner scope and is gone when the count is compared.
  const long before = iges::igesLiveBlocks();
  {
    const ReadResult r = readText(c.text);
    EXPECT_EQ(r.code, c.code);
    if (c.message) {
      ASSERT_FALSE(r.messages.empty());
      // Only the last message is compared, since the one that ends the read may follow others.
      EXPECT_EQ(r.messages.back().number, c.message) << r.messages.back().text;
    } else {
      // A row without a message has to read in silence: a mere warning fails it too.
      EXPECT_EQ(r.numbers(), std::vector<int>{});
    }
    if (c.code == 0) {
      EXPECT_EQ(r.file->entityCount, c.entities);
    }
  }
  EXPECT_EQ(iges::igesLiveBlocks(), before);
}

// GoogleTest finds this through argument-dependent lookup and shows the row's name in a failure;
// without it the bytes of the struct would be printed.
void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.name; }

// The name generator makes the row's name part of the test's name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Reader, Sections, ::testing::ValuesIn(sectionCases()),
                         [](const auto& info) { return std::string(info.param.name); });


TEST(Directory, FieldsStatusAndLabel) {
  registerTestClass();
  const long before = iges::igesLiveBlocks();
  {
    // The first status, 02010302, splits into the pairs 02, 01, 03 and 02: blank status,
    // subordinate switch, entity use and hierarchy, in that order.
    const ReadResult r = readText(igesText({{110, "0.,0.,0.,1.,1.,1.;", "02010302", 3, "  LBL 1"},
                                            {110, "0.,0.,0.,1.,1.,1.;", "00010000"},
                                            {202, "1,2,3;"}}));
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.file->entityCount, 3);
    const iges::Entity* e = r.file->entities[0];
    // The name is the class's name with the entity's index in the file, counted from 0; the second
    // line below is Line_1.
    EXPECT_STREQ(e->name, "Line_0");
    EXPECT_EQ(e->entityType, 110);
    EXPECT_EQ(e->parameterDataPointer, 1);
    EXPECT_EQ(e->lineFontPattern, 1);
    EXPECT_EQ(e->formNumber, 3);
    EXPECT_EQ(e->parameterLineCount, 1);
    // The blanks before the label are dropped and the one behind it is kept, so "  LBL 1" in a
    // field of eight columns comes back with six characters.
    EXPECT_STREQ(e->label, "LBL 1 ");
    EXPECT_EQ(e->directoryPointer, 4);  // S 1, G 2-3: the entry's first line
    // Blank 2 is out of range and read as visible; the others stand.
    EXPECT_EQ(e->blankStatus, 0);
    EXPECT_EQ(e->subordinateSwitch, 1);
    EXPECT_EQ(e->entityUseFlag, 3);
    EXPECT_EQ(e->hierarchy, 2);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].number, iges::kMsgStatusRange);
    // The arguments are the field, the value found, the entry's line in the file and the value
    // used in its place.
    EXPECT_EQ(r.messages[0].arguments, (std::vector<std::string>{"BLANK", "2", "4", "VISIBLE"}));
    // "00010000": physically dependent.
    EXPECT_EQ(r.file->entities[1]->subordinateSwitch, 1);
    EXPECT_EQ(r.file->entities[1]->blankStatus, 0);
    EXPECT_STREQ(r.file->entities[1]->name, "Line_1");
    // A type without a class keeps its entry and parses nothing.
    EXPECT_EQ(r.file->entities[2]->entityType, 202);
    // Names of types come from a table apart from the classes, so 202 has a name though no class
    // parses it, while 201 gives null.
    EXPECT_STREQ(iges::entityTypeName(202), "Angular Dimension");
    EXPECT_EQ(iges::entityTypeName(201), nullptr);
  }
  EXPECT_EQ(iges::igesLiveBlocks(), before);
  // The class counts its live instances; 0 shows that the entities went with the file that owned
  // them.
  EXPECT_EQ(iges::gEntityClass.instanceCount, 0);
}

// An entity is named when another's parameters or its directory's matrix
// field may point at it (the composite's count 1 names itself, which does
// not count); digits inside a Hollerith string and reals name nothing.
TEST(Directory, NamedByAnotherEntity) {
  registerTestClass();
  // An entry takes two directory lines, so entity i has pointer 2i + 1. The composite's 3
  // therefore names entity 1, and the 11 in the matrix field of entity 4 names entity 5. The 5 and
  // 7 of the test record lie inside its five-character string 1,5,7 and name nothing. Entity 2 is
  // marked dependent like entity 1, but the mark alone does not make it named.
  const ReadResult r = readText(igesText({{102, "1,3;"},
                                          {110, "0.,0.,0.,1.,1.,1.;", "00010000"},
                                          {110, "5.,5.,0.,1.,1.,1.;", "00010000"},
                                          {kTestType, "0,5H1,5,7,0;"},
                                          TestEntity(110, "0.,0.,0.,1.,1.,1.;").placed(11),
                                          {124, "1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.;", "00010000"}}));
  ASSERT_EQ(r.code, 0);
  std::vector<bool> named;
  for (long i = 0; i < r.file->entityCount; ++i) named.push_back(r.file->entities[i]->named);
  EXPECT_EQ(named, (std::vector<bool>{false, true, false, false, false, true}));
}

TEST(Directory, PointersToEntities) {
  const ReadResult r = readText(igesText({kLine, kLine}));
  ASSERT_EQ(r.code, 0);
  iges::IgesFile* f = r.file.get();
  // The sign of a pointer is ignored, so -3 finds the same entity as 3. With two entities the last
  // valid pointer is 3, and 5 gives null.
  EXPECT_EQ(iges::igesEntityByPointer(f, 1), f->entities[0]);
  EXPECT_EQ(iges::igesEntityByPointer(f, -3), f->entities[1]);
  EXPECT_EQ(iges::igesEntityByPointer(f, 5), nullptr);
  // INT_MIN has no positive counterpart in int, so dropping its sign by plain negation would
  // overflow.
  EXPECT_EQ(iges::igesEntityByPointer(f, INT_MIN), nullptr);
  // With no exit hook set, the end of the run that pointer 0 causes arrives here as an IgesExit
  // exception.
  iges::igesSetExitHook(nullptr);
  EXPECT_THROW(iges::igesEntityByPointer(f, 0), iges::IgesExit);
}

// The cast is unchecked: entity i must be of kTestType, and registerTestClass must have run before
// the read so that the entity was built as a TestRecord.
TestRecord* testRecord(const ReadResult& r, long i) { return static_cast<TestRecord*>(r.file->entities[i]); }

TEST(Parameters, HandedToTheirEntities) {
  registerTestClass();
  const long before = iges::igesLiveBlocks();
  {
    // Back pointers, then property pointers; a parameter past them is
    // status 4, which is not reported.
    const ReadResult r = readText(igesText({{kTestType, "5,3Habc,2,7,8,1,9,1,11;"},
                                            {kTestType, "6,,0,0,0,12;"}}));
    ASSERT_EQ(r.code, 0) << r.messages.back().text;
    EXPECT_EQ(r.numbers(), std::vector<int>{});
    // The text falls apart into value 5, string abc, a list of 2 (7 and 8), 1 back pointer (9) and
    // 1 property pointer (11). Each count stands before its values, so a wrong count would shift
    // everything after it.
    const TestRecord* t = testRecord(r, 0);
    EXPECT_STREQ(t->name, "TestRecord_0");
    EXPECT_EQ(t->value, 5);
    EXPECT_STREQ(t->text, "abc");
    ASSERT_EQ(t->count, 2);
    EXPECT_EQ(t->list[0], 7);
    EXPECT_EQ(t->list[1], 8);
    ASSERT_EQ(t->nrBackPointer, 1);
    EXPECT_EQ(t->backPointer[0], 9);
    ASSERT_EQ(t->nrPropPointer, 1);
    EXPECT_EQ(t->propPointer[0], 11);
    EXPECT_EQ(testRecord(r, 1)->value, 6);
    // An empty string parameter leaves a null pointer, not an empty string, and a list count of 0
    // likewise leaves no list.
    EXPECT_EQ(testRecord(r, 1)->text, nullptr);
    EXPECT_EQ(testRecord(r, 1)->list, nullptr);
  }
  EXPECT_EQ(iges::igesLiveBlocks(), before);
}

// P lines of pointer 1 (entity 1), pointer 3, then 1 again.
std::string splitText(const std::string& first, const std::string& second) {
  const std::string text = igesText({{kTestType, first}, {kTestType, "1;"}});  // P lines 8 and 9
  std::string again = igesLine(std::to_string(kTestType) + "," + second, 'P', 3);
  // The pointer is written after the line is built, over exactly eight columns, so the letter and
  // the sequence number behind it stay in place.
  again.replace(iges::kParameterColumns, 8, "       1");
  return withLine(text, 9, lineOf(text, 9) + "\n" + again);
}

TEST(Parameters, SecondTextForAnEntity) {
  registerTestClass();
  const long before = iges::igesLiveBlocks();
  {
    // A string is replaced, its first buffer freed.
    const ReadResult r = readText(splitText("1,3Habc;", "2,5Hvwxyz;"));
    ASSERT_EQ(r.code, 0) << (r.messages.empty() ? "" : r.messages.back().text);
    EXPECT_EQ(testRecord(r, 0)->value, 2);
    // The second string is longer than the first, so it would not fit a buffer made for abc. The
    // block count at the end shows whether the first buffer was freed.
    EXPECT_STREQ(testRecord(r, 0)->text, "vwxyz");
  }
  {
    // A list is not parsed over.
    const ReadResult r = readText(splitText("1,,1,4;", "2,,1,5;"));
    EXPECT_EQ(r.code, kExitMalformed);
    EXPECT_EQ(r.numbers(), std::vector<int>{iges::kMsgSequence});
    // The read ends before the second text touches the list, and the file built so far can still
    // be examined.
    EXPECT_EQ(testRecord(r, 0)->list[0], 4);
  }
  EXPECT_EQ(iges::igesLiveBlocks(), before);
}

// A parameter text for the test record that cannot be parsed, and the single message it must
// cause.
struct ParameterFault {
  const char* name;
  std::string params;
  int message;
};

class ParameterFaults : public ::testing::TestWithParam<ParameterFault> {};

TEST_P(ParameterFaults, EndTheReadWithTheirRange) {
  registerTestClass();
  const long before = iges::igesLiveBlocks();
  {
    const ReadResult r = readText(igesText({kLine, {kTestType, GetParam().params}}));
    EXPECT_EQ(r.code, kExitMalformed);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].number, GetParam().message);
    EXPECT_EQ(r.messages[0].arguments, (std::vector<std::string>{"Parameter Record", "9"}));
  }
  EXPECT_EQ(iges::igesLiveBlocks(), before);
}

void PrintTo(const ParameterFault& c, std::ostream* os) { *os << c.name; }

// A list of 3 with one value is a cut list, while a count of 2000000000 is refused as a value in
// its own right. The string row announces 99 characters where only four are left.
INSTANTIATE_TEST_SUITE_P(Reader, ParameterFaults,
                         ::testing::ValuesIn(std::vector<ParameterFault>{
                             {"NotANumber", "x;", iges::kMsgMalformedValue},
                             {"HollerithPastTheText", "1,99Habc;", iges::kMsgMalformedValue},
                             {"ValueRunsOn", "1 2;", iges::kMsgValueNotEnded},
                             {"ListCut", "1,,3,1;", iges::kMsgArrayCut},
                             {"ListCountPastTheText", "1,,2000000000,1;", iges::kMsgMalformedValue},
                             {"NoRecordDelimiter", "1,,0", iges::kMsgValueNotEnded},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Global, ParsedWithItsDelimiters) {
  const ReadResult r = readText(igesText({kLine}));
  ASSERT_EQ(r.code, 0);
  const iges::GlobalSection& g = r.file->global;
  EXPECT_STREQ(g.productIdentSender, "SEND");
  EXPECT_STREQ(g.fileName, "p.igs");
  EXPECT_STREQ(g.productIdentReceiver, "RECV");
  EXPECT_EQ(g.doubleDigits, 15);
  EXPECT_EQ(g.unitsFlag, 2);
  EXPECT_STREQ(g.unitsName, "MM");
  EXPECT_FLOAT_EQ(g.maxCoordValue, 100.0f);
  EXPECT_EQ(g.specificationVersion, 11);
  EXPECT_STREQ(g.modificationDateTime, "20240102.120000");
  EXPECT_EQ(r.file->startLines, 1);
  EXPECT_EQ(r.file->globalLines, 2);
  EXPECT_EQ(r.file->directoryLines, 2);
  EXPECT_EQ(r.file->parameterLines, 1);

  iges::GlobalTags tags;
  // The tags give the section's values as texts. Entry 10 holds the version by its name, the same
  // one igesVersionName gives for 11.
  iges::igesGlobalTags(r.file.get(), &tags);
  EXPECT_STREQ(tags.values[0], "SEND");
  EXPECT_STREQ(tags.values[5], "Author");
  EXPECT_STREQ(tags.values[9], "1");
  EXPECT_STREQ(tags.values[10], "later then 5.1");

  // The slash named first delimits from the second parameter on; a
  // section that ends early keeps the later defaults.
  const ReadResult slash = readText(igesText({{202, "1;"}}, "1H//1H;/4HSEND//8HFILE,ONE;"));
  ASSERT_EQ(slash.code, 0);
  // Cut at slashes, the section reads "/", ";", SEND, nothing, and FILE,ONE. The comma in the last
  // is plain text, the empty parameter leaves fileName null, and the scale and the date behind it
  // keep their defaults.
  EXPECT_STREQ(slash.file->global.parameterDelimiter, "/");
  EXPECT_STREQ(slash.file->global.productIdentSender, "SEND");
  EXPECT_STREQ(slash.file->global.fileName, nullptr);
  EXPECT_STREQ(slash.file->global.systemId, "FILE,ONE");
  EXPECT_FLOAT_EQ(slash.file->global.modelSpaceScale, 1.0f);
  EXPECT_STREQ(slash.file->global.exchangeDateTime, "?");

  const ReadResult bad = readText(igesText({kLine}, "1H,,1H;,4HSEND,x;"));
  EXPECT_EQ(bad.code, kExitMalformed);
  ASSERT_EQ(bad.messages.size(), 1u);
  EXPECT_EQ(bad.messages[0].arguments, (std::vector<std::string>{"Global Section", "2"}));
}

TEST(Global, VersionNames) {
  // Numbers below 1 have no version and give a question mark, so the result can be printed without
  // a check for null.
  EXPECT_STREQ(iges::igesVersionName(-1), "?");
  EXPECT_STREQ(iges::igesVersionName(0), "?");
  EXPECT_STREQ(iges::igesVersionName(2), "ANSI Y14.26M - 1981");
  EXPECT_STREQ(iges::igesVersionName(9), "5.1");
  EXPECT_STREQ(iges::igesVersionName(11), "later then 5.1");
}

// One conversion: the unit as the Global section gives it, by flag and name, the model scale, and
// the host unit it is converted to.
struct UnitCase {
  const char* name;
  int flag;
  const char* unitName;
  float scale;
  int hostUnit;  // the host's length-unit code
  float factor;  // model units to host units
};

class Units : public ::testing::TestWithParam<UnitCase> {};

TEST_P(Units, ToTheHostUnit) {
  const UnitCase& c = GetParam();
  iges::GlobalSection g = iges::globalDefaults();
  g.unitsFlag = c.flag;
  // unitsName is a pointer to writable characters, so the name is copied into a local string,
  // which has to live until the conversion is done.
  std::string name = c.unitName ? c.unitName : "";
  g.unitsName = c.unitName ? name.data() : nullptr;
  g.modelSpaceScale = c.scale;
  // The host unit is a preference shared by the whole process, so it is put back at the end. The
  // check in between is an EXPECT, which does not return early and so cannot skip that step.
  const int saved = gPrefsPtr->lengthUnit;
  gPrefsPtr->lengthUnit = c.hostUnit;
  // The tolerance grows with the factor, so 0.0254 and 3048 are held to the same relative
  // precision.
  EXPECT_NEAR(iges::igesUnitToHost(&g), c.factor, c.factor * 1e-5);
  gPrefsPtr->lengthUnit = saved;
}

void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }

constexpr int kInches = 1, kMillimetres = 3, kCentimetres = 4, kMetres = 5, kPixels = 6;

// Flag 3 leaves the unit to its name; flag 12 with a known name goes by the name too, and flag 0
// without one counts as inches. An unknown name gives factor 1. On pixels the result is in
// millimetres: 10 for the scale times 304.8 for a foot is 3048.
INSTANTIATE_TEST_SUITE_P(Global, Units,
                         ::testing::ValuesIn(std::vector<UnitCase>{
                             {"MmOnMm", 2, nullptr, 1.0f, kMillimetres, 1.0f},
                             {"MmOnCm", 2, nullptr, 1.0f, kCentimetres, 0.1f},
                             {"MmOnInch", 2, nullptr, 1.0f, kInches, 0.0393701f},
                             {"InByNameOnMetres", 3, "in", 1.0f, kMetres, 0.0254f},
                             {"FlagBeyondByName", 12, "Km", 1.0f, kMetres, 1000.0f},
                             {"FlagZeroNoName", 0, nullptr, 1.0f, kMetres, 0.0254f},
                             {"UnknownName", 3, "furlong", 1.0f, kMetres, 1.0f},
                             {"ScaleAndFeetOnPixels", 4, nullptr, 10.0f, kPixels, 3048.0f},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace igestest
