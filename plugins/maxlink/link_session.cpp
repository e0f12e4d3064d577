// The grab tool's calls over the process's current link transport.
#include "maxlink/link_session.h"

#include <string>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelplatform/link_transport.h"
#include "kyrelplatform/list_dialog.h"
#include "maxlink/link_archive.h"
#include "maxlink/link_objects.h"
#include "toolhost/toolhost.h"

namespace maxlink {
namespace {

kyrelplatform::LinkTransport& transport() { return kyrelplatform::currentLinkTransport(); }

// Returns false so that a caller can record the error and fail in one statement.
bool refuse(const std::string& why) {
  errSetStrError(why.c_str());
  return false;
}

// The visible top-level object with the id; null when it went away.
GEN3D* sceneObject(long id) {
  ARRAY scene = winGetScene(1);
  for (int i = 0, n = arraySize(scene); i < n; ++i)
    if (static_cast<GEN3D*>(scene[i])->id == id) return static_cast<GEN3D*>(scene[i]);
  return nullptr;
}

}  // namespace

int LinkSession::grab(int kind) {
  switch (kind) {
    case kGrabOpen:
      // The first open only brings the link up. The flag is cleared after success, so an open that
      // failed is tried again as a first call.
      if (firstCall_) {
        if (!initialise()) return kGrabFailed;
        firstCall_ = false;
        return kGrabDone;
      }
      // After a shutdown the link is brought up again before it is used.
      if (!live_ && !initialise()) return kGrabFailed;
      showDialog();
      return kGrabDialogShown;
    case kGrabClose:
      // Closing also ends the first-call state, so the next open both restarts the link and goes
      // on to the dialog.
      firstCall_ = false;
      shutdown();
      return kGrabDone;
    case kGrabReceive:
      if (live_) receive();
      return kGrabDone;
    default:
      return kGrabDone;
  }
}

bool LinkSession::initialise() {
  kyrelplatform::LinkTransport& t = transport();
  if (!t.start()) return refuse(t.error());
  ownFormat_ = t.registerFormat(kOwnFormat);
  peerFormat_ = t.registerFormat(kPeerFormat);
  if (!t.announce(kOwnWindowClass) || !t.publish(ownFormat_, signalStream(kCodeHello))) {
    // The reason is copied before stop() is called, so that stopping cannot replace it.
    const std::string why = t.error();
    t.stop();
    return refuse(why);
  }
  live_ = true;
  return true;
}

void LinkSession::shutdown() {
  // Makes a second close, or a close before any open, do nothing.
  if (!live_) return;
  kyrelplatform::LinkTransport& t = transport();
  // The announcement goes last: a peer that finds us gone knows we are
  // done with the clipboard.
  t.publish(ownFormat_, signalStream(kCodeBye));
  t.clear();
  t.withdraw();
  t.stop();
  live_ = false;
}

void LinkSession::showDialog() {
  if (!transport().findPeer(kPeerWindowClass)) {
    if (_TRUN_alrtMakeAlert1) {
      const std::string text = msgGetMessage(kMsgNoPeer), hint = msgGetMessage(kMsgNoPeerHint);
      _TRUN_alrtMakeAlert1(text.c_str(), hint.c_str(), msgGetMessage(kMsgOk));
    }
    return;
  }
  kyrelplatform::ListModel list;
  ARRAY scene = winGetScene(1);
  for (int i = 0, n = arraySize(scene); i < n; ++i) {
    const auto* obj = static_cast<const GEN3D*>(scene[i]);
    // The list keeps ids rather than pointers; transfer looks the objects up again.
    if (obj->status & (kKindShape | kKindGroup)) list.add(obj->name, obj->id);
  }
  kyrelplatform::runListDialog(list, [&](int item) {
    switch (item) {
      case kItemSelectAll: list.selectAll(); return false;
      case kItemUnselectAll: list.clearSelection(); return false;
      case kItemTransfer: transfer(list.selectedData()); return true;
      case kItemCancel: return true;
      default: return false;
    }
  });
}

// The ids are resolved before writing because the writer needs the object count up front. If three
// are selected and one has left the scene, the stream announces two.
void LinkSession::transfer(const std::vector<long>& ids) {
  std::vector<GEN3D*> objects;
  for (long id : ids)
    if (GEN3D* obj = sceneObject(id)) objects.push_back(obj);
  LinkWriter out(int32_t(objects.size()));
  // Shapes without a link id are stamped here, so they keep the new id even when publishing fails
  // afterwards.
  for (GEN3D* obj : objects) out.object(outgoingRecord(obj, &counter_));
  if (!transport().publish(ownFormat_, out.finish())) refuse(transport().error());
}

void LinkSession::receive() {
  kyrelplatform::LinkTransport& t = transport();
  const std::optional<std::vector<uint8_t>> bytes = t.fetch(peerFormat_);
  // With nothing fetched, the clipboard is left as it is and the screen is not redrawn.
  if (!bytes) return;
  std::string why;
  std::optional<LinkMessage> message = readLinkMessage(*bytes, &why);
  std::vector<GEN3D*> objects;
  if (message) objects = buildReceived(message->objects, &why);
  // An empty result means failure only if the message had objects. A bare signal such as hello has
  // none and passes through the merge without effect.
  if (!message || (objects.empty() && !message->objects.empty())) {
    refuse("the objects received from 3ds Max were dropped: " + why);
    if (_KRUN_alrtAlert) _KRUN_alrtAlert(kMsgArchiveDropped);
  } else {
    mergeReceived(std::move(objects), &counter_);
  }
  // Done after success and failure alike, so that the same archive is not fetched again by the
  // next receive.
  t.clear();
  if (_TRUN_ctxtRefreshScreen) _TRUN_ctxtRefreshScreen(0);
}

}  // namespace maxlink
