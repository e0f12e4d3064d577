// TrueType fonts: the reader that turns a font file into glyph outlines,
// advance widths, a character map and kerning pairs, and the outline code
// that turns glyphs and strings into closed degree-2 NURBS curve objects for
// the host's 3D text.
//
// The file is outside data.  It is read whole into memory (at most
// kTtfontMaxFileBytes) and every offset, length and count it states is
// checked against the table that holds it before it is used; a font that
// fails a check is refused with kTtfontMalformed.  A glyph whose own data
// does not hold together reads as a glyph without contours and the rest of
// the font still reads.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/nurbs.h"
#include "geokern/types.h"

// Largest font file read: far above a text font (DejaVu Sans is 0.75 MB),
// and it bounds what a hostile file can make the reader allocate.
constexpr long kTtfontMaxFileBytes = 32L << 20;

// TTFONT status values.
enum TtfontStatus {
  kTtfontRead = 0,
  kTtfontNoMemory = 1,
  kTtfontMissingTable = 2,    // head, maxp, name, loca, cmap, glyf, hhea or hmtx
  kTtfontNoCmapSubtable = 3,  // none for the platform and encoding selectors
  kTtfontCmapFormat = 4,      // the selected subtable is not of format 0 or 4
  kTtfontNoCmap = 5,          // set by Glyph_Index_TTFONT on a record without a map
  kTtfontCannotOpen = 6,
  kTtfontKernUnusable = 7,    // never left in a returned record
  kTtfontMalformed = 8,       // an offset, length or count that the file cannot hold
};

// Kinds of TTPOINT.
constexpr uint8_t kTtOnCurve = 2;
constexpr uint8_t kTtOffCurve = 1;

struct TTPOINT {
  int16_t x, y;  // font units, absolute
  uint8_t kind;  // kTtOnCurve or kTtOffCurve
};

struct TTCONTOUR {
  uint16_t numPoints;  // at least 1
  TTPOINT* points;
};

struct TTGLYPH {
  int16_t numContours;  // 0 for empty, composite and unreadable glyphs
  int16_t xMin, yMin, xMax, yMax;
  TTCONTOUR* contours;
  uint16_t advanceWidth;
  int16_t leftSideBearing;
  int16_t rightSideBearing;  // advanceWidth + xMin - leftSideBearing - xMax
};

struct TTKERNPAIR {
  uint16_t left, right;  // glyph indices
  int16_t value;         // font units
};

// A font as read.  Every block belongs to the record (Free_TTFONT).
struct TTFONT {
  uint32_t imageSize;     // bytes of the font file
  uint8_t* image;         // the file while reading; null once reading ends
  TTGLYPH* glyphs;        // numGlyphs records
  uint8_t* cmap;          // copy of the selected cmap subtable (its own length at byte 2)
  int32_t* loca;          // numGlyphs + 1 byte offsets into glyf, non-decreasing
  TTKERNPAIR* kerning;    // numKernPairs, in the file's order
  uint16_t numHMetrics;   // 1 .. numGlyphs
  uint16_t numKernPairs;
  uint16_t numTables;
  int16_t cmapFormat;     // 0 or 4
  uint16_t status;        // TtfontStatus
  int16_t locaFormat;     // 0: 16-bit offsets (halved), else 32-bit
  uint16_t numGlyphs;     // at least 1
  char* notice;           // name ID 0
  char* family;           // 1
  char* fullName;         // 4
  char* subfamily;        // 2
  char* uniqueId;         // 3
  char* version;          // 5
  int16_t xMax, xMin, yMax, yMin;
  uint16_t unitsPerEm;    // 16 .. 16384
  int16_t ascender, descender, lineGap;
  uint16_t platform, encoding, language;  // the selectors given to Read_TTFONT
};

GEOKERN_BEGIN_C

// ---- Reading ---------------------------------------------------------------------

// Reads the font at path.  platform, encoding and language pick the name
// records (all three must match; a later record of a name ID replaces an
// earlier one; platform 3 keeps the low byte of each UTF-16 unit); platform
// and encoding pick the cmap subtable (the first that matches).  Always
// answers a new record (null only when the record itself cannot be
// allocated) whose status tells the outcome; a status other than
// kTtfontRead also sets the last error, and the record keeps what was read
// before the failure.  The tables are read in the order head, maxp, name,
// loca, cmap, glyf, hhea, hmtx, kern; reading stops at the first failure.
// A kern table that cannot be used (not version 0, first subtable not of
// format 0 or holding minimum values, pairs past the table) gives no pairs
// and does not fail the font.  Malformed (kTtfontMalformed): a file under
// 12 bytes or over kTtfontMaxFileBytes, a table directory or table past the
// end of the file, no glyphs, unitsPerEm outside 16 .. 16384, name records
// or strings past their table, loca entries that decrease or pass the end
// of glyf, a cmap record or subtable past its table, numberOfHMetrics
// outside 1 .. numGlyphs, hmtx shorter than its entries.  A simple glyph
// whose end indices do not increase, whose flags or coordinates run past
// its data, or that claims more points than it has data bytes, and a glyph
// with data but no contours, read without contours.
GEOKERN_API TTFONT* Read_TTFONT(const char* path, int platform, int encoding, int language);
// Releases the record and everything it owns; null ignored.
GEOKERN_API void Free_TTFONT(TTFONT* font);

// ---- Look-ups ----------------------------------------------------------------------

// The glyph index of a character code through the copied cmap subtable: 0
// for a code without glyph and for a mapped index at or beyond numGlyphs.
// Sets the status to kTtfontRead, or to kTtfontNoCmap (answering 0) when
// the record has no cmap copy.  The lookup never leaves the copy.
GEOKERN_API uint16_t Glyph_Index_TTFONT(TTFONT* font, uint16_t code);
// &glyphs[Glyph_Index_TTFONT(font, code)]; null when the record has no
// glyph table.
GEOKERN_API TTGLYPH* Glyph_TTFONT(TTFONT* font, int code);
// The kerning of a glyph pair in font units, found by halving the pairs
// (sorted by left * 65536 + right, as the format requires); 0 when the
// pair is not listed.
GEOKERN_API int16_t Kerning_TTFONT(TTFONT* font, uint16_t left, uint16_t right);

// ---- Outlines ----------------------------------------------------------------------

// A new closed degree-2 curve (weights 1) tracing contour c of the glyph:
// font point (x, y) becomes control point (x * scale.x, y * scale.y, z) /
// unitsPerEm.  The walk starts at the contour's first on-curve point (a
// contour without one at the midpoint of its last and first points) and
// goes round back to it; each run from an on-curve point over off-curve
// points to the next on-curve point is a clamped uniform quadratic
// B-spline of the run's points (a run of two points a straight span with
// its midpoint as control point), the runs joined end to end with double
// knots, so that every on-curve point and every midpoint between two
// off-curve points lies on the curve and the contour keeps its direction.
// Knots are integers from 0.  Null for a null glyph, a contour index
// outside the glyph or a unitsPerEm not above 0.
GEOKERN_API NURBS* Contour_2_NURBS(const TTGLYPH* glyph, int contour, double unitsPerEm, double z,
                                   const POINT3D* scale);
// The outline of one character: one NURBS curve object (NURBS_2_REP3D, 2
// steps per knot span) per contour, scaled by scale about the origin and
// moved by scale * pen (per axis), grouped (Group_GEN3D: a one-contour
// glyph gives its curve object alone).  A glyph point (x, y) thus lands at
// scale * (pen + scale * (x, y, 0) / unitsPerEm).  A contour whose curve
// cannot be sampled is left out.  Null for a null font, a font without
// glyph table, and a glyph without contours (a space, a composite glyph, an
// unmapped code).  The objects are new (in the current window) and the
// caller's.
GEOKERN_API GEN3D* Char_2_REP3D(TTFONT* font, uint16_t code, const POINT3D* scale, const POINT3D* pen);
// A group of the outlines of the characters of a zero-terminated string
// (each byte a code 0 .. 255), the pen starting at (origin[0], origin[1],
// 0) and moving by scale.x * (advance width + kerning with the next
// character) / unitsPerEm after each character, so that a character
// without contours leaves a gap.  Null for a null font or text, a font
// without glyph table, and a string that gives no outline.
GEOKERN_API GEN3D* String_2_REP3D(TTFONT* font, const char* text, const float* origin, const POINT3D* scale);

GEOKERN_END_C
