// Text and linear-search helpers.
#include "geokern/strutil.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "geokern/memory.h"

namespace {

// A text stays readable through the next three FDCTypeToString calls; the fourth takes its buffer
// again. Stamp2ClassNameStr relies on this to hand out two texts at once.
constexpr int kCodeBuffers = 4;
// Four characters and the NUL, rounded up.
constexpr int kCodeBufferBytes = 8;
char gCodeText[kCodeBuffers][kCodeBufferBytes];
int gNextCodeText = 0;

// Lives for the process, untracked so that no tool's clean-up can free it.
char* gStripped = nullptr;
size_t gStrippedCapacity = 0;

// Single bytes of the older platform's character set and their plain form.
struct ByteMapping {
  unsigned char from;
  char to;
};
constexpr ByteMapping kOldPlatformBytes[] = {
    {'|', '\n'}, {0x88, 'a'}, {0x8E, 'e'}, {0x8F, 'e'}, {0x90, 'e'},
    {0x94, 'i'}, {0x99, 'o'}, {0x9D, 'u'}, {0x9E, 'u'},
};

}  // namespace

// max counts characters without the NUL, so dst needs room for max + 1 bytes. src is read no
// further than max bytes and may overlap dst; with max 0 or less, dst becomes empty.
char* strcpymax(char* dst, const char* src, int max) {
  const size_t n = max > 0 ? strnlen(src, size_t(max)) : 0;
  std::memmove(dst, src, n);
  dst[n] = '\0';
  return dst;
}

// The argument list must end with a null pointer. A null s starts a new text. Realloc may move the
// block, so the caller must go on with the returned pointer.
char* strcatvar(char* s, ...) {
  size_t length = s ? std::strlen(s) : 0;
  va_list texts;
  va_start(texts, s);
  try {
    while (const char* text = va_arg(texts, const char*)) {
      const size_t add = std::strlen(text);
      const size_t bytes = length + add + 1;
      // A total too large for int goes in as -1 instead of a wrapped count.
      s = static_cast<char*>(Realloc(s, bytes > INT_MAX ? -1 : int(bytes)));
      std::memcpy(s + length, text, add + 1);
      length += add;
    }
  } catch (...) {
    va_end(texts);
    throw;
  }
  va_end(texts);
  return s;
}

char* dumpstr(const char* s) {
  if (!s) return nullptr;
  const size_t bytes = std::strlen(s) + 1;
  char* copy = static_cast<char*>(Alloc(1, bytes > INT_MAX ? -1 : int(bytes)));
  std::memcpy(copy, s, bytes);
  return copy;
}

char* strlower(char* dst, const char* src) {
  if (dst != src) std::memmove(dst, src, std::strlen(src) + 1);
  // tolower is undefined for negative values, hence the unsigned step.
  for (char* c = dst; *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
  return dst;
}

const char* FDCTypeToString(uint32_t code) {
  char* text = gCodeText[gNextCodeText];
  gNextCodeText = (gNextCodeText + 1) % kCodeBuffers;
  int n = 0;
  // High byte first; zero bytes are left out, so 0x00414200 gives "AB".
  for (int shift = 24; shift >= 0; shift -= 8)
    if (const char c = char((code >> shift) & 0xFF)) text[n++] = c;
  text[n] = '\0';
  return text;
}

const char* StripMenuAccelerator(const char* text) {
  if (!text) text = "";
  const size_t needed = std::strlen(text) + 1;
  // Dropping characters never lengthens a text, so the source length is room enough. The buffer
  // only grows, and the next call overwrites the result.
  if (needed > gStrippedCapacity) {
    gStripped = static_cast<char*>(ReallocSafe(gStripped, needed > INT_MAX ? -1 : int(needed)));
    gStrippedCapacity = needed;
  }
  char* out = gStripped;
  for (const char* c = text; *c; ++c)
    if (*c != '&') *out++ = *c;
  *out = '\0';
  return gStripped;
}

void TranslateMacHyph(char* text) {
  if (!text) return;
  for (unsigned char* c = reinterpret_cast<unsigned char*>(text); *c; ++c)
    for (const ByteMapping& m : kOldPlatformBytes)
      if (*c == m.from) {
        *c = static_cast<unsigned char>(m.to);
        break;
      }
}

// match gets the key first, then the element; stride is in bytes.
int Exist(void* key, void* base, int count, int stride, bool (*match)(void*, void*)) {
  for (int i = 0; i < count; ++i)
    if (match(key, static_cast<char*>(base) + ptrdiff_t(i) * stride)) return i;
  return -1;
}

int IntExist(int key, const int* values, int count) {
  for (int i = 0; i < count; ++i)
    if (values[i] == key) return i;
  return -1;
}

int DoubleExist(double x, const double* values, int count, double tolerance) {
  for (int i = 0; i < count; ++i) {
    // Equal values first: infinities of one sign would otherwise subtract
    // to an invalid operation.  The quiet comparison lets NaN match.
    if (values[i] == x || !std::isgreaterequal(std::fabs(values[i] - x), tolerance)) return i;
  }
  return -1;
}
