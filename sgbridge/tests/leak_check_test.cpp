// The sanitized run's leak check must see a leak of ours even when Coin is
// on the stack: the whole import traversal runs inside Coin's callbacks,
// so a suppression by Coin's library would hide every leak there.  The case
// leaks on purpose and is disabled; the sanitized build runs it alone with
// the tests' suppressions and expects the leak reported (see the CTest test
// sgbridge_leak_check_sees_ours).
#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoCube.h>

#include <cstring>

namespace sgleakcheck {
namespace {

// A block no pointer keeps, of a size the expectation can name.
constexpr size_t kPlantedLeakBytes = 4096;

SoCallbackAction::Response leakInCallback(void*, SoCallbackAction*, const SoNode*) {
  char* lost = new char[kPlantedLeakBytes];
  std::memset(lost, 1, kPlantedLeakBytes);
  return SoCallbackAction::CONTINUE;
}

TEST(LeakCheck, DISABLED_OurLeakInACoinCallbackIsReported) {
  SoDB::init();
  SoCube* cube = new SoCube;
  cube->ref();
  SoCallbackAction action;
  action.addPreCallback(SoCube::getClassTypeId(), leakInCallback, nullptr);
  action.apply(cube);
  cube->unref();
}

}  // namespace
}  // namespace sgleakcheck
