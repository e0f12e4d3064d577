// The IGES writer.  Directory records go straight into the output file;
// each entity's Parameter Data records are built beside them and spooled,
// then copied in after the last Directory record.
#include "iges/iges_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/exportmesh.h"
#include "geokern/fileio.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/nurbs.h"
#include "geokern/prefs.h"
#include "geokern/query.h"
#include "geokern/units.h"
#include "iges/iges_file.h"
#include "kyrelplugin/entry.h"
#include "kyrelplatform/float_text.h"
#include "kyrelplugin/output_file.h"
#include "toolhost/toolhost.h"

namespace iges {

namespace {

constexpr kyrelplatform::Real kDoubleReal = kyrelplatform::Real::kDouble;

// The generator request: NURBS hand-over, a smoothed object itself, the
// writer mark, and facets of more than four corners triangulated as the
// other writers triangulate them: a reader need not rebuild a group of
// five or more lines as one face, and a non-planar one has no face.
constexpr int kMeshFlags = kExportNurbs | kExportSmoothed | kExportTriLarge | kExportWriterMark;
constexpr int kMsgExporting = pluginMessageId(2);

// The last column a parameter value may end in: the "," before it and the
// "," or ";" after it still fit the record's parameter columns.
constexpr size_t kValueEnd = size_t(kParameterColumns) - 2;
// The largest number of that many decimal digits.
constexpr long largestOfDigits(int digits) { return digits > 0 ? 10 * largestOfDigits(digits - 1) + 9 : 0; }
// The largest sequence number its columns hold.
constexpr long kMaxSequence = largestOfDigits(kSequenceColumns);
std::string sequenceDigits() { return "the sequence numbers have " + std::to_string(kSequenceColumns) + " digits"; }
constexpr size_t kMaxBaseName = 64;
// Spooled Parameter Data kept in memory before they go to the temporary.
constexpr size_t kSpoolMemory = size_t(4) << 20;

// Every entity is visible, independent, geometry, top-down (the status
// number 0, its digits written whole): a reader that honours blank status
// shows a blanked mesh's lines and facet groups as nothing at all, and the
// groups already say which lines are whose.
constexpr long kStatusVisible = 0;
// Line font pattern 1: solid.
constexpr long kSolidFont = 1;
// The letters of the sections.
constexpr char kStartLetter = 'S', kGlobalLetter = 'G', kDirectoryLetter = 'D', kParameterLetter = 'P',
               kTerminateLetter = 'T';

// One record: the data left-aligned in the data columns, the section letter
// and the sequence number right-aligned in its columns, a line feed.
std::string recordText(const std::string& data, char letter, long sequence) {
  char line[kLineColumns + 2];
  const int n = std::snprintf(line, sizeof line, "%-*s%c%*ld\n", kDataColumns, data.c_str(), letter, kSequenceColumns,
                              sequence);
  return std::string(line, size_t(std::min(n, int(sizeof line) - 1)));
}

// The data of a Directory record: each field right-aligned in its columns,
// the status field with its zeros.
std::string directoryData(const long (&fields)[kDirectoryFields], bool holdsStatus) {
  std::string data;
  char text[kDirectoryFieldWidth + 1];
  for (int i = 0; i < kDirectoryFields; ++i) {
    const bool status = holdsStatus && i == directory::kStatus.index;
    std::snprintf(text, sizeof text, status ? "%0*ld" : "%*ld", kDirectoryFieldWidth, fields[i]);
    data += text;
  }
  return data;
}

struct PairHash {
  size_t operator()(uint64_t key) const { return std::hash<uint64_t>{}(key * 0x9E3779B97F4A7C15ull); }
};

uint64_t pairKey(int a, int b) {
  if (a > b) std::swap(a, b);
  return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

const char* unitFields(int unit, const char** name) {
  switch (unit) {
    case kUnitPlain:
    case kUnitFeetFraction:
    case kUnitFeetDecimal:
      *name = "4HINCH";
      return "1";
    case kUnitCentimetre:
      *name = "2HCM";
      return "10";
    case kUnitMetre:
      *name = "1HM";
      return "6";
    default:  // millimetres, and pixels
      *name = "2HMM";
      return "2";
  }
}

std::string hollerith(const std::string& text) { return std::to_string(text.size()) + "H" + text; }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

class Writer {
 public:
  Writer(kyrelplugin::OutputFile& out, int meshMode, int curveMode)
      : out_(out), meshMode_(meshMode), curveMode_(curveMode) {}

  bool failed() const { return failed_; }
  void startAndGlobal(const std::string& base);
  void object(GEN3D* shape);
  // The Terminate record, then the spooled Parameter Data copied in.
  bool finish();

 private:
  void fail(const std::string& why) {
    if (!failed_) errSetStrError(why.c_str());
    failed_ = true;
  }
  // Parameter Data of one entity.
  void begin(const std::string& header);
  void value(const char* text, size_t m);
  void integer(long v);
  // Six decimals where they keep v as a float (a coordinate), or as a
  // double with kDoubleReal (a knot, a weight), more where they would not.
  void real(double v, kyrelplatform::Real kind = kyrelplatform::Real::kFloat);
  void tail(const std::string& text);
  // Ends the entity's text; returns its P record count.
  long end();
  void record();
  // The two Directory records of an entity begun at D nextD_.
  void directory(int type, long pLine, long pCount, int colour, int form);
  void spool(const char* data, size_t size);

  void lines(const EXPORT_MESH& mesh, bool curve);
  void nurbsCurve(const NURBS& curve);
  void nurbsPatch(const PATCH_NURBS& patch);
  void group(const std::vector<long>& members);
  void progress(long step) {
    if (_KRUN_DoWait) _KRUN_DoWait(int(progressBase_ + step));
  }

  kyrelplugin::OutputFile& out_;
  int meshMode_, curveMode_;
  bool failed_ = false;
  long nextD_ = 1, nextP_ = 1;
  int globalCount_ = 0;
  int level_ = 0, colour_ = 1;
  long progressBase_ = 0;
  // The entity being built.
  std::string rec_;
  long firstP_ = 0;
  // The Parameter Data spooled so far.
  std::string spool_;
  std::unique_ptr<FILE, FileCloser> overflow_;
};

void Writer::spool(const char* data, size_t size) {
  spool_.append(data, size);
  if (spool_.size() < kSpoolMemory || failed_) return;
  if (!overflow_) {
    overflow_.reset(std::tmpfile());
    if (!overflow_) {
      fail(std::string("cannot make a temporary file for the IGES parameter data: ") + std::strerror(errno));
      return;
    }
  }
  if (std::fwrite(spool_.data(), 1, spool_.size(), overflow_.get()) != spool_.size()) {
    fail(std::string("cannot write the IGES parameter data to a temporary file: ") + std::strerror(errno));
    return;
  }
  spool_.clear();
}

void Writer::startAndGlobal(const std::string& base) {
  const std::string file = base + ".igs";
  out_.print("%s", recordText(file, kStartLetter, 1).c_str());
  const char* unitName = nullptr;
  const char* unitFlag = unitFields(gPrefsPtr ? gPrefsPtr->lengthUnit : kUnitPlain, &unitName);
  // Fields with their delimiters, in order (field numbers from 1).
  const std::vector<std::string> fields = {
      ",", ",", hollerith(base + ".x") + ",", hollerith(file) + ",", "7HKYREL3D,", "2Hv6,", "32,", "38,", "7,",
      "133,", "16,", hollerith(file) + ",", "1.0,", std::string(unitFlag) + ",", std::string(unitName) + ",", "1,",
      "1.,", "13H920625.131100,", "0.000001,", "100000,", "6HTALVEK,", "4HQRNV,", "4,", "0;"};
  std::string line;
  bool twelveOpened = false;
  auto flush = [&] {
    out_.print("%s", recordText(line, kGlobalLetter, ++globalCount_).c_str());
    line.clear();
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    const int number = int(i) + 1;
    const std::string& f = fields[i];
    bool open = !line.empty() && line.size() + f.size() > size_t(kDataColumns);
    // Field 12 stays in its record only when it ends by column 71; field
    // 13 and field 21 open records of their own.
    if (number == 12 && !line.empty() && line.size() + f.size() > size_t(kDataColumns) - 1) open = true;
    if (number == 12) twelveOpened = open || line.empty();
    if (number == 13 && !twelveOpened && !line.empty()) open = true;
    if (number == 21 && !line.empty()) open = true;
    if (open) flush();
    line += f;
  }
  flush();
}

void Writer::begin(const std::string& header) {
  rec_ = header;
  firstP_ = nextP_;
}

void Writer::value(const char* text, size_t m) {
  if (rec_.size() + m <= kValueEnd) {
    rec_ += ',';
    rec_.append(text, m);
    return;
  }
  if (m > kValueEnd + 1) {
    fail(std::string("a number too wide for an IGES parameter record: ") + text);
    return;
  }
  rec_ += ',';
  record();
  rec_.assign(text, m);
}

void Writer::integer(long v) {
  char text[32];
  const int m = std::snprintf(text, sizeof text, "%ld", v);
  value(text, size_t(m));
}

void Writer::real(double v, kyrelplatform::Real kind) {
  if (!std::isfinite(v)) {
    fail("a coordinate, weight or knot is not a finite number: IGES has no text for it");
    return;
  }
  const kyrelplatform::FixedText text(v, 6, kind);
  value(text.c_str(), std::strlen(text.c_str()));
}

void Writer::tail(const std::string& text) {
  // text starts with its ","; it opens the next record without it.
  if (rec_.size() + text.size() - 1 <= kValueEnd) {
    rec_ += text;
    return;
  }
  rec_ += ',';
  record();
  rec_ = text.substr(1);
}

void Writer::record() {
  if (nextP_ > kMaxSequence) {
    fail("too many IGES parameter records: " + sequenceDigits());
    rec_.clear();
    return;
  }
  char data[kDataColumns + 1];
  std::snprintf(data, sizeof data, "%-*s%*ld", kParameterColumns, rec_.c_str(), kPointerColumns, nextD_);
  const std::string line = recordText(data, kParameterLetter, nextP_);
  spool(line.data(), line.size());
  ++nextP_;
  rec_.clear();
}

long Writer::end() {
  rec_ += ';';
  record();
  return nextP_ - firstP_;
}

void Writer::directory(int type, long pLine, long pCount, int colour, int form) {
  if (nextD_ + kDirectoryRecords - 1 > kMaxSequence) {
    fail("too many IGES directory records: " + sequenceDigits());
    return;
  }
  // Every field the table does not name is 0.
  long fields[kDirectoryRecords][kDirectoryFields] = {};
  const struct {
    DirectoryField field;
    long value;
  } values[] = {{directory::kType, type},           {directory::kParameters, pLine},
                {directory::kLineFont, kSolidFont},  {directory::kLevel, level_},
                {directory::kStatus, kStatusVisible}, {directory::kTypeAgain, type},
                {directory::kColour, colour},        {directory::kParameterLines, pCount},
                {directory::kForm, form}};
  for (const auto& v : values) fields[v.field.line][v.field.index] = v.value;
  for (int line = 0; line < kDirectoryRecords; ++line) {
    const std::string data = directoryData(fields[line], line == directory::kStatus.line);
    out_.print("%s", recordText(data, kDirectoryLetter, nextD_ + line).c_str());
  }
  nextD_ += kDirectoryRecords;
}

void Writer::group(const std::vector<long>& members) {
  begin("402");
  integer(long(members.size()));
  for (long d : members) integer(d);
  const long first = firstP_;
  const long count = end();
  directory(402, first, count, 0, 7);
}

void Writer::lines(const EXPORT_MESH& mesh, bool curve) {
  const bool meshGroups = meshMode_ == 1 || meshMode_ == 2;
  const bool asLines = curve || meshMode_ == 2 || meshMode_ == 4;
  const int edges = mesh.edgeCount;
  auto point = [&](int i) -> const POINT3D* {
    if (i < 0 || i >= mesh.pointCount || !mesh.points) {
      fail("the export mesh names a point it does not hold");
      return nullptr;
    }
    return &mesh.points[i];
  };
  std::vector<long> lineD;
  if (curve && curveMode_ == 2) {
    begin("106,2");
    integer(2L * edges);
    for (int e = 0; e < edges && !failed_; ++e)
      for (int ends : {mesh.edges[e].first, mesh.edges[e].second})
        if (const POINT3D* p = point(ends)) {
          real(p->x);
          real(p->y);
          real(p->z);
        }
    const long first = firstP_;
    const long count = end();
    directory(106, first, count, colour_, 12);
    progressBase_ += 2L * edges;
    return;
  }
  lineD.reserve(size_t(edges));
  for (int e = 0; e < edges && !failed_; ++e) {
    const POINT3D* a = point(mesh.edges[e].first);
    const POINT3D* b = point(mesh.edges[e].second);
    if (!a || !b) break;
    begin(asLines ? "110" : "106,2,2");
    for (const POINT3D* p : {a, b}) {
      real(p->x);
      real(p->y);
      real(p->z);
    }
    const long first = firstP_;
    const long count = end();
    lineD.push_back(nextD_);
    directory(asLines ? 110 : 106, first, count, colour_, asLines ? 0 : 12);
    if ((e & 1023) == 0) progress(2L * e);
  }
  progressBase_ += 2L * edges;

  std::vector<long> facetD;
  const bool facets = mesh.facetCount > 0 && mesh.facets;
  if (facets && meshGroups && !failed_) {
    // Each side names the line of the first edge joining its two points.
    std::unordered_map<uint64_t, int, PairHash> edgeOf;
    edgeOf.reserve(size_t(lineD.size()));
    for (int e = 0; e < int(lineD.size()); ++e) edgeOf.emplace(pairKey(mesh.edges[e].first, mesh.edges[e].second), e);
    std::vector<long> members;
    int at = 0;
    for (int f = 0; f < mesh.facetCount && !failed_; ++f) {
      if (at >= mesh.facetLen || mesh.facets[at] < 0 || mesh.facets[at] >= mesh.facetLen - at) {
        fail("the export mesh's facet list ends inside a facet");
        break;
      }
      const int k = mesh.facets[at];
      const int32_t* corner = mesh.facets + at + 1;
      members.clear();
      for (int c = 0; c < k; ++c) {
        const int a = corner[c], b = corner[(c + 1) % k];
        if (a == b) continue;
        const auto hit = edgeOf.find(pairKey(a, b));
        // A side that no edge joins has no line to name.
        if (hit != edgeOf.end()) members.push_back(lineD[size_t(hit->second)]);
      }
      // A group of nothing is no group: readers refuse a 402 without members.
      if (!members.empty()) {
        facetD.push_back(nextD_);
        group(members);
      }
      if ((f & 1023) == 0) progress(at);
      at += k + 1;
    }
    progressBase_ += mesh.facetLen;
  }
  if (failed_) return;
  const std::vector<long>& members = facets ? facetD : lineD;
  if (((curve && curveMode_ == 1) || (!curve && meshGroups)) && !members.empty()) group(members);
}

void Writer::nurbsCurve(const NURBS& curve) {
  const int n = curve.numPts, p = curve.degree, k = curve.numKnots;
  char header[64];
  std::snprintf(header, sizeof header, "126,%d,%d,0,0,0,0", n - 1, p);
  begin(header);
  for (int i = 0; i < k; ++i) real(curve.knots[i], kDoubleReal);
  for (int i = 0; i < n; ++i) real(curve.weights[i], kDoubleReal);
  for (int i = 0; i < n; ++i) {
    real(curve.ctrlPts[i].x);
    real(curve.ctrlPts[i].y);
    real(curve.ctrlPts[i].z);
  }
  // The parameter range as the very texts of its knots, each placed as a
  // value of its own: a record holds only so many columns.
  real(curve.knots[p], kDoubleReal);
  real(curve.knots[k - p - 1], kDoubleReal);
  tail(",0.0,0.0,0.0,0,0");
  const long first = firstP_;
  const long count = end();
  directory(126, first, count, colour_, 0);
}

void Writer::nurbsPatch(const PATCH_NURBS& patch) {
  const int rows = patch.numPtsU, columns = patch.numPtsV, du = patch.degreeU, dv = patch.degreeV;
  const int ku = patch.numKnotsU, kv = patch.numKnotsV;
  char header[96];
  std::snprintf(header, sizeof header, "128,%d,%d,%d,%d,0,0,0,0,0", rows - 1, columns - 1, du, dv);
  begin(header);
  for (int i = 0; i < ku; ++i) real(patch.knotsU[i], kDoubleReal);
  for (int i = 0; i < kv; ++i) real(patch.knotsV[i], kDoubleReal);
  // The row (u) index runs fastest.
  for (int j = 0; j < columns; ++j)
    for (int i = 0; i < rows; ++i) real(patch.weights[i][j], kDoubleReal);
  for (int j = 0; j < columns; ++j)
    for (int i = 0; i < rows; ++i) {
      real(patch.ctrlPts[i][j].x);
      real(patch.ctrlPts[i][j].y);
      real(patch.ctrlPts[i][j].z);
    }
  // The parameter ranges are the patch's own, whatever its knots span.
  real(patch.knotsU[du], kDoubleReal);
  real(patch.knotsU[ku - du - 1], kDoubleReal);
  real(patch.knotsV[dv], kDoubleReal);
  real(patch.knotsV[kv - dv - 1], kDoubleReal);
  tail(",0,0");
  const long first = firstP_;
  const long count = end();
  directory(128, first, count, colour_, 0);
}

void Writer::object(GEN3D* shape) {
  EXPORT_MESH* mesh = Generate_New(shape, kMeshFlags, _TRUN_ctxtTransformIO);
  if (!mesh) {
    if (!*errGetLongError()) errSetStrError("the export mesh of an object could not be made");
    failed_ = true;
    return;
  }
  const bool curve = (shape->status & kKindCurve) != 0;
  if (++level_ > 254) level_ = 1;
  if (++colour_ > 6) colour_ = 2;
  if (mesh->curve && (curve || !mesh->patch)) {
    if (Check_NURBS(mesh->curve))
      nurbsCurve(*mesh->curve);
    else
      failed_ = true;
  } else if (mesh->patch) {
    if (Check_PATCH_NURBS(mesh->patch))
      nurbsPatch(*mesh->patch);
    else
      failed_ = true;
  } else {
    lines(*mesh, curve);
  }
  Generate_Close(mesh);
}

bool Writer::finish() {
  if (failed_) return false;
  // The count of each section's records, as its letter and a sequence number.
  std::string counts;
  char count[kSequenceColumns + 2];
  for (const auto& [letter, records] : {std::pair<char, long>{kStartLetter, 1}, {kGlobalLetter, globalCount_},
                                        {kDirectoryLetter, nextD_ - 1}, {kParameterLetter, nextP_ - 1}}) {
    std::snprintf(count, sizeof count, "%c%*ld", letter, kSequenceColumns, records);
    counts += count;
  }
  const std::string line = recordText(counts, kTerminateLetter, 1);
  spool(line.data(), line.size());
  if (failed_) return false;
  if (overflow_) {
    std::FILE* f = overflow_.get();
    if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) {
      fail(std::string("cannot read back the IGES parameter data: ") + std::strerror(errno));
      return false;
    }
    std::vector<char> block(size_t(1) << 16);
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) out_.write(block.data(), got);
    if (std::ferror(f)) {
      fail(std::string("cannot read back the IGES parameter data: ") + std::strerror(errno));
      return false;
    }
  }
  out_.write(spool_.data(), spool_.size());
  return out_.good();
}

}  // namespace

std::string igesOutputBaseName(const char* path) {
  std::vector<char> stem(PATH_MAX + 1), ext(PATH_MAX + 1), name(PATH_MAX + 1);
  Get_extension(path, stem.data(), ext.data());
  ioGetFileFromPath(stem.data(), name.data());
  std::string base = name.data();
  if (base.size() > kMaxBaseName) {
    size_t cut = kMaxBaseName;
    // Not inside a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  for (char& c : base)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  return base;
}

namespace {

// The whole file, shapes in order, with modes already in range.
bool igesWriteObjects(GEN3D** shapes, int count, const char* path, int meshMode, int curveMode) {
  if (!path || !*path) {
    errSetStrError("no file to write");
    return false;
  }
  kyrelplugin::CLocaleScope locale;
  kyrelplugin::OutputFile out;
  if (!out.open(UnixPath2MsDOSPath(path))) return false;
  Writer writer(out, meshMode, curveMode);
  writer.startAndGlobal(igesOutputBaseName(path));
  long total = 0;
  for (int i = 0; i < count; ++i) {
    if (shapes[i]->status & (kKindCurve | kKindShape)) {
      const auto* r = static_cast<const REP3D*>(shapes[i]);
      total += r->facetLen + 2L * r->numEdges;
    }
  }
  if (_KRUN_InitWait) _KRUN_InitWait(kMsgExporting, 1, int(std::min<long>(total, INT32_MAX)), 0);
  errSetStrError("");
  for (int i = 0; i < count && !writer.failed(); ++i) writer.object(shapes[i]);
  if (_KRUN_CloseWait) _KRUN_CloseWait();
  return writer.finish() && out.commit();
}

}  // namespace

bool igesWriteShapes(GEN3D** shapes, int count, const char* path, int meshMode, int curveMode) {
  if (meshMode < 1 || meshMode > 4) meshMode = 1;
  if (curveMode < 1 || curveMode > 3) curveMode = 1;
  return igesWriteObjects(shapes, count, path, meshMode, curveMode);
}

}  // namespace iges

bool igesWriteFile(ARRAY shapes, const char* path) {
  ARRAY flat = dataGetShapesArray(shapes);
  const int n = flat ? arraySize(flat) : 0;
  const bool ok = iges::igesWriteShapes(reinterpret_cast<GEN3D**>(flat), n, path, 1, 1);
  if (flat) Free(flat);
  return ok;
}
