// The Ray Dream and Carrara exporters: the written block tree parsed back
// and checked against the scene (indentation, block names, counts of
// points, edges and facets, names of the tree against the object pass) in
// both modes, polygon shortening, names and nesting depth, refusals and the
// fatal-error path, and the sample scene through `kyrel export` against
// golden files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/exportmesh.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/command.h"
#include "kyrelplugin/entry.h"
#include "kyrelhost/host.h"
#include "rdsx/rdsx_writer.h"
#include "shapes.h"
#include "testkit.h"

namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;
using exporttest::TempDir;

// ---- The block tree read back -------------------------------------------------

struct Field {
  // One item line cut at its first blank; the value keeps its quotes and commas, so nm "Cube"
  // gives key nm and the value with both quotes.
  std::string key, value;
};

// One block of the text; the root is nameless and stands for the file. Fields and blocks are kept
// in separate lists, so the order of a field relative to a block beside it is not recorded.
struct Node {
  std::string name;
  std::vector<Field> fields;
  std::vector<Node> blocks;
  int maxIndent = 0;  // deepest indentation below (root only)

  // Gives the first field of that key, or null; the pointer lives only as long as the node's field
  // list is unchanged.
  const Field* field(const std::string& key) const {
    for (const Field& f : fields)
      if (f.key == key) return &f;
    return nullptr;
  }
  // Comparing the whole list at once catches a missing, an extra and a misplaced block alike.
  std::vector<std::string> blockNames() const {
    std::vector<std::string> names;
    for (const Node& b : blocks) names.push_back(b.name);
    return names;
  }
};

// Parses the text into its blocks: every line ends with LF; an item stands
// at one blank per open block; a closing brace stands at its block's inner
// indentation, one blank deeper than the opening line.
AssertionResult parseTree(const std::string& text, Node& root) {
  // Tested up front because std::getline returns an unterminated last line just like a terminated
  // one.
  if (text.empty() || text.back() != '\n') return AssertionFailure() << "the text does not end with LF";
  // The stack of open blocks, the root at the bottom. Its pointers stay valid because blocks are
  // added only to the innermost open node, so a list that reallocates moves closed nodes alone.
  std::vector<Node*> open = {&root};
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t blanks = line.find_first_not_of(' ');
    // An empty line lands here too, as find_first_not_of finds nothing in it.
    if (blanks == std::string::npos) return AssertionFailure() << "line " << number << " is blank";
    const std::string item = line.substr(blanks);
    // Taken before a brace pops its block, so the brace is expected at the inner depth: "a {" at 0
    // blanks, its items at 1 and its "}" at 1.
    const size_t depth = open.size() - 1;
    root.maxIndent = std::max(root.maxIndent, int(blanks));
    if (blanks != depth)
      return AssertionFailure() << "line " << number << " has " << blanks << " blanks at depth " << depth << ": "
                                << item;
    // std::getline strips the LF only, so the CR of a CRLF ending would still be in the line.
    if (item.find_first_of("\r\t") != std::string::npos)
      return AssertionFailure() << "line " << number << " holds a CR or a tab";
    if (item == "}") {
      if (depth == 0) return AssertionFailure() << "line " << number << " closes no block";
      open.pop_back();
    } else if (item.size() > 2 && item.compare(item.size() - 2, 2, " {") == 0) {
      // The last two characters, the blank and the brace, are cut off. A quoted value ending in "
      // {" is not mistaken for a block, since its line ends with the quote.
      open.back()->blocks.push_back(Node{item.substr(0, item.size() - 2), {}, {}, 0});
      // The address is taken after the push, which may have moved the list.
      open.push_back(&open.back()->blocks.back());
    } else {
      const size_t blank = item.find(' ');
      if (blank == std::string::npos) return AssertionFailure() << "line " << number << " has no value";
      // Only the first blank separates, so blanks inside a name stay in the value.
      open.back()->fields.push_back({item.substr(0, blank), item.substr(blank + 1)});
    }
  }
  if (open.size() != 1) return AssertionFailure() << open.size() - 1 << " blocks left open";
  return AssertionSuccess();
}

// "3,1,4" gives 3, 1 and 4, and an empty list gives no values; an item that does not start with a
// number makes std::stol throw.
std::vector<long> numbers(const std::string& list) {
  std::vector<long> values;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) values.push_back(std::stol(item));
  return values;
}

// The text between the quotes of a string field; "!" when it is not one.
std::string quoted(const Field* f) {
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (!f || f->value.size() < 2 || f->value.front() != '"' || f->value.back() != '"') return "!";
  const std::string inner = f->value.substr(1, f->value.size() - 2);
  // A quote inside would mean the value ended early for a reader of the file.
  return inner.find('"') == std::string::npos ? inner : "!";
}

// Null for a wrong name as well as for extra or absent blocks; the size is tested first, so
// blocks[0] is not read from an empty list.
const Node* onlyBlock(const Node& node, const char* name) {
  return node.blocks.size() == 1 && node.blocks[0].name == name ? &node.blocks[0] : nullptr;
}

// ---- The scene it must describe ------------------------------------------------

bool isGroup(const GEN3D* obj) { return obj->status & kKindGroup; }
bool isShape(const GEN3D* obj) { return obj->status & kKindShape; }

// The shapes of the visible top-level entries, in visiting order.
void collectShapes(GEN3D* obj, std::vector<GEN3D*>& shapes) {
  // Depth first with children in list order, the order in which the writer emits object blocks;
  // other kinds are dropped. Visibility is left to the caller, which tests it on the top-level
  // entries.
  if (isGroup(obj))
    for (GEN3D* c = static_cast<GROUP3D*>(obj)->child; c; c = c->next) collectShapes(c, shapes);
  else if (isShape(obj))
    shapes.push_back(obj);
}

// One parameter row: the writer's mode with the tool that is loaded for it and the extension of
// its output.
struct ModeRow {
  const char* name;
  const char* tool;
  int mode;
  const char* extension;
};

// GoogleTest finds this by argument type and prints the name; without it a failing case would show
// the row as raw bytes.
void PrintTo(const ModeRow& row, std::ostream* os) { *os << row.name; }

const ModeRow kRayDream = {"RayDream", "rdsx", rdsx::kModeRayDream, ".rds"};
const ModeRow kCarrara = {"Carrara", "carx", rdsx::kModeCarrara, ".car"};

AssertionResult checkHeader(const Node& header, int mode) {
  // The fields are run together into one string, so that a single comparison covers keys, values,
  // order and count.
  std::string fields;
  for (const Field& f : header.fields) fields += f.key + " " + f.value + ";";
  // The expected text comes from the same lookup the writer uses, so a missing host text would
  // agree with itself; the test for an empty source below catches that.
  const std::string source = rdsx::fieldText(msgGetMessage(rdsx::kMsgSourceText));
  const std::string expected = std::string("asci 1;vs \"") + (mode == 1 ? "5.0" : "1.0") + "\";sf \"" + source +
                               "\";prvw 0;" + (mode == 1 ? "kind \"scn\";" : "");
  if (source.empty() || fields != expected || !header.blocks.empty())
    return AssertionFailure() << "header " << fields << " expected " << expected;
  return AssertionSuccess();
}

// One object block against its shape's export mesh.
AssertionResult checkObject(const Node& vmda, GEN3D* shape, int mode) {
  const bool carrara = mode == rdsx::kModeCarrara;
  if (vmda.name != "vmda" || vmda.fields.size() != 2 || vmda.fields[0].key != "nm" || vmda.fields[1].key != "fidl" ||
      vmda.fields[1].value != (carrara ? "0" : "1"))
    return AssertionFailure() << "object block " << vmda.name << " lacks nm and fidl of mode " << mode;
  const Node* node = &vmda;
  // The wrappers from the object block down to the mesh, outermost first. The loop steps through
  // them and leaves node at Pmsh, failing as soon as one has a sibling block.
  const std::vector<const char*> wrap =
      carrara ? std::vector<const char*>{"prim", "vmda", "xdat", "PmSt", "Pmsh"} : std::vector<const char*>{"xprm", "PmSt", "Pmsh"};
  for (const char* name : wrap) {
    node = onlyBlock(*node, name);
    if (!node) return AssertionFailure() << quoted(vmda.field("nm")) << ": no lone block " << name;
  }
  if (node->blockNames() != std::vector<std::string>{"Vrts", "Edgs", "Pgns"})
    return AssertionFailure() << "Pmsh does not hold Vrts, Edgs, Pgns";
  // Made afresh with the writer's own flags, so that both meshes are requested alike. Only counts
  // are taken from it; the coordinates written are not compared.
  EXPORT_MESH* mesh = Generate_New(shape, rdsx::kMeshFlags, nullptr);
  if (!mesh) return AssertionFailure() << "no export mesh";
  // Copied out because the mesh is given back on the next line.
  const long points = mesh->pointCount, edges = mesh->edgeCount, facets = mesh->facetCount;
  Generate_Close(mesh);

  const Node& vrts = node->blocks[0];
  if (long(vrts.blocks.size()) != points || !vrts.fields.empty())
    return AssertionFailure() << vrts.blocks.size() << " VerD for " << points << " points";
  for (const Node& v : vrts.blocks) {
    // Two commas stand for three coordinates; the numbers themselves are not parsed.
    const Field* posn = v.field("Posn");
    const Field* flag = v.field("Flag");
    if (v.name != "VerD" || v.fields.size() != 2 || !posn || std::count(posn->value.begin(), posn->value.end(), ',') != 2 ||
        !flag || flag->value != "0")
      return AssertionFailure() << "bad vertex block " << v.name;
  }
  const Node& edgs = node->blocks[1];
  if (long(edgs.fields.size()) != edges) return AssertionFailure() << edgs.fields.size() << " edges for " << edges;
  for (const Field& e : edgs.fields) {
    // An edge names its two points by index from 0, so with 8 points each end must lie in 0 to 7.
    const std::vector<long> ends = numbers(e.value);
    if (e.key != (carrara ? "EdgS" : "EdgA") || ends.size() != 2 || ends[0] < 0 || ends[1] < 0 || ends[0] >= points ||
        ends[1] >= points)
      return AssertionFailure() << "bad edge " << e.key << " " << e.value;
  }
  const Node& pgns = node->blocks[2];
  // Each facet writes a PgSz and a Pgon line, so 6 facets need 12 fields. Passing this also makes
  // the count even, which keeps i + 1 in range in the loop below.
  if (long(pgns.fields.size()) != 2 * facets)
    return AssertionFailure() << pgns.fields.size() << " polygon fields for " << facets << " facets";
  for (size_t i = 0; i < pgns.fields.size(); i += 2) {
    const std::vector<long> corners = numbers(pgns.fields[i + 1].value);
    // Serves twice: a size below that of corners reveals a repeated index, and the sorted order
    // gives the smallest and the largest index for the range test.
    const std::set<long> distinct(corners.begin(), corners.end());
    if (pgns.fields[i].key != "PgSz" || pgns.fields[i + 1].key != "Pgon" ||
        std::stol(pgns.fields[i].value) != long(corners.size()) || distinct.size() != corners.size() ||
        *distinct.begin() < 0 || *distinct.rbegin() >= points)
      return AssertionFailure() << "bad polygon " << pgns.fields[i].value << " / " << pgns.fields[i + 1].value;
  }
  return AssertionSuccess();
}

// A tree item against its object; shapes take the object blocks' names in
// order, groups their own names (collected in groups).
AssertionResult checkItem(const Node& item, GEN3D* obj, const std::vector<std::string>& objectNames, size_t& shape,
                          std::vector<std::string>& groups) {
  // shape is one running index for the whole tree, passed by reference through the recursion. For
  // a group holding A and B followed by C, the items must name objects 0, 1 and 2.
  if (isShape(obj)) {
    if (item.name != "inpr" || item.fields.size() != 1 || item.fields[0].key != "ob" || !item.blocks.empty())
      return AssertionFailure() << "shape item " << item.name << " is not an inpr with one ob";
    if (shape >= objectNames.size() || quoted(&item.fields[0]) != objectNames[shape])
      return AssertionFailure() << "inpr " << item.fields[0].value << " does not name object " << shape;
    ++shape;
    return AssertionSuccess();
  }
  // May be null; the condition below tests it before looking at its fields.
  const Node* so = onlyBlock(item, "so");
  if (item.name != "gr" || item.fields.size() != 1 || item.fields[0].key != "nm" || !so || !so->fields.empty())
    return AssertionFailure() << "group item " << item.name << " is not a gr with nm and so";
  // A group has no object block to compare its name with, so the name is only collected here and
  // checkScene tests it for uniqueness.
  groups.push_back(quoted(&item.fields[0]));
  std::vector<GEN3D*> members;
  // Members of other kinds produce no item in the tree, so counting them would make the sizes
  // disagree.
  for (GEN3D* c = static_cast<GROUP3D*>(obj)->child; c; c = c->next)
    if (isGroup(c) || isShape(c)) members.push_back(c);
  if (so->blocks.size() != members.size())
    return AssertionFailure() << "group " << groups.back() << " has " << so->blocks.size() << " items for "
                              << members.size() << " members";
  for (size_t i = 0; i < members.size(); ++i)
    if (AssertionResult r = checkItem(so->blocks[i], members[i], objectNames, shape, groups); !r) return r;
  return AssertionSuccess();
}

// The whole file against the top-level entries it was written from.
AssertionResult checkScene(const std::string& text, const std::vector<GEN3D*>& entries, int mode, Node* parsed = nullptr) {
  Node root;
  // The checks run from the outside in, and each relies on the one before: the fixed indices into
  // blocks are valid only once the block names have matched.
  if (AssertionResult r = parseTree(text, root); !r) return r;
  if (root.blockNames() != std::vector<std::string>{"3DC", "sc"} || !root.fields.empty())
    return AssertionFailure() << "the file is not a 3DC block and an sc block";
  if (AssertionResult r = checkHeader(root.blocks[0], mode); !r) return r;
  const Node& sc = root.blocks[1];
  if (sc.blockNames() != std::vector<std::string>{"ob", "tr"} || !sc.fields.empty())
    return AssertionFailure() << "sc does not hold ob and tr";

  std::vector<GEN3D*> visible, shapes;
  // A hidden entry is dropped with everything below it, before shapes are collected.
  for (GEN3D* e : entries)
    if (e->status & kStatusVisible) {
      visible.push_back(e);
      collectShapes(e, shapes);
    }
  const Node& ob = sc.blocks[0];
  if (ob.blocks.size() != shapes.size() || !ob.fields.empty())
    return AssertionFailure() << ob.blocks.size() << " objects for " << shapes.size() << " shapes";
  std::vector<std::string> objectNames;
  for (size_t i = 0; i < shapes.size(); ++i) {
    // Appends the object's position to the message, since the checks inside do not know it.
    if (AssertionResult r = checkObject(ob.blocks[i], shapes[i], mode); !r) return r << " (object " << i << ")";
    objectNames.push_back(quoted(ob.blocks[i].field("nm")));
  }

  const Node* gr = onlyBlock(sc.blocks[1], "gr");
  const Node* so = gr ? onlyBlock(*gr, "so") : nullptr;
  if (!so || gr->fields.size() != 1 || quoted(gr->field("nm")) != "Universe" || !so->fields.empty())
    return AssertionFailure() << "tr does not hold the Universe group";
  std::vector<GEN3D*> items;
  // A visible curve gets this far but has no item under Universe.
  for (GEN3D* e : visible)
    if (isGroup(e) || isShape(e)) items.push_back(e);
  if (so->blocks.size() != items.size())
    return AssertionFailure() << "Universe has " << so->blocks.size() << " items for " << items.size() << " entries";
  size_t shape = 0;
  std::vector<std::string> groups;
  for (size_t i = 0; i < items.size(); ++i)
    if (AssertionResult r = checkItem(so->blocks[i], items[i], objectNames, shape, groups); !r) return r;
  std::vector<std::string> all = objectNames;
  all.insert(all.end(), groups.begin(), groups.end());
  // Objects and groups share one set of names, so they are tested together: three names with two
  // alike leave a set of 2.
  if (std::set<std::string>(all.begin(), all.end()).size() != all.size())
    return AssertionFailure() << "two groups or shapes share a name";
  // Handed over only when every check has passed; on a failure the caller's node stays as it was.
  if (parsed) *parsed = std::move(root);
  return AssertionSuccess();
}

// ---- The exporters -----------------------------------------------------------------

class SceneTextTest : public ::testing::TestWithParam<ModeRow> {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on with a tool
  // that did not load.
  void SetUp() override { ASSERT_NE(tool(), 0) << GetParam().tool << " did not load"; }
  int tool() const { return exporttest::pluginTool(GetParam().tool); }
  std::string output() const { return dir_.path(std::string("out") + GetParam().extension); }

  GEN3D* add(GEN3D* obj, const char* name) { return exporttest::addNamed(window_.get(), obj, name); }
  // Exports the entries through the plug-in, checks the file against them
  // and returns it parsed.
  Node exportChecked(const std::vector<GEN3D*>& entries) {
    // The entries reach the plug-in as ids in a command text, in the order given, which is also
    // the order checkScene expects in the file.
    kyrelhost::CommandText command;
    std::vector<int> ids;
    for (const GEN3D* e : entries) ids.push_back(e->id);
    command.addShapes("shapes", ids);
    const kyrelhost::RunReport report = exporttest::runExport(tool(), output(), command.text());
    // The ASSERT macros need a function returning void, so a failure here is recorded and the
    // function goes on. The node returned is then empty.
    EXPECT_TRUE(report.alerts.empty()) << report.lastError;
    Node root;
    EXPECT_TRUE(checkScene(exporttest::readFile(output()), entries, GetParam().mode, &root));
    return root;
  }

  // GoogleTest builds a new fixture for each test, so each one gets its own directory and window.
  TempDir dir_;
  testkit::WindowScope window_;
};

// Block 1 of the file is sc and its block 0 is ob. With at(), the empty node of a failed check
// throws instead of being read out of bounds.
const Node& objectList(const Node& root) { return root.blocks.at(1).blocks.at(0); }
// The path is sc, tr, the Universe gr and its so, whose blocks are the top-level items.
const Node& universe(const Node& root) { return root.blocks.at(1).blocks.at(1).blocks.at(0).blocks.at(0); }

TEST_P(SceneTextTest, CubeIsOneObjectUnderUniverse) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  const Node root = exportChecked({cube});
  ASSERT_EQ(objectList(root).blocks.size(), 1u);
  EXPECT_EQ(quoted(objectList(root).blocks[0].field("nm")), "Cube");
  const Node& items = universe(root);
  ASSERT_EQ(items.blockNames(), std::vector<std::string>{"inpr"});
  EXPECT_EQ(quoted(items.blocks[0].field("ob")), "Cube");
  // The kind field must be there in Ray Dream mode and absent in Carrara mode.
  EXPECT_EQ(root.blocks[0].field("kind") != nullptr, GetParam().mode == rdsx::kModeRayDream);
}

// Curves have no place in either pass.
TEST_P(SceneTextTest, HiddenTopLevelEntriesAreLeftOutOfBothPasses) {
  GEN3D* shown = add(testkit::unitCube(), "Shown");
  GEN3D* ring = add(testkit::circle(8, 5), "Ring");
  GEN3D* hidden = add(testkit::unitCube(), "Hidden");
  GEN3D* inner = testkit::openBox();
  // add names the entry it is given; a member of a group has to be named directly.
  std::snprintf(inner->name, sizeof inner->name, "Inner");
  GEN3D* hiddenGroup = add(testkit::groupOf({inner}), "HiddenGroup");
  hidden->status &= ~kStatusVisible;
  // Only the group's own bit is cleared, so the box inside must disappear because its parent is
  // skipped, not because it is hidden itself.
  hiddenGroup->status &= ~kStatusVisible;
  // A hidden entry stands before the shown one, so a name stored for it in just one pass would
  // show up as a wrong name on the cube.
  const Node root = exportChecked({hidden, shown, hiddenGroup, ring});
  ASSERT_EQ(objectList(root).blocks.size(), 1u);
  EXPECT_EQ(quoted(objectList(root).blocks[0].field("nm")), "Shown");
  ASSERT_EQ(universe(root).blocks.size(), 1u);
  EXPECT_EQ(quoted(universe(root).blocks[0].field("ob")), "Shown");
}

TEST_P(SceneTextTest, GroupsNestMoreThan255Deep) {
  // More levels than an 8-bit depth could count. The deepest line is then expected at 4 + 2 * 300
  // + 1 = 605 blanks.
  constexpr int kDepth = 300;
  GEN3D* tree = testkit::unitCube();
  std::snprintf(tree->name, sizeof tree->name, "Core");
  for (int i = 0; i < kDepth; ++i) {
    tree = testkit::groupOf({tree});
    std::snprintf(tree->name, sizeof tree->name, "G%d", i);
  }
  add(tree, "Top");
  const Node root = exportChecked({tree});
  // sc, tr, gr, so, then gr and so per level: the inpr's field at 4 + 2 * depth + 1.
  EXPECT_EQ(root.maxIndent, 4 + 2 * kDepth + 1);
}

TEST_P(SceneTextTest, NamesWithQuotesAndControlCharactersStayOnTheirLine) {
  GEN3D* a = testkit::unitCube();
  GEN3D* b = testkit::openBox();
  std::snprintf(a->name, sizeof a->name, "say \"hi\"");
  std::snprintf(b->name, sizeof b->name, "two\nlines\r\x7f");
  GEN3D* group = add(testkit::groupOf({a, b}), "tab\there\"");
  const Node root = exportChecked({group});
  ASSERT_EQ(objectList(root).blocks.size(), 2u);
  EXPECT_EQ(quoted(objectList(root).blocks[0].field("nm")), "say 'hi'");
  // LF, CR and the 0x7F byte turn into one blank each, so two blanks remain at the end of the
  // name.
  EXPECT_EQ(quoted(objectList(root).blocks[1].field("nm")), "two lines  ");
  ASSERT_EQ(universe(root).blocks.size(), 1u);
  EXPECT_EQ(quoted(universe(root).blocks[0].field("nm")), "tab here'");
}

TEST_P(SceneTextTest, SceneWithoutVisibleGroupOrShapeFailsWithoutAFile) {
  GEN3D* hidden = add(testkit::unitCube(), "Hidden");
  hidden->status &= ~kStatusVisible;
  // The ring is visible but neither group nor shape, so the refusal has to rest on kind as well as
  // on visibility.
  GEN3D* curve = add(testkit::circle(8, 5), "Ring");
  const kyrelhost::RunReport report = exporttest::runExport(tool(), output(), exporttest::shapesCommand({hidden, curve}));
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  // The refusal is an ordinary return from the tool, not a fatal error.
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(dir_.names().empty());
}

// Allocation failing at each point of a run of the writer in turn: the
// tool boundary catches the fatal error, no file is left behind, and the
// next export starts afresh.  Groups alone keep the failures inside the
// writer's own work (counting, naming, the file), away from the mesh
// generator.  How many points there are depends on the heap (a growing
// block may already have the room it asks for); that the writer allocates
// at all does not.
TEST_P(SceneTextTest, FatalErrorMidRunLeavesNoFileAndNoState) {
  GEN3D* inner = testkit::groupOf({});
  // Two entries share the empty name; checkScene at the end requires that they were written under
  // different ones.
  const std::vector<GEN3D*> entries = {add(testkit::groupOf({inner}), "Outer"), add(testkit::groupOf({}), ""),
                                       add(testkit::groupOf({}), "")};
  const std::string path = output();
  bool written = false;
  long failures = 0;
  // Each round makes a later allocation fail, until n lies beyond the last one and the export
  // succeeds. The bound of 1000 keeps a writer that never succeeds from looping forever.
  for (long n = 1; n < 1000 && !written; ++n) {
    const kyrelhost::ToolOutcome outcome = kyrelhost::runTool(tool(), [&] {
      ARRAY shapes = nullptr;
      for (GEN3D* e : entries) shapes = arrayAddEntry(shapes, e);
      // Armed only after the array is built, so that the first allocation counted is the writer's
      // own.
      testkit::ScopedAllocFailure failure(n);
      // When the fatal error unwinds, the assignment is not reached and written stays false.
      written = rdsx::writeSceneText(shapes, path.c_str(), GetParam().mode);
    });
    if (!written) {
      ++failures;
      // Also shows that the last round left no state behind: a busy flag still set would make the
      // writer return false instead of reaching the fatal error.
      ASSERT_EQ(outcome, kyrelhost::ToolOutcome::FatalError) << "allocation " << n;
      ASSERT_TRUE(dir_.names().empty()) << "allocation " << n;
    }
  }
  EXPECT_TRUE(written);
  // Had the first round succeeded at once, the loop would have tested nothing.
  EXPECT_GT(failures, 0) << "the failures never reached the writer";
  EXPECT_TRUE(checkScene(exporttest::readFile(path), entries, GetParam().mode));
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  EXPECT_TRUE(exportChecked({cube}).blocks.size() == 2);
}

TEST_P(SceneTextTest, WriterReleasesEverythingItAllocates) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  ARRAY shapes = arrayAddEntry(nullptr, cube);
  const std::string path = output();
  // Runs once before the guard is set, so that blocks allocated on first use and then kept are not
  // counted as leaks.
  ASSERT_TRUE(rdsx::writeSceneText(shapes, path.c_str(), GetParam().mode));
  testkit::LeakGuard guard;
  EXPECT_TRUE(rdsx::writeSceneText(shapes, path.c_str(), GetParam().mode));
  // The directory does not exist, so the open fails after the objects are counted and the display
  // is up; this early return has to release them too.
  EXPECT_FALSE(rdsx::writeSceneText(shapes, dir_.path("missing/out").c_str(), GetParam().mode));
  EXPECT_EQ(guard.leaked(), 0);
  Free(shapes);
}

// The sample scene in this process against the file `kyrel export` writes
// in a fresh one (whose name counter starts afresh) and its golden file.
TEST_P(SceneTextTest, SampleSceneThroughKyrelExportMatchesItsGoldenFile) {
  const std::string name = std::string("sample") + GetParam().extension;
  // The export runs with the name alone, and the result is then read from dir_ under that name.
  const exporttest::KyrelRun run =
      exporttest::kyrelExport(dir_, std::string("--quiet --tool ") + GetParam().tool + " " + name);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = exporttest::readFile(dir_.path(name));
  // Has to be in place before winGetScene is called, and to live while the entries are compared
  // with the text.
  exporttest::SampleWindow sample;
  ARRAY scene = winGetScene(1);
  // The array's storage is read as a plain row of object pointers, and the pointers are copied
  // into the vector.
  const std::vector<GEN3D*> entries(reinterpret_cast<GEN3D**>(scene), reinterpret_cast<GEN3D**>(scene) + arraySize(scene));
  Node root;
  EXPECT_TRUE(checkScene(text, entries, GetParam().mode, &root));
  EXPECT_EQ(objectList(root).blocks.size(), 3u) << "sphere, box and grid";
  EXPECT_TRUE(exporttest::matchesGolden(text, KYREL_GOLDEN_DIR "/" + name));
}

// Runs each test above once per mode. The row's name becomes the test's suffix, so it may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, SceneTextTest, ::testing::Values(kRayDream, kCarrara),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Writer refusals ---------------------------------------------------------------

TEST(SceneTextWriterTest, RefusesEmptyArraysAndUnknownModes) {
  TempDir dir;
  testkit::WindowScope window;
  GEN3D* cube = testkit::unitCube();
  kyrelhost::addToScene(window.get(), cube);
  ARRAY shapes = arrayAddEntry(nullptr, cube);
  const std::string path = dir.path("out.rds");
  // A null array counts as empty.
  EXPECT_FALSE(rdsx::writeSceneText(nullptr, path.c_str(), rdsx::kModeRayDream));
  EXPECT_FALSE(rdsx::writeSceneText(shapes, path.c_str(), 0));
  // 0 above and 3 here are the values next to the two valid modes, 1 and 2.
  EXPECT_FALSE(rdsx::writeSceneText(shapes, path.c_str(), 3));
  // Each refusal has to come before the output file is created.
  EXPECT_TRUE(dir.names().empty());
  Free(shapes);
}

// ---- Polygons and field texts -------------------------------------------------------

struct PolygonRow {
  const char* name;
  // The input indices and the list expected from polygonCorners.
  std::vector<int32_t> corners, written;
};

void PrintTo(const PolygonRow& row, std::ostream* os) { *os << row.name; }

// Half open: range(1, 7) gives 1 to 6, and equal bounds give an empty list.
std::vector<int32_t> range(int32_t from, int32_t to) {
  std::vector<int32_t> r;
  for (int32_t i = from; i < to; ++i) r.push_back(i);
  return r;
}

// a is taken by value, so appending to it leaves the caller's list alone.
std::vector<int32_t> joined(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The last row has 42 corners, above the limit of 32, and so takes the branch with the set, while
// the others compare pairs. Its 0 and 7 recur at the end, which leaves 1 to 6, 8 to 39, 0 and 7:
// 40 corners.
const PolygonRow kPolygons[] = {
    {"Distinct", {0, 1, 2, 3}, {0, 1, 2, 3}},
    {"RepeatKeptAtItsLast", {1, 2, 3, 1, 4}, {2, 3, 1, 4}},
    {"AllTheSame", {5, 5, 5}, {5}},
    {"TwoRepeats", {1, 2, 1, 2}, {1, 2}},
    {"Empty", {}, {}},
    {"LargeWithRepeats", joined(range(0, 40), {0, 7}), joined(range(1, 7), joined(range(8, 40), {0, 7}))},
};

class PolygonTest : public ::testing::TestWithParam<PolygonRow> {};

TEST_P(PolygonTest, RepeatedIndicesKeptAtTheirLastOccurrence) {
  // Starts with a stray value, which must be gone afterwards even for the empty polygon.
  std::vector<int32_t> out = {99};
  rdsx::polygonCorners(GetParam().corners.data(), int(GetParam().corners.size()), out);
  EXPECT_EQ(out, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Polygons, PolygonTest, ::testing::ValuesIn(kPolygons),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldTextTest, QuotesAndControlCharactersReplaced) {
  EXPECT_EQ(rdsx::fieldText("plain name"), "plain name");
  // LF, CR, tab, 0x01 and 0x7F become five blanks, while the backslash is kept as it is.
  EXPECT_EQ(rdsx::fieldText("a\"b\"\n\r\t\x01\x7f\\"), "a'b'     \\");
  // Both bytes of the accented letter lie above 0x7F and must come through unchanged, also where
  // char is signed.
  EXPECT_EQ(rdsx::fieldText("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(rdsx::fieldText(nullptr), "");
}

}  // namespace

namespace {

// Every sample scene through `kyrel export`, in both formats: a text the
// parser reads whole.
class RdsSampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RdsSampleTest, WritesAWholeTreeInBothFormats) {
  for (const char* output : {"s.rds", "s.car"}) {
    // A new directory for each format keeps the files of one from being found by the other.
    TempDir dir;
    for (const std::string& file : exporttest::exportSample(dir, GetParam(), output, {exporttest::kCurvesRefused})) {
      Node root;
      // Only the block structure is tested, as the scene's objects are not at hand here to compare
      // with. A failure names its file and the loop goes on to the next.
      EXPECT_TRUE(parseTree(exporttest::readFile(file), root)) << file;
    }
  }
}

// One test per sample name, each covering both formats.
INSTANTIATE_TEST_SUITE_P(Samples, RdsSampleTest, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

}  // namespace
