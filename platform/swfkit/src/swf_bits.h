// The SWF encoding's building blocks: little-endian fields, bit fields
// written from the most significant bit, rectangles and tag headers.
#pragma once

#include <cstdint>
#include <string>

namespace swfkit {

// Tag codes of the records the writer makes.
enum TagCode : int {
  kTagEnd = 0,
  kTagShowFrame = 1,
  kTagSetBackgroundColor = 9,
  kTagDoAction = 12,
  kTagPlaceObject2 = 26,
  kTagDefineShape3 = 32,
};

// A tag whose body is this long or longer takes the long header (a
// 32-bit length after the code).
constexpr size_t kLongTagLength = 63;

void putU8(std::string& out, unsigned value);
void putU16(std::string& out, unsigned value);
void putU32(std::string& out, uint32_t value);

// Bits of a signed field that holds value (at least 1).
int signedBits(int64_t value);
// Bits of an unsigned field that holds value (0 for 0).
int unsignedBits(uint64_t value);

// Bit fields appended to a byte string, most significant bit first; a
// partial byte is kept until align or the next byte-level write.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  void putBits(uint64_t value, int bits);
  void putSigned(int64_t value, int bits) { putBits(uint64_t(value), bits); }
  // Pads the partial byte with zeros.
  void align();

 private:
  std::string& out_;
  unsigned pending_ = 0;
  int used_ = 0;
};

// A RECT record: the coordinates' common bit count, then xmin, xmax, ymin,
// ymax; byte-aligned at the end.
void putRect(std::string& out, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);

// A whole tag: its header (short, or long from kLongTagLength bytes) and
// body.
void putTag(std::string& out, TagCode code, const std::string& body);

}  // namespace swfkit
