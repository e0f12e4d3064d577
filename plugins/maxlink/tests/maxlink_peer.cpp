// The peer simulator as a program of its own: maxlink_peer DIR SECONDS.
// Meets the modeller over the per-user transport in DIR, answers its
// transfers, and says bye and exits 0 once the modeller withdrew after
// answering at least once; exits 2 when SECONDS pass first, 1 when the
// transport refuses.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "link_peer.h"
#include "maxlink/link_session.h"

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  auto transport = kyrelplatform::userLinkTransport(argv[1], geteuid());
  maxlinktest::PeerSimulator peer(*transport);
  if (!peer.start()) return 1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
  bool met = false;
  while (std::chrono::steady_clock::now() < end) {
    peer.poll();
    const bool present = transport->findPeer(maxlink::kOwnWindowClass);
    met = met || present || peer.answers() > 0;  // an answer means it was there, seen or not
    if (met && !present && peer.answers() > 0) {
      peer.stop();
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  peer.stop();
  return 2;
}
