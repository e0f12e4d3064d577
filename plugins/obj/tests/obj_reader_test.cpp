// The statement reader against a recording sink: reference forms and
// their continuation, free-form blocks, loop segments, the error flag and
// the reader's mended faults.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "obj/obj_reader.h"
#include "recording_sink.h"

namespace objx {
namespace {

using Calls = std::vector<std::string>;

// The calls the reader makes for the file text; the first entry is "ok" or
// "failed" (the reader's result).
Calls read(const std::string& text, const std::string& extraName = "", const std::string& extra = "") {
  // The directory must outlive the read, and its removal at return is harmless because the calls
  // are kept as strings.
  exporttest::TempDir dir;
  std::ofstream(dir.path("a.obj"), std::ios::binary) << text;
  if (!extraName.empty()) std::ofstream(dir.path(extraName), std::ios::binary) << extra;
  RecordingSink sink;
  ObjReader reader;
  const bool ok = reader.readObjFile(dir.path("a.obj").c_str(), &sink);
  // The result goes in front of the calls, so one comparison of vectors checks both, their order
  // included.
  Calls out{ok ? "ok" : "failed"};
  out.insert(out.end(), sink.calls.begin(), sink.calls.end());
  return out;
}

// One OBJ text and the complete list expected from read, so an extra call fails a case just as a
// lost one does.
struct ReaderCase {
  const char* name;
  std::string text;
  // For trims, the numbers are taken in threes, two range ends and a curve: "trim 0 1 1 0 1 2"
  // becomes "seg 0 1 1" and "seg 0 1 2". An unreadable knot list passes on none of its numbers,
  // not even the good ones before the fault.
  Calls calls;
};

// A face lists its positions, texture coordinates and normals, with "/-" for an absent list: "f
// 1//4 2//5 3//6" gives "f 1 2 3 /- / 4 5 6". A good read ends in "finish", a failed one in
// "abort", after the calls already made. An error sets a flag without stopping the reader: the
// vertex after "xyz" still arrives, but a curve after it is dropped. An open block is still closed
// by its "end" call. 1e39 is refused because it exceeds the largest float, about 3.4e38.
const ReaderCase kCases[] = {
    {"FormV", "f 1 2 3\n", {"ok", "f 1 2 3 /- /-", "finish"}},
    {"FormVT", "f 1/4 2/5 3/6\n", {"ok", "f 1 2 3 / 4 5 6 /-", "finish"}},
    {"FormVN", "f 1//4 2//5 3//6\n", {"ok", "f 1 2 3 /- / 4 5 6", "finish"}},
    {"FormVTN", "f 1/4/7 2/5/8 3/6/9\n", {"ok", "f 1 2 3 / 4 5 6 / 7 8 9", "finish"}},
    {"EmptySlotsAreAbsent", "f 1// 2// 3//\n", {"ok", "f 1 2 3 /- /-", "finish"}},
    {"EmptyNormalSlotIsAbsent", "f 1/4/ 2/5/ 3/6/\n", {"ok", "f 1 2 3 / 4 5 6 /-", "finish"}},
    {"MixedFormsDropTheFace", "f 1/1 2 3\n", {"failed", "abort"}},
    {"ContinuedAfterSpaceBackslash", "f 1 2 3 \\\n4 5\n", {"ok", "f 1 2 3 4 5 /- /-", "finish"}},
    {"BackslashWithoutSpaceEnds", "f 1 2 3\\\n", {"ok", "f 1 2 3 /- /-", "finish"}},
    {"ContinuationKeepsTheForm", "f 1/1 2/2 \\\n3 4\n", {"failed", "abort"}},
    {"ContinuationAtFileEnd", "f 1 2 \\\n", {"failed", "abort"}},
    {"TabEndsTheList", "f 1\t2\t3\n", {"ok", "f 1 /- /-", "finish"}},
    {"TwoSpaces", "f 1  2 3\n", {"ok", "f 1 2 3 /- /-", "finish"}},
    {"NegativeIndices", "f -3 -2 -1\n", {"ok", "f -3 -2 -1 /- /-", "finish"}},
    {"LineStopsAtSlash", "l 1/2/3 4/5/6\n", {"ok", "l 1 / 2", "finish"}},
    {"Points", "p 1 1 2\n", {"ok", "p 1 1 2", "finish"}},
    {"ParamVertexWithOneNumber", "vp 1\n", {"failed", "abort"}},
    {"TexCoordWithOneNumber", "vt 0.5\n", {"ok", "vt1 0.5", "finish"}},
    {"VertexForms", "v 1 2 3\nv 1 2 3 4\nvn 0 0 1\n", {"ok", "v3 1 2 3", "v4 1 2 3 4", "vn 0 0 1", "finish"}},
    {"VertexNotFinite", "v 1 nan 3\nv 1e39 0 0\n", {"failed", "abort"}},
    {"GroupKeepsEveryWord", "g a  b c\ng\n", {"ok", "g a b c", "g default", "finish"}},
    {"ObjectAndMaterialNames", "o my thing\nusemtl none\n", {"ok", "o my thing", "usemtl -", "finish"}},
    {"UnknownKeywordSetsTheFlag", "v 1 2 3\nxyz\nv 4 5 6\n", {"failed", "v3 1 2 3", "v3 4 5 6", "abort"}},
    {"IgnoredKeywords", "# c\ns 1\nmg 1\nbevel off\n", {"ok", "finish"}},
    {"CurveWithKnots",
     "cstype bspline\ndeg 2\ncurv 0 1 1 2 3\nparm u 0 0 0 1 1 1\nend\n",
     {"ok", "cstype 6", "deg 2", "curv 0 1 | 1 2 3", "parm u 0 0 0 1 1 1", "end curv", "finish"}},
    {"ParmVAfterCurvIgnored",
     "cstype bspline\ncurv 0 1 1 2\nparm v 0 1\nend\n",
     {"ok", "cstype 6", "curv 0 1 | 1 2", "end curv", "finish"}},
    {"ParmOutsideABlock", "parm u 0 1\n", {"ok", "finish"}},
    {"CurvWithoutCstypeIgnored", "curv 0 1 1 2\n", {"ok", "finish"}},
    {"UnsupportedCstype", "cstype bezier\ndeg 3\ncurv 0 1 1 2\n", {"ok", "cstype 5", "finish"}},
    {"CurvMissingRange", "cstype bspline\ncurv 0 1\n", {"failed", "cstype 6", "abort"}},
    {"ContinuedParm",
     "cstype bspline\ncurv 0 1 1 2\nparm u 0 0 \\\n 1 1\nend\n",
     {"ok", "cstype 6", "curv 0 1 | 1 2", "parm u 0 0 1 1", "end curv", "finish"}},
    {"ParmThatDoesNotReadEnds",
     "cstype bspline\ncurv 0 1 1 2\nparm u 0 0.5. 1\nend\n",
     {"failed", "cstype 6", "curv 0 1 | 1 2", "end curv", "abort"}},
    {"ParmSignsDoNotStall",
     "cstype bspline\ncurv 0 1 1 2\nparm u -.5-\nparm u +1+\nend\n",
     {"failed", "cstype 6", "curv 0 1 | 1 2", "end curv", "abort"}},
    {"TrimTwoSegments",
     "cstype bspline\nsurf 0 1 0 1 1 2 3 4\ntrim 0 1 1 0 1 2\nend\n",
     {"ok", "cstype 6", "surf 0 1 0 1 | 1 2 3 4", "seg 0 1 1", "seg 0 1 2", "end surf", "finish"}},
    {"TrimWithoutSegments",
     "cstype bspline\nsurf 0 1 0 1 1 2 3 4\ntrim 0 1\nend\n",
     {"failed", "cstype 6", "surf 0 1 0 1 | 1 2 3 4", "end surf", "abort"}},
    {"FlagDropsTheNextCurv",
     "cstype bspline\nxyz\ncurv 0 1 1 2\nend\n",
     {"failed", "cstype 6", "abort"}},
    {"TrimCurve", "cstype bspline\nvp 0 0\nvp 1 1\ncurv2 1 2\nend\n",
     {"ok", "cstype 6", "vp2 0 0", "vp2 1 1", "curv2 1 2", "end curv2", "finish"}},
    {"BlankLinesAndNoFinalLineEnd", "\n\nv 1 2 3\n\n\nf 1 1 1", {"ok", "v3 1 2 3", "f 1 1 1 /- /-", "finish"}},
};

TEST(ObjReader, StatementsBecomeSinkCalls) {
  // Each case gets its own directory, sink and reader, so an error flag or curve type cannot leak
  // into the next. The name printed on failure tells which row broke, and the remaining rows still
  // run.
  for (const ReaderCase& c : kCases) EXPECT_EQ(read(c.text), c.calls) << c.name;
}

// A file that cannot be opened does not even produce "abort", so the false result is the sole sign
// of it.
TEST(ObjReader, MissingFileMakesNoCall) {
  RecordingSink sink;
  ObjReader reader;
  EXPECT_FALSE(reader.readObjFile("/nonexistent/a.obj", &sink));
  EXPECT_TRUE(sink.calls.empty());
}

// A reader that called itself for each continued line would nest about 100000 calls deep here and
// could run out of stack.
TEST(ObjReader, FaceContinuedOverManyLinesTakesNoStack) {
  constexpr int kLines = 100000;
  std::string text = "f 1 \\\n";
  // Each of these lines ends in a space and a backslash, which continues the face; the last number
  // is added without them and closes it.
  for (int i = 2; i < kLines; ++i) text += std::to_string(i) + " \\\n";
  text += std::to_string(kLines) + "\n";
  const Calls calls = read(text);
  // The result, one face and "finish": the lines must join into a single statement and not into
  // several faces.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "ok");
  EXPECT_EQ(calls[1].substr(0, 8), "f 1 2 3 ");
  // The last index must stand directly before the mark for absent texture coordinates, which shows
  // that the list was read to its end.
  EXPECT_NE(calls[1].find(" 100000 /-"), std::string::npos);
}

// One mtllib statement names two libraries, and materials from both must be found whatever the
// order of use. A name in neither, such as green, reaches the sink as "-" and does not fail the
// read.
TEST(ObjReader, MaterialLibrariesResolveUsemtl) {
  exporttest::TempDir dir;
  std::ofstream(dir.path("a.mtl")) << "newmtl red\nKd 1 0 0\n";
  std::ofstream(dir.path("b.mtl")) << "newmtl blue\nKd 0 0 1\n";
  std::ofstream(dir.path("a.obj")) << "mtllib a.mtl b.mtl\nusemtl blue\nusemtl red\nusemtl green\n";
  RecordingSink sink;
  ObjReader reader;
  ASSERT_TRUE(reader.readObjFile(dir.path("a.obj").c_str(), &sink));
  EXPECT_EQ(sink.calls, (Calls{"usemtl blue", "usemtl red", "usemtl -", "finish"}));
  EXPECT_EQ(reader.materials().find("red")->Kd[0], 1.0f);
  // "Kd 1 0 0" gives three numbers, so the fourth slot keeps -1, the mark for a value not given.
  EXPECT_EQ(reader.materials().find("red")->Kd[3], -1.0f);
}

}  // namespace
}  // namespace objx
