#include "sgbridge/coin_read.h"
#include "sgbridge/scene_rules.h"

#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoWWWInline.h>

#include <memory>
#include <string>

#include "check/dividing_engines.h"
#include "check/separator_kits.h"
#include "geokern/memory.h"
#include "sgbridge/scene_stack.h"
#include "sgbridge/sgbridge.h"
#include "sgbridge/shown_name.h"
#include "sgbridge/so_to_j3d_action.h"

namespace sgbridge {

namespace {

// The read whose EXTERNPROTOs Coin fetches now.
const CoinRead* gFetchingRead = nullptr;

// Include nodes name other files, anywhere, and Coin would read them
// while parsing, a file that includes itself until the stack runs out.
void fetchNothing(const SbString&, void*, SoVRMLInline*) {}
// A File left unread holds no child, so its bounding box is empty, as a
// File that read nothing measures: a LevelOfDetail above it chooses the
// child plain Coin chooses.  A WWWInline's box is its bboxSize about its
// bboxCenter, a point at the origin by default; a negative size is none.
void* newUnfollowedFile() {
  auto* file = new SoWWWInline;
  file->bboxSize.setValue(-1, -1, -1);
  return file;
}

SoProto* fetchExternalPrototype(SoInput* in, const SbString* urls, int count, void*) {
  if (gFetchingRead && gFetchingRead->fetch) return gFetchingRead->fetch(in, urls, count);
  const std::string url = shown(count > 0 ? urls[0].getString() : "");
  const std::string why = "EXTERNPROTO files are not read (\"" + url + "\")";
  // The URL is an argument, never Coin's format.
  SoReadError::post(in, "%s", why.c_str());
  return nullptr;
}

void setFetchCallbacks() {
  static const bool set = [] {
    SoVRMLInline::setFetchURLCallBack(fetchNothing, nullptr);
    SoVRMLInline::setReadAsSoFile(FALSE);
    SoType::overrideType(SoFile::getClassTypeId(), newUnfollowedFile);
    SoProto::setFetchExternProtoCallback(fetchExternalPrototype, nullptr);
    return true;
  }();
  (void)set;
}

// Refuses the scene where a guard kept something from Coin (a guarded
// engine a division by 0, a guarded kit's topSeparator a node of another
// type as its read failed), the reason as the last error, over any error
// of Coin's read.
bool refusedFor(const std::string& why) {
  if (why.empty()) return false;
  errSetStrError(("the scene is refused: " + why).c_str());
  return true;
}

bool divisionRefused() { return refusedFor(DividingEnginesGuard::refusal()); }

// Coin's read, the graph check and the conversion; on the scene's stack.
bool readChecked(const CoinRead& read) {
  // Holds what Coin makes from here until the graph is released, read or
  // not, so that its engines are settled before anything frees them.
  CoinReadKeeper keeper;
  SoSeparator* parsed = nullptr;
  {
    QuietTextureLoading quiet;
    struct Fetching {
      explicit Fetching(const CoinRead* read) { gFetchingRead = read; }
      ~Fetching() { gFetchingRead = nullptr; }
    } fetching(&read);
    parsed = read.parse(&keeper);
  }
  if (read.readEnded) read.readEnded();
  keeper.endReading();
  if (parsed) parsed->ref();
  // Releasing the root frees the graph, on every way out.
  const std::unique_ptr<SoSeparator, void (*)(SoSeparator*)> root(parsed, [](SoSeparator* r) {
    if (r) r->unref();
  });
  if (refusedFor(SeparatorKitsGuard::refusal()) || divisionRefused() || !root ||
      !SoToJ3DAction::checkGraph(root.get()))
    return false;
  // Settling the engines changes their inputs.
  if (divisionRefused()) return false;
  return read.convert(root.get());
}

}  // namespace

bool readThroughCoin(const CoinRead& read) {
  sgbridgeInitCoin();
  setFetchCallbacks();
  size_t links = 0;
  long long cost = 0;
  bool externProtos = false;
  sgbridge::forgetAppearanceLines();
  if (!SoToJ3DAction::checkText(read.text.data(), read.text.size(), &links, SoToJ3DAction::kReadBudgetNs, &cost,
                                nullptr, nullptr, &externProtos))
    return false;
  // The files the text names share the scene's budget and its stack.
  long long budget = SoToJ3DAction::kReadBudgetNs - cost;
  if (read.follow && !read.follow(&budget, &links, externProtos)) return false;
  // Counters Coin makes from here until the graph is freed are guarded,
  // and so are the kits that take their topSeparator for a Separator.
  DividingEnginesGuard guard;
  SeparatorKitsGuard kits;
  bool done = false;
  if (!runOnSceneStack(links, [&] { done = readChecked(read); })) return false;
  // Releasing the graph changes engines' inputs too.
  return !divisionRefused() && done;
}

}  // namespace sgbridge
