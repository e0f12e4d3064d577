// Writes the hostile fonts of data/invalid/ and the fuzz seeds from the
// builder, so that both can be made again when the builder changes:
//   ttfont_write_files <invalid dir> <seed dir>
#include <cstdio>
#include <string>
#include <vector>

#include "font_builder.h"

using namespace fonttest;

namespace {

// Overwrites four bytes in place, high byte first; the caller keeps at + 4 within the buffer.
void setBe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Index of the tag's record in an assembled font's directory.
size_t recordOf(const std::vector<Table>& tables, const std::string& tag) {
  // The result is a byte position, not a record number: table 2 gives 12 + 32 = 44. An absent tag
  // gives 0, where no record can start.
  for (size_t i = 0; i < tables.size(); ++i)
    if (tables[i].tag == tag) return 12 + 16 * i;
  return 0;
}

Bytes bytesOf(const std::vector<Table>& tables) { return assemble(tables).bytes; }
Bytes bytesOf(const FontSpec& spec) { return bytesOf(spec.tables()); }

// The glyph is replaced before the tables are built, so the offsets fit the new data and the
// damage stays inside A.
FontSpec withA(const Bytes& data) {
  FontSpec f = lettersFont();
  f.glyphs[kA].data = data;
  return f;
}

}  // namespace

// Returns 2 for wrong arguments, 1 at the first file that can't be written, and 0 when all are
// written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <invalid dir> <seed dir>\n", argv[0]);
    return 2;
  }
  const std::string invalid = std::string(argv[1]) + "/", seeds = std::string(argv[2]) + "/";
  const FontSpec letters = lettersFont();
  const std::vector<Table> tables = letters.tables();
  std::vector<std::pair<std::string, Bytes>> out;

  Bytes b = bytesOf(tables);
  // Byte 12 of a record is the table's length. A length above the whole file's size runs past the
  // end from any offset.
  setBe32(b, recordOf(tables, "glyf") + 12, uint32_t(b.size()) + 100);
  out.push_back({"table_past_end.ttf", b});
  b = bytesOf(tables);
  // The table count: 65,535 records would need a directory of 1,048,572 bytes.
  b.put16(4, 0xFFFF);
  out.push_back({"directory_past_end.ttf", b});
  {
    std::vector<Table> t = tables;
    Bytes& loca = tableOf(t, "loca");
    setBe32(loca, 12, 2);  // entry 3 below entry 2
    out.push_back({"loca_decreasing.ttf", bytesOf(t)});
    t = tables;
    // The offset table has one entry more than there are glyphs; the last one is the end of the
    // last glyph, here 4 bytes past glyf.
    setBe32(tableOf(t, "loca"), 4 * kLetterGlyphs, uint32_t(tableOf(t, "glyf").size()) + 4);
    out.push_back({"loca_past_glyf.ttf", bytesOf(t)});
  }
  Bytes a = letters.glyphs[kA].data;
  // The end indices follow the 10-byte glyph header. A's two contours of three points normally end
  // at 2 and 5.
  a.put16(10, 5), a.put16(12, 2);
  out.push_back({"end_indices_decreasing.ttf", bytesOf(withA(a))});
  a = letters.glyphs[kA].data;
  a.put16(12, 60000);
  out.push_back({"end_index_past_data.ttf", bytesOf(withA(a))});
  a = letters.glyphs[kA].data;
  // Flags start at byte 16, after two end indices and the instruction length. 0x09 is on-curve
  // plus repeat, so this one flag claims 11 points.
  a[16] = 0x09, a[17] = 10;  // the first flag repeated 10 times in a glyph of 6 points
  out.push_back({"flag_repeat_past_points.ttf", bytesOf(withA(a))});
  a = letters.glyphs[kA].data;
  // End indices and flags stay whole, so the shortage shows only once the coordinates are read.
  a.resize(a.size() - 4);
  out.push_back({"coordinates_past_glyph.ttf", bytesOf(withA(a))});
  {
    FontSpec f = lettersFont();
    // Without the closing 0xFFFF segment a search must stop at the segment count, as no end code
    // is sure to catch every character.
    f.cmaps = {{3, 1, cmapFormat4({{32, 32, kSpace - 32}, {65, 65, kA - 65}})}};
    out.push_back({"cmap4_without_last_segment.ttf", bytesOf(f)});
    Bytes sub = cmapFormat4({{65, 65, kA - 65}, {0xFFFF, 0xFFFF, 1}});
    // This field is twice the segment count: 0x7FFE claims 16,383 segments, or 131,080 bytes with
    // the header.
    sub.put16(6, 0x7FFE);
    f.cmaps = {{3, 1, sub}};
    out.push_back({"cmap4_segments_past_subtable.ttf", bytesOf(f)});
  }
  {
    std::vector<Table> t = tables;
    Bytes& cmap = tableOf(t, "cmap");
    // The first map record's offset now leaves two bytes, enough for a format number but not for
    // the length after it.
    setBe32(cmap, 8, uint32_t(cmap.size()) - 2);
    out.push_back({"cmap_subtable_past_table.ttf", bytesOf(t)});
  }
  {
    FontSpec f = lettersFont();
    f.numHMetrics = kLetterGlyphs + 1;
    out.push_back({"hmetrics_too_many.ttf", bytesOf(f)});
    // With no metrics at all there is no last advance for the glyphs to repeat.
    f.numHMetrics = 0;
    out.push_back({"hmetrics_zero.ttf", bytesOf(f)});
    std::vector<Table> t = tables;
    // Ten bytes hold two and a half 4-byte metrics.
    tableOf(t, "hmtx").resize(10);
    out.push_back({"hmtx_short.ttf", bytesOf(t)});
    t = tables;
    // 65,535 pairs of 6 bytes would take 393,210 bytes.
    tableOf(t, "kern").put16(10, 0xFFFF);
    out.push_back({"kern_huge_pair_count.ttf", bytesOf(t)});
    t = tables;
    tableOf(t, "maxp").put16(4, 0);
    out.push_back({"zero_glyphs.ttf", bytesOf(t)});
    t = tables;
    // Outline coordinates are divided by this value, so a font with 0 has to be refused.
    tableOf(t, "head").put16(18, 0);
    out.push_back({"units_per_em_zero.ttf", bytesOf(t)});
    t = tables;
    tableOf(t, "name").put16(6 + 12 * 1 + 10, 0xFFF0);  // the Windows family string
    out.push_back({"name_string_past_table.ttf", bytesOf(t)});
    t = tables;
    // 32,767 records of 12 bytes reach far beyond the table.
    tableOf(t, "name").put16(2, 0x7FFF);
    out.push_back({"name_records_past_table.ttf", bytesOf(t)});
  }
  const Assembled whole = assemble(tables);
  auto cut = [&](size_t n) { return Bytes(std::vector<uint8_t>(whole.bytes.begin(), whole.bytes.begin() + n)); };
  // The header and half of the first record.
  out.push_back({"truncated_in_directory.ttf", cut(20)});
  // Dividing by 16 turns the byte position back into the table's number, since the 12 header bytes
  // are dropped: 44 / 16 = 2.
  const size_t glyfAt = whole.offsets[recordOf(tables, "glyf") / 16];
  out.push_back({"truncated_in_glyf.ttf", cut(glyfAt + 30)});
  out.push_back({"truncated_in_kern.ttf", cut(whole.bytes.size() - 3)});
  for (const auto& [name, bytes] : out)
    if (!writeFile(invalid + name, bytes)) return 1;

  // Seeds: the small fonts of the tests.
  std::vector<std::pair<std::string, Bytes>> seed;
  seed.push_back({"letters.ttf", bytesOf(letters)});
  FontSpec f = lettersFont();
  // One seed combines the short offsets, the absent kern table and the repeated advance.
  f.locaFormat = 0;
  f.withKern = false;
  f.numHMetrics = 2;
  seed.push_back({"letters_short_loca.ttf", bytesOf(f)});
  f = lettersFont();
  // The first contour has no on-curve point and the second mixes both kinds; the map goes through
  // the glyph id array.
  f.glyphs[kV] = simpleGlyph({{{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}},
                              {{0, 0, true}, {100, 0, false}, {100, 100, true}, {0, 100, true}}});
  f.cmaps = {{3, 1, cmapFormat4({{97, 99, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {kV, 0, kA})}};
  seed.push_back({"letters_off_curve.ttf", bytesOf(f)});
  for (const auto& [name, bytes] : seed)
    if (!writeFile(seeds + name, bytes)) return 1;
  return 0;
}
