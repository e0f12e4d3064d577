// The path reader of Illustrator 3 documents (the dialect the EPS driver
// writes): every path of the body becomes a curve in the scene's XZ plane,
// a file point (x, y) in points at 72 per inch giving the scene point
// (x, 0, -y) in world units; with extrusion on, the closed outlines of each
// group are extruded along Y and kept with the group's holes for the host's
// boolean tool.
//
// The file is read line by line (LF, CR LF or a lone CR ends a line; at
// most kMaxLineLength characters of a line are kept, the rest skipped).
// The header runs to a line starting with "%AI3_Note:" or ending with the
// dash reset "[]0 d", blanks allowed between its parts as converters write
// it ("[] 0 d"); pattern definitions between "%AI3_BeginPattern" and
// "%AI3_EndPattern" are skipped; a file whose header never ends gives
// nothing (cut short when its comments name Illustrator 3).  The body runs to the trailer ("%%PageTrailer", "%%Trailer" or
// "%%EOF", those of a document placed between "%%BeginDocument" and
// "%%EndDocument" not counted): a file that ends before it is cut short
// and gives nothing.
// Each body line is classified by its last character (see classifyLine).
#pragma once

#include <cstdint>
#include <string_view>

#include "geokern/types.h"

namespace aiio {

// The options block, stored as it is in kPrefsFile (12 bytes, host order).
struct AI_OPTIONS {
  int32_t shapeFactor;  // segments a cubic piece is sampled with
  uint8_t extrude;
  uint8_t closing;      // extrusions are capped
  uint8_t unused[2];
  float height;         // of the extrusion, world units
};
static_assert(sizeof(AI_OPTIONS) == 12, "the preference file holds exactly the block");

constexpr const char* kPrefsFile = "io_epsf.prf";
constexpr int32_t kDefaultShapeFactor = 5;
// The dialog takes the factor as a short: more would not come back through it.
constexpr int32_t kMaxShapeFactor = 32767;
constexpr float kDefaultHeight = 10.0f;

// Longest line kept; the rest of a longer line is skipped.
constexpr int kMaxLineLength = 249;
// Points of one import past which further line and curve pieces are
// ignored: a large shape factor over many pieces would otherwise grow
// without bound.
constexpr long kMaxImportPoints = 1L << 24;

// The defaults: factor 5, no extrusion, closing on, height 10.
void defaultOptions(void* record);
// True when the block can drive an import: a factor in 1..kMaxShapeFactor
// and a finite height.
bool optionsUsable(const AI_OPTIONS& options);

// Line classes of the body.
enum LineClass : int {
  kLineOther = 0,
  kLineMoveTo = 1,
  kLineLineTo = 2,
  kLineCurveV = 3,   // first control point = current point
  kLineCurveY = 4,   // second control point = end point
  kLineCurveC = 5,
  kLineEndPath = 6,
  kLineGroup = 7,
  kLineDirectionOff = 8,
  kLineDirectionOn = 9,
  kLineGroupStart = 10,
  kLineGroupEnd = 11,
  kLineEndPathHoles = 12,
  kLineDashReset = 13,
};

// The class of one line (without its line end).
LineClass classifyLine(std::string_view line);

// One finished extrusion group: its shape (the extruded outlines grouped,
// or the hole curves when nothing could be extruded) and its hole curves
// grouped (null when none).
struct AI_GROUP {
  GEN3D* shape;
  GEN3D* holes;
};

// What one file gave.  Every object belongs to the import until handed on.
struct AI_IMPORT {
  ARRAY plain;       // curves not extruded, in file order
  AI_GROUP* groups;  // in the order they were finished (Alloc)
  int groupCount;
};

// Reads the file at path with the options.  False, with nothing made,
// when the file does not open, the options are not usable (see
// optionsUsable) or there is no current window; otherwise *out holds what
// the file gave, possibly nothing: then the last error says that the file
// is cut short (it ends before its trailer), or else what the file is by
// its header's comments (creator, Illustrator level).  The
// direction flag starts on at each call.  Samples cubic pieces with the
// current window's Bernstein table, which is set to the shape factor.
bool aiReadFile(const char* path, const AI_OPTIONS& options, AI_IMPORT* out);
// Nothing to hand over: no plain curve and no group.
bool aiImportEmpty(const AI_IMPORT& import);
// Frees the objects of the first `owned` groups, the group list and the
// plain array block (the plain curves themselves only with ownPlain), and
// empties *import.
void aiFreeImport(AI_IMPORT* import, int owned, bool ownPlain);

}  // namespace aiio
