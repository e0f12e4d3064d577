// Outside IGES files: every file of data/corpus reads with the section
// line counts, the entity count and the entity types and forms that the
// outside counter gives in SOURCES.tsv.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geokern/memory.h"
#include "iges/iges_entity.h"
#include "iges/iges_file.h"
#include "iges_fixture.h"

namespace igestest {
namespace {

const std::string kCorpus = IGESIN_TEST_DATA "/corpus/";

struct CorpusFile {
  std::string file;
  std::string counts;  // "igescount: S=1 G=4 D=2 P=1 T=1; entities=1; 100:1 106.12:2; ..."
};

std::vector<CorpusFile> corpusFiles() {
  std::vector<CorpusFile> files;
  std::ifstream in(kCorpus + "SOURCES.tsv");
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    if (cells.size() > 4) files.push_back({cells[0], cells[4]});
  }
  return files;
}

// The number after "key=" in text.
long countOf(const std::string& text, const std::string& key) {
  const size_t at = text.find(key + "=");
  return at == std::string::npos ? -1 : std::stol(text.substr(at + key.size() + 1));
}

// "type.form" (form 0 without) to its count, from the third field.
std::map<std::string, long> typesOf(const std::string& counts) {
  std::map<std::string, long> types;
  std::stringstream fields(counts);
  std::string field;
  for (int i = 0; i < 3; ++i) std::getline(fields, field, ';');
  std::stringstream items(field);
  for (std::string item; items >> item;) {
    const size_t colon = item.find(':');
    types[item.substr(0, colon)] = std::stol(item.substr(colon + 1));
  }
  return types;
}

class Corpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, ReadsWithTheOutsideCounts) {
  const CorpusFile& c = GetParam();
  const ReadResult r = readFile(kCorpus + c.file);
  ASSERT_EQ(r.code, 0) << (r.messages.empty() ? "" : r.messages.back().text);
  EXPECT_EQ(r.file->startLines, countOf(c.counts, "S"));
  EXPECT_EQ(r.file->globalLines, countOf(c.counts, "G"));
  EXPECT_EQ(r.file->directoryLines, countOf(c.counts, "D"));
  EXPECT_EQ(r.file->parameterLines, countOf(c.counts, "P"));
  EXPECT_EQ(r.file->entityCount, countOf(c.counts, "entities"));
  std::map<std::string, long> types;
  for (long i = 0; i < r.file->entityCount; ++i) {
    const iges::Entity* e = r.file->entities[i];
    ++types[std::to_string(e->entityType) + (e->formNumber ? '.' + std::to_string(e->formNumber) : "")];
  }
  EXPECT_EQ(types, typesOf(c.counts));
}

void PrintTo(const CorpusFile& c, std::ostream* os) { *os << c.file; }

INSTANTIATE_TEST_SUITE_P(Iges, Corpus, ::testing::ValuesIn(corpusFiles()), [](const auto& info) {
  std::string name = info.param.file;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(CorpusGlobal, ScaleUnitsAndTexts) {
  const ReadResult f126 = readFile(kCorpus + "iges5x/f126x.igs");
  ASSERT_EQ(f126.code, 0);
  EXPECT_FLOAT_EQ(f126.file->global.modelSpaceScale, 10.0f);
  EXPECT_STREQ(f126.file->global.unitsName, "IN");
  EXPECT_STREQ(f126.file->global.fileName, "F126X.IGS");
  // Flag 0 and no unit name: the format's default, the inch, as Open
  // CASCADE reads it (its faces' areas are compared with ours).
  const ReadResult header = readFile(kCorpus + "occt/bad_header.igs");
  ASSERT_EQ(header.code, 0);
  EXPECT_EQ(header.file->global.unitsFlag, 0);
  EXPECT_EQ(header.file->global.unitsName, nullptr);
  EXPECT_FLOAT_EQ(iges::igesUnitToMetres(&header.file->global), 0.0254f);
}

// Files Open CASCADE's DRAW wrote once (data/occt/make_occt.tcl): every
// entity read, of the types DRAW wrote.
TEST(OcctWritten, ReadWithTheirEntities) {
  struct Case {
    const char* file;
    std::map<int, long> types;
  };
  for (const Case& c : {Case{"wire.igs", {{100, 1}, {102, 1}, {110, 1}, {126, 1}}},
                        Case{"cut.igs",
                             {{100, 7}, {102, 8}, {108, 6}, {110, 28}, {120, 1}, {124, 7}, {142, 7}, {144, 7}, {402, 1}}}}) {
    const ReadResult r = readFile(IGESIN_TEST_DATA "/occt/" + std::string(c.file));
    ASSERT_EQ(r.code, 0) << c.file;
    std::map<int, long> types;
    for (long i = 0; i < r.file->entityCount; ++i) ++types[r.file->entities[i]->entityType];
    EXPECT_EQ(types, c.types) << c.file;
    EXPECT_EQ(r.file->global.unitsFlag, 2) << c.file;
  }
}

// Each bad file ends the import with the message its name gives ("m1002_"),
// never with the internal check, frees all it read, and leaves the writer
// ready for the next import.
TEST(Invalid, EndWithTheirMessageAndFreeEverything) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(IGESIN_TEST_DATA "/invalid")) files.push_back(entry.path());
  ASSERT_FALSE(files.empty());
  registerTestClass();
  const std::string good = kCorpus + "iges5x/100-000.igs";
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    const long blocks = iges::igesLiveBlocks();
    {
      TextImport importer;
      EXPECT_EQ(importer.translateFile(path.c_str()), nullptr) << name;
    }
    const std::string error = errGetLongError();
    EXPECT_NE(error.find("IGES message " + name.substr(1, 4) + ":"), std::string::npos) << name << ": " << error;
    EXPECT_EQ(iges::igesLiveBlocks(), blocks) << name;
    TextImport next;
    EXPECT_NE(next.translateFile(good.c_str()), nullptr) << "after " << name;
  }
}

}  // namespace
}  // namespace igestest
