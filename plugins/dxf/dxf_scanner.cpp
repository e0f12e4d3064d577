// The DXF scanner: line pairs read from a bounded buffer, one token for the
// code and one for the value.  The two tables below fix the token numbers
// the grammar reads; a code is classed by the first row whose range holds it.
#include "dxf/dxf_scanner.h"

#include <array>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "dxf/dxf_log.h"
#include "sgbridge/support.h"

namespace dxfio {
namespace {

struct GroupRow {
  int lowest, highest, token;
};

// Searched from the top; the first row holding the code wins.  Codes 300 to
// 309 have a row of their own that gives no class.
constexpr GroupRow kGroupRows[] = {
    {0, 0, GC_ENTITY},         {2, 2, GC_NAME},          {5, 5, GC_HANDLE},        {6, 6, GC_LINETYPE},
    {7, 7, GC_TEXTSTYLE},      {8, 8, GC_LAYER},         {9, 9, GC_VARIABLE},      {0, 9, GC_STRING},
    {10, 19, GC_X},            {20, 29, GC_Y},           {30, 37, GC_Z},           {38, 38, GC_Z},
    {39, 39, GC_THICKNESS},    {50, 58, GC_ANGLE},       {48, 48, GC_LTSCALE},     {40, 59, GC_FLOAT},
    {60, 60, GC_VISIBILITY},   {62, 62, GC_COLOR},       {66, 66, GC_FOLLOW},      {67, 67, GC_SPACE},
    {60, 79, GC_INTEGER},      {90, 99, GC_INTEGER},     {100, 100, GC_SUBCLASS},  {102, 102, GC_CONTROL},
    {105, 105, GC_DIMHANDLE},  {140, 147, GC_FLOAT},     {170, 175, GC_INTEGER},   {176, 178, GC_INTEGER},
    {210, 219, GC_X},          {220, 229, GC_Y},         {230, 239, GC_Z},         {270, 279, GC_INTEGER},
    {280, 289, GC_INTEGER},    {300, 309, 0},            {310, 319, GC_HEX},       {320, 329, GC_HEX},
    {330, 369, GC_HEX},        {999, 999, GC_COMMENT},   {1000, 1000, GC_XSTRING}, {1001, 1001, GC_XAPP},
    {1002, 1002, GC_XCONTROL}, {1003, 1003, GC_XLAYER},  {1004, 1004, GC_XBINARY}, {1005, 1005, GC_HEX},
    {1003, 1009, GC_STRING},   {1010, 1059, GC_FLOAT},   {1060, 1069, GC_INTEGER}, {1070, 1070, GC_INTEGER},
    {1071, 1071, GC_INTEGER},
};
constexpr int kHighestCode = 1071;
// An entity's embedded object begins at this group and runs to the next 0
// group or to the entity's extended data.
constexpr int kEmbeddedObjectCode = 101;
constexpr int kExtendedDataCode = 1001;

constexpr std::array<int16_t, kHighestCode + 1> groupTokens() {
  std::array<int16_t, kHighestCode + 1> out{};
  for (int code = 0; code <= kHighestCode; ++code)
    for (const GroupRow& row : kGroupRows)
      if (code >= row.lowest && code <= row.highest) {
        out[code] = int16_t(row.token);
        break;
      }
  return out;
}
constexpr std::array<int16_t, kHighestCode + 1> kGroupTokens = groupTokens();

struct KeywordRow {
  const char* text;
  int token;
};

// "3DLINE" is a second spelling of LINE.
constexpr KeywordRow kKeywords[] = {
    {"SECTION", KW_SECTION},       {"ENDSEC", KW_ENDSEC},
    {"HEADER", KW_HEADER},         {"CLASSES", KW_CLASSES},
    {"CLASS", KW_CLASS},           {"TABLES", KW_TABLES},
    {"TABLE", KW_TABLE},           {"ENDTAB", KW_ENDTAB},
    {"BLOCKS", KW_BLOCKS},         {"BLOCK", KW_BLOCK},
    {"ENDBLK", KW_ENDBLK},         {"ENTITIES", KW_ENTITIES},
    {"APPID", KW_APPID},           {"BLOCK_RECORD", KW_BLOCK_RECORD},
    {"DIMSTYLE", KW_DIMSTYLE},     {"LTYPE", KW_LTYPE},
    {"LAYER", KW_LAYER},           {"STYLE", KW_STYLE},
    {"UCS", KW_UCS},               {"VIEW", KW_VIEW},
    {"VPORT", KW_VPORT},           {"ARC", KW_ARC},
    {"3DFACE", KW_3DFACE},         {"3DSOLID", KW_3DSOLID},
    {"ATTDEF", KW_ATTDEF},         {"ATTRIB", KW_ATTRIB},
    {"BODY", KW_BODY},             {"CIRCLE", KW_CIRCLE},
    {"DIMENSION", KW_DIMENSION},   {"ELLIPSE", KW_ELLIPSE},
    {"IMAGE", KW_IMAGE},           {"INSERT", KW_INSERT},
    {"LEADER", KW_LEADER},         {"LINE", KW_LINE},
    {"LWPOLYLINE", KW_LWPOLYLINE}, {"MLINE", KW_MLINE},
    {"MTEXT", KW_MTEXT},           {"OLEFRAME", KW_OLEFRAME},
    {"OLE2FRAME", KW_OLE2FRAME},   {"POINT", KW_POINT},
    {"POLYLINE", KW_POLYLINE},     {"RAY", KW_RAY},
    {"REGION", KW_REGION},         {"SEQEND", KW_SEQEND},
    {"SHAPE", KW_SHAPE},           {"SOLID", KW_SOLID},
    {"SPLINE", KW_SPLINE},         {"TEXT", KW_TEXT},
    {"TOLERANCE", KW_TOLERANCE},   {"TRACE", KW_TRACE},
    {"VERTEX", KW_VERTEX},         {"VIEWPORT", KW_VIEWPORT},
    {"XLINE", KW_XLINE},           {"ACAD_PROXY_ENTITY", KW_ACAD_PROXY_ENTITY},
    {"ACAD", KW_ACAD},             {"{", KW_OPEN_BRACE},
    {"}", KW_CLOSE_BRACE},         {"HATCH", KW_HATCH},
    {"ASC_BOUNDS", KW_ASC_BOUNDS}, {"DSTYLE", KW_DSTYLE},
    {"OBJECTS", KW_OBJECTS},       {"DICTIONARY", KW_DICTIONARY},
    {"MLINESTYLE", KW_MLINESTYLE}, {"XRECORD", KW_XRECORD},
    {"{ACAD_REACTORS", KW_ACAD_REACTORS}, {"3DLINE", KW_LINE},
};

// The first line of a binary DXF file (followed by CR LF, SUB and NUL).
constexpr char kBinarySentinel[] = "AutoCAD Binary DXF";
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool realGroup(int token) {
  switch (token) {
    case GC_X:
    case GC_Y:
    case GC_Z:
    case GC_FLOAT:
    case GC_THICKNESS:
    case GC_LTSCALE:
    case GC_ANGLE:
      return true;
    default:
      return false;
  }
}

bool integerGroup(int token) {
  return token == GC_INTEGER || token == GC_COLOR || token == GC_VISIBILITY || token == GC_FOLLOW ||
         token == GC_SPACE;
}

bool keywordGroup(int token) {
  return token == GC_ENTITY || token == GC_NAME || token == GC_CONTROL || token == GC_XAPP || token == GC_XCONTROL;
}

// An optional sign and one or more digits, nothing else.
bool integerForm(const char* begin, const char* end) {
  if (begin < end && (*begin == '+' || *begin == '-')) ++begin;
  if (begin == end) return false;
  for (; begin < end; ++begin)
    if (*begin < '0' || *begin > '9') return false;
  return true;
}

// The integer of an integer form; false beyond int range.
bool readInt(const char* begin, const char* end, int* out) {
  if (*begin == '+') ++begin;
  const std::from_chars_result r = std::from_chars(begin, end, *out);
  return r.ec == std::errc() && r.ptr == end;
}

char* copyText(const char* begin, const char* end) {
  const size_t n = size_t(end - begin);
  char* text = static_cast<char*>(std::malloc(n + 1));
  if (!text) return nullptr;
  std::memcpy(text, begin, n);
  text[n] = '\0';
  return text;
}

}  // namespace

int dxfGroupCodeToken(int code) { return code < 0 || code > kHighestCode ? 0 : kGroupTokens[size_t(code)]; }

int dxfKeywordToken(const char* text) {
  if (!text) return 0;
  for (const KeywordRow& row : kKeywords)
    if (row.text[0] == text[0] && std::strcmp(row.text, text) == 0) return row.token;
  return 0;
}

const char* dxfKeywordText(int token) {
  for (const KeywordRow& row : kKeywords)
    if (row.token == token) return row.text;
  return nullptr;
}

DxfScanner::DxfScanner(std::FILE* input, int readSize)
    : input_(input), readSize_(readSize < 1 ? 1 : readSize > kReadSize ? kReadSize : readSize) {
  lineText_[0] = '\0';
}

DxfScanner::~DxfScanner() { std::free(pending_.text); }

void DxfScanner::fail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(error_, sizeof error_, format, args);
  va_end(args);
  failed_ = true;
  atEnd_ = true;
  std::free(pending_.text);
  pending_.text = nullptr;
  pendingToken_ = 0;
  xavLog("yyFatalError %s\n", error_);
}

bool DxfScanner::fill() {
  position_ = 0;
  filled_ = int(std::fread(buffer_, 1, size_t(readSize_), input_));
  if (filled_ > 0) return true;
  if (std::ferror(input_)) fail("read error in line %d", line_);
  return false;
}

int DxfScanner::peekByte() {
  if (position_ == filled_ && !fill()) return -1;
  return static_cast<unsigned char>(buffer_[position_]);
}

bool DxfScanner::appendToLine(const char* bytes, int n) {
  if (lineLength_ + n > kLineCapacity) {
    fail("line %d is longer than %d bytes", line_, kLineCapacity);
    return false;
  }
  std::memcpy(lineText_ + lineLength_, bytes, size_t(n));
  lineLength_ += n;
  return true;
}

// One line into lineText_, its terminator consumed and counted.  False at
// the end of input with nothing read, or on a fatal error.  The last line
// of a file may lack its terminator.
bool DxfScanner::readLine() {
  lineLength_ = 0;
  lineNumber_ = line_;
  if (skipLf_) {
    skipLf_ = false;
    if (peekByte() == '\n') ++position_;
    if (failed_) return false;
  }
  bool any = false;
  for (;;) {
    if (position_ == filled_ && !fill()) {
      if (failed_) return false;
      lineText_[lineLength_] = '\0';
      return any;
    }
    any = true;
    const char* start = buffer_ + position_;
    const int available = filled_ - position_;
    const void* hit = nullptr;
    switch (mode_) {
      case LineEnd::kLf:
        hit = std::memchr(start, '\n', size_t(available));
        break;
      case LineEnd::kCr:
        hit = std::memchr(start, '\r', size_t(available));
        break;
      case LineEnd::kUnknown:
        for (int i = 0; i < available && !hit; ++i)
          if (start[i] == '\n' || start[i] == '\r') hit = start + i;
        break;
    }
    if (!hit) {
      if (!appendToLine(start, available)) return false;
      position_ = filled_;
      continue;
    }
    const char* end = static_cast<const char*>(hit);
    if (!appendToLine(start, int(end - start))) return false;
    position_ += int(end - start) + 1;
    if (*end == '\r' && mode_ == LineEnd::kUnknown) {
      // The first line end decides: CR LF is a line feed file, a lone CR a
      // CR file.
      const int next = peekByte();
      if (failed_) return false;
      if (next == '\n') {
        ++position_;
        mode_ = LineEnd::kLf;
      } else {
        mode_ = LineEnd::kCr;
      }
    } else if (*end == '\r') {
      skipLf_ = true;
    } else if (mode_ == LineEnd::kUnknown) {
      mode_ = LineEnd::kLf;
    }
    if (mode_ == LineEnd::kLf && lineLength_ > 0 && lineText_[lineLength_ - 1] == '\r') --lineLength_;
    lineText_[lineLength_] = '\0';
    ++line_;
    return true;
  }
}

DxfScanner::Number DxfScanner::readNumber(const char* begin, const char* end, bool inRealGroup,
                                          DxfValue* value) const {
  if (integerForm(begin, end)) {
    if (readInt(begin, end, &value->integer)) return Number::kInteger;
    if (!inRealGroup) return Number::kOutOfRange;
  } else {
    // Only the characters of a C real: from_chars would also take "inf",
    // "nan" and hexadecimal forms.
    for (const char* c = begin; c < end; ++c)
      if (!std::strchr("0123456789.eE+-", *c)) return Number::kNone;
  }
  const char* digits = begin < end && *begin == '+' ? begin + 1 : begin;
  if (digits < end && *digits == '-' && begin != digits) return Number::kNone;  // "+-1"
  double d = 0.0;
  const std::from_chars_result r = std::from_chars(digits, end, d);
  if (r.ptr != end || digits == end) return Number::kNone;
  if (r.ec == std::errc::result_out_of_range) {
    // Either too large or too small for a double: strtod tells which (the
    // text is known to be a plain real here).
    d = std::strtod(digits, nullptr);
  } else if (r.ec != std::errc()) {
    return Number::kNone;
  }
  if (!(std::fabs(d) <= double(FLT_MAX))) return Number::kOutOfRange;
  value->real = float(d);
  return Number::kReal;
}

// The value token of the pair in lineText_ for a code of class token, or 0
// when the pair is to be skipped (logged).
int DxfScanner::classifyValue(int token, DxfValue* value) {
  const char* begin = lineText_;
  const char* end = lineText_ + lineLength_;
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
  if (integerGroup(token) || realGroup(token)) {
    switch (readNumber(begin, end, realGroup(token), value)) {
      case Number::kInteger:
        return V_INTEGER;
      case Number::kReal:
        return V_REAL;
      case Number::kOutOfRange: {
        char text[64];
        std::snprintf(text, sizeof text, "Group %d: value out of range, pair skipped in line", value->code);
        dxfLog(3, text, lineNumber_);
        ++outOfRange_;
        return 0;
      }
      case Number::kNone:
        break;
    }
  }
  value->text = copyText(begin, end);
  if (!value->text) {
    outOfMemory_ = true;
    fail("out of memory in line %d", lineNumber_);
    return 0;
  }
  if (keywordGroup(token)) {
    const int keyword = dxfKeywordToken(value->text);
    if (keyword) return keyword;
  }
  if (token == GC_VARIABLE && *value->text == '$') return V_VARIABLE;
  return V_TEXT;
}

bool DxfScanner::skipEmbedded(int code, int codeLine) {
  if (code == kEmbeddedObjectCode) {
    if (!inEmbedded_) dxfLog(3, "Embedded object skipped from line", codeLine);
    inEmbedded_ = true;
  } else if (code == 0 || code == kExtendedDataCode) {
    inEmbedded_ = false;
  }
  return inEmbedded_;
}

// Reads pairs until one has a usable value: *token becomes its code's
// class, pending_ its value.  False at the end of input or on failure.
bool DxfScanner::readPair(int* token) {
  for (;;) {
    if (!readLine()) return false;
    const int codeLine = lineNumber_;
    if (firstLine_) {
      firstLine_ = false;
      if (lineLength_ >= 3 && std::memcmp(lineText_, kByteOrderMark, 3) == 0) {
        lineLength_ -= 3;
        std::memmove(lineText_, lineText_ + 3, size_t(lineLength_) + 1);
      }
      if (std::strncmp(lineText_, kBinarySentinel, sizeof kBinarySentinel - 1) == 0) {
        fail("binary DXF is not read");
        return false;
      }
    }
    const char* begin = lineText_;
    const char* end = lineText_ + lineLength_;
    while (begin < end && isBlank(*begin)) ++begin;
    while (end > begin && isBlank(end[-1])) --end;
    // Blank lines at the very end are no pair.
    if (begin == end && peekByte() < 0) return false;
    int code = 0;
    if (!integerForm(begin, end) || !readInt(begin, end, &code)) {
      fail("line %d: group code \"%.40s\" is not an integer", codeLine, begin);
      return false;
    }
    if (!readLine()) {
      // A code without its value: the file was cut short.
      if (!failed_) fail("line %d: the file ends after group code %d, without its value", codeLine, code);
      return false;
    }
    if (skipEmbedded(code, codeLine)) continue;
    *token = dxfGroupCodeToken(code);
    if (*token == 0) {
      char text[64];
      std::snprintf(text, sizeof text, "Group %d has no class, pair skipped in line", code);
      dxfLog(3, text, codeLine);
      continue;
    }
    pending_ = DxfValue{};
    pending_.code = code;
    pendingToken_ = classifyValue(*token, &pending_);
    if (failed_) return false;
    if (pendingToken_ == 0) continue;
    pendingLine_ = lineNumber_;
    tokenLine_ = codeLine;
    groupCode_ = code;
    if (code == 0) {
      outOfRangeBeforeRecord_ = outOfRangeAtRecord_;
      outOfRangeAtRecord_ = outOfRange_;
    }
    // Whatever follows the closing pair is not part of the drawing.
    if (code == 0 && pendingToken_ == V_TEXT && std::strcmp(pending_.text, "EOF") == 0) atEnd_ = endPair_ = true;
    return true;
  }
}

int DxfScanner::next(DxfValue* value) {
  *value = DxfValue{};
  if (pendingToken_ != 0) {
    const int token = pendingToken_;
    *value = pending_;
    pending_ = DxfValue{};
    pendingToken_ = 0;
    tokenLine_ = pendingLine_;
    return token;
  }
  if (atEnd_) return kEndOfInput;
  int token = 0;
  if (!readPair(&token)) {
    atEnd_ = true;
    return kEndOfInput;
  }
  value->code = groupCode_;
  return token;
}

}  // namespace dxfio
