// The OBJ statement reader: one file, line by line, into the calls of an
// element sink.  The reader is tolerant: a statement that does not read is
// skipped and sets the error flag, which later gates free-form statements
// and chooses the sink's last call.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "obj/obj_lines.h"
#include "obj/obj_materials.h"

namespace objx {

// The receiver of everything the reader finds.  Indices are the file's:
// 1-based, negative ones relative to the end of their table; vt and vn are
// null when the statement has none.  The sink may rewrite the arrays.
class ObjElementSink {
 public:
  virtual ~ObjElementSink() = default;
  virtual void beginGroup(const char* name) = 0;
  virtual void addVertex4(float x, float y, float z, float w) = 0;
  virtual void addVertex3(float x, float y, float z) = 0;
  virtual void addTexCoord1(float u) = 0;
  virtual void addTexCoord2(float u, float v) = 0;
  virtual void addTexCoord3(float u, float v, float w) = 0;
  virtual void addNormal(float x, float y, float z) = 0;
  virtual void addParamVertex2(float u, float v) = 0;
  virtual void addParamVertex3(float u, float v, float w) = 0;
  virtual void addPoints(int n, int* v) = 0;
  virtual void addLine(int n, int* v, int* vt) = 0;
  virtual void addFace(int n, int* v, int* vt, int* vn) = 0;
  virtual void setObjectName(const char* name) = 0;
  virtual void useMaterial(MaterialRecord* material) = 0;
  virtual bool setCurveType(int keywordId) = 0;
  virtual void setDegree(int du) = 0;
  virtual void setDegrees(int du, int dv) = 0;
  virtual void beginSurface(int type, float s0, float s1, float t0, float t1, int n, int* v, int* vt, int* vn) = 0;
  virtual void beginCurve(int type, float u0, float u1, int n, int* v, int* vt, int* vn) = 0;
  virtual void addParmU(int n, float* values) = 0;
  virtual void addParmV(int n, float* values) = 0;
  virtual void endCurve() = 0;
  virtual void endSurface() = 0;
  virtual void beginTrimCurve(int type, int n, int* vp) = 0;
  virtual void endTrimCurve() = 0;
  virtual void addTrimSegment(float u0, float u1, int curveIndex) = 0;
  virtual void finish() = 0;
  virtual void abort() = 0;
};

// Reference forms of "f", "l" and "p", each also the mask of the forms a
// statement allows.
enum ReferenceForm { kFormV = 0, kFormVT = 1, kFormVN = 2, kFormVTN = 3 };

class ObjReader {
 public:
  ObjReader();

  // Reads the file into the sink.  False when it cannot be opened (or is
  // not a regular file; the sink then gets no call, errno tells why) or
  // when the error flag is set at its end.
  bool readObjFile(const char* path, ObjElementSink* sink);

  // The references of a statement, from text on, continued on the next
  // lines of file while a line ends with " \".  On entry *form is the mask
  // of allowed forms, on return the form read; continuation lines keep it.
  bool readReferences(FILE* file, const char* text, int* form, std::vector<int>* v, std::vector<int>* vt,
                      std::vector<int>* vn);
  // The reals of a "parm" statement, continued like references.
  bool readNumberList(FILE* file, const char* text, std::vector<float>* values);

  MaterialList& materials() { return materials_; }
  // The last statement of the file read, when the end of the file cut it:
  // it does not read and no line end follows it.  Empty otherwise.
  const std::string& cutStatement() const { return cutStatement_; }
  // "3 vertices, 1 face": the vertices, faces, lines and point statements
  // the last file held that read.
  std::string statementsRead() const;
  // What the read left out that the file named, one line each: a material
  // library that could not be read, a texture image missing.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  void readStatement(FILE* file, int id, char* rest, ObjElementSink* sink);
  void readFreeForm(FILE* file, int id, const char* rest, ObjElementSink* sink);
  void readLoopSegments(const char* rest, ObjElementSink* sink);

  static constexpr int kNone = -1;

  KeywordTable objTable_;
  MaterialList materials_;
  int curveType_ = kNone;
  int freeForm_ = kNone;
  // Per file.
  std::string directory_;
  bool error_ = false;
  std::vector<int> v_, vt_, vn_;
  std::vector<float> numbers_;
  std::string continued_;
  std::string cutStatement_;
  std::vector<std::string> notes_;
  long read_[kObjKeywordCount] = {};  // statements of each keyword that read
};

}  // namespace objx
