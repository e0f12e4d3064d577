#include "sgbridge/sgbridge.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodekits/SoNodeKit.h>
#include <Inventor/VRMLnodes/SoVRMLPointSet.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoText2.h>

#include "geokern/memory.h"
#include "sgbridge/names_beside.h"
#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/support.h"
#include "sgbridge/writer.h"

int Sgbridge::init = 0;

void myExit(int) {
  xavLog("throw exception\n");
  throw MyExcept();
}

namespace {

// VRML image textures are fetched when an action first needs their image,
// not as they are read; the traversal never lets them fetch it.
void leaveImagesUnread() { SoVRMLImageTexture::setDelayFetchURL(TRUE); }

}  // namespace

void sgbridgeInitCoin() {
  if (Sgbridge::init) return;
  Sgbridge::init = 1;
  // Started elsewhere in the process: its starter finishes it.
  if (SoDB::isInitialized()) {
    SoNodeKit::init();
    leaveImagesUnread();
    return;
  }
  SoDB::init();
  SoNodeKit::init();
  leaveImagesUnread();
  // Coin keeps what its start-up made until it is finished, at exit.
  std::atexit([] { SoDB::finish(); });
}

Sgbridge::Sgbridge(bool) {}

Sgbridge::~Sgbridge() { releaseRead(); }

void Sgbridge::readFile(const char* path, const char*& text, int& length) {
  text = translateFile(path);
  length = text ? int(std::strlen(text)) : 0;
}

void Sgbridge::releaseRead() { wrReleaseScene(); }

namespace {

// The parsed graph, referenced while it lives here.
class RootRef {
 public:
  explicit RootRef(SoSeparator* root) : root_(root) {
    if (root_) root_->ref();
  }
  ~RootRef() {
    if (root_) root_->unref();
  }
  RootRef(const RootRef&) = delete;
  RootRef& operator=(const RootRef&) = delete;
  SoSeparator* get() const { return root_; }

 private:
  SoSeparator* root_;
};

}  // namespace

namespace {

bool says(const SoError* error, const char* text) {
  return std::strstr(error->getDebugString().getString(), text) != nullptr;
}

}  // namespace

QuietTextureLoading::QuietTextureLoading()
    : read_(SoReadError::getHandlerCallback()), readData_(SoReadError::getHandlerData()),
      debug_(SoDebugError::getHandlerCallback()), debugData_(SoDebugError::getHandlerData()) {
  SoReadError::setHandlerCallback(onRead, this);
  SoDebugError::setHandlerCallback(onDebug, this);
}

QuietTextureLoading::~QuietTextureLoading() {
  SoReadError::setHandlerCallback(read_, readData_);
  SoDebugError::setHandlerCallback(debug_, debugData_);
}

void QuietTextureLoading::onRead(const SoError* error, void* data) {
  auto* self = static_cast<QuietTextureLoading*>(data);
  if (!says(error, "Could not read texture file") && self->read_) self->read_(error, self->readData_);
}

void QuietTextureLoading::onDebug(const SoError* error, void* data) {
  auto* self = static_cast<QuietTextureLoading*>(data);
  if (!says(error, "SbImage::readFile") && self->debug_) self->debug_(error, self->debugData_);
}

std::string Sgbridge::nothingToImport(SoNode* root) {
  SoSearchAction search;
  search.setType(SoShape::getClassTypeId());
  search.setInterest(SoSearchAction::ALL);
  search.apply(root);
  const SoPathList& paths = search.getPaths();
  if (paths.getLength() == 0) return "it holds no shape";
  int pointSets = 0, texts = 0;
  for (int i = 0; i < paths.getLength(); ++i) {
    const SoNode* shape = paths[i]->getTail();
    if (shape->isOfType(SoPointSet::getClassTypeId()) || shape->isOfType(SoVRMLPointSet::getClassTypeId())) ++pointSets;
    else if (shape->isOfType(SoText2::getClassTypeId())) ++texts;
    else return "";
  }
  const auto counted = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string what;
  if (pointSets) what = counted(pointSets, "point set", "point sets");
  if (texts) what += (what.empty() ? "" : " and ") + counted(texts, "screen text", "screen texts");
  return "it holds only " + what + ", which " + (pointSets + texts == 1 ? "is" : "are") + " not imported";
}

bool Sgbridge::import(const char* path) {
  xavSetExitFun(myExit);
  sgbridgeInitCoin();

  const char* text = nullptr;
  int length = 0;
  try {
    readFile(path, text, length);
  } catch (const MyExcept&) {
    text = nullptr;
    xavLog("catch error during reading\n");
  }
  if (!text) return false;

  // The parser sees the text without its last character (a line end).
  const size_t parsedLength = size_t(length > 0 ? length - 1 : 0);
  if (!SoToJ3DAction::checkText(text, parsedLength)) {
    releaseRead();
    return false;
  }
  SoInput input;
  input.setBuffer(text, parsedLength);
  SoSeparator* parsed = nullptr;
  {
    QuietTextureLoading quiet;
    parsed = SoDB::readAll(&input);
  }
  SceneNamesBeside names = wrNamesBeside();
  releaseRead();
  RootRef root(parsed);
  if (!root.get() || !SoToJ3DAction::checkGraph(root.get())) return false;
  if (errGetLongError()[0] == '\0') {
    if (const std::string why = nothingToImport(root.get()); !why.empty()) {
      const std::string held = nothingImported();
      errSetStrError((held.empty() ? why : held).c_str());
    }
  }
  SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
  action.setNamesBeside(std::move(names));
  action.apply(root.get());
  return !action.refused();
}
