// The grammar and its actions: DXF text in, what each container received
// (through a recording sink made by the list's factory) and the read log
// out.  One table of small files for the containers; log lines and error
// recovery checked word for word where the reader's users see them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dxf/containers/dxf_container.h"
#include "dxf/dxf_parser.h"
#include "dxf/dxf_scanner.h"
#include "dxf_scan.h"
#include "geokern/memory.h"
#include "sgbridge/support.h"

namespace dxftest {
namespace {

using namespace dxfio;

std::string pointText(const POINT3D& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g,%g,%g)", double(p.x), double(p.y), double(p.z));
  return text;
}

// A container that notes every record it receives, then behaves as the
// plug-in's own.
class RecordingLayer : public DXFLayer {
 public:
  using DXFLayer::DXFLayer;

  void setGroup(int code, const DXFBlockHeader& header) override {
    note("base " + pointText(header.base));
    DXFLayer::setGroup(code, header);
  }
  int line(const DXFLine& r, int sourceLine) override {
    note("LINE " + pointText(r.start) + pointText(r.end) + " c" + std::to_string(r.color) + "/" +
         std::to_string(r.colorGiven) + (r.isValid() ? "" : " invalid"));
    return DXFLayer::line(r, sourceLine);
  }
  int conic(const DXFConic& r, int sourceLine) override {
    note("CONIC " + pointText(r.centre) + " r" + std::to_string(r.radius) + (r.isValid() ? "" : " invalid"));
    return DXFLayer::conic(r, sourceLine);
  }
  int polyline(const DXFPolyline& r, int sourceLine) override {
    note("POLYLINE " + std::to_string(r.vertexCount()));
    return DXFLayer::polyline(r, sourceLine);
  }
  int lwPolyline(const DXFLWPolyline& r, int sourceLine) override {
    note("LWPOLYLINE " + std::to_string(r.vertices.size()));
    return DXFLayer::lwPolyline(r, sourceLine);
  }
  int insert(const DXFInsert& r, int sourceLine) override {
    note("INSERT " + std::to_string(r.blockIndex) + " " + pointText(r.point));
    return DXFLayer::insert(r, sourceLine);
  }
  int face3D(const DXF3DFace& r, int sourceLine) override {
    note("3DFACE " + pointText(r.corners[0]) + pointText(r.corners[2]));
    return DXFLayer::face3D(r, sourceLine);
  }
  int point(const DXFPoint& r, int sourceLine) override {
    note("POINT " + pointText(r.location));
    return DXFLayer::point(r, sourceLine);
  }
  int text(const DXFText& r, int sourceLine) override {
    note("TEXT");
    return DXFLayer::text(r, sourceLine);
  }
  int spline(const DXFSpline& r, int sourceLine) override {
    note("SPLINE");
    return DXFLayer::spline(r, sourceLine);
  }
  int solid(const DXFSolid& r, int sourceLine) override {
    note("SOLID");
    return DXFLayer::solid(r, sourceLine);
  }

  const std::vector<std::string>& received() const { return received_; }

 private:
  void note(const std::string& what) { received_.push_back(what); }
  std::vector<std::string> received_;
};

std::unique_ptr<DXFBlock> makeRecording(const std::string& name) { return std::make_unique<RecordingLayer>(name); }

// "/" stands for a line end.
std::string lines(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\n';
  return text;
}

// Each container as "name kind c<colour>: what it received; ...".
std::vector<std::string> describe(const DXFLayerList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) {
    const auto* c = static_cast<const RecordingLayer*>(list.container(i));
    std::string text = c->name() + " " + std::to_string(c->kind()) + " c" + std::to_string(c->color()) + ":";
    for (const std::string& r : c->received()) text += " " + r + ";";
    out.push_back(text);
  }
  return out;
}

struct Parsed {
  int result = -1;
  std::vector<std::string> containers;
  std::string log;
};

Parsed parseBytes(const std::string& bytes) {
  Parsed out;
  LogFile log;
  // No exit function (an import of another test leaves the bridge's own):
  // the fatal path then answers instead of throwing.
  const XAV_EXITFUN exitFunction = xavSetExitFun(nullptr);
  DXFLayerList list(&makeRecording);
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  // With no exit function a fatal error ends the parse with its status; an
  // import earlier in the process leaves the bridge's, which throws.
  xavSetExitFun(nullptr);
  out.result = dxfParseFile(&list, file);
  std::fclose(file);
  xavSetExitFun(exitFunction);
  out.containers = describe(list);
  out.log = log.text();
  return out;
}

Parsed parseFile(const std::string& path) { return parseBytes(readWhole(path)); }

// The lines of the log that begin with prefix.
std::vector<std::string> logLines(const std::string& log, const std::string& prefix) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

constexpr const char* kDefault = "~~ Default Layer ~~ 313 c7:";

struct GrammarRow {
  const char* name;
  std::string text;
  int result;
  std::vector<std::string> containers;
};

class Grammar : public testing::TestWithParam<GrammarRow> {};

TEST_P(Grammar, ContainersReceiveTheirRecords) {
  const GrammarRow& row = GetParam();
  const Parsed parsed = parseBytes(lines(row.text));
  EXPECT_EQ(parsed.result, row.result) << parsed.log;
  EXPECT_EQ(parsed.containers, row.containers) << parsed.log;
}

const GrammarRow kGrammarRows[] = {
    {"LineOnLayerZero",
     "0/SECTION/2/ENTITIES/0/LINE/8/0/10/0/20/0/30/0/11/1/21/1/31/0/0/ENDSEC/0/EOF/",
     kParseAccepted,
     {kDefault, "0 313 c7: LINE (0,0,0)(1,1,0) c7/0;"}},
    // Entities without a layer group go to container 0, also inside a
    // block; layer 0 inside a block is the block; an INSERT makes the
    // container of a block defined later; a LAYER entry nobody uses stays a
    // block-kind container with its colour.
    {"LayersAndBlocks",
     "0/SECTION/2/TABLES/0/TABLE/2/LAYER/70/2/"
     "0/LAYER/2/Walls/70/0/62/1/6/CONTINUOUS/0/LAYER/2/Unused/70/0/62/5/6/CONTINUOUS/0/ENDTAB/0/ENDSEC/"
     "0/SECTION/2/BLOCKS/"
     "0/BLOCK/8/0/2/B1/70/0/10/5/20/0/30/0/"
     "0/LINE/10/0/20/0/30/0/11/1/21/0/31/0/"
     "0/LINE/8/0/10/0/20/0/30/0/11/0/21/1/31/0/"
     "0/INSERT/8/0/2/B2/10/1/20/2/30/3/"
     "0/ENDBLK/8/0/"
     "0/BLOCK/8/0/2/B2/70/0/10/0/20/0/30/0/0/LINE/8/0/10/0/20/0/30/0/11/0/21/0/31/1/0/ENDBLK/"
     "0/ENDSEC/"
     "0/SECTION/2/ENTITIES/"
     "0/LINE/10/2/20/0/30/0/11/3/21/0/31/0/"
     "0/LINE/8/Walls/10/0/20/0/30/0/11/9/21/0/31/0/"
     "0/INSERT/8/Walls/2/B1/10/7/20/0/30/0/"
     "0/ENDSEC/0/EOF/",
     kParseAccepted,
     {"~~ Default Layer ~~ 313 c7: LINE (0,0,0)(1,0,0) c7/0; LINE (2,0,0)(3,0,0) c7/0;",
      "Walls 313 c1: LINE (0,0,0)(9,0,0) c7/0; INSERT 3 (7,0,0);", "Unused 298 c5:",
      "Block_B1 298 c7: base (5,0,0); LINE (0,0,0)(0,1,0) c7/0; INSERT 4 (1,2,3);",
      "Block_B2 298 c7: base (0,0,0); LINE (0,0,0)(0,0,1) c7/0;"}},
    // Both polylines reach the container: the first without its SEQEND.
    {"TwoPolylineHeadsBeforeOneSeqend",
     "0/SECTION/2/ENTITIES/"
     "0/POLYLINE/8/P/66/1/10/0/20/0/30/0/70/8/0/VERTEX/8/P/10/0/20/0/30/0/0/VERTEX/8/P/10/1/20/0/30/0/"
     "0/POLYLINE/8/P/66/1/10/0/20/0/30/0/70/8/0/VERTEX/8/P/10/0/20/0/30/0/0/VERTEX/8/P/10/0/20/1/30/0/"
     "0/VERTEX/8/P/10/0/20/2/30/0/0/SEQEND/8/P/0/ENDSEC/0/EOF/",
     kParseAccepted,
     {kDefault, "P 313 c7: POLYLINE 2; POLYLINE 3;"}},
    // Early files interleave the coordinates of two points.
    {"InterleavedPoints",
     "0/SECTION/2/ENTITIES/0/LINE/8/A/10/1/11/4/20/2/21/5/30/3/31/6/"
     "0/LINE/8/A/10/0/20/0/11/1/21/1/0/ENDSEC/0/EOF/",
     kParseAccepted,
     {kDefault, "A 313 c7: LINE (1,2,3)(4,5,6) c7/0; LINE (0,0,0)(1,1,0) c7/0;"}},
    // Lightweight-polyline vertices repeat their codes; a bulge between
    // them belongs to the vertex before it.
    {"RepeatedPointCodes",
     "0/SECTION/2/ENTITIES/0/LWPOLYLINE/8/A/90/3/70/0/10/0/20/0/42/0.5/10/1/20/0/10/1/20/1/0/ENDSEC/0/EOF/",
     kParseAccepted,
     {kDefault, "A 313 c7: LWPOLYLINE 3;"}},
    // Handles, owner pointers, 102 groups and subclass markers among the
    // common groups and in table heads and entries.
    {"HandlesOwnersAndReactors",
     "0/SECTION/2/TABLES/0/TABLE/2/LAYER/5/2/330/0/100/AcDbSymbolTable/70/1/"
     "0/LAYER/5/10/102/{ACAD_XDICTIONARY/360/1F/102/}/330/2/100/AcDbSymbolTableRecord/100/AcDbLayerTableRecord/"
     "2/Walls/70/0/62/4/6/Continuous/370/-3/390/F/0/ENDTAB/0/ENDSEC/"
     "0/SECTION/2/ENTITIES/0/LINE/5/2F/102/{ACAD_REACTORS/330/30/102/}/330/1F/100/AcDbEntity/8/Walls/"
     "100/AcDbLine/10/0/20/0/30/0/11/1/21/0/31/0/0/ENDSEC/0/EOF/",
     kParseAccepted,
     {kDefault, "Walls 313 c4: LINE (0,0,0)(1,0,0) c7/0;"}},
    // An entity kind the grammar does not know is skipped alone: the
    // entities after it and the next section are read.
    {"UnknownEntityIsSkippedAlone",
     "0/SECTION/2/ENTITIES/0/LINE/8/A/10/0/20/0/11/1/21/0/0/HELIX/8/A/10/0/20/0/"
     "0/LINE/8/A/10/5/20/5/11/6/21/6/0/ENDSEC/"
     "0/SECTION/2/ENTITIES/0/LINE/8/B/10/0/20/0/11/2/21/0/0/ENDSEC/0/EOF/",
     kParseAccepted,
     {kDefault, "A 313 c7: LINE (0,0,0)(1,0,0) c7/0; LINE (5,5,0)(6,6,0) c7/0;", "B 313 c7: LINE (0,0,0)(2,0,0) c7/0;"}},
    // A polyline whose groups break the grammar is dropped with its
    // vertices; the line after it is read.
    {"MalformedPolylineIsSkippedAlone",
     "0/SECTION/2/ENTITIES/0/POLYLINE/8/A/66/1/10/0/20/0/30/x/0/VERTEX/8/A/10/0/20/0/0/VERTEX/8/A/10/1/20/1/"
     "0/SEQEND/0/LINE/8/A/10/5/20/5/11/6/21/6/0/ENDSEC/0/EOF/",
     kParseAccepted,
     {kDefault, "A 313 c7: LINE (5,5,0)(6,6,0) c7/0;"}},
    // The input ends inside ENTITIES at a pair's end, without ENDSEC and
    // EOF: the file is cut short, a fatal end (the records handed over
    // before stay where they are, for the caller to release).
    {"EndsInsideEntities",
     "0/SECTION/2/ENTITIES/0/LINE/8/A/10/0/20/0/11/1/21/0/0/LINE/8/A/10/0/",
     kParseFatal,
     {kDefault, "A 313 c7: LINE (0,0,0)(1,0,0) c7/0; LINE (0,0,0)(0,0,0) c7/0 invalid;"}},
    // An entity's groups in any order: INSERT's block name after its
    // point finds the block as before it.
    {"InsertNameAfterItsPoint",
     "0/SECTION/2/BLOCKS/0/BLOCK/8/0/2/B/70/0/10/0/20/0/0/LINE/8/0/10/0/20/0/11/3/21/3/0/ENDBLK/0/ENDSEC/"
     "0/SECTION/2/ENTITIES/0/INSERT/8/L/10/5/20/5/2/B/0/INSERT/8/L/2/B/10/6/20/6/0/ENDSEC/0/EOF/",
     kParseAccepted,
     {kDefault, "Block_B 298 c7: base (0,0,0); LINE (0,0,0)(3,3,0) c7/0;", "L 313 c7: INSERT 1 (5,5,0); INSERT 1 (6,6,0);"}},
    // Group 11 is an ellipse's major axis: an ELLIPSE without it is
    // invalid, and an ARC carrying one stays an arc of its radius.
    {"MajorAxisIsTheEllipses",
     "0/SECTION/2/ENTITIES/0/ELLIPSE/8/L/10/0/20/0/40/0.5/"
     "0/ARC/8/L/10/0/20/0/40/0.5/11/3/21/0/50/0/51/180/0/ELLIPSE/8/L/10/0/20/0/11/3/21/0/40/0.5/0/ENDSEC/0/EOF/",
     kParseAccepted,
     {kDefault, "L 313 c7: CONIC (0,0,0) r0.500000 invalid; CONIC (0,0,0) r0.500000; CONIC (0,0,0) r3.000000;"}},
    // A real colour is truncated toward zero.
    {"RealColor",
     "0/SECTION/2/ENTITIES/0/LINE/8/A/62/1.75/10/0/20/0/11/1/21/0/0/ENDSEC/0/EOF/",
     kParseAccepted,
     {kDefault, "A 313 c7: LINE (0,0,0)(1,0,0) c1/1;"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, Grammar, testing::ValuesIn(kGrammarRows),
                         [](const testing::TestParamInfo<GrammarRow>& info) { return std::string(info.param.name); });

TEST(GrammarLog, OneLineOnLayerZero) {
  const Parsed parsed = parseBytes(lines("0/SECTION/2/ENTITIES/0/LINE/8/0/10/0/20/0/30/0/11/1/21/1/31/0/0/ENDSEC/0/EOF/"));
  EXPECT_EQ(parsed.result, kParseAccepted);
  EXPECT_EQ(parsed.log,
            "L2: Entity DXFLine read in line 21\n"
            "L1: Entities section read in line 22\n"
            "yyerror parse error\n"
            "L1: Error section read in line 24\n"
            "L1: Error section read in line 24\n");
}

// $CECOLOR 256: entities with a layer group take their layer's colour
// (a colour group before the layer group is overwritten but still counts
// as given); without a layer group they keep 7.  Neither $CECOLOR nor a
// colour left pending by a table entry reaches the next file.
TEST(GrammarColors, ColorVariableByLayerAndNextFile) {
  const std::string first = lines(
      "0/SECTION/2/HEADER/9/$CECOLOR/62/256/0/ENDSEC/"
      "0/SECTION/2/TABLES/0/TABLE/2/LAYER/70/1/0/LAYER/2/Walls/70/0/62/3/6/CONTINUOUS/0/ENDTAB/"
      "0/TABLE/2/LTYPE/70/1/0/LTYPE/2/DASHED/70/0/62/4/0/ENDTAB/0/ENDSEC/"
      "0/SECTION/2/ENTITIES/"
      "0/LINE/8/Walls/10/0/20/0/11/1/21/0/"
      "0/LINE/62/1/8/Walls/10/0/20/0/11/2/21/0/"
      "0/LINE/10/0/20/0/11/3/21/0/0/ENDSEC/0/EOF/");
  EXPECT_EQ(parseBytes(first).containers,
            (std::vector<std::string>{"~~ Default Layer ~~ 313 c7: LINE (0,0,0)(3,0,0) c7/0;",
                                      "Walls 313 c3: LINE (0,0,0)(1,0,0) c3/0; LINE (0,0,0)(2,0,0) c3/1;"}));
  const std::string next = lines(
      "0/SECTION/2/TABLES/0/TABLE/2/LAYER/70/1/0/LAYER/2/Walls/70/0/6/CONTINUOUS/0/ENDTAB/0/ENDSEC/"
      "0/SECTION/2/ENTITIES/0/LINE/8/Walls/10/0/20/0/11/1/21/0/0/ENDSEC/0/EOF/");
  EXPECT_EQ(parseBytes(next).containers,
            (std::vector<std::string>{kDefault, "Walls 313 c7: LINE (0,0,0)(1,0,0) c7/0;"}));
}

TEST(GrammarLog, RecoveryPointsAreLogged) {
  const Parsed parsed = parseBytes(lines(
      "0/SECTION/2/HEADER/9/$ACADVER/1/AC1015/9/$CELWEIGHT/370/-1/9/$INSBASE/10/0/20/0/30/0/0/ENDSEC/"
      "0/SECTION/2/ENTITIES/0/HELIX/8/A/0/ENDSEC/0/EOF/"));
  EXPECT_EQ(parsed.result, kParseAccepted);
  // The lineweight pair is skipped, so $CELWEIGHT has no value; the error
  // stays inside the header.  The unknown entity is skipped up to the
  // section's end, and the closing 0 EOF, which no rule takes, is reported
  // as every file's is.
  EXPECT_EQ(logLines(parsed.log, "L3: Variable"),
            (std::vector<std::string>{"L3: Variable := B_String read in line 8",
                                      "L3: Variable : error read in line 13",
                                      "L3: Variable := B_FloatPoint read in line 20"}));
  EXPECT_EQ(logLines(parsed.log, "L1: Header section read in line"),
            std::vector<std::string>{"L1: Header section read in line 22"});
  EXPECT_EQ(logLines(parsed.log, "L2: Entities Error"), std::vector<std::string>{"L2: Entities Error read in line 28"});
  EXPECT_EQ(logLines(parsed.log, "yyerror").size(), 3u) << parsed.log;
}

TEST(GrammarLog, RealWithoutIntegerValueIsDropped) {
  const Parsed parsed =
      parseBytes(lines("0/SECTION/2/ENTITIES/0/LINE/8/A/62/1e38/10/0/20/0/11/1/21/0/0/ENDSEC/0/EOF/"));
  EXPECT_EQ(parsed.containers, (std::vector<std::string>{kDefault, "A 313 c7: LINE (0,0,0)(1,0,0) c7/0;"}));
  EXPECT_NE(parsed.log.find("L3: Real without an integer value in an integer group dropped in line 10\n"),
            std::string::npos)
      << parsed.log;
}

// A fatal scanner error ends the parse: the last error says why and where.
TEST(GrammarFatal, ScannerErrorsEndTheParse) {
  const Parsed binary = parseFile(DXFIO_TEST_DATA "/corpus/bin_dxf_r12.dxf");
  EXPECT_EQ(binary.result, kParseFatal);
  const Parsed longLine = parseBytes(lines("0/SECTION/2/ENTITIES/0/LINE/8/") +
                                     std::string(DxfScanner::kLineCapacity + 10, 'x') + "\n0\nENDSEC\n");
  EXPECT_EQ(longLine.result, kParseFatal);
  const Parsed badCode = parseBytes(lines("0/SECTION/2/ENTITIES/0/LINE/8/A/x10/0/"));
  EXPECT_EQ(badCode.result, kParseFatal);
  EXPECT_NE(std::string(errGetLongError()).find("line 9"), std::string::npos) << errGetLongError();
  // A file cut between a code and its value.
  const Parsed cut = parseBytes(lines("0/SECTION/2/ENTITIES/0/LINE/8/A/10/0/20"));
  EXPECT_EQ(cut.result, kParseFatal);
  EXPECT_NE(std::string(errGetLongError()).find("line 11"), std::string::npos) << errGetLongError();
}

// An early file with interleaved points and colours after them; a file
// with bytes beyond its 0 EOF.
TEST(GrammarFiles, EarlyAndTrailingFiles) {
  const Parsed early = parseFile(DXFIO_TEST_DATA "/corpus/AC1003_LINE_Example.dxf");
  EXPECT_EQ(logLines(early.log, "L2: Entity DXFLine read in line").size(), 13u);
  EXPECT_EQ(logLines(early.log, "L2: Entity DXFArc read in line").size(), 9u);
  const Parsed trash = parseFile(DXFIO_TEST_DATA "/corpus/R12_with_trash_beyond_EOF.dxf");
  EXPECT_EQ(trash.result, kParseAccepted);
  EXPECT_EQ(logLines(trash.log, "L2: Entity DXFCircle read in line").size(), 1u);
}

// An R2000 drawing written by ezdxf (subclass markers, owner pointers,
// lineweights, mixed-case layers, *Model_Space): every entity reaches its
// layer with the place ezdxf reads, the block's line its block, and the
// LAYER table's colour stays ($CECOLOR 256 gives it to the line).
TEST(GrammarFiles, R2000DrawingReadsWhole) {
  const Parsed parsed = parseFile(DXFIO_TEST_DATA "/r2000_modern.dxf");
  EXPECT_EQ(parsed.result, kParseAccepted);
  std::vector<std::string> withEntities;
  for (const std::string& c : parsed.containers)
    if (c.find("LINE") != std::string::npos || c.find("CONIC") != std::string::npos ||
        c.find("INSERT") != std::string::npos)
      withEntities.push_back(c);
  EXPECT_EQ(withEntities, (std::vector<std::string>{
                              "0 313 c7: INSERT 6 (4,5,0);",
                              "Walls 313 c5: LINE (0,0,0)(1500,0.001,0) c5/0; CONIC (1,2,0) r0.500000;",
                              "Block_Door 298 c7: base (0,0,0); LINE (0,0,0)(0,1,0) c7/0;",
                              "Level1 313 c7: LWPOLYLINE 3;",
                          }))
      << parsed.log;
}

// CR LF line ends change nothing the reader reports.
TEST(GrammarFiles, CrLfCopyReadsTheSame) {
  const Parsed lf = parseFile(DXFIO_TEST_DATA "/r12_mixed.dxf");
  const Parsed crlf = parseFile(DXFIO_TEST_DATA "/r12_mixed_crlf.dxf");
  EXPECT_EQ(lf.containers, crlf.containers);
  EXPECT_EQ(lf.log, crlf.log);
  EXPECT_GT(lf.containers.size(), 3u);
}

// The log line of each entity kind the manifest counts.
const std::map<std::string, std::string> kEntityLogNames = {
    {"3DFACE", "3DFace"},          {"ARC", "DXFArc"},       {"CIRCLE", "DXFCircle"}, {"ELLIPSE", "DXFEllipse"},
    {"INSERT", "DXFInsert"},       {"LINE", "DXFLine"},     {"LWPOLYLINE", "DXFLWPolyline"},
    {"POLYLINE", "DXFPolyline"},   {"SOLID", "DXFSolid"},   {"SPLINE", "DXFSpline"}, {"TEXT", "DXFText"},
};

// The rows of the shared corpus's manifest: file and outside reader's note.
struct CorpusRow {
  std::string file, note;
};

std::vector<CorpusRow> corpusRows() {
  std::vector<CorpusRow> out;
  std::istringstream rows(readWhole(DXFIO_CORPUS "/MANIFEST.tsv"));
  for (std::string row; std::getline(rows, row);) {
    std::vector<std::string> fields;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    if (fields.size() >= 5 && fields[0] != "file") out.push_back({fields[0], fields[4]});
  }
  return out;
}

class GrammarCorpus : public testing::TestWithParam<CorpusRow> {};

// Every text file of the shared corpus logs one "Entity ... read in line"
// per entity it holds, by kind: its model space as the outside reader
// counts it, and the entities of its paper space and of the blocks it
// defines (the outside reader's block figures also count blocks it makes
// itself on loading).  Binary files end the parse as fatal.
TEST_P(GrammarCorpus, EveryEntityIsRead) {
  const CorpusRow& row = GetParam();
  const std::string path = std::string(DXFIO_CORPUS "/") + row.file;
  const Parsed parsed = parseFile(path);
  if (row.note.find("binary DXF") != std::string::npos) {
    EXPECT_EQ(parsed.result, kParseFatal);
    return;
  }
  std::map<std::string, int> expected = manifestCounts(row.note, "modelspace ");
  ASSERT_FALSE(expected.empty());
  const Scan scan = scanFile(path, DxfScanner::kReadSize);
  for (const auto& [kind, count] : sectionEntities(scan, "ENTITIES", Space::kPaper)) expected[kind] += count;
  for (const auto& [kind, count] : sectionEntities(scan, "BLOCKS", Space::kAll)) expected[kind] += count;
  for (const auto& [kind, count] : expected) {
    const auto name = kEntityLogNames.find(kind);
    if (name == kEntityLogNames.end()) continue;
    EXPECT_EQ(logLines(parsed.log, "L2: Entity " + name->second + " read in line").size(), size_t(count)) << kind;
  }
}

INSTANTIATE_TEST_SUITE_P(Manifest, GrammarCorpus, testing::ValuesIn(corpusRows()),
                         [](const testing::TestParamInfo<CorpusRow>& info) {
                           std::string name = info.param.file;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GrammarCorpus);

}  // namespace
}  // namespace dxftest
