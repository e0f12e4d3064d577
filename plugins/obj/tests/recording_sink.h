// An element sink that records each call as one line of text, for the
// reader's tests and its fuzz target.
#pragma once

#include <string>
#include <vector>

#include "obj/obj_reader.h"

namespace objx {

// Each override formats its arguments into one string and hands it to add, so calls holds the
// entries in the order the calls came. The leading word names the call and, for vertices and
// coordinates, how many values it had: v3 and v4 stay distinct even where w is 1.
class RecordingSink : public ObjElementSink {
 public:
  std::vector<std::string> calls;

  void beginGroup(const char* name) override { add("g " + std::string(name)); }
  void addVertex4(float x, float y, float z, float w) override { add("v4" + reals({x, y, z, w})); }
  void addVertex3(float x, float y, float z) override { add("v3" + reals({x, y, z})); }
  void addTexCoord1(float u) override { add("vt1" + reals({u})); }
  void addTexCoord2(float u, float v) override { add("vt2" + reals({u, v})); }
  void addTexCoord3(float u, float v, float w) override { add("vt3" + reals({u, v, w})); }
  void addNormal(float x, float y, float z) override { add("vn" + reals({x, y, z})); }
  void addParamVertex2(float u, float v) override { add("vp2" + reals({u, v})); }
  void addParamVertex3(float u, float v, float w) override { add("vp3" + reals({u, v, w})); }
  void addPoints(int n, int* v) override { add("p" + ints(n, v)); }
  void addLine(int n, int* v, int* vt) override { add("l" + ints(n, v) + " /" + ints(n, vt)); }
  // Corners 1 2 3 with null vt and vn give "f 1 2 3 /- /-"; the slashes keep the three lists
  // apart.
  void addFace(int n, int* v, int* vt, int* vn) override {
    add("f" + ints(n, v) + " /" + ints(n, vt) + " /" + ints(n, vn));
  }
  void setObjectName(const char* name) override { add("o " + std::string(name)); }
  // A null material is recorded as "-", and its name is not touched.
  void useMaterial(MaterialRecord* m) override { add("usemtl " + (m ? m->name : std::string("-"))); }
  // The id is recorded before the answer, so types answered with false appear in calls too.
  bool setCurveType(int id) override {
    add("cstype " + std::to_string(id));
    return id == kObjCstypeBspline || id == kObjCstypeRatBspline;
  }
  void setDegree(int du) override { add("deg " + std::to_string(du)); }
  void setDegrees(int du, int dv) override { add("deg " + std::to_string(du) + " " + std::to_string(dv)); }
  // The unnamed int and the last two arrays are left out of the entry, so a difference in them
  // does not show in calls.
  void beginSurface(int, float s0, float s1, float t0, float t1, int n, int* v, int*, int*) override {
    add("surf" + reals({s0, s1, t0, t1}) + " |" + ints(n, v));
  }
  void beginCurve(int, float u0, float u1, int n, int* v, int*, int*) override {
    add("curv" + reals({u0, u1}) + " |" + ints(n, v));
  }
  // values must point to at least n floats, which are copied into the vector that reals takes.
  void addParmU(int n, float* values) override { add("parm u" + reals(std::vector<float>(values, values + n))); }
  void addParmV(int n, float* values) override { add("parm v" + reals(std::vector<float>(values, values + n))); }
  void endCurve() override { add("end curv"); }
  void endSurface() override { add("end surf"); }
  void beginTrimCurve(int, int n, int* vp) override { add("curv2" + ints(n, vp)); }
  void endTrimCurve() override { add("end curv2"); }
  void addTrimSegment(float u0, float u1, int curve) override {
    add("seg" + reals({u0, u1}) + " " + std::to_string(curve));
  }
  void finish() override { add("finish"); }
  void abort() override { add("abort"); }

 private:
  void add(std::string call) { calls.push_back(std::move(call)); }
  // %g keeps six significant digits: 0.5 gives " 0.5", but 1.0000001 gives " 1", so entries can
  // match although the floats differ slightly.
  static std::string reals(const std::vector<float>& values) {
    std::string out;
    char buffer[32];
    for (float v : values) {
      std::snprintf(buffer, sizeof buffer, " %g", double(v));
      out += buffer;
    }
    return out;
  }
  // A null array gives "-", while a non-null one with n of 0 gives an empty string, so the two
  // cases stay distinguishable.
  static std::string ints(int n, const int* values) {
    if (!values) return "-";
    std::string out;
    for (int i = 0; i < n; ++i) out += " " + std::to_string(values[i]);
    return out;
  }
};

}  // namespace objx
