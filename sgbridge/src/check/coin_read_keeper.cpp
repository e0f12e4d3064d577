// The keeper's hold on Coin's reading: while it reads, each type Coin can
// create (nodes, engines, paths) is created through a function of our own
// that calls the type's own and takes a reference to what it made.  Coin's
// type system hands an instantiation function no argument, so each type
// gets its own slot among kHookSlots functions that differ only in the
// slot they read.
#include "sgbridge/coin_read_keeper.h"

#include <Inventor/SbName.h>
#include <Inventor/SoType.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldContainer.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/lists/SoBaseList.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/misc/SoBase.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/misc/SoProtoInstance.h>

#include <algorithm>
#include <array>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check/engine_check.h"
#include "sgbridge/scene_stack.h"

namespace sgbridge {

namespace {

// More than the types Coin registers with its node kits, draggers and VRML
// nodes; a type past the last slot is created without being held.
constexpr size_t kHookSlots = 2048;

struct Hook {
  SoType type;
  SoType::instantiationMethod own;
  bool engine;
};

std::array<Hook, kHookSlots> gHooks;
size_t gHooked = 0;
CoinReadKeeper* gReading = nullptr;  // while Coin reads
CoinReadKeeper* gCurrent = nullptr;  // until the keeper is destroyed

// Coin makes a prototype only where it reads PROTO or EXTERNPROTO in a VRML
// 2 text (the libraries an EXTERNPROTO names are read after it), and an
// instance only of a prototype alive: until a keeper's input has read one
// of those keywords so, no prototype instance can exist.  Coin takes a
// node's class name for a prototype alive anywhere in the process, whatever
// the text's header, so once one has been read every read looks for good.
// Included files read nothing here (coin_read's File and Inline), so every
// word of a read passes through the keeper's input.
bool gPrototypesRead = false;

// Coin's global fields must come out of a read with the count Coin gave
// them: it frees a duplicate by its count.
bool heldWhenMade(SoType type) { return type.getName() != "GlobalField"; }

struct Mark {
  bool held = false;
  bool met = false;
};

// Holders first: reversed, the order in which a depth-first walk over what
// each object holds finishes the objects held.  Objects outside the
// keeper's hold are walked through, so that what they hold waits for them
// too.  What the objects on the walk's stack hold shares one list.  Throws
// std::bad_alloc.
void finishOrder(const std::vector<SoBase*>& held, std::vector<SoBase*>* finished) {
  std::unordered_map<SoBase*, Mark> marks;
  marks.reserve(held.size());
  for (SoBase* object : held) marks[object].held = true;
  finished->reserve(held.size());
  struct Frame {
    SoBase* object;
    bool held;
    size_t begin, next, end;  // in inside
  };
  std::vector<Frame> stack;
  std::vector<SoBase*> inside, one;
  const auto enter = [&](SoBase* object) {
    Mark& mark = marks[object];
    if (mark.met) return;
    mark.met = true;
    const bool held = mark.held;
    one.clear();
    heldBy(object, &one);
    const size_t begin = inside.size();
    inside.insert(inside.end(), one.begin(), one.end());
    stack.push_back({object, held, begin, begin, inside.size()});
  };
  for (SoBase* start : held) {
    enter(start);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.end) {
        enter(inside[top.next++]);
        continue;
      }
      if (top.held) finished->push_back(top.object);
      inside.resize(top.begin);
      stack.pop_back();
    }
  }
}

// Releases the objects of pending whose last reference is the keeper's, in
// the order given, and keeps the rest in pending in their order: freeing
// such an object frees nothing the keeper still holds, so no release runs
// inside another.  Answers whether it released any.
bool releaseUnheld(std::vector<SoBase*>* pending, bool reversed) {
  std::vector<SoBase*>& objects = *pending;
  const size_t count = objects.size();
  // Kept objects close up toward the end the pass starts from.
  size_t kept = reversed ? count : 0;
  for (size_t i = 0; i < count; ++i) {
    SoBase* object = objects[reversed ? count - 1 - i : i];
    if (object->getRefCount() == 1) object->unref();
    else objects[reversed ? --kept : kept++] = object;
  }
  if (reversed) objects.erase(objects.begin(), objects.begin() + std::ptrdiff_t(kept));
  else objects.resize(kept);
  return objects.size() < count;
}

// Coin copies a node that roots a prototype instance by making a new
// instance of the prototype, whose root becomes the copy, and names it as
// the instance it copies.  Where a prototype's body is a single instance of
// another, the instance of the body's prototype made for the copy gives
// its root to the instance being made (and so on down nested bodies):
// Coin's table from a root to its instance keeps the last one, and only it
// is told when the root is freed; the others keep their own reference,
// their fields and their prototypes for good.  No object of Coin's holds
// them, so the keeper finds them by name: every instance Coin makes while
// the keeper reads carries a name noted, as Coin copies names, or the name
// given to unnamed ones before Coin copied their roots.  Coin takes only
// an identifier for it; the keeper lengthens it by underscores until no
// text it reads holds it.
constexpr std::string_view kUnnamedInstance = "kyrel_read_keeper_unnamed_instance";

// Whether the instance's root is one of the nodes the keeper holds (or it
// has none): an instance of this read, not a node named so elsewhere.
bool rootedIn(SoProtoInstance* instance, const std::unordered_set<const SoBase*>& nodes) {
  SoNode* root = instance->getRootNode();
  return !root || nodes.count(root) > 0;
}

std::unordered_set<const SoBase*> nodesOf(const std::vector<SoBase*>& held) {
  std::unordered_set<const SoBase*> nodes;
  for (SoBase* object : held)
    if (object->isOfType(SoNode::getClassTypeId())) nodes.insert(object);
  return nodes;
}

// Lets go of an instance findForgottenInstances held, while its root lives,
// and of the reference Coin keeps for it where no one else holds it (Coin
// would never tell it the root is freed): freed.  An instance forgets its
// root as it is freed by taking the root out of Coin's table whichever
// instance the table names, so the root is given back to the instance
// named, which Coin tells when the root is freed; without that, that
// instance, its prototype and the prototype's body would be kept for good
// where the root is a node of another prototype's body.
void releaseInstance(SoProtoInstance* instance) {
  constexpr int kOursAndCoins = 2;
  SoNode* root = instance->getRootNode();
  SoProtoInstance* named = root ? SoProtoInstance::findProtoInstance(root) : nullptr;
  const bool untold = root != nullptr && named != instance && instance->getRefCount() == kOursAndCoins;
  if (untold) {
    instance->setRootNode(nullptr);
    if (named) named->setRootNode(root);
  }
  instance->unref();
  if (untold) instance->unref();
}

}  // namespace

struct KeeperHooks {
  template <size_t Slot>
  static void* made() {
    if (gReading) gReading->checkRoom();
    void* object = gHooks[Slot].own();
    if (object && gReading) gReading->hold(static_cast<SoBase*>(object), gHooks[Slot].engine);
    return object;
  }

  template <size_t... Slot>
  static constexpr std::array<SoType::instantiationMethod, sizeof...(Slot)> slots(std::index_sequence<Slot...>) {
    return {&made<Slot>...};
  }

  static void install(CoinReadKeeper* keeper) {
    static constexpr auto kSlots = slots(std::make_index_sequence<kHookSlots>{});
    SoTypeList types;
    SoType::getAllDerivedFrom(SoBase::getClassTypeId(), types);
    gHooked = 0;
    for (int i = 0; i < types.getLength() && gHooked < kHookSlots; ++i) {
      const SoType type = types[i];
      const SoType::instantiationMethod own = type.getInstantiationMethod();
      if (!own || !heldWhenMade(type)) continue;
      gHooks[gHooked] = {type, own, isEngineType(type)};
      SoType::overrideType(type, kSlots[gHooked]);
      ++gHooked;
    }
    gReading = keeper;
  }

  static void uninstall() {
    for (size_t i = 0; i < gHooked; ++i) SoType::overrideType(gHooks[i].type, gHooks[i].own);
    gHooked = 0;
    gReading = nullptr;
  }
};

CoinReadKeeper::CoinReadKeeper() : unnamed_(kUnnamedInstance) {
  if (gReading) return;
  reading_ = true;
  gCurrent = this;
  KeeperHooks::install(this);
}

CoinReadKeeper::~CoinReadKeeper() {
  endReading();
  if (gCurrent == this) gCurrent = nullptr;
  if (!settled_) settleEngines();
  // A tree comes out in one pass in the order Coin made it, holders first;
  // a USE or a connection makes a later object hold an earlier one, which
  // the reversed pass takes.  A pass that releases nothing leaves objects
  // held from outside or in a cycle, which no release frees now.  What
  // still waits after the passes is ordered by a walk over what each holds.
  constexpr int kPasses = 3;
  // While the objects held keep the instances' roots.
  for (SoProtoInstance* instance : forgotten_) releaseInstance(instance);
  std::vector<SoBase*> pending = std::move(held_);
  for (int pass = 0; pass < kPasses && !pending.empty(); ++pass)
    if (!releaseUnheld(&pending, pass % 2 == 1)) break;
  std::vector<SoBase*> finished;
  try {
    finishOrder(pending, &finished);
  } catch (const std::bad_alloc&) {
    // Out of memory for the order: released as made, which may free a
    // long chain inside one release.
    finished.clear();
  }
  if (finished.size() != pending.size()) {
    for (SoBase* object : pending) object->unref();
  } else {
    for (auto at = finished.rbegin(); at != finished.rend(); ++at) (*at)->unref();
  }
  // The definitions, once the read's objects are released, those Coin made
  // first first: an outer definition's body holds those defined in it.  A
  // definition Coin was still reading when the read failed was never added
  // to the input, and Coin let go of its own reference then: ours is its
  // last.  One Coin finished carries the input's reference beside ours.
  for (const Definition& d : definitions_) {
    if (d.inputHolds && d.proto->getRefCount() > 1) d.proto->unref();
    d.proto->unref();
  }
}

void CoinReadKeeper::endReading() {
  if (!reading_) return;
  reading_ = false;
  KeeperHooks::uninstall();
  try {
    findForgottenInstances();
  } catch (const std::bad_alloc&) {
    // Out of memory for the lists: what Coin keeps is kept.
  }
}

void CoinReadKeeper::lookOverInstances() {
  for (; lookedOver_ < held_.size(); ++lookedOver_) {
    SoBase* object = held_[lookedOver_];
    if (!object->isOfType(SoNode::getClassTypeId())) continue;
    SoProtoInstance* instance = SoProtoInstance::findProtoInstance(static_cast<SoNode*>(object));
    if (!instance) continue;
    rooted_ = true;
    const SbName name = instance->getName();
    if (!name) {
      instance->setName(SbName(unnamed_.c_str()));
      continue;
    }
    try {
      instanceNames_.insert(name.getString());
    } catch (const std::bad_alloc&) {
      // Out of memory, the instances under this name are left to Coin.
    }
  }
}

void CoinReadKeeper::findForgottenInstances() {
  if (!gPrototypesRead) return;
  lookOverInstances();
  if (!rooted_) return;
  const std::unordered_set<const SoBase*> nodes = nodesOf(held_);
  const SbName unnamed(unnamed_.c_str());
  instanceNames_.insert(unnamed.getString());
  SoBaseList named;
  for (const char* noted : instanceNames_) {
    const SbName name(noted);
    named.truncate(0);
    SoBase::getNamedBases(name, named, SoProtoInstance::getClassTypeId());
    for (int i = 0; i < named.getLength(); ++i) {
      auto* instance = static_cast<SoProtoInstance*>(named[i]);
      SoNode* root = instance->getRootNode();
      if (root && nodes.count(root) && SoProtoInstance::findProtoInstance(root) != instance) {
        forgotten_.push_back(instance);
        instance->ref();
      }
      if (name == unnamed && rootedIn(instance, nodes)) instance->setName(SbName::empty());
    }
  }
}

void CoinReadKeeper::avoidNamesOf(std::string_view text) {
  // The text holds the name where it holds the stem followed by at least
  // as many underscores; one more than its longest such run it holds
  // nowhere, and nor did the texts before (the name only grows).
  const size_t runs = unnamed_.size() - kUnnamedInstance.size();
  size_t longest = 0;
  bool holds = false;
  for (size_t at = text.find(kUnnamedInstance); at != std::string_view::npos;
       at = text.find(kUnnamedInstance, at + 1)) {
    size_t run = 0;
    for (size_t next = at + kUnnamedInstance.size(); next < text.size() && text[next] == '_'; ++next) ++run;
    if (run >= runs) holds = true, longest = std::max(longest, run);
  }
  if (!holds) return;
  // Instances named before this text (a library read in the middle of
  // the scene's read) and the copies Coin made of them take the new name.
  SoBaseList named;
  SoBase::getNamedBases(SbName(unnamed_.c_str()), named, SoProtoInstance::getClassTypeId());
  std::unordered_set<const SoBase*> nodes;
  if (named.getLength() > 0) nodes = nodesOf(held_);
  unnamed_.append(longest + 1 - runs, '_');
  const SbName renamed(unnamed_.c_str());
  for (int i = 0; i < named.getLength(); ++i)
    if (auto* instance = static_cast<SoProtoInstance*>(named[i]); rootedIn(instance, nodes)) instance->setName(renamed);
}

std::string CoinReadKeeper::settleEngines() {
  try {
    return settleGraph(nullptr, true);
  } catch (const std::bad_alloc&) {
    return "out of memory while checking its engines";
  }
}

namespace {

// Whether a field of the object is fed by a connection or feeds one.
// slaves stays empty while the answer is no.
bool connects(SoBase* object, SoFieldList* slaves) {
  SoFieldContainer* container = object ? asFieldContainer(object) : nullptr;
  if (!container) return false;
  const SoFieldData* fields = container->getFieldData();
  const int count = fields ? fields->getNumFields() : 0;
  for (int i = 0; i < count; ++i) {
    SoField* field = fieldAt(container, fields, i);
    if (field && (field->isConnected() || field->getForwardConnections(*slaves) > 0)) return true;
  }
  return false;
}

}  // namespace

// The engine walk finds nothing to evaluate where Coin made no engine and no
// field of the read touches a connection: every connection has an end in
// what the read made (a ROUTE, an IS, a "=" between two of its objects, or
// one of its objects and a global field) or in the root.
bool CoinReadKeeper::needsSettling(SoNode* root) const {
  if (madeEngine_) return true;
  SoFieldList slaves;
  if (connects(root, &slaves)) return true;
  for (SoBase* object : held_)
    if (connects(object, &slaves)) return true;
  return false;
}

std::string CoinReadKeeper::settleGraph(SoNode* root, bool refused, std::shared_ptr<LeftLoops>* left) {
  if (left) left->reset();
  if (!needsSettling(root)) {
    settled_ = true;
    return {};
  }
  const EngineVerdict verdict =
      sgbridge::settleEngines(root, held_, refused, left ? Loops::ToTraversal : Loops::Walked);
  if (left) *left = verdict.left;
  settled_ = true;
  return engineRefusal(verdict);
}

CoinReadKeeper* CoinReadKeeper::current() { return gCurrent; }

CoinReadKeeper::Input::Input(std::string_view text)
    : mayDefine_(text.find("PROTO") != std::string_view::npos),
      proto_(SbName("PROTO").getString()),
      externProto_(SbName("EXTERNPROTO").getString()) {
  // Out of memory for the renaming's lists: the name stays, as before any
  // text was shown.
  try {
    if (gReading) gReading->avoidNamesOf(text);
  } catch (const std::bad_alloc&) {
  }
}

SbBool CoinReadKeeper::Input::read(SbName& name, SbBool validIdent) {
  // Most names, of most texts, pass straight on: every name Coin reads
  // comes here.
  if (!gPrototypesRead && !mayDefine_) return SoInput::read(name, validIdent);
  return readNoting(name, validIdent);
}

SbBool CoinReadKeeper::Input::readNoting(SbName& name, SbBool validIdent) {
  // Coin copies nothing while it reads a name: every instance it made so
  // far has its root.
  if (gPrototypesRead && gReading && gReading->lookedOver_ < gReading->held_.size()) gReading->lookOverInstances();
  if (!mayDefine_) return SoInput::read(name, validIdent);
  const SbBool got = SoInput::read(name, validIdent);
  if (definitionNext_ && got) noteDefinition(name);
  const char* read = got ? name.getString() : nullptr;
  const bool keyword = read && (read == proto_ || read == externProto_) && isFileVRML2();
  if (keyword) gPrototypesRead = true;
  definitionNext_ = keyword && gReading;
  return got;
}

void CoinReadKeeper::Input::noteDefinition(const SbName& name) {
  // Coin lists its definitions newest first, names one only once this read
  // returns, and holds the one it makes with a single reference while it
  // reads it.  A keyword read as a value finds no unnamed definition, or
  // one held otherwise, or one that stays unnamed (let go of as found).
  SoProto* made = SoProto::findProto(SbName::empty());
  if (!made || !gReading || made->getRefCount() != 1) return;
  try {
    noted_.push_back({made, name});
  } catch (const std::bad_alloc&) {
    return;
  }
  made->ref();
  keeper_ = gReading;
}

SbBool CoinReadKeeper::Input::popFile() {
  released_ = noted_.size();
  return SoInput::popFile();
}

CoinReadKeeper::Input::~Input() {
  for (size_t i = 0; i < noted_.size(); ++i) {
    SoProto* proto = noted_[i].proto;
    const bool named = !!noted_[i].name && proto->getProtoName() == noted_[i].name;
    if (named && keeper_ && keeper_ == gCurrent) keeper_->holdDefinition(proto, i >= released_);
    else proto->unref();
  }
}

void CoinReadKeeper::holdDefinition(SoProto* proto, bool inputHolds) {
  try {
    definitions_.push_back({proto, inputHolds});
  } catch (const std::bad_alloc&) {
    // Out of memory, the definition is left as Coin leaves it.
    proto->unref();
  }
}

namespace {

// Room the read must find free in the address space every kRoomEvery
// objects Coin creates: more than Coin takes for as many objects and the
// names and fields between them, and for unwinding the read and releasing
// what it made.
constexpr size_t kRoom = size_t(32) << 20;
constexpr unsigned kRoomEvery = 64;

}  // namespace

// Coin's C code writes through a failed allocation unchecked (the cells of
// a field's list of auditors), and a failed allocation inside its table of
// names leaves the table's lock held for the process: running out there
// crashes or hangs the next read.  So the read stops before: where the
// address space no longer holds kRoom, the object is refused as if its own
// allocation failed, which Coin unwinds with the room left.
void CoinReadKeeper::checkRoom() {
  if (created_++ % kRoomEvery != 0) return;
  if (!addressSpaceHolds(kRoom)) throw std::bad_alloc();
}

void CoinReadKeeper::hold(SoBase* object, bool engine) {
  if (engine) madeEngine_ = true;
  // Out of memory, the object is left to Coin as if no keeper read.
  try {
    held_.push_back(object);
  } catch (const std::bad_alloc&) {
    return;
  }
  object->ref();
}

}  // namespace sgbridge
