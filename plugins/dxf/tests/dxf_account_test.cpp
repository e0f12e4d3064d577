// The account of what a DXF import leaves out, over every entity kind the
// reader knows: a complete entity is imported, or counted as read and not
// imported (points, texts and the other annotations), also when it carries
// groups beside its own (handles, extension dictionaries, reactors, an
// embedded object, extended data); an incomplete one is named as
// incomplete, and a complete but degenerate one (points that must differ
// coincide, a conic of radius 0, a polyline or spline at one place) as
// degenerate.  Beside geometry the import says so in a note.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dxf/containers/dxf_container.h"
#include "dxf/dxf_parser.h"
#include "dxf/dxfio.h"
#include "export_fixture.h"
#include "sgbridge/support.h"

namespace dxfaccounttest {
namespace {

// Slashes stand for line ends.
std::string lines(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\n';
  return text;
}

std::string entities(const std::string& groups) {
  return lines("0/SECTION/2/ENTITIES/" + groups + "0/ENDSEC/0/EOF/");
}

struct Account {
  std::string read, leftOut, refused, degenerate;
};

// The import's counts after a parse of the text into the layers of the
// import road.
Account parsed(const std::string& text) {
  // Without an exit function a fatal error ends the parse with its status.
  const XAV_EXITFUN exitFunction = xavSetExitFun(nullptr);
  dxfio::DXFLayerList list;
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  dxfio::dxfParseFile(&list, file);
  std::fclose(file);
  xavSetExitFun(exitFunction);
  return {dxfio::dxfEntitiesRead(), dxfio::dxfEntitiesLeftOut(), dxfio::dxfEntitiesRefused(),
          dxfio::dxfEntitiesDegenerate()};
}

struct KindRow {
  const char* kind;
  const char* complete;    // the entity's groups, whole
  const char* incomplete;  // a group missing, out of range or out of its place; null when every form is whole
  bool drawn;              // the import makes geometry of it
  const char* degenerate = nullptr;  // whole, but points that must differ coincide; null when none must
};

// Groups a file of a later version gives every entity beside its own:
// after the keyword a handle, an extension dictionary, reactors, an owner
// and a subclass marker; at the end an embedded object, whose codes are
// the entity's own with other meanings, and extended data of every class.
constexpr const char* kExtraHead =
    "5/2F/102/{ACAD_XDICTIONARY/360/30/102/}/102/{ACAD_REACTORS/330/1F/102/}/330/1F/100/AcDbEntity/";
constexpr const char* kExtraTail =
    "101/Embedded Object/70/1/10/0/20/0/30/0/11/0/21/0/31/0/40/0/41/0/42/0/43/0/71/0/72/0/44/0/45/0/73/0/46/0/"
    "1001/KYREL/1000/note/1002/{/1003/0/1004/00FF/1005/2F/1010/1/1020/2/1030/3/1040/0.5/1041/2/1070/7/"
    "1071/70000/1002/}/";

// The row's complete groups with the extra groups around them.
std::string withExtras(const std::string& complete) {
  const size_t afterKeyword = complete.find('/', complete.find('/') + 1) + 1;
  return complete.substr(0, afterKeyword) + kExtraHead + complete.substr(afterKeyword) + kExtraTail;
}

const KindRow kKinds[] = {
    {"3DFACE", "0/3DFACE/8/0/10/0/20/0/30/0/11/1/21/0/31/0/12/1/22/1/32/0/13/0/23/1/33/0/",
     "0/3DFACE/8/0/10/0/20/0/30/0/11/1/21/0/31/0/12/1/22/1/32/0/", true,
     "0/3DFACE/8/0/10/0/20/5/30/0/11/0/21/1/31/0/12/0/22/1/32/0/13/0/23/5/33/0/"},
    {"3DSOLID", "0/3DSOLID/8/0/70/1/1/abc/", "0/3DSOLID/8/0/1/abc/", false},
    {"BODY", "0/BODY/8/0/70/1/1/abc/", "0/BODY/8/0/1/abc/", false},
    {"REGION", "0/REGION/8/0/70/1/1/abc/", "0/REGION/8/0/1/abc/", false},
    {"ACAD_PROXY_ENTITY", "0/ACAD_PROXY_ENTITY/8/0/90/498/91/500/92/4/94/0/",
     "0/ACAD_PROXY_ENTITY/8/0/90/498/91/500/92/4/", false},
    {"ARC", "0/ARC/8/0/10/0/20/0/30/0/40/1/50/0/51/90/", "0/ARC/8/0/39/-1/10/0/20/0/30/0/40/1/50/0/51/90/", true,
     "0/ARC/8/0/10/0/20/0/30/0/40/0/50/0/51/90/"},
    {"CIRCLE", "0/CIRCLE/8/0/10/0/20/0/30/0/40/1/", "0/CIRCLE/8/0/10/0/20/0/30/0/", true,
     "0/CIRCLE/8/0/10/0/20/0/30/0/40/0/"},
    {"DIMENSION", "0/DIMENSION/8/0/2/*D1/10/0/20/0/30/0/70/0/", "0/DIMENSION/8/0/10/0/20/0/30/0/70/0/", false},
    {"HATCH", "0/HATCH/8/0/10/0/20/0/30/0/2/SOLID/70/1/", "0/HATCH/8/0/2/SOLID/70/1/", false},
    {"ELLIPSE", "0/ELLIPSE/8/0/10/0/20/0/30/0/11/2/21/0/31/0/40/0.5/41/0/42/6.283185/",
     "0/ELLIPSE/8/0/10/0/20/0/30/0/40/0.5/41/0/42/6.283185/", true,
     "0/ELLIPSE/8/0/10/0/20/0/30/0/11/0/21/0/31/0/40/0.5/41/0/42/6.283185/"},
    {"ATTDEF", "0/ATTDEF/8/0/10/0/20/0/30/0/40/1/1/v/3/p/2/T/70/0/", "0/ATTDEF/8/0/10/0/20/0/30/0/1/v/3/p/2/T/70/0/",
     false},
    {"ATTRIB", "0/ATTRIB/8/0/10/0/20/0/30/0/40/1/1/v/2/T/70/0/", "0/ATTRIB/8/0/10/0/20/0/30/0/1/v/2/T/70/0/", false},
    {"TEXT", "0/TEXT/8/0/10/0/20/0/30/0/40/1/1/Hello/", "0/TEXT/8/0/10/0/20/0/30/0/40/1/", false},
    {"IMAGE", "0/IMAGE/8/0/90/1/10/0/20/0/30/0/11/1/21/0/31/0/12/0/22/1/32/0/13/64/23/64/340/2A/360/2B/",
     "0/IMAGE/8/0/90/1/10/0/20/0/30/0/11/1/21/0/31/0/12/0/22/1/32/0/13/64/23/64/360/2B/", false},
    {"INSERT", "0/INSERT/8/0/2/B/10/0/20/0/30/0/", "0/INSERT/8/0/10/0/20/0/30/0/", true},
    {"LEADER", "0/LEADER/8/0/3/STANDARD/76/2/10/0/20/0/30/0/10/1/20/1/30/0/", "0/LEADER/8/0/3/STANDARD/76/2/",
     false},
    {"LINE", "0/LINE/8/0/10/0/20/0/30/0/11/1/21/0/31/0/", "0/LINE/8/0/10/0/20/0/30/0/", true,
     "0/LINE/8/0/10/1/20/1/30/0/11/1/21/1/31/0/"},
    {"LWPOLYLINE", "0/LWPOLYLINE/8/0/90/2/70/0/10/0/20/0/10/1/20/0/", "0/LWPOLYLINE/8/0/90/2/70/0/10/0/20/0/", true,
     "0/LWPOLYLINE/8/0/90/2/70/0/10/1/20/1/10/1/20/1/"},
    {"MLINE", "0/MLINE/8/0/2/STANDARD/10/0/20/0/30/0/", nullptr, false},
    {"MTEXT", "0/MTEXT/8/0/10/0/20/0/30/0/40/1/41/5/1/Hi/", "0/MTEXT/8/0/10/0/20/0/30/0/40/1/1/Hi/", false},
    {"OLEFRAME", "0/OLEFRAME/8/0/70/1/90/4/310/00000000/1/OLE/", "0/OLEFRAME/8/0/70/1/90/4/1/OLE/", false},
    {"OLE2FRAME",
     "0/OLE2FRAME/8/0/70/2/3/Paint/10/0/20/1/30/0/11/1/21/0/31/0/71/2/72/0/90/4/310/00000000/1/OLE/",
     "0/OLE2FRAME/8/0/70/2/3/Paint/10/0/20/1/30/0/11/1/21/0/31/0/71/2/72/0/90/4/1/OLE/", false,
     "0/OLE2FRAME/8/0/70/2/3/Paint/10/0/20/1/30/0/11/0/21/1/31/0/71/2/72/0/90/4/310/00000000/1/OLE/"},
    {"POINT", "0/POINT/8/0/10/1/20/2/30/3/", "0/POINT/8/0/", false},
    {"POLYLINE",
     "0/POLYLINE/8/0/66/1/10/0/20/0/30/0/0/VERTEX/8/0/10/0/20/0/30/0/0/VERTEX/8/0/10/1/20/0/30/0/"
     "0/VERTEX/8/0/10/1/20/1/30/0/0/SEQEND/8/0/",
     "0/POLYLINE/8/0/66/1/10/0/20/0/30/0/0/SEQEND/8/0/", true,
     "0/POLYLINE/8/0/66/1/10/0/20/0/30/0/0/VERTEX/8/0/10/1/20/1/30/0/0/VERTEX/8/0/10/1/20/1/30/0/0/SEQEND/8/0/"},
    {"RAY", "0/RAY/8/0/10/0/20/0/30/0/11/1/21/0/31/0/", "0/RAY/8/0/10/0/20/0/30/0/", false,
     "0/RAY/8/0/10/1/20/0/30/0/11/1/21/0/31/0/"},
    {"SHAPE", "0/SHAPE/8/0/10/0/20/0/30/0/40/1/2/S/", "0/SHAPE/8/0/10/0/20/0/30/0/40/1/", false},
    {"SOLID", "0/SOLID/8/0/10/0/20/0/30/0/11/1/21/0/31/0/12/0/22/1/32/0/13/1/23/1/33/0/",
     "0/SOLID/8/0/10/0/20/0/30/0/11/1/21/0/31/0/", true,
     "0/SOLID/8/0/10/0/20/0/30/0/11/1/21/0/31/0/12/1/22/0/32/0/13/1/23/0/33/0/"},
    {"SPLINE", "0/SPLINE/8/0/70/8/71/1/72/4/73/2/74/0/40/0/40/0/40/1/40/1/10/0/20/0/30/0/10/1/20/0/30/0/",
     "0/SPLINE/8/0/70/8/71/1/72/5/73/2/74/0/40/0/40/0/40/1/40/1/10/0/20/0/30/0/10/1/20/0/30/0/", true,
     "0/SPLINE/8/0/70/8/71/1/72/4/73/2/74/0/40/0/40/0/40/1/40/1/10/1/20/0/30/0/10/1/20/0/30/0/"},
    {"TOLERANCE", "0/TOLERANCE/8/0/3/STANDARD/10/0/20/0/30/0/11/1/21/0/31/0/",
     "0/TOLERANCE/8/0/3/STANDARD/10/0/20/0/30/0/", false,
     "0/TOLERANCE/8/0/3/STANDARD/10/0/20/0/30/0/11/0/21/0/31/0/"},
    // Read as its corners, but not drawn by the import.
    {"TRACE", "0/TRACE/8/0/10/0/20/0/30/0/11/1/21/0/31/0/12/0/22/1/32/0/13/1/23/1/33/0/",
     "0/TRACE/8/0/10/0/20/0/30/0/11/1/21/0/31/0/", false,
     "0/TRACE/8/0/10/0/20/0/30/0/11/0/21/0/31/0/12/0/22/1/32/0/13/1/23/1/33/0/"},
    {"VIEWPORT", "0/VIEWPORT/8/0/10/0/40/1/41/1/68/1/69/1/", "0/VIEWPORT/8/0/10/0/40/1/41/1/68/1/", false},
    {"XLINE", "0/XLINE/8/0/10/0/20/0/30/0/11/1/21/0/31/0/", "0/XLINE/8/0/10/0/20/0/30/0/", false,
     "0/XLINE/8/0/10/0/20/2/30/0/11/0/21/2/31/0/"},
};

class EveryKind : public testing::TestWithParam<KindRow> {};

TEST_P(EveryKind, CompleteIsTakenOrLeftOutIncompleteAndDegenerateAreNamed) {
  const KindRow& row = GetParam();
  const std::string one = std::string("1 ") + row.kind;
  for (const std::string& groups : {std::string(row.complete), withExtras(row.complete)}) {
    SCOPED_TRACE(groups);
    const Account whole = parsed(entities(groups));
    EXPECT_EQ(whole.read, one);
    EXPECT_EQ(whole.refused, "") << "a complete entity is never called incomplete";
    EXPECT_EQ(whole.degenerate, "");
    EXPECT_EQ(whole.leftOut, row.drawn ? "" : one);
  }
  if (row.incomplete) {
    const Account cut = parsed(entities(row.incomplete));
    EXPECT_EQ(cut.read, one);
    EXPECT_EQ(cut.refused, one);
    EXPECT_EQ(cut.degenerate, "");
    EXPECT_EQ(cut.leftOut, "");
  }
  if (row.degenerate) {
    const Account flat = parsed(entities(row.degenerate));
    EXPECT_EQ(flat.read, one);
    EXPECT_EQ(flat.refused, "") << "a degenerate entity is complete";
    EXPECT_EQ(flat.degenerate, one);
    EXPECT_EQ(flat.leftOut, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, testing::ValuesIn(kKinds), [](const testing::TestParamInfo<KindRow>& i) {
  std::string name = std::string("Kind") + i.param.kind;
  for (char& c : name)
    if (c == '_') c = 'x';
  return name;
});

// `kyrel convert` of what the entities hold beside a LINE that imports.
struct NoteRow {
  const char* name;
  const char* groups;  // beside the line, or alone when the line is left off
  bool beside;
  int status;
  const char* says;   // what stderr holds
  const char* never;  // what it never holds
};

constexpr const char* kLine = "0/LINE/8/0/10/0/20/0/30/0/11/1/21/0/31/0/";

const NoteRow kNotes[] = {
    {"PointBesideALine", "0/POINT/8/0/10/1/20/2/30/3/", true, 0,
     "kyrel: note: entities read but not imported: 1 POINT\n", "incomplete"},
    {"PointAlone", "0/POINT/8/0/10/1/20/2/30/3/", false, 1, "its entities give no geometry: 1 POINT", "incomplete"},
    {"IncompleteBesideALine", "0/ELLIPSE/8/0/10/0/20/0/30/0/40/0.5/0/LINE/8/0/10/0/20/0/30/0/", true, 0,
     "kyrel: note: incomplete or out of range, which are not imported: 1 ELLIPSE, 1 LINE\n", "kyrel: note: entities"},
    {"BothBesideALine", "0/TEXT/8/0/10/0/20/0/30/0/40/1/1/Hello/0/CIRCLE/8/0/39/-1/10/0/20/0/30/0/40/1/", true, 0,
     "kyrel: note: entities read but not imported: 1 TEXT; incomplete or out of range, which are not imported: "
     "1 CIRCLE\n",
     "holds nothing"},
    {"DegenerateFaceBesideALine", "0/3DFACE/8/0/10/0/20/5/30/0/11/0/21/1/31/0/12/0/22/1/32/0/13/0/23/5/33/0/", true,
     0, "kyrel: note: complete but degenerate (no length or area), which are not imported: 1 3DFACE\n",
     "incomplete"},
    {"EmbeddedObjectTextBesideALine",
     "0/MTEXT/100/AcDbEntity/8/0/100/AcDbMText/10/1/20/2/30/0/40/1/41/10/71/1/72/5/1/hello/73/1/44/1/"
     "101/Embedded Object/70/1/10/1/20/0/30/0/11/1/21/2/31/0/40/10/41/0/42/5/43/1/71/2/72/1/44/10/45/10/73/0/74/0/"
     "46/0/",
     true, 0, "kyrel: note: entities read but not imported: 1 MTEXT\n", "incomplete"},
    {"LineAlone", "", true, 0, "", "note"},
};

class DxfNotes : public testing::TestWithParam<NoteRow> {};

TEST_P(DxfNotes, SaysWhatWasLeftOut) {
  const NoteRow& row = GetParam();
  exporttest::TempDir dir;
  std::FILE* file = std::fopen(dir.path("in.dxf").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string text = entities(std::string(row.beside ? kLine : "") + row.groups);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  const exporttest::KyrelRun run = exporttest::kyrelCommand(dir, "convert --quiet {dir}in.dxf {dir}out.obj");
  EXPECT_EQ(run.status, row.status) << run.err;
  EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(row.never), std::string::npos) << run.err;
  if (row.status == 0) {
    EXPECT_NE(exporttest::readFile(dir.path("out.obj")).find("\nl "), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Imports, DxfNotes, testing::ValuesIn(kNotes),
                         [](const testing::TestParamInfo<NoteRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace dxfaccounttest
