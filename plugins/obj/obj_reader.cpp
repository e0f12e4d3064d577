// The OBJ statement reader.  Statements dispatch on the keyword table; the
// reference lists of "f", "l" and "p" and the number lists of "parm" may
// go on over lines that end with " \", which are read in a loop (a face
// continued over any number of lines takes no stack).
#include "obj/obj_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "obj/obj_numbers.h"

namespace objx {

namespace {

// Free-form kinds kept while a block is open: the keyword ids.
constexpr int kFreeFormCurve = kObjCurv;
constexpr int kFreeFormTrimCurve = kObjCurv2;
constexpr int kFreeFormSurface = kObjSurf;

// An index right after a slash: a blank there is an empty slot, not the
// start of the next reference.
bool scanSlot(const char* p, int* id, const char** end) {
  return *p != ' ' && *p != '\t' && scanInt(p, id, end);
}

// One reference in the given form ("%d", "%d/%d", "%d//%d", "%d/%d/%d"),
// with a character after it as "%c" requires; *end is that character.
// Empty slots after the form's own ("1//", "1/2/") count as absent, as
// other readers take them.
bool readForm(const char* p, int form, int ids[3], const char** end) {
  if (!scanInt(p, &ids[0], &p)) return false;
  if (form == kFormVT || form == kFormVTN) {
    if (*p != '/' || !scanSlot(p + 1, &ids[1], &p)) return false;
  }
  if (form == kFormVN || form == kFormVTN) {
    if (form == kFormVN) {
      if (p[0] != '/' || p[1] != '/') return false;
      p += 1;
    }
    if (*p != '/' || !scanSlot(p + 1, &ids[2], &p)) return false;
  }
  const char* rest = p;
  while (*rest == '/') ++rest;
  if (rest != p && (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == '\\')) p = rest;
  if (*p == '\0') return false;
  *end = p;
  return true;
}

void keep(int form, const int ids[3], std::vector<int>* v, std::vector<int>* vt, std::vector<int>* vn) {
  v->push_back(ids[0]);
  if (form & kFormVT) vt->push_back(ids[1]);
  if (form & kFormVN) vn->push_back(ids[2]);
}

// The text up to the line end.
void cutAtLineEnd(char* text) { text[std::strcspn(text, "\n")] = '\0'; }

int* orNull(std::vector<int>& list) { return list.empty() ? nullptr : list.data(); }

}  // namespace

ObjReader::ObjReader() : objTable_(objKeywords()) {}

bool ObjReader::readReferences(FILE* file, const char* text, int* form, std::vector<int>* v, std::vector<int>* vt,
                               std::vector<int>* vn) {
  int mask = *form;
  bool continuation = false;
  const char* p = text;
  for (;;) {
    p = skipChars(p, " ");
    // The first reference of the statement fixes the form, tried from the
    // richest down; a continuation line keeps the form so that the lists
    // stay parallel.
    int ids[3] = {};
    const int lowest = continuation ? mask : kFormV;
    int f = continuation ? mask : kFormVTN;
    for (; f >= lowest; --f)
      if ((f & mask) == f && readForm(p, f, ids, &p)) break;
    if (f < lowest) return false;
    keep(f, ids, v, vt, vn);
    for (;;) {
      if (*p != ' ') {
        *form = f;
        return true;
      }
      p = skipChars(p, " ");
      if (*p == '\n' || *p == '\r' || *p == '\0') {
        *form = f;
        return true;
      }
      if (*p == '\\') break;
      if (!readForm(p, f, ids, &p)) return false;
      keep(f, ids, v, vt, vn);
    }
    if (!readLine(file, &continued_)) return false;
    p = continued_.c_str();
    mask = f;
    continuation = true;
  }
}

bool ObjReader::readNumberList(FILE* file, const char* text, std::vector<float>* values) {
  const char* p = text;
  for (;;) {
    p = skipChars(p, " ");
    if (*p == '\0' || *p == '\n') return true;
    if (*p == '\\') {
      if (!readLine(file, &continued_)) return false;
      p = continued_.c_str();
      continue;
    }
    float x;
    // The cursor moves past what the conversion took, so it always moves.
    if (!scanFloat(p, &x, &p) || *p == '\0') return false;
    values->push_back(x);
  }
}

bool ObjReader::readObjFile(const char* path, ObjElementSink* sink) {
  FILE* file = openWithDirectory(path, &directory_);
  if (!file) return false;
  error_ = false;
  cutStatement_.clear();
  std::fill(std::begin(read_), std::end(read_), 0L);
  std::string line;
  bool lastFailed = false;
  std::string failed;  // the last statement, when it did not read
  while (readLine(file, &line)) {
    const char* rest = nullptr;
    const int id = objTable_.matchKeyword(line.c_str(), &rest);
    // Numbers and references: whether this statement read.  Coordinates
    // only raise the flag, references set it to their outcome.
    const bool flag = error_;
    const bool raises = id == kObjVertex || id == kObjNormal || id == kObjTexCoord || id == kObjParamVertex;
    const bool sets = id == kObjFace || id == kObjLine || id == kObjPoint;
    if (raises) error_ = false;
    readStatement(file, id, line.data() + (rest - line.c_str()), sink);
    lastFailed = (raises || sets) && error_;
    if ((raises || sets) && !error_) ++read_[id];
    if (lastFailed) failed.assign(line, 0, line.size() - 1);
    if (raises) error_ = error_ || flag;
  }
  // A last statement that does not read and has no line end after it is
  // one the end of the file cut.
  if (lastFailed && std::fseek(file, -1, SEEK_END) == 0) {
    const int c = std::fgetc(file);
    if (c != '\n' && c != '\r') cutStatement_ = failed;
  }
  std::fclose(file);
  if (error_) {
    sink->abort();
    return false;
  }
  sink->finish();
  curveType_ = kNone;
  freeForm_ = kNone;
  return true;
}

std::string ObjReader::statementsRead() const {
  const struct {
    int id;
    const char *one, *many;
  } kinds[] = {{kObjVertex, "vertex", "vertices"}, {kObjFace, "face", "faces"}, {kObjLine, "line", "lines"},
               {kObjPoint, "point statement", "point statements"}};
  std::string text;
  for (const auto& k : kinds)
    text += (text.empty() ? "" : ", ") + std::to_string(read_[k.id]) + " " + (read_[k.id] == 1 ? k.one : k.many);
  return text;
}

void ObjReader::readStatement(FILE* file, int id, char* rest, ObjElementSink* sink) {
  float f[4];
  switch (id) {
    case kObjVertex:
      switch (scanFloats(rest, f, 4)) {
        case 3: sink->addVertex3(f[0], f[1], f[2]); break;
        case 4: sink->addVertex4(f[0], f[1], f[2], f[3]); break;
        default: error_ = true;
      }
      break;
    case kObjNormal:
      if (scanFloats(rest, f, 3) == 3) sink->addNormal(f[0], f[1], f[2]);
      else error_ = true;
      break;
    case kObjTexCoord:
      switch (scanFloats(rest, f, 3)) {
        case 1: sink->addTexCoord1(f[0]); break;
        case 2: sink->addTexCoord2(f[0], f[1]); break;
        case 3: sink->addTexCoord3(f[0], f[1], f[2]); break;
        default: error_ = true;
      }
      break;
    case kObjParamVertex:
      switch (scanFloats(rest, f, 3)) {
        case 2: sink->addParamVertex2(f[0], f[1]); break;
        case 3: sink->addParamVertex3(f[0], f[1], f[2]); break;
        default: error_ = true;
      }
      break;
    case kObjFace:
    case kObjLine:
    case kObjPoint: {
      int form = id == kObjFace ? kFormVTN : id == kObjLine ? kFormVT : kFormV;
      v_.clear();
      vt_.clear();
      vn_.clear();
      const bool ok = readReferences(file, rest, &form, &v_, &vt_, &vn_);
      error_ = !ok;
      if (!ok) break;
      const int n = static_cast<int>(v_.size());
      if (id == kObjFace) sink->addFace(n, v_.data(), orNull(vt_), orNull(vn_));
      else if (id == kObjLine) sink->addLine(n, v_.data(), orNull(vt_));
      else sink->addPoints(n, v_.data());
      break;
    }
    case kObjGroup: {
      std::vector<char*> words;
      splitWords(rest, " \n", &words);
      // Every word of the name, one space between words, as other readers
      // keep it: "g left wing" names one group "left wing".
      std::string name;
      for (const char* word : words) (name.empty() ? name : name += ' ') += word;
      sink->beginGroup(words.empty() ? "default" : name.c_str());
      break;
    }
    case kObjObject:
      cutAtLineEnd(rest);
      sink->setObjectName(rest);
      break;
    case kObjUsemtl:
      cutAtLineEnd(rest);
      sink->useMaterial(materials_.find(rest));
      break;
    case kObjMtllib: {
      std::vector<char*> words;
      splitWords(rest, " \n", &words);
      for (const char* word : words) {
        const std::string library = joinDirectory(directory_, word);
        if (readMaterialLibrary(library.c_str(), &materials_)) continue;
        const std::string why = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        const std::string note = "the material library " + library + " cannot be read (" + why +
                                 "): its materials are left out";
        if (std::find(notes_.begin(), notes_.end(), note) == notes_.end()) notes_.push_back(note);
      }
      break;
    }
    case kObjDeg:
      if (curveType_ != kNone) {
        int d[2];
        const int n = scanInts(rest, d, 2);
        if (n == 1) sink->setDegree(d[0]);
        else if (n == 2) sink->setDegrees(d[0], d[1]);
      }
      break;
    case kObjCurv:
    case kObjCurv2:
    case kObjSurf: readFreeForm(file, id, rest, sink); break;
    case kObjParmU:
    case kObjParmV: {
      numbers_.clear();
      const bool ok = readNumberList(file, rest, &numbers_);
      const bool fits = id == kObjParmU ? freeForm_ != kNone : freeForm_ == kFreeFormSurface;
      if (!fits) break;
      error_ = !ok;
      if (!ok) break;
      if (id == kObjParmU) sink->addParmU(static_cast<int>(numbers_.size()), numbers_.data());
      else sink->addParmV(static_cast<int>(numbers_.size()), numbers_.data());
      break;
    }
    case kObjTrim:
    case kObjHole:
    case kObjScrv: readLoopSegments(rest, sink); break;
    case kObjEnd: {
      const int open = freeForm_;
      freeForm_ = kNone;
      if (open == kFreeFormCurve) sink->endCurve();
      else if (open == kFreeFormTrimCurve) sink->endTrimCurve();
      else if (open == kFreeFormSurface) sink->endSurface();
      break;
    }
    case -1: error_ = true; break;
    default:
      if (id >= kObjCstypeBmatrix && id <= kObjCstypeRatTaylor) curveType_ = sink->setCurveType(id) ? id : kNone;
      break;  // the other keywords are read and ignored
  }
}

void ObjReader::readFreeForm(FILE* file, int id, const char* rest, ObjElementSink* sink) {
  // "curv u0 u1 refs", "surf s0 s1 t0 t1 refs", "curv2 refs".
  const int wanted = id == kObjCurv ? 2 : id == kObjSurf ? 4 : 0;
  float range[4] = {};
  const int count = scanFloats(rest, range, wanted);
  bool bad = count != wanted;
  const char* p = rest;
  for (int k = 0; k < count && !bad; ++k) {
    if (*p == '\0' || *p == '\n') bad = true;
    p += std::strcspn(p, " \n");
    p = skipChars(p, " ");
  }
  v_.clear();
  vt_.clear();
  vn_.clear();
  int form = kFormVTN;
  if (!readReferences(file, p, &form, &v_, &vt_, &vn_)) bad = true;
  error_ = error_ || bad;
  if (curveType_ == kNone) {
    error_ = false;
    return;
  }
  if (error_) {
    freeForm_ = kNone;
    return;
  }
  freeForm_ = id;
  const int n = static_cast<int>(v_.size());
  if (id == kObjCurv) sink->beginCurve(curveType_, range[0], range[1], n, v_.data(), orNull(vt_), orNull(vn_));
  else if (id == kObjCurv2) sink->beginTrimCurve(curveType_, n, v_.data());
  else sink->beginSurface(curveType_, range[0], range[1], range[2], range[3], n, v_.data(), orNull(vt_), orNull(vn_));
}

void ObjReader::readLoopSegments(const char* rest, ObjElementSink* sink) {
  // Triples (u0, u1, curve) on this one line; a backslash is a separator.
  static constexpr const char* kSeparators = " \n\t\\";
  error_ = true;
  const char* p = rest;
  while (*p) {
    float u0, u1;
    int curve;
    const char* s;
    if (!scanFloat(p, &u0, &s)) return;
    s = skipChars(s, kSeparators);
    if (!*s || !scanFloat(s, &u1, &s)) return;
    s = skipChars(s, kSeparators);
    if (!*s || !scanInt(s, &curve, &s)) return;
    p = skipChars(s, kSeparators);
    sink->addTrimSegment(u0, u1, curve);
    error_ = false;
  }
}

}  // namespace objx
