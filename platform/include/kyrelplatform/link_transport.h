// The clipboard and the window search through which two programs of one
// user meet and exchange byte blocks, without a desktop.  A program
// announces itself under a window class and finds its peer by the peer's
// class; the clipboard holds one block under one registered format at a
// time, and publishing replaces the whole content, as setting the
// clipboard does.
//
// Two transports: one in this process (a board shared by the endpoints made
// on it, for tests), and one per user over files (userLinkTransport).  The
// plug-ins take the process's current transport (currentLinkTransport).
// One thread uses a transport at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#define KYREL_DESKTOP_API __attribute__((visibility("default")))

namespace kyrelplatform {

// The largest block the clipboard carries; a larger one is refused when
// published and not read when found.
constexpr size_t kMaxClipboardBytes = size_t(64) << 20;
// Longest window class and format name, in bytes.
constexpr size_t kMaxLinkName = 50;

class KYREL_DESKTOP_API LinkTransport {
 public:
  virtual ~LinkTransport();
  // Makes the transport usable; false, with the reason in error(), when
  // its place cannot be made or is not safe.  Starting twice is harmless.
  virtual bool start() = 0;
  // Withdraws the announcement; the clipboard stays.
  virtual void stop() = 0;
  // A non-zero number for the format name, the same for the same name in
  // this process; 0 for an empty name or one over kMaxLinkName bytes.
  virtual unsigned registerFormat(std::string_view name) = 0;
  // Replaces the clipboard's content by the bytes under the format; false
  // (content unchanged) for an unknown format, an oversized block or a
  // write that failed.
  virtual bool publish(unsigned format, std::span<const uint8_t> bytes) = 0;
  // The clipboard's bytes when it holds that format; nullopt otherwise.
  virtual std::optional<std::vector<uint8_t>> fetch(unsigned format) = 0;
  // Empties the clipboard.
  virtual bool clear() = 0;
  // Announces this program under the class (replacing its earlier
  // announcement); false for a class name that is empty, over
  // kMaxLinkName bytes or holds '/'.
  virtual bool announce(std::string_view windowClass) = 0;
  virtual void withdraw() = 0;
  // True when a living program other than this endpoint announced the
  // class.
  virtual bool findPeer(std::string_view windowClass) = 0;

  const std::string& error() const { return error_; }

 protected:
  bool fail(std::string why);
  std::string error_;
};

// ---- In this process -----------------------------------------------------------

struct LinkBoard;

// A clipboard and a set of announcements shared by the transports made on
// it; it must outlive them.
KYREL_DESKTOP_API std::shared_ptr<LinkBoard> newLinkBoard();
KYREL_DESKTOP_API std::unique_ptr<LinkTransport> inProcessLinkTransport(std::shared_ptr<LinkBoard> board);

// ---- Per user, over files --------------------------------------------------------

// The directory of the per-user transport: $XDG_RUNTIME_DIR/kyrel-link when
// that variable is set and not empty, else kyrel-link-<uid> in the
// temporary directory.
KYREL_DESKTOP_API std::string userLinkDirectory();
// The transport over dir, which start() makes with mode 0700 when missing
// and refuses unless it is a directory (not a symbolic link) that owner
// owns with no permission for group or others.  Announcements are files
// "<class>.peer" holding the announcer's pid, ignored once that process is
// gone; the clipboard is the file "clipboard" (u32 name length, format
// name, bytes), written whole to a temporary and renamed over, opened
// without following links and read only up to kMaxClipboardBytes.
KYREL_DESKTOP_API std::unique_ptr<LinkTransport> userLinkTransport(const std::string& dir, uid_t owner);

// ---- The process's transport -----------------------------------------------------

// The transport the plug-ins use: the one set last, else a per-user one
// over userLinkDirectory() owned by this user, made on first use.
KYREL_DESKTOP_API LinkTransport& currentLinkTransport();
// Makes transport current (null: back to the per-user default); the
// transport set before is destroyed.
KYREL_DESKTOP_API void setCurrentLinkTransport(std::unique_ptr<LinkTransport> transport);

}  // namespace kyrelplatform
