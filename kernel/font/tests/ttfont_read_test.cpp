// The TrueType reader on small fonts built byte by byte: the metrics, names,
// glyphs, maps and pairs it reads, the format's corner cases, fonts laid out
// with gaps and out of order, and the hostile files of data/invalid/.
#include <dirent.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font_fixture.h"
#include "geokern/memory.h"
#include "geokern/ttfont.h"
#include "testkit.h"

namespace {

using namespace fonttest;

// The contours' points are joined in file order and the contour boundaries are lost, so callers
// can compare points or count them but not tell where a contour ends. A glyph without contours
// gives an empty vector.
std::vector<TTPOINT> pointsOf(const TTGLYPH& g) {
  std::vector<TTPOINT> out;
  for (int c = 0; c < g.numContours; ++c)
    out.insert(out.end(), g.contours[c].points, g.contours[c].points + g.contours[c].numPoints);
  return out;
}

// The baseline for the cases below, which mostly change one thing in this same font and so rely on
// these values.
TEST(TtfontRead, LettersFontReadsWhole) {
  FontPtr f = readSpec(lettersFont());
  ASSERT_EQ(f->status, kTtfontRead) << eventerror;
  EXPECT_EQ(f->image, nullptr);
  EXPECT_EQ(f->numGlyphs, kLetterGlyphs);
  EXPECT_EQ(f->unitsPerEm, 2048);
  EXPECT_EQ(f->xMin, -100);
  EXPECT_EQ(f->yMin, -200);
  EXPECT_EQ(f->xMax, 1900);
  EXPECT_EQ(f->yMax, 1800);
  EXPECT_EQ(f->ascender, 1600);
  EXPECT_EQ(f->descender, -400);
  EXPECT_EQ(f->lineGap, 90);
  EXPECT_EQ(f->cmapFormat, 4);
  ASSERT_NE(f->family, nullptr);
  EXPECT_STREQ(f->family, "Letters");
  EXPECT_EQ(f->notice, nullptr);
  EXPECT_EQ(Glyph_Index_TTFONT(f.get(), 'A'), kA);
  // A code the map doesn't cover gives glyph 0 and not an error, so a caller can index the glyph
  // array with the result.
  EXPECT_EQ(Glyph_Index_TTFONT(f.get(), 'B'), 0);
  EXPECT_EQ(Glyph_TTFONT(f.get(), 'V'), &f->glyphs[kV]);
  // A kerning pair is ordered: A before V and V before A are separate entries with separate
  // values. A pair that isn't listed gives 0.
  EXPECT_EQ(Kerning_TTFONT(f.get(), kA, kV), -80);
  EXPECT_EQ(Kerning_TTFONT(f.get(), kV, kA), -60);
  EXPECT_EQ(Kerning_TTFONT(f.get(), kA, kA), 0);
  const TTGLYPH& a = f->glyphs[kA];
  ASSERT_EQ(a.numContours, 2);
  EXPECT_EQ(a.contours[0].numPoints, 3);
  EXPECT_EQ(a.contours[1].numPoints, 3);
  // The file stores each point as a step from the one before, and the steps run on across
  // contours. The second contour's points come out right only if the position is carried over from
  // the last point of the first.
  const TTPOINT apex = a.contours[0].points[1], inner = a.contours[1].points[2];
  EXPECT_EQ(apex.x, 600);
  EXPECT_EQ(apex.y, 1400);
  EXPECT_EQ(inner.x, 600);
  EXPECT_EQ(inner.y, 900);
  EXPECT_EQ(a.advanceWidth, 1300);
  // The right bearing is advance + xMin - left bearing - xMax, here 1300 + 0 - 0 - 1200 = 100.
  EXPECT_EQ(a.rightSideBearing, 1300 + 0 - 0 - 1200);
  const TTGLYPH& e = f->glyphs[kEacute];
  ASSERT_EQ(e.numContours, 1);
  EXPECT_EQ(e.contours[0].points[1].kind, kTtOffCurve);
  EXPECT_EQ(e.contours[0].points[2].kind, kTtOnCurve);
}

// A glyph of one contour from raw flag and coordinate bytes.
Glyph rawGlyph(int lastPoint, const Bytes& flagsAndCoords) {
  // The six numbers are the contour count, the box (0, 0) to (100, 200) and the end index; the
  // next one is an instruction length of 0. lastPoint is an index, so a glyph of n points passes n
  // - 1, and the flags must cover exactly that many points, counting repeats.
  Glyph g;
  g.data.u16(1).u16(0).u16(0).u16(100).u16(200).u16(lastPoint).u16(0).add(flagsAndCoords);
  return g;
}

// The glyph under test takes V's place, so A and the rest of the font still read normally around
// it.
FontSpec withGlyph(const Glyph& g) {
  FontSpec f = lettersFont();
  f.glyphs[kV] = g;
  return f;
}

// The edge cases of the format, each a font built for it.
// n on-curve points in rows of 100.
Contour longContour(int n) {
  // Neighbouring points always differ, by 1 in x or by (-99, 1) at the end of a row, and the
  // coordinates stay small: point 65534 is (34, 655).
  Contour c;
  for (int i = 0; i < n; ++i) c.push_back({i % 100, i / 100, true});
  return c;
}

TEST(TtfontRead, FormatCorners) {
  const struct Case {
    // Each font comes from a function, so it is built only when its case runs. A case whose font
    // is refused has a null check, since only its status matters.
    const char* name;
    std::function<FontSpec()> build;
    int platform, encoding;
    int status;
    std::function<void(TTFONT*)> check;
  } cases[] = {
      {"no kern table", [] { auto f = lettersFont(); f.withKern = false; return f; }, 3, 1, kTtfontRead,
       [](TTFONT* f) {
         EXPECT_EQ(f->numKernPairs, 0);
         EXPECT_EQ(Kerning_TTFONT(f, kA, kV), 0);
       }},
      {"only a format-6 cmap", [] { auto f = lettersFont(); f.cmaps = {{3, 1, cmapFormat6(65, {kA})}}; return f; }, 3,
       1, kTtfontCmapFormat, nullptr},
      {"no subtable for the selectors", lettersFont, 3, 10, kTtfontNoCmapSubtable, nullptr},
      {"format 0 for Macintosh Roman", lettersFont, 1, 0, kTtfontRead,
       [](TTFONT* f) {
         // Format 0 is one array of 256 glyph bytes, so code 256 is the first one past it and must
         // give 0 without a read. Codes here are Macintosh Roman, where 0x8E is é.
         EXPECT_EQ(f->cmapFormat, 0);
         EXPECT_EQ(Glyph_Index_TTFONT(f, 'A'), kA);
         EXPECT_EQ(Glyph_Index_TTFONT(f, 0x8E), kEacute);
         EXPECT_EQ(Glyph_Index_TTFONT(f, 256), 0);
       }},
      {"flags 0x31 and 0x39 take no coordinate bytes",
       [] { return withGlyph(rawGlyph(4, Bytes().u8(0x01).u8(0x31).u8(0x39).u8(2).u16(100).u16(200))); }, 3, 1,
       kTtfontRead,
       [](TTFONT* f) {
         // End index 4 means five points. Flag 0x01 takes the 16-bit steps 100 and 200; 0x31 says
         // that x and y are unchanged; 0x39 is the same with the repeat bit, and its count of 2
         // makes it stand for three points. That is 1 + 1 + 3 = 5, all at (100, 200).
         const std::vector<TTPOINT> pts = pointsOf(f->glyphs[kV]);
         ASSERT_EQ(pts.size(), 5u);
         for (const TTPOINT& p : pts) {
           EXPECT_EQ(p.x, 100);
           EXPECT_EQ(p.y, 200);
           EXPECT_EQ(p.kind, kTtOnCurve);
         }
       }},
      {"short coordinates signed by their flag",
       [] { return withGlyph(rawGlyph(1, Bytes().u8(0x37).u8(0x03).u8(10).u8(20).u8(30).u16(0))); }, 3, 1, kTtfontRead,
       [](TTFONT* f) {
         // In 0x37 both coordinates are single bytes with their positive bits set, giving (10,
         // 30). In 0x03 only x is a single byte, and without the positive bit it is subtracted: 10
         // - 20 = -10. Its y is a 16-bit step of 0, so y stays 30.
         const std::vector<TTPOINT> pts = pointsOf(f->glyphs[kV]);
         ASSERT_EQ(pts.size(), 2u);
         EXPECT_EQ(pts[0].x, 10);
         EXPECT_EQ(pts[0].y, 30);
         EXPECT_EQ(pts[1].x, -10);
         EXPECT_EQ(pts[1].y, 30);
       }},
      {"16-bit loca: the value 10 is byte 20 of glyf",
       [] {
         // The short form stores half of each offset, so glyphs must start on even bytes; that is
         // why the odd length needs padding.
         FontSpec f = lettersFont();
         f.locaFormat = 0;
         f.glyphs[0] = simpleGlyph({{{5, 7, true}}});  // 19 bytes, padded to 20
         return f;
       },
       3, 1, kTtfontRead,
       [](TTFONT* f) {
         EXPECT_EQ(f->locaFormat, 0);
         // The table keeps byte offsets whichever form the file uses: the stored 10 is already
         // doubled here.
         EXPECT_EQ(f->loca[1], 20);
         EXPECT_EQ(f->glyphs[1].numContours, 0);
         EXPECT_EQ(f->glyphs[kA].numContours, 2);
         // A lies further on in glyf, so its points are right only if the later offsets were
         // doubled too.
         EXPECT_EQ(f->glyphs[kA].contours[0].points[1].y, 1400);
       }},
      {"composite and space glyphs have no contours", lettersFont, 3, 1, kTtfontRead,
       [](TTFONT* f) {
         // A composite is marked in the file by a negative contour count. It comes out with 0
         // contours, yet its box is kept, so a count of 0 doesn't mean that the header was empty.
         EXPECT_EQ(f->glyphs[kSpace].numContours, 0);
         EXPECT_EQ(f->glyphs[kComposite].numContours, 0);
         EXPECT_EQ(f->glyphs[kComposite].xMax, 100);
         EXPECT_EQ(Glyph_TTFONT(f, ' ')->advanceWidth, 500);
       }},
      {"a glyph with data but no contour reads empty",
       [] { Glyph g; g.data.u16(0).u16(0).u16(0).u16(10).u16(10).u16(0); return withGlyph(g); }, 3, 1, kTtfontRead,
       [](TTFONT* f) { EXPECT_EQ(f->glyphs[kV].numContours, 0); }},
      // The last end index 65535 gives 65,536 points: more than a contour's
      // 16-bit count holds.
      {"a contour of 65,535 points reads whole", [] { return withGlyph(simpleGlyph({longContour(65535)})); }, 3, 1,
       kTtfontRead,
       [](TTFONT* f) {
         ASSERT_EQ(f->glyphs[kV].numContours, 1);
         EXPECT_EQ(f->glyphs[kV].contours[0].numPoints, 65535);
         // The last x is the sum of all the steps before it, 65534 % 100 = 34, so a step lost on
         // the way would most likely show here.
         EXPECT_EQ(f->glyphs[kV].contours[0].points[65534].x, 65534 % 100);
       }},
      {"a contour of 65,536 points reads empty", [] { return withGlyph(simpleGlyph({longContour(65536)})); }, 3, 1,
       kTtfontRead, [](TTFONT* f) { EXPECT_EQ(f->glyphs[kV].numContours, 0); }},
      {"fewer horizontal metrics than glyphs",
       [] { auto f = lettersFont(); f.numHMetrics = 2; f.glyphs[kA].lsb = -7; return f; }, 3, 1, kTtfontRead,
       [](TTFONT* f) {
         // Only glyphs 0 and 1 have an advance of their own; the others repeat the last one, 500.
         // Left bearings are still stored per glyph, which is why A keeps its -7.
         EXPECT_EQ(f->numHMetrics, 2);
         for (int g = 2; g < kLetterGlyphs; ++g) EXPECT_EQ(f->glyphs[g].advanceWidth, 500) << g;
         EXPECT_EQ(f->glyphs[kA].leftSideBearing, -7);
         // With the repeated advance and the negative left bearing this is 500 + 0 + 7 - 1200 =
         // -693.
         EXPECT_EQ(f->glyphs[kA].rightSideBearing, 500 + 0 + 7 - 1200);
       }},
      {"a platform-3 name of 8 bytes has 4 characters", lettersFont, 3, 1, kTtfontRead,
       [](TTFONT* f) {
         // Platform 3 stores names as big-endian UTF-16, two bytes per character, so taking the
         // byte length as the character count would read twice too far.
         ASSERT_NE(f->fullName, nullptr);
         EXPECT_STREQ(f->fullName, "Test");
       }},
      {"code 65 through a format-4 segment 32 .. 126 with delta -29",
       [] {
         // Code 65 maps to 65 - 29 = 36, and an index past the glyph count would answer 0, so the
         // font is first filled up to 40 glyphs.
         FontSpec f = lettersFont();
         while (f.glyphs.size() < 40) f.glyphs.push_back(emptyGlyph());
         f.cmaps = {{3, 1, cmapFormat4({{32, 126, -29}, {0xFFFF, 0xFFFF, 1}})}};
         return f;
       },
       3, 1, kTtfontRead, [](TTFONT* f) { EXPECT_EQ(Glyph_Index_TTFONT(f, 65), 36); }},
      {"format 4 through its glyph id array",
       [] {
         // Segment 0 maps 97 .. 99 through the array: its range offset
         // (at 16 + 6 * 2) reaches the array 4 bytes on.
         auto f = lettersFont();
         f.cmaps = {{3, 1, cmapFormat4({{97, 99, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {kV, 0, kA})}};
         return f;
       },
       3, 1, kTtfontRead,
       [](TTFONT* f) {
         // The entry for a code is at 28 + 4 + 2 * (code - 97): byte 32 for 97, 34 for 98 and 36
         // for 99. The 0 stored for 98 means no glyph. Code 100 falls between the two segments and
         // also gives 0.
         EXPECT_EQ(Glyph_Index_TTFONT(f, 97), kV);
         EXPECT_EQ(Glyph_Index_TTFONT(f, 98), 0);
         EXPECT_EQ(Glyph_Index_TTFONT(f, 99), kA);
         EXPECT_EQ(Glyph_Index_TTFONT(f, 100), 0);
       }},
      {"a range offset past the copied subtable answers 0",
       [] { auto f = lettersFont(); f.cmaps = {{3, 1, cmapFormat4({{97, 99, 0, 400}, {0xFFFF, 0xFFFF, 1, 0}})}}; return f; },
       3, 1, kTtfontRead, [](TTFONT* f) { EXPECT_EQ(Glyph_Index_TTFONT(f, 98), 0); }},
      {"a mapped glyph past the glyph count answers 0",
       [] { auto f = lettersFont(); f.cmaps = {{3, 1, cmapFormat4({{65, 65, 40 - 65}, {0xFFFF, 0xFFFF, 1}})}}; return f; },
       3, 1, kTtfontRead,
       [](TTFONT* f) {
         // The map sends 65 to glyph 40, which this font doesn't have. Both lookups fall back to
         // glyph 0, so the result always indexes the glyph array.
         EXPECT_EQ(Glyph_Index_TTFONT(f, 65), 0);
         EXPECT_EQ(Glyph_TTFONT(f, 65), &f->glyphs[0]);
       }},
      {"kern coverage with minimum values gives no pairs",
       [] { auto f = lettersFont(); f.kernCoverage = 0x0003; return f; }, 3, 1, kTtfontRead,
       [](TTFONT* f) { EXPECT_EQ(f->numKernPairs, 0); }},
      {"kern subtable of format 2 gives no pairs", [] { auto f = lettersFont(); f.kernCoverage = 0x0201; return f; },
       3, 1, kTtfontRead, [](TTFONT* f) { EXPECT_EQ(f->numKernPairs, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontPtr f = readSpec(c.build(), c.platform, c.encoding);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->status, c.status) << eventerror;
    // The check runs only when the status is the expected one, because it reads glyphs and tables
    // that a refused font may not have.
    if (c.check && f->status == c.status) c.check(f.get());
  }
}

// A kern table of version 1 (32-bit header) is not read at version 0's
// offsets: no pairs, and the font reads.
TEST(TtfontRead, KernOfAnotherVersionGivesNoPairs) {
  std::vector<Table> tables = lettersFont().tables();
  // The reference points into tables, so assigning to it below replaces the table that assemble
  // then writes.
  Bytes& kern = tableOf(tables, "kern");
  // Version 1.0, one subtable, then the version-0 layout shifted.
  Bytes v1;
  // The subtable length of 28 is its 8-byte header, 8 bytes of pair count and search fields, and
  // two pairs of 6 bytes. Taken as version 0's 16-bit fields, the first four bytes would be
  // version 1 with 0 subtables.
  v1.u32(0x00010000).u32(1).u32(16 + 12).u16(0x0000).u16(0);
  v1.u16(2).u16(0).u16(0).u16(0).u16(kA).u16(kV).u16(-80).u16(kV).u16(kA).u16(-60);
  kern = v1;
  FontPtr f = readBytes(assemble(tables).bytes);
  EXPECT_EQ(f->status, kTtfontRead);
  EXPECT_EQ(f->numKernPairs, 0);
}

// Tables stand where the directory says, whatever the order and the gaps
// between them: the font reads as it does back to back.
TEST(TtfontRead, TablesAnywhereInTheFile) {
  const std::vector<Table> tables = lettersFont().tables();
  const Assembled tight = assemble(tables);
  Bytes loose;
  // The header and directory, 12 bytes plus 16 per table, are copied as they are; only the offsets
  // are patched below, and tags and lengths stay valid.
  loose.add(std::vector<uint8_t>(tight.bytes.begin(), tight.bytes.begin() + 12 + 16 * long(tables.size())));
  // Tables are laid down last to first, so their order in the file is the reverse of the
  // directory's.
  for (size_t i = tables.size(); i-- > 0;) {
    loose.add(std::vector<uint8_t>(60, 0xEE));
    // The offset is taken after the filler and before the table's data is added; any other order
    // would make the record point at the wrong bytes.
    const uint32_t at = uint32_t(loose.size());
    // The offset is at byte 8 of a 16-byte record, high byte first.
    for (int b = 0; b < 4; ++b) loose[12 + 16 * i + 8 + b] = uint8_t(at >> (24 - 8 * b));
    loose.add(tables[i].data);
  }
  FontPtr a = readBytes(tight.bytes), b = readBytes(loose);
  ASSERT_EQ(a->status, kTtfontRead);
  ASSERT_EQ(b->status, kTtfontRead) << eventerror;
  ASSERT_EQ(a->numGlyphs, b->numGlyphs);
  for (int g = 0; g < a->numGlyphs; ++g) {
    const std::vector<TTPOINT> pa = pointsOf(a->glyphs[g]), pb = pointsOf(b->glyphs[g]);
    // This one must stop the test: the loop below indexes both vectors by the size of the first.
    ASSERT_EQ(pa.size(), pb.size()) << g;
    for (size_t i = 0; i < pa.size(); ++i) EXPECT_TRUE(pa[i].x == pb[i].x && pa[i].y == pb[i].y) << g;
    EXPECT_EQ(a->glyphs[g].advanceWidth, b->glyphs[g].advanceWidth);
  }
  EXPECT_EQ(b->numKernPairs, 2);
  EXPECT_STREQ(b->fullName, "Test");
}

// A file cut at any table boundary refuses the font, and no cut leaks.
TEST(TtfontRead, TruncatedAtEveryTableBoundary) {
  FontPtr(readSpec(lettersFont()));  // warm-up
  const Assembled font = assemble(lettersFont().tables());
  // The fixed cuts are an empty file, one byte short of the 12-byte header, and a header with no
  // directory behind it.
  std::set<uint32_t> cuts{0, 11, 12};
  // Cutting at a table's start and one byte into it leaves a directory that still lists data
  // beyond the end of the file.
  for (uint32_t at : font.offsets) cuts.insert({at, at + 1});
  for (uint32_t cut : cuts) {
    // The guard is outside the inner block so that the font is freed before the leak count is
    // taken.
    testkit::LeakGuard leaks;
    {
      FontPtr f = readBytes(std::vector<uint8_t>(font.bytes.begin(), font.bytes.begin() + cut));
      EXPECT_EQ(f->status, kTtfontMalformed) << "cut at " << cut;
    }
    EXPECT_EQ(leaks.leaked(), 0) << "cut at " << cut;
  }
}

TEST(TtfontRead, MissingFileAndMissingTables) {
  // A failed read still returns a font object, which carries the status; callers test the status,
  // not the pointer.
  FontPtr none(Read_TTFONT("/nonexistent/font.ttf", 3, 1, 0x409));
  EXPECT_EQ(none->status, kTtfontCannotOpen);
  EXPECT_NE(std::strstr(eventerror, "/nonexistent/font.ttf"), nullptr) << eventerror;
  // These eight tables are required. The kern table is not among them, since a font without it
  // reads with no pairs.
  for (const char* tag : {"head", "maxp", "name", "loca", "cmap", "glyf", "hhea", "hmtx"}) {
    FontPtr f = readBytes(assemble(without(lettersFont().tables(), tag)).bytes);
    EXPECT_EQ(f->status, kTtfontMissingTable) << tag;
    EXPECT_NE(std::strstr(eventerror, tag), nullptr) << eventerror;
  }
}

// Without a map every code gives glyph 0 and the status says why.
TEST(TtfontRead, LookupsWithoutMapOrGlyphs) {
  FontPtr f = readSpec(lettersFont(), 3, 10);
  ASSERT_EQ(f->status, kTtfontNoCmapSubtable);
  // This lookup replaces the font's status, so the reason for the failed read has to be checked
  // before it.
  EXPECT_EQ(Glyph_Index_TTFONT(f.get(), 'A'), 0);
  EXPECT_EQ(f->status, kTtfontNoCmap);
  // There is no glyph 0 to fall back on when reading stopped before the glyphs, hence null here.
  EXPECT_EQ(Glyph_TTFONT(f.get(), 'A'), nullptr);
  EXPECT_EQ(Kerning_TTFONT(f.get(), kA, kV), 0);
}

// What each kept hostile file must give: the status, and for fonts that
// still read, the glyph that must have come out empty.
struct Hostile {
  const char* file;
  int status;
  int emptyGlyph;  // -1: none checked
  int pairs = -1;  // kerning pairs read; -1: not checked
};
// Damage inside one outline costs only that glyph, and a bad pair count only the kerning. A broken
// directory, offset table or count refuses the whole font. A file cut inside kern is refused as
// well, though the table is optional, because its directory record then runs past the end.
const Hostile kHostile[] = {
    {"table_past_end.ttf", kTtfontMalformed, -1},
    {"directory_past_end.ttf", kTtfontMalformed, -1},
    {"loca_decreasing.ttf", kTtfontMalformed, -1},
    {"loca_past_glyf.ttf", kTtfontMalformed, -1},
    {"end_indices_decreasing.ttf", kTtfontRead, kA},
    {"end_index_past_data.ttf", kTtfontRead, kA},
    {"flag_repeat_past_points.ttf", kTtfontRead, kA},
    {"coordinates_past_glyph.ttf", kTtfontRead, kA},
    {"cmap4_without_last_segment.ttf", kTtfontRead, -1, 2},
    {"cmap4_segments_past_subtable.ttf", kTtfontMalformed, -1},
    {"cmap_subtable_past_table.ttf", kTtfontMalformed, -1},
    {"hmetrics_too_many.ttf", kTtfontMalformed, -1},
    {"hmetrics_zero.ttf", kTtfontMalformed, -1},
    {"hmtx_short.ttf", kTtfontMalformed, -1},
    {"kern_huge_pair_count.ttf", kTtfontRead, -1, 0},
    {"zero_glyphs.ttf", kTtfontMalformed, -1},
    {"units_per_em_zero.ttf", kTtfontMalformed, -1},
    {"name_string_past_table.ttf", kTtfontMalformed, -1},
    {"name_records_past_table.ttf", kTtfontMalformed, -1},
    {"truncated_in_directory.ttf", kTtfontMalformed, -1},
    {"truncated_in_glyf.ttf", kTtfontMalformed, -1},
    {"truncated_in_kern.ttf", kTtfontMalformed, -1},
};

std::vector<std::string> invalidFiles() {
  std::vector<std::string> names;
  // If the directory can't be opened the list is empty and the closing check has nothing to
  // compare; the rows of kHostile then fail on their own, as their files can't be opened either.
  if (DIR* d = opendir(TTFONT_TEST_DATA "/invalid")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(TtfontRead, HostileFilesRefusedOrReadWithinBounds) {
  FontPtr(readSpec(lettersFont()));  // warm-up
  std::set<std::string> listed;
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.file);
    listed.insert(h.file);
    testkit::LeakGuard leaks;
    {
      FontPtr f(Read_TTFONT((std::string(TTFONT_TEST_DATA "/invalid/") + h.file).c_str(), 3, 1, 0x409));
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->status, h.status) << eventerror;
      // Glyphs and pairs are looked at only in fonts that should read.
      if (h.status == kTtfontRead) {
        if (h.emptyGlyph >= 0) {
          EXPECT_EQ(f->glyphs[h.emptyGlyph].numContours, 0);
        }
        // A step of 7 samples the 16-bit range with 9,363 lookups, from 0 to 65534, so codes
        // inside, between and past the segments are tried.
        for (int code = 0; code < 0x10000; code += 7)
          EXPECT_LT(Glyph_Index_TTFONT(f.get(), uint16_t(code)), f->numGlyphs);
        if (h.pairs >= 0) {
          EXPECT_EQ(f->numKernPairs, h.pairs);
        }
      }
    }
    EXPECT_EQ(leaks.leaked(), 0);
  }
  // Every kept file is in the table.
  for (const std::string& name : invalidFiles()) EXPECT_TRUE(listed.count(name)) << name << " is not checked";
}

}  // namespace
