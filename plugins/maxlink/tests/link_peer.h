// A stand-in for 3ds Max on the far side of the live link: it announces
// itself, greets, answers each archive of objects the modeller publishes
// with the same shapes edited (keeping their link ids) and one new shape,
// and says bye.  Plain archive records only: it shares no kernel state
// with the modeller, in this process or another.
#pragma once

#include <cstdint>

#include "kyrelplatform/link_transport.h"

namespace maxlinktest {

// How far the peer moves every point of a shape it edits, along x.
constexpr float kPeerShift = 10;
// The link id of the triangle the peer adds to each answer.
constexpr int32_t kPeerNewLinkId = 900;

class PeerSimulator {
 public:
  explicit PeerSimulator(kyrelplatform::LinkTransport& transport) : t_(transport) {}
  // Starts the transport, announces the peer's class and publishes hello;
  // false when the transport refuses.
  bool start();
  // Looks at the clipboard once; answers an archive of objects from the
  // modeller.  True when it answered.
  bool poll();
  // Publishes bye and withdraws.
  void stop();

  int answers() const { return answers_; }

 private:
  kyrelplatform::LinkTransport& t_;
  unsigned own_ = 0, modeller_ = 0;
  int answers_ = 0;
};

}  // namespace maxlinktest
