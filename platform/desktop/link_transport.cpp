// The transport's common part, the in-process board, and the process's
// current transport.
#include <unistd.h>

#include <map>

#include "kyrelplatform/link_transport.h"
#include "link_formats.h"

namespace kyrelplatform {

// Numbers the process's clipboard formats, implements a transport that works within one process,
// and holds the transport in current use. In-process transports meet on a shared LinkBoard, which
// carries one clipboard block and the window class each endpoint has announced. Callers pass
// format numbers, which the registry turns back into names before the board is written or read.
LinkTransport::~LinkTransport() = default;

// Returns false so that a refusing method can record its reason and return in one statement.
bool LinkTransport::fail(std::string why) {
  error_ = std::move(why);
  return false;
}

namespace detail {
namespace {

// std::less<> lets find take a string_view without building a string. Entries are not erased, and
// map nodes stay put on insertion, so the pointers formatName returns remain valid.
std::map<std::string, unsigned, std::less<>> gFormats;
// Numbers of registered formats start where the desktop's do.
constexpr unsigned kFirstFormat = 0xC000;

}  // namespace

bool validLinkName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxLinkName && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

unsigned formatNumber(std::string_view name) {
  if (!validLinkName(name)) return 0;
  const auto it = gFormats.find(name);
  if (it != gFormats.end()) return it->second;
  // The registry's size serves as the next offset: the first name gets 0xC000, the second 0xC001.
  // Numbers stay unique only while nothing is removed.
  const unsigned number = kFirstFormat + unsigned(gFormats.size());
  gFormats.emplace(std::string(name), number);
  return number;
}

const std::string* formatName(unsigned number) {
  for (const auto& [name, n] : gFormats)
    if (n == number) return &name;
  return nullptr;
}

}  // namespace detail

// ---- In this process -----------------------------------------------------------

struct LinkBoard {
  // Tells a published block of zero bytes from no block at all.
  bool full = false;
  std::string format;
  std::vector<uint8_t> bytes;
  // Announced class of each endpoint.
  std::map<const LinkTransport*, std::string> announced;
};

namespace {

class InProcessTransport final : public LinkTransport {
 public:
  explicit InProcessTransport(std::shared_ptr<LinkBoard> board) : board_(std::move(board)) {}
  // The board is keyed by this object's address, so an entry left behind would let findPeer report
  // an endpoint that is gone.
  ~InProcessTransport() override { withdraw(); }

  bool start() override { return true; }
  void stop() override { withdraw(); }
  unsigned registerFormat(std::string_view name) override { return detail::formatNumber(name); }

  // Both checks come before the board is touched, so a refused block leaves the previous one in
  // place.
  bool publish(unsigned format, std::span<const uint8_t> bytes) override {
    const std::string* name = detail::formatName(format);
    if (!name) return fail("unknown clipboard format");
    if (bytes.size() > kMaxClipboardBytes) return fail("the block is larger than the clipboard takes");
    board_->full = true;
    board_->format = *name;
    board_->bytes.assign(bytes.begin(), bytes.end());
    return true;
  }

  std::optional<std::vector<uint8_t>> fetch(unsigned format) override {
    const std::string* name = detail::formatName(format);
    if (!name || !board_->full || board_->format != *name) return std::nullopt;
    return board_->bytes;
  }

  // Removes only the block; announced classes stay.
  bool clear() override {
    board_->full = false;
    board_->format.clear();
    board_->bytes.clear();
    return true;
  }

  // Each endpoint has one entry, so announcing again replaces its earlier class.
  bool announce(std::string_view windowClass) override {
    if (!detail::validLinkName(windowClass)) return fail("bad window class name");
    board_->announced[this] = std::string(windowClass);
    return true;
  }

  void withdraw() override { board_->announced.erase(this); }

  // The caller's own entry is skipped, so an endpoint alone on the board finds no peer even for
  // the class it announced.
  bool findPeer(std::string_view windowClass) override {
    for (const auto& [endpoint, name] : board_->announced)
      if (endpoint != this && name == windowClass) return true;
    return false;
  }

 private:
  std::shared_ptr<LinkBoard> board_;
};

std::unique_ptr<LinkTransport> gCurrent;

}  // namespace

std::shared_ptr<LinkBoard> newLinkBoard() { return std::make_shared<LinkBoard>(); }

std::unique_ptr<LinkTransport> inProcessLinkTransport(std::shared_ptr<LinkBoard> board) {
  return std::make_unique<InProcessTransport>(std::move(board));
}

// ---- The process's transport -----------------------------------------------------

LinkTransport& currentLinkTransport() {
  // Built on first use, and again after setCurrentLinkTransport is given null.
  if (!gCurrent) gCurrent = userLinkTransport(userLinkDirectory(), geteuid());
  return *gCurrent;
}

// Destroys the transport held before, so references obtained earlier from currentLinkTransport
// must no longer be used.
void setCurrentLinkTransport(std::unique_ptr<LinkTransport> transport) { gCurrent = std::move(transport); }

}  // namespace kyrelplatform
