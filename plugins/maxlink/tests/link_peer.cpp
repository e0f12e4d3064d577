// The peer simulator's answers.
#include "link_peer.h"

#include <cstring>

#include "geokern/object.h"
#include "maxlink/link_archive.h"
#include "maxlink/link_session.h"

namespace maxlinktest {
namespace {

using maxlink::LinkRecord;

// Groups are walked through their members. A patch keeps its control points apart from the shape's
// points, so both sets must move or the two would disagree.
void shift(LinkRecord& r) {
  for (LinkRecord& m : r.members) shift(m);
  for (POINT3D& p : r.shape.points) p.x += kPeerShift;
  if (r.shape.patch)
    for (POINT3D& p : r.shape.patch->points) p.x += kPeerShift;
}

LinkRecord newTriangle() {
  LinkRecord r;
  r.status = kKindShape;
  // Copies nine letters and no terminator, so the rest of the name must already be zero.
  std::memcpy(r.name.data(), "from peer", 9);
  r.rgb = {200, 100, 50};
  r.stamps.push_back(maxlink::linkIdStamp({kPeerNewLinkId, 0}));
  r.shape.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  r.shape.facetCount = 1;
  // A corner count comes first, then that many point indices.
  r.shape.facets = {3, 0, 1, 2};
  return r;
}

}  // namespace

bool PeerSimulator::start() {
  if (!t_.start()) return false;
  // The formats are crossed: the peer publishes in its own and reads the modeller's.
  own_ = t_.registerFormat(maxlink::kPeerFormat);
  modeller_ = t_.registerFormat(maxlink::kOwnFormat);
  return t_.announce(maxlink::kPeerWindowClass) && t_.publish(own_, maxlink::signalStream(maxlink::kCodeHello));
}

bool PeerSimulator::poll() {
  const auto bytes = t_.fetch(modeller_);
  if (!bytes) return false;
  auto message = maxlink::readLinkMessage(*bytes, nullptr);
  // A signal such as hello carries no objects and gets no answer.
  if (!message || message->objects.empty()) return false;
  // One more than received, for the new triangle; the count is written ahead of the objects.
  maxlink::LinkWriter out(int32_t(message->objects.size() + 1));
  for (LinkRecord& r : message->objects) {
    shift(r);
    out.object(r);
  }
  out.object(newTriangle());
  if (!t_.publish(own_, out.finish())) return false;
  ++answers_;
  return true;
}

void PeerSimulator::stop() {
  t_.publish(own_, maxlink::signalStream(maxlink::kCodeBye));
  t_.withdraw();
}

}  // namespace maxlinktest
