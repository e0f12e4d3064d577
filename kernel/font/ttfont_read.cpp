// The TrueType reader: the whole file in memory, the table directory, then
// head, maxp, name, loca, cmap, glyf, hhea, hmtx and kern in that order, and
// the two look-ups the outline code needs (character to glyph, kerning of
// a glyph pair).
//
// All values of the file are big-endian.  A table is a span of the file
// image; nothing is read from a table before the span is known to hold it,
// and a table's offset and length are checked against the file, so a table
// placed anywhere (gaps, reordered, overlapping) reads the same and one
// that runs past the end refuses the font.  Glyph data is bounded by its
// own loca range: a glyph that does not hold together reads without
// contours instead of failing the font.
#include "geokern/ttfont.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "geokern/memory.h"
#include "layer_foundation.h"

namespace {

// The format's range of unitsPerEm.
constexpr uint16_t kMinUnitsPerEm = 16;
constexpr uint16_t kMaxUnitsPerEm = 16384;
// Offset table and one table record.
constexpr uint32_t kOffsetTableBytes = 12;
constexpr uint32_t kTableRecordBytes = 16;
// Bytes of head up to and with indexToLocFormat, of maxp up to numGlyphs,
// of hhea up to numberOfHMetrics.
constexpr uint32_t kHeadBytes = 52;
constexpr uint32_t kMaxpBytes = 6;
constexpr uint32_t kHheaBytes = 36;
constexpr int kNameRecordBytes = 12;
constexpr int kNameIds = 6;
constexpr uint32_t kCmapRecordBytes = 8;
// Format 0 maps the 256 codes from byte 6; format 4's arrays start at 14.
constexpr uint32_t kCmap0Bytes = 6 + 256;
constexpr uint32_t kCmap4HeaderBytes = 14;
constexpr uint32_t kGlyphHeaderBytes = 10;
constexpr uint32_t kKernPairsAt = 18;
constexpr uint32_t kKernPairBytes = 6;
// Coverage bit of a kern subtable holding minimum values, not adjustments.
constexpr uint16_t kKernMinimum = 0x02;
// Simple glyph flag bits.
enum GlyphFlag : uint8_t {
  kFlagOnCurve = 0x01,
  kFlagXShort = 0x02,
  kFlagYShort = 0x04,
  kFlagRepeat = 0x08,
  kFlagXSame = 0x10,  // with kFlagXShort: the byte is positive
  kFlagYSame = 0x20,
};
// A contour's point count and maxp's maxPoints are 16-bit: a glyph whose
// last end index is 65535 (65,536 points) does not hold together.
constexpr int kMaxGlyphPoints = UINT16_MAX;

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return uint32_t(be16(p)) << 16 | be16(p + 2); }

// Bytes [at, at + length) of the file image.  Reads go through the checked
// accessors only after holds() said yes.
struct Span {
  const uint8_t* p = nullptr;
  uint32_t length = 0;
  bool holds(uint64_t at, uint64_t n) const { return at + n <= length; }
  uint16_t u16(uint32_t at) const { return be16(p + at); }
  int16_t i16(uint32_t at) const { return int16_t(u16(at)); }
  uint32_t u32(uint32_t at) const { return be32(p + at); }
  Span sub(uint32_t at, uint32_t n) const { return {p + at, n}; }
};

// Decoded points of one glyph before they are split into contours.
struct RawPoint {
  int32_t x, y;
  uint8_t flag;
};

char* copyNameString(const Span& s, bool wide) {
  const uint32_t n = wide ? s.length / 2 : s.length;
  auto* out = static_cast<char*>(Alloc(int(n) + 1, 1));
  if (!out) return nullptr;
  for (uint32_t i = 0; i < n; ++i) out[i] = char(wide ? s.p[2 * i + 1] : s.p[i]);
  return out;
}

class Reader {
 public:
  Reader(TTFONT* font, const char* path) : f_(font), path_(path) {}

  bool readFile();
  bool readHead();
  bool readMaxp();
  bool readName();
  bool readLoca();
  bool readCmap();
  bool readGlyf();
  bool readHhea();
  bool readHmtx();
  void readKern();

 private:
  bool fail(uint16_t status, const char* why) {
    f_->status = status;
    geokern::setLastError(path_ ? path_ : "font", why);
    return false;
  }
  bool malformed(const char* why) { return fail(kTtfontMalformed, why); }
  bool noMemory() { return fail(kTtfontNoMemory, "not enough memory for the font"); }
  // The table of the tag: false after failing (missing or past the file).
  bool find(const char* tag, Span* out, bool required = true);
  bool readGlyph(const Span& data, TTGLYPH* g, RawPoint* scratch);

  TTFONT* f_;
  const char* path_;
  Span file_;
};

// Closes the file also when an allocation takes the fatal-error path.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool Reader::readFile() {
  const std::unique_ptr<FILE, FileCloser> in(path_ ? std::fopen(path_, "rb") : nullptr);
  if (!in) return fail(kTtfontCannotOpen, "cannot open the font file");
  long size = -1;
  if (std::fseek(in.get(), 0, SEEK_END) == 0) size = std::ftell(in.get());
  std::rewind(in.get());
  if (size < 0) return fail(kTtfontCannotOpen, "cannot read the font file");
  if (size < long(kOffsetTableBytes)) return malformed("file shorter than the offset table");
  if (size > kTtfontMaxFileBytes) return malformed("file larger than the font size limit");
  f_->image = static_cast<uint8_t*>(Alloc(int(size), 1));
  if (!f_->image) return noMemory();
  if (std::fread(f_->image, 1, size_t(size), in.get()) != size_t(size))
    return fail(kTtfontCannotOpen, "cannot read the font file");
  f_->imageSize = uint32_t(size);
  file_ = {f_->image, uint32_t(size)};
  f_->numTables = file_.u16(4);
  if (!file_.holds(kOffsetTableBytes, uint64_t(kTableRecordBytes) * f_->numTables))
    return malformed("table directory past the end of the file");
  return true;
}

bool Reader::find(const char* tag, Span* out, bool required) {
  for (uint32_t i = 0; i < f_->numTables; ++i) {
    const uint32_t at = kOffsetTableBytes + kTableRecordBytes * i;
    if (std::memcmp(file_.p + at, tag, 4) != 0) continue;
    const uint32_t offset = file_.u32(at + 8), length = file_.u32(at + 12);
    if (!file_.holds(offset, length)) {
      char why[64];
      std::snprintf(why, sizeof why, "table '%s' past the end of the file", tag);
      return malformed(why);
    }
    *out = file_.sub(offset, length);
    return true;
  }
  if (!required) {
    *out = {};
    return true;
  }
  char why[64];
  std::snprintf(why, sizeof why, "no '%s' table", tag);
  return fail(kTtfontMissingTable, why);
}

bool Reader::readHead() {
  Span t;
  if (!find("head", &t)) return false;
  if (!t.holds(0, kHeadBytes)) return malformed("head table too short");
  f_->unitsPerEm = t.u16(18);
  f_->xMin = t.i16(36);
  f_->yMin = t.i16(38);
  f_->xMax = t.i16(40);
  f_->yMax = t.i16(42);
  f_->locaFormat = t.i16(50);
  // Outline coordinates are divided by it.
  if (f_->unitsPerEm < kMinUnitsPerEm || f_->unitsPerEm > kMaxUnitsPerEm)
    return malformed("unitsPerEm outside 16 .. 16384");
  return true;
}

bool Reader::readMaxp() {
  Span t;
  if (!find("maxp", &t)) return false;
  if (!t.holds(0, kMaxpBytes)) return malformed("maxp table too short");
  f_->numGlyphs = t.u16(4);
  if (f_->numGlyphs == 0) return malformed("no glyphs");
  return true;
}

bool Reader::readName() {
  Span t;
  if (!find("name", &t)) return false;
  if (!t.holds(0, 6)) return malformed("name table too short");
  const uint16_t count = t.u16(2), storage = t.u16(4);
  if (!t.holds(6, uint64_t(kNameRecordBytes) * count)) return malformed("name records past their table");
  char** slots[kNameIds] = {&f_->notice, &f_->family, &f_->subfamily, &f_->uniqueId, &f_->fullName, &f_->version};
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = 6 + kNameRecordBytes * i;
    const uint16_t id = t.u16(at + 6);
    if (t.u16(at) != f_->platform || t.u16(at + 2) != f_->encoding || t.u16(at + 4) != f_->language ||
        id >= kNameIds)
      continue;
    const uint32_t length = t.u16(at + 8), offset = uint32_t(storage) + t.u16(at + 10);
    if (!t.holds(offset, length)) return malformed("name string past its table");
    char* text = copyNameString(t.sub(offset, length), f_->platform == 3);
    if (!text) return noMemory();
    Free(*slots[id]);
    *slots[id] = text;
  }
  return true;
}

bool Reader::readLoca() {
  Span t;
  if (!find("loca", &t)) return false;
  const uint32_t entries = uint32_t(f_->numGlyphs) + 1, width = f_->locaFormat ? 4 : 2;
  if (!t.holds(0, uint64_t(entries) * width)) return malformed("loca shorter than the glyph count");
  f_->loca = static_cast<int32_t*>(Alloc(int(entries), sizeof(int32_t)));
  if (!f_->loca) return noMemory();
  uint32_t previous = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t v = width == 4 ? t.u32(4 * i) : 2 * uint32_t(t.u16(2 * i));
    // No offset can reach past the file; checking here keeps it an int32.
    if (v < previous || v > f_->imageSize) return malformed("loca offsets decrease");
    f_->loca[i] = int32_t(v);
    previous = v;
  }
  return true;
}

bool Reader::readCmap() {
  Span t;
  if (!find("cmap", &t)) return false;
  if (!t.holds(0, 4)) return malformed("cmap table too short");
  const uint16_t count = t.u16(2);
  if (!t.holds(4, uint64_t(kCmapRecordBytes) * count)) return malformed("cmap records past their table");
  uint32_t offset = 0;
  bool found = false;
  for (uint32_t i = 0; i < count && !found; ++i) {
    const uint32_t at = 4 + kCmapRecordBytes * i;
    found = t.u16(at) == f_->platform && t.u16(at + 2) == f_->encoding;
    offset = t.u32(at + 4);
  }
  if (!found) return fail(kTtfontNoCmapSubtable, "no cmap subtable for the platform and encoding");
  if (!t.holds(offset, 4)) return malformed("cmap subtable past its table");
  const uint16_t format = t.u16(offset), length = t.u16(offset + 2);
  if (format != 0 && format != 4) return fail(kTtfontCmapFormat, "cmap subtable of a format other than 0 and 4");
  if (!t.holds(offset, length)) return malformed("cmap subtable past its table");
  const Span s = t.sub(offset, length);
  if (format == 0 && length < kCmap0Bytes) return malformed("cmap format 0 shorter than its 256 codes");
  if (format == 4 && (length < kCmap4HeaderBytes || !s.holds(16, 4 * uint64_t(s.u16(6)))))
    return malformed("cmap format 4 shorter than its segments");
  f_->cmapFormat = int16_t(format);
  f_->cmap = static_cast<uint8_t*>(Alloc(length, 1));
  if (!f_->cmap) return noMemory();
  std::memcpy(f_->cmap, s.p, length);
  return true;
}

// Decodes one simple glyph into its contours.  A glyph that does not hold
// together keeps its box and gets no contours; false only when memory runs
// out.
bool Reader::readGlyph(const Span& data, TTGLYPH* g, RawPoint* pts) {
  if (!data.holds(0, kGlyphHeaderBytes)) return true;
  const int16_t numContours = data.i16(0);
  g->xMin = data.i16(2);
  g->yMin = data.i16(4);
  g->xMax = data.i16(6);
  g->yMax = data.i16(8);
  // Composite glyphs (negative count) and glyphs with data but no contour
  // are read without contours.
  if (numContours <= 0) return true;
  uint32_t at = kGlyphHeaderBytes;
  if (!data.holds(at, 2 * uint32_t(numContours) + 2)) return true;
  int previous = -1;
  for (int c = 0; c < numContours; ++c) {
    const int end = data.u16(at + 2 * c);
    // Contours of at least one point, so ends increase strictly.
    if (end <= previous) return true;
    previous = end;
  }
  const int numPoints = previous + 1;
  if (numPoints > kMaxGlyphPoints) return true;
  // A point takes at least one byte of flags or coordinates unless it
  // repeats its predecessor; more points than data bytes is a glyph made to
  // exhaust memory.
  if (uint32_t(numPoints) > data.length) return true;
  at += 2 * numContours;
  at += 2 + data.u16(at);  // instructions
  for (int i = 0; i < numPoints;) {
    if (!data.holds(at, 1)) return true;
    const uint8_t flag = data.p[at++];
    int copies = 1;
    if (flag & kFlagRepeat) {
      if (!data.holds(at, 1)) return true;
      copies += data.p[at++];
      if (i + copies > numPoints) return true;
    }
    while (copies-- > 0) pts[i++].flag = flag;
  }
  // x, then y: a short value is one unsigned byte signed by the same bit,
  // otherwise the same bit repeats the previous coordinate.
  for (int axis = 0; axis < 2; ++axis) {
    const uint8_t shortBit = axis ? kFlagYShort : kFlagXShort, sameBit = axis ? kFlagYSame : kFlagXSame;
    int32_t value = 0;
    for (int i = 0; i < numPoints; ++i) {
      const uint8_t flag = pts[i].flag;
      if (flag & shortBit) {
        if (!data.holds(at, 1)) return true;
        const int32_t d = data.p[at++];
        value += (flag & sameBit) ? d : -d;
      } else if (!(flag & sameBit)) {
        if (!data.holds(at, 2)) return true;
        value += data.i16(at);
        at += 2;
      }
      (axis ? pts[i].y : pts[i].x) = value;
    }
  }
  auto* contours = static_cast<TTCONTOUR*>(Alloc(numContours, sizeof(TTCONTOUR)));
  if (!contours) return false;
  g->contours = contours;
  g->numContours = numContours;
  int first = 0;
  for (int c = 0; c < numContours; ++c) {
    const int end = data.u16(kGlyphHeaderBytes + 2 * c);
    TTCONTOUR& k = contours[c];
    k.numPoints = uint16_t(end + 1 - first);
    k.points = static_cast<TTPOINT*>(Alloc(k.numPoints, sizeof(TTPOINT)));
    if (!k.points) return false;
    for (int i = 0; i < k.numPoints; ++i) {
      const RawPoint& p = pts[first + i];
      // A sum of deltas outside 16 bits wraps as the format's arithmetic does.
      k.points[i] = {int16_t(p.x), int16_t(p.y), (p.flag & kFlagOnCurve) ? kTtOnCurve : kTtOffCurve};
    }
    first = end + 1;
  }
  return true;
}

bool Reader::readGlyf() {
  Span t;
  if (!find("glyf", &t)) return false;
  if (uint32_t(f_->loca[f_->numGlyphs]) > t.length) return malformed("loca offsets past the end of glyf");
  f_->glyphs = static_cast<TTGLYPH*>(Alloc(f_->numGlyphs, sizeof(TTGLYPH)));
  if (!f_->glyphs) return noMemory();
  // A glyph has at most as many points as data bytes (readGlyph).
  uint32_t longest = 0;
  for (int i = 0; i < f_->numGlyphs; ++i) longest = std::max(longest, uint32_t(f_->loca[i + 1] - f_->loca[i]));
  auto* scratch = static_cast<RawPoint*>(Alloc(int(std::min<uint32_t>(longest, kMaxGlyphPoints)) + 1, sizeof(RawPoint)));
  if (!scratch) return noMemory();
  bool ok = true;
  for (int i = 0; i < f_->numGlyphs && ok; ++i) {
    const uint32_t from = uint32_t(f_->loca[i]), to = uint32_t(f_->loca[i + 1]);
    ok = readGlyph(t.sub(from, to - from), &f_->glyphs[i], scratch);
  }
  Free(scratch);
  return ok || noMemory();
}

bool Reader::readHhea() {
  Span t;
  if (!find("hhea", &t)) return false;
  if (!t.holds(0, kHheaBytes)) return malformed("hhea table too short");
  f_->ascender = t.i16(4);
  f_->descender = t.i16(6);
  f_->lineGap = t.i16(8);
  f_->numHMetrics = t.u16(34);
  if (f_->numHMetrics == 0 || f_->numHMetrics > f_->numGlyphs)
    return malformed("numberOfHMetrics outside 1 .. the glyph count");
  return true;
}

bool Reader::readHmtx() {
  Span t;
  if (!find("hmtx", &t)) return false;
  const uint32_t full = f_->numHMetrics, rest = uint32_t(f_->numGlyphs) - full;
  if (!t.holds(0, 4 * uint64_t(full) + 2 * uint64_t(rest))) return malformed("hmtx shorter than its metrics");
  for (uint32_t i = 0; i < f_->numGlyphs; ++i) {
    TTGLYPH& g = f_->glyphs[i];
    g.advanceWidth = t.u16(4 * (i < full ? i : full - 1));
    g.leftSideBearing = i < full ? t.i16(4 * i + 2) : t.i16(4 * full + 2 * (i - full));
    g.rightSideBearing = int16_t(g.advanceWidth + g.xMin - g.leftSideBearing - g.xMax);
  }
  return true;
}

// Only version 0 of the table, and only its first subtable: a kern table
// that cannot be used leaves the font without pairs.
void Reader::readKern() {
  Span t;
  if (!find("kern", &t, false)) return;
  if (!t.holds(0, kKernPairsAt) || t.u16(0) != 0 || t.u16(2) == 0) return;
  const uint16_t coverage = t.u16(8);
  if ((coverage >> 8) != 0 || (coverage & kKernMinimum)) return;
  const uint16_t count = t.u16(10);
  if (count == 0 || !t.holds(kKernPairsAt, uint64_t(kKernPairBytes) * count)) return;
  f_->kerning = static_cast<TTKERNPAIR*>(Alloc(count, sizeof(TTKERNPAIR)));
  if (!f_->kerning) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = kKernPairsAt + kKernPairBytes * i;
    f_->kerning[i] = {t.u16(at), t.u16(at + 2), t.i16(at + 4)};
  }
  f_->numKernPairs = count;
}

uint16_t lookupFormat0(const uint8_t* map, uint32_t length, uint16_t code) {
  return 6u + code < length ? map[6 + code] : 0;
}

uint16_t lookupFormat4(const uint8_t* map, uint32_t length, uint16_t code) {
  if (length < kCmap4HeaderBytes) return 0;
  const uint32_t segX2 = be16(map + 6);
  if (16 + 4 * segX2 > length) return 0;
  // The last end code is 0xFFFF in a sound font; the scan stops at the
  // segment count in any case.
  uint32_t seg = 0;
  while (seg < segX2 / 2 && be16(map + 14 + 2 * seg) < code) ++seg;
  if (seg == segX2 / 2) return 0;
  const uint16_t start = be16(map + 16 + segX2 + 2 * seg);
  if (code < start) return 0;
  const uint16_t delta = be16(map + 16 + 2 * segX2 + 2 * seg);
  const uint32_t rangeAt = 16 + 3 * segX2 + 2 * seg;
  const uint16_t range = be16(map + rangeAt);
  if (range == 0) return uint16_t(code + delta);
  const uint32_t at = rangeAt + range + 2 * uint32_t(code - start);
  if (at + 2 > length) return 0;
  const uint16_t v = be16(map + at);
  return v ? uint16_t(v + delta) : 0;
}

}  // namespace

TTFONT* Read_TTFONT(const char* path, int platform, int encoding, int language) {
  auto* f = static_cast<TTFONT*>(Alloc(1, sizeof(TTFONT)));
  if (!f) return nullptr;
  f->platform = uint16_t(platform);
  f->encoding = uint16_t(encoding);
  f->language = uint16_t(language);
  f->status = kTtfontRead;
  Reader r(f, path);
  if (r.readFile() && r.readHead() && r.readMaxp() && r.readName() && r.readLoca() && r.readCmap() && r.readGlyf() &&
      r.readHhea() && r.readHmtx())
    r.readKern();
  Free(f->image);
  f->image = nullptr;
  return f;
}

void Free_TTFONT(TTFONT* f) {
  if (!f) return;
  Free(f->image);
  Free(f->cmap);
  Free(f->loca);
  for (char* s : {f->notice, f->family, f->fullName, f->subfamily, f->uniqueId, f->version}) Free(s);
  Free(f->kerning);
  if (f->glyphs) {
    for (int i = 0; i < f->numGlyphs; ++i) {
      TTGLYPH& g = f->glyphs[i];
      for (int c = 0; c < g.numContours; ++c) Free(g.contours[c].points);
      Free(g.contours);
    }
  }
  Free(f->glyphs);
  Free(f);
}

uint16_t Glyph_Index_TTFONT(TTFONT* f, uint16_t code) {
  if (!f) return 0;
  if (!f->cmap) {
    f->status = kTtfontNoCmap;
    return 0;
  }
  f->status = kTtfontRead;
  const uint32_t length = be16(f->cmap + 2);
  const uint16_t g = f->cmapFormat == 0 ? lookupFormat0(f->cmap, length, code) : lookupFormat4(f->cmap, length, code);
  return g < f->numGlyphs ? g : 0;
}

TTGLYPH* Glyph_TTFONT(TTFONT* f, int code) {
  if (!f || !f->glyphs) return nullptr;
  return &f->glyphs[Glyph_Index_TTFONT(f, uint16_t(code))];
}

int16_t Kerning_TTFONT(TTFONT* f, uint16_t left, uint16_t right) {
  if (!f || !f->kerning) return 0;
  const uint32_t key = uint32_t(left) << 16 | right;
  int lo = 0, hi = f->numKernPairs - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const TTKERNPAIR& p = f->kerning[mid];
    const uint32_t k = uint32_t(p.left) << 16 | p.right;
    if (k == key) return p.value;
    if (k < key)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return 0;
}
