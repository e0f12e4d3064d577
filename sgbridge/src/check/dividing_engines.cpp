#include "check/dividing_engines.h"

#include <Inventor/SoType.h>
#include <Inventor/engines/SoCounter.h>
#include <Inventor/engines/SoTimeCounter.h>
#include <Inventor/misc/SoNotification.h>

#include "check/type_overrides.h"

namespace sgbridge {

namespace {

// The first division kept from Coin since the outermost guard began; a
// static text, so that noting it inside Coin's notification allocates
// nothing.
const char* gDivisionRefused = nullptr;
int gDividingGuards = 0;

// Notes the division and gives the engine's step 1, unannounced: the
// scene is refused, and whatever Coin does with the engine until it is
// freed (a TimeCounter's evaluation divides by its step too) divides by 1.
// A connection into the step is kept (Coin may be notifying through it);
// a value it brings later passes the guard again.
void refuseDivision(const char* why, SoSFShort* step) {
  if (!gDivisionRefused) gDivisionRefused = why;
  const SbBool notifying = step->enableNotify(FALSE);
  step->setValue(1);
  step->enableNotify(notifying);
}

// Coin's Counter keeps its inputChanged private: the guard stands in front
// of it, in notify, which hands Coin's engine the field that changed.
class GuardedCounter final : public SoCounter {
 public:
  void notify(SoNotList* list) override {
    // Coin's engine is told of no change while it is telling others.
    if (!isNotifying() && list->getLastField() == &reset && dividesByZero())
      refuseDivision("a Counter's reset is set at or above its min while its step is 0, by which Coin divides", &step);
    SoCounter::notify(list);
  }

 private:
  ~GuardedCounter() override = default;

  // Coin clamps the reset to the min before it divides by the step, and
  // to the max, which changes nothing about the division.
  bool dividesByZero() const {
    const short least = min.getValue();
    return reset.getValue() >= least && step.getValue() == 0;
  }
};

// A TimeCounter divides by its step on a change of its step, min, max or
// reset, and as it evaluates a count off its last value (its evaluation is
// private to Coin: the guard stands at its inputs): a step of 0 refuses
// every change but of its frequency and its duty, which divide floats.  A
// step of 0 is refused as it is set, so the later ones are met only where
// the step reached 0 unannounced.
class GuardedTimeCounter final : public SoTimeCounter {
 private:
  ~GuardedTimeCounter() override = default;

  void inputChanged(SoField* which) override {
    if (which != &frequency && which != &duty && step.getValue() == 0)
      refuseDivision("a TimeCounter's step is 0, by which Coin divides", &step);
    SoTimeCounter::inputChanged(which);
  }
};

void* newGuardedCounter() { return static_cast<SoBase*>(new GuardedCounter); }
void* newGuardedTimeCounter() { return static_cast<SoBase*>(new GuardedTimeCounter); }

OverriddenType gGuardedTypes[] = {{SoType(), newGuardedCounter}, {SoType(), newGuardedTimeCounter}};

}  // namespace

DividingEnginesGuard::DividingEnginesGuard() {
  if (gDividingGuards++ > 0) return;
  gDivisionRefused = nullptr;
  gGuardedTypes[0].type = SoCounter::getClassTypeId();
  gGuardedTypes[1].type = SoTimeCounter::getClassTypeId();
  installOverrides(gGuardedTypes);
}

DividingEnginesGuard::~DividingEnginesGuard() {
  if (--gDividingGuards > 0) return;
  restoreOverrides(gGuardedTypes);
}

std::string DividingEnginesGuard::refusal() { return gDivisionRefused ? std::string(gDivisionRefused) : std::string(); }

}  // namespace sgbridge
