// The DXF scanner: a text DXF file as a stream of typed tokens for the
// grammar.  A DXF file is a sequence of line pairs, a group-code line and a
// value line; each pair becomes a group-class token carrying the code and
// then exactly one value token, classed by the group:
//   - numeric groups: V_INTEGER or V_REAL by the value's own form (any C
//     real form: "1.5E3", "1e5", ".5"), V_TEXT when it is no number;
//   - groups 0, 2, 102, 1001 and 1002: a keyword token when the value is in
//     the keyword table (exact, case-sensitive), else V_TEXT;
//   - group 9: V_VARIABLE for a name beginning with a dollar sign;
//   - every other group: V_TEXT with the whole value line.
// Value lines are trimmed of blanks, tabs and carriage returns at both ends.
//
// Lines end with LF or CR LF (the CR dropped), or, in a file whose first
// line ends with a lone CR, with CR.  A UTF-8 byte-order mark before the
// first line is skipped.  After the pair 0/EOF the input ends: the bytes
// beyond it are never scanned.
//
// Pairs that the grammar cannot use are skipped with a line in the read log
// at level 3: a code without a group class (lineweights, booleans, true
// colours, ...) and a number beyond int range (integer groups) or beyond
// float range (any numeric group).  An embedded object (group 101, as an
// MTEXT's columns carry it) is skipped whole, from its 101 pair up to the
// next 0 or 1001 group, with one line in the log: its groups reuse the
// entity's codes (10, 40, 41 ...) with other meanings.
//
// Fatal errors (a code line that is not an integer, a code line without
// its value line at the end of the file, a binary DXF file, a line longer
// than the line buffer, a read error) are logged as
// "yyFatalError <message>" and end the token stream: next() answers 0 from
// then on and failed() tells it apart from the normal end.  The scanner never
// exits or throws; its caller ends the import.
#pragma once

#include <cstdio>

namespace dxfio {

// The grammar's token numbers; 0 is the end of input.
enum DxfToken : int {
  kEndOfInput = 0,
  // Group classes: the semantic value is the group code.
  GC_STRING = 258,
  GC_HEX = 259,
  GC_COMMENT = 260,
  GC_INTEGER = 261,
  GC_X = 262,
  GC_Y = 263,
  GC_Z = 264,
  GC_FLOAT = 265,
  GC_ENTITY = 266,
  GC_NAME = 267,
  GC_HANDLE = 268,
  GC_LINETYPE = 269,
  GC_TEXTSTYLE = 270,
  GC_LAYER = 271,
  GC_VARIABLE = 272,
  GC_THICKNESS = 273,
  GC_LTSCALE = 274,
  GC_ANGLE = 275,
  GC_COLOR = 276,
  GC_VISIBILITY = 277,
  GC_FOLLOW = 278,
  GC_SPACE = 279,
  GC_SUBCLASS = 280,
  GC_CONTROL = 281,
  GC_DIMHANDLE = 282,
  GC_XSTRING = 283,
  GC_XAPP = 284,
  GC_XCONTROL = 285,
  GC_XLAYER = 286,
  GC_XBINARY = 287,
  // Values.
  V_INTEGER = 288,
  V_REAL = 289,
  V_VARIABLE = 290,
  V_TEXT = 291,
  // Keywords, in token order.  KW_EOF has no keyword-table row: the closing
  // "EOF" of a file arrives as V_TEXT.
  KW_SECTION = 292,
  KW_ENDSEC,
  KW_EOF,
  KW_HEADER,
  KW_CLASSES,
  KW_CLASS,
  KW_BLOCKS,
  KW_BLOCK,
  KW_ENDBLK,
  KW_BLOCK_RECORD,
  KW_TABLES,
  KW_TABLE,
  KW_ENDTAB,
  KW_APPID,
  KW_DIMSTYLE,
  KW_LTYPE,
  KW_LAYER,
  KW_STYLE,
  KW_UCS,
  KW_VIEW,
  KW_VPORT,
  KW_ENTITIES,
  KW_ARC,
  KW_CIRCLE,
  KW_ELLIPSE,
  KW_REGION,
  KW_SEQEND,
  KW_OLEFRAME,
  KW_OLE2FRAME,
  KW_3DFACE,
  KW_3DSOLID,
  KW_SOLID,
  KW_SHAPE,
  KW_POLYLINE,
  KW_VERTEX,
  KW_LWPOLYLINE,
  KW_ATTDEF,
  KW_ATTRIB,
  KW_BODY,
  KW_TOLERANCE,
  KW_DIMENSION,
  KW_INSERT,
  KW_LEADER,
  KW_LINE,
  KW_MLINE,
  KW_MTEXT,
  KW_POINT,
  KW_XLINE,
  KW_RAY,
  KW_IMAGE,
  KW_SPLINE,
  KW_TEXT,
  KW_TRACE,
  KW_VIEWPORT,
  KW_ACAD_PROXY_ENTITY,
  KW_ACAD,
  KW_OPEN_BRACE,
  KW_CLOSE_BRACE,
  KW_HATCH,
  KW_ASC_BOUNDS,
  KW_DSTYLE,
  KW_OBJECTS,
  KW_DICTIONARY,
  KW_XRECORD,
  KW_ACAD_REACTORS,
  KW_MLINESTYLE,
};

// The group-class token of a group code; 0 for a code without a class.
int dxfGroupCodeToken(int code);
// The keyword token of a value text (exact, case-sensitive); 0 for none.
int dxfKeywordToken(const char* text);
// The keyword of a token of the table ("TEXT" for KW_TEXT); null for any
// other number.
const char* dxfKeywordText(int token);

// The semantic value of the last token.  text belongs to the caller from
// the moment next() returns it: release it with std::free.
struct DxfValue {
  int code = 0;        // group-class tokens: the group code
  int integer = 0;     // V_INTEGER
  float real = 0.0f;   // V_REAL
  char* text = nullptr;  // V_VARIABLE, V_TEXT and keywords
};

class DxfScanner {
 public:
  // The longest line, terminator not counted.
  static constexpr int kLineCapacity = 16384;
  // The largest read from the file.
  static constexpr int kReadSize = 8192;

  // Scans input from its current position; the caller keeps the file open
  // while scanning and closes it.  readSize (1 .. kReadSize) bounds each
  // read, so tests can cross read boundaries anywhere.  Line count and CR
  // mode start afresh with every scanner.
  explicit DxfScanner(std::FILE* input, int readSize = kReadSize);
  ~DxfScanner();
  DxfScanner(const DxfScanner&) = delete;
  DxfScanner& operator=(const DxfScanner&) = delete;

  // The next token with its value; 0 at the end of input or once a fatal
  // error has been met.
  int next(DxfValue* value);

  // 1 + the line ends consumed so far.
  int line() const { return line_; }
  // The line on which the last token stands.
  int tokenLine() const { return tokenLine_; }
  // The group code of the last group-class token.
  int groupCode() const { return groupCode_; }
  // Lines end with a lone CR in this file.
  bool crMode() const { return mode_ == LineEnd::kCr; }
  bool failed() const { return failed_; }
  // The failure was an allocation's.
  bool outOfMemory() const { return outOfMemory_; }
  // The input ended at the pair 0/EOF, not at the end of the file.
  bool endPairSeen() const { return endPair_; }
  // The fatal error's message, empty without one.
  const char* error() const { return error_; }
  // The record that the last pair of group 0 closed (from the 0 pair
  // before it) held a number past the float range: its pair was skipped,
  // so the record would stand with another value where the file gave one.
  bool lastRecordOutOfRange() const { return outOfRangeAtRecord_ != outOfRangeBeforeRecord_; }

 private:
  enum class LineEnd { kUnknown, kLf, kCr };
  enum class Number { kInteger, kReal, kNone, kOutOfRange };

  bool readLine();
  bool appendToLine(const char* bytes, int n);
  bool fill();
  int peekByte();
  bool readPair(int* token);
  // True for a pair of an embedded object: its 101 pair and every pair
  // after it up to a 0 or 1001 group.
  bool skipEmbedded(int code, int codeLine);
  int classifyValue(int token, DxfValue* value);
  Number readNumber(const char* begin, const char* end, bool realGroup, DxfValue* value) const;
  void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::FILE* input_;
  int readSize_;
  int line_ = 1;
  int tokenLine_ = 0;
  int groupCode_ = 0;
  LineEnd mode_ = LineEnd::kUnknown;
  bool skipLf_ = false;  // CR mode: an LF right after a CR belongs to that line end
  bool firstLine_ = true;
  bool atEnd_ = false;
  bool endPair_ = false;
  bool failed_ = false;
  bool outOfMemory_ = false;
  bool inEmbedded_ = false;
  // Pairs skipped as out of range: all, and as counted at the last two
  // pairs of group 0.
  long outOfRange_ = 0, outOfRangeAtRecord_ = 0, outOfRangeBeforeRecord_ = 0;
  char error_[160] = {};
  // The value token of the pair whose code token went out last.
  int pendingToken_ = 0;
  DxfValue pending_;
  int pendingLine_ = 0;
  // The current line: lineLength_ bytes and a NUL.
  int lineLength_ = 0;
  int lineNumber_ = 0;
  char lineText_[kLineCapacity + 1];
  char buffer_[kReadSize];
  int position_ = 0;
  int filled_ = 0;
};

}  // namespace dxfio
