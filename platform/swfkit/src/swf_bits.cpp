/*
 * Encodes numbers, bit fields, rectangles and tags by appending them to a byte string. The wider
 * byte fields are built from putU8, low byte first, while BitWriter packs bits from the top of
 * each byte and needs align before byte-level data follows.
 */
#include "swf_bits.h"

#include <algorithm>

namespace swfkit {

namespace {

// A tag header's low six bits hold a short length; all six set announce
// the long form.
constexpr unsigned kShortLengthMask = 0x3F;
constexpr int kTagCodeShift = 6;
// A RECT's bit count is a five-bit field.
constexpr int kRectCountBits = 5;

}  // namespace

void putU8(std::string& out, unsigned value) { out.push_back(char(value & 0xFF)); }

void putU16(std::string& out, unsigned value) {
  putU8(out, value);
  putU8(out, value >> 8);
}

void putU32(std::string& out, uint32_t value) {
  putU16(out, value & 0xFFFF);
  putU16(out, value >> 16);
}

int signedBits(int64_t value) {
  // The complement lets negative values use their full range: 7 and -8 both need 3 bits plus the
  // sign, so 4.
  const uint64_t magnitude = value < 0 ? uint64_t(~value) : uint64_t(value);
  return unsignedBits(magnitude) + 1;
}

int unsignedBits(uint64_t value) {
  int bits = 0;
  for (; value; value >>= 1) ++bits;
  return bits;
}

void BitWriter::putBits(uint64_t value, int bits) {
  // Only the low bits are taken, which is how putSigned stores a negative number in two's
  // complement.
  for (int i = bits - 1; i >= 0; --i) {
    pending_ = (pending_ << 1) | unsigned((value >> i) & 1);
    if (++used_ == 8) {
      out_.push_back(char(pending_));
      pending_ = 0;
      used_ = 0;
    }
  }
}

void BitWriter::align() {
  if (used_) putBits(0, 8 - used_);
}

void putRect(std::string& out, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  // One width serves all four values, so the largest decides: 0, 12800, 0, 9600 take 15 bits each,
  // 65 with the count, padded to 9 bytes.
  const int bits = std::max({signedBits(xmin), signedBits(xmax), signedBits(ymin), signedBits(ymax)});
  BitWriter w(out);
  w.putBits(unsigned(bits), kRectCountBits);
  for (int32_t v : {xmin, xmax, ymin, ymax}) w.putSigned(v, bits);
  w.align();
}

void putTag(std::string& out, TagCode code, const std::string& body) {
  const unsigned head = unsigned(code) << kTagCodeShift;
  if (body.size() < kLongTagLength) {
    // A DoAction body of 2 bytes gives 12 * 64 + 2 = 0x0302. Length 63 cannot be short, since it
    // marks the long form.
    putU16(out, head | unsigned(body.size()));
  } else {
    putU16(out, head | kShortLengthMask);
    putU32(out, uint32_t(body.size()));
  }
  out += body;
}

}  // namespace swfkit
