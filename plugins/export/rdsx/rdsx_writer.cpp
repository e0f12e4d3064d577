// The Ray Dream and Carrara scene writer.
#include "rdsx/rdsx_writer.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <unordered_set>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/fileio.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "kyrelplatform/float_text.h"
#include "kyrelplugin/entry.h"
#include "kyrelplugin/nothing_to_export.h"
#include "kyrelplugin/output_file.h"
#include "toolhost/toolhost.h"

namespace rdsx {
namespace {

// Writes a scene in two passes over the same entries: the object pass emits each shape's mesh and
// stores a unique name per group and shape, and the tree pass takes those names back in the same
// order. Both passes work through gWriter, so they must visit the same nodes alike or names shift
// onto the wrong items. writeSceneText checks its input, counts visible nodes and opens the output
// inside one WriterRun, then writeScene runs the passes and commits the file last, so an early
// return leaves it uncommitted.
constexpr int kProgressCaption = pluginMessageId(0);
// Polygons up to this many corners are shortened by comparing pairs.
constexpr int kSmallPolygon = 32;

// The module-wide writer state of one export.
struct SCENE_TEXT_STATE {
  // Tested by writeSceneText before it constructs a WriterRun, whose constructor would wipe the
  // state of the export still running.
  bool busy = false;
  bool waiting = false;  // the progress display is open
  int mode = 0;
  // Borrowed from writeSceneText, whose local OutputFile is destroyed before WriterRun clears this
  // pointer; the destructor must not write through it.
  kyrelplugin::OutputFile* out = nullptr;
  std::string indent;                // one blank per open block
  ARRAY objects = nullptr;           // the counted objects (Alloc), among which names are made unique
  std::vector<std::string> names;    // one per group and shape of the object pass, in visiting order
  size_t nextName = 0;               // read position of the tree pass
  std::vector<int32_t> corners;      // one polygon's corners
};

SCENE_TEXT_STATE gWriter;

// Owns the module-wide state for one export: resets it on entry and, on
// every way out, closes the progress display and empties it.  Its blocks
// are freed on a normal exit only: the fatal-error path may unwind with no
// garbage set current, and the host releases the failed tool's blocks.
class WriterRun {
 public:
  // The count at entry is kept rather than a yes or no, so a run begun during some other unwinding
  // still recognises its own normal exit.
  explicit WriterRun(int mode) : exceptions_(std::uncaught_exceptions()) {
    gWriter = SCENE_TEXT_STATE{};
    gWriter.busy = true;
    gWriter.mode = mode;
  }
  ~WriterRun() {
    if (gWriter.waiting) _KRUN_CloseWait();
    if (std::uncaught_exceptions() == exceptions_) Free(gWriter.objects);
    // Clears busy as well, so the next export is accepted after a failure or an unwinding.
    gWriter = SCENE_TEXT_STATE{};
  }
  // A copy's destructor would empty the shared state while the first run still uses it.
  WriterRun(const WriterRun&) = delete;
  WriterRun& operator=(const WriterRun&) = delete;

 private:
  int exceptions_;
};

bool isGroup(const GEN3D* obj) { return obj->status & kKindGroup; }
bool isShape(const GEN3D* obj) { return obj->status & kKindShape; }
bool isVisible(const GEN3D* obj) { return obj->status & kStatusVisible; }
// The cast holds for groups only; callers test isGroup first.
GEN3D* firstChild(GEN3D* group) { return static_cast<GROUP3D*>(group)->child; }

// ---- Text -------------------------------------------------------------------

void openBlock(const char* name) {
  gWriter.out->print("%s%s {\n", gWriter.indent.c_str(), name);
  gWriter.indent += ' ';
}

void closeBlock() {
  assert(!gWriter.indent.empty());
  gWriter.out->print("%s}\n", gWriter.indent.c_str());
  // Dropped after the print, because the brace stands at the inner depth.
  gWriter.indent.pop_back();
}

void closeBlocks(int count) {
  for (int i = 0; i < count; ++i) closeBlock();
}

void stringField(const char* key, const char* value) {
  gWriter.out->print("%s%s \"%s\"\n", gWriter.indent.c_str(), key, fieldText(value).c_str());
}

void intField(const char* key, int value) { gWriter.out->print("%s%s %d\n", gWriter.indent.c_str(), key, value); }

// The word goes out unquoted and unfiltered, so it must hold no blank, quote or line end.
void wordField(const char* key, const char* word) {
  gWriter.out->print("%s%s %s\n", gWriter.indent.c_str(), key, word);
}

void floatList(const char* key, std::initializer_list<float> values) {
  gWriter.out->print("%s%s ", gWriter.indent.c_str(), key);
  const char* separator = "";
  for (float v : values) {
    gWriter.out->print("%s%s", separator, kyrelplatform::FixedText(v).c_str());
    separator = ",";
  }
  gWriter.out->put("\n");
}

// Values are joined by commas without blanks: {4, 7} under EdgA gives "EdgA 4,7".
void intList(const char* key, const int32_t* values, size_t count) {
  gWriter.out->print("%s%s ", gWriter.indent.c_str(), key);
  for (size_t i = 0; i < count; ++i) gWriter.out->print(i ? ",%d" : "%d", values[i]);
  gWriter.out->put("\n");
}

// ---- Header -----------------------------------------------------------------

void writeHeader() {
  const bool rayDream = gWriter.mode == kModeRayDream;
  openBlock("3DC");
  intField("asci", 1);
  stringField("vs", rayDream ? "5.0" : "1.0");
  stringField("sf", msgGetMessage(kMsgSourceText));
  intField("prvw", 0);
  if (rayDream) stringField("kind", "scn");
  closeBlock();
}

// ---- Object pass --------------------------------------------------------------

uint8_t countVisible(GEN3D* node, void*) {
  if (isVisible(node) && (isGroup(node) || isShape(node))) gWriter.objects = arrayAddEntry(gWriter.objects, node);
  return 0;
}

// obj's name, unique among the counted objects, entered in the name table.
std::string storeName(GEN3D* obj) {
  // The name is returned as a copy, so the caller does not depend on the table staying in place as
  // it grows.
  gWriter.names.emplace_back(ioGetUniqueName(gWriter.objects, obj));
  return gWriter.names.back();
}

void writeMesh(const EXPORT_MESH& mesh) {
  openBlock("Vrts");
  for (int i = 0; i < mesh.pointCount; ++i) {
    openBlock("VerD");
    const POINT3D& p = mesh.points[i];
    floatList("Posn", {p.x, p.y, p.z});
    intField("Flag", 0);
    closeBlock();
  }
  closeBlock();

  openBlock("Edgs");
  const char* edgeKey = gWriter.mode == kModeCarrara ? "EdgS" : "EdgA";
  for (int i = 0; i < mesh.edgeCount; ++i) {
    const int32_t ends[2] = {mesh.edges[i].first, mesh.edges[i].second};
    intList(edgeKey, ends, 2);
  }
  closeBlock();

  openBlock("Pgns");
  const int32_t* facet = mesh.facets;
  const int32_t* end = facet + mesh.facetLen;
  // facets is a packed run of a corner count followed by that many indices, such as 3,0,1,2. The
  // bounds test comes before *facet is read, and a count of 3 needs at least 4 entries left. A
  // negative or overlong count ends the list.
  for (int i = 0; i < mesh.facetCount && facet < end && *facet >= 0 && end - facet > *facet;
       ++i, facet += *facet + 1) {
    polygonCorners(facet + 1, *facet, gWriter.corners);
    // Taken after shortening, so PgSz matches the indices written: corners 1 2 3 1 4 give size 4,
    // not 5.
    intField("PgSz", int(gWriter.corners.size()));
    intList("Pgon", gWriter.corners.data(), gWriter.corners.size());
  }
  closeBlock();
}

bool writeShapeObject(GEN3D* shape) {
  const std::string name = storeName(shape);
  // From here the mesh must reach Generate_Close. A null mesh ends the whole export, so the name
  // already stored is never taken.
  EXPORT_MESH* mesh = Generate_New(shape, kMeshFlags, _TRUN_ctxtTransformIO);
  if (!mesh) return false;
  const bool carrara = gWriter.mode == kModeCarrara;
  openBlock("vmda");
  stringField("nm", name.c_str());
  wordField("fidl", carrara ? "0" : "1");
  if (carrara) {
    openBlock("prim");
    openBlock("vmda");
    openBlock("xdat");
  } else {
    openBlock("xprm");
  }
  openBlock("PmSt");
  openBlock("Pmsh");
  writeMesh(*mesh);
  Generate_Close(mesh);
  closeBlocks(2);
  // Matches the wrappers opened above: prim, vmda and xdat for Carrara, xprm alone for Ray Dream.
  closeBlocks(carrara ? 3 : 1);
  closeBlock();
  return true;
}

// The object blocks of a tree; a group only names itself.  False when an
// export mesh cannot be made.
bool writeObjects(GEN3D* obj) {
  if (isGroup(obj)) {
    // No block is written, but the tree pass takes a name for each group; without this entry all
    // later names would shift by one.
    storeName(obj);
    for (GEN3D* child = firstChild(obj); child; child = child->next)
      if (!writeObjects(child)) return false;
    return true;
  }
  // Other kinds succeed without storing a name, just as writeTreeItem takes none for them.
  return isShape(obj) ? writeShapeObject(obj) : true;
}

// ---- Tree pass ------------------------------------------------------------------

const char* takeName() {
  assert(gWriter.nextName < gWriter.names.size());
  // The pointer stays valid because the table no longer grows once the tree pass begins.
  return gWriter.nextName < gWriter.names.size() ? gWriter.names[gWriter.nextName++].c_str() : "";
}

// Takes a group's name before its children's, the order in which writeObjects stored them: group G
// holding shape S takes G, then S. An empty group still gets its empty "so" block.
void writeTreeItem(GEN3D* obj) {
  if (isGroup(obj)) {
    openBlock("gr");
    stringField("nm", takeName());
    openBlock("so");
    for (GEN3D* child = firstChild(obj); child; child = child->next) writeTreeItem(child);
    closeBlocks(2);
  } else if (isShape(obj)) {
    openBlock("inpr");
    stringField("ob", takeName());
    closeBlock();
  }
}

// ---- The file -------------------------------------------------------------------

bool writeScene(ARRAY shapes, kyrelplugin::OutputFile& out) {
  gWriter.out = &out;
  writeHeader();
  openBlock("sc");
  openBlock("ob");
  for (int j = 0, n = arraySize(shapes); j < n; ++j) {
    _KRUN_DoWait(j);
    auto* entry = static_cast<GEN3D*>(shapes[j]);
    if (isVisible(entry) && !writeObjects(entry)) return false;
  }
  closeBlock();
  openBlock("tr");
  openBlock("gr");
  stringField("nm", "Universe");
  openBlock("so");
  for (int j = 0, n = arraySize(shapes); j < n; ++j) {
    auto* entry = static_cast<GEN3D*>(shapes[j]);
    if (isVisible(entry)) writeTreeItem(entry);
  }
  // Closes so, gr, tr and sc, in that order.
  closeBlocks(4);
  assert(gWriter.indent.empty() && gWriter.nextName == gWriter.names.size());
  return out.commit();
}

}  // namespace

bool writeSceneText(ARRAY shapes, const char* path, int mode) {
  if (gWriter.busy) {
    errSetStrError("the scene text writer is already running");
    return false;
  }
  if (mode != kModeRayDream && mode != kModeCarrara) {
    errSetStrError("unknown scene text mode");
    return false;
  }
  if (!arraySize(shapes)) {
    errSetStrError(kyrelplugin::kNoShape);
    return false;
  }
  WriterRun run(mode);
  for (int j = 0, n = arraySize(shapes); j < n; ++j)
    Search_Group_GEN3D(static_cast<GEN3D*>(shapes[j]), countVisible, nullptr, kSearchNoCtrl);
  const int count = arraySize(gWriter.objects);
  // Still before the progress display and the file are opened, so a refusal here shows and creates
  // nothing.
  if (!count) {
    errSetStrError("no visible group or shape to export");
    return false;
  }
  _KRUN_InitWait(kProgressCaption, 1, count, 0);
  // Set only once the display is open, since the destructor closes it on this flag.
  gWriter.waiting = true;
  kyrelplugin::OutputFile out;
  if (!out.open(UnixPath2MsDOSPath(path))) return false;
  gWriter.names.reserve(size_t(count));
  return writeScene(shapes, out);
}

void polygonCorners(const int32_t* corners, int count, std::vector<int32_t>& out) {
  out.clear();
  // Walking backwards keeps each index at its last occurrence.
  if (count <= kSmallPolygon) {
    // Corners 1 2 3 1 4 are collected as 4 1 3 2 and turned round below to 2 3 1 4. At 32 corners
    // this takes at most 496 comparisons.
    for (int i = count - 1; i >= 0; --i) {
      bool later = false;
      for (int k = i + 1; k < count && !later; ++k) later = corners[k] == corners[i];
      if (!later) out.push_back(corners[i]);
    }
  } else {
    std::unordered_set<int32_t> seen;
    seen.reserve(size_t(count));
    for (int i = count - 1; i >= 0; --i)
      if (seen.insert(corners[i]).second) out.push_back(corners[i]);
  }
  std::reverse(out.begin(), out.end());
}

std::string fieldText(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20,
    // turning UTF-8 letters into blanks.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"') c = '\'';
    else if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return s;
}

}  // namespace rdsx
