// The line level shared by the OBJ and MTL readers: the line reader, the
// sorted keyword tables with their longest-prefix lookup, the two
// vocabularies, and the small text and path helpers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace objx {

// The next non-empty line of the file into line, with '\n' appended; false
// at the end of the file (a read error counts as the end).  '\n' and '\r'
// both end a line and empty lines are skipped; a line has no length limit.
bool readLine(FILE* file, std::string* line);

// Thrown when a keyword is inserted twice.
struct KeywordAlreadyExist {
  const char* keyword;
  int id;
};

// (keyword, id) pairs sorted by keyword bytes; the strings are static.
class KeywordTable {
 public:
  // OBJ rules: only ' ' is skipped before the keyword and nothing needs to
  // follow it ("vx" matches "v").  Word rules (MTL): leading blanks and tabs
  // are skipped, and a keyword counts only when a blank, a tab or the line
  // end follows it.
  enum class Rules { Obj, Words };
  explicit KeywordTable(Rules rules) : rules_(rules) {}

  // Inserts the pair at its sorted place; throws KeywordAlreadyExist.
  void insertKeyword(const char* keyword, int id);
  // The id of the longest keyword that begins the line, or -1.  *rest is
  // where the arguments begin (after the keyword and the blanks after it),
  // or the start of the line when nothing matched.
  int matchKeyword(const char* line, const char** rest) const;

 private:
  struct Entry {
    const char* keyword;
    int id;
  };
  std::vector<Entry> entries_;
  Rules rules_;
};

// The two vocabularies; the id of a keyword is its place in the list.
enum ObjKeyword {
  kObjComment = 0, kObjBmatU, kObjBmatV, kObjCon, kObjCstypeBmatrix, kObjCstypeBezier, kObjCstypeBspline,
  kObjCstypeCardinal, kObjCstypeTaylor, kObjCstypeRatBmatrix, kObjCstypeRatBezier, kObjCstypeRatBspline,
  kObjCstypeRatCardinal, kObjCstypeRatTaylor, kObjCurv, kObjCurv2, kObjCurv3, kObjDeg, kObjEnd, kObjFace,
  kObjGroup, kObjHole, kObjParmU, kObjParmV, kObjSmooth, kObjScrv, kObjSurf, kObjTrim, kObjUsemtl, kObjVertex,
  kObjNormal, kObjTexCoord, kObjBsp, kObjBzp, kObjCdc, kObjRes, kObjMaplib, kObjUsermap, kObjMg, kObjMtllib,
  kObjBevel, kObjCInterp, kObjDInterp, kObjShadowObj, kObjTraceObj, kObjCtech, kObjStech, kObjLod, kObjSp,
  kObjLine, kObjPoint, kObjParamVertex, kObjObject, kObjKeywordCount
};
enum MtlKeyword { kMtlComment = 0, kMtlNewmtl, kMtlKa, kMtlKd, kMtlKs, kMtlNs, kMtlIllum, kMtlD, kMtlMapKd, kMtlKeywordCount };

// Tables filled with the OBJ keywords (OBJ rules) and the MTL keywords
// (word rules).
KeywordTable objKeywords();
KeywordTable mtlKeywords();

// Cuts text in place at every separator and appends each non-empty word.
void splitWords(char* text, const char* separators, std::vector<char*>* words);
// The first character of text not in set (the NUL when all are).
const char* skipChars(const char* text, const char* set);

// Opens path for reading when it names a regular file (a FIFO or a device
// is refused without blocking) and puts its directory, up to and including
// the last '\', '/' or ':', into directory; a UTF-8 byte-order mark that
// begins the file is skipped.  Null, errno set, otherwise.
FILE* openWithDirectory(const char* path, std::string* directory);
// The path of a file a statement names: the name alone when it is absolute
// ('/' first) or drive-qualified (holds ':'), else directory + name with
// its '\' folder separators turned into '/'.
std::string joinDirectory(const std::string& directory, const char* name);

}  // namespace objx
