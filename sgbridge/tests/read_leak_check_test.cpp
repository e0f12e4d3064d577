// The sanitized run's leak check must not pass over a scene we read and
// never release: every node of it is allocated by Coin, in its type's
// createInstance, so a suppression naming that function for one of Coin's
// own leaks would hide every such scene.  The case leaks on purpose and is
// disabled; the sanitized build runs it alone with the tests' suppressions
// and expects the leak reported (see the CTest test
// sgbridge_leak_check_sees_read_scene).
#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>

#include "sgbridge/coin_read_keeper.h"

namespace sgreadleakcheck {
namespace {

// Read as the importers read, through the read keeper, which releases what
// it held; the reference taken on the root is never given back, so the
// Separator Coin read is lost with the Cube under it.
TEST(LeakCheck, DISABLED_ASceneReadAndNeverReleasedIsReported) {
  SoDB::init();
  static const char kScene[] = "#Inventor V2.1 ascii\nSeparator { Cube { } }\n";
  sgbridge::CoinReadKeeper keeper;
  SoInput input;
  input.setBuffer(kScene, sizeof kScene - 1);
  SoSeparator* root = SoDB::readAll(&input);
  keeper.endReading();
  ASSERT_NE(root, nullptr);
  root->ref();
}

}  // namespace
}  // namespace sgreadleakcheck
