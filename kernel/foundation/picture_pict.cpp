// The PICT writer (version 2, one direct-bits opcode, rows packed channel by
// channel) and its PackBits encoder; all values big-endian.
#include <cassert>
#include <cstring>

#include "geokern/picture.h"
#include "picture_internal.h"

namespace geokern::picture {

namespace {

constexpr int kPictMaxWidth = 4095;   // 4 x width must fit the 14-bit row bytes
constexpr int kPictMaxHeight = 32767;  // rectangles are signed 16-bit
constexpr int kPictFileHeader = 512;
constexpr unsigned kOpVersion = 0x0011;
constexpr unsigned kVersion2 = 0x02FF;
constexpr unsigned kOpHeader = 0x0C00;
constexpr unsigned kOpClip = 0x0001;
constexpr unsigned kClipRegionSize = 10;
constexpr unsigned kOpDirectBitsRect = 0x009A;
constexpr uint32_t kDirectBaseAddress = 0x000000FF;
constexpr unsigned kPixMapFlag = 0x8000;
constexpr unsigned kPackChannels = 4;
constexpr uint32_t kResolution72 = 0x00480000;  // 72.0 as 16.16 fixed point
constexpr unsigned kDirectPixelType = 16;
constexpr unsigned kPixelSize = 32;
constexpr unsigned kComponents = 3;
constexpr unsigned kComponentSize = 8;
constexpr int kPixMapReservedLongs = 3;
constexpr unsigned kCopyMode = 0;
constexpr unsigned kOpEnd = 0x00FF;

void putRect(PICSPOOL* s) {
  putBE16(s, 0);
  putBE16(s, 0);
  putBE16(s, unsigned(s->height));
  putBE16(s, unsigned(s->width));
}

}  // namespace

const char* pictSizeError(int width, int height) {
  // Readers take rows of fewer than 8 bytes for unpacked ones.
  if (width < 2) return "PICT width of 1 pixel: rows under 8 bytes are not packed";
  if (width > kPictMaxWidth) return "PICT width of more than 4095 pixels";
  if (height > kPictMaxHeight) return "PICT height of more than 32767 pixels";
  return nullptr;
}

void pictBegin(PICSPOOL* s) {
  s->rowBytes = 4 * s->width;
  putZeros(s, kPictFileHeader);
  putBE16(s, 0);
  putRect(s);
  putBE16(s, kOpVersion);
  putBE16(s, kVersion2);
  putBE16(s, kOpHeader);
  putBE32(s, 0xFFFFFFFFu);
  for (int i = 0; i < 5; ++i) putBE32(s, 0);
  putBE16(s, kOpClip);
  putBE16(s, kClipRegionSize);
  putRect(s);
  const int16_t whole[4] = {0, 0, int16_t(s->height), int16_t(s->width)};
  unsigned char block[kPictDirectBitsHeaderSize];
  PictDirectBitsHeader(s->width, s->height, whole, whole, block);
  putBytes(s, block, sizeof block);
}

void pictRow(PICSPOOL* s, const unsigned char* row) {
  const int length = PackPICTRow(row, s->width, s->channels[0], s->packed);
  putBytes(s, s->packed, length);
}

void pictClose(PICSPOOL* s) {
  if (position(s) % 2) putByte(s, 0);
  putBE16(s, kOpEnd);
}

}  // namespace geokern::picture

namespace {

unsigned char* be16(unsigned char* out, unsigned value) {
  out[0] = uint8_t(value >> 8);
  out[1] = uint8_t(value);
  return out + 2;
}

unsigned char* be32(unsigned char* out, uint32_t value) { return be16(be16(out, value >> 16), value & 0xFFFF); }

unsigned char* rect(unsigned char* out, const int16_t r[4]) {
  for (int i = 0; i < 4; ++i) out = be16(out, uint16_t(r[i]));
  return out;
}

}  // namespace

void PictDirectBitsHeader(int width, int height, const int16_t source[4], const int16_t destination[4],
                          unsigned char out[kPictDirectBitsHeaderSize]) {
  using namespace geokern::picture;
  const int16_t bounds[4] = {0, 0, int16_t(height), int16_t(width)};
  unsigned char* p = be16(out, kOpDirectBitsRect);
  p = be32(p, kDirectBaseAddress);
  p = be16(p, unsigned(4 * width) | kPixMapFlag);
  p = rect(p, bounds);
  p = be16(p, 0);
  p = be16(p, kPackChannels);
  p = be32(p, 0);
  p = be32(p, kResolution72);
  p = be32(p, kResolution72);
  p = be16(p, kDirectPixelType);
  p = be16(p, kPixelSize);
  p = be16(p, kComponents);
  p = be16(p, kComponentSize);
  for (int i = 0; i < kPixMapReservedLongs; ++i) p = be32(p, 0);
  p = rect(p, source);
  p = rect(p, destination);
  p = be16(p, kCopyMode);
  assert(p == out + kPictDirectBitsHeaderSize);
}

namespace {

// Literal packets and runs hold at most this many bytes.
constexpr int kPackMax = 127;

struct Packer {
  // A literal part of up to kPackMax - 1 bytes may precede a run of up to
  // kPackMax: the pending bytes never exceed 2 x kPackMax.
  unsigned char pending[2 * kPackMax];
  int length = 0;
  int rep = 0;  // times the last pending byte repeats (run length - 1)
  unsigned char* out;

  void flush() {
    const int literal = rep > 0 ? length - rep - 1 : length;
    if (literal > 0) {
      *out++ = uint8_t(literal - 1);
      std::memcpy(out, pending, size_t(literal));
      out += literal;
    }
    if (rep > 0) {
      *out++ = uint8_t(-rep);
      *out++ = pending[length - 1];
    }
    length = rep = 0;
  }

  void add(unsigned char b) {
    if (length > 0 && b == pending[length - 1])
      ++rep;
    else if (rep < 2)
      rep = 0;  // a run of two stays literal
    else
      flush();
    pending[length++] = b;
    if (rep == kPackMax - 1 || length - rep == kPackMax) flush();
  }
};

}  // namespace

int PackPICTRow(const unsigned char* rgb, int width, unsigned char* planes, unsigned char* out) {
  assert(width > 0);
  for (int c = 0; c < kPictPlanes; ++c)
    for (int x = 0; x < width; ++x) planes[c * width + x] = rgb[3 * x + c];
  // The count goes in front once the packed length is known.
  const int countBytes = 4 * width > kPictShortCountRowBytes ? 2 : 1;
  unsigned char* end = out + countBytes;
  for (int c = 0; c < kPictPlanes; ++c) {
    unsigned char* in = planes + c * width;
    myPackBits(&in, &end, width);
  }
  const int length = int(end - out) - countBytes;
  assert(length <= kPictPlanes * (width + width / kPackMax + 2));
  if (countBytes == 2) out[0] = uint8_t(length >> 8);
  out[countBytes - 1] = uint8_t(length);
  return int(end - out);
}

void myPackBits(unsigned char** src, unsigned char** dst, int count) {
  Packer p;
  p.out = *dst;
  const unsigned char* in = *src;
  for (int i = 0; i < count; ++i) p.add(in[i]);
  p.flush();
  *src += count > 0 ? count : 0;
  *dst = p.out;
}
