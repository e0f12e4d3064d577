// The keeper's hold on Coin's reading: while it reads, each type Coin can
// create (nodes, engines, paths) is created through a function of our own
// that calls the type's own and takes a reference to what it made.  Coin's
// type system hands an instantiation function no argument, so each type
// gets its own slot among kHookSlots functions that differ only in the
// slot they read.
#include "sgbridge/coin_read_keeper.h"

#include <Inventor/SbName.h>
#include <Inventor/SoType.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/misc/SoBase.h>

#include <array>
#include <new>
#include <unordered_set>
#include <utility>

#include "engine_check.h"

namespace sgbridge {

namespace {

// More than the types Coin registers with its node kits, draggers and VRML
// nodes; a type past the last slot is created without being held.
constexpr size_t kHookSlots = 2048;

struct Hook {
  SoType type;
  SoType::instantiationMethod own;
};

std::array<Hook, kHookSlots> gHooks;
size_t gHooked = 0;
CoinReadKeeper* gReading = nullptr;  // while Coin reads
CoinReadKeeper* gCurrent = nullptr;  // until the keeper is destroyed

// Coin's global fields must come out of a read with the count Coin gave
// them: it frees a duplicate by its count.
bool heldWhenMade(SoType type) { return type.getName() != "GlobalField"; }

}  // namespace

struct KeeperHooks {
  template <size_t Slot>
  static void* made() {
    void* object = gHooks[Slot].own();
    if (object && gReading) gReading->hold(static_cast<SoBase*>(object));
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
      gHooks[gHooked] = {type, own};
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

CoinReadKeeper::CoinReadKeeper() {
  if (gReading) return;
  reading_ = true;
  gCurrent = this;
  KeeperHooks::install(this);
}

CoinReadKeeper::~CoinReadKeeper() {
  endReading();
  if (gCurrent == this) gCurrent = nullptr;
  if (!settled_) settleEngines();
  // Holders first: reversed, the order in which a depth-first walk over
  // what each object holds finishes them.  Objects outside the keeper's
  // hold are walked through, so that what they hold waits for them too.
  std::vector<SoBase*> finished;
  try {
    std::unordered_set<SoBase*> seen;
    struct Frame {
      SoBase* object;
      std::vector<SoBase*> inside;
      size_t next = 0;
    };
    std::vector<Frame> stack;
    for (SoBase* start : held_) {
      if (!seen.insert(start).second) continue;
      stack.push_back({start, {}});
      heldBy(start, &stack.back().inside);
      while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.inside.size()) {
          SoBase* next = top.inside[top.next++];
          if (!seen.insert(next).second) continue;
          stack.push_back({next, {}});
          heldBy(next, &stack.back().inside);
          continue;
        }
        finished.push_back(top.object);
        stack.pop_back();
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory for the order: released as made, which may free a
    // long chain inside one release.
    finished.clear();
  }
  if (finished.empty()) {
    for (SoBase* object : held_) object->unref();
    return;
  }
  std::unordered_set<SoBase*> held;
  try {
    held.insert(held_.begin(), held_.end());
  } catch (const std::bad_alloc&) {
    for (SoBase* object : held_) object->unref();
    return;
  }
  for (auto at = finished.rbegin(); at != finished.rend(); ++at)
    if (held.count(*at)) (*at)->unref();
}

void CoinReadKeeper::endReading() {
  if (!reading_) return;
  reading_ = false;
  KeeperHooks::uninstall();
}

std::string CoinReadKeeper::settleEngines() {
  try {
    return settleGraph(nullptr, true);
  } catch (const std::bad_alloc&) {
    return "out of memory while checking its engines";
  }
}

std::string CoinReadKeeper::settleGraph(SoNode* root, bool refused) {
  std::string why = engineRefusal(sgbridge::settleEngines(root, held_, refused));
  settled_ = true;
  return why;
}

CoinReadKeeper* CoinReadKeeper::current() { return gCurrent; }

void CoinReadKeeper::hold(SoBase* object) {
  // Out of memory, the object is left to Coin as if no keeper read.
  try {
    held_.push_back(object);
  } catch (const std::bad_alloc&) {
    return;
  }
  object->ref();
}

}  // namespace sgbridge
