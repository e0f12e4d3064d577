#include "check/separator_kits.h"

#include <Inventor/SoType.h>
#include <Inventor/nodekits/SoSeparatorKit.h>
#include <Inventor/nodekits/SoShapeKit.h>
#include <Inventor/nodekits/SoWrapperKit.h>
#include <Inventor/nodes/SoSeparator.h>

#include "check/type_overrides.h"

namespace sgbridge {

namespace {

std::string gKitRefused;
int gKitGuards = 0;

// Empties the part, unannounced, where it holds a node of another type
// than a Separator, and notes why: the kit's read has failed (a read that
// succeeds has dropped the node), so the scene is refused and the kit
// freed; the node, held by the part alone, goes with it now.
void keepFromConnections(SoBaseKit* kit, SoSFNode* top) {
  const SoNode* held = top->getValue();
  if (!held || held->isOfType(SoSeparator::getClassTypeId())) return;
  if (gKitRefused.empty())
    gKitRefused = std::string("the part topSeparator of a ") + kit->getTypeId().getName().getString() +
                  " takes a Separator, not the " + held->getTypeId().getName().getString() +
                  " it holds, which Coin's read of the kit, failing past the part, connects as a Separator";
  const SbBool notifying = top->enableNotify(FALSE);
  top->setValue(nullptr);
  top->enableNotify(notifying);
}

// Coin's kits keep their parts' fields protected: each guard is a kit of
// its own type, standing in front of the connections.
template <class Kit>
class GuardedKitOf final : public Kit {
 public:
  SbBool setUpConnections(SbBool onoff, SbBool doitalways) override {
    if (onoff) keepFromConnections(this, &this->topSeparator);
    return Kit::setUpConnections(onoff, doitalways);
  }

 private:
  ~GuardedKitOf() override = default;
};

template <class Kit>
void* newGuardedKit() {
  return static_cast<SoBase*>(new GuardedKitOf<Kit>);
}

OverriddenType gGuardedKits[] = {{SoType(), newGuardedKit<SoSeparatorKit>},
                                 {SoType(), newGuardedKit<SoShapeKit>},
                                 {SoType(), newGuardedKit<SoWrapperKit>}};

}  // namespace

SeparatorKitsGuard::SeparatorKitsGuard() {
  if (gKitGuards++ > 0) return;
  gKitRefused.clear();
  gGuardedKits[0].type = SoSeparatorKit::getClassTypeId();
  gGuardedKits[1].type = SoShapeKit::getClassTypeId();
  gGuardedKits[2].type = SoWrapperKit::getClassTypeId();
  installOverrides(gGuardedKits);
}

SeparatorKitsGuard::~SeparatorKitsGuard() {
  if (--gKitGuards > 0) return;
  restoreOverrides(gGuardedKits);
}

std::string SeparatorKitsGuard::refusal() { return gKitRefused; }

}  // namespace sgbridge
