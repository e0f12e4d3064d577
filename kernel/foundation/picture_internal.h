// Output helpers and per-format hooks shared by the image writers.
#pragma once

#include <cstdint>

#include "geokern/picture.h"

namespace geokern::picture {

// Each helper writes at the current position and marks the writer failed
// on a short write; later writes still go on so that the file's layout
// stays whole, and close reports the failure.
void putBytes(PICSPOOL* s, const void* data, int64_t size);
void putByte(PICSPOOL* s, unsigned value);
void putLE16(PICSPOOL* s, unsigned value);
void putLE32(PICSPOOL* s, uint32_t value);
// Big-endian values go through the kernel's shared byte-swap buffer.
void putBE16(PICSPOOL* s, unsigned value);
void putBE32(PICSPOOL* s, uint32_t value);
void putZeros(PICSPOOL* s, int64_t count);
void seekTo(PICSPOOL* s, int64_t offset);
int64_t position(PICSPOOL* s);

// Largest file offset the 32-bit BMP and TIFF fields can hold.
constexpr int64_t kMaxFile32 = int64_t(0xFFFFFFFF);

// Formats: the header at begin (null text when the size fits, else why it
// does not), each row, and the trailer at close.
const char* pictSizeError(int width, int height);
void pictBegin(PICSPOOL* s);
void pictRow(PICSPOOL* s, const unsigned char* row);
void pictClose(PICSPOOL* s);

const char* tiffSizeError(int width, int height);
void tiffBegin(PICSPOOL* s);
void tiffRow(PICSPOOL* s, const unsigned char* row);

}  // namespace geokern::picture
