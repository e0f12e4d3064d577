// Packed device-independent bitmaps over the platform's bitmap layer.
//
// A packed DIB in memory has the Windows byte layout, which on this
// little-endian platform is the BMP file's: headers are copied between file
// and block as they stand.
#include "geokern/dib.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "fileio_internal.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/picture.h"
#include "kyrelplatform/output_file.h"
#include "layer_foundation.h"

static_assert(std::endian::native == std::endian::little, "packed DIBs are stored in the file's byte order");

namespace {

constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreBytes = sizeof(BITMAPCOREHEADER);
constexpr uint32_t kInfoBytes = sizeof(BITMAPINFOHEADER);
constexpr uint32_t kLargestInfoBytes = 124;  // the version 5 header
// Keeps a block's size within the 32-bit size fields of the file header.
constexpr uint64_t kMaxDibBytes = 0xFFFFFFFFull;
// The three colour masks that follow a 40-byte header of a BI_BITFIELDS
// DIB, ahead of the bits (larger headers hold them).
constexpr uint32_t kMaskBytes = 3 * 4;
constexpr uint32_t kMaskedHeaderBytes = kInfoBytes + kMaskBytes;

// Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits take 240 bits, and (240 + 31) /
// 32 = 8 words make 32 bytes. The 64-bit parameters keep width * bits from overflowing int.
uint64_t imageBytes(int64_t width, int64_t height, int bits) {
  return uint64_t(((width * bits + 31) / 32) * 4) * uint64_t(height);
}

// Both header kinds begin with their own size, so four bytes are enough to tell them apart. The
// block must hold at least those.
bool isCore(const void* header) {
  uint32_t size = 0;
  std::memcpy(&size, header, 4);
  return size == kCoreBytes;
}

// Zero means the depth implies no colour table.
int colourCountForBits(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

// The most colours a DIB of this depth may list: what its pixels can index,
// and never more than DibNumColors can count.
uint64_t coloursAllowed(int bits) {
  return std::min(uint64_t(1) << std::min(bits, 32), uint64_t(kDibMaxColours));
}

// Gives 12 for a 40-byte BI_BITFIELDS header and 0 for a 124-byte one. Every computation of where
// the bits start has to add this to the colour table.
uint32_t masksAfter(const BITMAPINFOHEADER& h) {
  return h.biCompression == BI_BITFIELDS && h.biSize == kInfoBytes ? kMaskBytes : 0;
}

void dibError(const char* name, const char* why) { geokern::setLastError(name, why); }

// Bytes of a BMP file or resource: sequential reads and one forward seek.
class Source {
 public:
  virtual ~Source() = default;
  virtual bool read(void* out, uint64_t n) = 0;
  virtual bool seek(uint64_t offset) = 0;
  // The readers keep pos at or below size, so size - pos cannot wrap, and comparing n with that
  // difference avoids the overflow pos + n could have.
  uint64_t size = 0;
  uint64_t pos = 0;
};

// Reads from the file's current position, so a bitmap may start partway into a file. The FILE is
// borrowed and stays open.
class FileSource : public Source {
 public:
  explicit FileSource(FILE* f) : file_(f) {
    const long at = f ? std::ftell(f) : -1;
    const long total = f ? geokern::openFileSize(f) : -1;
    // Seeking back to the start makes the first read independent of where the size query left the
    // file.
    ok_ = at >= 0 && total >= at && std::fseek(f, at, SEEK_SET) == 0;
    // Offsets in the file count from the header's start.
    base_ = ok_ ? uint64_t(at) : 0;
    size = ok_ ? uint64_t(total - at) : 0;
  }
  bool ok() const { return ok_; }
  bool read(void* out, uint64_t n) override {
    // A short read leaves pos unchanged although the file itself may have advanced, so a source is
    // not to be used further after a failure.
    if (n > size - pos || std::fread(out, 1, size_t(n), file_) != size_t(n)) return false;
    pos += n;
    return true;
  }
  bool seek(uint64_t offset) override {
    if (offset > size || std::fseek(file_, long(base_ + offset), SEEK_SET) != 0) return false;
    pos = offset;
    return true;
  }

 private:
  FILE* file_;
  uint64_t base_ = 0;
  bool ok_ = false;
};

// The bytes are borrowed and must outlive the source.
class MemorySource : public Source {
 public:
  MemorySource(const unsigned char* bytes, size_t n) : bytes_(bytes) { size = n; }
  bool read(void* out, uint64_t n) override {
    if (n > size - pos) return false;
    std::memcpy(out, bytes_ + pos, size_t(n));
    pos += n;
    return true;
  }
  bool seek(uint64_t offset) override {
    if (offset > size) return false;
    pos = offset;
    return true;
  }

 private:
  const unsigned char* bytes_;
};

// The copy takes sizeof h bytes from a 14-byte array, so BITMAPFILEHEADER has to be packed to
// exactly that size.
BITMAPFILEHEADER parseFileHeader(const unsigned char b[kFileHeaderBytes]) {
  BITMAPFILEHEADER h;
  std::memcpy(&h, b, sizeof h);
  return h;
}

// Checks the headers against the source; null reason when the DIB fits.
const char* checkHeaders(const BITMAPFILEHEADER& fh, BITMAPINFOHEADER& ih, uint64_t fileSize, uint64_t* tableBytes) {
  // Besides checking, this fills in the colour count and image size that a file may leave at 0.
  // The caller stores the completed header, so later readers of the block see real numbers.
  if (fh.bfType != kBmpMagic) return "not a BMP file";
  if (ih.biSize == kCoreBytes) return "core headers are not read";
  if (ih.biSize < kInfoBytes || ih.biSize > kLargestInfoBytes) return "unknown bitmap header size";
  const int bits = ih.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return "unsupported bits a pixel";
  if (ih.biWidth <= 0 || ih.biHeight <= 0) return "bitmap sides are not positive";
  // A count of 0 stands for the full table of the depth: 256 for 8 bits, and none for 16, 24 or
  // 32.
  const uint64_t colours = ih.biClrUsed ? ih.biClrUsed : uint64_t(colourCountForBits(bits));
  if (colours > coloursAllowed(bits)) return "more colours than the bits a pixel can index";
  // Storing the count makes DibNumColors and PaletteSize agree with the table actually read.
  ih.biClrUsed = uint32_t(colours);
  const uint64_t rows = imageBytes(ih.biWidth, ih.biHeight, bits);
  // This limit comes before the narrowing to 32 bits below.
  if (rows > uint64_t(kPictureMaxBytes)) return "bitmap too large";
  if (ih.biSizeImage == 0) ih.biSizeImage = uint32_t(rows);
  // Run-length data may well be shorter than the plain rows, so only uncompressed images are held
  // to the row size.
  const bool packedRows = ih.biCompression == BI_RGB || ih.biCompression == BI_BITFIELDS;
  if (packedRows && ih.biSizeImage < rows) return "image size smaller than the rows";
  *tableBytes = 4 * colours + masksAfter(ih);
  // For a 10 by 2 image of 8 bits with a 40-byte header, the table ends at 14 + 40 + 1024 = 1078.
  // The rows take 12 * 2 = 24 bytes, so the file needs at least 1102.
  const uint64_t tableEnd = kFileHeaderBytes + uint64_t(ih.biSize) + *tableBytes;
  const uint64_t bitsAt = fh.bfOffBits ? fh.bfOffBits : tableEnd;
  // The order matters: bitsAt is known not to exceed fileSize before it is subtracted. A gap
  // between the table and the bits is accepted.
  if (tableEnd > fileSize || bitsAt < tableEnd || bitsAt > fileSize || ih.biSizeImage > fileSize - bitsAt)
    return "sizes do not fit the file";
  return nullptr;
}

// The packed DIB of a BMP file's bytes; null with the last error set.
HGLOBAL readPackedDib(Source& src, const char* name) {
  unsigned char raw[kFileHeaderBytes];
  BITMAPINFOHEADER ih{};
  // Only the 40 bytes common to the accepted headers are read here; the rest of a longer header is
  // read straight into the block.
  if (!src.read(raw, kFileHeaderBytes) || !src.read(&ih, kInfoBytes)) {
    dibError(name, "file header cut short");
    return nullptr;
  }
  const BITMAPFILEHEADER fh = parseFileHeader(raw);
  uint64_t tableBytes = 0;
  if (const char* why = checkHeaders(fh, ih, src.size, &tableBytes)) {
    dibError(name, why);
    return nullptr;
  }
  const uint64_t total = uint64_t(ih.biSize) + tableBytes + ih.biSizeImage;
  HGLOBAL block = total <= kMaxDibBytes ? GlobalAlloc(GHND, size_t(total)) : nullptr;
  if (!block) {
    dibError(name, "no memory for the bitmap");
    return nullptr;
  }
  auto* dib = static_cast<unsigned char*>(GlobalLock(block));
  // The header goes in as completed by checkHeaders, not as it stood in the file.
  std::memcpy(dib, &ih, kInfoBytes);
  unsigned char* table = dib + ih.biSize;
  // The reads follow file order: rest of the header, table with masks, bits. Seeking to bfOffBits
  // skips a gap in the file, while in the block the bits directly follow the table. With an offset
  // of 0 they are read from where the table ends.
  const bool ok = src.read(dib + kInfoBytes, ih.biSize - kInfoBytes) && src.read(table, tableBytes) &&
                  (fh.bfOffBits == 0 || src.seek(fh.bfOffBits)) && src.read(table + tableBytes, ih.biSizeImage);
  GlobalUnlock(block);
  if (!ok) {
    dibError(name, "read error in the bitmap");
    // GlobalFree returns null on success, which serves as the failure result.
    return GlobalFree(block);
  }
  return block;
}

// The bits of a locked DIB when the block holds its header, table and
// rows; null otherwise.
const unsigned char* bitsOf(const unsigned char* dib, size_t blockSize, uint64_t* imageSize) {
  // The size test comes first because isCore and PaletteSize read the header without knowing how
  // large the block is.
  if (blockSize < kInfoBytes || isCore(dib)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  if (h.biSize < kInfoBytes || h.biWidth <= 0 || h.biHeight <= 0) return nullptr;
  const uint64_t image = imageBytes(h.biWidth, h.biHeight, h.biBitCount);
  // A 40-byte header with 256 colours puts the bits at 40 + 1024 = 1064.
  const uint64_t at = uint64_t(h.biSize) + uint64_t(PaletteSize(dib)) + masksAfter(h);
  if (at + image > blockSize) return nullptr;
  if (imageSize) *imageSize = image;
  return dib + at;
}

}  // namespace

// ---- Headers and tables ------------------------------------------------------------

uint16_t DibNumColors(const void* header) {
  if (!header) return 0;
  if (isCore(header)) {
    BITMAPCOREHEADER c;
    std::memcpy(&c, header, sizeof c);
    return uint16_t(colourCountForBits(c.bcBitCount));
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, sizeof h);
  // A stated count wins over the one the depth implies. The result has 16 bits, which is why
  // checkHeaders limits the count for DIBs read from outside.
  return uint16_t(h.biClrUsed ? h.biClrUsed : uint32_t(colourCountForBits(h.biBitCount)));
}

int PaletteSize(const void* header) {
  if (!header) return 0;
  // Core tables hold 3-byte entries, the others 4-byte ones, so 256 colours take 768 or 1024
  // bytes. Masks are not included.
  return DibNumColors(header) * (isCore(header) ? 3 : 4);
}

// Despite the name this returns the bits a pixel; PaletteSize gives the bytes of the table.
int DibGetPaletteSize(const void* header) {
  if (!header) return 0;
  if (isCore(header)) {
    BITMAPCOREHEADER c;
    std::memcpy(&c, header, sizeof c);
    return c.bcBitCount;
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, sizeof h);
  return h.biBitCount;
}

void DibCopyPalette(HGLOBAL destination, HGLOBAL source) {
  const size_t srcSize = GlobalSize(source), dstSize = GlobalSize(destination);
  if (srcSize < kInfoBytes || dstSize < kInfoBytes) return;
  auto* src = static_cast<unsigned char*>(GlobalLock(source));
  auto* dst = static_cast<unsigned char*>(GlobalLock(destination));
  const int bits = DibGetPaletteSize(src);
  // Other depths leave the destination untouched.
  if (bits == 4 || bits == 8) {
    uint32_t srcHeader = 0, dstHeader = 0;
    std::memcpy(&srcHeader, src, 4);
    std::memcpy(&dstHeader, dst, 4);
    // The source decides how many bytes are copied, and both blocks must have room for them after
    // their headers. Otherwise nothing is copied.
    const size_t bytes = size_t(PaletteSize(src));
    if (srcHeader + bytes <= srcSize && dstHeader + bytes <= dstSize)
      std::memmove(dst + dstHeader, src + srcHeader, bytes);
  }
  GlobalUnlock(destination);
  GlobalUnlock(source);
}

// Only the 14 header bytes are written; no rows are converted. Returns 1 on success, 0 for a null
// argument or a short write.
int WriteMapFileHeaderandConvertFromDwordAlignToPacked(FILE* file, const BITMAPFILEHEADER* header) {
  if (!file || !header) return 0;
  return std::fwrite(header, 1, kFileHeaderBytes, file) == kFileHeaderBytes;
}

// ---- DIB blocks -----------------------------------------------------------------------

HGLOBAL CreateDIB(int width, int height, int bits, HPALETTE palette) {
  // Depths are rounded up to a supported one, so 2 becomes 4 and 16 becomes 24. Anything above 24,
  // such as 32, becomes 4.
  bits = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : bits <= 24 ? 24 : 4;
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFOHEADER h{};
  h.biSize = kInfoBytes;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = uint16_t(bits);
  // PaletteSize reads the depth from h, so h must be filled first. A 100 by 10 image of 8 bits
  // takes 40 + 1024 + 1000 = 2064 bytes.
  const uint64_t total = kInfoBytes + uint64_t(PaletteSize(&h)) + imageBytes(width, height, bits);
  // GHND zero-fills the block, so pixels and table entries not set below are 0.
  HGLOBAL block = total <= kMaxDibBytes ? GlobalAlloc(GHND, size_t(total)) : nullptr;
  if (!block) return nullptr;
  auto* dib = static_cast<unsigned char*>(GlobalLock(block));
  std::memcpy(dib, &h, sizeof h);
  if (bits == 8 && palette) {
    PALETTEENTRY entries[256];
    const unsigned n = GetPaletteEntries(palette, 0, 256, entries);
    auto* table = reinterpret_cast<RGBQUAD*>(dib + kInfoBytes);
    // A palette entry begins with red but an RGBQUAD with blue, so the fields are moved one by
    // one. A palette of fewer than 256 entries leaves the rest of the table black.
    for (unsigned i = 0; i < n; ++i) table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  }
  GlobalUnlock(block);
  return block;
}

HGLOBAL ReadDIBFile(FILE* file) {
  FileSource src(file);
  if (!src.ok()) {
    dibError("BMP file", "not a readable file");
    return nullptr;
  }
  return readPackedDib(src, "BMP file");
}

// Opens and closes the file itself, unlike ReadDIBFile. Reading errors are reported under the name
// taken from the path.
HGLOBAL LoadDIB(const char* path) {
  if (!path) return nullptr;
  geokern::FileHandle file(std::fopen(UnixPath2MsDOSPath(path), "rb"));
  if (!file) return nullptr;
  char name[PATH_MAX];
  ioGetFileFromPath(path, name);
  FileSource src(file.get());
  return src.ok() ? readPackedDib(src, name) : nullptr;
}

// The result is a new block, independent of the resource's bytes.
HGLOBAL ReadDIBRsrc(void*, const KYREL_RESOURCE* resource) {
  if (!resource || !resource->bytes) return nullptr;
  MemorySource src(resource->bytes, resource->size);
  return readPackedDib(src, resource->name ? resource->name : "resource");
}

bool SaveDIB(HGLOBAL dib, const char* path) {
  auto* h = static_cast<unsigned char*>(GlobalLock(dib));
  if (!h || !path) {
    if (h) GlobalUnlock(dib);
    return false;
  }
  bool ok = GlobalSize(dib) >= kInfoBytes && !isCore(h);
  BITMAPINFOHEADER ih{};
  if (ok) std::memcpy(&ih, h, sizeof ih);
  // Only 40-byte headers are written, which lets the offsets below use kInfoBytes.
  ok = ok && ih.biSize == kInfoBytes && ih.biWidth > 0 && ih.biHeight > 0;
  uint64_t image = 0, table = 0, dibSize = 0;
  if (ok) {
    const bool rle = ih.biCompression == BI_RLE8 || ih.biCompression == BI_RLE4;
    // The length of run-length data cannot be worked out from the sides, so the header's own
    // figure is used for it.
    image = rle ? ih.biSizeImage : imageBytes(ih.biWidth, ih.biHeight, ih.biBitCount);
    table = uint64_t(PaletteSize(h)) + masksAfter(ih);
    dibSize = kInfoBytes + table + image;
    // The block must really hold what the header describes, and the file size must fit its 32-bit
    // field.
    ok = dibSize <= GlobalSize(dib) && dibSize + kFileHeaderBytes <= kMaxDibBytes;
    // The image size is corrected in the caller's own block, because the file is written straight
    // from it.
    if (ok && !rle) {
      ih.biSizeImage = uint32_t(image);
      std::memcpy(h, &ih, sizeof ih);
    }
  }
  if (!ok) {
    GlobalUnlock(dib);
    dibError(path, "couldn't write the bitmap");
    return false;
  }
  // On the output road: a refused path or a failed write leaves the file
  // that was there, and the output file's reason is the last error.
  kyrelplatform::OutputFile file;
  ok = file.open(UnixPath2MsDOSPath(path));
  if (ok) {
    // The last field is where the bits start: 40 + 1024 + 14 = 1078 for 256 colours.
    const BITMAPFILEHEADER fh{kBmpMagic, uint32_t(dibSize + kFileHeaderBytes), 0, 0,
                              uint32_t(kInfoBytes + table + kFileHeaderBytes)};
    ok = file.write(&fh, kFileHeaderBytes) && file.write(h, size_t(dibSize)) && file.commit();
  }
  GlobalUnlock(dib);
  return ok;
}

// ---- Platform bitmaps -------------------------------------------------------------------

int SaveBmpFromDDB(HDC dc, HBITMAP bitmap, const char* path) {
  if (!bitmap || !path) return 0;
  BITMAPINFOHEADER query{};
  query.biSize = kInfoBytes;
  // With no buffer and a depth of 0, GetDIBits only fills in the header, which gives the depth and
  // image size used below.
  if (!GetDIBits(dc, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&query), DIB_RGB_COLORS)) return 0;
  const int bits = query.biBitCount;
  // Depths of 16 and 32 get room for three masks, 40 + 12 = 52 bytes. A depth of 8 gets 40 + 4 *
  // 256 = 1064, and 24 has nothing after the header.
  const uint32_t headerAndTable =
      (bits == 16 || bits == 32) ? kMaskedHeaderBytes : bits == 24 ? kInfoBytes : kInfoBytes + 4 * (1u << bits);
  const uint64_t image = query.biSizeImage;
  if (image == 0 || image > uint64_t(INT_MAX)) return 0;
  auto* info = static_cast<unsigned char*>(Alloc(int(headerAndTable), 1));
  auto* rows = static_cast<unsigned char*>(Alloc(int(image), 1));
  // The second GetDIBits call needs the described format as input and completes info in place, so
  // info is written to the file only after it.
  std::memcpy(info, &query, sizeof query);
  // On the output road: a refused path or a failed write leaves the file
  // that was there, and the output file's reason is the last error.
  kyrelplatform::OutputFile file;
  bool ok = file.open(UnixPath2MsDOSPath(path));
  if (ok) {
    const BITMAPFILEHEADER fh{kBmpMagic, uint32_t(kFileHeaderBytes + headerAndTable + image), 0, 0,
                              kFileHeaderBytes + headerAndTable};
    ok = WriteMapFileHeaderandConvertFromDwordAlignToPacked(file.stream(), &fh);
    // The source may not be selected while its bits are read.
    HBITMAP stand = CreateCompatibleBitmap(dc, query.biWidth, query.biHeight);
    HGDIOBJ previous = SelectObject(dc, stand);
    ok = ok && GetDIBits(dc, bitmap, 0, unsigned(query.biHeight), rows, reinterpret_cast<BITMAPINFO*>(info),
                         DIB_RGB_COLORS) != 0;
    ok = ok && file.write(info, headerAndTable) && file.write(rows, size_t(image));
    // A bitmap cannot be deleted while selected, so the previous one goes back first.
    SelectObject(dc, previous);
    DeleteObject(stand);
    // The file is committed only when the header, the pixel fetch and both writes succeeded;
    // otherwise the comma expression abandons it and yields false.
    ok = ok ? file.commit() : (file.abandon(), false);
  }
  Free(rows);
  Free(info);
  return ok ? 1 : 0;
}

HBITMAP DIBToBitmap(HGLOBAL dib) {
  auto* h = static_cast<const unsigned char*>(GlobalLock(dib));
  if (!h) return nullptr;
  const unsigned char* bits = bitsOf(h, GlobalSize(dib), nullptr);
  HBITMAP bitmap = nullptr;
  if (bits) {
    HDC dc = GetDC(nullptr);
    // The DIB's header serves both as the size of the new bitmap and as the description of the
    // bits. The caller owns the bitmap and deletes it.
    bitmap = CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(h), CBM_INIT, bits,
                            reinterpret_cast<const BITMAPINFO*>(h), DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
  }
  GlobalUnlock(dib);
  return bitmap;
}

HGLOBAL DDBtoDIB(HBITMAP bitmap, int bits, HPALETTE palette) {
  BITMAP bm{};
  if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return nullptr;
  // A depth of 0 asks for the bitmap's own, planes times bits a plane.
  if (bits == 0) bits = bm.bmPlanes * bm.bmBitsPixel;
  BITMAPINFOHEADER h{};
  h.biSize = kInfoBytes;
  h.biWidth = bm.bmWidth;
  h.biHeight = bm.bmHeight;
  h.biPlanes = 1;
  h.biBitCount = uint16_t(bits);
  HDC dc = GetDC(nullptr);
  // The palette is selected before the pixels are fetched, as GetDIBits takes colours from the one
  // in the DC. The previous one is restored before the DC is released.
  HPALETTE previous = palette ? SelectPalette(dc, palette, 0) : nullptr;
  if (palette) RealizePalette(dc);
  const size_t headerAndTable = kInfoBytes + size_t(PaletteSize(&h));
  // The block first holds just the header and table; it grows once the image size is known.
  HGLOBAL block = GlobalAlloc(GHND, headerAndTable);
  bool ok = block != nullptr;
  if (ok) {
    auto* info = static_cast<BITMAPINFO*>(GlobalLock(block));
    info->bmiHeader = h;
    // The call without a buffer asks for the image size; when the platform leaves it at 0, the
    // padded row size is used.
    ok = GetDIBits(dc, bitmap, 0, unsigned(h.biHeight), nullptr, info, DIB_RGB_COLORS) != 0;
    if (ok && info->bmiHeader.biSizeImage == 0)
      info->bmiHeader.biSizeImage = uint32_t(imageBytes(h.biWidth, h.biHeight, bits));
    // The size is read before unlocking, since growing the block may move it and leave info
    // dangling. The block is locked afresh for the second call.
    const size_t image = info->bmiHeader.biSizeImage;
    GlobalUnlock(block);
    ok = ok && GlobalReAlloc(block, headerAndTable + image, GHND) != nullptr;
    if (ok) {
      auto* dib = static_cast<unsigned char*>(GlobalLock(block));
      ok = GetDIBits(dc, bitmap, 0, unsigned(h.biHeight), dib + headerAndTable, reinterpret_cast<BITMAPINFO*>(dib),
                     DIB_RGB_COLORS) != 0;
      GlobalUnlock(block);
    }
  }
  if (palette) SelectPalette(dc, previous, 0);
  ReleaseDC(nullptr, dc);
  // Success returns the block to the caller; a failure at any step after allocation frees it and
  // returns null.
  if (!ok && block) block = GlobalFree(block);
  return block;
}

HBITMAP CopyScreenToBitmap(HWND window, const RECT* rect) {
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return nullptr;
  const int left = rect->left < 0 ? 0 : rect->left;
  const int top = rect->top < 0 ? 0 : rect->top;
  HDC dc = GetDC(window);
  const int screenWidth = GetDeviceCaps(dc, HORZRES), screenHeight = GetDeviceCaps(dc, VERTRES);
  // The width counts from the clipped left edge: on a 1920-pixel screen, -10 to 200 gives 200
  // pixels. A rectangle from 2000 to 2100 gives -80, so nothing is copied and null is returned.
  const int width = (rect->right < screenWidth ? rect->right : screenWidth) - left;
  const int height = (rect->bottom < screenHeight ? rect->bottom : screenHeight) - top;
  HBITMAP bitmap = nullptr;
  if (width > 0 && height > 0) {
    HDC memory = CreateCompatibleDC(dc);
    bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, dc, left, top, SRCCOPY);
    // Deselecting the bitmap before its DC is deleted leaves it free for the caller, who owns it.
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  ReleaseDC(window, dc);
  return bitmap;
}
