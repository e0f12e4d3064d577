// The element encodings of record blocks: a writer that puts words, floats
// and padded strings into room reserved beforehand, and one bounded reader
// that checks the bytes left before every read.  Both layouts of the
// library (material side and scene side) are built on these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kyrelrender/stream.h"
#include "records/token.h"

namespace rt {

// Puts elements at the stream's position.  Callers reserve their bytes with
// rt_stream_grow first; a put beyond the reservation is a broken invariant.
class Writer {
 public:
  explicit Writer(rt_stream* stream) : s_(stream) {}
  void version(int v);
  void word(int32_t v);
  void real(float v);
  void floats(const float* v, int n);
  void zeros(int n);
  // n 32-bit elements (floats or integers) in little-endian order: one block
  // copy on a little-endian machine.
  void raw(const void* elements, int n);
  // The padded string of the text in a field of fieldSize bytes.
  void string(const char* field, size_t fieldSize);

 private:
  uint8_t* room(int n);
  rt_stream* s_;
};

// Bytes of the padded string of text held in a field of fieldSize bytes,
// length word included.
int paddedStringBytes(const char* field, size_t fieldSize);

// Reads elements at the stream's position, each only when its bytes are
// left.  The first failure writes "<what>: <reason>" into the context's
// message and every later read fails too.
class Reader {
 public:
  Reader(rt_stream* stream, rt_context* context, const char* what) : s_(stream), context_(context), what_(what) {}
  // The version word; a different one fails with the message formatted
  // with its number.
  bool version(int expected, const char* unknownMessage);
  bool word(int32_t* v);
  bool real(float* v);
  bool floats(float* v, int n);
  bool skip(int n);
  // n 32-bit little-endian elements; the caller has checked that they are left.
  bool raw(void* elements, int n);
  // A padded string into a field of fieldSize bytes (empty for L = 0).
  bool string(char* field, size_t fieldSize);
  // A word n that counts elements of elementBytes each, refused when
  // negative, above limit or when the elements and the `after` bytes that
  // must follow them pass the bytes left.
  bool count(int32_t* n, int limit, int elementBytes, int after);
  // Fails with "<what>: <reason>" (the first failure's message stays).
  bool refuse(const char* reason);
  bool ok() const { return ok_; }
  rt_context* context() const { return context_; }
  int left() const { return s_->capacity - s_->position; }

 private:
  const uint8_t* take(int n);
  bool fail(const char* format, int a, int b);
  rt_stream* s_;
  rt_context* context_;
  const char* what_;
  bool ok_ = true;
};

// A reading stream over the caller's bytes.
inline rt_stream readingStream(const uint8_t* bytes, int size) {
  return rt_stream{const_cast<uint8_t*>(bytes), 0, bytes && size > 0 ? size : 0};
}

// Hands a finished writing stream's block to the caller: on success
// (result >= 0) *bytes and *size (the position rounded up to 4); otherwise
// the block is freed, *bytes is null, *size 0 and the result -1.
int handOver(rt_stream* stream, int result, uint8_t** bytes, int* size);

using ReadFn = int (*)(void* record, const uint8_t* bytes, int size);
using WriteFn = int (*)(void* record, uint8_t** bytes, int* size);

// The data token of a record with a block form.  Set (bytes, size): the
// read, failing the call when it fails (the reason stays in the message).
// Get (uint8_t** bytes, int* size): the write; with a null size pointer the
// held block is freed and *bytes nulled.
Handled streamToken(void* record, bool get, Args& args, ReadFn read, WriteFn write);

// streamToken over a record's own read and write operations.
template <class R, int (*Read)(R*, const uint8_t*, int), int (*Write)(R*, uint8_t**, int*)>
Handled recordToken(R* record, bool get, Args& args) {
  return streamToken(
      record, get, args,
      [](void* r, const uint8_t* bytes, int size) { return Read(static_cast<R*>(r), bytes, size); },
      [](void* r, uint8_t** bytes, int* size) { return Write(static_cast<R*>(r), bytes, size); });
}

}  // namespace rt
