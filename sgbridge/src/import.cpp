#include "sgbridge/sgbridge.h"

#include <dlfcn.h>
// GCC names the address sanitizer by a macro, clang (the fuzz targets'
// compiler) only by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define KYREL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KYREL_LEAK_CHECKED 1
#endif
#endif
#ifdef KYREL_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Inventor/SoDB.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodekits/SoNodeKit.h>
#include <Inventor/VRMLnodes/SoVRMLSwitch.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSwitch.h>

#include "geokern/memory.h"
#include "geokern/messages.h"
#include "convert/left_out.h"
#include "sgbridge/coin_read.h"
#include "sgbridge/names_beside.h"
#include "sgbridge/scene_stack.h"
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

// Coin loads fontconfig to find a font a scene names (a FontStyle's family)
// and unloads it when Coin is finished, at exit: what fontconfig keeps
// (its configuration, its caches) is then held by nothing, and the leak
// checker, whose walk comes after, reports it with no name to it.  The
// library stays loaded for the life of the process, where what it keeps
// stays its own.  fontconfig's reading of its configuration also loses a
// few blocks of its own parser for good: under the leak checker the
// configuration is read here, once, those blocks not counted.
void keepFontLibraryLoaded() {
  static void* const kept = [] {
    void* library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NODELETE);
#ifdef KYREL_LEAK_CHECKED
    if (auto* init = library ? reinterpret_cast<int (*)()>(dlsym(library, "FcInit")) : nullptr) {
      __lsan_disable();
      init();
      __lsan_enable();
    }
#endif
    return library;
  }();
  (void)kept;
}

}  // namespace

void sgbridgeInitCoin() {
  if (Sgbridge::init) return;
  keepFontLibraryLoaded();
  // Started elsewhere in the process: its starter finishes it.
  if (SoDB::isInitialized()) {
    Sgbridge::init = 1;
    SoNodeKit::init();
    leaveImagesUnread();
    return;
  }
  // The kernel's out-of-memory path, as its allocator takes it; a later
  // call tries again.
  if (!sgbridge::roomForCoin()) garbyTryToRaise(msgGetMessage(kMsgOutOfMemory));
  Sgbridge::init = 1;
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

namespace {

// The children a traversal enters: a switch's chosen child only (none for
// SO_SWITCH_NONE; all for SO_SWITCH_ALL and for a switch that inherits its
// choice, which the graph alone does not tell).
struct Entered {
  int first, end;
};
Entered enteredChildren(SoNode* node) {
  SoChildList* children = node->getChildren();
  const int count = children ? children->getLength() : 0;
  int chosen = SO_SWITCH_ALL;
  if (node->isOfType(SoSwitch::getClassTypeId())) chosen = static_cast<SoSwitch*>(node)->whichChild.getValue();
  else if (node->isOfType(SoVRMLSwitch::getClassTypeId()))
    chosen = static_cast<SoVRMLSwitch*>(node)->whichChoice.getValue();
  if (chosen >= 0) return chosen < count ? Entered{chosen, chosen + 1} : Entered{0, 0};
  return chosen == SO_SWITCH_NONE ? Entered{0, 0} : Entered{0, count};
}

// Every node a traversal from root meets, each once, with its place in an
// order that puts parents before their children.  A link to a node that
// does not come later (a node containing itself) is a link back.
struct Order {
  std::vector<SoNode*> nodes;
  std::unordered_map<SoNode*, size_t> place;
};
Order parentsFirst(SoNode* root) {
  struct Frame {
    SoNode* node;
    Entered children;
  };
  std::unordered_map<SoNode*, bool> seen;  // true while open
  std::vector<SoNode*> done;
  std::vector<Frame> stack;
  const auto enter = [&](SoNode* node) {
    seen[node] = true;
    stack.push_back({node, enteredChildren(node)});
  };
  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.children.first < top.children.end) {
      SoNode* child = (*top.node->getChildren())[top.children.first++];
      if (child && !seen.contains(child)) enter(child);
      continue;
    }
    seen[top.node] = false;
    done.push_back(top.node);
    stack.pop_back();
  }
  Order order{{done.rbegin(), done.rend()}, {}};
  for (size_t i = 0; i < order.nodes.size(); ++i) order.place[order.nodes[i]] = i;
  return order;
}

}  // namespace

namespace {

// Counts of shapes by a name for them and what is said of them ("whose
// coord holds a node of another type"), said in the names' order.
class ShapeCounts {
 public:
  void add(const std::string& name, const std::string& clause) { ++counts_[{name, clause}]; }
  bool empty() const { return counts_.empty(); }
  // "2 point sets and 1 screen text, which are not imported"
  std::string said(const char* which, const char* whichOne) const {
    std::string text;
    size_t left = counts_.size();
    for (const auto& [named, count] : counts_) {
      text += std::to_string(count) + " " + named.first + (count == 1 ? "" : "s");
      if (!named.second.empty()) text += " " + named.second;
      --left;
      text += left == 0 ? "" : left == 1 ? " and " : ", ";
    }
    const bool one = counts_.size() == 1 && counts_.begin()->second == 1;
    return text + ", " + (one ? whichOne : which);
  }

 private:
  std::map<std::pair<std::string, std::string>, long long> counts_;
};

// What keeps a shape out that its type alone does not say, as the
// traversal's note says it: a field holding a node of another type, a
// VRML face set's faces past its points, or what the traversal said of a
// shape it passed over (passedOver, may be null); empty for any other
// shape.
std::string whyLeftOut(SoNode* shape, const std::unordered_map<const SoNode*, std::string>* passedOver) {
  if (const char* field = sgbridge::fieldOfAnotherType(shape))
    return std::string("whose ") + field + " holds a node of another type";
  if (shape->isOfType(SoVRMLIndexedFaceSet::getClassTypeId())) {
    auto* set = static_cast<SoVRMLIndexedFaceSet*>(shape);
    const SoNode* coord = set->coord.getValue();
    if (coord && coord->isOfType(SoVRMLCoordinate::getClassTypeId()))
      return sgbridge::facesPast(set->coordIndex.getValues(0), set->coordIndex.getNum(),
                                 static_cast<const SoVRMLCoordinate*>(coord)->point.getNum());
  }
  if (passedOver)
    if (const auto at = passedOver->find(shape); at != passedOver->end()) return at->second;
  return {};
}

}  // namespace

std::string Sgbridge::nothingToImport(SoNode* root, const std::unordered_map<const SoNode*, std::string>* passedOver) {
  if (!root) return "it holds no shape";
  // Whether the traversal reaches each node: a node's count goes to each
  // child once per link, parents first, so the graph is walked once however
  // often DEF/USE repeats a node.  Counts stop at kCopiesCap, far above
  // any graph checkGraph lets through; each node reached is counted once.
  constexpr long long kCopiesCap = 1LL << 60;
  const Order order = parentsFirst(root);
  std::vector<long long> copies(order.nodes.size(), 0);
  copies[0] = 1;
  ShapeCounts skipped, empty;
  for (size_t i = 0; i < order.nodes.size(); ++i) {
    SoNode* node = order.nodes[i];
    if (node->isOfType(SoShape::getClassTypeId()) && copies[i] > 0) {
      if (const std::string kind = sgbridge::skippedShapeKind(node); !kind.empty()) skipped.add(kind, {});
      else if (const std::string why = whyLeftOut(node, passedOver); !why.empty())
        skipped.add(sgbridge::fileNodeName(node), why);
      else empty.add(sgbridge::fileNodeName(node), {});
    }
    // A shape's children are the nodes its fields hold (a VRML geometry's
    // coordinates, a box held there in error): never drawn as shapes.
    if (node->isOfType(SoShape::getClassTypeId())) continue;
    const Entered children = enteredChildren(node);
    for (int c = children.first; c < children.end; ++c) {
      SoNode* child = (*node->getChildren())[c];
      const auto at = child ? order.place.find(child) : order.place.end();
      if (at == order.place.end() || at->second <= i) continue;  // a link back
      copies[at->second] = std::min(copies[at->second] + copies[i], kCopiesCap);
    }
  }
  if (skipped.empty() && empty.empty()) return "it holds no shape";
  std::string what = "it holds only ";
  if (!empty.empty()) what += empty.said("which give no geometry", "which gives no geometry");
  if (!skipped.empty())
    what += (empty.empty() ? "" : ", and ") + skipped.said("which are not imported", "which is not imported");
  return what;
}

bool Sgbridge::importParsed(SoSeparator* root, SceneNamesBeside names) {
  const bool readerSaid = errGetLongError()[0] != '\0';
  SoToJ3DAction action(SoToJ3DAction::kDefaultTextureQuality);
  action.setNamesBeside(std::move(names));
  // The text is the scene writer's: its clamps are wrTextureClamp's.
  action.setTexture2Clamp(TextureWrap::kMaterial);
  action.apply(root);
  if (action.refused()) return false;
  builtNothing_ = action.builtNothing();
  if (!readerSaid && action.builtNothing()) {
    const std::string held = nothingImported();
    errSetStrError((held.empty() ? nothingToImport(root, &action.passedOver()) : held).c_str());
  }
  return true;
}

bool Sgbridge::import(const char* path) {
  builtNothing_ = false;
  xavSetExitFun(myExit);
  sgbridgeInitCoin();

  const char* text = nullptr;
  int length = 0;
  bool outOfMemory = false;
  try {
    readFile(path, text, length);
  } catch (const MyExcept&) {
    text = nullptr;
    xavLog("catch error during reading\n");
  } catch (const std::bad_alloc&) {
    text = nullptr;
    outOfMemory = true;
  }
  // A scene the writer lost for want of memory ends the import as memory
  // running out anywhere does, whatever the reader made of the calls the
  // writer refused after it.
  if (outOfMemory || wrOutOfMemory()) {
    errSetError(kMsgOutOfMemory);
    return false;
  }
  if (!text) return false;

  // The parser sees the text without its last character (a line end).
  const size_t parsedLength = size_t(length > 0 ? length - 1 : 0);
  SceneNamesBeside names;
  bool released = false;
  sgbridge::CoinRead read;
  read.text = std::string_view(text, parsedLength);
  read.parse = [&](sgbridge::CoinReadKeeper*) {
    sgbridge::CoinReadKeeper::Input input{std::string_view(text, parsedLength)};
    input.setBuffer(text, parsedLength);
    SoSeparator* parsed = SoDB::readAll(&input);
    // The writer's scene, the text with it, is no longer needed.
    names = wrNamesBeside();
    releaseRead();
    released = true;
    return parsed;
  };
  read.convert = [&](SoSeparator* root) { return importParsed(root, std::move(names)); };
  const bool imported = sgbridge::readThroughCoin(read);
  // A scene refused before Coin read it.
  if (!released) releaseRead();
  return imported;
}
