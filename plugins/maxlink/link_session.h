// The live link as the grab tool runs it: initialisation and shutdown of
// the link, the transfer dialog, and the reception of what 3ds Max
// publishes.  The state lives for the module and holds no kernel block:
// each call of the tool is a run of its own, whose garbage set goes when
// it ends.
#pragma once

#include <vector>

#include "kyrelplugin/entry.h"

namespace maxlink {

// The classes under which the two programs announce themselves and the
// clipboard formats each publishes under.
constexpr const char* kOwnWindowClass = "KyrelSendAndReceiver";
constexpr const char* kPeerWindowClass = "MaxSendAndReceiver";
constexpr const char* kOwnFormat = "Kyrel Data";
constexpr const char* kPeerFormat = "Max Data";

// The kinds of toolGRAB and its answers.
constexpr int kGrabOpen = 0;
constexpr int kGrabClose = 1;
constexpr int kGrabReceive = 2;
constexpr int kGrabDone = 0;
constexpr int kGrabDialogShown = 1;
constexpr int kGrabFailed = 2;

// Items of the transfer dialog.
constexpr int kItemList = 1040;
constexpr int kItemSelectAll = 1041;
constexpr int kItemUnselectAll = 1042;
constexpr int kItemTransfer = 1043;
constexpr int kItemCancel = 2;

// The alert when no peer runs: text, parameter and button (host texts).
constexpr int kMsgNoPeer = 181763;
constexpr int kMsgNoPeerHint = 182019;
constexpr int kMsgOk = 26371;
// The alert of a received archive that was dropped (the tool's text 1).
constexpr int kMsgArchiveDropped = pluginMessageId(1);

class LinkSession {
 public:
  // One call of the grab entry:
  // - kGrabOpen, first call: initialises the link (hello published under
  //   kOwnFormat, kOwnWindowClass announced); kGrabDone, or kGrabFailed
  //   with the last error set when the transport refuses.
  // - kGrabOpen later: initialises the link again when it was shut down,
  //   then shows the transfer dialog when the peer is announced, else the
  //   no-peer alert; kGrabDialogShown (kGrabFailed when initialising
  //   failed).
  // - kGrabClose: withdraws, publishes bye, empties the clipboard;
  //   kGrabDone.
  // - kGrabReceive: merges what the peer published under kPeerFormat into
  //   the scene and empties the clipboard; an archive that fails to read
  //   is dropped whole (last error, alert kMsgArchiveDropped); kGrabDone.
  // - any other kind: nothing; kGrabDone.
  int grab(int kind);

  bool live() const { return live_; }
  int counter() const { return counter_; }

 private:
  bool initialise();
  void shutdown();
  void showDialog();
  void transfer(const std::vector<long>& ids);
  void receive();

  bool firstCall_ = true;
  bool live_ = false;
  // The next link id handed to a shape that has none.
  int counter_ = 1;
  unsigned ownFormat_ = 0;
  unsigned peerFormat_ = 0;
};

}  // namespace maxlink
