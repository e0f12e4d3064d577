// The scene text buffer and the formatting of its pieces.
#include "write/scene_text.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "write/memory.h"
#include "write/report.h"
#include "write/setlist.h"

SceneText gText;
int gIndent = 0;

namespace {

constexpr int kIntsPerRow = 10;
constexpr int kKnotsPerRow = 5;
// Coordinates as printf's "% g" and knots as its "% 7g" (a field of 7)
// would write them with the fewest digits that read back as the float
// (nine at the most): a point, a colour or a knot comes through the text
// as the caller gave it.
constexpr int kKnotWidth = 7;
// The longest field either writes: a sign or space, nine digits, the point
// and a four-character exponent, with room to spare.
constexpr size_t kFloatField = 18;
// An int of the index rows: a sign or space, ten digits, ", ".
constexpr size_t kIntField = 16;

// Makes sure that at least max(headroom, need) bytes are free, doubling the
// capacity as often as that takes.
bool reserve(size_t need) {
  if (!gText.data || !gText.writable || gText.failed) return false;
  need = std::max(need, kTextHeadroom);
  if (gText.capacity - gText.size >= need) return true;
  size_t capacity = gText.capacity;
  while (capacity - gText.size < need) capacity *= 2;
  char* grown = nullptr;
  if (gText.mapped) {
    grown = static_cast<char*>(SgRemapBlock(gText.data, gText.capacity, capacity));
  } else if (capacity >= kTextMapped) {
    grown = static_cast<char*>(SgMapBlock(capacity));
    if (grown) {
      std::memcpy(grown, gText.data, gText.size + 1);
      SgFree(gText.data);
      gText.mapped = true;
    }
  } else {
    grown = static_cast<char*>(SgRealloc(gText.data, capacity));
  }
  if (!grown) {
    gText.failed = true;
    return ReportError(kErrNoMemory, "WriteText", "Scene text", false);
  }
  gText.data = grown;
  gText.capacity = capacity;
  return true;
}

void vprint(const char* format, va_list args) {
  if (!reserve(kTextHeadroom)) return;
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(gText.data + gText.size, gText.capacity - gText.size, format, args);
  if (n >= 0 && static_cast<size_t>(n) >= gText.capacity - gText.size) {
    if (reserve(static_cast<size_t>(n) + 1)) n = std::vsnprintf(gText.data + gText.size, gText.capacity - gText.size, format, again);
    else n = -1;
  }
  va_end(again);
  if (n > 0) gText.size += static_cast<size_t>(n);
  gText.data[gText.size] = '\0';
}

// Writes v as printf's "% <width>d" would: a space or a minus sign before
// the digits, padded on the left to width.  Returns the characters written.
size_t formatInt(char* out, long v, int width) {
  char digits[24];
  digits[0] = v < 0 ? '-' : ' ';
  const unsigned long magnitude = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  const size_t n = static_cast<size_t>(std::to_chars(digits + 1, digits + sizeof digits, magnitude).ptr - digits);
  size_t at = 0;
  for (size_t pad = n; pad < static_cast<size_t>(width); ++pad) out[at++] = ' ';
  std::memcpy(out + at, digits, n);
  return at + n;
}

// Writes v as printf's "% <width>g" would with the fewest digits that read
// back as v; returns the end.  to_chars of a float without a precision
// gives those digits and follows printf's rules (fixed or exponent form,
// no trailing zeros).
char* formatFloat(char* out, float v, int width) {
  char field[kFloatField + 8];
  field[0] = ' ';
  const std::to_chars_result r = std::to_chars(field + 1, field + sizeof field, v, std::chars_format::general);
  const char* from = field[1] == '-' ? field + 1 : field;
  const size_t n = static_cast<size_t>(r.ptr - from);
  for (size_t pad = n; pad < static_cast<size_t>(width); ++pad) *out++ = ' ';
  std::memcpy(out, from, n);
  return out + n;
}

// The indent's tabs at out; returns the end.
char* putTabs(char* out) {
  for (int i = 0; i < gIndent; ++i) *out++ = '\t';
  return out;
}

// Rows of ten "% <width>d, " values, each row after the indent and ended
// by a line end; values may come in several runs, a row going on across
// them.  finish() ends a last short row when asked.
class IntRows {
 public:
  explicit IntRows(int width) : width_(width) {}

  void add(const int* values, int64_t count) {
    const size_t room = static_cast<size_t>(std::max(gIndent, 0)) + kIntField + 2;
    for (int64_t i = 0; i < count; ++i) {
      if (!reserve(room)) return;
      char* out = gText.data + gText.size;
      if (inRow_ == 0) out = putTabs(out);
      out += formatInt(out, values[i], width_);
      *out++ = ',';
      *out++ = ' ';
      if (++inRow_ == kIntsPerRow) {
        *out++ = '\n';
        inRow_ = 0;
      }
      *out = '\0';
      gText.size = static_cast<size_t>(out - gText.data);
    }
  }

  void finish(bool endLast) {
    if (inRow_ > 0 && endLast) Put("\n", 1);
  }

 private:
  int width_;
  int inRow_ = 0;
};

}  // namespace

bool StartText() {
  FreeText();
  gText.data = static_cast<char*>(SgAlloc(kTextCapacity));
  if (!gText.data) return false;
  gText.capacity = kTextCapacity;
  gText.data[0] = '\0';
  return true;
}

void FreeText() {
  if (gText.mapped) SgUnmapBlock(gText.data, gText.capacity);
  else SgFree(gText.data);
  gText = SceneText{};
}

void Put(const char* text, size_t length) {
  if (!reserve(length + 1)) return;
  std::memcpy(gText.data + gText.size, text, length);
  gText.size += length;
  gText.data[gText.size] = '\0';
}

void Put(const char* text) { Put(text, std::strlen(text)); }

void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void PutIndent() {
  if (gIndent <= 0 || !reserve(static_cast<size_t>(gIndent) + 1)) return;
  std::memset(gText.data + gText.size, '\t', static_cast<size_t>(gIndent));
  gText.size += static_cast<size_t>(gIndent);
  gText.data[gText.size] = '\0';
}

void OpenNode(const char* name, char brace) {
  PutIndent();
  Put(name);
  const char tail[] = {' ', brace, '\n'};
  Put(tail, sizeof tail);
  ++gIndent;
}

void CloseNode(char brace) {
  --gIndent;
  PutIndent();
  const char tail[] = {brace, '\n'};
  Put(tail, sizeof tail);
}

void FieldLine(const char* format, ...) {
  PutIndent();
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
  Put("\n", 1);
}

void FieldNode(const char* name, const char* field) {
  OpenNode(name);
  PutIndent();
  Put(field);
  Put("\n", 1);
  CloseNode();
}

void FloatRows(ArrayList* list, int width) {
  const size_t row = static_cast<size_t>(std::max(gIndent, 0)) + static_cast<size_t>(width) * kFloatField + 2;
  ForEachSet(list, [&](const unsigned char* item, int64_t count) {
    for (int64_t i = 0; i < count; ++i, item += list->itemSize) {
      if (!reserve(row + 1)) return;
      float v[4];
      std::memcpy(v, item, static_cast<size_t>(width) * sizeof(float));
      char* out = putTabs(gText.data + gText.size);
      for (int k = 0; k < width; ++k) {
        *out++ = ' ';
        out = formatFloat(out, v[k], 0);
      }
      *out++ = ',';
      *out++ = '\n';
      *out = '\0';
      gText.size = static_cast<size_t>(out - gText.data);
    }
  });
}

void FloatList(const char* name, ArrayList* list, int width) {
  OpenNode(name, '[');
  FloatRows(list, width);
  CloseNode(']');
}

void IndexList(const char* name, ArrayList* list) {
  OpenNode(name, '[');
  IntRows rows(4);
  ForEachSet(list, [&](const unsigned char* items, int64_t count) {
    rows.add(reinterpret_cast<const int*>(items), count);
  });
  rows.finish(false);
  CloseNode(']');
}

void PolygonSizeList(const char* name, ArrayList* list) {
  OpenNode(name, '[');
  int* counts = nullptr;
  const int64_t polygons = GetGlobalList(list, 0, &counts, nullptr);
  IntRows rows(3);
  rows.add(counts, polygons);
  rows.finish(true);
  CloseNode(']');
}

void KnotList(const char* name, ArrayList* list, int64_t set) {
  OpenNode(name, '[');
  void** sets = nullptr;
  int* counts = nullptr;
  if (list && set < CountArraySets(list) && GetGlobalList(list, 1, &counts, &sets)) {
    const float* knots = static_cast<const float*>(sets[set]);
    const int count = counts[set];
    for (int i = 0; i < count; ++i) {
      if (i % kKnotsPerRow == 0) PutIndent();
      char field[kFloatField + 2];
      char* end = formatFloat(field, knots[i], kKnotWidth);
      *end++ = ',';
      *end++ = ' ';
      Put(field, static_cast<size_t>(end - field));
      if (i % kKnotsPerRow == kKnotsPerRow - 1 || i == count - 1) Put("\n", 1);
    }
  }
  CloseNode(']');
}

TextScope::TextScope() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  saved_ = c ? uselocale(c) : nullptr;
}

TextScope::~TextScope() {
  if (saved_) uselocale(static_cast<locale_t>(saved_));
}
