// The scene text of a file: gzip and bzip2 data inflated stream after
// stream, as the tools' -dc reads it, and refused as soon as a cap is passed.
#include "kyrelplugin/compressed_text.h"

#include <bzlib.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "geokern/byte_units.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "last_error.h"

namespace scenefile {

namespace {

// Compressed files are read as Coin reads them: gzip and bzip2 by their
// first bytes.
constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b};
constexpr unsigned char kBzip2Magic[] = {'B', 'Z', 'h'};
constexpr size_t kReadChunk = 1 << 16;

template <size_t N>
bool startsWith(const std::string& bytes, const unsigned char (&magic)[N]) {
  return bytes.size() >= N && std::memcmp(bytes.data(), magic, N) == 0;
}

bool readAll(const char* path, std::string* bytes) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot open ") + path + ": " + std::strerror(errno));
  char chunk[kReadChunk];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
    if (got > 0) bytes->append(chunk, size_t(got));
  const int error = errno;
  close(fd);
  if (got < 0) return fail(std::string("cannot read ") + path + ": " + std::strerror(error));
  return true;
}

// Compressed text is inflated chunk by chunk and refused as soon as it
// passes its cap.  False, the last error naming the cap, once text of
// that size passes it.
bool withinInflateCap(size_t text, size_t packed) {
  if (text > kMaxInflatedText)
    return fail("the compressed scene inflates past " + std::to_string(kMaxInflatedText / kMiB) +
                " MiB of text, the most a compressed scene may hold");
  if (text > kRatioFreeText && text / kMaxInflateRatio > packed)
    return fail("the compressed scene inflates past " + std::to_string(kMaxInflateRatio) + " times its " +
                std::to_string(packed) + " bytes, the most a compressed scene may grow beyond " +
                std::to_string(kRatioFreeText / kMiB) + " MiB of text");
  return true;
}

// A decompressor's call made text and may go on, came to the end of a
// stream, wants more input (its output has room but nothing more to put
// there), or met data that breaks its format.
enum class Step { More, StreamEnd, Hungry, Damaged };

// zlib and bzip2 count their input in unsigned ints: larger files are
// handed over in pieces.
constexpr size_t kMaxFeed = std::numeric_limits<unsigned>::max();

// The gzip members of a file, one after the other.
struct Gzip {
  using Stream = z_stream;
  static constexpr const char* kName = "gzip";
  static constexpr const char* kStream = "member";
  static constexpr const auto& kMagic = kGzipMagic;

  // 16 + the largest window: a gzip header, any window size.
  static bool start(z_stream* z) { return inflateInit2(z, 16 + MAX_WBITS) == Z_OK; }
  static void end(z_stream* z) { inflateEnd(z); }
  static bool restart(z_stream* z) { return inflateReset(z) == Z_OK; }
  static Step step(z_stream* z) {
    switch (inflate(z, Z_NO_FLUSH)) {
      case Z_OK: return Step::More;
      case Z_STREAM_END: return Step::StreamEnd;
      // No progress: with room for output, only for want of input.
      case Z_BUF_ERROR: return z->avail_in == 0 ? Step::Hungry : Step::Damaged;
      case Z_MEM_ERROR: throw std::bad_alloc();
      default: return Step::Damaged;
    }
  }
};

// The bzip2 streams of a file, one after the other.
struct Bzip2 {
  using Stream = bz_stream;
  static constexpr const char* kName = "bzip2";
  static constexpr const char* kStream = "stream";
  static constexpr const auto& kMagic = kBzip2Magic;

  static bool start(bz_stream* z) { return BZ2_bzDecompressInit(z, 0, 0) == BZ_OK; }
  static void end(bz_stream* z) { BZ2_bzDecompressEnd(z); }
  // bzip2 has no reset: a new decompressor, the input where it is.
  static bool restart(bz_stream* z) {
    char* in = z->next_in;
    const unsigned left = z->avail_in;
    BZ2_bzDecompressEnd(z);
    *z = {};
    z->next_in = in;
    z->avail_in = left;
    return start(z);
  }
  static Step step(bz_stream* z) {
    switch (BZ2_bzDecompress(z)) {
      case BZ_OK: return z->avail_in == 0 && z->avail_out > 0 ? Step::Hungry : Step::More;
      case BZ_STREAM_END: return Step::StreamEnd;
      case BZ_MEM_ERROR: throw std::bad_alloc();
      default: return Step::Damaged;
    }
  }
};

// One decompressor of the format over input handed to it piece by piece.
// Ending a stream that did not start, or whose restart failed, does
// nothing, as both libraries check the stream first.
template <class Format>
class Streams {
 public:
  Streams() : started_(Format::start(&z_)) {}
  ~Streams() { Format::end(&z_); }
  Streams(const Streams&) = delete;
  Streams& operator=(const Streams&) = delete;

  bool started() const { return started_; }
  void give(const char* in, size_t size) {
    z_.next_in = reinterpret_cast<decltype(z_.next_in)>(const_cast<char*>(in));
    z_.avail_in = decltype(z_.avail_in)(size);
  }
  size_t unread() const { return z_.avail_in; }
  Step step(char* out, size_t size, size_t* made) {
    z_.next_out = reinterpret_cast<decltype(z_.next_out)>(out);
    z_.avail_out = decltype(z_.avail_out)(size);
    const Step step = Format::step(&z_);
    *made = size - z_.avail_out;
    return step;
  }
  // Ready for the next stream, the input where it is.
  bool restart() { return Format::restart(&z_); }

 private:
  typename Format::Stream z_{};
  bool started_;
};

// What follows a stream's end, read as `gzip -dc` reads what follows a
// member: nothing, or zero bytes only (the padding of tape and archive
// blocks), ends the data; the format's magic starts another stream; the
// first bytes of the magic at the end of the file are a stream cut short;
// anything else is damage.
enum class Tail { End, Stream, Cut, Damaged };

template <size_t N>
Tail tailAfterStream(std::string_view rest, const unsigned char (&magic)[N]) {
  if (std::all_of(rest.begin(), rest.end(), [](char c) { return c == '\0'; })) return Tail::End;
  const size_t compared = std::min(rest.size(), N);
  if (std::memcmp(rest.data(), magic, compared) != 0) return Tail::Damaged;
  return compared == N ? Tail::Stream : Tail::Cut;
}

// Every stream of the packed bytes, one after the other, into text, as
// `gzip -dc` and `bzip2 -dc` give them; the cap counts the whole text.
template <class Format>
bool decompress(const std::string& packed, std::string* text) {
  Streams<Format> streams;
  if (!streams.started()) return fail("cannot start decompressing");
  const std::string name = Format::kName;
  long stream = 1;
  const auto which = [&] { return std::string(" (") + Format::kStream + " " + std::to_string(stream) + ")"; };
  size_t given = 0;
  char chunk[kReadChunk];
  for (;;) {
    if (streams.unread() == 0 && given < packed.size()) {
      const size_t piece = std::min(packed.size() - given, kMaxFeed);
      streams.give(packed.data() + given, piece);
      given += piece;
    }
    size_t made = 0;
    const Step step = streams.step(chunk, sizeof chunk, &made);
    text->append(chunk, made);
    if (!withinInflateCap(text->size(), packed.size())) return false;
    if (step == Step::More || (step == Step::Hungry && given < packed.size())) continue;
    if (step == Step::Hungry) return fail("the file ends inside its " + name + " data" + which() + ": it is cut short");
    if (step == Step::Damaged) return fail("the " + name + " data is damaged" + which());
    const size_t at = given - streams.unread();
    switch (tailAfterStream(std::string_view(packed).substr(at), Format::kMagic)) {
      case Tail::End: return true;
      case Tail::Cut:
        ++stream;
        return fail("the file ends inside its " + name + " data" + which() + ": it is cut short");
      case Tail::Damaged:
        return fail("the " + name + " data is damaged: the " + std::to_string(packed.size() - at) + " bytes after " +
                    Format::kStream + " " + std::to_string(stream) + " are neither another " + Format::kStream +
                    " nor zeros");
      case Tail::Stream:
        ++stream;
        if (!streams.restart()) return fail("cannot start decompressing");
    }
  }
}

}  // namespace

bool readSceneText(const char* path, std::string* text) {
  text->clear();
  std::string bytes;
  try {
    if (!path || !readAll(path, &bytes)) return false;
  } catch (const std::bad_alloc&) {
    errSetError(kMsgOutOfMemory);
    return false;
  }
  return sceneTextOf(std::move(bytes), text);
}

bool sceneTextOf(std::string bytes, std::string* text) {
  text->clear();
  try {
    const bool gzip = startsWith(bytes, kGzipMagic), bzip2 = !gzip && startsWith(bytes, kBzip2Magic);
    if (!gzip && !bzip2) {
      text->swap(bytes);
      return true;
    }
    if (!(gzip ? decompress<Gzip>(bytes, text) : decompress<Bzip2>(bytes, text))) return false;
    if (text->empty()) return fail(std::string("the ") + (gzip ? "gzip" : "bzip2") + " data holds no text");
    // Coin takes off one layer, as this does: what it finds under it is
    // no scene text, whole or cut.
    if (startsWith(*text, kGzipMagic) || startsWith(*text, kBzip2Magic))
      return fail(std::string("the ") + (gzip ? "gzip" : "bzip2") + " data holds compressed data again (" +
                  (startsWith(*text, kGzipMagic) ? "gzip" : "bzip2") + "), not a scene");
  } catch (const std::bad_alloc&) {
    errSetError(kMsgOutOfMemory);
    return false;
  }
  return true;
}

}  // namespace scenefile
