// Small TrueType fonts built byte by byte for the reader and outline tests,
// the hostile-font files and the fuzz seeds: glyphs from contours, cmap
// subtables of formats 0, 4 and 6, name records, a kern table, assembled
// with the tables back to back after the directory (or as a test lays
// them out).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fonttest {

struct Bytes : std::vector<uint8_t> {
  Bytes& u8(int v) {
    push_back(uint8_t(v));
    return *this;
  }
  Bytes& u16(int v) { return u8(v >> 8).u8(v); }
  Bytes& u32(uint32_t v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
  Bytes& add(const std::vector<uint8_t>& b) {
    insert(end(), b.begin(), b.end());
    return *this;
  }
  void put16(size_t at, int v) {
    (*this)[at] = uint8_t(v >> 8);
    (*this)[at + 1] = uint8_t(v);
  }
};

struct Pt {
  int x, y;
  bool on;
};
using Contour = std::vector<Pt>;

struct Glyph {
  Bytes data;  // the glyf bytes, empty for a glyph without outline
  int advance = 1000;
  int lsb = 0;
};

// A simple glyph with 16-bit coordinate deltas (flags 0x00 / 0x01).
inline Glyph simpleGlyph(const std::vector<Contour>& contours, int advance = 1000) {
  Glyph g;
  g.advance = advance;
  int xMin = 0x7FFF, yMin = 0x7FFF, xMax = -0x8000, yMax = -0x8000, n = 0;
  for (const Contour& c : contours)
    for (const Pt& p : c) {
      xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
      yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
    }
  g.lsb = xMin;
  g.data.u16(int(contours.size())).u16(xMin).u16(yMin).u16(xMax).u16(yMax);
  for (const Contour& c : contours) g.data.u16((n += int(c.size())) - 1);
  g.data.u16(0);  // no instructions
  for (const Contour& c : contours)
    for (const Pt& p : c) g.data.u8(p.on ? 1 : 0);
  for (int axis = 0; axis < 2; ++axis) {
    int last = 0;
    for (const Contour& c : contours)
      for (const Pt& p : c) {
        const int v = axis ? p.y : p.x;
        g.data.u16(v - last);
        last = v;
      }
  }
  return g;
}

// A composite glyph of one component (glyph index component, no offset).
inline Glyph compositeGlyph(int component, int advance = 1000) {
  Glyph g;
  g.advance = advance;
  g.data.u16(0xFFFF).u16(0).u16(0).u16(100).u16(100);
  g.data.u16(0x0002).u16(component).u8(0).u8(0);  // ARGS_ARE_XY_VALUES, byte offsets
  return g;
}

inline Glyph emptyGlyph(int advance = 1000) {
  Glyph g;
  g.advance = advance;
  return g;
}

struct Segment {
  int start, end, delta, rangeOffset = 0;
};

// Format 4 over the segments as given (the caller ends them with 0xFFFF),
// followed by the glyph id array.
inline Bytes cmapFormat4(const std::vector<Segment>& segs, const std::vector<int>& glyphIds = {}) {
  const int n = int(segs.size());
  Bytes b;
  b.u16(4).u16(16 + 8 * n + 2 * int(glyphIds.size())).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
  for (const Segment& s : segs) b.u16(s.end);
  b.u16(0);
  for (const Segment& s : segs) b.u16(s.start);
  for (const Segment& s : segs) b.u16(s.delta);
  for (const Segment& s : segs) b.u16(s.rangeOffset);
  for (int g : glyphIds) b.u16(g);
  return b;
}

// Format 0: code c maps to glyphs[c] (0 past the list).
inline Bytes cmapFormat0(const std::vector<int>& glyphs) {
  Bytes b;
  b.u16(0).u16(6 + 256).u16(0);
  for (int c = 0; c < 256; ++c) b.u8(c < int(glyphs.size()) ? glyphs[c] : 0);
  return b;
}

inline Bytes cmapFormat6(int first, const std::vector<int>& glyphs) {
  Bytes b;
  b.u16(6).u16(10 + 2 * int(glyphs.size())).u16(0).u16(first).u16(int(glyphs.size()));
  for (int g : glyphs) b.u16(g);
  return b;
}

struct CmapEntry {
  int platform, encoding;
  Bytes subtable;
};

struct Name {
  int platform, encoding, language, id;
  std::string bytes;
};

struct Kern {
  int left, right, value;
};

struct Table {
  std::string tag;
  Bytes data;
};

// The parts of a font; tables() lays them out as TrueType tables.
struct FontSpec {
  int unitsPerEm = 2048;
  int locaFormat = 1;
  int numHMetrics = -1;  // -1: one per glyph
  std::vector<Glyph> glyphs;
  std::vector<CmapEntry> cmaps;
  std::vector<Name> names;
  bool withKern = false;
  int kernCoverage = 0x0001;
  std::vector<Kern> kerning;

  std::vector<Table> tables() const {
    const int numGlyphs = int(glyphs.size());
    std::vector<Table> t;
    Bytes head;
    head.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0).u16(unitsPerEm);
    head.u32(0).u32(0).u32(0).u32(0);  // created, modified
    head.u16(-100).u16(-200).u16(1900).u16(1800).u16(0).u16(8).u16(2).u16(locaFormat).u16(0);
    t.push_back({"head", head});
    Bytes hhea;
    hhea.u32(0x00010000).u16(1600).u16(-400).u16(90).u16(2000).u16(0).u16(0).u16(2000);
    hhea.u16(1).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0);
    hhea.u16(numHMetrics < 0 ? numGlyphs : numHMetrics);
    t.push_back({"hhea", hhea});
    Bytes maxp;
    maxp.u32(0x00005000).u16(numGlyphs);
    t.push_back({"maxp", maxp});
    Bytes glyf, loca;
    for (int i = 0; i <= numGlyphs; ++i) {
      locaFormat ? loca.u32(uint32_t(glyf.size())) : loca.u16(int(glyf.size() / 2));
      if (i < numGlyphs) {
        glyf.add(glyphs[i].data);
        if (glyf.size() % 2) glyf.u8(0);
      }
    }
    t.push_back({"loca", loca});
    t.push_back({"glyf", glyf});
    Bytes hmtx;
    const int full = numHMetrics < 0 ? numGlyphs : numHMetrics;
    for (int i = 0; i < numGlyphs; ++i) {
      if (i < full) hmtx.u16(glyphs[i].advance);
      hmtx.u16(glyphs[i].lsb);
    }
    t.push_back({"hmtx", hmtx});
    Bytes cmap;
    cmap.u16(0).u16(int(cmaps.size()));
    uint32_t at = 4 + 8 * uint32_t(cmaps.size());
    for (const CmapEntry& c : cmaps) {
      cmap.u16(c.platform).u16(c.encoding).u32(at);
      at += uint32_t(c.subtable.size());
    }
    for (const CmapEntry& c : cmaps) cmap.add(c.subtable);
    t.push_back({"cmap", cmap});
    Bytes name;
    name.u16(0).u16(int(names.size())).u16(6 + 12 * int(names.size()));
    int offset = 0;
    for (const Name& n : names) {
      name.u16(n.platform).u16(n.encoding).u16(n.language).u16(n.id).u16(int(n.bytes.size())).u16(offset);
      offset += int(n.bytes.size());
    }
    for (const Name& n : names) name.insert(name.end(), n.bytes.begin(), n.bytes.end());
    t.push_back({"name", name});
    if (withKern) {
      Bytes kern;
      kern.u16(0).u16(1).u16(0).u16(14 + 6 * int(kerning.size())).u16(kernCoverage);
      kern.u16(int(kerning.size())).u16(0).u16(0).u16(0);
      for (const Kern& k : kerning) kern.u16(k.left).u16(k.right).u16(k.value);
      t.push_back({"kern", kern});
    }
    return t;
  }
};

// The offset table, the directory and the tables back to back (each padded
// to 4 bytes); offsetOf(i) of the result is where table i starts.
struct Assembled {
  Bytes bytes;
  std::vector<uint32_t> offsets;
};
inline Assembled assemble(const std::vector<Table>& tables) {
  Assembled a;
  const int n = int(tables.size());
  a.bytes.u32(0x00010000).u16(n).u16(0).u16(0).u16(0);
  uint32_t at = 12 + 16 * uint32_t(n);
  for (const Table& t : tables) {
    a.bytes.insert(a.bytes.end(), t.tag.begin(), t.tag.end());
    a.bytes.u32(0).u32(at).u32(uint32_t(t.data.size()));
    a.offsets.push_back(at);
    at += (uint32_t(t.data.size()) + 3) & ~3u;
  }
  for (const Table& t : tables) {
    a.bytes.add(t.data);
    while (a.bytes.size() % 4) a.bytes.u8(0);
  }
  return a;
}

inline std::vector<Table> without(std::vector<Table> tables, const std::string& tag) {
  tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const Table& t) { return t.tag == tag; }),
               tables.end());
  return tables;
}

inline Bytes& tableOf(std::vector<Table>& tables, const std::string& tag) {
  for (Table& t : tables)
    if (t.tag == tag) return t.data;
  static Bytes none;
  return none;
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A font's bytes in a temporary file for the scope.
class TempFont {
 public:
  explicit TempFont(const std::vector<uint8_t>& bytes) {
    char path[] = "/tmp/kyrel_ttfont_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    path_ = path;
    if (!writeFile(path_, bytes)) std::abort();
  }
  ~TempFont() { unlink(path_.c_str()); }
  TempFont(const TempFont&) = delete;
  TempFont& operator=(const TempFont&) = delete;
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// Glyph indices of the letters font.
enum LetterGlyph { kNotdef, kSpace, kA, kV, kEacute, kComposite, kLetterGlyphs };

// A 2048-unit font of .notdef (a square), space, A, V, é and a composite
// of A, mapped for Windows Unicode (3, 1) by format 4 and for Macintosh
// Roman (1, 0) by format 0, with English names for both and A-V kerned by
// -80.
inline FontSpec lettersFont() {
  FontSpec f;
  const Contour square{{0, 0, true}, {1000, 0, true}, {1000, 1000, true}, {0, 1000, true}};
  f.glyphs = {simpleGlyph({square}, 1100),
              emptyGlyph(500),
              simpleGlyph({{{0, 0, true}, {600, 1400, true}, {1200, 0, true}},
                           {{400, 400, true}, {800, 400, true}, {600, 900, true}}},
                          1300),
              simpleGlyph({{{0, 1400, true}, {600, 0, true}, {1200, 1400, true}}}, 1250),
              simpleGlyph({{{100, 0, true}, {500, 0, false}, {500, 500, true}, {100, 500, false}}}, 900),
              compositeGlyph(kA, 1300)};
  f.cmaps = {{3, 1, cmapFormat4({{32, 32, kSpace - 32}, {65, 65, kA - 65}, {86, 86, kV - 86},
                                 {0xC0, 0xC0, kComposite - 0xC0}, {0xE9, 0xE9, kEacute - 0xE9}, {0xFFFF, 0xFFFF, 1}})},
             {1, 0, [] {
                std::vector<int> map(256, 0);
                map[32] = kSpace, map['A'] = kA, map['V'] = kV, map[0x8E] = kEacute;
                return cmapFormat0(map);
              }()}};
  f.names = {{1, 0, 0, 1, "Letters"},
             {3, 1, 0x409, 1, std::string("\0L\0e\0t\0t\0e\0r\0s", 14)},
             {3, 1, 0x409, 4, std::string("\0T\0e\0s\0t", 8)}};
  f.withKern = true;
  f.kerning = {{kA, kV, -80}, {kV, kA, -60}};
  return f;
}

}  // namespace fonttest
