// The stream object, the element encodings and the data-token protocol of
// record blocks.  Values travel as their 32 bits (std::bit_cast), never
// through float arithmetic, and pad bytes are zero so that equal records
// give equal blocks.
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <utility>

#include "records/stream_io.h"

namespace {

constexpr int kWordBytes = 4;
constexpr int kVersionBytes = 2;
// The largest multiple of 4 in an int32, 2147483644. A capacity grown from zero stays a multiple
// of 4 within it, so a position rounded up to 4 still fits an int.
constexpr int64_t kMaxCapacity = INT32_MAX & ~int64_t(kWordBytes - 1);

int64_t roundUp4(int64_t n) { return (n + kWordBytes - 1) & ~int64_t(kWordBytes - 1); }

void putBigEndian(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v >> 24);
  at[1] = uint8_t(v >> 16);
  at[2] = uint8_t(v >> 8);
  at[3] = uint8_t(v);
}

uint32_t getBigEndian(const uint8_t* at) {
  return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

}  // namespace

// A capacity of 0 gives a stream with no block yet; rt_stream_grow must supply one before the
// first put. If the initial block cannot be had the stream is released too, so null leaves nothing
// to free.
rt_stream* rt_stream_new(int capacity) {
  if (capacity < 0) return nullptr;
  auto* s = static_cast<rt_stream*>(rt_calloc(1, sizeof(rt_stream)));
  if (s && capacity > 0 && rt_stream_grow(s, capacity) != 0) {
    rt_free(s);
    return nullptr;
  }
  return s;
}

// Adds to the whole present capacity, not to the part in use; a negative request counts as 0. The
// sum is made in 64 bits so that it can be tested before narrowing. On -1 the stream's fields are
// unchanged.
int rt_stream_grow(rt_stream* stream, int bytes) {
  const int64_t add = roundUp4(bytes < 0 ? 0 : bytes);
  const int64_t capacity = int64_t(stream->capacity) + add;
  if (capacity > kMaxCapacity) return -1;
  if (add == 0) return 0;
  auto* data = static_cast<uint8_t*>(rt_realloc(stream->data, size_t(capacity)));
  if (!data) return -1;
  // Only the new tail is cleared. handOver can round the size up over bytes no put has touched,
  // and those must be zero.
  std::memset(data + stream->capacity, 0, size_t(add));
  stream->data = data;
  stream->capacity = int32_t(capacity);
  return 0;
}

void rt_stream_free(rt_stream** stream) {
  if (!stream || !*stream) return;
  rt_free((*stream)->data);
  rt_free(*stream);
  *stream = nullptr;
}

namespace rt {

// Every put claims its bytes here, and the position moves only when they fit. Where assert is
// compiled out, a put that does not fit gets null and writes nothing.
uint8_t* Writer::room(int n) {
  const bool fits = s_->data && int64_t(s_->position) + n <= s_->capacity;
  assert(fits && "a writer puts more than it reserved");
  if (!fits) return nullptr;
  uint8_t* at = s_->data + s_->position;
  s_->position += n;
  return at;
}

void Writer::version(int v) {
  if (uint8_t* at = room(kVersionBytes)) {
    at[0] = uint8_t(v >> 8);
    at[1] = uint8_t(v);
  }
}

void Writer::word(int32_t v) {
  if (uint8_t* at = room(kWordBytes)) putBigEndian(at, uint32_t(v));
}

void Writer::real(float v) { word(std::bit_cast<int32_t>(v)); }

void Writer::floats(const float* v, int n) {
  for (int i = 0; i < n; ++i) real(v[i]);
}

void Writer::zeros(int n) {
  if (uint8_t* at = room(n)) std::memset(at, 0, size_t(n));
}

namespace {

// Reverses the bytes of each 32-bit element on a big-endian machine; the
// format's raw arrays are little-endian.
void toLittleEndian(uint8_t* at, int n) {
  if constexpr (std::endian::native == std::endian::big)
    for (int i = 0; i < n; ++i, at += kWordBytes) {
      std::swap(at[0], at[3]);
      std::swap(at[1], at[2]);
    }
  else
    (void)at, (void)n;
}

}  // namespace

void Writer::raw(const void* elements, int n) {
  const int64_t bytes = int64_t(n) * kWordBytes;
  if (uint8_t* at = bytes > 0 ? room(int(bytes)) : nullptr) {
    std::memcpy(at, elements, size_t(bytes));
    toLittleEndian(at, n);
  }
}

// The NUL is counted before rounding: "abc" takes 4 + 4 = 8 bytes, "abcd" 4 + 8 = 12, and an empty
// text only its length word, 4.
int paddedStringBytes(const char* field, size_t fieldSize) {
  const size_t length = strnlen(field, fieldSize - 1);
  return kWordBytes + (length ? int(roundUp4(int64_t(length) + 1)) : 0);
}

void Writer::string(const char* field, size_t fieldSize) {
  const size_t length = strnlen(field, fieldSize - 1);
  const int padded = paddedStringBytes(field, fieldSize) - kWordBytes;
  word(padded);
  if (uint8_t* at = padded ? room(padded) : nullptr) {
    std::memcpy(at, field, length);
    std::memset(at + length, 0, size_t(padded) - length);
  }
}

// Writes the message only while ok_ still holds, so the first cause survives the failures that
// follow from it. The constant false lets a caller return the call itself.
bool Reader::fail(const char* format, int a, int b) {
  if (ok_) {
    char reason[RT_MESSAGE_SIZE / 2];
    std::snprintf(reason, sizeof reason, format, a, b);
    rt_set_message(context_, "%s: %s\n", what_, reason);
  }
  ok_ = false;
  return false;
}

bool Reader::refuse(const char* reason) {
  if (ok_) rt_set_message(context_, "%s: %s\n", what_, reason);
  ok_ = false;
  return false;
}

// The position moves only on success. With capacity 10 and position 8, a take of 4 finds 2 bytes
// left and reports 2 short.
const uint8_t* Reader::take(int n) {
  if (!ok_) return nullptr;
  if (n > left()) {
    fail("the block ends at byte %d, inside a record (%d bytes short)", s_->capacity, n - left());
    return nullptr;
  }
  const uint8_t* at = s_->data + s_->position;
  s_->position += n;
  return at;
}

bool Reader::version(int expected, const char* unknownMessage) {
  const uint8_t* at = take(kVersionBytes);
  if (!at) return false;
  const int v = at[0] << 8 | at[1];
  if (v == expected) return true;
  // Written without fail, so the text has no what_ prefix; ok_ is therefore cleared here, which
  // stops later reads.
  rt_set_message(context_, unknownMessage, v);
  ok_ = false;
  return false;
}

bool Reader::word(int32_t* v) {
  const uint8_t* at = take(kWordBytes);
  if (at) *v = int32_t(getBigEndian(at));
  return at != nullptr;
}

bool Reader::real(float* v) {
  int32_t bits = 0;
  if (!word(&bits)) return false;
  *v = std::bit_cast<float>(bits);
  return true;
}

bool Reader::floats(float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!real(v + i)) return false;
  return true;
}

bool Reader::skip(int n) { return take(n) != nullptr; }

bool Reader::raw(void* elements, int n) {
  // In 32 bits 1073741824 elements would wrap to 0 bytes and pass the check; the 64-bit product is
  // refused.
  const int64_t bytes = int64_t(n) * kWordBytes;
  if (n < 0 || bytes > left()) return fail("%d elements pass the %d bytes left", n, left());
  const uint8_t* at = take(int(bytes));
  if (!at) return false;
  std::memcpy(elements, at, size_t(bytes));
  toLittleEndian(static_cast<uint8_t*>(elements), n);
  return true;
}

bool Reader::string(char* field, size_t fieldSize) {
  int32_t padded = 0;
  if (!word(&padded)) return false;
  if (padded < 0 || padded % kWordBytes != 0)
    return fail("a string length of %d is not a multiple of %d", padded, kWordBytes);
  if (size_t(padded) > fieldSize)
    return fail("a string of %d bytes does not fit its field of %d", padded, int(fieldSize));
  const uint8_t* at = take(padded);
  if (!at) return false;
  const size_t length = strnlen(reinterpret_cast<const char*>(at), size_t(padded));
  // Without the test on padded, the valid empty string would count as unterminated, since both
  // lengths are 0.
  if (padded && length == size_t(padded)) return fail("a string of %d bytes has no end (field of %d)", padded, int(fieldSize));
  std::memcpy(field, at, length);
  field[length] = '\0';
  return true;
}

// The word is stored before it is checked, so *n is usable only when this returns true. Three
// elements of 12 bytes with 8 bytes after them need 3 * 12 + 8 = 44 left.
bool Reader::count(int32_t* n, int limit, int elementBytes, int after) {
  if (!word(n)) return false;
  if (*n < 0 || *n > limit) return fail("a count of %d is outside 0 to %d", *n, limit);
  if (int64_t(*n) * elementBytes + after > left()) return fail("a count of %d passes the %d bytes left", *n, left());
  return true;
}

// On success the caller owns the block; the stream object itself is not freed either way. Position
// 10 gives size 12, bytes 10 and 11 being zero since rt_stream_grow.
int handOver(rt_stream* stream, int result, uint8_t** bytes, int* size) {
  if (result < 0) {
    rt_free(stream->data);
    *bytes = nullptr;
    *size = 0;
    return -1;
  }
  *bytes = stream->data;
  *size = int(roundUp4(stream->position));
  return result;
}

Handled streamToken(void* record, bool get, Args& args, ReadFn read, WriteFn write) {
  if (!get) {
    // Separate statements fix the order in which the two values leave the argument list; inside
    // one call's arguments that order would be unspecified.
    const auto* bytes = static_cast<const uint8_t*>(args.pointer());
    const int size = args.integer();
    return read(record, bytes, size) < 0 ? Handled::Failed : Handled::Done;
  }
  auto** bytes = static_cast<uint8_t**>(args.pointer());
  auto* size = static_cast<int*>(args.pointer());
  if (!bytes) return Handled::Failed;
  if (!size) {
    rt_free(*bytes);
    *bytes = nullptr;
    return Handled::Done;
  }
  return write(record, bytes, size) < 0 ? Handled::Failed : Handled::Done;
}

}  // namespace rt
