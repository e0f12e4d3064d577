// The import road: the parser fills one container per layer and block, the
// read log gets the list of containers with their counts, and every layer
// is written as a part of one product through the scene writer; the import
// frame makes objects of the text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "dxf/containers/dxf_container.h"
#include "dxf/dxf_log.h"
#include "dxf/dxf_parser.h"
#include "dxf/dxfio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplugin/empty_file.h"
#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/writer.h"

namespace {

using dxfio::DXFLayer;
using dxfio::DXFLayerList;
using dxfio::dxfLog;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

template <class List>
void logCount(const char* what, const List* list) {
  if (list) dxfLog(0, what, list->count());
}

// The containers as the parse left them, before generation releases their
// lists: a container of the default layer's kind is a layer, every other
// one a block.
void logSummary(const DXFLayerList& list) {
  dxfLog(0, "//");
  dxfLog(0, "// Layers (and Blocks) list cardinal: ", list.count());
  dxfLog(0, "//");
  const int layerKind = list.count() > 0 ? list.container(0)->kind() : -1;
  for (int i = 0; i < list.count(); ++i) {
    const dxfio::DXFBlock& c = *list.container(i);
    dxfLog(0, c.kind() == layerKind ? "// DXFLayer" : "// Block", c.name().c_str());
    logCount("//    Number of faces: ", c.faces());
    logCount("//    Number of faces points: ", c.facePoints());
    logCount("//    Number of edges: ", c.edges());
    logCount("//    Number of edges points: ", c.edgePoints());
    logCount("//    Number of inserted blocks: ", c.inserts());
  }
  dxfLog(0, "//");
}

// The entities refused, as incomplete or out of range and as complete but
// degenerate, each class named apart; empty when none.
// The insertions a limit left out follow, with the limit each met.
std::string refusedAccount(const std::string& insertions) {
  const std::string refused = dxfio::dxfEntitiesRefused(), degenerate = dxfio::dxfEntitiesDegenerate();
  std::string text = refused.empty() ? "" : "incomplete or out of range, which are not imported: " + refused;
  if (!degenerate.empty())
    text += (text.empty() ? "" : "; ") +
            std::string("complete but degenerate (no length or area), which are not imported: ") + degenerate;
  if (!insertions.empty())
    text += (text.empty() ? "" : "; ") + std::string("insertions left out, with what they insert: ") + insertions;
  return text;
}

}  // namespace

DxfImport::DxfImport() : Sgbridge(false) {}

DxfImport::~DxfImport() = default;

const char* DxfImport::translateFile(const char* path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "r"));
  if (!file) {
    errSetStrError((std::string("cannot read ") + path + ": " + std::strerror(errno)).c_str());
    return nullptr;
  }
  // The scanner passes over the blanks around a line's text and the blank
  // lines at the end: a file of them alone holds no group, and is empty.
  // The tool's alert names the file before the reason.
  if (kyrelplugin::holdsOnlyBlanks(file.get(), kyrelplugin::kTextBlanks)) {
    errSetStrError(kyrelplugin::kEmptyFile);
    return nullptr;
  }
  list_ = std::make_unique<DXFLayerList>();
  wrBeginScene();
  wrBeginProduct(path);
  // A fatal error leaves through xavExit; the frame releases the scene.
  dxfio::dxfParseFile(list_.get(), file.get());
  file.reset();
  logSummary(*list_);
  list_->generateLayers();
  insertionsLeftOut_ = list_->insertionsLeftOut();
  wrEndProduct();
  // The writer refuses its calls once its text cannot grow and then has no
  // text to give: memory ran out.
  const char* text = wrEndScene();
  if (!text) {
    errSetError(kMsgOutOfMemory);
    return nullptr;
  }
  if (list_->cutAtNodeBudget()) {
    wrReleaseScene();
    errSetStrError(("the drawing is refused: its insertions make more than " +
                    std::to_string(SoToJ3DAction::kMaxTraversedNodes) + " scene nodes")
                       .c_str());
    return nullptr;
  }
  return text;
}

std::string DxfImport::nothingImported() const {
  const std::string read = dxfio::dxfEntitiesRead();
  if (read.empty()) return "it holds no entity";
  const std::string refused = refusedAccount(insertionsLeftOut_);
  return "its entities give no geometry: " + read + (refused.empty() ? "" : "; " + refused) +
         " (texts, dimensions, hatches and the other annotations are left out)";
}

std::string DxfImport::leftOut() const {
  const std::string read = dxfio::dxfEntitiesLeftOut(), refused = refusedAccount(insertionsLeftOut_);
  const std::string text = read.empty() ? "" : "entities read but not imported: " + read;
  return text + (text.empty() || refused.empty() ? "" : "; ") + refused;
}

bool DxfImport::import(const char* path) {
  if (!Sgbridge::import(path)) return false;
  const std::string left = leftOut();
  // An import that built nothing gives the account within what the file
  // held; one that built something says it as a note of its own.
  if (left.empty() || errGetLongError() == nothingImported()) return true;
  const std::string said = errGetLongError();
  errSetStrError((said.empty() ? left : said + "\n" + left).c_str());
  return true;
}

bool dxfImportFile(const char* path) {
  try {
    DxfImport importer;
    return importer.import(path);
  } catch (const std::bad_alloc&) {
    errSetError(kMsgOutOfMemory);
    return false;
  }
}
