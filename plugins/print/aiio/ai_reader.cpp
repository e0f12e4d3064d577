// Reading paths: a line reader that never keeps more than one short line,
// the line classes, and one import's run (the path being built, the
// outlines and holes of the group being gathered, what is finished).
//
// Points of the path being built are kept in a vector and become a curve
// only when the path ends, so a path that never ends leaves nothing in the
// window.  Numbers must all parse and stay finite in world units, else the
// line is ignored.
#include "aiio/ai_reader.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geokern/array.h"
#include "geokern/bezier.h"
#include "geokern/binding.h"
#include "geokern/extrude.h"
#include "geokern/fileio.h"
#include "geokern/group.h"
#include "geokern/memory.h"
#include "geokern/object.h"
#include "geokern/units.h"
#include "geokern/vecmath.h"
#include "kyrelplugin/empty_file.h"

namespace aiio {

namespace {

// Unit code of points at 72 per inch.
constexpr int kUnitPoints = 6;
// Extrusion axis: Y, across the XZ plane the paths lie in.
constexpr int kExtrudeAlongY = 2;
// A closed curve needs three points for edges without a repeated pair.
constexpr size_t kMinClosedPoints = 3;

constexpr std::string_view kNoteLine = "%AI3_Note:";
constexpr std::string_view kCreatorLine = "%%Creator:";
constexpr std::string_view kCreatorVersionLine = "%%AI8_CreatorVersion:";
// Comments that name an Illustrator level: "%AI5_..." or "%%AI8_...".
constexpr std::string_view kLevelComment = "%AI";
constexpr int kReadLevel = 3;
constexpr std::string_view kPatternBegin = "%AI3_BeginPattern";
constexpr std::string_view kPatternEnd = "%AI3_EndPattern";
// Comments that come after the last path: the page's trailer, the
// document's and the end of the file.  A body that reaches none of them
// was cut short.
constexpr std::string_view kBodyEnds[] = {"%%PageTrailer", "%%Trailer", "%%EOF"};
// A document placed inside the body brings trailers of its own.
constexpr std::string_view kPlacedBegin = "%%BeginDocument";
constexpr std::string_view kPlacedEnd = "%%EndDocument";

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The line ends with the dash reset "[] 0 d", however blanks space it
// ("[]0 d" as Illustrator writes it, "[] 0 d" as converters do).
bool endsWithDashReset(std::string_view line) {
  size_t n = line.size();
  const auto skipBlanks = [&] {
    const size_t before = n;
    while (n > 0 && isBlank(line[n - 1])) --n;
    return before - n;
  };
  const auto take = [&](char c) {
    if (n == 0 || line[n - 1] != c) return false;
    --n;
    return true;
  };
  skipBlanks();
  if (!take('d') || skipBlanks() == 0 || !take('0')) return false;
  skipBlanks();
  if (!take(']')) return false;
  skipBlanks();
  return take('[');
}

// Reads lines ended by LF, CR LF or a lone CR, keeping at most
// kMaxLineLength characters of each.
class LineReader {
 public:
  explicit LineReader(FILE* file) : file_(file) {}
  // The next line, false at the end of the file.
  bool next(std::string_view* line) {
    int c = std::getc(file_);
    if (c == EOF) return false;
    ++lines_;
    size_t n = 0;
    for (; c != EOF && c != '\n' && c != '\r'; c = std::getc(file_))
      if (n < sizeof buffer_) buffer_[n++] = char(c);
    if (c == '\r') {
      const int after = std::getc(file_);
      if (after != '\n' && after != EOF) std::ungetc(after, file_);
    }
    *line = std::string_view(buffer_, n);
    return true;
  }
  // Lines read so far.
  long lines() const { return lines_; }

 private:
  FILE* file_;
  long lines_ = 0;
  char buffer_[kMaxLineLength];
};

// The numbers of a point line: exactly count numbers, blanks between them,
// then the operator; each finite in world units.
bool readNumbers(std::string_view line, int count, float* out) {
  const char* p = line.data();
  const char* end = line.data() + line.size() - 1;  // the operator
  for (int i = 0; i < count; ++i) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == '+') ++p;
    double v = 0;
    const auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || next == p || !std::isfinite(v)) return false;
    out[i] = unitConvertUnit(kUnitPoints, v);
    if (!std::isfinite(out[i])) return false;
    p = next;
  }
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return p == end;
}

POINT3D scenePoint(float x, float y) { return POINT3D{x, 0.0f, -y}; }

ARRAY arrayOf(const std::vector<GEN3D*>& objects) {
  if (objects.empty()) return nullptr;
  auto array = static_cast<ARRAY>(Alloc(int(objects.size() + 1), sizeof(void*)));
  for (size_t i = 0; i < objects.size(); ++i) array[i] = objects[i];
  return array;
}

void freeAll(std::vector<GEN3D*>* objects) {
  for (GEN3D* obj : *objects) Free_GEN3D(obj);
  objects->clear();
}

// One import: the path being built, the group being gathered, and what is
// finished.  Whatever is not handed out by take() is freed.
class ImportRun {
 public:
  explicit ImportRun(const AI_OPTIONS& options) : options_(options), inner_(size_t(options.shapeFactor - 1)) {}
  ~ImportRun() {
    freeAll(&outlines_);
    freeAll(&holes_);
    freeAll(&plain_);
    for (const AI_GROUP& g : groups_) {
      Free_GEN3D(g.shape);
      Free_GEN3D(g.holes);
    }
  }
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  void line(std::string_view text);
  // The end of the file: an unpainted path is dropped, the group finished.
  void finish() {
    open_ = false;
    path_.clear();
    finishGroup();
  }
  void take(AI_IMPORT* out);

 private:
  void startPath(const POINT3D& p);
  void addPoints(const POINT3D* points, size_t n);
  void curve(LineClass kind, const float* v);
  void endPath();
  void finishGroup();

  const AI_OPTIONS& options_;
  std::vector<POINT3D> inner_;  // one cubic piece's inner points
  std::vector<POINT3D> path_;
  bool open_ = false;
  bool direction_ = true;  // closed paths are outlines, else holes
  long points_ = 0;        // of the whole import
  std::vector<GEN3D*> outlines_, holes_, plain_;
  std::vector<AI_GROUP> groups_;
};

void ImportRun::line(std::string_view text) {
  const LineClass kind = classifyLine(text);
  float v[6];
  switch (kind) {
    case kLineMoveTo:
      if (readNumbers(text, 2, v)) startPath(scenePoint(v[0], v[1]));
      return;
    case kLineLineTo:
      if (open_ && readNumbers(text, 2, v)) {
        const POINT3D p = scenePoint(v[0], v[1]);
        addPoints(&p, 1);
      }
      return;
    case kLineCurveV:
    case kLineCurveY:
      if (open_ && readNumbers(text, 4, v)) curve(kind, v);
      return;
    case kLineCurveC:
      if (open_ && readNumbers(text, 6, v)) curve(kind, v);
      return;
    case kLineEndPath: endPath(); return;
    case kLineEndPathHoles:
      endPath();
      direction_ = false;
      return;
    case kLineDirectionOff:
    case kLineDashReset: direction_ = false; return;
    case kLineDirectionOn: direction_ = true; return;
    case kLineGroupEnd:
      finishGroup();
      direction_ = true;
      return;
    case kLineOther:
    case kLineGroup:
    case kLineGroupStart: return;
  }
}

// A path still open when the next one starts is ended as if painted: the
// PostScript path keeps it as a subpath.
void ImportRun::startPath(const POINT3D& p) {
  if (open_) endPath();
  if (points_ >= kMaxImportPoints) return;
  path_.assign(1, p);
  ++points_;
  open_ = true;
}

void ImportRun::addPoints(const POINT3D* points, size_t n) {
  if (points_ + long(n) > kMaxImportPoints) return;
  path_.insert(path_.end(), points, points + n);
  points_ += long(n);
}

// P0 is the path's last point; v holds P1 P2 P3 (c), P2 P3 (v) or P1 P3
// (y) as x, y pairs.
void ImportRun::curve(LineClass kind, const float* v) {
  POINT3D poles[4];
  poles[0] = path_.back();
  if (kind == kLineCurveC) {
    poles[1] = scenePoint(v[0], v[1]);
    poles[2] = scenePoint(v[2], v[3]);
    poles[3] = scenePoint(v[4], v[5]);
  } else if (kind == kLineCurveV) {
    poles[1] = poles[0];
    poles[2] = scenePoint(v[0], v[1]);
    poles[3] = scenePoint(v[2], v[3]);
  } else {
    poles[1] = scenePoint(v[0], v[1]);
    poles[3] = scenePoint(v[2], v[3]);
    poles[2] = poles[3];
  }
  if (points_ + long(inner_.size()) + 1 > kMaxImportPoints) return;
  if (!inner_.empty()) Points_Bezier_courbe(poles, 4, inner_.data());
  addPoints(inner_.data(), inner_.size());
  addPoints(&poles[3], 1);
}

// A path of one point is dropped; one whose last point repeats its first
// closes (the repeat dropped) when three points remain.
void ImportRun::endPath() {
  if (!open_) return;
  open_ = false;
  std::vector<POINT3D> points;
  points.swap(path_);
  if (points.size() <= 1) return;
  bool closed = false;
  if (points.size() > kMinClosedPoints && Egal_POINT3D(&points.front(), &points.back())) {
    points.pop_back();
    closed = true;
  }
  constexpr int kOpenCurve = 1, kClosedCurve = 2;
  GEN3D* curve = Cree_forme_courbe(points.data(), int(points.size()), closed ? kClosedCurve : kOpenCurve);
  if (!options_.extrude) plain_.push_back(curve);
  else (direction_ ? outlines_ : holes_).push_back(curve);
}

void ImportRun::finishGroup() {
  if (!options_.extrude) return;
  if (outlines_.empty()) outlines_.swap(holes_);
  GEN3D* holeGroup = nullptr;
  if (!holes_.empty()) {
    for (GEN3D* h : holes_) Cree_aretes_forme(h);
    ARRAY list = arrayOf(holes_);
    holes_.clear();
    holeGroup = Group_GEN3D(list, false);
    Free(list);
  }
  std::vector<GEN3D*> solids;
  for (GEN3D* outline : outlines_) {
    Cree_aretes_forme(outline);
    GEN3D* solid = AutoExtrude_GEN3D(outline, options_.height, kExtrudeAlongY, options_.closing);
    if (solid) {
      solids.push_back(solid);
      Free_GEN3D(outline);
    } else {
      plain_.push_back(outline);
    }
  }
  outlines_.clear();
  GEN3D* shape = nullptr;
  if (!solids.empty()) {
    ARRAY list = arrayOf(solids);
    shape = Group_GEN3D(list, false);
    Free(list);
  }
  if (!shape) std::swap(shape, holeGroup);
  if (shape) groups_.push_back({shape, holeGroup});
}

void ImportRun::take(AI_IMPORT* out) {
  out->plain = arrayOf(plain_);
  plain_.clear();
  out->groupCount = int(groups_.size());
  out->groups = nullptr;
  if (!groups_.empty()) {
    out->groups = static_cast<AI_GROUP*>(Alloc(out->groupCount, sizeof(AI_GROUP)));
    std::memcpy(static_cast<void*>(out->groups), groups_.data(), groups_.size() * sizeof(AI_GROUP));
  }
  groups_.clear();
}

// What the header's comments say the file is, for a file that gives
// nothing.
struct HeaderSeen {
  std::string firstLine, creator, version;
  int level = 0;  // the highest Illustrator level its comments name

  void line(std::string_view text) {
    if (firstLine.empty()) firstLine = text;
    // The first of each: documents placed inside carry their own.
    if (creator.empty() && startsWith(text, kCreatorLine)) creator = trimmed(text.substr(kCreatorLine.size()));
    if (version.empty() && startsWith(text, kCreatorVersionLine))
      version = trimmed(text.substr(kCreatorVersionLine.size()));
    const std::string_view comment = startsWith(text, "%%AI") ? text.substr(1) : text;
    if (startsWith(comment, kLevelComment)) {
      int n = 0;
      const char* end = comment.data() + comment.size();
      const auto [next, ec] = std::from_chars(comment.data() + kLevelComment.size(), end, n);
      if (ec == std::errc() && next < end && *next == '_' && n > level) level = n;
    }
  }
  static std::string trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return std::string(s);
  }
  // "an Illustrator 16.0.3 document written by ..."
  std::string dialect() const {
    std::string text;
    if (!version.empty()) text = "an Illustrator " + version + " document";
    else if (level > kReadLevel) text = "a document in the Illustrator " + std::to_string(level) + " dialect";
    else if (startsWith(firstLine, "%PDF")) text = "a PDF document";
    else if (startsWith(firstLine, "%!")) text = "a PostScript document";
    else text = "not a PostScript document";
    if (!creator.empty()) text += " written by \"" + creator + "\"";
    return text;
  }
};

// Skips the header; false when the file ends inside it.
bool skipHeader(LineReader& lines, HeaderSeen* seen) {
  std::string_view line;
  while (lines.next(&line)) {
    seen->line(line);
    if (startsWith(line, kNoteLine) || endsWithDashReset(line)) return true;
    if (startsWith(line, kPatternBegin))
      while (lines.next(&line) && !startsWith(line, kPatternEnd)) {
      }
  }
  return false;
}

// Reads the body into the run; false when the file ends before the body's
// end (see kBodyEnds) outside any placed document.
bool readBody(LineReader& lines, ImportRun* run) {
  bool ended = false;
  int placed = 0;
  std::string_view line;
  while (lines.next(&line)) {
    run->line(line);
    if (startsWith(line, kPlacedBegin)) ++placed;
    else if (startsWith(line, kPlacedEnd) && placed > 0) --placed;
    else if (placed == 0 && std::any_of(std::begin(kBodyEnds), std::end(kBodyEnds),
                                        [&](std::string_view end) { return startsWith(line, end); }))
      ended = true;
  }
  return ended;
}

struct CloseFile {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

void defaultOptions(void* record) {
  auto* o = static_cast<AI_OPTIONS*>(record);
  *o = AI_OPTIONS{};
  o->shapeFactor = kDefaultShapeFactor;
  o->extrude = 0;
  o->closing = 1;
  o->height = kDefaultHeight;
}

bool optionsUsable(const AI_OPTIONS& options) {
  return options.shapeFactor >= 1 && options.shapeFactor <= kMaxShapeFactor && std::isfinite(options.height);
}

LineClass classifyLine(std::string_view line) {
  if (line.empty()) return kLineOther;
  if (endsWithDashReset(line)) return kLineDashReset;
  const char last = line.back();
  if (line.size() == 1) {
    if (std::strchr("BFNSbfn", last)) return kLineEndPath;
    if (last == 'U' || last == 'u') return kLineGroup;
    if (last == 's') return kLineEndPathHoles;
    return kLineOther;
  }
  if (line == "*u") return kLineGroupStart;
  if (line == "*U") return kLineGroupEnd;
  if (last == 'D') return line[0] == '0' ? kLineDirectionOff : line[0] == '1' ? kLineDirectionOn : kLineOther;
  if (line[line.size() - 2] != ' ') return kLineOther;
  switch (last) {
    case 'C':
    case 'c': return kLineCurveC;
    case 'L':
    case 'l': return kLineLineTo;
    case 'M':
    case 'm': return kLineMoveTo;
    case 'V':
    case 'v': return kLineCurveV;
    case 'Y':
    case 'y': return kLineCurveY;
    default: return kLineOther;
  }
}

bool aiReadFile(const char* path, const AI_OPTIONS& options, AI_IMPORT* out) {
  *out = AI_IMPORT{};
  // The cubic samples come from the window's Bernstein table.
  if (!path || !gWindow || !optionsUsable(options)) return false;
  std::unique_ptr<FILE, CloseFile> file(std::fopen(UnixPath2MsDOSPath(path), "r"));
  if (!file) return false;
  // Blank lines and the blanks around a line's words are passed over.
  if (kyrelplugin::holdsOnlyBlanks(file.get(), kyrelplugin::kTextBlanks)) {
    kyrelplugin::refuseEmptyFile(path);
    return true;
  }
  Init_lissage(options.shapeFactor);
  ImportRun run(options);
  LineReader lines(file.get());
  HeaderSeen seen;
  const bool headerEnds = skipHeader(lines, &seen);
  // A header of this dialect's own comments that never ends was cut.
  if (!headerEnds && seen.level == kReadLevel) {
    errSetStrError(("the file ends at line " + std::to_string(lines.lines()) +
                    " inside its Illustrator 3 header: it is cut short").c_str());
    return true;
  }
  if (headerEnds && !readBody(lines, &run)) {
    // What was read is only a part of the drawing: the run releases it.
    const std::string why = "the file ends at line " + std::to_string(lines.lines()) +
                            " before its trailer (%%Trailer or %%EOF): it is cut short";
    errSetStrError(why.c_str());
    return true;
  }
  if (headerEnds) run.finish();
  run.take(out);
  if (aiImportEmpty(*out)) {
    const std::string why = "the file is " + seen.dialect() + ", and " +
                            (headerEnds ? "no path was found in its body" : "its header has no Illustrator 3 end") +
                            ": only the paths of Illustrator 3 documents are read";
    errSetStrError(why.c_str());
  }
  return true;
}

bool aiImportEmpty(const AI_IMPORT& import) { return arraySize(import.plain) == 0 && import.groupCount == 0; }

void aiFreeImport(AI_IMPORT* import, int owned, bool ownPlain) {
  for (int i = 0; i < owned && i < import->groupCount; ++i) {
    Free_GEN3D(import->groups[i].shape);
    Free_GEN3D(import->groups[i].holes);
  }
  Free(import->groups);
  if (ownPlain) Free_Array_GEN3D(import->plain);
  Free(import->plain);
  *import = AI_IMPORT{};
}

}  // namespace aiio
