// The STL reader: binary or ASCII STL into scene text.  The ASCII form is
// read by a hand-written longest-match scanner and a one-token-lookahead
// parser.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "kyrelplatform/input_file.h"
#include "kyrelplugin/empty_file.h"
#include "sgbridge/scene_rules.h"
#include "sgbridge/writer.h"
#include "stlx/stlx.h"

namespace {

[[maybe_unused]] __attribute__((used)) const char kIdentification[] = "@(#)HVQ STL Data Translator Ver1.0";

struct Colour {
  float rgb[3];
};

constexpr Colour kStlPalette[] = {
    {{0.8f, 0.8f, 0.9f}}, {{1.0f, 0.8f, 0.6f}}, {{0.8f, 0.8f, 0.7f}}, {{1.0f, 0.75f, 0.2f}}, {{0.8f, 0.8f, 0.8f}},
    {{0.3f, 0.3f, 1.0f}}, {{0.3f, 1.0f, 0.3f}}, {{0.0f, 1.0f, 1.0f}}, {{1.0f, 0.3f, 0.3f}}, {{1.0f, 0.0f, 1.0f}},
    {{1.0f, 1.0f, 0.0f}}, {{0.0f, 0.0f, 0.5f}}, {{0.0f, 0.5f, 0.0f}}, {{0.0f, 0.5f, 0.5f}}, {{0.5f, 0.0f, 0.0f}},
    {{0.5f, 0.0f, 0.5f}}, {{0.5f, 0.5f, 0.0f}}};

constexpr size_t kHeaderSize = 80;
constexpr size_t kProbeSize = 54;
constexpr size_t kFacetRecord = 50;
constexpr size_t kChunk = 8192;

// Tag numbers of the writer's message table.
constexpr int kTagFacets = 4;
constexpr int kTagSolids = 5;
constexpr int kTagAccessed = 6;
constexpr int kTagCreated = 7;
constexpr int kTagSize = 8;
constexpr int kTagHeader = 9;

// Kept for the life of the plug-in.
struct ReaderState {
  std::vector<Colour> palette{std::begin(kStlPalette), std::end(kStlPalette)};
  size_t colour = 0;
  int solids = 0;
  long long facets = 0;
  long long line = 1;
};
ReaderState gState;

// One import.
struct Reading {
  FILE* file = nullptr;
  int inSubPart = 0;  // facets of the solid's open sub-part
  long long solidFacets = 0;
  int solidsRead = 0;           // of this import
  long long facetsRead = 0;     // of this import, kept or not
  long long notFinite = 0;      // facets left out for a coordinate
  bool endedEarly = false;      // an ASCII solid without its end
  // Points and facets the scene may make: facets past it are refused as
  // they are met, before the scene is built from them.
  long long budget = sgbridge::instancedGeometryBudget();
  std::string name;
  float normal[3] = {};
  float vertices[9] = {};
  // Facets kept and not yet handed to the writer: handed in batches, the
  // writer holds them as a few large sets, not as a set a facet.
  std::vector<float> normals, corners;
};

constexpr size_t kBatchFacets = 16384;

// Why an ASCII file stops the import.
struct ParseStop {
  std::string message;
  bool syntax;
  bool cut = false;  // the file ends inside what message names
};

// A file that passes a budget of the scene, said before the scene is built.
struct Refused {
  std::string message;
};

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

void tag(int number, const std::string& value) {
  const char* name = wrGetMsg(number);
  if (!name) name = "#";
  const char* text = value.c_str();
  wrTags(1, &name, &text);
}

void beginSolid(Reading& r) {
  ++gState.solids;
  ++r.solidsRead;
  r.solidFacets = 0;
  wrBeginPart((r.name + std::to_string(gState.solids)).c_str());
}

void handBatch(Reading& r) {
  if (r.normals.empty()) return;
  wrNormals(int(r.normals.size() / 3), r.normals.data());
  wrVertices3(int(r.corners.size() / 3), r.corners.data());
  r.normals.clear();
  r.corners.clear();
}

void endSolid(Reading& r) {
  handBatch(r);
  if (r.inSubPart) wrEnd(WR_TRIANGLES);
  r.inSubPart = 0;
  tag(kTagFacets, std::string(" ").append(std::to_string(r.solidFacets)));
  gState.facets += r.solidFacets;
  wrEndPart();
  if (++gState.colour >= gState.palette.size()) gState.colour = 0;
}

// Why the file is refused: it holds more facets than the scene may make
// points and facets (each facet is one, its corners more).
std::string pastBudget(const Reading& r, const std::string& facets) {
  return "it holds " + facets + " facets, past the " + std::to_string(r.budget) +
         " points and facets a scene may make";
}

// A facet with a coordinate that is not a finite float has no place in the
// scene and is left out.
void handleFacet(Reading& r) {
  ++r.facetsRead;
  bool finite = true;
  for (float v : r.normal) finite = finite && std::isfinite(v);
  for (float v : r.vertices) finite = finite && std::isfinite(v);
  if (!finite) {
    ++r.notFinite;
    return;
  }
  ++r.solidFacets;
  if (r.inSubPart == 0) {
    wrBegin(WR_TRIANGLES);
    wrColors(1, gState.palette[gState.colour].rgb);
  }
  ++r.inSubPart;
  if (r.normals.empty()) {
    r.normals.reserve(3 * kBatchFacets);
    r.corners.reserve(9 * kBatchFacets);
  }
  r.normals.insert(r.normals.end(), r.normal, r.normal + 3);
  r.corners.insert(r.corners.end(), r.vertices, r.vertices + 9);
  if (r.normals.size() == 3 * kBatchFacets) handBatch(r);
}

void setName(Reading& r, const std::string& word) {
  r.name = word.substr(0, ioTextCut(word.data(), word.size(), StlImport::kMaxName));
}

// ---- Binary form ---------------------------------------------------------------

float littleFloat(const unsigned char* b) {
  const uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Solids as long as a header can be read.  A solid promises its facet
// count: a file that ends before the count's last facet is cut, and the
// import stops (the why in *cut).  Fewer bytes than a header after the
// last solid are not a solid and are left alone.
bool readBinary(Reading& r, std::string* cut) {
  unsigned char header[kHeaderSize];
  while (std::fread(header, 1, kHeaderSize, r.file) == kHeaderSize) {
    r.name = "Solid";
    beginSolid(r);
    tag(kTagHeader, std::string(reinterpret_cast<char*>(header), strnlen(reinterpret_cast<char*>(header), kHeaderSize)));
    unsigned char count[4];
    if (std::fread(count, 1, 4, r.file) != 4) {
      *cut = "the file ends inside the facet count of binary solid " + std::to_string(r.solidsRead);
      return false;
    }
    const uint32_t n = uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 | uint32_t(count[3]) << 24;
    if (r.facetsRead + n > r.budget) {
      *cut = pastBudget(r, std::to_string(r.facetsRead + n)) + " (the facet count of binary solid " +
             std::to_string(r.solidsRead) + (r.solidsRead > 1 ? " and the facets before it)" : ")");
      return false;
    }
    unsigned char record[kFacetRecord];
    for (uint32_t i = 0; i < n; ++i) {
      if (std::fread(record, 1, kFacetRecord, r.file) != kFacetRecord) {
        *cut = "the file ends after " + std::to_string(i) + " of the " + std::to_string(n) +
               " facets its binary header promises";
        return false;
      }
      for (int k = 0; k < 3; ++k) r.normal[k] = littleFloat(record + 4 * k);
      for (int k = 0; k < 9; ++k) r.vertices[k] = littleFloat(record + 12 + 4 * k);
      handleFacet(r);
    }
    endSolid(r);
  }
  return true;
}

// ---- ASCII form --------------------------------------------------------------------

enum class Token { Eof, Solid, EndSolid, End, Facet, EndFacet, Outer, OuterLoop, Loop, EndLoop, Normal, Vertex, Number, Name };

struct Keyword {
  const char* text;
  Token token;
};
constexpr Keyword kKeywords[] = {{"solid", Token::Solid},   {"endsolid", Token::EndSolid}, {"end", Token::End},
                                 {"facet", Token::Facet},   {"endfacet", Token::EndFacet}, {"outer", Token::Outer},
                                 {"outerloop", Token::OuterLoop}, {"loop", Token::Loop},   {"endloop", Token::EndLoop},
                                 {"normal", Token::Normal}, {"vertex", Token::Vertex}};

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isNameChar(int c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

// Longest match over the file read in chunks; a token longer than the
// buffer grows it.  Characters that start no token are skipped.
class Scanner {
 public:
  explicit Scanner(FILE* file) : file_(file) {}

  Token next() {
    for (;;) {
      const int c = at(0);
      if (c < 0) return Token::Eof;
      if (c == ' ' || c == '\t') {
        ++pos_;
        continue;
      }
      if (c == '\n' || c == '\r') {
        ++pos_;
        ++gState.line;
        continue;
      }
      const size_t number = numberLength(), name = nameLength();
      if (number == 0 && name == 0) {
        ++pos_;
        continue;
      }
      const size_t n = number >= name ? number : name;
      text.assign(buffer_, pos_, n);
      pos_ += n;
      if (number >= name) return Token::Number;
      for (const Keyword& k : kKeywords)
        if (text == k.text) return k.token;
      return Token::Name;
    }
  }

  // The end of the file comes right after the last token.
  bool atEnd() { return at(0) < 0; }

  std::string text;

 private:
  // The byte k places ahead, -1 past the end of the file.
  int at(size_t k) {
    while (pos_ + k >= buffer_.size() && !eof_) fill();
    return pos_ + k < buffer_.size() ? static_cast<unsigned char>(buffer_[pos_ + k]) : -1;
  }

  void fill() {
    if (pos_ > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    char chunk[kChunk];
    const size_t got = std::fread(chunk, 1, sizeof chunk, file_);
    if (std::ferror(file_)) throw ParseStop{"input in flex scanner failed", false};
    // Memory running out here leaves as std::bad_alloc, which the import
    // frame says as it says it everywhere.
    buffer_.append(chunk, got);
    if (got < sizeof chunk) eof_ = true;
  }

  // [+-]digits[.digits][(e|E)[+-]digits], each optional part taken only
  // when whole.
  size_t numberLength() {
    size_t i = 0;
    if (at(0) == '+' || at(0) == '-') ++i;
    const size_t digits = i;
    while (isDigit(at(i))) ++i;
    if (i == digits) return 0;
    if (at(i) == '.' && isDigit(at(i + 1))) {
      i += 2;
      while (isDigit(at(i))) ++i;
    }
    if (at(i) == 'e' || at(i) == 'E') {
      size_t j = i + 1;
      if (at(j) == '+' || at(j) == '-') ++j;
      if (isDigit(at(j))) {
        while (isDigit(at(j))) ++j;
        i = j;
      }
    }
    return i;
  }

  size_t nameLength() {
    size_t i = 0;
    while (isNameChar(at(i))) ++i;
    return i;
  }

  FILE* file_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
};

// A NUMBER as a float, whatever the locale; beyond the float range it is
// infinite (the facet is then left out) or, for a negative exponent, zero.
float toFloat(const std::string& text) {
  const char* first = text.c_str();
  if (*first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, text.c_str() + text.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    const bool tiny = text.find("e-") != std::string::npos || text.find("E-") != std::string::npos;
    value = tiny ? 0.0 : (*first == '-' ? -HUGE_VAL : HUGE_VAL);
  }
  return float(value);
}

class Parser {
 public:
  Parser(Reading& r) : r_(r), scanner_(r.file) { token_ = scanner_.next(); }

  void file() {
    while (token_ != Token::Eof) solid();
  }

 private:
  void advance() { token_ = scanner_.next(); }
  // The end of the file where a token must follow cuts a statement, and
  // so does a last word that is the start of a keyword.
  void mismatch() {
    if (token_ == Token::Eof) throw ParseStop{"a facet or its solid's end", true, true};
    if (token_ == Token::Name && scanner_.atEnd() && startsKeyword(scanner_.text))
      throw ParseStop{"the word '" + scanner_.text + "' of a facet or its solid's end", true, true};
    throw ParseStop{"syntax error", true};
  }
  static bool startsKeyword(const std::string& word) {
    for (const Keyword& k : kKeywords)
      if (std::strncmp(k.text, word.c_str(), word.size()) == 0) return true;
    return false;
  }
  void expect(Token t) {
    if (token_ != t) mismatch();
    advance();
  }
  // Either the one token or the two.
  void either(Token one, Token first, Token second) {
    if (token_ == one) return advance();
    expect(first);
    expect(second);
  }
  float number() {
    if (token_ != Token::Number) mismatch();
    const float v = toFloat(scanner_.text);
    advance();
    return v;
  }
  void words() {
    for (; token_ == Token::Name || token_ == Token::Number; advance())
      if (token_ == Token::Name) setName(r_, scanner_.text);
  }

  void solid() {
    expect(Token::Solid);
    r_.name.clear();
    words();
    if (r_.name.empty()) r_.name = "Solid";
    beginSolid(r_);
    while (token_ == Token::Facet) facet();
    // ASCII promises no length: a file cut between facets keeps them.
    if (token_ == Token::Eof) {
      r_.endedEarly = true;
      endSolid(r_);
      return;
    }
    either(Token::EndSolid, Token::End, Token::Solid);
    words();
    endSolid(r_);
  }

  void facet() {
    advance();
    expect(Token::Normal);
    for (float& v : r_.normal) v = number();
    either(Token::OuterLoop, Token::Outer, Token::Loop);
    for (int k = 0; k < 3; ++k) {
      expect(Token::Vertex);
      for (int c = 0; c < 3; ++c) r_.vertices[3 * k + c] = number();
    }
    either(Token::EndLoop, Token::End, Token::Loop);
    either(Token::EndFacet, Token::End, Token::Facet);
    handleFacet(r_);
    if (r_.facetsRead > r_.budget) throw Refused{pastBudget(r_, "more than " + std::to_string(r_.budget))};
  }

  Reading& r_;
  Scanner scanner_;
  Token token_;
};

// ---- The import -------------------------------------------------------------------

// Bytes 80 to 133 decide: text (printable, line ends, tabs) means ASCII.
// A file that ends among them is judged by the bytes it has.
bool isAscii(FILE* file) {
  unsigned char probe[kProbeSize];
  size_t got = 0;
  if (std::fseek(file, long(kHeaderSize), SEEK_SET) == 0) got = std::fread(probe, 1, kProbeSize, file);
  std::clearerr(file);
  std::fseek(file, 0, SEEK_SET);
  for (size_t i = 0; i < got; ++i)
    if (probe[i] < 0x20 && probe[i] != '\r' && probe[i] != '\n' && probe[i] != '\t') return false;
  return true;
}

std::string timeText(time_t t) {
  char buffer[32] = "";
  if (!ctime_r(&t, buffer)) return "";
  std::string s = buffer;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// A colour side file beside the STL file ("name.atr" for "name.stl")
// replaces the palette when it holds at least one colour.
void readSideFile(const char* path) {
  const size_t n = std::strlen(path);
  if (n < 4 || path[n - 4] != '.') return;
  const std::string side = std::string(path, n - 3) + "atr";
  FilePtr file(kyrelplatform::openRegularFile(side.c_str()), std::fclose);
  if (!file) return;
  std::vector<Colour> colours;
  Colour c;
  while (std::fscanf(file.get(), "%f %f %f", &c.rgb[0], &c.rgb[1], &c.rgb[2]) == 3 && std::isfinite(c.rgb[0]) &&
         std::isfinite(c.rgb[1]) && std::isfinite(c.rgb[2]))
    colours.push_back(c);
  if (colours.empty()) return;
  gState.palette = std::move(colours);
  if (gState.colour >= gState.palette.size()) gState.colour = 0;
}

FilePtr prepare(const char* path) {
  const char* lang = std::getenv("LANG");
  if (!lang || std::strcmp(lang, "C") == 0) lang = "english";
  char messages[512];
  std::snprintf(messages, sizeof messages, "%s\\lang\\%s\\%s", "C:/TEMP/", lang, "stlerr.msg");
  if (!wrRegisterErrorMsg(messages)) return FilePtr(nullptr, std::fclose);
  FilePtr file(path ? std::fopen(path, "rb") : nullptr, std::fclose);
  struct stat st;
  if (!file || fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string reason = file ? "not a regular file" : std::strerror(errno);
    errSetStrError(("cannot read " + std::string(path ? path : "(null)") + ": " + reason).c_str());
    return FilePtr(nullptr, std::fclose);
  }
  readSideFile(path);
  wrHint(3);
  wrHint(1);
  return file;
}

// What a read that went through still says (the last error): the end of
// an ASCII file before its solid's end, facets left out, or why it gave no
// facet at all.
void noteWhatWasLeft(const Reading& r) {
  std::string text;
  if (r.facetsRead == 0)
    text = r.solidsRead == 0 ? "no solid"
           : std::to_string(r.solidsRead) + (r.solidsRead == 1 ? " solid" : " solids") + " without a facet";
  else if (r.notFinite)
    text = std::to_string(r.notFinite) + " of " + std::to_string(r.facetsRead) +
           " facets left out for a coordinate that is not a finite float";
  if (r.endedEarly)
    text += std::string(text.empty() ? "" : "; ") + "the file ends early, without its last solid's 'endsolid': " +
            "the facets before the end are kept";
  if (!text.empty()) errSetStrError(text.c_str());
}

// False, the last error set, when a file stops the import.
bool readStl(Reading& r, const char* path) {
  const long long firstLine = gState.line;
  struct stat st;
  if (fstat(fileno(r.file), &st) == 0) {
    tag(kTagSize, std::to_string(static_cast<long>(st.st_size)));
    tag(kTagCreated, timeText(st.st_ctime));
    tag(kTagAccessed, timeText(st.st_atime));
  }
  // Nothing but the blanks the scanner skips: an empty file, not a scene
  // without solids.
  if (kyrelplugin::holdsOnlyBlanks(r.file, kyrelplugin::kTextBlanks)) return kyrelplugin::refuseEmptyFile(path);
  if (!isAscii(r.file)) {
    std::string cut;
    if (!readBinary(r, &cut)) {
      errSetStrError((std::string(path) + ": " + cut).c_str());
      return false;
    }
  } else {
    try {
      Parser(r).file();
    } catch (const Refused& refused) {
      errSetStrError((std::string(path) + ": " + refused.message).c_str());
      return false;
    } catch (const ParseStop& stop) {
      // The message and its line go out as the last error; the writer
      // holds no texts of this reader's own.
      if (!stop.syntax) std::fprintf(stderr, "%s\n", stop.message.c_str());
      wrPrintErrorMsg(-5, "Parsing source file", "exiting");
      const std::string line = std::to_string(gState.line - firstLine + 1);
      const std::string why = stop.cut ? "the file ends at line " + line + " inside " + stop.message + ": it is cut short"
                                       : stop.message + " at line " + line;
      errSetStrError((std::string(path) + ": " + why).c_str());
      return false;
    }
  }
  tag(kTagSolids, std::string(" ").append(std::to_string(gState.solids)));
  tag(kTagFacets, std::string(" ").append(std::to_string(gState.facets)));
  noteWhatWasLeft(r);
  return true;
}

}  // namespace

const char* StlImport::translateFile(const char* path) {
  FilePtr file = prepare(path);
  if (!file) return nullptr;
  wrBeginScene();
  wrBeginProduct(path);
  Reading r;
  r.file = file.get();
  // The interrupted scene's parts are discarded when the text is released.
  facetsKept_ = 0;
  if (!readStl(r, path)) {
    wrEndScene();
    return nullptr;
  }
  facetsKept_ = r.facetsRead - r.notFinite;
  wrEndProduct();
  return wrEndScene();
}

// Facets Coin draws no triangle of (each with its corners at one point)
// give the scene nothing.
std::string StlImport::nothingImported() const {
  if (facetsKept_ == 0) return {};
  return facetsKept_ == 1 ? "its 1 facet has no extent"
                          : "its " + std::to_string(facetsKept_) + " facets have no extent";
}

bool ImportStl(const char* path) {
  StlImport importer;
  return importer.import(path);
}

namespace stlx {

void resetReader() { gState = ReaderState{}; }

}  // namespace stlx
