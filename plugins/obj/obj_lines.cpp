// Lines, keyword tables and paths of the OBJ and MTL readers.
#include "obj/obj_lines.h"

#include <algorithm>
#include <cstring>

#include "kyrelplatform/input_file.h"

namespace objx {

namespace {

constexpr const char* kObjWords[kObjKeywordCount] = {
    "#", "bmat u", "bmat v", "con", "cstype bmatrix", "cstype bezier", "cstype bspline", "cstype cardinal",
    "cstype taylor", "cstype rat bmatrix", "cstype rat bezier", "cstype rat bspline", "cstype rat cardinal",
    "cstype rat taylor", "curv", "curv2", "curv3", "deg", "end", "f", "g", "hole", "parm u", "parm v", "s",
    "scrv", "surf", "trim", "usemtl", "v", "vn", "vt", "bsp", "bzp", "cdc", "res", "maplib", "usermap", "mg",
    "mtllib", "bevel", "c interp", "d interp", "shadow obj", "trace obj", "ctech", "stech", "lod", "sp", "l",
    "p", "vp", "o"};
constexpr const char* kMtlWords[kMtlKeywordCount] = {"#", "newmtl", "Ka", "Kd", "Ks", "Ns", "illum", "d", "map_Kd"};

// Byte order, a shorter string first at a common prefix.
int compareKeywords(const char* a, const char* b) {
  return std::strcmp(a, b);  // strcmp compares as unsigned char
}

bool endsWord(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\0'; }

// Editors that save UTF-8 may begin the text with a byte-order mark; read
// as text it would glue itself to the first keyword.
constexpr unsigned char kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

void skipByteOrderMark(FILE* file) {
  unsigned char head[sizeof kUtf8Mark];
  if (std::fread(head, 1, sizeof head, file) != sizeof head || std::memcmp(head, kUtf8Mark, sizeof head) != 0)
    std::rewind(file);
}

}  // namespace

bool readLine(FILE* file, std::string* line) {
  line->clear();
  for (;;) {
    const int c = getc_unlocked(file);
    if (c == EOF) break;
    if (c == '\n' || c == '\r') {
      if (line->empty()) continue;
      break;
    }
    line->push_back(static_cast<char>(c));
  }
  if (line->empty()) return false;
  line->push_back('\n');
  return true;
}

void KeywordTable::insertKeyword(const char* keyword, int id) {
  size_t lo = 0, hi = entries_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (compareKeywords(entries_[mid].keyword, keyword) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < entries_.size() && compareKeywords(entries_[lo].keyword, keyword) == 0) throw KeywordAlreadyExist{keyword, id};
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(lo), Entry{keyword, id});
}

// The walk narrows [lo, hi) to the keywords that share the line's first pos
// characters; in byte order a keyword ending at pos comes first in that
// range, so it is checked there as a candidate.  Characters compare as
// signed bytes: a line byte above 127 matches no keyword.
int KeywordTable::matchKeyword(const char* line, const char** rest) const {
  const bool words = rules_ == Rules::Words;
  const char* start = skipChars(line, words ? " \t" : " ");
  size_t lo = 0, hi = entries_.size();
  int best = -1;
  size_t bestLength = 0;
  for (size_t pos = 0;; ++pos) {
    const signed char c = static_cast<signed char>(start[pos]);
    if (lo < hi && entries_[lo].keyword[pos] == '\0') {
      if (!words || endsWord(start[pos])) {
        best = static_cast<int>(lo);
        bestLength = pos;
      }
      ++lo;
    }
    if (c == '\0') break;
    while (lo < hi && static_cast<signed char>(entries_[lo].keyword[pos]) < c) ++lo;
    while (hi > lo && static_cast<signed char>(entries_[hi - 1].keyword[pos]) > c) --hi;
    if (lo >= hi) break;
  }
  if (best < 0) {
    *rest = line;
    return -1;
  }
  *rest = skipChars(start + bestLength, words ? " \t" : " ");
  return entries_[static_cast<size_t>(best)].id;
}

KeywordTable objKeywords() {
  KeywordTable table(KeywordTable::Rules::Obj);
  for (int id = 0; id < kObjKeywordCount; ++id) table.insertKeyword(kObjWords[id], id);
  return table;
}

KeywordTable mtlKeywords() {
  KeywordTable table(KeywordTable::Rules::Words);
  for (int id = 0; id < kMtlKeywordCount; ++id) table.insertKeyword(kMtlWords[id], id);
  return table;
}

void splitWords(char* text, const char* separators, std::vector<char*>* words) {
  char* word = text;
  for (char* p = text;; ++p) {
    const bool end = *p == '\0';
    if (end || std::strchr(separators, *p)) {
      *p = '\0';
      if (p > word) words->push_back(word);
      word = p + 1;
    }
    if (end) break;
  }
}

const char* skipChars(const char* text, const char* set) {
  while (*text && std::strchr(set, *text)) ++text;
  return text;
}

FILE* openWithDirectory(const char* path, std::string* directory) {
  const char* cut = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') cut = p;
  directory->assign(path, cut ? static_cast<size_t>(cut - path + 1) : 0);
  FILE* file = kyrelplatform::openRegularFile(path);
  if (!file) return nullptr;
  skipByteOrderMark(file);
  return file;
}

std::string joinDirectory(const std::string& directory, const char* name) {
  if (name[0] == '/' || std::strchr(name, ':')) return name;
  // Files written on Windows separate a relative name's folders by '\'.
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return directory + relative;
}

}  // namespace objx
