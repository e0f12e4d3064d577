// The BMP reader (Windows and OS/2 bitmaps of 1, 4, 8 and 24 bits,
// uncompressed, RLE8 and RLE4) and the BMP writer of index and RGB pictures.
//
// Every size the file states is checked against the file before it is
// used: headers, colour tables, gaps and the rows of an uncompressed picture
// must lie inside it, and the picture must have positive sides and at most
// kPictureMaxBytes of pixels.  Decoding stores only pixels inside the
// picture.
#include "geokern/bmpread.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fileio_internal.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "layer_foundation.h"

namespace {

// Decodes BMP files into a PICINFO and writes pictures back out as uncompressed BMP. Reading runs
// in a fixed order over one forward-only Input: Reader takes the headers and checks the format,
// then the colour table, and leaves the position at the first pixel byte for decodeRows or
// decodeRle. End of file is remembered by Input, so a group of reads can be tested once
// afterwards. Writing reduces the palette to its distinct colours, picks the smallest depth that
// holds them and emits the rows. Files store the bottom row first and memory the top row first, so
// both directions flip the picture.
constexpr int kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr int kPaletteEntries = 256;
constexpr int kPixelsPerMetre = 2925;
enum Compression { kNone = 0, kRle8 = 1, kRle4 = 2 };

// Bytes of one open file, with its size, the position and end-of-file.
class Input {
 public:
  // Position counting starts at 0, so the file must be newly opened and read through this object
  // alone.
  explicit Input(FILE* file) : file_(file), size_(geokern::openFileSize(file)) {}
  int64_t size() const { return size_; }
  int64_t left() const { return size_ - pos_; }
  bool ended() const { return ended_; }
  // Past the end it returns 0 and sets a flag that is never cleared, which lets callers read
  // several fields before testing ended().
  int byte() {
    const int c = std::getc(file_);
    if (c == EOF) {
      ended_ = true;
      return 0;
    }
    ++pos_;
    return c;
  }
  uint32_t le16() {
    // The low byte is read in its own statement because C++ does not fix the order in which the
    // two operands of | are evaluated.
    const uint32_t lo = uint32_t(byte());
    return lo | (uint32_t(byte()) << 8);
  }
  uint32_t le32() {
    const uint32_t lo = le16();
    return lo | (le16() << 16);
  }
  // Reads n bytes; when fewer are there, zeros the rest and returns false.
  bool read(unsigned char* out, int64_t n) {
    const size_t got = ended_ ? 0 : std::fread(out, 1, size_t(n), file_);
    pos_ += int64_t(got);
    if (got == size_t(n)) return true;
    std::memset(out + got, 0, size_t(n) - got);
    ended_ = true;
    return false;
  }
  // A negative count skips nothing, which readColours relies on for the core form.
  void skip(int64_t n) {
    while (n-- > 0 && !ended_) byte();
  }

 private:
  FILE* file_;
  int64_t size_;
  int64_t pos_ = 0;
  bool ended_ = false;
};

// The core form has no compression or colour count fields, so their zero defaults stand for
// uncompressed and a full table.
struct Header {
  uint32_t dataOffset = 0;
  uint32_t headerSize = 0;
  int64_t width = 0, height = 0;
  uint32_t planes = 0, bits = 0, compression = 0;
  uint32_t coloursUsed = 0;
  bool windows = false;  // 40 bytes or more; else the OS/2 core form
};

// The pixels being decoded: file rows count from the bottom.
struct Target {
  unsigned char* pixels;
  int width, height;
  bool rgb;
  // Drops pixels outside the picture, so the RLE decoder can let its position run past an edge.
  // With height 10, file row 0 lands in memory row 9. It stores one byte a pixel and so suits
  // index pictures only.
  void put(int64_t x, int64_t fileRow, int index) const {
    if (x < 0 || x >= width || fileRow < 0 || fileRow >= height) return;
    pixels[size_t(height - 1 - fileRow) * size_t(width) + size_t(x)] = uint8_t(index);
  }
};

// Rounds a row up to whole 4-byte units: 10 pixels of 4 bits are 40 bits, which take 8 bytes.
int64_t paddedRowBytes(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

// File bytes of an uncompressed picture's rows (24-bit rows as the writers
// of this format pad them), the last row's padding not required.
int64_t fileRowBytes(int64_t width, int bits) {
  // For 24 bits, width % 4 is the padding itself: 5 pixels take 15 + 1 = 16 bytes, 6 take 18 + 2 =
  // 20.
  return bits == 24 ? 3 * width + width % 4 : paddedRowBytes(width, bits);
}
int64_t uncompressedBytes(int64_t width, int64_t height, int bits) {
  // A 24-bit picture of 5 by 2 needs 16 + 15 = 31 bytes, the second row counting without its
  // padding byte.
  return fileRowBytes(width, bits) * (height - 1) + (width * bits + 7) / 8;
}

// Uncompressed rows; false when the data ends early (the row cut short
// keeps what was read).  The last row's padding is not read.
bool decodeRows(Input& in, const Target& t, int bits) {
  const int64_t rowBytes = fileRowBytes(t.width, bits);
  const int64_t lastRowBytes = uncompressedBytes(t.width, 1, bits);
  auto* row = static_cast<unsigned char*>(Alloc(int(rowBytes), 1));
  bool whole = true;
  for (int y = 0; y < t.height && whole; ++y) {
    // After a short read the row is still converted, its missing part being zeros, and then the
    // loop ends.
    whole = in.read(row, y + 1 < t.height ? rowBytes : lastRowBytes);
    unsigned char* out = t.pixels + size_t(t.height - 1 - y) * size_t(t.width) * (t.rgb ? 3 : 1);
    for (int x = 0; x < t.width; ++x) {
      switch (bits) {
        // The leftmost pixel sits in the highest bit, and for 4 bits in the high half of the byte.
        case 1: out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: out[x] = (x & 1) ? (row[x >> 1] & 0xF) : (row[x >> 1] >> 4); break;
        case 8: out[x] = row[x]; break;
        // The file stores blue, green, red; memory holds red, green, blue.
        default: out[3 * x] = row[3 * x + 2], out[3 * x + 1] = row[3 * x + 1], out[3 * x + 2] = row[3 * x]; break;
      }
    }
  }
  Free(row);
  return whole;
}

// RLE8 and RLE4; false when the data ends before the end-of-picture code
// while rows remain.
bool decodeRle(Input& in, const Target& t, bool rle4) {
  int64_t x = 0, y = 0;
  // Each pass either consumes at least two bytes or returns, so damaged data cannot keep the loop
  // going beyond the end of the file.
  while (y < t.height) {
    const int n = in.byte();
    const int v = in.byte();
    if (in.ended()) return false;
    if (n > 0) {
      // An RLE4 run alternates the two halves of its byte: n = 5 with v = 0x12 gives 1, 2, 1, 2,
      // 1. A run does not wrap at the right edge; the surplus is dropped by put.
      for (int i = 0; i < n; ++i, ++x) t.put(x, y, rle4 ? ((i & 1) ? v & 0xF : v >> 4) : v);
      continue;
    }
    if (v == 0) {
      x = 0, ++y;
    } else if (v == 1) {
      // Pixels not reached by then keep the contents the buffer was allocated with.
      return true;
    } else if (v == 2) {
      // A jump moves right and up from the current position without storing anything.
      x += in.byte();
      y += in.byte();
    } else if (rle4) {
      int b = 0;
      for (int i = 0; i < v; ++i, ++x) {
        if (!(i & 1)) b = in.byte();
        t.put(x, y, (i & 1) ? b & 0xF : b >> 4);
      }
      // Literal data is padded to an even number of bytes. Five or six pixels take three bytes and
      // so have one to skip, while seven or eight take four and have none.
      if (v % 4 == 1 || v % 4 == 2) in.byte();
    } else {
      for (int i = 0; i < v; ++i, ++x) t.put(x, y, in.byte());
      if (v & 1) in.byte();
    }
    if (in.ended()) return false;
  }
  return true;
}

class Reader {
 public:
  // Keeps a reference to the input, which must outlive the reader. readHeaders has to succeed
  // before readColours is called with the same header.
  Reader(Input& in, const char* name) : in_(in), name_(name) {}

  // Fills h from the headers; 0 after reporting why not.
  int readHeaders(Header& h) {
    if (in_.byte() != 'B' || in_.byte() != 'M') return fail("file type != 'BM'");
    in_.le32();  // file size: not used
    in_.le16();
    in_.le16();
    h.dataOffset = in_.le32();
    h.headerSize = in_.le32();
    h.windows = h.headerSize >= kInfoHeaderBytes;
    if (h.windows) {
      // The fields are signed, so a negative height, which marks a picture stored top row first,
      // arrives as such and is turned down by checkFormat.
      h.width = int32_t(in_.le32());
      h.height = int32_t(in_.le32());
      h.planes = in_.le16();
      h.bits = in_.le16();
      h.compression = in_.le32();
      for (int i = 0; i < 3; ++i) in_.le32();  // image size, pixels a metre
      h.coloursUsed = in_.le32();
      in_.le32();
    } else {
      h.width = in_.le16();
      h.height = in_.le16();
      h.planes = in_.le16();
      h.bits = in_.le16();
    }
    if (in_.ended()) return fail("EOF reached in file header");
    if (!h.windows && h.headerSize != kCoreHeaderBytes)
      return failf("unsupported BMP header size %u", unsigned(h.headerSize));
    return checkFormat(h);
  }

  // Reads the colour table and skips to the pixel data; 0 after reporting.
  int readColours(const Header& h, PICINFO& pic) {
    // Longer headers begin with the same 40 bytes, so whatever follows them is passed over.
    if (h.windows && !skipBounded(int64_t(h.headerSize) - kInfoHeaderBytes)) return fail("EOF reached in file header");
    const int64_t headerEnd = kFileHeaderBytes + int64_t(h.headerSize);
    // The gap between headers and pixels is where a Windows colour table lies. For the core form
    // the stated offset is ignored and the pixels are taken to follow the table directly.
    const int64_t gap = h.windows ? int64_t(h.dataOffset) - headerEnd : 0;
    if (gap < 0 || (h.windows && int64_t(h.dataOffset) > in_.size()))
      return failf("pixel data offset %u outside the file", unsigned(h.dataOffset));
    int64_t colours = 0;
    // A stored count of 0 means the full table for the depth, 16 entries at 4 bits. Those take 64
    // bytes, so with a 40-byte header the pixels can start no earlier than offset 118.
    if (h.bits != 24) colours = h.coloursUsed ? int64_t(h.coloursUsed) : int64_t(1) << h.bits;
    const int entry = h.windows ? 4 : 3;
    if (colours * entry > (h.windows ? gap : in_.left()))
      return failf("colour table of %lld entries does not fit the file", (long long)colours);
    for (int64_t i = 0; i < colours; ++i) {
      const int b = in_.byte(), g = in_.byte(), r = in_.byte();
      if (h.windows) in_.byte();
      // Entries beyond 256 are still read, to keep the position right, but not stored.
      if (i < kPaletteEntries) pic.blue[i] = uint8_t(b), pic.green[i] = uint8_t(g), pic.red[i] = uint8_t(r);
    }
    if (in_.ended()) return fail("EOF reached in BMP colormap");
    // Steps over spare bytes between table and pixels. For the core form the count is zero or
    // negative and nothing is skipped.
    in_.skip(gap - colours * entry);
    // Only uncompressed data has a size known in advance; a short RLE stream is noticed while
    // decoding.
    if (h.compression == kNone) {
      const int64_t needed = uncompressedBytes(h.width, h.height, int(h.bits));
      if (in_.left() < needed)
        return failf("File appears truncated: %lld of the %lld bytes of pixels", (long long)in_.left(),
                     (long long)needed);
    }
    return 1;
  }

  int fail(const char* message) { return bmpReportError(name_, message); }

 private:
  template <class... Args>
  int failf(const char* format, Args... args) {
    char text[160];
    // A message longer than the buffer is cut off, not overrun.
    std::snprintf(text, sizeof text, format, args...);
    return fail(text);
  }

  bool skipBounded(int64_t n) {
    if (n > in_.left()) return false;
    in_.skip(n);
    return !in_.ended();
  }

  int checkFormat(const Header& h) {
    const unsigned bits = h.bits, planes = h.planes, comp = h.compression;
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || planes != 1 || comp > kRle4)
      return failf("Bogus BMP File!  (bitCount=%d, Planes=%d, Compression=%d)", int(bits), int(planes), int(comp));
    // RLE8 goes only with 8 bits and RLE4 only with 4, so decodeRle needs no further check of the
    // depth.
    if (((bits == 1 || bits == 24) && comp != kNone) || (bits == 4 && comp == kRle8) || (bits == 8 && comp == kRle4))
      return failf("Bogus BMP File!  (bitCount=%d, Compression=%d)", int(bits), int(comp));
    if (h.width <= 0 || h.height <= 0)
      return failf("unsupported picture size %lld x %lld", (long long)h.width, (long long)h.height);
    // Either side alone may already overflow the product.
    if (h.width > kPictureMaxBytes || h.height > kPictureMaxBytes ||
        h.width * (bits == 24 ? 3 : 1) * h.height > kPictureMaxBytes)
      return failf("picture of %lld x %lld pixels too large", (long long)h.width, (long long)h.height);
    return 1;
  }

  Input& in_;
  const char* name_;
};

}  // namespace

// Returns 0 in every case, so a failing function can report and return in one statement.
int bmpReportError(const char* fileName, const char* message) {
  geokern::setLastError(fileName ? fileName : "", message ? message : "");
  return 0;
}

// Returns 1 when p holds a picture and 0 after recording an error. Everything is built in a local
// PICINFO, so a failure leaves p as it was.
int bmpReadPICINFO(const char* path, PICINFO* p) {
  char name[PATH_MAX] = "";
  if (path) ioGetFileFromPath(path, name);
  if (!path || !p) return bmpReportError(name, "couldn't open file");
  geokern::FileHandle file(std::fopen(UnixPath2MsDOSPath(path), "rb"));
  if (!file) return bmpReportError(name, "couldn't open file");
  Input in(file.get());
  Reader reader(in, name);
  Header h;
  PICINFO pic{};
  if (!reader.readHeaders(h) || !reader.readColours(h, pic)) return 0;
  const bool rgb = h.bits == 24;
  const int width = int(h.width), height = int(h.height);
  pic.pixels = static_cast<unsigned char*>(Alloc(height, width * (rgb ? 3 : 1)));
  const Target target{pic.pixels, width, height, rgb};
  const bool whole = h.compression == kNone ? decodeRows(in, target, int(h.bits))
                                            : decodeRle(in, target, h.compression == kRle4);
  // A truncated picture still counts as success: the message is recorded, but the part that was
  // decoded is handed over and 1 returned.
  if (!whole) reader.fail("File appears truncated.  Winging it.\n");
  pic.width = pic.width2 = width;
  pic.height = pic.height2 = height;
  pic.mode = rgb ? 1 : 0;
  // The previous pixels are released here, so p must be initialised before the first call. The new
  // pixels then belong to p.
  Free(p->pixels);
  *p = pic;
  return 1;
}

// ---- Writer -------------------------------------------------------------------------

namespace {

struct BmpOut {
  FILE* f;
  // Write results are not tested one by one; the stream's error flag is examined once at the end.
  void bytes(const void* data, size_t n) { std::fwrite(data, 1, n, f); }
  void le16(uint32_t v) {
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    bytes(b, 2);
  }
  void le32(uint32_t v) {
    le16(v & 0xFFFF);
    le16(v >> 16);
  }
};

// The weights add up to 32, so the shift by 5 divides them out and white stays 255. Pure red gives
// 2805 >> 5 = 87.
unsigned greyOf(unsigned r, unsigned g, unsigned b) { return (11 * r + 16 * g + 5 * b) >> 5; }

}  // namespace

// A kind of 1 means three bytes a pixel; otherwise pixels are indices into the three colour
// arrays. The stream stays open for the caller. Returns 0 on success and -1 on bad arguments or a
// write error.
int bmpWritePicture(FILE* stream, const unsigned char* pixels, int kind, int width, int height,
                    const unsigned char* red, const unsigned char* green, const unsigned char* blue, int colours,
                    int colourStyle) {
  if (!stream || !pixels || width <= 0 || height <= 0) return -1;
  const size_t count = size_t(width) * size_t(height);
  unsigned char ramp[kPaletteEntries];
  unsigned char* grey = nullptr;
  if (kind == 1 && colourStyle == kBmpGrey) {
    grey = static_cast<unsigned char*>(Alloc(int(count), 1));
    for (size_t i = 0; i < count; ++i) grey[i] = uint8_t(greyOf(pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]));
    for (int i = 0; i < kPaletteEntries; ++i) ramp[i] = uint8_t(i);
    // From here on the grey copy is an ordinary index picture whose palette is the identity ramp,
    // so it takes the 8-bit path. The caller's pixels are not modified.
    pixels = grey, kind = 0, red = green = blue = ramp, colours = kPaletteEntries;
  }
  // Distinct colours in order of first appearance, and each index's new one.
  unsigned char tr[kPaletteEntries], tg[kPaletteEntries], tb[kPaletteEntries], remap[kPaletteEntries] = {};
  int distinct = 0;
  if (kind != 1) {
    colours = colours < 0 ? 0 : colours > kPaletteEntries ? kPaletteEntries : colours;
    for (int i = 0; i < colours; ++i) {
      int j = 0;
      while (j < distinct && (tr[j] != red[i] || tg[j] != green[i] || tb[j] != blue[i])) ++j;
      if (j == distinct) tr[j] = red[i], tg[j] = green[i], tb[j] = blue[i], ++distinct;
      // Equal colours share one slot: a palette of red, blue, red maps to 0, 1, 0 and leaves two
      // distinct colours, enough for 1 bit a pixel.
      remap[i] = uint8_t(j);
    }
  }
  const int bits = kind == 1 ? 24 : (colourStyle == kBmpBlackWhite || distinct <= 2) ? 1 : distinct > 16 ? 8 : 4;
  const uint32_t rowBytes = uint32_t(paddedRowBytes(width, bits));
  const uint32_t image = rowBytes * uint32_t(height);
  // The two headers take 14 + 40 = 54 bytes and each table entry 4. A 24-bit picture has no
  // distinct colours counted, so its pixels start at 54.
  const uint32_t offset = 54 + 4 * uint32_t(distinct);
  BmpOut out{stream};
  out.bytes("BM", 2);
  out.le32(offset + image);
  out.le16(0);
  out.le16(0);
  out.le32(offset);
  out.le32(kInfoHeaderBytes);
  out.le32(uint32_t(width));
  out.le32(uint32_t(height));
  out.le16(1);
  out.le16(uint32_t(bits));
  out.le32(0);
  out.le32(image);
  out.le32(kPixelsPerMetre);
  out.le32(kPixelsPerMetre);
  out.le32(uint32_t(distinct));
  out.le32(uint32_t(distinct));
  for (int j = 0; j < distinct; ++j) {
    // For an index picture the grey style changes only the table; the pixel indices stay as they
    // are.
    const unsigned g = greyOf(tr[j], tg[j], tb[j]);
    const unsigned char e[4] = {colourStyle == kBmpGrey ? uint8_t(g) : tb[j], colourStyle == kBmpGrey ? uint8_t(g) : tg[j],
                                colourStyle == kBmpGrey ? uint8_t(g) : tr[j], 0};
    out.bytes(e, 4);
  }
  auto* row = static_cast<unsigned char*>(Alloc(int(rowBytes), 1));
  for (int y = height - 1; y >= 0; --y) {
    // Cleared for every row because the 1-bit and 4-bit cases only add bits to it, and so that the
    // padding is written as zeros.
    std::memset(row, 0, rowBytes);
    const unsigned char* in = pixels + size_t(y) * size_t(width) * (bits == 24 ? 3 : 1);
    for (int x = 0; x < width; ++x) {
      // An index beyond the palette is written as entry 0 instead of reading an unset slot.
      const unsigned index = bits == 24 ? 0 : in[x] < colours ? remap[in[x]] : 0;
      switch (bits) {
        case 1: row[x >> 3] |= uint8_t((index & 1) << (7 - (x & 7))); break;
        case 4: row[x >> 1] |= uint8_t((x & 1) ? index : index << 4); break;
        case 8: row[x] = uint8_t(index); break;
        default: row[3 * x] = in[3 * x + 2], row[3 * x + 1] = in[3 * x + 1], row[3 * x + 2] = in[3 * x]; break;
      }
    }
    out.bytes(row, rowBytes);
  }
  Free(row);
  Free(grey);
  return std::ferror(stream) ? -1 : 0;
}
