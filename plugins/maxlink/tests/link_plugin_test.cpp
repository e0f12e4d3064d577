// The live link as the host drives it: the grab road, the session's life
// (first call, shutdown, a call after shutdown), the no-peer alert, the
// dialog, and the round trip with the peer simulator over the in-process
// board and between two processes over the per-user transport.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "geokern/array.h"
#include "geokern/messages.h"
#include "geokern/object.h"
#include "geokern/stamps.h"
#include "kyrelhost/grab.h"
#include "kyrelhost/host.h"
#include "kyrelplatform/list_dialog.h"
#include "link_peer.h"
#include "maxlink/link_objects.h"
#include "maxlink_fixture.h"
#include "testkit.h"

// POSIX leaves this declaration to the program; posix_spawn needs it to hand the environment on to
// the child.
extern char** environ;

namespace maxlinktest {
namespace {

using kyrelplatform::ListDialogStep;
using maxlink::kItemCancel;
using maxlink::kItemSelectAll;
using maxlink::kItemTransfer;
using maxlink::kItemUnselectAll;

const std::vector<uint8_t> kHello = maxlink::signalStream(maxlink::kCodeHello);

// The session's own life, on a fresh session of the core.
class LinkLife : public LinkFixture {};

// Walks one session through its states. The first open initialises and answers kGrabDone; the next
// shows the dialog. After a close, a single open does both: it announces and greets again, then
// goes on to the dialog.
TEST_F(LinkLife, FirstCallInitialisesLaterCallsShowTheDialogAndShutdownIsUndoneFirst) {
  maxlink::LinkSession session;
  EXPECT_EQ(session.grab(maxlink::kGrabOpen), maxlink::kGrabDone);
  EXPECT_TRUE(session.live());
  EXPECT_EQ(modellerBytes(), kHello);
  EXPECT_TRUE(peer().findPeer(maxlink::kOwnWindowClass));

  kyrelplatform::setListDialogScript({{kItemCancel, ""}});
  EXPECT_EQ(session.grab(maxlink::kGrabOpen), maxlink::kGrabDialogShown);
  EXPECT_EQ(modellerBytes(), kHello) << "Cancel sends nothing";

  EXPECT_EQ(session.grab(maxlink::kGrabClose), maxlink::kGrabDone);
  EXPECT_FALSE(session.live());
  EXPECT_FALSE(modellerBytes()) << "bye published, then the clipboard emptied";
  EXPECT_FALSE(peer().findPeer(maxlink::kOwnWindowClass));

  EXPECT_EQ(session.grab(maxlink::kGrabOpen), maxlink::kGrabDialogShown);
  EXPECT_TRUE(session.live());
  EXPECT_EQ(modellerBytes(), kHello);
  EXPECT_TRUE(peer().findPeer(maxlink::kOwnWindowClass));
  EXPECT_EQ(session.grab(7), maxlink::kGrabDone);
}

TEST_F(LinkLife, ARefusedTransportFailsTheCallWithItsReason) {
  LinkTempDir temp;
  // A plain file takes the path the transport wants as its directory. The temporary stream closes
  // at the end of the statement, so the file exists before the transport is used.
  std::ofstream(temp.path("link")) << "not a directory";
  kyrelplatform::setCurrentLinkTransport(kyrelplatform::userLinkTransport(temp.path("link"), geteuid()));
  maxlink::LinkSession session;
  EXPECT_EQ(session.grab(maxlink::kGrabOpen), maxlink::kGrabFailed);
  EXPECT_FALSE(session.live());
  EXPECT_NE(kyrelhost::lastError().find("not a directory"), std::string::npos) << kyrelhost::lastError();
  // A receive on a session that is not live does nothing and is no failure. The open after it
  // fails afresh, which shows that the failed attempt did not count as initialisation.
  EXPECT_EQ(session.grab(maxlink::kGrabReceive), maxlink::kGrabDone);
  EXPECT_EQ(session.grab(maxlink::kGrabOpen), maxlink::kGrabFailed) << "still the first call";
}

// The scene order is cube, group, curve, while the dialog lists "a group" before "b cube" and
// leaves the curve out. The names are set so that scene order and sorted order differ.
TEST_F(LinkLife, TheDialogListsShapesAndGroupsSortedAndSendsTheSelection) {
  kyrelhost::addToScene(window_.get(), testkit::unitCube());
  std::strcpy(scene()[0]->name, "b cube");
  kyrelhost::addToScene(window_.get(), testkit::groupOf({testkit::unitCube(), testkit::unitCube()}));
  std::strcpy(scene()[1]->name, "a group");
  kyrelhost::addToScene(window_.get(), testkit::polyline(3));
  std::strcpy(scene()[2]->name, "c curve");
  maxlink::LinkSession session;
  session.grab(maxlink::kGrabOpen);

  // Select all, clear, pick the cube alone.
  kyrelplatform::setListDialogScript({{kItemSelectAll, ""}, {kItemUnselectAll, ""}, {0, "b cube"}, {kItemTransfer, ""}});
  session.grab(maxlink::kGrabOpen);
  auto sent = maxlink::readLinkMessage(*modellerBytes(), nullptr);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->count, 1);
  ASSERT_EQ(sent->objects.size(), 1u);
  EXPECT_STREQ(sent->objects[0].name.data(), "b cube");

  // All lines in list order: the group before the cube, no curve.
  kyrelplatform::setListDialogScript({{kItemSelectAll, ""}, {kItemTransfer, ""}});
  session.grab(maxlink::kGrabOpen);
  sent = maxlink::readLinkMessage(*modellerBytes(), nullptr);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->objects.size(), 2u);
  EXPECT_STREQ(sent->objects[0].name.data(), "a group");
  EXPECT_EQ(sent->objects[0].members.size(), 2u);
  EXPECT_STREQ(sent->objects[1].name.data(), "b cube");
  EXPECT_EQ(maxlink::objectLinkId(scene()[0])->id, 1) << "the cube kept the id of the first transfer";
  // The first transfer gave the cube id 1. The second reuses it and draws two more ids, 2 and 3,
  // for the group with its two members, so the next free id is 4.
  EXPECT_EQ(session.counter(), 4);
}

// ---- The plug-in through the host ------------------------------------------------

class LinkPlugin : public LinkFixture {
 protected:
  // The module's session is the process's: each test starts it shut down.
  LinkPlugin() : tool_(maxlinkTool()) {
    // A constructor cannot hold a fatal assertion, so a module that failed to load leaves tool_ at
    // 0 and each test asserts on that before its first grab.
    if (tool_) grab(maxlink::kGrabClose);
  }
  kyrelhost::RunReport grab(int kind) { return kyrelhost::runGrab(tool_, kind); }

  int tool_;
};

TEST_F(LinkPlugin, LoadsAsAGrabToolAndRunsOnlyThroughItsGrabEntry) {
  ASSERT_NE(tool_, 0);
  const kyrelhost::ToolDeclaration* d = kyrelhost::findDeclaration(tool_);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->grab);
  EXPECT_EQ(d->name, "maxplug");
  // The ordinary plug-in entry refuses with -1, while a grab kind unknown to the session still
  // passes through and answers kGrabDone.
  EXPECT_EQ(kyrelhost::runPlugin(tool_, "").openResult, -1);
  EXPECT_EQ(grab(99).openResult, maxlink::kGrabDone);
}

TEST_F(LinkPlugin, WithoutAPeerTheDialogAlertsAndNothingIsSent) {
  ASSERT_NE(tool_, 0);
  // Takes back the fixture's own announcement, so the modeller finds no peer window.
  peer().withdraw();
  const kyrelhost::RunReport report = grab(maxlink::kGrabOpen);
  EXPECT_EQ(report.openResult, maxlink::kGrabDialogShown);
  ASSERT_EQ(report.alerts.size(), 1u);
  const std::string expected =
      std::string(msgGetMessage(maxlink::kMsgNoPeer)) + " " + msgGetMessage(maxlink::kMsgNoPeerHint);
  EXPECT_EQ(report.alerts[0].text, expected);
  // The expected text comes from the same lookup as the alert, so two missing messages would
  // compare equal; this rules that out.
  EXPECT_NE(std::string(msgGetMessage(maxlink::kMsgNoPeer)), "???");
  EXPECT_EQ(modellerBytes(), kHello) << "initialised again after the shutdown, nothing sent";
}

TEST_F(LinkPlugin, ADroppedArchiveAlertsWithTheToolsText) {
  ASSERT_NE(tool_, 0);
  // An empty script, so the dialog this open may show transfers nothing.
  kyrelplatform::setListDialogScript({});
  grab(maxlink::kGrabOpen);
  // One announced triangle without the end code after it. The user's alert speaks of damage in
  // general, and the last error names the exact fault.
  publishFromPeer(Bytes().i32(1).i32(1).triangle(3).bytes());
  const kyrelhost::RunReport report = grab(maxlink::kGrabReceive);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, maxlink::kMsgArchiveDropped);
  EXPECT_NE(report.alerts[0].text.find("damaged"), std::string::npos) << report.alerts[0].text;
  EXPECT_NE(report.lastError.find("no end code"), std::string::npos) << report.lastError;
  EXPECT_TRUE(scene().empty());
}

// The peer's side of a round trip: started, then given a chance to answer
// until a condition holds.
class PeerRoad {
 public:
  virtual ~PeerRoad() = default;
  // Answers whether the condition held in the end. The in-process road gives the peer one turn and
  // checks once; the child road keeps checking for up to ten seconds.
  virtual bool waitFor(const std::function<bool()>& condition) = 0;
};

// Sends a cube and a group, receives them edited with one new triangle,
// shuts down; the peer's bye is the last word.  The peer's hello is awaited
// first.
void roundTrip(kyrelplatform::LinkTransport& observer, PeerRoad& road, int tool) {
  // The fatal assertions in this function return from it alone, so a caller goes on to its own
  // checks after a failure. The observer reads what the peer publishes without being either party.
  const unsigned theirs = observer.registerFormat(maxlink::kPeerFormat);
  ASSERT_TRUE(road.waitFor([&] { return observer.findPeer(maxlink::kPeerWindowClass) && observer.fetch(theirs) == kHello; }));
  WINDOW3D* window = gWindow;
  GEN3D* cube = testkit::unitCube();
  std::strcpy(cube->name, "cube");
  kyrelhost::addToScene(window, cube);
  kyrelhost::addToScene(window, testkit::groupOf({testkit::unitCube(), testkit::bicubicPatch(2)}));
  // Read before the grab, because the merge replaces the cube's geometry in place and the old
  // coordinate is lost.
  const float x0 = testkit::rep(cube)->points[0].x;

  kyrelplatform::setListDialogScript({{kItemSelectAll, ""}, {kItemTransfer, ""}});
  EXPECT_EQ(kyrelhost::runGrab(tool, maxlink::kGrabOpen).openResult, maxlink::kGrabDialogShown);
  // Three objects are the cube, the group and the peer's new triangle. A hello still on the
  // clipboard has none, so it cannot end the wait early.
  ASSERT_TRUE(road.waitFor([&] {
    const auto bytes = observer.fetch(theirs);
    const auto message = bytes ? maxlink::readLinkMessage(*bytes, nullptr) : std::nullopt;
    return message && message->objects.size() == 3;
  }));
  const kyrelhost::RunReport received = kyrelhost::runGrab(tool, maxlink::kGrabReceive);
  EXPECT_TRUE(received.alerts.empty()) << received.lastError;

  ARRAY scene = window->scene;
  ASSERT_EQ(arraySize(scene), 3) << "the cube and the group replaced in place, the new triangle added";
  EXPECT_EQ(scene[0], cube);
  EXPECT_FLOAT_EQ(testkit::rep(cube)->points[0].x, x0 + kPeerShift);
  GEN3D* added = static_cast<GEN3D*>(scene[2]);
  EXPECT_STREQ(added->name, "from peer");
  ASSERT_TRUE(maxlink::objectLinkId(added));
  EXPECT_EQ(maxlink::objectLinkId(added)->id, kPeerNewLinkId);
  // The patch went in as the group's second member, so it is the first child's next. It must still
  // be NURBS after the trip there and back.
  const GEN3D* patch = testkit::group(static_cast<GEN3D*>(scene[1]))->child->next;
  EXPECT_TRUE(patch->status & kStatusNurbs);
  EXPECT_FALSE(observer.fetch(theirs)) << "the clipboard is emptied after reading";

  // Closing withdraws the modeller's window class, which is what the peer waits for before it
  // publishes bye.
  kyrelhost::runGrab(tool, maxlink::kGrabClose);
  ASSERT_TRUE(road.waitFor([&] { return observer.fetch(theirs) == maxlink::signalStream(maxlink::kCodeBye); }));
}

// The simulator on the board, polled whenever the test waits; it says bye
// once it answered and the modeller is gone, as the child process does.
class InProcessPeer : public PeerRoad {
 public:
  explicit InProcessPeer(std::shared_ptr<kyrelplatform::LinkBoard> board)
      : end_(kyrelplatform::inProcessLinkTransport(std::move(board))), simulator_(*end_) {}
  bool start() { return simulator_.start(); }
  int answers() const { return simulator_.answers(); }
  // One poll per wait stands in for the peer's own loop. The answers() test is needed because the
  // modeller is not yet announced during the wait for hello; without it the peer would say bye at
  // once. gone_ keeps bye to a single publication.
  bool waitFor(const std::function<bool()>& condition) override {
    simulator_.poll();
    if (!gone_ && simulator_.answers() > 0 && !end_->findPeer(maxlink::kOwnWindowClass)) {
      simulator_.stop();
      gone_ = true;
    }
    return condition();
  }

 private:
  // Must stay declared before simulator_, which is constructed with a reference to the transport
  // and calls stop() through it.
  std::unique_ptr<kyrelplatform::LinkTransport> end_;
  PeerSimulator simulator_;
  bool gone_ = false;
};

TEST_F(LinkPlugin, RoundTripWithThePeerInThisProcess) {
  ASSERT_NE(tool_, 0);
  // The fixture's end gives up its announcement so that the simulator is the peer being found; it
  // still serves as the observer.
  peer().withdraw();
  InProcessPeer road(board_);
  ASSERT_TRUE(road.start());
  roundTrip(peer(), road, tool_);
  EXPECT_EQ(road.answers(), 1);
}

// The simulator as a child process over a per-user directory of the test.
class ChildPeer : public PeerRoad {
 public:
  explicit ChildPeer(const std::string& dir) {
    const std::string seconds = "20";
    char* argv[] = {const_cast<char*>(MAXLINK_PEER), const_cast<char*>(dir.c_str()), const_cast<char*>(seconds.c_str()),
                    nullptr};
    // posix_spawn returns its error instead of setting errno, and the pid is unspecified on
    // failure, so it is reset to 0, the value for no child.
    if (posix_spawn(&pid_, MAXLINK_PEER, nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~ChildPeer() override {
    // A result of 0 means the child is still running, so it is killed and then reaped. A child
    // that had already ended is reaped by this very call. The pid_ > 0 test matters because kill
    // with 0 would signal the test's own process group.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  bool waitFor(const std::function<bool()>& condition) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is checked before the clock, so it gets at least one try and a late success
    // still counts.
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The child's exit status; -1 when it did not exit within the wait.
  int exitStatus() {
    int status = 0;
    const bool exited = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!exited) return -1;
    // The child has been reaped and the system may reuse its pid, so the destructor must not
    // signal it.
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
};

TEST_F(LinkPlugin, RoundTripWithThePeerAsAnotherProcess) {
  ASSERT_NE(tool_, 0);
  // Declared before the child, so it is destroyed after it and the directory outlives the process
  // using it.
  LinkTempDir temp;
  const std::string dir = temp.path("link");
  kyrelplatform::setCurrentLinkTransport(kyrelplatform::userLinkTransport(dir, geteuid()));
  // A second transport on the same directory, since the current one belongs to the session under
  // test.
  auto observer = kyrelplatform::userLinkTransport(dir, geteuid());
  ChildPeer child(dir);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitFor([&] { return observer->start(); })) << observer->error();
  roundTrip(*observer, child, tool_);
  // Status 0 means the child ended by itself; death by a signal or a child still running would
  // give -1.
  EXPECT_EQ(child.exitStatus(), 0);
}

}  // namespace
}  // namespace maxlinktest
